/*
 * Tests TBitmap from its empty state through sizing, pixel access, row layout, format conversion,
 * copying, swapping and a BMP round trip through a TMemoryStream. The tests pair a write through
 * SetPixel or ScanLine with a read through Pixel, Bits or the raw row bytes, so each test checks
 * what one call leaves behind for the next.
 */
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

using namespace quirn;

TEST(Bitmap, NewBitmapIsEmptyAndSizedBitmapIsZeroed) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    // An empty bitmap has no rows, so even row 0 is out of range and throws.
    EXPECT_THROW(b.ScanLine(0), EInvalidGraphicOperation);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(5, 3);
    EXPECT_FALSE(b.Empty());
    // Five 24-bit pixels take 15 bytes, and the expected stride of 16 pads the row to a four-byte
    // boundary.
    EXPECT_EQ(b.RowStride(), 16);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(b.ScanLine(y)[i], 0);
    EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, WidthThenHeightGivesBoth) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetWidth(7);
    // Setting the width alone leaves the height at zero, so the bitmap is still empty. The width
    // is kept once the height is set.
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
    // With two rows stored bottom-up, the top row (ScanLine(0)) begins one stride into Bits(),
    // after the bottom row.
    EXPECT_EQ(b.Bits()[b.RowStride()], 7);
}

TEST(Bitmap, EveryFormatConvertsTo24BitsKeepingColours) {
    const TColor colours[] = {clRed, clLime, clBlue, clWhite, clBlack, 0x808080};
    for (TPixelFormat f : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit,
                           TPixelFormat::pfDevice, TPixelFormat::pf4bit}) {
        TBitmap b;
        b.SetPixelFormat(f);
        b.SetSize(6, 2);
        for (int x = 0; x < 6; ++x) b.SetPixel(x, 1, colours[x]);
        b.SetPixelFormat(TPixelFormat::pf24bit);
        for (int x = 0; x < 6; ++x) {
            const TColor got = b.Pixel(x, 1);
            for (int shift : {0, 8, 16}) {
                const int want = (colours[x] >> shift) & 0xFF, have = (got >> shift) & 0xFF;
                // A tolerance of 8 per channel allows for formats that keep fewer bits per
                // channel. A 5-bit channel, for example, moves in steps of 8.
                EXPECT_NEAR(have, want, 8) << "format " << static_cast<int>(f) << " x " << x;
            }
            // Row 0 is never written, so after conversion it must still read as zero (black).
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
    // Pixel 0 is the top bit of byte 0 (0x80). Pixel 9 is the second bit from the top of byte 1
    // (0x40).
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
    // Changing the source after Assign must leave the copy as it was.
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
    b.Swap(a);
    // a takes b's former state: empty, 24-bit and not transparent.
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_FALSE(a.Transparent());
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(b.Pixel(2, 1), clRed);
    EXPECT_TRUE(b.Transparent());
}

TEST(Bitmap, BmpRoundTrip) {
    for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit}) {
        TBitmap a;
        a.SetPixelFormat(f);
        a.SetSize(3, 2);
        a.SetPixel(2, 0, clWhite);
        TMemoryStream s;
        a.SaveToStream(s);
        // Rewinds the stream so that LoadFromStream reads from the start of what was saved.
        s.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(s);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.PixelFormat(), f);
        EXPECT_EQ(b.Pixel(2, 0), clWhite);
        // The pixel that was never written reads black because a newly sized bitmap is zeroed.
        EXPECT_EQ(b.Pixel(1, 0), clBlack);
    }
}
