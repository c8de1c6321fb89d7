// Texts of the records whose printed columns take their widths from the column titles: the
// rule and title lines, the numbered start of a row, right-aligned fields, and the names kept
// zero-padded in a fixed field.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/base/cstring.h"

// The characters before the first zero byte of the field.
inline CString ZeroPaddedName(const BYTE* field, int bytes) {
    const auto* text = reinterpret_cast<const char*>(field);
    return CString(text, static_cast<int>(strnlen(text, static_cast<size_t>(bytes))));
}

// Blanks on the left up to the width; a longer text is not cut.
inline CString RightAligned(const CString& text, int width) {
    return CString(' ', std::max(0, width - text.GetLength())) + text;
}

inline int TitleWidth(const char* title) { return static_cast<int>(strlen(title)); }

// "+", then per column "-" as long as its title and "+".
inline CString TitleRuleLine(std::span<const char* const> titles) {
    CString line = "+";
    for (const char* title : titles) line += CString('-', TitleWidth(title)) + "+";
    return line;
}

// "!", then per column its title and "!".
inline CString TitleHeaderLine(std::span<const char* const> titles) {
    CString line = "!";
    for (const char* title : titles) line += CString(title) + "!";
    return line;
}

// "!", " %03d" of row + 1 padded with blanks to the width, "!".
inline CString NumberedRowStart(int row, int width) {
    CString number;
    number.Format(" %03d", row + 1);
    return "!" + number + CString(' ', std::max(0, width - number.GetLength())) + "!";
}
