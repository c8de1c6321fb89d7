#include "testing/process_idle.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/hang_guard.h"

namespace {

// A thread as one look saw it. Two looks with the same threads, each with the same count, mean
// that none of them ran in between.
struct ThreadLook {
    pid_t tid = 0;
    unsigned long long runs = 0;  // changes whenever it ran
    char state = 0;               // the first look's: 'S', 'Z', 'X' blocked, others busy
};

std::mutex g_mutex;
std::vector<int> g_ptys;
std::vector<pid_t> g_watchers;
std::vector<pid_t> g_peerProcesses;
std::atomic<int> g_holds{0};
std::atomic<unsigned> g_holdChanges{0};  // every hold taken or let go

bool IsWatcher(pid_t tid) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return std::find(g_watchers.begin(), g_watchers.end(), tid) != g_watchers.end();
}

// A poll on a pseudo-terminal end waits for the kernel's pending hand-over to its line buffer,
// so afterwards bytes written to the other end are readable and their reader is woken.
void PushPseudoTerminals() {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (int fd : g_ptys) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 0);
    }
}

// The number after label in text, 0 without one. Searched by hand: the sanitizer's strstr
// measures the whole text at every call, a good part of a look's cost.
unsigned long long NumberAfter(const char* text, const char* label) {
    const size_t length = std::strlen(label);
    for (const char* at = text; *at; ++at) {
        if (*at == *label && std::strncmp(at, label, length) == 0) return std::strtoull(at + length, nullptr, 10);
    }
    return 0;
}

// Open /proc files of the threads looked at, read again from their start at each look: the
// clock looks at every thread at each of its steps, and opening the files anew was most of its
// cost. A file not read for many looks is closed (its thread has most likely ended). They are
// found by number (process, thread, file), not by path: a look makes no path and no allocation
// for a file already open.
enum class TaskFileKind { Status, Stat, SchedStat, Wchan };
struct TaskFileKey {
    pid_t process = 0;  // 0: this process ("self")
    pid_t tid = 0;
    TaskFileKind kind = TaskFileKind::Status;
    auto operator<=>(const TaskFileKey&) const = default;
};
struct TaskFile {
    int fd = -1;
    unsigned lastLook = 0;
};
std::mutex g_taskFilesMutex;
std::map<TaskFileKey, TaskFile> g_taskFiles;
unsigned g_looks = 0;
constexpr unsigned kLooksKept = 64;

// Closes the files not read during the last kLooksKept looks.
void CloseUnreadTaskFiles() {
    std::lock_guard<std::mutex> guard(g_taskFilesMutex);
    ++g_looks;
    for (auto it = g_taskFiles.begin(); it != g_taskFiles.end();) {
        if (g_looks - it->second.lastLook > kLooksKept) {
            ::close(it->second.fd);
            it = g_taskFiles.erase(it);
        } else {
            ++it;
        }
    }
}

// The /proc folder name of a process looked at: "self" for 0.
void ProcessFolder(pid_t process, char* name, size_t size) {
    if (process == 0) {
        std::snprintf(name, size, "self");
    } else {
        std::snprintf(name, size, "%d", static_cast<int>(process));
    }
}

const char* TaskFileName(TaskFileKind kind) {
    switch (kind) {
    case TaskFileKind::Status: return "status";
    case TaskFileKind::Stat: return "stat";
    case TaskFileKind::SchedStat: return "schedstat";
    case TaskFileKind::Wchan: return "wchan";
    }
    return "";
}

// The thread's file of this kind (a thread of `process`, 0 for this one), NUL-terminated;
// FALSE when the thread is gone or it could not be read.
bool ReadTaskFile(pid_t process, pid_t tid, TaskFileKind kind, char* text, size_t size) {
    std::lock_guard<std::mutex> guard(g_taskFilesMutex);
    const TaskFileKey key{process, tid, kind};
    TaskFile& file = g_taskFiles[key];
    file.lastLook = g_looks;
    // A file kept open may belong to an ended thread whose number came back: it reads nothing,
    // and the path is opened once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (file.fd < 0) {
            char folder[16];
            ProcessFolder(process, folder, sizeof folder);
            char path[96];
            std::snprintf(path, sizeof path, "/proc/%s/task/%d/%s", folder, static_cast<int>(tid), TaskFileName(kind));
            file.fd = ::open(path, O_RDONLY | O_CLOEXEC);
        }
        if (file.fd < 0) break;
        const ssize_t n = ::pread(file.fd, text, size - 1, 0);
        if (n > 0) {
            text[n] = '\0';
            return true;
        }
        ::close(file.fd);
        file.fd = -1;
    }
    g_taskFiles.erase(key);
    return false;
}

