/*
 * Drives the two satellite forms through their controls and compares the shown texts, the message
 * boxes and the members left after closing. A test fills a dialog's members, then hands Drive a
 * script that types, moves the focus, picks list entries and presses buttons. Moving the focus
 * matters, since the corrections run when a field is left, while the OK window is checked by the
 * button or Enter. The last test goes through a plan's EditRecord and InsertRecord and looks at
 * the stored bytes.
 */
#include "views/dialogs/modify_channel_sat_dlg.h"

#include "channels/broadcast/sat_memory_test_support.h"
#include "testing/archive_bytes.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// Repeated here because the dialog keeps its control ids in an unnamed namespace; the two sets
// must be changed together.
constexpr int kSatOk = 3, kLocalOsc = 1015, kSatFrequency = 1016, kSymbolRate = 1017, kLnbPol = 1019;
constexpr int kSound1 = 1045, kSound1Label = 1047, kSound2Label = 1049, kSound2 = 1053;
constexpr int kSatProgram = 1092, kPlan = 1093;

using SatDlgTest = EditDialogTest;

// Sets two different frequency limits for the tests: with the oscillator at 9750 the plan's 950 to
// 2150 gives 10700 to 11900 on leaving the field, while OK accepts 10680 to 12000.
void OpenAnalog(CModifyChannelSatAnalogDlg& dialog, double frequency, int soundPair = 0) {
    dialog.localOscMHz = 9750;
    dialog.frequencyMHz = frequency;
    dialog.satMinMHz = 950;
    dialog.satMaxMHz = 2150;
    dialog.planIndex = 0;
    dialog.programIndex = 0;
    dialog.lnbPolarisation = 1;
    dialog.sound1Index = soundPair;
    dialog.sound2Index = soundPair;
    dialog.videoPolarity = 0;
}

// Runs every typed value once with the button and once with Enter, as both must apply the same
// check.
TEST_F(SatDlgTest, OkAndEnterAcceptOnlyTheLnbWindow) {
    struct {
        const char* typed;
        bool accepted;
    } const cases[] = {{"10680", true}, {"11000", true}, {"10679.9", false}, {"12000.1", false}};
    // The limits are 9750 + 930 and 9750 + 2250. The cases take the lower end itself, a value
    // inside, and one value 0.1 outside either end.
    const CString prompt("Please enter an integer between 10680 and 12000.");
    for (const auto& c : cases) {
        for (const bool byEnter : {false, true}) {
            m_boxes.Clear();
            CModifyChannelSatAnalogDlg dialog;
            OpenAnalog(dialog, 11000);
            bool selectedAll = false;
            const INT_PTR result = Drive(dialog, [&](CDialog& d) {
                // Types without leaving the field. Had the focus handler run, 10680 would have
                // been refused, as it is below the plan's 10700, and the empty message list
                // expected below would not hold.
                AfxTypeText(&d, kSatFrequency, c.typed);
                if (byEnter) AfxSendKey(&d, VK_RETURN);
                else AfxClickDlgButton(&d, kSatOk);
                // The window still exists only after a refusal, so the selection is read just
                // then.
                if (d.IsWindowCreated()) {
                    int start = 0, end = 0;
                    static_cast<CEdit*>(d.GetDlgItem(kSatFrequency))->GetSel(start, end);
                    selectedAll = start == 0 && end == CString(c.typed).GetLength();
                }
            });
            // After a refusal the script ends with the dialog still open, and the run then reports
            // IDCANCEL.
            EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.typed << byEnter;
            if (c.accepted) {
                EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
                EXPECT_EQ(dialog.frequencyMHz, atof(c.typed));
            } else {
                // An assertion rather than an expectation, because the next lines index the first
                // box.
                ASSERT_EQ(m_boxes.Boxes().size(), 1u) << c.typed << byEnter;
                EXPECT_EQ(m_boxes.Boxes()[0].text, prompt);
                // The mask drops the button bits so that just the icon is compared.
                EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
                EXPECT_TRUE(selectedAll) << "the frequency's whole text is selected";
            }
        }
    }
}

