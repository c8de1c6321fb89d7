/*
 * Builds a template form inside a dock widget fixed to one side of a frame. Create checks its
 * arguments, builds dock, client widget and form, and enters the bar in the frame's ControlBars
 * list only once the form exists. DestroyWindow undoes this and is also what the destructor runs.
 * A control's notification passes from the form's OnCommand to the bar's, which hands it to the
 * owner or the docking frame.
 */
#include "platform/ui/dialog_bar.h"

#include <QDockWidget>
#include <algorithm>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"

namespace {

// The form inside the bar hands every notification of its controls to the bar.
class CDialogBarForm : public CDialog {
public:
    explicit CDialogBarForm(CDialogBar& bar) : m_bar(bar) {}
    BOOL OnCommand(UINT id, int code) override { return m_bar.OnCommand(id, code); }
    // The bar's form has no OK or Cancel: Enter in a field does not end it.
    void OnOK() override {}
    void OnCancel() override {}

private:
    // The bar owns the form through m_pForm, so this reference outlives its user.
    CDialogBar& m_bar;
};

// For an MDI child the attached widget is the QMdiSubWindow and the main window sits inside it.
// Null when neither cast fits, which makes Create refuse the parent.
QMainWindow* FrameWindow(const CWnd* frame) {
    QWidget* w = AfxGetWidget(frame);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return qobject_cast<QMainWindow*>(sub->widget());
    return qobject_cast<QMainWindow*>(w);
}

// The first matching bit wins: a style with both the right and the left bit docks right, one with
// none docks at the top.
Qt::DockWidgetArea AreaOf(UINT style) {
    if (style & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
    if (style & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
    if (style & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
    return Qt::TopDockWidgetArea;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

CDialogBar::CDialogBar() = default;

CDialogBar::~CDialogBar() { DestroyWindow(); }

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    QMainWindow* mw = FrameWindow(parent);
    const DialogTemplate* form = templateId != 0 ? AfxFindDialog(templateId) : nullptr;
    // The form lives inside the bar, so its template must make a child window.
    if (!frame || !mw || !form || !(form->style & WS_CHILD) || AfxGetWidget(this)) return FALSE;
    auto* dock = new QDockWidget(mw);
    dock->setObjectName(QString("dialogbar%1").arg(id));
    dock->setProperty("kavloId", id);
    // Docked for good: no caption, no close box, not moved or floated by the user.
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* client = new QWidget(dock);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    dock->setWidget(client);
    // Attached before the form is built, because the form is created with the bar as its parent.
    AfxAttachWidget(this, dock, TRUE);
    AfxSetClientWidget(this, client);
    m_dwBarStyle = style;
    m_nTemplateId = templateId;
    m_pForm = std::make_unique<CDialogBarForm>(*this);
    // On failure only the form and the dock need undoing, since the frame does not know the bar
    // yet.
    if (!m_pForm->Create(templateId, this)) {
        m_pForm.reset();
        AfxDetachWidget(this);
        dock->deleteLater();
        return FALSE;
    }
    if (QWidget* formWidget = AfxGetWidget(m_pForm.get())) layout->addWidget(formWidget);
    m_pForm->ShowWindow(SW_SHOW);
    m_pDockFrame = frame;
    auto& bars = frame->ControlBars();
    bars.push_back(this);
    const Qt::DockWidgetArea area = AreaOf(style);
    dock->setAllowedAreas(area);
    mw->addDockWidget(area, dock);
    dock->show();
    return TRUE;
}

// Returns FALSE without a widget, so the destructor may call it again after an explicit call.
BOOL CDialogBar::DestroyWindow() {
    QWidget* w = AfxGetWidget(this);
    if (!w) return FALSE;
    if (m_pForm) m_pForm->DestroyWindow();
    m_pForm.reset();
    if (m_pDockFrame) {
        auto& bars = m_pDockFrame->ControlBars();
        // The frame's list holds plain pointers, so the entry must go before the bar does.
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
        m_pDockFrame = nullptr;
    }
    AfxDetachWidget(this);
    if (auto* dock = qobject_cast<QDockWidget*>(w)) {
        if (auto* mw = qobject_cast<QMainWindow*>(dock->parentWidget())) mw->removeDockWidget(dock);
    }
    w->hide();
    w->deleteLater();
    return TRUE;
}

// The owner's answer is final: when it returns FALSE the frame is not tried.
BOOL CDialogBar::OnCommand(UINT id, int code) {
    if (m_pOwner) return m_pOwner->OnCmdMsg(id, code, nullptr, nullptr);
    if (CFrameWnd* frame = GetDockingFrame()) return frame->OnCmdMsg(id, code, nullptr, nullptr);
    return FALSE;
}
