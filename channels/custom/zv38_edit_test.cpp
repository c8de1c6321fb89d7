// Adding, editing and deleting programmes of the ZV38 custom plan through the dialog IDD 256.
#include <gmock/gmock.h>

#include "channels/custom/zv38_test_support.h"
#include "testing/form_probe.h"

namespace {

// Drives the record calls of a plan (edit, insert, append, delete, compare) and checks both ends
// of the dialog exchange. A test first queues Cancel or Confirm on tiltSat, then calls the plan;
// the scripted dialog records the data it was handed in Inputs() and, on Confirm, lets a lambda
// alter that data before the plan packs it back into the 40-byte record. The queue must be filled
// before the call that consumes it, one answer per dialog. Tests that edit the same record several
// times build on the bytes left by the preceding edit.
TEST_F(Zv38Test, TheDialogIsGivenTheProgrammeWithItsOscillatorLayerAndTilt) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .frequency = 1290000, .oscillator = 5150, .parameter = 27500,
                                        .option = 3 << 5 | 2, .flags = 0x03, .name = "CBAND"},
                                       {.standard = 37, .frequency = 5060000, .parameter = 0x0102, .option = 1,
                                        .name = "ISDB"}},
                                      80);
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 1);  // OIRT
    plan->SetSatMinFreq(950.0f);
    // Two answers are queued because two edits follow. A cancelled edit returns 0, yet its input
    // is still recorded, so Inputs() holds record 0 at index 0 and record 1 at index 1.
    tiltSat.Cancel();
    tiltSat.Cancel();
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(plan->EditRecord(1), 0);
    const CModifyProgramData& sat = tiltSat.Inputs().at(0);
    EXPECT_EQ(sat.modelCode, 80);
    EXPECT_EQ(sat.caption, "Modify Program");
    // Standard code 31 reaches the dialog split into mode 4 and type 0, the same kind and
    // sub-index that DecodeZv38Standard gives.
    EXPECT_EQ(sat.mode, 4);
    EXPECT_EQ(sat.type, 0);
    // Stored frequencies count 0.0001 MHz, so 1290000 is an intermediate frequency of 129 MHz.
    // With a C band oscillator the dialog gets the difference: 5150 - 129 = 5021 MHz.
    EXPECT_DOUBLE_EQ(sat.frequency, 5021.0);
    EXPECT_DOUBLE_EQ(sat.localOscillator, 5150.0);
    EXPECT_TRUE(sat.cBandLnb) << "SetLnbOscillator(5150)";
    // The option byte packs two fields: 3 << 5 | 2 gives LNB index 3 in the top three bits and
    // DiSEqC 2 in the low ones.
    EXPECT_EQ(sat.supply, 3) << "an LNB index is handed as stored";
    EXPECT_EQ(sat.diseqc, 2);
    // Flags 0x03 holds two independent bits. Bit 1 is the tilt handed over here, bit 0 the sat
    // finder mark, which is not part of the tilt value.
    EXPECT_EQ(sat.tilt, 1);
    EXPECT_DOUBLE_EQ(sat.parameterValue, 27.5);
    EXPECT_EQ(sat.name, "CBAND");
    // The dialog counts programmes from 1, so record 0 is number 1; the upper limit is the
    // capacity given to Plan(), 10 by default.
    EXPECT_EQ(sat.number, 1);
    EXPECT_EQ(sat.maxProgram, 10);
    EXPECT_EQ(sat.country, 1);
    EXPECT_EQ(sat.standardPlans.size(), 3u);
    EXPECT_EQ(sat.standardPlans[0]->m_nModelCode, 80) << "the standard plans take the plan's model";
    EXPECT_FLOAT_EQ(static_cast<float>(sat.satMinimum), 950.0f);
    EXPECT_EQ(sat.parent, nullptr) << "no properties form yet";
    const CModifyProgramData& layer = tiltSat.Inputs().at(1);
    EXPECT_EQ(layer.mode, 11);
    EXPECT_EQ(layer.diseqc, 1) << "the layer of byte 17, not the option's bits";
    EXPECT_EQ(layer.tilt, 0);
    // The parameter word 0x0102 is split for this kind: low byte 2 is the bandwidth index, high
    // byte 1 the layer checked above.
    EXPECT_EQ(layer.parameterIndex, 2);
    EXPECT_FALSE(layer.cBandLnb);
}

