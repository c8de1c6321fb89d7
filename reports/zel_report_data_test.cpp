/*
 * Runs hand-made logger records through CZelReportData and checks the texts, counts, flags and
 * warnings that come out. Record builders turn cell texts into record bytes, the logger group
 * fixture files them as loggers addressed by a BYTE index, and an extraction or build sorts them
 * into Off Air, Launch and flat storage. Loggers have to be added, and the logger count copied
 * over, before a build is asked for. The scripted message box gathers the warnings, so a test can
 * tell a refusal the user hears about from a quiet one.
 */
#include "reports/zel_report_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plan/propriety_plans.h"
#include "reports/report_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr int kTv = CZelReportData::kStepTerrestrial;
constexpr int kSat = CZelReportData::kStepSatellite;

// Channels count up from 21 and frequencies from 471 in steps of 8, so three records with prefix
// "C" read C21/471, C22/479 and C23/487. The whole list shares one level, which shows a test which
// logger a stored level was read from.
std::vector<RecordBytes> Records(const char* type, int n, const char* level = "70.0", const char* prefix = "C") {
    std::vector<RecordBytes> records;
    for (int i = 0; i < n; ++i) {
        const std::string channel = prefix + std::to_string(21 + i);
        const std::string frequency = std::to_string(471 + 8 * i);
        records.push_back(MakeRecord({.type = type, .channel = channel.c_str(), .frequency = frequency.c_str(),
                                      .offset = "0", .level = level, .cnMer = "45.0", .berA = "1.0E-8"}));
    }
    return records;
}

