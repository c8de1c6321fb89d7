/*
 * Drives both dialogs through their controls and checks what they show while open and what their
 * members hold after closing. Fill hands a dialog two small channel tables and the frequency
 * limits, then Drive opens it and runs the lambda, where focus moves, typed text and list choices
 * set off the dialog's handlers. Expectations inside the lambda look at the controls, while those
 * after Drive look at the members handed back or at values the lambda saved. Message boxes collect
 * in boxes for the whole test, so loops that compare them clear it first.
 */
#include "views/dialogs/modify_memory_dlg.h"

#include "channels/broadcast/memory_image_test_support.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// These repeat ids that the dialog's source keeps in its own unnamed namespace, so a changed
// control id has to be changed in both places.
constexpr int kChannel = 1046, kCountry = 1063, kDown = 1066, kUp = 1067;
constexpr int kAnalogPlan = 1054, kAnalogFrequency = 1062, kSoundMono = 1045, kSoundStereo = 1053;
constexpr int kDigitalPlan = 1094, kDigitalFrequency = 1070, kModulation = 1072, kCaption = 1073;
constexpr int kMemorySymbolRate = 1017, kReception = 1074;

// Supplies two country plans with the same 8 MHz spacing but shifted rasters, 471.25 upwards and
// 474.0 upwards. A frequency that sits exactly on a channel of one plan is therefore off the
// raster in the other, which gives the country change something to search for.
class MemoryDlgTest : public MemoryImageTest, public DialogDriver {
protected:
    void SetUp() override {
        folder = AddTableFolder();
        // CCIR: 8 MHz apart, defaults mono 2, stereo 3, PAL.
        ccir = AddTable(*folder, NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
        // The mono default 4 lies one past the four entries of the analog form's mono list; the
        // test of plan defaults depends on that.
        uhf = AddTable(*folder, NewChannelTable("UHF", 1, {{"21", 474.0}, {"22", 482.0}, {"23", 490.0}}, 4, 1, 1));
    }
    // Sets members of the common base class, so it serves both forms. Modulation, rate, reception
    // and sound positions are left to the test, and they must be set before Drive because the
    // lists are prepared at opening.
    template <class Dialog>
    void Fill(Dialog& d, int country, int channel, double mhz) {
        d.countryPlans = {ccir, uhf};
        d.countryCount = 2;
        d.country = country;
        d.channel = channel;
        d.frequencyMHz = mhz;
        d.terrMinMHz = 45;
        d.terrMaxMHz = 862;
        d.planIndex = 0;
        d.programIndex = 4;
    }
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    // The arrows shown: "up", "down" or "".
    static std::string Arrow(CDialog& d) {
        EXPECT_FALSE(Shown(d, kUp) && Shown(d, kDown));
        return Shown(d, kUp) ? "up" : Shown(d, kDown) ? "down" : "";
    }

    CDirectory* folder = nullptr;
    CChannel_ter_std* ccir = nullptr;
    CChannel_ter_std* uhf = nullptr;
};

// ---- IDD 162 -------------------------------------------------------------------------------------

TEST_F(MemoryDlgTest, AnalogArrowsPointOppositeWaysAtOpeningAndAfterASearch) {
    CModifyAnalogDlg dialog;
    Fill(dialog, 0, 1, 480.25);  // 1 MHz above E22
    CString title;
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        d.GetWindowText(title);
                        EXPECT_EQ(Arrow(d), "down") << "opening: the frequency above the channel";
                        // Leaving the field is enough to run the check and its search, even with
                        // nothing typed. The same 1 MHz offset then turns the arrow round.
                        AfxSetFocusTo(&d, kAnalogFrequency);
                        AfxSetFocusTo(&d, kAnalogPlan);
                        EXPECT_EQ(Arrow(d), "up") << "after the search: the same offset";
                        EXPECT_EQ(Combo(d, kChannel).GetCurSel(), 1);
                        Enter(d, kAnalogFrequency, "479.25", kAnalogPlan);
                        EXPECT_EQ(Arrow(d), "");
                        // Both channels are 4 MHz away. The search settles on the lower one, so
                        // the frequency lies above it and the arrow points up.
                        Enter(d, kAnalogFrequency, "483.25", kAnalogPlan);  // halfway E22 / E23
                        EXPECT_EQ(Combo(d, kChannel).GetCurSel(), 1);
                        EXPECT_EQ(Arrow(d), "up");
                        // This is 1.25 MHz below the first channel, so the search stops at index 0
                        // with the frequency on its lower side.
                        Enter(d, kAnalogFrequency, "470", kAnalogPlan);
                        EXPECT_EQ(Combo(d, kChannel).GetCurSel(), 0);
                        EXPECT_EQ(Arrow(d), "down");
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(title, CString("Modify Analog")) << "the template's caption";
    EXPECT_EQ(dialog.channel, 0);
    EXPECT_EQ(dialog.frequencyMHz, 470.0);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(MemoryDlgTest, AnalogCountryOutsideThePlansOpensOnTheFirst) {
    // With two plans, 2 is the first index past the end, 9 lies further out and -1 is the member's
    // default. The three cases must end on index 0.
    for (int country : {2, 9, -1}) {
        CModifyAnalogDlg dialog;
        Fill(dialog, country, 0, 471.25);
        std::vector<CString> channels, countries;
        EXPECT_EQ(Drive(dialog,
                        [&](CDialog& d) {
                            channels = Entries(d, kChannel);
                            countries = Entries(d, kCountry);
                            EXPECT_EQ(Combo(d, kCountry).GetCurSel(), 0);
                            AfxClickDlgButton(&d, IDOK);
                        }),
                  IDOK)
            << country;
        EXPECT_EQ(channels, (std::vector<CString>{"E21", "E22", "E23"})) << country;
        EXPECT_EQ(countries, (std::vector<CString>{"CCIR", "UHF"}));
        EXPECT_EQ(dialog.country, 0);
    }
}

TEST_F(MemoryDlgTest, AnalogPlanDefaultsAndAMonoPositionTheListLacks) {
    CModifyAnalogDlg dialog;
    Fill(dialog, 0, 0, 471.25);
    dialog.soundMonoIndex = 0;
    dialog.soundStereoIndex = 0;
    std::vector<CString> mono;
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        mono = Entries(d, kSoundMono);
                        Choose(d, kChannel, 2);
                        EXPECT_EQ(Text(d, kAnalogFrequency), CString("487.25"));
                        EXPECT_EQ(Combo(d, kSoundMono).GetCurSel(), 2) << "CCIR's defaults";
                        EXPECT_EQ(Combo(d, kSoundStereo).GetCurSel(), 3);
                        Choose(d, kCountry, 1);  // UHF: mono 4 ("5.742 "), not in this list
                        EXPECT_EQ(Text(d, kAnalogFrequency), CString("487.25")) << "a country change keeps it";
                        // 490 is 2.75 MHz away and 482 is 5.25, so the search gives index 2, the
                        // same index the other plan had.
                        EXPECT_EQ(Combo(d, kChannel).GetCurSel(), 2) << "487.25 lies nearest 23 (490)";
                        EXPECT_EQ(Arrow(d), "down");
                        EXPECT_EQ(Combo(d, kSoundMono).GetCurSel(), -1);
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(mono, (std::vector<CString>{"4.500 ", "5.500 ", "6.000 ", "6.500 "}));
    EXPECT_EQ(dialog.soundMonoIndex, 4) << "no selection hands back the position, not -1";
    EXPECT_EQ(dialog.soundStereoIndex, 1);
    EXPECT_EQ(dialog.country, 1);
}

TEST_F(MemoryDlgTest, WithoutCountryPlansTheListsStayEmptyAndNothingIsSearched) {
    // With a count of 0 the opening still turns country -1 into 0, but there is no plan at that
    // index. A typed frequency is range-checked and handed back all the same, while channel keeps
    // the 3 it was given.
    CModifyAnalogDlg dialog;
    dialog.terrMinMHz = 45;
    dialog.terrMaxMHz = 862;
    dialog.frequencyMHz = 500.5;
    dialog.channel = 3;
    dialog.country = -1;
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        EXPECT_TRUE(Entries(d, kChannel).empty());
                        EXPECT_TRUE(Entries(d, kCountry).empty());
                        EXPECT_EQ(Arrow(d), "");
                        Enter(d, kAnalogFrequency, "600", kAnalogPlan);
                        EXPECT_EQ(Arrow(d), "");
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(dialog.frequencyMHz, 600.0);
    EXPECT_EQ(dialog.channel, 3);
}

// ---- IDD 163 -------------------------------------------------------------------------------------

TEST_F(MemoryDlgTest, DigitalChannelSetsTheCentreAndModulationsLayOutTheParameter) {
    CModifyDigitalDlg dialog;
    // Channel 22 at 482 plus its offset of 2.75 makes 484.75. Against 485 that leaves -250 kHz,
    // which is the down arrow at opening.
    Fill(dialog, 1, 1, 485.0);
    dialog.modulation = 2;
    dialog.symbolRateMSs = 6.9;
    dialog.reception = 0;
    CString title;
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        d.GetWindowText(title);
                        EXPECT_EQ(Text(d, kCaption), CString("Sym.Rate [MS/s]"));
                        EXPECT_EQ(Arrow(d), "down") << "opening: the centre 484.75 lies below 485";
                        Choose(d, kChannel, 0);
                        EXPECT_EQ(Text(d, kDigitalFrequency), CString("476.75"));
                        EXPECT_EQ(Arrow(d), "");
                        // Position 5 is a VSB entry, so the handler replaces the 6.9 with the
                        // fixed rate. It also swaps the short opening caption for the longer one.
                        Choose(d, kModulation, 5);  // "8 VSB"
                        EXPECT_EQ(Text(d, kMemorySymbolRate), CString("6.5"));
                        EXPECT_EQ(Combo(d, kModulation).GetCurSel(), 5);
                        EXPECT_EQ(Text(d, kCaption), CString("Symbol Rate [MS/s]"));
                        Choose(d, kModulation, 8);  // "OFDM 8k"
                        EXPECT_FALSE(Shown(d, kMemorySymbolRate));
                        EXPECT_TRUE(Shown(d, kReception));
                        EXPECT_EQ(Entries(d, kReception), (std::vector<CString>{"STATIC", "MOBILE"}));
                        EXPECT_EQ(Combo(d, kReception).GetCurSel(), 0);
                        EXPECT_EQ(Text(d, kCaption), CString("Reception"));
                        // 483 less 2.75 is 480.25, which is 1.75 below 482 and 6.25 above 474. The
                        // search therefore moves channel from index 0 to 1.
                        Enter(d, kDigitalFrequency, "483", kDigitalPlan);
                        EXPECT_EQ(Arrow(d), "down") << "483 - 2.75 lies nearer 22";
                        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_163.png").IsEmpty());
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(title, CString("Modify Digital"));
    EXPECT_EQ(dialog.modulation, 8);
    EXPECT_TRUE(dialog.modulationPicked);
    EXPECT_EQ(dialog.channel, 1);
    EXPECT_EQ(dialog.reception, 0);
}

TEST_F(MemoryDlgTest, DigitalStoredCodesOpenOnTheirPositions) {
    // Codes 12, 13 and 15 drop by 7 to positions 5, 6 and 8, and 0 stays where it is. Code 7 has
    // no entry and also opens on position 0, but with an empty caption, which sets it apart from a
    // stored 0.
    struct {
        int code;
        int position;
        const char* caption;
        bool reception;
    } const cases[] = {
        {13, 6, "Sym.Rate [MS/s]", false}, {7, 0, "", false}, {0, 0, "Sym.Rate [MS/s]", false},
        {15, 8, "Reception", true},        {12, 5, "Sym.Rate [MS/s]", false},
    };
    for (const auto& c : cases) {
        CModifyDigitalDlg dialog;
        Fill(dialog, 1, 0, 476.75);
        dialog.modulation = c.code;
        // The reception list has two entries, so 3 is out of range. The opening resets it for an
        // OFDM code, which is why the last check of the loop looks at code 15 alone.
        dialog.reception = 3;
        dialog.symbolRateMSs = 6.9;
        EXPECT_EQ(Drive(dialog,
                        [&](CDialog& d) {
                            EXPECT_EQ(Combo(d, kModulation).GetCurSel(), c.position) << c.code;
                            EXPECT_EQ(Text(d, kCaption), CString(c.caption)) << c.code;
                            EXPECT_EQ(Shown(d, kReception), c.reception) << c.code;
                            AfxClickDlgButton(&d, IDOK);
                        }),
                  IDOK);
        EXPECT_FALSE(dialog.modulationPicked) << c.code;
        if (c.reception) { EXPECT_EQ(dialog.reception, 0) << "a reception above 1 becomes 0"; }
    }
}

TEST_F(MemoryDlgTest, DigitalSymbolRatesAreCheckedBeforeTheyAreHeldIn16Bits) {
    // 6.4 makes 6400 kS/s against the fixed 6500. 9.5 and 1.999 fall outside 2000 to 9000, the
    // second by just one. 110 makes 110000, more than 16 bits hold, and must get the same message.
    // 6.8759 passes and is cut to 6.875, where rounding would show 6.876.
    struct {
        int modulation;  // stored code
        const char* typed;
        const char* message;  // null: none
        const char* shown;
    } const cases[] = {
        {12, "6.4", "The VSB modulation symbol rate must be 6.500 MS/s", "6.5"},
        {2, "9.5", "The QAM modulation symbol rate range is from 2.000 MS/s to 9.000 MS/s", "4.5"},
        {2, "110", "The QAM modulation symbol rate range is from 2.000 MS/s to 9.000 MS/s", "4.5"},
        {2, "6.8759", nullptr, "6.875"},
        {2, "1.999", "The QAM modulation symbol rate range is from 2.000 MS/s to 9.000 MS/s", "4.5"},
    };
    for (const auto& c : cases) {
        // The rows share one fixture, so boxes from the row before would otherwise be counted
        // here.
        boxes.Clear();
        CModifyDigitalDlg dialog;
        Fill(dialog, 1, 0, 476.75);
        dialog.modulation = c.modulation;
        dialog.symbolRateMSs = 6.9;
        Drive(dialog, [&](CDialog& d) {
            Enter(d, kMemorySymbolRate, c.typed, kDigitalPlan);
            EXPECT_EQ(Text(d, kMemorySymbolRate), CString(c.shown)) << c.typed;
        });
        if (c.message)
            EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString(c.message)}) << c.typed;
        else
            EXPECT_TRUE(boxes.Texts().empty()) << c.typed;
    }
}

