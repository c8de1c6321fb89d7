// The command set of the KELVO2 family. Every command has one shape (CbCommand: resume reception,
// exchange one frame, judge the answer, suspend reception, on every path); the rows below give
// what differs.
#include <algorithm>
#include <iterator>

#include "instruments/earlier/control_byte_engine.h"
#include "plan/item_walk.h"
#include "instruments/earlier/kelvo2_models.h"
#include "plan/app_state.h"

namespace {

// Zero serves as a marker in the table, not as a length: CallOf replaces it with the count its
// caller passes.
constexpr WORD kCountFromCall = 0;  // an exact answer whose count the call gives
constexpr BYTE kComma = ',';
constexpr BYTE kHomeKey = 0x17;
constexpr BYTE kValidHeaderMark = 0x37;  // '7', the last byte of a valid item header
// An upper bound, not itself a kind: ReadItemBlock accepts kinds 0 to 10.
constexpr BYTE kItemKinds = 11;
constexpr size_t kBlockHeader = 5;  // 'r', command, offset (2), ','
constexpr int kWideSerialModel = 25;  // the model whose serial number has four bytes
constexpr INT_PTR kWideSerialBytes = 4;
constexpr INT_PTR kSerialBytes = 2;
constexpr INT_PTR kFileAddressBytes = 3;
constexpr INT_PTR kBlockCountBytes = 2;
constexpr WORD kPointFieldSize = 10;
constexpr int kItemTries = 5;
constexpr WORD kItemRetryMs = 200;

// How a command is exchanged.
struct Kelvo2Command {
    const char* name;
    BYTE code;
    WORD answer;  // answer mode, or kCountFromCall
    int showProgress = 0;
    int reportSilence = 0;
    BYTE kind = 0;
};

// The rows, in the order of the command table.
enum Kelvo2Op {
    // These values index kCommands directly, so an entry added or moved here must be added or
    // moved at the same place there. kOpCount stays last because it gives the number of rows.
    kScreen, kReadMemory, kWriteMemory, kReadByte, kHomeKeyOp, kKey, kDCommand, kWriteBlock, kFrameLengthOp,
    kReady, kIdentify, kFileAddress, kSerialNumber, kReadItemOp, kVersion, kLongParameter, kDirectory, kErase,
    kPointField, kWCommand, kModemConsole, kOpCount
};

// Fields a row leaves out keep their zero defaults, so a row without reportSilence passes 0 for
// it. SendHomeKey and SendKey share the code 'n' and differ only in that flag.
const Kelvo2Command kCommands[] = {
    {.name = "CaptureScreen", .code = 'u', .answer = CInstrument_KELVO2::kScreenSize, .showProgress = 1,
     .reportSilence = 1, .kind = 1},
    {.name = "ReadMemory", .code = 0x7F, .answer = kCountFromCall, .reportSilence = 1},
    {.name = "WriteMemoryBlock", .code = 'j', .answer = kAnswerUntilEnd, .reportSilence = 1},
    {.name = "ReadByte", .code = 'i', .answer = 1, .reportSilence = 1},
    {.name = "SendHomeKey", .code = 'n', .answer = kAnswerUntilEnd, .reportSilence = 1},
    {.name = "SendKey", .code = 'n', .answer = kAnswerUntilEnd},
    {.name = "SendDCommand", .code = 'd', .answer = kAnswerUntilEnd},
    {.name = "WriteBlockVerified", .code = 0x85, .answer = kAnswerUntilEnd},
    {.name = "SetFrameLength", .code = 0x84, .answer = kAnswerUntilEnd},
    {.name = "QueryReady", .code = 'g', .answer = kAnswerUntilEnd},
    {.name = "Identify", .code = 'k', .answer = kAnswerUntilEnd},
    {.name = "GetFileAddress", .code = 0x88, .answer = kAnswerUntilEnd},
    {.name = "Connect", .code = 'e', .answer = kAnswerWordStream},
    {.name = "ReadItem", .code = '|', .answer = kAnswerCounted},
    {.name = "ReadVersion", .code = 0x83, .answer = kAnswerUntilEnd, .reportSilence = 1},
    {.name = "ReadLongParameter", .code = '~', .answer = kAnswerUntilEnd},
    {.name = "ReadDirectory", .code = '{', .answer = kAnswerWordStream, .showProgress = 1, .kind = '{'},
    {.name = "EraseItem", .code = '}', .answer = kAnswerLongUntilEnd},
    {.name = "ReadLoggerPoint", .code = 0x82, .answer = kPointFieldSize},
    {.name = "SendWCommand", .code = 'w', .answer = kAnswerUntilEnd},
    {.name = "AskModemConsole", .code = 'l', .answer = kAnswerUntilEnd},
};
// Catches a row missing or one too many. Two rows in swapped order still compile, and each
// operation would then send the other's code.
static_assert(std::size(kCommands) == kOpCount);

// Builds the call from a row and the bytes that vary. The count matters only for a row marked
// kCountFromCall; for other rows the answer mode comes from the table and the count is ignored.
CbCall CallOf(Kelvo2Op op, std::vector<BYTE> parameters = {}, size_t frameLength = CInstrument_KELVO2::kFrameLength,
              WORD count = 0) {
    const Kelvo2Command& row = kCommands[op];
    return {.code = row.code,
            .parameters = std::move(parameters),
            .frameLength = frameLength,
            .answerMode = row.answer == kCountFromCall ? count : row.answer,
            .showProgress = row.showProgress,
            .reportSilence = row.reportSilence,
            .kind = row.kind};
}

// The judge for commands where having an answer is enough and its content doesn't matter.
bool Answered(CByteArray&) { return true; }

// High byte first: 0x1234 becomes 0x12, 0x34. ReadMemory uses it for its byte count as well as for
// the address.
std::vector<BYTE> Address16(WORD address) {
    return {static_cast<BYTE>(address >> 8), static_cast<BYTE>(address & 0xFF)};
}

}  // namespace

