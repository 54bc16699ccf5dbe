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
// of the YIQ space (Luma, Perceived.h), by which pixelmatch, too, orders the
// neighbours. The fast version searches the neighbours with SSE2; the plain
// one is the reference it is tested against.
bool IsAntiAliased(const TPixelView& picture, const TPixelView& other, int x, int y);
bool IsAntiAliasedPlain(const TPixelView& picture, const TPixelView& other, int x, int y);

// The first step of the test: the darkest and the brightest neighbour of
// (x, y), the first found of equal ones column by column. Found is false
// when there are not both, or when more than two neighbours (a missing one
// on the border counted) are as bright as the pixel.
struct TNeighbourExtremes {
    bool Found = false;
    int DarkX = 0, DarkY = 0, BrightX = 0, BrightY = 0;
};

TNeighbourExtremes NeighbourExtremes(const TPixelView& picture, int x, int y);

}  // namespace quirn
