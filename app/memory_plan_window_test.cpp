// A memory plan in its window, in the running application: Read Mem from a model whose memory
// read is scripted, Open Mem, the folder tree and the folder list with their commands, keys
// and context menus, the ".mem2" export and the window's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/memory_plan_test_support.h"
#include "app/child_frames.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/broadcast/channel_threshold_zv38.h"
#include "exchange/workbook.h"
#include "link/factory.h"
#include "link/instrument_type_dialog.h"
#include "link/model_table.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "platform/base/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_instrument.h"
#include "testing/virtual_clock.h"
#include "views/dialogs/modify_threshold_zv38_dlg.h"
#include "views/plans/mem_list_view.h"
#include "views/plans/mem_tree_view.h"
#include "channels/broadcast/channel_spettro.h"
#include "views/spectrum/program_view_spettro.h"
#include "views/plans/mem_views_common.h"
#include "views/plans/program_view.h"

namespace {

constexpr DWORD kMemoryPlanWindowSerial = 12345;
constexpr BYTE kVersion = 3;
const char kDisplayName[] = "TESTMETER";

// A record that counts what the OEM commands ask of it.
class COemProbe : public CProgram {
public:
    int initCalls = 0;
    int applyCount = -1;
    std::vector<CString> names;
    int InitOemData() override { return ++initCalls; }
    int ApplyOemData(int count, const CStringArray& list) override {
        applyCount = count;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) names.push_back(list.GetAt(i));
        return 1;
    }
};

// A folder whose read-back replaces its sub-folders, as the instrument readers may.
class CReplacingFolder : public CDirectory {
public:
    using CDirectory::CDirectory;
    int UploadAll() override {
        CObArray* children = GetChildList();
        for (INT_PTR i = 0; i < children->GetSize(); ++i) delete children->GetAt(i);
        children->RemoveAll();
        AddChild("Fresh", new CDirectory("Fresh"));
        return 1;
    }
};

// The model under test: a USB link that always opens and a scripted memory read.
class CMemoryModel : public CFakeInstrument {
public:
    explicit CMemoryModel(int code) : CFakeInstrument(code) {}
    static inline std::function<void(CMemoryDoc*)> s_fill;
    static inline int s_reads = 0;
    BOOL IsUsbCapable() override { return TRUE; }
    BOOL OpenUsbLink() override { return TRUE; }
    void CloseUsbLink() override {}
    CString& GetModelName(CString& name) override { return name = kDisplayName; }
    DWORD GetSerialNumber() override { return kMemoryPlanWindowSerial; }
    int ReadInstrumentFiles(int, CMemoryDoc* doc) override {
        ++s_reads;
        if (s_fill) s_fill(doc);
        return 1;
    }
};

CProgram* NewStandardPlan(const char* name, int fileNumber, WORD count = 4) {
    CProgram* record = CreateChannelRecord(11);
    // The property class the record loads back, or a saved plan would not open again.
    auto* propriety = new CPropriety_Broad;
    propriety->SetName(name);
    propriety->SetFileNumber(static_cast<BYTE>(fileNumber));
    propriety->SetDate(COleDateTime(2024, 5, 17, 9, 30, 0));
    record->SetPropriety(propriety);
    record->SetCapacity(100);
    record->SetCount(count);
    return record;
}

CDirectory* MemoryPlanWindowAddFolder(CPlan_Memory& parent, CDirectory* folder, int positions = 8) {
    auto* properties = new CPropriety_Directory;
    properties->SetPositions(static_cast<BYTE>(positions));
    folder->SetProperties(properties);
    parent.AddChild(folder->GetName(), folder);
    return folder;
}

void AddPlan(CDirectory* folder, const char* name, int fileNumber) {
    folder->InsertChild(name, NewStandardPlan(name, fileNumber));
    folder->RebuildPositions();
}

