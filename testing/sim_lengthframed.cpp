/*
 * Plays an instrument that speaks a protocol of length-counted frames, both as the running
 * application and as its boot loader. OnBytes gathers what arrives, cuts it into whole units by
 * the rules of the current mode and passes each to Dispatch; AnswerFrame finds the handler in a
 * command table, and ShapeAnswer can then spoil the answer as a test ordered. m_bBootMode and
 * m_bSecondListening decide how bytes are cut and who answers, so a handler that changes them
 * changes the meaning of the bytes behind it. Files, memory and boot records are kept for the test
 * to read back. Handlers take no lock themselves, while the methods on the test's side do.
 */
#include "testing/sim_lengthframed.h"

#include <algorithm>

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

// N is two bytes, high byte first, and counts what follows it, so a whole frame is this head plus
// N bytes.
constexpr size_t kFrameHead = 3;  // 'r' and N
// The 3 added here are the command byte and the two-byte page number; the page data follow.
constexpr size_t kPageFrameLength = kFrameHead + 3 + kLfPageSize;
constexpr BYTE kEraseFlash = 55;
constexpr BYTE kBootAnswerToL = 'B';
// A record is a five-byte head and its data, so this length leaves 2048 bytes of data.
constexpr size_t kSecondRecordLength = 2053;
constexpr size_t kVersionBytes = 2;
constexpr size_t kBootEraseUnit = 5;  // 'E' and a 32-bit value
constexpr size_t kBootRecordHead = 5;  // the letter and the number
// The number of the records that start the language area and erase an FPGA sector.
constexpr DWORD kBootStartNumber = 0x4123;
constexpr size_t kDirectoryBytes = 2;  // after the key of kinds 4 and 20
// These three values are compared with the first parameter of a screen part request.
constexpr size_t kScreenHeader = 1;
constexpr size_t kScreenPalette = 2;
constexpr size_t kScreenLine = 0;

struct ModelRow {
    WORD code;
    const char* identifyReply;
};

// The family's model codes and their identify replies.
const ModelRow kModels[] = {
    {.code = 37, .identifyReply = "ZV38"},      {.code = 42, .identifyReply = "JVR8"},
    {.code = 43, .identifyReply = "KEDOTALP"},  {.code = 44, .identifyReply = "UXELSOVRA"},
    {.code = 49, .identifyReply = "PRELKNIVKO"}, {.code = 55, .identifyReply = "TALPVY"},
    {.code = 58, .identifyReply = "VYKIRNO"},   {.code = 59, .identifyReply = "VYMIV"},
    {.code = 62, .identifyReply = "VYSOVRA"},   {.code = 63, .identifyReply = "VYBELTIS"},
    {.code = 64, .identifyReply = "VYVBLTIS"},  {.code = 65, .identifyReply = "TALPVY"},
    {.code = 67, .identifyReply = "VYMIV"},     {.code = 68, .identifyReply = "TALPVY"},
    {.code = 69, .identifyReply = "VYKIRNO"},   {.code = 70, .identifyReply = "VYMIV"},
    {.code = 71, .identifyReply = "VYBELTIS"},  {.code = 72, .identifyReply = "VYNEK2"},
    {.code = 73, .identifyReply = "WUNTNVO"},   {.code = 75, .identifyReply = "VYBELTIS"},
    {.code = 78, .identifyReply = "VYNEK2"},    {.code = 79, .identifyReply = "VYMIV"},
    {.code = 80, .identifyReply = "TALPVY"},    {.code = 81, .identifyReply = "VYKIRNO"},
    {.code = 83, .identifyReply = "VYNEK8"},    {.code = 84, .identifyReply = "VYNEK2"},
    {.code = 85, .identifyReply = "VYNEK2"},    {.code = 86, .identifyReply = "VYNEK8"},
    {.code = 87, .identifyReply = "VYNEK8"},    {.code = 88, .identifyReply = "VYNEK8"},
    {.code = 89, .identifyReply = "VYNEK2"},    {.code = 90, .identifyReply = "VYNEK2"},
    {.code = 91, .identifyReply = "VYNEK2"},    {.code = 92, .identifyReply = "VYNEK2"},
    {.code = 93, .identifyReply = "VYMN_KAF"},  {.code = 94, .identifyReply = "VYMN_KAF"},
    {.code = 95, .identifyReply = "VYMN_KAF"},  {.code = 96, .identifyReply = "VYMN_KAF"},
    {.code = 97, .identifyReply = "VYNEK2"},    {.code = 98, .identifyReply = "VYNEK2"},
    {.code = 99, .identifyReply = "ZELPOVS8"},  {.code = 100, .identifyReply = "VYVOK"},
    {.code = 101, .identifyReply = "WUNTNVO"},  {.code = 102, .identifyReply = "PVOKAXU"},
    {.code = 103, .identifyReply = "NEK255"},   {.code = 104, .identifyReply = "NEK855"},
    {.code = 105, .identifyReply = "VYN2BVOK"}, {.code = 1001, .identifyReply = "JVR2"},
};

// The field it is stored in is an int, so -1 cannot equal a real first byte, which lies between 0
// and 255.
constexpr int kAnyOtherByte = -1;

struct RecordRow {
    int first;  // the record's first byte, or kAnyOtherByte
    // A plain function pointer: it takes SimLfIsVyLine or a lambda without captures.
    bool (*models)(WORD modelCode);
    size_t length;
};

bool IsOneOf(WORD code, std::initializer_list<WORD> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Boot record lengths by first byte and model; the first row that applies holds.
const RecordRow kRecordLengths[] = {
    {.first = 'Q', .models = [](WORD c) { return IsOneOf(c, {43, 49}) || SimLfIsVyLine(c); }, .length = 262},
    {.first = 'Q', .models = [](WORD c) { return IsOneOf(c, {37, 42, 44, 1001}); }, .length = 261},
    {.first = 'F', .models = [](WORD) { return true; }, .length = 261},
    {.first = kAnyOtherByte, .models = [](WORD c) { return IsOneOf(c, {43, 44, 49, 1001}); }, .length = 1029},
    {.first = kAnyOtherByte, .models = SimLfIsVyLine, .length = 261},
    {.first = kAnyOtherByte, .models = [](WORD c) { return IsOneOf(c, {37, 42}); }, .length = 2053},
};

// The answer of one chunk, sent at once.
SimAnswer Now(SimBytes bytes) { return {{std::move(bytes), 0}}; }
// Wraps the data in an answer frame first. An empty argument still sends a frame, with length 0,
// which is not the same as the silence of an empty SimAnswer.
SimAnswer Data(const SimBytes& data) { return Now(LfAnswerFrame(data)); }

}  // namespace

// ---- the family's tables ----------------------------------------------------------------------

