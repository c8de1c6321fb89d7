/*
 * Checks the spin control's text formatting, its mapping onto integer positions and its stepping
 * at the bounds. The format tests use bare objects without a window. The rest run on a fixture
 * that creates a host dialog with one edit and attaches new spin controls to that edit, then
 * compare the edit's text and the control's integer position. Since the value lives in the edit,
 * tests set a start value by writing its text.
 */
#include "platform/ui/value_spin_ctrl.h"

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "testing/gui_test_support.h"

namespace {

TEST(ValueSpinFormat, ValueTextFollowsTheDecimalsAndDropsTrailingZeros) {
    struct Case {
        int decimals;
        double value;
        const char* text;
    };
    // The rows cover the ways through FormatValue: plain and exponent notation, fixed decimals and
    // the automatic -1. With 2 decimals 0.0000001 is first "1.00e-007", and trimming the mantissa
    // gives "1e-007". With 0 decimals "100" has no point, so its zeros must stay.
    const Case cases[] = {
        {2, 1.5, "1.5"},
        {2, 2.0, "2"},
        {2, 3.14159, "3.14"},
        {2, 0.0000001, "1e-007"},
        {2, 100.0, "100"},
        {0, 100.0, "100"},
        {2, -0.5, "-0.5"},
        {3, 1234567.0, "1.235e+006"},
        {1, 1234567.0, "1.2e+006"},
        {2, 0.0, "0"},
        {-1, 0.1, "0.1"},
        {-1, 100.0, "100"},
        {-1, 1234567.0, "1.23457e+006"},
        {-1, -2.5, "-2.5"},
    };
    for (const Case& c : cases) {
        CValueSpinCtrl spin;
        spin.SetDecimals(c.decimals);
        // The platform's exponents have three digits.
        EXPECT_EQ(spin.FormatValue(c.value), CString(c.text)) << c.decimals << " decimals, " << c.value;
    }
}

TEST(ValueSpinFormat, TrailingZerosStayUnlessTrimmed) {
    CNumSpinCtrl spin;
    spin.SetDecimals(2);
    spin.SetTrimTrailingZeros(FALSE);
    EXPECT_EQ(spin.FormatValue(1.5), "1.50");
    EXPECT_EQ(spin.FormatValue(2.0), "2.00");
    spin.SetTrimTrailingZeros(TRUE);
    EXPECT_EQ(spin.FormatValue(1.5), "1.5");
    // Automatic decimals never trim: "%g" has no trailing zeros.
    spin.SetDecimals(-1);
    spin.SetTrimTrailingZeros(FALSE);
    EXPECT_EQ(spin.FormatValue(115025.0), "115025");
}

// The table holds only the edit; the spin controls are created at run time by MakeSpin.
const DialogControl kSpinHostControls[] = {
    {CtlKind::kEdit, 200, "", 5, 5, 60, 12, ES_AUTOHSCROLL},
};
const DialogTemplate kSpinHost{9420, "Spin host", 8, "MS Sans Serif", 120, 40, WS_POPUP, kSpinHostControls,
                               std::size(kSpinHostControls)};

// A spin control beside its buddy edit.
class ValueSpinTest : public GuiTest {
protected:
    // The base set-up runs first, and the template is registered before Create asks for it by its
    // number.
    void SetUp() override {
        GuiTest::SetUp();
        AfxRegisterDialog(kSpinHost);
        ASSERT_TRUE(m_host.Create(9420));
        m_host.ShowWindow(SW_SHOW);
        m_edit = m_host.GetDlgItem(200);
        ASSERT_NE(m_edit, nullptr);
    }
    void TearDown() override {
        // The spin controls are children of the host and refer to its edit, so they go before the
        // host window does.
        m_spins.clear();
        m_host.DestroyWindow();
        GuiTest::TearDown();
    }
    // The reference stays good when more controls are made: the vector may move its pointers, but
    // not the objects they own. The buddy is attached after Create, so the initial position is
    // worked out without any text. EXPECT_TRUE is used because the ASSERT macros need a function
    // that returns void.
    CValueSpinCtrl& MakeSpin(DWORD style = 0, bool withBuddy = true) {
        m_spins.push_back(std::make_unique<CValueSpinCtrl>());
        CValueSpinCtrl& spin = *m_spins.back();
        EXPECT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | style, CRect(70, 5, 85, 25), &m_host, 201));
        if (withBuddy) spin.SetBuddy(m_edit);
        return spin;
    }
    // The qualified call is needed because the class's own GetPos hides the base one and returns
    // the buddy's value.
    static int IntPos(const CValueSpinCtrl& spin) { return spin.CSpinButtonCtrl::GetPos(); }
    CString Text() const { return m_edit->GetWindowText(); }

    CDialog m_host;
    CWnd* m_edit = nullptr;
    std::vector<std::unique_ptr<CValueSpinCtrl>> m_spins;
};

