// The "Modify Program" members with model-dependent lists: the cable and terrestrial form with a
// tilt channel (IDD 235), the one with the satellite modes (IDD 256), the form with a service
// identifier (IDD 238) and the terrestrial-satellite form (IDD 233), driven headless by control id.
#include <memory>

#include "views/dialogs/dialogs_test_support.h"
#include "views/dialogs/modify_program_dlg.h"
#include "views/dialogs/modify_program_test_support.h"

namespace {

using namespace modify_program;

// Each test follows one path: Fill hands a dialog its context and values, the test changes single
// fields, Drive runs the lambda on the open dialog, and form.Result() shows what the opener would
// get back. Choices go through control ids, so the handlers run as they do for a user. Fields set
// between Fill and Drive count as what the opener handed in; what the lambda does counts as the
// user's work.
class ModifyProgramMembersTest : public MemoryImageTest, public DialogDriver {
protected:
    // The order in which Fill lends the two tables makes them countries 0 (PAL, three channels)
    // and 1 (SECAM, two channels). The AN.TV. cases rely on that numbering, so a table added in
    // front would shift their expected standards.
    void SetUp() override {
        CDirectory* folder = AddTableFolder();
        // 8 MHz apart; sound 2, colour 1: PAL.
        ccir = AddTable(*folder, NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
        // Sound 3, colour 2: SECAM.
        oirt = AddTable(*folder, NewChannelTable("OIRT", 1, {{"R21", 471.25}, {"R22", 479.25}}, 3, 1, 2));
    }
    // Leaves the dialog ready to open on country 0. Tests that need another country, carrier index
    // or tilt overwrite those fields afterwards, because HandIn would otherwise replace them.
    void Fill(CModifyProgramDlg& d, int model, int mode, int type, double mhz, double lo = 0) {
        LendContext(d.form.context, {ccir, oirt});
        d.SetModelCode(model);
        HandIn(d.form.values, mode, type, mhz, lo, "PR1");
        // ProgramValues starts these fields at -1, which means no selection. Zero gives the three
        // lists a first entry to open on, and for the tilt that entry is DISABLE.
        d.form.values.diseqc = 0;
        d.form.values.polarisation = 0;
        d.form.values.tilt = 0;
        // Sets the C-band state from the LO before the dialog opens: 5150 lies in the 5000 to 6000
        // MHz band, 9750 and 0 do not. Without it a programme at 3900 MHz would be judged as one
        // above its LO.
        d.SetLnbOscillator(lo);
    }
    // The member's dialog by its IDD.
    static std::unique_ptr<CModifyProgramDlg> Member(int idd) {
        // Any IDD other than 235, 256 and 238 gives the 233 dialog, so a case for a further form
        // needs its own label here, or it would run against the wrong one.
        switch (idd) {
            case 235: return std::make_unique<CModifyProgramTiltDlg>();
            case 256: return std::make_unique<CModifyProgramTiltSatDlg>();
            case 238: return std::make_unique<CModifyProgramIsiDlg>();
            default: return std::make_unique<CModifyProgramTerSatDlg>();
        }
    }
    // The control must exist on the form, as the pointer is used at once. For controls a form
    // lacks altogether, such as tilt and ISI on 233, the tests compare GetDlgItem with nullptr
    // instead.
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static int EntryCount(CDialog& d, int id) { return Combo(d, id).GetCount(); }
    static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Returns an empty text when nothing is selected, so a comparison with "" checks for no
    // selection without reading an entry at -1.
    static CString Selected(CDialog& d, int id) {
        CString text;
        if (Combo(d, id).GetCurSel() >= 0) Combo(d, id).GetLBText(Combo(d, id).GetCurSel(), text);
        return text;
    }
    // The form's OK button has id 1004, not IDOK. IDOK is what Enter sends, and that just reads
    // the fields again, so sending it here would leave the dialog open.
    static void Ok(CDialog& d) { d.OnCommand(kIdcOk); }
    static void Cancel(CDialog& d) { d.OnCommand(kIdcCancel); }
    // Chooses the Mode entry of the text given.
    static void ChooseMode(CDialog& d, const char* name) {
        // Looks the entry up by its text, because a mode's position changes with the model: VSB is
        // at position 3 on 235 with model 82 but at position 7 on 256 with model 65.
        const std::vector<CString> modes = Entries(d, kIdcMode);
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i] == name) return Choose(d, kIdcMode, static_cast<int>(i));
        // Records a failure without ending the test, so the lambda runs on in the old mode and
        // later expectations may fail as a consequence. Read this message first.
        ADD_FAILURE() << "no mode " << name;
    }

    CChannel_ter_std* ccir = nullptr;
    CChannel_ter_std* oirt = nullptr;
};

// A named empty list is needed because a bare {} cannot stand as an operand of the conditional
// operator in the expectations below.
const std::vector<CString> kNoTexts;

