// The text satellite database: the transponder list filtered into "csv_database.txt" and
// "db_log.txt" (golden files written out by hand here), the position key, the satellites'
// getters (oscillators, supplies, names, kinds, FEC positions, sat-finder rows), the satellite
// data found at run time or named when missing, and a whole generation run from a text database
// whose saved memory file is opened again.
#include "exchange/text_plan_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "channels/custom/custom_plan.h"
#include "channels/custom/custom_program.h"
#include "exchange/database_import_dlg.h"
#include "exchange/generation_test_support.h"
#include "exchange/plan_generation.h"
#include "exchange/workbook_test_support.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/constrained_folder.h"
#include "testing/isolated_profile.h"
#include "testing/prompting_app.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr char kWorkbook[] = KAVLO_EXCHANGE_TESTDATA "/plan_database.xls";

std::string TextPlanDatabaseBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The log's lines: the list's Windows-1252 lines as UTF-8, as the log is written.
std::string Utf8Lines(const std::vector<std::string>& windows1252) {
    std::vector<std::string> utf8;
    for (const std::string& line : windows1252) utf8.push_back(CString(line).ToUtf8());
    return Lines(utf8);
}

// Satellite data of the tests: Astra with the universal LNB, Hot Bird with no oscillator given,
// a satellite at 19.2°W, a C-band satellite.
const std::vector<std::string> kSatelliteData = {
    "; number, position, name, TV plan, oscillators",
    "1,19.2\xB0" "E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600",
    "2,13.0\xB0" "E,HOTBIRD 13E,OTHER,Loc.Osc.:",
    "3,19.2\xB0" "W,WEST 19W,CCIR,Loc.Osc.: 9750-10600",
    "4,68.5\xB0" "E,INTELSAT 68E,CCIR,Loc.Osc.: 5150",
};

// The database with the paths that the import command and the companion-workbook question set.
class CTestTextDatabase : public CTextPlanDatabase {
public:
    void SetPaths(const std::string& list, const std::string& workbook) {
        m_strTextDatabasePath = list.c_str();
        m_strWorkbookPath = workbook.c_str();
    }
};

class TextPlanDatabaseTest : public WorkbookFolderTest {
protected:
    void SetUp() override {
        WorkbookFolderTest::SetUp();
        m_app.m_strDocumentsFolder = Path("documents").c_str();
        for (const char* folder : {"documents", "installed", "user"}) std::filesystem::create_directories(m_dir / folder);
        m_previousInstalled = CTextPlanDatabase::SetSatelliteDataInstalledFolder(Path("installed").c_str());
        const char* dataHome = getenv("XDG_DATA_HOME");
        m_hadDataHome = dataHome != nullptr;
        if (dataHome) m_previousDataHome = dataHome;
        setenv("XDG_DATA_HOME", Path("user").c_str(), 1);
        WriteSatelliteData(kSatelliteData);
    }
    void TearDown() override {
        // The application owns the model object that a model choice made.
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        CTextPlanDatabase::SetSatelliteDataInstalledFolder(m_previousInstalled);
        if (m_hadDataHome)
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        WorkbookFolderTest::TearDown();
    }

    void WriteSatelliteData(const std::vector<std::string>& lines) {
        std::ofstream(Path("installed/Sat_data"), std::ios::binary) << Lines(lines);
    }
    std::string Documents(const char* name) const { return Path(std::string("documents/") + name); }
    // The log's lines for satellites of the satellite data whose names the meter shows cut: the
    // lines given (from 1) of kSatelliteData.
    std::string NamesCut(std::initializer_list<size_t> lines) const {
        std::vector<std::string> notes;
        for (const size_t line : lines) {
            const std::string name = kSatelliteData[line - 1].substr(kSatelliteData[line - 1].find(',', 3) + 1);
            const std::string full = name.substr(0, name.find(','));
            notes.push_back("Line " + std::to_string(line) + " of the satellite data \"" + Path("installed/Sat_data") +
                            "\", \"" + full + "\": its name is longer than the 8 characters of a plan name on the "
                            "meter; the meter shows \"" + full.substr(0, 8) + "\".");
        }
        return Lines(notes);
    }
    // The log less the lines of satellite names cut (for tests of other things).
    std::string LogOtherThanNamesCut() const {
        std::istringstream log(TextPlanDatabaseBytes(Documents("db_log.txt")));
        std::string kept;
        for (std::string line; std::getline(log, line);)
            if (line.find(": its name is longer than the 8 characters") == std::string::npos) kept += line + "\n";
        return kept;
    }
    // The messages shown, less a closing message that counts only names cut.
    std::vector<CString> MessagesOtherThanNamesCut() const {
        std::vector<CString> texts;
        for (const CString& text : m_boxes.Texts())
            if (text.Find("Rows left out or read with a default: 0. Sheets left out: 0. Names changed to fit the "
                          "meter:") != 0)
                texts.push_back(text);
        return texts;
    }
    CString ClosingNamesCut(int names) const {
        CString text;
        text.Format("Rows left out or read with a default: 0. Sheets left out: 0. Names changed to fit the meter: %d. "
                    "The import log \"%s\" lists each of them.",
                    names, Documents("db_log.txt").c_str());
        return text;
    }

    // Opens the transponder list with the companion workbook; answers the open's result.
    BOOL Open(CTestTextDatabase& database, const std::vector<std::string>& transponders) {
        std::ofstream(Path("sats.txt"), std::ios::binary) << Lines(transponders);
        database.SetPaths(Path("sats.txt"), kWorkbook);
        return database.OpenDatabase(TRUE);
    }

    // Opens and scans; the satellites then are plans 3, 4, ... (sheet 1 holds the TV plan, sheet
    // 2 the manual plan).
    void Scan(CTestTextDatabase& database, const std::vector<std::string>& transponders, int satellites) {
        ASSERT_TRUE(Open(database, transponders));
        int tv = -1, manual = -1, found = -1;
        ASSERT_TRUE(database.ScanDatabase(tv, manual, found));
        EXPECT_EQ(tv, 1);
        EXPECT_EQ(manual, 1);
        EXPECT_EQ(found, satellites);
    }

    CIsolatedProfile m_profile;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
    CString m_previousInstalled;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
};

// ---- The scan -------------------------------------------------------------------------------------

const std::string kHeader = "Satellite,Position,TP,Freq,Pol,System,Mod,SR,FEC,Audio,Source";
const std::string kAstra1 = "Astra 1KR,19.2\xB0" "E,1,10744,H,DVB-S,QPSK,22000,5/6,,a";
// The same transponder under another label and as L: a duplicate.
const std::string kAstra1Again = "Astra 1KR,19.2\xB0" "E,2,10744,L,DVB-S,QPSK,22000,5/6,,b";
const std::string kAstraS2 = "Astra 1L,19.2\xB0" "E,5,11954,V,DVB-S2,8PSK,27500,2/3,,c";
// DVB-S QPSK beside DVB-S2 8PSK: a duplicate.
const std::string kAstraS2AsS = "Astra 1L,19.2\xB0" "E,7,11954,V,DVB-S,QPSK,27500,2/3,,d";
// 19.3 shares 19.2's key: the same satellite.
const std::string kAstraNear = "Astra 1M,19.3\xB0" "E,9,12188,H,DVB-S,QPSK,27500,3/4,,e";
const std::string kTurbo = "Astra 1M,19.2\xB0" "E,10,12500,V,Turbo,8PSK,30000,3/4,,f";
const std::string kDvbSt = "Astra 1N,19.2\xB0" "E,11,12600,V,DVB-ST,QPSK,30000,3/4,,g";
const std::string kUnknown1 = "Mystery,99.0\xB0" "E,1,11000,H,DVB-S,QPSK,27500,3/4,,h";
const std::string kUnknown2 = "Mystery,99.0\xB0" "E,2,11100,H,DVB-S,QPSK,27500,3/4,,i";
const std::string kHotBird = "Hot Bird,13.0\xB0" "E,3,11034,V,DVB-S,QPSK,27500,3/4,,j";
// A line of 400 characters stays one line.
const std::string kLong = [] {
    std::string line = "Hot Bird,13.0\xB0" "E,4,11200,H,DVB-S,QPSK,27500,3/4,,";
    line += std::string(400 - line.size(), 'k');
    return line;
}();
const std::string kWest = "West,19.2\xB0" "W,?,11300,R,DVB-S,QPSK,12000,1/2,,l";
const std::vector<std::string> kTransponders = {kHeader, kAstra1,   kAstra1Again, kAstraS2, kAstraS2AsS,
                                                kAstraNear, kTurbo, kDvbSt,     kUnknown1, kUnknown2,
                                                kHotBird, kLong,    kWest};