TEST_F(Zv38Test, ASatelliteEditStoresTheIntermediateFrequencyByTheBand) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .frequency = 1290000, .oscillator = 5150, .parameter = 27500,
                                        .name = "C"}});
    // The lambda changes just the frequency. The oscillator 5150 and the C band setting handed in
    // remain, and they decide that the frequency is subtracted from the oscillator when stored.
    tiltSat.Confirm([](CModifyProgramData& d) { d.frequency = 3900.0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Frequency(), 12500000u) << "C band: 5150 - 3900 MHz";

    // Outside the C band the subtraction turns round: 10990 - 9750 = 1240 MHz, stored as 12400000.
    // The band setting has to change together with the oscillator, since it selects the direction.
    tiltSat.Confirm([](CModifyProgramData& d) {
        d.localOscillator = 9750.0;
        d.cBandLnb = false;
        d.frequency = 10990.0;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Frequency(), 12400000u) << "10990 - 9750 MHz";
    EXPECT_EQ(At(*plan, 0).LocalOscillator(), 9750);

    // Mode 2 with type 1 encodes to 19 + 1 = 20. The record still comes from the satellite edit
    // above, so this also covers a change of kind, after which no oscillator may enter the stored
    // frequency.
    tiltSat.Confirm([](CModifyProgramData& d) {
        d.mode = 2;
        d.type = 1;
        d.frequency = 474.125;
        d.parameterIndex = 2;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const CustomProgramEx p = At(*plan, 0);
    EXPECT_EQ(p.Standard(), 20);
    EXPECT_EQ(p.Frequency(), 4741250u) << "a terrestrial programme keeps the frequency itself";
    EXPECT_EQ(p.Parameter(), 2);
}

TEST_F(Zv38Test, OnAnAnalogueModelAChangedMainCarrierChoosesTheStandard) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101,
                                        .name = "PAL"},
                                       {.standard = 2, .parameter = 0x0001, .name = "SCR"},
                                       {.standard = 35, .parameter = 0x0002, .name = "T2"}});
    EXPECT_EQ(Cell(*plan, 0, 5), "5.500 MHz  FM");
    // The dialog's carrier choice is not the stored index on an analogue model: choice 4 becomes
    // SECAM with carrier index 3. Only byte 16 is replaced, so 0x21 in byte 17 has to survive.
    tiltSat.Confirm([](CModifyProgramData& d) { d.parameterIndex = 4; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    CustomProgramEx p = At(*plan, 0);
    EXPECT_EQ(p.Standard(), 4) << "SECAM";
    EXPECT_EQ(p.Parameter(), 3);
    EXPECT_EQ(p.Parameter2(), 0x21) << "second carrier and colour standard stay";

    tiltSat.Confirm([](CModifyProgramData& d) { d.parameterIndex = 0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Standard(), 0) << "NTSC";

    // Unchanged edits keep the code.
    tiltSat.Confirm();
    tiltSat.Confirm();
    // Programme 1 holds carrier 1 under code 2, and the same carrier is stored with PAL in
    // programme 0 at the start. Deriving the standard on an unchanged carrier could therefore
    // overwrite SCRAMB.
    ASSERT_EQ(plan->EditRecord(1), 1);
    ASSERT_EQ(plan->EditRecord(2), 1);
    EXPECT_EQ(At(*plan, 1).Standard(), 2) << "SCRAMB";
    EXPECT_EQ(At(*plan, 2).Standard(), 35);
    EXPECT_EQ(At(*plan, 2).Parameter(), 2);

    plan->m_nModelCode = 64;  // no analogue programmes: the carrier alone
    tiltSat.Confirm([](CModifyProgramData& d) { d.parameterIndex = 4; });
    ASSERT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(At(*plan, 1).Standard(), 2);
    EXPECT_EQ(At(*plan, 1).Parameter(), 4);
}

TEST_F(Zv38Test, AnEditWithoutTiltKeepsTheSatFinderMark) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .frequency = 1000000, .oscillator = 9750, .flags = 0x03,
                                        .name = "A"}});
    // Clearing the tilt must remove bit 1 alone: 0x03 becomes 0x01. Writing the dialog's value
    // over the whole byte would lose the mark.
    tiltSat.Confirm([](CModifyProgramData& d) { d.tilt = 0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Flags(), 0x01);
    tiltSat.Confirm([](CModifyProgramData& d) { d.tilt = 1; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Flags(), 0x03);

    // An added copy takes the tilt the dialog gives, never the mark.
    tiltSat.Confirm();
    // In a plan that has programmes, the new one goes after the given index. Record 0 serves as
    // the template and stays in place, while the copy lands at index 1.
    ASSERT_EQ(plan->InsertRecord(0), 1);
    EXPECT_EQ(At(*plan, 1).Flags(), 0x02);
    EXPECT_EQ(At(*plan, 0).Flags(), 0x03);
    EXPECT_EQ(tiltSat.Inputs().back().name, "PR2");
}

TEST_F(Zv38Test, TheLayerModelsKeepTheLayerInByte17AndTheOption) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 20, .channel = "E5", .frequency = 5060000, .parameter = 0x0001,
                                        .name = "T"}},
                                      81);
    // The value 6 is binary 110. Byte 17 receives its low two bits, 2, which is layer C, while the
    // option keeps the full 6; the two fields are therefore expected to differ after one edit.
    tiltSat.Confirm([](CModifyProgramData& d) {
        d.mode = 11;
        d.type = 0;
        d.diseqc = 6;  // layer C, and more bits than a layer has
        d.parameterIndex = 2;
        d.channel = 1;
        d.country = 0;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const CustomProgramEx p = At(*plan, 0);
    EXPECT_EQ(p.Standard(), 37);
    EXPECT_EQ(p.Parameter(), 2);
    EXPECT_EQ(p.Parameter2(), 2);
    EXPECT_EQ(p.Diseqc(), 6);
    EXPECT_EQ(p.Channel(), "E3");
    EXPECT_EQ(Cell(*plan, 0, 7), "  C ");

    plan->m_nModelCode = 58;  // no layers: byte 17 is left alone
    // Under model 58 the DiSEqC value goes to the option alone, so the layer 2 written by the
    // previous edit must still be in byte 17.
    tiltSat.Confirm([](CModifyProgramData& d) { d.diseqc = 1; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Parameter2(), 2);
    EXPECT_EQ(At(*plan, 0).Diseqc(), 1);
}

TEST_F(Zv38Test, SatelliteOnlyModelsTakeNoChannelLabel) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .channel = "OLD", .frequency = 1000000, .oscillator = 9750}},
                                      64);
    // Country and channel are indices into the standard plans' channel lists. Under model 64 they
    // are ignored and the old label stays; the same choice under model 58 below replaces it with
    // E4.
    tiltSat.Confirm([](CModifyProgramData& d) {
        d.country = 0;
        d.channel = 2;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Channel(), "OLD");
    plan->m_nModelCode = 58;
    tiltSat.Confirm([](CModifyProgramData& d) {
        d.country = 0;
        d.channel = 2;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Channel(), "E4");
    EXPECT_EQ(At(*plan, 0).Bytes()[7], 0);
}

TEST_F(Zv38Test, ASelectedPlanPastTheLinkedOnesHandsNoCountry) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 3, .name = "A"}});
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 1);
    // Three plans are linked, so valid indices are 0 to 2. Index 5 must come out as -1, not as the
    // earlier valid selection 1 or as an index that would read past the list.
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 5);  // past the three plans
    tiltSat.Cancel();
    plan->EditRecord(0);
    EXPECT_EQ(tiltSat.Inputs().at(0).country, -1);
}

