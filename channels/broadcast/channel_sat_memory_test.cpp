// The satellite memory plans: the numbering rules (holes, the last programme, Prog 01 of
// Memory 01), the download's hole check, cells and row texts, the "Modify Channel" dialogs and
// the stored forms.
#include <gmock/gmock.h>

#include "channels/broadcast/sat_memory_test_support.h"
#include "plan/channel_types.h"
#include "platform/base/exceptions.h"
#include "channels/broadcast/stored_count_test_support.h"
#include "testing/archive_bytes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Whole text of the refusal for an edit or an added programme that breaks the numbering. The tests
// compare complete message texts, so a change of wording or punctuation in the plan must be made
// here too.
constexpr const char* kHoleEdit =
    "The Plan and/or program value are invalid. You cannot create a hole in plan SAT memory!!";
// The refusal kept for plan 0, programme 0. Which of the two messages appears for the same edit
// tells which rule ran first.
constexpr const char* kProg01Edit =
    "You can not change the plan number or program number of the Prog 01 from Memory 01!";

// Reads a whole row through GetCellText, column 0 upward, so an index into the result is the
// column number. A failing column is reported by its number and still adds its text, which keeps
// the later columns in their places. A template, as it serves the concrete plans and a plain
// CProgram alike.
template <class Plan>
std::vector<std::string> Cells(Plan& plan, WORD row) {
    std::vector<std::string> cells;
    for (int c = 0; c < plan.GetColumnCount(); ++c) {
        CString text;
        EXPECT_EQ(plan.GetCellText(row, c, text), 1) << c;
        cells.push_back(text.str());
    }
    return cells;
}

// Row text by way of the base class, with the answer 1 expected; meant for rows that exist. The
// refusal past the image is tested by calling GetRowText directly.
std::string RowText(CProgram& plan, WORD row) {
    CString text;
    EXPECT_EQ(plan.GetRowText(row, text), 1) << row;
    return text.str();
}

// ---- Holes and the download --------------------------------------------------------------------

struct HoleCase {
    const char* name;
    // The programmes in entry order, counted from 0.
    std::vector<SatKey> keys;
    int plan, program;  // the hole, counted from 0
    // End of the expected message. Its numbers count from 1, so the hole at plan 1, programme 0
    // reads "02-Prg001 ", with the plan in two digits, the programme in three and a closing space.
    const char* shown;
};

// GoogleTest finds this by argument lookup and prints the case's name in its reports; without it
// the struct would appear as a dump of raw bytes.
void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

// Runs each list of keys against both plan types, since the numbering rules and the check before
// sending live in their shared base class.
class SatHoleTest : public SatPlanTest, public ::testing::WithParamInterface<HoleCase> {
protected:
    template <class Plan>
    void ExpectHoleStopsTheDownload() {
        const HoleCase& c = GetParam();
        auto plan = KeysPlan<Plan>(c.keys);
        // Neither number can belong to a hole, so a search that answered TRUE without setting them
        // would fail the two comparisons below.
        int holePlan = -1, holeProgram = -1;
        ASSERT_TRUE(plan->FindSatHole(holePlan, holeProgram));
        EXPECT_EQ(holePlan, c.plan);
        EXPECT_EQ(holeProgram, c.program);
        // From here the recorder holds just the messages of the two downloads, which the count of
        // 2 below depends on.
        boxes.Clear();
        EXPECT_EQ(plan->DownloadToInstrument(), 0);
        // The second way of sending must make the same check by itself, hence a second message
        // box.
        EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
        EXPECT_TRUE(instrument.Calls().empty()) << "nothing is sent";
        // Must stop the test on failure, because the next lines read the first box.
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Texts()[0], CString("Found hole in SAT memory Plan.Program not found.\nCheck Memory ") + c.shown);
        // The type word of a message box also carries its button flags, so the icon bits are
        // masked out before comparing.
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
};

TEST_P(SatHoleTest, AnalogPlansWithAHoleAreNotSent) { ExpectHoleStopsTheDownload<CChannel_sat_analog>(); }
TEST_P(SatHoleTest, DigitalPlansWithAHoleAreNotSent) { ExpectHoleStopsTheDownload<CChannel_sat_digital>(); }

INSTANTIATE_TEST_SUITE_P(
    Holes, SatHoleTest,
    ::testing::Values(HoleCase{"PlansZeroAndTwo", {{0, 0}, {2, 0}}, 1, 0, "02-Prg001 "},
                      HoleCase{"ProgramsZeroAndTwo", {{0, 0}, {0, 2}}, 0, 1, "01-Prg002 "},
                      HoleCase{"NoPlanZero", {{1, 0}, {1, 1}}, 0, 0, "01-Prg001 "},
                      HoleCase{"APlanStartingAtItsSecondProgram", {{0, 0}, {0, 1}, {1, 1}}, 1, 0, "02-Prg001 "}));

