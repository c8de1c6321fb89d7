// Plan databases as a spreadsheet program writes them: LibreOffice made each fixture from CSV
// (scripts/make-spreadsheet-fixtures), so a typed 5.500 is the number 5.5, a typed 27500 the
// number 27500. Each is imported for a ZV32Y as .xlsx and as .xls; the saved memory file is read
// back: every value as the technician meant it, or a line of the import log naming the sheet,
// row, cell and what was read, counted in the closing message.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "channels/broadcast/std_plan.h"
#include "channels/custom/custom_plan.h"
#include "channels/custom/custom_program.h"
#include "exchange/excel_plan_io.h"
#include "exchange/generation_test_support.h"
#include "exchange/text_plan_database.h"
#include "exchange/workbook_test_support.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "testing/isolated_profile.h"
#include "testing/prompting_app.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr int kOfficeModel = 28;

CProgram* OfficePlanNamed(CPlan_Memory& node, const char* name) {
    for (int i = 0; i < node.GetCount(); ++i) {
        auto* plan = dynamic_cast<CProgram*>(node.GetAt(i));
        if (plan && plan->GetName() == name) return plan;
        if (CProgram* found = OfficePlanNamed(*node.GetAt(i), name)) return found;
    }
    return nullptr;
}

class OfficeWorkbookTest : public WorkbookFolderTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        WorkbookFolderTest::SetUp();
        m_app.m_strDocumentsFolder = m_dir.c_str();
    }
    ~OfficeWorkbookTest() override { delete m_app.m_pInstrument; }

    std::string Fixture(const std::string& book) const {
        return std::string(KAVLO_EXCHANGE_TESTDATA "/office/") + book + "." + GetParam();
    }

    // Imports the selection of the workbook for a model (a ZV32Y unless named) and opens the memory
    // file it saved.
    void Import(const std::string& workbook, const char* selection, int model = kOfficeModel) {
        Import(workbook, selection, Path("generated.mem"), m_document, model);
    }
    void Import(const std::string& workbook, const char* selection, const std::string& saved, CMemoryDoc& document,
                int model = kOfficeModel) {
        CPromptingApp app;
        app.m_answers = {saved};
        CExcelPlanIO database;
        m_app.m_pPlanDatabase = &database;
        CDialogStandIn dialog([selection, model](CPlanDatabase& db, CString& chosen) {
            EXPECT_EQ(db.SelectModel(ModelDisplayName(model)), 0);
            chosen = selection;
            return static_cast<INT_PTR>(IDOK);
        });
        database.ImportFromDatabase(workbook.c_str());
        m_app.m_pPlanDatabase = nullptr;
        document.m_bAutoDelete = FALSE;
        ASSERT_TRUE(document.OnOpenDocument(saved.c_str()));
        m_app.m_bMemoryFileOpen = 0;
    }

    // Imports the selection of a transponder list, with the TV plan workbook beside it and the
    // satellite data that KAVLO ships, for a ZV32Y, and opens the memory file it saved.
    void ImportTransponderList(const char* list, const char* selection) {
        const CString installed = CTextPlanDatabase::SetSatelliteDataInstalledFolder(Path("installed").c_str());
        std::filesystem::create_directories(Path("installed"));
        std::filesystem::copy_file(KAVLO_SHIPPED_SATELLITE_DATA, Path("installed/Sat_data"));
        const char* dataHome = getenv("XDG_DATA_HOME");
        const std::string previousHome = dataHome ? dataHome : "";
        setenv("XDG_DATA_HOME", Path("user").c_str(), 1);
        {
            CPromptingApp app;
            app.m_answers = {Path("generated.mem")};
            CFileAnswers files({Fixture("tv_plan")});
            CTextPlanDatabase database;
            m_app.m_pPlanDatabase = &database;
            CDialogStandIn dialog([selection](CPlanDatabase& db, CString& chosen) {
                EXPECT_EQ(db.SelectModel(ModelDisplayName(kOfficeModel)), 0);
                chosen = selection;
                return static_cast<INT_PTR>(IDOK);
            });
            database.ImportFromDatabase(list);
            m_app.m_pPlanDatabase = nullptr;
        }
        CTextPlanDatabase::SetSatelliteDataInstalledFolder(installed);
        if (dataHome)
            setenv("XDG_DATA_HOME", previousHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        m_document.m_bAutoDelete = FALSE;
        ASSERT_TRUE(m_document.OnOpenDocument(Path("generated.mem").c_str()));
        m_app.m_bMemoryFileOpen = 0;
    }

    std::string Log() const { return WorkbookTestBytes(Path("db_log.txt")); }
    // The log's line for a satellite of the shipped satellite data whose name the meter shows
    // cut to 8 characters.
    std::string NameCut(int line, const std::string& name) const {
        return "Line " + std::to_string(line) + " of the satellite data \"" + Path("installed/Sat_data") + "\", \"" +
               name + "\": its name is longer than the 8 characters of a plan name on the meter; the meter shows \"" +
               name.substr(0, 8) + "\".\r\n";
    }
    CString Closing(const char* counts) const {
        return CString(counts) + " The import log \"" + Path("db_log.txt").c_str() + "\" lists each of them.";
    }

    CIsolatedProfile m_profile;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
    CMemoryDoc m_document;
};

