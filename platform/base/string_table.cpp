#include "platform/base/string_table.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<UINT, const char*> rows;
    std::vector<UINT> conflicts;
};

// Made on first use, so that libraries loaded before or after this one can all register.
Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

void RegisterStringTable(std::span<const StringTableEntry> rows) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    for (const StringTableEntry& row : rows) {
        auto [it, inserted] = table.rows.emplace(row.id, row.text);
        if (!inserted && std::strcmp(it->second, row.text) != 0) table.conflicts.push_back(row.id);
    }
}

BOOL LookupResourceString(UINT id, CString& out) {
    Table& table = TheTable();
    const char* text = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.mutex);
        auto it = table.rows.find(id);
        if (it == table.rows.end()) return FALSE;
        text = it->second;
    }
    out = CString::FromUtf8(text);
    return TRUE;
}

std::vector<UINT> StringTableConflicts() {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.conflicts;
}