TEST_F(SatPlanTest, APlanWithoutHolesIsSentByteForByte) {
    auto analog = KeysPlan<CChannel_sat_analog>({{0, 0}, {0, 1}, {1, 0}});
    int plan = -1, program = -1;
    EXPECT_FALSE(analog->FindSatHole(plan, program));
    EXPECT_EQ(analog->DownloadToInstrument(), 1);
    // The full image goes out whatever the count is: 160 records of 12 bytes make 1920 positions,
    // although the plan holds 3 programmes.
    EXPECT_EQ(instrument.CountCalls("SetPositionState"), 1920);
    EXPECT_THAT(instrument.OutgoingImage(2), ElementsAreArray(analog->GetImage()));
    // The header comes last on this route, after the image bytes. The alternative route below ends
    // with a different call, so the last operation tells the two apart.
    EXPECT_EQ(instrument.Calls().back().op, "WriteMemPlanHeader");
    EXPECT_EQ(instrument.Calls().back().file, 2);

    // Drops the analog plan's calls, so that the count below covers the digital download alone.
    instrument.ClearCalls();
    auto digital = KeysPlan<CChannel_sat_digital>({{0, 0}, {1, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(digital->DownloadToInstrumentAlt(), 1);
    // 160 records of 14 bytes.
    EXPECT_EQ(instrument.CountCalls("SetPositionState"), 2240);
    EXPECT_THAT(instrument.OutgoingImage(3), ElementsAreArray(digital->GetImage()));
    EXPECT_EQ(instrument.Calls().back().op, "WritePlanByKindVerified");
    EXPECT_EQ(instrument.Calls().back().file, 3);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The LO takes no part in the comparison: 9750 and 10600 give different shown frequencies, yet the
// equal IF and polarisation make the two programmes identical. Their keys 0.0 and 0.1 leave no
// hole, so it is the duplicate check that stops the download. Its message writes programme numbers
// without leading zeros, unlike the hole message.
TEST_F(SatPlanTest, TwoProgrammesOnOneIfAndPolarisationAreDuplicates) {
    auto plan = MakePlan<CChannel_sat_analog>(
        ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1000000, 9750, 1), SatAnalogRecord(0, 1, 1000000, 10600, 1)}),
        2);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "There are two or more identical programs.\nCheck programs Memory 01-Prg1 and Memory 01-Prg2");
    EXPECT_TRUE(instrument.Calls().empty());
}

// ---- The numbering rules ----------------------------------------------------------------------

struct EditCase {
    // The programme's present numbers, then the ones asked for, all counted from 0.
    int plan, program, newPlan, newProgram;
    bool allowed;
};

TEST_F(SatPlanTest, OnlyTheLastProgrammeOfAPlanChangesItsNumbers) {
    // Plan 0: programmes 0 to 2; plan 1: programmes 0 and 1.
    auto plan = KeysPlan<CChannel_sat_analog>({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}});
    // Two questions decide a case: is the programme the last of its plan, and does the new number
    // fit? Moving 0.2 to plan 1, whose last programme is 1, must give 1.2. Plan 2 has no
    // programme, so its last is -1 and the next is 0: 2.0 passes and 2.1 does not. The unchanged
    // 1.0 passes although it is not the last of plan 1.
    const EditCase cases[] = {
        {0, 2, 0, 0, true},   // within its plan, onto a taken number (replaced)
        {0, 1, 0, 5, false},  // not the last programme
        {0, 2, 0, 3, false},  // past the last
        {0, 2, 1, 2, true},   // onto the end of the next plan
        {1, 1, 2, 0, true},   // a new plan after the last
        {1, 1, 2, 1, false},  // a new plan must start at 0
        {1, 1, 3, 0, false},  // plan 2 does not exist
        {1, 0, 1, 0, true},   // unchanged
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.plan << "." << c.program << " -> " << c.newPlan << "." << c.newProgram);
        // Compares with TRUE itself, so another nonzero answer would fail too.
        EXPECT_EQ(plan->CheckSatEdit(c.plan, c.program, c.newPlan, c.newProgram), c.allowed ? TRUE : FALSE);
    }
    EXPECT_EQ(plan->GetLastProgram(0), 2);
    EXPECT_EQ(plan->GetLastProgram(1), 1);
    // With -1 for a plan without entries, last + 1 gives 0, the number a new plan has to start
    // with.
    EXPECT_EQ(plan->GetLastProgram(2), -1);
    // Lets plan 0 pass the rule that the plan before the target must exist.
    EXPECT_TRUE(plan->PlanExists(-1));
    EXPECT_TRUE(plan->PlanExists(1));
    EXPECT_FALSE(plan->PlanExists(2));
}

TEST_F(SatPlanTest, RefusedEditsShowTheHoleMessageAndChangeNothing) {
    auto plan = KeysPlan<CChannel_sat_analog>({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}});
    // Copied before the edit, to be compared with the plan's image after it.
    const ImageBytes before(plan->GetImage().begin(), plan->GetImage().end());
    // Loads the dialog's next answer: OK with plan 0, programme 5. Row 1 holds 0.1 and the last
    // programme of plan 0 is 2, so the edit is refused.
    ScriptKey<CChannel_sat_analog>(IDOK, 0, 5);
    EXPECT_EQ(plan->EditRecord(1), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], kHoleEdit);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(before));

    // The allowed move: the last programme of plan 0 to the end of plan 1.
    boxes.Clear();
    ScriptKey<CChannel_sat_analog>(IDOK, 1, 2);
    EXPECT_EQ(plan->EditRecord(2), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Asks for one key more than the count. The sixth must read "free", which shows that the
    // record moved and left no copy of itself behind.
    EXPECT_THAT(SatKeysOf(*plan, 6), ElementsAre("0.0", "0.1", "1.0", "1.1", "1.2", "free"));
    EXPECT_EQ(plan->GetCount(), 5);
}

