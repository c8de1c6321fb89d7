/*
 * Fills a report with known readings, has it saved as a workbook and checks the saved cells
 * against tables worked out by hand. FillReport is the common starting point; a test may then
 * change counts, flags or texts before the save. The main check reads the file with the program's
 * own reader and with openpyxl run by python3, so a mistake shared by writer and reader still
 * shows. Other tests cover characters outside ASCII, saves that fail and the file name's
 * extension.
 */
#include "reports/zel_workbook.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exchange/workbook.h"
#include "exchange/workbook_test_support.h"
#include "testing/command_output.h"

namespace {

// The position decides the cell: entries 0 to 6 go to A3, E3, I3, M3, Q3, U3 and Y3, 7 and 8 to E4
// and R4, and 9 to 11 to C29, J29 and P29.
const ZelNotes kNotes = {"Crystal Palace", "Mendip",      "Sutton Coldfield", "Wrotham",    "Bilsdale",  "28.2E",
                         "19.2E",          "A. Engineer", "1 High Street",    "15/12/2026", "B. Fitter", "ZEL Ltd"};

void SetTv(ZelTvEntry& e, const char* channel, const char* frequency, const char* level, const char* cn = "") {
    e.channel.Set(channel);
    e.frequency.Set(frequency);
    e.level.Set(level);
    e.cn.Set(cn);
}
void SetDigital(ZelDigitalEntry& e, const char* name, const char* frequency, const char* level, const char* cnMer,
                const char* ber) {
    e.name.Set(name);
    e.frequency.Set(frequency);
    e.level.Set(level);
    e.cnMer.Set(cnMer);
    e.ber.Set(ber);
}

// Both steps done with headend loggers: two analog channels, FM, DAB, one COFDM multiplex and one
// programme in each satellite band; two terrestrial flats and one satellite flat.
void FillReport(CZelReportData& d) {
    // The off-air readings are wanted in rows 10 to 12 and the launch readings in rows 13 to 15;
    // the numbers differ, 72.4 against 70.5 for C21, so that a swap would show.
    ZelTestPoint& off = d.m_offAir;
    ZelTestPoint& launch = d.m_launch;
    off.analogCount = launch.analogCount = 2;
    off.fmCount = launch.fmCount = 1;
    off.dabCount = launch.dabCount = 1;
    off.cofdmCount = launch.cofdmCount = 1;
    off.lowBandCount = launch.lowBandCount = 1;
    off.highBandCount = launch.highBandCount = 1;
    SetTv(off.tv[0], "C21", "471.25", "72.4", "48.5");
    SetTv(off.tv[1], "C24", "495.25", "<25.0", ">50");
    // FM and DAB sit at places 5 and 6 although there are just two analog channels. The place
    // gives the column counted from C: 5 is H and 6 is I, so E8 stays empty.
    SetTv(off.tv[5], "FM", " 98.50", "60.5");
    SetTv(off.tv[6], "12C", "227.36", "50.25");
    SetDigital(off.cofdm[0], "C48", "690.00", "55.3", "31.2", "1.0E-8");
    // The line break belongs to the text: R8 must hold "1428.0" and "13V" in one cell. The dashes
    // are wanted as text in R11, while the launch side's 11.5 becomes a number in R14.
    SetDigital(off.lowBand[0], "TVE", "1428.0\n13V", "63.1", "----", "2.0E-5");
    SetDigital(off.highBand[0], "SKY", "1510.0\n18V", "57.0", "9.5", "1.0E-7");
    SetTv(launch.tv[0], "C21", "471.25", "70.5", "47.25");
    SetTv(launch.tv[1], "C24", "495.25", ">125.0", "<0");
    SetTv(launch.tv[5], "FM", " 98.50", "59.5");
    SetTv(launch.tv[6], "12C", "227.36", "49.5");
    SetDigital(launch.cofdm[0], "C48", "690.00", "54.5", "-", "2.0E-8");
    SetDigital(launch.lowBand[0], "TVE", "1428.0\n13V", "62.5", "11.5", "3.0E-5");
    SetDigital(launch.highBand[0], "SKY", "1510.0\n18V", "56.5", "9.25", "1.0E-6");
    d.m_terrestrialHeadendValid = d.m_satelliteHeadendValid = 1;
    d.m_terrestrialFlatCount = 2;
    d.m_satelliteFlatCount = 1;
    ZelFlatLevels& f = d.m_flats;
    // The first index is the flat, the second the place in the tv array: [1][5] is the FM level of
    // the second flat and is wanted in H18, as the flats start at row 17.
    f.terrestrial[0][0].Set("65.5");
    f.terrestrial[0][1].Set("66.5");
    f.terrestrial[0][5].Set("58.5");
    f.terrestrial[0][6].Set("47.5");
    f.cofdm[0][0].Set("52.5");
    f.terrestrial[1][0].Set("<25.0");
    f.terrestrial[1][1].Set("61.5");
    f.terrestrial[1][5].Set("57.5");
    f.terrestrial[1][6].Set("46.5");
    f.cofdm[1][0].Set("51.5");
    f.lowBand[0][0].Set("64.5");
    f.highBand[0][0].Set("58.25");
    f.lowBand[1][0].Set("99.5");  // beyond the satellite flat count: not written
}

// A cell as both readers are asked for it: "t:" and the text, "n:" and the number, "-" empty.
struct Expected {
    const char* cell;
    const char* value;
};

// Computed by hand from the data above: texts stay texts, levels are numbers ("<25.0" and the
// other range texts read 0), a C/N-MER starting with a dash stays text, a BER is always text.
const Expected kFilled[] = {
    {"A3", "t:Crystal Palace"}, {"E3", "t:Mendip"},  {"I3", "t:Sutton Coldfield"}, {"M3", "t:Wrotham"},
    {"Q3", "t:Bilsdale"},       {"U3", "t:28.2E"},   {"Y3", "t:19.2E"},            {"E4", "t:A. Engineer"},
    {"R4", "t:1 High Street"},  {"C29", "t:15/12/2026"}, {"J29", "t:B. Fitter"},   {"P29", "t:ZEL Ltd"},
    {"C8", "t:471.25"},  {"C9", "t:C21"},  {"D8", "t:495.25"}, {"D9", "t:C24"},  {"E8", "-"},   {"H8", "-"},
    {"C10", "n:72.4"},   {"C11", "n:48.5"}, {"C12", "-"},      {"C13", "n:70.5"}, {"C14", "n:47.25"}, {"C15", "-"},
    {"D10", "n:0"},      {"D11", "n:0"},   {"D13", "n:0"},     {"D14", "n:0"},
    {"H10", "n:60.5"},   {"H13", "n:59.5"}, {"I10", "n:50.25"}, {"I13", "n:49.5"}, {"J10", "-"},
    {"K8", "t:690.00"},  {"K9", "t:C48"},  {"K10", "n:55.3"},  {"K11", "n:31.2"}, {"K12", "t:1.0E-8"},
    {"K13", "n:54.5"},   {"K14", "t:-"},   {"K15", "t:2.0E-8"}, {"L8", "-"},
    {"R8", "t:1428.0\n13V"}, {"R9", "t:TVE"}, {"R10", "n:63.1"}, {"R11", "t:----"}, {"R12", "t:2.0E-5"},
    {"R13", "n:62.5"},   {"R14", "n:11.5"}, {"R15", "t:3.0E-5"},
    {"W8", "t:1510.0\n18V"}, {"W9", "t:SKY"}, {"W10", "n:57"}, {"W11", "n:9.5"}, {"W12", "t:1.0E-7"},
    {"W13", "n:56.5"},   {"W14", "n:9.25"}, {"W15", "t:1.0E-6"},
    {"C17", "n:65.5"},   {"D17", "n:66.5"}, {"H17", "n:58.5"}, {"I17", "n:47.5"}, {"K17", "n:52.5"},
    {"C18", "n:0"},      {"D18", "n:61.5"}, {"H18", "n:57.5"}, {"I18", "n:46.5"}, {"K18", "n:51.5"},
    {"R17", "n:64.5"},   {"W17", "n:58.25"}, {"R18", "-"},     {"C19", "-"},
};

// Without headend data nor a satellite step: the channel list and the flats only.
const Expected kFlatsOnly[] = {
    {"C8", "t:471.25"}, {"C9", "t:C21"}, {"C10", "-"}, {"C13", "-"}, {"H10", "-"}, {"K10", "-"}, {"K15", "-"},
    {"C17", "n:65.5"},  {"K18", "n:51.5"}, {"R8", "-"}, {"R9", "-"}, {"W8", "-"}, {"R17", "-"}, {"W17", "-"},
};

// The texts must match what d() in the Python script prints, since one table serves both readers:
// a cell holding 57.0 reads "n:57" in either.
std::string Describe(const WorkbookCell& c) {
    switch (c.kind) {
        case WorkbookCell::Kind::Empty: return "-";
        case WorkbookCell::Kind::Text: return "t:" + c.text;
        case WorkbookCell::Kind::Number: return "n:" + c.AsText();
    }
    return "?";
}

// Both take one column letter: "C29" gives row 29 and column 3. With two letters atoi would start
// on a letter and give row 0.
int Row(const char* cell) { return std::atoi(cell + 1); }
int Column(const char* cell) { return cell[0] - 'A' + 1; }

class ZelWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the folder's name
        // over the X's.
        char pattern[] = "/tmp/kavlo_zel_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Reads the cells back with our reader and with openpyxl, and compares both with the table.
    void ExpectCells(const std::string& path, std::span<const Expected> cells) {
        CWorkbook book;
        ASSERT_EQ(CWorkbook::Open(path, book), WorkbookError::None);
        ASSERT_EQ(book.Sheet(1)->Name(), "Report");
        std::string names, wanted;
        for (const Expected& e : cells) {
            EXPECT_EQ(Describe(book.Sheet(1)->Cell(Row(e.cell), Column(e.cell))), e.value) << e.cell;
            names += std::string(e.cell) + " ";
            wanted += std::string(e.cell) + "=" + e.value + "|";
        }
        // %g prints up to six significant digits and drops trailing zeros, so 58.25 stays as it is
        // and 57.0 becomes 57; a longer number in the tables would not match.
        const std::string script =
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1]); ws = wb.worksheets[0]\n"
            "def d(v):\n"
            "  if v is None: return '-'\n"
            "  if isinstance(v, str): return 't:' + v\n"
            "  return 'n:%g' % v\n"
            "print(ws.title, end=' ')\n"
            "print(''.join(c + '=' + d(ws[c].value) + '|' for c in sys.argv[2].split()), end='')\n";
        // The script holds single quotes, which would end the quoting of a shell argument, so
        // Python gets it as a file.
        const std::string scriptPath = (m_folder / "read.py").string();
        FILE* f = fopen(scriptPath.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(script.c_str(), f);
        fclose(f);
        // With standard error joined in, a Python failure such as a missing module appears in the
        // text compared instead of getting lost.
        EXPECT_EQ(CommandOutput("/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + names + "' 2>&1"),
                  "Report " + wanted);
    }

    std::filesystem::path m_folder;
};

