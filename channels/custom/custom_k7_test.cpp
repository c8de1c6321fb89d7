// The K7 family's custom plan: its code table and codec, the numbering shifted under some
// application models, the texts by plan model, the tilt channels, the dialog IDD 235 and the
// form 236.
#include <gmock/gmock.h>

#include "channels/custom/custom_meter_test_support.h"
#include "testing/plan_database_double.h"

namespace {

using ::testing::ElementsAre;

// Follows CChannel_Custom_K7 from the code byte outwards: decoding and encoding first, then the
// cells and rows that show the decoded kind, then the edit dialog that writes a kind back. Three
// model numbers steer the results and are varied separately: the plan's own m_nModelCode, and the
// application's and the instrument's, which Models takes in that order. Drawing raises a tilt
// count kept by the plan, so the tests that check the count clear it first with ClearSelection.
// Dialog answers are queued before the edit that uses them.
constexpr const char* kNineBlanks = "         ";

class K7PlanTest : public MeterPlanTest {
protected:
    // Answers the tilt dialog from a script. A Confirm or Cancel queues one answer and has to come
    // before the EditRecord or InsertRecord that opens the dialog. Inputs keeps the data a run was
    // given, and a Confirm callback changes that data as a user would.
    CScriptedModifyProgramDialog tiltDialog{IDD_MODIFY_PROGRAM_TILT};
};

// ---- Codec ----

struct DecodeCase {
    BYTE code;
    // Matters for code 35 in these cases: it decodes on instrument 74 and has no kind on 22 or 76.
    int instrumentModel;
    int kind;  // -1: no kind
    int index;
};

TEST_F(K7PlanTest, DecodesTheFamilysCodes) {
    // Kinds sit in runs, with the index counted from the start of the run: codes 6 to 12 are kind
    // 1, so 12 gives 12 - 6 = 6, and 34 in the run from 28 gives 6 of kind 9. Code 1 lies inside
    // the run of kind 0 and yet is kind 5. The cases take the ends of the runs and the codes
    // beside them, where a limit that is off by one would show.
    const DecodeCase cases[] = {
        {0, 22, 0, 0},   {1, 22, 5, 0},   {2, 22, 0, 2},   {4, 22, 0, 4},   {5, 22, 0, 5},   {6, 22, 1, 0},
        {12, 22, 1, 6},  {13, 22, -1, 0}, {17, 22, -1, 0}, {18, 22, 7, 0},  {19, 22, 7, 1},  {20, 22, 2, 0},
        {25, 22, 2, 5},  {26, 22, 6, 0},  {27, 22, -1, 0}, {28, 22, 9, 0},  {34, 22, 9, 6},  {35, 22, -1, 0},
        {35, 74, 2, 6},  {35, 76, -1, 0}, {36, 74, -1, 0}, {62, 22, -1, 0}, {63, 22, 10, 0}, {64, 22, -1, 0},
        {255, 22, -1, 0},
    };
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({}, 22);
    for (const DecodeCase& c : cases) {
        Models(22, c.instrumentModel);
        const BYTE program[28] = {c.code};
        // No case decodes to 99, so the value survives only if DecodeStandard leaves its outputs
        // alone, as it must for a code without a kind.
        int kind = 99, index = 99;
        const BOOL decoded = plan->DecodeStandard(program, kind, index);
        EXPECT_EQ(decoded, c.kind >= 0) << int(c.code) << " on " << c.instrumentModel;
        EXPECT_EQ(kind, c.kind >= 0 ? c.kind : 99) << int(c.code);
        EXPECT_EQ(index, c.kind >= 0 ? c.index : 99) << int(c.code);
    }
}

// One call of EncodeStandard and the code it must leave behind. Where 9 is expected, the kind, or
// the index on that plan model, has no code and the byte stays as it was.
struct EncodeCase {
    int planModel;
    int applicationModel;
    int kind;
    int index;
    BYTE code;  // from code 9
};

TEST_F(K7PlanTest, EncodesByKindPlanModelAndApplicationModel) {
    // For kind 0 the plan model decides what the index means. On 22 the index is the code itself,
    // so 2 gives 2; on 56 and 39 it picks from the three codes 0, 3 and 4, so 2 gives 4. Kind 2
    // counts from 20, except that index 6 becomes 35 under application model 74. Kind 5 ignores
    // the index: 3 still gives code 1.
    const EncodeCase cases[] = {
        {22, 22, 0, 0, 0},  {22, 22, 0, 2, 2},  {22, 22, 0, 5, 5},  {56, 22, 0, 0, 0},  {56, 22, 0, 1, 3},
        {39, 22, 0, 2, 4},  {82, 22, 0, 3, 9},  {22, 22, 1, 0, 6},  {39, 22, 1, 6, 12}, {22, 22, 2, 0, 20},
        {22, 22, 2, 6, 26}, {22, 74, 2, 6, 35}, {22, 74, 2, 5, 25}, {22, 22, 5, 3, 1},  {22, 22, 6, 0, 26},
        {22, 22, 7, 1, 19}, {22, 22, 9, 6, 34}, {22, 22, 10, 0, 63}, {22, 22, 3, 0, 9}, {22, 22, 4, 0, 9},
        {22, 22, 8, 0, 9},  {22, 22, 11, 0, 9},
    };
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({});
    for (const EncodeCase& c : cases) {
        // The plan's model and the application's model both change with the case, while the
        // instrument stays at 22: encoding for 35 goes by the application, unlike decoding, which
        // goes by the instrument.
        plan->m_nModelCode = c.planModel;
        Models(c.applicationModel, 22);
        BYTE program[28] = {9};
        plan->EncodeStandard(program, c.kind, c.index);
        EXPECT_EQ(program[0], c.code) << c.planModel << "/" << c.applicationModel << ": " << c.kind << ", " << c.index;
    }
}

TEST_F(K7PlanTest, KeepsTheParameterByKind) {
    struct Case {
        BYTE code;
        double value;  // given
        int index;     // given
        Bytes stored;  // bytes 14 and 15 after SetParameter, from 0xEE 0xEE
        double read;   // GetParameter, from 99 and 99
        int readIndex;
    };
    // Symbol rates are stored in kS/s, low byte first: 6.875 becomes 6875 = 0x1ADB, hence DB 1A,
    // and 5.0569 becomes 5057 = 0x13C1, which reads back as 5.057. An index takes byte 14 alone,
    // so byte 15 keeps its 0xEE.
    const Case cases[] = {
        {3, 0, 2, {0x02, 0xEE}, 0, 2},            // analogue: the audio carrier index in byte 14
        {5, 0, 1, {0x01, 0xEE}, 0, 1},            // CW is analogue too
        {21, 0, 2, {0x02, 0xEE}, 0, 2},           // COFDM: the bandwidth index
        {35, 0, 2, {0x02, 0xEE}, 0, 2},           // DVB on instrument 74
        {8, 6.875, -1, {0xDB, 0x1A}, 6.875, 99},  // QAM: kS/s in the WORD
        {18, 10.762, -1, {0x0A, 0x2A}, 10.762, 99},
        {30, 5.0569, -1, {0xC1, 0x13}, 5.057, 99},  // DOCSIS, 5056.9 kS/s to the nearest unit
        {1, 7.0, 3, {0xEE, 0xEE}, 0, 99},           // radio, DAB and disabled keep none
        {26, 7.0, 3, {0xEE, 0xEE}, 0, 99},
        {63, 7.0, 3, {0xEE, 0xEE}, 0, 99},
        {13, 7.0, 3, {0xEE, 0xEE}, 99, 99},  // no kind: nothing stored, nothing read
        {27, 7.0, 3, {0xEE, 0xEE}, 99, 99},
    };
    // Code 35 needs instrument 74; on 22 it has no kind and its index would not be stored.
    Models(22, 74);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({}, 22);
    for (const Case& c : cases) {
        BYTE program[28] = {c.code};
        // A fill that differs from zero, so that a byte SetParameter does not touch can be told
        // from one it clears.
        program[14] = program[15] = 0xEE;
        plan->SetParameter(program, c.value, c.index);
        EXPECT_EQ(Bytes(program + 14, program + 16), c.stored) << int(c.code);
        double value = 99;
        int index = 99;
        // Reads the bytes SetParameter has just left. For radio, DAB and disabled the value comes
        // back as 0 although the bytes hold 0xEEEE, so it is set and not read, and the index is
        // left at 99.
        plan->GetParameter(program, value, index);
        EXPECT_NEAR(value, c.read, 1e-9) << int(c.code);
        EXPECT_EQ(index, c.readIndex) << int(c.code);
    }
}

// ---- Cells ----

struct CellCase {
    const char* label;
    BYTE stored;
    // An index for analogue and COFDM codes, kS/s for QAM, VSB and DOCSIS: 1 shows 7 MHz on a
    // COFDM code, 6900 shows 6.900  MS/s on a QAM code.
    WORD parameter;
    // Chooses the names: table code 6 reads 16 QAM DVB-C on plan model 56 and 16 QAM A on 39. It
    // has no say in how the stored byte is numbered.
    int planModel;
    // Chooses how the stored byte is read. Under 56 stored 5 is table code 6, but stored 4 stays
    // 4; moved up to 5 it would show CW instead of the carrier.
    int applicationModel;
    int instrumentModel;
    const char* mode;
    const char* type;
    const char* parameterText;
    // The label cell goes by the code and not by whether the code has a kind: 13 has none and
    // still shows E21, while 35 shows blanks even on instrument 74, where it is COFDM.
    const char* channel;
};
// GoogleTest prints a parameter through this operator, so a failing case is reported by its label
// instead of by its raw bytes.
std::ostream& operator<<(std::ostream& os, const CellCase& c) { return os << c.label; }

const CellCase kCellCases[] = {
    // Stored 5 is table code 6 under application model 56, CW under 22.
    {"ShiftedQam", 5, 6900, 56, 56, 56, "QAM", "16 QAM DVB-C", "6.900  MS/s", "E21"},
    {"Cw", 5, 1, 22, 22, 22, "AN.TV.", "", "CW", "E21"},
    {"ShiftedSecam", 4, 1, 56, 56, 56, "AN.TV.", "", "5.500 MHz", "E21"},
    {"ShiftedDisabled", 62, 0, 56, 56, 56, "DISABLE", "", kNineBlanks, "E21"},
    {"Disabled", 63, 0, 22, 22, 22, "DISABLE", "", kNineBlanks, "E21"},
    // Stored 34 is table code 35, COFDM on instrument 74.
    {"DvbOn74", 34, 2, 74, 74, 74, "COFDM", "", "8 MHz", "   "},
    {"DvbOn22", 35, 2, 22, 22, 22, "????", "", "????", "   "},
    {"QamANames", 6, 6900, 39, 22, 22, "QAM", "16 QAM A", "6.900  MS/s", "E21"},
    {"QamDvbCNames", 12, 6900, 22, 22, 22, "QAM", "256 QAM J83", "6.900  MS/s", "E21"},
    {"DocsisUntyped", 28, 6900, 22, 22, 22, "DOCSIS", "", "6.900  MS/s", "E21"},
    {"DocsisQamA", 34, 6900, 46, 22, 22, "DOCSIS", "256 QAM B", "6.900  MS/s", "E21"},
    {"Pal", 3, 1, 22, 22, 22, "AN.TV.", "", "5.500 MHz", "E21"},
    {"PalQamAModel", 3, 1, 48, 22, 22, "AN.TV.", "PAL", "5.500 MHz", "E21"},
    {"PalOtherModel", 3, 1, 10, 22, 22, "AN.TV.", "", "", "E21"},
    {"Scramb", 2, 1, 22, 22, 22, "AN.TV.", "", "SCRAMB", "E21"},
    {"Radio", 1, 0, 22, 22, 22, "RADIO", "", kNineBlanks, "E21"},
    {"Dab", 26, 0, 22, 22, 22, "DAB", "", kNineBlanks, "E21"},
    {"Vsb", 19, 10762, 22, 22, 22, "VSB", "16VSB", "10.762  MS/s", "E21"},
    {"Cofdm", 21, 1, 22, 22, 22, "COFDM", "", "7 MHz", "E21"},
    {"QamC", 13, 6900, 22, 22, 22, "????", "", "????", "E21"},
    {"Data", 27, 0, 22, 22, 22, "????", "", "????", "   "},
    {"DisableText", 36, 0, 22, 22, 22, "????", "", "????", "   "},
    {"PastTheTable", 64, 0, 22, 22, 22, "????", "", "????", "   "},
};

class K7CellTest : public K7PlanTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(K7CellTest, ShowsModeTypeParameterAndLabel) {
    const CellCase& c = GetParam();
    Models(c.applicationModel, c.instrumentModel);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(
        {{.standard = c.stored, .channel = "E21", .frequency = 4740250, .parameter = c.parameter}}, c.planModel);
    // Taken before the first cell is drawn. The five cells and the whole row are drawn in between,
    // because a row does not simply join the cells and either could write to the programme.
    const Bytes before = AllBytes(*plan);
    EXPECT_EQ(Cell(*plan, 0, 1), c.mode);
    EXPECT_EQ(Cell(*plan, 0, 2), c.channel);
    EXPECT_EQ(Cell(*plan, 0, 3), "474.02");
    EXPECT_EQ(Cell(*plan, 0, 4), c.type);
    EXPECT_EQ(Cell(*plan, 0, 5), c.parameterText);
    Row(*plan, 0);
    EXPECT_EQ(AllBytes(*plan), before) << "drawing changes no byte";
}

// The label becomes part of the test's name, so a new case needs a label of its own made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Codes, K7CellTest, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(K7PlanTest, TheDatabaseExchangeSeesTheFullStandardTextInTheTypeCell) {
    Models(22, 22);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(
        {{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1},
         {.standard = 28},
         {.standard = 21},
         {.standard = 13}},
        22);
    CRecordingPlanDatabase database;
    // A database set in the application is what switches the type cell to the full standard text;
    // plan and programmes stay the same.
    app.m_pPlanDatabase = &database;
    EXPECT_EQ(Cell(*plan, 0, 4), "PAL");
    EXPECT_EQ(Cell(*plan, 1, 4), "") << "DOCSIS names only on the QAM A models";
    EXPECT_EQ(Cell(*plan, 2, 4), "") << "COFDM has none";
    EXPECT_EQ(Cell(*plan, 3, 4), "") << "no kind";
    EXPECT_EQ(Row(*plan, 0), "!  001 !AN.TV.    !  E21  !          471.25!                !   5.500 MHz  FM!")
        << "rows keep their Type";
    // Besides bringing back the empty cell, this keeps the application from holding the address of
    // a local object.
    app.m_pPlanDatabase = nullptr;
    EXPECT_EQ(Cell(*plan, 0, 4), "");
}

