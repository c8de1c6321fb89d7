/*
 * Plays an instrument at the far end of a serial line through two ways of loading firmware: a sync
 * that uploads a kernel, which then writes and verifies flash pages, and an application that
 * restarts into a boot loader, which takes records. OnBytes feeds TakeByte, which collects units
 * of a known length and otherwise acts on single bytes by the current mode. The handlers reply
 * through Answer, and ShapeAnswer applies scripted delays, wrong bytes and splits to the reply.
 * Tests script the behaviour first and afterwards read flash, records and a timeline that merges
 * line events with the frame log.
 */
#include "testing/sim_boot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/io/clock.h"

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr BYTE kSyncZero = 0x00;
constexpr BYTE kSyncKey = 0x55;
constexpr BYTE kSyncKeyAnswer = 0xAA;
constexpr size_t kPageFrameHead = 5;  // 'P' and the address

SimAnswer Now(SimBytes bytes, DWORD gapMs = 0) { return {{std::move(bytes), gapMs}}; }

// An empty tail never matches; otherwise a request that was not set would be recognised after
// every byte.
bool EndsWith(const SimBytes& bytes, const SimBytes& tail) {
    return !tail.empty() && bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

// Starts at the highest byte and shifts down to the lowest: 23 41 00 00 gives 0x4123.
uint32_t LittleEndian(const SimBytes& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = value << 8 | At(bytes, at + i);
    return value;
}

}  // namespace

// The byte that brings sum + 3 + check to 0 modulo 256: a sum of 0x10 gives 0xED. For a sum of
// 0xFD the subtraction yields 0x100, which the cast turns into 0.
BYTE SimBootImageCheck(BYTE sum) { return static_cast<BYTE>(0x100 - ((sum + 3) & 0xFF)); }

// ---- the line ---------------------------------------------------------------------------------

BOOL CSimBootLine::Open(const CString& device, SerialOpenError& error) {
    // Asked before the base class opens anything, so a refused open leaves the backend as it was.
    // It fails as a missing device node would.
    if (!m_owner.LineOpens()) {
        error = {.number = ENOENT, .text = "no such device"};
        return FALSE;
    }
    if (!CFakeSerialBackend::Open(device, error)) return FALSE;
    m_owner.LineEvent(CSimBootEvent::Kind::Open, 1);
    return TRUE;
}

void CSimBootLine::Close() {
    CFakeSerialBackend::Close();
    m_owner.LineEvent(CSimBootEvent::Kind::Close, 0);
}

BOOL CSimBootLine::ApplyLineSettings(const DCB& dcb, CString& error) {
    const BOOL applied = CFakeSerialBackend::ApplyLineSettings(dcb, error);
    // Settings that were not applied leave the recorded baud alone, which TakeByte compares with
    // the kernel's speed.
    if (applied) m_owner.LineEvent(CSimBootEvent::Kind::Baud, dcb.BaudRate);
    return applied;
}

BOOL CSimBootLine::SetRts(BOOL on) {
    const BOOL set = CFakeSerialBackend::SetRts(on);
    m_owner.LineEvent(CSimBootEvent::Kind::Rts, on ? 1 : 0);
    return set;
}

BOOL CSimBootLine::SetDtr(BOOL on) {
    const BOOL set = CFakeSerialBackend::SetDtr(on);
    m_owner.LineEvent(CSimBootEvent::Kind::Dtr, on ? 1 : 0);
    return set;
}

// ---- set-up -----------------------------------------------------------------------------------

CSimBoot::CSimBoot() = default;

// By the time the base destructor runs, this class's members and overrides are gone, so the
// shutdown has to happen here.
CSimBoot::~CSimBoot() { Shutdown(); }

// The line calls back into this object on opens, closes and setting changes, so this object must
// outlive the line's use.
std::shared_ptr<CSimBootLine> CSimBoot::AttachLine() {
    auto line = std::make_shared<CSimBootLine>(*this);
    AttachBackend(line);
    return line;
}

void CSimBoot::StartIn(Mode mode) { SetLocked(m_mode, mode); }
CSimBoot::Mode CSimBoot::CurrentMode() const { return Locked(m_mode); }

void CSimBoot::SetSilentSyncTries(int tries) { SetLocked(m_silentTries, tries); }

void CSimBoot::SetKernelEnd(std::optional<BYTE> end, DWORD delayMs) {
    SetLocked(std::tie(m_kernelEnd, m_kernelEndDelayMs), std::tuple(end, delayMs));
}

