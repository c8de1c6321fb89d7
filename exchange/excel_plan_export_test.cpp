// Plans written into a workbook and read back: by openpyxl (what a spreadsheet user sees) and by
// the database's own readers (what the memory-file generation tool takes from it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "channels/broadcast/std_plan_test_support.h"
#include "channels/custom/channel_custom.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/custom_program.h"
#include "exchange/excel_plan_io.h"
#include "exchange/workbook_test_support.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Exports plans through CExcelPlanIO into workbooks in a test folder and checks the result from
// two sides. Export writes the file, Seen has a Python script dump its cells and widths for
// comparison, and ReadBackIO opens the same file so that the database's readers can be compared
// with the plan's stored records. The fixture supplies the application state, instrument, progress
// window and message box that an export uses. ReadBackIO sets the path itself, because StartExport
// would first save an empty workbook over the file to be read.
class ReadBackIO : public CExcelPlanIO {
public:
    BOOL OpenExisting(const std::string& path) {
        m_strWorkbookPath = path.c_str();
        return OpenDatabase(TRUE);
    }
};

// One cell as openpyxl sees it.
struct SeenCell {
    std::string type;  // "s" text, "n" number
    std::string value;
    bool bold = false;
    std::string border;  // the left border's style, "" for none
    // Compares all four fields, so that two sheets' cell maps can be checked for equality in one
    // expectation.
    bool operator==(const SeenCell&) const = default;
};
// Sheet title -> (row, column) -> cell; column widths by letter.
struct SeenWorkbook {
    // Titles keep the order of the sheets in the workbook, which the maps below, sorted by title,
    // lose.
    std::vector<std::string> titles;
    // Holds just the cells that have a value or are bold, so a count of 0 at a position means
    // nothing visible was written there.
    std::map<std::string, std::map<std::pair<int, int>, SeenCell>> cells;
    std::map<std::string, std::map<std::string, double>> widths;
};

// Prints one tab-separated line per sheet, cell and column width. Line ends inside a value become
// "|", since Seen takes each line as one entry. Numbers go through repr(float()), so a stored
// 11747 arrives as "11747.0". Bold cells without a value are printed too, while plain empty ones
// are skipped.
const char kDumpProgram[] = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('sheet\t' + ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.font.b:
                continue
            value = '' if c.value is None else repr(float(c.value)) if c.data_type == 'n' else str(c.value)
            print('\t'.join(['cell', str(c.row), str(c.column), c.data_type, value.replace('\n', '|'),
                             '1' if c.font.b else '0', c.border.left.style or '']))
    for letter, d in ws.column_dimensions.items():
        if d.width:
            print('width\t%s\t%r' % (letter, d.width))
)";

class PlanExportTest : public WorkbookFolderTest {
protected:
    // The base class runs first because the documents folder is taken from m_dir. The export finds
    // its progress window through the application state's instrument, so both pointers have to be
    // set before a plan is written.
    void SetUp() override {
        WorkbookFolderTest::SetUp();
        app.m_strDocumentsFolder = m_dir.c_str();
        app.m_pInstrument = &instrument;
        app.m_nModelCode = 40;
        instrument.m_nModelCode = 40;
        instrument.m_pProgress = &progress;
    }
    // Clears the pointers while their targets still exist: members are destroyed in reverse order,
    // so progress goes before instrument, and instrument before app.
    void TearDown() override {
        instrument.m_pProgress = nullptr;
        app.m_pInstrument = nullptr;
        WorkbookFolderTest::TearDown();
    }

    // The plans exported one after the other into a new workbook, as the memory views do.
    std::string Export(const std::vector<CProgram*>& plans, const std::string& name = "plans.xlsx") {
        const std::string path = Path(name);
        CExcelPlanIO database;
        // StartExport saves an empty workbook at the path and OpenDatabase loads it again, so the
        // two calls must come in this order. The checks are EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        EXPECT_EQ(database.StartExport(path.c_str()), TRUE);
        EXPECT_EQ(database.OpenDatabase(FALSE), TRUE);
        // Each call takes the next sheet, so the order of the vector is the order of the sheets.
        // The number passed in is ignored by ExportPlan.
        for (CProgram* plan : plans) EXPECT_EQ(database.ExportPlan(0, plan), 1) << plan->GetName();
        // The plans reach the file here; until this call it is still the empty workbook. Messages
        // about changed sheet names come from here as well.
        EXPECT_EQ(database.CloseDatabase(TRUE), TRUE);
        return path;
    }

