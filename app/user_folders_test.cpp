// Folders and files named in the user's language: the documents folder, save, open, save as,
// the recent-file list and the command line, each file read back under the name the system
// gives it.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "plan/program_doc.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_app.h"

namespace {

struct UserFolderNames {
    const char* documents;  // the documents folder, as the system names it
    const char* file;       // a plan's name in it, without extension
};

void PrintTo(const UserFolderNames& names, std::ostream* os) { *os << names.documents << "/" << names.file; }

std::string ReadUserFolderFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UserFoldersTest : public testing::WithParamInterface<UserFolderNames>, public RunningShellTest {
protected:
    UserFoldersTest() : RunningShellTest(GetParam().documents) {}

    void TearDown() override {
        AfxSetFileDialogHook({});
        if (m_frame != nullptr) m_app->CloseAllDocuments(TRUE);
        RunningShellTest::TearDown();
    }

    std::string Documents() const { return m_folders.Documents(); }
    std::string Plan(const char* suffix) const { return Documents() + "/" + GetParam().file + suffix; }

    CDocument* ActiveDocument() {
        CFrameWnd* child = m_frame->GetActiveFrame();
        return child != nullptr ? child->GetActiveDocument() : nullptr;
    }
};

TEST_P(UserFoldersTest, PlansAreSavedOpenedAndRememberedUnderTheirOwnNames) {
    // The work folders lie in the documents folder as the system names it.
    EXPECT_EQ(m_app->m_strDocumentsFolder.ToUtf8(), Documents());
    EXPECT_EQ(m_app->m_strTempFile.ToUtf8(), Documents() + "/tmp$.tmp");

    // Save: a plan whose texts hold what Windows-1252 can (the file keeps that encoding).
    const std::string first = Plan(".chn");
    {
        CProgramDoc saved;
        saved.m_bAutoDelete = FALSE;
        ASSERT_EQ(saved.SetupByType(13), 1);
        saved.m_strText1 = W1252("é € & <x>\tend");
        ASSERT_TRUE(saved.OnSaveDocument(AfxPathFromOs(first)));
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(first));
    EXPECT_NE(ReadUserFolderFile(first).find("\xE9 \x80 & <x>\tend"), std::string::npos);

    // Its twin, named as the code page spells it ("caf?.chn" beside "caf\xE9.chn"), is never
    // read or written in its place.
    const std::string twin = Documents() + "/" + CString::FromUtf8(GetParam().file).ToUtf8() + ".chn";
    const bool hasTwin = twin != first;
    if (hasTwin) std::ofstream(twin, std::ios::binary) << "the twin";

    // Open: the window is titled with the file's own name; a byte that is not UTF-8 shows as U+FFFD.
    CDocument* doc = m_app->OpenDocumentFile(AfxPathFromOs(first));
    ASSERT_NE(dynamic_cast<CProgramDoc*>(doc), nullptr);
    EXPECT_EQ(doc->GetPathName().ToUtf8(), first);
    EXPECT_EQ(doc->GetTitle().ToUtf8(), std::string(GetParam().file) + ".chn");
    EXPECT_EQ(AfxToQString(doc->GetTitle()), QString::fromUtf8(GetParam().file) + ".chn");
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_NE(ReadUserFolderFile(first).find("\xE9 \x80 & <x>\tend"), std::string::npos);

    // Save As: the dialog starts in the file's folder; the chosen name gets the plan's extension.
    const std::string second = Plan(" 2.chn");
    std::string startedIn;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        startedIn = dialog.GetInitialFolder().ToUtf8();
        dialog.m_chosen = {AfxPathFromOs(Plan(" 2"))};
        return static_cast<int>(IDOK);
    });
    ASSERT_TRUE(doc->DoSave(nullptr));
    EXPECT_EQ(startedIn, Documents());
    EXPECT_EQ(doc->GetPathName().ToUtf8(), second);
    {
        CProgramDoc reopened;
        reopened.m_bAutoDelete = FALSE;
        ASSERT_TRUE(reopened.OnOpenDocument(AfxPathFromOs(second)));
        EXPECT_EQ(reopened.m_strText1, W1252("é € & <x>\tend"));
        CProgramDoc imported;  // the memory plan's Add reads a plan file this way
        imported.m_bAutoDelete = FALSE;
        EXPECT_EQ(imported.LoadFromFile(AfxPathFromOs(second)), 1);
    }

    // The recent-file list: stored in the profile as the system spells it, read back whole,
    // and its first entry opens the file again.
    m_app->SaveStdProfileSettings();
    const std::string ini = ReadUserFolderFile(m_folders.Folder().File("KAVLO Applications.ini"));
    std::string stored = second;  // the profile writes a tab as "\x09", as every control character
    for (size_t tab = stored.find('\t'); tab != std::string::npos; tab = stored.find('\t', tab))
        stored.replace(tab, 1, "\\x09");
    EXPECT_NE(ini.find("File1=" + stored + "\n"), std::string::npos) << ini;
    CRecentFileList reread(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    reread.ReadList();
    ASSERT_GE(reread.GetCount(), 2);
    EXPECT_EQ(reread[0].ToUtf8(), second);
    EXPECT_EQ(reread[1].ToUtf8(), first);
    m_app->CloseAllDocuments(FALSE);
    ASSERT_TRUE(m_app->OnOpenRecentFile(ID_FILE_MRU_FILE1));
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->GetPathName().ToUtf8(), second);

    // The command line names the file in the system's UTF-8.
    m_app->CloseAllDocuments(FALSE);
    const char* argv[] = {"kavlo", first.c_str()};
    m_app->SetCommandLine(2, argv);
    CCommandLineInfo info;
    m_app->ParseCommandLine(info);
    EXPECT_EQ(info.m_strFileName.ToUtf8(), first);
    ASSERT_TRUE(m_app->ProcessShellCommand(info));
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->GetPathName().ToUtf8(), first);

    // A file that cannot be opened is named in the message as the user knows it.
    m_boxes.Clear();
    EXPECT_EQ(m_app->OpenDocumentFile(AfxPathFromOs(Plan(" 3.chn"))), nullptr);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].ToUtf8().find(Plan(" 3.chn")), std::string::npos) << m_boxes.Texts()[0].ToUtf8();
    if (hasTwin) {
        EXPECT_EQ(ReadUserFolderFile(twin), "the twin");
    }
}

