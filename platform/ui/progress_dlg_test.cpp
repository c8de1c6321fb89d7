/*
 * Pins down the progress dialog: its own position, remaining time and calls on its window, and
 * then the real window with its bars under the offscreen platform. Two clocks moved by hand drive
 * it: one in seconds feeds the estimate, the other in milliseconds decides when a bar is painted
 * and when a paced dialog opens its window. A test shows a dialog, sets its range, moves a clock
 * and steps, and reads the dialog, a log of window calls or the controls. The clocks and the
 * window factory are static, so tests take back what they install.
 */
#include "platform/ui/progress_dlg.h"
#include "platform/ui/progress_window_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"

namespace {

// The clock the steps are timed by, moved by hand.
std::time_t g_now = 0;

// Installs the hand-moved time source for as long as it lives. Its destructor also takes the
// window factory away, because tests leave factories behind whose lambdas refer to their own
// locals.
class ProgressClock {
public:
    ProgressClock() {
        g_now = 1000;
        CProgressDlg::SetTimeSource([] { return g_now; });
    }
    ~ProgressClock() {
        CProgressDlg::SetTimeSource(nullptr);
        CProgressDlg::SetWindowFactory(nullptr);
    }
    void At(std::time_t secondsAfterStart) { g_now = 1000 + secondsAfterStart; }
};

class ProgressDlgTest : public ::testing::Test {
protected:
    ProgressClock m_clock;
};

struct TimedStep {
    std::time_t elapsed;
    LONGLONG estimate;  // after the step
};

struct EstimateCase {
    const char* name;
    int total;
    std::vector<TimedStep> steps;
    int position;  // after the last step
};

// The time expected after a step is the elapsed time divided by the steps made, times the steps
// left; it is taken only when above 0 and below the value held. With 3 steps, the first at 100 s
// gives 100 / 1 * 2 = 200; the second at 600 s gives 600 / 2 * 1 = 300, which is longer, so 200
// stays. The tenth of ten steps leaves 0 s, so 10 stays. A first step of 100 at 20 s would give
// 1980, above the starting 959.
TEST_F(ProgressDlgTest, EstimateOnlyEverDecreasesAndNeverReachesZero) {
    const EstimateCase cases[] = {
        {"SlowFirstStepThenLaterLongerCandidateIgnored", 3, {{100, 200}, {600, 200}}, 2},
        {"TenAnnouncedTwelveMade", 10,
         {{10, 90}, {20, 80}, {30, 70}, {40, 60}, {50, 50}, {60, 40}, {70, 30}, {80, 20}, {90, 10}, {100, 10},
          {110, 10}, {120, 10}},
         10},
        {"CandidateAboveTheStartValueIgnored", 100, {{20, 959}}, 1},
        {"InstantStepsKeepTheStartValue", 5, {{0, 959}, {0, 959}}, 2},
        {"NoStepsAnnounced", 0, {{50, 959}, {60, 959}}, 0},
        {"NegativeTotal", -4, {{50, 959}}, 0},
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressDlg dlg;
        dlg.Show("Reading");
        m_clock.At(0);
        dlg.SetRange(c.total);
        EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), 959);
        for (const TimedStep& step : c.steps) {
            m_clock.At(step.elapsed);
            // The step answers 1 even past the total or with no steps announced: that says the
            // dialog is open, not that the position moved.
            EXPECT_EQ(dlg.Step(), 1);
            EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), step.estimate) << "at " << step.elapsed << " s";
        }
        EXPECT_EQ(dlg.GetPosition(), c.position);
    }
}

// The elapsed time counts from the last SetRange, not from Show. With the range set again at 100
// s, a step at 130 s has taken 30 s and leaves 3 of 4 steps, so 30 * 3 = 90. Counted from the
// start it would be 130 * 3 = 390.
TEST_F(ProgressDlgTest, SetRangeStartsTheTimingAgain) {
    CProgressDlg dlg;
    dlg.Show("Reading");
    dlg.SetRange(3);
    m_clock.At(100);
    dlg.Step();
    ASSERT_EQ(dlg.GetEstimate().GetTotalSeconds(), 200);
    dlg.SetRange(4);
    EXPECT_EQ(dlg.GetPosition(), 0);
    EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), 959);
    m_clock.At(130);  // 30 s after the new range was set
    dlg.Step();
    EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), 90);
}

