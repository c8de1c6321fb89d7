// The ZV38 custom plan's codes, cells, rows, info lines and export text.
#include <gmock/gmock.h>

#include "channels/custom/zv38_test_support.h"
#include "testing/plan_database_double.h"

namespace {

using ::testing::ElementsAre;

// Checks how stored codes and bytes become text. The codec and the model sets are tested as plain
// functions first; the remaining tests fill a plan through the fixture and read it back as cells,
// fixed-width rows, header lines, info lines and export text. Cells and rows are separate outputs
// that can differ in padding and even in content, so both are compared. What is shown depends on
// the programme's kind and also on state outside the record: the plan's model code, its read-only
// setting, the application's model code and the linked plan database. The enumerators are the
// column indices passed to GetCellText, in header order.
enum Column { kPrg, kMode, kChan, kFreq, kType, kAudio, kLnbColumn, kDiseqcColumn, kLoc, kName, kTilt };

// One row of the decoding table. A negative kind means that decoding must fail, and subIndex is
// then not looked at.
struct CodeCase {
    BYTE code;
    int kind, subIndex;  // -1: no kind
};
// The cast prints the code as a number, because a BYTE would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const CodeCase& c) { return os << "code " << int(c.code); }

TEST(Zv38Codec, DecodesByTheFamilyTableAndEncodesBack) {
    // The codes do not run in step with the kinds: 19 to 24 are kind 2 with sub-indices 0 to 5,
    // but its sub-index 6 is code 35, since 19 + 6 = 25 already belongs to kind 3.
    const CodeCase cases[] = {
        {0, 0, 0},  {1, 5, 0},  {2, 0, 2},   {3, 0, 3},   {4, 0, 4},  {5, 1, 0},  {11, 1, 6},   {12, -1, 0},
        {16, -1, 0}, {17, 7, 0}, {18, 7, 1}, {19, 2, 0},  {24, 2, 5}, {25, 3, 0}, {30, 3, 5},   {31, 4, 0},
        {32, 4, 1}, {33, 4, 2}, {34, 6, 0},  {35, 2, 6},  {36, 8, 0}, {37, 11, 0}, {38, -1, 0}, {255, -1, 0},
    };
    for (const CodeCase& c : cases) {
        // 99 is no kind or sub-index of the table, so finding it again after a failed decode
        // proves that neither output was written.
        int kind = 99, subIndex = 99;
        const BOOL decoded = DecodeZv38Standard(c.code, kind, subIndex);
        if (c.kind < 0) {
            EXPECT_FALSE(decoded) << c;
            EXPECT_EQ(kind, 99) << c << ": outputs untouched";
            continue;
        }
        ASSERT_TRUE(decoded) << c;
        EXPECT_EQ(kind, c.kind) << c;
        EXPECT_EQ(subIndex, c.subIndex) << c;
        // Kind 0 is left out of the round trip because its code is chosen by colour standard: code
        // 4 decodes to sub-index 4, yet SECAM is encoded from sub-index 1, as checked below.
        if (c.kind != 0) {
            // The first argument is the code returned when a kind cannot be encoded. 200 is not in
            // the table, so such a fallback cannot pass for a correct result.
            EXPECT_EQ(EncodeZv38Standard(200, kind, subIndex, 0), c.code) << c;
        }
    }
    // The analogue TV kind follows the plan's colour standard.
    EXPECT_EQ(EncodeZv38Standard(9, 0, 0, 0), 0) << "NTSC";
    EXPECT_EQ(EncodeZv38Standard(9, 0, 0, 1), 3) << "PAL";
    EXPECT_EQ(EncodeZv38Standard(9, 0, 1, 0), 4) << "SECAM";
    // Kind 8 adds its sub-index to 36, so sub-index 1 gives 37. Decoding 37 yields kind 11
    // instead, which means that encoding and decoding are not exact inverses for this pair.
    EXPECT_EQ(EncodeZv38Standard(9, 8, 1, 0), 37) << "36 + s";
    EXPECT_EQ(EncodeZv38Standard(9, 9, 0, 0), 9) << "an unused kind leaves the code";
}

TEST(Zv38Models, TheFamilySetsAsData) {
    for (int model : {37, 42, 44, 49, 55, 58, 59, 62, 65, 67, 73, 75, 78, 81, 83, 99, 105, 1001})
        EXPECT_TRUE(IsZv38FamilyModel(model)) << model;
    for (int model : {0, 36, 38, 41, 45, 48, 50, 54, 56, 57, 60, 61, 66, 74, 76, 77, 82, 106, 233, 1000})
        EXPECT_FALSE(IsZv38FamilyModel(model)) << model;
    // The analogue and satellite-only sets are not complements: 99 belongs to both, so neither
    // test can be replaced by negating the other.
    for (int model : {64, 100, 102, 105}) EXPECT_FALSE(IsZv38AnalogueModel(model)) << model;
    for (int model : {37, 63, 65, 99, 101, 103, 104, 1001}) EXPECT_TRUE(IsZv38AnalogueModel(model)) << model;
    for (int model : {64, 99, 100, 102, 105}) EXPECT_TRUE(IsZv38SatelliteOnlyModel(model)) << model;
    EXPECT_FALSE(IsZv38SatelliteOnlyModel(101));
    // The layer models are 79 to 81; 78 is in the family but lies just below that range.
    EXPECT_FALSE(IsZv38LayerModel(78));
    EXPECT_TRUE(IsZv38LayerModel(79) && IsZv38LayerModel(80) && IsZv38LayerModel(81));
}

// A programme with the four cells that depend on its standard code. Name and number are checked
// alike for all rows in the loop.
struct Zv38TextsCellCase {
    ProgramSpec program;
    const char* mode;
    const char* chan;
    const char* type;
    const char* audio;
};
std::ostream& operator<<(std::ostream& os, const Zv38TextsCellCase& c) { return os << "code " << int(c.program.standard); }

TEST_F(Zv38Test, CellsOfEveryKind) {
    // The parameter is read according to the kind. For symbol rates it counts thousandths, so 6900
    // shows as 6.900 MS/s; for bandwidths it is an index, where 0, 1 and 2 give 6, 7 and 8 MHz.
    // Kinds without a channel label show three blanks even when the record holds one.
    const Zv38TextsCellCase cases[] = {
        {{.standard = 1, .channel = "R1"}, "RADIO", "R1", "", "         "},
        {{.standard = 5, .channel = "S2", .parameter = 6900}, "QAM", "S2", "16 QAM DVB-C", "6.900  MS/s"},
        {{.standard = 10, .parameter = 5057}, "QAM", "", "64 QAM J83", "5.057  MS/s"},
        {{.standard = 17, .parameter = 10762}, "VSB", "", "8VSB", "10.762  MS/s"},
        {{.standard = 20, .channel = "E5", .parameter = 1}, "COFDM", "E5", "", "7 MHz"},
        {{.standard = 25, .channel = "X", .parameter = 6500}, "AN.SAT", "   ", "", "         "},
        {{.standard = 33, .channel = "X", .parameter = 22000}, "QPSK", "   ", "DVB", "22.000  MS/s"},
        {{.standard = 34, .channel = "D1"}, "DAB", "D1", "", "         "},
        {{.standard = 35, .channel = "X", .parameter = 2}, "COFDM", "   ", "", "8 MHz"},
        {{.standard = 36, .channel = "E6", .parameter = 2}, "DTMB", "E6", "DTMB", "8 MHz"},
        {{.standard = 37, .channel = "E7"}, "ISDBT", "E7", "", "6 MHz"},
        // Codes without a kind: Mode and parameter "????", the code's cells blank.
        {{.standard = 12, .channel = "Q1", .frequency = 4740000}, "????", "   ", "", "????"},
        {{.standard = 40, .channel = "Q1", .frequency = 4740000, .oscillator = 9750}, "????", "   ", "", "????"},
    };
    std::vector<ProgramSpec> programs;
    for (const Zv38TextsCellCase& c : cases) {
        programs.push_back(c.program);
        programs.back().name = "N";
    }
    CChannel_Custom_ZV38* plan = Plan(programs);
    for (WORD row = 0; row < std::size(cases); ++row) {
        const Zv38TextsCellCase& c = cases[row];
        EXPECT_EQ(Cell(*plan, row, kMode), c.mode) << c;
        EXPECT_EQ(Cell(*plan, row, kChan), c.chan) << c;
        EXPECT_EQ(Cell(*plan, row, kType), c.type) << c;
        EXPECT_EQ(Cell(*plan, row, kAudio), c.audio) << c;
        EXPECT_EQ(Cell(*plan, row, kName), "N") << c;
        // The cell has a blank and the plain one-based number, while the row pads it to three
        // digits: the last programme is " 13" here and "013" in the row below.
        EXPECT_EQ(Cell(*plan, row, kPrg), CString(" ") + std::to_string(row + 1).c_str()) << c;
    }
    // The last case has a frequency and an oscillator stored, so its empty cells come from the
    // unknown code and not from missing data.
    const WORD noKind = std::size(cases) - 1;
    for (int column : {kFreq, kLnbColumn, kDiseqcColumn, kLoc}) EXPECT_EQ(Cell(*plan, noKind, column), "") << column;
    EXPECT_EQ(Row(*plan, noKind),
              "!  013 !????      !       !              !                !            ????" "!               !      !"
              "          !        N!            !");
}

TEST_F(Zv38Test, FrequenciesFollowTheTuningRasterAndTheCBand) {
    struct Case {
        ProgramSpec program;
        const char* shown;
    };
    // Terrestrial frequencies snap to steps of 0.025 MHz: 474.113 is nearer to 474.125, 474.112
    // nearer to 474.100, and 474.0125 lies exactly between two steps. Satellite values skip the
    // raster and are rounded to one decimal: 1234.5678 + 9750 gives 10984.6. Oscillator 5150
    // subtracts 129 MHz, whereas 6001 adds it.
    const Case cases[] = {
        {{.standard = 3, .frequency = 4741130}, "474.12"},                    // up to 474.125
        {{.standard = 3, .frequency = 4741120}, "474.10"},                    // down to 474.100
        {{.standard = 7, .frequency = 4741250}, "474.12"},                    // on the raster
        {{.standard = 37, .frequency = 4740125}, "474.00"},                   // a tie goes down
        {{.standard = 31, .frequency = 12345678, .oscillator = 9750}, "10984.6"},
        {{.standard = 25, .frequency = 12345400, .oscillator = 9750}, "10984.5"},
        {{.standard = 31, .frequency = 1290000, .oscillator = 5150}, "5021.0"},  // C band: below the oscillator
        {{.standard = 31, .frequency = 1290000, .oscillator = 6001}, "6130.0"},  // past the C band
    };
    std::vector<ProgramSpec> programs;
    for (const Case& c : cases) programs.push_back(c.program);
    CChannel_Custom_ZV38* plan = Plan(programs);
    for (WORD row = 0; row < std::size(cases); ++row) EXPECT_EQ(Cell(*plan, row, kFreq), cases[row].shown) << row;
    // The numeric value lies 0.00001 MHz above the raster point, and the tolerance is tight enough
    // to pin that. The cell still reads 474.12, where rounding to two decimals would give 474.13.
    EXPECT_NEAR(plan->GetFrequencyAt(0), 474.12501, 1e-9);
    // An index past the last programme yields 0.0.
    EXPECT_EQ(plan->GetFrequencyAt(40), 0.0);
}

// The first programme has LNB bits set (0x20 is index 1), although its row must leave that column
// blank because it is analogue. The second fills every column except the channel label: index 4 in
// the top bits, DiSEqC 1 shown as "a", and the tilt bit.
const std::vector<ProgramSpec> kZv38TextsTwo = {
    {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101, .option = 0x20, .name = "ONE"},
    {.standard = 31,
     .frequency = 12400000,
     .oscillator = 9750,
     .parameter = 27500,
     .option = 4 << 5 | 1,
     .flags = 0x02,
     .name = "SAT1"},
};

TEST_F(Zv38Test, RowsHeaderAndSeparatorHaveTheTitlesWidths) {
    CChannel_Custom_ZV38* plan = Plan(kZv38TextsTwo);
    CString header, separator;
    EXPECT_EQ(plan->GetHeaderLine(header), 0);
    EXPECT_EQ(plan->GetSeparatorLine(separator), 1);
    // Widths between the marks are 6, 10, 7, 14, 16, 16, 15, 6, 10, 9 and 12. The fixed offsets
    // that other tests pass to Mid are sums of these, so changing one title's width shifts them.
    EXPECT_EQ(header,
              "!  Prg !   Mode   ! Chan  !  Freq.[MHz]  !      Type      ! Audio/S.R./B.W.!    Lnb.Pol    !DiSEqC!"
              " Loc.Osc. !  Name   !Tilt Channel!");
    EXPECT_EQ(separator,
              "+------+----------+-------+--------------+----------------+----------------+---------------+------+"
              "----------+---------+------------+");
    EXPECT_EQ(Row(*plan, 0),
              "!  001 !AN.TV.    !  E21  !        471.25!                !   5.500 MHz  FM!               !      !"
              "          !      ONE!            !");
    EXPECT_EQ(Row(*plan, 1),
              "!  002 !QPSK      !       !       10990.0!             DVB!    27.500  MS/s! HH (18V-22KHz)!   a  !"
              "      9750!     SAT1!      ENABLE!");
    EXPECT_EQ(plan->GetColumnCount(), 11);
    CString title;
    EXPECT_EQ(plan->GetColumnHeader(10, title), 1);
    EXPECT_EQ(title, "Tilt Channel");
    // The old text shows that a failed call also empties its output instead of leaving it alone.
    CString row = "kept";
    EXPECT_EQ(plan->GetRowText(2, row), 0);
    EXPECT_EQ(row, "");
    EXPECT_EQ(plan->GetCellText(2, 0, row), 0);
    // A bad column on an existing row still returns 1 with empty text, unlike a bad row, which
    // returns 0. The result therefore tells whether the programme exists, not whether the column
    // does.
    EXPECT_EQ(plan->GetCellText(1, 11, row), 1) << "a column above 10";
    EXPECT_EQ(row, "");
}

TEST_F(Zv38Test, LnbTextsOfTheFamily) {
    std::vector<ProgramSpec> programs;
    // The LNB index sits in the top three bits of the option, so the loop covers all eight values.
    // Index 7 has no text and must give an empty cell.
    for (BYTE lnb = 0; lnb < 8; ++lnb)
        programs.push_back({.standard = 31, .frequency = lnb * 10000u, .oscillator = 9750, .option = BYTE(lnb << 5)});
    CChannel_Custom_ZV38* plan = Plan(programs);
    std::vector<std::string> texts;
    for (WORD row = 0; row < 8; ++row) texts.push_back(Cell(*plan, row, kLnbColumn).str());
    EXPECT_THAT(texts, ElementsAre("OFF", "VL(12V) - WB_V", "VH (12V-22KHz)", "HL(18V) - WB_H", "HH (18V-22KHz)",
                                   "RHCP (12V)", "LHCP (18V)", ""));
    // Offset 75 is the mark before the LNB column, and 17 characters take in its 15 positions and
    // both marks. OFF stands between six blanks on each side.
    EXPECT_EQ(Row(*plan, 0).Mid(75, 17), "!      OFF      !") << "a short text has one more blank";
}

TEST_F(Zv38Test, AReadOnlyPlanHasNoTiltChannelColumn) {
    CChannel_Custom_ZV38* plan = Plan(kZv38TextsTwo);
    // Making the plan read-only drops the last column everywhere at once: the count, the title
    // lookup, the header, the separator and each row must agree, or the lines would no longer
    // align.
    plan->SetReadOnly(1);
    EXPECT_EQ(plan->GetColumnCount(), 10);
    CString text;
    EXPECT_EQ(plan->GetColumnHeader(10, text), 0);
    plan->GetHeaderLine(text);
    EXPECT_TRUE(text.Right(11) == "!  Name   !") << text.str();
    plan->GetSeparatorLine(text);
    EXPECT_TRUE(text.Right(11) == "+---------+") << text.str();
    EXPECT_EQ(Row(*plan, 1),
              "!  002 !QPSK      !       !       10990.0!             DVB!    27.500  MS/s! HH (18V-22KHz)!   a  !"
              "      9750!     SAT1!");
}

TEST_F(Zv38Test, LayerModelsShowTheIsdbtLayerInTheDiseqcColumn) {
    const std::vector<ProgramSpec> programs = {
        {.standard = 37, .channel = "E25", .frequency = 5060000, .parameter = 0x0002, .name = "ISDB"},
        {.standard = 37, .channel = "E26", .frequency = 5140000, .parameter = 0x0202, .option = 2, .name = "ISDB2"},
        {.standard = 31, .frequency = 12400000, .oscillator = 9750, .parameter = 27500, .name = "SAT"},
    };
    // On a layer model the title grows to 12 characters and widens the whole column from 6, so
    // satellite rows and the separator are padded to match.
    CChannel_Custom_ZV38* plan = Plan(programs, 80);
    CString text;
    plan->GetColumnHeader(kDiseqcColumn, text);
    EXPECT_EQ(text, "DiSEqC/Layer");
    // The layer comes from byte 17, the high byte of the parameter: 0x0002 gives 0, layer A, and
    // 0x0202 gives 2, layer C. The low byte 2 is the 8 MHz bandwidth in both.
    EXPECT_EQ(Cell(*plan, 0, kDiseqcColumn), "  A ");
    EXPECT_EQ(Cell(*plan, 1, kDiseqcColumn), "  C ");
    EXPECT_EQ(Cell(*plan, 0, kType), "") << "ISDBT shows no Type";
    EXPECT_EQ(Row(*plan, 0),
              "!  001 !ISDBT     !  E25  !        506.00!                !           8 MHz!               !    "
              "  A     !          !     ISDB!            !");
    EXPECT_EQ(Row(*plan, 2).Mid(92, 13), "    NONE    !");
    plan->GetSeparatorLine(text);
    EXPECT_EQ(text.Mid(92, 13), "------------+");

    // The layout follows the plan's model at the time of the call, so the same records now give an
    // empty cell and a column of 6 again.
    plan->m_nModelCode = 78;
    EXPECT_EQ(Cell(*plan, 0, kDiseqcColumn), "") << "not a layer model";
    EXPECT_EQ(Row(*plan, 0).Mid(92, 7), "      !");
}

TEST_F(Zv38Test, TheAnalogueAudioCellNamesTheSoundModulation) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 3, .channel = "E21", .parameter = 1},
                                       {.standard = 0, .parameter = 0},
                                       {.standard = 4, .parameter = 3},
                                       {.standard = 2, .parameter = 1}});
    // The carrier index picks the frequency (0, 1 and 3 give 4.500, 5.500 and 6.500 MHz) and the
    // standard code picks the modulation, AM for SECAM. Code 2 replaces both with SCRAMB although
    // a carrier is stored.
    EXPECT_EQ(Cell(*plan, 0, kAudio), "5.500 MHz  FM");
    EXPECT_EQ(Cell(*plan, 1, kAudio), "4.500 MHz  FM");
    EXPECT_EQ(Cell(*plan, 2, kAudio), "6.500 MHz  AM");
    EXPECT_EQ(Cell(*plan, 3, kAudio), "SCRAMB");
    plan->m_nModelCode = 64;  // no analogue programmes
    EXPECT_EQ(Cell(*plan, 0, kAudio), "");
    EXPECT_EQ(Row(*plan, 0).Mid(59, 17), "                !");
}