TEST_F(SatPlanTest, Prog01CannotBeRenumbered) {
    const std::vector<SatKey> keys = {{0, 0}, {0, 1}, {1, 0}};
    // The analog plan checks the hole rule first: programme 0 is not the last of plan 0.
    auto analog = KeysPlan<CChannel_sat_analog>(keys);
    // Number 1.1 would be a proper end for plan 1, whose last programme is 0. The refusal comes
    // from the programme being moved: 0.0 is not the last of its plan, as 0.1 follows it.
    ScriptKey<CChannel_sat_analog>(IDOK, 1, 1);
    EXPECT_EQ(analog->EditRecord(0), 0);
    // The digital plan checks Prog 01 first.
    auto digital = KeysPlan<CChannel_sat_digital>(keys);
    const ImageBytes before(digital->GetImage().begin(), digital->GetImage().end());
    ScriptKey<CChannel_sat_digital>(IDOK, 1, 1);
    EXPECT_EQ(digital->EditRecord(0), 0);
    // One message per plan, in the order of the edits, as the boxes were not cleared in between.
    // The same keys and the same answer give different texts, so changing the order of the checks
    // in either plan would show here.
    EXPECT_THAT(boxes.Texts(), ElementsAre(kHoleEdit, kProg01Edit));
    EXPECT_THAT(digital->GetImage(), ElementsAreArray(before));

    // With programme 0 alone in plan 0 the hole rule lets it go; the analog plan then refuses
    // with the Prog 01 message.
    boxes.Clear();
    // Now 0.0 is the last programme of plan 0 and 1.1 the next of plan 1, so only the Prog 01 rule
    // can refuse the edit.
    auto alone = KeysPlan<CChannel_sat_analog>({{0, 0}, {1, 0}});
    ScriptKey<CChannel_sat_analog>(IDOK, 1, 1);
    EXPECT_EQ(alone->EditRecord(0), 0);
    EXPECT_THAT(boxes.Texts(), ElementsAre(kProg01Edit));
}

TEST_F(SatPlanTest, Prog01CannotBeDeleted) {
    for (bool analogPlan : {true, false}) {
        SCOPED_TRACE(analogPlan ? "analog" : "digital");
        // The recorder outlives one pass of the loop, while the message checks below expect the
        // boxes of the current plan alone.
        boxes.Clear();
        const std::vector<SatKey> keys = {{0, 0}, {0, 1}, {0, 2}};
        std::unique_ptr<CSatMemoryPlan> plan;
        if (analogPlan)
            plan = KeysPlan<CChannel_sat_analog>(keys);
        else
            plan = KeysPlan<CChannel_sat_digital>(keys);
        EXPECT_EQ(plan->DeleteRecord(0), 0);
        EXPECT_THAT(boxes.Texts(), ElementsAre("You can not delete the program 01 from Memory 01!!"));
        EXPECT_EQ(plan->GetCount(), 3);
        // Row 1 holds 0.1, so the rule for Prog 01 does not apply and the deletion goes through
        // without a message.
        EXPECT_EQ(plan->DeleteRecord(1), 1);
        EXPECT_EQ(plan->GetCount(), 2);
        ImageBytes entry(16, 0);
        // Read back through GetRecord, so this checks the decoded entries as well as the count.
        ASSERT_EQ(plan->GetRecord(1, entry.data()), 1);
        EXPECT_EQ(entry[1], 2) << "programme 2 moved up";
        EXPECT_EQ(boxes.Boxes().size(), 1u);
    }
}

// ---- Cells and row texts ------------------------------------------------------------------------

TEST_F(SatPlanTest, AnalogCellsComeFromTheImageAndTheRowTextFromTheEntries) {
    // IF 1234567 kHz, LO 9750, LNB "Vert. Low 12", sound pair 4, video normal.
    auto plan = MakePlan<CChannel_sat_analog>(ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1234567, 9750, 1, 4, 0)}), 1);
    // The two texts disagree on purpose. The cell rounds the IF down to 1234.5 MHz before adding
    // 9750 and shows 10984.500; the row text adds the full 1234.567 and rounds the sum 10984.567
    // to one decimal, 10984.6. Row cells are also filled to the width of their header, so the 12
    // characters of the "Normal" cell become 13.
    EXPECT_EQ(plan->GetColumnCount(), 8);
    EXPECT_THAT(Cells(*plan, 0), ElementsAre("Memory 01", " 001", "Vert. Low 12", "9750  ", "10984.500 ",
                                             "    5.940    ", "    6.120    ", "   Normal   "));
    EXPECT_EQ(RowText(*plan, 0),
              "!    001      ! 001   !Vert. Low 12 !9750         !10984.6      !    5.940    !    6.120    !"
              "   Normal    !");
    CString line;
    plan->GetHeaderLine(line);
    EXPECT_EQ(line, "!     Plan    !Program!   LNB Pol.  !LNB Osc.[MHz]! Freq. [MHz] !Sound1 [MHz] !Sound2 [MHz] "
                    "!  Vid. Pol.  !");
    // The dashes repeat the header widths: 13 for each column except the 7 of the programme
    // column.
    plan->GetSeparatorLine(line);
    EXPECT_EQ(line, "+-------------+-------+-------------+-------------+-------------+-------------+-------------+"
                    "-------------+");
}

