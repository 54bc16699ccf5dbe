/*
 * Keeps a picture's pixels in a device-independent image stored bottom-up, with a 256-entry colour
 * table held in FColors and handed to the image when it is created. Allocate is the one place that
 * sizes the image: it discards the old pixels, so SetPixelFormat keeps the old image aside and
 * converts it row by row, first through ConvertRowFast and otherwise pixel by pixel through
 * ReadPixel and WritePixel. ScanLine turns a top-down row index into the stored bottom-up row.
 * SaveToStream writes a BMP file header, a 40-byte information block, any masks and colours, and
 * the rows as stored. LoadFromStream checks the file header and information block before sizing
 * anything, then lets CopyDibRows fill the pixels.
 */
#include "imaging/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ByteOrder.h"
#include "imaging/ColorMasks.h"
#include "imaging/Dib.h"
#include "platform/files/Streams.h"

namespace quirn {

// pf15bit and pf16bit both take 16 bits in storage, and pfDevice is stored like pf32bit.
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

// Any count without its own case falls to pf32bit, 16 included, so 16-bit formats with known masks
// must be picked before this is called, as PixelFormatOfDib does.
TPixelFormat PixelFormatOfBitCount(int bitCount) {
    switch (bitCount) {
        case 1: return TPixelFormat::pf1bit;
        case 4: return TPixelFormat::pf4bit;
        case 8: return TPixelFormat::pf8bit;
        case 24: return TPixelFormat::pf24bit;
        default: return TPixelFormat::pf32bit;
    }
}

// Entries are stored blue, green, red and then a reserved zero, the order TRGBQuad holds; every
// entry not set stays black.
std::array<TRGBQuad, 256> DefaultColorTable(int bitCount) {
    std::array<TRGBQuad, 256> table{};
    auto set = [&](int i, int r, int g, int b) {
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                              static_cast<std::uint8_t>(r), 0};
    };
    // With one bit, index 0 stays black from the zeroed table and index 1 is white.
    if (bitCount == 1) {
        set(1, 255, 255, 255);
    } else if (bitCount == 4) {
        static constexpr int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                           {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) set(i, vga[i][0], vga[i][1], vga[i][2]);
    } else {
        // For 8 bits, a 6x6x6 cube at steps of 51 fills entries 0 to 215; the 40 greys after it
        // use k*255/39, so k=0 gives 0 and k=39 gives 255 at entry 255.
        int i = 0;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) set(i++, r * 51, g * 51, b * 51);
        for (int k = 0; i < 256; ++i, ++k) set(i, k * 255 / 39, k * 255 / 39, k * 255 / 39);
    }
    return table;
}

