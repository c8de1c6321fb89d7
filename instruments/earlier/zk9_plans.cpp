// The standard channel plans of a ZK9 instrument: up to 50 slots of 800 bytes in the
// standard-plan memory from the base the instrument tells (area 29). A slot holds the 22-byte
// header, then bytes 0-2 of the 150 channel entries, then their bytes 4-5; the rest is not
// written. Entries are 16 bytes; byte 3 never reaches the instrument and reads as 0.
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_instrument.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr WORD kPlanBaseArea = 29;
constexpr int kPlanSlots = 50;
constexpr WORD kSlotSize = 800;
constexpr int kHeaderSize = 22;
constexpr BYTE kEmptySlot = 0xFF;
constexpr int kChannels = 150;
constexpr int kEntrySize = 16;
constexpr WORD kChannelBlockLength = 778;  // everything after the header
constexpr int kNameBytes = 3;              // entry bytes 0-2, 3 per channel from slot byte 22
constexpr int kCarrierOffset = 4;          // entry bytes 4-5, 2 per channel after the names
constexpr int kCarrierBytes = 2;
constexpr int kCarrierBlock = kChannels * kNameBytes;  // 450
constexpr int kProgressRange = 2 * kChannels;

constexpr char kReadingChannelsText[] = "Reading Standard Channel";
constexpr char kWritingTitle[] = "Writing Channels";
constexpr char kVerifyingTitle[] = "Wait while reading instrument files";
constexpr char kVerificationFail[] = "Verification Fail!";
constexpr char kLastStandardFile[] = "Cannot delete the last standard file";

// The two passes over a plan's channels: which entry bytes go where in the block after the header.
struct ChannelPass {
    int entryOffset;
    int bytes;
    int blockOffset;
};
constexpr ChannelPass kPasses[] = {
    {.entryOffset = 0, .bytes = kNameBytes, .blockOffset = 0},
    {.entryOffset = kCarrierOffset, .bytes = kCarrierBytes, .blockOffset = kCarrierBlock},
};

// The window a plan writer reports in: its own, shown and closed for each phase, or the
// caller's, only given a new text and range.
class CPlanProgress {
public:
    CPlanProgress(CProgressDlg* window, bool own) : m_window(window), m_own(own) {}
    void Begin(const CString& title) {
        if (!m_window) return;
        if (m_own)
            m_window->Show(title);
        else
            m_window->SetText(title);
        m_window->SetRange(kProgressRange);
    }
    void Step() {
        if (m_window) m_window->Step();
    }
    void End() {
        if (m_window && m_own) m_window->Close();
    }

private:
    CProgressDlg* m_window;
    bool m_own;
};

// The progress window that a caller opened for a transfer: the current instrument's.
CProgressDlg* CallersWindow() {
    CAppState* app = GetAppState();
    return app && app->m_pInstrument ? app->m_pInstrument->m_pProgress : nullptr;
}

}  // namespace

// The slot's first address; 0xFFFF (no address) for a plan past the last slot or a slot that
// would pass the end of the 16-bit addresses.
WORD CInstrument_ZK9::PlanAddress(WORD base, BYTE file) const {
    if (base == kNoArea || file >= kPlanSlots) return kNoArea;
    const uint32_t address = base + static_cast<uint32_t>(kSlotSize) * file;
    return address + kSlotSize - 1 > 0xFFFF ? kNoArea : static_cast<WORD>(address);
}

void CInstrument_ZK9::SetPlanName(int writingHeader) { m_nHeaderWriteMode = writingHeader; }

BOOL CInstrument_ZK9::IsLastStandardFile(BYTE) { return FALSE; }

int CInstrument_ZK9::ReadChPlanHeader(BYTE file, BYTE* header) {
    if (file >= kPlanSlots || !header) return FALSE;
    const WORD slot = PlanAddress(ReadParameter(kPlanBaseArea), file);
    if (slot == kNoArea) return FALSE;
    SendDCommand(kTransferMode);
    bool read = true;
    for (int i = 0; read && i < kHeaderSize; ++i) read = ReadValueE(static_cast<WORD>(slot + i), &header[i]) != 0;
    SendKey(kRefreshKey);
    return read && header[0] != kEmptySlot;
}

int CInstrument_ZK9::WriteChPlanHeaderA(BYTE file, BYTE* header) {
    if (file >= kPlanSlots || !header) return FALSE;
    const WORD slot = PlanAddress(ReadParameter(kPlanBaseArea), file);
    if (slot == kNoArea) return FALSE;
    if (!m_nHeaderWriteMode) {
        // A slot that was not erased is not written over.
        if (!SendHCommand() || !SendGCommand(slot, kSlotSize)) return TellFailedStep(m_bLastHeard);
        SendDCommand(kTransferMode);
    }
    for (int i = 0; i < kHeaderSize; ++i)
        if (!SendFCommand(static_cast<WORD>(slot + i), header[i])) return TellFailedStep(m_bLastHeard);
    return TRUE;
}

