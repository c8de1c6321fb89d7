// The family's smaller file operations: the owner's user data (file 0 of kind 9), one stored
// spectrum (kind 9), erasing one file or every file of a kind that a folder no longer holds, the
// folder walk that refreshes its records' file numbers, and the sorts of the directory's lists.
//
// The user-data file's bytes are every family's (channels/broadcast/user_data_image.h).
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

#include "channels/broadcast/user_data_image.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "link/exchange.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/item_walk.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr int kLines = CInstrument::kUserDataLines;
static_assert(kInstallerTemplateLines == kLines);

constexpr BYTE kUserDataKind = 9;
constexpr BYTE kUserDataFile = 0;
constexpr BYTE kSpectrumKind = 9;
constexpr BYTE kRefreshKey = 14;
// The reads show channel plans, memory plans and loggers numbered below 100.
constexpr BYTE kFilesShown = 100;

// The name in a file's first bytes.
constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;

constexpr char kWritingTitle[] = "Writing UserData ";
constexpr char kVerifyingTitle[] = "Verifying loaded plan...";
constexpr char kReadingUserData[] = "Reading UserData File";
constexpr char kReadingSpectrum[] = "Reading Spettro File";
constexpr char kVerificationFail[] = "Verification Fail!";

// Up to the first zero of the bytes.
CString TextUpToZero(std::span<const BYTE> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return CString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(end - bytes.begin()));
}

// ---- Erasing one file ---------------------------------------------------------------------------

enum class Refresh { kWhenFlagSet, kAlways };

// The kinds erased in order (the first answers for the operation; 0 ends the list) and when
// the directory is read again and the refresh key sent.
struct EraseRow {
    std::array<BYTE, 2> kinds;
    Refresh refresh = Refresh::kWhenFlagSet;
    bool firstFileOnly = false;  // file 0, whatever number is passed
};

enum EraseOperation {
    kEraseChPlan,
    kEraseMemPlan,
    kEraseAutoscan,
    kEraseLogger,
    kEraseKojLogger,
    kEraseSpectrum,
    kEraseUserData,
    kEraseOem,
    kEraseThreshold,
    kEraseOemRef,
    kEraseOperationCount,
};

// In the order of EraseOperation.
const EraseRow kEraseRows[] = {
    {.kinds = {1}},
    {.kinds = {2}},
    {.kinds = {11}},
    {.kinds = {3, 19}},  // the logger and its detail block
    {.kinds = {24}},
    {.kinds = {kSpectrumKind}, .refresh = Refresh::kAlways},
    {.kinds = {kUserDataKind}, .refresh = Refresh::kAlways, .firstFileOnly = true},
    {.kinds = {18}},
    {.kinds = {15}},
    {.kinds = {16}},
};
static_assert(std::size(kEraseRows) == kEraseOperationCount);

bool RefreshFlagSet() {
    const CAppState* app = GetAppState();
    return app && app->m_bLastItemOfBatchErase;
}

int Erase(CInstrument_ZV38& instrument, EraseOperation operation, BYTE file) {
    const EraseRow& row = kEraseRows[operation];
    CWaitCursor cursor;
    const BYTE index = row.firstFileOnly ? kUserDataFile : file;
    const int result = instrument.EraseItem(row.kinds[0], index);
    if (row.kinds[1]) instrument.EraseItem(row.kinds[1], index);
    if (row.refresh == Refresh::kAlways || RefreshFlagSet()) {
        instrument.ReadDirectory();
        instrument.SendKey(kRefreshKey);
    }
    return result;
}

}  // namespace

// ---- User data ----------------------------------------------------------------------------------

int CInstrument_ZV38::GetDefaultUserData(CString& name, CString* lines) {
    DefaultUserData(name, lines);
    return TRUE;
}

