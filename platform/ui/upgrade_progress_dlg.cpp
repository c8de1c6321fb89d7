#include "platform/ui/upgrade_progress_dlg.h"

#include <algorithm>
#include <cstdint>

CUpgradeProgressDlg::CUpgradeProgressDlg(void*) {}

void CUpgradeProgressDlg::Show(const char* title) {
    if (m_bCreated) return;
    m_strTitle = title;
    m_nGlobalPosition = 0;
    m_bCreated = TRUE;
}

void CUpgradeProgressDlg::SetGlobalRange(int steps) {
    m_nGlobalRange = steps;
    m_nGlobalPosition = 1;
}

void CUpgradeProgressDlg::SetFunction(const char* text, int steps) {
    m_nFunctionRange = steps;
    m_nFunctionPosition = 0;
    m_strLabel = text;
}

void CUpgradeProgressDlg::SetFunctionLabel(const char* text) { m_strLabel = text; }

void CUpgradeProgressDlg::Advance(int steps) {
    // Each bar is held at its range.
    m_nFunctionPosition = static_cast<int32_t>(std::min<int64_t>(int64_t{m_nFunctionPosition} + steps, m_nFunctionRange));
    m_nGlobalPosition = static_cast<int32_t>(std::min<int64_t>(int64_t{m_nGlobalPosition} + steps, m_nGlobalRange));
}

int CUpgradeProgressDlg::Step() {
    if (!m_bCreated) return 0;
    Advance(1);
    return 1;
}

int CUpgradeProgressDlg::StepBy(int steps) {
    if (!m_bCreated) return 0;
    Advance(steps);
    return 1;
}

void CUpgradeProgressDlg::Close() { m_bCreated = FALSE; }