// The Mode lists by model as one table, with the Tilt Channel list of the models that show it.
TEST_F(ModifyProgramMembersTest, ModeListsByModel) {
    // The model picks the Mode list and decides on the tilt separately: models 22 and 74 share the
    // same four modes on 235, yet the Tilt list shows on 74 alone of the two.
    struct Case {
        int idd, model;
        std::vector<CString> modes;
        bool tiltShown;
    } cases[] = {
        {235, 22, {"AN.TV.", "QAM", "COFDM", "RADIO"}, false},
        {235, 39, {"AN.TV.", "QAM", "RADIO", "VSB", "DOCSIS", "DISABLE"}, true},
        {235, 56, {"AN.TV.", "QAM", "RADIO"}, true},
        {235, 82, {"AN.TV.", "QAM", "RADIO", "VSB"}, true},
        {235, 30, {"AN.TV.", "QAM", "COFDM", "RADIO"}, false},
        {235, 74, {"AN.TV.", "QAM", "COFDM", "RADIO"}, true},
        {256, 100, {"AN.SAT", "QPSK"}, false},
        {256, 37, {"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "RADIO", "DAB"}, true},
        {256, 65, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB", "VSB"}, true},
        {256, 68, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB", "DTMB"}, true},
        {256, 80, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB", "ISDBT"}, true},
        {256, 200, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB"}, true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CModifyProgramDlg> member = Member(c.idd);
        CModifyProgramDlg& dialog = *member;
        // QPSK switches the tilt off.
        Fill(dialog, c.model, c.model == 100 ? kQpsk : kQam, 0, 479.25);
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Entries(d, kIdcMode), c.modes) << c.idd << " on " << c.model;
            EXPECT_EQ(Shown(d, kIdcTilt), c.tiltShown) << c.idd << " on " << c.model;
            EXPECT_EQ(Shown(d, kIdcTiltLabel), c.tiltShown) << c.idd << " on " << c.model;
            // Expected on each row, the ones with a hidden tilt included: the list is filled
            // whatever the model, and the model decides just whether it is seen.
            EXPECT_EQ(Entries(d, kIdcTilt), (std::vector<CString>{"DISABLE", "ENABLE"}));
            Cancel(d);
        });
    }
}

// Entry values are the modes: DOCSIS 9, DISABLE 10, and on 256 the mode numbers on any model.
TEST_F(ModifyProgramMembersTest, ModeEntriesCarryTheirModes) {
    // Position and value differ in these rows. On 235 with model 39 DOCSIS is at position 4 but
    // stands for mode 9, and on 256 with model 200 QPSK is at position 3 but stands for mode 4.
    // Code that took the position as the mode would fail here.
    struct Case {
        int idd, model;
        const char* name;
        int mode;
    } cases[] = {
        {235, 39, "DOCSIS", kDocsis}, {235, 39, "DISABLE", kDisable}, {235, 82, "VSB", kVsb},
        {256, 200, "QPSK", kQpsk},    {256, 200, "DAB", kDab},        {256, 68, "DTMB", kDtmb},
        {256, 80, "ISDBT", kIsdbt},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CModifyProgramDlg> member = Member(c.idd);
        CModifyProgramDlg& dialog = *member;
        Fill(dialog, c.model, kQam, 0, 479.25);
        Drive(dialog, [&](CDialog& d) {
            ChooseMode(d, c.name);
            Ok(d);
        });
        EXPECT_EQ(dialog.form.Result().mode, c.mode) << c.name;
        // Choosing from the list must set this flag, since it tells the opener to encode the
        // standard from mode and type instead of keeping the programme's old code.
        EXPECT_TRUE(dialog.form.modeTypePicked);
    }
    // Model 200 lays QPSK out as QPSK: the satellite fields and its own Type list.
    CModifyProgramTiltSatDlg dialog;
    // Model 200 is a telling one: QPSK sits at list position 3, and 3 as a mode value is AN.SAT. A
    // layout made from the position would hide the Type list and the symbol rate that are expected
    // below.
    Fill(dialog, 200, kAnTv, 3, 479.25);
    Drive(dialog, [&](CDialog& d) {
        ChooseMode(d, "QPSK");
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"DVB", "DSS"}));
        EXPECT_TRUE(Shown(d, kIdcLocalOsc));
        EXPECT_TRUE(Shown(d, kIdcDiseqc));
        EXPECT_FALSE(Shown(d, kIdcChannel));
        EXPECT_EQ(Text(d, kIdcParameterLabel), "Sym. Rate [MS/s]");
        Cancel(d);
    });
}

// On model 82 a programme of a mode the list does not offer opens on the VSB entry; elsewhere
// nothing is selected and the mode stays.
TEST_F(ModifyProgramMembersTest, AModeNotOfferedSelectsVsbOnlyOn82) {
    // Neither list has COFDM. The rule of ModeListRow selects the entry at `searched` when the
    // mode is not found: on 82 that is position 3, VSB, while the list of 56 ends after three
    // entries and so leaves nothing selected.
    for (int model : {82, 56}) {
        CModifyProgramTiltDlg dialog;
        Fill(dialog, model, kCofdm, 0, 482.0);
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Selected(d, kIdcMode), model == 82 ? "VSB" : "") << model;
            Ok(d);
        });
        // OK without any choice reads the Mode list. On 82 the selected VSB replaces the mode
        // handed in; on 56 there is no selection to take, so COFDM must come through unchanged.
        EXPECT_EQ(dialog.form.Result().mode, model == 82 ? kVsb : kCofdm) << model;
    }
}

// "DVB" ends the COFDM list by the model the application works for.
TEST_F(ModifyProgramMembersTest, DvbInCofdmByTheApplicationModel) {
    // The plan's model and the application's model vary independently: the same plan model 74 has
    // the entry under application 74 and lacks it under 76. Deriving one from the other would
    // break the second row.
    struct Case {
        int idd, model, application;
        bool dvb;
    } cases[] = {
        {235, 74, 74, true}, {235, 74, 76, false}, {256, 37, 55, true}, {256, 37, 37, false}, {256, 37, 99, true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CModifyProgramDlg> member = Member(c.idd);
        CModifyProgramDlg& dialog = *member;
        // Type 6 is the seventh entry, which is DVB when present. With six entries, positions 0 to
        // 5, it points past the end and the form falls back to position 0, "QPSK 2K".
        Fill(dialog, c.model, kCofdm, 6, 482.0);
        dialog.form.context.applicationModel = c.application;
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(EntryCount(d, kIdcType), c.dvb ? 7 : 6) << c.idd << " " << c.application;
            EXPECT_EQ(Selected(d, kIdcType), c.dvb ? "DVB" : "QPSK 2K") << c.idd << " " << c.application;
            Ok(d);
        });
        // The fallback is not just a display matter: after OK the programme really carries type 0
        // where the list had no DVB entry.
        EXPECT_EQ(dialog.form.Result().type, c.dvb ? 6 : 0);
    }
}

// Checks that the limit asks two things: whether the instrument is one of the limited ones, and
// whether this programme would add a new tilt channel. The plan model stays at 76 throughout, so a
// difference between the rows can come from the instrument or the old flag alone.
TEST_F(ModifyProgramMembersTest, TiltLimitOfTheEightChannelInstruments) {
    struct Case {
        int instrument;
        int wasSet;
        int tilt;  // after ENABLE
        bool refused;
    } cases[] = {
        {76, 0, 0, true},
        {76, 1, 1, false},
        {74, 0, 0, true},
        {39, 0, 1, false},
    };
    for (const Case& c : cases) {
        CModifyProgramTiltDlg dialog;
        Fill(dialog, 76, kQam, 0, 479.25);
        dialog.form.values.tilt = c.wasSet;
        dialog.form.context.tiltWasSet = c.wasSet;
        // The plan is exactly full. A programme whose flag was already set is one of these eight,
        // so enabling it adds nothing and passes; one whose flag was clear would be the ninth and
        // is put back to DISABLE with a message.
        dialog.form.context.tiltCount = 8;
        dialog.form.context.instrumentModel = c.instrument;
        // The list of message boxes belongs to the fixture and outlives one pass of the loop.
        // Without clearing it, a refusal from an earlier row would show up in the next row's
        // comparison.
        boxes.Clear();
        Drive(dialog, [&](CDialog& d) {
            Choose(d, kIdcTilt, 1);
            EXPECT_EQ(Selected(d, kIdcTilt), c.tilt ? "ENABLE" : "DISABLE") << c.instrument;
            Ok(d);
        });
        EXPECT_EQ(dialog.form.Result().tilt, c.tilt) << c.instrument;
        EXPECT_EQ(boxes.Texts(), c.refused ? std::vector<CString>{"Maximum number of Tilt channels is 8!"} : kNoTexts);
    }
}

