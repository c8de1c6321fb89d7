/*
 * Shows the folders of a memory plan as a tree and keeps the document's current directory in step
 * with the selected item. Each item carries a raw pointer to its plan node, which is looked up in
 * the plan before it is used, because a transfer can delete nodes while items still name them. A
 * selection change sets the current directory and then updates the document's other views; in the
 * other direction, a flag on the document makes the tree select a folder opened elsewhere.
 * Transfers with the meter rebuild the tree, while saving, exporting and writing are passed on to
 * the main frame or shared helpers.
 */
#include "views/plans/mem_tree_view.h"

#include <QScrollBar>
#include <QTreeView>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "platform/base/messagebox.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_bridge.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr UINT kIdsUploadAborted = 21724;
constexpr UINT kIdsNoFileSelected = 21781;
// TVS_SHOWSELALWAYS keeps the selected folder visible while another pane has the focus.
constexpr DWORD kTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS;

CAppState& App() { return *GetAppState(); }

// The views of the document in turn get the focus, so the last one ends with it.
void FocusEveryView(CDocument* doc) {
    if (doc == nullptr) return;
    // The loop runs over its own copy of the list, so focus handlers cannot disturb the iteration.
    const std::vector<CView*> views = doc->Views();
    for (CView* view : views) view->SetFocus();
}

}  // namespace

// ---- CMyTreeView ----

IMPLEMENT_DYNCREATE(CMyTreeView, CTreeView)

CMyTreeView::CMyTreeView() = default;
CMyTreeView::~CMyTreeView() = default;

void CMyTreeView::OnDraw(CDC*) { (void)GetDocument(); }

// Adds the node and the folders below it, depth first; records return at once and so get no item.
// Each folder selects itself after its children, so the selection ends on the topmost one: a root
// with folders A and B selects A, then B, then the root.
void CMyTreeView::AddSubtree(CPlan_Memory* node, HTREEITEM parent) {
    if (node == nullptr) return;
    if (!node->IsDirectory()) return;
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM under = parent != nullptr ? parent : TVI_ROOT;
    const HTREEITEM item = tree.InsertItem(node->GetName(), 0, 1, under, ParentOf(node) == nullptr ? TVI_FIRST : TVI_LAST);
    // The node must be stored before SelectItem below, since the selection handler reads it back
    // from the item.
    tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(node));
    for (INT_PTR i = 0; i < node->GetCount(); ++i) AddSubtree(node->GetAt(i), item);
    tree.SelectItem(item);
}

void CMyTreeView::OnDestroy() {
    // The control lets go of the image list before the list is deleted, so it never refers to
    // destroyed images.
    GetTreeCtrl().SetImageList(nullptr, TVSIL_NORMAL);
    m_imageList.DeleteImageList();
    CTreeView::OnDestroy();
}

// ---- CMemTreeView ----

IMPLEMENT_DYNCREATE(CMemTreeView, CMyTreeView)

BEGIN_MESSAGE_MAP(CMemTreeView, CMyTreeView)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, &CMemTreeView::OnSelChanged)
    ON_COMMAND(kCmdMemAdd, &CMemTreeView::OnAdd)
    ON_COMMAND(kCmdMemDownLoad, &CMemTreeView::OnDownLoad)
    ON_COMMAND(kCmdMemUpLoad, &CMemTreeView::OnUpLoad)
    ON_COMMAND(kCmdMemImport, &CMemTreeView::OnImport)
    ON_COMMAND(kCmdMemImportOther, &CMemTreeView::OnImport)
    ON_COMMAND(kCmdSaveMem, &CMemTreeView::OnSaveMem)
    ON_COMMAND(kCmdSaveMemAs, &CMemTreeView::OnSaveMemAs)
    ON_COMMAND(kCmdCloseMem, &CMemTreeView::OnCloseMem)
    ON_COMMAND(kCmdExportToDatabase, &CMemTreeView::OnExportToDatabase)
    ON_COMMAND(kCmdExportMem2, &CMemTreeView::OnExportMem2)
    ON_COMMAND(kCmdWriteMem, &CMemTreeView::OnWriteMem)
    ON_UPDATE_COMMAND_UI(kCmdWriteMem, &CMemTreeView::OnUpdateWriteMem)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdSaveMem, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdSaveMemAs, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdCloseMem, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdMemImportOther, &CMemTreeView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdOpenMem, &CMemTreeView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdReadMem, &CMemTreeView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdExportToDatabase, &CMemTreeView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdImportFromDatabase, &CMemTreeView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdGetScreen, &CMemTreeView::OnUpdateGetScreen)
    ON_UPDATE_COMMAND_UI(kCmdExportMem2, &CMemTreeView::OnUpdateExportMem2)
    ON_UPDATE_COMMAND_UI(kCmdSaveAs2842, &CMemTreeView::OnUpdateUnchanged)
    ON_UPDATE_COMMAND_UI(kCmdSave2843, &CMemTreeView::OnUpdateUnchanged)
