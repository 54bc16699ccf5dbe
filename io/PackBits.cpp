/*
 * Encodes one strided channel with PackBits by reserving the worst case in out, writing headers
 * and bytes through a raw pointer, then trimming out to what was written. Each pass writes either
 * a run of 3 to 128 equal bytes or a literal of 1 to 128 bytes that ends where such a run would
 * begin.
 */
#include "io/PackBits.h"

namespace quirn {

namespace {

constexpr std::size_t kLongest = 128;  // the most bytes one header covers

}  // namespace

std::size_t PackBits(const std::uint8_t* data, std::size_t count, std::size_t stride, std::vector<std::uint8_t>& out) {
    const std::size_t before = out.size();
    // The worst case is all literals, one header per 128 bytes: count 300 reserves 300 + 3 = 303
    // bytes. A run writes 2 bytes for at least 3, so it never needs more.
    out.resize(before + count + (count + kLongest - 1) / kLongest);
    std::uint8_t* const start = out.data() + before;
    std::uint8_t* to = start;
    auto at = [&](std::size_t i) { return data[i * stride]; };
    // Runs of three or more repeat; shorter ones cost no more as literals.
    auto runStarts = [&](std::size_t i) { return i + 2 < count && at(i) == at(i + 1) && at(i) == at(i + 2); };
    for (std::size_t i = 0; i < count;) {
        if (runStarts(i)) {
            std::size_t run = 3;
            while (i + run < count && run < kLongest && at(i + run) == at(i)) ++run;
            *to++ = static_cast<std::uint8_t>(257 - run);
            *to++ = at(i);
            i += run;
            continue;
        }
        std::size_t literal = 1;
        while (i + literal < count && literal < kLongest && !runStarts(i + literal)) ++literal;
        *to++ = static_cast<std::uint8_t>(literal - 1);
        for (std::size_t k = 0; k < literal; ++k) *to++ = at(i + k);
        i += literal;
    }
    const auto written = static_cast<std::size_t>(to - start);
    // Only the reserved tail shrinks; bytes already in out before the call stay as they were.
    out.resize(before + written);
    return written;
}

}  // namespace quirn