TEST_F(TextPlanDatabaseTest, ScanFiltersTheListIntoTheWorkFiles) {
    ASSERT_EQ(kLong.size(), 400u);
    CTestTextDatabase database;
    m_boxes.Answer(IDYES);  // skip the unknown position
    Scan(database, kTransponders, 3);

    EXPECT_EQ(TextPlanDatabaseBytes(Documents("csv_database.txt")),
              Lines({kAstra1, kAstraS2, kAstraNear, kHotBird, kLong, kWest}));
    database.CloseDatabase(FALSE);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")),
              Utf8Lines({kHeader, kAstra1Again, kAstraS2AsS, kTurbo, kDvbSt, kUnknown1, kUnknown2}) + NamesCut({2, 3}));
    ASSERT_EQ(m_boxes.Texts().size(), 2u) << "one question for the unknown position, the closing message";
    EXPECT_EQ(m_boxes.Texts()[0], CString("Plan with orbital position 99.0\xB0" "E is a new plan. Continue skipping it?"));
    EXPECT_EQ(m_boxes.Texts()[1], ClosingNamesCut(2));
    // Only the two work files: nothing half-written stays behind.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "documents"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"csv_database.txt", "db_log.txt"}));
}

TEST_F(TextPlanDatabaseTest, ScanListsTheSatellitesInTheirOrder) {
    CTestTextDatabase database;
    m_boxes.Answer(IDYES);
    Scan(database, kTransponders, 3);
    EXPECT_EQ(database.GetPlanName(1, 3), "ASTRA 19.2E");
    EXPECT_EQ(database.GetPlanName(1, 4), "HOTBIRD 13E");
    EXPECT_EQ(database.GetPlanName(1, 5), "WEST 19W");
    EXPECT_EQ(database.GetRowCount(3, 1), 3) << "19.2 and 19.3 are one satellite";
    EXPECT_EQ(database.GetRowCount(4, 1), 2);
    EXPECT_EQ(database.GetRowCount(5, 1), 1);
    // The worksheets stay the workbook's.
    EXPECT_EQ(database.GetPlanName(0, 1), "CCIR");
    EXPECT_EQ(database.GetPlanName(0, 2), "Astra");
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_TRUE(database.ScanDatabase(tv, manual, satellites)) << "a second scan answers the first";
    EXPECT_EQ(satellites, 3);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    database.CloseDatabase(FALSE);
}

TEST_F(TextPlanDatabaseTest, UnknownPositionAnsweredNoStopsTheScan) {
    // An earlier run's filtered list goes with the log this run replaces.
    std::ofstream(Documents("csv_database.txt"), std::ios::binary) << Lines({kAstra1});
    CTestTextDatabase database;
    m_boxes.Answer(IDNO);
    ASSERT_TRUE(Open(database, kTransponders));
    int tv = 0, manual = 0, satellites = 0;
    EXPECT_FALSE(database.ScanDatabase(tv, manual, satellites));
    EXPECT_FALSE(std::filesystem::exists(Documents("csv_database.txt")));
    database.CloseDatabase(FALSE);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")),
              Utf8Lines({kHeader, kAstra1Again, kAstraS2AsS, kTurbo, kDvbSt, kUnknown1}));
}

TEST_F(TextPlanDatabaseTest, TabSeparatedTranspondersAreNoDuplicatesOfEachOther) {
    // Three transponders of 19.2°E, and the first again under another label.
    const std::vector<std::string> lines = {
        "Astra\t19.2\xB0" "E\t1\t11000\tV\tDVB-S\tQPSK\t27500\t3/4\t\ta",
        "Astra\t19.2\xB0" "E\t3\t11020\tH\tDVB-S\tQPSK\t27500\t3/4\t\tb",
        "Astra\t19.2\xB0" "E\t5\t11040\tV\tDVB-S\tQPSK\t22000\t3/4\t\tc",
        "Astra\t19.2\xB0" "E\t7\t11040\tV\tDVB-S\tQPSK\t22000\t3/4\t\td",
    };
    CTestTextDatabase database;
    Scan(database, lines, 1);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("csv_database.txt")), Lines({lines[0], lines[1], lines[2]}));
    EXPECT_EQ(database.GetRowCount(3, 1), 3);
    EXPECT_EQ(database.GetProgramName(3, 2, TRUE), "TP5");
    EXPECT_EQ(database.GetProgramParameter(3, 2), 22000);
    database.CloseDatabase(FALSE);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")), Utf8Lines({lines[3]}) + NamesCut({2}));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{ClosingNamesCut(1)});
}

struct QuotedListCase {
    const char* what;
    std::string first;   // two transponders of 19.2°E
    std::string repeat;  // the first again, quoted otherwise and under another label
    std::string second;
    const char* firstName;  // the name of the first transponder
};

void PrintTo(const QuotedListCase& c, std::ostream* os) { *os << c.what; }

class QuotedListTest : public TextPlanDatabaseTest, public ::testing::WithParamInterface<QuotedListCase> {};

// Fields quoted as spreadsheet programs write them: the quotes are no part of a field, a
// separator inside them separates nothing, a doubled quote is one quote. Every transponder is
// read as its unquoted twin would be, and a repeat quoted otherwise is still a repeat.
TEST_P(QuotedListTest, ReadsEveryFieldAsTheSpreadsheetHoldsIt) {
    const QuotedListCase& c = GetParam();
    CTestTextDatabase database;
    Scan(database, {c.first, c.repeat, c.second}, 1);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("csv_database.txt")), Lines({c.first, c.second}));
    ASSERT_EQ(database.GetRowCount(3, 1), 2);
    m_app.m_nModelCode = 28;
    EXPECT_EQ(database.GetProgramName(3, 0, TRUE), c.firstName);
    EXPECT_EQ(database.GetProgramKind(3, 0), "QPSK");
    EXPECT_EQ(database.GetIntermediateFrequency(3, 0, TRUE, TRUE), 11000u);
    EXPECT_EQ(database.GetPolarisationText(3, 0), "VL(12V) - WB_V");
    EXPECT_EQ(database.GetProgramParameter(3, 0), 27500);
    EXPECT_EQ(database.GetModulationIndex(3, 0, 0), 2) << "(DVB-S)  3/4";
    EXPECT_EQ(database.GetIntermediateFrequency(3, 1, TRUE, TRUE), 11020u);
    EXPECT_EQ(database.GetProgramParameter(3, 1), 22000);
    database.CloseDatabase(FALSE);
    EXPECT_EQ(LogOtherThanNamesCut(), Utf8Lines({c.repeat}));
    EXPECT_TRUE(MessagesOtherThanNamesCut().empty()) << "no position goes unrecognised";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, QuotedListTest,
    ::testing::Values(
        QuotedListCase{"CommaInsideAQuotedName",
                       "\"Astra 1KR, 1KS\",19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,\"a, b\"",
                       "\"Astra 1KR, 1KS\",19.2\xB0" "E,3,11000,V,DVB-S,QPSK,27500,3/4,,d",
                       "Astra 1L,19.2\xB0" "E,2,11020,H,DVB-S,QPSK,22000,3/4,,c", "TP1"},
        QuotedListCase{"EveryTextFieldQuoted",
                       "\"Astra\",\"19.2\xB0" "E\",\"1\",11000,\"V\",\"DVB-S\",\"QPSK\",27500,\"3/4\",\"\",\"a\"",
                       "Astra,19.2\xB0" "E,9,11000,V,DVB-S,QPSK,27500,3/4,,c",
                       "\"Astra\",\"19.2\xB0" "E\",\"2\",11020,\"H\",\"DVB-S\",\"QPSK\",22000,\"3/4\",\"\",\"b\"", "TP1"},
        QuotedListCase{"DoubledQuotesAndACommaInTheLabel",
                       "\"Astra \"\"1KR\"\"\",19.2\xB0" "E,\"A,\"\"B\",11000,V,DVB-S,QPSK,27500,3/4,,a",
                       "\"Astra \"\"1KR\"\"\",19.2\xB0" "E,\"C,\"\"D\",11000,V,DVB-S,QPSK,27500,3/4,,c",
                       "Astra,19.2\xB0" "E,2,11020,H,DVB-S,QPSK,22000,3/4,,b", "A,\"B"},
        QuotedListCase{"TabsWithATabInsideQuotes",
                       "\"Astra\t1KR\"\t19.2\xB0" "E\t1\t11000\tV\tDVB-S\tQPSK\t27500\t3/4\t\ta",
                       "\"Astra\t1KR\"\t19.2\xB0" "E\t\"7\"\t11000\tV\tDVB-S\tQPSK\t27500\t3/4\t\tc",
                       "Astra\t19.2\xB0" "E\t2\t11020\tH\tDVB-S\tQPSK\t22000\t3/4\t\tb", "TP1"}),
    [](const ::testing::TestParamInfo<QuotedListCase>& info) { return std::string(info.param.what); });

