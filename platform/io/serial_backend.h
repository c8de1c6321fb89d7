// What the serial port needs from a device: open and close it, apply line settings, drive the
// modem lines, write with a time-out, and read what arrived. The termios backend serves real
// ttys and pseudo-terminals; tests use the fake one in testing/.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/base/cstring.h"

// Line settings in the shape the port builds them: a device control block.
enum : BYTE { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2 };
enum : BYTE { ONESTOPBIT = 0, TWOSTOPBITS = 2 };
enum : BYTE { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1 };
enum : BYTE { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2 };

// The block's length as the instruments' original host counted it.
constexpr DWORD kDcbLength = 28;

struct DCB {
    DWORD DCBlength = 0;
    DWORD BaudRate = 0;
    BYTE fParity = 0;
    BYTE fOutxCtsFlow = 0;
    BYTE fRtsControl = RTS_CONTROL_DISABLE;
    BYTE fDtrControl = DTR_CONTROL_DISABLE;
    BYTE fOutX = 0;
    BYTE fInX = 0;
    BYTE ByteSize = 0;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;

    bool operator==(const DCB&) const = default;
};

// Line errors seen since the previous read.
enum : DWORD { CE_FRAME = 0x0008, CE_BREAK = 0x0010 };

enum class SerialWriteResult {
    Done,      // every byte went to the driver
    Failed,    // the device refused the write
    TimedOut,  // the bytes could not go out within the time-out; what was left is discarded
    Lost,      // the device has gone (unplugged)
};

struct SerialReadResult {
    enum Kind {
        Data,     // count bytes (0 for a read that completed empty)
        Nothing,  // nothing to read after all
        Lost,     // the device has gone
    };
    Kind kind = Nothing;
    size_t count = 0;
    DWORD lineErrors = 0;  // CE_ flags seen with this read
};

// Why a device did not open: the system's error number (0 when the system gave none) and a text
// for the debugger output.
struct SerialOpenError {
    int number = 0;
    CString text;
};

class CSerialBackend {
public:
    virtual ~CSerialBackend() = default;

    // Opens the device for this process alone. FALSE with the reason in `error`.
    virtual BOOL Open(const CString& device, SerialOpenError& error) = 0;
    virtual BOOL IsOpen() const = 0;
    virtual void Close() = 0;

    // Applies the settings and checks that the device took them. FALSE with a reason when
    // the device kept other settings.
    virtual BOOL ApplyLineSettings(const DCB& dcb, CString& error) = 0;
    virtual BOOL SetRts(BOOL on) = 0;
    virtual BOOL SetDtr(BOOL on) = 0;
    // Discards what waits in both directions.
    virtual void Purge() = 0;
    virtual SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) = 0;

    // The receive thread waits with poll for this descriptor to become readable, then reads.
    virtual int GetWaitFd() const = 0;
    // A descriptor that poll reports with POLLHUP, POLLERR or POLLNVAL once the device is gone,
    // even when asked for no events: reception watches it while it reads nothing.
    virtual int GetLossFd() const { return GetWaitFd(); }
    virtual SerialReadResult Read(BYTE* buffer, size_t capacity) = 0;
    // Forgets line errors seen so far.
    virtual void ResetLineErrors() = 0;
};

// Real ttys and pseudo-terminals: exclusive, raw, non-blocking.
class CTermiosSerialBackend : public CSerialBackend {
public:
    CTermiosSerialBackend() = default;
    ~CTermiosSerialBackend() override;
    CTermiosSerialBackend(const CTermiosSerialBackend&) = delete;
    CTermiosSerialBackend& operator=(const CTermiosSerialBackend&) = delete;

    BOOL Open(const CString& device, SerialOpenError& error) override;
    BOOL IsOpen() const override { return m_fd >= 0; }
    void Close() override;
    BOOL ApplyLineSettings(const DCB& dcb, CString& error) override;
    BOOL SetRts(BOOL on) override;
    BOOL SetDtr(BOOL on) override;
    void Purge() override;
    SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) override;
    int GetWaitFd() const override { return m_fd; }
    SerialReadResult Read(BYTE* buffer, size_t capacity) override;
    void ResetLineErrors() override;

    // The settings the device holds now, read back from it.
    BOOL QueryLineSettings(DCB& dcb) const;
    // A pseudo-terminal has no modem lines and always runs 8 bits without parity.
    BOOL IsPseudoTerminal() const { return m_bPty; }

private:
    BOOL SetModemLine(int line, BOOL on);
    DWORD TakeLineErrors();

    int m_fd = -1;
    BOOL m_bPty = FALSE;
    DWORD m_frameCount = 0;
    DWORD m_breakCount = 0;
};
