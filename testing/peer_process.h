// A program run as the other end of a transfer (lrzsz's rx, gkermit): started in a folder with
// its standard input and output on pipes, its standard error into a file there. Its threads
// count in the process-idle looks, so the automatic clock stands still while it works and a
// time-out happens only when it, too, waits.
//
// Its output is kept until taken, or handed to a handler as it comes (to relay it elsewhere).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/types.h"

class CPeerProcess {
public:
    using Bytes = std::vector<BYTE>;

    // argv[0] is looked up in PATH. Check Started().
    CPeerProcess(const std::vector<std::string>& argv, const std::string& folder);
    // Kills the program unless it has ended.
    ~CPeerProcess();
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    bool Started() const { return m_pid > 0; }

    // To its standard input; false when it no longer reads.
    bool Write(const BYTE* data, size_t size);
    // What it wrote so far, at least `count` bytes when they come within `clockMs` of the clock
    // in use (platform/io/clock.h). Takes them only when there are `count`: answers the first
    // `count` bytes, or nothing.
    Bytes TakeExactly(size_t count, DWORD clockMs);
    // Everything it wrote so far.
    Bytes TakeAll();
    // From now on its output goes to the handler (on the reader thread) instead of the buffer;
    // an empty call tells that its output has ended (it closed it, or it ended).
    void SetOutputHandler(std::function<void(const Bytes&)> handler);

    // Waits (real time, the hang guard at most) for its end: its exit status, or -1 when it was
    // killed by a signal or did not end.
    int WaitForExit();
    // What it wrote to its standard error.
    std::string ErrorOutput() const;

private:
    void ReadOutput();
    void Reap(int options);

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_pidFd = -1;
    int m_status = -1;
    bool m_bReaped = false;
    std::string m_errorPath;
    std::thread m_reader;

    std::mutex m_mutex;
    std::condition_variable m_outputChanged;
    Bytes m_buffer;
    std::function<void(const Bytes&)> m_handler;
};
