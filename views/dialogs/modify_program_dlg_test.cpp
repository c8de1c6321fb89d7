/*
 * Runs the family of programme dialogs on two terrestrial channel plans and checks what the
 * controls show, which messages appear and what the form hands back. The fixture builds the plans,
 * and its fill helper lends them to the form and hands in a programme. A test may then change
 * single values or the model before it opens the dialog, since lists and selections are settled at
 * opening. Inside the driver's lambda the steps imitate a user and usually end with OK or Cancel.
 * Later groups cover forms 226 and 232 on their own.
 */
#include "views/dialogs/modify_program_dlg.h"

#include <cstdlib>
#include <functional>
#include <memory>

#include "channels/broadcast/memory_image_test_support.h"
#include "views/dialogs/modify_program_test_support.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

using namespace modify_program;

class ModifyProgramDlgTest : public MemoryImageTest, public DialogDriver {
protected:
    void SetUp() override {
        folder = AddTableFolder();
        // 8 MHz apart; sound 2, PAL.
        ccir = AddTable(*folder, NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
        // Sound 3: SECAM.
        oirt = AddTable(*folder, NewChannelTable("OIRT", 1, {{"R21", 471.25}, {"R22", 479.25}}, 3, 1, 1));
    }
    void Fill(CModifyProgramDlg& d, int mode, int type, double mhz, double lo = 0) {
        LendContext(d.form.context, {ccir, oirt});
        HandIn(d.form.values, mode, type, mhz, lo, "PR. 1");
        // Neither is zero, so a test can tell a value handed back from one that was reset.
        d.form.values.diseqc = 2;
        d.form.values.polarisation = 3;
    }
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static int EntryCount(CDialog& d, int id) { return Combo(d, id).GetCount(); }

    CDirectory* folder = nullptr;
    CChannel_ter_std* ccir = nullptr;
    CChannel_ter_std* oirt = nullptr;
};

// Leaves QPSK for QAM and COFDM and comes back, to show that the satellite values are kept per
// mode. COFDM has no values of its own yet and starts from the top channel, E23: 487.25 + 2.75 =
// 490. 11000 lies far above the whole plan, which is why the channel found at opening is its last.
TEST_F(ModifyProgramDlgTest, ModeMemoryKeepsTheSatelliteValuesAndAFirstVisitTakesTheChannel) {
    CModifyProgramDlg dialog;
    Fill(dialog, kQpsk, 1, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        Choose(d, kIdcMode, kQam);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "0") << "the satellite LO leaves with the satellite mode";
        Choose(d, kIdcMode, kCofdm);
        EXPECT_EQ(Text(d, kIdcFrequency), "490") << "the channel found at opening (E23) + 2.75 on an 8 MHz raster";
        Choose(d, kIdcMode, kQpsk);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), 1);
        EXPECT_EQ(Combo(d, kIdcDiseqc).GetCurSel(), 2);
        EXPECT_EQ(Combo(d, kIdcPolarisation).GetCurSel(), 3);
        d.OnCommand(kIdcCancel);
    });
    // The mode ends where it began, yet the visits count as a choice.
    EXPECT_TRUE(dialog.form.modeTypePicked);
}