// ---- identification and versions --------------------------------------------------------------

BOOL CInstrument_KELVO2::UpgradeMpegDecoder() { return TRUE; }

BOOL CInstrument_KELVO2::Identify() {
    const Kelvo2Model& model = Model();
    // An instrument left at another frame length takes 6-byte frames again.
    if (model.identifySetsFrameLength) SetFrameLength(kFrameLength, kFrameLength);
    // The raw reply is stored as the model name first and judged afterwards, so the lambda accepts
    // any text.
    const bool answered = CbCommand(*this, CallOf(kIdentify, {model.identifyParameter}), [this](CByteArray& answer) {
        m_strModelName = CString(reinterpret_cast<const char*>(answer.GetData()), static_cast<int>(answer.GetSize()));
        return true;
    });
    if (!answered) return FALSE;
    // The expected reply is exchanged for the string resource replyId, and the test below compares
    // with that resource. A reply that already equals the resource text therefore passes too.
    if (m_strModelName == model.instrumentReply) m_strModelName = CString::FromId(model.replyId);
    // Any other answer stays shown as the model name.
    if (m_strModelName != CString::FromId(model.replyId)) return FALSE;
    // The model code and the display name are set only once the reply has matched, so a foreign
    // instrument does not change the model code here.
    m_nModelCode = model.code;
    m_strModelName = CString::FromId(model.nameId);
    return TRUE;
}

BOOL CInstrument_KELVO2::Connect() {
    // The application's model code says how wide the serial number is.
    const CAppState* app = GetAppState();
    // Four bytes for application model 25, two for other models and also when there is no
    // application state.
    const INT_PTR width = app && app->m_nModelCode == kWideSerialModel ? kWideSerialBytes : kSerialBytes;
    return CbCommand(*this, CallOf(kSerialNumber), [this, width](CByteArray& answer) {
        // An answer of the other width is refused before the assignment, so the serial number held
        // so far stays as it was.
        if (answer.GetSize() != width) return false;
        m_dwSerialNumber = CbBigEndian(answer);
        return true;
    });
}

int CInstrument_KELVO2::ReadVersion(int) {
    return CbCommand(*this, CallOf(kVersion), [this](CByteArray& answer) { return CbTakeVersionWord(*this, answer); });
}

// Reports success without any exchange, so a caller that runs through the version steps goes on.
int CInstrument_KELVO2::ReadFirmwareRevision() { return 1; }

int CInstrument_KELVO2::ReadLongParameter() {
    return CbCommand(*this, CallOf(kLongParameter), [this](CByteArray& answer) {
        m_longParameter = CbBigEndian(answer);
        return true;
    });
}

// A null result is allowed: the three-byte answer is still required, but its value is dropped.
// Bytes 01 20 00 give 0x012000.
int CInstrument_KELVO2::GetFileAddress(BYTE fileId, DWORD* result) {
    return CbCommand(*this, CallOf(kFileAddress, {fileId}), [result](CByteArray& answer) {
        if (answer.GetSize() != kFileAddressBytes) return false;
        if (result) *result = CbBigEndian(answer);
        return true;
    });
}

// ---- keys and short commands ------------------------------------------------------------------

