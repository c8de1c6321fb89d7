// Upgrade Firmware of the main frame and of the link view, by command id: the file chooser and
// dialog 199 answered by hooks, instruments of the test's own class made by the factory for the
// models the tests use, the port on a pseudo-terminal listed by a fake sysfs tree, and the
// readiness polls on the virtual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "firmware/boot_kernel.h"
#include "firmware/firmware_package.h"
#include "instruments/earlier/earlier_boot_test_support.h"
#include "instruments/earlier/zk9_instrument.h"
#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/map_walk.h"
#include "link/model_table.h"
#include "link/upgrade_firmware_dialog.h"
#include "link/usb_link.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/test_support.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_instrument.h"
#include "testing/fake_tty_tree.h"
#include "testing/kernel_folders.h"
#include "testing/pty_peer.h"
#include "testing/sim_cable_meter.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_nid_board.h"
#include "testing/sim_zk4j.h"
#include "testing/sim_zk9_boot.h"
#include "testing/srec_info_verdict.h"
#include "testing/srecord_lines.h"
#include "testing/virtual_clock.h"
#include "views/link/orvane_view.h"

namespace {

// What the instruments of the test's class were asked, and what they answer.
struct Journal {
    std::vector<std::string> calls;
    int extractAnswer = 1;
    BOOL checkAnswer = TRUE;
    BOOL portOpenAtCheck = FALSE;
    int sequenceAnswer = 1;
    std::vector<BOOL> readyAnswers;  // DetectBootMode's answers in turn; FALSE once used up
    std::vector<uint64_t> readyAtMs;
    BOOL identifyAnswer = FALSE;
    BOOL usbOpens = TRUE;
    BOOL bootAnswer = FALSE;
    CString extractPath;
    int extractPacked = -1;
    int baudAtRun = 0;
    BOOL portOpenAtRun = FALSE;
    std::function<void()> onRun;
};

class CUpgradeMeter : public CFakeInstrument {
public:
    CUpgradeMeter(int code, Journal& journal, CSerialPortEx* port) : CFakeInstrument(code), m_journal(journal) {
        m_pPort = port;
    }
    BOOL Identify() override { return Note("Identify", m_journal.identifyAnswer); }
    BOOL OpenUsbLink() override { return Note("OpenUsbLink", m_journal.usbOpens); }
    BOOL DetectBootMode() override {
        m_journal.readyAtMs.push_back(GetClock().NowMs());
        const size_t asked = m_journal.readyAtMs.size();
        return Note("DetectBootMode", asked <= m_journal.readyAnswers.size() ? m_journal.readyAnswers[asked - 1] : FALSE);
    }
    int BootCommandL(BYTE answer) override { return Note("BootCommandL", answer == 'B' && m_journal.bootAnswer); }
    int BootCommandC(BYTE answer) override { return Note("BootCommandC", answer == 'B' && m_journal.bootAnswer); }
    int ExtractFirmwarePackage(const CString& path, int packed) override {
        m_journal.extractPath = path;
        m_journal.extractPacked = packed;
        return Note("ExtractFirmwarePackage", m_journal.extractAnswer);
    }
    BOOL CheckFirmwarePackage(const CString&, int) override {
        m_journal.portOpenAtCheck = m_pPort && m_pPort->IsOpen();
        return Note("CheckFirmwarePackage", m_journal.checkAnswer);
    }
    int RunUpgradeSequence() override {
        if (m_pPort) {
            m_pPort->GetBaudRate(&m_journal.baudAtRun);
            m_journal.portOpenAtRun = m_pPort->IsOpen();
        }
        if (m_journal.onRun) m_journal.onRun();
        return Note("RunUpgradeSequence", m_journal.sequenceAnswer);
    }
    int RemoveWorkFiles(const char*) override { return Note("RemoveWorkFiles", 1); }
    int PromptExitBootMode() override { return Note("PromptExitBootMode", 0); }
    // The test's class sends no kernel of the program's.
    BOOL PrepareUpgradeFiles() override { return TRUE; }

private:
    int Note(const char* op, int answer) {
        m_journal.calls.emplace_back(op);
        return answer;
    }
    Journal& m_journal;
};

// The test's class stands for the models given while the registration lives.
class CMeterRegistration {
public:
    CMeterRegistration(std::initializer_list<int> codes, Journal& journal, BOOL usb = FALSE) {
        for (int code : codes) {
            m_previous.emplace_back(code, RegisterInstrumentClass(code, [code, &journal, usb](CSerialPortEx* port) {
                auto* meter = new CUpgradeMeter(code, journal, port);
                meter->m_bUsbCapable = usb;
                return static_cast<CInstrument*>(meter);
            }));
        }
    }
    ~CMeterRegistration() {
        for (auto& [code, constructor] : m_previous) RegisterInstrumentClass(code, constructor);
    }

private:
    std::vector<std::pair<int, InstrumentConstructor>> m_previous;
};

const CString kFirmwareFilter(
    "Firmware Files (*.vrn)|*.vrn|Motorola Files (*.a37)|*.a37|Motorola Files (*.mot)|*.mot|All Files (*.*)|*.*||");

// The upgrade's ".vrn" header for a tag (its body is never read by the test's class).
std::string Header(const std::string& tag) {
    return tag + std::string(tag.size() < 8 ? 8 - tag.size() : 0, ' ') + "\r\nSECOND  \r\n1.05\r\nnone\r\n2B\r\n";
}

class UpgradeCommandTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        const CFakeTtyTree noPortsYet(Sysfs());
        SetDefaultLinkRoots(Sysfs().c_str(), Devices().c_str());
    }

    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->m_bConnected = 0;
        m_app->CreateInstrument(kNoModel);
        SetDefaultLinkRoots(CString(), CString());
        RunningShellTest::TearDown();
    }

    std::string Sysfs() const { return m_folders.Folder().File("sys"); }
    std::string Devices() const { return m_folders.Folder().File("dev"); }

    // The pseudo-terminal listed as the port ttyACM0 of the fake tree (position 0 of the lists).
    void PlugPort() {
        ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, m_peer.PortName().str()));
    }

    std::string Firmware(const std::string& name, const std::string& content) {
        const std::string path = m_folders.Folder().File(name.c_str());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Upgrade Firmware chosen with the file; the dialog, when it comes, is answered by the hook
    // (none: Close).
    void Upgrade(const std::string& path, std::function<void(CUpgradeFirmwareDlg&)> user = nullptr) {
        AfxSetFileDialogHook([this, path](CFileDialog& box) {
            m_filter = box.m_strFilter;
            m_proposed = box.m_strFileName;
            // As the dialog gives a name the system spells in UTF-8.
            box.m_chosen = {AfxPathFromOs(path)};
            return IDOK;
        });
        AfxSetModalDialogHook([this, user](CDialog& d) {
            auto* dialog = dynamic_cast<CUpgradeFirmwareDlg*>(&d);
            ASSERT_NE(dialog, nullptr);
            ++m_dialogs;
            m_preselected = CUpgradeFirmwareDlg::ModelAt(
                CUpgradeFirmwareDlg::IndexOfPosition(dialog->m_comboModel.GetCurSel()));
            if (user) user(*dialog);
            else AfxClickDlgButton(dialog, IDCANCEL);
        });
        Command(ID_UPGRADE_FIRMWARE);
    }

    // The user's choice: the model's entry and the first port, then Upgrade.
    static std::function<void(CUpgradeFirmwareDlg&)> Choose(int modelCode) {
        return [modelCode](CUpgradeFirmwareDlg& d) {
            AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL,
                               CUpgradeFirmwareDlg::PositionOfIndex(CUpgradeFirmwareDlg::IndexOfModel(modelCode)));
            AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_COM_PORT, 0);
            AfxClickDlgButton(&d, IDOK);
        };
    }

    int CountCalls(const std::string& op) const {
        int count = 0;
        for (const std::string& call : m_journal.calls) count += call == op;
        return count;
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CPtyPeer m_peer;
    Journal m_journal;
    CString m_filter;
    CString m_proposed;
    int m_dialogs = 0;
    int m_preselected = -1;
};

const CString kSuccess("** PROGRAMMING SUCCESFULL **");

TEST_F(UpgradeCommandTest, OffersTheFirmwareFilesAndRemembersTheLastOne) {
    const std::string path = Firmware("first.mot", "S9030000FC\r\n");
    Upgrade(path);
    EXPECT_EQ(m_filter, kFirmwareFilter);
    EXPECT_TRUE(m_proposed.IsEmpty());
    Upgrade(path);
    EXPECT_EQ(m_proposed, CString(path.c_str())) << "the file of the last upgrade is proposed";
    EXPECT_TRUE(IsEnabled(ID_UPGRADE_FIRMWARE));
}

TEST_F(UpgradeCommandTest, ATagNotInTheTableFallsBackToTheLastUpgradeModel) {
    const std::string path = Firmware("strange.vrn", Header("NOSUCH"));
    Upgrade(path);
    EXPECT_EQ(m_preselected, 1) << "no model remembered: model 1";
    CProfile::Instance().WriteProfileInt("Device Settings", "Setting", 6);
    Upgrade(path);
    EXPECT_EQ(m_preselected, 6);
    EXPECT_EQ(m_dialogs, 2);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(UpgradeCommandTest, AKnownTagPreselectsItsModel) {
    Upgrade(Firmware("zk4j.vrn", Header("zk4j")));
    EXPECT_EQ(m_preselected, 6);
}

TEST_F(UpgradeCommandTest, CloseLeavesThePortAndTheProfileAsTheyWere) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    m_app->CreateInstrument(6);
    OpenPortAsConnected(*m_app, m_peer.PortName());
    CProfile::Instance().WriteProfileInt("Port Settings", "Port", 0);
    CProfile::Instance().WriteProfileInt("Device Settings", "Setting", 6);
    Upgrade(Firmware("zk4j.vrn", Header("ZK4J")));
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_TRUE(m_journal.calls.empty());
    EXPECT_FALSE(m_app->m_serialPort.IsOpen()) << "the link was closed before the dialog";
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Port Settings", "Port", -1), 0u);
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Device Settings", "Setting", -1), 6u);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A manual model through the dialog: the chosen port at the model's speed, the model checked,
// the package and the sequence run, the link closed, the report.
TEST_F(UpgradeCommandTest, AManualModelIsProgrammedOnTheChosenPort) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    CString modelPane, connectionPane;
    m_journal.onRun = [&] {
        CStatusBar& bar = m_frame->GetStatusBar();
        modelPane = bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_MODEL));
        connectionPane = bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_CONNECTION));
    };
    const std::string path = Firmware("zk4j.vrn", Header("ZK4J"));
    Upgrade(path, Choose(6));

    EXPECT_EQ(m_journal.calls, (std::vector<std::string>{"CheckFirmwarePackage", "DetectBootMode", "DetectBootMode",
                                                         "DetectBootMode", "DetectBootMode", "ExtractFirmwarePackage",
                                                         "RunUpgradeSequence", "RemoveWorkFiles",
                                                         "PromptExitBootMode"}));
    EXPECT_EQ(m_journal.extractPath, CString(path.c_str()));
    EXPECT_EQ(m_journal.extractPacked, 1);
    EXPECT_TRUE(m_journal.portOpenAtRun);
    EXPECT_EQ(m_journal.baudAtRun, 38400);
    EXPECT_EQ(modelPane, CString("ZK4J"));
    EXPECT_EQ(connectionPane, CString("CONNECT " + Devices() + "/ttyACM0"));
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts().back().Find("Default Settings after FW Upgrade:"), 0);
    EXPECT_EQ(m_boxes.Texts().back().Find("Ofdm measure"), -1) << "model 6 has no OFDM line";
    EXPECT_EQ(m_boxes.Texts().back().Right(kSuccess.GetLength()), kSuccess);
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_TRUE(m_app->m_serialPort.GetPortName().IsEmpty());
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Device Settings", "Setting", 0), 6u);
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Port Settings", "Port", -1), 0u);
}

