// Item, block and screen commands of the family: the directory and its item lists, reading and
// erasing items, the block buffer, memory by address, long data frames, the screen, tuning, and
// the small steps of the boot loader and the flash programming.
//
// Each command follows the command pattern (Command): on the serial path reception is resumed for
// the exchange and suspended again afterwards. Commands that retry do so inside one such pair.
#include <algorithm>
#include <cstring>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCommandEraseItem = '}';
constexpr BYTE kCommandMeasureBlock = 0x85;
constexpr BYTE kCommandScreen = 0x86;
constexpr BYTE kCommandWriteMemory = 'j';
constexpr BYTE kCommandAbort = 0xF0;
constexpr BYTE kCommand8B = 0x8B;
constexpr BYTE kCommandD = 'd';
constexpr BYTE kCommandReadMemory = 'i';
constexpr BYTE kCommandFrequency = 'a';
constexpr BYTE kCommandDataBlock = 0x8F;
constexpr BYTE kCommandInfoText = 0x97;
constexpr BYTE kCommandFlashOperation = 0x83;
constexpr BYTE kSeparator = ',';

// Item categories of the directory.
constexpr BYTE kCategoryPairs = 0;
constexpr BYTE kCategoryChannelPlan = 1;
constexpr BYTE kCategoryMemoryPlan = 2;
constexpr BYTE kCategoryLogger = 3;
constexpr BYTE kCategoryFurtherItem = 5;
constexpr BYTE kCategoryAutoscan = 11;
// ParseDirectory files these under the loggers as well; ReadDirectory does not know them and keeps
// them just in the pair list, unless the line's own categories claim them.
constexpr BYTE kCategoryImportedLoggers[] = {16, 18};

// These counts go into the same mode field of an exchange as the named kMode values.
constexpr WORD kEraseCount = 2;
constexpr WORD kWriteByteCount = 3;
constexpr WORD kCommitCount = 3;
constexpr WORD kMeasureBlockCount = 13;
// Over USB a complete measurement answer holds 12 bytes; a serial one is not bounded by its
// mode, so no more than that is copied into the caller's 14-byte cell.
constexpr INT_PTR kMeasureBlockBytes = 12;
constexpr WORD kScreenCount = 1025;
constexpr WORD kReadByteCount = 1;
// Frames are cut to this size before data is appended, so that the data starts right behind the
// header and not behind the filler of a short command frame.
constexpr INT_PTR kWriteHeaderBytes = 5;        // 'r', 0x80, address (2), ','
constexpr INT_PTR kDataBlockHeaderBytes = 3;    // 'r', 0x8F, length

// Counts all attempts, the first included.
constexpr int kTries = 5;
constexpr WORD kRetryPauseMs = 200;
constexpr WORD kReadBlockPauseMs = 100;
constexpr WORD kAnnouncedDirectoryPauseMs = 1000;
// Waited between announcing a long frame and sending it, for memory writes by address.
constexpr WORD kMemoryWritePauseMs = 100;
// The loggers' blocks are read with a flag byte that these models do not take.
constexpr int kModelsWithoutLoggerFlag[] = {39, 46, 48, 51, 52, 53, 54, 56, 57, 60, 61, 66, 74, 76, 77, 82};

constexpr BYTE kBootWrite = 'P';
constexpr BYTE kBootVerify = 'V';
constexpr BYTE kBootEnd = 'X';
constexpr BYTE kBootAck = 0x06;

constexpr int kRestartBaudRate = 38400;
constexpr WORD kRestartPauseMs = 100;
constexpr WORD kModemLinePauseMs = 10;
constexpr WORD kRestartSettleMs = 2500;


// Picks a byte by its distance from the lowest one: for 0x123456, index 2 gives 0x12, index 1
// gives 0x34 and index 0 gives 0x56. Callers send the high byte first.
BYTE High(DWORD value, int byte) { return static_cast<BYTE>(value >> (8 * byte)); }

// With a count of zero the pointer is not touched, so it may then be null.
void Append(CByteArray& frame, const BYTE* bytes, INT_PTR count) {
    if (count > 0) frame.vec().insert(frame.vec().end(), bytes, bytes + count);
}

}  // namespace

// ---- Directory ---------------------------------------------------------------------------------

