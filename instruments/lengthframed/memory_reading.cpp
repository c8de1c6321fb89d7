// The instrument's files into a plan tree: the memory manager's document (channel plans, memory
// plans, the OEM file), the file manager's tree (plans, autoscan lists, loggers, spectra,
// threshold files) and its logger-only tree. The three share one start: the reading window,
// the identity reads, the directory without the files above each kind's index limit (they stay
// on the meter, unshown), the global progress range and the root "Instrument Files". Each
// then adds its folders and runs their readers (list_readers.cpp).
#include <iterator>
#include <memory>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/list_readers.h"
#include "link/import_document.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

using namespace lengthframed;

namespace {

using Zv38 = CInstrument_ZV38;

constexpr UINT kIdInstrumentFiles = 21248;
constexpr BYTE kRefreshKey = 14;
constexpr BYTE kListEnd = 0xFF;

// The highest index each kind keeps; the lists of kind 4 hold three bytes a file, the index first.
struct IndexLimit {
    BYTE kind;
    Zv38::DirectoryList list;
    BYTE highest;
    size_t entryBytes = 1;
};
const IndexLimit kIndexLimits[] = {
    {.kind = 1, .list = Zv38::kListKind1, .highest = 99},
    {.kind = 2, .list = Zv38::kListKind2, .highest = 199},
    {.kind = 3, .list = Zv38::kListKind3, .highest = 99},
    {.kind = 4, .list = Zv38::kListKind4, .highest = 99, .entryBytes = 3},
    {.kind = 11, .list = Zv38::kListKind11, .highest = 99},
    {.kind = 15, .list = Zv38::kListKind15, .highest = 2},
    {.kind = 16, .list = Zv38::kListKind16, .highest = 199},
    {.kind = 18, .list = Zv38::kListKind18, .highest = 199},
    {.kind = 24, .list = Zv38::kListKind24, .highest = 99},
};

const IndexLimit* LimitOf(BYTE kind) {
    for (const IndexLimit& limit : kIndexLimits)
        if (limit.kind == kind) return &limit;
    return nullptr;
}

// What each reading operation does in the common start: whether it opens with 0x8B, the kinds it
// cleans, and the lists (plus a constant) that make the global progress range.
struct ReadingForm {
    bool sends8B;
    std::span<const BYTE> cleaned;
    std::span<const Zv38::DirectoryList> counted;
    int rangeExtra;
};
constexpr BYTE kMemoryCleaned[] = {1, 2, 18, 16};
constexpr Zv38::DirectoryList kMemoryCounted[] = {Zv38::kListKind1, Zv38::kListKind2, Zv38::kListKind18,
                                                  Zv38::kListKind16};
constexpr BYTE kFileManagerCleaned[] = {1, 2, 3, 4, 24, 11, 15};
constexpr Zv38::DirectoryList kFileManagerCounted[] = {Zv38::kListKind2,  Zv38::kListKind3, Zv38::kListKind4,
                                                       Zv38::kListKind24, Zv38::kListKind11, Zv38::kListKind9,
                                                       Zv38::kListKind15};
constexpr BYTE kLoggersCleaned[] = {3};
constexpr Zv38::DirectoryList kLoggersCounted[] = {Zv38::kListKind3, Zv38::kListKind4};

const ReadingForm kMemoryForm = {.sends8B = false, .cleaned = kMemoryCleaned, .counted = kMemoryCounted, .rangeExtra = 1};
const ReadingForm kFileManagerForm = {
    .sends8B = true, .cleaned = kFileManagerCleaned, .counted = kFileManagerCounted, .rangeExtra = 2};
const ReadingForm kLoggersForm = {.sends8B = true, .cleaned = kLoggersCleaned, .counted = kLoggersCounted, .rangeExtra = 2};

// A folder and its reader, with the folder's entry count and capacity.
struct FolderStep {
    BOOL (CInstrument::*add)(CDirectoryNodeInfo*);
    int (Zv38::*read)(CDirectoryNodeInfo*);
    BYTE positions;
    WORD capacity;
};
const FolderStep kChannelPlans = {.add = &CInstrument::AddMemPlanStdDirectory, .read = &Zv38::ReadMasterList,
                                  .positions = 99, .capacity = 19800};
const FolderStep kMemoryPlans = {.add = &CInstrument::AddCustomInfoDirectory, .read = &Zv38::ReadCustomList,
                                 .positions = 199, .capacity = 39800};
const FolderStep kOemFile = {.add = &CInstrument::AddOemDirectory, .read = &Zv38::ReadOemItems, .positions = 1,
                             .capacity = 1};
const FolderStep kAutoscans = {.add = &CInstrument::AddAutoscanListDirectory, .read = &Zv38::ReadAutoscanItems,
                               .positions = 20, .capacity = 4000};
const FolderStep kLoggers = {.add = &CInstrument::AddLoggerDirectory, .read = &Zv38::ReadBinList, .positions = 99,
                             .capacity = 19800};
const FolderStep kSpectra = {.add = &CInstrument::AddSpectrumDirectory, .read = &Zv38::ReadSpectrumItems,
                             .positions = 20, .capacity = 4000};
// The import's folders; its OEM folder holds two entries.
const FolderStep kImportChannelPlans = {.add = &CInstrument::AddMemPlanStdDirectory,
                                        .read = &Zv38::ReadMasterListForImport, .positions = 99, .capacity = 19800};
const FolderStep kImportMemoryPlans = {.add = &CInstrument::AddCustomInfoDirectory,
                                       .read = &Zv38::ReadCustomListForImport, .positions = 199, .capacity = 39800};
const FolderStep kImportOemFile = {.add = &CInstrument::AddOemDirectory, .read = &Zv38::ReadOemListForImport,
                                   .positions = 2, .capacity = 2};
const FolderStep kThresholds = {.add = &CInstrument::AddThresholdDirectory, .read = &Zv38::ReadThresholdItems,
                                .positions = 2, .capacity = 2};

// The file manager's folders, in order; each runs only when the one before read all its files.
const FolderStep* const kFileManagerFolders[] = {&kChannelPlans, &kMemoryPlans, &kAutoscans,
                                                 &kLoggers,      &kSpectra,     &kThresholds};

// ---- The common start ---------------------------------------------------------------------------

// The directory, with the files above their kind's limit left out of its list: the folders never
// show them, and they stay on the meter (a read erases nothing). The cleaned kinds' lists are
// emptied first: after a failed reading they are empty.
int ReadDirectoryWithinLimits(Zv38& instrument, std::span<const BYTE> cleanedKinds) {
    for (const BYTE kind : cleanedKinds)
        if (const IndexLimit* limit = LimitOf(kind)) instrument.m_lists[limit->list].RemoveAll();
    const int read = instrument.ReadDirectory();
    for (const BYTE kind : cleanedKinds) {
        const IndexLimit* limit = LimitOf(kind);
        if (!limit) continue;
        const std::vector<BYTE> entries = instrument.m_lists[limit->list].vec();
        std::vector<BYTE> kept;
        size_t at = 0;
        for (; at + limit->entryBytes <= entries.size(); at += limit->entryBytes) {
            if (entries[at] > limit->highest) continue;
            kept.insert(kept.end(), entries.begin() + static_cast<std::ptrdiff_t>(at),
                        entries.begin() + static_cast<std::ptrdiff_t>(at + limit->entryBytes));
        }
        kept.insert(kept.end(), entries.begin() + static_cast<std::ptrdiff_t>(at), entries.end());
        instrument.m_lists[limit->list].vec() = kept;
    }
    return read;
}

struct ReadingStart {
    bool connected = false;
    bool linked = false;  // the serial number and the long parameter came
    bool directoryRead = false;
};

// After a failed link the folders are made all the same, over the lists the object holds.
ReadingStart StartReading(Zv38& instrument, const ReadingForm& form, CPlan_Memory& root, CMemoryDoc* doc) {
    ReadingStart start;
    if (form.sends8B) instrument.SendCommand8B();
    start.connected = instrument.Connect() != 0;
    if (start.connected) {
        instrument.ReadVersion(0);
        instrument.ReadFirmwareRevision();
        if (doc) {
            doc->SetSerialNumber(instrument.m_dwSerialNumber);
            doc->SetFirmwareMajor(instrument.m_byVersionMajor);
            doc->SetFirmwareMinor(instrument.m_byVersionMinor);
            if (CAppState* app = GetAppState()) {
                app->m_nSerialNumber = instrument.m_dwSerialNumber;
                app->m_byFirmwareMajor = instrument.m_byVersionMajor;
                app->m_byFirmwareMinor = instrument.m_byVersionMinor;
            }
        }
        start.linked = instrument.ReadLongParameter() != 0;
    }
    if (start.linked) start.directoryRead = ReadDirectoryWithinLimits(instrument, form.cleaned) != 0;

    int range = form.rangeExtra;
    for (const Zv38::DirectoryList list : form.counted) range += static_cast<int>(instrument.m_lists[list].GetSize());
    if (CProgressDlg* window = instrument.m_pProgress) {
        window->SetGlobalRange(range);
        window->StepGlobal();
    }
    root.MakeDirectory(CString::FromId(kIdInstrumentFiles));
    return start;
}

// A folder read without the meter's directory, or cut short, holds less than the meter: it is
// never written back over it.
int AddAndReadFolder(Zv38& instrument, const FolderStep& step, CPlan_Memory& root, CDirectoryNodeInfo& info,
                     bool directoryRead = true) {
    info.m_pNode = &root;
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_byPositions = step.positions;
    info.m_nCapacity = step.capacity;
    info.m_nReserved = 0;
    if (!(instrument.*step.add)(&info)) return FALSE;
    const int read = (instrument.*step.read)(&info);
    if (!read || !directoryRead) CDirectory::MarkReadFailed(info.m_pNode);
    return read;
}

}  // namespace

