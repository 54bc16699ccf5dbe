// The comparison with alpha: beside their colours, two pixels agree only
// when their alphas do, and two fully transparent pixels agree whatever
// colours they store. Alpha planes hold one byte per pixel, rows from the
// top; an empty plane is a picture without alpha (every pixel opaque).
#pragma once

#include <cstdint>
#include <vector>

#include "extract/KeptSet.h"
#include "extract/Visual.h"

namespace quirn {

// Corrects the colour classes for alpha: pixels whose alphas differ by
// more than tolerance differ, pixels transparent in both agree (pcEqual).
// Returns how many pixel pairs agree afterwards.
std::uint64_t ApplyAlpha(TClassMap& classes, const std::vector<std::uint8_t>& alpha1,
                         const std::vector<std::uint8_t>& alpha2, int tolerance);

// The alpha of the result: picture 1's alpha where kept, 0 elsewhere.
std::vector<std::uint8_t> KeptAlpha(const TKeptSet& kept, const std::vector<std::uint8_t>& alpha1);

}  // namespace quirn
