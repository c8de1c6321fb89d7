// A clock whose time moves only when the test advances it. Threads that sleep or wait on it
// block until the test has moved the time past their deadline, and every sleep asked for is
// queued so that a test can follow a worker thread step by step: take its next request with
// NextSleep, check it, then Advance by it.
#pragma once

#include <deque>

#include "platform/io/clock.h"

class CVirtualClock : public CClock {
public:
    uint64_t NowMs() override;
    void SleepMs(DWORD milliseconds) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& pred) override;

    void Advance(DWORD milliseconds);
    // The duration of the oldest sleep or wait that the test has not taken yet; waits (in real
    // time, at most realTimeoutMs) for one to be asked. -1 when none came.
    long NextSleep(DWORD realTimeoutMs = 5000);

private:
    // Queues the request and answers its deadline.
    uint64_t Request(DWORD milliseconds);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now = 0;
    std::deque<DWORD> m_requests;
};
