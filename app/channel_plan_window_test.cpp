// A channel plan in its own window, in the running application: a ".chn" named on the command
// line opens maximised in the channel-plan view, its picture, and the Edit and File commands of
// the menu bar reaching the active view and its document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "link/instrument_type_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "channels/custom/custom_program.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/program.h"
#include "plan/propriety_plans.h"
#include "plan/program_doc.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "testing/scripted_modify_program.h"
#include "views/plans/program_view.h"

namespace {

// The programme names of the saved custom list; the second is the one made too wide for its cell.
const char* const kNames[] = {"ONE", "SPORT 24", "NEWS"};

class ChannelPlanWindowTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        m_path = m_folders.Folder().File("plan.chn");
        ASSERT_NO_FATAL_FAILURE(SaveCustomList(m_path));
        m_app = std::make_unique<COrvaneApp>();
        // Started as "kavlo plan.chn" is.
        const char* argv[] = {"kavlo", m_path.c_str()};
        m_app->SetCommandLine(2, argv);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        AfxProcessEvents();
    }

    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->DestroyWindow();
            m_app->m_pMainWnd = nullptr;
            AfxProcessEvents();
        }
        if (m_app) m_app->ExitInstance();
        m_app.reset();
    }

    // A custom programme list of three named entries in a memory plan, saved as the channel-plan
    // document saves it (a record is stored with the node it was opened from).
    static void SaveCustomList(const std::string& path) {
        CAppState state;
        CPlan_Memory root;
        auto* plans = new CDirectory("Channel Plans");
        root.AddChild("Channel Plans", plans);
        CProgram* record = CreateChannelRecord(13);
        ASSERT_NE(record, nullptr);
        auto* propriety = new CPropriety_Custom;
        propriety->SetName("MY LIST");
        record->SetPropriety(propriety);
        plans->InsertChild("MY LIST", record);
        ASSERT_EQ(record->SetCapacity(10), 1);
        record->SetCount(3);
        ASSERT_EQ(record->GetRecordSize(), kCustomProgramLayout.size);
        std::vector<BYTE> bytes(record->GetRecordSize());
        for (WORD row = 0; row < 3; ++row) {
            ASSERT_EQ(record->GetRecord(row, bytes.data()), 1);
            ProgramFields(bytes.data(), kCustomProgramLayout).SetName(kNames[row]);
            ASSERT_EQ(record->SetRecord(row, bytes.data()), 1);
        }
        CProgramDoc saved;
        saved.m_bAutoDelete = FALSE;
        ASSERT_EQ(saved.AttachNode(record), 1);
        ASSERT_TRUE(saved.OnSaveDocument(path.c_str()));
    }

    static WORD SavedCount(const std::string& path) {
        CProgramDoc reread;
        reread.m_bAutoDelete = FALSE;
        if (!reread.OnOpenDocument(path.c_str()) || !reread.GetWorkingCopy()) return 0xFFFF;
        return reread.GetWorkingCopy()->GetCount();
    }

    CProgramView* ActiveView() const {
        CMDIChildWnd* child = m_frame->MDIGetActive();
        return child ? dynamic_cast<CProgramView*>(child->GetActiveView()) : nullptr;
    }
    CProgramDoc* ActiveDocument() const {
        CProgramView* view = ActiveView();
        return view ? dynamic_cast<CProgramDoc*>(view->GetDocument()) : nullptr;
    }

    void Command(UINT id) {
        m_frame->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        AfxProcessEvents();
    }
    BOOL IsEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_frame, TRUE);
        return ui.m_bEnabled;
    }
    void Select(std::initializer_list<int> rows) {
        CListCtrl& list = ActiveView()->GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows) list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    int NameColumn() {
        CListCtrl& list = ActiveView()->GetListCtrl();
        for (int col = 0;; ++col) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT;
            if (!list.GetColumn(col, &column)) return -1;
            if (column.text.Find("Name") >= 0) return col;
        }
    }

    IsolatedUserFolders m_folders;
    CScriptedMessageBox m_boxes;
    CFailUnansweredModals m_unanswered;
    std::string m_path;
    std::unique_ptr<COrvaneApp> m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(ChannelPlanWindowTest, FileNamedOnTheCommandLineOpensMaximisedInTheChannelPlanView) {
    ASSERT_EQ(m_frame->GetChildFrames().size(), 1u);
    BOOL maximised = FALSE;
    EXPECT_NE(m_frame->MDIGetActive(&maximised), nullptr);
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(m_frame->IsZoomed());
    CProgramView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->GetPathName(), CString(m_path.c_str()));
    EXPECT_FALSE(ActiveDocument()->IsModified());
    EXPECT_EQ(view->GetListCtrl().GetItemCount(), 3);
    const int name = NameColumn();
    ASSERT_GE(name, 0);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(view->GetListCtrl().GetItemText(row, name), CString(kNames[row])) << row;
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ChannelPlanWindowTest, PictureOfTheCustomListWithASelectedRowAndAShortenedCell) {
    CProgramView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CListCtrl& list = view->GetListCtrl();
    const int name = NameColumn();
    ASSERT_GE(name, 0);
    // The name column just wide enough for the short names: the long one is shortened.
    list.SetColumnWidth(name, list.GetStringWidth("NEWS") + 14);
    ASSERT_GT(list.GetStringWidth(kNames[1]), list.GetColumnWidth(name));
    Select({1});
    AfxProcessEvents();
    const CString picture = AfxSaveWindowPicture(m_frame, "kavlo_channel_plan.png");
    if (std::getenv("KAVLO_TEST_OUTPUT") != nullptr) { EXPECT_FALSE(picture.IsEmpty()); }
}

