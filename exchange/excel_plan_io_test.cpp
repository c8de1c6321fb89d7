/*
 * Checks how the workbook-backed plan database reads, scans, refuses and logs workbooks. A test
 * composes Python statements, runs them through openpyxl to get a workbook, opens it and compares
 * what the getters answer with a table of expected codes. Selecting a plan makes its sheet
 * current, and the getters without a plan argument read from that sheet, so a selection comes
 * before them. Before a scan plan n is sheet n; a scan renumbers the plans and writes db_log.txt,
 * and the close reports the counts in a message box. The tests compare both texts, mostly
 * character for character, so a change of wording in the database has to be made here too.
 */
#include "exchange/excel_plan_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/custom_program.h"
#include "exchange/workbook_test_support.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"
#include "testing/constrained_folder.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

using ::testing::ElementsAre;

// Opens the database's selections to the tests, as the generation tool fills them.
class TestPlanIO : public CExcelPlanIO {
public:
    // Entries are plan indices from 0: entry 1 stands for plan 2. Filling with -1 first clears the
    // selection of an earlier case, as one database serves several cases. The count is given apart
    // from the list, so a case can state more plans than it selects (none selected, count 2) or
    // fewer (two selected, count 1). The list must not be longer than the selection array, as the
    // loop does not check.
    void SelectTvPlans(const std::vector<int>& sheets, int tvPlans) {
        m_tvPlanSelection.fill(-1);
        for (size_t i = 0; i < sheets.size(); ++i) m_tvPlanSelection[i] = sheets[i];
        m_nTvPlanCount = tvPlans;
    }
    // Sets the path that OpenDatabase reads, so one object can be pointed at a second file after a
    // failed open, as the failure test does.
    BOOL OpenExisting(const std::string& path) {
        m_strWorkbookPath = path.c_str();
        return OpenDatabase(TRUE);
    }
};

// The database is a local of each test body, so it is destroyed before the fixture's app and
// boxes, which it relies on while it lives.
class ExcelPlanIOTest : public WorkbookFolderTest {
protected:
    // A workbook written by openpyxl from Python statements that fill `wb`.
    std::string Fixture(const std::string& statements) {
        // The name is fixed, so a second call within one test replaces the first workbook.
        const std::string path = Path("fixture.xlsx");
        // openpyxl starts a workbook with one sheet of its own. Removing it makes the first sheet
        // the statements create sheet 1, which the plan numbers in the tests rely on. The
        // statements must create at least one sheet, as openpyxl does not save a workbook without
        // any. All of them run as one script, so a `ws` set by one piece is still there for the
        // next.
        Python("import sys, openpyxl\nwb = openpyxl.Workbook()\nwb.remove(wb.active)\n" + statements +
                   "\nwb.save(sys.argv[1])\n",
               {path});
        return path;
    }

    // The import log goes to the documents folder of the application state. Pointing that at the
    // test's own folder lets a test read the log back as Path("db_log.txt") and keeps tests from
    // seeing each other's log.
    void SetUp() override {
        WorkbookFolderTest::SetUp();
        app.m_strDocumentsFolder = m_dir.c_str();
    }

    // Neither this nor the message box is handed to the database: both take effect by existing. A
    // test that needs another log folder changes the member here before it scans.
    CAppState app;
    // Collects the texts of the boxes shown, in order. Tests compare the whole list or its size,
    // so an extra box fails them as a missing one does.
    CScriptedMessageBox boxes;
};

// Opens a workbook already on disk (StartExport would replace it).
BOOL OpenExisting(TestPlanIO& database, const std::string& path) { return database.OpenExisting(path); }

// ---- TV plan sheets ----------------------------------------------------------------------

struct TvHeaderCase {
    // Serves as the sheet's name and as the expected answer of GetPlanName, so it has to be a name
    // a workbook sheet can bear: at most 31 characters and none of the characters Excel forbids
    // there.
    const char* name;
    const char* a2;
    const char* a3;
    const char* c6;
    // Codes as the table shows them: second audio 4.750 is 0, 5.740 is 1, 6.750 is 4; NTSC is 0,
    // PAL 1, SECAM 2; sound carrier 4.500 is 0, 5.500 is 1, 6 is 2, 6.500 is 3, 5.742 is 4. 255
    // means that the text was not recognised, as for "pal" in lower case.
    BYTE secondAudio, standard, sound;
};

// A2 without "Audio Freq 2: " and "MHz", trimmed; A3 without "Standard: "; C6 by its value, as
// a number or a text with or without blanks.
const TvHeaderCase kTvHeaders[] = {
    {"PalWithTrailingBlank", "Audio Freq 2: 5.740 MHz", "Standard: PAL", " 5.500 ", 1, 1, 1},
    {"SecamUnitJoined", "Audio Freq 2: 6.750MHz", "Standard: SECAM", "5.742 ", 4, 2, 4},
    {"NtscCarrierWithoutBlank", "", "Standard: NTSC", "4.500", 255, 0, 0},
    {"SecondAudioWithoutItsZeros", "Audio Freq 2: 5.74 MHz", "Standard: PAL", "6", 1, 1, 2},
    {"CarrierNotAMegahertzValue", "", "", "5.5 kHz", 255, 255, 255},
    {"BlanksAndLowerCasePal", "Audio Freq 2:   4.750 MHz  ", "Standard: pal", "6.500 ", 0, 255, 3},
    // An empty sound carrier is the one the plan window shows for none, 5.500 MHz.
    {"EmptyCells", "", "", "", 255, 255, 1},
};

