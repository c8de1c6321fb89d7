// The folder's texts reach the string table, each id once and with this folder's text.
#include <gtest/gtest.h>

#include "testing/string_rows.h"

namespace {

const StringTableEntry kRows[] = {
#include "channels/broadcast/strings_broadcast.inc"
};

TEST(BroadcastStrings, EveryRowIsInTheTableWithItsOwnText) {
    ExpectRowsInStringTable(kRows);
    EXPECT_EQ(CString::FromId(21785), "There are two or more identical programs.\nCheck programs");
}

}  // namespace
