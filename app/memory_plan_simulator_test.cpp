// Read Mem end to end: the connect command finds the simulated model-34 meter behind the fake HID
// device, the family's reader fills the memory plan, and the plan opens in its window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/app_test_support.h"
#include "app/memory_plan_test_support.h"
#include "app/child_frames.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "plan/memory_doc.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_fixedframe.h"
#include "testing/virtual_clock.h"
#include "views/plans/mem_list_view.h"
#include "views/plans/mem_tree_view.h"

namespace {

// Checks the whole path from a menu command to what the user sees, with no real hardware. The
// fixture puts a fake HID backend under the link layer and an automatic clock under its pauses,
// then starts the shell. The test loads a simulated meter with two memory plans, sends Read Mem,
// and checks in turn the document, tree, list, file name, status panes and the cut mark. The
// simulator must be attached before the command is sent, because the command looks for the meter.
constexpr WORD kMemoryPlanSimulatorVendor = 0x0483;
constexpr int kModel = 34;
constexpr DWORD kSerial = 654321;

class MemoryPlanFromSimulatorTest : public RunningShellTest {
protected:
    void SetUp() override {
        // Installed before the base SetUp, so the shell runs against the fake from its start.
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
    }
    void TearDown() override {
        // Order matters: the instrument goes while m_app still exists, and the link closes while
        // the fake is still installed. The earlier backend returns last, before the member m_hid
        // is destroyed.
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // Answers come in real time; pauses pass once every thread waits.
    CAutoClock m_clock;
    // Holds a pointer to m_clock, so it must be declared after it; members are destroyed in
    // reverse order.
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

TEST_F(MemoryPlanFromSimulatorTest, ReadMemOpensTheMeterMemoryInOneMaximisedSplitterWindow) {
    CSimFfIdentity identity = FfIdentityOf(kModel);
    identity.serialNumber = kSerial;
    // Expected in the firmware pane as 4.12, the last two digits being the decimals.
    identity.versionWord = 412;
    CSimFixedFrame sim(identity);
    sim.AttachHid(m_hid, "/dev/hidraw-ff", kMemoryPlanSimulatorVendor, FfProductIdOf(kModel));
    // The key repeats the type and number inside the image. Number 0 is listed as plan 1 further
    // down.
    sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
    sim.Items().Put({2, 1}, FfPlanImage(2, 1, "MEM1", 0, {SimBytes{1}, SimBytes{2}}));
    ASSERT_FALSE(IsEnabled(ID_MEMORY_MANAGER));

    Command(ID_READ_MEM);
    AfxProcessEvents();

    // Any message box fails the test, and its text is printed as the cause.
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    ASSERT_EQ(m_app->m_nModelCode, kModel);
    auto* list = dynamic_cast<CMemListView*>(m_frame->m_pMemoryView);
    ASSERT_NE(list, nullptr);
    auto* doc = dynamic_cast<CMemoryDoc*>(list->GetDocument());
    ASSERT_NE(doc, nullptr);
    BOOL maximised = FALSE;
    CMDIChildWnd* child = m_frame->MDIGetActive(&maximised);
    EXPECT_TRUE(maximised);
    EXPECT_NE(dynamic_cast<CSplitterFrame*>(child), nullptr);
    EXPECT_EQ(list->GetParentFrame(), child);
    EXPECT_TRUE(doc->IsModified());

    auto* tree = dynamic_cast<CMemTreeView*>(doc->Views().front());
    ASSERT_NE(tree, nullptr);
    CTreeCtrl& items = tree->GetTreeCtrl();
    const HTREEITEM root = items.GetRootItem();
    EXPECT_EQ(items.GetItemText(root), CString("Instrument Files"));
    EXPECT_EQ(items.GetSelectedItem(), root);
    std::vector<CString> folders;
    // Follows siblings only, so just the folders directly under the root are collected.
    for (HTREEITEM item = items.GetChildItem(root); item != nullptr; item = items.GetNextSiblingItem(item))
        folders.push_back(items.GetItemText(item));
    EXPECT_EQ(folders, (std::vector<CString>{"Ch.Plan", "Mem. Plan", "Autoscan"}));

    CListCtrl& rows = list->GetListCtrl();
    LVCOLUMN column;
    column.mask = LVCF_TEXT;
    std::vector<CString> headers;
    // GetColumn returns false past the last column, which ends the loop. Trim drops the padding
    // around the titles.
    for (int c = 0; rows.GetColumn(c, &column); ++c) headers.push_back(CString(column.text).Trim());
    EXPECT_EQ(headers, (std::vector<CString>{"Name", "Plan", "N.Progr.", "Date Mod"}));
    std::vector<CString> names;
    for (int row = 0; row < rows.GetItemCount(); ++row) names.push_back(rows.GetItemText(row, 0));
    // With the root selected, the list must show the same folders as the tree, in the same order.
    EXPECT_EQ(names, folders);

    // The memory plans of the meter, listed when their folder opens.
    rows.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // Row 1 is "Mem. Plan", the second folder checked above.
    list->OnOpen();
    AfxProcessEvents();
    ASSERT_EQ(rows.GetItemCount(), 2);
    EXPECT_EQ(rows.GetItemText(0, 0).Trim(), CString("MEM0"));
    EXPECT_EQ(rows.GetItemText(0, 1), CString("1"));
    EXPECT_EQ(rows.GetItemText(1, 0).Trim(), CString("MEM1"));

    const CString name = ModelDisplayName(kModel);
    // The name's slash would make a folder of the file name.
    EXPECT_EQ(m_app->m_strMemoryFileName, CString("PLOVIS-JVR - JVR+_654321_memory_0.mem"));
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), name);
    // Find returning 0 means the pane starts with this text; what follows is left open.
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION).Find("CONNECT "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find("SN. 654321"), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find("FW     4.12"), 0);
    ExpectMemoryCommandsWhileAPlanIsOpen(m_frame);

    // The picture: the second plan cut, the first selected.
    rows.SetItemState(-1, 0, LVIS_SELECTED);
    // Index -1 above cleared every row, so the cut applies to row 1 alone.
    rows.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list->OnCommand(ID_EDIT_CUT);
    AfxProcessEvents();
    EXPECT_EQ(rows.GetItemState(1, LVIS_CUT), UINT(LVIS_CUT));
    EXPECT_EQ(rows.GetItemState(0, LVIS_CUT), 0u);
    rows.SetItemState(-1, 0, LVIS_SELECTED);
    rows.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AfxProcessEvents();
    // An empty result counts as a failure only when KAVLO_TEST_OUTPUT is set.
    const CString picture = AfxSaveWindowPicture(m_frame, "kavlo_memory_plan.png");
    if (std::getenv("KAVLO_TEST_OUTPUT") != nullptr) { EXPECT_FALSE(picture.IsEmpty()); }
}

}  // namespace
