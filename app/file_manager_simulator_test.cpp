// The instrument file manager end to end: the running application connected through its connect
// command to a simulated meter, the form driven by control ids. The fixed-frame model 34 behind
// the fake HID device, and the length-framed model 59 through its USB-serial bridge on a
// pseudo-terminal; the link's waits and the link monitor on the automatic clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/shared_dialogs.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/monitor_thread.h"
#include "link/usb_link.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/file.h"
#include "platform/base/link_loss.h"
#include "platform/base/messages.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_lengthframed_loggers.h"
#include "testing/sim_zk9.h"
#include "instruments/earlier/zk9k_test_support.h"
#include "testing/virtual_clock.h"

namespace {

using Dlg = CInstrumentFileManagerDlg;

constexpr WORD kFfVendor = 0x0483;
constexpr DWORD kBridgeVendor = 1221;
constexpr DWORD kModel37Bridge = 2016;
constexpr DWORD kModel59Bridge = 2020;
constexpr BYTE kLfDirectoryCommand = 0x7B;
constexpr BYTE kLfEraseCommand = 0x7D;
constexpr BYTE kLfKeyCommand = 'n';
// The refresh key 14 on the length-framed line, where every key but the home key goes out as 23.
constexpr BYTE kLfRefreshKeySent = 23;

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
        ConnectThroughBridge(*m_app, m_folders, 59, kBridgeVendor, kModel59Bridge, sim.AttachPty().PortName().str());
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

    // The folder Instrument -> PC is told to copy into.
    void CopyInto(const std::string& target) {
        AfxSetFileDialogHook([target](CFileDialog& dialog) {
            dialog.m_chosen = {CString(target.c_str())};
            dialog.m_ofn.nFilterIndex = 1;
            return static_cast<int>(IDOK);
        });
    }
    // A record reopened from its file holds what the meter's record holds.
    static void ExpectSameRows(CProgram* copy, CProgram* record) {
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetTypeCode(), record->GetTypeCode());
        EXPECT_EQ(copy->GetName().Trim(), record->GetName().Trim());
        ASSERT_EQ(copy->GetCount(), record->GetCount());
        ASSERT_EQ(copy->GetRecordSize(), record->GetRecordSize());
        ASSERT_GT(record->GetRecordSize(), 0);
        for (WORD row = 0; row < record->GetCount(); ++row) {
            std::vector<BYTE> original(record->GetRecordSize()), loaded(copy->GetRecordSize());
            ASSERT_TRUE(record->GetRecord(row, original.data()));
            ASSERT_TRUE(copy->GetRecord(row, loaded.data()));
            EXPECT_EQ(loaded, original) << "row " << row;
        }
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

TEST_F(FileManagerSimulatorTest, Model34FailingRefreshDropsTheTreeAndLeavesOnlyRefresh) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);
    EnterFindIn(2);
    ASSERT_EQ(List().GetItemCount(), 3);

    // The meter gained a plan: its memory is read again, and every plan read is refused.
    sim.Items().Put({2, 5}, FfPlanImage(2, 5, "MEM5", 0, {SimBytes{1}}));
    sim.WrongAckFor([](const SimBytes& frame) { return frame[1] == '|'; }, 1000);
    Refresh();

    EXPECT_EQ(Tree(), nullptr);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(FindIn().GetCount(), 0);
    EXPECT_EQ(m_app->m_bConnected.load(), 1);
    EXPECT_TRUE(Enabled(Dlg::IDC_REFRESH));
    for (int id : {Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_FALSE(Enabled(id)) << id;
    // One box: what the read said, then the command's failure text.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Error during upload: possible loss of data!!\n\n"
                                                    "Instrument doesn't respond. Test instrument connection"});
}

TEST_F(FileManagerSimulatorTest, Model34InstrumentToPcWritesChannelFilesThatReopenEqual) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);
    EnterFindIn(2);
    SelectAll();
    const std::string target = m_folders.Folder().File("copy");
    CopyInto(target);

    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Upload succesfully!"});
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(target)) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"MEM0.chn", "MEM1.chn", "MEM4.chn"}));
    for (int entry = 0; entry < List().GetItemCount(); ++entry) {
        auto* record = reinterpret_cast<CProgram*>(List().GetItemData(entry));
        const CString name = List().GetItemText(entry, 0).Trim();
        SCOPED_TRACE(name.GetString());
        CProgramDoc reopened;
        reopened.m_bAutoDelete = FALSE;
        ASSERT_EQ(reopened.LoadFromFile((target + "/" + name.GetString() + ".chn").c_str()), 1);
        ExpectSameRows(reopened.GetWorkingCopy(), record);
    }
    EXPECT_EQ(m_app->m_nModelCode, 34);
}

// Into a folder named in the user's language; each file names itself without the folder (the
// folder would tell whoever gets the file where the user keeps documents).
TEST_F(FileManagerSimulatorTest, Model34InstrumentToPcIntoAFolderNamedInAnyLanguageStoresOnlyFileNames) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);
    EnterFindIn(2);
    SelectAll();
    const std::string parent = m_folders.Documents() + "/Документы";
    ASSERT_TRUE(std::filesystem::create_directory(parent));
    const std::string target = parent + "/Ж копия";
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        dialog.m_chosen = {AfxPathFromOs(target)};
        dialog.m_ofn.nFilterIndex = 1;
        return static_cast<int>(IDOK);
    });

    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Upload succesfully!"});
    ASSERT_TRUE(std::filesystem::is_directory(target));
    for (const char* name : {"MEM0", "MEM1", "MEM4"}) {
        SCOPED_TRACE(name);
        const std::string path = target + "/" + name + ".chn";
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find(m_folders.Folder().Path()), std::string::npos) << "no folder of the user";
        EXPECT_EQ(bytes.find("Документы"), std::string::npos);
        // Nor a folder's characters the code page lacks, kept escaped: 0x81 and their UTF-8
        // bytes (0x81 alone can be a byte of the record's time).
        for (const char* escaped : {"\x81Ж", "\x81Д"}) EXPECT_EQ(bytes.find(escaped), std::string::npos);
        // The stored path: the archive's string (length, then the text) and its flag.
        EXPECT_NE(bytes.find(std::string("\x08") + name + ".chn" + std::string("\x01\x00\x00\x00", 4)), std::string::npos);
        CProgramDoc reopened;
        reopened.m_bAutoDelete = FALSE;
        EXPECT_EQ(reopened.LoadFromFile(AfxPathFromOs(path)), 1);
    }
}

