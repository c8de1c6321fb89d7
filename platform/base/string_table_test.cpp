#include "platform/base/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// This test program's rows, registered as a library registers its own: two texts of the shell
// that the folder's tests use, and two of the tests' own.
constexpr UINT kAccentedId = 0x7FFF0001;
constexpr UINT kClaimedId = 0x7FFF0002;
const StringTableEntry kRows[] = {
    {130, "K.A.V.L.O."},
    {19144, "SN. %1                 "},
    {kAccentedId, "Se\u00f1al 5 \u00b0C"},
    {kClaimedId, "first owner"},
};
const CStringTableRegistrar kRegistrar(kRows);

TEST(StringTable, RegisteredRowsAreFoundAndHeldAsWindows1252) {
    CString text;
    ASSERT_TRUE(LookupResourceString(kAccentedId, text));
    EXPECT_EQ(text, CString("Se\xF1" "al 5 \xB0" "C"));
    EXPECT_FALSE(LookupResourceString(0x7FFF00FF, text));
}

TEST(StringTable, AnIdRegisteredAgainKeepsItsFirstTextAndIsListedOnlyWhenTheTextDiffers) {
    const auto listed = [] {
        const std::vector<UINT> conflicts = StringTableConflicts();
        return std::count(conflicts.begin(), conflicts.end(), kClaimedId);
    };
    const auto before = listed();
    static const StringTableEntry again[] = {{kClaimedId, "first owner"}};
    RegisterStringTable(again);
    EXPECT_EQ(listed(), before);

    static const StringTableEntry other[] = {{kClaimedId, "second owner"}, {0x7FFF0003, "new"}};
    RegisterStringTable(other);
    EXPECT_EQ(listed(), before + 1);
    EXPECT_EQ(CString::FromId(kClaimedId), CString("first owner"));
    EXPECT_EQ(CString::FromId(0x7FFF0003), CString("new"));
}

// A registration's rows in any order, an id repeated within them: every row is found, the
// repeat keeps the text that came first in the array, and only a repeat with another text is
// listed.
TEST(StringTable, RowsInAnyOrderAreFoundAndARepeatWithinThemKeepsItsFirstText) {
    static const StringTableEntry unordered[] = {
        {0x7FFF0012, "twelve"}, {0x7FFF0010, "ten"}, {0x7FFF0012, "twelve again"}, {0x7FFF0011, "eleven"},
        {0x7FFF0010, "ten"}};
    static const StringTableEntry ordered[] = {
        {0x7FFF0020, "twenty"}, {0x7FFF0021, "twenty-one"}, {0x7FFF0021, "twenty-one again"}, {0x7FFF0022, "x"}};
    const auto listed = [](UINT id) {
        const std::vector<UINT> conflicts = StringTableConflicts();
        return std::count(conflicts.begin(), conflicts.end(), id);
    };
    RegisterStringTable(unordered);
    RegisterStringTable(ordered);
    const struct {
        UINT id;
        const char* text;
        long conflicts;
    } cases[] = {
        {0x7FFF0010, "ten", 0},       {0x7FFF0011, "eleven", 0},     {0x7FFF0012, "twelve", 1},
        {0x7FFF0020, "twenty", 0},    {0x7FFF0021, "twenty-one", 1}, {0x7FFF0022, "x", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CString::FromId(c.id), CString(c.text)) << c.id;
        EXPECT_EQ(listed(c.id), c.conflicts) << c.id;
    }
    CString text;
    EXPECT_FALSE(LookupResourceString(0x7FFF0013, text));
    EXPECT_FALSE(LookupResourceString(0x7FFF000F, text));
}

// The lowest folder depends on nothing above it: its texts, like everything else, come from
// the folders that use it.
TEST(BaseLayer, IncludesNothingOfTheFoldersAboveIt) {
    const std::filesystem::path folder = std::filesystem::path(KAVLO_BASE_TESTDATA).parent_path();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp" && extension != ".inc") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.rfind("#include \"", 0) != 0) continue;
            // Tests may take the test kit's base-level helpers (fuzz seeds and the like).
            if (entry.path().stem().string().ends_with("_test") &&
                line.rfind("#include \"testing/", 0) == 0)
                continue;
            EXPECT_EQ(line.rfind("#include \"platform/base/", 0), 0u)
                << entry.path().filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace
