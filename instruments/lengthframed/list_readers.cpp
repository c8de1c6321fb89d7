// The folder readers: each fills one folder with the files of one kind of the last directory
// read, in ascending index order. A file is fetched whole into block buffer 1; the property
// record's header read and the channel record's body read take it from there. Loggers bring a
// detail block too (block buffer 2), handed to the record. With no instrument connected the
// memory-file generation tool's plan database builds each selected plan as the same file image
// and hands it over through SetDataBuffer, so that the channel-plan and memory-plan readers serve
// both.
//
// A reader stops at the first file that fails: message 21889, the directory snapshot emptied
// (the file manager then finds its tree stale), FALSE; the records already inserted stay.
#include "instruments/lengthframed/list_readers.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "channels/broadcast/channel_oem_zv38.h"
#include "channels/broadcast/channel_rpl_zk8j.h"
#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/broadcast/channel_threshold_zv38.h"
#include "channels/broadcast/channel_user_data.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/measure/channel_bin_zv38.h"
#include "instruments/lengthframed/plan_layouts.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/plan_database.h"
#include "plan/propriety_plans.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace lengthframed {

namespace {

using Zv38 = CInstrument_ZV38;

// Gives the reader table a plain function pointer for making its property type. The object comes
// back as a bare base pointer that the caller must own; NewListPropriety puts it into a unique_ptr
// at once.
template <class Propriety>
CPropriety* Make() {
    return new Propriety;
}

constexpr UINT kIdBroadcast = 21256;
constexpr UINT kIdMemPlan = 21263;
constexpr UINT kIdAutoscan = 21855;
constexpr UINT kIdLogger = 21267;
constexpr UINT kIdSpectrum = 21268;
constexpr UINT kIdThreshold = 22145;
constexpr UINT kIdOemFile = 21284;
constexpr UINT kIdUserData = 21676;
constexpr UINT kIdRpl = 21873;

// In the order of ListReader.
const ListReaderRow kReaders[] = {
    {.reader = ListReader::kMaster, .kind = 1, .list = Zv38::kListKind1, .newPropriety = Make<CPropriety_Broad>,
     .textId = kIdBroadcast},
    {.reader = ListReader::kCustom, .kind = 2, .list = Zv38::kListKind2, .newPropriety = Make<CPropriety_Custom>,
     .textId = kIdMemPlan, .capacity = 200, .positions = 99},
    {.reader = ListReader::kAutoscan, .kind = 11, .list = Zv38::kListKind11, .newPropriety = Make<CPropriety_Custom>,
     .textId = kIdAutoscan, .capacity = 200, .positions = 99},
    {.reader = ListReader::kBin, .kind = 3, .list = Zv38::kListKind3, .newPropriety = Make<CPropriety_Bin_ZV38>,
     .textId = kIdLogger, .capacity = 200, .positions = 99},
    {.reader = ListReader::kSubLoggers, .kind = 4, .list = Zv38::kListKind4,
     .newPropriety = Make<CPropriety_Bin_ZV38>, .textId = kIdLogger, .capacity = 200, .positions = 99},
    {.reader = ListReader::kSpectrum, .kind = 9, .list = Zv38::kListKind9, .newPropriety = Make<CPropriety>,
     .textId = kIdSpectrum, .capacity = 200, .positions = 10},
    {.reader = ListReader::kThreshold, .kind = 15, .list = Zv38::kListKind15,
     .newPropriety = Make<CPropriety_Threshold_ZV38>, .textId = kIdThreshold, .capacity = 1, .positions = 1},
    {.reader = ListReader::kOem, .kind = 18, .list = Zv38::kListKind18, .newPropriety = Make<CPropriety_Oem_ZV38>,
     .textId = kIdOemFile, .capacity = 1, .positions = 1},
    {.reader = ListReader::kUserData, .kind = 0, .list = Zv38::kListKind0, .newPropriety = Make<CPropriety>,
     .textId = kIdUserData, .numbered = false, .capacity = 13, .positions = 1},
    {.reader = ListReader::kRpl, .kind = 0, .list = Zv38::kListKind0, .newPropriety = Make<CPropriety_Broad>,
     .textId = kIdRpl, .numbered = false, .capacity = 200, .positions = 1},
};

}  // namespace