    // Runs the dump script on the file and sorts its lines into titles, cells and widths. Cell and
    // width lines belong to the sheet line last read, so the order of the script's output matters.
    SeenWorkbook Seen(const std::string& path) {
        SeenWorkbook seen;
        std::istringstream lines(Python(kDumpProgram, {path}));
        std::string line, sheet;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            // std::getline yields no field after a final tab, so a "sheet" line with an empty
            // title gives one field; the empty second one is added here.
            if (f.size() == 1 && line.back() == '\t') f.emplace_back();
            if (f[0] == "sheet") {
                sheet = f.size() > 1 ? f[1] : "";
                seen.titles.push_back(sheet);
            } else if (f[0] == "cell") {
                // A cell without a border ends in a tab and splits into six fields, not seven.
                // Padding the vector makes f[6] an empty string instead of an access past the end.
                f.resize(8);
                seen.cells[sheet][{std::stoi(f[1]), std::stoi(f[2])}] = {f[3], f[4], f[5] == "1", f[6]};
            } else if (f[0] == "width") {
                seen.widths[sheet][f[1]] = std::stod(f[2]);
            }
        }
        return seen;
    }

    // Builds an older-format plan from channel names and carriers in MHz. Its records are 16 bytes
    // with the name at byte 0, against byte 1 of 20 in the newer format. The three 1s passed to
    // MakeBroad are the first audio, second audio and standard, which the sheet shows as 5.500,
    // 5.740 and PAL.
    static std::unique_ptr<CChannel_ter_std> OldPlan(const char* name, std::vector<std::pair<const char*, double>> entries) {
        auto plan = std::make_unique<CChannel_ter_std>(
            MakeBroad(name, 2, 1, 1, 1, static_cast<WORD>(entries.size()), 150));
        plan->SetName(name);
        std::vector<Bytes> raw;
        for (const auto& [channel, mhz] : entries) {
            // The reference holds until the next emplace_back may move the vector's elements, so
            // each record is completed within its own pass.
            Bytes& entry = raw.emplace_back(16, 0);
            std::copy_n(channel, strlen(channel), entry.begin());
            plan->SetFrequency(entry.data(), mhz);
        }
        PlaceUnsorted(*plan, raw);
        return plan;
    }

    // One channel of a newer-format plan, with carrier, centre and width in MHz. The audio index
    // ends in the high nibble of the record's type byte and the width in the low one: width 8 with
    // audio 1 is 0x18.
    struct NewEntry {
        const char* name;
        double carrier, centre;
        BYTE width, audio;
    };
    // Builds a newer-format plan. The checks below rely on its 20-byte record: name from byte 1,
    // carrier at 8, centre at 12, both in Hz as little-endian 32-bit values, and the type code at
    // 16.
    static std::unique_ptr<CChannel_ter_std_new> NewPlan(const char* name, BYTE audio1, BYTE audio2, BYTE standard,
                                                         const std::vector<NewEntry>& entries) {
        auto plan = std::make_unique<CChannel_ter_std_new>(
            MakeBroad(name, 3, audio1, audio2, standard, static_cast<WORD>(entries.size()), 150));
        plan->SetName(name);
        std::vector<Bytes> raw;
        for (const NewEntry& e : entries) {
            // The record starts as zeros, so a name shorter than its field is followed by a zero
            // byte and can be read back as a C string.
            Bytes& entry = raw.emplace_back(20, 0);
            std::copy_n(e.name, strlen(e.name), entry.begin() + 1);
            plan->SetFrequencies(entry.data(), e.carrier, e.centre);
            plan->SetBandwidth(entry.data(), e.width);
            plan->SetAudioIndex(entry.data(), e.audio);
        }
        PlaceUnsorted(*plan, raw);
        return plan;
    }

