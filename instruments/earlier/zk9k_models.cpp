// The ZK9K class: its row and tables, the directory and the memory stamp, the exchange of its
// own commands, and the operations it answers without an exchange.
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9k_instrument.h"
#include "platform/io/serial_port.h"

namespace {

constexpr UINT IDS_ZK9K = 21679;  // "ZK9K": the display name, and the identify answer
constexpr BYTE kDirectoryCode = 0x84;
constexpr BYTE kStampCode = 0x85;
constexpr WORD kStampLength = 3;
constexpr int kMaxMemories = 10;
constexpr double kTerrMinMHz = 4.0;

// Directory kinds.
constexpr BYTE kKindZero = 0;
constexpr BYTE kKindStandard = 1;
// Kinds 2 to 5 share one list. ReadDirectory tests kinds 0 and 1 before it compares with this
// upper bound, so the order of those tests matters.
constexpr BYTE kKindMiscLast = 5;
constexpr BYTE kKindAnalogAutoscan = 6;
constexpr BYTE kKindDigitalAutoscan = 7;

const EarlierClass kClasses[] = {
    {"CInstrument_ZK9K", MakeEarlier<CInstrument_ZK9K>},
};

// Built during static initialisation, which registers the class by name. kClasses stands above it
// because objects of one source file are initialised in the order of their definitions.
const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

const CInstrument_ZK9::Row CInstrument_ZK9K::kRow = {
    .code = 10, .className = "CInstrument_ZK9K", .nameId = IDS_ZK9K, .replyId = IDS_ZK9K};

// Rows in table-kind order; the sort keys are (byte 1, byte 2) for the TV tables, whose plan
// numbers start at 1, and (byte 0, byte 1) for the SAT tables, whose plans start at 0.
const CInstrument_ZK9K::Table CInstrument_ZK9K::kTableRows[kTables] = {
    {.area = 9, .size = 2240, .recordSize = 14, .firstKeyByte = 1, .firstKeyLow = 1, .firstKeyHigh = 99,
     .secondKeyByte = 2, .name = "TV Analog Plan"},
    {.area = 11, .size = 1920, .recordSize = 12, .firstKeyByte = 1, .firstKeyLow = 1, .firstKeyHigh = 99,
     .secondKeyByte = 2, .name = "TV Digital Plan"},
    {.area = 13, .size = 1920, .recordSize = 12, .firstKeyByte = 0, .firstKeyLow = 0, .firstKeyHigh = 98,
     .secondKeyByte = 1, .name = "SAT Analog Plan"},
    {.area = 14, .size = 2240, .recordSize = 14, .firstKeyByte = 0, .firstKeyLow = 0, .firstKeyHigh = 98,
     .secondKeyByte = 1, .name = "SAT Digital Plan"},
};

CInstrument_ZK9K::CInstrument_ZK9K() : CInstrument_ZK9K(nullptr) {}

CInstrument_ZK9K::CInstrument_ZK9K(CSerialPortEx* port) : CInstrument_ZK9(kRow, port) {
    // Both buffers get the table's full size here, so LoadTableImage and SortTableImages can index
    // them without growing them. The sizes come to 160 records per table: 2240 / 14 and 1920 / 12.
    for (int t = 0; t < kTables; ++t) {
        m_images[t].assign(kTableRows[t].size, 0);
        m_sorted[t].assign(kTableRows[t].size, 0);
    }
}

CInstrument_ZK9K::~CInstrument_ZK9K() = default;

// ---- the model's exchange ----------------------------------------------------------------------

std::unique_ptr<CByteArray> CInstrument_ZK9K::Exchange(BYTE code, std::vector<BYTE> parameters, WORD answerMode,
                                                       BYTE kind, bool keepRunning) {
    // Without a port there is no exchange, and callers see the same null as for a missing answer.
    if (!m_pPort) return nullptr;
    auto frame = std::make_unique<CByteArray>();
    frame->vec().reserve(2 + parameters.size());
    frame->vec() = {'r', code};
    frame->vec().insert(frame->vec().end(), parameters.begin(), parameters.end());
    // A command is six bytes long: 'r', the code and up to four parameters, with zeros after them.
    // Code 0x84 without parameters goes out as 72 84 00 00 00 00. A fifth parameter would be cut
    // off by this resize.
    frame->vec().resize(6, 0);
    // A late answer of an earlier exchange is not this one's.
    m_pPort->Purge();
    m_pPort->ResumeRx();
    // The frame is released into Transact, so this method must not touch it after the call. The
    // answer comes back as a raw pointer that the unique_ptr takes over.
    std::unique_ptr<CByteArray> answer(Transact(frame.release(), answerMode, 0, 0, kind));
    // Reception stays on only when an answer came and the caller asked for it with keepRunning; a
    // failed exchange stops it in either case.
    if (!answer || !keepRunning) m_pPort->SuspendRx();
    return answer;
}

// ---- identity, directory and stamp ------------------------------------------------------------

int CInstrument_ZK9K::ReadDirectory() {
    std::unique_ptr<CByteArray> answer = Exchange(kDirectoryCode, {}, kAnswerUntilEnd);
    // A missing or odd answer returns before the lists are cleared, so the previous directory
    // stays in use. An answer of no bytes has an even size and counts as an empty directory.
    if (!answer || answer->GetSize() % 2 != 0) return 0;
    m_standardPlanNumbers.clear();
    m_miscFileNumbers.clear();
    m_rawDirectory.clear();
    m_kindZeroPairs.clear();
    m_extraKindPairs.clear();
    m_analogAutoscanNumbers.clear();
    m_digitalAutoscanNumbers.clear();
    const std::vector<BYTE>& pairs = answer->vec();
    // Each pair is a kind and a file number. The pair 06 03 puts 3 in the analog autoscan list,
    // while 08 02 has a kind above 7 and is kept whole as an extra pair.
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const BYTE kind = pairs[i];
        const BYTE number = pairs[i + 1];
        m_rawDirectory.insert(m_rawDirectory.end(), {kind, number});
        if (kind == kKindZero)
            m_kindZeroPairs.insert(m_kindZeroPairs.end(), {kind, number});
        else if (kind == kKindStandard)
            m_standardPlanNumbers.push_back(number);
        else if (kind <= kKindMiscLast)
            m_miscFileNumbers.push_back(number);
        else if (kind == kKindAnalogAutoscan)
            m_analogAutoscanNumbers.push_back(number);
        else if (kind == kKindDigitalAutoscan)
            m_digitalAutoscanNumbers.push_back(number);
        else
            m_extraKindPairs.insert(m_extraKindPairs.end(), {kind, number});
    }
    return 1;
}

