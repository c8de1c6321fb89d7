/*
 * A sizing control bar that hosts a form dialog and ties the monitor thread to its own closing and
 * showing. OnCreate builds the form and font, and OnSize fits the form to the client area.
 * CloseBar suspends the monitor and OnShownByCommand resumes it, with m_bMonitorHeld pairing the
 * two calls. m_bShown holds a copy of the visibility, refreshed on show events, command updates,
 * closing and showing.
 */
#include "app/file_manager_bar.h"

#include "app/instrument_file_manager_dlg.h"
#include "link/monitor_thread.h"
#include "plan/app_state.h"
#include "platform/base/messages.h"
#include "platform/ui/qt_bridge.h"

IMPLEMENT_DYNAMIC(CInstrumentFileManagerBar, CSizingControlBar)

const char CInstrumentFileManagerBar::kFormClass[] = "CInstrumentFileManagerDlg";
const char CInstrumentFileManagerBar::kResetFileListMessage[] = "KAVLO_RESET_FILE_LIST";

namespace {

CMonitorThread* Monitor() {
    CAppState* app = GetAppState();
    return app != nullptr ? app->m_pMonitorThread : nullptr;
}

}  // namespace

UINT CInstrumentFileManagerBar::ResetFileListMessage() { return RegisterWindowMessage(kResetFileListMessage); }

CInstrumentFileManagerBar::CInstrumentFileManagerBar() = default;

CInstrumentFileManagerBar::~CInstrumentFileManagerBar() = default;

int CInstrumentFileManagerBar::OnCreate(LPCREATESTRUCT cs) {
    if (CSizingControlBar::OnCreate(cs) == -1) return -1;

    // The form class is looked up by name at run time. If the name is unknown or the object is no
    // CDialog, m_pForm stays empty and the bar is created without a form, which is why the other
    // methods test it.
    if (const CRuntimeClass* formClass = CRuntimeClass::FromName(m_strFormClass)) {
        std::unique_ptr<CObject> object(formClass->CreateObject());
        if (auto* form = dynamic_cast<CDialog*>(object.get())) {
            // Released only after the cast succeeds, so an object of another class is still
            // deleted here and a form never has two owners.
            object.release();
            m_pForm.reset(form);
            m_pForm->Create(IDD_FORM, this);
        }
    }

    // The fallback size is in tenths of a point, so 80 means 8 points. Without either font the
    // bar's creation fails.
    if (!m_font.CreateStockObject(DEFAULT_GUI_FONT) && !m_font.CreatePointFont(80, "MS Sans Serif")) return -1;
    if (m_pForm) m_pForm->SetFont(&m_font, TRUE);

    // Whoever shows or hides the bar, the monitor's copy of the state follows.
    if (QWidget* widget = AfxGetWidget(this)) AfxInstallWndFilter(widget, kFilterShow);
    return 0;
}

void CInstrumentFileManagerBar::OnSize(UINT type, int cx, int cy) {
    CSizingControlBar::OnSize(type, cx, cy);
    if (!m_pForm || !m_pForm->IsWindowCreated()) return;
    CRect client;
    GetClientRect(client);
    m_pForm->MoveWindow(client, TRUE);
    m_pForm->ShowWindow(SW_SHOW);
}

void CInstrumentFileManagerBar::OnShowWindow(BOOL, UINT) { UpdateShownState(); }

void CInstrumentFileManagerBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CSizingControlBar::OnUpdateCmdUI(target, disableIfNoHandler);
    UpdateShownState();
    if (m_pForm && m_pForm->IsWindowCreated()) m_pForm->UpdateDialogControls(target, disableIfNoHandler);
}

void CInstrumentFileManagerBar::UpdateShownState() { m_bShown.store(IsVisible() ? 1 : 0); }

void CInstrumentFileManagerBar::CloseBar() {
    // With neither frame the bar is not hidden here, but the monitor is still suspended below.
    CFrameWnd* frame = GetDockingFrame();
    if (frame == nullptr) frame = GetParentFrame();
    if (frame != nullptr) frame->ShowControlBar(this, FALSE, FALSE);
    UpdateShownState();
    // A second close (the frame closes the bar again when it goes) must not hold the monitor
    // twice: one showing of the bar would then no longer release it.
    CMonitorThread* monitor = Monitor();
    if (monitor != nullptr && !m_bMonitorHeld) {
        monitor->SuspendThread();
        m_bMonitorHeld = true;
    }
}

void CInstrumentFileManagerBar::OnCloseButton() { CloseBar(); }

void CInstrumentFileManagerBar::OnShownByCommand() {
    UpdateShownState();
    // Without a hold of its own the bar must not resume the thread, which would undo a suspension
    // made elsewhere.
    if (!m_bMonitorHeld) return;
    // Cleared even when there is no monitor now, so that the next close can suspend one again.
    m_bMonitorHeld = false;
    if (CMonitorThread* monitor = Monitor()) monitor->ResumeThread();
}

void CInstrumentFileManagerBar::ResetFileList() {
    // Calls the form's handler directly instead of posting. RegisterWindowMessage gives the same
    // number for the same string, so the form can recognise it.
    if (m_pForm) m_pForm->OnPostedMessage(ResetFileListMessage(), 0, 0);
}

void CInstrumentFileManagerBar::EmptyFileList() {
    // m_pForm may be another dialog class, since the class name decides it; the cast then gives
    // null and nothing happens.
    if (auto* form = dynamic_cast<CInstrumentFileManagerDlg*>(m_pForm.get()); form != nullptr && form->IsWindowCreated())
        form->EmptyFileList();
}