// A thread shown sleeping may still be on a run queue: preempted after it marked itself
// sleeping but before it gave up the processor, it goes on without any wake-up, and its
// switch count stays put while it waits for a processor (a loaded machine makes that window
// long). Only a thread that is off the run queue has a place it waits in; "0" means none.
bool ShowsWaitPlace(pid_t process, pid_t tid) {
    char wchan[128];
    return ReadTaskFile(process, tid, TaskFileKind::Wchan, wchan, sizeof wchan) && std::strcmp(wchan, "0") != 0;
}

// Whether this kernel names the place a blocked thread waits in: a thread blocked on a pipe
// must show one soon. Without it the state's word has to do.
bool KernelShowsWaitPlaces() {
    static const bool shows = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        std::atomic<pid_t> tid{0};
        std::thread blocked([&] {
            tid = ::gettid();
            char byte;
            ssize_t r = ::read(fds[0], &byte, 1);
            (void)r;
        });
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = tid != 0 && ShowsWaitPlace(0, tid);
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ssize_t w = ::write(fds[1], "x", 1);
        (void)w;
        blocked.join();
        ::close(fds[0]);
        ::close(fds[1]);
        return seen;
    }();
    return shows;
}

bool IsOffRunQueue(pid_t process, pid_t tid) {
    return !KernelShowsWaitPlaces() || ShowsWaitPlace(process, tid);
}

// How often a thread was put on a processor, from its scheduler statistics (the third number):
// a file of a few numbers, far cheaper for the kernel to write than the status with its
// switch counts. A kernel without them shows zeros, or no such file: the status is read then.
bool ReadRunCount(pid_t process, pid_t tid, unsigned long long& runs) {
    char text[128];
    if (!ReadTaskFile(process, tid, TaskFileKind::SchedStat, text, sizeof text)) return false;
    char* at = text;
    for (int field = 0; field < 2; ++field) std::strtoull(at, &at, 10);
    runs = std::strtoull(at, nullptr, 10);
    return true;
}

bool KernelCountsRuns() {
    static const bool counts = [] {
        unsigned long long runs = 0;
        return ReadRunCount(0, ::gettid(), runs) && runs > 0;
    }();
    return counts;
}

// The thread's state letter and how often it ran (read in that order: a thread that falls
// asleep in between shows a new count next look). FALSE when the thread is gone or could not
// be read.
bool ReadStateAndRuns(pid_t process, pid_t tid, char& state, unsigned long long& runs) {
    if (KernelCountsRuns()) {
        if (!ReadRunCount(process, tid, runs)) return false;
        // The state follows the name in parentheses, which may hold anything.
        char text[1024];
        if (!ReadTaskFile(process, tid, TaskFileKind::Stat, text, sizeof text)) return false;
        const char* close = std::strrchr(text, ')');
        if (!close || close[1] != ' ') return false;
        state = close[2];
        return true;
    }
    char text[4096];
    if (!ReadTaskFile(process, tid, TaskFileKind::Status, text, sizeof text)) return false;
    const char* at = std::strchr(text, '\n');
    while (at && std::strncmp(at, "\nState:", 7) != 0) at = std::strchr(at + 1, '\n');
    if (!at) return false;
    at += 7;
    while (*at == ' ' || *at == '\t') ++at;
    state = *at;
    runs = NumberAfter(text, "\nvoluntary_ctxt_switches:") + NumberAfter(text, "\nnonvoluntary_ctxt_switches:");
    return true;
}

