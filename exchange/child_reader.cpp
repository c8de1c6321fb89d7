#include "exchange/child_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KAVLO_CHILD_SANITIZED 1
#include <sanitizer/common_interface_defs.h>
#endif
#endif
#ifndef KAVLO_CHILD_SANITIZED
#define KAVLO_CHILD_SANITIZED 0
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/file_checks.h"

namespace {

// The address space the process holds now: the child's memory bound is set above it, so that
// what the parent (or a sanitizer's shadow memory) already reserved does not count.
size_t CurrentAddressSpace()
{
    std::string statm;
    if (!AfxReadFile("/proc/self/statm", statm)) {
        return 0;
    }
    unsigned long pages = 0;
    const int read = std::sscanf(statm.c_str(), "%lu", &pages);
    return read == 1 ? static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void LimitChild(const ChildReaderLimits& limits, size_t addressSpace)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t seconds = static_cast<rlim_t>(limits.seconds > 0 ? limits.seconds : 1);
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (addressSpace != 0) {
        const rlimit memory{addressSpace + limits.extraMemoryBytes, addressSpace + limits.extraMemoryBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
}

// The output ends with its own length: a reader that ends the child early, even with exit
// status 0, leaves an output the parent does not take.
constexpr size_t kTrailerBytes = 8;

void AppendLength(std::string& bytes, uint64_t length)
{
    for (size_t k = 0; k < kTrailerBytes; ++k) {
        bytes += static_cast<char>((length >> (8 * k)) & 0xFF);
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The child ends as the system ends a crashed process: the crash handlers the program, a test
// tool or a sanitizer installed would act on a copy of the parent and report the child's crash
// as theirs.
void DefaultCrashHandling()
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
#if KAVLO_CHILD_SANITIZED
    __sanitizer_set_death_callback(nullptr);
#endif
}

[[noreturn]] void RunChild(const std::function<bool(std::string&)>& read, const ChildReaderLimits& limits,
                           size_t addressSpace, int out)
{
    DefaultCrashHandling();
    LimitChild(limits, addressSpace);
    bool ok = false;
    // Nothing may leave this function but _exit: an exception would run the parent's code on.
    try {
        std::string bytes;
        if (read(bytes)) {
            AppendLength(bytes, bytes.size());
            ok = WriteAll(out, bytes);
        }
    } catch (...) {
        ok = false;
    }
    // _exit: the child must not run the parent's exit handlers or flush its buffers.
    ::_exit(ok ? 0 : 1);
}

// Reads the child's output until it closes its end, the deadline passes or the output grows
// past its bound; answers true only for a complete output.
bool Collect(int in, std::string& output, const ChildReaderLimits& limits)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd watch{in, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            continue;
        }
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (output.size() + static_cast<size_t>(n) > limits.maxOutputBytes + kTrailerBytes) {
            return false;
        }
        output.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

bool ReadInChildProcess(const std::function<bool(std::string&)>& read, std::string& output,
                        const ChildReaderLimits& limits)
{
    output.clear();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    const size_t addressSpace = CurrentAddressSpace();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        RunChild(read, limits, addressSpace, ends[1]);
    }
    ::close(ends[1]);
    const bool complete = Collect(ends[0], output, limits);
    ::close(ends[0]);
    if (!complete) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bool whole = complete && exited && output.size() >= kTrailerBytes;
    if (whole) {
        const size_t length = output.size() - kTrailerBytes;
        std::string trailer;
        AppendLength(trailer, length);
        whole = output.compare(length, kTrailerBytes, trailer) == 0;
        output.resize(length);
    }
    if (!whole) {
        output.clear();
    }
    return whole;
}
