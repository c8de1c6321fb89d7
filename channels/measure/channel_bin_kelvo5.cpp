/*
 * Adds to the CChannel_Bin_K7 measurement table, for type 34, a second table without the audio
 * columns, the data-file name and the cable-modem results. The modem values are not kept here:
 * they are fetched from the property record by item number at each call, and a missing record or
 * item reads as "NOT AVAILABLE". Two gates, on status and registration, decide which results are
 * shown, and the text lines and the form both go through them. The line-by-line methods keep their
 * place in m_byHeaderLine and m_byInfoLine between calls, so they must be called until they answer
 * 0.
 */
#include "channels/measure/channel_bin_kelvo5.h"

#include <algorithm>
#include <cstring>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/ui/controls.h"

IMPLEMENT_SERIAL(CChannel_Bin_KELVO5, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(34, RUNTIME_CLASS(CChannel_Bin_KELVO5));

// Wrapped in a function because the family table takes a pointer to a maker, not a type.
CPropriety* NewProprietyBinKelvo1() { return new CPropriety_Bin_KELVO1; }

// Models whose rows ReadRowsFromInstrument reads itself. 39 is also in kKelvo5Models; 46 and 48
// are not.
constexpr ModelRange kFamilyModels[] = {{39, 39}, {46, 46}, {48, 48}};
constexpr UINT kKelvo5Names[] = {22054, 22163, 22263, 22310};
constexpr ModelRange kKelvo5Models[] = {{39, 39}};

const MeasureFamily kFamily = {
    .typeCode = 34,
    .kinds = kMeasureK7Kinds,
    .defaultOrder = kMeasureFamilyOrder,
    .formId = 259,
    .captionModels = kFamilyModels,
    .propriety = {.names = kKelvo5Names,
                  .models = kKelvo5Models,
                  .chosen = NewProprietyBinKelvo5,
                  .otherwise = NewProprietyBinKelvo1},
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

constexpr const char* kNotAvailable = "NOT AVAILABLE";
// Compared with the column titles character for character, so the blanks count: a title respaced
// in the column table would no longer be found, and its column would appear in the second table.
constexpr const char* kAudioFrequencyTitle = "  AU.FR  ";
constexpr const char* kVideoAudioTitle = "    V/A     ";
constexpr int kModel48 = 48;

// The modem's status (item 24); 255 and any value without a row: not available.
constexpr const char* kStatusTexts[] = {
    "Operational",    "Reg. complete",        "IP complete",     "Param transfer",
    "Ranging complete", "Param acquired",     "Security Established", "TOD Established",
    "PHY Sync",       "Not Sync",             "Not Ready",       "Start Board",
};

// The results' lines and the values they show.
enum class ModemValue : BYTE { kStatus, kRegistration, kUpstream, kLevel, kLostPackets, kLatency, kEmpty };
struct ModemLine {
    UINT label;
    ModemValue value;
    int index = 0;  // upstream channel or transmit level 0 to 3
};
// Both tables share this length, because GetCableModemText tests its cursor against it before it
// picks one of them.
constexpr int kModemLines = 12;
constexpr ModemLine kModel48Lines[kModemLines] = {
    {22097, ModemValue::kStatus},    {22098, ModemValue::kRegistration}, {22356, ModemValue::kUpstream, 0},
    {22357, ModemValue::kUpstream, 1}, {22358, ModemValue::kUpstream, 2}, {22359, ModemValue::kUpstream, 3},
    {22365, ModemValue::kLevel, 0},  {22366, ModemValue::kLevel, 1},    {22367, ModemValue::kLevel, 2},
    {22368, ModemValue::kLevel, 3},  {22100, ModemValue::kLostPackets}, {22101, ModemValue::kLatency},
};
// Five results and seven blank lines, which keep the line count at twelve for every model. The
// blanks must be written out: a row left off would be zero-filled, and zero is kStatus, not
// kEmpty.
constexpr ModemLine kOtherLines[kModemLines] = {
    {22097, ModemValue::kStatus}, {22098, ModemValue::kRegistration}, {22099, ModemValue::kLevel, 0},
    {22100, ModemValue::kLostPackets}, {22101, ModemValue::kLatency}, {0, ModemValue::kEmpty},
    {0, ModemValue::kEmpty},      {0, ModemValue::kEmpty},            {0, ModemValue::kEmpty},
    {0, ModemValue::kEmpty},      {0, ModemValue::kEmpty},            {0, ModemValue::kEmpty},
};

// Form 259.
enum : int {
    IDC_LOG_NAME = 1115,
    IDC_CM_SERIAL = 1060,
    IDC_CM_STATUS = 1062,
    IDC_CM_REGISTRATION = 1064,
    IDC_CM_TX_LEVELS = 1066,
    IDC_CM_LOST_PACKETS = 1068,
    IDC_CM_LATENCY = 1070,
};
struct UpstreamControls {
    int label, field;
};
constexpr UpstreamControls kUpstreamControls[4] = {{1073, 1072}, {1075, 1074}, {1081, 1080}, {1083, 1082}};

constexpr int kTransmitLevels = 4;
constexpr int kUpstreamTextBytes = 36;
constexpr int kDataFileNameBytes = 16;

CAppState* App() { return GetAppState(); }

}  // namespace

CChannel_Bin_KELVO5::CChannel_Bin_KELVO5() : CChannel_Bin_K7(kFamily) {}
CChannel_Bin_KELVO5::CChannel_Bin_KELVO5(WORD capacity) : CChannel_Bin_K7(kFamily, capacity) {}
CChannel_Bin_KELVO5::CChannel_Bin_KELVO5(CPropriety* propriety) : CChannel_Bin_K7(kFamily, propriety) {}

// ---- The second table ----------------------------------------------------------------------------

int CChannel_Bin_KELVO5::IsAudioColumn(int column) {
    // The argument is a display position, not a column kind; KindAt translates it through the
    // column order, so the position is checked first.
    if (column < 0 || static_cast<size_t>(column) >= m_columnOrder.size()) return 0;
    // The first heading line alone identifies the column. SecondTableLine asks only whether the
    // answer is non-zero.
    const char* title = Title(KindAt(column), 0);
    if (std::strcmp(title, kAudioFrequencyTitle) == 0) return 2;
    if (std::strcmp(title, kVideoAudioTitle) == 0) return 1;
    return 0;
}

// Builds one line for the separator, the heading and the rows alike, so all three skip the same
// columns. A skipped column leaves no mark either: five columns with two audio ones give three
// parts between four marks.
template <class Part>
CString CChannel_Bin_KELVO5::SecondTableLine(char mark, Part part) {
    CString text(mark, 1);
    const int columns = GetColumnCount();
    for (int i = 0; i < columns; ++i) {
        if (IsAudioColumn(i)) continue;
        text += part(i);
        text += mark;
    }
    return text;
}

int CChannel_Bin_KELVO5::GetSeparatorLine2(CString& text) {
    text = SecondTableLine('+', [this](int i) { return SeparatorRun(i); });
    return 1;
}

int CChannel_Bin_KELVO5::GetRowText2(CString& text) {
    const int line = std::min<int>(m_byHeaderLine, 2);
    text = SecondTableLine('!', [&](int i) { return CString(Title(KindAt(i), line)); });
    m_byHeaderLine = static_cast<BYTE>((line + 1) % 3);
    return m_byHeaderLine != 0 ? 1 : 0;
}

int CChannel_Bin_KELVO5::GetCellText2(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    text = SecondTableLine('!', [&](int i) { return RowCell(row, i); });
    return 1;
}

// ---- The data-file name --------------------------------------------------------------------------

CString CChannel_Bin_KELVO5::DataFileName() const {
    // One zeroed byte more than the item holds, so a name of the full 16 characters is still
    // terminated.
    char name[kDataFileNameBytes + 1] = {};
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_NAME_TEXT, name)) return kNotAvailable;
    return CString(name, static_cast<int>(strnlen(name, kDataFileNameBytes)));
}

