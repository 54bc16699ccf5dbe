/*
 * Converts between TBitmap and packed DIB blocks. Writing produces a 24-bit block with a 40-byte
 * header and a positive height. Reading accepts what ReadDibFormat accepts and converts it into a
 * fresh 24-bit bitmap.
 */
#include "imaging/PackedDib.h"

#include <cstring>

#include "imaging/Dib.h"
#include "imaging/DibLayout.h"

namespace quirn {

std::vector<std::uint8_t> PackedDibOf(const TBitmap& source) {
    if (source.Empty()) return {};
    TBitmap converted;
    if (source.PixelFormat() != TPixelFormat::pf24bit) {
        converted.Assign(source);
        converted.SetPixelFormat(TPixelFormat::pf24bit);
    }
    // converted stays empty when the source is already 24-bit, so no copy is made in that case.
    const TBitmap& picture = converted.Empty() ? source : converted;
    const std::size_t rows = static_cast<std::size_t>(picture.RowStride()) * static_cast<std::size_t>(picture.Height());
    std::vector<std::uint8_t> block(DibInfoHeaderSize + rows);
    TDibHeaderFields header;
    header.Width = picture.Width();
    header.Height = picture.Height();
    header.ImageSize = static_cast<std::uint32_t>(rows);
    WriteDibInfoHeader(block.data(), header);
    std::memcpy(block.data() + DibInfoHeaderSize, picture.Bits(), rows);
    return block;
}

bool ReadPackedDib(const void* block, std::size_t size, TBitmap& picture) {
    TDibFormat format;
    if (!ReadDibFormat(block, size, format)) return false;
    const auto* p = static_cast<const std::uint8_t*>(block);
    const std::size_t offset = PackedDibRowsOffset(format, size);
    // An offset past size means the palette hint after the information block does not fit the
    // block.
    if (offset > size) return false;
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(format.Width, format.Height);
    if (!CopyDibRows(format, p + offset, size - offset, bitmap)) return false;
    // Building into a local bitmap and swapping only at the end keeps picture unchanged on any
    // failure.
    picture.Swap(bitmap);
    return true;
}

}  // namespace quirn
