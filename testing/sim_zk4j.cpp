/*
 * Answers a protocol whose command code stands in byte 1 of each frame. OnBytes takes out 'X'
 * bytes that come between frames and leaves the framing of the rest to CSimControlByte; Reply
 * first applies the armed silences and then finds the handler in kCommands. The handlers share two
 * stores: items, which Write stages and Commit files before ReadItem and Directory can see them,
 * and memory, which the memory commands and the flash erase work on. Other commands are recorded
 * or counted for the test to read back.
 */
#include "testing/sim_zk4j.h"

#include <algorithm>

#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr size_t kCellsPerRow = 21;
constexpr BYTE kComma = ',';
constexpr BYTE kKernelEnd = 'X';
constexpr BYTE kKernelAck = 0x06;
constexpr BYTE kEraseFirst = 7;
constexpr BYTE kEraseSecond = 8;

struct ModelReply {
    int code;
    const char* reply;
};
const ModelReply kModelReplies[] = {
    {6, "ZK4"}, {9, "ZK8J"}, {8, "ZK7J"}, {16, "ZK8R"}, {17, "ZV31"}, {29, "ZV31J"}, {14, "ZV35J"}, {15, "ZV35K"},
};

}  // namespace

// A code that is not in the table keeps the default identify reply of CSimZk4jIdentity.
CSimZk4jIdentity Zk4jIdentityOf(int modelCode) {
    CSimZk4jIdentity identity;
    for (const ModelReply& m : kModelReplies)
        if (m.code == modelCode) identity.identifyReply = m.reply;
    return identity;
}

// Reply takes the first row whose code matches, so codes must be unique. A new command needs a row
// here and a handler that takes the whole frame, with its parameters from byte 2 on.
const CSimZk4j::Command CSimZk4j::kCommands[] = {
    {.code = 'r', .name = "identify", .answer = &CSimZk4j::Identify},
    {.code = 's', .name = "version", .answer = &CSimZk4j::Version},
    {.code = 't', .name = "revision", .answer = &CSimZk4j::Revision},
    {.code = 'e', .name = "serial number", .answer = &CSimZk4j::SerialNumber},
    {.code = 'n', .name = "key", .answer = &CSimZk4j::Key},
    {.code = 'd', .name = "command d", .answer = &CSimZk4j::DCommand},
    {.code = 0x8B, .name = "command 8B", .answer = &CSimZk4j::Command8B},
    {.code = 0x83, .name = "flash operation", .answer = &CSimZk4j::FlashOperation},
    {.code = 0x60, .name = "frame length", .answer = &CSimZk4j::Acknowledge},
    {.code = '{', .name = "directory", .answer = &CSimZk4j::Directory},
    {.code = 0x86, .name = "capture screen", .answer = &CSimZk4j::Screen},
    {.code = '~', .name = "long parameter", .answer = &CSimZk4j::LongParameter},
    {.code = 'g', .name = "ready", .answer = &CSimZk4j::Acknowledge},
    {.code = 0x81, .name = "commit", .answer = &CSimZk4j::Commit},
    {.code = 0x80, .name = "write", .answer = &CSimZk4j::Write},
    {.code = 'j', .name = "write memory", .answer = &CSimZk4j::WriteMemory},
    {.code = 'i', .name = "read memory", .answer = &CSimZk4j::ReadMemory},
    {.code = '}', .name = "erase item", .answer = &CSimZk4j::Erase},
    {.code = 0x85, .name = "read cell", .answer = &CSimZk4j::Cell},
    {.code = '|', .name = "read item", .answer = &CSimZk4j::ReadItem},
    {.code = 'a', .name = "frequency", .answer = &CSimZk4j::Frequency},
    {.code = 0x8E, .name = "command 8E", .answer = &CSimZk4j::Command8E},
    {.code = 0x8F, .name = "data block", .answer = &CSimZk4j::DataBlock},
};

CSimZk4j::CSimZk4j(CSimZk4jIdentity identity) : CSimControlByte(kZk4jLengthCommand), m_identity(std::move(identity)) {}

// Shutdown runs here while the members and handlers of this class still exist.
CSimZk4j::~CSimZk4j() { Shutdown(); }

