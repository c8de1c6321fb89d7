// The channel table's workbook export, read back from the saved file: the info lines and the
// header row, the titles with their units, levels in the chosen unit, the columns each record
// type leaves out, the services of COFDM channels, the cable meters' DOCSIS table and upstream
// lines; no file without info lines, and a failed save shown with the old file kept. The sheet
// bears the plan's name, which an import then reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "channels/broadcast/std_plan_test_support.h"
#include "exchange/excel_plan_io.h"
#include "exchange/workbook.h"
#include "testing/command_output.h"
#include "testing/scripted_messagebox.h"
#include "views/plans/plans_test_support.h"
#include "views/plans/program_export.h"

namespace {

// A record given as a grid, with its info lines, cable-modem lines and service details.
class CSheetRecord : public CLoggingRecord {
public:
    CSheetRecord(BYTE type, std::vector<CString> titles, std::vector<std::vector<CString>> rows)
        : CLoggingRecord(type, static_cast<int>(rows.size()), 100, static_cast<int>(titles.size())),
          m_rows(std::move(rows)) {
        m_titles = std::move(titles);
        m_cell = [this](int row, int column) { return m_rows.at(row).at(column); };
    }
    int GetInfoLine(CString& text) override {
        if (m_info.empty()) {
            text.Empty();
            return 0;
        }
        text = m_info.at(m_infoCall);
        const bool more = ++m_infoCall < static_cast<int>(m_info.size());
        if (!more) m_infoCall = 0;
        return more;
    }
    int GetInfoLineCount() override { return m_noInfo ? 0 : CLoggingRecord::GetInfoLineCount(); }
    int GetCableModemText(CString& text) override {
        text = m_modem.at(m_modemCall);
        return ++m_modemCall < static_cast<int>(m_modem.size());
    }
    // Entry's network line (mode 0) and its services "name\nLCN" (mode 1, from item 1).
    int GetCellDetail(WORD row, BYTE mode, BYTE item, CString& text, BYTE& count) override {
        text.Empty();
        if (m_details.empty()) return 0;
        const auto found = m_details.find(row);
        if (found == m_details.end()) {
            count = 0;
            return 1;
        }
        count = static_cast<BYTE>(found->second.second.size());
        if (mode == 0) text = found->second.first;
        else if (item >= 1 && item <= count) text = found->second.second[item - 1];
        return 1;
    }