// The first look at a thread: FALSE when it is gone or could not be read; blocked when it
// sleeps (on a lock, a condition, a poll) or has ended. Running, runnable and disk waits are
// busy.
bool LookAt(pid_t process, pid_t tid, ThreadLook& look, bool& blocked) {
    if (!ReadStateAndRuns(process, tid, look.state, look.runs)) return false;
    look.tid = tid;
    blocked = look.state == 'S' || look.state == 'Z' || look.state == 'X';
    return true;
}

// The second look at a thread that the first one saw blocked: blocked still when it has not run
// since (so it is in the same sleep, or woken and not yet run) and, sleeping, is off the run
// queue (woken it is on one). The first look needs no such check: a thread on a run queue then
// runs before long, and its count differs in this look. Without the scheduler's run count, the
// switch counts stay put while a woken thread runs for the first time: its state tells then.
// The place is read before the count: off the run queue then and not run since the first look
// up to the count's reading, it was blocked all the while between the two looks. Read the other
// way round, a thread woken before the middle of the look could run and block again between the
// two reads unseen.
bool StillBlocked(pid_t process, const ThreadLook& before) {
    if (before.state == 'S' && !IsOffRunQueue(process, before.tid)) return false;
    char state = before.state;
    unsigned long long runs = 0;
    const bool read = KernelCountsRuns() ? ReadRunCount(process, before.tid, runs)
                                         : ReadStateAndRuns(process, before.tid, state, runs);
    if (!read || runs != before.runs) return false;
    return state == 'S' || state == 'Z' || state == 'X';
}

// This process's thread folder, kept open and read again from its start (getdents64): a look
// lists it twice, and opening it anew cost as much as reading it. Opened again in a child that a
// fork made (its own process has another folder).
std::mutex g_ownTasksMutex;
int g_ownTasks = -1;
pid_t g_ownTasksOf = 0;

struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

bool ListOwnThreads(pid_t self, const std::vector<pid_t>& setAside, std::vector<pid_t>& tids) {
    std::lock_guard<std::mutex> guard(g_ownTasksMutex);
    if (g_ownTasks >= 0 && g_ownTasksOf != ::getpid()) {
        ::close(g_ownTasks);
        g_ownTasks = -1;
    }
    if (g_ownTasks < 0) {
        g_ownTasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (g_ownTasks < 0) return false;
        g_ownTasksOf = ::getpid();
    }
    if (::lseek(g_ownTasks, 0, SEEK_SET) != 0) return false;
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, g_ownTasks, buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->name));
            if (tid > 0 && tid != self && !IsWatcher(tid) &&
                !std::binary_search(setAside.begin(), setAside.end(), tid)) {
                tids.push_back(tid);
            }
            at += entry->reclen;
        }
    }
}

// The threads of one process (0 for this one, less those set aside: sorted), but the caller and
// the watchers, in the order the kernel lists them. FALSE when the process is this one and its
// list could not be read.
bool ListThreads(pid_t process, const std::vector<pid_t>& setAside, std::vector<pid_t>& tids) {
    const pid_t self = ::gettid();
    if (process == 0) return ListOwnThreads(self, setAside, tids);
    char folder[16];
    ProcessFolder(process, folder, sizeof folder);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/task", folder);
    DIR* dir = ::opendir(path);
    if (!dir) return true;
    while (dirent* entry = ::readdir(dir)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0 || tid == self || IsWatcher(tid)) continue;
        tids.push_back(tid);
    }
    ::closedir(dir);
    return true;
}

// The threads of one process (0 for this one) but the caller and the watchers, added to the
// looks (first look) or checked against the first look (before); FALSE when one is busy, or
// in the second look is new. A process that is gone adds nothing.
bool LookAtProcess(pid_t process, const std::vector<pid_t>& setAside, std::vector<ThreadLook>& looks,
                   const std::vector<ThreadLook>* before) {
    std::vector<pid_t> tids;
    if (!ListThreads(process, setAside, tids)) return false;
    for (pid_t tid : tids) {
        if (before) {
            const auto seen = std::lower_bound(before->begin(), before->end(), tid,
                                               [](const ThreadLook& look, pid_t t) { return look.tid < t; });
            if (seen == before->end() || seen->tid != tid) return false;  // started since
            if (!StillBlocked(process, *seen)) return false;
            looks.push_back(*seen);
            continue;
        }
        ThreadLook look;
        bool blocked = false;
        if (!LookAt(process, tid, look, blocked)) continue;  // ended meanwhile: the second look tells
        if (!blocked) return false;
        looks.push_back(look);
    }
    return true;
}

