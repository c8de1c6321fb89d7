// Shared by the tests of the custom plans: an application state with a fake instrument, scripted
// message boxes and Modify Program dialog, a master folder of standard plans, and plans built
// from programmes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/custom/channel_custom.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/master_folder.h"
#include "testing/scripted_messagebox.h"
#include "testing/scripted_modify_program.h"

using Bytes = std::vector<BYTE>;

// A programme of the generic layout.
struct ProgramSpec {
    BYTE standard = 0;
    const char* channel = "";
    DWORD frequency = 0;
    WORD oscillator = 0;
    WORD parameter = 0;  // byte 14 and byte 15 (high byte)
    BYTE option = 0;
    BYTE flags = 0;
    const char* name = "";
};

// Any layout's programme filled from a ProgramSpec.
template <class Program>
void FillProgram(Program& p, const ProgramSpec& spec) {
    p.SetStandard(spec.standard);
    p.SetChannel(spec.channel);
    p.SetFrequency(spec.frequency);
    p.SetLocalOscillator(spec.oscillator);
    p.SetParameterWord(spec.parameter);
    p.SetOption(spec.option);
    p.SetFlags(spec.flags);
    p.SetName(spec.name);
}

inline CustomProgram MakeProgram(const ProgramSpec& spec) {
    CustomProgram p;
    FillProgram(p, spec);
    return p;
}

// The stored form of MakeCustomPropriety("PLAN", 4, 2, 4) with items 1, 2, 1: "PLAN", no text,
// date (valid, 0.0), capacity 4, count 2, file 4, default -1, positions 0, then its 23-byte
// image with items 1, 2, 1 and standard plan 0.
inline const std::string kStoredPropriety =
    "04504C414E000000000000000000000000000400020004FFFF00" "0000000000000000000000000000000000000001020100";

// The stored form of a plan prepared by PrepareStoredForm up to its model byte: kind 2, "PLAN";
// count 2, capacity 4; "plans.chn" and its DWORD 1; the reference path and name; property flag
// 1; 862, 45, 2150, 950 as floats.
inline const std::string kStoredHeaderUpToModel =
    "0200000004504C414E" "02000400" "09706C616E732E63686E01000000"
    "18496E737472756D656E742046696C65735C43682E506C616E" "0743682E506C616E" "01000000"
    "00805744000034420060064500806D44";

// The header block of a plan named "PLAN": the name in 17 bytes, a 0, the count.
inline Bytes HeaderBlock(BYTE count) {
    Bytes header = {'P', 'L', 'A', 'N'};
    header.resize(18, 0);
    header.push_back(count);
    return header;
}

// A property record of a custom plan: name, file number, count, capacity.
inline CPropriety_Custom* MakeCustomPropriety(const char* name, BYTE file, WORD count, WORD capacity) {
    auto* p = new CPropriety_Custom;
    p->SetName(name);
    p->SetFileNumber(file);
    p->SetCount(count);
    p->SetCapacity(capacity);
    return p;
}

class CustomPlanTest : public ::testing::Test {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    void TearDown() override { app.m_pInstrument = nullptr; }

    // A plan "PLAN" of file number 4 (capacity 10), in the tree and linked to the master folder,
    // holding the programmes.
    CChannel_Custom* LinkedPlan(const std::vector<ProgramSpec>& programs = {}, WORD capacity = 10) {
        auto* plan = tree.Adopt(new CChannel_Custom(MakeCustomPropriety("PLAN", 4, 0, capacity)), "PLAN");
        plan->SetReferencePath(CMasterFolder::MasterPath());
        EXPECT_EQ(plan->RefreshFileNumber(), 1);
        Place(*plan, programs);
        return plan;
    }

    // A plan of its own (not in a tree), no property record.
    static std::unique_ptr<CChannel_Custom> LonePlan(const std::vector<ProgramSpec>& programs, WORD capacity = 10) {
        auto plan = std::make_unique<CChannel_Custom>(capacity);
        Place(*plan, programs);
        return plan;
    }

    static void Place(CCustomPlanRecord& plan, const std::vector<ProgramSpec>& programs) {
        plan.SetCount(static_cast<WORD>(programs.size()));
        for (size_t i = 0; i < programs.size(); ++i) {
            const CustomProgram p = MakeProgram(programs[i]);
            EXPECT_EQ(plan.SetRecord(static_cast<WORD>(i), p.Bytes()), 1) << i;
        }
    }

    static CustomProgram ProgramAt(CCustomPlanRecord& plan, WORD index) {
        CustomProgram p;
        EXPECT_EQ(plan.GetRecord(index, p.Bytes()), 1) << index;
        return p;
    }

    static std::vector<std::string> Names(CCustomPlanRecord& plan) {
        std::vector<std::string> names;
        for (WORD i = 0; i < plan.GetCount(); ++i) names.push_back(ProgramAt(plan, i).Name().str());
        return names;
    }

    static void SetItem(CPropriety& propriety, BYTE type, BYTE value) { propriety.SetValue(type, &value); }

    // The fields of the golden stored forms: name "PLAN", "plans.chn" and its DWORD 1, the
    // reference path and name, the limits 862, 45, 2150 and 950, property items 1, 2, 1.
    static void PrepareStoredForm(CCustomPlanRecord& plan) {
        plan.SetName("PLAN");
        plan.m_strStoredPath = "plans.chn";
        plan.m_bHasStoredPath = 1;
        plan.SetReferencePath("Instrument Files\\Ch.Plan");
        plan.SetReferenceName("Ch.Plan");
        plan.SetTerrMaxFreq(862.0f);
        plan.SetTerrMinFreq(45.0f);
        plan.SetSatMaxFreq(2150.0f);
        plan.SetSatMinFreq(950.0f);
        SetItem(*plan.GetPropriety(), PVT_SOUND1, 1);
        SetItem(*plan.GetPropriety(), PVT_SOUND2, 2);
        SetItem(*plan.GetPropriety(), PVT_DEV_NOISE, 1);
    }

    CAppState app;
    CFakeInstrument instrument{40};
    CScriptedMessageBox boxes;
    CScriptedModifyProgramDialog dialog;
    CMasterFolder tree{{{.name = "CCIR", .channels = {"E2", "E3", "E4"}},
                        {.name = "OIRT", .channels = {"R1", "R2"}, .audio1 = 2, .audio2 = 1, .standard = 2},
                        {.name = "USA", .channels = {"A-2", "A-3"}, .audio1 = 0, .standard = 0}}};
};