// The enumerator's value is the index into kReaders, with no check against the row's own reader
// field. A new enumerator therefore needs its row at the same place in the table, or the rows
// after it answer for the wrong kind.
const ListReaderRow& ReaderRow(ListReader reader) { return kReaders[static_cast<size_t>(reader)]; }

CString NumberedText(UINT textId, int number) {
    CString text;
    // File numbers count from 0 and the shown text from 1, so file 4 gets the resource string
    // followed by 5.
    text.Format("%s %d", CString::FromId(textId).GetString(), number + 1);
    return text;
}

// The number passed in need not be the file's index in the instrument: the plan readers pass a
// number of their own when the files come from the plan database. The caller owns the result until
// it releases it into a channel record.
std::unique_ptr<CPropriety> NewListPropriety(const CInstrument_ZV38& instrument, const ListReaderRow& row,
                                             int number) {
    std::unique_ptr<CPropriety> propriety(row.newPropriety());
    propriety->SetFileNumber(static_cast<BYTE>(number));
    propriety->SetDefaultValue(kNoDefaultValue);
    propriety->SetText(row.numbered ? NumberedText(row.textId, number) : CString::FromId(row.textId));
    // A row without a capacity, here the channel plans, takes the programme slots of the current
    // model, since that size differs between models.
    propriety->SetCapacity(row.capacity ? row.capacity : static_cast<WORD>(LfChannelPlanSlots(LfCurrentModelCode())));
    // A row without positions takes the length of its list, so 30 listed channel plans give 30
    // positions. The length is read from the instrument's live list, which sorting leaves
    // unchanged in size.
    propriety->SetPositions(row.positions ? row.positions
                                          : static_cast<BYTE>(instrument.m_lists[row.list].GetSize()));
    return propriety;
}

// The received order is copied in the initialiser list, before the body sorts the instrument's own
// list in place. This depends on m_list being declared ahead of m_received in the class, because
// members are initialised in declaration order.
CListReading::CListReading(CInstrument_ZV38& instrument, CInstrument_ZV38::DirectoryList list, bool triples)
    : m_instrument(instrument), m_list(instrument.m_lists[list]), m_received(m_list.vec()) {
    // A list of three-byte entries has to be sorted by whole entries. Sorting its single bytes
    // would tear an index away from the owner that belongs to it.
    if (triples)
        CInstrument_ZV38::SortKindTriples(m_list);
    else
        CInstrument_ZV38::SortKindIndexes(m_list);
    // Readers walk this copy and not the instrument's list, so a loop over Sorted() keeps its
    // order and length even if the list is touched while files are being fetched.
    m_sorted = m_list.vec();
}

// Runs on each way out of a reader, including a return through FailReader, whose work is done
// before the locals are destroyed. Anything written to the list in the meantime is overwritten by
// the received order. A nested reading frees the same two buffers, so an outer reader must have
// finished with its blocks before it starts one.
CListReading::~CListReading() {
    m_list.vec() = m_received;
    m_instrument.m_block1.Free();
    m_instrument.m_block2.Free();
}

// The result has the readers' own return type, so a reader can end with a single return of this
// call. Only the snapshot is emptied; the list of the kind being read is left to CListReading,
// which still restores it afterwards.
int FailReader(CInstrument_ZV38& instrument) {
    AfxMessageBox(kIdUploadError, MB_OK | MB_ICONWARNING);
    instrument.m_lists[CInstrument_ZV38::kListSnapshot].RemoveAll();
    return FALSE;
}

// Without an application state the answer is false, which sends the channel-plan and memory-plan
// readers to the plan database. That database is then null as well, so they insert nothing.
bool IsConnected() {
    const CAppState* app = GetAppState();
    return app && app->m_bConnected != 0;
}

CPlanDatabase* RunningPlanDatabase() {
    const CAppState* app = GetAppState();
    return app ? app->m_pPlanDatabase : nullptr;
}

}  // namespace lengthframed

using namespace lengthframed;

