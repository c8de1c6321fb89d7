// CRxD: the serial receive thread. It waits with poll on the device and a wake event, reads
// chunks of up to 2048 bytes, queues each as a new CByteArray under the queue lock and posts
// "WMC_RX_" + port name to the target window. It never calls into a window and never shows a
// message box; a device that goes away is flagged for the main thread.
//
// The object ends its own life when its thread ends: after RequestStop the owner must forget it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/collections.h"
#include "platform/base/messages.h"
#include "platform/io/serial_backend.h"

// Signalled by the receive thread as its last act. Shared, so a thread that ends after its
// owner stopped waiting still signals a live object.
class CRxExitEvent {
public:
    void SetEvent();
    // TRUE when signalled within the milliseconds of the link's clock.
    BOOL Wait(DWORD milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSet = false;
};

class CRxD {
public:
    static constexpr size_t kReadSize = 2048;
    // The most bytes the queue holds. Reception also runs while nobody takes the chunks (after
    // the port opens, after a rate change), so an instrument that streams would otherwise
    // grow it without end. A chunk that does not fit is dropped as an overrun would drop it,
    // and that is reported once until the queue has been emptied.
    static constexpr size_t kQueueLimitBytes = 4 * 1024 * 1024;

    // statusWindow/statusMessage: where the loss of the device is posted (0: nowhere).
    CRxD(std::shared_ptr<CSerialBackend> backend, HWND statusWindow = 0, UINT statusMessage = 0);
    // Only for an object whose thread never started; a started one destroys itself.
    ~CRxD();
    CRxD(const CRxD&) = delete;
    CRxD& operator=(const CRxD&) = delete;

    // Registers "WMC_RX_" + port name and keeps the target window; 0 (after a message box) when
    // the message cannot be registered.
    int RegisterRxMessage(const CString& portName, HWND target);
    HWND SetTargetWindow(HWND target);  // answers the previous one
    UINT GetMessageId() const { return m_rxMessageId; }

    // Starts the thread, running. FALSE when it cannot be created; the object is then still
    // the caller's to delete.
    BOOL Start();
    // The gate between reads: while suspended the thread reads nothing and bytes wait in the
    // device, but a device that goes away is still flagged and posted. Suspend returns when no
    // read is in progress any more.
    void Suspend();
    void Resume();

    // The oldest chunk, or null. The caller owns it. receivedAtMs, when given, takes the time of
    // the link's clock at which the chunk was read from the device.
    std::unique_ptr<CByteArray> PopFront(uint64_t* receivedAtMs = nullptr);
    // Puts a chunk back in front of the queue, to be taken next, with the time it was read.
    void PushFront(std::unique_ptr<CByteArray> chunk, uint64_t receivedAtMs = 0);
    void PurgeQueue();
    // Discards what waits in the device and in the queue at once: a read under way ends first, so
    // a chunk it took from the device before the purge is not queued after it.
    void Purge();
    // Waits up to the milliseconds of the link's clock until a chunk is queued or the device is
    // lost; TRUE when a chunk is waiting.
    BOOL WaitForChunk(DWORD milliseconds);
    BOOL IsDeviceLost() const { return m_bDeviceLost.load(); }

    // Asks the thread to end, also when suspended; it signals exitEvent as its last act and
    // destroys this object. The caller must not touch the object afterwards.
    void RequestStop(std::shared_ptr<CRxExitEvent> exitEvent);

private:
    enum class Wake { Readable, Stopped, Failed };

    void Run();
    Wake WaitReadable();
    void Deliver(size_t count);
    void MarkLost();
    void SignalWake();

    std::shared_ptr<CSerialBackend> m_backend;
    const HWND m_statusWindow;
    const UINT m_statusMessage;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    struct Queued {
        std::unique_ptr<CByteArray> chunk;
        uint64_t receivedAtMs;
    };
    std::deque<Queued> m_queue;
    size_t m_queuedBytes = 0;
    bool m_bOverrunReported = false;

    // Held by the thread while it reads and queues, so Suspend waits for a read to finish.
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_bSuspended = false;
    std::atomic<bool> m_bStop{false};
    std::shared_ptr<CRxExitEvent> m_exitEvent;
    int m_wakeFd = -1;  // eventfd, readable once a stop is requested or reception resumes

    std::atomic<UINT> m_rxMessageId{0};
    std::atomic<HWND> m_target{0};
    std::atomic<bool> m_bDeviceLost{false};

    BYTE m_buffer[kReadSize];
};
