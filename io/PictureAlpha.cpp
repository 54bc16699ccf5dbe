// Reading a picture with its alpha: the plane beside the 24-bit working
// bitmap, from the PNG's own alpha, its tRNS chunk, or a plug-in's fourth
// bytes.
#include <algorithm>
#include <cstring>

#include "io/PictureIO.h"
#include "platform/SysUtils.h"
#include "png/pngimage.h"
#include "spi/SPILib.h"

namespace quirn {

namespace {

// Reads the x-th sample of a row packed most significant bits first: with bits 2 and x 5, bit is
// 10, so byte 1 is shifted by 8 - 2 - 2 = 4 and masked with 3.
std::uint8_t PackedAt(const std::uint8_t* row, std::uint32_t x, int bits) {
    const std::size_t bit = static_cast<std::size_t>(x) * bits;
    return static_cast<std::uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
}

// The alpha of a palette image: its tRNS entry for each pixel's index.
std::vector<std::uint8_t> PaletteAlpha(const TChunkIHDR& header, const TChunktRNS& trns) {
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(header.Width) * header.Height);
    const int bits = header.BitCount();
    for (std::uint32_t y = 0; y < header.Height; ++y)
        for (std::uint32_t x = 0; x < header.Width; ++x) {
            const std::uint8_t index = PackedAt(header.Row(y), x, bits);
            // An index beyond the entries tRNS lists is opaque, because tRNS may be shorter than
            // the palette.
            alpha[static_cast<std::size_t>(y) * header.Width + x] =
                index < trns.ContentSize() ? trns.Content()[index] : 255;
        }
    return alpha;
}

// 0 where the 24-bit picture shows rgb ($00BBGGRR), 255 elsewhere.
std::vector<std::uint8_t> KeyAlpha(const TBitmap& picture, std::uint32_t rgb) {
    const auto w = static_cast<std::size_t>(picture.Width());
    // Every pixel starts opaque, and only exact matches of the key become 0.
    std::vector<std::uint8_t> alpha(w * picture.Height(), 255);
    // From $00BBGGRR this gives blue, green, red in that order, which is then compared with each
    // pixel's three bytes as the scanline holds them.
    const std::uint8_t key[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* p = picture.ScanLine(y);
        for (std::size_t x = 0; x < w; ++x)
            if (std::memcmp(p + 3 * x, key, 3) == 0) alpha[y * w + x] = 0;
    }
    return alpha;
}

void LoadPngWithAlpha(const std::string& fileName, TBitmap& picture, std::vector<std::uint8_t>& alpha) {
    TPNGObject png;
    png.LoadFromFile(fileName);
    const TChunkIHDR& header = png.HeaderChunk();
    const TChunktRNS* trns = png.Chunks().Find<TChunktRNS>();
    std::vector<std::uint8_t> plane;
    // A non-null alpha row marks a PNG with its own alpha, whose plane is copied as one block of
    // width × height bytes from the top row. The plane and the key are both taken from the PNG
    // object before MoveToBitmap.
    if (header.AlphaRow(0)) {
        plane.assign(header.AlphaRow(0), header.AlphaRow(0) + static_cast<std::size_t>(header.Width) * header.Height);
    } else if (trns && header.ColorType == ctPalette) {
        plane = PaletteAlpha(header, *trns);
    }
    // A grey or RGB image with tRNS names a single key colour rather than per-index alpha.
    const bool keyed = trns && header.ColorType != ctPalette;
    const auto key = static_cast<std::uint32_t>(png.BitTransparentColor());
    TBitmap bitmap;
    png.MoveToBitmap(bitmap);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    // The key plane is built from the 24-bit bitmap, so pixels are compared after the conversion.
    if (keyed) plane = KeyAlpha(bitmap, key);
    // picture and alpha change only here, after loading and conversion have succeeded. An
    // exception before this point leaves both as they were.
    picture.Swap(bitmap);
    alpha.swap(plane);
}

// The fourth bytes of a 32-bit picture, unless all are 0 (no alpha at all).
std::vector<std::uint8_t> FourthBytes(const TBitmap& picture) {
    const auto w = static_cast<std::size_t>(picture.Width());
    std::vector<std::uint8_t> alpha(w * picture.Height());
    for (int y = 0; y < picture.Height(); ++y)
        for (std::size_t x = 0; x < w; ++x) alpha[y * w + x] = picture.ScanLine(y)[4 * x + 3];
    // A 32-bit picture whose fourth bytes are all 0 carries no alpha, and the empty plane means
    // every pixel is opaque.
    if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 0; })) alpha.clear();
    return alpha;
}

}  // namespace

bool LoadPictureFileWithAlpha(const std::string& fileName, TSpiLib32& plugin, TBitmap& picture,
                              std::vector<std::uint8_t>& alpha) {
    // A missing file returns false and touches neither output.
    if (!FileExists(fileName)) return false;
    if (LowerCase(ExtractFileExt(fileName)) == ".png") {
        LoadPngWithAlpha(fileName, picture, alpha);
        return true;
    }
    TBitmap bitmap;
    plugin.DecodeFile(fileName, bitmap);
    std::vector<std::uint8_t> plane;
    // The fourth bytes must be read before the conversion to 24 bits drops them.
    if (bitmap.PixelFormat() == TPixelFormat::pf32bit) plane = FourthBytes(bitmap);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    picture.Swap(bitmap);
    alpha.swap(plane);
    return true;
}

}  // namespace quirn
