// Folders that refuse a save as users meet them: one on a read-only file system, one on a full
// disk. With the right to mount (tests often run as root) each is a small tmpfs, mounted in a
// mount namespace of the test thread's own so that nothing of it is seen outside the test, and
// gone with it: the read-only one remounted read-only (EROFS), the full one filled to its last
// byte (ENOSPC). Without that right the read-only folder is one without write permission and the
// full disk a file-size limit of 0 while the folder lives (EFBIG, which the file layer tells as a
// full disk). Header only: a test links nothing more for it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

class CConstrainedFolder {
public:
    enum Kind { kReadOnly, kFull };

    // `path` is an empty folder; `prepare` puts there what the folder holds before it refuses.
    CConstrainedFolder(Kind kind, const std::string& path, const std::function<void()>& prepare)
        : m_kind(kind), m_path(path) {
        m_mounted = PrivateMounts() && ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        prepare();
        if (m_mounted && kind == kReadOnly) {
            ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
        } else if (m_mounted) {
            Fill();
        } else if (kind == kReadOnly) {
            ::chmod(path.c_str(), 0555);
        } else {
            ::getrlimit(RLIMIT_FSIZE, &m_limit);
            rlimit none = m_limit;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
    }
    ~CConstrainedFolder() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
        else if (m_kind == kReadOnly) ::chmod(m_path.c_str(), 0755);
        else ::setrlimit(RLIMIT_FSIZE, &m_limit);
    }
    CConstrainedFolder(const CConstrainedFolder&) = delete;
    CConstrainedFolder& operator=(const CConstrainedFolder&) = delete;

    // How the refusal was made, for the test's log.
    std::string How() const {
        if (m_mounted) return m_kind == kReadOnly ? "a read-only tmpfs" : "a full 64 KiB tmpfs";
        return m_kind == kReadOnly ? "a folder without write permission" : "a file-size limit of 0";
    }

private:
    // Mounts made from here on are this thread's alone and never reach the system's.
    static bool PrivateMounts() {
        static const bool made = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return made;
    }
    // Takes every free block with a file of filler.
    void Fill() {
        const int fd = ::open((m_path + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<char> block(4096, 'f');
        for (size_t size = block.size(); fd >= 0 && size > 0; size /= 2)
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        if (fd >= 0) ::close(fd);
    }

    Kind m_kind;
    std::string m_path;
    bool m_mounted = false;
    rlimit m_limit{};
};