// Picks the entry nearest by squared distance over red, green and blue. The strict comparison
// keeps the lowest index on a tie, an exact match ends the search, and a count of zero returns 0.
// The largest distance, 3*255*255 = 195075, fits in a long.
int NearestColorIndex(const TRGBQuad* colors, int count, TColor rgb) {
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < count; ++i) {
        const TRGBQuad& c = colors[i];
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

namespace {

bool IsPaletteFormat(TPixelFormat f) {
    return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

constexpr TColorChannels Channels555(Rgb555Masks);
constexpr TColorChannels Channels565(Rgb565Masks);

TColor MaskedColor(std::uint32_t pixel, const TColorChannels& channels) {
    return RGBColor(channels.Red.Get(pixel), channels.Green.Get(pixel), channels.Blue.Get(pixel));
}

// Reads pixel x of a row in the given format as $00BBGGRR.
TColor ReadPixel(const std::uint8_t* row, int x, TPixelFormat format, const std::array<TRGBQuad, 256>& colors) {
    auto quad = [](const TRGBQuad& q) { return RGBColor(q.rgbRed, q.rgbGreen, q.rgbBlue); };
    switch (format) {
        // One bit per pixel, most significant bit first: x=10 reads byte 1 shifted right by 7-2 =
        // 5.
        case TPixelFormat::pf1bit: return quad(colors[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        // An even x is the high nibble and an odd x the low one.
        case TPixelFormat::pf4bit: return quad(colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
        case TPixelFormat::pf8bit: return quad(colors[row[x]]);
        case TPixelFormat::pf15bit: return MaskedColor(ReadLittleEndian16(row + 2 * x), Channels555);
        case TPixelFormat::pf16bit: return MaskedColor(ReadLittleEndian16(row + 2 * x), Channels565);
        // Rows hold blue, green and red in that order; in 32-bit pixels the fourth byte is not
        // read.
        case TPixelFormat::pf24bit: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case TPixelFormat::pf32bit:
        case TPixelFormat::pfDevice: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
    return 0;
}

// Palette formats store the nearest entry among the first 2, 16 or 256 colours. Sub-byte formats
// clear and set only their own bits, so neighbours in the same byte keep their values.
void WritePixel(std::uint8_t* row, int x, TPixelFormat format, const std::array<TRGBQuad, 256>& colors, TColor c) {
    const auto rgb = static_cast<std::uint32_t>(c);
    const std::uint8_t r = RValue(rgb), g = GValue(rgb), b = BValue(rgb);
    switch (format) {
        case TPixelFormat::pf1bit: {
            const int shift = 7 - (x & 7);
            row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1 << shift)) |
                                                    (NearestColorIndex(colors.data(), 2, c) << shift));
            break;
        }
        case TPixelFormat::pf4bit: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(15 << shift)) |
                                                    (NearestColorIndex(colors.data(), 16, c) << shift));
            break;
        }
        case TPixelFormat::pf8bit: row[x] = static_cast<std::uint8_t>(NearestColorIndex(colors.data(), 256, c)); break;
        case TPixelFormat::pf15bit:
            // Five bits per channel with the top bit left zero: red 255 becomes 31 shifted left by
            // 10, giving 0x7C00.
            WriteLittleEndian16(row + 2 * x,
                                static_cast<std::uint16_t>(((r >> 3u) << 10) | ((g >> 3u) << 5) | (b >> 3u)));
            break;
        case TPixelFormat::pf16bit:
            // 5-6-5: green keeps six bits, so green 255 becomes 63 shifted left by 5.
            WriteLittleEndian16(row + 2 * x,
                                static_cast<std::uint16_t>(((r >> 3u) << 11) | ((g >> 2u) << 5) | (b >> 3u)));
            break;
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
            // The fourth byte is always written as zero.
            row[4 * x + 3] = 0;
            break;
    }
}

// Row conversions that loading meets for every picture, without the
// per-pixel dispatch of the general path.
bool ConvertRowFast(const std::uint8_t* src, TPixelFormat from, std::uint8_t* dst, TPixelFormat to, int width,
                    const std::array<TRGBQuad, 256>& colors) {
    // Handles only 32 to 24 bits (dropping the fourth byte), 24 to 32 (zeroing it) and 8 to 24
    // bits (looking up the old table). Any other pair returns false, and the caller converts pixel
    // by pixel.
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

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
    // The canvas and image are released first, so when allocation throws the bitmap is left with
    // no pixels but with the new format.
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
    // The row stride times the height must fit in a 32-bit int; a zero stride or a larger product
    // is refused as out of memory before anything is created.
    const std::int64_t stride = DibRowStride(width, BitsPerPixel(format));
    if (stride == 0 || stride > std::numeric_limits<std::int32_t>::max() / height)
        throw EOutOfMemory("メモリが不足しています");
    // The image is created with the current FColors, so callers that need a particular palette set
    // FColors before this call.
    FImage = TDibImage::Create(width, height, format, FColors);
    if (!FImage) throw EOutOfMemory("メモリが不足しています");
    FWidth = width;
    FHeight = height;
    FStride = static_cast<int>(stride);
}

// Negative sizes clamp to zero. An unchanged size keeps the pixels; any other size discards them,
// since Allocate copies nothing.
void TBitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width == FWidth && height == FHeight) return;
    Allocate(width, height, FPixelFormat);
}

void TBitmap::FreeImage() { Allocate(0, 0, FPixelFormat); }

// Moving from a non-palette format into a palette format replaces the table with the default for
// the new depth; moving between palette formats keeps it. The old table is kept to read the source
// pixels.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == FPixelFormat) return;
    const TPixelFormat from = FPixelFormat;
    const auto oldColors = FColors;
    if (IsPaletteFormat(format) && !IsPaletteFormat(from)) FColors = DefaultColorTable(BitsPerPixel(format));
    if (Empty()) {
        FPixelFormat = format;
        return;
    }
    // The old image is moved out first because Allocate resets FImage; its stride is kept for
    // addressing the old rows.
    std::unique_ptr<TDibImage> oldImage = std::move(FImage);
    const int oldStride = FStride;
    Allocate(FWidth, FHeight, format);
    for (int y = 0; y < FHeight; ++y) {
        // Top-down row y is stored at FHeight-1-y from the start of the bits.
        const std::uint8_t* src = oldImage->Bits() + static_cast<std::ptrdiff_t>(oldStride) * (FHeight - 1 - y);
        std::uint8_t* dst = ScanLine(y);
        if (ConvertRowFast(src, from, dst, format, FWidth, oldColors)) continue;
        for (int x = 0; x < FWidth; ++x) WritePixel(dst, x, format, FColors, ReadPixel(src, x, from, oldColors));
    }
}

