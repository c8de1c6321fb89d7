// Adding, editing and deleting programmes of the generic custom plan through the Modify Program
// dialog, and the programme buffer.
#include <gmock/gmock.h>

#include "channels/custom/custom_plan_test_support.h"

namespace {

using ::testing::ElementsAre;

// The property items an empty plan starts from, and the analogue code and second parameter byte
// its first programme must get from them.
struct DefaultCase {
    const char* name;
    BYTE audio1, audio2, colour;
    BYTE code;
    // The second sound is in the high four bits and the colour item in the low four: sound 2 with
    // colour 1 gives 0x21.
    BYTE byte15;
};
// Lets a failing case print its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const DefaultCase& c) { return os << c.name; }

class CustomDefaultProgramTest : public CustomPlanTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(CustomDefaultProgramTest, AnInsertIntoAnEmptyPlanProposesTheAnalogueDefault) {
    const DefaultCase& c = GetParam();
    CChannel_Custom* plan = LinkedPlan();
    CPropriety& propriety = *plan->GetPropriety();
    SetItem(propriety, PVT_STANDARD, 0);  // takes the items of CCIR first
    SetItem(propriety, PVT_SOUND1, c.audio1);
    SetItem(propriety, PVT_SOUND2, c.audio2);
    SetItem(propriety, PVT_DEV_NOISE, c.colour);
    // The answer is queued before the call that opens the dialog; Inputs() afterwards holds what
    // each run was given, in order.
    dialog.Confirm();
    ASSERT_EQ(plan->InsertRecord(0), 1);

    const CModifyProgramData& given = dialog.Inputs().at(0);
    EXPECT_EQ(given.caption, "Add Program");
    EXPECT_EQ(given.name, "PR. 1");
    EXPECT_EQ(given.number, 1);
    EXPECT_EQ(given.frequency, 0.0);
    ASSERT_EQ(plan->GetCount(), 1);
    const CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.Standard(), c.code);
    EXPECT_EQ(p.bytes[14], c.audio1);
    EXPECT_EQ(p.bytes[15], c.byte15);
    EXPECT_EQ(p.Frequency(), 0u);
    EXPECT_EQ(p.Name(), "PR. 1");
}