int CInstrument_ZV38::WriteUserData(const CString& name, const CString* lines) {
    if (!lines) return FALSE;
    const UserDataImage image = MakeUserDataImage(kUserDataKind, kUserDataFile, name, lines);
    const auto& header = image.header;
    const auto& sent = image.lines;

    CWaitCursor cursor;
    auto window = std::make_unique<CProgressDlg>();
    window->Show(CString(kWritingTitle) + name);
    window->SetRange(kLines);
    BOOL ok = TRUE;
    for (WORD offset = 0; offset < kUserDataLinesAt && ok; ++offset) ok = WriteByte(offset, header[offset]);
    WORD offset = kUserDataLinesAt;
    for (int i = 0; i < kLines && ok; ++i) {
        ok = WriteBlock(offset, sent[i].data(), static_cast<WORD>(sent[i].size()));
        offset = static_cast<WORD>(offset + sent[i].size());
        window->Step();
    }
    // A transfer that did not go through is dropped, as every packet transfer of the family.
    if (!ok)
        AbortTransfer();
    else
        ok = CommitTransfer();
    window->Close();

    if (ok) {
        window->Show(kVerifyingTitle);
        m_block1.Free();
        ok = ReadBlock(kUserDataKind, kUserDataFile);
        if (ok) {
            window->SetRange(kLines);
            size_t at = kUserDataLinesAt;
            for (int i = 0; i < kLines; ++i) {
                // A read-back shorter than what was sent differs.
                const std::span<const BYTE> back = m_block1.At(at, sent[i].size());
                if (back.empty() || !std::equal(sent[i].begin(), sent[i].end(), back.begin())) ok = FALSE;
                at += sent[i].size();
                window->Step();
            }
        }
        window->Close();
        m_block1.Free();
    }
    window.reset();
    if (!ok) {
        AfxMessageBox(kVerificationFail, MB_OK);
        return FALSE;
    }
    SendKey(kRefreshKey);
    return TRUE;
}

int CInstrument_ZV38::ReadUserData(CString& name, CString* lines) {
    m_block1.Free();
    std::array<CString, kLines> read;
    BOOL ok = lines && ReadBlock2(kUserDataKind, kUserDataFile);
    const std::span<const BYTE> file = m_block1.Bytes();
    const CProgressSteps progress(m_pProgress);
    if (ok) {
        progress.SetText(kReadingUserData);
        progress.SetRange(kLines);
        // Every line must end within the file.
        size_t at = kUserDataLinesAt;
        for (int i = 0; i < kLines && ok; ++i) {
            const std::span<const BYTE> rest = at < file.size() ? file.subspan(at) : std::span<const BYTE>();
            const auto zero = std::find(rest.begin(), rest.end(), BYTE{0});
            ok = zero != rest.end();
            if (!ok) break;
            read[i] = TextUpToZero(rest);
            const size_t taken = static_cast<size_t>(zero - rest.begin()) + 1;
            progress.Step(taken);
            at += taken;
        }
    }
    if (ok) {
        name = TextUpToZero(file.subspan(kNameAt, kNameBytes));
        std::copy(read.begin(), read.end(), lines);
        progress.StepGlobal();
    } else {
        name = kDefaultUserDataName;
    }
    m_block1.Free();
    return ok;
}

// ---- Spectra ------------------------------------------------------------------------------------

int CInstrument_ZV38::ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) {
    name.Empty();
    m_block1.Free();
    BOOL ok = ReadBlock2(kSpectrumKind, file);
    // A file shorter than the block asked for is none: the destination keeps what it held.
    const std::span<const BYTE> block = m_block1.At(0, length);
    if (ok && (block.size() != length || (!destination && length))) ok = FALSE;
    if (ok) {
        const CProgressSteps progress(m_pProgress);
        progress.SetText(kReadingSpectrum);
        progress.SetRange(length);
        std::copy(block.begin(), block.end(), destination);
        progress.Step(length);
        const std::span<const BYTE> file = m_block1.Bytes();
        if (file.size() > kNameAt) name = TextUpToZero(file.subspan(kNameAt, std::min(kNameBytes, file.size() - kNameAt)));
        progress.StepGlobal();
    }
    m_block1.Free();
    return ok;
}

