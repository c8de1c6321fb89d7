/*
 * Checks the clocks behind GetClock() for replacement, scaled time, time moved by hand and time
 * that moves by itself. The tests of the hand-moved clock share one order: a second thread asks to
 * sleep or wait, the test takes that request with NextSleep, and only then advances the time or
 * signals. The tests of the self-moving clock set a worker that really computes against threads
 * that wait, and read NowMs to see whether time stood still.
 */
#include "platform/io/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/hang_guard.h"
#include "testing/virtual_clock.h"

namespace {

// A worker that keeps a processor busy for a while in real time, then answers.
struct BusyAnswer {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;

    // The thread works on this object through the captured pointer, so the caller must keep the
    // object alive until it has joined the thread.
    std::thread Start() {
        return std::thread([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            // Spinning instead of sleeping keeps the thread runnable for the whole 50 ms, which is
            // what the AutoClock tests need from a busy thread.
            while (std::chrono::steady_clock::now() < until) {
            }
            {
                // Set under the mutex, so the change cannot fall between a waiter's check of the
                // flag and its going to sleep, where the notification would be missed.
                std::lock_guard<std::mutex> guard(mutex);
                answered = true;
            }
            cv.notify_all();
        });
    }
};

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
    // At a factor of 0.001 these 10000 ms should cost about 10 ms of real time.
    fast.SleepMs(10000);
    EXPECT_GE(fast.NowMs() - before, 10000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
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
    // The setter may run before or during this wait; either way ready is read under the mutex that
    // guarded its write.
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
    // Taking the request first fixes the deadline at 0 + 300. A sleep that began only after the
    // advance to 299 would be due at 599.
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
        // The condition never holds, so only the deadline can end this wait; result stays -1 until
        // then.
        result = clock.WaitFor(cv, lock, 1000, [] { return false; }) ? 1 : 0;
    });
    ASSERT_EQ(clock.NextSleep(), 1000);
    EXPECT_EQ(result.load(), -1);
    clock.Advance(1000);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(VirtualClock, WaitEndsOnTheCallersSignalWithoutTheTimeMoving) {
    CVirtualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        result = clock.WaitFor(cv, lock, 1000, [&] { return ready; }) ? 1 : 0;
    });
    ASSERT_EQ(clock.NextSleep(), 1000);
    {
        std::lock_guard<std::mutex> guard(mutex);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    // Time still at 0 shows that the signal ended the wait, not the 1000 ms deadline.
    EXPECT_EQ(clock.NowMs(), 0u);
}

TEST(VirtualClock, ManyWaitersOnOneVariableEachEndAtTheirOwnDeadline) {
    CVirtualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (DWORD ms : {100u, 200u, 300u}) {
        waiters.emplace_back([&, ms] {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_FALSE(clock.WaitFor(cv, lock, ms, [] { return false; }));
            // Not an exact match, because time moves in steps of 150: the 100 ms waiter wakes at
            // 150 or later, the other two at 300.
            EXPECT_GE(clock.NowMs(), ms);
            ++ended;
        });
    }
    // The threads may ask in any order, so only the arrival of three requests is checked, not
    // their lengths.
    for (int i = 0; i < 3; ++i) ASSERT_NE(clock.NextSleep(), -1);
    clock.Advance(150);
    clock.Advance(150);
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(ended.load(), 3);
}

TEST(VirtualClock, IdleWithNothingAskedAnswersMinusOne) {
    CVirtualClock clock;
    EXPECT_EQ(clock.NextSleepOrIdle(), -1);
}

TEST(VirtualClock, ARequestOnItsWayIsTakenBeforeTheProcessCountsAsIdle) {
    CVirtualClock clock;
    std::thread sleeper([&] { clock.SleepMs(70); });
    EXPECT_EQ(clock.NextSleepOrIdle(), 70);
    EXPECT_EQ(clock.NextSleepOrIdle(), -1);  // the sleeper waits for the test
    clock.Advance(70);
    sleeper.join();
}

TEST(AutoClock, TimeMovesOnOnlyOnceEveryThreadWaits) {
    CAutoClock clock;
    BusyAnswer busy;
    // A busy worker keeps the time still: the wait for its answer cannot time out however
    // long it takes.
    std::thread worker = busy.Start();
    {
        std::unique_lock<std::mutex> lock(busy.mutex);
        // The limit of 1 ms is far below the worker's 50 ms of real time, so a clock that followed
        // real time would time out here.
        EXPECT_TRUE(clock.WaitFor(busy.cv, lock, 1, [&] { return busy.answered; }));
    }
    worker.join();
    EXPECT_EQ(clock.NowMs(), 0u);

    // Nobody to answer: the wait ends at its deadline, and sleeps pass too.
    std::unique_lock<std::mutex> lock(busy.mutex);
    EXPECT_FALSE(clock.WaitFor(busy.cv, lock, 5000, [] { return false; }));
    EXPECT_EQ(clock.NowMs(), 5000u);
    lock.unlock();
    clock.SleepMs(250);
    EXPECT_EQ(clock.NowMs(), 5250u);
}

TEST(AutoClock, ASleeperDoesNotLetTheTimeMoveWhileAnotherThreadWorks) {
    CAutoClock clock;
    // The sleeper is left out of the clock's looks (only the clock can wake it); the worker
    // and the thread it wakes are not.
    std::thread sleeper([&] { clock.SleepMs(10); });
    BusyAnswer busy;
    std::thread worker = busy.Start();
    {
        std::unique_lock<std::mutex> lock(busy.mutex);
        // The sleeper's deadline at 10 lies before this one at 20, so time moving too early would
        // show in NowMs.
        EXPECT_TRUE(clock.WaitFor(busy.cv, lock, 20, [&] { return busy.answered; }));
        EXPECT_EQ(clock.NowMs(), 0u);
    }
    worker.join();
    EXPECT_EQ(clock.NowMs(), 0u);
    // Once this thread waits too (for the sleeper to end), the sleep passes.
    sleeper.join();
    // Exactly 10, not 20: the wait that ended early leaves no deadline behind to carry the time
    // further.
    EXPECT_EQ(clock.NowMs(), 10u);
}

}  // namespace