namespace {

constexpr BYTE kUserDataFileOfSpectra = 0;
constexpr BYTE kChannelPlanKind = 1;
constexpr BYTE kMemoryPlanKind = 2;
constexpr BYTE kLoggerKind = 3;
constexpr BYTE kAttachedLoggerKind = 4;
constexpr BYTE kAutoscanKind = 11;
constexpr BYTE kThresholdKind = 15;
constexpr BYTE kOemRefKind = 16;
constexpr BYTE kOemKind = 18;
constexpr BYTE kLoggerDetailKind = 19;
constexpr BYTE kAttachedDetailKind = 20;

// Memory plans from here on are read only for the plan database; autoscan lists from 20 on never.
constexpr BYTE kFirstUnreadMemoryPlan = 100;
constexpr BYTE kFirstUnreadAutoscan = 20;
// The database's satellite plans are numbered after its 25 manual ones.
constexpr int kSatelliteFileBase = 25;

// The first byte after a channel plan's labels; bit 7 marks the new layout.
constexpr size_t kLabelsAt = 40;
constexpr size_t kLabelBytes = 3;
constexpr BYTE kNewLayoutBit = 0x80;

constexpr WORD kFailedFetchCapacity = 2;  // threshold and OEM files
constexpr WORD kLoggerCapacity = 200;
constexpr WORD kLoggerPauseMs = 100;
constexpr int kLoggerVersionInfo = 2;

constexpr int32_t kRead = 1;
constexpr int32_t kDefaults = 0;
constexpr char kCustomName[] = "Custom";
constexpr char kCustomThresholdName[] = "Custom%d";

// The number of threshold records shown even when the instrument lists fewer files; the missing
// ones are made from defaults.
constexpr size_t kThresholdRecords = 2;
constexpr size_t kChosenOemBytes = 56;
constexpr size_t kChosenOemRefBytes = 17;
constexpr char kOemFileName[] = "oem_data_ZV38.txt";
constexpr char kOemRefFileName[] = "oem_ref_data_ZV38.txt";
constexpr char kOemFilter[] = "Txt Files (*.txt)|*.txt||";

CPlan_Memory* FolderOf(const CDirectoryNodeInfo* info) { return info ? info->m_pNode : nullptr; }

// SetValue wants a pointer, so the by-value parameter serves as the int32_t to point at. It exists
// only for the length of the call.
void SetFlag(CPropriety& propriety, BYTE type, int32_t value) { propriety.SetValue(type, &value); }

// The file a reader asked for could not be had: the property shows its text as its name.
void NameByText(CPropriety& propriety) { propriety.SetName(propriety.GetText()); }

// A chosen file's first `count` bytes (0xFF past its end); none when it cannot be opened.
std::optional<std::vector<BYTE>> ReadChosenFile(const CString& path, size_t count) {
    if (!AfxCheckReadableFile(path)) return std::nullopt;
    CFileInStream file(path);
    if (!file) return std::nullopt;
    std::vector<BYTE> bytes(count, 0xFF);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A file shorter than count sets the stream's end and fail bits but not the bad bit, so it is
    // accepted and keeps its filling. With count 56 and a file of 40 bytes, the last 16 bytes stay
    // 0xFF. Testing the stream as a whole here would reject such files.
    if (file.bad()) return std::nullopt;
    return bytes;
}

// The user picks an OEM file for the record: its path, or none on Cancel.
std::optional<CString> ChooseOemFile(const char* fileName) {
    const CAppState* app = GetAppState();
    // The dialog opens with the expected file name already filled in under the documents folder.
    // Without an application state the folder part is empty and the proposal begins with the
    // slash.
    const CString proposed = (app ? app->m_strDocumentsFolder : CString()) + "/" + fileName;
    CFileDialog dialog(TRUE, nullptr, proposed, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_READONLY, kOemFilter);
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetPathName();
}

}  // namespace

// ---- Channel plans ------------------------------------------------------------------------------

