// The docking bar at the bottom of the main frame that hosts the instrument file manager form
// (dialog 200). It is created hidden at start-up and shown by the file-manager commands.
#pragma once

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
    // The form's buttons follow the same command handlers as the menu items of their ids.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // What the caption's close button does: the frame hides the bar.
    void CloseBar();
    void OnCloseButton() override;

    // The file manager form; null until the form's class exists in the program.
    CDialog* GetForm() const { return m_pForm.get(); }

    // The form's class, by name; it comes with the instrument file manager.
    static const char kFormClass[];

private:
    std::unique_ptr<CDialog> m_pForm;
    CFont m_font;
};