TEST_F(ValueSpinTest, CreationSetsUpTheDefaultRange) {
    CValueSpinCtrl& spin = MakeSpin();
    int lower = -1, upper = -1;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(spin.GetIntRange(), 100);
}

TEST_F(ValueSpinTest, IntegerRangeIsTheNumberOfStepsUpTo32767) {
    struct Case {
        const char* name;
        double minimum, maximum, delta;
        int range;
    };
    // The range is the distance between the bounds divided by the step, cut to a whole number.
    // Reversed bounds give the same 20 as 0 to 10 because the distance is absolute. In the last
    // row the quotient overflows to infinity and is clamped to 32767.
    const Case cases[] = {
        {"HalfSteps", 0, 10, 0.5, 20},
        {"ManySteps", 0, 100000, 1, 32767},
        {"BoundsReversed", 10, 0, 0.5, 20},
        {"Truncated", 0, 1, 0.3, 3},
        {"FarBeyondTheIntegers", 0, 1e300, 1e-300, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueSpinCtrl& spin = MakeSpin();
        spin.SetRangeAndDelta(c.minimum, c.maximum, c.delta);
        EXPECT_EQ(spin.GetIntRange(), c.range);
        int lower = -1, upper = -1;
        spin.GetRange32(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, c.range);
    }
}

TEST_F(ValueSpinTest, StepOfZeroOnlyStoresTheValues) {
    CValueSpinCtrl& spin = MakeSpin();
    spin.SetRangeAndDelta(0, 10, 0.5);
    // The bounds change but the 20 steps from the call before must remain.
    spin.SetRangeAndDelta(-5, 5, 0);
    EXPECT_EQ(spin.GetMinimum(), -5);
    EXPECT_EQ(spin.GetMaximum(), 5);
    EXPECT_EQ(spin.GetDelta(), 0);
    EXPECT_EQ(spin.GetIntRange(), 20);
    int lower = -1, upper = -1;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(upper, 20);
}

TEST_F(ValueSpinTest, NewRangeMovesTheThumbToTheBuddysValue) {
    CValueSpinCtrl& spin = MakeSpin();
    // Written straight into the edit, so the thumb can only learn of it when the range is set: 5
    // is half of 0 to 10, hence step 10 of 20.
    m_edit->SetWindowText("5");
    spin.SetRangeAndDelta(0, 10, 0.5);
    EXPECT_EQ(IntPos(spin), 10);
}

TEST_F(ValueSpinTest, PositionIsWrittenUnclampedAndTheThumbStaysInRange) {
    CValueSpinCtrl& spin = MakeSpin();
    struct Case {
        double value;
        const char* text;
        int intPos;
    };
    // With the default range, 150 and -3 keep their text while the thumb stops at 100 and 0; 24.6
    // rounds to position 25.
    const Case cases[] = {{150, "150", 100}, {-3, "-3", 0}, {25, "25", 25}, {24.6, "24.6", 25}, {100, "100", 100}};
    for (const Case& c : cases) {
        spin.SetPos(c.value);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(IntPos(spin), c.intPos) << c.value;
        EXPECT_DOUBLE_EQ(spin.GetPos(), c.value);
    }
}

TEST_F(ValueSpinTest, WithoutABuddyNothingIsWrittenOrRead) {
    CValueSpinCtrl& spin = MakeSpin(0, false);
    m_edit->SetWindowText("7");
    spin.SetPos(3);
    EXPECT_EQ(spin.GetPos(), 0.0);
    EXPECT_EQ(Text(), "7");
}

TEST_F(ValueSpinTest, ArrowsStepTheValueAndStopOrWrapAtTheBounds) {
    struct Case {
        const char* name;
        DWORD style;
        const char* start;
        int delta;
        const char* text;
    };
    // Bounds are 0 and 10 and the step is 0.1. Down from "0.05" gives -0.05, which stops at 0; the
    // wrap rows start on a bound and land on the opposite one.
    const Case cases[] = {
        {"UpToTheMaximumThroughRounding", 0, "9.9", 1, "10"},
        {"UpAtTheMaximumStays", 0, "10", 1, "10"},
        {"UpAtTheMaximumWraps", UDS_WRAP, "10", 1, "0"},
        {"DownAtTheMinimumStays", 0, "0", -1, "0"},
        {"DownAtTheMinimumWraps", UDS_WRAP, "0", -1, "10"},
        {"DownPastTheMinimumStops", 0, "0.05", -1, "0"},
        {"UpInside", UDS_WRAP, "4.2", 1, "4.3"},
        {"DownInside", UDS_WRAP, "4.2", -1, "4.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueSpinCtrl& spin = MakeSpin(c.style);
        spin.SetRangeAndDelta(0, 10, 0.1);
        m_edit->SetWindowText(c.start);
        spin.StepBy(c.delta);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(ValueSpinTest, TenTenthsReachTheMaximumWithoutWrapping) {
    CValueSpinCtrl& spin = MakeSpin(UDS_WRAP);
    spin.SetRangeAndDelta(0, 1, 0.1);
    spin.SetDecimals(3);
    spin.SetPos(0);
    // Each step reads back the text of the one before, so this also covers the round trip through
    // the edit.
    for (int i = 0; i < 10; ++i) spin.StepBy(1);
    EXPECT_EQ(Text(), "1");
    EXPECT_EQ(IntPos(spin), 10);
    // The eleventh step reaches 1.1, clearly past the maximum, and only now wraps.
    spin.StepBy(1);
    EXPECT_EQ(Text(), "0");
}

TEST_F(ValueSpinTest, FormatStringReplacesTheDecimalsUnlessItReadsMoreThanOneDouble) {
    struct Case {
        const char* format;
        const char* text;  // for 1.5 with two decimals
    };
    // The first four rows are accepted, "Level" with no conversion at all. The others are refused
    // or clear the format, so the value falls back to two decimals with the zero trimmed.
    const Case cases[] = {
        {"%.3f V", "1.500 V"},
        {"%+08.2lf", "+0001.50"},
        {"%g%%", "1.5%"},
        {"Level", "Level"},
        {"%s", "1.5"},
        {"%d", "1.5"},
        {"%f %f", "1.5"},
        {"%*f", "1.5"},
        {"%Lf", "1.5"},
        {"%n", "1.5"},
        {"50%", "1.5"},
        {"", "1.5"},
        {nullptr, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        CValueSpinCtrl& spin = MakeSpin();
        spin.SetDecimals(2);
        // Had a refused format left this one in place, the text would read "1.5 dB".
        spin.SetFormatString("%.1f dB");  // replaced or cleared by the format under test
        spin.SetFormatString(c.format);
        spin.SetPos(1.5);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(ValueSpinTest, ValuesBeyondSixteenBitsMapOntoTheirSteps) {
    CNumSpinCtrl& spin = MakeSpin();
    spin.SetRangeAndDelta(470000, 490000, 25);
    // 20000 divided by 25 gives 800 steps, so the position stays small although the values exceed
    // 16 bits; 480000 lies halfway, at 400.
    EXPECT_EQ(spin.GetIntRange(), 800);
    spin.SetPos(480000);
    EXPECT_EQ(Text(), "480000");
    EXPECT_EQ(IntPos(spin), 400);
}

}  // namespace
