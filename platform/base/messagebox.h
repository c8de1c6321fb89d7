// Message boxes: one call with the Windows button sets, icons and result codes. The user
// interface installs the real box; tests install a scripted answerer. With neither, the text
// goes to standard error and the default button's answer is returned.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONERROR = 0x0010,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONASTERISK = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
    MB_SYSTEMMODAL = 0x1000,
    MB_TOPMOST = 0x40000,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Shows the text and answers the button chosen.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
// The text of the string table.
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);

// What shows a box: (text, caption, type) → result. Installing returns the previous one.
using MessageBoxHandler = std::function<int(const CString& text, const CString& caption, UINT type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The caption of boxes without one (the application's name).
void SetMessageBoxCaption(const CString& caption);
CString GetMessageBoxCaption();
