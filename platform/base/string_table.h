// The string table: texts by number. The rows live in app/resources/strings_*.inc, one file
// per subsystem, each row {id, "UTF-8 text"}; the text is held as Windows-1252. A library above
// may also add rows of its own when it is loaded, with a registrar at namespace scope:
//
//     const StringTableEntry kRows[] = {
//     #include "instruments/earlier/strings_earlier.inc"
//     };
//     const CStringTableRegistrar kRegistrar(kRows);
//
// An id registered again keeps its first text.
#pragma once

#include <span>

#include "platform/base/cstring.h"

struct StringTableEntry {
    UINT id;
    const char* text;  // UTF-8 source text
};

// Adds the rows to the table. They are kept by reference: a static array.
void RegisterStringTable(std::span<const StringTableEntry> rows);

class CStringTableRegistrar {
public:
    explicit CStringTableRegistrar(std::span<const StringTableEntry> rows) { RegisterStringTable(rows); }
};

// FALSE when the table has no such id.
BOOL LookupResourceString(UINT id, CString& out);
