/*
 * Counts the progress of a run on two bars and passes it to a window, if a factory is installed to
 * make one. The counts live here and move with each step of an open dialog, while Advance decides
 * whether the window hears of a step now or later. ShowBars then hands over both bars and either
 * repaints or leaves that to PaintDue. Show comes before SetGlobalRange, since opening puts the
 * global position back to 0.
 */
#include "platform/ui/upgrade_progress_dlg.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/progress_window_base.h"

namespace {

// Shared by all dialogs; a dialog asks it only while opening, so a change leaves open windows
// alone.
CUpgradeProgressDlg::WindowFactory g_windowFactory;

}  // namespace

void CUpgradeProgressDlg::SetWindowFactory(WindowFactory factory) { g_windowFactory = std::move(factory); }

CUpgradeProgressDlg::WindowFactory CUpgradeProgressDlg::GetWindowFactory() { return g_windowFactory; }

CUpgradeProgressDlg::CUpgradeProgressDlg(void*) {}

CUpgradeProgressDlg::~CUpgradeProgressDlg() { Close(); }

void CUpgradeProgressDlg::Show(const char* title) {
    if (m_bCreated) {
        if (m_window) m_window->Focus();
        return;
    }
    // A failed window returns before any state changes, so steps go on answering 0.
    if (g_windowFactory) {
        m_window = g_windowFactory();
        if (!m_window) return;
    }
    m_strTitle = title;
    m_nGlobalPosition = 0;
    m_bCreated = TRUE;
    if (m_window) m_window->SetCaption(m_strTitle);
}

void CUpgradeProgressDlg::SetGlobalRange(int steps) {
    m_nGlobalRange = steps;
    m_nGlobalPosition = 1;
    if (m_window) m_window->SetGlobalBar(m_nGlobalRange, m_nGlobalPosition, TRUE);
}

void CUpgradeProgressDlg::SetFunction(const char* text, int steps) {
    m_nFunctionRange = steps;
    m_nFunctionPosition = 0;
    m_strLabel = text;
    // Lets the first step of this function through, however recent the last paint.
    m_bBarsShown = FALSE;
    m_bPaintDue = FALSE;
    if (m_window) {
        m_window->SetFunctionBar(m_nFunctionRange, m_nFunctionPosition, TRUE);
        // A step of the function before kept back shows with it.
        m_window->SetGlobalBar(m_nGlobalRange, m_nGlobalPosition, TRUE);
        m_window->SetLabel(m_strLabel);
    }
}

void CUpgradeProgressDlg::SetFunctionLabel(const char* text) {
    m_strLabel = text;
    if (!m_window) return;
    // Steps kept back show with the label.
    ShowBars(FALSE);
    m_window->SetLabel(m_strLabel);
}

void CUpgradeProgressDlg::SetGlobalLabel(const char* text) {
    if (!m_bCreated) return;
    m_strGlobalLabel = text;
    if (m_window) m_window->SetGlobalLabel(m_strGlobalLabel);
}

void CUpgradeProgressDlg::Advance(int steps, BOOL paintNow) {
    // Taken before the position moves, so only the step that reaches the range counts as filling:
    // with range 3, going from 2 to 3 does, a further step at 3 does not.
    const bool filling = m_nFunctionPosition < m_nFunctionRange;
    // Each bar is held at its range.
    m_nFunctionPosition = static_cast<int32_t>(std::min<int64_t>(int64_t{m_nFunctionPosition} + steps, m_nFunctionRange));
    // Summed in 64 bits: 16 + 0x7FFFFFFF would overflow an int, but here ends at a range of 100.
    m_nGlobalPosition = static_cast<int32_t>(std::min<int64_t>(int64_t{m_nGlobalPosition} + steps, m_nGlobalRange));
    if (!m_window) return;
    const long long now = CProgressWindowBase::PaintClockNowMs();
    const bool filled = filling && m_nFunctionPosition >= m_nFunctionRange;
    // With an interval of 40 ms and bars shown at 10000, a step at 10039 is held back and one at
    // 10040 shows. A clock that went backwards shows the step too, instead of holding steps until
    // it catches up.
    if (m_bBarsShown && !filled && now >= m_shownAtMs && now - m_shownAtMs < CProgressWindowBase::kBarPaintIntervalMs)
        return;
    ShowBars(paintNow);
}

// Needs a window, which both callers check. It also restarts the interval, even when the paint is
// left for later.
void CUpgradeProgressDlg::ShowBars(BOOL paintNow) {
    m_bBarsShown = TRUE;
    m_shownAtMs = CProgressWindowBase::PaintClockNowMs();
    // The window's repaint takes its bars along: each painted change waits for the window
    // system, so the bars are not painted on their own before it.
    m_window->SetFunctionBar(m_nFunctionRange, m_nFunctionPosition, FALSE);
    m_window->SetGlobalBar(m_nGlobalRange, m_nGlobalPosition, FALSE);
    m_bPaintDue = !paintNow;
    if (paintNow) m_window->RepaintBars();
}

void CUpgradeProgressDlg::PaintDue() {
    if (!m_bPaintDue || !m_window) return;
    // Cleared first, so a second call without a new step paints nothing.
    m_bPaintDue = FALSE;
    m_window->RepaintBars();
}

int CUpgradeProgressDlg::Step() {
    if (!m_bCreated) return 0;
    Advance(1, TRUE);
    return 1;
}

// The caller's next Step, or the event loop, paints what StepBy moved.
int CUpgradeProgressDlg::StepBy(int steps) {
    if (!m_bCreated) return 0;
    Advance(steps, FALSE);
    return 1;
}

// Texts, ranges and positions stay readable after closing.
void CUpgradeProgressDlg::Close() {
    m_window.reset();
    m_bCreated = FALSE;
    m_bBarsShown = FALSE;
    m_bPaintDue = FALSE;
}