// Throws for a row out of range and whenever there is no image, including empty bitmaps.
std::uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= FHeight || !FImage) throw EInvalidGraphicOperation("スキャンライン インデックスが範囲外です");
    return FImage->Bits() + static_cast<std::ptrdiff_t>(FStride) * (FHeight - 1 - y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

std::uint8_t* TBitmap::Bits() { return FImage ? FImage->Bits() : nullptr; }

const std::uint8_t* TBitmap::Bits() const { return FImage ? FImage->Bits() : nullptr; }

// count is clamped to 0..256; entries past count keep their values, and the whole 256-entry table
// goes to the image.
void TBitmap::SetColors(const TRGBQuad* colors, int count) {
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) FColors[static_cast<std::size_t>(i)] = colors[i];
    if (FImage) FImage->SetColorTable(FColors, 256);
}

// Coordinates outside the picture read as 0 instead of throwing.
TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return 0;
    return ReadPixel(ScanLine(y), x, FPixelFormat, FColors);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
    WritePixel(ScanLine(y), x, FPixelFormat, FColors, ColorToRGB(color));
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentColor != clDefault) return FTransparentColor;
    // Unless one was set, the bottom-left pixel stands for transparency, read top-down at row
    // FHeight-1; an empty bitmap gives clDefault.
    return Empty() ? clDefault : Pixel(0, FHeight - 1);
}

void TBitmap::Assign(const TPersistent& source) {
    // Sources that are not bitmaps are passed to the base class.
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) return;
    // The table is copied before Allocate so that the new image receives it. Same size and format
    // give the same stride, so one memcpy copies every row.
    FColors = other->FColors;
    Allocate(other->FWidth, other->FHeight, other->FPixelFormat);
    if (FImage) std::memcpy(FImage->Bits(), other->FImage->Bits(), static_cast<std::size_t>(FStride) * FHeight);
    FTransparentColor = other->FTransparentColor;
    SetTransparent(other->GetTransparent());
}

void TBitmap::AdoptImage(std::unique_ptr<TDibImage> image, int width, int height, TPixelFormat format) {
    // Clears the bitmap and sets the format first; a null image or a non-positive size leaves the
    // bitmap empty.
    Allocate(0, 0, format);
    if (!image || width <= 0 || height <= 0) return;
    FImage = std::move(image);
    FWidth = width;
    FHeight = height;
    // The stride is worked out from width and format, so the adopted image must be laid out with
    // DibRowStride rows.
    FStride = static_cast<int>(DibRowStride(width, BitsPerPixel(format)));
}

// The caller takes ownership of the pixels, and the bitmap is left empty with its format kept.
std::unique_ptr<TDibImage> TBitmap::TakeImage() {
    ReleaseCanvas();
    std::unique_ptr<TDibImage> image = std::move(FImage);
    Allocate(0, 0, FPixelFormat);
    return image;
}

void TBitmap::Swap(TBitmap& other) {
    if (&other == this) return;
    // Both canvases are released before their images change hands.
    ReleaseCanvas();
    other.ReleaseCanvas();
    std::swap(FWidth, other.FWidth);
    std::swap(FHeight, other.FHeight);
    std::swap(FStride, other.FStride);
    std::swap(FPixelFormat, other.FPixelFormat);
    std::swap(FColors, other.FColors);
    std::swap(FImage, other.FImage);
    std::swap(FTransparentColor, other.FTransparentColor);
    // The transparent flags are swapped through their setters, not by swapping fields.
    const bool transparent = GetTransparent();
    SetTransparent(other.GetTransparent());
    other.SetTransparent(transparent);
}

