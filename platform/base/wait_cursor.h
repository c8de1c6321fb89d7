// The busy cursor that a long operation shows while it holds the main thread. Showing and
// restoring come in pairs and nest: AfxBeginWaitCursor shows it, AfxEndWaitCursor restores the
// cursor one level. The user interface installs what really changes the cursor; without it the
// calls only go to the handler that a test installed, if any.
#pragma once

#include <functional>

// Called with true for every show and false for every restore, on the caller's thread.
using WaitCursorHandler = std::function<void(bool busy)>;
// Installing returns the previous handler; null removes it.
WaitCursorHandler SetWaitCursorHandler(WaitCursorHandler handler);

void AfxBeginWaitCursor();
void AfxEndWaitCursor();
// How many shows are not restored yet: above 0 while a long operation runs.
int WaitCursorDepth();

// Shows the busy cursor for its scope: every way out of an operation restores it.
class CWaitCursor {
public:
    CWaitCursor() { AfxBeginWaitCursor(); }
    ~CWaitCursor() { AfxEndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
