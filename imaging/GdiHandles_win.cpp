/*
 * Frees the owned memory device context and palette through GDI on Windows.
 */
#include <windows.h>

#include "imaging/GdiHandles.h"

namespace quirn {

void TMemoryDCTraits::Close(HDC dc) { ::DeleteDC(dc); }

void TPaletteTraits::Close(HPALETTE palette) { ::DeleteObject(palette); }

}  // namespace quirn
