// Adding and editing entries through the scripted dialogs 158 and 237, and the properties form
// 204 through the form probe.
#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/std_plan_test_support.h"
#include "testing/archive_bytes.h"
#include "testing/form_probe.h"

namespace {

class StdPlanDialogTest : public StdPlanTest {
protected:
    // The scripted callbacks capture the fixture and the registration outlives a test, so both
    // dialogs are unregistered before the fixture goes away. UnregisteredDialogsAnswerCancel also
    // relies on no callback being left behind.
    void TearDown() override {
        RegisterModifyChannelDialog(nullptr);
        RegisterModifyChannelNewDialog(nullptr);
    }

    // Answers dialog 158 with the edit, keeping what the record handed over.
    void Script158(int answer, std::function<void(CModifyChannelValues&)> edit = nullptr) {
        RegisterModifyChannelDialog([this, answer, edit](CModifyChannelValues& values) {
            ++runs;
            // The values are copied before the edit runs, so the tests compare what the record
            // proposed and not what the script answered. The edit itself is captured by value,
            // because the callback runs after Script158 has returned.
            seen = values;
            if (edit) edit(values);
            return answer;
        });
    }
    void Script237(int answer, std::function<void(CModifyChannelNewValues&)> edit = nullptr) {
        RegisterModifyChannelNewDialog([this, answer, edit](CModifyChannelNewValues& values) {
            ++runs;
            seenNew = values;
            if (edit) edit(values);
            return answer;
        });
    }

    // Counts the runs of both dialogs together, so a test can show that a refusal came before a
    // dialog opened.
    int runs = 0;
    CModifyChannelValues seen;
    CModifyChannelNewValues seenNew;
};

TEST_F(StdPlanDialogTest, UnregisteredDialogsAnswerCancel) {
    CModifyChannelValues values;
    EXPECT_EQ(RunModifyChannelDialog(values), IDCANCEL);
    CModifyChannelNewValues newValues;
    EXPECT_EQ(RunModifyChannelNewDialog(newValues), IDCANCEL);
    auto plan = StdPlan({{"A", 100.0}});
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(Names(*plan), std::vector<std::string>{"A"});
}

// Inserting after index 1 proposes a copy of that entry under the next one-based number, 1 + 2 =
// 3, and the highest number allowed is the count plus one. The answer, number 2 at 150.0, lands
// between A and B. The name field has four bytes with the closing zero, so "NEWX" is kept as
// "NEW".
TEST_F(StdPlanDialogTest, AddingProposesTheNeighbourAndStoresInOrder) {
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}});
    plan->SetTerrMaxFreq(862.0f);
    plan->SetTerrMinFreq(47.0f);
    Script158(IDOK, [](CModifyChannelValues& v) {
        v.number = 2;
        v.frequency = 150.0;
        v.name = "NEWX";
    });
    ASSERT_EQ(plan->InsertRecord(1), 1);
    EXPECT_EQ(seen.highest, 3);
    EXPECT_EQ(seen.number, 3);
    EXPECT_EQ(seen.frequency, 200.0);
    EXPECT_EQ(seen.upperLimit, 862.0);
    EXPECT_EQ(seen.lowerLimit, 47.0);
    EXPECT_EQ(seen.name, "B");
    EXPECT_EQ(seen.title, "Add Channel");
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"A", "NEW", "B"}));
    EXPECT_EQ(plan->GetFrequencyAt(1), 150.0);
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 3);

    // Appending proposes the last entry's copy after it; a number past the end is refused.
    Script158(IDOK, [](CModifyChannelValues& v) { v.number = 9; });
    // With three entries the highest number is 4. The answer 9 lies beyond it, so the plan stays
    // as it is although the dialog answered IDOK.
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(seen.number, 4);
    EXPECT_EQ(plan->GetCount(), 3);
}

// With no neighbour to copy, the proposal is number 1 with frequency zero and a blank name. The
// stored entry has the frequency twice: 0x1D74 in sixteenths of a megahertz and the exact double
// from byte 8 on.
TEST_F(StdPlanDialogTest, AddingToAnEmptyPlanStartsFromZero) {
    auto plan = StdPlan({});
    Script158(IDOK, [](CModifyChannelValues& v) {
        v.frequency = 471.25;
        v.name = "E21";
    });
    ASSERT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(seen.number, 1);
    EXPECT_EQ(seen.highest, 1);
    EXPECT_EQ(seen.frequency, 0.0);
    EXPECT_EQ(seen.name, "");
    EXPECT_EQ(EntryBytes(*plan, 0), HexBytes("45323100 1D74 0000 0000000000747D40"));
}

