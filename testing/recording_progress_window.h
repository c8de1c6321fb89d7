// A progress window for tests that records what it is shown, in order: "caption <text>",
// "range <total> at <position>" for every change of the step bar, and "closed" when it goes.
//
//     std::vector<std::string> log;
//     CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });
#pragma once

#include <string>
#include <vector>

#include "platform/ui/progress_dlg.h"

class CRecordingProgressWindow : public CProgressDlg::Window {
public:
    explicit CRecordingProgressWindow(std::vector<std::string>* log) : m_log(log) {}
    ~CRecordingProgressWindow() override { m_log->push_back("closed"); }
    void SetCaption(const CString& caption) override { m_log->push_back(std::string("caption ") + caption.GetString()); }
    void SetText(const CString&) override {}
    void SetStepBar(int range, int position) override {
        m_log->push_back("range " + std::to_string(range) + " at " + std::to_string(position));
    }
    void ShowGlobalBar(const CString&) override {}
    void SetGlobalBar(int, int) override {}
    void Focus() override {}

private:
    std::vector<std::string>* m_log;
};
