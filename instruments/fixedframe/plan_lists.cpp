// The plan lists: the standard channel plans ("Broadcast n") and the memory plans ("Mem. Plan n")
// of the last directory read, each item read into the block buffer and decoded by its record.
// With no instrument connected the memory-file generation tool's plan database builds each
// selected plan as the same item image and hands it over through SetDataBuffer, so that one
// reader serves both; ReadStandardPlans makes a memory-plan document of the tool's selection.
// An imported ".mem2" file hands each plan's element over the same way (LoadDatFileEntry).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zw.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/plan_writes.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/plan_database.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/win_app.h"

namespace fixedframe {

namespace {

constexpr UINT kIdUploadError = 21889;

// Custom-plan records by model line, and on the first serial branch by model code (the models
// not listed take CChannel_Custom_ZV32Y).
using CustomFactory = std::unique_ptr<CCustomPlanRecord> (*)(CPropriety*);

template <class Record>
std::unique_ptr<CCustomPlanRecord> Make(CPropriety* propriety) {
    return std::make_unique<Record>(propriety);
}

struct CustomRecordOfLine {
    FfLine line;
    CustomFactory make;
};
const CustomRecordOfLine kCustomRecordOfLine[] = {
    {.line = FfLine::X7, .make = Make<CChannel_Custom_ZX>},
    {.line = FfLine::W7, .make = Make<CChannel_Custom_ZW>},
    {.line = FfLine::XW7, .make = Make<CChannel_Custom_ZXW>},
    {.line = FfLine::K7, .make = Make<CChannel_Custom_K7>},
    {.line = FfLine::ZV32Y, .make = Make<CChannel_Custom_ZV32Y>},
};

struct CustomRecordOfModels {
    std::span<const int> models;
    CustomFactory make;
};
constexpr int kK7Models[] = {56, 66, 74, 76, 77, 82};
constexpr int kZxModels[] = {57, 61};
// Memory plans of the first serial branch.
const CustomRecordOfModels kSerialBranchPlans[] = {
    {.models = kK7Models, .make = Make<CChannel_Custom_K7>},
    {.models = kZxModels, .make = Make<CChannel_Custom_ZX>},
};
// Autoscan items of the first serial branch.
const CustomRecordOfModels kSerialBranchAutoscans[] = {
    {.models = kK7Models, .make = Make<CChannel_Custom_K7>},
};

// Memory plans imported from a data file, by the current model code; other models have none.
constexpr int kImportZxModels[] = {18, 26, 27, 57, 61, 1000};
constexpr int kImportZwModels[] = {19, 23};
constexpr int kImportZxwModels[] = {20, 21, 24, 45};
constexpr int kImportK7Models[] = {22, 30, 36, 39, 46, 48, 56, 66, 74, 76, 77, 82};
constexpr int kImportZv32yModels[] = {28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50, 51, 52, 53, 54, 60};
const CustomRecordOfModels kImportedPlans[] = {
    {.models = kImportZxModels, .make = Make<CChannel_Custom_ZX>},
    {.models = kImportZwModels, .make = Make<CChannel_Custom_ZW>},
    {.models = kImportZxwModels, .make = Make<CChannel_Custom_ZXW>},
    {.models = kImportK7Models, .make = Make<CChannel_Custom_K7>},
    {.models = kImportZv32yModels, .make = Make<CChannel_Custom_ZV32Y>},
};

// The row's record of the current model, or the fallback's (none: null).
std::unique_ptr<CCustomPlanRecord> ByModel(std::span<const CustomRecordOfModels> rows, CPropriety* propriety,
                                           CustomFactory fallback = Make<CChannel_Custom_ZV32Y>) {
    const int model = FfCurrentModelCode();
    for (const CustomRecordOfModels& row : rows)
        if (std::ranges::find(row.models, model) != row.models.end()) return row.make(propriety);
    return fallback ? fallback(propriety) : nullptr;
}

// Where each number stands in the list as it was found; a number listed twice takes its places
// in turn.
class CPlaces {
public:
    explicit CPlaces(std::vector<BYTE> found) : m_found(std::move(found)), m_taken(m_found.size(), false) {}
    BYTE Take(BYTE number) {
        for (size_t i = 0; i < m_found.size(); ++i) {
            if (m_found[i] != number || m_taken[i]) continue;
            m_taken[i] = true;
            return static_cast<BYTE>(i);
        }
        return 0;
    }

private:
    std::vector<BYTE> m_found;
    std::vector<bool> m_taken;
};

}  // namespace

CAscendingList::CAscendingList(CByteArray& list) : m_list(list), m_found(list.vec()) {
    CInstrument_X_7::SortByteArrayAscending(list);
    m_sorted = list.vec();
}

CAscendingList::~CAscendingList() { m_list.vec() = m_found; }

CString NumberedText(UINT textId, int number) {
    CString text;
    text.Format("%s %d", CString::FromId(textId).GetString(), number + 1);
    return text;
}

CPlan_Memory* FolderOf(const CDirectoryNodeInfo* info) { return info ? info->m_pNode : nullptr; }

bool IsFirstSerialBranch(const CInstrument_X_7& instrument) {
    return instrument.Model().link == FfLink::FirstSerialBranch;
}

std::unique_ptr<CCustomPlanRecord> NewCustomRecord(const CInstrument_X_7& instrument, CPropriety* propriety) {
    if (IsFirstSerialBranch(instrument)) return ByModel(kSerialBranchPlans, propriety);
    const FfLine line = LineOf(instrument).line;
    for (const CustomRecordOfLine& row : kCustomRecordOfLine)
        if (row.line == line) return row.make(propriety);
    return Make<CChannel_Custom_ZX>(propriety);
}

std::unique_ptr<CCustomPlanRecord> NewAutoscanRecord(const CInstrument_X_7& instrument, CPropriety* propriety) {
    if (IsFirstSerialBranch(instrument)) return ByModel(kSerialBranchAutoscans, propriety);
    // The W-7, XW-7 and K-7 lines keep autoscan lists as their own custom plans.
    const FfLine line = LineOf(instrument).line;
    if (line == FfLine::W7 || line == FfLine::XW7 || line == FfLine::K7) return NewCustomRecord(instrument, propriety);
    return Make<CChannel_Custom_ZV32Y>(propriety);
}

BOOL FailUpload(CInstrument_X_7& instrument) {
    AfxMessageBox(kIdUploadError, MB_OK | MB_ICONWARNING);
    instrument.ResetViaModemLines();
    instrument.m_directoryPairs.RemoveAll();
    return FALSE;
}

}  // namespace fixedframe

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryChannelPlan = 1;
constexpr BYTE kCategoryMemoryPlan = 2;
constexpr UINT kIdBroadcast = 21256;
constexpr UINT kIdMemPlan = 21263;
constexpr UINT kIdReadingDatabase = 22172;

