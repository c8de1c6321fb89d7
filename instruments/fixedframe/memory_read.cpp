// The whole memory of a meter: into a memory-plan document (ReadInstrumentFiles, or only the
// file numbers of a loaded tree refreshed), into the instrument file manager's tree
// (ReadPlansAndLoggers, ReadLoggers), and the test whether the meter's file list is still the
// one read last (IsMemoryUnchanged). An imported ".mem2" file is read into a document the same
// way (ReadInstrumentFilesForImport), its elements taking the place of the meter's items. One sequence for every line: the progress window, the
// identification, the erase of the items numbered above a line's limits, the folders with their
// readers. What a line changes is its row of the tables below.
#include <algorithm>
#include <span>
#include <type_traits>

#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/models.h"
#include "link/import_document.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr UINT kIdInstrumentFiles = 21248;
constexpr BYTE kRefreshKey = 14;
constexpr BYTE kCategoryChannelPlan = 1;
constexpr BYTE kCategoryMemoryPlan = 2;
constexpr BYTE kCategoryLogger = 3;
constexpr BYTE kCategoryFurther = 5;
constexpr WORD kDirectoryRetryMs = 500;

// ---- The variant tables ----

enum class Reader {
    Master,
    Custom,
    AutoscanItems,
    AutoscanList,
    Loggers,
    Spectra,
    Customize,
    MasterImport,
    CustomImport,
    OemImport,
};

struct Folder {
    BOOL (CInstrument::*add)(CDirectoryNodeInfo*);
    Reader reader;
    BYTE positions;
    WORD capacity;
    std::span<const int> models = {};  // only on these models (none listed: on every model)
};

// An item list whose items from a number on are not shown.
struct CleanUp {
    BYTE category;
    BYTE limit;
};

// The global range: the weights of the list lengths and a constant.
struct GlobalRange {
    int channelPlans = 0;
    int memoryPlans = 0;
    int loggers = 0;
    int autoscans = 0;
    bool halfUserDataPairs = false;
    int spectra = 0;
    int furtherItems = 0;
    int constant = 0;
};

struct ReadVariant {
    bool (*is)(const CInstrument_X_7&);
    // A directory read is tried this often, with a pause after each failed try.
    int directoryTries = 1;
    // ---- into a document ----
    std::span<const int> setsModelCodeOn{};  // none listed: every model
    std::span<const CleanUp> documentCleanUp{};
    GlobalRange documentRange{};
    std::span<const Folder> documentFolders{};
    bool resultIsStatus{};       // else the last reader's, the standard plans' not counted
    bool laterFoldersNeedRead{};  // a folder after the memory plans only when they were read
    // ---- into the file manager's tree ----
    std::span<const CleanUp> treeCleanUp{};
    GlobalRange treeRange{};
    std::span<const Folder> treeFolders{};
};

template <class Class>
bool IsA(const CInstrument_X_7& instrument) {
    if constexpr (std::is_base_of_v<Class, CInstrument_X_7>) {
        return true;
    } else {
        return dynamic_cast<const Class*>(&instrument) != nullptr;
    }
}

using I = CInstrument;
constexpr Folder kChPlan150 = {.add = &I::AddMemPlanStdDirectory, .reader = Reader::Master, .positions = 99,
                               .capacity = 14850};
constexpr Folder kChPlan200 = {.add = &I::AddMemPlanStdDirectory, .reader = Reader::Master, .positions = 99,
                               .capacity = 19800};
constexpr Folder kMemPlan99 = {.add = &I::AddCustomInfoDirectory, .reader = Reader::Custom, .positions = 99,
                               .capacity = 19800};
constexpr Folder kMemPlan199 = {.add = &I::AddCustomInfoDirectory, .reader = Reader::Custom, .positions = 199,
                                .capacity = 39800};
constexpr Folder kLogger = {.add = &I::AddLoggerDirectory, .reader = Reader::Loggers, .positions = 99,
                            .capacity = 19800};
constexpr Folder kAutoscanList30 = {.add = &I::AddAutoscanListDirectory, .reader = Reader::AutoscanList,
                                    .positions = 30, .capacity = 6000};
