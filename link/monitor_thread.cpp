/*
 * Runs a polling loop on its own thread and turns a lost link into one posted message, which the
 * main thread answers by dropping the instrument file tree. The loop alternates between looking at
 * the host and pausing on a condition variable. Suspend, resume, wake and stop change their fields
 * under the mutex and notify that variable. A reset that cannot be done yet goes back into
 * m_bResetPending for a later pass.
 */
#include "link/monitor_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

#include "plan/app_state.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "platform/io/clock.h"

namespace {
constexpr int kLowestPriority = 19;
}  // namespace

CMonitorThread::CMonitorThread(CAppState& app, IMonitorHost& host)
    : m_app(app), m_host(host), m_sink(*this), m_linkLostMessage(RegisterWindowMessage("KAVLO_MONITOR_LINK_LOST")) {}

CMonitorThread::~CMonitorThread() { Stop(); }

BOOL CMonitorThread::CreateThread() {
    if (m_thread.joinable()) return FALSE;
    // Set before the thread exists, because Run leaves its loop as soon as it reads 0.
    m_bRun.store(1);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

DWORD CMonitorThread::SuspendThread() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_suspendCount++;
}

DWORD CMonitorThread::ResumeThread() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const DWORD previous = m_suspendCount;
    if (m_suspendCount > 0) --m_suspendCount;
    m_wake.notify_all();
    return previous;
}

void CMonitorThread::Stop() {
    m_bRun.store(0);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Changed under the mutex, so a waiter cannot miss the notification between testing its
        // condition and going to sleep.
        m_bStop = true;
        m_wake.notify_all();
    }
    // A thread cannot join itself, so a call from the monitor's own thread only sets the flags.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CMonitorThread::Wake() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bWoken = true;
    m_wake.notify_all();
}

void CMonitorThread::NoteLinkLost() {
    // Stored before the wake, so that the pass it triggers finds the request.
    m_bResetPending.store(1);
    Wake();
}

bool CMonitorThread::Pause(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    GetClock().WaitFor(m_wake, lock, milliseconds, [this] { return m_bStop || m_bWoken; });
    // The wake is used up here; one that came while no pause was running ends the next pause at
    // once.
    m_bWoken = false;
    return !m_bStop;
}

bool CMonitorThread::PassSuspension() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_bStop || m_suspendCount == 0; });
    return !m_bStop;
}

// On Linux the priority call with a thread id lowers this thread alone, not the whole process.
void CMonitorThread::Run() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
    m_host.StartTimer(kTimerMs, &m_bTimerExpired);
    while (m_bRun.load() && PassSuspension()) {
        if (!m_host.IsFileManagerVisible()) {
            // A lost link is acted on only while the bar shows; the was-connected flag waits.
            if (!Pause(kIdlePauseMs)) break;
            continue;
        }
        if (m_host.IsConnected()) {
            m_app.m_nMonitorWasConnected = 1;
            if (!Pause(kConnectedPauseMs)) break;
            if (m_bTimerExpired.load()) {
                m_bTimerExpired.store(0);
                m_host.StartTimer(kTimerMs, &m_bTimerExpired);
            }
            continue;
        }
        // Taken whether or not the link was seen up: one loss, one request.
        const bool pending = m_bResetPending.exchange(0) != 0;
        if (m_app.m_nMonitorWasConnected || pending) PostMessage(m_sink.GetSafeHwnd(), m_linkLostMessage, 0, 0);
        m_app.m_nMonitorWasConnected = 0;
        if (!Pause(kIdlePauseMs)) break;
    }
    // The count-down holds the address of this object's flag: it must not outlive the monitor.
    m_host.StopTimer();
}

void CMonitorThread::CLinkLostSink::OnPostedMessage(UINT message, WPARAM, LPARAM) {
    if (message == m_monitor.m_linkLostMessage) m_monitor.OnLinkLost();
}

void CMonitorThread::OnLinkLost() {
    // A connection made since the request was posted has cleared the tree and shows its own.
    if (m_app.m_bConnected) return;
    // An operation still running may hold the tree: it is dropped once that has ended.
    if (m_host.IsBusy()) {
        // The pass that posted this message has already cleared the was-connected flag, so only
        // this flag makes a later pass ask again.
        m_bResetPending.store(1);
        return;
    }
    DropInstrumentFileTree(m_app);
    m_host.ResetFileList();
}

BOOL StartMonitorThread(CAppState& app, IMonitorHost& host) {
    if (app.m_pMonitorThread) return TRUE;
    auto* monitor = new CMonitorThread(app, host);
    if (!monitor->CreateThread()) {
        delete monitor;
        return FALSE;
    }
    app.m_pMonitorThread = monitor;
    return TRUE;
}

void StopMonitorThread(CAppState& app) {
    // The destructor joins the thread before the memory is released.
    delete app.m_pMonitorThread;
    app.m_pMonitorThread = nullptr;
}

void NoteInstrumentLinkLost(CAppState& app) {
    // Cleared first, since OnLinkLost gives up while this flag is set.
    app.m_bConnected = 0;
    if (app.m_pMonitorThread) app.m_pMonitorThread->NoteLinkLost();
}
