// The classes of the visual comparison: threshold, ignored regions and
// masks, shifts, anti-aliasing, and the pictures drawn from the classes.
// The threshold and the detector are held against pixelmatch in the
// command-line tests; here the boundaries and the fast row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "extract/AntiAliased.h"
#include "extract/Visual.h"
#include "platform/SysUtils.h"

using namespace quirn;

namespace {

void Paint(TBitmap& b, int w, int h, TColor colour) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, colour);
}

TPixelCounts Classify(const TBitmap& a, const TBitmap& b, const TVisualRules& rules, TClassMap* map = nullptr) {
    TPixelCounts counts;
    TClassMap classes = ClassifyPixels(a, b, rules, counts);
    if (map) *map = std::move(classes);
    return counts;
}

}  // namespace

// Black and white are 1 apart (a rounding above it, as in pixelmatch, whose
// threshold 1 still tells them apart).
TEST(Visual, ThresholdZeroIsExactMatching) {
    std::mt19937 rng(3);
    const TPixelMatch exact{0, 0}, all{1, 0};
    for (int i = 0; i < 2000; ++i) {
        std::uint8_t p[3], q[3];
        for (int k = 0; k < 3; ++k) p[k] = q[k] = static_cast<std::uint8_t>(rng());
        if (i % 2) q[rng() % 3] += static_cast<std::uint8_t>(1 + rng() % 4);
        EXPECT_EQ(Agree(p, q, exact), i % 2 == 0);
        EXPECT_TRUE(Agree(p, q, all) || PerceivedDistance(p, q) > 1);
    }
    const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    EXPECT_NEAR(PerceivedDistance(black, white), 1.0, 1e-7);
    EXPECT_FALSE(Agree(black, white, TPixelMatch{0.999, 0}));
}

// Rows of every width and mix of equal, nearly equal and distant pixels,
// of any colours or of a few (which the fast row meets again in its cache):
// the fast row classifies as the plain one, under thresholds and tolerances.
TEST(Visual, FastMatchRowAgreesWithPlainRow) {
    std::mt19937 rng(8);
    for (int width : {0, 1, 15, 16, 17, 47, 48, 100, 1000}) {
        std::vector<std::uint8_t> a(3 * width + 1), b, fast(width + 1), plain(width + 1);
        for (auto& v : a) v = static_cast<std::uint8_t>(width % 2 ? rng() : rng() % 3 * 100);
        b = a;
        for (int x = 0; x < width; ++x)
            if (rng() % 3 == 0) b[3 * x + rng() % 3] += static_cast<std::uint8_t>(width % 2 ? 1 + rng() % 4 : 100);
        for (const TPixelMatch match :
             {TPixelMatch{0, 0}, TPixelMatch{0.01, 0}, TPixelMatch{0.1, 0}, TPixelMatch{-1, 0}, TPixelMatch{-1, 3}}) {
            EXPECT_EQ(MatchRow(a.data(), b.data(), fast.data(), width, match),
                      MatchRowPlain(a.data(), b.data(), plain.data(), width, match))
                << width;
            EXPECT_EQ(fast, plain) << "width " << width << " threshold " << match.Threshold;
        }
    }
}

// 10 x 8 pictures that differ everywhere: the ignored rectangles, clipped.
TEST(Visual, IgnoredRectanglesAreClipped) {
    TBitmap a, b;
    Paint(a, 10, 8, clBlack);
    Paint(b, 10, 8, clWhite);
    struct Case {
        std::vector<TRegion> regions;
        std::uint64_t ignored;
    };
    const Case cases[] = {
        {{{0, 0, 10, 8}}, 80},
        {{{-3, -3, 5, 5}}, 4},
        {{{8, 6, 5, 5}}, 4},
        {{{20, 20, 3, 3}}, 0},
        {{{-9, -9, 3, 3}}, 0},
        {{{-5, 2, 100, 1}}, 10},
        {{{3, 3, 0, 4}}, 0},
        {{{0, 0, 2, 2}, {1, 1, 2, 2}}, 7},
        {{{2147483000, 0, 2147483000, 8}}, 0},
        {{{-2147483647, 0, 2147483647, 8}}, 0},
    };
    for (const auto& c : cases) {
        TVisualRules rules;
        rules.Ignore = c.regions;
        const TPixelCounts counts = Classify(a, b, rules);
        EXPECT_EQ(counts.Ignored, c.ignored) << c.regions[0].X << "," << c.regions[0].Y;
        EXPECT_EQ(counts.Differing, 80 - c.ignored);
        EXPECT_EQ(counts.Agreeing() + counts.Differing, 80u);
    }
}