TEST_F(SatPlanTest, AnalogCodesPastTheirTables) {
    // LNB code 30, sound code 20, video 0xFF and 7.
    auto plan = MakePlan<CChannel_sat_analog>(
        ImageOf(kSatAnalogImage,
                {SatAnalogRecord(0, 0, 1000000, 9750, 30, 20, 0xFF), SatAnalogRecord(0, 1, 1100000, 9750, 20, 14, 7)}),
        2);
    // Codes beyond the tables need a fixed text instead of a table lookup: LNB code 30 reads as
    // OFF, while sound code 20 and video 0xFF read as dashes.
    std::vector<std::string> cells = Cells(*plan, 0);
    EXPECT_EQ(cells[2], "     OFF     ");
    EXPECT_EQ(cells[5], "   ------   ");
    EXPECT_EQ(cells[6], "   ------   ");
    EXPECT_EQ(cells[7], "    -----    ");
    // These codes still have texts: LNB code 20 and sound code 14 are found in their tables, and
    // video code 7 counts as reversed just as 1 would, so the test is for nonzero, with 0xFF set
    // apart.
    cells = Cells(*plan, 1);
    EXPECT_EQ(cells[2], " DiSeqC dHH ");
    EXPECT_EQ(cells[5], "    5.800    ");
    EXPECT_EQ(cells[7], "   Reverse   ");
}

TEST_F(SatPlanTest, DigitalCellsAndRowText) {
    auto plan = MakePlan<CChannel_sat_digital>(
        ImageOf(kSatDigitalImage, {SatDigitalRecord(0, 0, 1000000), SatDigitalRecord(1, 0, 1000000),
                                   SatDigitalRecord(1, 1, 1234567, 9750, 0, 0x6B6C, 0),
                                   SatDigitalRecord(1, 2, 1450000, 2400, 2, 27500, 1),
                                   SatDigitalRecord(1, 3, 1460000, 2400, 2, 27500, 0xFF)}),
        5);
    EXPECT_EQ(plan->GetColumnCount(), 7);
    // Row 2 holds key 1.1, shown as Memory 02 and 002. The rate 0x6B6C is 27500 kS/s and appears
    // as 27.500 MS/s. The cell's frequency is rounded down to 100 kHz, but the digital row text
    // below keeps all three decimals, 10984.567.
    EXPECT_THAT(Cells(*plan, 2), ElementsAre("Memory 02", " 002", "     OFF     ", "9750  ", "10984.500 ", "27.500 ", "DVB"));
    EXPECT_EQ(RowText(*plan, 2), "!    002       !    002       !     OFF      !9750          !10984.567     !"
                                 "27.500        !DVB           !");
    // LO 2400: the printed row shows the frequency the cell shows.
    EXPECT_EQ(Cells(*plan, 3)[4], "3850.000 ");
    EXPECT_EQ(Cells(*plan, 3)[2], "Vert. High 12");
    EXPECT_EQ(RowText(*plan, 3), "!    002       !    003       !Vert. High 12 !2400          !3850.000      !"
                                 "27.500        !DSS           !");
    // The standard byte 0xFF reads as DSS like the 1 of the row before; 0 reads as DVB.
    EXPECT_EQ(Cells(*plan, 4)[6], "DSS");
    CString line;
    plan->GetHeaderLine(line);
    EXPECT_EQ(line, "!     Plan     !   Program    !   LNB Pol.   !LNB Osc.[MHz] ! Freq. [MHz]  !Sym.Rate[MS/s]!"
                    "   Standard   !");
}

// A printed or exported row gives the frequency its cell shows: an inverted (C-band) LNB stores
// an intermediate frequency below zero, and the LO 2400 adds like any other.
TEST_F(SatPlanTest, RowTextsShowTheFrequencyOfTheirCells) {
    struct Case {
        const char* name;
        bool analog;
        // Signed, for the inverted case: -1250000 kHz is -1250 MHz, and with the LO of 5150 the
        // shown frequency is 3900 MHz.
        int32_t ifKhz;
        WORD lo;
        const char* cell;
        const char* rowCell;  // column 4 of the row text, up to its "!"
    } cases[] = {
        {"analog C band", true, -1250000, 5150, "3900.000 ", "3900.0       "},
        {"digital C band", false, -1250000, 5150, "3900.000 ", "3900.000      "},
        {"digital LO 2400", false, 1450000, 2400, "3850.000 ", "3850.000      "},
        {"digital Ku band", false, 1450000, 9750, "11200.000 ", "11200.000     "},
    };
    for (const Case& c : cases) {
        // The record builder gets the negative IF as its 32-bit pattern; the plan must read it
        // back as a signed number, or the sum with the LO would be far too large.
        const auto ifKhz = static_cast<DWORD>(c.ifKhz);
        std::unique_ptr<CProgram> plan;
        if (c.analog)
            plan = MakePlan<CChannel_sat_analog>(ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, ifKhz, c.lo)}), 1);
        else
            plan = MakePlan<CChannel_sat_digital>(ImageOf(kSatDigitalImage, {SatDigitalRecord(0, 0, ifKhz, c.lo)}), 1);
        EXPECT_EQ(Cells(*plan, 0)[4], c.cell) << c.name;
        const std::string row = RowText(*plan, 0);
        std::vector<std::string> cells;
        // Splits the row at its bars. Starting at 1 skips the opening bar, so the first piece is
        // column 0 and the closing bar ends the last one. The padding stays in each piece, which
        // lets the comparison check the column width too: 13 characters for the analog plan, 14
        // for the digital one.
        for (size_t from = 1, bar = row.find('!', from); bar != std::string::npos; from = bar + 1, bar = row.find('!', from))
            cells.push_back(row.substr(from, bar - from));
        // Guards the access to piece 4 below.
        ASSERT_GT(cells.size(), 4u) << c.name;
        EXPECT_EQ(cells[4], c.rowCell) << c.name;
    }
}