void CInstrument_X_7::ResetRxBuffer() { m_directoryPairs.RemoveAll(); }

// The autoscan and further item lists are emptied only by the readers of the lines that fill
// them (none: the import's parse, which adds to the autoscan list).
void CInstrument_X_7::ClearItemLists(const FfLineRow* line) {
    // A null line clears these lists and leaves the autoscan and further item lists alone, which
    // is how ParseDirectory calls it.
    for (CByteArray* list : {&m_channelPlanList, &m_memoryPlanList, &m_loggerList, &m_spectrumList, &m_userDataPairs,
                             &m_category0Pairs, &m_directoryPairs}) {
        list->RemoveAll();
    }
    if (line && line->keepsAutoscans) m_autoscanList.RemoveAll();
    if (line && line->keepsFurtherItems) m_furtherItemList.RemoveAll();
}

// Lines with an announced directory need a pause between resuming reception and sending the
// request. Command leaves no room for that, so this path resumes and suspends reception itself
// around Exchange. The result may be null, and the caller has to check it.
std::unique_ptr<CByteArray> CInstrument_X_7::DirectoryExchange(const FfLineRow& line) {
    if (!line.announcedDirectory) return Command(MakeCommandFrame(kCommandDirectory), {.mode = kModeUntilEndEven});
    if (m_pPort) m_pPort->ResumeRx();
    auto frame = MakeCommandFrame(kCommandDirectory);
    WaitMs(kAnnouncedDirectoryPauseMs);
    std::unique_ptr<CByteArray> answer = Exchange(std::move(frame), {.mode = kModeUntilEndEven, .reportNoAnswer = 1});
    if (m_pPort) m_pPort->SuspendRx();
    return answer;
}

// The answer is a run of two-byte records, category then number. The bytes 1, 7, 3, 2 put 7 into
// the channel plan list and 2 into the logger list, while m_directoryPairs receives all four. An
// answer of zero bytes is even and therefore valid: it empties the lists and returns TRUE.
int CInstrument_X_7::ReadDirectory() {
    const FfLineRow& line = LineOf(*this);
    std::unique_ptr<CByteArray> answer = DirectoryExchange(line);
    // A record cut in half (possible on the serial line) leaves the lists as they were.
    if (!answer || answer->GetSize() % 2 != 0) return FALSE;
    // Cleared after the answer has been checked, so a failed read keeps the previous directory.
    ClearItemLists(&line);
    for (INT_PTR i = 0; i + 1 < answer->GetSize(); i += 2) {
        const BYTE category = answer->GetAt(i);
        const BYTE number = answer->GetAt(i + 1);
        // Each pair is kept here whatever its category, so one that no branch below takes is still
        // on record.
        m_directoryPairs.Add(category);
        m_directoryPairs.Add(number);
        // The order of the branches matters: the fixed categories 0 to 3 are tested before the two
        // that come from the line's table row, and those come before autoscans and further items.
        // A row that reused a number from 0 to 3 would not get its entries.
        if (category == kCategoryPairs) {
            m_category0Pairs.Add(category);
            m_category0Pairs.Add(number);
        } else if (category == kCategoryChannelPlan) {
            m_channelPlanList.Add(number);
        } else if (category == kCategoryMemoryPlan) {
            m_memoryPlanList.Add(number);
        } else if (category == kCategoryLogger) {
            m_loggerList.Add(number);
        } else if (category == line.spectrumCategory) {
            m_spectrumList.Add(number);
        } else if (category == line.userDataCategory) {
            m_userDataPairs.Add(category);
            m_userDataPairs.Add(number);
        } else if (category == kCategoryAutoscan && line.keepsAutoscans) {
            m_autoscanList.Add(number);
        } else if (category == kCategoryFurtherItem && line.keepsFurtherItems) {
            m_furtherItemList.Add(number);
        }
    }
    return TRUE;
}