constexpr Folder kAutoscanList10 = {.add = &I::AddAutoscanListDirectory, .reader = Reader::AutoscanList,
                                    .positions = 10, .capacity = 2000};
constexpr Folder kAutoscanItems10 = {.add = &I::AddAutoscanListDirectory, .reader = Reader::AutoscanItems,
                                     .positions = 10, .capacity = 2000};
constexpr Folder kAutoscanItems70 = {.add = &I::AddAutoscanListDirectory, .reader = Reader::AutoscanItems,
                                     .positions = 70, .capacity = 14000};
constexpr Folder kCustomize = {.add = &I::AddOemDirectory, .reader = Reader::Customize, .positions = 2,
                               .capacity = 2};
constexpr int kSpectrumModels[] = {47, 50};
constexpr Folder kSpectrum = {.add = &I::AddSpectrumDirectory, .reader = Reader::Spectra, .positions = 99,
                              .capacity = 19800, .models = kSpectrumModels};

// An imported memory file: its standard plans, its memory plans and the cable meters' OEM record.
constexpr Folder kImportFolders[] = {
    {.add = &I::AddMemPlanStdDirectory, .reader = Reader::MasterImport, .positions = 99, .capacity = 19800},
    {.add = &I::AddCustomInfoDirectory, .reader = Reader::CustomImport, .positions = 199, .capacity = 39800},
    {.add = &I::AddOemDirectory, .reader = Reader::OemImport, .positions = 2, .capacity = 2},
};

constexpr Folder kX7Document[] = {kMemPlan99};
constexpr Folder kW7Document[] = {kChPlan150, kMemPlan199};
constexpr Folder kZv32yDocument[] = {kChPlan200, kMemPlan199};
constexpr Folder kModel34Document[] = {kChPlan200, kMemPlan199, kAutoscanItems70};
constexpr Folder kCableDocument[] = {kChPlan200, kMemPlan199, kCustomize};

constexpr Folder kX7Tree[] = {kMemPlan99, kLogger};
constexpr Folder kW7Tree[] = {kChPlan150, kMemPlan199, kAutoscanList30, kLogger};
constexpr Folder kXw7Tree[] = {kChPlan150, kMemPlan199, kAutoscanList10, kLogger};
constexpr Folder kZv32yTree[] = {kChPlan200, kMemPlan199, kAutoscanItems10, kLogger, kSpectrum};
constexpr Folder kModel34Tree[] = {kChPlan200, kMemPlan199, kAutoscanItems70, kLogger};
constexpr Folder kCableTree[] = {kChPlan200, kMemPlan199, kLogger};

constexpr CleanUp kCleanUp100[] = {{1, 100}, {2, 100}, {3, 100}};
constexpr CleanUp kCleanUp200[] = {{1, 100}, {2, 200}, {3, 100}};
constexpr CleanUp kCleanUpAutoscans[] = {{1, 100}, {2, 200}, {3, 100}, {11, 100}};
constexpr CleanUp kLoggerCleanUp[] = {{3, 100}};
constexpr CleanUp kCableTreeCleanUp[] = {{1, 100}, {2, 200}, {3, 100}, {11, 100}, {5, 100}};

constexpr GlobalRange kDocumentRange = {.channelPlans = 1, .memoryPlans = 1, .constant = 1};
constexpr GlobalRange kModel34DocumentRange = {.memoryPlans = 1, .autoscans = 1, .constant = 2};
constexpr GlobalRange kX7TreeRange = {.channelPlans = 1, .memoryPlans = 1, .loggers = 1, .halfUserDataPairs = true,
                                      .spectra = 1, .constant = 2};
constexpr GlobalRange kTreeRange = {.memoryPlans = 1, .loggers = 1, .autoscans = 1, .spectra = 1, .constant = 2};
constexpr GlobalRange kLoggersRange = {.loggers = 1, .constant = 2};
constexpr GlobalRange kCableTreeRange = {.memoryPlans = 1, .loggers = 1, .autoscans = 1, .spectra = 1,
                                         .furtherItems = 1, .constant = 2};
constexpr int kCableDirectoryTries = 3;

constexpr int kX7ModelCodes[] = {18, 26, 27, 57, 61};
constexpr int kW7ModelCodes[] = {19, 23};

