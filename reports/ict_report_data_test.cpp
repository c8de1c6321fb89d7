/*
 * Checks how logger records end up in the report tables, running the real fills and builds on
 * loggers set up in memory. The first tests follow single records field by field, through both
 * steps and through texts that are too long or out of range. The later ones run whole builds: the
 * place of each test point in the logger list, the IF simulator, the limit of 200 entries,
 * failures and the empty build. Message boxes are captured, so a test can check both the text
 * shown and that nothing was shown.
 */
#include "reports/ict_report_data.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "plan/program.h"
#include "reports/report_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

using Step = CIctReportData;

// A logger of n analog TV records, channels C1, C2, ...
std::vector<RecordBytes> AnalogRecords(int n, const char* level = "70.0") {
    std::vector<RecordBytes> records;
    for (int i = 0; i < n; ++i) {
        // Numbered from 1, so the record at index 199 has channel C200, which the capacity test
        // relies on.
        const std::string channel = "C" + std::to_string(i + 1);
        records.push_back(MakeRecord({.type = "AN.TV", .channel = channel.c_str(), .frequency = "100", .level = level}));
    }
    return records;
}

class IctReportDataTest : public ::testing::Test {
protected:
    // Call this after the loggers are added: the logger count is copied here and does not follow
    // later additions.
    std::unique_ptr<CIctReportData> Data() {
        auto data = std::make_unique<CIctReportData>(&m_loggers.m_group);
        data->m_loggerCount = m_loggers.Count();
        return data;
    }

    LoggerGroupFixture m_loggers;
    // Captures boxes for the whole test; tests that expect silence check that its list is empty.
    CScriptedMessageBox m_boxes;
};