void CSimZk4j::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    size_t loose = 0;
    // BetweenFrames is asked again for each byte, so an 'X' inside a frame remains data. Two 'X'
    // followed by a frame give two dispatches, and the frame goes on to the base class. The loop
    // ends at the first other byte.
    for (; loose < bytes.size() && bytes[loose] == kKernelEnd && BetweenFrames(); ++loose) Dispatch({kKernelEnd});
    // A call that held nothing but 'X' ends here, while a call with no bytes at all is still
    // passed on, together with its boundary.
    if (loose < bytes.size() || loose == 0)
        CSimControlByte::OnBytes(SimBytes(bytes.begin() + static_cast<std::ptrdiff_t>(loose), bytes.end()), boundary);
}

SimAnswer CSimZk4j::AnswerFrame(const SimBytes& frame) {
    // The lone 'X' has no control-byte framing, so its answer goes out as a bare 06 and skips the
    // base class.
    if (frame == SimBytes{kKernelEnd}) return {{{kKernelAck}, 0}};
    return CSimControlByte::AnswerFrame(frame);
}

std::optional<CSimCbReply> CSimZk4j::Reply(const SimBytes& frame) {
    // The count drops only on frames of the silenced code. Set to 2, two frames are answered, the
    // third finds 0 and gets nothing, and the command stays silent from then on. A silenced frame
    // never reaches its handler, so it changes nothing.
    if (m_silencedCode && *m_silencedCode == At(frame, 1) && m_answeredBeforeSilence-- <= 0) return std::nullopt;
    // Byte 5 is the number of bytes to read. Only reads of more than one fail, so a program that
    // falls back to single bytes still gets its data.
    if (At(frame, 1) == 'i' && At(frame, 5) > 1 && m_failedBlockReads > 0) {
        --m_failedBlockReads;
        return std::nullopt;
    }
    for (const Command& command : kCommands) {
        if (command.code == At(frame, 1)) return (this->*command.answer)(frame);
    }
    Log().AddError("no command " + SimHex({At(frame, 1)}), frame);
    return std::nullopt;
}

// ---- identification and logged commands -------------------------------------------------------

CSimCbReply CSimZk4j::Identify(const SimBytes&) { return CbUntilEnd(Text(m_identity.identifyReply)); }
CSimCbReply CSimZk4j::Version(const SimBytes&) { return CbUntilEnd(SimBigEndian(m_identity.versionWord, 2)); }
CSimCbReply CSimZk4j::Revision(const SimBytes&) { return CbUntilEnd(SimBigEndian(m_identity.revision, 2)); }
CSimCbReply CSimZk4j::SerialNumber(const SimBytes&) { return CbExact(SimBigEndian(m_identity.serialNumber, 2)); }
CSimCbReply CSimZk4j::LongParameter(const SimBytes&) { return CbUntilEnd(SimBigEndian(m_identity.longParameter, 4)); }
CSimCbReply CSimZk4j::Acknowledge(const SimBytes&) { return CbUntilEnd(); }

