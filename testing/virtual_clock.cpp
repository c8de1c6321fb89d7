#include "testing/virtual_clock.h"

#include <chrono>

uint64_t CVirtualClock::NowMs() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_now;
}

uint64_t CVirtualClock::Request(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_requests.push_back(milliseconds);
    m_changed.notify_all();
    return m_now + milliseconds;
}

void CVirtualClock::SleepMs(DWORD milliseconds) {
    const uint64_t deadline = Request(milliseconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_now >= deadline; });
}

bool CVirtualClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                            const std::function<bool()>& pred) {
    const uint64_t deadline = Request(milliseconds);
    // The caller's condition is signalled on its own variable, the time on ours: look at both
    // in short real slices.
    while (!pred()) {
        if (NowMs() >= deadline) return pred();
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}

void CVirtualClock::Advance(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_now += milliseconds;
    m_changed.notify_all();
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
