// The instrument file manager form in the running shell, driven by control ids: a tree of
// instrument files shaped as the fixed-frame (model 34) and length-framed (model 59) readers
// build it, and a stand-in for the main frame's file commands that records what the form asks.
#include "app/instrument_file_manager_dlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/app_test_support.h"
#include "app/instrument_file_commands.h"
#include "app/shared_dialogs.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "platform/base/file.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_window_base.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using Dlg = CInstrumentFileManagerDlg;

// A leaf whose type code and entry count the test chooses. GetCount returns the count handed to
// the constructor, so the list's third column can be checked without giving the record real
// entries.
class TestRecord : public CProgram {
public:
    TestRecord(BYTE type, WORD count, const char* proprietyName, BYTE fileNumber, const char* text = "") : m_wEntries(count) {
        m_byTypeCode = type;
        auto* propriety = new CPropriety;
        propriety->SetName(proprietyName);
        propriety->SetFileNumber(fileNumber);
        propriety->SetText(text);
        SetPropriety(propriety);
    }
    WORD GetCount() override { return m_wEntries; }

private:
    WORD m_wEntries;
};

// Links a new, empty folder under the parent and returns it so that the caller can add children.
// The pointer is not the caller's to delete: it lives in the tree.
CPlan_Memory* Folder(CPlan_Memory* parent, const char* name) {
    auto* folder = new CPlan_Memory;
    parent->AddChild(name, folder);
    return folder;
}

// The name goes both into the record's propriety and into the folder's link. Erase looks the link
// up by the record's own name, so the two must stay equal. A call with only a name gives type 7,
// three entries and file number 0.
TestRecord* File(CPlan_Memory* folder, const char* name, BYTE type = 7, WORD count = 3, BYTE fileNumber = 0,
                 const char* text = "") {
    auto* record = new TestRecord(type, count, name, fileNumber, text);
    folder->InsertChild(name, record);
    return record;
}

// Stands in for the main frame: reads give the tree the test prepared, erases remove the leaf
// (and a length-framed logger group), conversions write a small file.
class RecordingCommands : public CInstrumentFileCommands {
public:
    // On success the application takes over nextTree, and the tree it held before is deleted. On
    // failure the call returns before it touches the tree, so whatever then happens to the old
    // tree is the form's doing.
    int ReadInstrumentFileTree() override {
        ++reads;
        if (!readAnswer) return 0;
        CAppState* app = GetAppState();
        // Two refreshes in a row may supply the same tree. Deleting it then would leave the
        // application pointing at a freed root, so the old tree goes only when it differs from the
        // new one.
        if (app->m_pInstrumentFileTree != nextTree) delete app->m_pInstrumentFileTree;
        app->m_pInstrumentFileTree = nextTree;
        return 1;
    }
    int ReidentifyInstrument() override { return reidentifyAnswer; }
    int DeleteInstrumentFileAsk(CProgram* leaf) override {
        // The question is built before Erase runs, because a successful erase frees the leaf.
        asked.push_back(DeleteFileQuestion(leaf));
        return Erase(leaf);
    }
    int DeleteInstrumentFile(CProgram* leaf) override { return Erase(leaf); }
    // Mode 0 counts an opened window and remembers it under the node. With another mode the call
    // is a save, and name is the full path to write.
    int OpenInstrumentFile(CPlan_Memory* record, int mode, const CString& name) override {
        if (mode == 0) {
            ++opens;
            windows[record] = true;
            return 1;
        }
        targets.push_back(name);
        // The target was recorded just above, so the count includes the current save. With
        // failSaveAt at 0 the first save gives 1 > 0 and fails; with 2 the first two succeed and
        // the third fails.
        if (failSaveAt >= 0 && static_cast<int>(targets.size()) > failSaveAt) return 0;
        // An output stream does not create missing folders, so the file appears only if the form
        // has made the chosen folder beforehand.
        std::ofstream(AfxOsPath(name)) << record->GetName().GetString();
        return 1;
    }
    // An unknown node gets a false entry from the map lookup and the answer FALSE, which is how
    // the form learns that it has to open a window. Clearing the map therefore acts like closing
    // all windows.
    BOOL ActivateInstrumentFileWindow(CProgram* record) override {
        if (!windows[record]) return FALSE;
        ++activations;
        return TRUE;
    }