TEST_F(UpgradeCommandTest, Model25IsDrivenAt115200Baud) {
    PlugPort();
    CMeterRegistration models({25}, m_journal);
    Upgrade(Firmware("kelvo6.vrn", Header("KELVO6")), Choose(25));
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1);
    EXPECT_EQ(m_journal.baudAtRun, 115200);
}

// The readiness polls on the virtual clock: an instrument that answers at once is not waited
// for; one that never answers costs 1.5 s and then 3 s.
TEST_F(UpgradeCommandTest, TheReadinessPollsWaitOnlyForAnInstrumentThatIsNotReady) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    m_journal.readyAnswers = {TRUE, TRUE};
    const std::string path = Firmware("zk4j.vrn", Header("ZK4J"));
    Upgrade(path, Choose(6));
    ASSERT_EQ(m_journal.readyAtMs.size(), 2u);
    EXPECT_EQ(m_journal.readyAtMs[1] - m_journal.readyAtMs[0], 0u);

    m_journal = Journal{};
    Upgrade(path, Choose(6));
    ASSERT_EQ(m_journal.readyAtMs.size(), 4u);
    EXPECT_EQ(m_journal.readyAtMs[1] - m_journal.readyAtMs[0], 1500u);
    EXPECT_EQ(m_journal.readyAtMs[2] - m_journal.readyAtMs[1], 1500u);
    EXPECT_EQ(m_journal.readyAtMs[3] - m_journal.readyAtMs[2], 1500u);
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1) << "the answers decide nothing";
}

struct ModelCheckCase {
    const char* name;
    int chosen;       // the instrument's model, chosen in the dialog
    const char* tag;  // the file's
    const char* refusal;  // null: programmed
};

class UpgradeModelCheck : public UpgradeCommandTest, public testing::WithParamInterface<ModelCheckCase> {};

TEST_P(UpgradeModelCheck, TheFilesModelMustBeTheInstruments) {
    const ModelCheckCase& c = GetParam();
    PlugPort();
    CMeterRegistration models({c.chosen}, m_journal);
    Upgrade(Firmware("package.vrn", Header(c.tag)), Choose(c.chosen));
    if (c.refusal) {
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(c.refusal)});
        EXPECT_EQ(CountCalls("ExtractFirmwarePackage"), 0);
    } else {
        EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1);
        ASSERT_FALSE(m_boxes.Texts().empty());
        EXPECT_EQ(m_boxes.Texts().back().Right(kSuccess.GetLength()), kSuccess);
    }
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(m_app->m_bConnected, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, UpgradeModelCheck,
    testing::Values(ModelCheckCase{"ZK8JTakesTheSharedTag", 9, "ZK7/8J", nullptr},
                    ModelCheckCase{"ZK7JTakesItsTag", 8, "ZK7/8J", nullptr},
                    ModelCheckCase{"KELVO3TakesTheSharedTag", 12, "KELVO2/3", nullptr},
                    ModelCheckCase{"KELVO3RefusesGZE5", 12, "GZE5", "Cannot download GZE5 firmware on KELVO3 instrument!"},
                    ModelCheckCase{"ZK4JRefusesZK9", 6, "ZK9", "Cannot download ZK9 firmware on ZK4J instrument!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeCommandTest, AMotorolaFileIsNeverRefusedByTheModelCheck) {
    PlugPort();
    CMeterRegistration models({12}, m_journal);
    m_app->CreateInstrument(6);
    const std::string path = Firmware("image.mot", "S9030000FC\r\n");
    Upgrade(path, Choose(12));
    EXPECT_EQ(m_preselected, 6) << "a file without header is meant for the current model";
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1);
    EXPECT_EQ(m_journal.extractPacked, 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kSuccess}) << "model 12 reports the success line alone";
}

TEST_F(UpgradeCommandTest, APortThatDoesNotOpenCannotConnect) {
    CMeterRegistration models({6}, m_journal);
    Upgrade(Firmware("zk4j.vrn", Header("ZK4J")), Choose(6));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Cannot connect Port")});
    // Only the package's own check, made before the port was tried.
    EXPECT_EQ(m_journal.calls, std::vector<std::string>{"CheckFirmwarePackage"});
    EXPECT_EQ(m_app->m_bConnected, 0);
}

TEST_F(UpgradeCommandTest, AFailedProgrammingRunReportsNoSuccess) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    m_journal.sequenceAnswer = 0;
    Upgrade(Firmware("zk4j.vrn", Header("ZK4J")), Choose(6));
    EXPECT_EQ(CountCalls("RemoveWorkFiles"), 1);
    EXPECT_EQ(CountCalls("PromptExitBootMode"), 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
}

TEST_F(UpgradeCommandTest, APackageThatIsNotExtractedIsNotProgrammed) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    m_journal.extractAnswer = 0;
    Upgrade(Firmware("zk4j.vrn", Header("ZK4J")), Choose(6));
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 0);
    EXPECT_EQ(CountCalls("RemoveWorkFiles"), 0);
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
}

// The package's own check runs once the model is known and before the port is opened or the
// meter polled, on both roads: a manual model's (after dialog 199) and an automatic model's
// (before it connects by itself). A package it refuses ends the command there.
TEST_F(UpgradeCommandTest, ThePackageIsCheckedBeforeThePortIsOpened) {
    PlugPort();
    CMeterRegistration manual({6}, m_journal);
    CMeterRegistration automatic({38}, m_journal, TRUE);
    for (const bool whole : {true, false}) {
        for (const auto& [file, chosen] : {std::pair{Header("ZK4J"), 6}, std::pair{Header("ZV13"), 0}}) {
            SCOPED_TRACE(file + (whole ? " whole" : " refused"));
            m_journal = Journal{};
            m_journal.identifyAnswer = TRUE;
            m_journal.checkAnswer = whole ? TRUE : FALSE;
            Upgrade(Firmware("package.vrn", file), chosen ? Choose(chosen) : nullptr);
            ASSERT_FALSE(m_journal.calls.empty());
            EXPECT_EQ(m_journal.calls.front(), "CheckFirmwarePackage");
            EXPECT_FALSE(m_journal.portOpenAtCheck);
            EXPECT_EQ(CountCalls("ExtractFirmwarePackage"), whole ? 1 : 0);
            if (!whole) {
                EXPECT_EQ(m_journal.calls.size(), 1u) << "nothing after the refusal";
            }
            EXPECT_FALSE(m_app->m_serialPort.IsOpen());
            m_app->m_bConnected = 0;
        }
    }
}

// A pipe or a folder chosen as the package is named at once: nothing waits on the pipe's other
// end, no dialog, no port, no meter asked.
TEST_F(UpgradeCommandTest, AFolderOrAPipeChosenAsThePackageIsNamedAtOnce) {
    PlugPort();
    CMeterRegistration models({38}, m_journal, TRUE);
    const std::string pipe = m_folders.Folder().File("package.vrn");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = m_folders.Folder().File("folder.vrn");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {pipe, folder}) {
        SCOPED_TRACE(path);
        m_journal = Journal{};
        m_boxes.Clear();
        Upgrade(path);
        EXPECT_EQ(m_dialogs, 0);
        EXPECT_TRUE(m_journal.calls.empty());
        EXPECT_FALSE(m_app->m_serialPort.IsOpen());
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<CString>{CString("Not a file (a folder, a pipe or a device): ") + AfxPathFromOs(path) + "."});
    }
}

// An automatic model connects without the dialog; model 38's result 5 says that its
// multistream board was not flashed.
TEST_F(UpgradeCommandTest, AnAutomaticModelConnectsByItselfAndModel38ReportsItsBoard) {
    CMeterRegistration models({38}, m_journal, TRUE);
    m_journal.identifyAnswer = TRUE;
    m_journal.sequenceAnswer = 5;
    Upgrade(Firmware("zv13.vrn", Header("ZV13")));
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{CString("Multistream Board Flash Upgrading Failure!\nProgramming Flash is aborted")});
}

TEST_F(UpgradeCommandTest, AnAutomaticModelThatDoesNotAnswerGoesThroughTheDialog) {
    CMeterRegistration models({38}, m_journal, TRUE);
    m_journal.usbOpens = FALSE;
    Upgrade(Firmware("zv13.vrn", Header("ZV13")));
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_preselected, 38);
    EXPECT_EQ(m_app->m_nModelCode, 0) << "the model before the command (none) is current again";
    EXPECT_EQ(CountCalls("ExtractFirmwarePackage"), 0);
}

// A model found by its USB-serial bridge, whose instrument sits in its boot loader: the
// application does not identify, the boot loader answers 'B' to the first probe.
TEST_F(UpgradeCommandTest, ABridgeModelInItsBootLoaderIsFoundByTheProbeWithoutTheDialog) {
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 483, 9916, m_peer.PortName().str()));
    CMeterRegistration models({51}, m_journal);
    m_journal.bootAnswer = TRUE;
    Upgrade(Firmware("bjvr.vrn", Header("BJVREU")));
    EXPECT_EQ(m_dialogs, 0);
    const auto probe = std::find(m_journal.calls.begin(), m_journal.calls.end(), "BootCommandL");
    ASSERT_NE(probe, m_journal.calls.end());
    EXPECT_EQ(*std::prev(probe), "Identify") << "the probe follows the identification that failed";
    EXPECT_EQ(*std::next(probe), "DetectBootMode") << "the readiness polls follow the probe that answered";
    EXPECT_EQ(CountCalls("BootCommandC"), 0);
    EXPECT_EQ(CountCalls("RunUpgradeSequence"), 1);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Power on the meter to activate FW\n") + kSuccess});
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
}

