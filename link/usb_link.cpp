#include "link/usb_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/base/cstring.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/clock.h"

namespace {

// The reader posts here when the device goes away, so that the main thread closes the link
// even when no exchange is running.
class CUsbLostSink : public CMessageSink {
public:
    void OnPostedMessage(UINT, WPARAM, LPARAM) override { UsbCheckDeviceLost(); }
};

struct UsbLinkState {
    BYTE open = 0;
    std::string path;                    // the open device's node
    WORD vendorId = 0;
    WORD productId = 0;
    std::shared_ptr<IHidDevice> device;  // shared with the reader, which may outlive a close
    WORD inputLength = 0;                // L
    WORD outputLength = 0;
    WORD answerTimeout = kUsbDefaultAnswerTimeout;
    CUsbRxD* reader = nullptr;
    IHidBackend* backend = nullptr;      // null: hidapi
    UsbOpenError openError = UsbOpenError::None;
    std::function<void()> onDeviceLost;
    CUsbLostSink lostSink;
    UINT lostMessage = RegisterWindowMessage("KAVLO USB device lost");
};

UsbLinkState& Link() {
    static UsbLinkState state;
    return state;
}

IHidBackend& Backend() { return Link().backend ? *Link().backend : HidapiBackend(); }

void ShowNoPermission(const std::string& path) {
    CString text;
    AfxFormatString1(text, IDS_USB_NO_PERMISSION, path.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// A declared length must leave room for the report id, the count byte and some payload.
bool Usable(WORD length) { return length >= 3; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CUsbExitEvent

void CUsbExitEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

BOOL CUsbExitEvent::Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitForThreadExit(m_cv, lock, milliseconds, [this] { return m_set; });
}

// ---------------------------------------------------------------------------------------------
// CUsbRxD

IMPLEMENT_DYNCREATE(CUsbRxD, CObject)

CUsbRxD::CUsbRxD() : m_buffer(kUsbReceiveBufferSize), m_readBuffer(kUsbReceiveBufferSize) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CUsbRxD::~CUsbRxD() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void CUsbRxD::Attach(std::shared_ptr<IHidDevice> device, WORD reportLength, HWND statusWindow, UINT statusMessage) {
    m_device = std::move(device);
    m_reportLength = reportLength;
    m_statusWindow = statusWindow;
    m_statusMessage = statusMessage;
}

void CUsbRxD::SignalWake() {
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    (void)written;  // adding 1 to an eventfd below its limit cannot fail
}

BOOL CUsbRxD::CreateThread() {
    try {
        std::thread(&CUsbRxD::ThreadMain, this).detach();
    } catch (const std::system_error&) {
        return FALSE;
    }
    return TRUE;
}

DWORD CUsbRxD::ResumeThread() {
    // Notified under the lock, for the same reason as RequestStop.
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD previous = m_suspendCount;
    if (m_suspendCount > 0) --m_suspendCount;
    m_changed.notify_all();
    SignalWake();
    return previous;
}

DWORD CUsbRxD::SuspendThread() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_suspendCount++;
}

BOOL CUsbRxD::InitInstance() { return TRUE; }

void CUsbRxD::ThreadMain(CUsbRxD* reader) {
    if (reader->InitInstance()) reader->Run();
    std::shared_ptr<CUsbExitEvent> exitEvent;
    {
        std::lock_guard<std::mutex> lock(reader->m_lock);
        exitEvent = reader->m_exitEvent;
    }
    delete reader;
    if (exitEvent) exitEvent->Set();
}

int CUsbRxD::Run() {
    // The stop flag is not cleared here: a stop requested before the thread first ran must
    // still end it.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writePos = 0;
    }
    for (;;) {
        int lossFd = -1;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            lossFd = m_device && !m_deviceLost && m_wakeFd >= 0 ? m_device->GetLossFd() : -1;
            // Held, or the device is gone: wait for the resume or the stop, reading nothing. A
            // device that tells its loss is watched meanwhile (below, outside the lock).
            if (lossFd < 0 || m_stop) {
                m_changed.wait(lock, [this] { return m_stop || (m_suspendCount == 0 && !m_deviceLost); });
            }
            if (m_stop) break;
            if (m_suspendCount > 0) {
                lock.unlock();
                WatchWhileHeld(lossFd);
                continue;
            }
        }
        const int count = ReadReports();
        if (count > 0) StoreReports(count);
    }
    return 0;
}

void CUsbRxD::WatchWhileHeld(int lossFd) {
    pollfd fds[2] = {{lossFd, 0, 0}, {m_wakeFd, POLLIN, 0}};
    int r;
    do {
        r = ::poll(fds, 2, -1);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || fds[0].revents) {
        MarkLost();
        return;
    }
    // A resume or a stop: taken, then looked at afresh.
    uint64_t value = 0;
    ssize_t taken = ::read(m_wakeFd, &value, sizeof value);
    (void)taken;
}

