/*
 * Checks the file dialog from three sides: text helpers called directly, a CFileDialog whose
 * DoModal is answered by a hook, and the dialog itself worked through its control ids. Tests of
 * the last kind queue message box answers first, then call Run, whose callback types, clicks and
 * presses keys while DoModal is still on the stack. Afterwards they compare the chosen paths, the
 * contents of the files behind them and the message texts. Hooks, environment variables and the
 * mount list belong to the whole process, so the fixtures that replace them keep the earlier value
 * and put it back.
 */
#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QDir>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/base/file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"
#include "testing/isolated_profile.h"
#include "testing/scripted_messagebox.h"

namespace {

// The blanks around some bars are part of the test data. Counted from 1, the pairs are *.chn,
// *.xls and *.txt, and the closing "||" adds no fourth pair.
const char kExportFilter[] =
    "Instrument files (*.chn) | *.chn |Excel files (*.xls) | *.xls |Text Files (*.txt)|*.txt||";

TEST(FileFilter, SplitsIntoDisplayAndPatternPairs) {
    auto pairs = AfxSplitFilter("Text (*.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "Text (*.txt)");
    EXPECT_EQ(pairs[0].second, "*.txt");
    EXPECT_EQ(pairs[1].second, "*.*");
    // Splitting keeps blanks on both sides of a bar, so the second pattern comes out as " *.xls ".
    // Whoever matches names against a pattern has to trim it first.
    auto spaced = AfxSplitFilter(kExportFilter);
    ASSERT_EQ(spaced.size(), 3u);
    EXPECT_EQ(spaced[1].first, "Excel files (*.xls) ");
    EXPECT_EQ(spaced[1].second, " *.xls ");
    // No filter at all, whether null or empty, gives no pairs rather than one pair of empty
    // strings.
    EXPECT_TRUE(AfxSplitFilter(nullptr).empty());
    EXPECT_TRUE(AfxSplitFilter("").empty());
}

TEST(FileFilter, SaveNamesTakeTheChosenFiltersExtension) {
    // The cases run in order of precedence: an extension already typed wins, then the chosen
    // filter's, then defExt. A dot in a folder name does not count as an extension, so
    // "/home/t.d/plans" still gains ".mem".
    struct Case {
        const char* typed;
        // Counts from 1, so 2 picks *.xls from kExportFilter. 9 lies past its three pairs and
        // leaves the decision to defExt.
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
    // The hook takes the place of the user: DoModal passes it the dialog, and the number it
    // returns becomes DoModal's result. It sees the constructor's arguments already stored, and
    // what it writes into m_chosen is what the path getters work from.
    AfxSetFileDialogHook([](CFileDialog& dlg) {
        EXPECT_FALSE(dlg.m_bOpenFileDialog);
        EXPECT_EQ(dlg.m_strFileName, "proposed");
        dlg.m_chosen = {"/data/out/readings"};
        // The index left here decides the extension added after the hook returns. The second pair
        // is *.xls, so "/data/out/readings" becomes "/data/out/readings.xls", and the blank
        // default extension plays no part.
        dlg.m_ofn.nFilterIndex = 2;
        return static_cast<int>(IDOK);
    });
    CFileDialog dlg(FALSE, "   ", "proposed", 0x80C04, kExportFilter);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The four getters after this one cut up the same completed path, so the name and the
    // extension include the ".xls" that the hook did not supply.
    EXPECT_EQ(dlg.GetPathName(), "/data/out/readings.xls");
    EXPECT_EQ(dlg.GetFileName(), "readings.xls");
    EXPECT_EQ(dlg.GetFileExt(), "xls");
    EXPECT_EQ(dlg.GetFileTitle(), "readings");
    EXPECT_EQ(dlg.GetFolderPath(), "/data/out");

    // Replaces the first hook, whose expectations about a Save dialog would fail for the dialog
    // that follows.
    AfxSetFileDialogHook([](CFileDialog& dlg) {
        dlg.m_chosen = {"/a/1.chn", "/a/2.chn"};
        return static_cast<int>(IDOK);
    });
    CFileDialog multi(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "Plans (*.chn)|*.chn||");
    ASSERT_EQ(multi.DoModal(), IDOK);
    std::vector<CString> paths;
    // GetNextPathName moves pos forward itself and leaves it null after the last path, which is
    // why the loop has no step of its own.
    for (POSITION pos = multi.GetStartPosition(); pos;) paths.push_back(multi.GetNextPathName(pos));
    EXPECT_EQ(paths, (std::vector<CString>{"/a/1.chn", "/a/2.chn"}));

    AfxSetFileDialogHook([](CFileDialog&) { return static_cast<int>(IDCANCEL); });
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

// Points the user's documents folder at a directory inside the test's own folder, so that the
// expected start folders do not depend on the machine's setup.
class FileDialogFolderTest : public GuiTest {
protected:
    CIsolatedProfile m_profile;
    void SetUp() override {
        GuiTest::SetUp();
        // getenv returns a pointer into the environment, which a later setenv may invalidate, so
        // the text is copied into m_saved before the variable is changed.
        const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        m_had = documents != nullptr;
        if (m_had) m_saved = documents;
        std::filesystem::create_directory(File("Documents"));
        ::setenv("XDG_DOCUMENTS_DIR", File("Documents").c_str(), 1);
    }
    // Restores the variable before the base fixture is taken down. A variable that was not set is
    // removed rather than set to an empty string, because the two are different states.
    void TearDown() override {
        if (m_had) ::setenv("XDG_DOCUMENTS_DIR", m_saved.c_str(), 1);
        else ::unsetenv("XDG_DOCUMENTS_DIR");
        GuiTest::TearDown();
    }
    // Tells a variable that was unset from one that was set but empty, which m_saved alone could
    // not show.
    bool m_had = false;
    std::string m_saved;
};

TEST_F(FileDialogFolderTest, DialogsStartInTheDocumentsFolderUnlessTold) {
    // The cases give the order of choice: lpstrInitialDir first, then the folder part of the
    // proposed name, then the documents folder. A bare "plan.chn" has no folder part and falls
    // through to the last, while "/plan.chn" gives "/" and not an empty string.
    struct Case {
        const char* initialDir;
        const char* fileName;
        // Owns its text because File returns a temporary, and a plain pointer into that would
        // dangle before the loop reads it.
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
    // Built after the variable has been pointed at a folder that was not created, so the fallback
    // to the home folder is what gets measured.
    CFileDialog save(FALSE);
    EXPECT_EQ(std::string(save.GetInitialFolder().GetString()), QDir::homePath().toStdString());
}

}  // namespace

namespace {

// The dialog itself, driven by control id as a user drives it: a folder holding a plan whose name
// is not UTF-8 ("caf\xE9.chn", written on another system) beside its "?" twin.
class OwnFileDialogTest : public GuiTest {
protected:
    // The base fixture goes first because File and m_folder are needed for everything written
    // here. Each file holds different text, so a test can tell from the contents which one a path
    // leads to.
    void SetUp() override {
        GuiTest::SetUp();
        // Clears the hook for the length of the test and keeps the earlier one for TearDown to
        // hand back.
        m_previousUnanswered = AfxSetUnansweredModalHook(nullptr);
        // A hex escape in a C++ literal runs on for as long as hex digits follow. It ends here
        // because "." is not one, leaving the single byte E9, which is not valid UTF-8 in front of
        // a ".".
        Write("caf\xE9.chn", "plan A");
        // Linux allows "?" in a file name, so this is a real second file. A conversion that
        // replaced the undecodable byte with "?" would open this one and read "plan B" instead of
        // "plan A".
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

    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before the next line runs. The parent folder has to exist already, since a
    // stream that cannot open reports nothing by default.
    void Write(const std::string& name, const std::string& bytes) { std::ofstream(File(name), std::ios::binary) << bytes; }
    // AfxOsPath turns the path back into the bytes the file system knows, which a name that is not
    // UTF-8 needs in order to be found. A file that cannot be opened reads as an empty string,
    // which matches none of the texts the tests expect.
    static std::string Read(const CString& path) {
        std::ifstream in(AfxOsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the dialog: drive acts on it by control id, newFolder on the dialog that asks the name
    // of a new folder; the answer is what DoModal gives.
    INT_PTR Run(CFileDialog& dlg, const std::function<void(CDialog&)>& drive,
                const std::function<void(CDialog&)>& newFolder = nullptr) {
        // The same hook is called for the file dialog and for the New Folder dialog opened from
        // inside it, and the template id tells them apart. A test that passes no newFolder
        // callback fails if the name is asked. The captures are references, which is enough
        // because the hook is removed before Run returns.
        AfxSetModalDialogHook([&](CDialog& dialog) {
            if (dialog.GetTemplateId() != kFileDialogNewFolderTemplate) drive(dialog);
            else if (newFolder) newFolder(dialog);
            else ADD_FAILURE() << "the new folder's name was asked";
        });
        const INT_PTR result = dlg.DoModal();
        // The hook refers to drive and newFolder, which end with this call, so leaving it
        // installed would let a later modal dialog call through dead references.
        AfxSetModalDialogHook(nullptr);
        return result;
    }

    // The list's lines as it shows them (their names), and a column of them.
    static std::vector<QString> Lines(CDialog& dialog, int column = 0) {
        std::vector<QString> lines;
        // The cast gives null when the control is missing or of another type. The loop then does
        // not run and the empty result fails the caller's comparison instead of crashing.
        auto* list = dynamic_cast<CListCtrl*>(dialog.GetDlgItem(kFileDialogList));
        for (int i = 0; list && i < list->GetItemCount(); ++i) lines.push_back(AfxToQString(list->GetItemText(i, column)));
        return lines;
    }
    static QString FolderShown(CDialog& dialog) {
        CString text;
        dialog.GetDlgItemText(kFileDialogFolderText, text);
        return AfxToQString(text);
    }
    // Matches the whole text of the first column, so a folder has to be asked for with its slash,
    // as "sub/". The result is -1 when no line matches.
    static int LineOf(CDialog& dialog, const QString& text) {
        const std::vector<QString> lines = Lines(dialog);
        const auto at = std::find(lines.begin(), lines.end(), text);
        return at == lines.end() ? -1 : static_cast<int>(at - lines.begin());
    }
    // Reads the Qt line edit behind the control rather than the dialog's own text, so the tests
    // compare what the field really holds.
    static QString FieldText(CDialog& dialog) {
        auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogNameField)));
        return field ? field->text() : QString();
    }

    CIsolatedProfile m_profile;
    // Answers are queued with Answer before the dialog runs and used up in order. Texts returns
    // the messages that were shown, so an empty list means that no question or warning came up.
    CScriptedMessageBox m_boxes;
    // Filled by SetUp and moved out by TearDown, so it holds the earlier hook only while a test
    // runs.
    UnansweredModalHook m_previousUnanswered;
};

// The first pair hides notes.txt from the list and the second brings it back, which several tests
// rely on.
const char kPlanFilter[] = "Chn Files (*.chn)|*.chn|All Files (*.*)|*.*||";
// This is the shown form, 11 characters with a real backslash, x, E and 9. The name on disk is 8
// bytes long, with the single byte E9 in that place.
const QString kUndecodable = "caf\\xE9.chn";

// Each line of the list opens its own file: the one whose name is not UTF-8 is shown with its byte
// written out and chosen with every byte it has, never as its "?" twin.
TEST_F(OwnFileDialogTest, EachListedNameOpensItsOwnFile) {
    for (const auto& [line, expected] : {std::pair{kUndecodable, "plan A"}, std::pair{QString("caf?.chn"), "plan B"}}) {
        SCOPED_TRACE(line.toStdString());
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
        // m_ofn holds a pointer and not a copy, so the text has to outlive DoModal. The fixture's
        // m_folder does.
        dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
        std::vector<QString> shown;
        // A failed ASSERT inside this callback returns from the callback alone and not from the
        // test. The result of Run is therefore asserted again outside before the path is used.
        const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
            shown = Lines(dialog);
            ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, line)));
            EXPECT_EQ(FieldText(dialog), line);
            ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
        });
        // Folders come first and carry a slash. The filter leaves out notes.txt, and .hidden.chn
        // is missing because hidden files are off.
        EXPECT_EQ(shown, (std::vector<QString>{"..", "sub/", "caf?.chn", kUndecodable}));
        ASSERT_EQ(answer, IDOK);
        // Comparing contents instead of paths proves that the path really reaches the intended
        // file: "plan A" for the undecodable name, "plan B" for its "?" twin.
        EXPECT_EQ(Read(dlg.GetPathName()), expected);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The keyboard: a full path typed into the name field and Enter choose that file; a folder typed
// opens it; a name that is not there is said and the dialog stays.
TEST_F(OwnFileDialogTest, APathTypedAndEnterChooseIt) {
    // No start folder is set because each name typed below is a full path and works from wherever
    // the dialog opens.
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
    // Queued for the one message this test provokes, about absent.chn. It has to be in place
    // before Run, since the box comes up while the callback is still running.
    m_boxes.Answer(IDOK);
    const std::string absent = File("absent.chn");
    const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, File("sub").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "inner.chn"}));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, absent.c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        // Typing a third path works only if the dialog survived the message, so this step also
        // checks that a missing file does not end it.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, File("caf?.chn").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
    });
    ASSERT_EQ(answer, IDOK);
    EXPECT_EQ(Read(dlg.GetPathName()), "plan B");
    // Exactly one message is expected: opening the folder and choosing the existing file must both
    // be silent.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(absent.c_str()) + "\nFile not found.\nCheck the file name and try again."});
}

