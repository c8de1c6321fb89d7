/*
 * Holds rows of ready-formatted cell texts in one byte buffer and turns them into column, print,
 * info, export and form texts. Rows enter through Serialize, UploadFromInstrument or SetRecord. On
 * the way out a display position gives a kind through m_columnOrder, the kind picks the cell and
 * its titles, and the bits of m_dwColumnMask decide how many positions are shown. GetHeaderLine
 * and GetInfoLine are iterators whose place is kept in the table itself, so two callers cannot
 * walk the same table at once. After an upload the counts are taken first, then the rows are read,
 * then the columns are rebuilt from the rows' masks.
 */
#include "channels/measure/measure_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/ui/controls.h"

// The SIGNAL texts have all 12 compared characters, so they match every cell that begins with
// them. The POWER texts have 11, so they match only a cell that holds exactly that text; a cell
// with "POWER TOO LOW" in full is shown as it is stored.
const MeasureOverflow kMeasureOverflows[4] = {
    {.stored = "SIGNAL TOO L", .cell = "SIGNAL TOO LOW", .row = "SIG.TOO LOW"},
    {.stored = "SIGNAL TOO H", .cell = "SIGNAL TOO HIGH", .row = "SIG.TOO HIGH"},
    {.stored = "POWER TOO L", .cell = "POWER TOO LOW", .row = "POW.TOO LOW"},
    {.stored = "POWER TOO H", .cell = "POWER TOO HIGH", .row = "POW.TOO HIGH"},
};

// Both functions give a new object on each call and leave its ownership to the caller. They have
// the plain function form that MeasureProprietyChoice stores as a pointer.
CPropriety* NewProprietyBin() { return new CPropriety_Bin; }
CPropriety* NewProprietyBinKelvo5() { return new CPropriety_Bin_KELVO5; }

namespace {

constexpr const char* kNotAvailable = "NOT AVAILABLE";
// As wide as "INSTALLER: ", so the following installer lines stand under the first one.
constexpr const char* kInstallerIndent = "           ";  // eleven blanks
constexpr int kOverflowCompared = 12;
constexpr int kLongWidth = 128;  // a width this large or larger gives one "-" in the separator
constexpr int kTitleLines = 3;
// The count word keeps the count in its low 10 bits and versionInfo in the upper 6.
constexpr int kCountBits = 10;
// The limits are 1023 rows and versionInfo 63. A table with versionInfo 1 and 21 rows gives the
// word 1 x 1024 + 21 = 1045.
constexpr WORD kMaxStoredCount = (1 << kCountBits) - 1;
constexpr int kMaxVersionInfo = (1 << (16 - kCountBits)) - 1;

// Controls of the "LOGGER Properties:" forms.
enum : int {
    IDC_LOG_NAME = 1115,
    IDC_LOG_PLAN = 1041,
    IDC_LOG_CN_TYPE = 1045,
    IDC_LOG_TEMPERATURE = 1047,
    IDC_LOG_DATE = 1048,
    IDC_LOG_SERIAL = 1116,
    IDC_LOG_MODEL = 1049,
    IDC_LOG_INSTALLER = 1058,
    IDC_LOG_CUSTOMER = 1059,
    IDC_LOG_NOTES = 1050,
    IDC_LOG_UNIT = 1504,
    IDC_LOG_UNIT_LABEL = 1505,
};
constexpr int kFormTextChars = 100;
constexpr const char* kUnits[] = {"dBuV", "dBmV", "dBm"};

CAppState* App() { return GetAppState(); }
}  // namespace

CInstrument* CMeasureTableRecord::CurrentInstrument() { return App() ? App()->m_pInstrument : nullptr; }

// ---- Construction and storage ----------------------------------------------------------------

CMeasureTableRecord::CMeasureTableRecord(const MeasureFamily& family)
    : m_family(family), m_columnOrder(family.row->cells, 0) {
    // m_family is a reference, so the family must outlive the table; a constant does. Order
    // positions past the end of defaultOrder stay 0, and no row buffer exists yet: Slots() is 0
    // after this constructor.
    m_byTypeCode = family.typeCode;
    std::copy_n(family.defaultOrder.begin(), std::min(family.defaultOrder.size(), m_columnOrder.size()),
                m_columnOrder.begin());
}

// The capacity starts at 0, so SetCapacity takes its allocating path for every value: 50 gives 51
// zeroed rows and the capacity 51.
CMeasureTableRecord::CMeasureTableRecord(const MeasureFamily& family, WORD capacity) : CMeasureTableRecord(family) {
    SetCapacity(capacity);
}