// "Instrument Files" with "Channel Plans" (two plans), "Other Plans" (one) and "Empty".
void FillStandardPlan(CMemoryDoc* doc) {
    doc->m_Root.MakeDirectory("Instrument Files");
    CDirectory* plans = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Channel Plans"));
    AddPlan(plans, "PLAN A", 0);
    AddPlan(plans, "PLAN B", 1);
    AddPlan(MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Other Plans")), "PLAN C", 0);
    MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Empty"));
    if (CAppState* app = GetAppState()) app->m_byMemoryVersion = kVersion;
}

// Every standard plan below node on channels 8 MHz apart from 471.25 MHz (no two alike: the
// exports refuse identical programmes).
void SpaceTheChannels(CPlan_Memory* node) {
    for (INT_PTR i = 0; node->IsDirectory() && i < node->GetCount(); ++i) SpaceTheChannels(node->GetAt(i));
    if (auto* plan = dynamic_cast<CChannel_ter_std*>(node))
        for (WORD k = 0; k < plan->GetCount(); ++k) plan->SetFrequencyAt(k, 471.25 + 8.0 * k);
}

class MemoryPlanWindowTest : public RunningShellTest {
protected:
    void SetUp() override {
        // Only the test's models answer the connect command.
        for (int code = 1; code <= 105; ++code) m_saved.emplace_back(code, RegisterInstrumentClass(code, {}));
        CMemoryModel::s_fill = &FillStandardPlan;
        CMemoryModel::s_reads = 0;
        RunningShellTest::SetUp();
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        AfxSetPopupMenuHook(nullptr);
        RunningShellTest::TearDown();
        for (auto& [code, constructor] : m_saved) RegisterInstrumentClass(code, std::move(constructor));
        CMemoryModel::s_fill = nullptr;
    }

    // Registers the model and makes the connect command's model dialog choose it.
    void UseModel(int code) {
        RegisterInstrumentClass(code, [code](CSerialPortEx*) -> CInstrument* { return new CMemoryModel(code); });
        AfxSetModalDialogHook([code](CDialog& dialog) {
            if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
                type->m_nModelCode = code;
                dialog.EndDialog(IDOK);
            }
        });
    }
    void ReadMem(int code) {
        UseModel(code);
        Command(ID_READ_MEM);
        AfxProcessEvents();
        AfxSetModalDialogHook(nullptr);
    }

    CMemoryDoc* Doc() const {
        return m_frame->m_pMemoryView ? dynamic_cast<CMemoryDoc*>(m_frame->m_pMemoryView->GetDocument()) : nullptr;
    }
    CMemListView* List() const { return dynamic_cast<CMemListView*>(m_frame->m_pMemoryView); }
    CMemTreeView* Tree() const {
        CMemoryDoc* doc = Doc();
        return doc && !doc->Views().empty() ? dynamic_cast<CMemTreeView*>(doc->Views().front()) : nullptr;
    }
    CListCtrl& Rows() const { return List()->GetListCtrl(); }
    std::vector<CString> Names() const {
        std::vector<CString> names;
        for (int row = 0; row < Rows().GetItemCount(); ++row) names.push_back(Rows().GetItemText(row, 0));
        return names;
    }
    int RowOf(const char* name) const {
        for (int row = 0; row < Rows().GetItemCount(); ++row)
            if (Rows().GetItemText(row, 0) == name) return row;
        return -1;
    }
    void Select(int row) {
        Rows().SetItemState(-1, 0, LVIS_SELECTED);
        if (row >= 0) Rows().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    CString RowName(int row) const { return Rows().GetItemText(row, 0); }
    // Opens a folder or record of the current list by its name, as a double-click does.
    void OpenRow(const char* name) {
        Select(RowOf(name));
        List()->OnOpen();
        AfxProcessEvents();
    }
    CString SelectedFolder() const {
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        return tree.GetItemText(tree.GetSelectedItem());
    }
    CString CurrentFolder() const {
        CPlan_Memory* current = Doc()->GetCurrentDirectory();
        return current ? current->GetName() : CString("(none)");
    }
    void ListCommand(UINT id) {
        List()->OnCommand(id);
        AfxProcessEvents();
    }
    // The memory window in front with its list pane active, as a click into the list leaves it.
    void ActivateList() {
        CFrameWnd* frame = List()->GetParentFrame();
        m_frame->MDIActivate(frame);
        frame->SetActiveView(List());
        AfxProcessEvents();
    }
    void CloseMemory() {
        m_boxes.Answer(IDNO);  // the question whether to save
        Command(ID_CLOSE_MEM);
        AfxProcessEvents();
    }

    std::vector<std::pair<int, InstrumentConstructor>> m_saved;
    // The connection's pauses between attempts pass as soon as the program waits on them.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
};

TEST_F(MemoryPlanWindowTest, ReadMemShowsThePlanInOneMaximisedSplitterWindow) {
    ASSERT_TRUE(IsEnabled(ID_OPEN_MEM));
    ASSERT_TRUE(IsEnabled(ID_READ_MEM));
    ReadMem(34);

    ASSERT_NE(Doc(), nullptr);
    BOOL maximised = FALSE;
    CMDIChildWnd* child = m_frame->MDIGetActive(&maximised);
    EXPECT_TRUE(maximised);
    EXPECT_NE(dynamic_cast<CSplitterFrame*>(child), nullptr);
    EXPECT_EQ(m_frame->MDIGetActive(), child);
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), CString("Instrument Files"));
    EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
    EXPECT_EQ(tree.GetCount(), 4u);  // the root and its three folders; records get no items
    LVCOLUMN column;
    column.mask = LVCF_TEXT;
    std::vector<CString> headers;
    for (int c = 0; Rows().GetColumn(c, &column); ++c) headers.push_back(column.text);
    EXPECT_EQ(headers, (std::vector<CString>{"       Name       ", "     Plan    ", "   N.Progr.  ", "   Date Mod       "}));
    EXPECT_EQ(Names(), (std::vector<CString>{"Channel Plans", "Other Plans", "Empty"}));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->m_bFilled, 1);
    EXPECT_EQ(Doc()->m_nModelCode, 34);
    EXPECT_EQ(Doc()->m_nExportModelCode, 34);
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("TESTMETER_12345_memory_3.mem"));
    CStatusBar& panes = m_frame->GetStatusBar();
    EXPECT_EQ(panes.GetPaneText(panes.CommandToIndex(ID_INDICATOR_MODEL)), CString(kDisplayName));
    EXPECT_EQ(panes.GetPaneText(panes.CommandToIndex(ID_INDICATOR_CONNECTION)), CString("CONNECT "));
    EXPECT_EQ(panes.GetPaneText(panes.CommandToIndex(ID_INDICATOR_SERIAL)).Find("SN. "), 0);
    EXPECT_EQ(panes.GetPaneText(panes.CommandToIndex(ID_INDICATOR_FIRMWARE)).Find("FW     "), 0);
    ExpectMemoryCommandsWhileAPlanIsOpen(m_frame);
    EXPECT_EQ(CMemoryModel::s_reads, 1);

    // A second Read Mem reads nothing more and still names the file.
    m_app->m_strMemoryFileName.Empty();
    ReadMem(34);
    EXPECT_EQ(CMemoryModel::s_reads, 1);
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("TESTMETER_12345_memory_3.mem"));

    CloseMemory();
    EXPECT_EQ(m_frame->m_pMemoryView, nullptr);
    EXPECT_TRUE(IsEnabled(ID_OPEN_MEM));
    EXPECT_TRUE(IsEnabled(ID_READ_MEM));
    EXPECT_FALSE(IsEnabled(ID_MEMORY_MANAGER));
    EXPECT_FALSE(IsEnabled(ID_WRITE_MEM));
}

TEST_F(MemoryPlanWindowTest, ModelsWithoutAMemoryPlanRefuseReadMem) {
    for (int code : {1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(code);
        m_boxes.Clear();
        m_app->m_strMemoryFileName = "old.mem";
        m_app->m_byMemoryVersion = 9;
        ReadMem(code);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The " + ModelDisplayName(code) +
                                                        " instrument doesn't support this operation"});
        EXPECT_EQ(m_app->m_strMemoryFileName, CString(""));
        EXPECT_EQ(m_app->m_byMemoryVersion, 0);
        EXPECT_EQ(m_frame->m_pMemoryView, nullptr);
    }
    ReadMem(6);
    EXPECT_NE(Doc(), nullptr);
    EXPECT_EQ(CMemoryModel::s_reads, 1);
}

TEST_F(MemoryPlanWindowTest, OpenMemCancelledForgetsTheNameAndASavedPlanOpensOnce) {
    ReadMem(34);
    const std::string path = m_folders.Folder().File("saved.mem");
    ASSERT_TRUE(Doc()->OnSaveDocument(path.c_str()));
    CloseMemory();

    AfxSetFileDialogHook([](CFileDialog&) { return IDCANCEL; });
    Command(ID_OPEN_MEM);
    EXPECT_EQ(m_app->m_strMemoryFileName, CString(""));
    EXPECT_EQ(m_app->m_byMemoryVersion, 0);

    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {path.c_str()};
        return IDOK;
    });
    m_boxes.Clear();
    Command(ID_OPEN_MEM);
    AfxProcessEvents();
    ASSERT_NE(Doc(), nullptr) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("saved.mem"));
    EXPECT_FALSE(IsEnabled(ID_OPEN_MEM));
    EXPECT_FALSE(IsEnabled(ID_READ_MEM));
    EXPECT_EQ(Names(), (std::vector<CString>{"Channel Plans", "Other Plans", "Empty"}));

    const std::string other = m_folders.Folder().File("other.mem");
    std::filesystem::copy_file(path, other);
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {other.c_str()};
        return IDOK;
    });
    m_boxes.Clear();
    Command(ID_FILE_OPEN);  // a second memory file, through Open
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"You can't open two Plan Memory files"});
}