// Neither the application nor a boot loader answers: the automatic connection gives up silently,
// the dialog comes, and the connection through it ends with one message; no port stays open.
TEST_F(UpgradeCommandTest, ABridgeModelThatAnswersNoProbeCannotConnectAndLeavesNoPortOpen) {
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 483, 9916, m_peer.PortName().str()));
    CMeterRegistration models({51}, m_journal);
    Upgrade(Firmware("bjvr.vrn", Header("BJVREU")), [](CUpgradeFirmwareDlg& d) { AfxClickDlgButton(&d, IDOK); });
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_preselected, 51);
    // Each connection: the identification, then both probes (model 51 has the second).
    ASSERT_GE(m_journal.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(m_journal.calls.end() - 3, m_journal.calls.end()),
              (std::vector<std::string>{"Identify", "BootCommandL", "BootCommandC"}));
    EXPECT_EQ(CountCalls("BootCommandL"), 2);
    EXPECT_EQ(CountCalls("BootCommandC"), 2);
    EXPECT_EQ(CountCalls("DetectBootMode"), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Cannot connect Port")});
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(m_app->m_bConnected, 0);
}

struct ReportCase {
    const char* name;
    int model;
    const char* begins;  // the text before the success line; "" for none
    bool ofdm;
};

class UpgradeReportText : public UpgradeCommandTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(UpgradeReportText, DependsOnTheModel) {
    const ReportCase& c = GetParam();
    m_app->m_nModelCode = c.model;
    const CString text = m_frame->GetUpgradeReportText();
    m_app->m_nModelCode = 0;
    EXPECT_EQ(text.Find(c.begins), 0) << text.str();
    EXPECT_EQ(text.Right(kSuccess.GetLength()), kSuccess);
    const CString ofdm("Ofdm measure............: Demodulated\n\n");
    const int ofdmAt = text.GetLength() - kSuccess.GetLength() - ofdm.GetLength();
    EXPECT_EQ(text.Find(ofdm), c.ofdm ? ofdmAt : -1) << text.str();
}

INSTANTIATE_TEST_SUITE_P(
    Models, UpgradeReportText,
    testing::Values(ReportCase{"ZK4J", 6, "Default Settings after FW Upgrade:\n\nUnit", false},
                    ReportCase{"ZK7J", 8, "Default Settings after FW Upgrade:\n\nUnit", true},
                    ReportCase{"ZV31J", 29, "Default Settings after FW Upgrade:\n\nUnit", true},
                    ReportCase{"ZX52", 18, "Power on the meter to activate FW\n** PROGRAMMING", false},
                    ReportCase{"Model1001", 1001, "Power on the meter to activate FW\n", false},
                    ReportCase{"KELVO6", 25, "** PROGRAMMING SUCCESFULL **", false},
                    ReportCase{"GXE2", 3, "** PROGRAMMING SUCCESFULL **", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The link view's own command: the dialog's model and port, the port opened and left open.
TEST_F(UpgradeCommandTest, TheLinkViewsCommandProgramsTheChosenModelOnTheChosenPort) {
    PlugPort();
    CMeterRegistration models({6}, m_journal);
    COrvaneView* view = m_frame->OpenCaptureView(0);
    ASSERT_NE(view, nullptr);
    const std::string path = Firmware("zk4j.vrn", Header("ZK4J"));
    AfxSetFileDialogHook([&](CFileDialog& box) {
        m_filter = box.m_strFilter;
        box.m_chosen = {CString(path.c_str())};
        return IDOK;
    });
    AfxSetModalDialogHook([&](CDialog& d) {
        ++m_dialogs;
        Choose(6)(dynamic_cast<CUpgradeFirmwareDlg&>(d));
    });
    view->OnCmdMsg(ID_UPGRADE_FIRMWARE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(m_filter, kFirmwareFilter);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_journal.calls, (std::vector<std::string>{"CheckFirmwarePackage", "ExtractFirmwarePackage",
                                                         "RunUpgradeSequence", "RemoveWorkFiles",
                                                         "PromptExitBootMode"}));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kSuccess});
    EXPECT_EQ(m_app->m_nModelCode, 6);
    EXPECT_TRUE(m_app->m_serialPort.IsOpen()) << "the view's upgrade leaves the link open";
    EXPECT_EQ(m_app->m_bConnected, 1);
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        if (CDocument* doc = child->GetActiveDocument()) doc->SetModifiedFlag(FALSE);
}

// A GXE2 whose kernel is not installed, or is of another length, on a meter in boot mode: Upgrade
// Firmware names the file and stops before the port is opened, with that message alone: no
// "Synchronizing meter" poll, no boot-mode question, no reminder to leave boot mode, and the
// meter was sent nothing.
TEST_F(UpgradeCommandTest, AGxe2KernelMissingOrWrongIsRefusedBeforeThePortIsOpened) {
    const struct {
        const char* name;
        size_t length;  // 0: not installed
        const char* says;
    } cases[] = {{"Missing", 0, "is not installed"}, {"OneByteShort", 2123, "must be 2124 bytes"}};
    CSimBoot meter;
    // Its answers come at their time: once the frame is through the wire.
    meter.DeliverOnTheClock();
    ASSERT_TRUE(StartEarlierBoot(meter, 3));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, meter.AttachPty().PortName().str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKernelFolders scratch;
        if (c.length) scratch.Install(kKernelGze2, 7, c.length);
        m_boxes.Clear();
        const std::map<uint32_t, SimBytes> pages = EarlierPages(32);
        const std::string records = EarlierPackage(pages);
        Upgrade(Firmware("gxe2.vrn", "GXE2    \r\nSECOND  \r\n2.07\r\n  none  \r\n" + SimVrnChecksum(records) + "\r\n" +
                                         records),
                Choose(3));
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_NE(m_boxes.Texts()[0].Find("gze2.kernel"), -1) << m_boxes.Texts()[0].str();
        EXPECT_NE(m_boxes.Texts()[0].Find(c.says), -1) << m_boxes.Texts()[0].str();
        EXPECT_FALSE(m_app->m_serialPort.IsOpen());
        EXPECT_EQ(m_app->m_bConnected, 0);
        EXPECT_TRUE(meter.Log().Entries(CSimFrameLog::Kind::Received).empty());
        EXPECT_FALSE(scratch.WorkFolderLeft());
    }
}

// The older serial meters upgraded with Upgrade Firmware: a package damaged in any way the file
// alone shows, or a kernel missing or of another length, is refused with exactly one message and
// the simulated meter is sent nothing (no kernel, no page); the good package arrives byte for
// byte.
struct DamagedPackageModel {
    const char* name;
    int code;
    const char* tag;
    size_t page;
    const char* kernelFile;
    size_t kernelLength;
    const char* exitPrompt;
};

enum class PackageDamage {
    None,
    DataByteFlipped,
    LineChecksumWrong,
    Oversized,
    KernelMissing,
    KernelShort,
    // Judged by what the file holds:
    HeaderUnderAnotherName,  // the good package named ".mot": read with its header, programmed
    NonAsciiFolder,          // the good package in "~/Téléchargements": programmed
    NothingToProgram,
    RecordOutsideTheFlash,
    NoEndRecord,
    RecordsAfterTheEnd,
    AnAddressGivenTwoValues,
    // One grammar for every line:
    RecordsBehindABlankLineAfterTheEnd,  // the end record moved up, a blank line, the rest
    TypeDigitS1ToS5,
    TypeDigitS1ToS0,
    TypeDigitS1ToSq,
    WrongCountRecord,
    RecordStraddlingTheFlashEnd,  // an S2 record of 32 bytes at 0x1FFF0, the processor flash ending at 0x20000
};

struct DamagedPackageCase {
    DamagedPackageModel model;
    const char* damageName;
    PackageDamage damage;
};
void PrintTo(const DamagedPackageCase& c, std::ostream* os) { *os << c.model.name << " " << c.damageName; }

// What the refusal of a file that breaks the S-record grammar says (the header's five lines are
// counted; the first data record is the sixth).
const std::map<PackageDamage, const char*> kGrammarRefusals = {
    {PackageDamage::NoEndRecord, "The file has no end record (S7, S8 or S9): the file may be cut."},
    {PackageDamage::RecordsBehindABlankLineAfterTheEnd, "Line 9: records or text follow the end record"},
    {PackageDamage::TypeDigitS1ToS5, "Line 7: the record's count does not match its length or its type."},
    {PackageDamage::TypeDigitS1ToS0, "Line 7: a header record (S0) may stand only at the start of the file."},
    {PackageDamage::TypeDigitS1ToSq, "Line 7: \"Sq\" is no type of S-record."},
    {PackageDamage::WrongCountRecord, ": the count record says 6 data records; the file has "},
};

const DamagedPackageModel kDamagedPackageModels[] = {
    {"GXE2", 3, "GXE2", 32, "gze2.kernel", 2124, "Remember to exit from boot mode"},
    {"KELVO2", 11, "KELVO2/3", 32, "gze2.kernel", 2124, "Remember to exit from boot mode and reset the meter"},
    {"XZV7", 4, "XZV7", 128, "kelvo4.kernel", 1120, "Remember to exit from boot mode"},
};

std::vector<DamagedPackageCase> DamagedPackageCases() {
    const std::pair<const char*, PackageDamage> damages[] = {
        {"Good", PackageDamage::None},
        {"DataByteFlipped", PackageDamage::DataByteFlipped},
        {"LineChecksumWrong", PackageDamage::LineChecksumWrong},
        {"Oversized", PackageDamage::Oversized},
        {"KernelMissing", PackageDamage::KernelMissing},
        {"KernelShort", PackageDamage::KernelShort},
        {"HeaderUnderAnotherName", PackageDamage::HeaderUnderAnotherName},
        {"NonAsciiFolder", PackageDamage::NonAsciiFolder},
        {"NothingToProgram", PackageDamage::NothingToProgram},
        {"RecordOutsideTheFlash", PackageDamage::RecordOutsideTheFlash},
        {"NoEndRecord", PackageDamage::NoEndRecord},
        {"RecordsAfterTheEnd", PackageDamage::RecordsAfterTheEnd},
        {"AnAddressGivenTwoValues", PackageDamage::AnAddressGivenTwoValues},
        {"RecordsBehindABlankLineAfterTheEnd", PackageDamage::RecordsBehindABlankLineAfterTheEnd},
        {"TypeDigitS1ToS5", PackageDamage::TypeDigitS1ToS5},
        {"TypeDigitS1ToS0", PackageDamage::TypeDigitS1ToS0},
        {"TypeDigitS1ToSq", PackageDamage::TypeDigitS1ToSq},
        {"WrongCountRecord", PackageDamage::WrongCountRecord},
        {"RecordStraddlingTheFlashEnd", PackageDamage::RecordStraddlingTheFlashEnd},
    };
    std::vector<DamagedPackageCase> cases;
    for (const DamagedPackageModel& model : kDamagedPackageModels)
        for (const auto& [name, damage] : damages) cases.push_back({model, name, damage});
    return cases;
}

