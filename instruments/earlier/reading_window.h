// The progress window of a memory read of the older families: "Wait while reading instrument
// files", range 120 with one step, global range 120 with one step, the instrument's shared window
// while it lives.
#pragma once

#include "link/instrument.h"
#include "platform/ui/progress_dlg.h"

class CReadingWindow {
public:
    static constexpr UINT kTitleId = 21448;  // "Wait while reading instrument files"
    static constexpr int kRange = 120;

    explicit CReadingWindow(CInstrument& instrument) : m_instrument(instrument) {
        m_window.Show(kTitleId);
        m_window.SetRange(kRange);
        m_window.Step();
        m_window.SetGlobalRange(kRange);
        m_window.StepGlobal();
        m_instrument.m_pProgress = &m_window;
    }
    ~CReadingWindow() {
        m_window.Close();
        m_instrument.m_pProgress = nullptr;
    }
    CReadingWindow(const CReadingWindow&) = delete;
    CReadingWindow& operator=(const CReadingWindow&) = delete;

    CProgressDlg& Window() { return m_window; }
    // The global range once the files to read are known, and its first step.
    void StartFiles(int steps) {
        m_window.SetGlobalRange(steps);
        m_window.StepGlobal();
    }

private:
    CInstrument& m_instrument;
    CProgressDlg m_window;
};
