// Text that leaves the program in files: line ends as CR LF and numbers with a decimal point,
// whatever the desktop's locale.
#pragma once

#include "platform/base/cstring.h"

class CFile;

// Writes the text with every "\n" as CR LF; throws CFileException as CFile::Write does.
void WriteCrLfText(CFile& file, const CString& text);

// The number as printf's "%<width>.<decimals>f" writes it in the C locale.
CString FormatFixed(double value, int width, int decimals);
