#include "testing/sim_faces.h"

#include <algorithm>
#include <cstdio>

#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "testing/process_idle.h"
#include "testing/virtual_clock.h"

std::string SimHex(const SimBytes& bytes) {
    std::string text;
    char digits[4];
    for (BYTE b : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", b);
        text += digits;
    }
    return text;
}

SimBytes SimBigEndian(uint32_t value, size_t count) {
    SimBytes bytes(count);
    for (size_t i = count; i-- > 0; value >>= 8) bytes[i] = static_cast<BYTE>(value & 0xFF);
    return bytes;
}

uint32_t SimFromBigEndian(const SimBytes& bytes, size_t offset, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | (offset + i < bytes.size() ? bytes[offset + i] : 0);
    return value;
}

// ---- USB HID ----------------------------------------------------------------------------------

CSimHidFace::CSimHidFace(FakeHidBackend& backend, std::string path, uint16_t vendorId, uint16_t productId,
                         ISimReceiver& receiver, HidReportLengths lengths)
    : m_device(backend.Plug(std::move(path), vendorId, productId, lengths)) {
    m_device->SetCommandHandler([&receiver](const FakeHidDevice::Bytes& command) {
        receiver.OnReceived(command, SimBoundary::Message);
        return FakeHidDevice::Bytes{};  // answers go out through Send
    });
}

CSimHidFace::~CSimHidFace() { m_device->SetCommandHandler(nullptr); }

void CSimHidFace::Send(const SimBytes& bytes) {
    if (!bytes.empty()) m_device->QueueAnswer(bytes);
}

bool CSimHidFace::Settle() {
    // Taken, and either a reader waits again (what it read is stored) or the link held its
    // reader once the exchange ended: then it is dealt with once nothing else can move.
    bool readerWaiting = false;
    if (!m_device->WaitUntilReportsTaken(readerWaiting, kHangGuard)) return false;
    return readerWaiting || WaitUntilProcessIdle();
}

// ---- fake serial backend ----------------------------------------------------------------------

CSimBackendFace::CSimBackendFace(std::shared_ptr<CFakeSerialBackend> backend, ISimReceiver& receiver)
    : m_backend(std::move(backend)) {
    m_backend->SetWriteHandler(
        [&receiver](const std::vector<BYTE>& bytes) { receiver.OnReceived(bytes, SimBoundary::EndOfWrite); });
}

CSimBackendFace::~CSimBackendFace() { m_backend->SetWriteHandler(nullptr); }

void CSimBackendFace::Send(const SimBytes& bytes) {
    if (!bytes.empty()) m_backend->QueueChunk(bytes);
}

void CSimBackendFace::SendTogether(const std::vector<SimBytes>& chunks) {
    std::vector<std::vector<BYTE>> reads;
    for (const SimBytes& bytes : chunks) {
        if (!bytes.empty()) reads.push_back(bytes);
    }
    m_backend->QueueChunks(std::move(reads));
}

bool CSimBackendFace::Settle() {
    return m_backend->WaitUntilReadsDealtWith(kHangGuard);
}

uint64_t CSimBackendFace::WireTimeUs(size_t count) const {
    const std::vector<DCB> applied = m_backend->AppliedSettings();
    return applied.empty() ? 0 : SerialWireTimeUs(applied.back(), count);
}

// ---- pseudo-terminal --------------------------------------------------------------------------

CSimPtyFace::CSimPtyFace(ISimReceiver& receiver) : m_receiver(receiver), m_thread([this] { Serve(); }) {}

CSimPtyFace::~CSimPtyFace() {
    m_peer.Interrupt();
    m_thread.join();
}

void CSimPtyFace::Send(const SimBytes& bytes) {
    if (bytes.empty()) return;
    if (m_bWireHeld) {
        std::chrono::steady_clock::time_point until;
        {
            std::lock_guard<std::mutex> lock(m_wireMutex);
            until = m_heldUntil;
        }
        std::this_thread::sleep_until(until);
    }
    if (m_bPaced) {
        std::lock_guard<std::mutex> one(m_sendMutex);
        // An answer sent while the simulator handles what came: a meter answers once the last
        // byte is in, so the simulator's own work before it (its log, its timeline) is this end's
        // lateness, not the program's.
        const bool answering = m_bAnswering && std::this_thread::get_id() == m_thread.get_id();
        Pace(bytes.size(), m_outFree, std::chrono::steady_clock::now(), answering ? std::optional(m_arrived) : std::nullopt);
        m_peer.Send(bytes);
        return;
    }
    m_peer.Send(bytes);
}

