// The templates of the channel-entry edit dialogs (registered by RegisterChannelEditDialogs).
#pragma once

#include <span>

#include "platform/ui/resources.h"

// A modal dialog in 8-point fontName: its id, caption, size in dialog units (0 x 0 lays the
// controls out in order) and controls.
template <size_t N>
constexpr DialogTemplate ModalDialog(const char* fontName, UINT id, const char* caption, int cx, int cy,
                                     const DialogControl (&controls)[N]) {
    return {.id = id, .caption = caption, .pointSize = 8, .fontName = fontName, .cx = cx, .cy = cy,
            .style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, .controls = controls, .count = N};
}

std::span<const DialogTemplate> ChannelEditDialogTemplates();
// The OEM and threshold settings dialogs (260 to 262).
std::span<const DialogTemplate> OemDialogTemplates();
// The pictures their icon statics show.
std::span<const PictureResource> ChannelEditPictures();
