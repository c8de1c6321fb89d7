/*
 * Drives a serial device through a backend: the stored settings become a DCB, the DCB is applied
 * to the opened device, and a receive thread then queues what arrives. Writes go straight to the
 * backend, with a time limit worked out from the settings last accepted. m_pRxThread decides what
 * most receive calls do; once it is null they answer at once. A lost device is noticed either by
 * that thread or by a write, and both paths meet in HandleDeviceLost, which closes the port before
 * anyone is told.
 */
#include "platform/io/serial_port.h"

#include <algorithm>

#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/clock.h"

namespace {

constexpr UINT IDS_WRITE_FAILED = 21703;
constexpr UINT IDS_SERIAL_DEVICE_LOST = 61100;

const int kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 128000};
constexpr int kDefaultBaudRate = 38400;

const int kFlowCodes[] = {kFlowHardware, kFlowXonXoff, kFlowDtrRtsOn, kFlowDtrOnRtsOff, kFlowNone};

bool IsBaudRate(int baud) {
    return std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates);
}

struct FlowRow {
    int code;
    BYTE outxCtsFlow;
    BYTE rtsControl;
    BYTE dtrControl;
    BYTE outX;
    BYTE inX;
};

// What each flow-control code puts into the control block; any other code is "none".
const FlowRow kFlowRows[] = {
    {kFlowHardware, 1, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_DISABLE, 0, 0},
    {kFlowXonXoff, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, 1, 1},
    {kFlowDtrRtsOn, 0, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, 0, 0},
    {kFlowDtrOnRtsOff, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, 0, 0},
    {kFlowNone, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, 0, 0},
};

}  // namespace

namespace {

// Start bit, data bits, parity bit, stop bits.
uint64_t BitsPerByte(const DCB& dcb) {
    // With 8 data bits, no parity and one stop bit this is 1 + 8 + 0 + 1 = 10. A StopBits value
    // other than TWOSTOPBITS counts as one bit.
    return 1 + dcb.ByteSize + (dcb.fParity ? 1 : 0) + (dcb.StopBits == TWOSTOPBITS ? 2 : 1);
}

}  // namespace

std::chrono::milliseconds SerialWriteTimeout(const DCB& dcb, size_t size) {
    if (dcb.BaudRate == 0) return kWriteTimeoutFloor;
    // Adding BaudRate - 1 rounds up to whole milliseconds: 10 bytes of 10 bits at 9600 baud take
    // 10.4 ms and count as 11. Doubled that is 22, so the floor of 3000 wins.
    uint64_t wireMs = (uint64_t(size) * BitsPerByte(dcb) * 1000 + dcb.BaudRate - 1) / dcb.BaudRate;
    return std::max(kWriteTimeoutFloor, std::chrono::milliseconds(2 * wireMs));
}

uint64_t SerialWireTimeUs(const DCB& dcb, size_t size) {
    if (dcb.BaudRate == 0) return 0;
    // One byte of 10 bits at 38400 baud gives 260 of 260.4 microseconds. Rounding down keeps the
    // result an earliest moment for WrittenOnLineAtUs.
    return uint64_t(size) * BitsPerByte(dcb) * 1000000 / dcb.BaudRate;
}

// ---- CSerialPortBase ----

CSerialPortBase::CSerialPortBase(std::shared_ptr<CSerialBackend> backend)
    : m_backend(std::move(backend)),
      m_lostSink(*this),
      m_lostMessage(RegisterWindowMessage("KAVLO serial device lost")) {}

// By now a virtual call would no longer reach a derived class, so the two steps stand here
// directly. The thread is asked to stop before the device under it is closed.
CSerialPortBase::~CSerialPortBase() {
    StopRxThread();
    m_backend->Close();
}

int CSerialPortBase::OpenDevice(const CString& portName, const DCB* dcb) {
    // Returns before the error fields are touched, so they still describe the previous attempt.
    if (m_backend->IsOpen()) return 0;
    SerialOpenError refused;
    if (!m_backend->Open(portName, refused)) {
        m_openError = PortOpenError::System;
        m_nOpenErrno = refused.number;
        return 0;
    }
    m_openError = PortOpenError::None;
    m_nOpenErrno = 0;
    CString error;
    // A device that keeps other settings than asked would talk garbage: not an open port.
    if (!m_backend->ApplyLineSettings(*dcb, error)) {
        m_openError = PortOpenError::SettingsRefused;
        CString text;
        text.Format("Serial port %s: line settings refused: %s\n\r", portName.GetString(), error.GetString());
        AfxOutputDebugString(text);
        m_backend->Close();
        return 0;
    }
    m_strDevice = portName;
    m_lineSettings = *dcb;

    // The thread gets its windows and message before Start, so that the first chunk can already be
    // announced. A receiver window set during an earlier opening is passed on here.
    auto rx = std::make_unique<CRxD>(m_backend, m_lostSink.GetSafeHwnd(), m_lostMessage);
    rx->RegisterRxMessage(portName, m_hReceiverWindow);
    m_bRxSuspended = 1;
    // Without a thread the port stays open, only without reception.
    if (rx->Start()) m_pRxThread = rx.release();
    return 1;
}

