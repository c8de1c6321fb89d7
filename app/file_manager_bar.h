// The docking bar at the bottom of the main frame that hosts the instrument file manager form
// (dialog 200). It is created hidden at start-up and shown by the file-manager commands.
//
// The link monitor watches the link only while the bar shows: the bar keeps a copy of its
// shown state that the monitor's thread may read, and closing the bar with its close button
// holds the monitor until the bar is shown again.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"

class CInstrumentFileManagerBar : public CSizingControlBar {
    DECLARE_DYNAMIC(CInstrumentFileManagerBar)
public:
    enum { IDD_FORM = 200 };

    CInstrumentFileManagerBar();
    ~CInstrumentFileManagerBar() override;

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    // The form's buttons follow the same command handlers as the menu items of their ids.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // What the caption's close button does: the frame hides the bar and the link monitor is
    // held.
    void CloseBar();
    void OnCloseButton() override;
    // The bar was shown by the file-manager commands: a monitor held by CloseBar runs again.
    void OnShownByCommand();

    // Whether the bar shows; safe from any thread (the link monitor asks from its own).
    BOOL IsBarShown() const { return m_bShown.load() != 0; }

    // Main thread: the link was lost while the bar showed. The form empties its list.
    void ResetFileList();
    // Main thread: the tree is about to be replaced or dropped; the form forgets its entries.
    void EmptyFileList();

    // The file manager form; null until the form's class exists in the program.
    CDialog* GetForm() const { return m_pForm.get(); }

    // The form's class, by name; it comes with the instrument file manager.
    static const char kFormClass[];
    // The form receives this registered message (through OnPostedMessage, on the main thread)
    // when it is to empty its list of instrument files.
    static const char kResetFileListMessage[];
    static UINT ResetFileListMessage();

    // The class the bar makes its form of; tests name a form of their own before creation.
    CString m_strFormClass = kFormClass;

private:
    // Takes the shown state from the window (main thread).
    void UpdateShownState();

    std::unique_ptr<CDialog> m_pForm;
    CFont m_font;
    std::atomic<int> m_bShown{0};
    // CloseBar held the monitor; each hold is released once.
    bool m_bMonitorHeld = false;
};
