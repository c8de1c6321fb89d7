/*
 * Simulates an instrument that is read and written through one-letter commands in frames of a
 * fixed length. A frame reaches Reply, which notes its letter and hands it to the matching row of
 * kCommands; the handlers read or change two byte memories, a file directory and a small screen
 * state, and return the reply that the base class frames. Slow table writes leave this path: after
 * their head frame, OnBytes passes the announced number of bytes on singly and each is
 * acknowledged by itself. Tests prepare state and one-shot faults through the setters and
 * afterwards read back what was logged.
 */
#include "testing/sim_zk9.h"

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

// The line has no command that changes the frame length: no frame carries 0 as its letter.
constexpr BYTE kNoLengthCommand = 0x00;
constexpr BYTE kComma = ',';
constexpr BYTE kEnd = 0x11;
constexpr BYTE kErased = 0xFF;
// The same letter stands in kCommands as a block read; the identity's slowTableWrites decides
// which of the two a frame means.
constexpr BYTE kSlowWrite = '|';
constexpr BYTE kTableKey = 3;
constexpr BYTE kAnalogDigitalKey = 9;
constexpr BYTE kTvSatKey = 16;
constexpr BYTE kSlowAck = 0x06;
constexpr BYTE kTvAnalogArea = 9;
constexpr BYTE kTvDigitalArea = 11;
// A slow write counts as one of the TV tables only if it has exactly this length and starts at the
// table's area.
constexpr WORD kTvAnalogSize = 2240;
constexpr WORD kTvDigitalSize = 1920;

}  // namespace

// Start address by area code. Codes 9 and 29 share 0x0100. Tests can change or remove entries, so
// the handlers look the addresses up in m_areas each time.
std::map<BYTE, WORD> Zk9DefaultAreas() {
    return {
        {7, 0x0010},  {18, 0x0012}, {9, 0x0100},  {10, 0x0200}, {16, 0x0480}, {11, 0x0700},
        {12, 0x0800}, {17, 0x0D00}, {13, 0x1000}, {14, 0x1600}, {29, 0x0100},
    };
}

// Reply takes the first row whose letter matches, so a letter listed twice would hide its second
// row. The '|' row is reached only while slow table writes are off, because AnswerFrame catches
// the letter before.
const CSimZk9::Command CSimZk9::kCommands[] = {
    {.letter = 'r', .name = "identify", .answer = &CSimZk9::Identify},
    {.letter = 'z', .name = "version", .answer = &CSimZk9::Version},
    {.letter = 'y', .name = "revision", .answer = &CSimZk9::Revision},
    {.letter = 'k', .name = "area", .answer = &CSimZk9::AreaOf},
    {.letter = '}', .name = "table block", .answer = &CSimZk9::TableBlock},
    {.letter = '|', .name = "table block (GZE2_3 family)", .answer = &CSimZk9::TableBlock},
    {.letter = 'i', .name = "table byte", .answer = &CSimZk9::TableByte},
    {.letter = 'j', .name = "table write", .answer = &CSimZk9::TableWrite},
    {.letter = 'w', .name = "plan block", .answer = &CSimZk9::PlanBlock},
    {.letter = 'e', .name = "plan byte", .answer = &CSimZk9::PlanByte},
    {.letter = 'f', .name = "plan write", .answer = &CSimZk9::PlanWrite},
    {.letter = 'g', .name = "erase", .answer = &CSimZk9::Erase},
    {.letter = 'n', .name = "key", .answer = &CSimZk9::Key},
    {.letter = 'd', .name = "command d", .answer = &CSimZk9::DCommand},
    {.letter = 'h', .name = "command h", .answer = &CSimZk9::HCommand},
    {.letter = 'u', .name = "screen", .answer = &CSimZk9::Screen},
    {.letter = 0x84, .name = "directory", .answer = &CSimZk9::DirectoryOf},
    {.letter = 0x85, .name = "memory stamp", .answer = &CSimZk9::StampOf},
    {.letter = 0x82, .name = "file block", .answer = &CSimZk9::FileBlock},
    {.letter = 0x83, .name = "file erase", .answer = &CSimZk9::FileErase},
    {.letter = 's', .name = "command s", .answer = &CSimZk9::SCommand},
    {.letter = 'm', .name = "status", .answer = &CSimZk9::StatusOf},
};