TEST_F(FileManagerSimulatorTest, Model34LinkLostWhileTheBarShowsEmptiesListAndCombo) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);
    EnterFindIn(2);
    Click(0);
    ASSERT_NE(m_app->m_pMonitorThread, nullptr);

    // The meter stops answering: Get Screen finds it silent and closes the link.
    sim.SilenceNext(1000);
    Command(ID_GET_SCREEN);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Instrument doesn't respond. Test instrument connection"});
    ASSERT_EQ(m_app->m_bConnected.load(), 0);

    ASSERT_TRUE(DeliverPostedUntil([&] { return List().GetItemCount() == 0; }));
    EXPECT_EQ(FindIn().GetCount(), 0);
    EXPECT_EQ(Tree(), nullptr);
    for (int id : {Dlg::IDC_REFRESH, Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) EXPECT_FALSE(Enabled(id)) << id;
    // Nothing the form held names the freed tree.
    AfxClickDlgButton(m_form, Dlg::IDC_OPEN);
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    EXPECT_TRUE(RecordWindows().empty());
}

TEST_F(FileManagerSimulatorTest, Model34ConnectWhileTheListShowsFilesEmptiesItFirst) {
    CSimFixedFrame sim(Model34());
    PutMemoryPlans(sim);
    ConnectFixedFrame(sim);
    EnterFindIn(2);
    Click(1);
    ASSERT_EQ(List().GetItemCount(), 3);

    Command(ID_CONNECT_INSTRUMENT);

    ASSERT_EQ(m_app->m_bConnected.load(), 1);
    EXPECT_EQ(Tree(), nullptr) << "the tree of the meter connected before";
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(FindIn().GetCount(), 0);
    // The buttons reach no freed node (ASan watches).
    for (int id : {Dlg::IDC_OPEN, Dlg::IDC_TO_PC, Dlg::IDC_DELETE}) AfxClickDlgButton(m_form, id);
    EXPECT_TRUE(RecordWindows().empty());
    Refresh();
    EXPECT_EQ(FindInTexts().size(), 5u);
    EnterFindIn(2);
    EXPECT_EQ(Names(), (std::vector<CString>{"MEM0", "MEM1", "MEM4"}));
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
}

// ---- Model 59 ---------------------------------------------------------------------------------

SimBytes LfMemoryPlan(BYTE index, const std::string& name) {
    SimBytes file = LfFileImage(2, index, 40 + 32, name);
    file[33] = 1;
    file[40] = 37;
    return file;
}

// A logger of one record (48-byte header: the count at 37, the group's text at 38).
SimBytes LfLogger(BYTE index, const std::string& name, const std::string& group) {
    SimBytes file = LfFileImage(3, index, 48 + 63, name);
    file[37] = 1;
    const SimBytes text = LfText(group.substr(0, 8));
    std::copy(text.begin(), text.end(), file.begin() + 38);
    return file;
}

// Where each frame of a sub-command stands in the simulator's log.
std::vector<size_t> Positions(CSimLengthFramed& sim, BYTE command, size_t from, int parameter = -1) {
    std::vector<size_t> at;
    const std::vector<SimBytes> frames = sim.Log().Frames();
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].size() > 3 && frames[i][3] == command && (parameter < 0 || (frames[i].size() > 4 && frames[i][4] == parameter)))
            at.push_back(i);
    return at;
}

TEST_F(FileManagerSimulatorTest, Model59LoggerGroupsAreDeletedWholeAndThresholdsAreRefused) {
    CSimLengthFramed sim(CSimLfIdentity(59));
    sim.Files().Put({3, 0}, LfLogger(0, "LOGA", "GRP A"));
    sim.Files().Put({19, 0}, LfText("detail A"));
    sim.Files().Put({3, 1}, LfLogger(1, "LOGB", "GRP B"));
    ConnectLengthFramed(sim);

    EXPECT_EQ(m_form->GetWindowText(), "Read File...");
    EXPECT_EQ(FindInTexts(), (std::vector<CString>{"Instrument Files", "Ch.Plan", "Mem. Plan", "Autoscan", "Logger",
                                                   "Spectrum", "Threshold"}));
    EXPECT_TRUE(m_form->GetDlgItem(Dlg::IDC_UNIT)->IsWindowVisible());

    // Threshold files cannot be opened here.
    EnterFindIn(6);
    ASSERT_GT(List().GetItemCount(), 0);
    Click(0, TRUE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"To be defined!"});
    EXPECT_TRUE(RecordWindows().empty());

    // A record inside a group cannot be deleted alone.
    EnterFindIn(4);
    EXPECT_EQ(Names(), (std::vector<CString>{"GRP A", "GRP B"}));
    Click(0, TRUE);
    EXPECT_EQ(Names(), std::vector<CString>{"LOGA"});
    Click(0);
    EXPECT_FALSE(Enabled(Dlg::IDC_DELETE));

    // The group is: the question names all its branches, and the meter loses it.
    EnterFindIn(4);
    Click(0);
    EXPECT_TRUE(Enabled(Dlg::IDC_DELETE));
    m_boxes.Answer(IDYES);
    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
    ASSERT_EQ(m_boxes.Texts().size(), 2u);
    EXPECT_EQ(m_boxes.Texts()[1], "Are you sure to delete all branches of GRP A on your " + m_app->m_strModelName + " ? ");
    EXPECT_EQ(Names(), std::vector<CString>{"GRP B"});
    EXPECT_FALSE(sim.Files().Get({3, 0}).has_value());
    EXPECT_FALSE(sim.Files().Get({19, 0}).has_value());
    EXPECT_TRUE(sim.Files().Get({3, 1}).has_value());
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);
}

