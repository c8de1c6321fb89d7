// The USB HID link of the newer instruments: free functions over program-wide state (at most
// one device open at a time) and the receive thread CUsbRxD, which collects the payloads of the
// device's input reports in a linear receive buffer.
//
// An exchange runs as: UsbResumeReader, UsbFlush, UsbWrite, UsbRead, UsbSuspendReader.
// Reports are L bytes long (the device's input report length): byte 0 the report id 0,
// byte 1 the payload length n (0 to L - 2), then the payload; the rest is 0 when writing.
// A command whose length is a whole multiple of L - 2 (and an empty one) ends with a report of
// payload length 0.
//
// Every function except CUsbRxD's thread runs on the main thread. Waits use the clock of
// platform/io/clock.h.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/messages.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/io/hid_device.h"

constexpr int kUsbReceiveBufferSize = 20000;
constexpr WORD kUsbDefaultReportLength = 65;    // when the device does not declare its own
constexpr WORD kUsbDefaultAnswerTimeout = 1500;  // ms; every successful open sets it
constexpr DWORD kUsbReadPollMs = 5;              // UsbRead's step: it waits (time-out / 5 + 1) steps
constexpr DWORD kUsbReadSliceMs = 50;            // the reader's wait for reports
constexpr DWORD kUsbStopWaitMs = 500;            // how long UsbClose waits for the reader

// Shown when the instrument is there but this user may not open its hidraw node.
constexpr UINT IDS_USB_NO_PERMISSION = 60130;
// Shown once when the open instrument went away (unplugged, switched off).
constexpr UINT IDS_USB_DEVICE_LOST = 60131;

// Why the last UsbOpen failed.
enum class UsbOpenError {
    None,
    NotFound,      // no present device with the ids
    NoPermission,  // found, but opening was refused (the udev rule is missing)
    OpenFailed,    // found, but it could not be opened
    NoAnswer,      // opened, but the instrument did not answer the link's test (UsbCloseUnanswered)
};

BYTE UsbOpen(WORD vendorId, WORD productId);  // 1 found and opened, else 0
void UsbClose();
// Closes a link whose device opened but whose instrument did not answer: nothing stays open that
// cannot be used, and the next "Cannot connect" says why.
void UsbCloseUnanswered();
BYTE UsbWrite(const BYTE* data, WORD count);   // 1 every report written, 2 a write failed
BYTE UsbWriteReport(const BYTE* report, WORD length);  // 1 written, else 0
WORD UsbRead(BYTE* destination, WORD count);   // count when the whole answer came, else 0
// As UsbRead, but waits no longer than maxWaitMs when that is shorter than the read time-out:
// an exchange whose own time-out runs out sooner need not wait for the read's.
WORD UsbReadWithin(BYTE* destination, WORD count, DWORD maxWaitMs);
void UsbFlush();
void UsbResumeReader();
void UsbSuspendReader();
WORD SetUsbReadTimeout(WORD milliseconds);
WORD GetUsbReadTimeout();
void UsbReadCaps();

BYTE UsbIsOpen();
UsbOpenError UsbGetOpenError();
// The receive thread of the open device (null when none).
class CUsbRxD;
CUsbRxD* UsbGetReceiveThread();
// The input and output report lengths in use (0 while nothing was opened).
WORD UsbGetInputReportLength();
WORD UsbGetOutputReportLength();

// Where devices come from: hidapi unless a test installed another backend (null: hidapi
// again). Answers the previous one.
IHidBackend* SetUsbHidBackend(IHidBackend* backend);

// Called on the main thread each time the link closed because its device went, before the
// user is told: the program drops its connected state there. The receive thread sees the loss
// also between exchanges, so an idle program learns of it at once.
void SetUsbDeviceLostHandler(std::function<void()> handler);
// When the open device's reader saw it go: closes the link and tells the user, once. TRUE when
// that happened.
BOOL UsbCheckDeviceLost();

// Signalled by the receive thread as its last act.
class CUsbExitEvent {
public:
    void Set();
    // TRUE when set within the milliseconds of the link's clock.
    BOOL Wait(DWORD milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

// The receive thread. Created held (suspended); it reads only between ResumeThread and
// SuspendThread, which count like the system's: each suspend needs its resume. Once a stop has
// been requested the object ends its own life with its thread; its owner must forget it.
class CUsbRxD : public CObject {
    DECLARE_DYNCREATE(CUsbRxD)

public:
    CUsbRxD();
    ~CUsbRxD() override;
    CUsbRxD(const CUsbRxD&) = delete;
    CUsbRxD& operator=(const CUsbRxD&) = delete;

    // The open device and its input report length L; statusWindow/statusMessage: where the
    // loss of the device is posted (0: nowhere).
    void Attach(std::shared_ptr<IHidDevice> device, WORD reportLength, HWND statusWindow = 0, UINT statusMessage = 0);
    // Starts the thread, held. FALSE when it cannot be created (the object stays the caller's).
    BOOL CreateThread();
    DWORD ResumeThread();   // answers the previous suspend count
    DWORD SuspendThread();  // answers the previous suspend count

    virtual BOOL InitInstance();
    virtual int Run();

    // Takes up to n waiting bytes; answers how many.
    int Read(BYTE* destination, int n);
    int GetAvailable();
    // Empties the buffer and forgets a failure of the exchange.
    void Reset();
    // The thread ends, also when held, and then sets exitEvent.
    void RequestStop(std::shared_ptr<CUsbExitEvent> exitEvent);

    // Waits (on the link's clock) until n bytes wait or the exchange failed; TRUE when n bytes
    // wait and the exchange has not failed.
    BOOL WaitForAnswer(int n, DWORD milliseconds);
    // Since the last Reset: a report lied about its length, reports of another length came,
    // more came than the buffer holds, or the device went away.
    BOOL HasFailed();
    // The device went away, during an exchange or while held.
    BOOL IsDeviceLost();

private:
    static void ThreadMain(CUsbRxD* reader);
    int ReadReports();
    void StoreReports(int count);
    // Held: waits for a resume or a stop, and meanwhile for the device's loss where it tells.
    void WatchWhileHeld(int lossFd);
    void MarkLost();
    void SignalWake();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<CUsbExitEvent> m_exitEvent;
    std::vector<BYTE> m_buffer;          // kUsbReceiveBufferSize bytes
    WORD m_writePos = 0;
    WORD m_readPos = 0;
    std::shared_ptr<IHidDevice> m_device;
    std::vector<BYTE> m_readBuffer;      // one read's reports
    WORD m_reportLength = kUsbDefaultReportLength;
    LONG m_stop = 0;
    DWORD m_suspendCount = 1;
    bool m_failed = false;
    bool m_deviceLost = false;
    HWND m_statusWindow = 0;
    UINT m_statusMessage = 0;
    int m_wakeFd = -1;  // eventfd, readable once a stop is requested or the thread resumed
};
