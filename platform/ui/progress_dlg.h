// The one progress window of the program: operation text, a step bar and an optional global
// bar, with a remaining-time estimate. Every long operation creates one, shows it, steps it and
// closes it. Without a display (tests) it keeps the same state and shows nothing.
//
// The operation runs on the main thread and no events are handled between its steps, so the
// window repaints what a call changes at once instead of waiting for the event loop; its bars,
// stepped once per slot of a plan, at most a few dozen times a second. While a CProgressPacing
// lives (an operation that never waits, such as a file import), the whole window is painted at
// most a few dozen times a second, and it is opened only once the operation has run for
// kPacedWindowDelayMs: an import done sooner shows no window that would only flash.
#pragma once

#include <ctime>
#include <functional>
#include <memory>

#include "platform/base/cstring.h"
#include "platform/base/time.h"

class CProgressDlg {
public:
    enum { IDD = 141 };

    explicit CProgressDlg(void* parent = nullptr);
    virtual ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    void Show(const char* title);
    void Show(UINT titleId) { Show(CString::FromId(titleId)); }
    void SetRange(int steps);
    int Step();  // 0 when the window does not exist
    // `times` steps at once: the position, estimate and window as that many Step calls leave
    // them, without the work of each.
    int Step(int times);
    void SetGlobalRange(int steps);
    int StepGlobal();
    void SetText(const char* text);
    void SetText(UINT textId) { SetText(CString::FromId(textId)); }
    void Close();

    BOOL IsCreated() const { return m_bCreated; }
    int GetTotal() const { return m_nTotal; }
    int GetPosition() const { return m_nPosition; }
    int GetGlobalTotal() const { return m_nGlobalTotal; }
    int GetGlobalPosition() const { return m_nGlobalPosition; }
    BOOL IsGlobalShown() const { return m_bGlobalShown; }
    CTimeSpan GetEstimate() const { return m_estimate; }
    const CString& GetOperationText() const { return m_strText; }
    // What the text control shows: the operation text and, once a step has been timed since
    // the range was set, the remaining time as its second line.
    CString GetDisplayText() const;

    // Tests replace the clock that times the steps (seconds).
    using TimeSource = std::function<std::time_t()>;
    static void SetTimeSource(TimeSource source);

    // The window side. Bars take their full 32-bit range; a range of 0 or less shows an
    // empty bar.
    class Window {
    public:
        virtual ~Window() = default;
        virtual void SetCaption(const CString& caption) = 0;
        virtual void SetText(const CString& text) = 0;
        virtual void SetStepBar(int range, int position) = 0;
        virtual void ShowGlobalBar(const CString& label) = 0;
        virtual void SetGlobalBar(int range, int position) = 0;
        virtual void Focus() = 0;
    };
    // Makes the window when Show opens it; a null answer means the window could not be made,
    // and the dialog then stays closed. Without a factory the dialog runs headless.
    using WindowFactory = std::function<std::unique_ptr<Window>()>;
    static void SetWindowFactory(WindowFactory factory);

    // While paced, the window is opened when a paint falls due this long after Show.
    static constexpr long long kPacedWindowDelayMs = 200;

private:
    static constexpr LONGLONG kInitialEstimate = 15 * 60 + 59;
    static CTime Now();
    void ShowText();
    // The window of a dialog shown while paced, once it is due (at once when pacing has ended).
    void OpenDueWindow();
    // While paced: tells the window all the dialog holds when a paint interval has passed since
    // it last did; TRUE when paced (the caller then tells the window nothing itself).
    BOOL Paced();

    BOOL m_bCreated = FALSE;
    CString m_strGlobalLabel;
    CString m_strText;
    int m_nTotal = 0;
    int m_nPosition = 0;
    int m_nGlobalTotal = 0;
    int m_nGlobalPosition = 0;
    BOOL m_bGlobalShown = FALSE;
    BOOL m_bTimed = FALSE;  // a step was timed since the range was set
    CTime m_startTime;
    CTime m_lastStepTime;
    CTimeSpan m_estimate;
    std::unique_ptr<Window> m_window;
    CString m_strCaption;
    BOOL m_bWindowDue = FALSE;  // shown while paced, its window not opened yet; since m_dueSinceMs
    long long m_dueSinceMs = 0;
    BOOL m_bPacedShown = FALSE;  // the window was told while paced, at m_pacedAtMs
    long long m_pacedAtMs = 0;
};

// While one lives, the operation running does not wait for a meter between its steps (a file
// import): each progress window is told what it holds at most once per paint interval, instead
// of every new range, text, first and last position at once (which show a meter's read while it
// waits). Each painted change waits for the window system, and an import of hundreds of plans
// would spend most of its time there. Main thread only; scopes nest.
class CProgressPacing {
public:
    CProgressPacing();
    ~CProgressPacing();
    CProgressPacing(const CProgressPacing&) = delete;
    CProgressPacing& operator=(const CProgressPacing&) = delete;
};

// Makes CProgressDlg show the real window of dialog 141 (registering its template). The
// program calls it once at start-up, after the Qt application exists; FALSE without one.
BOOL AfxInstallProgressWindow();
