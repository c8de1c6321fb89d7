/*
 * Lays out four report dialogs as control lists, adds the pictures one of them shows, and hands
 * both to the framework's resource registry. Plain layouts are constant arrays; the repetitive
 * ones are computed by a builder function whose result is kept in a function-local static, because
 * the template table stores a bare pointer and a count. The table is filled during static
 * initialisation, so registration has to come after that. RegisterReportDialogs walks the two
 * tables and then calls the registration of the other report dialogs, while EnsureReportDialogs
 * runs it through a once-only static. SayTextCut stands apart and just shows a message.
 */
#include "reports/report_dialogs.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/base/messagebox.h"
#include "platform/ui/resources.h"
#include "reports/instrument_statistics.h"
#include "reports/logger_info.h"
#include "reports/loggers_group_dlg.h"
#include "reports/loggers_manager.h"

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

// 241 "I.C.T. Reports": the installation on top, the headend rows on the left, the branch rows
// on the right, the observations below them and the buttons at the bottom.
std::vector<DialogControl> LoggersManagerControls() {
    using M = CLoggersManager;
    std::vector<DialogControl> c;
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    // The text sits 2 units below the row's y, so that a label 9 high lines up with the 13-high
    // fields given the same y.
    auto label = [&](int id, const char* text, int x, int y, int cx, DWORD flags = 0) {
        c.push_back({.kind = CtlKind::kStatic, .id = id, .text = text, .x = x, .y = y + 2, .cx = cx, .cy = 9, .flags = flags});
    };
    // For a drop-down combo box the height covers the opened list too, so 120 is the room for the
    // list and not the height of the closed field.
    auto combo = [&](int id, int x, int y, int cx, DWORD flags = 0) {
        c.push_back({.kind = CtlKind::kComboBox, .id = id, .text = nullptr, .x = x, .y = y, .cx = cx, .cy = 120,
                     .style = list, .flags = flags});
    };
    // Viewer buttons start hidden; a row that needs its button from the outset has to clear the
    // flags afterwards.
    auto viewer = [&](int id, int x, int y) {
        c.push_back({.kind = CtlKind::kButton, .id = id, .text = nullptr, .x = x, .y = y, .cx = 16, .cy = 13,
                     .style = BS_PUSHBUTTON | WS_TABSTOP, .flags = kCtlHidden});
    };
    auto picture = [&](int id, UINT resource, int x, int y, int cx, int cy, DWORD flags) {
        c.push_back({.kind = CtlKind::kBitmap, .id = id, .text = nullptr, .x = x, .y = y, .cx = cx, .cy = cy,
                     .flags = flags, .resourceId = resource});
    };

    // The TV and SAT pictures share the same three rectangles, with the TV set visible and the SAT
    // set hidden. Changing the step therefore means swapping visibility, and moving one picture
    // means moving its twin as well.
    picture(M::IDC_PICTURE_TITLE_TV, 246, 130, 4, 197, 22, 0);
    picture(M::IDC_PICTURE_TITLE_SAT, 247, 130, 4, 197, 22, kCtlHidden);
    picture(M::IDC_PICTURE_LEFT_TV, 244, 8, 4, 30, 24, 0);
    picture(M::IDC_PICTURE_RIGHT_TV, 244, 419, 4, 30, 24, 0);
    picture(M::IDC_PICTURE_LEFT_SAT, 245, 8, 4, 30, 24, kCtlHidden);
    picture(M::IDC_PICTURE_RIGHT_SAT, 245, 419, 4, 30, 24, kCtlHidden);
    picture(M::IDC_PICTURE_SPARE1, 254, 40, 4, 20, 20, kCtlHidden);
    picture(M::IDC_PICTURE_SPARE2, 255, 397, 4, 20, 20, kCtlHidden);
    // Centred on the title band: the band spans 130 to 327 and the title 140 to 317, so both have
    // their middle at 228.5.
    c.push_back({.kind = CtlKind::kStatic, .id = M::IDC_STEP_TITLE, .text = "First Step: TERRESTRIAL", .x = 140,
                 .y = 10, .cx = 177, .cy = 10, .style = SS_CENTER});

    // The id -1 marks a label that is not addressed individually; labels that start hidden get an
    // id of their own so that they can be found and shown.
    label(-1, "Installation Type", 8, 36, 58);
    combo(M::IDC_INSTALLATION_TYPE, 68, 36, 44);
    label(M::IDC_SIGNAL_SOURCE_LABEL, "Signal Source", 122, 36, 48, kCtlHidden);
    combo(M::IDC_SIGNAL_SOURCE, 172, 36, 62, kCtlHidden);
    combo(M::IDC_LOGGERS_TYPE, 240, 36, 36, kCtlHidden | kCtlDisabled);
    label(-1, "Total Instrument Loggers", 300, 36, 88);
    c.push_back({.kind = CtlKind::kEdit, .id = M::IDC_LOGGER_COUNT, .text = nullptr, .x = 392, .y = 36, .cx = 30,
                 .cy = 13, .style = ES_READONLY | ES_RIGHT});
    label(-1, "Antennas", 8, 54, 58);
    combo(M::IDC_ANTENNAS, 68, 54, 44);
    label(-1, "Total Antennas", 122, 54, 48);
    combo(M::IDC_TOTAL_ANTENNAS, 172, 54, 36);
    label(-1, "Total Branches", 300, 54, 52);
    combo(M::IDC_TOTAL_BRANCHES, 354, 54, 36);

    // Headend and branch rows share this grid, which keeps row r of both sides at the same height:
    // row 0 at 86, row 9 at 230.
    constexpr int kRowsTop = 86, kRowStep = 16;
    // Static, so that the texts outlive this call just as the returned entries do; a local buffer
    // would be gone by the time the dialog is made.
    static char inputTexts[10][32];
    for (int r = 0; r < 10; ++r) {
        // The number is padded to 13 places, so each text has 23 characters for 1 as well as for
        // 10 and fits the 32 bytes with its terminator.
        std::snprintf(inputTexts[r], sizeof inputTexts[r], "Headend In%13d", r + 1);
        const int y = kRowsTop + r * kRowStep;
        // Ids are computed from the first one, so each of these id ranges must keep ten
        // consecutive values.
        label(M::IDC_HEADEND_IN_LABEL_FIRST + r, inputTexts[r], 8, y, 84, kCtlHidden);
        combo(M::IDC_HEADEND_IN_FIRST + r, 94, y, 84, kCtlHidden);
        viewer(M::IDC_VIEW_HEADEND_IN_FIRST + r, 180, y);
    }
    // The output row takes the place of an eleventh input row: 86 + 10 * 16 = 246.
    const int outY = kRowsTop + 10 * kRowStep;
    label(M::IDC_HEADEND_OUT_LABEL, "  Headend             Out", 8, outY, 84);
    combo(M::IDC_HEADEND_OUT, 94, outY, 84);
    viewer(M::IDC_VIEW_HEADEND_OUT, 180, outY);
    // Makes the output row's viewer button visible. It works on the last entry added, so nothing
    // may be pushed between the viewer call and this line.
    c.back().flags = 0;

    // The heading's text runs from 74 to 83, just clear of the first row at 86.
    label(M::IDC_BRANCHES_LABEL, "Branches #", 206, kRowsTop - 14, 44, kCtlHidden);
    // Labels and logger lists are numbered in pairs, Best at 2r and Worst at 2r + 1, and so need
    // twenty consecutive ids each; the branch numbers and both sets of viewer buttons go by row
    // alone. Row 3 uses offsets 6 and 7 for its pair but 3 for its buttons.
    for (int r = 0; r < 10; ++r) {
        const int y = kRowsTop + r * kRowStep;
        combo(M::IDC_BRANCH_NUMBER_FIRST + r, 206, y, 26, kCtlHidden);
        label(M::IDC_BRANCH_LABEL_FIRST + 2 * r, "Best", 236, y, 18, kCtlHidden);
        combo(M::IDC_BRANCH_LOGGER_FIRST + 2 * r, 255, y, 66, kCtlHidden);
        viewer(M::IDC_VIEW_BEST_FIRST + r, 323, y);
        label(M::IDC_BRANCH_LABEL_FIRST + 2 * r + 1, "Worst", 343, y, 22, kCtlHidden);
        combo(M::IDC_BRANCH_LOGGER_FIRST + 2 * r + 1, 366, y, 66, kCtlHidden);
        viewer(M::IDC_VIEW_WORST_FIRST + r, 434, y);
    }

    const int obsTop = outY + 24;
    label(M::IDC_OBSERV_TITLE, "Observations - point #", 8, obsTop, 120);
    // These ids are listed one by one, so unlike the row ids they need not be consecutive.
    const int edits[] = {M::IDC_OBSERV1, M::IDC_OBSERV2, M::IDC_OBSERV3};
    const int labels[] = {M::IDC_OBSERV1_LABEL, M::IDC_OBSERV2_LABEL, M::IDC_OBSERV3_LABEL};
    // The three lines fall at 284, 302 and 320; the last ends at 333, well above the buttons at
    // 392.
    for (int k = 0; k < 3; ++k) {
        const int y = obsTop + 14 + k * 18;
        label(labels[k], "", 8, y, 44);
        c.push_back({.kind = CtlKind::kEdit, .id = edits[k], .text = nullptr, .x = 54, .y = y, .cx = 395, .cy = 13,
                     .style = ES_AUTOHSCROLL | WS_TABSTOP});
    }

    c.push_back({.kind = CtlKind::kButton, .id = M::IDC_NEXT, .text = "Next", .x = 277, .y = 392, .cx = 50, .cy = 14,
                 .style = BS_DEFPUSHBUTTON | WS_TABSTOP});
    c.push_back({.kind = CtlKind::kButton, .id = M::IDC_SKIP, .text = "Skip", .x = 337, .y = 392, .cx = 50, .cy = 14,
                 .style = BS_PUSHBUTTON | WS_TABSTOP});
    c.push_back({.kind = CtlKind::kButton, .id = M::IDC_EXIT, .text = "Exit", .x = 397, .y = 392, .cx = 50, .cy = 14,
                 .style = BS_PUSHBUTTON | WS_TABSTOP});
    return c;
}

