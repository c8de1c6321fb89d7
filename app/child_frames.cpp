/*
 * Builds the client area of the document frames: one hands its messages straight to the base
 * classes, the other fills a splitter of one row and two columns, the left pane with the view
 * class from the creation context, the right with a list view.
 */
#include "app/child_frames.h"

#include "platform/ui/ui.h"

const char kMemoryListViewClass[] = "CMemListView";

// ---- CChildFrame ----

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) { return CMDIChildWnd::PreCreateWindow(cs); }

void CChildFrame::OnShowWindow(BOOL show, UINT status) { CWnd::OnShowWindow(show, status); }

// ---- CSplitterFrame ----

IMPLEMENT_DYNCREATE(CSplitterFrame, CMDIChildWnd)

BOOL CSplitterFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
    if (context == nullptr || context->m_pNewViewClass == nullptr) return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, context->m_pNewViewClass, CSize(kTreeWidth, kTreeHeight), context))
        return FALSE;
    // Looked up by name at run time, so this code needs no header of the view.
    const CRuntimeClass* listClass = CRuntimeClass::FromName(kMemoryListViewClass);
    if (listClass == nullptr || !m_wndSplitter.CreateView(0, 1, listClass, CSize(0, 0), context)) return FALSE;
    SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 1)));
    return TRUE;
}
