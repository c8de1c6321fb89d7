#include "testing/virtual_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "testing/process_idle.h"

CVirtualClock::~CVirtualClock() {
    // A timer let go by its owner may still be on its way out of a wait on this clock: the clock
    // stays until it has left. A thread blocked here for good cannot leave; once every thread
    // waits, nothing more will, and the clock goes.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_waiters.empty() && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        const bool idle = IsProcessIdle();
        lock.lock();
        if (idle || m_waiters.empty()) break;
        m_waitersChanged.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_waiters.empty(); });
    }
}

uint64_t CVirtualClock::NowMs() { return m_now.load(); }

std::list<CVirtualClock::Waiter>::iterator CVirtualClock::Enter(DWORD milliseconds, std::condition_variable* cv,
                                                                 std::mutex* mutex) {
    thread_local const pid_t tid = ::gettid();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_bQueueRequests) {
        m_requests.push_back(milliseconds);
        m_changed.notify_all();
    }
    auto waiter = m_waiters.insert(m_waiters.end(), Waiter{cv, mutex, m_now.load() + milliseconds, tid});
    m_waitersChanged.notify_all();
    return waiter;
}

void CVirtualClock::Leave(std::list<Waiter>::iterator waiter) {
    m_waiters.erase(waiter);
    // A thread that stops waiting is about to run: that never makes the process idle, so only
    // the wait for the last waiter's leave is told (the runner looks again at its own pace).
    if (m_waiters.empty()) m_waitersChanged.notify_all();
}

void CVirtualClock::SleepMs(DWORD milliseconds) {
    auto waiter = Enter(milliseconds, nullptr, nullptr);
    const uint64_t deadline = waiter->deadline;
    {
        // A mutex of the sleeps alone: a sleeper that an idle look leaves out never holds one
        // that a thread the look counts could wait for.
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_slept.wait(lock, [&] { return m_now.load() >= deadline; });
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    Leave(waiter);
}

bool CVirtualClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                            const std::function<bool()>& pred) {
    // The caller's lock is held while it enters: its condition cannot be signalled unseen.
    // MoveTo wakes it through its own variable, taking its mutex first, so the time cannot
    // pass unseen either.
    auto waiter = Enter(milliseconds, &cv, lock.mutex());
    const uint64_t deadline = waiter->deadline;
    cv.wait(lock, [&] { return pred() || m_now.load() >= deadline; });

    std::unique_lock<std::mutex> guard(m_mutex);
    if (waiter->notifying > 0) {
        // MoveTo still uses the caller's variable and wants its mutex: let go of it until done.
        guard.unlock();
        lock.unlock();
        guard.lock();
        m_changed.wait(guard, [&] { return waiter->notifying == 0; });
        Leave(waiter);
        guard.unlock();
        lock.lock();
    } else {
        Leave(waiter);
        guard.unlock();
    }
    return pred();
}

void CVirtualClock::MoveTo(uint64_t target) {
    std::vector<Waiter*> due;
    bool sleeperDue = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (target > m_now.load()) {
            m_now.store(target);
            ++m_moves;
        }
        for (Waiter& waiter : m_waiters) {
            if (waiter.deadline > m_now.load()) continue;
            if (waiter.cv) {
                ++waiter.notifying;
                due.push_back(&waiter);
            } else {
                sleeperDue = true;
            }
        }
    }
    // Sleepers not yet due would only wake to sleep again: each wake-up is a switch of threads.
    if (sleeperDue) {
        // A sleeper holds the sleeps' mutex between its look at the time and its wait.
        { std::lock_guard<std::mutex> sleepGuard(m_sleepMutex); }
        m_slept.notify_all();
    }
    for (Waiter* waiter : due) {
        // Between the waiter's look at the time and its wait it holds this mutex: taking it
        // here means the waiter either sees the new time or is already waiting.
        { std::lock_guard<std::mutex> callerGuard(*waiter->mutex); }
        waiter->cv->notify_all();
    }
    if (due.empty()) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (Waiter* waiter : due) --waiter->notifying;
    m_changed.notify_all();
}

void CVirtualClock::Advance(DWORD milliseconds) { MoveTo(m_now.load() + milliseconds); }

uint64_t CVirtualClock::NextDeadline() {
    std::lock_guard<std::mutex> guard(m_mutex);
    uint64_t earliest = UINT64_MAX;
    for (const Waiter& waiter : m_waiters) {
        if (waiter.deadline > m_now.load()) earliest = std::min(earliest, waiter.deadline);
    }
    return earliest;
}

