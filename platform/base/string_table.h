// The string table: texts by number. This layer only keeps the table; the rows come from above.
// Each library, the application and a test program adds its own rows when it is loaded, with a
// registrar at namespace scope in a file of its folder (rows {id, "UTF-8 text"}, held as
// Windows-1252):
//
//     namespace {
//     const StringTableEntry kRows[] = {
//     #include "plan/strings_dirs.inc"
//         {21740, "Directory is full"},
//     };
//     const CStringTableRegistrar kRegistrar(kRows);
//     }  // namespace
//
// An id belongs to one folder. Registering it again with the same text changes nothing; with
// another text the first one stays and the id is listed by StringTableConflicts. Texts are
// looked up once the program runs, never from a static initialiser (another library's rows may
// not be registered yet).
#pragma once

#include <span>
#include <vector>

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

// The ids that were registered again with another text, in the order that happened.
std::vector<UINT> StringTableConflicts();
