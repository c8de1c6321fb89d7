// Where the main window opens. At the first start it takes the screen's available area,
// counted in the screen's own logical pixels (device pixels over the device pixel ratio), so
// that at a scale factor of 2 it covers as much of the screen as at 1, and is shown maximised.
// Afterwards it opens where and as large as the user left it, kept in the settings.
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/gdi_types.h"

class CWinApp;
class CWnd;

struct MainWindowPlacement {
    CRect normal;  // the window's area when it is not maximised, in logical pixels
    BOOL maximised = TRUE;
};

// The settings' text of a placement ("left top width height maximised") and back; reading
// answers FALSE for a text that is not one.
CString PlacementText(const MainWindowPlacement& placement);
BOOL ReadPlacementText(const CString& text, MainWindowPlacement& placement);
// The placement to open with on a screen whose available area is given: the saved one (null:
// none) kept within that area (larger than the area, it shrinks to it; beyond its edges, it
// moves inside); without one, the whole area, maximised.
MainWindowPlacement ChooseMainWindowPlacement(const CRect& available, const MainWindowPlacement* saved);

// Places the main window before it is first shown, and shows it.
void ShowMainWindow(CWnd& frame, CWinApp& app);
// Keeps the main window's placement in the settings.
void RememberMainWindowPlacement(CWnd& frame, CWinApp& app);