// ---- Rows, header, separator, columns ----

TEST_F(K7PlanTest, RowsOfAPlanWithoutTiltColumn) {
    Models(22, 22);
    // The first programme has its tilt flag set although plan model 22 has no tilt column, so its
    // row must end after the parameter.
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(
        {{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1, .flags = 1},
         {.standard = 4, .channel = "E22", .frequency = 4790000},
         {.standard = 2, .channel = "E23", .frequency = 4870000, .parameter = 1},
         {.standard = 7, .channel = "S21", .frequency = 3060000, .parameter = 6900},
         {.standard = 63, .channel = "E24", .frequency = 4950000},
         {.standard = 1, .channel = "FM1", .frequency = 1015000}},
        22);
    EXPECT_EQ(Header(*plan), "!  Prg !   Mode   ! Chan  !   Freq.[MHz]   !      Type      ! Audio/S.R./B.W.!");
    EXPECT_EQ(Separator(*plan), "+------+----------+-------+----------------+----------------+----------------+");
    // The last column depends on the code: 3 adds FM to the carrier, 4 adds AM, 2 puts SCRAMB in
    // place of the carrier, and disabled and radio leave it blank. A row starts from 001 while the
    // index passed in starts from 0.
    const char* rows[] = {
        "!  001 !AN.TV.    !  E21  !          471.25!                !   5.500 MHz  FM!",
        "!  002 !AN.TV.    !  E22  !          479.00!                !   4.500 MHz  AM!",
        "!  003 !AN.TV.    !  E23  !          487.00!                !          SCRAMB!",
        "!  004 !QAM       !  S21  !          306.00!    32 QAM DVB-C!     6.900  MS/s!",
        "!  005 !DISABLE   !  E24  !          495.00!                !                !",
        "!  006 !RADIO     !  FM1  !          101.50!                !                !",
    };
    for (WORD row = 0; row < std::size(rows); ++row) EXPECT_EQ(Row(*plan, row), rows[row]) << row;
    // Filled beforehand to show that a row index equal to the count fails and also empties the
    // text.
    CString text = "kept";
    EXPECT_EQ(plan->GetRowText(6, text), 0);
    EXPECT_EQ(text, "");

    // The row still prints the carrier on this plan model, whereas the parameter cell of the same
    // programme is empty, as the PalOtherModel case shows. Cells and rows have to be changed
    // together with that difference in mind.
    plan->m_nModelCode = 10;  // not a family model: analogue rows show the audio carrier alone
    EXPECT_EQ(Row(*plan, 0), "!  001 !AN.TV.    !  E21  !          471.25!                !       5.500 MHz!");
}