TEST_F(SatPlanTest, EveryProgrammeHasItsRowTextAndNothingIsReadPastRecord159) {
    std::vector<SatKey> keys;
    // Fills the image: programmes 0 to 159 of plan 0, shown as 001 to 160.
    for (int q = 0; q < 160; ++q) keys.push_back({0, static_cast<BYTE>(q)});
    auto plan = KeysPlan<CChannel_sat_analog>(keys);
    // The 22 characters are the bar, the 13 of the plan column, a bar and the 7 of the programme
    // column. Position 15 in the next check is where that programme column starts.
    EXPECT_EQ(RowText(*plan, 120).substr(0, 22), "!    001      ! 121   ");
    EXPECT_EQ(RowText(*plan, 159).substr(15, 7), " 160   ");
    // Some text to begin with, so that IsEmpty proves the call cleared it.
    CString text = "x";
    EXPECT_EQ(plan->GetRowText(160, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    text = "x";
    EXPECT_EQ(plan->GetCellText(160, 0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(plan->GetCellText(159, 1, text), 1);
    EXPECT_EQ(text, " 160");
    // Column 8 is one past the last of the 8 columns. The row exists, so the answer is 1 with an
    // empty text; only a row past the image gives 0.
    EXPECT_EQ(plan->GetCellText(0, 8, text), 1);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(SatPlanTest, AnEntryPastTheCountClearsOnlyTheCallersNamedBytes) {
    auto analog = KeysPlan<CChannel_sat_analog>({{0, 0}});
    auto digital = KeysPlan<CChannel_sat_digital>({{0, 0}});
    // A filler that differs from 0, so the bytes GetRecord leaves alone can be told from those it
    // clears.
    ImageBytes out(16, 0xAA);
    EXPECT_EQ(analog->GetRecord(1, out.data()), 0);
    // The analog plan clears bytes 0-1 and 4-13. The digital plan below clears 0-1, 4-7, 10-11 and
    // 14-15. A caller's other bytes must survive in both.
    EXPECT_THAT(out, ElementsAre(0, 0, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA));
    out.assign(16, 0xAA);
    EXPECT_EQ(digital->GetRecord(200, out.data()), 0);
    EXPECT_THAT(out, ElementsAre(0, 0, 0xAA, 0xAA, 0, 0, 0, 0, 0xAA, 0xAA, 0, 0, 0xAA, 0xAA, 0, 0));
    // Entry 0 exists, so it is the null destination that gives 0 here.
    EXPECT_EQ(digital->GetRecord(0, nullptr), 0);
    // The plan's own entries are untouched.
    EXPECT_EQ(analog->GetRecord(0, out.data()), 1);
    // In an entry the IF is a little-endian DWORD at offset 4, while the image stores it with the
    // high byte first.
    EXPECT_EQ(LoadLE32(out.data() + 4), 1000000u);
}

// ---- The "Modify Channel" dialogs ----------------------------------------------------------------

TEST_F(SatPlanTest, TheAnalogDialogStartsFromTheRowAndAnUnchangedFrequencyKeepsTheIf) {
    const ImageBytes image = ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1000000),
                                                       SatAnalogRecord(0, 1, 1234567, 9750, 3, 6, 7, 0x5A)});
    auto plan = MakePlan<CChannel_sat_analog>(image, 2);
    Script<CModifyChannelSatAnalogValues>(IDOK);
    // Answers 1 for OK even though the values came back unchanged.
    EXPECT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(seenAnalog.caption, "Modify Program");
    EXPECT_EQ(seenAnalog.planIndex, 0);
    EXPECT_EQ(seenAnalog.programIndex, 1);
    EXPECT_DOUBLE_EQ(seenAnalog.frequencyMHz, 10984.5) << "rounded down to 100 kHz";
    EXPECT_EQ(seenAnalog.lnbOscillatorMHz, 9750);
    EXPECT_EQ(seenAnalog.lnbPolIndex, 3);
    EXPECT_EQ(seenAnalog.sound1Index, 6);
    // The record has one sound byte, so both sound fields of the dialog start from the same pair
    // number.
    EXPECT_EQ(seenAnalog.sound2Index, 6);
    EXPECT_EQ(seenAnalog.videoPolIndex, 7);
    EXPECT_DOUBLE_EQ(seenAnalog.satMinMHz, 950.0);
    EXPECT_DOUBLE_EQ(seenAnalog.satMaxMHz, 2150.0);
    // This depends on 10984.5 being recognised as the value shown. Taken literally, less the LO,
    // it would store 1234500 kHz and lose the last 67.
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(image)) << "an untouched programme keeps every byte";

    // Only the LO changes: the programme keeps its frequency to the kHz.
    Script<CModifyChannelSatAnalogValues>(IDOK, [](CModifyChannelSatAnalogValues& v) { v.lnbOscillatorMHz = 10600; });
    EXPECT_EQ(plan->EditRecord(1), 1);
    EXPECT_THAT(RecordAt(*plan, 1, kSatAnalogRecord),
                ElementsAre(0, 1, 0x00, 0x05, 0xDE, 0x37, 0x29, 0x68, 3, 0x5A, 7, 6));  // 384567 kHz, LO 10600
}

TEST_F(SatPlanTest, TypedValuesRoundToTheNearestKilohertzAndSound1IsTheSoundPair) {
    auto plan = MakePlan<CChannel_sat_analog>(
        ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1000000), SatAnalogRecord(0, 1, 1100000, 9750, 1, 0, 0, 0x77)}),
        2);
    Script<CModifyChannelSatAnalogValues>(IDOK, [](CModifyChannelSatAnalogValues& v) {
        // The difference 11700.3 - 9750 need not be exact in binary and may fall just under
        // 1950.3; rounding to the nearest kHz gives 1950300 where cutting off could give 1950299.
        v.frequencyMHz = 11700.3;
        v.lnbPolIndex = 4;
        v.sound1Index = 9;
        // The two sound fields differ on purpose. Byte 11 of the record must become 9, from the
        // first; the 2 of the second is not stored.
        v.sound2Index = 2;
        v.videoPolIndex = 1;
    });
    EXPECT_EQ(plan->EditRecord(1), 1);
    // 11700.3 - 9750 MHz = 1950300 kHz; byte 9 carried.
    EXPECT_THAT(RecordAt(*plan, 1, kSatAnalogRecord),
                ElementsAre(0, 1, 0x00, 0x1D, 0xC2, 0x5C, 0x26, 0x16, 4, 0x77, 1, 9));

    const ImageBytes before(plan->GetImage().begin(), plan->GetImage().end());
    Script<CModifyChannelSatAnalogValues>(IDCANCEL, [](CModifyChannelSatAnalogValues& v) { v.frequencyMHz = 12000.0; });
    EXPECT_EQ(plan->EditRecord(1), 0);
    EXPECT_EQ(plan->EditRecord(2), 0) << "no row 2";
    // One run for OK and one for Cancel. The edit of row 2 must be turned down before a dialog
    // opens.
    EXPECT_EQ(runs, 2);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(before));
}

