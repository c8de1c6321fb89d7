/*
 * Drives CConnection through its connect, fallback and search paths against simulated USB and
 * serial instruments, and checks the program-wide state, the message boxes and the dialogs that
 * result. The fixture puts a temporary folder in place of sysfs, the device folder and the
 * settings file, and swaps in a fake HID backend and a virtual clock. A typical test registers the
 * model classes that may be tried, plugs in an instrument with a chosen identity, runs one routine
 * and then reads CAppState, the port and the commands the instrument counted. The table tests at
 * the end need none of this and check the route and the bridge ids directly.
 */
#include "link/connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/exchange.h"
#include "link/factory.h"
#include "link/instrument_type_dialog.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "plan/plan_memory.h"
#include "platform/base/profile.h"
#include "platform/base/test_support.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_serial_backend.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_instruments.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

// Expected when the link did open but the instrument did not identify itself. A link that could
// not be opened gives one of the "Cannot connect" texts instead, so comparing the whole text also
// shows which stage failed.
const char kNoAnswer[] = "Instrument doesn't respond. Test instrument connection";
const char kCannotConnect[] = "Cannot connect";
// Stands alone, with no second line, when the lookup finds no bridge: there is then no device to
// name. When a bridge is found but its tty refuses to open, the same text is followed by the
// device path and the reason.
const char kCannotConnectPort[] = "Cannot connect Port";

// An instrument of code 19 ("ZW43") on USB, serial number 305, firmware 2.07.
CSimIdentity UsbIdentity(const char* tag = "ZW43") {
    CSimIdentity identity;
    identity.tag = tag;
    identity.serialNumber = 305;
    identity.versionMajor = 2;
    identity.versionMinor = 7;
    // The two revisions differ from each other, and so do the two bytes within each, so a swapped
    // byte order or one revision stored in the other's place would show up in the comparisons.
    identity.firmwareRevision = 0x0102;
    identity.secondRevision = 0x0304;
    return identity;
}

// An instrument of code 55 ("VY PRELK") behind its USB-serial bridge (row 12: 1221/2018).
CSimIdentity SerialIdentity(const char* tag = "VY PRELK") {
    // Starts from the USB identity, so the revisions 0x0102 and 0x0304 carry over. The serial
    // number and version are replaced (1234 and 1.05 against 305 and 2.07), which keeps the
    // results of the two kinds of instrument distinguishable.
    CSimIdentity identity = UsbIdentity(tag);
    identity.serialNumber = 1234;
    identity.versionMajor = 1;
    identity.versionMinor = 5;
    return identity;
}

// The program-wide state with the program's port, an isolated profile, a fake sysfs tree and
// device folder for the USB-serial lookup, the fake HID backend, a scripted user and the
// automatic clock: an answer always ends the wait for it, and a silent instrument's time-outs
// pass once every thread waits.
class ConnectionTest : public testing::Test {
protected:
    // The profile path is set before a test can create a model, because the current model is
    // stored there and would otherwise land outside the temporary folder. The roots are assigned
    // here because m_connection is a member and is already constructed when SetUp runs.
    void SetUp() override {
        AfxEnsureGuiApplication();
        char pattern[] = "/tmp/kavlo_connect_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_sysfs = m_folder / "sys";
        m_devices = m_folder / "dev";
        fs::create_directories(m_sysfs / "class" / "tty");
        fs::create_directories(m_devices);
        CProfile::SetPath((m_folder / "KAVLO Applications.ini").c_str());
        m_previousBackend = SetUsbHidBackend(&m_hid);
        m_app.m_pSerialPort = &m_port;
        m_connection.m_strSysfsRoot = m_sysfs.c_str();
        m_connection.m_strDeviceRoot = m_devices.c_str();
        AfxSetModalDialogHook([this](CDialog& dialog) { OnDialog(dialog); });
    }

    // The order matters. The hook goes first because it captures this fixture. The current model
    // is dropped and the USB link closed while the port and the fake HID backend still exist, and
    // the previous backend is put back before m_hid is destroyed. The folder is removed last, with
    // an error code so that a failed removal does not throw.
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        CreateInstrument(m_app, kNoModel);
        UsbClose();
        m_port.Close();
        SetUsbHidBackend(m_previousBackend);
        delete m_app.m_pInstrumentFileTree;
        m_app.m_pInstrumentFileTree = nullptr;
        CProfile::SetPath("");
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    // Dialogs: the type dialog's preset line is noted and the scripted answer given (none:
    // cancelled); a port-settings dialog gets m_portSettingsUser.
    void OnDialog(CDialog& dialog) {
        // Both kinds of dialog come through the one modal hook, so the dynamic type decides which
        // counter rises and which scripted user answers.
        if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
            ++m_typeDialogs;
            m_presetLine = type->m_comboModel.GetCurSel();
            if (m_chosenModel) {
                // The combo box selects by line and tests name models by code, so the code has to
                // be translated. The preset noted above is likewise a line, which is why tests
                // compare it with LineOfModel.
                type->m_comboModel.SetCurSel(CInstrumentTypeDlg::LineOfModel(*m_chosenModel));
                AfxClickDlgButton(type, CInstrumentTypeDlg::IDC_OK_BUTTON);
            }
            return;
        }
        ++m_otherDialogs;
        // Calling an empty std::function would throw, so a test that sets no port-settings user
        // leaves such a dialog unanswered; it is still counted.
        if (m_portSettingsUser) m_portSettingsUser(dialog);
    }

    // Creates a serial instrument and enters it in the fake sysfs and device trees under the given
    // id pair. The numbers are hexadecimal digits read as decimal, so the default 1221/2018 means
    // ids 0x1221 and 0x2018, the bridge of model 55. The caller has to hold the returned pointer
    // for as long as the instrument should answer. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<CSimSerialInstrument> PlugSerial(CSimIdentity identity, DWORD first = 1221, DWORD second = 2018) {
        auto instrument = std::make_unique<CSimSerialInstrument>(std::move(identity));
        EXPECT_TRUE(instrument->Peer().IsOpen());
        EXPECT_TRUE(instrument->PlugInto(m_sysfs.string(), m_devices.string(), first, second));
        return instrument;
    }

    CString DevicePath(const char* tty = "ttyACM0") const { return CString((m_devices / tty).c_str()); }

    // Reads the model code stored in the settings, which can differ from the one current in
    // CAppState. A missing entry gives -1.
    static int RememberedModel() {
        return static_cast<int>(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", -1));
    }

    // Opens the program's port on a pseudo-terminal, as an earlier connection left it.
    BOOL OpenPortOn(const CString& device) {
        // Name, speed and data bits are set before Open, since a port that is already open keeps
        // its old settings.
        m_port.SetPortName(device);
        m_port.SetBaudSetting(kAutoComBaudRate);
        m_port.SetDataBits(8);
        return m_port.Open();
    }

    // Takes the settings from the port object. What really reached the line is a different
    // question, which later tests put to the simulated peer through LineBaud().
    DCB PortSettings() const {
        DCB dcb;
        m_port.BuildDcb(&dcb);
        return dcb;
    }

    fs::path m_folder;
    fs::path m_sysfs;
    fs::path m_devices;
    // Declaration order counts here: m_scopedClock takes the address of m_clock, and m_connection
    // keeps a reference to m_app. Members are destroyed in reverse order, so neither user outlives
    // what it refers to.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    CSerialPortEx m_port;
    CAppState m_app;
    CConnection m_connection{m_app};
    CScriptedMessageBox m_messages;

    std::optional<int> m_chosenModel;
    std::function<void(CDialog&)> m_portSettingsUser;
    int m_typeDialogs = 0;
    int m_otherDialogs = 0;
    // A combo box line, not a model code. It stays -1 until a type dialog has been shown.
    int m_presetLine = -1;
};

