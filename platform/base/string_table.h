// The string table: texts by number. The rows live in app/resources/strings_*.inc, one file
// per subsystem, each row {id, "UTF-8 text"}; the text is held as Windows-1252.
//
// A library above may add rows of its own when it is loaded, with a registrar at namespace
// scope: const CStringTableRegistrar kRegistrar(kRows); the rows are kept by reference.
#pragma once

#include <span>

#include "platform/base/cstring.h"

struct StringTableEntry {
    UINT id;
    const char* text;  // UTF-8 source text
};

void RegisterStringTable(std::span<const StringTableEntry> rows);

class CStringTableRegistrar {
public:
    explicit CStringTableRegistrar(std::span<const StringTableEntry> rows) { RegisterStringTable(rows); }
};

// FALSE when the table has no such id.
BOOL LookupResourceString(UINT id, CString& out);