// The reference member: the range plus the LO; the FEC member inside its C band: the range
// below the LO (5150 - 2150 to 5150 - 950).
TEST_F(ModifyProgramDlgTest, OkChecksTheFrequencyAgainstTheRangeAndTheLo) {
    // The satellite limits come from the intermediate range 950 to 2150 MHz. With the oscillator
    // at 9750 they are 9750 + 950 = 10700 and 9750 + 2150 = 11900; analogue television without an
    // oscillator uses 45 to 875. The end values tried here are accepted.
    struct Case {
        bool fec;
        int mode;
        double lo;
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {false, kAnTv, 0, "875", nullptr},
        {false, kAnTv, 0, "875.1", "The frequency value must be between     45 and     875"},
        {false, kQpsk, 9750, "10700", nullptr},
        {false, kQpsk, 9750, "11900.5", "The frequency value must be between  10700 and   11900"},
        {true, kQpsk, 5150, "3000", nullptr},
        {true, kQpsk, 5150, "4200", nullptr},
        {true, kQpsk, 5150, "2999", "The frequency value must be between   3000 and    4200"},
        {true, kQpsk, 5150, "4200.5", "The frequency value must be between   3000 and    4200"},
    };
    for (const Case& c : cases) {
        CModifyProgramDlg reference;
        CModifyProgramFecDlg fec;
        CModifyProgramDlg& dialog = c.fec ? fec : reference;
        Fill(dialog, c.mode, 0, c.mode == kAnTv ? 471.25 : 11000, c.lo);
        // Sets the C band flag from the oscillator: on the FEC form 5150 turns it on, and the
        // range then lies below the oscillator.
        dialog.SetLnbOscillator(c.lo);
        boxes.Clear();
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcFrequency, c.typed);
            d.OnCommand(IDOK);  // Enter only re-reads
            EXPECT_TRUE(d.IsWindowVisible());
            d.OnCommand(kIdcOk);
            // A refused frequency leaves the dialog open, so the test has to end it itself; hence
            // IDCANCEL as the result.
            if (c.message) d.OnCommand(kIdcCancel);
        });
        EXPECT_EQ(result, c.message ? IDCANCEL : IDOK) << c.typed;
        EXPECT_EQ(boxes.Texts(), c.message ? std::vector<CString>{c.message} : std::vector<CString>{}) << c.typed;
    }
}

// Leaving a field corrects its value, with or without a box. 9755 goes back to 9750 and 27.5004 is
// cut to 27.5 silently; 25000 and 50 lie outside their ranges, are reported and become 0 and 1,
// the lower limits.
TEST_F(ModifyProgramDlgTest, LoAndSymbolRateChecksOnLeavingTheField) {
    CModifyProgramDlg dialog;
    Fill(dialog, kQpsk, 0, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        Enter(d, kIdcLocalOsc, "9755", kIdcName);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        Enter(d, kIdcLocalOsc, "25000", kIdcName);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "0");
        // 11000 - 9750 = 1250; with the oscillator at 0 that is the frequency itself.
        EXPECT_EQ(Text(d, kIdcFrequency), "1250") << "the intermediate frequency stays";
        Enter(d, kIdcParameter, "27.5004", kIdcName);
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        Enter(d, kIdcParameter, "50", kIdcName);
        EXPECT_EQ(Text(d, kIdcParameter), "1");
        d.OnCommand(kIdcCancel);
    });
    EXPECT_EQ(boxes.Texts(),
              (std::vector<CString>{"The local oscillator frequency value must be between 0.000000 and  20000.000000",
                                    "The Symbol Rate value must be between 1.000000 and 45.000000 MS/s"}));
}