TEST_F(MemoryPlanWindowTest, TheListMovesIntoAFolderRowAndStaysBesideARecordRow) {
    ReadMem(34);
    Select(RowOf("Channel Plans"));
    List()->FillList();
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN A", "PLAN B"}));
    EXPECT_EQ(Rows().GetItemText(1, 1), CString("2"));
    EXPECT_EQ(Rows().GetItemText(1, 2), CString("4"));
    EXPECT_FALSE(Rows().GetItemText(1, 3).IsEmpty());
    Select(1);
    List()->FillList();
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN A", "PLAN B"}));
    EXPECT_EQ(CurrentFolder(), CString("Channel Plans"));
}

TEST_F(MemoryPlanWindowTest, OpeningAFolderAfterRecordsSelectsThatFolderInTheTree) {
    CMemoryModel::s_fill = [](CMemoryDoc* doc) {
        doc->m_Root.MakeDirectory("Instrument Files");
        CDirectory* top = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Top"));
        AddPlan(top, "R1", 0);
        AddPlan(top, "R2", 1);
        AddPlan(top, "R3", 2);
        for (const char* name : {"F1", "F2", "F3", "F4"}) MemoryPlanWindowAddFolder(*top, new CDirectory(name));
    };
    ReadMem(34);
    OpenRow("Top");
    EXPECT_EQ(SelectedFolder(), CString("Top"));
    OpenRow("F4");  // the seventh row, the fourth child folder
    EXPECT_EQ(SelectedFolder(), CString("F4"));
    EXPECT_EQ(CurrentFolder(), CString("F4"));
    EXPECT_EQ(Doc()->m_nListRow, 7);

    // Choosing a folder in the tree lists it, whatever row the list still has selected.
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    EXPECT_EQ(Names(), std::vector<CString>{"Top"});
}

TEST_F(MemoryPlanWindowTest, AnUpLoadThatReplacesSubFoldersLeavesASoundTree) {
    CMemoryModel::s_fill = [](CMemoryDoc* doc) {
        doc->m_Root.MakeDirectory("Instrument Files");
        CDirectory* top = MemoryPlanWindowAddFolder(doc->m_Root, new CReplacingFolder("Top"));
        MemoryPlanWindowAddFolder(*top, new CDirectory("Old 1"));
        MemoryPlanWindowAddFolder(*top, new CDirectory("Old 2"));
    };
    ReadMem(34);
    OpenRow("Top");
    OpenRow("Old 2");
    ASSERT_EQ(SelectedFolder(), CString("Old 2"));
    // The tree's UpLoad of "Top": its sub-folders, items of the tree and rows of the list, are replaced.
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(tree.GetChildItem(tree.GetRootItem()));
    AfxProcessEvents();
    Tree()->OnCommand(ID_MEM_UPLOAD);
    AfxProcessEvents();
    EXPECT_EQ(SelectedFolder(), CString("Top"));
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(tree.GetChildItem(tree.GetRootItem()))), CString("Fresh"));
    EXPECT_EQ(Names(), std::vector<CString>{"Fresh"});

    // The list's UpLoad of a folder row: the folder is read again and opened; the tree is rebuilt
    // keeping its selected folder.
    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    Select(RowOf("Top"));
    ListCommand(ID_MEM_UPLOAD);
    EXPECT_EQ(Names(), std::vector<CString>{"Fresh"});
    EXPECT_EQ(CurrentFolder(), CString("Top"));
    EXPECT_EQ(SelectedFolder(), CString("Instrument Files"));
    EXPECT_EQ(tree.GetCount(), 3u);

    // With no row selected it reads the folder it shows, whose rows name the folders that go.
    Select(-1);
    ListCommand(ID_MEM_UPLOAD);
    EXPECT_EQ(Names(), std::vector<CString>{"Fresh"});
    EXPECT_EQ(CurrentFolder(), CString("Top"));
    EXPECT_EQ(tree.GetCount(), 3u);
}

TEST_F(MemoryPlanWindowTest, ARecordOpensInItsOwnWindowThatKeepsTheMemoryPlanOpen) {
    ReadMem(34);
    OpenRow("Channel Plans");
    OpenRow("PLAN B");
    CMDIChildWnd* child = m_frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    auto* planDoc = dynamic_cast<CProgramDoc*>(child->GetActiveView()->GetDocument());
    ASSERT_NE(planDoc, nullptr);
    EXPECT_EQ(planDoc->GetTitle(), CString("PLAN B Channel Plans Instrument Files "));
    EXPECT_EQ(planDoc->m_nModelCode, 34);
    EXPECT_EQ(m_app->m_nMemoryChannelWindows, 1);

    m_boxes.Clear();
    Doc()->OnCloseDocument();
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{"Please, close all memory file child windows before close the memory file"});
    EXPECT_NE(m_frame->m_pMemoryView, nullptr);
    m_boxes.Answer(IDNO);
    m_frame->MDIDestroy(child);
    AfxProcessEvents();
    EXPECT_EQ(m_app->m_nMemoryChannelWindows, 0);
}

// A stored spectrum of the memory plan opens in a spectrum window, which draws it (a channel-plan
// window would show it as an empty list); closing it lets the memory plan close again.
TEST_F(MemoryPlanWindowTest, ASpectrumRecordOpensInASpectrumWindow) {
    CMemoryModel::s_fill = [](CMemoryDoc* doc) {
        FillStandardPlan(doc);
        CDirectory* measures = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Measures"));
        CProgram* spectrum = CreateChannelRecord(16);
        ASSERT_NE(spectrum, nullptr);
        measures->InsertChild("SPECTRUM 1", spectrum);
        measures->RebuildPositions();
    };
    ReadMem(34);
    OpenRow("Measures");
    OpenRow(RowName(0));
    CMDIChildWnd* child = m_frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    auto* view = dynamic_cast<CProgramViewSpettro*>(child->GetActiveView());
    ASSERT_NE(view, nullptr) << "not a spectrum window";
    ASSERT_NE(view->GetRecord(), nullptr);
    EXPECT_EQ(view->GetRecord()->GetTypeCode(), 16);
    EXPECT_EQ(m_app->m_nMemoryChannelWindows, 1);
    m_frame->MDIDestroy(child);
    AfxProcessEvents();
    EXPECT_EQ(m_app->m_nMemoryChannelWindows, 0);
}

