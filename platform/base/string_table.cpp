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

std::vector<StringTableEntry>& Registered() {
    static std::vector<StringTableEntry> rows;
    return rows;
}

const std::vector<StringTableEntry>& Sorted() {
    static const std::vector<StringTableEntry> rows = [] {
        std::vector<StringTableEntry> v(std::begin(kRows), std::end(kRows) - 1);
        std::stable_sort(v.begin(), v.end(),
                         [](const StringTableEntry& a, const StringTableEntry& b) { return a.id < b.id; });
        return v;
    }();
    return rows;
}

const StringTableEntry* Find(const std::vector<StringTableEntry>& rows, UINT id) {
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const StringTableEntry& e, UINT key) { return e.id < key; });
    return it == rows.end() || it->id != id ? nullptr : &*it;
}

}  // namespace

BOOL LookupResourceString(UINT id, CString& out) {
    const StringTableEntry* row = Find(Sorted(), id);
    if (!row) row = Find(Registered(), id);
    if (!row) return FALSE;
    out = CString::FromUtf8(row->text);
    return TRUE;
}

void RegisterStringTable(const StringTableEntry* rows, size_t count) {
    auto& registered = Registered();
    const auto byId = [](const StringTableEntry& a, const StringTableEntry& b) { return a.id < b.id; };
    for (size_t i = 0; i < count; ++i) {
        if (Find(Sorted(), rows[i].id) || Find(registered, rows[i].id)) continue;
        registered.insert(std::upper_bound(registered.begin(), registered.end(), rows[i], byId), rows[i]);
    }
}
