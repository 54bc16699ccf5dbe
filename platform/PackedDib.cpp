/*
 * Converts between TBitmap and a packed DIB, a header followed directly by its rows. Writing
 * converts the source to 24 bits per pixel and emits a 40-byte header with no colour table.
 * Reading checks the header with ReadDibFormat and finds where the rows start. CopyDibRows then
 * fills a new 24-bit bitmap, which replaces the caller's only on success.
 */
#include "platform/PackedDib.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Dib.h"

namespace quirn {

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
// A header of 52 bytes or more carries the three bit-field masks itself, so no separate masks
// follow it.
constexpr std::size_t kMasksInHeaderSize = 52;

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where the rows start: after the header, the masks that follow a short
// header, and the colour table (which a picture of more than 8 bits per
// pixel may carry too, as a palette hint of biClrUsed entries).
std::size_t RowsOffset(const std::uint8_t* p, std::size_t size, const TDibFormat& format) {
    const std::size_t header = ReadLittleEndian32(p);
    // A header shorter than 40 bytes is the old core header, whose colour entries are 3 bytes
    // each: a 12-byte header with 256 colours puts the rows at 780.
    if (header < kInfoHeaderSize) return header + static_cast<std::size_t>(format.ColorCount) * 3;
    std::size_t offset = header;
    if (format.Compression == dcBitFields && header < kMasksInHeaderSize) offset += 12;
    // Offset 32 of the info header is biClrUsed, the palette count a picture above 8 bits may
    // carry.
    const std::size_t used = ReadLittleEndian32(p + 32);
    const std::size_t entries = format.BitCount <= 8 ? static_cast<std::size_t>(format.ColorCount) : used;
    // Dividing the remaining bytes avoids overflow on a huge count. With a 40-byte header and 256
    // entries, a 1000-byte block holds only 240 entries, so the function returns size + 1 to
    // signal a table that runs past the end.
    if (entries > (size - std::min(size, offset)) / 4) return size + 1;
    return offset + entries * 4;
}

}  // namespace

std::vector<std::uint8_t> PackedDibOf(const TBitmap& source) {
    if (source.Empty()) return {};
    TBitmap converted;
    if (source.PixelFormat() != TPixelFormat::pf24bit) {
        converted.Assign(source);
        converted.SetPixelFormat(TPixelFormat::pf24bit);
    }
    // converted stays empty when the source is already 24-bit, and the source is then read
    // directly without a copy.
    const TBitmap& picture = converted.Empty() ? source : converted;
    const std::size_t rows = static_cast<std::size_t>(picture.RowStride()) * static_cast<std::size_t>(picture.Height());
    std::vector<std::uint8_t> block(kInfoHeaderSize + rows, 0);
    std::uint8_t* h = block.data();
    Put32(h, kInfoHeaderSize);
    Put32(h + 4, static_cast<std::uint32_t>(picture.Width()));
    Put32(h + 8, static_cast<std::uint32_t>(picture.Height()));
    h[12] = 1;   // planes
    h[14] = 24;  // bits per pixel
    // biSizeImage is the stride times the height; the compression field at offset 16 stays 0,
    // meaning uncompressed.
    Put32(h + 20, static_cast<std::uint32_t>(rows));
    std::memcpy(h + kInfoHeaderSize, picture.Bits(), rows);
    return block;
}

bool ReadPackedDib(const void* block, std::size_t size, TBitmap& picture) {
    TDibFormat format;
    if (!ReadDibFormat(block, size, format)) return false;
    const auto* p = static_cast<const std::uint8_t*>(block);
    const std::size_t offset = RowsOffset(p, size, format);
    // An offset beyond size covers both a header or table that runs past the block and the size +
    // 1 marker from RowsOffset.
    if (offset > size) return false;
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(format.Width, format.Height);
    if (!CopyDibRows(format, p + offset, size - offset, bitmap)) return false;
    // picture is swapped only after every check has passed, so a failed read leaves it as it was.
    picture.Swap(bitmap);
    return true;
}

}  // namespace quirn
