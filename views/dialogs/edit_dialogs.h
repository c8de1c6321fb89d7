// The edit dialogs of single channel-plan entries and the property dialogs of plan nodes:
// registers their templates and pictures, puts their runners on the records' dialog hooks
// (channels/broadcast/broadcast_dialogs.h) and the property dialogs on the property records'
// (plan/propriety.h). The application calls it at start-up; tests that open the dialogs call it too.
#pragma once

void RegisterChannelEditDialogs();
// The OEM and threshold settings dialogs' runners on their records' hooks (called by
// RegisterChannelEditDialogs).
void RegisterOemDialogs();
