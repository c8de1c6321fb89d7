/*
 * Answers the frames a simulated instrument gets and, for the model with consoles, the texts, page
 * frames and modem lines that share its serial line. CSimKelvo2::Reply picks a command table by
 * identity, matches byte 1 of the frame and calls the handler, which reads or changes the
 * simulated memory, items and logs; ShapeAnswer may then slow the answer down. CSimKelvo6 sits in
 * front of that path: OnBytes sends each byte either to the base framing or to a console,
 * depending on m_mode. An item must be erased before blocks can rebuild it, and the boot loader or
 * modem must be entered before its commands are understood.
 */
#include "testing/sim_kelvo2.h"

#include <algorithm>
#include <span>

#include "platform/base/byte_order.h"
#include "platform/io/clock.h"

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

// Expected in byte 4 of the 'j', '}' and 0x85 frames. When it is missing the handlers log an error
// but still carry out the command.
constexpr BYTE kComma = ',';
constexpr BYTE kExtendedIdentify = 13;
constexpr BYTE kMarker = 0x13;

struct ModelIdentity {
    int code;
    const char* reply;
    size_t serialBytes;
    bool kelvo4;
};
const ModelIdentity kModelIdentities[] = {
    {.code = 11, .reply = "KO6292", .serialBytes = 2, .kelvo4 = false},
    {.code = 12, .reply = "TRV6293", .serialBytes = 2, .kelvo4 = false},
    {.code = 13, .reply = "TRV", .serialBytes = 2, .kelvo4 = true},
    {.code = 25, .reply = "TRV6293RT", .serialBytes = 4, .kelvo4 = false},
};

}  // namespace

// A code that is not in the table gets the default identity of CSimKelvo2Identity. For known codes
// only the reply, the serial width and the KELVO4 flag are replaced.
CSimKelvo2Identity Kelvo2IdentityOf(int modelCode) {
    CSimKelvo2Identity identity;
    for (const ModelIdentity& m : kModelIdentities) {
        if (m.code != modelCode) continue;
        identity.identifyReply = m.reply;
        identity.serialBytes = m.serialBytes;
        identity.kelvo4 = m.kelvo4;
    }
    return identity;
}

// The entry fields are stored by group: labels in 4-byte slots from 40, frequencies from 40 + 4n,
// standards from 40 + 8n, then 2n bytes left zero. With two standards the image has 62 bytes:
// labels at 40 and 44, frequencies at 48 and 52, standards at 56 and 57, zeros from 58 to 61. The
// count is a single byte, so n must stay at or below 255.
SimBytes Kelvo2PlanImage(BYTE number, const std::string& name, const std::vector<BYTE>& standards) {
    const size_t n = standards.size();
    SimBytes item(40 + 11 * n, 0);
    item[0] = 1;
    item[1] = number;
    // This length is 16 less than the size of the whole image: 46 for the 62 bytes of a two-entry
    // plan.
    StoreBE16(&item[2], static_cast<WORD>(24 + 11 * n));
    const SimBytes text = Text(name.substr(0, 8));
    std::copy(text.begin(), text.end(), item.begin() + 4);
    item[15] = 0x37;
    item[33] = static_cast<BYTE>(n);
    for (size_t i = 0; i < n; ++i) {
        item[40 + 4 * i] = static_cast<BYTE>('A' + i);
        // Counted in units of 100 Hz, so 4740000 is 474 MHz and the second entry, 4820000, is 482
        // MHz.
        StoreBE32(&item[40 + 4 * n + 4 * i], static_cast<DWORD>(4740000 + 80000 * i));
        item[40 + 8 * n + i] = standards[i];
    }
    return item;
}

