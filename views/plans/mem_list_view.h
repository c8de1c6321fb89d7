// The right pane of a memory plan's window: the children of the document's current directory,
// one row per folder or record, with the editing commands of the plan (open a record in its
// own channel-plan window, add from a ".chn", import a ".dat", modify, mark for erasing and
// restore, copy, cut and paste, send and read back, save and the ".mem2" export).
#pragma once

#include <vector>

#include "views/plans/list_view_ex.h"

class CMemoryDoc;
class CPlan_Memory;
class CProgram;

// The columns' headers and the texts of one row (a folder, a record, a record marked for
// erasing), as the list shows them.
struct MemListRow {
    CString name;
    CString plan;
    CString programmes;
    CString date;
    int image = 0;
    bool cut = false;
};
MemListRow DescribeMemListRow(CPlan_Memory* node);
extern const char* const kMemListHeaders[4];

class CMemListView : public CListViewEx {
    DECLARE_DYNCREATE(CMemListView)
public:
    CMemListView();
    ~CMemListView() override;

    CMemoryDoc* GetDocument() const;
    // The node that Write Mem and the export work on: the plan's root.
    CPlan_Memory* GetPlanNode() const { return m_pPlanNode; }

    // A command that reads plans out of the memory document and that this view runs asks about
    // the open plan windows' changes first (AskAboutOpenPlanWindows); Cancel runs nothing.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    // Every update refills the list.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

    // Moves into the folder of the last selected row (or stays in the current directory) and
    // lists its children.
    void FillList();
    void SetupColumns();

    void OnOpen();
    void OnAdd();
    void OnDownLoad();
    void OnUpLoad();
    void OnModify();
    void OnDelete();
    void OnRestore();
    void OnImport();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnSaveInMemoryManager();
    void OnFileSaveAs();
    void OnFileOpen();
    void OnSaveMem();
    void OnSaveMemAs();
    void OnCloseMem();
    void OnExportMem2();
    void OnExportToDatabase();
    // Write Mem, after the question whether the meter's plans may go.
    void OnWriteMem();
    void OnUpdateWriteMem(CCmdUI* cmdUI);

    void OnUpdateWithTarget(CCmdUI* cmdUI);
    void OnUpdateWithSelection(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);
    void OnUpdateGetScreen(CCmdUI* cmdUI);
    void OnUpdateExportMem2(CCmdUI* cmdUI);
    void OnUpdateAlways(CCmdUI* cmdUI);
    void OnUpdateNever(CCmdUI* cmdUI);
    void OnUpdateUnchanged(CCmdUI*) {}

    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    // Deletes the image list and tells the main frame that no memory plan is shown any more.
    void OnDestroy() override;

    // The inserting part of Add: the ".chn" chosen in the dialog into the current directory.
    void AddFromFile();
    // The importing part of Import: the ".dat" chosen in the dialog into the record.
    void ImportIntoRecord(CProgram* record);

protected:
    std::vector<int> SelectedRows() const;
    int LastSelectedRow() const;
    // The node of a row when it still belongs to the plan, else null.
    CPlan_Memory* RowNode(int row) const;
    // The last selected row's node, else (withCurrent) the current directory.
    CPlan_Memory* Target(BOOL withCurrent) const;
    void MarkModified();
    void OpenRecord(CProgram* record);

    CPlan_Memory* m_pPlanNode = nullptr;  // not owned: the document's root
    CImageList m_imageList;
    CSize m_viewSize;
    CSize m_controlSize;

    DECLARE_MESSAGE_MAP()
};
