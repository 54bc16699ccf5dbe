// Rows between PNG samples and the header's image buffers, one small
// function per pixel layout and direction: placing decoded rows (filters
// undone) and packing them again for the encoder. Templates give each
// layout its strided form (any columns: the Adam7 passes), the plain
// reference, and its sequential form (a whole row, indices the compiler
// can follow); the 8-bit layouts most pictures have get copies and swaps of
// their own (the swap's SSE2 version is in pngimage_rows_sse2.cpp). 16-bit
// samples are kept as their high byte and written as that byte times 256;
// colour samples pass through the gamma table or its inverse.
#include <cstring>

#include "png/pngimage_internal.h"

namespace quirn {

namespace {

// Buffer column of pixel k.
template <bool Strided>
inline std::int64_t Column(const TRowColumns& c, std::int64_t k) {
    return Strided ? c.first + k * c.step : k;
}

// Bytes of a row of count pixels at Depth bits.
template <int Depth>
inline std::size_t PackedBytes(TRowColumns c) {
    return static_cast<std::size_t>((static_cast<std::int64_t>(c.count) * Depth + 7) / 8);
}

// Sample k of a packed row at 1, 2 or 4 bits, the first in the high bits.
inline unsigned PackedSample(const std::uint8_t* row, std::int64_t k, int depth) {
    const std::int64_t bit = k * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// Stores a 1-, 2- or 4-bit value into a zeroed (or partly filled) row.
inline void OrPackedPixel(std::uint8_t* row, std::int64_t x, int bitCount, unsigned value) {
    const std::int64_t bit = x * bitCount;
    row[bit >> 3] = static_cast<std::uint8_t>(row[bit >> 3] | (value << (8 - bitCount - (bit & 7))));
}

// ---------------------------------------------------------------- placing

void PlaceNothing(const std::uint8_t*, TRowBuffers, TRowColumns) {}

// Grey and palette samples of 1, 4 or 8 bits: the DIB packs them as PNG
// does, so a whole row is a copy, either way.
template <int Depth>
void PlaceCopy(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    std::memcpy(to.pixels, src, PackedBytes<Depth>(c));
}

template <int Depth>
void PlacePackedStrided(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    for (std::int64_t k = 0; k < c.count; ++k)
        OrPackedPixel(to.pixels, Column<true>(c, k), Depth, PackedSample(src, k, Depth));
}

// 8-bit samples placed at their columns, or the high bytes of 16-bit ones.
template <int SampleBytes, bool Strided>
void PlaceIndices(const std::uint8_t* __restrict src, TRowBuffers to, TRowColumns c) {
    std::uint8_t* __restrict dst = to.pixels;
    for (std::int64_t k = 0; k < c.count; ++k) dst[Column<Strided>(c, k)] = src[SampleBytes * k];
}

// 2-bit samples become 4-bit pixels; grey samples are scaled (s x 5) so
// the 16-level ramp shows 0, 85, 170, 255.
template <unsigned Scale>
void Widen2BitRow(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    // Two pixel bytes per sample byte: at most one byte past the last
    // pixel, which the DIB row's padding to 4 bytes always holds.
    const std::int64_t bytes = (static_cast<std::int64_t>(c.count) + 3) / 4;
    std::uint8_t* dst = to.pixels;
    for (std::int64_t i = 0; i < bytes; ++i) {
        const unsigned b = src[i];
        dst[2 * i] = static_cast<std::uint8_t>((((b >> 6) & 3) * Scale << 4) | (((b >> 4) & 3) * Scale));
        dst[2 * i + 1] = static_cast<std::uint8_t>((((b >> 2) & 3) * Scale << 4) | ((b & 3) * Scale));
    }
}

template <unsigned Scale>
void Widen2BitStrided(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    for (std::int64_t k = 0; k < c.count; ++k)
        OrPackedPixel(to.pixels, Column<true>(c, k), 4, PackedSample(src, k, 2) * Scale);
}

// RGB samples of SampleBytes bytes each (the high one first) through the gamma table
// into blue-green-red pixels.
template <int SampleBytes, bool Strided>
void PlaceRgb(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    const std::uint8_t* gamma = to.gamma;
    for (std::int64_t k = 0; k < c.count; ++k, src += 3 * SampleBytes) {
        std::uint8_t* p = to.pixels + 3 * Column<Strided>(c, k);
        p[0] = gamma[src[2 * SampleBytes]];
        p[1] = gamma[src[SampleBytes]];
        p[2] = gamma[src[0]];
    }
}

// 8-bit RGB with an identity gamma table.
void PlaceSwapped(const std::uint8_t* src, TRowBuffers to, TRowColumns c) { SwapRgbRow(src, to.pixels, c.count); }

template <int SampleBytes, bool Strided>
void PlaceGrayAlpha(const std::uint8_t* __restrict src, TRowBuffers to, TRowColumns c) {
    std::uint8_t* __restrict dst = to.pixels;
    std::uint8_t* __restrict alpha = to.alpha;
    for (std::int64_t k = 0; k < c.count; ++k) {
        const std::int64_t x = Column<Strided>(c, k);
        dst[x] = src[2 * SampleBytes * k];
        alpha[x] = src[2 * SampleBytes * k + SampleBytes];
    }
}

template <int SampleBytes, bool Strided>
void PlaceRgba(const std::uint8_t* src, TRowBuffers to, TRowColumns c) {
    const std::uint8_t* gamma = to.gamma;
    for (std::int64_t k = 0; k < c.count; ++k, src += 4 * SampleBytes) {
        const std::int64_t x = Column<Strided>(c, k);
        std::uint8_t* p = to.pixels + 3 * x;
        p[0] = gamma[src[2 * SampleBytes]];
        p[1] = gamma[src[SampleBytes]];
        p[2] = gamma[src[0]];
        to.alpha[x] = src[3 * SampleBytes];
    }
}

// 8-bit RGBA with an identity gamma table.
void SplitRgbaRow(const std::uint8_t* __restrict src, TRowBuffers to, TRowColumns c) {
    std::uint8_t* __restrict dst = to.pixels;
    std::uint8_t* __restrict alpha = to.alpha;
    for (std::int64_t k = 0; k < c.count; ++k) {
        dst[3 * k] = src[4 * k + 2];
        dst[3 * k + 1] = src[4 * k + 1];
        dst[3 * k + 2] = src[4 * k];
        alpha[k] = src[4 * k + 3];
    }
}

TRowPlacers IndexPlacers(TPngBitDepth bitDepth, bool gray) {
    switch (bitDepth) {
        case bd1: return {PlaceCopy<1>, PlacePackedStrided<1>};
        case bd2:
            return gray ? TRowPlacers{Widen2BitRow<5>, Widen2BitStrided<5>}
                        : TRowPlacers{Widen2BitRow<1>, Widen2BitStrided<1>};
        case bd4: return {PlaceCopy<4>, PlacePackedStrided<4>};
        case bd8: return {PlaceCopy<8>, PlaceIndices<1, true>};
        case bd16: return {PlaceIndices<2, false>, PlaceIndices<2, true>};
        default: return {PlaceNothing, PlaceNothing};
    }
}

// ---------------------------------------------------------------- packing

void PackNothing(TRowBuffers, std::uint8_t*, TRowColumns) {}

template <int Depth>
void PackCopy(TRowBuffers from, std::uint8_t* out, TRowColumns c) {
    std::memcpy(out, from.pixels, PackedBytes<Depth>(c));
}

// Packs the chosen 1- or 4-bit pixels anew, most significant bits first.
template <int Depth>
void PackPackedStrided(TRowBuffers from, std::uint8_t* out, TRowColumns c) {
    std::memset(out, 0, PackedBytes<Depth>(c));
    for (std::int64_t k = 0; k < c.count; ++k)
        OrPackedPixel(out, k, Depth, PackedSample(from.pixels, Column<true>(c, k), Depth));
}

// 8-bit pixels, or 16-bit samples with a zero low byte.
template <int SampleBytes, bool Strided>
void PackIndices(TRowBuffers from, std::uint8_t* __restrict out, TRowColumns c) {
    const std::uint8_t* __restrict src = from.pixels;
    for (std::int64_t k = 0; k < c.count; ++k) {
        out[SampleBytes * k] = src[Column<Strided>(c, k)];
        if (SampleBytes == 2) out[2 * k + 1] = 0;
    }
}

// Stores SampleBytes bytes of v: the byte, then a zero low byte for 16 bits.
template <int SampleBytes>
inline std::uint8_t* PutSample(std::uint8_t* o, std::uint8_t v) {
    o[0] = v;
    if (SampleBytes == 2) o[1] = 0;
    return o + SampleBytes;
}

template <int SampleBytes, bool Strided>
void PackRgb(TRowBuffers from, std::uint8_t* out, TRowColumns c) {
    const std::uint8_t* inverse = from.gamma;
    for (std::int64_t k = 0; k < c.count; ++k) {
        const std::uint8_t* p = from.pixels + 3 * Column<Strided>(c, k);
        out = PutSample<SampleBytes>(PutSample<SampleBytes>(PutSample<SampleBytes>(out, inverse[p[2]]), inverse[p[1]]),
                                     inverse[p[0]]);
    }
}

// 8-bit RGB with an identity table: the common case of saving a working
// bitmap.
void PackSwapped(TRowBuffers from, std::uint8_t* out, TRowColumns c) { SwapRgbRow(from.pixels, out, c.count); }

template <int SampleBytes, bool Strided>
void PackGrayAlpha(TRowBuffers from, std::uint8_t* out, TRowColumns c) {
    for (std::int64_t k = 0; k < c.count; ++k) {
        const std::int64_t x = Column<Strided>(c, k);
        out = PutSample<SampleBytes>(PutSample<SampleBytes>(out, from.pixels[x]), from.alpha[x]);
    }
}

template <int SampleBytes, bool Strided>
void PackRgba(TRowBuffers from, std::uint8_t* out, TRowColumns c) {
    const std::uint8_t* inverse = from.gamma;
    for (std::int64_t k = 0; k < c.count; ++k) {
        const std::int64_t x = Column<Strided>(c, k);
        const std::uint8_t* p = from.pixels + 3 * x;
        out = PutSample<SampleBytes>(PutSample<SampleBytes>(out, inverse[p[2]]), inverse[p[1]]);
        out = PutSample<SampleBytes>(PutSample<SampleBytes>(out, inverse[p[0]]), from.alpha[x]);
    }
}

// 8-bit RGBA with an identity table.
void JoinRgbaRow(TRowBuffers from, std::uint8_t* __restrict out, TRowColumns c) {
    const std::uint8_t* __restrict src = from.pixels;
    const std::uint8_t* __restrict alpha = from.alpha;
    for (std::int64_t k = 0; k < c.count; ++k) {
        out[4 * k] = src[3 * k + 2];
        out[4 * k + 1] = src[3 * k + 1];
        out[4 * k + 2] = src[3 * k];
        out[4 * k + 3] = alpha[k];
    }
}

TRowPackers IndexPackers(TPngBitDepth bitDepth) {
    switch (bitDepth) {
        case bd1: return {PackCopy<1>, PackPackedStrided<1>};
        case bd4: return {PackCopy<4>, PackPackedStrided<4>};
        case bd8: return {PackCopy<8>, PackIndices<1, true>};
        case bd16: return {PackIndices<2, false>, PackIndices<2, true>};
        default: return {PackNothing, PackNothing};
    }
}

}  // namespace

namespace {

// Red and blue of pixels from byte start on trade places.
void SwapRgbFrom(const std::uint8_t* __restrict from, std::uint8_t* __restrict to, std::int64_t start, std::int64_t n) {
    for (std::int64_t i = start; i < n; i += 3) {
        to[i] = from[i + 2];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i];
    }
}

}  // namespace

void SwapRgbRowPlain(const std::uint8_t* from, std::uint8_t* to, std::int32_t count) {
    SwapRgbFrom(from, to, 0, 3 * static_cast<std::int64_t>(count));
}

void SwapRgbRow(const std::uint8_t* from, std::uint8_t* to, std::int32_t count) {
    const std::int64_t n = 3 * static_cast<std::int64_t>(count);
    SwapRgbFrom(from, to, SwapRgbSse2(from, to, n), n);
}

bool IsIdentityTable(const std::array<std::uint8_t, 256>& table) {
    for (int i = 0; i < 256; ++i)
        if (table[i] != i) return false;
    return true;
}

TRowPlacers ChooseRowPlacers(TPngColorType colorType, TPngBitDepth bitDepth, bool identityGamma) {
    const bool wide = bitDepth == bd16;
    switch (colorType) {
        case ctGray:
        case ctPalette: return IndexPlacers(bitDepth, colorType == ctGray);
        case ctRGB:
            if (wide) return {PlaceRgb<2, false>, PlaceRgb<2, true>};
            return {identityGamma ? PlaceSwapped : PlaceRgb<1, false>, PlaceRgb<1, true>};
        case ctGrayAlpha:
            if (wide) return {PlaceGrayAlpha<2, false>, PlaceGrayAlpha<2, true>};
            return {PlaceGrayAlpha<1, false>, PlaceGrayAlpha<1, true>};
        case ctRGBA:
            if (wide) return {PlaceRgba<2, false>, PlaceRgba<2, true>};
            return {identityGamma ? SplitRgbaRow : PlaceRgba<1, false>, PlaceRgba<1, true>};
        default: return {PlaceNothing, PlaceNothing};
    }
}

TRowPackers ChooseRowPackers(TPngColorType colorType, TPngBitDepth bitDepth, bool identityGamma) {
    const bool wide = bitDepth == bd16;
    switch (colorType) {
        case ctGray:
        case ctPalette: return IndexPackers(bitDepth);
        case ctRGB:
            if (wide) return {PackRgb<2, false>, PackRgb<2, true>};
            return {identityGamma ? PackSwapped : PackRgb<1, false>, PackRgb<1, true>};
        case ctGrayAlpha:
            if (wide) return {PackGrayAlpha<2, false>, PackGrayAlpha<2, true>};
            return {PackGrayAlpha<1, false>, PackGrayAlpha<1, true>};
        case ctRGBA:
            if (wide) return {PackRgba<2, false>, PackRgba<2, true>};
            return {identityGamma ? JoinRgbaRow : PackRgba<1, false>, PackRgba<1, true>};
        default: return {PackNothing, PackNothing};
    }
}

}  // namespace quirn