CMeasureTableRecord::CMeasureTableRecord(const MeasureFamily& family, CPropriety* propriety)
    : CMeasureTableRecord(family) {
    // Without a record the table stays empty, with no buffer.
    if (!propriety) return;
    SetPropriety(propriety);
    m_wCount = propriety->GetCount();
    // The capacity is set before the call, so the argument is not below it and SetCapacity
    // allocates. A record with count 10 and capacity 20 gives a buffer of 21 rows and the capacity
    // 21.
    m_wCapacity = propriety->GetCapacity();
    SetCapacity(m_wCapacity);
}

// Only the buffer changes here, not count or capacity. The resize zeroes the new rows, and when
// memory runs out the old buffer is still whole.
bool CMeasureTableRecord::EnsureSlots(size_t slots) {
    if (Slots() >= slots) return true;
    try {
        m_rows.resize(slots * m_family.row->size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CMeasureTableRecord::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    const MeasureRowLayout& layout = *m_family.row;
    const UINT cellBytes = static_cast<UINT>(layout.cells) * layout.cellSize;
    if (ar.IsStoring()) {
        // The count word cannot hold more: a file that would lose rows is not written.
        if (m_wCount > kMaxStoredCount || m_nVersionInfo < 0 || m_nVersionInfo > kMaxVersionInfo)
            throw CArchiveException(CArchiveException::genericException);
        // The flag is taken from the pointer at the moment of storing, so it agrees with whether a
        // property record follows in the file.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << static_cast<WORD>(m_nVersionInfo << kCountBits | m_wCount) << m_wCapacity;
        ar << m_strStoredPath << static_cast<DWORD>(m_bHasStoredPath);
        ar << m_strReferencePath << m_strReferenceName << static_cast<DWORD>(m_bHasPropriety);
        ar << m_dwColumnMask << static_cast<int>(m_nSerialNumber) << m_strModelName;
        m_installerLines.Serialize(ar);
        ar << m_strCustomer << m_strNotes << m_strHeaderText;
        SerializeBeforePropriety(ar);
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        // Only the cells and the mask are stored, not the gap between them: a 300-byte row gives
        // 21 x 14 = 294 cell bytes and a 4-byte mask, 298 in the file. ReadBody checks the count
        // against the same size.
        for (WORD i = 0; i < m_wCount; ++i) {
            ar.Write(Row(i), cellBytes);
            ar << LoadLE32(Row(i) + layout.maskOffset);
        }
        ar.Write(m_columnOrder.data(), static_cast<UINT>(m_columnOrder.size()));
        SerializeAfterOrder(ar);
        // The three numbers are in the file only from versionInfo 1 on; ReadBody tests the same
        // condition. A change on one side alone would shift everything read after it.
        if (m_nVersionInfo >= 1) ar << m_nHardwareRevision << m_nFirmwareMajor << m_nFirmwareMinor;
        m_byHeaderLine = 0;
        return;
    }
    WORD countWord = 0, capacity = 0;
    DWORD hasStoredPath = 0, hasPropriety = 0;
    int serial = 0;
    ar >> countWord >> capacity >> m_strStoredPath >> hasStoredPath;
    ar >> m_strReferencePath >> m_strReferenceName >> hasPropriety;
    ar >> m_dwColumnMask >> serial >> m_strModelName;
    m_installerLines.Serialize(ar);
    ar >> m_strCustomer >> m_strNotes >> m_strHeaderText;
    m_bHasStoredPath = static_cast<int>(hasStoredPath);
    m_nSerialNumber = serial;
    // Set before the family's own parts and the versions are read, because ReadBody asks it
    // whether the file has versions. The word 1045 gives versionInfo 1 here and the count 21
    // below.
    m_nVersionInfo = countWord >> kCountBits;
    const WORD count = countWord & kMaxStoredCount;
    SerializeBeforePropriety(ar);

    CPropriety* propriety = nullptr;
    // The file does not say which class of property record it holds. The class is worked out from
    // the model name, so the name must have been read by now, and the object must exist before its
    // own Serialize can read the next bytes.
    if (hasPropriety != 0) {
        const MeasureProprietyChoice& choice = m_family.propriety;
        bool chosen = false;
        if (m_strModelName.IsEmpty()) {
            chosen = App() && InRanges(choice.models, App()->m_nModelCode);
        } else {
            for (UINT name : choice.names) chosen = chosen || m_strModelName.CompareNoCase(CString::FromId(name)) == 0;
        }
        // A family without a `chosen` function gets `otherwise` even when a name or model matches.
        propriety = chosen && choice.chosen ? choice.chosen() : choice.otherwise();
    }
    SetPropriety(propriety);
    if (m_pPropriety) m_pPropriety->Serialize(ar);
    LoadBody(ar, count, capacity);
    m_byHeaderLine = 0;
}

void CMeasureTableRecord::LoadBody(CArchive& ar, WORD count, WORD capacity) {
    ReadBody(ar, count, capacity, m_family.row->cells);
}

// Everything is read into local buffers, and the members change only after the last read. An
// archive exception on the way leaves the old rows, order, counts and versions in place, though
// the header texts that Serialize read before are already the new ones.
void CMeasureTableRecord::ReadBody(CArchive& ar, WORD count, WORD capacity, int cells) {
    const MeasureRowLayout& layout = *m_family.row;
    if (cells < 1 || cells > layout.cells) throw CArchiveException(CArchiveException::genericException);
    const UINT cellBytes = static_cast<UINT>(cells) * layout.cellSize;
    // A count that the file cannot hold is a damaged file, before anything is allocated for it.
    ar.EnsureAvailable(count, cellBytes + sizeof(DWORD));
    // The size covers the larger of the two numbers, since a file may carry a capacity below its
    // count: count 30 and capacity 10 give 31 rows. Cells that the file does not hold stay zero
    // and read as empty texts.
    std::vector<BYTE> rows((static_cast<size_t>(std::max(count, capacity)) + 1) * layout.size, 0);
    for (WORD i = 0; i < count; ++i) {
        BYTE* row = &rows[static_cast<size_t>(i) * layout.size];
        ar.ReadExact(row, cellBytes);
        DWORD mask = 0;
        ar >> mask;
        StoreLE32(row + layout.maskOffset, mask);
    }
    std::vector<BYTE> order(layout.cells, 0);
    ar.ReadExact(order.data(), static_cast<UINT>(cells));
    // While loading, an override runs before the swaps below, so m_rows, m_columnOrder and
    // m_wCount still hold the table's former content. It must not take them for the rows just
    // read.
    SerializeAfterOrder(ar);
    // A file with versionInfo 0 has no version numbers; the zeros then replace whatever the table
    // held before.
    int versions[3] = {};
    if (m_nVersionInfo >= 1) ar >> versions[0] >> versions[1] >> versions[2];
    m_rows.swap(rows);
    m_columnOrder.swap(order);
    m_wCount = count;
    m_wCapacity = capacity;
    m_nHardwareRevision = versions[0];
    m_nFirmwareMajor = versions[1];
    m_nFirmwareMinor = versions[2];
}

// The numbers are stored and shown only when versionInfo is at least 1, and a value above 63 makes
// storing throw.
void CMeasureTableRecord::StampVersions(int versionInfo, int revision, int firmwareMajor, int firmwareMinor) {
    m_nVersionInfo = versionInfo;
    m_nHardwareRevision = KeptRevision(revision);
    m_nFirmwareMajor = firmwareMajor;
    m_nFirmwareMinor = firmwareMinor;
}

int CMeasureTableRecord::RefreshFileNumber() {
    // Climbs until GetParent answers false, because the reference path is looked up from the root.
    // When the node is not found, the former link stays in both the table and the property record.
    CPlan_Memory* root = this;
    CPlan_Memory* up = nullptr;
    while (root->GetParent(up)) root = up;
    CPlan_Memory* found = nullptr;
    if (!root->FindChild(m_strReferencePath, found) || !found) return 0;
    m_pLinkedNode = found;
    if (m_pPropriety) m_pPropriety->SetValue(PVT_LINK, found);
    return 1;
}

// ---- Rows --------------------------------------------------------------------------------------

int CMeasureTableRecord::GetFileNumber() {
    // Gives the plan as the record holds it, while PlanText shows it one higher; -1 means that
    // there is no record or that it lacks the item.
    BYTE plan = 0;
    return m_pPropriety && m_pPropriety->GetValue(PVT_LOGGER_BYTE1, &plan) ? plan : -1;
}

int CMeasureTableRecord::SetCapacity(WORD n) {
    // Rows and count are untouched here, so the count may now lie above the capacity. With
    // capacity 21 a request of 9 gives capacity 10.
    if (n < m_wCapacity) {
        // The buffer already holds the old capacity + 1 rows.
        m_wCapacity = static_cast<WORD>(n + 1);
        return 1;
    }
    const size_t size = m_family.row->size;
    // The new buffer is complete before it is swapped in, so a failed allocation changes nothing.
    // A request may be at or above the capacity and still below the count, hence the maximum:
    // count 30, capacity 10 and a request of 20 give 31 rows and capacity 21.
    try {
        std::vector<BYTE> rows((static_cast<size_t>(std::max(n, m_wCount)) + 1) * size, 0);
        // The constructor that takes a property record sets the count before any buffer exists.
        // Without the limit by Slots() the copy would then read rows that are not there. Rows past
        // the count are not carried over.
        const size_t kept = std::min(static_cast<size_t>(m_wCount), Slots()) * size;
        std::copy_n(m_rows.begin(), kept, rows.begin());
        m_rows.swap(rows);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A request of 65535 keeps the largest capacity a WORD holds.
    m_wCapacity = n == 0xFFFF ? n : static_cast<WORD>(n + 1);
    return 1;
}

void CMeasureTableRecord::SetCount(WORD count) {
    // When the buffer cannot grow, the old count stays and the caller gets no sign of it, other
    // than from GetCount. Lowering the count clears no rows: raised again within the capacity, it
    // shows their old content.
    if (count > m_wCapacity && !SetCapacity(count)) return;
    m_wCount = count;
}

void CMeasureTableRecord::CopyRecord(WORD from, WORD to) {
    // The limit is the buffer, not the count, so a row may be copied to or from the places behind
    // the last counted row. Indexes outside the buffer are ignored.
    if (from < Slots() && to < Slots()) std::memmove(Row(to), Row(from), m_family.row->size);
}

int CMeasureTableRecord::GetRecord(WORD index, BYTE* destination) {
    if (!destination || index >= m_wCount) return 0;
    // Copies the whole row with its mask, so the destination needs GetRecordSize() bytes.
    std::memcpy(destination, Row(index), m_family.row->size);
    return 1;
}

int CMeasureTableRecord::SetRecord(WORD index, const BYTE* source) {
    // The count alone is not enough, as it may exceed the capacity. The source may be a row of
    // this same buffer, so the copy allows overlap. The table's column mask and order do not
    // follow the new row's mask; RebuildColumns does that.
    if (!source || index >= m_wCount || index >= m_wCapacity) return 0;
    std::memmove(Row(index), source, m_family.row->size);
    return 1;
}

// ---- Columns and texts -----------------------------------------------------------------------

const MeasureKind* CMeasureTableRecord::Kind(BYTE kind) const {
    return kind < m_family.kinds.size() ? &m_family.kinds[kind] : nullptr;
}

// `line` must be 0 to 2 and is not tested here. An unknown kind gives an empty title, so a damaged
// order byte leaves a header empty.
const char* CMeasureTableRecord::Title(BYTE kind, int line) const {
    const MeasureKind* row = Kind(kind);
    return row ? row->lines[line] : "";
}

int CMeasureTableRecord::Width(int position) const {
    // A negative position becomes a very large size_t and fails the comparison, giving width 0.
    // Without position widths, KindAt below reads the order unchecked, so the position must lie
    // within it.
    if (!m_family.positionWidths.empty())
        return static_cast<size_t>(position) < m_family.positionWidths.size() ? m_family.positionWidths[position] : 0;
    const MeasureKind* row = Kind(KindAt(position));
    return row ? row->width : 0;
}

BYTE CMeasureTableRecord::GetColumnCount() {
    const size_t kinds = m_family.kinds.size();
    // Bits that belong to no kind of the family are not counted. Shifting a DWORD by 32 is
    // undefined, so 32 or more kinds take the full mask directly. With 20 kinds the mask is
    // 0xFFFFF; when all 20 bits are set, the three rules give 20, 19 and 18.
    const DWORD familyBits = kinds >= 32 ? 0xFFFFFFFF : (DWORD{1} << kinds) - 1;
    int count = std::popcount(m_dwColumnMask & familyBits);
    switch (m_family.columnCount) {
        case MeasureColumnCount::kBits:
            break;
        case MeasureColumnCount::kBitsNineteenAtTwenty:
            if (count == 20) count = 19;
            break;
        case MeasureColumnCount::kBitsMinusTwo:
            count -= 2;
            break;
    }
    // Keeps the loops over the columns inside m_columnOrder, which KindAt reads unchecked. With
    // kBitsMinusTwo a mask of one bit would give -1 and becomes 0.
    return static_cast<BYTE>(std::clamp<int>(count, 0, static_cast<int>(m_columnOrder.size())));
}

int CMeasureTableRecord::GetColumnHeader(int position, CString& text) {
    // Tested before the text is emptied, so a refused position leaves the caller's text as it was;
    // GetCellText empties it in either case.
    if (position < 0 || static_cast<size_t>(position) >= m_columnOrder.size()) return 0;
    text.Empty();
    for (int line = 0; line < kTitleLines; ++line) text += Title(KindAt(position), line);
    return 1;
}

// The row is not tested here: callers compare it with m_wCount first, as GetCellText and
// GetRowText do.
CString CMeasureTableRecord::ShownCell(WORD row, BYTE kind, bool forRow) {
    // A kind without a column (cell 20 of the 21-cell rows, a damaged order byte) shows nothing.
    if (!Kind(kind) || kind >= m_family.row->cells) return CString();
    const CString stored = MeasureCellText(Row(row), *m_family.row, kind);
    if (!m_family.restoresOverflow) return stored;
    // "SIGNAL TOO LOW" has 14 characters and does not fit a 14-byte cell with its NUL. Cut to
    // "SIGNAL TOO LO", it compares as "SIGNAL TOO L" and is shown as "SIGNAL TOO LOW" in a cell or
    // "SIG.TOO LOW" in a row.
    const CString compared = stored.Left(kOverflowCompared);
    for (const MeasureOverflow& overflow : kMeasureOverflows)
        if (compared == overflow.stored) return forRow ? overflow.row : overflow.cell;
    return stored;
}

int CMeasureTableRecord::GetCellText(WORD row, int position, CString& text) {
    text.Empty();
    if (row >= m_wCount || position < 0 || position >= m_family.cellPositions ||
        static_cast<size_t>(position) >= m_columnOrder.size())
        return 0;
    text = ShownCell(row, KindAt(position), false);
    return 1;
}

CString CMeasureTableRecord::SeparatorRun(int position) const {
    const int width = Width(position);
    return CString('-', width >= kLongWidth ? 1 : width);
}

int CMeasureTableRecord::GetSeparatorLine(CString& text) {
    text.Empty();
    // Widths 3 and 5 give "+---+-----+". With no columns the line is empty, as is the one of
    // GetRowText, while GetHeaderLine still gives a single "!".
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        if (i == 0) text += '+';
        text += SeparatorRun(i);
        text += '+';
    }
    return 1;
}

// Each call gives one title line and moves on: three calls return 1, 1 and 0, and the call that
// returns 0 has filled the text too. The titles are not padded, so a family must write them as
// wide as the column for the "!" to line up with the rows.
int CMeasureTableRecord::GetHeaderLine(CString& text) {
    const int line = std::min<int>(m_byHeaderLine, kTitleLines - 1);
    text = "!";
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        text += Title(KindAt(i), line);
        text += '!';
    }
    m_byHeaderLine = static_cast<BYTE>((line + 1) % kTitleLines);
    return m_byHeaderLine != 0 ? 1 : 0;
}

CString CMeasureTableRecord::RowCell(WORD row, int position) {
    CString cell = ShownCell(row, KindAt(position), true);
    const int width = Width(position);
    // With width 6, "12.5" gets two blanks under every rule. A text of exactly 6 characters gets
    // none, except one under kPadOrOneBlankFull. A text of 8 is kept whole with one blank under
    // the first two rules, which makes the row longer, and loses its last 2 characters under
    // kPadOrCut.
    int blanks = width - cell.GetLength();
    switch (m_family.fit) {
        case MeasureFit::kPadOrOneBlank:
            if (blanks < 0) blanks = 1;
            break;
        case MeasureFit::kPadOrOneBlankFull:
            if (blanks <= 0) blanks = 1;
            break;
        case MeasureFit::kPadOrCut:
            if (blanks < 0) {
                cell = cell.Left(width);
                blanks = 0;
            }
            break;
    }
    return cell + CString(' ', blanks);
}

int CMeasureTableRecord::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        if (i == 0) text += '!';
        text += RowCell(row, i);
        text += '!';
    }
    return 1;
}

