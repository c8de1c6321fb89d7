/*
 * Holds one logger file of type 19: it decodes the instrument's header block, fills a row buffer
 * from the logger's channel plan and the measured values, and turns both into table lines, info
 * lines, export text and form fields. Upload makes a row per used plan entry, hands the buffer to
 * the instrument, then writes label, mode and frequency from the same entries. Table texts come
 * from the row buffer through CellOf; info and export texts come from the header fields through
 * InfoText, which looks channel names up in m_plan. Storing and loading walk one fixed field
 * order, so both halves of Serialize must change together.
 */
#include "channels/measure/channel_bin_kelvo.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/level_codes.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/ui/controls.h"

IMPLEMENT_SERIAL(CChannel_Bin_Kelvo, CObject, 4)

namespace {

// The code 19 is repeated in kFamily.typeCode and in GetInstallerInfoKind; the three must stay
// equal.
const CChannelClassRegistrar kRegister(19, RUNTIME_CLASS(CChannel_Bin_Kelvo));

// A fixed column of the table. Each width equals the length of its title, which is what keeps the
// heading, the separator and the padded rows aligned; change the two together.
struct KelvoColumn {
    const char* title;
    BYTE width;
};
constexpr KelvoColumn kColumnRows[CChannel_Bin_Kelvo::kColumns] = {
    {.title = "Prg", .width = 3},
    {.title = " Name ", .width = 6},
    {.title = "   Mode   ", .width = 10},
    {.title = "     Freq.     ", .width = 15},
    {.title = "Level/Power", .width = 11},
    {.title = "   VS   ", .width = 8},
    {.title = "  MER/CCN  ", .width = 11},
    {.title = "  bBER  ", .width = 8},
    {.title = "   S.Rate   ", .width = 12},
    {.title = "QLTY", .width = 4},
};

// Stored with the file; the list does not use it.
constexpr BYTE kOrder[CChannel_Bin_Kelvo::kColumns] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Plan entries: label at 0, frequency in MHz at 8 (little-endian double), status at 16.
constexpr int kLabelBytes = 4;
constexpr int kFrequencyOffset = 8;
constexpr int kStatusOffset = 16;
// Used as mask and as value: 0x3F, 0x7F and 0xFF all count as empty because the top two bits are
// ignored, while 0x3E is a used entry.
constexpr BYTE kEmptyStatus = 0x3F;  // low six bits all set

// Logger header offsets.
enum : int {
    // Unassigned names count on from the one before, so kHCnValue is 20 and kHHumValue is 24. Both
    // are two-byte values, which is why the next name after each is set by hand to skip the second
    // byte. kHSpare comes out as 35, and its five bytes end at 39, just below kHeaderDecoded.
    kH16 = 16, kHPlan, kHCnChannel, kH19, kHCnValue, kHCnValid = 22, kHHumChannel, kHHumValue,
    kHHum = 26, kHDay, kHMonth, kHYear, kHHour, kHMinute, kHTemperature, kHFlags, kHCnType, kHSpare,
    kHeaderDecoded = 40,
};

constexpr int kInfoLines = 7;
constexpr int kLongWidth = 128;  // a width this large or larger gives one "-" in the separator
constexpr int kFormTextChars = 100;

// Controls of form 223.
enum : int {
    IDC_KLOG_NAME = 1157,
    IDC_KLOG_CN_CHANNEL = 1158,
    IDC_KLOG_CN_VALUE = 1159,
    IDC_KLOG_HUM_CHANNEL = 1160,
    IDC_KLOG_HUM_VALUE = 1161,
    IDC_KLOG_HUM_TYPE = 1162,
    IDC_KLOG_DATE = 1163,
    IDC_KLOG_TEMPERATURE = 1164,
    IDC_KLOG_CUSTOMER = 1165,
    IDC_KLOG_NOTES = 1166,
    IDC_KLOG_CN_TYPE = 1167,
    IDC_KLOG_UNIT = 1504,
    IDC_KLOG_UNIT_LABEL = 1505,
};

// No read function is given here: UploadFromInstrument calls ReadLoggerRecords itself, because
// that call needs the plan entries beside the rows.
const MeasureFamily kFamily = {
    .typeCode = 19,
    .kinds = {},
    .defaultOrder = kOrder,
    .row = &kKelvoRowLayout,
    .formId = 223,
    .read = nullptr,
    .erase = &CInstrument::EraseLoggerItem,
};

// The eight bytes are assembled as an integer and then copied into the double, so the entry needs
// no alignment and the result does not depend on the byte order of the host.
double FrequencyOf(const BYTE* entry) {
    double mhz = 0;
    const uint64_t bits = LoadLE64(entry + kFrequencyOffset);
    std::memcpy(&mhz, &bits, sizeof mhz);
    return mhz;
}

// The format must consume exactly one double: 45.0 with "%3.1f%%" gives "45.0%".
CString TenthsText(double value, const char* format) {
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

CChannel_Bin_Kelvo::CChannel_Bin_Kelvo() : CMeasureTableRecord(kFamily) { InitKelvo(); }

CChannel_Bin_Kelvo::CChannel_Bin_Kelvo(WORD capacity) : CMeasureTableRecord(kFamily, capacity) { InitKelvo(); }

CChannel_Bin_Kelvo::CChannel_Bin_Kelvo(CPropriety* propriety) : CMeasureTableRecord(kFamily, propriety) {
    InitKelvo();
}

// Shared by the three constructors, after the engine's own set-up, so that its order and mask
// replace whatever the base left there.
void CChannel_Bin_Kelvo::InitKelvo() {
    // The order has ten positions for nine cells: it is the file's, not the layout's.
    m_columnOrder.assign(std::begin(kOrder), std::end(kOrder));
    m_dwColumnMask = 0xFFFFF;
}

// ---- Logger header -------------------------------------------------------------------------------

int CChannel_Bin_Kelvo::DecodeLoggerHeader(const BYTE* block, int length) {
    // The length is tested before any byte is read, so a refused block leaves the earlier header
    // values as they were.
    if (!block || length < kHeaderDecoded) return 0;
    m_byHeader16 = block[kH16];
    m_byPlanNumber = block[kHPlan];
    m_byCnChannel = block[kHCnChannel];
    m_byHeader19 = block[kH19];
    // Big-endian tenths: the bytes 0x01 0xC2 are 450 and give 45.0. The hum value below uses the
    // same scale.
    m_dCnValue = LoadBE16(block + kHCnValue) / 10.0;
    m_byCnValid = block[kHCnValid];
    m_byHumChannel = block[kHHumChannel];
    m_dHumValue = LoadBE16(block + kHHumValue) / 10.0;
    // One byte holds two fields: 0x13 gives validity 1 from the high half and type 3 from the low
    // half. The texts accept validity 1 and no other value.
    m_byHumValid = block[kHHum] >> 4;
    m_byHumType = block[kHHum] & 0x0F;
    m_byDay = block[kHDay];
    m_byMonth = block[kHMonth];
    // Keeps two digits for the date texts: 124 becomes 24.
    m_byYear = block[kHYear] % 100;
    m_byHour = block[kHHour];
    m_byMinute = block[kHMinute];
    m_byTemperature = block[kHTemperature];
    m_byMeasureFlags = block[kHFlags];
    m_byCnType = block[kHCnType];
    std::copy_n(block + kHSpare, sizeof m_spare, m_spare);
    // A block of 2000 bytes keeps 1240, one of 40 keeps 40. After a short block the rest of
    // m_rawHeader still holds what was there before.
    const int copied = std::min(length, kRawHeaderSize);
    std::copy_n(block, copied, m_rawHeader);
    return copied;
}

// ---- Storage -----------------------------------------------------------------------------------

void CChannel_Bin_Kelvo::Serialize(CArchive& ar) {
    // The call goes to CPlan_Memory, not to the direct base CMeasureTableRecord, so the counts,
    // texts and rows of the engine are written and read by this method itself.
    CPlan_Memory::Serialize(ar);
    // 9 cells of 11 bytes make 99. Byte 99 of the 108-byte row is padding and does not go into the
    // file; with its two integers a stored row takes 107 bytes.
    const UINT cellBytes = LoggerRow::kCells * kKelvoRowLayout.cellSize;
    if (ar.IsStoring()) {
        // The flag tells the loading half whether a property record follows the raw header, so it
        // has to be set before it is written.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_wRowsInUse << m_wCapacity;
        ar << m_strStoredPath << static_cast<DWORD>(m_bHasStoredPath);
        ar << m_strReferencePath << m_strReferenceName << static_cast<DWORD>(m_bHasPropriety);
        // The casts choose the archive's int form, which the loading half reads back into int
        // locals.
        ar << static_cast<int>(m_dwColumnMask) << static_cast<int>(m_nSerialNumber) << m_strModelName;
        m_installerLines.Serialize(ar);
        m_plan.Serialize(ar);
        ar << m_strCustomer << m_strNotes << m_strHeaderText;
        ar << static_cast<BYTE>(m_nModelCode) << static_cast<BYTE>(m_byYear % 100) << m_byCnChannel << m_byHeader19
           << m_byCnValid << m_dCnValue << m_byMeasureFlags << m_byCnType;
        // Written without a length in front, as are the raw header and the column order; a change
        // of any of these sizes changes the file format.
        ar.Write(m_spare, sizeof m_spare);
        ar << m_byDay << m_byHumChannel << m_byHumValid << m_byHumType << m_dHumValue << m_byMonth << m_byMinute
           << m_byHour << m_byPlanNumber << m_byHeader16 << m_byTemperature;
        ar.Write(m_rawHeader, kRawHeaderSize);
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        // Rows past those in use are not the logger's: the file keeps its layout with zeros.
        const std::vector<BYTE> zeros(kKelvoRowLayout.size, 0);
        // The loop runs over the entry count, not the rows in use: with 50 entries and 30 rows in
        // use, 20 zero rows follow. The Slots() test keeps Row(i) inside the buffer.
        for (WORD i = 0; i < m_wCount; ++i) {
            const BYTE* row = i < m_wRowsInUse && i < Slots() ? Row(i) : zeros.data();
            ar.Write(row, cellBytes);
            ar << static_cast<int>(LoadLE32(row + LoggerRow::kFromPlanOffset))
               << static_cast<int>(LoadLE32(row + LoggerRow::kEntryOffset));
        }
        // Loading reads exactly kColumns bytes here, so the order must keep the ten positions that
        // InitKelvo gives it.
        ar.Write(m_columnOrder.data(), static_cast<UINT>(m_columnOrder.size()));
        m_byHeaderLine = 0;
        return;
    }
    // Counts, flags, mask, serial and model go into locals of the stored width first; the row
    // counts reach the members at the end, together with the buffer they describe.
    WORD entries = 0, inUse = 0, capacity = 0;
    DWORD hasStoredPath = 0, hasPropriety = 0;
    int mask = 0, serial = 0;
    BYTE model = 0;
    ar >> entries >> inUse >> capacity >> m_strStoredPath >> hasStoredPath;
    ar >> m_strReferencePath >> m_strReferenceName >> hasPropriety >> mask >> serial >> m_strModelName;
    m_installerLines.Serialize(ar);
    m_plan.Serialize(ar);
    ar >> m_strCustomer >> m_strNotes >> m_strHeaderText;
    ar >> model >> m_byYear >> m_byCnChannel >> m_byHeader19 >> m_byCnValid >> m_dCnValue >> m_byMeasureFlags >>
        m_byCnType;
    ar.ReadExact(m_spare, sizeof m_spare);
    ar >> m_byDay >> m_byHumChannel >> m_byHumValid >> m_byHumType >> m_dHumValue >> m_byMonth >> m_byMinute >>
        m_byHour >> m_byPlanNumber >> m_byHeader16 >> m_byTemperature;
    ar.ReadExact(m_rawHeader, kRawHeaderSize);
    m_bHasStoredPath = static_cast<int>(hasStoredPath);
    m_dwColumnMask = static_cast<DWORD>(mask);
    m_nSerialNumber = serial;
    m_nModelCode = model;
    // The record must exist before it can load itself from the archive; a zero flag leaves the
    // object without one, and nothing is read for it.
    SetPropriety(hasPropriety != 0 ? NewProprietyBin() : nullptr);
    if (m_pPropriety) m_pPropriety->Serialize(ar);

    // A count that the file cannot hold is a damaged file, before anything is allocated for it.
    ar.EnsureAvailable(entries, cellBytes + 2 * sizeof(DWORD));
    // Sized by the largest of the three counts, so row access by any of them stays inside the
    // buffer, and the extra slot keeps it non-empty. WORD counts bound it to 65536 slots, about 7
    // MB.
    const size_t slots = static_cast<size_t>(std::max({entries, inUse, capacity})) + 1;
    std::vector<BYTE> rows(slots * kKelvoRowLayout.size, 0);
    for (WORD i = 0; i < entries; ++i) {
        BYTE* row = &rows[static_cast<size_t>(i) * kKelvoRowLayout.size];
        int fromPlan = 0, entry = 0;
        ar.ReadExact(row, cellBytes);
        ar >> fromPlan >> entry;
        StoreLE32(row + LoggerRow::kFromPlanOffset, static_cast<DWORD>(fromPlan));
        StoreLE32(row + LoggerRow::kEntryOffset, static_cast<DWORD>(entry));
    }
    std::vector<BYTE> order(kColumns, 0);
    ar.ReadExact(order.data(), kColumns);
    // Buffer, order and counts are replaced only after the last row and the order have been read,
    // so they change as a set.
    m_rows.swap(rows);
    m_columnOrder.swap(order);
    m_wCount = entries;
    m_wRowsInUse = inUse;
    m_wCapacity = capacity;
    m_byHeaderLine = 0;
}

// ---- Rows ----------------------------------------------------------------------------------------

int CChannel_Bin_Kelvo::UploadFromInstrument() {
    CAppState* app = GetAppState();
    CInstrument* instrument = app ? app->m_pInstrument : nullptr;
    if (!instrument || !m_pPropriety) return 0;
    // The plan's entries as the instrument reads them beside the rows.
    const WORD planCount = m_plan.GetCount();
    // The extra byte keeps the buffer non-empty for a plan without entries. An entry's index here
    // is its plan index, which is what the rows store.
    std::vector<BYTE> entries(static_cast<size_t>(planCount) * CChannel_PlanKELVO::kEntrySize + 1, 0);
    for (WORD i = 0; i < planCount; ++i) m_plan.GetRecord(i, &entries[static_cast<size_t>(i) * CChannel_PlanKELVO::kEntrySize]);
    // Rows are made for plan entries the plan has; an entry count past them gives no rows.
    const WORD covered = std::min(m_wCount, planCount);
    // Room is made before the old rows are cleared; if it fails, the answer is 0 and the rows in
    // use stay as they were.
    if (!EnsureSlots(static_cast<size_t>(std::max(m_wCount, m_wCapacity)) + 1)) return 0;
    // Clears the whole buffer, so no cell text of an earlier upload remains in a row that is
    // filled less completely this time.
    std::fill(m_rows.begin(), m_rows.end(), 0);
    m_wRowsInUse = 0;
    for (WORD i = 0; i < covered; ++i) {
        // Empty entries are skipped and the rows close up: if entry 1 of 0 to 2 is empty, rows 0
        // and 1 carry entries 0 and 2. The row number is therefore not the plan index.
        if ((entries[static_cast<size_t>(i) * CChannel_PlanKELVO::kEntrySize + kStatusOffset] & kEmptyStatus) ==
            kEmptyStatus)
            continue;
        BYTE* row = Row(m_wRowsInUse++);
        StoreLE32(row + LoggerRow::kFromPlanOffset, 1);
        StoreLE32(row + LoggerRow::kEntryOffset, i);
    }
    // The rows must already name their plan entries at this point, as the instrument gets both
    // buffers and the number of rows in use.
    const int result = instrument->ReadLoggerRecords(static_cast<BYTE>(m_pPropriety->GetFileNumber()), m_rows.data(),
                                                     entries.data(), m_wRowsInUse, m_byMeasureFlags);
    // Runs whatever the read answered, so the rows show label, mode and frequency even when no
    // values came back; the answer itself is passed on unchanged.
    for (WORD r = 0; r < m_wRowsInUse; ++r) {
        BYTE* row = Row(r);
        const auto index = static_cast<WORD>(LoadLE32(row + LoggerRow::kEntryOffset));
        if (index >= planCount) continue;  // an index the plan does not have names no entry
        const BYTE* entry = &entries[static_cast<size_t>(index) * CChannel_PlanKELVO::kEntrySize];
        // A label that fills all four bytes has no terminator, so strnlen sets the length.
        CString label(reinterpret_cast<const char*>(entry),
                      static_cast<int>(strnlen(reinterpret_cast<const char*>(entry), kLabelBytes)));
        CString mode;
        m_plan.GetStandardText(entry, mode);
        CString frequency;
        // Stops at "M" and leaves "Hz" to CellOf: 474 is stored as "474.000M" and shown as
        // "474.000MHz". A cell has room for ten characters and the terminator.
        frequency.Format("%3.3fM", FrequencyOf(entry));
        SetMeasureCellText(row, kKelvoRowLayout, 0, label);
        SetMeasureCellText(row, kKelvoRowLayout, 1, mode);
        SetMeasureCellText(row, kKelvoRowLayout, 2, frequency);
    }
    return result;
}

// ---- Columns and texts ---------------------------------------------------------------------------

int CChannel_Bin_Kelvo::GetColumnHeader(int column, CString& text) {
    // A column out of range leaves the caller's text untouched, whereas GetCellText empties it.
    if (column < 0 || column >= kColumns) return 0;
    text = kColumnRows[column].title;
    return 1;
}

// Column 0 is computed from the row number, from 1, so the other columns lie one above their
// cells: column 3, the frequency, is cell 2. There is no range check here; GetCellText and
// GetRowText make it first.
CString CChannel_Bin_Kelvo::CellOf(WORD row, int column) {
    CString text;
    if (column == 0)
        text.Format("%03d", row + 1);
    else
        text = MeasureCellText(Row(row), kKelvoRowLayout, column - 1);
    if (column == 3) text += "Hz";
    return text;
}

int CChannel_Bin_Kelvo::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    if (row >= m_wRowsInUse || column < 0 || column >= kColumns) return 0;
    text = CellOf(row, column);
    return 1;
}

int CChannel_Bin_Kelvo::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wRowsInUse) return 0;
    text = "!";
    for (int column = 0; column < kColumns; ++column) {
        const CString cell = CellOf(row, column);
        // "474.000MHz" in the 15-wide column gets 5 blanks. A cell longer than its column is not
        // cut: it gets one blank, and that row grows wider than the heading.
        const int blanks = kColumnRows[column].width - cell.GetLength();
        text += cell;
        text += CString(' ', blanks < 0 ? 1 : blanks);
        text += '!';
    }
    return 1;
}

