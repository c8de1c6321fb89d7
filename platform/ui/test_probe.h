// Test mode of the real program. When the environment variable KAVLO_TEST_PROBE names a FIFO,
// the program reads one request per line from it and answers into the file the request names:
//   dump PATH   the shown windows as JSON: top-level windows, the menu bar's popups, open menus
//               with their items, dialogs with their controls by control id, open drop-down
//               lists, the list views inside main windows with their row counts, the count of
//               idle updates; every rectangle in screen pixels
//   shot PATH   a PNG picture of the whole screen (open menus and lists included)
// An answer appears at once and whole (written beside PATH, then renamed). A script that drives
// the program with real input events learns from it where to click and what the click did,
// without comparing pixels. Without the variable nothing of this exists.
#pragma once

#include "platform/base/cstring.h"

// Starts the probe when KAVLO_TEST_PROBE is set (after the Qt application exists); FALSE when the
// variable is set but the FIFO cannot be opened.
BOOL AfxInstallTestProbe();

// The application property counting the idle updates of the bars' controls; "dump" tells it, so
// that a script can wait until an update has run since a window opened.
inline constexpr char kIdleUpdatesProperty[] = "kavloIdleUpdates";

// The JSON that "dump" writes (for the layer's own tests).
CString AfxTestProbeDump();
