// The least coded data a Huffman-coded JPEG needs for the blocks its frame
// header declares, shared by the JPEG plug-ins: a file with less data is cut
// short, whatever it claims, and is refused before anything is allocated.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quirn::plugin {

// A component's sampling factors, as the frame header gives them.
struct TJpegSampling {
    int H = 1, V = 1;
};

// The 8 x 8 blocks of a width x height frame of these components.
inline std::uint64_t JpegFrameBlocks(std::uint32_t width, std::uint32_t height,
                                     std::span<const TJpegSampling> components) {
    int maxH = 1, maxV = 1;
    for (const TJpegSampling& c : components) {
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
    }
    std::uint64_t blocks = 0;
    for (const TJpegSampling& c : components) {
        const std::uint64_t w = (std::uint64_t{width} * static_cast<unsigned>(std::max(c.H, 1)) + maxH - 1) / maxH;
        const std::uint64_t h = (std::uint64_t{height} * static_cast<unsigned>(std::max(c.V, 1)) + maxV - 1) / maxV;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    return blocks;
}

// Huffman coding spends at least one bit on each block's DC value and, in a
// sequential file, one on its end of block. (Arithmetic coding has no such
// floor: callers leave it out.)
inline bool HuffmanDataCanHold(std::uint64_t blocks, bool progressive, std::size_t bytes) {
    return blocks * (progressive ? 1u : 2u) <= std::uint64_t{bytes} * 8;
}

}  // namespace quirn::plugin