// The first list is taken by value and grown, so the caller's own list stays as it was. Order
// matters, because entries are filed in record order.
std::vector<RecordBytes> Join(std::vector<RecordBytes> a, const std::vector<RecordBytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A satellite record; cell 9 holds the DC text.
RecordBytes ZelReportDataSatellite(const char* type, const char* frequency, const char* oscillator, const char* name,
                      const char* level = "60.0", const char* dc = "13V") {
    // The oscillator travels in the offset cell; extraction subtracts it from the frequency and
    // also picks the band by it.
    RecordBytes bytes = MakeRecord({.type = type, .frequency = frequency, .offset = oscillator, .name = name,
                                    .level = level, .cnMer = "12.5", .berA = "2.0E-5"});
    PutCell(bytes, 9, dc);
    return bytes;
}

// A logger's property record as far as the plan check reads it: the plan byte (value type 8).
class PlanPropriety : public CPropriety {
public:
    explicit PlanPropriety(BYTE plan) : m_plan(plan) {}
    int GetValue(BYTE type, void* value) override {
        if (type != PVT_LOGGER_BYTE1) return 0;
        *static_cast<BYTE*>(value) = m_plan;
        return 1;
    }

private:
    BYTE m_plan;
};

class ZelReportDataTest : public ::testing::Test {
protected:
    void SetUp() override { m_data.m_antennasChoice = 1; }
    BYTE Add(const char* name, const std::vector<RecordBytes>& records) {
        const BYTE index = m_loggers.AddLogger(name, records);
        m_data.m_loggerCount = m_loggers.Count();
        return index;
    }

    // Declared before m_data, which is built with a pointer into this fixture: members are
    // constructed in this order and destroyed in reverse, so the group outlives its user.
    LoggerGroupFixture m_loggers;
    CZelReportData m_data{&m_loggers.m_group};
    CScriptedMessageBox m_boxes;
};

TEST_F(ZelReportDataTest, SixAnalogRecordsGiveFiveEntriesEveryFieldAsRead) {
    std::vector<RecordBytes> six = Records("AN.TV", 6);
    // Range words stand where numbers are expected, and this record and the next swap them, so
    // level and C/N are each tried at both ends: too low becomes "<25.0" and "<0", too high
    // becomes ">125.0" and ">50".
    six[1] = MakeRecord({.type = "AN.TV", .channel = "E5", .frequency = "175.25", .offset = "0.25",
                         .level = "SIGNAL TOO LOW", .cnMer = "SIGNAL TOO HIGH"});
    six[2] = MakeRecord({.type = "AN.TV", .channel = "C123456789AB", .frequency = "487", .level = "SIGNAL TOO HIGH",
                         .cnMer = "SIGNAL TOO LOW"});
    const BYTE off = Add("OFF", six), launch = Add("LAUNCH", six), flat = Add("FLAT", six);
    // The list runs Off Air, Launch, then flats.
    ASSERT_TRUE(m_data.BuildReportData(kTv, 1, 1, std::vector<BYTE>{off, launch, flat}));
    EXPECT_TRUE(m_boxes.Texts().empty());

    const ZelTestPoint& p = m_data.m_offAir;
    ASSERT_EQ(p.analogCount, 5);
    EXPECT_EQ(p.tv[0].channel.Text(), "C21");
    EXPECT_EQ(p.tv[0].frequency.Text(), "471.00");
    EXPECT_EQ(p.tv[0].cn.Text(), "45.0");
    EXPECT_EQ(p.tv[1].frequency.Text(), "175.00");  // cell 3 minus cell 4
    EXPECT_EQ(p.tv[1].level.Text(), "<25.0");
    EXPECT_EQ(p.tv[1].cn.Text(), ">50");
    EXPECT_EQ(p.tv[2].level.Text(), ">125.0");
    EXPECT_EQ(p.tv[2].cn.Text(), "<0");
    // A long channel is cut to its field and leaves the frequency alone.
    EXPECT_EQ(p.tv[2].channel.Text(), "C12345678");
    EXPECT_EQ(p.tv[2].frequency.Text(), "487.00");
    EXPECT_EQ(p.tv[4].channel.Text(), "C25");  // the sixth record (C26) is passed over
    EXPECT_EQ(m_data.m_launch.analogCount, 5);
    EXPECT_EQ(m_data.m_flats.terrestrial[0][1].Text(), "<25.0");
    EXPECT_EQ(m_data.m_flats.terrestrial[0][4].Text(), "70.0");
    EXPECT_EQ(m_data.m_terrestrialDone, 1);
    EXPECT_EQ(m_data.m_terrestrialHeadendValid, 1);
}

TEST_F(ZelReportDataTest, OnlyTheFirstFmAndDabAreFiledInTheirOwnPlaces) {
    // Two RADIO records, FM21 and FM22, compete for a single place, and the first one read keeps
    // it.
    std::vector<RecordBytes> records = Join(Records("AN.TV", 2), Records("RADIO", 2, "61.0", "FM"));
    records.push_back(MakeRecord({.type = "DAB", .channel = "12C", .frequency = "227.36", .level = "50.0"}));
    // Neither QAM nor AN.SAT has a place in the terrestrial step, so these two records must leave
    // the counts alone.
    records.push_back(MakeRecord({.type = "QAM", .channel = "S12", .frequency = "306", .level = "50.0"}));
    records.push_back(MakeRecord({.type = "AN.SAT", .frequency = "11778", .offset = "9750", .level = "50.0"}));
    const BYTE off = Add("OFF", records);
    ASSERT_TRUE(m_data.ExtractOffAir(kTv, off));
    const ZelTestPoint& p = m_data.m_offAir;
    EXPECT_EQ(p.analogCount, 2);
    EXPECT_EQ(p.fmCount, 1);
    EXPECT_EQ(p.dabCount, 1);
    EXPECT_EQ(p.cofdmCount, 0);
    EXPECT_EQ(p.tv[ZelTestPoint::kFmAt].channel.Text(), "FM21");
    // The source record carries a C/N of 45.0, yet the FM entry keeps none.
    EXPECT_EQ(p.tv[ZelTestPoint::kFmAt].cn.Text(), "");
    EXPECT_EQ(p.tv[ZelTestPoint::kDabAt].channel.Text(), "12C");
    EXPECT_EQ(p.tv[ZelTestPoint::kDabAt].frequency.Text(), "227.36");
}

TEST_F(ZelReportDataTest, SatelliteRecordsGoToTheirBandWithATwoLineFrequency) {
    // The band follows the oscillator, not the frequency: 10174.9 goes low and 10175 goes high.
    // The analogue satellite record is passed over although its 9750 would fit the low band.
    const BYTE off = Add("OFF", {ZelReportDataSatellite("QPSK", "11178", "9750", "TVE"), ZelReportDataSatellite("QPSKS2", "12110", "10600", "SKY"),
                                 ZelReportDataSatellite("8PSKS2", "11900", "10175", "EDGE"),
                                 ZelReportDataSatellite("QPSKS1", "11000", "10174.9", "LOW2"),
                                 ZelReportDataSatellite("AN.SAT", "11000", "9750", "ANALOG")});
    ASSERT_TRUE(m_data.ExtractOffAir(kSat, off));
    const ZelTestPoint& p = m_data.m_offAir;
    ASSERT_EQ(p.lowBandCount, 2);
    ASSERT_EQ(p.highBandCount, 2);
    EXPECT_EQ(p.lowBand[0].name.Text(), "TVE");
    // 11178 - 9750 = 1428.0, with the DC text on a line of its own.
    EXPECT_EQ(p.lowBand[0].frequency.Text(), "1428.0\n13V");
    EXPECT_EQ(p.lowBand[0].cnMer.Text(), "12.5");
    EXPECT_EQ(p.lowBand[0].ber.Text(), "2.0E-5");
    EXPECT_EQ(p.lowBand[1].name.Text(), "LOW2");
    EXPECT_EQ(p.highBand[0].name.Text(), "SKY");
    EXPECT_EQ(p.highBand[1].name.Text(), "EDGE");  // exactly 10175 is the high band
    EXPECT_EQ(m_data.m_satelliteHeadendValid, 1);
}

TEST_F(ZelReportDataTest, WithoutAntennasTheLastFlatGivesTheChannels) {
    m_data.m_antennasChoice = 0;
    const BYTE f1 = Add("F1", Records("COFDM", 3, "50.0", "A"));
    const BYTE f2 = Add("F2", Records("COFDM", 4, "51.0", "B"));
    const BYTE f3 = Add("F3", Join(Records("COFDM", 2, "52.0", "D"), Records("AN.TV", 1, "66.0", "E")));
    ASSERT_TRUE(m_data.BuildReportData(kTv, 0, 3, std::vector<BYTE>{f1, f2, f3}));
    const ZelTestPoint& p = m_data.m_offAir;
    // The counts are those of F3, two COFDM and one analogue, not the three or four of the flats
    // before it.
    EXPECT_EQ(p.cofdmCount, 2);
    EXPECT_EQ(p.analogCount, 1);
    EXPECT_EQ(p.cofdm[0].name.Text(), "D21");
    EXPECT_EQ(p.cofdm[1].name.Text(), "D22");
    EXPECT_EQ(p.tv[0].channel.Text(), "E21");
    // Levels are kept per flat: F1's third level stays stored although the final channel list has
    // just two COFDM entries.
    EXPECT_EQ(m_data.m_flats.cofdm[0][2].Text(), "50.0");
    EXPECT_EQ(m_data.m_flats.cofdm[1][3].Text(), "51.0");
    EXPECT_EQ(m_data.m_flats.cofdm[2][1].Text(), "52.0");
    // No headend was measured, so its flag stays 0 while the step itself counts as done.
    EXPECT_EQ(m_data.m_terrestrialHeadendValid, 0);
    EXPECT_EQ(m_data.m_terrestrialDone, 1);
}

// With headend loggers each flat and Launch must yield Off Air's counts; extra records are
// passed over, missing ones fail the step with one warning saying why.
TEST_F(ZelReportDataTest, LaunchAndFlatsMustMatchOffAirCounts) {
    struct Case {
        int launchCofdm, flatCofdm;
        bool builds;
    };
    // Off Air holds three COFDM records in each case. A flat with four still builds, the fourth
    // being passed over, while four in Launch refuse the step just as two do.
    const Case cases[] = {{3, 3, true}, {3, 4, true}, {3, 2, false}, {2, 3, false}, {4, 3, false}};
    for (const Case& c : cases) {
        LoggerGroupFixture loggers;
        CZelReportData data(&loggers.m_group);
        CScriptedMessageBox boxes;
        const BYTE off = loggers.AddLogger("OFF", Records("COFDM", 3));
        const BYTE launch = loggers.AddLogger("LAUNCH", Records("COFDM", c.launchCofdm));
        // 47.5 differs from the 70.0 of the other two loggers, so finding it below proves the
        // level was read from the flat.
        const BYTE flat = loggers.AddLogger("FLAT", Records("COFDM", c.flatCofdm, "47.5"));
        data.m_loggerCount = loggers.Count();
        EXPECT_EQ(data.BuildReportData(kTv, 1, 1, std::vector<BYTE>{off, launch, flat}), c.builds)
            << c.launchCofdm << " " << c.flatCofdm;
        EXPECT_EQ(data.m_terrestrialDone, c.builds ? 1 : 0);
        if (c.builds) {
            EXPECT_EQ(data.m_flats.cofdm[0][2].Text(), "47.5");
            EXPECT_TRUE(boxes.Texts().empty());
        } else {
            EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Launch and every flat must hold the same channels as "
                                                          "Off Air!\n Check..."})
                << c.launchCofdm << " " << c.flatCofdm;
            // EXPECT_EQ does not stop the test, so an empty box list has to be caught before its
            // first element is read.
            if (!boxes.Boxes().empty()) {
                EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
            }
        }
    }
}