int CInstrument_ZK9::EraseChPlanItem(BYTE file, const CString&) {
    if (file >= kPlanSlots) return FALSE;
    const WORD slot = PlanAddress(ReadParameter(kPlanBaseArea), file);
    if (slot == kNoArea) return FALSE;
    int result = FALSE;
    if (IsLastStandardFile(file)) {
        AfxMessageBox(kLastStandardFile, MB_OK);
    } else {
        SendHCommand();
        result = SendGCommand(slot, kSlotSize);
    }
    SendHomeKey();
    return result;
}

int CInstrument_ZK9::ReadTerStdPlan(BYTE file, BYTE* entries) {
    if (file >= kPlanSlots || !entries) return FALSE;
    const WORD slot = PlanAddress(ReadParameter(kPlanBaseArea), file);
    if (slot == kNoArea) return FALSE;
    SendDCommand(kTransferMode);
    const int read = SendWCommand(static_cast<WORD>(slot + kHeaderSize), kChannelBlockLength);
    if (m_pProgress) {
        m_pProgress->SetText(kReadingChannelsText);
        m_pProgress->SetRange(kProgressRange);
    }
    if (read) {
        const std::vector<BYTE>& block = ReadBuffer();
        for (const ChannelPass& pass : kPasses) {
            for (int j = 0; j < kChannels; ++j) {
                BYTE* entry = entries + j * kEntrySize;
                for (int b = 0; b < pass.bytes; ++b) entry[pass.entryOffset + b] = block[pass.blockOffset + pass.bytes * j + b];
                if (pass.entryOffset == 0) entry[3] = 0;
                if (m_pProgress) m_pProgress->Step();
            }
        }
    }
    FreeReadBuffer();
    SendKey(kRefreshKey);
    if (m_pProgress) m_pProgress->StepGlobal();
    return read;
}

int CInstrument_ZK9::WriteStdPlan(BYTE file, const BYTE* entries, const CString& name, CProgressDlg* window,
                                  bool ownWindow, bool& slotKnown) {
    const WORD slot = PlanAddress(ReadParameter(kPlanBaseArea), file);
    slotKnown = slot != kNoArea;
    const CString title = CString(kWritingTitle) + " " + name;
    CPlanProgress progress(window, ownWindow);
    progress.Begin(title);
    if (!slotKnown) {
        progress.End();
        return FALSE;
    }
    SendDCommand(kTransferMode);
    const WORD channels = static_cast<WORD>(slot + kHeaderSize);
    WORD at = channels;
    bool written = true;
    for (const ChannelPass& pass : kPasses) {
        for (int j = 0; written && j < kChannels; ++j) {
            for (int b = 0; written && b < pass.bytes; ++b)
                written = SendFCommand(at++, entries[j * kEntrySize + pass.entryOffset + b]) != 0;
            if (written) progress.Step();
        }
    }
    progress.End();
    if (!written) return TellFailedStep(m_bLastHeard);

    progress.Begin(ownWindow ? CString(kVerifyingTitle) : title);
    bool same = SendWCommand(channels, kChannelBlockLength) != 0;
    if (same) {
        const std::vector<BYTE>& block = ReadBuffer();
        for (const ChannelPass& pass : kPasses) {
            for (int j = 0; same && j < kChannels; ++j) {
                for (int b = 0; same && b < pass.bytes; ++b)
                    same = block[pass.blockOffset + pass.bytes * j + b] == entries[j * kEntrySize + pass.entryOffset + b];
                progress.Step();
            }
        }
    }
    // A read-back that failed proves nothing either.
    if (!same) AfxMessageBox(kVerificationFail, MB_OK);
    FreeReadBuffer();
    progress.End();
    return same ? TRUE : FALSE;
}

int CInstrument_ZK9::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    if (file >= kPlanSlots || !entries) return FALSE;
    auto window = std::make_unique<CProgressDlg>();
    bool slotKnown = false;
    const int result = WriteStdPlan(file, entries, name, window.get(), true, slotKnown);
    // Without the slot nothing was sent, and nothing more is.
    if (!slotKnown) return result;
    ReadDirectory();
    if (CAppState* app = GetAppState(); app && app->m_pInstrument) app->m_pInstrument->ReadLongParameter();
    window.reset();
    SendHomeKey();
    return result;
}

int CInstrument_ZK9::WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) {
    if (file >= kPlanSlots || !entries) return FALSE;
    bool slotKnown = false;
    const int result = WriteStdPlan(file, entries, name, CallersWindow(), false, slotKnown);
    if (slotKnown) SendHomeKey();
    return result;
}