TEST_F(FileManagerSimulatorTest, Model59YesToAllSendsTheRefreshKeyOnlyAfterTheLastErase) {
    CSimLengthFramed sim(CSimLfIdentity(59));
    for (BYTE index : {0, 1, 2}) sim.Files().Put({2, index}, LfMemoryPlan(index, "MEM" + std::to_string(index)));
    ConnectLengthFramed(sim);
    EnterFindIn(2);
    ASSERT_EQ(Names(), (std::vector<CString>{"MEM0", "MEM1", "MEM2"}));
    SelectAll();
    const size_t before = sim.Log().Frames().size();
    AnswerDeleteChoices({8});  // Yes to All

    AfxClickDlgButton(m_form, Dlg::IDC_DELETE);

    const std::vector<size_t> erases = Positions(sim, kLfEraseCommand, before);
    const std::vector<size_t> keys = Positions(sim, kLfKeyCommand, before, kLfRefreshKeySent);
    const std::vector<size_t> directories = Positions(sim, kLfDirectoryCommand, before);
    ASSERT_EQ(erases.size(), 3u);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_GT(directories[0], erases.back());
    EXPECT_GT(keys[0], directories[0]);
    EXPECT_TRUE(Names().empty());
    for (BYTE index : {0, 1, 2}) EXPECT_FALSE(sim.Files().Get({2, index}).has_value()) << int(index);
    EXPECT_EQ(m_app->m_bLastItemOfBatchErase, 1);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
}

// The loggers of a building on a meter answering a hardware revision: the logger opens whole in
// its window, and Instrument -> PC writes files that open again equal, whatever the meter
// answered (0, as older firmware does, a realistic one, or one no stored table can hold).
class LoggerRevisionTest : public FileManagerSimulatorTest, public testing::WithParamInterface<int> {
protected:
    // The records of the first logger group, as the list shows them.
    std::vector<CProgram*> GroupRecords() {
        std::vector<CProgram*> records;
        EnterFindIn(4);
        Click(0, TRUE);
        for (int i = 0; i < List().GetItemCount(); ++i) records.push_back(reinterpret_cast<CProgram*>(List().GetItemData(i)));
        return records;
    }
};

TEST_P(LoggerRevisionTest, ALoggerOpensWholeAndItsFilesOpenAgainEqual) {
    CSimLfIdentity identity(59);
    identity.revision = static_cast<BYTE>(GetParam());
    CSimLengthFramed sim(identity);
    SimLfPutBuildingLoggers(sim);
    ConnectLengthFramed(sim);
    EnterFindIn(4);
    ASSERT_EQ(Names().size(), 2u) << "the two logger groups";

    // Open: the window shows the logger's rows.
    const std::vector<CProgram*> records = GroupRecords();
    ASSERT_FALSE(records.empty());
    Click(0, TRUE);
    ASSERT_EQ(RecordWindows().size(), 1u);
    ExpectSameRows(RecordWindows()[0]->GetWorkingCopy(), records[0]);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    RecordWindows()[0]->OnCloseDocument();
    AfxProcessEvents();

    // Instrument -> PC of the group, and each file opened again.
    EnterFindIn(4);
    Click(0);
    const std::string target = m_folders.Folder().File("loggers");
    CopyInto(target);
    AfxClickDlgButton(m_form, Dlg::IDC_TO_PC);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Upload succesfully!"});
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(target)) written.push_back(entry.path().string());
    ASSERT_EQ(written.size(), records.size());
    for (const std::string& path : written) {
        SCOPED_TRACE(path);
        CProgramDoc reopened;
        reopened.m_bAutoDelete = FALSE;
        ASSERT_EQ(reopened.LoadFromFile(path.c_str()), 1);
        CProgram* copy = reopened.GetWorkingCopy();
        ASSERT_NE(copy, nullptr);
        const auto same = std::find_if(records.begin(), records.end(), [&](CProgram* record) {
            return record->GetName().Trim() == copy->GetName().Trim();
        });
        ASSERT_NE(same, records.end());
        ExpectSameRows(copy, *same);
    }
    // As File > Open does it: a window, no message.
    m_boxes.Clear();
    CDocument* opened = m_app->OpenDocumentFile(written.front().c_str());
    EXPECT_NE(opened, nullptr);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
}

INSTANTIATE_TEST_SUITE_P(Revisions, LoggerRevisionTest, testing::Values(0, 150, 7),
                         [](const testing::TestParamInfo<int>& info) { return "Revision" + std::to_string(info.param); });