TEST_F(ZelWorkbookTest, TheSavedWorkbookHoldsNotesAndMeasurementsWhereTheFormPlacesThem) {
    CZelReportData data;
    FillReport(data);
    const std::string path = (m_folder / "report.xlsx").string();
    ASSERT_TRUE(WriteZelWorkbook(data, kNotes, path));
    ExpectCells(path, kFilled);
}

TEST_F(ZelWorkbookTest, WithoutHeadendLoggersOnlyTheChannelsAndFlatsAreFilled) {
    CZelReportData data;
    FillReport(data);
    data.m_terrestrialHeadendValid = 0;
    data.m_satelliteHeadendValid = 0;
    // Just the off-air counts are cleared. The launch counts stay at 1 and the band readings stay
    // in place, yet R8, R9 and W8 are wanted empty.
    data.m_offAir.lowBandCount = data.m_offAir.highBandCount = 0;
    data.m_satelliteFlatCount = 0;
    const std::string path = (m_folder / "flats.xlsx").string();
    ASSERT_TRUE(WriteZelWorkbook(data, kNotes, path));
    ExpectCells(path, kFlatsOnly);
}

// Texts that users and meters have: the notes as typed (UTF-8, any character), channel and
// programme names as the meter stores them (Windows-1252). Each reads back in openpyxl as the
// characters given, and every part of the file is well-formed XML.
struct ZelTextRow {
    const char* cell;
    std::string read;  // UTF-8
};
// Order matters: the first seven rows are copied into notes 0 to 6, whose cells they name, and the
// last three repeat the names put into the report data. Ж does not exist in Windows-1252, so it
// would be lost if the notes passed through that code page.
const ZelTextRow kZelTexts[] = {
    {"A3", "é"},
    {"E3", "£5"},
    {"I3", "€ 12"},
    {"M3", "Jörg & <Co> \"Sons\" 'Ltd'"},
    {"Q3", "Ж"},
    {"U3", "Tab\tseparated"},
    {"Y3", "'Quoted' start"},
    {"C9", "C£"},
    {"R9", "Télé €"},
    {"W9", "A&<\"'"},
};

