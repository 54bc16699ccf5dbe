// The row loop on 16 pixels (48 bytes, three vectors) at a time. A pixel is
// equal when its three bytes are (each within the tolerance); the per-byte
// equality is folded onto the first byte of each pixel, then spread back over
// its three bytes, all with byte shifts across the three vectors, since SSE2
// has no byte shuffle.
#include "extract/FastKernels.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quirn {

#ifdef __SSE2__

namespace {

struct TVec3 {
    __m128i v[3];
};

TVec3 Load(const std::uint8_t* p) {
    return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))}};
}

// Byte i of the result is byte i + N of the 48-byte input (zero past the end).
template <int N>
TVec3 ShiftDown(const TVec3& a) {
    return {{_mm_or_si128(_mm_srli_si128(a.v[0], N), _mm_slli_si128(a.v[1], 16 - N)),
             _mm_or_si128(_mm_srli_si128(a.v[1], N), _mm_slli_si128(a.v[2], 16 - N)), _mm_srli_si128(a.v[2], N)}};
}

// Byte i of the result is byte i - N of the input (zero before the start).
template <int N>
TVec3 ShiftUp(const TVec3& a) {
    return {{_mm_slli_si128(a.v[0], N), _mm_or_si128(_mm_slli_si128(a.v[1], N), _mm_srli_si128(a.v[0], 16 - N)),
             _mm_or_si128(_mm_slli_si128(a.v[2], N), _mm_srli_si128(a.v[1], 16 - N))}};
}

// 0xFF at the bytes whose position in the 48-byte block has the given phase mod 3.
TVec3 PhaseMask(int phase) {
    alignas(16) std::uint8_t bytes[48];
    for (int i = 0; i < 48; ++i) bytes[i] = (i % 3 == phase) ? 0xFF : 0;
    return Load(bytes);
}

// 0xFF at each byte of a that lies within tolerance of the byte of b.
// Without a tolerance a plain equality test does.
template <bool Tolerant>
__m128i CloseBytes(__m128i a, __m128i b, __m128i tolerance) {
    if constexpr (!Tolerant) {
        return _mm_cmpeq_epi8(a, b);
    } else {
        const __m128i distance = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
        return _mm_cmpeq_epi8(_mm_subs_epu8(distance, tolerance), _mm_setzero_si128());
    }
}

// The bits set in a 16-bit mask, in a few instructions: SSE2 has no
// population count, and the compiler's is a library call.
inline int BitCount16(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

template <bool Tolerant>
int ExtractBlocks(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                  TBgrPixel background, int tolerance, int& equalCount) {
    static const TVec3 phase0 = PhaseMask(0), phase1 = PhaseMask(1), phase2 = PhaseMask(2);
    alignas(16) std::uint8_t pattern[48];
    for (int i = 0; i < 48; i += 3) {
        pattern[i] = background.Blue;
        pattern[i + 1] = background.Green;
        pattern[i + 2] = background.Red;
    }
    const TVec3 bg = Load(pattern);
    const __m128i flip = reverse ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi8(static_cast<char>(tolerance));
    equalCount = 0;
    int x = 0;
    for (; x + 16 <= width; x += 16, src += 48, dst += 48, out += 48) {
        const TVec3 a = Load(src), b = Load(dst);
        TVec3 eq;
        for (int k = 0; k < 3; ++k) eq.v[k] = CloseBytes<Tolerant>(a.v[k], b.v[k], limit);
        const TVec3 next1 = ShiftDown<1>(eq), next2 = ShiftDown<2>(eq);
        TVec3 whole;  // valid at each pixel's first byte
        for (int k = 0; k < 3; ++k) whole.v[k] = _mm_and_si128(_mm_and_si128(eq.v[k], next1.v[k]), next2.v[k]);
        const TVec3 prev1 = ShiftUp<1>(whole), prev2 = ShiftUp<2>(whole);
        for (int k = 0; k < 3; ++k) {
            const __m128i first = _mm_and_si128(whole.v[k], phase0.v[k]);
            equalCount += BitCount16(static_cast<unsigned>(_mm_movemask_epi8(first)));
            __m128i keep = _mm_or_si128(_mm_or_si128(first, _mm_and_si128(prev1.v[k], phase1.v[k])),
                                        _mm_and_si128(prev2.v[k], phase2.v[k]));
            keep = _mm_xor_si128(keep, flip);
            const __m128i result = _mm_or_si128(_mm_and_si128(keep, a.v[k]), _mm_andnot_si128(keep, bg.v[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), result);
        }
    }
    return x;
}

}  // namespace

int ExtractBlocksSse2(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                      TBgrPixel background, int tolerance, int& equal) {
    return tolerance == 0 ? ExtractBlocks<false>(src, dst, out, width, reverse, background, 0, equal)
                          : ExtractBlocks<true>(src, dst, out, width, reverse, background, tolerance, equal);
}

#else

int ExtractBlocksSse2(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, bool, TBgrPixel, int, int& equal) {
    equal = 0;
    return 0;
}

#endif

}  // namespace quirn
