// The one agreement rule: with or without the colour cache (hits and misses
// alike), and through the plain rows of both comparisons, a pixel pair
// agrees or not the same way.
#include <gtest/gtest.h>

#include <random>

#include "extract/Agree.h"
#include "extract/Extract.h"
#include "extract/Visual.h"

using namespace quirn;

TEST(Agree, CacheAndBothRowsDecideAsTheRule) {
    std::mt19937 rng(21);
    const TPixelMatch rules[] = {{-1, 0}, {-1, 1}, {-1, 3}, {-1, 255}, {0, 0}, {0.01, 0}, {0.1, 0}, {1, 0}};
    TLabCache cache;
    int agreeing = 0, differing = 0;
    for (int i = 0; i < 3000; ++i) {
        std::uint8_t p[3], q[3];
        // A few colours, so that the cache is met again, and near pairs.
        for (int k = 0; k < 3; ++k) p[k] = q[k] = static_cast<std::uint8_t>(i % 3 ? rng() % 4 * 60 : rng());
        if (i % 4) q[rng() % 3] += static_cast<std::uint8_t>(i % 4 == 1 ? 1 + rng() % 3 : rng());
        for (const TPixelMatch& match : rules) {
            const bool agree = Agree(p, q, match);
            EXPECT_EQ(Agree(p, q, match, &cache), agree);
            EXPECT_EQ(Agree(q, p, match, &cache), agree);
            std::uint8_t cls = 0;
            EXPECT_EQ(MatchRowPlain(p, q, &cls, 1, match), agree ? 1 : 0);
            EXPECT_EQ(cls, agree ? pcEqual : pcDiffer);
            if (!match.UsesThreshold()) {
                std::uint8_t out[3];
                EXPECT_EQ(ExtractRowPlain(p, q, out, 1, false, {}, match.Tolerance), agree ? 1 : 0);
            }
            (agree ? agreeing : differing)++;
        }
    }
    EXPECT_GT(agreeing, 1000);
    EXPECT_GT(differing, 1000);
}

// Any two colours, among them pairs whose colours share an entry of the
// cache (one in about 4096): the cache never makes them agree.
TEST(Agree, CachedColoursOfOneEntryStayApart) {
    std::mt19937 rng(4);
    TLabCache cache;
    const TPixelMatch match{0.1, 0};
    for (int i = 0; i < 40000; ++i) {
        const std::uint8_t p[3] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                   static_cast<std::uint8_t>(rng())};
        const std::uint8_t q[3] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                   static_cast<std::uint8_t>(rng())};
        ASSERT_EQ(Agree(p, q, match, &cache), Agree(p, q, match)) << i;
    }
}
