#include "platform/io/rx_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/clock.h"

namespace {

constexpr UINT IDS_UNABLE_TO_REGISTER_MESSAGE = 21792;

// Without a wake event the thread looks for a stop request or a resume this often.
constexpr int kStopPollSliceMs = 100;

}  // namespace

void CRxExitEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = true;
    }
    m_cv.notify_all();
}

BOOL CRxExitEvent::Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitForThreadExit(m_cv, lock, milliseconds, [this] { return m_bSet; });
}

CRxD::CRxD(std::shared_ptr<CSerialBackend> backend, HWND statusWindow, UINT statusMessage)
    : m_backend(std::move(backend)), m_statusWindow(statusWindow), m_statusMessage(statusMessage) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) AfxMessageBox("wah", MB_OK);
}

CRxD::~CRxD() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

int CRxD::RegisterRxMessage(const CString& portName, HWND target) {
    CString name = CString("WMC_RX_") + portName;
    UINT id = RegisterWindowMessage(name.GetString());
    if (id == 0) {
        AfxMessageBox((CString::FromId(IDS_UNABLE_TO_REGISTER_MESSAGE) + name).GetString(), MB_OK);
        return 0;
    }
    m_rxMessageId = id;
    m_target = target;
    return 1;
}

HWND CRxD::SetTargetWindow(HWND target) { return m_target.exchange(target); }

BOOL CRxD::Start() {
    try {
        std::thread(&CRxD::Run, this).detach();
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

void CRxD::Suspend() {
    std::lock_guard<std::mutex> gate(m_gateMutex);
    m_bSuspended = true;
}

void CRxD::Resume() {
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_bSuspended = false;
    }
    m_gateChanged.notify_all();
    // The thread may be watching only for the device's loss: it goes back to reading.
    SignalWake();
}

void CRxD::SignalWake() {
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    (void)written;  // adding 1 to an eventfd below its limit cannot fail
}

std::unique_ptr<CByteArray> CRxD::PopFront(uint64_t* receivedAtMs) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) return nullptr;
    std::unique_ptr<CByteArray> chunk = std::move(m_queue.front().chunk);
    if (receivedAtMs) *receivedAtMs = m_queue.front().receivedAtMs;
    m_queue.pop_front();
    m_queuedBytes -= static_cast<size_t>(chunk->GetSize());
    if (m_queue.empty()) m_bOverrunReported = false;
    return chunk;
}

void CRxD::PushFront(std::unique_ptr<CByteArray> chunk, uint64_t receivedAtMs) {
    if (!chunk || chunk->IsEmpty()) return;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queuedBytes += static_cast<size_t>(chunk->GetSize());
        m_queue.push_front({std::move(chunk), receivedAtMs});
    }
    m_queueChanged.notify_all();
}

void CRxD::PurgeQueue() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.clear();
    m_queuedBytes = 0;
    m_bOverrunReported = false;
}

void CRxD::Purge() {
    std::lock_guard<std::mutex> gate(m_gateMutex);
    m_backend->Purge();
    PurgeQueue();
}

BOOL CRxD::WaitForChunk(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_queueLock);
    GetClock().WaitFor(m_queueChanged, lock, milliseconds, [this] { return !m_queue.empty() || m_bDeviceLost.load(); });
    return !m_queue.empty();
}

void CRxD::RequestStop(std::shared_ptr<CRxExitEvent> exitEvent) {
    // Everything under the gate lock: the thread cannot end, and free this object, before the
    // lock is released. A stop also opens the gate: a suspended thread would otherwise never
    // see it and closing the port would hang.
    std::lock_guard<std::mutex> gate(m_gateMutex);
    m_exitEvent = std::move(exitEvent);
    m_bStop = true;
    m_gateChanged.notify_all();
    SignalWake();
}

