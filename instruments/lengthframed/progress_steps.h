// The progress window an operation of the family reports to: the one the instrument object holds
// while a longer operation runs, or none, in which case texts and steps go nowhere.
#pragma once

#include "platform/ui/progress_dlg.h"

class CLfProgress {
public:
    explicit CLfProgress(CProgressDlg* dialog) : m_dialog(dialog) {}
    void SetText(const char* text) const {
        if (m_dialog) m_dialog->SetText(text);
    }
    void SetRange(size_t steps) const {
        if (m_dialog) m_dialog->SetRange(static_cast<int>(steps));
    }
    void Step(size_t times = 1) const {
        for (size_t i = 0; m_dialog && i < times; ++i) m_dialog->Step();
    }
    void StepGlobal() const {
        if (m_dialog) m_dialog->StepGlobal();
    }

private:
    CProgressDlg* m_dialog;
};