TEST_F(SatDlgTest, LeavingTheOscillatorKeepsTheIntermediateFrequency) {
    CModifyChannelSatAnalogDlg dialog;
    OpenAnalog(dialog, 11000);
    Drive(dialog, [&](CDialog& d) {
        // 11000 - 9750 leaves 1250, and 10600 + 1250 is 11850.
        Enter(d, kLocalOsc, "10600", kSatFrequency);
        EXPECT_EQ(Text(d, kSatFrequency), CString("11850"));
        // 20001 is one above the limit. The field returns to 10600, the last accepted value, and
        // not to the 9750 the dialog opened with.
        Enter(d, kLocalOsc, "20001", kSatFrequency);
        EXPECT_EQ(Text(d, kLocalOsc), CString("10600"));
        AfxClickDlgButton(&d, kSatOk);
    });
    EXPECT_EQ(dialog.localOscMHz, 10600u);
    EXPECT_EQ(dialog.frequencyMHz, 11850);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The LNB OSC. value must be between 0 MHz and 20000 MHz")});
}

TEST_F(SatDlgTest, LeavingTheFrequencyCutsATypedValueAndRefusesOneOutsideThePlan) {
    CModifyChannelSatAnalogDlg dialog;
    // Three decimals, so an unwanted cut would show at once as 11000.3.
    OpenAnalog(dialog, 11000.375);
    Drive(dialog, [&](CDialog& d) {
        // Passing through the field leaves the handed-in value alone.
        AfxSetFocusTo(&d, kSatFrequency);
        AfxSetFocusTo(&d, kLocalOsc);
        EXPECT_EQ(Text(d, kSatFrequency), CString("11000.375"));
        Enter(d, kSatFrequency, "11012.37", kLocalOsc);
        EXPECT_EQ(Text(d, kSatFrequency), CString("11012.3"));
        // Here the intermediate frequency is 2250, which OK would accept but the plan's 2150 does
        // not, so the last accepted 11012.3 returns.
        Enter(d, kSatFrequency, "12000", kLocalOsc);
        EXPECT_EQ(Text(d, kSatFrequency), CString("11012.3"));
        AfxClickDlgButton(&d, kSatOk);
    });
    EXPECT_EQ(dialog.frequencyMHz, 11012.3);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("The frequency value must be between  10700 and   11900")});
}

// Checks both states of the sound lists. Without carriers the index 255 must come back unchanged
// although no list entry matches it; with carriers one index selects an entry in both lists.
TEST_F(SatDlgTest, SoundListsShowOnePairAndHideWithoutCarriers) {
    CModifyChannelSatAnalogDlg none;
    OpenAnalog(none, 11000, CModifyChannelSatAnalogDlg::kNoSound);
    Drive(none, [&](CDialog& d) {
        for (int id : {kSound1, kSound1Label, kSound2, kSound2Label}) EXPECT_FALSE(d.GetDlgItem(id)->IsWindowVisible()) << id;
        AfxClickDlgButton(&d, kSatOk);
    });
    EXPECT_EQ(none.sound1Index, 255);
    EXPECT_EQ(none.sound2Index, 255);

    CModifyChannelSatAnalogDlg pair;
    OpenAnalog(pair, 11000, 4);
    Drive(pair, [&](CDialog& d) {
        for (int id : {kSound1, kSound1Label, kSound2, kSound2Label}) EXPECT_TRUE(d.GetDlgItem(id)->IsWindowVisible()) << id;
        EXPECT_EQ(Text(d, kSound1), CString("5.940"));
        EXPECT_EQ(Text(d, kSound2), CString("6.120"));
        // The ids 21632 to 21653 are 22 texts, less the skipped one; index 20 is the last.
        EXPECT_EQ(Entries(d, kLnbPol).size(), 21u);
        EXPECT_EQ(Entries(d, kLnbPol)[20], CString("DiSeqC dHH"));
        EXPECT_EQ(Entries(d, kPlan).back(), CString("99"));
        EXPECT_EQ(Entries(d, kSatProgram).back(), CString("160"));
        // A choice in the second list has to move the first one too, from 5.940 to 5.580.
        Choose(d, kSound2, 12);
        EXPECT_EQ(Text(d, kSound1), CString("5.580"));
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_181.png").IsEmpty());
        AfxClickDlgButton(&d, kSatOk);
    });
    EXPECT_EQ(pair.sound1Index, 12);
    EXPECT_EQ(pair.sound2Index, 12);
}