void CSimBoot::SetKernelSyncAnswer(SimBytes answer) { SetLocked(m_kernelSyncAnswer, std::move(answer)); }
void CSimBoot::SetBaudCodes(std::map<BYTE, uint32_t> rates) { SetLocked(m_baudRates, std::move(rates)); }

// Both areas start erased, as 0xFF. The external end is exclusive: 0x1000 to 0x3000 makes 0x2000
// bytes, and an end not above the start makes none. With a page size of 0 the kernel takes no page
// frames, and each 'P' stays a command.
void CSimBoot::SetFlash(size_t internalSize, uint32_t externalStart, uint32_t externalEnd, size_t pageSize) {
    auto lock = Lock();
    m_internal.assign(internalSize, 0xFF);
    m_external.assign(externalEnd > externalStart ? externalEnd - externalStart : 0, 0xFF);
    m_externalStart = externalStart;
    m_pageSize = pageSize;
}

// Queues the same answer for the next `times` frames of this address, behind those already queued;
// an empty answer means silence.
void CSimBoot::ScriptPageAnswer(uint32_t address, std::optional<BYTE> answer, int times) {
    auto lock = Lock();
    for (int i = 0; i < times; ++i) m_pageAnswers[address].push_back(answer);
}

void CSimBoot::ScriptUnitFault(SimBytes begins, size_t length, int nth, UnitFault fault, size_t at) {
    auto lock = Lock();
    m_unitFaults.push_back({std::move(begins), length, nth, fault, at});
}

// Returns true when the fault has already answered the unit and the caller must drop it; false
// when the caller goes on, perhaps with a flipped bit in the unit or a shape waiting for its
// answer.
bool CSimBoot::TakeUnitFault(SimBytes& unit) {
    for (auto it = m_unitFaults.begin(); it != m_unitFaults.end(); ++it) {
        // The countdown comes last in the condition, so only units of the right length and
        // beginning count. With nth 2 the first match goes from 2 to 1 and passes; the second
        // reaches 0 and gets the fault.
        if (unit.size() != it->length || unit.size() < it->begins.size() ||
            !std::equal(it->begins.begin(), it->begins.end(), unit.begin()) || --it->remaining > 0)
            continue;
        // Copied out because the erase below invalidates the iterator; a script is used up once it
        // fires.
        const UnitFault fault = it->fault;
        const size_t at = it->at;
        m_unitFaults.erase(it);
        switch (fault) {
        case UnitFault::Doubled:
        case UnitFault::AckGlued: m_shapeNext.emplace(fault, static_cast<DWORD>(at)); return false;
        case UnitFault::Late:
            m_shapeNext.emplace(fault, at != 0 ? static_cast<DWORD>(at) : kSimBootLateMs);
            return false;
        case UnitFault::FlipBit:
            if (at < unit.size()) unit[at] ^= 0x01;
            return false;
        default: break;
        }
        // Not taken: an announce comes before the unit again.
        m_bFrameNext = false;
        switch (fault) {
        case UnitFault::Nak: Answer(unit, Now({kSimBootNak})); return true;
        case UnitFault::Garbage: Answer(unit, Now({kSimBootGarbage})); return true;
        case UnitFault::Silence: Answer(unit, {}); return true;
        case UnitFault::LineDropped:
            // The unit is dispatched before the line hangs up, so the drop comes after the unit
            // and not in place of it.
            Answer(unit, {});
            HangUpLine();
            return true;
        default: return false;
        }
    }
    return false;
}

// Empty unless the whole range lies within one of the two flash areas.
SimBytes CSimBoot::Flash(uint32_t address, size_t count) const {
    auto lock = Lock();
    const BYTE* at = FlashAt(address, count);
    return at ? SimBytes(at, at + count) : SimBytes{};
}

SimBytes CSimBoot::Kernel() const { return Locked(m_kernel); }
uint32_t CSimBoot::Speed() const { return Locked(m_speed); }
std::vector<uint32_t> CSimBoot::PagesWritten() const { return Locked(m_pagesWritten); }
std::vector<uint32_t> CSimBoot::VerifyMismatches() const { return Locked(m_verifyMismatches); }
void CSimBoot::RestartInto(CSimDevice& application) { SetLocked(m_restartInto, &application); }