TEST_F(Zv38Test, TheTiltCellIsEmptyUnderModel99) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 20, .flags = 0x02}, {.standard = 20, .flags = 0x01}});
    EXPECT_EQ(Cell(*plan, 0, kTilt), "ENABLE");
    EXPECT_EQ(Cell(*plan, 1, kTilt), "");
    // This cell looks at the application's model code: the plan's own stays 58, and the tilt bit
    // is still set when the text disappears.
    app.m_nModelCode = 99;
    EXPECT_EQ(Cell(*plan, 0, kTilt), "");
}

TEST_F(Zv38Test, TheDatabaseExchangeListsEveryTypeInCellsButNotInRows) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 20, .channel = "E21", .parameter = 1}, {.standard = 12}});
    CRecordingPlanDatabase database;
    // Linking a database is what switches the Type cell to its fuller text. The row keeps the
    // column blank even then, so cell text cannot be used to rebuild a row.
    app.m_pPlanDatabase = &database;
    EXPECT_EQ(Cell(*plan, 0, kType), "QPSK 8K");
    EXPECT_EQ(Cell(*plan, 1, kType), "") << "no kind";
    EXPECT_EQ(Row(*plan, 0).Mid(42, 17), "                !");
    // The pointer refers to a local object and has to be cleared before that object goes out of
    // scope.
    app.m_pPlanDatabase = nullptr;
    EXPECT_EQ(Cell(*plan, 0, kType), "");
}

