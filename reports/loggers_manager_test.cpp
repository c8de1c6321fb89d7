/*
 * Checks the ICT report feature at two levels: the check functions get plain tables of names and
 * counts, and the dialog is run modally and pressed like a user would. Run() installs a hook that
 * receives the opened dialog, the test's callback chooses, types and clicks, and DoModal returns
 * once the dialog has closed. Answers for the save box must therefore be queued before Run(),
 * while message texts can be compared inside the callback. The fixture's scripted boxes and clock
 * stand in for the user and for real time. The saved XML and PDF files are then read back from the
 * test's folder with outside tools, so what is checked is what reached the disk.
 */
#include "reports/loggers_manager.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/typed_text.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "reports/logger_info.h"
#include "reports/report_test_support.h"
#include "testing/command_output.h"
#include "testing/gui_test_support.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"
#include "testing/scripted_save_box.h"

namespace {

using M = CLoggersManager;

// A clock whose pauses pass at once and are noted, so the pause between the steps is checked
// without waiting for it.
class CNotingClock : public CClock {
public:
    uint64_t NowMs() override { return m_now; }
    // Moves m_now as well as noting the pause, so code that compares NowMs() before and after a
    // sleep sees the time as passed.
    void SleepMs(DWORD milliseconds) override {
        m_sleeps.push_back(milliseconds);
        m_now += milliseconds;
    }
    // Does not block on the condition variable: the full timeout is added to m_now and the
    // predicate is asked once. A false predicate is thus reported at once as a timeout, so the
    // condition has to hold before the call.
    bool WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&, DWORD milliseconds,
                 const std::function<bool()>& pred) override {
        m_now += milliseconds;
        return pred();
    }
    // Time here moves through SleepMs and WaitFor alone, so a caller that waited for NowMs() to
    // advance by itself would wait forever.
    bool MovesWithRealTime() const override { return false; }

    // Holds the SleepMs pauses in order. WaitFor advances the time without an entry, so a test can
    // compare this list exactly with the pauses between the steps.
    std::vector<DWORD> m_sleeps;
    uint64_t m_now = 0;
};

// ---- The checks, without a window -------------------------------------------------------------

struct SufficiencyCase {
    // Becomes the suffix of the test's name through the generator lambda, so it must be unique in
    // the table and made of letters, digits and underscores.
    const char* name;
    int loggers, antennas, branches;
    bool enough;
};
// Lets GoogleTest print a failing parameter by its name instead of as a dump of the struct's
// bytes.
std::ostream& operator<<(std::ostream& os, const SufficiencyCase& c) { return os << c.name; }
// With antennas the need is inputs + 1 output + 2 per branch: 2 + 1 + 2*2 = 7 is more than 5,
// while 2 + 1 + 2*1 = 5 just fits. Without antennas the output falls away, so two branches need 4.
// One logger with one antenna would need 2 by that sum, yet it is accepted, because a lone logger
// serves the output.
const SufficiencyCase kSufficiency[] = {
    {"FiveLoggersTwoAntennasTwoBranchesAreTooMany", 5, 2, 2, false},
    {"FiveLoggersTwoAntennasOneBranchFit", 5, 2, 1, true},
    {"BranchesAloneNeedTwoEach", 4, 0, 2, true},
    {"BranchesAloneBeyondTheGroup", 3, 0, 2, false},
    {"OneLoggerServesTheOutput", 1, 1, 0, true},
    {"OneLoggerCannotServeABranch", 1, 0, 1, false},
    {"OneLoggerCannotServeTwoAntennas", 1, 2, 0, false},
};
class IctSufficiency : public ::testing::TestWithParam<SufficiencyCase> {};
TEST_P(IctSufficiency, CountsTheLoggersTheChoiceNeeds) {
    const SufficiencyCase& c = GetParam();
    EXPECT_EQ(IctLoggersSufficient(c.loggers, c.antennas, c.branches), c.enough);
}
INSTANTIATE_TEST_SUITE_P(Cases, IctSufficiency, ::testing::ValuesIn(kSufficiency),
                         [](const auto& info) { return std::string(info.param.name); });

struct DistinctCase {
    const char* name;
    // Filled by position in the table below: inputs, output, best, worst, branch numbers, IF
    // simulator flag. A member added or moved in IctPointNames shifts the rows' values.
    IctPointNames points;
    const char* message;  // null: accepted
};
std::ostream& operator<<(std::ostream& os, const DistinctCase& c) { return os << c.name; }
const char kSameLogger[] = "All test points must have different loggers!\n Check...";
const char kSameNumber[] = "All branches must have different numbers!\n Check...";
// The rows change one thing at a time. In the row with numbers {3, 3} the loggers are all
// different, so the refusal comes from the numbers alone. In the first IF simulator row "D" is on
// an input and on a branch and still passes, since the inputs are left out there; with "D" as the
// output the same branch is refused.
const DistinctCase kDistinct[] = {
    {"AllApart", {{"A", "B"}, "C", {"D", "F"}, {"E", "G"}, {1, 2}, false}, nullptr},
    {"SameLoggerOnTwoBranchCells", {{"A"}, "C", {"D", "D"}, {"E", "G"}, {1, 2}, false}, kSameLogger},
    {"SameLoggerOnTwoHeadendInputs", {{"A", "A"}, "C", {"D"}, {"E"}, {1}, false}, kSameLogger},
    {"HeadendInputAlsoOnABranch", {{"A"}, "C", {"A"}, {"E"}, {1}, false}, kSameLogger},
    {"SameBranchNumberTwice", {{"A"}, "C", {"D", "F"}, {"E", "G"}, {3, 3}, false}, kSameNumber},
    {"OneBranchNeedsNoOtherNumber", {{"A"}, "C", {"D"}, {"E"}, {3}, false}, nullptr},
    {"IfSimulatorComparesTheOutputOnly", {{"D"}, "C", {"D"}, {"E"}, {1}, true}, nullptr},
    {"IfSimulatorOutputOnABranch", {{"A"}, "D", {"D"}, {"E"}, {1}, true}, kSameLogger},
};
class IctDistinctLoggers : public ::testing::TestWithParam<DistinctCase> {};
TEST_P(IctDistinctLoggers, RefusesSharedTestPoints) {
    const DistinctCase& c = GetParam();
    const UINT id = CheckDistinctLoggerNames(c.points);
    // Id 0 means accepted and is not a string to look up, so it is mapped to an empty text. A null
    // message in the table becomes an empty text too, which makes the two sides equal for accepted
    // rows.
    EXPECT_EQ(id == 0 ? CString() : CString::FromId(id), CString(c.message ? c.message : ""));
}
INSTANTIATE_TEST_SUITE_P(Cases, IctDistinctLoggers, ::testing::ValuesIn(kDistinct),
                         [](const auto& info) { return std::string(info.param.name); });