    std::vector<std::vector<CString>> m_rows;
    std::vector<CString> m_info{"Customer: ACME", "Notes: roof", ""};
    bool m_noInfo = false;
    std::vector<CString> m_modem{"US 1: 40.0 dBmV", "US 2: 41.5 dBmV"};
    int m_infoCall = 0;
    int m_modemCall = 0;
    std::map<int, std::pair<CString, std::vector<CString>>> m_details;
};

class WorkbookExportTest : public GuiTest {
protected:
    void TearDown() override {
        RegisterFileManagerUnitCombo(nullptr);
        GuiTest::TearDown();
    }
    // Exports as the file manager does (a view without a window) and reads the file back.
    CWorkbookSheet Export(CSheetRecord& record, int model, int result = 1) {
        record.m_nModelCode = model;
        CProgramView view;
        EXPECT_EQ(view.ExportToExcel(Path().c_str(), &record, 1), result);
        CWorkbook book;
        if (result == 0) return CWorkbookSheet();
        EXPECT_EQ(CWorkbook::Open(Path(), book), WorkbookError::None);
        return *book.Sheet(1);
    }
    void ChooseUnit(int selection) {
        RegisterFileManagerUnitCombo([selection](int& out) {
            out = selection;
            return TRUE;
        });
    }
    std::string Path() const { return File("table.xlsx"); }
    CScriptedMessageBox m_boxes;
};

std::string Text(const CWorkbookSheet& sheet, int row, int column) { return sheet.Cell(row, column).AsText(); }

// The cells of a row from column 1 until the first empty one.
std::vector<std::string> Row(const CWorkbookSheet& sheet, int row) {
    std::vector<std::string> cells;
    for (int c = 1; sheet.Cell(row, c).kind != WorkbookCell::Kind::Empty; ++c) cells.push_back(Text(sheet, row, c));
    return cells;
}

using Cells = std::vector<std::string>;

// The three info lines fill rows 1 to 3 (the last one empty), so the header row is 5.
constexpr int kHeader = 5;

TEST_F(WorkbookExportTest, LevelsAreWrittenInTheChosenUnit) {
    struct Case {
        int unit;
        const char* title;
        const char* level;
    };
    const Case cases[] = {{1, "Level \n[dBmV]", "25.0"}, {2, "Level \n[dBm]", "-22.0"}, {0, "Level \n[dBuV]", "85.0 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        CSheetRecord record(33, {"Channel", "Level", "MER"}, {{"C21", "85.0 dBuV", "31.5 dB"}, {"C22", "<20 dBuV", "--"}});
        ChooseUnit(c.unit);
        const CWorkbookSheet sheet = Export(record, 0);
        EXPECT_EQ(Row(sheet, 1), Cells{"Customer: ACME"});
        EXPECT_EQ(Text(sheet, 2, 1), "Notes: roof");
        EXPECT_EQ(Row(sheet, kHeader), (Cells{"Channel", c.title, "MER \n[dB]"}));
        EXPECT_EQ(Row(sheet, kHeader + 1), (Cells{"C21", c.level, "31.5 "}));
        // No number to convert: the cell is written as the record wrote it, never as a level.
        EXPECT_EQ(Text(sheet, kHeader + 2, 2), c.unit == 0 ? "<20 " : "<20 dBuV");
        EXPECT_EQ(sheet.Cell(kHeader + 1, 2).kind, WorkbookCell::Kind::Text) << "values stay texts";
    }
}

TEST_F(WorkbookExportTest, WithoutAChosenUnitTheCellNamesIt) {
    CSheetRecord record(13, {" A  B  C  D ", "Level", "Temp"}, {{"x", "-3.0 dBmV", "21"}, {"y", "-4.0 dBmV", "22"}});
    const CWorkbookSheet sheet = Export(record, 0);
    EXPECT_EQ(Row(sheet, kHeader), (Cells{"A B C  D", "Level \n[dBmV]", "Temp"}));
    EXPECT_EQ(Row(sheet, kHeader + 1), (Cells{"x", "-3.0 ", "21"}));
}

TEST_F(WorkbookExportTest, EachTypeLeavesItsColumnsOutAndTheRestCloseUp) {
    struct Case {
        BYTE type;
        int model;
        int columns;
        Cells header;
    };
    const Case cases[] = {
        {21, 0, 4, {"T0", "T1", "T3"}},
        {23, 0, 10, {"T0", "T1", "T2", "T3", "T4", "T5"}},
        {27, 0, 10, {"T0", "T1", "T2", "T3", "T4", "T5"}},
        {27, 56, 10, {"T0", "T1", "T2", "T3", "T4", "T5", "T6"}},
        {11, 0, 6, {"T1", "T2", "T3"}},
        {29, 0, 4, {"T1", "T2", "T3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " model " << c.model);
        std::vector<CString> titles, cells;
        for (int k = 0; k < c.columns; ++k) {
            titles.push_back(CString(("T" + std::to_string(k)).c_str()));
            cells.push_back(CString(("v" + std::to_string(k)).c_str()));
        }
        CSheetRecord record(c.type, titles, {cells});
        const CWorkbookSheet sheet = Export(record, c.model);
        EXPECT_EQ(Row(sheet, kHeader), c.header);
        Cells values;
        for (const std::string& t : c.header) values.push_back("v" + t.substr(1));
        EXPECT_EQ(Row(sheet, kHeader + 1), values);
    }
}

// Columns of the cable meters' modem tables: 1 the kind, 8 the one the DOCSIS table leaves out.
CSheetRecord CableModemTable(bool docsis) {
    std::vector<CString> titles;
    for (int k = 0; k < 13; ++k) titles.push_back(CString(("T" + std::to_string(k)).c_str()));
    auto row = [](const char* kind, const char* first) {
        std::vector<CString> cells(13, CString("-"));
        cells[0] = first;
        cells[1] = kind;
        return cells;
    };
    return CSheetRecord(34, titles, {row("QAM", "a"), row(docsis ? " DOCSIS " : "QAM", "b"), row("VSB", "c")});
}

TEST_F(WorkbookExportTest, CableModemTableWithoutDocsisHasOneTableAndTheUpstreamLines) {
    CSheetRecord record = CableModemTable(false);
    const CWorkbookSheet sheet = Export(record, 46);
    EXPECT_EQ(Text(sheet, kHeader, 1), "T0");
    EXPECT_EQ(Text(sheet, kHeader + 3, 1), "c");
    // Two empty rows, then the heading and one line per row.
    EXPECT_EQ(Row(sheet, kHeader + 4), Cells{});
    EXPECT_EQ(Row(sheet, kHeader + 5), Cells{});
    EXPECT_EQ(Text(sheet, kHeader + 6, 1), "UPSTREAM  -  CABLE MODEM Measurements");
    EXPECT_EQ(Text(sheet, kHeader + 7, 1), "US 1: 40.0 dBmV");
    EXPECT_EQ(Text(sheet, kHeader + 8, 1), "US 2: 41.5 dBmV");
    EXPECT_EQ(sheet.UsedRowCount(), kHeader + 8);
}

TEST_F(WorkbookExportTest, CableModemTableWithDocsisHasBothTables) {
    CSheetRecord record = CableModemTable(true);
    const CWorkbookSheet sheet = Export(record, 46);
    const int last = kHeader + 3;
    EXPECT_EQ(Text(sheet, last, 1), "c");
    EXPECT_EQ(Text(sheet, last + 3, 1), "DOCSIS 3.0 RF MUX Measurements");
    const int second = last + 4;
    EXPECT_EQ(Row(sheet, second), (Cells{"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T9", "T10", "T11", "T12"}));
    EXPECT_EQ(Text(sheet, second + 1, 1), "b") << "only the DOCSIS row";
    EXPECT_EQ(Text(sheet, second + 4, 1), "UPSTREAM  -  CABLE MODEM Measurements");
    // Another model's modem table is a plain table.
    CSheetRecord other = CableModemTable(true);
    const CWorkbookSheet plain = Export(other, 56);
    EXPECT_EQ(plain.UsedRowCount(), kHeader + 3);
}

TEST_F(WorkbookExportTest, CofdmChannelsListTheirServices) {
    CSheetRecord record(33, {"Ch", "Kind", "Level"},
                        {{"C21", "COFDM", "60.0 dBuV"}, {"C22", "QAM", "61.0 dBuV"}, {"C23", " COFDM T2 ", "62.0 dBuV"}});
    record.m_details[0] = {"NET: 1234 Cell-A- Rai Way", {"Rai 1 - RAI\n1", "Rai 2 - RAI\n2"}};
    record.m_details[2] = {"NET: 77 Mux- B", {"Canale 5\n5"}};
    ChooseUnit(0);
    const CWorkbookSheet sheet = Export(record, 55);
    EXPECT_EQ(Row(sheet, kHeader),
              (Cells{"Ch", "Kind", "Level \n[dBuV]", "Network Name", "Cell ID", "Service Name - Provider Name", "LCN"}));
    EXPECT_EQ(Row(sheet, kHeader + 1), (Cells{"C21", "COFDM", "60.0 ", "Rai Way", "1234", "Rai 1 - RAI", "1"}));
    EXPECT_EQ(Row(sheet, kHeader + 2), (Cells{"C21", "COFDM", "60.0 ", "Rai Way", "1234", "Rai 2 - RAI", "2"}));
    EXPECT_EQ(Row(sheet, kHeader + 3), (Cells{"C22", "QAM", "61.0 "}));
    EXPECT_EQ(Row(sheet, kHeader + 4), (Cells{"C23", " COFDM T2 ", "62.0 ", "B", "77", "Canale 5", "5"}));
    // A model without services writes the three columns only.
    CSheetRecord plain(33, {"Ch", "Kind", "Level"}, {{"C21", "COFDM", "60.0 dBuV"}});
    plain.m_details[0] = record.m_details[0];
    EXPECT_EQ(Row(Export(plain, 57), kHeader).size(), 3u);
}

TEST_F(WorkbookExportTest, ARecordWithoutInfoLinesWritesNoFile) {
    CSheetRecord record(13, {"Ch"}, {{"1"}});
    record.m_noInfo = true;
    Export(record, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(WorkbookExportTest, AFailedSaveIsShownAndLeavesNoFile) {
    CSheetRecord record(13, {"Ch"}, {{"1"}});
    CProgramView view;
    const std::string path = File("missing/table.xlsx");
    EXPECT_EQ(view.ExportToExcel(path.c_str(), &record, 1), 0);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WorkbookExportTest, SpreadsheetReadersOpenTheWorkbook) {
    CSheetRecord record(33, {"Channel", "Level", "C/N", W1252("Temp °C")},
                        {{"C21", "85.0 dBuV", "40.1 dB", W1252("21°C")}});
    record.m_info = {W1252("Señales µ"), ""};
    ChooseUnit(1);
    Export(record, 0);
    const std::string out = CommandOutput(
        "/usr/bin/python3 -c \"import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
        "print(ascii([ws.cell(4, c).value for c in (1, 2, 3, 4)]), ascii([ws.cell(5, c).value for c in (1, 2, 3, 4)]), "
        "ascii(ws.cell(1, 1).value), ws.cell(4, 2).font.b, ws.cell(1, 1).font.b, ws.cell(5, 3).border.left.style)\" '" +
        Path() + "' 2>&1");
    EXPECT_EQ(out,
              "['Channel', 'Level \\n[dBmV]', 'C/N \\n[dB]', 'Temp \\xb0C'] ['C21', '25.0', '40.1 ', '21\\xb0C'] "
              "'Se\\xf1ales \\xb5' True True thin\n");
}

// What openpyxl reads as the title of each sheet, one a line.
std::string SheetTitles(const std::string& path) {
    return CommandOutput("/usr/bin/python3 -c \"import sys, openpyxl; print('\\n'.join(openpyxl.load_workbook("
                         "sys.argv[1]).sheetnames))\" '" + path + "' 2>&1");
}

class ImportBack : public CExcelPlanIO {
public:
    explicit ImportBack(const std::string& path) { m_strWorkbookPath = path.c_str(); }
};

struct SheetNameCase {
    const char* label;
    const char* plan;   // UTF-8; the record holds it in Windows-1252
    const char* sheet;  // the title a spreadsheet program reads
    const char* told;   // what the export says after the title, "" for nothing
};

void PrintTo(const SheetNameCase& c, std::ostream* os) { *os << c.label; }

class SheetNameTest : public WorkbookExportTest, public ::testing::WithParamInterface<SheetNameCase> {};

// A TV plan exported with File > Export is on a sheet that bears its name, a name no sheet may
// bear on the nearest one a sheet may, with one message saying what changed. Import from
// Database then lists the plan under that name and reads its channel, leaving out nothing: the
// two empty sheets a new workbook has beside it are no plans.
TEST_P(SheetNameTest, TheSheetBearsThePlansNameThroughAnImport) {
    const SheetNameCase& c = GetParam();
    CAppState app;
    CFakeInstrument instrument{40};
    app.m_pInstrument = &instrument;
    app.m_nModelCode = 40;
    app.m_strDocumentsFolder = m_folder.c_str();
    const CString name = W1252(c.plan);
    CChannel_ter_std_new plan(MakeBroad("TV", 3, 1, 1, 1, 1, 150));
    plan.SetName(name);
    plan.m_nModelCode = 40;
    Bytes entry(20, 0);
    std::copy_n("E21", 3, entry.begin() + 1);
    plan.SetFrequencies(entry.data(), 471.25, 474.0);
    plan.SetBandwidth(entry.data(), 8);
    plan.SetAudioIndex(entry.data(), 1);
    PlaceUnsorted(plan, {entry});

    CProgramView view;
    ASSERT_EQ(view.ExportToExcel(Path().c_str(), &plan, 1), 1);
    EXPECT_EQ(SheetTitles(Path()), std::string(c.sheet) + "\nSheet2\nSheet3\n");
    if (*c.told) {
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0].ToUtf8(), "The plan \"" + std::string(c.plan) + "\" is on the sheet \"" + c.sheet +
                                                   "\": " + c.told + ".");
    } else {
        EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts()[0].ToUtf8();
    }

    const size_t shown = m_boxes.Texts().size();
    ImportBack database(Path());
    ASSERT_EQ(database.OpenDatabase(TRUE), TRUE);
    int tv = 0, manual = 0, satellites = 0;
    ASSERT_EQ(database.ScanDatabase(tv, manual, satellites), TRUE);
    EXPECT_EQ(tv, 1);
    EXPECT_EQ(manual + satellites, 0);
    EXPECT_EQ(database.GetPlanName(0, 1).ToUtf8(), c.sheet);
    EXPECT_EQ(database.GetRowCount(1, 0), 1);
    EXPECT_EQ(database.GetProgramName(1, 0, FALSE), "E21");
    EXPECT_EQ(database.GetChannelFrequency(0), 471250000u);
    EXPECT_EQ(database.CloseDatabase(FALSE), TRUE);
    EXPECT_EQ(m_boxes.Texts().size(), shown) << "the import notes nothing";
}

const SheetNameCase kSheetNames[] = {
    {"Plain", "CCIR", "CCIR", ""},
    {"Accented", "Roof Ávila", "Roof Ávila", ""},
    {"SignsOfTheCodePage", "Café € 5½", "Café € 5½", ""},
    {"ColonAndSlash", "Sat: 19.2/E", "Sat_ 19.2_E", "a sheet name cannot hold \":\" or \"/\", each is \"_\""},
    {"EverySignNoSheetHolds", "a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h",
     "a sheet name cannot hold \"[\", \"]\", \":\", \"*\", \"?\", \"/\" or \"\\\", each is \"_\""},
    {"Apostrophes", "'Roof'", "_Roof_", "a sheet name cannot begin or end with \"'\", it is \"_\""},
    {"Long", "Channels of the roof antenna in Ávila", "Channels of the roof antenna in",
     "a sheet name holds at most 31 characters"},
    {"NameOfTheNextSheet", "sheet2", "sheet2 (2)", "another sheet bears the name"},
};

INSTANTIATE_TEST_SUITE_P(Names, SheetNameTest, ::testing::ValuesIn(kSheetNames),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
