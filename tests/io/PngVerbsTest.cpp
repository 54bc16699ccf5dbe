// PNG in and out through io/: the file as a decoder no one here wrote reads
// it (libpng natively; the codec, itself held to libpng, under Windows), for
// a key colour, an alpha plane and an offset; bytes and files alike.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "../cli/DecodedPng.h"
#include "TempDir.h"
#include "io/PictureIO.h"

using namespace quirn;

namespace {

// Pixel (x, y) has red x * 40, green y * 50, blue 7.
void Gradient(TBitmap& picture, int w, int h) {
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.SetPixel(x, y, RGBColor(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50), 7));
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(PngVerbs, BytesAndFilesCarryTheKeyAndReadBack) {
    TempDir dir;
    TBitmap picture;
    Gradient(picture, 5, 4);
    const std::vector<std::uint8_t> bytes = PngBytesOf(picture, {.Compression = {7}, .Key = clWhite});
    WriteBytes(dir.Path("bytes.png"), bytes);
    const Decoded d = ReadPng(dir.Path("bytes.png"));
    ASSERT_TRUE(d.rgb8);
    EXPECT_TRUE(d.hasTrns);
    EXPECT_EQ((std::array{d.trnsR, d.trnsG, d.trnsB}), (std::array{255, 255, 255}));
    EXPECT_FALSE(d.hasOffset);
    EXPECT_EQ(d.rgb[3 * (2 * 5 + 3)], 120);  // (3, 2): red 3 * 40
    EXPECT_EQ(d.rgb[3 * (2 * 5 + 3) + 1], 100);
    // The same picture as a file, and moved to a file: the same bytes.
    SavePngFile(picture, dir.Path("saved.png"), {.Compression = {7}, .Key = clWhite});
    std::ifstream saved(dir.Path("saved.png"), std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(saved), {}), bytes);
    TBitmap back;
    LoadPngBytes(bytes, back);
    ASSERT_EQ(back.Width(), 5);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(back.ScanLine(y), picture.ScanLine(y), 15), 0) << y;
    EXPECT_THROW(LoadPngBytes({bytes.begin(), bytes.begin() + 40}, back), Exception);
    EXPECT_EQ(back.Width(), 5);
}

TEST(PngVerbs, AnAlphaPlaneMakesRgbaAndAnOffsetMakesOFFs) {
    TempDir dir;
    TBitmap picture;
    Gradient(picture, 4, 3);
    std::vector<std::uint8_t> alpha(12);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 23);
    const struct {
        std::string name;
        TPngOffset offset;
        bool move;
    } cases[] = {{"a.png", {30, 20}, false}, {"b.png", {-5, 70000}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap copy;
        copy.Assign(picture);
        const TPngWrite write{.Key = clWhite, .Alpha = &alpha, .Offset = c.offset};
        if (c.move) {
            MovePngToFile(copy, dir.Path(c.name), write);
            EXPECT_TRUE(copy.Empty());
        } else {
            SavePngFile(copy, dir.Path(c.name), write);
        }
        const Decoded d = ReadPng(dir.Path(c.name));
        EXPECT_EQ(d.colorType, 6);
        EXPECT_EQ(d.bitDepth, 8);
        EXPECT_FALSE(d.hasTrns);  // the key plays no part beside alpha
        ASSERT_TRUE(d.hasOffset);
        EXPECT_EQ((std::array{d.offsetX, d.offsetY, d.offsetUnit}), (std::array{c.offset.X, c.offset.Y, 0}));
        int w = 0, h = 0;
        const std::vector<std::uint8_t> rgba = ReadRgba(dir.Path(c.name), w, h);
        ASSERT_EQ(rgba.size(), 48u);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(rgba[4 * i], (i % 4) * 40) << i;
            EXPECT_EQ(rgba[4 * i + 1], (i / 4) * 50) << i;
            EXPECT_EQ(rgba[4 * i + 3], alpha[i]) << i;
        }
    }
    std::vector<std::uint8_t> wrong(11);
    EXPECT_THROW(PngBytesOf(picture, {.Alpha = &wrong}), Exception);
}