// Three neighbouring USB codes are registered and the instrument carries the tag of the middle
// one. That lets the test see both a refusal before the match and the end of the loop right after
// it.
TEST_F(ConnectionTest, ConnectStopsAtTheUsbModelThatAnswersAndNeverTouchesTheSerialPort) {
    CSimModelRegistration models({18, 19, 20}, {});
    CSimUsbInstrument instrument(m_hid, UsbIdentity());
    // Connecting is expected to release this tree and clear the pointer, which is checked below.
    // TearDown deletes whatever is still there if the test ends early.
    m_app.m_pInstrumentFileTree = new CPlan_Memory;

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nModelCode, 19);
    EXPECT_EQ(m_app.m_strModelName, ModelDisplayName(19));
    EXPECT_EQ(m_app.m_nSerialNumber, 305u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 2);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 7);
    ASSERT_NE(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_app.m_pInstrument->m_wFirmwareRevision, 0x0102);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(RememberedModel(), 19);
    // Code 18 asked and was refused; 19 answered, so 20 was never asked.
    EXPECT_EQ(instrument.Core().CountCommands("ID"), 2);
    EXPECT_EQ(instrument.Core().CountCommands("HK"), 1);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(m_typeDialogs + m_otherDialogs, 0);
}

// The bridge 1221/2018 belongs to model 55, while model 37 looks for 1221/2016. The loop reaches
// 37 first, finds no bridge for it and goes on, and 55 then finds the tty and opens it.
TEST_F(ConnectionTest, ConnectFindsTheSerialModelThroughItsBridgeAndOpensIt38400_8N1) {
    CSimModelRegistration models({}, {37, 55});
    auto instrument = PlugSerial(SerialIdentity());

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nModelCode, 55);
    EXPECT_EQ(m_app.m_strModelName, ModelDisplayName(55));
    EXPECT_EQ(m_app.m_nSerialNumber, 1234u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 1);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 5);
    EXPECT_EQ(RememberedModel(), 55);
    EXPECT_TRUE(m_port.IsOpen());
    const DCB dcb = PortSettings();
    EXPECT_EQ(dcb.BaudRate, 38400u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(instrument->Core().CountCommands("HK"), 1);
    EXPECT_TRUE(m_messages.Texts().empty());
    // The bridge is found by the lookup alone: no dialog asks for the port.
    EXPECT_EQ(m_typeDialogs + m_otherDialogs, 0);
}

// The search makes every model it tries current, and each is stored; the settings file is written
// once, with the model found, whatever it held and however many models were tried.
TEST_F(ConnectionTest, ConnectSearchWritesTheSettingsFileOnceWithTheModelFound) {
    CSimModelRegistration models({}, {37, 55});
    auto instrument = PlugSerial(SerialIdentity());
    const fs::path settings = m_folder / "KAVLO Applications.ini";
    // The file starts with another model, 12, and an unrelated entry. The single write must
    // replace the first and keep the second, which a file rebuilt from the model alone would lose.
    ASSERT_TRUE(CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 12));
    ASSERT_TRUE(CProfile::Instance().WriteProfileString("Recent File List", "File1", "/plans/a.chn"));
    // Created after the two preparing writes, so the count covers the connect command alone.
    basetest::FileWrites writes(settings.string());
    ASSERT_TRUE(writes.Watching());

    m_connection.OnConnectInstrument();

    ASSERT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nModelCode, 55);
    EXPECT_EQ(writes.Count(), 1);
    CProfile::SetPath(settings.c_str());  // read as a program started afterwards reads it
    EXPECT_EQ(RememberedModel(), 55);
    EXPECT_EQ(CProfile::Instance().GetProfileString("Recent File List", "File1"), "/plans/a.chn");
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The routine works on the current model and does not choose one, so CreateInstrument has to come
// first. Afterwards the name must be the path under the fake device folder, which shows that the
// tty was taken from the tree the test built.
TEST_F(ConnectionTest, AutoComRoutineReturnsTheDeviceItOpened) {
    CSimModelRegistration models({}, {55});
    auto instrument = PlugSerial(SerialIdentity());
    ASSERT_TRUE(CreateInstrument(m_app, 55));

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAutoComAndIdentify(1, &opened, name);

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(name, DevicePath());
    EXPECT_EQ(m_app.m_bConnected, 1);
}

// One situation in which the loop ends without an answer, together with the model that must then
// be preselected in the dialog and stay current when the user cancels.
struct FallbackCase {
    const char* name;
    int currentBefore;
    bool silentSerialAttached;  // its bridge opens, but it does not identify
    int preselected;            // the code whose line the dialog shows first
};

class ConnectFallbackTest : public ConnectionTest, public testing::WithParamInterface<FallbackCase> {};

