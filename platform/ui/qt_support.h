// Start-up of the Qt side: the program (AfxWinMain) and GUI tests call these once.
#pragma once

#include "platform/base/cstring.h"

// Creates the Qt application object when there is none yet (offscreen in tests when
// QT_QPA_PLATFORM says so). Safe to call many times. Numbers keep the "C" formatting and
// parsing rules (LC_NUMERIC) whatever locale the environment names.
void AfxEnsureGuiApplication();

// The program's start of Qt: unlike the tests' it never falls back to drawing offscreen. Without a
// display it tells the user so on standard error and answers FALSE; a display that cannot be
// opened is told the same way and ends the process with status 1.
BOOL AfxStartGuiProgram(const char* programName);

// Makes message boxes (platform/base/messagebox.h) show as Qt message boxes.
void AfxInstallQtMessageBoxHandler();

// Makes the Qt main loop deliver posted messages (platform/base/messages.h): a post from any
// thread queues one call of PumpPostedMessages onto the main thread.
void AfxInstallPostedMessageWaker();

// The Qt message box handler itself: (text, caption, type) -> IDOK ... IDNO.
int AfxQtMessageBox(const CString& text, const CString& caption, UINT type);