// ---- Measurement conditions --------------------------------------------------------------------

CString CMeasureTableRecord::PlanText() const {
    BYTE plan = 0;
    CString text = kNotAvailable;
    // The record counts plans from 0 and the text from 1, so a stored 0 is shown as "1".
    if (m_pPropriety && m_pPropriety->GetValue(PVT_LOGGER_BYTE1, &plan)) text.Format("%d", plan + 1);
    return text;
}

CString CMeasureTableRecord::CnTypeText() const {
    BYTE type = 0;
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_LOGGER_BYTE9, &type)) return kNotAvailable;
    return type == 0 ? "FAR" : "NEAR";
}

CString CMeasureTableRecord::TemperatureText() const {
    BYTE degrees = 0;
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_TEMPERATURE, &degrees)) return kNotAvailable;
    CString text;
    text.Format("%d ", degrees);
    return text + W1252("°C");
}

CString CMeasureTableRecord::SourceText() const {
    // GetValue is given no size, so a family's sourceItem must name an item that fits these 16
    // bytes.
    BYTE source[16] = {};  // the longest source item, and a NUL after it
    if (!m_pPropriety || !m_pPropriety->GetValue(m_family.sourceItem, source)) return kNotAvailable;
    const auto* text = reinterpret_cast<const char*>(source);
    return CString(text, static_cast<int>(strnlen(text, sizeof source - 1)));
}

