// The detector, plain, and the one choice of the vectorised search for the
// darkest and brightest neighbours (FastKernels.h).
#include "extract/AntiAliased.h"

#include <algorithm>
#include <cstring>

#include "extract/FastKernels.h"
#include "extract/Perceived.h"

namespace quirn {

namespace {

bool OnBorder(const TPixelView& picture, int x, int y) {
    return x == 0 || y == 0 || x == picture.Width - 1 || y == picture.Height - 1;
}

// The 3 x 3 block around (x, y), clipped to the picture.
struct TBlock {
    int X0, Y0, X1, Y1;
};

TBlock Around(const TPixelView& picture, int x, int y) {
    return {std::max(x - 1, 0), std::max(y - 1, 0), std::min(x + 1, picture.Width - 1),
            std::min(y + 1, picture.Height - 1)};
}

// At least three of the pixel's neighbours have exactly its colour.
bool HasManySiblings(const TPixelView& picture, int x, int y) {
    const std::uint8_t* centre = picture.At(x, y);
    int same = OnBorder(picture, x, y) ? 1 : 0;
    const TBlock b = Around(picture, x, y);
    for (int ny = b.Y0; ny <= b.Y1; ++ny)
        for (int nx = b.X0; nx <= b.X1; ++nx) {
            if (nx == x && ny == y) continue;
            if (std::memcmp(picture.At(nx, ny), centre, 3) == 0 && ++same > 2) return true;
        }
    return false;
}

// Whether the darkest or the brightest neighbour sits in a flat area of
// both pictures.
bool ExtremeInFlatArea(const TPixelView& picture, const TPixelView& other, const TNeighbourExtremes& e) {
    return (HasManySiblings(picture, e.DarkX, e.DarkY) && HasManySiblings(other, e.DarkX, e.DarkY)) ||
           (HasManySiblings(picture, e.BrightX, e.BrightY) && HasManySiblings(other, e.BrightX, e.BrightY));
}

}  // namespace

TNeighbourExtremes NeighbourExtremes(const TPixelView& picture, int x, int y) {
    TNeighbourExtremes e;
    const double centre = Luma(picture.At(x, y));
    int equal = OnBorder(picture, x, y) ? 1 : 0;
    double darkest = 0, brightest = 0;
    const TBlock b = Around(picture, x, y);
    // Column by column: among neighbours of equal brightness the first
    // found is the one whose flat area counts.
    for (int nx = b.X0; nx <= b.X1; ++nx)
        for (int ny = b.Y0; ny <= b.Y1; ++ny) {
            if (nx == x && ny == y) continue;
            const double delta = Luma(picture.At(nx, ny)) - centre;
            if (delta == 0) {
                if (++equal > 2) return e;
            } else if (delta < darkest) {
                darkest = delta, e.DarkX = nx, e.DarkY = ny;
            } else if (delta > brightest) {
                brightest = delta, e.BrightX = nx, e.BrightY = ny;
            }
        }
    e.Found = darkest != 0 && brightest != 0;
    return e;
}

bool IsAntiAliasedPlain(const TPixelView& picture, const TPixelView& other, int x, int y) {
    const TNeighbourExtremes e = NeighbourExtremes(picture, x, y);
    return e.Found && ExtremeInFlatArea(picture, other, e);
}

bool IsAntiAliased(const TPixelView& picture, const TPixelView& other, int x, int y) {
    TNeighbourExtremes e;
    if (!NeighbourExtremesSse2(picture, x, y, e)) e = NeighbourExtremes(picture, x, y);
    return e.Found && ExtremeInFlatArea(picture, other, e);
}

}  // namespace quirn
