// The one watcher of call deadlines, with several calls timed at once: each
// call's deadline passes on its own time, whatever the others do.
#include "spi/Deadlines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace quirn;
using namespace std::chrono_literals;

namespace {

// Far beyond any test's run: such a deadline must never pass here.
constexpr std::chrono::milliseconds Never = 10min;

}  // namespace

TEST(Deadlines, LimitsAreWordedAsTheMessagesGiveThem) {
    EXPECT_EQ(SecondsText(5000ms), "5");
    EXPECT_EQ(SecondsText(1500ms), "1.5");
    EXPECT_EQ(NoAnswerReason(60s), "応答がありません (60 秒)");
}

// A call with a long limit, started first, does not hold back the deadline
// of a call started after it with a short one; each call learns its own
// outcome.
TEST(Deadlines, AnEarlierDeadlinePassesWhileALaterOneWaits) {
    std::atomic<int> longRan{0};
    std::promise<void> shortRan;
    TDeadline slow(Never, [&] { ++longRan; });
    std::future<void> ran = shortRan.get_future();
    bool shortPassed = false;
    std::thread quick([&] {
        TDeadline deadline(50ms, [&] { shortRan.set_value(); });
        ran.wait_for(20s);
        shortPassed = deadline.Finish();
    });
    quick.join();
    EXPECT_TRUE(shortPassed);
    EXPECT_FALSE(slow.Finish());
    EXPECT_EQ(longRan, 0);
}

// Two calls on two threads at once, both outlasting their limits: both
// actions run, each once.
TEST(Deadlines, TwoCallsAtOnceEachGetTheirOwnAction) {
    std::atomic<int> first{0}, second{0};
    auto call = [](std::atomic<int>& count, std::chrono::milliseconds limit) {
        TDeadline deadline(limit, [&] { ++count; });
        for (int i = 0; i < 2000 && count == 0; ++i) std::this_thread::sleep_for(10ms);
        return deadline.Finish();
    };
    std::future<bool> one = std::async(std::launch::async, call, std::ref(first), 80ms);
    std::future<bool> two = std::async(std::launch::async, call, std::ref(second), 40ms);
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// The action may touch what the call owns (the link ends its plug-in
// host): Finish waits until an action under way has finished.
TEST(Deadlines, FinishWaitsForAnActionUnderWay) {
    std::promise<void> started;
    std::atomic<bool> done{false};
    TDeadline deadline(10ms, [&] {
        started.set_value();
        std::this_thread::sleep_for(200ms);
        done = true;
    });
    started.get_future().wait();
    EXPECT_TRUE(deadline.Finish());
    EXPECT_TRUE(done);
}

// Finished in time, or without a limit: nothing runs, then or later.
TEST(Deadlines, ACallFinishedInTimeOrWithoutLimitRunsNothing) {
    std::atomic<int> ran{0};
    {
        TDeadline inTime(200ms, [&] { ++ran; });
        EXPECT_FALSE(inTime.Finish());
        TDeadline unlimited(0ms, [&] { ++ran; });
    }
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(ran, 0);
}
