/*
 * Drives the port settings dialog from end to end against a temporary profile and a fake sysfs
 * tree. Each test prepares the profile or the application state, calls Run, and acts as the user
 * inside a hook that is called while the modal dialog is open. Afterwards it checks the dialog's
 * result members and what was written to the profile. Table-driven suites cover the mapping from
 * stored rows to values, the speed preset by model and the models for which the dialog confirms
 * itself.
 */
#include "link/port_settings_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "platform/base/profile.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_instrument.h"
#include "testing/fake_tty_tree.h"
#include "testing/scripted_messagebox.h"

namespace {

namespace fs = std::filesystem;

// Must be spelled as in the dialog's own constant, which is local to its source file; otherwise
// Store and Stored would work on another section.
const char kSection[] = "Port Settings";

// A temporary folder with the profile of the test and a small sysfs tree: the UARTs ttyS0 and
// ttyS300 and an STM32 CDC device on ttyACM0.
class PortSettingsTest : public testing::Test {
protected:
    // The GUI application has to exist before a test builds a dialog, and the profile path must be
    // set before anything is stored or read.
    void SetUp() override {
        AfxEnsureGuiApplication();
        // mkdtemp replaces the X characters in place, so the pattern is a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kavlo_ports_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // The profile lies in the fresh folder, so each test starts with nothing stored and sees
        // the dialog's defaults unless it calls Store itself.
        CProfile::SetPath((m_folder / "KAVLO Applications.ini").c_str());
        m_sysfs = m_folder / "sys";
        CFakeTtyTree(m_sysfs).PlugUartsAndStm32();
    }

    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        CProfile::SetPath("");
        std::error_code error;
        // The error_code overload reports a failure without throwing, and a folder that is already
        // gone is no error.
        fs::remove_all(m_folder, error);
    }

    // Runs the dialog on the fake tree; the user's actions come from the hook (none: the
    // dialog is cancelled if it is still open).
    INT_PTR Run(CDialog_PortSettings& dialog, std::function<void(CDialog&)> user = nullptr) {
        dialog.m_strSysfsRoot = m_sysfs.c_str();
        m_userActed = false;
        // The hook marks that the dialog was still open for the user. When OnInitDialog confirms
        // the dialog by itself, the hook is not called and m_userActed stays false.
        AfxSetModalDialogHook([this, user](CDialog& d) {
            m_userActed = true;
            if (user) user(d);
        });
        const INT_PTR result = dialog.DoModal();
        // The hook captures this, so it is removed as soon as the dialog has returned.
        AfxSetModalDialogHook(nullptr);
        return result;
    }

    // The id must name a list box of the open dialog, because the result of the cast is
    // dereferenced directly.
    static CListBox& List(CDialog& dialog, int id) { return *dynamic_cast<CListBox*>(dialog.GetDlgItem(id)); }

    // Copies the texts out, so that a test can compare them after the dialog and its controls are
    // closed.
    static std::vector<CString> Texts(CDialog& dialog, int id) {
        std::vector<CString> texts;
        CListBox& list = List(dialog, id);
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

    static int Stored(const char* key) {
        // 99 stands for "nothing written": the stored rows and positions in these tests stay far
        // below it, and an empty selection is stored as -1.
        return static_cast<int>(CProfile::Instance().GetProfileInt(kSection, key, 99));
    }

    static void Store(const char* key, int value) { CProfile::Instance().WriteProfileInt(kSection, key, value); }

    fs::path m_folder;
    fs::path m_sysfs;
    bool m_userActed = false;
    // The dialog reads this state through GetAppState(), so tests set the model code and the
    // instrument here before they call Run.
    CAppState m_state;
};

// With nothing stored, position 1 is preselected, which is /dev/ttyS0 in the three-port list.
TEST_F(PortSettingsTest, ListsThePortsByPathAndSelectsTheSecondOneByDefault) {
    CDialog_PortSettings dialog;
    std::vector<CString> ports;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        ports = Texts(d, 1024);
        AfxClickDlgButton(&d, IDOK);
    });

    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(ports, (std::vector<CString>{"/dev/ttyACM0  STMicroelectronics STM32 Virtual ComPort (ttyACM0)",
                                           "/dev/ttyS0", "/dev/ttyS300"}));
    // The result is the bare device path; the descriptive name shown beside some ports is not part
    // of it.
    EXPECT_EQ(dialog.m_strPortName, CString("/dev/ttyS0"));
    EXPECT_EQ(Stored("Port"), 1);
}

