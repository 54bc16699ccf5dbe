// The checks of information blocks and the copy of device-independent rows
// into a bitmap, for every bit count and layout a plug-in may deliver.
#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/Dib.h"
#include "DibBytes.h"

using namespace quirn;
using testdib::PackField;
using testdib::Put16;
using testdib::Put32;

namespace {

// Nine pixels make a 1-bit row fill one byte and one bit of the next. A 4-bit row needs five
// bytes, so the last nibble and the bytes after it are padding.
constexpr int W = 9;  // crosses a byte in 1-bit rows and leaves row padding everywhere
// Two rows are enough to make the stored order matter. Bottom-up and top-down layouts place
// picture row 0 in different halves of the pixel block.
constexpr int H = 2;

// The order matters, because IndexAt picks entries by position. The 1-bit layouts reach only the
// first two entries, red and white.
const TColor Palette[] = {RGBColor(255, 0, 0), RGBColor(255, 255, 255), RGBColor(0, 255, 0),
                          RGBColor(0, 0, 255), RGBColor(0, 0, 0),       RGBColor(255, 255, 0)};

// One way a plug-in may encode the test picture. A headerSize of 12 selects a core header. Any
// other value is written as an info header and padded with zeros up to that size, so 124 stands
// for a V5 header.
struct TLayout {
    const char* name;
    int bits;
    std::uint32_t compression;
    std::array<std::uint32_t, 3> masks;  // for 16 and 32 bits
    std::uint32_t headerSize;
    bool topDown;
};

// A 1-bit index can only be 0 or 1. Every other bit count can hold all six palette entries,
// including 4 bits.
int Colours(const TLayout& l) { return l.bits == 1 ? 2 : 6; }
// Neighbouring rows differ by an offset of 3, so a flipped picture is caught. For example, with
// six colours, (4, 1) gives 7 % 6 = 1 (white), while (4, 0) gives 4 (black).
int IndexAt(const TLayout& l, int x, int y) { return (x + 3 * y) % Colours(l); }

// The information block and pixel block of the test picture in a layout.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> Encode(const TLayout& l) {
    std::vector<std::uint8_t> info;
    // A 12-byte core header holds 16-bit width, height, planes and bit count. It has no
    // compression, colour count or masks.
    const bool core = l.headerSize == 12;
    Put32(info, l.headerSize);
    if (core) {
        Put16(info, W);
        Put16(info, H);
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(l.bits));
    } else {
        Put32(info, W);
        // A top-down picture is written with a negative height.
        Put32(info, static_cast<std::uint32_t>(l.topDown ? -H : H));
        Put16(info, 1);
        Put16(info, static_cast<std::uint32_t>(l.bits));
        Put32(info, l.compression);
        // These three zero fields are, in the standard BMP header order, the image size and the
        // two resolutions.
        for (int i = 0; i < 3; ++i) Put32(info, 0);
        // The colour count is set only for palette layouts, and it matches the entries written
        // below.
        Put32(info, l.bits <= 8 ? static_cast<std::uint32_t>(Colours(l)) : 0);
        Put32(info, 0);
        // For a 40-byte header the masks follow it. For a 124-byte header they fall at offset 40,
        // which is inside the larger header.
        if (l.compression == dcBitFields) {
            for (auto m : l.masks) Put32(info, m);  // inside a larger header, or right after a 40-byte one
        }
        // This only pads. For a 40-byte header with bit fields the target is 52, which info has
        // already reached. For the 124-byte header, 72 zero bytes are added after the masks.
        while (info.size() < l.headerSize + (l.compression == dcBitFields && l.headerSize == 40 ? 12 : 0))
            info.push_back(0);
    }
    // The palette follows the header and any masks. Info headers take four bytes per entry (blue,
    // green, red, zero), and core headers take three.
    if (l.bits <= 8) {
        for (int i = 0; i < Colours(l); ++i) {
            const auto c = static_cast<std::uint32_t>(Palette[i]);
            info.push_back(BValue(c));
            info.push_back(GValue(c));
            info.push_back(RValue(c));
            if (!core) info.push_back(0);
        }
        // A core header cannot say how many entries it holds, so the reader must take 2^bits of
        // them. For the 8-bit core layout that means 250 more three-byte entries, 750 bytes of
        // zeros.
        if (core)
            info.resize(info.size() +
                        3 * ((1u << l.bits) - static_cast<unsigned>(Colours(l))));  // a core table is always full
    }
    // The stride comes from the library so that the padded rows match what the reader expects.
    const std::size_t stride = static_cast<std::size_t>(DibRowStride(W, l.bits));
    // The block is zeroed so that the OR packing of 1-bit and 4-bit indexes starts from clear
    // bytes, and so that padding stays zero.
    std::vector<std::uint8_t> bits(stride * H, 0);
    for (int y = 0; y < H; ++y) {
        // Bottom-up storage keeps picture row 0 last. With H = 2, row 0 goes to stored row 1.
        const int stored = l.topDown ? y : H - 1 - y;
        std::uint8_t* row = bits.data() + stride * static_cast<std::size_t>(stored);
        for (int x = 0; x < W; ++x) {
            const int index = IndexAt(l, x, y);
            const auto c = static_cast<std::uint32_t>(Palette[index]);
            const std::uint32_t r = RValue(c), g = GValue(c), b = BValue(c);
            switch (l.bits) {
                // The leftmost pixel takes the most significant bit. Pixel 8 lands in byte 1, bit
                // 7.
                case 1: row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8)); break;
                // An even x takes the high nibble, and an odd x the low one.
                case 4: row[x / 2] |= static_cast<std::uint8_t>(index << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = static_cast<std::uint8_t>(index); break;
                // The word is written low byte first. The 5-5-5 layout carries masks only so that
                // the picture can be packed here; its header says dcRGB, so the reader must supply
                // 5-5-5 itself.
                case 16: {
                    const std::uint32_t v =
                        PackField(r, l.masks[0]) | PackField(g, l.masks[1]) | PackField(b, l.masks[2]);
                    row[2 * x] = static_cast<std::uint8_t>(v);
                    row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                    break;
                }
                // Each 24-bit pixel is stored blue, green, red.
                case 24:
                    row[3 * x] = static_cast<std::uint8_t>(b);
                    row[3 * x + 1] = static_cast<std::uint8_t>(g);
                    row[3 * x + 2] = static_cast<std::uint8_t>(r);
                    break;
                // Only 32-bit layouts reach this branch. The packed word is written low byte
                // first.
                default: {
                    const std::uint32_t v =
                        PackField(r, l.masks[0]) | PackField(g, l.masks[1]) | PackField(b, l.masks[2]);
                    for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<std::uint8_t>(v >> (8 * i));
                }
            }
        }
    }
    return {info, bits};
}

