// Image data decoding: the IDAT run, row filters, Adam7, sample placement,
// gamma, and what ends decoding.
#include <gtest/gtest.h>

#include <random>

#include "PngMessageTexts.h"
#include "PngTestSupport.h"

using namespace quirn;
using namespace pngtest;

namespace {

// Random filtered rows for an image of the given layout.
std::string RandomRaw(std::uint32_t rows, std::size_t rowBytes, unsigned seed, int filter = -1) {
    std::mt19937 random(seed);
    std::string raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw += static_cast<char>(filter < 0 ? random() % 5 : filter);
        for (std::size_t i = 0; i < rowBytes; ++i) raw += static_cast<char>(random());
    }
    return raw;
}

std::vector<std::uint32_t> AllColors(const TPNGObject& png) {
    const TChunkIHDR& h = png.HeaderChunk();
    std::vector<std::uint32_t> out;
    for (std::uint32_t y = 0; y < h.Height; ++y)
        for (std::uint32_t x = 0; x < h.Width; ++x) {
            out.push_back(DibColor(h, x, y));
            if (h.HasAlpha()) out.push_back(h.AlphaRow(y)[x]);
        }
    return out;
}

}  // namespace

TEST(PngDecode, ImageDataSplitIntoManyChunksDecodesTheSame) {
    const std::string ihdr = Ihdr(37, 23, 8, 6);
    const std::string raw = RandomRaw(23, 37 * 4, 1);
    TPNGObject whole, split;
    Load(whole, Png(ihdr, raw));
    for (std::size_t piece : {1u, 7u, 1000u}) {
        Load(split, Png(ihdr, raw, "", piece));
        EXPECT_EQ(AllColors(split), AllColors(whole)) << piece;
    }
}

TEST(PngDecode, CrcOfEveryImageDataChunkIsChecked) {
    const std::string ihdr = Ihdr(16, 64, 8, 0);
    const std::string raw = RandomRaw(64, 16, 2, 0);
    std::string file = Png(ihdr, raw, "", 100);
    const std::size_t middle = file.find("IDAT", file.find("IDAT") + 1);
    file[middle + 4 + 100] ^= 1;  // the second chunk's CRC
    TPNGObject png;
    EXPECT_THROW(Load(png, file), EPngInvalidCRC);
    // Rows after that chunk were never decoded.
    EXPECT_EQ(png.HeaderChunk().Row(63)[0], 0);
    std::string lastBad = Png(ihdr, raw, "", 100);
    lastBad[lastBad.size() - 13] ^= 1;  // the last IDAT's CRC
    EXPECT_THROW(Load(png, lastBad), EPngInvalidCRC);
}

TEST(PngDecode, WhatEndsDecoding) {
    const std::string ihdr = Ihdr(8, 8, 8, 0);
    const std::string raw = RandomRaw(8, 8, 3, 0);
    const std::string packed = Compress(raw);
    // The compressed data ends early and IEND follows.
    EXPECT_EQ(MessageOf<EPNGMissingMultipleIDAT>(Signature() + ihdr + Idats(packed.substr(0, 20)) + Iend()),
              LiteralMessage(EPngMissingMultipleIDATText));
    // Damaged compressed data.
    std::string damaged = packed;
    damaged[2] = '\xFF';
    damaged[3] = '\xFF';
    const std::string message = MessageOf<EPNGZLIBError>(Signature() + ihdr + Idats(damaged) + Iend());
    EXPECT_EQ(message, LiteralMessage(EPngZLIBErrorText) + "data error (-3)");
    // A complete compressed stream with too few rows, followed by more bytes
    // in the same chunk: the stream's end is final, not asked again for ever.
    const std::string shortStream = Compress(raw.substr(0, 18)) + std::string(50, '\x33');
    EXPECT_EQ(MessageOf<EPNGMissingMultipleIDAT>(Signature() + ihdr + Idats(shortStream) + Iend()),
              LiteralMessage(EPngMissingMultipleIDATText));
    // A stream asking for a preset dictionary.
    std::string dictionary = Bytes({0x78, 0xBB}) + Be32(1) + packed.substr(2);
    EXPECT_EQ(MessageOf<EPNGZLIBError>(Signature() + ihdr + Idats(dictionary) + Iend()),
              LiteralMessage(EPngZLIBErrorText) + "need dictionary (2)");
    // The stream itself ends inside the image data: rows so far are kept,
    // the missing CRC fails.
    const std::string full = Signature() + ihdr + Idats(Compress(raw, 0));
    TPNGObject png;
    EXPECT_THROW(Load(png, full.substr(0, full.size() - 30)), EPngInvalidCRC);
    EXPECT_EQ(png.HeaderChunk().Row(0)[3], static_cast<std::uint8_t>(raw[4]));
}