// A double-click opens a folder and ".." goes back; the file types choose what is listed; several
// lines are chosen together where the dialog takes several.
TEST_F(OwnFileDialogTest, FoldersTypesAndSeveralFiles) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kPlanFilter);
    dlg.m_ofn.lpstrInitialDir = m_folder.c_str();
    const INT_PTR answer = Run(dlg, [&](CDialog& dialog) {
        // The TRUE makes this a double-click. With a single click the line would only be selected
        // and the folder would not open.
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, "sub/"), TRUE));
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "inner.chn"}));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, 0, TRUE));
        // The combo box counts from 0 while nFilterIndex counts from 1, so item 1, "All Files", is
        // reported as 2 at the end.
        ASSERT_TRUE(AfxChooseComboItem(&dialog, kFileDialogTypes, 1));
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "sub/", "caf?.chn", kUndecodable, "notes.txt"}));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, kUndecodable)));
        // The last argument adds this line to the selection. Without it the click would replace
        // the first file and only "notes" would be read back.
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
        // Enter on a path ending in a slash only moves the dialog there, so the names typed next
        // are resolved against m_folder.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, (m_folder.string() + "/").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
        // Quotes separate the names, and each may carry a relative folder: "sub/inner.chn" is
        // taken from below the folder shown.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "\"notes.txt\" \"sub/inner.chn\""));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    // The vector still holds the two results of the first dialog.
    read.clear();
    for (POSITION pos = typed.GetStartPosition(); pos;) read.push_back(Read(typed.GetNextPathName(pos)));
    EXPECT_EQ(read, (std::vector<std::string>{"notes", "inner"}));
}