int CInstrument_ZK9K::ReadLongParameter() {
    std::unique_ptr<CByteArray> answer = Exchange(kStampCode, {}, kStampLength);
    // The old stamp survives a failed read, because it is replaced only after the length has been
    // checked.
    if (!answer || answer->GetSize() != kStampLength) return 0;
    m_memoryStamp = CbBigEndian(*answer);
    return 1;
}

BOOL CInstrument_ZK9K::IsMemoryUnchanged() {
    // The reference values are copied first, since the reads below overwrite both members.
    const uint32_t stamp = m_memoryStamp;
    const std::vector<BYTE> directory = m_rawDirectory;
    if (!ReadDirectory()) return FALSE;
    // The stamp is read before the directories are compared, so that a changed directory also
    // leaves a fresh stamp behind. The next check then compares against the new state and can
    // succeed.
    ReadLongParameter();
    if (m_rawDirectory != directory) return FALSE;
    return ReadLongParameter() && m_memoryStamp == stamp;
}

// With no stored directory, the next IsMemoryUnchanged answers FALSE for an instrument that lists
// any file.
void CInstrument_ZK9K::ResetRxBuffer() { m_rawDirectory.clear(); }

BOOL CInstrument_ZK9K::IsLastStandardFile(BYTE file) {
    ReadDirectory();
    // The answer is TRUE for exactly one standard plan with this number; plans of other kinds do
    // not count.
    return m_standardPlanNumbers.size() == 1 && m_standardPlanNumbers[0] == file;
}

// ---- what the model answers without an exchange ----------------------------------------------

int CInstrument_ZK9K::SetFastBaud() { return 0; }
int CInstrument_ZK9K::RestoreBaud() { return 0; }
int CInstrument_ZK9K::GetMaxMemories() { return kMaxMemories; }
// The 0 means that nothing was read, and the caller's WORD keeps its value.
int CInstrument_ZK9K::ReadConfigByte(WORD*) { return 0; }
int CInstrument_ZK9K::ReadParameterByIndex(BYTE, WORD*) { return 0; }
double CInstrument_ZK9K::GetTerrMinFreqMHz() { return kTerrMinMHz; }
BOOL CInstrument_ZK9K::CanWriteMemory() { return TRUE; }
int CInstrument_ZK9K::SendDCommand(BYTE) { return 0; }

// The line's directory tables do not exist on this model.
int CInstrument_ZK9K::ReadDirTVAnalog(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::WriteDirTVAnalog(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::ReadDirTVDigital(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::WriteDirTVDigital(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::ReadDirSATDigital(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::WriteDirSATDigital(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::ReadDirSATAnalog(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::WriteDirSATAnalog(WORD*, BYTE*) { return 0; }
int CInstrument_ZK9K::WriteMemPlanD(BYTE, BYTE*, WORD, const CString&) { return 0; }

// Nothing in the program calls these.
int CInstrument_ZK9K::ForEachItem(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9K::ReadCustomInfoItemsA(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9K::ReadCustomInfoItemsB(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9K::ReadCustomInfoItemsC(CDirectoryNodeInfo*) { return 0; }
