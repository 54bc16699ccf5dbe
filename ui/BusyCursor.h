// The wait cursor while a command works: a TBusyCursor shows it from its
// construction until its end, on every way out of the scope, errors
// included. Scopes nest; the cursor that was shown before the outermost one
// comes back when it ends (the arrow when there was none). While any scope
// lives, the program's windows answer WM_SETCURSOR with the wait cursor, so
// that a message box or a repaint inside the command does not undo it.
#pragma once

#include <windows.h>

namespace quirn {

class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    // Whether a scope lives now (on this thread).
    static bool Active();

private:
    HCURSOR FPrevious = nullptr;
};

}  // namespace quirn
