/*
 * Implements a bitmap whose rows are kept bottom-up in a TDibImage. It covers pixel-format
 * conversion, per-pixel access, and reading and writing the BMP file format. SetSize, FreeImage,
 * Assign, SetPixelFormat, AdoptImage and TakeImage all go through Allocate, so FWidth, FHeight,
 * FStride and FImage change together. Pixels move between formats as $00BBGGRR colours through
 * ReadPixel and WritePixel, while ConvertRowFast handles the common 32-, 24- and 8-bit pairs a row
 * at a time. The palette FColors lives in the bitmap and is handed to the image when the image is
 * created and by SetColors.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Streams.h"

namespace quirn {

// Bits one stored pixel takes. 15-bit pixels occupy 16 bits, and device format, like any value
// outside the enum, counts as 32.
int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit: return 16;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit:
        case TPixelFormat::pfDevice: return 32;
    }
    return 32;
}

// Bytes in one row, padded to a multiple of 4 bytes: width 3 at 24 bits gives 72 bits, rounded up
// to 96, so 12 bytes. A negative width or one beyond int32 gives 0, which Allocate treats as
// failure.
std::int64_t DibRowStride(std::int64_t width, int bitCount) {
    if (width < 0 || width > std::numeric_limits<std::int32_t>::max()) return 0;
    return ((width * bitCount + 31) & ~std::int64_t{31}) / 8;
}

// Default palette for a depth: entry 1 white with entry 0 left black for 1 bit, the 16 fixed
// entries of vga for 4 bits, and otherwise a colour cube followed by a grey ramp. Reserved bytes
// stay 0.
std::array<TRGBQuad, 256> DefaultColorTable(int bitCount) {
    std::array<TRGBQuad, 256> table{};
    auto set = [&](int i, int r, int g, int b) {
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                              static_cast<std::uint8_t>(r), 0};
    };
    if (bitCount == 1) {
        set(1, 255, 255, 255);
    } else if (bitCount == 4) {
        static constexpr int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                           {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) set(i, vga[i][0], vga[i][1], vga[i][2]);
    } else {
        int i = 0;
        // 216 cube entries, each channel stepping 0, 51, 102, 153, 204, 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) set(i++, r * 51, g * 51, b * 51);
        // The remaining 40 entries, 216 to 255, run k from 0 to 39, so the grey rises from 0 to
        // 255 in steps of about 6.5.
        for (int k = 0; i < 256; ++i, ++k) set(i, k * 255 / 39, k * 255 / 39, k * 255 / 39);
    }
    return table;
}

namespace {

bool IsPaletteFormat(TPixelFormat f) {
    return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits in the low ones, so the maximum
// maps to 255: 31 gives 248|7 = 255, and 16 gives 128|4 = 132.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Expand6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Index of the entry, among the first count, with the smallest squared RGB distance. Ties keep the
// lower index, and an exact match stops the search.
int NearestIndex(const std::array<TRGBQuad, 256>& colors, int count, TColor rgb) {
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < count; ++i) {
        const TRGBQuad& c = colors[static_cast<std::size_t>(i)];
        const long dr = c.rgbRed - RValue(static_cast<std::uint32_t>(rgb));
        const long dg = c.rgbGreen - GValue(static_cast<std::uint32_t>(rgb));
        const long db = c.rgbBlue - BValue(static_cast<std::uint32_t>(rgb));
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

// Reads pixel x of a row in the given format as $00BBGGRR.
TColor ReadPixel(const std::uint8_t* row, int x, TPixelFormat format, const std::array<TRGBQuad, 256>& colors) {
    auto quad = [](const TRGBQuad& q) { return RGBColor(q.rgbRed, q.rgbGreen, q.rgbBlue); };
    switch (format) {
        // Bits run from the high end of each byte: pixel 0 is bit 7 of byte 0, and pixel 9 is bit
        // 6 of byte 1.
        case TPixelFormat::pf1bit: return quad(colors[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        // The high nibble holds the even pixel, the low nibble the odd one.
        case TPixelFormat::pf4bit: return quad(colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
        case TPixelFormat::pf8bit: return quad(colors[row[x]]);
        // A little-endian word with 5 bits each of red, green and blue from high to low; the top
        // bit is ignored.
        case TPixelFormat::pf15bit: {
            const unsigned w = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
            return RGBColor(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31));
        }
        // Same word layout as 15-bit, but with 6 bits of green between 5 of red and 5 of blue.
        case TPixelFormat::pf16bit: {
            const unsigned w = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
            return RGBColor(Expand5((w >> 11) & 31), Expand6((w >> 5) & 63), Expand5(w & 31));
        }
        case TPixelFormat::pf24bit: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case TPixelFormat::pf32bit:
        // The fourth byte is not read.
        case TPixelFormat::pfDevice: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
    return 0;
}

// Stores c in the row's format. Palette formats store the nearest of the first 2, 16 or 256
// entries of colors; direct formats drop each channel's low bits.
void WritePixel(std::uint8_t* row, int x, TPixelFormat format, const std::array<TRGBQuad, 256>& colors, TColor c) {
    const auto rgb = static_cast<std::uint32_t>(c);
    const std::uint8_t r = RValue(rgb), g = GValue(rgb), b = BValue(rgb);
    switch (format) {
        case TPixelFormat::pf1bit: {
            const int shift = 7 - (x & 7);
            // Only this pixel's bit is cleared and set, so the other seven pixels in the byte are
            // kept.
            row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1 << shift)) | (NearestIndex(colors, 2, c) << shift));
            break;
        }
        case TPixelFormat::pf4bit: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(15 << shift)) | (NearestIndex(colors, 16, c) << shift));
            break;
        }
        case TPixelFormat::pf8bit: row[x] = static_cast<std::uint8_t>(NearestIndex(colors, 256, c)); break;
        case TPixelFormat::pf15bit: {
            // Low bits are dropped: red 200 keeps 200 >> 3 = 25.
            const unsigned w = ((r >> 3u) << 10) | ((g >> 3u) << 5) | (b >> 3u);
            row[2 * x] = static_cast<std::uint8_t>(w);
            row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
            break;
        }
        case TPixelFormat::pf16bit: {
            const unsigned w = ((r >> 3u) << 11) | ((g >> 2u) << 5) | (b >> 3u);
            row[2 * x] = static_cast<std::uint8_t>(w);
            row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
            break;
        }
        case TPixelFormat::pf24bit:
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
            break;
        case TPixelFormat::pf32bit:
        case TPixelFormat::pfDevice:
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            // The fourth byte is always written as 0.
            row[4 * x + 3] = 0;
            break;
    }
}

// Row conversions that loading meets for every picture, without the
// per-pixel dispatch of the general path.
bool ConvertRowFast(const std::uint8_t* src, TPixelFormat from, std::uint8_t* dst, TPixelFormat to, int width,
                    const std::array<TRGBQuad, 256>& colors) {
    // Returns false for any other pair, and the caller then falls back to per-pixel conversion.
    // From 32 to 24 the fourth byte is dropped; from 24 to 32 it becomes 0.
    const bool from32 = from == TPixelFormat::pf32bit || from == TPixelFormat::pfDevice;
    const bool to32 = to == TPixelFormat::pf32bit || to == TPixelFormat::pfDevice;
    if (from32 && to == TPixelFormat::pf24bit) {
        for (int x = 0; x < width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
        return true;
    }
    if (from == TPixelFormat::pf24bit && to32) {
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            std::memcpy(dst, src, 3);
            dst[3] = 0;
        }
        return true;
    }
    if (from == TPixelFormat::pf8bit && to == TPixelFormat::pf24bit) {
        for (int x = 0; x < width; ++x, dst += 3) {
            // Palette entries are stored blue, green, red, the same order as a 24-bit pixel.
            const TRGBQuad& q = colors[src[x]];
            dst[0] = q.rgbBlue;
            dst[1] = q.rgbGreen;
            dst[2] = q.rgbRed;
        }
        return true;
    }
    return false;
}

}  // namespace

// The canvas, old image and sizes are cleared before anything can throw, so a failure leaves an
// empty bitmap in the new format.
void TBitmap::Allocate(int width, int height, TPixelFormat format) {
    ReleaseCanvas();
    FImage.reset();
    FWidth = FHeight = FStride = 0;
    FPixelFormat = format;
    if (width <= 0 || height <= 0) {
        // No pixels yet, but the size given so far is kept: width then height.
        FWidth = std::max(width, 0);
        FHeight = std::max(height, 0);
        return;
    }
    const std::int64_t stride = DibRowStride(width, BitsPerPixel(format));
    // The whole image must fit in int32 bytes. Width 10000 at 32 bits gives a stride of 40000, so
    // height may be at most 53687; a stride of 0 also throws.
    if (stride == 0 || stride > std::numeric_limits<std::int32_t>::max() / height)
        throw EOutOfMemory("メモリが不足しています");
    // The palette is passed in so the new image can take it at creation; a null result also counts
    // as out of memory.
    FImage = TDibImage::Create(width, height, format, FColors);
    if (!FImage) throw EOutOfMemory("メモリが不足しています");
    FWidth = width;
    FHeight = height;
    FStride = static_cast<int>(stride);
}

void TBitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // An unchanged size keeps the pixels; any change reallocates and so discards them rather than
    // cropping.
    if (width == FWidth && height == FHeight) return;
    Allocate(width, height, FPixelFormat);
}

void TBitmap::FreeImage() { Allocate(0, 0, FPixelFormat); }

// The old image is moved out, a new one of the same size is allocated, and each row is translated,
// trying the row-wide path first. oldColors keeps the old palette for reading even when FColors is
// replaced.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    const TPixelFormat from = FPixelFormat;
    const auto oldColors = FColors;
    // A direct format going to a palette format needs a table to map into, so the default one for
    // the new depth is installed. Between two palette formats the existing table is kept.
    if (IsPaletteFormat(format) && !IsPaletteFormat(from)) FColors = DefaultColorTable(BitsPerPixel(format));
    if (Empty()) {
        FPixelFormat = format;
        return;
    }
    std::unique_ptr<TDibImage> oldImage = std::move(FImage);
    const int oldStride = FStride;
    Allocate(FWidth, FHeight, format);
    for (int y = 0; y < FHeight; ++y) {
        // Rows are bottom-up in both images, so picture row y lies FHeight-1-y rows into the old
        // buffer, using the old stride.
        const std::uint8_t* src = oldImage->Bits() + static_cast<std::ptrdiff_t>(oldStride) * (FHeight - 1 - y);
        std::uint8_t* dst = ScanLine(y);
        if (ConvertRowFast(src, from, dst, format, FWidth, oldColors)) continue;
        for (int x = 0; x < FWidth; ++x) WritePixel(dst, x, format, FColors, ReadPixel(src, x, from, oldColors));
    }
}

std::uint8_t* TBitmap::ScanLine(int y) {
    // Row 0 is the top of the picture but the last row in memory: with height 4 and stride 12, row
    // 0 starts at byte 36.
    if (y < 0 || y >= FHeight || !FImage) throw EInvalidGraphicOperation("スキャンライン インデックスが範囲外です");
    return FImage->Bits() + static_cast<std::ptrdiff_t>(FStride) * (FHeight - 1 - y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

std::uint8_t* TBitmap::Bits() { return FImage ? FImage->Bits() : nullptr; }

const std::uint8_t* TBitmap::Bits() const { return FImage ? FImage->Bits() : nullptr; }

// At most 256 entries are copied, and the rest of the table keeps its values. The whole table then
// goes to the image, if there is one.
void TBitmap::SetColors(const TRGBQuad* colors, int count) {
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) FColors[static_cast<std::size_t>(i)] = colors[i];
    if (FImage) FImage->SetColorTable(FColors, 256);
}

TColor TBitmap::Pixel(int x, int y) const {
    // Reads outside the picture give 0, and writes there are ignored.
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return 0;
    return ReadPixel(ScanLine(y), x, FPixelFormat, FColors);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    WritePixel(ScanLine(y), x, FPixelFormat, FColors, ColorToRGB(color));
}

// With no colour set, the key is the bottom-left pixel, since y = FHeight-1 is the last picture
// row. An empty bitmap gives clDefault.
TColor TBitmap::TransparentColor() const {
    if (FTransparentColor != clDefault) return FTransparentColor;
    return Empty() ? clDefault : Pixel(0, FHeight - 1);
}

// Sources that are not bitmaps go to the base class. For a bitmap, the palette is copied before
// Allocate so the new image is created with it.
void TBitmap::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) return;
    FColors = other->FColors;
    Allocate(other->FWidth, other->FHeight, other->FPixelFormat);
    // The same width and format give the same stride, so the whole buffer is copied at once. An
    // empty source allocates no image and copies nothing.
    if (FImage) std::memcpy(FImage->Bits(), other->FImage->Bits(), static_cast<std::size_t>(FStride) * FHeight);
    FTransparentColor = other->FTransparentColor;
    SetTransparent(other->GetTransparent());
}

// Takes ownership of image as the pixels, without copying. The stride is recomputed from width and
// format, so image must be laid out that way. A null image or a non-positive size leaves the
// bitmap empty and destroys image.
void TBitmap::AdoptImage(std::unique_ptr<TDibImage> image, int width, int height, TPixelFormat format) {
    Allocate(0, 0, format);
    if (!image || width <= 0 || height <= 0) return;
    FImage = std::move(image);
    FWidth = width;
    FHeight = height;
    FStride = static_cast<int>(DibRowStride(width, BitsPerPixel(format)));
}

// Hands the pixel buffer to the caller and leaves the bitmap empty, in the same format.
std::unique_ptr<TDibImage> TBitmap::TakeImage() {
    ReleaseCanvas();
    std::unique_ptr<TDibImage> image = std::move(FImage);
    Allocate(0, 0, FPixelFormat);
    return image;
}

void TBitmap::Swap(TBitmap& other) {
    if (&other == this) return;
    ReleaseCanvas();
    other.ReleaseCanvas();
    std::swap(FWidth, other.FWidth);
    std::swap(FHeight, other.FHeight);
    std::swap(FStride, other.FStride);
    std::swap(FPixelFormat, other.FPixelFormat);
    std::swap(FColors, other.FColors);
    std::swap(FImage, other.FImage);
    std::swap(FTransparentColor, other.FTransparentColor);
    // The raw fields are swapped directly, but the transparent flag is exchanged through its
    // getter and setter.
    const bool transparent = GetTransparent();
    SetTransparent(other.GetTransparent());
    other.SetTransparent(transparent);
}

namespace {

void Put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<std::uint32_t>(p[3]) << 24);
}
unsigned Get16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }

}  // namespace

// Writes the 14-byte file header, the 40-byte info header, three masks for 16-bit pixels, the
// palette for 1, 4 and 8 bits, and then the rows as stored. For 8 bits the header takes 14 + 40 +
// 1024 = 1078 bytes, which is also the pixel offset.
void TBitmap::SaveToStream(TStream& stream) {
    const int bits = BitCount();
    const int colors = bits <= 8 ? 1 << bits : 0;
    // Only 5-6-5 pixels need BI_BITFIELDS masks; 15-bit pixels match the BMP default for 16 bits
    // without compression.
    const bool fields = FPixelFormat == TPixelFormat::pf16bit;
    const std::uint32_t headerBytes = 14 + 40 + static_cast<std::uint32_t>(colors * 4) + (fields ? 12u : 0u);
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(FStride) * static_cast<std::uint32_t>(FHeight);
    std::uint8_t header[14 + 40 + 12] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, headerBytes + imageBytes);
    Put32(header + 10, headerBytes);
    std::uint8_t* info = header + 14;
    Put32(info, 40);
    Put32(info + 4, static_cast<std::uint32_t>(FWidth));
    Put32(info + 8, static_cast<std::uint32_t>(FHeight));
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<unsigned>(bits));
    // Compression 3 marks that masks follow the info header.
    Put32(info + 16, fields ? 3u : 0u);
    Put32(info + 20, imageBytes);
    if (fields) {
        Put32(info + 40, 0xF800);
        Put32(info + 44, 0x07E0);
        Put32(info + 48, 0x001F);
    }
    stream.WriteBuffer(header, 14 + 40 + (fields ? 12 : 0));
    // BMP stores palette entries as blue, green, red, reserved, the layout of FColors, so the
    // table is written byte for byte.
    if (colors) stream.WriteBuffer(FColors.data(), static_cast<std::size_t>(colors) * 4);
    if (imageBytes) stream.WriteBuffer(FImage->Bits(), imageBytes);
}

// Accepts only uncompressed BMP, or 16-bit with masks, with width and height from 1 to 65535. A
// negative height and any other compression or depth are refused. A longer info header is allowed,
// and its extra bytes are skipped.
void TBitmap::LoadFromStream(TStream& stream) {
    const auto bad = [] { throw EInvalidGraphicOperation("ビットマップが無効です"); };
    std::uint8_t header[14 + 40];
    stream.ReadBuffer(header, sizeof header);
    const std::uint8_t* info = header + 14;
    if (header[0] != 'B' || header[1] != 'M' || Get32(info) < 40) bad();
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto height = static_cast<std::int32_t>(Get32(info + 8));
    const unsigned bits = Get16(info + 14);
    const std::uint32_t compression = Get32(info + 16);
    TPixelFormat format;
    switch (bits) {
        case 1: format = TPixelFormat::pf1bit; break;
        case 4: format = TPixelFormat::pf4bit; break;
        case 8: format = TPixelFormat::pf8bit; break;
        // With masks, 16-bit pixels are taken as 5-6-5, without them as 5-5-5. The mask values
        // themselves are never read.
        case 16: format = compression == 3 ? TPixelFormat::pf16bit : TPixelFormat::pf15bit; break;
        case 24: format = TPixelFormat::pf24bit; break;
        case 32: format = TPixelFormat::pf32bit; break;
        default: bad(); return;
    }
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) bad();
    if (!(compression == 0 || (compression == 3 && bits == 16))) bad();
    std::uint32_t used = Get32(info + 32);
    const std::uint32_t maxColors = bits <= 8 ? 1u << bits : 0u;
    // A count of 0 or one above the depth's maximum means a full table, for example 256 for 8
    // bits. Direct formats read no table.
    if (used == 0 || used > maxColors) used = maxColors;
    // Skips the rest of a longer info header, then the masks, to reach the palette.
    stream.Seek(static_cast<std::int64_t>(Get32(info)) - 40, TSeekOrigin::soCurrent);
    if (compression == 3) stream.Seek(12, TSeekOrigin::soCurrent);
    std::array<TRGBQuad, 256> table{};
    if (used) stream.ReadBuffer(table.data(), used * 4);
    // Pixels are read from the offset given in the file header, whatever lies before it.
    stream.SetPosition(Get32(header + 10));
    // The palette is set before Allocate so the new image is created with it.
    FColors = table;
    Allocate(width, height, format);
    stream.ReadBuffer(FImage->Bits(), static_cast<std::size_t>(FStride) * static_cast<std::size_t>(FHeight));
    if (FImage) FImage->SetColorTable(FColors, 256);
}

}  // namespace quirn
