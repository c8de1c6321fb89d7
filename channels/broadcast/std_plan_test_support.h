// Shared by the tests of the standard plans: an application state with a fake instrument of a
// chosen model, scripted message boxes, and plans built from a property record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

using Bytes = std::vector<BYTE>;

// Puts the entries of a sorted plan at their indexes as they are: SetRecord of a single entry
// does not move it, and CopyRecord does not sort.
inline void PlaceUnsorted(CProgram& plan, const std::vector<Bytes>& entries) {
    for (size_t i = entries.size(); i-- > 0;) {
        plan.SetCount(1);
        plan.SetRecord(0, entries[i].data());
        plan.CopyRecord(0, static_cast<WORD>(i));
    }
    plan.SetCount(static_cast<WORD>(entries.size()));
}

// A property record of a standard plan: name, file number, plan-wide bytes, count, capacity.
inline CPropriety_Broad* MakeBroad(const char* name, BYTE file, BYTE audio1, BYTE audio2, BYTE standard, WORD count,
                                   WORD capacity) {
    auto* p = new CPropriety_Broad;
    p->SetName(name);
    p->SetFileNumber(file);
    p->SetValue(PVT_SOUND1, &audio1);
    p->SetValue(PVT_SOUND2, &audio2);
    p->SetValue(PVT_DEV_NOISE, &standard);
    p->SetCount(count);
    p->SetCapacity(capacity);
    return p;
}

class StdPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.m_pInstrument = &instrument;
        UseModel(40);
    }

    // The application's and the instrument's model code (plans take the application's when
    // stored; the transfers decide by the instrument's).
    void UseModel(int model) {
        app.m_nModelCode = model;
        instrument.m_nModelCode = model;
    }

    // An old-format plan of the application's model holding the entries (name, MHz) in the
    // order given, sorted or not.
    std::unique_ptr<CChannel_ter_std> StdPlan(const std::vector<std::pair<const char*, double>>& entries,
                                              BYTE audio1 = 1, BYTE audio2 = 2, BYTE standard = 1) {
        auto plan = std::make_unique<CChannel_ter_std>(
            MakeBroad("CCIR", 2, audio1, audio2, standard, static_cast<WORD>(entries.size()), 150));
        plan->SetName("CCIR");
        plan->m_nModelCode = app.m_nModelCode;
        std::vector<Bytes> raw;
        for (const auto& [name, mhz] : entries) {
            Bytes& entry = raw.emplace_back(16, 0);
            std::copy_n(name, strlen(name), entry.begin());
            plan->SetFrequency(entry.data(), mhz);
        }
        PlaceRaw(*plan, raw);
        return plan;
    }

    // A new-format plan of model 40: entries (name, carrier MHz, centre MHz, byte 16, type).
    struct NewEntry {
        const char* name;
        double carrier, centre;
        BYTE byte16, type;
    };
    std::unique_ptr<CChannel_ter_std_new> NewPlan(const std::vector<NewEntry>& entries) {
        auto plan = std::make_unique<CChannel_ter_std_new>(
            MakeBroad("UHF", 3, 1, 2, 1, static_cast<WORD>(entries.size()), 150));
        plan->SetName("UHF");
        plan->m_nModelCode = 40;
        std::vector<Bytes> raw;
        for (const NewEntry& e : entries) {
            Bytes& entry = raw.emplace_back(20, 0);
            std::copy_n(e.name, strlen(e.name), entry.begin() + 1);
            plan->SetFrequencies(entry.data(), e.carrier, e.centre);
            entry[16] = e.byte16;
            entry[17] = e.type;
        }
        PlaceRaw(*plan, raw);
        return plan;
    }

    static void PlaceRaw(CStdPlanRecord& plan, const std::vector<Bytes>& entries) { PlaceUnsorted(plan, entries); }

    static Bytes EntryBytes(CStdPlanRecord& plan, WORD index) {
        Bytes entry(plan.GetRecordSize(), 0);
        EXPECT_EQ(plan.GetRecord(index, entry.data()), 1) << index;
        return entry;
    }

    static std::vector<std::string> Names(CStdPlanRecord& plan) {
        std::vector<std::string> names;
        for (WORD i = 0; i < plan.GetCount(); ++i) {
            CString name;
            plan.GetEntryNameAt(i, name);
            names.push_back(name.str());
        }
        return names;
    }

    // The instrument's calls as "Op" or "Op(value)".
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const auto& c : instrument.Calls())
            calls.push_back(c.op == "SetPlanName" ? c.op + "(" + std::to_string(c.value) + ")" : c.op);
        return calls;
    }

    CAppState app;
    CFakeInstrument instrument;
    CScriptedMessageBox boxes;
};
