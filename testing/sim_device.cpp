/*
 * Carries bytes from a face to the derived protocol and its answers back to the timeline, laying
 * test faults on them between. OnReceived works out when the bytes are through the wire, TakeInput
 * runs OnBytes under the mutex, and each frame passed to Dispatch leaves its finished answer in
 * m_outbox, which TakeInput schedules once the mutex is free. The setters for script, faults and
 * triggers take the same mutex, so a change falls between two inputs. Shutdown belongs in the
 * derived destructor, while the virtual methods a face or Verify calls still exist.
 */
#include "testing/sim_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/io/clock.h"

CSimDevice::CSimDevice() {
    // Logged when a chunk falls due, not when it is scheduled, so a chunk dropped by Clear never
    // shows as sent.
    m_timeline.SetSentHook([this](uint64_t atMs, const SimBytes& bytes) { m_log.AddSent(atMs, bytes); });
}

// Does nothing when the derived destructor has already shut down; otherwise OnVerify runs here as
// the empty base version, since the derived part is gone.
CSimDevice::~CSimDevice() { Shutdown(); }

template <class Face>
Face& CSimDevice::Attach(std::unique_ptr<Face> face) {
    // Taken before the move empties `face`. The object itself stays where it is, so this reference
    // and the timeline's pointer hold until Detach.
    Face& attached = *face;
    m_timeline.SetFace(&attached);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_face = std::move(face);
    return attached;
}

CSimHidFace& CSimDevice::AttachHid(FakeHidBackend& backend, std::string path, uint16_t vendorId, uint16_t productId,
                                   HidReportLengths lengths) {
    Detach();
    // ISimReceiver is a private base, so the conversion has to be made here in a member;
    // make_unique could not make it.
    ISimReceiver& receiver = *this;
    return Attach(std::make_unique<CSimHidFace>(backend, std::move(path), vendorId, productId, receiver, lengths));
}

CSimPtyFace& CSimDevice::AttachPty() {
    Detach();
    ISimReceiver& receiver = *this;
    return Attach(std::make_unique<CSimPtyFace>(receiver));
}

CSimBackendFace& CSimDevice::AttachBackend(std::shared_ptr<CFakeSerialBackend> backend) {
    // The old face must go first: its destructor clears the write handler, which on the same
    // backend would be the one the new face had just set.
    Detach();
    ISimReceiver& receiver = *this;
    return Attach(std::make_unique<CSimBackendFace>(std::move(backend), receiver));
}

void CSimDevice::Detach() {
    // SetFace waits for a hand-over in progress, so no later one reaches the face about to be
    // destroyed.
    m_timeline.SetFace(nullptr);
    std::unique_ptr<CSimFace> face;
    CSimDevice* next = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        face = std::move(m_face);
        next = std::exchange(m_next, nullptr);
    }
    // The device that took over the line sends through this same face and must forget it too.
    if (next) next->m_timeline.SetFace(nullptr);
    // Destroyed unlocked: the pseudo-terminal's reader may be waiting for the lock.
    face.reset();
}

void CSimDevice::HangUpLine() {
    if (auto* line = dynamic_cast<CSimBackendFace*>(m_face.get())) line->Backend().Hangup();
}

bool CSimDevice::Advance(CVirtualClock& clock, DWORD milliseconds) { return m_timeline.Advance(clock, milliseconds); }

size_t CSimDevice::DeliverDue() { return m_timeline.DeliverDue(); }

size_t CSimDevice::PendingChunks() const { return m_timeline.Pending(); }

void CSimDevice::SetScript(std::vector<CSimStep> steps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::make_unique<CSimScript>(std::move(steps));
}

bool CSimDevice::InScriptMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script != nullptr;
}

void CSimDevice::SilenceNext(int frames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silentFrames = frames;
}

void CSimDevice::CutNextAnswer(size_t keepBytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A flag beside the count, because a cut to 0 bytes is valid and drops the whole answer.
    m_cutNext = true;
    m_cutAfter = keepBytes;
}

void CSimDevice::StaleBeforeNextAnswer(std::vector<SimBytes> chunks) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stale = std::move(chunks);
}

// Goes past Dispatch and m_outbox, so no silence, cut or relay fault touches these chunks.
void CSimDevice::SendUnasked(const SimAnswer& chunks) { m_timeline.Schedule(chunks); }

void CSimDevice::CutAnswer(SimAnswer& answer, size_t keepBytes) {
    SimAnswer cut;
    // With chunks of 3 and 4 bytes and keepBytes 5, the first stays whole, the second shrinks to 2
    // and the rest are dropped. An answer no longer than keepBytes keeps all its bytes.
    for (CSimChunk& chunk : answer) {
        if (keepBytes == 0) break;
        if (chunk.bytes.size() > keepBytes) chunk.bytes.resize(keepBytes);
        keepBytes -= chunk.bytes.size();
        cut.push_back(std::move(chunk));
    }
    answer = std::move(cut);
}