struct OfficeChannel {
    std::string name;
    int bandwidth;
    int audio;  // 1: 5.500 MHz, 2: 6.000 MHz
    bool operator==(const OfficeChannel&) const = default;
};

void PrintTo(const OfficeChannel& c, std::ostream* os) { *os << c.name << " " << c.bandwidth << " MHz, audio " << c.audio; }

std::vector<OfficeChannel> OfficeChannels(CProgram& plan) {
    auto* channels = dynamic_cast<CStdPlanRecord*>(&plan);
    std::vector<OfficeChannel> read;
    if (!channels) return read;
    std::vector<BYTE> entry(channels->GetRecordSize());
    for (WORD i = 0; i < channels->GetCount(); ++i) {
        channels->GetRecord(i, entry.data());
        CString name;
        channels->GetEntryName(entry.data(), name);
        read.push_back({name.GetString(), channels->GetBandwidth(entry.data()), channels->GetAudioIndex(entry.data())});
    }
    return read;
}

// The TV plan typed in a spreadsheet: carriers and widths stored as numbers, one width as
// "8 MHz"; E26 has no frequency, E27 no width.
TEST_P(OfficeWorkbookTest, TvPlanTypedInASpreadsheet) {
    Import(Fixture("tv_plan"), "0T;");
    CProgram* plan = OfficePlanNamed(m_document.m_Root, "CCIR");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(OfficeChannels(*plan), (std::vector<OfficeChannel>{
                                   {"E21", 8, 1}, {"E22", 8, 1}, {"E23", 8, 1}, {"E24", 7, 2}, {"E25", 8, 1}}));
    EXPECT_EQ(Log(),
              "Sheet \"CCIR\", row 11, cell B: \"\" is not a frequency; the channel is left out.\r\n"
              "Sheet \"CCIR\", row 12, cell E: \"\" is not a bandwidth of 6, 7 or 8 MHz; the channel is left out.\r\n");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], Closing("Rows left out or read with a default: 2. Sheets left out: 0."));
}

struct OfficeProgramme {
    std::string name;
    std::string label;
    int parameter;
    int option;
    bool operator==(const OfficeProgramme&) const = default;
};

void PrintTo(const OfficeProgramme& p, std::ostream* os) {
    *os << p.name << " [" << p.label << "] parameter " << p.parameter << " option " << p.option;
}

std::vector<OfficeProgramme> OfficeProgrammes(CProgram& plan) {
    std::vector<OfficeProgramme> read;
    for (WORD i = 0; i < plan.GetCount(); ++i) {
        CustomProgram programme;
        plan.GetRecord(i, programme.Bytes());
        read.push_back({programme.Name().GetString(), programme.Channel().GetString(), programme.ParameterWord(),
                        programme.Option()});
    }
    return read;
}

