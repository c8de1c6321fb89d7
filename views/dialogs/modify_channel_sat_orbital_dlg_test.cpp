/*
 * Drives the orbital-position form through its controls, then through the programme list that
 * stores its records. The dialog tests open with known members, act on one or two fields and
 * compare lists, texts, message boxes and final members. Most corrections depend on a field losing
 * the focus, so Enter names the control that receives it next. The list test checks that stored
 * codes and list indexes translate both ways without changing untouched bytes.
 */
#include "views/dialogs/modify_channel_sat_orbital_dlg.h"

#include "channels/broadcast/channel_sat_xzv7.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

constexpr int kOrbitalOk = 3, kStandard = 1001, kOrbitalLocalOsc = 1015, kOrbitalFrequency = 1016, kOrbitalSymbolRate = 1017;
constexpr int kOrbital = 1018, kPolarisation = 1019, kOrbitalProgram = 1020, kFec = 1021;

using OrbitalDlgTest = EditDialogTest;

// Polarisation is given as the stored code, which differs from the list index in C band. The limit
// of 10 programs is below the exchange's 100, so program numbers can break the first without
// breaking the second.
void Open(CModifyChannelSatOrbitalDlg& dialog, UINT localOsc, UINT frequency, int polarisation = 0) {
    dialog.caption = "Modify Program";
    dialog.maxPrograms = 10;
    dialog.programNumber = 3;
    dialog.localOscMHz = localOsc;
    dialog.frequencyMHz = frequency;
    dialog.symbolRateKSs = 27500;
    dialog.orbitalPosition = 130;
    dialog.polarisation = polarisation;
    dialog.standard = 0;
    dialog.fec = 1;
    dialog.SetLnbOscillator(localOsc);
}

// With an oscillator of 5150 the window is 5150 - 2150 to 5150 - 950, or 3000 to 4200.
TEST_F(OrbitalDlgTest, CBandOffersCircularPolarisationsAndAnInvertedWindow) {
    CModifyChannelSatOrbitalDlg dialog;
    Open(dialog, 5150, 3500, 2);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kPolarisation), (std::vector<CString>{"LHCP", "RHCP"}));
        EXPECT_EQ(Combo(d, kPolarisation).GetCurSel(), 1) << "stored RHCP";
        // The lower end itself has to be accepted without a message.
        Enter(d, kOrbitalFrequency, "3000", kOrbitalSymbolRate);
        EXPECT_EQ(Text(d, kOrbitalFrequency), CString("3000"));
        // Above the oscillator, so the unsigned difference wraps and is refused. The field takes
        // the lower limit, which here equals the value it had before.
        Enter(d, kOrbitalFrequency, "5200", kOrbitalSymbolRate);
        EXPECT_EQ(Text(d, kOrbitalFrequency), CString("3000"));
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_151.png").IsEmpty());
        AfxClickDlgButton(&d, kOrbitalOk);
    });
    EXPECT_EQ(dialog.frequencyMHz, 3000u);
    EXPECT_EQ(dialog.IsCBandLnb(), 1);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The frequency value must be between  3000 and 4200")});
}

TEST_F(OrbitalDlgTest, AnOscillatorIntoCBandKeepsTheIntermediateFrequencyAndStartsTheNewList) {
    CModifyChannelSatOrbitalDlg dialog;
    // Index 7 exists among the 13 linear entries but not among the two circular ones, so the
    // selection has to restart at 0.
    Open(dialog, 9750, 11000, 7);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kPolarisation).size(), 13u);
        EXPECT_EQ(Entries(d, kPolarisation)[1], CString("Vert. High "));
        Enter(d, kOrbitalLocalOsc, "5150", kOrbitalFrequency);
        // The intermediate frequency 11000 - 9750 is 1250, and in C band it is subtracted: 5150 -
        // 1250.
        EXPECT_EQ(Text(d, kOrbitalFrequency), CString("3900"));
        EXPECT_EQ(Entries(d, kPolarisation), (std::vector<CString>{"LHCP", "RHCP"}));
        EXPECT_EQ(Combo(d, kPolarisation).GetCurSel(), 0);
        AfxClickDlgButton(&d, kOrbitalOk);
    });
    EXPECT_EQ(dialog.polarisation, 0);
    EXPECT_EQ(dialog.cBand, 1);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
}

// Switches to DSS and back, as the fourth text has to change in both directions while the other
// four and the chosen index stay.
TEST_F(OrbitalDlgTest, TheStandardSwapsTheFourthFec) {
    CModifyChannelSatOrbitalDlg dialog;
    Open(dialog, 9750, 11000);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kFec), (std::vector<CString>{"2/3", "3/4", "5/6", "7/8", "1/2"}));
        Choose(d, kStandard, 1);
        EXPECT_EQ(Entries(d, kFec), (std::vector<CString>{"2/3", "3/4", "5/6", "6/7", "1/2"}));
        EXPECT_EQ(Combo(d, kFec).GetCurSel(), 1) << "the choice stays";
        Choose(d, kStandard, 0);
        EXPECT_EQ(Entries(d, kFec)[3], CString("7/8"));
        AfxClickDlgButton(&d, kOrbitalOk);
    });
}