TEST_F(IctReportDataTest, TheTerrestrialStepFilesTheTvKindsFieldByField) {
    const BYTE mixed = m_loggers.AddLogger("MIXED", MixedRecords());
    auto owned = Data();
    CIctReportData& data = *owned;
    // The temporary vector lives until the call returns, which is enough because the loggers are
    // read during the fill.
    ASSERT_TRUE(data.FillHeadendInputTables(Step::kStepTerrestrial, 1, std::vector<BYTE>{mixed}));
    const IctMeasureTables& t = data.HeadendInput();
    ASSERT_EQ(t.tvAnalog.count, 1);
    const IctTvAnalogEntry& a = t.tvAnalog.entries[0];
    EXPECT_EQ(a.channel.Text(), "C21");
    EXPECT_EQ(a.frequency.Text(), "471.25");
    EXPECT_EQ(a.audioCarrier.Text(), "5.50 MHz");
    EXPECT_EQ(a.level.Text(), "72.4");
    EXPECT_EQ(a.va.Text(), "12.0");
    // The seventh character of "5.50 MHz" is H, not A, so this is not taken for SECAM.
    EXPECT_EQ(a.signalKind, 0);

    // COFDM and QAM records share one table and keep their record order, so the entry index tells
    // them apart here.
    ASSERT_EQ(t.tvDigital.count, 2);
    const IctTvDigitalEntry& cofdm = t.tvDigital.entries[0];
    EXPECT_EQ(cofdm.channel.Text(), "C48");
    EXPECT_EQ(cofdm.frequency.Text(), "689.83");
    EXPECT_EQ(cofdm.level.Text(), "55.3");
    EXPECT_EQ(cofdm.ber.Text(), "1.0E-8");  // aBER for COFDM
    EXPECT_EQ(cofdm.cnMer.Text(), "31.2");
    EXPECT_EQ(cofdm.signalKind, 2);
    const IctTvDigitalEntry& qam = t.tvDigital.entries[1];
    EXPECT_EQ(qam.channel.Text(), "S12");
    EXPECT_EQ(qam.frequency.Text(), "306.00");
    EXPECT_EQ(qam.level.Text(), "<25.0");
    EXPECT_EQ(qam.ber.Text(), "<1E-8");  // bBER for QAM
    EXPECT_EQ(qam.cnMer.Text(), "36.5");
    EXPECT_EQ(qam.signalKind, 1);

    // The logger also holds satellite records. This step passes over them without failing and
    // leaves their tables empty.
    EXPECT_EQ(t.satAnalog.count, 0);
    EXPECT_EQ(t.satDigital.count, 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(IctReportDataTest, TheSatelliteStepFilesTheSatelliteKindsAndKeepsTheTerrestrialOnes) {
    const BYTE mixed = m_loggers.AddLogger("MIXED", MixedRecords());
    auto owned = Data();
    CIctReportData& data = *owned;
    const std::vector<BYTE> list{mixed};
    ASSERT_TRUE(data.FillHeadendInputTables(Step::kStepTerrestrial, 1, list));
    ASSERT_TRUE(data.FillHeadendInputTables(Step::kStepSatellite, 1, list));
    // The reference stays good across later fills, since the tables are allocated once with the
    // object and refilled in place.
    const IctMeasureTables& t = data.HeadendInput();
    // The satellite fill resets its own two tables only, so the counts of the first fill are still
    // there.
    EXPECT_EQ(t.tvAnalog.count, 1);
    EXPECT_EQ(t.tvDigital.count, 2);

    ASSERT_EQ(t.satAnalog.count, 1);
    EXPECT_EQ(t.satAnalog.entries[0].name.Text(), "RAI 1");
    EXPECT_EQ(t.satAnalog.entries[0].frequency.Text(), "2028.00");
    EXPECT_EQ(t.satAnalog.entries[0].level.Text(), "61.0");
    EXPECT_EQ(t.satAnalog.entries[0].signalKind, 3);

    struct Expected {
        const char* name;
        const char* frequency;
        const char* level;
        const char* ber;
        BYTE kind;
    };
    // Listed in record order, because the loop compares by index. The last column is the signal
    // kind stored in the entry.
    const Expected expected[] = {
        {"ASTRA HD", "1510.00", "58.8", "2.1x10-5", 8},
        {"TVE", "2203.00", "63.1", "----", 9},
        {"SKY", "1588.00", "57.0", "1.0E-7", 11},
        {"CANAL+", "762.00", "66.6", "5.0E-6", 4},
    };
    // Asserted before the loop, so that four entries in use are certain before they are compared.
    ASSERT_EQ(t.satDigital.count, 4);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const IctSatDigitalEntry& e = t.satDigital.entries[i];
        EXPECT_EQ(e.name.Text(), expected[i].name);
        EXPECT_EQ(e.frequency.Text(), expected[i].frequency) << expected[i].name;
        EXPECT_EQ(e.level.Text(), expected[i].level) << expected[i].name;
        EXPECT_EQ(e.ber.Text(), expected[i].ber) << expected[i].name;
        EXPECT_EQ(e.signalKind, expected[i].kind) << expected[i].name;
    }

    // A new terrestrial fill empties and refills its own kinds only.
    ASSERT_TRUE(data.FillHeadendInputTables(Step::kStepTerrestrial, 1, list));
    // Still 2 and not 4: the refill replaced the earlier entries instead of adding to them.
    EXPECT_EQ(t.tvDigital.count, 2);
    EXPECT_EQ(t.satDigital.count, 4);
}

TEST_F(IctReportDataTest, FieldsAreCutToTheirRoomAndOutOfRangeTextsReplaced) {
    struct Case {
        const char* name;
        RecordCells cells;
        const char* channel;
        const char* frequency;
        const char* carrier;
        const char* level;
        const char* va;
        BYTE kind;
    };
    // A field of N bytes keeps N - 1 characters: "CHANNEL-10X" is cut to nine in a field of 10,
    // the carrier to eleven in a field of 12, the level to twelve in a field of 13. Frequencies
    // have at least five characters, hence " 0.00" when the cells are left out. A text with no
    // number counts as 0, so "abc" less "1" gives "-1.00", while "12345.678" rounds to "12345.68"
    // and goes beyond the minimum width.
    const Case cases[] = {
        {"NineCharactersFitWhole", {.channel = "CHANNEL-9", .carrier = "5.50 MHz"}, "CHANNEL-9", " 0.00", "5.50 MHz", "",
         "", 0},
        {"LongerNamesAreCut", {.channel = "CHANNEL-10X", .carrier = "1234567890123"}, "CHANNEL-1", " 0.00",
         "12345678901", "", "", 0},
        {"SecamByTheSeventhCharacter", {.carrier = "6.50 MA"}, "", " 0.00", "6.50 MA", "", "", 10},
        {"LowerCaseIsNotSecam", {.carrier = "6.50 Ma"}, "", " 0.00", "6.50 Ma", "", "", 0},
        {"ShortCarrierIsNotSecam", {.carrier = "A"}, "", " 0.00", "A", "", "", 0},
        {"LevelTooLow", {.level = "SIGNAL TOO LOW", .va = "SIGNAL TOO LOW"}, "", " 0.00", "", "<25.0", "<0", 0},
        {"LevelTooHigh", {.level = "SIGNAL TOO HIGH", .va = "SIGNAL TOO H"}, "", " 0.00", "", ">125.0", ">30", 0},
        {"LongLevelCutTo12", {.level = "123456789012345", .va = "1234567890123"}, "", " 0.00", "", "123456789012",
         "123456789012", 0},
        {"FrequencyLessOffset", {.frequency = "1.5", .offset = "1"}, "", " 0.50", "", "", "", 0},
        {"NoNumberCountsZero", {.frequency = "abc", .offset = "1"}, "", "-1.00", "", "", "", 0},
        {"LeadingBlanksAndUnits", {.frequency = " 12.5MHz", .offset = "0.25"}, "", "12.25", "", "", "", 0},
        {"LargeFrequency", {.frequency = "12345.678"}, "", "12345.68", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own group, so its logger is the only one and no record of another case
        // can be counted.
        LoggerGroupFixture loggers;
        // Copied because the case is constant and the record type still has to be set; without the
        // analog TV type nothing would be filed.
        RecordCells cells = c.cells;
        cells.type = "AN.TV";
        const BYTE logger = loggers.AddLogger("L", {MakeRecord(cells)});
        CIctReportData data(&loggers.m_group);
        data.m_loggerCount = loggers.Count();
        ASSERT_TRUE(data.FillHeadendOutputTables(Step::kStepTerrestrial, 1, logger));
        ASSERT_EQ(data.HeadendOutput().tvAnalog.count, 1);
        const IctTvAnalogEntry& e = data.HeadendOutput().tvAnalog.entries[0];
        EXPECT_EQ(e.channel.Text(), c.channel);
        EXPECT_EQ(e.frequency.Text(), c.frequency);
        EXPECT_EQ(e.audioCarrier.Text(), c.carrier);
        EXPECT_EQ(e.level.Text(), c.level);
        EXPECT_EQ(e.va.Text(), c.va);
        EXPECT_EQ(e.signalKind, c.kind);
        // Index 9 is the last byte of the channel field. "CHANNEL-9" fills the nine before it, and
        // the closing NUL must still be there.
        EXPECT_EQ(e.channel.text[9], 0);  // never past the field
    }
}

// The analog loggers hold 2, 3, 1, 4 and 5 records, so a logger filed at the wrong test point
// shows up as a wrong count.
TEST_F(IctReportDataTest, ABuildFillsEveryTestPointFromItsPlaceInTheList) {
    const BYTE in1 = m_loggers.AddLogger("IN1", AnalogRecords(2));
    const BYTE in2 = m_loggers.AddLogger("IN2", {MakeRecord({.type = "COFDM", .channel = "C60"})});
    const BYTE out = m_loggers.AddLogger("OUT", AnalogRecords(3));
    const BYTE best1 = m_loggers.AddLogger("B1", AnalogRecords(1));
    const BYTE best2 = m_loggers.AddLogger("B2", AnalogRecords(4));
    const BYTE worst1 = m_loggers.AddLogger("W1", AnalogRecords(5));
    const BYTE worst2 = m_loggers.AddLogger("W2", {MakeRecord({.type = "QAM", .channel = "S40"})});
    auto owned = Data();
    CIctReportData& data = *owned;
    // 7 and 3 differ from the row positions, so writing the row instead of the chosen number would
    // be noticed.
    data.m_branchNumbers = {7, 3, 1, 1, 1, 1, 1, 1, 1, 1};
    // Two antennas and two branches: inputs at 0 and 1, output at 2, best points at 3 and 4, worst
    // points at 5 and 6.
    const std::vector<BYTE> list{in1, in2, out, best1, best2, worst1, worst2};
    ASSERT_TRUE(data.BuildMeasureTables(Step::kStepTerrestrial, 2, 2, list));

    EXPECT_EQ(data.HeadendInput().tvAnalog.count, 2);  // the inputs together, in antenna order
    EXPECT_EQ(data.HeadendInput().tvDigital.count, 1);
    EXPECT_EQ(data.HeadendInput().tvDigital.entries[0].channel.Text(), "C60");
    EXPECT_EQ(data.HeadendOutput().tvAnalog.count, 3);
    EXPECT_EQ(data.BranchBest(0).tvAnalog.count, 1);
    EXPECT_EQ(data.BranchBest(0).tvAnalog.branchNumber.Text(), "7");
    EXPECT_EQ(data.BranchBest(1).tvAnalog.count, 4);
    EXPECT_EQ(data.BranchBest(1).tvAnalog.branchNumber.Text(), "3");
    EXPECT_EQ(data.BranchWorst(0).tvAnalog.count, 5);
    EXPECT_EQ(data.BranchWorst(0).tvAnalog.branchNumber.Text(), "7");
    // The second worst point has a QAM record only, so its analog table stays empty while the
    // digital one takes the record.
    EXPECT_EQ(data.BranchWorst(1).tvAnalog.count, 0);
    EXPECT_EQ(data.BranchWorst(1).tvDigital.count, 1);
    EXPECT_EQ(data.BranchWorst(1).tvDigital.branchNumber.Text(), "3");
    EXPECT_EQ(data.BranchWorst(1).tvAnalog.branchNumber.Text(), "");  // no record of that kind
    // The third row lies beyond the two branches given, and is emptied but not filled.
    EXPECT_EQ(data.BranchBest(2).tvAnalog.count, 0);
    EXPECT_EQ(data.m_terrestrialDone, 1);
    EXPECT_EQ(data.m_satelliteDone, 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(IctReportDataTest, WithTheIfSimulatorTheListBeginsWithTheOutput) {
    const auto sat = [](const char* name) {
        // Only the name tells these loggers apart, so the names found in the tables prove which
        // list position was read.
        return std::vector<RecordBytes>{MakeRecord({.type = "QPSK", .name = name, .berA = "1E-6"})};
    };
    const BYTE out = m_loggers.AddLogger("OUT", sat("OUT"));
    const BYTE best = m_loggers.AddLogger("BEST", sat("BEST"));
    const BYTE worst = m_loggers.AddLogger("WORST", sat("WORST"));
    struct Case {
        const char* name;
        int totalAntennas;
        std::vector<BYTE> list;
        // Also tells the checks below whether an output is expected, through its first character.
        const char* output;  // "" none
    };
    const Case cases[] = {
        {"OneAntenna", 1, {out, best, worst}, "OUT"},
        // No antenna: the list holds the branch loggers alone.
        {"NoAntenna", 0, {best, worst}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIctReportData data(&m_loggers.m_group);
        data.m_loggerCount = m_loggers.Count();
        data.m_signalSource = CIctReportData::kSourceIfSimulator;
        // With the simulator this member, not the antenna argument, decides whether the list
        // starts with an output.
        data.m_totalAntennas = c.totalAntennas;
        // Taken at face value, 3 antennas and 1 branch would need 3 + 1 + 2 = 6 loggers. With
        // inputs dropped, the first case needs 1 + 2 = 3 and the second only 2.
        ASSERT_TRUE(data.BuildMeasureTables(Step::kStepSatellite, 3, 1, c.list));  // the antennas given count for none
        EXPECT_EQ(data.HeadendInput().satDigital.count, 0);
        EXPECT_EQ(data.HeadendOutput().satDigital.count, *c.output ? 1 : 0);
        if (*c.output) {
            EXPECT_EQ(data.HeadendOutput().satDigital.entries[0].name.Text(), c.output);
        }
        // The branch points must be found in both cases, although they start at index 1 with an
        // output and at 0 without.
        EXPECT_EQ(data.BranchBest(0).satDigital.entries[0].name.Text(), "BEST");
        EXPECT_EQ(data.BranchWorst(0).satDigital.entries[0].name.Text(), "WORST");
        EXPECT_EQ(data.m_satelliteDone, 1);
        EXPECT_EQ(data.m_terrestrialDone, 0);
    }
}

TEST_F(IctReportDataTest, NoTableTakesMoreThan200Entries) {
    struct Case {
        const char* name;
        std::vector<int> loggers;  // analog records per headend input
        bool built;
    };
    // In the last case neither logger is too long alone. The first leaves room for 100, so the
    // 101st record of the second is refused.
    const Case cases[] = {
        {"Exactly200", {200}, true},
        {"OneLogger201", {201}, false},
        {"TwoLoggersTogether201", {100, 101}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerGroupFixture loggers;
        std::vector<BYTE> list;
        for (int n : c.loggers) list.push_back(loggers.AddLogger("IN", AnalogRecords(n)));
        // An output is required as soon as there is an input; without this logger the build would
        // fail on the list length and never reach the capacity test.
        list.push_back(loggers.AddLogger("OUT", AnalogRecords(1)));
        CIctReportData data(&loggers.m_group);
        data.m_loggerCount = loggers.Count();
        // Created inside the loop so that the number of boxes checked below belongs to this case
        // alone.
        CScriptedMessageBox boxes;
        // No branches are asked for, so the list needs just the inputs and one output.
        EXPECT_EQ(data.BuildMeasureTables(Step::kStepTerrestrial, static_cast<int>(c.loggers.size()), 0, list),
                  c.built ? TRUE : FALSE);
        EXPECT_EQ(data.m_terrestrialDone, c.built ? 1 : 0);
        if (c.built) {
            EXPECT_TRUE(boxes.Texts().empty());
            EXPECT_EQ(data.HeadendInput().tvAnalog.count, 200);
            EXPECT_EQ(data.HeadendInput().tvAnalog.entries[199].channel.Text(), "C200");
        } else {
            // Exactly one box: the first refused record ends the fill, and the build goes no
            // further.
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, "More than 200 TV analog programs for one test point!\n Check...");
            EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
            EXPECT_EQ(data.HeadendInput().tvAnalog.count, 200);  // the 201st is not written
        }
    }
}

// A logger that says it has records but gives none.
class CUnreadableLogger : public CProgram {
public:
    // A count above 0 takes the fill past the test for empty loggers and on to reading the first
    // record.
    WORD GetCount() override { return 2; }
    WORD GetRecordSize() override { return 300; }
    // Nothing is copied, which the fill has to report as an extraction error.
    int GetRecord(WORD, BYTE*) override { return 0; }
};

TEST_F(IctReportDataTest, AFailedFillStopsTheBuildAndLeavesTheStepUndone) {
    const BYTE good = m_loggers.AddLogger("GOOD", AnalogRecords(1));
    const BYTE empty = m_loggers.AddLogger("EMPTY", {});
    const BYTE unreadable = m_loggers.Add("UNREADABLE", new CUnreadableLogger);
    // A group inside the group, put where a logger is expected. The build must fail on it without
    // a message.
    const BYTE folder = m_loggers.Add("FOLDER", new CPlan_Memory);
    struct Case {
        const char* name;
        int model;
        // With one antenna and one branch the build needs exactly these four, in this order.
        std::vector<BYTE> list;  // input, output, best, worst
        std::vector<CString> boxes;
    };
    // The bad logger sits at the best point, the output or the worst point, so a failure in the
    // middle or at the very end must still reach the caller. The short list has 3 of the 4 loggers
    // needed and fails before any fill.
    const Case cases[] = {
        {"LoggerWithoutRecords", 44, {good, good, empty, good}, {}},
        {"NotALogger", 44, {good, folder, good, good}, {}},
        {"RecordsThatCannotBeCopied", 44, {good, good, good, unreadable}, {"ERROR extracting data from loggers!"}},
        {"ModelOutsideTheIctModels", 7, {good, good, good, good}, {}},
        {"ListTooShort", 44, {good, good, good}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so the value from one case does not carry over to the next. With
        // 7 the build fails although all four loggers are good.
        m_loggers.m_app.m_nModelCode = c.model;
        auto data = Data();
        CScriptedMessageBox boxes;
        EXPECT_FALSE(data->BuildMeasureTables(Step::kStepTerrestrial, 1, 1, c.list));
        // Compares the whole list, so an extra message fails the test as much as a missing one.
        EXPECT_EQ(boxes.Texts(), c.boxes);
        // Checks nothing in the silent cases, where the list of boxes is empty.
        for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(data->m_terrestrialDone, 0);
    }
}

TEST_F(IctReportDataTest, NoAntennasAndNoBranchesBuildNothingButSucceed) {
    auto data = Data();
    // Set by hand to stand for old results; no logger is needed for that, since the count alone
    // decides what is in use.
    data->HeadendOutput().tvAnalog.count = 5;  // left from an earlier build
    // Nothing is needed from the list, so an empty one passes the length test.
    EXPECT_TRUE(data->BuildMeasureTables(Step::kStepTerrestrial, 0, 0, {}));
    // The reset comes before the early return for zero loggers, so the old count must be gone.
    EXPECT_EQ(data->HeadendOutput().tvAnalog.count, 0);
    // A build without test points still counts as done.
    EXPECT_EQ(data->m_terrestrialDone, 1);
}

}  // namespace
