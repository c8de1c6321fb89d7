// The command set of the ZK4J line. Every command has one shape: resume reception, exchange one
// frame, judge the answer, suspend reception, on every path; the rows below give what differs.
#include <algorithm>
#include <iterator>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_models.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

// How a command is exchanged.
struct Zk4jCommand {
    const char* name;
    BYTE code;
    WORD answer;  // answer mode, or kExactFromCall
    int showProgress = 0;
    int reportSilence = 0;
    bool flagsAsked = false;  // the window and the silence message when the caller asks
    // Handed to Transact only; the TransactEcho path does not take it, so a row with echo set
    // gains nothing from a kind.
    BYTE kind = 0;
    // Counts the first sending too: 5 means one sending and at most four repeats.
    int tries = 1;
    WORD pauseMs = 0;     // between a failed try and the next
    bool padded = false;  // filled to the frame length the instrument expects, not to 6
    bool echo = false;    // TransactEcho, expecting the frame's byte 2
};

namespace {

// Marks a row whose answer size comes with the call. Such a row needs a non-zero exactCount,
// because 0 is this mark and not a usable count.
constexpr WORD kExactFromCall = 0;
constexpr BYTE kStart = 'r';
constexpr BYTE kComma = ',';
constexpr BYTE kHomeKey = 1;
constexpr WORD kHomeKeyPauseMs = 300;
constexpr WORD kMemoryWritePauseMs = 100;
constexpr DWORD kModemPulseStepMs = 10;
// With the headers below it bounds the data of one frame: 250 bytes for a block (5 + 250), 249 for
// a memory write (6 + 249) and 252 for a data block (3 + 252).
constexpr size_t kLongestFrame = 255;  // the 0x60 command gives a frame's length in one byte
constexpr size_t kWriteBlockHeader = 5;     // 'r', 0x80, address (2), ','
constexpr size_t kMemoryWriteHeader = 6;    // 'r', 'j', address (3), ','
constexpr size_t kDataBlockHeader = 3;      // 'r', 0x8F, length

// The rows, in the order of the command table.
enum Zk4jOp {
    // Each value is an index into kCommands, so a new operation goes at the same place in both
    // lists.
    kIdentify, kVersion, kRevision, kSerialNumber, kHomeKeyOp, kKey, kDCommand, kCommand8B, kFlashOp,
    kBeginWrite, kDirectory, kScreen, kLongParameter, kReady, kCommit, kWriteByte, kWriteBlock, kWriteMemory,
    kReadBlockAt, kReadByte, kEraseItem, kMeasureBlock, kReadBlock2, kReadBlock, kFrequency, kCommand8E,
    kDataBlock, kOpCount
};

const Zk4jCommand kCommands[] = {
    {.name = "Identify", .code = 'r', .answer = kAnswerUntilEnd},
    {.name = "ReadVersion", .code = 's', .answer = kAnswerUntilEnd, .flagsAsked = true},
    {.name = "ReadFirmwareRevision", .code = 't', .answer = kAnswerUntilEnd, .reportSilence = 1},
    {.name = "Connect", .code = 'e', .answer = 2},
    {.name = "SendHomeKey", .code = 'n', .answer = kAnswerUntilEnd, .reportSilence = 1},
    {.name = "SendKey", .code = 'n', .answer = kAnswerUntilEnd},
    {.name = "SendDCommand", .code = 'd', .answer = kAnswerUntilEnd},
    {.name = "SendCommand8B", .code = 0x8B, .answer = kAnswerUntilEnd},
    {.name = "ExecFlashOp", .code = 0x83, .answer = kAnswerLongUntilEnd, .tries = 5},
    {.name = "BeginWrite", .code = 0x60, .answer = kAnswerUntilEnd},
    {.name = "ReadDirectory", .code = '{', .answer = kAnswerWordStream},
    {.name = "CaptureScreen", .code = 0x86, .answer = CInstrument_ZK4J::kScreenSize, .showProgress = 1,
     .reportSilence = 1, .kind = 1},
    {.name = "ReadLongParameter", .code = '~', .answer = kAnswerUntilEnd},
    {.name = "QueryReady", .code = 'g', .answer = kAnswerUntilEnd},
    {.name = "CommitTransfer", .code = 0x81, .answer = kAnswerLongUntilEnd, .kind = 0x81},
    {.name = "WriteByte", .code = 0x80, .answer = kAnswerUntilEnd},
    {.name = "WriteBlock", .code = 0x80, .answer = kAnswerUntilEnd},
    {.name = "WriteMemoryBlock", .code = 'j', .answer = kAnswerUntilEnd},
    {.name = "ReadBlockAt", .code = 'i', .answer = kExactFromCall, .tries = 5},
    {.name = "ReadByte", .code = 'i', .answer = 1, .tries = 5},
    {.name = "EraseItem", .code = '}', .answer = kAnswerLongUntilEnd},
    {.name = "ReadMeasureBlock", .code = 0x85, .answer = 12},
    {.name = "ReadBlock2", .code = '|', .answer = kAnswerCounted, .tries = 5, .pauseMs = 200},
    {.name = "ReadBlock", .code = '|', .answer = kAnswerCounted, .showProgress = 1, .tries = 5, .pauseMs = 200},
    {.name = "SetFrequency", .code = 'a', .answer = kAnswerUntilEnd, .tries = 5, .pauseMs = 200, .padded = true},
    {.name = "SendCommand8E", .code = 0x8E, .answer = kAnswerUntilEnd, .tries = 5, .pauseMs = 200, .padded = true},
    {.name = "SendDataBlock", .code = 0x8F, .answer = kAnswerCounted, .tries = 5, .pauseMs = 200, .padded = true,
     .echo = true},
};
// Checks the number of rows, not their order: two swapped rows still compile, and each operation
// would then send the other's command.
static_assert(std::size(kCommands) == kOpCount);

// Not for kOpCount, which is one past the last row.
const Zk4jCommand& Row(Zk4jOp op) { return kCommands[op]; }

// The judge for commands where any answer is success. A missing answer never gets here, since
// TryCommand calls the judge only when something was received.
bool Answered(CByteArray&) { return true; }

// High byte first; bits above the 24th are dropped. 0x123456 gives 0x12, 0x34, 0x56.
std::vector<BYTE> Address24(DWORD address) {
    return {static_cast<BYTE>(address >> 16 & 0xFF), static_cast<BYTE>(address >> 8 & 0xFF),
            static_cast<BYTE>(address & 0xFF)};
}

// High byte first, as in Address24: 0x1234 gives 0x12, 0x34.
std::vector<BYTE> Address16(WORD address) {
    return {static_cast<BYTE>(address >> 8), static_cast<BYTE>(address & 0xFF)};
}

}  // namespace