// Manual plan rows typed in a spreadsheet: symbol rates in kS/s as numbers and in MS/s with a
// decimal comma, a bandwidth as a number, empty supply, DiSEqC and symbol rate cells, a
// programme beyond the meter's range, a channel its TV plan lacks, a width no meter has.
TEST_P(OfficeWorkbookTest, ManualPlanTypedInASpreadsheet) {
    Import(Fixture("manual_plan"), "0T;1M-0;");
    CProgram* plan = OfficePlanNamed(m_document.m_Root, "Custom");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(OfficeProgrammes(*plan), (std::vector<OfficeProgramme>{{"S2", "", 27500, 0x22},
                                                         {"MUX2", "", 2, 0x00},
                                                         {"Comma", "", 27500, 0x61},
                                                         {"CAB1", "S21", 6900, 0x00},
                                                         {"Empty", "", 0, 0x00},
                                                         {"E40MUX", "E40", 2, 0x00}}));
    CProgram* tv = OfficePlanNamed(m_document.m_Root, "CCIR");
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->GetCount(), 5) << "X1 at 2000 MHz is beyond the meter";
    EXPECT_EQ(Log(),
              "Sheet \"Custom\", row 12, cell F: \"\" is empty; the row takes \"OFF\", an unpowered LNB.\r\n"
              "Sheet \"Custom\", row 12, cell E: \"\" is empty; the row takes 0.\r\n"
              "Sheet \"Custom\", row 12, cell G: \"\" is empty; the row takes DiSEqC \"NONE\".\r\n"
              "Sheet \"Custom\", row 15, cell E: \"70\" is a value the meter cannot hold for that mode; the row is left "
              "out.\r\n"
              "Sheet \"Custom\", row 11, cell B: \"S21\" is not a channel of the TV plan \"CCIR\"; the programme keeps "
              "its frequency, and an edit on the meter may change it.\r\n"
              "Sheet \"Custom\", row 14, cell B: \"E40\" is not a channel of the TV plan \"CCIR\"; the programme keeps "
              "its frequency, and an edit on the meter may change it.\r\n"
              "Sheet \"CCIR\", row 11, cell B: \"2000\" lies outside 4 - 1010 MHz, the meter's range; the row is left "
              "out.\r\n"
              "Sheet \"Custom\", row 13, cell C: \"12750\" lies outside 930 - 2250 MHz, the meter's range after the "
              "LNB's oscillator; the row is left out.\r\n");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], Closing("Rows left out or read with a default: 6. Sheets left out: 0."));
}

// A transponder list typed by hand, with the TV plan workbook beside it: polarisation letters in
// either case and with blanks, one that is none, a system in lower case and with a blank after
// it, a symbol rate in MS/s.
TEST_P(OfficeWorkbookTest, TransponderListTypedByHand) {
    ImportTransponderList(KAVLO_EXCHANGE_TESTDATA "/office/odd_polarisations.txt", "0T;1S-0;");
    CProgram* plan = OfficePlanNamed(m_document.m_Root, "ASTRA 19");
    ASSERT_NE(plan, nullptr);
    // HH above 11700 MHz with two high oscillators; V and H below it; "x" unpowered.
    EXPECT_EQ(OfficeProgrammes(*plan), (std::vector<OfficeProgramme>{{"TP1", "", 27500, 0x80},
                                                         {"TP2", "", 27500, 0x20},
                                                         {"TP3", "", 27500, 0x20},
                                                         {"TP4", "", 27500, 0x00},
                                                         {"TP5", "", 27500, 0x60},
                                                         {"TP6", "", 27500, 0x60}}));
    EXPECT_EQ(Log(),
              "Sheet \"CCIR\", row 11, cell B: \"\" is not a frequency; the channel is left out.\r\n"
              "Sheet \"CCIR\", row 12, cell E: \"\" is not a bandwidth of 6, 7 or 8 MHz; the channel is left out.\r\n" +
                  NameCut(17, "ASTRA 19.2E") +
                  "Line \"Astra,19.2\xC2\xB0" "E,4,11200,x,DVB-S,QPSK,27500,3/4,,x\", field 5: \"x\" is not a polarisation "
                  "(V, H, R or L); the transponder takes \"OFF\", an unpowered LNB.\r\n");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 3. Sheets left out: 0. Names changed to fit the meter: 1."));
}


