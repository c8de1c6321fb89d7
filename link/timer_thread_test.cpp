#include "link/timer_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "link/instrument.h"
#include "testing/fake_instrument.h"
#include "testing/hang_guard.h"
#include "testing/process_idle.h"
#include "testing/virtual_clock.h"

namespace {

class TimerOnVirtualClock : public ::testing::Test {
protected:
    void TearDown() override { StopCountDown(m_timer, "Timer Thread didn't exit.\n\r"); }

    CVirtualClock m_clock;
    CScopedClock m_use{&m_clock};
    CTimerThread* m_timer = nullptr;
    std::atomic<int> m_flag{7};
};

TEST_F(TimerOnVirtualClock, CountDownOf250RaisesTheFlagAfterStepsOf100And100And50) {
    ASSERT_EQ(StartCountDown(m_timer, 250, &m_flag), TRUE);
    EXPECT_EQ(m_flag.load(), 0);
    for (long step : {100, 100, 50}) {
        ASSERT_EQ(m_clock.NextSleep(), step);
        EXPECT_EQ(m_flag.load(), 0);
        m_clock.Advance(step);
    }
    EXPECT_EQ(m_clock.NextSleep(), 100);  // idle again, after raising the flag
    EXPECT_EQ(m_flag.load(), 1);
}

TEST_F(TimerOnVirtualClock, CountDownOfZeroNeverRaisesTheFlagAndIdlesInSteps) {
    ASSERT_EQ(StartCountDown(m_timer, 0, &m_flag), TRUE);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(m_clock.NextSleep(), 100);
        m_clock.Advance(100);
    }
    EXPECT_EQ(m_clock.NextSleep(), 100);
    EXPECT_EQ(m_flag.load(), 0);
}

TEST_F(TimerOnVirtualClock, LongestCountDownIsHeldWhole) {
    ASSERT_EQ(StartCountDown(m_timer, 65535, &m_flag), TRUE);
    ASSERT_EQ(m_clock.NextSleep(), 100);
    EXPECT_EQ(m_timer->GetRemaining(), 65535);
}

// A new time counts from the moment it is given, whatever step was under way: re-armed 40 ms
// into a step with 150 ms, the flag rises at 190 ms, not when that step ends at 100 ms and a
// step of 50 after it (a wait of 5 ms would otherwise last up to 100).
TEST_F(TimerOnVirtualClock, RearmingStartsTheNewTimeAtOnceAndClearsOnlyTheNewFlag) {
    ASSERT_EQ(StartCountDown(m_timer, 1000, &m_flag), TRUE);
    ASSERT_EQ(m_clock.NextSleep(), 100);
    m_clock.Advance(40);

    std::atomic<int> other{5};
    m_flag = 3;
    CTimerThread* const first = m_timer;
    ASSERT_EQ(StartCountDown(m_timer, 150, &other), TRUE);
    EXPECT_EQ(m_timer, first);  // the same thread, re-armed
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(m_flag.load(), 3);

    for (long step : {100, 50}) {
        ASSERT_EQ(m_clock.NextSleep(), step);
        EXPECT_EQ(other.load(), 0) << m_clock.NowMs();
        m_clock.Advance(step);
    }
    ASSERT_EQ(m_clock.NextSleep(), 100);
    EXPECT_EQ(other.load(), 1);
    EXPECT_EQ(m_clock.NowMs(), 190u);
    EXPECT_EQ(m_flag.load(), 3);
}

TEST_F(TimerOnVirtualClock, StopEndsAnIdleTimerWithoutTimePassing) {
    ASSERT_EQ(StartCountDown(m_timer, 0, &m_flag), TRUE);
    ASSERT_EQ(m_clock.NextSleep(), 100);
    StopCountDown(m_timer, "Timer Thread didn't exit.\n\r");
    EXPECT_EQ(m_timer, nullptr);
    EXPECT_EQ(m_clock.NowMs(), 0u);
}