    // Both delete commands end here. The name and the batch flag are logged before the refusal
    // check, so erasedNames holds attempts, refused ones included, and batchFlags has one value
    // for each attempt.
    int Erase(CProgram* leaf) {
        erasedNames.push_back(leaf->GetName());
        batchFlags.push_back(GetAppState()->m_bLastItemOfBatchErase);
        // A refused erase leaves the tree as it was, so the node the form holds stays valid.
        if (refuse.count(leaf->GetName().GetString()) != 0) return 0;
        CPlan_Memory* parent = nullptr;
        CPlan_Memory* grandparent = nullptr;
        leaf->GetParent(parent);
        if (parent != nullptr) parent->GetParent(grandparent);
        // The path starts with the folder's own name, for example "Ch.Plan\P1". The leaf must not
        // be used after this call; the parent and grandparent were fetched earlier for that
        // reason.
        if (parent != nullptr) parent->RemoveLink(parent->GetName() + "\\" + leaf->GetName());  // frees the leaf
        // On model 59 a group below "Logger" goes as a whole, even when one of several leaves was
        // erased. For a plan the grandparent is the root, not "Logger", so "Ch.Plan" stays
        // although its last file may be gone.
        if (grandparent != nullptr && grandparent->GetName() == "Logger" && GetAppState()->m_nModelCode == 59)
            grandparent->RemoveDirectory(grandparent->GetName() + "\\" + parent->GetName());
        return 1;
    }

    // Set by Show. After a successful read the application holds the same pointer, so a test that
    // wants another tree must build a new one.
    CPlan_Memory* nextTree = nullptr;
    int readAnswer = 1;
    int reads = 0;
    // ReidentifyInstrument hands this to the form: the lost-link test expects Refresh to stay
    // usable for 2 and to be greyed for 0.
    int reidentifyAnswer = 1;
    int opens = 0;
    int activations = 0;
    // Number of saves that succeed before they start to fail, counted by the size of targets. A
    // negative value turns failing off.
    int failSaveAt = -1;
    std::map<CPlan_Memory*, bool> windows;
    std::vector<CString> asked;
    std::vector<CString> erasedNames;
    // The value of m_bLastItemOfBatchErase at the moment of each erase, which a look at the flag
    // after the batch could not show.
    std::vector<int> batchFlags;
    std::vector<CString> targets;
    std::set<std::string> refuse;
};

class FileManagerFormTest : public RunningShellTest {
protected:
    // The base set-up comes first because m_app and its bars are used below. Being connected
    // matters for the tests that expect Refresh to stay enabled after a failed read.
    void SetUp() override {
        RunningShellTest::SetUp();
        SetInstrumentFileCommands(&m_commands);
        m_form = dynamic_cast<Dlg*>(m_app->m_wndFileManagerBar.GetForm());
        ASSERT_NE(m_form, nullptr);
        m_app->m_bConnected = 1;
    }
    // The hooks capture test locals and the fixture, and the commands object is a member of the
    // fixture. All three are withdrawn here so that the shell does not call into something already
    // gone.
    void TearDown() override {
        SetInstrumentFileCommands(nullptr);
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        RunningShellTest::TearDown();
    }

    // Model 34: the root with its categories, plans in "Ch.Plan", a logger, a threshold file.
    CPlan_Memory* FixedFrameTree() {
        // "Find in" lists the root at 0 and then the categories in this order: "Ch.Plan" 1, "Mem.
        // Plan" 2, "Logger" 3, "Threshold" 4. Tests choose by these positions, so a category added
        // in between shifts them. File number 255 is there for the edge of the number column.
        auto* root = new CPlan_Memory;
        root->MakeDirectory("Instrument Files");
        CPlan_Memory* plans = Folder(root, "Ch.Plan");
        File(plans, "PLAN1", 7, 12, 0);
        File(plans, "PLAN2", 7, 40, 255);
        File(Folder(root, "Mem. Plan"), "MEM1", 8, 5, 1);
        Folder(root, "Logger");
        File(Folder(root, "Threshold"), "THR1", 9, 1, 2);
        return root;
    }

