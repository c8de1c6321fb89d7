// Shared by the tests of the KELVO plans: an application state with a fake instrument, plans
// built from a custom property record, programme entries by hand and a scripted programme
// dialog. Bytes, HexBytes and PlaceUnsorted come from the standard plans' tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/std_plan_test_support.h"
#include "platform/base/byte_order.h"

// A programme entry: name bytes, MHz, type byte and the two value bytes.
inline Bytes Programme(const char* name, double mhz, BYTE type = 0, BYTE value18 = 0, BYTE value19 = 0) {
    Bytes entry(CChannel_PlanKELVO::kEntrySize, 0);
    std::memcpy(entry.data(), name, std::min<size_t>(strlen(name), 4));
    StoreLE64(entry.data() + 8, std::bit_cast<uint64_t>(mhz));
    entry[16] = type;
    entry[18] = value18;
    entry[19] = value19;
    return entry;
}

inline double FrequencyOf(const Bytes& entry) { return std::bit_cast<double>(LoadLE64(entry.data() + 8)); }

class KelvoPlanTest : public ::testing::Test {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    void TearDown() override { RegisterModifyPlanProgramDialog(nullptr); }

    // A plan as the family's upload makes it: file 4, capacity 200, then the programmes in the
    // order given (placed as they are, not sorted).
    std::unique_ptr<CChannel_PlanKELVO> Plan(const std::vector<Bytes>& programmes = {}) {
        auto* propriety = new CPropriety_Custom;
        propriety->SetName("PLAN1");
        propriety->SetFileNumber(4);
        propriety->SetCapacity(200);
        auto plan = std::make_unique<CChannel_PlanKELVO>(propriety);
        plan->SetName("PLAN1");
        PlaceUnsorted(*plan, programmes);
        return plan;
    }

    static Bytes EntryAt(CChannel_PlanKELVO& plan, WORD index) {
        Bytes entry(CChannel_PlanKELVO::kEntrySize, 0);
        EXPECT_EQ(plan.GetRecord(index, entry.data()), 1) << index;
        return entry;
    }

    static std::vector<double> Frequencies(CChannel_PlanKELVO& plan) {
        std::vector<double> mhz;
        for (WORD i = 0; i < plan.GetCount(); ++i) mhz.push_back(FrequencyOf(EntryAt(plan, i)));
        return mhz;
    }

    static std::string Cell(CChannel_PlanKELVO& plan, WORD row, int column) {
        CString text;
        plan.GetCellText(row, column, text);
        return text.str();
    }

    // Answers the programme dialog with the edit, keeping what the record handed over.
    void ScriptDialog(int answer, std::function<void(CModifyPlanProgramValues&)> edit = nullptr) {
        RegisterModifyPlanProgramDialog([this, answer, edit](CModifyPlanProgramValues& values) {
            ++runs;
            seen = values;
            if (edit) edit(values);
            return answer;
        });
    }

    CAppState app;
    CFakeInstrument instrument;
    int runs = 0;
    CModifyPlanProgramValues seen;
};
