// Output blocks of the plug-ins' shared frame: owned until handed over, so a
// failure while one is filled leaves no block behind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/LocalMemory.h"
#include "plugins/common/PluginInput.h"

using namespace quirn;

namespace {

// The fill runs after the block is allocated; the count returning to its start shows that the
// block was released while the exception passed.
TEST(PluginInput, BlockIsFreedWhenItsFillThrows) {
    const std::size_t before = LocalBlockCount();
    EXPECT_THROW(plugin::MakeBlock(64, [](std::uint8_t*) { throw std::runtime_error("decoder failed"); }),
                 std::runtime_error);
    EXPECT_EQ(LocalBlockCount(), before);
}

TEST(PluginInput, BlockIsFreedUnlessHandedOver) {
    const std::size_t before = LocalBlockCount(), invalidBefore = LocalInvalidHandleCount();
    {
        // kept owns its block only for this scope, and leaving the scope frees it.
        plugin::TOutputBlock kept = plugin::MakeBlock(8, [](std::uint8_t* p) { p[0] = 42; });
        ASSERT_TRUE(kept);
        EXPECT_EQ(LocalBlockCount(), before + 1);
    }
    EXPECT_EQ(LocalBlockCount(), before);

    // release() hands the handle over, so the test must lock, unlock and free it itself; a null
    // LocalFree result and no new invalid handle show that it was freed exactly once.
    spi::THandle handed = plugin::MakeBlock(8, [](std::uint8_t* p) { p[7] = 9; }).release();
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(LocalBlockCount(), before + 1);
    EXPECT_EQ(static_cast<std::uint8_t*>(quirn::LocalLock(handed))[7], 9);
    quirn::LocalUnlock(handed);
    EXPECT_EQ(quirn::LocalFree(handed), nullptr);
    EXPECT_EQ(LocalInvalidHandleCount(), invalidBefore);
}

}  // namespace
