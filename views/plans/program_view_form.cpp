// The channel-plan view's handlers of its properties bar: each writes the change straight into
// the record, its property record or the document, and marks the document modified.
#include <cstdlib>
#include <iterator>
#include <utility>

#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/installer_template.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/base/messagebox.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_bar.h"
#include "views/plans/program_view.h"
#include "views/plans/properties_bar_host.h"

namespace {

constexpr UINT kIdsNotAnExistingProgram = 21872;  // "... from active plan!\nFrom 1 to "
// The KELVO header begins with the name in this many bytes. A shorter name is padded with zeros,
// and a name of 17 or more characters fills them all without a terminating zero.
constexpr int kKelvoNameField = 17;
// Under this plan type a new first audio choice is also written into every entry, not only into
// the property record.
constexpr BYTE kPlanTypeWithEntryNibbles = 29;


// The static inside the function is created on first use, so a dialog can be registered during
// static initialisation of another file. Returning a reference lets the registration assign to it.
InstallerInfoDialog& InstallerDialog() {
    static InstallerInfoDialog dialog = nullptr;
    return dialog;
}

}  // namespace

void RegisterInstallerInfoDialog(InstallerInfoDialog dialog) { InstallerDialog() = dialog; }

// Without a registered dialog the text is dropped silently.
void ShowInstallerInfo(const CString& text) {
    if (InstallerInfoDialog dialog = InstallerDialog()) dialog(text);
}

void CProgramView::MarkModified() {
    if (CPlanRecordDoc* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
}

// CB_ERR stands both for a missing bar or combo and for a combo without a selection, so callers
// cannot tell these apart.
int CProgramView::BarSelection(int id) const {
    auto* combo = m_pPropertiesBar ? dynamic_cast<CComboBox*>(m_pPropertiesBar->GetDlgItem(id)) : nullptr;
    return combo ? combo->GetCurSel() : CB_ERR;
}

CString CProgramView::BarText(int id) const {
    CString text;
    if (m_pPropertiesBar) m_pPropertiesBar->GetDlgItemText(id, text);
    return text;
}

// The text is stored even when it is unchanged, but only a difference marks the document. The
// comparison comes before the store, which overwrites the value the caller read as held.
void CProgramView::TextToRecord(int id, const CString& held, const std::function<void(const CString&)>& store) {
    const CString text = BarText(id);
    if (text != held) MarkModified();
    store(text);
    Invalidate();
}

void CProgramView::NameToRecord(const CString& text) {
    CProgram* record = GetRecord();
    if (!record) return;
    // Read before SetName, because without a property record this is the only old value left to
    // compare with. When there is a property record, its own name decides whether the document
    // counts as modified.
    const CString before = record->GetName();
    record->SetName(text);
    CPropriety* propriety = record->GetPropriety();
    if (text != (propriety ? propriety->GetName() : before)) MarkModified();
    if (propriety) propriety->SetName(text);
    Invalidate();
}

// ---- Measurement tables ----

void CProgramView::OnChangeCustomer() {
    if (CProgram* record = GetRecord())
        TextToRecord(IDC_BAR_CUSTOMER, record->GetCustomer(), [record](const CString& t) { record->SetCustomer(t); });
}

// Edits the same customer field as the handler above, through another control of the bar.
void CProgramView::OnChangeLoggerCustomer() {
    if (CProgram* record = GetRecord())
        TextToRecord(IDC_BAR_LOGGER_CUSTOMER, record->GetCustomer(),
                     [record](const CString& t) { record->SetCustomer(t); });
}

void CProgramView::OnChangeNotes() {
    if (CProgram* record = GetRecord())
        TextToRecord(IDC_BAR_NOTES, record->GetNotes(), [record](const CString& t) { record->SetNotes(t); });
}

void CProgramView::OnChangeLoggerNotes() {
    if (CProgram* record = GetRecord())
        TextToRecord(IDC_BAR_LOGGER_NOTES, record->GetNotes(), [record](const CString& t) { record->SetNotes(t); });
}

void CProgramView::OnSelLevelUnit() {
    // The unit belongs to the view and not to the plan, so the document is not marked. Only the
    // rows are rebuilt, to show the levels in the new unit.
    m_nLevelUnit = BarSelection(IDC_BAR_UNIT);
    FillList();
}

// The leading :: is needed: without it the name would find this member and the call would recurse.
BOOL CProgramView::IsInstallerTemplate(const CStringArray& lines) { return ::IsInstallerTemplate(lines) ? TRUE : FALSE; }

void CProgramView::OnInstallerInfo() {
    CProgram* record = GetRecord();
    if (!record) return;
    CStringArray lines;
    record->GetInstallerLines(lines);
    CString text;
    if (IsInstallerTemplate(lines)) {
        text = "  There're no Info About Installer  ";
    } else {
        // Joins the lines with line breaks but without a trailing one: A, B, C gives "A\nB\nC",
        // and no lines give an empty text. The copy CString(text) is passed because Format writes
        // into text while its arguments are still being read.
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
            if (i == 0) text = lines[0];
            else text.Format("%s\n%s", CString(text).GetString(), lines[i].GetString());
        }
    }
    ShowInstallerInfo(text);
}