// ---- the shape of every command ---------------------------------------------------------------

bool CInstrument_ZK4J::TryCommand(const Zk4jCommand& command, const Call& call, const AnswerJudge& judge) {
    // Built anew for each try, because the exchange takes the frame over through release() and
    // leaves nothing here to send again.
    auto frame = std::make_unique<CByteArray>();
    std::vector<BYTE>& bytes = frame->vec();
    bytes.reserve(2 + call.parameters.size());
    bytes = {kStart, command.code};
    bytes.insert(bytes.end(), call.parameters.begin(), call.parameters.end());
    // The length is a minimum: a short frame is filled with zeros and a longer one is never cut. A
    // padded row takes the larger of the call's length and m_frameLength.
    const size_t length = command.padded ? std::max<size_t>(call.frameLength, m_frameLength) : call.frameLength;
    if (bytes.size() < length) bytes.resize(length, 0);

    const WORD answer = command.answer == kExactFromCall ? call.exactCount : command.answer;
    // For a row with flagsAsked the caller's one choice sets both flags, and the row's own
    // showProgress and reportSilence are not read.
    const int showProgress = command.flagsAsked ? call.asked : command.showProgress;
    const int reportSilence = command.flagsAsked ? call.asked : command.reportSilence;
    // Read out here because the frame must not be touched once release() has given it away.
    const int echoed = bytes.size() > 2 ? bytes[2] : 0;  // the data block's length

    // Reception is suspended between commands: an answer that came after its command gave up
    // waits on the line, or in the queue, and must not be taken for this one's. One still on its
    // way is waited for first.
    DropOwedAnswer(bytes);
    m_pPort->Purge();
    m_pPort->ResumeRx();
    std::unique_ptr<CByteArray> received(
        command.echo ? TransactEcho(frame.release(), answer, showProgress, reportSilence, echoed)
                     : Transact(frame.release(), answer, showProgress, reportSilence, command.kind));
    // The judge may take the answer's bytes for itself, since the answer is dropped when this
    // function returns. The verdict is kept in a variable so that SuspendRx runs after a refusal
    // or a silence as well.
    const bool succeeded = received && judge(*received);
    m_pPort->SuspendRx();
    return succeeded;
}

