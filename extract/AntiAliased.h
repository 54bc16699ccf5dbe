// The anti-aliased pixel detector of Vysniauskas ("Anti-aliased Pixel and
// Intensity Slope Detector", 2009): a pixel lies on an anti-aliased edge when
// among its eight neighbours it has both a darker and a brighter one, at most
// two of the same brightness, and the darkest or the brightest of them sits
// inside a flat area (at least three identical neighbours) in both pictures.
// Pixels on the picture's border count one missing neighbour as equal.
#pragma once

#include "extract/PixelView.h"

namespace quirn {

// Whether pixel (x, y) of picture (24-bit) is anti-aliased, the flat areas
// being checked in picture and other (same size). Brightness is the luma
// of the YIQ space (Kotsarenko and Ramos 2010), by which pixelmatch, too,
// orders the neighbours.
bool IsAntiAliased(const TPixelView& picture, const TPixelView& other, int x, int y);

}  // namespace quirn