// The template table calls this twice, once for data() and once for size(). Both calls must see
// the same vector and its storage must stay put, which a fresh vector from the builder would not
// give.
const std::vector<DialogControl>& LoggersManagerTemplateControls() {
    static const std::vector<DialogControl> controls = LoggersManagerControls();
    return controls;
}

// 258 "Loggers Group Selection": the label over the group list, OK and Cancel below.
const DialogControl kLoggersGroupControls[] = {
    {.kind = CtlKind::kStatic, .id = CLoggersGroupDlg::IDC_GROUP_LABEL, .text = "Loggers Group", .x = 10, .y = 10,
     .cx = 160, .cy = 9, .style = SS_CENTER},
    {.kind = CtlKind::kComboBox, .id = CLoggersGroupDlg::IDC_GROUP_LIST, .text = nullptr, .x = 10, .y = 24, .cx = 160,
     .cy = 120, .style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = CLoggersGroupDlg::IDC_GROUP_OK, .text = "OK", .x = 30, .y = 50, .cx = 50,
     .cy = 14, .style = BS_DEFPUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = IDCANCEL, .text = "Cancel", .x = 100, .y = 50, .cx = 50, .cy = 14,
     .style = BS_PUSHBUTTON | WS_TABSTOP},
};

// 266 "Instrument Time Statistics": the times of the instrument's functions in two columns,
// the total time and the switch-ons below them, OK across the foot.
std::vector<DialogControl> StatisticsControls() {
    using S = CVisualizeInstrumentStatistics;
    // The counter is a position in kCounterEdits, not a control id. Keeping it beside the label
    // lets the display order differ from the counter order.
    struct Row {
        const char* label;
        int counter;
    };
    // "Config time:" stands above "Home time:".
    static const Row kSingles[] = {{"Measure time:", 0}, {"Spectrum time:", 1}, {"Config time:", 3},
                                   {"Home time:", 2},    {"Plan time:", 4},     {"Service time:", 5},
                                   {"Memory time:", 6},  {"Bars time:", 7},     {"Help time:", 8},
                                   {"Picture time:", 9}, {"Special time:", 10}, {"Remote time:", 11},
                                   {"Autoscan time:", 12}, {"Logger time:", 13}};
    // The counter numbers carry on after the 0 to 13 of the single times.
    static const Row kGlobals[] = {{"Total time:", 14}, {"Ignitions number:", 15}};
    std::vector<DialogControl> c;
    // The edit box is chosen by the row's counter and not by its place on screen: the third line,
    // "Config time:", shows counter 3 and the fourth, "Home time:", counter 2.
    auto row = [&](const Row& r, int x, int y) {
        c.push_back({.kind = CtlKind::kStatic, .id = -1, .text = r.label, .x = x, .y = y + 2, .cx = 62, .cy = 9});
        c.push_back({.kind = CtlKind::kEdit, .id = S::kCounterEdits[static_cast<size_t>(r.counter)], .text = nullptr,
                     .x = x + 64, .y = y, .cx = 50, .cy = 12, .style = ES_CENTER | ES_READONLY | ES_AUTOHSCROLL});
    };
    c.push_back({.kind = CtlKind::kGroupBox, .id = -1, .text = "Singles Statistics", .x = 7, .y = 7, .cx = 252,
                 .cy = 122});
    for (size_t k = 0; k < std::size(kSingles); ++k)
        row(kSingles[k], k < 7 ? 14 : 138, 20 + 15 * static_cast<int>(k % 7));
    c.push_back({.kind = CtlKind::kGroupBox, .id = -1, .text = "Global Statistics", .x = 7, .y = 134, .cx = 252,
                 .cy = 34});
    // Both totals share one line and use the same two x positions as the columns above.
    for (size_t k = 0; k < std::size(kGlobals); ++k) row(kGlobals[k], k == 0 ? 14 : 138, 148);
    c.push_back({.kind = CtlKind::kButton, .id = IDOK, .text = "OK", .x = 7, .y = 174, .cx = 252, .cy = 14,
                 .style = BS_DEFPUSHBUTTON | WS_TABSTOP});
    return c;
}