// The standard plan image: the channel labels from offset 40, 3 bytes per slot; bit 7 of the
// byte after them marks the new format.
constexpr size_t kChannels = 40;
constexpr size_t kLabelBytes = 3;
constexpr BYTE kNewFormatBit = 0x80;

constexpr WORD kPlanCapacity = 200;
constexpr BYTE kPlanPositions = 99;
// Items numbered from here are read only for the plan database.
constexpr BYTE kFirstUnreadPlan = 100;
// The file numbers of the database's satellite plans follow the 25 manual ones.
constexpr int kSatelliteFileBase = 25;

// The database document: its two folders, and the selections of 200 plans each.
constexpr size_t kSelection = 200;
constexpr int kProgressRange = 100;
constexpr BYTE kMasterFolderPositions = 99;
constexpr BYTE kCustomFolderPositions = 199;
constexpr BYTE kCustomizePositions = 2;
constexpr WORD kFolderEntryCapacity = 200;

bool IsConnected() {
    const CAppState* app = GetAppState();
    return app && app->m_bConnected != 0;
}

CPlanDatabase* PlanDatabase() {
    const CAppState* app = GetAppState();
    return app ? app->m_pPlanDatabase : nullptr;
}

void AppendSelection(CByteArray& list, const int32_t* selection) {
    if (!selection) return;
    for (size_t i = 0; i < kSelection; ++i)
        if (selection[i] >= 0) list.Add(static_cast<BYTE>(selection[i]));
}

}  // namespace

void CInstrument_X_7::SetDataBuffer(const BYTE* data, WORD length) {
    ReleaseBlock();
    m_pBlockBuffer = std::make_unique<BYTE[]>(static_cast<size_t>(length) + kBlockTail);
    if (data && length > 0) std::memcpy(m_pBlockBuffer.get(), data, length);
    m_dwBlockBufferLength = data ? length : 0;
    m_bBlockBufferHeld = 1;
}