// 230 transponders of 19.2°E, saved as CSV by LibreOffice: the satellite fills the meter's 200
// positions, and transponders 201 to 230 are each a line of the log, counted in the message.
TEST_P(OfficeWorkbookTest, TransponderListLongerThanTheMetersPositions) {
    ImportTransponderList(KAVLO_EXCHANGE_TESTDATA "/office/transponders_230.txt", "0T;1S-0;");
    CProgram* plan = OfficePlanNamed(m_document.m_Root, "ASTRA 19");
    ASSERT_NE(plan, nullptr);
    std::vector<OfficeProgramme> programmes;
    // Odd transponders V, even ones H; 11700 MHz (the 200th) is the high band's, "HH (18V-22KHz)".
    for (int k = 1; k <= 200; ++k)
        programmes.push_back({"TP" + std::to_string(k), "", 27500, k == 200 ? 0x80 : k % 2 ? 0x20 : 0x60});
    EXPECT_EQ(OfficeProgrammes(*plan), programmes);
    std::string log =
        "Sheet \"CCIR\", row 11, cell B: \"\" is not a frequency; the channel is left out.\r\n"
        "Sheet \"CCIR\", row 12, cell E: \"\" is not a bandwidth of 6, 7 or 8 MHz; the channel is left out.\r\n" +
        NameCut(17, "ASTRA 19.2E");
    for (int k = 201; k <= 230; ++k) {
        const std::string frequency = std::to_string(10700 + 5 * k);
        log += "Line \"Astra 1KR,19.2\xC2\xB0" "E," + std::to_string(k) + "," + frequency + "," + (k % 2 ? "V" : "H") +
               ",DVB-S,QPSK,27500,3/4,,list\", field 4: \"" + frequency +
               "\" comes after the 200 programmes that a plan of this meter holds; the row is left out.\r\n";
    }
    EXPECT_EQ(Log(), log);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 32. Sheets left out: 0. Names changed to fit the meter: 1."));
}

// Transponders saved by LibreOffice with every text field quoted, names holding commas and
// quotes, a label holding a comma: every one is read, none is asked about as a new position.
TEST_P(OfficeWorkbookTest, TransponderListWithQuotedFields) {
    ImportTransponderList(KAVLO_EXCHANGE_TESTDATA "/office/quoted_list.txt", "0T;1S-0;2S-0;");
    CProgram* astra = OfficePlanNamed(m_document.m_Root, "ASTRA 19");
    CProgram* hotBird = OfficePlanNamed(m_document.m_Root, "HOTBIRD ");
    ASSERT_NE(astra, nullptr);
    ASSERT_NE(hotBird, nullptr);
    EXPECT_EQ(OfficeProgrammes(*astra), (std::vector<OfficeProgramme>{
                                            {"TP1", "", 27500, 0x20}, {"TP2", "", 22000, 0x60}, {"AB,C", "", 27500, 0x20}}));
    EXPECT_EQ(OfficeProgrammes(*hotBird), (std::vector<OfficeProgramme>{{"TP4", "", 27500, 0x20}}));
    EXPECT_EQ(Log(),
              "Sheet \"CCIR\", row 11, cell B: \"\" is not a frequency; the channel is left out.\r\n"
              "Sheet \"CCIR\", row 12, cell E: \"\" is not a bandwidth of 6, 7 or 8 MHz; the channel is left out.\r\n" +
                  NameCut(17, "ASTRA 19.2E") + NameCut(15, "HOTBIRD 13E"));
    ASSERT_EQ(m_boxes.Texts().size(), 1u) << "no question about a position; only the closing message";
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 2. Sheets left out: 0. Names changed to fit the meter: 2."));
}