int CInstrument_ZK4J::RunCommand(const Zk4jCommand& command, const Call& call, const AnswerJudge& judge) {
    // Cleared before the port check, so even a call without a port leaves no trace of an earlier
    // command. Whoever needs the old value across another command must save it, as
    // RunAtFrameLength does.
    m_bLastHeard = false;
    if (!m_pPort) return 0;
    // A refused answer costs a try just as silence does, so a judge can run several times in one
    // call and must not leave half a result behind. With 5 tries and 200 ms the pauses add at most
    // 4 x 200 = 800 ms.
    for (int attempt = 0; attempt < command.tries; ++attempt) {
        if (attempt > 0 && command.pauseMs > 0) WaitMs(command.pauseMs);
        if (TryCommand(command, call, judge)) return 1;
    }
    return 0;
}

int CInstrument_ZK4J::RunAtFrameLength(BYTE length, const Zk4jCommand& command, const Call& call,
                                       const AnswerJudge& judge, WORD pauseBeforeMs) {
    // Each switching frame goes out at the length in force before it: this one at kFrameLength,
    // the one that switches back at the new length. There must be no return between the two, or
    // the instrument would be left expecting the longer or shorter frame. Callers check m_pPort
    // first, as the pause below uses it directly.
    BeginWrite(length, kFrameLength);
    if (pauseBeforeMs > 0) {
        // BeginWrite ended with reception suspended, so it is resumed for the wait. The command's
        // own try purges the port again before it sends.
        m_pPort->ResumeRx();
        WaitMs(pauseBeforeMs);
    }
    const int result = RunCommand(command, call, judge);
    // The switch back is not the step: what the step heard is kept for its failure.
    const bool heard = m_bLastHeard;
    BeginWrite(kFrameLength, length);
    m_bLastHeard = heard;
    return result;
}

// ---- identification and versions --------------------------------------------------------------

BOOL CInstrument_ZK4J::Identify() {
    // The judge only keeps the text; it is compared with the model after RunCommand has returned,
    // when reception is already suspended. FALSE can therefore mean a failed exchange or an
    // identity that was not accepted.
    CString reply;
    if (!RunCommand(Row(kIdentify), {.parameters = {0, 0, 0, 0}}, CbKeepText(reply))) return FALSE;
    return CbTakeIdentity(*this, reply, Model().code, Model().replyId, Model().nameId);
}

int CInstrument_ZK4J::ReadVersion(int show) {
    // Any non-zero show turns on both the progress window and the silence message, through the
    // row's flagsAsked.
    return RunCommand(Row(kVersion), {.asked = show != 0},
                      [this](CByteArray& answer) { return CbTakeVersionWord(*this, answer); });
}

