// The comparison of two working bitmaps (24 bits, blue-green-red) into an
// extraction: where the pictures agree exactly, picture 1's pixel is kept
// (normal mode) or the background painted (reverse mode); where they differ,
// the other way round. Shared by the window and the command-line extractor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Bitmap.h"

namespace quirn {

struct TBgrPixel {
    std::uint8_t Blue = 0, Green = 0, Red = 0;
};

enum class TCompareResult { crDone, crNotLoaded, crSizeMismatch };

// The message the window shows for a comparison that could not run.
const char* CompareMessage(TCompareResult result);

// The background pixel for a colour text: a colour name or an integer.
// System colours resolve to their current value; bits above 23 play no part.
// Raises EConvertError "'%s' は整数ではありません" for any other text.
TBgrPixel BackgroundPixel(const std::string& colorText);

// Checks the pair (both loaded, same size), reads the background, sizes
// clip to picture 1 in 24 bits and fills every pixel. Nothing is changed
// when a check fails or the colour text is invalid.
TCompareResult CompareImages(const TBitmap& src, const TBitmap& dst, const std::string& colorText, bool reverse,
                             TBitmap& clip);

// One row of width pixels. The fast version is vectorised; the plain one is
// the reference it is tested against.
void ExtractRow(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                TBgrPixel background);
void ExtractRowPlain(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                     TBgrPixel background);

}  // namespace quirn
