// Reading a ZK4J instrument into document trees: the memory document of the memory manager
// (channel plans and memory plans) and the file manager's tree (those, loggers, user data and
// spectra). Both start alike: identity, directory (files numbered above 99 left out), the
// root "Instrument Files"; the folders are made by the root's folder operations and filled by
// the list readers, one category table row each. Also the questions the views ask about the
// instrument's files: which there are, and whether they changed since the last read.
#include <algorithm>
#include <memory>
#include <span>

#include "channels/broadcast/channel_rpl_zk8j.h"
#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/broadcast/channel_user_data.h"
#include "channels/custom/channel_custom.h"
#include "channels/measure/channel_bin.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_lists.h"
#include "instruments/earlier/zk4j_models.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr UINT IDS_BROADCAST = 21256;         // "Broadcast"
constexpr UINT IDS_MEM_PLAN = 21263;          // "Mem. Plan"
constexpr UINT IDS_LOGGER = 21267;            // "Logger"
constexpr UINT IDS_SPECTRUM = 21268;          // "Spectrum"
constexpr UINT IDS_USER_DATA = 21676;         // "UserData"
constexpr UINT IDS_RPL = 21873;               // "Rpl"
constexpr UINT IDS_UPLOAD_ERROR = 21889;      // "Error during upload: possible loss of data!!"

constexpr BYTE kPrepareCode = 0xF0;
constexpr BYTE kLeaveKey = 14;
constexpr int32_t kFamilyCode = 6;  // the document's model, whichever model of the line read it
constexpr BYTE kHighestNumber = 99;
constexpr BYTE kFilePositions = 99;
constexpr short kNoDefault = -1;  // 0xFFFF
constexpr BYTE kListEnd = 0xFF;

// Category bytes of the files.
constexpr BYTE kChannelPlan = 1;
constexpr BYTE kMemoryPlan = 2;
constexpr BYTE kLogger = 3;

template <class Propriety>
CPropriety* New() {
    return new Propriety;
}
template <class Record>
CProgram* NewRecord(CPropriety* propriety) {
    return new Record(propriety);
}
int UploadBody(CProgram& record, BYTE) { return record.UploadFromInstrument(); }
int ReadSpectrumBody(CProgram& record, BYTE number) {
    return static_cast<CChannel_Spettro&>(record).ReadFromInstrument(number);
}
CString SpectrumName(CProgram& record) { return static_cast<CChannel_Spettro&>(record).GetSpectrumName(); }
template <class Record>
void Refer(CProgram& record, const CString& name, const CString& path) {
    auto& kept = static_cast<Record&>(record);
    kept.SetReferenceName(name);
    kept.SetReferencePath(path);
}
void StampVersions(CProgram& record, const CInstrument& instrument) {
    auto& table = static_cast<CMeasureTableRecord&>(record);
    table.m_nVersionInfo = 1;
    table.m_nHardwareRevision = instrument.m_wFirmwareRevision;
    table.m_nFirmwareMajor = instrument.m_byVersionMajor;
    table.m_nFirmwareMinor = instrument.m_byVersionMinor;
}

// The channel-plan, memory-plan and logger lists, whose files numbered above 99 are not shown.
struct RangedList {
    BYTE category;
    CByteArray CInstrument_ZK4J::*numbers;
};
constexpr RangedList kRangedLists[] = {
    {.category = kChannelPlan, .numbers = &CInstrument_ZK4J::m_planNumbers},
    {.category = kMemoryPlan, .numbers = &CInstrument_ZK4J::m_memPlanNumbers},
    {.category = kLogger, .numbers = &CInstrument_ZK4J::m_loggerNumbers},
};

CInstrument* CurrentInstrument() {
    CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

}  // namespace

// A category of files read into a folder: how each file's records are made and read.
struct CInstrument_ZK4J::ListCategory {
    BYTE category;  // of the '|' read of the file; 0: the record reads its file itself
    CByteArray CInstrument_ZK4J::*numbers;
    UINT textId;           // the folder text, numbered with the file number + 1
    WORD capacity;
    bool positionsAreFiles;  // positions: the number of files; else 99
    bool bodyDecides;        // a failed body read fails the file
    CPropriety* (*newPropriety)();
    CProgram* (*newRecord)(CPropriety*);
    int (*readBody)(CProgram& record, BYTE number);
    CString (*itemName)(CProgram& record);  // null: the property record's name
    void (*refer)(CProgram& record, const CString& name, const CString& path);  // null: none
    void (*stamp)(CProgram& record, const CInstrument& instrument);             // null: none
};

