// CDialogBar: a control bar that holds a form built from a dialog template (a WS_CHILD
// template, laid out by the dialog layer), docked at one edge of its frame. The bar's window is
// the form's window for GetDlgItem and the text calls, so whoever fills the form addresses its
// controls on the bar. The controls' notifications (EN_CHANGE, EN_KILLFOCUS, CBN_SELCHANGE,
// BN_CLICKED and the rest) go to the bar's owner, or along the frame's command route while the
// bar has none.
#pragma once

#include <memory>

#include "platform/ui/frame.h"

class CDialog;

class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    CDialogBar();
    // Destroys the bar's window: the frame's layout closes over the space it took.
    ~CDialogBar() override;

    // Builds the form of template templateId docked on the frame's side named by the style's
    // CBRS_ALIGN_ bits, and shows it. FALSE, and no window, for id 0, a template that does not
    // exist or a parent that is not a frame.
    BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id);
    BOOL DestroyWindow() override;

    // Where the form's notifications go; null: the frame's command route.
    void SetOwner(CCmdTarget* owner) { m_pOwner = owner; }
    CCmdTarget* GetOwner() const { return m_pOwner; }

    // A notification of one of the form's controls.
    BOOL OnCommand(UINT id, int code = CN_COMMAND) override;

    UINT GetTemplateId() const { return m_nTemplateId; }

private:
    std::unique_ptr<CDialog> m_pForm;
    CCmdTarget* m_pOwner = nullptr;
    UINT m_nTemplateId = 0;
};
