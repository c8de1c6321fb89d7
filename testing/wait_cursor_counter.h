// Counts the busy cursor's shows and restores while it lives (from any thread), and puts the
// handler it replaced back when it goes.
//
//     CWaitCursorCounter cursor;
//     ... the operation ...
//     EXPECT_EQ(cursor.Shows(), 1); EXPECT_TRUE(cursor.Paired());
#pragma once

#include <atomic>

#include "platform/base/wait_cursor.h"

class CWaitCursorCounter {
public:
    CWaitCursorCounter()
        : m_previous(SetWaitCursorHandler([this](bool busy) { ++(busy ? m_shows : m_restores); })) {}
    ~CWaitCursorCounter() { SetWaitCursorHandler(m_previous); }
    CWaitCursorCounter(const CWaitCursorCounter&) = delete;
    CWaitCursorCounter& operator=(const CWaitCursorCounter&) = delete;

    int Shows() const { return m_shows; }
    int Restores() const { return m_restores; }
    // Every show restored.
    bool Paired() const { return m_shows == m_restores; }

private:
    std::atomic<int> m_shows{0};
    std::atomic<int> m_restores{0};
    WaitCursorHandler m_previous;
};