// File > Exit with windows opened from the memory plan (a spectrum and a changed channel plan)
// closes them first, asking about the plan's changes as its Close does, then the memory plan:
// Cancel at any question stops the Exit once, with no other message; otherwise the program
// ends. The memory plan never answers that its child windows are still open.
TEST_F(MemoryPlanWindowTest, ExitClosesTheWindowsOpenedFromTheMemoryPlanFirst) {
    CMemoryModel::s_fill = [](CMemoryDoc* doc) {
        FillStandardPlan(doc);
        CDirectory* measures = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Measures"));
        measures->InsertChild("SPECTRUM 1", CreateChannelRecord(16));
        measures->RebuildPositions();
    };
    ReadMem(34);
    OpenRow("Measures");
    OpenRow(RowName(0));
    Tree()->GetTreeCtrl().SelectItem(Tree()->GetTreeCtrl().GetRootItem());
    AfxProcessEvents();
    OpenRow("Channel Plans");
    OpenRow("PLAN B");
    auto* plan = dynamic_cast<CPlanRecordDoc*>(m_frame->MDIGetActive()->GetActiveDocument());
    ASSERT_NE(plan, nullptr);
    plan->SetModifiedFlag(TRUE);
    ASSERT_EQ(m_app->m_nMemoryChannelWindows, 2);
    const CString question = "Do you want save change in Instrument Plan Memory ?";
    const CString saveMemory = "Save changes to " + Doc()->GetTitle() + "?";

    struct Step {
        std::vector<int> answers;
        std::vector<CString> texts;
        bool ends;
    };
    // The plan window asks as its Close does: only whether to store it into the memory plan (it
    // has no file of its own to save).
    const Step steps[] = {
        {{IDCANCEL}, {question}, false},
        {{IDNO, IDCANCEL}, {question, saveMemory}, false},
        {{IDNO}, {saveMemory}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.texts.back().GetString());
        m_boxes.Clear();
        for (int answer : step.answers) m_boxes.Answer(answer);
        Command(ID_APP_EXIT);
        AfxProcessEvents();
        EXPECT_EQ(m_boxes.Texts(), step.texts);
        EXPECT_EQ(m_app->m_pMainWnd == nullptr, step.ends);
    }
    if (m_app->m_pMainWnd == nullptr) m_frame = nullptr;  // gone with the Exit
}

TEST_F(MemoryPlanWindowTest, UnderModel10TheLastStandardPlanCannotBeDeleted) {
    ReadMem(10);
    OpenRow("Other Plans");
    Select(0);
    ListCommand(ID_DELETE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Cannot delete the last standard file"});

    m_boxes.Clear();
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    OpenRow("Channel Plans");
    Select(0);
    ListCommand(ID_DELETE);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(Rows().GetItemState(0, LVIS_CUT), UINT(LVIS_CUT));
    EXPECT_EQ(Rows().GetItemText(0, 1), CString(""));
    EXPECT_EQ(Rows().GetItemState(0, LVIS_SELECTED), UINT(LVIS_SELECTED));
    Select(1);
    ListCommand(ID_DELETE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Cannot delete the last standard file"});
}

TEST_F(MemoryPlanWindowTest, CutPasteAndRestoreAndTheClipboardForgetsRecordsThatGo) {
    ReadMem(10);
    Select(-1);
    ListCommand(ID_EDIT_PASTE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Nothing to copy"});
    EXPECT_FALSE(IsEnabled(ID_EDIT_PASTE));

    OpenRow("Channel Plans");
    Select(RowOf("PLAN A"));
    ListCommand(ID_EDIT_CUT);
    EXPECT_EQ(Rows().GetItemState(RowOf("PLAN A"), LVIS_CUT), UINT(LVIS_CUT));
    EXPECT_TRUE(IsEnabled(ID_EDIT_PASTE));

    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    OpenRow("Other Plans");
    m_boxes.Clear();
    Select(-1);
    ListCommand(ID_EDIT_PASTE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Loading succesfull"});
    EXPECT_EQ(Rows().GetItemCount(), 2);
    EXPECT_NE(RowOf("PLAN A"), -1);

    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    OpenRow("Channel Plans");
    Select(RowOf("PLAN A"));
    ListCommand(ID_MEM_RESTORE);
    EXPECT_EQ(Rows().GetItemState(RowOf("PLAN A"), LVIS_CUT), 0u);

    // Cut PLAN B and open it in its window; Save Mem drops both the record and the clipboard.
    Select(RowOf("PLAN B"));
    ListCommand(ID_EDIT_CUT);
    OpenRow("PLAN B");
    CMDIChildWnd* planWindow = m_frame->MDIGetActive();
    auto* planDoc = dynamic_cast<CProgramDoc*>(planWindow->GetActiveView()->GetDocument());
    ASSERT_NE(planDoc, nullptr);
    ActivateList();
    const std::string path = m_folders.Folder().File("cut.mem");
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {path.c_str()};
        return IDOK;
    });
    m_boxes.Clear();
    m_boxes.Answer(IDYES);  // delete the marked record
    List()->OnCommand(ID_SAVE_MEM);
    AfxProcessEvents();
    ActivateList();
    EXPECT_FALSE(IsEnabled(ID_EDIT_PASTE));
    EXPECT_EQ(m_app->m_pMemoryClipboardRecord.get(), nullptr);
    EXPECT_EQ(Names(), std::vector<CString>{"PLAN A"});
    EXPECT_EQ(planDoc->GetPlanNode(), nullptr);
    planDoc->OnSaveInMemoryManager();  // stores nothing: its record is gone
    EXPECT_EQ(Names(), std::vector<CString>{"PLAN A"});

    // Pasting, closing the plan and opening it again: the clipboard has emptied.
    Select(RowOf("PLAN A"));
    ListCommand(ID_EDIT_COPY);
    ActivateList();
    EXPECT_TRUE(IsEnabled(ID_EDIT_PASTE));
    m_frame->MDIDestroy(planWindow);
    AfxProcessEvents();
    CloseMemory();
    EXPECT_EQ(m_app->m_pMemoryClipboardRecord.get(), nullptr);
    Command(ID_OPEN_MEM);
    AfxProcessEvents();
    ASSERT_NE(Doc(), nullptr);
    ActivateList();
    EXPECT_FALSE(IsEnabled(ID_EDIT_PASTE));
}

TEST_F(MemoryPlanWindowTest, AddRemembersTheChosenFile) {
    ReadMem(34);
    OpenRow("Channel Plans");
    CProfile::Instance().WriteProfileString("Add", "LastFile", "/somewhere/before.chn");
    CString proposed;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        proposed = dialog.m_strFileName;
        dialog.m_chosen = {"/nowhere/plan.chn"};
        return IDOK;
    });
    Select(-1);
    ListCommand(ID_MEM_ADD);
    EXPECT_EQ(proposed, CString("/somewhere/before.chn"));
    EXPECT_EQ(CProfile::Instance().GetProfileString("Add", "LastFile", ""), CString("/nowhere/plan.chn"));
}

