/*
 * Provides the real and the scaled clock and the process-wide pointer that selects the one in use.
 * Callers reach it through GetClock, while WaitForThreadExit adds a lower bound in real time to
 * the clock's own wait.
 */
#include "platform/io/clock.h"

#include <algorithm>

#include <atomic>
#include <thread>

namespace {

class CRealClock : public CClock {
public:
    uint64_t NowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - m_start)
                                         .count());
    }
    void SleepMs(DWORD milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& pred) override {
        return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), pred);
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

CRealClock g_realClock;
std::atomic<CClock*> g_clock{&g_realClock};

}  // namespace

CClock& GetClock() { return *g_clock.load(); }

// Null selects the real clock, so the pointer is never null and GetClock can dereference it
// unchecked.
CClock* SetClock(CClock* clock) { return g_clock.exchange(clock ? clock : &g_realClock); }

bool WaitForThreadExit(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                       const std::function<bool()>& pred) {
    const auto start = std::chrono::steady_clock::now();
    if (GetClock().WaitFor(cv, lock, milliseconds, pred)) return true;
    // More real time would not move such a clock, so the answer is final here.
    if (!GetClock().MovesWithRealTime()) return pred();
    // With a scale of 0.001, a bound of 5000 ms ends after about 5 ms; the floor is 2000 ms, so
    // the wait below goes on for about 1995 ms more. A bound of 500 ms has a floor of 500 ms.
    const auto floor = std::chrono::milliseconds(std::min<DWORD>(milliseconds, kMinThreadExitWaitMs));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= floor) return pred();
    return cv.wait_for(lock, floor - waited, pred);
}

CScaledClock::CScaledClock(double realPerClockMs)
    : m_scale(realPerClockMs), m_start(std::chrono::steady_clock::now()) {}

std::chrono::nanoseconds CScaledClock::ToReal(DWORD milliseconds) const {
    // The product is computed in double, so a large DWORD does not overflow: 1000 ms at 0.001
    // gives 1000000 ns, or 1 ms.
    return std::chrono::nanoseconds(static_cast<int64_t>(milliseconds * 1e6 * m_scale));
}

uint64_t CScaledClock::NowMs() {
    const auto real = std::chrono::steady_clock::now() - m_start;
    // The inverse of ToReal: 1 ms of real time at a scale of 0.001 reads as 1000 ms, so the scale
    // must not be zero.
    return static_cast<uint64_t>(std::chrono::duration<double, std::milli>(real).count() / m_scale);
}

void CScaledClock::SleepMs(DWORD milliseconds) { std::this_thread::sleep_for(ToReal(milliseconds)); }

bool CScaledClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                           const std::function<bool()>& pred) {
    return cv.wait_for(lock, ToReal(milliseconds), pred);
}