// Save As: the proposed name, kept with its bytes, is written where it was; a name typed without
// an extension takes the type's; a file that is there is replaced only when the user says so.
TEST_F(OwnFileDialogTest, SaveAsKeepsTheNameAndAsksBeforeReplacing) {
    // A full path as the proposal supplies the start folder too, so no lpstrInitialDir is needed.
    // The name field then shows only the last part of it.
    const CString proposed = CString::PathFromUtf8(File("caf\xE9.chn"));
    CFileDialog keep(FALSE, "chn", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    // The answers are used in this order. No returns to the dialog with the name still in the
    // field, so the second Enter asks the same question again and Yes closes it.
    m_boxes.Answer(IDNO);
    m_boxes.Answer(IDYES);
    ASSERT_EQ(Run(keep, [&](CDialog& dialog) {
        EXPECT_EQ(FieldText(dialog), kUndecodable);
        AfxSendKey(&dialog, VK_RETURN);  // No: the dialog stays
        AfxSendKey(&dialog, VK_RETURN);  // Yes
    }), IDOK);
    // The old contents are still there after Yes: the dialog only returns the path, and writing
    // the file is left to its caller.
    EXPECT_EQ(Read(keep.GetPathName()), "plan A");
    // The question shows the name as the list does, its byte written out.
    const CString asked = AfxFileNameForDisplay(proposed) + " already exists.\nDo you want to replace it?";
    // Checks the expected text itself. It is built with AfxFileNameForDisplay, so if that function
    // dropped the byte, the comparison below could match two equally wrong strings.
    EXPECT_NE(asked.Find("caf\\xE9.chn"), -1) << asked.GetString();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{asked, asked}));

    // Drops the two questions above, so the last check of this test sees only the messages of the
    // second dialog.
    m_boxes.Clear();
    CFileDialog typed(FALSE, "chn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    typed.m_ofn.lpstrInitialDir = m_folder.c_str();
    ASSERT_EQ(Run(typed, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "new plan"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    // "new plan" has no extension and the first type is *.chn, which gives "new plan.chn". No such
    // file exists, so the overwrite prompt must stay silent.
    EXPECT_EQ(std::string(typed.GetPathName().GetString()), File("new plan.chn"));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace

namespace {

// An environment variable set for one test and put back after it.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // the change.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* before = std::getenv(name);
        m_had = before != nullptr;
        if (m_had) m_before = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) ::setenv(m_name, m_before.c_str(), 1);
        else ::unsetenv(m_name);
    }
    // A copy would restore the variable when it was destroyed, while the original still counted on
    // the new value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object. String literals do.
    const char* m_name;
    bool m_had = false;
    std::string m_before;
};

// One row of the table below: a file name as raw bytes and the text the dialog shows for it. The
// name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants each one unique.
struct NameCase {
    const char* name;
    std::string bytes;
    const char* shown;
};
// GoogleTest prints a parameter through this operator, so reports show the readable case name
// instead of bytes that may not be valid text.
std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.name; }

class FileNameShown : public ::testing::TestWithParam<NameCase> {};

// Each byte that is not UTF-8 is written out, so the name comes back whole from what is shown.
TEST_P(FileNameShown, ShowsEachByteAndGivesTheNameBack) {
    // Goes the full circle: bytes to CString, to the shown text, and back to bytes. Checking only
    // the shown text would miss two names that look alike, and checking only the way back would
    // miss a wrong display.
    const NameCase& c = GetParam();
    const CString name = AfxPathFromOs(c.bytes);
    const CString shown = AfxFileNameForDisplay(name);
    EXPECT_EQ(shown.ToUtf8(), c.shown);
    EXPECT_EQ(AfxOsPath(AfxFileNameFromDisplay(shown)), c.bytes);
}