// ---- The three reading operations ---------------------------------------------------------------

int CInstrument_ZV38::ReadInstrumentFiles(int refresh, CMemoryDoc* doc) {
    if (!doc) return FALSE;
    const CReadingWindow window(*this);
    doc->SetTitle(m_strModelName);
    if (refresh) {
        // The document keeps its tree; only its records' file numbers and links are found again.
        doc->m_Root.RefreshFileNumber();
        return TRUE;
    }
    const CWaitCursor cursor;
    doc->SetModelName(m_strModelName);
    doc->m_nModelCode = LfCurrentModelCode();
    doc->m_bFilled = 1;
    const bool directoryRead = StartReading(*this, kMemoryForm, doc->m_Root, doc).directoryRead;

    CDirectoryNodeInfo info;
    // A channel-plan list that did not read all its files does not keep the memory plans back.
    AddAndReadFolder(*this, kChannelPlans, doc->m_Root, info, directoryRead);
    // The memory plans refer to the channel plans' folder.
    info.m_strText = info.m_strPath;
    int result = AddAndReadFolder(*this, kMemoryPlans, doc->m_Root, info, directoryRead);
    if (result) result = AddAndReadFolder(*this, kOemFile, doc->m_Root, info, directoryRead);
    SendKey(kRefreshKey);
    return result;
}