// A plan of the list: read from the connected instrument, asked of the plan database as file
// `i`, or loaded from the memory file. The property record takes its file number and text;
// FALSE when no plan came, and `skipped` when the database has none for this position (nothing
// to read, nothing failed).
BOOL CInstrument_X_7::ReadListedPlan(BYTE category, BYTE d, BYTE file, BYTE place, PlanSource source,
                                     CPropriety& propriety, UINT textId, bool& skipped) {
    skipped = false;
    propriety.SetFileNumber(file);
    propriety.SetDefaultValue(kNoDefaultValue);
    propriety.SetText(NumberedText(textId, file));
    if (source == PlanSource::Instrument) return ReadBlock2(category, d);
    if (source == PlanSource::DataFile) {
        ReleaseBlock();
        return LoadDatFileEntry(category, d, place) != 0 && m_bBlockBufferHeld && m_pBlockBuffer;
    }
    CPlanDatabase* database = PlanDatabase();
    // Without the generation tool no plan can come.
    if (!database) return FALSE;
    ReleaseBlock();
    const BYTE built = category == kCategoryChannelPlan ? database->BuildTvPlanPacket(d, file)
                                                        : database->BuildManualPlanPacket(d, file);
    if (built == 0) {
        skipped = true;
        return FALSE;
    }
    return m_bBlockBufferHeld && m_pBlockBuffer;
}

int CInstrument_X_7::ReadMasterList(CDirectoryNodeInfo* info) {
    return ReadMasterPlans(info, IsConnected() ? PlanSource::Instrument : PlanSource::Database);
}

int CInstrument_X_7::ReadCustomList(CDirectoryNodeInfo* info) {
    return ReadCustomPlans(info, IsConnected() ? PlanSource::Instrument : PlanSource::Database);
}

int CInstrument_X_7::ReadMasterListForImport(CDirectoryNodeInfo* info) {
    return ReadMasterPlans(info, PlanSource::DataFile);
}

int CInstrument_X_7::ReadCustomListForImport(CDirectoryNodeInfo* info) {
    return ReadCustomPlans(info, PlanSource::DataFile);
}

// Only the instrument's plans keep their item numbers; the others are numbered by position.
int CInstrument_X_7::ReadMasterPlans(CDirectoryNodeInfo* info, PlanSource source) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const WORD slots = static_cast<WORD>(FfStandardPlanSlots());
    // The first serial branch lays out the folder's positions once, after its last plan.
    const bool positionsEachPlan = !IsFirstSerialBranch(*this);
    CPlaces places(m_channelPlanList.vec());
    CAscendingList list(m_channelPlanList);
    const std::vector<BYTE>& numbers = list.Numbers();
    bool failed = false;
    for (size_t i = 0; i < numbers.size() && !failed; ++i) {
        const BYTE d = numbers[i];
        // A meter keeps standard plans 0 to 99: a memory file's plans after the first hundred
        // would be written where its next read does not look. The import names them.
        if (source == PlanSource::DataFile && i >= kFirstUnreadPlan) break;
        auto propriety = std::make_unique<CPropriety_Broad>();
        propriety->SetCapacity(slots);
        propriety->SetPositions(static_cast<BYTE>(numbers.size()));
        bool skipped = false;
        const BYTE file = source == PlanSource::Instrument ? d : static_cast<BYTE>(i);
        // A failed plan gets no record.
        if (!ReadListedPlan(kCategoryChannelPlan, d, file, places.Take(d), source, *propriety, kIdBroadcast,
                            skipped)) {
            failed = !skipped;
            continue;
        }
        if (source == PlanSource::DataFile) FitDataFileImage();
        propriety->ReadFromInstrument();
        const CString name = propriety->GetName();
        const size_t flagAt = kChannels + kLabelBytes * slots;
        const bool newFormat = flagAt < m_dwBlockBufferLength && (m_pBlockBuffer[flagAt] & kNewFormatBit) != 0;
        std::unique_ptr<CStdPlanRecord> record;
        if (newFormat)
            record = std::make_unique<CChannel_ter_std_new>(propriety.release());
        else
            record = std::make_unique<CChannel_ter_std>(propriety.release());
        // A plan that does not decode goes in as far as it came, and the list ends with it.
        failed = !record->UploadFromInstrument();
        ReleaseBlock();
        record->m_nModelCode = FfCurrentModelCode();
        InsertRecord(*folder, name, record);
        if (positionsEachPlan) folder->RebuildPositions();
    }
    if (!positionsEachPlan) folder->RebuildPositions();
    return failed ? FailUpload(*this) : TRUE;
}

