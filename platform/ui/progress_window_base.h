// What the windows of the two progress dialogs share (layer-internal, Qt in the .cpp only): a
// looping animation inside a placeholder control, bars that repaint at once, and a first
// showing that waits until the window system has mapped the window.
//
// Both windows belong to operations that run on the main thread without returning to the
// event loop, so whatever they change must be painted by the call that changes it.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CProgressWindowBase : public CDialog {
public:
    explicit CProgressWindowBase(UINT templateId) : CDialog(templateId) {}
    ~CProgressWindowBase() override;

    // The window closes only with its operation: Enter and Escape do not hide it.
    void OnOK() override {}
    void OnCancel() override {}

    // Raises the window and gives it the focus.
    void FocusWindow();

protected:
    // Creates the window from its template, starts the animation over the placeholder control
    // and waits until the window is mapped. FALSE when the window cannot be made.
    BOOL OpenWindow(UINT templateId, int placeholderId, UINT clipId, DWORD animationStyle);
    // Stops the animation and destroys the window; derived windows call it in their destructor
    // so that their bound controls go after the window.
    void DestroyProgressWindow();
    // Range 0..range (32 bits) and the position; painted now unless paintNow is FALSE.
    void SetBar(int id, int range, int position, BOOL paintNow = TRUE);
    // The control and its window painted now.
    void RepaintNow(CWnd* control = nullptr);

private:
    void StartAnimation(int placeholderId, UINT clipId, DWORD animationStyle);
    void WaitUntilMapped();

    CAnimateCtrl m_animate;
    CRect m_placeholderRect;
    CWnd* m_pPlaceholder = nullptr;
};