// Which model becomes the fallback depends on whether a port opened. With nothing attached, model
// 19 was current before and comes back. With a silent instrument behind the bridge of 55, that
// port did open, so 55 replaces 19 as the fallback although it never identified itself.
TEST_P(ConnectFallbackTest, NothingAnswersThenTheTypeDialogOffersTheFallbackSilently) {
    const FallbackCase& c = GetParam();
    CSimModelRegistration models({19}, {55});
    ASSERT_TRUE(CreateInstrument(m_app, c.currentBefore));
    std::unique_ptr<CSimSerialInstrument> serial;
    if (c.silentSerialAttached) {
        serial = PlugSerial(SerialIdentity());
        // Silencing the instrument leaves its bridge in place: the lookup and the open succeed,
        // and the attempt fails at the identification.
        serial->Core().SetSilent(true);
    }

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_typeDialogs, 1);
    EXPECT_EQ(m_presetLine, CInstrumentTypeDlg::LineOfModel(c.preselected));
    // Cancelled: the fallback model is current, not connected, and nothing was said.
    EXPECT_EQ(m_app.m_nModelCode, c.preselected);
    EXPECT_NE(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_TRUE(m_messages.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFallbackTest,
                         testing::Values(FallbackCase{"ModelCurrentBefore", 19, false, 19},
                                         FallbackCase{"LastModelWhosePortOpened", 19, true, 55}),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

struct ChosenCase {
    const char* name;
    int chosen;
    const char* message;
};

class ConnectChosenModelTest : public ConnectionTest, public testing::WithParamInterface<ChosenCase> {};

// The loop's own failures must stay silent, so the one box expected here comes from the extra
// attempt after the dialog. In the serial case the chosen 55 fails and the current model must go
// back to 19, not stay at the choice.
TEST_P(ConnectChosenModelTest, TheChosenModelIsTriedWithMessagesAndTheFallbackComesBack) {
    const ChosenCase& c = GetParam();
    CSimModelRegistration models({19}, {55});
    ASSERT_TRUE(CreateInstrument(m_app, 19));
    m_chosenModel = c.chosen;

    m_connection.OnConnectInstrument();

    // One box: why the model could not be reached.
    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{c.message});
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_EQ(m_app.m_nModelCode, 19);
}

// The USB text has a second line because the USB link can say why its open failed. The serial case
// has none: without a bridge no port was opened, so there is no reason to give.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectChosenModelTest,
                         testing::Values(ChosenCase{"UsbModel", 19, "Cannot connect\nUSB meter: no such device"},
                                         ChosenCase{"SerialModelWithoutBridge", 55, kCannotConnectPort}),
                         [](const testing::TestParamInfo<ChosenCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, TheChosenModelThatAnswersStaysConnected) {
    CSimModelRegistration models({}, {55});
    auto instrument = PlugSerial(SerialIdentity());
    instrument->Core().SetSilent(true);
    m_chosenModel = 55;
    // The instrument wakes up only after the loop gave up on it.
    int attempts = 0;
    // Replaces the fixture's hook but passes each dialog on to OnDialog, so the counters and the
    // chosen model keep working. The lambda captures locals by reference; TearDown removes it
    // before doing anything else that could open a dialog.
    AfxSetModalDialogHook([&](CDialog& dialog) {
        instrument->Core().SetSilent(false);
        ++attempts;
        OnDialog(dialog);
    });

    m_connection.OnConnectInstrument();

    // One dialog means two attempts: the loop's, which met silence, and the one after the choice,
    // which got answers.
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nModelCode, 55);
    EXPECT_TRUE(m_messages.Texts().empty());
}

// A failed identification has to undo what the open began: the port is closed, the connected flag
// cleared and the revisions reset.
TEST_F(ConnectionTest, SerialModelThatDoesNotIdentifyIsDisconnectedWithTheMessage) {
    CSimModelRegistration models({}, {55});
    auto instrument = PlugSerial(SerialIdentity());
    instrument->Core().SetSilent(true);
    ASSERT_TRUE(CreateInstrument(m_app, 55));
    // Preset to 9 so that the zeros expected below show that the routine cleared the revisions,
    // and did not merely leave them at their starting value.
    m_app.m_pInstrument->m_wFirmwareRevision = 9;
    m_app.m_pInstrument->m_wSecondRevision = 9;

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAutoComAndIdentify(1, &opened, name);

    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{kNoAnswer});
    EXPECT_EQ(m_app.m_bConnected, 0);
    // Says that the routine opened the link at some point, not that it is open now. Here it is 1
    // while the port is already closed again.
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_app.m_pInstrument->m_wFirmwareRevision, 0);
    EXPECT_EQ(m_app.m_pInstrument->m_wSecondRevision, 0);
}

// The USB counterpart of the test above: the HID device opens, the instrument stays silent, and
// the same text and flags must result.
TEST_F(ConnectionTest, UsbModelThatDoesNotIdentifyIsDisconnectedWithTheMessage) {
    CSimModelRegistration models({19}, {});
    CSimUsbInstrument instrument(m_hid, UsbIdentity());
    instrument.Core().SetSilent(true);
    ASSERT_TRUE(CreateInstrument(m_app, 19));

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAndIdentify(1, &opened, name);

    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{kNoAnswer});
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_EQ(opened, 1);
}