TEST_F(SatPlanTest, TheDigitalDialogTakesSymbolRateAndStandard) {
    auto plan = MakePlan<CChannel_sat_digital>(
        ImageOf(kSatDigitalImage, {SatDigitalRecord(0, 0, 1000000, 9750, 2, 0x6B6C, 1, 0x11, 0x22)}), 1);
    Script<CModifyChannelSatDigitalValues>(IDOK, [](CModifyChannelSatDigitalValues& v) {
        // Stored in whole kS/s after rounding: 8.001 becomes 8001 even if the product falls
        // slightly short in binary.
        v.symbolRateMSs = 8.001;
        v.standardIndex = 0;
        v.lnbPolIndex = 5;
    });
    EXPECT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(seenDigital.caption, "Modify Program");
    EXPECT_DOUBLE_EQ(seenDigital.symbolRateMSs, 27.5);
    EXPECT_EQ(seenDigital.standardIndex, 1);
    EXPECT_EQ(seenDigital.lnbPolIndex, 2);
    // IF 1000 MHz plus LO 9750. It goes back unchanged, so the IF bytes 00 0F 42 40 stay as they
    // were.
    EXPECT_DOUBLE_EQ(seenDigital.frequencyMHz, 10750.0);
    // 8.001 MS/s -> 8001 kS/s (0x1F41); bytes 9 and 13 carried.
    EXPECT_THAT(RecordAt(*plan, 0, kSatDigitalRecord),
                ElementsAre(0, 0, 0x00, 0x0F, 0x42, 0x40, 0x26, 0x16, 5, 0x11, 0x1F, 0x41, 0, 0x22));
}