public:
    // A programme as the plan stores it, not as the sheet shows it. It is public because the
    // constant kProgrammes, outside the fixture, names the type.
    struct Programme {
        BYTE standard;
        const char* channel;
        // For a satellite programme this is the intermediate frequency, the distance between the
        // transponder and the oscillator: |10600 - 11747| = 1147 MHz is stored as 11470000.
        DWORD frequency;  // 1/10000 MHz as stored
        // In whole MHz; 0 for a programme that uses no oscillator.
        WORD oscillator;
        // The meaning depends on the mode: a symbol rate in kS/s for QPSK and QAM, the index of
        // the sound carrier for AN.TV.
        WORD parameter;
        BYTE option;  // supply << 5 | DiSEqC
        const char* name;
    };

protected:
    // Builds a manual plan of the class asked for, so that one list of programmes can be tried in
    // each of the three formats.
    template <class Plan>
    static std::unique_ptr<Plan> CustomPlan(const char* name, BYTE file, const std::vector<Programme>& programmes) {
        // Allocated here and handed to the plan, which owns it from then on; the test does not
        // delete it.
        auto* propriety = new CPropriety_Custom;
        propriety->SetName(name);
        propriety->SetFileNumber(file);
        propriety->SetCapacity(20);
        auto plan = std::make_unique<Plan>(propriety);
        plan->SetName(name);
        // The export takes its number of rows from this count, so it must equal the number of
        // records stored below.
        plan->SetCount(static_cast<WORD>(programmes.size()));
        for (size_t i = 0; i < programmes.size(); ++i) {
            const Programme& p = programmes[i];
            CustomProgram program;
            program.SetStandard(p.standard);
            program.SetChannel(p.channel);
            program.SetFrequency(p.frequency);
            program.SetLocalOscillator(p.oscillator);
            program.SetParameterWord(p.parameter);
            program.SetOption(p.option);
            program.SetName(p.name);
            EXPECT_EQ(plan->SetRecord(static_cast<WORD>(i), program.Bytes()), 1);
        }
        return plan;
    }

    CAppState app;
    CFakeInstrument instrument{40};
    CProgressDlg progress;
    // Collects the texts of the message boxes, so that tests can check what the user is told and
    // that nothing is said when nothing changed.
    CScriptedMessageBox boxes;
};

// The first entry is the satellite programme, which tests of one programme use alone. Together the
// three cover both ways a frequency is stored and two meanings of the parameter. The stored
// round_trip files hold these same values, so a change here needs those files made again.
const std::vector<PlanExportTest::Programme> kProgrammes = {
    // QPSK DVB at 11747 MHz through a 10600 MHz oscillator, 27.5 MS/s, VH supply, DiSEqC b.
    {31, "", 11470000, 10600, 27500, 2 << 5 | 2, "Sky News"},
    // AN.TV. PAL on E21 with the 5.5 MHz carrier (index 1).
    {3, "E21", 4712500, 0, 1, 0, "RAI 1"},
    // QAM 64 (code 7) at 306 MHz, 6.875 MS/s.
    {7, "", 3060000, 0, 6875, 0, "Cable"},
};

