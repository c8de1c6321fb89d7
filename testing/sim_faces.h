// The link ends of a simulated instrument, and its timed answers. Nothing here knows a
// protocol: a face hands the bytes the program sent to a receiver and sends chunks back; the
// timeline sends each chunk when the virtual clock reaches its time.
//
// Faces: behind the fake HID device (one whole command in, each chunk out as input reports), on
// the master of a pseudo-terminal (a byte stream, real termios), and on the fake serial backend
// (each write in, each chunk out as one read).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/types.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_serial_backend.h"
#include "testing/hang_guard.h"
#include "testing/pty_peer.h"

class CVirtualClock;

using SimBytes = std::vector<BYTE>;

// "72 7B 00", for failure messages.
std::string SimHex(const SimBytes& bytes);
// value in `count` bytes, most significant first; and back.
SimBytes SimBigEndian(uint32_t value, size_t count);
uint32_t SimFromBigEndian(const SimBytes& bytes, size_t offset, size_t count);

// One piece of an answer, sent gapMs (virtual) after the piece before it; the first piece's gap
// counts from the frame. fromLine: bytes the line puts there (a relay's stale or doubled byte),
// not the instrument's answer, so they need not wait until the frame was through the wire.
struct CSimChunk {
    SimBytes bytes;
    DWORD gapMs = 0;
    bool fromLine = false;
};
using SimAnswer = std::vector<CSimChunk>;

// Where what the program sent ends.
enum class SimBoundary {
    None,        // a byte stream: the link shows no boundaries (pseudo-terminal)
    EndOfWrite,  // the bytes of one serial write
    Message,     // one whole command (USB HID: the reports carry its length)
};

class ISimReceiver {
public:
    virtual ~ISimReceiver() = default;
    // Called on whatever thread the link runs on; receivers lock for themselves.
    virtual void OnReceived(const SimBytes& bytes, SimBoundary boundary) = 0;
};

class CSimFace {
public:
    virtual ~CSimFace() = default;
    // Sends one chunk to the program as one piece.
    virtual void Send(const SimBytes& bytes) = 0;
    // Sends chunks due at the same moment, each as one piece, in order. A face that can hands
    // them over at once, so the program cannot act between them: on the line they would be there
    // together.
    virtual void SendTogether(const std::vector<SimBytes>& chunks) {
        for (const SimBytes& bytes : chunks) Send(bytes);
    }
    // Waits until the program's link has taken what was sent, so its queue holds it. FALSE
    // when that did not happen within the hang guard. A pseudo-terminal cannot tell: TRUE at once.
    virtual bool Settle() = 0;
    // The time `count` bytes from the program take on the line, in microseconds, at the settings
    // its port has now; 0 on a link without a line rate (USB HID) or one that paces them itself.
    virtual uint64_t WireTimeUs(size_t count) const { return 0; }
};

// Behind the fake HID device: the program's UsbWrite hands each whole command over, on the
// program's thread, so an answer due at once is queued before UsbWrite returns.
class CSimHidFace : public CSimFace {
public:
    CSimHidFace(FakeHidBackend& backend, std::string path, uint16_t vendorId, uint16_t productId,
                ISimReceiver& receiver, HidReportLengths lengths = {65, 65});
    ~CSimHidFace() override;

    void Send(const SimBytes& bytes) override;
    // Every input report read and the reader waiting for more: needs a resumed reader.
    bool Settle() override;
    FakeHidDevice& Device() { return *m_device; }

private:
    std::shared_ptr<FakeHidDevice> m_device;
};

// On the fake serial backend: each write is handed over on the program's thread; each chunk is
// one read of the receive thread.
class CSimBackendFace : public CSimFace {
public:
    CSimBackendFace(std::shared_ptr<CFakeSerialBackend> backend, ISimReceiver& receiver);
    ~CSimBackendFace() override;

    void Send(const SimBytes& bytes) override;
    void SendTogether(const std::vector<SimBytes>& chunks) override;
    // Every read taken and the receive thread back for more: needs reception resumed.
    bool Settle() override;
    // At the port's last applied settings.
    uint64_t WireTimeUs(size_t count) const override;
    CFakeSerialBackend& Backend() { return *m_backend; }

private:
    std::shared_ptr<CFakeSerialBackend> m_backend;
};

// On the master of a pseudo-terminal: a thread of its own reads the stream; each chunk goes out
// with a write of its own (the tty may still join or split them), and chunks due together go in
// one write.
class CSimPtyFace : public CSimFace {
public:
    explicit CSimPtyFace(ISimReceiver& receiver);
    ~CSimPtyFace() override;