// Show on an open dialog ignores the new title and puts the remaining time back to 959, but does
// not touch the position: 1 of 3 stays.
TEST_F(ProgressDlgTest, ShowingAgainKeepsTheTitleAndResetsTheEstimate) {
    CProgressDlg dlg;
    dlg.Show("Reading memory");
    dlg.SetRange(3);
    m_clock.At(100);
    dlg.Step();
    ASSERT_EQ(dlg.GetEstimate().GetTotalSeconds(), 200);
    dlg.Show("Writing memory");
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_EQ(dlg.GetOperationText(), "Reading memory");
    EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), 959);
    EXPECT_EQ(dlg.GetPosition(), 1);
}

// Steps count only while the dialog is open. Close keeps the position, and showing again without
// SetRange goes on from it: 1 before the close, 2 after the next step.
TEST_F(ProgressDlgTest, StepsOutsideAnOpenWindowMoveNothing) {
    CProgressDlg dlg;
    dlg.SetRange(5);
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.GetPosition(), 0);
    dlg.Show("Reading");
    EXPECT_EQ(dlg.Step(), 1);
    dlg.Close();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.GetPosition(), 1);
    // A closed dialog may be shown again, with the new title.
    dlg.Show("Writing");
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_EQ(dlg.GetOperationText(), "Writing");
    EXPECT_EQ(dlg.Step(), 1);
    EXPECT_EQ(dlg.GetPosition(), 2);
}

// Setting the global range is what makes the second bar shown. Four steps into a range of 2 all
// answer 1, while the position stops at 2.
TEST_F(ProgressDlgTest, GlobalStepsStopAtTheGlobalTotal) {
    CProgressDlg dlg;
    dlg.Show("Reading");
    EXPECT_FALSE(dlg.IsGlobalShown());
    dlg.SetGlobalRange(2);
    EXPECT_TRUE(dlg.IsGlobalShown());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.StepGlobal(), 1);
    EXPECT_EQ(dlg.GetGlobalPosition(), 2);
    EXPECT_EQ(dlg.GetGlobalTotal(), 2);
}

// The second line needs a step and a total above 0. The first of 3 steps at 100 s leaves 200 s,
// written 03:20; times under a minute are written as two-digit seconds, 15 * 3 as 45 and 5 * 1 as
// 05. The only step of a total of 1 leaves 0 s, which is not taken, so the start value 15:59 is
// shown.
TEST_F(ProgressDlgTest, TextShowsTheRemainingTimeAsItsSecondLineOnceAStepWasTimed) {
    struct Case {
        const char* name;
        int total;
        std::time_t elapsed;  // at the first step; -1: no step
        const char* text;
    };
    const Case cases[] = {
        {"BeforeAnyStep", 3, -1, "Reading"},
        {"Minutes", 3, 100, "Reading\nTime remainig 03:20"},
        {"StartValue", 100, 20, "Reading\nTime remainig 15:59"},
        {"Seconds", 4, 15, "Reading\nTime remainig 45 sec"},
        {"SingleDigitSeconds", 2, 5, "Reading\nTime remainig 05 sec"},
        {"NothingLeft", 1, 30, "Reading\nTime remainig 15:59"},
        {"NoStepsAnnounced", 0, 30, "Reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressDlg dlg;
        dlg.Show("Reading");
        m_clock.At(0);
        dlg.SetRange(c.total);
        if (c.elapsed >= 0) {
            m_clock.At(c.elapsed);
            dlg.Step();
        }
        EXPECT_EQ(dlg.GetDisplayText(), c.text);
    }
}

// Records what the dialog asks of its window.
struct WindowLog {
    std::vector<std::string> calls;
    bool destroyed = false;
};

// Turns each call of the dialog on its window into one line of text, so a test can compare content
// and order at once. The log is not owned and the destructor writes to it too, so it must outlive
// the window: the tests declare it before the dialog.
class RecordingWindow : public CProgressDlg::Window {
public:
    explicit RecordingWindow(WindowLog* log) : m_log(log) {}
    ~RecordingWindow() override { m_log->destroyed = true; }
    void SetCaption(const CString& caption) override { Add("caption " + caption.str()); }
    void SetText(const CString& text) override { Add("text " + text.str()); }
    void SetStepBar(int range, int position) override {
        Add("step " + std::to_string(range) + " " + std::to_string(position));
    }
    void ShowGlobalBar(const CString& label) override { Add("global shown " + label.str()); }
    void SetGlobalBar(int range, int position) override {
        Add("global " + std::to_string(range) + " " + std::to_string(position));
    }
    void Focus() override { Add("focus"); }

private:
    void Add(const std::string& call) { m_log->calls.push_back(call); }
    WindowLog* m_log;
};

// Ties each dialog call to the window calls it causes: SetRange and Step send the bar and then the
// text, StepGlobal its bar alone, and Show on the open dialog the focus and then the text. The
// total of 70000 does not fit 16 bits and must arrive whole. The first step after 1 s leaves 69999
// s, above 959, so the text shows 15:59.
TEST_F(ProgressDlgTest, WindowFollowsEveryCallWithTheFullRangeOfLargeTotals) {
    WindowLog log;
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<RecordingWindow>(&log); });
    {
        CProgressDlg dlg;
        dlg.Show("Upgrading");
        m_clock.At(0);
        dlg.SetRange(70000);
        m_clock.At(1);
        dlg.Step();
        dlg.SetGlobalRange(2);
        dlg.StepGlobal();
        dlg.SetText("Verifying");
        dlg.Show("Other");
        dlg.Close();
        // Read while the dialog still exists: Close itself has to destroy the window, not the
        // dialog's destructor.
        EXPECT_TRUE(log.destroyed);
        const std::vector<std::string> expected = {
            "caption Upgrading",
            "text Upgrading",
            "step 70000 0",
            "text Upgrading",
            "step 70000 1",
            "text Upgrading\nTime remainig 15:59",
            "global shown Global Progress",
            "global 2 0",
            "global 2 1",
            "text Verifying\nTime remainig 15:59",
            "focus",
            "text Verifying\nTime remainig 15:59",
        };
        EXPECT_EQ(log.calls, expected);
    }
}