TEST_F(MemoryPlanWindowTest, OemRecordsOpenTheirEditorsByModel) {
    COemProbe* probe = nullptr;
    CMemoryModel::s_fill = [&probe](CMemoryDoc* doc) {
        doc->m_Root.MakeDirectory("Instrument Files");
        auto* plans = new CDirectory("Channel Plans");
        doc->m_Root.AddChild(plans->GetName(), plans);
        for (int i = 0; i < 30; ++i) {
            CString name;
            name.Format("P%02d", i);
            plans->InsertChild(name, new COemProbe);
        }
        auto* oem = new CDirectory("OEM File");
        doc->m_Root.AddChild(oem->GetName(), oem);
        probe = new COemProbe;
        oem->InsertChild("OEM", probe);
    };
    ReadMem(34);
    Doc()->m_nModelCode = 46;  // a plan read from model 46
    OpenRow("OEM File");
    OpenRow("OEM");
    EXPECT_EQ(probe->initCalls, 1);
    EXPECT_EQ(probe->applyCount, -1);

    // A length-framed model connected: the OEM record gets the names of every plan.
    Doc()->m_nModelCode = 34;
    UseModel(59);
    ASSERT_TRUE(m_app->CreateInstrument(59));
    m_app->m_bConnected = 1;
    OpenRow("OEM");
    EXPECT_EQ(probe->initCalls, 1);
    EXPECT_EQ(probe->applyCount, 30);
    ASSERT_EQ(probe->names.size(), 30u);
    EXPECT_EQ(probe->names.back(), CString("P29"));
    EXPECT_EQ(m_frame->MDIGetActive(), m_frame->m_pMemoryView->GetParentFrame());
}

// A threshold file opens its own editor, the threshold table, and no channel-plan window.
TEST_F(MemoryPlanWindowTest, ThresholdRecordsOpenTheThresholdTable) {
    CChannel_Threshold_ZV38* record = nullptr;
    CMemoryModel::s_fill = [&record](CMemoryDoc* doc) {
        doc->m_Root.MakeDirectory("Instrument Files");
        auto* thresholds = new CDirectory("Threshold");
        doc->m_Root.AddChild(thresholds->GetName(), thresholds);
        auto* properties = new CPropriety_Threshold_ZV38;
        properties->SetName("Custom3");
        properties->SetFileNumber(2);
        record = new CChannel_Threshold_ZV38(properties);
        record->SetDefaults();
        thresholds->InsertChild("Custom3", record);
    };
    ReadMem(34);
    ASSERT_NE(record, nullptr);
    OpenRow("Threshold");
    Doc()->SetModifiedFlag(FALSE);
    const CChannel_Threshold_ZV38::Table before = record->GetTable();
    auto minPower = [&record] {
        return static_cast<short>(LoadLE16(record->GetTable().data() + CChannel_Threshold_ZV38::kDvbs));
    };

    // Cancel: the table as it was.
    int shown = 0;
    AfxSetModalDialogHook([&shown](CDialog& dialog) {
        if (dynamic_cast<CModify_Threshold_ZV38*>(&dialog) == nullptr) return;
        ++shown;
        EXPECT_TRUE(AfxChooseComboItem(&dialog, 1094, 7));  // "60" dBuV
        EXPECT_TRUE(AfxClickDlgButton(&dialog, IDCANCEL));
    });
    OpenRow("Custom3");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(record->GetTable(), before);

    // OK: the chosen value stored, ten times the dialog's unit.
    AfxSetModalDialogHook([&shown](CDialog& dialog) {
        if (dynamic_cast<CModify_Threshold_ZV38*>(&dialog) == nullptr) return;
        ++shown;
        EXPECT_TRUE(AfxChooseComboItem(&dialog, 1094, 7));
        EXPECT_TRUE(AfxClickDlgButton(&dialog, IDOK));
    });
    OpenRow("Custom3");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(minPower(), 600);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(m_frame->MDIGetActive(), m_frame->m_pMemoryView->GetParentFrame());
}

TEST_F(MemoryPlanWindowTest, Mem2ExportByPlanModel) {
    ReadMem(34);
    EXPECT_FALSE(IsEnabled(ID_EXPORT));
    Doc()->m_nExportModelCode = 28;
    EXPECT_FALSE(IsEnabled(ID_EXPORT));
    Doc()->m_nExportModelCode = 59;
    EXPECT_TRUE(IsEnabled(ID_EXPORT));

    // A file that cannot be made: one message, nothing else.
    AfxSetFileDialogHook([](CFileDialog& dialog) {
        dialog.m_chosen = {"/nonexistent-folder/plan.mem2"};
        return IDOK;
    });
    m_boxes.Clear();
    ASSERT_EQ(m_app->m_bConnected, 1);
    ListCommand(ID_EXPORT);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Error during file export function!"});
    EXPECT_EQ(m_app->m_bConnected, 1);

    // Plans the export takes: no two channels alike.
    SpaceTheChannels(&Doc()->m_Root);
    UseModel(59);
    const std::string path = m_folders.Folder().File("plan.mem2");
    CString proposed;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        proposed = dialog.m_strFileName;
        dialog.m_chosen = {path.c_str()};
        return IDOK;
    });
    m_boxes.Clear();
    ListCommand(ID_EXPORT);
    EXPECT_EQ(proposed, CString("TESTMETER_12345_memory_3"));
    // The plan's model replaced the connected one once the user agreed: its link ended first.
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_EQ(m_app->m_nModelCode, 59);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"These files are of the VY MIV, and the TESTMETER is connected.\nDisconnect the TESTMETER and go on?", "File successfully exported!"}));
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string check = "xmllint --noout '" + path + "' 2>/dev/null";
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) { EXPECT_EQ(std::system(check.c_str()), 0); }
}