int CInstrument_ZV38::ReadMasterList(CDirectoryNodeInfo* info) {
    // Goes through the sorted list, gets each file into block buffer 1 from the instrument or the
    // database, reads the header into a property record and leaves the body to
    // ReadChannelPlanFile. With neither source the loop passes over all entries and the result is
    // TRUE with nothing added.
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kMaster);
    // The layout byte lies behind three label bytes for each programme slot, so its place depends
    // on the model: with 100 slots it is 40 + 3 * 100 = 340.
    const size_t formatAt = kLabelsAt + kLabelBytes * LfChannelPlanSlots(LfCurrentModelCode());
    const bool connected = IsConnected();
    CPlanDatabase* database = RunningPlanDatabase();
    const CListReading list(*this, row.list);
    // Declared after the list reading and so destroyed before it. The positions are rebuilt once
    // on success and on failure alike, which also covers the plans inserted before a file failed.
    const CPositionsPlacedAtEnd placed(*folder);
    for (size_t p = 0; p < list.Sorted().size(); ++p) {
        const BYTE index = list.Sorted()[p];
        // Without an instrument the database numbers the plans by their place in the list.
        const int number = connected ? index : static_cast<int>(p);
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, number);
        if (connected) {
            if (!ReadBlock2(kChannelPlanKind, index)) return FailReader(*this);
        } else {
            if (!database) continue;
            // Emptied first so that a build which reports success but hands nothing over is caught
            // by the IsHeld test below, instead of the previous plan being decoded again.
            m_block1.Free();
            // A result of 0 skips the plan without failing the list. Its number is not reused: for
            // indexes 3, 5 and 9 the numbers are 0, 1 and 2, and 9 keeps number 2 if 5 is skipped.
            if (database->BuildTvPlanPacket(index, static_cast<BYTE>(p)) == 0) continue;
        }
        if (!m_block1.IsHeld() || !propriety->ReadFromInstrument()) return FailReader(*this);
        if (!ReadChannelPlanFile(*folder, std::move(propriety), formatAt)) return FailReader(*this);
    }
    return TRUE;
}

// Expects the file in block buffer 1 and its header already read into the property record. It
// chooses the record class from the layout byte, reads the body and inserts the record.
BOOL CInstrument_ZV38::ReadChannelPlanFile(CPlan_Memory& folder, std::unique_ptr<CPropriety> propriety,
                                           size_t formatAt) {
    // A file too short to hold the layout byte fails here, before a record exists, so nothing is
    // inserted for it.
    const std::span<const BYTE> format = m_block1.At(formatAt, 1);
    if (format.empty()) return FALSE;
    // Copied now because the property record is released into the channel record below and the
    // unique_ptr is null after that.
    const CString name = propriety->GetName();
    std::unique_ptr<CProgram> record;
    if (format[0] & kNewLayoutBit)
        record = std::make_unique<CChannel_ter_std_new>(propriety.release());
    else
        record = std::make_unique<CChannel_ter_std>(propriety.release());
    // The result is kept and not acted on at once: a plan whose body fails is still inserted with
    // its model code, and the FALSE returned afterwards ends the list.
    const bool read = record->UploadFromInstrument() != 0;
    record->m_nModelCode = LfCurrentModelCode();
    // The list's reader places the plans once it has read them all.
    InsertRecord(folder, name, record, true);
    return read ? TRUE : FALSE;
}

// ---- Memory plans and autoscan lists ------------------------------------------------------------

int CInstrument_ZV38::ReadCustomList(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kCustom);
    const bool connected = IsConnected();
    CPlanDatabase* database = RunningPlanDatabase();
    const CListReading list(*this, row.list);
    int manualPlans = 0;
    int skipped = 0;
    for (size_t p = 0; p < list.Sorted().size(); ++p) {
        const BYTE index = list.Sorted()[p];
        if (index >= kFirstUnreadMemoryPlan && !database) continue;
        // With neither an instrument nor the generation tool no plan can come.
        if (!connected && !database) continue;
        int number = index;
        if (!connected) {
            if (database->IsSatellitePlan(index)) {
                // Takes away the manual plans already passed, so satellite numbers start at 25.
                // With two manual plans at places 0 and 1, the satellite plan at place 2 gets 2 +
                // 25 - 2 = 25 and the next one 26.
                number = static_cast<int>(p) + kSatelliteFileBase - manualPlans;
            } else {
                // Plans skipped so far are taken out to keep the manual numbers dense: if the plan
                // at place 1 could not be built, the manual plan at place 2 gets 2 - 1 = 1. The
                // manual counter goes up before the build, so a skipped manual plan does not shift
                // the satellite numbers.
                number = static_cast<int>(p) - skipped;
                ++manualPlans;
            }
        }
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, number);
        bool fetched = false;
        if (connected) {
            fetched = ReadBlock2(kMemoryPlanKind, index) != 0;
        } else {
            m_block1.Free();
            if (database->BuildManualPlanPacketCapped(index, static_cast<BYTE>(number)) == 0) {
                ++skipped;
                continue;
            }
            fetched = m_block1.IsHeld() != 0;
        }
        if (!ReadCustomFile(*info, *folder, std::move(propriety), fetched, false)) return FailReader(*this);
    }
    return TRUE;
}

