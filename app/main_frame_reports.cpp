// The main frame's logger reports: the ICT, ZEL and DRAVIMO reports of the "Instrument" menu read
// the meter's loggers through the file manager, let the user choose a logger group where the model
// keeps its loggers in groups, and run the report's dialog on it. The DRAVIMO item stays greyed,
// so its command is reached only by its id.
// Also the hidden Instrument Statistics command (Ctrl+Alt+S) and the update handler of File Open.
#include <functional>

#include "app/file_manager_bar.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/model_ranges.h"
#include "plan/plan_memory.h"
#include "platform/base/messagebox.h"
#include "reports/dravimo_report_dialog.h"
#include "reports/instrument_statistics.h"
#include "reports/logger_group.h"
#include "reports/loggers_group_dlg.h"
#include "reports/loggers_manager.h"
#include "reports/zel_report_dialog.h"

namespace {

enum : UINT {
    IDS_NO_LOGGER_FILES = 21956,
    IDS_ICT_REPORTS = 21957,
    IDS_LOGGERS_GROUP_SELECTION = 22051,
    IDS_STATISTICS_NOT_CONNECTED = 22181,
    IDS_NO_STATISTICS = 22182,
};

// The application's model must be one of these for a report command to do anything.
constexpr ModelRange kReportModels[] = {{6, 6}, {8, 12}, {14, 105}, {1000, 1001}};
// The instrument's model must be one of these for the ICT and ZEL items to be enabled.
constexpr ModelRange kReportEnableModels[] = {{18, 24}, {26, 28}, {30, 105}, {1000, 1001}};
// Models that keep usage statistics: the logger-group models but 1001.
constexpr ModelRange kStatisticsModels[] = {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65},
                                            {67, 73}, {75, 75}, {78, 81}, {83, 105}};

CAppState& State() { return *GetAppState(); }

CInstrumentFileManagerDlg* Form() {
    COrvaneApp* app = GetOrvaneApp();
    return app != nullptr ? dynamic_cast<CInstrumentFileManagerDlg*>(app->m_wndFileManagerBar.GetForm()) : nullptr;
}

// The node the file manager lists first: the logger folder after a logger read.
CPlan_Memory* FirstListedNode() {
    CInstrumentFileManagerDlg* form = Form();
    if (form == nullptr || form->m_listFiles.GetSafeHwnd() == 0 || form->m_listFiles.GetItemCount() == 0)
        return nullptr;
    return reinterpret_cast<CPlan_Memory*>(form->m_listFiles.GetItemData(0));
}

void EnableReport(CCmdUI* cmdUI) {
    const CAppState& app = State();
    cmdUI->Enable(!app.m_bPrintingReception && app.m_bConnected && app.m_pInstrument != nullptr &&
                  InRanges(kReportEnableModels, app.m_pInstrument->m_nModelCode));
}

// Runs the report's dialog modally on the logger group the user reaches, with its logger count;
// prepare gives the dialog anything else it needs first.
template <class Report>
void RunLoggerReport(CMainFrame& frame, const std::function<void(Report&)>& prepare = {}) {
    int count = 0;
    CPlan_Memory* group = frame.ChooseLoggerGroup(count);
    if (group == nullptr) return;
    Report report(nullptr, group);
    report.m_loggerCount = count;
    if (prepare) prepare(report);
    report.DoModal();
}

}  // namespace

BOOL IsReportModel(int modelCode) { return InRanges(kReportModels, modelCode); }
BOOL HasInstrumentStatistics(int modelCode) { return InRanges(kStatisticsModels, modelCode); }

CPlan_Memory* CMainFrame::ChooseLoggerGroup(int& count) {
    CAppState& app = State();
    if (!IsReportModel(app.m_nModelCode)) return nullptr;
    if (LoadInstrumentFileList() != 1) return nullptr;

    // A read that lists nothing holds no logger either.
    CPlan_Memory* folder = FirstListedNode();
    count = folder != nullptr ? static_cast<int>(folder->GetCount()) : 0;
    if (count == 0) {
        AfxMessageBox(IDS_NO_LOGGER_FILES, MB_ICONWARNING | MB_OK);
        return nullptr;
    }
    const CInstrument* instrument = app.m_pInstrument;
    if (instrument == nullptr || !IsLoggerGroupModel(instrument->m_nModelCode)) return folder;

    CLoggersGroupDlg selection(nullptr, folder);
    selection.m_nGroupCount = count;
    selection.m_strCaption = CString::FromId(IDS_LOGGERS_GROUP_SELECTION);
    selection.DoModal();
    if (!selection.m_bConfirmed || selection.m_nChosenIndex < 0 || selection.m_nChosenIndex >= folder->GetCount())
        return nullptr;
    CPlan_Memory* group = folder->GetAt(selection.m_nChosenIndex);
    count = group != nullptr ? static_cast<int>(group->GetCount()) : 0;
    return group;
}

void CMainFrame::OnIctReports() {
    RunLoggerReport<CLoggersManager>(*this, [](CLoggersManager& report) {
        report.m_strCaption = CString::FromId(IDS_ICT_REPORTS);
    });
}

void CMainFrame::OnExcelLoggerReport() { RunLoggerReport<CLogger_Manager_ZEL>(*this); }

void CMainFrame::OnPdfLoggerReport() { RunLoggerReport<CLogger_Manager_Dravimo>(*this); }

void CMainFrame::OnUpdateIctReports(CCmdUI* cmdUI) { EnableReport(cmdUI); }

void CMainFrame::OnUpdateExcelLoggerReport(CCmdUI* cmdUI) { EnableReport(cmdUI); }

void CMainFrame::OnUpdatePdfLoggerReport(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMainFrame::OnUpdateFileOpen(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CMainFrame::OnInstrumentStatistics() {
    const CAppState& app = State();
    if (!app.m_bConnected) {
        AfxMessageBox(IDS_STATISTICS_NOT_CONNECTED, MB_ICONINFORMATION);
        return;
    }
    if (!HasInstrumentStatistics(app.m_nModelCode)) {
        AfxMessageBox(IDS_NO_STATISTICS, MB_ICONINFORMATION);
        return;
    }
    CInstrumentStatistics statistics;
    if (statistics.ReadCounters()) statistics.ShowDialog();
}