int CInstrument_ZK4J::ReadFirmwareRevision() {
    return RunCommand(Row(kRevision), {}, [this](CByteArray& answer) {
        // The revision is kept in a WORD, so an answer of more than two bytes is refused rather
        // than cut, and the earlier value stays.
        if (answer.GetSize() > 2) return false;
        m_wFirmwareRevision = static_cast<WORD>(CbBigEndian(answer));
        return true;
    });
}

BOOL CInstrument_ZK4J::Connect() {
    // The connection is proved by one successful exchange, whose two-byte answer is the serial
    // number. On failure the earlier number stays.
    return RunCommand(Row(kSerialNumber), {}, [this](CByteArray& answer) {
        m_dwSerialNumber = CbBigEndian(answer);
        return true;
    });
}

int CInstrument_ZK4J::ReadLongParameter() {
    return RunCommand(Row(kLongParameter), {}, [this](CByteArray& answer) {
        m_longParameter = CbBigEndian(answer);
        return true;
    });
}

// ---- keys and short commands ------------------------------------------------------------------

int CInstrument_ZK4J::SendHomeKey() {
    // Comes before the command and is spent even when there is no port.
    WaitMs(kHomeKeyPauseMs);
    // The result is dropped: the caller gets 1 whether or not the instrument answered.
    RunCommand(Row(kHomeKeyOp), {.parameters = {kHomeKey}}, Answered);
    return 1;
}

int CInstrument_ZK4J::SendKey(BYTE key) {
    // As with the home key, the return value does not tell whether an answer came; SendDCommand's
    // does.
    RunCommand(Row(kKey), {.parameters = {key}}, Answered);
    return 1;
}

int CInstrument_ZK4J::SendDCommand(BYTE parameter) {
    return RunCommand(Row(kDCommand), {.parameters = {parameter}}, Answered);
}

int CInstrument_ZK4J::SendCommand8B() { return RunCommand(Row(kCommand8B), {}, Answered); }

int CInstrument_ZK4J::SendCommand8E() { return RunCommand(Row(kCommand8E), {}, Answered); }

int CInstrument_ZK4J::ExecFlashOp(BYTE operation) {
    // Up to five tries with no pause between them. A try that gets no answer is repeated, so the
    // instrument may receive the same operation more than once.
    return RunCommand(Row(kFlashOp), {.parameters = {operation}}, Answered);
}

// TRUE means that some answer came; its content is not looked at.
BOOL CInstrument_ZK4J::QueryReady() { return RunCommand(Row(kReady), {}, Answered); }

int CInstrument_ZK4J::CommitTransfer() { return RunCommand(Row(kCommit), {}, Answered); }

int CInstrument_ZK4J::SetFrequency(DWORD kHz) {
    // In 1/16 MHz: 500000 kHz is 8000.
    const uint64_t sixteenths = static_cast<uint64_t>(kHz) * 10 / 625;
    // 8000 is 0x1F40, so the frame starts 'r', 'a', 0x1F, 0x40 and the rest is zeros. The division
    // rounds down: 433920 kHz gives 6942, not 6942.72. Two bytes hold values below 65536
    // sixteenths, that is, below 4096000 kHz. The 64-bit product keeps kHz * 10 from overflowing.
    return RunCommand(Row(kFrequency),
                      {.parameters = {static_cast<BYTE>(sixteenths >> 8 & 0xFF), static_cast<BYTE>(sixteenths & 0xFF)}},
                      Answered);
}

int CInstrument_ZK4J::CaptureScreen() {
    // The row's answer size and the size given to CbTakeScreen are the same kScreenSize and have
    // to stay equal.
    return RunCommand(Row(kScreen), {.parameters = {1}}, [this](CByteArray& answer) {
        return CbTakeScreen(*this, m_screen, answer, kScreenSize);
    });
}