// ---- Names ----

void CProgramView::OnChangeUserDataName() { NameToRecord(BarText(IDC_BAR_USER_DATA_NAME)); }

void CProgramView::OnChangeChPlanName() { NameToRecord(BarText(IDC_BAR_CH_PLAN_NAME)); }

void CProgramView::OnChangePlanKelvoName() {
    const CString text = BarText(IDC_BAR_KELVO_NAME);
    NameToRecord(text);
    auto* plan = dynamic_cast<CChannel_PlanKELVO*>(GetRecord());
    if (!plan) return;
    // The header is written in place through this pointer, after NameToRecord has handled the
    // record, its property record and the modified flag.
    BYTE* field = plan->GetPlanHeader();
    for (int i = 0; i < kKelvoNameField; ++i)
        field[i] = i < text.GetLength() ? static_cast<BYTE>(text[i]) : 0;
}

// ---- Standard plans ----

void CProgramView::OnSelPropertyValue(int id, BYTE item) {
    // The choice goes into the property record first. The record then reloads itself from there,
    // and the rows are rebuilt last so that they show the reloaded values.
    CProgram* record = GetRecord();
    CPropriety* propriety = record ? record->GetPropriety() : nullptr;
    if (!propriety) return;
    const int selection = BarSelection(id);
    MarkModified();
    BYTE value = static_cast<BYTE>(selection);
    propriety->SetValue(item, &value);
    // Tests the control and not the item, so IDC_BAR_MEM_AUDIO1, which writes the same item 0,
    // leaves the entries alone.
    if (id == IDC_BAR_AUDIO1 && GetDocument()->m_byPlanType == kPlanTypeWithEntryNibbles)
        for (WORD i = 0; i < propriety->GetCount(); ++i) record->SetEntryNibble(i, value);
    if (id == IDC_BAR_COUNTRY) {
        // The country brings its carriers and standard; the disabled combos show them.
        const std::pair<BYTE, int> derived[] = {{0, IDC_BAR_MEM_AUDIO1}, {1, IDC_BAR_MEM_AUDIO2}, {2, IDC_BAR_MEM_STANDARD}};
        // Read back only after the country was stored above. Items 0, 1 and 2 are the same ones
        // the audio and standard handlers write.
        for (const auto& [valueItem, control] : derived) {
            BYTE derivedValue = 0;
            propriety->GetValue(valueItem, &derivedValue);
            if (auto* combo = dynamic_cast<CComboBox*>(m_pPropertiesBar->GetDlgItem(control))) combo->SetCurSel(derivedValue);
        }
    }
    record->LoadFromPropriety();
    // The first standard in the combo has no use for the second audio choice, so its label and
    // combo are hidden; any other index shows them again.
    if (id == IDC_BAR_STANDARD)
        for (int control : {IDC_BAR_AUDIO2_LABEL, IDC_BAR_AUDIO2})
            if (CWnd* w = m_pPropertiesBar->GetDlgItem(control)) w->ShowWindow(selection == 0 ? SW_HIDE : SW_SHOW);
    FillList();
}

