/*
 * Puts the page-setup and port-settings dialogs behind two hooks that plan code calls. Both
 * dialogs run modally: one copies five texts in and, after OK, back out, and the other passes its
 * accepted choices to OpenPortWithSettings, which sets up the application's port before opening
 * it.
 */
#include "app/document_hooks.h"

#include "app/shared_dialogs.h"
#include "link/port_settings_dialog.h"
#include "plan/app_state.h"
#include "plan/orvane_doc.h"
#include "plan/program_doc.h"
#include "platform/io/serial_port.h"

namespace {

int RunPageSetup(CString texts[kPageSetupTextCount]) {
    CPageSetupDlg dialog;
    // The order here ties each index to a field: 0 is the title, 1 to 4 the info lines.
    CString* fields[kPageSetupTextCount] = {&dialog.m_strTitle, &dialog.m_strInfo1, &dialog.m_strInfo2,
                                            &dialog.m_strInfo3, &dialog.m_strInfo4};
    for (int i = 0; i < kPageSetupTextCount; ++i) *fields[i] = texts[i];
    const int answer = static_cast<int>(dialog.DoModal());
    if (answer == IDOK)
        for (int i = 0; i < kPageSetupTextCount; ++i) texts[i] = *fields[i];
    return answer;
}

OrvaneLinkResult OpenLink(CAppState& app) {
    CDialog_PortSettings dialog;
    if (dialog.DoModal() != IDOK) return OrvaneLinkResult::cancelled;
    // An application without a port also ends as failed, after the user has confirmed the dialog.
    return OpenPortWithSettings(app, dialog) ? OrvaneLinkResult::opened : OrvaneLinkResult::failed;
}

}  // namespace

bool OpenPortWithSettings(CAppState& app, const CDialog_PortSettings& dialog) {
    if (app.m_pSerialPort == nullptr) return false;
    CSerialPortEx& port = *app.m_pSerialPort;
    port.SetPortName(dialog.m_strPortName);
    port.SetBaudSetting(dialog.m_nBaudRate);
    port.SetParity(dialog.m_byParity);
    port.SetDataBits(static_cast<BYTE>(dialog.m_nDataBits));
    port.SetStopBits(dialog.m_byStopBits);
    port.SetFlowControl(dialog.m_nFlowControl);
    if (!port.Open()) return false;
    // Reached only with an open port, so a failed Open leaves reception and the receiver window as
    // they were.
    port.SuspendRx();
    port.SetReceiverWindow(0);
    return true;
}

void InstallDocumentHooks() {
    SetPageSetupDialog(&RunPageSetup);
    SetOrvaneLinkOpener(&OpenLink);
}