void CUsbRxD::MarkLost() {
    {
        // Posted under the lock, so whoever sees the flag finds the message already queued.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_deviceLost && m_statusWindow) PostMessage(m_statusWindow, m_statusMessage, 0, 0);
        m_deviceLost = true;
    }
    m_changed.notify_all();
}

int CUsbRxD::ReadReports() {
    const int count = m_device->ReadReport(m_readBuffer.data(), m_readBuffer.size(), kUsbReadSliceMs);
    if (count < 0) {
        MarkLost();
        return 0;
    }
    return count;
}

void CUsbRxD::StoreReports(int count) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int length = m_reportLength;
        if (length < 3 || count % length != 0) {
            // Not whole reports of the device's length: dropped, and the exchange cannot succeed.
            m_failed = true;
        } else {
            for (int offset = 0; offset < count; offset += length) {
                const BYTE* report = m_readBuffer.data() + offset;
                const int payload = report[1];
                if (payload > length - 2) {
                    // A count byte beyond the report's end: none of it is trusted.
                    m_failed = true;
                    continue;
                }
                const int room = kUsbReceiveBufferSize - m_writePos;
                const int taken = std::min(payload, room);
                std::memcpy(m_buffer.data() + m_writePos, report + 2, static_cast<size_t>(taken));
                m_writePos = static_cast<WORD>(m_writePos + taken);
                if (taken < payload) m_failed = true;  // the buffer is full: the rest is dropped
            }
        }
    }
    m_changed.notify_all();
}

int CUsbRxD::Read(BYTE* destination, int n) {
    std::lock_guard<std::mutex> lock(m_lock);
    const int taken = std::clamp(n, 0, m_writePos - m_readPos);
    if (taken > 0) std::memcpy(destination, m_buffer.data() + m_readPos, static_cast<size_t>(taken));
    m_readPos = static_cast<WORD>(m_readPos + taken);
    return taken;
}

int CUsbRxD::GetAvailable() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writePos - m_readPos;
}

void CUsbRxD::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_writePos = 0;
    m_readPos = 0;
    m_failed = false;
}

void CUsbRxD::RequestStop(std::shared_ptr<CUsbExitEvent> exitEvent) {
    // Notified under the lock: once the reader sees the flag it deletes itself, and it must
    // take this lock first, so the notification cannot touch a destroyed object.
    std::lock_guard<std::mutex> lock(m_lock);
    m_exitEvent = std::move(exitEvent);
    m_stop = 1;
    m_changed.notify_all();
    SignalWake();
}

BOOL CUsbRxD::WaitForAnswer(int n, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    GetClock().WaitFor(m_changed, lock, milliseconds,
                       [&] { return m_writePos - m_readPos >= n || m_failed || m_deviceLost; });
    return m_writePos - m_readPos >= n && !m_failed;
}

BOOL CUsbRxD::HasFailed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_failed || m_deviceLost;
}

BOOL CUsbRxD::IsDeviceLost() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_deviceLost;
}

// ---------------------------------------------------------------------------------------------
// The link

BYTE UsbOpen(WORD vendorId, WORD productId) {
    UsbLinkState& link = Link();
    if (link.open) UsbClose();
    link.vendorId = vendorId;
    link.productId = productId;

    // The first device with both ids that opens; a refusal is remembered so that the user
    // learns why an instrument that is plugged in cannot be used.
    UsbOpenError error = UsbOpenError::NotFound;
    std::string deniedPath;
    std::unique_ptr<IHidDevice> device;
    for (const HidDeviceInfo& info : Backend().Enumerate()) {
        if (info.vendorId != vendorId || info.productId != productId) continue;
        const HidOpenResult result = Backend().Open(info.path, device);
        if (result == HidOpenResult::Ok) {
            link.path = info.path;
            break;
        }
        if (result == HidOpenResult::NoPermission) {
            error = UsbOpenError::NoPermission;
            deniedPath = info.path;
        } else if (error != UsbOpenError::NoPermission) {
            error = UsbOpenError::OpenFailed;
        }
    }
    if (!device) {
        link.openError = error;
        if (error == UsbOpenError::NoPermission) ShowNoPermission(deniedPath);
        return 0;
    }

    link.device = std::move(device);
    UsbReadCaps();
    link.reader = new CUsbRxD;
    link.reader->Attach(link.device, link.inputLength, link.lostSink.GetSafeHwnd(), link.lostMessage);
    if (!link.reader->CreateThread()) {
        delete link.reader;
        link.reader = nullptr;
    }
    link.answerTimeout = kUsbDefaultAnswerTimeout;
    link.open = 1;
    link.openError = UsbOpenError::None;
    return 1;
}

