#include "link/timer_thread.h"

#include <algorithm>
#include <system_error>

#include "platform/base/profile.h"
#include "platform/io/clock.h"

namespace {
std::atomic<bool> g_failCreation{false};

struct LiveTimers {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

LiveTimers& Live() {
    static LiveTimers live;
    return live;
}

void CountTimer(int change) {
    LiveTimers& live = Live();
    {
        std::lock_guard<std::mutex> guard(live.mutex);
        live.count += change;
    }
    live.changed.notify_all();
}

void Raise(std::atomic<int>* flag) {
    flag->store(1);
    flag->notify_all();
}
}  // namespace

CTimerThread::CTimerThread(std::atomic<int>* expired) : m_pExpired(expired) {
    CountTimer(+1);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pExpired) m_pExpired->store(0);
}

CTimerThread::~CTimerThread() {
    if (m_thread.joinable()) m_thread.join();
    CountTimer(-1);
}

void CTimerThread::FailCreationForTesting(bool fail) { g_failCreation = fail; }

int CTimerThread::LiveCount() {
    std::lock_guard<std::mutex> guard(Live().mutex);
    return Live().count;
}

bool CTimerThread::WaitForLiveCount(int count, DWORD realMilliseconds) {
    std::unique_lock<std::mutex> lock(Live().mutex);
    return Live().changed.wait_for(lock, std::chrono::milliseconds(realMilliseconds),
                                   [count] { return Live().count <= count; });
}

BOOL CTimerThread::CreateThread() {
    if (g_failCreation) return FALSE;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

void CTimerThread::SetRemaining(WORD milliseconds) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_wRemaining = milliseconds;
}

void CTimerThread::Rearm(WORD milliseconds, std::atomic<int>* expired) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_wRemaining = milliseconds;
    m_pExpired = expired;
    if (m_pExpired) m_pExpired->store(0);
    // The step under way (an idle one of 100 ms, or the rest of the last count-down) ends now:
    // the new time counts from here, not from the end of that step.
    m_bRearmed = true;
    m_wake.notify_all();
}

WORD CTimerThread::GetRemaining() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_wRemaining;
}

void CTimerThread::RequestStop() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStop = true;
    m_wake.notify_all();
}

BOOL CTimerThread::WaitForExit(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    return WaitForThreadExit(m_exited, lock, milliseconds, [this] { return m_bEnded; }) ? TRUE : FALSE;
}

void CTimerThread::Run() {
    WORD step = kStepMs;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_wRemaining != 0) step = std::min<WORD>(m_wRemaining, kStepMs);
        m_bRearmed = false;
        // A stop request or a new time cuts the step short; the count-down itself only moves by
        // whole steps.
        GetClock().WaitFor(m_wake, lock, step, [this] { return m_bStop || m_bRearmed; });
        if (m_bStop) break;
        if (m_bRearmed) continue;
        if (m_wRemaining != 0) {
            m_wRemaining = m_wRemaining > step ? static_cast<WORD>(m_wRemaining - step) : 0;
            if (m_wRemaining == 0) {
                if (m_pExpired) Raise(m_pExpired);
                step = kStepMs;
            }
        }
    }
    m_bEnded = true;
    m_exited.notify_all();
    const bool letGo = m_bLetGo;
    lock.unlock();
    // Nobody holds the object any more: it ends with its thread.
    if (letGo) delete this;
}

BOOL StartCountDown(CTimerThread*& timer, WORD milliseconds, std::atomic<int>* expired) {
    if (timer) {
        timer->Rearm(milliseconds, expired);
        return TRUE;
    }
    if (expired) expired->store(0);
    auto* created = new CTimerThread(expired);
    created->SetRemaining(milliseconds);
    if (!created->CreateThread()) {
        delete created;
        if (expired) Raise(expired);
        return FALSE;
    }
    timer = created;
    return TRUE;
}

void StopCountDown(CTimerThread*& timer, const char* notExitedText) {
    if (!timer) return;
    CTimerThread* stopping = timer;
    timer = nullptr;
    stopping->RequestStop();
    if (stopping->WaitForExit(CTimerThread::kStopWaitMs)) {
        delete stopping;
        return;
    }
    AfxOutputDebugString(notExitedText);
    std::unique_lock<std::mutex> lock(stopping->m_lock);
    if (stopping->m_bEnded) {
        // It ended after all, between the wait and now.
        lock.unlock();
        delete stopping;
        return;
    }
    // The thread still runs on the object: it keeps it, forgets the owner's flag (the owner may
    // be deleted before the thread wakes) and deletes it as it ends.
    stopping->m_pExpired = nullptr;
    stopping->m_bLetGo = true;
    stopping->m_thread.detach();
}

void WaitForFlag(const std::atomic<int>& flag) {
    while (flag.load() == 0) flag.wait(0);
}