// All cases share one workbook, one sheet each in table order, so the Python script runs once.
TEST_F(ExcelPlanIOTest, TvPlanHeaderCodes) {
    std::string statements;
    for (const TvHeaderCase& c : kTvHeaders)
        statements += std::string("ws = wb.create_sheet('") + c.name + "')\nws['A2'] = '" + c.a2 + "'\nws['A3'] = '" +
                      c.a3 + "'\nws['C6'] = '" + c.c6 + "'\n";
    const std::string path = Fixture(statements);
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    int sheet = 0;
    for (const TvHeaderCase& c : kTvHeaders) {
        SCOPED_TRACE(c.name);
        // Checks the name and also makes the sheet current. The three getters after it take no
        // plan number, so moving this line below them would have them read the sheet of the case
        // before.
        EXPECT_EQ(database.GetPlanName(0, ++sheet), c.name);
        EXPECT_EQ(database.GetSecondAudioCode(), c.secondAudio);
        EXPECT_EQ(database.GetColourStandardCode(), c.standard);
        EXPECT_EQ(database.GetSoundCarrierCode(), c.sound);
    }
}

struct TvRowCase {
    const char* name;
    // Columns B to E hold Python source, so a case chooses the cell's type: 474.25 is a number,
    // '474.25' in quotes a text, None an empty cell.
    const char* b;  // Python values
    const char* c;
    const char* d;
    const char* e;
    // A value from 4000 up is taken as kHz, a smaller one as MHz: 474.25 and 474250 both give
    // 474250000 Hz, and 4000 gives 4000000 Hz, not 4 GHz.
    DWORD startHz, endHz;
    // The high hex digit is the sound carrier's code and the low one the bandwidth in MHz: 5.500
    // with 7 gives 0x17, 6.000 with 8 gives 0x28, 4.500 with 6 gives 0x06. If either part is not a
    // known value, the whole code is 255.
    BYTE type;
};

// The last rows hold the edges. 863.9999 MHz is rounded to the nearest kHz, 864000, hence
// 864000000 Hz. 5000000 read as kHz would be 5000000000 Hz, more than a DWORD holds (4294967295),
// so the answer is 0 rather than a wrapped number; a negative frequency answers 0 too. A carrier
// of 5.742 gives 255 here, although the plan's header getter has code 4 for it.
const TvRowCase kTvRows[] = {
    {"MegahertzAndFiveFiveHundred", "474.25", "'5.500'", "478.0", "7", 474250000, 478000000, 0x17},
    {"KilohertzFrom4000", "474250", "' 6.000 '", "'478000'", "8", 474250000, 478000000, 0x28},
    {"BareWidthForFourFiveHundred", "'474.25'", "'4.500'", "4000", "'6'", 474250000, 4000000, 0x06},
    {"SixFiveHundredSeven", "45.75", "'6.500'", "49.5", "7.0", 45750000, 49500000, 0x37},
    {"NearestKilohertz", "575.1", "'5.742 '", "'  863.9999 '", "8", 575100000, 864000000, 255},
    {"WidthNine", "474.25", "'5.500'", "478", "9", 474250000, 478000000, 255},
    {"EmptyCells", "None", "None", "None", "None", 0, 0, 255},
    {"TextsInNumberColumns", "'E21'", "'5.500'", "'478 MHz'", "'eight'", 0, 0, 255},
    {"NumbersNoFrequencyHolds", "-474.25", "'5.500'", "5000000", "300", 0, 0, 255},
};

TEST_F(ExcelPlanIOTest, TvPlanChannelRows) {
    std::string statements = "ws = wb.create_sheet('CCIR')\nws['A1'] = 'File Name: CCIR'\n";
    // Channels start in row 6 of the sheet, while the getters count records from 0: record 0 is
    // row 6.
    int row = 6;
    for (const TvRowCase& c : kTvRows) {
        const std::string r = std::to_string(row++);
        statements += std::string("ws['A") + r + "'] = '" + c.name + "'\n" + "ws['B" + r + "'] = " + c.b + "\n" +
                      "ws['C" + r + "'] = " + c.c + "\n" + "ws['D" + r + "'] = " + c.d + "\n" + "ws['E" + r +
                      "'] = " + c.e + "\n";
    }
    const std::string path = Fixture(statements);
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    // No scan has run, so plan 1 is sheet 1. The nine cases fill rows 6 to 14, and the expected
    // count is 14 less the five rows above the channels.
    database.SelectPlan(1);
    // From the info line in row 1 to the last row written, the row of empty cells included.
    EXPECT_EQ(database.GetRowCount(1, 0), static_cast<int>(std::size(kTvRows)));
    int r = 0;
    for (const TvRowCase& c : kTvRows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(database.GetProgramName(1, r, FALSE), c.name);
        EXPECT_EQ(database.GetChannelFrequency(r), c.startHz);
        EXPECT_EQ(database.GetChannelEndFrequency(r), c.endHz);
        EXPECT_EQ(database.GetChannelTypeCode(r), c.type);
        ++r;
    }
}

// ---- Manual plan sheets ------------------------------------------------------------------

struct ManualRowCase {
    // Names the case in a failure's trace and is not written to the sheet; the programme's own
    // name is the ninth cell.
    const char* name;
    const char* cells[9];  // A to I, Python values
    // Both are in units of 100 Hz: 11747 MHz is 117470000. The satellite value is the distance
    // between the frequency and the local oscillator, 11747 - 10600 = 1147 MHz or 11470000. It is
    // taken without sign: a frequency that reads 0 with an oscillator of 70000 gives 700000000.
    // Without an oscillator the two values are equal.
    DWORD frequency, satelliteFrequency;
    // The oscillator is in MHz, and 70000 reads as 0 because a WORD ends at 65535. The parameter's
    // meaning follows the mode: the symbol rate in kS/s for QPSK and QAM, the sound carrier's code
    // for AN.TV. (5.500 is 1), a bandwidth code for COFDM (6 MHz is 0, 8 MHz is 2).
    WORD oscillator, parameter;
    // One cell, column G, feeds all three: a DiSEqC word gives diseqc, while a FEC text gives its
    // position in the DVB list or the DSS list. In the table a row has at most one of them other
    // than 0, so a text read by the wrong getter shows up.
    BYTE diseqc, dvbFec, dssFec;
};

