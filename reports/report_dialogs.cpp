#include "reports/report_dialogs.h"

#include <iterator>

#include "platform/ui/resources.h"
#include "reports/logger_info.h"

namespace {

// 242 "Logger xx": the grid over the whole dialog; OK and Cancel stay hidden, the close box
// ends it.
const DialogControl kLoggerInfoControls[] = {
    {.kind = CtlKind::kListCtrl, .id = CLoggerInfo::IDC_LOGGER_GRID, .text = nullptr, .x = 0, .y = 0, .cx = 420,
     .cy = 240, .style = LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = IDOK, .text = "OK", .x = 300, .y = 222, .cx = 50, .cy = 14,
     .style = BS_DEFPUSHBUTTON | WS_TABSTOP, .flags = kCtlHidden},
    {.kind = CtlKind::kButton, .id = IDCANCEL, .text = "Annulla", .x = 360, .y = 222, .cx = 50, .cy = 14,
     .style = BS_PUSHBUTTON | WS_TABSTOP, .flags = kCtlHidden},
};

const DialogTemplate kReportDialogs[] = {
    {CLoggerInfo::IDD, "Logger xx", 8, "Microsoft Sans Serif", 420, 240, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
     kLoggerInfoControls, std::size(kLoggerInfoControls)},
};

}  // namespace

void RegisterReportDialogs() {
    for (const DialogTemplate& dialog : kReportDialogs) AfxRegisterDialog(dialog);
}