CString CMeasureTableRecord::GetDateText() const {
    // The bytes are day, month and two-digit year, then hour and minute. 7, 3, 12 with 9, 5 gives
    // "07/03/12 09:05"; with time 0, 0 it gives "07/03/12 " with the blank at its end. A year of 0
    // counts as no date.
    BYTE date[3] = {};
    BYTE time[2] = {};
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_LOGGER_DATE, date)) return kNotAvailable;
    const int day = date[0], month = date[1], year = date[2];
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 99) return kNotAvailable;
    CString text;
    text.Format("%02d/%02d/%02d ", day, month, year);
    // 00:00 is a time the instrument never set.
    if (m_pPropriety->GetValue(PVT_LOGGER_TIME, time) && time[0] <= 24 && time[1] <= 59 && (time[0] | time[1]) != 0)
        text.AppendFormat("%02d:%02d", time[0], time[1]);
    return text;
}

// ---- Lines and export ----------------------------------------------------------------------------

BOOL CMeasureTableRecord::IsInstallerInfoDefault() const { return IsInstallerTemplate(m_installerLines) ? TRUE : FALSE; }

int CMeasureTableRecord::GetInstallerInfoKind() {
    // 1 means nothing to show, either because the family has no installer lines or because they
    // are still the template; 2 means lines of the user's own.
    if (!m_family.showsInstaller) return 1;
    return IsInstallerInfoDefault() ? 1 : 2;
}