int CInstrument_KELVO2::SendHomeKey() {
    // The outcome is dropped and the method returns 1 even if the instrument stays silent. SendKey
    // and SendDCommand do the same, so their return value does not show that a key arrived.
    CbCommand(*this, CallOf(kHomeKeyOp, {kHomeKey}), Answered);
    return 1;
}

int CInstrument_KELVO2::SendKey(BYTE key) {
    CbCommand(*this, CallOf(kKey, {key}), Answered);
    return 1;
}

int CInstrument_KELVO2::SendDCommand(BYTE code) {
    CbCommand(*this, CallOf(kDCommand, {code}), Answered);
    return 1;
}

// Unlike the key commands, this passes the outcome on: any accepted answer means ready, silence
// means not ready.
BOOL CInstrument_KELVO2::QueryReady() { return CbCommand(*this, CallOf(kReady), Answered); }

int CInstrument_KELVO2::CaptureScreen() {
    return CbCommand(*this, CallOf(kScreen),
                     [this](CByteArray& answer) { return CbTakeScreen(*this, m_screen, answer, kScreenSize); });
}

// ---- frame length and data blocks -------------------------------------------------------------

int CInstrument_KELVO2::SetFrameLength(BYTE newLength, BYTE currentLength) {
    // The command itself travels in a frame of currentLength, because the instrument still expects
    // that length; newLength counts from the next frame on. The return value is 1 whatever the
    // answer, so callers can't learn from it whether the switch took place.
    CbCommand(*this, CallOf(kFrameLengthOp, {newLength}, currentLength), Answered);
    return 1;
}

// Shared by both block writes: switch to the block's frame length, send the block, switch back.
// The judge decides what counts as written.
int CInstrument_KELVO2::WriteDataBlock(BYTE code, WORD offset, std::span<const BYTE> data, int reportSilence,
                                       const std::function<bool(CByteArray& answer)>& judge) {
    // Sixteen data bytes give a frame of 5 + 16 = 21. The length must fit a byte, which is why
    // both callers check the data against kLongestBlock first.
    const BYTE length = static_cast<BYTE>(kBlockHeader + data.size());
    std::vector<BYTE> parameters = Address16(offset);
    parameters.push_back(kComma);
    parameters.insert(parameters.end(), data.begin(), data.end());

    // This has to come before the block: a frame of another length would not match what the
    // instrument is set to take.
    SetFrameLength(length, kFrameLength);
    const CbCall block{.code = code,
                       .parameters = std::move(parameters),
                       .frameLength = length,
                       .answerMode = kAnswerUntilEnd,
                       .reportSilence = reportSilence};
    const bool written = CbCommand(*this, block, judge);
    // The switch back is an exchange of its own and would leave its own result in m_bLastHeard.
    // Saving the flag here and restoring it afterwards lets the caller see whether the block
    // itself was heard.
    const bool heard = m_bLastHeard;
    // The switch back goes in a frame of the block's length.
    SetFrameLength(kFrameLength, length);
    // The switch back is made even after a failed block, so later commands can use kFrameLength
    // again.
    m_bLastHeard = heard;
    return written ? 1 : 0;
}

int CInstrument_KELVO2::WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) {
    // The frame carries a 16-bit address, and its length must fit the 0x84 command's byte.
    if (!m_pPort || address > 0xFFFF || length > kLongestBlock || (length > 0 && !data)) return 0;
    const Kelvo2Command& row = kCommands[kWriteMemory];
    return WriteDataBlock(row.code, static_cast<WORD>(address), std::span<const BYTE>(data, length), row.reportSilence,
                          Answered);
}

int CInstrument_KELVO2::WriteBlockVerified(WORD offset, const BYTE* data, DWORD count) {
    if (!m_pPort || count > kLongestBlock || (count > 0 && !data)) return 0;
    // Refreshes m_longParameter before the write. Its outcome is not checked, so a failure here
    // does not stop the block.
    ReadLongParameter();
    const Kelvo2Command& row = kCommands[kWriteBlock];
    // The instrument answers how many bytes it wrote.
    return WriteDataBlock(row.code, offset, std::span<const BYTE>(data, count), row.reportSilence,
                          [count](CByteArray& answer) {
                              // The count comes back in two bytes, high byte first: for 16 bytes
                              // the answer must be 00 10. A shorter write or an answer of another
                              // size makes the call return 0.
                              return answer.GetSize() == kBlockCountBytes && CbBigEndian(answer) == count;
                          });
}

// ---- memory reads -----------------------------------------------------------------------------

