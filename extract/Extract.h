// The comparison of two working bitmaps (24 bits, blue-green-red) into an
// extraction: where the pictures agree, picture 1's pixel is kept (normal
// mode) or the background painted (reverse mode); where they differ, the
// other way round. Two pixels agree when no channel differs by more than the
// tolerance: 0 (the window's rule) asks for all three bytes to be equal.
// Shared by the window and the command-line extractor.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/Bitmap.h"

namespace quirn {

struct TBgrPixel {
    std::uint8_t Blue = 0, Green = 0, Red = 0;
};

enum class TCompareResult { crDone, crNotLoaded, crSizeMismatch };

// crNotLoaded when a picture is empty, crSizeMismatch when their sizes
// differ, else crDone.
TCompareResult CheckPair(const TBitmap& src, const TBitmap& dst);

// The message the window shows for a comparison that could not run.
const char* CompareMessage(TCompareResult result);

// The background pixel for a colour text: a colour name or an integer.
// System colours resolve to their current value; bits above 23 play no part.
// Raises EConvertError "'%s' は整数ではありません" for any other text.
TBgrPixel BackgroundPixel(const std::string& colorText);

// The largest tolerance: every pair of pixels agrees.
constexpr int kMaxTolerance = 255;

// Checks the pair (both loaded, same size), reads the background, sizes
// clip to picture 1 in 24 bits and fills every pixel. Nothing is changed
// when a check fails or the colour text is invalid. When equalPixels is
// given it receives the number of pixel pairs that agree.
TCompareResult CompareImages(const TBitmap& src, const TBitmap& dst, const std::string& colorText, bool reverse,
                             TBitmap& clip, int tolerance = 0, std::uint64_t* equalPixels = nullptr);

// As CompareImages, but the extraction replaces picture 1's pixels (which
// must be 24-bit), so that no third picture is held.
TCompareResult CompareImagesInPlace(TBitmap& picture1, const TBitmap& picture2, const std::string& colorText,
                                    bool reverse, int tolerance = 0, std::uint64_t* equalPixels = nullptr);

// One row of width pixels; out may be src. returns how many of its pixel pairs agree.
// tolerance is 0 to kMaxTolerance. The fast version is vectorised; the plain
// one is the reference it is tested against.
int ExtractRow(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
               TBgrPixel background, int tolerance = 0);
int ExtractRowPlain(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                    TBgrPixel background, int tolerance = 0);

}  // namespace quirn
