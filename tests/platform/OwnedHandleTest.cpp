// The owning template releases each handle exactly once, whatever is done
// with the owner: a counting Traits records every Close.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <type_traits>

#include "platform/OwnedHandle.h"

using namespace quirn;

namespace {

// Closes per handle value, and what the owner held while each Close ran.
std::map<int, int> gCloses;
const void* gWatched = nullptr;
int gHeldDuringClose = 0;

template <class Owner>
void NoteClose(int handle) {
    ++gCloses[handle];
    if (gWatched) gHeldDuringClose = static_cast<const Owner*>(gWatched)->get();
}

struct TCountingTraits;
using TCounted = TOwnedHandle<int, TCountingTraits>;
struct TCountingTraits {
    static void Close(int handle) { NoteClose<TCounted>(handle); }
};

// A family whose "no handle" value is -1, as file handles have; 0 is a
// real handle there.
struct TSentinelTraits;
using TSentinel = TOwnedHandle<int, TSentinelTraits>;
struct TSentinelTraits {
    static int Empty() { return -1; }
    static void Close(int handle) { NoteClose<TSentinel>(handle); }
};

static_assert(!std::is_copy_constructible_v<TCounted> && !std::is_copy_assignable_v<TCounted>);
static_assert(std::is_nothrow_move_constructible_v<TCounted> && std::is_nothrow_move_assignable_v<TCounted>);

// A Close that lets the owner go on its way, as a window's last message
// makes its control let go of the window being destroyed.
struct TReentrantTraits;
using TReentrant = TOwnedHandle<int, TReentrantTraits>;
TReentrant* gReleasing = nullptr;
struct TReentrantTraits {
    static void Close(int handle) {
        ++gCloses[handle];
        if (gReleasing) gReleasing->release();
    }
};

class OwnedHandle : public ::testing::Test {
protected:
    void SetUp() override {
        gCloses.clear();
        gWatched = nullptr;
        gHeldDuringClose = 0;
        gReleasing = nullptr;
    }
};

struct TCase {
    std::string Name;
    std::function<void()> Run;  // works with owners that are gone at its end
    std::map<int, int> Closes;  // handle → times closed
};

TEST_F(OwnedHandle, ClosesEachHandleExactlyOnce) {
    const TCase cases[] = {
        {"default owner", [] { TCounted owner; }, {}},
        {"owner going away", [] { TCounted owner(7); }, {{7, 1}}},
        {"reset to another",
         [] {
             TCounted owner(7);
             owner.reset(8);
         },
         {{7, 1}, {8, 1}}},
        {"reset to none",
         [] {
             TCounted owner(7);
             owner.reset();
             owner.reset();
         },
         {{7, 1}}},
        {"release",
         [] {
             TCounted owner(7);
             EXPECT_EQ(owner.release(), 7);
         },
         {}},
        {"move construct",
         [] {
             TCounted from(7);
             TCounted to(std::move(from));
             EXPECT_EQ(to.get(), 7);
         },
         {{7, 1}}},
        {"move assign over a handle",
         [] {
             TCounted from(7), to(8);
             to = std::move(from);
             EXPECT_EQ(gCloses[8], 1);  // the old one goes at once
             EXPECT_EQ(to.get(), 7);
         },
         {{7, 1}, {8, 1}}},
        {"move assign from empty",
         [] {
             TCounted from, to(8);
             to = std::move(from);
             EXPECT_FALSE(to);
         },
         {{8, 1}}},
        {"self move",
         [] {
             TCounted owner(7);
             TCounted& same = owner;
             owner = std::move(same);
             EXPECT_EQ(owner.get(), 7);
         },
         {{7, 1}}},
        {"sentinel default",
         [] {
             TSentinel owner;
             EXPECT_EQ(owner.get(), -1);
         },
         {}},
        {"sentinel handle 0",
         [] {
             TSentinel owner(0);
             EXPECT_TRUE(owner);
         },
         {{0, 1}}},
        {"sentinel release",
         [] {
             TSentinel owner(3);
             EXPECT_EQ(owner.release(), 3);
             EXPECT_EQ(owner.get(), -1);
         },
         {}},
        {"sentinel moved",
         [] {
             TSentinel from(0);
             TSentinel to(std::move(from));
             EXPECT_FALSE(from);
         },
         {{0, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        gCloses.clear();
        c.Run();
        std::erase_if(gCloses, [](const auto& entry) { return entry.second == 0; });
        EXPECT_EQ(gCloses, c.Closes);
    }
}

TEST_F(OwnedHandle, EmptyAndFullOwnersTestAsSuch) {
    EXPECT_FALSE(TCounted());
    EXPECT_TRUE(TCounted(1));
    EXPECT_FALSE(TSentinel());
    EXPECT_FALSE(TSentinel(-1));
}

// A window's handlers still ask their control for the window while it is
// being destroyed: the handle stays in the owner until its Close returns.
TEST_F(OwnedHandle, HandleStaysInPlaceWhileItCloses) {
    TCounted owner(7);
    gWatched = &owner;
    owner.reset(9);
    EXPECT_EQ(gHeldDuringClose, 7);
    EXPECT_EQ(owner.get(), 9);
    gWatched = nullptr;
}

TEST_F(OwnedHandle, CloseThatReleasesTheOwnerClosesOnce) {
    {
        TReentrant owner(7);
        gReleasing = &owner;
        owner.reset();
        EXPECT_FALSE(owner);
        gReleasing = nullptr;
    }
    EXPECT_EQ(gCloses, (std::map<int, int>{{7, 1}}));
}

}  // namespace
