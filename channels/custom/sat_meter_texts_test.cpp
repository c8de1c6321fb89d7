// The lists of the satellite meters' plans (ZV32Y, ZX, ZXW): header, separator and rows, the
// frequency rules, the codes read by the instrument's model, the ISI and tilt columns, the FEC
// column, the analogue texts by plan model, codes without a kind and the duplicate test.
#include <gmock/gmock.h>

#include "channels/custom/sat_meter_test_support.h"
#include "plan/channel_types.h"
#include "plan/plan_database.h"
#include "testing/plan_database_double.h"

namespace {

using ::testing::ElementsAre;

// These are values of the stored standard byte. The text a code gives depends on the family, and
// for some codes on a model as well, so a code's meaning must be checked per family before it is
// reused.
constexpr BYTE kSatMeterTextsDvb = 31, kNormal50 = 25, kSatMeterTextsPal = 3, kCofdm16Qam8k = 22;

TEST_F(SatMeterTest, ZxwHeaderSeparatorAndRowsAsTheInstrumentShowsThem) {
    // Twelve rows are made so that indexes 2 and 11 can be replaced; the printed number is the
    // index plus one in three digits, so index 11 prints as 012.
    std::vector<ProgramSpec> programs(12, ProgramSpec{.standard = 1, .channel = "FM", .frequency = 1000000});
    programs[2] = {.standard = kCofdm16Qam8k, .channel = "E21", .frequency = 4740000, .parameter = 2};
    // A stored frequency counts in steps of 100 Hz. For a satellite programme it is the
    // intermediate frequency: 11780000 is 1178.0 MHz, and adding the oscillator's 10600 gives the
    // 11778.0 in the row. The option byte packs two columns: 2 << 5 | 1 is 65, the high part
    // giving the Lnb.Pol text and the low part the DiSEqC letter a.
    programs[11] = {.standard = kSatMeterTextsDvb, .frequency = 11780000, .oscillator = 10600, .parameter = 27500,
                    .option = 2 << 5 | 1, .name = "SAT1"};
    CSatFinderPlan* plan = Make(SatFamily::kZXW, programs, 20, 20);
    EXPECT_EQ(Header(*plan),
              "!  Prg !   Mode   ! Chan  !  Freq.[MHz]  !  Type  !Audio/S.R./B.W.!    Lnb.Pol    !Disecq! Loc.Osc. !"
              "  Name   !");
    EXPECT_EQ(Separator(*plan),
              "+------+----------+-------+--------------+--------+---------------+---------------+------+----------+"
              "---------+");
    EXPECT_EQ(Row(*plan, 11),
              "!  012 !QPSK      !       !       11778.0!     DVB!   27.500  MS/s! VH (12V-22KHz)!   a  !     10600!"
              "     SAT1!");
    EXPECT_EQ(Row(*plan, 2),
              "!  003 !COFDM     !  E21  !        474.00!        !          8 MHz!               !      !          !"
              "         !");
    // Cells come without the padding and bars of a row. Column 0, the programme number, is left
    // out here.
    std::vector<std::string> cells;
    for (int column = 1; column < 10; ++column) cells.push_back(Cell(*plan, 2, column));
    EXPECT_THAT(cells, ElementsAre("COFDM", "E21", "474.00", "", "8 MHz", "", "", "", ""));
    EXPECT_EQ(Cell(*plan, 0, 2), "FM") << "a radio programme shows its label";
}

// The shown value is computed from the stored one in MHz (units divided by 10000). With a C band
// oscillator it is oscillator minus IF, so 5150 - 1250 = 3900.0; otherwise it is oscillator plus
// IF, so on ZX 9750 + 1234.5678 = 10984.5678, shown as 10984.6. Terrestrial kinds on ZXW and ZV32Y
// leave the oscillator out, while ZX adds it for PAL too.
TEST_F(SatMeterTest, FrequenciesFollowEachFamilysRasterOscillatorAndCBand) {
    struct Case {
        SatFamily family;
        BYTE code;
        DWORD stored;
        WORD oscillator;
        const char* shown;
    };
    // The ZX rows pin both ends of the C band range: 2000 and 6000 subtract (2000 - 1234.5678 =
    // 765.4322), 1999 and 6001 add (1999 + 1234.5678 = 3233.5678). Values under 1000 keep a
    // leading blank. On ZXW, 4741250 is 474.125 and shows as 474.12, so a tie does not round up.
    const Case cases[] = {
        {SatFamily::kZXW, kSatMeterTextsDvb, 12500000, 5150, "3900.0"},  // C band: oscillator - IF
        {SatFamily::kZXW, kSatMeterTextsPal, 4741250, 0, "474.12"},
        {SatFamily::kZXW, kSatMeterTextsPal, 4741249, 0, "474.12"},
        {SatFamily::kZXW, kSatMeterTextsPal, 4741750, 0, "474.17"},
        {SatFamily::kZXW, kSatMeterTextsPal, 4740250, 0, "474.02"},
        {SatFamily::kZXW, kSatMeterTextsDvb, 11781234, 10600, "11778.1"},
        {SatFamily::kZXW, 17, 11781234, 10600, ""},  // VSB: no frequency text
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 9750, "10984.6"},
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 5150, "3915.4"},
        {SatFamily::kZX, kSatMeterTextsDvb, 12345500, 9750, "10984.5"},  // a tie rounds down
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 2000, " 765.4"},    // C band from 2000 ...
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 6000, "4765.4"},   // ... to 6000
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 1999, "3233.6"},
        {SatFamily::kZX, kSatMeterTextsDvb, 12345678, 6001, "7235.6"},
        {SatFamily::kZX, kSatMeterTextsPal, 12345678, 9750, "10984.6"},  // every kind with the oscillator
        {SatFamily::kZV32Y, kSatMeterTextsDvb, 12345600, 9750, "10984.6"},
        {SatFamily::kZV32Y, kSatMeterTextsDvb, 11500000, 5150, "4000.0"},
        {SatFamily::kZV32Y, kSatMeterTextsPal, 4740125, 9750, "474.00"},  // half a step rounds down, no oscillator
    };
    for (const Case& c : cases) {
        CSatFinderPlan* plan = Make(c.family, {{.standard = c.code, .frequency = c.stored, .oscillator = c.oscillator}},
                                    PlainModel(c.family));
        EXPECT_EQ(Cell(*plan, 0, 3), c.shown) << Name(c.family) << " " << c.stored << " " << c.oscillator;
    }
}

