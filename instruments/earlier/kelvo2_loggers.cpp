// The KELVO2 family's loggers (category 2, each naming the plan item it measured) and zoom and
// ingress spectra (categories 4 and 3): read into the file manager's tree, a logger's values
// fetched point field by point field, and erased.
#include <algorithm>
#include <cstring>
#include <memory>

#include "channels/broadcast/channel_spettro.h"
#include "channels/measure/channel_bin_kelvo.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/kelvo2_lists.h"
#include "plan/directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_READING_LOGGER = 21692;   // "Reading Logger File"
constexpr UINT IDS_READING_SPETTRO = 21693;  // "Reading Spettro File"

constexpr BYTE kPlanCategory = 1;
constexpr BYTE kLoggerCategory = 2;
constexpr BYTE kLeaveKey = 14;
constexpr BYTE kPrepareCode = 0xF4;
constexpr size_t kHeader = 16;
constexpr size_t kItemName = 4;
constexpr size_t kItemNameSize = 8;
constexpr size_t kLoggerPlanAt = 17;
constexpr size_t kPlanCountAt = 33;
// Counted within the length the item's header states, so it leaves out the 16 header bytes. A
// stated length of 54 gives (54 - 24) / 6 = 5 points.
constexpr size_t kLoggerFixed = 24;  // logger bytes before its points
constexpr size_t kPointSize = 6;
constexpr WORD kCapacity = 200;
constexpr BYTE kPositions = 99;
constexpr short kNoDefault = -1;  // 0xFFFF

// Logger rows as the record hands them over.
constexpr size_t kRowSize = 108;
// Fields 3 to 8 start at offsets 33 to 88 of a row. The last cell ends at byte 98, just short of
// the present mark at 100.
constexpr size_t kCellSize = 11;
constexpr size_t kPresentAt = 100;
constexpr size_t kEntryAt = 104;
constexpr size_t kPlanEntrySize = 24;
constexpr size_t kPlanStandardAt = 16;
constexpr BYTE kStandardMask = 0x3F;
const char kDisabled[] = "Disable";

// When a point field is read; otherwise its cell says "Disable".
struct PointFieldRule {
    BYTE field;
    BYTE flag;              // the column flag that asks for it (0: always read)
    bool readForStandards;  // also read for the standards 0, 1 and 3 without the flag
};
constexpr PointFieldRule kPointFields[] = {
    {.field = 3, .flag = 0, .readForStandards = false},
    {.field = 4, .flag = 0, .readForStandards = false},
    {.field = 5, .flag = 4, .readForStandards = true},
    {.field = 6, .flag = 2, .readForStandards = false},
    {.field = 7, .flag = 0, .readForStandards = false},
    {.field = 8, .flag = 0, .readForStandards = false},
};

// Field 5 with no flags set is read for standard 3 but not for standard 2. Field 6 depends on its
// flag alone, whatever the standard.
bool ReadsField(const PointFieldRule& rule, BYTE flags, BYTE standard) {
    if (rule.flag == 0 || (flags & rule.flag) != 0) return true;
    return rule.readForStandards && (standard == 0 || standard == 1 || standard == 3);
}

// The name in an item's header: its 8 bytes up to the first NUL.
CString ItemName(std::span<const BYTE> item) {
    // The item must hold at least 12 bytes; callers check its size first. A name that fills all 8
    // bytes has no NUL, hence the bounded length.
    const auto* text = reinterpret_cast<const char*>(item.data() + kItemName);
    return CString(text, static_cast<int>(strnlen(text, kItemNameSize)));
}

}  // namespace

// Always returns 0, so that a list reader can report, reset and give up in a single return
// statement. The item pairs are dropped too.
int CInstrument_KELVO2::FailUpload() {
    CbTellFailedUpload(m_bLastHeard);
    ResetViaModemLines();
    m_itemPairs.RemoveAll();
    return 0;
}

// ---- loggers ----------------------------------------------------------------------------------