void CSimBoot::SetIdentify(SimBytes request, SimBytes answer) {
    SetLocked(std::tie(m_identifyRequest, m_identifyAnswer), std::tuple(std::move(request), std::move(answer)));
}

void CSimBoot::AnswerInApplication(SimBytes request, SimBytes answer) {
    auto lock = Lock();
    m_applicationAnswers.emplace_back(std::move(request), std::move(answer));
}

void CSimBoot::SetRestart(SimBytes request, SimBytes answer, DWORD delayMs, int refusedOpens) {
    auto lock = Lock();
    m_restartRequest = std::move(request);
    m_restartAnswer = std::move(answer);
    m_restartDelayMs = delayMs;
    m_refuseOpens = refusedOpens;
}

void CSimBoot::StayGone() { SetLocked(m_bStayGone, true); }
void CSimBoot::SetAnswerToL(SimBytes answer) { SetLocked(m_answerToL, std::move(answer)); }
// Packed as a decimal number: version 2.5 becomes 205, which 'V' reports as the bytes 00 CD.
void CSimBoot::SetVersion(BYTE major, BYTE minor) { SetLocked(m_version, static_cast<WORD>(major * 100 + minor)); }

void CSimBoot::SetDelays(DWORD commandCMs, DWORD startMs, DWORD eraseMs) {
    SetLocked(std::tie(m_commandCMs, m_startMs, m_eraseMs), std::tuple(commandCMs, startMs, eraseMs));
}

void CSimBoot::SetRecordLengths(std::map<BYTE, size_t> byFirstByte, size_t otherwise, size_t dataOffset) {
    SetLocked(std::tie(m_recordLengths, m_recordLength, m_dataOffset),
              std::tuple(std::move(byFirstByte), otherwise, dataOffset));
}

// Here k counts the records kept so far, from 0. A record refused this way is still kept, so its
// repeat has the index k + 1.
void CSimBoot::ScriptRecordAnswer(size_t k, std::optional<BYTE> answer) {
    auto lock = Lock();
    m_recordAnswers[k] = answer;
}

void CSimBoot::SilentAfterRecords(size_t n) { SetLocked(m_silentAfter, std::optional<size_t>(n)); }
void CSimBoot::SetAddressedRecords(std::vector<BYTE> firstBytes) { SetLocked(m_addressed, std::move(firstBytes)); }

SimBytes CSimBoot::BootImage(uint32_t address, size_t count) const {
    auto lock = Lock();
    // Bytes that no record covered read as 0xFF. Where pieces overlap, the one with the higher
    // start address wins, since the map is walked in address order.
    SimBytes image(count, 0xFF);
    for (const auto& [at, data] : m_bootImage)
        for (size_t i = 0; i < data.size(); ++i)
            if (at + i >= address && at + i - address < count) image[at + i - address] = data[i];
    return image;
}

// Rebuilds the flash from acknowledged 'P' records, whose first flash packet is sent last. The
// opening packet is a header that repeats the first five bytes of that last packet and is zero
// after them; without such a pair there is no result.
std::optional<SimBytes> CSimBoot::MeterMicroFlash() const {
    constexpr size_t kAnnounced = 5;
    std::vector<SimBytes> packets;
    for (const CSimBootRecord& record : Records())
        if (record.acked && record.bytes.size() > 1 + kAnnounced && record.bytes[0] == 'P') packets.push_back(Tail(record.bytes, 1));
    if (packets.size() < 2) return std::nullopt;
    const SimBytes& header = packets.front();
    const SimBytes& first = packets.back();
    if (std::any_of(header.begin() + kAnnounced, header.end(), [](BYTE b) { return b != 0; }) ||
        !std::equal(header.begin(), header.begin() + kAnnounced, first.begin()))
        return std::nullopt;
    // The last packet goes to the front and the header is left out: packets H, A, B, F give F, A,
    // B.
    SimBytes flash = first;
    for (size_t i = 1; i + 1 < packets.size(); ++i) flash.insert(flash.end(), packets[i].begin(), packets[i].end());
    return flash;
}

