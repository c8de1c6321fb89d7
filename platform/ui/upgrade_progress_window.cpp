// The window of dialog 185 behind CUpgradeProgressDlg.
#include <QApplication>
#include <QRegion>
#include <QWidget>
#include <iterator>

#include "platform/ui/progress_window_base.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

// The function label's ID is not in this list: it comes from CUpgradeProgressDlg, so the table and
// DoDataExchange have to name it through that class.
enum : int {
    IDC_ANIMATE = 1003,
    IDC_FUNCTION_BAR = 1007,
    IDC_GLOBAL_LABEL = 1008,
    IDC_GLOBAL_BAR = 1088,
};
constexpr UINT IDR_UPGRADE_CLIP = 178;
// Used both by the animation's table row and by Open, so that the two agree on the style.
constexpr DWORD kAnimationStyle = ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY;  // 7

const DialogControl kUpgradeProgressControls[] = {
    {CtlKind::kAnimate, IDC_ANIMATE, "Animate1", 19, 13, 175, 40, kAnimationStyle},
    {CtlKind::kProgress, IDC_FUNCTION_BAR, nullptr, 7, 68, 200, 8},
    {CtlKind::kStatic, CUpgradeProgressDlg::IDC_FUNCTION_LABEL, "Function", 8, 60, 200, 8, SS_LEFT},
    {CtlKind::kProgress, IDC_GLOBAL_BAR, nullptr, 7, 90, 200, 8},
    {CtlKind::kStatic, IDC_GLOBAL_LABEL, "Global progress", 7, 79, 200, 8, SS_LEFT},
};
// std::size takes the count from the table, so a control added there needs no second change here.
const DialogTemplate kUpgradeProgressTemplate = {
    CUpgradeProgressDlg::IDD, "Upgrade Firmware", 8, "MS Sans Serif", 214, 111,
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME,
    kUpgradeProgressControls, std::size(kUpgradeProgressControls)};

// Joins the shared progress window machinery with the interface through which CUpgradeProgressDlg
// drives its window. The dialog class sees only the Window side, which it gets from the factory
// set below.
class CUpgradeProgressWindow final : public CProgressWindowBase, public CUpgradeProgressDlg::Window {
public:
    CUpgradeProgressWindow() : CProgressWindowBase(CUpgradeProgressDlg::IDD) {}
    // Runs in this destructor's body because m_label, which is bound to a control of the window,
    // is destroyed only after the body ends.
    ~CUpgradeProgressWindow() override { DestroyProgressWindow(); }

    BOOL Open() { return OpenWindow(CUpgradeProgressDlg::IDD, IDC_ANIMATE, IDR_UPGRADE_CLIP, kAnimationStyle); }

    // SetLabel writes through m_label and so depends on this binding; the global label is looked
    // up by ID on each call instead.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, CUpgradeProgressDlg::IDC_FUNCTION_LABEL, m_label); }

    void SetCaption(const CString& caption) override { SetWindowText(caption); }
    void SetLabel(const CString& label) override {
        m_label.SetWindowText(label);
        RepaintNow(&m_label);
    }
    void SetGlobalLabel(const CString& label) override {
        CWnd* control = GetDlgItem(IDC_GLOBAL_LABEL);
        if (!control) return;
        control->SetWindowText(label);
        RepaintNow(control);
    }
    void SetFunctionBar(int range, int position, BOOL paintNow) override {
        SetBar(IDC_FUNCTION_BAR, range, position, paintNow);
    }
    void SetGlobalBar(int range, int position, BOOL paintNow) override {
        SetBar(IDC_GLOBAL_BAR, range, position, paintNow);
    }
    // Collects both bars' rectangles in window coordinates and repaints just that region.
    // QWidget::repaint paints at once instead of queuing an update, so the bars change even while
    // the caller keeps the event loop waiting.
    void RepaintBars() override {
        QWidget* window = AfxGetWidget(this);
        if (!window) return;
        QRegion bars;
        // mapTo needs the target to be an ancestor of the bar, hence the isAncestorOf test; a
        // missing bar is left out and the other is still painted.
        for (int id : {IDC_FUNCTION_BAR, IDC_GLOBAL_BAR})
            if (QWidget* bar = AfxGetWidget(GetDlgItem(id)); bar && window->isAncestorOf(bar))
                bars += QRect(bar->mapTo(window, QPoint(0, 0)), bar->size());
        window->repaint(bars);
    }
    void Focus() override { FocusWindow(); }

private:
    CStatic m_label;
};

}  // namespace

BOOL AfxInstallUpgradeProgressWindow() {
    // The cast fails both without an application object and with a plain QCoreApplication, which
    // cannot show widgets. Nothing is registered then.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    AfxRegisterDialog(kUpgradeProgressTemplate);
    CUpgradeProgressDlg::SetWindowFactory([]() -> std::unique_ptr<CUpgradeProgressDlg::Window> {
        auto window = std::make_unique<CUpgradeProgressWindow>();
        // On failure the unique_ptr destroys the window object, and its destructor takes down
        // whatever Open had already made.
        if (!window->Open()) return nullptr;
        return window;
    });
    return TRUE;
}