// Replaces the two lines that carry the data-file name and leaves the others to the K7 class.
CString CChannel_Bin_KELVO5::LineText(MeasureLine line, bool exporting) {
    if (line == MeasureLine::kName) return "NAME: " + DataFileName() + "\n";
    if (line == MeasureLine::kDataFile) return DataFileText(exporting, DataFileName());
    return CChannel_Bin_K7::LineText(line, exporting);
}

int CChannel_Bin_KELVO5::GetDataFileLine(CString& text) {
    BYTE plan = 0;
    // The stored number counts from 0: 8 is shown as 9 and takes one character from the end of the
    // name, 9 is shown as 10 and takes two. Without a record or the item, one character is taken.
    const bool twoDigits = m_pPropriety && m_pPropriety->GetValue(PVT_LOGGER_BYTE1, &plan) && plan + 1 >= 10;
    const CString name = GetName();
    text = DataFileText(false, name.Left(3) + name.Right(twoDigits ? 2 : 1) + ": " + DataFileName());
    return 1;
}

// ---- The cable-modem results -----------------------------------------------------------------------

bool CChannel_Bin_KELVO5::StatusGates() const {
    BYTE status = 0;
    // True means the later results are to be hidden. Status 0 and 1, "Operational" and "Reg.
    // complete", let them through; a status that cannot be read hides them.
    return !m_pPropriety || !m_pPropriety->GetValue(PVT_BYTE_E, &status) || status > 1;
}

