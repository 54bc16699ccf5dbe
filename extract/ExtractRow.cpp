// One row of the extraction: the plain loop, the reference, and the choice
// of the vectorised blocks (FastKernels.h) with the plain loop for the rest.
#include "extract/Agree.h"
#include "extract/Extract.h"
#include "extract/FastKernels.h"

namespace quirn {

int ExtractRowPlain(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
                    TBgrPixel background, int tolerance) {
    const TPixelMatch match{-1, tolerance};
    int equalCount = 0;
    for (int x = 0; x < width; ++x, src += 3, dst += 3, out += 3) {
        const bool equal = Agree(src, dst, match);
        equalCount += equal;
        if (equal != reverse) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
        } else {
            out[0] = background.Blue;
            out[1] = background.Green;
            out[2] = background.Red;
        }
    }
    return equalCount;
}

int ExtractRow(const std::uint8_t* src, const std::uint8_t* dst, std::uint8_t* out, int width, bool reverse,
               TBgrPixel background, int tolerance) {
    int equal = 0;
    const int done = ExtractBlocksSse2(src, dst, out, width, reverse, background, tolerance, equal);
    return equal + ExtractRowPlain(src + 3 * done, dst + 3 * done, out + 3 * done, width - done, reverse, background,
                                   tolerance);
}

}  // namespace quirn
