// The progress window of a whole-memory read, shared by the families: shown for the call, the
// instrument's current window while it lives, so that the readers and decoders the read calls
// set its text, range and steps.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>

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

// The steps of an operation on the caller's window, when there is one.
class CProgressSteps {
public:
    explicit CProgressSteps(CProgressDlg* window) : m_window(window) {}
    void SetText(const char* text) const {
        if (m_window) m_window->SetText(text);
    }
    void SetText(UINT textId) const {
        if (m_window) m_window->SetText(textId);
    }
    void SetRange(int steps) const {
        if (m_window) m_window->SetRange(steps);
    }
    void Step(size_t times = 1) const {
        if (m_window && times > 0) m_window->Step(static_cast<int>(std::min<size_t>(times, INT_MAX)));
    }
    void StepGlobal() const {
        if (m_window) m_window->StepGlobal();
    }
    CProgressDlg* Dialog() const { return m_window; }

private:
    CProgressDlg* m_window;
};