// Clears the pointer before waiting, so the port no longer uses the thread whatever the wait
// brings. The event has shared ownership because a thread that misses the time limit may still
// signal it after this function has returned.
void CSerialPortBase::StopRxThread() {
    if (!m_pRxThread) return;
    CRxD* rx = m_pRxThread;
    m_pRxThread = nullptr;
    auto exitEvent = std::make_shared<CRxExitEvent>();
    rx->RequestStop(exitEvent);
    if (!exitEvent->Wait(kRxStopTimeoutMs)) AfxOutputDebugString("RX Thread didn't exit.\n\r");
}

int CSerialPortBase::Close() {
    StopRxThread();
    if (!m_backend->IsOpen()) return 0;
    m_backend->Purge();
    m_backend->Close();
    return 1;
}

BOOL CSerialPortBase::Write(std::unique_ptr<CByteArray> bytes) {
    // The order counts: CheckDeviceLost may close the port, and IsOpen is asked after that.
    if (!bytes || CheckDeviceLost() || !m_backend->IsOpen()) return FALSE;
    if (bytes->IsEmpty()) return TRUE;
    size_t size = static_cast<size_t>(bytes->GetSize());
    // Taken before the write: its bytes cannot start any sooner, however late this thread runs.
    // Bytes of earlier writes still on their way would only make it later.
    m_writtenOnLineAtUs = GetClock().NowMs() * 1000 + SerialWireTimeUs(m_lineSettings, size);
    switch (m_backend->Write(bytes->GetData(), size, SerialWriteTimeout(m_lineSettings, size))) {
    case SerialWriteResult::Done:
        return TRUE;
    case SerialWriteResult::Lost:
        HandleDeviceLost();
        return FALSE;
    case SerialWriteResult::Failed:
    case SerialWriteResult::TimedOut:
        break;
    }
    AfxMessageBox(IDS_WRITE_FAILED, MB_OK);
    return FALSE;
}

// With a thread running, the purge goes through it, so that a chunk being read at that moment is
// dropped as well and not queued afterwards.
void CSerialPortBase::Purge() {
    if (m_pRxThread)
        m_pRxThread->Purge();
    else
        m_backend->Purge();
}

BOOL CSerialPortBase::SetRts(BOOL on) { return m_backend->SetRts(on); }

BOOL CSerialPortBase::SetDtr(BOOL on) { return m_backend->SetDtr(on); }

// Reports a loss once: HandleDeviceLost closes the port, which clears m_pRxThread, so the next
// call answers FALSE.
BOOL CSerialPortBase::CheckDeviceLost() {
    if (!m_pRxThread || !m_pRxThread->IsDeviceLost()) return FALSE;
    HandleDeviceLost();
    return TRUE;
}

void CSerialPortBase::HandleDeviceLost() {
    // A copy, because the handler below could open the port again under another name.
    CString device = m_strDevice;
    // Closing comes first: the handler must find the port closed, and a loss message delivered
    // while the user is being told must find no thread to report again.
    Close();
    CString text;
    text.Format("Serial port %s: device lost, port closed.\n\r", device.GetString());
    AfxOutputDebugString(text);
    if (m_onDeviceLost) m_onDeviceLost();
    CString message;
    AfxFormatString1(message, IDS_SERIAL_DEVICE_LOST, device);
    AfxTellLinkLoss(message);
}

// ---- CSerialPort ----

CSerialPort::CSerialPort(std::shared_ptr<CSerialBackend> backend) : CSerialPortBase(std::move(backend)) {}

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::SetBaudSetting(int baud) { m_nBaudRate = IsBaudRate(baud) ? baud : kDefaultBaudRate; }

void CSerialPort::SetFlowControl(int code) {
    bool known = std::find(std::begin(kFlowCodes), std::end(kFlowCodes), code) != std::end(kFlowCodes);
    m_nFlowControl = known ? code : kFlowNone;
}

void CSerialPort::SetDataBits(BYTE bits) { m_byDataBits = bits == 7 ? 7 : 8; }

void CSerialPort::SetStopBits(BYTE code) { m_byStopBits = code == 2 ? 2 : 1; }

void CSerialPort::SetParity(BYTE code) {
    m_byParity = (code == ODDPARITY || code == EVENPARITY) ? code : BYTE(NOPARITY);
}

int* CSerialPort::GetBaudRate(int* baud) const {
    *baud = m_nBaudRate;
    return baud;
}