// The third column tells whether the range message is expected. 22.0009 loses its fourth decimal
// silently, 8.001 must survive the cut unchanged, and 1.5 and 110 both end at the minimum of 2.0.
TEST_F(SatDlgTest, SymbolRatesAreCutByTheirDigitsAndCheckedBeforeNarrowing) {
    struct {
        const char* typed;
        double kept;
        bool message;
    } const cases[] = {
        {"27.5", 27.5, false}, {"1.5", 2.0, true}, {"110", 2.0, true}, {"22.0009", 22.0, false}, {"8.001", 8.001, false},
    };
    for (const auto& c : cases) {
        m_boxes.Clear();
        CModifyChannelSatDigitalDlg dialog;
        dialog.localOscMHz = 9750;
        dialog.frequencyMHz = 11000;
        dialog.symbolRateMSs = 27.5;
        dialog.standard = 0;
        Drive(dialog, [&](CDialog& d) {
            // Moving the focus to the oscillator field is what runs the symbol rate check.
            Enter(d, kSymbolRate, c.typed, kLocalOsc);
            AfxClickDlgButton(&d, kSatOk);
        });
        EXPECT_EQ(dialog.symbolRateMSs, c.kept) << c.typed;
        EXPECT_EQ(m_boxes.Texts(), c.message ? std::vector<CString>{CString(
                                                   "The QAM modulation symbol rate range is from 2.000 MS/s to 45.000 MS/s")}
                                             : std::vector<CString>{})
            << c.typed;
    }
}

// Through the record: a new programme and an edit land in the image as typed; Cancel and an
// untouched OK leave the stored bytes as they were.
class SatRecordTest : public SatPlanTest, public DialogDriver {};

TEST_F(SatRecordTest, TheDigitalPlanAddsAndModifiesThroughTheDialog) {
    // The first record stores 1250375 kHz, shown as 11000.375 MHz. The untouched OK below proves
    // that this fraction survives the trip through the dialog.
    auto plan = MakePlan<CChannel_sat_digital>(
        ImageOf(kSatDigitalImage, {SatDigitalRecord(0, 0, 1250375, 9750, 0, 27500), SatDigitalRecord(0, 1, 1400000)}), 2);
    const ImageBytes before = Store(*plan);
    auto press = [](int id) { return [id](CDialog& d) { AfxClickDlgButton(&d, id); }; };
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, press(IDCANCEL)), 0);
    EXPECT_EQ(Store(*plan), before);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, press(kSatOk)), 1);
    EXPECT_EQ(Store(*plan), before);

    EXPECT_EQ(Drive([&] { return plan->EditRecord(1); },
                    [](CDialog& d) {
                        Enter(d, kSatFrequency, "11500", kSymbolRate);
                        Enter(d, kSymbolRate, "22", kLocalOsc);
                        AfxClickDlgButton(&d, kSatOk);
                    }),
              1);
    const ImageBytes edited = RecordAt(*plan, 1, kSatDigitalRecord);
    // The record holds the intermediate frequency in kHz, not the typed total: 11500 - 9750 is
    // 1750 MHz. The symbol rate of 22 MS/s is stored as 22000 kS/s in 16 bits.
    EXPECT_EQ(LoadBE32(&edited[2]), 1750000u);
    EXPECT_EQ(LoadBE16(&edited[10]), 22000);

    EXPECT_EQ(Drive([&] { return plan->InsertRecord(1); },
                    [](CDialog& d) {
                        Enter(d, kSatFrequency, "11100", kSymbolRate);
                        AfxClickDlgButton(&d, kSatOk);
                    }),
              1);
    // The keys must run on without a gap or a duplicate after the insertion.
    EXPECT_EQ(SatKeysOf(*plan, 3), (std::vector<std::string>{"0.0", "0.1", "0.2"}));
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{});
}

}  // namespace