// A logger file that does not load (cut short) is said once; no question follows about a
// window that never showed, and the file stays out of the recent list.
TEST_P(LoggerRevisionTest, AFileThatDoesNotOpenIsSaidOnceAndNotRemembered) {
    CSimLfIdentity identity(59);
    identity.revision = static_cast<BYTE>(GetParam());
    CSimLengthFramed sim(identity);
    SimLfPutBuildingLoggers(sim);
    ConnectLengthFramed(sim);
    const std::vector<CProgram*> records = GroupRecords();
    ASSERT_FALSE(records.empty());
    const std::string path = m_folders.Folder().File("cut.chn");
    ASSERT_EQ(m_frame->OpenInstrumentFile(records[0], 1, CString(path.c_str())), 1);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    const int remembered = m_app->GetRecentFileList() ? m_app->GetRecentFileList()->GetCount() : 0;
    m_boxes.Clear();

    EXPECT_EQ(m_app->OpenDocumentFile(path.c_str()), nullptr);

    EXPECT_EQ(m_boxes.Texts().size(), 1u) << testing::PrintToString(m_boxes.Texts());
    EXPECT_TRUE(RecordWindows().empty());
    ASSERT_NE(m_app->GetRecentFileList(), nullptr);
    EXPECT_EQ(m_app->GetRecentFileList()->GetCount(), remembered);
    for (int i = 0; i < m_app->GetRecentFileList()->GetCount(); ++i)
        EXPECT_EQ((*m_app->GetRecentFileList())[i].Find("cut.chn"), -1);
}

// ---- The line lost, the meter silent or refusing during a transfer -------------------------

// Model 34 unplugged from USB, the pseudo-terminal of model 37, model 59, the KELVO2 (model 11)
// or the ZK9K (model 10) hung up, when the frame of the case arrives (the meter takes it, its
// answer never comes); or the meter stays and from that frame on answers nothing, or garbles:
// model 34 answers the case's frames with a wrong acknowledgement, models 37 and 59 begin every
// answer of the transfer with a wrong byte, the KELVO2 and the ZK9K refuse (a NAK for every
// acknowledgement); the ZK9K has no logger folder. Every exchange of the file
// manager ends with exactly one message, nothing after it called done: the loss first where the
// line went, then the command's failure text. The meter is read back: a refresh leaves it as it
// was, a delete took the file whose erase reached it. Instrument -> PC writes what the refresh
// read and sends nothing: the line is pulled while its folder is asked for (kToPcTreeGone: the
// question lasts until the lost link took the tree), and its own text follows the loss.
enum class FmTransfer { kRefresh, kLoggerRefresh, kDelete, kToPc, kToPcTreeGone };

enum class FmFamily { kUsb34, kBridge37, kBridge59, kKelvo2, kZk9k };

struct FmCutCase {
    const char* name;
    FmFamily family;
    FmTransfer transfer;
    int command;        // the frame's command byte; -1: the first frame of the transfer
    enum Fault { kLineCut, kSilent, kGarbage } fault = kLineCut;
    bool erased = true;  // a delete's erase reached the meter
    const char* said = "";  // what the failing step said before the failure text, the meter still there
};

void PrintTo(const FmCutCase& c, std::ostream* os) { *os << c.name; }

constexpr char kNoAnswer[] = "Instrument doesn't respond. Test instrument connection";
constexpr char kUploadLost[] = "Error during upload: possible loss of data!!\n\n";
// A KELVO2's erase that failed tells why before the command's text.
constexpr char kKelvo2EraseSilent[] = "Instrument not responding\n\n";
constexpr char kKelvo2EraseRefused[] = "Comunication Error\n\n";
// A control-byte meter's read that failed: the upload warning, then why.
constexpr char kUploadLostSilent[] = "Error during upload: possible loss of data!!\n\nInstrument not responding\n\n";
constexpr char kUploadLostRefused[] = "Error during upload: possible loss of data!!\n\nComunication Error\n\n";
// Not the answer's start byte 08: a NAK.
constexpr BYTE kLfRefusedStart = 0x15;

std::vector<std::pair<BYTE, BYTE>> HeldKeys(const CSimItemStore& items) {
    std::vector<std::pair<BYTE, BYTE>> held;
    for (const CSimItemKey& key : items.List()) held.emplace_back(key.category, key.number);
    std::sort(held.begin(), held.end());
    return held;
}

// The ZK9K's standard plans (1, n) whose header is still where the meter keeps plan n; an erase
// leaves the directory to the meter's next listing and clears the plan's memory.
constexpr WORD kZk9kStandardBase = 0x0100;
constexpr WORD kZk9kPlanSize = 800;

WORD Zk9kPlanAt(BYTE number) { return static_cast<WORD>(kZk9kStandardBase + number * kZk9kPlanSize); }

std::vector<std::pair<BYTE, BYTE>> HeldKeys(const CSimZk9& sim, const std::map<BYTE, SimBytes>& headers) {
    std::vector<std::pair<BYTE, BYTE>> held;
    for (const auto& [number, header] : headers)
        if (sim.PlanMemory(Zk9kPlanAt(number), header.size()) == header) held.emplace_back(1, number);
    return held;
}

// A ZK9K standard plan's header where the meter keeps plan `number`.
void PutZk9kStandardPlan(CSimZk9& sim, std::map<BYTE, SimBytes>& headers, BYTE number, const char* name) {
    headers[number] = Zk9PlanHeader(name, 1);
    sim.SetPlanMemory(Zk9kPlanAt(number), headers[number]);
}

