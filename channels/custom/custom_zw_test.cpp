// The ZW family's custom plan: its codec, the six titled and four untitled columns, rows, the
// dialog IDD 232 with its analogue FM/AM choice and the cleared flags byte, and the form 231.
#include <gmock/gmock.h>

#include "channels/custom/custom_meter_test_support.h"

namespace {

using ::testing::ElementsAre;

// As wide as a carrier text such as "5.500 MHz"; shown for the kinds that have no parameter.
constexpr const char* kCustomZwNineBlanks = "         ";

class ZWPlanTest : public MeterPlanTest {
protected:
    // Stands in for the modify dialog. Confirmations are queued before the edit that uses them,
    // each optionally changing the data first, and Inputs() keeps what the dialog was opened with.
    CScriptedModifyProgramDialog terDialog{IDD_MODIFY_PROGRAM_TER};
};

TEST_F(ZWPlanTest, DecodesRadioFirstAndNothingFrom34Up) {
    struct Case {
        BYTE code;
        int kind;  // -1: no kind
        int index;
    };
    // Each kind covers a run of codes and the index is the offset in that run: 16 is 16 - 5 = 11
    // in kind 1, and 24 is 19 + 5 in kind 2. Code 1 lies inside the analogue run 0 to 4 but
    // belongs to radio, so it has to be tested before that run.
    const Case cases[] = {{0, 0, 0},   {1, 5, 0},   {2, 0, 2},   {4, 0, 4},   {5, 1, 0},   {16, 1, 11},
                          {17, 7, 0},  {18, 7, 1},  {19, 2, 0},  {24, 2, 5},  {25, 3, 0},  {30, 3, 5},
                          {31, 4, 0},  {32, 4, 1},  {33, 6, 0},  {34, -1, 0}, {63, -1, 0}, {255, -1, 0}};
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>({}, 19);
    for (const Case& c : cases) {
        const BYTE program[28] = {c.code};
        // 99 is no real kind or index, so it shows that a refused code leaves both outputs
        // untouched.
        int kind = 99, index = 99;
        EXPECT_EQ(plan->DecodeStandard(program, kind, index), c.kind >= 0) << int(c.code);
        EXPECT_EQ(kind, c.kind >= 0 ? c.kind : 99) << int(c.code);
        EXPECT_EQ(index, c.kind >= 0 ? c.index : 99) << int(c.code);
    }
}

TEST_F(ZWPlanTest, EncodesAnalogueFromTheFmAmListAndTheColourStandard) {
    struct Case {
        int kind;
        int index;
        BYTE colour;  // property item 2
        BYTE code;    // from code 9
    };
    // For analogue, index 0 is FM and gives code 3 with a colour standard set and 0 without; the
    // other indices tried give 4. Radio gives 1 whatever the index. Elsewhere the code is the
    // start of the run plus the index, as 25 + 5 = 30. Analogue encoding does not undo decoding:
    // index 3 encodes as 4, but code 4 decodes to index 4.
    const Case cases[] = {{0, 0, 1, 3},  {0, 0, 2, 3},   {0, 0, 0, 0},  {0, 1, 0, 4},  {0, 3, 1, 4}, {1, 11, 0, 16},
                          {2, 5, 0, 24}, {3, 5, 0, 30},  {4, 1, 0, 32}, {5, 2, 0, 1},  {6, 0, 0, 33}, {7, 1, 0, 18},
                          {8, 0, 0, 9},  {-1, -1, 0, 9}};
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>({}, 19);
    for (const Case& c : cases) {
        // The colour standard is read from the plan's property record, not from the programme, so
        // it has to be set before encoding.
        SetItem(*plan->GetPropriety(), PVT_DEV_NOISE, c.colour);
        // The code starts at 9 so that an unknown kind, 8 or -1, can be seen to leave it alone.
        BYTE program[28] = {9};
        plan->EncodeStandard(program, c.kind, c.index);
        EXPECT_EQ(program[0], c.code) << c.kind << ", " << c.index << " colour " << int(c.colour);
    }
}

// The expected cells start at column 1, because the row number does not depend on the programme.
// The model matters for the supply texts.
struct CustomZwCellCase {
    const char* label;
    ProgramSpec program;
    int planModel;
    std::vector<std::string> cells;  // columns 1 to 9
};
std::ostream& operator<<(std::ostream& os, const CustomZwCellCase& c) { return os << c.label; }

// The frequency has two decimals and the rest is cut off, not rounded: 2239280 is 223.928 MHz and
// reads 223.92. The oscillator is shown in its own column and not added, so 11780000 reads
// 1178.00. Unlike the generic plan, supply value 3 on model 6 gives an empty text, and DAB and
// radio show their labels.
const CustomZwCellCase kCustomZwCellCases[] = {
    {"Pal",
     {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1, .option = 1 << 5, .name = "ONE"},
     19,
     {"AN.TV.", "E21", "471.25", "FM", "5.500 MHz", "12V", "NONE", "0", "ONE"}},
    {"Ntsc", {.standard = 0, .channel = "A2", .frequency = 552500, .option = 2 << 5 | 1}, 19,
     {"AN.TV.", "A2", " 55.25", "FM", "4.500 MHz", "5V", "  a ", "0", ""}},
    {"Secam", {.standard = 4, .channel = "R1", .frequency = 492500, .parameter = 3, .option = 4 << 5}, 23,
     {"AN.TV.", "R1", " 49.25", "AM", "6.500 MHz", "15V", "NONE", "0", ""}},
    {"Scramb", {.standard = 2, .channel = "E5", .frequency = 1752500, .parameter = 1, .option = 5 << 5}, 19,
     {"AN.TV.", "E5", "175.25", "SCRAMB", "5.500 MHz", "24V", "NONE", "0", ""}},
    {"Radio", {.standard = 1, .channel = "FM1", .frequency = 1015000}, 19,
     {"RADIO", "FM1", "101.50", "", kCustomZwNineBlanks, "OFF", "NONE", "0", ""}},
    {"Dab", {.standard = 33, .channel = "12A", .frequency = 2239280}, 19,
     {"DAB", "12A", "223.92", "DAB", kCustomZwNineBlanks, "OFF", "NONE", "0", ""}},
    {"Cofdm", {.standard = 21, .channel = "E40", .frequency = 6260000, .parameter = 2}, 19,
     {"COFDM", "E40", "626.00", "", "8 MHz", "OFF", "NONE", "0", ""}},
    {"QamC", {.standard = 16, .channel = "S21", .frequency = 3060000, .parameter = 6900}, 19,
     {"QAM", "S21", "306.00", "256 QAM C", "6.900  MS/s", "OFF", "NONE", "0", ""}},
    {"Vsb", {.standard = 17, .channel = "14", .frequency = 4730000, .parameter = 10762}, 19,
     {"VSB", "14", "473.00", "8VSB", "10.762  MS/s", "OFF", "NONE", "0", ""}},
    // Satellite kinds: no label, no oscillator in the frequency, polarisation texts.
    {"AnalogueSatellite",
     {.standard = 25, .channel = "X", .frequency = 11780000, .oscillator = 10600, .parameter = 6500,
      .option = 2 << 5 | 3},
     19, {"AN.SAT", "   ", "1178.00", "", "6.500 MHz", "V H", "  c ", "10600", ""}},
    {"Qpsk",
     {.standard = 31, .frequency = 11780000, .oscillator = 10600, .parameter = 27500, .option = 4 << 5 | 4,
      .name = "SAT"},
     19, {"QPSK", "   ", "1178.00", "DVB", "27.500  MS/s", "H H", "  d ", "10600", "SAT"}},
    {"PolarisationPastTheList", {.standard = 32, .frequency = 12000000, .parameter = 20000, .option = 5 << 5 | 5}, 19,
     {"QPSK", "   ", "1200.00", "DSS", "20.000  MS/s", "", "", "0", ""}},
    {"SupplyPastTheList", {.standard = 3, .frequency = 4712500, .option = 6 << 5}, 19,
     {"AN.TV.", "", "471.25", "FM", "4.500 MHz", "", "NONE", "0", ""}},
    {"ThreeSuppliesOfModel6", {.standard = 3, .frequency = 4712500, .option = 2 << 5}, 6,
     {"AN.TV.", "", "471.25", "FM", "4.500 MHz", "18V", "NONE", "0", ""}},
    {"NoFourthSupplyOnModel6", {.standard = 3, .frequency = 4712500, .option = 3 << 5}, 6,
     {"AN.TV.", "", "471.25", "FM", "4.500 MHz", "", "NONE", "0", ""}},
    {"NoKind", {.standard = 34, .channel = "E21", .frequency = 4712500, .option = 1 << 5}, 19,
     {"????", "   ", "471.25", "", "????", "12V", "NONE", "0", ""}},
};

class ZWCellTest : public ZWPlanTest, public ::testing::WithParamInterface<CustomZwCellCase> {};

TEST_P(ZWCellTest, ShowsEveryColumn) {
    const CustomZwCellCase& c = GetParam();
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>({c.program}, c.planModel);
    std::vector<std::string> cells;
    for (int column = 1; column < 10; ++column) cells.push_back(Cell(*plan, 0, column));
    EXPECT_EQ(cells, c.cells);
    // The number is the same in each case, since each plan holds a single programme.
    EXPECT_EQ(Cell(*plan, 0, 0), " 1");
}

// The labels become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Codes, ZWCellTest, ::testing::ValuesIn(kCustomZwCellCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The plan has ten columns, but the last four have empty titles. They can still be read as cells,
// while rows, header and separator leave them out; the names ONE and SAT therefore do not appear
// in the rows below.
TEST_F(ZWPlanTest, SixTitledColumnsMakeTheRowsHeaderAndSeparator) {
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>(
        {{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1, .option = 1 << 5, .name = "ONE"},
         {.standard = 31, .frequency = 11780000, .oscillator = 10600, .parameter = 27500, .option = 0x41,
          .name = "SAT"},
         {.standard = 34, .channel = "E21", .frequency = 4712500}},
        23);
    std::vector<std::string> titles;
    CString title;
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(plan->GetColumnHeader(column, title), 1);
        titles.push_back(title.str());
    }
    EXPECT_THAT(titles, ElementsAre("  Prg ", "   Mode   ", " Chan  ", "   Freq.[MHz]   ", "    Type     ",
                                    "   Audio/B.W.   ", "", "", "", ""));
    // An untitled column answers 1 with an empty text; 0 is kept for an index past the tenth
    // column.
    EXPECT_EQ(plan->GetColumnHeader(10, title), 0);
    EXPECT_EQ(Header(*plan), "!  Prg !   Mode   ! Chan  !   Freq.[MHz]   !    Type     !   Audio/B.W.   !");
    EXPECT_EQ(Separator(*plan), "+------+----------+-------+----------------+-------------+----------------+");
    EXPECT_EQ(Row(*plan, 0), "!  001 !AN.TV.    !  E21  !          471.25!           FM!       5.500 MHz!");
    EXPECT_EQ(Row(*plan, 1), "!  002 !QPSK      !       !         1178.00!          DVB!    27.500  MS/s!");
    EXPECT_EQ(Row(*plan, 2), "!  003 !????      !       !          471.25!             !            ????" "!")
        << "a code without a kind";
    CString cell = "kept";
    // Three programmes make row 3 the first past the end, and the marker text is cleared.
    EXPECT_EQ(plan->GetCellText(3, 1, cell), 0);
    EXPECT_EQ(cell, "");
}

