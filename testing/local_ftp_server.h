// A real FTP server on 127.0.0.1 for the firmware download (Debian's pyftpdlib, started by
// testing/local_ftp_server.py): it serves a folder of the test's own to one user, and can
// answer every LIST with listing bytes the test chose. Stopped when the fixture goes.
#pragma once

#include <sys/types.h>

#include <string>

class CLocalFtpServer {
public:
    // `listingFile` empty: listings come from the folder itself.
    CLocalFtpServer(const std::string& root, const std::string& user, const std::string& password,
                    const std::string& listingFile = "");
    ~CLocalFtpServer();
    CLocalFtpServer(const CLocalFtpServer&) = delete;
    CLocalFtpServer& operator=(const CLocalFtpServer&) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "127.0.0.1:port", as the firmware download takes its host.
    std::string Host() const;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed again).
int UnusedLocalPort();