class FileManagerLineCutTest : public FileManagerSimulatorTest, public testing::WithParamInterface<FmCutCase> {
protected:
    // The fault comes as the case's frame arrives: the meter takes it, its answer never comes
    // (or comes refused).
    void CutAt(CSimDevice& sim, const FmCutCase& c, std::function<void()> pull) {
        const size_t at = c.family == FmFamily::kBridge37 || c.family == FmFamily::kBridge59 ? 3 : 1;
        const int command = c.command;
        auto pick = [at, command](const SimBytes& frame) {
            return command < 0 || (frame.size() > at && frame[at] == command);
        };
        if (c.fault == FmCutCase::kGarbage) {
            sim.OnFrame(pick, 1, [this] { m_cut = true; });
            if (auto* fixedFrame = dynamic_cast<CSimFixedFrame*>(&sim))
                fixedFrame->WrongAckFor(pick, 1000000);
            else if (auto* lengthFramed = dynamic_cast<CSimLengthFramed*>(&sim))
                lengthFramed->WrongStartNext(1000000, kLfRefusedStart);
            else
                sim.RelayFaultFrom(pick, 1, CSimDevice::Relay::Nak);
            return;
        }
        if (c.fault == FmCutCase::kSilent) {
            sim.OnFrame(pick, 1, [this] { m_cut = true; });
            sim.RelayFaultFrom(pick, 1, CSimDevice::Relay::Silence);
            return;
        }
        sim.DropLineAt(pick, 1, [this, pull] {
            m_cut = true;
            pull();
        });
    }
    // The transfer as the user starts it.
    void Run(const FmCutCase& c) {
        switch (c.transfer) {
            case FmTransfer::kRefresh: Refresh(); break;
            case FmTransfer::kLoggerRefresh: m_frame->LoadInstrumentFileList(); break;
            case FmTransfer::kDelete:
                m_boxes.Answer(IDYES);
                AfxClickDlgButton(m_form, Dlg::IDC_DELETE);
                break;
            case FmTransfer::kToPc:
            case FmTransfer::kToPcTreeGone: AfxClickDlgButton(m_form, Dlg::IDC_TO_PC); break;
        }
        AfxProcessEvents();
    }

    // The question of a Delete, asked before the cut, then one message: the loss where the line
    // went, else what the steps said, then the command's failure text; no window opened.
    void ExpectOneFailure(const FmCutCase& c, const CString& lost) {
        EXPECT_TRUE(m_cut) << "the line was never cut";
        std::vector<CString> told = m_boxes.Texts();
        if (c.transfer == FmTransfer::kDelete && !told.empty()) told.erase(told.begin());
        ASSERT_EQ(told.size(), 1u) << testing::PrintToString(m_boxes.Texts());
        EXPECT_EQ(told[0], c.fault == FmCutCase::kLineCut ? lost + "\n\n" + kNoAnswer : CString(c.said) + kNoAnswer);
        EXPECT_TRUE(RecordWindows().empty());
    }
    // Instrument -> PC of the entry selected (the plan listed first). The copy writes what the
    // refresh read and asks the meter nothing: a meter fallen silent or garbling its answers
    // changes nothing of it. The line lost while the folder is asked for is held: the copy ends
    // in one box, the loss first, then its own text, true for what the PC holds: the file whole,
    // or, when the loss took the tree (and the selection with it), nothing copied and no folder
    // left.
    void CopyToPcAfterFault(const FmCutCase& c, const std::function<void()>& pull, const CString& lost) {
        ASSERT_EQ(List().GetSelectedCount(), 1u);
        const std::string copy = m_folders.Folder().File("copy");
        const bool treeGone = c.transfer == FmTransfer::kToPcTreeGone;
        AfxSetFileDialogHook([&](CFileDialog& dialog) {
            if (c.fault == FmCutCase::kLineCut) {
                pull();
                EXPECT_TRUE(DeliverPostedUntil([&] { return AfxLinkLostInCommand() && (Tree() == nullptr) == treeGone; }))
                    << "the loss was never told";
                EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
            }
            dialog.m_chosen = {CString(copy.c_str())};
            dialog.m_ofn.nFilterIndex = 1;
            return static_cast<int>(IDOK);
        });

        Run(c);

        EXPECT_FALSE(m_cut) << "the copy asked the meter";
        const CString copied = treeGone ? "Error during upload: possible loss of data!!\n UpLoad is aborted" : "Upload succesfully!";
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{c.fault == FmCutCase::kLineCut ? lost + "\n\n" + copied : copied});
        if (treeGone) {
            EXPECT_FALSE(std::filesystem::exists(copy)) << "a folder for nothing";
            return;
        }
        std::vector<std::filesystem::path> written;
        for (const auto& entry : std::filesystem::directory_iterator(copy)) written.push_back(entry.path());
        ASSERT_EQ(written.size(), 1u);
        CProgramDoc reopened;
        reopened.m_bAutoDelete = FALSE;
        ASSERT_EQ(reopened.LoadFromFile(written[0].c_str()), 1);
        ExpectSameRows(reopened.GetWorkingCopy(), reinterpret_cast<CProgram*>(List().GetItemData(0)));
    }

    std::atomic<bool> m_cut{false};
};