// Runs both routines with message 0 against instruments whose links open but which do not answer.
// The value of opened is checked on each turn to make sure the attempt got as far as the
// identification, where a message would have been due.
TEST_F(ConnectionTest, SilentLoopAttemptsShowNoMessage) {
    CSimModelRegistration models({19}, {55});
    auto serial = PlugSerial(SerialIdentity());
    serial->Core().SetSilent(true);
    CSimUsbInstrument usb(m_hid, UsbIdentity());
    usb.Core().SetSilent(true);
    for (int code : {19, 55}) {
        ASSERT_TRUE(CreateInstrument(m_app, code));
        BYTE opened = 0;
        CString name;
        if (code == 19)
            m_connection.ConnectAndIdentify(0, &opened, name);
        else
            m_connection.ConnectAutoComAndIdentify(0, &opened, name);
        EXPECT_EQ(opened, 1) << code;
        EXPECT_EQ(m_app.m_bConnected, 0) << code;
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}

// An id pair to plug in and what model 44 must make of it: whether the link opens, and the
// hardware-variant word that is left behind.
struct VariantCase {
    const char* name;
    DWORD first;
    DWORD second;
    bool found;
    int32_t variant;  // model 44's hardware-variant word afterwards (7: untouched)
};

class Model44VariantTest : public ConnectionTest, public testing::WithParamInterface<VariantCase> {};

// The instrument has the tag of model 44 in each case, so the bridge alone decides. 483/9909 is
// the model's own row and gives variant 0. 483/9913 is found through kSecondVariantRow and gives
// 1. 483/9910 matches neither, so nothing opens and the word is left alone.
TEST_P(Model44VariantTest, TheBridgeFoundDecidesTheHardwareVariant) {
    const VariantCase& c = GetParam();
    CSimModelRegistration models({}, {44});
    auto instrument = PlugSerial(SerialIdentity(ModelTag(44)), c.first, c.second);
    ASSERT_TRUE(CreateInstrument(m_app, 44));
    // Neither 0 nor 1, the two values the routine stores, so a word that was not written can be
    // told from one set to 0.
    m_app.m_pInstrument->m_hardwareVariant[CConnection::kVariantSlot] = 7;

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAutoComAndIdentify(0, &opened, name);

    EXPECT_EQ(opened, c.found ? 1 : 0);
    EXPECT_EQ(m_app.m_bConnected, c.found ? 1 : 0);
    EXPECT_EQ(m_app.m_pInstrument->m_hardwareVariant[CConnection::kVariantSlot], c.variant);
}

INSTANTIATE_TEST_SUITE_P(Cases, Model44VariantTest,
                         testing::Values(VariantCase{"OwnBridge", 483, 9909, true, 0},
                                         VariantCase{"SecondBridge", 483, 9913, true, 1},
                                         VariantCase{"OtherBridge", 483, 9910, false, 7}),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

// silentRevisionReads is the number of revision questions the instrument ignores before it
// answers; the other numbers are what must be counted and stored as a result.
struct RevisionCase {
    const char* name;
    int modelCode;
    int silentRevisionReads;
    WORD revision;           // stored afterwards
    int secondRevisionReads;
    WORD secondRevision;     // stored afterwards (0x7777: untouched)
};

class RevisionRetryTest : public ConnectionTest, public testing::WithParamInterface<RevisionCase> {};

// Calls ConnectAndIdentify directly with the model registered on USB, even for code 46, so the
// choice of route plays no part and only the reading of the revisions is under test.
TEST_P(RevisionRetryTest, RevisionsAreReadWithUpToFourAttempts) {
    const RevisionCase& c = GetParam();
    CSimModelRegistration models({c.modelCode}, {});
    CSimIdentity identity = UsbIdentity(ModelTag(c.modelCode));
    identity.silentRevisionReads = c.silentRevisionReads;
    // The first question for the second revision goes unanswered, so a model that reads it needs
    // two. That is the 2 expected in the table, and it shows that this read is repeated as well.
    identity.silentBootModeReads = 1;
    CSimUsbInstrument instrument(m_hid, identity);
    ASSERT_TRUE(CreateInstrument(m_app, c.modelCode));
    m_app.m_pInstrument->m_wSecondRevision = 0x7777;

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAndIdentify(0, &opened, name);

    ASSERT_EQ(m_app.m_bConnected, 1);
    // With 2 silent reads the third succeeds, so 3 are counted. With 3 silent reads it is 4, and
    // with 4 it is still 4, because kRevisionAttempts ends the retries. The last two cases differ
    // in the stored revision: 0x0102 against 0.
    EXPECT_EQ(instrument.Core().CountCommands("RV"), std::min(c.silentRevisionReads + 1, kRevisionAttempts));
    EXPECT_EQ(m_app.m_pInstrument->m_wFirmwareRevision, c.revision);
    EXPECT_EQ(instrument.Core().CountCommands("BM"), c.secondRevisionReads);
    EXPECT_EQ(m_app.m_pInstrument->m_wSecondRevision, c.secondRevision);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RevisionRetryTest,
    testing::Values(RevisionCase{"FirstAttempt", 46, 0, 0x0102, 2, 0x0304},
                    RevisionCase{"ThirdAttempt", 46, 2, 0x0102, 2, 0x0304},
                    // The last attempt still stores the revision, but the second one stays unread.
                    RevisionCase{"FourthAttempt", 46, 3, 0x0102, 0, 0x7777},
                    RevisionCase{"NoAnswer", 46, 4, 0, 0, 0x7777},
                    RevisionCase{"OtherModelReadsNoSecondRevision", 19, 1, 0x0102, 0, 0x7777}),
    [](const testing::TestParamInfo<RevisionCase>& info) { return info.param.name; });

// Starts from a connected state with print reception running on an open port. No model is
// registered, so nothing can answer afterwards, and the warning about printing must be the one box
// the user sees.
TEST_F(ConnectionTest, PrintReceptionIsStoppedBeforeConnecting) {
    CPtyPeer printer;
    ASSERT_TRUE(OpenPortOn(printer.PortName()));
    m_app.m_bConnected = 1;
    m_app.m_bPrintingReception = 1;

    m_connection.OnConnectInstrument();

    ASSERT_FALSE(m_messages.Boxes().empty());
    EXPECT_EQ(m_messages.Boxes()[0].text, CString("Print Command Disabled"));
    EXPECT_EQ(m_messages.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(m_messages.Boxes().size(), 1u);
    EXPECT_EQ(m_app.m_bPrintingReception, 0);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen());
}

// The ids 1/2 are not those of a known bridge, so the instrument can be reached through the port
// list but not through the lookup. Model 3 takes that way: a dialog offers the ports and the
// user's pick is opened.
TEST_F(ConnectionTest, SerialModelWithoutBridgeConnectsOnThePortTheUserPicks) {
    CSimModelRegistration models({}, {3});
    auto instrument = PlugSerial(SerialIdentity(ModelTag(3)), 1, 2);
    ASSERT_TRUE(CreateInstrument(m_app, 3));
    // Selects the first entry of the port list and presses OK. One tty is plugged into the fake
    // tree, so that entry is expected to be DevicePath().
    m_portSettingsUser = [](CDialog& dialog) {
        dynamic_cast<CListBox*>(dialog.GetDlgItem(1024))->SetCurSel(0);
        AfxClickDlgButton(&dialog, IDOK);
    };

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAndIdentify(1, &opened, name);

    EXPECT_EQ(m_otherDialogs, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(name, DevicePath());
    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nSerialNumber, 1234u);
    EXPECT_EQ(PortSettings().BaudRate, 38400u);
    EXPECT_EQ(RememberedModel(), 3);
    EXPECT_TRUE(m_messages.Texts().empty());
}

struct PortChoiceCase {
    const char* name;
    bool pressOk;               // with no port selected
    std::vector<CString> messages;
};

class PortChoiceFailureTest : public ConnectionTest, public testing::WithParamInterface<PortChoiceCase> {};

// Runs with message 0 in both cases. Cancelling the port dialog says nothing, but pressing OK with
// no port selected brings a box even so, because it answers something the user has just done.
TEST_P(PortChoiceFailureTest, NoPortOpensAndOnlyAChosenPortIsReportedEvenWhenSilent) {
    const PortChoiceCase& c = GetParam();
    CSimModelRegistration models({}, {3});
    ASSERT_TRUE(CreateInstrument(m_app, 3));
    m_portSettingsUser = [&c](CDialog& dialog) {
        if (c.pressOk) AfxClickDlgButton(&dialog, IDOK);
    };

    // Starts at 7, which is neither of the two values the routine reports, so the 0 checked below
    // must have been written by it.
    BYTE opened = 7;
    CString name = "before";
    m_connection.ConnectAndIdentify(0, &opened, name);

    EXPECT_EQ(m_messages.Texts(), c.messages);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, PortChoiceFailureTest,
                         testing::Values(PortChoiceCase{"Cancelled", false, {}},
                                         PortChoiceCase{"NoPortChosen", true, {"COM Port not selected"}}),
                         [](const testing::TestParamInfo<PortChoiceCase>& info) { return info.param.name; });

// ---- A serial link from before ---------------------------------------------------------------------

// A meter outside the connect loop (model 3, on the port the user picks) is connected; the loop's
// USB attempts clear the connected flag and leave that port as it was.
class EarlierSerialLinkTest : public ConnectionTest {
protected:
    // Brings model 3 up on the picked port. The scripted port user stays set afterwards, so a
    // later port dialog gets the same answer unless the test replaces it. A failed ASSERT leaves
    // this helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void ConnectModel3() {
        m_portSettingsUser = [](CDialog& dialog) {
            dynamic_cast<CListBox*>(dialog.GetDlgItem(1024))->SetCurSel(0);
            AfxClickDlgButton(&dialog, IDOK);
        };
        ASSERT_TRUE(CreateInstrument(m_app, 3));
        BYTE opened = 0;
        CString name;
        m_connection.ConnectAndIdentify(1, &opened, name);
        ASSERT_EQ(m_app.m_bConnected, 1);
        ASSERT_TRUE(m_port.IsOpen());
    }
};

// Code 3 lies outside the loop's range of 18 to 105, so its port was opened by an earlier command.
// The loop tries 19, finds no USB device and ends at the cancelled dialog. Nothing is connected by
// then, so the old port must be released too.
TEST_F(EarlierSerialLinkTest, AConnectThatEndsDisconnectedLeavesNoPortOpen) {
    CSimModelRegistration models({19}, {3});
    auto instrument = PlugSerial(SerialIdentity(ModelTag(3)), 1, 2);
    ASSERT_NO_FATAL_FAILURE(ConnectModel3());

    m_connection.OnConnectInstrument();  // the type dialog is cancelled

    EXPECT_EQ(m_typeDialogs, 1);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen()) << "disconnected, yet the port stayed open and held";
    EXPECT_TRUE(m_messages.Texts().empty());
}