TEST_F(SatPlanTest, AddingOffersTheNextProgrammeAndRefusesHoles) {
    auto plan = MakePlan<CChannel_sat_analog>(
        ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1000000), SatAnalogRecord(0, 1, 1100000, 9750, 1, 0, 0, 0x33),
                                  SatAnalogRecord(1, 0, 1200000)}),
        3);
    // Past the count the last row is taken.
    Script<CModifyChannelSatAnalogValues>(IDOK, [](CModifyChannelSatAnalogValues& v) { v.frequencyMHz = 11000.0; });
    // With three rows, row 7 stands for the last, which holds 1.0. The dialog therefore offers
    // 1.1.
    EXPECT_EQ(plan->InsertRecord(7), 1);
    EXPECT_EQ(seen.planIndex, 1);
    EXPECT_EQ(seen.programIndex, 1);
    EXPECT_THAT(SatKeysOf(*plan, 5), ElementsAre("0.0", "0.1", "1.0", "1.1", "free"));

    // On row 1: programme 2 of plan 0 is offered and placed before plan 1, with row 1's byte 9.
    Script<CModifyChannelSatAnalogValues>(IDOK, [](CModifyChannelSatAnalogValues& v) { v.frequencyMHz = 11100.0; });
    // Works as an insert at the count, so it too starts from the last row: 1.1 by now, which makes
    // 1.2 the offer.
    EXPECT_EQ(plan->AppendRecord(), 1);
    Script<CModifyChannelSatAnalogValues>(IDOK, [](CModifyChannelSatAnalogValues& v) { v.frequencyMHz = 11200.0; });
    EXPECT_EQ(plan->InsertRecord(1), 1);
    EXPECT_EQ(seen.programIndex, 2);
    // The new record is sorted in by its numbers, not put at the row or at the end: 0.2 lands
    // between 0.1 and 1.0.
    EXPECT_THAT(SatKeysOf(*plan, 6), ElementsAre("0.0", "0.1", "0.2", "1.0", "1.1", "1.2"));
    EXPECT_EQ(RecordAt(*plan, 2, kSatAnalogRecord)[9], 0x33);
    EXPECT_EQ(plan->GetCount(), 6);
    EXPECT_TRUE(boxes.Boxes().empty());

    // A programme past the last + 1, or not 0 in a new plan: refused.
    for (SatKey key : {SatKey{0, 4}, SatKey{2, 1}}) {
        boxes.Clear();
        ScriptKey<CChannel_sat_analog>(IDOK, key.plan, key.program);
        EXPECT_EQ(plan->InsertRecord(0), 0);
        EXPECT_THAT(boxes.Texts(), ElementsAre(kHoleEdit));
    }
    EXPECT_EQ(plan->GetCount(), 6);
    ScriptKey<CChannel_sat_analog>(IDOK, 2, 0);
    // The row only sets what the dialog offers. The numbers answered decide the place, so an add
    // started on a row of plan 0 can open plan 2.
    EXPECT_EQ(plan->InsertRecord(0), 1);
    EXPECT_EQ(plan->GetCount(), 7);
}

TEST_F(SatPlanTest, AnEmptyPlanOffersProg01OfMemory01) {
    // An image of free records with count 0: there is no row from which to take start values or
    // carried bytes.
    auto plan = MakePlan<CChannel_sat_digital>(ImageBytes(kSatDigitalImage, 0xFF), 0);
    Script<CModifyChannelSatDigitalValues>(IDOK, [](CModifyChannelSatDigitalValues& v) {
        v.frequencyMHz = 10700.0;
        v.lnbOscillatorMHz = 9750;
        v.symbolRateMSs = 27.5;
    });
    EXPECT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(seen.planIndex, 0);
    EXPECT_EQ(seen.programIndex, 0);
    EXPECT_EQ(seen.lnbOscillatorMHz, 0);
    EXPECT_DOUBLE_EQ(seen.frequencyMHz, 0.0);
    EXPECT_EQ(plan->GetCount(), 1);
    // 10700 - 9750 = 950 MHz, or 950000 kHz, 0x000E7EF0. Bytes 9 and 13 are normally carried from
    // the selected row; without one they are 0.
    EXPECT_THAT(RecordAt(*plan, 0, kSatDigitalRecord),
                ElementsAre(0, 0, 0x00, 0x0E, 0x7E, 0xF0, 0x26, 0x16, 0, 0, 0x6B, 0x6C, 0, 0));
}

TEST_F(SatPlanTest, AFullPlanOpensNoAddDialog) {
    std::vector<SatKey> keys;
    for (int q = 0; q < 160; ++q) keys.push_back({0, static_cast<BYTE>(q)});
    auto plan = KeysPlan<CChannel_sat_digital>(keys);
    Script<CModifyChannelSatDigitalValues>(IDOK);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->InsertRecord(3), 0);
    // A full plan refuses before the dialog, so nobody fills in values that have no free record to
    // go to. Both ways of adding are covered.
    EXPECT_EQ(runs, 0);
}

TEST_F(SatPlanTest, KeysOutsideTheImagesNumbersAreNotPlaced) {
    auto plan = KeysPlan<CChannel_sat_analog>({{0, 0}, {0, 1}});
    const ImageBytes before(plan->GetImage().begin(), plan->GetImage().end());
    // Plans 99 and 100 (shown "100", "101") lie outside the sorted plans; 100 would be a free
    // record.
    for (SatKey key : {SatKey{99, 0}, SatKey{100, 0}}) {
        ScriptKey<CChannel_sat_analog>(IDOK, key.plan, key.program);
        // Turned down without a message, unlike a hole. The dialog did run for both keys, as the
        // count below shows, so the refusal falls after OK and before the image is touched.
        EXPECT_EQ(plan->InsertRecord(1), 0);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(before));
}

// ---- Stored forms and construction ---------------------------------------------------------------