// Steps taken at once leave the position, the remaining time and the text that as many single
// steps at the same time leave, from anywhere in the range, beyond its end included.
TEST_F(ProgressDlgTest, StepsTakenAtOnceLeaveWhatAsManySingleStepsLeave) {
    // A jump must give what the steps on its way would have given. With a total of 3 at 100 s,
    // single steps give 200, then 100 / 2 * 1 = 50, then 0, which is not taken, so 50 stays.
    // Step(3) judged by its end alone would see 0 steps left and keep 959.
    for (const int total : {-1, 0, 1, 2, 3, 7, 400, 1000}) {
        for (const int before : {0, 1, total - 1, total}) {
            for (const std::time_t elapsed : {0, 1, 2, 5, 59, 100, 3600}) {
                for (const int times : {1, 2, 3, 399, total, total + 5}) {
                    if (before < 0 || times < 1) continue;
                    SCOPED_TRACE(testing::Message() << "total " << total << ", " << before << " steps before, "
                                                    << elapsed << " s, " << times << " steps");
                    CProgressDlg one, many;
                    for (CProgressDlg* dlg : {&one, &many}) {
                        dlg->Show("Reading");
                        m_clock.At(0);
                        dlg->SetRange(total);
                        // The steps before fall at half the time, so a shorter estimate may be
                        // held already when the compared steps come, and has to win in both
                        // dialogs.
                        m_clock.At(elapsed / 2);
                        for (int i = 0; i < before; ++i) dlg->Step();
                        m_clock.At(elapsed);
                    }
                    EXPECT_EQ(one.Step(times), 1);
                    for (int i = 0; i < times; ++i) many.Step();
                    EXPECT_EQ(one.GetPosition(), many.GetPosition());
                    EXPECT_EQ(one.GetEstimate().GetTotalSeconds(), many.GetEstimate().GetTotalSeconds());
                    EXPECT_EQ(one.GetDisplayText(), many.GetDisplayText());
                }
            }
        }
    }
    CProgressDlg closed;
    EXPECT_EQ(closed.Step(5), 0);
    EXPECT_EQ(closed.GetPosition(), 0);
}

