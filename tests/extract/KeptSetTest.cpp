// The kept set of a piece: widening against a plain neighbourhood search,
// the box, painting and cutting, and the choice of a free background colour.
#include <gtest/gtest.h>

#include <random>

#include "extract/KeptSet.h"
#include "extract/KeyColour.h"

using namespace quirn;

namespace {

TKeptSet RandomSet(int w, int h, int oneIn, unsigned seed) {
    std::mt19937 random(seed);
    TKeptSet kept{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (auto& k : kept.Kept) k = random() % oneIn == 0;
    return kept;
}

// Kept when a kept pixel lies within radius in both directions.
TKeptSet GrownByHand(const TKeptSet& in, int radius) {
    TKeptSet out = in;
    for (int y = 0; y < in.Height; ++y)
        for (int x = 0; x < in.Width; ++x) {
            bool any = false;
            for (int v = std::max(0, y - radius); v <= std::min(in.Height - 1, y + radius); ++v)
                for (int u = std::max(0, x - radius); u <= std::min(in.Width - 1, x + radius); ++u)
                    any = any || in.Row(v)[u];
            out.Row(y)[x] = any;
        }
    return out;
}

void Fill(TBitmap& picture, int w, int h, TBgrPixel colour) {
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = colour.Blue, p[1] = colour.Green, p[2] = colour.Red;
        }
}

void Put(TBitmap& picture, int x, int y, TBgrPixel colour) {
    std::uint8_t* p = picture.ScanLine(y) + 3 * x;
    p[0] = colour.Blue, p[1] = colour.Green, p[2] = colour.Red;
}

}  // namespace

TEST(KeptSet, GrowingMatchesTheSquareNeighbourhood) {
    struct Case {
        int w, h, oneIn, radius;
    } cases[] = {{1, 1, 1, 3},   {17, 9, 23, 0}, {17, 9, 23, 1},   {17, 9, 23, 2},
                 {31, 7, 60, 5}, {5, 40, 9, 64}, {64, 64, 300, 3}, {12, 12, 1000000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
        const TKeptSet in = RandomSet(c.w, c.h, c.oneIn, static_cast<unsigned>(c.w * 131 + c.radius));
        TKeptSet grown = in;
        GrowKept(grown, c.radius);
        EXPECT_EQ(grown.Kept, GrownByHand(in, c.radius).Kept);
    }
}

TEST(KeptSet, TheBoxHoldsEveryKeptPixelAndNoMore) {
    TKeptSet kept{100, 80, std::vector<std::uint8_t>(8000)};
    EXPECT_TRUE(KeptBox(kept).Empty());
    // A 40 x 30 change at (30, 20), widened by 2: 44 x 34 at (28, 18).
    for (int y = 20; y < 50; ++y)
        for (int x = 30; x < 70; ++x) kept.Row(y)[x] = 1;
    TPieceBox box = KeptBox(kept);
    EXPECT_EQ((std::array{box.X, box.Y, box.Width, box.Height}), (std::array{30, 20, 40, 30}));
    GrowKept(kept, 2);
    box = KeptBox(kept);
    EXPECT_EQ((std::array{box.X, box.Y, box.Width, box.Height}), (std::array{28, 18, 44, 34}));
    // Corners: the box reaches the picture's edges and is clipped there.
    TKeptSet corners{100, 80, std::vector<std::uint8_t>(8000)};
    corners.Row(0)[99] = corners.Row(79)[0] = 1;
    GrowKept(corners, 3);
    box = KeptBox(corners);
    EXPECT_EQ((std::array{box.X, box.Y, box.Width, box.Height}), (std::array{0, 0, 100, 80}));
    EXPECT_EQ(corners.Count(), 2u * 4 * 4);
}

TEST(KeptSet, PaintsTheRestAndCutsThePiece) {
    TBitmap picture;
    Fill(picture, 6, 5, {10, 20, 30});
    Put(picture, 4, 3, {1, 2, 3});
    TKeptSet kept{6, 5, std::vector<std::uint8_t>(30)};
    kept.Row(3)[4] = kept.Row(1)[2] = 1;
    PaintUnkept(picture, kept, {255, 255, 255});
    EXPECT_EQ(CountColour(picture, {255, 255, 255}), 28u);
    TBitmap piece;
    CutPiece(picture, KeptBox(kept), piece);
    ASSERT_EQ(piece.Width(), 3);
    ASSERT_EQ(piece.Height(), 3);
    EXPECT_EQ(piece.ScanLine(2)[6], 1);  // (4, 3) is (2, 2) of the piece
    EXPECT_EQ(piece.ScanLine(0)[0], 30 - 20);
    EXPECT_EQ(piece.ScanLine(0)[3], 255);
}

TEST(KeyColour, CollisionsAndAFreeColour) {
    const TBgrPixel white{255, 255, 255}, fuchsia{255, 0, 255};
    TBitmap picture;
    Fill(picture, 4, 4, white);
    TKeptSet kept{4, 4, std::vector<std::uint8_t>(16, 1)};
    kept.Row(0)[0] = 0;
    // Every kept pixel is white: 15 collide; fuchsia is free.
    EXPECT_EQ(KeyCollisions(picture, white, kept.Count()), 15u);
    auto free = FreeBackground(picture, kept, white);
    ASSERT_TRUE(free);
    EXPECT_EQ((std::array{free->Blue, free->Green, free->Red}), (std::array<std::uint8_t, 3>{255, 0, 255}));
    // A preferred colour no kept pixel has is kept; an unkept pixel of it does not count.
    Put(picture, 0, 0, {1, 2, 3});
    free = FreeBackground(picture, kept, {1, 2, 3});
    EXPECT_EQ(free->Red, 3);
    // Every listed colour taken: the cube is searched.
    const TBgrPixel listed[] = {fuchsia,     {0, 255, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 0},
                                {0, 0, 255}, {0, 0, 0},   {127, 0, 254}, {1, 254, 127}, white};
    for (int i = 0; i < 10; ++i) Put(picture, i % 4, i / 4, listed[i]);
    Put(picture, 2, 2, {0, 0, 1});  // red 1: the cube's colour after black
    kept.Row(0)[0] = 1;
    free = FreeBackground(picture, kept, white);
    ASSERT_TRUE(free);
    EXPECT_EQ((std::array{free->Blue, free->Green, free->Red}), (std::array<std::uint8_t, 3>{0, 0, 2}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
            EXPECT_FALSE(p[0] == free->Blue && p[1] == free->Green && p[2] == free->Red) << x << "," << y;
        }
}