TEST_F(ChannelPlanWindowTest, EditAndFileCommandsOfTheMenuBarReachTheActiveView) {
    CProgramView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CListCtrl& list = view->GetListCtrl();

    // Nothing on the channel clipboard: Paste is grayed; the list has room and more than one entry.
    EXPECT_FALSE(IsEnabled(ID_EDIT_PASTE));
    EXPECT_TRUE(IsEnabled(ID_EDIT_CUT));
    EXPECT_TRUE(IsEnabled(ID_EDIT_COPY));
    EXPECT_TRUE(IsEnabled(ID_ADD));
    EXPECT_TRUE(IsEnabled(ID_DELETE));

    Select({1});
    Command(ID_EDIT_COPY);
    ASSERT_EQ(m_app->m_ChannelClipboard.GetSize(), 1);
    EXPECT_EQ(m_app->m_byChannelClipboard, 13);
    EXPECT_TRUE(IsEnabled(ID_EDIT_PASTE));

    Select({0});
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(list.GetItemCount(), 4);
    const int name = NameColumn();
    EXPECT_EQ(list.GetItemText(0, name), CString("SPORT 24"));
    EXPECT_EQ(list.GetItemText(1, name), CString("ONE"));
    EXPECT_TRUE(ActiveDocument()->IsModified());

    Select({1, 3});
    Command(ID_EDIT_CUT);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(m_app->m_ChannelClipboard.GetSize(), 2);
    EXPECT_EQ(list.GetItemText(0, name), CString("SPORT 24"));
    EXPECT_EQ(list.GetItemText(1, name), CString("SPORT 24"));

    Select({0});
    Command(ID_DELETE);
    ASSERT_EQ(list.GetItemCount(), 1);
    // One entry left: Cut and Delete are grayed, Add is not.
    EXPECT_FALSE(IsEnabled(ID_EDIT_CUT));
    EXPECT_FALSE(IsEnabled(ID_DELETE));
    EXPECT_TRUE(IsEnabled(ID_ADD));

    // Add asks for the new programme; without a selection it goes to the end. At this fresh start
    // no model is known: the model is asked for first.
    CScriptedModifyProgramDialog added;
    added.Confirm([](CModifyProgramData& d) { d.name = "ADDED"; });
    AfxSetModalDialogHook([](CDialog& dialog) {
        if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
            type->m_nModelCode = 34;
            dialog.EndDialog(IDOK);
        }
    });
    Select({});
    Command(ID_ADD);
    AfxSetModalDialogHook(nullptr);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, name), CString("ADDED"));

    // File Save writes the active document to its file; File Close then closes its window.
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(ActiveDocument()->IsModified());
    EXPECT_EQ(SavedCount(m_path), 2);
    Command(ID_FILE_CLOSE);
    EXPECT_TRUE(m_frame->GetChildFrames().empty());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

}  // namespace
