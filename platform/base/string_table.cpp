#include "platform/base/string_table.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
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

struct Registered {
    std::mutex mutex;
    std::unordered_map<UINT, const char*> rows;
};

// Made on first use: libraries register while they are loaded, in any order.
Registered& TheRegistered() {
    static Registered registered;
    return registered;
}

}  // namespace

void RegisterStringTable(std::span<const StringTableEntry> rows) {
    Registered& registered = TheRegistered();
    std::lock_guard<std::mutex> guard(registered.mutex);
    for (const StringTableEntry& row : rows) registered.rows.emplace(row.id, row.text);
}

BOOL LookupResourceString(UINT id, CString& out) {
    const auto& rows = Sorted();
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const StringTableEntry& e, UINT key) { return e.id < key; });
    if (it != rows.end() && it->id == id) {
        out = CString::FromUtf8(it->text);
        return TRUE;
    }
    const char* text = nullptr;
    {
        Registered& registered = TheRegistered();
        std::lock_guard<std::mutex> guard(registered.mutex);
        auto found = registered.rows.find(id);
        if (found == registered.rows.end()) return FALSE;
        text = found->second;
    }
    out = CString::FromUtf8(text);
    return TRUE;
}
