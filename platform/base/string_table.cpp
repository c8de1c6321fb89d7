#include "platform/base/string_table.h"

#include <algorithm>
#include <vector>

namespace {

// Each subsystem keeps its rows in a file of its own; ids are unique across them.
const StringTableEntry kRows[] = {
#include "app/resources/strings_shell.inc"
#include "app/resources/strings_plan.inc"
#include "app/resources/strings_link.inc"
#include "app/resources/strings_instrument.inc"
#include "app/resources/strings_serial.inc"
#include "app/resources/strings_usb.inc"
#include "app/resources/strings_props.inc"
#include "app/resources/strings_progress.inc"
#include "app/resources/strings_memfiles.inc"
#include "app/resources/strings_ports.inc"
#include "app/resources/strings_dirs.inc"
#include "app/resources/strings_connect.inc"
#include "app/resources/strings_docs.inc"
    {0, ""},
};

const std::vector<StringTableEntry>& Sorted() {
    static const std::vector<StringTableEntry> rows = [] {
        std::vector<StringTableEntry> v(std::begin(kRows), std::end(kRows) - 1);
        std::stable_sort(v.begin(), v.end(),
                         [](const StringTableEntry& a, const StringTableEntry& b) { return a.id < b.id; });
        return v;
    }();
    return rows;
}

// Rows that libraries above registered; looked at after the built-in ones.
std::vector<std::span<const StringTableEntry>>& Registered() {
    static std::vector<std::span<const StringTableEntry>> tables;
    return tables;
}

}  // namespace

void RegisterStringTable(std::span<const StringTableEntry> rows) { Registered().push_back(rows); }

BOOL LookupResourceString(UINT id, CString& out) {
    const auto& rows = Sorted();
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const StringTableEntry& e, UINT key) { return e.id < key; });
    if (it != rows.end() && it->id == id) {
        out = CString::FromUtf8(it->text);
        return TRUE;
    }
    for (std::span<const StringTableEntry> table : Registered()) {
        for (const StringTableEntry& row : table) {
            if (row.id != id) continue;
            out = CString::FromUtf8(row.text);
            return TRUE;
        }
    }
    return FALSE;
}
