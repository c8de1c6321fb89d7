// The Sat Finder marks: numbers from the marks, from the properties form, the six marks of
// model 99, the moved analogue entries, a form that has gone, and a three-mark rule that writes
// the whole flags byte.
#include <gmock/gmock.h>

#include <memory>

#include "channels/custom/zv38_test_support.h"
#include "channels/custom/sat_finder_test_support.h"

namespace {

using ::testing::ElementsAre;

constexpr BYTE kDvb = 31, kAnalogSat = 25, kPal = 3;

// The frequency is raised before it is stored, so the first programme gets 1010000 and the next
// 1020000; no two programmes share one.
std::vector<ProgramSpec> Programs(std::initializer_list<std::pair<BYTE, BYTE>> codesAndFlags) {
    std::vector<ProgramSpec> programs;
    DWORD frequency = 1000000;
    for (const auto& [code, flags] : codesAndFlags)
        programs.push_back({.standard = code, .frequency = frequency += 10000, .oscillator = 9750, .flags = flags});
    return programs;
}

std::vector<int> Numbers(CProgram& plan) {
    // The -1 values expose the slots GetSatFinderPrograms leaves alone, such as the last three
    // under a three-mark model.
    int programs[kSatFinderSlots] = {-1, -1, -1, -1, -1, -1};
    plan.GetSatFinderPrograms(programs);
    return std::vector<int>(std::begin(programs), std::end(programs));
}

struct MarksCase {
    const char* name;
    std::vector<std::pair<BYTE, BYTE>> programs;  // code, flags
    int currentModel;
    std::vector<int> numbers;
    std::vector<BYTE> flagsAfter;
};
// The test framework prints a parameter through this operator, so a failure shows the case name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const MarksCase& c) { return os << c.name; }

class SatFinderMarksTest : public Zv38Test, public ::testing::WithParamInterface<MarksCase> {};

TEST_P(SatFinderMarksTest, TheMarksGiveTheNumbers) {
    const MarksCase& c = GetParam();
    std::vector<ProgramSpec> programs;
    for (const auto& [code, flags] : c.programs) {
        programs.push_back({.standard = code, .frequency = DWORD(1000000 + 10000 * programs.size()), .flags = flags});
    }
    CChannel_Custom_ZV38* plan = Plan(programs, 58, 20);
    // Set after the plan is built, because the six-mark choice depends on the application's
    // current model, not on the 58 given to the plan.
    app.m_nModelCode = c.currentModel;
    // The numbers must be read before the flags are compared: reading them is what clears the
    // surplus marks listed in flagsAfter.
    EXPECT_EQ(Numbers(*plan), c.numbers);
    EXPECT_EQ(FlagsOf(*plan), c.flagsAfter);
}

// In Model99KeepsFiveMarksAndASixth, programmes 1, 3, 4, 5 and 6 take the five bit-0 slots and
// programme 2 the sixth. Programme 7 with flags 3 comes too late for either and drops to 0, as
// does programme 8 with flags 2. In Model99CountsBitsNotBytes, programme 2 fills a normal slot and
// the sixth, while slots 3 and 4 stay at -1 because three marks were found, not none.
INSTANTIATE_TEST_SUITE_P(
    Zv38, SatFinderMarksTest,
    ::testing::Values(
        MarksCase{"NoneGivesOnes", {{kDvb, 0}, {kPal, 1}}, 58, {1, 1, 1, -1, -1, -1}, {0, 1}},
        MarksCase{"OneRepeats", {{kDvb, 0}, {kDvb, 1}}, 58, {2, 2, 2, -1, -1, -1}, {0, 1}},
        MarksCase{"TwoRepeatTheSecond", {{kDvb, 1}, {kDvb, 0}, {kDvb, 1}}, 58, {1, 3, 3, -1, -1, -1}, {1, 0, 1}},
        MarksCase{"TiltAndMarkIsNotAMark", {{kDvb, 3}, {kDvb, 1}}, 58, {2, 2, 2, -1, -1, -1}, {3, 1}},
        MarksCase{"AnAnalogueSatelliteMarkDoesNotCount", {{kAnalogSat, 1}, {kDvb, 1}}, 58, {2, 2, 2, -1, -1, -1},
                  {1, 1}},
        MarksCase{"AFourthMarkIsCleared",
                  {{kDvb, 1}, {kDvb, 1}, {33, 1}, {32, 1}},
                  58,
                  {1, 2, 3, -1, -1, -1},
                  {1, 1, 1, 0}},
        MarksCase{"Model99KeepsFiveMarksAndASixth",
                  {{kDvb, 1}, {kDvb, 2}, {kDvb, 1}, {kDvb, 1}, {kDvb, 1}, {kDvb, 1}, {kDvb, 3}, {kDvb, 2}},
                  99,
                  {1, 3, 4, 5, 6, 2},
                  {1, 2, 1, 1, 1, 1, 0, 0}},
        MarksCase{"Model99WithoutMarks", {{kDvb, 0}, {kPal, 1}}, 99, {1, 1, 1, 1, 1, 1}, {0, 1}},
        MarksCase{"Model99KeepsTheSixthWithoutOtherMarks", {{kDvb, 0}, {kDvb, 2}}, 99, {1, 1, 1, 1, 1, 2}, {0, 2}},
        MarksCase{"Model99CountsBitsNotBytes", {{kDvb, 1}, {kDvb, 3}, {kDvb, 0x41}}, 99, {1, 2, 3, -1, -1, 2},
                  {1, 3, 0x41}}),
    [](const auto& info) { return std::string(info.param.name); });

class SatFinderFormTest : public Zv38Test {
protected:
    static std::unique_ptr<CFormProbe> NewForm() { return NewSatFinderForm(257); }
    void Type(const char* first, const char* second, const char* third) { TypeSatFinder(*form, first, second, third); }
    std::vector<std::string> Shown() const { return ShownSatFinder(*form); }
    static CString InfoLine3(CProgram& plan) {
        CString line;
        for (int k = 0; k < 3; ++k) plan.GetInfoLine(line);  // a fresh plan starts at the first line
        return line;
    }