// Starts from the template and overwrites the fields the setters control. The setters have to run
// before opening, since the stored rate and data bits start at 0.
DCB* CSerialPort::BuildDcb(DCB* dcb) const {
    *dcb = m_dcbTemplate;
    dcb->DCBlength = kDcbLength;
    dcb->BaudRate = static_cast<DWORD>(m_nBaudRate);
    dcb->ByteSize = m_byDataBits;
    dcb->Parity = m_byParity;
    dcb->fParity = m_byParity != NOPARITY ? 1 : 0;
    if (m_byStopBits == 1) dcb->StopBits = ONESTOPBIT;
    if (m_byStopBits == 2) dcb->StopBits = TWOSTOPBITS;
    // The fallback is the last row, so kFlowNone has to stay at the end of the table.
    const FlowRow* row = &kFlowRows[std::size(kFlowRows) - 1];
    for (const FlowRow& r : kFlowRows)
        if (r.code == m_nFlowControl) row = &r;
    dcb->fOutxCtsFlow = row->outxCtsFlow;
    dcb->fRtsControl = row->rtsControl;
    dcb->fDtrControl = row->dtrControl;
    dcb->fOutX = row->outX;
    dcb->fInX = row->inX;
    return dcb;
}

BOOL CSerialPort::ChangeBaudRate(int baud) {
    int previous = m_nBaudRate;
    // An unknown rate is not an error: the stored one stays and is applied again below.
    if (IsBaudRate(baud)) m_nBaudRate = baud;
    if (!m_bOpen) return TRUE;
    SuspendRx();
    DCB dcb;
    BuildDcb(&dcb);
    CString error;
    BOOL applied = m_backend->ApplyLineSettings(dcb, error);
    if (applied) {
        // Updated only on success, because write times are computed from it and the failure branch
        // needs the old values to put the device back.
        m_lineSettings = dcb;
    } else {
        CString text;
        text.Format("Serial port: baud rate %d refused: %s\n\r", m_nBaudRate, error.GetString());
        AfxOutputDebugString(text);
        m_nBaudRate = previous;
        m_backend->ApplyLineSettings(m_lineSettings, error);
    }
    Purge();
    // Runs whatever the state was before, so reception that the caller had suspended is running
    // afterwards.
    ResumeRx();
    return applied;
}

int CSerialPort::Open() {
    if (m_bOpen) return 1;
    DCB dcb;
    BuildDcb(&dcb);
    if (OpenDevice(m_strPortName, &dcb) == 1) m_bOpen = 1;
    return m_bOpen;
}

// m_bOpen is cleared only when the base really closed a device. HandleDeviceLost reaches this
// override through the virtual call, which is how a loss clears the flag too.
int CSerialPort::Close() {
    int result = CSerialPortBase::Close();
    if (result == 1) m_bOpen = 0;
    return result;
}

std::unique_ptr<CByteArray> CSerialPort::PopReceived(uint64_t* receivedAtMs) {
    if (!m_pRxThread) return nullptr;
    std::unique_ptr<CByteArray> chunk = m_pRxThread->PopFront(receivedAtMs);
    // Chunks that arrived before the device went are still handed out first.
    if (!chunk) CheckDeviceLost();
    return chunk;
}

void CSerialPort::UnreadReceived(std::unique_ptr<CByteArray> bytes, uint64_t receivedAtMs) {
    // Without a thread the bytes are freed on return.
    if (m_pRxThread) m_pRxThread->PushFront(std::move(bytes), receivedAtMs);
}

BOOL CSerialPort::WaitReceived(DWORD milliseconds) {
    if (!m_pRxThread) return FALSE;
    if (m_pRxThread->WaitForChunk(milliseconds)) return TRUE;
    CheckDeviceLost();
    return FALSE;
}

// Does not look at the queue: when the loss is found here, chunks not yet popped go with the
// thread. Take them with PopReceived first if they matter.
BOOL CSerialPort::CanReceive() {
    if (!m_pRxThread) return FALSE;
    return CheckDeviceLost() ? FALSE : TRUE;
}

// The flag does not count: after two suspends a single resume starts reception again.
int CSerialPort::SuspendRx() {
    if (m_pRxThread && m_bRxSuspended != 1) {
        m_pRxThread->Suspend();
        m_bRxSuspended = 1;
    }
    return 1;
}

int CSerialPort::ResumeRx() {
    if (m_pRxThread && m_bRxSuspended) {
        m_pRxThread->Resume();
        m_bRxSuspended = 0;
    }
    return 1;
}

HWND CSerialPort::SetReceiverWindow(HWND window) {
    if (!m_pRxThread) return 0;
    m_hReceiverWindow = window;
    return m_pRxThread->SetTargetWindow(window);
}

UINT CSerialPort::GetRxMessageId() const { return m_pRxThread ? m_pRxThread->GetMessageId() : 0xFFFF; }
