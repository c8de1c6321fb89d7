/*
 * Drives the channel forms as a user would, from inside the modal loop, and checks what they
 * accept, say and hand back. Some tests open a dialog object directly and read its members; others
 * go through the registered runners or a plan's EditRecord and AppendRecord, which adds the
 * handover and the stored bytes to what is tested. Message boxes are answered by script and their
 * texts compared word for word.
 */
#include "views/dialogs/modify_channel_dlg.h"

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/std_plan_test_support.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// These repeat the control ids that the dialog code keeps private, so a change there has to be
// made here as well.
constexpr int kOk = 3, kName = 1034, kFrequency = 1035, kProgram = 1037, kCentral = 1038;
constexpr int kChannelType = 1003, kAudio = 1004, kBandwidth = 1188;

// The driver's constructor registers the runners, and a fixture is built anew for each test, so
// the hooks are in place before any test body runs.
class ChannelDlgTest : public StdPlanTest, public DialogDriver {};

TEST_F(ChannelDlgTest, TheLimitsAreInsideAndTheMessageFollowsTheModel) {
    struct {
        int model;
        const char* typed;
        const char* message;  // null: accepted
    } const cases[] = {
        {40, "47", nullptr},
        {40, "862", nullptr},
        {25, "46.999", "The range must be between 47.000 and  862.000"},
        {40, "46.999", "The range must be between 47.000000 and  862.000000"},
        {40, "862.001", "The range must be between 47.000000 and  862.000000"},
    };
    for (const auto& c : cases) {
        // Boxes pile up across the cases of one test; without this the count of one below would
        // fail from the second refusal on.
        boxes.Clear();
        UseModel(c.model);
        CModifyChannelDlg dialog;
        // Each case sits on a limit or 0.001 beyond it, which pins down that the limits themselves
        // are allowed.
        dialog.terrMinMHz = 47;
        dialog.terrMaxMHz = 862;
        dialog.frequencyMHz = 100;
        bool open = false;
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kFrequency, c.typed);
            AfxClickDlgButton(&d, kOk);
            // Has to be read inside the callback, while the modal loop runs; afterwards the window
            // is closed in either case.
            open = d.IsWindowCreated() != FALSE;
            if (open) { EXPECT_EQ(Text(d, kFrequency), CString(c.typed)) << "the typed value stays"; }
        });
        if (c.message) {
            EXPECT_TRUE(open) << c.typed;
            // A refused dialog is still open when the callback returns, and the loop is then
            // expected to end as a cancel.
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.typed;
            EXPECT_EQ(boxes.Boxes()[0].text, CString(c.message));
            // The type also carries button flags, so only the icon bits are compared.
            EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        } else {
            EXPECT_EQ(result, IDOK) << c.typed;
            EXPECT_EQ(boxes.Texts(), std::vector<CString>{});
        }
    }
}

TEST_F(ChannelDlgTest, EnterLeavesItOpenAndTheHiddenProgramComesBackAsHandedIn) {
    CModifyChannelValues values;
    values.title = "Modify Channel";
    values.number = 7;
    // The sum is 0.30000000000000004 but shows as 0.3, so parsing the text again would return a
    // different number.
    values.frequency = 0.1 + 0.2;  // not what its text reads back
    values.name = "E21";
    values.lowerLimit = 0;
    values.upperLimit = 862;
    CString title;
    bool hidden = false;
    // Goes through the runner, so the values cross the handover in both directions.
    const int result = Drive([&] { return RunModifyChannelDialog(values); },
                           [&](CDialog& d) {
                               d.GetWindowText(title);
                               hidden = !d.GetDlgItem(kProgram)->IsWindowVisible();
                               // Enter is sent with the focus in an edit, the usual place for a
                               // user to press it.
                               AfxSetFocusTo(&d, kName);
                               AfxSendKey(&d, VK_RETURN);
                               EXPECT_TRUE(d.IsWindowCreated()) << "Enter closed it";
                               AfxClickDlgButton(&d, kOk);
                           });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(title, CString("Modify Channel"));
    EXPECT_TRUE(hidden);
    EXPECT_EQ(values.number, 7);
    // Compared exactly on purpose: a tolerance would hide the loss of the last bits.
    EXPECT_EQ(values.frequency, 0.1 + 0.2);
    EXPECT_EQ(values.name, CString("E21"));
}

TEST_F(ChannelDlgTest, ANameOfFourCharactersIsRefusedByTheExchange) {
    CModifyChannelDlg dialog;
    // The lower limit stays 0, so 100 passes and the name is the only reason left to refuse.
    dialog.terrMaxMHz = 862;
    dialog.frequencyMHz = 100;
    Drive(dialog, [&](CDialog& d) {
        // Set by program, not typed: in MFC, DDV_MaxChars also limits typing, and a fourth
        // character would then not reach the check.
        d.SetDlgItemText(kName, "ABCD");
        AfxClickDlgButton(&d, kOk);
        EXPECT_TRUE(d.IsWindowCreated());
    });
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString("Enter no more than 3 characters.")});
}