CString CMeasureTableRecord::ModelLine(bool exporting) const {
    CString text;
    // Format cannot convert its arguments: %4ld needs a long and %s a plain character pointer, so
    // both are prepared here.
    const long serial = m_nSerialNumber;
    const char* model = m_strModelName;
    if (m_family.modelForm == MeasureModelForm::kWithHeaderText) {
        // The two forms take the stored revision in different units: 7 is shown as "1.07" with the
        // header text and as "0.07" in the other form. Without versions the line ends after the
        // serial number.
        if (m_nVersionInfo >= 1)
            text.Format(exporting ? "%s  -  %s  -  SERIAL N.: %4ld  -  HW Ver: 1.%02d  -  FW Ver %d.%02d"
                                  : "%s  -  %s  -  SERIAL N.: %4ld  -  HW Ver: 1.%02d  -  FW Ver: %d.%02d",
                        model, m_strHeaderText.GetString(), serial, m_nHardwareRevision, m_nFirmwareMajor,
                        m_nFirmwareMinor);
        else
            text.Format("%s  -  %s  -  SERIAL N.: %4ld", model, m_strHeaderText.GetString(), serial);
    } else {
        if (m_nVersionInfo >= 1)
            text.Format(exporting ? "%s  -  SERIAL N.: %4ld  -  HW Ver: %1.2f  -  FW Ver %d.%02d"
                                  : "%s -  SERIAL N.: %4ld  -  HW Ver: %1.2f  -  FW Ver: %d.%02d",
                        model, serial, m_nHardwareRevision / 100.0, m_nFirmwareMajor, m_nFirmwareMinor);
        else
            text.Format("%s  -  SERIAL N.: %4ld", model, serial);
    }
    return exporting ? text + "\n" : text;
}

