// The instrument's end of a pseudo-terminal. The program opens PortName() as its serial port;
// the test, through this peer, sends bytes (bursts of any size), reads what the program sent,
// scripts answers to requests (one answer may go out in several writes), stays silent, or
// hangs up as an unplugged device would.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/cstring.h"
#include "testing/hang_guard.h"

class CPtyPeer {
public:
    using Bytes = std::vector<BYTE>;

    CPtyPeer();
    ~CPtyPeer();
    CPtyPeer(const CPtyPeer&) = delete;
    CPtyPeer& operator=(const CPtyPeer&) = delete;

    BOOL IsOpen() const { return m_master >= 0; }
    // The device path the program opens ("/dev/pts/N").
    CString PortName() const { return m_strPortName; }

    // Sends bytes to the program; FALSE when they could not all go within the time-out (the
    // program does not read and the pseudo-terminal is full).
    BOOL Send(const Bytes& bytes, std::chrono::milliseconds timeout = kHangGuard);
    // Takes `count` bytes of what the program sent, waiting up to the time-out; fewer when the
    // time ran out.
    Bytes Receive(size_t count, std::chrono::milliseconds timeout = kHangGuard);
    // Takes everything the program sent so far, waiting until there is something; empty once
    // Interrupt was called. For a simulator's serving thread; readAt, when given, gets the time
    // this peer read the oldest of the bytes from the pseudo-terminal.
    Bytes ReceiveSome(std::chrono::steady_clock::time_point* readAt = nullptr);
    // Ends ReceiveSome's waits, now and later.
    void Interrupt();

    // When what the program sent since the last answer ends with `request`, sends each chunk
    // with a write of its own, in order. Each script answers once; with no script that
    // matches the peer stays silent.
    void AnswerWith(Bytes request, std::vector<Bytes> chunks);

    // TRUE while the program's side is marked for exclusive use (no other open succeeds).
    BOOL IsExclusive() const;

    // With FALSE the peer stops reading, so what the program writes piles up until the
    // pseudo-terminal's buffer is full; TRUE reads again.
    void SetReading(BOOL reading);

    // The device goes away: the master side closes and the program's side hangs up.
    void Hangup();
    // The baud the program's side is set to; 0 when it is none of the usual rates.
    uint32_t LineBaud() const;
    // Start, data, parity and stop bits of one byte at the program's side's settings.
    uint32_t LineBitsPerByte() const;

private:
    struct Script {
        Bytes request;
        std::vector<Bytes> chunks;
    };

    void Serve();
    void StopServing();

    int m_master = -1;
    int m_slaveKeeper = -1;  // keeps the master from seeing a hang-up between the program's opens
    int m_stopFd = -1;
    int m_wakeFd = -1;  // tells the serving thread that reading was switched
    std::atomic<bool> m_bReading{true};
    CString m_strPortName;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_receivedChanged;
    Bytes m_received;  // for Receive
    std::chrono::steady_clock::time_point m_receivedAt{};  // when the oldest of them was read
    Bytes m_pending;   // since the last scripted answer
    std::vector<Script> m_scripts;
    bool m_bInterrupted = false;
};