// Among these, the reversed-mask and 10-bit-field layouts check that the reader follows the masks
// rather than a fixed byte order.
const TLayout Layouts[] = {
    {"1 bit", 1, dcRGB, {}, 40, false},
    {"4 bits", 4, dcRGB, {}, 40, false},
    {"4 bits top-down", 4, dcRGB, {}, 40, true},
    {"8 bits", 8, dcRGB, {}, 40, false},
    {"8 bits, core header", 8, dcRGB, {}, 12, false},
    {"16 bits 5-5-5", 16, dcRGB, {0x7C00, 0x03E0, 0x001F}, 40, false},
    {"16 bits 5-6-5 fields", 16, dcBitFields, {0xF800, 0x07E0, 0x001F}, 40, false},
    {"16 bits 5-6-5 fields in a V5 header", 16, dcBitFields, {0xF800, 0x07E0, 0x001F}, 124, true},
    {"24 bits", 24, dcRGB, {}, 40, false},
    {"24 bits, core header", 24, dcRGB, {}, 12, false},
    {"32 bits", 32, dcRGB, {0xFF0000, 0xFF00, 0xFF}, 40, false},
    {"32 bits, fields in reverse order", 32, dcBitFields, {0xFF, 0xFF00, 0xFF0000}, 40, false},
    {"32 bits, 10-bit fields", 32, dcBitFields, {0x3FF00000, 0xFFC00, 0x3FF}, 40, true},
};

