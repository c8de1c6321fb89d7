// What the channel-plan export needs from outside the views: the unit combo 1092 of the
// instrument file manager form, which the application registers while that form exists.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

// TRUE with the combo's selection while the file manager form's window exists.
using FileManagerUnitCombo = std::function<BOOL(int& selection)>;
FileManagerUnitCombo RegisterFileManagerUnitCombo(FileManagerUnitCombo combo);