TEST_F(ChannelDlgTest, NewFormatCentralFrequencyFollowsTheBandwidthNotTheAudio) {
    CModifyChannelNewDlg dialog;
    dialog.terrMinMHz = 47;
    dialog.terrMaxMHz = 862;
    dialog.frequencyMHz = 474;
    // Starts at position 0 so that choosing position 2 is a real change.
    dialog.bandwidthIndex = 0;
    dialog.audioIndex = 0;
    dialog.channelTypeIndex = 1;
    std::vector<CString> bandwidths, audio, types;
    EXPECT_EQ(Drive(dialog,
                  [&](CDialog& d) {
                      bandwidths = Entries(d, kBandwidth);
                      audio = Entries(d, kAudio);
                      types = Entries(d, kChannelType);
                      Choose(d, kBandwidth, 2);
                      // 474 + 1.75 + 2 * 0.5 = 476.75. The centre was 0 before, so the number can
                      // only come from the handler.
                      EXPECT_EQ(Text(d, kCentral), CString("476.75"));
                      Choose(d, kAudio, 3);
                      // The audio choice runs the same computation, so an unchanged result shows
                      // that the carrier takes no part in it.
                      EXPECT_EQ(Text(d, kCentral), CString("476.75"));
                      AfxClickDlgButton(&d, kOk);
                  }),
              IDOK);
    EXPECT_EQ(bandwidths, (std::vector<CString>{" 6 ", " 7 ", " 8 "}));
    EXPECT_EQ(audio, (std::vector<CString>{" 4.500 ", " 5.500 ", " 6.000 ", " 6.500 ", " 5.742 "}));
    EXPECT_EQ(types, (std::vector<CString>{" ANALOG TV ", " DIGITAL TV ", " DAB ", " FM RADIO "}));
    // An exact comparison works because 476.75 has an exact binary form.
    EXPECT_EQ(dialog.centralFrequencyMHz, 476.75);
    EXPECT_EQ(dialog.bandwidthIndex, 2);
    EXPECT_EQ(dialog.audioIndex, 3);
    EXPECT_EQ(dialog.channelTypeIndex, 1);
}

TEST_F(ChannelDlgTest, NewFormatMessageNamesTheMaximumFirst) {
    CModifyChannelNewDlg dialog;
    dialog.terrMinMHz = 47;
    dialog.terrMaxMHz = 862;
    Drive(dialog, [&](CDialog& d) {
        // Below the minimum, so the limits test stops it before the storage check can speak.
        AfxTypeText(&d, kFrequency, "20");
        AfxClickDlgButton(&d, kOk);
    });
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString("The range must be between 862.000000 and  47.000000")});
}

TEST_F(ChannelDlgTest, ListsWithoutTheStoredPositionHandItBack) {
    CModifyChannelNewValues values;
    values.lowerLimit = 47;
    values.upperLimit = 862;
    values.frequency = 474;
    // The position is the bandwidth minus 6, which makes a stored 0 come out as -6.
    values.bandwidth = -6;  // a stored bandwidth of 0
    values.audio1 = 9;
    values.channelType = 7;
    int selected = 0;
    EXPECT_EQ(Drive([&] { return RunModifyChannelNewDialog(values); },
                  [&](CDialog& d) {
                      // GetCurSel gives -1 for no selection and nothing lower, so a sum of -3
                      // proves that all three lists are empty-handed.
                      selected = Combo(d, kBandwidth).GetCurSel() + Combo(d, kAudio).GetCurSel() +
                                 Combo(d, kChannelType).GetCurSel();
                      AfxClickDlgButton(&d, kOk);
                  }),
              IDOK);
    EXPECT_EQ(selected, -3);
    // The handed-in numbers return, not the -1 that the lists report.
    EXPECT_EQ(values.bandwidth, -6);
    EXPECT_EQ(values.audio1, 9);
    EXPECT_EQ(values.channelType, 7);
}

// Through the records: the dialog's choices reach the entries; Cancel and an untouched OK leave
// the stored bytes as they were.
TEST_F(ChannelDlgTest, TheStandardPlanAddsAndModifiesThroughTheDialog) {
    auto plan = StdPlan({{"E21", 471.25}, {"E22", 479.25}});
    plan->SetTerrMinFreq(47.0f);
    plan->SetTerrMaxFreq(862.0f);
    const Bytes before = Store(*plan);
    // Builds a user whose only action is to press one button; the id is captured by value because
    // the inner callable outlives the call.
    auto press = [](int id) { return [id](CDialog& d) { AfxClickDlgButton(&d, id); }; };
    // Cancel makes EditRecord return 0 and OK makes it return 1, even when nothing was changed.
    EXPECT_EQ(Drive([&] { return plan->EditRecord(1); }, press(IDCANCEL)), 0);
    EXPECT_EQ(Store(*plan), before);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(1); }, press(kOk)), 1);
    EXPECT_EQ(Store(*plan), before);

    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                  [](CDialog& d) {
                      AfxTypeText(&d, kName, "S05");
                      AfxTypeText(&d, kFrequency, "140.25");
                      AfxClickDlgButton(&d, kOk);
                  }),
              1);
    // Only the edited entry changes, and it keeps its place in front of E22.
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"S05", "E22"}));
    EXPECT_EQ(plan->GetFrequencyAt(0), 140.25);

    EXPECT_EQ(Drive([&] { return plan->AppendRecord(); },
                  [](CDialog& d) {
                      AfxTypeText(&d, kName, "E60");
                      AfxTypeText(&d, kFrequency, "783.25");
                      AfxClickDlgButton(&d, kOk);
                  }),
              1);
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"S05", "E22", "E60"}));
    // The frequencies entered lie between 47 and 862, so any box here would be a wrong refusal.
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{});
}

