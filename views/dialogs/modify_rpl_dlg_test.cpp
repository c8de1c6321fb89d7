/*
 * Drives the Rpl window dialog through its controls and compares the members and the message boxes
 * afterwards. The parameterised cases type into one field, leave it and press OK; the single tests
 * cover scale changes, name cleaning, a scale that is not in the list and values nobody touched.
 * Two of them go through RunModifyRplDialog, so they also cover the way values pass into the
 * dialog and back.
 */
#include "views/dialogs/modify_rpl_dlg.h"

#include <ostream>

#include "channels/broadcast/broadcast_dialogs.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// The dialog's own ids sit in an unnamed namespace, so these copies must be kept equal to them by
// hand.
constexpr int kStop = 1150, kRefLine = 1152, kRplName = 1153, kStart = 1154, kRefLevel = 1155, kScale = 1156;

struct RplCase {
    const char* name;
    // Index into the scale list: 0 is 1 dB/Div, 2 is 5 dB/Div and 3 is 10 dB/Div.
    int scale;
    double start, stop, line;
    int field;         // typed into and left
    const char* typed;
    const char* message;  // null: none
    double wantStart, wantStop, wantLine, wantLevel;
};
std::ostream& operator<<(std::ostream& os, const RplCase& c) { return os << c.name; }

// Limits come in pairs, one value just past and one exactly on the limit. At scale 3 a line of 95
// gives 95 + 20 = 115 and is cut to 90 and 110, while 90 gives exactly 110 and passes.
// NegativeLineRestored keeps level 52 although 50 + 2 * 5 is 60, which shows that a refused line
// does not recompute the level.
const RplCase kCases[] = {
    {"SpanBelow2Refused", 0, 10, 14, 50, kStop, "11.5", "The frequency span must be greater than 2MHz", 10, 14, 50, 52},
    {"SpanOf2Accepted", 0, 10, 14, 50, kStop, "12", nullptr, 10, 12, 50, 52},
    {"StartBelow4Refused", 0, 10, 14, 50, kStart, "3.9", "The minimun value is 4 MHz", 10, 14, 50, 52},
    {"StartOf4Accepted", 0, 10, 14, 50, kStart, "4", nullptr, 4, 14, 50, 52},
    {"StopAbove66Refused", 0, 10, 14, 50, kStop, "66.1", "The maximum value  is 66 MHz", 10, 14, 50, 52},
    {"StopOf66Accepted", 0, 10, 14, 50, kStop, "66", nullptr, 10, 66, 50, 52},
    {"LevelAbove110Clamped", 3, 10, 14, 50, kRefLine, "95", "Maximum reference level exceded!!", 10, 14, 90, 110},
    {"LevelOf110Accepted", 3, 10, 14, 50, kRefLine, "90", nullptr, 10, 14, 90, 110},
    {"NegativeLineRestored", 2, 10, 14, 50, kRefLine, "-1", "The minimum reference line level is 0 dBuV", 10, 14, 50, 52},
};

class RplEdges : public EditDialogTest, public testing::WithParamInterface<RplCase> {};

TEST_P(RplEdges, LeavingAFieldChecksItAsTheRulesSay) {
    const RplCase& c = GetParam();
    CModifyRplDlg dialog;
    dialog.scaleIndex = c.scale;
    dialog.startMHz = c.start;
    dialog.stopMHz = c.stop;
    dialog.refLine = c.line;
    // Fits a line of 50 at 1 dB/Div; the other scales start with a level that does not follow from
    // the line, so a recomputation shows.
    dialog.refLevel = 52;
    EXPECT_EQ(Drive(dialog,
                  [&](CDialog& d) {
                      Enter(d, c.field, c.typed, kRplName);
                      AfxClickDlgButton(&d, IDOK);
                  }),
              IDOK);
    // The whole list of boxes is compared, so a second message fails the case as much as a missing
    // one.
    EXPECT_EQ(m_boxes.Texts(), c.message ? std::vector<CString>{CString(c.message)} : std::vector<CString>{});
    EXPECT_EQ(dialog.startMHz, c.wantStart);
    EXPECT_EQ(dialog.stopMHz, c.wantStop);
    EXPECT_EQ(dialog.refLine, c.wantLine);
    EXPECT_EQ(dialog.refLevel, c.wantLevel);
}

INSTANTIATE_TEST_SUITE_P(Cases, RplEdges, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RplCase>& info) { return info.param.name; });

using RplTest = EditDialogTest;