// Puts acknowledged 256-byte pieces in place by the little-endian index in bytes 1 to 4. A piece
// sent again replaces the earlier one.
SimBytes CSimBoot::MeterStream(BYTE kind) const {
    constexpr uint32_t kOpening = 0x4123;
    constexpr size_t kPiece = 256;
    std::map<uint32_t, SimBytes> pieces;
    for (const CSimBootRecord& record : Records()) {
        if (!record.acked || record.bytes.size() != 5 + kPiece || record.bytes[0] != kind) continue;
        const uint32_t index = static_cast<uint32_t>(LittleEndian(record.bytes, 1));
        // An opening record starts the stream over, so pieces of an abandoned attempt do not mix
        // with the new one; its own data is not kept.
        if (index == kOpening)
            pieces.clear();
        else
            pieces[index] = Tail(record.bytes, 5);
    }
    if (pieces.empty()) return {};
    // Sized by the highest index, with gaps left at 0xFF: pieces 0 and 2 alone give 768 bytes, the
    // middle 256 unwritten.
    SimBytes stream((pieces.rbegin()->first + 1) * kPiece, 0xFF);
    for (const auto& [index, data] : pieces) std::copy(data.begin(), data.end(), stream.begin() + index * kPiece);
    return stream;
}

std::vector<CSimBootRecord> CSimBoot::Records() const { return Locked(m_records); }
std::vector<uint32_t> CSimBoot::EraseSizes() const { return Locked(m_eraseSizes); }
int CSimBoot::RefusedOpens() const { return Locked(m_refusedOpens); }

void CSimBoot::WrongByteNext(BYTE instead) { SetLocked(m_wrongByte, std::optional<BYTE>(instead)); }

void CSimBoot::SplitNextAnswer(size_t firstBytes, DWORD gapMs) {
    SetLocked(m_split, std::optional<std::pair<size_t, DWORD>>(std::pair(firstBytes, gapMs)));
}

// ---- the line's events ------------------------------------------------------------------------

bool CSimBoot::LineOpens() {
    auto lock = Lock();
    if (m_mode != Mode::Gone) return true;
    const uint64_t now = GetClock().NowMs();
    // Opens during the delay are refused without counting towards m_refuseOpens; that count begins
    // once the delay is over. With 2 refusals set, the first two opens after the delay fail and
    // the third finds the instrument in its m_backAs mode.
    const bool delayOver = now >= m_goneAtMs + m_restartDelayMs;
    if (!m_bStayGone && delayOver && m_refusedAfterDelay >= m_refuseOpens) {
        m_mode = m_backAs;
        return true;
    }
    ++m_refusedOpens;
    if (delayOver) ++m_refusedAfterDelay;
    AddEvent(CSimBootEvent::Kind::OpenRefused);
    return false;
}

void CSimBoot::LineEvent(CSimBootEvent::Kind kind, uint32_t value) {
    auto lock = Lock();
    if (kind == CSimBootEvent::Kind::Baud) {
        // The port applies all its settings at once: only a new speed is news.
        if (value == m_lineBaud) return;
        m_lineBaud = value;
    }
    AddEvent(kind, value);
}

void CSimBoot::AddEvent(CSimBootEvent::Kind kind, uint32_t value) {
    // The log's entry count fixes the event's place among the frames, which equal millisecond
    // times could not; Timeline merges by it.
    m_events.push_back({kind, GetClock().NowMs(), {}, value, Log().EntryCount()});
}

// ---- bytes in ---------------------------------------------------------------------------------

void CSimBoot::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Once a verify has ended, 'r' starts the application device, which gets this byte and all
        // that follow in the burst. Inside an unfinished unit the same value is plain data, hence
        // the test of m_unitLength.
        if (m_restartInto && m_bVerifyEnded && m_unitLength == 0 && bytes[i] == 'r') {
            AddEvent(CSimBootEvent::Kind::Restart);
            HandLineToFrom(*m_restartInto, SimBytes(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end()),
                           boundary);
            return;
        }
        TakeByte(bytes[i]);
    }
}

