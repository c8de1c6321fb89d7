// The broadcaster report's dialog templates: the report dialog, its notes and its logger viewer.
#include <iterator>

#include "platform/ui/resources.h"
#include "reports/report_dialogs.h"
#include "reports/zel_logger_info.h"
#include "reports/zel_notes_dialog.h"
#include "reports/zel_report_dialog.h"

namespace {

using Z = CLogger_Manager_ZEL;

// A drop-down list takes no typed text, so the user can only pick one of the entries the dialog
// put in.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// The id -1 is for labels that need no lookup; a label that the dialog shows or hides with the
// step needs an id of its own.
constexpr DialogControl Label(int id, const char* text, int x, int y, int cx, DWORD flags = 0) {
    return {.kind = CtlKind::kStatic, .id = id, .text = text, .x = x, .y = y, .cx = cx, .cy = 10, .flags = flags};
}
constexpr DialogControl Combo(int id, int x, int y, int cx, DWORD flags = 0) {
    // The height of a combo box in a template includes its dropped-down list, so 120 is the room
    // for the open list and not for the closed field.
    return {.kind = CtlKind::kComboBox, .id = id, .text = nullptr, .x = x, .y = y, .cx = cx, .cy = 120, .style = kList,
            .flags = flags};
}
// The viewer button of a row: its picture (icon 248) is set when the dialog opens.
constexpr DialogControl Viewer(int id, int x, int y, DWORD flags = 0) {
    return {.kind = CtlKind::kButton, .id = id, .text = nullptr, .x = x, .y = y, .cx = 18, .cy = 13,
            .style = BS_PUSHBUTTON | WS_TABSTOP, .flags = flags};
}
// The caller passes the button kind only; the tab stop is added here. BS_DEFPUSHBUTTON makes it
// the button that Enter presses.
constexpr DialogControl Button(int id, const char* text, int x, int y, DWORD style = BS_PUSHBUTTON) {
    return {.kind = CtlKind::kButton, .id = id, .text = text, .x = x, .y = y, .cx = 50, .cy = 15, .style = style | WS_TABSTOP};
}
constexpr DialogControl Group(const char* text, int x, int y, int cx, int cy) {
    return {.kind = CtlKind::kGroupBox, .id = -1, .text = text, .x = x, .y = y, .cx = cx, .cy = cy};
}

// Flat k (1..10) in two columns of five.
constexpr int FlatX(int k) { return k <= 5 ? 16 : 232; }
// Rows are 16 units apart and start again at the top for the second column: k = 1 gives 122, k = 5
// gives 186, k = 6 gives 122 again.
constexpr int FlatY(int k) { return 122 + 16 * ((k - 1) % 5); }
// Labels 1 to 9 run from 1245 to 1253. The viewer buttons occupy 1255 to 1264, so the tenth label
// takes 1265, just after them.
constexpr int FlatLabel(int k) { return k <= 9 ? 1244 + k : 1265; }
// A macro, because one row has to expand to three array elements and a function could return just
// one. All three start hidden, and the dialog shows the rows in use. For k = 7 the row is at x
// 232, y 138 with label 1251, combo 1119 and viewer 1261. The label sits 2 units lower to line up
// with the text in the combo.
#define FLAT_ROW(k, text)                                                                                      \
    Label(FlatLabel(k), text, FlatX(k), FlatY(k) + 2, 42, kCtlHidden),                                        \
        Combo(1105 + 2 * (k), FlatX(k) + 44, FlatY(k), 140, kCtlHidden),                                      \
        Viewer(1254 + (k), FlatX(k) + 188, FlatY(k), kCtlHidden)

// 251 "ZEL Reports": the choices on the left, the step's pictures, the headend rows, the flats,
// and Exit, Skip and Next at the foot.
const DialogControl kReportControls[] = {
    Label(-1, "Antennas", 10, 12, 70),
    Combo(Z::IDC_ANTENNAS, 84, 10, 40),
    Label(-1, "Total Flats", 10, 30, 70),
    Combo(Z::IDC_TOTAL_FLATS, 84, 28, 40),
    Label(-1, "Total Instrument Loggers", 10, 48, 84),
    {.kind = CtlKind::kEdit, .id = Z::IDC_LOGGER_COUNT, .text = nullptr, .x = 96, .y = 46, .cx = 28, .cy = 12,
     .style = ES_READONLY, .flags = kCtlDisabled},
    Label(Z::IDC_TV_LEFT, "TV", 10, 72, 40),
    Label(Z::IDC_SAT_LEFT, "SAT", 10, 72, 40, kCtlHidden),
    Label(Z::IDC_TV_RIGHT, "TV", 420, 72, 30),
    Label(Z::IDC_SAT_RIGHT, "SAT", 420, 72, 30, kCtlHidden),
    Label(Z::IDC_TV_BANNER, "First Step: TERRESTRIAL", 150, 8, 160),
    Label(Z::IDC_SAT_BANNER, "Second Step: SATELLITE", 150, 8, 160, kCtlHidden),
    Group("Headend Loggers", 140, 24, 270, 80),
    Label(Z::IDC_OFF_AIR_LABEL, "Off Air", 150, 44, 40),
    Combo(Z::IDC_OFF_AIR, 194, 42, 180),
    Viewer(Z::IDC_OFF_AIR_VIEW, 380, 42),
    Label(Z::IDC_LAUNCH_LABEL, "Launch", 150, 66, 40),
    Combo(Z::IDC_LAUNCH, 194, 64, 180),
    Viewer(Z::IDC_LAUNCH_VIEW, 380, 64),
    Group("Flat Loggers", 8, 108, 441, 98),
    FLAT_ROW(1, "Flat n\xC2\xB0" "1:"),
    FLAT_ROW(2, "Flat n\xC2\xB0" "2:"),
    FLAT_ROW(3, "Flat n\xC2\xB0" "3:"),
    FLAT_ROW(4, "Flat n\xC2\xB0" "4:"),
    FLAT_ROW(5, "Flat n\xC2\xB0" "5:"),
    FLAT_ROW(6, "Flat n\xC2\xB0" "6:"),
    FLAT_ROW(7, "Flat n\xC2\xB0" "7:"),
    FLAT_ROW(8, "Flat n\xC2\xB0" "8:"),
    FLAT_ROW(9, "Flat n\xC2\xB0" "9:"),
    FLAT_ROW(10, "Flat n\xC2\xB0" "10:"),
    Button(Z::IDC_EXIT, "Exit", 285, 214),
    Button(Z::IDC_SKIP, "Skip", 340, 214),
    Button(Z::IDC_NEXT, "Next", 395, 214, BS_DEFPUSHBUTTON),
};

// 252 "ZEL Report Notes": a label and an edit per note, OK below.
constexpr DialogControl NoteLabel(int k) {
    // 2 units below the top of its edit, so that the two texts line up.
    return Label(-1, CDialog_Note_Zel::kNoteLabels[static_cast<size_t>(k)], 7, 9 + 15 * k, 96);
}
// The label and the edit take the same index k into the dialog's two arrays; that is what keeps a
// caption beside its own field. ES_AUTOHSCROLL lets a note run on past the visible width.
constexpr DialogControl NoteEdit(int k) {
    return {.kind = CtlKind::kEdit, .id = CDialog_Note_Zel::kNoteEdits[static_cast<size_t>(k)], .text = nullptr,
            .x = 105, .y = 7 + 15 * k, .cx = 110, .cy = 12, .style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP};
}
#define NOTE(k) NoteLabel(k), NoteEdit(k)
// Twelve notes, k = 0 to 11. The last edit ends at 7 + 15 x 11 + 12 = 184, just above OK at 187,
// so a further note also needs OK moved down and a taller dialog.
const DialogControl kNotesControls[] = {
    NOTE(0), NOTE(1), NOTE(2), NOTE(3), NOTE(4), NOTE(5), NOTE(6), NOTE(7), NOTE(8), NOTE(9), NOTE(10), NOTE(11),
    Button(IDOK, "OK", 86, 187, BS_DEFPUSHBUTTON),
};

// 253 "Logger xx": the grid over the whole dialog; OK and Cancel stay hidden, the close box
// ends it.
const DialogControl kViewerControls[] = {
    {.kind = CtlKind::kListCtrl, .id = CLoggerInfoZEL::IDC_LOGGER_GRID, .text = nullptr, .x = 0, .y = 0, .cx = 298,
     .cy = 138, .style = LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = IDOK, .text = "OK", .x = 180, .y = 120, .cx = 50, .cy = 14,
     .style = BS_DEFPUSHBUTTON | WS_TABSTOP, .flags = kCtlHidden},
    {.kind = CtlKind::kButton, .id = IDCANCEL, .text = "Annulla", .x = 240, .y = 120, .cx = 50, .cy = 14,
     .style = BS_PUSHBUTTON | WS_TABSTOP, .flags = kCtlHidden},
};

// WS_SYSMENU brings the close box, the one visible way out of the viewer, whose buttons are
// hidden.
constexpr DWORD kModal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Each row pairs a control array with its std::size, so adding a control to an array needs no
// count changed here.
const DialogTemplate kZelDialogs[] = {
    {Z::IDD, "ZEL Reports", 8, "MS Sans Serif", 457, 237, kModal, kReportControls, std::size(kReportControls)},
    {CDialog_Note_Zel::IDD, "ZEL Report Notes", 8, "MS Shell Dlg", 222, 206, kModal, kNotesControls,
     std::size(kNotesControls)},
    {CLoggerInfoZEL::IDD, "Logger xx", 8, "Microsoft Sans Serif", 298, 138, kModal, kViewerControls,
     std::size(kViewerControls)},
};

}  // namespace

void RegisterZelReportDialogs() {
    // The table is static and constant, so the templates and the control arrays they refer to stay
    // valid for the whole run.
    for (const DialogTemplate& dialog : kZelDialogs) AfxRegisterDialog(dialog);
}
