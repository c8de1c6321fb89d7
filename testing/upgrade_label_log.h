// The upgrade window's labels as they change, for the tests that follow an upgrade's steps:
// "1009 text" for the function's label, "1008 text" for the one over the global bar. Install
// it with CUpgradeProgressDlg::SetWindowFactory and reset the factory afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/upgrade_progress_dlg.h"

class CUpgradeLabelLog : public CUpgradeProgressDlg::Window {
public:
    explicit CUpgradeLabelLog(std::vector<std::string>& log) : m_log(log) {}
    void SetCaption(const CString&) override {}
    void SetLabel(const CString& label) override { m_log.push_back("1009 " + label.str()); }
    void SetGlobalLabel(const CString& label) override { m_log.push_back("1008 " + label.str()); }
    void SetFunctionBar(int, int, BOOL) override {}
    void SetGlobalBar(int, int, BOOL) override {}
    void RepaintBars() override {}
    void Focus() override {}

private:
    std::vector<std::string>& m_log;
};
