/*
 * Checks the pane texts against states filled by hand, with no window or instrument. The table
 * runs all four functions on one state per row; the single tests then change one state step by
 * step to show what outlasts a disconnection. Expected texts include the string table's padding,
 * so changing those strings fails here too.
 */
#include "app/status_panes.h"

#include <gtest/gtest.h>

#include "plan/app_state.h"

namespace {

struct PaneCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int connected;
    const char* modelName;
    DWORD serial;
    BYTE major;
    BYTE minor;
    const char* portName;
    const char* model;
    const char* serialText;
    const char* firmware;
    const char* connection;
};

// The disconnected row has a model, serial number and version filled in, so its empty texts can
// come only from the flag.
const PaneCase kPaneCases[] = {
    {"NotConnectedShowsOnlyDisconnect", 0, "ZV38", 4711, 2, 10, "/dev/ttyUSB0",
     "", "", "", "DISCONNECT"},
    {"UsbLinkShowsConnectAndNoPortName", 1, "X-7", 4711, 2, 10, "",
     "X-7", "SN. 4711                 ", "FW     2.10            ", "CONNECT "},
    {"SerialLinkShowsThePortName", 1, "ZV38", 12, 1, 0, "/dev/ttyUSB0",
     "ZV38", "SN. 12                 ", "FW     1.00            ", "CONNECT /dev/ttyUSB0"},
    {"SerialZeroWithFirmware105", 1, "ZV38", 0, 1, 5, "/dev/ttyACM0",
     "ZV38", "", "FW     1.05            ", "CONNECT /dev/ttyACM0"},
    {"FirmwareWithOnlyAMinorVersion", 1, "ZV38", 1, 0, 7, "",
     "ZV38", "SN. 1                 ", "FW     0.07            ", "CONNECT "},
    {"NothingReadYetLeavesSerialAndFirmwareEmpty", 1, "ZV38", 0, 0, 0, "",
     "ZV38", "", "", "CONNECT "},
};

class StatusPaneRules : public testing::TestWithParam<PaneCase> {};

TEST_P(StatusPaneRules, ShowTheConnectionState) {
    const PaneCase& c = GetParam();
    CAppState state;
    state.m_bConnected = c.connected;
    state.m_strModelName = c.modelName;
    state.m_nSerialNumber = c.serial;
    state.m_byFirmwareMajor = c.major;
    state.m_byFirmwareMinor = c.minor;

    EXPECT_EQ(ModelPaneText(state), CString(c.model));
    EXPECT_EQ(SerialPaneText(state), CString(c.serialText));
    EXPECT_EQ(FirmwarePaneText(state), CString(c.firmware));
    EXPECT_EQ(ConnectionPaneText(state, c.portName), CString(c.connection));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusPaneRules, testing::ValuesIn(kPaneCases),
                         [](const testing::TestParamInfo<PaneCase>& info) { return info.param.name; });

TEST(StatusPanes, EmptyModelNameWhileConnectedBecomesNoneAndStays) {
    CAppState state;
    state.m_bConnected = 1;
    EXPECT_EQ(ModelPaneText(state), CString("NONE"));
    EXPECT_EQ(state.m_strModelName, CString("NONE"));

    // Disconnecting hides the name but does not undo the "NONE" that the first call stored.
    state.m_bConnected = 0;
    EXPECT_EQ(ModelPaneText(state), CString(""));
    EXPECT_EQ(state.m_strModelName, CString("NONE"));
}

TEST(StatusPanes, EmptyModelNameWhileDisconnectedStaysEmpty) {
    // Relies on a new state starting disconnected and without a model name.
    CAppState state;
    EXPECT_EQ(ModelPaneText(state), CString(""));
    EXPECT_TRUE(state.m_strModelName.IsEmpty());
}

TEST(StatusPanes, DisconnectingKeepsTheValuesForTheNextConnection) {
    CAppState state;
    state.m_bConnected = 1;
    state.m_strModelName = "ZV38";
    state.m_nSerialNumber = 99;
    state.m_byFirmwareMajor = 3;
    state.m_byFirmwareMinor = 1;
    // Only the flag changes, so the texts after reconnecting prove that hiding the values does not
    // clear them.
    state.m_bConnected = 0;
    EXPECT_EQ(SerialPaneText(state), CString(""));
    state.m_bConnected = 1;
    EXPECT_EQ(SerialPaneText(state), CString("SN. 99                 "));
    EXPECT_EQ(FirmwarePaneText(state), CString("FW     3.01            "));
}

}  // namespace
