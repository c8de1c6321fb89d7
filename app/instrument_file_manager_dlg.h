// The form of the docking bar "Instrument file" (dialog 200): the meter's file tree as a folder
// browser. "Find in" picks a top-level folder, the list shows a folder's entries, and four
// buttons read the tree again (Refresh), open the selected files in windows (Open), write them
// into a new folder on the PC ("Instrument -> PC") and erase them on the meter (Delete).
//
// The form never owns the tree: it shows the application's tree and drops it only through
// InstrumentFileCommands(), after emptying its list and combo, so no entry ever names a freed
// node. Every handler runs on the main thread; the link monitor reaches ResetFileList through
// the registered message "KAVLO_RESET_FILE_LIST".
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/combo_box_ex.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/image_list.h"

class CPlan_Memory;
class CProgram;
class CUpgradeProgressDlg;

class CInstrumentFileManagerDlg : public CDialog {
    DECLARE_DYNCREATE(CInstrumentFileManagerDlg)
public:
    enum {
        IDD = 200,
        IDC_FILE_LIST = 1001,
        IDC_UNIT = 1092,
        IDC_FILE_NAME = 1093,
        IDC_FILE_TYPE = 1094,
        IDC_OPEN = 1096,
        IDC_FIND_IN = 1098,
        IDC_REFRESH = 1103,
        IDC_DELETE = 1173,
        IDC_TO_PC = 1174,
        IDC_UNIT_LABEL = 1514,
    };

    CInstrumentFileManagerDlg();
    ~CInstrumentFileManagerDlg() override;

    BOOL OnInitDialog() override;
    // Enter does not close the form.
    void OnOK() override {}
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillList(CPlan_Memory* directory);
    void InitListColumns();
    int RefreshLoggers();
    void ResetFileList();
    // The path chosen for "Instrument -> PC", its folder made; empty when cancelled or failed.
    CString ChooseCopyTarget();

    // Empties the combo and the list and forgets every node they named (before the tree goes).
    void EmptyFileList();
    // Command 2820 forgets the entry last clicked.
    void ClearCurrentNode() { m_pCurrentNode = nullptr; }

    // Handlers (public so that the main frame's commands can run Refresh).
    void OnSelchangeFindIn();
    void OnClickFileList(NMHDR* header, LRESULT* result);
    void OnDblclkFileList(NMHDR* header, LRESULT* result);
    void OnSetfocusFileList(NMHDR* header, LRESULT* result);
    void OnOpen();
    void OnRefresh();
    void OnDelete();
    void OnInstrumentToPc();

    CButton m_btnDelete;
    CButton m_btnCopyToPc;
    CButton m_btnOpen;
    CButton m_btnRefresh;
    CListCtrl m_listFiles;
    CComboBox m_comboFileType;
    CComboBox m_comboUnit;
    CComboBoxEx m_comboFindIn;
    int m_nFindIn = -1;
    CString m_strFileName;
    CPlan_Memory* m_pRoot = nullptr;
    CPlan_Memory* m_pCurrentNode = nullptr;
    int m_bItemClicked = 0;
    // The nodes gathered from the selection by Open, Delete and "Instrument -> PC": as many as
    // are selected.
    std::vector<CPlan_Memory*> m_apSelected;
    int m_nSelected = 0;
    std::unique_ptr<CImageList> m_pImageList;
    CString m_strTitle;
    CUpgradeProgressDlg* m_pProgressDlg = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    DECLARE_MESSAGE_MAP()

private:
    // The node of the last selected entry and its index (clearing m_pCurrentNode first); null
    // without one.
    CPlan_Memory* StartListNotification(int* entry = nullptr);
    void SyncFindInWithEntry(int entry);
    void UpdateDeleteForFile(CPlan_Memory* node);
    void OpenOrActivate(CPlan_Memory* node);
    void GatherSelection();
    // Empties the controls, then has the application's tree dropped.
    void DropTree();
    void EnableButtons(BOOL refresh, BOOL others);
    BOOL DeleteBatch(std::vector<CProgram*>& files, std::vector<CPlan_Memory*>& deleted);
};

// Unit models show the "Unit" label and combo; length-framed models keep loggers in groups
// and have no threshold files the form can open.
BOOL IsFileManagerUnitModel(int modelCode);
BOOL IsLengthFramedModelCode(int modelCode);