TEST_F(SatMeterTest, ACBandEditStoresTheOscillatorMinusTheFrequency) {
    CSatFinderPlan* plan =
        Make(SatFamily::kZXW, {{.standard = kSatMeterTextsDvb, .frequency = 12500000, .oscillator = 5150, .parameter = 27500}}, 20);
    // The dialog works in MHz of the real downlink, not in stored units. Confirming 3900.0 has to
    // come back through the same subtraction: 5150 - 3900 = 1250 MHz, which is 12500000 units.
    // Adding the oscillator on one of the two ways would break the round trip.
    terSat.Confirm([](CModifyProgramData& d) { d.frequency = 3900.0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    // The dialog double records what it was handed before the confirm function changes it, so this
    // checks the conversion from the stored value to MHz. The tolerance is there because the field
    // is a floating point number.
    EXPECT_NEAR(terSat.Inputs()[0].frequency, 3900.0, 1e-9);
    EXPECT_TRUE(terSat.Inputs()[0].cBandLnb);
    EXPECT_EQ(ProgramAt(*plan, 0).Frequency(), 12500000u);
}

// ---- ZV32Y ----

TEST_F(SatMeterTest, Zv32yCodes34And35FollowTheConnectedInstrument) {
    // For codes 34 and 35 the expected texts swap with the instrument: 34 is COFDM on 47 but DAB
    // on 28 and 60, and 35 is DAB, DTMB or COFDM. Parameter 2 reads as 8 MHz for COFDM and DTMB,
    // while DAB gives nine blanks rather than an empty string.
    struct Case {
        int instrumentModel;
        const char* mode34;
        const char* parameter34;
        const char* mode35;
        const char* parameter35;
        const char* type35;
    };
    const Case cases[] = {
        {47, "COFDM", "8 MHz", "DAB", "         ", ""},
        {28, "DAB", "         ", "DTMB", "8 MHz", "DVB"},
        {60, "DAB", "         ", "COFDM", "8 MHz", ""},
    };
    for (const Case& c : cases) {
        // The application's model stays at 28 and so does the plan's, which leaves the
        // instrument's model as the one thing that can change the texts.
        Models(28, c.instrumentModel);
        CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = 34, .parameter = 2}, {.standard = 35, .parameter = 2}}, 28);
        EXPECT_EQ(Cell(*plan, 0, 1), c.mode34) << c.instrumentModel;
        EXPECT_EQ(Cell(*plan, 0, 5), c.parameter34) << c.instrumentModel;
        EXPECT_EQ(Cell(*plan, 1, 1), c.mode35) << c.instrumentModel;
        EXPECT_EQ(Cell(*plan, 1, 5), c.parameter35) << c.instrumentModel;
        EXPECT_EQ(Cell(*plan, 1, 4), c.type35) << c.instrumentModel;
    }
    // 36 and 37 are DTMB without a text, and decode on neither 47 nor 50.
    Models(28, 28);
    CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = 36, .channel = "E5", .parameter = 1}}, 28);
    EXPECT_EQ(Cell(*plan, 0, 1), "DTMB");
    EXPECT_EQ(Cell(*plan, 0, 4), "????");
    // The plan is not rebuilt after the model changes. Cells are decoded anew when asked for, so
    // the same stored code 36 turns from DTMB into unknown.
    Models(28, 50);
    EXPECT_EQ(Cell(*plan, 0, 1), "????");
    EXPECT_EQ(Cell(*plan, 0, 5), "????");
    // An undecodable code marks its mode and parameter with question marks, but leaves channel,
    // frequency and type empty, even though the record holds the label E5.
    for (int column : {2, 3, 4}) EXPECT_EQ(Cell(*plan, 0, column), "") << column;
}

