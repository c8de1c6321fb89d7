/*
 * Holds a fixed set of thirteen text lines and presents them through the general channel interface
 * as a one-column list. Construction fills the lines from the template; afterwards the edit
 * dialog, SetRecord, an archive or an upload can replace them. Because the number of lines never
 * changes, the line operations check their index instead of a count. Transfers pass the whole
 * array to or from the instrument, with the name kept in the property record.
 */
#include "channels/broadcast/channel_user_data.h"

#include <algorithm>
#include <cstring>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/installer_template.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/ui/controls.h"
#include "platform/ui/dc.h"

IMPLEMENT_SERIAL(CChannel_UserData, CObject, 2)

namespace {

constexpr BYTE kTypeCode = 15;
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_UserData));

// The whole line array is handed to the instrument and filled from the template without a length,
// so the three sizes must agree or those copies would run past an end.
static_assert(CChannel_UserData::kLines == CInstrument::kUserDataLines);
static_assert(CChannel_UserData::kLines == kInstallerTemplateLines);

constexpr const char* kTitle = "Installer Description";
constexpr int kTitleMargin = 50;
// Index 11 is the twelfth line, which leaves the thirteenth out of DeleteRecord's reach.
constexpr int kLastClearable = 11;

// Properties form 206.
constexpr int IDC_USERDATA_NAME = 1124;
constexpr int kFormNameChars = 8;

// The print font.
constexpr int kFontHeight = -12;
constexpr int kFontWeight = 400;
constexpr BYTE kRomanFamily = 0x10;
constexpr const char* kFontFace = "Courier New";

// Answers null both before the application state exists and while it has no instrument; the
// transfers turn that into 0.
CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

}  // namespace

CChannel_UserData::CChannel_UserData() {
    m_byTypeCode = kTypeCode;
    SetTemplate();
}

CChannel_UserData::CChannel_UserData(CPropriety* propriety) : CChannel_UserData() { SetPropriety(propriety); }

CChannel_UserData::CChannel_UserData(WORD) : CChannel_UserData() {}

void CChannel_UserData::SetTemplate() { std::copy(kInstallerTemplate.begin(), kInstallerTemplate.end(), m_lines.begin()); }

void CChannel_UserData::SetLine(int index, const CString& text) {
    if (IsLine(index)) m_lines[static_cast<size_t>(index)] = text;
}

void CChannel_UserData::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        for (const CString& line : m_lines) ar << line;
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_bHasPropriety;
        // The property record follows its flag in the archive, so loading must create the object
        // before it can read its own part. With flag 0 nothing follows.
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        return;
    }
    for (CString& line : m_lines) ar >> line;
    int hasPropriety = 0;
    ar >> hasPropriety;
    SetPropriety(hasPropriety != 0 ? new CPropriety : nullptr);
    if (m_pPropriety) m_pPropriety->Serialize(ar);
}

// ---- Lines -------------------------------------------------------------------------------------

int CChannel_UserData::EditRecord(WORD index) {
    if (!IsLine(index)) return 0;
    CModifyUserStringValues values;
    // The dialog works on a copy, so cancelling leaves the line unchanged and answers 0.
    GetInstallerLine(index, values.line);
    if (RunModifyUserStringDialog(values) != IDOK) return 0;
    SetLine(index, values.line);
    return 1;
}

void CChannel_UserData::CopyRecord(WORD from, WORD to) {
    if (IsLine(from) && IsLine(to)) std::swap(m_lines[from], m_lines[to]);
}

int CChannel_UserData::GetRecord(WORD index, BYTE* destination) {
    if (!destination || !IsLine(index)) return 0;
    const CString& line = m_lines[index];
    // Leaves room for the terminator: a 45-character line is cut to 38 characters plus one zero
    // byte. The rest of the 39 bytes is zeroed too, so the destination must hold the full record
    // size.
    const auto length = static_cast<size_t>(std::min(line.GetLength(), kRecordSize - 1));
    std::memcpy(destination, line.GetString(), length);
    std::fill(destination + length, destination + kRecordSize, 0);
    return 1;
}

int CChannel_UserData::SetRecord(WORD index, const BYTE* source) {
    if (!source || !IsLine(index)) return 0;
    const auto* text = reinterpret_cast<const char*>(source);
    // strnlen stops at 39 bytes, so a source without a terminator is not read beyond the record
    // and gives a 39-character line.
    m_lines[index] = CString(text, static_cast<int>(strnlen(text, kRecordSize)));
    return 1;
}

int CChannel_UserData::DeleteRecord(WORD index) {
    if (index > kLastClearable) return 0;
    // Only the text goes; the later lines do not move up, because each line keeps its position.
    m_lines[index].Empty();
    return 1;
}

void CChannel_UserData::GetInstallerLine(int index, CString& text) {
    text = IsLine(index) ? m_lines[static_cast<size_t>(index)] : CString();
}

// ---- Texts -------------------------------------------------------------------------------------

int CChannel_UserData::GetColumnHeader(int, CString& text) {
    const CString margin(' ', kTitleMargin);
    // Fifty spaces on each side of the 21-character title make a header 121 characters wide.
    text = margin + kTitle + margin;
    return 1;
}

int CChannel_UserData::GetCellText(WORD row, int, CString& text) { return GetRowText(row, text); }

int CChannel_UserData::GetHeaderLine(CString& text) {
    text = kTitle;
    return 0;
}

int CChannel_UserData::GetRowText(WORD row, CString& text) {
    // A row outside the thirteen lines gives an empty text as well as the answer 0.
    GetInstallerLine(row, text);
    return IsLine(row) ? 1 : 0;
}

CString CChannel_UserData::GetExportText() { return "NAME: " + GetName() + "\n"; }

CFont* CChannel_UserData::GetPrintFont() {
    // A new font is allocated on each call and ownership passes to the caller. The negative height
    // asks for character height rather than cell height.
    auto* font = new CFont;
    font->CreateFont(kFontHeight, 0, 0, 0, kFontWeight, 0, 0, 0, 0, 0, 0, 0, kRomanFamily, kFontFace);
    return font;
}

int CChannel_UserData::FillPropertiesForm(CWnd* form) {
    if (!form) return 0;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_USERDATA_NAME))) {
        name->SetWindowText(m_pPropriety ? m_pPropriety->GetName() : CString());
        // The limit applies to typing only, so a longer name already placed in the field stays
        // whole.
        name->LimitText(kFormNameChars);
    }
    return 1;
}

// ---- Transfers -----------------------------------------------------------------------------

int CChannel_UserData::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    const CString name = m_pPropriety->GetName();
    // An erase needs only the file number, while a write passes the name and all the lines.
    if (IsMarkedForErase()) return instrument->EraseUserData(m_pPropriety->GetFileNumber());
    return instrument->WriteUserData(name, m_lines.data());
}

int CChannel_UserData::UploadFromInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument || !m_pPropriety) return 0;
    CString name;
    // Starts from the present lines, so an entry the read does not fill keeps its text. The lines
    // and the name are taken over together, only after a successful answer.
    std::array<CString, kLines> lines = m_lines;
    const int answer = instrument->ReadUserData(name, lines.data());
    if (!answer) return 0;
    m_lines = lines;
    m_pPropriety->SetName(name);
    return answer;
}
