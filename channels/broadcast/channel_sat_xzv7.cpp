/*
 * Keeps up to 100 satellite programmes in a fixed table, with a count that says how many of them
 * form the list. Programmes pass in and out as 12-byte records, which Encode and Decode translate,
 * and both instrument transfers use the same route through GetRecord and SetRecord. Inserting and
 * editing hand a programme to a modal dialog, then rotate the table so that the answer lands on
 * the number given there. The text methods turn codes into resource strings and lay them out in
 * columns whose widths come from the header strings. Storing writes the whole table whatever the
 * count, so the table part has one fixed length.
 */
#include "channels/broadcast/channel_sat_xzv7.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/memory_image.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/ui/controls.h"
#include "platform/ui/progress_dlg.h"

// Supplies the runtime class that the registrar below takes.
IMPLEMENT_SERIAL(CChannel_sat_xzv7, CObject, 3)

namespace {

constexpr BYTE kTypeSatXzv7 = 8;
// Constructed during static initialisation, so type code 8 is tied to the class before any record
// is made from its code.
const CChannelClassRegistrar kRegister(kTypeSatXzv7, RUNTIME_CLASS(CChannel_sat_xzv7));

constexpr UINT kIdModifyProgram = 21821;
constexpr UINT kIdWaitReading = 21448;
constexpr const char* kAddProgram = "Add Program";

// The blanks belong to the layout: GetRowText pads each cell to the length of its header and
// GetSeparatorLine draws as many dashes. Changing a text therefore changes the width of its
// column.
constexpr const char* kHeaders[] = {" Prg ",         " Polarization  ", " LNB Freq. ", " Frequency ",
                                    " Symbol Rate ", " FEC ",           " Standard ",  " Position "};

// Polarization: C band (LNB oscillator 5150 or 5950 MHz) knows two; the others by code.
constexpr WORD kCBandOscillators[] = {5150, 5950};
constexpr BYTE kCBandRightHand = 2;
constexpr UINT kIdLeftHand = 21510;
constexpr UINT kIdRightHand = 21511;
// The strings must stay consecutive, because PolarizationText adds the code to this id: code 12
// gives 21484, the last one before kIdDiseqc.
constexpr UINT kIdPolarizations = 21472;  // codes 0 to 12 in order
constexpr BYTE kLastPolarization = 12;
constexpr UINT kIdDiseqc = 21485;          // higher codes
constexpr int kPolarizationWidth = 15;
// FEC: codes 0 to 4 in order; code 3 of a DSS programme is 6/7.
constexpr UINT kIdFecs = 21491;
// Code 4 gives 21495. A higher code would run on into the DSS string at 21496, so FecText stops
// here.
constexpr BYTE kLastFec = 4;
constexpr BYTE kDssFecCode = 3;
constexpr UINT kIdDssFec = 21496;
constexpr UINT kIdDvb = 21489;
constexpr UINT kIdDss = 21490;

enum : int { IDC_TEXT1 = 1137, IDC_TEXT2 = 1138, IDC_VERSION = 1109 };
constexpr int kText1Chars = 12;
constexpr int kText2Chars = 16;

// Null both without an application state and without an instrument in it; the transfers test for
// this one case and answer 0.
CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

// Writes bytes 0 to 10 and leaves byte 11 of the target as it was. The position goes out as its
// 16-bit pattern: -192 becomes 0xFF40, stored as 40 FF.
void Encode(const CChannel_sat_xzv7::Programme& p, BYTE* e) {
    StoreLE16(e + 0, p.frequency);
    StoreLE16(e + 2, p.lnbOscillator);
    StoreLE16(e + 4, p.symbolRate);
    e[6] = p.polarization;
    e[7] = p.fec;
    StoreLE16(e + 8, static_cast<WORD>(p.position));
    e[10] = p.standard;
}

CChannel_sat_xzv7::Programme Decode(const BYTE* e) {
    // The cast to int16_t brings the sign back: 0xFF40 reads as -192 and not as 65344.
    return {.frequency = LoadLE16(e + 0),
            .lnbOscillator = LoadLE16(e + 2),
            .symbolRate = LoadLE16(e + 4),
            .polarization = e[6],
            .fec = e[7],
            .position = static_cast<int16_t>(LoadLE16(e + 8)),
            .standard = e[10]};
}

// Fills up with blanks on the right and never cuts: " 001" at width 5 gets one blank, and a text
// longer than the width keeps its length because the fill count stops at 0.
CString Padded(const CString& text, int width) {
    return text + CString(' ', std::max(0, width - text.GetLength()));
}

}  // namespace