void CSimBoot::TakeByte(BYTE b) {
    if (m_unitLength > 0) {
        m_unit.push_back(b);
        if (m_unit.size() < m_unitLength) return;
        SimBytes unit;
        // The collecting state is cleared before the unit is handled, so the next byte starts
        // afresh.
        unit.swap(m_unit);
        m_unitLength = 0;
        TakeUnit(unit);
        return;
    }
    // On a line that tells no opens (a pseudo-terminal) the instrument is back once its restart
    // is over.
    if (m_mode == Mode::Gone && !m_bStayGone && m_refuseOpens == 0 && GetClock().NowMs() >= m_goneAtMs + m_restartDelayMs)
        m_mode = m_backAs;
    if ((m_mode == Mode::Application || m_mode == Mode::BootLoader) && TakeOwnByte(b)) return;
    switch (m_mode) {
    case Mode::Application: TakeApplication(b); break;
    case Mode::Sync:
    case Mode::Kernel:
        // A byte at the wrong speed is logged and dropped without an answer. A line baud of 0
        // means that no settings were reported, so there is nothing to compare.
        if (m_lineBaud != 0 && m_lineBaud != m_speed) {
            Log().AddError("a byte at " + std::to_string(m_lineBaud) + " baud while the kernel listens at " +
                               std::to_string(m_speed),
                           {b});
        } else if (m_mode == Mode::Sync) {
            TakeSync(b);
        } else if (!TakeFamilyKernelByte(b)) {
            TakeKernel(b);
        }
        break;
    case Mode::BootLoader: TakeBootLoader(b); break;
    case Mode::Gone: Log().AddError("a byte came while the instrument restarts", {b}); break;
    }
}

// Parks the reply in m_next, from where AnswerFrame hands it over. The final clear keeps a reply
// that was not fetched from going out with a later frame.
void CSimBoot::Answer(const SimBytes& frame, SimAnswer answer) {
    m_next = std::move(answer);
    Dispatch(frame);
    m_next.clear();
}

SimAnswer CSimBoot::AnswerFrame(const SimBytes&) { return std::move(m_next); }

void CSimBoot::ShapeAnswer(const SimBytes&, SimAnswer& answer) {
    // A silent answer has nothing to shape, so pending changes wait for the next answer that
    // starts with bytes.
    if (answer.empty() || answer.front().bytes.empty()) return;
    if (const auto shape = std::exchange(m_shapeNext, std::nullopt)) {
        if (shape->first == UnitFault::Doubled) {
            // The copy is made before m_wrongByte applies, so a wrong byte spoils only the first
            // of the two.
            answer.insert(answer.begin() + 1, CSimChunk{answer.front().bytes, shape->second});
        } else if (shape->first == UnitFault::AckGlued) {
            answer.front().bytes.insert(answer.front().bytes.begin(), kSimBootAck);
        } else {
            answer.front().gapMs += shape->second;
        }
    }
    if (m_wrongByte) {
        answer.front().bytes.front() = *m_wrongByte;
        m_wrongByte.reset();
    }
    if (m_split) {
        const auto [first, gapMs] = *m_split;
        m_split.reset();
        SimBytes& bytes = answer.front().bytes;
        // A split at or past the end changes nothing but is used up. Splitting 5 bytes at 2 sends
        // 2, then the other 3 after gapMs, ahead of any later chunk.
        if (first < bytes.size()) {
            SimBytes rest(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end());
            bytes.resize(first);
            answer.insert(answer.begin() + 1, CSimChunk{std::move(rest), gapMs});
        }
    }
}

// ---- classic road -----------------------------------------------------------------------------

void CSimBoot::TakeSync(BYTE b) {
    const SimBytes frame{b};
    switch (m_syncStep) {
    case SyncStep::Zero:
    case SyncStep::Key:
        // Zeros are accepted again after one was answered, so the sender may repeat them; the key
        // counts only after an answered zero.
        if (b == kSyncZero) {
            if (Take(m_silentTries)) {
                Answer(frame, {});
            } else {
                Answer(frame, Now({kSyncZero}));
                m_syncStep = SyncStep::Key;
            }
        } else if (b == kSyncKey && m_syncStep == SyncStep::Key) {
            Answer(frame, Now({kSyncKeyAnswer}));
            m_syncStep = SyncStep::LengthHigh;
        } else {
            Log().AddError("not a sync byte", frame);
            Answer(frame, {});
        }
        break;
    case SyncStep::LengthHigh:
        // The length comes high byte first: 0x12 then 0x34 announces 0x1234 kernel bytes. From
        // here on each byte is echoed.
        m_kernelLength = static_cast<size_t>(b) << 8;
        m_syncStep = SyncStep::LengthLow;
        Answer(frame, Now(frame));
        break;
    case SyncStep::LengthLow:
    case SyncStep::Data: {
        // The low length byte shares this path with the data so that a length of 0 completes the
        // kernel at once, without waiting for a byte that never comes.
        if (m_syncStep == SyncStep::LengthLow) {
            m_kernelLength |= b;
            m_syncStep = SyncStep::Data;
        } else {
            m_kernel.push_back(b);
        }
        SimAnswer answer = Now(frame);
        if (m_kernel.size() == m_kernelLength) {
            // The end byte follows the echo of the last kernel byte as a chunk of its own, after
            // its delay.
            if (m_kernelEnd) answer.push_back({{*m_kernelEnd}, m_kernelEndDelayMs});
            m_mode = Mode::Kernel;
        }
        Answer(frame, std::move(answer));
        break;
    }
    }
}

