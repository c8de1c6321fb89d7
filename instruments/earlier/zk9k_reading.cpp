// Reading a ZK9K: the whole memory into a memory document (standard plans and the four memory
// plans) and every file into the file manager's tree (also the autoscans). The memory plans come
// as raw table images, sorted into working copies that the records take; the autoscans come as
// file blocks that their records ask for through ReadAutoscanBlock.
#include <algorithm>
#include <cstring>
#include <memory>

#include "channels/broadcast/channel_autoscan.h"
#include "channels/broadcast/channel_sat_memory.h"
#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/channel_ter_std.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9k_instrument.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"
#include "platform/base/time.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr UINT IDS_BROADCAST = 21256;         // "Broadcast"
constexpr UINT IDS_MEM_PLAN = 21263;          // "Mem. Plan"
constexpr UINT IDS_AUTOSCAN = 21855;          // "Autoscan"
constexpr char kReadingPlanText[] = "Reading Memory Plan";

constexpr int kFixedGlobalSteps = 6;
constexpr WORD kStandardPlanArea = 29;
constexpr BYTE kEndKey = 12;
constexpr BYTE kBlockCode = 0x82;
constexpr int kBlockTries = 5;
// ReadBlockByKind waits this long after every failed try, the last one included, so five failures
// add 5 * 200 ms = 1 s to the time of the exchanges.
constexpr WORD kBlockRetryMs = 200;

constexpr short kNoDefault = -1;  // 0xFFFF
constexpr int32_t kStatusClear = 0;
constexpr int32_t kStatusFailed = 1;
constexpr BYTE kFolderEntries = 99;
constexpr WORD kStandardCapacity = 150;
constexpr WORD kMemPlanCapacity = 160;
constexpr WORD kAutoscanCapacity = 150;
constexpr WORD kRecordCapacity = 160;
constexpr int kRecords = 160;
constexpr int kLastSecondKey = 159;

// A folder of the tree: its builder and the capacity per entry of its node info.
struct FolderRow {
    // Both steps are member pointers, so that MakeFolder can run the same sequence for every row.
    BOOL (CInstrument::*add)(CDirectoryNodeInfo*);
    WORD capacityPerEntry;
    int (CInstrument_ZK9K::*read)(CDirectoryNodeInfo*);
};

// The order counts: the memory document takes the leading rows, and both reads save the path left
// by the first row for the folders after it.
const FolderRow kFolders[] = {
    {.add = &CInstrument::AddMemPlanStdDirectory, .capacityPerEntry = 150, .read = &CInstrument_ZK9K::ReadMasterList},
    {.add = &CInstrument::AddCustomInfoDirectory, .capacityPerEntry = 200, .read = &CInstrument_ZK9K::ReadCustomList},
    {.add = &CInstrument::AddAutoscanDirectory1, .capacityPerEntry = 200,
     .read = &CInstrument_ZK9K::ReadAnalogAutoscans},
    {.add = &CInstrument::AddAutoscanDirectory2, .capacityPerEntry = 200,
     .read = &CInstrument_ZK9K::ReadDigitalAutoscans},
};
// The memory document holds the first two.
constexpr size_t kDocumentFolders = 2;

// Makes the folder under the root with the node info as it stands, the table's fields set
// again, and fills it; the reader's answer (0 when the folder could not be made).
[[nodiscard]] int MakeFolder(CInstrument_ZK9K& instrument, CPlan_Memory& root, const FolderRow& folder, CDirectoryNodeInfo& info) {
    // The same info is passed from folder to folder, so the parent must be set back to the root
    // each time; otherwise the builder would start from the node of the previous folder.
    info.m_pNode = &root;
    info.m_nDefaultValue = kNoDefault;
    info.m_byPositions = kFolderEntries;
    // The products are 99 * 150 = 14850 and 99 * 200 = 19800, which fit the 16 bits of the field.
    // A capacity above 661 per entry would not.
    info.m_nCapacity = static_cast<uint16_t>(kFolderEntries * folder.capacityPerEntry);
    // A failed status left by an earlier folder would make ReadMasterList refuse to read and
    // ReadAutoscans skip a file.
    info.m_nReserved = kStatusClear;
    // The reader works on the node that info holds after the builder has run, so it must not run
    // when the builder fails.
    if (!(instrument.*folder.add)(&info)) return 0;
    return (instrument.*folder.read)(&info);
}

