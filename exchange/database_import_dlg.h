// "Memfile Generation Tool" (dialog 264): the user picks the model to make a memory file for,
// ticks the database's TV plans, manual plans and satellites, may give each manual plan or
// satellite a DiSEqC option, and presses "Export to Mem File". The answer is one selection
// string: "%dT;" per TV plan, then "%dM-%d;" per manual plan and "%dS-%d;" per satellite (plan
// number and option), the plan numbers those of the database.
#pragma once

#include <array>
#include <vector>

#include "plan/plan_database.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CDatabaseImport : public CDialog {
    DECLARE_DYNAMIC(CDatabaseImport)
public:
    enum { IDD = 264 };
    enum {
        IDC_SATELLITE_LIST = 1001,
        IDC_MODEL_COMBO = 1092,
        IDC_TV_LIST = 1457,
        IDC_MANUAL_LIST = 1462,
        IDC_TV_ALL = 1463,
        IDC_MANUAL_ALL = 1466,
        IDC_SATELLITE_ALL = 1467,
        IDC_OPTION_NOT_SELECTED = 1473,
        IDC_OPTION_NONE = 1468,
        IDC_OPTION_A = 1469,
        IDC_OPTION_B = 1470,
        IDC_OPTION_C = 1471,
        IDC_OPTION_D = 1472,
    };
    // Satellites one memory file takes.
    static constexpr int kMaxSatellites = 75;

    explicit CDatabaseImport(CPlanDatabase& database, CWnd* parent = nullptr);

    CString m_strSelection;
    CComboBox m_comboModel;
    CString m_strModelName;
    CString m_strTvTokens;
    CString m_strManualTokens;
    CString m_strSatelliteTokens;
    CCheckListBox m_listTv;
    CCheckListBox m_listManual;
    CCheckListBox m_listSatellites;
    CButton m_btnTvAll;
    CButton m_btnManualAll;
    CButton m_btnSatelliteAll;
    CButton m_btnOk;
    int m_nModelAnswer = 0;
    int m_nTvToggle = 0;
    int m_nManualToggle = 0;
    int m_nSatelliteToggle = 0;
    int m_nTvCount = 0;
    int m_nManualCount = 0;
    int m_nSatelliteCount = 0;
    int m_nOption = 0;  // 0 "Not Selected", 1 "None", 2..5 "a".."d"
    // Per plan number: the option given to the plan.
    std::vector<int> m_options;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnModelChange();
    void OnTvListChange();
    void OnManualListChange();
    void OnSatelliteListChange();
    void OnTvListCheck();
    void OnManualListCheck();
    void OnSatelliteListCheck();
    void OnTvAll();
    void OnManualAll();
    void OnSatelliteAll();
    void OnOptionClicked();

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()

private:
    enum class List { Tv, Manual, Satellite };
    CCheckListBox& ListOf(List list);
    CString& TokensOf(List list);
    void ListChanged(List list);
    // A tick or untick by the item's check box: that item becomes the current one, so that the
    // radio group shows its option and a click there gives it the option.
    void ListChecked(List list);
    void ToggleAll(List list, int& toggle);
    void BuildTokens(List list);
    void ShowOptionOfCurrent(List list);
    void StoreOptionOfCurrent(List list);
    void EnableOk();
    void EnableOptions(BOOL enable);
    int PlanOf(CCheckListBox& list, int index) const;

    CPlanDatabase& m_database;
    // Each list's checks as its tokens were last built: a check change is found against them.
    std::array<std::vector<int>, 3> m_checks;
};

// Runs the dialog for the database; IDOK with the selection string, or IDCANCEL.
INT_PTR RunDatabaseImportDialog(CPlanDatabase& database, CString& selection);
