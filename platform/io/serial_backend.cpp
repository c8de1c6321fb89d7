#include "platform/io/serial_backend.h"

// termios2 carries any baud rate (BOTHER), which 128000 needs; glibc's <termios.h> would clash
// with these kernel definitions, so this file speaks the ioctls directly.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/file.h"

namespace {

struct BaudCode {
    DWORD baud;
    tcflag_t code;  // BOTHER: the rate goes in c_ospeed
};

// The rates the instruments speak.
const BaudCode kBaudCodes[] = {
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {128000, BOTHER},
};

// Kernel numbers of pseudo-terminal slaves: the Unix98 range and the old BSD one.
constexpr unsigned kUnix98PtySlaveMajorFirst = 136;
constexpr unsigned kUnix98PtySlaveMajorLast = 143;
constexpr unsigned kBsdPtySlaveMajor = 3;

// A UART divides its clock: a rate within this many percent of the one asked for is that rate.
constexpr DWORD kBaudTolerancePercent = 3;

CString ErrnoText(const char* what) {
    CString text;
    text.Format("%s: %s", what, std::strerror(errno));
    return text;
}

SerialOpenError OpenErrno(const char* what) {
    const int number = errno;
    return {.number = number, .text = ErrnoText(what)};
}

bool IsLostErrno(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

DWORD BaudOf(const termios2& t) {
    tcflag_t code = t.c_cflag & CBAUD;
    if (code == BOTHER) return t.c_ospeed;
    for (const BaudCode& row : kBaudCodes)
        if (row.code == code) return row.baud;
    return t.c_ospeed;
}

}  // namespace

CTermiosSerialBackend::~CTermiosSerialBackend() { Close(); }

BOOL CTermiosSerialBackend::Open(const CString& device, SerialOpenError& error) {
    if (m_fd >= 0) {
        error = {.number = EBUSY, .text = "already open"};
        return FALSE;
    }
    int fd = ::open(AfxOsPath(device).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = OpenErrno(device.GetString());
        return FALSE;
    }
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        error = OpenErrno("not a serial device");
        ::close(fd);
        return FALSE;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = OpenErrno("exclusive use");
        ::close(fd);
        return FALSE;
    }
    struct stat st{};
    m_bPty = FALSE;
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
        unsigned maj = major(st.st_rdev);
        m_bPty = (maj >= kUnix98PtySlaveMajorFirst && maj <= kUnix98PtySlaveMajorLast) || maj == kBsdPtySlaveMajor;
    }
    m_fd = fd;
    ResetLineErrors();
    return TRUE;
}

void CTermiosSerialBackend::Close() {
    if (m_fd < 0) return;
    // The exclusive mark outlives the descriptor on a pseudo-terminal whose master stays open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

BOOL CTermiosSerialBackend::ApplyLineSettings(const DCB& dcb, CString& error) {
    if (m_fd < 0) {
        error = "not open";
        return FALSE;
    }
    const BaudCode* rate = nullptr;
    for (const BaudCode& row : kBaudCodes)
        if (row.baud == dcb.BaudRate) rate = &row;
    if (!rate) {
        error.Format("baud rate %u not supported", dcb.BaudRate);
        return FALSE;
    }
    if (dcb.ByteSize != 7 && dcb.ByteSize != 8) {
        error.Format("%u data bits not supported", dcb.ByteSize);
        return FALSE;
    }

    termios2 t{};
    if (::ioctl(m_fd, TCGETS2, &t) != 0) {
        error = ErrnoText("read settings");
        return FALSE;
    }
    // Raw bytes both ways: no echo, no line editing, no translation, no signals.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | rate->code;
    t.c_ispeed = t.c_ospeed = dcb.BaudRate;
    t.c_cflag |= dcb.ByteSize == 7 ? CS7 : CS8;
    if (dcb.fParity && dcb.Parity != NOPARITY) {
        t.c_cflag |= PARENB;
        if (dcb.Parity == ODDPARITY) t.c_cflag |= PARODD;
    }
    if (dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = 0x11;  // DC1 and DC3, the usual XON and XOFF
    t.c_cc[VSTOP] = 0x13;
    // Non-blocking reads answer EAGAIN when empty; 0 then means the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(m_fd, TCSETS2, &t) != 0) {
        error = ErrnoText("apply settings");
        return FALSE;
    }

    // A driver takes what it can and answers success: read back what it kept.
    termios2 now{};
    if (::ioctl(m_fd, TCGETS2, &now) != 0) {
        error = ErrnoText("read settings back");
        return FALSE;
    }
    DWORD got = BaudOf(now);
    DWORD diff = got > dcb.BaudRate ? got - dcb.BaudRate : dcb.BaudRate - got;
    if (diff * 100 > dcb.BaudRate * kBaudTolerancePercent) {
        error.Format("baud rate %u refused (device runs at %u)", dcb.BaudRate, got);
        return FALSE;
    }
    // A pseudo-terminal forces 8 bits without parity; that is no refusal.
    tcflag_t cflagMask = CSTOPB | CRTSCTS | (m_bPty ? 0 : (CSIZE | PARENB | PARODD));
    if ((now.c_cflag & cflagMask) != (t.c_cflag & cflagMask) ||
        (now.c_iflag & (IXON | IXOFF)) != (t.c_iflag & (IXON | IXOFF))) {
        error = "data bits, parity, stop bits or flow control refused";
        return FALSE;
    }

    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE && !SetModemLine(TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE)) {
        error = ErrnoText("RTS line");
        return FALSE;
    }
    if (!SetModemLine(TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE)) {
        error = ErrnoText("DTR line");
        return FALSE;
    }
    return TRUE;
}

