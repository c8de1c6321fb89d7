// The string table as the program has it: every library's rows, each id owned by one folder.
#include "platform/base/string_table.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramStrings, NoIdIsClaimedWithTwoTexts) { EXPECT_TRUE(StringTableConflicts().empty()); }

TEST(ProgramStrings, EachLibraryBringsItsOwnTexts) {
    const struct {
        const char* folder;
        UINT id;
        const char* text;
    } rows[] = {
        {"platform/io", 21792, "ERROR :: Unable to Register Message"},
        {"platform/ui", 21446, "\nTime remainig "},
        {"plan", 21740, "Directory is full"},
        {"plan", 21712, "Cannot connect"},
        {"link", 21713, "Cannot connect Port"},
        {"link", 21771, "Verify if you are in boot mode"},
        {"app", 130, "K.A.V.L.O."},
        {"app", 19143, "  CONNECTED  COM 100 "},
    };
    for (const auto& row : rows) EXPECT_EQ(CString::FromId(row.id), CString(row.text)) << row.folder << " " << row.id;
}

}  // namespace