// The spacing is up to the format: " %d" with 1 gives "Broadcast 1", while "%02d" with 4 gives
// "Autoscan04".
CString Numbered(UINT textId, const char* format, int number) {
    CString text;
    text.Format(format, number);
    return CString::FromId(textId) + text;
}

// A memory plan's property record and channel record, by table kind.
CPropriety* MakeTablePropriety(int table) {
    // The cases follow the row order of kTableRows, and a change there must be made here and in
    // MakeTableRecord too. The caller owns the new object.
    switch (table) {
    case 0: return new CPropriety_TVAnalog;
    case 1: return new CPropriety_TVDigital;
    case 2: return new CPropriety_SATAnalog;
    default: return new CPropriety_SATDigital;
    }
}

CMemoryImagePlan* MakeTableRecord(int table) {
    switch (table) {
    case 0: return new CChannel_ter_analog(kRecordCapacity);
    case 1: return new CChannel_ter_digital(kRecordCapacity);
    case 2: return new CChannel_sat_analog();
    default: return new CChannel_sat_digital();
    }
}

}  // namespace

// ---- the two reads ---------------------------------------------------------------------------------

int CInstrument_ZK9K::ReadInstrumentFiles(int mode, CMemoryDoc* doc) {
    if (!doc) return 0;
    CReadingWindow reading(*this);
    doc->SetTitle(m_strModelName);
    // Any mode other than 0 ends here, before the link is used.
    if (mode != 0) {
        // The document keeps its tree; only the links to its folders are found again.
        doc->m_Root.RefreshFileNumber();
        return 1;
    }
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    doc->m_nModelCode = m_nModelCode;
    const CWaitCursor cursor;
    // On this class SendDCommand just answers 0 and sends nothing, so its result is not looked at.
    SendDCommand(kTransferMode);
    int result = Connect();
    if (result) {
        ReadVersion(0);
        ReadFirmwareRevision();
        // The identity goes into the document after the version and the firmware revision have
        // been read from the instrument.
        StoreIdentity(*this, *doc);
        if (CAppState* app = GetAppState(); app && app->m_pInstrument) app->m_pInstrument->m_bIdentificationRead = 1;
        ReadVersion(0);
        ReadFirmwareRevision();
        // The stamp comes first, and a failure there leaves the directory unread, so the lists of
        // an earlier read remain.
        result = ReadLongParameter();
        if (result) result = ReadDirectory();
    }
    // The folders are made whatever the link gave: the readers run over the last directory read.
    doc->m_Root.MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    // The progress total depends on the directory, so it is set after the directory read: two
    // standard plans give 2 + 6 = 8 steps.
    reading.StartFiles(static_cast<int>(m_standardPlanNumbers.size()) + kFixedGlobalSteps);
    // Declared outside the loop because the text saved after the first folder has to reach the
    // reader of the second.
    CDirectoryNodeInfo info;
    for (size_t f = 0; f < kDocumentFolders; ++f) {
        // A folder that was not read whole is marked so, and the read is not whole.
        if (!MakeFolder(*this, doc->m_Root, kFolders[f], info)) {
            CDirectory::MarkReadFailed(info.m_pNode);
            // The loop goes on after a failure: the memory plans are still tried when the standard
            // plans failed, but the final answer stays 0.
            result = 0;
        }
        // Saves the path as it stands after the standard plans. ReadCustomList later hands it to
        // its TV records as their reference path.
        if (f == 0) info.m_strText = info.m_strPath;
    }
    SendKey(kEndKey);
    return result ? 1 : 0;
}

int CInstrument_ZK9K::ReadPlansAndLoggers(CPlan_Memory* root) {
    if (!root) return 0;
    CReadingWindow reading(*this);
    const CWaitCursor cursor;
    int result = Connect();
    if (result) {
        ReadVersion(0);
        ReadFirmwareRevision();
        result = ReadLongParameter();
        if (result) result = ReadDirectory();
    }
    // All three lists that are read file by file count here: two standard plans, three analog and
    // one digital autoscan give 2 + 3 + 1 + 6 = 12 steps.
    reading.StartFiles(static_cast<int>(m_standardPlanNumbers.size() + m_analogAutoscanNumbers.size() +
                                        m_digitalAutoscanNumbers.size()) +
                       kFixedGlobalSteps);
    root->MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    CDirectoryNodeInfo info;
    for (size_t f = 0; f < std::size(kFolders); ++f) {
        // The result is replaced by that of each folder. As the loop stops at the first 0, a
        // returned 1 means that all four readers succeeded.
        result = MakeFolder(*this, *root, kFolders[f], info);
        if (f == 0) info.m_strText = info.m_strPath;
        // The standard plans are always read; the later folders only while every reader succeeded.
        if (!result) break;
    }
    return result;
}