namespace {

// The rows of the category table, in its order.
constexpr CInstrument_ZK4J::ListCategory kChannelPlans = {
    .category = kChannelPlan, .numbers = &CInstrument_ZK4J::m_planNumbers, .textId = IDS_BROADCAST,
    .capacity = 150, .positionsAreFiles = true, .bodyDecides = true, .newPropriety = New<CPropriety_Broad>,
    .newRecord = NewRecord<CChannel_ter_std>, .readBody = UploadBody, .itemName = nullptr, .refer = nullptr,
    .stamp = nullptr};
constexpr CInstrument_ZK4J::ListCategory kMemoryPlans = {
    .category = kMemoryPlan, .numbers = &CInstrument_ZK4J::m_memPlanNumbers, .textId = IDS_MEM_PLAN,
    .capacity = 200, .positionsAreFiles = false, .bodyDecides = false, .newPropriety = New<CPropriety_Custom>,
    .newRecord = NewRecord<CChannel_Custom>, .readBody = UploadBody, .itemName = nullptr,
    .refer = Refer<CChannel_Custom>, .stamp = nullptr};
constexpr CInstrument_ZK4J::ListCategory kLoggers = {
    .category = kLogger, .numbers = &CInstrument_ZK4J::m_loggerNumbers, .textId = IDS_LOGGER, .capacity = 200,
    .positionsAreFiles = false, .bodyDecides = false, .newPropriety = New<CPropriety_Bin>,
    .newRecord = NewRecord<CChannel_Bin>, .readBody = UploadBody, .itemName = nullptr, .refer = Refer<CChannel_Bin>,
    .stamp = StampVersions};
constexpr CInstrument_ZK4J::ListCategory kSpectra = {
    .category = 0, .numbers = &CInstrument_ZK4J::m_spectrumNumbers, .textId = IDS_SPECTRUM, .capacity = 200,
    .positionsAreFiles = false, .bodyDecides = true, .newPropriety = New<CPropriety>,
    .newRecord = NewRecord<CChannel_Spettro>, .readBody = ReadSpectrumBody, .itemName = SpectrumName,
    .refer = Refer<CChannel_Spettro>, .stamp = nullptr};

}  // namespace

// ---- the list readers ---------------------------------------------------------------------------

void CInstrument_ZK4J::ReportUploadFailure() {
    CbTellFailedUpload(m_bLastHeard);
    if (CInstrument* current = CurrentInstrument()) current->ResetViaModemLines();
}

int CInstrument_ZK4J::ReadList(CDirectoryNodeInfo* info, const ListCategory& row) {
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    CByteArray& listed = this->*row.numbers;
    const std::vector<BYTE> kept = listed.vec();
    SortNumberList(listed);
    const std::vector<BYTE> numbers = listed.vec();
    bool succeeded = true;
    for (const BYTE n : numbers) {
        CPropriety* propriety = row.newPropriety();
        const CString text = Kelvo2Numbered(CString::FromId(row.textId), n);
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        propriety->SetText(text);
        propriety->SetCapacity(row.capacity);
        propriety->SetPositions(row.positionsAreFiles ? static_cast<BYTE>(numbers.size()) : kFilePositions);
        bool read = true;
        if (row.category != 0) {
            read = ReadBlock2(row.category, n) && propriety->ReadFromInstrument();
            if (!read) {
                propriety->SetCapacity(row.capacity);
                propriety->SetName(text);
            }
        }
        CString name = propriety->GetName();
        std::unique_ptr<CProgram> record(row.newRecord(propriety));
        const bool body = read && row.readBody(*record, n) != 0;
        succeeded = row.bodyDecides ? body : read;
        FreeHeldBlock();
        // A spectrum that could not be read is not kept.
        if (!succeeded && row.itemName) break;
        if (row.itemName) name = row.itemName(*record);
        if (!folder->InsertChild(name, record.get())) {
            succeeded = false;
            break;
        }
        CProgram* inserted = record.release();
        if (row.refer) {
            row.refer(*inserted, info->m_strPath, folder->GetName());
            inserted->RefreshFileNumber();
        }
        if (row.stamp) row.stamp(*inserted, *this);
        folder->RebuildPositions();
        if (!succeeded) break;
    }
    FreeHeldBlock();
    if (!succeeded) ReportUploadFailure();
    listed.vec() = kept;
    if (!succeeded) m_directoryPairs.RemoveAll();
    return succeeded ? 1 : 0;
}

