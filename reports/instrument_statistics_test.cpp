// The usage statistics: counters as hours.minutes.seconds, and the dialog's sixteen edits filled
// from the counters, read-only, under their labels.
#include "reports/instrument_statistics.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cstring>
#include <map>
#include <ostream>
#include <vector>

#include "plan/app_state.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"

namespace {

struct TimeCase {
    DWORD seconds;
    const char* shown;
};
// Lets a failing case print its seconds instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.seconds << " s"; }

class StatisticsTime : public ::testing::TestWithParam<TimeCase> {};
TEST_P(StatisticsTime, ShowsHoursMinutesAndSeconds) {
    CString text;
    CInstrumentStatistics::FormatTime(GetParam().seconds, text);
    EXPECT_EQ(text, GetParam().shown);
}
// The cases cover zero, the last second before a minute, hours wider than two digits and both
// halves of the unsigned range. For 0x80000000, 596523 hours take 2147482800 seconds and leave
// 848, which is 14 minutes and 8 seconds.
INSTANTIATE_TEST_SUITE_P(Counters, StatisticsTime,
                         ::testing::Values(TimeCase{3725, "01.02.05"}, TimeCase{360000, "100.00.00"},
                                           TimeCase{0, "00.00.00"}, TimeCase{59, "00.00.59"},
                                           TimeCase{0x80000000u, "596523.14.08"},
                                           TimeCase{0xFFFFFFFFu, "1193046.28.15"}));

// An instrument whose statistics read answers fixed counters (or fails).
class StatisticsMeter : public CFakeInstrument {
public:
    StatisticsMeter() : CFakeInstrument(37) {}
    int ReadInstrumentStatistics(BYTE* destination) override {
        // Counted before the answer is looked at, so a failed read counts as well.
        ++reads;
        if (!answer) return 0;
        for (DWORD k = 0; k < 16; ++k) {
            // Counter k is k hours, one minute and one second, so the hours shown in an edit name
            // the counter that reached it. Two swapped edits would therefore show up. The last
            // counter is a plain number.
            const DWORD counter = k == 15 ? ignitions : 3600 * k + 61;
            // The destination is a byte pointer, so each counter is copied bytewise to its offset,
            // 4 * k, rather than stored through a DWORD pointer.
            std::memcpy(destination + 4 * k, &counter, sizeof counter);
        }
        return 1;
    }
    int reads = 0;
    int answer = 1;
    DWORD ignitions = 42;
};

class StatisticsDialogTest : public GuiTest {
protected:
    CAppState m_app;
    StatisticsMeter m_meter;
};

TEST_F(StatisticsDialogTest, ShowsEachCounterInItsEditAndOnlyAfterAGoodRead) {
    // ReadCounters finds the meter through the application state, so the pointer has to be set
    // before the first read.
    m_app.m_pInstrument = &m_meter;
    CInstrumentStatistics statistics;
    ASSERT_EQ(statistics.ReadCounters(), 1);
    std::map<int, CString> shown;
    std::vector<CString> labels;
    // The hook examines the dialog while it is up and ends with a click on IDOK, the result
    // ShowDialog is then expected to return.
    AfxSetModalDialogHook([&](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), "Instrument Time Statistics");
        for (int id : CVisualizeInstrumentStatistics::kCounterEdits) {
            auto* edit = qobject_cast<QLineEdit*>(AfxGetWidget(d.GetDlgItem(id)));
            ASSERT_NE(edit, nullptr) << id;
            EXPECT_TRUE(edit->isReadOnly()) << id;
            // Only the horizontal centring bit is compared; a vertical alignment flag may be set
            // beside it.
            EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter) << id;
            shown[id] = d.GetDlgItem(id)->GetWindowText();
        }
        EXPECT_TRUE(AfxCutControlTexts(&d).empty());
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_266.png").IsEmpty());
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(statistics.ShowDialog(), IDOK);
    // The edit numbers do not rise with the counters: 1485 shows counter 2 and 1484 counter 3, so
    // these lines pin the order of the table.
    EXPECT_EQ(shown[1483], "00.01.01");  // measure
    EXPECT_EQ(shown[1102], "01.01.01");  // spectrum
    EXPECT_EQ(shown[1485], "02.01.01");  // home: counter 2
    EXPECT_EQ(shown[1484], "03.01.01");  // config: counter 3
    EXPECT_EQ(shown[1497], "13.01.01");  // logger
    EXPECT_EQ(shown[1093], "14.01.01");  // total
    EXPECT_EQ(shown[1498], "42");        // switch-ons, a plain count

    // A count of 2^31 and more is still a count.
    m_meter.ignitions = 0x80000000u;
    CInstrumentStatistics many;
    ASSERT_EQ(many.ReadCounters(), 1);
    CString ignitions;
    AfxSetModalDialogHook([&](CDialog& d) {
        ignitions = d.GetDlgItem(1498)->GetWindowText();
        AfxClickDlgButton(&d, IDOK);
    });
    many.ShowDialog();
    EXPECT_EQ(ignitions, "2147483648");

    // From here the reads must fail, first because the meter answers 0, then because there is no
    // instrument to ask.
    m_meter.answer = 0;
    CInstrumentStatistics failed;
    EXPECT_EQ(failed.ReadCounters(), 0);
    m_app.m_pInstrument = nullptr;
    EXPECT_EQ(failed.ReadCounters(), 0) << "no instrument object: nothing read";
    // Three reads reached the meter: two good ones and the failed one. The call without an
    // instrument returned before any read.
    EXPECT_EQ(m_meter.reads, 3);
}

}  // namespace