int CInstrument_ZK9K::FailUpload() {
    CbTellFailedUpload(m_bLastHeard);
    CAppState* app = GetAppState();
    // The reset goes to the application's current instrument when there is one, and to this object
    // otherwise.
    CInstrument* current = app && app->m_pInstrument ? app->m_pInstrument : this;
    current->ResetViaModemLines();
    // Dropping the stored directory makes the next IsMemoryUnchanged report a change for an
    // instrument that lists files, so a broken read is not taken as up to date.
    m_rawDirectory.clear();
    // The constant 0 lets a reader report the failure and return its own result in one statement.
    return 0;
}

// ---- list readers -------------------------------------------------------------------------------------

int CInstrument_ZK9K::ReadMasterList(CDirectoryNodeInfo* info) {
    auto* folder = info ? dynamic_cast<CDirectory*>(info->m_pNode) : nullptr;
    if (!folder) return 0;
    int result = 1;
    // The base starts as "no area", so a status that is not clear and a parameter that could not
    // be read end in the same failure branch.
    WORD base = kNoArea;
    if (info->m_nReserved == kStatusClear) base = ReadParameter(kStandardPlanArea);
    if (base == kNoArea) {
        info->m_nReserved = kStatusFailed;
        result = 0;
    } else {
        // The loop runs over a copy, so a directory read that refills the member meanwhile cannot
        // disturb it.
        const std::vector<BYTE> numbers = m_standardPlanNumbers;
        for (size_t i = 0; i < numbers.size() && result; ++i) {
            auto* propriety = new CPropriety_Broad;
            propriety->SetFileNumber(numbers[i]);
            propriety->SetDefaultValue(static_cast<short>(base));
            // The label counts places in the list and not file numbers: files 0 and 4 become
            // "Broadcast 1" and "Broadcast 2".
            propriety->SetText(Numbered(IDS_BROADCAST, " %d", static_cast<int>(i) + 1));
            propriety->SetCapacity(kStandardCapacity);
            propriety->SetPositions(info->m_byPositions);
            if (!propriety->ReadFromInstrument()) {
                // No plan holds the property record yet, so it has to be deleted here by hand.
                delete propriety;
                result = 0;
                break;
            }
            const CString name = propriety->GetName();
            auto plan = std::make_unique<CChannel_ter_std>(propriety);
            result = plan->UploadFromInstrument() ? 1 : 0;
            // A plan whose channels failed goes in as far as it was read.
            if (folder->InsertChild(name, plan.get())) plan.release();
            info->m_nReserved = kStatusClear;
        }
    }
    if (!result) FailUpload();
    // This also runs after a failure, because plans read before it are already in the folder.
    folder->RebuildPositions();
    return result;
}

int CInstrument_ZK9K::ReadCustomList(CDirectoryNodeInfo* info) {
    auto* folder = info ? dynamic_cast<CDirectory*>(info->m_pNode) : nullptr;
    if (!folder) return 0;
    bool loaded = true;
    // Loading stops at the first table that fails, and then no memory plan is added to the folder,
    // not even for tables that did load.
    for (int t = 0; t < kTables && loaded; ++t) loaded = LoadTableImage(kTableRows[t].area, 1) != 0;
    SortTableImages();
    if (!loaded) return FailUpload();
    for (int t = 0; t < kTables; ++t) {
        CPropriety* propriety = MakeTablePropriety(t);
        const CString name(kTableRows[t].name);
        // The file number is the table index from 0, while the label counts from 1: the TV Analog
        // Plan is file 0 and "Mem. Plan 1".
        propriety->SetFileNumber(static_cast<BYTE>(t));
        propriety->SetDefaultValue(kNoDefault);
        propriety->SetText(Numbered(IDS_MEM_PLAN, " %d", t + 1));
        propriety->SetCapacity(kMemPlanCapacity);
        propriety->SetPositions(kFolderEntries);
        propriety->SetDate(COleDateTime::GetCurrentTime());
        propriety->SetName(name);
        std::unique_ptr<CMemoryImagePlan> record(MakeTableRecord(t));
        // The count covers just the valid records that SortTableImages moved to the front; the
        // rest of the sorted buffer is filler.
        record->SetCount(static_cast<WORD>(m_sortedCounts[t]));
        record->SetName(name);
        record->SetImage(m_sorted[t].data());
        if (!folder->InsertChild(name, record.get())) {
            // The property record is attached only after the insertion, so a refused record does
            // not have it and it is freed separately. The loop then goes on with the next table.
            delete propriety;
            continue;
        }
        CMemoryImagePlan* kept = record.release();
        // The references are set on terrestrial records alone; the cast gives null for a record of
        // another class.
        if (auto* tv = dynamic_cast<CTerMemoryPlan*>(kept)) {
            tv->SetReferenceName(info->m_strPath);
            tv->SetReferencePath(info->m_strText);
        }
        kept->RefreshFileNumber();
        kept->SetPropriety(propriety);
        // Decoding comes last, when the count, the image and the property record are in place.
        kept->DecodeImage();
        folder->RebuildPositions();
    }
    return 1;
}