CSimZk9::CSimZk9(CSimZk9Identity identity)
    : CSimControlByte(kNoLengthCommand), m_identity(std::move(identity)), m_areas(Zk9DefaultAreas()) {}

// Called here and not left to the base destructor: by the time that one runs, this class's members
// and overrides are gone.
CSimZk9::~CSimZk9() { Shutdown(); }

std::optional<CSimCbReply> CSimZk9::Reply(const SimBytes& frame) {
    // Noted before anything can turn the frame away, so Letters() also shows silenced and unknown
    // commands.
    m_letters.push_back(static_cast<char>(At(frame, 1)));
    // A letter that was not silenced gets a fresh entry of 0 and passes. With SilenceNextOf('w',
    // 2) two frames are dropped before their handler runs, so they change no state, and the third
    // is answered.
    if (int& silent = m_silentLetters[At(frame, 1)]; silent > 0) {
        --silent;
        return std::nullopt;
    }
    for (const Command& command : kCommands) {
        if (command.letter == At(frame, 1)) return (this->*command.answer)(frame);
    }
    Log().AddError("no command " + SimHex({At(frame, 1)}), frame);
    return std::nullopt;
}

// Only the very last byte of an answer is considered. An empty answer does not use up one of the
// wrong ends asked for, but an answer that closes with another byte than 0x11 does, and goes out
// unchanged.
void CSimZk9::ShapeAnswer(const SimBytes&, SimAnswer& answer) {
    if (m_wrongEnds <= 0 || answer.empty() || answer.back().bytes.empty()) return;
    --m_wrongEnds;
    if (answer.back().bytes.back() == kEnd) answer.back().bytes.back() = m_wrongEnd;
}

// ---- identity ---------------------------------------------------------------------------------

std::optional<CSimCbReply> CSimZk9::Identify(const SimBytes&) {
    return CbUntilEnd(Text(m_identity.identifyReply));
}
std::optional<CSimCbReply> CSimZk9::Version(const SimBytes&) {
    return CbUntilEnd(SimBigEndian(m_identity.versionWord, 2));
}
std::optional<CSimCbReply> CSimZk9::Revision(const SimBytes&) {
    return CbUntilEnd(SimBigEndian(m_identity.revision, 2));
}
std::optional<CSimCbReply> CSimZk9::Screen(const SimBytes&) { return CbExact(m_identity.screen); }

// An area code without an entry is met with silence, not with an error in the log.
std::optional<CSimCbReply> CSimZk9::AreaOf(const SimBytes& frame) {
    auto area = m_areas.find(At(frame, 2));
    if (area == m_areas.end()) return std::nullopt;  // the instrument does not tell
    return CbExact(SimBigEndian(area->second, 2));
}

// ---- memories ---------------------------------------------------------------------------------

std::optional<CSimCbReply> CSimZk9::Block(const CSimByteMemory& memory, const SimBytes& frame) {
    // Address in bytes 2-3, number of bytes in bytes 4-5.
    SimBytes data = memory.Read(Word(frame, 2), Word(frame, 4));
    // The offset counts from the start of the block, not of the memory. Only the copy is changed,
    // and the fault is spent even when the block is too short to hold the offset. The single-byte
    // reads do not come through here and leave it pending.
    if (m_changedReadBack) {
        if (*m_changedReadBack < data.size()) data[*m_changedReadBack] = static_cast<BYTE>(~data[*m_changedReadBack]);
        m_changedReadBack.reset();
    }
    return CbExact(std::move(data));
}