TEST_F(ModifyProgramMembersTest, DisableShowsModeChannelAndFrequencyOnly) {
    CModifyProgramTiltDlg dialog;
    Fill(dialog, 39, kQam, 0, 479.25);
    // Starts enabled so that the 0 expected at the end proves a change: entering DISABLE must
    // clear the tilt value and not merely hide its list.
    dialog.form.values.tilt = 1;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_TRUE(Shown(d, kIdcTilt));
        ChooseMode(d, "DISABLE");
        for (int id : {kIdcMode, kIdcChannel, kIdcFrequency}) EXPECT_TRUE(Shown(d, id)) << id;
        for (int id : {kIdcType, kIdcTypeLabel, kIdcCountry, kIdcCountryLabel, kIdcParameter, kIdcParameterList,
                       kIdcTilt, kIdcTiltLabel, kIdcLocalOsc, kIdcName, kIdcPolarisation, kIdcDiseqc})
            EXPECT_FALSE(Shown(d, id)) << id;
        Ok(d);
    });
    EXPECT_EQ(dialog.form.Result().tilt, 0);
    EXPECT_EQ(dialog.form.Result().mode, kDisable);
}

// Walks through the three ways a rate can behave: fixed by the type (64 and 256 QAM B on model
// 39), fixed by the mode (VSB), and free but checked when the field is left.
TEST_F(ModifyProgramMembersTest, FixedSymbolRates) {
    CModifyProgramTiltDlg dialog;
    // The rate handed in is replaced by 5.057 on opening already, so the fixed rate is applied by
    // the layout and does not wait for a choice in the Type list.
    Fill(dialog, 39, kQam, 5, 479.25);  // 64 QAM B
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Selected(d, kIdcType), "64 QAM B");
        EXPECT_EQ(Text(d, kIdcParameter), "5.057");
        EXPECT_FALSE(Enabled(d, kIdcParameter));
        Choose(d, kIdcType, 6);
        EXPECT_EQ(Text(d, kIdcParameter), "5.361");
        EXPECT_FALSE(Enabled(d, kIdcParameter));
        Choose(d, kIdcType, 0);  // 16 QAM A
        EXPECT_TRUE(Enabled(d, kIdcParameter));
        // 8.5 is above the QAM limit of 8, so leaving the field reports the range and puts the
        // minimum, 1, in its place. The rejected number is not kept.
        Enter(d, kIdcParameter, "8.5", kIdcFrequency);
        EXPECT_EQ(Text(d, kIdcParameter), "1");
        // The rate is cut after three decimals, not rounded: 6.8756 becomes 6.875, where rounding
        // would give 6.876. No message appears, as the value is within range.
        Enter(d, kIdcParameter, "6.8756", kIdcFrequency);
        EXPECT_EQ(Text(d, kIdcParameter), "6.875");
        ChooseMode(d, "VSB");
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"8VSB"}));
        EXPECT_EQ(Text(d, kIdcParameter), "5.381");
        EXPECT_FALSE(Enabled(d, kIdcParameter));
        ChooseMode(d, "DOCSIS");  // a first visit on 64 QAM B's neighbour: type 0
        EXPECT_TRUE(Enabled(d, kIdcParameter));
        // The fixed rate goes by the type in DOCSIS as well as in QAM: position 5 sets 5.057 in
        // both modes.
        Choose(d, kIdcType, 5);
        EXPECT_EQ(Text(d, kIdcParameter), "5.057");
        Ok(d);
    });
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"The Symbol Rate value must be between 1.000000 and 8.000000 MS/s"});
    EXPECT_EQ(dialog.form.Result().parameter, 5.057);

    // The same position 5 under model 82 is "64 QAM J83" and has no fixed rate, so the edit stays
    // open and the 27.5 handed in stands. The fixing depends on the model, not on the position
    // alone.
    CModifyProgramTiltDlg cable;
    Fill(cable, 82, kQam, 5, 479.25);
    Drive(cable, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"16 QAM DVB-C", "32 QAM DVB-C", "64 QAM DVB-C", "128 QAM DVB-C",
                                                              "256 QAM DVB-C", "64 QAM J83", "256 QAM J83"}));
        EXPECT_TRUE(Enabled(d, kIdcParameter));
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        ChooseMode(d, "VSB");
        EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"8VSB", "16VSB"}));
        EXPECT_EQ(Text(d, kIdcParameter), "5.381");
        EXPECT_FALSE(Enabled(d, kIdcParameter));
        // The locked edit belongs to VSB. Going back to QAM has to unlock it, or the user could no
        // longer change the rate for the rest of the dialog.
        ChooseMode(d, "QAM");
        EXPECT_TRUE(Enabled(d, kIdcParameter));
        Cancel(d);
    });
}

// The upper limit itself is accepted and the next tenth is refused. The LO of 9750 is handed in on
// purpose: if it entered the check, 875 would no longer be accepted.
TEST_F(ModifyProgramMembersTest, TiltMemberChecksTheFrequencyWithoutTheLo) {
    for (const char* typed : {"875", "875.1"}) {
        CModifyProgramTiltDlg dialog;
        Fill(dialog, 39, kQam, 0, 479.25, 9750);
        boxes.Clear();
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcFrequency, typed);
            Ok(d);
            // A refused OK leaves the dialog open, so it has to be cancelled for Drive to return.
            // That makes the return value tell the two outcomes apart: IDOK when accepted,
            // IDCANCEL when refused.
            if (d.IsWindowVisible()) Cancel(d);
        });
        const bool passes = CString(typed) == "875";
        EXPECT_EQ(result, passes ? IDOK : IDCANCEL) << typed;
        // The spaces are part of the format: the lower limit is padded to six characters and the
        // upper to seven, each after one space. So 45 follows five spaces, and so does 875.
        EXPECT_EQ(boxes.Texts(), passes ? kNoTexts : std::vector<CString>{"The frequency value must be between     45 and     875"});
    }
}