// The database's plans are numbered by position (its satellite plans from 25 on); the others
// keep their item numbers. An imported plan's record is the current model's.
int CInstrument_X_7::ReadCustomPlans(CDirectoryNodeInfo* info, PlanSource source) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    CPlanDatabase* database = PlanDatabase();
    // The first serial branch and the import file the record before it decodes it.
    const bool insertFirst = IsFirstSerialBranch(*this) || source == PlanSource::DataFile;
    CPlaces places(m_memoryPlanList.vec());
    CAscendingList list(m_memoryPlanList);
    const std::vector<BYTE>& numbers = list.Numbers();
    int manualPlans = 0;
    int skippedPositions = 0;
    bool failed = false;
    for (size_t i = 0; i < numbers.size() && !failed; ++i) {
        const BYTE d = numbers[i];
        if (d >= kFirstUnreadPlan && !database) continue;
        auto propriety = std::make_unique<CPropriety_Custom>();
        propriety->SetCapacity(kPlanCapacity);
        propriety->SetPositions(kPlanPositions);
        int file = d;
        if (source == PlanSource::Database) {
            const int position = static_cast<int>(i);
            if (database && database->IsSatellitePlan(d)) {
                file = position + kSatelliteFileBase - manualPlans;
            } else {
                file = position - skippedPositions;
                ++manualPlans;
            }
        }
        bool skipped = false;
        const bool read = ReadListedPlan(kCategoryMemoryPlan, d, static_cast<BYTE>(file), places.Take(d), source,
                                         *propriety, kIdMemPlan, skipped);
        if (skipped) {
            ++skippedPositions;
            continue;
        }
        if (read) {
            propriety->ReadFromInstrument();
        } else {
            // A plan that could not be read goes in empty, under its number.
            propriety->SetCapacity(kPlanCapacity);
            propriety->SetName(NumberedText(kIdMemPlan, file));
        }
        const CString name = propriety->GetName();
        std::unique_ptr<CCustomPlanRecord> record = source == PlanSource::DataFile
                                                        ? ByModel(kImportedPlans, propriety.get(), nullptr)
                                                        : NewCustomRecord(*this, propriety.get());
        // A model without an imported record ends the list as a failed read does.
        if (!record) {
            ReleaseBlock();
            failed = true;
            break;
        }
        propriety.release();
        CCustomPlanRecord* filed = record.get();
        bool decoded = true;
        if (read && !insertFirst) decoded = record->UploadFromInstrument() != 0;
        if (InsertRecord(*folder, name, record)) {
            filed->SetReadOnly(m_byPlanReadOnly);
            filed->SetReferenceName(info->m_strPath);
            filed->SetReferencePath(info->m_strText);
            filed->RefreshFileNumber();
            if (read && insertFirst) decoded = filed->UploadFromInstrument() != 0;
        }
        ReleaseBlock();
        folder->RebuildPositions();
        failed = !read || !decoded;
    }
    return failed ? FailUpload(*this) : TRUE;
}

int CInstrument_X_7::ReadStandardPlans(const int32_t* masterSelection, const int32_t* customSelection) {
    CProgressDlg progress;
    progress.Show(kIdReadingDatabase);
    progress.SetRange(kProgressRange);
    progress.Step();
    m_pProgress = &progress;

    CMemoryDoc* document = StartStandardPlanDocument(m_strModelName);

    // Only the plans selected now: a list of an earlier directory read or run goes first.
    m_channelPlanList.RemoveAll();
    m_memoryPlanList.RemoveAll();
    AppendSelection(m_channelPlanList, masterSelection);
    AppendSelection(m_memoryPlanList, customSelection);
    progress.SetGlobalRange(static_cast<int>(m_channelPlanList.GetSize() + m_memoryPlanList.GetSize() + 1));
    progress.StepGlobal();

    CDirectoryNodeInfo info;
    info.m_pNode = &document->m_Root;
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_byPositions = kMasterFolderPositions;
    info.m_nCapacity = kMasterFolderPositions * kFolderEntryCapacity;
    info.m_nReserved = 0;
    // Every folder decides the answer: one that was not filled whole makes it 0.
    const int master = AddMemPlanStdDirectory(&info) && ReadMasterList(&info) ? TRUE : FALSE;

    // The memory plans refer to the standard plans' folder.
    info.m_strText = info.m_strPath;
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_byPositions = kCustomFolderPositions;
    info.m_nCapacity = kCustomFolderPositions * kFolderEntryCapacity;
    info.m_nReserved = 0;
    info.m_pNode = &document->m_Root;
    int result = AddCustomInfoDirectory(&info) && ReadCustomList(&info) && master ? TRUE : FALSE;

    // The cable meters' OEM record follows in a folder of its own, and its read decides.
    if (IsCableBranch(*this)) {
        info.m_pNode = &document->m_Root;
        info.m_nDefaultValue = kNoDefaultValue;
        info.m_byPositions = kCustomizePositions;
        info.m_nCapacity = kCustomizePositions;
        info.m_nReserved = 0;
        result = (AddOemDirectory(&info) ? FillCustomizeFolder(*this, info) : FALSE) && master ? TRUE : FALSE;
    }

    FinishStandardPlanDocument(document, FfCurrentModelCode());

    progress.Close();
    m_pProgress = nullptr;
    return result;
}
