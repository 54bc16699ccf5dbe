// How libjpeg-turbo reads a JPEG held in memory: the peer that the walk over
// coded data is held against (natively, where the library is).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn::test {

enum class ELibjpegReading {
    Clean,   // every row decoded without a warning
    Warned,  // decoded, with warnings (corrupt data, premature end, ...)
    Failed,  // an error stopped it
    Larger,  // its frame has more pixels than the caller wanted decoded
};

ELibjpegReading ReadWithLibjpeg(const std::uint8_t* data, std::size_t size,
                                std::uint64_t maxPixels = std::uint64_t{1} << 32);

}  // namespace quirn::test
