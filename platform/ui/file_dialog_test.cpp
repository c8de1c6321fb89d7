#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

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

namespace {

// The dialog itself, driven by control id as a user drives it: a folder holding a plan whose name
// is not UTF-8 ("caf\xE9.chn", written on another system) beside its "?" twin.
class OwnFileDialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_previousUnanswered = AfxSetUnansweredModalHook(nullptr);
        Write("caf\xE9.chn", "plan A");
        Write("caf?.chn", "plan B");
        Write("notes.txt", "notes");
        Write(".hidden.chn", "hidden");
        std::filesystem::create_directory(File("sub"));
        Write("sub/inner.chn", "inner");
    }
    void TearDown() override {
        AfxSetUnansweredModalHook(std::move(m_previousUnanswered));
        GuiTest::TearDown();
    }

    void Write(const std::string& name, const std::string& bytes) { std::ofstream(File(name), std::ios::binary) << bytes; }
    static std::string Read(const CString& path) {
        std::ifstream in(AfxOsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the dialog: drive acts on it by control id; the answer is what DoModal gives.
    INT_PTR Run(CFileDialog& dlg, const std::function<void(CDialog&)>& drive) {
        AfxSetModalDialogHook([&drive](CDialog& dialog) { drive(dialog); });
        const INT_PTR result = dlg.DoModal();
        AfxSetModalDialogHook(nullptr);
        return result;
    }

    // The list's lines as it shows them.
    static std::vector<QString> Lines(CDialog& dialog) {
        std::vector<QString> lines;
        auto* list = qobject_cast<QListWidget*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogList)));
        for (int i = 0; list && i < list->count(); ++i) lines.push_back(list->item(i)->text());
        return lines;
    }
    static int LineOf(CDialog& dialog, const QString& text) {
        const std::vector<QString> lines = Lines(dialog);
        const auto at = std::find(lines.begin(), lines.end(), text);
        return at == lines.end() ? -1 : static_cast<int>(at - lines.begin());
    }
    static QString FieldText(CDialog& dialog) {
        auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogNameField)));
        return field ? field->text() : QString();
    }

    CScriptedMessageBox m_boxes;
    UnansweredModalHook m_previousUnanswered;
};

const char kPlanFilter[] = "Chn Files (*.chn)|*.chn|All Files (*.*)|*.*||";
const QString kUndecodable = QString("caf") + QChar(0xFFFD) + ".chn";

// Each line of the list opens its own file: the one whose name is not UTF-8 is shown with a mark
// for its byte and chosen with every byte it has, never as its "?" twin.
TEST_F(OwnFileDialogTest, EachListedNameOpensItsOwnFile) {
    for (const auto& [line, expected] : {std::pair{kUndecodable, "plan A"}, std::pair{QString("caf?.chn"), "plan B"}}) {
        SCOPED_TRACE(line.toStdString());
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
        dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
        std::vector<QString> shown;
        const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
            shown = Lines(dialog);
            ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, line)));
            EXPECT_EQ(FieldText(dialog), line);
            ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
        });
        EXPECT_EQ(shown, (std::vector<QString>{"..", "sub/", "caf?.chn", kUndecodable}));
        ASSERT_EQ(answer, IDOK);
        EXPECT_EQ(Read(dlg.GetPathName()), expected);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The keyboard: a full path typed into the name field and Enter choose that file; a folder typed
// opens it; a name that is not there is said and the dialog stays.
TEST_F(OwnFileDialogTest, APathTypedAndEnterChooseIt) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
    m_boxes.Answer(IDOK);
    const std::string absent = File("absent.chn");
    const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, File("sub").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "inner.chn"}));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, absent.c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, File("caf?.chn").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
    });
    ASSERT_EQ(answer, IDOK);
    EXPECT_EQ(Read(dlg.GetPathName()), "plan B");
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(absent.c_str()) + "\nFile not found.\nCheck the file name and try again."});
}

// A double-click opens a folder and ".." goes back; the file types choose what is listed; several
// lines are chosen together where the dialog takes several.
TEST_F(OwnFileDialogTest, FoldersTypesAndSeveralFiles) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kPlanFilter);
    dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
    const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, "sub/"), TRUE));
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "inner.chn"}));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, 0, TRUE));
        ASSERT_TRUE(AfxChooseComboItem(&dialog, kFileDialogTypes, 1));
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "sub/", "caf?.chn", kUndecodable, "notes.txt"}));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, kUndecodable)));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, "notes.txt"), FALSE, TRUE));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
    });
    ASSERT_EQ(answer, IDOK);
    std::vector<std::string> read;
    for (POSITION pos = dlg.GetStartPosition(); pos;) read.push_back(Read(dlg.GetNextPathName(pos)));
    EXPECT_EQ(read, (std::vector<std::string>{"plan A", "notes"}));
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);

    // Several names typed, each between double quotes, in the folder typed first.
    CFileDialog typed(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kPlanFilter);
    ASSERT_EQ(Run(typed, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, (m_folder.string() + "/").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "\"notes.txt\" \"sub/inner.chn\""));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    read.clear();
    for (POSITION pos = typed.GetStartPosition(); pos;) read.push_back(Read(typed.GetNextPathName(pos)));
    EXPECT_EQ(read, (std::vector<std::string>{"notes", "inner"}));
}

// Save As: the proposed name, kept with its bytes, is written where it was; a name typed without
// an extension takes the type's; a file that is there is replaced only when the user says so.
TEST_F(OwnFileDialogTest, SaveAsKeepsTheNameAndAsksBeforeReplacing) {
    const CString proposed = CString::PathFromUtf8(File("caf\xE9.chn"));
    CFileDialog keep(FALSE, "chn", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    m_boxes.Answer(IDNO);
    m_boxes.Answer(IDYES);
    ASSERT_EQ(Run(keep, [&](CDialog& dialog) {
        EXPECT_EQ(FieldText(dialog), kUndecodable);
        AfxSendKey(&dialog, VK_RETURN);  // No: the dialog stays
        AfxSendKey(&dialog, VK_RETURN);  // Yes
    }), IDOK);
    EXPECT_EQ(Read(keep.GetPathName()), "plan A");
    const CString asked = proposed + " already exists.\nDo you want to replace it?";
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{asked, asked}));

    m_boxes.Clear();
    CFileDialog typed(FALSE, "chn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    typed.m_ofn.lpstrInitialDir = m_folder.c_str();
    ASSERT_EQ(Run(typed, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "new plan"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    EXPECT_EQ(std::string(typed.GetPathName().GetString()), File("new plan.chn"));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