    // Model 59: logger groups one level below "Logger".
    CPlan_Memory* LengthFramedTree() {
        // Positions in "Find in" are "Ch.Plan" 1, "Logger" 2 and "Threshold" 3. The groups do not
        // appear there; they are entries of "Logger". "LOG 1" occurs in both groups, so a record's
        // name alone does not identify it.
        auto* root = new CPlan_Memory;
        root->MakeDirectory("Instrument Files");
        CPlan_Memory* plans = Folder(root, "Ch.Plan");
        for (const char* name : {"P1", "P2", "P3", "P4"}) File(plans, name);
        CPlan_Memory* loggers = Folder(root, "Logger");
        CPlan_Memory* g1 = Folder(loggers, "G1");
        File(g1, "LOG 1", 33, 4, 0, "G1");
        File(g1, "LOG 2", 33, 4, 1, "G1");
        File(Folder(loggers, "G2 - Branch"), "LOG 1", 33, 2, 2, "G2 - Branch");
        File(Folder(root, "Threshold"), "THR", 9);
        return root;
    }

    // The model code must be set before the refresh, since the form shows the unit controls by
    // model. The tree passes to the application when the read succeeds, and the model name turns
    // up in the delete questions.
    void Show(CPlan_Memory* tree, int model) {
        m_app->m_nModelCode = model;
        m_app->m_strModelName = "METER";
        m_commands.nextTree = tree;
        m_form->OnRefresh();
    }

    CComboBoxEx& FindIn() { return m_form->m_comboFindIn; }
    CListCtrl& List() { return m_form->m_listFiles; }
    BOOL Enabled(int id) { return m_form->GetDlgItem(id)->IsWindowEnabled(); }
    // Shown within the form (the bar itself may be hidden).
    bool Shown(int id) { return !AfxGetWidget(m_form->GetDlgItem(id))->isHidden(); }
    std::vector<CString> Names() {
        std::vector<CString> names;
        for (int i = 0; i < List().GetItemCount(); ++i) names.push_back(List().GetItemText(i, 0));
        return names;
    }
    // Goes through the form's list handlers, unlike setting the item state directly. With extend
    // the entry joins the selection. A failed assertion leaves this helper only, not the test that
    // called it.
    void Click(int entry, BOOL twice = FALSE, BOOL extend = FALSE) {
        ASSERT_TRUE(AfxClickListItem(m_form, Dlg::IDC_FILE_LIST, entry, twice, extend));
    }
    // Extends the selection entry by entry, so the last click lands on the last row and the form
    // sees a clicked entry as well as a selection.
    void SelectAll() {
        for (int i = 0; i < List().GetItemCount(); ++i) Click(i, FALSE, TRUE);
    }
    // Answers the delete questions in turn with button ids: 6 Yes, 7 No, 8 Yes to All, 9 No to
    // All. The queue is shared because the hook outlives this call. Other dialogs, and questions
    // beyond the last answer, are left unanswered.
    void AnswerDeleteChoices(std::vector<int> buttons) {
        auto queue = std::make_shared<std::vector<int>>(std::move(buttons));
        AfxSetModalDialogHook([this, queue](CDialog& dialog) {
            if (dynamic_cast<CDeleteChoice*>(&dialog) == nullptr || queue->empty()) return;
            // The text is read before the click, while the dialog is certain to be open.
            m_choiceTexts.push_back(dialog.GetDlgItem(1189)->GetWindowText());
            const int button = queue->front();
            queue->erase(queue->begin());
            AfxClickDlgButton(&dialog, button);
        });
    }

    RecordingCommands m_commands;
    Dlg* m_form = nullptr;
    std::vector<CString> m_choiceTexts;
};

