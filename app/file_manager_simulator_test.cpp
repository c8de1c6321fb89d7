// The instrument file manager end to end: the running application connected through its connect
// command to a simulated meter, the form driven by control ids. The fixed-frame model 34 behind
// the fake HID device, and the length-framed model 59 through its USB-serial bridge on a
// pseudo-terminal; the link's waits and the link monitor on the automatic clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/shared_dialogs.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/monitor_thread.h"
#include "link/usb_link.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/messages.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_lengthframed.h"
#include "testing/virtual_clock.h"

namespace {

using Dlg = CInstrumentFileManagerDlg;

constexpr WORD kFfVendor = 0x0483;
constexpr DWORD kBridgeVendor = 1221;
constexpr DWORD kModel59Bridge = 2020;
constexpr BYTE kLfEraseCommand = 0x7D;
constexpr BYTE kLfKeyCommand = 'n';
constexpr BYTE kRefreshKey = 14;

// The running application with the fake HID device in place of the real one; every wait of the
// link and of the monitor on the automatic clock.
class FileManagerSimulatorTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        for (CPlanRecordDoc* doc : RecordWindows()) doc->SetModifiedFlag(FALSE);
        // The link and the model object go while their clock and simulator still exist.
        if (m_app->m_pSerialPort != nullptr) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // Model 34 connected by the connect command, its file manager shown.
    void ConnectFixedFrame(CSimFixedFrame& sim) {
        sim.AttachHid(m_hid, "/dev/hidraw-ff", kFfVendor, FfProductIdOf(34));
        Command(ID_CONNECT_INSTRUMENT);
        ASSERT_EQ(m_app->m_nModelCode, 34);
        ASSERT_EQ(m_app->m_bConnected.load(), 1);
        ShowFileManager();
    }

    // Model 59 found through its USB-serial bridge on the test's sysfs tree.
    void ConnectLengthFramed(CSimLengthFramed& sim) {
        const std::string sysfs = m_folders.Folder().File("sys");
        const std::string devices = m_folders.Folder().File("dev");
        ASSERT_TRUE(SimPlugUsbSerialBridge(sysfs, devices, kBridgeVendor, kModel59Bridge, sim.AttachPty().PortName().str()));
        ASSERT_TRUE(m_app->CreateInstrument(59));
        CConnection connection(*m_app);
        connection.m_strSysfsRoot = sysfs.c_str();
        connection.m_strDeviceRoot = devices.c_str();
        BYTE opened = 0;
        CString port;
        connection.ConnectAutoComAndIdentify(1, &opened, port);
        ASSERT_EQ(m_app->m_nModelCode, 59);
        ASSERT_EQ(m_app->m_bConnected.load(), 1);
        ShowFileManager();
    }

    void ShowFileManager() {
        Command(ID_INSTRUMENT_FILE_MANAGER);
        AfxProcessEvents();
        m_form = dynamic_cast<Dlg*>(m_app->m_wndFileManagerBar.GetForm());
        ASSERT_NE(m_form, nullptr);
        ASSERT_TRUE(m_app->m_wndFileManagerBar.IsBarShown());
    }

    CComboBoxEx& FindIn() { return m_form->m_comboFindIn; }
    CListCtrl& List() { return m_form->m_listFiles; }
    BOOL Enabled(int id) { return m_form->GetDlgItem(id)->IsWindowEnabled(); }
    CPlan_Memory* Tree() { return m_app->m_pInstrumentFileTree; }

    std::vector<CString> Names() {
        std::vector<CString> names;
        for (int i = 0; i < List().GetItemCount(); ++i) names.push_back(List().GetItemText(i, 0).Trim());
        return names;
    }
    std::vector<CString> Column(int column) {
        std::vector<CString> texts;
        for (int i = 0; i < List().GetItemCount(); ++i) texts.push_back(List().GetItemText(i, column));
        return texts;
    }
    std::vector<CString> FindInTexts() {
        std::vector<CString> texts;
        for (int i = 0; i < FindIn().GetCount(); ++i) {
            COMBOBOXEXITEM item;
            item.mask = CBEIF_TEXT | CBEIF_INDENT;
            item.iItem = i;
            EXPECT_TRUE(FindIn().GetItem(&item));
            EXPECT_EQ(item.iIndent, i == 0 ? 0 : 2) << i;
            texts.push_back(item.pszText);
        }
        return texts;
    }
    void Click(int entry, BOOL twice = FALSE, BOOL extend = FALSE) {
        ASSERT_TRUE(AfxClickListItem(m_form, Dlg::IDC_FILE_LIST, entry, twice, extend));
    }
    void SelectAll() {
        for (int i = 0; i < List().GetItemCount(); ++i) Click(i, FALSE, TRUE);
    }
    void Refresh() { AfxClickDlgButton(m_form, Dlg::IDC_REFRESH); }
    void EnterFindIn(int index) { ASSERT_TRUE(AfxChooseComboItem(m_form, Dlg::IDC_FIND_IN, index)); }