long CVirtualClock::NextSleep(DWORD realTimeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [this] { return !m_requests.empty(); })) {
        return -1;
    }
    const DWORD next = m_requests.front();
    m_requests.pop_front();
    return static_cast<long>(next);
}

long CVirtualClock::NextSleepOrIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_requests.empty()) {
                const DWORD next = m_requests.front();
                m_requests.pop_front();
                return static_cast<long>(next);
            }
        }
        // Idle with nothing asked: a request that came during the look is taken next time.
        if (IsProcessIdle()) {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_requests.empty()) return -1;
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the test process never became idle";
            return -2;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, pause, [this] { return !m_requests.empty(); });
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

CAutoClock::CAutoClock(bool sleepsOnlyPace) : m_bSleepsOnlyPace(sleepsOnlyPace) {
    m_bQueueRequests = false;
    m_runner = std::thread([this] { Run(); });
}

void CAutoClock::SleepMs(DWORD milliseconds) {
    if (m_bSleepsOnlyPace) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t target = m_now.load() + milliseconds;
        const bool nothingDueFirst =
            std::none_of(m_waiters.begin(), m_waiters.end(), [target](const Waiter& w) { return w.deadline <= target; });
        if (nothingDueFirst) {
            lock.unlock();
            MoveTo(target);
            return;
        }
    }
    CVirtualClock::SleepMs(milliseconds);
}

CAutoClock::~CAutoClock() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bStop = true;
        m_waitersChanged.notify_all();
    }
    m_runner.join();
}

bool CAutoClock::HasWaiterAhead() const {
    const uint64_t now = m_now.load();
    return std::any_of(m_waiters.begin(), m_waiters.end(), [now](const Waiter& w) { return w.deadline > now; });
}

std::vector<pid_t> CAutoClock::SleepersAhead() const {
    const uint64_t now = m_now.load();
    std::vector<pid_t> tids;
    for (const Waiter& w : m_waiters) {
        if (!w.cv && w.deadline > now) tids.push_back(w.tid);
    }
    std::sort(tids.begin(), tids.end());
    return tids;
}

void CAutoClock::Run() {
    const pid_t self = ::gettid();
    AddIdleWatcher(self);
    auto pause = std::chrono::microseconds(50);
    auto still = std::chrono::steady_clock::now();  // since when the time has waited to move
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Only a waiter coming or leaving wakes the runner: a move of the time alone (a pace
        // that moved it at once) changes nothing it looks at.
        if (m_waiters.empty()) {
            m_waitersChanged.wait(lock, [this] { return m_bStop || !m_waiters.empty(); });
            still = std::chrono::steady_clock::now();
        }
        if (m_bStop) break;
        // Waiters already due are still on their way out: not idle yet, and no look is needed
        // to tell (right after each move the woken waiter is still listed).
        if (!HasWaiterAhead()) {
            m_waitersChanged.wait_for(lock, pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
            continue;
        }
        // A sleeper whose time is ahead does nothing until the time moves: the look leaves it
        // out, and is void when the time moved meanwhile (someone else moved it, and may have
        // woken one of them).
        const std::vector<pid_t> sleepers = SleepersAhead();
        const uint64_t moves = m_moves;
        lock.unlock();
        bool idle = IsProcessIdle(sleepers);
        lock.lock();
        if (m_bStop) break;
        if (m_moves != moves) {
            idle = false;
            still = std::chrono::steady_clock::now();
        }
        uint64_t earliest = UINT64_MAX;
        for (const Waiter& waiter : m_waiters) {
            if (waiter.deadline > m_now.load()) earliest = std::min(earliest, waiter.deadline);
        }
        const bool stuck = std::chrono::steady_clock::now() - still > kHangGuard;
        if (earliest == UINT64_MAX || (!idle && !stuck)) {
            // Someone is busy: look again shortly, or at once when a waiter comes or goes.
            m_waitersChanged.wait_for(lock, pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
            continue;
        }
        if (!idle) {
            // A thread that never stops running would hang the test: fail it instead.
            ADD_FAILURE() << "the automatic clock never saw every thread wait";
        }
        pause = std::chrono::microseconds(50);
        lock.unlock();
        MoveTo(earliest);
        still = std::chrono::steady_clock::now();
        lock.lock();
    }
    lock.unlock();
    RemoveIdleWatcher(self);
}
