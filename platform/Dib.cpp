/*
 * Turns a device-independent bitmap held in memory into a TBitmap. ReadDibFormat checks the
 * information block and fills the TDibFormat that CopyDibRows needs. Rows take one of three paths:
 * run-length data through TRleDecoder, rows the bitmap already holds in stored form by memcpy, and
 * all others through TRowDecoder into blue, green, red, zero per pixel, then StoreRow into the
 * bitmap's pixel format. Every path writes bitmap row 0 as the top.
 */
#include "platform/Dib.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ByteOrder.h"

namespace quirn {

namespace {

constexpr std::size_t CoreHeaderSize = 12;
constexpr std::size_t InfoHeaderSize = 40;
// From this size on the header carries its own colour masks (V2 and later).
constexpr std::size_t MasksInHeaderSize = 52;

bool ValidBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool ReadMasks(const std::uint8_t* p, int bitCount, TColorMasks& masks) {
    // Three little-endian 32-bit masks in a row; ValidColorMasks rejects them unless they suit the
    // bit count.
    for (int i = 0; i < 3; ++i) masks[static_cast<std::size_t>(i)] = ReadLittleEndian32(p + 4 * i);
    return ValidColorMasks(masks, bitCount);
}

// One source row decoded to blue, green, red, 0 per pixel.
class TRowDecoder {
public:
    // Keeps format by reference, so the decoder must not outlive it; the channels are built from
    // the masks once per picture.
    explicit TRowDecoder(const TDibFormat& f) : FFormat(f), FChannels(f.Masks) {}

    void Decode(const std::uint8_t* src, std::uint8_t* out) const {
        const int width = FFormat.Width;
        switch (FFormat.BitCount) {
            case 1:
                // The leftmost pixel is the byte's top bit: x = 10 reads byte 1, bit 5.
                for (int x = 0; x < width; ++x) PutIndex(out, x, (src[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                // Two pixels per byte, high nibble first: x = 3 reads the low nibble of byte 1.
                for (int x = 0; x < width; ++x) PutIndex(out, x, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
                break;
            case 8:
                for (int x = 0; x < width; ++x) PutIndex(out, x, src[x]);
                break;
            case 16:
                for (int x = 0; x < width; ++x) PutMasked(out, x, ReadLittleEndian16(src + 2 * x));
                break;
            case 24:
                // Stored 24-bit pixels are already blue, green, red, so only the fourth byte is
                // added.
                for (int x = 0; x < width; ++x, src += 3, out += 4) {
                    std::memcpy(out, src, 3);
                    out[3] = 0;
                }
                break;
            default:
                // ReadDibFormat lets only 32 bits reach here, with masks from the header or the
                // Rgb888Masks defaults.
                for (int x = 0; x < width; ++x) PutMasked(out, x, ReadLittleEndian32(src + 4 * x));
                break;
        }
    }

private:
    void PutIndex(std::uint8_t* out, int x, int index) const {
        // The index is at most 15 for 1 and 4 bits and at most 255 for 8, so it stays inside the
        // 256-entry table.
        const TRGBQuad& q = FFormat.Colors[static_cast<std::size_t>(index)];
        std::uint8_t* p = out + 4 * x;
        p[0] = q.rgbBlue;
        p[1] = q.rgbGreen;
        p[2] = q.rgbRed;
        p[3] = 0;
    }
    void PutMasked(std::uint8_t* out, int x, std::uint32_t pixel) const {
        std::uint8_t* p = out + 4 * x;
        p[0] = FChannels.Blue.Get(pixel);
        p[1] = FChannels.Green.Get(pixel);
        p[2] = FChannels.Red.Get(pixel);
        p[3] = 0;
    }

    const TDibFormat& FFormat;
    TColorChannels FChannels;
};

void StoreRow(const std::uint8_t* bgrx, TBitmap& bitmap, int y) {
    const int width = bitmap.Width();
    std::uint8_t* dst = bitmap.ScanLine(y);
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pfDevice:
        case TPixelFormat::pf32bit: std::memcpy(dst, bgrx, static_cast<std::size_t>(width) * 4); break;
        case TPixelFormat::pf24bit:
            for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, bgrx + 4 * x, 3);
            break;
        default:
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = bgrx + 4 * x;
                // Palette and 15/16-bit bitmaps go through SetPixel with the colour rebuilt from
                // the decoded bytes.
                bitmap.SetPixel(x, y, RGBColor(p[2], p[1], p[0]));
            }
            break;
    }
}

// Whether the bitmap holds the block's pixels exactly as they are stored, so
// that its rows are copied as they are. 32-bit pixels are decoded all the
// same: their fourth byte is cleared on the way.
bool HoldsRowsAsStored(const TDibFormat& format, const TBitmap& bitmap) {
    if (format.RunLength() || bitmap.BitCount() != format.BitCount) return false;
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pf1bit:
        case TPixelFormat::pf4bit:
        case TPixelFormat::pf8bit:
            // Palette bitmaps qualify only when all 256 table entries match the format's byte for
            // byte, entries past ColorCount included.
            return std::memcmp(bitmap.Colors().data(), format.Colors.data(), sizeof format.Colors) == 0;
        case TPixelFormat::pf15bit: return format.Masks == Rgb555Masks;
        case TPixelFormat::pf16bit: return format.Masks == Rgb565Masks;
        case TPixelFormat::pf24bit: return true;
        default: return false;
    }
}

// Run-length rows (RLE8, RLE4), decoded into one row of colour indices at a
// time and stored from the bottom line up. A code is two bytes: a count and
// a value (a run of count pixels), or 0 and an escape: 0 end of line, 1 end
// of picture, 2 a move right and up by the next two bytes, 3 or more that
// many literal pixels, padded to a 16-bit boundary.
class TRleDecoder {
public:
    TRleDecoder(const TDibFormat& format, const std::uint8_t* bits, std::size_t size, TBitmap& bitmap)
        : FFormat(format),
          FBits(bits),
          FSize(size),
          FBitmap(bitmap),
          FIndices(static_cast<std::size_t>(format.Width)),
          FColors(static_cast<std::size_t>(format.Width) * 4) {}

