/*
 * Opens the channel plan programme dialog on two small country plans and works its controls as a
 * user would, then checks the texts, the selections, the message boxes and the public members left
 * after closing. The fixture owns the plans, and its fill helper plays the opener, handing in a
 * stored type code, a frequency and a parameter. The tests follow the links between fields:
 * channel to frequency and name, frequency back to channel, type to centre offset and parameter.
 * Each test builds its own dialog, so values do not carry over from one to the next.
 */
#include "views/dialogs/modify_plan_program_dlg.h"

#include <memory>

#include "channels/broadcast/memory_image_test_support.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

constexpr int kPlanProgramName = 1148, kPlanProgramFrequency = 1149, kType = 1092, kParameter = 1151, kParameterLabel = 1035;
constexpr int kPlanProgramCountry = 1094, kPlanProgramChannel = 1093;

class PlanProgramDlgTest : public EditDialogTest {
protected:
    PlanProgramDlgTest()
        : uhf(NewChannelTable("UHF", 0, {{"21", 474.0}, {"22", 482.0}, {"23", 490.0}})),
          vhf(NewChannelTable("VHF", 1, {{"E5", 175.25}, {"E6", 182.25}})) {
        uhf->SetName("UHF");
        vhf->SetName("VHF");
    }
    // A "64 QAM A" programme (code 13) at the centre of channel 21.
    void Fill(CModifyPlanProgramDlg& d, int code = 13, double parameter = 6.9) {
        // The dialog gets bare pointers. The fixture owns both plans and outlives a dialog local
        // to the test body.
        d.countryPlans = {uhf.get(), vhf.get()};
        d.countryCount = 2;
        d.country = 0;
        d.channel = 0;
        d.name = "XYZ";
        // 474 for channel 21 plus the 2.75 centre offset, so the offset has to come off before the
        // look-up.
        d.frequencyMHz = 476.75;
        // A stored code, not a list position: 13 opens as position 6, and position 6 is what the
        // member holds afterwards.
        d.type = code;
        d.parameter = parameter;
        d.terrMinMHz = 47;
        d.terrMaxMHz = 862;
    }
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    std::unique_ptr<CChannel_ter_std> uhf, vhf;
};

TEST_F(PlanProgramDlgTest, ChannelsSetTheCentreAndTypedFrequenciesPickTheChannel) {
    CModifyPlanProgramDlg dialog;
    Fill(dialog);
    std::vector<CString> countries, types;
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        countries = Entries(d, kPlanProgramCountry);
                        types = Entries(d, kType);
                        EXPECT_EQ(Text(d, kPlanProgramName), CString("XYZ")) << "the opener's name stays at opening";
                        EXPECT_EQ(Combo(d, kPlanProgramChannel).GetCurSel(), 0) << "476.75 less 2.75 is channel 21";
                        EXPECT_EQ(Combo(d, kType).GetCurSel(), 6);
                        EXPECT_EQ(Text(d, kParameterLabel), CString("Sym.R.[MS/s]"));
                        // Position 1 is channel 22: 482 + 2.75 gives 484.75.
                        Choose(d, kPlanProgramChannel, 1);
                        EXPECT_EQ(Text(d, kPlanProgramFrequency), CString("484.75"));
                        EXPECT_EQ(Text(d, kPlanProgramName), CString("22"));
                        Enter(d, kPlanProgramFrequency, "476.75", kPlanProgramName);
                        EXPECT_EQ(Combo(d, kPlanProgramChannel).GetCurSel(), 0);
                        EXPECT_EQ(Text(d, kPlanProgramName), CString("21"));
                        // Both VHF channels lie far below 476.75, so the upper one, at 182.25, is
                        // the nearest.
                        Choose(d, kPlanProgramCountry, 1);
                        EXPECT_EQ(Entries(d, kPlanProgramChannel), (std::vector<CString>{"E5", "E6"}));
                        EXPECT_EQ(Text(d, kPlanProgramName), CString("E6")) << "the frequency stays, the nearest channel names it";
                        EXPECT_EQ(Text(d, kPlanProgramFrequency), CString("476.75"));
                        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_220.png").IsEmpty());
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(countries, (std::vector<CString>{"UHF", "VHF"}));
    ASSERT_EQ(types.size(), 21u);
    EXPECT_EQ(types[0], CString("AN TV"));
    EXPECT_EQ(types[6], CString("64 QAM A"));
    EXPECT_EQ(types[20], CString("DISABLE"));
    EXPECT_EQ(dialog.country, 1);
    EXPECT_EQ(dialog.name, CString("E6"));
    // Only channel, country and frequency were touched, so the type still counts as unpicked
    // although its member changed from code to position.
    EXPECT_EQ(dialog.type, 6);
    EXPECT_FALSE(dialog.typePicked);
}