class DamagedPackageUpgrade : public UpgradeCommandTest, public ::testing::WithParamInterface<DamagedPackageCase> {};

TEST_P(DamagedPackageUpgrade, IsRefusedBeforeTheMeterIsSentAnything) {
    const DamagedPackageCase& c = GetParam();
    CKernelFolders scratch;
    CSimBoot meter;
    // Its answers come at their time: once the frame is through the wire.
    meter.DeliverOnTheClock();
    ASSERT_TRUE(StartEarlierBoot(meter, c.model.code));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, meter.AttachPty().PortName().str()));
    if (c.damage != PackageDamage::KernelMissing) {
        const SimBytes kernel = PlaceholderKernel(c.model.kernelLength - (c.damage == PackageDamage::KernelShort ? 1 : 0));
        std::ofstream(scratch.Installed() / c.model.kernelFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(kernel.data()), static_cast<std::streamsize>(kernel.size()));
    }
    const std::map<uint32_t, SimBytes> pages = EarlierPages(c.model.page);
    std::string records = EarlierPackage(pages);
    const size_t endRecord = records.size() - kSimSRecordEnd.size();
    // Changes the header's checksum is worked out over: only what the change is about is wrong.
    if (c.damage == PackageDamage::NothingToProgram) records = "S00600004844521B\r\n" + kSimSRecordEnd;
    // Far above any of these models' flash, where the header says there is no external image.
    if (c.damage == PackageDamage::RecordOutsideTheFlash)
        records.insert(endRecord, SimSRecordLine('2', 0xFF0000, SimBytes(16, 0x5A)));
    // Sixteen bytes of 0xAA over bytes the first record already gave.
    if (c.damage == PackageDamage::AnAddressGivenTwoValues)
        records.insert(endRecord, SimSRecordLine('1', 0x10, SimBytes(16, 0xAA)));
    // The second data record's line (the file's seventh): its type digit damaged, the header's
    // checksum worked out over what is left, as a reader that drops the line would find it right.
    const size_t secondData = records.find("\r\n") + 2;
    if (c.damage == PackageDamage::TypeDigitS1ToS5) records[secondData + 1] = '5';
    if (c.damage == PackageDamage::TypeDigitS1ToS0) records[secondData + 1] = '0';
    if (c.damage == PackageDamage::TypeDigitS1ToSq) records[secondData + 1] = 'q';
    // Six where the file has the data records it has.
    if (c.damage == PackageDamage::WrongCountRecord) records.insert(endRecord, "S5030006F6\r\n");
    if (c.damage == PackageDamage::RecordStraddlingTheFlashEnd)
        records.insert(endRecord, SimSRecordLine('2', 0x1FFF0, SimBytes(32, 0x5A)));
    // The end record behind the first data record, a blank line, then the rest: the header's
    // checksum over the records before the end, as a reader that stops there finds it.
    if (c.damage == PackageDamage::RecordsBehindABlankLineAfterTheEnd) {
        records.erase(endRecord);
        records.insert(secondData, kSimSRecordEnd + "\r\n");
    }
    // The header's checksum is of the records as written: a change made afterwards keeps it.
    const std::string tag = std::string(c.model.tag) + std::string(8 - std::strlen(c.model.tag), ' ');
    const std::string checked = c.damage == PackageDamage::RecordsBehindABlankLineAfterTheEnd
                                    ? records.substr(0, records.find(kSimSRecordEnd))
                                    : records;
    const std::string header = tag + "\r\nSECOND  \r\n2.07\r\n  none  \r\n" + SimVrnChecksum(checked) + "\r\n";
    if (c.damage == PackageDamage::NoEndRecord) records.erase(endRecord);
    if (c.damage == PackageDamage::RecordsAfterTheEnd) records += SimSRecordLine('1', 0x200, SimBytes(16, 0x11));
    // The third data pair of the second record: a byte of the first page.
    const size_t secondRecord = records.find('\n') + 1;
    const size_t dataByte = secondRecord + 8 + 2 * 2;
    if (c.damage == PackageDamage::DataByteFlipped) records[dataByte] = records[dataByte] == 'F' ? '0' : 'F';
    if (c.damage == PackageDamage::LineChecksumWrong) {
        const size_t checksum = records.find('\r', secondRecord) - 1;
        records[checksum] = records[checksum] == '0' ? '1' : '0';
    }
    std::string name = c.damage == PackageDamage::HeaderUnderAnotherName ? "package.mot" : "package.vrn";
    if (c.damage == PackageDamage::NonAsciiFolder) {
        std::filesystem::create_directory(m_folders.Folder().File("Téléchargements"));
        name = "Téléchargements/package.vrn";
    }
    const std::string path = Firmware(name, header + records);
    if (c.damage == PackageDamage::Oversized) std::filesystem::resize_file(path, (64u << 20) + 1);

    const uint64_t chosenAtMs = GetClock().NowMs();
    Upgrade(path, Choose(c.model.code));

    const bool good = c.damage == PackageDamage::None || c.damage == PackageDamage::HeaderUnderAnotherName ||
                      c.damage == PackageDamage::NonAsciiFolder;
    if (good) {
        EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Verify if you are in boot mode", c.model.exitPrompt, kSuccess}));
        const SimBytes erased(c.model.page, 0xFF);
        EXPECT_EQ(meter.Flash(0, 3 * c.model.page),
                  SimJoin({pages.at(0), erased, pages.at(static_cast<uint32_t>(2 * c.model.page))}));
        EXPECT_TRUE(meter.VerifyMismatches().empty());
        EXPECT_EQ(meter.Kernel(), PlaceholderKernel(c.model.kernelLength));
    } else {
        ASSERT_EQ(m_boxes.Texts().size(), 1u) << "exactly one message";
        const CString text = m_boxes.Texts()[0];
        if (c.damage == PackageDamage::KernelMissing || c.damage == PackageDamage::KernelShort) {
            EXPECT_NE(text.Find(c.model.kernelFile), -1) << text.str();
        } else if (c.damage == PackageDamage::Oversized) {
            EXPECT_EQ(text, "Error in File Upgrade\nThe file is 67108865 bytes long; no meter takes a firmware package "
                            "larger than 67108864 bytes (64 MB).");
        } else if (c.damage == PackageDamage::RecordOutsideTheFlash) {
            EXPECT_EQ(text.Find("Error in Memory Range Upgrade File\nLine "), 0) << text.str();
        } else if (c.damage == PackageDamage::RecordStraddlingTheFlashEnd) {
            EXPECT_EQ(text.Find("Error in Memory Range Upgrade File\nLine "), 0) << text.str();
            EXPECT_NE(text.Find("the record's bytes 0x0001FFF0 to 0x0002000F do not lie inside one flash area"), -1)
                << text.str();
        } else if (c.damage == PackageDamage::DataByteFlipped || c.damage == PackageDamage::LineChecksumWrong) {
            EXPECT_EQ(text, "Error in File Upgrade\nLine 7: the record's checksum does not match its bytes.");
        } else if (const auto said = kGrammarRefusals.find(c.damage); said != kGrammarRefusals.end()) {
            EXPECT_EQ(text.Find("Error in File Upgrade\n"), 0) << text.str();
            EXPECT_NE(text.Find(said->second), -1) << text.str();
        } else {
            EXPECT_EQ(text.Find("Error in File Upgrade\n"), 0) << text.str();
        }
        // Told from the file alone, before the port was opened or the meter polled.
        EXPECT_LT(GetClock().NowMs() - chosenAtMs, 1000u) << "the refusal waited for the meter";
        EXPECT_TRUE(meter.Log().Entries(CSimFrameLog::Kind::Received).empty()) << meter.Log().Dump();
        EXPECT_TRUE(meter.Kernel().empty());
        EXPECT_TRUE(meter.PagesWritten().empty());
        EXPECT_EQ(meter.Flash(0, 3 * c.model.page), SimBytes(3 * c.model.page, 0xFF));
    }
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_FALSE(scratch.WorkFolderLeft()) << "no work folder left";
    meter.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedPackageUpgrade, ::testing::ValuesIn(DamagedPackageCases()),
                         [](const auto& info) { return std::string(info.param.model.name) + info.param.damageName; });

// ---- Every firmware road of the program, every damage that applies to it -----------------------
//
// Each road driven as a technician drives it: Upgrade Firmware with the file, the model chosen
// where the dialog asks for one, the road's own simulated meter on the port (or behind the fake
// HID device). A damaged package is refused with exactly one message that says what is wrong with
// the file, before the port is opened: the simulator hears nothing. The S-record packages are
// srec_cat's output edited by hand, as files reach a technician; the section packages are laid
// out as the meters' package tool lays them out. Which damage applies to which road: the S-record
// grammar and the flash areas to the roads that read S-records (the section roads refuse S-record
// text as a whole); the cut sections and the cut main image to the roads that read sections.
enum class FirmwareRoad { ClassicKernel, BootLoader, Zk4j, Zk9, SerialBranch, Cable, FixedFrameUsb, LengthFramed };

enum class RoadDamage {
    RecordsBehindABlankLineAfterTheEnd,  // the end record moved up behind the third line, a blank line, the rest
    TypeDigitToS5,                       // the fifth line's type digit damaged
    TypeDigitToS0,
    TypeDigitToSq,
    WrongCountRecord,                    // srec_cat's S5 count one short
    NoEndRecord,                         // as srec_cat writes a file when not asked for an end record
    RecordStraddlingTheProcessorFlashEnd,
    RecordStraddlingTheExternalFlashEnd,
    LanguageSectionCutAfterAnEntry,      // no second entry, no closing 0xFF
    MainImageCut,                        // the file ends inside the main image
    NoneHeaderThenTheGoodPackage,        // in the same instrument object
    ExternalDataNoStepWrites,            // records with data for an external flash the meter's upgrade never writes
};

struct FirmwareRoadRow {
    const char* name;
    FirmwareRoad road;
    int model;
    uint32_t processorStart;  // S-record roads: where their images go in the processor flash
    uint32_t processorEnd;    // and its end
    uint32_t externalStart;  // and the external flash, 0 to 0 where there is none
    uint32_t externalEnd;
    const char* tag;  // the model tag of the road's ".vrn" header
};

