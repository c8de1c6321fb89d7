// The templates of the channel-entry edit dialogs (registered by RegisterChannelEditDialogs).
#pragma once

#include <span>

#include "platform/ui/resources.h"

std::span<const DialogTemplate> ChannelEditDialogTemplates();
// The OEM and threshold settings dialogs (260 to 262).
std::span<const DialogTemplate> OemDialogTemplates();
// The pictures their icon statics show.
std::span<const PictureResource> ChannelEditPictures();