CRxD::Wake CRxD::WaitReadable() {
    for (;;) {
        if (m_bStop) return Wake::Stopped;
        bool held;
        {
            std::lock_guard<std::mutex> gate(m_gateMutex);
            held = m_bSuspended;
        }
        // Held, it reads nothing but still watches for a hang-up, so that a device pulled
        // between two exchanges is noticed at once and not at the next exchange.
        pollfd fds[2] = {{held ? m_backend->GetLossFd() : m_backend->GetWaitFd(), short(held ? 0 : POLLIN), 0},
                         {m_wakeFd, POLLIN, 0}};
        nfds_t count = m_wakeFd >= 0 ? 2 : 1;
        int r = ::poll(fds, count, m_wakeFd >= 0 ? -1 : kStopPollSliceMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wake::Failed;
        }
        if (count == 2 && fds[1].revents) {
            // A stop or a resume: taken, then looked at afresh.
            uint64_t value = 0;
            ssize_t taken = ::read(m_wakeFd, &value, sizeof value);
            (void)taken;
            continue;
        }
        if (fds[0].revents) return held ? Wake::Failed : Wake::Readable;
    }
}

void CRxD::Run() {
    m_backend->ResetLineErrors();
    // A line error makes the read it came with, or the next one, unreliable.
    bool breakSeen = false;
    bool framingErrorSeen = false;
    for (;;) {
        Wake wake = WaitReadable();
        if (wake == Wake::Stopped) break;
        std::unique_lock<std::mutex> gate(m_gateMutex);
        if (m_bStop) break;
        // Held since the wait began: back to watching the device only.
        if (wake == Wake::Readable && m_bSuspended) continue;
        SerialReadResult read;
        if (wake == Wake::Readable) read = m_backend->Read(m_buffer, kReadSize);
        if (wake == Wake::Failed || read.kind == SerialReadResult::Lost) {
            MarkLost();
            m_gateChanged.wait(gate, [this] { return m_bStop.load(); });
            break;
        }
        if (read.lineErrors & CE_BREAK) breakSeen = true;
        if (read.lineErrors & CE_FRAME) framingErrorSeen = true;
        if (read.kind != SerialReadResult::Data || read.count == 0) continue;
        if (breakSeen || framingErrorSeen) {
            breakSeen = framingErrorSeen = false;
            continue;
        }
        Deliver(read.count);
    }
    std::shared_ptr<CRxExitEvent> exitEvent;
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        exitEvent = m_exitEvent;
    }
    delete this;
    if (exitEvent) exitEvent->SetEvent();
}

void CRxD::Deliver(size_t count) {
    // When it came decides whether it can answer a frame sent before (an answer cannot arrive
    // before its frame reached the other end).
    const uint64_t receivedAtMs = GetClock().NowMs();
    auto chunk = std::make_unique<CByteArray>();
    chunk->SetSize(static_cast<INT_PTR>(count));
    std::memcpy(chunk->GetData(), m_buffer, count);
    CByteArray* posted = chunk.get();
    HWND target = m_target.load();
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        if (m_queuedBytes + count > kQueueLimitBytes) {
            const bool report = !m_bOverrunReported;
            m_bOverrunReported = true;
            lock.unlock();
            if (report) AfxOutputDebugString("RX queue full: received bytes dropped.\n\r");
            return;
        }
        m_queuedBytes += count;
        m_queue.push_back({std::move(chunk), receivedAtMs});
        // Posted under the lock, so whoever takes the chunk finds its message already queued.
        // The pointer only names the chunk: the main thread may take it out of the queue before
        // the message arrives, so receivers read the queue, not the pointer.
        if (target) PostMessage(target, m_rxMessageId.load(), count, reinterpret_cast<LPARAM>(posted));
    }
    m_queueChanged.notify_all();
}

void CRxD::MarkLost() {
    {
        // Posted under the lock, so whoever sees the flag finds the message already queued.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_bDeviceLost = true;
        if (m_statusWindow) PostMessage(m_statusWindow, m_statusMessage, 0, 0);
    }
    m_queueChanged.notify_all();
}
