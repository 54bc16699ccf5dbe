// The portable build: no device contexts, palettes or drawing; bitmaps are
// converted by copying their rows and colour tables directly, with the same
// result the GDI calls give on Windows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

void ReleaseDecodedRows(std::uint8_t* block, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + size) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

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
    bitmap.SetColors(TPngFields::DibInfo(header).bmiColors, 256);
    bitmap.SetSize(static_cast<int>(header.Width), static_cast<int>(header.Height));
    std::memcpy(bitmap.Bits(), TPngFields::Pixels(header),
                static_cast<std::size_t>(TPngFields::RowStride(header)) * header.Height);
    if (TransparencyMode() == TPNGTransparencyMode::trBit) {
        bitmap.SetTransparentColor(BitTransparentColor());
        bitmap.SetTransparent(true);
    }
}

}  // namespace quirn
