#include "testing/local_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

CLocalFtpServer::CLocalFtpServer(const std::string& root, const std::string& user,
                                 const std::string& password, const std::string& listingFile) {
    int toServer[2];
    int fromServer[2];
    if (pipe(toServer) != 0) return;
    if (pipe(fromServer) != 0) {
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
    // The first line is the port; reading it waits for the server to listen.
    FILE* out = fdopen(fromServer[0], "r");
    if (!out) {
        close(fromServer[0]);
        return;
    }
    int port = 0;
    if (std::fscanf(out, "%d", &port) == 1) m_port = port;
    std::fclose(out);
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
