// Waits (up to the hang guard) until a message has been posted for the main thread, as the
// program's main loop would be woken: for tests of what reaches the message loop by itself.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/messages.h"
#include "testing/hang_guard.h"

class CPostedMessageWait {
public:
    CPostedMessageWait() {
        SetPostedMessageWaker([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted = true;
            m_cv.notify_all();
        });
    }
    ~CPostedMessageWait() { SetPostedMessageWaker(nullptr); }
    CPostedMessageWait(const CPostedMessageWait&) = delete;
    CPostedMessageWait& operator=(const CPostedMessageWait&) = delete;

    // TRUE once a message was posted since construction.
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, kHangGuard, [this] { return m_posted; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_posted = false;
};