// A refused symbol rate stays refused when the field the user moved to hears, while the box is
// up, that it lost the focus: its handler must not read the refused value back into the form.
TEST_F(ModifyProgramDlgTest, ARefusedSymbolRateIsNotReadBackWhileItsMessageIsUp) {
    struct Case {
        const char* member;
        std::function<std::unique_ptr<CModifyProgramDlg>()> make;
        int mode;
        double mhz, lo;
        const char* typed;
        const char* message;
    } cases[] = {
        {"183", [] { return std::make_unique<CModifyProgramDlg>(); }, kQam, 471.25, 0, "9",
         "The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"},
        {"226", [] { return std::make_unique<CModifyProgramFecDlg>(); }, kQpsk, 11000, 9750, "50",
         "The Symbol Rate value must be between 1.000000 and 45.000000 MS/s"},
        {"233", [] { return std::make_unique<CModifyProgramTerSatDlg>(); }, kQam, 471.25, 0, "9",
         "The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"},
        {"235", [] { return std::make_unique<CModifyProgramTiltDlg>(); }, kQam, 471.25, 0, "9",
         "The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"},
        {"238", [] { return std::make_unique<CModifyProgramIsiDlg>(); }, kQam, 471.25, 0, "9",
         "The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"},
        {"256", [] { return std::make_unique<CModifyProgramTiltSatDlg>(); }, kQam, 471.25, 0, "9",
         "The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CModifyProgramDlg> dialog = c.make();
        Fill(*dialog, c.mode, 0, c.mhz, c.lo);
        // Valid in both ranges and unlike the typed and corrected values, so a 1 at the end must
        // come from the correction.
        dialog->form.values.parameter = 6.875;
        boxes.Clear();
        const INT_PTR result = Drive(*dialog, [&](CDialog& d) {
            // Sent while the message box is up, as happens when the focus has already moved to the
            // frequency field.
            boxes.WhileShown([&] { d.OnCommand(kIdcFrequency, EN_KILLFOCUS); });
            Enter(d, kIdcParameter, c.typed, kIdcFrequency);
            EXPECT_EQ(Text(d, kIdcParameter), "1") << c.member;
            // OK reads the form once more; a second box would show that 9 or 50 had come back.
            d.OnCommand(kIdcOk);
        });
        EXPECT_EQ(result, IDOK) << c.member;
        EXPECT_EQ(boxes.Texts(), std::vector<CString>{c.message}) << c.member;
        EXPECT_EQ(dialog->form.Result().parameter, 1.0) << c.member << ": the minimum goes back, not " << c.typed;
    }
}

// The reference member shows where the frequency lies: at opening by the layout's rule (the
// channel above the frequency shows the up arrow), after typing by the search's (a frequency
// above its channel shows the up arrow).
TEST_F(ModifyProgramDlgTest, ReferenceMemberArrowsTellWhereTheFrequencyLies) {
    struct Case {
        const char* typed;
        bool up, down;
    } cases[] = {
        {"471.251", true, false},  // 1 kHz above E21
        {"471.25", false, false},
        {"500", true, false},      // above the top channel
        {"470", false, true},      // below the first
        {"479.249", false, true},  // 1 kHz below E22
    };
    CModifyProgramDlg dialog;
    // 471.2 lies just below E21 and opens with the up arrow, while 470, typed below the same
    // channel, gives the down arrow: the two rules point opposite ways.
    Fill(dialog, kAnTv, 3, 471.2);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_TRUE(Shown(d, kIdcArrowUp));
        EXPECT_FALSE(Shown(d, kIdcArrowDown));
        // The rows run on one open dialog, so each must also undo the arrow of the row before; the
        // second has to hide both.
        for (const Case& c : cases) {
            Enter(d, kIdcFrequency, c.typed, kIdcName);
            EXPECT_EQ(Shown(d, kIdcArrowUp), c.up) << c.typed;
            EXPECT_EQ(Shown(d, kIdcArrowDown), c.down) << c.typed;
        }
        d.OnCommand(kIdcCancel);
    });
}

// A type replaced at opening is not the user's choice: type 2 becomes position 1 and
// modeTypePicked stays false.
TEST_F(ModifyProgramDlgTest, ListsAndUntouchedValues) {
    CModifyProgramDlg dialog;
    Fill(dialog, kAnTv, 2, 471.25);  // SCRAMB: the country's default
    dialog.form.values.polarisation = 7;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kIdcPolarisation), (std::vector<CString>{"OFF", "5V", "12V", "15V", "18V", "24V"}));
        EXPECT_EQ(Combo(d, kIdcPolarisation).GetCurSel(), 0);
        EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), 1) << "PAL";
        EXPECT_FALSE(Shown(d, kIdcDiseqc));
        d.OnCommand(kIdcOk);
    });
    EXPECT_FALSE(dialog.form.modeTypePicked);
    EXPECT_EQ(dialog.form.Result().diseqc, 2) << "a hidden DiSEqC comes back";
}

