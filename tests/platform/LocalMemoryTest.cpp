// Movable memory, as plug-ins hand pictures over in it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>

#include "platform/LocalMemory.h"

using namespace quirn;

namespace {

TEST(LocalMemory, BlocksLockToTheirBytesAndAreReleasedOnce) {
    HLOCAL handle = quirn::LocalAllocMovable(10);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(quirn::LocalSize(handle), 10u);
    {
        TLocalBlock block(handle);
        auto* p = static_cast<std::uint8_t*>(block.Lock());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[9], 0);  // zero-filled
        p[9] = 7;
        EXPECT_EQ(block.Lock(), p);  // already locked: the same address
        block.Unlock();
        EXPECT_EQ(static_cast<std::uint8_t*>(block.Lock())[9], 7);
    }
    EXPECT_EQ(quirn::LocalLock(nullptr), nullptr);
    EXPECT_EQ(quirn::LocalSize(nullptr), 0u);
    EXPECT_EQ(quirn::LocalFree(nullptr), nullptr);
#ifndef _WIN32
    // A handle the allocator did not make is refused, not followed.
    int foreign = 0;
    const std::size_t before = quirn::LocalInvalidHandleCount();
    EXPECT_EQ(quirn::LocalLock(&foreign), nullptr);
    EXPECT_EQ(quirn::LocalFree(&foreign), static_cast<HLOCAL>(&foreign));
    EXPECT_EQ(quirn::LocalInvalidHandleCount(), before + 2);
    // Fixed blocks are their own address, as plug-ins that write through the
    // handle expect; empty movable blocks cannot be locked.
    HLOCAL fixed = ::LocalAlloc(LPTR, 4);
    EXPECT_EQ(::LocalLock(fixed), fixed);
    HLOCAL empty = ::LocalAlloc(LMEM_MOVEABLE, 0);
    EXPECT_EQ(::LocalLock(empty), nullptr);
    ::LocalFree(fixed);
    ::LocalFree(empty);
    EXPECT_EQ(quirn::LocalBlockCount(), 0u);
#endif
}

}  // namespace