// The tilt column is twelve characters wide plus its separator. Header, separator line and rows
// have to gain it together, or the columns no longer line up.
TEST_F(K7PlanTest, TiltPlansAddTheTiltColumn) {
    Models(74, 74);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(
        {{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1, .flags = 1},
         {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 1, .flags = 0x02}},
        74);
    EXPECT_EQ(Header(*plan),
              "!  Prg !   Mode   ! Chan  !   Freq.[MHz]   !      Type      ! Audio/S.R./B.W.!Tilt Channel!");
    EXPECT_EQ(Separator(*plan),
              "+------+----------+-------+----------------+----------------+----------------+------------+");
    EXPECT_EQ(Row(*plan, 0),
              "!  001 !AN.TV.    !  E21  !          471.25!                !   5.500 MHz  FM!      ENABLE!");
    EXPECT_EQ(Row(*plan, 1),
              "!  002 !AN.TV.    !  E21  !          471.25!                !   5.500 MHz  FM!            !")
        << "only bit 0 is the tilt flag";
}

// The tilt title comes with plan model 56 and goes with 36, but the column index stays valid:
// GetColumnHeader still returns 1 and gives an empty title.
TEST_F(K7PlanTest, ColumnTitlesFollowThePlansModel) {
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({{.standard = 3}}, 56);
    std::vector<std::string> titles;
    CString title;
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(plan->GetColumnHeader(column, title), 1) << column;
        titles.push_back(title.str());
    }
    EXPECT_THAT(titles, ElementsAre("  Prg ", "   Mode   ", " Chan  ", "   Freq.[MHz]   ", "      Type      ",
                                    " Audio/S.R./B.W.", "Tilt Channel", "", "", ""));
    // Ten columns, 0 to 9, are accepted whatever the model shows, so 10 is the first index
    // refused.
    EXPECT_EQ(plan->GetColumnHeader(10, title), 0);
    plan->m_nModelCode = 36;
    EXPECT_EQ(plan->GetColumnHeader(6, title), 1);
    EXPECT_EQ(title, "");
    CString cell = "kept";
    EXPECT_EQ(plan->GetCellText(0, 7, cell), 1);
    EXPECT_EQ(cell, "");
    EXPECT_EQ(plan->GetCellText(0, 12, cell), 1) << "past the columns: empty and TRUE";
    EXPECT_EQ(cell, "");
    // Unlike the header, a cell is refused for its row and not for its column: row 1 of a plan
    // with one programme gives 0.
    EXPECT_EQ(plan->GetCellText(1, 0, cell), 0);
}