const ManualRowCase kManualRows[] = {
    {"SatelliteSymbolRate",
     {"'QPSK'", "None", "11747", "'DVB'", "'27.500  MS/s'", "'VH (12V-22KHz)'", "'(DVB-S2)  8PSK 3/4'", "10600", "'Sky'"},
     117470000, 11470000, 10600, 27500, 0, 18, 0},
    {"AnalogueAudioLowerA",
     {"'AN.TV.'", "'E21'", "'471.25'", "'PAL'", "'5.500 MHz  FM'", "'OFF'", "'a'", "None", "'RAI 1'"},
     4712500, 4712500, 0, 1, 1, 0, 0},
    {"BandwidthUpperA",
     {"'COFDM'", "'E22'", "482", "'64 QAM 8K'", "'6 MHz'", "None", "'A'", "'abc'", "'MUX'"},
     4820000, 4820000, 0, 0, 0, 0, 0},
    {"TextFrequencyBlankedBoff",
     {"'QAM'", "None", "'x'", "None", "'6.875 MS/s'", "None", "' BOFF '", "70000", "None"},
     0, 700000000, 0, 6875, 6, 0, 0},
    {"DssHalfMegahertz",
     {"'QPSK'", "None", "12000.5", "'DSS'", "'22'", "None", "'(DSS)  3/4'", "11300", "None"},
     120005000, 7005000, 11300, 22000, 0, 0, 2},
    {"AmCarrierAndDiseqcD",
     {"'AN.TV.'", "None", "48.25", "'SECAM'", "'6.500 MHz  AM'", "None", "'d'", "None", "None"},
     482500, 482500, 0, 3, 4, 0, 0},
    {"SymbolRateBeyond16BitsIsNeverWrapped",
     {"'QAM'", "None", "306", "None", "'70.000 MS/s'", "None", "'BOF'", "None", "None"},
     3060000, 3060000, 0, 0, 6, 0, 0},
    {"SymbolRateNumberInKiloSymbols",
     {"'QPSK'", "None", "10847", "'DVB'", "27500", "None", "None", "9750", "None"},
     108470000, 10970000, 9750, 27500, 0, 0, 0},
    {"SymbolRateNumberInMegaSymbols",
     {"'QAM'", "None", "306", "None", "6.9", "None", "None", "None", "None"},
     3060000, 3060000, 0, 6900, 0, 0, 0},
    {"SymbolRateWithDecimalComma",
     {"'QPSK'", "None", "11000", "'DVB'", "'27,500 MS/s'", "None", "None", "9750", "None"},
     110000000, 12500000, 9750, 27500, 0, 0, 0},
    {"SymbolRateInKiloSymbolsWithItsUnit",
     {"'QAM'", "None", "306", "None", "'6900 kS/s'", "None", "None", "None", "None"},
     3060000, 3060000, 0, 6900, 0, 0, 0},
    {"BandwidthNumber",
     {"'COFDM'", "None", "482", "'64 QAM 8K'", "8", "'OFF'", "None", "None", "'MUX2'"},
     4820000, 4820000, 0, 2, 0, 0, 0},
    {"BandwidthNoMeterHas",
     {"'COFDM'", "None", "482", "'64 QAM 8K'", "70", "'OFF'", "None", "None", "None"},
     4820000, 4820000, 0, 0, 0, 0, 0},
    {"SoundCarrierNumber",
     {"'AN.TV.'", "None", "471.25", "'PAL'", "6", "None", "None", "None", "None"},
     4712500, 4712500, 0, 2, 0, 0, 0},
};

TEST_F(ExcelPlanIOTest, ManualPlanRows) {
    std::string statements =
        "ws = wb.create_sheet('Astra')\nws['A1'] = 'File Name: Astra'\nws['A3'] = 'Sat Finder Programs: 3 - 5 - 7'\n"
        "ws['A4'] = 'Read only file: NO'\nws['A5'] = 'Standard: CCIR'\nws['A7'] = 'Mode'\n";
    // Programmes start in row 8, two rows lower than channels; record 0 is row 8.
    int row = 8;
    for (const ManualRowCase& c : kManualRows) {
        for (int column = 0; column < 9; ++column)
            statements += "ws['" + std::string(1, static_cast<char>('A' + column)) + std::to_string(row) + "'] = " +
                          c.cells[column] + "\n";
        ++row;
    }
    const std::string path = Fixture(statements);
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    database.SelectPlan(1);
    EXPECT_EQ(database.GetRowCount(1, 1), static_cast<int>(std::size(kManualRows)));
    // The second argument chooses the first row to count from. The 14 cases fill rows 8 to 21:
    // counted as a manual plan that is 21 - 7 = 14, counted as a TV plan 21 - 5 = 16, and any
    // value other than these two kinds, here 2, answers -1.
    EXPECT_EQ(database.GetRowCount(1, 0), static_cast<int>(std::size(kManualRows)) + 2);
    EXPECT_EQ(database.GetRowCount(1, 2), -1);
    BYTE finder[3] = {};
    database.GetSatFinderPrograms(1, finder);
    // The sheet numbers programmes from 1 and the answer counts from 0, so 3 - 5 - 7 comes back as
    // 2, 4, 6.
    EXPECT_THAT(finder, ElementsAre(2, 4, 6));
    int r = 0;
    for (const ManualRowCase& c : kManualRows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(database.GetIntermediateFrequency(1, r, FALSE, FALSE), c.frequency);
        // The third argument asks for the difference to the oscillator in place of the frequency
        // as written.
        EXPECT_EQ(database.GetIntermediateFrequency(1, r, TRUE, FALSE), c.satelliteFrequency);
        EXPECT_EQ(database.GetLocalOscillator(1, r), c.oscillator);
        EXPECT_EQ(database.GetProgramParameter(1, r), c.parameter);
        EXPECT_EQ(database.GetDiseqcCode(1, r), c.diseqc);
        EXPECT_EQ(database.GetModulationIndex(1, r, 0), c.dvbFec);
        EXPECT_EQ(database.GetModulationIndex(1, r, 1), c.dssFec);
        EXPECT_EQ(database.GetModulationIndex(1, r, 2), 0) << "no third list";
        ++r;
    }
    EXPECT_EQ(database.GetProgramKind(1, 0), "QPSK");
    EXPECT_EQ(database.GetChannelLabel(1, 1), "E21");
    EXPECT_EQ(database.GetProgramStandard(1, 2, TRUE), "64 QAM 8K");
    EXPECT_EQ(database.GetPolarisationText(1, 0), "VH (12V-22KHz)");
    EXPECT_EQ(database.GetProgramName(1, 1, TRUE), "RAI 1");
    EXPECT_EQ(database.GetProgramName(1, 2, TRUE), "MUX");
}

