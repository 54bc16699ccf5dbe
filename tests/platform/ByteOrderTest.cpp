// Numbers in buffers of either byte order: the bytes each writer lays down
// and each reader takes back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/ByteOrder.h"

using namespace quirn;

TEST(ByteOrder, WritersLayTheBytesDownAndReadersTakeThemBack) {
    std::array<std::uint8_t, 5> b{};
    // Filling with 0xEE shows that each writer touches only its own 2 or 4 bytes. Each later write
    // overwrites the bytes of the one before, so every expected array holds only the current value
    // and untouched trailing 0xEE bytes.
    b.fill(0xEE);
    WriteBigEndian16(b.data(), 0x1122);
    EXPECT_EQ(b, (std::array<std::uint8_t, 5>{0x11, 0x22, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(ReadBigEndian16(b.data()), 0x1122);
    WriteLittleEndian16(b.data(), 0x1122);
    EXPECT_EQ(b, (std::array<std::uint8_t, 5>{0x22, 0x11, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(ReadLittleEndian16(b.data()), 0x1122);
    WriteBigEndian32(b.data(), 0x8899AABBu);
    EXPECT_EQ(b, (std::array<std::uint8_t, 5>{0x88, 0x99, 0xAA, 0xBB, 0xEE}));
    EXPECT_EQ(ReadBigEndian32(b.data()), 0x8899AABBu);
    WriteLittleEndian32(b.data(), 0x8899AABBu);
    EXPECT_EQ(b, (std::array<std::uint8_t, 5>{0xBB, 0xAA, 0x99, 0x88, 0xEE}));
    EXPECT_EQ(ReadLittleEndian32(b.data()), 0x8899AABBu);
}
