#include "app/file_manager_bar.h"

IMPLEMENT_DYNAMIC(CInstrumentFileManagerBar, CSizingControlBar)

const char CInstrumentFileManagerBar::kFormClass[] = "CInstrumentFileManagerDlg";

CInstrumentFileManagerBar::CInstrumentFileManagerBar() = default;

CInstrumentFileManagerBar::~CInstrumentFileManagerBar() = default;

int CInstrumentFileManagerBar::OnCreate(LPCREATESTRUCT cs) {
    if (CSizingControlBar::OnCreate(cs) == -1) return -1;

    if (const CRuntimeClass* formClass = CRuntimeClass::FromName(kFormClass)) {
        std::unique_ptr<CObject> object(formClass->CreateObject());
        if (auto* form = dynamic_cast<CDialog*>(object.get())) {
            object.release();
            m_pForm.reset(form);
            m_pForm->Create(IDD_FORM, this);
        }
    }

    if (!m_font.CreateStockObject(DEFAULT_GUI_FONT) && !m_font.CreatePointFont(80, "MS Sans Serif")) return -1;
    if (m_pForm) m_pForm->SetFont(&m_font, TRUE);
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

void CInstrumentFileManagerBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CSizingControlBar::OnUpdateCmdUI(target, disableIfNoHandler);
    if (m_pForm && m_pForm->IsWindowCreated()) m_pForm->UpdateDialogControls(target, disableIfNoHandler);
}

void CInstrumentFileManagerBar::CloseBar() {
    CFrameWnd* frame = GetDockingFrame();
    if (frame == nullptr) frame = GetParentFrame();
    if (frame != nullptr) frame->ShowControlBar(this, FALSE, FALSE);
}

void CInstrumentFileManagerBar::OnCloseButton() { CloseBar(); }
