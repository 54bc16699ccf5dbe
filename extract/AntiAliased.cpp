#include "extract/AntiAliased.h"

#include <algorithm>
#include <cstring>

#include "extract/Perceived.h"

namespace quirn {

namespace {

double Brightness(const std::uint8_t* p) { return 0.29889531 * p[2] + 0.58662247 * p[1] + 0.11448223 * p[0]; }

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

}  // namespace

bool IsAntiAliased(const TPixelView& picture, const TPixelView& other, int x, int y) {
    const double centre = Brightness(picture.At(x, y));
    int equal = OnBorder(picture, x, y) ? 1 : 0;
    double darkest = 0, brightest = 0;
    int darkX = 0, darkY = 0, brightX = 0, brightY = 0;
    const TBlock b = Around(picture, x, y);
    // Column by column: among neighbours of equal brightness the first
    // found is the one whose flat area counts.
    for (int nx = b.X0; nx <= b.X1; ++nx)
        for (int ny = b.Y0; ny <= b.Y1; ++ny) {
            if (nx == x && ny == y) continue;
            const double delta = Brightness(picture.At(nx, ny)) - centre;
            if (delta == 0) {
                if (++equal > 2) return false;
            } else if (delta < darkest) {
                darkest = delta, darkX = nx, darkY = ny;
            } else if (delta > brightest) {
                brightest = delta, brightX = nx, brightY = ny;
            }
        }
    if (darkest == 0 || brightest == 0) return false;
    return (HasManySiblings(picture, darkX, darkY) && HasManySiblings(other, darkX, darkY)) ||
           (HasManySiblings(picture, brightX, brightY) && HasManySiblings(other, brightX, brightY));
}

}  // namespace quirn