TEST_F(SatMeterTest, Zv32yWritesCodes34And35ByTheApplicationsModel) {
    // This is the reverse of the reading test: the dialog's mode and type pair has to be turned
    // into the code that the same model will read back. Mode 6 with type 0 is DAB and becomes 35
    // under 47 but 34 under 28; mode 2 with type 6 is COFDM and becomes 34 under 47 and 50 but 35
    // under 60. Under 28 that COFDM pair leaves the record at 3, the code it started with.
    struct Case {
        int applicationModel;
        int mode, type;
        BYTE stored;
    };
    const Case cases[] = {{47, 6, 0, 35}, {28, 6, 0, 34}, {47, 2, 6, 34}, {50, 2, 6, 34},
                          {60, 2, 6, 35}, {28, 2, 6, 3},  {28, 8, 1, 36}, {28, 2, 5, 24}};
    for (const Case& c : cases) {
        Models(c.applicationModel, c.applicationModel);
        // The plan's own model is 28 in each case, so the differing codes cannot come from it.
        CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsPal, .channel = "E5", .frequency = 4740000}}, 28);
        isi.Confirm([&](CModifyProgramData& d) {
            d.mode = c.mode;
            d.type = c.type;
        });
        ASSERT_EQ(plan->EditRecord(0), 1);
        EXPECT_EQ(ProgramAt(*plan, 0).Standard(), c.stored) << c.applicationModel << " " << c.mode << "/" << c.type;
    }
    // DAB added under 47 reads back as DAB on that instrument.
    Models(47, 47);
    CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsPal, .frequency = 4740000}}, 47);
    isi.Confirm([](CModifyProgramData& d) {
        d.mode = 6;
        d.type = 0;
    });
    // The new programme lands behind the row it was inserted at, hence the check on row 1. Its
    // code is 35, which would read as DTMB on instrument 28, so writing and reading must agree on
    // the model.
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_EQ(Cell(*plan, 1, 1), "DAB");
}