// A new workbook has three sheets; the fourth and fifth plans each need one added after the last.
// The five plans also cover the three layouts: a header two rows below three info lines, two rows
// below five, and four rows below three.
TEST_F(PlanExportTest, FivePlansFillTheThreeSheetsThenAddTwoInOrder) {
    auto ccir = OldPlan("CCIR", {{"E21", 471.25}, {"E22", 479.25}});
    auto uhf = NewPlan("UHF", 1, 1, 1, {{"E21", 471.25, 474.0, 8, 1}});
    auto zxw = CustomPlan<CChannel_Custom_ZXW>("Plan1", 0, kProgrammes);
    auto zx = CustomPlan<CChannel_Custom_ZX>("Sat1", 1, {kProgrammes[0]});
    auto custom = CustomPlan<CChannel_Custom>("Cust", 2, kProgrammes);
    const SeenWorkbook seen = Seen(Export({ccir.get(), uhf.get(), zxw.get(), zx.get(), custom.get()}));
    EXPECT_THAT(seen.titles, ElementsAre("CCIR", "UHF", "Plan1", "Sat1", "Cust"));

    // The older standard plan comes out as the newer format: three info lines, the header in
    // row 5, every cell a text; the centre from the 8 MHz to the next carrier (471.25 - 1.25 + 4).
    auto cells = seen.cells.at("CCIR");
    struct Expected {
        int row, column;
        const char* type;
        const char* value;
        bool bold;
    };
    // Info lines fill rows 1 to 3, and the header stands two rows below the last of them, in row
    // 5. Channels start in row 6. For E22 the centre is 479.25 - 1.25 + 4 = 482.
    const Expected ccirCells[] = {
        {1, 1, "s", "File Name: CCIR", true},
        {2, 1, "s", "Audio Freq 2: 5.740 MHz", true},
        {3, 1, "s", "Standard: PAL", true},
        {5, 1, "s", "CHANNEL", true},
        {5, 2, "s", "ANALOG - Picture Carrier (MHz)", true},
        {5, 3, "s", "Audio - Inter Carrier (MHz)", true},
        {5, 4, "s", "DIGITAL - Center Channel (MHz)", true},
        {5, 5, "s", "Ch. Bandwidth [MHz]", true},
        {6, 1, "s", "E21", false},
        {6, 2, "s", "471.250", false},
        {6, 3, "s", " 5.500 ", false},
        {6, 4, "s", "474.000", false},
        {6, 5, "s", "8", false},
        {7, 2, "s", "479.250", false},
        {7, 4, "s", "482.000", false},
    };
    for (const Expected& e : ccirCells) {
        SCOPED_TRACE(::testing::Message() << "CCIR row " << e.row << " column " << e.column);
        // Stops with the row and column from the trace when a cell is missing; the at() below
        // would throw instead.
        ASSERT_TRUE(cells.count({e.row, e.column}));
        const SeenCell& cell = cells.at({e.row, e.column});
        EXPECT_EQ(cell.type, e.type);
        EXPECT_EQ(cell.value, e.value);
        EXPECT_EQ(cell.bold, e.bold);
    }
    EXPECT_EQ(cells.at({5, 1}).border, "thin");
    EXPECT_EQ(cells.at({7, 5}).border, "thin") << "the table's last cell";
    // Two channels under the header in row 5 end in row 7, so row 8 must hold nothing.
    EXPECT_EQ(cells.count({8, 1}), 0u);
    // The header of column D is itself 30 characters long, so the fitted width has to leave some
    // room beyond the text.
    EXPECT_GT(seen.widths.at("CCIR").at("D"), 30.0) << "fitted to the longest header";

    // The manual plans: five info lines with the sat-finder line third, the header in row 7, the
    // records from row 8, the third column a number.
    for (const char* sheet : {"Plan1", "Sat1"}) {
        SCOPED_TRACE(sheet);
        cells = seen.cells.at(sheet);
        EXPECT_EQ(cells.at({1, 1}).value, std::string("File Name: ") + sheet);
        EXPECT_EQ(cells.at({3, 1}).value, "Sat Finder Programs: 1 - 1 - 1");
        EXPECT_EQ(cells.at({4, 1}).value, "Read only file: NO");
        EXPECT_TRUE(cells.at({7, 1}).bold);
        EXPECT_EQ(cells.at({7, 1}).value, "Mode");
        EXPECT_EQ(cells.at({8, 1}).value, "QPSK");
        EXPECT_EQ(cells.at({8, 3}).type, "n");
        // The sheet shows the transponder's own frequency: the stored 1147 MHz plus the 10600 MHz
        // oscillator.
        EXPECT_EQ(cells.at({8, 3}).value, "11747.0");
        EXPECT_EQ(cells.at({8, 1}).type, "s");
        EXPECT_FALSE(cells.at({8, 1}).bold);
    }
    // The plain custom plan: three info lines, the header four rows below them, in row 7.
    cells = seen.cells.at("Cust");
    // rfind from position 0 can match just at the start, so this tests the prefix and leaves the
    // standard's name open.
    EXPECT_EQ(cells.at({3, 1}).value.rfind("Standard: ", 0), 0u);
    EXPECT_TRUE(cells.at({7, 1}).bold);
    for (int row = 8; row <= 10; ++row) EXPECT_EQ(cells.at({row, 3}).type, "n") << row;
    EXPECT_EQ(cells.at({9, 3}).value, "471.25");
    EXPECT_EQ(cells.at({9, 2}).type, "s");
    // Looks for the label inside the text, so blanks around it do not matter; GetChannelLabel
    // trims them when reading.
    EXPECT_EQ(cells.at({9, 2}).value.find("E21") != std::string::npos, true);
    // Header in row 7 and three programmes: the table ends in row 10.
    EXPECT_EQ(cells.count({11, 1}), 0u);
}

