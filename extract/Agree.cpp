#include "extract/Agree.h"

#include <cstdlib>
#include <memory>

namespace quirn {

bool Agree(const std::uint8_t* p, const std::uint8_t* q, const TPixelMatch& match, TLabCache* cache) {
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return true;
    if (!match.UsesThreshold())
        return std::abs(p[0] - q[0]) <= match.Tolerance && std::abs(p[1] - q[1]) <= match.Tolerance &&
               std::abs(p[2] - q[2]) <= match.Tolerance;
    if (cache) {
        // A copy: q's colour may take the entry that p's was in.
        const TLab lab = cache->Of(p);
        return HyAbDistance(lab, cache->Of(q)) <= match.Threshold;
    }
    return HyAbDistance(PixelToLab(p), PixelToLab(q)) <= match.Threshold;
}

TLabCache& ThreadLabCache() {
    // On the heap: a thread's own storage is kept small where threads start often.
    thread_local const auto cache = std::make_unique<TLabCache>();
    return *cache;
}

}  // namespace quirn