CString CMeasureTableRecord::DataFileText(bool exporting) { return DataFileText(exporting, GetName()); }

CString CMeasureTableRecord::DataFileText(bool exporting, const CString& name) {
    // PlanText() and the other calls below give temporary strings that live until the Format
    // statement ends. Their GetString pointers must not be kept in variables before it.
    CString text;
    if (m_family.dataFileForm == MeasureDataFileForm::kPlanAndCnType)
        text.Format(exporting ? "DATAFILE: PLAN %s\tSOURCE: %s\tC/N TYPE: %s\tTEMPERATURE: %s\tDATE: %s\n\n"
                              : "DATAFILE: PLAN %s     SOURCE: %s     C/N TYPE: %s     TEMPERATURE: %s       DATE: %s",
                    PlanText().GetString(), name.GetString(), CnTypeText().GetString(),
                    TemperatureText().GetString(), GetDateText().GetString());
    else
        text.Format(exporting ? "DATAFILE: %s\tSOURCE: %s\tTEMPERATURE: %s\tDATE: %s\n\n"
                              : "DATAFILE: %s     SOURCE: %s     TEMPERATURE: %s       DATE: %s",
                    name.GetString(), SourceText().GetString(), TemperatureText().GetString(),
                    GetDateText().GetString());
    return text;
}

int CMeasureTableRecord::GetDataFileLine(CString& text) {
    text = DataFileText(false);
    return 1;
}

CString CMeasureTableRecord::InstallerExport() const {
    if (IsInstallerInfoDefault()) return "INSTALLER: NO INFORMATION\n";
    CString text = "INSTALLER: ";
    const INT_PTR lines = std::min<INT_PTR>(m_installerLines.GetSize(), kInstallerTemplateLines);
    for (INT_PTR i = 0; i < lines; ++i)
        if (!m_installerLines[i].IsEmpty()) text += "\t" + m_installerLines[i] + "\n";
    return text;
}