const FirmwareRoadRow kFirmwareRoads[] = {
    {"ClassicKernel", FirmwareRoad::ClassicKernel, 11, 0, 0x20000, 0, 0, "KELVO2/3"},
    // The KELVO6's boot loader keeps its own pages, below 0x2000.
    {"BootLoader", FirmwareRoad::BootLoader, 25, 0x2000, 0x40000, 0x260000, 0x280000, "KELVO6"},
    {"Zk4j", FirmwareRoad::Zk4j, 6, 0, 0x40000, 0x260000, 0x280000, "ZK4J"},
    {"Zk9", FirmwareRoad::Zk9, 5, 0, 0x20000, 0x250000, 0x280000, "ZK9"},
    {"SerialBranch", FirmwareRoad::SerialBranch, 51, 0, 0, 0, 0, "BJVREU"},
    {"Cable", FirmwareRoad::Cable, 39, 0, 0, 0, 0, "KELVO5"},
    {"FixedFrameUsb", FirmwareRoad::FixedFrameUsb, 18, 0, 0, 0, 0, "ZX52"},
    {"LengthFramed", FirmwareRoad::LengthFramed, 37, 0, 0, 0, 0, "ZV38"},
};

const std::pair<const char*, RoadDamage> kRoadDamages[] = {
    {"RecordsBehindABlankLineAfterTheEnd", RoadDamage::RecordsBehindABlankLineAfterTheEnd},
    {"TypeDigitToS5", RoadDamage::TypeDigitToS5},
    {"TypeDigitToS0", RoadDamage::TypeDigitToS0},
    {"TypeDigitToSq", RoadDamage::TypeDigitToSq},
    {"WrongCountRecord", RoadDamage::WrongCountRecord},
    {"NoEndRecord", RoadDamage::NoEndRecord},
    {"RecordStraddlingTheProcessorFlashEnd", RoadDamage::RecordStraddlingTheProcessorFlashEnd},
    {"RecordStraddlingTheExternalFlashEnd", RoadDamage::RecordStraddlingTheExternalFlashEnd},
    {"LanguageSectionCutAfterAnEntry", RoadDamage::LanguageSectionCutAfterAnEntry},
    {"MainImageCut", RoadDamage::MainImageCut},
    {"NoneHeaderThenTheGoodPackage", RoadDamage::NoneHeaderThenTheGoodPackage},
    {"ExternalDataNoStepWrites", RoadDamage::ExternalDataNoStepWrites},
};

bool DamageApplies(const FirmwareRoadRow& road, RoadDamage damage) {
    const bool sRecords = road.processorEnd != 0;
    switch (damage) {
    case RoadDamage::LanguageSectionCutAfterAnEntry:
    case RoadDamage::MainImageCut: return !sRecords;
    case RoadDamage::RecordStraddlingTheExternalFlashEnd: return road.externalEnd != 0;
    // The header's "none" takes away the external flash, which only these roads' models have:
    // the KELVO2's has none to take, so its packages read the same under either header.
    case RoadDamage::NoneHeaderThenTheGoodPackage: return road.externalEnd != 0;
    // The KELVO6's console restarts the meter into its firmware once the processor flash is
    // verified; nothing of its upgrade sends an external page.
    case RoadDamage::ExternalDataNoStepWrites: return road.road == FirmwareRoad::BootLoader;
    default: return sRecords;
    }
}

struct FirmwareRoadCase {
    FirmwareRoadRow road;
    const char* damageName;
    RoadDamage damage;
};
void PrintTo(const FirmwareRoadCase& c, std::ostream* os) { *os << c.road.name << " " << c.damageName; }

std::vector<FirmwareRoadCase> FirmwareRoadCases() {
    std::vector<FirmwareRoadCase> cases;
    for (const FirmwareRoadRow& road : kFirmwareRoads)
        for (const auto& [name, damage] : kRoadDamages)
            if (DamageApplies(road, damage)) cases.push_back({road, name, damage});
    return cases;
}

// The processor's 256 bytes at the road's processor start and, where it has an external flash,
// 256 at that flash's start.
SimBytes RoadImage(BYTE factor, BYTE seed) {
    SimBytes bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * factor + seed);
    return bytes;
}
const SimBytes kRoadProcessorImage = RoadImage(7, 3);
const SimBytes kRoadExternalImage = RoadImage(5, 1);

// What the road's packages give its external flash: the KELVO6's upgrade writes none, so its
// packages' external records hold erased bytes, read and range-checked as any, with no page to
// send.
SimBytes RoadExternalImage(const FirmwareRoadRow& road) {
    return road.road == FirmwareRoad::BootLoader ? SimBytes(256, 0xFF) : kRoadExternalImage;
}

// srec_cat's lines (without their line ends) for the road's images, in records of 32 bytes: S0,
// the data records, S5 and, when asked, the end record.
std::vector<std::string> SrecCatRoadLines(const basetest::TempFolder& folder, const FirmwareRoadRow& road, bool withEnd,
                                          const SimBytes& externalImage = kRoadExternalImage) {
    const auto put = [&folder](const char* name, const SimBytes& bytes) {
        std::ofstream(folder.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder.File(name);
    };
    const auto offset = [](uint32_t address) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(address));
        return std::string(text);
    };
    std::string command =
        "srec_cat " + put("processor.bin", kRoadProcessorImage) + " -binary -offset " + offset(road.processorStart);
    if (road.externalEnd != 0)
        command += " " + put("external.bin", externalImage) + " -binary -offset " + offset(road.externalStart);
    command += std::string(withEnd ? " -execution-start-address 0" : "") + " -o " + folder.File("made.s19") +
               " -Motorola -Output_Block_Size 32";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream made(folder.File("made.s19"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(made, line);) lines.push_back(line);
    return lines;
}

// The header's value for the road's external flash: its start, "0x260000".
std::string RoadExternalValue(const FirmwareRoadRow& road) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%06X", static_cast<unsigned>(road.externalStart));
    return value;
}

// srec_cat's lines under the road's ".vrn" header, whose external-flash line says `external`.
std::string RoadVrn(const FirmwareRoadRow& road, const std::vector<std::string>& lines, const std::string& external) {
    std::string records;
    for (const std::string& line : lines) records += line + "\n";
    const std::string tag = road.tag;
    return tag + std::string(8 - tag.size(), ' ') + "\r\nSECOND  \r\n2.07\r\n" + external + "\r\n" +
           SimVrnChecksum(records) + "\r\n" + records;
}

// A record as a technician types it: the count, the address of the type's width, the data, the
// checksum; no line end.
std::string RoadHandRecord(char type, uint32_t address, const SimBytes& data) {
    std::string line = SimSRecordLine(type, address, data);
    return line.substr(0, line.find('\r'));
}

// The S5 record of a count: the bytes of an S1 record of no data at that address.
std::string RoadCountRecord(unsigned dataRecords) {
    std::string line = RoadHandRecord('1', dataRecords, {});
    line[1] = '5';
    return line;
}

size_t RoadCountLine(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("S5", 0) == 0) return i;
    ADD_FAILURE() << "srec_cat wrote no count record";
    return 0;
}

// A record of 32 bytes whose head lies in the flash that ends at `end` and whose tail lies past
// it, put before the count record (the count raised by one): only the flash's end is wrong.
// The refusal it earns.
std::string RoadStraddleAt(std::vector<std::string>& lines, uint32_t end) {
    const size_t count = RoadCountLine(lines);
    lines[count] = RoadCountRecord(static_cast<unsigned>(count));  // the records between S0 and S5, and this one
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(count), RoadHandRecord('2', end - 16, SimBytes(32, 0x5A)));
    char text[200];
    std::snprintf(text, sizeof text,
                  "Error in Memory Range Upgrade File\nLine %u: the record's bytes 0x%08X to 0x%08X do not lie inside one "
                  "flash area of the meter.",
                  static_cast<unsigned>(count + 1), static_cast<unsigned>(end - 16), static_cast<unsigned>(end + 15));
    return text;
}