// Inside the band the intermediate frequency is oscillator minus frequency: 5150 - 3900 = 1250. At
// 9750, outside the band, it is added instead, 9750 + 1250 = 11000, and the flag drops to 0.
TEST_F(ModifyProgramDlgTest, FecMemberInvertsTheLnbInsideItsBand) {
    CModifyProgramFecDlg dialog;
    Fill(dialog, kQpsk, 0, 3900, 5150);
    dialog.SetLnbOscillator(5150);
    EXPECT_EQ(dialog.IsCBandLnb(), 1);
    Drive(dialog, [&](CDialog& d) {
        // Typed without leaving the field, so the change notification alone has to update the
        // frequency.
        AfxTypeText(&d, kIdcLocalOsc, "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.IsCBandLnb(), 0);
}

// The field shows a cut text, 474 for 474.004. Reading that text back would lose 4 kHz, so an
// untouched field has to return the stored number.
TEST_F(ModifyProgramDlgTest, TerrestrialMemberShowsTheCutFrequencyAndReturnsAnUntouchedOne) {
    CModifyProgramTerDlg dialog;
    Fill(dialog, kAnTv, 3, 474.004);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcFrequency), "474");
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"FM", "AM"}));
        EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), 0);
        EXPECT_EQ(Entries(d, kIdcMode), (std::vector<CString>{"AN.TV.", "COFDM", "FM RADIO"}));
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.form.Result().frequencyMHz, 474.004);
}

// The new country replaces type and sound only in analogue television, and that replacement counts
// as a change of type although the Type list was not touched. QAM and COFDM keep their values,
// while the channel list changes in all three modes.
TEST_F(ModifyProgramDlgTest, ACountryChangeSetsTheAnalogueDefaultsOnlyInAnTv) {
    struct Case {
        int mode, type, parameterIndex;
        int typeShown, parameterShown;  // selections after choosing OIRT
        bool picked;
    } cases[] = {
        {kAnTv, 3, 1, 2, 3, true},     // PAL → the country's SECAM and its sound 3
        {kQam, 2, -1, 2, -1, false},   // 64 QAM A stays
        {kCofdm, 0, 2, 0, 2, false},   // the 8 MHz bandwidth stays
    };
    for (const Case& c : cases) {
        CModifyProgramDlg dialog;
        Fill(dialog, c.mode, c.type, 471.25);
        dialog.form.values.parameterIndex = c.parameterIndex;
        Drive(dialog, [&](CDialog& d) {
            Choose(d, kIdcCountry, 1);
            EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), c.typeShown) << c.mode;
            if (c.parameterShown >= 0) {
                EXPECT_EQ(Combo(d, kIdcParameterList).GetCurSel(), c.parameterShown) << c.mode;
            }
            EXPECT_EQ(Entries(d, kIdcChannel), (std::vector<CString>{"R21", "R22"}));
            d.OnCommand(kIdcOk);
        });
        EXPECT_EQ(dialog.form.modeTypePicked, c.picked) << c.mode;
        EXPECT_EQ(dialog.form.Result().country, 1);
    }
}

// The order shown differs from the order handed in: the texts come as OFF, 12V, 18V and are listed
// as OFF, 18V, 12V. Position 2 is therefore 12V, and the result is that position.
TEST_F(ModifyProgramDlgTest, ModelSixListsItsThreeSuppliesWithTheirPositions) {
    CModifyProgramDlg dialog;
    Fill(dialog, kAnTv, 3, 471.25);
    dialog.form.context.dcSupplyTexts = {"OFF", "12V", "18V"};
    dialog.form.values.polarisation = 3;  // past the list
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kIdcPolarisation), (std::vector<CString>{"OFF", "18V", "12V"}));
        EXPECT_EQ(Combo(d, kIdcPolarisation).GetCurSel(), 0);
        Choose(d, kIdcPolarisation, 2);
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.form.Result().polarisation, 2) << "the position; the opener exchanges it into 12V's code";
}

// The model code and the form together decide the length of the sound list: code 40 gives five
// entries on the reference form and four on the terrestrial one. Index 3 stays selected where
// position 3 exists; the last row's list ends at position 2.
TEST_F(ModifyProgramDlgTest, ShortSoundListsOfModels14To16) {
    struct Case {
        bool terrestrial;
        int model;
        std::vector<CString> sounds;
        int selected;
    } cases[] = {
        {false, 40, {"4.500 ", "5.500 ", "6.000 ", "6.500 ", "5.742 "}, 3},
        {false, 15, {"4.500 ", "5.500 ", "6.000 ", "6.500 "}, 3},
        {true, 40, {"4.500 ", "5.500 ", "6.000 ", "6.500 "}, 3},
        {true, 14, {"4.500 ", "5.500 ", "6.000 "}, 2},  // index 3 → CCIR's item 0
    };
    for (const Case& c : cases) {
        CModifyProgramTerDlg ter;
        CModifyProgramDlg reference;
        CModifyProgramDlg& dialog = c.terrestrial ? ter : reference;
        Fill(dialog, kAnTv, 3, 471.25);
        dialog.SetModelCode(c.model);
        dialog.form.values.parameterIndex = 3;
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Entries(d, kIdcParameterList), c.sounds) << c.model;
            EXPECT_EQ(Combo(d, kIdcParameterList).GetCurSel(), c.selected) << c.model;
            d.OnCommand(kIdcCancel);
        });
    }
}

