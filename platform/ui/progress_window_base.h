// What the windows of the two progress dialogs share (layer-internal, Qt in the .cpp only): a
// looping animation inside a placeholder control, bars that repaint at once (or at most once per
// paint interval), and a first
// showing that waits until the window system has mapped the window.
//
// Both windows belong to operations that run on the main thread without returning to the
// event loop, so whatever they change must be painted by the call that changes it.
#pragma once

#include <functional>
#include <map>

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

    // A bar is painted at most once per this many milliseconds: operations step it once per
    // slot of a plan, and each painted change waits for the window system. A change of range,
    // the first and the last position always show.
    static constexpr long long kBarPaintIntervalMs = 40;
    // Milliseconds of a monotonic clock; tests put their own.
    using PaintClock = std::function<long long()>;
    static void SetPaintClock(PaintClock clock);
    static long long PaintClockNowMs();

protected:
    // Creates the window from its template, starts the animation over the placeholder control
    // and waits until the window is mapped. FALSE when the window cannot be made.
    BOOL OpenWindow(UINT templateId, int placeholderId, UINT clipId, DWORD animationStyle);
    // Stops the animation and destroys the window; derived windows call it in their destructor
    // so that their bound controls go after the window.
    void DestroyProgressWindow();
    // Range 0..range (32 bits) and the position; painted now, or with paintNow FALSE left for
    // the next paint of the window (which the caller makes at once: the bar is not painted twice). A bar
    // stepped once per slot is `frequent`: painted at most once per kBarPaintIntervalMs.
    void SetBar(int id, int range, int position, BOOL paintNow = TRUE, BOOL frequent = FALSE);
    // The control and its window painted now.
    void RepaintNow(CWnd* control = nullptr);

private:
    void StartAnimation(int placeholderId, UINT clipId, DWORD animationStyle);
    void WaitUntilMapped();

    struct BarShown {
        int range = 0;
        long long shownAt = 0;
    };
    std::map<int, BarShown> m_barsShown;
    CAnimateCtrl m_animate;
    CRect m_placeholderRect;
    CWnd* m_pPlaceholder = nullptr;
};
