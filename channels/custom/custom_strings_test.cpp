// The folder's texts reach the string table, each id once and with this folder's text.
#include <gtest/gtest.h>

#include "testing/string_rows.h"

namespace {

const StringTableEntry kRows[] = {
#include "channels/custom/strings_custom.inc"
};

TEST(CustomStrings, EveryRowIsInTheTableWithItsOwnText) {
    ExpectRowsInStringTable(kRows);
    EXPECT_EQ(CString::FromId(21821), "Modify Program");
}

}  // namespace