void CSimBoot::TakeKernel(BYTE b) {
    const SimBytes frame{b};
    // The byte after 'N' is a speed code whatever its value, so it must be taken before the
    // command switch. It gets no answer.
    if (m_bBaudNext) {
        m_bBaudNext = false;
        SwitchSpeed(b);
        Answer(frame, {});
        return;
    }
    switch (b) {
    case 'S':
    case '1':
    case kSimBootAck: Answer(frame, Now({kSimBootAck})); break;
    case 'N':
        m_bBaudNext = true;
        Answer(frame, Now({kSimBootAck}));
        break;
    case kSyncZero: Answer(frame, m_kernelSyncAnswer.empty() ? SimAnswer{} : Now(m_kernelSyncAnswer)); break;
    case 'X':
        // If a fault takes the 'X', the page mode stays as it is and the sender has to end it
        // again.
        if (SimBytes unit = frame; TakeUnitFault(unit)) break;
        if (m_pageMode == PageMode::Verify) m_bVerifyEnded = true;
        m_pageMode = PageMode::None;
        m_bFrameNext = false;
        Answer(frame, Now({kSimBootAck}));
        break;
    case 'V':
        m_pageMode = PageMode::Verify;
        m_bFrameNext = true;
        Answer(frame, Now({kSimBootAck}));
        break;
    case 'P':
        // 'P' is both the write command and the first byte of a frame. While verifying it begins a
        // frame; while writing it does so only after an acknowledged command or page, and after a
        // refusal it is a command again.
        if (m_pageSize > 0 && (m_pageMode == PageMode::Verify || (m_pageMode == PageMode::Write && m_bFrameNext))) {
            m_unit = frame;
            // Twice the head and page together: pages of 256 bytes make 2 x 261 = 522, counting
            // the 'P' already stored. PageFrame reads the page from the first 261.
            m_unitLength = 2 * m_pageSize + 10;
        } else {
            m_pageMode = PageMode::Write;
            m_bFrameNext = true;
            Answer(frame, Now({kSimBootAck}));
        }
        break;
    default:
        Log().AddError("not a kernel command", frame);
        Answer(frame, {});
        break;
    }
}

void CSimBoot::SwitchSpeed(BYTE code) {
    const auto rate = m_baudRates.find(code);
    // A code missing from the table becomes the speed itself, so bytes at a reported ordinary baud
    // no longer match.
    m_speed = rate != m_baudRates.end() ? rate->second : code;
    AddEvent(CSimBootEvent::Kind::Speed, m_speed);
}

BYTE* CSimBoot::FlashAt(uint32_t address, size_t count) {
    return const_cast<BYTE*>(std::as_const(*this).FlashAt(address, count));
}

const BYTE* CSimBoot::FlashAt(uint32_t address, size_t count) const {
    // Compares count with the space left instead of adding it to the address, which could
    // overflow. In 0x1000 bytes, 0x200 from 0xF00 does not fit, as only 0x100 remain.
    if (address < m_internal.size() && count <= m_internal.size() - address) return m_internal.data() + address;
    if (address >= m_externalStart && address - m_externalStart < m_external.size() &&
        count <= m_external.size() - (address - m_externalStart))
        return m_external.data() + (address - m_externalStart);
    return nullptr;
}

