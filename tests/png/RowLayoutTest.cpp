// The row functions of each pixel layout: the whole-row forms against the
// plain strided ones, and placing then packing the columns of an Adam7 pass
// giving back the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "png/pngimage_internal.h"

using namespace quirn;

namespace {

// One pixel layout as a colour type and bit depth. The table below lists the fifteen pairs the row
// functions are run over.
struct TLayout {
    TPngColorType colorType;
    TPngBitDepth bitDepth;
};
constexpr TLayout Layouts[] = {{ctGray, bd1},       {ctGray, bd2},    {ctGray, bd4},    {ctGray, bd8},
                               {ctGray, bd16},      {ctPalette, bd1}, {ctPalette, bd2}, {ctPalette, bd4},
                               {ctPalette, bd8},    {ctRGB, bd8},     {ctRGB, bd16},    {ctGrayAlpha, bd8},
                               {ctGrayAlpha, bd16}, {ctRGBA, bd8},    {ctRGBA, bd16}};
// Pixel counts around multiples of 8 and 16, so packed rows end inside a byte as well as on one.
// For example, 7 one-bit pixels fill 7 bits, while 8 fill exactly a byte.
constexpr std::int32_t Counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100};

// Bits per pixel in the buffers: 24 for RGB with or without alpha, 1 at depth 1, 4 at depths 2 and
// 4, and 8 otherwise, so 16-bit gray also gets 8.
int DibBits(const TLayout& l) {
    if (l.colorType == ctRGB || l.colorType == ctRGBA) return 24;
    return l.bitDepth == 1 ? 1 : l.bitDepth <= 4 ? 4 : 8;
}

bool HasAlpha(const TLayout& l) { return l.colorType == ctGrayAlpha || l.colorType == ctRGBA; }

// Random bytes; the bits of a packed row past its last pixel are zero, as
// in the rows of an image.
std::vector<std::uint8_t> RandomRow(std::mt19937& random, std::int64_t pixels, int bitsPerPixel, std::size_t size) {
    // The vector is size bytes long, which may exceed the packed pixels; bytes past them stay
    // zero.
    std::vector<std::uint8_t> row(size, 0);
    const auto bits = static_cast<std::size_t>(pixels * bitsPerPixel);
    for (std::size_t i = 0; i < (bits + 7) / 8; ++i) row[i] = static_cast<std::uint8_t>(random());
    // Clears the unused low bits of the last byte. For example, 3 pixels of 2 bits are 6 bits, so
    // 0xFF << 2, cut to a byte, is 0xFC and keeps the top six.
    if (bits % 8) row[bits / 8] &= static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
    return row;
}

// A gamma table and its inverse: the identity, or a permutation.
std::array<std::uint8_t, 256> Table(bool identity) {
    std::array<std::uint8_t, 256> table{};
    // XOR with 0x5A undoes itself, so this one table maps each byte away and back again and can
    // serve as both directions.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(identity ? i : i ^ 0x5A);
    return table;
}

struct TBuffers {
    std::vector<std::uint8_t> pixels, alpha;
    TRowBuffers View(const std::array<std::uint8_t, 256>& gamma) {
        // Layouts without alpha have an empty alpha vector and pass a null alpha pointer instead.
        return {pixels.data(), alpha.empty() ? nullptr : alpha.data(), gamma.data()};
    }
};

// Three bytes a pixel plus 8 bytes of slack covers the widest buffer layout. Alpha gets one byte
// per pixel only where the layout has it, and everything starts at zero.
TBuffers Zeroed(const TLayout& l, std::int64_t width) {
    return {std::vector<std::uint8_t>(static_cast<std::size_t>(3 * width + 8), 0),
            std::vector<std::uint8_t>(HasAlpha(l) ? static_cast<std::size_t>(width) : 0, 0)};
}

TPngBitDepth PackDepth(const TLayout& l) { return WrittenDepth(l.bitDepth); }

int SampleBits(const TLayout& l) {
    // Bits per sample tuple are channels times depth, so RGBA at 16 bits is 64 and palette or gray
    // at 2 bits is 2.
    const int channels = l.colorType == ctRGB ? 3 : l.colorType == ctGrayAlpha ? 2 : l.colorType == ctRGBA ? 4 : 1;
    return channels * l.bitDepth;
}

// Packs into a row filled with fill and past its end.
std::vector<std::uint8_t> Packed(TPackRow pack, const TRowBuffers& from, const TRowColumns& columns, std::size_t size,
                                 std::uint8_t fill) {
    // The fill runs 8 bytes past the row, so bytes the packer leaves alone keep the fill and can
    // be told apart.
    std::vector<std::uint8_t> out(size + 8, fill);
    pack(from, out.data(), columns);
    return out;
}

}  // namespace