bool SimLfIsVyLine(WORD modelCode) { return modelCode >= 55 && modelCode <= 105; }

// An unlisted code gives an empty string. The reply does not determine the code: 55, 65, 68 and 80
// all give TALPVY.
std::string SimLfIdentifyReply(WORD modelCode) {
    for (const ModelRow& row : kModels)
        if (row.code == modelCode) return row.identifyReply;
    return {};
}

// The length is fixed by the model line, not by the text: Banner pads the text to it or cuts it.
size_t SimLfBannerLength(WORD modelCode) { return SimLfIsVyLine(modelCode) ? 26 : 19; }

// The rows for a named letter come before those for other bytes, and that order matters: model 55
// with 'Q' gets 262 from the first row, though the later row for its line would give 261. Model 42
// gets 261 for 'Q' and 2053 for 'P'. The result 0 means no row applies, and OnBytes then leaves
// the bytes pending.
size_t SimLfBootRecordLength(WORD modelCode, BYTE first) {
    for (const RecordRow& row : kRecordLengths) {
        if ((row.first == kAnyOtherByte || row.first == first) && row.models(modelCode)) return row.length;
    }
    return 0;
}

SimBytes LfFrame(BYTE command, const SimBytes& parameters) {
    SimBytes frame{kLfStart};
    // The command byte is counted too: command 7C with parameters 01 05 gives 'r' 00 03 7C 01 05.
    const SimBytes length = SimBigEndian(static_cast<uint32_t>(parameters.size() + 1), 2);
    frame.insert(frame.end(), length.begin(), length.end());
    frame.push_back(command);
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    return frame;
}

