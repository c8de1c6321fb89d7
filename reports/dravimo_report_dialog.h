// The DRAVIMO report's dialog: the user ticks the loggers of the group that go into the report,
// gives a technician name, a date and an optional company logo, and creates a PDF document of
// them. The dialog stays open after each document, so several can be made; only EXIT closes it.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "reports/dravimo_report.h"

class CLogger_Manager_Dravimo : public CDialog, public CDravimoReport {
    DECLARE_DYNAMIC(CLogger_Manager_Dravimo)
public:
    enum {
        IDD = 268,
        IDC_TOTAL_LABEL = 1288,
        IDC_LOGGER_COUNT = 1228,
        IDC_LOGGER_LIST = 1500,
        IDC_SELECT_ALL = 1499,
        IDC_LOGO_PATH = 1502,
        IDC_BROWSE = 1103,
        IDC_TECHNICIAN = 1093,
        IDC_DATE = 1501,
    };

    CLogger_Manager_Dravimo(CWnd* parent, CPlan_Memory* group);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // CREATE: a document is made and the dialog stays open.
    void OnOK() override;

    void OnLoggerListChange();
    void OnSelectAll();
    void OnBrowseLogo();
    void CreatePdfReport();

    // The chosen name of the save dialog made a ".pdf" name: one whose extension is not "pdf"
    // (in any case) gets ".pdf" appended.
    static CString PdfReportPath(const CString& chosen);
    // The report can be written there: the folder takes new files and an existing file of
    // that name may be replaced. Nothing is opened or truncated.
    static BOOL CanWriteReport(const CString& path);

    CString m_totalText;
    int m_selectAllState = 0;
    CEdit m_technicianEdit;
    CDateTimeCtrl m_datePicker;
    CCheckListBox m_loggerList;
    CButton m_createButton;
    CButton m_selectAllButton;

protected:
    CString TechnicianText() override;
    CString DateText() override;
    DECLARE_MESSAGE_MAP()
};