CChannel_sat_xzv7::CChannel_sat_xzv7() { m_byTypeCode = kTypeSatXzv7; }

// ---- Stored form ---------------------------------------------------------------------------------

void CChannel_sat_xzv7::Serialize(CArchive& ar) {
    // The order from here on is the stored format: the base part, the single fields, the optional
    // property record, the table. Both branches must change together.
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Derived from the pointer at the moment of storing, since the flag tells the loading
        // branch whether a property record stands between the texts and the table.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_wCount << m_strStoredPath << m_bHasStoredPath << m_nPlanNumber << m_bHasPropriety << m_strVersion
           << m_strText1 << m_strText2;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        // Runs over all 100 slots and not up to the count, so the table takes 100 * 11 = 1100
        // bytes. Byte 11 of the interface layout has no field and is not stored.
        for (const Programme& p : m_programmes)
            ar << p.frequency << p.lnbOscillator << p.symbolRate << p.polarization << p.fec << p.position
               << p.standard;
        return;
    }
    // Read into a local, so that a count above 100 never reaches m_wCount, on which the other
    // methods rely as a bound.
    WORD count = 0;
    int hasPropriety = 0;
    ar >> count >> m_strStoredPath >> m_bHasStoredPath >> m_nPlanNumber >> hasPropriety >> m_strVersion >>
        m_strText1 >> m_strText2;
    if (count > kEntries) {
        // An archive need not have a file behind it; the path in the exception is then empty.
        CFile* file = ar.GetFile();
        throw CArchiveException(CArchiveException::badIndex, file ? file->GetFilePath() : CString());
    }
    // Drops a property record from before the load, which would otherwise survive when the stored
    // flag is 0.
    SetPropriety(nullptr);
    if (hasPropriety != 0) {
        // Attached before it is read, so that the record already holds it should reading throw.
        SetPropriety(new CPropriety);
        m_pPropriety->Serialize(ar);
    }
    for (Programme& p : m_programmes)
        ar >> p.frequency >> p.lnbOscillator >> p.symbolRate >> p.polarization >> p.fec >> p.position >> p.standard;
    // Taken over last: if reading the table throws, the earlier count still stands.
    m_wCount = count;
}

// ---- Entries -------------------------------------------------------------------------------------

void CChannel_sat_xzv7::SetCount(WORD count) {
    // Growing the list clears nothing. The slots that come into it show whatever they last held,
    // so callers fill them afterwards.
    if (count <= kEntries) m_wCount = count;
}

// Bounded by the table and not by the count: a copy may go to a slot behind the list and does not
// lengthen it.
void CChannel_sat_xzv7::CopyRecord(WORD from, WORD to) {
    if (from < kEntries && to < kEntries) m_programmes[to] = m_programmes[from];
}

int CChannel_sat_xzv7::GetRecord(WORD index, BYTE* destination) {
    if (!destination) return 0;
    // The record is cleared before the refusal, so a caller that ignores the 0 gets zeros and not
    // old bytes. On success byte 11 of the destination is left alone.
    if (index >= m_wCount) {
        std::memset(destination, 0, kEntrySize);
        return 0;
    }
    Encode(m_programmes[index], destination);
    return 1;
}

int CChannel_sat_xzv7::SetRecord(WORD index, const BYTE* source) {
    // Any slot of the table may be filled, also behind the count. The programme joins the list
    // only once SetCount covers it.
    if (!source || index >= kEntries) return 0;
    m_programmes[index] = Decode(source);
    return 1;
}