// Fetches from the instrument only, with no database branch. The lists are stored in the same
// record type as memory plans, and the autoscan argument of ReadCustomFile gives them their
// category.
int CInstrument_ZV38::ReadAutoscanItems(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kAutoscan);
    const CListReading list(*this, row.list);
    for (const BYTE index : list.Sorted()) {
        if (index >= kFirstUnreadAutoscan) continue;
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, index);
        const bool fetched = ReadBlock2(kAutoscanKind, index) != 0;
        if (!ReadCustomFile(*info, *folder, std::move(propriety), fetched, true)) return FailReader(*this);
    }
    return TRUE;
}

// Turns one fetched or failed file into a record in the folder. Normally the body is read before
// the insertion; with linkFirst it is read afterwards, when the record already stands in the
// folder and has its references. After a failed fetch the record is inserted with its text as
// name, and the result is FALSE.
BOOL CInstrument_ZV38::ReadCustomFile(const CDirectoryNodeInfo& info, CPlan_Memory& folder,
                                      std::unique_ptr<CPropriety> propriety, bool fetched, bool autoscan,
                                      bool linkFirst) {
    bool read = fetched && propriety->ReadFromInstrument();
    if (!fetched) {
        propriety->SetCapacity(ReaderRow(ListReader::kCustom).capacity);
        NameByText(*propriety);
    }
    const CString name = propriety->GetName();
    auto record = std::make_unique<CChannel_Custom_ZV38>(propriety.release());
    // InsertRecord empties the unique_ptr on success, so the record has to be reached through this
    // pointer afterwards.
    CChannel_Custom_ZV38* kept = record.get();
    if (read && !linkFirst) read = record->UploadFromInstrument() != 0;
    if (InsertRecord(folder, name, record)) {
        kept->SetReadOnly(m_byReadOnly);
        if (autoscan) kept->SetCategory(kAutoscanCategory);
        SetReferences(*kept, info);
    } else {
        // A refused record has been deleted by InsertRecord, so the pointer must not be used
        // again. With linkFirst the null makes the file count as failed, because its body was
        // never read.
        kept = nullptr;
    }
    if (read && linkFirst) read = kept && kept->UploadFromInstrument() != 0;
    return read ? TRUE : FALSE;
}

// ---- Loggers ------------------------------------------------------------------------------------

BOOL CInstrument_ZV38::ReadLoggerRecord(BYTE kind, BYTE index, BYTE second, BYTE owner,
                                        std::unique_ptr<CChannel_Bin_ZV38>& record) {
    const ListReaderRow& row = ReaderRow(kind == kLoggerKind ? ListReader::kBin : ListReader::kSubLoggers);
    std::unique_ptr<CPropriety> made = NewListPropriety(*this, row, index);
    // Ownership passes to the record further down, but the text and name are set after that, so a
    // typed pointer to the same object is kept.
    auto* propriety = static_cast<CPropriety_Bin_ZV38*>(made.get());
    const bool fetched = ReadBlock2(kind, index) != 0;
    WaitMs(kLoggerPauseMs);
    DWORD detailLength = 0;
    // The detail has the logger's index under a kind of its own: 19 for kind 3 and 20 for kind 4.
    // A missing detail block does not fail the logger. The header is decoded after this request,
    // so block buffer 1 must still hold the logger file when it returns.
    const bool detail =
        ReadDetailBlock(kind == kLoggerKind ? kLoggerDetailKind : kAttachedDetailKind, index, &detailLength) != 0;
    const bool header = fetched && propriety->ReadFromInstrument();
    if (!fetched) propriety->SetCapacity(kLoggerCapacity);
    record = std::make_unique<CChannel_Bin_ZV38>(made.release());
    if (!header) return FALSE;
    propriety->SetText(kind == kLoggerKind ? m_strLoggerGroup : propriety->GetGroupText());
    if (detail && m_block2.IsHeld()) {
        const std::span<const BYTE> block = m_block2.Bytes();
        // The smaller of the bytes held and the length reported is passed on, so the record is not
        // told of bytes the buffer lacks. With 120 bytes held and a length of 100, it gets 100.
        record->SetDetailBlock(block.data(), static_cast<WORD>(std::min<size_t>(block.size(), detailLength)));
        m_block2.Free();
    }
    const bool rows = record->ReadRowsFromInstrument(second, owner) != 0;
    // Set after the rows have been read, and also when they failed, so that the property shows the
    // same name the callers use for the insertion.
    propriety->SetName(m_strLoggerName);
    return rows ? TRUE : FALSE;
}