int CInstrument_KELVO2::ReadBinList(CDirectoryNodeInfo* info) {
    // Without a folder nothing has been asked of the instrument yet, so this returns 0 without the
    // failure report and reset.
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    const CByteArray numbers = Ascending(m_category2Numbers);
    for (const BYTE n : numbers.vec()) {
        // Held by a bare pointer until the record is built from it, so each exit before that point
        // has to delete it.
        auto* propriety = new CPropriety_Bin;
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        if (!ReadItem(kLoggerCategory, n)) {
            delete propriety;
            return FailUpload();
        }
        // Copied out because the item buffer is freed next and then used again for the plan item,
        // while the logger's bytes are still needed.
        const std::vector<BYTE> logger(HeldItem(kLoggerCategory, n)->begin(), HeldItem(kLoggerCategory, n)->end());
        FreeItemBuffer();
        // The stated length excludes the header. The check that follows asks for at least 18 bytes
        // even when the length is 0, so that the plan number at offset 17 can be read. With a
        // length of 54 the item must hold 70 bytes.
        const size_t length = logger.size() >= kHeader ? LoadBE16(&logger[2]) : 0;
        // The logger block lies within the item, or the item is refused.
        if (logger.size() < kHeader + std::max(length, kLoggerPlanAt + 1 - kHeader)) {
            delete propriety;
            return FailUpload();
        }
        const CString name = ItemName(logger);
        propriety->SetText(name);
        propriety->SetName(name);
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(kPositions);
        auto record = std::make_unique<CChannel_Bin_Kelvo>(propriety);
        record->DecodeLoggerHeader(logger.data(), static_cast<int>(length + kHeader));

        const BYTE planNumber = logger[kLoggerPlanAt];
        auto* planPropriety = new CPropriety_Custom;
        planPropriety->SetFileNumber(planNumber);
        CChannel_PlanKELVO& plan = record->GetPlan();
        plan.SetPropriety(planPropriety);
        // Stays true when the plan item cannot be read: the logger is then still inserted, with no
        // counts set and no points fetched here.
        bool read = true;
        if (ReadItem(kPlanCategory, planNumber)) {
            const std::span<const BYTE> planItem = *HeldItem(kPlanCategory, planNumber);
            WORD count = 0;
            // These two models take the count from a byte of the plan item, or 0 when the item is
            // too short to have it. The others work it out from the logger's own length, where an
            // incomplete last point is dropped by the division.
            if (m_nModelCode == 12 || m_nModelCode == 25)
                count = planItem.size() > kPlanCountAt ? planItem[kPlanCountAt] : 0;
            else
                count = static_cast<WORD>(length > kLoggerFixed ? (length - kLoggerFixed) / kPointSize : 0);
            // Plan and record get the same count before either one uploads. The plan goes first,
            // and if it fails the record's points are not asked for.
            plan.SetCount(count);
            record->SetCount(count);
            read = plan.UploadFromInstrument() && record->UploadFromInstrument();
        }
        FreeItemBuffer();
        // Inserted before the outcome of the point upload is looked at, so a logger whose points
        // failed stays in the folder although the upload ends with 0. If the folder refuses the
        // record, it is still owned here and is destroyed on return.
        if (!Kelvo2InsertRecord(*folder, *info, record, name)) return FailUpload();
        if (!read) return FailUpload();
    }
    return 1;
}

// Fills the text cells of rowCount rows of 108 bytes each. The table holds 24 bytes per plan entry
// and must reach the highest entry index named by a present row, which may lie beyond rowCount.
// Returns 0 at the first point field that fails, leaving the rows before it filled.
int CInstrument_KELVO2::ReadLoggerRecords(BYTE file, BYTE* rows, BYTE* table, WORD rowCount, BYTE options) {
    if (rowCount > 0 && (!rows || !table)) return 0;
    if (m_pProgress) {
        m_pProgress->SetText(IDS_READING_LOGGER);
        m_pProgress->SetRange(rowCount);
    }
    bool read = true;
    for (WORD r = 0; read && r < rowCount; ++r) {
        BYTE* row = rows + static_cast<size_t>(r) * kRowSize;
        // A row not marked present keeps its cells as they are, but still counts as a progress
        // step.
        if (LoadLE32(row + kPresentAt) != 0) {
            const DWORD entry = LoadLE32(row + kEntryAt);
            // The index is the record's own, within the plan entries it handed over (a plan
            // with empty entries names indexes past the row count); the instrument numbers
            // its points with one byte.
            if (entry > 0xFF) {
                read = false;
                break;
            }
            // Only the low six bits name the standard. For entry 2 the byte is at 2 * 24 + 16 =
            // 64, and a value of 0x41 there means standard 1.
            const BYTE standard = table[entry * kPlanEntrySize + kPlanStandardAt] & kStandardMask;
            for (const PointFieldRule& rule : kPointFields) {
                BYTE* cell = row + rule.field * kCellSize;
                if (ReadsField(rule, options, standard))
                    read = ReadLoggerPoint(file, static_cast<BYTE>(entry), rule.field, cell) != 0;
                else
                    std::copy_n(kDisabled, sizeof kDisabled, cell);
                // Ends the text in the cell's last byte even when the point filled the whole cell
                // or its read failed. "Disable" with its NUL takes 8 of the 11 bytes.
                cell[kCellSize - 1] = 0;
                if (!read) break;
            }
        }
        if (m_pProgress) m_pProgress->Step();
    }
    // Reached after a failure as well, so the overall progress moves on by one for each logger
    // either way.
    if (m_pProgress) m_pProgress->StepGlobal();
    return read ? 1 : 0;
}