int CChannel_sat_xzv7::DeleteRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // Closes the gap by copying towards the front, which std::copy allows for overlapping ranges.
    // Deleting index 1 of 4 moves 2 and 3 to 1 and 2; slot 3 keeps its old content behind the new
    // count. For the last programme the range is empty.
    std::copy(m_programmes.begin() + index + 1, m_programmes.begin() + m_wCount, m_programmes.begin() + index);
    --m_wCount;
    return 1;
}

// Rotates just the stretch between the two places. In A B C D E, moving 4 to 1 gives A E B C D,
// and moving 0 to 3 gives B C D A E. Equal places change nothing. Neither index is checked, so
// both must lie inside the table.
void CChannel_sat_xzv7::MoveProgramme(int from, int to) {
    auto at = [this](int i) { return m_programmes.begin() + i; };
    if (to < from)
        std::rotate(at(to), at(from), at(from + 1));
    else if (to > from)
        std::rotate(at(from), at(from + 1), at(to + 1));
}

// ---- The programme dialog ------------------------------------------------------------------------

void CChannel_sat_xzv7::ToDialog(const Programme& programme, CModifyChannelSatOrbitalValues& values) {
    // Fills in the programme's own fields; caption, number and highest number depend on the
    // operation and are set by InsertRecord and EditRecord.
    values.frequency = programme.frequency;
    values.SetLnbOscillator(programme.lnbOscillator);
    values.symbolRate = programme.symbolRate;
    values.position = programme.position;
    values.polarization = programme.polarization;
    values.standard = programme.standard;
    values.fec = programme.fec;
}

// Brings the dialog's values back to the 16-bit and 8-bit fields of the table. The casts check no
// range.
CChannel_sat_xzv7::Programme CChannel_sat_xzv7::FromDialog(const CModifyChannelSatOrbitalValues& values) {
    Programme p;
    p.frequency = static_cast<WORD>(values.frequency);
    p.lnbOscillator = static_cast<WORD>(values.lnbOscillator);
    p.symbolRate = static_cast<WORD>(values.symbolRate);
    p.position = static_cast<int16_t>(values.position);
    // PolarizationText takes code 2 alone as right hand for C band, so any other code but 0 is
    // brought to 2 here.
    p.polarization = values.IsCBandLnb() && values.polarization != 0 ? kCBandRightHand
                                                                     : static_cast<BYTE>(values.polarization);
    p.standard = static_cast<BYTE>(values.standard);
    p.fec = static_cast<BYTE>(values.fec);
    return p;
}

int CChannel_sat_xzv7::InsertRecord(WORD index) {
    // Tested before the dialog opens, so nobody fills in a programme for which there is no slot.
    if (m_wCount >= kEntries) return 0;
    // The selected programme is the template; an empty list offers programme 1, cleared.
    const int k = std::min<int>(index, m_wCount - 1);
    CModifyChannelSatOrbitalValues values;
    values.caption = kAddProgram;
    ToDialog(k >= 0 ? m_programmes[static_cast<size_t>(k)] : Programme{}, values);
    values.number = k + 2;
    values.highest = m_wCount + 1;
    if (RunModifyChannelSatOrbitalDialog(values) != IDOK) return 0;
    // Numbers count from 1. One past the last programme is allowed, as the list is about to grow:
    // p equal to the count appends.
    const int p = values.number - 1;
    if (p < 0 || p > m_wCount) return 0;
    // The first slot behind the list is free. It is taken into the count, rotated to place p,
    // which shifts the programmes from p on by one, and then overwritten, so its old content does
    // not matter.
    const int last = m_wCount;
    SetCount(static_cast<WORD>(m_wCount + 1));
    MoveProgramme(last, p);
    m_programmes[static_cast<size_t>(p)] = FromDialog(values);
    return 1;
}

