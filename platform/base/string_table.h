// The string table: texts by number. The rows live in app/resources/strings_*.inc, one file
// per subsystem, each row {id, "UTF-8 text"}; the text is held as Windows-1252.
#pragma once

#include "platform/base/cstring.h"

struct StringTableEntry {
    UINT id;
    const char* text;  // UTF-8 source text
};

// FALSE when the table has no such id.
BOOL LookupResourceString(UINT id, CString& out);
