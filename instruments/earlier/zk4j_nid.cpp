// The NID board of the ZK4J line: a board inside the meter with a boot loader of its own that
// takes text commands and Intel HEX records, reached through the meter with 0x8E and 0x8F. The
// last stage of a firmware upgrade brings it to the package's version.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/earlier/zk4j_instrument.h"
#include "firmware/intel_hex_image.h"
#include "platform/base/messagebox.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT {
    IDS_NID_CHIP_ERASE = 21745,   // "Upgrading NID Error - Chip Erase Error!"
    IDS_NID_BLANK_CHECK = 21746,  // "Upgrading NID Error - Blank Check Error!"
    IDS_NID_WRITE = 21747,        // "Upgrading NID Error - Write Memory Error!"
    IDS_NID_RESET_BSB = 21748,    // "Upgrading NID Error - Reset BSB Error!"
    IDS_NID_NO_ANSWER = 21749,    // "Upgrading NID Error - NID Board don't answer!"
    IDS_UPGRADING_NID = 21808,    // "Upgrading Internal Board - NID"
};

enum NidEntry { kVersionQuery, kStart, kUpload, kChipErase, kBlankCheck, kResetBootStatus };

struct NidCommandRow {
    const char* text;
    bool carriageReturn;
};

// The board's commands; the last three are Intel HEX records of its boot loader.
const NidCommandRow kNidCommands[] = {
    {.text = "VER", .carriageReturn = true},
    {.text = "d", .carriageReturn = true},
    {.text = "U", .carriageReturn = true},
    {.text = ":0100000307F5", .carriageReturn = false},
    {.text = ":050000040000FBFF01FC", .carriageReturn = false},
    {.text = ":03000003060000F4", .carriageReturn = false},
};

constexpr BYTE kCarriageReturn = 0x0D;
constexpr int kShortestAnnounced = 3;  // texts this long or shorter fit a 6-byte frame
constexpr size_t kDataBlockHead = 3;   // 'r', 0x8F and the length
constexpr DWORD kTunerLowKHz = 500000;
constexpr DWORD kTunerHighKHz = 1500000;
constexpr WORD kTunerSettleMs = 1000;
constexpr WORD kFinishMs = 1000;
constexpr int kStepsPerStage = 50;
constexpr int kStepsWhenCurrent = 250;
constexpr int kStepsOverLines = 600;
constexpr size_t kVersionChars = 5;

bool HasPoint(const CByteArray& reply) {
    for (BYTE b : reply.vec())
        if (b == '.') return true;
    return false;
}

// Two decimal numbers joined by a point, the whole text.
bool ParseVersion(const char* text, int& major, int& minor) {
    int consumed = 0;
    return std::sscanf(text, "%d.%d%n", &major, &minor, &consumed) == 2 && text[consumed] == '\0';
}

}  // namespace

void CInstrument_ZK4J::CycleNidTuner() {
    SetFrequency(kTunerLowKHz);
    WaitMs(kTunerSettleMs);
    SetFrequency(kTunerHighKHz);
    WaitMs(kTunerSettleMs);
}

int CInstrument_ZK4J::PrepareNidCommand(int entry, std::vector<BYTE>& text) {
    const NidCommandRow& row = kNidCommands[entry];
    text.assign(row.text, row.text + std::strlen(row.text));
    if (row.carriageReturn) text.push_back(kCarriageReturn);
    return static_cast<int>(text.size());
}

int CInstrument_ZK4J::SendNidCommand(int entry) {
    BeginWrite(kFrameLength, static_cast<BYTE>(m_frameLength));
    m_frameLength = kFrameLength;
    if (!SendCommand8E()) return 0;
    std::vector<BYTE> text;
    const int length = PrepareNidCommand(entry, text);
    const int frameLength = length + static_cast<int>(kDataBlockHead);
    if (length > kShortestAnnounced && frameLength != m_frameLength) {
        BeginWrite(static_cast<BYTE>(frameLength), static_cast<BYTE>(m_frameLength));
        m_frameLength = frameLength;
    }
    CByteArray reply;
    if (!SendDataBlock(text, reply)) return 0;
    switch (entry) {
    case kVersionQuery: {
        if (reply.GetSize() < static_cast<INT_PTR>(kVersionChars)) return 0;
        const std::string last(reply.vec().end() - kVersionChars, reply.vec().end());
        int major = 0, minor = 0;
        if (!ParseVersion(last.c_str(), major, minor)) return 0;
        m_strNidVersionB.Format("%d.%d", major, minor);
        return 1;
    }
    case kStart:
    case kUpload: return 1;
    default: return HasPoint(reply) ? 1 : 0;
    }
}

int CInstrument_ZK4J::SendNidHexLine(const char* line) {
    const std::span<const BYTE> text(reinterpret_cast<const BYTE*>(line), std::strlen(line));
    const int frameLength = static_cast<int>(text.size() + kDataBlockHead);
    if (frameLength > kFrameLength && frameLength != m_frameLength) {
        BeginWrite(static_cast<BYTE>(frameLength), static_cast<BYTE>(m_frameLength));
        m_frameLength = frameLength;
    }
    CByteArray reply;
    return SendDataBlock(text, reply) && HasPoint(reply) ? 1 : 0;
}

int CInstrument_ZK4J::WriteNidImage(int count) {
    int ok = 1;
    for (int i = 0; i < count && ok; ++i) {
        if (i % 2 == 1 && m_pUpgradeProgress) m_pUpgradeProgress->Step();
        ok = SendNidHexLine(NidImage().Line(i));
    }
    return ok;
}

BOOL CInstrument_ZK4J::UpgradeNidBoard() {
    const int lines = m_nNidLineCount;
    CUpgradeProgressDlg* progress = m_pUpgradeProgress.get();
    const auto stepBy = [progress](int steps) {
        if (progress) progress->StepBy(steps);
    };
    if (progress) progress->SetFunction(IDS_UPGRADING_NID, (lines + kStepsOverLines) / 2);
    CycleNidTuner();
    stepBy(kStepsPerStage);
    // B: what the board runs; A: what the package brings.
    if (!SendNidCommand(kVersionQuery)) m_strNidVersionB = "0.0";
    UINT failure = 0;
    if (IsNidBoardOlder()) {
        CycleNidTuner();
        if (SendNidCommand(kVersionQuery)) {
            stepBy(kStepsPerStage);
            SendNidCommand(kStart);
        } else {
            CycleNidTuner();
        }
        SendNidCommand(kUpload);
        stepBy(kStepsPerStage);
        if (!SendNidCommand(kChipErase)) failure = IDS_NID_CHIP_ERASE;
        else stepBy(kStepsPerStage);
        if (!failure) {
            if (!SendNidCommand(kBlankCheck)) failure = IDS_NID_BLANK_CHECK;
            else stepBy(kStepsPerStage);
        }
        if (!failure && !WriteNidImage(lines)) failure = IDS_NID_WRITE;
        if (!failure && !SendNidCommand(kResetBootStatus)) failure = IDS_NID_RESET_BSB;
        // A board that does not come back after its upgrade has not been upgraded.
        if (!failure) {
            CycleNidTuner();
            if (!SendNidCommand(kVersionQuery)) failure = IDS_NID_NO_ANSWER;
        }
        if (failure) AfxMessageBox(failure, MB_OK);
    } else {
        stepBy(lines / 2 + kStepsWhenCurrent);
    }
    WaitMs(kFinishMs);
    return failure == 0;
}