const CSimKelvo2::Command CSimKelvo2::kFamilyCommands[] = {
    {.code = 'u', .name = "capture screen", .answer = &CSimKelvo2::Screen},
    {.code = 0x7F, .name = "read memory", .answer = &CSimKelvo2::ReadMemory},
    {.code = 'j', .name = "write memory", .answer = &CSimKelvo2::WriteMemory},
    {.code = 'i', .name = "read byte", .answer = &CSimKelvo2::ReadByte},
    {.code = 'n', .name = "key", .answer = &CSimKelvo2::Key},
    {.code = 'd', .name = "command d", .answer = &CSimKelvo2::DCommand},
    {.code = 0x85, .name = "write block", .answer = &CSimKelvo2::WriteBlock},
    {.code = 0x84, .name = "frame length", .answer = &CSimKelvo2::Acknowledge},
    {.code = 'g', .name = "ready", .answer = &CSimKelvo2::Ready},
    {.code = 'k', .name = "identify", .answer = &CSimKelvo2::Identify},
    {.code = 0x88, .name = "file address", .answer = &CSimKelvo2::FileAddress},
    {.code = 'e', .name = "serial number", .answer = &CSimKelvo2::SerialNumber},
    {.code = '|', .name = "read item", .answer = &CSimKelvo2::ReadItem},
    {.code = 0x83, .name = "version", .answer = &CSimKelvo2::Version},
    {.code = '~', .name = "long parameter", .answer = &CSimKelvo2::LongParameter},
    {.code = '{', .name = "directory", .answer = &CSimKelvo2::Directory},
    {.code = '}', .name = "erase item", .answer = &CSimKelvo2::Erase},
    {.code = 0x82, .name = "point field", .answer = &CSimKelvo2::PointField},
};

// Shares only the serial number handler with the family. Since Reply searches one table or the
// other, 'k' is an unknown command here.
const CSimKelvo2::Command CSimKelvo2::kKelvo4Commands[] = {
    {.code = 'r', .name = "identify", .answer = &CSimKelvo2::Kelvo4Identify},
    {.code = 'e', .name = "serial number", .answer = &CSimKelvo2::SerialNumber},
};

CSimKelvo2::CSimKelvo2(CSimKelvo2Identity identity)
    : CSimControlByte(kKelvo2LengthCommand), m_identity(std::move(identity)) {}

// Shutdown is called in this body because the members, and the overrides that virtual calls reach,
// are gone once it ends.
CSimKelvo2::~CSimKelvo2() { Shutdown(); }

// The first entry whose code equals byte 1 wins, so codes must be unique within a table. An
// unknown code returns nullopt, which is not the same as a reply without data.
std::optional<CSimCbReply> CSimKelvo2::Reply(const SimBytes& frame) {
    const std::span<const Command> commands = m_identity.kelvo4 ? std::span<const Command>(kKelvo4Commands)
                                                                : std::span<const Command>(kFamilyCommands);
    for (const Command& command : commands) {
        if (command.code == At(frame, 1)) return (this->*command.answer)(frame);
    }
    Log().AddError("no command " + SimHex({At(frame, 1)}), frame);
    return std::nullopt;
}

// Every frame passes here, scripted or not: the RTS line is noted, and slow data cut up.
void CSimKelvo2::ShapeAnswer(const SimBytes&, SimAnswer& answer) {
    if (m_lines) {
        CSimRtsAtFrame at{.frameAtMs = GetClock().NowMs(), .lastChange = std::nullopt};
        // The loop runs over the whole history and overwrites as it goes, so the last RTS change
        // listed remains. If there was none, lastChange stays empty but the frame is still noted.
        for (const CFakeSerialBackend::TimedLineChange& change : m_lines->TimedLineChanges())
            if (change.change.line == CFakeSerialBackend::Line::Rts) at.lastChange = change;
        m_rtsAtFrames.push_back(at);
    }
    // A frame left unanswered does not use up one of the slow answers.
    if (m_slowAnswers <= 0 || answer.empty()) return;
    --m_slowAnswers;
    SimBytes bytes;
    for (const CSimChunk& chunk : answer) bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    // The chunks are joined and split again after the first marker. The part up to and including
    // the marker stays one chunk with the first chunk's gap, and the rest goes out byte by byte.
    // For 06 13 41 42 that gives {06 13}, {41}, {42}. Without a marker all the bytes count as data
    // and the leading chunk is empty.
    const auto marker = std::find(bytes.begin(), bytes.end(), kMarker);
    const auto dataFrom = marker == bytes.end() ? bytes.begin() : marker + 1;
    SimAnswer slow{{SimBytes(bytes.begin(), dataFrom), answer.front().gapMs}};
    for (auto it = dataFrom; it != bytes.end(); ++it) slow.push_back({{*it}, m_slowGapMs});
    answer = std::move(slow);
}

