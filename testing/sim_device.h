// The half of a simulated instrument that no protocol shapes: one face at a time, the timeline
// of answers, the frame log, the script, the faults that need no protocol, and the check at the
// end of the test. A protocol derives from it: it cuts frames from what the face hands over
// (OnBytes) and calls Dispatch for each; Dispatch logs the frame and answers it from the script
// (script mode) or from AnswerFrame (stateful mode). On a serial line no answer goes before
// the bytes it answers could have come through the wire at the line's rate, wherever answers go
// at their time by themselves (DeliverOnTheClock); a test that times the answers itself gives
// each frame its time. A simulator whose clock is not the program's (kavlo_sim_meter) holds its
// answers on the real clock instead (CSimPtyFace::AnswerAfterTheWire).
//
// A derived class must call Shutdown() first thing in its destructor, so that no face calls into
// it while it is being destroyed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/sim_faces.h"
#include "testing/sim_frame_log.h"
#include "testing/sim_script.h"

class CSimDevice : private ISimReceiver {
public:
    CSimDevice();
    ~CSimDevice() override;
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    // ---- faces (attaching one lets go of the one before) ----
    CSimHidFace& AttachHid(FakeHidBackend& backend, std::string path, uint16_t vendorId, uint16_t productId,
                           HidReportLengths lengths = {65, 65});
    CSimPtyFace& AttachPty();
    CSimBackendFace& AttachBackend(std::shared_ptr<CFakeSerialBackend> backend);
    void Detach();

    // ---- time ----
    // Moves the virtual clock on, sending the chunks due on the way (CSimTimeline::Advance).
    bool Advance(CVirtualClock& clock, DWORD milliseconds);
    // After the test moved the clock itself.
    size_t DeliverDue();
    size_t PendingChunks() const;
    // Under the automatic clock: chunks that come later are sent at their time by a thread of
    // the device (else only when the test moves the clock).
    void DeliverOnTheClock() { m_timeline.StartDelivering(); }

    CSimFrameLog& Log() { return m_log; }

    // The instrument restarted into a firmware that `next` plays: from now on what the face hands
    // over goes to `next`, whose answers go out through this face. `next` has no face of its own
    // and lives at least as long as this face (declared before this device).
    void HandLineTo(CSimDevice& next);

    // ---- script mode: from now on every frame goes to these steps ----
    void SetScript(std::vector<CSimStep> steps);
    bool InScriptMode() const;

    // ---- faults, for the next frames whatever the mode ----
    // No answer at all to the next frames.
    void SilenceNext(int frames);
    // Only the first bytes of the next answer.
    void CutNextAnswer(size_t keepBytes);
    // These chunks go out before the next answer, right after its frame came.
    void StaleBeforeNextAnswer(std::vector<SimBytes> chunks);
    // Chunks timed from now that answer no frame: bytes that wait in the program's queue before
    // it sends its next frame, or come late.
    void SendUnasked(const SimAnswer& chunks);

    // ---- a relay's faults, from a frame on (the program's bytes reach the instrument as ever) ----
    enum class Relay { Nak, Silence, Garble, WrongEnd, Short };
    // From the `occurrence`-th frame equal to `frame` (counted from 1) on, every answer has its
    // ACK bytes 0x06 turned into NAK 0x15 (Nak), is dropped (Silence), begins with 0x15 in place
    // of its first byte, the start byte of every framing (Garble), or ends with 0x15 in place of
    // its last byte, the end byte on the control-byte line (WrongEnd): a meter that refuses, one
    // that falls silent, one whose answers come garbled. Short: that frame's answer comes without
    // its last byte, and nothing after it (a meter that stops in the middle of an answer).
    void RelayFaultFrom(SimBytes frame, int occurrence, Relay fault);
    // When the `occurrence`-th frame equal to `frame` comes, `action` runs, before the frame is
    // answered (under the device's lock: it must not call into the device), e.g. a cable pulled.
    void OnFrame(SimBytes frame, int occurrence, std::function<void()> action);
    // The same for the `occurrence`-th frame that `which` picks: frames that carry a varying
    // part (a tunnel frame's wait, a block's data) are picked by what makes them that frame.
    using FramePick = std::function<bool(const SimBytes& frame)>;
    void RelayFaultFrom(FramePick which, int occurrence, Relay fault);
    void OnFrame(FramePick which, int occurrence, std::function<void()> action);
    // The line drops at the `occurrence`-th frame that `which` picks: the frame reaches the
    // instrument, `pull` takes the line away (hangs up the pseudo-terminal, unplugs the HID
    // device; it runs under the device's lock) and no answer comes back from there on.
    void DropLineAt(FramePick which, int occurrence, std::function<void()> pull);
    // A relay changes the instrument's answer to the `occurrence`-th frame that `which` picks:
    // repeats it some milliseconds later, glues a byte to it. `change` runs under the device's
    // lock after the protocol's own faults; chunks it adds after the answer time from it.
    void RelayAnswerAt(FramePick which, int occurrence, std::function<void(SimAnswer&)> change);
    // The fault on the answer to the `occurrence`-th frame that `which` picks alone (Short: that
    // answer without its last byte); the frames after it are answered as ever.
    void RelayFaultAt(FramePick which, int occurrence, Relay fault);