struct Utf8ListCase {
    const char* what;
    std::string start;  // what comes before the first line
};

void PrintTo(const Utf8ListCase& c, std::ostream* os) { *os << c.what; }

class Utf8ListTest : public TextPlanDatabaseTest, public ::testing::WithParamInterface<Utf8ListCase> {};

// A list saved as UTF-8 reads as the same list saved as Windows-1252; a character Windows-1252
// cannot hold is named in the log.
TEST_P(Utf8ListTest, ReadsAsItsWindows1252Text) {
    const std::string utf8 = GetParam().start +
                             Lines({"Caf\xC3\xA9 & <TV>,19.2\xC2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,\xE2\x82\xAC",
                                    "\xD0\x96\xD0\x96,19.2\xC2\xB0" "E,2,11020,H,DVB-S,QPSK,27500,3/4,,x",
                                    "Hot Bird \xC3\xA9t\xC3\xA9,13.0\xC2\xB0" "E,3,11034,V,DVB-S,QPSK,27500,3/4,,y"});
    std::ofstream(Path("sats.txt"), std::ios::binary) << utf8;
    CTestTextDatabase database;
    database.SetPaths(Path("sats.txt"), kWorkbook);
    ASSERT_TRUE(database.OpenDatabase(TRUE));
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_TRUE(database.ScanDatabase(tv, manual, satellites));
    EXPECT_EQ(satellites, 2);
    EXPECT_TRUE(m_boxes.Texts().empty()) << "no position is new";
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("csv_database.txt")),
              Lines({"Caf\xE9 & <TV>,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,\x80",
                     "??,19.2\xB0" "E,2,11020,H,DVB-S,QPSK,27500,3/4,,x",
                     "Hot Bird \xE9t\xE9,13.0\xB0" "E,3,11034,V,DVB-S,QPSK,27500,3/4,,y"}));
    EXPECT_EQ(database.GetPlanName(1, 3), "ASTRA 19.2E");
    EXPECT_EQ(database.GetRowCount(3, 1), 2);
    database.CloseDatabase(FALSE);
    EXPECT_EQ(LogOtherThanNamesCut(),
              Lines({"Line 2 of the transponder list holds characters that Windows-1252 cannot hold; they were read "
                     "as \"?\"."}));
}

// A number field of a transponder is the whole field, within what its value holds, or the
// transponder takes 0 and the log names the field (a frequency that is none is left out by the
// generation, which logs it with the meter's range).
struct TransponderNumberCase {
    const char* name;
    std::string line;
    DWORD frequency;  // as the list gives it
    WORD parameter;
    std::string note;  // what the log says of the field, after the line
};

void PrintTo(const TransponderNumberCase& c, std::ostream* os) { *os << c.name; }

class TransponderNumberTest : public TextPlanDatabaseTest, public ::testing::WithParamInterface<TransponderNumberCase> {};

TEST_P(TransponderNumberTest, IsTheWholeFieldOrLogged) {
    const TransponderNumberCase& c = GetParam();
    CTestTextDatabase database;
    Scan(database, {c.line}, 1);
    EXPECT_EQ(database.GetIntermediateFrequency(3, 0, TRUE, TRUE), c.frequency);
    EXPECT_EQ(database.GetProgramParameter(3, 0), c.parameter);
    database.CloseDatabase(FALSE);
    EXPECT_EQ(LogOtherThanNamesCut(), c.note.empty() ? "" : "Line \"" + CString(c.line).ToUtf8() + "\", " + c.note + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TransponderNumberTest,
    ::testing::Values(
        TransponderNumberCase{"SymbolRate", "A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", 11000, 27500, ""},
        TransponderNumberCase{"SymbolRateInMegasymbols", "A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27.5,3/4,,x", 11000,
                              27500, ""},
        TransponderNumberCase{"SymbolRateWithText", "A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500x,3/4,,x", 11000, 0,
                              "field 8: \"27500x\" is not a symbol rate the meter can hold; the transponder takes 0."},
        TransponderNumberCase{"SoundCarrier", "A,19.2\xB0" "E,1,11000,V,PAL,,,,6.5:7.02,x", 11000, 6500, ""},
        TransponderNumberCase{"SoundCarrierWithText", "A,19.2\xB0" "E,1,11000,V,PAL,,,,6.5x:7.02,x", 11000, 0,
                              "field 10: \"6.5x:7.02\" is not a sound carrier in MHz the meter can hold; the "
                              "transponder takes 0."},
        TransponderNumberCase{"SoundCarrierMissing", "A,19.2\xB0" "E,1,11000,V,PAL,,,,,x", 11000, 0,
                              "field 10: \"\" is not a sound carrier in MHz the meter can hold; the transponder takes "
                              "0."},
        TransponderNumberCase{"FrequencyPastALong",
                              "A,19.2\xB0" "E,1,99999999999999999999,V,DVB-S,QPSK,27500,3/4,,x", 0, 27500, ""},
        TransponderNumberCase{"FrequencyPast32Bits", "A,19.2\xB0" "E,1,4294978296,V,DVB-S,QPSK,27500,3/4,,x", 0,
                              27500, ""}),
    [](const ::testing::TestParamInfo<TransponderNumberCase>& info) { return std::string(info.param.name); });

// A satellite's name from the satellite data reaches the meter's plan list in 8 characters: each
// name cut is a line of the log, with its line of the satellite data, and counted in the closing
// message; names of 8 characters or fewer, and satellites the list does not hold, say nothing.
TEST_F(TextPlanDatabaseTest, SatelliteNamesCutToTheMetersFieldAreLoggedAndCounted) {
    WriteSatelliteData({"; number, position, name, TV plan, oscillators",
                        "1,19.2\xB0" "E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600",
                        "2,13.0\xB0" "E,HOTBIRD,CCIR,Loc.Osc.: 9750 - 10600",
                        "3,28.2\xB0" "E,ASTRA 2E,CCIR,Loc.Osc.: 9750 - 10600",
                        "4,9.0\xB0" "E,\xC1VILA 9 EAST,CCIR,Loc.Osc.: 9750 - 10600",
                        "5,5.0\xB0" "E,SIRIUS 5 EAST,CCIR,Loc.Osc.: 9750 - 10600"});
    CTestTextDatabase database;
    Scan(database, {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "B,13.0\xB0" "E,1,12000,H,DVB-S,QPSK,27500,3/4,,x",
                    "C,28.2\xB0" "E,1,10800,H,DVB-S,QPSK,27500,3/4,,x", "D,9.0\xB0" "E,1,10800,H,DVB-S,QPSK,27500,3/4,,x"},
         4);
    EXPECT_EQ(database.GetPlanName(1, 3), "ASTRA 19.2E") << "the list shows the whole name";
    database.CloseDatabase(FALSE);
    const std::string data = Path("installed/Sat_data");
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")),
              Lines({"Line 2 of the satellite data \"" + data + "\", \"ASTRA 19.2E\": its name is longer than the 8 "
                     "characters of a plan name on the meter; the meter shows \"ASTRA 19\".",
                     "Line 5 of the satellite data \"" + data + "\", \"\xC3\x81VILA 9 EAST\": its name is longer than "
                     "the 8 characters of a plan name on the meter; the meter shows \"\xC3\x81VILA 9 \"."}));
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CString("Rows left out or read with a default: 0. Sheets left out: 0. Names changed "
                                          "to fit the meter: 2. The import log \"" + Documents("db_log.txt") +
                                          "\" lists each of them."));
}

