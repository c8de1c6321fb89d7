// A clock whose time moves only when the test advances it. Threads that sleep or wait on it
// block until the time has passed their deadline (a wait also ends at once when its own
// condition is signalled), and every sleep or wait asked for is queued so that a test can
// follow a worker thread step by step: take its next request with NextSleep, check it, then
// Advance by it.
//
// CAutoClock moves on by itself instead: whenever the whole test process is idle (every
// thread blocked, no byte in flight through a pseudo-terminal) its time jumps to the earliest
// deadline asked for. An answer that a simulated instrument is still preparing, or a thread
// that a loaded machine has not scheduled yet, keeps the time still, so time-outs happen
// exactly when nothing else can, however slow the machine.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <thread>
#include <vector>

#include "platform/io/clock.h"
#include "testing/hang_guard.h"

class CVirtualClock : public CClock {
public:
    CVirtualClock() = default;
    ~CVirtualClock() override;
    CVirtualClock(const CVirtualClock&) = delete;
    CVirtualClock& operator=(const CVirtualClock&) = delete;

    uint64_t NowMs() override;
    void SleepMs(DWORD milliseconds) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& pred) override;
    bool MovesWithRealTime() const override { return false; }

    void Advance(DWORD milliseconds);
    // When the earliest sleep or wait under way ends, after the present; UINT64_MAX for none.
    uint64_t NextDeadline();
    // The duration of the oldest sleep or wait that the test has not taken yet; waits (in real
    // time, at most realTimeoutMs) for one to be asked. -1 when none came.
    long NextSleep(DWORD realTimeoutMs = kHangGuardMs);
    // Like NextSleep, but answers -1 as soon as the process is idle with no request waiting:
    // then none can come until the test acts. -2 (and a test failure) when the process never
    // became idle within the hang guard.
    long NextSleepOrIdle();

protected:
    struct Waiter {
        std::condition_variable* cv;  // null for a sleep, which waits on the clock's own
        std::mutex* mutex;
        uint64_t deadline;
        pid_t tid;          // the thread waiting
        int notifying = 0;  // Advance is waking it: its variables must stay
    };

    // Queues the request and enters the waiter; answers it.
    std::list<Waiter>::iterator Enter(DWORD milliseconds, std::condition_variable* cv, std::mutex* mutex);
    // Takes the waiter off the list (under m_mutex).
    void Leave(std::list<Waiter>::iterator waiter);
    // Moves the time to `target` (never back) and wakes every waiter now due.
    void MoveTo(uint64_t target);

    std::mutex m_mutex;
    std::condition_variable m_changed;         // a request came, a wake-up was done
    std::condition_variable m_waitersChanged;  // a waiter came, or the last one left
    std::mutex m_sleepMutex;                   // only sleeps wait on it, and the moves that end them
    std::condition_variable m_slept;           // the time of a sleeper came
    std::atomic<uint64_t> m_now{0};
    uint64_t m_moves = 0;  // how often the time moved (under m_mutex)
    std::deque<DWORD> m_requests;
    std::list<Waiter> m_waiters;
    bool m_bQueueRequests = true;
};

class CAutoClock : public CVirtualClock {
public:
    // sleepsOnlyPace: a sleep before whose end no other wait is due moves the time on at once,
    // without waiting for the process to go idle. For a sender that pauses before every byte only
    // to pace it (a boot loader taking 0x20000 bytes so), where the idle check per pause would
    // take most of the test's time; a chunk due meanwhile may come a pause later.
    explicit CAutoClock(bool sleepsOnlyPace = false);
    ~CAutoClock() override;
    // The same, for a clock made before the test knows its sender: set while nothing sleeps.
    void SetSleepsOnlyPace(bool sleepsOnlyPace) { m_bSleepsOnlyPace = sleepsOnlyPace; }

    void SleepMs(DWORD milliseconds) override;

private:
    void Run();
    // Whether a waiter's time is still to come (under m_mutex).
    bool HasWaiterAhead() const;
    // The threads sleeping until a time still to come, sorted (under m_mutex): only the clock's
    // next move can wake them, so an idle look leaves them out.
    std::vector<pid_t> SleepersAhead() const;

    std::atomic<bool> m_bSleepsOnlyPace;
    bool m_bStop = false;  // under m_mutex
    std::thread m_runner;
};