// ---- The ZX member (IDD 226) ----

const std::vector<CString> kDssFec = {"(DSS)  1/2", "(DSS)  2/3", "(DSS)  3/4", "(DSS)  5/6", "(DSS)  7/8"};

// The FEC list depends on the type. DSS has five entries and opens at position 3; changing to DVB
// fills 22 entries and starts again at 0. The later trip through AN.SAT shows that the list and
// its position come back together.
TEST_F(ModifyProgramDlgTest, FecMemberOnModel61FillsTheFecListByTypeAndRestoresItsEntry) {
    CModifyProgramFecDlg dialog;
    Fill(dialog, kQpsk, 1, 11000, 9750);  // DSS
    dialog.form.context.instrumentModel = 61;
    dialog.form.values.fecIndex = 3;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kIdcMode), (std::vector<CString>{"AN.SAT", "QPSK"}));
        EXPECT_TRUE(Shown(d, kIdcFec));
        EXPECT_FALSE(Shown(d, kIdcDiseqc));
        EXPECT_EQ(Entries(d, kIdcFec), kDssFec);
        EXPECT_EQ(Combo(d, kIdcFec).GetCurSel(), 3);
        Choose(d, kIdcType, 0);  // DVB
        const std::vector<CString> dvb = Entries(d, kIdcFec);
        ASSERT_EQ(dvb.size(), 22u);
        EXPECT_EQ(dvb.front(), "(DVB-S)  1/2");
        EXPECT_EQ(dvb[5], "(DVB-S2)  QPSK 1/4");
        EXPECT_EQ(dvb.back(), "(DVB-S2)  8PSK 9/10");
        EXPECT_EQ(Combo(d, kIdcFec).GetCurSel(), 0);
        // Position 7 does not exist among the five DSS entries, so it can be selected again only
        // once the longer DVB list is in place.
        Choose(d, kIdcFec, 7);
        Choose(d, kIdcPolarisation, 5);

        Choose(d, kIdcMode, 0);  // AN.SAT: neither DiSEqC nor FEC, no Type, no parameter
        for (int id : {kIdcDiseqc, kIdcFec, kIdcType, kIdcParameter, kIdcParameterList})
            EXPECT_FALSE(Shown(d, id)) << id;
        EXPECT_EQ(Text(d, kIdcParameterLabel), "");
        Choose(d, kIdcMode, 1);
        EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), 0);
        EXPECT_EQ(EntryCount(d, kIdcFec), 22);
        EXPECT_EQ(Combo(d, kIdcFec).GetCurSel(), 7);
        EXPECT_EQ(Combo(d, kIdcPolarisation).GetCurSel(), 5);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        d.OnCommand(kIdcOk);
    });
    const ProgramValues r = dialog.form.Result();
    EXPECT_EQ(r.fecIndex, 7);
    EXPECT_EQ(r.diseqc, 2) << "hidden on model 61, handed back as it came";
    EXPECT_EQ(r.polarisation, 5);
}