// Stores the one byte a write frame carries. The two memories have separate counters of stored
// bytes but share the refusal countdown.
std::optional<CSimCbReply> CSimZk9::Write(CSimByteMemory& memory, int& stored, const SimBytes& frame) {
    // A missing comma is logged, yet the byte is still stored and acknowledged.
    if (At(frame, 4) != kComma) Log().AddError("a write without ',' in byte 4", frame);
    // After RefuseWriteAfter(2) the count goes 2, 1, 0 over two stored writes; the third finds 0,
    // is neither stored nor answered, and sets -1, which stands for no refusal.
    if (m_writesBeforeRefusal == 0) {
        m_writesBeforeRefusal = -1;
        return std::nullopt;
    }
    if (m_writesBeforeRefusal > 0) --m_writesBeforeRefusal;
    memory.Write(Word(frame, 2), {At(frame, 5)});
    ++stored;
    return CbUntilEnd();
}

std::optional<CSimCbReply> CSimZk9::TableBlock(const SimBytes& frame) { return Block(m_tableMemory, frame); }
std::optional<CSimCbReply> CSimZk9::TableByte(const SimBytes& frame) {
    return CbExact(m_tableMemory.Read(Word(frame, 2), 1));
}
std::optional<CSimCbReply> CSimZk9::TableWrite(const SimBytes& frame) {
    return Write(m_tableMemory, m_tableWrites, frame);
}
std::optional<CSimCbReply> CSimZk9::PlanBlock(const SimBytes& frame) { return Block(m_planMemory, frame); }
std::optional<CSimCbReply> CSimZk9::PlanByte(const SimBytes& frame) {
    return CbExact(m_planMemory.Read(Word(frame, 2), 1));
}
std::optional<CSimCbReply> CSimZk9::PlanWrite(const SimBytes& frame) {
    return Write(m_planMemory, m_planWrites, frame);
}

// Both ends belong to the range: 0x0100 to 0x01FF erases 0x100 bytes.
std::optional<CSimCbReply> CSimZk9::Erase(const SimBytes& frame) {
    const WORD start = Word(frame, 2);
    const WORD end = Word(frame, 4);
    // Logged before the range is judged, so a reversed one is listed too.
    m_erases.emplace_back(start, end);
    // A reversed range erases nothing but still gets its answer. The size is widened before the 1
    // is added; the largest, 0 to 0xFFFF, is 0x10000 bytes and would not fit a WORD.
    if (end >= start) m_planMemory.Write(start, SimBytes(static_cast<size_t>(end - start) + 1, kErased));
    // The memory is already erased when the delayed answer, the end address, goes out.
    return CSimCbReply{.shape = CbAnswerShape::Exact, .data = SimBigEndian(end, 2), .delayMs = m_eraseDelayMs};
}

// ---- model 10 ----------------------------------------------------------------------------------

std::optional<CSimCbReply> CSimZk9::DirectoryOf(const SimBytes&) { return CbUntilEnd(m_directory); }
std::optional<CSimCbReply> CSimZk9::StampOf(const SimBytes&) { return CbExact(m_stamp); }

// Files are keyed by bytes 2 and 3. An absent one gives no answer, unlike an empty one, which is
// answered with a count of 0.
std::optional<CSimCbReply> CSimZk9::FileBlock(const SimBytes& frame) {
    auto file = m_files.find({At(frame, 2), At(frame, 3)});
    if (file == m_files.end()) return std::nullopt;
    return CSimCbReply{.shape = CbAnswerShape::Counted, .data = file->second};
}

