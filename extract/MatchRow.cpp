// One row of the visual comparison's first step: the plain loop, the
// reference, and the choice of the vectorised blocks (FastKernels.h) with
// the plain loop for the rest.
#include "extract/FastKernels.h"
#include "extract/Visual.h"

namespace quirn {

int MatchRowPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width,
                  const TPixelMatch& match) {
    int agree = 0;
    for (int x = 0; x < width; ++x, a += 3, b += 3) {
        const bool same = Agree(a, b, match);
        classes[x] = same ? pcEqual : pcDiffer;
        agree += same;
    }
    return agree;
}

int MatchRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* classes, int width, const TPixelMatch& match) {
    int agree = 0;
    const int done = MatchBlocksSse2(a, b, classes, width, match, agree);
    return agree + MatchRowPlain(a + 3 * done, b + 3 * done, classes + done, width - done, match);
}

}  // namespace quirn