// The process's parent, from /proc/<pid>/stat (after the name, which may hold anything), or 0.
pid_t ParentOf(const char* pid) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    int parent = 0;
    char state = 0;
    return close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 ? static_cast<pid_t>(parent) : 0;
}

// The peers and every program they started, and those started: a peer that waits for its own
// child (gkermit runs stty through a shell) is blocked while the child works.
std::vector<pid_t> WithDescendants(std::vector<pid_t> pids) {
    if (pids.empty()) return pids;
    std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent)
    if (DIR* dir = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(dir)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid > 0) parents.emplace_back(pid, ParentOf(entry->d_name));
        }
        ::closedir(dir);
    }
    for (size_t i = 0; i < pids.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == pids[i] && std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
    return pids;
}

// Every thread of the test process and of its peer processes (and theirs) but the caller and the watchers,
// sorted; FALSE when one is busy. The second look (before: the first) checks each thread against
// the first: FALSE when one ran or started in between.
bool LookAtThreads(const std::vector<pid_t>& setAside, std::vector<ThreadLook>& looks,
                   const std::vector<ThreadLook>* before = nullptr) {
    looks.clear();
    if (!LookAtProcess(0, setAside, looks, before)) return false;
    std::vector<pid_t> peers;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        peers = g_peerProcesses;
    }
    for (pid_t pid : WithDescendants(peers)) {
        if (!LookAtProcess(pid, {}, looks, before)) return false;
    }
    std::sort(looks.begin(), looks.end(), [](const ThreadLook& a, const ThreadLook& b) { return a.tid < b.tid; });
    return true;
}

}  // namespace

bool IsProcessIdle(const std::vector<pid_t>& setAside) {
    // Two looks: a thread that ran in between (woken, then blocked again) changed its count,
    // so equal looks mean that nobody ran while we looked. A hold taken while we look voids
    // the look: its holder may have blocked again (waiting for the peer's real-time answer)
    // before the look reached it.
    const unsigned holdChanges = g_holdChanges;
    if (g_holds > 0) return false;
    KernelShowsWaitPlaces();  // its probe thread must not show up in the looks
    CloseUnreadTaskFiles();
    std::vector<ThreadLook> first;
    std::vector<ThreadLook> second;
    PushPseudoTerminals();
    if (!LookAtThreads(setAside, first)) return false;
    PushPseudoTerminals();
    // Every thread of the second look was in the first, unchanged: the same threads when none
    // of the first is missing.
    if (!LookAtThreads(setAside, second, &first)) return false;
    return second.size() == first.size() && g_holds == 0 && g_holdChanges == holdChanges;
}

bool WaitUntilProcessIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    auto pause = std::chrono::microseconds(50);
    while (!IsProcessIdle()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    return true;
}

void AddIdleWatcher(pid_t tid) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_watchers.push_back(tid);
}

void RemoveIdleWatcher(pid_t tid) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_watchers.erase(std::remove(g_watchers.begin(), g_watchers.end(), tid), g_watchers.end());
}

void RegisterPseudoTerminal(int fd) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_ptys.push_back(fd);
}

void UnregisterPseudoTerminal(int fd) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_ptys.erase(std::remove(g_ptys.begin(), g_ptys.end(), fd), g_ptys.end());
}

void AddIdlePeerProcess(pid_t pid) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_peerProcesses.push_back(pid);
}

void RemoveIdlePeerProcess(pid_t pid) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_peerProcesses.erase(std::remove(g_peerProcesses.begin(), g_peerProcesses.end(), pid), g_peerProcesses.end());
}

void HoldBusy() {
    ++g_holds;
    ++g_holdChanges;
}

void ReleaseBusy() {
    --g_holds;
    ++g_holdChanges;
}
