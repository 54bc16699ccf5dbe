// Colour fields given by masks: which masks are usable, and how a field's
// value becomes 8 bits.
#include <gtest/gtest.h>

#include "imaging/ColorMasks.h"

using namespace quirn;

TEST(ColorMasks, FieldsWidenSoThatFullScaleIs255AndNarrowByTheirTopBits) {
    const struct {
        std::uint32_t mask;
        std::uint32_t pixel;
        int want;
    } cases[] = {
        {0x001F, 0x001F, 255},  // 5 bits, full
        {0x001F, 0x0010, 132},  // 10000 -> 10000100
        {0x001F, 0x0001, 8},    // 00001 -> 00001000
        {0x07E0, 0x07E0, 255},  // 6 bits, shifted
        {0x07E0, 0x0400, 130},  // 100000 -> 10000010
        {0x7C00, 0x83FF, 0},    // bits outside the field are ignored
        {0x0007, 0x0005, 182},  // 3 bits repeat thrice: 101 101 10
        {0x0001, 0x0001, 255},  // one bit is all or nothing
        {0x0002, 0x0001, 0},
        {0xFF00, 0xAB00, 0xAB},          // 8 bits as they are
        {0x3FF00000, 0x3FF00000, 255},   // 10 bits keep their top 8
        {0x3FF00000, 0x00500000, 0x01},  // 0000000101 -> 00000001
        {0x0, 0xFFFFFFFF, 0},            // no field reads as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorChannel(c.mask).Get(c.pixel), c.want) << std::hex << c.mask << " " << c.pixel;
}

TEST(ColorMasks, UsableMasksAreSeparateRunsInsideThePixel) {
    const struct {
        TColorMasks masks;
        int bitCount;
        bool valid;
    } cases[] = {
        {Rgb555Masks, 16, true},
        {Rgb565Masks, 16, true},
        {Rgb888Masks, 32, true},
        {Rgb888Masks, 16, false},  // red lies outside a 16-bit pixel
        {{0xC0000000, 0x3FF00000, 0x000FFC00}, 32, true},
        {{0xF800, 0x07E0, 0x0000}, 16, false},          // an empty mask
        {{0xF800, 0x0FE0, 0x001F}, 16, false},          // red and green overlap
        {{0xF800, 0x07E0, 0x0F80}, 16, false},          // blue overlaps green
        {{0xF800, 0x07A0, 0x001F}, 16, false},          // green has a hole
        {{0x80000001, 0x00FF00, 0x0000FE}, 32, false},  // red is two runs
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidColorMasks(c.masks, c.bitCount), c.valid)
            << std::hex << c.masks[0] << " " << c.masks[1] << " " << c.masks[2] << " in " << std::dec << c.bitCount;
}