struct SatFinderCase {
    const char* a3;
    // Fewer than three numbers leave the remaining entries as the caller had them, as "12 - 9"
    // gives 11, 8 and an untouched third; a fourth number is ignored. A caller must therefore fill
    // the array before the call.
    std::vector<int> rows;  // out[0..2], 0xEE where nothing was written
};

TEST_F(ExcelPlanIOTest, SatFinderLine) {
    const SatFinderCase cases[] = {
        {"Sat Finder Programs: 3 - 5 - 7", {2, 4, 6}},
        {"Sat Finder Programs: 1-1-1", {0, 0, 0}},
        {"Sat Finder Programs: 12 - 9", {11, 8, 0xEE}},
        {"Sat Finder Programs: 2 - 3 - 4 - 5", {1, 2, 3}},
        {"", {0xEE, 0xEE, 0xEE}},
    };
    std::string statements;
    // The sheets are not named here, as openpyxl names them itself; the test finds them by their
    // order.
    for (const SatFinderCase& c : cases) statements += std::string("wb.create_sheet()['A3'] = '") + c.a3 + "'\n";
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, Fixture(statements)), TRUE);
    int sheet = 0;
    for (const SatFinderCase& c : cases) {
        database.SelectPlan(++sheet);
        // Filled anew for each case, or an entry that the call leaves alone would still show the
        // answer of the case before.
        BYTE rows[3] = {0xEE, 0xEE, 0xEE};
        database.GetSatFinderPrograms(sheet, rows);
        EXPECT_EQ(std::vector<int>(rows, rows + 3), c.rows) << c.a3;
    }
}

// Python statements adding a sheet with the database's header row and one usable row.
std::string TvSheet(const char* name) {
    // A4 is left unset, which is what makes the sheet a TV plan to the scan. The statements leave
    // `ws` on this sheet, so a caller can append cells to it, as the log tests do with a faulty
    // row 7.
    return std::string("ws = wb.create_sheet('") + name + "')\nws['A5'] = 'CHANNEL'\nws['A6'] = 'E21'\nws['B6'] = 471.25\n"
           "ws['C6'] = 5.5\nws['D6'] = 474.0\nws['E6'] = 8\n";
}

// `a4` is Python source and `name` is not: the caller puts quotes around a text for A4 and can
// pass a bare 5 to get a number cell.
std::string ManualSheet(const char* name, const char* a4) {
    // openpyxl's append writes to the row below the last one used. With the header in row 7 that
    // is row 8, the first programme row, so A7 has to be set before it. A5 stays empty, which the
    // scan notes for each manual plan or satellite list it keeps.
    return std::string("ws = wb.create_sheet('") + name + "')\nws['A4'] = " + a4 + "\nws['A7'] = 'Mode'\n"
           "ws.append(['QPSK', '', 11747, 'DVB', '27.500  MS/s', 'VH (12V-22KHz)', 'a', 10600, 'Sky'])\n";
}

