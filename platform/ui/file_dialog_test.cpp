#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/gui_test_support.h"

namespace {

const char kExportFilter[] =
    "Instrument files (*.chn) | *.chn |Excel files (*.xls) | *.xls |Text Files (*.txt)|*.txt||";

TEST(FileFilter, SplitsIntoDisplayAndPatternPairs) {
    auto pairs = AfxSplitFilter("Text (*.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Text (*.txt)");
    EXPECT_EQ(pairs[0].second, "*.txt");
    EXPECT_EQ(pairs[1].second, "*.*");
    auto spaced = AfxSplitFilter(kExportFilter);
    ASSERT_EQ(spaced.size(), 3u);
    EXPECT_EQ(spaced[1].first, "Excel files (*.xls) ");
    EXPECT_EQ(spaced[1].second, " *.xls ");
    EXPECT_TRUE(AfxSplitFilter(nullptr).empty());
    EXPECT_TRUE(AfxSplitFilter("").empty());
}

TEST(FileFilter, SaveNamesTakeTheChosenFiltersExtension) {
    struct Case {
        const char* typed;
        DWORD filterIndex;
        const char* defExt;
        const char* expected;
    } cases[] = {
        {"/home/t/GZE5_PLOVIS-JVR - JVR+_1234", 1, "   ", "/home/t/GZE5_PLOVIS-JVR - JVR+_1234.chn"},
        {"/home/t/plans", 2, "   ", "/home/t/plans.xls"},
        {"/home/t/plans", 3, "   ", "/home/t/plans.txt"},
        {"/home/t/plans.txt", 1, "   ", "/home/t/plans.txt"},  // an extension typed stays
        {"/home/t.d/plans", 9, "mem", "/home/t.d/plans.mem"},   // no such filter: the default
        {"/home/t/plans", 9, "   ", "/home/t/plans"},           // blanks are no extension
        {"/home/t/plans", 9, nullptr, "/home/t/plans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AfxApplyDefaultExtension(c.typed, kExportFilter, c.filterIndex, c.defExt), c.expected) << c.typed;
}

class FileDialogTest : public GuiTest {};

TEST_F(FileDialogTest, HookAnswersTheDialogAndTheNamePartsFollow) {
    AfxSetFileDialogHook([](CFileDialog& dlg) {
        EXPECT_FALSE(dlg.m_bOpenFileDialog);
        EXPECT_EQ(dlg.m_strFileName, "proposed");
        dlg.m_chosen = {"/data/out/readings"};
        dlg.m_ofn.nFilterIndex = 2;
        return static_cast<int>(IDOK);
    });
    CFileDialog dlg(FALSE, "   ", "proposed", 0x80C04, kExportFilter);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "/data/out/readings.xls");
    EXPECT_EQ(dlg.GetFileName(), "readings.xls");
    EXPECT_EQ(dlg.GetFileExt(), "xls");
    EXPECT_EQ(dlg.GetFileTitle(), "readings");
    EXPECT_EQ(dlg.GetFolderPath(), "/data/out");

    AfxSetFileDialogHook([](CFileDialog& dlg) {
        dlg.m_chosen = {"/a/1.chn", "/a/2.chn"};
        return static_cast<int>(IDOK);
    });
    CFileDialog multi(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "Plans (*.chn)|*.chn||");
    ASSERT_EQ(multi.DoModal(), IDOK);
    std::vector<CString> paths;
    for (POSITION pos = multi.GetStartPosition(); pos;) paths.push_back(multi.GetNextPathName(pos));
    EXPECT_EQ(paths, (std::vector<CString>{"/a/1.chn", "/a/2.chn"}));

    AfxSetFileDialogHook([](CFileDialog&) { return static_cast<int>(IDCANCEL); });
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

class FileDialogFolderTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        m_had = documents != nullptr;
        if (m_had) m_saved = documents;
        std::filesystem::create_directory(File("Documents"));
        ::setenv("XDG_DOCUMENTS_DIR", File("Documents").c_str(), 1);
    }
    void TearDown() override {
        if (m_had) ::setenv("XDG_DOCUMENTS_DIR", m_saved.c_str(), 1);
        else ::unsetenv("XDG_DOCUMENTS_DIR");
        GuiTest::TearDown();
    }
    bool m_had = false;
    std::string m_saved;
};

TEST_F(FileDialogFolderTest, DialogsStartInTheDocumentsFolderUnlessTold) {
    struct Case {
        const char* initialDir;
        const char* fileName;
        std::string folder;
    } cases[] = {
        {nullptr, nullptr, File("Documents")},
        {nullptr, "plan.chn", File("Documents")},
        {nullptr, "/data/plans/plan.chn", "/data/plans"},
        {nullptr, "/plan.chn", "/"},
        {"/data/export", "plan.chn", "/data/export"},
    };
    for (const Case& c : cases) {
        CFileDialog dlg(TRUE, nullptr, c.fileName);
        dlg.m_ofn.lpstrInitialDir = c.initialDir;
        EXPECT_EQ(std::string(dlg.GetInitialFolder().GetString()), c.folder) << (c.fileName ? c.fileName : "(none)");
    }
    // A documents folder that does not exist gives the home folder.
    ::setenv("XDG_DOCUMENTS_DIR", File("gone").c_str(), 1);
    CFileDialog save(FALSE);
    EXPECT_EQ(std::string(save.GetInitialFolder().GetString()), QDir::homePath().toStdString());
}

}  // namespace