bool IsModel34(const CInstrument_X_7& instrument) { return IsA<CInstrument_PLOVIS_JVR_JVR>(instrument); }

// A class is tried before the classes it derives from.
const ReadVariant kVariants[] = {
    {.is = IsModel34, .documentCleanUp = kCleanUpAutoscans, .documentRange = kModel34DocumentRange,
     .documentFolders = kModel34Document, .resultIsStatus = false, .laterFoldersNeedRead = true,
     .treeCleanUp = kCleanUpAutoscans, .treeRange = kTreeRange, .treeFolders = kModel34Tree},
    {.is = IsA<CInstrument_ZV32Y>, .documentCleanUp = kCleanUp200, .documentRange = kDocumentRange,
     .documentFolders = kZv32yDocument, .resultIsStatus = false, .laterFoldersNeedRead = false,
     .treeCleanUp = kCleanUpAutoscans, .treeRange = kTreeRange, .treeFolders = kZv32yTree},
    {.is = IsA<CInstrument_KELVO5>, .directoryTries = kCableDirectoryTries, .documentCleanUp = kCleanUp200,
     .documentRange = kDocumentRange, .documentFolders = kCableDocument, .resultIsStatus = false,
     .laterFoldersNeedRead = false, .treeCleanUp = kCableTreeCleanUp, .treeRange = kCableTreeRange,
     .treeFolders = kCableTree},
    {.is = IsA<CInstrument_K_7>, .documentCleanUp = kCleanUp100, .documentRange = kDocumentRange,
     .documentFolders = kW7Document, .resultIsStatus = false, .laterFoldersNeedRead = false,
     .treeCleanUp = kCleanUpAutoscans, .treeRange = kTreeRange, .treeFolders = kW7Tree},
    {.is = IsA<CInstrument_XW_7>, .documentCleanUp = kCleanUp200, .documentRange = kDocumentRange,
     .documentFolders = kW7Document, .resultIsStatus = false, .laterFoldersNeedRead = false,
     .treeCleanUp = kCleanUpAutoscans, .treeRange = kTreeRange, .treeFolders = kXw7Tree},
    {.is = IsA<CInstrument_W_7>, .setsModelCodeOn = kW7ModelCodes, .documentCleanUp = kCleanUp100,
     .documentRange = kDocumentRange, .documentFolders = kW7Document, .resultIsStatus = false,
     .laterFoldersNeedRead = false, .treeCleanUp = kCleanUpAutoscans, .treeRange = kTreeRange,
     .treeFolders = kW7Tree},
    {.is = IsA<CInstrument_X_7>, .setsModelCodeOn = kX7ModelCodes, .documentCleanUp = kCleanUp100,
     .documentRange = kDocumentRange, .documentFolders = kX7Document, .resultIsStatus = true,
     .laterFoldersNeedRead = false, .treeCleanUp = kCleanUp100, .treeRange = kX7TreeRange,
     .treeFolders = kX7Tree},
};

const ReadVariant& VariantOf(const CInstrument_X_7& instrument) {
    for (const ReadVariant& variant : kVariants)
        if (variant.is(instrument)) return variant;
    return kVariants[std::size(kVariants) - 1];
}

CByteArray& ItemList(CInstrument_X_7& x, BYTE category) {
    switch (category) {
    case kCategoryChannelPlan: return x.m_channelPlanList;
    case kCategoryMemoryPlan: return x.m_memoryPlanList;
    case kCategoryLogger: return x.m_loggerList;
    case kCategoryFurther: return x.m_furtherItemList;
    default: return x.m_autoscanList;
    }
}

int IdentifyForRead(CInstrument_X_7& x) {
    if (!x.Connect()) return 0;
    x.ReadVersion(0);
    x.ReadFirmwareRevision();
    return x.ReadLongParameter();
}

int ReadDirectoryTries(CInstrument_X_7& x, int tries) {
    int status = 0;
    for (int i = 0; i < tries && !status; ++i) {
        status = x.ReadDirectory();
        if (!status && tries > 1) x.WaitMs(kDirectoryRetryMs);
    }
    return status;
}

