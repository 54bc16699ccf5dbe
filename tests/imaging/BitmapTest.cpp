/*
 * Exercises the bitmap class: the empty state, 24-bit rows padded to a multiple of four bytes and
 * stored bottom-up, conversion to 24 bits from each other format, and 1-bit packing. It also
 * covers deep copies with Assign and full exchange with Swap. It round-trips BMP data through a
 * memory stream. WriteBmpFile puts a 14-byte file header in front of an information block and rows
 * built by testdib, and the loader must read other layouts and refuse damaged files.
 */
#include <gtest/gtest.h>

#include "imaging/Bitmap.h"
#include "platform/files/Streams.h"
#include "DibBytes.h"

using namespace quirn;

TEST(Bitmap, NewBitmapIsEmptyAndSizedBitmapIsZeroed) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    // A bitmap with no size has no rows, so even row 0 throws.
    EXPECT_THROW(b.ScanLine(0), EInvalidGraphicOperation);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(5, 3);
    EXPECT_FALSE(b.Empty());
    // Five 24-bit pixels take 15 bytes, rounded up to the four-byte row stride of 16.
    EXPECT_EQ(b.RowStride(), 16);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b.ScanLine(y)[i], 0);
    EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

// With only the width set the bitmap stays empty but keeps the width; setting the height then
// gives it rows.
TEST(Bitmap, WidthThenHeightGivesBoth) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetWidth(7);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 7);
    b.SetHeight(2);
    EXPECT_FALSE(b.Empty());
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_NO_THROW(b.ScanLine(1));
}

TEST(Bitmap, RowsAreStoredBottomUp) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(1, 2);
    b.ScanLine(0)[0] = 7;  // top row
    // For a 1 x 2 picture the stride is 4, so the top row starts at offset 4: the second row in
    // storage.
    EXPECT_EQ(b.Bits()[b.RowStride()], 7);
}

TEST(Bitmap, EveryFormatConvertsTo24BitsKeepingColours) {
    const TColor colours[] = {clRed, clLime, clBlue, clWhite, clBlack, 0x808080};
    for (TPixelFormat f : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit,
                           TPixelFormat::pfDevice, TPixelFormat::pf4bit}) {
        TBitmap b;
        b.SetPixelFormat(f);
        b.SetSize(6, 2);
        // Only row 1 is written in the source format, so after conversion row 0 must still read as
        // 0.
        for (int x = 0; x < 6; ++x) b.SetPixel(x, 1, colours[x]);
        b.SetPixelFormat(TPixelFormat::pf24bit);
        for (int x = 0; x < 6; ++x) {
            const TColor got = b.Pixel(x, 1);
            for (int shift : {0, 8, 16}) {
                // Each of the three colour bytes is compared separately, allowing 8 of error for
                // formats with fewer bits per channel.
                const int want = (colours[x] >> shift) & 0xFF, have = (got >> shift) & 0xFF;
                EXPECT_NEAR(have, want, 8) << "format " << static_cast<int>(f) << " x " << x;
            }
            EXPECT_EQ(b.Pixel(x, 0), 0);
        }
    }
}

TEST(Bitmap, OneBitPixelsPackMostSignificantFirst) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf1bit);
    b.SetSize(10, 1);
    b.SetPixel(0, 0, clWhite);
    b.SetPixel(9, 0, clWhite);
    // Pixel 0 is the top bit of byte 0, and pixel 9 (8 + 1) is the second bit from the top of byte
    // 1; white gives bit value 1.
    EXPECT_EQ(b.ScanLine(0)[0], 0x80);
    EXPECT_EQ(b.ScanLine(0)[1], 0x40);
}

TEST(Bitmap, AssignCopiesIndependently) {
    TBitmap a;
    a.SetPixelFormat(TPixelFormat::pf24bit);
    a.SetSize(2, 2);
    a.SetPixel(1, 1, clRed);
    TBitmap b;
    b.Assign(a);
    // Changing a after the copy must not reach b, so Assign copies the pixels rather than sharing
    // them.
    a.SetPixel(1, 1, clBlue);
    EXPECT_EQ(b.Pixel(1, 1), clRed);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, SwapExchangesEverything) {
    TBitmap a, b;
    a.SetPixelFormat(TPixelFormat::pf8bit);
    a.SetSize(3, 2);
    a.SetPixel(2, 1, clRed);
    a.SetTransparent(true);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    // b was an empty 24-bit bitmap, so after the swap a holds that empty state, and b holds a's
    // size, format, pixels and transparency flag.
    b.Swap(a);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_FALSE(a.Transparent());
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(b.Pixel(2, 1), clRed);
    EXPECT_TRUE(b.Transparent());
}

