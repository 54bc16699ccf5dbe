// Packed DIBs as the clipboard carries them (information block and rows in
// one block), and the picture size a file's first bytes declare.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/PackedDib.h"
#include "imaging/PictureHeader.h"
#include "DibBytes.h"

using namespace quirn;
using testdib::InfoHeader;
using testdib::Put16;
using testdib::Put32;

namespace {

constexpr int W = 3;
constexpr int H = 2;

TColor Expected(int x, int y) {
    return RGBColor(static_cast<std::uint8_t>(40 * x + 10), static_cast<std::uint8_t>(90 * y + 20),
                    static_cast<std::uint8_t>(7 * (x + y)));
}

// 32-bit rows, bottom row first, of the expected picture, in 0x00RRGGBB words.
void Put32BitRows(std::vector<std::uint8_t>& block, std::uint8_t alpha) {
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            const TColor c = Expected(x, y);
            Put32(block, (std::uint32_t{alpha} << 24) | (std::uint32_t{RValue(c)} << 16) |
                             (std::uint32_t{GValue(c)} << 8) | BValue(c));
        }
}

struct TPackedCase {
    const char* name;
    std::vector<std::uint8_t> block;
};

std::vector<TPackedCase> PackedCases() {
    std::vector<TPackedCase> cases;
    {  // 40-byte header with red, green, blue and alpha masks after it (16 bytes)
        std::vector<std::uint8_t> b = InfoHeader(W, H, 32, dcAlphaBitFields);
        for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put32(b, m);
        Put32BitRows(b, 0x80);
        cases.push_back({"alpha bit fields", b});
    }
    {  // 40-byte header with three masks after it (12 bytes)
        std::vector<std::uint8_t> b = InfoHeader(W, H, 32, dcBitFields);
        for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) Put32(b, m);
        Put32BitRows(b, 0);
        cases.push_back({"bit fields", b});
    }
    {  // no masks, but a palette hint of two entries before the rows
        std::vector<std::uint8_t> b = InfoHeader(W, H, 32, dcRGB, {0x112233, 0x445566});
        Put32BitRows(b, 0);
        cases.push_back({"palette hint", b});
    }
    return cases;
}

TEST(PackedDib, RowsAreFoundAfterMasksAndPaletteHints) {
    for (const TPackedCase& c : PackedCases()) {
        SCOPED_TRACE(c.name);
        TBitmap picture;
        ASSERT_TRUE(ReadPackedDib(c.block.data(), c.block.size(), picture));
        ASSERT_EQ(picture.Width(), W);
        ASSERT_EQ(picture.Height(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) EXPECT_EQ(picture.Pixel(x, y), Expected(x, y)) << x << "," << y;
        // One byte short of the last row is refused, not read past.
        EXPECT_FALSE(ReadPackedDib(c.block.data(), c.block.size() - 1, picture));
    }
}

TEST(PackedDib, AWorkingBitmapGoesOutAndComesBackUnchanged) {
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) picture.SetPixel(x, y, Expected(x, y));
    const std::vector<std::uint8_t> block = PackedDibOf(picture);
    TDibFormat format;
    ASSERT_TRUE(ReadDibFormat(block.data(), block.size(), format));
    EXPECT_EQ(format.BitCount, 24);
    EXPECT_EQ(format.Compression, dcRGB);
    EXPECT_EQ(format.ImageSize(), block.size() - DibInfoHeaderSize);
    TBitmap back;
    ASSERT_TRUE(ReadPackedDib(block.data(), block.size(), back));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(back.Pixel(x, y), Expected(x, y));
}

std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& info) {
    std::vector<std::uint8_t> file = {'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    return file;
}

TEST(PictureHeader, DeclaredPixelsOfEachHeaderKind) {
    std::vector<std::uint8_t> core;
    Put32(core, 12);
    Put16(core, 300);  // 16-bit width and height, read wrongly as 32-bit values before
    Put16(core, 200);
    Put16(core, 1);
    Put16(core, 24);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {70000u, 50000u})
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(v >> s));
    const struct {
        const char* name;
        std::vector<std::uint8_t> head;
        std::optional<std::uint64_t> pixels;
    } cases[] = {
        {"core header", BmpFile(core), 300 * 200},
        {"top-down info header", BmpFile(InfoHeader(640, -480, 24)), 640 * 480},
        {"png", png, std::uint64_t{70000} * 50000},
        {"bmp cut inside its header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 40, 0}, std::nullopt},
        {"another format", {'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaredPixels(c.head.data(), c.head.size()), c.pixels);
    }
}

}  // namespace
