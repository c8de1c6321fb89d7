// What the family's verified plan writers share: the progress window an operation was handed
// (it may have none), the refresh key, the pauses and the messages of a verified write.
#pragma once

#include "platform/base/types.h"
#include "platform/ui/progress_dlg.h"

namespace fixedframe {

constexpr BYTE kRefreshKey = 14;
constexpr WORD kPlanWritePauseMs = 50;
constexpr UINT kIdVerificationFail = 21715;
constexpr UINT kIdTransmissionFault = 21907;
// The bytes a block buffer carries beyond its answer: two zeros.
constexpr size_t kBlockTail = 2;

class CProgressSteps {
public:
    explicit CProgressSteps(CProgressDlg* dialog) : m_dialog(dialog) {}
    void SetText(const char* text) { if (m_dialog) m_dialog->SetText(text); }
    void SetRange(int steps) { if (m_dialog) m_dialog->SetRange(steps); }
    void Step() { if (m_dialog) m_dialog->Step(); }
    void StepGlobal() { if (m_dialog) m_dialog->StepGlobal(); }
    CProgressDlg* Dialog() const { return m_dialog; }

private:
    CProgressDlg* m_dialog;
};

}  // namespace fixedframe