// Loggers are erased by the same sequence as spectra; only the category differs.
int CInstrument_KELVO2::EraseLoggerItem(BYTE file) { return EraseSpectrumItemAlt(kLoggerCategory, file); }

// ---- spectra ----------------------------------------------------------------------------------

int CInstrument_KELVO2::ReadSpectrumList(CDirectoryNodeInfo* info, BYTE category, const char* text) {
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    // Any category other than zoom gets the category 3 list.
    const CByteArray& listed = category == CChannel_Spettro_Kelvo::kZoom ? m_category4Numbers : m_category3Numbers;
    const CByteArray numbers = Ascending(listed);
    for (const BYTE n : numbers.vec()) {
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        // File numbers count from 0 and the shown ones from 1, so file 0 becomes "Zoom 1". The
        // tree entry itself goes by the name the spectrum brought with it.
        propriety->SetText(Kelvo2Numbered(text, n));
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(kPositions);
        auto record = std::make_unique<CChannel_Spettro_Kelvo>(propriety);
        // Unlike a logger, a spectrum is read in full before it is inserted, so a failed one never
        // appears in the folder. Those inserted earlier remain.
        if (!record->ReadFromInstrument(category, n)) return FailUpload();
        if (!Kelvo2InsertRecord(*folder, *info, record, record->GetSpectrumName())) return FailUpload();
    }
    return 1;
}

int CInstrument_KELVO2::ReadZoomList(CDirectoryNodeInfo* info) {
    return ReadSpectrumList(info, CChannel_Spettro_Kelvo::kZoom, "Zoom");
}

int CInstrument_KELVO2::ReadIngressList(CDirectoryNodeInfo* info) {
    return ReadSpectrumList(info, CChannel_Spettro_Kelvo::kIngress, "Ingress");
}

int CInstrument_KELVO2::ReadSpectrumAlt(CString& name, BYTE kind, BYTE file, BYTE* destination, WORD length) {
    SendDCommand(kPrepareCode);
    // Emptied before the read, so that on failure the caller is left with an empty name rather
    // than an old one.
    name.Empty();
    FreeItemBuffer();
    if (!ReadItem(kind, file)) return 0;
    // A view into the item buffer, not a copy: the bytes and the name must be taken before the
    // buffer is freed. The size check also demands the 16 header bytes when fewer are asked for,
    // since the name is read from there.
    const std::span<const BYTE> item = *HeldItem(kind, file);
    // The spectrum must hold what is asked of it.
    if (!destination || item.size() < std::max<size_t>(length, kHeader)) {
        FreeItemBuffer();
        return 0;
    }
    if (m_pProgress) {
        m_pProgress->SetText(IDS_READING_SPETTRO);
        m_pProgress->SetRange(length);
    }
    // Copies from the very start of the item, so the destination receives the header as well and
    // length has to include it.
    for (WORD i = 0; i < length; ++i) {
        destination[i] = item[i];
        if (m_pProgress) m_pProgress->Step();
    }
    name = ItemName(item);
    if (m_pProgress) m_pProgress->StepGlobal();
    FreeItemBuffer();
    return 1;
}

int CInstrument_KELVO2::EraseSpectrumItemAlt(BYTE kind, BYTE file) {
    CWaitCursor cursor;
    SendDCommand(kPrepareCode);
    // The outcome is kept while the directory is read again and the leave key sent. Both happen
    // even if the erase failed, and only the erase decides the return value.
    const int erased = EraseOneItem(kind, file);
    ReadDirectory();
    SendKey(kLeaveKey);
    return erased;
}