TEST(PngDecode, LongLastChunkWithAnUnusedTail) {
    // Incompressible rows: one IDAT longer than the 65535-byte input buffer,
    // whose last bytes (the stream's checksum) are not needed for the rows.
    const std::uint32_t width = 300, height = 300;
    const std::string raw = RandomRaw(height, width * 3, 4, 0);
    TPNGObject png;
    EXPECT_NO_THROW(Load(png, Png(Ihdr(width, height, 8, 2), raw)));
    EXPECT_EQ(png.HeaderChunk().Row(299)[0], static_cast<std::uint8_t>(raw[raw.size() - 900 + 2]));
}

TEST(PngDecode, FilterTypesAboveFourLeaveTheRowAsItIs) {
    TPNGObject png;
    Load(png, Png(Ihdr(3, 1, 8, 0), Bytes({9, 5, 6, 7})));
    EXPECT_EQ(png.HeaderChunk().Row(0)[2], 7);
}

TEST(PngDecode, FastFiltersMatchThePlainOnes) {
    std::mt19937 random(5);
    for (int distance : {1, 2, 3, 4, 6, 8}) {
        for (std::uint8_t filter = 0; filter <= 6; ++filter) {
            for (std::size_t size : {0u, 1u, 2u, 5u, 24u, 97u, 3000u}) {
                std::vector<std::uint8_t> row(size), prev(size);
                for (auto& b : row) b = static_cast<std::uint8_t>(random());
                for (auto& b : prev) b = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> plain = row;
                UnfilterRowPlain(filter, plain.data(), prev.data(), size, distance);
                UnfilterRow(filter, row.data(), prev.data(), size, distance);
                ASSERT_EQ(row, plain) << "filter " << int(filter) << " distance " << distance << " size " << size;
            }
        }
    }
    EXPECT_EQ(PaethValue(10, 10, 10), 10);
    EXPECT_EQ(PaethValue(1, 2, 3), 1);  // tie of left and above: left
    EXPECT_EQ(PaethValue(9, 5, 7), 7);  // p = 7: upper-left is exact
    EXPECT_EQ(PaethValue(5, 9, 3), 9);
}

TEST(PngDecode, TwoBitGreyIsScaledToTheFullRamp) {
    // Samples 0, 1, 2, 3 and again; sequential and interlaced alike.
    const std::string row = Bytes({0, 0x1B, 0x1B});  // 00 01 10 11, twice
    TPNGObject sequential, interlaced;
    Load(sequential, Png(Ihdr(8, 1, 2, 0), row));
    // Adam7 of one 8-pixel row: passes 1, 2, 4, 6 hold columns 0, 4, 2 6, 1 3 5 7.
    const std::string adam7 = Bytes({0, 0x00}) + Bytes({0, 0x00}) + Bytes({0, 0xA0}) + Bytes({0, 0x77});
    Load(interlaced, Png(Ihdr(8, 1, 2, 0, 1), adam7));
    for (TPNGObject* png : {&sequential, &interlaced}) {
        const TChunkIHDR& h = png->HeaderChunk();
        for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(DibIndex(h, x, 0), (x % 4) * 5) << x;
        EXPECT_EQ(DibColor(h, 3, 0), 0xFFFFFFu);
        EXPECT_EQ(DibColor(h, 1, 0), 0x555555u);
        EXPECT_EQ(DibColor(h, 2, 0), 0xAAAAAAu);
    }
    EXPECT_EQ(AllColors(sequential), AllColors(interlaced));
    // Palette indices of 2 bits stay as they are.
    TPNGObject palette;
    Load(palette, Png(Ihdr(8, 1, 2, 3), row, Chunk("PLTE", std::string(12, '\x20'))));
    EXPECT_EQ(DibIndex(palette.HeaderChunk(), 3, 0), 3u);
}

TEST(PngDecode, SixteenBitSamplesKeepTheirHighByte) {
    std::string a = Bytes({0, 0x10, 0x01, 0x20, 0x02, 0x30, 0x03});
    std::string b = Bytes({0, 0x10, 0xFE, 0x20, 0x77, 0x30, 0x00});
    TPNGObject one, two;
    Load(one, Png(Ihdr(1, 1, 16, 2), a));
    Load(two, Png(Ihdr(1, 1, 16, 2), b));
    EXPECT_EQ(AllColors(one), AllColors(two));
    EXPECT_EQ(DibColor(one.HeaderChunk(), 0, 0), 0x302010u);
}

