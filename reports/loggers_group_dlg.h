// The choice of one logger group, for the models that keep their loggers in groups: a drop-down
// of the group folders' names (cleaned as the logger lookup cleans them), in folder order. The
// caller reads the confirmed flag and the chosen index once the dialog has ended.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CPlan_Memory;

class CLoggersGroupDlg : public CDialog {
    DECLARE_DYNAMIC(CLoggersGroupDlg)
public:
    enum { IDD = 258, IDC_GROUP_LIST = 1294, IDC_GROUP_LABEL = 1295, IDC_GROUP_OK = 1004 };

    CLoggersGroupDlg(CWnd* parent, CPlan_Memory* loggerFolder);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnGroupOk();

    CPlan_Memory* m_pLoggerFolder;  // not owned
    // Every group is listed and can be chosen, however many the folder holds.
    int m_nGroupCount = 0;
    int m_nChosenIndex = 0;
    BYTE m_bConfirmed = 0;
    CString m_strCaption;
    CButton m_btnOk;
    CComboBox m_listGroups;
    int m_nListIndex = 0;

private:
    DECLARE_MESSAGE_MAP()
};