void UsbClose() {
    UsbLinkState& link = Link();
    // A closed link has no failed open to tell of: the next attempt's own result counts.
    link.openError = UsbOpenError::None;
    if (link.reader) {
        link.reader->ResumeThread();
        auto exitEvent = std::make_shared<CUsbExitEvent>();
        link.reader->RequestStop(exitEvent);
        // From here the reader may end and free itself at any time: it is not touched again.
        // One that is late still ends by itself at its next slice and then lets go of the device.
        link.reader = nullptr;
        if (!exitEvent->Wait(kUsbStopWaitMs)) AfxOutputDebugString("RX Thread didn't exit.\n\r");
    }
    link.device.reset();
    link.open = 0;
}

void UsbCloseUnanswered() {
    // A meter that went away did not fail to answer: its loss is told, once, as every loss is.
    if (!Link().open || UsbCheckDeviceLost()) return;
    UsbClose();
    Link().openError = UsbOpenError::NoAnswer;
}

BYTE UsbWrite(const BYTE* data, WORD count) {
    const UsbLinkState& link = Link();
    const int length = std::max(link.inputLength, link.outputLength);
    // The payload that fits both the reports we build and the reports the device takes.
    const int room = std::min<int>(std::min(link.inputLength, link.outputLength) - 2, 0xFF);
    if (!link.device || room < 1) return 2;

    std::vector<BYTE> report(static_cast<size_t>(length));
    const int reports = count / room + 1;
    int offset = 0;
    for (int i = 0; i < reports; ++i) {
        std::fill(report.begin(), report.end(), 0);
        const int n = std::min(count - offset, room);
        report[1] = static_cast<BYTE>(n);
        if (n > 0) std::memcpy(report.data() + 2, data + offset, static_cast<size_t>(n));
        if (!UsbWriteReport(report.data(), link.outputLength)) return 2;
        offset += n;
    }
    return 1;
}

BYTE UsbWriteReport(const BYTE* report, WORD length) {
    const UsbLinkState& link = Link();
    if (!link.device) return 0;
    return link.device->WriteReport(report, length) == static_cast<int>(length) ? 1 : 0;
}

WORD UsbRead(BYTE* destination, WORD count) { return UsbReadWithin(destination, count, 0xFFFFFFFF); }

WORD UsbReadWithin(BYTE* destination, WORD count, DWORD maxWaitMs) {
    const UsbLinkState& link = Link();
    if (!link.reader) return 0;
    const DWORD wait = (link.answerTimeout / kUsbReadPollMs + 1) * kUsbReadPollMs;
    if (!link.reader->WaitForAnswer(count, std::min(wait, maxWaitMs))) return 0;
    return static_cast<WORD>(link.reader->Read(destination, count));
}

void UsbFlush() {
    if (Link().reader) Link().reader->Reset();
}

void UsbResumeReader() {
    if (Link().reader) Link().reader->ResumeThread();
}

void UsbSuspendReader() {
    if (Link().reader) Link().reader->SuspendThread();
}

WORD SetUsbReadTimeout(WORD milliseconds) {
    Link().answerTimeout = milliseconds;
    return milliseconds;
}

WORD GetUsbReadTimeout() { return Link().answerTimeout; }

void UsbReadCaps() {
    UsbLinkState& link = Link();
    if (!link.device) return;
    const HidReportLengths lengths = link.device->GetReportLengths();
    link.inputLength = Usable(lengths.input) ? lengths.input : kUsbDefaultReportLength;
    link.outputLength = Usable(lengths.output) ? lengths.output : link.inputLength;
}

BYTE UsbIsOpen() { return Link().open; }

UsbOpenError UsbGetOpenError() { return Link().openError; }

CUsbRxD* UsbGetReceiveThread() { return Link().reader; }

WORD UsbGetInputReportLength() { return Link().inputLength; }

WORD UsbGetOutputReportLength() { return Link().outputLength; }

IHidBackend* SetUsbHidBackend(IHidBackend* backend) {
    IHidBackend* previous = Link().backend;
    Link().backend = backend;
    return previous;
}

void SetUsbDeviceLostHandler(std::function<void()> handler) { Link().onDeviceLost = std::move(handler); }

BOOL UsbCheckDeviceLost() {
    UsbLinkState& link = Link();
    // A message about a reader since closed, or about a device opened since, is no loss.
    if (!link.open || !link.reader || !link.reader->IsDeviceLost()) return FALSE;
    const CString path = link.path.c_str();
    UsbClose();
    CString text;
    text.Format("USB device %s: lost, link closed.\n\r", path.GetString());
    AfxOutputDebugString(text);
    if (link.onDeviceLost) link.onDeviceLost();
    CString message;
    AfxFormatString1(message, IDS_USB_DEVICE_LOST, path);
    AfxTellLinkLoss(message);
    return TRUE;
}
