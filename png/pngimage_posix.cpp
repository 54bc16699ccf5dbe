// The portable build: no device contexts, palettes or drawing; bitmaps are
// converted by copying their rows and colour tables directly, with the same
// result the GDI calls give on Windows.
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

// No device contexts here: the image needs none.
bool TChunkIHDR::CreateMemoryDC() { return true; }

HPALETTE TPNGObject::GetPalette() {
    HeaderChunk();  // raises without a header, as on Windows
    return nullptr;
}

void TPNGObject::Draw(TCanvas&, const TRect&) {}

void TPNGObject::AssignToBitmap(TBitmap& bitmap) const {
    const TChunkIHDR& header = HeaderChunk();
    const int bits = header.BitCount();
    const TPixelFormat format = PixelFormatOfBitCount(bits);
    bitmap.FreeImage();
    bitmap.SetPixelFormat(format);
    bitmap.SetColors(header.DibInfo().bmiColors, 256);
    bitmap.SetSize(static_cast<int>(header.Width), static_cast<int>(header.Height));
    std::memcpy(bitmap.Bits(), header.FPixels, static_cast<std::size_t>(header.RowStride()) * header.Height);
    if (TransparencyMode() == TPNGTransparencyMode::trBit) {
        bitmap.SetTransparentColor(BitTransparentColor());
        bitmap.SetTransparent(true);
    }
}

}  // namespace quirn
