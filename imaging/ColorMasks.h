// Colour fields of 16- and 32-bit pixels, given by bit masks as bitmaps and
// their files describe them. Header-only, so that plug-in modules, which do
// not link the platform library, can use it too.
#pragma once

#include <array>
#include <cstdint>

namespace quirn {

// Red, green and blue masks.
using TColorMasks = std::array<std::uint32_t, 3>;

// The layouts a bit count implies when a picture gives no masks of its own,
// and the one 16-bit layout with a wider green.
constexpr TColorMasks Rgb555Masks = {0x7C00, 0x03E0, 0x001F};
constexpr TColorMasks Rgb565Masks = {0xF800, 0x07E0, 0x001F};
constexpr TColorMasks Rgb888Masks = {0xFF0000, 0x00FF00, 0x0000FF};

// Usable masks: each one run of set bits inside a pixel of bitCount bits,
// none empty, no two overlapping.
constexpr bool ValidColorMasks(const TColorMasks& masks, int bitCount) {
    for (std::uint32_t mask : masks) {
        if (mask == 0 || (bitCount == 16 && mask > 0xFFFF)) return false;
        const std::uint32_t low = mask & (~mask + 1);  // lowest set bit
        if (((mask + low) & mask) != 0) return false;  // adding it clears only a single run
    }
    return (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 && (masks[1] & masks[2]) == 0;
}

// One colour field of a pixel widened (or narrowed) to 8 bits. A narrow field
// repeats its top bits below itself, so that full scale stays 255.
class TColorChannel {
public:
    constexpr explicit TColorChannel(std::uint32_t mask) : FMask(mask) {
        if (mask == 0) return;
        while (!((mask >> FShift) & 1)) ++FShift;
        while (FShift + FBits < 32 && ((mask >> (FShift + FBits)) & 1)) ++FBits;
    }

    constexpr std::uint8_t Get(std::uint32_t pixel) const {
        if (FBits == 0) return 0;
        const std::uint32_t v = (pixel & FMask) >> FShift;
        if (FBits >= 8) return static_cast<std::uint8_t>(v >> (FBits - 8));
        std::uint32_t r = v << (8 - FBits);
        for (int s = FBits; s < 8; s += FBits) r |= r >> s;
        return static_cast<std::uint8_t>(r);
    }

private:
    std::uint32_t FMask;
    int FShift = 0;
    int FBits = 0;
};

// The three channels of a mask set, to read whole pixels.
struct TColorChannels {
    TColorChannel Red, Green, Blue;

    constexpr explicit TColorChannels(const TColorMasks& masks) : Red(masks[0]), Green(masks[1]), Blue(masks[2]) {}
};

}  // namespace quirn