    void Send(const SimBytes& bytes) override;
    // One write: with a write each, the program's reader could wake between them and act on the
    // first alone (a 0x11 with nothing queued behind it ends an answer on models 46 and 48), so
    // whether a later piece belonged to the answer would depend on the machine's load.
    void SendTogether(const std::vector<SimBytes>& chunks) override;
    bool Settle() override { return true; }
    // At the settings of the program's side; 0 once PaceAtLineBaud holds the bytes for their time.
    uint64_t WireTimeUs(size_t count) const override;
    CPtyPeer& Peer() { return m_peer; }
    // From now on bytes take their time on the wire, on the real clock, at the baud the program's
    // side is set to: 10 bits a byte, each direction a wire of its own. A benchmark's line.
    // writtenAt, when given, answers when the program wrote the oldest bytes not yet taken (and
    // forgets it; none when it cannot tell): the wire carries them from then on, so the
    // pseudo-terminal's own hand-off is not counted against the program.
    using WrittenAt = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
    void PaceAtLineBaud(WrittenAt writtenAt = nullptr);
    // What went over the paced wire, both ways, the time it took there, and how much later than
    // due this end let the bytes through (its sleeps overshoot on a busy machine: the peer's
    // delay, not the program's).
    struct WireCount {
        uint64_t bytes = 0;
        double wireMs = 0;
        double lateMs = 0;
    };
    WireCount Wire() const;
    // The device path the program opens.
    CString PortName() const { return m_peer.PortName(); }
    // From now on every chunk waits, on the real clock, until what the program sent last could
    // have come through the wire at the program's side's settings: for a simulator whose own
    // clock does not move with the program's (its pauses pass whenever it waits).
    void AnswerAfterTheWire() { m_bWireHeld = true; }

private:
    void Serve();
    // Holds the bytes, ready to go at `ready`, until the wire has carried them after what went
    // before in this direction; answers when it let them through (its lateness past their due
    // time is counted). An answer gives the time its request was in (answerFrom): how much later
    // than that it starts on the wire is this end's lateness too.
    std::chrono::steady_clock::time_point Pace(size_t count, std::chrono::steady_clock::time_point& wireFree,
                                               std::chrono::steady_clock::time_point ready,
                                               std::optional<std::chrono::steady_clock::time_point> answerFrom);

    ISimReceiver& m_receiver;
    CPtyPeer m_peer;
    std::atomic<bool> m_bPaced{false};
    mutable std::mutex m_wireMutex;
    std::mutex m_sendMutex;  // one paced send at a time
    std::chrono::steady_clock::time_point m_inFree{}, m_outFree{};
    // On the serving thread only: when what the program sent was in, and whether the simulator
    // is handling it now.
    std::chrono::steady_clock::time_point m_arrived{};
    std::atomic<bool> m_bAnswering{false};
    WrittenAt m_writtenAt;  // set before pacing begins
    WireCount m_wire;
    std::thread m_thread;
    std::atomic<bool> m_bWireHeld{false};
    std::chrono::steady_clock::time_point m_heldUntil{};  // under m_wireMutex
};

// Chunks waiting for their virtual time. A chunk due now goes out at once, on the thread that
// scheduled it; later ones go out when the test moves the clock through Advance (which stops at
// each due time and lets the link take the chunk before going on, so a gap of 100 ms against a
// pause of 200 ms is exact) or moves it itself and calls DeliverDue.
class CSimTimeline {
public:
    // Told of every chunk as it goes out, with the time.
    using SentHook = std::function<void(uint64_t atMs, const SimBytes& bytes)>;

    void SetFace(CSimFace* face);
    void SetSentHook(SentHook hook);

    // The chunks of one answer, timed from now; the instrument's first no sooner than
    // notBeforeMs (the moment its request was through the wire).
    void Schedule(const SimAnswer& answer, uint64_t notBeforeMs = 0);
    // Sends every chunk whose time has come, in time order (the order scheduled among equals);
    // answers how many went.
    size_t DeliverDue();
    // Moves the clock on by milliseconds, sending each chunk at its time and waiting for the
    // link to take it. It also stops where a sleep or wait of the process ends, and goes on once
    // the process is idle again. FALSE when the link did not take a chunk or the process did not
    // settle (the hang guard ran out).
    bool Advance(CVirtualClock& clock, DWORD milliseconds);
    size_t Pending() const;
    void Clear();
    // From now on a thread of the timeline sleeps on the clock until the next chunk is due and
    // sends it: under the automatic clock, a piece that comes later arrives at its time without
    // the test moving the clock. Stopped by StopDelivering or the destructor.
    void StartDelivering();
    void StopDelivering();
    // Chunks go at their time without the test: it asked for the delivering thread
    // (StartDelivering). Else the test times them itself.
    bool DeliversAtTheirTime() const;
    ~CSimTimeline();

private:
    void Deliver();
    struct Timed {
        uint64_t dueMs;
        uint64_t order;
        SimBytes bytes;
    };

    mutable std::mutex m_mutex;
    std::mutex m_sending;  // one sender at a time keeps the chunks in order
    CSimFace* m_face = nullptr;
    SentHook m_sentHook;
    std::vector<Timed> m_pending;
    uint64_t m_nextOrder = 0;
    std::condition_variable m_changed;
    std::thread m_deliverer;
    bool m_bStopDelivering = false;
    bool m_bStopped = false;  // StopDelivering was asked: no thread starts again
};