// Models 22, 30 and 36 list the country's one standard and hand back its code; the TILT models
// list the three; the four carriers keep a SECAM programme's 6.5 MHz entry.
TEST_F(ModifyProgramMembersTest, AnalogueStandardsAndCarriers) {
    // The type goes in as a standard code (0 NTSC, 3 PAL, 4 SECAM) but comes back in two forms.
    // Models 22 and 36 return the code, while 39 and 76 return the list position, so PAL goes in
    // as 3 and comes back as 1 on model 39.
    struct Case {
        int model;
        int country;
        int type;  // the standard code handed in
        std::vector<CString> types;
        bool typeShown;
        int typeBack;
    } cases[] = {
        {22, 0, 3, {"PAL"}, false, 3},
        {22, 1, 4, {"SECAM"}, false, 4},
        {36, 1, 3, {"SECAM"}, false, 4},  // the country decides
        {39, 0, 3, {"NTSC", "PAL", "SECAM"}, true, 1},
        {39, 1, 4, {"NTSC", "PAL", "SECAM"}, true, 2},
        {76, 0, 0, {"NTSC", "PAL", "SECAM"}, false, 0},
    };
    for (const Case& c : cases) {
        CModifyProgramTiltDlg dialog;
        Fill(dialog, c.model, kAnTv, c.type, 471.25);
        dialog.form.values.country = c.country;
        // Carrier index 3 is the 6.500 entry. It must survive even where the country replaces the
        // standard, as on model 36, because carrier and standard are separate values.
        dialog.form.values.parameterIndex = 3;
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Entries(d, kIdcType), c.types) << c.model;
            EXPECT_EQ(Shown(d, kIdcType), c.typeShown) << c.model;
            EXPECT_EQ(Entries(d, kIdcParameterList), (std::vector<CString>{"4.500 ", "5.500 ", "6.000 ", "6.500 "}));
            EXPECT_EQ(Selected(d, kIdcParameterList), "6.500 ") << c.model;
            Ok(d);
        });
        EXPECT_EQ(dialog.form.Result().type, c.typeBack) << c.model;
        EXPECT_EQ(dialog.form.Result().parameterIndex, 3) << c.model;
    }
}

// The frequency a chosen channel gives depends on plan format and mode together. On the new plan
// the second channel reads 482 in AN.TV. and FM, and 484.5 in COFDM and DTMB, 2.5 MHz higher. On
// the older plan it is the raster plus the offset, so the equal 482 there is reached in another
// way.
TEST_F(ModifyProgramMembersTest, ChannelChoiceByPlanFormat) {
    struct Case {
        int idd;
        int mode;
        bool newFormat;
        const char* frequency;
    } cases[] = {
        {235, kCofdm, true, "484.5"},   // the channel's centre
        {235, kCofdm, false, "482"},    // 479.25 + 2.75
        {235, kAnTv, true, "482"},
        {235, kQam, false, "482"},
        {256, kCofdm, true, "484.5"},
        {256, kCofdm, false, "482"},
        {256, kFmRadio, true, "482"},
        {256, kDtmb, true, "484.5"},
        {238, kCofdm, true, "484.5"},
        {238, kCofdm, false, "482"},
        {238, kAnTv, true, "482"},
        {233, kCofdm, true, "484.5"},
        {233, kCofdm, false, "482"},
        {233, kFmRadio, true, "482"},
    };
    for (const Case& c : cases) {
        // The context holds plain pointers to the plans. Declared ahead of the dialog, the plan is
        // destroyed after it, so the form never looks at a deleted plan.
        auto newPlan = NewFormatPlan(28);
        const std::unique_ptr<CModifyProgramDlg> member = Member(c.idd);
        CModifyProgramDlg& dialog = *member;
        // Picks a model whose Mode list offers the mode under test, for instance 68 for DTMB and
        // 37 for COFDM on 256. Otherwise the form could open with no mode selected.
        const int model = c.mode == kDtmb ? 68 : c.idd == 235 ? 22 : c.idd == 256 ? 37 : 28;
        // 474 lies on neither plan's second channel, so the expected text can come from the choice
        // alone. Form 256 also gets an LO of 9750, which must not enter a terrestrial channel's
        // frequency.
        Fill(dialog, model, c.mode, 0, 474.0, c.idd == 256 ? 9750 : 0);
        if (c.newFormat) dialog.form.context.countryPlans = {newPlan.get()};
        // Has to match the plans lent: the new-format rows replace the list by a single plan, and
        // a larger count would reach past its end.
        dialog.form.context.countryCount = 1;
        Drive(dialog, [&](CDialog& d) {
            Choose(d, kIdcChannel, 1);
            EXPECT_EQ(Text(d, kIdcFrequency), c.frequency) << c.idd << " mode " << c.mode << " new " << c.newFormat;
            Cancel(d);
        });
    }
}

TEST_F(ModifyProgramMembersTest, SatelliteOnlyModelHasNoChannels) {
    CModifyProgramTiltSatDlg dialog;
    Fill(dialog, 100, kQpsk, 0, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Entries(d, kIdcMode), (std::vector<CString>{"AN.SAT", "QPSK"}));
        EXPECT_EQ(Entries(d, kIdcChannel), kNoTexts);
        EXPECT_EQ(Entries(d, kIdcCountry), kNoTexts);
        // Sends the change notice for a list that has no entries. The handler has no channel to
        // look up then, and must leave the frequency at 11000.
        d.OnCommand(kIdcChannel, CBN_SELCHANGE);
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        ChooseMode(d, "AN.SAT");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        Ok(d);
    });
    EXPECT_EQ(dialog.form.Result().frequencyMHz, 11000);
}

