/*
 * Plays the far end of a serial line through a pseudo-terminal: the object holds the master, and
 * the slave end's name serves as the port to open. A thread of its own collects the incoming bytes
 * and answers scripted requests, while other threads take the collected bytes out or send their
 * own. Buffers and scripts are shared under m_mutex. Two event descriptors bring the thread out of
 * its poll, and it is joined before the descriptors it uses are closed.
 */
#include "testing/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "testing/process_idle.h"

namespace {

constexpr struct {
    speed_t code;
    uint32_t baud;
} kLineSpeeds[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},   {B19200, 19200},
                   {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400}};

}  // namespace

// On Linux the master shows the slave end's settings, so a speed set by the port's user is seen
// here. 0 without a master or for a speed not in the table.
uint32_t CPtyPeer::LineBaud() const {
    termios settings{};
    if (m_master < 0 || ::tcgetattr(m_master, &settings) != 0) return 0;
    const speed_t code = ::cfgetospeed(&settings);
    for (const auto& speed : kLineSpeeds)
        if (speed.code == code) return speed.baud;
    return 0;
}

uint32_t CPtyPeer::LineBitsPerByte() const {
    termios settings{};
    if (m_master < 0 || ::tcgetattr(m_master, &settings) != 0) return 10;
    uint32_t data = 8;
    switch (settings.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: break;
    }
    // Start, data, parity and stop bits: 8 data bits, no parity, one stop bit give 1 + 8 + 0 + 1 =
    // 10; 7 with parity and two stop bits give 11.
    return 1 + data + ((settings.c_cflag & PARENB) ? 1 : 0) + ((settings.c_cflag & CSTOPB) ? 2 : 1);
}

CPtyPeer::CPtyPeer() {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    // The instrument's bytes pass unchanged.
    termios t{};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Kept open because Linux fails reads of the master with EIO once the last slave end closes,
    // which would end Serve when the port is closed.
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeeper >= 0 && ::tcgetattr(m_slaveKeeper, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_slaveKeeper, TCSANOW, &t);
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_master = master;
    m_strPortName = name;
    RegisterPseudoTerminal(m_master);
    RegisterPseudoTerminal(m_slaveKeeper);
    // Started last, as Serve uses the descriptors set above without a lock.
    m_thread = std::thread(&CPtyPeer::Serve, this);
}

CPtyPeer::~CPtyPeer() {
    StopServing();
    UnregisterPseudoTerminal(m_master);
    UnregisterPseudoTerminal(m_slaveKeeper);
    if (m_master >= 0) ::close(m_master);
    if (m_slaveKeeper >= 0) ::close(m_slaveKeeper);
    if (m_stopFd >= 0) ::close(m_stopFd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void CPtyPeer::StopServing() {
    if (!m_thread.joinable()) return;
    uint64_t one = 1;
    // Serve never reads this event, so it stays signalled until the next poll, even if Serve is
    // busy sending now.
    ssize_t w = ::write(m_stopFd, &one, sizeof one);
    (void)w;
    m_thread.join();
}

BOOL CPtyPeer::IsExclusive() const {
    int exclusive = 0;
    return m_slaveKeeper >= 0 && ::ioctl(m_slaveKeeper, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

void CPtyPeer::SetReading(BOOL reading) {
    // Set before the wake-up, so that Serve's next poll goes by the new value.
    m_bReading = reading != 0;
    uint64_t one = 1;
    ssize_t w = ::write(m_wakeFd, &one, sizeof one);
    (void)w;
}

void CPtyPeer::Hangup() {
    StopServing();
    UnregisterPseudoTerminal(m_master);
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

// The master does not block, so a write may take only a part; the rest waits for room until the
// deadline. On FALSE some bytes may already be written.
BOOL CPtyPeer::Send(const Bytes& bytes, std::chrono::milliseconds timeout) {
    if (m_master < 0) return FALSE;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return FALSE;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return FALSE;
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return TRUE;
}

CPtyPeer::Bytes CPtyPeer::Receive(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_receivedChanged.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    // Fewer than asked after a timeout: with 3 bytes there of 5 wanted, it takes 3.
    size_t take = std::min(count, m_received.size());
    Bytes out(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(take));
    m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(take));
    return out;
}

CPtyPeer::Bytes CPtyPeer::ReceiveSome(std::chrono::steady_clock::time_point* readAt) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_receivedChanged.wait(lock, [this] { return m_bInterrupted || !m_received.empty(); });
    if (m_bInterrupted) return {};
    if (readAt) *readAt = m_receivedAt;
    Bytes out;
    out.swap(m_received);
    return out;
}

void CPtyPeer::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the lock, so a reader cannot miss the notification between its check and
        // its sleep.
        m_bInterrupted = true;
    }
    m_receivedChanged.notify_all();
}

void CPtyPeer::AnswerWith(Bytes request, std::vector<Bytes> chunks) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.push_back({std::move(request), std::move(chunks)});
}

void CPtyPeer::Serve() {
    BYTE buffer[4096];
    for (;;) {
        pollfd fds[3] = {{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_master, POLLIN, 0}};
        if (::poll(fds, m_bReading ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents) {
            uint64_t value;
            ssize_t r = ::read(m_wakeFd, &value, sizeof value);
            (void)r;
            continue;
        }
        ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;
        }
        std::vector<Bytes> answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_received.empty()) m_receivedAt = std::chrono::steady_clock::now();
            m_received.insert(m_received.end(), buffer, buffer + n);
            // Kept apart from m_received, so a Receive between two reads does not take away half a
            // request.
            m_pending.insert(m_pending.end(), buffer, buffer + n);
            for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
                const Bytes& request = it->request;
                auto tail = m_pending.end() - static_cast<std::ptrdiff_t>(std::min(request.size(), m_pending.size()));
                // A request must be the last bytes so far: for AB, a read of xA and then one of B
                // match.
                if (m_pending.size() >= request.size() && std::equal(request.begin(), request.end(), tail)) {
                    answer = std::move(it->chunks);
                    m_scripts.erase(it);
                    m_pending.clear();
                    break;
                }
            }
        }
        m_receivedChanged.notify_all();
        // Sent without the lock: Send may wait for room, and readers would have to wait with it.
        for (const Bytes& chunk : answer) Send(chunk);
    }
}