// ---- Tilt channels ----

TEST_F(K7PlanTest, OnlyEightTiltChannelsShowOnInstruments74To77) {
    // Ten programmes 8 MHz apart, all with the tilt flag, are two more than the limit of eight.
    std::vector<ProgramSpec> ten;
    for (DWORD k = 0; k < 10; ++k) ten.push_back({.standard = 3, .frequency = 4712500 + 80000 * k, .flags = 1});
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(ten, 74);
    struct Case {
        int instrumentModel;
        int shown;
    };
    // The application's model stays at 22 throughout, so the limit comes from the instrument's
    // model: 56 shows all ten.
    for (const Case& c : {Case{74, 8}, Case{76, 8}, Case{77, 8}, Case{56, 10}}) {
        Models(22, c.instrumentModel);
        // Sets the tilt count back to 0. Without it the count from the previous case would carry
        // on and the first rows would already be refused.
        plan->ClearSelection();
        EXPECT_EQ(plan->GetTiltCount(), 0);
        int shown = 0;
        // Each ENABLE drawn uses up one of the eight places, so the answer for a row depends on
        // what was drawn before it. That is why the check below finds row 0 empty when it is drawn
        // a second time.
        for (WORD row = 0; row < 10; ++row) shown += Cell(*plan, row, 6) == "ENABLE";
        EXPECT_EQ(shown, c.shown) << c.instrumentModel;
        EXPECT_EQ(Cell(*plan, 0, 6), c.shown == 8 ? "" : "ENABLE") << "the count rises while drawn";
    }
    Models(22, 74);
    plan->ClearSelection();
    // Nine rows are drawn but the count stops at 8, since a refused row does not add to it.
    for (WORD row = 0; row < 9; ++row) Row(*plan, row);
    EXPECT_EQ(plan->GetTiltCount(), 8) << "rows count too";
    EXPECT_THAT(Row(*plan, 9), ::testing::EndsWith("!            !"));
}