// File > Open through the file dialog as the user sees it: a plan named with a byte that is not
// UTF-8 is listed (its byte written out) beside its "?" twin, its line opens it (not the twin), and File > Save writes it
// there: each file read back holds its own plan.
TEST_P(UserFoldersTest, FileOpenListsANameThatIsNotUtf8AndItsLineOpensIt) {
    const std::string chosen = Documents() + "/caf\xE9.chn", twin = Documents() + "/caf?.chn";
    for (const auto& [path, text] : {std::pair{chosen, "plan A"}, std::pair{twin, "plan B"}}) {
        CProgramDoc saved;
        saved.m_bAutoDelete = FALSE;
        ASSERT_EQ(saved.SetupByType(13), 1);
        saved.m_strText1 = text;
        ASSERT_TRUE(saved.OnSaveDocument(AfxPathFromOs(path)));
    }
    const std::string twinBefore = ReadUserFolderFile(twin);

    // The dialog itself runs, driven by control id.
    const UnansweredModalHook unanswered = AfxSetUnansweredModalHook(nullptr);
    std::vector<QString> lines;
    AfxSetModalDialogHook([&lines](CDialog& dialog) {
        auto* list = dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kFileDialogList));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->GetItemCount(); ++i) lines.push_back(AfxToQString(list->GetItemText(i, 0)));
        const auto line = std::find(lines.begin(), lines.end(), QString("caf\\xE9.chn"));
        ASSERT_NE(line, lines.end());
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, static_cast<int>(line - lines.begin())));
        AfxSendKey(&dialog, VK_RETURN);
    });
    Command(ID_FILE_OPEN);
    AfxProcessEvents();
    AfxSetModalDialogHook(nullptr);
    AfxSetUnansweredModalHook(unanswered);

    EXPECT_NE(std::find(lines.begin(), lines.end(), QString("caf?.chn")), lines.end());
    auto* doc = dynamic_cast<CProgramDoc*>(ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName().ToUtf8(), chosen);
    EXPECT_EQ(doc->m_strText1, "plan A");
    doc->m_strText1 = "plan A, saved";
    ASSERT_TRUE(doc->DoFileSave());
    CProgramDoc reread;
    reread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(reread.OnOpenDocument(AfxPathFromOs(chosen)));
    EXPECT_EQ(reread.m_strText1, "plan A, saved");
    EXPECT_EQ(ReadUserFolderFile(twin), twinBefore);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UserFoldersTest,
                         testing::Values(UserFolderNames{"Документы", "Ж"}, UserFolderNames{"Έγγραφα", "Σχέδιο"},
                                         UserFolderNames{"文档", "计划"}, UserFolderNames{"é €", "plan & <1>\t€"},
                                         // Names written on other systems: bytes that are not UTF-8.
                                         UserFolderNames{"caf\xE9", "caf\xE9"}, UserFolderNames{"\xFF\x81", "\xD0plan"}));

}  // namespace