// Two terrestrial records and one satellite record, so the same logger has something to report in
// both steps. The three share one level, which lets a test tell from a number in the report which
// logger it was read from.
std::vector<RecordBytes> TvRecords(const char* level = "70.0") {
    return {MakeRecord({.type = "AN.TV", .channel = "C21", .frequency = "471.25", .carrier = "5.50", .level = level,
                        .va = "12.0"}),
            MakeRecord({.type = "COFDM", .channel = "C48", .frequency = "690.00", .level = level, .cnMer = "30.0 dB",
                        .berA = "1.0E-8"}),
            MakeRecord({.type = "QPSK", .frequency = "11953", .offset = "9750", .name = "TVE", .level = level,
                        .berA = "<1E-8"})};
}

// The list passed to the check is ordered input, output, best, worst. With one antenna the
// comparison of plans starts at index 1, so IN on plan 7 passes beside three loggers on plan 2,
// but OTHER on plan 3 at the best point is refused.
TEST(IctLoggerContents, ComparesPlansFromTheOutputOnAndNeedsRecordsOfTheStep) {
    LoggerGroupFixture group;
    const BYTE in = group.AddLoggerOnPlan("IN", TvRecords(), 7);  // each antenna may bring its own plan
    const BYTE out = group.AddLoggerOnPlan("OUT", TvRecords(), 2);
    const BYTE best = group.AddLoggerOnPlan("BEST", TvRecords(), 2);
    const BYTE worst = group.AddLoggerOnPlan("WORST", TvRecords(), 2);
    const BYTE other = group.AddLoggerOnPlan("OTHER", TvRecords(), 3);
    // On the right plan and not empty, so it gets past those two conditions and fails for the lack
    // of a record that belongs to the step.
    const BYTE radio = group.AddLoggerOnPlan("RADIO", {MakeRecord({.type = "RADIO", .level = "60.0"})}, 2);
    const BYTE empty = group.AddLoggerOnPlan("EMPTY", {}, 2);
    CLoggerGroupAccess access(&group.m_group);
    // The access object is given the number of loggers by hand, and after the last one was added,
    // so that the count covers all seven.
    access.m_loggerCount = group.Count();
    const int tv = CIctReportData::kStepTerrestrial;
    // Fixed to the terrestrial step with one antenna and one branch, so each list must hold four
    // loggers. The accepted case is turned into a word so that a failure prints readably.
    auto check = [&](std::vector<BYTE> list) {
        const UINT id = CheckLoggerContentsOf(access, tv, false, 1, 1, list);
        return id == 0 ? CString("accepted") : CString::FromId(id);
    };
    EXPECT_EQ(check({in, out, best, worst}), "accepted");
    EXPECT_EQ(check({in, out, other, worst}), "All loggers must be built on the same plan!\n Check...");
    EXPECT_EQ(check({in, out, best, radio}), "No TV program in selected Plan!\n Check...");
    EXPECT_EQ(check({in, out, best, empty}), "No program in selected loggers!\n Check...");
    // With the IF simulator and no branches the list is the output logger alone, although one
    // antenna is given. A radio record does not count for the satellite step either, and the
    // message names SAT instead of TV.
    EXPECT_EQ(CString::FromId(
                  CheckLoggerContentsOf(access, CIctReportData::kStepSatellite, true, 1, 0, std::vector<BYTE>{radio})),
              "No SAT program in selected Plan!\n Check...");
}

// ---- The dialog -------------------------------------------------------------------------------

class LoggersManagerTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The documents folder is moved into the test's own folder, so files the dialog puts there
        // stay out of the user's documents.
        m_loggers.m_app.m_strDocumentsFolder = m_folder.string().c_str();
        // SetClock hands back the clock that was in use; it is kept for TearDown.
        m_previousClock = SetClock(&m_clock);
    }
    void TearDown() override {
        // m_clock is a member of the fixture and goes away with it, so the earlier clock has to be
        // back in place before that. Otherwise later code would call a destroyed object.
        SetClock(m_previousClock);
        GuiTest::TearDown();
    }

    // Four loggers of plan 1 for a headend with one antenna and one branch, and spares.
    void AddInstallation(int spares = 0) {
        // The order of adding gives the positions in the combo boxes: ROOF 1 is 0, HEAD/OUT 1,
        // FLAT 1A 2 and FLAT 9C 3. ChooseTestPoints and the tests rely on these positions, so
        // anything extra must be added behind them. The four levels differ so that a value in a
        // report points to one logger.
        m_loggers.AddLoggerOnPlan("ROOF 1", TvRecords("72.4"), 1);
        m_loggers.AddLoggerOnPlan("HEAD/OUT", TvRecords("95.0"), 1);
        m_loggers.AddLoggerOnPlan("FLAT 1A", TvRecords("66.0"), 1);
        m_loggers.AddLoggerOnPlan("FLAT 9C", TvRecords("58.5"), 1);
        for (int k = 0; k < spares; ++k) m_loggers.AddLoggerOnPlan("SPARE", TvRecords(), 1);
    }

    // Runs the dialog; look acts on it while it is open (viewers it opens go to onViewer).
    INT_PTR Run(M& dialog, const std::function<void(M&)>& look,
                const std::function<void(CLoggerInfo&)>& onViewer = nullptr) {
        // The count and the caption have to be set before DoModal, which does not return until the
        // dialog is closed. They are read from the fixture at this moment, so loggers must have
        // been added before Run().
        dialog.m_loggerCount = m_loggers.Count();
        dialog.m_strCaption = CString::FromId(21957);
        // The hook is called for each modal dialog that opens, including a viewer opened by a
        // click inside look. In that case it runs nested, while the outer call is still in
        // progress.
        AfxSetModalDialogHook([&](CDialog& d) {
            if (auto* viewer = dynamic_cast<CLoggerInfo*>(&d)) {
                if (onViewer) onViewer(*viewer);
                // Closes the viewer after onViewer has looked at it; without this the click that
                // opened it would not return and the test would hang.
                AfxSendKey(viewer, VK_ESCAPE);
                return;
            }
            // The cast to a reference throws std::bad_cast when some other dialog opens, so an
            // unexpected window fails the test instead of being passed over.
            look(dynamic_cast<M&>(d));
        });
        return dialog.DoModal();
    }

    // The installation's loggers on their test points: ROOF 1 on the input (the first entry),
    // HEAD/OUT on the output, FLAT 1A and FLAT 9C on the branch's best and worst points.
    static void ChooseTestPoints(M& d) {
        // The ASSERT macros need a function that returns void, and a failure leaves this helper
        // alone, not the callback that called it.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_HEADEND_OUT, 1));
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_LOGGER_FIRST, 2));
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_LOGGER_FIRST + 1, 3));
    }
    // A control that does not exist counts as not visible, and in Enabled as not enabled, so the
    // call is harmless for any id. Text and Sel below have no such fallback: they need an existing
    // control, and Sel a combo box.
    static bool Visible(M& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowVisible(); }
    static bool Enabled(M& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowEnabled(); }
    static CString Text(M& d, int id) { return d.GetDlgItem(id)->GetWindowText(); }
    static int Sel(M& d, int id) { return dynamic_cast<CComboBox*>(d.GetDlgItem(id))->GetCurSel(); }

    // Read in binary so that CR LF pairs arrive unchanged. A file that cannot be opened gives an
    // empty string.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The query stands in single quotes for the shell, so string literals inside it must use
    // double quotes. Error output is merged in, which makes a missing file or a bad query show up
    // in the failed comparison. At most one line end is removed, so white space belonging to the
    // selected text stays.
    static std::string XPath(const std::filesystem::path& path, const std::string& query) {
        std::string out = CommandOutput("xmllint --xpath '" + query + "' '" + path.string() + "' 2>&1");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    LoggerGroupFixture m_loggers;
    CNotingClock m_clock;
    CClock* m_previousClock = nullptr;
    // Records the message boxes the dialog shows. The list grows until Clear(), so a comparison
    // with a one-element list also proves that nothing else was said since the last Clear().
    CScriptedMessageBox m_boxes;
    // Gives the queued answers to the save boxes in order, one per box, and notes the filters of
    // each box. An empty m_filters therefore means that no save was offered.
    CScriptedSaveBox m_saves;
};