TEST(Visual, MaskIgnoresNonBlackAndMustHaveThePicturesSize) {
    TBitmap a, b, mask, small;
    Paint(a, 6, 4, clBlack);
    Paint(b, 6, 4, clWhite);
    Paint(mask, 6, 4, clBlack);
    mask.SetPixel(2, 1, RGBColor(0, 0, 1));  // the faintest blue is not black
    mask.SetPixel(5, 3, clWhite);
    TVisualRules rules;
    rules.Mask = &mask;
    TClassMap map;
    const TPixelCounts counts = Classify(a, b, rules, &map);
    EXPECT_EQ(counts.Ignored, 2u);
    EXPECT_EQ(map.Row(1)[2], pcIgnored);
    EXPECT_EQ(map.Row(3)[5], pcIgnored);
    EXPECT_EQ(map.Row(3)[4], pcDiffer);

    Paint(small, 6, 5, clWhite);
    rules.Mask = &small;
    try {
        Classify(a, b, rules);
        ADD_FAILURE() << "a mask of another size was taken";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "the mask is 6x5, the pictures are 6x4");
    }
    TBitmap empty;
    EXPECT_THROW(Classify(a, small, TVisualRules{}), Exception);  // pictures of two sizes
    EXPECT_THROW(Classify(empty, empty, TVisualRules{}), Exception);
}

// A dark square moved by (dx, dy): within a shift of N at Chebyshev distance
// every pixel finds its match; one pixel farther, the edges do not.
TEST(Visual, ShiftsByChebyshevDistance) {
    struct Case {
        int dx, dy, shift;
        bool allAgree;
    };
    const Case cases[] = {{1, 0, 1, true}, {1, 1, 1, true},  {2, 1, 1, false}, {2, 2, 2, true},
                          {0, 3, 3, true}, {3, 3, 2, false}, {1, 0, 0, false}};
    for (const auto& c : cases) {
        TBitmap a, b;
        Paint(a, 20, 20, clWhite);
        Paint(b, 20, 20, clWhite);
        for (int y = 6; y < 12; ++y)
            for (int x = 6; x < 12; ++x) {
                a.SetPixel(x, y, RGBColor(30, 60, 90));
                b.SetPixel(x + c.dx, y + c.dy, RGBColor(30, 60, 90));
            }
        TVisualRules rules;
        rules.Shift = c.shift;
        const TPixelCounts counts = Classify(a, b, rules);
        EXPECT_EQ(counts.Differing == 0, c.allAgree) << c.dx << "," << c.dy << " shift " << c.shift;
        if (c.shift == 0) {
            EXPECT_EQ(counts.Shifted, 0u);
        }
        if (c.allAgree) {
            EXPECT_GT(counts.Shifted, 0u);
        }
    }
}

TEST(Visual, ShiftZeroIsNoShift) {
    TBitmap a, b;
    Paint(a, 9, 9, clWhite);
    Paint(b, 9, 9, clWhite);
    a.SetPixel(4, 4, clBlack);
    b.SetPixel(5, 4, clBlack);
    TVisualRules none, zero;
    zero.Shift = 0;
    TClassMap m1, m2;
    Classify(a, b, none, &m1);
    Classify(a, b, zero, &m2);
    EXPECT_EQ(m1.Classes, m2.Classes);
    TVisualRules one;
    one.Shift = 1;
    EXPECT_EQ(Classify(a, b, one).Shifted, 2u);
}

// A black-to-white edge with one grey pixel between the flats: the grey
// pixel is anti-aliased; a lone grey dot in a flat area is not.
TEST(Visual, AntiAliasedEdgeIsAcceptedAndDrawnYellow) {
    TBitmap a, b;
    Paint(a, 8, 5, clWhite);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) a.SetPixel(x, y, clBlack);
    b.Assign(a);
    a.SetPixel(3, 2, clGray);    // edge pixel, grey in picture 1 only
    b.SetPixel(6, 2, clSilver);  // a dot in the white area
    EXPECT_TRUE(IsAntiAliased(TPixelView(a), TPixelView(b), 3, 2));
    EXPECT_FALSE(IsAntiAliased(TPixelView(b), TPixelView(a), 6, 2));
    TVisualRules rules;
    rules.AntiAliasing = true;
    TClassMap map;
    const TPixelCounts counts = Classify(a, b, rules, &map);
    EXPECT_EQ(counts.AntiAliased, 1u);
    EXPECT_EQ(counts.Differing, 1u);
    EXPECT_EQ(map.Row(2)[3], pcAntiAliased);
    EXPECT_EQ(map.Row(2)[6], pcDiffer);

    TBitmap diff;
    DrawDifference(a, map, TDiffColours{}, diff);
    EXPECT_EQ(diff.Pixel(3, 2), clYellow);
    EXPECT_EQ(diff.Pixel(6, 2), clRed);
    EXPECT_EQ(diff.Pixel(0, 0), RGBColor(230, 230, 230));  // black faded
    EXPECT_EQ(diff.Pixel(7, 0), clWhite);

    // The extraction keeps every agreeing pixel, accepted ones included.
    TBitmap normal, reverse;
    normal.Assign(a);
    reverse.Assign(a);
    ExtractByClass(normal, map, false, TBgrPixel{0, 255, 0});
    ExtractByClass(reverse, map, true, TBgrPixel{0, 255, 0});
    EXPECT_EQ(normal.Pixel(3, 2), clGray);
    EXPECT_EQ(normal.Pixel(6, 2), clLime);
    EXPECT_EQ(reverse.Pixel(3, 2), clLime);
    EXPECT_EQ(reverse.Pixel(6, 2), clWhite);
    EXPECT_EQ(reverse.Pixel(0, 0), clLime);
}

