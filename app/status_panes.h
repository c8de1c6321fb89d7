// The texts of the status bar's instrument panes, worked out from the program-wide state.
// The main frame's update handlers show them; they are kept apart so that the rules can be
// checked without a window.
#pragma once

#include "platform/base/cstring.h"

class CAppState;

// Ids of the four instrument panes; their string-table texts size the panes.
enum : UINT {
    ID_INDICATOR_CONNECTION = 19143,
    ID_INDICATOR_SERIAL = 19144,
    ID_INDICATOR_FIRMWARE = 19145,
    ID_INDICATOR_MODEL = 19146,
};

// The model name while connected. An empty name becomes "NONE" in the state itself, so the
// next connection finds it there too.
CString ModelPaneText(CAppState& state);
// "SN. n" (string 19144) while connected with a serial number read; else empty.
CString SerialPaneText(const CAppState& state);
// "FW x.yy" (string 19145) while connected with a version read; else empty.
CString FirmwarePaneText(const CAppState& state);
// "CONNECT " and the serial port's name (empty for a USB link) while connected, else
// "DISCONNECT".
CString ConnectionPaneText(const CAppState& state, const CString& portName);