// With the colour item at 1, first sound 3 gives code 4 and first sound 1 gives code 3. With the
// colour item at 0 the same sound 3 gives code 0.
INSTANTIATE_TEST_SUITE_P(Items, CustomDefaultProgramTest,
                         ::testing::Values(DefaultCase{"Secam", 3, 1, 1, 4, 0x11}, DefaultCase{"Pal", 1, 2, 1, 3, 0x21},
                                           DefaultCase{"NtscWithoutColourStandard", 3, 1, 0, 0, 0x10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomPlanTest, TheDialogIsGivenTheProgrammeThePlanAndItsLists) {
    // The option byte packs the supply or LNB index into its top three bits and the DiSEqC index
    // into the low five: 2 << 5 | 1 is 0x41.
    CChannel_Custom* plan = LinkedPlan({{.standard = 3, .frequency = 4712500, .parameter = 0x0001, .name = "ONE"},
                                        {.standard = 31, .frequency = 11780000, .oscillator = 10600,
                                         .parameter = 27500, .option = 2 << 5 | 1, .name = "SAT"},
                                        {.standard = 7, .frequency = 3060000, .parameter = 6900,
                                         .option = 1 << 5 | 2, .name = "CABLE"}});
    plan->m_nModelCode = 40;
    plan->SetSatMinFreq(950.0f);
    plan->SetSatMaxFreq(2150.0f);
    plan->SetTerrMinFreq(45.0f);
    plan->SetTerrMaxFreq(862.0f);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 2);
    dialog.Cancel();
    dialog.Cancel();
    // Record indexes count from 0 and programme numbers from 1. Index 1 is programme 2, so its
    // copy is proposed as number 3.
    EXPECT_EQ(plan->InsertRecord(1), 0);
    EXPECT_EQ(plan->EditRecord(2), 0);
    EXPECT_EQ(plan->GetCount(), 3) << "cancelled";

    const CModifyProgramData& satellite = dialog.Inputs().at(0);
    EXPECT_EQ(satellite.modelCode, 40);
    EXPECT_EQ(satellite.caption, "Add Program");
    EXPECT_EQ(satellite.number, 3) << "after the copied programme";
    EXPECT_EQ(satellite.maxProgram, 10);
    EXPECT_EQ(satellite.name, "PR. 3");
    EXPECT_EQ(satellite.mode, 4);
    EXPECT_EQ(satellite.type, 0);
    // The stored value is the intermediate frequency: 11780000 / 10000 = 1178 MHz, and the 10600
    // MHz oscillator is added for the dialog.
    EXPECT_DOUBLE_EQ(satellite.frequency, 11778.0);
    EXPECT_DOUBLE_EQ(satellite.localOscillator, 10600.0);
    EXPECT_EQ(satellite.supply, 2) << "satellite: the LNB index as stored";
    EXPECT_EQ(satellite.diseqc, 1);
    EXPECT_DOUBLE_EQ(satellite.parameterValue, 27.5);
    EXPECT_EQ(satellite.parameterIndex, -1) << "a symbol rate has no index";
    EXPECT_EQ(satellite.country, 2);
    EXPECT_EQ(satellite.channel, -1);
    EXPECT_DOUBLE_EQ(satellite.satMinimum, 950.0);
    EXPECT_DOUBLE_EQ(satellite.satMaximum, 2150.0);
    EXPECT_DOUBLE_EQ(satellite.terrMinimum, 45.0);
    EXPECT_DOUBLE_EQ(satellite.terrMaximum, 862.0);
    EXPECT_THAT(satellite.supplyTexts, ElementsAre("OFF", "12V", "5V", "18V", "15V", "24V"));
    ASSERT_EQ(satellite.standardPlans.size(), 3u);
    // The dialog gets pointers to the tree's own plans, not copies. Opening it therefore leaves
    // the model code on those shared plans, even though both runs were cancelled.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(satellite.standardPlans[i], &tree.Plan(i));
        EXPECT_EQ(tree.Plan(i).m_nModelCode, 40) << "the plans take the plan's model code";
    }

    const CModifyProgramData& cable = dialog.Inputs().at(1);
    EXPECT_EQ(cable.caption, "Modify Program");
    EXPECT_EQ(cable.name, "CABLE");
    EXPECT_EQ(cable.number, 3);
    EXPECT_EQ(cable.mode, 1);
    EXPECT_EQ(cable.type, 2);
    // For programmes that are not satellite, supplies 1 and 2 change places between the stored
    // byte and the dialog; satellite programmes pass the index through.
    EXPECT_EQ(cable.supply, 2) << "stored 12V is the dialog's third supply";
    EXPECT_EQ(cable.diseqc, 2);

    // The supply list follows the plan's model at the time of the call, so the same plan now
    // offers three supplies instead of six.
    plan->m_nModelCode = 6;
    dialog.Cancel();
    plan->EditRecord(0);
    EXPECT_THAT(dialog.Inputs().at(2).supplyTexts, ElementsAre("OFF", "12V", "18V"));
    EXPECT_EQ(dialog.Inputs().at(2).parameterIndex, 1) << "the audio carrier index";
    EXPECT_EQ(dialog.Inputs().at(2).parameterValue, 0.0);
}