END_MESSAGE_MAP()

CMemTreeView::CMemTreeView() = default;
CMemTreeView::~CMemTreeView() = default;

CMemoryDoc* CMemTreeView::GetDocument() const { return dynamic_cast<CMemoryDoc*>(m_pDocument); }

// With a handler record passed in, the base call only finds out whether this view handles the
// command and runs nothing. The question is therefore asked just for commands that would run here.
// On Cancel the result is TRUE, which ends the routing, so no later target runs the command
// either.
BOOL CMemTreeView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    AFX_CMDHANDLERINFO handler;
    if (ReadsMemoryPlan(id, code, info) && CMyTreeView::OnCmdMsg(id, code, extra, &handler) &&
        !AskAboutOpenPlanWindows(GetDocument()))
        return TRUE;
    return CMyTreeView::OnCmdMsg(id, code, extra, info);
}

BOOL CMemTreeView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= kTreeStyles;
    return CMyTreeView::PreCreateWindow(cs);
}

void CMemTreeView::OnInitialUpdate() {
    CMyTreeView::OnInitialUpdate();
    CTreeCtrl& tree = GetTreeCtrl();
    if (CreateMemoryImageList(m_imageList)) tree.SetImageList(&m_imageList, TVSIL_NORMAL);
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    AddPlanTree(*doc);
    // Taken after the tree is filled: filling ends with the root selected, and the selection
    // handler has made that the current directory. Export and Write Mem work on this node,
    // whatever folder is selected later.
    m_pPlanNode = doc->GetCurrentDirectory();
    WidenPaneToItems();
}

void CMemTreeView::WidenPaneToItems() {
    auto* splitter = dynamic_cast<CSplitterWnd*>(GetParent());
    auto* tree = qobject_cast<QTreeView*>(AfxGetWidget(&GetTreeCtrl()));
    if (splitter == nullptr || tree == nullptr) return;
    int current = 0;
    int minimum = 0;
    splitter->GetColumnInfo(0, current, minimum);
    // The widest item with its indentation and picture, the frame and room for a scroll bar.
    const int items = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
    // The size hint is asked for through the base class because QTreeView itself declares that
    // method protected. Example: items 180 wide, a frame of 1 and a scroll bar of 17 need 180 + 2
    // + 17 = 199.
    const int needed = items + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
    // The pane only grows: with 199 needed, a column of 150 is widened and one of 220 stays as it
    // is.
    if (needed <= splitter->GetIdealColumnWidth(0)) return;
    splitter->SetColumnInfo(0, needed, minimum);
    splitter->RecalcLayout();
}

// Gives null when nothing is selected and also when the item's node has left the plan, so callers
// need one test for both.
CPlan_Memory* CMemTreeView::SelectedNode() const {
    CMemoryDoc* doc = GetDocument();
    const HTREEITEM item = GetTreeCtrl().GetSelectedItem();
    if (doc == nullptr || item == nullptr) return nullptr;
    auto* node = reinterpret_cast<CPlan_Memory*>(GetTreeCtrl().GetItemData(item));
    return IsNodeInPlan(&doc->m_Root, node) ? node : nullptr;
}

// Searches depth first below the parent and compares pointers only, so the node passed in is not
// dereferenced.
HTREEITEM CMemTreeView::FindItem(const CPlan_Memory* node, HTREEITEM parent) const {
    const CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM item = tree.GetChildItem(parent); item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (reinterpret_cast<const CPlan_Memory*>(tree.GetItemData(item)) == node) return item;
        if (HTREEITEM below = FindItem(node, item)) return below;
    }
    return nullptr;
}

