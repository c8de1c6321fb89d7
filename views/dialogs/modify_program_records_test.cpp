// The custom programme lists open their "Modify Program" dialogs: a programme goes record →
// dialog → record, what Add and Modify store, and an untouched OK that leaves the archive as it
// was.
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/channel_custom_zw.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/custom_plan_test_support.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "views/dialogs/dialogs_test_support.h"
#include "views/dialogs/modify_program_form.h"

namespace {

using namespace modify_program;

// Runs the plans' EditRecord and InsertRecord against a fake instrument, scripted message boxes
// and a small master folder. A test builds a plan with Linked, passes Edit or Insert a lambda that
// plays the user while the dialog is open, then reads the stored bytes with ProgramAt or compares
// Archived snapshots. Successive edits of the same plan build on one another, so their order
// matters. Frequencies in the records count units of 100 Hz: 108 MHz is 1080000. Satellite records
// hold the intermediate frequency, while the dialog shows the frequency derived from it and the
// local oscillator.
class ProgramRecordDialogTest : public testing::Test, public DialogDriver {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    // Members are destroyed in reverse order, so the instrument goes before the application state.
    // Clearing the pointer here keeps app from holding the address of a destroyed object.
    void TearDown() override { app.m_pInstrument = nullptr; }

    // A plan of the class and model, capacity 10, linked to the master folder, holding the
    // programmes (of the plan's record size); limits 45-862 and 950-2150 MHz.
    template <class Plan, class Program = CustomProgram>
    Plan* Linked(const std::vector<ProgramSpec>& programs, int model = 40) {
        // The counter makes the name unique within a test: the loops below adopt several plans
        // into the same tree.
        const std::string name = "PLAN" + std::to_string(++m_plans);
        auto* plan = tree.Adopt(new Plan(MakeCustomPropriety("PLAN", 4, 0, 10)), name.c_str());
        plan->m_nModelCode = model;
        plan->SetReferencePath(CMasterFolder::MasterPath());
        // EXPECT is used because a fatal ASSERT can't be placed in a function that returns a
        // value. A failed link to the master folder is reported here, before a dialog needs the
        // channels.
        EXPECT_EQ(plan->RefreshFileNumber(), 1);
        // The values used by the tests fit these limits: carriers of 100 to 118.75 MHz in the
        // first range, intermediate frequencies of 1200 and 1250 MHz in the second.
        plan->SetTerrMinFreq(45.0f);
        plan->SetTerrMaxFreq(862.0f);
        plan->SetSatMinFreq(950.0f);
        plan->SetSatMaxFreq(2150.0f);
        // The count is set before the records, so the indices written below already lie within it.
        plan->SetCount(static_cast<WORD>(programs.size()));
        // The temporary programme lives until the end of the full expression, so its bytes stay
        // valid for the whole SetRecord call.
        for (size_t i = 0; i < programs.size(); ++i)
            EXPECT_EQ(plan->SetRecord(static_cast<WORD>(i), Made<Program>(programs[i]).Bytes()), 1) << i;
        return plan;
    }

    // Starts from a default programme and lets FillProgram apply the spec, so a test names just
    // the fields it cares about.
    template <class Program>
    static Program Made(const ProgramSpec& spec) {
        Program p;
        FillProgram(p, spec);
        return p;
    }
    // Program must have the record size of the plan's class, since GetRecord fills its bytes
    // directly. The default suits most plans here; the ZV38 plan needs CustomProgramEx named
    // explicitly.
    template <class Program = CustomProgram>
    static Program ProgramAt(CCustomPlanRecord& plan, WORD index) {
        Program p;
        EXPECT_EQ(plan.GetRecord(index, p.Bytes()), 1) << index;
        return p;
    }