// Asked again, the user's port is opened afresh with the dialog's settings: a port still open
// from before would keep its old ones.
TEST_F(EarlierSerialLinkTest, ConnectingAgainOpensThePortWithTheSettingsChosenNow) {
    CSimModelRegistration models({19}, {3});
    auto instrument = PlugSerial(SerialIdentity(ModelTag(3)), 1, 2);
    ASSERT_NO_FATAL_FAILURE(ConnectModel3());
    ASSERT_EQ(instrument->Peer().LineBaud(), 38400u);
    m_chosenModel = 3;
    // Differs from the first connection in the speed it picks. If the old port were simply used
    // again, the line would still run at 38400.
    m_portSettingsUser = [](CDialog& dialog) {
        dynamic_cast<CListBox*>(dialog.GetDlgItem(1024))->SetCurSel(0);
        dynamic_cast<CListBox*>(dialog.GetDlgItem(1023))->SetCurSel(0);  // 9600
        AfxClickDlgButton(&dialog, IDOK);
    };

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_TRUE(m_port.IsOpen());
    // Asked at the far end of the line, so it proves that the new speed was applied there and not
    // just stored in the port object.
    EXPECT_EQ(instrument->Peer().LineBaud(), 9600u);
    EXPECT_TRUE(m_messages.Texts().empty());
}

// ---- Why a port did not open ----------------------------------------------------------------------

const char kSerialAccessHint[] =
    "To get access, add your user to the group dialout (sudo usermod -aG dialout $USER) and log in again; "
    "for a meter's USB-serial bridge also install the udev rule 60-kavlo-instruments.rules in "
    "/etc/udev/rules.d/ (README.md, \"Giving a user access to instruments\").";

// One way a port can refuse and the message it must lead to. The model selects the routine: 55
// goes through the bridge lookup, 3 through the port dialog.
struct OpenRefusalCase {
    const char* name;
    int systemError;        // the port's refusal (0: it opens but keeps other line settings)
    int model;              // 55 is found by its USB-serial bridge, 3 on the port the user picks
    const char* text;       // the command's own text
    const char* reason;     // after the device's name and ": "
    bool accessHint;
};

// GoogleTest finds this overload by the type of its argument and uses it to print the parameter.
// Without it a failure would show the bytes of the struct.
void PrintTo(const OpenRefusalCase& c, std::ostream* os) { *os << c.name; }

class OpenRefusalTest : public ConnectionTest, public testing::WithParamInterface<OpenRefusalCase> {
protected:
    // The port and the test share this backend, so a test can tell it how to refuse after the port
    // has been built. It is declared first because the initializer of m_refusingPort uses it.
    std::shared_ptr<CFakeSerialBackend> m_line = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx m_refusingPort{m_line};
};

