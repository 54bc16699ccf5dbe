// MatchRow's blocks of 16 pixels (48 bytes, three vectors): a block whose
// bytes are all equal agrees under any rule and is marked at once; in the
// other blocks, the pixels whose three bytes are equal are marked, and only
// the rest are measured: under a threshold with the colours from the
// thread's cache and the distances two at a time (the same operations as
// HyAbDistance, so the same values), else by Agree.
// Screenshots differ in few places, so most blocks take the first path.
#include "extract/FastKernels.h"

#include <cstring>

#include "extract/Visual.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirn {

#ifdef __SSE2__

namespace {

// Bit 3i + k set where byte k of pixel i is equal in a and b.
std::uint64_t EqualBytes(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 3; ++k) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))))
                << (16 * k);
    }
    return bits;
}

// Whether each of the n pixels (offsets in the block) is within the threshold.
void MeasureDistances(const std::uint8_t* a, const std::uint8_t* b, const int* pixel, int n, double threshold,
                      TLabCache& cache, bool* within) {
    alignas(16) double dl[16] = {}, da[16] = {}, db[16] = {};
    for (int j = 0; j < n; ++j) {
        const TLab p = cache.Of(a + 3 * pixel[j]);  // a copy: q's colour may take its entry
        const TLab& q = cache.Of(b + 3 * pixel[j]);
        dl[j] = p.L - q.L, da[j] = p.A - q.A, db[j] = p.B - q.B;
    }
    const __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(threshold);
    for (int j = 0; j < n; j += 2) {
        const __m128d l = _mm_andnot_pd(sign, _mm_load_pd(dl + j));
        const __m128d u = _mm_load_pd(da + j), v = _mm_load_pd(db + j);
        const __m128d distance = _mm_add_pd(l, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(u, u), _mm_mul_pd(v, v))));
        const int bits = _mm_movemask_pd(_mm_cmple_pd(distance, limit));
        within[j] = bits & 1;
        within[j + 1] = bits >> 1;
    }
}

// A block with unequal bytes; returns how many of its pixels agree.
int MatchMixedBlock(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t bits, std::uint8_t* classes,
                    const TPixelMatch& match, TLabCache& cache) {
    int pixel[16], n = 0;
    for (int i = 0; i < 16; ++i) {
        const bool equal = ((bits >> (3 * i)) & 7) == 7;
        classes[i] = equal ? pcEqual : pcDiffer;
        if (!equal) pixel[n++] = i;
    }
    bool within[16];
    if (match.UsesThreshold()) {
        MeasureDistances(a, b, pixel, n, match.Threshold, cache, within);
    } else {
        for (int j = 0; j < n; ++j) within[j] = Agree(a + 3 * pixel[j], b + 3 * pixel[j], match);
    }
    int agree = 16 - n;
    for (int j = 0; j < n; ++j)
        if (within[j]) classes[pixel[j]] = pcEqual, ++agree;
    return agree;
}

}  // namespace

int MatchBlocksSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width,
                    const TPixelMatch& match, int& agree) {
    TLabCache& cache = ThreadLabCache();
    agree = 0;
    int x = 0;
    for (; x + 16 <= width; x += 16, a += 48, b += 48, classes += 16) {
        const std::uint64_t bits = EqualBytes(a, b);
        if (bits == 0xFFFFFFFFFFFFull) {
            std::memset(classes, pcEqual, 16);
            agree += 16;
        } else {
            agree += MatchMixedBlock(a, b, bits, classes, match, cache);
        }
    }
    return x;
}

#else

int MatchBlocksSse2(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, const TPixelMatch&, int& agree) {
    agree = 0;
    return 0;
}

#endif

}  // namespace quirn
