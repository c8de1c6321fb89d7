#include "platform/ui/progress_dlg.h"

#include <QApplication>
#include <algorithm>
#include <iterator>

#include "platform/ui/progress_window_base.h"

namespace {

CProgressDlg::TimeSource g_timeSource;
CProgressDlg::WindowFactory g_windowFactory;
int g_pacingScopes = 0;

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
    } else if (g_windowFactory && g_pacingScopes > 0) {
        // Opened when the first paint falls due, if the operation is still running then.
        m_strText = m_strCaption = title;
        m_bCreated = TRUE;
        m_bTimed = FALSE;
        m_bWindowDue = TRUE;
        m_dueSinceMs = CProgressWindowBase::PaintClockNowMs();
    } else {
        if (g_windowFactory) m_window = g_windowFactory();
        if (!g_windowFactory || m_window) {
            m_strText = m_strCaption = title;
            m_bCreated = TRUE;
            m_bTimed = FALSE;
            if (m_window) m_window->SetCaption(m_strCaption);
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
    if (Paced()) return;
    if (m_window) m_window->SetStepBar(m_nTotal, 0);
    ShowText();
}

int CProgressDlg::Step() { return Step(1); }

int CProgressDlg::Step(int times) {
    if (!m_bCreated) return 0;
    m_lastStepTime = Now();
    if (times <= 0) return 1;
    const BOOL wasTimed = m_bTimed;
    const LONGLONG estimate = m_estimate.GetTotalSeconds();
    // The positions the steps pass through, from the first to the last; beyond the total a step
    // stays there.
    const int first = m_nPosition < m_nTotal ? m_nPosition + 1 : m_nPosition;
    if (m_nPosition < m_nTotal) m_nPosition += std::min(times, m_nTotal - m_nPosition);
    const int last = m_nPosition;
    // With no steps announced there is nothing to divide by: the estimate stays as it was.
    if (last > 0) {
        // Each step offers elapsed × (total − position) / position and the estimate takes the
        // smallest above zero. Over positions passed at the same time that value only falls:
        // the smallest above zero is that of the highest position where it is still 1 or more,
        // elapsed × (total − p) >= p, that is p <= elapsed × total / (elapsed + 1).
        const LONGLONG elapsed = (m_lastStepTime - m_startTime).GetTotalSeconds();
        if (elapsed > 0) {
            const LONGLONG highest = std::min<LONGLONG>(last, elapsed * m_nTotal / (elapsed + 1));
            if (highest >= first && highest > 0) {
                const LONGLONG candidate = elapsed * (static_cast<LONGLONG>(m_nTotal) - highest) / highest;
                if (candidate < estimate && candidate > 0) m_estimate = CTimeSpan(candidate);
            }
        }
        m_bTimed = TRUE;
    }
    if (Paced()) return 1;
    if (m_window) m_window->SetStepBar(m_nTotal, m_nPosition);
    // The text changes only with the remaining time.
    if (m_bTimed != wasTimed || m_estimate.GetTotalSeconds() != estimate) ShowText();
    return 1;
}

void CProgressDlg::SetGlobalRange(int steps) {
    m_bGlobalShown = TRUE;
    m_nGlobalPosition = 0;
    m_nGlobalTotal = steps;
    m_strGlobalLabel = "Global Progress";
    if (m_window) m_window->ShowGlobalBar(m_strGlobalLabel);
    if (!Paced() && m_window) m_window->SetGlobalBar(m_nGlobalTotal, 0);
}

int CProgressDlg::StepGlobal() {
    if (m_nGlobalPosition < m_nGlobalTotal) ++m_nGlobalPosition;
    if (!Paced() && m_window) m_window->SetGlobalBar(m_nGlobalTotal, m_nGlobalPosition);
    return 1;
}

void CProgressDlg::SetText(const char* text) {
    m_strText = text;
    if (!Paced()) ShowText();
}

void CProgressDlg::OpenDueWindow() {
    if (!m_bWindowDue) return;
    const long long now = CProgressWindowBase::PaintClockNowMs();
    if (g_pacingScopes > 0 && now >= m_dueSinceMs && now - m_dueSinceMs < kPacedWindowDelayMs) return;
    m_bWindowDue = FALSE;
    // A window that cannot be made leaves the operation running without one.
    if (g_windowFactory) m_window = g_windowFactory();
    if (!m_window) return;
    m_window->SetCaption(m_strCaption);
    if (m_bGlobalShown) m_window->ShowGlobalBar(m_strGlobalLabel);
    if (g_pacingScopes == 0) {
        m_window->SetText(GetDisplayText());
        m_window->SetStepBar(m_nTotal, m_nPosition);
        if (m_bGlobalShown) m_window->SetGlobalBar(m_nGlobalTotal, m_nGlobalPosition);
    }
}

BOOL CProgressDlg::Paced() {
    OpenDueWindow();
    if (g_pacingScopes == 0) return FALSE;
    // Not due yet: nothing is told, and callers tell no window either.
    if (!m_window) return m_bWindowDue;
    const long long now = CProgressWindowBase::PaintClockNowMs();
    if (m_bPacedShown && now >= m_pacedAtMs && now - m_pacedAtMs < CProgressWindowBase::kBarPaintIntervalMs)
        return TRUE;
    m_bPacedShown = TRUE;
    m_pacedAtMs = now;
    m_window->SetText(GetDisplayText());
    m_window->SetStepBar(m_nTotal, m_nPosition);
    if (m_bGlobalShown) m_window->SetGlobalBar(m_nGlobalTotal, m_nGlobalPosition);
    return TRUE;
}

CProgressPacing::CProgressPacing() { ++g_pacingScopes; }
CProgressPacing::~CProgressPacing() { --g_pacingScopes; }

void CProgressDlg::Close() {
    if (!m_bCreated) return;
    m_window.reset();
    m_bWindowDue = FALSE;
    m_bCreated = FALSE;
    m_bGlobalShown = FALSE;
    m_bPacedShown = FALSE;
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