void CSimDevice::OnReceived(const SimBytes& bytes, SimBoundary boundary) {
    uint64_t wireEndMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wireEndMs = WireEndMs(bytes.size());
    }
    TakeInput(bytes, boundary, wireEndMs);
}

uint64_t CSimDevice::WireEndMs(size_t count) {
    // A test that steps a virtual clock itself gives each frame the time it takes.
    const uint64_t wireUs = m_face && m_timeline.DeliversAtTheirTime() ? m_face->WireTimeUs(count) : 0;
    if (wireUs == 0) return 0;
    CClock& clock = GetClock();
    // The clocks count whole milliseconds. On one that moves with real time the bytes may have
    // come up to a millisecond after its reading: the answer waits for the latest that can be.
    // A virtual clock's time is exact: the answer may come in the millisecond its request ends,
    // as the program judges answers to the millisecond.
    const bool real = clock.MovesWithRealTime();
    const uint64_t nowUs = (clock.NowMs() + (real ? 1 : 0)) * 1000;
    // Bytes that come while earlier ones are still on the wire follow them.
    m_wireFreeUs = std::max(nowUs, m_wireFreeUs) + wireUs;
    // With 10417 us on the wire and the clock at 5000 ms, a real clock gives 5001000 + 10417 us,
    // rounded up to 5012 ms; a virtual one gives 5010 ms.
    return real ? (m_wireFreeUs + 999) / 1000 : m_wireFreeUs / 1000;
}

void CSimDevice::TakeInput(const SimBytes& bytes, SimBoundary boundary, uint64_t wireEndMs) {
    std::vector<SimAnswer> answers;
    CSimDevice* next = nullptr;
    std::optional<std::pair<SimBytes, SimBoundary>> handedOver;
    bool dropUnsent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        next = m_next;
        // Once the line is handed over, this device neither logs nor answers what comes.
        if (!next) {
            m_log.AddReceived(bytes);
            OnBytes(bytes, boundary);
            answers.swap(m_outbox);
            handedOver = std::exchange(m_handedOver, std::nullopt);
            // Read again, since OnBytes may just have handed the line over.
            next = m_next;
            dropUnsent = std::exchange(m_dropUnsent, false);
        }
    }
    // Before the loop, or Clear would also drop the answers to this very input.
    if (dropUnsent) m_timeline.Clear();
    // An instrument cannot answer what has not reached it yet.
    for (const SimAnswer& answer : answers) m_timeline.Schedule(answer, wireEndMs);
    if (!next) return;
    // With no remainder from HandLineToFrom the line had changed hands earlier, so the input
    // passes on whole. An empty remainder is not passed on.
    if (!handedOver) handedOver.emplace(bytes, boundary);
    if (!handedOver->first.empty()) next->TakeInput(handedOver->first, handedOver->second, wireEndMs);
}

void CSimDevice::TakeOverLine(CSimDevice& next) {
    // This device keeps owning the face; `next` gets only its address, which Detach takes back.
    next.m_timeline.SetFace(m_face.get());
    // The restarted firmware answers on the line's terms: where this device's answers go at
    // their time (held until their request was through the wire), so do its own; else an answer
    // held for the wire would wait for a test that never moves its clock.
    if (m_timeline.DeliversAtTheirTime()) next.m_timeline.StartDelivering();
    m_next = &next;
}

void CSimDevice::HandLineTo(CSimDevice& next) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TakeOverLine(next);
}

void CSimDevice::HandLineToFrom(CSimDevice& next, SimBytes rest, SimBoundary boundary) {
    TakeOverLine(next);
    m_handedOver.emplace(std::move(rest), boundary);
}

// The steps run in a fixed order, each on what the one before left. A silenced frame still counts
// for the triggers and uses up a pending cut, while stale chunks are added after the silence and
// go out regardless.
void CSimDevice::Dispatch(const SimBytes& frame) {
    m_log.AddFrame(frame);
    SimAnswer answer;
    if (m_script) {
        // In script mode AnswerFrame is not called, so the protocol's state stands still; a frame
        // the script has no answer for gets silence.
        if (std::optional<SimAnswer> scripted = m_script->Take(frame)) answer = std::move(*scripted);
    } else {
        answer = AnswerFrame(frame);
    }
    ShapeAnswer(frame, answer);
    std::function<void(SimAnswer&)> change;
    for (FrameTrigger& trigger : m_triggers) {
        // Only matching frames count, and equality makes a trigger fire once: with occurrence 2
        // the first match is passed over, the second fires, the third counts past it. Several
        // triggers may fire on one frame; the last `change` wins.
        if (!trigger.which(frame) || ++trigger.seen != trigger.occurrence) continue;
        // Stays in force for the following frames until another trigger's fault replaces it.
        if (trigger.fault) m_relay = trigger.fault;
        if (trigger.action) trigger.action();
        if (trigger.change) change = trigger.change;
    }
    if (change) change(answer);
    if (m_relay) {
        ApplyRelay(*m_relay, answer);
        // A meter that stopped in the middle of an answer says nothing more.
        if (m_relay == Relay::Short) m_relay = Relay::Silence;
    }
    if (m_silentFrames > 0) {
        --m_silentFrames;
        answer.clear();
    }
    if (m_cutNext) {
        m_cutNext = false;
        CutAnswer(answer, m_cutAfter);
    }
    if (!m_stale.empty()) {
        SimAnswer stale;
        for (SimBytes& bytes : m_stale) stale.push_back({std::move(bytes), 0});
        m_stale.clear();
        answer.insert(answer.begin(), stale.begin(), stale.end());
    }
    if (!answer.empty()) m_outbox.push_back(std::move(answer));
}