// ---- Editing ----

TEST_F(K7PlanTest, TheDialogIsGivenTheTiltFlagTheCountAndTheCountry) {
    Models(22, 74);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>(
        {{.standard = 3, .channel = "E21", .frequency = 4740250, .parameter = 2, .flags = 1, .name = "ONE"},
         {.standard = 7, .frequency = 3060000, .parameter = 6900, .option = 1 << 5 | 2, .name = "TWO"}},
        74);
    plan->SetTerrMinFreq(45.0f);
    plan->SetTerrMaxFreq(862.0f);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 2);
    plan->ClearSelection();
    // Gives the dialog a count of 1 to receive; after ClearSelection alone tiltCount would be 0.
    Row(*plan, 0);  // one tilt channel shown
    // Two answers for three calls: the edit of row 2 is past the two programmes and must return
    // before it opens a dialog.
    tiltDialog.Cancel();
    tiltDialog.Cancel();
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(plan->InsertRecord(1), 0);
    EXPECT_EQ(plan->EditRecord(2), 0) << "past the count: no dialog";
    ASSERT_EQ(tiltDialog.Runs(), 2);

    const CModifyProgramData& edit = tiltDialog.Inputs()[0];
    EXPECT_EQ(edit.modelCode, 74);
    EXPECT_EQ(edit.caption, "Modify Program");
    EXPECT_EQ(edit.mode, 0);
    EXPECT_EQ(edit.type, 3);
    EXPECT_NEAR(edit.frequency, 474.02501, 1e-9) << "rounded, without the 0.004";
    EXPECT_EQ(edit.parameterIndex, 2);
    EXPECT_EQ(edit.tilt, 1);
    EXPECT_EQ(edit.tiltBefore, 1);
    EXPECT_EQ(edit.tiltCount, 1);
    EXPECT_EQ(edit.name, "ONE");
    EXPECT_EQ(edit.number, 1);
    EXPECT_EQ(edit.maxProgram, 10);
    EXPECT_EQ(edit.country, 0) << "PAL: the first standard plan";
    EXPECT_EQ(edit.terrMaximum, 862.0);
    EXPECT_EQ(edit.standardPlans.size(), 3u);

    // The new programme is proposed from row 1: stored 7 is kind 1 with index 7 - 6 = 1. Its name
    // takes the count plus one, so two programmes give PR3.
    const CModifyProgramData& insert = tiltDialog.Inputs()[1];
    EXPECT_EQ(insert.caption, "Add Program");
    EXPECT_EQ(insert.name, "PR3");
    EXPECT_EQ(insert.mode, 1);
    EXPECT_EQ(insert.type, 1);
    EXPECT_DOUBLE_EQ(insert.parameterValue, 6.9);
    EXPECT_EQ(insert.tilt, 0);
    // The dialog lists supplies 1 and 2 in the opposite order to the stored value. The option byte
    // here holds 1 above bit 5, which becomes 2, and its low bits hold the 2 of diseqc.
    EXPECT_EQ(insert.supply, 2) << "stored 12V, listed second";
    EXPECT_EQ(insert.diseqc, 2);
    EXPECT_EQ(insert.country, 2) << "not analogue: property item 4";
}