// Works on m_directoryAnswer, which must be filled beforehand, and consumes it. The first category
// it does not accept ends the parse with FALSE; by then that pair is already removed and recorded
// in m_directoryPairs, the lists hold what came before it, and later pairs stay in
// m_directoryAnswer. Category 0 is among those not accepted here, unlike in ReadDirectory. A
// single byte left at the end is not parsed and does not cause a failure.
int CInstrument_X_7::ParseDirectory() {
    ClearItemLists(nullptr);
    // The pairs are taken out of the imported directory as they are parsed.
    while (m_directoryAnswer.GetSize() >= 2) {
        const BYTE category = m_directoryAnswer.GetAt(0);
        const BYTE number = m_directoryAnswer.GetAt(1);
        m_directoryAnswer.RemoveAt(0, 2);
        m_directoryPairs.Add(category);
        m_directoryPairs.Add(number);
        if (category == kCategoryChannelPlan) {
            m_channelPlanList.Add(number);
        } else if (category == kCategoryMemoryPlan) {
            m_memoryPlanList.Add(number);
        } else if (category == kCategoryLogger || std::ranges::find(kCategoryImportedLoggers, category) !=
                                                       std::end(kCategoryImportedLoggers)) {
            // Categories 3, 16 and 18 share one list, so the list alone no longer tells which
            // category a number came with; m_directoryPairs does.
            m_loggerList.Add(number);
        } else if (category == kCategoryAutoscan) {
            // Added whether or not the line keeps autoscans. The list was not cleared above, so
            // the numbers join those already in it.
            m_autoscanList.Add(number);
        } else {
            return FALSE;
        }
    }
    return TRUE;
}

// ---- Items and blocks ------------------------------------------------------------------------------

BOOL CInstrument_X_7::EraseItem(BYTE category, BYTE number) {
    // Success means that an answer arrived; its bytes are not examined.
    return Command(MakeCommandFrame(kCommandEraseItem, category, number, kSeparator), {.mode = kEraseCount}) !=
           nullptr;
}

// Takes a private copy, so the answer may be freed afterwards. The recorded length is that of the
// answer and leaves out the two extra bytes: a 10-byte answer allocates 12 and records 10.
void CInstrument_X_7::HoldBlock(const CByteArray& answer) {
    ReleaseBlock();
    const DWORD length = static_cast<DWORD>(answer.GetSize());
    // Two zero bytes more end a text field that runs to the end of the block.
    m_pBlockBuffer = std::make_unique<BYTE[]>(length + 2);
    std::memcpy(m_pBlockBuffer.get(), answer.GetData(), length);
    m_dwBlockBufferLength = length;
    m_bBlockBufferHeld = 1;
}

// Buffer, length and held flag change together here and in HoldBlock, so the flag is 1 exactly
// when a buffer is present after either call.
void CInstrument_X_7::ReleaseBlock() {
    m_pBlockBuffer.reset();
    m_dwBlockBufferLength = 0;
    m_bBlockBufferHeld = 0;
}

// The loop uses Exchange and not Command, because the CReception object already keeps reception
// resumed for all tries and Command would switch it each time. FALSE does not mean that no block
// is held: when no try brought an answer, the earlier block is still there, so callers must go by
// the return value.
BOOL CInstrument_X_7::ReadItemBlock(BYTE p1, BYTE p2, BYTE p3, const CExchange& exchange) {
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::unique_ptr<CByteArray> answer = Exchange(MakeCommandFrame(kCommandReadItem, p1, p2, p3), exchange);
        if (answer && answer->GetSize() > 0) {
            HoldBlock(*answer);
            return TRUE;
        }
        // An empty answer has let go of the block held before.
        if (answer) ReleaseBlock();
        // Also waited after the last try, so five failures add 1000 ms to the time of the
        // exchanges themselves.
        WaitMs(kRetryPauseMs);
    }
    return FALSE;
}

BOOL CInstrument_X_7::ReadBlock2(BYTE category, BYTE number) {
    // The model is the one FfCurrentModelCode reports, not this object's m_nModelCode.
    const int model = FfCurrentModelCode();
    const bool loggerFlag =
        category == kCategoryLogger && std::ranges::find(kModelsWithoutLoggerFlag, model) == std::end(kModelsWithoutLoggerFlag);
    // A logger read on model 18 sends flag 1; on model 39, which is in the table, it sends 0.
    // Other categories send 0 on each model.
    return ReadItemBlock(category, number, loggerFlag ? 1 : 0,
                         {.mode = kModeLengthPrefixed, .timeoutClass = kCommandReadItem});
}