TEST_P(OpenRefusalTest, TheMessageNamesThePortAndTheSystemsReason) {
    const OpenRefusalCase& c = GetParam();
    CSimModelRegistration models({}, {3, 55});
    // The instrument is plugged in even though its port will refuse. Lookup and port list must
    // succeed, so that the failure comes from the open itself.
    auto instrument = c.model == 55 ? PlugSerial(SerialIdentity()) : PlugSerial(SerialIdentity(ModelTag(3)), 1, 2);
    // An error number makes the open fail. With 0 the open works but the line settings do not
    // take, which must be treated as a failed open as well.
    if (c.systemError)
        m_line->RefuseOpenWith(c.systemError);
    else
        m_line->RefuseLineSettings(TRUE);
    m_app.m_pSerialPort = &m_refusingPort;
    ASSERT_TRUE(CreateInstrument(m_app, c.model));
    m_portSettingsUser = [](CDialog& dialog) {
        dynamic_cast<CListBox*>(dialog.GetDlgItem(1024))->SetCurSel(0);
        AfxClickDlgButton(&dialog, IDOK);
    };

    BYTE opened = 7;
    CString name = "before";
    if (c.model == 55)
        m_connection.ConnectAutoComAndIdentify(1, &opened, name);
    else
        m_connection.ConnectAndIdentify(1, &opened, name);

    // For BridgeDenied this gives three lines: "Cannot connect Port", then the path of ttyACM0 in
    // the fake device folder with ": permission denied", then the access hint. The other reasons
    // stop after the second line unless access was refused.
    std::string expected = std::string(c.text) + "\n" + DevicePath().GetString() + ": " + c.reason;
    if (c.accessHint) expected += std::string("\n") + kSerialAccessHint;
    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{CString(expected.c_str())});
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_refusingPort.IsOpen());
    // m_refusingPort belongs to the derived class and is destroyed before m_app, so the pointer
    // goes back to the fixture's port here.
    m_app.m_pSerialPort = &m_port;
}

// Different error numbers may share one wording: ENOENT and ENODEV both mean no such device, and
// EACCES and EPERM both mean permission denied and bring the hint. EIO has no wording of its own
// here and appears in the system's words.
INSTANTIATE_TEST_SUITE_P(
    Reasons, OpenRefusalTest,
    testing::Values(
        OpenRefusalCase{"BridgeGone", ENOENT, 55, "Cannot connect Port", "no such device", false},
        OpenRefusalCase{"BridgeBusy", EBUSY, 55, "Cannot connect Port", "busy, another program is using it", false},
        OpenRefusalCase{"BridgeDenied", EACCES, 55, "Cannot connect Port", "permission denied", true},
        OpenRefusalCase{"PickedPortGone", ENODEV, 3, "Cannot connect", "no such device", false},
        OpenRefusalCase{"PickedPortBusy", EBUSY, 3, "Cannot connect", "busy, another program is using it", false},
        OpenRefusalCase{"PickedPortDenied", EPERM, 3, "Cannot connect", "permission denied", true},
        OpenRefusalCase{"PickedPortOtherReason", EIO, 3, "Cannot connect", "Input/output error", false},
        OpenRefusalCase{"PickedPortKeepsOtherSettings", 0, 3, "Cannot connect",
                        "the device refused the line settings", false}),
    [](const testing::TestParamInfo<OpenRefusalCase>& info) { return info.param.name; });

