// The main frame's capture and print commands: Get Screen opens a new link document and
// captures the instrument's screen into it; Print Instrument opens one whose view receives the
// instrument's printer output.
#include <algorithm>
#include <iterator>

#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/io/serial_port.h"
#include "views/link/orvane_view.h"

namespace {

constexpr UINT IDS_CANNOT_CONNECT = 21712;
constexpr UINT IDS_NO_ANSWER = 21705;
constexpr UINT IDS_NOT_AVAILABLE = 22074;
constexpr UINT IDS_TUNNELING_FAILURE = 22056;

constexpr char kGetScreenTitle[] = "Get Screen from Intrument ";
constexpr char kPrintTitle[] = "Print Instrument from Intrument ";

constexpr int kNotAvailableModel = 99;
// Code 0 is also what TakeProfileModel falls back to when the profile holds no model. Model 13 is
// refused here but is in kPrintModels, so it can print without offering Get Screen.
constexpr int kNoScreenModels[] = {0, 4, 13};
// The models that must be told to start their printout first.
constexpr int kTunnelledPrintModels[] = {39, 46, 48};
// The three codes of kTunnelledPrintModels must be here as well: a code missing from this list
// leaves Print Instrument greyed, so its start request would not be reached from the menu.
constexpr int kPrintModels[] = {1, 2, 3, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 25, 29, 39, 46, 48};

// The array length is deduced, so a list can grow without a count to maintain. The search is
// linear and needs no sorted order.
template <size_t N>
bool Contains(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

CAppState& State() { return *GetAppState(); }

// The last model of the profile becomes the current one.
void TakeProfileModel(CAppState& app) {
    CWinApp* winApp = AfxGetApp();
    const int modelCode = winApp ? static_cast<int>(winApp->GetProfileInt(COrvaneApp::kInstrumentSection,
                                                                          COrvaneApp::kInstrumentEntry, 0))
                                 : 0;
    // Callers must fetch m_pInstrument after this call, not before it, and test it for null.
    CreateInstrument(app, modelCode);
}

// Opens the serial port unless connected, as both commands do; a link that stays open has no
// receiver window.
void OpenSerialLink(CAppState& app, CSerialPortEx& port) {
    if (app.m_bConnected) {
        port.SetReceiverWindow(0);
        return;
    }
    // Only the answer 1 counts as open. Nothing is returned to the caller, so both commands learn
    // the outcome by testing m_bConnected afterwards.
    if (port.Open() == 1) {
        app.m_bConnected = 1;
        port.SuspendRx();
        port.SetReceiverWindow(0);
        return;
    }
    app.m_bConnected = 0;
    AfxMessageBox(PortCannotConnectText(IDS_CANNOT_CONNECT, port.GetPortName(), &port), MB_OK);
}

CDocTemplate* LinkTemplate() {
    CWinApp* app = AfxGetApp();
    if (!app) return nullptr;
    // GetNextDocTemplate moves pos on, which is why the loop has no step of its own. Running out
    // of templates answers null, and OpenCaptureView then makes nothing.
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos != nullptr;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
        if (tmpl && tmpl->GetResourceId() == IDR_ORVANETYPE) return tmpl;
    }
    return nullptr;
}

}  // namespace

BOOL CanPrintInstrument(int modelCode) { return Contains(kPrintModels, modelCode); }

// Both update handlers call this, so the flag is dropped the next time a command's state is
// refreshed, without the closing view having to report anything.
void EndFinishedPrintReception(CAppState& state) {
    if (!state.m_bPrintingReception) return;
    const CSerialPortEx* port = state.m_pSerialPort;
    // A missing port and a closed one both count as receiver 0, which ends the reception.
    const HWND receiver = port && port->IsOpen() ? port->GetReceiverWindow() : 0;
    if (receiver == 0 || dynamic_cast<COrvaneView*>(FindMessageSink(receiver)) == nullptr) state.m_bPrintingReception = 0;
}

COrvaneView* CMainFrame::GetCaptureView() const {
    return m_hCaptureView ? dynamic_cast<COrvaneView*>(FindMessageSink(m_hCaptureView)) : nullptr;
}

// The printing argument only selects the title. Starting the capture or the printout is left to
// the caller, through the view answered.
COrvaneView* CMainFrame::OpenCaptureView(int printing) {
    CDocTemplate* tmpl = LinkTemplate();
    if (!tmpl) return nullptr;

    // A first document and frame, maximised and then destroyed, leave the client maximised for
    // the frame that stays.
    CFrameWnd* first = nullptr;
    // If the frame cannot be made, its document is closed at once and first stays null, so the
    // later MDIDestroy is skipped.
    if (CDocument* doc = tmpl->CreateNewDocument()) {
        first = tmpl->CreateNewFrame(doc, nullptr);
        if (first)
            MDIMaximize(first);
        else
            doc->OnCloseDocument();
    }
    CDocument* doc = tmpl->CreateNewDocument();
    CFrameWnd* second = doc ? tmpl->CreateNewFrame(doc, nullptr) : nullptr;
    if (doc && !second) doc->OnCloseDocument();
    if (second) tmpl->InitialUpdateFrame(second, nullptr, TRUE);
    // This has to follow the creation of the second frame, which takes over the maximised state
    // while the first still exists. It also runs when the second failed, so that no empty window
    // is left behind.
    if (first) MDIDestroy(first);
    if (!second) return nullptr;

    auto* view = dynamic_cast<COrvaneView*>(second->GetActiveView());
    // This overwrites the handle of an earlier capture: older windows stay open, but
    // GetCaptureView finds only the newest.
    m_hCaptureView = view ? view->GetSafeHwnd() : 0;
    CString name;
    if (CInstrument* instrument = State().m_pInstrument) instrument->GetModelName(name);
    doc->SetTitle(CString(printing ? kPrintTitle : kGetScreenTitle) + name);
    return view;
}

