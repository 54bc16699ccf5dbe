// Owners of the GDI handles that portable code holds (the codec's memory
// device context and palette). On Windows they free their handle with
// DeleteDC and DeleteObject; elsewhere there is no GDI and an owner never
// holds a handle. The other handle families are Windows-only
// (platform/Handles_win.h).
#pragma once

#include "imaging/Graphics.h"
#include "platform/OwnedHandle.h"

namespace quirn {

struct TMemoryDCTraits {
    static void Close(HDC dc);
};
struct TPaletteTraits {
    static void Close(HPALETTE palette);
};

using TMemoryDC = TOwnedHandle<HDC, TMemoryDCTraits>;
using TGdiPalette = TOwnedHandle<HPALETTE, TPaletteTraits>;

}  // namespace quirn
