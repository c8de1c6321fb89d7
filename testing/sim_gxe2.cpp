/*
 * Simulates an instrument whose frames are acknowledged byte by byte. OnBytes gathers bytes in
 * m_partial, replies to each but the last, and passes the full frame to Dispatch; AnswerFrame then
 * wraps what Data returns between a marker and a trailer. The test's side changes identity, areas
 * and memory, reads back what the commands recorded, and arms faults that count down as they are
 * used.
 */
#include "testing/sim_gxe2.h"

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr BYTE kFrameStart = 'r';
constexpr BYTE kStart = 0x08;
constexpr BYTE kAck = 0x06;
constexpr BYTE kMarker = 0x13;
constexpr BYTE kEnd = 0x11;
constexpr BYTE kComma = ',';
constexpr size_t kStrayPlace = 2;  // the frame byte whose acknowledgement a stray byte precedes

}  // namespace

CSimGxe2::CSimGxe2(CSimGxe2Identity identity)
    : m_identity(std::move(identity)), m_areas{{9, kGxe2AnalogArea}, {10, kGxe2DigitalArea}} {}

// Called here because this class's members and overrides are gone by the time a base destructor
// runs.
CSimGxe2::~CSimGxe2() { Shutdown(); }

// ---- the byte-paced framing -------------------------------------------------------------------

void CSimGxe2::OnBytes(const SimBytes& bytes, SimBoundary) {
    // A muted meter takes nothing in: it is as if switched off.
    if (m_muted) return;
    for (BYTE byte : bytes) {
        // Only the first byte is checked, so an 'r' later in a frame is plain data. m_partial
        // outlives the call, so a frame may span several reads.
        if (m_partial.empty() && byte != kFrameStart) {
            Log().AddError("a frame that does not begin with 'r'", {byte});
            continue;
        }
        m_partial.push_back(byte);
        // The last byte gets no acknowledgement; the answer follows it instead.
        if (m_partial.size() < kGxe2FrameLength) {
            QueueReply({{Acknowledgement(m_partial.size() - 1), 0}});
            continue;
        }
        const SimBytes frame = m_partial;
        m_partial.clear();
        Dispatch(frame);
    }
}

SimBytes CSimGxe2::Acknowledgement(size_t index) {
    if (index == 0) return {kStart};
    // The index is tested first, so Take runs once a frame: with m_strays at 2, two frames get the
    // stray byte before 0x06 and the third gets 0x06 alone.
    if (index == kStrayPlace && Take(m_strays)) return {m_stray, kAck};
    return {kAck};
}

SimAnswer CSimGxe2::AnswerFrame(const SimBytes& frame) {
    m_letters.push_back(static_cast<char>(At(frame, 1)));
    std::optional<SimBytes> data = Data(frame);
    // No value means silence and uses up no late marker or wrong trailer; empty data still gets
    // marker and trailer.
    if (!data) return {};
    data->push_back(Take(m_wrongTrailers) ? m_wrongTrailer : kEnd);
    const DWORD delay = Take(m_lateMarkers) ? m_lateMarkerMs : 0;
    return {{{kMarker}, delay}, {*data, 0}};
}

void CSimGxe2::OnVerify() {
    if (m_partial.empty()) return;
    Log().AddError("the last " + std::to_string(m_partial.size()) + " bytes are not a whole frame", m_partial);
    m_partial.clear();
}

// ---- the commands -----------------------------------------------------------------------------

std::optional<SimBytes> CSimGxe2::Data(const SimBytes& frame) {
    switch (At(frame, 1)) {
    case 'r':
        return Text(m_identity.identifyReply);
    case 'z':
        return m_identity.versionAnswer;
    case 'y':
        return m_identity.revisionAnswer;
    case 'u':
        return m_identity.screen;
    case 'k': {
        auto area = m_areas.find(At(frame, 2));
        if (area == m_areas.end()) return std::nullopt;
        return SimBigEndian(area->second, 2);
    }
    case '|':
        // Address in bytes 2 and 3, count in 4 and 5: 01 00 00 10 reads 16 bytes from 0x0100.
        return m_memory.Read(Word(frame, 2), Word(frame, 4));
    case 'j':
        // A missing comma is only logged; the byte is still written and answered.
        if (At(frame, 4) != kComma) Log().AddError("a write without ',' in byte 4", frame);
        m_memory.Write(Word(frame, 2), {At(frame, 5)});
        m_writes.push_back(Word(frame, 2));
        return SimBytes{};
    case 'n':
        m_keys.push_back(At(frame, 2));
        return SimBytes{};
    case 'd':
        m_dCommands.push_back(At(frame, 2));
        return SimBytes{};
    default:
        Log().AddError("no command " + SimHex({At(frame, 1)}), frame);
        return std::nullopt;
    }
}

// ---- the test's side --------------------------------------------------------------------------

void CSimGxe2::SetIdentity(CSimGxe2Identity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimGxe2::SetArea(BYTE code, WORD address) {
    auto lock = Lock();
    m_areas[code] = address;
}

void CSimGxe2::RemoveArea(BYTE code) {
    auto lock = Lock();
    m_areas.erase(code);
}

void CSimGxe2::SetMemory(WORD address, const SimBytes& bytes) { m_memory.Write(address, bytes); }
SimBytes CSimGxe2::Memory(WORD address, size_t count) const { return m_memory.Read(address, count); }

std::string CSimGxe2::Letters() const { return Locked(m_letters); }

SimBytes CSimGxe2::Keys() const { return Locked(m_keys); }

SimBytes CSimGxe2::DCommands() const { return Locked(m_dCommands); }

// Counts write commands, so two writes to one address count as two.
int CSimGxe2::Writes() const {
    auto lock = Lock();
    return static_cast<int>(m_writes.size());
}

std::vector<WORD> CSimGxe2::WriteAddresses() const { return Locked(m_writes); }

// Sets delay and count together. The count replaces what was left of an earlier one, and 0 turns
// the fault off.
void CSimGxe2::LateMarkerNext(DWORD delayMs, int frames) {
    SetLocked(std::tie(m_lateMarkerMs, m_lateMarkers), std::tuple(delayMs, frames));
}

void CSimGxe2::StrayAmongAcksNext(BYTE stray, int frames) {
    SetLocked(std::tie(m_stray, m_strays), std::tuple(stray, frames));
}

void CSimGxe2::WrongTrailerNext(BYTE instead, int answers) {
    SetLocked(std::tie(m_wrongTrailer, m_wrongTrailers), std::tuple(instead, answers));
}

// A frame already begun stays in m_partial while muted, and the next byte after unmuting continues
// it.
void CSimGxe2::Mute(bool muted) { SetLocked(m_muted, muted); }
