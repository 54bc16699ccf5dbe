// Reversing the Sub, Average and Paeth filters for 3-, 4-, 6- and 8-byte
// pixels (8 and 16 bits per sample) with SSE2: one pixel per step in one
// register (Paeth in 16-bit lanes), stored with exactly its own bytes and
// never loaded past the row. Each pixel depends on the one to its left, so
// the gain is in doing the pixel's bytes together and Paeth's choice
// without branches.
#include <cstring>

#include "png/pngimage_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirn {

#ifdef __SSE2__

namespace {

// A pixel's bytes in the low lanes of a register. Where the row has them,
// one plain load of 4 bytes (pixels of 3 or 4) or 8 (pixels of 6 or 8),
// whose extra bytes belong to the next pixel and no lane result depends on:
// building the value byte by byte in memory would stall the load after it.
template <int D>
__m128i LoadPixel(const std::uint8_t* p, bool wholeLoad) {
    if constexpr (D <= 4) {
        std::uint32_t v = 0;
        if (wholeLoad) std::memcpy(&v, p, 4);
        else std::memcpy(&v, p, D);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    } else {
        if (wholeLoad) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        std::uint8_t bytes[16] = {};
        std::memcpy(bytes, p, D);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
}

template <int D>
void StorePixel(std::uint8_t* p, __m128i v) {
    std::uint8_t bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
    std::memcpy(p, bytes, D);
}

// Bytes one load takes: whole when that many are left in the row.
template <int D>
constexpr std::size_t LoadSize = D <= 4 ? 4 : 8;

inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The whole pixels of the row; returns how many bytes were done.
template <int D>
std::size_t UnfilterPixels(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;  // the left and upper-left pixels, as bytes or 16-bit lanes
    std::size_t i = 0;
    for (; i + D <= size; i += D) {
        const bool wholeLoad = i + LoadSize<D> <= size;
        const __m128i x = LoadPixel<D>(row + i, wholeLoad);
        const __m128i b = LoadPixel<D>(prev + i, wholeLoad);
        if (filter == 1) {
            a = _mm_add_epi8(x, a);
        } else if (filter == 3) {
            // avg_epu8 rounds up: take off the carried half where a + b is odd.
            const __m128i floor =
                _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
            a = _mm_add_epi8(x, floor);
        } else {
            const __m128i b16 = _mm_unpacklo_epi8(b, zero);
            const __m128i pa = _mm_sub_epi16(b16, c), pb = _mm_sub_epi16(a, c);
            const __m128i pc = Abs16(_mm_add_epi16(pa, pb));
            const __m128i absA = Abs16(pa), absB = Abs16(pb);
            const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(absA, absB));
            // Ties go to left, then above, then upper-left.
            __m128i nearest = Select(_mm_cmpeq_epi16(smallest, pc), c, a);
            nearest = Select(_mm_cmpeq_epi16(smallest, absB), b16, nearest);
            nearest = Select(_mm_cmpeq_epi16(smallest, absA), a, nearest);
            const __m128i result = _mm_add_epi8(x, _mm_packus_epi16(nearest, zero));
            a = _mm_unpacklo_epi8(result, zero);
            c = b16;
            StorePixel<D>(row + i, result);
            continue;
        }
        StorePixel<D>(row + i, a);
    }
    return i;
}

}  // namespace

bool UnfilterRowSse2(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t size, int distance) {
    // Sub on 3-byte pixels is as quick byte by byte: left to the plain loop.
    if ((filter != 1 && filter != 3 && filter != 4) || (filter == 1 && distance == 3)) return false;
    std::size_t done = 0;
    switch (distance) {
        case 3: done = UnfilterPixels<3>(filter, row, prev, size); break;
        case 4: done = UnfilterPixels<4>(filter, row, prev, size); break;
        case 6: done = UnfilterPixels<6>(filter, row, prev, size); break;
        case 8: done = UnfilterPixels<8>(filter, row, prev, size); break;
        default: return false;
    }
    // A part pixel at the end (never in a real row) the plain way.
    const auto d = static_cast<std::size_t>(distance);
    for (std::size_t i = done; i < size; ++i) {
        const std::uint8_t left = i >= d ? row[i - d] : 0, upperLeft = i >= d ? prev[i - d] : 0;
        const int add = filter == 1 ? left : filter == 3 ? (left + prev[i]) >> 1 : PaethValue(left, prev[i], upperLeft);
        row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
    return true;
}

#else

bool UnfilterRowSse2(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t, int) { return false; }

#endif

}  // namespace quirn