TEST_F(ZWPlanTest, AnUnchangedDialogKeepsTheCodeAndAChangedOneEncodesFmAndAm) {
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>(
        {{.standard = 2, .channel = "E5", .frequency = 1752500, .parameter = 1, .flags = 0x55, .name = "SCR"},
         {.standard = 3, .channel = "E6", .frequency = 1822500, .parameter = 1, .name = "PAL"}},
        19);
    // No colour standard is set, so encoding FM again would turn PAL's code 3 into 0. That makes
    // it visible whether an unchanged dialog encodes at all.
    SetItem(*plan->GetPropriety(), PVT_DEV_NOISE, 0);
    // Two confirmations without changes are queued, one for each of the edits below.
    terDialog.Confirm();
    terDialog.Confirm();
    ASSERT_EQ(plan->EditRecord(0), 1);
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 2) << "SCRAMB kept";
    EXPECT_EQ(ProgramAt(*plan, 0).Flags(), 0) << "byte 17 cleared";
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 3) << "PAL stays PAL although item 2 is NTSC";
    // The dialog opens with the index decoded from the code, 2 for SCRAMB. Since it comes back
    // unchanged, the code is kept and does not go through the FM and AM encoding, which has no way
    // back to 2.
    EXPECT_EQ(terDialog.Inputs()[0].type, 2);
    EXPECT_EQ(terDialog.Inputs()[0].caption, "Modify Program");

    terDialog.Confirm([](CModifyProgramData& d) { d.type = 0; });  // FM
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 0) << "FM without a colour standard: NTSC";
    // With the colour standard now set, AM gives 4 and FM gives 3, where FM gave 0 just before.
    SetItem(*plan->GetPropriety(), PVT_DEV_NOISE, 2);
    terDialog.Confirm([](CModifyProgramData& d) { d.type = 1; });  // AM
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 4);
    terDialog.Confirm([](CModifyProgramData& d) { d.type = 0; });
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 3) << "FM with a colour standard: PAL";
}

