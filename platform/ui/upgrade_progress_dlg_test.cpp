#include "platform/ui/upgrade_progress_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/progress_window_base.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/gui_test_support.h"

namespace {

TEST(UpgradeProgressDlg, GlobalBarStartsAtOneAndStopsAtItsRange) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    dlg.SetGlobalRange(5);
    EXPECT_EQ(dlg.GetGlobalPosition(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.Step(), 1);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
    EXPECT_EQ(dlg.Step(), 1);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
}

TEST(UpgradeProgressDlg, StepsDoNothingBeforeShowAndAfterClose) {
    CUpgradeProgressDlg dlg;
    dlg.SetGlobalRange(10);
    dlg.SetFunction("Erasing", 10);
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.StepBy(3), 0);
    EXPECT_EQ(dlg.GetGlobalPosition(), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 0);

    dlg.Show("Upgrade");
    EXPECT_EQ(dlg.Step(), 1);
    dlg.Close();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Step(), 0);
    EXPECT_EQ(dlg.StepBy(3), 0);
    EXPECT_EQ(dlg.GetFunctionPosition(), 1);
}

TEST(UpgradeProgressDlg, StepByBeyondTheRangeFillsBothBars) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    dlg.SetGlobalRange(100);
    dlg.SetFunction("Programming", 20);
    EXPECT_EQ(dlg.StepBy(15), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 15);
    EXPECT_EQ(dlg.GetGlobalPosition(), 16);
    EXPECT_EQ(dlg.StepBy(0x7FFFFFFF), 1);
    EXPECT_EQ(dlg.GetFunctionPosition(), 20);
    EXPECT_EQ(dlg.GetGlobalPosition(), 100);
}

TEST(UpgradeProgressDlg, SecondShowKeepsTheFirstTitle) {
    CUpgradeProgressDlg dlg;
    dlg.Show("First");
    dlg.SetGlobalRange(3);
    dlg.Step();
    dlg.Show("Second");
    EXPECT_EQ(dlg.GetTitle(), CString("First"));
    EXPECT_EQ(dlg.GetGlobalPosition(), 2);
}

TEST(UpgradeProgressDlg, FunctionResetsItsBarAndLabelButNotTheGlobalBar) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade");
    EXPECT_EQ(dlg.GetLabel(), CString("Function"));
    dlg.SetGlobalRange(50);
    dlg.SetFunction("Erasing", 10);
    dlg.StepBy(4);
    dlg.SetFunction("Programming", 30);
    EXPECT_EQ(dlg.GetLabel(), CString("Programming"));
    EXPECT_EQ(dlg.GetFunctionRange(), 30);
    EXPECT_EQ(dlg.GetFunctionPosition(), 0);
    EXPECT_EQ(dlg.GetGlobalPosition(), 5);
}


// ---- pacing: the window as the dialog tells it, on a paint clock the test moves ----
// The dialog tells the real window of dialog 185 (offscreen) through a recorder.

// What the window was told, with the paint clock's time: "<ms> function <range> <pos>",
// "<ms> global <range> <pos>", "<ms> repaint", "<ms> label <text>".
struct PaintLog {
    std::vector<std::string> calls;
    std::vector<long long> repaints;  // times of RepaintBars
    int function = -1;                // the function bar's position as last told
    int functionAtRepaint = -1;       // ... and as it stood at the last RepaintBars
    int barPaints = 0;                // bars told to paint themselves at once
};