int CInstrument_ZK9K::ReadAnalogAutoscans(CDirectoryNodeInfo* info) { return ReadAutoscans(info, false); }
int CInstrument_ZK9K::ReadDigitalAutoscans(CDirectoryNodeInfo* info) { return ReadAutoscans(info, true); }

// One routine serves both autoscan folders. The flag picks the number list, the property class and
// the record class, and these three must agree because the casts further down are unchecked.
int CInstrument_ZK9K::ReadAutoscans(CDirectoryNodeInfo* info, bool digital) {
    auto* folder = info ? dynamic_cast<CDirectory*>(info->m_pNode) : nullptr;
    if (!folder) return 0;
    const std::vector<BYTE> numbers = digital ? m_digitalAutoscanNumbers : m_analogAutoscanNumbers;
    bool read = true;
    for (size_t i = 0; i < numbers.size() && read; ++i) {
        const BYTE n = numbers[i];
        CPropriety* propriety = digital ? static_cast<CPropriety*>(new CPropriety_TVDigital)
                                        : static_cast<CPropriety*>(new CPropriety_TVAnalog);
        // Here the label follows the file number and not the place in the list: file 3 becomes
        // "Autoscan04".
        const CString text = Numbered(IDS_AUTOSCAN, "%02d", n + 1);
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        propriety->SetText(text);
        propriety->SetCapacity(kAutoscanCapacity);
        propriety->SetPositions(info->m_byPositions);
        propriety->SetName(text);
        propriety->SetDate(COleDateTime::GetCurrentTime());
        if (info->m_nReserved != kStatusClear) {
            delete propriety;
            info->m_nReserved = kStatusClear;
            continue;
        }
        std::unique_ptr<CTerMemoryPlan> record;
        if (digital)
            record = std::make_unique<CChannel_Autoscan_digital>(kRecordCapacity);
        else
            record = std::make_unique<CChannel_Autoscan_analog>(kRecordCapacity);
        record->SetPropriety(propriety);
        record->SetName(text);
        if (!folder->InsertChild(text, record.get())) {
            // A refused insertion counts as a failed read, so the method ends through FailUpload.
            read = false;
            break;
        }
        // From here on the folder owns the record and kept is a borrowed pointer.
        CTerMemoryPlan* kept = record.release();
        kept->SetReferenceName(info->m_strPath);
        kept->SetReferencePath(info->m_strText);
        kept->RefreshFileNumber();
        // The record reads its block back through ReadAutoscanBlock and decodes it; a record whose
        // read failed stays in the folder undecoded.
        read = (digital ? static_cast<CChannel_Autoscan_digital*>(kept)->ReadFromInstrument(n)
                        : static_cast<CChannel_Autoscan_analog*>(kept)->ReadFromInstrument(n)) != 0;
        info->m_nReserved = kStatusClear;
    }
    return read ? 1 : FailUpload();
}

// ---- tables ------------------------------------------------------------------------------------------------