// ---- Erasing ------------------------------------------------------------------------------------

int CInstrument_ZV38::EraseChPlanItem(BYTE file, const CString&) { return Erase(*this, kEraseChPlan, file); }
int CInstrument_ZV38::EraseMemPlanItem(BYTE file) { return Erase(*this, kEraseMemPlan, file); }
int CInstrument_ZV38::EraseMemPlanItemEx(BYTE file) { return Erase(*this, kEraseAutoscan, file); }
int CInstrument_ZV38::EraseLoggerItem(BYTE file) { return Erase(*this, kEraseLogger, file); }
int CInstrument_ZV38::EraseKojLoggerItem(BYTE file) { return Erase(*this, kEraseKojLogger, file); }
int CInstrument_ZV38::EraseSpectrumItem(BYTE file) { return Erase(*this, kEraseSpectrum, file); }
int CInstrument_ZV38::EraseUserData(BYTE file) { return Erase(*this, kEraseUserData, file); }
int CInstrument_ZV38::EraseOemItem(BYTE file, const CString&) { return Erase(*this, kEraseOem, file); }
int CInstrument_ZV38::EraseThresholdItem(BYTE file, const CString&) { return Erase(*this, kEraseThreshold, file); }
int CInstrument_ZV38::EraseOemRefItem(BYTE file, const CString&) { return Erase(*this, kEraseOemRef, file); }

// A failed directory read erases nothing (and the pass failed): the lists of an earlier read need
// not describe the instrument any more. Files the reads never show stay: the user never saw them
// go. The pass's result decides the write: its failure says why, by what the failed exchange
// heard, not the refresh key's after it.
int CInstrument_ZV38::EraseUnlisted(BYTE kind, DirectoryList list, std::span<const BYTE> occupied, BOOL sendKey) {
    CWaitCursor cursor;
    if (!ReadDirectory()) return TellFailedStep(m_bLastHeard);
    const std::vector<BYTE> files = m_lists[list].vec();
    int erased = 1;
    for (size_t i = 0; erased && i < files.size(); ++i) {
        const BYTE file = files[i];
        if (file >= kFilesShown) continue;
        if (file >= occupied.size() || occupied[file] == 0) erased = EraseItem(kind, file) ? 1 : 0;
    }
    const bool heard = m_bLastHeard;
    if (sendKey) SendKey(kRefreshKey);
    return erased ? 1 : TellFailedStep(heard);
}

int CInstrument_ZV38::EraseUnlistedChPlans(std::span<const BYTE> occupied) {
    return EraseUnlisted(1, kListKind1, occupied, FALSE);
}

int CInstrument_ZV38::EraseUnlistedMemPlans(std::span<const BYTE> occupied) {
    return EraseUnlisted(2, kListKind2, occupied, FALSE);
}

int CInstrument_ZV38::EraseUnlistedLoggers(std::span<const BYTE> occupied) {
    return EraseUnlisted(3, kListKind3, occupied, TRUE);
}

// ---- Folders and lists --------------------------------------------------------------------------

void CInstrument_ZV38::ForEachItem(CDirectoryNodeInfo* info) { RefreshFolderFileNumbers(info); }

int CInstrument_ZV38::SortKindIndexes(CByteArray& list) {
    std::ranges::sort(list.vec());
    return TRUE;
}

int CInstrument_ZV38::SortKindTriples(CByteArray& list) {
    constexpr size_t kEntry = 3;
    std::vector<BYTE>& bytes = list.vec();
    const size_t entries = bytes.size() / kEntry;
    std::vector<std::array<BYTE, kEntry>> sorted(entries);
    for (size_t i = 0; i < entries; ++i) std::copy_n(&bytes[kEntry * i], kEntry, sorted[i].begin());
    std::ranges::stable_sort(sorted, {}, [](const std::array<BYTE, kEntry>& entry) { return entry[0]; });
    for (size_t i = 0; i < entries; ++i) std::copy_n(sorted[i].begin(), kEntry, &bytes[kEntry * i]);
    return TRUE;
}