// On 80 the DiSEqC list is the layer list in ISDBT; the satellite modes keep "c" and "d".
TEST_F(ModifyProgramMembersTest, LayerListOnTheIsdbtModels) {
    CModifyProgramTiltSatDlg dialog;
    Fill(dialog, 80, kQpsk, 0, 11000, 9750);
    // Position 4 is "  d ", which the three-entry layer list does not have. That makes it a good
    // probe for mixing up the DiSEqC value and the layer.
    dialog.form.values.diseqc = 4;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcDiseqcLabel), "DiSEqC");
        EXPECT_EQ(Entries(d, kIdcDiseqc), (std::vector<CString>{"NONE", "  a ", "  b ", "  c ", "  d "}));
        EXPECT_EQ(Selected(d, kIdcDiseqc), "  d ");
        ChooseMode(d, "QAM");
        EXPECT_FALSE(Shown(d, kIdcDiseqc));
        ChooseMode(d, "QPSK");
        EXPECT_EQ(Selected(d, kIdcDiseqc), "  d ") << "survives QPSK -> QAM -> QPSK";
        ChooseMode(d, "ISDBT");
        EXPECT_TRUE(Shown(d, kIdcDiseqc));
        EXPECT_EQ(Text(d, kIdcDiseqcLabel), "Layer");
        EXPECT_EQ(Entries(d, kIdcDiseqc), (std::vector<CString>{"  A ", "  B ", "  C "}));
        // A first ISDBT visit starts at the first layer. The satellite position 4 is not carried
        // over, as it would lie past the end of the three layers.
        EXPECT_EQ(Selected(d, kIdcDiseqc), "  A ");
        Choose(d, kIdcDiseqc, 2);
        EXPECT_EQ(Entries(d, kIdcParameterList), (std::vector<CString>{"6", "7", "8"}));
        Ok(d);
    });
    // In ISDBT the same field hands back the layer: 2 stands for "  C ". What it means therefore
    // depends on the mode returned beside it.
    EXPECT_EQ(dialog.form.Result().diseqc, 2);
    EXPECT_EQ(dialog.form.Result().mode, kIsdbt);
}

// Both bands are one range of intermediate frequency, 950 to 2150 MHz, seen from two LOs. Above an
// LO of 9750 that gives 10700 to 11900; below the C-band LO of 5150 it gives 5150 - 2150 = 3000 to
// 5150 - 950 = 4200.
TEST_F(ModifyProgramMembersTest, SatelliteBandsAndTheCBand) {
    struct Case {
        double lo;
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {9750, "11000", nullptr},
        {9750, "12000", "The frequency value must be between  10700 and   11900"},
        {5150, "4000", nullptr},
        {5150, "4200.5", "The frequency value must be between   3000 and    4200"},
    };
    for (const Case& c : cases) {
        CModifyProgramTiltSatDlg dialog;
        // Opens each LO on a frequency valid for it, both with an intermediate frequency of 1250:
        // 11000 - 9750 and 5150 - 3900. A refusal is then due to the typed number alone.
        Fill(dialog, 37, kQpsk, 0, c.lo == 9750 ? 11000 : 3900, c.lo);
        boxes.Clear();
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            AfxTypeText(&d, kIdcFrequency, c.typed);
            Ok(d);
            if (d.IsWindowVisible()) Cancel(d);
        });
        EXPECT_EQ(result, c.message ? IDCANCEL : IDOK) << c.typed;
        EXPECT_EQ(boxes.Texts(), c.message ? std::vector<CString>{c.message} : kNoTexts) << c.typed;
    }

    CModifyProgramTiltSatDlg dialog;
    Fill(dialog, 37, kQpsk, 0, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        // Typing a new LO keeps the intermediate frequency and moves the programme: 11000 - 9750 =
        // 1250, and 5150 - 1250 = 3900, as the C band subtracts. Typing 9750 again adds the 1250
        // back and gives 11000.
        AfxTypeText(&d, kIdcLocalOsc, "5150");
        EXPECT_EQ(Text(d, kIdcFrequency), "3900");
        EXPECT_EQ(dialog.IsCBandLnb(), 1);
        AfxTypeText(&d, kIdcLocalOsc, "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        EXPECT_EQ(dialog.IsCBandLnb(), 0);
        Ok(d);
    });
}

// 25000 exceeds both limits, so the two models differ only in the limit their message names. The
// rejected LO falls back to 0, the lower end of the range.
TEST_F(ModifyProgramMembersTest, LoLimitByModel) {
    for (int model : {65, 37}) {
        CModifyProgramTiltSatDlg dialog;
        Fill(dialog, model, kQpsk, 0, 11000, 9750);
        boxes.Clear();
        Drive(dialog, [&](CDialog& d) {
            Enter(d, kIdcLocalOsc, "25000", kIdcName);
            EXPECT_EQ(Text(d, kIdcLocalOsc), "0");
            Cancel(d);
        });
        const CString limit = model == 65 ? "22000.000000" : "20000.000000";
        EXPECT_EQ(boxes.Texts(),
                  std::vector<CString>{"The local oscillator frequency value must be between 0.000000 and  " + limit})
            << model;
    }
}

TEST_F(ModifyProgramMembersTest, AnSatKeepsTheIntermediateFrequencyAboveTheMinimum) {
    CModifyProgramTiltSatDlg dialog;
    // 10000 - 9750 is an intermediate frequency of just 250, below the satellite minimum of 950.
    // The form lifts the frequency to 9750 + 950 = 10700 as it opens, and OK then passes.
    Fill(dialog, 37, kAnSat, 0, 10000, 9750);
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcFrequency), "10700");
        for (int id : {kIdcType, kIdcParameter, kIdcParameterList, kIdcTilt}) EXPECT_FALSE(Shown(d, id)) << id;
        Ok(d);
    });
}

// The FM/AM models: each carrier with its modulation, 6.5 MHz once more as AM, the Type list
// hidden; a SECAM programme's 6.5 MHz is the AM entry.
TEST_F(ModifyProgramMembersTest, SoundModulationCarriers) {
    // The type goes in as a standard code and comes back as a position, 0 for FM and 1 for AM. On
    // model 37 a SECAM programme (4) with carrier 3 comes back as AM with carrier 4, the extra
    // entry. Model 200 has no such entry, so the carrier stays at 3 while the type still becomes
    // AM.
    struct Case {
        int model, country, type, index;
        const char* carrier;
        int typeBack, indexBack;
    } cases[] = {
        {37, 1, 4, 3, "6.500   AM", 1, 4},
        {37, 0, 3, 1, "5.500   FM", 0, 1},
        {37, 0, -1, -1, "4.500   FM", 0, 0},
        {200, 1, 4, 3, "6.500 ", 1, 3},  // no AM entry: the four bare carriers
    };
    for (const Case& c : cases) {
        CModifyProgramTiltSatDlg dialog;
        Fill(dialog, c.model, kAnTv, c.type, 471.25);
        dialog.form.values.country = c.country;
        dialog.form.values.parameterIndex = c.index;
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Selected(d, kIdcParameterList), c.carrier) << c.model;
            EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"FM", "AM"}));
            EXPECT_EQ(Shown(d, kIdcType), c.model == 200) << c.model;
            EXPECT_EQ(EntryCount(d, kIdcParameterList), c.model == 200 ? 4 : 5);
            Ok(d);
        });
        EXPECT_EQ(dialog.form.Result().type, c.typeBack) << c.carrier;
        EXPECT_EQ(dialog.form.Result().parameterIndex, c.indexBack) << c.carrier;
    }
}