int CInstrument_ZK4J::ReadMasterList(CDirectoryNodeInfo* info) { return ReadList(info, kChannelPlans); }
int CInstrument_ZK4J::ReadCustomList(CDirectoryNodeInfo* info) { return ReadList(info, kMemoryPlans); }
int CInstrument_ZK4J::ReadBinList(CDirectoryNodeInfo* info) { return ReadList(info, kLoggers); }
int CInstrument_ZK4J::ReadSpectrumItems(CDirectoryNodeInfo* info) { return ReadList(info, kSpectra); }

// A file of its own (number 0) read into a folder by its record.
struct CInstrument_ZK4J::SingleFile {
    UINT nameId;  // text and name
    WORD capacity;
    CPropriety* (*newPropriety)();
    CProgram* (*newRecord)(CPropriety*);
    bool fillsInstallerLines;  // the instrument's installer lines take the record's
};

namespace {

constexpr CInstrument_ZK4J::SingleFile kUserDataFile = {.nameId = IDS_USER_DATA, .capacity = CInstrument::kUserDataLines,
                                      .newPropriety = New<CPropriety>, .newRecord = NewRecord<CChannel_UserData>,
                                      .fillsInstallerLines = true};
constexpr CInstrument_ZK4J::SingleFile kRplFile = {.nameId = IDS_RPL, .capacity = 200, .newPropriety = New<CPropriety_Broad>,
                                 .newRecord = NewRecord<CChannel_rpl_zk8j>, .fillsInstallerLines = false};

}  // namespace

int CInstrument_ZK4J::ReadSingleFile(CDirectoryNodeInfo* info, const SingleFile& file) {
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    CPropriety* propriety = file.newPropriety();
    const CString name = CString::FromId(file.nameId);
    propriety->SetFileNumber(0);
    propriety->SetDefaultValue(kNoDefault);
    propriety->SetText(name);
    propriety->SetName(name);
    propriety->SetCapacity(file.capacity);
    propriety->SetPositions(1);
    std::unique_ptr<CProgram> record(file.newRecord(propriety));
    const bool uploaded = record->UploadFromInstrument() != 0;
    if (!uploaded || !folder->InsertChild(propriety->GetName(), record.get())) {
        FreeHeldBlock();
        m_directoryPairs.RemoveAll();
        if (!uploaded && file.fillsInstallerLines && UserDataFileDamaged()) {
            // The meter answered, with a file too short for its lines: the link is sound, so the
            // other folders are still listed; this one stays empty and is never written back.
            AfxMessageBox(IDS_UPLOAD_ERROR, MB_OK | MB_ICONWARNING);
            CDirectory::MarkReadFailed(folder);
            return 1;
        }
        ReportUploadFailure();
        return 0;
    }
    CProgram* inserted = record.release();
    inserted->RefreshFileNumber();
    folder->RebuildPositions();
    if (file.fillsInstallerLines) {
        m_userDataLines.RemoveAll();
        for (int i = 0; i < kUserDataLines; ++i) {
            CString line;
            inserted->GetInstallerLine(i, line);
            m_userDataLines.Add(line);
        }
    }
    return 1;
}

int CInstrument_ZK4J::ReadUserDataList(CDirectoryNodeInfo* info) { return ReadSingleFile(info, kUserDataFile); }

// Nothing of the line calls it; the ZK8J line's Rpl list.
int CInstrument_ZK4J::ReadRplItems(CDirectoryNodeInfo* info) { return ReadSingleFile(info, kRplFile); }

// ---- reading everything -------------------------------------------------------------------------

namespace {

// A folder of the trees: how it is made, its node-info values, its reader, and the files it
// counts in the global progress range (list length / per file).
struct FolderRow {
    BOOL (CInstrument::*add)(CDirectoryNodeInfo*);
    WORD size;
    BYTE positions;
    int (CInstrument_ZK4J::*read)(CDirectoryNodeInfo*);
    CByteArray CInstrument_ZK4J::*files;
    int bytesPerFile;
};

constexpr FolderRow kFolders[] = {
    {.add = &CInstrument::AddMemPlanStdDirectory, .size = 99 * 150, .positions = 99,
     .read = &CInstrument_ZK4J::ReadMasterList, .files = &CInstrument_ZK4J::m_planNumbers, .bytesPerFile = 1},
    {.add = &CInstrument::AddCustomInfoDirectory, .size = 99 * 200, .positions = 99,
     .read = &CInstrument_ZK4J::ReadCustomList, .files = &CInstrument_ZK4J::m_memPlanNumbers, .bytesPerFile = 1},
    {.add = &CInstrument::AddLoggerDirectory, .size = 19800, .positions = 99, .read = &CInstrument_ZK4J::ReadBinList,
     .files = &CInstrument_ZK4J::m_loggerNumbers, .bytesPerFile = 1},
    {.add = &CInstrument::AddUserDataDirectory, .size = 13, .positions = 1,
     .read = &CInstrument_ZK4J::ReadUserDataList, .files = &CInstrument_ZK4J::m_userDataPairs, .bytesPerFile = 2},
    {.add = &CInstrument::AddSpectrumDirectory, .size = 19800, .positions = 99,
     .read = &CInstrument_ZK4J::ReadSpectrumItems, .files = &CInstrument_ZK4J::m_spectrumNumbers, .bytesPerFile = 1},
};

}  // namespace

