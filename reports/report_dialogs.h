// The report dialogs' templates, registered with the program's other resources at start-up (the
// dialogs also register them when first made).
#pragma once

#include "platform/base/cstring.h"

void RegisterReportDialogs();
// The broadcaster report's three dialogs (part of the above).
void RegisterZelReportDialogs();
// The DRAVIMO report's dialog (part of the above).
void RegisterDravimoReportDialog();
// Registers them once, for the dialogs made before (or without) the program's start-up.
void EnsureReportDialogs();

// Tells the user that what was typed or pasted into the field (named as the sentence's subject:
// "The note \"DATE\"") went past its limit of `limit` characters and that the rest was left out.
void SayTextCut(const CString& field, int limit);