// Formula cells read by the values the spreadsheet computed (frequencies from sums, a label that
// is a formula giving an empty text), and the same workbook with the results pasted as values
// (the label then an empty text, which the legacy library opens without a handle).
TEST_P(OfficeWorkbookTest, FormulaCellsAndEmptyTextsReadByTheirValues) {
    for (const char* book : {"formulas", "empty_text"}) {
        SCOPED_TRACE(book);
        class Opening : public CExcelPlanIO {
        public:
            explicit Opening(const char* path) { m_strWorkbookPath = path; }
        } database(Fixture(book).c_str());
        ASSERT_EQ(database.OpenDatabase(TRUE), TRUE);
        int tv = 0, manual = 0, satellites = 0;
        ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
        ASSERT_EQ(tv, 1);
        ASSERT_EQ(manual, 1);
        database.SelectPlan(1);
        EXPECT_EQ(database.GetChannelFrequency(1), 479250000u) << "=B6+8";
        EXPECT_EQ(database.GetChannelEndFrequency(0), 478000000u) << "=B6+6.75";
        EXPECT_EQ(database.GetChannelEndFrequency(1), 486000000u) << "=B7+6.75";
        database.SelectPlan(2);
        EXPECT_EQ(database.GetIntermediateFrequency(2, 0, FALSE, FALSE), 3060000u) << "=300+6";
        EXPECT_EQ(database.GetChannelLabel(2, 1), "");
        EXPECT_EQ(database.GetProgramKind(2, 1), "QPSK") << "the row is read";
        // The formulas are read whole; the one name longer than the meter's field is noted.
        EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
                  "Sheet \"Custom\", row 9, cell I: \"EmptyText\" is longer than the 8 characters of a programme "
                  "name on the meter; the meter shows \"EmptyTex\".\r\n");
        database.CloseDatabase(FALSE);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0], Closing("Rows left out or read with a default: 0. Sheets left out: 0. Names "
                                              "changed to fit the meter: 1."));
        m_boxes.Clear();
    }
}

// Every plan of a memory file, by name, with the bytes of each of its entries.
void CollectPlans(CPlan_Memory& node, std::map<std::string, std::vector<std::vector<BYTE>>>& plans) {
    for (int i = 0; i < node.GetCount(); ++i) {
        if (auto* plan = dynamic_cast<CProgram*>(node.GetAt(i))) {
            std::vector<std::vector<BYTE>>& entries = plans[plan->GetName().GetString()];
            for (WORD r = 0; r < plan->GetCount(); ++r) {
                entries.emplace_back(plan->GetRecordSize());
                plan->GetRecord(r, entries.back().data());
            }
        }
        CollectPlans(*node.GetAt(i), plans);
    }
}

// The whole round trip a technician makes: a memory file generated from a spreadsheet's
// workbook, its plans exported to a database workbook, that workbook generated again: the second
// memory file holds the same plans, entry for entry (names, labels, frequencies, parameters),
// also the programme kept without a symbol rate, which the export writes as 0.
TEST_P(OfficeWorkbookTest, AMemoryPlanExportedAndGeneratedAgainKeepsEveryPlanAndName) {
    Import(Fixture("manual_plan"), "0T;1M-0;");
    std::map<std::string, std::vector<std::vector<BYTE>>> first;
    CollectPlans(m_document.m_Root, first);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(first["Custom"].size(), 6u);

    const std::string exported = Path("exported.xlsx");
    {
        CExcelPlanIO database;
        m_app.m_pPlanDatabase = &database;
        ASSERT_EQ(database.StartExport(exported.c_str()), TRUE);
        ASSERT_EQ(database.OpenDatabase(FALSE), TRUE);
        m_document.m_Root.ExportToDatabase();
        database.CloseDatabase(TRUE);
        m_app.m_pPlanDatabase = nullptr;
    }
    m_boxes.Clear();
    CMemoryDoc again;
    Import(exported, "0T;1M-0;", Path("again.mem"), again);
    std::map<std::string, std::vector<std::vector<BYTE>>> second;
    CollectPlans(again.m_Root, second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Log(),
              "Sheet \"Custom\", row 12, cell E: \"0.000  MS/s\" is no symbol rate; the row takes 0.\r\n"
              "Sheet \"Custom\", row 11, cell B: \"S21\" is not a channel of the TV plan \"CCIR\"; the programme keeps "
              "its frequency, and an edit on the meter may change it.\r\n"
              "Sheet \"Custom\", row 13, cell B: \"E40\" is not a channel of the TV plan \"CCIR\"; the programme keeps "
              "its frequency, and an edit on the meter may change it.\r\n");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], Closing("Rows left out or read with a default: 3. Sheets left out: 0."));
}

