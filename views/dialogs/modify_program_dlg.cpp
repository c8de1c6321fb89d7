/*
 * Joins the shared programme form model to the controls of seven dialog templates. A control's
 * notification goes through the message map to a handler of the model, which answers through the
 * surface methods near the end; those find controls by id, and the list methods do nothing when a
 * template lacks the list. Values cross between controls and model in DoDataExchange, which
 * Exchange starts. The derived classes add only a template id and a member description. A flag
 * stays set until opening is finished and during later writes, so that the form's own text is not
 * taken for typing.
 */
#include "views/dialogs/modify_program_dlg.h"

#include <cstdlib>

#include "channels/custom/custom_program.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

using namespace modify_program;

IMPLEMENT_DYNAMIC(CModifyProgramDlg, CDialog)
IMPLEMENT_DYNAMIC(CModifyProgramFecDlg, CModifyProgramDlg)
IMPLEMENT_DYNAMIC(CModifyProgramTerDlg, CModifyProgramDlg)
IMPLEMENT_DYNAMIC(CModifyProgramTiltDlg, CModifyProgramDlg)
IMPLEMENT_DYNAMIC(CModifyProgramTiltSatDlg, CModifyProgramDlg)
IMPLEMENT_DYNAMIC(CModifyProgramIsiDlg, CModifyProgramDlg)
IMPLEMENT_DYNAMIC(CModifyProgramTerSatDlg, CModifyProgramDlg)

// One map for the family: a member whose form lacks a control never hears from it.
BEGIN_MESSAGE_MAP(CModifyProgramDlg, CDialog)
    ON_CBN_SELCHANGE(kIdcMode, &CModifyProgramDlg::OnModeChange)
    ON_BN_CLICKED(kIdcOk, &CModifyProgramDlg::OnOkButton)
    ON_EN_KILLFOCUS(kIdcFrequency, &CModifyProgramDlg::OnFrequencyKillFocus)
    ON_CBN_SELCHANGE(kIdcChannel, &CModifyProgramDlg::OnChannelChange)
    ON_EN_KILLFOCUS(kIdcNumber, &CModifyProgramDlg::OnProgramNumberKillFocus)
    ON_CBN_SELCHANGE(kIdcCountry, &CModifyProgramDlg::OnCountryChange)
    ON_EN_KILLFOCUS(kIdcLocalOsc, &CModifyProgramDlg::OnLocalOscKillFocus)
    ON_EN_CHANGE(kIdcLocalOsc, &CModifyProgramDlg::OnLocalOscChange)
    ON_EN_KILLFOCUS(kIdcParameter, &CModifyProgramDlg::OnParameterKillFocus)
    ON_CBN_SELCHANGE(kIdcPolarisation, &CModifyProgramDlg::OnPolarisationChange)
    ON_CBN_SELCHANGE(kIdcParameterList, &CModifyProgramDlg::OnReread)
    ON_CBN_SELCHANGE(kIdcType, &CModifyProgramDlg::OnTypeChange)
    ON_CBN_SELCHANGE(kIdcFec, &CModifyProgramDlg::OnReread)
    ON_CBN_SELCHANGE(kIdcDiseqc, &CModifyProgramDlg::OnReread)
    ON_CBN_SELCHANGE(kIdcTilt, &CModifyProgramDlg::OnTiltChange)
END_MESSAGE_MAP()

CModifyProgramDlg::CModifyProgramDlg(CWnd* parent) : CModifyProgramDlg(IDD, ReferenceMember(), parent) {}

// The public constructors all end here. The form receives this object as its surface before any
// window exists, so filling controls has to wait for OnInitDialog.
CModifyProgramDlg::CModifyProgramDlg(UINT templateId, const ProgramMember& member, CWnd* parent)
    : CDialog(templateId, parent), form(member, *this) {}

CModifyProgramFecDlg::CModifyProgramFecDlg(CWnd* parent) : CModifyProgramDlg(IDD, FecMember(), parent) {}

CModifyProgramTerDlg::CModifyProgramTerDlg(CWnd* parent) : CModifyProgramDlg(IDD, TerrestrialMember(), parent) {}

CModifyProgramTiltDlg::CModifyProgramTiltDlg(CWnd* parent) : CModifyProgramDlg(IDD, TiltMember(), parent) {}

CModifyProgramTiltSatDlg::CModifyProgramTiltSatDlg(CWnd* parent) : CModifyProgramDlg(IDD, TiltSatMember(), parent) {}

CModifyProgramIsiDlg::CModifyProgramIsiDlg(CWnd* parent) : CModifyProgramDlg(IDD, IsiMember(), parent) {}

CModifyProgramTerSatDlg::CModifyProgramTerSatDlg(CWnd* parent) : CModifyProgramDlg(IDD, TerSatMember(), parent) {}

void CModifyProgramDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    ProgramValues& v = form.values;
    // The Mode list's entries carry the mode numbers.
    if (dx->m_bSaveAndValidate) {
        // -1 means no such list or no selection; the stored mode then survives.
        const int mode = SelectedValue(kIdcMode);
        if (mode >= 0) v.mode = mode;
    } else if (CComboBox* modes = Combo(kIdcMode)) {
        // Position and mode number need not agree: the FEC form lists just two modes, with QPSK at
        // position 1. A mode without an entry leaves -1, which clears the selection.
        int position = -1;
        for (int i = 0; i < modes->GetCount(); ++i)
            if (static_cast<int>(modes->GetItemData(i)) == v.mode) position = i;
        modes->SetCurSel(position);
    }
    DDX_CBIndexKeep(dx, kIdcType, v.type);
    DDX_CBIndexKeep(dx, kIdcChannel, v.channel);
    DDX_CBIndexKeep(dx, kIdcCountry, v.country);
    DDX_CBIndexKeep(dx, kIdcDiseqc, v.diseqc);
    DDX_CBIndexKeep(dx, kIdcParameterList, v.parameterIndex);
    // One id: the ISI list of the ISI member, the FEC list of the FEC member.
    if (!form.Member().isiModels.empty())
        DDX_CBIndexKeep(dx, kIdcIsi, v.isi);
    else if (GetDlgItem(kIdcFec))
        DDX_CBIndexKeep(dx, kIdcFec, v.fecIndex);
    if (GetDlgItem(kIdcTilt)) DDX_CBIndexKeep(dx, kIdcTilt, v.tilt);
    DDX_TextKeep(dx, kIdcFrequency, v.frequencyMHz);
    DDX_TextKeep(dx, kIdcLocalOsc, v.localOscMHz);
    DDX_TextKeep(dx, kIdcParameter, v.parameter);
    DDX_Text(dx, kIdcMax, v.maxPrograms);
    DDX_Text(dx, kIdcNumber, v.programNumber);
    DDX_Text(dx, kIdcName, v.name);
    // Every family's programme record keeps 8 name characters: the field takes them all, no more.
    DDV_MaxChars(dx, v.name, kProgramNameChars);
    DDX_Text(dx, kIdcParameterLabel, v.parameterCaption);
    DDX_Text(dx, kIdcPolarisationLabel, v.polarisationCaption);
    if (!form.Member().layerModels.empty()) DDX_Text(dx, kIdcDiseqcLabel, v.diseqcCaption);
}

// The base call runs the first exchange before form.OnInitDialog has set up the form. The flag is
// cleared last, otherwise text written while opening would reach OnLocalOscChange as if typed.
BOOL CModifyProgramDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* name = dynamic_cast<CEdit*>(GetDlgItem(kIdcName))) name->LimitText(kProgramNameChars);
    form.OnInitDialog();
    m_writing = false;
    return TRUE;
}

// The base method is not called, because it would close the dialog.
void CModifyProgramDlg::OnOK() { form.Reread(); }

// A field emptied or half typed ("-") is left alone until it reads as a number: reading it would
// prompt on every keystroke.
void CModifyProgramDlg::OnLocalOscChange() {
    if (m_writing) return;
    CString text;
    GetDlgItemText(kIdcLocalOsc, text);
    const char* begin = text;
    char* end = nullptr;
    // strtod leaves end at the start when it finds no number. While 9750 is being typed, 9, 97 and
    // 975 are numbers already, so the form hears each of them.
    std::strtod(begin, &end);
    if (end == begin) return;
    form.OnLocalOscChange();
}

// ---- CProgramFormSurface ----

CComboBox* CModifyProgramDlg::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

// A read can fail in validation, and the caller learns it from the result. A write puts the flag
// back to its former value instead of false, so a write during opening does not end the protection
// early.
bool CModifyProgramDlg::Exchange(bool read) {
    if (read) return UpdateData(TRUE) != FALSE;
    const bool writing = m_writing;
    m_writing = true;
    UpdateData(FALSE);
    m_writing = writing;
    return true;
}

void CModifyProgramDlg::Show(int id, bool shown) { ShowControl(this, id, shown); }

void CModifyProgramDlg::Enable(int id, bool enabled) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enabled ? TRUE : FALSE);
}

void CModifyProgramDlg::ResetList(int id) {
    if (CComboBox* list = Combo(id)) list->ResetContent();
}

// The value goes to the position AddString returns, which holds even if the list sorts its
// entries.
void CModifyProgramDlg::AddEntry(int id, const CString& text, int value) {
    if (CComboBox* list = Combo(id)) list->SetItemData(list->AddString(text), static_cast<DWORD_PTR>(value));
}

int CModifyProgramDlg::EntryCount(int id) const {
    const CComboBox* list = Combo(id);
    return list ? list->GetCount() : 0;
}

void CModifyProgramDlg::SelectEntry(int id, int position) {
    if (CComboBox* list = Combo(id)) list->SetCurSel(position);
}

// Gives the value stored with the entry, not its position. -1 stands for a missing list or no
// selection, so it cannot serve as an entry value.
int CModifyProgramDlg::SelectedValue(int id) const {
    const CComboBox* list = Combo(id);
    const int position = list ? list->GetCurSel() : -1;
    return position < 0 ? -1 : static_cast<int>(list->GetItemData(position));
}

void CModifyProgramDlg::SetTitle(const CString& title) { SetWindowText(title); }

void CModifyProgramDlg::ReportError(const CString& text) { AfxMessageBox(text, MB_ICONERROR); }

// Ends the dialog directly, as OnOK here only re-reads.
void CModifyProgramDlg::Close() { EndDialog(IDOK); }