bool CChannel_Bin_KELVO5::RegistrationGates() const {
    BYTE registration = 0;
    // Only a registration byte of 0, "With registration", lets the upstream, level, packet and
    // latency values through.
    return !m_pPropriety || !m_pPropriety->GetValue(PVT_BYTE_F, &registration) || registration != 0;
}

CString CChannel_Bin_KELVO5::StatusText() const {
    BYTE status = 0;
    // The order matters: GetValue fills the status before it is compared. The bound comes from the
    // table, so 11 is the last value with a text.
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_BYTE_E, &status) || status >= std::size(kStatusTexts))
        return kNotAvailable;
    return kStatusTexts[status];
}

CString CChannel_Bin_KELVO5::RegistrationText() const {
    BYTE registration = 0;
    if (!m_pPropriety || !m_pPropriety->GetValue(PVT_BYTE_F, &registration)) return kNotAvailable;
    return registration != 0 ? "Without registration" : "With registration";
}

CString CChannel_Bin_KELVO5::UpstreamText(int k) const {
    // Only the KELVO1 record gives the upstream channels; the KELVO5 record answers without them.
    if (!dynamic_cast<CPropriety_Bin_KELVO1*>(m_pPropriety)) return kNotAvailable;
    char text[kUpstreamTextBytes + 1] = {};
    // The channel is added to the first item number, so the four upstream items must stay
    // consecutive. A null record has already been turned away, since the cast above gives null for
    // it.
    if (!m_pPropriety->GetValue(static_cast<BYTE>(PVT_UPSTREAM1 + k), text)) return kNotAvailable;
    return CString(text, static_cast<int>(strnlen(text, kUpstreamTextBytes)));
}

CString CChannel_Bin_KELVO5::LevelText(int k) const {
    // Four levels from a KELVO1 record, the first only from a KELVO5 record.
    const bool four = dynamic_cast<CPropriety_Bin_KELVO1*>(m_pPropriety) != nullptr;
    // Room for four big-endian words even where the record gives one. Level k lies at byte 2 * k,
    // so k must be 0 to 3; the callers pass nothing else.
    BYTE levels[2 * kTransmitLevels] = {};
    if (!m_pPropriety || (k > 0 && !four) || !m_pPropriety->GetValue(PVT_WORDS_30, levels)) return kNotAvailable;
    CString text;
    // Tenths: a word of 453 is shown as "45.3".
    text.Format("%4.1f", LoadBE16(levels + 2 * k) / 10.0);
    return text;
}

// Unlike the levels, the word is shown unscaled: the bytes 0x01 0xF4 give "500".
CString CChannel_Bin_KELVO5::WordText(BYTE item) const {
    BYTE value[2] = {};
    if (!m_pPropriety || !m_pPropriety->GetValue(item, value)) return kNotAvailable;
    CString text;
    text.Format("%d", LoadBE16(value));
    return text;
}