class RecordingUpgradeWindow : public CUpgradeProgressDlg::Window {
public:
    RecordingUpgradeWindow(PaintLog* log, const long long* now, std::unique_ptr<CUpgradeProgressDlg::Window> real)
        : m_log(log), m_now(now), m_real(std::move(real)) {}
    void SetCaption(const CString& caption) override { m_real->SetCaption(caption); }
    void SetLabel(const CString& label) override {
        Add("label " + label.str());
        m_real->SetLabel(label);
    }
    void SetGlobalLabel(const CString& label) override { m_real->SetGlobalLabel(label); }
    void SetFunctionBar(int range, int position, BOOL paintNow) override {
        m_log->function = position;
        if (paintNow) ++m_log->barPaints;
        Add("function " + std::to_string(range) + " " + std::to_string(position));
        m_real->SetFunctionBar(range, position, paintNow);
    }
    void SetGlobalBar(int range, int position, BOOL paintNow) override {
        if (paintNow) ++m_log->barPaints;
        Add("global " + std::to_string(range) + " " + std::to_string(position));
        m_real->SetGlobalBar(range, position, paintNow);
    }
    void RepaintBars() override {
        m_log->repaints.push_back(*m_now);
        m_log->functionAtRepaint = m_log->function;
        Add("repaint");
        m_real->RepaintBars();
    }
    void Focus() override { m_real->Focus(); }

private:
    void Add(const std::string& call) { m_log->calls.push_back(std::to_string(*m_now) + " " + call); }
    PaintLog* m_log;
    const long long* m_now;
    std::unique_ptr<CUpgradeProgressDlg::Window> m_real;
};

// Counts the paints of the widgets it watches, by control id.
class BarPaints : public QObject {
public:
    void Watch(QWidget* widget, int id) {
        m_ids[widget] = id;
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* ev) override {
        if (ev->type() == QEvent::Paint) ++paints[m_ids[watched]];
        return false;
    }
    std::map<int, int> paints;

private:
    std::map<QObject*, int> m_ids;
};

class UpgradeProgressPacing : public ::testing::Test {
protected:
    static constexpr int kBarIds[] = {1007, 1088};  // the function bar, the global bar
    static constexpr int kLabelId = CUpgradeProgressDlg::IDC_FUNCTION_LABEL;

    void SetUp() override {
        AfxEnsureGuiApplication();
        ASSERT_TRUE(AfxInstallUpgradeProgressWindow());
        CProgressWindowBase::SetPaintClock([this] { return m_nowMs; });
        CUpgradeProgressDlg::SetWindowFactory([this, real = CUpgradeProgressDlg::GetWindowFactory()] {
            std::unique_ptr<CUpgradeProgressDlg::Window> window = real();
            auto* wnd = dynamic_cast<CWnd*>(window.get());
            if (!wnd) return std::unique_ptr<CUpgradeProgressDlg::Window>();
            for (int id : kBarIds)
                if (QWidget* bar = AfxGetWidget(wnd->GetDlgItem(id))) m_barPaints.Watch(bar, id);
            if (QWidget* label = AfxGetWidget(wnd->GetDlgItem(kLabelId))) m_barPaints.Watch(label, kLabelId);
            return std::unique_ptr<CUpgradeProgressDlg::Window>(
                std::make_unique<RecordingUpgradeWindow>(&m_log, &m_nowMs, std::move(window)));
        });
    }
    void TearDown() override {
        CUpgradeProgressDlg::SetWindowFactory(nullptr);
        CProgressWindowBase::SetPaintClock(nullptr);
        AfxProcessEvents();
    }
    long long m_nowMs = 10000;
    PaintLog m_log;
    BarPaints m_barPaints;
};

struct PacingCase {
    const char* name;
    int stepEveryMs;  // the paint clock between two steps (a kernel byte, a page)
    int steps;
};
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class UpgradeProgressPacingTable : public UpgradeProgressPacing, public ::testing::WithParamInterface<PacingCase> {};