void CSimBoot::PageFrame(const SimBytes& frame) {
    // What the line hands over, which a flipped bit may have changed; the log keeps what was sent.
    SimBytes taken = frame;
    if (TakeUnitFault(taken)) return;
    const uint32_t address = SimFromBigEndian(taken, 1, 4);
    const SimBytes page(taken.begin() + kPageFrameHead, taken.begin() + static_cast<std::ptrdiff_t>(kPageFrameHead + m_pageSize));
    std::optional<BYTE> answer = kSimBootAck;
    auto scripted = m_pageAnswers.find(address);
    // A scripted answer replaces the flash work: the page is neither stored nor compared, even
    // when the answer is an acknowledgement.
    if (scripted != m_pageAnswers.end() && !scripted->second.empty()) {
        answer = scripted->second.front();
        scripted->second.erase(scripted->second.begin());
    } else if (BYTE* flash = FlashAt(address, m_pageSize)) {
        if (m_pageMode == PageMode::Write) {
            std::memcpy(flash, page.data(), page.size());
            m_pagesWritten.push_back(address);
        } else if (!std::equal(page.begin(), page.end(), flash)) {
            m_verifyMismatches.push_back(address);
            answer = kSimBootNak;
        }
    } else {
        Log().AddError("a page outside the flash", SimBigEndian(address, 4));
        answer = kSimBootNak;
    }
    // Only an acknowledged page lets the next 'P' begin a frame while writing; after a refusal or
    // silence the sender announces again.
    m_bFrameNext = answer == kSimBootAck;
    Answer(frame, answer ? Now({*answer}) : SimAnswer{});
}

// ---- boot-loader road -------------------------------------------------------------------------

void CSimBoot::TakeApplication(BYTE b) {
    m_pending.push_back(b);
    size_t longest = std::max(m_identifyRequest.size(), m_restartRequest.size());
    for (const auto& [request, answer] : m_applicationAnswers) longest = std::max(longest, request.size());
    // Keeps just as many bytes as the longest request, so a request is found at the end of any
    // stream, even behind unrelated bytes.
    if (m_pending.size() > longest) m_pending.erase(m_pending.begin(), m_pending.end() - static_cast<std::ptrdiff_t>(longest));
    if (EndsWith(m_pending, m_identifyRequest)) {
        m_pending.clear();
        Answer(m_identifyRequest, Now(m_identifyAnswer));
    } else if (EndsWith(m_pending, m_restartRequest)) {
        m_pending.clear();
        Answer(m_restartRequest, Now(m_restartAnswer));
        // The restart begins after the answer was dispatched, so the timeline shows the answer
        // first.
        GoAway(Mode::BootLoader, m_restartDelayMs);
    } else {
        for (const auto& [request, answer] : m_applicationAnswers) {
            if (!EndsWith(m_pending, request)) continue;
            m_pending.clear();
            Answer(request, Now(answer));
            return;
        }
    }
}

void CSimBoot::GoAway(Mode back, DWORD delayMs) {
    m_mode = Mode::Gone;
    m_backAs = back;
    m_restartDelayMs = delayMs;
    // Each restart refuses its full number of opens anew.
    m_refusedAfterDelay = 0;
    m_goneAtMs = GetClock().NowMs();
    AddEvent(CSimBootEvent::Kind::Restart);
}

// With a limit of 3, records 0 to 2 are answered and everything after them meets silence, commands
// and erases included; a limit of 0 is silent from the start.
bool CSimBoot::Silent() const { return m_silentAfter && m_records.size() >= *m_silentAfter; }

void CSimBoot::TakeBootLoader(BYTE b) {
    const SimBytes frame{b};
    SimAnswer answer;
    switch (b) {
    case 'L': answer = Now(m_answerToL); break;
    case 'l': answer = Now({'B'}); break;
    case 'V': answer = Now(SimBigEndian(m_version, 2)); break;
    case 'C': answer = Now({kSimBootAck}, m_commandCMs); break;
    case 'S':
    case 'G': answer = Now({kSimBootAck}, m_startMs); break;
    case 'E':
        m_unit = frame;
        m_unitLength = 5;
        return;
    default: {
        // The boot loader swallows an identify request whole and stays silent, so its bytes are
        // not mistaken for a record. The command letters above take precedence over it.
        if (!m_identifyRequest.empty() && b == m_identifyRequest.front()) {
            m_bUnitIsIdentify = true;
            m_unit = frame;
            m_unitLength = m_identifyRequest.size();
            if (m_unitLength <= 1) TakeUnit(std::exchange(m_unit, {}));
            return;
        }
        const auto length = m_recordLengths.find(b);
        m_unit = frame;
        m_unitLength = length != m_recordLengths.end() ? length->second : m_recordLength;
        // A one-byte record is already complete; waiting in TakeByte would swallow the first byte
        // of the next one.
        if (m_unitLength <= 1) TakeUnit(std::exchange(m_unit, {}));
        return;
    }
    }
    Answer(frame, Silent() ? SimAnswer{} : std::move(answer));
}