std::optional<CSimCbReply> CSimZk9::FileErase(const SimBytes& frame) {
    if (At(frame, 4) != kComma) Log().AddError("an erase without ',' in byte 4", frame);
    // Any other answer set by the test stands for a failed erase: file and directory stay as they
    // were.
    if (m_eraseAnswer == 0x01) {
        m_files.erase({At(frame, 2), At(frame, 3)});
        // The directory is a flat run of pairs, so the step of 2 keeps the comparison aligned: in
        // 01 02 03 04 the pair 02 03 is not found. The condition also copes with an empty list and
        // an odd last byte.
        for (size_t i = 0; i + 1 < m_directory.size(); i += 2) {
            if (m_directory[i] == At(frame, 2) && m_directory[i + 1] == At(frame, 3)) {
                m_directory.erase(m_directory.begin() + static_cast<std::ptrdiff_t>(i),
                                  m_directory.begin() + static_cast<std::ptrdiff_t>(i) + 2);
                // One entry goes at most; a second listing of the same pair would stay.
                break;
            }
        }
    }
    return CbExact({m_eraseAnswer});
}

std::optional<CSimCbReply> CSimZk9::SCommand(const SimBytes& frame) {
    m_sCommands.push_back(At(frame, 2));
    // Holds until the next full TV table write, which ScrambleOtherTvTable checks.
    m_tvWritePrepared = true;
    return CbUntilEnd();
}

// The high half is the table plus 1, bit 0 the table screen: table 2 on its screen gives 0x31. A
// stuck status replaces the whole byte, whatever the keys have done.
std::optional<CSimCbReply> CSimZk9::StatusOf(const SimBytes&) {
    const BYTE status = m_stuckStatus ? *m_stuckStatus
                                      : static_cast<BYTE>((m_table + 1) << 4 | (m_onTableScreen ? 1 : 0));
    return CbUntilEnd({status});
}

// While a slow write is open its bytes are plain data and must not be cut into frames, as a data
// byte may have any value. With 3 still due, a write of 5 bytes gives 3 to the slow write and 2 to
// the ordinary framing.
void CSimZk9::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    size_t taken = 0;
    while (m_slowLeft > 0 && taken < bytes.size()) Dispatch({bytes[taken++]});
    if (taken == bytes.size()) return;
    CSimControlByte::OnBytes(SimBytes(bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end()), boundary);
}

SimAnswer CSimZk9::AnswerFrame(const SimBytes& frame) {
    // The length of 1 marks a byte handed over by OnBytes during a slow write.
    if (m_slowLeft > 0 && frame.size() == 1) return SlowByte(frame[0]);
    if (frame.size() == kCbFrameLength && At(frame, 1) == kSlowWrite && m_identity.slowTableWrites)
        return SlowHead(frame);
    return CSimControlByte::AnswerFrame(frame);
}

SimAnswer CSimZk9::SlowHead(const SimBytes& frame) {
    // This path does not pass through Reply, so the letter is noted here.
    m_letters.push_back(static_cast<char>(kSlowWrite));
    m_slowWrites.emplace_back(Word(frame, 2), Word(frame, 4));
    // A length of 0 opens nothing: the head is answered and the next bytes are framed as usual.
    m_slowLeft = Word(frame, 4);
    m_slowIndex = 0;
    return {{CbAnswer(kCbFrameLength, CbUntilEnd()), 0}};
}

SimAnswer CSimZk9::SlowByte(BYTE value) {
    // The last logged head is the one in progress; SlowHead adds it before it sets m_slowLeft, so
    // the list is not empty here.
    const auto [address, length] = m_slowWrites.back();
    // The cast lets the address wrap from 0xFFFF to 0.
    m_tableMemory.Write(static_cast<WORD>(address + m_slowIndex), {value});
    ++m_slowBytes;
    // The index before counting on, so LoseSlowAckAt(0) means the first byte of a write.
    const size_t index = m_slowIndex++;
    --m_slowLeft;
    // Runs once the whole table is stored and before its last byte is answered, so a read after
    // that answer already sees the damage.
    if (m_slowLeft == 0) ScrambleOtherTvTable(address, length);
    // The byte is stored and counted although its answer is withheld; on the last byte this
    // swallows the final answer. An empty optional equals no index.
    if (m_lostSlowAck == index) {
        m_lostSlowAck.reset();
        return {};
    }
    // For a length of 3 the answers are 06, 06 and m_slowFinal.
    return {{{m_slowLeft == 0 ? m_slowFinal : kSlowAck}, 0}};
}