CSimCbReply CSimZk4j::Key(const SimBytes& frame) {
    m_keys.push_back(At(frame, 2));
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::DCommand(const SimBytes& frame) {
    m_dCommands.push_back(At(frame, 2));
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Frequency(const SimBytes& frame) {
    // Bytes 2 and 3, high byte first.
    m_frequencies.push_back(static_cast<WORD>(SimFromBigEndian(frame, 2, 2)));
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::FlashOperation(const SimBytes& frame) {
    // The erase needs operation 7 followed directly by 8: 7, 8 fills the external window with FF,
    // while 8 alone or 7, 3, 8 does not. Other commands in between do not matter, as only flash
    // operations are listed. The test must come before the push_back, or back() would be the 8
    // itself.
    if (At(frame, 2) == kEraseSecond && !m_flashOperations.empty() && m_flashOperations.back() == kEraseFirst)
        m_memory.Write(kZk4jExternalWindow, SimBytes(kZk4jExternalSize, 0xFF));
    m_flashOperations.push_back(At(frame, 2));
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Command8B(const SimBytes&) {
    ++m_commands8B;
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Command8E(const SimBytes&) {
    ++m_commands8E;
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Screen(const SimBytes& frame) {
    // A wrong parameter is logged, but the screen is sent all the same.
    if (At(frame, 2) != 1) Log().AddError("a screen capture without 1 in byte 2", frame);
    return CbExact(m_identity.screen);
}

// ---- items ------------------------------------------------------------------------------------

CSimCbReply CSimZk4j::Directory(const SimBytes&) {
    SimBytes pairs;
    // Two bytes per item, category then number.
    for (const CSimItemKey& key : m_items.List()) pairs.insert(pairs.end(), {key.category, key.number});
    return {.shape = CbAnswerShape::WordStream, .data = pairs};
}

CSimCbReply CSimZk4j::ReadItem(const SimBytes& frame) {
    // An item that does not exist reads as an empty image, the same answer a failed read gives.
    SimBytes image = m_items.Get({At(frame, 2), At(frame, 3)}).value_or(SimBytes{});
    if (m_failedReads > 0) {
        --m_failedReads;
        image.clear();
    }
    // A failed read has emptied the image by now, so it does not use up a changed one. Inverting
    // the last byte always makes a difference: 12 becomes ED.
    if (m_changedReads > 0 && !image.empty()) {
        --m_changedReads;
        image.back() = static_cast<BYTE>(~image.back());
    }
    // Applied after the change above, so a patch on the last byte wins. Any read uses the patch
    // up, even one that is empty or too short for the offset.
    if (m_readPatch) {
        if (m_readPatch->first < image.size()) image[m_readPatch->first] = m_readPatch->second;
        m_readPatch.reset();
    }
    return {.shape = CbAnswerShape::Counted, .data = image};
}

CSimCbReply CSimZk4j::Erase(const SimBytes& frame) {
    // The missing comma is only logged and the item is erased anyway.
    if (At(frame, 4) != kComma) Log().AddError("an erase without ',' in byte 4", frame);
    m_items.Erase({At(frame, 2), At(frame, 3)});
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Write(const SimBytes& frame) {
    if (At(frame, 4) != kComma) Log().AddError("a write without ',' in byte 4", frame);
    // Bytes 2 and 3 go to the store as a number, and the data start after the comma, at byte 5.
    // Reads do not see them until a commit.
    m_items.Stage(SimFromBigEndian(frame, 2, 2), Tail(frame, 5));
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Commit(const SimBytes& frame) {
    // The commit frame does not name the item; its key comes from the first bytes of the staged
    // image itself. Both failures are logged and still acknowledged, so a test finds them in the
    // log and not in the reply.
    const std::optional<SimBytes> image = m_items.TakeStaged();
    if (!image)
        Log().AddError("a commit with nothing written", frame);
    else if (!m_items.PutUnderFirstBytes(*image))
        Log().AddError("an image too short to name its item", *image);
    return CbUntilEnd();
}

CSimCbReply CSimZk4j::Cell(const SimBytes& frame) {
    // Starting from zeros gives an unknown logger, row or cell a blank answer of full size, and
    // pads short texts.
    SimBytes data(kZk4jCellSize, 0);
    auto logger = m_loggers.find(At(frame, 2));
    const size_t row = At(frame, 3);
    const size_t cell = At(frame, 4);
    // Rows count from 1 and cells from 0, so row 1, cell 20 is the last cell of the first row. The
    // check on row 0 also keeps row - 1 from wrapping around.
    if (logger != m_loggers.end() && row >= 1 && row <= logger->second.size() && cell < kCellsPerRow) {
        const std::vector<std::string>& cells = logger->second[row - 1];
        const std::string text = cell < cells.size() ? cells[cell] : std::string();
        // A longer text is cut to the cell size and then has no terminating zero.
        std::copy_n(text.begin(), std::min(text.size(), kZk4jCellSize), data.begin());
    }
    return CbExact(data);
}

// ---- memory and data --------------------------------------------------------------------------

CSimCbReply CSimZk4j::ReadMemory(const SimBytes& frame) {
    // The address is three bytes, high byte first; a count of 0 reads one byte.
    return CbExact(m_memory.Read(SimFromBigEndian(frame, 2, 3), At(frame, 5) ? At(frame, 5) : 1));
}

CSimCbReply CSimZk4j::WriteMemory(const SimBytes& frame) {
    if (At(frame, 5) != kComma) Log().AddError("a memory write without ',' in byte 5", frame);
    const SimBytes data = Tail(frame, 6);
    m_memory.Write(SimFromBigEndian(frame, 2, 3), data);
    // Stuck bytes are put back after the data, so reading back shows the old fault whatever was
    // written. This happens on every memory write, wherever it goes.
    for (const auto& [address, value] : m_stuck) m_memory.Write(address, {value});
    // The reply is the number of bytes taken, as two bytes: 300 gives 01 2C.
    return CbUntilEnd(SimBigEndian(static_cast<uint32_t>(data.size()), 2));
}

CSimCbReply CSimZk4j::DataBlock(const SimBytes& frame) {
    const BYTE length = At(frame, 2);
    SimBytes text;
    // The length comes from byte 2 and not from the size of the frame.
    for (size_t i = 0; i < length; ++i) text.push_back(At(frame, 3 + i));
    // A fitted board answers first, then a reply set by the test, and without either the text
    // comes back unchanged. The echoed length stays that of the text sent, whatever the reply
    // holds.
    SimBytes reply = m_nid ? m_nid->Take(text) : m_echoReply ? *m_echoReply : text;
    return {.shape = CbAnswerShape::Echo, .data = reply, .echoed = length};
}

// ---- the test's side --------------------------------------------------------------------------

void CSimZk4j::SetIdentity(CSimZk4jIdentity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimZk4j::SetLoggerCells(BYTE logger, std::vector<std::vector<std::string>> rows) {
    auto lock = Lock();
    m_loggers[logger] = std::move(rows);
}

void CSimZk4j::SetMemory(DWORD address, const SimBytes& bytes) { m_memory.Write(address, bytes); }

SimBytes CSimZk4j::Memory(DWORD address, size_t count) const { return m_memory.Read(address, count); }

void CSimZk4j::SetEchoReply(SimBytes reply) { SetLocked(m_echoReply, std::move(reply)); }

void CSimZk4j::FitNidBoard(CSimNidBoard board) { SetLocked(m_nid, std::optional<CSimNidBoard>(std::move(board))); }

// Returns a copy, so changing it does not touch the board in the simulator.
std::optional<CSimNidBoard> CSimZk4j::NidBoard() const { return Locked(m_nid); }

SimBytes CSimZk4j::Keys() const { return Locked(m_keys); }

SimBytes CSimZk4j::DCommands() const { return Locked(m_dCommands); }

std::vector<WORD> CSimZk4j::Frequencies() const { return Locked(m_frequencies); }

SimBytes CSimZk4j::FlashOperations() const { return Locked(m_flashOperations); }

int CSimZk4j::Commands8B() const { return Locked(m_commands8B); }

int CSimZk4j::Commands8E() const { return Locked(m_commands8E); }

void CSimZk4j::FailReadsNext(int reads) { SetLocked(m_failedReads, reads); }

void CSimZk4j::ChangeReadsNext(int reads) { SetLocked(m_changedReads, reads); }

void CSimZk4j::PatchNextRead(size_t offset, BYTE value) {
    auto lock = Lock();
    // Only one patch is held; a second call before the next read replaces the first.
    m_readPatch = std::make_pair(offset, value);
}

void CSimZk4j::StickMemoryByte(DWORD address, BYTE value) {
    auto lock = Lock();
    // Takes effect with the next memory write from the program; until then the address keeps its
    // present value.
    m_stuck[address] = value;
}

void CSimZk4j::FailBlockReadsNext(int reads) { SetLocked(m_failedBlockReads, reads); }

void CSimZk4j::SilenceCommandAfter(BYTE code, int answered) {
    // With 0 answered frames the very next one is silent. Only one code can be silenced at a time,
    // so a new call replaces the earlier one.
    SetLocked(std::tie(m_silencedCode, m_answeredBeforeSilence), std::tuple(code, answered));
}
