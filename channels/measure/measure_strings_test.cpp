// The folder's texts reach the string table, each id once and with this folder's text.
#include <gtest/gtest.h>

#include "testing/string_rows.h"

namespace {

const StringTableEntry kRows[] = {
#include "channels/measure/strings_measure.inc"
};

TEST(MeasureStrings, EveryRowIsInTheTableWithItsOwnText) {
    ExpectRowsInStringTable(kRows);
    EXPECT_EQ(CString::FromId(22381), "WK-HUV-MIV");
}

}  // namespace