// A backslash belonging to the name is doubled, so a name that really contains \xE9 shows as \\xE9
// and cannot be mistaken for the byte E9. Invalid sequences are written byte by byte: E2 82 lacks
// its third byte, and C0 AF is an overlong form that UTF-8 forbids. The literal before "b" is
// split because b is a hex digit and would be drawn into the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameShown,
    ::testing::Values(NameCase{"Latin1Byte", "caf\xE9.chn", "caf\\xE9.chn"},
                      NameCase{"ItsTwinByte", "caf\xE8.chn", "caf\\xE8.chn"},
                      NameCase{"QuestionMarkTwin", "caf?.chn", "caf?.chn"},
                      NameCase{"Utf8StaysAsItIs", "caf\xC3\xA9 \xD0\x96.chn", "caf\xC3\xA9 \xD0\x96.chn"},
                      NameCase{"BackslashXOfTheNameItself", "caf\\xE9.chn", "caf\\\\xE9.chn"},
                      NameCase{"CutSequence", "plan\xE2\x82", "plan\\xE2\\x82"},
                      NameCase{"OverlongSlash", "a\xC0\xAF" "b", "a\\xC0\\xAFb"},
                      NameCase{"BackslashThenByte", "caf\\\xE9.chn", "caf\\\\\\xE9.chn"},
                      NameCase{"PlainBackslash", "dir\\plan.chn", "dir\\\\plan.chn"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A backslash typed alone is taken as it is.
TEST(FileNameTyped, ALoneBackslashIsItself) {
    // A backslash followed by neither a second one nor an escaped byte stays as typed, so people
    // need not double it.
    EXPECT_EQ(AfxOsPath(AfxFileNameFromDisplay("dir\\plan.chn")), "dir\\plan.chn");
    // 41 is the letter A, which is valid UTF-8 and so would not be shown as an escape. The text is
    // therefore kept literally and not turned into "cafA.chn".
    EXPECT_EQ(AfxOsPath(AfxFileNameFromDisplay("caf\\x41.chn")), "caf\\x41.chn");
}

// Runs of digits compare by value, so 2 comes before 10, and case is ignored, which puts Plan3
// between plan2b and plan10. plan01 and plan1 have the same value, and the one with the leading
// zero goes first.
TEST(FileNameOrder, NamesAreInTheOrderPeopleCount) {
    std::vector<CString> names{"plan10.chn", "Plan3.chn", "plan2.chn", "plan1.chn", "plan01.chn", "zel-day", "Alpha",
                               "plan2b.chn", "plan2a.chn", "k2-day.mem", "k10-day.mem"};
    // std::sort needs a strict order, so the test is "less than 0". With "<= 0", equal names would
    // each come before the other, which is undefined behaviour.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return AfxCompareNatural(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<CString>{"Alpha", "k2-day.mem", "k10-day.mem", "plan01.chn", "plan1.chn", "plan2.chn",
                                           "plan2a.chn", "plan2b.chn", "Plan3.chn", "plan10.chn", "zel-day"}));
    EXPECT_EQ(AfxCompareNatural("plan1", "plan1"), 0);
}

TEST(FileDialogPlaces, MountedDrivesAreThoseUnderMediaAndMnt) {
    // The second field is the mount point, with a blank written as the octal escape \040. Entries
    // elsewhere, such as / and /run/user/1000, are left out, as is /media itself, since only what
    // lies below it counts. The repeated sdb1 line gives one entry, and "garbage" has no second
    // field and is passed over. The result keeps the order of the input.
    const std::string mounts =
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/tech/KAVLO\\040USB vfat rw,nosuid 0 0\n"
        "/dev/sdc1 /run/media/tech/plans ext4 rw 0 0\n"
        "/dev/sdd1 /mnt/backup ext4 rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "/dev/sdb1 /media/tech/KAVLO\\040USB vfat rw,nosuid 0 0\n"
        "tmpfs /media tmpfs rw 0 0\n"
        "garbage\n";
    EXPECT_EQ(AfxMountedDrives(mounts),
              (std::vector<CString>{"/media/tech/KAVLO USB", "/run/media/tech/plans", "/mnt/backup"}));
    EXPECT_TRUE(AfxMountedDrives("").empty());
}

// The dialog as a user lives in it: the places, the buttons and keys that move between folders,
// the name field's paths and completion, new folders, the columns, hidden files, the folder
// remembered per kind and the folders the user may not open. A home folder of the test's own.
class LinuxFileDialogTest : public OwnFileDialogTest {
protected:
    // Builds a small home folder and a set of plans, then points the environment and the mount
    // list at them, so places, "~" and remembered folders resolve inside the test's own folder.
    void SetUp() override {
        OwnFileDialogTest::SetUp();
        // create_directory makes one level at a time, so each parent has to stand before its
        // children in this list.
        for (const char* folder : {"home", "home/Documents", "home/Desktop", "home/Downloads", "home/.config", "plans",
                                   "plans/sub", "other"})
            std::filesystem::create_directory(File(folder));
        m_home = std::make_unique<ScopedEnv>("HOME", File("home"));
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", File("home/.config"));
        m_documents = std::make_unique<ScopedEnv>("XDG_DOCUMENTS_DIR", File("home/Documents"));
        // The stream is a temporary and closes with this statement, so the file is complete before
        // its path is handed over on the next line.
        std::ofstream(File("mounts")) << "/dev/sdb1 /media/tech/KAVLO\\040USB vfat rw 0 0\n";
        m_previousMounts = AfxSetMountListFile(File("mounts").c_str());
        Write("home/k2-day.mem", "k2 day");
        // Sizes and dates that sort differently from the names.
        const struct {
            const char* name;
            size_t size;
            int age;  // days
        } plans[] = {{"plan1.chn", 300, 1}, {"plan10.chn", 100, 3}, {"plan2.chn", 200, 2}, {"Plan3.chn", 50, 4}};
        for (const auto& plan : plans) {
            // The size comes from the number of x characters, so reading 200 of them back
            // identifies plan2.chn.
            Write(std::string("plans/") + plan.name, std::string(plan.size, 'x'));
            const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * plan.age);
            // Must follow the write, which would otherwise stamp the file with the current time
            // and lose the age.
            std::filesystem::last_write_time(File(std::string("plans/") + plan.name), when);
        }
        Write("plans/.hidden.chn", "hidden");
    }
    // Undoes SetUp in reverse and calls the base class last, so the environment is restored before
    // the base fixture is taken down.
    void TearDown() override {
        AfxSetMountListFile(m_previousMounts);
        m_documents.reset();
        m_config.reset();
        m_home.reset();
        OwnFileDialogTest::TearDown();
    }

    static std::vector<QString> Places(CDialog& dialog) {
        std::vector<QString> places;
        auto* list = dynamic_cast<CListBox*>(dialog.GetDlgItem(kFileDialogPlaces));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            places.push_back(AfxToQString(text));
        }
        return places;
    }
    static std::vector<QString> Completions(CDialog& dialog) {
        auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogNameField)));
        std::vector<QString> completions;
        QCompleter* completer = field ? field->completer() : nullptr;
        for (int i = 0; completer && i < completer->completionCount(); ++i) {
            // currentCompletion returns only the current row, so each row is made current in turn.
            // The completer is left on the last one, but the selection in its popup is a separate
            // matter.
            completer->setCurrentRow(i);
            completions.push_back(completer->currentCompletion());
        }
        return completions;
    }
    // Full path of an entry in the test's folder, in the form the folder line shows it, without a
    // closing slash.
    QString Shown(const std::string& name) const { return QString::fromStdString(File(name)); }

    // Pointers because the values are known only in SetUp, and because reset lets TearDown choose
    // the moment each variable is restored.
    std::unique_ptr<ScopedEnv> m_home, m_config, m_documents;
    CString m_previousMounts;
};