// Export to Database stays greyed, as the menu says; the command behind it writes every channel
// plan of the memory plan into a new workbook, a sheet each, and leaves no database running.
TEST_F(MemoryPlanWindowTest, ExportToDatabaseWritesEachPlanToASheetOfItsOwn) {
    ReadMem(34);
    ActivateList();
    EXPECT_FALSE(IsEnabled(ID_EXPORT_TO_DATABASE));
    SpaceTheChannels(&Doc()->m_Root);

    const std::string path = m_folders.Folder().File("plans.xlsx");
    struct Choice {
        const char* chosen;
        int dialogAnswer;
        bool written;
    };
    // Cancelled, or a name that is not a workbook's: nothing is written.
    for (const Choice& choice : {Choice{"plans.xlsx", IDCANCEL, false}, Choice{"plans.xls", IDOK, false},
                                 Choice{"plans.xlsx", IDOK, true}}) {
        CString filter, proposed;
        AfxSetFileDialogHook([&](CFileDialog& dialog) {
            filter = dialog.m_strFilter;
            proposed = dialog.m_strFileName;
            dialog.m_chosen = {m_folders.Folder().File(choice.chosen).c_str()};
            return choice.dialogAnswer;
        });
        m_boxes.Clear();
        ListCommand(ID_EXPORT_TO_DATABASE);
        EXPECT_EQ(filter, CString("Excel Database (*.xlsx)|*.xlsx||"));
        EXPECT_EQ(proposed, CString("Database"));
        EXPECT_EQ(std::filesystem::exists(path), choice.written) << choice.chosen;
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
        EXPECT_EQ(m_app->m_pPlanDatabase, nullptr);
        EXPECT_EQ(m_app->m_pInstrument->m_pProgress, nullptr);
    }

    CWorkbook workbook;
    ASSERT_EQ(CWorkbook::Open(path, workbook), WorkbookError::None);
    ASSERT_EQ(workbook.SheetCount(), 3);
    const char* const names[] = {"PLAN A", "PLAN B", "PLAN C"};
    for (int number = 1; number <= 3; ++number) {
        const CWorkbookSheet& sheet = *workbook.Sheet(number);
        SCOPED_TRACE(sheet.Name());
        EXPECT_EQ(sheet.Name(), names[number - 1]);
        EXPECT_EQ(sheet.Cell(1, 1).AsText(), std::string("File Name: ") + names[number - 1]);
        EXPECT_EQ(sheet.Cell(5, 1).AsText(), "CHANNEL");
        const char* const carriers[] = {"471.250", "479.250", "487.250", "495.250"};
        for (int row = 6; row < 10; ++row) EXPECT_EQ(sheet.Cell(row, 2).AsText(), carriers[row - 6]) << row;
        EXPECT_EQ(sheet.UsedRowCount(), 9);
    }
    const std::string titles = "/usr/bin/python3 -c \"import sys, openpyxl; "
                               "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\" '" + path + "'";
    FILE* pipe = popen(titles.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char seen[256] = {};
    const size_t got = fread(seen, 1, sizeof seen - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(seen, got), "PLAN A|PLAN B|PLAN C\n");

    // A workbook that cannot be made: its message, and nothing more is tried.
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {"/nonexistent-folder/plans.xlsx"};
        return IDOK;
    });
    m_boxes.Clear();
    ListCommand(ID_EXPORT_TO_DATABASE);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].Find("cannot be written"), -1);
    EXPECT_EQ(m_app->m_pPlanDatabase, nullptr);
}

// Export to Database asks about a plan window's unsaved changes first, as Write Mem does: No
// exports the plan as it stands, Cancel writes no workbook, Yes stores the change and exports it.
// The workbook is read back by openpyxl.
TEST_F(MemoryPlanWindowTest, ExportToDatabaseAsksAboutAnOpenPlanWindowsChangesFirst) {
    ReadMem(34);
    SpaceTheChannels(&Doc()->m_Root);
    std::string chosen;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {chosen.c_str()};
        return IDOK;
    });
    auto exportTo = [&](const char* name, int answer) {
        chosen = m_folders.Folder().File(name);
        m_boxes.Clear();
        if (answer != 0) m_boxes.Answer(answer);  // 0: no question expected
        ActivateList();
        ListCommand(ID_EXPORT_TO_DATABASE);
        return chosen;
    };
    // The first carrier of PLAN A as openpyxl reads the workbook.
    auto firstCarrier = [](const std::string& path) {
        const std::string command = "/usr/bin/python3 -c \"import sys, openpyxl; "
                                    "print(openpyxl.load_workbook(sys.argv[1])['PLAN A'].cell(6, 2).value)\" '" +
                                    path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return std::string("(no python)");
        char seen[64] = {};
        const size_t got = fread(seen, 1, sizeof seen - 1, pipe);
        pclose(pipe);
        return std::string(seen, got);
    };

    OpenRow("Channel Plans");
    OpenRow("PLAN A");
    auto* window = dynamic_cast<CPlanRecordDoc*>(m_frame->MDIGetActive()->GetActiveDocument());
    ASSERT_NE(window, nullptr);
    auto* copy = dynamic_cast<CChannel_ter_std*>(window->GetWorkingCopy());
    ASSERT_NE(copy, nullptr);
    copy->SetFrequencyAt(0, 799.25);
    window->SetModifiedFlag(TRUE);
    const std::vector<CString> asked{"Do you want save change in Instrument Plan Memory ?"};

    EXPECT_EQ(firstCarrier(exportTo("no.xlsx", IDNO)), "471.250\n") << "No: the plan as it stands";
    EXPECT_EQ(m_boxes.Texts(), asked);
    EXPECT_FALSE(std::filesystem::exists(exportTo("cancel.xlsx", IDCANCEL)));
    EXPECT_EQ(m_boxes.Texts(), asked);
    EXPECT_EQ(firstCarrier(exportTo("yes.xlsx", IDYES)), "799.250\n");
    EXPECT_EQ(m_boxes.Texts(), asked);
    // The change is in the plan now: nothing more to ask.
    exportTo("again.xlsx", 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    m_frame->MDIDestroy(m_frame->MDIGetActive());
    AfxProcessEvents();
}

// A record whose element the export writes, or one whose export fails.
class CExportProbe : public CProgram {
public:
    explicit CExportProbe(bool fails) : m_fails(fails) {}
    int ExportToMemFile() override {
        if (m_fails) return 0;
        const BYTE image[12] = {2, 7, 0, 0, 'G', 'O', 'O', 'D'};
        GetMem2Writer()->WriteDatFileStart(image, sizeof image);
        GetMem2Writer()->WriteDatFileContent(image, sizeof image);
        return 1;
    }

private:
    bool m_fails;
};

