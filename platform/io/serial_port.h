// The program's one serial port. The instrument code configures it, writes frames with Write,
// takes the received chunks with PopReceived (or waits for one with WaitReceived), switches the
// baud rate, drives RTS and DTR, and suspends or resumes reception around its exchanges.
// Reception runs on the receive thread (CRxD), which the port starts when it opens and stops
// when it closes. A port name is the device path (/dev/ttyUSB0, /dev/pts/3).
//
// Every operation runs on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/collections.h"
#include "platform/base/messages.h"
#include "platform/base/object.h"
#include "platform/io/rx_thread.h"
#include "platform/io/serial_backend.h"

// Flow-control codes.
enum : int {
    kFlowNone = 0,
    kFlowHardware = 2,        // RTS/CTS handshake
    kFlowXonXoff = 16,
    kFlowDtrRtsOn = 0xFFFE,   // both lines held on, no handshake
    kFlowDtrOnRtsOff = 0xFFFF,
};

// How long closing waits for the receive thread to end, in milliseconds of the link's clock.
constexpr DWORD kRxStopTimeoutMs = 10000;
// Writes get at least this long, more when the bytes need more on the wire.
constexpr std::chrono::milliseconds kWriteTimeoutFloor{3000};

// The time a write of `size` bytes may take with these settings: twice its time on the wire,
// at least kWriteTimeoutFloor.
std::chrono::milliseconds SerialWriteTimeout(const DCB& dcb, size_t size);
// The time `size` bytes take on the wire with these settings, in microseconds, rounded down
// (0 without a rate).
uint64_t SerialWireTimeUs(const DCB& dcb, size_t size);

// Why a port did not open.
enum class PortOpenError {
    None,
    System,           // the system refused the device (its error number tells why)
    SettingsRefused,  // it opened but kept other line settings than asked
};

class CSerialPortBase : public CObject {
public:
    explicit CSerialPortBase(std::shared_ptr<CSerialBackend> backend);
    ~CSerialPortBase() override;
    CSerialPortBase(const CSerialPortBase&) = delete;
    CSerialPortBase& operator=(const CSerialPortBase&) = delete;

    // 1 when it opened the device with these settings; 0 when the device was already open,
    // cannot be opened, or refused a setting (written to the debugger output).
    virtual int OpenDevice(const CString& portName, const DCB* dcb);
    // Why the last OpenDevice failed, for the user: the system's error number with System.
    PortOpenError GetOpenError() const { return m_openError; }
    int GetOpenErrno() const { return m_nOpenErrno; }
    // 0 when the port was not open, else 1.
    virtual int Close();

    // Sends every byte and takes the array in every case; an empty array sends nothing and
    // answers TRUE. FALSE when the port is closed (nothing shown), when the device has gone (the
    // port closes and the user is told), or after a message box when the device refused the
    // bytes or could not take them within SerialWriteTimeout.
    BOOL Write(std::unique_ptr<CByteArray> bytes);
    // The earliest moment, in microseconds of the link's clock, at which the last byte of the
    // last write can have reached the other end: its bytes go out one after the other at the
    // line's rate, from no sooner than the write began. An answer read before it answers an
    // earlier frame.
    uint64_t WrittenOnLineAtUs() const { return m_writtenOnLineAtUs; }
    // Discards both device buffers and every chunk in the receive queue.
    void Purge();
    BOOL SetRts(BOOL on);
    BOOL SetDtr(BOOL on);
    // Called on the main thread each time the port closed because its device went, before the
    // user is told: the program drops its connected state there.
    void SetDeviceLostHandler(std::function<void()> handler) { m_onDeviceLost = std::move(handler); }

protected:
    // When the receive thread saw the device go away: closes the port and tells the user.
    // TRUE when that happened.
    BOOL CheckDeviceLost();
    void StopRxThread();

    std::shared_ptr<CSerialBackend> m_backend;
    DCB m_lineSettings;               // as applied to the open device
    CRxD* m_pRxThread = nullptr;      // ends its own life; forgotten when stopped
    HWND m_hReceiverWindow = 0;
    int m_bRxSuspended = 1;

private:
    uint64_t m_writtenOnLineAtUs = 0;
    // The receive thread posts here when the device goes away, so the main thread closes the
    // port even when no exchange is running.
    class CDeviceLostSink : public CMessageSink {
    public:
        explicit CDeviceLostSink(CSerialPortBase& port) : m_port(port) {}
        void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override { m_port.CheckDeviceLost(); }