// A satellite data file saved as UTF-8 with a name Windows-1252 cannot hold: the log names its
// line, the satellite's name reads with "?".
TEST_F(TextPlanDatabaseTest, SatelliteDataLinesOutsideTheCodePageAreLogged) {
    WriteSatelliteData({"; number, position, name, TV plan, oscillators",
                        "1,19.2\xC2\xB0" "E,\xD0\x90\xD0\xA1\xD0\xA2\xD0\xA0\xD0\x90,CCIR,Loc.Osc.: 9750 - 10600"});
    std::ofstream(Path("sats.txt"), std::ios::binary) << Lines({"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x"});
    CTestTextDatabase database;
    database.SetPaths(Path("sats.txt"), kWorkbook);
    ASSERT_TRUE(database.OpenDatabase(TRUE));
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_TRUE(database.ScanDatabase(tv, manual, satellites));
    EXPECT_EQ(database.GetPlanName(1, 3), "?????");
    database.CloseDatabase(FALSE);
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")),
              Lines({"Line 2 of the satellite data \"" + Path("installed/Sat_data") +
                     "\" holds characters that Windows-1252 cannot hold; they were read as \"?\"."}));
}

INSTANTIATE_TEST_SUITE_P(Encodings, Utf8ListTest,
                         ::testing::Values(Utf8ListCase{"with its byte-order mark", "\xEF\xBB\xBF"},
                                           Utf8ListCase{"without one", ""}));