BOOL CTermiosSerialBackend::SetModemLine(int line, BOOL on) {
    if (m_fd < 0) return FALSE;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return TRUE;
    // A pseudo-terminal has no modem lines: there is nothing to drive.
    return m_bPty;
}

BOOL CTermiosSerialBackend::SetRts(BOOL on) { return SetModemLine(TIOCM_RTS, on); }

BOOL CTermiosSerialBackend::SetDtr(BOOL on) { return SetModemLine(TIOCM_DTR, on); }

void CTermiosSerialBackend::Purge() {
    if (m_fd >= 0) ::ioctl(m_fd, TCFLSH, TCIOFLUSH);
}

SerialWriteResult CTermiosSerialBackend::Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) {
    if (m_fd < 0) return SerialWriteResult::Failed;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return IsLostErrno(errno) ? SerialWriteResult::Lost : SerialWriteResult::Failed;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // Stale bytes must not reach the instrument after the caller gave up on them.
            ::ioctl(m_fd, TCFLSH, TCOFLUSH);
            return SerialWriteResult::TimedOut;
        }
        pollfd p{m_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR) return SerialWriteResult::Failed;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT))
            return SerialWriteResult::Lost;
    }
    return SerialWriteResult::Done;
}

SerialReadResult CTermiosSerialBackend::Read(BYTE* buffer, size_t capacity) {
    SerialReadResult result;
    if (m_fd < 0) {
        result.kind = SerialReadResult::Lost;
        return result;
    }
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, capacity);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        result.kind = SerialReadResult::Data;
        result.count = static_cast<size_t>(n);
        result.lineErrors = TakeLineErrors();
    } else if (n < 0 && errno == EAGAIN) {
        result.kind = SerialReadResult::Nothing;
        result.lineErrors = TakeLineErrors();
    } else {
        // 0 is a hang-up in this mode; EIO an unplugged device or a closed pseudo-terminal.
        result.kind = SerialReadResult::Lost;
    }
    return result;
}

DWORD CTermiosSerialBackend::TakeLineErrors() {
    serial_icounter_struct counts{};
    // Drivers without counters (pseudo-terminals among them) report no errors.
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &counts) != 0) return 0;
    DWORD errors = 0;
    if (static_cast<DWORD>(counts.frame) != m_frameCount) errors |= CE_FRAME;
    if (static_cast<DWORD>(counts.brk) != m_breakCount) errors |= CE_BREAK;
    m_frameCount = static_cast<DWORD>(counts.frame);
    m_breakCount = static_cast<DWORD>(counts.brk);
    return errors;
}

void CTermiosSerialBackend::ResetLineErrors() {
    m_frameCount = m_breakCount = 0;
    TakeLineErrors();
}

BOOL CTermiosSerialBackend::QueryLineSettings(DCB& dcb) const {
    termios2 t{};
    if (m_fd < 0 || ::ioctl(m_fd, TCGETS2, &t) != 0) return FALSE;
    dcb = DCB{};
    dcb.DCBlength = kDcbLength;
    dcb.BaudRate = BaudOf(t);
    dcb.ByteSize = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    if (t.c_cflag & PARENB) {
        dcb.fParity = 1;
        dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    if (t.c_cflag & CRTSCTS) {
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    }
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    int lines = 0;
    if (::ioctl(m_fd, TIOCMGET, &lines) == 0) {
        if (!dcb.fOutxCtsFlow && (lines & TIOCM_RTS)) dcb.fRtsControl = RTS_CONTROL_ENABLE;
        if (lines & TIOCM_DTR) dcb.fDtrControl = DTR_CONTROL_ENABLE;
    }
    return TRUE;
}