int CInstrument_X_7::ReadBlock(BYTE p1, BYTE p2) {
    // Waited once, before the first try; the retries have their own pause.
    WaitMs(kReadBlockPauseMs);
    return ReadItemBlock(p1, p2, 0, {.mode = kModeLengthPrefixed, .showProgress = 1});
}

// A short answer also counts as success: with 5 bytes, 5 are copied and the rest of the
// destination keeps its old content, and the caller is not told the count. A null destination just
// tests whether there is an answer.
BOOL CInstrument_X_7::ReadMeasureBlock(BYTE a, BYTE b, BYTE c, BYTE* destination) {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandMeasureBlock, a, b, c), {.mode = kMeasureBlockCount});
    if (!answer || answer->GetSize() == 0) return FALSE;
    const INT_PTR count = std::min(answer->GetSize(), kMeasureBlockBytes);
    if (destination) std::memcpy(destination, answer->GetData(), static_cast<size_t>(count));
    return TRUE;
}

int CInstrument_X_7::CaptureScreen() {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandScreen), {.mode = kScreenCount, .showProgress = 1, .reportNoAnswer = 1});
    // An incomplete picture is refused before anything is copied, so the last good image stays in
    // place.
    if (!answer || answer->GetSize() != kScreenSize) return FALSE;
    std::memcpy(m_screenImage, answer->GetData(), kScreenSize);
    // Points into this object's own array: the data must not be freed through it, is overwritten
    // by the next capture and ends with the object.
    m_pScreenData = m_screenImage;
    m_nScreenDataLength = static_cast<int32_t>(kScreenSize);
    return TRUE;
}

// ---- Memory, data and transfers --------------------------------------------------------------------

BOOL CInstrument_X_7::BeginWrite(BYTE announcedLength, WORD frameLength) {
    // The answer is ignored on purpose of the return value, which is TRUE in any case; a lost
    // announcement can show up just in the result of the frame that follows.
    Command(MakeCommandFrame(kCommandFrameLength, announcedLength, 0, 0, 0, frameLength), {.mode = kModeUntilEnd});
    return TRUE;
}

// Brackets one long frame between two length announcements. Ten data bytes behind a 5-byte header
// make a frame of 15: BeginWrite(15, 6) goes out as a 6-byte frame, then the data frame, then
// BeginWrite(6, 15) as a 15-byte one, because each announcement must itself have the length in
// force at that moment. The announced length is one byte, so header and data together must not
// exceed 255.
std::unique_ptr<CByteArray> CInstrument_X_7::SendAnnounced(std::unique_ptr<CByteArray> frame,
                                                           const CExchange& exchange, DWORD pauseMs) {
    // Read before the frame is moved into Command, after which the pointer is empty.
    const WORD length = static_cast<WORD>(frame->GetSize());
    BeginWrite(static_cast<BYTE>(length), static_cast<WORD>(kFrameLength));
    if (pauseMs) WaitMs(static_cast<WORD>(pauseMs));
    std::unique_ptr<CByteArray> answer = Command(std::move(frame), exchange);
    // 6-byte frames again, also after a failed write.
    BeginWrite(static_cast<BYTE>(kFrameLength), length);
    return answer;
}

BOOL CInstrument_X_7::WriteByte(WORD address, BYTE value) {
    // Header and value make exactly 6 bytes, the normal frame length, so no announcement is
    // needed.
    return Command(MakeCommandFrame(kCommandWrite, High(address, 1), High(address, 0), kSeparator, value),
                   {.mode = kWriteByteCount}) != nullptr;
}

BOOL CInstrument_X_7::WriteBlock(WORD address, const BYTE* bytes, WORD count) {
    auto frame = MakeCommandFrame(kCommandWrite, High(address, 1), High(address, 0), kSeparator);
    // Drops the filler behind the separator; otherwise the first data byte would land one address
    // too far.
    frame->SetSize(kWriteHeaderBytes);
    Append(*frame, bytes, count);
    return SendAnnounced(std::move(frame), {.mode = kModeUntilEnd}, 0) != nullptr;
}