// Each layout is decoded into three pixel formats. The header must be accepted, its image size
// must equal the encoded stride times the height, and every pixel must read back as its palette
// colour.
TEST(Dib, EveryLayoutArrivesWithItsColoursInEveryTargetFormat) {
    for (const TLayout& l : Layouts) {
        for (TPixelFormat target : {TPixelFormat::pfDevice, TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
            SCOPED_TRACE(std::string(l.name) + " into " + std::to_string(BitsPerPixel(target)) + " bits");
            const auto [info, bits] = Encode(l);
            TDibFormat format;
            ASSERT_TRUE(ReadDibFormat(info.data(), info.size(), format));
            EXPECT_EQ(format.ImageSize(), bits.size());
            TBitmap bitmap;
            bitmap.SetPixelFormat(target);
            // The bitmap takes the format's own size, because CopyDibRows refuses a bitmap of a
            // different size (see the test below).
            bitmap.SetSize(format.Width, format.Height);
            ASSERT_TRUE(CopyDibRows(format, bits.data(), bits.size(), bitmap));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) ASSERT_EQ(bitmap.Pixel(x, y), Palette[IndexAt(l, x, y)]) << x << "," << y;
        }
    }
}

// The expected values trace as follows. 5-bit 10000 widens to 10000100, which is 132. 6-bit 100000
// widens to 10000010, which is 130. All-ones fields give 255.
TEST(Dib, NarrowFieldsRepeatTheirTopBitsSoFullScaleStaysFull) {
    // One 16-bit pixel per case: 5-bit red 16, 6-bit green 32 and 63, 5-bit blue 31.
    for (const auto& [pixel, expected] : {std::pair{std::uint32_t{16u << 11}, RGBColor(132, 0, 0)},
                                          std::pair{std::uint32_t{32u << 5}, RGBColor(0, 130, 0)},
                                          std::pair{std::uint32_t{0xFFFF}, RGBColor(255, 255, 255)}}) {
        auto info = testdib::InfoHeader(1, 1, 16, dcBitFields);
        for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(info, m);
        // The two pixel bytes plus two zero bytes form the one padded 4-byte row.
        const std::vector<std::uint8_t> bits{static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8), 0,
                                             0};
        TDibFormat format;
        ASSERT_TRUE(ReadDibFormat(info.data(), info.size(), format));
        TBitmap bitmap;
        bitmap.SetSize(1, 1);
        ASSERT_TRUE(CopyDibRows(format, bits.data(), bits.size(), bitmap));
        EXPECT_EQ(bitmap.Pixel(0, 0), expected);
    }
}

TEST(Dib, MasksMustBeSeparateRunsInsideThePixel) {
    // Each set breaks exactly one rule. In the second set, blue has bits 4 to 7 and bit 0, which
    // makes two runs.
    const std::array<std::uint32_t, 3> bad[] = {
        {0, 0x07E0, 0x001F},                // empty
        {0xF000, 0x0F00, 0x00F0 | 0x0001},  // not one run
        {0xFC00, 0x07E0, 0x001F},           // overlapping
        {0x1F0000, 0x07E0, 0x001F},         // outside a 16-bit pixel
    };
    for (const auto& masks : bad) {
        auto info = testdib::InfoHeader(1, 1, 16, dcBitFields);
        for (std::uint32_t m : masks) Put32(info, m);
        TDibFormat format;
        EXPECT_FALSE(ReadDibFormat(info.data(), info.size(), format)) << std::hex << masks[0] << " " << masks[2];
    }
    // A 40-byte header with bit fields needs 12 mask bytes after it, and here only 8 follow.
    auto info = testdib::InfoHeader(1, 1, 16, dcBitFields);
    Put32(info, 0xF800);
    Put32(info, 0x07E0);  // the third mask is missing from the block
    TDibFormat format;
    EXPECT_FALSE(ReadDibFormat(info.data(), info.size(), format));
}