void CMemTreeView::OnUpdate(CView*, LPARAM hint, CObject*) {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    if (hint == kHintFoldersChanged) {
        RebuildTree();
        return;
    }
    if (!doc->m_bSelectChild) return;
    // The request is good for one update and is cleared even when no item matches. Only direct
    // children of the selected item are searched, so the folder to open must lie right below it.
    doc->m_bSelectChild = 0;
    // By node, not by position: records before the folder in the list have no items here.
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM selected = tree.GetSelectedItem();
    const CPlan_Memory* opened = ValidCurrentDirectory(doc);
    if (selected == nullptr || opened == nullptr) return;
    for (HTREEITEM item = tree.GetChildItem(selected); item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (reinterpret_cast<const CPlan_Memory*>(tree.GetItemData(item)) != opened) continue;
        tree.SelectItem(item);
        return;
    }
}

void CMemTreeView::RebuildTree() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    // The item's data may name a node that the transfer deleted: it is compared, never used.
    const HTREEITEM selected = tree.GetSelectedItem();
    const CPlan_Memory* kept = selected != nullptr ? reinterpret_cast<CPlan_Memory*>(tree.GetItemData(selected)) : nullptr;
    tree.DeleteAllItems();
    AddPlanTree(*doc);
    // Refilling leaves the root selected. The earlier folder is selected again only if it is still
    // in the plan; otherwise the root stays the current directory.
    if (kept != nullptr && IsNodeInPlan(&doc->m_Root, kept)) {
        if (HTREEITEM item = FindItem(kept)) tree.SelectItem(item);
    }
}

void CMemTreeView::OnSelChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    CMemoryDoc* doc = GetDocument();
    const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
    if (doc == nullptr || change->itemNew.hItem == nullptr) return;
    auto* node = reinterpret_cast<CPlan_Memory*>(GetTreeCtrl().GetItemData(change->itemNew.hItem));
    if (!IsNodeInPlan(&doc->m_Root, node)) return;
    // The current directory must be a folder, so a record is replaced by the folder that holds it.
    if (CPlan_Memory::IsProgram(node)) node = ParentOf(node);
    doc->SetCurrentDirectory(node);
    doc->m_bTreeSelection = 1;
    // While the tree is being filled each folder selects itself, so the update is only noted here
    // and AddPlanTree sends it once at the end.
    if (m_bAddingTree)
        m_bListDue = true;
    else
        doc->UpdateAllViews(this);
}

// Fills the tree with a single update of the other views, however many selections the filling
// causes: five folders may bring five notifications but one refresh. Without any notification no
// update is sent. The tree must be empty beforehand, as nothing is removed here.
void CMemTreeView::AddPlanTree(CMemoryDoc& doc) {
    m_bAddingTree = true;
    m_bListDue = false;
    AddSubtree(&doc.m_Root, nullptr);
    m_bAddingTree = false;
    if (!m_bListDue) return;
    m_bListDue = false;
    doc.m_bTreeSelection = 1;
    doc.UpdateAllViews(this);
}

// Makes the current directory valid again before the other views are updated. A selected item
// decides it, unless its node has left the plan; with no selection, a directory that is no longer
// valid falls back to the root.
void CMemTreeView::SyncCurrentDirectory() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    if (GetTreeCtrl().GetSelectedItem() != nullptr) {
        CPlan_Memory* node = SelectedNode();
        if (CPlan_Memory::IsProgram(node)) node = ParentOf(node);
        if (node != nullptr) doc->SetCurrentDirectory(node);
    } else if (ValidCurrentDirectory(doc) == nullptr) {
        doc->SetCurrentDirectory(&doc->m_Root);
    }
    CPlan_Memory* current = ValidCurrentDirectory(doc);
    // Catches a record left as the current directory, which the branches above let through when
    // nothing is selected.
    if (CPlan_Memory::IsProgram(current)) doc->SetCurrentDirectory(ParentOf(current));
    doc->UpdateAllViews(this);
}

void CMemTreeView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_TAB) FocusEveryView(GetDocument());
    CMyTreeView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Works on the folder already selected: the base handler is not called, so the click itself does