TEST_F(ExcelPlanIOTest, ScanCountsTvManualAndSatellitePlansByA4AndLeavesOutTheOtherSheets) {
    const std::string path = Fixture(
        TvSheet("CCIR") + ManualSheet("Plan 1", "'Read only file: NO'") + ManualSheet("Sat F-1", "'Read only file: YES'") +
        ManualSheet("Astra", "'Read only file: YES'") + ManualSheet("Lower", "'Read only file: no'") +
        ManualSheet("Number", "5") + TvSheet("OIRT") +
        // openpyxl's empty sheet (no plan, and nothing left out); a channel table of another
        // layout; a manual plan with no programme the database reads; a TV plan without a channel.
        "wb.create_sheet('Sheet')\n"
        "ws = wb.create_sheet('Levels')\nws['A1'] = 'File Name: LEV'\nws['A5'] = 'Channel'\nws['B6'] = 474.25\n"
        "ws = wb.create_sheet('Nothing')\nws['A4'] = 'Read only file: NO'\nws['A7'] = 'Mode'\n"
        "ws['A8'] = '8PSK'\nws['C8'] = 11000\n"
        "ws = wb.create_sheet('Titles')\nws['A5'] = 'CHANNEL'\nws['A6'] = 'E21'\nws['B6'] = 'E21'\nws['C6'] = '5.500'\n"
        "ws['D6'] = 474\nws['E6'] = '8 MHz'\n");
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    // Starting at -1 sets a count that the scan did not write apart from a count of 0.
    int tv = -1, manual = -1, satellites = -1;
    EXPECT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
    EXPECT_EQ(tv, 2) << "CCIR and OIRT";
    EXPECT_EQ(manual, 1) << "Plan 1";
    EXPECT_EQ(satellites, 1) << "Astra; not the F- sheet, not a lower-case no";
    std::vector<std::string> plans;
    // After the scan the numbers follow the kind and no longer the sheet order: OIRT is the
    // seventh sheet but plan 2, Plan 1 is plan 3 and Astra plan 4. Number 5 is past the last plan
    // and answers an empty name, although the workbook has eleven sheets.
    for (int plan = 1; plan <= 5; ++plan) plans.emplace_back(database.GetPlanName(0, plan).GetString());
    EXPECT_THAT(plans, ElementsAre("CCIR", "OIRT", "Plan 1", "Astra", "")) << "TV plans, manual plans, lists";
    // Lines about a sheet and its rows come in sheet order; those about A5 follow after all of
    // them. The empty sheet "Sheet" has no line. "Nothing" and "Titles" have two each, one for the
    // row and one for the sheet that is left without a usable row.
    EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
              "Sheet \"Sat F-1\": A4 reads \"Read only file: YES\", not a TV plan's or a manual plan's; the sheet is left "
              "out.\r\n"
              "Sheet \"Lower\": A4 reads \"Read only file: no\", not a TV plan's or a manual plan's; the sheet is left "
              "out.\r\n"
              "Sheet \"Number\": A4 reads \"5\", not a TV plan's or a manual plan's; the sheet is left out.\r\n"
              "Sheet \"Levels\": A5 reads \"Channel\", not the header \"CHANNEL\" of a TV plan; the sheet is left out.\r\n"
              "Sheet \"Nothing\", row 8, cell A: \"8PSK\" is not a mode the database reads; the row is left out.\r\n"
              "Sheet \"Nothing\": it has no programme the database reads; the sheet is left out.\r\n"
              "Sheet \"Titles\", row 6, cell B: \"E21\" is not a frequency; the channel is left out.\r\n"
              "Sheet \"Titles\": it has no channel the database reads; the sheet is left out.\r\n"
              "Sheet \"Plan 1\", cell A5: \"\" names no TV plan sheet of the workbook; the plan takes the sound "
              "carrier and colour standard of the first TV plan selected.\r\n"
              "Sheet \"Astra\", cell A5: \"\" names no TV plan sheet of the workbook; the plan takes the sound "
              "carrier and colour standard of the first TV plan selected.\r\n");
    EXPECT_TRUE(boxes.Texts().empty()) << "the close tells";
    database.CloseDatabase(FALSE);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // The two rows are row 8 of "Nothing" and row 6 of "Titles", counted even though their sheets
    // are left out as well. The six sheets are "Sat F-1", "Lower", "Number", "Levels", "Nothing"
    // and "Titles". The satellite list Astra counts among the manual plans, which makes two with
    // Plan 1.
    EXPECT_EQ(boxes.Texts()[0], CString("Rows left out or read with a default: 2. Sheets left out: 6. Manual plans "
                                        "naming no TV plan sheet: 2. The import log \"") +
                                    Path("db_log.txt").c_str() + "\" lists each of them.");
}

TEST_F(ExcelPlanIOTest, MatchingTvPlanByTheStandardLine) {
    const std::string path = Fixture(
        "ws = wb.create_sheet('CCIR')\nws['A2'] = 'Audio Freq 2: 5.740 MHz'\nws['A3'] = 'Standard: PAL'\n"
        "ws['C6'] = ' 5.500 '\n"
        "ws = wb.create_sheet('OIRT')\nws['A2'] = 'Audio Freq 2: 6.552 MHz'\nws['A3'] = 'Standard: SECAM'\n"
        "ws['C6'] = ' 6.500 '\n"
        "wb.create_sheet('Plan1')['A5'] = 'Standard:   OIRT  '\n"
        "wb.create_sheet('Plan2')['A5'] = 'Standard: USA'\n");
    struct Case {
        int sheet;
        std::vector<int> selection;
        int tvPlans;
        std::vector<int> answer;  // sound, second audio, standard, position
        // The sheet that is current after the call. FindMatchingTvPlan moves it to the TV plan it
        // found and leaves it alone when there is none.
        int current;
    };
    // Plan1 names OIRT with blanks around it and matches after trimming; Plan2 names USA, which no
    // sheet is, and takes the first plan selected. An entry of -1 is passed over but still counts
    // as a place, so OIRT behind it is at position 1. In the fourth case the count of 1 limits the
    // search to the first entry, OIRT, at position 0. With nothing selected all four answers are
    // 255.
    const Case cases[] = {
        {3, {0, 1}, 2, {3, 3, 2, 1}, 2},
        {4, {0, 1}, 2, {1, 1, 1, 0}, 1},
        {3, {-1, 1}, 2, {3, 3, 2, 1}, 2},
        {3, {1, 0}, 1, {3, 3, 2, 0}, 2},
        {3, {}, 2, {255, 255, 255, 255}, 3},
    };
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sheet " << c.sheet << ", " << c.selection.size() << " selected");
        database.SelectTvPlans(c.selection, c.tvPlans);
        // Needed in each round, as the call of the round before left a TV plan's sheet current.
        database.SelectPlan(c.sheet);
        BYTE sound = 0, audio = 0, standard = 0, position = 0;
        database.FindMatchingTvPlan(c.sheet, sound, audio, standard, position);
        EXPECT_EQ((std::vector<int>{sound, audio, standard, position}), c.answer);
        EXPECT_EQ(database.CurrentSheet(), c.current);
    }
}

