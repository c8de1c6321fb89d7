/*
 * Checks the name rules on plain strings and the folder creation on a real temporary directory. A
 * scripted message box stands in for the user, so each disk test can tell whether an error was
 * shown and with which text.
 */
#include "app/export_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "testing/scripted_messagebox.h"

namespace {

// The name field becomes the end of the test's name, so it must be unique and free of spaces and
// punctuation.
struct NameCase {
    const char* name;
    const char* input;
    const char* expected;
};

const NameCase kNameCases[] = {
    {"SlashBecomesDash", "PLOVIS-JVR / JVR+", "PLOVIS-JVR - JVR+"},
    {"EverySlashIsReplaced", "a/b/c", "a-b-c"},
    {"BackslashAndReservedCharacters", "a\\b:c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i"},
    {"ControlCharacters", "line\tbreak\n", "line-break-"},
    {"OrdinaryNameUnchanged", "UXEL VY_Logger 1.x+", "UXEL VY_Logger 1.x+"},
};

class SafeFileNames : public testing::TestWithParam<NameCase> {};

TEST_P(SafeFileNames, ReplaceRefusedCharactersWithDash) {
    EXPECT_EQ(MakeFileNameSafe(GetParam().input), CString(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeFileNames, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ExportFolder, ProposedNameJoinsFileModelAndSerialWithSlashReplaced) {
    EXPECT_EQ(ProposedExportName("Logger 1", "PLOVIS-JVR / JVR+", 123456),
              CString("Logger 1_PLOVIS-JVR - JVR+_123456"));
    // An empty first file name keeps its separator, so the result starts with "_".
    EXPECT_EQ(ProposedExportName("", "ZV38", 0), CString("_ZV38_0"));
}

class ExportFolderOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kavlo_export_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    // Removes whatever the test created below the root as well.
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::string m_root;
};

TEST_F(ExportFolderOnDisk, CreatesTheFolderWithoutTheExtensionAndAnswersTheChosenPath) {
    CScriptedMessageBox boxes;
    const CString chosen = CString(m_root) + "/Logger 1_ZV38_12.xls";
    EXPECT_EQ(CreateExportFolder(chosen), chosen);
    // The last four characters, ".xls", are cut off to get the folder, while the answer above
    // keeps them.
    EXPECT_TRUE(std::filesystem::is_directory(m_root + "/Logger 1_ZV38_12"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ExportFolderOnDisk, FailureShowsTheMessageWithThePathAndAnswersEmpty) {
    CScriptedMessageBox boxes;
    // The parent "no/such" does not exist, and the creation does not make missing parents.
    const CString missingParent = CString(m_root) + "/no/such/folder.chn";
    EXPECT_EQ(CreateExportFolder(missingParent), CString(""));
    // An assertion and not an expectation, because the next line reads element 0.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Unable to create the directory: " + missingParent);
}

TEST_F(ExportFolderOnDisk, AnExistingFolderIsRefusedLikeAFailedCreation) {
    CScriptedMessageBox boxes;
    const CString chosen = CString(m_root) + "/Taken.txt";
    // Takes the folder name that "/Taken.txt" leads to before the export asks for it.
    ASSERT_EQ(::mkdir((m_root + "/Taken").c_str(), 0777), 0);
    EXPECT_EQ(CreateExportFolder(chosen), CString(""));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Unable to create the directory: " + chosen);
}

}  // namespace