// On model 40 the same form has DiSEqC in place of FEC, in both of its modes. AN.SAT uses no
// terrestrial channels, so the channel list is empty and disabled.
TEST_F(ModifyProgramDlgTest, FecMemberElsewhereShowsItsSevenDiseqcEntriesAndLnbTexts) {
    CModifyProgramFecDlg dialog;
    Fill(dialog, kAnSat, 0, 11000, 9750);
    dialog.form.context.instrumentModel = 40;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_TRUE(Shown(d, kIdcDiseqc));
        EXPECT_FALSE(Shown(d, kIdcFec));
        EXPECT_EQ(Entries(d, kIdcDiseqc), (std::vector<CString>{"NONE", "  a ", "  b ", "  c ", "  d ", "BON", "BOFF"}));
        EXPECT_EQ(Entries(d, kIdcPolarisation),
                  (std::vector<CString>{"OFF", "VL(12V) - WB_V", "VH (12V-22KHz)", "HL(18V) - WB_H", "HH (18V-22KHz)",
                                        "RHCP (12V)", "LHCP (18V)"}));
        EXPECT_FALSE(d.GetDlgItem(kIdcChannel)->IsWindowEnabled());
        EXPECT_EQ(EntryCount(d, kIdcChannel), 0);
        Choose(d, kIdcMode, 1);
        EXPECT_TRUE(Shown(d, kIdcDiseqc));
        EXPECT_FALSE(Shown(d, kIdcFec));
        d.OnCommand(kIdcCancel);
    });
}

// QAM is not among the two modes of this form. Opening moves the programme to QPSK and its type
// from 2 to 0, and unlike the analogue default in ListsAndUntouchedValues this does count as a
// change.
TEST_F(ModifyProgramDlgTest, FecMemberOpensAProgrammeOfAnotherModeAsQpskDvb) {
    CModifyProgramFecDlg dialog;
    Fill(dialog, kQam, 2, 1200, 0);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Combo(d, kIdcMode).GetCurSel(), 1);
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"DVB", "DSS"}));
        EXPECT_EQ(Combo(d, kIdcType).GetCurSel(), 0);
        EXPECT_EQ(Text(d, kIdcParameterLabel), "Sym. Rate [MS/s]");
        d.OnCommand(kIdcOk);
    });
    EXPECT_TRUE(dialog.form.modeTypePicked) << "written back as QPSK DVB";
    EXPECT_EQ(dialog.form.Result().mode, kQpsk);
}

TEST_F(ModifyProgramDlgTest, NameLimits) {
    CModifyProgramFecDlg fec;
    CModifyProgramDlg reference;
    // The cast gives both pointers one type, which the braced list needs.
    for (CModifyProgramDlg* dialog : {static_cast<CModifyProgramDlg*>(&fec), &reference}) {
        Fill(*dialog, kQpsk, 0, 11000, 9750);
        Drive(*dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcName, "ABCDEFGHI");
            d.OnCommand(kIdcOk);
        });
    }
    EXPECT_EQ(fec.form.Result().name, "ABCDEFGH") << "the ZX programme keeps eight characters too";
    EXPECT_EQ(reference.form.Result().name, "ABCDEFGH");
}

// The band runs from 2000 to 6000, both ends included. Inside it the frequency is oscillator minus
// 1250, so 2000 gives 750 and 6000 gives 4750; just outside it is the sum, 1999 + 1250 = 3249 and
// 6001 + 1250 = 7251.
TEST_F(ModifyProgramDlgTest, FecMemberBandEndsCountAsInside) {
    struct Case {
        const char* lo;
        const char* frequency;  // with the intermediate frequency 1250 kept
        int cBand;
    } cases[] = {{"1999", "3249", 0}, {"2000", "750", 1}, {"6000", "4750", 1}, {"6001", "7251", 0}};
    for (const Case& c : cases) {
        CModifyProgramFecDlg dialog;
        Fill(dialog, kQpsk, 0, 3900, 5150);
        dialog.SetLnbOscillator(5150);
        Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcLocalOsc, c.lo);
            EXPECT_EQ(Text(d, kIdcFrequency), c.frequency) << c.lo;
            d.OnCommand(kIdcCancel);
        });
        EXPECT_EQ(dialog.IsCBandLnb(), c.cBand) << c.lo;
        // The setter has to reach the same flag as typing did, from the same number.
        dialog.SetLnbOscillator(atof(c.lo));
        EXPECT_EQ(dialog.IsCBandLnb(), c.cBand) << c.lo;
    }
}

// ---- The ZW member (IDD 232) ----