// The S-record road's package damaged, and the refusal it earns.
std::pair<std::string, std::string> DamagedSRecordFile(const basetest::TempFolder& folder, const FirmwareRoadRow& road,
                                                       RoadDamage damage) {
    std::vector<std::string> lines =
        SrecCatRoadLines(folder, road, damage != RoadDamage::NoEndRecord,
                         damage == RoadDamage::ExternalDataNoStepWrites ? kRoadExternalImage : RoadExternalImage(road));
    const std::string grammar = "Error in File Upgrade\n";
    std::string said;
    switch (damage) {
    case RoadDamage::RecordsBehindABlankLineAfterTheEnd: {
        const std::string end = lines.back();
        lines.pop_back();
        lines.insert(lines.begin() + 3, {end, ""});
        said = grammar + "Line 6: records or text follow the end record: the end record must be the last.";
        break;
    }
    case RoadDamage::TypeDigitToS5:
        lines[4][1] = '5';
        said = grammar + "Line 5: the record's count does not match its length or its type.";
        break;
    case RoadDamage::TypeDigitToS0:
        lines[4][1] = '0';
        said = grammar + "Line 5: a header record (S0) may stand only at the start of the file.";
        break;
    case RoadDamage::TypeDigitToSq:
        lines[4][1] = 'q';
        said = grammar + "Line 5: \"Sq\" is no type of S-record.";
        break;
    case RoadDamage::WrongCountRecord: {
        const size_t count = RoadCountLine(lines);
        const unsigned data = static_cast<unsigned>(count) - 1;
        lines[count] = RoadCountRecord(data - 1);
        said = grammar + "Line " + std::to_string(count + 1) + ": the count record says " + std::to_string(data - 1) +
               " data records; the file has " + std::to_string(data) + " before it.";
        break;
    }
    case RoadDamage::NoEndRecord: said = grammar + kNoEndRecordText; break;
    case RoadDamage::RecordStraddlingTheProcessorFlashEnd: said = RoadStraddleAt(lines, road.processorEnd); break;
    case RoadDamage::RecordStraddlingTheExternalFlashEnd: said = RoadStraddleAt(lines, road.externalEnd); break;
    case RoadDamage::ExternalDataNoStepWrites: {
        // srec_cat's file as it stands: refused at its first record at the external flash's start.
        const std::string start = RoadExternalValue(road).substr(2);
        size_t first = 0;
        while (first < lines.size() && lines[first].find(start) != 4) ++first;
        char text[300];
        std::snprintf(text, sizeof text,
                      "Error in Memory Range Upgrade File\nLine %u: the record's bytes 0x%08X to 0x%08X hold data for "
                      "the meter's external flash, which its upgrade cannot program. Nothing was sent.",
                      static_cast<unsigned>(first + 1), static_cast<unsigned>(road.externalStart),
                      static_cast<unsigned>(road.externalStart + 31));
        said = text;
        break;
    }
    default: ADD_FAILURE() << "no S-record damage";
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = folder.File("package.s19");
    std::ofstream(path, std::ios::binary) << text;
    return {path, said};
}

// The section road's package (a 600-byte main image, two language entries) damaged, and the
// refusal it earns.
SimBytes SectionRoadPackage(const FirmwareRoadRow& road, bool secondLanguage) {
    const SimBytes main = fwtest::Counting(600, 5);
    SimBytes body = SimJoin({main, fwtest::Line("StartLanguagesFiles"), fwtest::LanguageRecord(1, 100)});
    if (secondLanguage) body = SimJoin({body, fwtest::LanguageRecord(2, 50), SimBytes{0xFF}});
    // The length-framed header's check byte is its boot loader's; the fixed-frame tool's is sealed.
    if (road.road == FirmwareRoad::LengthFramed)
        return SimJoin({fwtest::Header(road.tag, LfHexByte(LfTestMainCheck(main))), body});
    return fwtest::Sealed(SimJoin({fwtest::Header(road.tag), body}));
}

std::pair<SimBytes, std::string> DamagedSectionPackage(const FirmwareRoadRow& road, RoadDamage damage) {
    if (damage == RoadDamage::LanguageSectionCutAfterAnEntry)
        return {SectionRoadPackage(road, false), SectionCutText("language").GetString()};
    SimBytes package = SectionRoadPackage(road, true);
    package.resize(40 + 300);
    return {package, ImageCheckText("firmware image").GetString()};
}

// A road's simulated meter on the port, for the tables that drive the roads.
class RoadMeterTest : public UpgradeCommandTest {
protected:
    void TearDown() override {
        if (m_usb) {
            UsbClose();
            SetUsbHidBackend(m_previousHid);
        }
        UpgradeCommandTest::TearDown();
    }

    // The road's simulated meter, listed on the port (the USB road's behind the fake HID
    // device), with what its upgrade reads installed.
    CSimDevice& Meter(const FirmwareRoadRow& road, CKernelFolders& scratch) {
        switch (road.road) {
        case FirmwareRoad::ClassicKernel: {
            auto meter = std::make_unique<CSimBoot>();
            EXPECT_TRUE(StartEarlierBoot(*meter, road.model));
            scratch.Install(kKernelGze2, 7);
            m_meter = std::move(meter);
            break;
        }
        case FirmwareRoad::BootLoader: m_meter = std::make_unique<CSimKelvo6>(); break;
        case FirmwareRoad::Zk4j: {
            // As the ZK4J's upgrade bench has it: its kernel in sync mode, the firmware it
            // restarts into taking the external pages.
            m_zk4jFirmware = std::make_unique<CSimZk4j>(Zk4jIdentityOf(road.model));
            auto meter = std::make_unique<CSimBoot>();
            meter->StartIn(CSimBoot::Mode::Sync);
            meter->SetBaudCodes({{12, 57600}});
            meter->SetFlash(0x40000, 0x260000, 0x280000, 128);
            meter->RestartInto(*m_zk4jFirmware);
            m_zk4jFirmware->FitNidBoard(CSimNidBoard(1, 9));
            scratch.Install(kKernelZk4j, 3);
            m_meter = std::move(meter);
            break;
        }
        case FirmwareRoad::Zk9:
            // Its loader takes the 0x20000 bytes of the micro flash one a write after a pause:
            // an idle look per pause was most of these tests' time.
            m_clock.SetSleepsOnlyPace(true);
            m_meter = std::make_unique<CSimZk9Boot>(0x20000);
            scratch.Install(kKernelZk9, 5);
            for (int r = 0; r < CInstrument_ZK9::kRoutines; ++r)
                scratch.Install(CInstrument_ZK9::kRoutineFiles[r], static_cast<BYTE>(0x21 + 0x10 * r));
            break;
        case FirmwareRoad::SerialBranch:
        case FirmwareRoad::FixedFrameUsb: m_meter = std::make_unique<CSimFixedFrame>(FfIdentityOf(road.model)); break;
        case FirmwareRoad::Cable: m_meter = std::make_unique<CSimCableMeter>(road.model, SimBytes{}, SimBytes{}); break;
        case FirmwareRoad::LengthFramed: m_meter = std::make_unique<CSimLengthFramed>(CSimLfIdentity(37)); break;
        }
        m_meter->DeliverOnTheClock();
        if (road.road == FirmwareRoad::FixedFrameUsb) {
            m_usb = true;
            m_previousHid = SetUsbHidBackend(&m_hid);
            m_meter->AttachHid(m_hid, "/dev/hidraw-ff", 0x0483, FfProductIdOf(road.model));
        } else {
            m_face = &m_meter->AttachPty();
            EXPECT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, m_face->PortName().str()));
        }
        return *m_meter;
    }

    // The 256 bytes of the road's processor and external images, read back from its meter.
    SimBytes ProcessorFlash(const FirmwareRoadRow& road) const {
        if (road.road == FirmwareRoad::BootLoader)
            return static_cast<const CSimKelvo6&>(*m_meter).Flash(road.processorStart, 256);
        return static_cast<const CSimBoot&>(*m_meter).Flash(road.processorStart, 256);
    }
    SimBytes ExternalFlash(const FirmwareRoadRow& road) const {
        // The ZK4J's kernel hands the external pages to the firmware it restarts into.
        if (road.road == FirmwareRoad::Zk4j) return m_zk4jFirmware->Memory(0x6E001, 256);
        return static_cast<const CSimBoot&>(*m_meter).Flash(road.externalStart, 256);
    }

    std::string Said() const {
        std::string said;
        for (const CString& text : m_boxes.Texts()) said += "[" + std::string(text.GetString()) + "] ";
        return said;
    }

    FakeHidBackend m_hid;
    IHidBackend* m_previousHid = nullptr;
    bool m_usb = false;
    std::unique_ptr<CSimZk4j> m_zk4jFirmware;  // outlives the kernel's simulator, which restarts into it
    std::unique_ptr<CSimDevice> m_meter;
    CSimPtyFace* m_face = nullptr;  // the meter's line, on the serial roads
};

class FirmwareRoadTable : public RoadMeterTest, public ::testing::WithParamInterface<FirmwareRoadCase> {};

TEST_P(FirmwareRoadTable, ADamagedPackageIsNamedOnceBeforeTheMeterHearsAByte) {
    const FirmwareRoadCase& c = GetParam();
    CKernelFolders scratch;
    CSimDevice& meter = Meter(c.road, scratch);
    basetest::TempFolder folder;
    const bool sRecords = c.road.processorEnd != 0;

    if (c.damage == RoadDamage::NoneHeaderThenTheGoodPackage) {
        // srec_cat's records of both flashes under a header that says the meter has no external
        // flash: refused for the first external record. Then the same records under the header
        // that names it, in the same instrument object: programmed byte for byte.
        const bool kelvo6 = c.road.road == FirmwareRoad::BootLoader;
        std::vector<std::string> lines = SrecCatRoadLines(folder, c.road, true, RoadExternalImage(c.road));
        const std::string external = RoadExternalValue(c.road);
        const std::string none = Firmware("none.vrn", RoadVrn(c.road, lines, "  none  "));
        const std::string good = Firmware("good.vrn", RoadVrn(c.road, lines, external));
        size_t firstExternal = 0;
        while (firstExternal < lines.size() && lines[firstExternal].find(external.substr(2)) != 4) ++firstExternal;

        Upgrade(none, Choose(c.road.model));
        char said[200];
        std::snprintf(said, sizeof said,
                      "Error in Memory Range Upgrade File\nLine %u: the record's bytes 0x%08X to 0x%08X do not lie "
                      "inside one flash area of the meter.",
                      static_cast<unsigned>(5 + firstExternal + 1), static_cast<unsigned>(c.road.externalStart),
                      static_cast<unsigned>(c.road.externalStart + 31));
        ASSERT_EQ(m_boxes.Texts().size(), 1u) << Said();
        EXPECT_EQ(std::string(m_boxes.Texts()[0].GetString()), said);
        EXPECT_TRUE(meter.Log().Entries(CSimFrameLog::Kind::Received).empty()) << meter.Log().Dump();
        CInstrument* first = m_app->m_pInstrument;

        Upgrade(good, Choose(c.road.model));
        EXPECT_EQ(m_app->m_pInstrument, first) << "the same instrument object";
        std::vector<CString> after = m_boxes.Texts();
        after.erase(after.begin());
        ASSERT_FALSE(after.empty()) << Said();
        EXPECT_NE(after.back().Find("** PROGRAMMING SUCCESFULL **"), -1) << Said();
        for (const CString& text : after) EXPECT_EQ(text.Find("Fail"), -1) << Said();
        EXPECT_EQ(ProcessorFlash(c.road), kRoadProcessorImage);
        if (!kelvo6) EXPECT_EQ(ExternalFlash(c.road), kRoadExternalImage);
        meter.Log().TakeErrors();
        if (m_zk4jFirmware) m_zk4jFirmware->Log().TakeErrors();
        EXPECT_FALSE(scratch.WorkFolderLeft());
        return;
    }

    std::string path;
    std::string said;
    if (sRecords) {
        std::tie(path, said) = DamagedSRecordFile(folder, c.road, c.damage);
        // srec_info, which reads the file without the meter's flash, refuses the same files.
        // (What the meter's flash or upgrade cannot take, srec_info cannot know.)
        if (c.damage != RoadDamage::RecordStraddlingTheProcessorFlashEnd &&
            c.damage != RoadDamage::RecordStraddlingTheExternalFlashEnd &&
            c.damage != RoadDamage::ExternalDataNoStepWrites)
            EXPECT_FALSE(SrecInfo(path).taken) << "srec_info takes the file";
    } else {
        const auto [package, refusal] = DamagedSectionPackage(c.road, c.damage);
        path = Firmware("package.vrn", std::string(package.begin(), package.end()));
        said = refusal;
    }

    Upgrade(path, Choose(c.road.model));

    ASSERT_EQ(m_boxes.Texts().size(), 1u) << "exactly one message: " << Said();
    EXPECT_EQ(std::string(m_boxes.Texts()[0].GetString()), said);
    // Told from the file alone: the port never opened, the meter heard nothing.
    EXPECT_TRUE(meter.Log().Entries(CSimFrameLog::Kind::Received).empty()) << meter.Log().Dump();
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_FALSE(scratch.WorkFolderLeft()) << "no work folder left";
    meter.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(RoadsAndDamages, FirmwareRoadTable, ::testing::ValuesIn(FirmwareRoadCases()),
                         [](const auto& info) { return std::string(info.param.road.name) + info.param.damageName; });

// The link view's command into a GXE2 of the program's own class: its installed kernel goes to
// the simulated meter in boot mode on the chosen port and the meter's flash holds the package.
TEST_F(UpgradeCommandTest, TheLinkViewsCommandProgramsAGxe2ThroughItsInstalledKernel) {
    CKernelFolders scratch;
    CSimBoot meter;
    // Its answers come at their time: once the frame is through the wire.
    meter.DeliverOnTheClock();
    ASSERT_TRUE(StartEarlierBoot(meter, 3));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, meter.AttachPty().PortName().str()));
    const SimBytes kernel = PlaceholderKernel(2124);
    std::ofstream(scratch.Installed() / "gze2.kernel", std::ios::binary)
        .write(reinterpret_cast<const char*>(kernel.data()), static_cast<std::streamsize>(kernel.size()));
    std::map<uint32_t, SimBytes> pages = EarlierPages(32);
    // The header's checksum completes the records' checksum bytes to FF.
    const std::string records = EarlierPackage(pages);
    const std::string path =
        Firmware("gxe2.vrn", "GXE2    \r\nSECOND  \r\n2.07\r\n  none  \r\n" + SimVrnChecksum(records) + "\r\n" + records);
    COrvaneView* view = m_frame->OpenCaptureView(0);
    ASSERT_NE(view, nullptr);
    AfxSetFileDialogHook([&](CFileDialog& box) {
        box.m_chosen = {CString(path.c_str())};
        return IDOK;
    });
    AfxSetModalDialogHook([&](CDialog& d) { Choose(3)(dynamic_cast<CUpgradeFirmwareDlg&>(d)); });
    view->OnCmdMsg(ID_UPGRADE_FIRMWARE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<CString>{"Verify if you are in boot mode", kSuccess, "Remember to exit from boot mode"}));
    EXPECT_EQ(m_app->m_nModelCode, 3);
    EXPECT_EQ(meter.Kernel(), kernel);
    EXPECT_EQ(meter.Flash(0, 3 * 32), SimJoin({pages.at(0), SimBytes(32, 0xFF), pages.at(64)}));
    EXPECT_TRUE(meter.VerifyMismatches().empty());
    EXPECT_EQ(meter.Speed(), 57600u);
    EXPECT_TRUE(meter.Log().TakeErrors().empty());
    m_app->m_serialPort.Close();
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        if (CDocument* doc = child->GetActiveDocument()) doc->SetModifiedFlag(FALSE);
}