void CSimBoot::TakeUnit(const SimBytes& unit) {
    m_unitLength = 0;
    // The mark is cleared as it is read, so it applies to this unit alone.
    if (std::exchange(m_bUnitIsIdentify, false)) {
        if (unit != m_identifyRequest) Log().AddError("not a request the boot loader knows", unit);
        Answer(unit, {});
    } else if (m_mode == Mode::Kernel) {
        PageFrame(unit);
    } else if (unit.front() == 'E' && unit.size() == 5) {
        m_eraseSizes.push_back(LittleEndian(unit, 1));
        Answer(unit, Silent() ? SimAnswer{} : Now({kSimBootAck}, m_eraseMs));
    } else {
        Record(unit);
    }
}

void CSimBoot::Record(const SimBytes& sent) {
    SimBytes record = sent;
    // A record taken by a fault is not kept, so its repeat gets the same index k.
    if (TakeUnitFault(record)) return;
    const size_t k = m_records.size();
    CSimBootRecord kept{record};
    for (size_t i = m_dataOffset; i < record.size(); ++i) kept.sum = static_cast<BYTE>(kept.sum + record[i]);
    std::optional<BYTE> answer = kSimBootAck;
    if (auto scripted = m_recordAnswers.find(k); scripted != m_recordAnswers.end()) answer = scripted->second;
    // Silence wins over a scripted answer for the same record.
    if (Silent()) answer.reset();
    // Tells what the boot loader decided; a wrong byte set for the next answer may still change
    // what the line carries.
    kept.acked = answer == kSimBootAck;
    if (kept.acked && std::find(m_addressed.begin(), m_addressed.end(), record.front()) != m_addressed.end())
        m_bootImage[LittleEndian(record, 1)] = Tail(record, m_dataOffset);
    m_records.push_back(std::move(kept));
    Answer(sent, answer ? Now({*answer}) : SimAnswer{});
}

// ---- the log ----------------------------------------------------------------------------------

std::vector<CSimBootEvent> CSimBoot::Timeline() {
    const std::vector<CSimBootEvent> events = Locked(m_events);
    const std::vector<CSimFrameLog::Entry> entries = Log().Entries();
    std::vector<CSimBootEvent> timeline;
    size_t next = 0;
    for (size_t i = 0; i <= entries.size(); ++i) {
        // An event with logIndex 2 was added when entries 0 and 1 existed, so it goes before entry
        // 2. The loop runs one step past the last entry to place events that came after it.
        for (; next < events.size() && events[next].logIndex <= i; ++next) timeline.push_back(events[next]);
        if (i == entries.size()) break;
        const CSimFrameLog::Entry& entry = entries[i];
        if (entry.kind == CSimFrameLog::Kind::Received)
            timeline.push_back({CSimBootEvent::Kind::Received, entry.atMs, entry.bytes, 0, i});
        else if (entry.kind == CSimFrameLog::Kind::Sent)
            timeline.push_back({CSimBootEvent::Kind::Sent, entry.atMs, entry.bytes, 0, i});
    }
    // The events and the log are copied one after the other; events whose index lies beyond the
    // copied entries are still listed, at the end.
    for (; next < events.size(); ++next) timeline.push_back(events[next]);
    return timeline;
}

std::vector<std::string> CSimBoot::TimelineText() {
    std::vector<std::string> lines;
    for (const CSimBootEvent& event : Timeline()) {
        std::string what;
        switch (event.kind) {
        case CSimBootEvent::Kind::Received: what = "recv " + SimHex(event.bytes); break;
        case CSimBootEvent::Kind::Sent: what = "sent " + SimHex(event.bytes); break;
        case CSimBootEvent::Kind::Open: what = "open"; break;
        case CSimBootEvent::Kind::OpenRefused: what = "open-refused"; break;
        case CSimBootEvent::Kind::Close: what = "close"; break;
        case CSimBootEvent::Kind::Baud: what = "baud " + std::to_string(event.value); break;
        case CSimBootEvent::Kind::Rts: what = "rts " + std::to_string(event.value); break;
        case CSimBootEvent::Kind::Dtr: what = "dtr " + std::to_string(event.value); break;
        case CSimBootEvent::Kind::Speed: what = "speed " + std::to_string(event.value); break;
        case CSimBootEvent::Kind::Restart: what = "restart"; break;
        }
        // Gives lines such as "1500 baud 9600", with the clock's milliseconds first.
        lines.push_back(std::to_string(event.atMs) + " " + what);
    }
    return lines;
}