// The second argument is the property item: 0 and 1 for audio, 2 for the standard, 4 for the
// country.
void CProgramView::OnSelAudio1() { OnSelPropertyValue(IDC_BAR_AUDIO1, 0); }
void CProgramView::OnSelAudio2() { OnSelPropertyValue(IDC_BAR_AUDIO2, 1); }
void CProgramView::OnSelStandard() { OnSelPropertyValue(IDC_BAR_STANDARD, 2); }
void CProgramView::OnSelCountry() { OnSelPropertyValue(IDC_BAR_COUNTRY, 4); }
void CProgramView::OnSelMemAudio1() { OnSelPropertyValue(IDC_BAR_MEM_AUDIO1, 0); }
void CProgramView::OnSelMemAudio2() { OnSelPropertyValue(IDC_BAR_MEM_AUDIO2, 1); }
void CProgramView::OnSelMemStandard() { OnSelPropertyValue(IDC_BAR_MEM_STANDARD, 2); }

void CProgramView::OnSelChPlanNumber() {
    CProgram* record = GetRecord();
    if (!record) return;
    MarkModified();
    // Goes to the record itself, with no reload or list rebuild, unlike OnSelPropertyFileNumber,
    // which stores the number in the property record.
    record->SetFileNumber(BarSelection(IDC_BAR_CH_PLAN_NUMBER));
}

// ---- KELVO plans ----

void CProgramView::OnSelPropertyFileNumber(int id) {
    CProgram* record = GetRecord();
    CPropriety* propriety = record ? record->GetPropriety() : nullptr;
    if (!propriety) return;
    MarkModified();
    propriety->SetFileNumber(static_cast<BYTE>(BarSelection(id)));
    record->LoadFromPropriety();
    FillList();
}

void CProgramView::OnSelPlanKelvoNumber() { OnSelPropertyFileNumber(IDC_BAR_KELVO_NUMBER); }

void CProgramView::OnSelPlanKelvoHeader(int id, int headerPosition) {
    auto* plan = dynamic_cast<CChannel_PlanKELVO*>(GetRecord());
    if (!plan) return;
    MarkModified();
    // The header byte has to be in place before the reload and the rebuild that follow.
    plan->GetPlanHeader()[headerPosition] = static_cast<BYTE>(BarSelection(id));
    plan->LoadFromPropriety();
    FillList();
}

void CProgramView::OnSelPlanKelvoAudio1() {
    OnSelPlanKelvoHeader(IDC_BAR_KELVO_AUDIO1, CChannel_PlanKELVO::kHeaderSound1);
}
void CProgramView::OnSelPlanKelvoAudio2() {
    OnSelPlanKelvoHeader(IDC_BAR_KELVO_AUDIO2, CChannel_PlanKELVO::kHeaderSound2);
}
void CProgramView::OnSelPlanKelvoStandard() {
    OnSelPlanKelvoHeader(IDC_BAR_KELVO_STANDARD, CChannel_PlanKELVO::kHeaderColour);
}