// Editing adds nothing, so the highest number is the count itself, 2, and not the count plus one
// as when adding. A moves from 100.0 to 250.0 and is sorted behind B at 200.0.
TEST_F(StdPlanDialogTest, EditingMovesTheEntryByItsNewFrequency) {
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}});
    Script158(IDOK, [](CModifyChannelValues& v) { v.frequency = 250.0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(seen.highest, 2);
    EXPECT_EQ(seen.number, 1);
    EXPECT_EQ(seen.frequency, 100.0);
    EXPECT_EQ(seen.name, "A");
    EXPECT_EQ(seen.title, "Modify Channel");
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"B", "A"}));

    // The script changes the values before it answers IDCANCEL; they must not reach the plan,
    // since the record is written after IDOK alone.
    Script158(IDCANCEL, [](CModifyChannelValues& v) { v.frequency = 50.0; });
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"B", "A"}));
    runs = 0;
    EXPECT_EQ(plan->EditRecord(2), 0);
    EXPECT_EQ(runs, 0) << "past the count no dialog opens";
}

// A new number moves the entry there: the entry that held the number is never overwritten,
// and the plan stays in frequency order.
TEST_F(StdPlanDialogTest, ANewNumberDropsNoEntry) {
    // edited is the zero-based index given to EditRecord, while number is the one-based number
    // typed into the dialog. {2, 1, 50.0} thus gives the third entry the first number. The names
    // are the order expected afterwards, in which the frequency wins over the number.
    struct Case {
        WORD edited;
        int number;
        double frequency;
        std::vector<std::string> names;
    } cases[] = {
        {2, 1, 300.0, {"A", "B", "C"}},  // C given A's number keeps its place by frequency
        {0, 3, 100.0, {"A", "B", "C"}},
        {2, 1, 50.0, {"C", "A", "B"}},   // ... or goes first by its new frequency
        {1, 1, 200.0, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}, {"C", 300.0}});
        // The callback refers to the case of this loop pass, so the edit has to run before the
        // pass ends. Each pass also builds a new plan, because an edit reorders the entries.
        Script158(IDOK, [&c](CModifyChannelValues& v) {
            v.number = static_cast<BYTE>(c.number);
            v.frequency = c.frequency;
        });
        ASSERT_EQ(plan->EditRecord(c.edited), 1) << c.edited << " to " << c.number;
        EXPECT_EQ(Names(*plan), c.names) << c.edited << " to " << c.number;
        EXPECT_EQ(plan->GetCount(), 3);
    }
}