// The decoder step of the classic road: passed by the families that have no decoder board,
// failed by those whose step is not built yet and by the interface's own default.
TEST(UpgradeDecoderStep, PassesOnlyWhereTheFamilyHasNothingToDo) {
    for (int code : {1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 29}) {
        std::unique_ptr<CInstrument> model = MakeModelInstrument(code);
        ASSERT_NE(model, nullptr) << code;
        EXPECT_TRUE(model->UpgradeMpegDecoder()) << "model " << code;
    }
    for (int code : {5, 7, 10, 25}) {
        std::unique_ptr<CInstrument> model = MakeModelInstrument(code);
        ASSERT_NE(model, nullptr) << code;
        EXPECT_FALSE(model->UpgradeMpegDecoder()) << "model " << code;
    }
}

// ---- a relay between the program and the meter -------------------------------------------------

// Upgrade Firmware as the user runs it, with a relay on the line that repeats one of the meter's
// answers some milliseconds later or hands over an acknowledgement and a refusal in one read, and
// on the classic road flips a bit of a page on its way in the write pass, so that the meter holds
// another page than the package and says so when the page is verified. Whatever the line does,
// the upgrade never reports success while the meter's flash differs from the package, and it
// ends with exactly one message that tells how it went. Read back from the simulated flash and
// the frames the meter took, on the virtual clock: a repeat a second late costs no real second.
// The external roads: the ZK4J's and ZK9's step for the external flash, which comes once the
// processor flash was programmed and verified, its first page refused, unanswered or met by a
// pulled cable.
enum class RelayRoad { Kelvo2, Gxe2, LengthFramedErase, Zk4jExternal, Zk9External };
// Repeat: the answer to one frame comes again while the program waits for the next frame's (the
// classic roads), or the erase's answer comes twice (the length-framed road). ProbeAnswerRepeated
// (length-framed only): the boot loader's answer to the probe 'L' comes again while the erase
// that follows it is waited for.
enum class RelayFault {
    None,
    Repeat,
    ProbeAnswerRepeated,
    AckThenNakInOneRead,
    ExternalPageRefused,
    ExternalPageSilent,
    LineCutAtExternalPage,
};

struct RelayUpgradeCase {
    std::string name;
    RelayRoad road;
    bool pageSpoiled;  // classic road: page 0x040's write frame reaches the meter with a bit flipped
    RelayFault fault;
    DWORD repeatMs;    // Repeat: the copy's delay after the meter's own answer
    bool succeeds;     // the flash equals the package and the program can tell the fault was the line's
};
void PrintTo(const RelayUpgradeCase& c, std::ostream* os) { *os << c.name; }

const char* RelayRoadName(RelayRoad road) {
    switch (road) {
    case RelayRoad::Kelvo2: return "KELVO2";
    case RelayRoad::Gxe2: return "GXE2";
    case RelayRoad::LengthFramedErase: return "LengthFramedErase";
    case RelayRoad::Zk4jExternal: return "Zk4jExternal";
    case RelayRoad::Zk9External: return "Zk9External";
    }
    return "";
}

// The classic roads: the answer repeated is the one to page 0x000's verify frame; the next frame,
// the erased page 0x020's, is 74 bytes (12.8 ms at 57600 baud) and a pass of 257 pages lasts
// long enough for a repeat a second late to meet a later frame. Two bytes in one read answer
// page 0x040's verify frame. The length-framed road: the answer repeated or glued is the erase's,
// read once the erase's fixed wait is over. Its records carry no check and are never read back,
// so no bit flipped on their way can show: the spoiled rows are the classic road's.
std::vector<RelayUpgradeCase> RelayUpgradeCases() {
    struct Fault {
        const char* name;
        RelayFault fault;
        DWORD repeatMs;
    };
    const Fault faults[] = {{"Clean", RelayFault::None, 0},
                            {"RepeatOneMsLate", RelayFault::Repeat, 1},
                            {"RepeatFiveMsLate", RelayFault::Repeat, 5},
                            {"RepeatSixteenMsLate", RelayFault::Repeat, 16},
                            {"RepeatASecondLate", RelayFault::Repeat, 1000},
                            {"AckThenNakInOneRead", RelayFault::AckThenNakInOneRead, 0},
                            {"ProbeAnswerRepeatedOneMsLate", RelayFault::ProbeAnswerRepeated, 1},
                            {"ProbeAnswerRepeatedFiveMsLate", RelayFault::ProbeAnswerRepeated, 5},
                            {"ProbeAnswerRepeatedSixteenMsLate", RelayFault::ProbeAnswerRepeated, 16},
                            {"ProbeAnswerRepeatedASecondLate", RelayFault::ProbeAnswerRepeated, 1000}};
    std::vector<RelayUpgradeCase> cases;
    for (RelayRoad road : {RelayRoad::Kelvo2, RelayRoad::Gxe2, RelayRoad::LengthFramedErase}) {
        const bool classic = road != RelayRoad::LengthFramedErase;
        for (bool spoiled : {false, true}) {
            if (spoiled && !classic) continue;
            for (const Fault& f : faults) {
                if (classic && f.fault == RelayFault::ProbeAnswerRepeated) continue;
                // A repeat answers no frame: it came where no answer was looked for, or before the
                // frame it would answer could have reached the meter. Like two bytes where one
                // answer is due, it puts the classic road's verify pass in doubt, and the pass runs
                // once more: only a page the meter refuses then fails it. On the length-framed road
                // an erase answered twice, or a repeat of the probe's answer that comes during the
                // erase, leaves the erase in doubt. The erase goes 200 ms after the probe was
                // answered, while the line settles: a repeat within them is cleared before it, the
                // probe having been answered already.
                const bool succeeds =
                    !spoiled && (f.fault == RelayFault::None || classic ||
                                 (f.fault == RelayFault::ProbeAnswerRepeated && f.repeatMs < 200));
                cases.push_back({std::string(RelayRoadName(road)) + (spoiled ? "_Spoiled_" : "_") + f.name, road, spoiled,
                                 f.fault, f.repeatMs, succeeds});
            }
        }
    }
    // (Their clean runs are the road table's good packages.)
    const Fault externalFaults[] = {{"ExternalPageRefused", RelayFault::ExternalPageRefused, 0},
                                    {"ExternalPageSilent", RelayFault::ExternalPageSilent, 0},
                                    {"LineCutAtExternalPage", RelayFault::LineCutAtExternalPage, 0}};
    for (RelayRoad road : {RelayRoad::Zk4jExternal, RelayRoad::Zk9External})
        for (const Fault& f : externalFaults)
            cases.push_back({std::string(RelayRoadName(road)) + "_" + f.name, road, false, f.fault, 0, false});
    return cases;
}

// The acknowledgement and the refusal in one chunk: glued before a refusal, or after an
// acknowledgement.
void AckThenNak(SimAnswer& answer) {
    if (answer.empty() || answer.front().bytes.empty()) return;
    SimBytes& bytes = answer.front().bytes;
    if (bytes.front() == kSimBootNak)
        bytes.insert(bytes.begin(), kSimBootAck);
    else
        bytes.push_back(kSimBootNak);
}

// The meter's answer once more, `afterMs` after it, put there by the line.
std::function<void(SimAnswer&)> RepeatAfter(DWORD afterMs) {
    return [afterMs](SimAnswer& answer) {
        SimBytes all;
        for (const CSimChunk& chunk : answer) all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
        if (!all.empty()) answer.push_back({all, afterMs, true});
    };
}

const CString kExternalUpgradingFailure("External Flash Upgrading Failure!\nProgramming Flash is aborted");

const std::vector<CString> kClosingMessages = {
    kSuccess, "Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **",
    "Micro Flash Verify Failure!\nProgramming Flash is aborted",
    "Micro Flash Upgrading Failure!\nProgramming Flash is aborted", "Micro Flash and microController Updating Failure!",
    kExternalUpgradingFailure};

class RelayUpgrade : public RoadMeterTest, public ::testing::WithParamInterface<RelayUpgradeCase> {
protected:
    // The meter's flash against the package, and the messages shown, judged alike on every road.
    void ExpectOutcome(bool flashEqualsPackage, const std::vector<CString>& expected) {
        const std::vector<CString> texts = m_boxes.Texts();
        const auto successes = std::count_if(texts.begin(), texts.end(),
                                             [](const CString& t) { return t.Find(kSuccess) != -1; });
        if (!flashEqualsPackage) {
            EXPECT_EQ(successes, 0) << "success with the meter holding another firmware than the package";
        }
        const auto closing = std::count_if(texts.begin(), texts.end(), [](const CString& t) {
            // A pulled cable is told by the port, once.
            return std::find(kClosingMessages.begin(), kClosingMessages.end(), t) != kClosingMessages.end() ||
                   t.Find("Connection lost: ") == 0;
        });
        EXPECT_EQ(closing, 1) << "exactly one message tells how the upgrade went";
        EXPECT_EQ(texts, expected);
    }
};