// Names a sheet cannot take become names it can: the export ends whole, every plan on a sheet,
// and the log names each plan whose sheet bears another name, with what changed.
TEST_F(PlanExportTest, NamesASheetCannotTakeStillGiveEveryPlanItsSheet) {
    const std::string longName(40, 'L');
    auto slash = CustomPlan<CChannel_Custom_ZX>("A/B", 0, {kProgrammes[0]});
    auto twin = CustomPlan<CChannel_Custom_ZX>("A_B", 1, {kProgrammes[0]});
    auto quoted = CustomPlan<CChannel_Custom_ZX>("'Q'", 2, {kProgrammes[0]});
    auto lengthy = CustomPlan<CChannel_Custom_ZX>(longName.c_str(), 3, {kProgrammes[0]});
    auto again = CustomPlan<CChannel_Custom_ZX>("a/b", 4, {kProgrammes[0]});
    // The order decides the names. "A/B" takes "A_B" first, so the plan really called "A_B" gets
    // "(2)". "a/b" becomes "a_b", which clashes with "A_B" although the case differs, and as "(2)"
    // is taken it gets "(3)".
    const SeenWorkbook seen = Seen(Export({slash.get(), twin.get(), quoted.get(), lengthy.get(), again.get()}));
    EXPECT_THAT(seen.titles, ElementsAre("A_B", "A_B (2)", "_Q_", std::string(31, 'L'), "a_b (3)"));
    for (const std::string& title : seen.titles) {
        SCOPED_TRACE(title);
        EXPECT_EQ(seen.cells.at(title).at({8, 1}).value, "QPSK") << "the plan's programme is there";
    }
    // Compared as bytes, so the CRLF line ends, the order of the plans and the wording all count.
    // The last plan has two reasons, joined by a semicolon in one line.
    EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
              "Plan \"A/B\" is on the sheet \"A_B\": a sheet name cannot hold \"/\", each is \"_\".\r\n"
              "Plan \"A_B\" is on the sheet \"A_B (2)\": another sheet bears the name.\r\n"
              "Plan \"'Q'\" is on the sheet \"_Q_\": a sheet name cannot begin or end with \"'\", it is \"_\".\r\n"
              "Plan \"" + longName + "\" is on the sheet \"" + std::string(31, 'L') +
                  "\": a sheet name holds at most 31 characters.\r\n"
              "Plan \"a/b\" is on the sheet \"a_b (3)\": a sheet name cannot hold \"/\", each is \"_\"; another sheet "
              "bears the name.\r\n");
    // One message covers the whole export. It counts all five plans, including "A_B", whose name
    // was valid but already in use.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], CString("Plans whose sheet bears another name: 5. The log \"") +
                                    Path("db_log.txt").c_str() + "\" names each plan and its sheet.");
}