TEST(PngDecode, Adam7Layout) {
    // A 1-bit interlaced image one pixel wide fills column 0 of each line
    // and nothing else; passes 2, 4 and 6 have no pixels and read no data.
    const std::string raw =
        Bytes({0, 0x80}) + Bytes({0, 0x80}) + Bytes({0, 0x80, 0, 0x80}) + Bytes({0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80});
    TPNGObject png;
    Load(png, Png(Ihdr(1, 8, 1, 0, 1), raw));
    const TChunkIHDR& h = png.HeaderChunk();
    for (std::uint32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(h.Row(y)[0], 0x80) << y;
        EXPECT_EQ(h.Row(y)[1] | h.Row(y)[2] | h.Row(y)[3], 0) << y;
    }
    // The first row of each pass is filtered against zeros, whatever the
    // pass before left: a 2 x 2 RGB image whose every row uses Up.
    const std::string up = Bytes({2, 1, 2, 3}) + Bytes({2, 4, 5, 6}) + Bytes({2, 7, 8, 9, 10, 11, 12});
    Load(png, Png(Ihdr(2, 2, 8, 2, 1), up));
    EXPECT_EQ(DibColor(png.HeaderChunk(), 0, 0), 0x030201u);
    EXPECT_EQ(DibColor(png.HeaderChunk(), 1, 0), 0x060504u);
    EXPECT_EQ(DibColor(png.HeaderChunk(), 0, 1), 0x090807u);
    EXPECT_EQ(DibColor(png.HeaderChunk(), 1, 1), 0x0C0B0Au);
}

TEST(PngDecode, GammaReachesColoursAndTheRampButNotAlpha) {
    const std::string gama = Chunk("gAMA", Be32(100000));
    TPNGObject rgba, grey;
    Load(rgba, Png(Ihdr(1, 1, 8, 6), Bytes({0, 64, 128, 1, 64}), gama));
    EXPECT_EQ(DibColor(rgba.HeaderChunk(), 0, 0), 0x15BA88u);
    EXPECT_EQ(rgba.HeaderChunk().AlphaRow(0)[0], 64);
    Load(grey, Png(Ihdr(1, 1, 8, 4), Bytes({0, 64, 64}), gama));
    EXPECT_EQ(DibIndex(grey.HeaderChunk(), 0, 0), 64u);
    EXPECT_EQ(DibColor(grey.HeaderChunk(), 0, 0), 0x888888u);
    EXPECT_EQ(grey.HeaderChunk().AlphaRow(0)[0], 64);
}

TEST(PngDecode, PaletteImageWithoutPaletteIsBlack) {
    TPNGObject png;
    Load(png, Png(Ihdr(2, 1, 8, 3), Bytes({0, 3, 200})));
    EXPECT_EQ(DibIndex(png.HeaderChunk(), 1, 0), 200u);
    EXPECT_EQ(DibColor(png.HeaderChunk(), 1, 0), 0u);
}

TEST(PngDecode, EveryFormatSequentialEqualsInterlaced) {
    // The same random image written both ways by the test itself.
    struct Format {
        int type, depth, bitsPerPixel;
    };
    const Format formats[] = {{0, 1, 1},   {0, 2, 2},  {0, 4, 4},   {0, 8, 8},  {0, 16, 16},
                              {3, 1, 1},   {3, 2, 2},  {3, 4, 4},   {3, 8, 8},  {2, 8, 24},
                              {2, 16, 48}, {4, 8, 16}, {4, 16, 32}, {6, 8, 32}, {6, 16, 64}};
    const std::uint32_t w = 13, h = 11;
    for (const Format& f : formats) {
        SCOPED_TRACE(std::to_string(f.type) + "/" + std::to_string(f.depth));
        std::mt19937 random(f.type * 100 + f.depth);
        // Whole pixels as bytes at 8 bits and more, else one sample each.
        std::vector<std::vector<std::string>> pixels(h, std::vector<std::string>(w));
        for (auto& r : pixels)
            for (auto& p : r) {
                if (f.bitsPerPixel < 8) p = std::string(1, static_cast<char>(random() & ((1u << f.bitsPerPixel) - 1)));
                else
                    for (int i = 0; i < f.bitsPerPixel / 8; ++i) p += static_cast<char>(random());
            }
        const auto pack = [&](std::uint32_t y, std::uint32_t first, std::uint32_t step) {
            std::string row(1, '\0');
            unsigned acc = 0;
            int bits = 0;
            for (std::uint32_t x = first; x < w; x += step) {
                if (f.bitsPerPixel >= 8) {
                    row += pixels[y][x];
                    continue;
                }
                acc = (acc << f.bitsPerPixel) | static_cast<std::uint8_t>(pixels[y][x][0]);
                bits += f.bitsPerPixel;
                if (bits == 8) row += static_cast<char>(acc), acc = 0, bits = 0;
            }
            if (bits) row += static_cast<char>(acc << (8 - bits));
            return row;
        };
        std::string sequential, interlaced;
        for (std::uint32_t y = 0; y < h; ++y) sequential += pack(y, 0, 1);
        const int passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                  {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
        for (const auto& p : passes) {
            if (static_cast<std::uint32_t>(p[1]) >= w) continue;
            for (std::uint32_t y = p[0]; y < h; y += p[2]) interlaced += pack(y, p[1], p[3]);
        }
        const std::string plte = f.type == 3 ? Chunk("PLTE", RandomRaw(1, 768, 9).substr(1)) : "";
        TPNGObject a, b;
        Load(a, Png(Ihdr(w, h, f.depth, f.type), sequential, plte));
        Load(b, Png(Ihdr(w, h, f.depth, f.type, 1), interlaced, plte));
        EXPECT_EQ(AllColors(a), AllColors(b));
    }
}