// ---- identification and logged commands -------------------------------------------------------

CSimCbReply CSimKelvo2::Identify(const SimBytes& frame) {
    // Both conditions are needed: an identity without an extended reply answers the extended
    // request with its normal one.
    const bool extended = At(frame, 2) == kExtendedIdentify && !m_identity.extendedReply.empty();
    return CbUntilEnd(Text(extended ? m_identity.extendedReply : m_identity.identifyReply));
}

CSimCbReply CSimKelvo2::Kelvo4Identify(const SimBytes&) { return CbUntilEnd(Text(m_identity.identifyReply)); }

CSimCbReply CSimKelvo2::SerialNumber(const SimBytes&) {
    return CbWordStream(SimBigEndian(m_identity.serialNumber, m_identity.serialBytes));
}

CSimCbReply CSimKelvo2::Version(const SimBytes&) { return CbUntilEnd(SimBigEndian(m_identity.versionWord, 2)); }

CSimCbReply CSimKelvo2::LongParameter(const SimBytes&) { return CbUntilEnd(SimBigEndian(m_identity.longParameter, 4)); }

CSimCbReply CSimKelvo2::FileAddress(const SimBytes& frame) {
    const auto found = m_fileAddresses.find(At(frame, 2));
    return CbUntilEnd(found == m_fileAddresses.end() ? SimBytes{} : SimBigEndian(found->second, 3));
}

CSimCbReply CSimKelvo2::Acknowledge(const SimBytes&) { return CbUntilEnd(); }

CSimCbReply CSimKelvo2::Ready(const SimBytes&) {
    ++m_readyQueries;
    return CbUntilEnd();
}

CSimCbReply CSimKelvo2::Key(const SimBytes& frame) {
    m_keys.push_back(At(frame, 2));
    return CbUntilEnd();
}

CSimCbReply CSimKelvo2::DCommand(const SimBytes& frame) {
    m_dCommands.push_back(At(frame, 2));
    return CbUntilEnd();
}

CSimCbReply CSimKelvo2::Screen(const SimBytes&) { return CbExact(m_identity.screen); }

// ---- memory -----------------------------------------------------------------------------------

CSimCbReply CSimKelvo2::ReadMemory(const SimBytes& frame) {
    // Bytes 10 00 00 20 from byte 2 on read 32 bytes at address 0x1000.
    return CbExact(m_memory.Read(SimFromBigEndian(frame, 2, 2), SimFromBigEndian(frame, 4, 2)));
}

CSimCbReply CSimKelvo2::ReadByte(const SimBytes& frame) {
    return CbExact(m_memory.Read(SimFromBigEndian(frame, 2, 2), 1));
}

CSimCbReply CSimKelvo2::WriteMemory(const SimBytes& frame) {
    if (At(frame, 4) != kComma) Log().AddError("a memory write without ',' in byte 4", frame);
    m_memory.Write(SimFromBigEndian(frame, 2, 2), Tail(frame, 5));
    return CbUntilEnd();
}

// ---- items ------------------------------------------------------------------------------------

CSimCbReply CSimKelvo2::Directory(const SimBytes&) {
    SimBytes pairs;
    for (const CSimItemKey& key : m_items.List()) pairs.insert(pairs.end(), {key.category, key.number});
    CSimCbReply reply = CbWordStream(pairs);
    reply.delayMs = m_directoryDelayMs;
    return reply;
}

CSimCbReply CSimKelvo2::ReadItem(const SimBytes& frame) {
    // value_or gives this method its own copy, so the alteration below reaches the answer but not
    // the stored item. An unknown item becomes an empty image.
    SimBytes image = m_items.Get({At(frame, 2), At(frame, 3)}).value_or(SimBytes{});
    if (m_alteredReads > 0) {
        // The read is counted even if the offset lies past the end of the image and nothing gets
        // altered.
        --m_alteredReads;
        if (m_alteredOffset < image.size()) image[m_alteredOffset] ^= 0xFF;
    }
    return {.shape = CbAnswerShape::Counted, .data = std::move(image)};
}