TEST_F(FileManagerFormTest, RefreshFillsFindInAndTheListAndTitlesTheForm) {
    Show(FixedFrameTree(), 34);
    // Five entries: the root and its four categories. Only the categories are indented, which the
    // loop below checks.
    ASSERT_EQ(FindIn().GetCount(), 5);
    const char* expected[] = {"Instrument Files", "Ch.Plan", "Mem. Plan", "Logger", "Threshold"};
    for (int i = 0; i < 5; ++i) {
        COMBOBOXEXITEM item;
        item.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = i;
        ASSERT_TRUE(FindIn().GetItem(&item));
        EXPECT_EQ(item.pszText, expected[i]);
        EXPECT_EQ(item.iIndent, i == 0 ? 0 : 2);
        EXPECT_EQ(item.iImage, 0);
        EXPECT_EQ(item.iSelectedImage, 1);
    }
    EXPECT_EQ(FindIn().GetCurSel(), 0);
    EXPECT_EQ(m_form->GetWindowText(), "Read File...");
    EXPECT_EQ(List().GetColumnCount(), 3);
    EXPECT_EQ(Names(), (std::vector<CString>{"Ch.Plan", "Mem. Plan", "Logger", "Threshold"}));
    EXPECT_EQ(m_form->m_btnRefresh.GetBitmap(), IDB_FOLDER_CLOSED);
    for (int id : {Dlg::IDC_REFRESH, Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Shown(Dlg::IDC_UNIT));
    // The buttons are the form's own: the frame's idle update leaves them as they are.
    m_frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(Enabled(Dlg::IDC_OPEN));

    // A second refresh keeps one file type and the same entries.
    m_form->OnRefresh();
    // The file type entry must not be added again by each refresh.
    EXPECT_EQ(m_form->m_comboFileType.GetCount(), 1);

    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN1", "PLAN2"}));
    // The column shows the file number plus one, held in a byte: number 0 appears as 1, and 255
    // wraps round to 0.
    EXPECT_EQ(List().GetItemText(0, 1), "1");
    EXPECT_EQ(List().GetItemText(0, 2), "12");
    EXPECT_EQ(List().GetItemText(1, 1), "0");  // file number 255
    EXPECT_EQ(List().GetItemText(1, 2), "40");
}

TEST_F(FileManagerFormTest, ClickSelectsTheCategoryInFindInAndADoubleClickEntersIt) {
    Show(FixedFrameTree(), 34);
    Click(1);
    // List row 1 is "Mem. Plan". "Find in" has the root in front, so the same category is at
    // position 2 there.
    EXPECT_EQ(FindIn().GetCurSel(), 2);
    EXPECT_EQ(Names().size(), 4u);  // not entered
    Click(1, TRUE);
    EXPECT_EQ(Names(), (std::vector<CString>{"MEM1"}));
    EXPECT_EQ(FindIn().GetCurSel(), 2);
}

TEST_F(FileManagerFormTest, OpenNeedsAClickAndASecondOpenActivatesTheWindow) {
    Show(FixedFrameTree(), 34);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    // Selects the row without a click, so the form has a selection but no clicked entry. Open must
    // then do nothing.
    List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AfxClickDlgButton(m_form, Dlg::IDC_OPEN);
    EXPECT_EQ(m_commands.opens, 0);  // nothing clicked yet

    Click(0, TRUE);
    EXPECT_EQ(m_commands.opens, 1);
    // The window from the first double click is still in the map, so the form activates it and the
    // number of opens stays at 1.
    Click(0, TRUE);
    EXPECT_EQ(m_commands.opens, 1);
    EXPECT_EQ(m_commands.activations, 1);
    m_commands.windows.clear();  // the window was closed
    Click(0);
    EXPECT_EQ(m_form->m_strFileName, "PLAN1");
    AfxClickDlgButton(m_form, Dlg::IDC_OPEN);
    EXPECT_EQ(m_commands.opens, 2);
}

TEST_F(FileManagerFormTest, FailingRefreshDropsTheTreeAndLeavesRefreshWhileConnected) {
    Show(FixedFrameTree(), 34);
    m_commands.readAnswer = 0;
    m_form->OnRefresh();
    // The failing read never touched the tree, so a null pointer here shows that the form itself
    // had the old tree dropped.
    EXPECT_EQ(m_app->m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(FindIn().GetCount(), 0);
    EXPECT_TRUE(Enabled(Dlg::IDC_REFRESH));
    for (int id : {Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_FALSE(Enabled(id)) << id;
    // With the link down as well, a failed refresh greys the last usable button too.
    m_app->m_bConnected = 0;
    m_form->OnRefresh();
    EXPECT_FALSE(Enabled(Dlg::IDC_REFRESH));
}

TEST_F(FileManagerFormTest, LengthFramedLoggerGroupsAreDeletedWholeAndThresholdsRefused) {
    Show(LengthFramedTree(), 59);
    EXPECT_TRUE(Shown(Dlg::IDC_UNIT));
    EXPECT_TRUE(Shown(Dlg::IDC_UNIT_LABEL));
    EXPECT_EQ(m_form->m_comboUnit.GetCount(), 3);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 3));
    // The threshold file on a length-framed model gives a message box in place of a window.
    Click(0, TRUE);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"To be defined!"}));
    EXPECT_EQ(m_commands.opens, 0);

    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 2));
    Click(1, TRUE);  // enter "G2 - Branch"
    // Inside a group a single logger file cannot be deleted. Back in "Logger" the group entry can,
    // as the next steps show.
    Click(0);
    EXPECT_FALSE(Enabled(Dlg::IDC_DELETE));

    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 2));
    Click(1);
    EXPECT_TRUE(Enabled(Dlg::IDC_DELETE));
    m_boxes.Answer(IDYES);
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    ASSERT_EQ(m_commands.asked.size(), 1u);
    // The group is called "G2 - Branch", yet the question names G2 and speaks of all its branches.
    // One question covers the whole group.
    EXPECT_EQ(m_commands.asked[0], "Are you sure to delete all branches of G2 on your METER ? ");
    EXPECT_EQ(Names(), (std::vector<CString>{"G1"}));
}