// Called once the record is in its folder. The node's path goes in as the reference name and its
// text as the reference path, the same pairing as in SetReferences, and the file number is
// refreshed after both are set.
void CInstrument_ZV38::SetLoggerFields(CChannel_Bin_ZV38& record, const CDirectoryNodeInfo& info) {
    record.SetReferenceName(info.m_strPath);
    record.SetReferencePath(info.m_strText);
    record.RefreshFileNumber();
    // The meter's revision is checked here, where it enters the table: one the table could not
    // load back from its file is kept as not given.
    record.StampVersions(kLoggerVersionInfo, GetFirmwareRevision(), GetVersionMajor(), GetVersionMinor());
}

// Puts each logger into a group folder below the logger folder, followed by the loggers attached
// to it. The caller's node record is moved to the group for this time and has to point back to the
// logger folder on return and before the next logger; otherwise groups would be nested in one
// another.
int CInstrument_ZV38::ReadBinList(CDirectoryNodeInfo* info) {
    CPlan_Memory* loggerFolder = FolderOf(info);
    if (!loggerFolder) return FALSE;
    const CListReading list(*this, ReaderRow(ListReader::kBin).list);
    for (const BYTE index : list.Sorted()) {
        std::unique_ptr<CChannel_Bin_ZV38> record;
        // A logger that did not read goes nowhere.
        if (!ReadLoggerRecord(kLoggerKind, index, 0, 0, record)) return FailReader(*this);
        info->m_pNode = loggerFolder;
        // On success info->m_pNode is the group folder, which is read back from there. The group
        // name comes from the logger just read, so this cannot be done before ReadLoggerRecord.
        CPlan_Memory* group = AddLoggerDirectory2(info, m_strLoggerGroup) ? info->m_pNode : nullptr;
        CChannel_Bin_ZV38* kept = record.get();
        if (!group || !InsertRecord(*group, m_strLoggerName, record)) {
            info->m_pNode = loggerFolder;
            return FailReader(*this);
        }
        SetLoggerFields(*kept, *info);
        // Must run while the node record still points at the group, since that is where the
        // attached loggers are inserted. Its own list reading frees both block buffers, which this
        // logger no longer needs.
        ReadSubLoggers(info, index);
        info->m_pNode = loggerFolder;
    }
    return TRUE;
}

// Goes through the whole list for one owner and passes over the entries of others. An entry is
// file index, a second byte handed on to the row reader, and owner: with the entries 2,0,1 and
// 5,1,3, owner 3 reads file 5 with second byte 1.
int CInstrument_ZV38::ReadSubLoggers(CDirectoryNodeInfo* info, BYTE owner) {
    CPlan_Memory* group = FolderOf(info);
    if (!group) return FALSE;
    constexpr size_t kEntry = 3;
    const CListReading list(*this, ReaderRow(ListReader::kSubLoggers).list, true);
    const std::vector<BYTE>& entries = list.Sorted();
    // The bound requires a complete entry, so bytes left over at the end are ignored: a list of 7
    // bytes gives two entries. An empty list gives none.
    for (size_t at = 0; at + kEntry <= entries.size(); at += kEntry) {
        const BYTE index = entries[at];
        const BYTE second = entries[at + 1];
        if (entries[at + 2] != owner) continue;
        std::unique_ptr<CChannel_Bin_ZV38> record;
        if (!ReadLoggerRecord(kAttachedLoggerKind, index, second, owner, record)) return FailReader(*this);
        CChannel_Bin_ZV38* kept = record.get();
        if (!InsertRecord(*group, m_strLoggerName, record)) return FailReader(*this);
        SetLoggerFields(*kept, *info);
    }
    return TRUE;
}

// ---- Spectra ------------------------------------------------------------------------------------

int CInstrument_ZV38::ReadSpectrumItems(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kSpectrum);
    const CListReading list(*this, row.list);
    bool allRead = true;
    for (const BYTE index : list.Sorted()) {
        // File 0 of the kind is the user data, not a spectrum.
        if (index == kUserDataFileOfSpectra) continue;
        auto record = std::make_unique<CChannel_Spettro_ZV38>(NewListPropriety(*this, row, index).release());
        // A spectrum that cannot be read is left out; the others and the later folders are
        // still listed, and the user is told once.
        if (!record->ReadFromInstrument(index)) {
            allRead = false;
            continue;
        }
        CChannel_Spettro_ZV38* kept = record.get();
        if (InsertRecord(*folder, record->GetSpectrumName(), record)) kept->RefreshFileNumber();
    }
    // Shows the message and empties the snapshot once after the loop. The FALSE it returns is
    // dropped on purpose so that the reader still ends with TRUE.
    if (!allRead) FailReader(*this);
    return TRUE;
}