// The export puts all installer lines into kInstaller, so kInstallerLine gives nothing here, and
// GetInfoLine builds those lines itself. A family that uses kLossResults must override this
// method, or the line is empty.
CString CMeasureTableRecord::LineText(MeasureLine line, bool exporting) {
    switch (line) {
        case MeasureLine::kName:
            return "NAME: " + GetName() + "\n";
        case MeasureLine::kModel:
            return ModelLine(exporting);
        case MeasureLine::kInstaller:
            return InstallerExport();
        case MeasureLine::kCustomer:
            return "CUSTOMER: " + m_strCustomer + (exporting ? "\n" : "");
        case MeasureLine::kNotes:
            return "NOTES: " + m_strNotes + (exporting ? "\n" : "");
        case MeasureLine::kDataFile:
            return DataFileText(exporting);
        case MeasureLine::kEmpty:
        case MeasureLine::kInstallerLine:
        case MeasureLine::kLossResults:
            break;
    }
    return CString();
}

// Each call gives one line and stores the place of the next in m_byInfoLine. The call that returns
// 0 has still filled the text with the last line and starts the next pass, unless the family has
// no lines at all. A caller that stops early finds the next pass beginning where it left off.
int CMeasureTableRecord::GetInfoLine(CString& text) {
    text.Empty();
    const std::span<const MeasureLine> lines = m_family.infoLines;
    if (lines.empty()) return 0;
    const size_t last = lines.size() - 1;
    size_t position = std::min<size_t>(m_byInfoLine, last);
    // The installer line shown at a position: line 0 belongs to the "INSTALLER:" line.
    const auto installerIndex = [&](size_t at) -> INT_PTR {
        return 1 + std::count(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(at), MeasureLine::kInstallerLine);
    };
    const auto installerLine = [&](INT_PTR index) {
        return index < m_installerLines.GetSize() ? m_installerLines[index] : CString();
    };
    // Empty installer lines (and those past the array) give no line of their own.
    while (position < last && lines[position] == MeasureLine::kInstallerLine &&
           installerLine(installerIndex(position)).IsEmpty())
        ++position;
    size_t next = position + 1;
    switch (lines[position]) {
        case MeasureLine::kInstaller:
            if (IsInstallerInfoDefault()) {
                text = "INSTALLER: NO INFORMATION";
                // The installer lines and the empty line that closes them are left out.
                while (next < last && lines[next] == MeasureLine::kInstallerLine) ++next;
                // Steps over the closing empty line but never past the last position, since only
                // reaching that one ends the pass. With the installer at 1, its lines at 2 and 3
                // and an empty line at 4, the next position is 5.
                next = std::min(next + 1, last);
            } else {
                text = "INSTALLER: " + installerLine(0);
            }
            break;
        case MeasureLine::kInstallerLine:
            text = kInstallerIndent + installerLine(installerIndex(position));
            break;
        default:
            text = LineText(lines[position], false);
            break;
    }
    if (position >= last) {
        m_byInfoLine = 0;
        return 0;
    }
    m_byInfoLine = static_cast<BYTE>(next);
    return 1;
}

CString CMeasureTableRecord::GetExportText() {
    CString text;
    for (MeasureLine part : m_family.exportParts) text += LineText(part, true);
    return text;
}

// ---- Caption, customer, notes ------------------------------------------------------------------

bool CMeasureTableRecord::TakesInstrumentName() const {
    // Two separate lists: the first is compared with the table's own model code, the second with
    // the application's, and one match is enough.
    return InRanges(m_family.captionModels, m_nModelCode) ||
           (App() && InRanges(m_family.captionAppModels, App()->m_nModelCode));
}

int CMeasureTableRecord::SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines,
                                    CString customer, CString notes, CString headerText) {
    m_nSerialNumber = static_cast<LONG>(serialNumber);
    m_strModelName = modelText;
    // The caller's model text is assigned first, so it remains when there is no instrument or the
    // model is in neither list.
    if (CInstrument* instrument = CurrentInstrument(); instrument && TakesInstrumentName())
        instrument->GetModelName(m_strModelName);
    m_installerLines.Copy(installerLines);
    m_strCustomer = customer;
    m_strNotes = notes;
    m_strHeaderText = headerText;
    return 1;
}

int CMeasureTableRecord::SetCustomer(CString customer) {
    m_strCustomer = customer;
    return 1;
}

int CMeasureTableRecord::SetNotes(CString notes) {
    m_strNotes = notes;
    return 1;
}

