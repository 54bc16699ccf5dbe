// A scope's exit action runs exactly once, on a normal end and when an
// exception leaves the scope.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ScopeExit.h"

using namespace quirn;

TEST(ScopeExit, RunsOnceHoweverTheScopeEnds) {
    int runs = 0;
    {
        TScopeExit count([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    try {
        TScopeExit count([&] { ++runs; });
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(runs, 2);
    }
    EXPECT_EQ(runs, 2);
}
