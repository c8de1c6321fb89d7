// Value lists of the settings dialogs (OEM and thresholds): entries that stand for numbers,
// matched and read by their exact text whatever the desktop's locale.
#pragma once

#include <span>

#include "platform/base/cstring.h"

class CComboBox;
class CInstrument;
class CWnd;

namespace settings_lists {

// A rate as the lists write it: one digit, "e", the exponent without padding ("1e-6"),
// whatever exponent padding the C library gives.
CString RateText(double rate);
// A whole number as the lists write it ("30").
CString NumberText(int value);

// The numbers first, first + step ... last.
void AddNumbers(CComboBox& list, int first, int last, int step, const char* suffix = "");

// The position of the entry whose text is exactly text; -1 when none (never a prefix match:
// 10 does not select "100").
int FindExact(const CComboBox& list, const CString& text);
// Selects the entry of exactly that text, or none; answers the position.
int SelectExact(CComboBox& list, const CString& text);

// The selected entry's text as a number (a decimal point whatever the locale); false without a
// selection or for a text that is no number ("Off").
bool SelectedNumber(const CComboBox& list, double& value);

// "%s %hd %s %hd" of the range message: string 21801, the lower limit, string 21786, the upper.
CString RangeMessage(long lower, long upper);
// Reads text as an unsigned decimal number of digits only; false for an empty text or any
// other character.
bool ReadDigits(const CString& text, unsigned long& value);

// A refused entry: the edit of that id shows shown again and takes the focus.
void Refuse(CWnd& dialog, int id, const CString& shown);
// The number in the edit of that id when it is digits only and within lower .. upper; otherwise
// false after the range message, the edit refused with shown.
bool CheckedNumber(CWnd& dialog, int id, long shown, long lower, long upper, long& value);

// "PC -> Instrument": the current instrument when the program is connected, receives no print
// text, has an instrument object and the user confirms; otherwise null after the message.
CInstrument* ConfirmInstrumentDownload();
// The outcome of a download: "Download succesfully!" or " download  is aborted".
void ReportDownload(int result);

}  // namespace settings_lists
