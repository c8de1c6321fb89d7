// Templates of the channel-entry edit dialogs, in dialog units; rows in the order of the
// dialogs' control tables.
#include "views/dialogs/dialog_templates.h"

#include <iterator>

namespace {

// The edit and Cancel both end at x 221 (61 + 160 and 171 + 50), inside the 227 units of dialog
// 208. Buttons 1 and 2 are the standard IDOK and IDCANCEL.
const DialogControl kUserString[] = {
    {.kind = CtlKind::kEdit, .id = 1125, .text = nullptr, .x = 61, .y = 7, .cx = 160, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = 1, .text = "OK", .x = 111, .y = 29, .cx = 50, .cy = 14, .style = BS_DEFPUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = 2, .text = "Cancel", .x = 171, .y = 29, .cx = 50, .cy = 14, .style = WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1036, .text = "Edit String:", .x = 7, .y = 8, .cx = 50, .cy = 10, .style = SS_RIGHT},
};

// The field rows lie 16 units apart, from y 7 to y 87, but the array does not follow them: the
// stop frequency at y 39 is listed after the reference level at y 55. Edit 1155 starts disabled
// and has no tab stop. The list's height of 40 includes its dropped part, as in Windows dialog
// templates, so its reach past the buttons at y 108 is no clash. A further row would have to move
// the buttons and raise the dialog height of 129.
const DialogControl kRpl[] = {
    {.kind = CtlKind::kButton, .id = 1, .text = "OK", .x = 17, .y = 108, .cx = 50, .cy = 14, .style = BS_DEFPUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = 2, .text = "Cancel", .x = 80, .y = 108, .cx = 50, .cy = 14, .style = WS_TABSTOP},
    {.kind = CtlKind::kEdit, .id = 1153, .text = nullptr, .x = 66, .y = 7, .cx = 76, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kEdit, .id = 1154, .text = nullptr, .x = 66, .y = 23, .cx = 76, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1033, .text = "Name", .x = 20, .y = 7, .cx = 40, .cy = 10, .style = SS_RIGHT},
    {.kind = CtlKind::kStatic, .id = 1036, .text = "Start Freq. [MHz]", .x = 7, .y = 23, .cx = 53, .cy = 10, .style = SS_RIGHT},
    {.kind = CtlKind::kComboBox, .id = 1156, .text = nullptr, .x = 66, .y = 87, .cx = 76, .cy = 40, .style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1037, .text = "dB/Div", .x = 20, .y = 88, .cx = 40, .cy = 10, .style = SS_RIGHT},
    {.kind = CtlKind::kEdit, .id = 1155, .text = nullptr, .x = 66, .y = 55, .cx = 76, .cy = 12, .style = ES_AUTOHSCROLL, .flags = kCtlDisabled},
    {.kind = CtlKind::kStatic, .id = 1035, .text = "Ref.Lev. [dBuV]", .x = 7, .y = 57, .cx = 54, .cy = 9, .style = SS_RIGHT},
    {.kind = CtlKind::kEdit, .id = 1150, .text = nullptr, .x = 66, .y = 39, .cx = 76, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1038, .text = "Stop Freq. [MHz]", .x = 7, .y = 39, .cx = 53, .cy = 10, .style = SS_RIGHT},
    {.kind = CtlKind::kEdit, .id = 1152, .text = nullptr, .x = 66, .y = 71, .cx = 76, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1039, .text = "Ref. Line [dBuV]", .x = 7, .y = 73, .cx = 54, .cy = 9, .style = SS_RIGHT},
};

// Templates without positions: the layer lays the controls out in this order, each label beside
// the field after it, the push buttons in a row below. Buttons 3 are no default button: those
// dialogs decide for themselves what Enter does.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Without ES_AUTOHSCROLL an edit accepts no more text than fits its width.
constexpr DWORD kField = ES_AUTOHSCROLL | WS_TABSTOP;

// Each of these macros makes one array element. The trailing underscores are needed: a parameter
// named id would also replace the designator in ".id = ". Designators must follow the declaration
// order of DialogControl, so a new one has to go in its proper place. In a Windows label a single
// & marks a shortcut letter, so a literal one is written &&.
#define LABEL(id_, text_) {.kind = CtlKind::kStatic, .id = id_, .text = text_}
#define HIDDEN_LABEL(id_, text_) {.kind = CtlKind::kStatic, .id = id_, .text = text_, .flags = kCtlHidden}
#define EDIT(id_) {.kind = CtlKind::kEdit, .id = id_, .text = nullptr, .style = kField}
// A hidden control keeps its id, so ShowControl can bring it up later. Its label is a separate
// control and has to be shown along with it.
#define HIDDEN_EDIT(id_) {.kind = CtlKind::kEdit, .id = id_, .text = nullptr, .style = kField, .flags = kCtlHidden}
#define LIST(id_) {.kind = CtlKind::kComboBox, .id = id_, .text = nullptr, .style = kList}
#define BUTTON(id_, text_) {.kind = CtlKind::kButton, .id = id_, .text = text_, .style = WS_TABSTOP}

// An id has a meaning within its form alone. 1035 is the frequency edit here but the "Type" label
// in kModifyProgram, so code that works by id must know which template it is on.
const DialogControl kChannel[] = {
    LABEL(1033, "Name"), EDIT(1034),
    LABEL(1036, "Frequency [MHz]"), EDIT(1035),
    HIDDEN_LABEL(1029, "Program"), HIDDEN_EDIT(1037),
    BUTTON(3, "OK"), BUTTON(2, "Cancel"),
};

// Keeps the ids of kChannel for the name, frequency and program fields and adds the bandwidth,
// centre, audio and type fields. The hidden edits 1040 and 1042 have no labels. Id 1004 is the
// audio list here, while in the Propriety and Modify Program forms it is a push button.
const DialogControl kChannelNew[] = {
    LABEL(1033, "Name"), EDIT(1034),
    LABEL(1036, "Frequency [MHz]"), EDIT(1035),
    LABEL(1041, "Bandwidth [MHz]"), LIST(1188),
    LABEL(1187, "Central Frequency [MHz]"), EDIT(1038),
    LABEL(1044, "Audio Frequency [MHz]"), LIST(1004),
    LABEL(1043, "Channel Type"), LIST(1003),
    HIDDEN_LABEL(1029, "Program"), HIDDEN_EDIT(1037),
    HIDDEN_EDIT(1040), HIDDEN_EDIT(1042),
    BUTTON(3, "OK"), BUTTON(2, "Cancel"),
};

// The first five fields, from plan to frequency, have the same ids and control kinds as in
// kSatDigital. The forms part after that: sound and video polarization here, symbol rate and
// standard there.
const DialogControl kSatAnalog[] = {
    LABEL(1030, "Plan:"), LIST(1093),
    LABEL(1029, "Program:"), LIST(1092),
    LABEL(1022, "LNB Pol. [MHz]:"), LIST(1019),
    LABEL(1023, "LNB Osc. [MHz]:"), EDIT(1015),
    LABEL(1024, "Frequency [MHz]:"), EDIT(1016),
    LABEL(1047, "Sound 1 [MHz]:"), LIST(1045),
    LABEL(1049, "Sound 2 [MHz]:"), LIST(1053),
    LABEL(1079, "Video Pol.:"), LIST(1080),
    BUTTON(3, "OK"), BUTTON(2, "Cancel"),
};

// The labels share the id -1, so none of them can be looked up or reworded by id. A label that
// code must change needs an id of its own, as in kSatAnalog.
const DialogControl kSatDigital[] = {
    LABEL(-1, "Plan:"), LIST(1093),
    LABEL(-1, "Program:"), LIST(1092),
    LABEL(-1, "LNB Pol."), LIST(1019),
    LABEL(-1, "LNB Osc.[MHz]"), EDIT(1015),
    LABEL(-1, "Freq. [MHz]"), EDIT(1016),
    LABEL(-1, "Sym.Rate [MS/s]"), EDIT(1017),
    LABEL(-1, "Standard"), LIST(1001),
    BUTTON(3, "OK"), BUTTON(2, "Cancel"),
};

// Ids 1015, 1016, 1017, 1019 and 1001 are the same fields as in kSatDigital. The program is a
// typed edit, 1020, instead of the list 1092, and there is no plan list.
const DialogControl kSatOrbital[] = {
    LABEL(-1, "Program"), EDIT(1020),
    LABEL(-1, "Polarization"), LIST(1019),
    LABEL(-1, "L.O."), EDIT(1015),
    LABEL(-1, "Frequency"), EDIT(1016),
    LABEL(-1, "Symbol Rate"), EDIT(1017),
    LABEL(-1, "Standard"), LIST(1001),
    LABEL(-1, "FEC"), LIST(1021),
    LABEL(-1, "Orb. Position"), EDIT(1018),
    BUTTON(3, "OK"), BUTTON(2, "Cancel"),
};

// Enter presses the default push button of a dialog, so a form using this with id 1 confirms on
// Enter, unlike the forms with button 3.
#define DEFAULT_BUTTON(id_, text_) {.kind = CtlKind::kButton, .id = id_, .text = text_, .style = BS_DEFPUSHBUTTON | WS_TABSTOP}
// ES_READONLY refuses typing but still lets the program set the text. With no WS_TABSTOP the Tab
// key passes the field by.
#define READ_ONLY(id_) {.kind = CtlKind::kEdit, .id = id_, .text = nullptr, .style = ES_AUTOHSCROLL | ES_READONLY}
#define GROUP(text_) {.kind = CtlKind::kGroupBox, .id = -1, .text = text_}
// The arrows beside a channel: one place, one of them shown at a time.
#define ARROWS                                                                                         \
    {.kind = CtlKind::kBitmap, .id = 1066, .text = nullptr, .flags = kCtlHidden, .resourceId = 168},      \
    {.kind = CtlKind::kBitmap, .id = 1067, .text = nullptr, .flags = kCtlHidden | kCtlSharePlace, .resourceId = 167}

// The plan list is 1054 and the program list 1044 here, against 1094 and 1092 in kDigital. In
// kProprietyBroadcast and kProprietyCustom 1054 is the "Dev. Noise" list, so the id must not be
// taken for a plan there.
const DialogControl kAnalog[] = {
    LABEL(1051, "Num. Plan"), LIST(1054),
    LABEL(1043, "Num. Program"), LIST(1044),
    LABEL(1033, "Name"), LIST(1046),
    LABEL(1061, "Frequency [MHz]"), EDIT(1062),
    LABEL(1047, "Sound Mono"), LIST(1045),
    LABEL(1049, "Sound Stereo"), LIST(1053),
    LABEL(1056, "Canalizzazion"), LIST(1063),
    ARROWS,
    HIDDEN_LABEL(1059, "Max Program"), HIDDEN_EDIT(1058),
    DEFAULT_BUTTON(1, "OK"), BUTTON(2, "Cancel"),
};

// Edit 1017 and list 1074 lie in one place and the edit is the one visible at first. Code that
// shows the list must hide the edit, or the two overlap. The other forms with such a pair use 1086
// for the list.
const DialogControl kDigital[] = {
    LABEL(1047, "Num. Plan"), LIST(1094),
    LABEL(1043, "Num. Program"), LIST(1092),
    LABEL(1033, "Name"), LIST(1046),
    LABEL(1069, "Frequency [MHz]"), EDIT(1070),
    LABEL(1071, "Modulation"), LIST(1072),
    LABEL(1073, "Parameter"), EDIT(1017),
    {.kind = CtlKind::kComboBox, .id = 1074, .text = nullptr, .style = kList, .flags = kCtlHidden | kCtlSharePlace},
    LABEL(1056, "Canalizzazion"), LIST(1063),
    ARROWS,
    DEFAULT_BUTTON(1, "OK"), BUTTON(2, "Cancel"),
};

// The first group holds the values of the entry, the second the lists for picking a name and
// frequency. List 1092 is the type here, though it is the program in kDigital and the satellite
// forms, and 1094 is the country, not the plan.
const DialogControl kPlanProgram[] = {
    GROUP("Parameter selection:"),
    LABEL(1033, "Name"), EDIT(1148),
    LABEL(1036, "Freq. [MHz]"), EDIT(1149),
    LABEL(1037, "Type"), LIST(1092),
    LABEL(1035, "Off.Lev. [dB]"), EDIT(1151),
    GROUP("Quick name-freq selection:"),
    LABEL(1039, "Country:"), LIST(1094),
    LABEL(1038, "Chn Name:"), LIST(1093),
    DEFAULT_BUTTON(1, "OK"), BUTTON(2, "Cancel"),
};

// Expands to ten elements, five labels each followed by its edit, without a closing comma, so the
// user of the macro writes one. The macros inside it are expanded where it is used, not here, so
// LABEL, EDIT and READ_ONLY must still be defined at each array that names it. Name and Info take
// typing; the other three fields are read-only.
#define PROPRIETY_COMMON                                                    \
    LABEL(1039, "Name"), EDIT(1040), LABEL(1041, "Info"), EDIT(1042),       \
        LABEL(1043, "Num. Program"), READ_ONLY(1044), LABEL(1059, "Max Program"), READ_ONLY(1058), \
        LABEL(1048, "Create"), READ_ONLY(1055)

// The confirming button is 1004, not the standard 1, so the IDOK handling of a dialog does not
// answer it.
const DialogControl kProprietyLogger[] = {
    PROPRIETY_COMMON,
    LABEL(1050, "Plan"), EDIT(1046),
    BUTTON(1004, "Modify"), BUTTON(2, "Cancel"),
};

// The tab control stands first, ahead of the shared fields. This form has no plan field, which the
// logger and custom forms both have.
const DialogControl kProprietyBroadcast[] = {
    {.kind = CtlKind::kTab, .id = 1060, .text = nullptr},
    PROPRIETY_COMMON,
    LABEL(1047, "Sound 1"), LIST(1045),
    LABEL(1049, "Sound 2"), LIST(1053),
    LABEL(1051, "Dev. Noise"), LIST(1054),
    BUTTON(1004, "Modify"), BUTTON(2, "Cancel"),
};

// Joins the plan edit of the logger form to the sound and noise lists of the broadcast form and
// adds the standard list 1001. Id 1046 is an edit here but a list in kAnalog and kDigital, so
// ComboOf suits it there and not here.
const DialogControl kProprietyCustom[] = {
    PROPRIETY_COMMON,
    LABEL(1050, "Plan"), EDIT(1046),
    LABEL(1047, "Sound Mono"), LIST(1045),
    LABEL(1049, "Sound Stereo"), LIST(1053),
    LABEL(1051, "Dev. Noise"), LIST(1054),
    LABEL(1056, "Standard"), LIST(1001),
    BUTTON(1004, "Modify"), BUTTON(2, "Cancel"),
};

#undef PROPRIETY_COMMON

// The "Modify Program" family: the parameter list lies where the parameter edit does.
#define PARAMETER                                                                                  \
    LABEL(1073, "Parameter"), EDIT(1017),                                                          \
    {.kind = CtlKind::kComboBox, .id = 1086, .text = nullptr, .style = kList, .flags = kCtlHidden | kCtlSharePlace}
// Four hidden elements, again without a closing comma. The edits can be typed in if shown, unlike
// the read-only 1044 and 1058 of the Propriety forms.
#define PROGRAM_NUMBERS HIDDEN_LABEL(1043, "Num. Program"), HIDDEN_EDIT(1044), HIDDEN_LABEL(1059, "Max  Program"), HIDDEN_EDIT(1058)
#define HIDDEN_LIST(id_) {.kind = CtlKind::kComboBox, .id = id_, .text = nullptr, .style = kList, .flags = kCtlHidden}

// The seven Modify Program forms give a shared field one id: 1047 mode, 1048 type, 1046 channel,
// 1049 country, 1016 frequency, 1077 local oscillator, 1040 name, 1083 polarization, 1084 DiSEqC,
// and 1017 or 1086 for the parameter. Keep these ids alike when changing one form. They do not
// carry over to other families: 1047 is a label in kAnalog.
const DialogControl kModifyProgram[] = {
    LABEL(1034, "Mode"), LIST(1047),
    LABEL(1035, "Type"), LIST(1048),
    LABEL(1085, "Chan"), LIST(1046),
    LABEL(1087, "Country"), LIST(1049),
    LABEL(1081, "Lnb Polar"), LIST(1083),
    LABEL(1088, "Diseq"), LIST(1084),
    LABEL(1082, "Freq.[MHz]"), EDIT(1016),
    LABEL(1078, "Loc. Osc.[MHz]"), EDIT(1077),
    PARAMETER,
    LABEL(1039, "Name"), EDIT(1040),
    ARROWS,
    PROGRAM_NUMBERS,
    BUTTON(1004, "OK"), BUTTON(2, "Cancel"),
};

// Top to bottom; Chan and Country, disabled and empty, last.
const DialogControl kModifyProgramFec[] = {
    LABEL(1034, "Mode"), LIST(1047),
    LABEL(1035, "Type"), LIST(1048),
    LABEL(1039, "Name"), EDIT(1040),
    LABEL(1078, "Loc. Osc. [MHz]"), EDIT(1077),
    LABEL(1088, "Disecq"), LIST(1084),
    {.kind = CtlKind::kStatic, .id = 1090, .text = "Constellation && FEC", .flags = kCtlHidden | kCtlSharePlace},
    {.kind = CtlKind::kComboBox, .id = 1089, .text = nullptr, .style = kList, .flags = kCtlHidden | kCtlSharePlace},
    LABEL(1081, "Lnb Polar"), LIST(1083),
    PARAMETER,
    LABEL(1082, "Freq. [MHz]"), EDIT(1016),
    LABEL(1085, "Chan"), LIST(1046),
    LABEL(1087, "Country"), LIST(1049),
    ARROWS,
    PROGRAM_NUMBERS,
    BUTTON(1004, "OK"), BUTTON(2, "Cancel"),
};

// The name and the satellite fields are present but hidden, so the ids of kModifyProgram are found
// on this form too.
const DialogControl kModifyProgramTer[] = {
    LABEL(1034, "Mode"), LIST(1047),
    LABEL(1035, "Type"), LIST(1048),
    LABEL(1085, "Chan"), LIST(1046),
    LABEL(1087, "Country"), LIST(1049),
    LABEL(1082, "Freq.[MHz]"), EDIT(1016),
    PARAMETER,
    HIDDEN_LABEL(1078, "Loc. Osc.[MHz]"), HIDDEN_EDIT(1077),
    HIDDEN_LABEL(1039, "Name"), HIDDEN_EDIT(1040),
    HIDDEN_LABEL(1088, "Disecq"), HIDDEN_LIST(1084),
    HIDDEN_LABEL(1081, "Lnb Polar"), HIDDEN_LIST(1083),
    ARROWS,
    PROGRAM_NUMBERS,
    BUTTON(1004, "OK"), BUTTON(2, "Cancel"),
};

// The tilt members' forms give positions (x, y, width, height in dialog units). Controls that
// share a place start hidden; the form's layout shows the one its mode takes.
#define AT(kind_, id_, text_, x_, y_, cx_, cy_, style_, flags_) \
    {.kind = CtlKind::kind_, .id = id_, .text = text_, .x = x_, .y = y_, .cx = cx_, .cy = cy_, .style = style_, .flags = flags_}
// Style 0 is SS_LEFT, so these labels start at their x; the ones in kRpl are right-aligned against
// their fields.
#define P_LABEL(id_, text_, x_, y_, cx_, cy_, flags_) AT(kStatic, id_, text_, x_, y_, cx_, cy_, 0, flags_)
// The height covers the dropped list as well as the closed box. That is why the mode list may be
// 80 units high although the type list begins about 16 units below it.
#define P_LIST(id_, x_, y_, cx_, cy_, flags_) AT(kComboBox, id_, nullptr, x_, y_, cx_, cy_, kList, flags_)
#define P_EDIT(id_, x_, y_, cx_, cy_, flags_) AT(kEdit, id_, nullptr, x_, y_, cx_, cy_, kField, flags_)
#define P_BUTTON(id_, text_, x_, y_) AT(kButton, id_, text_, x_, y_, 50, 14, WS_TABSTOP, 0)
// Both pictures get the same coordinates, so they need no kCtlSharePlace. Control 1066 shows
// picture 168, the down arrow, and 1067 shows 167, the up arrow. Both start hidden, and showing
// one means hiding the other.
#define P_ARROWS(x_, y_)                                                                                        \
    {.kind = CtlKind::kBitmap, .id = 1066, .text = nullptr, .x = x_, .y = y_, .cx = 20, .cy = 20, .flags = kCtlHidden, \
     .resourceId = 168},                                                                                        \
    {.kind = CtlKind::kBitmap, .id = 1067, .text = nullptr, .x = x_, .y = y_, .cx = 20, .cy = 20, .flags = kCtlHidden, \
     .resourceId = 167}
// These coordinates lie over the mode and type rows at y 7 and y 23. That does no harm while the
// four controls stay hidden, but showing one would need a new position for it.
#define P_PROGRAM_NUMBERS                                                                   \
    P_LABEL(1043, "Num. Program", 14, 23, 56, 10, kCtlHidden), P_EDIT(1044, 80, 24, 84, 12, kCtlHidden), \
    P_LABEL(1059, "Max  Program", 20, 7, 60, 10, kCtlHidden), P_EDIT(1058, 82, 7, 95, 12, kCtlHidden)

// Terrestrial and cable: the satellite fields squeezed along the bottom edge, never shown.
const DialogControl kModifyProgramTilt[] = {
    P_LABEL(1034, "Mode", 8, 9, 60, 10, 0), P_LIST(1047, 71, 7, 95, 80, 0),
    P_LABEL(1035, "Type", 7, 24, 60, 10, 0), P_LIST(1048, 71, 23, 95, 76, 0),
    P_LABEL(1085, "Chan", 7, 39, 60, 10, 0), P_LIST(1046, 71, 39, 96, 82, 0),
    P_LABEL(1087, "Country", 7, 58, 60, 10, 0), P_LIST(1049, 71, 55, 95, 62, 0),
    P_LABEL(1082, "Freq.[MHz]", 7, 72, 60, 10, 0), P_EDIT(1016, 71, 71, 95, 12, 0),
    P_LABEL(1073, "Parameter", 7, 88, 60, 10, 0), P_EDIT(1017, 72, 86, 95, 12, 0),
    P_LIST(1086, 71, 86, 95, 59, kCtlHidden),
    P_LABEL(1090, "Tilt Channel", 7, 103, 60, 10, 0), P_LIST(1050, 71, 103, 96, 82, 0),
    P_BUTTON(1004, "OK", 20, 125), P_BUTTON(2, "Cancel", 102, 126),
    P_LABEL(1078, "Loc. Osc.[MHz]", 7, 136, 14, 10, kCtlHidden), P_EDIT(1077, 26, 134, 18, 12, kCtlHidden),
    P_LABEL(1039, "Name", 56, 136, 10, 10, kCtlHidden), P_EDIT(1040, 75, 134, 9, 12, kCtlHidden),
    P_LABEL(1081, "Lnb Polar", 95, 136, 13, 10, kCtlHidden), P_LIST(1083, 115, 134, 18, 68, kCtlHidden),
    P_LABEL(1088, "Disecq", 138, 136, 12, 10, kCtlHidden), P_LIST(1084, 154, 134, 18, 68, kCtlHidden),
    P_ARROWS(156, 119),
    P_PROGRAM_NUMBERS,
};

// One column; the satellite fields shown by mode.
const DialogControl kModifyProgramTiltSat[] = {
    P_LABEL(1034, "Mode", 7, 9, 36, 10, 0), P_LIST(1047, 71, 7, 95, 80, 0),
    P_LABEL(1035, "Type", 7, 25, 31, 10, 0), P_LIST(1048, 71, 24, 95, 76, 0),
    P_LABEL(1085, "Chan", 7, 41, 50, 10, 0), P_LIST(1046, 71, 41, 95, 82, 0),
    P_LABEL(1087, "Country", 7, 62, 39, 10, 0), P_LIST(1049, 71, 59, 95, 62, 0),
    P_LABEL(1039, "Name", 7, 78, 64, 10, kCtlHidden), P_EDIT(1040, 71, 76, 96, 12, kCtlHidden),
    P_LABEL(1078, "Loc. Osc.[MHz]", 7, 95, 64, 10, kCtlHidden), P_EDIT(1077, 71, 93, 96, 12, kCtlHidden),
    P_LABEL(1088, "DiSEqC", 7, 112, 50, 10, kCtlHidden), P_LIST(1084, 71, 110, 96, 82, kCtlHidden),
    P_LABEL(1081, "Lnb Polar", 7, 132, 57, 10, kCtlHidden), P_LIST(1083, 71, 128, 95, 88, kCtlHidden),
    P_LABEL(1073, "Parameter", 7, 148, 64, 9, 0), P_EDIT(1017, 72, 146, 95, 12, 0),
    P_LIST(1086, 71, 146, 95, 59, kCtlHidden),
    P_LABEL(1082, "Freq.[MHz]", 7, 164, 46, 10, 0), P_EDIT(1016, 71, 163, 95, 12, 0),
    P_LABEL(1090, "Tilt Channel", 7, 183, 60, 8, 0), P_LIST(1050, 71, 179, 95, 66, 0),
    P_BUTTON(1004, "OK", 18, 202), P_BUTTON(2, "Cancel", 87, 202),
    P_ARROWS(147, 200),
    P_PROGRAM_NUMBERS,
};

// 238's column; 233 is the same without the ISI and Tilt lists, its buttons higher.
#define ISI_COLUMN                                                                                            \
    P_LABEL(1034, "Mode", 8, 9, 36, 10, 0), P_LIST(1047, 71, 7, 95, 80, 0),                                    \
    P_LABEL(1035, "Type", 7, 25, 31, 10, 0), P_LIST(1048, 71, 24, 95, 76, 0),                                  \
    P_LABEL(1085, "Chan", 7, 41, 50, 10, 0), P_LIST(1046, 71, 41, 95, 82, 0),                                  \
    P_LABEL(1087, "Country", 7, 62, 39, 10, 0), P_LIST(1049, 71, 59, 95, 62, 0),                               \
    P_LABEL(1039, "Name", 7, 78, 64, 10, kCtlHidden), P_EDIT(1040, 71, 76, 96, 12, kCtlHidden),                \
    P_LABEL(1078, "Loc. Osc.[MHz]", 7, 95, 64, 10, kCtlHidden), P_EDIT(1077, 71, 93, 96, 12, kCtlHidden),      \
    P_LABEL(1088, "Disecq", 7, 112, 50, 10, kCtlHidden), P_LIST(1084, 71, 110, 96, 82, kCtlHidden),            \
    P_LABEL(1081, "Lnb Polar", 7, 132, 57, 10, kCtlHidden), P_LIST(1083, 71, 128, 95, 88, kCtlHidden),         \
    P_LABEL(1073, "Parameter", 7, 148, 64, 9, 0), P_EDIT(1017, 72, 146, 95, 12, 0),                            \
    P_LIST(1086, 71, 146, 95, 59, kCtlHidden),                                                                          \
    P_LABEL(1082, "Freq.[MHz]", 7, 164, 46, 10, 0), P_EDIT(1016, 71, 163, 95, 12, 0)

// The ISI pair and the tilt pair share the row at y 183, and their lists overlap from x 98 to x
// 166. The tilt pair is visible at first, so code that shows 1074 and 1089 must hide 1090 and
// 1050. In kDigital 1074 is a list, not a label, and in kModifyProgramFec 1089 and 1090 serve the
// constellation and FEC.
const DialogControl kModifyProgramIsi[] = {
    ISI_COLUMN,
    P_ARROWS(147, 193),
    P_LABEL(1074, "Interactive Service ID (ISI)", 7, 183, 88, 9, kCtlHidden), P_LIST(1089, 98, 180, 69, 82, kCtlHidden),
    P_LABEL(1090, "Tilt Channel", 7, 183, 60, 8, 0), P_LIST(1050, 71, 180, 95, 66, 0),
    P_BUTTON(1004, "OK", 18, 197), P_BUTTON(2, "Cancel", 87, 197),
    P_PROGRAM_NUMBERS,
};

// With no row after the frequency, which ends at y 175, the buttons sit at y 186, 11 units higher
// than in kModifyProgramIsi, and the dialog is 10 units shorter. A field added to ISI_COLUMN
// changes both forms, so the buttons of both would need moving.
const DialogControl kModifyProgramTerSat[] = {
    ISI_COLUMN,
    P_ARROWS(147, 184),
    P_BUTTON(1004, "OK", 18, 186), P_BUTTON(2, "Cancel", 87, 186),
    P_PROGRAM_NUMBERS,
};

#undef ISI_COLUMN
#undef P_PROGRAM_NUMBERS
#undef P_ARROWS
#undef P_BUTTON
#undef P_EDIT
#undef P_LIST
#undef P_LABEL
#undef AT
#undef HIDDEN_LIST
#undef PROGRAM_NUMBERS
#undef PARAMETER

#undef ARROWS
#undef GROUP
#undef READ_ONLY
#undef DEFAULT_BUTTON
#undef LABEL
#undef HIDDEN_LABEL
#undef EDIT
#undef HIDDEN_EDIT
#undef LIST
#undef BUTTON

constexpr const char* kFont = "MS Sans Serif";
// ModalDialog takes each array by reference and deduces its length, so a row added to a form needs
// no count changed here. The size does need care: in the forms with positions it must hold the
// lowest control, as in 256, where the buttons end at 202 + 14 = 216 of 225.
const DialogTemplate kTemplates[] = {
    ModalDialog(kFont, 151, "Modify Channel", 0, 0, kSatOrbital),
    ModalDialog(kFont, 158, "Modify Channel", 253, 55, kChannel),
    ModalDialog(kFont, 180, "Modify Channel", 0, 0, kSatDigital),
    ModalDialog(kFont, 181, "Modify Channel", 0, 0, kSatAnalog),
    ModalDialog(kFont, 237, "Modify Channel", 253, 129, kChannelNew),
    ModalDialog(kFont, 162, "Modify Analog", 171, 157, kAnalog),
    ModalDialog(kFont, 163, "Modify Digital", 169, 150, kDigital),
    ModalDialog(kFont, 220, "Modify Program:", 156, 162, kPlanProgram),
    ModalDialog(kFont, 184, "Propriety Logger", 0, 0, kProprietyLogger),
    ModalDialog(kFont, 160, "Propriety Broadcast", 0, 0, kProprietyBroadcast),
    ModalDialog(kFont, 182, "Propriety Custom", 0, 0, kProprietyCustom),
    ModalDialog(kFont, 183, "Modify Program", 0, 0, kModifyProgram),
    ModalDialog(kFont, 226, "Modify Program", 0, 0, kModifyProgramFec),
    ModalDialog(kFont, 232, "Modify Program", 0, 0, kModifyProgramTer),
    ModalDialog(kFont, 235, "Modify Program", 184, 150, kModifyProgramTilt),
    ModalDialog(kFont, 256, "Modify Program", 184, 225, kModifyProgramTiltSat),
    ModalDialog(kFont, 238, "Modify Program", 184, 217, kModifyProgramIsi),
    ModalDialog(kFont, 233, "Modify Program", 184, 207, kModifyProgramTerSat),
    ModalDialog("Courier New", 208, "Modify Data User String", 227, 50, kUserString),
    ModalDialog(kFont, 222, "Modify Rpl Informations:", 149, 129, kRpl),
};

// The arrows beside a channel (16 x 16 pixels).
constexpr int kUpArrow[] = {8, 1, 15, 8, 11, 8, 11, 15, 5, 15, 5, 8, 1, 8};
// The up arrow mirrored top to bottom: each y becomes 16 - y, so the tip (8, 1) moves to (8, 15)
// and x stays. A change to one outline needs the same mirroring in the other.
constexpr int kDownArrow[] = {8, 15, 15, 8, 11, 8, 11, 1, 5, 1, 5, 8, 1, 8};
// The bytes run blue, green, red from the high end, as in a Windows COLORREF, so A0 is the blue
// part; read as RGB it would look like red.
constexpr DWORD kArrowColour = 0x00A00000;  // dark blue
// An outline is a flat list of x, y pairs, so points is half its length: 14 numbers make 7
// corners. Ids 167 and 168 must match the resourceId values in ARROWS and P_ARROWS.
const PictureResource kPictures[] = {
    {.id = 167, .cx = 16, .cy = 16, .outline = kUpArrow, .points = std::size(kUpArrow) / 2, .colour = kArrowColour},
    {.id = 168, .cx = 16, .cy = 16, .outline = kDownArrow, .points = std::size(kDownArrow) / 2, .colour = kArrowColour},
};

}  // namespace

// The span refers to the table itself, which lives as long as the program, so the caller may keep
// it and frees nothing.
std::span<const DialogTemplate> ChannelEditDialogTemplates() { return kTemplates; }
std::span<const PictureResource> ChannelEditPictures() { return kPictures; }