// Makes the write of one TV table spoil the other: an analog one inverts the digital area and the
// reverse. Doing so twice restores the bytes.
void CSimZk9::ScrambleOtherTvTable(WORD address, WORD length) {
    const auto scramble = [this](BYTE area, WORD size) {
        auto at = m_areas.find(area);
        if (at == m_areas.end()) return;
        SimBytes bytes = m_tableMemory.Read(at->second, size);
        for (BYTE& b : bytes) b = static_cast<BYTE>(~b);
        m_tableMemory.Write(at->second, bytes);
    };
    // Address and length must both fit, so a shorter write to the start of a TV table passes as an
    // ordinary one.
    const auto starts = [this, address, length](BYTE area, WORD size) {
        auto at = m_areas.find(area);
        return at != m_areas.end() && at->second == address && length == size;
    };
    const bool analog = starts(kTvAnalogArea, kTvAnalogSize);
    // Other writes leave before the preparation is cleared, so it survives them.
    if (!analog && !starts(kTvDigitalArea, kTvDigitalSize)) return;
    const bool disturbs = m_tvDisturbance == Zk9TvDisturbance::Every ||
                          (m_tvDisturbance == Zk9TvDisturbance::AfterPreparation && m_tvWritePrepared);
    // One TV table write uses up the preparation, whether or not it disturbs; the line above must
    // read the flag first.
    m_tvWritePrepared = false;
    if (!disturbs) return;
    if (analog)
        scramble(kTvDigitalArea, kTvDigitalSize);
    else
        scramble(kTvAnalogArea, kTvAnalogSize);
}

void CSimZk9::SetDirectory(const SimBytes& pairs) { SetLocked(m_directory, pairs); }

SimBytes CSimZk9::Directory() const { return Locked(m_directory); }

void CSimZk9::SetStamp(const SimBytes& stamp) { SetLocked(m_stamp, stamp); }

// Leaves the directory alone; a file that should be listed needs SetDirectory as well.
void CSimZk9::SetFile(BYTE kind, BYTE number, const SimBytes& block) {
    auto lock = Lock();
    m_files[{kind, number}] = block;
}

void CSimZk9::SetEraseAnswer(BYTE answer) { SetLocked(m_eraseAnswer, answer); }

void CSimZk9::SetScreen(BYTE table, bool onTableScreen) {
    // The mask keeps the table within 0 to 3, which the status byte relies on: 5 becomes 1.
    SetLocked(std::tie(m_table, m_onTableScreen), std::tuple(static_cast<BYTE>(table & 3), onTableScreen));
}

// Tells the real screen state even while a stuck status is being answered.
BYTE CSimZk9::Status() const {
    auto lock = Lock();
    return static_cast<BYTE>((m_table + 1) << 4 | (m_onTableScreen ? 1 : 0));
}

// An empty value frees the status again.
void CSimZk9::StickStatus(std::optional<BYTE> status) { SetLocked(m_stuckStatus, status); }

void CSimZk9::SetTableKeyPresses(int presses) { SetLocked(m_tableKeyPresses, presses); }

SimBytes CSimZk9::SCommands() const { return Locked(m_sCommands); }

std::vector<std::pair<WORD, WORD>> CSimZk9::SlowWrites() const { return Locked(m_slowWrites); }

int CSimZk9::SlowBytes() const { return Locked(m_slowBytes); }

void CSimZk9::LoseSlowAckAt(size_t index) { SetLocked(m_lostSlowAck, index); }

void CSimZk9::SetSlowFinalAnswer(BYTE answer) { SetLocked(m_slowFinal, answer); }

void CSimZk9::SetTvDisturbance(Zk9TvDisturbance disturbance) { SetLocked(m_tvDisturbance, disturbance); }

// ---- logged commands --------------------------------------------------------------------------

