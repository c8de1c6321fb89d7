// The folder's texts reach the string table, each id once and with this folder's text.
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "platform/base/string_table.h"

namespace {

const StringTableEntry kRows[] = {
#include "channels/broadcast/strings_broadcast.inc"
};

TEST(BroadcastStrings, EveryRowIsInTheTableWithItsOwnText) {
    std::set<UINT> ids;
    for (const StringTableEntry& row : kRows) {
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
        CString text;
        ASSERT_TRUE(LookupResourceString(row.id, text)) << row.id;
        EXPECT_EQ(text, CString::FromUtf8(row.text)) << "another table has " << row.id;
    }
    EXPECT_EQ(CString::FromId(21785), "There are two or more identical programs.\nCheck programs");
}

}  // namespace