    private:
        CSerialPortBase& m_port;
    };

    void HandleDeviceLost();

    CString m_strDevice;
    PortOpenError m_openError = PortOpenError::None;
    int m_nOpenErrno = 0;
    std::function<void()> m_onDeviceLost;
    CDeviceLostSink m_lostSink;
    UINT m_lostMessage;
};

class CSerialPort : public CSerialPortBase {
public:
    explicit CSerialPort(std::shared_ptr<CSerialBackend> backend = std::make_shared<CTermiosSerialBackend>());
    ~CSerialPort() override;

    void SetPortName(const CString& name) { m_strPortName = name; }
    // The name stored by SetPortName: the device path (empty when none was set).
    const CString& GetPortName() const { return m_strPortName; }
    // Rates other than 9600, 19200, 38400, 57600, 115200 and 128000 store 38400.
    void SetBaudSetting(int baud);
    // Codes other than 2, 16, 0xFFFE and 0xFFFF store 0.
    void SetFlowControl(int code);
    // Anything but 7 stores 8.
    void SetDataBits(BYTE bits);
    // 2 stores two stop bits, anything else one.
    void SetStopBits(BYTE code);
    // 1 (odd) and 2 (even); anything else stores no parity.
    void SetParity(BYTE code);
    // Writes the stored rate into *baud and answers baud.
    int* GetBaudRate(int* baud) const;

    // Stores the rate (one of the six; another keeps the stored one) and, when open, re-applies
    // the settings with reception suspended and both buffers purged, then resumes reception.
    // FALSE when the device refused the rate: it keeps the previous one, and so does the port.
    BOOL ChangeBaudRate(int baud);
    DCB* BuildDcb(DCB* dcb) const;

    // Opens with the stored settings; 1 when open (also when it already was).
    virtual int Open();
    int Close() override;
    BOOL IsOpen() const { return m_bOpen; }

    // The oldest received chunk, or null. The caller owns it. receivedAtMs, when given, takes the
    // time of the link's clock at which it was read from the device.
    std::unique_ptr<CByteArray> PopReceived(uint64_t* receivedAtMs = nullptr);
    // Gives back what the caller took but did not use (the bytes after an answer that came in
    // the same read), with the time they were read: the next PopReceived takes it first. Nothing
    // without a receive thread.
    void UnreadReceived(std::unique_ptr<CByteArray> bytes, uint64_t receivedAtMs = 0);
    // Waits up to the milliseconds of the link's clock for a chunk: TRUE when one is waiting,
    // FALSE on time-out or when the device went. Exchange code need not spin on PopReceived.
    // Without a receive thread it answers FALSE at once: check CanReceive before waiting again.
    BOOL WaitReceived(DWORD milliseconds);
    // FALSE when nothing can arrive any more: the port is closed or was never opened, it has no
    // receive thread, or its device has gone. An exchange then fails at once. A device found gone
    // here is handled as everywhere: the port closes and tells the user, once.
    BOOL CanReceive();

    // Right after opening, reception runs while the suspended flag still reads 1: the first
    // SuspendRx does nothing and the first ResumeRx only clears the flag.
    int SuspendRx();
    int ResumeRx();

    // The window that receives "WMC_RX_" + port name; 0 when none. Answers the previous one
    // (0 when the port has no receive thread, and then nothing is stored).
    HWND SetReceiverWindow(HWND window);
    HWND GetReceiverWindow() const { return m_hReceiverWindow; }
    // 0xFFFF when the port has no receive thread.
    UINT GetRxMessageId() const;

private:
    CString m_strPortName;
    int m_nBaudRate = 0;
    int m_nFlowControl = 0;
    BYTE m_byDataBits = 0;
    BYTE m_byStopBits = 0;
    BYTE m_byParity = 0;
    const DCB m_dcbTemplate{};
    int m_bOpen = 0;
};

// The application's port.
class CSerialPortEx : public CSerialPort {
public:
    using CSerialPort::CSerialPort;
};
