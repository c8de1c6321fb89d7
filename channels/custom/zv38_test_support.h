// Shared by the tests of the ZV38 custom plan: a plan of 40-byte programmes in the tree of
// standard plans, the family's dialog (IDD 256) scripted, and the current model code 58 (a family
// model with analogue programmes).
#pragma once

#include "channels/custom/channel_custom_zv38.h"
#include "channels/custom/custom_plan_test_support.h"

// A 40-byte programme filled from a ProgramSpec (parameter: byte 16 and byte 17 as the high byte).
inline CustomProgramEx MakeProgramEx(const ProgramSpec& spec, DWORD extra = 0) {
    CustomProgramEx p;
    FillProgram(p, spec);
    p.SetExtra(extra);
    return p;
}

class Zv38Test : public CustomPlanTest {
protected:
    static constexpr int kCurrentModel = 58;

    void SetUp() override {
        CustomPlanTest::SetUp();
        app.m_nModelCode = kCurrentModel;
        instrument.m_nModelCode = kCurrentModel;
    }

    // A plan "PLAN" of file number 4 in "Mem. Plan", linked to the master folder.
    CChannel_Custom_ZV38* Plan(const std::vector<ProgramSpec>& programs = {}, int model = kCurrentModel,
                               WORD capacity = 10) {
        auto* plan = tree.Adopt(new CChannel_Custom_ZV38(MakeCustomPropriety("PLAN", 4, 0, capacity)), "PLAN");
        plan->SetReferencePath(CMasterFolder::MasterPath());
        EXPECT_EQ(plan->RefreshFileNumber(), 1);
        plan->m_nModelCode = model;
        PlaceEx(*plan, programs);
        return plan;
    }

    static void PlaceEx(CCustomPlanRecord& plan, const std::vector<ProgramSpec>& programs) {
        plan.SetCount(static_cast<WORD>(programs.size()));
        for (size_t i = 0; i < programs.size(); ++i)
            EXPECT_EQ(plan.SetRecord(static_cast<WORD>(i), MakeProgramEx(programs[i]).Bytes()), 1) << i;
    }

    static CustomProgramEx At(CCustomPlanRecord& plan, WORD index) {
        CustomProgramEx p;
        EXPECT_EQ(plan.GetRecord(index, p.Bytes()), 1) << index;
        return p;
    }

    static std::vector<BYTE> FlagsOf(CCustomPlanRecord& plan) {
        std::vector<BYTE> flags;
        for (WORD i = 0; i < plan.GetCount(); ++i) flags.push_back(plan.FlagsAt(i));
        return flags;
    }

    static CString Cell(CCustomPlanRecord& plan, WORD row, int column) {
        CString text;
        plan.GetCellText(row, column, text);
        return text;
    }

    static CString Row(CCustomPlanRecord& plan, WORD row) {
        CString text;
        plan.GetRowText(row, text);
        return text;
    }

    CScriptedModifyProgramDialog tiltSat{IDD_MODIFY_PROGRAM_TILT_SAT};
};
