/*
 * Waiters sleep on a condition variable until a mutex-guarded flag is set, so a signal sent before
 * the wait still counts.
 */
#include "platform/io/sync.h"

#include <chrono>

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset) : m_set(initiallyOwn != 0), m_manual(manualReset != 0) {}

void CEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

void CEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

DWORD CEvent::Lock(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds == INFINITE) {
        m_cv.wait(lock, [this] { return m_set; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; })) {
        return WAIT_TIMEOUT;
    }
    // The mutex is still held here, so when SetEvent wakes several waiters, one takes the signal
    // and the others find m_set false again.
    if (!m_manual) m_set = false;
    return WAIT_OBJECT_0;
}

BOOL CEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}