int CChannel_Bin_Kelvo::GetHeaderLine(CString& text) {
    text = "!";
    for (const KelvoColumn& column : kColumnRows) {
        text += column.title;
        text += '!';
    }
    return 0;
}

int CChannel_Bin_Kelvo::GetSeparatorLine(CString& text) {
    text = "+";
    for (const KelvoColumn& column : kColumnRows) {
        text += CString('-', column.width >= kLongWidth ? 1 : column.width);
        text += '+';
    }
    return 1;
}

// The range is tested on the int, before the cast to WORD could wrap it. On false the label is
// left as it was, so callers may use it only after true.
bool CChannel_Bin_Kelvo::ChannelLabel(int channel, CString& label) {
    BYTE entry[CChannel_PlanKELVO::kEntrySize] = {};
    if (channel < 0 || channel >= m_plan.GetCount() || !m_plan.GetRecord(static_cast<WORD>(channel), entry))
        return false;
    label = CString(reinterpret_cast<const char*>(entry),
                    static_cast<int>(strnlen(reinterpret_cast<const char*>(entry), kLabelBytes)));
    return true;
}

// Gives the text without touching the cursor m_byInfoLine, so the export and the data-file line
// can call it in the middle of a GetInfoLine sequence. A number outside 0 to 6 gives an empty
// text.
CString CChannel_Bin_Kelvo::InfoText(int line) {
    CString text;
    CString label;
    switch (line) {
        case 0:
            text.Format("LOGGER NAME: %s  -  INSTRUMENT: %s  -  SERIAL N.: %4ld",
                        m_pPropriety ? m_pPropriety->GetName().GetString() : "", m_strHeaderText.GetString(),
                        static_cast<long>(m_nSerialNumber));
            break;
        case 1:
            // Three outcomes: a cleared flag bit means disabled; a set bit with a validity other
            // than 1, or with a channel the plan lacks, means not valid; otherwise the value is
            // shown. Flags of 0x20 give a C/S line and a disabled HUM line.
            if (!(m_byMeasureFlags & kCnEnabled))
                text = "C/S Measure: Disabled";
            else if (m_byCnValid == 1 && ChannelLabel(m_byCnChannel, label))
                text.Format("C/S Channel: %s  C/S Value: %3.1f", label.GetString(), m_dCnValue);
            else
                text = "C/S Measure: Not Valid";
            break;
        case 2:
            // Same order of tests, plus channel 255 for none. The type is checked against
            // kHumTypeCount before it is looked up.
            if (!(m_byMeasureFlags & kHumEnabled))
                text = "HUM Measure: Disabled";
            else if (m_byHumValid != 1 || m_byHumChannel == kNoHumChannel || !ChannelLabel(m_byHumChannel, label))
                text = "HUM Measure: Not Valid";
            else
                text.Format("HUM Channel: %s  HUM Value: %3.1f  HUM Type: %s", label.GetString(), m_dHumValue,
                            m_byHumType < kHumTypeCount ? GetHumTypeText(m_byHumType).GetString() : "NOT AVAILABLE");
            break;
        case 3:
            text.Format("Date: %02d/%02d/%02d %02d:%02d", m_byDay, m_byMonth, m_byYear, m_byHour, m_byMinute);
            break;
        case 4:
            text.Format("C/N Type: %s  TEMPERATURE:%d ", m_byCnType != 0 ? "FAR" : "NEAR", m_byTemperature);
            text += W1252("°C");
            break;
        case 5:
            text = "CUSTOMER: " + m_strCustomer;
            break;
        case 6:
            text = "NOTES: " + m_strNotes;
            break;
        default:
            break;
    }
    return text;
}

