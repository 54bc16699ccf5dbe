/*
 * Runs the comparison of two pictures of equal size, which builds a 24-bit result. Where a pixel
 * pair agrees the result keeps the first picture's colour, and elsewhere it takes the background
 * colour parsed from text; reverse mode swaps the two. Refusals for empty or mismatched pictures
 * and for bad colour text come back without touching the output. The tests hold the vectorised row
 * against the plain loop and the tolerance boundaries, and hold the count of agreeing pixels and
 * the in-place variant against the copying call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "extract/Extract.h"
#include "platform/SysUtils.h"

using namespace quirn;

namespace {

// Writes only the 3 * w pixel bytes of each row, leaving row padding alone; the same seed always
// gives the same picture.
void Fill(TBitmap& b, int w, int h, std::uint32_t seed) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) b.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
}

// Scan-line bytes are in blue, green, red order, so the expected colour is given in that order
// too; failures report the pixel's x and y.
void ExpectPixel(const TBitmap& b, int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    const std::uint8_t* p = b.ScanLine(y) + 3 * x;
    EXPECT_EQ(p[0], blue) << x << "," << y;
    EXPECT_EQ(p[1], green) << x << "," << y;
    EXPECT_EQ(p[2], red) << x << "," << y;
}

}  // namespace

TEST(Extract, BackgroundTexts) {
    struct Case {
        const char* text;
        std::uint8_t b, g, r;
    };
    // Colour names are matched regardless of case. A "$" value reads as 0x00BBGGRR, so $000000FF
    // and decimal 255 are both red. A high byte of 02 gives the same blue as 00, and clNone yields
    // white.
    const Case cases[] = {{"clWhite", 0xFF, 0xFF, 0xFF}, {"clRed", 0, 0, 0xFF},       {"CLRED", 0, 0, 0xFF},
                          {"$000000FF", 0, 0, 0xFF},     {"255", 0, 0, 0xFF},         {"$02FF0000", 0xFF, 0, 0},
                          {"$00FF0000", 0xFF, 0, 0},     {"clNone", 0xFF, 0xFF, 0xFF}};
    for (const auto& c : cases) {
        const TBgrPixel p = BackgroundPixel(c.text);
        EXPECT_EQ(p.Blue, c.b) << c.text;
        EXPECT_EQ(p.Green, c.g) << c.text;
        EXPECT_EQ(p.Red, c.r) << c.text;
    }
    // clBtnFace is a system colour, so the expected bytes come from ColorToRGB and not from a
    // fixed value.
    const auto face = static_cast<std::uint32_t>(ColorToRGB(clBtnFace));
    EXPECT_EQ(BackgroundPixel("clBtnFace").Red, RValue(face));
    EXPECT_EQ(BackgroundPixel("clBtnFace").Blue, BValue(face));
    // A plain word with no colour meaning is not silently defaulted; it throws.
    EXPECT_THROW(BackgroundPixel("white"), EConvertError);
}

// The empty bitmap stands in for an unloaded picture on either side, and the differing width or
// height each gives a size mismatch.
TEST(Extract, ChecksComeFirstAndChangeNothing) {
    TBitmap empty, a, b, wide, tall, clip;
    Fill(a, 4, 3, 1);
    Fill(b, 4, 3, 2);
    Fill(wide, 5, 3, 3);
    Fill(tall, 4, 4, 4);
    Fill(clip, 2, 2, 5);
    EXPECT_EQ(CompareImages(empty, b, "clWhite", false, clip), TCompareResult::crNotLoaded);
    EXPECT_EQ(CompareImages(a, empty, "clWhite", false, clip), TCompareResult::crNotLoaded);
    EXPECT_EQ(CompareImages(a, wide, "clWhite", false, clip), TCompareResult::crSizeMismatch);
    EXPECT_EQ(CompareImages(a, tall, "clWhite", false, clip), TCompareResult::crSizeMismatch);
    EXPECT_THROW(CompareImages(a, b, "nocolour", false, clip), EConvertError);
    EXPECT_EQ(clip.Width(), 2);  // untouched by every refused comparison
    // Each refusal code maps to a fixed message text, pinned here exactly.
    EXPECT_STREQ(CompareMessage(TCompareResult::crNotLoaded), "比較画像が読み込まれていません。");
    EXPECT_STREQ(CompareMessage(TCompareResult::crSizeMismatch), "これらの画像は処理できません。");
}

TEST(Extract, MatchAndMismatchModes) {
    TBitmap a, b, clip;
    Fill(a, 3, 2, 7);
    b.Assign(a);
    b.ScanLine(0)[3 * 1 + 2] ^= 1;  // pixel (1, 0): red differs by one
    b.ScanLine(1)[3 * 2] ^= 0x80;   // pixel (2, 1): blue differs
    // At tolerance 0, even the one-step red difference counts as differing; both changed pixels
    // take clRed, stored as 0, 0, 0xFF.
    ASSERT_EQ(CompareImages(a, b, "clRed", false, clip), TCompareResult::crDone);
    EXPECT_EQ(clip.PixelFormat(), TPixelFormat::pf24bit);
    ExpectPixel(clip, 1, 0, 0, 0, 0xFF);
    ExpectPixel(clip, 2, 1, 0, 0, 0xFF);
    const std::uint8_t* kept = a.ScanLine(0);
    ExpectPixel(clip, 0, 0, kept[0], kept[1], kept[2]);

    // In reverse mode the agreeing pixel (0, 0) is painted, while the differing pixel keeps the
    // first picture's bytes, not the second's.
    ASSERT_EQ(CompareImages(a, b, "clRed", true, clip), TCompareResult::crDone);
    ExpectPixel(clip, 0, 0, 0, 0, 0xFF);
    const std::uint8_t* diff = a.ScanLine(0) + 3;
    ExpectPixel(clip, 1, 0, diff[0], diff[1], diff[2]);
}

// Every byte of other is the complement of a's byte, and v and ~v are never equal, so each pixel
// differs by at least 1 in every channel.
TEST(Extract, IdenticalAndDisjointPictures) {
    TBitmap a, same, other, clip;
    Fill(a, 5, 5, 11);
    same.Assign(a);
    other.Assign(a);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 15; ++i) other.ScanLine(y)[i] = static_cast<std::uint8_t>(~a.ScanLine(y)[i]);
    // Identical pictures in normal mode, and fully differing ones in reverse mode, both leave
    // every pixel of the first picture, so clip equals a byte for byte.
    CompareImages(a, same, "clWhite", false, clip);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(clip.ScanLine(y), a.ScanLine(y), 15), 0);
    CompareImages(a, other, "clWhite", true, clip);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(clip.ScanLine(y), a.ScanLine(y), 15), 0);
    // Identical pictures in reverse mode paint every pixel with the white background.
    CompareImages(a, same, "clWhite", true, clip);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) ExpectPixel(clip, x, y, 0xFF, 0xFF, 0xFF);
}

// Reusing clip checks that a later call resizes it to the new pictures, not keeping the earlier 40
// x 30.
TEST(Extract, SmallerSecondComparisonShrinksTheResult) {
    TBitmap big, small, clip;
    Fill(big, 40, 30, 1);
    Fill(small, 1, 1, 2);
    CompareImages(big, big, "clWhite", false, clip);
    CompareImages(small, small, "clBlack", true, clip);
    EXPECT_EQ(clip.Width(), 1);
    EXPECT_EQ(clip.Height(), 1);
    ExpectPixel(clip, 0, 0, 0, 0, 0);
}

// The vectorised row must agree with the plain loop for every width (tails
// included), for differences of any size in any one byte of a pixel, and at
// every tolerance, including the count of agreeing pixels.
TEST(Extract, FastRowAgreesWithPlainRow) {
    std::mt19937 rng(42);
    // Widths 0, 1 and those on both sides of 16 and 32 reach the empty row, a tail alone, exact
    // blocks and block plus tail.
    for (int width : {0, 1, 15, 16, 17, 31, 32, 33, 100, 257}) {
        // Each buffer carries a spare byte past the row; it is compared too, so a write one past
        // the row by only one of the two paths shows as a mismatch.
        std::vector<std::uint8_t> a(3 * width + 1), b, fast(3 * width + 1), plain(3 * width + 1);
        for (auto& v : a) v = static_cast<std::uint8_t>(rng());
        b = a;
        for (int x = 0; x < width; ++x)
            if (rng() % 3 == 0) b[3 * x + rng() % 3] += static_cast<std::uint8_t>(1 + rng() % 255);
        for (int tolerance : {0, 1, 2, 16, 127, 128, 129, 254, 255})
            for (bool reverse : {false, true}) {
                // Distinct background channels make a swapped channel order visible in the output.
                const TBgrPixel bg{1, 2, 3};
                const int fastEqual = ExtractRow(a.data(), b.data(), fast.data(), width, reverse, bg, tolerance);
                const int plainEqual = ExtractRowPlain(a.data(), b.data(), plain.data(), width, reverse, bg, tolerance);
                EXPECT_EQ(fast, plain) << "width " << width << " reverse " << reverse << " tolerance " << tolerance;
                EXPECT_EQ(fastEqual, plainEqual) << "width " << width << " tolerance " << tolerance;
            }
    }
}

// A pixel pair agrees when no channel differs by more than the tolerance, in
// either direction of the difference; both rows judge alike.
TEST(Extract, ToleranceBoundaries) {
    struct Case {
        std::uint8_t a[3], b[3];
        int tolerance;
        bool equal;
    };
    // The last pair differs by 128 in blue (200 - 72), so tolerance 127 rejects it and 128 accepts
    // it; {8, 21, 29} against {10, 20, 30} differs by at most 2.
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}, 0, true},  {{10, 20, 30}, {10, 20, 31}, 0, false},
        {{10, 20, 30}, {10, 20, 31}, 1, true},  {{10, 20, 30}, {9, 20, 30}, 1, true},
        {{10, 20, 30}, {12, 20, 30}, 1, false}, {{10, 20, 30}, {8, 21, 29}, 2, true},
        {{0, 0, 0}, {255, 0, 0}, 254, false},   {{0, 0, 0}, {255, 255, 255}, 255, true},
        {{200, 0, 0}, {72, 0, 0}, 127, false},  {{200, 0, 0}, {72, 0, 0}, 128, true},
    };
    for (const auto& c : cases) {
        // 17 copies: 16 through the vectorised block, one through its tail.
        std::vector<std::uint8_t> a, b, out(3 * 17);
        for (int i = 0; i < 17; ++i) {
            a.insert(a.end(), c.a, c.a + 3);
            b.insert(b.end(), c.b, c.b + 3);
        }
        const TBgrPixel bg{7, 7, 7};
        EXPECT_EQ(ExtractRow(a.data(), b.data(), out.data(), 17, false, bg, c.tolerance), c.equal ? 17 : 0)
            << int(c.a[0]) << " vs " << int(c.b[0]) << " at " << c.tolerance;
        // Byte 3 * 16 is the blue byte of the seventeenth pixel, the one handled by the tail: a's
        // blue if it agrees, otherwise the background's 7.
        EXPECT_EQ(out[3 * 16], c.equal ? c.a[0] : 7);
        // The operands are swapped here so the plain row also sees the difference in the other
        // direction.
        EXPECT_EQ(ExtractRowPlain(b.data(), a.data(), out.data(), 17, false, bg, c.tolerance), c.equal ? 17 : 0);
    }
}

// 20 x 3 gives 60 pixels; XOR by 4 and by 1 change a byte by exactly 4 and 1.
TEST(Extract, CountsAgreeingPixels) {
    TBitmap a, b, clip;
    Fill(a, 20, 3, 9);
    b.Assign(a);
    b.ScanLine(0)[0] ^= 4;       // (0, 0) differs by 4 in blue
    b.ScanLine(2)[3 * 19] ^= 1;  // (19, 2) differs by 1
    std::uint64_t equal = 0;
    // At tolerance 0 both changed pixels differ (58); at 1 the pixel off by one agrees (59); at 4
    // both agree (60). Reverse mode does not change the count.
    ASSERT_EQ(CompareImages(a, b, "clWhite", false, clip, 0, &equal), TCompareResult::crDone);
    EXPECT_EQ(equal, 58u);
    ASSERT_EQ(CompareImages(a, b, "clWhite", true, clip, 1, &equal), TCompareResult::crDone);
    EXPECT_EQ(equal, 59u);
    ASSERT_EQ(CompareImages(a, b, "clWhite", false, clip, 4, &equal), TCompareResult::crDone);
    EXPECT_EQ(equal, 60u);
}

TEST(Extract, InPlaceGivesTheCopyingResult) {
    // Rows long enough for the vectorised block and its tail; some pixels
    // equal, some within a tolerance, some far apart.
    struct Case {
        bool reverse;
        int tolerance;
    } cases[] = {{false, 0}, {true, 0}, {false, 3}, {true, 40}};
    for (const auto& c : cases) {
        TBitmap a, b, clip, inPlace;
        Fill(a, 37, 5, 11);
        b.Assign(a);
        for (int y = 0; y < 5; ++y)
            for (int i = 0; i < 3 * 37; i += 2 * y + 5)
                b.ScanLine(y)[i] = static_cast<std::uint8_t>(a.ScanLine(y)[i] + i % 7 * 9);
        // inPlace starts as a copy of a and is overwritten with the result, which must match the
        // copying call's clip byte for byte.
        inPlace.Assign(a);
        std::uint64_t equal = 0, equalInPlace = 0;
        ASSERT_EQ(CompareImages(a, b, "clRed", c.reverse, clip, c.tolerance, &equal), TCompareResult::crDone);
        ASSERT_EQ(CompareImagesInPlace(inPlace, b, "clRed", c.reverse, c.tolerance, &equalInPlace),
                  TCompareResult::crDone);
        EXPECT_EQ(equalInPlace, equal);
        // The two bounds ensure the rows mix agreeing and differing pixels.
        EXPECT_GT(equal, 0u);
        EXPECT_LT(equal, 37u * 5);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(std::memcmp(inPlace.ScanLine(y), clip.ScanLine(y), 3 * 37), 0)
                << "row " << y << ", reverse " << c.reverse << ", tolerance " << c.tolerance;
    }
}

TEST(Extract, InPlaceChecksChangeNothing) {
    TBitmap empty, a, wide, copy;
    Fill(a, 4, 3, 1);
    Fill(wide, 5, 3, 3);
    copy.Assign(a);
    EXPECT_EQ(CompareImagesInPlace(a, empty, "clWhite", false), TCompareResult::crNotLoaded);
    EXPECT_EQ(CompareImagesInPlace(empty, a, "clWhite", false), TCompareResult::crNotLoaded);
    EXPECT_EQ(CompareImagesInPlace(a, wide, "clWhite", false), TCompareResult::crSizeMismatch);
    // copy has a's size and content, so only the colour text can fail here.
    EXPECT_THROW(CompareImagesInPlace(a, copy, "nocolour", false), EConvertError);
    // Every refusal leaves a unchanged byte for byte.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(a.ScanLine(y), copy.ScanLine(y), 12), 0);
}
