// CTimerThread: a count-down on a thread of its own. The owner gives it milliseconds and the
// address of a flag; when the time has run out the thread sets the flag to 1 (and wakes whoever
// waits on it with std::atomic::wait). The count-down runs in steps of at most 100 ms; an idle
// timer wakes every 100 ms only to look for a stop request. A new time starts counting at once,
// whatever step was under way. All times go through GetClock().
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/types.h"

class CTimerThread {
public:
    static constexpr WORD kStepMs = 100;
    static constexpr DWORD kStopWaitMs = 10000;

    // Stores the flag (may be null) and clears it.
    explicit CTimerThread(std::atomic<int>* expired);
    ~CTimerThread();
    CTimerThread(const CTimerThread&) = delete;
    CTimerThread& operator=(const CTimerThread&) = delete;

    // Starts the thread; FALSE when it could not be created.
    BOOL CreateThread();
    void SetRemaining(WORD milliseconds);
    // New time and flag; the new flag is cleared, the old one left as it is.
    void Rearm(WORD milliseconds, std::atomic<int>* expired);
    void RequestStop();
    // TRUE when the thread ended within the milliseconds of the clock.
    BOOL WaitForExit(DWORD milliseconds);

    WORD GetRemaining();

    // Tests make the next thread creations fail, to check that nobody waits for a flag that no
    // timer will raise.
    static void FailCreationForTesting(bool fail);
    // Timer objects alive, and a wait (real milliseconds) until no more than `count` are: tests
    // check with them that a timer let go by StopCountDown frees itself once its thread ends.
    static int LiveCount();
    static bool WaitForLiveCount(int count, DWORD realMilliseconds);

private:
    friend void StopCountDown(CTimerThread*& timer, const char* notExitedText);
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;  // stop requests
    std::condition_variable m_exited;
    bool m_bStop = false;
    bool m_bRearmed = false;  // a new time came during the step under way
    bool m_bEnded = false;
    bool m_bLetGo = false;  // its owner stopped waiting: the thread deletes the object as it ends
    std::atomic<int>* m_pExpired;
    WORD m_wRemaining = 0;
    std::thread m_thread;
};

// The start protocol of every owner: re-arm the owner's running timer, or create one with the
// time and flag. When no thread can be created the owner keeps none and the flag is raised at
// once (an exchange then ends as if timed out instead of waiting forever); answers FALSE.
BOOL StartCountDown(CTimerThread*& timer, WORD milliseconds, std::atomic<int>* expired);
// The stop protocol: request the stop, wait up to 10 s of the clock for the thread to end and
// forget it; a thread that does not end is reported on the debugger output with the text and
// left to free itself when it ends. It no longer knows the owner's flag, so it cannot write
// into an owner that is gone by then.
void StopCountDown(CTimerThread*& timer, const char* notExitedText);

// Blocks until the flag is non-zero, without burning the processor.
void WaitForFlag(const std::atomic<int>& flag);