// ---- frame length and writes ------------------------------------------------------------------

int CInstrument_ZK4J::BeginWrite(BYTE newLength, BYTE sentLength) {
    // newLength travels as the parameter, while sentLength is the size this frame itself is filled
    // to. For a 21-byte write the first frame carries 21 at kFrameLength, and the second carries
    // kFrameLength at 21. The return value is 1 whatever the answer.
    RunCommand(Row(kBeginWrite), {.parameters = {newLength}, .frameLength = sentLength}, Answered);
    return 1;
}

int CInstrument_ZK4J::WriteByte(WORD address, BYTE value) {
    std::vector<BYTE> parameters = Address16(address);
    // Address, comma and value make exactly 6 bytes with the two leading ones, so no change of
    // frame length is needed, unlike in WriteBlock, which shares the code 0x80.
    parameters.insert(parameters.end(), {kComma, value});
    return RunCommand(Row(kWriteByte), {.parameters = parameters}, Answered);
}

int CInstrument_ZK4J::WriteBlock(WORD address, std::span<const BYTE> data) {
    // Tested before the cast below: 251 data bytes would make 256, which a BYTE turns into 0. 16
    // data bytes give a length of 21.
    if (!m_pPort || kWriteBlockHeader + data.size() > kLongestFrame) return 0;
    const BYTE length = static_cast<BYTE>(kWriteBlockHeader + data.size());
    std::vector<BYTE> parameters = Address16(address);
    parameters.push_back(kComma);
    parameters.insert(parameters.end(), data.begin(), data.end());
    return RunAtFrameLength(length, Row(kWriteBlock), {.parameters = parameters, .frameLength = length}, Answered, 0);
}

int CInstrument_ZK4J::WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) {
    // A null pointer is accepted only together with a length of 0.
    if (!m_pPort || (length > 0 && !data) || kMemoryWriteHeader + length > kLongestFrame) return 0;
    const BYTE frameLength = static_cast<BYTE>(kMemoryWriteHeader + length);
    std::vector<BYTE> parameters = Address24(address);
    parameters.push_back(kComma);
    parameters.insert(parameters.end(), data, data + length);
    // The instrument counts what it wrote in the answer's second byte.
    const auto wroteAll = [length](CByteArray& answer) { return answer.GetSize() >= 2 && answer.GetAt(1) == length; };
    return RunAtFrameLength(frameLength, Row(kWriteMemory), {.parameters = parameters, .frameLength = frameLength},
                            wroteAll, kMemoryWritePauseMs);
}

// ---- reads ------------------------------------------------------------------------------------

int CInstrument_ZK4J::ReadBlockAt(DWORD address, std::span<BYTE> buffer) {
    // An exact answer needs at least one byte, and its count goes in one frame byte.
    if (buffer.empty() || buffer.size() > 0xFF) return 0;
    // Three address bytes and the count: 16 bytes from 0x012345 are asked for with 'r', 'i', 0x01,
    // 0x23, 0x45, 0x10.
    std::vector<BYTE> parameters = Address24(address);
    parameters.push_back(static_cast<BYTE>(buffer.size()));
    // exactCount equals the buffer's size, and the copy relies on that to stay inside the buffer.
    // The buffer is written only when a try succeeds.
    return RunCommand(Row(kReadBlockAt), {.parameters = parameters, .exactCount = static_cast<WORD>(buffer.size())},
                      [buffer](CByteArray& answer) {
                          std::copy(answer.vec().begin(), answer.vec().end(), buffer.begin());
                          return true;
                      });
}

int CInstrument_ZK4J::ReadByte(DWORD address, BYTE& value) {
    std::vector<BYTE> parameters = Address24(address);
    // The count byte is 0 here, although one byte is wanted; the size of the answer comes from the
    // row. value is left alone on failure.
    parameters.push_back(0);
    return RunCommand(Row(kReadByte), {.parameters = parameters}, [&value](CByteArray& answer) {
        value = answer.GetAt(0);
        return true;
    });
}