TEST_F(ModifyProgramDlgTest, TerrestrialMemberHandsBackAmAsItsPosition) {
    // The type list holds just FM and AM, so choosing AM hands back 1. Controls hidden on this
    // form must not disturb the values behind them, which the name shows at the end.
    CModifyProgramTerDlg dialog;
    Fill(dialog, kAnTv, 3, 471.25);
    Drive(dialog, [&](CDialog& d) {
        for (int id : {kIdcLocalOsc, kIdcName, kIdcDiseqc, kIdcPolarisation, kIdcArrowUp, kIdcArrowDown, kIdcNumber})
            EXPECT_FALSE(Shown(d, id)) << id;
        Choose(d, kIdcType, 1);
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.form.Result().type, 1);
    EXPECT_TRUE(dialog.form.modeTypePicked);
    EXPECT_EQ(dialog.form.Result().name, "PR. 1") << "the hidden name passes through";
}

// Each row chooses the second channel, and 482 turns up in different ways. The older plan gives
// 479.25 + 2.75 = 482 for COFDM; radio and analogue television show 482 from the new plan with no
// offset. For COFDM the new plan gives 484.5 where it has a centre, otherwise 482 + 2.75 = 484.75.
TEST_F(ModifyProgramDlgTest, TerrestrialMemberChannelChoiceByPlanKindAndMode) {
    struct Case {
        const char* label;
        int mode;
        int planModel;  // 0: the older plan (CCIR)
        const char* frequency;
    } cases[] = {
        {"CofdmNewFormat", kCofdm, 28, "484.5"},
        {"CofdmNewFormatWithoutCentre", kCofdm, 18, "484.75"},  // 482 + 2.75 (8 MHz channel)
        {"CofdmOlderPlan", kCofdm, 0, "482"},                    // 479.25 + 2.75
        {"RadioNewFormat", kFmRadio, 28, "482"},
        {"AnalogueNewFormat", kAnTv, 28, "482"},
    };
    for (const Case& c : cases) {
        // Declared before the dialog and so destroyed after it, which matters because the context
        // gets only a bare pointer.
        auto newPlan = NewFormatPlan(c.planModel);
        CModifyProgramTerDlg dialog;
        Fill(dialog, c.mode, 0, 474.0);
        if (c.planModel != 0) dialog.form.context.countryPlans = {newPlan.get()};
        dialog.form.context.countryCount = 1;
        Drive(dialog, [&](CDialog& d) {
            Choose(d, kIdcChannel, 1);
            EXPECT_EQ(Text(d, kIdcFrequency), c.frequency) << c.label;
            d.OnCommand(kIdcCancel);
        });
    }
}

// COFDM opens with six types filled but hidden and a bandwidth list in view. Going on to FM radio
// takes the bandwidth list away and keeps the country list.
TEST_F(ModifyProgramDlgTest, TerrestrialMemberModesCarryTheirValues) {
    CModifyProgramTerDlg dialog;
    Fill(dialog, kCofdm, 1, 482.0);
    dialog.form.values.parameterIndex = 2;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Combo(d, kIdcMode).GetCurSel(), 1);
        EXPECT_FALSE(Shown(d, kIdcType)) << "COFDM's Type list is filled but hidden";
        EXPECT_EQ(EntryCount(d, kIdcType), 6);
        EXPECT_EQ(Entries(d, kIdcParameterList), (std::vector<CString>{"6", "7", "8"}));
        Choose(d, kIdcMode, 2);
        EXPECT_FALSE(Shown(d, kIdcParameterList));
        EXPECT_TRUE(Shown(d, kIdcCountry));
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.form.Result().mode, kFmRadio);
}

// Only the saving is checked, not what the pictures show. Model 61 is set for form 226 because its
// FEC list appears on that model.
TEST_F(ModifyProgramDlgTest, Pictures) {
    CModifyProgramDlg reference;
    Fill(reference, kQpsk, 0, 11000, 9750);
    Drive(reference, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_183.png").IsEmpty()); });
    CModifyProgramFecDlg fec;
    Fill(fec, kQpsk, 0, 11000, 9750);
    fec.form.context.instrumentModel = 61;
    fec.form.values.fecIndex = 2;
    Drive(fec, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_226.png").IsEmpty()); });
    CModifyProgramTerDlg ter;
    Fill(ter, kAnTv, 3, 471.25);
    Drive(ter, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_232.png").IsEmpty()); });
}

}  // namespace