TEST_F(ZelReportDataTest, EachStepLeavesTheOtherStepsCounts) {
    // One logger holds both kinds of record, so each step must pick out its own and leave the
    // other step's count standing.
    const BYTE off = Add("OFF", Join(Records("AN.TV", 2), {ZelReportDataSatellite("QPSK", "11178", "9750", "TVE")}));
    ASSERT_TRUE(m_data.ExtractOffAir(kSat, off));
    ASSERT_TRUE(m_data.ExtractOffAir(kTv, off));
    EXPECT_EQ(m_data.m_offAir.lowBandCount, 1);
    EXPECT_EQ(m_data.m_offAir.analogCount, 2);
    m_data.m_antennasChoice = 0;
    ASSERT_TRUE(m_data.ExtractOffAir(kSat, off));  // only clears the satellite kinds
    EXPECT_EQ(m_data.m_offAir.lowBandCount, 0);
    EXPECT_EQ(m_data.m_offAir.analogCount, 2);
}

TEST_F(ZelReportDataTest, ContentChecksWarnAsTheyRefuse) {
    struct Case {
        const char* what;
        int step;
        int secondPlan;
        std::vector<RecordBytes> second;
        const char* warning;  // null: passes
    };
    // The first logger holds a TV and a satellite record and would pass either step, so a refusal
    // is down to the second: each logger must have a fitting record of its own.
    const Case cases[] = {
        {"all good", kTv, 3, Records("COFDM", 1), nullptr},
        {"other plan", kTv, 4, Records("COFDM", 1), "All loggers must be built on the same plan!\n Check..."},
        {"empty logger", kTv, 3, {}, "No program in selected loggers!\n Check..."},
        {"no TV record", kTv, 3, Records("QAM", 2), "No TV program in selected Plan!\n Check..."},
        {"no SAT record", kSat, 3, Records("AN.TV", 2), "No SAT program in selected Plan!\n Check..."},
        {"a satellite record", kSat, 3, {ZelReportDataSatellite("8PSKS2", "12000", "10600", "X")}, nullptr},
    };
    for (const Case& c : cases) {
        LoggerGroupFixture loggers;
        CZelReportData data(&loggers.m_group);
        CScriptedMessageBox boxes;
        const BYTE first = loggers.AddLogger("A", {Records("AN.TV", 1)[0], ZelReportDataSatellite("QPSK", "11178", "9750", "T")});
        const BYTE second = loggers.AddLogger("B", c.second);
        data.m_loggerCount = loggers.Count();
        // The first logger is on plan 3 in each case; only a second plan of 4 breaks the
        // agreement.
        for (auto [index, plan] : {std::pair{first, 3}, std::pair{second, c.secondPlan}})
            data.GetLogger(index)->SetPropriety(new PlanPropriety(static_cast<BYTE>(plan)));
        EXPECT_EQ(data.CheckLoggerContents(c.step, 1, 0, std::vector<BYTE>{first, second}), c.warning == nullptr)
            << c.what;
        if (c.warning) {
            EXPECT_EQ(boxes.Texts(), std::vector<CString>{c.warning}) << c.what;
        }
        else EXPECT_TRUE(boxes.Texts().empty()) << c.what;
    }
}

TEST_F(ZelReportDataTest, AMissingLoggerOrAShortListFailsQuietly) {
    const BYTE a = Add("A", Records("AN.TV", 1));
    EXPECT_FALSE(m_data.CheckLoggerContents(kTv, 1, 0, std::vector<BYTE>{a, 7}));
    // A headend plus one flat calls for three entries, and the list has two.
    EXPECT_FALSE(m_data.CheckLoggerContents(kTv, 1, 1, std::vector<BYTE>{a, a}));
    EXPECT_FALSE(m_data.BuildReportData(kTv, 1, 1, std::vector<BYTE>{a, a}));
    // Two entries are enough for a headend without flats, so it is the step number 2 that is
    // refused here.
    EXPECT_FALSE(m_data.BuildReportData(2, 1, 0, std::vector<BYTE>{a, a}));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
