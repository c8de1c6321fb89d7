// Templates of the OEM and threshold settings dialogs (260, 261, 262), in dialog units; rows in
// the order of the dialogs' control tables.
#include "views/dialogs/dialog_templates.h"

namespace {

// CBS_DROPDOWNLIST lets the user pick an entry but not type one, so a value can only come from the
// list's own entries.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// ES_AUTOHSCROLL lets the text run on past the visible width; without it, typing would stop at the
// field's edge.
constexpr DWORD kField = ES_AUTOHSCROLL | WS_TABSTOP;
// ES_NUMBER takes typed digits only, so neither a minus sign nor a decimal point can be typed in
// these fields.
constexpr DWORD kDigits = kField | ES_NUMBER;
// Read-only edits that stand as captions beside the fields of 260. They have no WS_TABSTOP, so the
// Tab key passes over them.
constexpr DWORD kLabelField = ES_AUTOHSCROLL | ES_READONLY;

// The macro parameters end in an underscore because a parameter called id would also replace the
// member name in ".id". Members left out, here style and flags, take their default values.
#define GROUP(id_, text_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kGroupBox, .id = id_, .text = text_, .x = x_, .y = y_, .cx = cx_, .cy = cy_}
// The text is null, so an edit starts without content from the template; this includes the caption
// fields of 260, which must be filled at run time.
#define EDIT(id_, style_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kEdit, .id = id_, .text = nullptr, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .style = style_}
// The height covers the opened list, not just the closed field: in 262 the rows are 24 units apart
// while their lists are 100 high.
#define LIST(id_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kComboBox, .id = id_, .text = nullptr, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .style = kList}
// The same list with kCtlHidden set, so it exists under its id but is not shown at first.
#define HIDDEN_LIST(id_, x_, y_, cx_, cy_)                                                                   \
    {.kind = CtlKind::kComboBox, .id = id_, .text = nullptr, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .style = kList, \
     .flags = kCtlHidden}
// The parentheses keep a combined style expression whole when WS_TABSTOP is added. A style of 0
// gives a plain push button.
#define BUTTON(id_, text_, style_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kButton, .id = id_, .text = text_, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .style = (style_) | WS_TABSTOP}
// An id of -1 marks a label that cannot be looked up by id; a label whose text or state changes at
// run time needs an id of its own.
#define LABEL(id_, text_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kStatic, .id = id_, .text = text_, .x = x_, .y = y_, .cx = cx_, .cy = cy_}
#define HIDDEN_LABEL(id_, text_, x_, y_, cx_, cy_) \
    {.kind = CtlKind::kStatic, .id = id_, .text = text_, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .flags = kCtlHidden}

// The hidden list 1348 lies over the password field 1102, so only one of the two can sensibly be
// visible at a time. The buttons use 1004 and 1304 instead of the standard 1 and 2 of the other
// two dialogs, and none is a default button. Ids need to be unique only within one dialog: 1092,
// 1094 and 1102 occur again in other templates for different controls.
const DialogControl kOem[] = {
    EDIT(1344, kDigits, 98, 8, 89, 14),
    EDIT(1345, kField, 295, 8, 89, 14),
    EDIT(1510, kLabelField, 19, 14, 61, 14),
    EDIT(1511, kLabelField, 220, 14, 61, 14),
    GROUP(1298, "Security settings", 7, 31, 407, 91),
    EDIT(1506, kLabelField, 19, 44, 61, 14),
    EDIT(1093, kField, 98, 43, 178, 14),
    EDIT(1507, kLabelField, 19, 64, 61, 13),
    EDIT(1299, kField, 98, 62, 178, 14),
    EDIT(1508, kLabelField, 19, 83, 61, 13),
    EDIT(1102, kField | ES_PASSWORD, 98, 81, 178, 14),
    HIDDEN_LIST(1348, 98, 82, 89, 50),
    EDIT(1509, kLabelField, 19, 102, 61, 14),
    EDIT(1300, kField, 98, 100, 178, 14),
    GROUP(1303, "Meter settings", 7, 126, 407, 80),
    LIST(1347, 98, 133, 89, 50),
    LIST(1094, 295, 133, 89, 49),
    LIST(1092, 98, 151, 89, 88),
    LIST(1381, 295, 151, 89, 78),
    LIST(1353, 98, 169, 89, 79),
    LIST(1354, 295, 169, 89, 51),
    LIST(1356, 98, 187, 89, 72),
    LIST(1357, 295, 187, 89, 56),
    GROUP(1309, "Thresholds settings", 7, 210, 407, 81),
    GROUP(1310, "DIGITAL", 12, 221, 191, 65),
    LIST(1384, 98, 231, 89, 103),
    EDIT(1361, kDigits, 98, 249, 89, 12),
    LIST(1387, 98, 266, 89, 88),
    GROUP(1312, "TV ANALOG", 217, 221, 191, 65),
    LIST(1386, 295, 230, 89, 96),
    EDIT(1375, kDigits, 295, 248, 89, 12),
    BUTTON(1004, "Ok", 0, 7, 296, 87, 19),
    BUTTON(1174, "PC -> Instrument", 0, 114, 296, 87, 19),
    BUTTON(1175, "Save", 0, 221, 296, 87, 19),
    BUTTON(1304, "Cancel", 0, 327, 296, 86, 19),
    LABEL(-1, "Unit:", 21, 137, 69, 8),
    LABEL(-1, "Shutdown time:", 223, 137, 69, 8),
    LABEL(-1, "Volume:", 21, 155, 69, 8),
    LABEL(-1, "Brightness:", 223, 155, 69, 8),
    LABEL(-1, "Language:", 21, 173, 69, 8),
    LABEL(-1, "Light:", 223, 173, 69, 8),
    LABEL(-1, "Qamod:", 21, 191, 69, 8),
    LABEL(-1, "Leakage area:", 223, 191, 69, 8),
    LABEL(-1, "Min power [dBµV]:", 21, 235, 63, 8),
    LABEL(-1, "Min nmarg [dB]:", 21, 253, 63, 8),
    LABEL(-1, "Max aber:", 21, 270, 63, 8),
    LABEL(-1, "Min level [dBµV]:", 223, 234, 63, 8),
    LABEL(-1, "Min C/N [dB]:", 223, 252, 63, 8),
    HIDDEN_LABEL(-1, "Destination: / Server address", 291, 45, 122, 8),
    HIDDEN_LABEL(-1, "Username: / Server port", 291, 64, 122, 8),
    HIDDEN_LABEL(-1, "Password: / Connection", 291, 83, 122, 8),
    HIDDEN_LABEL(-1, "Remote path: / ", 291, 102, 122, 8),
    HIDDEN_LABEL(-1, "Setup file number: / Mem file version:", 89, 23, 122, 8),
    HIDDEN_LABEL(-1, "Setup file name: / Mem file name:", 285, 23, 122, 8),
    HIDDEN_LABEL(-1, "KELVO1     /     KELVO48", 291, 31, 122, 8),
};

// 261: lists 65 units wide; their drop-down height is the list's own.
#define LIST65(id_, x_, y_, cy_) LIST(id_, x_, y_, 65, cy_)
// Both lists made with this have a hidden label next to them, so list and label have to be shown
// together.
#define HIDDEN_LIST65(id_, x_, y_, cy_) HIDDEN_LIST(id_, x_, y_, 65, cy_)
// Each label fills the room to its list.
#define LABEL261(id_, text_, x_, y_) LABEL(id_, text_, x_, y_, (x_) < 100 ? 88 : 95, 8)
// The width follows from the column: a label at 15 is 88 wide and ends at 103, just before the
// lists at 104; one at 180 is 95 wide and ends at 275, where the right-hand lists begin.
#define HIDDEN_LABEL261(id_, text_, x_, y_) HIDDEN_LABEL(id_, text_, x_, y_, (x_) < 100 ? 88 : 95, 8)

// The spin control 1453 must stay directly after edit 1418. UDS_AUTOBUDDY attaches it to the
// control created just before it, so a row put between them would give it the wrong partner. The
// edit is read-only and ends at 169, with the arrows beginning at 170.
const DialogControl kOemZv38[] = {
    GROUP(1390, "Meter settings", 7, 7, 344, 149),
    LIST65(1347, 104, 18, 60), LIST65(1094, 275, 18, 70),
    LIST65(1391, 104, 38, 60), LIST65(1092, 275, 38, 120),
    LIST65(1393, 104, 58, 70), LIST65(1394, 275, 58, 50),
    LIST65(1395, 104, 78, 50), LIST65(1473, 275, 78, 50),
    LIST65(1396, 104, 98, 120), LIST65(1475, 275, 98, 120),
    LIST65(1353, 104, 118, 90), HIDDEN_LIST65(1399, 275, 118, 50),
    HIDDEN_LIST65(1400, 104, 138, 60),
    GROUP(1401, "TFT settings", 7, 160, 344, 45),
    LIST65(1402, 104, 169, 120), LIST65(1403, 275, 169, 120),
    LIST65(1404, 104, 187, 120),
    GROUP(1405, "Leakage settings", 7, 212, 344, 86),
    LIST65(1406, 104, 224, 50),
    LIST65(1408, 104, 243, 70), EDIT(1417, kDigits, 275, 243, 65, 14),
    EDIT(1093, kDigits, 104, 262, 65, 14), EDIT(1102, kDigits, 275, 262, 65, 14),
    EDIT(1418, ES_AUTOHSCROLL | ES_NUMBER | ES_READONLY, 104, 281, 65, 14),
    {.kind = CtlKind::kSpin, .id = 1453, .text = nullptr, .x = 170, .y = 280, .cx = 10, .cy = 14,
     .style = UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
    GROUP(1412, "Treshold file settings", 7, 305, 344, 32),
    LIST65(1413, 104, 315, 90),
    BUTTON(1, "OK", BS_DEFPUSHBUTTON, 7, 343, 76, 19),
    BUTTON(1174, "PC -> Instrument", 0, 96, 343, 76, 19),
    BUTTON(1175, "Save", 0, 186, 343, 76, 19),
    BUTTON(2, "Cancel", 0, 275, 343, 75, 19),
    LABEL261(-1, "Unit:", 15, 22), LABEL261(-1, "Style:", 180, 22),
    LABEL261(-1, "Shutdown time:", 15, 42), LABEL261(-1, "Volume:", 180, 42),
    LABEL261(-1, "Beep:", 15, 62), LABEL261(-1, "Buzzer:", 180, 62),
    LABEL261(1513, "Buzzer kind Tv:", 15, 82), LABEL261(-1, "Buzzer kind Sat:", 180, 82),
    LABEL261(1511, "Standard TV:", 15, 102), LABEL261(1512, "Standard CBL:", 180, 102),
    LABEL261(-1, "Language:", 15, 122),
    HIDDEN_LABEL261(-1, "Automemory band:", 180, 122), HIDDEN_LABEL261(-1, "Discovery type:", 15, 142),
    LABEL261(-1, "Color:", 15, 173), LABEL261(-1, "Contrast:", 179, 173),
    LABEL261(-1, "Brightness:", 15, 191),
    LABEL261(1507, "Leakage area:", 15, 228),
    LABEL261(1508, "Leakage ant type:", 15, 247), LABEL261(1414, "Leakage ant factory [dB/m]:", 179, 247),
    LABEL261(1415, "Leakaage distance [feet]:", 15, 266), LABEL261(1416, "Leakage treshold [dBµV/m]:", 179, 266),
    LABEL261(1509, "Leakage frequency [Mhz]:", 15, 285),
    LABEL261(1510, "Default threshold file:", 15, 319),
};

// 262: four columns of labels and lists, four rows.
#define LIST262(id_, x_, y_) LIST(id_, x_, y_, 49, 100)
// Each label fills the room to its list.
#define LABEL262(id_, text_, x_, y_) LABEL(id_, text_, x_, y_ + 2, (x_) == 13 ? 70 : (x_) == 138 ? 72 : (x_) == 264 ? 60 : 63, 8)

// Each row runs min threshold, max threshold, min tolerance, max tolerance, 24 units below the row
// above. The texts are those of the digital kinds; the group title and the labels have ids because
// a change of kind rewrites or hides them. The ids follow no pattern that could be computed from
// row and column: 1422 is a list among labels, and 1450 is the label that belongs to list 1425.
// Labels end one unit before their list, as in 13 + 70 = 83 against 84.
const DialogControl kThreshold[] = {
    LABEL(-1, "Threshold selection:", 13, 11, 70, 8),
    LIST(1092, 84, 7, 80, 66),
    GROUP(1419, "DVBS/DSS", 7, 24, 490, 105),
    LABEL262(1420, "Min Pow Thr [dBµV]:", 13, 37), LIST262(1094, 84, 37),
    LABEL262(1421, "Max Pow Thr [dBµV]:", 138, 37), LIST262(1422, 211, 37),
    LABEL262(1423, "Min Pow Tol [dB]:", 264, 37), LIST262(1424, 325, 37),
    LABEL262(1450, "Max Pow Tol [dB]:", 378, 37), LIST262(1425, 442, 37),
    LABEL262(1426, "Min Nma Thr [dB]:", 13, 61), LIST262(1438, 84, 61),
    LABEL262(1427, "Max Nma Thr [dB]:", 138, 61), LIST262(1439, 211, 61),
    LABEL262(1428, "Min Nma Tol [dB]:", 264, 61), LIST262(1440, 325, 61),
    LABEL262(1429, "Max Nma Tol [dB]:", 378, 61), LIST262(1441, 442, 61),
    LABEL262(1430, "Min bBer Thr:", 13, 85), LIST262(1442, 84, 85),
    LABEL262(1431, "Max bBer Thr:", 138, 85), LIST262(1443, 211, 85),
    LABEL262(1432, "Min bBer Tol:", 264, 85), LIST262(1444, 325, 85),
    LABEL262(1433, "Max bBer Tol:", 378, 85), LIST262(1445, 442, 85),
    LABEL262(1434, "Min aBer Thr:", 13, 109), LIST262(1446, 84, 109),
    LABEL262(1435, "Max aBer Thr:", 138, 109), LIST262(1447, 211, 109),
    LABEL262(1436, "Min aBer Tol:", 264, 109), LIST262(1448, 325, 109),
    LABEL262(1437, "Max aBer Tol:", 378, 109), LIST262(1449, 442, 109),
    BUTTON(1, "OK", BS_DEFPUSHBUTTON, 7, 135, 100, 14),
    BUTTON(1103, "Pc -> Instrument", 0, 202, 135, 100, 14),
    BUTTON(2, "Annulla", 0, 397, 135, 100, 14),
};

// Dialog units are scaled by the font, so another face would change the size of all three dialogs
// and the room their labels have.
constexpr const char* kFont = "MS Shell Dlg";
// The number after the font is the dialog's id and must equal the IDD of its class, as 262 does
// for the threshold settings. The next two numbers are width and height, which have to enclose the
// controls: in 262 the group box ends at 7 + 490 = 497 of 504.
const DialogTemplate kTemplates[] = {
    ModalDialog(kFont, 260, "Oem settings", 420, 322, kOem),
    ModalDialog(kFont, 261, "Oem settings", 358, 369, kOemZv38),
    ModalDialog(kFont, 262, "Threshold settings", 504, 156, kThreshold),
};

}  // namespace

// The span only refers to the array, which has static storage, so it stays valid after the call
// and the caller frees nothing.
std::span<const DialogTemplate> OemDialogTemplates() { return kTemplates; }
