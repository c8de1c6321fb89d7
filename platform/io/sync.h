// Events and locks for the worker threads (receive, timer, monitor) in the shape their users
// expect: CEvent (manual or automatic reset) and CCriticalSection.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258 };

class CEvent {
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // WAIT_OBJECT_0 when signalled within the time (real milliseconds), else WAIT_TIMEOUT.
    // An automatic-reset event is reset by the wait that sees it.
    DWORD Lock(DWORD milliseconds = INFINITE);
    BOOL IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
    bool m_manual;
};

class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    std::recursive_mutex& native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* cs, BOOL initialLock = FALSE) : m_cs(cs) {
        if (initialLock) Lock();
    }
    ~CSingleLock() { Unlock(); }
    void Lock() { if (!m_locked) { m_cs->Lock(); m_locked = true; } }
    void Unlock() { if (m_locked) { m_cs->Unlock(); m_locked = false; } }

private:
    CCriticalSection* m_cs;
    bool m_locked = false;
};