// Follows one set of satellite values out to QAM and back. QAM must show none of them, and the
// return to QPSK must bring back LO, frequency, rate, type, polarisation and DiSEqC together from
// the memory of that mode.
TEST_F(ModifyProgramMembersTest, ModeMemoryAndSymbolRate) {
    CModifyProgramTiltSatDlg dialog;
    Fill(dialog, 37, kQpsk, 1, 11000, 9750);
    dialog.form.values.polarisation = 5;
    dialog.form.values.diseqc = 3;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Selected(d, kIdcPolarisation), "RHCP (12V)");
        ChooseMode(d, "QAM");
        // The LO is really set to 0 on a first terrestrial visit, not just hidden; the 9750 read
        // after the return therefore comes from the QPSK memory and not from a field left as it
        // was.
        EXPECT_EQ(Text(d, kIdcLocalOsc), "0");
        EXPECT_FALSE(Shown(d, kIdcLocalOsc));
        EXPECT_TRUE(Shown(d, kIdcName));
        ChooseMode(d, "QPSK");
        EXPECT_EQ(Text(d, kIdcLocalOsc), "9750");
        EXPECT_EQ(Text(d, kIdcFrequency), "11000");
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        EXPECT_EQ(Selected(d, kIdcType), "DSS");
        EXPECT_EQ(Selected(d, kIdcPolarisation), "RHCP (12V)");
        EXPECT_EQ(Selected(d, kIdcDiseqc), "  c ");
        // The upper limit depends on the mode: QPSK allows 45 where QAM on form 235 stops at 8. As
        // there, a number out of range is replaced by 1.
        Enter(d, kIdcParameter, "46", kIdcName);
        EXPECT_EQ(Text(d, kIdcParameter), "1");
        Enter(d, kIdcParameter, "27.5004", kIdcName);
        EXPECT_EQ(Text(d, kIdcParameter), "27.5");
        Cancel(d);
    });
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"The Symbol Rate value must be between 1.000000 and 45.000000 MS/s"});

    // On this form VSB presets the rate on a first visit but leaves the edit open, unlike form
    // 235, where the same 5.381 is locked.
    CModifyProgramTiltSatDlg vsb;
    Fill(vsb, 65, kQam, 0, 479.25);
    Drive(vsb, [&](CDialog& d) {
        ChooseMode(d, "VSB");
        EXPECT_EQ(Text(d, kIdcParameter), "5.381") << "a first VSB visit";
        EXPECT_TRUE(Enabled(d, kIdcParameter));
        Cancel(d);
    });
}

// Goes into each mode twice, with RADIO in between, to show that the list comes back after it was
// hidden and that the second visit switches the tilt off again. The programme starts with ENABLE,
// so the 0 handed back is a real change.
TEST_F(ModifyProgramMembersTest, TiltOffInTheSatelliteModesDtmbAndIsdbt) {
    struct Case {
        int model;
        const char* mode;
    } cases[] = {{68, "AN.SAT"}, {68, "QPSK"}, {68, "DTMB"}, {80, "ISDBT"}};
    for (const Case& c : cases) {
        CModifyProgramTiltSatDlg dialog;
        Fill(dialog, c.model, kQam, 0, 479.25);
        dialog.form.values.tilt = 1;
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Selected(d, kIdcTilt), "ENABLE");
            ChooseMode(d, c.mode);
            EXPECT_FALSE(Shown(d, kIdcTilt)) << c.mode;
            EXPECT_FALSE(Shown(d, kIdcTiltLabel)) << c.mode;
            ChooseMode(d, "RADIO");
            EXPECT_TRUE(Shown(d, kIdcTilt)) << c.mode;
            ChooseMode(d, c.mode);
            Ok(d);
        });
        EXPECT_EQ(dialog.form.Result().tilt, 0) << c.mode;
    }
}

TEST_F(ModifyProgramMembersTest, TiltSatNameStopsAtTheEightCharactersTheProgrammeKeeps) {
    CModifyProgramTiltSatDlg dialog;
    Fill(dialog, 37, kQam, 0, 479.25);
    Drive(dialog, [&](CDialog& d) {
        // Nine letters, one more than fits: the last one must be dropped without a message, and OK
        // still goes through.
        AfxTypeText(&d, kIdcName, "ABCDEFGHI");
        Ok(d);
    });
    EXPECT_EQ(dialog.form.Result().name, "ABCDEFGH");
}

