// Every PngSuite picture decoded by the codec and, independently, by
// libpng; libpng's raw samples are reduced the way the codec keeps an image
// (16-bit samples to their high byte, grey through the grey ramp, palette
// through the colour table, the gAMA table on colours) and must match every
// pixel and every alpha value.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "LibpngReader.h"
#include "PngTestSupport.h"
#include "TempDir.h"
#include "png/SegmentDeflate.h"

using namespace quirn;
using namespace pngtest;

namespace {

// The gamma table as the codec's gAMA chunk defines it.
std::array<std::uint8_t, 256> GammaTable(std::uint32_t value) {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
    if (value == 0) return t;
    const long double e = 1.0L / ((value / 100000.0L) * 2.2L);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(std::nearbyint(std::pow(i / 255.0L, e) * 255.0L));
    return t;
}

std::vector<std::string> SuitePictures() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUIRN_CORPUS_DIR "/pngsuite"))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Compares the codec's image with libpng's decode of the file at path.
void ExpectSameAsLibpng(const std::string& path, const TPNGObject& png) {
    const TRawImage raw = DecodeWithLibpng(path);
    const TChunkIHDR& h = png.HeaderChunk();
    ASSERT_EQ(h.Width, raw.width);
    ASSERT_EQ(h.Height, raw.height);
    const auto gamma = GammaTable(raw.gamma);
    const auto high = [&](std::uint16_t s) { return raw.depth == 16 ? s >> 8 : s; };
    int mismatches = 0;
    for (std::uint32_t y = 0; y < raw.height; ++y) {
        const auto& row = raw.samples[y];
        for (std::uint32_t x = 0; x < raw.width; ++x) {
            std::uint32_t r = 0, g = 0, b = 0;
            int alpha = -1;
            switch (raw.colorType) {
                case 0: {
                    // The grey ramp spreads the levels of the sample depth over 0..255.
                    const unsigned s = row[x], max = (1u << raw.depth) - 1;
                    r = g = b = gamma[raw.depth == 16 ? s >> 8 : s * 255 / max];
                    break;
                }
                case 3: {
                    const png_color c = raw.palette.at(row[x]);
                    r = gamma[c.red], g = gamma[c.green], b = gamma[c.blue];
                    break;
                }
                case 2:
                    r = gamma[high(row[3 * x])], g = gamma[high(row[3 * x + 1])], b = gamma[high(row[3 * x + 2])];
                    break;
                case 4:
                    r = g = b = gamma[high(row[2 * x])];
                    alpha = high(row[2 * x + 1]);
                    break;
                case 6:
                    r = gamma[high(row[4 * x])], g = gamma[high(row[4 * x + 1])], b = gamma[high(row[4 * x + 2])];
                    alpha = high(row[4 * x + 3]);
                    break;
            }
            const std::uint32_t expected = r | (g << 8) | (b << 16);
            if (pngtest::DibColor(h, x, y) != expected && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pngtest::DibColor(h, x, y)
                              << ", libpng gives " << expected;
            if (alpha >= 0 && h.AlphaRow(y)[x] != alpha && ++mismatches <= 3)
                ADD_FAILURE() << "alpha " << x << "," << y << " is " << int(h.AlphaRow(y)[x]) << ", libpng gives "
                              << alpha;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

TEST(PngConformance, EveryPngSuitePictureMatchesLibpngPixelForPixel) {
    const auto files = SuitePictures();
    ASSERT_GE(files.size(), 60u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        TPNGObject png;
        png.LoadFromFile(path);
        ExpectSameAsLibpng(path, png);
    }
}

TEST(PngConformance, EveryPngSuitePictureSavedAgainLoadsToTheSamePixels) {
    TempDir dir;
    for (const std::string& path : SuitePictures()) {
        SCOPED_TRACE(path);
        TPNGObject png;
        png.LoadFromFile(path);
        const std::string saved = dir.Path("saved.png");
        png.SaveToFile(saved);
        // Through libpng, the independent check ...
        ExpectSameAsLibpng(saved, png);
        // ... and through the codec itself, whose buffers must be identical.
        TPNGObject again;
        again.LoadFromFile(saved);
        EXPECT_EQ(pngtest::Save(again), pngtest::Save(png));
        const TChunkIHDR& a = png.HeaderChunk();
        const TChunkIHDR& b = again.HeaderChunk();
        for (std::uint32_t y = 0; y < a.Height; ++y)
            for (std::uint32_t x = 0; x < a.Width; ++x) {
                ASSERT_EQ(pngtest::DibColor(a, x, y), pngtest::DibColor(b, x, y));
                if (a.HasAlpha()) {
                    ASSERT_EQ(a.AlphaRow(y)[x], b.AlphaRow(y)[x]);
                }
            }
    }
}

TEST(PngConformance, EveryPngSuitePictureSavedInSegmentsIsReadByLibpng) {
    // Every picture, however small, through segments of a few rows, with
    // each engine: libpng must read the joined stream to the same pixels.
    const TImageSegmenting saved = ImageSegmenting();
    struct TRestore {
        TImageSegmenting Setting;
        ~TRestore() { ImageSegmenting() = Setting; }
    } restore{saved};
    TempDir dir;
    const TDeflateEngine engines[] = {TDeflateEngine::deZlib, TDeflateEngine::deLibdeflate, TDeflateEngine::deAuto};
    for (const TDeflateEngine engine : engines) {
        ImageSegmenting().Minimum = 0;
        ImageSegmenting().Options.Engine = engine;
        ImageSegmenting().Options.SegmentSize = 97;
        for (const std::string& path : SuitePictures()) {
            SCOPED_TRACE(path);
            TPNGObject png;
            png.LoadFromFile(path);
            png.SetCompressionLevel(9);
            const std::string file = dir.Path("segments.png");
            png.SaveToFile(file);
            ExpectSameAsLibpng(file, png);
        }
    }
}

TEST(PngConformance, SavedBitmapWithTransparentWhiteIsReadByLibpng) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            bitmap.SetPixel(x, y, (x + y) % 2 ? clWhite : RGBColor(10, 20, static_cast<std::uint8_t>(30 * x)));
    TPNGObject png;
    png.Assign(bitmap);
    png.SetCompressionLevel(9);
    png.SetBitTransparentColor(clWhite);
    TempDir dir;
    png.SaveToFile(dir.Path("out.png"));
    ExpectSameAsLibpng(dir.Path("out.png"), png);
}