TEST_F(FileManagerFormTest, DeleteAsksForEachFileButTheLastAndKeepsSkippedEntries) {
    Show(LengthFramedTree(), 59);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    SelectAll();
    AnswerDeleteChoices({6, 7, 6});  // Yes, No, Yes; the last asks Yes/No itself
    m_boxes.Answer(IDYES);
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    EXPECT_EQ(m_choiceTexts.front(), "Are you sure to delete P1 on your METER ? ");
    // Four files need three choices: P1 yes, P2 no, P3 yes. P4, the last, goes through the command
    // that asks for itself, so P2 alone remains in the list.
    EXPECT_EQ(m_commands.erasedNames, (std::vector<CString>{"P1", "P3", "P4"}));
    EXPECT_EQ(Names(), (std::vector<CString>{"P2"}));
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);
}

// The frame brings its bars' buttons up to date while the question waits for the user; the
// question's own buttons are not the bar's and stay usable.
TEST_F(FileManagerFormTest, TheDeleteChoiceKeepsItsButtonsWhileTheFrameUpdatesItsBars) {
    Show(LengthFramedTree(), 59);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    SelectAll();
    std::vector<int> greyed;
    int asked = 0;
    AfxSetModalDialogHook([&](CDialog& dialog) {
        if (dynamic_cast<CDeleteChoice*>(&dialog) == nullptr) return;
        ++asked;
        // Runs the frame's update from inside the question, at the point where it could wrongly
        // grey the dialog's buttons. The ids are collected here and checked after the dialog has
        // closed.
        m_frame->OnIdleUpdateCmdUI();
        for (int button : {6, 7, 8, 9})
            if (!dialog.GetDlgItem(button)->IsWindowEnabled()) greyed.push_back(button);
        AfxClickDlgButton(&dialog, 9);  // No to All
    });
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    // No to All ends the batch at its first question although four files are selected.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(greyed.empty()) << "greyed buttons: " << testing::PrintToString(greyed);
    // The bar's own buttons are still the frame's to update: Delete stays usable for the files left.
    m_frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(Enabled(Dlg::IDC_DELETE));
}

TEST_F(FileManagerFormTest, YesToAllFlagsOnlyTheLastEraseAndNoToAllErasesNothing) {
    Show(LengthFramedTree(), 59);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    for (int i = 0; i < 3; ++i) Click(i, FALSE, TRUE);
    AnswerDeleteChoices({8});
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    // One Yes to All covers the three selected files. P1 and P2 are erased with the flag at 0, and
    // P3, the last, with 1.
    EXPECT_EQ(m_commands.batchFlags, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Names(), (std::vector<CString>{"P4"}));
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);

    m_commands.erasedNames.clear();
    // The first batch removed three files, so a new tree brings all four back. The names logged so
    // far were cleared for the same reason.
    Show(LengthFramedTree(), 59);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    SelectAll();
    AnswerDeleteChoices({9});
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    EXPECT_TRUE(m_commands.erasedNames.empty());
    EXPECT_EQ(Names().size(), 4u);
    // The flag must end at 1 even when nothing was erased, or a later single delete would be taken
    // for the middle of a batch.
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);
}