TEST_F(Zv38Test, AnInsertIntoAnEmptyPlanProposesTheDefaultProgramme) {
    CChannel_Custom_ZV38* plan = Plan();
    CPropriety& propriety = *plan->GetPropriety();
    SetItem(propriety, PVT_STANDARD, 0);
    SetItem(propriety, PVT_SOUND1, 3);
    SetItem(propriety, PVT_SOUND2, 1);
    SetItem(propriety, PVT_DEV_NOISE, 1);
    tiltSat.Confirm();
    // With no programme to copy, the proposal is built from the plan's properties. The record
    // lands at index 0 here, not after the given index as in a filled plan.
    ASSERT_EQ(plan->InsertRecord(0), 1);
    const CModifyProgramData& given = tiltSat.Inputs().at(0);
    EXPECT_EQ(given.caption, "Add Program");
    EXPECT_EQ(given.name, "PR1");
    EXPECT_EQ(given.mode, 0);
    EXPECT_EQ(given.type, 4);
    EXPECT_EQ(given.tilt, 0);
    const CustomProgramEx p = At(*plan, 0);
    EXPECT_EQ(p.Standard(), 4) << "SECAM";
    EXPECT_EQ(p.Parameter(), 3);
    // Byte 17 packs two values of 1, one per nibble, into 0x11; the main carrier index 3 is held
    // separately in byte 16.
    EXPECT_EQ(p.Parameter2(), 0x11);
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.Name(), "PR1");
}

