// What the edit and settings dialogs do alike with their controls: fill drop-down lists, show or
// hide a control the form may lack, limit edits and word a range message.
#pragma once

#include <span>

#include "platform/base/cstring.h"

class CComboBox;
class CWnd;

// The drop-down list of that id; null where the form has none.
CComboBox* ComboOf(CWnd* dialog, int id);

// Entries appended to a list (none without a list): the texts of string ids; of the string ids
// first to first + count - 1; plain texts; the numbers "01" to count.
void AddStringIds(CComboBox* list, std::span<const UINT> ids);
void AddStringRun(CComboBox* list, UINT first, int count);
void AddTexts(CComboBox* list, std::span<const char* const> texts);
void AddNumbers(CComboBox* list, int count);

// Shows or hides the control of that id, where the form has it.
void ShowControl(CWnd* dialog, int id, bool shown);

// The most characters the edit of that id takes.
struct TextLimit {
    int id;
    int chars;
};
// Limits each listed edit the form has.
void LimitTexts(CWnd* dialog, std::span<const TextLimit> limits);

// The text of textId followed by the limits, formatted as low, string 21786 "and", high.
CString RangeText(UINT textId, const char* format, double low, double high);
