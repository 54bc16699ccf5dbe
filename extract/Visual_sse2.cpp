// MatchRow on 16 pixels (48 bytes, three vectors) at a time: a block whose
// bytes are all equal agrees under any rule and is marked at once; in the
// other blocks, the pixels whose three bytes are equal are marked, and only
// the rest are measured one by one, through a cache of their colours
// (TLabCache).
// Screenshots differ in few places, so most blocks take the first path.
#include <emmintrin.h>

#include <cstring>

#include "extract/Visual.h"

namespace quirn {

namespace {

bool Agree(const std::uint8_t* a, const std::uint8_t* b, const TPixelMatch& match) {
    if (!match.UsesThreshold()) return match.Agree(a, b);
    thread_local TLabCache cache;
    return HyAbDistance(cache.Of(a), cache.Of(b)) <= match.Threshold;
}

}  // namespace

int MatchRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width, const TPixelMatch& match) {
    int agree = 0;
    int x = 0;
    for (; x + 16 <= width; x += 16, a += 48, b += 48, classes += 16) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 3; ++k) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))))
                    << (16 * k);
        }

        if (bits == 0xFFFFFFFFFFFFull) {
            std::memset(classes, pcEqual, 16);
            agree += 16;
            continue;
        }
        for (int i = 0; i < 16; ++i) {
            const bool same = ((bits >> (3 * i)) & 7) == 7 || Agree(a + 3 * i, b + 3 * i, match);
            classes[i] = same ? pcEqual : pcDiffer;
            agree += same;
        }
    }
    return agree + MatchRowPlain(a, b, classes, width - x, match);
}

}  // namespace quirn