void CSimDevice::ApplyRelay(Relay fault, SimAnswer& answer) {
    switch (fault) {
        case Relay::Silence: answer.clear(); break;
        case Relay::Nak:
            // Each 06 is replaced wherever it stands, so a data byte of that value changes as
            // well.
            for (CSimChunk& chunk : answer)
                std::replace(chunk.bytes.begin(), chunk.bytes.end(), BYTE{0x06}, BYTE{0x15});
            break;
        case Relay::Garble: {
            // Empty chunks are skipped because front() needs a byte; an answer without bytes stays
            // as it is. WrongEnd searches the same way from the back.
            const auto first =
                std::find_if(answer.begin(), answer.end(), [](const CSimChunk& chunk) { return !chunk.bytes.empty(); });
            if (first != answer.end()) first->bytes.front() = 0x15;
            break;
        }
        case Relay::WrongEnd: {
            const auto last = std::find_if(answer.rbegin(), answer.rend(),
                                           [](const CSimChunk& chunk) { return !chunk.bytes.empty(); });
            if (last != answer.rend()) last->bytes.back() = 0x15;
            break;
        }
        case Relay::Short: {
            size_t length = 0;
            for (const CSimChunk& chunk : answer) length += chunk.bytes.size();
            // The test for 0 keeps the unsigned length from wrapping. Chunks of 3 and 1 bytes keep
            // 3, so the second vanishes whole.
            CutAnswer(answer, length > 0 ? length - 1 : 0);
            break;
        }
    }
}

void CSimDevice::RelayFaultAt(FramePick which, int occurrence, Relay fault) {
    // Done as a `change`, which leaves m_relay alone, so the fault ends with this answer.
    RelayAnswerAt(std::move(which), occurrence, [fault](SimAnswer& answer) { ApplyRelay(fault, answer); });
}

void CSimDevice::RelayFaultFrom(SimBytes frame, int occurrence, Relay fault) {
    RelayFaultFrom([frame = std::move(frame)](const SimBytes& taken) { return taken == frame; }, occurrence, fault);
}

void CSimDevice::OnFrame(SimBytes frame, int occurrence, std::function<void()> action) {
    OnFrame([frame = std::move(frame)](const SimBytes& taken) { return taken == frame; }, occurrence, std::move(action));
}

void CSimDevice::RelayFaultFrom(FramePick which, int occurrence, Relay fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_triggers.push_back({.which = std::move(which), .occurrence = occurrence, .fault = fault});
}

void CSimDevice::OnFrame(FramePick which, int occurrence, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_triggers.push_back({.which = std::move(which), .occurrence = occurrence, .action = std::move(action)});
}

void CSimDevice::RelayAnswerAt(FramePick which, int occurrence, std::function<void(SimAnswer&)> change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_triggers.push_back({.which = std::move(which), .occurrence = occurrence, .change = std::move(change)});
}

void CSimDevice::DropLineAt(FramePick which, int occurrence, std::function<void()> pull) {
    // Two triggers with the same pick and count fire on the same frame; `which` is copied here and
    // moved only into the second.
    RelayFaultFrom(which, occurrence, Relay::Silence);
    OnFrame(std::move(which), occurrence, std::move(pull));
}

void CSimDevice::QueueReply(SimAnswer answer) {
    // ShapeAnswer, the triggers and the faults in Dispatch do not touch these chunks.
    if (!answer.empty()) m_outbox.push_back(std::move(answer));
}

void CSimDevice::Verify() {
    std::vector<std::string> problems;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Runs before TakeErrors, so errors it logs are part of this report.
        OnVerify();
        if (m_script) problems = m_script->TakeProblems();
    }
    for (const std::string& error : m_log.TakeErrors()) problems.push_back("frame error: " + error);
    if (problems.empty()) return;
    std::string text = "simulated instrument:";
    for (const std::string& problem : problems) text += "\n  " + problem;
    ADD_FAILURE() << text << "\nlast frames and chunks:\n" << m_log.Dump();
}

void CSimDevice::Shutdown() {
    if (m_bShutDown) return;
    m_bShutDown = true;
    // Joins the delivering thread before the face goes. Verify comes last, to include what the
    // face's reader still handed over before it ended.
    m_timeline.StopDelivering();
    Detach();
    Verify();
}