// What differs between the memory document's read and the file manager's.
struct CInstrument_ZK4J::ReadAllForm {
    bool startsWith8B;     // else 'd' 0xF0
    bool fillsDocument;    // model, identity and source into the document and the status
    size_t folders;        // the first rows of kFolders
    int rangeExtra;        // global range: the folders' files and this
    bool foldersDecide;    // each folder only after the earlier ones succeeded, their result the
                           // result, then the print header; else key 14 at the end
    bool linkSteps = true;           // connect, versions, long parameter; else taken as done
    bool rangeHasMemoryPlans = true;
};

namespace {

constexpr CInstrument_ZK4J::ReadAllForm kMemoryDocument = {
    .startsWith8B = false, .fillsDocument = true, .folders = 2, .rangeExtra = 1, .foldersDecide = false};
constexpr CInstrument_ZK4J::ReadAllForm kFileManager = {
    .startsWith8B = true, .fillsDocument = false, .folders = std::size(kFolders), .rangeExtra = 2,
    .foldersDecide = true};
// The ZK8J line: the memory document starts with 0x8B; the file manager has connected and read
// the versions before, and its range leaves the memory plans out. The ZK7J keeps the link steps.
constexpr CInstrument_ZK4J::ReadAllForm kZk8jMemoryDocument = {
    .startsWith8B = true, .fillsDocument = true, .folders = 2, .rangeExtra = 1, .foldersDecide = false};
constexpr CInstrument_ZK4J::ReadAllForm kZk8jFileManager = {
    .startsWith8B = true, .fillsDocument = false, .folders = std::size(kFolders), .rangeExtra = 2,
    .foldersDecide = true, .linkSteps = false, .rangeHasMemoryPlans = false};
constexpr CInstrument_ZK4J::ReadAllForm kZk7jFileManager = {
    .startsWith8B = true, .fillsDocument = false, .folders = std::size(kFolders), .rangeExtra = 1,
    .foldersDecide = true, .linkSteps = true, .rangeHasMemoryPlans = false};

}  // namespace

const CInstrument_ZK4J::ReadAllForm& CInstrument_ZK4J::MemoryDocumentForm() const { return kMemoryDocument; }
const CInstrument_ZK4J::ReadAllForm& CInstrument_ZK4J::FileManagerForm() const { return kFileManager; }
const CInstrument_ZK4J::ReadAllForm& CInstrument_ZK8J::MemoryDocumentForm() const { return kZk8jMemoryDocument; }
const CInstrument_ZK4J::ReadAllForm& CInstrument_ZK8J::FileManagerForm() const { return kZk8jFileManager; }
const CInstrument_ZK4J::ReadAllForm& CInstrument_ZK7J::FileManagerForm() const { return kZk7jFileManager; }

// The files numbered above 99 are left out of the lists: no folder shows them, and they stay on
// the instrument (a read erases nothing).
int CInstrument_ZK4J::ReadDirectoryWithinRange() {
    for (const RangedList& list : kRangedLists) (this->*list.numbers).RemoveAll();
    if (!ReadDirectory()) return 0;
    for (const RangedList& list : kRangedLists)
        std::erase_if((this->*list.numbers).vec(), [](BYTE n) { return n > kHighestNumber; });
    return 1;
}

