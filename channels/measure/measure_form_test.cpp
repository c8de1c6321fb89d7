// The "LOGGER Properties:" forms of the measurement tables, through the form probe: 203 of the
// generic table with its Unit list hidden, 228 of the families, with the Unit list shown and
// filled by the K7 table only.
#include <gmock/gmock.h>

#include "channels/measure/measure_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// The same control list serves forms 203 and 228, so any difference in text, visibility or list
// items between the tests comes from the table that fills the form.
class MeasureFormTest : public MeasureTableTest {
protected:
    // Returns a new probe on each call, with ten edits, one label and one combo box. Texts left by
    // one table therefore can't satisfy the checks made for the next.
    static CFormProbe Form(UINT id) {
        return CFormProbe(id, {{1115, CtlKind::kEdit},
                               {1041, CtlKind::kEdit},
                               {1045, CtlKind::kEdit},
                               {1047, CtlKind::kEdit},
                               {1048, CtlKind::kEdit},
                               {1116, CtlKind::kEdit},
                               {1049, CtlKind::kEdit},
                               {1058, CtlKind::kEdit},
                               {1059, CtlKind::kEdit},
                               {1050, CtlKind::kEdit},
                               {1505, CtlKind::kStatic},
                               {1504, CtlKind::kComboBox}});
    }

    // The plan is held from zero and shown from one: 4 here is expected as "5" in field 1041. The
    // date and time are single digits to show the padding, "05/06/07 08:09".
    const LoggerHeader kHeader = {.plan = 4, .cnType = 0, .temperature = 21, .day = 5, .month = 6, .year = 7,
                                  .hour = 8, .minute = 9, .source = "SRC"};
};

TEST_F(MeasureFormTest, TheGenericTableFillsForm203) {
    auto table = Filled({}, kHeader);
    CStringArray installer;
    installer.Add("ACME");
    table->SetCaption(305, "K-7", installer, "Customer", "Notes", "");
    EXPECT_EQ(table->GetPropertiesDialogId(), 203);
    CFormProbe form = Form(203);
    EXPECT_EQ(table->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1115), "TABLE");
    EXPECT_EQ(form.Text(1041), "5");
    EXPECT_EQ(form.Text(1045), "FAR");
    EXPECT_EQ(form.Text(1047), "21 " + W1252("°C"));
    EXPECT_EQ(form.Text(1048), "05/06/07 08:09");
    EXPECT_EQ(form.Text(1116), "305");
    EXPECT_EQ(form.Text(1049), "K-7");
    EXPECT_EQ(form.Text(1058), "Get Info...");
    EXPECT_EQ(form.Text(1059), "Customer");
    EXPECT_EQ(form.TextLimit(1059), 100u);
    EXPECT_EQ(form.Text(1050), "Notes");
    EXPECT_EQ(form.TextLimit(1050), 100u);
    EXPECT_FALSE(form.IsVisible(1505));
    EXPECT_FALSE(form.IsVisible(1504));
    EXPECT_TRUE(form.Items(1504).empty());

    // An installer text equal to the template counts as no information. The form was filled with
    // "ACME" before, so "NO INFO" must also replace the earlier "Get Info...".
    CStringArray none;
    for (const char* line : kInstallerTemplate) none.Add(line);
    table->SetCaption(305, "K-7", none, "", "", "");
    table->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1058), "NO INFO");
    EXPECT_EQ(table->FillPropertiesForm(nullptr), 0);
}

TEST_F(MeasureFormTest, TheK7TableOffersTheUnits) {
    auto table = Filled<CChannel_Bin_K7>({}, kHeader);
    EXPECT_EQ(table->GetPropertiesDialogId(), 228);
    CFormProbe form = Form(228);
    table->FillPropertiesForm(form.Form());
    EXPECT_TRUE(form.IsVisible(1505));
    EXPECT_TRUE(form.IsVisible(1504));
    EXPECT_THAT(form.Items(1504), ElementsAre("dBuV", "dBmV", "dBm"));
    EXPECT_EQ(form.Selection(1504), 0);
    EXPECT_EQ(form.Text(1045), "FAR") << "filled though the form hides it";
    // A second fill of the same probe must clear the list first, otherwise it would hold six
    // units.
    table->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Items(1504).size(), 3u) << "filled afresh";
}

TEST_F(MeasureFormTest, TheOtherFamiliesHideTheUnits) {
    auto zx = Filled<CChannel_Bin_ZX>({}, kHeader);
    auto zxw = Filled<CChannel_Bin_ZXW>({}, kHeader);
    auto zw = Filled<CChannel_Bin_ZW>({}, kHeader);
    // The loop needs one element type, hence the casts to the common base. The pointers are
    // borrowed; the three unique_ptrs above keep the tables alive.
    for (CMeasureTableRecord* table : {static_cast<CMeasureTableRecord*>(zx.get()),
                                       static_cast<CMeasureTableRecord*>(zxw.get()),
                                       static_cast<CMeasureTableRecord*>(zw.get())}) {
        EXPECT_EQ(table->GetPropertiesDialogId(), 228);
        CFormProbe form = Form(228);
        table->FillPropertiesForm(form.Form());
        EXPECT_EQ(form.Text(1041), "5");
        EXPECT_FALSE(form.IsVisible(1504));
        EXPECT_TRUE(form.Items(1504).empty());
    }
}

TEST_F(MeasureFormTest, WithoutAPropertyRecordTheFormSaysNotAvailable) {
    // The last argument, false, leaves the table without its property record.
    auto table = Filled({}, {}, false);
    CFormProbe form = Form(203);
    table->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1041), "NOT AVAILABLE");
    EXPECT_EQ(form.Text(1045), "NOT AVAILABLE");
    EXPECT_EQ(form.Text(1047), "NOT AVAILABLE");
    EXPECT_EQ(form.Text(1048), "NOT AVAILABLE");
    // The serial number comes from SetCaption and not from the property record, so without a
    // caption it shows 0 where the record's fields say "NOT AVAILABLE".
    EXPECT_EQ(form.Text(1116), "0");
}

}  // namespace