// A USB meter that is there but may not be opened was told apart by the USB link already; the
// connect's own message still says why it failed.
TEST_F(ConnectionTest, AUsbMeterThisUserMayNotOpenSaysPermissionDenied) {
    CSimModelRegistration models({19}, {});
    CSimUsbInstrument instrument(m_hid, UsbIdentity());
    instrument.Device().SetOpenResult(HidOpenResult::NoPermission);
    ASSERT_TRUE(CreateInstrument(m_app, 19));

    BYTE opened = 7;
    CString name;
    m_connection.ConnectAndIdentify(1, &opened, name);

    // Fatal, because the next line indexes the second text. The first box comes from the USB link,
    // the second from the connection routine.
    ASSERT_EQ(m_messages.Texts().size(), 2u);
    EXPECT_EQ(m_messages.Texts()[1], CString("Cannot connect\nUSB meter: permission denied"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(m_app.m_bConnected, 0);
}

// ---- Instruments that answer badly or go away ---------------------------------------------------

struct BadIdCase {
    const char* name;
    CSimIdAnswer answer;
};

void PrintTo(const BadIdCase& c, std::ostream* os) { *os << c.name; }

class BadIdAnswerTest : public ConnectionTest, public testing::WithParamInterface<BadIdCase> {
protected:
    // Takes a copy of an identity and makes its first badAnswers replies to the identity question
    // bad ones. The default is the largest int, so in practice the instrument never recovers
    // during a test.
    CSimIdentity Answering(CSimIdentity identity, int badAnswers = std::numeric_limits<int>::max()) const {
        identity.idAnswer = GetParam().answer;
        identity.idAnswersAsSet = badAnswers;
        return identity;
    }
};

TEST_P(BadIdAnswerTest, TheConnectLoopTakesNoUsbModelAndOffersTheTypeDialogSilently) {
    CSimModelRegistration models({18, 19, 20}, {});
    CSimUsbInstrument instrument(m_hid, Answering(UsbIdentity()));

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_EQ(m_typeDialogs, 1);
    // Each model asked once; none took what came for its own.
    EXPECT_EQ(instrument.Core().CountCommands("ID"), 3);
    // The serial number is asked after the identity has been accepted, so a count of 0 shows that
    // no model went on past a bad answer.
    EXPECT_EQ(instrument.Core().CountCommands("SN"), 0);
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The port opened, hence opened is 1, but an unusable answer must end just as silence does: with
// the same text and a closed port.
TEST_P(BadIdAnswerTest, ASerialModelSaysItDoesNotRespondAndClosesItsPort) {
    CSimModelRegistration models({}, {55});
    auto instrument = PlugSerial(Answering(SerialIdentity()));
    ASSERT_TRUE(CreateInstrument(m_app, 55));

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAutoComAndIdentify(1, &opened, name);

    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{kNoAnswer});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(instrument->Core().CountCommands("SN"), 0);
}

// The loop's attempt gets the bad answers; when the user then picks the model, the instrument
// answers well and nothing left over from before is taken for an answer.
TEST_P(BadIdAnswerTest, ASerialModelThatAnswersWellLaterConnectsWhenTheUserPicksIt) {
    CSimModelRegistration models({}, {55});
    // Two bad answers, then good ones. The loop's attempt uses up the bad ones and ends at the
    // dialog; the attempt after the choice must read a proper identity even if a late reply from
    // before is still on its way.
    auto instrument = PlugSerial(Answering(SerialIdentity(), 2));
    m_chosenModel = 55;

    m_connection.OnConnectInstrument();

    EXPECT_EQ(m_typeDialogs, 1);
    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_nModelCode, 55);
    EXPECT_EQ(m_app.m_nSerialNumber, 1234u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 1);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 5);
    EXPECT_TRUE(m_messages.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, BadIdAnswerTest,
                         testing::Values(BadIdCase{"Garbage", CSimIdAnswer::Garbage},
                                         BadIdCase{"Short", CSimIdAnswer::Short},
                                         BadIdCase{"Late", CSimIdAnswer::Late}),
                         [](const testing::TestParamInfo<BadIdCase>& info) { return info.param.name; });

// The device disappears while model 18 is asking. Models 19 and 20 then find nothing to open, so
// the count stays at 1 and the loop ends as if no instrument had been there.
TEST_F(ConnectionTest, AUsbInstrumentUnpluggedDuringTheLoopEndsItSilentlyWithTheTypeDialog) {
    CSimModelRegistration models({18, 19, 20}, {});
    CSimIdentity identity = UsbIdentity();
    identity.idAnswer = CSimIdAnswer::Unplug;
    CSimUsbInstrument instrument(m_hid, identity);

    m_connection.OnConnectInstrument();

    EXPECT_FALSE(instrument.Device().Present());
    EXPECT_EQ(instrument.Core().CountCommands("ID"), 1);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_EQ(m_typeDialogs, 1);
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(ConnectionTest, ASerialInstrumentUnpluggedDuringTheLoopIsReportedOnceAndItsPortClosed) {
    CSimModelRegistration models({}, {55});
    CSimIdentity identity = SerialIdentity();
    identity.idAnswer = CSimIdAnswer::Unplug;
    auto instrument = PlugSerial(identity);

    m_connection.OnConnectInstrument();

    EXPECT_EQ(instrument->Core().CountCommands("ID"), 1);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_FALSE(m_port.IsOpen());
    // A meter lost is asked about no further: no model question follows the loss.
    EXPECT_EQ(m_typeDialogs, 0);
    // The loss and the missing answer are joined into one box, although the loop's attempts are
    // otherwise silent. The user had an instrument plugged in and has to learn that its port was
    // closed.
    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{"Connection lost: the serial device " + DevicePath() +
                                                       " is no longer available. The port has been closed.\n\n" +
                                                       kNoAnswer});
}

// Codes 25 and 29 are never tried, even by an instrument that would answer to them.
TEST_F(ConnectionTest, TheConnectLoopNeverTriesCodes25And29) {
    CSimModelRegistration models({24, 26, 27, 28, 30}, {});
    std::map<int, int> made;
    std::vector<std::pair<int, InstrumentConstructor>> previous;
    // Registers a counting constructor for each of the two codes, so that merely creating such a
    // model would be noticed. The constructors in place before are kept, because the registry
    // outlives this test.
    for (int code : {25, 29})
        previous.emplace_back(code, RegisterInstrumentClass(code, [code, &made](CSerialPortEx* port) -> CInstrument* {
                                  ++made[code];
                                  return new CSimUsbModel(code, port);
                              }));
    CSimUsbInstrument instrument(m_hid, UsbIdentity(ModelTag(25)));

    m_connection.OnConnectInstrument();

    // Must happen before the test returns: the counting constructors refer to the local map made.
    for (auto& [code, constructor] : previous) RegisterInstrumentClass(code, std::move(constructor));
    EXPECT_TRUE(made.empty());
    // One question from each of the five registered neighbours, 24, 26, 27, 28 and 30. They all
    // refuse the tag of 25, so the loop runs through to its end.
    EXPECT_EQ(instrument.Core().CountCommands("ID"), 5);
    EXPECT_EQ(m_app.m_bConnected, 0);
    EXPECT_EQ(m_typeDialogs, 1);
    EXPECT_EQ(m_otherDialogs, 0);
}

// ---- The automatic search ------------------------------------------------------------------

struct SearchCase {
    const char* name;
    int modelCode;
    DWORD serialNumber;
    const char* details;  // %2 of the message
    int homeKeys;
};

class SearchFindsTest : public ConnectionTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFindsTest, TheModelThatAnswersOverTheOpenPortIsAnnounced) {
    const SearchCase& c = GetParam();
    CSimModelRegistration models({}, {5, c.modelCode});
    CSimIdentity identity = SerialIdentity(ModelTag(c.modelCode));
    identity.serialNumber = c.serialNumber;
    identity.versionMajor = 2;
    identity.versionMinor = 7;
    // Not plugged into the fake tree. The search works over whatever port is already open, so the
    // test opens the port on the instrument's own line.
    CSimSerialInstrument instrument(identity);
    ASSERT_TRUE(OpenPortOn(instrument.Peer().PortName()));

    EXPECT_TRUE(m_connection.DetectInstrument());