int CMeasureTableRecord::GetInstallerLines(CStringArray& lines) {
    // Appends to what the caller's array already holds, so a caller that wants only these lines
    // passes an empty array.
    lines.Append(m_installerLines);
    return 1;
}

// ---- Properties form -----------------------------------------------------------------------------

int CMeasureTableRecord::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    CString serial;
    serial.Format("%d", static_cast<int>(m_nSerialNumber));
    form->SetDlgItemText(IDC_LOG_NAME, GetName());
    form->SetDlgItemText(IDC_LOG_PLAN, PlanText());
    form->SetDlgItemText(IDC_LOG_CN_TYPE, CnTypeText());
    form->SetDlgItemText(IDC_LOG_TEMPERATURE, TemperatureText());
    form->SetDlgItemText(IDC_LOG_DATE, GetDateText());
    form->SetDlgItemText(IDC_LOG_SERIAL, serial);
    form->SetDlgItemText(IDC_LOG_MODEL, m_strModelName);
    form->SetDlgItemText(IDC_LOG_INSTALLER, IsInstallerInfoDefault() ? "NO INFO" : "Get Info...");
    const std::pair<int, const CString*> texts[] = {{IDC_LOG_CUSTOMER, &m_strCustomer}, {IDC_LOG_NOTES, &m_strNotes}};
    for (const auto& [id, value] : texts) {
        form->SetDlgItemText(id, *value);
        // The limit applies to what the user types later and does not shorten a longer text
        // already set. A missing control, or one of another class, comes out of the cast as null
        // and is skipped.
        if (auto* edit = dynamic_cast<CEdit*>(form->GetDlgItem(id))) edit->LimitText(kFormTextChars);
    }
    if (auto* unit = dynamic_cast<CComboBox*>(form->GetDlgItem(IDC_LOG_UNIT)); unit && m_family.unitList) {
        unit->ResetContent();
        for (const char* item : kUnits) unit->AddString(item);
        unit->SetCurSel(0);
    }
    // Forms are shared between families, so the unit list and its label are hidden where the
    // family has no units.
    for (int id : {IDC_LOG_UNIT_LABEL, IDC_LOG_UNIT})
        if (CWnd* control = form->GetDlgItem(id)) control->ShowWindow(m_family.unitList ? SW_SHOW : SW_HIDE);
    return 1;
}

// ---- Transfers -----------------------------------------------------------------------------------

void CMeasureTableRecord::RebuildColumns() {
    const MeasureRowLayout& layout = *m_family.row;
    DWORD mask = 0;
    for (WORD i = 0; i < m_wCount && i < Slots(); ++i) mask |= LoadLE32(Row(i) + layout.maskOffset);
    m_dwColumnMask = mask;
    // Default order 0, 3, 1, 2 with row masks 0b0011 and 0b0100 gives the mask 0b0111, and the
    // order begins 0, 1, 2 because kind 3 occurs in no row. The test for kinds below 32 keeps the
    // shift defined.
    size_t next = 0;
    for (BYTE kind : m_family.defaultOrder)
        if (kind < 32 && (mask >> kind & 1) && next < m_columnOrder.size()) m_columnOrder[next++] = kind;
}

bool CMeasureTableRecord::TakeHeaderCounts() {
    // The caller must have tested m_pPropriety. Count and capacity are set only after the buffer
    // has grown, so a failure leaves the table as it was. The capacity is taken as reported,
    // without the extra one that SetCapacity adds.
    const WORD count = m_pPropriety->GetCount();
    const WORD capacity = m_pPropriety->GetCapacity();
    // The header's count, not the last capacity, decides how much the read fills.
    if (!EnsureSlots(static_cast<size_t>(std::max(count, capacity)) + 1)) return false;
    m_wCount = count;
    m_wCapacity = capacity;
    return true;
}

int CMeasureTableRecord::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    // The order of the tests matters: ReadFromInstrument must succeed before TakeHeaderCounts uses
    // the record's counts, and the buffer must have its size before the rows are read into it.
    if (!instrument || !m_pPropriety || !m_family.read || !m_pPropriety->ReadFromInstrument() || !TakeHeaderCounts())
        return 0;
    // The file number comes from the property record; this class's own GetFileNumber gives the
    // plan. The columns are rebuilt whatever the result, so they follow the masks now in the
    // buffer.
    const int result = (instrument->*m_family.read)(m_pPropriety->GetFileNumber(), m_rows.data(), m_wCount);
    RebuildColumns();
    return result;
}

int CMeasureTableRecord::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!IsMarkedForErase() || !instrument || !m_pPropriety) return 0;
    // Unlike `read`, the erase operation is called without a test for null, so every family must
    // name one.
    return (instrument->*m_family.erase)(m_pPropriety->GetFileNumber());
}