SimBytes LfAnswerFrame(const SimBytes& data) {
    SimBytes answer{kLfAnswerStart};
    // Here the count covers the data alone, as no command byte is sent back: one data byte 01
    // gives the length 00 01.
    const SimBytes length = SimBigEndian(static_cast<uint32_t>(data.size()), 2);
    answer.insert(answer.end(), length.begin(), length.end());
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

size_t LfImageLength(const SimBytes& image) {
    // The image holds its length low byte first, unlike the frames: 10 01 at offsets 2 and 3 means
    // 0110 hex, or 272, to which the uncounted bytes are added.
    return (static_cast<size_t>(At(image, 3)) << 8 | At(image, 2)) + kLfImageUncounted;
}

// Derives from the model code what differs between models; the test can change the fields before
// handing the identity over. Kind 2 goes with a model that has a whole-screen size. The erase
// takes 80 s on the VY line and 30 s on the others.
CSimLfIdentity::CSimLfIdentity(WORD code)
    : modelCode(code),
      identifyReply(SimLfIdentifyReply(code)),
      captureKind(SimLfWholeScreenSize(code) ? 2 : 1),
      bootBanner(SimLfIsVyLine(code) ? "KEDOTALP VY boot v2.05" : "ZV38 boot v1.05"),
      eraseMs(SimLfIsVyLine(code) ? 80000 : 30000),
      mainWaitsAfterSecond(code == 1001 || code == 44) {}

// ---- the commands, in the order of the command tables -----------------------------------------

const CSimLengthFramed::Command CSimLengthFramed::kCommands[] = {
    {.code = 0x72, .name = "identify", .answer = &CSimLengthFramed::Identify},
    {.code = 0x73, .name = "version", .answer = &CSimLengthFramed::Version},
    {.code = 0x74, .name = "revision", .answer = &CSimLengthFramed::Revision},
    {.code = 0x65, .name = "serial number", .answer = &CSimLengthFramed::SerialNumber},
    {.code = 0x7E, .name = "long parameter", .answer = &CSimLengthFramed::LongParameter},
    {.code = 0x6E, .name = "key", .answer = &CSimLengthFramed::Key},
    {.code = 0x7B, .name = "directory", .answer = &CSimLengthFramed::Directory},
    {.code = 0x7C, .name = "read file", .answer = &CSimLengthFramed::ReadFile},
    {.code = 0x7D, .name = "erase file", .answer = &CSimLengthFramed::EraseFile},
    {.code = 0x80, .name = "write", .answer = &CSimLengthFramed::Write},
    {.code = 0x81, .name = "commit", .answer = &CSimLengthFramed::Commit},
    {.code = 0x83, .name = "flash operation", .answer = &CSimLengthFramed::FlashOperation},
    {.code = 0x85, .name = "cell", .answer = &CSimLengthFramed::Cell},
    {.code = 0x8B, .name = "command 8B", .answer = &CSimLengthFramed::Acknowledge},
    {.code = 0xF0, .name = "drop", .answer = &CSimLengthFramed::Drop},
    {.code = 0x64, .name = "command d", .answer = &CSimLengthFramed::CommandD},
    {.code = 0x61, .name = "frequency", .answer = &CSimLengthFramed::Frequency},
    {.code = 0x69, .name = "read memory", .answer = &CSimLengthFramed::ReadMemory},
    {.code = 0x6A, .name = "write memory", .answer = &CSimLengthFramed::WriteMemory},
    {.code = 0xA4, .name = "begin image", .answer = &CSimLengthFramed::BeginImage},
    {.code = 0xA5, .name = "image page", .answer = &CSimLengthFramed::ImagePage},
    {.code = 0xA6, .name = "end image", .answer = &CSimLengthFramed::EndImage},
    {.code = 0x86, .name = "screen part", .answer = &CSimLengthFramed::ScreenPart},
    {.code = 0xD2, .name = "capture kind", .answer = &CSimLengthFramed::CaptureKind},
    {.code = 0xD3, .name = "whole screen", .answer = &CSimLengthFramed::WholeScreen},
    {.code = 0xAD, .name = "prepare upgrade", .answer = &CSimLengthFramed::PrepareUpgrade},
    {.code = 0xDB, .name = "raw command", .answer = &CSimLengthFramed::RawCommand},
    {.code = 0xB2, .name = "statistics", .answer = &CSimLengthFramed::Statistics},
    {.code = 0x82, .name = "defragment", .answer = &CSimLengthFramed::Ack06},
};

// The units of this table are one byte long except 'E', which brings a value along. A first byte
// that is neither here nor 'r' starts a record.
const CSimLengthFramed::Command CSimLengthFramed::kBootCommands[] = {
    {.code = '?', .name = "banner", .answer = &CSimLengthFramed::Banner},
    {.code = 'L', .name = "L", .answer = &CSimLengthFramed::BootL},
    {.code = 'l', .name = "probe", .answer = &CSimLengthFramed::BootProbe},
    {.code = 'V', .name = "version", .answer = &CSimLengthFramed::BootVersion},
    {.code = 'C', .name = "C", .answer = &CSimLengthFramed::BootC},
    {.code = 'S', .name = "start", .answer = &CSimLengthFramed::BootStart},
    {.code = 'G', .name = "start", .answer = &CSimLengthFramed::BootStart},
    {.code = 'E', .name = "erase", .answer = &CSimLengthFramed::BootErase},
};

CSimLengthFramed::CSimLengthFramed(CSimLfIdentity identity) : m_identity(std::move(identity)) {}

// Must happen here and not in the base destructor: by then this class's members and overrides are
// gone.
CSimLengthFramed::~CSimLengthFramed() { Shutdown(); }

// ---- framing ----------------------------------------------------------------------------------

void CSimLengthFramed::OnBytes(const SimBytes& bytes, SimBoundary) {
    // The borders between arriving chunks mean nothing here: a unit may come in pieces, and one
    // chunk may hold several units.
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    for (;;) {
        // The mode is looked at again for each unit, because the one just dispatched may have
        // switched it. Bytes behind a prepare-upgrade frame are thus cut as boot units.
        const size_t length = m_bBootMode ? NextBootUnitLength() : NextFrameLength();
        if (length == 0 || m_pending.size() < length) return;
        const SimBytes unit(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
        // The unit is copied out and removed before it is dispatched, so m_pending then holds just
        // the bytes not yet taken.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
        // A length field of 0 gives a frame of the head alone. It is dropped here because
        // AnswerFrame looks up byte 3, the command.
        if (!m_bBootMode && unit.size() == kFrameHead) {
            Log().AddError("a frame with no sub-command", unit);
            continue;
        }
        Dispatch(unit);
    }
}

// Returns the length of the frame at the front, or 0 while the head is incomplete. Bytes before
// the next 'r' are logged and thrown away; with no 'r' at all that is everything pending.
size_t CSimLengthFramed::NextFrameLength() {
    const auto start = std::find(m_pending.begin(), m_pending.end(), kLfStart);
    if (start != m_pending.begin()) {
        const SimBytes stray(m_pending.begin(), start);
        Log().AddError(std::to_string(stray.size()) + " bytes where a frame should begin with 'r'", stray);
        m_pending.erase(m_pending.begin(), start);
    }
    if (m_pending.size() < kFrameHead) return 0;
    // For example 72 00 03 announces three more bytes, so the frame is 6 long. OnBytes waits until
    // they are there.
    return kFrameHead + SimFromBigEndian(m_pending, 1, 2);
}

size_t CSimLengthFramed::NextBootUnitLength() const {
    if (m_pending.empty()) return 0;
    const BYTE first = m_pending.front();
    // An application frame is cut whole even in boot mode. Otherwise its parameter bytes would be
    // taken for boot commands or records.
    if (first == kLfStart) return m_pending.size() < kFrameHead ? 0 : kFrameHead + SimFromBigEndian(m_pending, 1, 2);
    // Only while the second processor listens do 'P' and 'p' have this fixed length; otherwise the
    // model's table decides.
    if (m_bSecondListening && (first == 'P' || first == 'p')) return kSecondRecordLength;
    // Must come before the loop: 'E' is in the command table as well and would be cut there as a
    // single byte, leaving its value to be read as further units.
    if (first == 'E') return kBootEraseUnit;
    for (const Command& command : kBootCommands)
        if (command.code == first) return 1;
    return SimLfBootRecordLength(m_identity.modelCode, first);
}

// An empty SimAnswer stands for silence, which a test can tell from an answer frame without data.
SimAnswer CSimLengthFramed::AnswerFrame(const SimBytes& frame) {
    if (m_bBootMode) {
        // The application's frames reach a boot loader that does not know them: no answer.
        if (frame.front() == kLfStart) return {};
        for (const Command& command : kBootCommands) {
            if (command.code != frame.front()) continue;
            if (m_commandHook) m_commandHook(command.code);
            if (auto scripted = m_commandAnswers.find(command.code); scripted != m_commandAnswers.end()) {
                // Copied before the erase, which destroys the entry. A script serves once, and its
                // handler is skipped: a scripted 'E' erases nothing and a scripted 'S' starts
                // nothing.
                const std::optional<SimBytes> answer = scripted->second;
                m_commandAnswers.erase(scripted);
                // 'E' stays out of this list here as it does in BootErase, so the list reads the
                // same with or without a script.
                if (command.code != 'E') m_bootCommands.push_back(command.code);
                return answer ? Now(*answer) : SimAnswer{};
            }
            return (this->*command.answer)(frame);
        }
        // No command matched, so the unit was cut by a record length and is a record.
        return BootRecord(frame);
    }
    for (const Command& command : kCommands)
        if (command.code == At(frame, 3)) return (this->*command.answer)(frame);
    Log().AddError("no sub-command " + HexByte(At(frame, 3)), frame);
    return {};
}

void CSimLengthFramed::ShapeAnswer(const SimBytes& frame, SimAnswer& answer) {
    // Silence cannot be spoiled, and it uses up none of the ordered faults.
    if (answer.empty()) return;
    if (m_wrongStarts > 0) {
        --m_wrongStarts;
        if (!answer.front().bytes.empty()) answer.front().bytes.front() = m_wrongStart;
    }
    if (m_extraFrames > 0) {
        --m_extraFrames;
        // The extra bytes follow the last chunk, outside the length the answer frame announces.
        answer.back().bytes.insert(answer.back().bytes.end(), m_extraBytes.begin(), m_extraBytes.end());
    }
    // The split comes last, so it cuts an answer that already has its wrong start byte and, if it
    // is a single chunk, its extra bytes.
    if (m_bSplitNext) {
        m_bSplitNext = false;
        SimBytes& first = answer.front().bytes;
        // An answer too short to cut goes out whole, yet the order is spent. With a split after 2,
        // an answer of 5 bytes becomes 2 bytes and, after the gap, 3.
        if (first.size() > m_splitAfter) {
            CSimChunk rest{SimBytes(first.begin() + static_cast<std::ptrdiff_t>(m_splitAfter), first.end()),
                           m_splitGapMs};
            // The tail was copied above, and the reference is not used after the insert, which may
            // move the chunks.
            first.resize(m_splitAfter);
            answer.insert(answer.begin() + 1, std::move(rest));
        }
    }
}

// Bytes left over when the test is checked mean that the program sent an incomplete unit or a
// wrong length. They are cleared so that they are reported once.
void CSimLengthFramed::OnVerify() {
    if (m_pending.empty()) return;
    Log().AddError("the last " + std::to_string(m_pending.size()) + " bytes are not a whole " +
                       (m_bBootMode ? "boot-loader command or record" : "frame"),
                   m_pending);
    m_pending.clear();
}

// ---- identification and link --------------------------------------------------------------------

SimAnswer CSimLengthFramed::Identify(const SimBytes&) {
    return Data(Text(m_identity.identifyReply));
}

SimAnswer CSimLengthFramed::Version(const SimBytes&) { return Data(SimBigEndian(m_identity.versionWord, 2)); }

SimAnswer CSimLengthFramed::Revision(const SimBytes&) { return Data({m_identity.revision}); }

SimAnswer CSimLengthFramed::SerialNumber(const SimBytes&) { return Data(SimBigEndian(m_identity.serialNumber, 4)); }

SimAnswer CSimLengthFramed::LongParameter(const SimBytes&) { return Data(SimBigEndian(m_identity.longParameter, 3)); }

SimAnswer CSimLengthFramed::Key(const SimBytes& frame) {
    m_keys.push_back(At(frame, 4));
    return Data({});
}

SimAnswer CSimLengthFramed::Frequency(const SimBytes& frame) {
    // The value is two bytes, high byte first, at offsets 4 and 5, behind the head and the
    // command.
    m_frequencies.push_back(static_cast<WORD>(SimFromBigEndian(frame, 4, 2)));
    return Data({});
}

SimAnswer CSimLengthFramed::CommandD(const SimBytes& frame) {
    m_dBytes.push_back(At(frame, 4));
    return Data({});
}

SimAnswer CSimLengthFramed::RawCommand(const SimBytes& frame) {
    m_rawCommands.push_back({At(frame, 4), At(frame, 5), At(frame, 6), At(frame, 7)});
    return Data({});
}

SimAnswer CSimLengthFramed::Acknowledge(const SimBytes&) { return Data({}); }

SimAnswer CSimLengthFramed::Ack06(const SimBytes&) { return Data({kLfAck}); }

SimAnswer CSimLengthFramed::PrepareUpgrade(const SimBytes&) {
    // The mode changes at once, but the acknowledgement still goes out as an application frame.
    EnterBootMode();
    return Data({kLfAck});
}

// Sets the starting state of the boot loader and forgets where the second processor's image began.
// Records and flash contents kept so far stay.
void CSimLengthFramed::EnterBootMode() {
    m_bBootMode = true;
    m_bSecondListening = m_identity.secondBootListening;
    m_secondFirstAddress.reset();
}

SimAnswer CSimLengthFramed::Statistics(const SimBytes&) {
    // The block is a two-byte marker followed by the counters, four bytes each, high byte first.
    SimBytes block = SimBigEndian(m_identity.statisticsMarker, 2);
    for (DWORD counter : m_identity.statistics) {
        const SimBytes bytes = SimBigEndian(counter, 4);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    return Data(block);
}

// ---- files --------------------------------------------------------------------------------------

SimBytes CSimLengthFramed::DirectoryEntries() {
    SimBytes entries;
    for (const CSimItemKey& key : m_files.List()) {
        entries.insert(entries.end(), {key.category, key.number});
        // Entries of these two kinds are four bytes long, the others two, so a reader must look at
        // the kind to find the next entry.
        if (key.category == 4 || key.category == 20) {
            SimBytes extra = m_files.DirectoryBytes(key);
            // Pads short extra bytes with 0 and cuts long ones: file 4, 1 with the single byte 07
            // is listed as 04 01 07 00.
            extra.resize(kDirectoryBytes, 0);
            entries.insert(entries.end(), extra.begin(), extra.end());
        }
    }
    if (m_oddDirectories > 0) {
        --m_oddDirectories;
        entries.push_back(m_oddExtra);
    }
    if (m_cutDirectories > 0) {
        --m_cutDirectories;
        // A cut longer than the list leaves it empty instead of wrapping below zero. If an odd
        // byte was ordered too, the cut takes that one first.
        entries.resize(entries.size() > m_directoryCut ? entries.size() - m_directoryCut : 0);
    }
    return entries;
}

SimAnswer CSimLengthFramed::Directory(const SimBytes&) { return Data(DirectoryEntries()); }

SimAnswer CSimLengthFramed::ReadFile(const SimBytes& frame) {
    // (kind, index, 0) from the file readers, (a, b) from the block read.
    if (frame.size() == 7 && At(frame, 6) != 0) Log().AddError("a file read whose third byte is not 0", frame);
    // Six bytes are the head, the command and a two-byte file name; the seventh is the optional
    // third parameter. Another length is logged but still answered.
    if (frame.size() != 6 && frame.size() != 7)
        Log().AddError("a file read of " + std::to_string(frame.size()) + " bytes", frame);
    // Comes before the lookup, so a read of a file that does not exist also uses up an ordered
    // failure. The failure is an empty answer frame or silence, as the test chose.
    if (m_failedReads > 0) {
        --m_failedReads;
        return m_bFailedReadsEmpty ? Data({}) : SimAnswer{};
    }
    std::optional<SimBytes> image = m_files.Get({At(frame, 4), At(frame, 5)});
    if (!image) return Data({});
    // A missing or empty file does not use up a change. The flip goes to m_changedAt or, past the
    // end, to the last byte: position 10 in a file of 4 bytes changes byte 3. Inverting all bits
    // makes sure the byte differs, and the stored file is untouched, since the image is a copy.
    if (m_changedReads > 0 && !image->empty()) {
        --m_changedReads;
        (m_changedAt < image->size() ? (*image)[m_changedAt] : image->back()) ^= 0xFF;
    }
    return Data(*image);
}

SimAnswer CSimLengthFramed::EraseFile(const SimBytes& frame) {
    // The missing comma goes to the log; the erase is carried out all the same.
    if (At(frame, 6) != ',') Log().AddError("an erase without ',' after the file", frame);
    return Data({static_cast<BYTE>(m_files.Erase({At(frame, 4), At(frame, 5)}) ? 1 : 0)});
}

// 'r', the length, 0x80, the offset and ',' before the data.
constexpr size_t kWriteFrameHead = 7;

SimAnswer CSimLengthFramed::Write(const SimBytes& frame) {
    if (At(frame, 6) != ',') Log().AddError("a write without ',' after the offset", frame);
    // Writes with less data than the limit are taken and counted nowhere. With one refusal ordered
    // after two taken and a limit of 16, short writes pass freely, the first two of 16 or more
    // bytes are taken, and the third is refused.
    if (frame.size() < kWriteFrameHead + m_refusedWriteBytes) {
    } else if (m_takenBeforeRefusedWrites > 0) {
        --m_takenBeforeRefusedWrites;
    } else if (m_refusedWrites > 0) {
        --m_refusedWrites;
        // A refusal is an answer without data, where a taken write gets its offset back. Nothing
        // is staged.
        return Data({});
    }
    const uint32_t offset = SimFromBigEndian(frame, 4, 2);
    // Written data are only staged. They become a file with a commit and are discarded by a drop.
    m_files.Stage(offset, Tail(frame, 7));
    return Data(SimBigEndian(offset, 2));
}

// An image carries its own name in its first bytes. Both ways of storing, the commit and the end
// of a paged transfer, come through here.
void CSimLengthFramed::PutImage(const SimBytes& image) {
    if (!m_files.PutUnderFirstBytes(image)) Log().AddError("an image too short to name its file", image);
}

SimAnswer CSimLengthFramed::Commit(const SimBytes& frame) {
    // Taking the staged image also empties the stage, so a second commit without new writes is an
    // error and answers 00 00.
    const std::optional<SimBytes> image = m_files.TakeStaged();
    if (!image) {
        Log().AddError("a commit with nothing written", frame);
        return Data({0, 0});
    }
    PutImage(*image);
    // The first two bytes, the kind and number the image is filed under, go back as confirmation.
    return Data({At(*image, 0), At(*image, 1)});
}

SimAnswer CSimLengthFramed::Drop(const SimBytes&) {
    m_files.DropStaged();
    return Data({});
}

SimAnswer CSimLengthFramed::BeginImage(const SimBytes&) {
    m_files.BeginPaged();
    return Data({0x01, 0x04});
}

SimAnswer CSimLengthFramed::ImagePage(const SimBytes& frame) {
    if (frame.size() != kPageFrameLength)
        Log().AddError("a page frame of " + std::to_string(frame.size()) + " bytes", frame);
    // The pages to be taken first are counted down before the refusals. After RefusePagesNext(1,
    // 2) two pages are stored, the third is refused, and the fourth is stored again.
    if (m_takenBeforeRefusals > 0) {
        --m_takenBeforeRefusals;
    } else if (m_refusedPages > 0) {
        --m_refusedPages;
        return Data({kLfRefused});
    }
    // The page number is in bytes 4 and 5 and the data begin at byte 6. A page outside a transfer
    // is logged and still acknowledged.
    if (!m_files.PlacePage(SimFromBigEndian(frame, 4, 2), Tail(frame, 6)))
        Log().AddError("a page with no image transfer begun", frame);
    return Data({kLfAck});
}

SimAnswer CSimLengthFramed::EndImage(const SimBytes& frame) {
    if (!m_files.HasPaged()) {
        Log().AddError("an image end with no image transfer begun", frame);
        return Data({0, 0});
    }
    const SimBytes paged = m_files.Paged();
    // Whole pages arrive, so the image's own length field decides where it ends and the padding
    // begins.
    const size_t length = LfImageLength(paged);
    if (length > paged.size()) {
        Log().AddError("an image whose length field claims " + std::to_string(length) + " bytes where " +
                           std::to_string(paged.size()) + " came",
                       frame);
    }
    // The HasPaged check at the top is what allows the result to be dereferenced. The answer is
    // the length found in the image, not the number of bytes that came.
    PutImage(*m_files.EndPaged(length));
    return Data(SimBigEndian(static_cast<uint32_t>(length), 2));
}

SimAnswer CSimLengthFramed::FlashOperation(const SimBytes& frame) {
    m_flashOps.push_back(At(frame, 4));
    // The operations are all recorded and answered with 01, but this one alone has an effect: it
    // removes the stored files.
    if (At(frame, 4) == kEraseFlash) m_files.Clear();
    return Data({0x01});
}

SimAnswer CSimLengthFramed::Cell(const SimBytes& frame) {
    auto it = m_cells.find({At(frame, 4), At(frame, 5), At(frame, 6), At(frame, 7)});
    // A cell the test has not set answers with no data and is not an error.
    return Data(it == m_cells.end() ? SimBytes{} : it->second);
}

// ---- byte memory --------------------------------------------------------------------------------

SimAnswer CSimLengthFramed::ReadMemory(const SimBytes& frame) {
    // The address is three bytes, high byte first. A frame that ends after it reads one byte;
    // otherwise byte 7 is the count.
    return Data(m_memory.Read(SimFromBigEndian(frame, 4, 3), frame.size() > 7 ? At(frame, 7) : 1));
}

SimAnswer CSimLengthFramed::WriteMemory(const SimBytes& frame) {
    if (At(frame, 7) != ',') Log().AddError("a memory write without ',' after the address", frame);
    const SimBytes data = Tail(frame, 8);
    // Bytes 4 to 6 are the address, byte 7 the comma, and the data start at byte 8. The answer
    // counts them: three data bytes give 00 03.
    m_memory.Write(SimFromBigEndian(frame, 4, 3), data);
    return Data(SimBigEndian(static_cast<uint32_t>(data.size()), 2));
}

// ---- screen -------------------------------------------------------------------------------------

CSimLfScreen CSimLengthFramed::Screen() const {
    // Builds the picture from the same three identity fields as ScreenPart, so a test can compare
    // what the program received with it.
    auto lock = Lock();
    return CSimLfScreen(m_identity.modelCode, m_identity.screenTrueColour, m_identity.screenSizeField);
}

SimAnswer CSimLengthFramed::CaptureKind(const SimBytes&) { return Data({m_identity.captureKind}); }

SimAnswer CSimLengthFramed::ScreenPart(const SimBytes& frame) {
    // The picture is made anew for each part. Changing the identity between two parts would mix
    // two pictures in one transfer.
    const CSimLfScreen screen(m_identity.modelCode, m_identity.screenTrueColour, m_identity.screenSizeField);
    switch (At(frame, 4)) {
    case kScreenHeader:
        return Data(screen.Header());
    case kScreenPalette:
        return Data(screen.Palette());
    case kScreenLine: {
        const size_t line = SimFromBigEndian(frame, 5, 2);
        std::optional<SimBytes> part = screen.LinePart(line, At(frame, 7));
        if (!part) {
            Log().AddError("line " + std::to_string(line) + " part " + std::to_string(At(frame, 7)) +
                               " is outside the picture",
                           frame);
            return Data({});
        }
        if (m_shortLines > 0) {
            --m_shortLines;
            // The line is shortened before it is framed, so the length field agrees with it and
            // the program must notice a line one byte too short.
            part->pop_back();
        }
        return Data(*part);
    }
    default:
        Log().AddError("no screen part " + HexByte(At(frame, 4)), frame);
        return {};
    }
}

SimAnswer CSimLengthFramed::WholeScreen(const SimBytes& frame) {
    const uint32_t size = SimLfWholeScreenSize(m_identity.modelCode);
    if (size == 0) {
        Log().AddError("model " + std::to_string(m_identity.modelCode) + " has no whole-screen transfer", frame);
        return {};
    }
    const SimBytes bitmap = SimLfWholeScreen(size);
    // First an answer frame without data, then the bare bitmap in chunks that have no head of
    // their own. The receiver has to know the size from elsewhere.
    SimAnswer answer = Data({});
    for (size_t at = 0; at < bitmap.size(); at += kLfWholeScreenChunk) {
        // The last chunk holds whatever is left and may be shorter.
        const size_t end = std::min(bitmap.size(), at + kLfWholeScreenChunk);
        answer.push_back({SimBytes(bitmap.begin() + static_cast<std::ptrdiff_t>(at),
                                   bitmap.begin() + static_cast<std::ptrdiff_t>(end)),
                          0});
    }
    return answer;
}

// ---- boot loader --------------------------------------------------------------------------------

SimAnswer CSimLengthFramed::Banner(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    size_t length = SimLfBannerLength(m_identity.modelCode);
    if (m_wrongBanners > 0) {
        --m_wrongBanners;
        length = m_wrongBannerLength;
    }
    SimBytes banner(m_identity.bootBanner.begin(), m_identity.bootBanner.end());
    // Fills up with blanks or cuts. The VY text has 22 characters and becomes 26, the other has 15
    // and becomes 19, and a wrong length ordered by the test works the same way.
    banner.resize(length, ' ');
    return Now(banner);
}

SimAnswer CSimLengthFramed::BootL(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    // The second processor answers with one byte, the main boot loader with two, so the length of
    // the answer tells who is listening.
    if (m_bSecondListening) return Now({kBootAnswerToL});
    return Now({kBootAnswerToL, m_identity.bootSecondByte});
}

SimAnswer CSimLengthFramed::BootProbe(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    // Only the second processor answers the probe; the main boot loader stays silent.
    if (m_bSecondListening) return Now({kBootAnswerToL});
    return {};
}

SimAnswer CSimLengthFramed::BootVersion(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    return Now(SimBigEndian(m_identity.secondBootVersion, kVersionBytes));
}

SimAnswer CSimLengthFramed::BootC(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    m_bSecondListening = true;
    // The next record counts as the first of a new image, whose address KeepSecondRecord remembers
    // to recognise the end.
    m_secondFirstAddress.reset();
    return Now({kLfAck});
}

SimAnswer CSimLengthFramed::BootStart(const SimBytes& unit) {
    m_bootCommands.push_back(unit.front());
    if (m_bSecondListening && unit.front() == 'S') {
        // The second processor starts; the main boot loader waits for its own start byte, or the
        // whole instrument starts.
        m_bSecondListening = false;
        // Where the main boot loader waits, boot mode goes on and a further start byte is needed;
        // elsewhere this one 'S' starts the whole instrument and is counted.
        if (!m_identity.mainWaitsAfterSecond) {
            m_bBootMode = false;
            ++m_starts;
        }
        return {{{kLfAck}, m_identity.bootStartDelayMs}};
    }
    // With the main boot loader listening, model 55 starts on 'S' and model 37 on 'G'. The wrong
    // letter is logged, gets no answer and leaves boot mode on.
    const BYTE expected = SimLfIsVyLine(m_identity.modelCode) ? 'S' : 'G';
    if (unit.front() != expected) {
        Log().AddError(std::string("a start byte '") + static_cast<char>(unit.front()) + "' where model " +
                           std::to_string(m_identity.modelCode) + " starts on '" + static_cast<char>(expected) + "'",
                       unit);
        return {};
    }
    m_bBootMode = false;
    ++m_starts;
    return {{{kLfAck}, m_identity.bootStartDelayMs}};
}

SimAnswer CSimLengthFramed::BootErase(const SimBytes& unit) {
    DWORD value = 0;
    // The value comes low byte first, so the loop runs from byte 4 down to byte 1: 45 00 10 00 00
    // gives 1000 hex, or 4096. It ends at 0 without wrapping the unsigned index.
    for (size_t i = kBootEraseUnit - 1; i >= 1; --i) value = (value << 8) | unit[i];
    m_eraseValues.push_back(value);
    // The erase is the main boot loader's: it listens from now on.
    m_bSecondListening = false;
    // Emptying the map also restarts the check for addresses written twice, so a repeated upgrade
    // after a new erase is accepted.
    m_mainFlash.clear();
    m_bMainErased = true;
    // The acknowledgement follows only after the erase time, while the state above has changed
    // already.
    return {{{kLfAck}, m_identity.eraseMs}};
}

SimAnswer CSimLengthFramed::BootRecord(const SimBytes& unit) {
    // Arrivals count from 0 and include records that are refused or left unanswered, so a record
    // sent again has a new number.
    const size_t arrival = m_recordsArrived++;
    if (m_recordHook) m_recordHook(arrival);
    if (auto scripted = m_recordAnswers.find(arrival); scripted != m_recordAnswers.end()) {
        const std::optional<SimBytes> answer = scripted->second;
        // A scripted record is kept only if the script acknowledges it; with another answer or
        // silence the program has to send it again.
        if (answer && *answer == SimBytes{kLfAck}) KeepBootRecord(unit);
        return answer ? Now(*answer) : SimAnswer{};
    }
    // The loop does not stop at a match, so the counters of the other entries for this letter keep
    // step. A fault for the third 'Q' sees 1, 2, 3, fires once and is passed after that. Records
    // answered by a script above are not counted.
    const RecordFault* fault = nullptr;
    for (RecordFault& f : m_recordFaults)
        if (f.letter == unit.front() && ++f.seen == f.occurrence) fault = &f;
    if (fault) {
        // With kept set, the record is stored although its answer is spoiled, as when just the
        // acknowledgement gets lost. A repeat of it then reaches flash that is already written.
        if (fault->kept) KeepBootRecord(unit);
        return fault->answer;
    }
    // Without a letter, records of all kinds use up the refusals; with one, the others pass
    // untouched.
    if (m_refusedRecords > 0 && (!m_refusedLetter || unit.front() == *m_refusedLetter)) {
        --m_refusedRecords;
        return Now({kLfRefused});
    }
    KeepBootRecord(unit);
    return Now({kLfAck});
}

void CSimLengthFramed::KeepBootRecord(const SimBytes& unit) {
    // The raw log takes each kept record, also those that the sorting below ignores.
    m_bootRecords.push_back(unit);
    if (m_bSecondListening) return KeepSecondRecord(unit);
    // Comes before the length check, because a main record is stored with whatever length it has
    // and not as one page.
    if (unit.front() == 'P') return KeepMainRecord(unit);
    if (unit.size() < kBootRecordHead + kLfPageSize) return;
    // Low byte first. The top byte is widened to DWORD before the shift, as shifting it by 24 in
    // an int could reach the sign bit.
    const DWORD number = static_cast<DWORD>(unit[1] | unit[2] << 8 | unit[3] << 16 | static_cast<DWORD>(unit[4]) << 24);
    // One page behind the head is taken; bytes that a longer record has after it are left out.
    const SimBytes data(unit.begin() + kBootRecordHead, unit.begin() + kBootRecordHead + kLfPageSize);
    if (unit.front() == 'Q') {
        // This number is no page but marks the start: older pages are dropped. Pages that come
        // before the first start are ignored, and a page sent twice simply replaces the earlier
        // one.
        if (number == kBootStartNumber) {
            m_bLanguageStarted = true;
            m_languagePages.clear();
        } else if (m_bLanguageStarted) {
            m_languagePages[number] = data;
        }
    } else if (unit.front() == 'F') {
        if (number == kBootStartNumber) {
            // In a start record the first data byte names the sector to erase.
            const BYTE sector = unit[kBootRecordHead];
            m_fpgaErased.push_back(sector);
            // The list above keeps the order and repeats for the test; this set answers whether a
            // sector has been erased.
            m_fpgaSectorErased.insert(sector);
            // A sector is 256 pages: erasing sector 2 removes pages 512 to 767, which may then be
            // written again without being reported as doubled.
            for (DWORD page = sector * 256u; page < (sector + 1u) * 256u; ++page) m_fpgaPages.erase(page);
        } else if (m_fpgaErased.empty()) {
            // Not an FPGA upgrade: nothing was erased for it.
        } else if (const DWORD sector = number >> 8; sector > 0xFF || !m_fpgaSectorErased.count(static_cast<BYTE>(sector))) {
            // The sector is the page number without its low eight bits, so page 0312 hex lies in
            // sector 3. Numbers above FF hex are caught before the cast to a byte, which would
            // turn sector 103 hex into 3.
            Log().AddError("an FPGA page " + std::to_string(number) + " in a sector not erased", unit);
        } else if (m_fpgaPages.count(number)) {
            Log().AddError("an FPGA page written twice since its sector was erased", unit);
        } else {
            m_fpgaPages[number] = data;
        }
    }
}

namespace {

// Gives the 32-bit address in bytes 1 to 4, low byte first. The unit must have at least five
// bytes.
DWORD RecordAddress(const SimBytes& unit) {
    return static_cast<DWORD>(unit[1] | unit[2] << 8 | unit[3] << 16 | static_cast<DWORD>(unit[4]) << 24);
}

}  // namespace

void CSimLengthFramed::KeepMainRecord(const SimBytes& unit) {
    const DWORD address = RecordAddress(unit);
    if (!m_bMainErased) {
        // Not a firmware upgrade: nothing was erased for it.
    } else if (m_mainFlash.count(address)) {
        // The contents written first are kept. Flash takes new data only after an erase, so a
        // doubled address points to a repeat the program should not have sent.
        Log().AddError("main flash address " + std::to_string(address) + " written twice since the erase", unit);
    } else {
        m_mainFlash[address] = Tail(unit, kBootRecordHead);
    }
}

void CSimLengthFramed::KeepSecondRecord(const SimBytes& unit) {
    const DWORD address = RecordAddress(unit);
    const SimBytes data = Tail(unit, kBootRecordHead);
    if (!m_secondFirstAddress) {
        // The first record goes on to be stored below; its address is remembered because its
        // return marks the end of the image.
        m_secondFirstAddress = address;
    } else if (address == *m_secondFirstAddress) {
        // The first record again, whole: the image is complete. On the VY line the main boot
        // loader takes over again.
        m_secondFlash[address] = data;
        // On the other models the second processor keeps listening until an 'S' or an 'E' comes.
        if (SimLfIsVyLine(m_identity.modelCode)) m_bSecondListening = false;
        return;
    }
    if (m_secondFlash.count(address)) {
        // Only the first address may come twice. For another one the earlier data stay and the new
        // are dropped.
        Log().AddError("second processor address " + std::to_string(address) + " written twice", unit);
        return;
    }
    m_secondFlash[address] = data;
}

// ---- the test's side ----------------------------------------------------------------------------

void CSimLengthFramed::SetIdentity(CSimLfIdentity identity) { SetLocked(m_identity, std::move(identity)); }

CSimLfIdentity CSimLengthFramed::Identity() const { return Locked(m_identity); }

void CSimLengthFramed::SetCell(BYTE a, BYTE b, BYTE c, BYTE d, const SimBytes& data) {
    auto lock = Lock();
    m_cells[{a, b, c, d}] = data;
}

SimBytes CSimLengthFramed::Keys() const { return Locked(m_keys); }

std::vector<WORD> CSimLengthFramed::Frequencies() const { return Locked(m_frequencies); }

SimBytes CSimLengthFramed::DBytes() const { return Locked(m_dBytes); }

std::vector<SimBytes> CSimLengthFramed::RawCommands() const { return Locked(m_rawCommands); }

SimBytes CSimLengthFramed::FlashOperations() const { return Locked(m_flashOps); }

void CSimLengthFramed::SetBootMode(bool on) {
    auto lock = Lock();
    // Bytes waiting for the rest of a unit would be cut by the rules of the other mode, so they
    // are reported and dropped before the switch.
    if (!m_pending.empty()) {
        Log().AddError("the mode changed with " + std::to_string(m_pending.size()) + " bytes not taken", m_pending);
        m_pending.clear();
    }
    if (on) {
        EnterBootMode();
    } else {
        // Leaving boot mode this way is no start: m_starts goes up only for a start byte.
        m_bBootMode = false;
    }
}

bool CSimLengthFramed::InBootMode() const { return Locked(m_bBootMode); }

std::vector<SimBytes> CSimLengthFramed::BootRecords() const { return Locked(m_bootRecords); }

std::vector<DWORD> CSimLengthFramed::EraseValues() const { return Locked(m_eraseValues); }

void CSimLengthFramed::WrongStartNext(int frames, BYTE start) {
    // The count and the byte are set in one call, so the fault is not armed with the byte of an
    // earlier order. The setters below with several fields work the same way.
    SetLocked(std::tie(m_wrongStarts, m_wrongStart), std::tuple(frames, start));
}

void CSimLengthFramed::SplitNextAnswer(size_t firstBytes, DWORD gapMs) {
    SetLocked(std::tie(m_bSplitNext, m_splitAfter, m_splitGapMs), std::tuple(true, firstBytes, gapMs));
}

void CSimLengthFramed::ExtraBytesNext(SimBytes extra, int frames) {
    SetLocked(std::tie(m_extraBytes, m_extraFrames), std::tuple(std::move(extra), frames));
}

void CSimLengthFramed::FailFileReadsNext(int times, bool empty) {
    SetLocked(std::tie(m_failedReads, m_bFailedReadsEmpty), std::tuple(times, empty));
}

void CSimLengthFramed::RefusePagesNext(int times, int takenFirst) {
    SetLocked(std::tie(m_refusedPages, m_takenBeforeRefusals), std::tuple(times, takenFirst));
}

void CSimLengthFramed::ChangeReadBacksNext(int times, size_t at) {
    SetLocked(std::tie(m_changedReads, m_changedAt), std::tuple(times, at));
}

void CSimLengthFramed::RefuseWritesNext(int times, int takenFirst, size_t leastBytes) {
    SetLocked(std::tie(m_refusedWrites, m_takenBeforeRefusedWrites, m_refusedWriteBytes),
              std::tuple(times, takenFirst, leastBytes));
}

void CSimLengthFramed::OddDirectoryNext(int times, BYTE extra) {
    SetLocked(std::tie(m_oddDirectories, m_oddExtra), std::tuple(times, extra));
}

void CSimLengthFramed::CutDirectoryNext(int times, size_t bytes) {
    SetLocked(std::tie(m_cutDirectories, m_directoryCut), std::tuple(times, bytes));
}

void CSimLengthFramed::ShortScreenLinesNext(int times) { SetLocked(m_shortLines, times); }

void CSimLengthFramed::WrongBannerNext(int times, size_t length) {
    SetLocked(std::tie(m_wrongBanners, m_wrongBannerLength), std::tuple(times, length));
}

void CSimLengthFramed::RefuseBootRecordsNext(int times, std::optional<BYTE> letter) {
    SetLocked(std::tie(m_refusedRecords, m_refusedLetter), std::tuple(times, letter));
}

void CSimLengthFramed::AnswerBootCommandNext(BYTE command, std::optional<SimBytes> answer) {
    auto lock = Lock();
    // One script is held for each command; a second call before the first was used replaces it. An
    // empty optional means silence.
    m_commandAnswers[command] = std::move(answer);
}

void CSimLengthFramed::OnBootCommand(std::function<void(BYTE command)> hook) { SetLocked(m_commandHook, std::move(hook)); }

void CSimLengthFramed::OnBootRecord(std::function<void(size_t arrival)> hook) { SetLocked(m_recordHook, std::move(hook)); }

void CSimLengthFramed::AnswerBootRecordsAt(std::map<size_t, std::optional<SimBytes>> answers) {
    // Replaces the whole map. Its keys are arrival numbers counted over all records so far, not
    // from this call.
    SetLocked(m_recordAnswers, std::move(answers));
}

void CSimLengthFramed::AnswerBootRecordWith(BYTE letter, int occurrence, SimAnswer answer, bool kept) {
    auto lock = Lock();
    // Entries add up, and each has its own count of records seen, so records that came before the
    // call do not count towards the occurrence.
    m_recordFaults.push_back({.letter = letter, .occurrence = occurrence, .answer = std::move(answer), .kept = kept});
}

SimBytes CSimLengthFramed::LanguageArea() {
    auto lock = Lock();
    SimBytes area;
    if (m_languagePages.empty()) return area;
    // The map is sorted by page number, so its last key is the highest page.
    const DWORD highest = m_languagePages.rbegin()->first;
    for (DWORD page = 0; page <= highest; ++page) {
        const auto found = m_languagePages.find(page);
        if (found == m_languagePages.end()) {
            Log().AddError("language page " + std::to_string(page) + " never came", {});
            // The gap is filled with a page of FF so that later pages keep their offsets. With
            // pages 0 and 2 written, the result is three pages and the log names page 1.
            area.insert(area.end(), kLfPageSize, 0xFF);
        } else {
            area.insert(area.end(), found->second.begin(), found->second.end());
        }
    }
    return area;
}

SimBytes CSimLengthFramed::FpgaFlash(DWORD firstPage, size_t count) const {
    auto lock = Lock();
    SimBytes bytes(count, 0xFF);
    for (size_t i = 0; i < count; ++i) {
        // The quotient picks the page and the remainder the byte in it, so a count need not end on
        // a page border. Pages not written read as FF.
        const auto page = m_fpgaPages.find(firstPage + static_cast<DWORD>(i / kLfPageSize));
        if (page != m_fpgaPages.end()) bytes[i] = page->second[i % kLfPageSize];
    }
    return bytes;
}

std::vector<BYTE> CSimLengthFramed::FpgaErasedSectors() const { return Locked(m_fpgaErased); }

namespace {

// `count` bytes from the address of records kept by their addresses; 0xFF where none wrote.
SimBytes FlashBytes(const std::map<DWORD, SimBytes>& records, DWORD address, size_t count) {
    SimBytes bytes(count, 0xFF);
    for (const auto& [at, data] : records) {
        for (size_t i = 0; i < data.size(); ++i) {
            // Computed in 64 bits, so a record near the top of the 32-bit range does not wrap
            // round to low addresses.
            const uint64_t where = static_cast<uint64_t>(at) + i;
            // Records may stick out of the window at either end. For address 100 hex and count 4,
            // a record of four bytes at FE puts its last two bytes into positions 0 and 1.
            if (where >= address && where < address + count) bytes[where - address] = data[i];
        }
    }
    return bytes;
}

}  // namespace

SimBytes CSimLengthFramed::MainFlash(DWORD address, size_t count) const {
    auto lock = Lock();
    return FlashBytes(m_mainFlash, address, count);
}

SimBytes CSimLengthFramed::SecondFlash(DWORD address, size_t count) const {
    auto lock = Lock();
    return FlashBytes(m_secondFlash, address, count);
}

namespace {

size_t WrittenLength(const std::map<DWORD, SimBytes>& records) {
    size_t length = 0;
    // This is the end of the furthest record measured from address 0, so gaps count as well. The
    // maximum is needed because a long record can end behind one that starts later.
    for (const auto& [at, data] : records) length = std::max(length, static_cast<size_t>(at) + data.size());
    return length;
}

}  // namespace

size_t CSimLengthFramed::MainFlashLength() const {
    auto lock = Lock();
    return WrittenLength(m_mainFlash);
}

size_t CSimLengthFramed::SecondFlashLength() const {
    auto lock = Lock();
    return WrittenLength(m_secondFlash);
}

size_t CSimLengthFramed::FpgaFlashLength(DWORD firstPage) const {
    auto lock = Lock();
    // Ends early when nothing lies at or above firstPage, as the unsigned subtraction below would
    // wrap.
    if (m_fpgaPages.empty() || m_fpgaPages.rbegin()->first < firstPage) return 0;
    // Both ends count: with firstPage 512 and the highest page 514, the length is three pages,
    // including pages in between that were not written.
    return (m_fpgaPages.rbegin()->first - firstPage + 1) * kLfPageSize;
}

bool CSimLengthFramed::SecondListening() const { return Locked(m_bSecondListening); }

SimBytes CSimLengthFramed::BootCommands() const { return Locked(m_bootCommands); }

int CSimLengthFramed::Starts() const { return Locked(m_starts); }