// Plans longer than the meter's positions: a TV plan of 210 channels and a manual plan of 230
// programmes (channel k at 50 + 3.5 k MHz, programme k at 100 + 2 k MHz) fill the ZV32Y's 200
// positions each; every row after them is a line of the log and counted in the closing message.
// The channels were typed 001, 002, ..., which LibreOffice keeps as the numbers 1, 2, ...
TEST_P(OfficeWorkbookTest, RowsBeyondTheMetersPositionsAreNamedAndCounted) {
    Import(Fixture("long_plans"), "0T;1M-0;");
    CProgram* tv = OfficePlanNamed(m_document.m_Root, "TV210");
    CProgram* manual = OfficePlanNamed(m_document.m_Root, "Manual23");
    ASSERT_NE(tv, nullptr);
    ASSERT_NE(manual, nullptr);
    std::vector<OfficeChannel> channels;
    std::vector<OfficeProgramme> programmes;
    char name[16];
    for (int k = 1; k <= 200; ++k) {
        channels.push_back({std::to_string(k), 8, 1});
        std::snprintf(name, sizeof name, "M%03d", k);
        programmes.push_back({name, "", 2, 0});
    }
    EXPECT_EQ(OfficeChannels(*tv), channels);
    EXPECT_EQ(OfficeProgrammes(*manual), programmes);
    std::string log;
    for (int k = 201; k <= 210; ++k) {
        std::snprintf(name, sizeof name, "%g", 50 + 3.5 * k);
        log += "Sheet \"TV210\", row " + std::to_string(k + 5) + ", cell B: \"" + name +
               "\" comes after the 200 channels that a plan of this meter holds; the row is left out.\r\n";
    }
    log = "Sheet 2, \"Manual230\": its name is longer than the 8 characters of a plan name on the meter; the meter "
          "shows \"Manual23\".\r\n" + log;
    for (int k = 201; k <= 230; ++k)
        log += "Sheet \"Manual230\", row " + std::to_string(k + 7) + ", cell C: \"" + std::to_string(100 + 2 * k) +
               "\" comes after the 200 programmes that a plan of this meter holds; the row is left out.\r\n";
    EXPECT_EQ(Log(), log);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 40. Sheets left out: 0. Names changed to fit the meter: 1."));
}