void CInstrument_KELVO2::FreeReadBuffer() {
    // m_pMemoryData points into this buffer, so the two are always cleared together.
    m_readBuffer.reset();
    m_pMemoryData = nullptr;
}

int CInstrument_KELVO2::ReadMemory(DWORD address, DWORD length) {
    // Done before the arguments are checked, so even a refused call drops the previous read.
    // Pointers kept from an earlier ReadMemory are no longer valid after this line.
    FreeReadBuffer();
    // A 16-bit address and a count that is not one of the answer modes.
    if (address > 0xFFFF || length == 0 || length >= kAnswerWordStream) return 0;
    // Four parameter bytes, address then count: 16 bytes from 0x0100 are asked for as 01 00 00 10.
    std::vector<BYTE> parameters = Address16(static_cast<WORD>(address));
    const std::vector<BYTE> count = Address16(static_cast<WORD>(length));
    parameters.insert(parameters.end(), count.begin(), count.end());
    return CbCommand(*this, CallOf(kReadMemory, parameters, kFrameLength, static_cast<WORD>(length)),
                     [this](CByteArray& answer) {
                         m_readBuffer = std::make_unique<CByteArray>();
                         // The swap takes over the answer's storage without copying. The pointer
                         // is taken after it, and stays valid until the next ReadMemory or
                         // FreeReadBuffer.
                         m_readBuffer->vec().swap(answer.vec());
                         m_pMemoryData = m_readBuffer->GetData();
                         return true;
                     });
}

int CInstrument_KELVO2::ReadByte(WORD address, BYTE& value) {
    std::vector<BYTE> parameters = Address16(address);
    return CbCommand(*this, CallOf(kReadByte, parameters), [&value](CByteArray& answer) {
        // The row asks for an answer of exactly one byte, so index 0 is the whole answer.
        value = answer.GetAt(0);
        return true;
    });
}

// Reads the header at position.address and moves the position on to the item's data. A caller can
// walk a chain of items by going from next to next.
int CInstrument_KELVO2::ReadItemBlock(CKelvo2ItemPosition& position) {
    ReadMemory(position.address, kItemHeaderSize);
    const CByteArray* header = ReadBuffer();
    // The return value of ReadMemory is not needed: it frees the old buffer first, so a failed
    // read leaves no header to find here. The size is tested before any byte is looked at.
    const bool valid = header && header->GetSize() == static_cast<INT_PTR>(kItemHeaderSize) &&
                       header->GetAt(15) == kValidHeaderMark && header->GetAt(0) < kItemKinds;
    if (valid) {
        position.kind = header->GetAt(0);
        position.number = header->GetAt(1);
        position.length = static_cast<WORD>(header->GetAt(2) << 8 | header->GetAt(3));
        // Worked out before the address moves, or the header would be counted twice. With a
        // 16-byte header at 0x0100 and length bytes 00 20, next is 0x0100 + 0x20 + 0x10 = 0x0130
        // and the address becomes 0x0110.
        position.next = static_cast<WORD>(position.address + position.length + kItemHeaderSize);
        position.address = static_cast<WORD>(position.address + kItemHeaderSize);
    } else {
        // Only the number and the length are cleared; address, kind and next keep what the caller
        // had in them.
        position.number = 0;
        position.length = 0;
    }
    FreeReadBuffer();
    return valid ? 1 : 0;
}

void CInstrument_KELVO2::RefreshDirectoryFileNumbers(CDirectoryNodeInfo* info) { RefreshFolderFileNumbers(info); }

// ---- the port's speed -------------------------------------------------------------------------

int CInstrument_KELVO2::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }

int CInstrument_KELVO2::RestoreBaud() { return RestoreSavedBaud(*this); }

// ---- items --------------------------------------------------------------------------------------

void CInstrument_KELVO2::FreeItemBuffer() {
    // Category and number are left as they were. HeldItem looks at the ownership flag first, so
    // the old values cannot match by accident.
    m_itemBuffer.reset();
    m_bItemBufferOwned = 0;
    m_itemLength = 0;
}

// Gives a view of the item ReadItem last stored, if it is the one asked for, without talking to
// the instrument. The view ends with m_itemBuffer, so it must not be kept past FreeItemBuffer or
// another successful ReadItem.
std::optional<std::span<const BYTE>> CInstrument_KELVO2::HeldItem(BYTE category, BYTE number) const {
    if (!m_bItemBufferOwned || !m_itemBuffer || m_itemCategory != category || m_itemNumber != number)
        return std::nullopt;
    // The span is as long as the item, without the two spare bytes at the buffer's end.
    return std::span<const BYTE>(m_itemBuffer->GetData(), m_itemLength);
}