// A TV plan named with characters no sheet name holds was exported to the sheet with "_" for
// them: the manual plan's "Standard: ??" finds it there. A standard that names no sheet at all is
// a line of the log and counted; the plan then takes the first TV plan selected.
TEST_F(ExcelPlanIOTest, StandardLineFindsTheExportedSheetOrIsNoted) {
    // These rows have no sheet of their own: they write to whatever `ws` the statement before them
    // created, so they must follow a create_sheet.
    const std::string tvRows = "ws['A5'] = 'CHANNEL'\nws['A6'] = 'E21'\nws['B6'] = 471.25\nws['C6'] = 5.5\n"
                               "ws['D6'] = 478\nws['E6'] = 8\n";
    const std::string manualRows = "ws['A4'] = 'Read only file: NO'\nws['A7'] = 'Mode'\nws['A8'] = 'COFDM'\n"
                                   "ws['C8'] = 474\nws['D8'] = '64 QAM 8K'\nws['E8'] = 8\n";
    const std::string path = Fixture(
        "ws = wb.create_sheet('CCIR')\nws['A3'] = 'Standard: PAL'\n" + tvRows +
        "ws = wb.create_sheet('__')\nws['A3'] = 'Standard: NTSC'\n" + tvRows +
        "ws = wb.create_sheet('Plan1')\nws['A5'] = 'Standard: ?\?'\n" + manualRows +
        "ws = wb.create_sheet('Plan2')\nws['A5'] = 'Standard: Nowhere'\n" + manualRows);
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
    ASSERT_EQ(tv, 2);
    ASSERT_EQ(manual, 2);
    // Indices 0 and 1 are the TV plans "CCIR" and "__", numbered first by the scan; the manual
    // plans are therefore plans 3 and 4.
    database.SelectTvPlans({0, 1}, 2);
    BYTE sound = 0, audio = 0, standard = 0, position = 0;
    database.SelectPlan(3);
    database.FindMatchingTvPlan(3, sound, audio, standard, position);
    EXPECT_EQ(standard, 0) << "NTSC, the plan of sheet \"__\"";
    EXPECT_EQ(position, 1);
    database.SelectPlan(4);
    database.FindMatchingTvPlan(4, sound, audio, standard, position);
    EXPECT_EQ(standard, 1) << "PAL, the first TV plan selected";
    EXPECT_EQ(position, 0);
    // Plan1 has no line, as its standard was found on sheet "__". The log is read before the
    // close, so it is the scan that wrote it.
    EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
              "Sheet \"Plan2\", cell A5: \"Standard: Nowhere\" names no TV plan sheet of the workbook; the plan takes "
              "the sound carrier and colour standard of the first TV plan selected.\r\n");
    database.CloseDatabase(FALSE);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // The counts of rows and sheets appear even when they are 0. The sentence about manual plans
    // appears when there are some; the messages of the log tests below, which have none, go
    // without it.
    EXPECT_EQ(boxes.Texts()[0], CString("Rows left out or read with a default: 0. Sheets left out: 0. Manual plans "
                                        "naming no TV plan sheet: 1. The import log \"") +
                                    Path("db_log.txt").c_str() + "\" lists each of them.");
}