int CInstrument_ZK4J::ReadMeasureBlock(BYTE logger, BYTE row, BYTE column, std::span<BYTE, 12> cell) {
    // The row asks for 12 bytes and the span holds 12; the two must change together.
    return RunCommand(Row(kMeasureBlock), {.parameters = {logger, row, column}}, [cell](CByteArray& answer) {
        std::copy(answer.vec().begin(), answer.vec().end(), cell.begin());
        return true;
    });
}

int CInstrument_ZK4J::EraseItem(BYTE category, BYTE index) {
    // Sent once only, and the item numbers are followed by a comma with nothing after it.
    return RunCommand(Row(kEraseItem), {.parameters = {category, index, kComma}}, Answered);
}

void CInstrument_ZK4J::FreeHeldBlock() {
    // The block, its flag and its category and number are cleared together, so the numbers never
    // describe a block that is gone.
    m_heldBlock.reset();
    m_blockHeld = 0;
    m_byHeldCategory = 0;
    m_byHeldNumber = 0;
}

int CInstrument_ZK4J::ReadFile(const Zk4jCommand& command, BYTE category, BYTE index) {
    // The earlier block goes before the exchange, so a failed read leaves nothing held rather than
    // an old file under a new request.
    FreeHeldBlock();
    m_lastReadEmpty = false;
    // An empty file is a failed try.
    return RunCommand(command, {.parameters = {category, index}}, [&](CByteArray& answer) {
        // Lets the caller tell an empty file from silence after a failure. It speaks of the last
        // answer that came: an empty answer followed by four silent tries leaves it true.
        m_lastReadEmpty = answer.GetSize() == 0;
        if (m_lastReadEmpty) return false;
        m_heldBlock = std::make_unique<CByteArray>();
        // Takes the bytes without copying them; the emptied answer is thrown away by TryCommand.
        m_heldBlock->vec().swap(answer.vec());
        m_blockHeld = 1;
        m_byHeldCategory = category;
        m_byHeldNumber = index;
        return true;
    });
}

// Differs from ReadBlock only in its row, which does not ask for the progress window.
int CInstrument_ZK4J::ReadBlock2(BYTE category, BYTE index) { return ReadFile(Row(kReadBlock2), category, index); }

int CInstrument_ZK4J::ReadBlock(BYTE category, BYTE index) { return ReadFile(Row(kReadBlock), category, index); }

int CInstrument_ZK4J::SendDataBlock(std::span<const BYTE> text, CByteArray& reply) {
    if (kDataBlockHeader + text.size() > kLongestFrame) return 0;
    // This length byte becomes the frame's byte 2, the echo TransactEcho is told to expect: 10
    // bytes of text make a 13-byte frame before padding, with an echo of 10.
    std::vector<BYTE> parameters{static_cast<BYTE>(text.size())};
    parameters.insert(parameters.end(), text.begin(), text.end());
    return RunCommand(Row(kDataBlock), {.parameters = parameters}, [&reply](CByteArray& answer) {
        // Appends, so whatever the caller already had in reply stays in front. Failed tries add
        // nothing.
        reply.vec().insert(reply.vec().end(), answer.vec().begin(), answer.vec().end());
        return true;
    });
}

// ---- the directory ----------------------------------------------------------------------------