    EXPECT_EQ(m_app.m_nModelCode, c.modelCode);
    EXPECT_EQ(m_app.m_strModelName, ModelDisplayName(c.modelCode));
    EXPECT_EQ(m_app.m_nSerialNumber, c.serialNumber);
    ASSERT_EQ(m_messages.Boxes().size(), 1u);
    EXPECT_EQ(m_messages.Boxes()[0].text, "Connect Instrument " + ModelDisplayName(c.modelCode) + " \n " + c.details);
    EXPECT_EQ(m_messages.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(instrument.Core().CountCommands("HK"), c.homeKeys);
    EXPECT_TRUE(m_port.IsOpen());
    // The search makes the model current and fills in its data but leaves the connected flag as it
    // was, unlike the connect command.
    EXPECT_EQ(m_app.m_bConnected, 0);
}

// Version numbers 2 and 7 must appear as "2.07", the minor one padded to two digits. With serial
// number 0 the serial part is left out of the message altogether.
INSTANTIATE_TEST_SUITE_P(Cases, SearchFindsTest,
                         testing::Values(SearchCase{"WithSerialNumber", 11, 305, "Serial Number 305 Software Version 2.07", 1},
                                         SearchCase{"WithoutSerialNumber", 12, 0, "Software Version 2.07", 1},
                                         SearchCase{"ModelFourGetsNoHomeKey", 4, 305, "Serial Number 305 Software Version 2.07", 0}),
                         [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Search Instrument Type makes every model it tries current, and each is stored; the settings
// file is written once, with the model found.
TEST_F(ConnectionTest, SearchWritesTheSettingsFileOnceWithTheModelFound) {
    // Three models can be tried over the one open port, and the instrument answers to the tag of
    // 55. However many become current on the way, the file may be written just once.
    CSimModelRegistration models({}, {5, 37, 55});
    CSimSerialInstrument instrument(SerialIdentity(ModelTag(55)));
    ASSERT_TRUE(OpenPortOn(instrument.Peer().PortName()));
    const fs::path settings = m_folder / "KAVLO Applications.ini";
    ASSERT_TRUE(CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 12));
    ASSERT_TRUE(CProfile::Instance().WriteProfileString("Recent File List", "File1", "/plans/a.chn"));
    basetest::FileWrites writes(settings.string());
    ASSERT_TRUE(writes.Watching());

    ASSERT_TRUE(m_connection.DetectInstrument());

    EXPECT_EQ(m_app.m_nModelCode, 55);
    EXPECT_EQ(writes.Count(), 1);
    CProfile::SetPath(settings.c_str());  // read as a program started afterwards reads it
    EXPECT_EQ(RememberedModel(), 55);
    EXPECT_EQ(CProfile::Instance().GetProfileString("Recent File List", "File1"), "/plans/a.chn");
}

TEST_F(ConnectionTest, SearchOverAClosedPortAsksEveryModelQuicklyAndKeepsTheRememberedModel) {
    CSimModelRegistration models({19}, {3, 55, 105});
    ASSERT_TRUE(CreateInstrument(m_app, 55));
    // Leftovers of an earlier instrument. A search that finds nothing must clear them, or the
    // status bar would go on showing an instrument that is not there.
    m_app.m_strModelName = "before";
    m_app.m_nSerialNumber = 9;
    m_app.m_byFirmwareMajor = 9;

    // Four models have a class, and none waits for an answer over a closed port.
    const uint64_t start = m_clock.NowMs();
    EXPECT_FALSE(m_connection.DetectInstrument());
    // Measured on the virtual clock, so the speed of the machine has no influence. If each of the
    // four models waited out its time-out, the difference would reach this bound.
    EXPECT_LT(m_clock.NowMs() - start, 4 * CSimModelBase::kAnswerTimeoutMs);

    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_app.m_nModelCode, kNoModel);
    EXPECT_TRUE(m_app.m_strModelName.IsEmpty());
    EXPECT_EQ(m_app.m_nSerialNumber, 0u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 0);
    // Over a closed port nothing could have answered, so the search says nothing about the model
    // and the stored code stays 55, even though no model is current any more.
    EXPECT_EQ(RememberedModel(), 55);
    ASSERT_EQ(m_messages.Boxes().size(), 1u);
    EXPECT_EQ(m_messages.Boxes()[0].text, CString("INSTRUMENT CONNECTION FAIL \n Verify phisical connection"));
    EXPECT_EQ(m_messages.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// The counterpart with an open port. The question was really put to the line and nobody answered,
// so here the stored model is replaced by kNoModel.
TEST_F(ConnectionTest, SearchOverAnOpenPortThatFindsNothingForgetsTheModel) {
    CSimModelRegistration models({}, {55});
    CPtyPeer nothing;
    ASSERT_TRUE(OpenPortOn(nothing.PortName()));
    ASSERT_TRUE(CreateInstrument(m_app, 55));

    EXPECT_FALSE(m_connection.DetectInstrument());

    EXPECT_EQ(RememberedModel(), kNoModel);
    EXPECT_EQ(m_messages.Texts(), std::vector<CString>{"INSTRUMENT CONNECTION FAIL \n Verify phisical connection"});
}

// ---- Tables --------------------------------------------------------------------------------

TEST(ConnectionTablesTest, TheBridgeRouteServesExactlyTheSerialModelsTheLoopTries) {
    // Covers the 86 codes of the connect loop: 18 to 105 are 88 codes, less the two that are
    // skipped. Route and model table must agree on each, or a serial model would be sent to the
    // routine without a bridge lookup.
    for (int code = 18; code <= 105; ++code) {
        if (code == 25 || code == 29) continue;
        const ModelRow* model = FindModel(code);
        ASSERT_NE(model, nullptr) << code;
        EXPECT_EQ(UsesAutoComRoute(code) != 0, model->link == ModelLink::Serial) << code;
    }
    // Two codes outside the loop: 1001 also goes through its bridge, while 3 is a serial model
    // whose port the user picks.
    EXPECT_TRUE(UsesAutoComRoute(1001));
    EXPECT_FALSE(UsesAutoComRoute(3));
}

struct BridgeCase {
    int modelCode;
    DWORD first;
    DWORD second;
    const char* interfaceClass;
};

// Checks the two steps of the lookup together: UsbIdIndexOf gives a model its row number and
// FindUsbSerialIdRow the ids in that row. Models may share a pair, as 37 and 42 do with 1221/2016
// and 44 and 1001 with 483/9909.
TEST(ConnectionTablesTest, ModelsFindTheirBridgeByTheirRow) {
    const char* usbDevice = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
    const BridgeCase cases[] = {
        {39, 483, 9904, usbDevice},   {37, 1221, 2016, usbDevice}, {42, 1221, 2016, usbDevice},
        {44, 483, 9909, usbDevice},   {1001, 483, 9909, usbDevice}, {55, 1221, 2018, usbDevice},
        {65, 1221, 2021, usbDevice},  {60, 483, 9922, usbDevice},  {78, 1221, 2034, usbDevice},
        {79, 1221, 2033, usbDevice},  {99, 1221, 2053, "{00000000-0000-0000-0000-000000000000}"},
        {105, 1221, 2059, usbDevice},
    };
    for (const BridgeCase& c : cases) {
        const UsbSerialIdRow* row = FindUsbSerialIdRow(UsbIdIndexOf(c.modelCode));
        ASSERT_NE(row, nullptr) << c.modelCode;
        EXPECT_EQ(row->firstNumber, c.first) << c.modelCode;
        EXPECT_EQ(row->secondNumber, c.second) << c.modelCode;
        // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses.
        EXPECT_STREQ(row->interfaceClass, c.interfaceClass) << c.modelCode;
    }
    // The extra row that model 44 falls back on. Its second number, 9913, is what tells the
    // hardware variant from the model's own 9909.
    const UsbSerialIdRow* second = FindUsbSerialIdRow(CConnection::kSecondVariantRow);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->secondNumber, 9913u);
    // A model without a bridge has this row number, so callers must be ready for a null row.
    EXPECT_EQ(FindUsbSerialIdRow(kNoUsbIdRow), nullptr);
}

}  // namespace
