// Text as stored files and instruments want it, whatever language the desktop speaks: numbers
// formatted in the "C" locale (a decimal point), and the printable characters of the program's
// one character set, Windows-1252.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/types.h"

// The whole text printf makes of the format and its arguments, numbers in the "C" locale (for
// the length of the call, on this thread only).
std::string FormatInCLocale(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatInCLocaleV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// 0x20 to 0x7E and every character Windows-1252 assigns from 0x80 on.
bool IsPrintable1252(BYTE c);