// ---- Threshold files ----------------------------------------------------------------------------

int CInstrument_ZV38::ReadThresholdItems(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kThreshold);
    const CListReading list(*this, row.list);
    const std::vector<BYTE>& files = list.Sorted();
    // Two records whatever the instrument holds, unless it holds three files or more.
    const size_t records = files.size() > kThresholdRecords ? files.size() : kThresholdRecords;
    for (size_t i = 0; i < records; ++i) {
        int number = static_cast<int>(i);
        bool fromInstrument = false;
        // A single listed file fills the record with its own number and the other record gets
        // defaults. If the list holds just file 1, record 0 becomes Custom1 and record 1 is read
        // from the instrument. With an empty list both are defaults, Custom1 and Custom2.
        if (files.size() == 1) {
            fromInstrument = files[0] == i;
        } else if (files.size() == kThresholdRecords) {
            number = files[i];
            fromInstrument = true;
        }
        std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, number);
        bool fetched = true;
        bool read = true;
        if (fromInstrument) {
            // The flag tells a record read from the instrument from one made of defaults, and is
            // set before the header is read in either branch.
            SetFlag(*propriety, PVT_THRESHOLD_FLAG, kRead);
            fetched = ReadBlock2(kThresholdKind, static_cast<BYTE>(number)) != 0;
            read = fetched && propriety->ReadFromInstrument();
            if (!fetched) {
                propriety->SetCapacity(kFailedFetchCapacity);
                NameByText(*propriety);
            }
        } else {
            SetFlag(*propriety, PVT_THRESHOLD_FLAG, kDefaults);
            CString name;
            name.Format(kCustomThresholdName, number + 1);
            propriety->SetName(name);
            propriety->ReadFromInstrument();
        }
        const CString name = propriety->GetName();
        auto record = std::make_unique<CChannel_Threshold_ZV38>(propriety.release());
        CChannel_Threshold_ZV38* kept = record.get();
        // The upload stands first in the condition so that it runs even when the header failed;
        // either failure makes the file count as failed. After a failed fetch it is left out, as
        // there is no file to decode.
        if (fetched) read = record->UploadFromInstrument() != 0 && read;
        if (InsertRecord(*folder, name, record)) SetReferences(*kept, *info);
        // Tested after the insertion, so the record of the failed file stays in the folder as the
        // last one.
        if (!read) return FailReader(*this);
    }
    return TRUE;
}

// ---- The OEM file and its reference -------------------------------------------------------------

BOOL CInstrument_ZV38::TakeChosenOemFile(const char* fileName, size_t count, CPropriety& propriety, BYTE flagType,
                                         bool& chosen) {
    const std::optional<CString> path = ChooseOemFile(fileName);
    chosen = path.has_value();
    SetFlag(propriety, flagType, chosen ? kRead : kDefaults);
    if (!chosen) return TRUE;
    const std::optional<std::vector<BYTE>> bytes = ReadChosenFile(*path, count);
    if (!bytes) return FALSE;
    m_block1.Hold(*bytes, CLfBlockBuffer::Origin::kHandedIn);
    return TRUE;
}

