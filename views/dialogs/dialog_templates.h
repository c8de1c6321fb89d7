// The templates of the channel-entry edit dialogs (registered by RegisterChannelEditDialogs).
#pragma once

#include <span>

#include "platform/ui/resources.h"

std::span<const DialogTemplate> ChannelEditDialogTemplates();
// The pictures their icon statics show.
std::span<const PictureResource> ChannelEditPictures();