TEST_F(TextPlanDatabaseTest, PositionsComingBackMakeNewSatellitesOfTheFirstRun) {
    CTestTextDatabase database;
    Scan(database,
         {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "A,19.3\xB0" "E,2,11100,V,DVB-S,QPSK,27500,3/4,,x",
          "B,13.0\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "A,19.2\xB0" "E,3,11200,V,DVB-S,QPSK,27500,3/4,,x"},
         3);
    EXPECT_EQ(database.GetPlanName(1, 3), "ASTRA 19.2E");
    EXPECT_EQ(database.GetPlanName(1, 4), "HOTBIRD 13E");
    EXPECT_EQ(database.GetPlanName(1, 5), "ASTRA 19.2E");
    // Each satellite of a position holds that position's first unbroken run.
    for (const int plan : {3, 5}) {
        EXPECT_EQ(database.GetRowCount(plan, 1), 2) << plan;
        EXPECT_EQ(database.GetProgramName(plan, 1, TRUE), "TP2") << plan;
    }
    EXPECT_EQ(database.GetRowCount(4, 1), 1);
    database.CloseDatabase(FALSE);
}

// With a TV plan and a manual plan in the workbook, the 199th satellite is the 201st plan: the
// scan stops there, whatever follows.
TEST_F(TextPlanDatabaseTest, ListOfMorePlansThanTheToolTakesStopsAtTheFirstTooMany) {
    std::ofstream(Documents("csv_database.txt"), std::ios::binary) << Lines({kAstra1});
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(i % 2 ? "B,13.0\xB0" "E," + std::to_string(i) + ",11000,V,DVB-S,QPSK,27500,3/4,,x"
                              : "A,19.2\xB0" "E," + std::to_string(i) + ",11000,V,DVB-S,QPSK,27500,3/4,,x");
    CTestTextDatabase database;
    ASSERT_TRUE(Open(database, lines));
    int tv = 0, manual = 0, satellites = 0;
    EXPECT_FALSE(database.ScanDatabase(tv, manual, satellites));
    EXPECT_EQ(tv + manual + satellites, 201);
    EXPECT_FALSE(std::filesystem::exists(Documents("csv_database.txt")));
    EXPECT_TRUE(m_boxes.Texts().empty());
    database.CloseDatabase(FALSE);
}

// A frequency past what a long holds is no number, as a negative one is none: 0, which no meter's
// range holds, never the largest long nor a wrapped distance.
TEST_F(TextPlanDatabaseTest, AbsurdFrequencyGivesNoDistance) {
    CTestTextDatabase database;
    Scan(database,
         {"A,19.2\xB0" "E,1,99999999999999999999,V,DVB-S,QPSK,27500,3/4,,x",
          "A,19.2\xB0" "E,2,-5,V,DVB-S,QPSK,27500,3/4,,x"},
         1);
    EXPECT_EQ(database.GetIntermediateFrequency(3, 0, TRUE, FALSE), 0u);
    EXPECT_EQ(database.GetIntermediateFrequency(3, 1, TRUE, FALSE), 0u);
    database.CloseDatabase(FALSE);
}

struct PositionCase {
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.a << " / " << c.b; }

class PositionKeyTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionKeyTest, MatchesByDegreesAndDirection) {
    EXPECT_EQ(CTextPlanDatabase::SamePosition(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(CTextPlanDatabase::SamePosition(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PositionKeyTest,
    ::testing::Values(PositionCase{"19.2\xB0" "E", "19.3\xB0" "E", true},
                      PositionCase{"19.2\xB0" "E", "19.2\xB0" "W", false},
                      PositionCase{"19.2\xB0" "E", "9.2\xB0" "E", false},
                      // No decimal point: only an equal text matches.
                      PositionCase{"13\xB0" "E", "13\xB0" "E", true}, PositionCase{"13\xB0" "E", "13.0\xB0" "E", false},
                      PositionCase{"13\xB0" "E", "13\xB0" "W", false},
                      // Nothing three places after the point: never compared past the end.
                      PositionCase{"19.2", "19.3", true}, PositionCase{"19.2", "19.2\xB0" "E", false}));

// ---- The satellites' getters --------------------------------------------------------------------------

TEST_F(TextPlanDatabaseTest, OscillatorsSuppliesAndFrequencies) {
    CTestTextDatabase database;
    Scan(database,
         {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "A,19.2\xB0" "E,2,12000,V,DVB-S,QPSK,27500,3/4,,x",
          "A,19.2\xB0" "E,3,12000,H,DVB-S,QPSK,27500,3/4,,x", "A,19.2\xB0" "E,4,11000,L,DVB-S,QPSK,27500,3/4,,x",
          "A,19.2\xB0" "E,5,11000,X,DVB-S,QPSK,27500,3/4,,x", "B,13.0\xB0" "E,1,3800,R,DVB-S,QPSK,27500,3/4,,x",
          "B,13.0\xB0" "E,2,12000,H,DVB-S,QPSK,27500,3/4,,x", "C,68.5\xB0" "E,1,3900,R,DVB-S,QPSK,27500,3/4,,x"},
         3);
    struct Row {
        int plan, row;
        WORD oscillator;
        DWORD distance;
        const char* supply;
    };
    const Row rows[] = {
        {3, 0, 9750, 12500000, "VL(12V) - WB_V"},  {3, 1, 10600, 14000000, "VH (12V-22KHz)"},
        {3, 2, 10600, 14000000, "HH (18V-22KHz)"}, {3, 3, 9750, 12500000, "HL(18V) - WB_H"},
        {3, 4, 9750, 12500000, "OFF"},                {4, 0, 5150, 13500000, "VL(12V) - WB_V"},
        {4, 1, 11300, 7000000, "HL(18V) - WB_H"},  {5, 0, 5150, 12500000, "VL(12V) - WB_V"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "plan " << r.plan << " row " << r.row);
        EXPECT_EQ(database.GetLocalOscillator(r.plan, r.row), r.oscillator);
        EXPECT_EQ(database.GetIntermediateFrequency(r.plan, r.row, TRUE, FALSE), r.distance);
        EXPECT_EQ(database.GetPolarisationText(r.plan, r.row), r.supply);
    }
    EXPECT_EQ(database.GetIntermediateFrequency(3, 1, TRUE, TRUE), 12000u) << "raw: MHz";
    EXPECT_EQ(database.GetChannelLabel(3, 0), "");
    EXPECT_EQ(database.GetDiseqcCode(3, 0), 0);
    database.CloseDatabase(FALSE);
}

TEST_F(TextPlanDatabaseTest, NamesKindsStandardsAndParameters) {
    CTestTextDatabase database;
    Scan(database,
         {"A,19.2\xB0" "E,5,11000,V,DVB-S2,8PSK,27500,2/3,,x", "A,19.2\xB0" "E,12,11010,V,DVB-S,QPSK,22000,3/4,,x",
          "A,19.2\xB0" "E,ABCD,11020,V,DSS,QPSK,20000,7/8,,x", "A,19.2\xB0" "E,?,11030,V,DVB-S,QPSK,27500,?,,x",
          "A,19.2\xB0" "E,,11040,V,PAL,,,,6.50:7.02,x", "A,19.2\xB0" "E,9,11050,V,DVB-S2,ACM,30000,3/4,,x",
          "A,19.2\xB0" "E,10,11060,V,ISDB,QPSK,30000,3/4,,x"},
         1);
    struct Row {
        int row;
        const char* name;
        const char* kind;
        const char* standard;
        WORD parameter;
        BYTE fec;  // in the list of the row's standard
    };
    const Row rows[] = {
        {0, "TS5", "QPSK", "DVB", 27500, 17},       {1, "TP12", "QPSK", "DVB", 22000, 2},
        {2, "ABCD", "QPSK", "DSS", 20000, 4},       {3, "TP4", "QPSK", "DVB", 27500, 0},
        {4, "TP5", "AN.SAT", "NORMAL 50", 6500, 0}, {5, "TS9", "", "DVB", 30000, 0},
        {6, "TP10", "", "", 0, 0},
    };
    m_app.m_nModelCode = 28;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(database.GetProgramName(3, r.row, TRUE), r.name);
        EXPECT_EQ(database.GetProgramKind(3, r.row), r.kind);
        EXPECT_EQ(database.GetProgramStandard(3, r.row, FALSE), r.standard);
        EXPECT_EQ(database.GetProgramParameter(3, r.row), r.parameter);
        EXPECT_EQ(database.GetModulationIndex(3, r.row, CString(r.standard) == "DSS" ? 1 : 0), r.fec);
    }
    EXPECT_EQ(database.GetProgramStandard(3, 0, TRUE), "DVB-S2");
    m_app.m_nModelCode = 59;
    EXPECT_EQ(database.GetProgramKind(3, 5), "QPSK") << "a model that reads ACM transponders";
    database.CloseDatabase(FALSE);
}

TEST_F(TextPlanDatabaseTest, SatFinderPicksByRateAndSupply) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::array<BYTE, 3> rows;
    };
    const Case cases[] = {
        {"no symbol rate of 10000 or more", {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,9999,3/4,,x",
                                             "A,19.2\xB0" "E,2,11100,V,DVB-S,QPSK,5000,3/4,,x"}, {0, 0, 0}},
        {"one", {"A,19.2\xB0" "E,1,11000,V,PAL,,,,6.50:7.02,x", "A,19.2\xB0" "E,2,11100,V,DVB-S,QPSK,27500,3/4,,x"},
         {1, 1, 1}},
        {"two", {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,22000,3/4,,x", "A,19.2\xB0" "E,2,11100,H,DVB-S,QPSK,27500,3/4,,x"},
         {0, 0, 1}},
        // Falling rates 30000 (row 3, VH), 29900 (row 4, VH), 27500 (row 2, HL), 27500 (row 1,
        // VL), 22000 (row 0, VL): row 3, then row 2 for another supply, then row 1 for a third.
        {"by supply",
         {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,22000,3/4,,x", "A,19.2\xB0" "E,2,11200,V,DVB-S,QPSK,27500,3/4,,x",
          "A,19.2\xB0" "E,3,11300,H,DVB-S,QPSK,27500,3/4,,x", "A,19.2\xB0" "E,4,12000,V,DVB-S,QPSK,30000,3/4,,x",
          "A,19.2\xB0" "E,5,12100,V,DVB-S,QPSK,29900,3/4,,x"},
         {1, 2, 3}},
        // One supply only: the three fastest.
        {"one supply",
         {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,22000,3/4,,x", "A,19.2\xB0" "E,2,11200,V,DVB-S,QPSK,27500,3/4,,x",
          "A,19.2\xB0" "E,3,11300,V,DVB-S,QPSK,26000,3/4,,x", "A,19.2\xB0" "E,4,11400,V,DVB-S,QPSK,30000,3/4,,x"},
         {1, 2, 3}},
    };
    m_app.m_nModelCode = 28;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestTextDatabase database;
        Scan(database, c.lines, 1);
        BYTE rows[3] = {9, 9, 9};
        database.GetSatFinderPrograms(3, rows);
        EXPECT_EQ((std::array<BYTE, 3>{rows[0], rows[1], rows[2]}), c.rows);
        database.CloseDatabase(FALSE);
    }
}

TEST_F(TextPlanDatabaseTest, SatellitesMatchTheTvPlanTheirDataNames) {
    CTestTextDatabase database;
    Scan(database, {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "B,13.0\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x"},
         2);
    database.TakeSelection("0T;");
    BYTE sound = 0, audio = 0, standard = 0, position = 9;
    database.FindMatchingTvPlan(3, sound, audio, standard, position);
    // CCIR: sound carrier " 5.500 " (1), second audio 5.740 (1), PAL (1).
    EXPECT_EQ((std::array<BYTE, 4>{sound, audio, standard, position}), (std::array<BYTE, 4>{1, 1, 1, 0}));
    database.CloseDatabase(FALSE);
}

// ---- Opening ------------------------------------------------------------------------------------------

TEST_F(TextPlanDatabaseTest, MissingSatelliteDataNamesWhereItWasLookedFor) {
    std::filesystem::remove(Path("installed/Sat_data"));
    CTestTextDatabase database;
    EXPECT_FALSE(Open(database, {kAstra1}));
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    const std::string text = m_boxes.Texts()[0].GetString();
    EXPECT_EQ(text.rfind("The selected text file or the data file don't exist. ", 0), 0u) << text;
    EXPECT_NE(text.find("\"Sat_data\""), std::string::npos) << text;
    EXPECT_NE(text.find(Path("installed")), std::string::npos) << text;
    EXPECT_NE(text.find(Path("user") + "/kavlo"), std::string::npos) << text;
}

TEST_F(TextPlanDatabaseTest, SatelliteDataOfTheUserComesFirst) {
    std::filesystem::create_directories(m_dir / "user" / "kavlo");
    std::ofstream(Path("user/kavlo/Sat_data"), std::ios::binary)
        << Lines({"1,19.2\xC2\xB0" "E,MY ASTRA,CCIR,Loc.Osc.: 9750 - 10600"});  // saved as UTF-8
    EXPECT_EQ(CTextPlanDatabase::FindSatelliteData(), CString(Path("user/kavlo/Sat_data")));
    CTestTextDatabase database;
    Scan(database, {kAstra1}, 1);
    EXPECT_EQ(database.GetPlanName(1, 3), "MY ASTRA");
    database.CloseDatabase(FALSE);
}

// The system's reason for a write refused in a read-only folder made as the folder says.
std::string ReadOnlyReason(const CConstrainedFolder& folder) {
    return std::strerror(folder.How() == "a read-only tmpfs" ? EROFS : EACCES);
}

// A log that cannot be made refuses the open: the message names the log and the system's reason,
// and says nothing of files missing, which are there.
TEST_F(TextPlanDatabaseTest, ALogThatCannotBeMadeRefusesTheOpen) {
    const CConstrainedFolder readOnly(CConstrainedFolder::kReadOnly, Path("documents"), [] {});
    SCOPED_TRACE(readOnly.How());
    CTestTextDatabase database;
    EXPECT_FALSE(Open(database, {kAstra1}));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The import log \"" + Documents("db_log.txt") +
                                                            "\" cannot be written: " + ReadOnlyReason(readOnly) +
                                                            ".")});
}

