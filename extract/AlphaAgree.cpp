/*
 * Corrects the per-pixel colour classes for two alpha planes and counts the agreeing pairs, then
 * builds the result's alpha from the kept set.
 */
#include "extract/AlphaAgree.h"

#include <cstdlib>

namespace quirn {

namespace {

// An empty plane reads as fully opaque (255) at every index.
std::uint8_t AlphaAt(const std::vector<std::uint8_t>& plane, std::size_t i) { return plane.empty() ? 255 : plane[i]; }

}  // namespace

std::uint64_t ApplyAlpha(TClassMap& classes, const std::vector<std::uint8_t>& alpha1,
                         const std::vector<std::uint8_t>& alpha2, int tolerance) {
    std::uint64_t agreeing = 0;
    for (std::size_t i = 0; i < classes.Classes.size(); ++i) {
        const int a = AlphaAt(alpha1, i), b = AlphaAt(alpha2, i);
        std::uint8_t& c = classes.Classes[i];
        // With tolerance 10: alphas 0 and 0 give pcEqual whatever the colours; 200 and 215 give
        // pcDiffer; 200 and 205 keep the colour class.
        if (a == 0 && b == 0) c = pcEqual;
        else if (std::abs(a - b) > tolerance) c = pcDiffer;
        agreeing += c != pcDiffer;
    }
    return agreeing;
}

std::vector<std::uint8_t> KeptAlpha(const TKeptSet& kept, const std::vector<std::uint8_t>& alpha1) {
    std::vector<std::uint8_t> alpha(kept.Kept.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = kept.Kept[i] ? AlphaAt(alpha1, i) : 0;
    return alpha;
}

}  // namespace quirn
