// The search for the darkest and the brightest neighbour with SSE2: the
// eight neighbours' lumas two at a time in double lanes (the same products
// and sums as Luma, so the same values to the last bit), then the equal
// ones, the smallest and the largest difference, and the first neighbour
// holding each, without a branch per neighbour.
#include "extract/FastKernels.h"

#include "extract/Perceived.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirn {

#ifdef __SSE2__

namespace {

// The neighbours column by column, as the plain search visits them.
constexpr int kDx[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDy[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

__m128i Load3(const std::uint8_t* p) { return _mm_cvtsi32_si128(p[0] | (p[1] << 8) | (p[2] << 16)); }

// The lumas of pixels p and q, in the low and the high lane.
__m128d LumaPair(const std::uint8_t* p, const std::uint8_t* q) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_unpacklo_epi8(Load3(p), Load3(q)), zero);  // p0 q0 p1 q1 p2 q2
    const __m128i low = _mm_unpacklo_epi16(words, zero), high = _mm_unpackhi_epi16(words, zero);
    const __m128d blue = _mm_cvtepi32_pd(low), green = _mm_cvtepi32_pd(_mm_srli_si128(low, 8));
    const __m128d red = _mm_cvtepi32_pd(high);
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.29889531), red), _mm_mul_pd(_mm_set1_pd(0.58662247), green)),
                      _mm_mul_pd(_mm_set1_pd(0.11448223), blue));
}

// Bit i set where lane i of the four vectors (neighbour i) equals value.
int LanesEqual(const __m128d d[4], __m128d value) {
    int bits = 0;
    for (int k = 0; k < 4; ++k) bits |= _mm_movemask_pd(_mm_cmpeq_pd(d[k], value)) << (2 * k);
    return bits;
}

}  // namespace

bool NeighbourExtremesSse2(const TPixelView& picture, int x, int y, TNeighbourExtremes& e) {
    if (x == 0 || y == 0 || x == picture.Width - 1 || y == picture.Height - 1) return false;
    const __m128d centre = _mm_set1_pd(Luma(picture.At(x, y)));
    __m128d d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = _mm_sub_pd(
            LumaPair(picture.At(x + kDx[2 * k], y + kDy[2 * k]), picture.At(x + kDx[2 * k + 1], y + kDy[2 * k + 1])),
            centre);
    e = {};
    // More than two as bright as the pixel: a bit is left when the lowest two are cleared.
    int equal = LanesEqual(d, _mm_setzero_pd());
    equal &= equal - 1;
    equal &= equal - 1;
    if (equal != 0) return true;
    __m128d lo = _mm_min_pd(_mm_min_pd(d[0], d[1]), _mm_min_pd(d[2], d[3]));
    __m128d hi = _mm_max_pd(_mm_max_pd(d[0], d[1]), _mm_max_pd(d[2], d[3]));
    lo = _mm_min_pd(lo, _mm_unpackhi_pd(lo, lo));
    hi = _mm_max_pd(hi, _mm_unpackhi_pd(hi, hi));
    if (!(_mm_cvtsd_f64(lo) < 0 && _mm_cvtsd_f64(hi) > 0)) return true;
    const int dark = __builtin_ctz(static_cast<unsigned>(LanesEqual(d, _mm_unpacklo_pd(lo, lo))));
    const int bright = __builtin_ctz(static_cast<unsigned>(LanesEqual(d, _mm_unpacklo_pd(hi, hi))));
    e = {true, x + kDx[dark], y + kDy[dark], x + kDx[bright], y + kDy[bright]};
    return true;
}

#else

bool NeighbourExtremesSse2(const TPixelView&, int, int, TNeighbourExtremes&) { return false; }

#endif

}  // namespace quirn