const char kMemFilter[] = "Mem Files (*.mem)|*.mem||";

TEST_F(LinuxFileDialogTest, PlacesOpenTheUsersFoldersAndDrives) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kMemFilter);
    // Kept in a local because m_ofn stores just the pointer. A pointer into the temporary from
    // File would dangle before DoModal reads it.
    const std::string initial = File("plans");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    ASSERT_EQ(Run(dlg, [&](CDialog& dialog) {
        // A drive is shown by the last part of its mount point with the escape decoded, so
        // "/media/tech/KAVLO\040USB" appears as "KAVLO USB".
        EXPECT_EQ(Places(dialog), (std::vector<QString>{"Home", "Desktop", "Documents", "Downloads", "KAVLO USB"}));
        // A place opens on a single click, while a folder in the file list needs a double-click.
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogPlaces, 2));
        EXPECT_EQ(FolderShown(dialog), Shown("home/Documents"));
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogPlaces, 0));
        EXPECT_EQ(FolderShown(dialog), Shown("home"));
        // .config is in this folder too, but is left out as a hidden entry.
        EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "Desktop/", "Documents/", "Downloads/", "k2-day.mem"}));
        AfxSaveWindowPicture(&dialog, "file_dialog_home.png");
        ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, 4, TRUE));
    }), IDOK);
    EXPECT_EQ(Read(dlg.GetPathName()), "k2 day");
    EXPECT_EQ(AfxMountedDrives("/dev/sdb1 /media/tech/KAVLO\\040USB vfat rw 0 0\n"),
              std::vector<CString>{"/media/tech/KAVLO USB"});
}

// Up, Back and Home by button and by key; Back goes through the folders in the order left.
TEST_F(LinuxFileDialogTest, UpBackAndHomeByButtonsAndKeys) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
    const std::string initial = File("plans/sub");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    Run(dlg, [&](CDialog& dialog) {
        // Back is disabled while no folder has been left yet. The check is repeated below once all
        // of them have been used up.
        EXPECT_FALSE(dialog.GetDlgItem(kFileDialogBack)->IsWindowEnabled());
        ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogUp));
        EXPECT_EQ(FolderShown(dialog), Shown("plans"));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogHome));
        EXPECT_EQ(FolderShown(dialog), Shown("home"));
        // Alt+Up from the name field, Backspace in the list.
        dialog.GotoDlgCtrl(dialog.GetDlgItem(kFileDialogNameField));
        EXPECT_TRUE(AfxSendShortcutKey(&dialog, FALT, VK_UP));
        EXPECT_EQ(FolderShown(dialog), QString::fromStdString(m_folder.string()));
        dialog.GotoDlgCtrl(dialog.GetDlgItem(kFileDialogList));
        EXPECT_TRUE(AfxSendShortcutKey(&dialog, 0, VK_BACK));
        EXPECT_EQ(FolderShown(dialog), QString::fromStdString(m_folder.parent_path().string()));
        // Backspace in the name field edits the name and stays.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "ab"));
        // False means that the dialog did not take the key: with the focus in the name field,
        // Backspace belongs to the text.
        EXPECT_FALSE(AfxSendShortcutKey(&dialog, 0, VK_BACK));
        EXPECT_EQ(FolderShown(dialog), QString::fromStdString(m_folder.parent_path().string()));
        // The moves above left plans/sub, plans, home and the test's folder, in that order, and
        // Back returns through them last first. The empty string stands for the test's folder
        // itself.
        for (const char* back : {"", "home", "plans", "plans/sub"}) {
            ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogBack)) << back;
            EXPECT_EQ(FolderShown(dialog), *back ? Shown(back) : QString::fromStdString(m_folder.string()));
        }
        EXPECT_FALSE(dialog.GetDlgItem(kFileDialogBack)->IsWindowEnabled());
        // After the history has run out, one new move fills it again, and Alt+Left has to do the
        // same as the button.
        ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogHome));
        EXPECT_TRUE(AfxSendShortcutKey(&dialog, FALT, VK_LEFT));
        EXPECT_EQ(FolderShown(dialog), Shown("plans/sub"));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The name field takes "~" and "~/name"; a Save into folders that are not there makes them once