namespace {

using DirectoryKind = CInstrument_ZK4J::DirectoryKind;

// The category tables: where the directory puts each category's entries.
const DirectoryKind kDirectoryKinds[] = {
    {.kind = 0, .list = &CInstrument_ZK4J::m_kind0Pairs, .pairs = true},
    {.kind = 1, .list = &CInstrument_ZK4J::m_planNumbers, .pairs = false},
    {.kind = 2, .list = &CInstrument_ZK4J::m_memPlanNumbers, .pairs = false},
    {.kind = 3, .list = &CInstrument_ZK4J::m_loggerNumbers, .pairs = false},
    {.kind = 8, .list = &CInstrument_ZK4J::m_spectrumNumbers, .pairs = false},
    {.kind = 9, .list = &CInstrument_ZK4J::m_userDataPairs, .pairs = true},
};
// The ZK8J line: companion tables (8) and user data (10) as pairs, spectra in 9; the Rpl list
// (11) only in the directory's pairs.
const DirectoryKind kZk8jDirectoryKinds[] = {
    {.kind = 0, .list = &CInstrument_ZK4J::m_kind0Pairs, .pairs = true},
    {.kind = 1, .list = &CInstrument_ZK4J::m_planNumbers, .pairs = false},
    {.kind = 2, .list = &CInstrument_ZK4J::m_memPlanNumbers, .pairs = false},
    {.kind = 3, .list = &CInstrument_ZK4J::m_loggerNumbers, .pairs = false},
    {.kind = 8, .list = &CInstrument_ZK4J::m_userDataPairs, .pairs = true},
    {.kind = 9, .list = &CInstrument_ZK4J::m_spectrumNumbers, .pairs = false},
    {.kind = 10, .list = &CInstrument_ZK4J::m_userDataPairs, .pairs = true},
};

}  // namespace

std::span<const DirectoryKind> CInstrument_ZK4J::DirectoryKinds() const { return kDirectoryKinds; }
// Kinds 8 and 10 share m_userDataPairs, which works because pairs store the kind as well: entries
// 8,3 and 10,3 stay distinct there.
std::span<const DirectoryKind> CInstrument_ZK8J::DirectoryKinds() const { return kZk8jDirectoryKinds; }

int CInstrument_ZK4J::ReadDirectory() {
    // The answer is first copied here, so the member lists are touched only after the whole
    // exchange has succeeded. An empty answer counts as success and empties the lists.
    std::vector<BYTE> pairs;
    const bool read = RunCommand(Row(kDirectory), {}, [&pairs](CByteArray& answer) {
        // A pair cut in half: the lists stay as they were.
        if (answer.GetSize() % 2 != 0) return false;
        pairs = answer.vec();
        return true;
    });
    if (!read) return 0;
    m_directoryPairs.RemoveAll();
    const std::span<const DirectoryKind> kinds = DirectoryKinds();
    // All lists are cleared before any is filled; clearing inside the filling loop would lose
    // entries where two kinds share a list.
    for (const DirectoryKind& k : kinds) (this->*k.list).RemoveAll();
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const BYTE kind = pairs[i];
        const BYTE number = pairs[i + 1];
        m_directoryPairs.Add(kind);
        m_directoryPairs.Add(number);
        // With the ZK4J table, the answer 1,5,9,2 puts 5 in m_planNumbers and 9,2 in
        // m_userDataPairs. A kind without a row appears only in m_directoryPairs, which receives
        // every pair.
        for (const DirectoryKind& k : kinds) {
            if (k.kind != kind) continue;
            if (k.pairs) (this->*k.list).Add(kind);
            (this->*k.list).Add(number);
        }
    }
    return 1;
}

// ---- the port: speed and modem lines ----------------------------------------------------------

int CInstrument_ZK4J::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }

int CInstrument_ZK4J::RestoreBaud() { return RestoreSavedBaud(*this); }

void CInstrument_ZK4J::EndSession() {
    if (!m_pPort) return;
    // DTR is raised for two steps, about 20 ms, and RTS drops halfway through, so both lines end
    // low. The port object is kept.
    m_pPort->SetDtr(TRUE);
    GetClock().SleepMs(kModemPulseStepMs);
    m_pPort->SetRts(FALSE);
    GetClock().SleepMs(kModemPulseStepMs);
    m_pPort->SetDtr(FALSE);
}