// An export that reports an error leaves no file behind: neither a new one missing a record
// nor a half-written one in place of an earlier export.
TEST_F(MemoryPlanWindowTest, AFailedMem2ExportLeavesNoFileAndKeepsAnEarlierOne) {
    ReadMem(34);
    Doc()->m_nExportModelCode = 59;
    CDirectory* folder = MemoryPlanWindowAddFolder(Doc()->m_Root, new CDirectory("Exported"));
    folder->InsertChild("GOOD", new CExportProbe(false));
    folder->InsertChild("BAD", new CExportProbe(true));
    folder->RebuildPositions();
    const std::filesystem::path exports = m_folders.Folder().File("exports");
    std::filesystem::create_directory(exports);
    const std::string fresh = (exports / "fresh.mem2").string();
    const std::string earlier = (exports / "earlier.mem2").string();
    {
        std::ofstream(earlier, std::ios::binary) << "an earlier export";
    }
    for (const std::string& path : {fresh, earlier}) {
        SCOPED_TRACE(path);
        AfxSetFileDialogHook([&](CFileDialog& dialog) {
            dialog.m_chosen = {path.c_str()};
            return IDOK;
        });
        m_boxes.Clear();
        ExportMem2(Doc(), folder, nullptr);
        const std::vector<CString> said = m_boxes.Texts();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), CString("Error during file export function!"));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    std::ifstream in(earlier, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier export");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(exports))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n != "earlier.mem2"; }), 0)
        << "no temporary file stays behind";
}

// A .mem2 export onto a file that is there asks first, in the save dialog itself: No keeps the
// old file and the dialog open, Yes replaces it with the export.
TEST_F(MemoryPlanWindowTest, AMem2ExportAsksBeforeReplacingAFile) {
    ReadMem(34);
    Doc()->m_nExportModelCode = 59;
    CDirectory* folder = MemoryPlanWindowAddFolder(Doc()->m_Root, new CDirectory("Exported"));
    folder->InsertChild("GOOD", new CExportProbe(false));
    folder->RebuildPositions();
    const std::string old = m_folders.Folder().File("old.mem2");
    {
        std::ofstream(old, std::ios::binary) << "the user's earlier export";
    }
    const auto read = [&] {
        std::ifstream in(old, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const CString asked = CString(old.c_str()) + " already exists.\nDo you want to replace it?";
    AfxSetFileDialogHook(nullptr);  // the program's own save dialog, driven by its controls
    UnansweredModalHook unanswered = AfxSetUnansweredModalHook(nullptr);

    m_boxes.Clear();
    m_boxes.Answer(IDNO);
    AfxSetModalDialogHook([&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, old.c_str()));
        AfxSendKey(&dialog, VK_RETURN);  // asked; No: the dialog stays
        AfxClickDlgButton(&dialog, IDCANCEL);
    });
    ExportMem2(Doc(), folder, nullptr);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{asked});
    EXPECT_EQ(read(), "the user's earlier export");

    m_boxes.Clear();
    m_boxes.Answer(IDYES);  // replace it
    m_boxes.Answer(IDYES);  // and take the plans' model, as any .mem2 export asks
    AfxSetModalDialogHook([&](CDialog& dialog) {
        ASSERT_TRUE(AfxTypeText(&dialog, kFileDialogNameField, old.c_str()));
        AfxSendKey(&dialog, VK_RETURN);
    });
    ExportMem2(Doc(), folder, nullptr);
    AfxSetModalDialogHook(nullptr);
    AfxSetUnansweredModalHook(std::move(unanswered));
    const std::vector<CString> said = m_boxes.Texts();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.front(), asked);
    EXPECT_EQ(said.back(), CString("File successfully exported!"));
    EXPECT_EQ(read().rfind("<?xml", 0), 0u) << read();
    EXPECT_NE(read().find("<datFile type=\"2\" number=\"7\""), std::string::npos) << read();
}

TEST_F(MemoryPlanWindowTest, KeysAndContextMenus) {
    ReadMem(34);
    std::vector<std::vector<std::pair<UINT, BOOL>>> shown;
    AfxSetPopupMenuHook([&](const CMenu& popup, POINT) -> UINT {
        std::vector<std::pair<UINT, BOOL>> items;
        for (const CMenu::Item& item : popup.Items())
            if (!item.separator) items.emplace_back(item.id, (item.state & MF_GRAYED) == 0);
        shown.push_back(items);
        return 0;
    });
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    tree.SelectItem(nullptr);
    Tree()->OnRButtonDown(0, CPoint(5, 5));
    EXPECT_TRUE(shown.empty());
    tree.SelectItem(tree.GetRootItem());
    AfxProcessEvents();
    Tree()->OnRButtonDown(0, CPoint(5, 5));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<std::pair<UINT, BOOL>> treeMenu = {
        {ID_EDIT_CUT, FALSE}, {ID_EDIT_COPY, FALSE}, {ID_EDIT_PASTE, FALSE}, {ID_MEM_ADD, TRUE},
        {ID_MEM_IMPORT, FALSE}, {ID_DELETE, FALSE}, {ID_MEM_RESTORE, FALSE}};
    EXPECT_EQ(shown[0], treeMenu);

    Select(-1);
    List()->OnRButtonDown(0, CPoint(5, 5));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], treeMenu);

    // Enter opens, Space modifies, Insert adds, Delete marks, Tab goes to the tree.
    Select(RowOf("Channel Plans"));
    List()->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN A", "PLAN B"}));
    Select(0);
    List()->OnKeyDown(VK_DELETE, 1, 0);
    EXPECT_EQ(Rows().GetItemState(0, LVIS_CUT), UINT(LVIS_CUT));
    int dialogs = 0;
    AfxSetFileDialogHook([&](CFileDialog&) {
        ++dialogs;
        return IDCANCEL;
    });
    List()->OnKeyDown(VK_INSERT, 1, 0);
    EXPECT_EQ(dialogs, 1);
    List()->OnKeyDown(VK_SPACE, 1, 0);  // the property record's dialog: none registered here
    List()->OnKeyDown(VK_TAB, 1, 0);
    Tree()->OnKeyDown(VK_TAB, 1, 0);
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN A", "PLAN B"}));
}

// Save As of a plan's window proposes the plan's name as it is now: renamed in the window, the
// new name, with the folders above it as in the window's title.
TEST_F(MemoryPlanWindowTest, SaveAsProposesThePlansNameAsItIsNow) {
    ReadMem(34);
    OpenRow("Channel Plans");
    OpenRow("PLAN A");
    auto* view = dynamic_cast<CProgramView*>(m_frame->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    CDocument* planDoc = view->GetDocument();
    std::vector<CString> proposed;
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        proposed.push_back(dialog.m_strFileName);
        return IDCANCEL;
    });
    planDoc->OnFileSaveAs();
    ASSERT_NE(view->m_pPropertiesBar, nullptr);
    ASSERT_TRUE(AfxTypeText(view->m_pPropertiesBar, IDC_BAR_CH_PLAN_NAME, "ROOF 7"));
    ASSERT_EQ(view->GetRecord()->GetName(), CString("ROOF 7"));
    planDoc->OnFileSaveAs();
    EXPECT_EQ(proposed, (std::vector<CString>{"PLAN A Channel Plans Instrument Files .chn",
                                             "ROOF 7 Channel Plans Instrument Files .chn"}));
    EXPECT_EQ(planDoc->GetTitle(), CString("PLAN A Channel Plans Instrument Files ")) << "the window keeps its title";
    m_boxes.Answer(IDNO);  // the window's change is not stored into the memory plan
}