TEST_F(OrbitalDlgTest, ProgramAndOrbitalPositionAreHeldToTheirLimitsAndEnterDoesNothing) {
    CModifyChannelSatOrbitalDlg dialog;
    Open(dialog, 9750, 11000);
    Drive(dialog, [&](CDialog& d) {
        Enter(d, kOrbitalProgram, "12", kOrbital);
        EXPECT_EQ(Text(d, kOrbitalProgram), CString("10"));
        // Leaving the field shortens 1200 to 999, which the exchange still refuses; the first OK
        // therefore leaves the window open and 360, the highest accepted position, closes it.
        Enter(d, kOrbital, "1200", kOrbitalProgram);
        EXPECT_EQ(Text(d, kOrbital), CString("999"));
        AfxSendKey(&d, VK_RETURN);
        EXPECT_TRUE(d.IsWindowCreated());
        AfxClickDlgButton(&d, kOrbitalOk);
        EXPECT_TRUE(d.IsWindowCreated()) << "999 is beyond the exchange's 360";
        Enter(d, kOrbital, "360", kOrbitalProgram);
        AfxClickDlgButton(&d, kOrbitalOk);
    });
    EXPECT_EQ(dialog.programNumber, 10u);
    EXPECT_EQ(dialog.orbitalPosition, 360u);
    const std::vector<CString> texts = m_boxes.Texts();
    // A lower bound instead of an exact count, since the exchange can report the position more
    // than once on the way. The first and last texts are fixed.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], CString("12 program out of range (1-10)"));
    EXPECT_EQ(texts.back(), CString("Please enter a positive integer between 0 and 360."));
}

// Through the record: the list takes the programme as the dialog answers it; Cancel and an
// untouched OK leave the stored bytes as they were, also for codes outside the dialog's lists.
TEST_F(OrbitalDlgTest, TheXzv7ListAddsAndModifiesThroughTheDialog) {
    CChannel_sat_xzv7 list;
    list.SetCount(2);
    for (WORD i = 0; i < 2; ++i) {
        std::vector<BYTE> e(CChannel_sat_xzv7::kEntrySize, 0);
        // Builds one C-band record and one linear record, so that both polarisation translations
        // are covered. The 16-bit fields are little-endian.
        StoreLE16(&e[0], static_cast<WORD>(i == 0 ? 3500 : 11000));
        StoreLE16(&e[2], static_cast<WORD>(i == 0 ? 5150 : 9750));
        StoreLE16(&e[4], 27500);
        // The stored 2 is shown as index 1 and must be written back as 2, while the linear 9 is
        // its own list index.
        e[6] = i == 0 ? 2 : 9;  // RHCP; a linear DiSEqC entry
        // The list has the indexes 0 to 4, so no entry can be selected for 5, and an untouched OK
        // must still keep the code.
        e[7] = 5;               // no entry of the FEC list
        StoreLE16(&e[8], 130);
        e[10] = 1;
        list.SetRecord(i, e.data());
    }
    const std::vector<BYTE> before = Store(list);
    auto press = [](int id) { return [id](CDialog& d) { AfxClickDlgButton(&d, id); }; };
    for (WORD i = 0; i < 2; ++i) {
        EXPECT_EQ(Drive([&] { return list.EditRecord(i); }, press(IDCANCEL)), 0);
        EXPECT_EQ(Store(list), before);
        EXPECT_EQ(Drive([&] { return list.EditRecord(i); }, press(kOrbitalOk)), 1);
        EXPECT_EQ(Store(list), before) << i;
    }

    EXPECT_EQ(Drive([&] { return list.EditRecord(1); },
                    [](CDialog& d) {
                        // Moving to C band empties the old choice of 9, so the script picks the
                        // polarisation afterwards. Index 1 is stored as 2 for RHCP.
                        Enter(d, kOrbitalLocalOsc, "5150", kOrbitalFrequency);
                        Choose(d, kPolarisation, 1);
                        Choose(d, kFec, 3);
                        AfxClickDlgButton(&d, kOrbitalOk);
                    }),
              1);
    EXPECT_EQ(list.GetProgramme(1).frequency, 3900);
    EXPECT_EQ(list.GetProgramme(1).polarization, 2) << "RHCP";
    EXPECT_EQ(list.GetProgramme(1).fec, 3);
    // Entry 3 is the one whose text depends on the standard; "6/7" is its DSS text.
    EXPECT_EQ(CChannel_sat_xzv7::FecText(list.GetProgramme(1)), CString("6/7"));

    EXPECT_EQ(Drive([&] { return list.InsertRecord(0); },
                    [](CDialog& d) {
                        Enter(d, kOrbitalProgram, "1", kOrbitalFrequency);
                        AfxClickDlgButton(&d, kOrbitalOk);
                    }),
              1);
    ASSERT_EQ(list.GetCount(), 3);
    // The script types no frequency, so the new programme's 3500 was already in the dialog when it
    // opened. The first two places then hold the same frequency.
    EXPECT_EQ(list.GetProgramme(0).frequency, 3500);
    EXPECT_EQ(list.GetProgramme(1).frequency, 3500);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
}

}  // namespace
