#include "drvstart/launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace drvstart {
namespace {

// Machine names of 64-bit Linux kernels.
constexpr std::string_view k64BitMachines[] = {
    "x86_64", "aarch64", "aarch64_be", "ppc64", "ppc64le", "s390x", "riscv64",
    "mips64", "loongarch64", "sparc64", "alpha", "ia64", "parisc64",
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    bool IsOpen() const { return m_fd >= 0; }
    // Reports the close's failure: a delayed write error shows only here.
    bool Close() {
        if (m_fd < 0) return true;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyContent(int in, int out) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

// Everything above 2 closes when the installer starts. Only marked here, so that the report
// pipe (itself close-on-exec) stays open until then.
bool MarkDescriptorsAboveTwoCloseOnExec() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return true;
    // Kernels before 5.11: one by one.
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    const int own = ::dirfd(fds);
    bool marked = true;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags < 0 || ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) < 0) marked = false;
    }
    ::closedir(fds);
    return marked;
}

[[noreturn]] void ReportAndExit(int pipe, int error) {
    WriteAll(pipe, reinterpret_cast<const char*>(&error), sizeof error);
    ::_exit(127);
}

// Runs the program the descriptor holds. The kernel hands a script's interpreter the script as
// /dev/fd/N, which must then stay open across the start: only for a script, which is refused
// with ENOENT while the descriptor is close-on-exec, is the mark taken off.
void ExecuteDescriptor(int program, char* const arguments[]) {
    ::fexecve(program, arguments, environ);
    if (errno != ENOENT) return;
    const int flags = ::fcntl(program, F_GETFD);
    if (flags < 0 || ::fcntl(program, F_SETFD, flags & ~FD_CLOEXEC) < 0) return;
    ::fexecve(program, arguments, environ);
}

}  // namespace

std::string_view EditionFolder(std::string_view kernelMachine) {
    const bool is64Bit = std::find(std::begin(k64BitMachines), std::end(k64BitMachines), kernelMachine) !=
                         std::end(k64BitMachines);
    return is64Bit ? "x64/" : "x86/";
}

std::string OwnFolder() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        path.resize(path.size() * 2);  // possibly cut: read again with more room
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash + 1);
    return path;
}

int CopyInstaller(const std::string& source, const std::string& destination) {
    // Not blocking, so that a FIFO in place of the source cannot hold the launcher up.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;

    const size_t slash = destination.rfind('/');
    std::string temporary = destination.substr(0, slash + 1) + "." +
                            destination.substr(slash + 1) + ".XXXXXX";
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.IsOpen()) return -1;

    bool complete = CopyContent(in.Get(), out.Get());
    complete = complete && ::fchmod(out.Get(), 0755) == 0;
    // A read-only descriptor of the same file, opened through the written one: the copy is
    // started through it, and no writer is left open that would make the start fail as busy.
    Descriptor written(complete ? ::open(("/proc/self/fd/" + std::to_string(out.Get())).c_str(),
                                         O_RDONLY | O_CLOEXEC)
                                : -1);
    complete = complete && written.IsOpen();
    complete = out.Close() && complete;
    complete = complete && ::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!complete) {
        ::unlink(temporary.c_str());
        return -1;
    }
    return written.Release();
}

bool StartDetached(int program, const std::string& name) {
    // The installer's side writes errno here when it cannot start; the pipe closes unread at a
    // successful start, since both ends are close-on-exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    char* const arguments[] = {const_cast<char*>(name.c_str()), nullptr};

    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        // A session of its own, so that the installer outlives the terminal that ran the
        // launcher; started from a second child, which is no session leader, so that no
        // terminal it opens becomes its controlling terminal.
        if (::setsid() < 0) ReportAndExit(report[1], errno);
        const pid_t installer = ::fork();
        if (installer < 0) ReportAndExit(report[1], errno);
        if (installer > 0) ::_exit(0);
        if (!MarkDescriptorsAboveTwoCloseOnExec()) ReportAndExit(report[1], errno);
        ExecuteDescriptor(program, arguments);
        ReportAndExit(report[1], errno);
    }

    ::close(report[1]);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(middle, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // With SIGCHLD ignored the middle child reaps itself; the pipe alone tells then.
    const bool middleDone = reaped < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return middleDone && got == 0;
}

int Run(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != kCommitArgument) return 0;

    const std::string folder = OwnFolder();
    if (folder.empty()) return 1;

    struct utsname system {};
    const std::string_view machine = ::uname(&system) == 0 ? std::string_view(system.machine) : "";
    const std::string installer(kInstallerName);
    const std::string source = folder + std::string(EditionFolder(machine)) + installer;
    const std::string destination = folder + std::string(kDriverFolder) + installer;

    // Only the fresh copy is ever started, through the descriptor it was written with: neither
    // a file left in driver/ from before nor one put there after the copy is ever run.
    const int copy = CopyInstaller(source, destination);
    const bool started = copy >= 0 && StartDetached(copy, destination);
    if (copy >= 0) ::close(copy);
    if (started) return 0;
    std::fwrite(kFailureText.data(), 1, kFailureText.size(), stdout);
    std::fflush(stdout);
    return 1;
}

}  // namespace drvstart
