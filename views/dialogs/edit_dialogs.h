// The edit dialogs of single channel-plan entries: registers their templates and puts their
// runners on the records' dialog hooks (channels/broadcast/broadcast_dialogs.h). The application
// calls it at start-up; tests that open the dialogs call it too.
#pragma once

void RegisterChannelEditDialogs();