// A smoke check that each form can be laid out and drawn in a mode with its own layout rules. It
// asks that a picture is made and does not compare what is in it.
TEST_F(ModifyProgramMembersTest, Pictures) {
    CModifyProgramTiltDlg tilt;
    Fill(tilt, 39, kDocsis, 2, 479.25);
    Drive(tilt, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_235.png").IsEmpty()); });
    CModifyProgramTiltSatDlg tiltSat;
    Fill(tiltSat, 80, kIsdbt, 0, 479.25);
    Drive(tiltSat, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_256.png").IsEmpty()); });
}

// ---- 238: modes, ISI, tilt and DiSEqC by model ----

TEST_F(ModifyProgramMembersTest, IsiMemberListsByModel) {
    // Seven DiSEqC entries mean that BON and BOFF follow the usual five. The three model-dependent
    // parts are independent of each other: 31 has the long DiSEqC list without tilt, 51 has tilt
    // with the short list, and 52 has both.
    struct Case {
        int model;
        std::vector<CString> modes;
        int diseqcEntries, qamEntries;
        bool tilt;
    } cases[] = {
        {31, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB", "VSB"}, 7, 7, false},
        {32, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB", "DTMB"}, 5, 7, false},
        {51, {"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "RADIO"}, 5, 5, true},
        {28, {"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "RADIO", "DAB"}, 5, 7, false},
        {52, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "VSB"}, 7, 7, true},
    };
    for (const Case& c : cases) {
        CModifyProgramIsiDlg dialog;
        Fill(dialog, c.model, kQam, 0, 479.25);
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Entries(d, kIdcMode), c.modes) << c.model;
            EXPECT_EQ(EntryCount(d, kIdcDiseqc), c.diseqcEntries) << c.model;
            EXPECT_EQ(EntryCount(d, kIdcType), c.qamEntries) << c.model;
            EXPECT_EQ(Shown(d, kIdcTilt), c.tilt) << c.model;
            ChooseMode(d, "QPSK");
            EXPECT_FALSE(Shown(d, kIdcTilt)) << "no tilt in the satellite modes, " << c.model;
            // None of these models has the ISI list, so QPSK alone must not bring it up; it takes
            // the mode and the model together.
            EXPECT_FALSE(Shown(d, kIdcIsi)) << c.model;
            ChooseMode(d, "RADIO");
            EXPECT_EQ(Shown(d, kIdcTilt), c.tilt) << c.model;
            Cancel(d);
        });
    }
}

TEST_F(ModifyProgramMembersTest, IsiListOnModel38) {
    CModifyProgramIsiDlg dialog;
    Fill(dialog, 38, kQpsk, 0, 11000, 9750);
    dialog.form.values.isi = 200;
    dialog.form.values.polarisation = 7;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_TRUE(Shown(d, kIdcIsi));
        EXPECT_TRUE(Shown(d, kIdcIsiLabel));
        // One entry for each identifier from 0 to 255, so position and value are the same number
        // and an ISI of 200 selects the entry "200".
        EXPECT_EQ(EntryCount(d, kIdcIsi), 256);
        EXPECT_EQ(Entries(d, kIdcIsi).back(), "255");
        EXPECT_EQ(Selected(d, kIdcIsi), "200");
        EXPECT_EQ(Selected(d, kIdcPolarisation), "OFF") << "polarisation 7";
        ChooseMode(d, "AN.SAT");
        EXPECT_FALSE(Shown(d, kIdcIsi));
        ChooseMode(d, "QPSK");
        EXPECT_EQ(Selected(d, kIdcIsi), "200") << "survives QPSK -> AN.SAT -> QPSK";
        ChooseMode(d, "AN.TV.");
        EXPECT_EQ(Text(d, kIdcLocalOsc), "0") << "a first AN.TV. visit drops the satellite LO";
        Ok(d);
    });
    // The dialog is left in AN.TV. with the ISI list hidden, yet the identifier still goes back
    // unchanged. Hiding the list must not clear the value.
    EXPECT_EQ(dialog.form.Result().isi, 200);

    CModifyProgramIsiDlg outside;
    Fill(outside, 38, kQam, 0, 479.25);
    // 300 has no entry in the list. The form opens in QAM, so the fallback to 0 has to happen when
    // QPSK is laid out later, not just at opening.
    outside.form.values.isi = 300;
    Drive(outside, [&](CDialog& d) {
        ChooseMode(d, "QPSK");
        EXPECT_EQ(Selected(d, kIdcIsi), "0") << "an ISI outside 0-255";
        ChooseMode(d, "RADIO");
        Cancel(d);
    });
}

TEST_F(ModifyProgramMembersTest, IsiMemberBandsAndTheCBand) {
    struct Case {
        int mode;
        double frequency, lo;
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {kQpsk, 11000, 9750, "10700", nullptr},
        {kQpsk, 11000, 9750, "11900", nullptr},
        {kQpsk, 11000, 9750, "11900.5", "The frequency value must be between  10700 and   11900"},
        {kQpsk, 3900, 5150, "3000", nullptr},
        {kQpsk, 3900, 5150, "4200.5", "The frequency value must be between   3000 and    4200"},
        {kAnTv, 471.25, 9750, "875", nullptr},
        {kAnTv, 471.25, 9750, "44.9", "The frequency value must be between     45 and     875"},
    };
    for (const Case& c : cases) {
        CModifyProgramIsiDlg isi;
        CModifyProgramTerSatDlg terSat;
        // The casts are needed because the list in the loop must have one element type, and the
        // two dialogs' addresses are of different pointer types. Both forms share the same limits,
        // so one table serves them.
        for (CModifyProgramDlg* dialog : {static_cast<CModifyProgramDlg*>(&isi), static_cast<CModifyProgramDlg*>(&terSat)}) {
            Fill(*dialog, 38, c.mode, 0, c.frequency, c.lo);
            boxes.Clear();
            const INT_PTR result = Drive(*dialog, [&](CDialog& d) {
                AfxTypeText(&d, kIdcFrequency, c.typed);
                d.OnCommand(IDOK);  // Enter only re-reads
                EXPECT_TRUE(d.IsWindowVisible());
                Ok(d);
                if (d.IsWindowVisible()) Cancel(d);
            });
            EXPECT_EQ(result, c.message ? IDCANCEL : IDOK) << dialog->form.Member().idd << " " << c.typed;
            EXPECT_EQ(boxes.Texts(), c.message ? std::vector<CString>{c.message} : kNoTexts) << c.typed;
        }
    }

    CModifyProgramIsiDlg dialog;
    Fill(dialog, 38, kQpsk, 0, 11000, 9750);
    Drive(dialog, [&](CDialog& d) {
        AfxTypeText(&d, kIdcLocalOsc, "5150");
        EXPECT_EQ(Text(d, kIdcFrequency), "3900");
        EXPECT_EQ(dialog.IsCBandLnb(), 1);
        // Each change while typing recalculates the frequency from the raw LO: 5155 - 1250 = 3905.
        // Leaving the field then checks the LO and puts it to 5150, and the frequency has to
        // follow to 3900, or the intermediate frequency of 1250 would be lost.
        AfxTypeText(&d, kIdcLocalOsc, "5155");
        EXPECT_EQ(Text(d, kIdcFrequency), "3905");
        AfxSetFocusTo(&d, kIdcName);
        EXPECT_EQ(Text(d, kIdcLocalOsc), "5150");
        EXPECT_EQ(Text(d, kIdcFrequency), "3900");
        Ok(d);
    });
    EXPECT_EQ(dialog.IsCBandLnb(), 1);
}

TEST_F(ModifyProgramMembersTest, IsiMemberAnalogueAndFirstVisits) {
    CModifyProgramIsiDlg dialog;
    // The opening cuts the shown frequency instead of rounding it, as rounding to hundredths would
    // give 474.01. Result compares with what was shown and gives back the full 474.0099 when
    // nobody changed it, even after a trip to VSB and back.
    Fill(dialog, 31, kAnTv, 4, 474.0099);  // SECAM
    dialog.form.values.parameterIndex = 3;
    Drive(dialog, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcFrequency), "474");
        EXPECT_EQ(Selected(d, kIdcParameterList), "6.500   AM");
        EXPECT_FALSE(Shown(d, kIdcType));
        ChooseMode(d, "VSB");
        EXPECT_EQ(Text(d, kIdcParameter), "5.381") << "a first VSB visit";
        ChooseMode(d, "AN.TV.");
        Ok(d);
    });
    EXPECT_EQ(dialog.form.Result().frequencyMHz, 474.0099) << "untouched";
    EXPECT_EQ(dialog.form.Result().type, 1);
    EXPECT_EQ(dialog.form.Result().parameterIndex, 4);

    // A country whose item 0 is 3: SECAM, and position 3 (the fourth entry).
    CModifyProgramIsiDlg country;
    Fill(country, 31, kAnTv, 3, 471.25);
    // Starts on the 5.500 carrier, so that the move to position 3 can come only from the country
    // chosen below.
    country.form.values.parameterIndex = 1;
    Drive(country, [&](CDialog& d) {
        Choose(d, kIdcCountry, 1);
        EXPECT_EQ(Selected(d, kIdcParameterList), "6.500   FM");
        Ok(d);
    });
    EXPECT_EQ(country.form.Result().type, 1) << "AM: SECAM";
    EXPECT_EQ(country.form.Result().parameterIndex, 3);
}