TEST_P(FileManagerLineCutTest, EndsWithOneMessageAndNeverSuccess) {
    const FmCutCase& c = GetParam();
    CSimFixedFrame fixedFrame(Model34());
    const bool lengthFramedFamily = c.family == FmFamily::kBridge37 || c.family == FmFamily::kBridge59;
    const int lengthFramedModel = c.family == FmFamily::kBridge37 ? 37 : 59;
    CSimLengthFramed lengthFramed{CSimLfIdentity(lengthFramedModel)};
    CSimKelvo2 kelvo2(Kelvo2IdentityOf(11));
    CSimZk9 zk9k(Zk9kIdentity());
    std::map<BYTE, SimBytes> zk9kHeaders;
    CSimDevice& sim = lengthFramedFamily               ? static_cast<CSimDevice&>(lengthFramed)
                      : c.family == FmFamily::kKelvo2 ? static_cast<CSimDevice&>(kelvo2)
                      : c.family == FmFamily::kZk9k   ? static_cast<CSimDevice&>(zk9k)
                                                      : fixedFrame;
    const auto heldNow = [&] {
        switch (c.family) {
            case FmFamily::kBridge37:
            case FmFamily::kBridge59: return HeldKeys(lengthFramed.Files());
            case FmFamily::kKelvo2: return HeldKeys(kelvo2.Items());
            case FmFamily::kZk9k: return HeldKeys(zk9k, zk9kHeaders);
            case FmFamily::kUsb34: break;
        }
        return HeldKeys(fixedFrame.Items());
    };
    // The plan listed first, the one a delete takes.
    std::pair<BYTE, BYTE> first{2, 0};
    CString lost;
    std::function<void()> pull;
    if (lengthFramedFamily) {
        for (BYTE index : {0, 1}) lengthFramed.Files().Put({2, index}, LfMemoryPlan(index, "MEM" + std::to_string(index)));
        SimLfPutBuildingLoggers(lengthFramed);
        CSimPtyFace& face = lengthFramed.AttachPty();
        ConnectThroughBridge(*m_app, m_folders, lengthFramedModel, kBridgeVendor,
                             lengthFramedModel == 37 ? kModel37Bridge : kModel59Bridge, face.PortName().str());
        ASSERT_EQ(m_app->m_nModelCode, lengthFramedModel);
        ASSERT_NO_FATAL_FAILURE(ShowFileManager());
        lost = "Connection lost: the serial device " + m_app->m_pSerialPort->GetPortName() +
               " is no longer available. The port has been closed.";
        pull = [&face] { face.Peer().Hangup(); };
    } else if (c.family == FmFamily::kKelvo2) {
        kelvo2.Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
        kelvo2.Items().Put({1, 5}, Kelvo2PlanImage(5, "PLAN B", {0, 0}));
        kelvo2.SetDirectoryDelay(0);
        CSimPtyFace& face = kelvo2.AttachPty();
        OpenPortAsConnected(*m_app, face.PortName());
        Command(ID_SEARCH_INSTRUMENT_TYPE);
        ASSERT_EQ(m_app->m_nModelCode, 11);
        // The search asked in the other families' ways first.
        kelvo2.Log().TakeErrors();
        ASSERT_NO_FATAL_FAILURE(ShowFileManager());
        lost = "Connection lost: the serial device " + m_app->m_pSerialPort->GetPortName() +
               " is no longer available. The port has been closed.";
        pull = [&face] { face.Peer().Hangup(); };
        first = {1, 2};
    } else if (c.family == FmFamily::kZk9k) {
        zk9k.SetDirectory(SimBytes{1, 2, 1, 4});
        PutZk9kStandardPlan(zk9k, zk9kHeaders, 2, "SECOND");
        PutZk9kStandardPlan(zk9k, zk9kHeaders, 4, "FOURTH");
        CSimPtyFace& face = zk9k.AttachPty();
        OpenPortAsConnected(*m_app, face.PortName());
        m_app->m_serialPort.ChangeBaudRate(9600);
        ASSERT_TRUE(m_app->CreateInstrument(10));
        ASSERT_NO_FATAL_FAILURE(ShowFileManager());
        lost = "Connection lost: the serial device " + m_app->m_pSerialPort->GetPortName() +
               " is no longer available. The port has been closed.";
        pull = [&face] { face.Peer().Hangup(); };
        first = {1, 2};
    } else {
        PutMemoryPlans(fixedFrame);
        CSimHidFace& face = fixedFrame.AttachHid(m_hid, "/dev/hidraw-ff", kFfVendor, FfProductIdOf(34));
        Command(ID_CONNECT_INSTRUMENT);
        ASSERT_EQ(m_app->m_nModelCode, 34);
        ASSERT_NO_FATAL_FAILURE(ShowFileManager());
        lost = "Connection lost: the USB instrument /dev/hidraw-ff is no longer available. The link has been closed.";
        pull = [&face] { face.Device().Vanish(); };
    }
    if (c.transfer != FmTransfer::kLoggerRefresh) {
        // The ZK9K keeps its plans in the folder "Standard".
        EnterFindIn(c.family == FmFamily::kZk9k ? 1 : 2);
        Click(0);
    }
    if (c.transfer == FmTransfer::kRefresh) {
        // The meter gained a plan: the refresh reads its memory again.
        fixedFrame.Items().Put({2, 5}, FfPlanImage(2, 5, "MEM5", 0, {SimBytes{1}}));
        lengthFramed.Files().Put({2, 5}, LfMemoryPlan(5, "MEM5"));
        kelvo2.Items().Put({1, 7}, Kelvo2PlanImage(7, "PLAN C", {0}));
        zk9k.SetDirectory(SimBytes{1, 2, 1, 4, 1, 6});
        PutZk9kStandardPlan(zk9k, zk9kHeaders, 6, "SIXTH");
    }
    std::vector<std::pair<BYTE, BYTE>> held = heldNow();
    // The frame of the erase reaches the meter whatever happens to its answer.
    if (c.transfer == FmTransfer::kDelete && c.erased)
        held.erase(std::find(held.begin(), held.end(), first));
    m_boxes.Clear();
    CutAt(sim, c, pull);
    if (c.transfer == FmTransfer::kToPc || c.transfer == FmTransfer::kToPcTreeGone) {
        CopyToPcAfterFault(c, pull, lost);
    } else {
        Run(c);
        ExpectOneFailure(c, lost);
    }
    EXPECT_EQ(heldNow(), held) << "what the meter holds";
    AfxSetModalDialogHook(nullptr);
    if (m_app->m_pSerialPort != nullptr) m_app->m_pSerialPort->Close();
    m_app->CreateInstrument(kNoModel);
    sim.Log().TakeErrors();
    sim.Detach();
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FileManagerLineCutTest,
    testing::Values(FmCutCase{"Model34Refresh", FmFamily::kUsb34, FmTransfer::kRefresh, '|'},
                    FmCutCase{"Model34LoggerRefresh", FmFamily::kUsb34, FmTransfer::kLoggerRefresh, -1},
                    FmCutCase{"Model34Delete", FmFamily::kUsb34, FmTransfer::kDelete, '}'},
                    FmCutCase{"Model59Refresh", FmFamily::kBridge59, FmTransfer::kRefresh, -1},
                    FmCutCase{"Model59LoggerRefresh", FmFamily::kBridge59, FmTransfer::kLoggerRefresh, -1},
                    FmCutCase{"Model59Delete", FmFamily::kBridge59, FmTransfer::kDelete, kLfEraseCommand},
                    FmCutCase{"SilentAtModel34Refresh", FmFamily::kUsb34, FmTransfer::kRefresh, '|', FmCutCase::kSilent, true, kUploadLost},
                    FmCutCase{"SilentAtModel34LoggerRefresh", FmFamily::kUsb34, FmTransfer::kLoggerRefresh, -1, FmCutCase::kSilent},
                    FmCutCase{"SilentAtModel34Delete", FmFamily::kUsb34, FmTransfer::kDelete, '}', FmCutCase::kSilent},
                    FmCutCase{"SilentAtModel59Refresh", FmFamily::kBridge59, FmTransfer::kRefresh, -1, FmCutCase::kSilent, true, kUploadLost},
                    FmCutCase{"SilentAtModel59LoggerRefresh", FmFamily::kBridge59, FmTransfer::kLoggerRefresh, -1, FmCutCase::kSilent},
                    FmCutCase{"SilentAtModel59Delete", FmFamily::kBridge59, FmTransfer::kDelete, kLfEraseCommand, FmCutCase::kSilent},
                    FmCutCase{"GarbageAtModel34Refresh", FmFamily::kUsb34, FmTransfer::kRefresh, '|', FmCutCase::kGarbage, true, kUploadLost},
                    FmCutCase{"GarbageAtModel34LoggerRefresh", FmFamily::kUsb34, FmTransfer::kLoggerRefresh, -1, FmCutCase::kGarbage},
                    FmCutCase{"GarbageAtModel34Delete", FmFamily::kUsb34, FmTransfer::kDelete, '}', FmCutCase::kGarbage},
                    FmCutCase{"GarbageAtModel59Refresh", FmFamily::kBridge59, FmTransfer::kRefresh, -1, FmCutCase::kGarbage, true, kUploadLost},
                    FmCutCase{"GarbageAtModel59LoggerRefresh", FmFamily::kBridge59, FmTransfer::kLoggerRefresh, -1, FmCutCase::kGarbage},
                    FmCutCase{"GarbageAtModel59Delete", FmFamily::kBridge59, FmTransfer::kDelete, -1, FmCutCase::kGarbage},
                    FmCutCase{"Kelvo2Refresh", FmFamily::kKelvo2, FmTransfer::kRefresh, '{'},
                    FmCutCase{"Kelvo2LoggerRefresh", FmFamily::kKelvo2, FmTransfer::kLoggerRefresh, -1},
                    FmCutCase{"Kelvo2Delete", FmFamily::kKelvo2, FmTransfer::kDelete, '}'},
                    FmCutCase{"SilentAtKelvo2Refresh", FmFamily::kKelvo2, FmTransfer::kRefresh, '{', FmCutCase::kSilent, true, kUploadLostSilent},
                    FmCutCase{"SilentAtKelvo2LoggerRefresh", FmFamily::kKelvo2, FmTransfer::kLoggerRefresh, -1, FmCutCase::kSilent},
                    FmCutCase{"SilentAtKelvo2Delete", FmFamily::kKelvo2, FmTransfer::kDelete, '}', FmCutCase::kSilent, true, kKelvo2EraseSilent},
                    FmCutCase{"RefusedAtKelvo2Refresh", FmFamily::kKelvo2, FmTransfer::kRefresh, '{', FmCutCase::kGarbage, true, kUploadLostRefused},
                    FmCutCase{"RefusedAtKelvo2LoggerRefresh", FmFamily::kKelvo2, FmTransfer::kLoggerRefresh, -1, FmCutCase::kGarbage},
                    FmCutCase{"RefusedAtKelvo2Delete", FmFamily::kKelvo2, FmTransfer::kDelete, '}', FmCutCase::kGarbage, true, kKelvo2EraseRefused},
                    FmCutCase{"Model37Refresh", FmFamily::kBridge37, FmTransfer::kRefresh, -1},
                    FmCutCase{"Model37LoggerRefresh", FmFamily::kBridge37, FmTransfer::kLoggerRefresh, -1},
                    FmCutCase{"Model37Delete", FmFamily::kBridge37, FmTransfer::kDelete, kLfEraseCommand},
                    FmCutCase{"SilentAtModel37Refresh", FmFamily::kBridge37, FmTransfer::kRefresh, -1, FmCutCase::kSilent, true, kUploadLost},
                    FmCutCase{"SilentAtModel37LoggerRefresh", FmFamily::kBridge37, FmTransfer::kLoggerRefresh, -1, FmCutCase::kSilent},
                    FmCutCase{"SilentAtModel37Delete", FmFamily::kBridge37, FmTransfer::kDelete, kLfEraseCommand, FmCutCase::kSilent},
                    FmCutCase{"GarbageAtModel37Refresh", FmFamily::kBridge37, FmTransfer::kRefresh, -1, FmCutCase::kGarbage, true, kUploadLost},
                    FmCutCase{"GarbageAtModel37LoggerRefresh", FmFamily::kBridge37, FmTransfer::kLoggerRefresh, -1, FmCutCase::kGarbage},
                    FmCutCase{"GarbageAtModel37Delete", FmFamily::kBridge37, FmTransfer::kDelete, -1, FmCutCase::kGarbage},
                    FmCutCase{"Zk9kRefresh", FmFamily::kZk9k, FmTransfer::kRefresh, 0x84},
                    FmCutCase{"Zk9kDelete", FmFamily::kZk9k, FmTransfer::kDelete, 'g'},
                    FmCutCase{"SilentAtZk9kRefresh", FmFamily::kZk9k, FmTransfer::kRefresh, 0x84, FmCutCase::kSilent, true,
                              kUploadLostSilent},
                    FmCutCase{"SilentAtZk9kDelete", FmFamily::kZk9k, FmTransfer::kDelete, 'g', FmCutCase::kSilent},
                    FmCutCase{"RefusedAtZk9kRefresh", FmFamily::kZk9k, FmTransfer::kRefresh, 0x84, FmCutCase::kGarbage, true,
                              kUploadLostRefused},
                    FmCutCase{"RefusedAtZk9kDelete", FmFamily::kZk9k, FmTransfer::kDelete, 'g', FmCutCase::kGarbage},
                    FmCutCase{"Model34ToPc", FmFamily::kUsb34, FmTransfer::kToPc, -1, FmCutCase::kLineCut},
                    FmCutCase{"SilentAtModel34ToPc", FmFamily::kUsb34, FmTransfer::kToPc, -1, FmCutCase::kSilent},
                    FmCutCase{"GarbageAtModel34ToPc", FmFamily::kUsb34, FmTransfer::kToPc, -1, FmCutCase::kGarbage},
                    FmCutCase{"Model59ToPc", FmFamily::kBridge59, FmTransfer::kToPc, -1, FmCutCase::kLineCut},
                    FmCutCase{"SilentAtModel59ToPc", FmFamily::kBridge59, FmTransfer::kToPc, -1, FmCutCase::kSilent},
                    FmCutCase{"GarbageAtModel59ToPc", FmFamily::kBridge59, FmTransfer::kToPc, -1, FmCutCase::kGarbage},
                    FmCutCase{"Kelvo2ToPc", FmFamily::kKelvo2, FmTransfer::kToPc, -1, FmCutCase::kLineCut},
                    FmCutCase{"SilentAtKelvo2ToPc", FmFamily::kKelvo2, FmTransfer::kToPc, -1, FmCutCase::kSilent},
                    FmCutCase{"RefusedAtKelvo2ToPc", FmFamily::kKelvo2, FmTransfer::kToPc, -1, FmCutCase::kGarbage},
                    FmCutCase{"Model37ToPc", FmFamily::kBridge37, FmTransfer::kToPc, -1, FmCutCase::kLineCut},
                    FmCutCase{"SilentAtModel37ToPc", FmFamily::kBridge37, FmTransfer::kToPc, -1, FmCutCase::kSilent},
                    FmCutCase{"GarbageAtModel37ToPc", FmFamily::kBridge37, FmTransfer::kToPc, -1, FmCutCase::kGarbage},
                    FmCutCase{"Zk9kToPc", FmFamily::kZk9k, FmTransfer::kToPc, -1, FmCutCase::kLineCut},
                    FmCutCase{"SilentAtZk9kToPc", FmFamily::kZk9k, FmTransfer::kToPc, -1, FmCutCase::kSilent},
                    FmCutCase{"RefusedAtZk9kToPc", FmFamily::kZk9k, FmTransfer::kToPc, -1, FmCutCase::kGarbage},
                    FmCutCase{"Model59ToPcTreeGone", FmFamily::kBridge59, FmTransfer::kToPcTreeGone, -1},
                    FmCutCase{"Model37ToPcTreeGone", FmFamily::kBridge37, FmTransfer::kToPcTreeGone, -1}),
    [](const testing::TestParamInfo<FmCutCase>& info) { return std::string(info.param.name); });