// A log that can no longer be written when the import ends: the close says so, naming it and the
// system's reason, though no count sends the user to it (the lines left out of the list are in no
// count); the log written before stays as it was.
TEST_F(TextPlanDatabaseTest, ALogThatCannotBeWrittenAtTheCloseIsSaid) {
    WriteSatelliteData({"1,19.2\xB0" "E,ASTRA,CCIR,Loc.Osc.: 9750 - 10600"});
    CTestTextDatabase database;
    Scan(database, {kHeader, kAstra1}, 1);
    const std::string scanned = TextPlanDatabaseBytes(Documents("db_log.txt"));
    EXPECT_EQ(scanned, Utf8Lines({kHeader}));
    const CConstrainedFolder readOnly(CConstrainedFolder::kReadOnly, Path("documents"), [&] {
        std::ofstream(Documents("db_log.txt"), std::ios::binary) << scanned;
    });
    SCOPED_TRACE(readOnly.How());
    database.CloseDatabase(FALSE);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The import log \"" + Documents("db_log.txt") +
                                                            "\" could not be written: " + ReadOnlyReason(readOnly) +
                                                            ".")});
    EXPECT_EQ(TextPlanDatabaseBytes(Documents("db_log.txt")), scanned);
}

TEST_F(TextPlanDatabaseTest, MissingTransponderListIsReported) {
    CTestTextDatabase database;
    database.SetPaths(Path("absent.txt"), kWorkbook);
    EXPECT_FALSE(database.OpenDatabase(TRUE));
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CString("The selected text file or the data file don't exist. \nThe transponder list \"" +
                                          Path("absent.txt") + "\" does not exist."));
}

// A transponder list or satellite data file that is there but cannot be used: one message that
// names the file and says what happened; the database does not open.
enum class TextFault { folder, readFails, sparseGiB, oneByteTooMany, empty, zeroFilled, noPosition };

void MakeFaulty(const std::string& path, TextFault fault, uint64_t bound) {
    std::filesystem::remove_all(path);
    switch (fault) {
    case TextFault::folder: std::filesystem::create_directory(path); break;
    // Opens, and every read fails: unreadable whoever runs the tests, root included.
    case TextFault::readFails: std::filesystem::create_symlink("/proc/self/mem", path); break;
    case TextFault::sparseGiB: std::filesystem::resize_file((std::ofstream(path), path), uint64_t{1} << 30); break;
    case TextFault::oneByteTooMany: std::filesystem::resize_file((std::ofstream(path), path), bound + 1); break;
    case TextFault::empty: std::ofstream(path, std::ios::binary).flush(); break;
    case TextFault::zeroFilled: std::ofstream(path, std::ios::binary) << std::string(4096, '\0'); break;
    case TextFault::noPosition:
        std::ofstream(path, std::ios::binary) << "random,words\r\n\x01\x02\xff\r\nAstra,19.2 E,1,10744\r\n";
        break;
    }
}

struct TextFaultCase {
    const char* name;
    TextFault fault;
    const char* said;  // what the message says of the file
};

const TextFaultCase kTextFaults[] = {
    {"Folder", TextFault::folder, "cannot be read: it is not a file (a folder, a pipe or a device)"},
    {"ReadFails", TextFault::readFails, "cannot be read: Input/output error"},
    {"SparseGiB", TextFault::sparseGiB, "is 1073741824 bytes long"},
    {"OneByteTooMany", TextFault::oneByteTooMany, "bytes long; a"},
    {"Empty", TextFault::empty, "holds no"},
    {"ZeroFilled", TextFault::zeroFilled, "holds no"},
    {"NoPosition", TextFault::noPosition, "holds no"},
};

// What the message says of a file of the case, for a file of this bound.
std::string Said(const TextFaultCase& c, uint64_t bound) {
    return c.fault == TextFault::oneByteTooMany ? "is " + std::to_string(bound + 1) + " bytes long; a" : c.said;
}

class TextFileFaultTest : public TextPlanDatabaseTest, public testing::WithParamInterface<TextFaultCase> {};

TEST_P(TextFileFaultTest, TransponderListSaysWhatHappenedNamingIt) {
    MakeFaulty(Path("sats.txt"), GetParam().fault, CTextPlanDatabase::kMaxTransponderListBytes);
    CTestTextDatabase database;
    database.SetPaths(Path("sats.txt"), kWorkbook);
    EXPECT_FALSE(database.OpenDatabase(TRUE));
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    const std::string text = m_boxes.Texts()[0].GetString();
    EXPECT_NE(text.find("The transponder list \"" + Path("sats.txt") + "\" " +
                        Said(GetParam(), CTextPlanDatabase::kMaxTransponderListBytes)),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("don't exist"), std::string::npos) << text;
}

