#include "platform/ui/progress_dlg.h"

#include <QApplication>
#include <iterator>

#include "platform/ui/progress_window_base.h"

namespace {

CProgressDlg::TimeSource g_timeSource;
CProgressDlg::WindowFactory g_windowFactory;

enum : int {
    IDC_ANIMATE = 1003,
    IDC_STEP_BAR = 1005,
    IDC_TEXT = 1006,
    IDC_GLOBAL_BAR = 1007,
    IDC_GLOBAL_LABEL = 1008,
};
constexpr UINT IDR_PROGRESS_CLIP = 178;
constexpr DWORD kAnimationStyle = ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY;  // 7

// Dialog 141. The text control reaches down to the step bar (the group box ends above it) so
// that the remaining time fits as its second line.
const DialogControl kProgressControls[] = {
    {CtlKind::kAnimate, IDC_ANIMATE, nullptr, 19, 20, 175, 36, ACS_TRANSPARENT | ACS_AUTOPLAY},
    {CtlKind::kProgress, IDC_STEP_BAR, nullptr, 7, 86, 200, 8},
    {CtlKind::kStatic, IDC_TEXT, "", 7, 66, 184, 19, SS_LEFT},
    {CtlKind::kGroupBox, -1, "", 7, 7, 200, 58},
    {CtlKind::kProgress, IDC_GLOBAL_BAR, nullptr, 7, 106, 200, 8, 0, kCtlHidden},
    {CtlKind::kStatic, IDC_GLOBAL_LABEL, "Global Progress", 7, 96, 200, 8, SS_LEFT},
};
const DialogTemplate kProgressTemplate = {
    CProgressDlg::IDD, "Receiving Data", 8, "MS Sans Serif", 214, 121,
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME,
    kProgressControls, std::size(kProgressControls)};

// The window of dialog 141.
class CProgressWindow final : public CProgressWindowBase, public CProgressDlg::Window {
public:
    CProgressWindow() : CProgressWindowBase(CProgressDlg::IDD) {}
    ~CProgressWindow() override { DestroyProgressWindow(); }

    BOOL Open() { return OpenWindow(CProgressDlg::IDD, IDC_ANIMATE, IDR_PROGRESS_CLIP, kAnimationStyle); }

    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_TEXT, m_text);
        DDX_Text(dx, IDC_GLOBAL_LABEL, m_strGlobalLabel);
    }

    void SetCaption(const CString& caption) override { SetWindowText(caption); }

    // Each step sets the text again: only a change is painted.
    void SetText(const CString& text) override {
        if (m_bTextShown && text == m_strTextShown) return;
        m_bTextShown = true;
        m_strTextShown = text;
        m_text.SetWindowText(text);
        RepaintNow(&m_text);
    }

    void SetStepBar(int range, int position) override { SetBar(IDC_STEP_BAR, range, position, TRUE, TRUE); }

    void ShowGlobalBar(const CString& label) override {
        if (CWnd* bar = GetDlgItem(IDC_GLOBAL_BAR)) bar->ShowWindow(SW_SHOW);
        m_strGlobalLabel = label;
        UpdateData(FALSE);
        RepaintNow();
    }

    void SetGlobalBar(int range, int position) override { SetBar(IDC_GLOBAL_BAR, range, position, TRUE, TRUE); }

    void Focus() override { FocusWindow(); }

private:
    CStatic m_text;
    CString m_strGlobalLabel;
    bool m_bTextShown = false;
    CString m_strTextShown;
};

}  // namespace

void CProgressDlg::SetTimeSource(TimeSource source) { g_timeSource = std::move(source); }
void CProgressDlg::SetWindowFactory(WindowFactory factory) { g_windowFactory = std::move(factory); }

BOOL AfxInstallProgressWindow() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    AfxRegisterDialog(kProgressTemplate);
    CProgressDlg::SetWindowFactory([]() -> std::unique_ptr<CProgressDlg::Window> {
        auto window = std::make_unique<CProgressWindow>();
        if (!window->Open()) return nullptr;
        return window;
    });
    return TRUE;
}

CTime CProgressDlg::Now() { return g_timeSource ? CTime(g_timeSource()) : CTime::GetCurrentTime(); }

CProgressDlg::CProgressDlg(void*) {}

CProgressDlg::~CProgressDlg() { Close(); }

void CProgressDlg::Show(const char* title) {
    if (m_bCreated) {
        if (m_window) m_window->Focus();
    } else {
        if (g_windowFactory) m_window = g_windowFactory();
        if (!g_windowFactory || m_window) {
            m_strText = title;
            m_bCreated = TRUE;
            m_bTimed = FALSE;
            if (m_window) m_window->SetCaption(m_strText);
        }
    }
    m_estimate = CTimeSpan(kInitialEstimate);
    ShowText();
}

void CProgressDlg::SetRange(int steps) {
    m_nPosition = 0;
    m_nTotal = steps;
    m_startTime = Now();
    m_estimate = CTimeSpan(kInitialEstimate);
    m_bTimed = FALSE;
    if (m_window) m_window->SetStepBar(m_nTotal, 0);
    ShowText();
}

int CProgressDlg::Step() {
    if (!m_bCreated) return 0;
    m_lastStepTime = Now();
    if (m_nPosition < m_nTotal) ++m_nPosition;
    // With no steps announced there is nothing to divide by: the estimate stays as it was.
    if (m_nPosition > 0) {
        LONGLONG elapsed = (m_lastStepTime - m_startTime).GetTotalSeconds();
        LONGLONG candidate = elapsed * (static_cast<LONGLONG>(m_nTotal) - m_nPosition) / m_nPosition;
        if (candidate < m_estimate.GetTotalSeconds() && candidate > 0) m_estimate = CTimeSpan(candidate);
        m_bTimed = TRUE;
    }
    if (m_window) m_window->SetStepBar(m_nTotal, m_nPosition);
    ShowText();
    return 1;
}

void CProgressDlg::SetGlobalRange(int steps) {
    m_bGlobalShown = TRUE;
    m_nGlobalPosition = 0;
    m_nGlobalTotal = steps;
    m_strGlobalLabel = "Global Progress";
    if (m_window) {
        m_window->ShowGlobalBar(m_strGlobalLabel);
        m_window->SetGlobalBar(m_nGlobalTotal, 0);
    }
}

int CProgressDlg::StepGlobal() {
    if (m_nGlobalPosition < m_nGlobalTotal) ++m_nGlobalPosition;
    if (m_window) m_window->SetGlobalBar(m_nGlobalTotal, m_nGlobalPosition);
    return 1;
}

void CProgressDlg::SetText(const char* text) {
    m_strText = text;
    ShowText();
}

void CProgressDlg::Close() {
    if (!m_bCreated) return;
    m_window.reset();
    m_bCreated = FALSE;
    m_bGlobalShown = FALSE;
}

CString CProgressDlg::GetDisplayText() const {
    LONGLONG s = m_estimate.GetTotalSeconds();
    if (!m_bTimed || s <= 0) return m_strText;
    CString remaining;
    if (m_estimate.GetTotalHours() > 0)
        remaining = m_estimate.Format("%H:%M:%S");
    else if (m_estimate.GetTotalMinutes() > 0)
        remaining = m_estimate.Format("%M:%S");
    else
        remaining = m_estimate.Format("%S sec");
    return m_strText + CString::FromId(21446) + remaining;
}

void CProgressDlg::ShowText() {
    if (m_window) m_window->SetText(GetDisplayText());
}
