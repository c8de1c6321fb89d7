// The view of a channel-plan document: one row per entry of the document's working copy and
// one column per record column, drawn by CListViewEx, with the entry commands (add, delete,
// modify, cut, copy, paste) and the transfers to and from the instrument. Every change goes to
// the record through its own operations; the rows are then rebuilt from it.
#pragma once

#include <vector>

#include "views/plans/list_view_ex.h"

class CPlanRecordDoc;
class CProgram;

// Commands of the channel-plan menu (132) and of its context menu (156).
enum : UINT {
    ID_PLAN_EXPORT = 2787,
    ID_PLAN_UPLOAD = 2788,
    ID_PLAN_DOWNLOAD = 2789,
    ID_PLAN_ADD = 2791,
    ID_PLAN_DELETE = 2792,
    ID_PLAN_MODIFY = 2793,
    ID_CONTEXT_CUT = 2811,
    ID_CONTEXT_COPY = 2812,
    ID_CONTEXT_PASTE = 2813,
    ID_CONTEXT_ADD = 2814,
    ID_CONTEXT_DELETE = 2815,
    ID_CONTEXT_MODIFY = 2816,
    IDR_PLAN_CONTEXT_MENU = 156,
    IDR_MEMORY_CONTEXT_MENU = 157,
    IDC_PLAN_LIST = 1014,
};

class CProgramView : public CListViewEx {
    DECLARE_DYNCREATE(CProgramView)
public:
    CProgramView();
    ~CProgramView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    // Font, extended styles and columns of the list (the properties bar comes later).
    virtual void SetupColumnsAndPropertiesBar();

    CPlanRecordDoc* GetDocument() const;
    // The record shown (the document's working copy); null without one.
    CProgram* GetRecord() const;

    // Rebuilds every row from the record; selects nothing.
    void FillList();
    void FillRow(int row);

    // Custom programme-list types that share one entry layout paste into each other.
    static BOOL IsPasteCompatible(BYTE typeA, BYTE typeB);

    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnDownload();
    void OnUpload();
    void OnUpdateAdd(CCmdUI* cmdUI);
    void OnUpdateDelete(CCmdUI* cmdUI);
    void OnUpdateCut(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);
    void OnDblClkList(NMHDR* header, LRESULT* result);

    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

    int m_nLevelUnit = -1;    // 0 dBuV, 1 dBmV, 2 dBm
    int m_nLevelColumn = -1;  // the column whose title holds "Level" or "Power"

private:
    // The selected rows in increasing order.
    std::vector<int> SelectedRows() const;
    int LastSelectedRow() const;
    // Records that are shown but not edited (autoscan results, measurement tables, spectra).
    BOOL IsEditable() const;
    // Level cells in the chosen unit.
    CString ApplyLevelRule(int column, const CString& text) const;
    BOOL CopySelection(const std::vector<int>& rows);
    void DeleteRows(const std::vector<int>& rows);

    DECLARE_MESSAGE_MAP()
};
