// A picture with its alpha and its place on a larger canvas: what a set's
// layered file and its atlas hold, whatever made the pictures. Samples are
// red, green, blue and alpha, 8 bits each, rows from the top with no
// padding (4 × Width bytes a row); alpha is straight (colours are not
// multiplied by it), as PNG stores it. The picture owns its pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace quirn {

struct TRgbaPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;

    const std::uint8_t* Row(int y) const { return Pixels.data() + static_cast<std::size_t>(y) * 4 * Width; }
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<std::size_t>(y) * 4 * Width; }
};

struct TPlacedPicture {
    std::string Name;  // a layer's or a frame's name (UTF-8)
    TRgbaPicture Picture;
    int X = 0, Y = 0;  // the picture's top-left corner on the canvas
};

// A 24-bit picture as RGBA: its alpha from alpha (one byte a pixel, rows
// from the top) when given, else transparent exactly where a pixel has the
// colour key, else opaque. Raises Exception when alpha does not fit.
TRgbaPicture RgbaOf(const TBitmap& picture, const std::vector<std::uint8_t>* alpha,
                    std::optional<TColor> key = std::nullopt);

}  // namespace quirn