// The dialog works with list positions and the entry with megahertz: bandwidth 8 in 0x18 is shown
// as 2, and the answer 1 is stored as 7. The audio index is the upper half of the same byte, so
// audio 2 with 7 MHz becomes 0x27.
TEST_F(StdPlanDialogTest, NewFormatDialogGetsAndGivesTheEntryDetails) {
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    Script237(IDOK, [](CModifyChannelNewValues& v) {
        v.frequency = 128.45;
        v.centre = 130.0;
        v.bandwidth = 1;
        v.audio1 = 2;
        v.channelType = 3;
        v.name = "S05X";
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(seenNew.frequency, 471.25);
    EXPECT_EQ(seenNew.centre, 474.0);
    EXPECT_EQ(seenNew.bandwidth, 2);
    EXPECT_EQ(seenNew.audio1, 1);
    EXPECT_EQ(seenNew.channelType, 1);
    EXPECT_EQ(seenNew.name, "E21");
    EXPECT_EQ(seenNew.title, "Modify Channel");
    EXPECT_EQ(seenNew.number, 1);
    // 128.45 MHz rounds to 128450000 Hz; bandwidth 7 with audio 2; FM radio.
    EXPECT_EQ(EntryBytes(*plan, 0), HexBytes("00 53303500 000000 D0FDA707 80A4BF07 27 03 0000"));

    // Everything but the frequency comes from the proposed copy of entry 0. At 479.25 the new
    // entry sorts behind the one at 128.45, and GetFrequencyAt with one argument answers in hertz
    // for this format.
    Script237(IDOK, [](CModifyChannelNewValues& v) { v.frequency = 479.25; });
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_EQ(seenNew.title, "Add Channel");
    EXPECT_EQ(seenNew.number, 2);
    EXPECT_EQ(plan->GetCount(), 2);
    EXPECT_EQ(plan->GetFrequencyAt(1), 479250000.0);
}

// A plan loaded at a fresh start takes model 0; other plans belong to models such as 57 or 105.
// Whatever the model, Modify and Add store what the dialog accepted, and the saved plan holds it.
class NewFormatEditByModel : public StdPlanDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(NewFormatEditByModel, ModifyAndAddReachTheSavedPlan) {
    // The application's model and the plan's own are set alike, so neither can block an edit
    // unnoticed. Storing and loading again shows that the edit reached the saved bytes and not
    // just the dialog's values.
    UseModel(GetParam());
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    plan->m_nModelCode = GetParam();
    Script237(IDOK, [](CModifyChannelNewValues& v) {
        v.frequency = 475.5;
        v.centre = 478.25;
        v.bandwidth = 1;
        v.audio1 = 2;
        v.channelType = 0;
        v.name = "M21";
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    Script237(IDOK, [](CModifyChannelNewValues& v) {
        v.frequency = 479.25;
        v.centre = 482.0;
        v.bandwidth = 2;
        v.audio1 = 1;
        v.channelType = 1;
        v.name = "E22";
    });
    ASSERT_EQ(plan->InsertRecord(0), 1);

    CChannel_ter_std_new reopened;
    Load(reopened, Store(*plan));
    ASSERT_EQ(reopened.GetCount(), 2);
    // 475.5 MHz = 0x1C578DE0 Hz, 478.25 MHz = 0x1C818410 Hz; bandwidth 7 with audio 2, analogue.
    EXPECT_EQ(EntryBytes(reopened, 0), HexBytes("00 4D323100 000000 E08D571C 1084811C 27 00 0000"));
    // 479.25 MHz = 0x1C90C650 Hz, 482 MHz = 0x1CBABC80 Hz; bandwidth 8 with audio 1, digital.
    EXPECT_EQ(EntryBytes(reopened, 1), HexBytes("00 45323200 000000 50C6901C 80BCBA1C 18 01 0000"));
}

// The values lie on both sides of what the count word can hold: (61 + 1) << 10 is 0xF800 and fits
// in 16 bits, while (64 + 1) << 10 does not.
INSTANTIATE_TEST_SUITE_P(Models, NewFormatEditByModel, ::testing::Values(0, 29, 40, 57, 61, 64, 100, 102, 105),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

// A centre the entry's 32 bits of hertz cannot hold is refused, the entry unchanged.
TEST_F(StdPlanDialogTest, NewFormatRefusesAFrequencyTheEntryCannotHold) {
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    const Bytes before = EntryBytes(*plan, 0);
    // 4295 MHz is 4295000000 Hz, just above the 32-bit limit of 4294967295; -1.0 is below zero.
    // The carrier stays valid in both cases, so the centre alone causes the refusal, although the
    // dialog answered IDOK.
    for (double centre : {4295.0, -1.0}) {
        Script237(IDOK, [centre](CModifyChannelNewValues& v) { v.centre = centre; });
        EXPECT_EQ(plan->EditRecord(0), 0) << centre;
        EXPECT_EQ(EntryBytes(*plan, 0), before) << centre;
    }
}

// The stored count word holds 1023 entries: a plan that full takes no more, in either format.
TEST_F(StdPlanDialogTest, AFullPlanOpensNoAddDialog) {
    std::vector<std::pair<const char*, double>> entries;
    for (int i = 0; i < 1023; ++i) entries.emplace_back("A", 50.0 + i);
    auto plan = StdPlan(entries);
    // The script would accept, so a refusal can come from the record alone. runs is not reset
    // between the two formats, and the check at the end covers them both.
    Script158(IDOK);
    EXPECT_EQ(plan->InsertRecord(0), 0);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->GetCount(), 1023);

    std::vector<NewEntry> newEntries;
    for (int i = 0; i < 1023; ++i) newEntries.push_back({"A", 50.0 + i, 52.0 + i, 0x18, 1});
    auto newPlan = NewPlan(newEntries);
    Script237(IDOK);
    EXPECT_EQ(newPlan->AppendRecord(), 0);
    EXPECT_EQ(newPlan->GetCount(), 1023);
    EXPECT_EQ(runs, 0);
}

// ---- Form 204 -----------------------------------------------------------------------------------

class StdPlanFormTest : public StdPlanTest {
protected:
    // The controls as the tests below read them: 1108 is the name, 1113 the file number, 1109 and
    // 1110 the two audio carriers, 1111 the standard and 1112 the entry count. 1052 is shown and
    // hidden together with 1110.
    CFormProbe form{204,
                    {{1108, CtlKind::kEdit},
                     {1113, CtlKind::kComboBox},
                     {1109, CtlKind::kComboBox},
                     {1052, CtlKind::kStatic},
                     {1110, CtlKind::kComboBox},
                     {1111, CtlKind::kComboBox},
                     {1112, CtlKind::kEdit}}};
};

TEST_F(StdPlanFormTest, FillsThePropertiesForm) {
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}, {"C", 300.0}}, 1, 2, 1);
    EXPECT_EQ(plan->GetPropertiesDialogId(), 204);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1108), "CCIR");
    EXPECT_EQ(form.TextLimit(1108), 8u);
    const auto numbers = form.Items(1113);
    // The size is asserted first because front() and back() of an empty list are undefined.
    ASSERT_EQ(numbers.size(), 99u);
    EXPECT_EQ(numbers.front(), "1");
    EXPECT_EQ(numbers.back(), "99");
    EXPECT_EQ(form.Selection(1113), 2) << "file number 2";
    EXPECT_EQ(form.Items(1109),
              (std::vector<CString>{"4.500 ", "5.500 ", "6.000 ", "6.500 ", "5.742 "}));
    EXPECT_EQ(form.Selection(1109), 1);
    EXPECT_EQ(form.Items(1110), (std::vector<CString>{"4.750", "5.740", "5.850", "6.552", "6.750"}));
    EXPECT_EQ(form.Selection(1110), 2);
    EXPECT_EQ(form.Items(1111), (std::vector<CString>{"NTSC", "PAL", "SECAM"}));
    EXPECT_EQ(form.Selection(1111), 1);
    EXPECT_TRUE(form.IsVisible(1052));
    EXPECT_TRUE(form.IsVisible(1110));
    EXPECT_EQ(form.Text(1112), "3");

    // Reading the form also writes the count back to 1112, so the text follows the deletion from 3
    // to 2.
    plan->DeleteRecord(0);
    plan->ReadPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1112), "2");
}