int CInstrument_ZV38::ReadPlansAndLoggers(CPlan_Memory* root) {
    if (!root) return FALSE;
    const CReadingWindow window(*this);
    const CWaitCursor cursor;
    StartReading(*this, kFileManagerForm, *root, nullptr);

    CDirectoryNodeInfo info;
    int result = TRUE;
    for (size_t i = 0; i < std::size(kFileManagerFolders) && result; ++i) {
        result = AddAndReadFolder(*this, *kFileManagerFolders[i], *root, info);
        // The memory plans refer to the channel plans' folder.
        if (i == 0) info.m_strText = info.m_strPath;
    }
    return result;
}

int CInstrument_ZV38::ReadLoggers(CPlan_Memory* root) {
    if (!root) return FALSE;
    const CReadingWindow window(*this);
    const CWaitCursor cursor;
    const ReadingStart start = StartReading(*this, kLoggersForm, *root, nullptr);
    if (!start.directoryRead) return FALSE;
    CDirectoryNodeInfo info;
    return AddAndReadFolder(*this, kLoggers, *root, info);
}

// ---- A memory file in place of the meter ----------------------------------------------------------

int CInstrument_ZV38::ReadInstrumentFilesForImport(int refresh, CMemoryDoc* doc) {
    if (!doc) return FALSE;
    const CReadingWindow window(*this);
    const CAppState* state = GetAppState();
    doc->SetTitle(ImportedFileName(state ? state->m_strMemoryFileName : CString()));
    if (refresh) {
        doc->m_Root.RefreshFileNumber();
        return TRUE;
    }
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    doc->m_nModelCode = LfCurrentModelCode();
    const CWaitCursor cursor;
    ClearMeterIdentity(*this, *doc);
    for (DirectoryList list : {kListKind1, kListKind2, kListKind3, kListSnapshot}) m_lists[list].RemoveAll();
    // The folders are made from whatever the directory gave, also when it stopped early.
    ParseDirectory();
    if (m_pProgress) {
        m_pProgress->SetGlobalRange(static_cast<int>(m_lists[kListKind1].GetSize() + m_lists[kListKind2].GetSize() + 1));
        m_pProgress->StepGlobal();
    }
    doc->m_Root.MakeDirectory(CString::FromId(kIdInstrumentFiles));

    CDirectoryNodeInfo info;
    AddAndReadFolder(*this, kImportChannelPlans, doc->m_Root, info);
    info.m_strText = info.m_strPath;
    AddAndReadFolder(*this, kImportMemoryPlans, doc->m_Root, info);
    return AddAndReadFolder(*this, kImportOemFile, doc->m_Root, info);
}