TEST(SatPlanArchive, TheLayout) {
    CChannel_sat_analog plan;
    plan.SetName("SAT");
    plan.SetCount(1);
    const ImageBytes image = ImageOf(kSatAnalogImage, {SatAnalogRecord(0, 0, 1234567)});
    plan.SetImage(image.data());
    plan.SetPlanNumber(5);
    plan.SetSatMaxFreq(2150.0f);
    plan.SetSatMinFreq(950.0f);
    plan.m_nModelCode = 4;
    // Written out byte by byte, because a round trip would miss a mistake made alike in storing
    // and loading. Numbers are little-endian, so plan number 5 is 05000000. Of the two limits the
    // maximum, 2150.0 (00600645), precedes the minimum, 950.0 (00806d44), and the model code takes
    // a single byte.
    ImageBytes expected = FromHex(
        "02000000" "03534154"  // the node: a leaf named SAT
        "0100" "00" "00000000" "05000000" "00000000" "03534154" "00600645" "00806d44" "04");
    // The image follows the model code directly, with no length in front, and ends the stored
    // form.
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(ToHex(Store(plan)), ToHex(expected));
}

// Stores a filled plan, loads it into a fresh one and stores that again; equal bytes mean no
// stored field was lost or altered. Needs at least two keys, as entry 1 is compared at the end.
template <class Plan>
void ExpectSatRoundTrip(const std::vector<SatKey>& keys) {
    Plan plan;
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(plan.GetKind());
    propriety->SetName("Sat Plan");
    plan.SetPropriety(propriety);
    plan.SetName("Plan");
    plan.SetCount(static_cast<WORD>(keys.size()));
    const ImageBytes image = SatKeysImage<Plan>(keys);
    plan.SetImage(image.data());
    // Fills the entries from the image, so that the original has an entry 1 to compare with. No
    // such call is made on the loaded plan, since loading must decode by itself.
    plan.DecodeImage();
    plan.SetPlanNumber(3);
    plan.m_nModelCode = 5;
    const ImageBytes stored = Store(plan);
    Plan loaded;
    Load(loaded, stored);
    EXPECT_EQ(ToHex(Store(loaded)), ToHex(stored));
    EXPECT_EQ(loaded.GetCount(), keys.size());
    EXPECT_EQ(loaded.GetPlanNumber(), 3);
    EXPECT_EQ(loaded.GetFileName(), "Plan");
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_STREQ(loaded.GetPropriety()->GetRuntimeClass()->m_lpszClassName, "CPropriety");
    ImageBytes entry(16, 0), original(16, 0);
    ASSERT_EQ(loaded.GetRecord(1, entry.data()), 1);
    plan.GetRecord(1, original.data());
    EXPECT_THAT(entry, ElementsAreArray(original)) << "decoded after loading";
}

TEST(SatPlanArchive, BothRoundTripByteForByte) {
    ExpectSatRoundTrip<CChannel_sat_analog>({{0, 0}, {0, 1}, {1, 0}});
    ExpectSatRoundTrip<CChannel_sat_digital>({{0, 0}, {1, 0}});
}

TEST(SatPlanArchive, ACountAboveTheImageIsADamagedFile) {
    CChannel_sat_digital plan;
    plan.SetName("S");
    // The count's offset follows from the name: 4 bytes, then a length byte and the one letter of
    // "S". A longer name would move it. The limit of 160 is the number of records in the image.
    ExpectStoredCountLimit<CChannel_sat_digital>(Store(plan), 4 + 2, 160);  // the count after the node part
}

TEST(SatPlan, TypeCodesKindsAndAFixedCapacity) {
    // Built from the type code, so the test also covers the link between a code and its class.
    std::unique_ptr<CProgram> analog(CreateChannelRecord(12));
    std::unique_ptr<CProgram> digital(CreateChannelRecord(7));
    ASSERT_TRUE(analog && digital);
    EXPECT_STREQ(analog->GetRuntimeClass()->m_lpszClassName, "CChannel_sat_analog");
    EXPECT_STREQ(digital->GetRuntimeClass()->m_lpszClassName, "CChannel_sat_digital");
    EXPECT_EQ(analog->GetTypeCode(), 12);
    EXPECT_EQ(digital->GetTypeCode(), 7);
    EXPECT_EQ(analog->GetRecordSize(), 16);
    EXPECT_EQ(dynamic_cast<CChannel_sat_analog&>(*analog).GetKind(), 2);
    EXPECT_EQ(dynamic_cast<CChannel_sat_digital&>(*digital).GetKind(), 3);
    // A new plan starts with each byte of its 160 records of 12 bytes at 0xFF.
    EXPECT_THAT(dynamic_cast<CChannel_sat_analog&>(*analog).GetImage(), ElementsAreArray(ImageBytes(1920, 0xFF)));
    // The call reports success and changes nothing: the capacity remains 160 after asking for 20.
    EXPECT_EQ(analog->SetCapacity(20), 1);
    EXPECT_EQ(analog->GetCapacity(), 160);
    EXPECT_EQ(analog->GetPropertiesDialogId(), 217);
    EXPECT_EQ(analog->UploadFromInstrument(), 0) << "no parent";
}

}  // namespace
