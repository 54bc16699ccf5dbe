// Giving back the pages of a block: whole pages only, never the bytes of a
// page the block shares with its neighbours.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/HugePages.h"

using namespace quirn;

TEST(HugePages, ReleasedPagesReadZeroAndSharedPagesKeepTheirBytes) {
    constexpr std::size_t PageCeiling = 64 * 1024;  // larger than any page size here
    std::vector<std::uint8_t> heap(8 * PageCeiling, 0xAB);
    // A block that starts and ends inside pages, with bytes before and after it.
    std::uint8_t* block = heap.data() + 100;
    if (reinterpret_cast<std::uintptr_t>(block) % 512 == 0) ++block;
    std::size_t size = 6 * PageCeiling + 7;
    if ((reinterpret_cast<std::uintptr_t>(block) + size) % 512 == 0) ++size;
    ReleasePages(block, size);
    for (std::uint8_t* p = heap.data(); p < block; ++p) ASSERT_EQ(*p, 0xAB);
    for (std::uint8_t* p = block + size; p < heap.data() + heap.size(); ++p) ASSERT_EQ(*p, 0xAB);
    // The first and last bytes lie in pages the block only shares.
    EXPECT_EQ(block[0], 0xAB);
    EXPECT_EQ(block[size - 1], 0xAB);
#ifdef _WIN32
    EXPECT_EQ(block[size / 2], 0xAB);  // nothing is given back here
#else
    EXPECT_EQ(block[size / 2], 0);
#endif
}