TEST_F(LoggersManagerTest, OpensInTheTerrestrialStepWithTheFirstChoices) {
    AddInstallation(1);
    M dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](M& d) {
        EXPECT_EQ(d.GetWindowText(), "I.C.T. Reports");
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL");
        EXPECT_EQ(Text(d, M::IDC_LOGGER_COUNT), "5");
        EXPECT_FALSE(Enabled(d, M::IDC_LOGGER_COUNT));
        EXPECT_EQ(Sel(d, M::IDC_INSTALLATION_TYPE), 0);
        EXPECT_TRUE(Enabled(d, M::IDC_INSTALLATION_TYPE));
        EXPECT_FALSE(Visible(d, M::IDC_SIGNAL_SOURCE));
        // In the antennas box entry 0 is "No" and entry 1 stands for having some. In the two total
        // boxes the index is the count itself, so index 1 is one antenna and one branch.
        EXPECT_EQ(Sel(d, M::IDC_ANTENNAS), 1);
        EXPECT_EQ(Sel(d, M::IDC_TOTAL_ANTENNAS), 1);
        EXPECT_EQ(Sel(d, M::IDC_TOTAL_BRANCHES), 1);
        EXPECT_TRUE(Visible(d, M::IDC_BRANCHES_LABEL));
        EXPECT_TRUE(Visible(d, M::IDC_HEADEND_OUT));
        // The test points of the first choices (one antenna, one branch) show at once.
        for (int r = 0; r < 10; ++r) {
            EXPECT_EQ(Visible(d, M::IDC_HEADEND_IN_FIRST + r), r == 0) << r;
            EXPECT_EQ(Visible(d, M::IDC_VIEW_HEADEND_IN_FIRST + r), r == 0) << r;
            EXPECT_EQ(Visible(d, M::IDC_BRANCH_NUMBER_FIRST + r), r == 0) << r;
            // Best and worst combos alternate in the id range: row 0 has 1107 and 1108, row 1 has
            // 1109 and 1110, hence the factor 2. The viewer buttons and the branch numbers have
            // ranges of their own with step 1.
            EXPECT_EQ(Visible(d, M::IDC_BRANCH_LOGGER_FIRST + 2 * r), r == 0) << r;
            EXPECT_EQ(Visible(d, M::IDC_BRANCH_LOGGER_FIRST + 2 * r + 1), r == 0) << r;
            EXPECT_EQ(Visible(d, M::IDC_VIEW_WORST_FIRST + r), r == 0) << r;
        }
        auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(M::IDC_HEADEND_OUT));
        // Four installation loggers and one spare: a combo offers the whole group, not just
        // loggers still free, which is why the dialog needs its check for doubles.
        ASSERT_EQ(combo->GetCount(), 5);
        CString name;
        combo->GetLBText(1, name);
        EXPECT_EQ(name, "HEADOUT") << "the listed names are cleaned";
        EXPECT_EQ(Text(d, M::IDC_OBSERV1_LABEL), "3.4 A)");
        EXPECT_EQ(Text(d, M::IDC_OBSERV2_LABEL), "3.4 B)");
        EXPECT_EQ(Text(d, M::IDC_OBSERV3_LABEL), "3.5");
        EXPECT_EQ(dynamic_cast<CButton*>(d.GetDlgItem(M::IDC_VIEW_HEADEND_OUT))->GetBitmap(), 248u);
        EXPECT_TRUE(AfxCutControlTexts(&d).empty());

        // Installation "ICT": the references of the ICT regime.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_INSTALLATION_TYPE, 1));
        EXPECT_EQ(Text(d, M::IDC_OBSERV1_LABEL), "3.3 A)");
        EXPECT_EQ(Text(d, M::IDC_OBSERV2_LABEL), "3.3 B) a)");
        EXPECT_EQ(Text(d, M::IDC_OBSERV3_LABEL), "3.4");
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(LoggersManagerTest, TooManyAntennasAndBranchesForTheGroupAreRefused) {
    AddInstallation(1);  // five loggers
    M dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](M& d) {
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_ANTENNAS, 2));  // 2 + 2 + 1 = 5
        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_TRUE(Visible(d, M::IDC_HEADEND_IN_FIRST + 1));
        EXPECT_FALSE(Visible(d, M::IDC_HEADEND_IN_FIRST + 2));
        // The choice would need 7 loggers where 5 exist. The warning comes while choosing, not at
        // Next, and the box returns to its last accepted value so that the visible rows and the
        // count stay in agreement.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_BRANCHES, 2));  // 2 + 4 + 1 = 7
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Antennas+Branches number too big!\nInsuffucient loggers!"});
        EXPECT_EQ(m_boxes.Boxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(Sel(d, M::IDC_TOTAL_BRANCHES), 1) << "back to the accepted choice";
        EXPECT_FALSE(Visible(d, M::IDC_BRANCH_LOGGER_FIRST + 2));

        // "No" antennas: none, and the count cannot be chosen.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_ANTENNAS, 0));
        EXPECT_EQ(Sel(d, M::IDC_TOTAL_ANTENNAS), 0);
        EXPECT_FALSE(Enabled(d, M::IDC_TOTAL_ANTENNAS));
        EXPECT_FALSE(Visible(d, M::IDC_HEADEND_IN_FIRST));
        // With neither antennas nor branches there is no test point left, which the combos allow;
        // Next is what refuses it.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_BRANCHES, 0));
        // The earlier warning is still in the list and would make the next exact comparison fail.
        m_boxes.Clear();
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"No logger selected!"});
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
}

TEST_F(LoggersManagerTest, NextRefusesTheSameLoggerTwiceAndLoggersOfAnotherPlan) {
    AddInstallation();
    m_loggers.AddLoggerOnPlan("ELSEWHERE", TvRecords(), 9);
    M dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](M& d) {
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_ANTENNAS, 1));
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_BRANCHES, 1));
        // Everything left on the first logger.
        AfxClickDlgButton(&d, M::IDC_NEXT);
        // Input, output, best and worst all stand on entry 0 here, so four test points share ROOF
        // 1.
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kSameLogger});
        m_boxes.Clear();
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_HEADEND_OUT, 1));
        // The choice is now 0, 1, 4, 3: four different names, so the check for doubles passes and
        // the contents are compared. The output is on plan 1 and ELSEWHERE on plan 9.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_LOGGER_FIRST, 4));  // ELSEWHERE at the best point
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_LOGGER_FIRST + 1, 3));
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"All loggers must be built on the same plan!\n Check..."});
        EXPECT_TRUE(m_saves.m_filters.empty()) << "no report was offered";
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL");
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
}