TEST_F(FileManagerFormTest, ProgressWindowShowsDuringAMultipleDelete) {
    ASSERT_TRUE(AfxInstallUpgradeProgressWindow());
    Show(LengthFramedTree(), 59);
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    SelectAll();
    // The window paints a bar at most every few dozen milliseconds; a user takes longer than
    // that to answer a question, and the paint clock says so whatever the machine's speed.
    long long paintMs = 0;
    // The clock reads a local variable by reference, so it is reset before the test ends.
    CProgressWindowBase::SetPaintClock([&paintMs] { return paintMs; });
    std::vector<int> globalPositions;
    // While a question is open, finds the progress window by its title and notes the position of
    // its bar. The clock then moves on by a second, so the next position is due for painting when
    // the following question appears.
    AfxSetModalDialogHook([&](CDialog& dialog) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowTitle() != "Deleting Selected File... Wait") continue;
            auto* bar = dynamic_cast<CProgressCtrl*>(AfxWndFromWidget(w)->GetDlgItem(1088));
            if (bar != nullptr) globalPositions.push_back(bar->GetPos());
        }
        paintMs += 1000;
        AfxClickDlgButton(&dialog, 6);
    });
    m_boxes.Answer(IDYES);
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    CProgressWindowBase::SetPaintClock(nullptr);
    CUpgradeProgressDlg::SetWindowFactory(nullptr);
    // Three questions for four files, so three positions are seen; the last file does not raise
    // this kind of dialog.
    EXPECT_EQ(globalPositions, (std::vector<int>{1, 2, 3}));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Deleting Selected File... Wait");
}

// One run of the copy: the folder name typed in the file dialog, the filter picked there (1 for
// ".chn", 2 for Excel) and the files expected.
struct CopyCase {
    const char* name;
    int filterIndex;
    std::vector<const char*> files;  // relative to the chosen folder
};

TEST_F(FileManagerFormTest, InstrumentToPcWritesOneFilePerRecordWithUniqueNames) {
    TempFolder folder;
    auto* root = new CPlan_Memory;
    root->MakeDirectory("Instrument Files");
    CPlan_Memory* loggers = Folder(root, "Logger");
    // Both records have the name "LOG 1" and the text "A", so both would become "A_LOG1". The
    // second one has to receive "_2" to avoid overwriting the first.
    File(Folder(loggers, "G1"), "LOG 1", 33, 4, 0, "A");
    File(Folder(loggers, "G2"), "LOG 1", 33, 4, 1, "A");
    CPlan_Memory* spectra = Folder(root, "Spectra");
    File(spectra, "SP/1", 16);
    File(spectra, "a<b>|c?", 7);
    Show(root, 34);

    const CopyCase cases[] = {
        {"logs.2024", 1, {"A_LOG1.chn", "A_LOG1_2.chn"}},
        {"excel", 2, {"A_LOG1.xlsx", "A_LOG1.txt", "A_LOG1_2.xlsx", "A_LOG1_2.txt"}},
    };
    for (const CopyCase& c : cases) {
        m_commands.targets.clear();
        std::vector<CString> filters;
        // Takes the place of the user in the file dialog: it fills in the chosen path and filter,
        // and its return value is the dialog's result.
        AfxSetFileDialogHook([&](CFileDialog& dialog) {
            filters.push_back(dialog.m_strFilter);
            dialog.m_chosen = {CString(folder.File(c.name).c_str())};
            dialog.m_ofn.nFilterIndex = c.filterIndex;
            return static_cast<int>(IDOK);
        });
        ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
        Click(0);
        Click(1, FALSE, TRUE);
        AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
        for (const char* file : c.files)
            EXPECT_TRUE(std::filesystem::exists(folder.File(c.name) + "/" + file)) << c.name << " " << file;
        EXPECT_EQ(m_commands.targets.size(), c.files.size()) << c.name;
        EXPECT_EQ(m_boxes.Texts().back(), "Upload succesfully!");
    }

    // Spectra go out as ".spt" whatever the filter; names lose what a file name cannot hold.
    m_commands.targets.clear();
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        // The ".xls" ending is taken off for the folder, so the files land in "sp". The error
        // message further down still shows the path as it was chosen.
        dialog.m_chosen = {CString(folder.File("sp.xls").c_str())};
        dialog.m_ofn.nFilterIndex = 2;
        return static_cast<int>(IDOK);
    });
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 2));
    SelectAll();
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_EQ(m_commands.targets,
              (std::vector<CString>{CString(folder.File("sp/SP1.spt").c_str()), CString(folder.File("sp/abc.xlsx").c_str()),
                                    CString(folder.File("sp/abc.txt").c_str())}));

    // The folder exists already: nothing is written.
    m_commands.targets.clear();
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_TRUE(m_commands.targets.empty());
    EXPECT_EQ(m_boxes.Texts().back(), CString("Unable to create the directory: ") + folder.File("sp.xls").c_str());

    // A failing save stops the copy.
    m_commands.failSaveAt = 0;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {CString(folder.File("fail").c_str())};
        dialog.m_ofn.nFilterIndex = 1;
        return static_cast<int>(IDOK);
    });
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_EQ(m_commands.targets.size(), 1u);
    EXPECT_EQ(m_boxes.Texts().back(), "Error during upload: possible loss of data!!\n UpLoad is aborted");
}

