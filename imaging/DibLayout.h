// The layout of device-independent bitmaps (DIBs), and of BMP files, which
// are a 14-byte file header followed by a DIB. One rule decides what is
// accepted, for every reader of the program: the host's copy of what a
// plug-in delivers, its own reading of BMP files (the open dialog's
// preview), and the ifbmp plug-in. Header-only, so that plug-in modules,
// which do not link the platform library, can use it too.
//
// An information block is a header, then the colour masks (when a 40-byte
// header announces bit fields), then the colour table. Accepted headers: the
// core header (12 bytes, 16-bit sizes, 3-byte table entries), the
// information header (40) and its later forms (52, 56, 108, 124: masks inside
// the header), and the OS/2 2.x header (64, whose compressions 3 and 4 are
// Huffman and RLE24 rather than bit fields). Pixel rows are padded to whole
// 32-bit words and stored bottom row first unless the height is negative.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/ByteOrder.h"
#include "imaging/ColorMasks.h"

namespace quirn {

// One colour-table entry: blue, green, red, reserved.
struct TRGBQuad {
    std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

enum TDibCompression : std::uint32_t {
    dcRGB = 0,
    dcRLE8 = 1,
    dcRLE4 = 2,
    dcBitFields = 3,
    dcAlphaBitFields = 6  // red, green, blue and alpha masks; the alpha is not read
};

// Largest picture taken: 2^26 pixels (256 MiB as 32-bit rows), which a
// 32-bit program can still hold beside the copies it makes of a picture.
constexpr std::int64_t MaxDibPixels = std::int64_t{1} << 26;

constexpr std::size_t BmpFileHeaderSize = 14;
constexpr std::size_t DibCoreHeaderSize = 12;
constexpr std::size_t DibInfoHeaderSize = 40;
constexpr std::size_t DibOs2HeaderSize = 64;

// Bytes per row of a DIB: whole 32-bit words. 0 when the width is negative
// or beyond 32 bits.
constexpr std::int64_t DibRowStride(std::int64_t width, int bitCount) {
    if (width < 0 || width > std::numeric_limits<std::int32_t>::max()) return 0;
    return ((width * bitCount + 31) & ~std::int64_t{31}) / 8;
}

// What a reader makes of a header: accepted; another format (not a DIB, or
// a scheme not read here: JPEG or PNG inside, OS/2 Huffman or RLE24); or a
// DIB that is damaged or too large.
enum TDibVerdict { dvAccepted, dvUnknownFormat, dvBroken };

// What an information block says, checked.
struct TDibFormat {
    std::size_t HeaderSize = 0;
    int Width = 0;
    int Height = 0;  // the number of rows, always positive
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = dcRGB;
    std::size_t RowStride = 0;
    int ColorCount = 0;                  // entries read from the colour table (bit counts 1, 4, 8)
    std::array<TRGBQuad, 256> Colors{};  // entries past ColorCount are black
    TColorMasks Masks{};                 // bit counts 16 and 32
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::size_t InfoSize = 0;      // bytes of the header, its masks and its colour table
    std::uint32_t ColorsUsed = 0;  // biClrUsed as stored (0 for the core header)

