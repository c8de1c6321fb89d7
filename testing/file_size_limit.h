// Files may not grow past the limit while one of these lives: writes fail as on a full disk.
// Lets tests make a save fail without relying on permissions (the tests may run as root).
// The signal the system sends past the limit (SIGXFSZ) is left alone: the program ignores it
// itself (platform/base/file.cpp), which is part of what these tests show.
#pragma once

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
};
