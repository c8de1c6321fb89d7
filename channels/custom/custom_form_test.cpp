// The properties form 227 of the generic custom plan, through the form probe.
#include <gmock/gmock.h>

#include "channels/custom/custom_plan_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Checks how a plan fills form 227 and what it takes back, against a probe that stands in for the
// dialog with just the seven controls listed. Each test links a plan and sets its property items
// or model code before the fill, because the selections are worked out during the fill. The probe
// is then read back by control number.
class CustomFormTest : public CustomPlanTest {
protected:
    CFormProbe form{227,
                    {{30000, CtlKind::kEdit},
                     {1114, CtlKind::kComboBox},
                     {1002, CtlKind::kComboBox},
                     {1003, CtlKind::kComboBox},
                     {1005, CtlKind::kComboBox},
                     {1004, CtlKind::kComboBox},
                     {1042, CtlKind::kEdit}}};
};

TEST_F(CustomFormTest, FillsTheMemPlanPropertiesForm) {
    CChannel_Custom* plan = LinkedPlan({{.name = "A"}, {.name = "B"}, {.name = "C"}});
    CPropriety& propriety = *plan->GetPropriety();
    SetItem(propriety, PVT_STANDARD, 1);  // OIRT: audio 2 and 1, SECAM
    EXPECT_EQ(plan->GetPropertiesDialogId(), 227);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(30000), "PLAN");
    EXPECT_EQ(form.TextLimit(30000), 8u);
    const auto numbers = form.Items(1114);
    ASSERT_EQ(numbers.size(), 99u);
    EXPECT_EQ(numbers.front(), "1");
    EXPECT_EQ(numbers.back(), "99");
    EXPECT_EQ(form.Selection(1114), 4) << "file number 4 shows as 5";
    EXPECT_THAT(form.Items(1002), ElementsAre("1-CCIR", "2-OIRT", "3-USA"));
    EXPECT_EQ(form.Selection(1002), 1);
    EXPECT_THAT(form.Items(1003), ElementsAre("4.500 ", "5.500 ", "6.000 ", "6.500 ", "5.742 "));
    EXPECT_EQ(form.Selection(1003), 2);
    EXPECT_THAT(form.Items(1005), ElementsAre("4.750", "5.740", "5.850", "6.552", "6.750"));
    EXPECT_EQ(form.Selection(1005), 1);
    EXPECT_THAT(form.Items(1004), ElementsAre("NTSC", "PAL", "SECAM"));
    EXPECT_EQ(form.Selection(1004), 1) << "OIRT's SECAM without audio carrier 3 gives PAL";
    EXPECT_EQ(form.Text(1042), "3");
}

TEST_F(CustomFormTest, OutOfListItemsSelectTheFirstCountryAndTheSecondCarrier) {
    CChannel_Custom* plan = LinkedPlan();
    CPropriety& propriety = *plan->GetPropriety();
    SetItem(propriety, PVT_STANDARD, 7);
    // Item 4 would be valid in the five-entry carrier list of the first test, but model 15 gets
    // four entries, 0 to 3, so the selection falls back to index 1.
    SetItem(propriety, PVT_SOUND1, 4);
    plan->m_nModelCode = 15;
    plan->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Selection(1002), 0);
    EXPECT_EQ(form.Items(1003).size(), 4u) << "models 14 to 16";
    EXPECT_EQ(form.Selection(1003), 1);
}

TEST_F(CustomFormTest, ReadingTheFormOnlyRefreshesTheProgrammeCount) {
    CChannel_Custom* plan = LinkedPlan({{.name = "A"}});
    plan->FillPropertiesForm(form.Form());
    // Typed after the fill, so a read that took the text over would show as TYPED in the plan's
    // name.
    form.Form()->SetDlgItemText(30000, "TYPED");
    // Changes the programmes after the fill, so the form's count is stale at 1 until the read
    // writes 2.
    Place(*plan, {{.name = "A"}, {.name = "B"}});
    plan->ReadPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1042), "2");
    EXPECT_EQ(plan->GetName(), "PLAN");

    // Has the name control alone, so the read meets a form without 1042.
    CFormProbe bare{227, {{30000, CtlKind::kEdit}}};
    plan->ReadPropertiesForm(bare.Form());  // no count control: nothing
    EXPECT_EQ(plan->FillPropertiesForm(nullptr), 0);
}

}  // namespace