TEST_F(ZWPlanTest, TheFrequencyIsStoredWithoutTheOscillatorAndByte17IsClearedOnInsert) {
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>(
        {{.standard = 31, .frequency = 11780125, .oscillator = 10600, .parameter = 27500, .option = 3 << 5 | 2,
          .flags = 0x55, .name = "SAT"}},
        23);
    // The callback changes the new programme's data on confirmation; the fields it does not touch,
    // such as the oscillator and name, are stored as the dialog received them.
    terDialog.Confirm([](CModifyProgramData& d) {
        d.frequency = 1234.5;
        d.supply = 1;
    });
    ASSERT_EQ(plan->InsertRecord(0), 1);
    // This is the data from before the callback ran, so it still shows the copied programme's
    // frequency and supply.
    const CModifyProgramData& given = terDialog.Inputs()[0];
    EXPECT_EQ(given.modelCode, 23);
    EXPECT_EQ(given.name, "PR2");
    // The stored 11780125 is 1178.0125 MHz, but the dialog receives 1178.00001. The tolerance is
    // far smaller than the extra 0.00001, so that offset is part of what is checked.
    EXPECT_NEAR(given.frequency, 1178.00001, 1e-9) << "a tie rounds down";
    EXPECT_EQ(given.localOscillator, 10600.0);
    EXPECT_EQ(given.supply, 3) << "satellite: as stored";
    // Mode is the decoded kind, 4 for code 31.
    EXPECT_EQ(given.mode, 4);
    const CustomProgram p = ProgramAt(*plan, 1);
    // 1234.5 MHz times 10000, with the 10600 MHz oscillator not subtracted, unlike the generic
    // plan, whose stored frequency leaves the oscillator out of the one shown.
    EXPECT_EQ(p.Frequency(), 12345000u);
    EXPECT_EQ(p.LocalOscillator(), 10600);
    EXPECT_EQ(p.Supply(), 1) << "V L, not swapped";
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.Name(), "PR2");
    EXPECT_EQ(ProgramAt(*plan, 0).Flags(), 0x55) << "the copied programme keeps its byte";
}