TEST_F(Zv38Test, Model99PlansAreNotChangedOnThePc) {
    CChannel_Custom_ZV38* plan =
        Plan({{.standard = 31, .name = "A"}, {.standard = 31, .frequency = 1, .name = "B"}}, 99);
    // This answer stays unused: each refusal comes before the dialog is opened, which the run
    // count of 0 confirms.
    tiltSat.Confirm();
    EXPECT_EQ(plan->InsertRecord(0), 0);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(plan->DeleteRecord(0), 0);
    EXPECT_EQ(tiltSat.Runs(), 0) << "no dialog";
    EXPECT_EQ(plan->GetCount(), 2);
    // The refusal hangs on the plan's own model code, since the application's has been 58
    // throughout. Once it is changed, the same delete succeeds and B moves up to index 0.
    plan->m_nModelCode = 58;
    EXPECT_EQ(plan->DeleteRecord(0), 1);
    EXPECT_EQ(At(*plan, 0).Name(), "B");
}

TEST_F(Zv38Test, TheDialogBelongsToTheLivePropertiesForm) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .name = "A"}});
    auto form = std::make_unique<CFormProbe>(257, std::initializer_list<CFormProbe::Control>{{1093, CtlKind::kEdit}});
    // Filling the form ties the plan to it, and later dialogs take it as their parent. The plan
    // must notice when the form is destroyed, or the next edit would hand over a dangling pointer.
    plan->FillPropertiesForm(form->Form());
    tiltSat.Cancel();
    plan->EditRecord(0);
    EXPECT_EQ(tiltSat.Inputs().at(0).parent, form->Form());
    form.reset();
    tiltSat.Cancel();
    plan->EditRecord(0);
    EXPECT_EQ(tiltSat.Inputs().at(1).parent, nullptr) << "a form that has gone";
}

TEST_F(Zv38Test, DuplicatesIgnoreLabelNameFlagsAndExtra) {
    CChannel_Custom_ZV38* plan = Plan({{.standard = 31, .channel = "A", .frequency = 1000, .oscillator = 9750,
                                        .parameter = 27500, .option = 1, .flags = 1, .name = "X"},
                                       {.standard = 31, .channel = "B", .frequency = 1000, .oscillator = 9750,
                                        .parameter = 27500, .option = 1, .flags = 2, .name = "Y"}});
    CustomProgramEx second = At(*plan, 1);
    // The two programmes already differ in label, name and flags; the extra value adds the last
    // field the comparison has to skip.
    second.SetExtra(0xDEADBEEF);
    plan->SetRecord(1, second.Bytes());
    EXPECT_TRUE(plan->IsSameProgram(0, 1));
    // Each round starts from the unaltered second programme and flips one bit, so a single byte
    // differs at a time. At offset 16, for example, 0x6C becomes 0x2C and the parameter 27500
    // becomes 27436.
    for (BYTE offset : {0, 12, 16, 17, 20, 22}) {
        CustomProgramEx other = second;
        other.bytes[offset] ^= 0x40;
        plan->SetRecord(1, other.Bytes());
        // The cast makes the offset print as a number; a BYTE would be streamed as a character.
        EXPECT_FALSE(plan->IsSameProgram(0, 1)) << int(offset);
    }
}

}  // namespace