TEST_F(K7PlanTest, AnaloguePreselectsTheCountryByStandardExceptOnTheQamAModels) {
    struct Case {
        BYTE code;
        int applicationModel;
        int country;
    };
    // Puts one programme of the given code in row 0 and reads the country from the last dialog.
    // The cancelled edit stores nothing, so the cases do not affect each other.
    auto preselected = [this](CChannel_Custom_K7& plan, const Case& c) {
        Models(c.applicationModel, 22);
        CustomProgram p = MakeProgram({.standard = c.code});
        plan.SetRecord(0, p.Bytes());
        tiltDialog.Cancel();
        plan.EditRecord(0);
        EXPECT_EQ(tiltDialog.Inputs().back().country, c.country) << int(c.code) << " under " << c.applicationModel;
    };

    // A folder of eleven standard plans holds plans 6 and 10.
    std::vector<CMasterFolder::StandardPlan> eleven;
    // Code 4 selects index 6 and code 0 index 10, so the folder needs at least eleven plans for
    // both to exist.
    const char* names[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11"};
    for (const char* name : names) eleven.push_back({.name = name});
    CMasterFolder folder(eleven);
    auto* plan = folder.Adopt(new CChannel_Custom_K7(MakeCustomPropriety("PLAN", 4, 0, 10)), "PLAN");
    plan->m_nModelCode = 22;
    plan->SetReferencePath(CMasterFolder::MasterPath());
    ASSERT_EQ(plan->RefreshFileNumber(), 1);
    Place(*plan, {{.standard = 0}});
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 1);
    // The property item is 1, so a country of 1 means that the code was not used: either the
    // application model is 39 or 46, or code 6 is not analogue.
    for (const Case& c : {Case{4, 22, 6}, Case{0, 22, 10}, Case{3, 22, 0}, Case{2, 22, 0}, Case{5, 22, 0},
                          Case{4, 39, 1}, Case{0, 46, 1}, Case{6, 22, 1}})
        preselected(*plan, c);

    // The three plans of the usual folder: NTSC and SECAM find theirs missing and select none.
    CChannel_Custom_K7* three = Linked<CChannel_Custom_K7>({{.standard = 0}}, 22);
    SetItem(*three->GetPropriety(), PVT_STANDARD, 1);
    // Indexes 6 and 10 are past the three plans and give -1, no selection, rather than the
    // property item. Under 48 the property item is used, so nothing is looked up and code 0 gives
    // 1.
    for (const Case& c : {Case{4, 22, -1}, Case{0, 22, -1}, Case{3, 22, 0}, Case{0, 48, 1}}) preselected(*three, c);
}