// Collects a fixed number of lines and marks the one for which GetInfoLine returns 0. The plan
// remembers its position between calls, so a caller that stops early would leave the next pass
// starting in the middle.
std::vector<std::string> InfoLines(CProgram& plan, int calls) {
    std::vector<std::string> lines;
    CString line;
    for (int k = 0; k < calls; ++k) {
        const int more = plan.GetInfoLine(line);
        lines.push_back(line.str() + (more ? "" : " <end>"));
    }
    return lines;
}

TEST_F(Zv38Test, FiveInfoLinesThenAgain) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 3}, {.standard = 31, .flags = 1}, {.standard = 32, .flags = 1}});
    plan->SetReadOnly(1);
    // File number 4 is shown counted from 1, as are the programme numbers. Programmes 2 and 3
    // carry the mark; the line has three places, and the last one repeats 3.
    EXPECT_THAT(InfoLines(*plan, 5),
                ElementsAre("File Name: PLAN", "File Number: 5", "Sat Finder Programs: 2 - 3 - 3",
                            "Read only file: YES", "Standard: CCIR <end>"));
    EXPECT_EQ(plan->GetInfoLineCount(), 5) << "a whole pass, which starts again";
    EXPECT_EQ(plan->GetExportText(),
              "NAME: PLAN\nPROGRAM NUMBER: 5\nSat Finder Programs: 2 - 3 - 3\nRead only file: YES\n\n"
              "STANDARD: CCIR\n\n");

    plan->m_nModelCode = 64;  // satellite only
    plan->SetReadOnly(0);
    // A satellite-only model still yields five lines, the last one blank. Callers must stop on the
    // return value, not on an empty line, and the count stays the same for both models.
    EXPECT_THAT(InfoLines(*plan, 5), ElementsAre("File Name: PLAN", "File Number: 5",
                                                 "Sat Finder Programs: 2 - 3 - 3", "Read only file: NO", " <end>"));
    EXPECT_EQ(plan->GetExportText(),
              "NAME: PLAN\nPROGRAM NUMBER: 5\nSat Finder Programs: 2 - 3 - 3\nRead only file: NO\n\n"
              "STANDARD: CCIR\n\n")
        << "the export text keeps the standard";
}

}  // namespace