TEST(PngRowLayout, WholeRowsMatchThePlainStridedRows) {
    std::mt19937 random(11);
    for (const TLayout& l : Layouts) {
        for (const bool identity : {true, false}) {
            const auto gamma = Table(identity);
            // Each chooser gives a sequential and a strided form for the same layout and gamma
            // choice, and the test compares the two.
            const TRowPlacers placers = ChooseRowPlacers(l.colorType, l.bitDepth, identity);
            const TRowPackers packers = ChooseRowPackers(l.colorType, PackDepth(l), identity);
            for (const std::int32_t count : Counts) {
                SCOPED_TRACE(testing::Message() << "type " << int(l.colorType) << " depth " << int(l.bitDepth)
                                                << " gamma " << identity << " pixels " << count);
                // Starting at column 0 with a step of 1 over count pixels, the columns cover the
                // whole row.
                const TRowColumns whole{0, 1, count};
                const std::size_t rowBytes = static_cast<std::size_t>(RowByteCount(count, l.colorType, l.bitDepth));
                const auto samples = RandomRow(random, count, SampleBits(l), rowBytes + 8);
                TBuffers fast = Zeroed(l, count), plain = Zeroed(l, count);
                placers.sequential(samples.data(), fast.View(gamma), whole);
                placers.strided(samples.data(), plain.View(gamma), whole);
                ASSERT_EQ(fast.pixels, plain.pixels);
                ASSERT_EQ(fast.alpha, plain.alpha);

                TBuffers from = Zeroed(l, count);
                // Random pixels in the buffer format replace the zeroed ones. The vector keeps its
                // size, with zeros past the last pixel.
                from.pixels = RandomRow(random, count, DibBits(l), from.pixels.size());
                for (auto& a : from.alpha) a = static_cast<std::uint8_t>(random());
                const auto size = static_cast<std::size_t>(RowByteCount(count, l.colorType, PackDepth(l)));
                const auto packed = Packed(packers.sequential, from.View(gamma), whole, size, 0x00);
                ASSERT_EQ(packed, Packed(packers.strided, from.View(gamma), whole, size, 0x00));
                // Every byte of the row is written, and nothing past it.
                auto overFilled = Packed(packers.sequential, from.View(gamma), whole, size, 0xFF);
                // Zeroing the tail lets the comparison with the zero-filled run check only the
                // row. A row byte left unwritten would still be 0xFF and differ.
                std::fill(overFilled.begin() + static_cast<std::ptrdiff_t>(size), overFilled.end(), 0);
                ASSERT_EQ(packed, overFilled);
            }
        }
    }
}

TEST(PngRowLayout, PassColumnsPlacedAndPackedGiveTheSamplesBack) {
    std::mt19937 random(12);
    // 2-bit samples come back as 4-bit ones: the decoding tests cover them.
    for (const TLayout& l : Layouts) {
        if (l.bitDepth == 2) continue;
        for (const bool identity : {true, false}) {
            const auto gamma = Table(identity);
            const TRowPlacers placers = ChooseRowPlacers(l.colorType, l.bitDepth, identity);
            // Unlike the first test, packing here uses the layout's own depth, so the packed row
            // can be compared with the samples as read.
            const TRowPackers packers = ChooseRowPackers(l.colorType, l.bitDepth, identity);
            for (const TAdam7Pass& pass : Adam7Passes) {
                const std::int32_t count = 13;
                // Thirteen samples sit at columns first, first + step, and so on up to first + 12
                // × step.
                const TRowColumns columns{pass.firstColumn, pass.columnStep, count};
                const std::size_t rowBytes = static_cast<std::size_t>(RowByteCount(count, l.colorType, l.bitDepth));
                auto samples = RandomRow(random, count, SampleBits(l), rowBytes);
                // The buffers keep the high byte of a 16-bit sample.
                if (l.bitDepth == 16)
                    for (std::size_t i = 1; i < rowBytes; i += 2) samples[i] = 0;
                // A width of first + 13 × step reaches past the last column. For example, a pass
                // starting at 0 with step 8 gives 104, with the last sample at column 96.
                TBuffers image = Zeroed(l, pass.firstColumn + count * pass.columnStep);
                placers.strided(samples.data(), image.View(gamma), columns);
                // The 0xEE fill makes a byte the packer skips stand out in the comparison.
                std::vector<std::uint8_t> packed(rowBytes, 0xEE);
                packers.strided(image.View(gamma), packed.data(), columns);
                ASSERT_EQ(packed, samples) << "type " << int(l.colorType) << " depth " << int(l.bitDepth)
                                           << " first column " << pass.firstColumn << " gamma " << identity;
            }
        }
    }
}

TEST(PngRowLayout, FastRgbSwapMatchesThePlainOne) {
    std::mt19937 random(13);
    // Below, at and around the 16-pixel blocks of the fast routine.
    for (const std::int32_t count : {0, 1, 15, 16, 17, 31, 32, 33, 48, 100}) {
        const auto bytes = static_cast<std::size_t>(3 * count);
        std::vector<std::uint8_t> from(bytes);
        for (auto& b : from) b = static_cast<std::uint8_t>(random());
        // One byte past the row, preset to 0xEE, is a sentinel that a write beyond the row would
        // change.
        std::vector<std::uint8_t> fast(bytes + 1, 0xEE), plain(bytes + 1, 0xEE);
        SwapRgbRow(from.data(), fast.data(), count);
        SwapRgbRowPlain(from.data(), plain.data(), count);
        ASSERT_EQ(fast, plain) << count;
        EXPECT_EQ(plain[bytes], 0xEE) << count;  // nothing written past the row
        for (std::size_t i = 0; i < bytes; i += 3)
            ASSERT_TRUE(plain[i] == from[i + 2] && plain[i + 1] == from[i + 1] && plain[i + 2] == from[i]) << i;
    }
}
