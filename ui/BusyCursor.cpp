/*
 * Shows the wait cursor while any TBusyCursor lives on this thread; only the outermost one saves
 * the previous cursor and restores it, or the arrow if there was none.
 */
#include "ui/BusyCursor.h"

namespace quirn {

namespace {
thread_local int gDepth = 0;
}  // namespace

TBusyCursor::TBusyCursor() {
    if (gDepth++ == 0) FPrevious = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

TBusyCursor::~TBusyCursor() {
    if (--gDepth > 0) return;
    ::SetCursor(FPrevious ? FPrevious : ::LoadCursorW(nullptr, IDC_ARROW));
}

bool TBusyCursor::Active() { return gDepth > 0; }

}  // namespace quirn
