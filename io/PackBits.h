// PackBits, the run-length code of Photoshop files (and TIFF): a header
// byte n of 0 to 127 is followed by n + 1 bytes as they are; one of 129 to
// 255 (-127 to -1) by one byte that repeats 257 - n times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quirn {

// Appends the code of count bytes, taken every stride bytes from data (one
// channel of interleaved pixels), to out. Returns the bytes appended: at
// most count + (count + 127) / 128.
std::size_t PackBits(const std::uint8_t* data, std::size_t count, std::size_t stride, std::vector<std::uint8_t>& out);

}  // namespace quirn