// 150 channels (typed 001 to 150, numbers to LibreOffice), 100 empty rows, 10 channels: the empty
// rows take no position, and every channel reaches the meter without a word.
TEST_P(OfficeWorkbookTest, EmptyRowsTakeNoPosition) {
    Import(Fixture("gap"), "0T;");
    CProgram* plan = OfficePlanNamed(m_document.m_Root, "GAP");
    ASSERT_NE(plan, nullptr);
    std::vector<OfficeChannel> channels;
    char name[16];
    for (int k = 1; k <= 160; ++k) {
        std::snprintf(name, sizeof name, "H%02d", k - 150);
        channels.push_back({k <= 150 ? std::to_string(k) : std::string(name), 8, 1});
    }
    EXPECT_EQ(OfficeChannels(*plan), channels);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Cells that are not plain values, as LibreOffice wrote them: a blank sound carrier takes the
// carrier an empty cell means; a date in a name cell is the text the cell shows; an error is its
// text ("#DIV/0!"); a name merged over two rows names both; blanks around a name are no part of
// it; a name longer than the meter's field is cut and noted, with the row it then equals; modes,
// standards, supplies and FEC texts typed in another case and with other blanks read as written.
TEST_P(OfficeWorkbookTest, CellsThatAreNotPlainValues) {
    const bool xlsx = std::string(GetParam()) == "xlsx";
    // The legacy file's reader gives a date as the ISO date it stands for.
    const std::string date = xlsx ? "03.01.26" : "2026-01-03";
    Import(Fixture("odd_cells"), "0T;1M-0;");
    CProgram* tv = OfficePlanNamed(m_document.m_Root, "Odd TV");
    CProgram* manual = OfficePlanNamed(m_document.m_Root, "Odd Manu");
    ASSERT_NE(tv, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(OfficeChannels(*tv), (std::vector<OfficeChannel>{{"E21", 8, 1},
                                                               {date.substr(0, 3), 8, 1},
                                                               {"#DI", 8, 1},
                                                               {"E24", 8, 1},
                                                               {"C10", 8, 1},
                                                               {"C10", 8, 1}}));
    EXPECT_EQ(OfficeProgrammes(*manual), (std::vector<OfficeProgramme>{{"MUX Caf\xE9", "E24", 2, 0x00},
                                                                       {"MUX Caf\xE9", "E24", 2, 0x00},
                                                                       {"Lower", "E21", 2, 0x00},
                                                                       {"Sat & <1", "", 27500, 0x20},
                                                                       {"Long Nam", "C10", 2, 0x00}}));
    EXPECT_EQ(Log(),
              "Sheet \"Odd TV\", row 6, cell C: \"\" is empty; the channel takes the sound carrier 5.500 MHz.\r\n"
              "Sheet \"Odd TV\", row 12, cell B: \"#DIV/0!\" is not a frequency; the channel is left out.\r\n"
              "Sheet \"Odd TV\", row 7, cell A: \"" + date + "\" is longer than the 3 characters of a channel name on "
              "the meter; the meter shows \"" + date.substr(0, 3) + "\".\r\n"
              "Sheet \"Odd TV\", row 8, cell A: \"#DIV/0!\" is longer than the 3 characters of a channel name on the "
              "meter; the meter shows \"#DI\".\r\n"
              "Sheet \"Odd TV\", row 10, cell A: \"C100\" is longer than the 3 characters of a channel name on the "
              "meter; the meter shows \"C10\", the name of row 11 too.\r\n"
              "Sheet \"Odd Manual\", row 11, cell I: \"Sat & <1>\" is longer than the 8 characters of a programme name "
              "on the meter; the meter shows \"Sat & <1\".\r\n"
              "Sheet \"Odd Manual\", row 12, cell I: \"Long Name Here\" is longer than the 8 characters of a programme "
              "name on the meter; the meter shows \"Long Nam\".\r\n"
              "Sheet 2, \"Odd Manual\": its name is longer than the 8 characters of a plan name on the meter; the meter "
              "shows \"Odd Manu\".\r\n");
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 2. Sheets left out: 0. Names changed to fit the meter: 6."));
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeWorkbookTest, ::testing::Values("xlsx", "xls"));

// Sheets named outside Windows-1252: matched by their own names, every name changed to fit the
// meter a line of the log.
class OfficeCyrillicTest : public OfficeWorkbookTest {};

TEST_P(OfficeCyrillicTest, PlansAreMatchedByTheirOwnNames) {
    class Selecting : public CExcelPlanIO {
    public:
        void Select(std::vector<int> plans) {
            m_tvPlanSelection.fill(-1);
            for (size_t i = 0; i < plans.size(); ++i) m_tvPlanSelection[i] = plans[i];
        }
        void SetPath(const std::string& path) { m_strWorkbookPath = path.c_str(); }
    } selecting;
    selecting.SetPath(Fixture("cyrillic"));
    ASSERT_EQ(selecting.OpenDatabase(TRUE), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_EQ(selecting.ScanDatabase(tv, manual, satellites), TRUE);
    ASSERT_EQ(tv, 2);
    ASSERT_EQ(manual, 1);
    selecting.Select({0, 1});
    BYTE sound = 0, audio = 0, standard = 0, position = 0;
    selecting.SelectPlan(3);
    selecting.FindMatchingTvPlan(3, sound, audio, standard, position);
    EXPECT_EQ(standard, 2) << "SECAM: the plan of \"Standard: Ж-TV\"";
    EXPECT_EQ(position, 1);
    EXPECT_EQ(sound, 3);
    EXPECT_EQ(audio, 3);
    // The log is UTF-8: every name as the workbook holds it, and as the meter shows it.
    EXPECT_EQ(Log(),
              "Sheet \"Ж-TV\", row 6, cell A: \"Ж21\" holds characters the meter cannot show; they are written as "
              "\"?\".\r\n"
              "Sheet \"Москва\", row 8, cell B: \"Ж21\" holds characters the meter cannot show; they are written as "
              "\"?\".\r\n"
              "Sheet \"Москва\", row 8, cell I: \"Первый\" holds characters the meter cannot show; they are written as "
              "\"?\".\r\n"
              "Sheet 1, \"Д-TV\": its name holds characters the meter cannot show; the meter shows \"?-TV\".\r\n"
              "Sheet 2, \"Ж-TV\": its name holds characters the meter cannot show; the meter shows \"?-TV\".\r\n"
              "Sheet 3, \"Москва\": its name holds characters the meter cannot show; the meter shows \"??????\".\r\n");
    selecting.CloseDatabase(FALSE);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              Closing("Rows left out or read with a default: 2. Sheets left out: 0. Names changed to fit the meter: 3."));
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeCyrillicTest, ::testing::Values("xlsx", "xls"));

}  // namespace

// The list of a generated plan shows what the meter's list shows, from the programmes as stored:
// on the ZV32Y and XW families a name only for satellite programmes and no Type for COFDM, while
// the stored name is kept whole for Modify and the workbook; while a database exchange runs, the
// Type cell gives every programme's standard.
struct ListedProgramme {
    const char* family;
    int model;
};

class GeneratedPlanListTest : public OfficeWorkbookTest {};

TEST_P(GeneratedPlanListTest, ListCellsShowWhatTheMetersListShows) {
    constexpr int kTypeColumn = 4, kNameColumn = 9;
    const ListedProgramme cases[] = {{"ZV32Y", 28}, {"XW7+", 45}};
    for (const ListedProgramme& c : cases) {
        SCOPED_TRACE(c.family);
        CMemoryDoc document;
        Import(Fixture("odd_cells"), "0T;1M-0;", Path(std::string(c.family) + ".mem"), document, c.model);
        auto* manual = dynamic_cast<CCustomPlanRecord*>(OfficePlanNamed(document.m_Root, "Odd Manu"));
        ASSERT_NE(manual, nullptr);
        ASSERT_EQ(manual->GetCount(), 5);
        auto cell = [&](WORD row, int column) {
            CString text;
            EXPECT_EQ(manual->GetCellText(row, column, text), 1);
            return std::string(text.GetString());
        };
        // Row 1: COFDM "MUX Café"; row 4: QPSK "Sat & <1".
        EXPECT_EQ(cell(0, 1), "COFDM");
        EXPECT_EQ(cell(0, kNameColumn), "");
        EXPECT_EQ(cell(0, kTypeColumn), "");
        EXPECT_EQ(cell(3, 1), "QPSK");
        EXPECT_EQ(cell(3, kNameColumn), "Sat & <1");
        EXPECT_EQ(cell(3, kTypeColumn), "DVB");
        CString workbookName;
        ASSERT_EQ(manual->GetWorkbookCellText(0, kNameColumn, workbookName), 1);
        EXPECT_EQ(workbookName, "MUX Caf\xE9");
        CExcelPlanIO database;
        m_app.m_pPlanDatabase = &database;
        const std::string exchanged = cell(0, kTypeColumn);
        m_app.m_pPlanDatabase = nullptr;
        EXPECT_EQ(exchanged, "64 QAM 8K");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, GeneratedPlanListTest, ::testing::Values("xlsx", "xls"));
