// What the family's plan writers share: the progress window an operation was handed (it may
// have none), the refresh key, the pauses and the messages of a verified write, and the element
// that carries a plan's image into a ".mem2" export.
#pragma once

#include "plan/mem2_writer.h"
#include "platform/base/types.h"
#include "platform/ui/progress_dlg.h"

namespace fixedframe {

constexpr BYTE kRefreshKey = 14;
constexpr WORD kPlanWritePauseMs = 50;
constexpr UINT kIdVerificationFail = 21715;
constexpr UINT kIdTransmissionFault = 21907;
// The bytes a block buffer carries beyond its answer: two zeros.
constexpr size_t kBlockTail = 2;

// One data-file element of the open ".mem2" export: the image's first `size` bytes.
inline void WriteDatElement(const BYTE* image, WORD size) {
    CMem2Writer* writer = GetMem2Writer();
    writer->WriteDatFileStart(image, size);
    writer->WriteDatFileContent(image, size);
}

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