// not move the selection.
void CMemTreeView::OnRButtonDown(UINT, CPoint point) {
    if (GetTreeCtrl().GetSelectedItem() == nullptr) return;
    CMenu menu;
    if (!menu.LoadMenu(kMemoryContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    for (UINT command : {UINT(ID_EDIT_COPY), UINT(ID_EDIT_CUT), kCmdDeleteRecord, kCmdMemRestore, kCmdMemImport})
        popup->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
    const BOOL paste = App().m_pMemoryClipboardRecord.get() != nullptr;
    popup->EnableMenuItem(ID_EDIT_PASTE, MF_BYCOMMAND | (paste ? MF_ENABLED : MF_GRAYED));
    // The click arrives in client coordinates, while TrackPopupMenu expects screen coordinates.
    ClientToScreen(&point);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CMemTreeView::OnSetFocus(CWnd* oldWnd) {
    CMyTreeView::OnSetFocus(oldWnd);
    HideShownPropertiesBar();
}

void CMemTreeView::OnAdd() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    if (GetTreeCtrl().GetSelectedItem() != nullptr) {
        if (CPlan_Memory* node = SelectedNode()) doc->SetCurrentDirectory(node);
        SyncCurrentDirectory();
        return;
    }
    const std::vector<CView*> views = doc->Views();
    for (CView* view : views) {
        // Sending the command back to this view would land here again, still without a selection,
        // and recurse without end.
        if (view == this) continue;
        view->SetFocus();
        view->OnCommand(kCmdMemAdd);
    }
}

void CMemTreeView::OnDownLoad() {
    CPlan_Memory* node = SelectedNode();
    if (node == nullptr) return;
    CAppState& app = App();
    // A folder that did not go whole is not read back: it keeps what the meter did not take,
    // which a read-back would replace with what the meter holds.
    if (DownLoadNode(node) && AsRecord(node) == nullptr) {
        if (!node->UploadAll()) {
            AfxMessageBox(kIdsUploadAborted, MB_ICONWARNING);
            if (app.m_pInstrument != nullptr) app.m_pInstrument->ResetViaModemLines();
        }
        // Reading back can replace the nodes, so the items are rebuilt even after an aborted read,
        // and the node pointer is not used afterwards.
        RebuildTree();
    }
    // Comes last because the read-back above still talks to the meter; it also runs for single
    // records and after a failed transfer.
    if (app.m_pInstrument != nullptr) app.m_pInstrument->EndSession();
}

void CMemTreeView::OnUpLoad() {
    CPlan_Memory* node = SelectedNode();
    if (node == nullptr) return;
    CAppState& app = App();
    const BOOL read = UpLoadNode(node);
    if (AsRecord(node) == nullptr) {
        if (!read && app.m_pInstrument != nullptr) app.m_pInstrument->ResetViaModemLines();
        // Rebuilt after a failed read too, since part of the folder may already have changed. The
        // current directory is brought into line only afterwards, from the new items.
        RebuildTree();
    }
    SyncCurrentDirectory();
}

// The items here are folders and an import needs a record, so the command only shows a message.
void CMemTreeView::OnImport() { AfxMessageBox(kIdsNoFileSelected, MB_OK); }

void CMemTreeView::OnSaveMem() { SendToMainFrame(ID_FILE_SAVE); }

void CMemTreeView::OnSaveMemAs() { SendToMainFrame(ID_FILE_SAVE_AS); }

void CMemTreeView::OnCloseMem() { SendToMainFrame(ID_FILE_CLOSE); }

void CMemTreeView::OnExportToDatabase() { ExportToDatabase(GetDocument(), this); }

void CMemTreeView::OnExportMem2() { ExportMem2(GetDocument(), m_pPlanNode, this); }

void CMemTreeView::OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CMemTreeView::OnUpdateNever(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMemTreeView::OnUpdateGetScreen(CCmdUI* cmdUI) { cmdUI->Enable(CanGetScreen(App())); }

void CMemTreeView::OnUpdateExportMem2(CCmdUI* cmdUI) {
    CMemoryDoc* doc = GetDocument();
    cmdUI->Enable(doc != nullptr && CanExportMem2(doc->m_nExportModelCode));
}

void CMemTreeView::OnWriteMem() { WriteMemToInstrument(GetDocument(), m_pPlanNode, FALSE); }

void CMemTreeView::OnUpdateWriteMem(CCmdUI* cmdUI) { UpdateWriteMem(cmdUI); }