TEST_F(ExcelPlanIOTest, LegacyWorkbookReadsByTheSameRules) {
    TestPlanIO database;
    // A stored file, since openpyxl does not write the older .xls format.
    ASSERT_EQ(OpenExisting(database, KAVLO_EXCHANGE_TESTDATA "/plan_database.xls"), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    database.ScanDatabase(tv, manual, satellites);
    EXPECT_EQ(tv, 1);
    EXPECT_EQ(manual, 1);
    EXPECT_EQ(database.GetPlanName(0, 1), "CCIR");
    EXPECT_EQ(database.GetSoundCarrierCode(), 1);
    EXPECT_EQ(database.GetSecondAudioCode(), 1);
    EXPECT_EQ(database.GetColourStandardCode(), 1);
    EXPECT_EQ(database.GetRowCount(1, 0), 2);
    EXPECT_EQ(database.GetChannelFrequency(0), 474250000u);
    EXPECT_EQ(database.GetChannelFrequency(1), 474250000u);
    EXPECT_EQ(database.GetChannelEndFrequency(0), 478000000u);
    EXPECT_EQ(database.GetChannelEndFrequency(1), 478000000u);
    EXPECT_EQ(database.GetChannelTypeCode(0), 0x17);
    EXPECT_EQ(database.GetChannelTypeCode(1), 255) << "5.742 is no channel carrier";
    // Selects the manual plan's sheet; the getters above read from plan 1, selected by the same
    // call with 1.
    EXPECT_EQ(database.GetPlanName(0, 2), "Astra");
    EXPECT_EQ(database.GetRowCount(2, 1), 1);
    EXPECT_EQ(database.GetProgramParameter(2, 0), 27500);
    EXPECT_EQ(database.GetDiseqcCode(2, 0), 1);
    EXPECT_EQ(database.GetIntermediateFrequency(2, 0, TRUE, FALSE), 11470000u);
    EXPECT_EQ(database.GetLocalOscillator(2, 0), 10600);
    EXPECT_EQ(database.GetProgramName(2, 0, TRUE), "Sky");
}

TEST_F(ExcelPlanIOTest, NoSheetReadsEmpty) {
    TestPlanIO database;
    EXPECT_EQ(database.GetPlanName(0, 1), "") << "nothing open";
    ASSERT_EQ(OpenExisting(database, Fixture("wb.create_sheet('CCIR')['A3'] = 'Standard: PAL'\n")), TRUE);
    // One below the first sheet, one past the last and a negative number. The single sheet says
    // PAL, code 1, so an answer of 255 shows that it was not read in place of the missing one.
    for (int outside : {0, 2, -1}) {
        database.SelectPlan(outside);
        EXPECT_EQ(database.CurrentSheet(), 0) << outside;
        EXPECT_EQ(database.GetSelectedPlanName(), "");
        EXPECT_EQ(database.GetColourStandardCode(), 255);
        EXPECT_EQ(database.GetChannelFrequency(0), 0u);
    }
}

TEST_F(ExcelPlanIOTest, OpenAndCloseFailuresAreShownAndAnswered) {
    TestPlanIO database;
    EXPECT_EQ(OpenExisting(database, Path("missing.xlsx")), FALSE);
    EXPECT_EQ(database.IsOpen(), FALSE) << "no plans to list";
    // The box counts 1, 2 and 3 run through the whole test: each failure adds exactly one message.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_THAT(boxes.Texts()[0].str(), ::testing::HasSubstr("cannot be opened"));

    const std::string text = Path("not_a_workbook.xlsx");
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the database opens it.
    std::ofstream(text) << "plain text";
    EXPECT_EQ(OpenExisting(database, text), FALSE);
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_THAT(boxes.Texts()[1].str(), ::testing::HasSubstr("damaged"));

    EXPECT_EQ(database.StartExport(Path("no/such/folder/db.xlsx").c_str()), FALSE);
    ASSERT_EQ(boxes.Texts().size(), 3u);
    EXPECT_THAT(boxes.Texts()[2].str(), ::testing::HasSubstr("cannot be written"));
    // No workbook is open after the failed start, and there is no record either: the export
    // answers 0.
    EXPECT_EQ(database.ExportPlan(0, nullptr), 0);
}

// ---- Damaged workbooks -------------------------------------------------------------------

// One edit of the TV plan LibreOffice wrote (exchange/testdata/office/tv_plan.xlsx): in `part`, the
// one place holding `old` holds `edited`; `damage` is what the refusal says after the file's name
// (empty: the workbook opens).
struct DamageCase {
    // Also becomes part of the generated test's name, so it must be unique in the table and
    // consist of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* part;
    // Must occur exactly once in the part, or the script's assert stops it. An empty text means
    // that nothing is edited.
    const char* old;
    const char* edited;
    const char* damage;
};

// GoogleTest finds this by the argument's type and uses it when it prints a parameter; without it
// a failure would show the struct as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Indices are tried at the first value past the end: with one cell style only 0 is valid, so 1 is
// refused, and with 16 shared texts 0 to 15 are valid, so 16 is refused. The row number in
// "B99999999999" is larger than 32 bits hold.
const DamageCase kDamages[] = {
    {"AsWritten", "xl/worksheets/sheet1.xml", "", "", ""},
    {"RowPastTheSheet", "xl/worksheets/sheet1.xml", R"(<c r="B6")", R"(<c r="B99999999999")",
     R"(Sheet "CCIR": the cell reference "B99999999999" is not a cell of a sheet)"},
    {"RowNumberNoNumber", "xl/worksheets/sheet1.xml", R"(<row r="6")", R"(<row r="6x")",
     R"(Sheet "CCIR": the row number "6x" is no number)"},
    {"NegativeStyle", "xl/worksheets/sheet1.xml", R"(<c r="B6" s="0")", R"(<c r="B6" s="-1")",
     R"(Sheet "CCIR", cell B6: the cell style "-1" is no number)"},
    {"StyleNoNumber", "xl/worksheets/sheet1.xml", R"(<c r="A6" s="0")", R"(<c r="A6" s="abc")",
     R"(Sheet "CCIR", cell A6: the cell style "abc" is no number)"},
    {"StylePastTheStyles", "xl/worksheets/sheet1.xml", R"(<c r="C6" s="0")", R"(<c r="C6" s="1")",
     R"(Sheet "CCIR", cell C6: the cell style 1 is not one of the workbook's 1 cell styles)"},
    {"SharedTextPastTheTable", "xl/worksheets/sheet1.xml", R"(<c r="A6" s="0" t="s"><v>8</v>)",
     R"(<c r="A6" s="0" t="s"><v>16</v>)",
     R"(Sheet "CCIR", cell A6: the shared text "16" is not one of the workbook's 16 shared texts)"},
    {"NegativeSharedText", "xl/worksheets/sheet1.xml", R"(<c r="A7" s="0" t="s"><v>9</v>)",
     R"(<c r="A7" s="0" t="s"><v>-1</v>)",
     R"(Sheet "CCIR", cell A7: the shared text "-1" is not one of the workbook's 16 shared texts)"},
    {"ValueNoNumber", "xl/worksheets/sheet1.xml", "<v>471.25</v>", "<v>471,25</v>",
     R"(Sheet "CCIR", cell B6: the value "471,25" is no number)"},
    {"MergedRangeWithoutEnd", "xl/worksheets/sheet1.xml", "</sheetData>",
     R"(</sheetData><mergeCells count="1"><mergeCell ref="A6:"/></mergeCells>)",
     R"(Sheet "CCIR": the merged range "A6:" is not a range of cells ("A6:A8"))"},
    {"NumberFormatIdNoNumber", "xl/styles.xml", R"(<numFmt numFmtId="164")", R"(<numFmt numFmtId="abc")",
     R"(the styles part "xl/styles.xml" gives the number format id "abc", which is no number)"},
    {"CellStyleFormatIdNegative", "xl/styles.xml", R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0")",
     R"(<xf numFmtId="-1" fontId="0" fillId="0" borderId="0" xfId="0")",
     R"(the styles part "xl/styles.xml", cell style 0: the number format id "-1" is no number)"},
};

class DamagedWorkbookTest : public ExcelPlanIOTest, public ::testing::WithParamInterface<DamageCase> {};

// A workbook whose index, reference or id is no number, or points past its table, is refused whole:
// never read out of bounds, never taken as 0. The message names the file and what is damaged where.
TEST_P(DamagedWorkbookTest, IsRefusedNamingTheFileAndTheDamage) {
    const DamageCase& c = GetParam();
    const std::string path = Path("damaged.xlsx");
    // Copies the workbook part by part and edits the one named. The texts travel as arguments and
    // not inside the script, so their quotes and angle brackets need no escaping.
    Python("import sys, zipfile\n"
           "source, target, part, old, edited = sys.argv[1:]\n"
           "with zipfile.ZipFile(source) as z, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as out:\n"
           "    for item in z.infolist():\n"
           "        data = z.read(item.filename)\n"
           "        if item.filename == part and old:\n"
           "            text = data.decode()\n"
           "            assert text.count(old) == 1, old\n"
           "            data = text.replace(old, edited).encode()\n"
           "        out.writestr(item, data)\n",
           {KAVLO_EXCHANGE_TESTDATA "/office/tv_plan.xlsx", path, c.part, c.old, c.edited});
    TestPlanIO database;
    // The unedited copy has to open without a message. That shows the copying does no harm, so a
    // refusal in the other cases comes from the edit.
    if (c.damage[0] == '\0') {
        ASSERT_EQ(OpenExisting(database, path), TRUE);
        EXPECT_EQ(database.GetPlanName(0, 1), "CCIR");
        EXPECT_TRUE(boxes.Texts().empty());
        return;
    }
    EXPECT_EQ(OpenExisting(database, path), FALSE);
    EXPECT_EQ(database.IsOpen(), FALSE);
    // The whole list is compared, so there must be one box with exactly this text. The final full
    // stop is added here and is not part of the table's `damage`.
    EXPECT_THAT(boxes.Texts(), ElementsAre(CString("The file is not a workbook or the workbook is damaged.\n") +
                                           path.c_str() + "\n" + c.damage + "."));
}

INSTANTIATE_TEST_SUITE_P(LibreOfficeTvPlan, DamagedWorkbookTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ---- The import log ----------------------------------------------------------------------

// A log that cannot be written is never lost in silence: the closing message says so, naming the
// file and the system's reason, instead of sending the user to it; the log of an earlier import
// stays as it was.
TEST_F(ExcelPlanIOTest, ALogThatCannotBeWrittenIsSaidInTheClosingMessage) {
    // The extra cells go to the sheet that TvSheet left in `ws`. Row 7 has a text for its
    // frequency and is left out; row 6 keeps the plan usable, so the scan counts one TV plan, one
    // row and no sheet.
    const std::string path = Fixture(TvSheet("CCIR") + "ws['B7'] = 'E22'\nws['A7'] = 'E22'\nws['E7'] = 8\n");
    const std::string documents = Path("documents");
    std::filesystem::create_directory(documents);
    // The callback puts the earlier log into the folder, which could not be done once it is
    // read-only. The object lives to the end of the test, so the close meets the same refusal as
    // the scan.
    const CConstrainedFolder readOnly(CConstrainedFolder::kReadOnly, documents, [&] {
        std::ofstream(documents + "/db_log.txt", std::ios::binary) << "an earlier import's log\r\n";
    });
    SCOPED_TRACE(readOnly.How());
    app.m_strDocumentsFolder = documents.c_str();
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
    EXPECT_EQ(tv, 1);
    EXPECT_TRUE(boxes.Texts().empty()) << "the close tells";
    database.CloseDatabase(FALSE);
    // The system's reason depends on how the folder was made read-only: a read-only file system
    // reports EROFS, missing permission EACCES.
    const std::string reason = std::strerror(readOnly.How() == "a read-only tmpfs" ? EROFS : EACCES);
    EXPECT_THAT(boxes.Texts(),
                ElementsAre(CString("Rows left out or read with a default: 1. Sheets left out: 0. The import log \"") +
                            (documents + "/db_log.txt\" could not be written: " + reason + ".").c_str()));
    EXPECT_EQ(WorkbookTestBytes(documents + "/db_log.txt"), "an earlier import's log\r\n");
}

// The log is UTF-8 whatever a name's characters: a TV plan named "Ávila" is "Ávila" in every line
// that names it, the line of a channel its plan lacks too.
TEST_F(ExcelPlanIOTest, TheLogNamesAPlanWithAccentsInUtf8) {
    // The bytes C3 81 are "Á" in UTF-8, written as escapes so that the test does not depend on the
    // source file's encoding. The TV plan's single channel is E21, so the programme's label S21 is
    // not in it.
    const std::string path = Fixture(TvSheet("\xC3\x81vila") +
                                     "ws = wb.create_sheet('Plan')\nws['A4'] = 'Read only file: NO'\n"
                                     "ws['A5'] = 'Standard: \xC3\x81vila'\nws['A7'] = 'Mode'\n"
                                     "ws.append(['QAM', 'S21', 306, '64 QAM DVB-C', 6.9, 'OFF', None, None, 'CAB1'])\n");
    TestPlanIO database;
    ASSERT_EQ(OpenExisting(database, path), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
    ASSERT_EQ(manual, 1);
    database.CloseDatabase(FALSE);
    // The programme is kept, so this is a line without a left-out row. The standard matched the
    // accented sheet name, otherwise a line about A5 would follow.
    EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
              "Sheet \"Plan\", row 8, cell B: \"S21\" is not a channel of the TV plan \"\xC3\x81vila\"; the programme "
              "keeps its frequency, and an edit on the meter may change it.\r\n");
}

// The log the scan could not write is written by the close once the folder takes it again; the
// closing message then sends the user to it.
TEST_F(ExcelPlanIOTest, ALogTheScanCouldNotWriteIsWrittenByTheClose) {
    const std::string path = Fixture(TvSheet("CCIR") + "ws['B7'] = 'E22'\nws['A7'] = 'E22'\nws['E7'] = 8\n");
    const std::string documents = Path("documents");
    std::filesystem::create_directory(documents);
    app.m_strDocumentsFolder = documents.c_str();
    TestPlanIO database;
    {
        // The folder is read-only for this block: the scan fails to write its log, and the close
        // below runs after the constraint has ended. The callback leaves the folder empty, so a
        // log found inside the block could come only from the scan.
        const CConstrainedFolder readOnly(CConstrainedFolder::kReadOnly, documents, [] {});
        SCOPED_TRACE(readOnly.How());
        ASSERT_EQ(OpenExisting(database, path), TRUE);
        int tv = 0, manual = 0, satellites = 0;
        ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
        EXPECT_FALSE(std::filesystem::exists(documents + "/db_log.txt"));
    }
    database.CloseDatabase(FALSE);
    EXPECT_THAT(boxes.Texts(),
                ElementsAre(CString("Rows left out or read with a default: 1. Sheets left out: 0. The import log \"") +
                            (documents + "/db_log.txt\" lists each of them.").c_str()));
    // The line comes from the scan's notes, which the database kept after the failed write and
    // wrote out at the close.
    EXPECT_NE(WorkbookTestBytes(documents + "/db_log.txt").find("Sheet \"CCIR\", row 7, cell B: \"E22\" is not a frequency"),
              std::string::npos);
}

}  // namespace