TEST_F(FileManagerFormTest, ThresholdCategoryOffersOnlyChannelFiles) {
    Show(FixedFrameTree(), 34);
    CString filter;
    // Keeps the filter text and cancels, so the test sees what was offered without a folder being
    // made.
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        filter = dialog.m_strFilter;
        return static_cast<int>(IDCANCEL);
    });
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 4));
    Click(0);
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_EQ(filter, "Instrument files (*.chn)|*.chn|");
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    Click(0);
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_EQ(filter, "Instrument files (*.chn)|*.chn|Excel files (*.xls)|*.xls||");
}

TEST_F(FileManagerFormTest, LostLinkEmptiesTheListAndReidentificationDecidesRefresh) {
    for (int answer : {2, 0}) {
        Show(FixedFrameTree(), 34);
        m_commands.reidentifyAnswer = answer;
        // As the monitor does on the main thread: the tree goes, then the form is told.
        delete m_app->m_pInstrumentFileTree;
        m_app->m_pInstrumentFileTree = nullptr;
        m_app->m_wndFileManagerBar.ResetFileList();
        EXPECT_EQ(List().GetItemCount(), 0);
        EXPECT_EQ(FindIn().GetCount(), 0);
        EXPECT_EQ(Enabled(Dlg::IDC_REFRESH), answer == 2);
        for (int id : {Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_FALSE(Enabled(id)) << id;
    }
}

TEST_F(FileManagerFormTest, ShownBarShowsTheButtonTextsWholeAndTheFileTypeFromItsStart) {
    Show(FixedFrameTree(), 34);
    m_frame->ShowFileManagerBar();
    // Lets the shown bar finish its layout; the texts are measured against the final control
    // sizes.
    AfxProcessEvents();
    const std::vector<CString> cut = AfxCutControlTexts(m_form);
    for (int id : {1103, 1096, 1174, 1173})
        EXPECT_THAT(cut, testing::Not(testing::Contains(m_form->GetDlgItem(id)->GetWindowText()))) << id;
    auto* fileType = qobject_cast<QComboBox*>(AfxGetWidget(m_form->GetDlgItem(Dlg::IDC_FILE_TYPE)));
    ASSERT_NE(fileType, nullptr);
    EXPECT_EQ(fileType->currentText(), QString("Instrument File (*.*)"));
    // A cursor at 0 keeps the text scrolled to its start, so a narrow combo shows the beginning of
    // the file type.
    EXPECT_EQ(fileType->lineEdit()->cursorPosition(), 0);
}

TEST_F(FileManagerFormTest, EnterDoesNothingAndAPictureOfTheShownBarIsWritten) {
    Show(FixedFrameTree(), 34);
    m_frame->ShowFileManagerBar();
    ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, 1));
    AfxSetFocusTo(m_form, Dlg::IDC_FILE_NAME);
    // Enter in the edit field would close an ordinary dialog. Here the form must stay visible and
    // keep the two plans in its list.
    AfxSendKey(m_form, VK_RETURN);
    EXPECT_TRUE(m_form->IsWindowVisible());
    EXPECT_EQ(List().GetItemCount(), 2);
    AfxProcessEvents();
    EXPECT_FALSE(AfxSaveWindowPicture(m_frame, "kavlo_file_manager.png").IsEmpty());
}

}  // namespace
