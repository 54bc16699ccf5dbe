// Read access to the pixels of a 24-bit working bitmap by (x, y), rows
// reached by one multiplication instead of a ScanLine call: for the loops
// that visit the neighbours of a pixel. The bitmap must outlive the view
// and keep its size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Bitmap.h"

namespace quirn {

struct TPixelView {
    const std::uint8_t* Top = nullptr;  // row 0
    std::ptrdiff_t Step = 0;            // from a row to the next one down
    int Width = 0, Height = 0;

    explicit TPixelView(const TBitmap& picture)
        : Top(picture.ScanLine(0)),
          Step(picture.Height() > 1 ? picture.ScanLine(1) - picture.ScanLine(0) : 0),
          Width(picture.Width()),
          Height(picture.Height()) {}

    const std::uint8_t* At(int x, int y) const { return Top + Step * y + 3 * x; }
};

}  // namespace quirn