// Opens a rewrite: m_writing names the item that later 0x85 blocks fill, until the next erase.
// Erasing comes first even for an item that is new.
CSimCbReply CSimKelvo2::Erase(const SimBytes& frame) {
    if (At(frame, 4) != kComma) Log().AddError("an erase without ',' in byte 4", frame);
    const CSimItemKey key{At(frame, 2), At(frame, 3)};
    m_items.Erase(key);
    // WriteBlock stores whatever is staged under the new key, so bytes left from an earlier item
    // have to go first.
    m_items.DropStaged();
    m_writing = key;
    return CbUntilEnd();
}

CSimCbReply CSimKelvo2::WriteBlock(const SimBytes& frame) {
    if (At(frame, 4) != kComma) Log().AddError("a block write without ',' in byte 4", frame);
    const SimBytes data = Tail(frame, 5);
    if (!m_writing) {
        Log().AddError("a block write before any erase", frame);
    } else {
        m_items.Stage(SimFromBigEndian(frame, 2, 2), data);
        // No command closes a rewrite, so the item is stored again after each block, with all that
        // is staged so far. A transfer that stops halfway leaves a partial item in the store.
        m_items.Put(*m_writing, m_items.Staged());
    }
    // The count is answered even when no erase came before and the data was not stored; 32 data
    // bytes give 00 20.
    return CbUntilEnd(SimBigEndian(static_cast<uint32_t>(data.size()), 2));
}

CSimCbReply CSimKelvo2::PointField(const SimBytes& frame) {
    // Starts as ten zeros, so a shorter text is padded and a longer one is cut. "ABC" gives three
    // letters and seven zeros; a text of ten or more characters has no zero after it.
    SimBytes text(kKelvo2PointFieldSize, 0);
    const auto found = m_pointFields.find({At(frame, 2), At(frame, 3), At(frame, 4)});
    if (found != m_pointFields.end())
        std::copy_n(found->second.begin(), std::min(found->second.size(), kKelvo2PointFieldSize), text.begin());
    // Halving ten bytes leaves five, fewer than the fixed length this command otherwise answers
    // with. The fault stays until BreakPointField names another field, since only one is
    // remembered.
    if (m_brokenPointField == std::make_tuple(At(frame, 2), At(frame, 3), At(frame, 4))) text.resize(text.size() / 2);
    return CbExact(text);
}

// ---- the test's side --------------------------------------------------------------------------