    // Opens the dialog of the programme and acts as the user.
    int Edit(CCustomPlanRecord& plan, WORD index, std::function<void(CDialog&)> user) {
        // Returns what EditRecord returned: 1 after an OK that stored the programme, 0 after
        // Cancel or when no dialog opened.
        return Drive([&] { return plan.EditRecord(index); }, std::move(user));
    }
    // The new programme lands after the given one: Insert at index 0 of a one-programme plan
    // yields index 1 and a count of 2.
    int Insert(CCustomPlanRecord& plan, WORD index, std::function<void(CDialog&)> user) {
        return Drive([&] { return plan.InsertRecord(index); }, std::move(user));
    }
    // Passes the address of the one-byte parameter, so it fits items whose value is a single byte.
    static void SetItem(CPropriety& propriety, BYTE type, BYTE value) { propriety.SetValue(type, &value); }
    static void Ok(CDialog& d) { d.OnCommand(kIdcOk); }
    // The id must belong to a control of the dialog, as the result of GetDlgItem is used without a
    // null check.
    static bool Shown(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    CAppState app;
    // Model 40 matches the default model of Linked. Tests that pass another model change the
    // plan's code; the instrument stays at 40 unless a test sets it too.
    CFakeInstrument instrument{40};
    CScriptedMessageBox boxes;
    // Carriers 100, 108, 116 MHz; CCIR is PAL.
    CMasterFolder tree{{{.name = "CCIR", .channels = {"E2", "E3", "E4"}},
                        {.name = "OIRT", .channels = {"R1", "R2"}, .audio1 = 3, .standard = 1}}};

private:
    // Incremented before use, so the first plan is PLAN1. GoogleTest builds a new fixture for
    // every test, which restarts the count.
    int m_plans = 0;
};

// Every standard code: an untouched OK keeps the programme byte for byte; choosing the shown
// Type (or Mode) again writes the code of the entry shown.
TEST_F(ProgramRecordDialogTest, EveryCodeGoesThroughTheDialogAndBack) {
    for (BYTE code = 0; code <= 33; ++code) {
        // Codes 25 to 32 get a satellite spec with an oscillator; the others, 33 included, keep
        // the terrestrial one at 108 MHz.
        const bool satellite = code >= 25 && code <= 32;
        // The label is the channel the dialog finds for the intermediate frequency.
        ProgramSpec spec = {.standard = code, .channel = "E3", .frequency = 1080000, .option = 1 << 5 | 2, .name = "P"};
        if (satellite) spec = {.standard = code, .channel = "E4", .frequency = 12000000, .oscillator = 9750,
                               .parameter = 27500, .option = 2 << 5 | 1, .name = "P"};
        auto* plan = Linked<CChannel_Custom>({spec});
        // Taken from the whole archive, so a change outside the programme's own record would show
        // up as well.
        const std::vector<BYTE> before = Archived(*plan);
        // The code is cast to int for the message because a BYTE would be streamed as a character.
        EXPECT_EQ(Edit(*plan, 0, Ok), 1) << int(code);
        EXPECT_EQ(Archived(*plan), before) << "untouched, code " << int(code);

        CString shownType;
        // Choosing the entry already shown makes the dialog derive the code from its lists, which
        // the untouched OK above must not do. Code 2 shows the difference: it survives the first
        // edit as 2 and becomes 3 in this one.
        EXPECT_EQ(Edit(*plan, 0,
                       [&](CDialog& d) {
                           CComboBox& type = Combo(d, kIdcType);
                           // Some codes hide the Type list. For those the Mode entry is the one
                           // chosen again.
                           if (Shown(d, kIdcType)) {
                               type.GetLBText(type.GetCurSel(), shownType);
                               Choose(d, kIdcType, type.GetCurSel());
                           } else {
                               Choose(d, kIdcMode, Combo(d, kIdcMode).GetCurSel());
                           }
                           Ok(d);
                       }),
                  1)
            << int(code);
        // SCRAMB has no entry: the country's PAL; AN.SAT 29 and 30 open on "NORMAL 50".
        const BYTE expected = code == 2 ? 3 : code == 29 || code == 30 ? 25 : code;
        EXPECT_EQ(ProgramAt(*plan, 0).Standard(), expected) << int(code) << " shown " << shownType;
        EXPECT_EQ(ProgramAt(*plan, 0).Frequency(), spec.frequency) << int(code);
    }
    // Covers all 34 codes with two dialogs each: none of the 68 may raise a message.
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ProgramRecordDialogTest, GenericModifyAndAdd) {
    auto* plan = Linked<CChannel_Custom>(
        {{.standard = 3, .channel = "E3", .frequency = 1080000, .parameter = 1, .option = 1 << 5, .name = "ONE"}});
    // Modify: the next channel; an analogue programme takes its carrier.
    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       Choose(d, kIdcChannel, 2);
                       Ok(d);
                   }),
              1);
    CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.Standard(), 3);
    // Item 2 of the channel list is E4, the third channel of CCIR, whose carrier of 116 MHz is
    // 1160000 units.
    EXPECT_EQ(p.Frequency(), 1160000u);
    EXPECT_EQ(p.Channel(), "E4");
    EXPECT_EQ(p.Option(), 1 << 5) << "the supply as stored";

    // Add: after it, a 64 QAM A programme on the first visit's centre.
    CString proposed;
    EXPECT_EQ(Insert(*plan, 0,
                     [&](CDialog& d) {
                         // The proposed name is read before the typing below replaces it.
                         proposed = Text(d, kIdcName);
                         // Mode comes before Type, because the meaning of a Type position depends
                         // on the mode: item 2 is 64 QAM A under QAM.
                         Choose(d, kIdcMode, kQam);
                         Choose(d, kIdcType, 2);
                         Enter(d, kIdcParameter, "6.9", kIdcName);
                         AfxTypeText(&d, kIdcName, "NEWS");
                         Ok(d);
                     }),
              1);
    EXPECT_EQ(proposed, "PR. 2");
    ASSERT_EQ(plan->GetCount(), 2);
    p = ProgramAt(*plan, 1);
    EXPECT_EQ(p.Standard(), 7);
    // 116 + 2.75 = 118.75 MHz, stored as 1187500. The carrier is that of the preceding programme,
    // which the first edit moved to E4.
    EXPECT_EQ(p.Frequency(), 1187500u) << "E4 116 + 2.75 on an 8 MHz raster";
    // The symbol rate is stored in thousandths of what is typed: 6.9 becomes 6900.
    EXPECT_EQ(p.ParameterWord(), 6900);
    EXPECT_EQ(p.Name(), "NEWS");
    EXPECT_EQ(ProgramAt(*plan, 0).Name(), "ONE");
}