// What a user only looks at in a memory plan opened from its file changes nothing: File > Exit
// then asks no question, with a meter's object present too (its limits are given to what
// opens). An edit does: Exit then asks whether to save the file.
class LookingAtAMemoryPlanTest;
struct LookCase {
    const char* name;
    void (*look)(LookingAtAMemoryPlanTest&);
    bool edited;
};
std::ostream& operator<<(std::ostream& out, const LookCase& c) { return out << c.name; }

class LookingAtAMemoryPlanTest : public MemoryPlanWindowTest, public testing::WithParamInterface<LookCase> {
public:
    using MemoryPlanWindowTest::OpenRow;

    void ChooseFolderInTree(const char* name) {
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetItemText(item) == name) tree.SelectItem(item);
        AfxProcessEvents();
        ASSERT_EQ(SelectedFolder(), CString(name));
    }
    // The threshold table opened from its row; the user picks a value (or not) and leaves by button.
    void OpenThresholds(bool change, int button) {
        OpenRow("Threshold");
        AfxSetModalDialogHook([change, button](CDialog& dialog) {
            if (dynamic_cast<CModify_Threshold_ZV38*>(&dialog) == nullptr) return;
            if (change) EXPECT_TRUE(AfxChooseComboItem(&dialog, 1094, 7));
            EXPECT_TRUE(AfxClickDlgButton(&dialog, button));
        });
        OpenRow("Custom3");
        AfxSetModalDialogHook(nullptr);
    }

protected:
    // Every kind a user opens: folders, plans, a spectrum and a threshold table.
    static void Fill(CMemoryDoc* doc) {
        FillStandardPlan(doc);
        CDirectory* measures = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Measures"));
        measures->InsertChild("SPECTRUM 1", CreateChannelRecord(16));
        measures->RebuildPositions();
        CDirectory* thresholds = MemoryPlanWindowAddFolder(doc->m_Root, new CDirectory("Threshold"));
        auto* properties = new CPropriety_Threshold_ZV38;
        properties->SetName("Custom3");
        properties->SetFileNumber(2);
        auto* record = new CChannel_Threshold_ZV38(properties);
        record->SetDefaults();
        thresholds->InsertChild("Custom3", record);
    }

    // Read from the meter, saved, closed and opened again from its file.
    void OpenSavedPlan() {
        CMemoryModel::s_fill = &Fill;
        ReadMem(34);
        const std::string path = m_folders.Folder().File("saved.mem");
        ASSERT_TRUE(Doc()->OnSaveDocument(path.c_str()));
        CloseMemory();
        CMemoryModel::s_fill = nullptr;  // the meter's refresh of an opened file keeps its tree
        AfxSetFileDialogHook([path](CFileDialog& dialog) {
            dialog.m_chosen = {path.c_str()};
            return IDOK;
        });
        Command(ID_OPEN_MEM);
        AfxProcessEvents();
        AfxSetFileDialogHook(nullptr);
        ASSERT_NE(Doc(), nullptr);
        ASSERT_FALSE(Doc()->IsModified());
        ASSERT_NE(m_app->m_pInstrument, nullptr);
        m_boxes.Clear();
    }
};

TEST_P(LookingAtAMemoryPlanTest, ExitAsksOnlyAfterAnEdit) {
    ASSERT_NO_FATAL_FAILURE(OpenSavedPlan());
    GetParam().look(*this);
    ASSERT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(Doc()->IsModified(), GetParam().edited);
    m_boxes.Answer(IDNO);
    Command(ID_APP_EXIT);
    AfxProcessEvents();
    EXPECT_EQ(m_boxes.Texts(), GetParam().edited ? std::vector<CString>{"Save changes to saved.mem?"}
                                                 : std::vector<CString>{});
    EXPECT_EQ(m_app->m_pMainWnd, nullptr) << "the program ends";
    if (m_app->m_pMainWnd == nullptr) m_frame = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    MemoryWindow, LookingAtAMemoryPlanTest,
    testing::Values(
        LookCase{"AFolderOfTheList", [](LookingAtAMemoryPlanTest& t) { t.OpenRow("Channel Plans"); }, false},
        LookCase{"AFolderOfTheTree", [](LookingAtAMemoryPlanTest& t) { t.ChooseFolderInTree("Other Plans"); }, false},
        LookCase{"APlanInItsWindow",
                 [](LookingAtAMemoryPlanTest& t) {
                     t.OpenRow("Channel Plans");
                     t.OpenRow("PLAN A");
                 },
                 false},
        LookCase{"ASpectrumInItsWindow",
                 [](LookingAtAMemoryPlanTest& t) {
                     t.OpenRow("Measures");
                     t.OpenRow("SPECTRUM 1");
                 },
                 false},
        LookCase{"AThresholdTableCancelled", [](LookingAtAMemoryPlanTest& t) { t.OpenThresholds(true, IDCANCEL); }, false},
        LookCase{"AThresholdTableLeftAsItWas", [](LookingAtAMemoryPlanTest& t) { t.OpenThresholds(false, IDOK); }, false},
        LookCase{"AThresholdTableChanged", [](LookingAtAMemoryPlanTest& t) { t.OpenThresholds(true, IDOK); }, true}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

// A record's row in the memory list: the date with its time; a record never dated (day 0, which
// would read 30 Dec 1899) shows none.
TEST(MemListRowTest, ARecordShowsItsDateWithTheTimeAndAnUndatedOneNone) {
    class Record : public CProgram {};
    const struct {
        COleDateTime date;
        std::vector<const char*> shown;
    } cases[] = {
        {COleDateTime(2026, 12, 15, 11, 47, 30), {"26", "47"}},
        {COleDateTime(), {}},
    };
    for (const auto& c : cases) {
        Record record;
        auto* propriety = new CPropriety;
        propriety->SetDate(c.date);
        record.SetPropriety(propriety);
        const MemListRow row = DescribeMemListRow(&record);
        if (c.shown.empty()) { EXPECT_TRUE(row.date.IsEmpty()) << row.date.GetString(); }
        for (const char* part : c.shown) EXPECT_GE(row.date.Find(part), 0) << row.date.GetString();
    }
}

}  // namespace
