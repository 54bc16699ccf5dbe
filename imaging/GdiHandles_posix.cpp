#include "imaging/GdiHandles.h"

namespace quirn {

// Nothing here makes these handles, so an owner is always empty and these
// are never reached; they exist so that portable owners link.
void TMemoryDCTraits::Close(HDC) {}

void TPaletteTraits::Close(HPALETTE) {}

}  // namespace quirn