TEST_F(ZelWorkbookTest, TextsOutsideAsciiReadBackInOpenpyxlAsGiven) {
    CZelReportData data;
    FillReport(data);
    // £ is the byte A3 in Windows-1252 and C2 A3 in UTF-8, so C9 must come back as 43c2a3.
    data.m_offAir.tv[0].channel.Set(W1252("C£"));
    data.m_offAir.lowBand[0].name.Set(W1252("Télé €"));
    data.m_offAir.highBand[0].name.Set("A&<\"'");
    ZelNotes notes = kNotes;
    for (size_t k = 0; k < 7; ++k) notes[k] = kZelTexts[k].read;
    const std::string path = (m_folder / "texts.xlsx").string();
    ASSERT_TRUE(WriteZelWorkbook(data, notes, path));
    EXPECT_EQ(WorkbookPartsLint(path, (m_folder / "parts").string()), "");

    std::string cells, wanted;
    for (const ZelTextRow& row : kZelTexts) {
        cells += std::string(row.cell) + " ";
        // The unsigned type matters: where char is signed, C2 would widen to ffffffc2 and the
        // three-byte buffer would keep "ff".
        for (unsigned char c : row.read) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02x", c);
            wanted += pair;
        }
        wanted += "\n";
    }
    // Comparing hex keeps the result free of the encoding Python picks for its output. The script
    // uses double quotes since the shell's single quotes enclose it.
    EXPECT_EQ(CommandOutput("/usr/bin/python3 -c 'import sys, openpyxl\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "for c in sys.argv[2].split(): print(ws[c].value.encode(\"utf-8\").hex())' '" +
                            path + "' '" + cells + "' 2>&1"),
              wanted);
}

// A new workbook that cannot be written leaves the one saved before as it was.
TEST_F(ZelWorkbookTest, AFailedOverwriteKeepsThePreviousWorkbook) {
    CZelReportData data;
    FillReport(data);
    const std::string path = (m_folder / "report.xlsx").string();
    ASSERT_TRUE(WriteZelWorkbook(data, kNotes, path));
    const auto before = std::filesystem::file_size(path);
    ZelNotes huge = kNotes;
    huge[0] = std::string(40000, 'x');  // more than a cell holds
    EXPECT_FALSE(WriteZelWorkbook(data, huge, path));
    // An equal size could still hide changed content, so the cells are read again as well.
    EXPECT_EQ(std::filesystem::file_size(path), before);
    ExpectCells(path, kFilled);
}

TEST_F(ZelWorkbookTest, AFailedSaveIsReportedAndWritesNothing) {
    CZelReportData data;
    const std::string path = (m_folder / "missing" / "report.xlsx").string();
    EXPECT_FALSE(WriteZelWorkbook(data, kNotes, path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An extension needs its dot: "xlsx" becomes "xlsx.xlsx", while "/tmp/x.XLSX" is kept with its
// capitals. What counts is the end of the name, so ".xlsx.bak" gets another ".xlsx".
TEST(ZelReportPathTest, TheExtensionIsAppendedOnlyWhenMissing) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/x", "/tmp/x.xlsx"},           {"/tmp/x.xlsx", "/tmp/x.xlsx"}, {"/tmp/x.XLSX", "/tmp/x.XLSX"},
        {"/tmp/x.xls", "/tmp/x.xls.xlsx"},   {"xlsx", "xlsx.xlsx"},          {"", ".xlsx"},
        {"/tmp/report.xlsx.bak", "/tmp/report.xlsx.bak.xlsx"},
    };
    for (const auto& [chosen, saved] : cases) EXPECT_EQ(ZelReportPath(chosen), saved) << chosen;
}

}  // namespace