// the user agrees, and stays when the user does not.
TEST_F(LinuxFileDialogTest, TypedPathsTakeTheHomeFolderAndMakeMissingFolders) {
    CFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kMemFilter);
    ASSERT_EQ(Run(open, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "~"));
        AfxSendKey(&dialog, VK_RETURN);
        EXPECT_EQ(FolderShown(dialog), Shown("home"));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "~/k2-day.mem"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    EXPECT_EQ(Read(open.GetPathName()), "k2 day");

    const std::string folder = File("plans");
    const CString made = CString::PathFromUtf8(File("plans/Reports 2026"));
    const CString asked = made + "\nThe folder does not exist.\nDo you want to create it?";
    // Both answers go to the same question. After No the typed path stays in the field, so the
    // second Enter repeats it without retyping.
    m_boxes.Answer(IDNO);
    m_boxes.Answer(IDYES);
    CFileDialog save(FALSE, "mem", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, kMemFilter);
    save.m_ofn.lpstrInitialDir = folder.c_str();
    ASSERT_EQ(Run(save, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "Reports 2026/zel-day"));
        AfxSendKey(&dialog, VK_RETURN);  // No: nothing made, the dialog stays
        EXPECT_FALSE(std::filesystem::exists(File("plans/Reports 2026")));
        AfxSendKey(&dialog, VK_RETURN);  // Yes
    }), IDOK);
    // The type's extension goes on the last part of the typed path, after the missing folder, and
    // the relative path is taken from the folder shown.
    EXPECT_EQ(std::string(save.GetPathName().GetString()), File("plans/Reports 2026/zel-day.mem"));
    EXPECT_TRUE(std::filesystem::is_directory(File("plans/Reports 2026")));
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{asked, asked}));

    // A file in the way of the folder: said, nothing made.
    m_boxes.Clear();
    m_boxes.Answer(IDOK);
    CFileDialog blocked(FALSE, "mem", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kMemFilter);
    blocked.m_ofn.lpstrInitialDir = folder.c_str();
    Run(blocked, [&](CDialog& dialog) {
        // plan1.chn is a regular file, so no folder can be made below it. The dialog reports the
        // path instead of offering to create it, and the path in the message already has ".mem"
        // added.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "plan1.chn/inner/zel-day"));
        AfxSendKey(&dialog, VK_RETURN);
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString::PathFromUtf8(File("plans/plan1.chn/inner/zel-day.mem")) +
                                                    "\nPath does not exist.\nCheck the path and try again."});
}

TEST_F(LinuxFileDialogTest, TheNameFieldCompletesATypedPath) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kPlanFilter);
    const std::string initial = File("plans");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    Run(dlg, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "pl"));
        // Plan3.chn is missing because completion respects case, unlike the sort order. The rest
        // come in natural order, with plan10 last.
        EXPECT_EQ(Completions(dialog), (std::vector<QString>{"plan1.chn", "plan2.chn", "plan10.chn"}));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "~/D"));
        // The "~" stays as typed in the suggestions, and folders end in a slash so that typing can
        // go on into them.
        EXPECT_EQ(Completions(dialog), (std::vector<QString>{"~/Desktop/", "~/Documents/", "~/Downloads/"}));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, (m_folder.string() + "/caf").c_str()));
        EXPECT_EQ(Completions(dialog), (std::vector<QString>{QString::fromStdString(m_folder.string()) + "/caf?.chn",
                                                             QString::fromStdString(m_folder.string()) + "/" + kUndecodable}));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
}

// A Save dialog takes one name: several are said, not cut to the first; a name ending in a slash
// is a folder to make and show, never a file.
TEST_F(LinuxFileDialogTest, SaveTakesOneNameAndASlashMakesAFolder) {
    const std::string initial = File("plans");
    const CString made = CString::PathFromUtf8(File("plans/Reports 2026"));
    // OK closes the message about several names, and Yes agrees to create the folder. The order
    // has to match the steps in the callback.
    m_boxes.Answer(IDOK);
    m_boxes.Answer(IDYES);
    CFileDialog save(FALSE, "chn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    save.m_ofn.lpstrInitialDir = initial.c_str();
    ASSERT_EQ(Run(save, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "\"a\" \"b\""));
        AfxSendKey(&dialog, VK_RETURN);
        // The slash makes this a folder: after Yes it is created and opened, and the dialog stays.
        // The next name typed therefore ends up inside it.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "Reports 2026/"));
        AfxSendKey(&dialog, VK_RETURN);
        EXPECT_EQ(FolderShown(dialog), Shown("plans/Reports 2026"));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "zel-day"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Type one name: this dialog takes one file.",
                                                     made + "\nThe folder does not exist.\nDo you want to create it?"}));
    EXPECT_EQ(std::string(save.GetPathName().GetString()), File("plans/Reports 2026/zel-day.chn"));
    // Neither the first of the two quoted names nor the folder's name with an extension may have
    // turned into a file.
    EXPECT_FALSE(std::filesystem::exists(File("plans/a.chn")));
    EXPECT_FALSE(std::filesystem::exists(File("plans/Reports 2026.chn")));
}

// Enter while the completer lists the folder typed takes the path as typed, as it does with no
// list shown: a folder opens, a file is chosen. A line picked in the list is completed first.
TEST_F(LinuxFileDialogTest, EnterWithTheCompletionListShownTakesThePathTyped) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
    // The dialog starts in an empty folder, so reaching plans can only come from the typed path
    // and not from a selected line.
    const std::string initial = File("other");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    // Sends Enter to the popup and not to the field, since the visible list is what receives the
    // key from a real keyboard. It returns false when the list is not showing, so the ASSERT
    // around each call stops a test that no longer exercises this route.
    auto enterInTheList = [](CDialog& dialog) {
        auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogNameField)));
        QAbstractItemView* list = field->completer()->popup();
        if (!list->isVisible()) return false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        return true;
    };
    ASSERT_EQ(Run(dlg, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, (File("plans") + "/").c_str()));
        ASSERT_TRUE(enterInTheList(dialog));
        EXPECT_EQ(FolderShown(dialog), Shown("plans"));
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "plan1"));
        auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(kFileDialogNameField)));
        EXPECT_EQ(Completions(dialog), (std::vector<QString>{"plan1.chn", "plan10.chn"}));
        // Row 1 is plan10.chn. Making it current in the popup counts as picking the line, whereas
        // the other two uses of Enter leave the list without a pick.
        field->completer()->popup()->setCurrentIndex(field->completer()->completionModel()->index(1, 0));
        ASSERT_TRUE(enterInTheList(dialog));  // completes to the line picked, plan10.chn
        EXPECT_EQ(field->text(), "plan10.chn");
        EXPECT_FALSE(field->completer()->popup()->isVisible());
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "plan2.chn"));
        // No line is picked this time, so the same key accepts the typed text and closes the
        // dialog.
        ASSERT_TRUE(enterInTheList(dialog));
    }), IDOK);
    EXPECT_EQ(Read(dlg.GetPathName()), std::string(200, 'x'));
}

