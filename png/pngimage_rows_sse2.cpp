// Red and blue trading places in rows of 3-byte pixels with SSE2, 48
// bytes (sixteen pixels) at a time; the plain loop in pngimage_rows.cpp
// does the rest of the row and is the reference this is tested against.
#include "png/pngimage_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirn {

#ifdef __SSE2__

namespace {

// Which bytes of 16, starting `phase` bytes into a pixel, are the pixel's
// first (`which` 0), second (1) or third (2).
__m128i PixelByteMask(int phase, int which) {
    alignas(16) std::uint8_t mask[16];
    for (int j = 0; j < 16; ++j) mask[j] = (phase + j) % 3 == which ? 0xFF : 0;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
}

}  // namespace

// Sixteen pixels (48 bytes) at a time: each byte takes the one two ahead
// (first of a pixel), stays (second) or takes the one two behind (third),
// the shifted copies reaching into the neighbouring 16 bytes.
std::int64_t SwapRgbSse2(const std::uint8_t* from, std::uint8_t* to, std::int64_t n) {
    static const __m128i first[3] = {PixelByteMask(0, 0), PixelByteMask(1, 0), PixelByteMask(2, 0)};
    static const __m128i second[3] = {PixelByteMask(0, 1), PixelByteMask(1, 1), PixelByteMask(2, 1)};
    static const __m128i third[3] = {PixelByteMask(0, 2), PixelByteMask(1, 2), PixelByteMask(2, 2)};
    std::int64_t i = 0;
    for (; i + 48 <= n; i += 48) {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32))};
        for (int k = 0; k < 3; ++k) {
            __m128i ahead = _mm_srli_si128(v[k], 2), behind = _mm_slli_si128(v[k], 2);
            if (k < 2) ahead = _mm_or_si128(ahead, _mm_slli_si128(v[k + 1], 14));
            if (k > 0) behind = _mm_or_si128(behind, _mm_srli_si128(v[k - 1], 14));
            const __m128i out =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(ahead, first[k]), _mm_and_si128(v[k], second[k])),
                             _mm_and_si128(behind, third[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16 * k), out);
        }
    }
    return i;
}

#else

std::int64_t SwapRgbSse2(const std::uint8_t*, std::uint8_t*, std::int64_t) { return 0; }

#endif

}  // namespace quirn