// Builds one record from two files, the OEM data and its reference, each taken from the instrument
// when listed once and otherwise from a file the user chooses. Both pass through block buffer 1,
// so the first must be decoded before the second is fetched. The record is inserted whether or not
// the reading succeeded.
int CInstrument_ZV38::ReadOemItems(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kOem);
    // Only how many files each list names counts: one, and file 0 of its kind is read.
    const INT_PTR oemFiles = m_lists[kListKind18].GetSize();
    const bool oemListed = oemFiles == 1;
    const bool refListed = m_lists[kListKind16].GetSize() == 1;
    // No CListReading is used here, so the buffers are emptied by hand. Otherwise, after a Cancel,
    // the header read below could find a file left from an earlier reader.
    m_block1.Free();
    m_block2.Free();
    std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, 0);
    propriety->SetCount(static_cast<WORD>(oemFiles ? oemFiles : 1));

    bool read = true;
    if (oemListed) {
        SetFlag(*propriety, PVT_OEM_FLAG, kRead);
        read = ReadBlock2(kOemKind, 0) != 0;
        if (read) {
            read = propriety->ReadFromInstrument() != 0;
        } else {
            propriety->SetCapacity(kFailedFetchCapacity);
            NameByText(*propriety);
        }
    } else {
        bool chosen = false;
        read = TakeChosenOemFile(kOemFileName, kChosenOemBytes, *propriety, PVT_OEM_FLAG, chosen) != 0;
        if (!read) {
            // A chosen file that cannot be opened is a failed fetch.
            propriety->SetCapacity(kFailedFetchCapacity);
            NameByText(*propriety);
        } else {
            if (!chosen) propriety->SetName(kCustomName);
            const bool header = propriety->ReadFromInstrument() != 0;
            // After a Cancel there is no file, so a failed header is accepted and the record goes
            // on as Custom. A file the user did choose must have a readable header.
            read = header || !chosen;
        }
    }
    const CString name = propriety->GetName();
    auto record = std::make_unique<CChannel_Oem_ZV38>(propriety.release());
    // The flag for the reference file is set after the property record has gone into the channel
    // record, so it is reached through its new holder.
    CPropriety* kept = record->GetPropriety();
    if (read) read = record->ReadOemFromInstrument() != 0;
    // Needed between the two files: if the user cancels the reference dialog, the reference read
    // below must not find the OEM data still in the buffer.
    m_block1.Free();

    bool referenceRead = true;
    // The reference is asked for even when the OEM file failed, so the flag is set in both cases,
    // but it is decoded only if everything before it succeeded.
    if (refListed) {
        SetFlag(*kept, PVT_OEM_VALUE2, kRead);
        referenceRead = ReadBlock2(kOemRefKind, 0) != 0;
    } else {
        bool chosen = false;
        referenceRead = TakeChosenOemFile(kOemRefFileName, kChosenOemRefBytes, *kept, PVT_OEM_VALUE2, chosen) != 0;
    }
    read = read && referenceRead;
    if (read) read = record->ReadOemRefFromInstrument() != 0;

    CChannel_Oem_ZV38* inserted = record.get();
    if (InsertRecord(*folder, name, record)) SetReferences(*inserted, *info);
    m_block1.Free();
    return read ? TRUE : FailReader(*this);
}

// ---- User data and the Rpl list -----------------------------------------------------------------

int CInstrument_ZV38::ReadUserDataList(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kUserData);
    auto record = std::make_unique<CChannel_UserData>(NewListPropriety(*this, row, 0).release());
    const bool read = record->UploadFromInstrument() != 0;
    m_block1.Free();
    if (!read) return FailReader(*this);
    // Copies the installer lines from the record into the instrument, as many as its array holds.
    // This is done while the record is still owned here, so the lines are kept even if the folder
    // refuses the record.
    for (size_t i = 0; i < std::size(m_strInstallerLines); ++i)
        record->GetInstallerLine(static_cast<int>(i), m_strInstallerLines[i]);
    CChannel_UserData* kept = record.get();
    const CString name = kept->GetPropriety()->GetName();
    if (InsertRecord(*folder, name, record)) kept->RefreshFileNumber();
    return TRUE;
}

// Follows the same course as the user data reader: one record, number 0, no list, and nothing
// inserted after a failure.
int CInstrument_ZV38::ReadRplItems(CDirectoryNodeInfo* info) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    const ListReaderRow& row = ReaderRow(ListReader::kRpl);
    std::unique_ptr<CPropriety> propriety = NewListPropriety(*this, row, 0);
    // The text serves as the name from the start. The name for the insertion is fetched again
    // after the upload, so a change made by the upload would be the one used.
    propriety->SetName(propriety->GetText());
    auto record = std::make_unique<CChannel_rpl_zk8j>(propriety.release());
    const bool read = record->UploadFromInstrument() != 0;
    m_block1.Free();
    if (!read) return FailReader(*this);
    CChannel_rpl_zk8j* kept = record.get();
    const CString name = kept->GetPropriety()->GetName();
    if (InsertRecord(*folder, name, record)) kept->RefreshFileNumber();
    return TRUE;
}