// Holds the count-down's steps in real time until released, as a thread that the system does
// not run for a while is held; every other wait runs on the virtual clock.
class CHeldStepClock : public CVirtualClock {
public:
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& pred) override {
        if (milliseconds != CTimerThread::kStepMs) return CVirtualClock::WaitFor(cv, lock, milliseconds, pred);
        lock.unlock();
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            m_bHeld = true;
            m_changed.notify_all();
            m_changed.wait(hold, [this] { return m_bReleased; });
        }
        lock.lock();
        return pred();
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, kHangGuard, [this] { return m_bHeld; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_bReleased = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bReleased = false;
};

TEST(TimerPastTheStopLimit, IsReportedThenFreesItselfWithoutTouchingItsOwnersFlag) {
    CHeldStepClock clock;
    CScopedClock use(&clock);
    const int before = CTimerThread::LiveCount();
    auto flag = std::make_unique<std::atomic<int>>(7);  // the owner's flag
    CTimerThread* timer = nullptr;
    ASSERT_EQ(StartCountDown(timer, CTimerThread::kStepMs, flag.get()), TRUE);
    ASSERT_TRUE(clock.WaitUntilHeld());

    testing::internal::CaptureStderr();
    auto stopping = std::async(std::launch::async, [&] { StopCountDown(timer, "Timer Thread didn't exit.\n\r"); });
    ASSERT_EQ(clock.NextSleep(), static_cast<long>(CTimerThread::kStopWaitMs));
    clock.Advance(CTimerThread::kStopWaitMs);
    ASSERT_EQ(stopping.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Timer Thread didn't exit.\n\r");
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(flag->load(), 0);

    // The owner goes; then the held thread wakes, sees the stop and ends with its object.
    flag.reset();
    clock.Release();
    EXPECT_TRUE(CTimerThread::WaitForLiveCount(before, kHangGuardMs));
}

TEST(TimerCreation, TimerThatCannotStartRaisesTheFlagSoNobodyWaits) {
    CTimerThread::FailCreationForTesting(true);
    CTimerThread* timer = nullptr;
    std::atomic<int> flag{0};
    EXPECT_EQ(StartCountDown(timer, 1000, &flag), FALSE);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(flag.load(), 1);

    CFakeInstrument model;
    EXPECT_EQ(model.WaitMs(2500), 1);  // returns at once
    EXPECT_EQ(model.m_pTimer2Thread, nullptr);
    CTimerThread::FailCreationForTesting(false);
}

TEST(InstrumentWait, WaitOf250EndsAfterTheTimerStepsOf100And100And50) {
    CVirtualClock clock;
    CScopedClock use(&clock);
    CFakeInstrument model;
    auto waited = std::async(std::launch::async, [&] { return model.WaitMs(250); });
    for (long step : {100, 100, 50}) {
        ASSERT_EQ(clock.NextSleep(), step);
        // Once every thread waits, one that had returned too early would show.
        ASSERT_TRUE(WaitUntilProcessIdle());
        EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        clock.Advance(step);
    }
    ASSERT_EQ(waited.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(waited.get(), 1);
}

TEST(InstrumentWait, WaitOfZeroReturnsAtOnceWithoutATimer) {
    CVirtualClock clock;
    CScopedClock use(&clock);
    CFakeInstrument model;
    EXPECT_EQ(model.WaitMs(0), 1);
    EXPECT_EQ(model.m_pTimer2Thread, nullptr);
}

TEST(InstrumentWait, SecondsOfWaitingPassInMillisecondsOnAScaledClock) {
    CScaledClock fast(0.001);
    CScopedClock use(&fast);
    CFakeInstrument model;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(model.WaitMs(2500), 1);
    EXPECT_EQ(model.WaitMs(1000), 1);  // the same wait timer, re-armed
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
}

TEST(InstrumentTimers, DeletingAnInstrumentEndsItsRunningTimers) {
    CScaledClock fast(0.001);
    CScopedClock use(&fast);
    auto* model = new CFakeInstrument;
    ASSERT_EQ(model->StartTimerThread(60000, &model->m_bExchangeExpired), TRUE);
    ASSERT_EQ(model->StartTimer2Thread(60000, &model->m_bModuleExpired), TRUE);
    delete model;  // joins both threads; ASan reports a thread left on freed memory
}

}  // namespace