// The port number 300 stays whole: the path picked is the path handed on.
TEST_F(PortSettingsTest, ThePickedPortIsOpenedByItsPathAndRestoredNextTime) {
    {
        CDialog_PortSettings dialog;
        ASSERT_EQ(Run(dialog,
                      [](CDialog& d) {
                          // SetCurSel takes positions: 2 is the third port, and 1 in the flow list
                          // is "XON/XOFF" with value 16.
                          List(d, 1024).SetCurSel(2);
                          List(d, 1022).SetCurSel(1);
                          AfxClickDlgButton(&d, IDOK);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.m_strPortName, CString("/dev/ttyS300"));
        EXPECT_EQ(dialog.m_nFlowControl, 16);
    }
    EXPECT_EQ(Stored("Port"), 2);
    // The untouched lists are written as well, by table row: "8" sits at position 1 of its list
    // but is stored as 2.
    EXPECT_EQ(Stored("BaudRate"), 2);
    EXPECT_EQ(Stored("Parity"), 2);
    EXPECT_EQ(Stored("Data"), 2);
    EXPECT_EQ(Stored("StopBit"), 0);
    EXPECT_EQ(Stored("FlowControl"), 1);

    // A second dialog on the same profile must come up with both choices. Its hook just reads
    // them, so the run ends as cancelled.
    CDialog_PortSettings again;
    int port = -1, flow = -1;
    Run(again, [&](CDialog& d) {
        port = List(d, 1024).GetCurSel();
        flow = List(d, 1022).GetCurSel();
    });
    EXPECT_EQ(port, 2);
    EXPECT_EQ(flow, 1);
}

// Reads the lists as the user sees them: 6 data bits, MARK and SPACE parity and 1.5 stop bits are
// in the tables but must not appear.
TEST_F(PortSettingsTest, OffersOnlySettingsThePortCanTake) {
    CDialog_PortSettings dialog;
    std::vector<CString> speed, data, parity, stop, flow;
    Run(dialog, [&](CDialog& d) {
        speed = Texts(d, 1023);
        data = Texts(d, 1025);
        parity = Texts(d, 1020);
        stop = Texts(d, 1026);
        flow = Texts(d, 1022);
    });
    EXPECT_EQ(speed, (std::vector<CString>{"9600", "19200", "38400", "57600", "115200", "128000"}));
    EXPECT_EQ(data, (std::vector<CString>{"7", "8"}));
    EXPECT_EQ(parity, (std::vector<CString>{"EVEN", "ODD", "NONE"}));
    EXPECT_EQ(stop, (std::vector<CString>{"1", "2"}));
    EXPECT_EQ(flow, (std::vector<CString>{"NO FLOW", "XON/XOFF", "RTS/CTS"}));
}

// A stored index restores its choice, which gives the member's value and is written back; an
// index of a choice that is not offered (or of none) restores the list's default.
struct MappingCase {
    // Also becomes part of the test name, so it must be unique in its table and hold just letters,
    // digits or underscores.
    const char* name;
    const char* key;
    // The row written to the profile before the dialog opens.
    int stored;
    int value;
    // The row expected in the profile after OK; it differs from the stored one when the default
    // has replaced it.
    int written;
};

// In "Data6NotOffered" row 0 is hidden, so default row 2 is selected, the result is 8 and 2 is
// written back. The rows 9 and -1 lie outside the tables and take the same path.
const MappingCase kMappingCases[] = {
    {"Data7", "Data", 1, 7, 1},
    {"Data8", "Data", 2, 8, 2},
    {"Data6NotOffered", "Data", 0, 8, 2},
    {"ParityEven", "Parity", 0, 2, 0},
    {"ParityOdd", "Parity", 1, 1, 1},
    {"ParityNone", "Parity", 2, 0, 2},
    {"ParityMarkNotOffered", "Parity", 3, 0, 2},
    {"ParitySpaceNotOffered", "Parity", 4, 0, 2},
    {"ParityOutsideTheList", "Parity", 9, 0, 2},
    {"StopOne", "StopBit", 0, 0, 0},
    {"StopOneAndHalfNotOffered", "StopBit", 1, 0, 0},
    {"StopTwo", "StopBit", 2, 2, 2},
    {"StopNegative", "StopBit", -1, 0, 0},
    {"FlowNone", "FlowControl", 0, 0, 0},
    {"FlowXonXoff", "FlowControl", 1, 16, 1},
    {"FlowRtsCts", "FlowControl", 2, 2, 2},
};

class PortSettingsMapping : public PortSettingsTest, public testing::WithParamInterface<MappingCase> {};

TEST_P(PortSettingsMapping, StoredIndexGivesItsValueAndIsWrittenBack) {
    const MappingCase& c = GetParam();
    // Stored before the dialog runs, because OnInitDialog is where the profile is read.
    Store(c.key, c.stored);
    CDialog_PortSettings dialog;
    ASSERT_EQ(Run(dialog, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), IDOK);

    const std::string key = c.key;
    // Picks the result member that belongs to the key; the BYTE members widen to int for the
    // comparison.
    const int value = key == "Data"     ? dialog.m_nDataBits
                      : key == "Parity" ? dialog.m_byParity
                      : key == "StopBit" ? dialog.m_byStopBits
                                         : dialog.m_nFlowControl;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Stored(c.key), c.written);
}

// GoogleTest finds this overload by the parameter's type and prints the case name instead of the
// bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PortSettingsMapping, testing::ValuesIn(kMappingCases),
                         [](const testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

// Checks the default rows through their values: speed row 2 is 38400, data row 2 is 8, parity row
// 2 is 0, and row 0 of the stop bit and flow lists is 0.
TEST_F(PortSettingsTest, WithNothingStoredTheDefaultsAreEightBitsNoParityOneStopNoFlow) {
    CDialog_PortSettings dialog;
    ASSERT_EQ(Run(dialog, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), IDOK);
    EXPECT_EQ(dialog.m_nBaudRate, 38400);
    EXPECT_EQ(dialog.m_nDataBits, 8);
    EXPECT_EQ(dialog.m_byParity, 0);
    EXPECT_EQ(dialog.m_byStopBits, 0);
    EXPECT_EQ(dialog.m_nFlowControl, 0);
}

// The speed follows the model whatever was stored last time.
struct SpeedCase {
    const char* name;
    int modelCode;
    int baud;
    int written;
};

// Models 3 and 26 stand next to the two preset codes and show that a preset applies to the exact
// code alone.
const SpeedCase kSpeedCases[] = {
    {"Model4", 4, 9600, 0},
    {"Model25", 25, 115200, 4},
    {"NoModel", 0, 38400, 2},
    {"Model3", 3, 38400, 2},
    {"Model26", 26, 38400, 2},
};

class PortSettingsSpeed : public PortSettingsTest, public testing::WithParamInterface<SpeedCase> {};

TEST_P(PortSettingsSpeed, IsPresetByTheModelCode) {
    // Row 5 is 128000, which none of the cases expects, so a dialog that restored the stored speed
    // would fail here.
    Store("BaudRate", 5);
    m_state.m_nModelCode = GetParam().modelCode;
    CDialog_PortSettings dialog;
    ASSERT_EQ(Run(dialog, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), IDOK);
    EXPECT_EQ(dialog.m_nBaudRate, GetParam().baud);
    EXPECT_EQ(Stored("BaudRate"), GetParam().written);
}

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PortSettingsSpeed, testing::ValuesIn(kSpeedCases),
                         [](const testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

TEST_F(PortSettingsTest, ThePickedSpeedIsTakenAndItsIndexWritten) {
    CDialog_PortSettings dialog;
    ASSERT_EQ(Run(dialog,
                  [](CDialog& d) {
                      // The speed table has no hidden rows, so position 5 is also row 5, the value
                      // expected in the profile.
                      List(d, 1023).SetCurSel(5);
                      AfxClickDlgButton(&d, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(dialog.m_nBaudRate, 128000);
    EXPECT_EQ(Stored("BaudRate"), 5);
}

// With a current instrument of these models the dialog confirms itself with the restored
// choices; the user never sees it.
struct AutoConfirmCase {
    const char* name;
    int modelCode;
    bool confirms;
};

// The codes sit on both ends of the ranges and just outside them, such as 41, 42, 44 and 45, or
// 50, 51, 105 and 106. Model 25 has a speed preset but does not confirm.
const AutoConfirmCase kAutoConfirmCases[] = {
    {"Model36", 36, false},   {"Model37", 37, true},   {"Model38", 38, false},  {"Model39", 39, true},
    {"Model40", 40, false},   {"Model41", 41, false},  {"Model42", 42, true},   {"Model43", 43, true},
    {"Model44", 44, true},    {"Model45", 45, false},  {"Model46", 46, true},   {"Model47", 47, false},
    {"Model48", 48, true},    {"Model49", 49, true},   {"Model50", 50, false},  {"Model51", 51, true},
    {"Model60", 60, true},    {"Model105", 105, true}, {"Model106", 106, false}, {"Model1000", 1000, false},
    {"Model1001", 1001, true}, {"Model25", 25, false},
};

class PortSettingsAutoConfirm : public PortSettingsTest, public testing::WithParamInterface<AutoConfirmCase> {};

TEST_P(PortSettingsAutoConfirm, ConfirmsAtOnceForTheModelsThatFindTheirPort) {
    // The state receives a plain pointer while this test owns the instrument, which therefore has
    // to live until Run has returned.
    auto instrument = std::make_unique<CFakeInstrument>(GetParam().modelCode);
    m_state.m_pInstrument = instrument.get();
    m_state.m_nModelCode = GetParam().modelCode;
    // Port 2 and data row 1 differ from the defaults (position 1 and row 2), so the checks below
    // can tell restored choices from default ones.
    Store("Port", 2);
    Store("Data", 1);

    CDialog_PortSettings dialog;
    const INT_PTR result = Run(dialog);
    // Cleared before the unique_ptr destroys the instrument, since the fixture's state outlives
    // this function.
    m_state.m_pInstrument = nullptr;

    if (GetParam().confirms) {
        EXPECT_EQ(result, IDOK);
        EXPECT_FALSE(m_userActed);
        EXPECT_EQ(dialog.m_strPortName, CString("/dev/ttyS300"));
        EXPECT_EQ(dialog.m_nDataBits, 7);
        EXPECT_EQ(Stored("StopBit"), 0);  // the restored choices are written back
    } else {
        // No user action was given, so a dialog that stays open is cancelled, and 99 shows that
        // nothing was written.
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(m_userActed);
        EXPECT_EQ(Stored("StopBit"), 99);
    }
}

void PrintTo(const AutoConfirmCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, PortSettingsAutoConfirm, testing::ValuesIn(kAutoConfirmCases),
                         [](const testing::TestParamInfo<AutoConfirmCase>& info) { return info.param.name; });

TEST_F(PortSettingsTest, WithoutAnInstrumentTheModelCodeAloneDoesNotConfirm) {
    // 60 lies in the confirming range 51 to 105, so what keeps the dialog open is the absence of
    // an instrument.
    m_state.m_nModelCode = 60;
    CDialog_PortSettings dialog;
    EXPECT_EQ(Run(dialog), IDCANCEL);
    EXPECT_TRUE(m_userActed);
}

TEST_F(PortSettingsTest, CancelChangesNothing) {
    Store("Port", 0);
    CDialog_PortSettings dialog;
    const INT_PTR result = Run(dialog, [](CDialog& d) {
        // The selection is changed first, so the test would notice if cancelling handed on or
        // stored the new choice.
        List(d, 1024).SetCurSel(2);
        AfxClickDlgButton(&d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog.m_strPortName.IsEmpty());
    EXPECT_EQ(Stored("Port"), 0);
    EXPECT_EQ(Stored("FlowControl"), 99);
}

TEST_F(PortSettingsTest, WithoutAChosenPortThePortNameIsEmpty) {
    // The list has three ports, so position 7 selects nothing; the dialog can still be confirmed
    // and then stores -1.
    Store("Port", 7);  // a place that no longer holds a port
    CDialog_PortSettings dialog;
    ASSERT_EQ(Run(dialog, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), IDOK);
    EXPECT_TRUE(dialog.m_strPortName.IsEmpty());
    EXPECT_EQ(Stored("Port"), -1);
}

TEST_F(PortSettingsTest, WhenThePortsCannotBeListedTheUserIsToldAndTheListIsEmpty) {
    // Removes the tree that SetUp built, so that listing the ports fails.
    fs::remove_all(m_sysfs);
    // Created before Run, so that it receives the message shown while the dialog initializes.
    CScriptedMessageBox boxes;
    CDialog_PortSettings dialog;
    // Starts at -1, so the 0 expected below also proves that the hook ran and counted the items.
    int count = -1;
    ASSERT_EQ(Run(dialog,
                  [&](CDialog& d) {
                      count = List(d, 1024).GetCount();
                      AfxClickDlgButton(&d, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // Find returns the place of the match, so 0 means that the message begins with this text.
    EXPECT_EQ(boxes.Boxes()[0].text.Find("Could not list the serial ports"), 0);
    EXPECT_TRUE(dialog.m_strPortName.IsEmpty());
}

}  // namespace