TEST_F(PlanProgramDlgTest, TypesKeepTheirParametersAndAnalogueTypesHaveNone) {
    CModifyPlanProgramDlg dialog;
    Fill(dialog);
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        Choose(d, kType, 3);  // "SCRAMB"
                        EXPECT_EQ(Text(d, kParameterLabel), CString("Off.Lev.[dB]"));
                        // The offset level starts at 0 and is kept apart from the symbol rate of
                        // 6.9 handed in.
                        EXPECT_EQ(Text(d, kParameter), CString("0"));
                        EXPECT_EQ(Text(d, kPlanProgramFrequency), CString("474")) << "no centre offset";
                        // One decimal is kept and the rest is cut off, not rounded away from zero:
                        // -3.45 becomes -3.4.
                        Enter(d, kParameter, "-3.45", kPlanProgramName);
                        EXPECT_EQ(Text(d, kParameter), CString("-3.4"));
                        Choose(d, kType, 6);
                        EXPECT_EQ(Text(d, kParameterLabel), CString("Sym.R.[MS/s]"));
                        EXPECT_EQ(Text(d, kParameter), CString("6.9"));
                        EXPECT_EQ(Text(d, kPlanProgramFrequency), CString("476.75"));
                        Choose(d, kType, 3);
                        EXPECT_EQ(Text(d, kParameter), CString("-3.4"));
                        // The first pass comes from type 3 and already stands at 474; none of the
                        // three may add the offset again.
                        for (int analogue : {0, 1, 2}) {
                            Choose(d, kType, analogue);
                            EXPECT_FALSE(Shown(d, kParameter)) << analogue;
                            EXPECT_FALSE(Shown(d, kParameterLabel)) << analogue;
                            EXPECT_EQ(Text(d, kPlanProgramFrequency), CString("474")) << analogue;
                        }
                        AfxClickDlgButton(&d, IDOK);
                    }),
              IDOK);
    EXPECT_EQ(dialog.type, 2);
    EXPECT_TRUE(dialog.typePicked);
}

// Digits are cut before the range is checked. 8.0009 becomes 8.000 and passes, while 8.002 keeps
// its three decimals and is refused. A refused value gives way to the one before it. Code 63
// accepts 10, which a symbol rate limit of 8 would not allow, so it takes the offset range, upper
// end included.
TEST_F(PlanProgramDlgTest, ParameterChecksCutByDigitsAndRefuseOutsideTheirRanges) {
    struct {
        int code;
        double parameter;
        const char* typed;
        const char* shown;
        const char* message;
    } const cases[] = {
        {13, 6.9, "8.0009", "8", nullptr},
        {13, 6.9, "8.002", "6.9", "The range of symbol rate must be from 1.000 MS/s to 8.000 MS/s"},
        {13, 6.9, "0.999", "6.9", "The range of symbol rate must be from 1.000 MS/s to 8.000 MS/s"},
        {3, -5.0, "-3.45", "-3.4", nullptr},
        {3, -5.0, "-10.5", "-5", "The range of offset must be from -10 dBuV to 10 dBuV"},
        {63, 2.5, "10", "10", nullptr},
    };
    for (const auto& c : cases) {
        // The box record belongs to the fixture and would otherwise still hold the previous row's
        // message.
        m_boxes.Clear();
        CModifyPlanProgramDlg dialog;
        Fill(dialog, c.code, c.parameter);
        Drive(dialog, [&](CDialog& d) {
            Enter(d, kParameter, c.typed, kPlanProgramName);
            EXPECT_EQ(Text(d, kParameter), CString(c.shown)) << c.typed;
        });
        if (c.message)
            EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(c.message)}) << c.typed;
        else
            EXPECT_TRUE(m_boxes.Texts().empty()) << c.typed;
    }
}

TEST_F(PlanProgramDlgTest, OkOutOfRangeKeepsItOpenAndPutsThePreviousFrequencyBack) {
    CModifyPlanProgramDlg dialog;
    Fill(dialog);
    bool open = false;
    CString shown;
    Drive(dialog, [&](CDialog& d) {
        AfxTypeText(&d, kPlanProgramFrequency, "900");
        // Return acts as OK while the typed text has not yet been left; 900 is above the limit of
        // 862.
        AfxSendKey(&d, VK_RETURN);
        open = d.IsWindowCreated() != FALSE;
        shown = Text(d, kPlanProgramFrequency);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(dialog.frequencyMHz, 476.75);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, CString("The frequency value must be between 47.000 and  862.000"));
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// Stored codes open at the position of the reverse rule; one without an entry selects nothing.
TEST_F(PlanProgramDlgTest, StoredCodesOpenByTheReverseRule) {
    struct {
        int code;
        int position;
        bool parameterShown;
    } const cases[] = {
        {0, 0, false}, {3, 3, true}, {11, 4, true}, {24, 17, true}, {40, 18, true}, {41, 19, true}, {63, 20, true},
        {0x8B, -1, true},  // bit 7 set: position 139, no entry; its low seven bits take a symbol rate
    };
    for (const auto& c : cases) {
        CModifyPlanProgramDlg dialog;
        // 2.0 lies inside both parameter ranges, so OK raises no range message whichever one the
        // code takes.
        Fill(dialog, c.code, 2.0);
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Combo(d, kType).GetCurSel(), c.position) << c.code;
            EXPECT_EQ(Shown(d, kParameter), c.parameterShown) << c.code;
            AfxClickDlgButton(&d, IDOK);
        });
        // Selecting the entry at opening must not count as a choice by the user.
        EXPECT_FALSE(dialog.typePicked);
    }
}

}  // namespace