TEST(Dib, PaletteIndexesPastTheTableAreBlackAndShortBlocksAreRefused) {
    // This 8-bit header declares a one-entry table holding white.
    const auto info = testdib::InfoHeader(2, 1, 8, dcRGB, {0xFFFFFF});
    TDibFormat format;
    ASSERT_TRUE(ReadDibFormat(info.data(), info.size(), format));
    EXPECT_EQ(format.ColorCount, 1);
    // Index 0 reads the table. Index 200 lies past it and must come out black. The two zeros after
    // it pad the row to four bytes.
    const std::vector<std::uint8_t> bits{0, 200, 0, 0};
    TBitmap bitmap;
    bitmap.SetSize(2, 1);
    ASSERT_TRUE(CopyDibRows(format, bits.data(), bits.size(), bitmap));
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
    EXPECT_EQ(bitmap.Pixel(1, 0), clBlack);

    // Three bytes are less than the one 4-byte row. A null block is refused even with a sufficient
    // size. A 3-by-1 bitmap does not match the 2-by-1 format.
    EXPECT_FALSE(CopyDibRows(format, bits.data(), 3, bitmap));
    EXPECT_FALSE(CopyDibRows(format, nullptr, 4, bitmap));
    TBitmap otherSize;
    otherSize.SetSize(3, 1);
    EXPECT_FALSE(CopyDibRows(format, bits.data(), bits.size(), otherSize));
}

// The limits of the header fields. The kinds of file that are accepted or
// refused are tested through both readers (the host's and the plug-in's) in
// the plug-in host's tests.
TEST(Dib, HeaderLimits) {
    // Among these cases, a top-down height of 8193 exceeds the largest picture, and INT32_MIN
    // cannot be negated into a height. An 8-bit header with colour count 0 claims 256 entries but
    // carries one. An 11-byte core header is one byte short.
    const struct {
        std::vector<std::uint8_t> info;
        TDibVerdict verdict;
    } cases[] = {
        {testdib::InfoHeader(8192, 8192, 24), dvAccepted},  // exactly the largest picture
        {testdib::InfoHeader(8192, -8193, 24), dvBroken},
        {testdib::InfoHeader(MaxDibPixels, 1, 1, 0, {0, 0}), dvAccepted},
        {testdib::InfoHeader(1, INT32_MIN, 24), dvBroken},
        {testdib::InfoHeader(1, 1, 8, dcRLE4), dvUnknownFormat},  // RLE4 needs 4 bits
        {testdib::InfoHeader(1, 1, 4, dcRLE8), dvUnknownFormat},  // RLE8 needs 8 bits
        {testdib::InfoHeader(1, 1, 32, 5), dvUnknownFormat},      // PNG inside
        {testdib::InfoHeader(1, 1, 24, 7), dvUnknownFormat},
        {testdib::InfoHeader(1, 1, 8, dcRGB, {0}, 0), dvBroken},  // 0 means all 256, and the block has one
        {std::vector<std::uint8_t>{12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24}, dvBroken},  // core header cut short
        {std::vector<std::uint8_t>{0, 0, 0}, dvBroken},
    };
    for (const auto& c : cases) {
        TDibFormat format;
        EXPECT_EQ(ReadDibInfo(c.info.data(), c.info.size(), format), c.verdict);
    }
    TDibFormat format;
    // A null block is broken even when a header-sized length is claimed.
    EXPECT_EQ(ReadDibInfo(nullptr, 40, format), dvBroken);
}

// Alpha bit fields: four masks after a 40-byte header, the colour table
// (none here) after them; the alpha mask is not checked and not read.
TEST(Dib, AlphaBitFieldsTakeFourMasksAfterTheHeader) {
    auto info = testdib::InfoHeader(1, 1, 32, dcAlphaBitFields);
    for (std::uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFFFFFFFFu}) Put32(info, m);
    TDibFormat format;
    ASSERT_EQ(ReadDibInfo(info.data(), info.size(), format), dvAccepted);
    // The information block covers 40 header bytes plus four 4-byte masks, so it is 56 bytes.
    EXPECT_EQ(format.InfoSize, 56u);
    // Dropping one byte cuts the fourth mask, and the whole block is refused.
    info.pop_back();
    EXPECT_EQ(ReadDibInfo(info.data(), info.size(), format), dvBroken);
}

}  // namespace
