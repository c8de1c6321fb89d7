/*
 * Turns the connection flag and identification values in the state into pane texts; each function
 * tests the flag first, so values kept from an earlier connection stay hidden while disconnected.
 */
#include "app/status_panes.h"

#include "plan/app_state.h"

CString ModelPaneText(CAppState& state) {
    if (!state.m_bConnected) return CString();
    if (state.m_strModelName.IsEmpty()) state.m_strModelName = "NONE";
    return state.m_strModelName;
}

CString SerialPaneText(const CAppState& state) {
    if (!state.m_bConnected || state.m_nSerialNumber == 0) return CString();
    // The number is shown as the signed 32-bit value the instrument's identification gave.
    CString number;
    // The inner cast makes the sign: 0xFFFFFFFF becomes -1, where a 64-bit long alone would give
    // 4294967295.
    number.Format("%ld", static_cast<long>(static_cast<LONG>(state.m_nSerialNumber)));
    CString text;
    AfxFormatString1(text, ID_INDICATOR_SERIAL, number);
    return text;
}

CString FirmwarePaneText(const CAppState& state) {
    // Only both parts at zero count as unread: 0 and 7 still give 0.07.
    if (!state.m_bConnected || (state.m_byFirmwareMajor == 0 && state.m_byFirmwareMinor == 0))
        return CString();
    CString version;
    version.Format("%d.%02d", state.m_byFirmwareMajor, state.m_byFirmwareMinor);
    CString text;
    AfxFormatString1(text, ID_INDICATOR_FIRMWARE, version);
    return text;
}

CString ConnectionPaneText(const CAppState& state, const CString& portName) {
    if (!state.m_bConnected) return "DISCONNECT";
    return "CONNECT " + portName;
}