int CInstrument_KELVO2::ReadItem(BYTE category, BYTE number) {
    // The wait follows each failed try, the last one too, so five failures add 5 × 200 = 1000 ms
    // to the time of the exchanges.
    for (int attempt = 0; attempt < kItemTries; ++attempt) {
        const bool read = CbCommand(*this, CallOf(kReadItemOp, {category, number}), [this, category, number](CByteArray& answer) {
            // An empty answer is refused before the held item is freed. It counts as a failed try,
            // and the earlier item survives.
            if (answer.GetSize() < 1) return false;
            FreeItemBuffer();
            // Taken before the resize, so a 100-byte item has a buffer of 102 bytes and a length
            // of 100.
            const auto length = static_cast<size_t>(answer.GetSize());
            // Two bytes to spare past the item, as the instrument's own buffer has them.
            answer.vec().resize(length + 2, 0);
            m_itemBuffer = std::make_unique<CByteArray>();
            m_itemBuffer->vec().swap(answer.vec());
            m_itemLength = length;
            m_itemCategory = category;
            m_itemNumber = number;
            m_bItemBufferOwned = 1;
            return true;
        });
        if (read) return 1;
        WaitMs(kItemRetryMs);
    }
    return 0;
}

int CInstrument_KELVO2::EraseItem(BYTE category, BYTE number) {
    return CbCommand(*this, CallOf(kErase, {category, number, kComma}), Answered) ? 1 : 0;
}

int CInstrument_KELVO2::ReadDirectory() {
    return CbCommand(*this, CallOf(kDirectory), [this](CByteArray& answer) {
        // The answer is a list of category and number pairs, so an odd size means a broken one. It
        // is refused before the lists are cleared, which leaves the previous directory in place.
        if (answer.GetSize() % 2 != 0) return false;
        for (CByteArray* list : {&m_category0Numbers, &m_category1Numbers, &m_category2Numbers, &m_category3Numbers,
                                 &m_category4Numbers, &m_category5Numbers, &m_category6Pairs, &m_otherPairs, &m_itemPairs})
            list->RemoveAll();
        CByteArray* const byCategory[] = {&m_category0Numbers, &m_category1Numbers, &m_category2Numbers,
                                          &m_category3Numbers, &m_category4Numbers, &m_category5Numbers};
        // The pairs 01 05, 06 02, 08 03 put 5 into m_category1Numbers, 06 02 into m_category6Pairs
        // and 08 03 into m_otherPairs. m_itemPairs receives all three in the instrument's order.
        for (INT_PTR i = 0; i + 1 < answer.GetSize(); i += 2) {
            const BYTE category = answer.GetAt(i);
            const BYTE number = answer.GetAt(i + 1);
            m_itemPairs.Add(category);
            m_itemPairs.Add(number);
            // Categories 0 to 5 index the array and keep just the number, since the list itself
            // tells the category. Higher ones keep both bytes.
            if (category < std::size(byCategory)) {
                byCategory[category]->Add(number);
            } else {
                CByteArray& pairs = category == 6 ? m_category6Pairs : m_otherPairs;
                pairs.Add(category);
                pairs.Add(number);
            }
        }
        return true;
    });
}

// The caller's text must have room for 10 bytes. No terminator is added, so it is not a C string
// as it stands.
int CInstrument_KELVO2::ReadLoggerPoint(BYTE logger, BYTE entry, BYTE field, BYTE* text) {
    return CbCommand(*this, CallOf(kPointField, {logger, entry, field}, kFrameLength, kPointFieldSize),
                     [text](CByteArray& answer) {
                         // With a null text the command is still sent, and the answer is then
                         // refused.
                         if (answer.GetSize() != kPointFieldSize || !text) return false;
                         std::copy_n(answer.GetData(), kPointFieldSize, text);
                         return true;
                     });
}

// ---- the KELVO6's console frames ----------------------------------------------------------------

int CInstrument_KELVO6::SendWCommand() {
    // Like the key commands, it returns 1 whether or not the instrument answered.
    CbCommand(*this, CallOf(kWCommand), Answered);
    return 1;
}

std::optional<BYTE> CInstrument_KELVO6::AskModemConsole() {
    // Stays empty when no answer is accepted and also when the answer has no bytes, so a state
    // byte of 0 can be told apart from having no state.
    std::optional<BYTE> state;
    CbCommand(*this, CallOf(kModemConsole), [&state](CByteArray& answer) {
        if (!answer.IsEmpty()) state = answer.GetAt(0);
        return true;
    });
    return state;
}