    bool RunLength() const { return Compression == dcRLE8 || Compression == dcRLE4; }
    bool HasMasks() const { return Compression == dcBitFields || Compression == dcAlphaBitFields; }
    // Bytes of pixel rows the picture needs; run-length rows need no fixed
    // number (a short block leaves the rest of the picture at entry 0).
    std::size_t ImageSize() const { return RunLength() ? 0 : RowStride * static_cast<std::size_t>(Height); }
};

namespace dibdetail {

constexpr bool KnownHeaderSize(std::size_t size) {
    return size == DibCoreHeaderSize || size == DibInfoHeaderSize || size == 52 || size == 56 ||
           size == DibOs2HeaderSize || size == 108 || size == 124;
}

constexpr bool ValidBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

constexpr bool KnownCompression(std::uint32_t compression, int bits, std::size_t headerSize) {
    switch (compression) {
        case dcRGB: return true;
        case dcRLE8: return bits == 8;
        case dcRLE4: return bits == 4;
        case dcBitFields:
        case dcAlphaBitFields: return headerSize != DibOs2HeaderSize && (bits == 16 || bits == 32);
        default: return false;
    }
}

// The fields of the header itself. The height is returned as stored.
inline void ReadHeaderFields(const std::uint8_t* p, TDibFormat& f, std::int64_t& height, std::uint32_t& used) {
    if (f.HeaderSize == DibCoreHeaderSize) {
        f.Width = ReadLittleEndian16(p + 4);
        height = ReadLittleEndian16(p + 6);
        f.BitCount = ReadLittleEndian16(p + 10);
        return;
    }
    f.Width = static_cast<std::int32_t>(ReadLittleEndian32(p + 4));
    height = static_cast<std::int32_t>(ReadLittleEndian32(p + 8));
    f.BitCount = ReadLittleEndian16(p + 14);
    f.Compression = ReadLittleEndian32(p + 16);
    f.XPelsPerMeter = static_cast<std::int32_t>(ReadLittleEndian32(p + 24));
    f.YPelsPerMeter = static_cast<std::int32_t>(ReadLittleEndian32(p + 28));
    used = ReadLittleEndian32(p + 32);
}

// Width, height and direction; false for an empty or too large picture, or
// top-down run-length rows (they are stored bottom-up only).
inline bool SetGeometry(TDibFormat& f, std::int64_t height) {
    f.TopDown = height < 0;
    if (height < 0) height = -height;
    if (f.TopDown && f.RunLength()) return false;
    if (f.Width <= 0 || height <= 0 || f.Width * height > MaxDibPixels) return false;
    f.Height = static_cast<int>(height);
    f.RowStride = static_cast<std::size_t>(DibRowStride(f.Width, f.BitCount));
    return true;
}

// The colour masks, and where the colour table begins; 0 when the masks are
// outside the block or unusable.
inline std::size_t ReadMasks(const std::uint8_t* p, std::size_t size, TDibFormat& f) {
    std::size_t tableStart = f.HeaderSize;
    if (!f.HasMasks()) {
        if (f.BitCount == 16) f.Masks = Rgb555Masks;
        if (f.BitCount == 32) f.Masks = Rgb888Masks;
        return tableStart;
    }
    std::size_t masksAt = DibInfoHeaderSize;  // inside the later headers
    if (f.HeaderSize == DibInfoHeaderSize) {
        masksAt = tableStart;
        tableStart += f.Compression == dcAlphaBitFields ? 16 : 12;
        if (tableStart > size) return 0;
    }
    for (std::size_t i = 0; i < 3; ++i) f.Masks[i] = ReadLittleEndian32(p + masksAt + 4 * i);
    return ValidColorMasks(f.Masks, f.BitCount) ? tableStart : 0;
}

// The colour table of a palette picture: as many entries as the header says
// it uses (all of them when it says 0 or too many), within the block.
inline bool ReadColorTable(const std::uint8_t* p, std::size_t size, std::size_t tableStart, std::uint32_t used,
                           TDibFormat& f) {
    f.InfoSize = tableStart;
    if (f.BitCount > 8) return true;
    const std::size_t entrySize = f.HeaderSize == DibCoreHeaderSize ? 3 : 4;
    const std::uint32_t full = 1u << f.BitCount;
    const std::uint32_t count = used == 0 || used > full ? full : used;
    if (count > (size - tableStart) / entrySize) return false;
    f.ColorCount = static_cast<int>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = p + tableStart + i * entrySize;
        f.Colors[i] = TRGBQuad{e[0], e[1], e[2], 0};
    }
    f.InfoSize = tableStart + count * entrySize;
    return true;
}

}  // namespace dibdetail

// Reads an information block of infoSize bytes: a header of an accepted size
// within the block; a bit count of 1, 4, 8, 16, 24 or 32; no compression,
// run-length for bottom-up 8-bit (RLE8) or 4-bit (RLE4) pictures, or bit
// fields (3, or 6 with alpha) for 16 and 32 bits with three non-empty,
// contiguous, non-overlapping masks inside the pixel; the colour table the
// header implies within the block; a positive width, a height not zero, and
// at most MaxDibPixels pixels.
[[nodiscard]] inline TDibVerdict ReadDibInfo(const void* info, std::size_t infoSize, TDibFormat& format) {
    format = TDibFormat{};
    if (!info || infoSize < 4) return dvBroken;
    const auto* p = static_cast<const std::uint8_t*>(info);
    format.HeaderSize = ReadLittleEndian32(p);
    if (!dibdetail::KnownHeaderSize(format.HeaderSize)) return dvUnknownFormat;
    if (format.HeaderSize > infoSize) return dvBroken;
    std::int64_t height = 0;
    std::uint32_t used = 0;
    dibdetail::ReadHeaderFields(p, format, height, used);
    format.ColorsUsed = used;
    if (!dibdetail::ValidBitCount(format.BitCount)) return dvBroken;
    if (!dibdetail::KnownCompression(format.Compression, format.BitCount, format.HeaderSize)) return dvUnknownFormat;
    if (!dibdetail::SetGeometry(format, height)) return dvBroken;
    const std::size_t tableStart = dibdetail::ReadMasks(p, infoSize, format);
    if (tableStart == 0 || !dibdetail::ReadColorTable(p, infoSize, tableStart, used, format)) return dvBroken;
    return dvAccepted;
}

[[nodiscard]] inline bool ReadDibFormat(const void* info, std::size_t infoSize, TDibFormat& format) {
    return ReadDibInfo(info, infoSize, format) == dvAccepted;
}

// Where the pixel rows of a packed DIB (information block and rows in one
// block, as the clipboard carries them) begin: after the information block
// and, above 8 bits per pixel, the palette hint of ColorsUsed entries that
// such a block may carry. Beyond size when the hint does not fit.
[[nodiscard]] inline std::size_t PackedDibRowsOffset(const TDibFormat& format, std::size_t size) {
    if (format.BitCount <= 8 || format.HeaderSize == DibCoreHeaderSize) return format.InfoSize;
    const std::size_t left = size - std::min(size, format.InfoSize);
    if (format.ColorsUsed > left / 4) return size + 1;
    return format.InfoSize + std::size_t{format.ColorsUsed} * 4;
}

// The width and height a header declares (the height without its sign), read
// from the first bytes of an information block without checking the rest:
// enough to judge a picture's size before reading it. False when the block
// does not begin with a header of a known size or is too short for its fields.
[[nodiscard]] inline bool ReadDibGeometry(const void* info, std::size_t infoSize, std::int64_t& width,
                                          std::int64_t& height) {
    if (!info || infoSize < 4) return false;
    const auto* p = static_cast<const std::uint8_t*>(info);
    TDibFormat f;
    f.HeaderSize = ReadLittleEndian32(p);
    const std::size_t fieldsEnd = f.HeaderSize == DibCoreHeaderSize ? DibCoreHeaderSize : DibInfoHeaderSize;
    if (!dibdetail::KnownHeaderSize(f.HeaderSize) || infoSize < fieldsEnd) return false;
    std::uint32_t used = 0;
    dibdetail::ReadHeaderFields(p, f, height, used);
    width = f.Width;
    if (height < 0) height = -height;
    return true;
}

// What a 40-byte information header written by the program says.
struct TDibHeaderFields {
    std::int32_t Width = 0;
    std::int32_t Height = 0;  // positive: bottom row first
    int BitCount = 24;
    std::uint32_t Compression = dcRGB;
    std::uint32_t ImageSize = 0;
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::uint32_t ColorsUsed = 0;
};

// Writes a BITMAPINFOHEADER (DibInfoHeaderSize bytes, one plane) at h.
inline void WriteDibInfoHeader(std::uint8_t* h, const TDibHeaderFields& f) {
    std::fill(h, h + DibInfoHeaderSize, std::uint8_t{0});
    WriteLittleEndian32(h, DibInfoHeaderSize);
    WriteLittleEndian32(h + 4, static_cast<std::uint32_t>(f.Width));
    WriteLittleEndian32(h + 8, static_cast<std::uint32_t>(f.Height));
    WriteLittleEndian16(h + 12, 1);
    WriteLittleEndian16(h + 14, static_cast<std::uint16_t>(f.BitCount));
    WriteLittleEndian32(h + 16, f.Compression);
    WriteLittleEndian32(h + 20, f.ImageSize);
    WriteLittleEndian32(h + 24, static_cast<std::uint32_t>(f.XPelsPerMeter));
    WriteLittleEndian32(h + 28, static_cast<std::uint32_t>(f.YPelsPerMeter));
    WriteLittleEndian32(h + 32, f.ColorsUsed);
}

// The file header of a BMP file of fileSize bytes, from its first
// `available` bytes: "BM", and where the pixel rows begin (after the file
// header, within the file). The information block lies between the two.
[[nodiscard]] inline TDibVerdict ReadBmpFileHeader(const std::uint8_t* p, std::size_t available, std::uint64_t fileSize,
                                                   std::size_t& pixelOffset) {
    pixelOffset = 0;
    if (!p || available < BmpFileHeaderSize || p[0] != 'B' || p[1] != 'M') return dvUnknownFormat;
    const std::uint32_t offset = ReadLittleEndian32(p + 10);
    if (offset <= BmpFileHeaderSize || offset > fileSize) return dvBroken;
    pixelOffset = offset;
    return dvAccepted;
}

// Run-length rows (RLE8, RLE4) expanded one line of colour indices at a
// time. A code is two bytes: a count and a value (a run of count pixels; in
// RLE4 the value's two nibbles alternate), or 0 and an escape: 0 end of
// line, 1 end of picture, 2 a move right and up by the next two bytes, 3 or
// more that many literal pixels, padded to a 16-bit boundary. Every run,
// literal and move is kept inside the picture and the block: pixels past
// the right edge are dropped, a literal cut by the end of the block keeps
// the pixels it holds, and pixels no code reaches are index 0.
class TDibRunLength {
public:
    // Called once for every line of the picture, bottom line (0) first, with
    // Width indices.
    using TLineSink = std::function<void(int line, const std::uint8_t* indices)>;