    std::vector<CPlanRecordDoc*> RecordWindows() {
        std::vector<CPlanRecordDoc*> docs;
        if (m_frame == nullptr) return docs;
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (auto* doc = dynamic_cast<CPlanRecordDoc*>(child->GetActiveDocument())) docs.push_back(doc);
        return docs;
    }

    // Answers the Yes / No / Yes to All / No to All questions in turn.
    void AnswerDeleteChoices(std::vector<int> buttons) {
        auto queue = std::make_shared<std::vector<int>>(std::move(buttons));
        AfxSetModalDialogHook([queue](CDialog& dialog) {
            if (dynamic_cast<CDeleteChoice*>(&dialog) == nullptr || queue->empty()) return;
            const int button = queue->front();
            queue->erase(queue->begin());
            AfxClickDlgButton(&dialog, button);
        });
    }

    // Virtual time passes (whenever every thread waits) and the main thread handles what was
    // posted meanwhile, until `done` holds; FALSE when it did not within the hang guard.
    template <class Done>
    bool DeliverPostedUntil(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
        for (;;) {
            PumpPostedMessages();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            GetClock().SleepMs(CMonitorThread::kIdlePauseMs);
        }
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    Dlg* m_form = nullptr;
};

// ---- Model 34 ---------------------------------------------------------------------------------

CSimFfIdentity Model34() {
    CSimFfIdentity identity = FfIdentityOf(34);
    identity.serialNumber = 654321;
    identity.versionWord = 412;
    return identity;
}

// Memory plans of a few entries each, told apart by their bytes.
void PutMemoryPlans(CSimFixedFrame& sim) {
    sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1, 2, 3}, SimBytes{4, 5}}));
    sim.Items().Put({2, 1}, FfPlanImage(2, 1, "MEM1", 0, {SimBytes{9}}));
    sim.Items().Put({2, 4}, FfPlanImage(2, 4, "MEM4", 0, {SimBytes{7}, SimBytes{8}, SimBytes{9, 9}}));
}

TEST_F(FileManagerSimulatorTest, Model34RefreshListsTheMeterAndADoubleClickOpensAFileOnce) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);

    EXPECT_EQ(m_form->GetWindowText(), "Read File...");
    EXPECT_EQ(FindInTexts(), (std::vector<CString>{"Instrument Files", "Ch.Plan", "Mem. Plan", "Autoscan", "Logger"}));
    EXPECT_EQ(FindIn().GetCurSel(), 0);
    EXPECT_EQ(Names(), (std::vector<CString>{"Ch.Plan", "Mem. Plan", "Autoscan", "Logger"}));
    for (int id : {Dlg::IDC_REFRESH, Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_TRUE(Enabled(id)) << id;

    // A click selects the category in "Find in"; a double-click enters it.
    Click(1);
    EXPECT_EQ(FindIn().GetCurSel(), 2);
    EXPECT_EQ(Names().size(), 4u);
    Click(1, TRUE);
    EXPECT_EQ(Names(), (std::vector<CString>{"MEM0", "MEM1", "MEM4"}));
    EXPECT_EQ(Column(1), (std::vector<CString>{"1", "2", "5"}));
    EXPECT_EQ(Column(2), (std::vector<CString>{"2", "1", "3"}));

    // Open before any click does nothing.
    Refresh();
    EnterFindIn(2);
    List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AfxClickDlgButton(m_form, Dlg::IDC_OPEN);
    EXPECT_TRUE(RecordWindows().empty());

    Click(0, TRUE);
    ASSERT_EQ(RecordWindows().size(), 1u);
    auto* record = reinterpret_cast<CProgram*>(List().GetItemData(0));
    EXPECT_EQ(RecordWindows()[0]->GetPlanNode(), record);
    Click(0, TRUE);
    EXPECT_EQ(RecordWindows().size(), 1u) << "the second double-click brings the same window forward";
    RecordWindows()[0]->SetModifiedFlag(FALSE);
    RecordWindows()[0]->OnCloseDocument();
    AfxProcessEvents();
    ASSERT_TRUE(RecordWindows().empty());
    Click(0, TRUE);
    EXPECT_EQ(RecordWindows().size(), 1u) << "closed, it opens anew";
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
}

}  // namespace
