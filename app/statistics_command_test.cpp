// Instrument Statistics (Ctrl+Alt+S) against the simulated length-framed meter: the counters
// shown in dialog 266, an invalid block, a model without statistics and a meter not connected.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "app/main_frame.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "reports/instrument_statistics.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr BYTE kReadStatistics = 0xB2;

// Connects a main frame to a simulated meter of model 37. SetUp loads known counters, RunCommand
// triggers the command and collects what the dialog shows, and StatisticsRequests reads the
// simulator's log to tell whether the meter was asked at all.
class StatisticsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        // The application gets a plain pointer while the bench keeps ownership, so TearDown clears
        // it again.
        m_bench.app.m_pInstrument = m_bench.instrument.get();
        m_bench.app.m_bConnected = 1;
        CSimLfIdentity identity(37);
        identity.statistics[0] = 3725;    // 1 h 2 min 5 s
        identity.statistics[2] = 7;       // home
        identity.statistics[3] = 60;      // config
        identity.statistics[14] = 360000;  // 100 h
        identity.statistics[15] = 1234;
        // The test keeps its own copy, so one case can change a field and load the identity again.
        m_identity = identity;
        m_bench.sim.SetIdentity(identity);
        m_frame = std::make_unique<CMainFrame>();
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        // The connection is marked as down before the frame is destroyed, and the instrument
        // pointer is cleared only after the frame is gone.
        m_bench.app.m_bConnected = 0;
        m_frame.reset();
        m_bench.app.m_pInstrument = nullptr;
    }

    // Runs the command; answers the edits' texts of the dialog it showed (empty: none).
    std::map<int, CString> RunCommand() {
        std::map<int, CString> shown;
        // Runs only if a dialog opens, so an empty map tells the caller that none did.
        AfxSetModalDialogHook([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Instrument Time Statistics");
            for (int id : CVisualizeInstrumentStatistics::kCounterEdits) shown[id] = d.GetDlgItem(id)->GetWindowText();
            AfxClickDlgButton(&d, IDOK);
        });
        m_frame->OnInstrumentStatistics();
        AfxSetModalDialogHook(nullptr);
        return shown;
    }
    size_t StatisticsRequests() {
        size_t count = 0;
        // The command code is the fourth byte of a frame, so the length is checked before the byte
        // is read.
        for (const SimBytes& frame : m_bench.sim.Log().Frames())
            if (frame.size() > 3 && frame[3] == kReadStatistics) ++count;
        return count;
    }

    CLfBench m_bench{SimSerialFace::Backend, 37, 37, LfClock::kAutomatic};
    CSimLfIdentity m_identity{37};
    CScriptedMessageBox m_boxes;
    std::unique_ptr<CMainFrame> m_frame;
};

// The unset counters read as zero. Times appear as hours, minutes and seconds, and the hours may
// grow past two digits: 360000 seconds show as 100.00.00. Edit 1498 shows its counter as a plain
// number.
TEST_F(StatisticsCommandTest, TheCountersOfTheMeterFillTheDialog) {
    const std::map<int, CString> shown = RunCommand();
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown.at(1483), "01.02.05");
    EXPECT_EQ(shown.at(1485), "00.00.07") << "home";
    // The IDs do not follow the counter order: counter 2 appears in edit 1485 and counter 3 in
    // edit 1484.
    EXPECT_EQ(shown.at(1484), "00.01.00") << "config";
    EXPECT_EQ(shown.at(1093), "100.00.00");
    EXPECT_EQ(shown.at(1102), "00.00.00");
    EXPECT_EQ(shown.at(1498), "1234");
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(StatisticsRequests(), 1u);
}

TEST_F(StatisticsCommandTest, AnInvalidBlockShowsTheMeterFamilysMessageAndNoDialog) {
    // Only the marker changes and the counters stay valid, so it alone causes the rejection.
    m_identity.statisticsMarker = 0x5554;
    m_bench.sim.SetIdentity(m_identity);
    EXPECT_TRUE(RunCommand().empty());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Invalid Instrument Statistics!"});
    // The mask isolates the icon bits, so the box's button flags do not affect the comparison.
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(StatisticsCommandTest, NoConnectionOrAModelWithoutStatisticsAsksTheMeterNothing) {
    struct Case {
        int model;
        int connected;
        const char* message;
    };
    const Case cases[] = {
        {1001, 1, "No Instrument Statistics are available for this Instrument."},
        {34, 1, "No Instrument Statistics are available for this Instrument."},
        {37, 0, "For acquire and view Instrument Statistics, the Instrument must be connected."},
    };
    // The first two rows are connected but have a model without statistics; the last has a
    // suitable model but no connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        m_bench.app.m_nModelCode = c.model;
        m_bench.app.m_bConnected = c.connected;
        // Messages pile up across rows, and the check compares the whole list, so it is emptied
        // before each run.
        m_boxes.Clear();
        EXPECT_TRUE(RunCommand().empty());
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{c.message});
        EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    }
    // Counted after the loop, so a request sent in any of the three rows would fail here.
    EXPECT_EQ(StatisticsRequests(), 0u);
}

}  // namespace
