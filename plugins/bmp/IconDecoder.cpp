#include "plugins/bmp/IconDecoder.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace quirn::bmp {

namespace {

constexpr std::size_t DirectorySize = 6;
constexpr std::size_t EntrySize = 16;
constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, then the IHDR chunk's length and name, its width and height.
constexpr std::size_t PngSizeEnd = 24;

// A DIB entry's format: the header's height counts the colour rows and the
// AND mask, so the picture has half of it; its rows must be stored
// bottom-up, uncompressed, within the entry.
TDibVerdict ReadEntryDib(const std::uint8_t* data, std::size_t size, TDibFormat& f) {
    if (const TDibVerdict v = ReadDibInfo(data, size, f); v != dvAccepted) return v;
    if (f.TopDown || f.RunLength() || f.Height < 2) return dvBroken;
    f.Height /= 2;
    const std::size_t rows = f.RowStride * static_cast<std::size_t>(f.Height);
    return size - f.InfoSize < rows ? dvBroken : dvAccepted;
}

TDibVerdict ReadEntryPng(const std::uint8_t* data, std::size_t size, TIconEntry& entry) {
    if (size < PngSizeEnd || std::memcmp(data + 12, "IHDR", 4) != 0) return dvBroken;
    const std::int64_t width = ReadBigEndian32(data + 16), height = ReadBigEndian32(data + 20);
    if (width <= 0 || height <= 0 || width > MaxDibPixels || width * height > MaxDibPixels) return dvBroken;
    entry.Png = true;
    entry.Width = static_cast<int>(width);
    entry.Height = static_cast<int>(height);
    entry.BitCount = size > PngSizeEnd ? data[PngSizeEnd] : 0;
    return dvAccepted;
}

// The entry at directory position i, checked and sized by its picture.
TDibVerdict ReadEntry(const std::uint8_t* file, std::size_t size, std::size_t i, std::size_t directoryEnd,
                      TIconEntry& entry) {
    const std::uint8_t* e = file + DirectorySize + EntrySize * i;
    const std::size_t bytes = ReadLittleEndian32(e + 8), offset = ReadLittleEndian32(e + 12);
    if (offset < directoryEnd || offset > size || bytes > size - offset) return dvBroken;
    entry = TIconEntry{file + offset, bytes};
    if (bytes >= sizeof PngSignature && std::memcmp(entry.Data, PngSignature, sizeof PngSignature) == 0)
        return ReadEntryPng(entry.Data, bytes, entry);
    TDibFormat format;
    if (const TDibVerdict v = ReadEntryDib(entry.Data, bytes, format); v != dvAccepted) return dvBroken;
    entry.Width = format.Width;
    entry.Height = format.Height;
    entry.BitCount = format.BitCount;
    return dvAccepted;
}

}  // namespace

bool LooksLikeIcon(const std::uint8_t* head, std::size_t available) {
    // Reserved 0, type 1 (icon) or 2 (cursor), at least one entry, and the
    // first entry's reserved byte 0.
    return head && available >= DirectorySize + EntrySize && head[0] == 0 && head[1] == 0 &&
           (head[2] == 1 || head[2] == 2) && head[3] == 0 && (head[4] | head[5]) != 0 && head[9] == 0;
}

TDibVerdict FindLargestIconEntry(const std::uint8_t* file, std::size_t size, TIconEntry& largest) {
    largest = TIconEntry{};
    if (!LooksLikeIcon(file, size)) return dvUnknownFormat;
    const std::size_t count = ReadLittleEndian16(file + 4);
    const std::size_t directoryEnd = DirectorySize + EntrySize * count;
    if (directoryEnd > size) return dvBroken;
    std::uint64_t largestPixels = 0;
    for (std::size_t i = 0; i < count; ++i) {
        TIconEntry entry;
        if (ReadEntry(file, size, i, directoryEnd, entry) != dvAccepted) return dvBroken;
        const std::uint64_t pixels = std::uint64_t(entry.Width) * std::uint64_t(entry.Height);
        if (pixels > largestPixels) {
            largestPixels = pixels;
            largest = entry;
        }
    }
    return dvAccepted;
}

TDibVerdict ReadIconDib(const TIconEntry& entry, TBmpPicture& picture) {
    picture = TBmpPicture{};
    if (entry.Png || !entry.Data) return dvBroken;
    if (const TDibVerdict v = ReadEntryDib(entry.Data, entry.Size, picture.Format); v != dvAccepted) return v;
    picture.Pixels = entry.Data + picture.Format.InfoSize;
    picture.PixelsSize = entry.Size - picture.Format.InfoSize;
    return dvAccepted;
}

}  // namespace quirn::bmp
