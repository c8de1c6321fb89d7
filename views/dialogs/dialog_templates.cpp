// Templates of the channel-entry edit dialogs, in dialog units; rows in the order of the
// dialogs' control tables.
#include "views/dialogs/dialog_templates.h"

#include <iterator>

namespace {

constexpr DWORD kModal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

const DialogControl kUserString[] = {
    {.kind = CtlKind::kEdit, .id = 1125, .text = nullptr, .x = 61, .y = 7, .cx = 160, .cy = 12, .style = ES_AUTOHSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = 1, .text = "OK", .x = 111, .y = 29, .cx = 50, .cy = 14, .style = BS_DEFPUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = 2, .text = "Cancel", .x = 171, .y = 29, .cx = 50, .cy = 14, .style = WS_TABSTOP},
    {.kind = CtlKind::kStatic, .id = 1036, .text = "Edit String:", .x = 7, .y = 8, .cx = 50, .cy = 10, .style = SS_RIGHT},
};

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

const DialogTemplate kTemplates[] = {
    {.id = 208, .caption = "Modify Data User String", .pointSize = 8, .fontName = "Courier New", .cx = 227, .cy = 50,
     .style = kModal, .controls = kUserString, .count = std::size(kUserString)},
    {.id = 222, .caption = "Modify Rpl Informations:", .pointSize = 8, .fontName = "MS Sans Serif", .cx = 149,
     .cy = 129, .style = kModal, .controls = kRpl, .count = std::size(kRpl)},
};

}  // namespace

std::span<const DialogTemplate> ChannelEditDialogTemplates() { return kTemplates; }