// The directory, with the items numbered from a list's limit left out of its list: the folders
// never show them, and they stay on the meter (a read erases nothing).
int ReadDirectoryWithinLimits(CInstrument_X_7& x, std::span<const CleanUp> lists, int tries) {
    for (const CleanUp& list : lists) ItemList(x, list.category).RemoveAll();
    const int status = ReadDirectoryTries(x, tries);
    if (!status) return status;
    for (const CleanUp& list : lists) {
        std::vector<BYTE>& numbers = ItemList(x, list.category).vec();
        std::erase_if(numbers, [&](BYTE n) { return n >= list.limit; });
    }
    return status;
}

int GlobalSteps(const CInstrument_X_7& x, const GlobalRange& range) {
    return range.channelPlans * static_cast<int>(x.m_channelPlanList.GetSize()) +
           range.memoryPlans * static_cast<int>(x.m_memoryPlanList.GetSize()) +
           range.loggers * static_cast<int>(x.m_loggerList.GetSize()) +
           range.autoscans * static_cast<int>(x.m_autoscanList.GetSize()) +
           (range.halfUserDataPairs ? static_cast<int>(x.m_userDataPairs.GetSize()) / 2 : 0) +
           range.spectra * static_cast<int>(x.m_spectrumList.GetSize()) +
           range.furtherItems * static_cast<int>(x.m_furtherItemList.GetSize()) + range.constant;
}

int ReadFolder(CInstrument_X_7& x, const Folder& folder, CPlan_Memory& root, CDirectoryNodeInfo& info) {
    info.m_pNode = &root;
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_byPositions = folder.positions;
    info.m_nCapacity = folder.capacity;
    info.m_nReserved = 0;
    if (!(x.*folder.add)(&info)) return FALSE;
    int result = FALSE;
    switch (folder.reader) {
    case Reader::Master: result = x.ReadMasterList(&info); break;
    case Reader::Custom: result = x.ReadCustomList(&info); break;
    case Reader::AutoscanItems: result = x.ReadAutoscanItems(info); break;
    case Reader::AutoscanList: result = x.ReadAutoscanList(info); break;
    case Reader::Loggers: result = x.ReadBinList(&info); break;
    case Reader::Spectra: result = x.ReadSpectrumItems(info); break;
    case Reader::Customize: result = FillCustomizeFolder(x, info); break;
    case Reader::MasterImport: result = x.ReadMasterListForImport(&info); break;
    case Reader::CustomImport: result = x.ReadCustomListForImport(&info); break;
    case Reader::OemImport: result = x.ReadOemListForImport(&info); break;
    }
    // The later folders and their records refer to the standard plans' folder.
    if (folder.reader == Reader::Master || folder.reader == Reader::MasterImport) info.m_strText = info.m_strPath;
    // A folder that holds less than the meter is never written back over it.
    if (!result) CDirectory::MarkReadFailed(info.m_pNode);
    return result;
}

}  // namespace

int CInstrument_X_7::ReadInstrumentFiles(int refreshOnly, CMemoryDoc* doc) {
    if (!doc) return FALSE;
    CReadingWindow window(*this);
    doc->SetTitle(m_strModelName);
    if (refreshOnly) {
        doc->m_Root.RefreshFileNumber();
        return TRUE;
    }
    const ReadVariant& variant = VariantOf(*this);
    const int model = FfCurrentModelCode();
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    if (variant.setsModelCodeOn.empty() || std::ranges::find(variant.setsModelCodeOn, model) != variant.setsModelCodeOn.end())
        doc->m_nModelCode = model;
    const CWaitCursor cursor;
    int status = 0;
    if (Connect()) {
        ReadVersion(0);
        ReadFirmwareRevision();
        doc->SetSerialNumber(m_dwSerialNumber);
        doc->SetFirmwareMajor(m_byVersionMajor);
        doc->SetFirmwareMinor(m_byVersionMinor);
        if (CAppState* app = GetAppState()) {
            app->m_nSerialNumber = m_dwSerialNumber;
            app->m_byFirmwareMajor = GetVersionMajor();
            app->m_byFirmwareMinor = GetVersionMinor();
        }
        status = ReadLongParameter();
    }
    if (status) status = ReadDirectoryWithinLimits(*this, variant.documentCleanUp, variant.directoryTries);
    window.StartFiles(GlobalSteps(*this, variant.documentRange));
    doc->m_Root.MakeDirectory(CString::FromId(kIdInstrumentFiles));
    CDirectoryNodeInfo info;
    int lastRead = TRUE;
    for (const Folder& folder : variant.documentFolders) {
        if (variant.laterFoldersNeedRead && folder.reader != Reader::Master && folder.reader != Reader::Custom &&
            !lastRead)
            break;
        const int result = ReadFolder(*this, folder, doc->m_Root, info);
        // Without the meter's directory the folder shows nothing of it.
        if (!status) CDirectory::MarkReadFailed(info.m_pNode);
        if (folder.reader != Reader::Master) lastRead = result;
    }
    SendKey(kRefreshKey);
    return variant.resultIsStatus ? (status ? TRUE : FALSE) : lastRead;
}

