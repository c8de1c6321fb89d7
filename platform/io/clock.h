// The one clock that every wait and time-out of the link goes through. The program runs on the
// real clock; tests install a scaled clock (time-outs of seconds pass in milliseconds) or a
// virtual clock (time moves only when the test advances it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/base/types.h"

class CClock {
public:
    virtual ~CClock() = default;
    // Milliseconds of this clock since an arbitrary start; never goes back.
    virtual uint64_t NowMs() = 0;
    // Pauses the calling thread for the milliseconds of this clock.
    virtual void SleepMs(DWORD milliseconds) = 0;
    // Waits on cv (lock held) until pred() holds or the milliseconds of this clock have passed;
    // answers pred().
    virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                         const std::function<bool()>& pred) = 0;
    // FALSE for a test's virtual clock, whose time never passes while a thread is still
    // running: a bound of it cannot run out on a thread that is merely slow.
    virtual bool MovesWithRealTime() const { return true; }
};

// The clock in use: the real one unless a test installed another.
CClock& GetClock();
// Installs a clock (null: the real clock again); answers the previous one. Install before the
// threads that use it start.
CClock* SetClock(CClock* clock);

// Waits for a worker thread to end (pred() tells that it has): the bound is the clock's, but
// on a clock that moves with real time never less than kMinThreadExitWaitMs of real time (or
// the bound itself, when shorter), so that under a fast test clock a thread that is only slow
// to be scheduled on a loaded machine is not taken for one that hangs. Answers pred().
constexpr DWORD kMinThreadExitWaitMs = 2000;
bool WaitForThreadExit(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                       const std::function<bool()>& pred);

// Real time multiplied by a factor: with 0.001 a time-out of 1000 ms passes in 1 ms.
class CScaledClock : public CClock {
public:
    explicit CScaledClock(double realPerClockMs);
    uint64_t NowMs() override;
    void SleepMs(DWORD milliseconds) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& pred) override;

private:
    std::chrono::nanoseconds ToReal(DWORD milliseconds) const;
    double m_scale;
    std::chrono::steady_clock::time_point m_start;
};

// Installs a clock for the life of a scope.
class CScopedClock {
public:
    explicit CScopedClock(CClock* clock) : m_previous(SetClock(clock)) {}
    ~CScopedClock() { SetClock(m_previous); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    CClock* m_previous;
};