// While an operation that never waits is paced, its window is told all the dialog holds at most
// once per paint interval: plans read one after the other in no time are not shown one by one.
TEST_F(ProgressDlgTest, WhilePacedTheWindowIsToldAllItHoldsOncePerPaintInterval) {
    long long paintMs = 5000;
    CProgressWindowBase::SetPaintClock([&paintMs] { return paintMs; });
    WindowLog log;
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<RecordingWindow>(&log); });
    CProgressDlg dlg;
    dlg.Show("Reading");
    m_clock.At(0);
    const auto readPlans = [&dlg] {
        for (int plan = 0; plan < 3; ++plan) {
            dlg.SetText("Plan");
            dlg.SetRange(400);
            dlg.Step(200);
            dlg.Step();
            dlg.StepGlobal();
        }
    };
    {
        const CProgressPacing paced;
        log.calls.clear();
        // The first call while paced is passed on at once with everything held, the step bar at 0
        // of 0 because no range was set yet. The three plans that follow in the same millisecond
        // add nothing.
        dlg.SetGlobalRange(4);
        readPlans();
        EXPECT_EQ(log.calls, (std::vector<std::string>{"global shown Global Progress", "text Reading", "step 0 0",
                                                       "global 4 0"}));
        log.calls.clear();
        paintMs += CProgressWindowBase::kBarPaintIntervalMs - 1;
        readPlans();
        EXPECT_TRUE(log.calls.empty());
        paintMs += 1;
        // The text and the step bar are those of the last plan, 200 + 1 of 400, though this call
        // only steps the global bar. That one was stepped 3 + 3 + 1 = 7 times and stops at its
        // total of 4.
        dlg.StepGlobal();
        EXPECT_EQ(log.calls, (std::vector<std::string>{"text Plan\nTime remainig 15:59", "step 400 201", "global 4 4"}));
    }
    // Unpaced again, every call is passed on.
    log.calls.clear();
    dlg.SetRange(2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"step 2 0", "text Plan"}));
    // The clock's lambda refers to a local of this test, and the fixture takes back only the time
    // source and the window factory.
    CProgressWindowBase::SetPaintClock(nullptr);
}

// A dialog shown while paced opens its window only when the operation is still running a while
// after: an import done sooner shows no window that would only flash. Once open, the window
// shows all the dialog holds; a dialog still open when pacing ends opens its window at its next
// call.
TEST_F(ProgressDlgTest, ShownWhilePacedTheWindowOpensOnlyOnceTheOperationHasRunAWhile) {
    long long paintMs = 5000;
    CProgressWindowBase::SetPaintClock([&paintMs] { return paintMs; });
    int opened = 0;
    WindowLog log;
    CProgressDlg::SetWindowFactory([&log, &opened] {
        ++opened;
        return std::make_unique<RecordingWindow>(&log);
    });
    const auto readPlan = [](CProgressDlg& dlg) {
        dlg.SetText("Plan");
        dlg.SetRange(400);
        dlg.Step(200);
        dlg.StepGlobal();
    };
    {
        const CProgressPacing paced;
        {
            CProgressDlg quick;
            quick.Show("Reading");
            // Open for its caller although no window was made yet: positions go on counting
            // without one.
            EXPECT_TRUE(quick.IsCreated());
            quick.SetGlobalRange(4);
            paintMs += CProgressDlg::kPacedWindowDelayMs - 1;
            readPlan(quick);
            EXPECT_EQ(quick.GetPosition(), 200);
            EXPECT_EQ(quick.GetGlobalPosition(), 1);
        }
        EXPECT_EQ(opened, 0) << "done within the delay";
        EXPECT_TRUE(log.calls.empty());

        CProgressDlg slow;
        slow.Show("Reading");
        slow.SetGlobalRange(4);
        paintMs += CProgressDlg::kPacedWindowDelayMs - 1;
        readPlan(slow);
        EXPECT_EQ(opened, 0);
        paintMs += 1;
        readPlan(slow);
        EXPECT_EQ(opened, 1);
        // Opened by the plan's first call: what the dialog held then.
        EXPECT_EQ(log.calls,
                  (std::vector<std::string>{"caption Reading", "global shown Global Progress",
                                            "text Plan\nTime remainig 15:59", "step 400 200", "global 4 1"}));
        log.calls.clear();
        paintMs += CProgressWindowBase::kBarPaintIntervalMs;
        slow.StepGlobal();
        EXPECT_EQ(log.calls,
                  (std::vector<std::string>{"text Plan\nTime remainig 15:59", "step 400 200", "global 4 3"}));
        slow.Close();
        EXPECT_TRUE(log.destroyed);
    }
    // Shown while paced, still open when pacing ends: its next call opens the window at once.
    log = {};
    opened = 0;
    CProgressDlg left;
    {
        const CProgressPacing paced;
        left.Show("Reading");
        left.SetGlobalRange(2);
    }
    EXPECT_EQ(opened, 0);
    // This call first opens the window and tells it all that is held, the new range included, then
    // passes its own two messages on as unpaced calls do. That is why the step bar and the text
    // come twice.
    left.SetRange(10);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"caption Reading", "global shown Global Progress",
                                                   "text Reading", "step 10 0", "global 2 0", "step 10 0",
                                                   "text Reading"}));
    left.Close();
    CProgressDlg::SetWindowFactory(nullptr);
    CProgressWindowBase::SetPaintClock(nullptr);
}