// Works like InsertRecord but without growing the list, so the highest number is the count itself
// and p must stay below it.
int CChannel_sat_xzv7::EditRecord(WORD index) {
    if (index >= m_wCount) return 0;
    CModifyChannelSatOrbitalValues values;
    values.caption = CString::FromId(kIdModifyProgram);
    ToDialog(m_programmes[index], values);
    values.number = index + 1;
    values.highest = m_wCount;
    if (RunModifyChannelSatOrbitalDialog(values) != IDOK) return 0;
    const int p = values.number - 1;
    if (p < 0 || p >= m_wCount) return 0;
    // The move comes first and the answer is then written at the new place. The other way round,
    // the answer would overwrite the programme that stands at p.
    MoveProgramme(index, p);
    m_programmes[static_cast<size_t>(p)] = FromDialog(values);
    return 1;
}

// ---- Texts ---------------------------------------------------------------------------------------

CString CChannel_sat_xzv7::PolarizationText(const Programme& programme) {
    // The oscillator decides before the code does: with 5150, code 0 is left hand, while with 9750
    // it is the first of the polarization strings. Outside C band, codes above 12 keep this DiSeqC
    // default.
    UINT id = kIdDiseqc;
    if (std::find(std::begin(kCBandOscillators), std::end(kCBandOscillators), programme.lnbOscillator) !=
        std::end(kCBandOscillators))
        id = programme.polarization == kCBandRightHand ? kIdRightHand : kIdLeftHand;
    else if (programme.polarization <= kLastPolarization)
        id = kIdPolarizations + programme.polarization;
    return CentredText(CString::FromId(id), kPolarizationWidth);
}

CString CChannel_sat_xzv7::FecText(const Programme& programme) {
    if (programme.fec > kLastFec) return CString();
    // Must come before the general lookup, which would give code 3 its DVB text 7/8.
    if (programme.standard != 0 && programme.fec == kDssFecCode) return CString::FromId(kIdDssFec);
    return CString::FromId(kIdFecs + programme.fec);
}

CString CChannel_sat_xzv7::StandardText(const Programme& programme) {
    return CString::FromId(programme.standard == 0 ? kIdDvb : kIdDss);
}

int CChannel_sat_xzv7::GetColumnHeader(int column, CString& text) {
    // A refused column leaves the caller's text untouched, unlike GetCellText, which empties it.
    if (column < 0 || column >= static_cast<int>(std::size(kHeaders))) return 0;
    text = kHeaders[column];
    return 1;
}

int CChannel_sat_xzv7::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    // The limit is the table, so rows from the count up to 99 still give the text of their slot.
    // An unknown column of such a row gives an empty text and 1.
    if (row >= kEntries) return 0;
    const Programme& p = m_programmes[row];
    switch (column) {
        case 0:
            text.Format(" %03d", row + 1);
            break;
        case 1:
            text = PolarizationText(p);
            break;
        case 2:
            // The cells carry no leading blank; GetRowText formats the same values with one, to
            // stand clear of the column border.
            text.Format("%-5d ", p.lnbOscillator);
            break;
        case 3:
            text.Format("%-5d ", p.frequency);
            break;
        case 4:
            text.Format("%-5d ", p.symbolRate);
            break;
        case 5:
            text = FecText(p);
            break;
        case 6:
            text = StandardText(p);
            break;
        case 7:
            text.Format("%-2d ", p.position);
            break;
        default:
            break;
    }
    return 1;
}

int CChannel_sat_xzv7::GetSeparatorLine(CString& text) {
    text = "+";
    for (const char* header : kHeaders) text += CString('-', static_cast<int>(std::strlen(header))) + "+";
    return 1;
}

int CChannel_sat_xzv7::GetHeaderLine(CString& text) {
    text = "!";
    for (const char* header : kHeaders) text += CString(header) + "!";
    return 0;
}