TEST_F(K7PlanTest, OkStoresTheTiltFlagAndTheChosenFields) {
    Models(22, 22);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({{.standard = 3, .flags = 1, .name = "ONE"}}, 56);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 0);
    // Kind 1 with type 2 is table code 6 + 2 = 8, and application model 22 stores it unshifted
    // even though the plan's model is 56. The frequency of 306.025 MHz becomes 3060250, and
    // channel is an index that gives the label E3.
    tiltDialog.Confirm([](CModifyProgramData& d) {
        d.mode = 1;
        d.type = 2;
        d.parameterValue = 6.875;
        d.frequency = 306.025;
        d.channel = 1;
        d.supply = 1;  // 5V in the dialog's order
        d.diseqc = 0;
        d.tilt = 0;
        d.name = "CABLE64";
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.Standard(), 8);
    EXPECT_EQ(p.ParameterWord(), 6875);
    EXPECT_EQ(p.Frequency(), 3060250u);
    EXPECT_EQ(p.Channel(), "E3");
    EXPECT_EQ(p.Supply(), 2) << "5V is stored as 2";
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.Name(), "CABLE64");

    // Only the tilt flag changes in this second run, so the code 8 from the first must survive
    // being decoded and encoded again.
    tiltDialog.Confirm([](CModifyProgramData& d) { d.tilt = 1; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Flags(), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 8) << "confirmed unchanged";
}