// However fast the steps come, the window is painted at most once per paint interval, never
// stays more than an interval behind while steps come, and shows the full bar at the end. A
// step shown is one paint of the window, which takes the bars along: each paint waits for the
// window system, so neither bar is painted on its own besides, not even by the control itself
// when it takes its new position, and what a step does not change (the label) is not painted.
TEST_P(UpgradeProgressPacingTable, StepsPaintAtMostOncePerIntervalAndTheLastStateShows) {
    const PacingCase c = GetParam();
    constexpr long long kInterval = CProgressWindowBase::kBarPaintIntervalMs;
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade Firmware");
    ASSERT_TRUE(dlg.IsCreated());
    dlg.SetGlobalRange(c.steps + 2);
    dlg.SetFunction("Programming Micro Flash", c.steps);
    m_log.repaints.clear();
    m_log.barPaints = 0;
    m_barPaints.paints.clear();
    const long long start = m_nowMs;
    for (int i = 0; i < c.steps; ++i) {
        m_nowMs += c.stepEveryMs;
        EXPECT_EQ(dlg.Step(), 1);
        // What the window shows is never older than one interval (or one step, when slower).
        ASSERT_FALSE(m_log.repaints.empty()) << "the first step shows";
        EXPECT_LE(m_nowMs - m_log.repaints.back(), std::max<long long>(kInterval - 1, 0)) << "step " << i;
    }
    EXPECT_EQ(dlg.GetFunctionPosition(), c.steps);
    EXPECT_EQ(m_log.functionAtRepaint, c.steps) << "the full bar was painted";
    for (size_t i = 1; i < m_log.repaints.size(); ++i) {
        // Only the step that fills the bar may come sooner than an interval after the paint before.
        if (i + 1 == m_log.repaints.size()) continue;
        EXPECT_GE(m_log.repaints[i] - m_log.repaints[i - 1], kInterval) << "paint " << i;
    }
    const long long span = m_nowMs - start;
    EXPECT_LE(static_cast<long long>(m_log.repaints.size()), span / kInterval + 2);
    EXPECT_EQ(m_log.barPaints, 0) << "a bar painted on its own besides the window's paint";
    for (int id : kBarIds)
        EXPECT_EQ(m_barPaints.paints[id], static_cast<int>(m_log.repaints.size()))
            << "bar " << id << ": painted once with each paint of the window, and only then";
    EXPECT_EQ(m_barPaints.paints[kLabelId], 0) << "a step changes the bars only: the label is not painted again";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpgradeProgressPacingTable,
    ::testing::Values(PacingCase{"kernel bytes with no time between them", 0, 2124},
                      PacingCase{"kernel bytes a millisecond apart", 1, 2124},
                      PacingCase{"pages every 13 ms", 13, 300}, PacingCase{"pages just under the interval", 39, 50},
                      PacingCase{"pages every interval", 40, 50}, PacingCase{"slow pages", 250, 12}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Steps kept back are not lost: the next function, a label or a later step shows them, and a
// new function always shows at once, even right after a paint.
TEST_F(UpgradeProgressPacing, StepsKeptBackShowWithTheNextFunctionOrLabel) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade Firmware");
    dlg.SetGlobalRange(100);
    dlg.SetFunction("Sending kernel", 50);
    dlg.Step();  // shown: the first of the function
    m_log.calls.clear();
    for (int i = 0; i < 9; ++i) dlg.Step();
    EXPECT_TRUE(m_log.calls.empty()) << "kept back within the interval";
    dlg.SetFunctionLabel("Kernel sent");
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10000 function 50 10", "10000 global 100 11",
                                                     "10000 label Kernel sent"}));
    m_log.calls.clear();
    dlg.Step();
    EXPECT_TRUE(m_log.calls.empty());
    dlg.SetFunction("Programming Micro Flash", 3);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10000 function 3 0", "10000 global 100 12",
                                                     "10000 label Programming Micro Flash"}));
    m_log.calls.clear();
    dlg.Step();
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10000 function 3 1", "10000 global 100 13", "10000 repaint"}))
        << "the first step of a function shows";
    m_log.calls.clear();
    dlg.Step();
    EXPECT_TRUE(m_log.calls.empty());
    dlg.Step();
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10000 function 3 3", "10000 global 100 15", "10000 repaint"}))
        << "the step that fills the bar shows";
    m_log.calls.clear();
    dlg.Step();
    EXPECT_TRUE(m_log.calls.empty()) << "a full bar held at its range is not painted again and again";
}