// Show asks the factory once. When it answers null the dialog stays closed, steps answer 0 and
// move nothing, and Close may still be called.
TEST_F(ProgressDlgTest, WindowThatCannotBeMadeLeavesTheDialogClosed) {
    int attempts = 0;
    CProgressDlg::SetWindowFactory([&attempts]() -> std::unique_ptr<CProgressDlg::Window> {
        ++attempts;
        return nullptr;
    });
    CProgressDlg dlg;
    dlg.Show("Reading");
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.GetEstimate().GetTotalSeconds(), 959);
    dlg.SetRange(3);
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.GetPosition(), 0);
    dlg.Close();
    EXPECT_FALSE(dlg.IsCreated());
}

// ---- the real window, under the offscreen platform ----

class ProgressWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(AfxInstallProgressWindow());
        CProgressWindowBase::SetPaintClock([this] { return m_paintMs; });
    }
    void TearDown() override {
        CProgressWindowBase::SetPaintClock(nullptr);
        CProgressDlg::SetWindowFactory(nullptr);
        GuiTest::TearDown();
    }
    // Finds only visible windows, so null also tells that a closed dialog's window is gone from
    // the screen.
    static QWidget* WindowTitled(const char* title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) return w;
        return nullptr;
    }
    ProgressClock m_clock;
    long long m_paintMs = 0;
};

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Drives the real window as an operation that never returns to the event loop would. Controls are
// found by id: 1003 holds the animation, 1005 is the step bar, 1006 the text, 1007 the global bar
// and 1008 its label.
TEST_F(ProgressWindowTest, WindowShowsBothBarsAdvancingWithoutTheEventLoop) {
    CProgressDlg dlg;
    dlg.Show("Reading memory");
    ASSERT_TRUE(dlg.IsCreated());
    QWidget* window = WindowTitled("Reading memory");
    ASSERT_NE(window, nullptr);
    CWnd* wnd = AfxWndFromWidget(window);
    ASSERT_NE(wnd, nullptr);
    auto* stepBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1005));
    auto* globalBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1007));
    ASSERT_NE(stepBar, nullptr);
    ASSERT_NE(globalBar, nullptr);
    EXPECT_FALSE(globalBar->IsWindowVisible());

    // The looping animation plays inside its placeholder.
    QWidget* placeholder = AfxGetWidget(wnd->GetDlgItem(1003));
    ASSERT_NE(placeholder, nullptr);
    CAnimateCtrl* animation = nullptr;
    for (QWidget* child : placeholder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* a = dynamic_cast<CAnimateCtrl*>(AfxWndFromWidget(child))) animation = a;
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->IsPlaying());

    m_clock.At(0);
    dlg.SetRange(10);
    dlg.SetGlobalRange(4);
    EXPECT_TRUE(globalBar->IsWindowVisible());
    EXPECT_EQ(wnd->GetDlgItem(1008)->GetWindowText(), "Global Progress");

    // From here on the event loop does not run, as during an instrument transfer: every step
    // that comes a paint interval after the last one must paint its bar at once.
    const QImage before = AfxGetWidget(globalBar)->grab().toImage();
    // The filters go in after the first picture and come off before the second, since a grab
    // paints the bar too and would be counted.
    PaintCounter stepPaints, globalPaints;
    AfxGetWidget(stepBar)->installEventFilter(&stepPaints);
    AfxGetWidget(globalBar)->installEventFilter(&globalPaints);
    for (int i = 1; i <= 3; ++i) {
        const int paintsBefore = stepPaints.paints;
        m_clock.At(10 * i);
        m_paintMs += CProgressWindowBase::kBarPaintIntervalMs;
        dlg.Step();
        EXPECT_GT(stepPaints.paints, paintsBefore) << "step " << i;
    }
    EXPECT_EQ(globalPaints.paints, 0);
    for (int i = 1; i <= 2; ++i) {
        const int paintsBefore = globalPaints.paints;
        m_paintMs += CProgressWindowBase::kBarPaintIntervalMs;
        dlg.StepGlobal();
        EXPECT_GT(globalPaints.paints, paintsBefore) << "global step " << i;
    }
    AfxGetWidget(stepBar)->removeEventFilter(&stepPaints);
    AfxGetWidget(globalBar)->removeEventFilter(&globalPaints);

    EXPECT_EQ(stepBar->GetPos(), 3);
    EXPECT_EQ(globalBar->GetPos(), 2);
    int lower = -1, upper = -1;
    globalBar->GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 4);
    EXPECT_NE(AfxGetWidget(globalBar)->grab().toImage(), before);
    // 30 s for 3 of 10 steps leave 30 / 3 * 7 = 70 s.
    EXPECT_EQ(wnd->GetDlgItem(1006)->GetWindowText(), "Reading memory\nTime remainig 01:10");

    // The picture has a path only when KAVLO_TEST_OUTPUT names a folder that can be written, so
    // this test needs it set.
    const CString picture = AfxSaveWindowPicture(wnd, "kavlo_progress_window.png");
    EXPECT_FALSE(picture.IsEmpty());

    dlg.Close();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(WindowTitled("Reading memory"), nullptr);
}