void TBitmap::SaveToStream(TStream& stream) {
    const int bits = BitCount();
    // Only depths of 8 or less write a table, 1<<bits entries: 4 bits write 16, so headerBytes =
    // 14+40+64 = 118.
    const int colors = bits <= 8 ? 1 << bits : 0;
    // Only pf16bit writes masks (compression 3 and 12 mask bytes); pf15bit is written with
    // compression 0 and no masks.
    const bool fields = FPixelFormat == TPixelFormat::pf16bit;
    const std::uint32_t headerBytes = 14 + 40 + static_cast<std::uint32_t>(colors * 4) + (fields ? 12u : 0u);
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(FStride) * static_cast<std::uint32_t>(FHeight);
    std::uint8_t header[14 + 40 + 12] = {};
    header[0] = 'B';
    header[1] = 'M';
    // Offset 2 holds the file's total size and offset 10 where the rows begin.
    WriteLittleEndian32(header + 2, headerBytes + imageBytes);
    WriteLittleEndian32(header + 10, headerBytes);
    std::uint8_t* info = header + 14;
    WriteLittleEndian32(info, 40);
    WriteLittleEndian32(info + 4, static_cast<std::uint32_t>(FWidth));
    // The height is written positive, which matches the bottom-up rows written unchanged below.
    WriteLittleEndian32(info + 8, static_cast<std::uint32_t>(FHeight));
    WriteLittleEndian16(info + 12, 1);
    WriteLittleEndian16(info + 14, static_cast<std::uint16_t>(bits));
    WriteLittleEndian32(info + 16, fields ? 3u : 0u);
    WriteLittleEndian32(info + 20, imageBytes);
    if (fields) {
        for (std::size_t i = 0; i < 3; ++i) WriteLittleEndian32(info + 40 + 4 * i, Rgb565Masks[i]);
    }
    stream.WriteBuffer(header, 14 + 40 + (fields ? 12 : 0));
    if (colors) stream.WriteBuffer(FColors.data(), static_cast<std::size_t>(colors) * 4);
    if (imageBytes) stream.WriteBuffer(FImage->Bits(), imageBytes);
}

namespace {

// The pixel format that holds a picture's pixels as they are stored; 16-bit
// pixels with masks of their own are widened.
TPixelFormat PixelFormatOfDib(const TDibFormat& format) {
    if (format.BitCount == 16) {
        if (format.Masks == Rgb555Masks) return TPixelFormat::pf15bit;
        if (format.Masks == Rgb565Masks) return TPixelFormat::pf16bit;
    }
    return PixelFormatOfBitCount(format.BitCount);
}

std::vector<std::uint8_t> ReadBlock(TStream& stream, std::int64_t size) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    stream.ReadBuffer(block.data(), block.size());
    return block;
}

}  // namespace

// A file is its own header (the "BM" mark and where the pixel rows begin)
// followed by a device-independent bitmap: the information block up to the
// rows, then the rows.
void TBitmap::LoadFromStream(TStream& stream) {
    const auto bad = [] { throw EInvalidGraphicOperation("ビットマップが無効です"); };
    const std::int64_t start = stream.Position();
    // Sizes count from the stream's position at entry, so a bitmap inside a larger stream is
    // measured from its own start.
    const std::int64_t available = stream.Size() - start;
    std::uint8_t header[BmpFileHeaderSize];
    stream.ReadBuffer(header, sizeof header);
    std::size_t bitsAt = 0;
    if (ReadBmpFileHeader(header, sizeof header, static_cast<std::uint64_t>(available), bitsAt) != dvAccepted) bad();
    // The information block is everything between the file header and the rows.
    const std::vector<std::uint8_t> info = ReadBlock(stream, static_cast<std::int64_t>(bitsAt - BmpFileHeaderSize));
    TDibFormat format;
    if (!ReadDibFormat(info.data(), info.size(), format)) bad();
    // Run-length rows have no fixed size: they take what the file holds. A
    // file shorter than its rows is refused before anything is sized for them.
    const std::int64_t held = available - static_cast<std::int64_t>(bitsAt);
    const auto needed = static_cast<std::int64_t>(format.ImageSize());
    if (needed > held) bad();
    // Run-length rows take every byte left in the file; other rows take exactly the size the
    // format needs.
    const std::vector<std::uint8_t> bits = ReadBlock(stream, format.RunLength() ? held : needed);
    // The file's colours go into FColors before Allocate, so the new image is created with them.
    FColors = format.Colors;
    Allocate(format.Width, format.Height, PixelFormatOfDib(format));
    if (!CopyDibRows(format, bits.data(), bits.size(), *this)) bad();
}

}  // namespace quirn