void CMainFrame::OnGetScreen() {
    // One box ends the command: a lost line first, what the steps said, then its closing text.
    CLinkLossScope oneMessage(EMeterCommand::kGetScreen);
    CAppState& app = State();
    TakeProfileModel(app);
    CSerialPortEx* port = app.m_pSerialPort;
    if (!app.m_bConnected) {
        // A USB-capable instrument is tried over USB only; its failure does not fall back to the
        // serial port. The model is written to the profile only once the link is open.
        if (app.m_pInstrument && app.m_pInstrument->IsUsbCapable() == 1) {
            if (app.m_pInstrument->OpenUsbLink()) {
                app.m_bConnected = 1;
                if (CWinApp* winApp = AfxGetApp())
                    winApp->WriteProfileInt(COrvaneApp::kInstrumentSection, COrvaneApp::kInstrumentEntry, app.m_nModelCode);
            } else {
                AfxMessageBox(UsbCannotConnectText(IDS_CANNOT_CONNECT), MB_OK);
            }
        } else if (port) {
            OpenSerialLink(app, *port);
        }
    } else if (port && !(app.m_pInstrument && app.m_pInstrument->IsUsbCapable() == 1)) {
        port->SetReceiverWindow(0);
    }
    // A link that did not open has said why; nothing was asked of a meter.
    if (!app.m_pInstrument || !app.m_bConnected) {
        oneMessage.Close("", MB_OK, FALSE);
        return;
    }

    if (port) port->SetRts(FALSE);
    // Without an answer the whole connection is undone: the flag is cleared, the reception that
    // OpenSerialLink suspended is resumed before closing, and the port's name is emptied.
    if (!app.m_pInstrument->Identify()) {
        app.m_bConnected = 0;
        if (port) {
            port->ResumeRx();
            port->Close();
            port->SetPortName("");
        }
        oneMessage.Close(CString::FromId(IDS_NO_ANSWER), MB_OK, TRUE);
        return;
    }
    // Checked before an instrument is created for the code. Unlike the case of no answer, the link
    // stays open.
    if (app.m_nModelCode == kNotAvailableModel) {
        oneMessage.Close(CString::FromId(IDS_NOT_AVAILABLE), MB_OK, TRUE);
        return;
    }
    // The instrument is made again for the code that holds after Identify, which may differ from
    // the profile's.
    CreateInstrument(app, app.m_nModelCode);
    CInstrument* instrument = app.m_pInstrument;
    if (!instrument) {
        oneMessage.Failed(FALSE);
        return;
    }
    instrument->GetModelName(app.m_strModelName);
    instrument->Connect();
    app.m_nSerialNumber = instrument->GetSerialNumber();
    instrument->ReadVersion(0);
    app.m_byFirmwareMajor = instrument->GetVersionMajor();
    app.m_byFirmwareMinor = instrument->GetVersionMinor();

    // A capture that did not come opens no window, and ends in the command's failure text.
    COrvaneView* view = OpenCaptureView(0);
    // The order matters: GetScreen needs a view, and LinkLost is asked last because the line can
    // drop during the capture itself.
    if (view != nullptr && view->GetScreen() && !oneMessage.LinkLost()) {
        oneMessage.Succeeded(FALSE);
        return;
    }
    if (view != nullptr)
        if (CFrameWnd* frame = view->GetParentFrame()) MDIDestroy(frame);
    oneMessage.Failed(FALSE);
}

void CMainFrame::OnUpdateGetScreen(CCmdUI* cmdUI) {
    CAppState& app = State();
    // Runs before the flag is read below, so Get Screen is offered again in the same update once
    // the print window has closed.
    EndFinishedPrintReception(app);
    const CInstrument* instrument = app.m_pInstrument;
    cmdUI->Enable(app.m_bConnected && instrument && !Contains(kNoScreenModels, instrument->m_nModelCode) &&
                  !app.m_bPrintingReception);
}

void CMainFrame::OnPrintInstrument() {
    CAppState& app = State();
    TakeProfileModel(app);
    CSerialPortEx* port = app.m_pSerialPort;
    // Unlike Get Screen, this neither tries USB nor identifies the meter: the model is the
    // profile's. Without a port, the command goes on only if a link is already open.
    if (port) OpenSerialLink(app, *port);
    if (!app.m_pInstrument || !app.m_bConnected) return;

    // Model 39 is asked to start, and a refusal ends the command before any window opens. Model 1
    // is not in the list, so PrintInstrument is not called and the view simply waits for output.
    if (Contains(kTunnelledPrintModels, app.m_nModelCode) && !app.m_pInstrument->PrintInstrument()) {
        AfxMessageBox(IDS_TUNNELING_FAILURE, MB_OK);
        return;
    }
    if (port) port->SetRts(FALSE);
    // The command is handed straight to the new view, so it does not depend on which window is
    // active.
    if (COrvaneView* view = OpenCaptureView(1)) view->OnCmdMsg(ID_GET_INSTRUMENT_PRINTING, CN_COMMAND, nullptr, nullptr);
}

void CMainFrame::OnUpdatePrintInstrument(CCmdUI* cmdUI) {
    CAppState& app = State();
    EndFinishedPrintReception(app);
    const CInstrument* instrument = app.m_pInstrument;
    // The list is tested against the instrument's own code, not the application's m_nModelCode: 13
    // enables the command, 4 leaves it greyed.
    cmdUI->Enable(app.m_bConnected && instrument && CanPrintInstrument(instrument->m_nModelCode));
}

void CMainFrame::OnUpdateExportScreen(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
