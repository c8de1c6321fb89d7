#include "platform/base/string_table.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Ids far from the program's own.
const StringTableEntry kRegistered[] = {
    {64001, "first"},
    {64000, "Señales"},
    {64001, "second"},
};

TEST(StringTable, RegisteredRowsJoinAndKeepTheirFirstText) {
    CString text;
    EXPECT_FALSE(LookupResourceString(64000, text));
    RegisterStringTable(kRegistered, std::size(kRegistered));
    ASSERT_TRUE(LookupResourceString(64000, text));
    EXPECT_EQ(text, CString::FromUtf8("Señales"));
    ASSERT_TRUE(LookupResourceString(64001, text));
    EXPECT_EQ(text, "first");
    EXPECT_FALSE(LookupResourceString(64002, text));
}

}  // namespace