// ---- 233: six modes on every model ----

TEST_F(ModifyProgramMembersTest, TerSatMemberLists) {
    for (int model : {21, 22, 31}) {
        CModifyProgramTerSatDlg dialog;
        // Type 6 is valid on forms with seven QAM entries but lies past the end of the five here,
        // so the form selects position 0.
        Fill(dialog, model, kQam, 6, 479.25);
        Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Entries(d, kIdcMode), (std::vector<CString>{"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "FM RADIO"}));
            EXPECT_EQ(Entries(d, kIdcType), (std::vector<CString>{"16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"}));
            EXPECT_EQ(Selected(d, kIdcType), "16 QAM") << "position 6";
            EXPECT_EQ(EntryCount(d, kIdcDiseqc), 5);
            EXPECT_EQ(d.GetDlgItem(kIdcTilt), nullptr);
            EXPECT_EQ(d.GetDlgItem(kIdcIsi), nullptr);
            ChooseMode(d, "AN.TV.");
            // The condition comes down to "not model 21": 21 names the carriers by modulation and
            // hides the Type list, while 22 and 31 show it. The carrier counts that follow split
            // the same way, five against four.
            EXPECT_EQ(Shown(d, kIdcType), model != 21 && model != 22 ? true : model == 22) << model;
            EXPECT_EQ(EntryCount(d, kIdcParameterList), model == 21 ? 5 : 4) << model;
            if (model == 21) { EXPECT_EQ(Entries(d, kIdcParameterList).back(), "6.500   AM"); }
            if (model == 22) { EXPECT_EQ(Entries(d, kIdcParameterList).back(), "6.500 "); }
            ChooseMode(d, "AN.SAT");
            for (int id : {kIdcType, kIdcParameter, kIdcParameterList}) EXPECT_FALSE(Shown(d, id)) << id;
            Cancel(d);
        });
    }
    // AN.SAT keeps the intermediate frequency at least the satellite minimum.
    CModifyProgramTerSatDlg anSat;
    Fill(anSat, 21, kAnSat, 0, 10000, 9750);
    Drive(anSat, [&](CDialog& d) {
        EXPECT_EQ(Text(d, kIdcFrequency), "10700");
        Cancel(d);
    });
}

TEST_F(ModifyProgramMembersTest, TerSatMemberLaysDabAndVsbOutWithTheSatelliteFields) {
    // This form's Mode list offers neither mode, so nothing is selected and OK hands the mode back
    // as it came. The layout is satellite, but the frequency is still checked as terrestrial:
    // 479.25 passes between 45 and 875 with an LO of 0.
    for (int mode : {kDab, kVsb}) {
        CModifyProgramTerSatDlg dialog;
        Fill(dialog, 21, mode, 0, 479.25, 0);
        const INT_PTR result = Drive(dialog, [&](CDialog& d) {
            EXPECT_EQ(Combo(d, kIdcMode).GetCurSel(), -1) << mode;
            for (int id : {kIdcLocalOsc, kIdcDiseqc, kIdcPolarisation, kIdcName}) EXPECT_TRUE(Shown(d, id)) << id;
            for (int id : {kIdcChannel, kIdcCountry}) EXPECT_FALSE(Shown(d, id)) << id;
            EXPECT_EQ(EntryCount(d, kIdcPolarisation), 7);
            Ok(d);  // 479.25: the terrestrial range
        });
        EXPECT_EQ(result, IDOK) << mode;
        EXPECT_EQ(dialog.form.Result().mode, mode);
    }
}

// A typed name stops at the eight characters the programme keeps, in a terrestrial mode too; an
// untouched one of eight goes back whole.
TEST_F(ModifyProgramMembersTest, NamesOfTheIsiAndTerSatMembersKeepEightCharacters) {
    CModifyProgramIsiDlg typed;
    Fill(typed, 38, kAnTv, 3, 471.25);
    Drive(typed, [&](CDialog& d) {
        AfxTypeText(&d, kIdcName, "ABCDEFGHI");
        Ok(d);
    });
    EXPECT_EQ(typed.form.Result().name, "ABCDEFGH");
    CModifyProgramTerSatDlg untouched;
    Fill(untouched, 21, kQpsk, 0, 11000, 9750);
    // Exactly eight characters, the longest name that fits. It guards against a limit set one too
    // low, which would cut a name the user never touched.
    untouched.form.values.name = "EIGHTCHR";
    Drive(untouched, [&](CDialog& d) { Ok(d); });
    EXPECT_EQ(untouched.form.Result().name, "EIGHTCHR");
}

TEST_F(ModifyProgramMembersTest, IsiAndTerSatPictures) {
    CModifyProgramIsiDlg isi;
    Fill(isi, 38, kQpsk, 0, 11000, 9750);
    // Any identifier from 0 to 255 would do; model 38 in QPSK is what brings the ISI list into the
    // picture.
    isi.form.values.isi = 12;
    Drive(isi, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_238.png").IsEmpty()); });
    CModifyProgramTerSatDlg terSat;
    Fill(terSat, 21, kAnTv, 3, 471.25);
    Drive(terSat, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_233.png").IsEmpty()); });
}

}  // namespace