// New Folder asks a name, makes the folder and shows it chosen; a name that is there is said.
TEST_F(LinuxFileDialogTest, NewFolderMakesTheFolderNamed) {
    CFileDialog dlg(FALSE, "chn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPlanFilter);
    const std::string initial = File("plans");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    std::vector<CString> proposed;
    // One entry for each time the name is asked: a new folder, one that already exists, and null
    // for Cancel. The number of clicks below has to match, because the callback indexes this list
    // without a check.
    std::vector<const char*> names{"zel-day", "sub", nullptr};
    size_t asked = 0;
    m_boxes.Answer(IDOK);
    Run(dlg, [&](CDialog& dialog) {
        // Each click returns only after the inner dialog has closed, so the three askings follow
        // one another and the list read next shows the outcome.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogNewFolder));
        const std::vector<QString> lines = Lines(dialog);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "zel-day/"), lines.end());
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    }, [&](CDialog& ask) {
        // Read before typing, so that this records the name the dialog proposes. It is "New
        // Folder" each time because no folder of that name is ever made.
        CString text;
        ask.GetDlgItemText(kFileDialogNewFolderName, text);
        proposed.push_back(text);
        const char* name = names[asked++];
        if (!name) {
            ASSERT_TRUE(AfxClickDlgButton(&ask, IDCANCEL));
            return;
        }
        ASSERT_TRUE(AfxTypeText(&ask, kFileDialogNewFolderName, name));
        ASSERT_TRUE(AfxClickDlgButton(&ask, IDOK));
    });
    EXPECT_TRUE(std::filesystem::is_directory(File("plans/zel-day")));
    EXPECT_EQ(proposed, (std::vector<CString>{"New Folder", "New Folder", "New Folder"}));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString::PathFromUtf8(File("plans/sub")) + " already exists."});
}