int CInstrument_ZK4J::ReadAll(const ReadAllForm& form, CPlan_Memory& root, CMemoryDoc* doc) {
    const CWaitCursor cursor;
    if (form.fillsDocument && doc) {
        doc->SetModelName(m_strModelName);
        doc->m_bFilled = 1;
        doc->m_nModelCode = kFamilyCode;
    }
    if (form.startsWith8B)
        SendCommand8B();
    else
        SendDCommand(kPrepareCode);
    int result = form.linkSteps ? Connect() : 1;
    if (result && form.linkSteps) {
        ReadVersion(0);
        ReadFirmwareRevision();
        if (form.fillsDocument && doc) {
            doc->SetSerialNumber(m_dwSerialNumber);
            doc->SetFirmwareMajor(m_byVersionMajor);
            doc->SetFirmwareMinor(m_byVersionMinor);
            if (CAppState* app = GetAppState()) {
                app->m_nSerialNumber = m_dwSerialNumber;
                app->m_byFirmwareMajor = GetVersionMajor();
                app->m_byFirmwareMinor = GetVersionMinor();
                if (app->m_pInstrument) app->m_pInstrument->m_bIdentificationRead = 1;
            }
        }
        result = ReadLongParameter();
    }
    // After a failed link the folders are still made, over the lists of the last directory.
    if (result) result = ReadDirectoryWithinRange();

    const std::span<const FolderRow> folders(kFolders, form.folders);
    int range = form.rangeExtra;
    for (const FolderRow& folder : folders)
        if (form.rangeHasMemoryPlans || folder.files != &CInstrument_ZK4J::m_memPlanNumbers)
            range += static_cast<int>((this->*folder.files).GetSize()) / folder.bytesPerFile;
    CProgressSteps progress(m_pProgress);
    if (m_pProgress) m_pProgress->SetGlobalRange(range);
    progress.StepGlobal();

    root.MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    CDirectoryNodeInfo info;
    int read = 1;
    for (const FolderRow& folder : folders) {
        if (form.foldersDecide && !read) break;
        info.m_pNode = &root;
        info.m_nDefaultValue = kNoDefault;
        info.m_nCapacity = folder.size;
        info.m_byPositions = folder.positions;
        info.m_nReserved = 0;
        if (!(this->*folder.add)(&info)) {
            read = 0;
            continue;
        }
        read = (this->*folder.read)(&info);
        // A folder read without the instrument's directory, or cut short, holds less than the
        // instrument: it is never written back over it.
        if (!read || !result) CDirectory::MarkReadFailed(info.m_pNode);
    }
    if (!form.foldersDecide) {
        SendKey(kLeaveKey);
        return result;
    }
    if (read) {
        if (CInstrument* current = CurrentInstrument())
            current->GetPrintHeader(current->m_strPrintTitleLine, current->m_strPrintModelLine);
    }
    return read;
}

int CInstrument_ZK4J::ReadInstrumentFiles(int refreshOnly, CMemoryDoc* doc) {
    if (!doc) return 0;
    CReadingWindow reading(*this);
    doc->SetTitle(m_strModelName);
    if (refreshOnly) {
        // The document keeps its tree; only the links to its folders are found again.
        doc->m_Root.RefreshFileNumber();
        return 1;
    }
    return ReadAll(MemoryDocumentForm(), doc->m_Root, doc);
}

int CInstrument_ZK4J::ReadPlansAndLoggers(CPlan_Memory* root) {
    if (!root) return 0;
    CReadingWindow reading(*this);
    return ReadAll(FileManagerForm(), *root, nullptr);
}

// ---- the directory as the views ask for it -------------------------------------------------------

int CInstrument_ZK4J::SortNumberList(CByteArray& numbers) {
    std::ranges::sort(numbers.vec());
    return 1;
}

int CInstrument_ZK4J::ListDirectoryEntries(BYTE* destination, int size) {
    if (!ReadDirectory()) return 0;
    if (!destination || size <= 0) return 1;
    const size_t limit = static_cast<size_t>(size);
    size_t at = 0;
    bool full = false;
    // Whole pairs while a pair and the end byte still fit.
    const auto put = [&](BYTE category, BYTE number) {
        if (full || at + 3 > limit) {
            full = true;
            return;
        }
        destination[at++] = category;
        destination[at++] = number;
    };
    const auto putList = [&](BYTE category, const CByteArray& list) {
        for (const BYTE number : list.vec()) put(category, number);
    };
    putList(kChannelPlan, m_planNumbers);
    putList(kMemoryPlan, m_memPlanNumbers);
    putList(kLogger, m_loggerNumbers);
    putList(SpectrumCategory(), m_spectrumNumbers);
    const std::vector<BYTE>& pairs = m_userDataPairs.vec();
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) put(pairs[i], pairs[i + 1]);
    destination[at] = kListEnd;
    return 1;
}

BOOL CInstrument_ZK4J::IsMemoryUnchanged() {
    const std::vector<BYTE> before = m_directoryPairs.vec();
    return ReadDirectory() && m_directoryPairs.vec() == before ? TRUE : FALSE;
}

void CInstrument_ZK4J::ResetRxBuffer() { m_directoryPairs.RemoveAll(); }