int CInstrument_X_7::WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) {
    const WORD count = static_cast<WORD>(length);
    auto frame = MakeCommandFrame(kCommandWriteMemory, High(address, 2), High(address, 1), High(address, 0), kSeparator);
    // The header with its 3-byte address is already 6 bytes long, so nothing has to be cut off as
    // in WriteBlock.
    Append(*frame, data, count);
    std::unique_ptr<CByteArray> answer = SendAnnounced(std::move(frame), {.mode = kModeUntilEnd}, kMemoryWritePauseMs);
    // The instrument answers the count it took in one byte: a count that does not fit was not
    // taken whole, whatever that byte says.
    return answer && answer->GetSize() >= 2 && answer->GetAt(1) == count;
}

BOOL CInstrument_X_7::CommitTransfer() {
    return Command(MakeCommandFrame(kCommandCommit), {.mode = kCommitCount, .timeoutClass = kCommandCommit}) != nullptr;
}

BOOL CInstrument_X_7::AbortTransfer() {
    return Command(MakeCommandFrame(kCommandAbort), {.mode = kModeUntilEnd}) != nullptr;
}

BOOL CInstrument_X_7::SendCommand8B() { return Command(MakeCommandFrame(kCommand8B), {.mode = kModeUntilEnd}) != nullptr; }

BOOL CInstrument_X_7::SendDCommand(BYTE parameter) {
    return Command(MakeCommandFrame(kCommandD, parameter), {.mode = kModeUntilEnd}) != nullptr;
}

// Three address bytes are sent, so bits above the 24th are dropped. Tries follow each other
// without a pause, and the value is left unchanged when all of them fail.
BOOL CInstrument_X_7::ReadByte(DWORD address, BYTE* value) {
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::unique_ptr<CByteArray> answer =
            Exchange(MakeCommandFrame(kCommandReadMemory, High(address, 2), High(address, 1), High(address, 0)),
                     {.mode = kReadByteCount});
        if (answer && answer->GetSize() >= 1) {
            if (value) *value = answer->GetAt(0);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CInstrument_X_7::ReadBlockAt(DWORD address, WORD length, BYTE* destination) {
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::unique_ptr<CByteArray> answer = Exchange(
            MakeCommandFrame(kCommandReadMemory, High(address, 2), High(address, 1), High(address, 0), High(length, 0)),
            {.mode = length});
        // A short answer is discarded and the whole block asked for again, so the destination is
        // written once, with a complete block, or not at all.
        if (answer && answer->GetSize() == length) {
            if (destination) std::memcpy(destination, answer->GetData(), length);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CInstrument_X_7::SetFrequency(DWORD kHz) {
    // Sixteenths of a MHz.
    const DWORD sixteenths = kHz * 10 / 625;
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Built anew for each try, because Exchange takes the frame over.
        auto frame = MakeCommandFrame(kCommandFrequency, High(sixteenths, 1), High(sixteenths, 0), 0, 0, m_nFrameLength);
        if (Exchange(std::move(frame), {.mode = kModeUntilEnd})) return TRUE;
        WaitMs(kRetryPauseMs);
    }
    return FALSE;
}

// Sends the block as one frame without announcing its length, unlike the memory writes. The reply
// overwrites the caller's array from index 0 and does not shorten it, so pass an empty array if
// its size is to be the size of the reply.
BOOL CInstrument_X_7::SendDataBlock(const BYTE* bytes, BYTE length, CByteArray& answer) {
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        auto frame = MakeCommandFrame(kCommandDataBlock, length);
        frame->SetSize(kDataBlockHeaderBytes);
        Append(*frame, bytes, length);
        // Short blocks are brought up to the normal frame length: 2 data bytes make 5 with the
        // header, which becomes 6.
        if (frame->GetSize() < m_nFrameLength) frame->SetSize(m_nFrameLength);
        // release hands the frame over to TransactEcho, and the returned answer is owned here.
        std::unique_ptr<CByteArray> echoed(
            TransactEcho(frame.release(), kModeLengthPrefixed, 0, 0, length));
        if (echoed) {
            for (INT_PTR i = 0; i < echoed->GetSize(); ++i) answer.SetAtGrow(i, echoed->GetAt(i));
            return TRUE;
        }
        WaitMs(kRetryPauseMs);
    }
    return FALSE;
}

BOOL CInstrument_X_7::ReadInfoText(WORD parameter, CString& text) {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandInfoText, High(parameter, 1), High(parameter, 0)), {.mode = kModeUntilEnd});
    // An answer of a single byte is not taken as text, and the caller's string is emptied only
    // after this check.
    if (!answer || answer->GetSize() <= 1) return FALSE;
    text.Empty();
    for (BYTE b : answer->vec()) text += static_cast<char>(b);
    return TRUE;
}

