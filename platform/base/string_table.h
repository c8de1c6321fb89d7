// The string table: texts by number. The rows live in app/resources/strings_*.inc, one file
// per subsystem, and in the tables that libraries above register; each row {id, "UTF-8 text"};
// the text is held as Windows-1252.
#pragma once

#include <cstddef>

#include "platform/base/cstring.h"

struct StringTableEntry {
    UINT id;
    const char* text;  // UTF-8 source text
};

// FALSE when the table has no such id.
BOOL LookupResourceString(UINT id, CString& out);

// Adds the rows of a library above (the rows must stay alive: a constant table). A library
// registers its table once, at load time; an id that a table already has keeps its first text.
void RegisterStringTable(const StringTableEntry* rows, size_t count);