// The paint clock stands still here, so the step to 1 of 2 is held back by the bar's interval. The
// step to 2 is the last position and goes through regardless, and the steps after it stay there.
TEST_F(ProgressWindowTest, StepsBeyondTheTotalKeepTheBarFull) {
    CProgressDlg dlg;
    dlg.Show("Writing");
    CWnd* wnd = AfxWndFromWidget(WindowTitled("Writing"));
    ASSERT_NE(wnd, nullptr);
    auto* stepBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1005));
    ASSERT_NE(stepBar, nullptr);
    dlg.SetRange(0);
    dlg.Step();
    EXPECT_EQ(stepBar->GetPos(), 0);
    dlg.SetRange(2);
    for (int i = 0; i < 4; ++i) dlg.Step();
    EXPECT_EQ(stepBar->GetPos(), 2);
    int lower = -1, upper = -1;
    stepBar->GetRange(lower, upper);
    EXPECT_EQ(upper, 2);
}

// A plan read steps the bar once per slot, hundreds of times a second: the bar is painted at
// most once per paint interval, its last position always.
TEST_F(ProgressWindowTest, ManyStepsArePaintedAtMostOncePerInterval) {
    constexpr int kSteps = 400;
    struct Case {
        const char* name;
        long long msPerStep;
        int mostShown;
    };
    // With no time passing, only the last of the 400 steps gets past the interval. At 10 ms a
    // step, 400 * 10 / 40 = 100 positions are due; the 2 added leave room at both ends, so at most
    // 102 positions and 204 paints.
    const Case cases[] = {
        {"all within one interval", 0, 2},
        {"ten milliseconds apart", 10, kSteps * 10 / CProgressWindowBase::kBarPaintIntervalMs + 2},
    };
    // A position shown is painted twice: the bar paints its new value, then the window redraws it.
    constexpr int kPaintsPerShown = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressDlg dlg;
        dlg.Show("Import");
        CWnd* wnd = AfxWndFromWidget(WindowTitled("Import"));
        ASSERT_NE(wnd, nullptr);
        auto* stepBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1005));
        ASSERT_NE(stepBar, nullptr);
        dlg.SetRange(kSteps);
        PaintCounter paints;
        AfxGetWidget(stepBar)->installEventFilter(&paints);
        for (int i = 0; i < kSteps; ++i) {
            m_paintMs += c.msPerStep;
            dlg.Step();
        }
        AfxGetWidget(stepBar)->removeEventFilter(&paints);
        EXPECT_GE(paints.paints, 1);
        EXPECT_LE(paints.paints, kPaintsPerShown * c.mostShown);
        EXPECT_EQ(stepBar->GetPos(), kSteps);
    }
}

}  // namespace
