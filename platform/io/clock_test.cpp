#include "platform/io/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/virtual_clock.h"

namespace {

TEST(Clock, InstalledClockServesEveryoneAndTheRealOneComesBack) {
    CClock& real = GetClock();
    CVirtualClock virtualClock;
    {
        CScopedClock use(&virtualClock);
        EXPECT_EQ(&GetClock(), &virtualClock);
    }
    EXPECT_EQ(&GetClock(), &real);
}

TEST(Clock, ScaledClockPassesItsTimeInAFractionOfRealTime) {
    CScaledClock fast(0.001);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t before = fast.NowMs();
    fast.SleepMs(10000);
    EXPECT_GE(fast.NowMs() - before, 10000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Clock, ScaledWaitEndsEarlyWhenTheConditionHolds) {
    CScaledClock slow(1.0);
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::thread setter([&] {
        std::lock_guard<std::mutex> guard(mutex);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(slow.WaitFor(cv, lock, 60000, [&] { return ready; }));
    lock.unlock();
    setter.join();
}

TEST(VirtualClock, SleepEndsOnlyWhenTheTestMovesTheTimePastIt) {
    CVirtualClock clock;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.SleepMs(300);
        woke = true;
    });
    ASSERT_EQ(clock.NextSleep(), 300);
    clock.Advance(299);
    EXPECT_FALSE(woke.load());
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(clock.NowMs(), 300u);
}

TEST(VirtualClock, WaitTimesOutOnlyAfterItsTimeHasBeenAdvanced) {
    CVirtualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        result = clock.WaitFor(cv, lock, 1000, [] { return false; }) ? 1 : 0;
    });
    ASSERT_EQ(clock.NextSleep(), 1000);
    EXPECT_EQ(result.load(), -1);
    clock.Advance(1000);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(VirtualClock, NoRequestAnswersMinusOne) {
    CVirtualClock clock;
    EXPECT_EQ(clock.NextSleep(10), -1);
}

}  // namespace