TEST_F(SatMeterTest, Zv32yIsiAndTiltColumns) {
    // A DVB programme has no channel label on this family, so the label's first byte holds the ISI
    // as a number: the byte 3 shows as the digit 3. For PAL the same bytes are a real label and
    // the ISI cell is a single blank.
    CSatFinderPlan* isiPlan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsDvb, .channel = "\x03", .oscillator = 9750},
                                                      {.standard = kSatMeterTextsPal, .channel = "E5"}},
                                   38);
    EXPECT_EQ(isiPlan->GetColumnCount(), 11);
    CString title;
    ASSERT_EQ(isiPlan->GetColumnHeader(10, title), 1);
    EXPECT_EQ(title, "  ISI  ");
    EXPECT_EQ(Cell(*isiPlan, 0, 10), "3");
    EXPECT_EQ(Cell(*isiPlan, 1, 10), " ");
    EXPECT_TRUE(Row(*isiPlan, 0).ends_with("!   3   !"));
    // A row must be as wide as the header, or the bars no longer line up once the extra column is
    // added.
    EXPECT_EQ(Row(*isiPlan, 0).size(), Header(*isiPlan).size());

    // The flags byte has two meanings. On COFDM it is the tilt switch and shows ENABLE; on DVB it
    // is the Sat Finder mark, so the same value 1 must leave the tilt column empty.
    CSatFinderPlan* tiltPlan =
        Make(SatFamily::kZV32Y, {{.standard = kCofdm16Qam8k, .flags = 1}, {.standard = kSatMeterTextsDvb, .flags = 1}}, 51);
    ASSERT_EQ(tiltPlan->GetColumnHeader(10, title), 1);
    EXPECT_EQ(title, "Tilt Channel");
    EXPECT_EQ(Cell(*tiltPlan, 0, 10), "ENABLE");
    EXPECT_EQ(Cell(*tiltPlan, 1, 10), "");
    EXPECT_TRUE(Row(*tiltPlan, 0).ends_with("!      ENABLE!"));

    CSatFinderPlan* plain = Make(SatFamily::kZV32Y, {}, 28);
    EXPECT_EQ(plain->GetColumnCount(), 10);
    // A column past the last one returns 0, which is how a caller can tell that this plan model
    // has no eleventh column.
    EXPECT_EQ(plain->GetColumnHeader(10, title), 0);
}

TEST_F(SatMeterTest, Zv32yDiseqcSwitchesOnPlans31_52_54AndSubcarrierOn47_50) {
    // Model 28 is the control: the same option values 5 and 6 that give BON and BOFF on the other
    // plans give an empty text there.
    for (int model : {31, 52, 54, 28}) {
        CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsDvb, .option = 5}, {.standard = kSatMeterTextsDvb, .option = 6}}, model);
        const bool switches = model != 28;
        EXPECT_EQ(Cell(*plan, 0, 7), switches ? "BON" : "") << model;
        EXPECT_EQ(Cell(*plan, 1, 7), switches ? "BOFF" : "") << model;
    }
    // The instrument is held at 28 while the plan's model varies, to separate the two sources:
    // cells for this code follow the plan, the printed row follows the instrument. So the cell on
    // plan 47 reads 6.500 MHz from the stored 6500, yet the row slice is blank up to its bar.
    Models(28, 28);
    for (int model : {47, 28}) {
        CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kNormal50, .parameter = 6500}}, model);
        EXPECT_EQ(Cell(*plan, 0, 5), model == 47 ? "6.500 MHz" : "         ") << model;
        EXPECT_EQ(Cell(*plan, 0, 4), model == 47 ? "NORMAL 50" : "") << model;
        EXPECT_EQ(Row(*plan, 0).substr(42, 17), "                !") << "rows ask the instrument's model";
    }
}

