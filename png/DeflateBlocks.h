// Walking the blocks of a raw deflate stream without inflating it, so that
// complete streams compressed separately can be joined into one: every
// stream but the last loses its final-block mark and gains an empty stored
// block that ends it on a byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quirn {

struct TDeflateEnd {
    std::size_t FinalHeaderBit = 0;  // bit offset of the final block's header
    std::size_t EndBit = 0;          // bit offset just past its end-of-block code
};

// Finds the final block of the raw deflate stream in data (bits counted
// from the least significant bit of data[0]). Nothing for a stream that is
// malformed or ends early.
std::optional<TDeflateEnd> FindDeflateEnd(const std::uint8_t* data, std::size_t size);

// Makes a complete raw deflate stream continuable: clears its final-block
// bit and appends an empty non-final stored block, so that it ends byte-
// aligned and another stream's blocks may follow it. False, leaving the
// stream unchanged, when it cannot be walked.
bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream);

}  // namespace quirn