TEST_F(RplTest, ScaleChangesMoveTheLevelAndANegativeLineBecomesZero) {
    CModifyRplDlg dialog;
    dialog.scaleIndex = 0;
    dialog.refLine = 50;
    dialog.refLevel = 52;
    Drive(dialog, [&](CDialog& d) {
        auto* list = static_cast<CComboBox*>(d.GetDlgItem(kScale));
        list->SetCurSel(2);
        // Selecting by code sends no CBN_SELCHANGE, so the notification is passed on by hand. 5
        // dB/Div then moves the level to 50 + 2 * 5 = 60.
        d.OnCommand(kScale, CBN_SELCHANGE);
        EXPECT_EQ(Text(d, kRefLevel), CString("60"));
        // The -3 is read by the scale handler, not by leaving the field: the line becomes 0 and
        // the level 2 * 2 = 4, with a single message.
        AfxTypeText(&d, kRefLine, "-3");
        list->SetCurSel(1);
        d.OnCommand(kScale, CBN_SELCHANGE);
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(dialog.refLine, 0);
    EXPECT_EQ(dialog.refLevel, 4);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The minimum reference line level is 0 dBuV")});
}

TEST_F(RplTest, NamesKeepOnlyCharactersFromQuoteToZ) {
    struct {
        const char* typed;
        const char* kept;
        size_t boxes;
    } const cases[] = {{"TV#1", "TV 1", 1}, {"AB  ", "AB", 0}};
    // '#' is 0x23, below the first allowed code 0x27, so it turns into a blank and raises a box;
    // trailing blanks are cut silently.
    for (const auto& c : cases) {
        m_boxes.Clear();
        CModifyRplDlg dialog;
        dialog.scaleIndex = 0;
        Drive(dialog, [&](CDialog& d) {
            Enter(d, kRplName, c.typed, kStart);
            AfxClickDlgButton(&d, IDOK);
        });
        EXPECT_EQ(dialog.name, CString(c.kept)) << c.typed;
        EXPECT_EQ(m_boxes.Texts().size(), c.boxes) << c.typed;
    }
}

TEST_F(RplTest, AScaleOutsideTheListOpensUnselectedKeepsTheLevelAndComesBack) {
    CModifyRplValues values;
    values.name = "Wide";
    values.start = 4.1;
    values.stop = 65.3;
    values.refLine = 40.1;
    values.refLevel = 77.7;
    values.dbPerDiv = 7;
    // Starts at a valid index, so the -1 expected below can only come from the dialog.
    int selected = 0;
    EXPECT_EQ(Drive([&] { return RunModifyRplDialog(values); },
                  [&](CDialog& d) {
                      selected = static_cast<CComboBox*>(d.GetDlgItem(kScale))->GetCurSel();
                      Enter(d, kRefLine, "41", kRplName);
                      AfxClickDlgButton(&d, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(values.dbPerDiv, 7);
    // Without a division size the new line of 41 is accepted and the level is left alone.
    EXPECT_EQ(values.refLevel, 77.7);
    EXPECT_EQ(values.refLine, 41);
    EXPECT_EQ(values.start, 4.1);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
}

TEST_F(RplTest, UntouchedValuesComeBackBitForBit) {
    CModifyRplValues values;
    values.name = "Low";
    values.start = 0.1 + 0.2;  // not what "%.15g" reads back
    // Fifteen significant digits would print this as 12, so a value read back from the text would
    // differ.
    values.stop = 12.000000000000002;
    values.refLine = 1.0 / 3.0;
    // Not the line plus two divisions, which would be about 2.33, so this also shows that OK
    // recomputes nothing.
    values.refLevel = 2.0 / 3.0;
    values.dbPerDiv = 1;
    const CModifyRplValues before = values;
    EXPECT_EQ(Drive([&] { return RunModifyRplDialog(values); }, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), IDOK);
    EXPECT_EQ(values.start, before.start);
    EXPECT_EQ(values.stop, before.stop);
    EXPECT_EQ(values.refLine, before.refLine);
    EXPECT_EQ(values.refLevel, before.refLevel);
}

TEST_F(RplTest, PictureOfTheDialog) {
    CModifyRplDlg dialog;
    dialog.name = "Band I";
    dialog.scaleIndex = 3;
    dialog.startMHz = 5;
    dialog.stopMHz = 65;
    dialog.refLine = 60;
    dialog.refLevel = 80;
    // Only checks that a picture was saved; its content is not compared.
    Drive(dialog, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_222.png").IsEmpty()); });
}

}  // namespace