TEST_F(ZWPlanTest, TheFormOffersNinetyNineOrThirtyNumbersAndHidesTheAnalogueDefaults) {
    CMemPlanFormProbe form(231);
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>({{.name = "A"}}, 19);
    EXPECT_EQ(plan->GetPropertiesDialogId(), 231);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(30000), "PLAN");
    EXPECT_EQ(form.Items(1114).size(), 99u);
    // The selection is the zero-based file number, so entry 4 of the list is plan 5.
    EXPECT_EQ(form.Selection(1114), 4);
    EXPECT_EQ(form.Text(1042), "1");
    form.ExpectFilledHiddenAndDisabled({1003, 1005, 1004});
    plan->SetCategory(11);
    // The form is filled a second time without being reset. The list must be emptied first, or the
    // 30 numbers of category 11 would follow the 99 already there.
    plan->FillPropertiesForm(form.Form());
    const auto numbers = form.Items(1114);
    // Stops the test on a wrong size, because back() on an empty list is undefined.
    ASSERT_EQ(numbers.size(), 30u);
    EXPECT_EQ(numbers.back(), "30");
}

TEST_F(ZWPlanTest, InfoLinesAndExportTextAreThoseOfTheGenericPlan) {
    CChannel_Custom_ZW* plan = Linked<CChannel_Custom_ZW>({}, 19);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 2);
    std::vector<std::string> lines;
    CString line;
    while (plan->GetInfoLine(line)) lines.push_back(line.str());
    // The last line arrives together with the answer 0, which ends the loop before it is stored,
    // so it is added here.
    lines.push_back(line.str());
    EXPECT_THAT(lines, ElementsAre("File Name: PLAN", "File Number: 5", "Standard: USA"));
    EXPECT_EQ(plan->GetExportText(), "NAME: PLAN\nPROGRAM NUMBER: 5\nSTANDARD: USA\n\n");
}

}  // namespace