// The file-name part of the memory file's path names the document; the file carries no meter
// identity, so serial number and firmware are zero in the document and the connection state.
int CInstrument_X_7::ReadInstrumentFilesForImport(int refreshOnly, CMemoryDoc* doc) {
    if (!doc) return FALSE;
    CReadingWindow window(*this);
    CAppState* app = GetAppState();
    doc->SetTitle(ImportedFileName(app ? app->m_strMemoryFileName : CString()));
    if (refreshOnly) {
        doc->m_Root.RefreshFileNumber();
        return TRUE;
    }
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    doc->m_nModelCode = FfCurrentModelCode();
    const CWaitCursor cursor;
    ClearMeterIdentity(*this, *doc);
    if (app && app->m_pInstrument) app->m_pInstrument->m_bIdentificationRead = 0;
    m_channelPlanList.RemoveAll();
    m_memoryPlanList.RemoveAll();
    m_loggerList.RemoveAll();
    m_directoryPairs.RemoveAll();
    // A refused pair ends the parse; the pairs before it are imported.
    ParseDirectory();
    window.StartFiles(static_cast<int>(m_channelPlanList.GetSize() + m_memoryPlanList.GetSize()) + 1);
    doc->m_Root.MakeDirectory(CString::FromId(kIdInstrumentFiles));
    CDirectoryNodeInfo info;
    int result = FALSE;
    for (const Folder& folder : kImportFolders) result = ReadFolder(*this, folder, doc->m_Root, info);
    return result;
}

int CInstrument_X_7::ReadTree(CPlan_Memory* root, bool loggersOnly) {
    if (!root) return FALSE;
    CReadingWindow window(*this);
    const CWaitCursor cursor;
    const ReadVariant& variant = VariantOf(*this);
    SendCommand8B();
    int status = IdentifyForRead(*this);
    if (status) {
        status = loggersOnly ? ReadDirectoryWithinLimits(*this, kLoggerCleanUp, 1)
                             : ReadDirectoryWithinLimits(*this, variant.treeCleanUp, variant.directoryTries);
    }
    window.StartFiles(GlobalSteps(*this, loggersOnly ? kLoggersRange : variant.treeRange));
    root->MakeDirectory(CString::FromId(kIdInstrumentFiles));
    CDirectoryNodeInfo info;
    const std::span<const Folder> folders = loggersOnly ? std::span<const Folder>(&kLogger, 1) : variant.treeFolders;
    const int model = FfCurrentModelCode();
    for (const Folder& folder : folders) {
        // The standard plans are always read; every later folder only while all went well.
        if (folder.reader != Reader::Master && !status) break;
        if (!folder.models.empty() && std::ranges::find(folder.models, model) == folder.models.end()) continue;
        status = ReadFolder(*this, folder, *root, info);
    }
    return status ? TRUE : FALSE;
}

int CInstrument_X_7::ReadPlansAndLoggers(CPlan_Memory* root) { return ReadTree(root, false); }

int CInstrument_X_7::ReadLoggers(CPlan_Memory* root) { return ReadTree(root, true); }

BOOL CInstrument_X_7::IsMemoryUnchanged() {
    const std::vector<BYTE> before = m_directoryPairs.vec();
    if (!ReadDirectory()) return FALSE;
    return m_directoryPairs.vec() == before;
}