TEST_P(TextFileFaultTest, SatelliteDataSaysWhatHappenedNamingIt) {
    const std::string data = Path("installed/Sat_data");
    MakeFaulty(data, GetParam().fault, CTextPlanDatabase::kMaxSatelliteDataBytes);
    CTestTextDatabase database;
    EXPECT_FALSE(Open(database, {kAstra1}));
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    const std::string text = m_boxes.Texts()[0].GetString();
    // A folder is no satellite data file: it is not found where it was looked for.
    const std::string said = GetParam().fault == TextFault::folder
                                 ? "\"Sat_data\" was looked for in"
                                 : "The satellite data file \"" + data + "\" " +
                                       Said(GetParam(), CTextPlanDatabase::kMaxSatelliteDataBytes);
    EXPECT_NE(text.find(said), std::string::npos) << text;
    if (GetParam().fault != TextFault::folder) { EXPECT_EQ(text.find("don't exist"), std::string::npos) << text; }
    EXPECT_EQ(text.find("transponder list"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Faults, TextFileFaultTest, testing::ValuesIn(kTextFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped satellite data cut short, or holding what no satellite line holds: one message
// names the file and the line and says what is wrong; the database does not open and nothing
// is generated from it. A file that ends with a whole line without its line end is whole.
struct DamagedDataCase {
    const char* name;
    const char* cutAfter;  // the text of line 2 the file is cut after (the rest of the file goes)
    const char* line2;     // or line 2 replaced by this, the rest kept
    const char* said;      // what the message says after "is damaged: ", "" for a whole file
};

void PrintTo(const DamagedDataCase& c, std::ostream* os) { *os << c.name; }

const DamagedDataCase kDamagedData[] = {
    {"CutInTheName", "1,30.0\xB0W,HISP", nullptr,
     "line 2 ends after its field 3; a satellite's line gives its position, its name, its TV plan and \"Loc.Osc.:\" "
     "with its LNB oscillators"},
    {"CutInTheLabel", "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Os", nullptr,
     "field 5 of line 2, \"Loc.Os\", does not begin with \"Loc.Osc.:\""},
    {"CutAfterADash", "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 -", nullptr,
     "line 2 gives the oscillator \"\", which is no number of MHz"},
    {"CutInAnOscillator", "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 - 106", nullptr,
     "line 2 gives the oscillator 106 MHz, below the 5000 MHz of the lowest LNB oscillator a meter uses"},
    {"LetterInAnOscillator", nullptr, "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 97S0 - 10600",
     "line 2 gives the oscillator \"97S0\", which is no number of MHz"},
    {"OscillatorPastSixteenBits", nullptr, "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 - 75536",
     "line 2 gives the oscillator 75536 MHz, above the 65535 MHz a meter holds"},
    {"OscillatorPastALong", nullptr, "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 - 99999999999999999999",
     "line 2 gives the oscillator \"99999999999999999999\", which is no number of MHz"},
    {"FourOscillators", nullptr, "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 5150 - 9750 - 10600 - 10750",
     "line 2 gives more than 3 oscillators"},
    {"NoName", nullptr, "1,30.0\xB0W, ,CCIR,Loc.Osc.: 9750 - 10600", "line 2 names no satellite"},
    {"ControlByte", nullptr, "1,30.0\xB0W,HISPA\x1B[0mSAT,CCIR,Loc.Osc.: 9750 - 10600",
     "line 2 holds the byte 0x1B, which no text holds"},
    {"WholeLineWithoutItsEnd", "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 - 10600", nullptr, ""},
    {"OscillatorsLeftOpen", nullptr, "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.:", ""},
};

class DamagedDataTest : public TextPlanDatabaseTest, public ::testing::WithParamInterface<DamagedDataCase> {};

TEST_P(DamagedDataTest, IsNamedWithItsLineAndNothingIsRead) {
    const DamagedDataCase& c = GetParam();
    std::ifstream shipped(KAVLO_SHIPPED_SATELLITE_DATA, std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(shipped), {});
    const size_t second = data.find("\r\n") + 2;
    const size_t third = data.find("\r\n", second);
    ASSERT_EQ(data.substr(second, third - second), "1,30.0\xB0W,HISPASAT 30W,CCIR,Loc.Osc.: 9750 - 10600");
    if (c.cutAfter)
        data = data.substr(0, second) + c.cutAfter;
    else
        data = data.substr(0, second) + c.line2 + data.substr(third);
    const std::string path = Path("installed/Sat_data");
    std::ofstream(path, std::ios::binary) << data;

    CTestTextDatabase database;
    const BOOL opened = Open(database, {kAstra1});
    if (!*c.said) {
        EXPECT_TRUE(opened);
        EXPECT_TRUE(m_boxes.Texts().empty());
        database.CloseDatabase(FALSE);
        return;
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              CString("The satellite data file \"" + path + "\" is damaged: " + c.said + ". Nothing is read from it."));
    EXPECT_FALSE(std::filesystem::exists(Documents("csv_database.txt")));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDataTest, ::testing::ValuesIn(kDamagedData),
                         [](const auto& info) { return std::string(info.param.name); });

// Random bytes in place of the satellite data, 4 KB of them from each of 32 seeds: each file is
// named in one message as holding no satellite line or as damaged, and nothing is read from it;
// no question about a position comes.
TEST_F(TextPlanDatabaseTest, RandomBytesAsSatelliteDataAreNamedAndNothingIsRead) {
    const std::string path = Path("installed/Sat_data");
    int damaged = 0;
    for (unsigned seed = 1; seed <= 32; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes(4096, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        m_boxes.Clear();
        CTestTextDatabase database;
        EXPECT_FALSE(Open(database, {kAstra1}));
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        const std::string text = m_boxes.Texts()[0].GetString();
        const std::string named = "The satellite data file \"" + path + "\" ";
        const bool isDamaged = text.starts_with(named + "is damaged: line ");
        damaged += isDamaged;
        EXPECT_TRUE(isDamaged || text.starts_with(named + "holds no satellite line")) << text;
    }
    EXPECT_GT(damaged, 0) << "some of the files hold a line that looks like a satellite's";
}

TEST_F(TextPlanDatabaseTest, TheShippedSatelliteDataReadsAsSatelliteData) {
    std::filesystem::copy_file(KAVLO_SHIPPED_SATELLITE_DATA, Path("installed/Sat_data"),
                               std::filesystem::copy_options::overwrite_existing);
    CTestTextDatabase database;
    Scan(database, {"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "B,13.0\xB0" "E,1,12000,H,DVB-S,QPSK,27500,3/4,,x",
                    "C,28.2\xB0" "E,1,10800,H,DVB-S,QPSK,27500,3/4,,x"},
         3);
    EXPECT_EQ(database.GetPlanName(1, 3), "ASTRA 19.2E");
    EXPECT_EQ(database.GetPlanName(1, 4), "HOTBIRD 13E");
    EXPECT_EQ(database.GetPlanName(1, 5), "ASTRA 28.2E");
    EXPECT_EQ(database.GetLocalOscillator(4, 0), 10600);
    EXPECT_EQ(database.GetPolarisationText(4, 0), "HH (18V-22KHz)");
    database.CloseDatabase(FALSE);
}

// A meter shows a plan's first 8 characters: two satellites of the shipped data must not look alike.
TEST(ShippedSatelliteData, NamesDifferInTheirFirst8Characters) {
    std::ifstream file(KAVLO_SHIPPED_SATELLITE_DATA, std::ios::binary);
    ASSERT_TRUE(file);
    std::map<std::string, std::string> shown;
    std::string line;
    int satellites = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == ';') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        ASSERT_GE(fields.size(), 5u) << line;
        ++satellites;
        const auto [at, added] = shown.emplace(fields[2].substr(0, 8), fields[2]);
        EXPECT_TRUE(added) << fields[2] << " shows as " << at->second;
    }
    EXPECT_GT(satellites, 20);
}

// ---- A whole run ----------------------------------------------------------------------------------

TEST_F(TextPlanDatabaseTest, GenerationRunFromATextDatabaseSavesAMemoryFile) {
    std::ofstream(Path("sats.txt"), std::ios::binary) << Lines(kTransponders);
    CPromptingApp app;
    const std::string saved = Path("astra.mem");
    app.m_answers = {saved};
    CFileAnswers files({kWorkbook});
    m_boxes.Answer(IDYES);
    CTextPlanDatabase database;
    m_app.m_pPlanDatabase = &database;
    CDialogStandIn dialog([](CPlanDatabase& db, CString& selection) {
        int tv = 0, manual = 0, satellites = 0;
        EXPECT_TRUE(db.ScanDatabase(tv, manual, satellites));
        EXPECT_EQ(satellites, 3);
        EXPECT_EQ(db.SelectModel(GenerationModelName(28)), 0);
        // The TV plan, and the first satellite with DiSEqC "b".
        selection = "0T;2S-3;";
        return static_cast<INT_PTR>(IDOK);
    });
    database.ImportFromDatabase(Path("sats.txt").c_str());
    m_app.m_pPlanDatabase = nullptr;
    EXPECT_FALSE(database.IsOpen());
    ASSERT_EQ(files.m_asked.size(), 1u) << "the companion workbook";
    EXPECT_EQ(database.GetTextDatabasePath(), CString(Documents("csv_database.txt")));

    CMemoryDoc document;
    document.m_bAutoDelete = FALSE;
    ASSERT_TRUE(document.OnOpenDocument(saved.c_str()));
    m_app.m_bMemoryFileOpen = 0;
    EXPECT_EQ(document.m_nModelCode, 28);
    CPlan_Memory* root = &document.m_Root;
    ASSERT_GE(root->GetCount(), 2);
    ASSERT_EQ(root->GetAt(0)->GetCount(), 1) << "the TV plan";
    CPlan_Memory* satellites = root->GetAt(1);
    ASSERT_EQ(satellites->GetCount(), 1) << "the satellite";
    auto* record = dynamic_cast<CProgram*>(satellites->GetAt(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetName(), "ASTRA 19") << "the first 8 characters of the satellite's name";
    EXPECT_EQ(record->GetCount(), 3) << "Astra's three transponders";
}

// ---- DiSEqC chosen in the dialog --------------------------------------------------------------------

CProgram* PlanNamed(CPlan_Memory& node, const char* name) {
    for (int i = 0; i < node.GetCount(); ++i) {
        CPlan_Memory* child = node.GetAt(i);
        auto* plan = dynamic_cast<CProgram*>(child);
        if (plan && plan->GetName() == name) return plan;
        if (CProgram* found = PlanNamed(*child, name)) return found;
    }
    return nullptr;
}

struct TickCase {
    const char* what;
    int list;          // the dialog's list of the plan
    const char* plan;  // its name in the memory file
    std::vector<BYTE> options;  // supply << 5 | DiSEqC of its programmes
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.what; }

class TickedByCheckBoxTest : public TextPlanDatabaseTest, public ::testing::WithParamInterface<TickCase> {};

// The user ticks the TV plan and the plan by their check boxes alone (the current item stays
// where it was), then clicks "b": the memory file carries DiSEqC b (index 2) beside each
// programme's supply.
TEST_P(TickedByCheckBoxTest, OptionClickedAfterTheTickGoesIntoTheMemoryFile) {
    AfxEnsureGuiApplication();
    // Astra: 11000 V (VL), 12000 H (HH), 11500 V (VL).
    std::ofstream(Path("sats.txt"), std::ios::binary)
        << Lines({"A,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,x", "A,19.2\xB0" "E,2,12000,H,DVB-S,QPSK,27500,3/4,,x",
                  "A,19.2\xB0" "E,3,11500,V,DVB-S,QPSK,27500,3/4,,x"});
    CPromptingApp app;
    const std::string saved = Path("ticked.mem");
    app.m_answers = {saved};
    CFileAnswers files({kWorkbook});
    CTextPlanDatabase database;
    m_app.m_pPlanDatabase = &database;
    const TickCase& c = GetParam();
    AfxSetModalDialogHook([&](CDialog& shown) {
        auto& dialog = static_cast<CDatabaseImport&>(shown);
        const int model = dialog.m_comboModel.FindStringExact(-1, GenerationModelName(28));
        ASSERT_TRUE(AfxChooseComboItem(&dialog, CDatabaseImport::IDC_MODEL_COMBO, model));
        ASSERT_TRUE(AfxClickListCheckBoxOnly(&dialog, CDatabaseImport::IDC_TV_LIST, 0));
        ASSERT_TRUE(AfxClickListCheckBoxOnly(&dialog, c.list, 0));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, CDatabaseImport::IDC_OPTION_B));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
    });
    CDialogStandIn dialog(&RunDatabaseImportDialog);
    database.ImportFromDatabase(Path("sats.txt").c_str());
    AfxSetModalDialogHook(nullptr);
    m_app.m_pPlanDatabase = nullptr;

    CMemoryDoc document;
    document.m_bAutoDelete = FALSE;
    ASSERT_TRUE(document.OnOpenDocument(saved.c_str()));
    m_app.m_bMemoryFileOpen = 0;
    auto* plan = dynamic_cast<CCustomPlanRecord*>(PlanNamed(document.m_Root, c.plan));
    ASSERT_NE(plan, nullptr) << c.plan;
    std::vector<BYTE> options;
    for (WORD i = 0; i < plan->GetCount(); ++i) {
        CustomProgram programme;
        ASSERT_EQ(plan->GetRecord(i, programme.Bytes()), 1);
        options.push_back(programme.Option());
    }
    EXPECT_EQ(options, c.options);
    EXPECT_TRUE(MessagesOtherThanNamesCut().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, TickedByCheckBoxTest,
    ::testing::Values(TickCase{"a satellite", CDatabaseImport::IDC_SATELLITE_LIST, "ASTRA 19", {0x22, 0x82, 0x22}},
                      // The workbook's manual plan: its one programme VH (12V-22KHz).
                      TickCase{"a manual plan", CDatabaseImport::IDC_MANUAL_LIST, "Astra", {0x42}}));

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVLO_HEAP_HOOKS 1
#endif
#endif

#ifdef KAVLO_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <functional>
#include <optional>

#include "exchange/text_database_harness.h"
namespace {

// The bytes the heap holds while counting is on, and the most it held: every allocation of the
// process goes through the sanitizer's allocator, whose hooks see each one.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_heldBytes{0};
std::atomic<long long> g_peakBytes{0};

void CountAllocation(const volatile void*, size_t size) {
    if (!g_counting) return;
    const long long held = g_heldBytes += static_cast<long long>(size);
    long long peak = g_peakBytes;
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
    }
}

void CountRelease(const volatile void* pointer) {
    if (!g_counting || !pointer) return;
    g_heldBytes -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// A big transponder list below its bound: opened, scanned into its satellites and every
// satellite's rows counted, the heap never holds more than three times the file.
TEST(TextPlanDatabaseMemory, ABigListTakesAtMostThreeTimesItsSize) {
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &CountRelease) != 0;
    ASSERT_TRUE(hooked);
    constexpr int kSatellites = 150;
    std::string data;
    for (int p = 0; p < kSatellites; ++p)
        data += std::to_string(p) + "," + std::to_string(p) + ".0\xB0" "E,SAT " + std::to_string(p) +
                ",CCIR,Loc.Osc.: 9750 - 10600\r\n";
    std::string list;
    // The share of the heap grows with the lines, not with the bound: 4 MiB of lines show it in
    // seconds (the figure for a list at the bound itself is the same).
    const size_t wanted = size_t{4} << 20;
    const size_t lines = wanted / 60;
    list.reserve(wanted);
    for (size_t line = 0; list.size() + 80 < wanted; ++line)
        list += "Sat," + std::to_string(std::min<size_t>(line * kSatellites / lines, kSatellites - 1)) + ".0\xB0" "E," +
                std::to_string(line % 1000) + "," +
                std::to_string(10700 + line % 2000) + ",V,DVB-S,QPSK,27500,3/4,,x\r\n";
    // The harness takes the process's satellite data folders and message boxes: they come back after.
    const char* dataHome = getenv("XDG_DATA_HOME");
    const std::optional<std::string> previousDataHome = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
    const CString previousInstalled = CTextPlanDatabase::SetSatelliteDataInstalledFolder(CString());
    MessageBoxHandler previousBoxes = SetMessageBoxHandler(nullptr);
    struct Restore {
        std::function<void()> back;
        ~Restore() { back(); }
    } restore{[&] {
        CTextPlanDatabase::SetSatelliteDataInstalledFolder(previousInstalled);
        SetMessageBoxHandler(previousBoxes);
        if (previousDataHome) setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }};
    CTextDatabaseHarness harness;
    harness.Write(list, data);
    const long long fileBytes = static_cast<long long>(list.size());
    std::string().swap(list);

    CTextDatabaseHarness::CDatabase database;
    harness.Prepare(database);
    g_heldBytes = 0;
    g_peakBytes = 0;
    g_counting = true;
    int tv = 0, manual = 0, satellites = 0, rows = 0;
    const bool opened = database.OpenDatabase(TRUE);
    const bool scanned = opened && database.ScanDatabase(tv, manual, satellites);
    for (int plan = tv + manual + 1; scanned && plan <= tv + manual + satellites; ++plan)
        rows += database.GetRowCount(plan, 1);
    database.CloseDatabase(FALSE);
    g_counting = false;
    EXPECT_TRUE(scanned);
    EXPECT_EQ(satellites, kSatellites);
    EXPECT_GT(rows, 0);
    EXPECT_LE(g_peakBytes.load(), 3 * fileBytes) << "peak " << g_peakBytes.load() << " bytes for a file of "
                                                  << fileBytes;
    std::printf("a transponder list of %lld bytes: heap peak %lld bytes (%.2f times)\n", fileBytes,
                g_peakBytes.load(), static_cast<double>(g_peakBytes.load()) / static_cast<double>(fileBytes));
}

}  // namespace
#endif