// ---- The directory as the views ask for it ------------------------------------------------------

BOOL CInstrument_ZV38::IsMemoryUnchanged() {
    const std::vector<BYTE> before = m_lists[kListSnapshot].vec();
    const int read = ReadDirectory();
    return read && m_lists[kListSnapshot].vec() == before ? read : FALSE;
}

int CInstrument_ZV38::ListDirectoryEntries(BYTE* destination, int size) {
    const int read = ReadDirectory();
    if (!read) return FALSE;
    if (!destination || size <= 0) return read;
    const size_t limit = static_cast<size_t>(size);
    size_t at = 0;
    bool full = false;
    // Whole pairs while a pair and the end byte still fit.
    const auto put = [&](BYTE kind, BYTE index) {
        if (full || at + 3 > limit) {
            full = true;
            return;
        }
        destination[at++] = kind;
        destination[at++] = index;
    };
    const auto putList = [&](BYTE kind, DirectoryList list, size_t entryBytes) {
        const std::vector<BYTE>& entries = m_lists[list].vec();
        for (size_t i = 0; i + entryBytes <= entries.size(); i += entryBytes) put(kind, entries[i]);
    };
    putList(1, kListKind1, 1);
    putList(2, kListKind2, 1);
    putList(11, kListKind11, 1);
    putList(3, kListKind3, 1);
    // One pair per attached logger: its index (the entry's other bytes are no file numbers).
    putList(4, kListKind4, 3);
    // KOJ loggers are reported as loggers.
    putList(3, kListKind24, 1);
    putList(9, kListKind9, 1);
    const std::vector<BYTE>& pairs = m_lists[kListKind10].vec();
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) put(pairs[i], pairs[i + 1]);
    destination[at] = kListEnd;
    return read;
}

BOOL CInstrument_ZV38::GetPrintHeader(CString&, CString&) {
    SendKey(kRefreshKey);
    return TRUE;
}