TEST_P(RelayUpgrade, NeverReportsSuccessWhileTheFlashDiffersFromThePackage) {
    const RelayUpgradeCase& c = GetParam();
    if (c.road == RelayRoad::Zk4jExternal || c.road == RelayRoad::Zk9External) {
        const FirmwareRoad kind = c.road == RelayRoad::Zk4jExternal ? FirmwareRoad::Zk4j : FirmwareRoad::Zk9;
        const FirmwareRoadRow& road = *std::find_if(std::begin(kFirmwareRoads), std::end(kFirmwareRoads),
                                                    [kind](const FirmwareRoadRow& row) { return row.road == kind; });
        CKernelFolders scratch;
        CSimDevice& meter = Meter(road, scratch);
        // The external pages go to the ZK4J's restarted firmware ('j' frames), to the ZK9's
        // external routine (1C 62 frames).
        CSimDevice& external = m_zk4jFirmware ? static_cast<CSimDevice&>(*m_zk4jFirmware) : meter;
        const auto page = [kind](const SimBytes& frame) {
            return frame.size() > 1 && (kind == FirmwareRoad::Zk4j ? frame[0] == 'r' && frame[1] == 'j'
                                                                   : frame[0] == 0x1C && frame[1] == 0x62);
        };
        switch (c.fault) {
        case RelayFault::ExternalPageRefused:
            // The ZK4J's firmware acknowledges with 0x06; the ZK9's routine says 0x00 for a page taken.
            external.RelayFaultFrom(page, 1, kind == FirmwareRoad::Zk4j ? CSimDevice::Relay::Nak : CSimDevice::Relay::Garble);
            break;
        case RelayFault::ExternalPageSilent: external.RelayFaultFrom(page, 1, CSimDevice::Relay::Silence); break;
        case RelayFault::LineCutAtExternalPage:
            external.DropLineAt(page, 1, [face = m_face] { face->Peer().Hangup(); });
            break;
        default: break;
        }
        basetest::TempFolder folder;
        const std::vector<std::string> lines = SrecCatRoadLines(folder, road, true);

        Upgrade(Firmware("package.vrn", RoadVrn(road, lines, RoadExternalValue(road))), Choose(road.model));

        EXPECT_EQ(ProcessorFlash(road), kRoadProcessorImage) << "the processor flash is programmed before the external";
        const bool equal = ExternalFlash(road) == kRoadExternalImage;
        EXPECT_FALSE(equal);
        // A pulled cable is told by the port; the step's own failure then adds nothing.
        const CString told = c.fault == RelayFault::LineCutAtExternalPage
                                 ? CString(("Connection lost: the serial device " + Devices() +
                                            "/ttyACM0 is no longer available. The port has been closed.")
                                               .c_str())
                                 : kExternalUpgradingFailure;
        // The ZK9 asks for boot mode first and reminds the user to leave it at the end.
        const std::vector<CString> expected =
            kind == FirmwareRoad::Zk9
                ? std::vector<CString>{"Verify if you are in boot mode", told, "Remember to exit from boot mode"}
                : std::vector<CString>{told};
        ExpectOutcome(equal, expected);
        EXPECT_FALSE(m_app->m_serialPort.IsOpen());
        EXPECT_FALSE(scratch.WorkFolderLeft());
        meter.Log().TakeErrors();
        if (m_zk4jFirmware) m_zk4jFirmware->Log().TakeErrors();
        return;
    }
    if (c.road == RelayRoad::LengthFramedErase) {
        CSimLfIdentity identity(37);
        // The erase is over before the program looks; the new firmware starts at once.
        identity.eraseMs = 20000;
        identity.bootStartDelayMs = 0;
        CSimLengthFramed meter(identity);
        meter.DeliverOnTheClock();
        ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1221, 2016, meter.AttachPty().PortName().str()));
        SimBytes image(3 * 2048 + 100);
        unsigned sum = 0xFF + 0xFF + 3;  // the image's check: the closing 0xFF and the end value, plus 3, negated
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<BYTE>((i * 7 + 9) | 0x80);
            sum += image[i];
        }
        char check[8];
        std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        std::string header = std::string("ZV38\r\nSECOND\r\n1.00\r\nnone\r\n") + check + "\r\n";
        header.resize(40, ' ');
        const auto erase = [](const SimBytes& frame) { return frame.size() == 5 && frame.front() == 'E'; };
        if (c.fault == RelayFault::Repeat) meter.RelayAnswerAt(erase, 1, RepeatAfter(c.repeatMs));
        if (c.fault == RelayFault::AckThenNakInOneRead) meter.RelayAnswerAt(erase, 1, AckThenNak);
        const auto probe = [](const SimBytes& frame) { return frame == SimBytes{'L'}; };
        if (c.fault == RelayFault::ProbeAnswerRepeated) meter.RelayAnswerAt(probe, 1, RepeatAfter(c.repeatMs));

        Upgrade(Firmware("zv38.vrn", header + std::string(image.begin(), image.end())));

        const bool equal = meter.MainFlash(0, image.size()) == image;
        EXPECT_EQ(equal, c.succeeds) << "a doubted erase is followed by no record";
        const std::vector<CString> expected =
            c.succeeds ? std::vector<CString>{"Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **"}
                       : std::vector<CString>{"External Flash Erasing Failure!\nProgramming Flash is aborted",
                                              "Micro Flash and microController Updating Failure!"};
        ExpectOutcome(equal, expected);
        // The erase went once; after a doubted erase no record, and the firmware never started.
        EXPECT_EQ(meter.EraseValues(), std::vector<DWORD>{0x300000});
        EXPECT_EQ(meter.BootRecords().empty(), !c.succeeds);
        EXPECT_EQ(meter.Starts(), c.succeeds ? 1 : 0);
        if (c.succeeds) {
            EXPECT_EQ(meter.PendingChunks(), 0u) << "the repeat came while the program was still at it";
        }
        EXPECT_EQ(m_dialogs, 0) << "the model connects by itself";
        // The readiness polls ('?') reach the meter while its firmware still runs, which ignores them.
        EXPECT_EQ(meter.Log().TakeErrors(),
                  std::vector<std::string>(4, "1 bytes where a frame should begin with 'r'"));
        return;
    }

    const bool kelvo2 = c.road == RelayRoad::Kelvo2;
    const int code = kelvo2 ? 11 : 3;
    const std::string tag = kelvo2 ? "KELVO2/3" : "GXE2    ";
    const CString exitPrompt = kelvo2 ? "Remember to exit from boot mode and reset the meter" : "Remember to exit from boot mode";
    CKernelFolders scratch;
    CSimBoot meter;
    meter.DeliverOnTheClock();
    ASSERT_TRUE(StartEarlierBoot(meter, code));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), 1234, 5678, meter.AttachPty().PortName().str()));
    const SimBytes kernel = PlaceholderKernel(2124);
    std::ofstream(scratch.Installed() / "gze2.kernel", std::ios::binary)
        .write(reinterpret_cast<const char*>(kernel.data()), static_cast<std::streamsize>(kernel.size()));
    constexpr size_t kPage = 32;
    constexpr size_t kFrameLength = 2 * kPage + 10;
    constexpr uint32_t kSpoiled = 0x040;
    std::map<uint32_t, SimBytes> pages = EarlierPages(kPage);
    SimBytes last;
    for (size_t i = 0; i < kPage; ++i) last.push_back(static_cast<BYTE>(0x5A + i));
    pages[0x2000] = last;
    const std::string records = EarlierPackage(pages);
    const std::string path =
        Firmware("package.vrn", tag + "\r\nSECOND  \r\n2.07\r\n  none  \r\n" + SimVrnChecksum(records) + "\r\n" + records);
    const auto frameOf = [](uint32_t address) {
        const SimBytes prefix = {'P', static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
                                 static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
        return [prefix](const SimBytes& frame) {
            return frame.size() == kFrameLength && std::equal(prefix.begin(), prefix.end(), frame.begin());
        };
    };
    if (c.pageSpoiled)
        meter.ScriptUnitFault({'P', 0, 0, 0, kSpoiled}, kFrameLength, 1, CSimBoot::UnitFault::FlipBit, kMapPageDataAt + 5);
    // The page's first frame goes in the write pass, its second is its verify frame.
    if (c.fault == RelayFault::Repeat) meter.RelayAnswerAt(frameOf(0x000), 2, RepeatAfter(c.repeatMs));
    if (c.fault == RelayFault::AckThenNakInOneRead) meter.RelayAnswerAt(frameOf(kSpoiled), 2, AckThenNak);

    Upgrade(path, Choose(code));

    bool equal = true;
    for (const auto& [address, page] : pages) equal = equal && meter.Flash(address, kPage) == page;
    equal = equal && meter.Flash(0x020, kPage) == SimBytes(kPage, 0xFF);
    SimBytes spoiled = pages.at(kSpoiled);
    if (c.pageSpoiled) spoiled[5] ^= 0x01;
    EXPECT_EQ(meter.Flash(kSpoiled, kPage), spoiled) << "the line's flipped bit is in the flash";
    EXPECT_EQ(equal, !c.pageSpoiled);
    EXPECT_EQ(!meter.VerifyMismatches().empty(), c.pageSpoiled) << "the meter compared the page and refused it";
    const std::vector<CString> expected =
        c.succeeds ? std::vector<CString>{"Verify if you are in boot mode", exitPrompt, kSuccess}
                   : std::vector<CString>{"Verify if you are in boot mode",
                                          "Micro Flash Verify Failure!\nProgramming Flash is aborted", exitPrompt};
    ExpectOutcome(equal, expected);
    // The verify pass was ended only when it was through: the meter was never told the pages
    // were right when one was not.
    // (The frames: 00, 55, the kernel's length in two, its bytes, then the passes.)
    const std::vector<SimBytes> frames = meter.Log().Frames();
    ASSERT_GT(frames.size(), 4 + kernel.size());
    EXPECT_EQ(std::count(frames.begin() + static_cast<std::ptrdiff_t>(4 + kernel.size()), frames.end(), SimBytes{'X'}),
              c.succeeds ? 2 : 1)
        << meter.Log().Dump();
    if (c.succeeds) {
        EXPECT_EQ(meter.PendingChunks(), 0u) << "the repeat came while the program was still at it";
        // A byte no frame asked for made the verify pass run again, from its first page; only the
        // second run reached the last.
        const auto verifyStart = std::find(frames.begin() + static_cast<std::ptrdiff_t>(4 + kernel.size()),
                                           frames.end(), SimBytes{'X'});
        const int runs = c.fault == RelayFault::None ? 1 : 2;
        EXPECT_EQ(std::count(verifyStart, frames.end(), SimBytes{'V'}), runs) << meter.Log().Dump();
        EXPECT_EQ(std::count_if(verifyStart, frames.end(), frameOf(0x000)), runs);
        EXPECT_EQ(std::count_if(verifyStart, frames.end(), frameOf(0x2000)), 1);
    }
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_TRUE(meter.Log().TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, RelayUpgrade, ::testing::ValuesIn(RelayUpgradeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