// Answers 1 while more lines follow. The seventh call still delivers a text but answers 0 and puts
// the cursor back to 0, so a caller must use the text before it tests the answer.
int CChannel_Bin_Kelvo::GetInfoLine(CString& text) {
    const int line = std::min<int>(m_byInfoLine, kInfoLines - 1);
    text = InfoText(line);
    m_byInfoLine = static_cast<BYTE>((line + 1) % kInfoLines);
    return m_byInfoLine != 0 ? 1 : 0;
}

int CChannel_Bin_Kelvo::GetDataFileLine(CString& text) {
    text = InfoText(0);
    return 1;
}

CString CChannel_Bin_Kelvo::GetExportText() {
    CString text;
    for (int line = 0; line < kInfoLines; ++line) text += InfoText(line) + "\n";
    return text + "\n";
}

// ---- Properties form -----------------------------------------------------------------------------

int CChannel_Bin_Kelvo::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    CString cnChannel = "Disable", cnValue = "Disable";
    CString label;
    // These tests repeat the ones in InfoText with other wording; a change to the rule for a valid
    // measurement belongs in both places.
    if (m_byMeasureFlags & kCnEnabled) {
        if (m_byCnValid == 1 && ChannelLabel(m_byCnChannel, label)) {
            cnChannel = label;
            cnValue = TenthsText(m_dCnValue, "%3.1f");
        } else {
            cnChannel = cnValue = "Not Valid";
        }
    }
    CString humChannel = "Disable", humValue = "Disable", humType = "Disable";
    if (m_byMeasureFlags & kHumEnabled) {
        if (m_byHumValid == 1 && m_byHumChannel != kNoHumChannel && ChannelLabel(m_byHumChannel, label)) {
            humChannel = label;
            humValue = TenthsText(m_dHumValue, "%3.1f%%");
            humType = m_byHumType < kHumTypeCount ? GetHumTypeText(m_byHumType) : CString("NOT AVAILABLE");
        } else {
            humChannel = humValue = humType = "Not Valid";
        }
    }
    CString date, temperature;
    date.Format("%02d/%02d/%02d %02d:%02d", m_byDay, m_byMonth, m_byYear, m_byHour, m_byMinute);
    temperature.Format("%d ", m_byTemperature);
    temperature += W1252("°C");
    form->SetDlgItemText(IDC_KLOG_NAME, GetName());
    form->SetDlgItemText(IDC_KLOG_CN_CHANNEL, cnChannel);
    form->SetDlgItemText(IDC_KLOG_CN_VALUE, cnValue);
    form->SetDlgItemText(IDC_KLOG_CN_TYPE, m_byCnType != 0 ? "FAR" : "NEAR");
    form->SetDlgItemText(IDC_KLOG_HUM_CHANNEL, humChannel);
    form->SetDlgItemText(IDC_KLOG_HUM_VALUE, humValue);
    form->SetDlgItemText(IDC_KLOG_HUM_TYPE, humType);
    form->SetDlgItemText(IDC_KLOG_DATE, date);
    form->SetDlgItemText(IDC_KLOG_TEMPERATURE, temperature);
    // The cast gives null both for a control the form lacks and for one that is not an edit field,
    // and the limit is then skipped.
    for (const auto& [id, value] : {std::pair{IDC_KLOG_CUSTOMER, &m_strCustomer}, std::pair{IDC_KLOG_NOTES, &m_strNotes}}) {
        form->SetDlgItemText(id, *value);
        if (auto* edit = dynamic_cast<CEdit*>(form->GetDlgItem(id))) edit->LimitText(kFormTextChars);
    }
    for (int id : {IDC_KLOG_UNIT_LABEL, IDC_KLOG_UNIT})
        if (CWnd* control = form->GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    return 1;
}