// Kept in a static for the same reason as the logger manager's list: the table holds a pointer
// into this vector.
const std::vector<DialogControl>& StatisticsTemplateControls() {
    static const std::vector<DialogControl> controls = StatisticsControls();
    return controls;
}

// The pictures of dialog 241: an antenna (terrestrial step) or a dish (satellite step) in the
// top corners, a band behind the step title.
const int kAntennaOutline[] = {13, 2, 15, 2, 15, 8, 26, 8, 26, 10, 15, 10, 15, 13, 24, 13, 24, 15, 15, 15,
                               15, 22, 13, 22, 13, 15, 4, 15, 4, 13, 13, 13, 13, 10, 2, 10, 2, 8, 13, 8};
const int kDishOutline[] = {4, 4, 10, 12, 18, 16, 26, 18, 22, 12, 16, 12, 24, 4, 26, 6, 20, 14, 24, 18,
                            16, 18, 17, 22, 21, 23, 7, 23, 11, 22, 13, 17, 6, 13, 3, 8};
// Outlines are flat lists of x, y pairs. This one is a rectangle as wide as its 296-unit picture,
// with 4 units left free above and below within the height of 34.
const int kBandOutline[] = {0, 4, 296, 4, 296, 30, 0, 30};
// The point count is half the array size, 8 numbers making 4 points for the band, so an outline
// must keep an even count. The ids are those LoggersManagerControls gives to its pictures.
const PictureResource kPictures[] = {
    {244, 45, 36, kAntennaOutline, std::size(kAntennaOutline) / 2, 0x00804000},
    {245, 45, 36, kDishOutline, std::size(kDishOutline) / 2, 0x00006080},
    {246, 296, 34, kBandOutline, std::size(kBandOutline) / 2, 0x00F0E0C0},
    {247, 296, 34, kBandOutline, std::size(kBandOutline) / 2, 0x00C0E0F0},
};

