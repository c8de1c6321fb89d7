// Shared by the tests of the satellite meters' plans (ZV32Y, ZX, ZXW families): their plans in
// the tree of standard plans, their dialogs scripted, and a plan of any of them by family.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/custom_meter_test_support.h"

enum class SatFamily { kZV32Y, kZX, kZXW };
inline const char* Name(SatFamily f) { return f == SatFamily::kZV32Y ? "ZV32Y" : f == SatFamily::kZX ? "ZX" : "ZXW"; }
inline constexpr SatFamily kSatFamilies[] = {SatFamily::kZV32Y, SatFamily::kZX, SatFamily::kZXW};

class SatMeterTest : public MeterPlanTest {
protected:
    // A plan of the family (the plan's model code given), file number 4, in the tree.
    CSatFinderPlan* Make(SatFamily family, const std::vector<ProgramSpec>& programs, int model, WORD capacity = 10) {
        if (family == SatFamily::kZV32Y) return Linked<CChannel_Custom_ZV32Y>(programs, model, capacity);
        if (family == SatFamily::kZX) return Linked<CChannel_Custom_ZX>(programs, model, capacity);
        return Linked<CChannel_Custom_ZXW>(programs, model, capacity);
    }

    static std::unique_ptr<CCustomPlanRecord> Empty(SatFamily family) {
        if (family == SatFamily::kZV32Y) return std::make_unique<CChannel_Custom_ZV32Y>();
        if (family == SatFamily::kZX) return std::make_unique<CChannel_Custom_ZX>();
        return std::make_unique<CChannel_Custom_ZXW>();
    }

    // The dialog of the family.
    CScriptedModifyProgramDialog& Dialog(SatFamily family) {
        return family == SatFamily::kZV32Y ? isi : family == SatFamily::kZX ? fec : terSat;
    }

    // A model of the family that none of the family's rules singles out.
    static int PlainModel(SatFamily family) {
        return family == SatFamily::kZV32Y ? 28 : family == SatFamily::kZX ? 18 : 20;
    }

    static std::vector<BYTE> FlagsOf(CCustomPlanRecord& plan) {
        std::vector<BYTE> flags;
        for (WORD i = 0; i < plan.GetCount(); ++i) flags.push_back(plan.FlagsAt(i));
        return flags;
    }

    CScriptedModifyProgramDialog isi{IDD_MODIFY_PROGRAM_ISI};
    CScriptedModifyProgramDialog fec{IDD_MODIFY_PROGRAM_FEC};
    CScriptedModifyProgramDialog terSat{IDD_MODIFY_PROGRAM_TER_SAT};
};