    void Decode() {
        // Stops once every line is stored or fewer than two bytes remain; a lone trailing byte is
        // ignored.
        while (FLine < FFormat.Height && FAt + 2 <= FSize) {
            const std::uint8_t count = FBits[FAt], value = FBits[FAt + 1];
            FAt += 2;
            if (count > 0) {
                Run(count, value);
            } else if (value == 0) {
                NextLine();
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                // A move without both of its bytes ends decoding.
                if (FAt + 2 > FSize) break;
                Move(FBits[FAt], FBits[FAt + 1]);
                FAt += 2;
            } else {
                Literal(value);
            }
        }
        while (FLine < FFormat.Height) NextLine();
    }

private:
    bool Rle8() const { return FFormat.Compression == dcRLE8; }
    void Put(std::uint8_t index) {
        // Writes past the line's end are dropped, so runs and literals never leave the picture.
        if (FX < FFormat.Width) FIndices[static_cast<std::size_t>(FX++)] = index;
    }
    void Run(int count, std::uint8_t value) {
        for (int i = 0; i < count && FX < FFormat.Width; ++i)
            Put(Rle8() ? value : static_cast<std::uint8_t>((i & 1) ? value & 15 : value >> 4));
    }
    void Literal(int count) {
        // Only what the block holds is read; the pad keeps codes on 16 bits.
        const std::size_t left = FSize - FAt;
        // RLE4 packs two pixels per byte: count 5 takes 3 bytes, and available turns the bytes
        // present back into pixels.
        const std::size_t bytes = Rle8() ? static_cast<std::size_t>(count) : (static_cast<std::size_t>(count) + 1) / 2;
        const int available = static_cast<int>(Rle8() ? std::min(bytes, left) : std::min(bytes, left) * 2);
        for (int i = 0; i < std::min(count, available) && FX < FFormat.Width; ++i) {
            const std::uint8_t b = FBits[FAt + static_cast<std::size_t>(Rle8() ? i : i / 2)];
            Put(Rle8() ? b : static_cast<std::uint8_t>((i & 1) ? b & 15 : b >> 4));
        }
        // The byte count is rounded up to even, so 3 bytes advance FAt by 4; near the end it stops
        // at the block's end.
        FAt += std::min(left, bytes + (bytes & 1));
    }
    void Move(int right, int up) {
        // Each line moved up stores the current one and keeps the column: Move(3, 2) at column 5
        // stores two lines and goes on at column 8, capped at the width.
        for (int i = 0; i < up && FLine < FFormat.Height; ++i) NextLine(FX);
        FX = std::min(FX + right, FFormat.Width);
    }
    // Stores the current line and starts the next one at column x.
    void NextLine(int x = 0) {
        for (std::size_t i = 0; i < FIndices.size(); ++i) {
            const TRGBQuad& q = FFormat.Colors[FIndices[i]];
            FColors[4 * i] = q.rgbBlue;
            FColors[4 * i + 1] = q.rgbGreen;
            FColors[4 * i + 2] = q.rgbRed;
            FColors[4 * i + 3] = 0;
        }
        StoreRow(FColors.data(), FBitmap, FFormat.Height - 1 - FLine);
        // Cleared so that pixels the next line's codes do not reach show entry 0.
        std::fill(FIndices.begin(), FIndices.end(), 0);
        ++FLine;
        FX = x;
    }

