/*
 * Copies a device-independent pixel block, described by a TDibFormat, into a TBitmap of the same
 * size. Run-length blocks are expanded to colour indices line by line, and blocks the bitmap holds
 * byte for byte are copied row by row. Everything else is decoded one row at a time by TRowDecoder
 * into blue, green, red, 0 quads, which StoreRow writes in the bitmap's own format. Stored rows
 * are bottom-up unless the format says top-down, and the bitmap's rows are filled from the top.
 */
#include "imaging/Dib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"

namespace quirn {

namespace {

// One source row decoded to blue, green, red, 0 per pixel.
class TRowDecoder {
public:
    explicit TRowDecoder(const TDibFormat& f) : FFormat(f), FChannels(f.Masks) {}

    // Bit counts other than 1, 4, 8, 16 and 24 are read as 32-bit masked pixels.
    void Decode(const std::uint8_t* src, std::uint8_t* out) const {
        const int width = FFormat.Width;
        switch (FFormat.BitCount) {
            case 1:
                // Leftmost pixel in the high bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
                for (int x = 0; x < width; ++x) PutIndex(out, x, (src[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                // Even pixels take the high nibble: x = 3 reads the low nibble of byte 1.
                for (int x = 0; x < width; ++x) PutIndex(out, x, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
                break;
            case 8:
                for (int x = 0; x < width; ++x) PutIndex(out, x, src[x]);
                break;
            case 16:
                for (int x = 0; x < width; ++x) PutMasked(out, x, ReadLittleEndian16(src + 2 * x));
                break;
            case 24:
                for (int x = 0; x < width; ++x, src += 3, out += 4) {
                    std::memcpy(out, src, 3);
                    out[3] = 0;
                }
                break;
            default:
                for (int x = 0; x < width; ++x) PutMasked(out, x, ReadLittleEndian32(src + 4 * x));
                break;
        }
    }

private:
    void PutIndex(std::uint8_t* out, int x, int index) const {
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
        // Both formats store blue, green, red and a fourth byte, so the quads go straight in.
        case TPixelFormat::pf32bit: std::memcpy(dst, bgrx, static_cast<std::size_t>(width) * 4); break;
        case TPixelFormat::pf24bit:
            for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, bgrx + 4 * x, 3);
            break;
        // Palette and 15/16-bit formats go through SetPixel, which stores the nearest value the
        // format holds.
        default:
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = bgrx + 4 * x;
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
            // Indices mean the same colours only when the whole tables match.
            return std::memcmp(bitmap.Colors().data(), format.Colors.data(), sizeof format.Colors) == 0;
        // 16-bit rows match only when the file's masks equal the bitmap's fixed layout.
        case TPixelFormat::pf15bit: return format.Masks == Rgb555Masks;
        case TPixelFormat::pf16bit: return format.Masks == Rgb565Masks;
        case TPixelFormat::pf24bit: return true;
        default: return false;
    }
}

// Run-length rows, expanded to colour indices and stored from the bottom
// line up.
void CopyRunLengthRows(const TDibFormat& format, const std::uint8_t* bits, std::size_t size, TBitmap& bitmap) {
    std::vector<std::uint8_t> colors(static_cast<std::size_t>(format.Width) * 4);
    TDibRunLength rows(format, [&](int line, const std::uint8_t* indices) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(format.Width); ++i) {
            const TRGBQuad& q = format.Colors[indices[i]];
            colors[4 * i] = q.rgbBlue;
            colors[4 * i + 1] = q.rgbGreen;
            colors[4 * i + 2] = q.rgbRed;
            colors[4 * i + 3] = 0;
        }
        StoreRow(colors.data(), bitmap, format.Height - 1 - line);
    });
    rows.Expand(bits, size);
}

}  // namespace

bool CopyDibRows(const TDibFormat& format, const void* bits, std::size_t bitsSize, TBitmap& bitmap) {
    // Returns false, with the bitmap untouched, for null bits, no pixels, a bitmap of another size
    // or a block shorter than the format needs.
    if (!bits || format.Width <= 0 || format.Height <= 0) return false;
    if (bitmap.Width() != format.Width || bitmap.Height() != format.Height) return false;
    if (bitsSize < format.ImageSize()) return false;
    const auto* block = static_cast<const std::uint8_t*>(bits);
    if (format.RunLength()) {
        CopyRunLengthRows(format, block, bitsSize, bitmap);
        return true;
    }
    if (HoldsRowsAsStored(format, bitmap)) {
        // Each copy takes the bitmap's own padded row width from the stored row.
        const std::size_t rowBytes = static_cast<std::size_t>(bitmap.RowStride());
        for (int y = 0; y < format.Height; ++y) {
            // Bottom-up blocks keep the top row last: with Height 4, row 0 comes from stored row
            // 3.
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