TEST_F(LoggersManagerTest, BothStepsWalkToTheirSavedReports) {
    AddInstallation();
    M dialog(nullptr, &m_loggers.m_group);
    // The first name comes without an extension and with the "All Files" filter, so ".xml" has to
    // be added by the dialog itself. The second answer is already complete. The satellite save
    // happens within the same Run(), hence two answers.
    m_saves.Answer(m_folder, {{.name = "building", .filter = 2}, {.name = "building-sat.xml", .filter = 1}});
    const INT_PTR result = Run(dialog, [&](M& d) {
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_ANTENNAS, 1));
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_TOTAL_BRANCHES, 1));
        EXPECT_TRUE(Visible(d, M::IDC_HEADEND_IN_FIRST));
        EXPECT_TRUE(Visible(d, M::IDC_BRANCH_LOGGER_FIRST + 1));
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_HEADEND_IN_FIRST, 0));
        ChooseTestPoints(d);
        // Entry 4 is branch number 5, since the list starts at 1; the report is checked for "5"
        // below.
        ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_NUMBER_FIRST, 4));
        // The text holds what could break the XML: a bare ampersand, the sequence that ends a
        // CDATA section, and a letter beyond ASCII. W1252 turns the source's text into the code
        // page the dialog works in.
        ASSERT_TRUE(AfxTypeText(&d, M::IDC_OBSERV1, W1252("Antena & mástil ]]> revisados")));
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_241.png").IsEmpty());
        AfxClickDlgButton(&d, M::IDC_NEXT);

        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
        m_boxes.Clear();
        // The one step change so far gives the whole list, 10 * 200 = 2000 ms, which pass without
        // any real waiting.
        EXPECT_EQ(m_clock.m_sleeps, std::vector<DWORD>(10, 200)) << "ten pauses of 200 ms between the steps";
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "Second Step: SATELLITE");
        EXPECT_EQ(Sel(d, M::IDC_LOGGERS_TYPE), 1);
        EXPECT_FALSE(Enabled(d, M::IDC_INSTALLATION_TYPE));
        EXPECT_TRUE(Visible(d, M::IDC_PICTURE_LEFT_SAT));
        EXPECT_FALSE(Visible(d, M::IDC_PICTURE_LEFT_TV));
        EXPECT_EQ(Text(d, M::IDC_OBSERV1_LABEL), "4.2");
        EXPECT_EQ(Text(d, M::IDC_OBSERV1), "") << "the satellite paragraphs start empty";
        EXPECT_EQ(Text(d, M::IDC_OBSERV2_LABEL), "4.3");
        EXPECT_FALSE(Visible(d, M::IDC_OBSERV3));
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_241_sat.png").IsEmpty());
        // Saving in the satellite step closes the dialog, so no click on Exit follows as in the
        // other tests.
        AfxClickDlgButton(&d, M::IDC_NEXT);
    });
    EXPECT_EQ(result, IDOK) << "the satellite report closes the dialog";
    EXPECT_EQ(m_saves.m_filters, (std::vector<CString>{"Xml Files (*.xml)|*.xml|All Files (*.*)|*.*||",
                                                        "Xml Files (*.xml)|*.xml|All Files (*.*)|*.*||"}));
    EXPECT_TRUE(m_saves.m_flags & OFN_OVERWRITEPROMPT);

    const std::filesystem::path tv = m_folder / "building.xml";
    ASSERT_TRUE(std::filesystem::exists(tv)) << "\".xml\" is added to a name without extension";
    const std::string bytes = ReadFile(tv);
    // The first line feed must sit directly behind the first carriage return. Together with the
    // equal counts on the next line this catches bare line feeds mixed in with the pairs.
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1) << "CR LF line ends";
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
    EXPECT_EQ(CommandOutput("xmllint --noout '" + tv.string() + "' 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(XPath(tv, "count(//RAMAL)"), "3");
    EXPECT_EQ(XPath(tv, "count(//SENALRFA)"), "1");
    // The line ends and tabs around the text are the file's own indentation and part of the
    // element's content. The accented letter comes back as two bytes because xmllint prints UTF-8.
    EXPECT_EQ(XPath(tv, "string(//SENALESRF/OBSERVACIONES)"), "\n\t\tAntena & m\xC3\xA1stil ]]> revisados\n\t");
    EXPECT_EQ(XPath(tv, "string(//SENALAA//NOMBRE_MEJOR)"), "5");
    // 95.0 is the level of HEAD/OUT and of no other logger, so the value was read from the logger
    // chosen for the output.
    EXPECT_EQ(XPath(tv, "string(//SENALRFA/PV_SALIDA)"), "95.0");

    const std::filesystem::path sat = m_folder / "building-sat.xml";
    EXPECT_EQ(CommandOutput("xmllint --noout '" + sat.string() + "' 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(XPath(sat, "name(/*)"), "CAPTACION_Y_DISTRIBUCION_SATELITE");
    EXPECT_EQ(XPath(sat, "count(//SENALAM)"), "1");
    EXPECT_EQ(XPath(sat, "contains(/, \"revisados\")"), "false") << "no terrestrial observation";
    EXPECT_FALSE(std::filesystem::exists(m_folder / "devadazTV.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "devadazSAT.xml"));

    // Each XML file has its PDF form beside it, under the same name.
    const std::string tvPdf = (m_folder / "building.pdf").string();
    EXPECT_TRUE(QpdfCheckPasses(tvPdf));
    const std::string tvText = PdfPageText(tvPdf, 1);
    EXPECT_NE(tvText.find("3.4.- Niveles de señales de R.F. en la instalación."), std::string::npos) << tvText;
    EXPECT_NE(tvText.find("Antena & mástil ]]> revisados"), std::string::npos) << tvText;
    const std::string satPdf = (m_folder / "building-sat.pdf").string();
    EXPECT_TRUE(QpdfCheckPasses(satPdf));
    EXPECT_NE(PdfPageText(satPdf, 1).find("4.2.- Nivel de las señales"), std::string::npos);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
}

// The XML file and its form are saved together: a form that could not be made saves no XML file
// either, and the step stays.
TEST_F(LoggersManagerTest, APdfWriterMakesTheSaveCompleteAndItsFailureKeepsTheStep) {
    AddInstallation();
    // Captured by reference, so the callback can switch the writer from failing to succeeding
    // between two clicks on Next.
    int pdfResult = 1;
    int calls = 0;
    IctPdfWriter previous = SetIctPdfWriter([&](M&, int, int, std::vector<BYTE>& pdf) {
        ++calls;
        // The bytes are filled in even when 0 is returned: it is the result, not an empty buffer,
        // that must stop the save.
        pdf.assign({'%', 'P', 'D', 'F'});
        return pdfResult;
    });
    M dialog(nullptr, &m_loggers.m_group);
    // The failed attempt uses up "a.xml" and the second one gets "b.xml", so each attempt leaves
    // its traces under its own name.
    m_saves.Answer(m_folder, {{.name = "a.xml"}, {.name = "b.xml"}});
    Run(dialog, [&](M& d) {
        ChooseTestPoints(d);
        pdfResult = 0;
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL") << "a failed PDF keeps the step";
        pdfResult = 1;
        AfxClickDlgButton(&d, M::IDC_NEXT);
        // The list was not cleared after the failed attempt, so this also shows that the dialog
        // added no message of its own: telling the user is left to the writer.
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "Second Step: SATELLITE");
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    // The installed writer refers to local variables of this test, so the earlier one has to be
    // put back before they go out of scope.
    SetIctPdfWriter(previous);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "a.xml")) << "no XML file without its form";
    EXPECT_FALSE(std::filesystem::exists(m_folder / "a.pdf"));
    EXPECT_EQ(CommandOutput("xmllint --noout '" + (m_folder / "b.xml").string() + "' 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(ReadFile(m_folder / "b.pdf"), "%PDF");
}

// An old report beside an old form that cannot be replaced: nothing is saved, the old pair stays
// a pair, and the one message names the form and the system's reason. A save elsewhere then
// makes both files.
TEST_F(LoggersManagerTest, AnOldFormThatCannotBeReplacedKeepsTheOldReportWithIt) {
    AddInstallation();
    { std::ofstream(m_folder / "rep.xml", std::ios::binary) << "old report\r\n"; }
    // A folder with the form's name blocks the replacement for any user, root included, which a
    // read-only file mode would not do.
    std::filesystem::create_directory(m_folder / "rep.pdf");
    M dialog(nullptr, &m_loggers.m_group);
    m_saves.Answer(m_folder, {{.name = "rep"}, {.name = "new"}});
    Run(dialog, [&](M& d) {
        ChooseTestPoints(d);
        AfxClickDlgButton(&d, M::IDC_NEXT);
        // The XML could have been written, yet the message names the PDF: both targets must be
        // usable before either file is touched.
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<CString>{("Not a file (a folder, a pipe or a device): " + (m_folder / "rep.pdf").string() +
                                        ".\nNothing was saved: any file already there is as it was.")
                                           .c_str()});
        // The exclamation and warning icons are the same value in the Windows API, so this is the
        // same look as in the antenna test.
        EXPECT_EQ(m_boxes.Boxes().at(0).type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL");
        m_boxes.Clear();
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    EXPECT_EQ(ReadFile(m_folder / "rep.xml"), "old report\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "rep.pdf"));
    EXPECT_EQ(CommandOutput("xmllint --noout '" + (m_folder / "new.xml").string() + "' 2>&1 && echo ok"), "ok\n");
    EXPECT_TRUE(QpdfCheckPasses((m_folder / "new.pdf").string()));
}

TEST_F(LoggersManagerTest, SkipBuildsNothingAndCancelledSaveStaysInTheStep) {
    AddInstallation();
    M dialog(nullptr, &m_loggers.m_group);
    // An empty name makes the scripted box answer as cancelled.
    m_saves.Answer(m_folder, {{.name = ""}});
    Run(dialog, [&](M& d) {
        ChooseTestPoints(d);
        AfxClickDlgButton(&d, M::IDC_NEXT);  // the save box is cancelled
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL");
        EXPECT_FALSE(std::filesystem::exists(m_folder / "devadazTV.xml"));
        AfxClickDlgButton(&d, M::IDC_SKIP);
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "Second Step: SATELLITE");
        EXPECT_TRUE(Enabled(d, M::IDC_INSTALLATION_TYPE)) << "only Next locks the installation type";
        // Skip in the satellite step ends the dialog, since there is no further step; otherwise
        // Run() would not return.
        AfxClickDlgButton(&d, M::IDC_SKIP);
    });
    // The single entry comes from the cancelled save after Next. The two clicks on Skip add none.
    EXPECT_EQ(m_saves.m_filters.size(), 1u) << "Skip offers no report";
    EXPECT_EQ(dialog.m_satelliteDone, 0);
    // Cancelling a save is the user's own decision, so it brings up no message.
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A report that cannot be saved says so once, naming the file, and the dialog stays in its step;
// a file already there stays as it was and no PDF form is made.
TEST_F(LoggersManagerTest, ASaveThatCannotBeWrittenSaysSoOnceAndKeepsTheOldFile) {
    AddInstallation();
    const std::filesystem::path kept = m_folder / "kept.xml";
    { std::ofstream(kept, std::ios::binary) << "old report\r\n"; }
    ::chmod(kept.c_str(), 0444);
    const std::filesystem::path locked = m_folder / "locked";
    // Holds the case of a folder without write permission. Its rights are given back after the run
    // so that the test's folder can be cleaned up.
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    struct Row {
        std::string name;
        std::string message;
    };
    // The read-only file is expected to be refused for root as well, although the system would let
    // root write to it. The folder case below cannot be expected there and is added for other
    // users only.
    std::vector<Row> rows = {
        {"kept.xml", "Access denied: " + kept.string() + ". (Permission denied)"},
        {"gone/new.xml", "File not found: " + (m_folder / "gone/new.xml").string() + ". (No such file or directory)"},
    };
    // The system lets root write into a read-only folder.
    if (::geteuid() != 0)
        rows.push_back({"locked/new.xml", "Access denied: " + (locked / "new.xml").string() + ". (Permission denied)"});
    std::deque<SaveBoxAnswer> answers;
    // The answers are made from the same rows, so click n on Next meets answer n, whether there
    // are two rows or three.
    for (const Row& row : rows) answers.push_back({.name = row.name});
    m_saves.Answer(m_folder, answers);
    M dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](M& d) {
        // Chosen once for all rows: a failed save must leave the test points as they are, or the
        // next click would end in a check's message instead of the save's.
        ChooseTestPoints(d);
        for (const Row& row : rows) {
            m_boxes.Clear();
            AfxClickDlgButton(&d, M::IDC_NEXT);
            EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{(row.message + "\nNothing was saved: any file already "
                                                                            "there is as it was.").c_str()})
                << row.name;
            EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "First Step: TERRESTRIAL") << row.name;
        }
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadFile(kept), "old report\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "kept.pdf"));
    EXPECT_FALSE(std::filesystem::exists(locked / "new.xml"));
    // One save box per row shows that a failure does not ask again by itself.
    EXPECT_EQ(m_saves.m_filters.size(), rows.size());
}

// The IF simulator's form lists analogue channels: a step whose loggers hold digital ones only
// says it has nothing to report, offers no file and stays.
TEST_F(LoggersManagerTest, AnIfSimulatorStepWithoutAnalogueChannelsSaysItHasNothingToReport) {
    // A group of one logger opens directly in the IF simulator step, so no test points are chosen.
    // Its QPSK record belongs to the satellite step and passes the check of the contents, but it
    // is digital and leaves the form without a line.
    m_loggers.AddLoggerOnPlan("IF OUT", {MakeRecord({.type = "QPSK", .frequency = "11953", .offset = "9750",
                                                     .name = "TVE", .level = "63.1", .berA = "----"})}, 1);
    M dialog(nullptr, &m_loggers.m_group);
    // An answer is ready but must stay unused. Without it a wrongly offered save could pass for a
    // cancelled one.
    m_saves.Answer(m_folder, {{.name = "if.xml"}});
    Run(dialog, [&](M& d) {
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "Second Step: SATELLITE");
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Nothing to report: the IF simulator step lists analogue "
                                                    "satellite channels only, and the loggers hold none.\n Check..."});
    EXPECT_TRUE(m_saves.m_filters.empty());
    EXPECT_FALSE(std::filesystem::exists(m_folder / "if.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "if.pdf"));
}

// The files are Windows-1252: characters they cannot hold are named before anything is written,
// never turned into "?".
TEST_F(LoggersManagerTest, ObservationCharactersTheFilesCannotHoldAreNamedBeforeSaving) {
    AddInstallation();
    M dialog(nullptr, &m_loggers.m_group);
    m_saves.Answer(m_folder, {{.name = "typed.xml"}});
    Run(dialog, [&](M& d) {
        ChooseTestPoints(d);
        ASSERT_TRUE(AfxTypeUtf8Text(&d, M::IDC_OBSERV1, "Jörg & <Co> Ж"));
        // The euro sign exists in Windows-1252 and must pass, while the emoji lies outside it. The
        // Cyrillic letter appears in both observations and is listed once; the characters are
        // named in the order they are met, first observation first.
        ASSERT_TRUE(AfxTypeUtf8Text(&d, M::IDC_OBSERV3, "€ 5 😀 Ж"));
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The xml and pdf files cannot hold these characters of the "
                                                        "observations: U+0416, U+1F600.\nReplace them and press "
                                                        "Next again."});
        EXPECT_TRUE(m_saves.m_filters.empty()) << "nothing offered for saving";
        m_boxes.Clear();
        ASSERT_TRUE(AfxTypeUtf8Text(&d, M::IDC_OBSERV1, "Jörg & <Co>"));
        ASSERT_TRUE(AfxTypeUtf8Text(&d, M::IDC_OBSERV3, "€ 5"));
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    const std::filesystem::path file = m_folder / "typed.xml";
    // The angle brackets and the ampersand come back as typed, so they were escaped on writing,
    // not dropped.
    EXPECT_EQ(XPath(file, "string(//SENALESRF/OBSERVACIONES)"), "\n\t\tJörg & <Co>\n\t");
    EXPECT_EQ(XPath(file, "string(//BER_TERRENAL/OBSERVACIONES)"), "\n\t\t€ 5\n\t");
}

// An observation's edit takes what the files hold (479 characters): a longer paste is cut there
// and the user is told at once, so that no observation is cut unseen when saving.
TEST_F(LoggersManagerTest, AnObservationPastedLongerThanTheFilesHoldIsCutAndSaid) {
    AddInstallation();
    M dialog(nullptr, &m_loggers.m_group);
    m_saves.Answer(m_folder, {{.name = "long.xml"}});
    std::string pasted;
    // Repeating digits 0 to 9 up to 1012 characters, so a cut at a wrong place changes the text as
    // well as its length.
    for (int k = 0; pasted.size() < 1012; ++k) pasted += std::to_string(k % 10);
    Run(dialog, [&](M& d) {
        ChooseTestPoints(d);
        // The paste goes through the real Qt edit, so its length limit and the notice behind it
        // run as they do for a user.
        auto* edit = qobject_cast<QLineEdit*>(AfxGetWidget(d.GetDlgItem(M::IDC_OBSERV2)));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
        edit->paste();
        // The message is there as soon as paste() returns, before Next is pressed, and names the
        // observation by the label next to it.
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The observation \"3.4 B)\" holds 479 characters at most: "
                                                        "the rest of what was typed or pasted was left out."});
        EXPECT_EQ(Text(d, M::IDC_OBSERV2), pasted.substr(0, 479).c_str());
        m_boxes.Clear();
        AfxClickDlgButton(&d, M::IDC_NEXT);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    EXPECT_EQ(XPath(m_folder / "long.xml", "string(//SENALESUSUARIOA/OBSERVACIONES)"),
              "\n\t\t" + pasted.substr(0, 479) + "\n\t");
    std::string text = PdfPageText((m_folder / "long.pdf").string(), 1);
    // The form breaks the long text over several lines, so line ends and blanks are taken out
    // before searching.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == ' '; }), text.end());
    EXPECT_NE(text.find(pasted.substr(0, 479)), std::string::npos);
    // The search with one more digit, the 480th, must fail: the form holds the cut text, exactly
    // like the edit.
    EXPECT_EQ(text.find(pasted.substr(0, 480)), std::string::npos);
}

// What the progress window between the steps showed, in order.
class CRecordedProgressWindow : public CUpgradeProgressDlg::Window {
public:
    // Keeps a reference, so the log must outlive the window; the test declares it before it
    // installs the factory.
    explicit CRecordedProgressWindow(std::vector<std::string>& log) : m_log(log) {}
    // Logging from the destructor puts the closing into the same order as the texts.
    ~CRecordedProgressWindow() override { m_log.push_back("closed"); }
    void SetCaption(const CString& caption) override { m_log.push_back("caption " + caption.str()); }
    void SetLabel(const CString& label) override { m_log.push_back("function " + label.str()); }
    void SetGlobalLabel(const CString& label) override { m_log.push_back("global " + label.str()); }
    // The function bar's movements are left out of the log, since the test expects the global bar
    // alone to be reported.
    void SetFunctionBar(int, int, BOOL) override {}
    // Notes the moment the bar becomes full, not every call: positions 9, 10, 10 of 10 give one
    // entry. m_full is reset when the position drops below the range, so filling up again would be
    // noted again.
    void SetGlobalBar(int range, int position, BOOL) override {
        if (position == range && !m_full) m_log.push_back("global bar full");
        m_full = position == range;
    }
    void RepaintBars() override {}
    void Focus() override {}

private:
    std::vector<std::string>& m_log;
    bool m_full = false;
};

TEST_F(LoggersManagerTest, TheStepChangeShowsWorkingOverTheGlobalBarAndCloses) {
    AddInstallation();
    std::vector<std::string> log;
    CUpgradeProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordedProgressWindow>(log); });
    M dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](M& d) {
        AfxClickDlgButton(&d, M::IDC_SKIP);
        // Written right after the click returns. Standing behind "closed" in the log, it shows
        // that the progress window is gone before the user gets the satellite step.
        log.push_back("step " + Text(d, M::IDC_STEP_TITLE).str());
        AfxClickDlgButton(&d, M::IDC_EXIT);
    });
    // The factory refers to the local log, so it is taken out before the test ends.
    CUpgradeProgressDlg::SetWindowFactory(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"caption Working...", "global Working...",
                                             "function Loading Satellite Configuration.\n Please wait...",
                                             "global bar full", "closed", "step Second Step: SATELLITE"}));
}

TEST_F(LoggersManagerTest, ASingleLoggerOpensTheIfSimulatorStep) {
    // An analogue satellite record, the kind the IF simulator's form lists, in contrast to the
    // digital one in the test above.
    m_loggers.AddLoggerOnPlan("IF OUT", {MakeRecord({.type = "AN.SAT", .frequency = "1210", .name = "IF 1",
                                                     .level = "77.7"})}, 1);
    M dialog(nullptr, &m_loggers.m_group);
    m_saves.Answer(m_folder, {{.name = "if.xml"}});
    const INT_PTR result = Run(dialog, [&](M& d) {
        EXPECT_EQ(Text(d, M::IDC_STEP_TITLE), "Second Step: SATELLITE");
        // With one logger no other installation is possible, so the ICT type and the signal source
        // are preset and locked, and the branches as well.
        EXPECT_EQ(Sel(d, M::IDC_INSTALLATION_TYPE), 1);
        EXPECT_FALSE(Enabled(d, M::IDC_INSTALLATION_TYPE));
        EXPECT_TRUE(Visible(d, M::IDC_SIGNAL_SOURCE));
        EXPECT_FALSE(Enabled(d, M::IDC_SIGNAL_SOURCE));
        EXPECT_EQ(Sel(d, M::IDC_SIGNAL_SOURCE), 1);
        EXPECT_EQ(Text(d, M::IDC_OBSERV1_LABEL), "3.3 B) b)");
        EXPECT_FALSE(Visible(d, M::IDC_OBSERV2));
        EXPECT_FALSE(Enabled(d, M::IDC_TOTAL_BRANCHES));
        AfxClickDlgButton(&d, M::IDC_NEXT);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"xml and pdf files generated correctly!"});
    const std::filesystem::path file = m_folder / "if.xml";
    // The step carries the satellite title, but the IF simulator's report has the terrestrial root
    // element. A reader must not tell the two steps apart by the root name alone.
    EXPECT_EQ(XPath(file, "name(/*)"), "CAPTACION_Y_DISTRIBUCION_TERRENAL");
    EXPECT_EQ(XPath(file, "string(//SENALAB/NIVEL_SALIDA)"), "77.7");
    const std::string pdfText = PdfPageText((m_folder / "if.pdf").string(), 1);
    EXPECT_NE(pdfText.find("3.3.- Niveles de señales de R.F. en la instalación."), std::string::npos) << pdfText;
    // The record says "1210"; the form prints the frequency with two decimals.
    EXPECT_NE(pdfText.find("1210.00"), std::string::npos) << pdfText;
    EXPECT_NE(pdfText.find("77.7"), std::string::npos) << pdfText;
}

TEST_F(LoggersManagerTest, ViewerButtonsShowTheLoggerOfTheirRow) {
    AddInstallation();
    M dialog(nullptr, &m_loggers.m_group);
    // Pairs of the viewer's caption and its m_headend, in the order the viewers opened.
    std::vector<std::pair<CString, int32_t>> shown;
    Run(
        dialog,
        [&](M& d) {
            ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_HEADEND_OUT, 1));
            ASSERT_TRUE(AfxChooseComboItem(&d, M::IDC_BRANCH_LOGGER_FIRST + 1, 3));
            // The click returns after the viewer has been inspected by the second callback and
            // closed by Run(), so the viewers open one after the other.
            ASSERT_TRUE(AfxClickDlgButton(&d, M::IDC_VIEW_HEADEND_OUT));
            ASSERT_TRUE(AfxClickDlgButton(&d, M::IDC_VIEW_WORST_FIRST));
            AfxClickDlgButton(&d, M::IDC_EXIT);
        },
        [&](CLoggerInfo& viewer) {
            shown.emplace_back(viewer.GetWindowText(), viewer.m_headend);
            // All three records of TvRecords are listed although the dialog is in the terrestrial
            // step: the viewer does not filter by step.
            EXPECT_EQ(viewer.m_grid.GetItemCount(), 3) << "both steps' kinds of the logger";
        });
    // The captions are the cleaned names, without the slash of "HEAD/OUT" and the blank of "FLAT
    // 9C". The number is 1 for the logger of a headend row and 0 for one of a branch row.
    EXPECT_EQ(shown, (std::vector<std::pair<CString, int32_t>>{{"HEADOUT", 1}, {"FLAT9C", 0}}));
}

}  // namespace