// Runs on each change of the text, so it rejects only numbers outside 0 to the count. With 10
// programmes, typing 12 shows the message and puts the stored number back. The guard is TRUE while
// the user's edits are to be handled and FALSE while the handler itself writes the field.
void CProgramView::OnChangePlanProgramme(int id, int headerPosition, BOOL& guard) {
    auto* plan = dynamic_cast<CChannel_PlanKELVO*>(GetRecord());
    if (!guard || !plan) return;
    const double value = std::atof(BarText(id).GetString());
    const int count = plan->GetCount();
    // Zero passes here because atof also gives 0 for a field that is still empty.
    if (value >= 0 && value <= count) return;  // left for the focus loss
    CString message;
    message.Format("%s%3d", CString::FromId(kIdsNotAnExistingProgram).GetString(), count);
    AfxMessageBox(message, MB_OK);
    CString stored;
    // The header holds the index from 0, while the field shows the number from 1.
    stored.Format("%d", plan->GetPlanHeader()[headerPosition] + 1);
    guard = FALSE;
    m_pPropertiesBar->SetDlgItemText(id, stored);
    guard = TRUE;
    Invalidate();
}

void CProgramView::OnKillFocusPlanProgramme(int id, int headerPosition, BOOL& guard) {
    auto* plan = dynamic_cast<CChannel_PlanKELVO*>(GetRecord());
    if (!guard || !plan) return;
    const double value = std::atof(BarText(id).GetString());
    BYTE& stored = plan->GetPlanHeader()[headerPosition];
    if (value <= 0 || value > plan->GetCount()) {
        if (value == 0) {
            m_pPropertiesBar->SetDlgItemText(id, "1");
            stored = 0;
        }
        return;
    }
    // The fraction is cut off: 3.7 gives index 2 and is shown as 3, and 0.5 gives index 0 and is
    // shown as 1.
    const BYTE index = static_cast<BYTE>(static_cast<int>(value - 1));
    // Compared before the assignment below, since stored refers to the header byte itself.
    if (index != stored) MarkModified();
    stored = index;
    CString shown;
    shown.Format("%d", index + 1);
    guard = FALSE;
    m_pPropertiesBar->SetDlgItemText(id, shown);
    guard = TRUE;
    Invalidate();
}

// Each of the two fields has its own guard, so writing one does not silence the other.
void CProgramView::OnChangeCcnChannel() {
    OnChangePlanProgramme(IDC_BAR_CCN, CChannel_PlanKELVO::kHeaderCcn, m_bCcnEditGuard);
}
void CProgramView::OnKillFocusCcnChannel() {
    OnKillFocusPlanProgramme(IDC_BAR_CCN, CChannel_PlanKELVO::kHeaderCcn, m_bCcnEditGuard);
}
void CProgramView::OnChangeHumChannel() {
    OnChangePlanProgramme(IDC_BAR_HUM, CChannel_PlanKELVO::kHeaderHum, m_bHumEditGuard);
}
void CProgramView::OnKillFocusHumChannel() {
    OnKillFocusPlanProgramme(IDC_BAR_HUM, CChannel_PlanKELVO::kHeaderHum, m_bHumEditGuard);
}

// ---- Presentation masks ----

void CProgramView::OnChangePresentationMask(int id, BOOL second) {
    CProgram* record = GetRecord();
    if (!record) return;
    const CString held = second ? record->GetText2() : record->GetText1();
    CString text = BarText(id);
    // Also ends the handling at once when the field already shows the held text, as after a
    // rejected edit is written back.
    if (text == held) return;
    bool replaced = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only 0x20 to 0x7E are accepted. One character outside that range rejects the whole edit
        // and brings back the held text, which then does not count as a modification.
        if (c < 0x20 || c >= 0x7F) {
            text = held;
            replaced = true;
            break;
        }
    }
    if (text != held) MarkModified();
    if (second) record->SetText2(text);
    else record->SetText1(text);
    if (replaced) m_pPropertiesBar->SetDlgItemText(id, text);
    Invalidate();
}

void CProgramView::OnChangePresentationMask1() { OnChangePresentationMask(IDC_BAR_MASK1, FALSE); }
void CProgramView::OnChangePresentationMask2() { OnChangePresentationMask(IDC_BAR_MASK2, TRUE); }