TEST_F(SatMeterTest, Zv32yIsiTwinsAreDuplicatesUnlessBothModelsAre38) {
    struct Case {
        int planModel, applicationModel;
        bool duplicates;
    };
    // The two programmes differ in their ISI byte alone. That difference counts when the plan and
    // the application are both 38; with either of them at 28 the pair is reported as identical.
    for (const Case& c : {Case{38, 38, false}, Case{38, 28, true}, Case{28, 38, true}}) {
        Models(c.applicationModel, c.applicationModel);
        CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsDvb, .channel = "\x01", .frequency = 100},
                                                       {.standard = kSatMeterTextsDvb, .channel = "\x02", .frequency = 100}},
                                    c.planModel);
        WORD first = 0, second = 0;
        EXPECT_EQ(plan->FindDuplicatePrograms(first, second), c.duplicates ? TRUE : FALSE)
            << c.planModel << " " << c.applicationModel;
    }
}

TEST_F(SatMeterTest, Zv32yEditCarriesIsiAndTilt) {
    Models(38, 38);
    CSatFinderPlan* plan = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsDvb, .channel = "\x02", .oscillator = 9750}}, 38);
    isi.Confirm([](CModifyProgramData& d) { d.isi = 5; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    // The recorded input still holds the 2 read from the label byte, although the confirm function
    // set 5 afterwards; the stored label then becomes the byte 5, not the character.
    EXPECT_EQ(isi.Inputs()[0].isi, 2);
    EXPECT_EQ(ProgramAt(*plan, 0).Channel(), "\x05");

    CSatFinderPlan* tilt = Make(SatFamily::kZV32Y, {{.standard = kSatMeterTextsPal, .channel = "E5", .flags = 1}}, 52);
    isi.Confirm([](CModifyProgramData& d) { d.tilt = 0; });
    ASSERT_EQ(tilt->EditRecord(0), 1);
    // Index 1 is used because the dialog double keeps its inputs across edits and the ISI edit
    // above was the first.
    EXPECT_EQ(isi.Inputs()[1].tilt, 1);
    EXPECT_EQ(tilt->FlagsAt(0), 0);
}

// ---- ZX ----

TEST_F(SatMeterTest, ZxUnderInstrument61ShowsConstellationAndFec) {
    Models(18, 61);
    // On DVB and DSS the first label byte holds the FEC code here: 0x12 is 18 and gives the DVB-S2
    // 8PSK 3/4 text, while 2 on the DSS code 32 gives 3/4. The analogue programme in the middle
    // has no such text.
    CSatFinderPlan* plan = Make(SatFamily::kZX, {{.standard = kSatMeterTextsDvb, .channel = "\x12", .oscillator = 9750},
                                                {.standard = kNormal50, .oscillator = 9750, .parameter = 6500},
                                                {.standard = 32, .channel = "\x02", .oscillator = 9750}},
                                18);
    CString title;
    ASSERT_EQ(plan->GetColumnHeader(7, title), 1);
    EXPECT_EQ(title, "        FEC        ");
    EXPECT_EQ(Cell(*plan, 0, 7), "(DVB-S2)  8PSK 3/4");
    EXPECT_EQ(Cell(*plan, 1, 7), "");
    EXPECT_EQ(Cell(*plan, 2, 7), "(DSS)  3/4");
    EXPECT_EQ(Cell(*plan, 1, 4), "") << "no Type for AN.SAT";
    EXPECT_EQ(Cell(*plan, 1, 5), "         ");
    EXPECT_TRUE(Header(*plan).find("!        FEC        !") != std::string::npos);
    for (WORD row = 0; row < 3; ++row) EXPECT_EQ(Row(*plan, row).size(), Header(*plan).size()) << row;
    // The column is 19 characters wide and centres its text, with an odd blank going to the left:
    // 18 characters get one blank in front, and the 10 of the DSS text get five in front and four
    // behind.
    EXPECT_NE(Row(*plan, 0).find("! (DVB-S2)  8PSK 3/4!"), std::string::npos);
    EXPECT_NE(Row(*plan, 2).find("!     (DSS)  3/4    !"), std::string::npos);

    // With another instrument the same plan gives column 7 back to DiSEqC, so titles must be asked
    // for again after a model change.
    Models(18, 18);
    ASSERT_EQ(plan->GetColumnHeader(7, title), 1);
    EXPECT_EQ(title, "Disecq");
    // A 0 from this call does not mean that the columns have ended, since column 7 still has a
    // title. A loop that stops at the first 0 would lose the columns behind this one.
    EXPECT_EQ(plan->GetColumnHeader(2, title), 0) << "column 2 has no title";
    EXPECT_EQ(Header(*plan),
              "! Prg !  Mode  ! Freq.[MHz] !  Type  !  Symbol Rate  !    Lnb.Pol    !Disecq! Loc.Osc. !  Name   !");
    EXPECT_EQ(Separator(*plan).size(), Header(*plan).size());
    EXPECT_EQ(Row(*plan, 0).size(), Header(*plan).size());
    CString text;
    // Cell text is more lenient than the titles: a column out of range succeeds with an empty
    // text.
    EXPECT_EQ(plan->GetCellText(0, 12, text), 1);
    EXPECT_EQ(text, "");
}

TEST_F(SatMeterTest, InfoLinesEndEachPass) {
    for (SatFamily family : kSatFamilies) {
        CSatFinderPlan* plan = Make(family, {{.standard = kSatMeterTextsDvb, .flags = 1}}, PlainModel(family));
        std::vector<std::string> lines;
        std::vector<int> results;
        // The plan keeps a position between calls. There are five lines, so the sixth call shows
        // the restart: the fifth returns 0 along with its text, and the next one returns 1 with
        // the name again. A caller must therefore use the text before it acts on the 0.
        for (int k = 0; k < 6; ++k) {
            CString line;
            results.push_back(plan->GetInfoLine(line));
            lines.push_back(line.str());
        }
        const std::string name = "File Name: " + plan->GetName().str();
        if (family == SatFamily::kZX) {
            EXPECT_THAT(lines, ElementsAre(name, "File Number: 5", "Sat Finder Programs: 1 - 1 - 1",
                                           "Read only file: NO", "", name));
            // The export is asked for when the line position already stands behind the name, and
            // still starts from the beginning.
            EXPECT_EQ(plan->GetExportText(), "NAME: " + plan->GetName() +
                                                 "\nPROGRAM NUMBER: 5\nSat Finder Programs: 1 - 1 - 1\n"
                                                 "Read only file: NO\n\n");
        } else {
            EXPECT_THAT(lines, ElementsAre(name, "File Number: 5", "Sat Finder Programs: 1 - 1 - 1",
                                           "Read only file: NO", "Standard: CCIR", name))
                << Name(family);
        }
        EXPECT_THAT(results, ElementsAre(1, 1, 1, 1, 0, 1)) << Name(family);
    }
}

// ---- ZXW ----

TEST_F(SatMeterTest, ZxwAnalogueTextsFollowThePlansModel) {
    const ProgramSpec pal = {.standard = kSatMeterTextsPal, .channel = "E5", .frequency = 4740000, .parameter = 1};
    // Plan 20 splits the analogue sound into two columns, FM under Type and 5.500 MHz under the
    // parameter. Plan 21 leaves Type empty and joins both in the parameter column.
    CSatFinderPlan* plan20 = Make(SatFamily::kZXW, {pal, {.standard = 4, .parameter = 3}, {.standard = 2, .parameter = 1}}, 20);
    EXPECT_EQ(Cell(*plan20, 0, 4), "FM");
    EXPECT_EQ(Cell(*plan20, 0, 5), "5.500 MHz");
    EXPECT_EQ(Cell(*plan20, 1, 4), "AM");
    EXPECT_EQ(Cell(*plan20, 2, 4), "SCRAMB");
    CSatFinderPlan* plan21 = Make(SatFamily::kZXW, {pal, {.standard = 4, .parameter = 3}, {.standard = 2, .parameter = 1}}, 21);
    EXPECT_EQ(Cell(*plan21, 0, 4), "");
    EXPECT_EQ(Cell(*plan21, 0, 5), "5.500 MHz  FM");
    EXPECT_EQ(Cell(*plan21, 1, 5), "6.500 MHz  AM");
    EXPECT_EQ(Cell(*plan21, 2, 5), "SCRAMB");

    CSatFinderPlan* plan24 = Make(SatFamily::kZXW, {pal, pal}, 24);
    CustomProgram p = ProgramAt(*plan24, 0);
    // On plan 24 the list position selects the standard along with the parameter. Position 4
    // stores parameter 3 and turns PAL into SECAM, and position 0 then turns the same bytes into
    // NTSC. On plan 20 position 4 is stored as it is.
    plan24->SetParameter(p.Bytes(), 0.0, 4);
    EXPECT_EQ(p.Parameter(), 3);
    EXPECT_EQ(p.Standard(), 4) << "SECAM";
    plan24->SetParameter(p.Bytes(), 0.0, 0);
    EXPECT_EQ(p.Standard(), 0) << "NTSC";
    CSatFinderPlan* plan20b = Make(SatFamily::kZXW, {pal}, 20);
    p = ProgramAt(*plan20b, 0);
    plan20b->SetParameter(p.Bytes(), 0.0, 4);
    EXPECT_EQ(p.Standard(), kSatMeterTextsPal) << "plans 20 and 45 keep the standard";
    EXPECT_EQ(p.Parameter(), 4);
}

TEST_F(SatMeterTest, ZxwTypeNamesQpskAndQamAndTheDatabaseEveryCode) {
    // The four codes cover a digital cable kind, a radio programme, DAB and a code with no kind.
    // The last one differs from DAB in that its mode is unknown as well.
    CSatFinderPlan* plan = Make(SatFamily::kZXW, {{.standard = 7, .parameter = 6900}, {.standard = 1, .channel = "FM1"},
                                                 {.standard = 33}, {.standard = 40}},
                                20);
    EXPECT_EQ(Cell(*plan, 0, 4), "64 QAM");
    EXPECT_EQ(Cell(*plan, 1, 1), "RADIO");
    EXPECT_EQ(Cell(*plan, 1, 4), "");
    EXPECT_EQ(Cell(*plan, 2, 5), "????") << "DAB has no parameter text";
    EXPECT_EQ(Cell(*plan, 3, 1), "????");
    EXPECT_EQ(Cell(*plan, 3, 5), "????");
    EXPECT_EQ(Cell(*plan, 3, 4), "");
    CRecordingPlanDatabase database;
    // Type texts come from the plan database once there is one, which changes 64 QAM into 64 QAM A
    // and gives radio a type. Printed rows keep the built-in text.
    app.m_pPlanDatabase = &database;
    EXPECT_EQ(Cell(*plan, 0, 4), "64 QAM A");
    EXPECT_EQ(Cell(*plan, 1, 4), "RADIO");
    EXPECT_NE(Row(*plan, 0).find("!  64 QAM!"), std::string::npos) << "rows do not ask the database";
    // The database is a local object, so the pointer held by the application has to be cleared
    // before it goes out of scope.
    app.m_pPlanDatabase = nullptr;
}

TEST_F(SatMeterTest, TheProgramCreatesEachByTypeCode) {
    struct Case {
        BYTE type;
        const char* name;
        int form;
    };
    for (const Case& c : {Case{30, "CChannel_Custom_ZV32Y", 239}, Case{21, "CChannel_Custom_ZX", 205},
                          Case{25, "CChannel_Custom_ZXW", 234}}) {
        // The caller owns the created record, hence the smart pointer.
        std::unique_ptr<CProgram> record(CreateChannelRecord(c.type));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(record->GetTypeCode(), c.type);
        // This is the size of a programme in memory; the stored form is four bytes shorter because
        // padding is left out.
        EXPECT_EQ(record->GetRecordSize(), 28);
        EXPECT_EQ(record->GetPropertiesDialogId(), c.form);
    }
}

}  // namespace
