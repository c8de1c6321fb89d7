#include "link/reidentify.h"
#include "plan/app_state.h"
#include "platform/base/wait_cursor.h"
#include "views/plans/program_view.h"

BOOL CProgramView::ReidentifyInstrument() {
    CWaitCursor wait;
    CAppState* app = GetAppState();
    return app != nullptr && ReidentifyConnectedInstrument(*app, kPlanWriteCheck) != 0;
}
