// The left pane of a memory plan's window: the plan's folders as a tree (records get no items).
// Selecting a folder makes it the document's current directory, which the list pane shows.
// CMyTreeView knows how to add a subtree of plan nodes; CMemTreeView adds the memory menu's
// commands and a reduced set of the list's record commands.
#pragma once

#include "platform/ui/doc_view.h"
#include "platform/ui/image_list.h"

class CMemoryDoc;
class CPlan_Memory;

class CMyTreeView : public CTreeView {
    DECLARE_DYNCREATE(CMyTreeView)
public:
    CMyTreeView();
    ~CMyTreeView() override;

    void OnDraw(CDC* dc) override;
    // Adds node and every folder below it under parent (null: the top level); the root goes
    // first among its siblings, others last. Each folder's item is selected after its children,
    // so the outermost call leaves its own item selected.
    virtual void AddSubtree(CPlan_Memory* node, HTREEITEM parent);
    // Deletes the normal image list.
    void OnDestroy() override;

protected:
    int m_nUnused1 = 0;
    int m_nUnused2 = 0;
    CImageList m_imageList;
};

class CMemTreeView : public CMyTreeView {
    DECLARE_DYNCREATE(CMemTreeView)
public:
    CMemTreeView();
    ~CMemTreeView() override;

    CMemoryDoc* GetDocument() const;
    // The node that Write Mem and the export work on (the document's current directory when
    // the view was first shown).
    CPlan_Memory* GetPlanNode() const { return m_pPlanNode; }

    // A command that reads plans out of the memory document and that this view runs asks about
    // the open plan windows' changes first (AskAboutOpenPlanWindows); Cancel runs nothing.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    // Follows the list: a folder opened there becomes the selected item (found by its node).
    // After a transfer that may have replaced folders the tree is rebuilt from the plan.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

    // The item of the node among the children of parent (all items when parent is null).
    HTREEITEM FindItem(const CPlan_Memory* node, HTREEITEM parent = nullptr) const;
    // Rebuilds every item from the plan and selects the folder selected before (the root when
    // it has gone).
    void RebuildTree();
    void SyncCurrentDirectory();
    // The pane widens to show the items whole: the window system's font can draw them wider
    // than the pane was made for.
    void WidenPaneToItems();

    void OnSelChanged(NMHDR* header, LRESULT* result);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;

    void OnAdd();
    void OnDownLoad();
    void OnUpLoad();
    void OnImport();
    void OnSaveMem();
    void OnSaveMemAs();
    void OnCloseMem();
    void OnExportMem2();
    void OnExportToDatabase();
    // Write Mem without a question: choosing it in the tree is the user's explicit choice.
    void OnWriteMem();
    void OnUpdateWriteMem(CCmdUI* cmdUI);
    void OnUpdateAlways(CCmdUI* cmdUI);
    void OnUpdateNever(CCmdUI* cmdUI);
    void OnUpdateGetScreen(CCmdUI* cmdUI);
    void OnUpdateExportMem2(CCmdUI* cmdUI);
    void OnUpdateUnchanged(CCmdUI*) {}

protected:
    // The node of the selected item when it still belongs to the plan, else null.
    CPlan_Memory* SelectedNode() const;

    CPlan_Memory* m_pPlanNode = nullptr;  // not owned
    CSize m_viewSize;
    CSize m_controlSize;

private:
    // Adds the whole plan's folders: the list pane is filled once, for the folder selected last,
    // not for each folder that AddSubtree selects on its way (a folder of hundreds of plans
    // would be listed only to be replaced).
    void AddPlanTree(CMemoryDoc& doc);
    bool m_bAddingTree = false;
    bool m_bListDue = false;

    DECLARE_MESSAGE_MAP()
};
