/*
 * Edits one spectrum window and checks a field as soon as it loses focus. The handlers pull the
 * controls into the members with UpdateData(TRUE), correct the members, then push them back with
 * UpdateData(FALSE), so a refused entry also vanishes from the screen. The reference level is kept
 * two divisions above the reference line, with Step() giving the size of a division from the scale
 * list.
 */
#include "views/dialogs/modify_rpl_dlg.h"

#include <iterator>

#include "views/dialogs/dialog_values.h"

namespace {
constexpr int kIdcStop = 1150;
constexpr int kIdcRefLine = 1152;
constexpr int kIdcName = 1153;
constexpr int kIdcStart = 1154;
constexpr int kIdcRefLevel = 1155;
constexpr int kIdcScale = 1156;
constexpr int kNameChars = 10;

constexpr UINT kIdsMinStart = 21876;
constexpr UINT kIdsSpan = 21877;
constexpr UINT kIdsMaxStop = 21878;
constexpr UINT kIdsMinRefLine = 21879;
constexpr UINT kIdsMaxRefLevel = 21880;
constexpr UINT kIdsNameChars = 21881;

// All four limits are inclusive: 4 and 66 MHz, a span of exactly 2 MHz and a level of exactly 110
// pass.
constexpr double kMinStartMHz = 4;
constexpr double kMaxStopMHz = 66;
constexpr double kMinSpanMHz = 2;
constexpr double kMaxRefLevel = 110;

struct ScaleEntry {
    const char* text;
    double stepDb;
};
// A row's position is its index in the scale list and the value of scaleIndex, so the order here
// must match the list.
constexpr ScaleEntry kScales[] = {
    {.text = "1 dB/Div", .stepDb = 1},
    {.text = "2 dB/Div", .stepDb = 2},
    {.text = "5 dB/Div", .stepDb = 5},
    {.text = "10 dB/Div", .stepDb = 10},
};
}  // namespace

IMPLEMENT_DYNAMIC(CModifyRplDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyRplDlg, CDialog)
    ON_EN_KILLFOCUS(kIdcName, &CModifyRplDlg::OnNameKillFocus)
    ON_EN_KILLFOCUS(kIdcStart, &CModifyRplDlg::OnStartKillFocus)
    ON_EN_KILLFOCUS(kIdcStop, &CModifyRplDlg::OnStopKillFocus)
    ON_EN_KILLFOCUS(kIdcRefLine, &CModifyRplDlg::OnRefLineKillFocus)
    ON_CBN_SELCHANGE(kIdcScale, &CModifyRplDlg::OnScaleChange)
END_MESSAGE_MAP()

CModifyRplDlg::CModifyRplDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CModifyRplDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kIdcScale, scaleList);
    DDX_CBIndexKeep(dx, kIdcScale, scaleIndex);
    DDX_Text(dx, kIdcName, name);
    DDV_MaxChars(dx, name, kNameChars);
    DDX_TextKeep(dx, kIdcRefLevel, refLevel);
    DDX_TextKeep(dx, kIdcRefLine, refLine);
    DDX_TextKeep(dx, kIdcStart, startMHz);
    DDX_TextKeep(dx, kIdcStop, stopMHz);
}

BOOL CModifyRplDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const ScaleEntry& s : kScales) scaleList.AddString(s.text);
    // The base class ran the first exchange while the list was still empty, so the entry is
    // selected here, after filling. An index outside the table leaves the list unselected.
    scaleList.SetCurSel(scaleIndex >= 0 && scaleIndex < static_cast<int>(std::size(kScales)) ? scaleIndex : -1);
    return TRUE;
}

// Reads the list itself, not scaleIndex, so it gives the current choice even before an
// UpdateData(TRUE).
double CModifyRplDlg::Step() const {
    const int selected = scaleList.GetCurSel();
    return selected >= 0 && selected < static_cast<int>(std::size(kScales)) ? kScales[selected].stepDb : 0;
}

void CModifyRplDlg::OnOK() {
    // A field that does not parse is rewritten with its last good value, and OK then closes.
    UpdateData(TRUE);
    UpdateData(FALSE);
    CDialog::OnOK();
}

void CModifyRplDlg::OnNameKillFocus() {
    UpdateData(TRUE);
    CString cleaned;
    for (int i = 0; i < name.GetLength() && i < kNameChars; ++i) {
        // As a signed char, a byte from 0x80 up is negative and fails the lower bound, so accented
        // letters become blanks too.
        const auto code = static_cast<signed char>(name.GetAt(i));
        cleaned += code >= 0x27 && code <= 0x7A ? name.GetAt(i) : ' ';
    }
    if (cleaned != name) AfxMessageBox(kIdsNameChars, MB_OK);
    // Trimmed after the comparison, so trailing blanks go without a message.
    cleaned.TrimRight(" ");
    name = cleaned;
    UpdateData(FALSE);
}

// edge must be startMHz or stopMHz itself, since UpdateData(TRUE) changes it through the member.
// With 10 to 14 MHz, typing 11.5 as stop leaves a span of 1.5, so stop returns to 14.
void CModifyRplDlg::CheckEdge(double& edge, bool (*pastLimit)(double mhz), UINT limitText) {
    const double saved = edge;
    UpdateData(TRUE);
    const UINT message = pastLimit(edge) ? limitText : stopMHz - startMHz < kMinSpanMHz ? kIdsSpan : 0;
    if (message) {
        AfxMessageBox(message, MB_OK);
        edge = saved;
    }
    UpdateData(FALSE);
}

void CModifyRplDlg::OnStartKillFocus() {
    CheckEdge(startMHz, [](double mhz) { return mhz < kMinStartMHz; }, kIdsMinStart);
}

void CModifyRplDlg::OnStopKillFocus() {
    CheckEdge(stopMHz, [](double mhz) { return mhz > kMaxStopMHz; }, kIdsMaxStop);
}

void CModifyRplDlg::OnRefLineKillFocus() {
    const double saved = refLine;
    UpdateData(TRUE);
    const double step = Step();
    // Without a scale entry only the line's floor is checked; the level stays.
    if (step > 0 && refLine + 2 * step > kMaxRefLevel) {
        AfxMessageBox(kIdsMaxRefLevel, MB_OK);
        refLevel = kMaxRefLevel;
        refLine = kMaxRefLevel - 2 * step;
    } else if (refLine < 0) {
        AfxMessageBox(kIdsMinRefLine, MB_OK);
        refLine = saved;
    } else if (step > 0) {
        refLevel = refLine + 2 * step;
    }
    UpdateData(FALSE);
}

void CModifyRplDlg::OnScaleChange() {
    UpdateData(TRUE);
    const double step = Step();
    if (step <= 0) return;
    refLevel = refLine + 2 * step;
    if (refLevel > kMaxRefLevel) {
        AfxMessageBox(kIdsMaxRefLevel, MB_OK);
        refLevel = kMaxRefLevel;
        refLine = kMaxRefLevel - 2 * step;
    } else if (refLine < 0) {
        AfxMessageBox(kIdsMinRefLine, MB_OK);
        // No earlier line value is kept here, so a negative one becomes 0, where leaving the line
        // field restores the last value.
        refLine = 0;
        refLevel = 2 * step;
    }
    UpdateData(FALSE);
}
