// Little-endian fields and BITMAPINFOHEADER blocks, for tests that build
// device-independent bitmaps byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace testdib {

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// An 8-bit channel value placed in the field of a colour mask: its top bits
// when the field is narrower, shifted up when it is wider.
inline std::uint32_t PackField(std::uint32_t value8, std::uint32_t mask) {
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    return (bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits)) << shift;
}

// A BITMAPINFOHEADER followed by the given colour table entries (B, G, R, 0);
// its colours-used count is the table's length unless given.
inline std::vector<std::uint8_t> InfoHeader(std::int32_t width, std::int32_t height, int bitCount,
                                            std::uint32_t compression = 0, const std::vector<std::uint32_t>& table = {},
                                            std::int64_t colorsUsed = -1) {
    std::vector<std::uint8_t> h;
    Put32(h, 40);
    Put32(h, static_cast<std::uint32_t>(width));
    Put32(h, static_cast<std::uint32_t>(height));
    Put16(h, 1);
    Put16(h, static_cast<std::uint32_t>(bitCount));
    Put32(h, compression);
    for (int i = 0; i < 3; ++i) Put32(h, 0);
    Put32(h, static_cast<std::uint32_t>(colorsUsed < 0 ? static_cast<std::int64_t>(table.size()) : colorsUsed));
    Put32(h, 0);
    for (std::uint32_t entry : table) Put32(h, entry);
    return h;
}

}  // namespace testdib