// A plan whose name a sheet bears as it is ("Roof \u00c1vila") writes no log and says nothing.
TEST_F(PlanExportTest, NamesASheetTakesWriteNoLog) {
    auto plan = CustomPlan<CChannel_Custom_ZX>("", 0, {kProgrammes[0]});
    plan->SetName(W1252("Roof \u00c1vila \u20ac"));
    const SeenWorkbook seen = Seen(Export({plan.get()}));
    EXPECT_EQ(seen.titles.at(0), "Roof \u00c1vila \u20ac");
    EXPECT_FALSE(std::filesystem::exists(Path("db_log.txt")));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A failed plan marks the whole export as failed, even after another plan was written.
// CloseDatabase then refuses to save, deletes the empty workbook that StartExport created and
// returns FALSE. The Export helper is not used because it expects each step to succeed.
TEST_F(PlanExportTest, ExportMissingAPlanLeavesNoWorkbook) {
    auto plan = CustomPlan<CChannel_Custom_ZX>("Sat1", 0, {kProgrammes[0]});
    const std::string path = Path("partial.xlsx");
    CExcelPlanIO database;
    ASSERT_EQ(database.StartExport(path.c_str()), TRUE);
    ASSERT_EQ(database.OpenDatabase(FALSE), TRUE);
    EXPECT_EQ(database.ExportPlan(0, plan.get()), 1);
    EXPECT_EQ(database.ExportPlan(1, nullptr), 0);
    EXPECT_EQ(database.CloseDatabase(TRUE), FALSE);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PlanExportTest, OlderStandardPlanIsWrittenAsItsConversion) {
    // The spacing is chosen for the widths: E21 to E27 is 48 MHz and E27 to E28 is 8, while E28 to
    // E29 is 6.
    auto old = OldPlan("CCIR", {{"E21", 471.25}, {"E27", 519.25}, {"E28", 527.25}, {"E29", 533.25}});
    const std::string path = Export({old.get()}, "old.xlsx");
    // The conversion on a copy of the property record, as the export makes it.
    auto* propriety = MakeBroad("CCIR", 2, 1, 1, 1, 4, 150);
    CChannel_ter_std_new converted(propriety);
    ASSERT_EQ(converted.ConvertFromStdPlan(old.get()), 1);
    // Seen files the cells under the sheet's title, so both exports need the same name for the
    // maps to be equal.
    converted.SetName("CCIR");
    // During the export a temporary converted plan borrows this record and has to detach it before
    // it is destroyed.
    EXPECT_EQ(old->GetPropriety() != nullptr, true) << "the plan keeps its property record";
    const std::string newPath = Export({&converted}, "new.xlsx");
    // Compares positions, types, values, bold and borders of the complete sheets, not a selection
    // of cells.
    EXPECT_EQ(Seen(path).cells, Seen(newPath).cells);

    // Read back by the readers: the converted plan's name, carrier, centre and width/audio byte.
    ReadBackIO database;
    ASSERT_EQ(database.OpenExisting(path), TRUE);
    // No scan has run on this database, so the plan number is simply the sheet number.
    database.SelectPlan(1);
    // The last row in use is 9, and the five rows above the first channel are taken off.
    ASSERT_EQ(database.GetRowCount(1, 0), 4);
    for (WORD r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        Bytes entry(20, 0);
        ASSERT_EQ(converted.GetRecord(r, entry.data()), 1);
        // A record image is put together from what the readers return, at the offsets of the newer
        // format, and then compared with the converted plan's record.
        Bytes read(20, 0);
        const CString name = database.GetProgramName(1, r, FALSE);
        std::copy_n(name.GetString(), std::min(3, name.GetLength()), read.begin() + 1);
        StoreLE32(read.data() + 8, database.GetChannelFrequency(r));
        StoreLE32(read.data() + 12, database.GetChannelEndFrequency(r));
        read[16] = database.GetChannelTypeCode(r);
        // Covers the name, both frequencies and the type code. Bytes 0, 4 to 7 and 17 to 19 are
        // not filled from the readers and so are not compared.
        for (size_t at : {1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16}) EXPECT_EQ(read[at], entry[at]) << "byte " << at;
    }
    // E21 to E27 is more than 7 MHz: 8 MHz wide; E28 to E29 is 6 MHz.
    EXPECT_EQ(database.GetChannelTypeCode(0), 0x18);
    EXPECT_EQ(database.GetChannelTypeCode(2), 0x16);
}

TEST_F(PlanExportTest, TvPlanRoundTripKeepsWhatTheReadersRead) {
    struct Case {
        const char* name;
        BYTE audio1, audio2, standard;
        std::vector<NewEntry> entries;
        BYTE sound, secondAudio;
    };
    // Channels within a plan differ in carrier and width, so a reader that took the wrong row
    // would show. S1 stands last despite its lower frequency, and the sheet is expected to keep
    // that order.
    const Case cases[] = {
        {"PAL", 1, 1, 1, {{"E21", 471.25, 474.0, 8, 1}, {"E22", 479.25, 482.0, 8, 2}, {"S1", 105.25, 107.5, 7, 0}}, 1, 1},
        {"SECAM", 2, 4, 2, {{"R1", 49.75, 52.25, 6, 2}, {"R2", 59.25, 62.5, 7, 3}}, 2, 4},
        // NTSC plans carry no second audio line.
        {"NTSC", 0, 3, 0, {{"A2", 55.25, 57.0, 6, 0}}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = NewPlan(c.name, c.audio1, c.audio2, c.standard, c.entries);
        const std::string path = Export({plan.get()}, std::string(c.name) + ".xlsx");
        ReadBackIO database;
        ASSERT_EQ(database.OpenExisting(path), TRUE);
        int tv = 0, manual = 0, satellites = 0;
        // The scan renumbers the plans to the sheets it keeps and leaves no sheet selected.
        database.ScanDatabase(tv, manual, satellites);
        EXPECT_EQ(tv, 1) << "the plan; the two empty sheets a new workbook has beyond it are left out";
        // Also selects the plan's sheet. The readers below that take no plan number depend on this
        // call, so it must follow the scan.
        EXPECT_EQ(database.GetPlanName(0, 1), c.name);
        // The plan's carrier is read from its first channel's row, C6, hence the comparison with
        // the first entry.
        EXPECT_EQ(database.GetSoundCarrierCode(), c.entries[0].audio);
        // Code 255 means that A2 holds no second audio frequency the reader recognises.
        EXPECT_EQ(database.GetSecondAudioCode(), c.secondAudio);
        EXPECT_EQ(database.GetColourStandardCode(), c.standard);
        ASSERT_EQ(database.GetRowCount(1, 0), static_cast<int>(c.entries.size()));
        for (WORD r = 0; r < c.entries.size(); ++r) {
            Bytes entry(20, 0);
            ASSERT_EQ(plan->GetRecord(r, entry.data()), 1);
            EXPECT_EQ(database.GetProgramName(1, r, FALSE), CString(reinterpret_cast<const char*>(entry.data() + 1)));
            EXPECT_EQ(database.GetChannelFrequency(r), LoadLE32(entry.data() + 8)) << r;
            EXPECT_EQ(database.GetChannelEndFrequency(r), LoadLE32(entry.data() + 12)) << r;
            // S1, 7 MHz wide with carrier index 0, gives 0x07; R2, also 7 MHz wide but with index
            // 3, gives 0x37.
            EXPECT_EQ(database.GetChannelTypeCode(r), entry[16]) << r;
        }
    }
}

TEST_F(PlanExportTest, ManualPlanRoundTripKeepsWhatTheReadersRead) {
    struct Case {
        const char* name;
        int model;
        // A function rather than a finished plan, so that the plan is made after the loop has set
        // the model code.
        std::function<std::unique_ptr<CProgram>()> make;
    };
    const Case cases[] = {
        {"ZXW", 45, [] { return CustomPlan<CChannel_Custom_ZXW>("Plan1", 0, kProgrammes); }},
        {"ZX", 26, [] { return CustomPlan<CChannel_Custom_ZX>("Sat1", 1, {kProgrammes[0]}); }},
        {"Custom", 40, [] { return CustomPlan<CChannel_Custom>("Cust", 2, kProgrammes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The export formats the cell texts for this model, so it has to be set before Export is
        // called.
        app.m_nModelCode = c.model;
        std::unique_ptr<CProgram> plan = c.make();
        const std::string path = Export({plan.get()}, std::string(c.name) + ".xlsx");
        ReadBackIO database;
        ASSERT_EQ(database.OpenExisting(path), TRUE);
        database.SelectPlan(1);
        ASSERT_EQ(database.GetRowCount(1, 1), plan->GetCount());
        for (WORD r = 0; r < plan->GetCount(); ++r) {
            SCOPED_TRACE(r);
            CustomProgram stored;
            ASSERT_EQ(plan->GetRecord(r, stored.Bytes()), 1);
            const CString kind = database.GetProgramKind(1, r);
            // The same two kinds for which the database works with an oscillator; they decide how
            // the frequency is read.
            const bool satellite = kind == "QPSK" || kind == "AN.SAT";
            // For a satellite row the reader takes the distance between columns H and C, |10600 -
            // 11747| MHz, and gets the stored 11470000. For other rows it takes column C as it is:
            // 471.25 becomes 4712500.
            EXPECT_EQ(database.GetIntermediateFrequency(1, r, satellite, FALSE), stored.Frequency()) << kind;
            EXPECT_EQ(database.GetLocalOscillator(1, r), satellite ? stored.LocalOscillator() : 0);
            // The cell shows the parameter in the units of its mode, so this checks the way back
            // as well: the 5.5 MHz carrier must return as index 1 and 27.5 MS/s as 27500.
            EXPECT_EQ(database.GetProgramParameter(1, r), stored.ParameterWord());
            // Every programme's name, also where the plan's table shows it for satellites only.
            EXPECT_EQ(database.GetProgramName(1, r, TRUE), stored.Name());
            EXPECT_EQ(database.GetChannelLabel(1, r), stored.Channel()) << "no label: none, not blanks";
            if (satellite) { EXPECT_EQ(database.GetDiseqcCode(1, r), stored.Diseqc()); }
        }
    }
}

// The round trip through a spreadsheet program: the workbook this export writes for plan Plan1,
// opened and saved again by LibreOffice as .xlsx and .xls (round_trip.* in testdata/office, made
// with soffice --convert-to from this test's export), reads back every programme's name, label,
// frequency and parameter, the terrestrial programmes' names too.
TEST_F(PlanExportTest, RoundTripThroughASpreadsheetProgramKeepsEveryNameAndLabel) {
    app.m_nModelCode = 45;
    std::unique_ptr<CProgram> plan = CustomPlan<CChannel_Custom_ZXW>("Plan1", 0, kProgrammes);
    const std::string exported = Export({plan.get()}, "ZXW.xlsx");
    // All three files are compared with the plan built above. The fresh export comes first, so a
    // failure there points to the export or the readers rather than to the stored files.
    for (const std::string& path : {exported, std::string(KAVLO_EXCHANGE_TESTDATA "/office/round_trip.xlsx"),
                                     std::string(KAVLO_EXCHANGE_TESTDATA "/office/round_trip.xls")}) {
        SCOPED_TRACE(path);
        ReadBackIO database;
        ASSERT_EQ(database.OpenExisting(path), TRUE);
        database.SelectPlan(1);
        ASSERT_EQ(database.GetRowCount(1, 1), plan->GetCount());
        for (WORD r = 0; r < plan->GetCount(); ++r) {
            SCOPED_TRACE(r);
            CustomProgram stored;
            ASSERT_EQ(plan->GetRecord(r, stored.Bytes()), 1);
            // QPSK alone is enough here, since kProgrammes has no AN.SAT programme.
            const bool satellite = database.GetProgramKind(1, r) == "QPSK";
            EXPECT_EQ(database.GetProgramName(1, r, TRUE), stored.Name());
            EXPECT_EQ(database.GetChannelLabel(1, r), stored.Channel());
            EXPECT_EQ(database.GetIntermediateFrequency(1, r, satellite, FALSE), stored.Frequency());
            EXPECT_EQ(database.GetProgramParameter(1, r), stored.ParameterWord());
        }
    }
}

}  // namespace
