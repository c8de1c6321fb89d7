// The DRAVIMO report's dialog template.
#include <iterator>

#include "platform/ui/resources.h"
#include "reports/dravimo_report_dialog.h"
#include "reports/report_dialogs.h"

namespace {

using D = CLogger_Manager_Dravimo;

// The id stays -1 for text the program never looks up; the total label passes its own id so that
// it can be found through GetDlgItem.
constexpr DialogControl Label(const char* text, int x, int y, int cx, DWORD style = SS_LEFT, int id = -1) {
    return {.kind = CtlKind::kStatic, .id = id, .text = text, .x = x, .y = y, .cx = cx, .cy = 9, .style = style};
}
// The height is a parameter here, unlike in the other helpers, because a group box has to enclose
// the controls placed inside it.
constexpr DialogControl Group(const char* text, int x, int y, int cx, int cy) {
    return {.kind = CtlKind::kGroupBox, .id = -1, .text = text, .x = x, .y = y, .cx = cx, .cy = cy};
}
// The border and tab stop are added here, so callers pass just what differs. `flags` is separate
// from the style bits: the count field uses it to start disabled.
constexpr DialogControl Edit(int id, int x, int y, int cx, DWORD style, DWORD flags = 0) {
    return {.kind = CtlKind::kEdit, .id = id, .text = nullptr, .x = x, .y = y, .cx = cx, .cy = 13,
            .style = style | WS_BORDER | WS_TABSTOP, .flags = flags};
}
// CREATE replaces the default style with BS_DEFPUSHBUTTON, which is what lets Enter press it from
// another control.
constexpr DialogControl Button(int id, const char* text, int x, int y, int cx, DWORD style = BS_PUSHBUTTON) {
    return {.kind = CtlKind::kButton, .id = id, .text = text, .x = x, .y = y, .cx = cx, .cy = 15,
            .style = style | WS_TABSTOP};
}

// 268: the count on top, the check list of loggers on the left, the report's fields on the right,
// CREATE and EXIT at the foot.
const DialogControl kControls[] = {
    Label("Total Instrument Loggers", 7, 10, 92, SS_RIGHT, D::IDC_TOTAL_LABEL),
    Edit(D::IDC_LOGGER_COUNT, 103, 8, 30, ES_CENTER, kCtlDisabled),
    Group("Logger files selection", 7, 26, 150, 178),
    {.kind = CtlKind::kListBox, .id = D::IDC_LOGGER_LIST, .text = nullptr, .x = 14, .y = 39, .cx = 136, .cy = 138,
     .style = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    Button(D::IDC_SELECT_ALL, "Select - Deselect All", 14, 182, 136),
    Group("Report Informations", 165, 26, 160, 178),
    Label("Company Logo", 173, 40, 80),
    Edit(D::IDC_LOGO_PATH, 173, 51, 144, ES_AUTOHSCROLL | ES_READONLY),
    Button(D::IDC_BROWSE, "BROWSE", 267, 68, 50),
    Label("Technician Name", 173, 96, 80),
    Edit(D::IDC_TECHNICIAN, 173, 107, 144, ES_AUTOHSCROLL),
    Label("Date", 173, 132, 80),
    {.kind = CtlKind::kDateTime, .id = D::IDC_DATE, .text = nullptr, .x = 173, .y = 143, .cx = 90, .cy = 14,
     .style = DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN | WS_TABSTOP},
    Button(IDOK, "CREATE  PDF  DOCUMENT", 165, 212, 104, BS_DEFPUSHBUTTON),
    Button(IDCANCEL, "EXIT", 275, 212, 50),
};

// The size leaves a margin of 7 at the right and the foot: the right group ends at 165 + 160 = 325
// of 332, the buttons at 212 + 15 = 227 of 234. The control count comes from the array, so a new
// row needs no second edit.
const DialogTemplate kDialog = {D::IDD,   nullptr, 8, "Microsoft Sans Serif", 332, 234, DS_MODALFRAME | WS_POPUP | WS_SYSMENU,
                                kControls, std::size(kControls)};

}  // namespace

void RegisterDravimoReportDialog() { AfxRegisterDialog(kDialog); }