// A step taken with StepBy is told to the window when due but painted only by the PaintDue after
// it (an exchange calls it while its frame is on the wire), once, and only the bars.
TEST_F(UpgradeProgressPacing, AStepByIsPaintedByTheNextPaintDueOnce) {
    constexpr long long kInterval = CProgressWindowBase::kBarPaintIntervalMs;
    CUpgradeProgressDlg dlg;
    dlg.Show("Upgrade Firmware");
    dlg.SetGlobalRange(100);
    dlg.SetFunction("Erasing Micro Flash", 50);
    m_log.calls.clear();
    m_barPaints.paints.clear();
    dlg.PaintDue();
    EXPECT_TRUE(m_log.calls.empty()) << "nothing due after the function was set";
    EXPECT_EQ(dlg.StepBy(1), 1);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10000 function 50 1", "10000 global 100 2"}))
        << "the first step of a function is told, not painted";
    dlg.PaintDue();
    EXPECT_EQ(m_log.calls.back(), "10000 repaint");
    m_log.calls.clear();
    dlg.PaintDue();
    dlg.StepBy(1);
    dlg.PaintDue();
    EXPECT_TRUE(m_log.calls.empty()) << "painted once; a step within the interval is kept back";
    m_nowMs += kInterval;
    dlg.StepBy(1);
    dlg.PaintDue();
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"10040 function 50 3", "10040 global 100 4", "10040 repaint"}));
    for (int id : kBarIds) EXPECT_EQ(m_barPaints.paints[id], 2) << "bar " << id;
    EXPECT_EQ(m_barPaints.paints[kLabelId], 0);
}

}  // namespace

// ---- the window of dialog 185, under the offscreen platform ----

namespace {

class UpgradeProgressWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(AfxInstallUpgradeProgressWindow());
    }
    void TearDown() override {
        CUpgradeProgressDlg::SetWindowFactory(nullptr);
        GuiTest::TearDown();
    }
    static CWnd* WindowTitled(const char* title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) return AfxWndFromWidget(w);
        return nullptr;
    }
};

TEST_F(UpgradeProgressWindowTest, BarsAndLabelFollowTheDialogAndTheWindowGoesWithClose) {
    CUpgradeProgressDlg dlg;
    dlg.Show("Deleting");
    CWnd* wnd = WindowTitled("Deleting");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetDlgItem(1009)->GetWindowText(), "Function");
    EXPECT_EQ(wnd->GetDlgItem(1008)->GetWindowText(), "Global progress");
    auto* functionBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1007));
    auto* globalBar = dynamic_cast<CProgressCtrl*>(wnd->GetDlgItem(1088));
    ASSERT_NE(functionBar, nullptr);
    ASSERT_NE(globalBar, nullptr);

    dlg.SetGlobalRange(4);
    dlg.SetFunction("Erasing", 3);
    EXPECT_EQ(wnd->GetDlgItem(1009)->GetWindowText(), "Erasing");
    EXPECT_EQ(globalBar->GetPos(), 1);
    dlg.Step();
    dlg.StepBy(5);
    EXPECT_EQ(functionBar->GetPos(), 3);
    EXPECT_EQ(globalBar->GetPos(), 4);
    int lower = -1, upper = -1;
    globalBar->GetRange(lower, upper);
    EXPECT_EQ(upper, 4);

    dlg.Show("Other");  // only focuses
    EXPECT_EQ(wnd->GetWindowText(), "Deleting");
    EXPECT_FALSE(AfxSaveWindowPicture(wnd, "kavlo_upgrade_progress.png").IsEmpty());
    dlg.Close();
    EXPECT_EQ(WindowTitled("Deleting"), nullptr);
    EXPECT_EQ(dlg.Step(), 0);
}

TEST_F(UpgradeProgressWindowTest, TheGlobalLabelTakesItsTextOnlyWhileShown) {
    CUpgradeProgressDlg dlg;
    dlg.SetGlobalLabel("Too early");
    EXPECT_EQ(dlg.GetGlobalLabel(), CString("Global progress"));
    dlg.Show("Working...");
    dlg.SetGlobalLabel("Working...");
    CWnd* wnd = WindowTitled("Working...");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetDlgItem(1008)->GetWindowText(), "Working...");
    EXPECT_EQ(dlg.GetGlobalLabel(), CString("Working..."));
    dlg.Close();
}

}  // namespace