// OK and Enter check a frequency typed since the last check; out of range the dialog stays.
TEST_F(MemoryDlgTest, OkAndEnterCheckAFrequencyTypedSinceTheLastCheck) {
    for (bool enter : {true, false}) {
        boxes.Clear();
        CModifyDigitalDlg dialog;
        Fill(dialog, 1, 0, 476.75);
        dialog.modulation = 2;
        bool open = false;
        CString shown;
        Drive(dialog, [&](CDialog& d) {
            // The text now differs from what the opening Refresh recorded, so OnOK runs the range
            // check and does not close the dialog.
            AfxTypeText(&d, kDigitalFrequency, "900");
            if (enter) AfxSendKey(&d, VK_RETURN);
            else AfxClickDlgButton(&d, IDOK);
            open = d.IsWindowCreated() != FALSE;
            shown = Text(d, kDigitalFrequency);
        });
        EXPECT_TRUE(open) << enter;
        // 900 lies above the upper limit of 862, yet the lower limit is what appears: a value
        // beyond either end is replaced by the minimum.
        EXPECT_EQ(shown, CString("45"));
        // The count must hold before the lines below index the first box. A single box also shows
        // that one OK or Enter ran the check once.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, CString("The frequency value must be between     45 and     862"));
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
}

}  // namespace
