// What the generic custom plan shows: columns, cells, fixed-width rows, the header and separator
// lines, the info lines and the export text.
#include <gmock/gmock.h>

#include "channels/custom/custom_plan_test_support.h"

namespace {

using ::testing::ElementsAre;

// Programme 12 of the example: DVB at 10990 MHz through a 9750 MHz oscillator, 27500 kS/s,
// LNB option 4 (H H), DiSEqC 1 (a), named SAT1.
const ProgramSpec kCustomTextsSat1 = {.standard = 31,
                           .frequency = (10990 - 9750) * 10000,
                           .oscillator = 9750,
                           .parameter = 27500,
                           .option = 4 << 5 | 1,
                           .name = "SAT1"};

// The eleven filler programmes put SAT1 at index 11, so the row number reads 012: one-based and
// padded to three digits. The stored frequency is 1240 MHz in units of 100 Hz, and the row adds
// the 9750 MHz oscillator back to show 10990.000.
TEST_F(CustomPlanTest, HeaderLineAndTheSat1RowByteForByte) {
    std::vector<ProgramSpec> programs;
    for (DWORD k = 0; k < 11; ++k) programs.push_back({.standard = 3, .frequency = 4741000 + k * 80000});
    programs.push_back(kCustomTextsSat1);
    auto plan = LonePlan(programs, 20);
    CString header;
    // The header call answers 0 although it fills the text, while the row and separator calls
    // answer 1, so a caller cannot take 0 here as a failure.
    EXPECT_EQ(plan->GetHeaderLine(header), 0);
    EXPECT_EQ(header,
              "! Prg !  Mode  !  Chan ! Freq.[MHz] !    Type     !Audio/S.R./B.W.!Lnb.Pol/DC@RF!Disecq! Loc.Osc. !  Name   !");
    CString row;
    EXPECT_EQ(plan->GetRowText(11, row), 1);
    EXPECT_EQ(row,
              "! 012 !QPSK    !       !   10990.000!          DVB!   27.500  MS/s!     H H     !   a  !      9750!     SAT1!");
    // Equal lengths keep the bars of a row under those of the header; the cell texts here all pad
    // out to exactly their column widths.
    EXPECT_EQ(row.GetLength(), header.GetLength());

    CString separator;
    EXPECT_EQ(plan->GetSeparatorLine(separator), 1);
    EXPECT_EQ(separator, "+-----+--------+-------+------------+-------------+---------------+-------------+------+----------+---------+");
}

// Cells are the texts before a row pads them: the number is " 1" here but 001 in a row. The option
// byte 4 << 5 | 1 splits into its top three bits, 4 for H H, and its low five bits, 1 for the
// DiSEqC text, which carries its own blanks.
TEST_F(CustomPlanTest, TheSat1CellsAreTheTextsOfItsFields) {
    auto plan = LonePlan({kCustomTextsSat1});
    std::vector<std::string> cells;
    for (int column = 0; column < plan->GetColumnCount(); ++column) {
        CString text;
        EXPECT_EQ(plan->GetCellText(0, column, text), 1) << column;
        cells.push_back(text.str());
    }
    EXPECT_THAT(cells, ElementsAre(" 1", "QPSK", "   ", "10990.000", "DVB", "27.500  MS/s", "H H", "  a ", "9750", "SAT1"));
    std::vector<std::string> titles;
    for (int column = 0; column < 10; ++column) {
        CString title;
        EXPECT_EQ(plan->GetColumnHeader(column, title), 1);
        titles.push_back(title.str());
    }
    EXPECT_THAT(titles, ElementsAre(" Prg ", "  Mode  ", "  Chan ", " Freq.[MHz] ", "    Type     ", "Audio/S.R./B.W.",
                                    "Lnb.Pol/DC@RF", "Disecq", " Loc.Osc. ", "  Name   "));
}

// One programme and the texts expected in columns 1 to 6; the columns for number, DiSEqC,
// oscillator and name are left to other tests.
struct CustomTextsCellCase {
    const char* name;
    ProgramSpec program;
    const char* mode;
    const char* chan;
    const char* frequency;
    const char* type;
    const char* parameter;
    const char* option;
};
// Lets a failing case print its name instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const CustomTextsCellCase& c) { return os << c.name; }

class CustomCellTest : public CustomPlanTest, public ::testing::WithParamInterface<CustomTextsCellCase> {};

TEST_P(CustomCellTest, ShowsTheKindStandardAndParameterOfTheCode) {
    const CustomTextsCellCase& c = GetParam();
    auto plan = LonePlan({c.program});
    // The model code selects the audio carrier and supply lists, so it has to be set before the
    // cells are read. Models 6 and 14 to 16 have lists of their own, which other tests cover.
    plan->m_nModelCode = 40;
    CString mode, chan, frequency, type, parameter, option;
    plan->GetCellText(0, 1, mode);
    plan->GetCellText(0, 2, chan);
    plan->GetCellText(0, 3, frequency);
    plan->GetCellText(0, 4, type);
    plan->GetCellText(0, 5, parameter);
    plan->GetCellText(0, 6, option);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(chan, c.chan);
    EXPECT_EQ(frequency, c.frequency);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(parameter, c.parameter);
    EXPECT_EQ(option, c.option);
}

// Frequencies are stored in 100 Hz: 4712500 reads 471.250, and the satellite case gives 1200 +
// 9750 = 10950.000. Option value 5 is 24V on a terrestrial code but past the end of the shorter
// polarisation list, so it gives an empty text there. A kind that shows no label gives three
// blanks even when a label is stored, while an empty label on a kind that does show it stays
// empty, as in the VSB case.
INSTANTIATE_TEST_SUITE_P(
    Codes, CustomCellTest,
    ::testing::Values(
        CustomTextsCellCase{"PalWithItsAudioCarrier", {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x0201},
                 "AN.TV.", "E21", "471.250", "PAL", "5.500 MHz", "OFF"},
        CustomTextsCellCase{"FmShowsNoLabelAndNineBlanks", {.standard = 1, .channel = "E21", .frequency = 985000, .option = 1 << 5},
                 "FM RADIO", "   ", "98.500", "FM", "         ", "12V"},
        CustomTextsCellCase{"QamSymbolRate", {.standard = 7, .channel = "S21", .frequency = 3060000, .parameter = 6900, .option = 2 << 5},
                 "QAM", "S21", "306.000", "64 QAM A", "6.900  MS/s", "5V"},
        CustomTextsCellCase{"CofdmBandwidth", {.standard = 24, .channel = "E60", .frequency = 7860000, .parameter = 2, .option = 5 << 5},
                 "COFDM", "E60", "786.000", "64 QAM 8K", "8 MHz", "24V"},
        CustomTextsCellCase{"VsbSymbolRate", {.standard = 17, .frequency = 5730000, .parameter = 10762},
                 "VSB", "", "573.000", "8VSB", "10.762  MS/s", "OFF"},
        CustomTextsCellCase{"AnalogSatelliteSubcarrier", {.standard = 26, .channel = "X", .frequency = 12000000, .oscillator = 9750,
                  .parameter = 6500, .option = 3 << 5}, "AN.SAT", "   ", "10950.000", "REVERSE 50", "6.500 MHz", "H L"},
        CustomTextsCellCase{"DabShowsNoLabel", {.standard = 33, .channel = "12B", .frequency = 2253520}, "DAB", "   ", "225.352",
                 "DAB", "         ", "OFF"},
        CustomTextsCellCase{"ACodeOutOfTheTable", {.standard = 34, .channel = "E21", .frequency = 10000}, "????", "   ", " 1.000",
                 "????", "????", "OFF"},
        CustomTextsCellCase{"SupplyPastTheList", {.standard = 5, .option = 6 << 5}, "QAM", "", " 0.000", "16 QAM A",
                 "0.000  MS/s", ""},
        CustomTextsCellCase{"LnbPastTheList", {.standard = 31, .oscillator = 10600, .option = 5 << 5}, "QPSK", "   ", "10600.000",
                 "DVB", "0.000  MS/s", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard 3 is terrestrial, so the option's top three bits index the supply list and not the
// polarisations. On model 6 value 2 reads 18V where the usual list has 5V, value 3 repeats 18V,
// and value 4 gives an empty text.
TEST_F(CustomPlanTest, TheSupplyListOfModel6HasThreeVoltagesAndItsFourthValueReads18V) {
    auto plan = LonePlan({{.standard = 3, .option = 1 << 5}, {.standard = 3, .option = 2 << 5},
                          {.standard = 3, .option = 3 << 5}, {.standard = 3, .option = 4 << 5}});
    plan->m_nModelCode = 6;
    std::vector<std::string> texts;
    for (WORD row = 0; row < 4; ++row) {
        CString text;
        plan->GetCellText(row, 6, text);
        texts.push_back(text.str());
    }
    EXPECT_THAT(texts, ElementsAre("12V", "18V", "18V", ""));
}

// The DiSEqC value is the low five bits of the option. Values 0 to 4 have texts; 5 is the first
// past the list and 31 the largest the bits can hold, and both give an empty cell.
TEST_F(CustomPlanTest, DiseqcTextsAndEmptyPastTheList) {
    auto plan = LonePlan({{.option = 0}, {.option = 3}, {.option = 4}, {.option = 5}, {.option = 31}});
    std::vector<std::string> texts;
    for (WORD row = 0; row < 5; ++row) {
        CString text;
        plan->GetCellText(row, 7, text);
        texts.push_back(text.str());
    }
    EXPECT_THAT(texts, ElementsAre("NONE", "  c ", "  d ", "", ""));
}

// Parameter 4 is the fifth carrier, 5.742 MHz on model 40. The list of models 14 to 16 ends after
// four, so the same value is past its end and takes the 5.500 MHz fallback, just as index 9 does
// on the longer list.
TEST_F(CustomPlanTest, Models14To16OfferFourAudioCarriersAndShowTheFifthAs5500) {
    auto plan = LonePlan({{.standard = 0, .parameter = 4}, {.standard = 0, .parameter = 9}});
    CString text;
    plan->m_nModelCode = 40;
    plan->GetCellText(0, 5, text);
    EXPECT_EQ(text, "5.742 MHz");
    plan->GetCellText(1, 5, text);
    EXPECT_EQ(text, "5.500 MHz") << "an index past the list";
    // The same plan is read again after each change of model, so the text has to be worked out
    // from the current model code at each call and not kept from an earlier one.
    for (int model : {14, 15, 16}) {
        plan->m_nModelCode = model;
        plan->GetCellText(0, 5, text);
        EXPECT_EQ(text, "5.500 MHz") << model;
    }
}

// Centring puts the same number of blanks on both sides, so a text whose length does not match the
// column's parity changes the row length. E2 in the 7-wide column gets 3 + 2 + 3 = 8, one too
// many; 5V in the 13-wide column gets 5 + 2 + 5 = 12, one too few.
TEST_F(CustomPlanTest, ATwoCharacterLabelWidensTheChanColumnAndA5VSupplyNarrowsTheLnbColumn) {
    auto plan = LonePlan({{.standard = 3, .channel = "E21"}, {.standard = 3, .channel = "E2"},
                          {.standard = 3, .channel = "E21", .option = 2 << 5}});
    CString usual, twoCharacters, fiveVolt;
    plan->GetRowText(0, usual);
    plan->GetRowText(1, twoCharacters);
    plan->GetRowText(2, fiveVolt);
    // The ten titles are 98 characters wide together, and eleven bars make 109.
    EXPECT_EQ(usual.GetLength(), 109) << "every column as wide as its title";
    EXPECT_EQ(twoCharacters.GetLength(), 110);
    // The Chan column starts at 16: a bar, 5 characters of number, a bar, 8 of mode and another
    // bar. The nine characters taken are the widened cell and its closing bar.
    EXPECT_EQ(twoCharacters.Mid(16, 9), "   E2   !");
    EXPECT_EQ(fiveVolt.GetLength(), 108);
    EXPECT_NE(fiveVolt.Find("!     5V     !"), -1);
}

// The plan holds one programme, so row 1 is the first index past the end. The text is set to a
// marker before each call to tell an output that was cleared from one that was left alone.
TEST_F(CustomPlanTest, RowsAndCellsPastTheCountAreRefused) {
    auto plan = LonePlan({kCustomTextsSat1});
    CString text = "kept";
    EXPECT_EQ(plan->GetCellText(1, 0, text), 0);
    EXPECT_EQ(text, "");
    text = "kept";
    EXPECT_EQ(plan->GetCellText(0, 10, text), 0) << "the table has ten columns";
    EXPECT_EQ(text, "");
    text = "kept";
    EXPECT_EQ(plan->GetRowText(1, text), 0);
    EXPECT_EQ(text, "");
    text = "kept";
    // Unlike the cell and row calls, a refused column title leaves the caller's text as it was.
    EXPECT_EQ(plan->GetColumnHeader(10, text), 0);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(plan->GetFrequencyAt(1), 0.0);
}

// The plan remembers between calls which info line comes next. The answer is non-zero while more
// lines follow; the third line comes with 0 and sets the position back, so the fourth call gives
// the first line again.
TEST_F(CustomPlanTest, InfoLinesRunThroughThreeLinesAndStartAgain) {
    CChannel_Custom* plan = LinkedPlan();
    // The standard is an index into the folder's plans CCIR, OIRT and USA, so 1 names OIRT.
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 1);
    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < 4; ++i) {
        CString line;
        const int more = plan->GetInfoLine(line);
        lines.emplace_back(line.str(), more);
    }
    EXPECT_THAT(lines, ElementsAre(std::pair<std::string, int>{"File Name: PLAN", 1},
                                   std::pair<std::string, int>{"File Number: 5", 1},
                                   std::pair<std::string, int>{"Standard: OIRT", 0},
                                   std::pair<std::string, int>{"File Name: PLAN", 1}));
    // The info position now stands on the second line, yet the export still begins with the name,
    // so it does not depend on how far the info lines were read.
    EXPECT_EQ(plan->GetExportText(), "NAME: PLAN\nPROGRAM NUMBER: 5\nSTANDARD: OIRT\n\n");
}

TEST_F(CustomPlanTest, AStandardPlanThatCannotBeFoundGivesAnEmptyName) {
    CChannel_Custom* plan = LinkedPlan();
    // Past the folder's three plans: the folder hands back its last one, which is not the fourth.
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 3);
    EXPECT_EQ(plan->GetExportText(), "NAME: PLAN\nPROGRAM NUMBER: 5\nSTANDARD: \n\n");

    auto* unlinked = tree.Adopt(new CChannel_Custom(MakeCustomPropriety("LOST", 1, 0, 10)), "LOST");
    // The path has to be set before the refresh that resolves it. It leads to no folder, so the
    // refresh answers 0 and the link stays null, and the export must cope with that null by
    // leaving the standard's name empty.
    unlinked->SetReferencePath("Instrument Files\\Nowhere");
    EXPECT_EQ(unlinked->RefreshFileNumber(), 0);
    EXPECT_EQ(unlinked->GetLinkedPlans(), nullptr);
    EXPECT_EQ(unlinked->GetExportText(), "NAME: LOST\nPROGRAM NUMBER: 2\nSTANDARD: \n\n");
}

// A list saved without its memory plan links, once loaded, to its file's unnamed root, which holds
// no standard plans: a folder lent to it stands in until it is withdrawn.
TEST_F(CustomPlanTest, ALentFolderStandsInForALinkThatHoldsNoStandardPlans) {
    CPlan_Memory file;
    file.MakeDirectory("");
    auto* lists = new CDirectory("Channel Plans");
    file.AddChild("Channel Plans", lists);
    auto* plan = new CChannel_Custom(MakeCustomPropriety("MY LIST", 0, 0, 10));
    lists->InsertChild("MY LIST", plan);
    // The checks below need the link this call makes, so the test stops here if it fails.
    ASSERT_EQ(plan->RefreshFileNumber(), 1);
    // The link is the root itself and not the Channel Plans folder that holds the list.
    EXPECT_EQ(plan->GetLinkedPlans(), &file);
    EXPECT_TRUE(plan->GetStandardPlans().empty());

    plan->LendStandardPlans(&tree.Master());
    std::vector<std::string> names;
    for (CProgram* standard : plan->GetStandardPlans()) names.push_back(standard->GetName().str());
    EXPECT_EQ(names, (std::vector<std::string>{"CCIR", "OIRT", "USA"}));
    // Null withdraws the loan, and the lookup falls back to the plan's own link, which still has
    // no standard plans.
    plan->LendStandardPlans(nullptr);
    EXPECT_TRUE(plan->GetStandardPlans().empty());
}

}  // namespace