// ---- Flash and boot-loader steps -------------------------------------------------------------------

int CInstrument_X_7::ExecFlashOp(BYTE operation) {
    CReception reception(*this);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Any answer ends the loop, whatever it contains; failed tries are repeated at once.
        if (Exchange(MakeCommandFrame(kCommandFlashOperation, operation), {.mode = kModeUntilEndLong})) return TRUE;
    }
    return FALSE;
}

// The family root reports success here without an exchange and leaves the array untouched.
int CInstrument_X_7::CheckExternalFlash(CByteArray&) { return TRUE; }
int CInstrument_X_7::VerifyExternalFlash(CByteArray&, int) { return TRUE; }

// Stops at the first acknowledgement. With tries at zero or below nothing is sent and the result
// is FALSE.
BOOL CInstrument_X_7::SendBootByte(BYTE byte, int tries, int skip) {
    const BYTE ack = kBootAck;
    BOOL acknowledged = FALSE;
    for (int attempt = 0; attempt < tries && !acknowledged; ++attempt) {
        // A new array for each try, since release gives the previous one away.
        auto bytes = std::make_unique<CByteArray>();
        bytes->Add(byte);
        acknowledged = SendAndWaitAck(bytes.release(), &ack, skip);
    }
    return acknowledged;
}

// With send at 0 nothing goes out and the step counts as done.
int CInstrument_X_7::BootBeginWrite(int send) { return send ? SendBootByte(kBootWrite, kTries, 0) : TRUE; }
int CInstrument_X_7::BootBeginVerify(int send) { return send ? SendBootByte(kBootVerify, kTries, 0) : TRUE; }
int CInstrument_X_7::BootEndWrite(int) { return TRUE; }
// One try, unlike the two begin steps; the argument is passed on as the skip count of the wait.
int CInstrument_X_7::BootEndVerify(int skip) { return SendBootByte(kBootEnd, 1, skip); }

// The port is null off the serial path, and then just the waits and ResetViaModemLines remain,
// 2700 ms of pauses in all. On the serial path the line pulse adds 20 ms. Reception is left
// resumed after an external flash and suspended after a micro flash.
int CInstrument_X_7::RestartAfterFlash(bool microFlash) {
    CSerialPortEx* port = IsSerialPath() ? m_pPort : nullptr;
    // Back to the instrument's own rate, with nobody told of what comes in meanwhile.
    auto toRestartRate = [port] {
        port->SuspendRx();
        port->SetReceiverWindow(0);
        port->ChangeBaudRate(kRestartBaudRate);
    };
    WaitMs(kRestartPauseMs);
    if (port) {
        // Flow control is changed before the rate is set and goes back to none once the pulse is
        // over.
        if (microFlash) port->SetFlowControl(kFlowDtrRtsOn);
        toRestartRate();
    }
    WaitMs(kRestartPauseMs);
    if (port) {
        // The modem lines restart the instrument.
        port->SetDtr(TRUE);
        WaitMs(kModemLinePauseMs);
        // DTR is raised before RTS drops and falls again 10 ms after it; both the order and the
        // pauses belong to the restart signal.
        port->SetRts(FALSE);
        WaitMs(kModemLinePauseMs);
        port->SetDtr(FALSE);
        port->ResumeRx();
        if (microFlash) {
            port->SetFlowControl(kFlowNone);
            // Repeated because reception was resumed just above; this suspends it again and sets
            // the window and the rate once more.
            toRestartRate();
        }
    }
    ResetViaModemLines();
    // Waited on both paths, so the caller does not address the instrument while it is starting up.
    WaitMs(kRestartSettleMs);
    return TRUE;
}

int CInstrument_X_7::RestartAfterExternalFlash() { return RestartAfterFlash(false); }
int CInstrument_X_7::RestartAfterMicroFlash() { return RestartAfterFlash(true); }