    // Reports as one test failure the frames the script did not expect, its steps left unused and
    // the errors of the frame log not taken. Shutdown does it too.
    void Verify();

protected:
    // Under the device's lock: what the face handed over.
    virtual void OnBytes(const SimBytes& bytes, SimBoundary boundary) = 0;
    // Under the device's lock: the stateful answer to a frame.
    virtual SimAnswer AnswerFrame(const SimBytes& frame) = 0;
    // Under the device's lock: the protocol's own faults, applied to every answer.
    virtual void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) {}
    // Under the device's lock, at the check: what the protocol finds then (a frame left incomplete).
    virtual void OnVerify() {}

    // Under the device's lock (from OnBytes): the line goes to `next` from these bytes on.
    void HandLineToFrom(CSimDevice& next, SimBytes rest, SimBoundary boundary);
    // Under the device's lock (from OnBytes): logs the frame and queues its answer.
    void Dispatch(const SimBytes& frame);
    // Under the device's lock (from OnBytes): queues chunks that answer no whole frame (an
    // instrument that answers each byte as it comes), sent in order with the frames' answers.
    void QueueReply(SimAnswer answer);
    // Under the device's lock (from OnBytes): chunks timed earlier and not yet sent are dropped
    // before this input's answers are timed (a receiver that stops asking once a block starts).
    void DropUnsentChunks() { m_dropUnsent = true; }
    // Lets go of the face and checks (Verify).
    void Shutdown();
    // Under the device's lock (from OnBytes): the line drops as when the device is pulled out;
    // on a fake serial line only.
    void HangUpLine();

    // Guards the derived state as well; public members of the derived class take it.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_mutex); }
    // A copy of a member, taken under the lock: what a test reads back.
    template <class T>
    T Locked(const T& member) const {
        auto lock = Lock();
        return member;
    }
    // A member set under the lock: what a test sets up. Several at once: std::tie(m_a, m_b) and
    // std::tuple(a, b).
    template <class T, class V>
    void SetLocked(T&& member, V&& value) {
        auto lock = Lock();
        std::forward<T>(member) = std::forward<V>(value);
    }
    // Keeps only the first bytes of an answer, whatever its chunks.
    static void CutAnswer(SimAnswer& answer, size_t keepBytes);
    // The relay's change to one answer.
    static void ApplyRelay(Relay fault, SimAnswer& answer);

private:
    // Answers no sooner than the bytes could have come through the wire of the face's line.
    void OnReceived(const SimBytes& bytes, SimBoundary boundary) override;
    // Under the lock: when `count` bytes that come now are through the wire, on the link's
    // clock (0: at once, no line rate).
    uint64_t WireEndMs(size_t count);
    // Under the lock: `next` answers through this face from now on.
    void TakeOverLine(CSimDevice& next);
    // What came, the answers no sooner than wireEndMs; the line handed to another device takes it there.
    void TakeInput(const SimBytes& bytes, SimBoundary boundary, uint64_t wireEndMs);
    template <class Face>
    Face& Attach(std::unique_ptr<Face> face);

    mutable std::mutex m_mutex;
    std::unique_ptr<CSimFace> m_face;
    CSimTimeline m_timeline;
    CSimFrameLog m_log;
    std::unique_ptr<CSimScript> m_script;
    std::vector<SimAnswer> m_outbox;  // answers of the frames being handled, sent after unlocking
    CSimDevice* m_next = nullptr;      // the device the line was handed to
    uint64_t m_wireFreeUs = 0;         // under m_mutex: when the wire has carried what came so far
    bool m_dropUnsent = false;         // under m_mutex: DropUnsentChunks asked it
    std::optional<std::pair<SimBytes, SimBoundary>> m_handedOver;  // bytes it takes after unlocking
    int m_silentFrames = 0;
    size_t m_cutAfter = 0;
    bool m_cutNext = false;
    std::vector<SimBytes> m_stale;
    struct FrameTrigger {
        FramePick which{};
        int occurrence = 0;
        int seen = 0;
        std::optional<Relay> fault{};
        std::function<void()> action{};
        std::function<void(SimAnswer&)> change{};
    };
    std::vector<FrameTrigger> m_triggers;
    std::optional<Relay> m_relay;
    bool m_bShutDown = false;
};