TEST_F(CustomPlanTest, ConfirmedValuesCompleteTheProgrammeRoundingToTheNearestUnit) {
    CChannel_Custom* plan = LinkedPlan({{.standard = 3, .name = "A"}, {.standard = 3, .name = "B"}});
    // Insertion of a terrestrial programme. The oscillator is 0, so the frequency is stored as
    // entered, and the name is longer than the eight characters a programme holds.
    dialog.Confirm([](CModifyProgramData& d) {
        d.mode = 2;  // COFDM 16 QAM 8K
        d.type = 3;
        d.frequency = 474.1;
        d.localOscillator = 0.0;
        d.country = 1;  // OIRT
        d.channel = 1;  // R2
        d.parameterIndex = 2;
        d.supply = 1;  // the dialog's 5V
        d.diseqc = 3;
        d.name = "VERYLONGNAME";
        d.number = 2;
    });
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_THAT(Names(*plan), ElementsAre("A", "VERYLONG", "B"));
    const CustomProgram p = ProgramAt(*plan, 1);
    // COFDM codes run from 19, so type 3 gives 19 + 3 = 22.
    EXPECT_EQ(p.Standard(), 22);
    EXPECT_EQ(p.Frequency(), 4741000u) << "474.1 MHz, not 474.0999";
    EXPECT_EQ(p.LocalOscillator(), 0);
    EXPECT_EQ(p.Channel(), "R2");
    EXPECT_EQ(p.bytes[14], 2);
    EXPECT_EQ(p.Option(), 2 << 5 | 3) << "the dialog's 5V is stored as 2";
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.bytes[26], 0);

    // The same rounding on a satellite programme, with values chosen to fall between units:
    // 27.4999 MS/s is 27499.9 kS/s and must become 27500.
    dialog.Confirm([](CModifyProgramData& d) {
        d.mode = 4;  // DSS
        d.type = 1;
        d.frequency = 10990.12346;
        d.localOscillator = 9750.4;
        d.parameterValue = 27.4999;
        d.supply = 3;
        d.diseqc = 0;
        d.country = 0;
        d.channel = 2;  // E4: "done for every kind"
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const CustomProgram s = ProgramAt(*plan, 0);
    EXPECT_EQ(s.Standard(), 32);
    // The difference is taken with the oscillator as entered, 9750.4, although only the whole 9750
    // is stored. Using the rounded oscillator would give 12401235 instead.
    EXPECT_EQ(s.Frequency(), 12397235u) << "(10990.12346 - 9750.4) x 10000 is 12397234.6";
    EXPECT_EQ(s.LocalOscillator(), 9750);
    EXPECT_EQ(s.ParameterWord(), 27500);
    EXPECT_EQ(s.Option(), 3 << 5) << "satellite: the LNB index as chosen";
    EXPECT_EQ(s.Channel(), "E4");
    // The answer left the name alone, so the edit keeps the programme's own.
    EXPECT_EQ(s.Name(), "A");
}

// A stored code, the mode and type the dialog answers with, and the code expected after the edit.
struct KeepCase {
    const char* name;
    BYTE code;
    int mode, type;  // -1: as handed
    BYTE stored;
};
std::ostream& operator<<(std::ostream& os, const KeepCase& c) { return os << c.name; }

class CustomKeepCodeTest : public CustomPlanTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(CustomKeepCodeTest, ModeAndTypeConfirmedUnchangedKeepTheStoredCode) {
    const KeepCase& c = GetParam();
    // Each case has a plan of its own with a single programme, so an earlier edit cannot affect
    // its code.
    auto plan = LonePlan({{.standard = c.code}});
    dialog.Confirm([&c](CModifyProgramData& d) {
        if (c.mode >= 0) d.mode = c.mode;
        if (c.type >= 0) d.type = c.type;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), c.stored);
}

// The dialog lists the analogue types in another order than the codes: types 0, 1 and 2 are codes
// 0, 3 and 4. A plain base plus type would turn PAL into code 1, which is FM.
INSTANTIATE_TEST_SUITE_P(
    Codes, CustomKeepCodeTest,
    ::testing::Values(KeepCase{"PalUnchanged", 3, -1, -1, 3}, KeepCase{"ScrambledUnchanged", 2, -1, -1, 2},
                      KeepCase{"SecamUnchanged", 4, -1, -1, 4}, KeepCase{"PalToTheDialogsSecam", 3, -1, 2, 4},
                      KeepCase{"SecamToTheDialogsPal", 4, -1, 1, 3}, KeepCase{"PalToNtsc", 3, -1, 0, 0},
                      KeepCase{"QamToFm", 7, 5, 0, 1}, KeepCase{"QamToDab", 7, 6, 0, 33},
                      KeepCase{"ACodeWithoutAKindUnchanged", 40, -1, -1, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog hands back list positions: only its flag tells a choice from a code it could not
// show (SCRAMB opens on the country's standard, AN.SAT 29 on "NORMAL 50").
TEST_F(CustomPlanTest, OnlyAChosenModeOrTypeEncodesTheStandard) {
    // The first four cases are pairs with the same mode and type, differing only in the flag. Code
    // 2 comes back as type 1: not picked it stays 2, picked it becomes 3. The last two show a
    // picked QAM type, where type 2 gives 7 again and type 3 gives 8.
    struct Case {
        BYTE code;
        int mode, type;  // as the dialog hands them back
        bool picked;
        BYTE stored;
    } cases[] = {{2, 0, 1, false, 2}, {2, 0, 1, true, 3}, {29, 3, 0, false, 29},
                 {29, 3, 0, true, 25}, {7, 1, 2, true, 7}, {7, 1, 3, true, 8}};
    for (const Case& c : cases) {
        auto plan = LonePlan({{.standard = c.code}});
        // Here the answer sets the picked flag itself, since the flag is what the test varies.
        dialog.ConfirmAsShown([&c](CModifyProgramData& d) {
            d.mode = c.mode;
            d.type = c.type;
            d.modeTypePicked = c.picked;
        });
        ASSERT_EQ(plan->EditRecord(0), 1);
        // The cast is needed because a BYTE would be printed as a character, not as a number.
        EXPECT_EQ(ProgramAt(*plan, 0).Standard(), c.stored) << int(c.code) << (c.picked ? " picked" : "");
    }
}

TEST_F(CustomPlanTest, ACodeWithoutAKindGoesToTheDialogAsNoSelection) {
    auto plan = LonePlan({{.standard = 40}});
    dialog.Cancel();
    // The run is cancelled, so the result is of no interest; only the values handed to the dialog
    // are checked.
    plan->EditRecord(0);
    EXPECT_EQ(dialog.Inputs().at(0).mode, -1);
    EXPECT_EQ(dialog.Inputs().at(0).type, -1);
}

TEST_F(CustomPlanTest, AnInsertGoesAtItsNumberOrLast) {
    auto plan = LonePlan({{.name = "A"}, {.name = "B"}, {.name = "C"}});
    dialog.Confirm([](CModifyProgramData& d) {
        d.name = "NEW";
        d.number = 3;
    });
    // The record index only picks the programme to copy. The confirmed number decides the place:
    // copying A would propose 2, but number 3 puts the new programme at index 2, before C.
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_THAT(Names(*plan), ElementsAre("A", "B", "NEW", "C"));

    dialog.Confirm([](CModifyProgramData& d) {
        d.name = "LAST";
        d.number = 9;
    });
    // The plan holds four programmes, so index 7 falls back to the last one and proposes number 5.
    // The confirmed 9 is past the new count of 5 and goes last rather than leaving a gap.
    ASSERT_EQ(plan->InsertRecord(7), 1);
    EXPECT_EQ(dialog.Inputs().at(1).number, 5) << "past the last: a copy of the last programme after it";
    EXPECT_EQ(dialog.Inputs().at(1).name, "PR. 5");
    EXPECT_THAT(Names(*plan), ElementsAre("A", "B", "NEW", "C", "LAST"));

    dialog.Confirm([](CModifyProgramData& d) {
        d.name = "PAST";
        d.number = 20;
    });
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_THAT(Names(*plan), ElementsAre("A", "B", "NEW", "C", "LAST", "PAST")) << "numbered past the new count";
}

TEST_F(CustomPlanTest, AppendingToAFullPlanOpensNoDialogButADirectInsertGrowsIt) {
    // Two programmes in a capacity of two. Appending tests for room before it opens the dialog,
    // while inserting at an index does not and enlarges the plan afterwards.
    auto plan = LonePlan({{.name = "A"}, {.name = "B"}}, 2);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(dialog.Runs(), 0);

    dialog.Confirm([](CModifyProgramData& d) { d.name = "C"; });
    ASSERT_EQ(plan->InsertRecord(1), 1);
    // The limit handed over is the capacity before the insertion, so the proposed number 3 lies
    // above it here.
    EXPECT_EQ(dialog.Inputs().at(0).maxProgram, 2);
    EXPECT_EQ(plan->GetCount(), 3);
    EXPECT_EQ(plan->GetCapacity(), 3) << "the count grew past the capacity";
    EXPECT_THAT(Names(*plan), ElementsAre("A", "B", "C"));
}

TEST_F(CustomPlanTest, AppendingProposesACopyOfTheLastProgrammeAfterIt) {
    // Code 24 is COFDM type 5 (19 + 5). The copy takes over code and frequency, but its name is
    // made from the new number.
    auto plan = LonePlan({{.standard = 3, .name = "A"}, {.standard = 24, .frequency = 4740000, .name = "B"}});
    dialog.Confirm();
    ASSERT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(dialog.Inputs().at(0).number, 3);
    EXPECT_EQ(dialog.Inputs().at(0).mode, 2);
    EXPECT_EQ(dialog.Inputs().at(0).type, 5);
    EXPECT_THAT(Names(*plan), ElementsAre("A", "B", "PR. 3"));
    EXPECT_EQ(ProgramAt(*plan, 2).Frequency(), 4740000u);
}

// A new number moves the programme there, the ones between move by one: none is dropped.
TEST_F(CustomPlanTest, AnEditMovesTheProgrammeToTheConfirmedNumber) {
    auto plan = LonePlan({{.name = "A"}, {.name = "B"}, {.name = "C"}});
    EXPECT_EQ(plan->EditRecord(3), 0);
    EXPECT_EQ(dialog.Runs(), 0) << "no dialog past the count";

    // The steps run on one plan, each starting from the order the step before left, so they cannot
    // be reordered. The edited index counts from 0, the confirmed number from 1.
    struct Step {
        WORD edited;
        int number;
        const char* name;
        std::vector<std::string> names;
        const char* why;
    } steps[] = {
        {2, 1, "C2", {"C2", "A", "B"}, "C takes A's number, A and B move down"},
        {1, 3, "A2", {"C2", "B", "A2"}, "A goes last, B moves up"},
        {1, 2, "B2", {"C2", "B2", "A2"}, "its own number: replaced in place"},
    };
    for (const Step& step : steps) {
        dialog.Confirm([&step](CModifyProgramData& d) {
            d.name = step.name;
            d.number = step.number;
        });
        ASSERT_EQ(plan->EditRecord(step.edited), 1) << step.why;
        EXPECT_EQ(Names(*plan), step.names) << step.why;
    }

    // An edit adds no programme, so the valid numbers are 1 to the count. Number 4 of three is
    // refused here, whereas an insertion would put it last. A refusal must also drop the new name,
    // as the final list shows.
    dialog.Confirm([](CModifyProgramData& d) {
        d.name = "X";
        d.number = 4;
    });
    EXPECT_EQ(plan->EditRecord(0), 0) << "numbered past the count";
    dialog.Confirm([](CModifyProgramData& d) {
        d.name = "Y";
        // Zero is below the first number and would become index -1.
        d.number = 0;
    });
    EXPECT_EQ(plan->EditRecord(0), 0);
    dialog.Cancel();
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_THAT(Names(*plan), ElementsAre("C2", "B2", "A2"));
    EXPECT_EQ(plan->GetCount(), 3);
}

TEST_F(CustomPlanTest, ALabelThatCannotBeFoundIsEmpty) {
    struct Case {
        const char* name;
        int country, channel;
    };
    CChannel_Custom* plan = LinkedPlan({{.standard = 3, .channel = "OLD"}});
    // The tree has three standard plans, so country 3 is one past the end; channel 2 is likewise
    // past the channels of plan 1. Both indexes must be checked before the label is looked up.
    for (const Case& c : {Case{"PastThePlans", 3, 0}, Case{"PastTheChannels", 1, 2}, Case{"NoChannel", 0, -1},
                          Case{"NoCountry", -1, 0}}) {
        dialog.Confirm([&c](CModifyProgramData& d) {
            d.country = c.country;
            d.channel = c.channel;
        });
        ASSERT_EQ(plan->EditRecord(0), 1) << c.name;
        EXPECT_EQ(ProgramAt(*plan, 0).Channel(), "") << c.name;
    }
    // Without a property record there is no tree to take a country or its channels from, so even a
    // valid channel index gives an empty label.
    auto lone = LonePlan({{.standard = 3, .channel = "OLD"}});
    dialog.Confirm([](CModifyProgramData& d) { d.channel = 0; });
    ASSERT_EQ(lone->EditRecord(0), 1);
    EXPECT_EQ(dialog.Inputs().back().country, -1) << "no property record";
    EXPECT_TRUE(dialog.Inputs().back().standardPlans.empty());
    EXPECT_EQ(ProgramAt(*lone, 0).Channel(), "") << "not linked";
}

// A programme on a channel its plan lacks (E40 where the plan holds fewer): the dialog shows the
// nearest channel; OK with the channel left as shown keeps the programme's own label.
TEST_F(CustomPlanTest, AProgrammeWhoseChannelWasLeftAsShownKeepsItsLabel) {
    CChannel_Custom* plan = LinkedPlan({{.standard = 3, .channel = "E40"}});
    // Country 0 and channel 0 name a real channel, so without the kept flag its label would
    // replace E40.
    dialog.Confirm([](CModifyProgramData& d) {
        d.country = 0;
        d.channel = 0;
        d.channelKept = true;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Channel(), "E40");
    // The kept flag is left unset this time, so the label is taken from the chosen channel.
    dialog.Confirm([](CModifyProgramData& d) {
        d.country = 0;
        d.channel = 1;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_NE(ProgramAt(*plan, 0).Channel(), "E40") << "a channel chosen is taken";
}

TEST_F(CustomPlanTest, DeletingMovesTheLaterProgrammesDown) {
    auto plan = LonePlan({{.name = "A"}, {.name = "B"}, {.name = "C"}});
    ASSERT_EQ(plan->DeleteRecord(1), 1);
    EXPECT_THAT(Names(*plan), ElementsAre("A", "C"));
    // Two programmes remain after the first deletion, so index 2 is now past the end and nothing
    // may change.
    EXPECT_EQ(plan->DeleteRecord(2), 0);
    EXPECT_EQ(plan->GetCount(), 2);
}

TEST_F(CustomPlanTest, TheBufferKeepsEveryProgrammeItHolds) {
    auto plan = LonePlan({{.name = "A"}, {.name = "B"}, {.name = "C"}}, 10);
    // Lowering the capacity does not drop programmes or shrink the buffer: 5 gives 6 and, further
    // down, 2 gives 3. A count above the capacity raises it, as 8 does here.
    ASSERT_EQ(plan->SetCapacity(5), 1);
    EXPECT_EQ(plan->GetCapacity(), 6) << "kept: a lower request gives the request + 1";
    plan->SetCount(8);
    EXPECT_EQ(plan->GetCapacity(), 8);
    EXPECT_EQ(Names(*plan)[2], "C");
    ASSERT_EQ(plan->SetCapacity(2), 1);
    EXPECT_EQ(plan->GetCapacity(), 3);
    CustomProgram p = MakeProgram({.name = "Z"});
    // Count is 8 and capacity 3 at this point. Writing is limited by the capacity, so index 7 is
    // refused, while reading is refused only from index 8 on.
    EXPECT_EQ(plan->SetRecord(7, p.Bytes()), 0) << "past the capacity";
    EXPECT_EQ(plan->SetRecord(2, nullptr), 0);
    EXPECT_EQ(plan->GetRecord(0, nullptr), 0);
    EXPECT_EQ(plan->GetRecord(8, p.Bytes()), 0);
    plan->CopyRecord(0, 60000);  // outside the buffer: nothing
    plan->CopyRecord(60000, 0);
    // Copying is limited by the buffer, not the capacity, so index 7 can be written although the
    // capacity is 3. The two calls before it lie outside the buffer, one as target and one as
    // source.
    plan->CopyRecord(0, 7);
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"A", "B", "C", "", "", "", "", "A"}));
    // Growth past the old buffer must carry over the programmes beyond the reported capacity too,
    // which is why index 7 is checked and not just the first three.
    ASSERT_EQ(plan->SetCapacity(20), 1);
    EXPECT_EQ(plan->GetCapacity(), 20);
    EXPECT_EQ(Names(*plan)[7], "A") << "the programmes move to the new buffer";
    EXPECT_EQ(plan->GetRecordSize(), 28);
}

struct SameCase {
    const char* name;
    ProgramSpec other;
    BOOL same;
};
std::ostream& operator<<(std::ostream& os, const SameCase& c) { return os << c.name; }

// The programme each case is compared with. Its fields are all set apart from the flags, so one
// changed field is the only difference.
constexpr ProgramSpec kBase = {.standard = 31, .channel = "E1", .frequency = 12000000, .oscillator = 9750,
                               .parameter = 27500, .option = 0x41, .flags = 0, .name = "ONE"};
// Takes a plain function pointer, so the case lambdas must not capture anything. The change is
// made on a copy and leaves the base as it is.
ProgramSpec With(void (*change)(ProgramSpec&)) {
    ProgramSpec p = kBase;
    change(p);
    return p;
}

class CustomSameProgramTest : public CustomPlanTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(CustomSameProgramTest, ComparesStandardFrequencyOscillatorParameterAndOption) {
    // Index 0 is the base programme and index 1 the changed one.
    auto plan = LonePlan({kBase, GetParam().other});
    EXPECT_EQ(plan->IsSameProgram(0, 1), GetParam().same);
}

// Name, label and flags do not count as a difference. The parameter case adds 256, which changes
// only the second byte (0x6B6C to 0x6C6C), so comparing the first byte alone would miss it. The
// frequency case differs by one unit of 100 Hz.
INSTANTIATE_TEST_SUITE_P(
    Fields, CustomSameProgramTest,
    ::testing::Values(SameCase{"OtherName", With([](ProgramSpec& p) { p.name = "TWO"; }), TRUE},
                      SameCase{"OtherLabel", With([](ProgramSpec& p) { p.channel = "E2"; }), TRUE},
                      SameCase{"OtherFlags", With([](ProgramSpec& p) { p.flags = 1; }), TRUE},
                      SameCase{"OtherDiseqc", With([](ProgramSpec& p) { p.option = 0x42; }), FALSE},
                      SameCase{"OtherSecondParameterByte", With([](ProgramSpec& p) { p.parameter = 27500 + 256; }), FALSE},
                      SameCase{"OtherOscillator", With([](ProgramSpec& p) { p.oscillator = 10600; }), FALSE},
                      SameCase{"OtherFrequency", With([](ProgramSpec& p) { p.frequency += 1; }), FALSE},
                      SameCase{"OtherStandard", With([](ProgramSpec& p) { p.standard = 32; }), FALSE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomPlanTest, TheFirstIdenticalPairIsFoundInOrder) {
    const ProgramSpec twin = {.standard = 3, .frequency = 4712500};
    // Indexes 1, 3 and 4 are identical. The search must stop at the first pair and report it as
    // numbers from 1, so 2 and 4, not 2 and 5 or 4 and 5.
    auto plan = LonePlan({{.standard = 3, .frequency = 1}, twin, {.standard = 3, .frequency = 2}, twin, twin});
    WORD first = 0, second = 0;
    ASSERT_TRUE(plan->FindDuplicatePrograms(first, second));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 4);
    // Equal codes alone do not make a duplicate: these two differ only in frequency.
    auto distinct = LonePlan({{.frequency = 1}, {.frequency = 2}});
    EXPECT_FALSE(distinct->FindDuplicatePrograms(first, second));
}

}  // namespace