    std::unique_ptr<CFormProbe> form = NewForm();
};

TEST_F(SatFinderFormTest, TypedNumbersAreClampedAndMarkTheirProgrammes) {
    std::vector<ProgramSpec> programs(40, ProgramSpec{.standard = kDvb, .oscillator = 9750});
    for (size_t i = 0; i < programs.size(); ++i) programs[i].frequency = 1000000 + 10000 * DWORD(i);
    programs[7].flags = 0x03;  // a mark the form does not name; its tilt stays
    programs[9].flags = 0x02;
    CChannel_Custom_ZV38* plan = Plan(programs, 58, 40);
    plan->FillPropertiesForm(form->Form());
    // Flags 3 at index 7 count on the form because only bit 0 is tested there; flags 2 at index 9
    // do not. One mark found gives its number three times.
    EXPECT_THAT(Shown(), ElementsAre("8", "8", "8"));
    // With 40 programmes these become 1, 40 and 5, that is, entries 0, 39 and 4.
    Type("0", "99", "5");
    plan->UpdateSatFinderPrograms();
    std::vector<int> marked;
    for (WORD i = 0; i < 40; ++i)
        if (plan->FlagsAt(i) & 1) marked.push_back(i + 1);
    EXPECT_THAT(marked, ElementsAre(1, 5, 40));
    EXPECT_EQ(plan->FlagsAt(7), 0x02);
    EXPECT_EQ(plan->FlagsAt(9), 0x02);
    EXPECT_THAT(Shown(), ElementsAre("1", "5", "40")) << "in programme order";

    // Text without a leading number reads as 0 and -3 is below the range, so both clamp to 1;
    // "12abc" reads as 12.
    Type("seven", "-3", "12abc");
    plan->SyncSatFinderPrograms();
    EXPECT_EQ(InfoLine3(*plan), "Sat Finder Programs: 1 - 1 - 12");
}

TEST_F(SatFinderFormTest, AnEmptyPlanShowsOnesAndMarksNothing) {
    CChannel_Custom_ZV38* plan = Plan({}, 58, 10);
    plan->FillPropertiesForm(form->Form());
    // With no programmes the upper bound is 1, so 5, 0 and 3 all become 1, and there are no flags
    // to write.
    Type("5", "0", "3");
    EXPECT_EQ(InfoLine3(*plan), "Sat Finder Programs: 1 - 1 - 1");
    EXPECT_EQ(plan->GetExportText(), "NAME: PLAN\nPROGRAM NUMBER: 5\nSat Finder Programs: 1 - 1 - 1\n"
                                      "Read only file: NO\n\nSTANDARD: CCIR\n\n");
}

TEST_F(SatFinderFormTest, AnAnalogueSatelliteEntryMovesToTheFirstDigitalProgramme) {
    CChannel_Custom_ZV38* plan = Plan(Programs({{kAnalogSat, 0}, {kPal, 0}, {kDvb, 0}, {kDvb, 0}}), 58, 10);
    plan->FillPropertiesForm(form->Form());
    EXPECT_EQ(plan->FindFirstSatProgram(), 2);
    // The entries become 0, 3 and 1. Entry 0 names the analogue programme and moves to index 2, so
    // the marks land on indices 2, 3 and 1, and the form then lists them in programme order.
    Type("1", "4", "2");
    plan->UpdateSatFinderPrograms();
    EXPECT_EQ(FlagsOf(*plan), (std::vector<BYTE>{0, 1, 1, 1})) << "the analogue entry's mark moved";
    EXPECT_THAT(Shown(), ElementsAre("2", "3", "4"));
}

TEST_F(SatFinderFormTest, WithoutADigitalProgrammeTheFirstIsProgrammeOne) {
    CChannel_Custom_ZV38* plan = Plan(Programs({{kPal, 0}, {12, 0}, {kAnalogSat, 1}}), 58, 10);
    // The mark on the analogue programme plays no part: the search goes by kind alone and falls
    // back to index 0.
    EXPECT_EQ(plan->FindFirstSatProgram(), 0);
}

TEST_F(SatFinderFormTest, AFormThatHasGoneLeavesTheMarksInCharge) {
    CChannel_Custom_ZV38* plan = Plan(Programs({{kDvb, 0}, {kDvb, 1}, {kDvb, 0}, {kDvb, 0}, {kDvb, 1}}), 58, 10);
    plan->FillPropertiesForm(form->Form());
    EXPECT_THAT(Shown(), ElementsAre("2", "5", "5"));
    EXPECT_EQ(plan->GetPropertiesForm(), form->Form());
    Type("1", "3", "4");
    // The typed numbers were never synchronised, so they vanish here. The plan holds a handle
    // rather than a pointer, which lets it notice that the form is gone.
    form.reset();
    EXPECT_EQ(plan->GetPropertiesForm(), nullptr);
    // Storing synchronises first; without a form that reads the marks on programmes 2 and 5 and
    // changes neither.
    Store(*plan);
    EXPECT_EQ(FlagsOf(*plan), (std::vector<BYTE>{0, 1, 0, 0, 1})) << "the typed numbers went with the form";

    // While the form lives its numbers win, on storing too.
    form = NewForm();
    plan->FillPropertiesForm(form->Form());
    Type("1", "3", "4");
    // The edits now win: entries 0, 2 and 3 gain the mark, and programmes 2 and 5 lose theirs.
    Store(*plan);
    EXPECT_EQ(FlagsOf(*plan), (std::vector<BYTE>{1, 0, 1, 1, 0}));
    // A form whose window was destroyed counts as gone too.
    form->Form()->DestroyWindow();
    EXPECT_EQ(plan->GetPropertiesForm(), nullptr);
}

TEST_F(SatFinderFormTest, Model99KeepsFiveMarksAndASixthThroughTheForm) {
    app.m_nModelCode = 99;
    const auto programs =
        Programs({{kDvb, 1}, {kDvb, 0}, {kDvb, 1}, {kDvb, 1}, {kDvb, 1}, {kDvb, 1}, {kDvb, 2}, {kDvb, 0}});
    CChannel_Custom_ZV38* plan = Plan(programs, 99, 10);
    plan->FillPropertiesForm(form->Form());
    EXPECT_THAT(Shown(), ElementsAre("1", "3", "4")) << "entries 3 to 5 hold 5, 6 and 7";
    for (int id : {1093, 1094, 1095}) EXPECT_FALSE(form->Form()->GetDlgItem(id)->IsWindowEnabled()) << id;
    // Setting the text works although the edits are disabled. The entries become 1, 2 and 3, while
    // the last three still hold 5, 6 and 7 from the fill, so programme 1 loses its mark and
    // programme 7 keeps bit 1.
    Type("2", "3", "4");
    plan->SyncSatFinderPrograms();
    EXPECT_EQ(FlagsOf(*plan), (std::vector<BYTE>{0, 1, 1, 1, 1, 1, 2, 0}));
    EXPECT_THAT(Numbers(*plan), ElementsAre(2, 3, 4, 5, 6, 7));
}

// A family that writes the whole flags byte and moves no entries.
constexpr BYTE kQpskKind[] = {4};
// The marks object keeps a reference to its rule, and the rule a span over the array above, so
// both must outlive the plans that use them.
const SatFinderRule kWholeByteRule = {.markedKinds = kQpskKind, .firstKinds = kQpskKind};

class CWholeBytePlan : public CChannel_Custom {
public:
    // The marks are a plain member here, not wired into the plan's own methods, so the test
    // attaches the form and calls Show and Update itself.
    CWholeBytePlan() : CChannel_Custom(10), marks(*this, kWholeByteRule) {}
    CSatFinderMarks marks;
};

TEST_F(SatFinderFormTest, AThreeMarkRuleWritesTheWholeFlagsByte) {
    CWholeBytePlan plan;
    Place(plan, {{.standard = kDvb, .flags = 1},
                 {.standard = kAnalogSat, .flags = 6},
                 {.standard = kDvb, .flags = 3},
                 {.standard = kDvb, .flags = 1},
                 {.standard = kDvb, .flags = 1},
                 {.standard = kDvb, .flags = 1}});
    plan.marks.AttachForm(form->Form());
    plan.marks.Show();
    // Kinds are not counted on this form, so programmes of kind 31 qualify although the rule names
    // kind 4. Only flags of exactly 1 are marks: programmes 1, 4 and 5 fill the three places,
    // programme 6 is cleared, and the flags 6 and 3 are left as they were.
    EXPECT_THAT(Shown(), ElementsAre("1", "4", "5"));
    EXPECT_EQ(FlagsOf(plan), (std::vector<BYTE>{1, 6, 3, 1, 1, 0}));
    Type("2", "3", "3");
    // Entries 1, 2 and 2 get the whole byte 1 and the others 0, so the earlier 6 and 3 are
    // overwritten. With movedKind at -1 no entry moves, and the two marks read back as 2, 3, 3.
    plan.marks.Update();
    EXPECT_EQ(FlagsOf(plan), (std::vector<BYTE>{0, 1, 1, 0, 0, 0})) << "the analogue entry stays";
    EXPECT_THAT(Shown(), ElementsAre("2", "3", "3"));
}

}  // namespace