// Standard 0 is NTSC, which has no second audio carrier here: its list 1110 and the static 1052
// disappear, while the standard's own list stays so that another one can be chosen.
TEST_F(StdPlanFormTest, NtscHidesTheSecondAudio) {
    auto plan = StdPlan({}, 1, 2, 0);
    plan->FillPropertiesForm(form.Form());
    EXPECT_FALSE(form.IsVisible(1052));
    EXPECT_FALSE(form.IsVisible(1110));
    EXPECT_TRUE(form.IsVisible(1111));
}

TEST_F(StdPlanFormTest, FileNumbersAndAudioTextsByModel) {
    // What the form offers under a model: the length of the file number list and of the audio-1
    // list. With four audio texts the indexes end at 3, so the plan's value 4 falls back to 1;
    // with five it is selected as it is.
    struct Row {
        int model;
        size_t numbers;
        size_t audio1;
    };
    for (const Row& row : {Row{10, 50, 5}, Row{11, 4, 5}, Row{25, 4, 5}, Row{15, 99, 4}, Row{72, 99, 5}}) {
        UseModel(row.model);
        // Audio-1 value 4 is out of the table of models 14 to 16: the form selects 1.
        auto plan = StdPlan({}, 4, 0, 1);
        plan->FillPropertiesForm(form.Form());
        EXPECT_EQ(form.Items(1113).size(), row.numbers) << row.model;
        EXPECT_EQ(form.Items(1109).size(), row.audio1) << row.model;
        EXPECT_EQ(form.Selection(1109), row.audio1 == 4 ? 1 : 4) << row.model;
    }
}

}  // namespace
