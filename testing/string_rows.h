// Checks the string rows that a library registers (platform/base/string_table.h): each id once
// in the rows, and the table answering each id with the row's own text (another table that
// registered the id first with another text would win).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "platform/base/string_table.h"

inline void ExpectRowsInStringTable(std::span<const StringTableEntry> rows) {
    std::set<UINT> ids;
    for (const StringTableEntry& row : rows) {
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
        CString text;
        ASSERT_TRUE(LookupResourceString(row.id, text)) << row.id;
        EXPECT_EQ(text, CString::FromUtf8(row.text)) << "another table has " << row.id;
    }
}
