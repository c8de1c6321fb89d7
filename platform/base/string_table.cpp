#include "platform/base/string_table.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

bool IdLess(const StringTableEntry& a, const StringTableEntry& b) { return a.id < b.id; }

// One registration's rows, kept where they are (a static array). They are looked up by halving,
// in a sorted copy when the array is not in id order. Registering is then a scan of the rows:
// the tables are registered as the program starts, and most rows are never looked up.
struct Block {
    std::span<const StringTableEntry> rows;
    std::vector<StringTableEntry> sorted;

    std::span<const StringTableEntry> ById() const {
        return sorted.empty() ? rows : std::span<const StringTableEntry>(sorted);
    }

    // The first text this block gives id, in its own order; null when it has none.
    const char* Find(UINT id) const {
        const auto byId = ById();
        const auto it = std::lower_bound(byId.begin(), byId.end(), StringTableEntry{id, nullptr}, IdLess);
        return it != byId.end() && it->id == id ? it->text : nullptr;
    }
};

struct Table {
    std::mutex mutex;
    std::vector<Block> blocks;  // in the order they were registered: the first text of an id stays

    const char* Find(UINT id, size_t blockCount) const {
        for (size_t b = 0; b < blockCount; ++b)
            if (const char* text = blocks[b].Find(id)) return text;
        return nullptr;
    }
};

// Made on first use, so that libraries loaded before or after this one can all register.
Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

void RegisterStringTable(std::span<const StringTableEntry> rows) {
    Block block{rows, {}};
    if (!std::is_sorted(rows.begin(), rows.end(), IdLess)) {
        block.sorted.assign(rows.begin(), rows.end());
        std::stable_sort(block.sorted.begin(), block.sorted.end(), IdLess);
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.blocks.push_back(std::move(block));
}

BOOL LookupResourceString(UINT id, CString& out) {
    Table& table = TheTable();
    const char* text = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.mutex);
        text = table.Find(id, table.blocks.size());
    }
    if (text == nullptr) return FALSE;
    out = CString::FromUtf8(text);
    return TRUE;
}

std::vector<UINT> StringTableConflicts() {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    std::vector<UINT> conflicts;
    for (size_t b = 0; b < table.blocks.size(); ++b) {
        for (const StringTableEntry& row : table.blocks[b].rows) {
            // The text that was there first: an earlier block's, else this block's first row.
            if (std::strcmp(table.Find(row.id, b + 1), row.text) != 0) conflicts.push_back(row.id);
        }
    }
    return conflicts;
}
