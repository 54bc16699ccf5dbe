// The background colour is the file's transparent key: a kept pixel of that
// very colour turns transparent with the painted ones. These count such
// pixels and choose a colour that no kept pixel has.
#pragma once

#include <cstdint>
#include <optional>

#include "extract/Extract.h"
#include "extract/KeptSet.h"
#include "imaging/Bitmap.h"

namespace quirn {

// How many pixels of picture have exactly colour.
std::uint64_t CountColour(const TBitmap& picture, TBgrPixel colour);

// Kept pixels of an extraction that have the background colour: every pixel
// of that colour in the painted picture but the painted ones.
inline std::uint64_t KeyCollisions(const TBitmap& painted, TBgrPixel background, std::uint64_t keptPixels) {
    const std::uint64_t unkept = static_cast<std::uint64_t>(painted.Width()) * painted.Height() - keptPixels;
    return CountColour(painted, background) - unkept;
}

// A background colour that no kept pixel of picture has: preferred when
// none has it, else the first free one of a fixed list of strong colours,
// else the first free one of the RGB cube in order. None when every colour
// is taken (a picture of 16.7 million kept pixels or more).
std::optional<TBgrPixel> FreeBackground(const TBitmap& picture, const TKeptSet& kept, TBgrPixel preferred);

}  // namespace quirn
