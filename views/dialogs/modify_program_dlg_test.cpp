#include "views/dialogs/modify_program_dlg.h"

#include "channels/broadcast/memory_image_test_support.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

using namespace modify_program;

class ModifyProgramDlgTest : public MemoryImageTest, public DialogDriver {
protected:
    void SetUp() override {
        folder = AddTableFolder();
        // 8 MHz apart; sound 2, PAL.
        ccir = AddTable(*folder, NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
    }
    void Fill(CModifyProgramDlg& d, int mode, int type, double mhz, double lo = 0) {
        ProgramContext& c = d.form.context;
        c.countryPlans = {ccir};
        c.countryCount = 1;
        c.terrMinMHz = 45;
        c.terrMaxMHz = 875;
        c.satMinMHz = 950;
        c.satMaxMHz = 2150;
        c.dcSupplyTexts = {"OFF", "12V", "5V", "18V", "15V", "24V"};
        ProgramValues& v = d.form.values;
        v.mode = mode;
        v.type = type;
        v.frequencyMHz = mhz;
        v.localOscMHz = lo;
        v.country = 0;
        v.channel = 0;
        v.diseqc = 2;
        v.polarisation = 3;
        v.parameter = 27.5;
        v.name = "PR. 1";
        v.programNumber = 1;
        v.maxPrograms = 99;
    }
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    CDirectory* folder = nullptr;
    CChannel_ter_std* ccir = nullptr;
};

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
    EXPECT_TRUE(dialog.form.modeTypePicked);
}

TEST_F(ModifyProgramDlgTest, OkChecksTheFrequencyAgainstTheRangePlusLo) {
    struct Case {
        int mode;
        double lo;
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {kAnTv, 0, "875", nullptr},
        {kAnTv, 0, "875.1", "The frequency value must be between     45 and     875"},
        {kQpsk, 9750, "10700", nullptr},
        {kQpsk, 9750, "11900.5", "The frequency value must be between  10700 and   11900"},
    };
    for (const Case& c : cases) {
        CModifyProgramDlg dialog;
        Fill(dialog, c.mode, 0, c.mode == kAnTv ? 471.25 : 11000, c.lo);
        boxes.Clear();
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcFrequency, c.typed);
            d.OnCommand(IDOK);  // Enter only re-reads
            EXPECT_TRUE(d.IsWindowVisible());
            d.OnCommand(kIdcOk);
            if (c.message) d.OnCommand(kIdcCancel);
        });
        EXPECT_EQ(result, c.message ? IDCANCEL : IDOK) << c.typed;
        EXPECT_EQ(boxes.Texts(), c.message ? std::vector<CString>{c.message} : std::vector<CString>{}) << c.typed;
    }
}

TEST_F(ModifyProgramDlgTest, LoAndSymbolRateChecksOnLeavingTheField) {
    CModifyProgramDlg dialog;
    Fill(dialog, kQpsk, 0, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        Enter(d, kIdcLocalOsc, "9755", kIdcName);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        Enter(d, kIdcLocalOsc, "25000", kIdcName);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "0");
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

TEST_F(ModifyProgramDlgTest, FecMemberInvertsTheLnbInsideItsBand) {
    CModifyProgramFecDlg dialog;
    Fill(dialog, kQpsk, 0, 3900, 5150);
    dialog.SetLnbOscillator(5150);
    EXPECT_EQ(dialog.IsCBandLnb(), 1);
    Drive(dialog, [&](CDialog& d) {
        AfxTypeText(&d, kIdcLocalOsc, "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        d.OnCommand(kIdcOk);
    });
    EXPECT_EQ(dialog.IsCBandLnb(), 0);
}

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

}  // namespace
