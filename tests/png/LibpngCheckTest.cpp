// What the codec writes, read back by libpng: pictures beyond 65535 pixels
// in one direction, the transparent colour of grey and RGB images at every
// bit depth, and pictures compressed in segments at every level.
#include <gtest/gtest.h>

#include <random>

#include "FileBytes.h"
#include "LibpngReader.h"
#include "PngTestSupport.h"
#include "TempDir.h"
#include "png/SegmentDeflate.h"

using namespace quirn;
using namespace pngtest;

namespace {

// Wider or taller than a header may be when read, built from a bitmap,
// saved, and read back by libpng pixel for pixel.
TEST(PngLibpngCheck, PicturesBeyond65535PixelsSaveAndReadBack) {
    const struct { int width, height; } sizes[] = {{70000, 2}, {2, 70000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(size.width, size.height);
        const auto colour = [](int x, int y) {
            return RGBColor(static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x >> 8),
                            static_cast<std::uint8_t>(y * 3 + (x >> 16)));
        };
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) bitmap.SetPixel(x, y, colour(x, y));
        TPNGObject png;
        png.Assign(bitmap);
        png.SetBitTransparentColor(clWhite);
        TempDir dir;
        const std::string path = dir.Path("big.png");
        png.SaveToFile(path);

        const TRawImage raw = DecodeWithLibpng(path);
        ASSERT_EQ(raw.width, static_cast<std::uint32_t>(size.width));
        ASSERT_EQ(raw.height, static_cast<std::uint32_t>(size.height));
        int wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const auto& s = raw.samples[static_cast<std::size_t>(y)];
                const TColor c = colour(x, y);
                if (s[3 * x] != RValue(c) || s[3 * x + 1] != GValue(c) || s[3 * x + 2] != BValue(c)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Samples of a row of four pixels packed at depth (16-bit ones big-endian).
std::string Row(const std::vector<std::uint16_t>& samples, int depth) {
    std::string row(1, '\0');  // filter None
    if (depth >= 8) {
        for (std::uint16_t s : samples) {
            if (depth == 16) row += static_cast<char>(s >> 8);
            row += static_cast<char>(s);
        }
        return row;
    }
    unsigned byte = 0, used = 0;
    for (std::uint16_t s : samples) {
        byte = byte << depth | s;
        used += static_cast<unsigned>(depth);
        if (used == 8) {
            row += static_cast<char>(byte);
            byte = used = 0;
        }
    }
    if (used) row += static_cast<char>(byte << (8 - used));
    return row;
}

std::string Key(const std::vector<std::uint16_t>& samples) {
    std::string key;
    for (std::uint16_t s : samples) key += Be32(s).substr(2);
    return key;
}

// The key colour is the colour its pixels show, and the saved file's key
// names exactly the samples those pixels are saved with.
TEST(PngLibpngCheck, KeyColourIsThePixelsColourAtEveryDepth) {
    struct Case {
        const char* name;
        int colorType, depth;
        std::uint32_t gamma;                 // 0: no gAMA chunk
        std::vector<std::uint16_t> samples;  // four pixels, channels interleaved
        std::vector<std::uint16_t> key;      // equal to pixel 2's samples
    };
    const Case cases[] = {
        {"grey 1", 0, 1, 0, {0, 0, 1, 0}, {1}},
        {"grey 2", 0, 2, 0, {0, 1, 3, 2}, {3}},
        {"grey 2, dark key", 0, 2, 0, {0, 3, 1, 2}, {1}},
        {"grey 4", 0, 4, 0, {0, 15, 9, 4}, {9}},
        {"grey 8", 0, 8, 0, {0, 255, 77, 4}, {77}},
        {"grey 16", 0, 16, 0, {0, 0xFFFF, 0x9A12, 0x1234}, {0x9A12}},
        {"RGB 8", 2, 8, 0, {0, 0, 0, 255, 255, 255, 200, 10, 30, 1, 2, 3}, {200, 10, 30}},
        {"RGB 16",
         2,
         16,
         0,
         {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0x9ABC, 0x5678, 0x1234, 0xBC00, 0x7800, 0x3400},
         {0x9ABC, 0x5678, 0x1234}},
        {"RGB 8 with gamma", 2, 8, 100000, {0, 0, 0, 255, 255, 255, 64, 128, 192, 1, 2, 3}, {64, 128, 192}},
        {"grey 4 with gamma", 0, 4, 100000, {0, 15, 5, 4}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gama = c.gamma ? Chunk("gAMA", Be32(c.gamma)) : "";
        TPNGObject png;
        Load(png, Png(Ihdr(4, 1, c.depth, c.colorType), Row(c.samples, c.depth), gama + Chunk("tRNS", Key(c.key))));
        EXPECT_EQ(png.BitTransparentColor(), png.PixelColor(2, 0));
        for (int x : {0, 1, 3}) EXPECT_NE(png.PixelColor(x, 0), png.PixelColor(2, 0)) << "pixel " << x;

        TempDir dir;
        const std::string path = dir.Path("keyed.png");
        png.SaveToFile(path);
        const TRawImage raw = DecodeWithLibpng(path);
        ASSERT_TRUE(raw.hasKey);
        const int channels = c.colorType == 2 ? 3 : 1;
        const auto keyed = [&](int x) {
            const auto& s = raw.samples[0];
            if (channels == 1) return s[static_cast<std::size_t>(x)] == raw.key.gray;
            return s[3 * x] == raw.key.red && s[3 * x + 1] == raw.key.green && s[3 * x + 2] == raw.key.blue;
        };
        EXPECT_TRUE(keyed(2));
        for (int x : {0, 1, 3}) EXPECT_FALSE(keyed(x)) << "pixel " << x;
        // And loaded again, the key is still the colour of that pixel.
        TPNGObject again;
        again.LoadFromFile(path);
        EXPECT_EQ(again.BitTransparentColor(), again.PixelColor(2, 0));
    }
}

// Bands of flat colour with thin text-like strokes, and bands of noise, so
// that the methods of a level win on some segments and lose on others.
void MakeMixedPicture(TBitmap& bitmap, int width, int height) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    std::mt19937 random(31);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int i = 0; i < 3 * width; ++i) {
            const bool noise = (y / 15) % 3 == 2;
            const bool stroke = (i / 3 * 5 + y * 3) % 13 < 2;
            row[i] = static_cast<std::uint8_t>(noise ? random() : stroke ? 30 : 220 + (y / 15) % 3);
        }
    }
}

// Compressed in many segments, each level's file is the same on one, two
// and eight threads, and libpng reads it back pixel for pixel.
TEST(PngLibpngCheck, EveryLevelWritesOneFileOnAnyThreadCount) {
    struct TRestore {
        TImageSegmenting Setting = ImageSegmenting();
        ~TRestore() { ImageSegmenting() = Setting; }
    } restore;
    ImageSegmenting().Minimum = 0;
    ImageSegmenting().Options.SegmentSize = 4000;
    ImageSegmenting().Options.ProbeSize = 1500;
    ImageSegmenting().Options.ProbeInterval = 3;
    TBitmap bitmap;
    MakeMixedPicture(bitmap, 120, 150);
    TempDir dir;
    for (int level = 0; level <= 10; ++level) {
        const bool smallest = level == 10;
        SCOPED_TRACE(smallest ? std::string("smallest") : "level " + std::to_string(level));
        std::string first;
        for (const unsigned threads : {1u, 2u, 8u}) {
            TPNGObject png;
            png.Assign(bitmap);
            png.SetCompressionLevel(smallest ? 9 : level);
            if (smallest) {
                png.SetFilterSet(0x1F);
                png.SetSmallestFile(true);
            }
            png.SetEncoderThreads(threads);
            const std::string bytes = Save(png);
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads";
        }
        const std::string path = dir.Path("level.png");
        WriteBytes(path, first);
        const TRawImage raw = DecodeWithLibpng(path);
        ASSERT_EQ(raw.height, 150u);
        int wrong = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 120; ++x) {
                const std::uint8_t* bgr = bitmap.ScanLine(y) + 3 * x;
                const auto& s = raw.samples[static_cast<std::size_t>(y)];
                wrong += s[3 * x] != bgr[2] || s[3 * x + 1] != bgr[1] || s[3 * x + 2] != bgr[0];
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