int CChannel_Bin_KELVO5::GetCableModemText(CString& text) {
    text.Empty();
    // Twelve calls answer 1; the thirteenth gives an empty text, answers 0 and rewinds. A caller
    // that stops earlier leaves the cursor in the middle of the list.
    if (m_byInfoLine >= kModemLines) {
        m_byInfoLine = 0;
        return 0;
    }
    // The cursor moves on here, before the switch, so the early return for a blank line cannot
    // repeat that line.
    const ModemLine& line = (m_nModelCode == kModel48 ? kModel48Lines : kOtherLines)[m_byInfoLine++];
    CString value;
    switch (line.value) {
        case ModemValue::kEmpty:
            return 1;
        case ModemValue::kStatus:
            value = StatusText();
            break;
        case ModemValue::kRegistration:
            // Registration depends on the status gate alone, as its own value feeds the second
            // gate; the results under default need both gates open.
            value = StatusGates() ? CString(kNotAvailable) : RegistrationText();
            break;
        default:
            if (StatusGates() || RegistrationGates()) {
                value = kNotAvailable;
            } else if (line.value == ModemValue::kUpstream) {
                value = UpstreamText(line.index);
            } else if (line.value == ModemValue::kLevel) {
                value = LevelText(line.index);
            } else {
                value = WordText(line.value == ModemValue::kLostPackets ? PVT_WORD_32 : PVT_WORD_34);
            }
            break;
    }
    text = CString::FromId(line.label) + ":  " + value;
    return 1;
}

// ---- Properties form ---------------------------------------------------------------------------

int CChannel_Bin_KELVO5::FillPropertiesForm(CWnd* form) {
    // The base fills the common fields first; if it answers 0, nothing here touches the form.
    if (!CChannel_Bin_K7::FillPropertiesForm(form)) return 0;
    form->SetDlgItemText(IDC_LOG_NAME, DataFileName());
    BYTE serial[4] = {};
    CString modemSerial = kNotAvailable;
    if (m_pPropriety && m_pPropriety->GetValue(PVT_VALUE_A, serial))
        modemSerial.Format("%lu", static_cast<unsigned long>(LoadBE32(serial)));
    form->SetDlgItemText(IDC_CM_SERIAL, modemSerial);
    form->SetDlgItemText(IDC_CM_STATUS, StatusText());
    form->SetDlgItemText(IDC_CM_REGISTRATION, StatusGates() ? CString(kNotAvailable) : RegistrationText());
    const bool gated = StatusGates() || RegistrationGates();
    // Tests the application's current model, whereas GetCableModemText goes by the model stored in
    // the record. For other models the upstream controls keep the visibility the form gave them.
    if (App() && App()->m_nModelCode == kModel48) {
        for (int k = 0; k < 4; ++k) {
            const UpstreamControls& controls = kUpstreamControls[k];
            for (int id : {controls.label, controls.field})
                if (CWnd* control = form->GetDlgItem(id)) control->ShowWindow(SW_SHOW);
            form->SetDlgItemText(controls.field, gated ? CString(kNotAvailable) : UpstreamText(k));
        }
    }
    CString levels = kNotAvailable;
    if (!gated) {
        // Joins four texts in one field. With a record that is not a KELVO1, the last three read
        // "NOT AVAILABLE" after the first level.
        levels = LevelText(0);
        for (int k = 1; k < kTransmitLevels; ++k) levels += "  -  " + LevelText(k);
    }
    form->SetDlgItemText(IDC_CM_TX_LEVELS, levels);
    form->SetDlgItemText(IDC_CM_LOST_PACKETS, gated ? CString(kNotAvailable) : WordText(PVT_WORD_32));
    form->SetDlgItemText(IDC_CM_LATENCY, gated ? CString(kNotAvailable) : WordText(PVT_WORD_34));
    return 1;
}

// ---- Reading the rows ----------------------------------------------------------------------------

int CChannel_Bin_KELVO5::ReadRowsFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    // Stays 1 when there is no instrument or its model is outside the family; no rows are read
    // then. Inside the family, a missing record or a buffer that cannot grow gives 0.
    int result = 1;
    if (instrument && InRanges(kFamilyModels, instrument->m_nModelCode)) {
        // The count may lie beyond the capacity the record gave: the buffer takes every row.
        result = m_pPropriety && EnsureSlots(static_cast<size_t>(std::max(m_wCount, m_wCapacity)) + 1)
                     ? instrument->ReadBlock2Items(m_pPropriety->GetFileNumber(), m_rows.data(), m_wCount)
                     : 0;
    }
    // Runs after every outcome, so the columns are rebuilt even when no rows were read.
    RebuildColumns();
    return result;
}