    const TDibFormat& FFormat;
    const std::uint8_t* FBits;
    std::size_t FSize;
    TBitmap& FBitmap;
    std::vector<std::uint8_t> FIndices;
    std::vector<std::uint8_t> FColors;
    std::size_t FAt = 0;
    int FLine = 0;  // stored line, 0 at the bottom
    int FX = 0;
};

}  // namespace

bool ReadDibFormat(const void* info, std::size_t infoSize, TDibFormat& format) {
    format = TDibFormat{};
    if (!info || infoSize < 4) return false;
    const auto* p = static_cast<const std::uint8_t*>(info);
    const std::size_t headerSize = ReadLittleEndian32(p);
    std::int64_t width = 0, height = 0;
    std::uint32_t used = 0;
    std::size_t entrySize = 4;
    if (headerSize == CoreHeaderSize && infoSize >= CoreHeaderSize) {
        // Core headers store width and height as unsigned 16-bit values, so they are never
        // negative, and their table entries are 3 bytes.
        width = ReadLittleEndian16(p + 4);
        height = ReadLittleEndian16(p + 6);
        format.BitCount = static_cast<int>(ReadLittleEndian16(p + 10));
        entrySize = 3;
    } else if (headerSize >= InfoHeaderSize && headerSize <= infoSize) {
        // Read as signed 32-bit into 64-bit values, so negating the height and multiplying width
        // by height cannot overflow.
        width = static_cast<std::int32_t>(ReadLittleEndian32(p + 4));
        height = static_cast<std::int32_t>(ReadLittleEndian32(p + 8));
        format.BitCount = static_cast<int>(ReadLittleEndian16(p + 14));
        format.Compression = ReadLittleEndian32(p + 16);
        used = ReadLittleEndian32(p + 32);
    } else {
        return false;
    }
    if (!ValidBitCount(format.BitCount)) return false;
    format.TopDown = height < 0;
    // A height of -100 means 100 rows with the top row first.
    if (height < 0) height = -height;
    // E.g. 20000 by 20000 is 400 million pixels, above 2^28 (about 268 million), and is refused.
    if (width <= 0 || height <= 0 || width * height > MaxDibPixels) return false;
    format.Width = static_cast<int>(width);
    format.Height = static_cast<int>(height);
    format.RowStride = static_cast<std::size_t>(DibRowStride(width, format.BitCount));

    std::size_t tableStart = headerSize;
    if (format.Compression == dcBitFields) {
        if (format.BitCount != 16 && format.BitCount != 32) return false;
        std::size_t masksAt = InfoHeaderSize;
        // Headers shorter than 52 bytes are followed by the masks, which push the colour table 12
        // bytes later; the check keeps them inside the block.
        if (headerSize < MasksInHeaderSize) {
            masksAt = headerSize;
            tableStart += 12;
            if (tableStart > infoSize) return false;
        }
        if (!ReadMasks(p + masksAt, format.BitCount, format.Masks)) return false;
    } else if (format.RunLength()) {
        // Run-length rows are always stored bottom-up.
        if (format.BitCount != (format.Compression == dcRLE8 ? 8 : 4) || format.TopDown) return false;
    } else if (format.Compression != dcRGB) {
        return false;
    } else if (format.BitCount == 16) {
        format.Masks = Rgb555Masks;
    } else if (format.BitCount == 32) {
        format.Masks = Rgb888Masks;
    }

    if (format.BitCount <= 8) {
        const std::uint32_t full = 1u << format.BitCount;
        // E.g. an 8-bit picture declaring 300 or 0 entries reads 256; one declaring 16 reads 16.
        const std::uint32_t count = used == 0 || used > full ? full : used;
        // Dividing the space left, instead of multiplying the count, keeps the test from
        // overflowing; tableStart never exceeds infoSize here.
        if (count > (infoSize - tableStart) / entrySize) return false;
        format.ColorCount = static_cast<int>(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = p + tableStart + i * entrySize;
            // The first three bytes of an entry are blue, green, red; a fourth byte, when present,
            // is ignored.
            format.Colors[i] = TRGBQuad{e[0], e[1], e[2], 0};
        }
    }
    return true;
}

bool CopyDibRows(const TDibFormat& format, const void* bits, std::size_t bitsSize, TBitmap& bitmap) {
    if (!bits || format.Width <= 0 || format.Height <= 0) return false;
    if (bitmap.Width() != format.Width || bitmap.Height() != format.Height) return false;
    // Always passes for run-length data, whose ImageSize is 0; the decoder bounds its own reads.
    if (bitsSize < format.ImageSize()) return false;
    const auto* block = static_cast<const std::uint8_t*>(bits);
    if (format.RunLength()) {
        TRleDecoder(format, block, bitsSize, bitmap).Decode();
        return true;
    }
    if (HoldsRowsAsStored(format, bitmap)) {
        const std::size_t rowBytes = static_cast<std::size_t>(bitmap.RowStride());
        for (int y = 0; y < format.Height; ++y) {
            // Bottom-up blocks store the top row last: with 4 rows, y = 0 reads stored row 3.
            const int stored = format.TopDown ? y : format.Height - 1 - y;
            std::memcpy(bitmap.ScanLine(y), block + format.RowStride * static_cast<std::size_t>(stored), rowBytes);
        }
        return true;
    }
    const TRowDecoder decoder(format);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(format.Width) * 4);
    for (int y = 0; y < format.Height; ++y) {
        const int stored = format.TopDown ? y : format.Height - 1 - y;
        decoder.Decode(block + format.RowStride * static_cast<std::size_t>(stored), row.data());
        StoreRow(row.data(), bitmap, y);
    }
    return true;
}

}  // namespace quirn
