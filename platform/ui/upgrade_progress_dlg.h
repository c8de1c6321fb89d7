// The progress window of flash programming, firmware upgrades and long file transfers: a
// caption, a function bar with its label (the part being done) and a global bar for the whole
// run. Whoever creates it owns it; the routines that do the work get a pointer and step it.
//
// Callers: new, Show(title), SetGlobalRange(steps of the run); for each part SetFunction(label,
// steps) and Step or StepBy per unit of work; Close, delete. Step and StepBy do nothing (and
// answer 0) unless the window is shown.
//
// It keeps the caption, the label of control 1009 and both bars' ranges and positions; the
// window of dialog 185 shows them once the program installed it (AfxInstallUpgradeProgressWindow).
// Without a display (tests) it shows nothing.
//
// Steps come once per kernel byte or page, hundreds a second, and every painted change waits for
// the window system: the bars are painted at most once per kBarPaintIntervalMs (the paint clock
// of the progress windows). A step that comes sooner is kept and shown with the next paint; a
// new function, a label, the first step of a function and the step that fills its bar always
// show at once, so the window never stays behind on what the upgrade does.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/cstring.h"

class CUpgradeProgressDlg {
public:
    enum { IDD = 185, IDC_FUNCTION_LABEL = 1009 };

    explicit CUpgradeProgressDlg(void* parent = nullptr);
    ~CUpgradeProgressDlg();
    CUpgradeProgressDlg(const CUpgradeProgressDlg&) = delete;
    CUpgradeProgressDlg& operator=(const CUpgradeProgressDlg&) = delete;

    // Opens the window with the title; a second Show while it is open changes nothing.
    void Show(const char* title);
    void Show(UINT titleId) { Show(CString::FromId(titleId)); }
    // The global bar runs from 0 to steps and stands at 1.
    void SetGlobalRange(int steps);
    // The label shows the text; the function bar runs from 0 to steps and stands at 0.
    void SetFunction(const char* text, int steps);
    void SetFunction(UINT textId, int steps) { SetFunction(CString::FromId(textId), steps); }
    // The label (control 1009) alone shows the text; the bars stay.
    void SetFunctionLabel(const char* text);
    // The text over the global bar (control 1008) while the window is shown.
    void SetGlobalLabel(const char* text);
    // Both bars + 1, each held at its range. 0 when the window is not shown.
    int Step();
    // Both bars + steps, each held at its range. 0 when the window is not shown. A step due to
    // show is painted by the next PaintDue (or the event loop), not at once.
    int StepBy(int steps);
    // Paints the bars when a step kept for it is due to show; nothing otherwise. A caller that
    // waits on a line calls it while its frame is on the wire, so the paint costs no time.
    void PaintDue();
    void Close();

    BOOL IsCreated() const { return m_bCreated; }
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetLabel() const { return m_strLabel; }
    const CString& GetGlobalLabel() const { return m_strGlobalLabel; }
    int GetGlobalRange() const { return m_nGlobalRange; }
    int GetGlobalPosition() const { return m_nGlobalPosition; }
    int GetFunctionRange() const { return m_nFunctionRange; }
    int GetFunctionPosition() const { return m_nFunctionPosition; }

    // The window side: bars take their full 32-bit range.
    class Window {
    public:
        virtual ~Window() = default;
        virtual void SetCaption(const CString& caption) = 0;
        virtual void SetLabel(const CString& label) = 0;
        virtual void SetGlobalLabel(const CString& label) = 0;
        virtual void SetFunctionBar(int range, int position, BOOL paintNow) = 0;
        virtual void SetGlobalBar(int range, int position, BOOL paintNow) = 0;
        // Both bars painted at once, in one paint of the window; the rest of it (the label, the
        // animation) is not: a step changes only the bars, and each paint waits for the window
        // system.
        virtual void RepaintBars() = 0;
        virtual void Focus() = 0;
    };
    // Makes the window when Show opens it; a null answer means the window could not be made,
    // and the dialog then stays closed. Without a factory the dialog runs headless.
    using WindowFactory = std::function<std::unique_ptr<Window>()>;
    static void SetWindowFactory(WindowFactory factory);
    static WindowFactory GetWindowFactory();

private:
    void Advance(int steps, BOOL paintNow);
    // Tells the window both bars as they stand; painted at once when paintNow.
    void ShowBars(BOOL paintNow);

    CString m_strLabel = "Function";  // control 1009's text until a function is set
    CString m_strGlobalLabel = "Global progress";
    CString m_strTitle;
    BOOL m_bCreated = FALSE;
    int32_t m_nGlobalRange = 0;
    int32_t m_nGlobalPosition = 0;
    int32_t m_nFunctionRange = 0;
    int32_t m_nFunctionPosition = 0;
    std::unique_ptr<Window> m_window;
    BOOL m_bBarsShown = FALSE;   // the window was told the bars since the function was set, at m_shownAtMs
    BOOL m_bPaintDue = FALSE;    // ... and has not painted them yet
    long long m_shownAtMs = 0;
};

// Makes CUpgradeProgressDlg show the real window of dialog 185 (registering its template). The
// program calls it once at start-up, after the Qt application exists; FALSE without one.
BOOL AfxInstallUpgradeProgressWindow();
