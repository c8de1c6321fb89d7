// The frames of the document windows: CChildFrame for channel plans, link documents and
// spectra; CSplitterFrame for memory plans, with the plan's tree on the left and the list of
// the selected folder on the right.
#pragma once

#include "platform/ui/frame.h"

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame() = default;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnShowWindow(BOOL show, UINT status) override;
};

class CSplitterFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CSplitterFrame)
public:
    // The tree pane's first width, in pixels.
    static constexpr int kTreeWidth = 130;
    static constexpr int kTreeHeight = 50;

    CSplitterFrame() = default;

    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;

    CSplitterWnd m_wndSplitter;
};

// The view class of the memory frame's right pane (the folder list), by class name; the
// views come with the memory-plan views.
extern const char kMemoryListViewClass[];
