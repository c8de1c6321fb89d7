// Texts as the user typed them, every character kept (UTF-8): for what can hold any character
// (a workbook) and for naming the characters that a Windows-1252 file cannot hold. The program's
// own text (CString) holds Windows-1252 only.
#pragma once

#include <string>

#include "platform/base/types.h"

class CDataExchange;
class CString;
class CWnd;

// The window's text as typed (an edit's contents, a combo's text), UTF-8.
std::string AfxGetWindowTextUtf8(const CWnd* window);
// Puts a UTF-8 text into a one-line edit as the program's own text (whole, whatever its limit).
void AfxSetEditTextUtf8(CWnd* edit, const std::string& utf8);

// Types a UTF-8 text into an edit control by id, replacing its contents, one key at a time as
// the user would. FALSE when there is no such edit.
BOOL AfxTypeUtf8Text(CWnd* window, int id, const std::string& utf8);

// A path the user typed or was shown in an edit control, in its path form (cstring.h): every
// character kept, where DDX_Text keeps Windows-1252 only ("~/Документы" would come back as
// "~/?????????"). A path shown and left as it was keeps what the control cannot show.
void DDX_TextPath(CDataExchange* dx, int id, CString& path);
