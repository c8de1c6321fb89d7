// CMonitorThread: watches the instrument link while the instrument file manager is shown.
// When the connected flag drops while the file-manager bar is visible it asks the main thread
// (a posted message) to discard the tree of instrument files and reset the file manager's
// list; the thread itself never touches the tree, the windows or the instrument.
//
// The file-manager commands start it the first time they show the bar and set its run flag
// each time; closing the bar with its close button suspends it and showing the bar resumes it.
// At exit the application stops it: the run flag is cleared and the thread joined.
//
// Every pause goes through GetClock(), so tests follow the thread on a virtual clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/messages.h"
#include "platform/base/types.h"

class CAppState;

// What the monitor watches and what it asks of the program.
class IMonitorHost {
public:
    virtual ~IMonitorHost() = default;
    // Asked from the monitor's thread: the answers must be safe to give there.
    virtual BOOL IsFileManagerVisible() = 0;
    virtual BOOL IsConnected() = 0;
    // The application's count-down (its only user is the monitor), armed and stopped from
    // the monitor's thread.
    virtual BOOL StartTimer(WORD milliseconds, std::atomic<int>* expired) = 0;
    virtual void StopTimer() = 0;
    // Main thread: the link was lost while the file manager was shown; the tree of
    // instrument files is already gone.
    virtual void ResetFileList() = 0;
    // Main thread: whether an operation or a modal window is under way, which may still hold
    // the tree of instrument files; the reset then waits until it has ended.
    virtual BOOL IsBusy() { return FALSE; }
};

class CMonitorThread {
public:
    static constexpr DWORD kConnectedPauseMs = 5000;
    static constexpr WORD kTimerMs = 30000;
    // Between checks while the bar is hidden or nothing is connected, so that the thread does
    // not spin.
    static constexpr DWORD kIdlePauseMs = 100;

    // The state and host must outlive the object.
    CMonitorThread(CAppState& app, IMonitorHost& host);
    // Stops and joins the thread.
    ~CMonitorThread();
    CMonitorThread(const CMonitorThread&) = delete;
    CMonitorThread& operator=(const CMonitorThread&) = delete;

    // Starts the thread at the lowest priority; FALSE when it cannot be created.
    BOOL CreateThread();
    // The file-manager commands set it each time they show the bar.
    void SetRunFlag() { m_bRun.store(1); }
    int GetRunFlag() const { return m_bRun.load(); }
    // Counted as the system counts them: each suspend needs its resume. Answer the previous
    // count.
    DWORD SuspendThread();
    DWORD ResumeThread();
    // Clears the run flag, wakes the thread from any pause or suspension and waits for it.
    void Stop();
    // Ends the thread's current pause, so that a change of the link is looked at now.
    void Wake();
    // The port saw the link go: the reset is asked for even when the thread never looked while
    // the link was up (it runs at the lowest priority and may look first only after the loss),
    // and the thread looks now.
    void NoteLinkLost();

private:
    class CLinkLostSink : public CMessageSink {
    public:
        explicit CLinkLostSink(CMonitorThread& monitor) : m_monitor(monitor) {}
        void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        CMonitorThread& m_monitor;
    };

    void Run();
    // Waits the milliseconds of the clock; FALSE when the thread is to end.
    bool Pause(DWORD milliseconds);
    // Blocks while suspended; FALSE when the thread is to end.
    bool PassSuspension();
    void OnLinkLost();

    CAppState& m_app;
    IMonitorHost& m_host;
    std::atomic<int> m_bRun{0};
    std::atomic<int> m_bTimerExpired{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStop = false;
    bool m_bWoken = false;
    // The reset was put off while the program was busy, or the port told of a loss: asked for
    // (again) at the next look that finds the bar shown and the link down.
    std::atomic<int> m_bResetPending{0};
    DWORD m_suspendCount = 0;
    std::thread m_thread;
    CLinkLostSink m_sink;
    UINT m_linkLostMessage;
};

// COrvaneApp::StartMonitorThread: makes the monitor the state's (once) and starts it; FALSE
// when its thread cannot be created, and then the state keeps none.
BOOL StartMonitorThread(CAppState& app, IMonitorHost& host);
// At exit: stops the state's monitor, waits for it and deletes it.
void StopMonitorThread(CAppState& app);
// Main thread, when the serial port closed because its device went: the program is no longer
// connected, and a file manager on show is reset at once (once nothing is under way), also when
// the monitor had not yet seen the link up.
void NoteInstrumentLinkLost(CAppState& app);