    TDibRunLength(const TDibFormat& format, TLineSink sink)
        : FWidth(format.Width),
          FHeight(format.Height),
          FRle8(format.Compression == dcRLE8),
          FSink(std::move(sink)),
          FIndices(static_cast<std::size_t>(format.Width)) {}

    void Expand(const std::uint8_t* bits, std::size_t size) {
        FBits = bits;
        FSize = size;
        while (FLine < FHeight && FAt + 2 <= FSize) {
            const std::uint8_t count = FBits[FAt], value = FBits[FAt + 1];
            FAt += 2;
            if (count > 0) {
                Run(count, value);
            } else if (value == 0) {
                NextLine();
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (FAt + 2 > FSize) break;
                Move(FBits[FAt], FBits[FAt + 1]);
                FAt += 2;
            } else {
                Literal(value);
            }
        }
        while (FLine < FHeight) NextLine();
    }

private:
    void Put(std::uint8_t index) {
        if (FX < FWidth) FIndices[static_cast<std::size_t>(FX++)] = index;
    }
    std::uint8_t Nibble(std::uint8_t b, int i) const {
        return FRle8 ? b : static_cast<std::uint8_t>((i & 1) ? b & 15 : b >> 4);
    }
    void Run(int count, std::uint8_t value) {
        for (int i = 0; i < count && FX < FWidth; ++i) Put(Nibble(value, i));
    }
    void Literal(int count) {
        // Only what the block holds is read; the pad keeps codes on 16 bits.
        const std::size_t left = FSize - FAt;
        const std::size_t bytes = FRle8 ? static_cast<std::size_t>(count) : (static_cast<std::size_t>(count) + 1) / 2;
        const std::size_t held = std::min(bytes, left);
        const int available = static_cast<int>(FRle8 ? held : held * 2);
        for (int i = 0; i < std::min(count, available) && FX < FWidth; ++i)
            Put(Nibble(FBits[FAt + static_cast<std::size_t>(FRle8 ? i : i / 2)], i));
        FAt += std::min(left, bytes + (bytes & 1));
    }
    void Move(int right, int up) {
        for (int i = 0; i < up && FLine < FHeight; ++i) NextLine(FX);
        FX = std::min(FX + right, FWidth);
    }
    // Hands over the current line and starts the next one at column x.
    void NextLine(int x = 0) {
        FSink(FLine, FIndices.data());
        std::fill(FIndices.begin(), FIndices.end(), std::uint8_t{0});
        ++FLine;
        FX = x;
    }

    int FWidth;
    int FHeight;
    bool FRle8;
    TLineSink FSink;
    std::vector<std::uint8_t> FIndices;
    const std::uint8_t* FBits = nullptr;
    std::size_t FSize = 0;
    std::size_t FAt = 0;
    int FLine = 0;
    int FX = 0;
};

}  // namespace quirn