int CInstrument_ZK9K::LoadTableImage(WORD area, int showProgress) {
    // The parameter gives the address at which the table starts in the instrument; the area number
    // itself only selects the row.
    const WORD address = ReadParameter(area);
    const Table* table = std::find_if(std::begin(kTableRows), std::end(kTableRows),
                                      [area](const Table& row) { return row.area == area; });
    CProgressDlg* progress = showProgress ? m_pProgress : nullptr;
    if (progress) progress->SetText(kReadingPlanText);
    // An area that is not in kTableRows has no size and no image, so the read ends here.
    if (table == std::end(kTableRows)) return 0;
    if (progress) progress->SetRange(table->size);
    // Without the table's place nothing is read.
    if (address == kNoArea || !ReadMemory(address, table->size)) return 0;
    // The distance from the first row is the image index: area 13 is the third row and fills
    // m_images[2]. A read that failed above leaves the old image untouched.
    std::vector<BYTE>& image = m_images[static_cast<size_t>(table - kTableRows)];
    for (WORD p = 0; p < table->size; ++p) {
        // The bytes must be copied before FreeReadBuffer gives up the buffer they come from.
        image[p] = ReadBuffer()[p];
        if (progress) progress->Step();
    }
    FreeReadBuffer();
    if (progress) progress->StepGlobal();
    return 1;
}

int CInstrument_ZK9K::SortTableImages() {
    for (int t = 0; t < kTables; ++t) {
        const Table& row = kTableRows[t];
        const std::vector<BYTE>& image = m_images[t];
        std::vector<BYTE>& sorted = m_sorted[t];
        // Row r starts at r * recordSize. With 160 rows the last one ends exactly at the table
        // size, for example 159 * 14 + 14 = 2240.
        const auto record = [&image, &row](int r) { return &image[static_cast<size_t>(r) * row.recordSize]; };
        // Records whose keys lie in the ranges, ordered by the keys, equal keys in image order.
        std::vector<int> kept;
        for (int r = 0; r < kRecords; ++r) {
            const BYTE first = record(r)[row.firstKeyByte];
            const BYTE second = record(r)[row.secondKeyByte];
            // The range test drops unusable records: a first key of 0 is refused in the TV tables,
            // which start at 1, but is valid in the SAT tables. A second key of 160 is refused in
            // both.
            if (first >= row.firstKeyLow && first <= row.firstKeyHigh && second <= kLastSecondKey) kept.push_back(r);
        }
        // Keys (2,5), (1,9), (1,3) come out as (1,3), (1,9), (2,5). Row indexes are sorted instead
        // of the records, so the image stays as it was read.
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            const BYTE* ra = record(a);
            const BYTE* rb = record(b);
            return std::pair(ra[row.firstKeyByte], ra[row.secondKeyByte]) <
                   std::pair(rb[row.firstKeyByte], rb[row.secondKeyByte]);
        });
        // Clearing the whole copy first removes records of an earlier, longer result behind the
        // new ones.
        std::fill(sorted.begin(), sorted.end(), kFreeByte);
        for (size_t k = 0; k < kept.size(); ++k)
            std::memcpy(&sorted[k * row.recordSize], record(kept[k]), row.recordSize);
        // Readers need this count to know where the records end: three kept records of 14 bytes
        // fill bytes 0 to 41.
        m_sortedCounts[t] = static_cast<uint32_t>(kept.size());
    }
    return 1;
}

// ---- file blocks ----------------------------------------------------------------------------------------------

int CInstrument_ZK9K::ReadBlockByKind(BYTE kind, BYTE index) {
    for (int attempt = 0; attempt < kBlockTries; ++attempt) {
        // Each try is a complete new exchange with kind and index as the first two parameters.
        if (std::unique_ptr<CByteArray> answer = Exchange(kBlockCode, {kind, index}, kAnswerCounted)) {
            // The held block and its flag change on success alone; after five failed tries they
            // still describe the last block that was read.
            m_kindBlock = answer->vec();
            m_kindBlockHeld = 1;
            return 1;
        }
        WaitMs(kBlockRetryMs);
    }
    return 0;
}

int CInstrument_ZK9K::ReadAutoscanBlock(BYTE kind, BYTE position, BYTE* destination) {
    if (!ReadBlockByKind(kind, position)) return 0;
    // A block too short to be an autoscan is not copied.
    if (m_kindBlock.size() < kAutoscanBlockSize) return 0;
    // The destination may be null, and then the block is just held in m_kindBlock. Otherwise it
    // needs room for kAutoscanBlockSize bytes; anything beyond that in a longer block is not
    // copied.
    if (destination) std::memcpy(destination, m_kindBlock.data(), kAutoscanBlockSize);
    return 1;
}