// Shifts under a threshold, against a direct search with Agree,
// on pictures of a few close colours.
TEST(Visual, ShiftUnderThresholdFindsWhatADirectSearchFinds) {
    std::mt19937 rng(12);
    const TColor palette[] = {RGBColor(100, 100, 100), RGBColor(104, 100, 100), RGBColor(140, 90, 100), clWhite};
    TBitmap a, b;
    Paint(a, 23, 17, clWhite);
    Paint(b, 23, 17, clWhite);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            a.SetPixel(x, y, palette[rng() % 4]);
            b.SetPixel(x, y, palette[rng() % 4]);
        }
    for (int shift : {1, 3}) {
        TVisualRules rules;
        rules.Match = {0.02, 0};
        rules.Shift = shift;
        TClassMap map;
        Classify(a, b, rules, &map);
        int shifted = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                bool near = false;
                for (int ny = std::max(y - shift, 0); ny <= std::min(y + shift, 16); ++ny)
                    for (int nx = std::max(x - shift, 0); nx <= std::min(x + shift, 22); ++nx)
                        near = near || Agree(a.ScanLine(y) + 3 * x, b.ScanLine(ny) + 3 * nx, rules.Match);
                const bool same = Agree(a.ScanLine(y) + 3 * x, b.ScanLine(y) + 3 * x, rules.Match);
                EXPECT_EQ(map.Row(y)[x], same ? pcEqual : near ? pcShifted : pcDiffer) << x << "," << y;
                shifted += map.Row(y)[x] == pcShifted;
            }
        EXPECT_GT(shifted, 0);
    }
}

namespace {

// A picture of a few colours in patches and strokes: flat areas, equal
// neighbours and ties of brightness, as anti-aliased edges have them.
void Scribble(TBitmap& b, int w, int h, std::mt19937& rng) {
    const TColor palette[] = {clWhite, clBlack, clGray, clSilver, RGBColor(128, 128, 129), RGBColor(200, 40, 40)};
    Paint(b, w, h, clWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() % 4 == 0 || (x / 3 + y / 2) % 5 == 0) b.SetPixel(x, y, palette[rng() % 6]);
}

}  // namespace

// The vectorised neighbour search decides as the plain one at every pixel,
// on the border and in pictures one or two pixels wide or high.
TEST(Visual, FastAntiAliasingTestAgreesWithPlain) {
    std::mt19937 rng(17);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {17, 11}, {64, 40}};
    int antiAliased = 0;
    for (const auto& s : sizes) {
        TBitmap a, b;
        Scribble(a, s[0], s[1], rng);
        Scribble(b, s[0], s[1], rng);
        const TPixelView va(a), vb(b);
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x) {
                const bool plain = IsAntiAliasedPlain(va, vb, x, y);
                EXPECT_EQ(IsAntiAliased(va, vb, x, y), plain) << s[0] << "x" << s[1] << " at " << x << "," << y;
                antiAliased += plain;
            }
    }
    EXPECT_GT(antiAliased, 20);
}

// Bands of rows on several workers give the classes and counts of one.
TEST(Visual, WorkersClassifyAsOne) {
    std::mt19937 rng(5);
    TBitmap a, b, mask;
    Scribble(a, 512, 400, rng);
    Scribble(b, 512, 400, rng);
    Paint(mask, 512, 400, clBlack);
    for (int x = 0; x < 512; ++x) mask.SetPixel(x, 133, clWhite);
    TVisualRules rules;
    rules.Match = {0.05, 0};
    rules.AntiAliasing = true;
    rules.Shift = 1;
    rules.Ignore = {{100, 190, 50, 30}};
    rules.Mask = &mask;
    TClassMap one, three;
    rules.Threads = 1;
    const TPixelCounts c1 = Classify(a, b, rules, &one);
    rules.Threads = 3;
    const TPixelCounts c3 = Classify(a, b, rules, &three);
    EXPECT_EQ(one.Classes, three.Classes);
    EXPECT_EQ(c1.Equal, c3.Equal);
    EXPECT_EQ(c1.Differing, c3.Differing);
    EXPECT_EQ(c1.AntiAliased, c3.AntiAliased);
    EXPECT_EQ(c1.Shifted, c3.Shifted);
    EXPECT_EQ(c1.Ignored, c3.Ignored);
    EXPECT_GT(c1.AntiAliased, 0u);
    EXPECT_GT(c1.Shifted, 0u);
    EXPECT_EQ(c1.Ignored, 50u * 30 + 512);
    EXPECT_EQ(c1.Agreeing() + c1.Differing, 512u * 400);
}
