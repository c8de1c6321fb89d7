// "Port settings": the user picks the serial port and its line settings. The dialog touches no
// port: it lists the ports, remembers the choices (as list positions) in the profile section
// "Port Settings" and hands its results to the caller, which configures and opens the port.
//
// Only settings the port can take are offered: 7 or 8 data bits, no, odd or even parity, one
// or two stop bits. The profile keeps the position of each choice in the full lists ("6", "7",
// "8"; "EVEN", "ODD", "NONE", "MARK", "SPACE"; "1", "1.5", "2"), so "Data" 2 is "8" and
// "Parity" 2 is "NONE"; a stored choice that is not offered restores the default one.
//
// The speed is preset by the current model code (9600 for model 4, 115200 for model 25, 38400
// for the others); the models that find their port by themselves confirm the dialog at once.
#pragma once

#include "link/port_enum.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CDialog_PortSettings : public CDialog {
    DECLARE_DYNAMIC(CDialog_PortSettings)
public:
    enum { IDD = 130 };

    explicit CDialog_PortSettings(CWnd* parent = nullptr);

    // Where the ports are looked for; tests point these at a fake tree.
    CString m_strSysfsRoot = kSysfsRoot;
    CString m_strDeviceRoot = kDeviceRoot;

    // Results, read after IDOK.
    BYTE m_byStopBits = 0;  // 0 one stop bit, 2 two
    BYTE m_byParity = 0;    // 0 none, 1 odd, 2 even
    int m_nBaudRate = 0;
    CString m_strPortName;  // the device path of the chosen port; empty when none was chosen
    int m_nFlowControl = 0;  // 0 none, 16 XON/XOFF, 2 RTS/CTS
    int m_nDataBits = 0;

    CListBox m_listPort;
    CListBox m_listSpeed;
    CListBox m_listDataBits;
    CListBox m_listParity;
    CListBox m_listStopBit;
    CListBox m_listFlowControl;

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CPortInfoArray m_ports;
};