// ---- Model 11 (the meter the real program's trial connects to) --------------------------------

TEST_F(FileManagerSimulatorTest, Model11ListsItsPlansAndADoubleClickOpensOne) {
    CSimKelvo2 sim(Kelvo2IdentityOf(11));
    sim.Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
    sim.Items().Put({1, 5}, Kelvo2PlanImage(5, "PLAN B", {0, 0}));
    // Nothing on the automatic clock sends a timed answer: the listing comes at once (the
    // program looks only after its own two-second pause).
    sim.SetDirectoryDelay(0);
    OpenPortAsConnected(*m_app, sim.AttachPty().PortName());
    Command(ID_SEARCH_INSTRUMENT_TYPE);
    ASSERT_EQ(m_app->m_nModelCode, 11);
    // The search asked in the other families' ways first.
    sim.Log().TakeErrors();
    ShowFileManager();

    EXPECT_EQ(FindInTexts(), (std::vector<CString>{"Instrument Files", "Country", "Plans", "Logger", "Spectrum", "Ingress"}));
    EnterFindIn(2);
    EXPECT_EQ(Names(), (std::vector<CString>{"PLAN A", "PLAN B"}));
    EXPECT_EQ(Column(2), (std::vector<CString>{"3", "2"}));
    Click(0, TRUE);
    const std::vector<CPlanRecordDoc*> windows = RecordWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_NE(windows[0]->GetWorkingCopy(), nullptr);
    EXPECT_EQ(windows[0]->GetWorkingCopy()->GetCount(), 3);
    m_app->m_serialPort.Close();
}

}  // namespace