// A plan whose count exceeds its capacity (as a file can hold it): a programme past the capacity
// has no place the plan can store it at. OK says so and keeps the dialog open instead of
// closing on an edit that is then dropped.
TEST_F(ProgramRecordDialogTest, AnEditPastTheCapacityIsRefusedInTheDialog) {
    std::vector<ProgramSpec> programs;
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
        programs.push_back({.standard = 3, .channel = "E3", .frequency = 1080000, .name = name});
    auto* plan = Linked<CChannel_Custom>(programs);
    // SetCapacity takes the last index, so 2 gives a capacity of 3. The five programmes were
    // written while the capacity was still 10, and shrinking it leaves the count at 5.
    ASSERT_EQ(plan->SetCapacity(2), 1);
    ASSERT_EQ(plan->GetCapacity(), 3);
    ASSERT_EQ(plan->GetCount(), 5);
    const std::vector<BYTE> before = Archived(*plan);
    // Index 4 is the fifth programme, past the last usable index of 2. The message counts from 1,
    // hence "5" and "(1-3)".
    EXPECT_EQ(Edit(*plan, 4,
                   [](CDialog& d) {
                       AfxTypeText(&d, kIdcName, "NEWS");
                       Ok(d);
                       // The refused OK leaves the dialog open, so Cancel is what ends it and
                       // makes Edit return 0.
                       d.OnCommand(kIdcCancel);
                   }),
              0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"5 program out of range (1-3)"});
    EXPECT_EQ(Archived(*plan), before);
    // Within the capacity an edit is stored as before.
    EXPECT_EQ(Edit(*plan, 2,
                   [](CDialog& d) {
                       AfxTypeText(&d, kIdcName, "NEWS");
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(ProgramAt(*plan, 2).Name(), "NEWS");
}

TEST_F(ProgramRecordDialogTest, ModelSixWritesTheSupplyWhoseTextIsShown) {
    // List position and stored code differ: 18V is at position 1 with code 2, 12V at position 2
    // with code 1. Writing the position as the code would swap the two voltages.
    struct Case {
        int position;
        const char* text;
        BYTE code;
    } cases[] = {{1, "18V", 2}, {2, "12V", 1}, {0, "OFF", 0}};
    for (const Case& c : cases) {
        auto* plan = Linked<CChannel_Custom>({{.standard = 3, .channel = "E3", .frequency = 1080000, .name = "P"}}, 6);
        CString shown;
        EXPECT_EQ(Edit(*plan, 0,
                       [&](CDialog& d) {
                           Choose(d, kIdcPolarisation, c.position);
                           // The text is copied while the dialog is open, since the list can't be
                           // read after OK closes it.
                           Combo(d, kIdcPolarisation).GetLBText(c.position, shown);
                           Ok(d);
                       }),
                  1);
        EXPECT_EQ(shown, c.text);
        // The supply code sits in the upper three bits of the option byte: 18V, code 2, is stored
        // as 2 << 5 = 64.
        EXPECT_EQ(ProgramAt(*plan, 0).Option() >> 5, c.code) << c.text;
    }
}

TEST_F(ProgramRecordDialogTest, ZxModifyInvertsTheLnbAndAddsAtItsNumber) {
    // QPSK DVB, intermediate frequency 1200 MHz.
    auto* plan = Linked<CChannel_Custom_ZX>(
        {{.standard = 31, .frequency = 12000000, .oscillator = 9750, .parameter = 27500, .option = 2 << 5 | 1,
          .name = "SAT"}},
        18);
    const std::vector<BYTE> before = Archived(*plan);
    CString shown;
    EXPECT_EQ(Edit(*plan, 0,
                   [&](CDialog& d) {
                       shown = Text(d, kIdcFrequency);
                       Ok(d);
                   }),
              1);
    // 9750 + 1200 = 10950 MHz: with this oscillator the dialog adds the intermediate frequency to
    // it.
    EXPECT_EQ(shown, "10950");
    EXPECT_EQ(Archived(*plan), before) << "untouched";

    EXPECT_EQ(Edit(*plan, 0,
                   [&](CDialog& d) {
                       AfxTypeText(&d, kIdcLocalOsc, "5150");
                       // Read straight after the typing, before OK: the shown frequency must
                       // follow the new oscillator at once. With 5150 the intermediate frequency
                       // is subtracted, 5150 - 1200 = 3950 MHz.
                       shown = Text(d, kIdcFrequency);
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(shown, "3950");
    CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.LocalOscillator(), 5150);
    EXPECT_EQ(p.Frequency(), 12000000u) << "LO - frequency: the intermediate frequency kept";
    EXPECT_EQ(p.Standard(), 31);

    // No mode is chosen, so the Type list must already be the QPSK one for item 1 to store code
    // 32.
    EXPECT_EQ(Insert(*plan, 0,
                     [&](CDialog& d) {
                         Choose(d, kIdcType, 1);  // DSS
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 2);
    EXPECT_EQ(ProgramAt(*plan, 1).Standard(), 32);
    EXPECT_EQ(ProgramAt(*plan, 1).Name(), "PR2");
}

TEST_F(ProgramRecordDialogTest, ZxOnModel61StoresTheFecEntry) {
    // Both the instrument and the plan report model 61 here, unlike the other tests, which leave
    // the instrument at 40.
    instrument.m_nModelCode = 61;
    // The channel text starts at byte 1 of the record. On this model that byte holds the FEC
    // entry, so "\x02" stands for list item 2.
    ProgramSpec spec = {.standard = 31, .channel = "\x02", .frequency = 12000000, .oscillator = 9750,
                        .parameter = 27500, .option = 2 << 5 | 1, .name = "SAT"};
    auto* plan = Linked<CChannel_Custom_ZX>({spec}, 61);
    const std::vector<BYTE> before = Archived(*plan);
    // Starts at -1, which no selected item has, so a lambda that never ran can't pass for a
    // selection.
    int selected = -1;
    EXPECT_EQ(Edit(*plan, 0,
                   [&](CDialog& d) {
                       selected = Combo(d, kIdcFec).GetCurSel();
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(Archived(*plan), before) << "untouched";
    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       Choose(d, kIdcFec, 9);
                       Ok(d);
                   }),
              1);
    const CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.bytes[1], 9);
    // The option byte stays 2 << 5 | 1 = 65 although the FEC changed beside it.
    EXPECT_EQ(p.Option(), 2 << 5 | 1) << "the DiSEqC is not the dialog's on model 61";
}

TEST_F(ProgramRecordDialogTest, ZwModifyAndAdd) {
    auto* plan = Linked<CChannel_Custom_ZW>(
        {{.standard = 3, .channel = "E3", .frequency = 1080000, .parameter = 1, .name = "ONE"}}, 19);
    // Set before the snapshot, so the untouched comparison below already includes it.
    SetItem(*plan->GetPropriety(), PVT_DEV_NOISE, 1);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Edit(*plan, 0, Ok), 1);
    EXPECT_EQ(Archived(*plan), before) << "untouched";

    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       Choose(d, kIdcType, 1);  // AM
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 4);
    // Starts from the code 4 stored by the previous edit, so getting 3 back proves that FM is
    // written and not merely left in place.
    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       Choose(d, kIdcType, 0);  // FM, on a list whose item 2 is set
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 3);

    EXPECT_EQ(Insert(*plan, 0,
                     [](CDialog& d) {
                         Choose(d, kIdcMode, 1);  // COFDM: the older plan's channel + 2.75
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 2);
    const CustomProgram p = ProgramAt(*plan, 1);
    EXPECT_EQ(p.Standard(), 19);
    // 108 + 2.75 = 110.75 MHz: the preceding programme is still on E3.
    EXPECT_EQ(p.Frequency(), 1107500u);
}

// The K7 lists (IDD 235): an untouched OK keeps the programme; the DOCSIS types, the tilt flag
// and DISABLE are stored by their codes.
TEST_F(ProgramRecordDialogTest, K7ModifyAndAdd) {
    // The second programme already carries the tilt flag, bit 0 of the flags, so the untouched OK
    // must preserve it and the later Insert has a set flag before it.
    auto* plan = Linked<CChannel_Custom_K7>(
        {{.standard = 33, .channel = "E3", .frequency = 1080000, .parameter = 5057, .name = "ONE"},
         {.standard = 3, .channel = "E2", .frequency = 1000000, .parameter = 1, .flags = 1, .name = "TWO"}},
        39);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Edit(*plan, 0, Ok), 1);
    EXPECT_EQ(Edit(*plan, 1, Ok), 1);
    EXPECT_EQ(Archived(*plan), before) << "untouched";

    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       // The stored 5057 is shown divided by 1000, with all three decimals.
                       EXPECT_EQ(Text(d, kIdcParameter), "5.057");
                       Choose(d, kIdcType, 6);  // 256 QAM B
                       Choose(d, kIdcTilt, 1);
                       Ok(d);
                   }),
              1);
    CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.Standard(), 34);
    EXPECT_EQ(p.Flags() & 1, 1) << "the tilt flag";
    EXPECT_EQ(p.Frequency(), 1080000u);

    // Inserted after the programme whose tilt flag is 1, so the cleared bit checked below can't be
    // a value merely carried over.
    EXPECT_EQ(Insert(*plan, 1,
                     [](CDialog& d) {
                         Choose(d, kIdcMode, 5);  // DISABLE
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 3);
    p = ProgramAt(*plan, 2);
    EXPECT_EQ(p.Standard(), 63);
    EXPECT_EQ(p.Flags() & 1, 0) << "DISABLE clears the tilt";
    EXPECT_EQ(p.Name(), "PR3");
}

// The ZV38 lists (IDD 256): the C-band LO stores the intermediate frequency below it, the tilt
// flag goes with the mode, and under model 99 no dialog opens.
TEST_F(ProgramRecordDialogTest, Zv38ModifyAndAdd) {
    // This plan keeps the tilt in bit 1 of the flags (value 2), where the K7 plan uses bit 0.
    auto* plan = Linked<CChannel_Custom_ZV38, CustomProgramEx>(
        {{.standard = 31, .channel = "E4", .frequency = 12500000, .oscillator = 9750, .parameter = 27500,
          .option = 1 << 5 | 2, .name = "SAT"},
         {.standard = 7, .channel = "E3", .frequency = 1080000, .parameter = 6900, .flags = 2, .name = "CAB"}},
        37);
    const std::vector<BYTE> before = Archived(*plan);
    // Single records are compared besides the archive, so a failure tells which of the two
    // programmes changed.
    const auto sat = ProgramAt<CustomProgramEx>(*plan, 0), cable = ProgramAt<CustomProgramEx>(*plan, 1);
    EXPECT_EQ(Edit(*plan, 0, Ok), 1);
    EXPECT_EQ(ProgramAt<CustomProgramEx>(*plan, 0).bytes, sat.bytes);
    EXPECT_EQ(Edit(*plan, 1, Ok), 1);
    EXPECT_EQ(ProgramAt<CustomProgramEx>(*plan, 1).bytes, cable.bytes);
    EXPECT_EQ(Archived(*plan), before) << "untouched";

    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       // The intermediate frequency is 1250 MHz: 9750 + 1250 = 11000, and after
                       // the change of oscillator 5150 - 1250 = 3900.
                       EXPECT_EQ(Text(d, kIdcFrequency), "11000");
                       AfxTypeText(&d, kIdcLocalOsc, "5150");
                       EXPECT_EQ(Text(d, kIdcFrequency), "3900");
                       Ok(d);
                   }),
              1);
    auto p = ProgramAt<CustomProgramEx>(*plan, 0);
    EXPECT_EQ(p.LocalOscillator(), 5150);
    EXPECT_EQ(p.Frequency(), 12500000u) << "5150 - 3900";
    EXPECT_EQ(p.Standard(), 31);

    EXPECT_EQ(Edit(*plan, 1,
                   [](CDialog& d) {
                       EXPECT_EQ(Combo(d, kIdcTilt).GetCurSel(), 1) << "ENABLE";
                       Choose(d, kIdcMode, 4);  // QPSK: tilt off
                       Ok(d);
                   }),
              1);
    p = ProgramAt<CustomProgramEx>(*plan, 1);
    EXPECT_EQ(p.Standard(), 31);
    EXPECT_EQ(p.Flags() & 2, 0);

    EXPECT_EQ(Insert(*plan, 1,
                     [](CDialog& d) {
                         Choose(d, kIdcMode, 0);  // AN.TV.
                         // Tilt is chosen after Mode, because a change of mode can switch it off,
                         // as QPSK did above.
                         Choose(d, kIdcTilt, 1);
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 3);
    p = ProgramAt<CustomProgramEx>(*plan, 2);
    // Accepts any code from 0 to 4, so the test doesn't depend on which of them the dialog picks
    // for AN.TV.
    EXPECT_LE(p.Standard(), 4);
    EXPECT_EQ(p.Flags() & 2, 2);

    app.m_nModelCode = 99;
    plan->m_nModelCode = 99;
    // Taken after the model change, so a difference can come just from the two calls below.
    const std::vector<BYTE> locked = Archived(*plan);
    bool opened = false;
    // The lambda still presses OK, so a dialog that opened by mistake would be closed and reported
    // through the flag.
    EXPECT_EQ(Edit(*plan, 0, [&](CDialog& d) { opened = true; Ok(d); }), 0);
    EXPECT_EQ(Insert(*plan, 0, [&](CDialog& d) { opened = true; Ok(d); }), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Archived(*plan), locked);
}

// The ZV32Y lists (IDD 238): model 38 stores the ISI of a QPSK programme in byte 1; an untouched
// name of eight characters stays eight.
TEST_F(ProgramRecordDialogTest, Zv32yModifyAndAdd) {
    // "\x07" puts 7 into byte 1, which must show as item 7 of the ISI list. The eight-character
    // name checks that no character is lost on the way through the dialog.
    auto* plan = Linked<CChannel_Custom_ZV32Y>(
        {{.standard = 31, .channel = "\x07", .frequency = 12500000, .oscillator = 9750, .parameter = 27500,
          .option = 1 << 5 | 2, .name = "EIGHTCHR"},
         {.standard = 7, .channel = "E3", .frequency = 1080000, .parameter = 6900, .name = "CABLE"}},
        38);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       EXPECT_EQ(Combo(d, kIdcIsi).GetCurSel(), 7);
                       Ok(d);
                   }),
              1);
    EXPECT_EQ(Edit(*plan, 1, Ok), 1);
    EXPECT_EQ(Archived(*plan), before) << "untouched";
    EXPECT_EQ(ProgramAt(*plan, 0).Name(), "EIGHTCHR");

    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       // A value above 127 shows that the byte is handled as unsigned from the
                       // list to the record.
                       Choose(d, kIdcIsi, 200);
                       Ok(d);
                   }),
              1);
    CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.bytes[1], 200);
    EXPECT_EQ(p.Standard(), 31);

    EXPECT_EQ(Insert(*plan, 1,
                     [](CDialog& d) {
                         // Mode positions differ between the dialogs: item 5 is RADIO here and
                         // DISABLE in the K7 one.
                         Choose(d, kIdcMode, 5);  // RADIO
                         AfxTypeText(&d, kIdcFrequency, "100");
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 3);
    p = ProgramAt(*plan, 2);
    EXPECT_EQ(p.Standard(), 1);
    // The typed 100 is in MHz and becomes 1000000 units.
    EXPECT_EQ(p.Frequency(), 1000000u);
}

// The ZXW lists (IDD 233): a C-band LO stores the intermediate frequency below it.
TEST_F(ProgramRecordDialogTest, ZxwModifyAndAdd) {
    auto* plan = Linked<CChannel_Custom_ZXW>(
        {{.standard = 31, .channel = "E4", .frequency = 12500000, .oscillator = 9750, .parameter = 27500,
          .option = 1 << 5 | 2, .name = "SATEL"},
         {.standard = 3, .channel = "E3", .frequency = 1080000, .parameter = 1, .name = "ANALO"}},
        21);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Edit(*plan, 0, Ok), 1);
    EXPECT_EQ(Edit(*plan, 1, Ok), 1);
    EXPECT_EQ(Archived(*plan), before) << "untouched";

    EXPECT_EQ(Edit(*plan, 0,
                   [](CDialog& d) {
                       AfxTypeText(&d, kIdcLocalOsc, "5150");
                       // 5150 - 1250 = 3900 MHz. The stored intermediate frequency stays at
                       // 12500000, as checked after OK.
                       EXPECT_EQ(Text(d, kIdcFrequency), "3900");
                       Ok(d);
                   }),
              1);
    CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.LocalOscillator(), 5150);
    EXPECT_EQ(p.Frequency(), 12500000u);

    // Inserted after the analogue programme on E3, not the satellite one, so the proposed centre
    // is 108 + 2.75 = 110.75 MHz.
    EXPECT_EQ(Insert(*plan, 1,
                     [](CDialog& d) {
                         Choose(d, kIdcMode, 2);  // COFDM: the older plan's channel + 2.75
                         Ok(d);
                     }),
              1);
    ASSERT_EQ(plan->GetCount(), 3);
    p = ProgramAt(*plan, 2);
    EXPECT_EQ(p.Standard(), 19);
    EXPECT_EQ(p.Frequency(), 1107500u);
}

}  // namespace