// Each id comes from the dialog's own class, so template and class cannot drift apart. A grid or
// button that is moved must still fit the size given here: the logger grid fills its 420 by 240
// exactly.
const DialogTemplate kReportDialogs[] = {
    {CLoggerInfo::IDD, "Logger xx", 8, "Microsoft Sans Serif", 420, 240, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
     kLoggerInfoControls, std::size(kLoggerInfoControls)},
    {CLoggersManager::IDD, "I.C.T. Reports", 8, "MS Sans Serif", 457, 415, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
     LoggersManagerTemplateControls().data(), LoggersManagerTemplateControls().size()},
    {CLoggersGroupDlg::IDD, "Loggers Group Selection", 8, "MS Sans Serif", 180, 72,
     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, kLoggersGroupControls, std::size(kLoggersGroupControls)},
    {CVisualizeInstrumentStatistics::IDD, "Instrument Time Statistics", 8, "MS Shell Dlg", 266, 195,
     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, StatisticsTemplateControls().data(),
     StatisticsTemplateControls().size()},
};

}  // namespace

// There is no guard here: every call hands all entries over again, and a direct call does not
// count as the one EnsureReportDialogs makes.
void RegisterReportDialogs() {
    for (const PictureResource& picture : kPictures) AfxRegisterPicture(picture);
    for (const DialogTemplate& dialog : kReportDialogs) AfxRegisterDialog(dialog);
    RegisterZelReportDialogs();
    RegisterDravimoReportDialog();
}

void EnsureReportDialogs() {
    // The initialiser runs on the first call only, and the language makes concurrent callers wait
    // until it is done. Should it throw, the next call tries again.
    static const bool registered = [] {
        RegisterReportDialogs();
        return true;
    }();
    (void)registered;
}

// Only tells the user; the cutting itself is the caller's. With "The note" and 20 the message
// begins "The note holds 20 characters at most".
void SayTextCut(const CString& field, int limit) {
    CString text;
    text.Format("%s holds %d characters at most: the rest of what was typed or pasted was left out.",
                field.GetString(), limit);
    AfxMessageBox(text, MB_ICONWARNING);
}