void CSimPtyFace::SendTogether(const std::vector<SimBytes>& chunks) {
    SimBytes joined;
    for (const SimBytes& bytes : chunks) joined.insert(joined.end(), bytes.begin(), bytes.end());
    Send(joined);
}

uint64_t CSimPtyFace::WireTimeUs(size_t count) const {
    const uint32_t baud = m_peer.LineBaud();
    if (m_bPaced || m_bWireHeld || baud == 0) return 0;
    return uint64_t{count} * m_peer.LineBitsPerByte() * 1000000 / baud;
}

void CSimPtyFace::Serve() {
    // Blocks until the program sends something; empty once the face goes.
    std::chrono::steady_clock::time_point readAt;
    for (SimBytes bytes; !(bytes = m_peer.ReceiveSome(&readAt)).empty();) {
        // The bytes start on the wire when the program wrote them (else when the pseudo-terminal
        // gave them up), not when this thread got round to them.
        if (m_bPaced) {
            if (m_writtenAt)
                if (const std::optional<std::chrono::steady_clock::time_point> written = m_writtenAt())
                    readAt = std::min(readAt, *written);
            m_arrived = Pace(bytes.size(), m_inFree, readAt, std::nullopt);
        }
        if (m_bWireHeld) {
            const uint32_t baud = m_peer.LineBaud();
            const uint64_t wireUs = baud ? uint64_t{bytes.size()} * m_peer.LineBitsPerByte() * 1000000 / baud : 0;
            std::lock_guard<std::mutex> lock(m_wireMutex);
            // Read no sooner than the program wrote them; bytes still on the wire go first.
            m_heldUntil = std::max(readAt, m_heldUntil) + std::chrono::microseconds(wireUs);
        }
        m_bAnswering = m_bPaced.load();
        m_receiver.OnReceived(bytes, SimBoundary::None);
        m_bAnswering = false;
    }
}

void CSimPtyFace::PaceAtLineBaud(WrittenAt writtenAt) {
    m_writtenAt = std::move(writtenAt);
    m_bPaced = true;
}

CSimPtyFace::WireCount CSimPtyFace::Wire() const {
    std::lock_guard<std::mutex> lock(m_wireMutex);
    return m_wire;
}

std::chrono::steady_clock::time_point CSimPtyFace::Pace(size_t count, std::chrono::steady_clock::time_point& wireFree,
                                                         std::chrono::steady_clock::time_point ready,
                                                         std::optional<std::chrono::steady_clock::time_point> answerFrom) {
    const uint32_t baud = m_peer.LineBaud();
    if (baud == 0) return std::chrono::steady_clock::now();
    constexpr double kBitsPerByte = 10;  // start, 8 data, stop
    const std::chrono::duration<double, std::milli> onWire(1000.0 * kBitsPerByte * static_cast<double>(count) / baud);
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard<std::mutex> lock(m_wireMutex);
        const std::chrono::steady_clock::time_point start = std::max(ready, wireFree);
        // Where the bytes would have started had this end answered at once.
        if (answerFrom) m_wire.lateMs += std::chrono::duration<double, std::milli>(start - std::max(*answerFrom, wireFree)).count();
        wireFree = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(onWire);
        due = wireFree;
        m_wire.bytes += count;
        m_wire.wireMs += onWire.count();
    }
    // The benchmark's wire runs on the real clock: the bytes are there once the line carried them.
    std::this_thread::sleep_until(due);
    const std::chrono::steady_clock::time_point woke = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_wireMutex);
    m_wire.lateMs += std::chrono::duration<double, std::milli>(woke - due).count();
    return woke;
}

// ---- timeline ---------------------------------------------------------------------------------

void CSimTimeline::SetFace(CSimFace* face) {
    std::lock_guard<std::mutex> sending(m_sending);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_face = face;
}

