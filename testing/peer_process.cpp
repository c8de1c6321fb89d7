/*
 * Runs a program as a child process with pipes on its standard input and output. The constructor
 * spawns it and starts a reader thread, which moves output into a buffer or, once one is set, to a
 * handler. The mutex guards that buffer and handler, and the condition variable wakes a caller
 * waiting for bytes. Exit status is collected once, by whichever of the wait or the destructor
 * comes first.
 */
#include "testing/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/io/clock.h"
#include "testing/hang_guard.h"
#include "testing/process_idle.h"

extern char** environ;

CPeerProcess::CPeerProcess(const std::vector<std::string>& argv, const std::string& folder) {
    // A write to a program that has ended fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // Close-on-exec keeps other spawned programs from holding these ends open, which would hide
    // the end of output; the dup2 actions below give the child copies without the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    m_errorPath = folder + "/peer-stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, m_errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added, so the error file opens before the folder change. With a
    // relative folder "work", the reverse order would look for work/work/peer-stderr.txt.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // Until it is registered below this thread runs, so no look finds the test idle meanwhile.
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    AddIdlePeerProcess(pid);
    m_pid = pid;
    m_input = in[1];
    m_output = out[0];
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Started last, since the thread reads m_output at once.
    m_reader = std::thread([this] { ReadOutput(); });
}

// The reader uses m_output until it sees end of file, so that descriptor is closed only after the
// join.
CPeerProcess::~CPeerProcess() {
    if (m_pid > 0 && !m_bReaped) {
        ::kill(m_pid, SIGKILL);
        Reap(0);
    }
    if (m_input >= 0) ::close(m_input);
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) ::close(m_output);
    if (m_pidFd >= 0) ::close(m_pidFd);
}

// The pid leaves the idle list before waitpid frees it for reuse, and returns if the child was not
// collected.
void CPeerProcess::Reap(int options) {
    int status = 0;
    RemoveIdlePeerProcess(m_pid);
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid) {
        AddIdlePeerProcess(m_pid);
        return;
    }
    m_bReaped = true;
    // Exit code 3 gives 3; death by a signal gives -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CPeerProcess::Write(const BYTE* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A pipe may accept only part of the data, so the loop continues from the bytes already
        // written.
        const ssize_t n = ::write(m_input, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void CPeerProcess::ReadOutput() {
    BYTE buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        Bytes bytes(buffer, buffer + n);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_handler) {
            // The copy is called with the mutex released, so a handler may call back into this
            // object without deadlock.
            auto handler = m_handler;
            lock.unlock();
            handler(bytes);
            continue;
        }
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        m_outputChanged.notify_all();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (auto handler = m_handler) {
        lock.unlock();
        handler({});
    }
}

CPeerProcess::Bytes CPeerProcess::TakeExactly(size_t count, DWORD clockMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // With 5 bytes buffered, asking for 3 leaves 2; asking for 8 in vain leaves all 5.
    GetClock().WaitFor(m_outputChanged, lock, clockMs, [&] { return m_buffer.size() >= count; });
    if (m_buffer.size() < count) return {};
    Bytes taken(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

CPeerProcess::Bytes CPeerProcess::TakeAll() {
    std::lock_guard<std::mutex> guard(m_mutex);
    Bytes taken;
    taken.swap(m_buffer);
    return taken;
}

void CPeerProcess::SetOutputHandler(std::function<void(const Bytes&)> handler) {
    Bytes pending;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_handler = handler;
        pending.swap(m_buffer);
    }
    if (!pending.empty()) handler(pending);
}

int CPeerProcess::WaitForExit() {
    if (m_pid <= 0) return -1;
    if (!m_bReaped) {
        pollfd p{m_pidFd, POLLIN, 0};
        // The pidfd turns readable when the process ends, which bounds the wait before the
        // blocking Reap.
        if (m_pidFd >= 0 && ::poll(&p, 1, static_cast<int>(kHangGuardMs)) <= 0) return -1;
        Reap(0);
    }
    return m_bReaped ? m_status : -1;
}

std::string CPeerProcess::ErrorOutput() const {
    std::ifstream in(m_errorPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