void CSimKelvo2::SetIdentity(CSimKelvo2Identity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimKelvo2::SetMemory(DWORD address, const SimBytes& bytes) { m_memory.Write(address, bytes); }

SimBytes CSimKelvo2::Memory(DWORD address, size_t count) const { return m_memory.Read(address, count); }

void CSimKelvo2::SetFileAddress(BYTE file, DWORD address) {
    auto lock = Lock();
    m_fileAddresses[file] = address;
}

void CSimKelvo2::SetPointField(BYTE logger, BYTE point, BYTE field, const std::string& text) {
    auto lock = Lock();
    m_pointFields[{logger, point, field}] = text;
}

void CSimKelvo2::SetDirectoryDelay(DWORD milliseconds) { SetLocked(m_directoryDelayMs, milliseconds); }

SimBytes CSimKelvo2::Keys() const { return Locked(m_keys); }

SimBytes CSimKelvo2::DCommands() const { return Locked(m_dCommands); }

int CSimKelvo2::ReadyQueries() const { return Locked(m_readyQueries); }

void CSimKelvo2::SlowDataNext(int answers, DWORD gapMs) {
    // Both values go through one SetLocked call, so a count is not paired with the gap of an
    // earlier setting.
    SetLocked(std::tie(m_slowAnswers, m_slowGapMs), std::tuple(answers, gapMs));
}

void CSimKelvo2::BreakPointField(BYTE logger, BYTE point, BYTE field) {
    auto lock = Lock();
    m_brokenPointField = std::make_tuple(logger, point, field);
}

void CSimKelvo2::AlterItemReads(int reads, size_t offset) {
    SetLocked(std::tie(m_alteredReads, m_alteredOffset), std::tuple(reads, offset));
}

// The pointer is not owned and is used at later frames, so the backend must outlive its use here
// or be replaced with null first.
void CSimKelvo2::WatchLines(const CFakeSerialBackend* backend) {
    auto lock = Lock();
    m_lines = backend;
}

std::vector<CSimRtsAtFrame> CSimKelvo2::RtsAtFrames() const { return Locked(m_rtsAtFrames); }

// Takes no lock, because its caller already holds it. The last settings applied count as the
// current ones; nullopt means the speed is unknown, which TakeUnit treats as a match.
std::optional<uint32_t> CSimKelvo2::LineBaud() const {
    if (!m_lines) return std::nullopt;
    const std::vector<DCB> settings = m_lines->AppliedSettings();
    if (settings.empty()) return std::nullopt;
    return settings.back().BaudRate;
}

void SetUpKelvo2Boot(CSimBoot& boot) {
    boot.StartIn(CSimBoot::Mode::Sync);
    boot.SetBaudCodes({{10, 57600}});
    boot.SetFlash(kKelvo2BootFlash, 0, 0, kKelvo2BootPage);
}

// ---- the KELVO6 and its consoles ----------------------------------------------------------------

namespace {

constexpr BYTE kConsoleText = 'S';  // the console's texts all begin "SDIboot"
// Must equal the length of the three texts below. They differ only in their last letter, so a unit
// can be told apart only once it is complete.
constexpr size_t kConsoleTextLength = 8;
constexpr BYTE kAck = 0x06;
constexpr BYTE kNak = 0x15;
constexpr BYTE kLineEnd = '\n';
const SimBytes kBootState = Text("SDIbooti");
const SimBytes kProgrammingMode = Text("SDIbootu");
const SimBytes kRestart = Text("SDIbootr");
// The trailing space belongs to the prefix, so what follows it is the file name as sent.
const std::string kDownload = "xdownload ";

SimBytes TrimLineEnd(SimBytes line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace

CSimKelvo6::CSimKelvo6(CSimKelvo2Identity identity) : CSimKelvo2(std::move(identity)) {}

// The base destructor calls Shutdown again, but by then this class's overrides and members are
// gone, so it has to be called here too.
CSimKelvo6::~CSimKelvo6() { Shutdown(); }

std::optional<CSimCbReply> CSimKelvo6::Reply(const SimBytes& frame) {
    if (At(frame, 1) == 'w') {
        ++m_wFrames;
        return CbUntilEnd();
    }
    if (At(frame, 1) != 'l') return CSimKelvo2::Reply(frame);
    ++m_polls;
    // With m_notReadyPolls at 2, polls 1 and 2 get 'n' and the third gets 'y'. The default 0 is
    // ready at once, and a negative value never is.
    const bool ready = m_notReadyPolls >= 0 && m_polls > m_notReadyPolls;
    // From here on bytes go to the modem's console. No mode change leads from Modem or Xmodem back
    // to Firmware, so frames are no longer taken after a 'y'.
    if (ready) m_mode = Mode::Modem;
    return CbUntilEnd({static_cast<BYTE>(ready ? 'y' : 'n')});
}

SimAnswer CSimKelvo6::AnswerFrame(const SimBytes& frame) {
    // A raw answer is present only while Say dispatches a console unit. It goes out as it is,
    // without the control-byte framing, and is taken out so that it serves one unit only.
    if (m_rawAnswer) {
        SimAnswer answer = std::move(*m_rawAnswer);
        m_rawAnswer.reset();
        return answer;
    }
    return CSimControlByte::AnswerFrame(frame);
}

void CSimKelvo6::Say(const SimBytes& unit, SimBytes answer) {
    // An empty SimAnswer still fills the optional. That is how a silent console unit differs from
    // a frame, for which m_rawAnswer holds nothing.
    m_rawAnswer = answer.empty() ? SimAnswer{} : SimAnswer{{std::move(answer), 0}};
    Dispatch(unit);
    // Clears the answer in case the dispatch did not fetch it; otherwise the next frame would
    // receive it.
    m_rawAnswer.reset();
}

// Bytes are routed one at a time because a single byte can complete a unit and change the mode for
// those after it. An 'S' inside a frame is ordinary data, and a console unit begun in one call may
// be completed in a later one.
void CSimKelvo6::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    bool framesGiven = false;
    for (BYTE b : bytes) {
        // Between frames the firmware's console takes its texts.
        const bool console = m_mode != Mode::Firmware || !m_unit.empty() ||
                             (b == kConsoleText && !FrameInProgress());
        if (console) {
            TakeConsoleByte(b);
        } else {
            CSimControlByte::OnBytes({b}, SimBoundary::None);
            framesGiven = true;
        }
    }
    // The single bytes were passed on with no boundary, so the real one is delivered once at the
    // end, and only if the framing received any of them.
    if (framesGiven && boundary != SimBoundary::None) CSimControlByte::OnBytes({}, boundary);
}

void CSimKelvo6::TakeConsoleByte(BYTE b) {
    if (m_mode == Mode::Xmodem) {
        // Logged a block at a time: the bytes up to each answer.
        m_unit.push_back(b);
        const SimBytes said = m_xmodem.Take({b});
        // m_xmodemErrors counts the receiver's errors already logged, so each one is logged once
        // although the list is looked at after every byte.
        for (; m_xmodemErrors < m_xmodem.Errors().size(); ++m_xmodemErrors)
            Log().AddError(m_xmodem.Errors()[m_xmodemErrors]);
        if (said.empty()) return;
        SimBytes unit;
        unit.swap(m_unit);
        Say(unit, said);
        // Checked only after the last answer has been sent; the line then belongs to the modem's
        // console again.
        if (m_xmodem.Ended()) m_mode = Mode::Modem;
        return;
    }
    if (m_unit.empty()) {
        // What the first byte begins: a text of the console, a page frame, or a modem line.
        m_unitLength = 1;
        // The first byte fixes the length, as no terminator marks the end of a text or page frame.
        // In the loader 'P' is ambiguous: after an acknowledged page it opens a frame of 2 x 128 +
        // 10 = 266 bytes, after an unacknowledged one it is a unit of its own. Other loader
        // commands keep the length 1.
        if (m_mode == Mode::Modem) m_unitLength = 0;
        else if (b == kConsoleText) m_unitLength = kConsoleTextLength;
        else if (b == 'P' && m_bLastPageAcked) m_unitLength = 2 * kPageSize + 10;
    }
    m_unit.push_back(b);
    const bool whole = m_unitLength == 0 ? b == kLineEnd : m_unit.size() == m_unitLength;
    if (!whole) return;
    SimBytes unit;
    unit.swap(m_unit);
    // XMODEM blocks return earlier in this method, so they are not among the units recorded here.
    m_consoleUnits.push_back(unit);
    TakeUnit(unit);
}

void CSimKelvo6::TakeUnit(const SimBytes& unit) {
    // An unknown line speed counts as a match.
    const bool listens = !LineBaud() || *LineBaud() == m_loaderBaud;
    if (m_mode == Mode::Modem) return ModemLine(unit);
    if (m_mode == Mode::Firmware) {
        if (unit == kBootState) return Say(unit, {static_cast<BYTE>(listens ? 'B' : 'U')});
        if (unit == kProgrammingMode) {
            // At the wrong speed the mode stays Firmware, so the console text can be tried again
            // after a speed change.
            if (listens) m_mode = Mode::Loader;
            return Say(unit, {listens ? kAck : kNak});
        }
        Log().AddError("the firmware's console does not know this", unit);
        return Say(unit, {});
    }
    // In the loader no other unit has this length, so the size alone identifies a page frame.
    if (unit.size() == 2 * kPageSize + 10) return PageFrame(unit);
    if (unit == SimBytes{'c'}) {
        std::fill(m_flash.begin(), m_flash.end(), 0xFF);
        m_bErased = true;
        return Say(unit, {kAck});
    }
    if (unit == SimBytes{'P'}) {
        // Makes the next 'P' open a full page frame again, so a refused page can be resent.
        m_bLastPageAcked = true;
        return Say(unit, {kAck});
    }
    // The answer depends only on FailVerify; the flash contents are not compared with anything.
    if (unit == SimBytes{'z'}) return Say(unit, {m_bFailVerify ? kNak : kAck});
    if (unit == kRestart) {
        m_mode = Mode::Firmware;
        m_bRestarted = true;
        return Say(unit, {kAck});
    }
    Log().AddError("the boot loader does not know this", unit);
    Say(unit, {});
}

// The frame holds 'P' at 0, the address at 1 to 4, the page at 5 to 132 and zeros from 133 to 265.
// A nonzero tail is logged, but the page is still processed.
void CSimKelvo6::PageFrame(const SimBytes& frame) {
    const uint32_t address = static_cast<uint32_t>(SimFromBigEndian(frame, 1, 4));
    if (std::any_of(frame.begin() + 5 + kPageSize, frame.end(), [](BYTE b) { return b != 0; }))
        Log().AddError("a page frame whose tail is not zeros", frame);
    std::optional<BYTE> answer = kAck;
    // Scripted answers for an address are used up in order, one per frame; after the last one its
    // pages are acknowledged again.
    auto scripted = m_pageAnswers.find(address);
    if (scripted != m_pageAnswers.end() && !scripted->second.empty()) {
        answer = scripted->second.front();
        scripted->second.erase(scripted->second.begin());
    }
    // A scripted silence is an empty optional, which does not equal kAck, so it counts as
    // unacknowledged just like a refusal. In both cases nothing is written.
    m_bLastPageAcked = answer == kAck;
    if (m_bLastPageAcked) {
        // Pages must start on a multiple of 128, the last at 0x3FF80. Any other address is logged
        // and not written, though the answer stays the same.
        if (address % kPageSize != 0 || address + kPageSize > kFlashSize) {
            Log().AddError("a page outside the flash", frame);
        } else {
            std::copy_n(frame.begin() + 5, kPageSize, m_flash.begin() + address);
            m_pagesWritten.push_back(address);
        }
    }
    Say(frame, answer ? SimBytes{*answer} : SimBytes{});
}

void CSimKelvo6::ModemLine(const SimBytes& line) {
    const SimBytes text = TrimLineEnd(line);
    if (text.empty()) return Say(line, Text("\r\nMAIN>"));
    const std::string command(text.begin(), text.end());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (command.rfind(kDownload, 0) == 0) {
        m_modemFile = command.substr(kDownload.size());
        m_mode = Mode::Xmodem;
        return Say(line, Text("\r\nReceiving Section"));
    }
    Log().AddError("the modem's console does not know this", line);
    Say(line, Text("\r\nMAIN>"));
}

void CSimKelvo6::SetLoaderBaud(uint32_t baud) { SetLocked(m_loaderBaud, baud); }

void CSimKelvo6::SetModemNotReadyPolls(int polls) { SetLocked(m_notReadyPolls, polls); }

void CSimKelvo6::ScriptPageAnswer(uint32_t address, std::optional<BYTE> answer, int times) {
    auto lock = Lock();
    // Appends to answers already scripted for this address instead of replacing them. With times
    // at 0 or below nothing is added.
    for (int i = 0; i < times; ++i) m_pageAnswers[address].push_back(answer);
}

void CSimKelvo6::FailVerify() { SetLocked(m_bFailVerify, true); }

SimBytes CSimKelvo6::Flash(uint32_t address, size_t count) const {
    auto lock = Lock();
    // Comparing with the space left avoids overflow in address + count. A range that runs past the
    // end gives an empty result, not a shortened one: 128 bytes at 0x3FF80 are returned, 129 are
    // not.
    if (address > kFlashSize || count > kFlashSize - address) return {};
    return SimBytes(m_flash.begin() + address, m_flash.begin() + static_cast<std::ptrdiff_t>(address + count));
}

std::vector<uint32_t> CSimKelvo6::PagesWritten() const { return Locked(m_pagesWritten); }
bool CSimKelvo6::Erased() const { return Locked(m_bErased); }
bool CSimKelvo6::Restarted() const { return Locked(m_bRestarted); }
std::vector<SimBytes> CSimKelvo6::ConsoleUnits() const { return Locked(m_consoleUnits); }
std::string CSimKelvo6::ModemFileName() const { return Locked(m_modemFile); }

SimBytes CSimKelvo6::ModemImage() const {
    auto lock = Lock();
    // The copy returned is made before the lock is released, so it cannot change while the
    // transfer goes on.
    return m_xmodem.Data();
}

bool CSimKelvo6::ModemTransferEnded() const {
    auto lock = Lock();
    return m_xmodem.Ended();
}

int CSimKelvo6::WFrames() const { return Locked(m_wFrames); }
int CSimKelvo6::ModemPolls() const { return Locked(m_polls); }
