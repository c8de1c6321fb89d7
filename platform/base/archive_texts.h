// What the text lists of one archive may load. Files hold few such texts, while an empty one
// takes a byte in the file and a whole CString in memory: the lists of one file together may
// take no more memory than the file's own bytes (and at least kListTextsAlways texts).
#pragma once

#include "platform/base/types.h"

class CArchive;

inline constexpr ULONGLONG kListTextsAlways = 65536;

// Loading: takes count more texts of text lists from the archive's allowance, before they are
// allocated. Beyond it the file cannot honestly hold the lists, as when a count runs past its
// end: CArchiveException endOfFile.
void TakeListTexts(CArchive& ar, ULONGLONG count);