int CChannel_sat_xzv7::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= kEntries) return 0;
    const Programme& p = m_programmes[row];
    // The codes' texts come without a leading blank and may be shorter than their header, so every
    // cell is padded below to line up with the header and separator lines.
    CString cells[std::size(kHeaders)];
    cells[0].Format(" %03d", row + 1);
    cells[1] = PolarizationText(p);
    cells[2].Format(" %-5d ", p.lnbOscillator);
    cells[3].Format(" %-5d ", p.frequency);
    cells[4].Format(" %-5d ", p.symbolRate);
    cells[5] = FecText(p);
    cells[6] = StandardText(p);
    cells[7].Format(" %-2d ", p.position);
    text = "!";
    for (size_t c = 0; c < std::size(kHeaders); ++c)
        text += Padded(cells[c], static_cast<int>(std::strlen(kHeaders[c]))) + "!";
    return 1;
}

int CChannel_sat_xzv7::GetInfoLine(CString& text) {
    // Two calls make one pass: 1 says that another line follows, 0 that this was the last. The
    // position is kept in the object, so a caller that stops after the first line leaves the next
    // one starting with text 2.
    if (m_nInfoLine == 0) {
        text = m_strText1 + m_strVersion;
        m_nInfoLine = 1;
        return 1;
    }
    text = m_strText2;
    m_nInfoLine = 0;
    return 0;
}

CString CChannel_sat_xzv7::GetExportText() {
    CString text;
    text.Format("%s%s\n%s\n\n", m_strText1.GetString(), m_strVersion.GetString(), m_strText2.GetString());
    return text;
}

int CChannel_sat_xzv7::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    for (const auto& [id, text, limit] : {std::tuple{IDC_TEXT1, m_strText1, kText1Chars},
                                          std::tuple{IDC_TEXT2, m_strText2, kText2Chars}}) {
        // The cast gives null for a missing control as well as for one that is no edit field, and
        // that text is then skipped.
        if (auto* edit = dynamic_cast<CEdit*>(form->GetDlgItem(id))) {
            edit->SetWindowText(text);
            edit->LimitText(limit);
        }
    }
    if (CWnd* version = form->GetDlgItem(IDC_VERSION)) version->SetWindowText(m_strVersion);
    return 1;
}

int CChannel_sat_xzv7::SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines,
                                  CString customer, CString notes, CString secondText) {
    m_strText1 = modelText;
    m_strText2 = customer;
    m_strVersion = notes;
    return 1;
}

// ---- Transfers -----------------------------------------------------------------------------------

int CChannel_sat_xzv7::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    // From here on each way out has to call RestoreBaud, or the connection would stay at the fast
    // rate.
    instrument->SetFastBaud();
    if (!instrument->OpenSatChannelList()) {
        instrument->RestoreBaud();
        return 0;
    }
    CProgressDlg progress;
    progress.Show(kIdWaitReading);
    int result = instrument->ReadSatChannel();
    const WORD count = instrument->GetSatChannelCount();
    progress.SetRange(count);
    // More programmes than the table holds: nothing of them is taken.
    if (count > kEntries) result = 0;
    if (result) {
        // Cannot be refused, as the count was checked above. The list is touched only from here
        // on, after the read has succeeded.
        SetCount(count);
        for (WORD i = 0; i < count; ++i) {
            SetRecord(i, instrument->m_satChannelTable[i]);
            progress.Step();
        }
    }
    progress.Close();
    instrument->RestoreBaud();
    return result;
}

int CChannel_sat_xzv7::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    instrument->SetFastBaud();
    // The count fits a BYTE because it never exceeds 100. The instrument has to accept it before
    // the table is filled.
    if (!instrument->SetSatChannelCount(static_cast<BYTE>(m_wCount))) {
        instrument->RestoreBaud();
        return 0;
    }
    // WriteSatChannel is given just the two texts, so the programmes must already be in the
    // instrument's table. Byte 11 of each row keeps what the table had there.
    for (WORD i = 0; i < m_wCount; ++i) GetRecord(i, instrument->m_satChannelTable[i]);
    const int result = instrument->WriteSatChannel(m_strText1, m_strText2);
    instrument->RestoreBaud();
    return result;
}
