// Whether two pixels agree: the one rule of every comparison (the window's,
// quirn-extract's rows and the classes of the visual comparison), so that a
// plain loop and a vectorised one can differ only in speed. Pixels are three
// bytes, blue-green-red.
#pragma once

#include <cstdint>

#include "extract/Perceived.h"

namespace quirn {

// The rule: within the threshold (0 to 1, the perceived distance of
// Perceived.h) when it is not negative, else no channel differing by more
// than the tolerance (0 to 255; 0 is the window's rule, all three bytes equal).
struct TPixelMatch {
    double Threshold = -1;
    int Tolerance = 0;

    bool UsesThreshold() const { return Threshold >= 0; }
};

// Equal pixels agree under every rule. Under a threshold the colours come
// from cache when one is given (the same values, each colour converted once
// while it stays there), else they are converted here.
bool Agree(const std::uint8_t* p, const std::uint8_t* q, const TPixelMatch& match, TLabCache* cache = nullptr);

// The calling thread's cache, kept for the thread's life: the one every
// comparison loop passes to Agree.
TLabCache& ThreadLabCache();

}  // namespace quirn