// Natural order by name; a click on a heading sorts by that column, a second click the other
// way; folders stay first.
TEST_F(LinuxFileDialogTest, ColumnsSortTheList) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kPlanFilter);
    const std::string initial = File("plans");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    Run(dlg, [&](CDialog& dialog) {
        // The steps build on each other, since what a click does depends on the column sorted
        // before. The first click on a new column sorts upwards and the next one reverses it, so
        // after the date column the first click on the name gives plan1 to plan10. Ascending size
        // is 50, 100, 200, 300, and ascending date puts the four-day-old Plan3.chn first. ".." and
        // "sub/" stay on top in both directions.
        const struct {
            const char* name;
            int column;  // clicked; -1 for none
            std::vector<QString> lines;
        } steps[] = {
            {"ByName", -1, {"..", "sub/", "plan1.chn", "plan2.chn", "Plan3.chn", "plan10.chn"}},
            {"BySize", 1, {"..", "sub/", "Plan3.chn", "plan10.chn", "plan2.chn", "plan1.chn"}},
            {"BySizeDown", 1, {"..", "sub/", "plan1.chn", "plan2.chn", "plan10.chn", "Plan3.chn"}},
            {"ByDate", 2, {"..", "sub/", "Plan3.chn", "plan10.chn", "plan2.chn", "plan1.chn"}},
            {"ByNameDown", 0, {"..", "sub/", "plan1.chn", "plan2.chn", "Plan3.chn", "plan10.chn"}},
            {"ByNameUp", 0, {"..", "sub/", "plan10.chn", "Plan3.chn", "plan2.chn", "plan1.chn"}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.column >= 0) ASSERT_TRUE(AfxClickListColumn(&dialog, kFileDialogList, step.column));
            EXPECT_EQ(Lines(dialog), step.lines);
        }
        const std::vector<QString> sizes = Lines(dialog, 1);
        EXPECT_TRUE(sizes[0].isEmpty() && sizes[1].isEmpty()) << "folders have no size";
        EXPECT_FALSE(sizes[2].isEmpty());
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
}

// Hidden files show on demand (the check box or Ctrl+H), and the next dialog keeps the choice.
TEST_F(LinuxFileDialogTest, HiddenFilesOnDemand) {
    const std::string initial = File("plans");
    auto hasHidden = [](CDialog& dialog) {
        const std::vector<QString> lines = Lines(dialog);
        return std::find(lines.begin(), lines.end(), ".hidden.chn") != lines.end();
    };
    CFileDialog first(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kPlanFilter);
    first.m_ofn.lpstrInitialDir = initial.c_str();
    Run(first, [&](CDialog& dialog) {
        EXPECT_FALSE(hasHidden(dialog));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, kFileDialogHidden));
        EXPECT_TRUE(hasHidden(dialog));
        EXPECT_TRUE(AfxSendShortcutKey(&dialog, FCONTROL, 'h'));
        EXPECT_FALSE(hasHidden(dialog));
        // Switches hidden files on once more, so the next dialog has a choice to inherit that
        // differs from the initial one. Cancelling below must not discard it.
        EXPECT_TRUE(AfxSendShortcutKey(&dialog, FCONTROL, 'h'));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
    CFileDialog next(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kPlanFilter);
    next.m_ofn.lpstrInitialDir = initial.c_str();
    Run(next, [&](CDialog& dialog) {
        EXPECT_TRUE(hasHidden(dialog));
        EXPECT_EQ(dialog.IsDlgButtonChecked(kFileDialogHidden), static_cast<UINT>(BST_CHECKED));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
}

// Each kind of file starts where the user last opened or saved one of its kind; other kinds
// are not moved.
TEST_F(LinuxFileDialogTest, EachKindStartsWhereItsLastFileWasChosen) {
    // Opens a dialog only to read its start folder and then cancels. It can be used between the
    // steps because a cancelled dialog must not change what is remembered.
    auto startsIn = [&](const char* filter, BOOL open, const char* defExt = nullptr) {
        QString folder;
        CFileDialog dlg(open, defExt, nullptr, OFN_HIDEREADONLY, filter);
        Run(dlg, [&](CDialog& dialog) {
            folder = FolderShown(dialog);
            ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
        });
        return folder;
    };
    EXPECT_EQ(startsIn(kMemFilter, TRUE), Shown("home/Documents"));
    CFileDialog opened(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kMemFilter);
    ASSERT_EQ(Run(opened, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "~/k2-day.mem"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    // The dialog was showing Documents when "~/k2-day.mem" was typed, so what is remembered is the
    // folder of the chosen file and not the one on display.
    EXPECT_EQ(startsIn(kMemFilter, TRUE), Shown("home"));
    EXPECT_EQ(startsIn(kPlanFilter, TRUE), Shown("home/Documents"));

    // A save of the kind moves it too.
    CFileDialog saved(FALSE, "mem", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kMemFilter);
    ASSERT_EQ(Run(saved, [&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, (File("other") + "/k3-day").c_str()));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    EXPECT_EQ(startsIn(kMemFilter, TRUE), Shown("other"));
    // The filter *.* names no kind, so the default extension "mem" does, and this dialog shares
    // the folder remembered for *.mem.
    EXPECT_EQ(startsIn("All Files (*.*)|*.*||", FALSE, "mem"), Shown("other"));
    // A remembered folder that has gone: the documents folder again.
    std::filesystem::remove_all(File("other"));
    EXPECT_EQ(startsIn(kMemFilter, TRUE), Shown("home/Documents"));
}

// The file system's checks for a user who is not root, even when the test runs as root: its
// file-system user becomes nobody's while it lives.
class CAsUnprivileged {
public:
    // Anyone but root is already subject to permission checks, so nothing is changed then. On
    // Linux the file-system user belongs to the calling thread, so the object has to be made on
    // the thread that reads the folders.
    CAsUnprivileged() {
        if (::geteuid() != 0) return;
        m_changed = true;
        ::setfsuid(kNobody);
        // setfsuid returns the previous id and does not report failure. A second call with -1,
        // which is not a valid id, changes nothing and so reveals the id now in force.
        m_taken = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
    // Only root gets as far as m_changed, so 0 is the id to go back to.
    ~CAsUnprivileged() {
        if (m_changed) ::setfsuid(0);
    }
    CAsUnprivileged(const CAsUnprivileged&) = delete;
    CAsUnprivileged& operator=(const CAsUnprivileged&) = delete;
    // True when the checks apply: either the test is not running as root, or root's change of
    // file-system user took effect.
    bool Taken() const { return !m_changed || m_taken; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_changed = false;
    bool m_taken = false;
};

// A folder the user may not open is said, by name, and the dialog stays where it was.
TEST_F(LinuxFileDialogTest, AFolderTheUserMayNotOpenIsSaid) {
    std::filesystem::create_directory(File("plans/locked"));
    // Written before the permissions are removed, since an ordinary user could not create it
    // afterwards.
    Write("plans/locked/secret.chn", "secret");
    std::filesystem::permissions(File("plans/locked"), std::filesystem::perms::none);
    // The other user has to reach plans before being refused at plans/locked. Both folders on the
    // way therefore get read and search rights for everyone, in case they were created for the
    // owner alone.
    for (const char* folder : {"", "plans"})
        std::filesystem::permissions(File(folder), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
    const CString said = "You may not open " + CString::PathFromUtf8(File("plans/locked"));
    m_boxes.Answer(IDOK);
    m_boxes.Answer(IDOK);
    // The temporary ends with the condition, so the normal file-system user is back before the
    // permissions are changed in the branch.
    if (!CAsUnprivileged().Taken()) {
        // Restored before skipping too, because the ordinary owner of a folder without permissions
        // cannot list or empty it.
        std::filesystem::permissions(File("plans/locked"), std::filesystem::perms::owner_all);
        GTEST_SKIP() << "root here cannot take another file-system user, and root may open every folder";
    }
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kPlanFilter);
    const std::string initial = File("plans");
    dlg.m_ofn.lpstrInitialDir = initial.c_str();
    Run(dlg, [&](CDialog& dialog) {
        const std::vector<QString> before = Lines(dialog);
        {
            // The block limits the other user to the two attempts. The destructor also runs when
            // an ASSERT leaves the callback early.
            CAsUnprivileged user;
            ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, "locked/"), TRUE));
            EXPECT_EQ(FolderShown(dialog), Shown("plans"));
            EXPECT_EQ(Lines(dialog), before);
            // The second way in, by typed name, must give the same refusal as the double-click,
            // hence the two queued answers and the two equal messages.
            ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "locked"));
            AfxSendKey(&dialog, VK_RETURN);
        }
        // Checked again with the normal user back, so that a refused folder is not opened late.
        EXPECT_EQ(FolderShown(dialog), Shown("plans"));
        EXPECT_EQ(Lines(dialog), before);
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
    std::filesystem::permissions(File("plans/locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{said, said}));
}

// Twins whose names differ only in bytes that are not UTF-8 (or in a "\x" the name holds itself)
// each show as their own line and open their own file.
TEST_F(LinuxFileDialogTest, TwinNamesAreToldApart) {
    const std::pair<const char*, QString> twins[] = {
        {"caf\xE9.chn", "caf\\xE9.chn"}, {"caf\xE8.chn", "caf\\xE8.chn"}, {"caf\\xE9.chn", "caf\\\\xE9.chn"}};
    std::filesystem::create_directory(File("twins"));
    // Each file contains its own name in raw bytes, so reading the chosen file shows exactly which
    // twin was opened.
    for (const auto& [name, line] : twins) Write(std::string("twins/") + name, name);
    Write("twins/caf?.chn", "caf?.chn");
    const std::string initial = File("twins");
    for (const auto& [name, line] : twins) {
        SCOPED_TRACE(line.toStdString());
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
        dlg.m_ofn.lpstrInitialDir = initial.c_str();
        ASSERT_EQ(Run(dlg, [&](CDialog& dialog) {
            // Four files give four different lines. The name that really holds a backslash shows
            // it doubled, which keeps it apart from the byte E9 written as \xE9.
            EXPECT_EQ(Lines(dialog), (std::vector<QString>{"..", "caf?.chn", "caf\\\\xE9.chn", "caf\\xE8.chn", "caf\\xE9.chn"}));
            ASSERT_TRUE(AfxClickListItem(&dialog, kFileDialogList, LineOf(dialog, line)));
            EXPECT_EQ(FieldText(dialog), line);
            ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
        }), IDOK);
        EXPECT_EQ(Read(dlg.GetPathName()), name);
    }
    // The name typed as it is shown, with its byte written out, is that file too.
    CFileDialog typed(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kPlanFilter);
    typed.m_ofn.lpstrInitialDir = initial.c_str();
    ASSERT_EQ(Run(typed, [&](CDialog& dialog) {
        // The field receives a backslash, x, E and 8 as four characters, and these are turned back
        // into the one byte E8 before the file is looked up.
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, "caf\\xE8.chn"));
        AfxSendKey(&dialog, VK_RETURN);
    }), IDOK);
    EXPECT_EQ(Read(typed.GetPathName()), "caf\xE8.chn");
}

}  // namespace
