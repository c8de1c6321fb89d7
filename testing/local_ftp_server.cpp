#include "testing/local_ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "testing/hang_guard.h"

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Waits until fd has something to read (or its other end closed), at most until the deadline;
// a signal does not end the wait.
bool Readable(int fd, Deadline deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

// The first line that comes from fd, without its end; empty when none came whole.
std::string ReadLine(int fd, Deadline deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos) {
        if (!Readable(fd, deadline)) return {};
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        text.append(buffer, static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// Whether an FTP server on 127.0.0.1:port greets a client: it then serves, not only listens.
bool Greets(int port, Deadline deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    bool greeted = false;
    if (r == 0) {
        greeted = ReadLine(fd, deadline).rfind("220", 0) == 0;
        static const char kQuit[] = "QUIT\r\n";
        ssize_t sent = ::send(fd, kQuit, sizeof kQuit - 1, MSG_NOSIGNAL);
        (void)sent;  // the server may go first; its greeting is what counts
    }
    ::close(fd);
    return greeted;
}

}  // namespace

CLocalFtpServer::CLocalFtpServer(const std::string& root, const std::string& user,
                                 const std::string& password, const std::string& listingFile) {
    // Close-on-exec: no other program the test starts meanwhile keeps the server's pipes open
    // (dup2 gives the server its own ends without the flag).
    int toServer[2];
    int fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0) return;
    if (pipe2(fromServer, O_CLOEXEC) != 0) {
        close(toServer[0]);
        close(toServer[1]);
        return;
    }
    const std::string script = std::string(KAVLO_TESTING_SOURCE_DIR) + "/local_ftp_server.py";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toServer[0], STDIN_FILENO);
        dup2(fromServer[1], STDOUT_FILENO);
        close(toServer[0]);
        close(toServer[1]);
        close(fromServer[0]);
        close(fromServer[1]);
        // Debian's python3, which has pyftpdlib (another python3 on the PATH may not).
        if (listingFile.empty())
            execl("/usr/bin/python3", "python3", script.c_str(), root.c_str(), user.c_str(), password.c_str(),
                  static_cast<char*>(nullptr));
        else
            execl("/usr/bin/python3", "python3", script.c_str(), root.c_str(), user.c_str(), password.c_str(),
                  listingFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    m_stdin = toServer[1];
    if (m_pid < 0) {
        close(fromServer[0]);
        return;
    }
    // The first line is the port, printed once the server listens; it runs once it greets a
    // client. Both are waited for (a slow start on a loaded machine only takes longer), at most
    // the hang guard, so a server that never comes fails the test instead of hanging it.
    const Deadline deadline = std::chrono::steady_clock::now() + kHangGuard;
    const int port = std::atoi(ReadLine(fromServer[0], deadline).c_str());
    close(fromServer[0]);
    if (port > 0 && Greets(port, deadline)) m_port = port;
}

CLocalFtpServer::~CLocalFtpServer() {
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string CLocalFtpServer::Host() const { return "127.0.0.1:" + std::to_string(m_port); }

int UnusedLocalPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