TEST(Bitmap, BmpRoundTrip) {
    for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                           TPixelFormat::pf4bit, TPixelFormat::pf15bit, TPixelFormat::pf32bit}) {
        TBitmap a;
        a.SetPixelFormat(f);
        a.SetSize(3, 2);
        a.SetPixel(2, 0, clWhite);
        TMemoryStream s;
        a.SaveToStream(s);
        // The stream is rewound so the load reads from the start of what was written.
        s.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(s);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.PixelFormat(), f);
        // The written white pixel and an untouched black one must both survive in every format.
        EXPECT_EQ(b.Pixel(2, 0), clWhite);
        EXPECT_EQ(b.Pixel(1, 0), clBlack);
    }
}

namespace {

// A BMP file in a stream: its own header, then the information block and the rows.
void WriteBmpFile(TMemoryStream& stream, const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> file = {'B', 'M'};
    // The file size covers header, information block and rows; the zero word fills the reserved
    // fields; the last field is the offset from the file's start to the rows.
    testdib::Put32(file, static_cast<std::uint32_t>(14 + info.size() + rows.size()));
    testdib::Put32(file, 0);
    testdib::Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), rows.begin(), rows.end());
    stream.WriteBuffer(file.data(), file.size());
    stream.SetPosition(0);
}

}  // namespace

TEST(Bitmap, BmpFilesOfOtherLayoutsLoad) {
    const std::uint32_t red = 0xFF0000, blue = 0x0000FF;  // table entries: 0x00RRGGBB
    const struct {
        const char* name;
        std::vector<std::uint8_t> info;
        std::vector<std::uint8_t> rows;
        TPixelFormat format;
        TColor top[2], bottom[2];
    } cases[] = {
        // A table with one colour twice.
        {"8-bit, repeated entry",
         testdib::InfoHeader(2, 2, 8, 0, {red, blue, red}),
         {2, 1, 0, 0, 0, 2, 0, 0},
         TPixelFormat::pf8bit,
         {clRed, clRed},
         {clRed, clBlue}},
        {"24-bit, top-down",
         testdib::InfoHeader(2, -2, 24),
         {0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         TPixelFormat::pf24bit,
         {clRed, clBlue},
         {clBlack, clBlack}},
        // Run-length rows: two pixels of entry 1 in the bottom row, then the
        // end of the picture; the rest takes entry 0.
        {"RLE8",
         testdib::InfoHeader(2, 2, 8, 1, {blue, red}),
         {2, 1, 0, 1},
         TPixelFormat::pf8bit,
         {clBlue, clBlue},
         {clRed, clRed}},
    };
    for (const auto& c : cases) {
        TMemoryStream file;
        WriteBmpFile(file, c.info, c.rows);
        TBitmap b;
        b.LoadFromStream(file);
        ASSERT_EQ(b.Width(), 2) << c.name;
        ASSERT_EQ(b.Height(), 2) << c.name;
        EXPECT_EQ(b.PixelFormat(), c.format) << c.name;
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(b.Pixel(x, 0), c.top[x]) << c.name << " x " << x;
            EXPECT_EQ(b.Pixel(x, 1), c.bottom[x]) << c.name << " x " << x;
        }
        // Only the first case is 8-bit with 8 row bytes, so this checks the bottom-left pixel
        // keeps index 2 rather than the first entry of the same colour.
        if (c.format == TPixelFormat::pf8bit && c.rows.size() == 8) {
            EXPECT_EQ(b.ScanLine(1)[0], 2) << "the index of the repeated entry is kept";
        }
    }
}

TEST(Bitmap, DamagedBmpFilesAreRefused) {
    const std::vector<std::uint8_t> rows(8);
    const std::vector<std::uint8_t> good = testdib::InfoHeader(2, 2, 8, 0, {0, 0xFFFFFF});
    std::vector<std::uint8_t> badBits = good;
    badBits[14] = 7;  // a bit count no bitmap has
    TMemoryStream notBmp, bitCount, shortRows, hugeShortRows;
    WriteBmpFile(notBmp, good, rows);
    // Writing at position 0 overwrites the 'BM' signature, so the file is no longer a BMP.
    notBmp.WriteBuffer("XM", 2);
    notBmp.SetPosition(0);
    WriteBmpFile(bitCount, badBits, rows);
    WriteBmpFile(shortRows, good, {1, 2, 3});
    WriteBmpFile(hugeShortRows, testdib::InfoHeader(16384, 16384, 32), {1, 2, 3});  // promises 1 GiB
    // Each damaged file must throw and leave the bitmap empty rather than half-loaded.
    for (TMemoryStream* file : {&notBmp, &bitCount, &shortRows, &hugeShortRows}) {
        TBitmap b;
        EXPECT_THROW(b.LoadFromStream(*file), EInvalidGraphicOperation);
        EXPECT_TRUE(b.Empty());
    }
}
