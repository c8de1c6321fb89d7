// A receiver program in the simulated decoder module's place for one transfer: lrzsz's rx for
// the XMODEM-1K download, gkermit for the Kermit download after "loadb". The module passes it
// the transfer's bytes as they come out of the instrument's frames, and what the program writes
// is what the module says; once the program's output has ended the module takes the file it
// wrote and goes on with its own dialogue.
//
// The program's output is waited for on the clock in use, so under the automatic clock a read
// of the module ends empty only when the program, too, waits for input. A program that will
// still answer after a real-time pause of its own (rx answers an end of transmission only
// after a second of silence) is held busy from the bytes it answers until its answer (or its
// end), so that the clock does not run past it meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/peer_process.h"

class CSimModulePeer {
public:
    using Bytes = std::vector<BYTE>;

    // Started in `folder`; `receivedFile` is the path of the file it writes.
    CSimModulePeer(const std::vector<std::string>& argv, const std::string& folder, std::string receivedFile);
    ~CSimModulePeer();
    CSimModulePeer(const CSimModulePeer&) = delete;
    CSimModulePeer& operator=(const CSimModulePeer&) = delete;

    bool Started() const { return m_process.Started(); }

    // To its input; `holdForAnswer`: the answer comes after a real-time pause of its own.
    void Write(const Bytes& bytes, bool holdForAnswer);
    // The first `count` bytes of its output when they come within `clockMs` of the clock in
    // use, or none (nothing taken). The wait also ends when its output ends.
    std::optional<Bytes> Take(size_t count, DWORD clockMs);
    // What it wrote so far and nobody took; taken.
    Bytes TakeRest();
    // Its output has ended.
    bool Ended();
    // The file it wrote (empty when none).
    Bytes Received() const;

    int WaitForExit() { return m_process.WaitForExit(); }
    std::string ErrorOutput() const { return m_process.ErrorOutput(); }

private:
    void Output(const Bytes& bytes);
    void ReleaseLocked();

    std::string m_receivedFile;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_buffer;
    bool m_bEnded = false;
    bool m_bHolding = false;
    CPeerProcess m_process;  // last: its reader thread hands output to the members above
};
