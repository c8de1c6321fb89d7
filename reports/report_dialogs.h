// The report dialogs' templates, registered with the program's other resources at start-up (the
// dialogs also register them when first made).
#pragma once

void RegisterReportDialogs();