TEST_F(ChannelDlgTest, TheNewFormatPlanKeepsItsBytesUntouchedAndTakesTheChoices) {
    // The 0x18 byte holds audio position 1 above bandwidth 8, and 474.0 is what the form computes
    // for it: 471.25 + 1.75 + 1.0.
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    plan->SetTerrMinFreq(47.0f);
    plan->SetTerrMaxFreq(862.0f);
    const Bytes before = Store(*plan);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, [](CDialog& d) { AfxClickDlgButton(&d, kOk); }), 1);
    EXPECT_EQ(Store(*plan), before);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                  [](CDialog& d) {
                      // Selecting 7 MHz moves the centre to 471.25 + 1.75 + 0.5 = 473.5; the audio
                      // choice after it recomputes the same value.
                      Choose(d, kBandwidth, 1);
                      Choose(d, kAudio, 4);
                      Choose(d, kChannelType, 2);
                      AfxClickDlgButton(&d, kOk);
                  }),
              1);
    // The choices are read from the stored bytes, which shows how two list positions end up packed
    // in one byte.
    const Bytes entry = EntryBytes(*plan, 0);
    EXPECT_EQ(entry[16], 0x47);  // audio 4 above bandwidth 7
    EXPECT_EQ(entry[17], 2);
    EXPECT_EQ(plan->GetCentreFrequencyAt(0), 473500000u);  // 471.25 + 2.25 MHz, in Hz
}

// A plan opened at a fresh start has model 0: what the dialog accepted is stored, and the saved
// plan reloads with it. A centre beyond what the entry holds is refused in the dialog.
TEST_F(ChannelDlgTest, TheNewFormatPlanOfModelZeroStoresTheEdit) {
    UseModel(0);
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    plan->m_nModelCode = 0;
    plan->SetTerrMinFreq(47.0f);
    plan->SetTerrMaxFreq(862.0f);
    const Bytes before = Store(*plan);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                    [](CDialog& d) {
                        // 4295 MHz is just above the 4294.967295 that 32 bits of hertz can hold.
                        // The carrier is untouched and within its limits, so only the centre can
                        // be refused.
                        AfxTypeText(&d, kCentral, "4295");
                        AfxClickDlgButton(&d, kOk);
                        EXPECT_TRUE(d.IsWindowCreated()) << "a centre the entry cannot hold closed it";
                        // The refusal leaves the form open, so the callback cancels it, and
                        // EditRecord returns 0 with the plan unchanged.
                        d.OnCommand(IDCANCEL);
                    }),
              0);
    EXPECT_EQ(boxes.Texts(),
              std::vector<CString>{CString("The frequency value must be between 0.000000 and  4294.967295")});
    EXPECT_EQ(Store(*plan), before);

    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                    [](CDialog& d) {
                        AfxTypeText(&d, kName, "M21");
                        AfxTypeText(&d, kFrequency, "475.5");
                        // Typing a frequency does not move the centre, only a list choice does, so
                        // the test types it too.
                        AfxTypeText(&d, kCentral, "478.25");
                        AfxClickDlgButton(&d, kOk);
                    }),
              1);
    CChannel_ter_std_new reopened;
    // Reading the stored form into a fresh record shows that the edit survives saving, not just
    // that the open plan holds it.
    Load(reopened, Store(*plan));
    // 475.5 MHz = 0x1C578DE0 Hz, 478.25 MHz = 0x1C818410 Hz; the rest as it was.
    EXPECT_EQ(EntryBytes(reopened, 0), HexBytes("00 4D323100 000000 E08D571C 1084811C 18 01 0000"));
}

TEST_F(ChannelDlgTest, PictureOfTheNewFormatDialog) {
    CModifyChannelNewDlg dialog;
    dialog.caption = "Modify Channel";
    dialog.name = "E21";
    dialog.frequencyMHz = 471.25;
    dialog.centralFrequencyMHz = 474;
    dialog.bandwidthIndex = 2;
    dialog.audioIndex = 1;
    dialog.channelTypeIndex = 1;
    // The picture is taken inside the callback, while the window exists. The test only asks that
    // saving returns something; it compares no pixels.
    Drive(dialog, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_237.png").IsEmpty()); });
}

}  // namespace