TEST_F(K7PlanTest, ShiftedModelsEditTheTableCodeAndStoreTheirOwnNumbering) {
    Models(56, 56);
    CChannel_Custom_K7* plan =
        Linked<CChannel_Custom_K7>({{.standard = 5, .parameter = 6900}, {.standard = 2}, {.standard = 3}}, 56);
    // Confirmed without a change, the code goes 5 to 6 for the dialog and back to 5. Leaving out
    // either step would move the programme by one code at every edit.
    tiltDialog.Confirm();
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(tiltDialog.Inputs()[0].mode, 1) << "stored 5 is 16 QAM DVB-C";
    EXPECT_EQ(tiltDialog.Inputs()[0].type, 0);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 5) << "confirmed unchanged: as stored";

    tiltDialog.Confirm([](CModifyProgramData& d) { d.type = 2; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 7) << "64 QAM DVB-C is table code 8, stored 7";

    tiltDialog.Confirm([](CModifyProgramData& d) {
        d.mode = 2;
        d.type = 6;
    });
    // The application model makes kind 2 with index 6 encode as 35, and the instrument model makes
    // it decode as COFDM again, so both have to be 74.
    Models(74, 74);
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 34) << "DVB, table code 35";
    EXPECT_EQ(Cell(*plan, 0, 1), "COFDM");

    // A SCRAMB programme on a tilt plan confirmed unchanged stays SCRAMB (type 2 would be SECAM).
    tiltDialog.Confirm();
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 2);
    // Starts from stored 3 with a changed type, so the code is encoded anew: entry 2 of the codes
    // 0, 3 and 4 is 4, which lies below the shifted range and is stored as it is.
    tiltDialog.Confirm([](CModifyProgramData& d) { d.type = 2; });
    ASSERT_EQ(plan->EditRecord(2), 1);
    EXPECT_EQ(ProgramAt(*plan, 2).Standard(), 4) << "SECAM from the three-entry list";

    // Changing the model does not convert what is stored. The byte 34 written under 74 is now
    // taken as it stands, and 34 - 28 gives index 6 of kind 9.
    Models(22, 22);
    tiltDialog.Cancel();
    plan->EditRecord(0);
    EXPECT_EQ(tiltDialog.Inputs().back().mode, 9) << "under 22 stored 34 is 256 QAM B, DOCSIS";
    EXPECT_EQ(tiltDialog.Inputs().back().type, 6);
}

TEST_F(K7PlanTest, AStoredCodeOfAShiftedModelWithoutAKindIsKept) {
    Models(56, 56);
    // Adding one to a byte of 255 would wrap to 0, which is a valid analogue code, so this value
    // checks that the shift does not turn it into a programme.
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({{.standard = 255}, {.standard = 35}}, 56);
    EXPECT_EQ(Cell(*plan, 0, 1), "????");
    EXPECT_EQ(Cell(*plan, 1, 1), "????") << "table code 36";
    // The dialog receives mode -1 for a code without a kind, and confirming must not encode that:
    // the stored byte stays 255 or 35.
    tiltDialog.Confirm();
    tiltDialog.Confirm();
    ASSERT_EQ(plan->EditRecord(0), 1);
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(tiltDialog.Inputs()[0].mode, -1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 255);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 35);
}

// ---- Properties form ----

TEST_F(K7PlanTest, TheFormOffersTwentyFiveOrThirtyNumbersAndHidesTheAnalogueDefaults) {
    CMemPlanFormProbe form(236);
    CChannel_Custom_K7* plan = Linked<CChannel_Custom_K7>({{.name = "A"}, {.name = "B"}}, 22);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 1);
    EXPECT_EQ(plan->GetPropertiesDialogId(), 236);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    const auto numbers = form.Items(1114);
    ASSERT_EQ(numbers.size(), 25u);
    EXPECT_EQ(numbers.back(), "25");
    EXPECT_EQ(form.Selection(1114), 4);
    EXPECT_TRUE(form.Form()->GetDlgItem(1114)->IsWindowEnabled());
    EXPECT_THAT(form.Items(1002), ElementsAre("1-CCIR", "2-OIRT", "3-USA"));
    EXPECT_EQ(form.Text(1042), "2");
    // The three controls are hidden and disabled but still filled, and the carrier selection still
    // follows the standard item, so code that reads them finds valid selections.
    form.ExpectFilledHiddenAndDisabled({1003, 1005, 1004});
    EXPECT_EQ(form.Selection(1003), 2) << "OIRT's audio carrier";
    EXPECT_TRUE(form.IsVisible(1174)) << "the view's button";
    // Category 11 raises the limit from 25 to 30. The same form is filled twice, and 30 entries
    // rather than 55 show that the list is emptied first.
    plan->SetCategory(11);
    plan->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Items(1114).size(), 30u);
}

}  // namespace