std::optional<CSimCbReply> CSimZk9::Key(const SimBytes& frame) {
    const BYTE key = At(frame, 2);
    m_keys.push_back(key);
    if (key == kTableKey) {
        // With 2 presses set, the first one gives false and the second true; further ones keep it
        // true.
        m_onTableScreen = ++m_tableKeysInARow >= m_tableKeyPresses;
        return CbUntilEnd();
    }
    // Any other key breaks the run, so the presses must follow each other directly.
    m_tableKeysInARow = 0;
    // The two toggles flip separate bits, so from table 0 key 9 leads to 1 and key 16 then to 3.
    // Neither leaves the table screen; the remaining keys do.
    if (key == kAnalogDigitalKey)
        m_table ^= 1;
    else if (key == kTvSatKey)
        m_table ^= 2;
    else
        m_onTableScreen = false;
    return CbUntilEnd();
}

std::optional<CSimCbReply> CSimZk9::DCommand(const SimBytes& frame) {
    m_dCommands.push_back(At(frame, 2));
    return CbUntilEnd();
}

std::optional<CSimCbReply> CSimZk9::HCommand(const SimBytes&) {
    ++m_hCommands;
    return CbUntilEnd();
}

// ---- the test's side --------------------------------------------------------------------------

void CSimZk9::SetIdentity(CSimZk9Identity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimZk9::SetArea(BYTE code, WORD address) {
    auto lock = Lock();
    m_areas[code] = address;
}

// From then on 'k' gets no answer for this code, and a TV area that is gone is neither recognised
// nor scrambled.
void CSimZk9::RemoveArea(BYTE code) {
    auto lock = Lock();
    m_areas.erase(code);
}

WORD CSimZk9::Area(BYTE code) const {
    auto lock = Lock();
    auto area = m_areas.find(code);
    // 0xFFFF stands for an unknown code.
    return area == m_areas.end() ? 0xFFFF : area->second;
}

void CSimZk9::SetTableMemory(WORD address, const SimBytes& bytes) { m_tableMemory.Write(address, bytes); }
SimBytes CSimZk9::TableMemory(WORD address, size_t count) const { return m_tableMemory.Read(address, count); }
void CSimZk9::SetPlanMemory(WORD address, const SimBytes& bytes) { m_planMemory.Write(address, bytes); }
SimBytes CSimZk9::PlanMemory(WORD address, size_t count) const { return m_planMemory.Read(address, count); }

SimBytes CSimZk9::Keys() const { return Locked(m_keys); }

SimBytes CSimZk9::DCommands() const { return Locked(m_dCommands); }

int CSimZk9::HCommands() const { return Locked(m_hCommands); }

std::vector<std::pair<WORD, WORD>> CSimZk9::Erases() const { return Locked(m_erases); }

std::string CSimZk9::Letters() const { return Locked(m_letters); }

// Counts stored 'j' writes; refused ones are left out, and slow bytes have their own counter.
int CSimZk9::TableWrites() const { return Locked(m_tableWrites); }

int CSimZk9::PlanWrites() const { return Locked(m_planWrites); }

void CSimZk9::SetEraseDelayMs(DWORD delayMs) { SetLocked(m_eraseDelayMs, delayMs); }

void CSimZk9::WrongEndByteNext(int answers, BYTE instead) {
    SetLocked(std::tie(m_wrongEnds, m_wrongEnd), std::tuple(answers, instead));
}

void CSimZk9::ChangeNextReadBack(size_t offset) { SetLocked(m_changedReadBack, offset); }

// 0 refuses the very next write, a negative number none.
void CSimZk9::RefuseWriteAfter(int writes) { SetLocked(m_writesBeforeRefusal, writes); }

void CSimZk9::SilenceNextOf(BYTE letter, int frames) {
    auto lock = Lock();
    // Replaces what was left of an earlier request; 0 ends the silence.
    m_silentLetters[letter] = frames;
}