void CSimTimeline::SetSentHook(SentHook hook) {
    std::lock_guard<std::mutex> sending(m_sending);
    m_sentHook = std::move(hook);
}

void CSimTimeline::Schedule(const SimAnswer& answer, uint64_t notBeforeMs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t now = GetClock().NowMs();
        uint64_t due = now;
        bool held = false;
        for (const CSimChunk& chunk : answer) {
            due += chunk.gapMs;
            // An answer timed later than its request's arrival keeps its time.
            if (!held && !chunk.fromLine) {
                due = std::max(due, notBeforeMs);
                held = true;
            }
            m_pending.push_back({due, m_nextOrder++, chunk.bytes});
        }
    }
    m_changed.notify_all();
    DeliverDue();
}

CSimTimeline::~CSimTimeline() { StopDelivering(); }

bool CSimTimeline::DeliversAtTheirTime() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deliverer.joinable();
}

void CSimTimeline::StartDelivering() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once stopped (the device shuts down) it stays so.
    if (m_deliverer.joinable() || m_bStopped) return;
    m_bStopDelivering = false;
    m_deliverer = std::thread([this] { Deliver(); });
}

void CSimTimeline::StopDelivering() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopDelivering = true;
        m_bStopped = true;
    }
    m_changed.notify_all();
    if (m_deliverer.joinable()) m_deliverer.join();
}

void CSimTimeline::Deliver() {
    const auto earliest = [this] {
        uint64_t due = UINT64_MAX;
        for (const Timed& t : m_pending) due = std::min(due, t.dueMs);
        return due;
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStopDelivering) {
        const uint64_t due = earliest();
        if (due == UINT64_MAX) {
            m_changed.wait(lock, [&] { return m_bStopDelivering || !m_pending.empty(); });
            continue;
        }
        const uint64_t now = GetClock().NowMs();
        if (due > now) {
            GetClock().WaitFor(m_changed, lock, static_cast<DWORD>(std::min<uint64_t>(due - now, 0xFFFFFFFEu)),
                               [&] { return m_bStopDelivering || earliest() < due; });
            continue;
        }
        lock.unlock();
        DeliverDue();
        lock.lock();
    }
}

size_t CSimTimeline::DeliverDue() {
    std::lock_guard<std::mutex> sending(m_sending);
    size_t sent = 0;
    for (;;) {
        // Every chunk due by now goes in one hand-over, in time order (the order scheduled among
        // equals): two answers due at the same moment are both there before the program looks.
        std::vector<SimBytes> due;
        CSimFace* face;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const uint64_t now = GetClock().NowMs();
            std::stable_sort(m_pending.begin(), m_pending.end(), [](const Timed& a, const Timed& b) {
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
            });
            auto end = m_pending.begin();
            while (end != m_pending.end() && end->dueMs <= now) ++end;
            for (auto it = m_pending.begin(); it != end; ++it) due.push_back(std::move(it->bytes));
            m_pending.erase(m_pending.begin(), end);
            face = m_face;
        }
        if (due.empty()) return sent;
        if (m_sentHook) {
            for (const SimBytes& bytes : due) m_sentHook(GetClock().NowMs(), bytes);
        }
        if (face) face->SendTogether(due);
        sent += due.size();
    }
}

bool CSimTimeline::Advance(CVirtualClock& clock, DWORD milliseconds) {
    const uint64_t target = clock.NowMs() + milliseconds;
    bool settled = true;
    for (;;) {
        // The time passes in order: a wait that ends on the way acts before a later one ends
        // (a reader told to stop ends at its slice, before the wait that looks for its end runs
        // out), as on the real clock, whatever the threads' scheduling.
        const uint64_t wakes = clock.NextDeadline();
        uint64_t due = std::min(target, wakes);
        CSimFace* face;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Timed& t : m_pending) due = std::min(due, t.dueMs);
            face = m_face;
        }
        const uint64_t now = clock.NowMs();
        if (due > now) clock.Advance(static_cast<DWORD>(due - now));
        if (DeliverDue() > 0 && face && !face->Settle()) settled = false;
        if (due >= target) return settled;
        if (wakes == due && !WaitUntilProcessIdle()) settled = false;
    }
}

size_t CSimTimeline::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

void CSimTimeline::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}
