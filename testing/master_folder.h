// A small plan tree for the records that link to a folder of standard channel plans (the custom
// plans, the logger lists): the root "Instrument Files" holds the master folder "Ch.Plan"
// (CDirectory_Master) of named CChannel_ter_std plans and a plain folder "Mem. Plan" for the
// records under test. Each standard plan has a CPropriety_Broad (file number = its place, its
// audio and colour-standard bytes) and channels named as given, at carriers 100, 108, 116 ...
// MHz. A record put into the tree with Adopt finds the master folder through
// RefreshFileNumber when its reference path is MasterPath().
//
//     CMasterFolder tree({{.name = "CCIR", .channels = {"E2", "E3"}}, {.name = "OIRT"}});
//     auto* plan = tree.Adopt(new CChannel_Custom(new CPropriety_Custom), "PLAN");
//     plan->SetReferencePath(CMasterFolder::MasterPath());
//     plan->RefreshFileNumber();
//
// Header-only: the tests that use it link the broadcast records themselves.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "plan/directory_special.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"

class CMasterFolder {
public:
    struct StandardPlan {
        const char* name;
        std::vector<const char*> channels = {};
        BYTE audio1 = 1;    // property item 0
        BYTE audio2 = 0;    // property item 1
        BYTE standard = 1;  // property item 2: 0 NTSC, 1 PAL, 2 SECAM
    };

    static constexpr double kFirstCarrierMHz = 100.0;
    static constexpr double kCarrierStepMHz = 8.0;
    static constexpr WORD kPlanCapacity = 150;

    explicit CMasterFolder(const std::vector<StandardPlan>& plans) : CMasterFolder(plans, m_own) {}
    // The same folders built into root (a memory plan's), which owns them.
    CMasterFolder(const std::vector<StandardPlan>& plans, CPlan_Memory& root) : m_root(root) {
        m_root.MakeDirectory("Instrument Files");
        m_master = new CDirectory_Master;
        m_root.AddChild("Ch.Plan", m_master);
        auto* positions = new CPropriety_Directory;
        positions->SetPositions(static_cast<BYTE>(plans.size()));
        m_master->SetProperties(positions);
        for (size_t i = 0; i < plans.size(); ++i) AddPlan(plans[i], static_cast<BYTE>(i));
        m_master->RebuildPositions();
        m_records = new CDirectory("Mem. Plan");
        m_root.AddChild("Mem. Plan", m_records);
    }
    CMasterFolder(const CMasterFolder&) = delete;
    CMasterFolder& operator=(const CMasterFolder&) = delete;

    static CString MasterPath() { return "Instrument Files\\Ch.Plan"; }

    CPlan_Memory& Root() { return m_root; }
    CDirectory_Master& Master() { return *m_master; }
    CDirectory& Records() { return *m_records; }
    // The standard plans in the order given.
    CChannel_ter_std& Plan(size_t index) { return *m_plans.at(index); }

    // Puts the record into "Mem. Plan" under the name; the tree owns it from then on.
    template <class Record>
    Record* Adopt(Record* record, const char* name) {
        m_records->InsertChild(name, record);
        return record;
    }

private:
    void AddPlan(const StandardPlan& spec, BYTE file) {
        auto* propriety = new CPropriety_Broad;
        propriety->SetName(spec.name);
        propriety->SetFileNumber(file);
        BYTE values[] = {spec.audio1, spec.audio2, spec.standard};
        for (BYTE type = PVT_SOUND1; type <= PVT_DEV_NOISE; ++type) propriety->SetValue(type, &values[type]);
        propriety->SetCapacity(kPlanCapacity);
        auto* plan = new CChannel_ter_std(propriety);
        // Rising carriers keep every channel where it is put.
        for (size_t k = 0; k < spec.channels.size(); ++k) {
            BYTE entry[16] = {};
            std::memcpy(entry, spec.channels[k], std::min<size_t>(strlen(spec.channels[k]), 3));
            plan->SetFrequency(entry, kFirstCarrierMHz + kCarrierStepMHz * static_cast<double>(k));
            plan->SetCount(static_cast<WORD>(k + 1));
            plan->SetRecord(static_cast<WORD>(k), entry);
        }
        plan->SetCount(static_cast<WORD>(spec.channels.size()));
        m_master->InsertChild(spec.name, plan);
        m_plans.push_back(plan);
    }

    CPlan_Memory m_own;  // the tree unless another is given
    CPlan_Memory& m_root;
    CDirectory_Master* m_master = nullptr;  // owned by the tree
    CDirectory* m_records = nullptr;        // owned by the tree
    std::vector<CChannel_ter_std*> m_plans; // owned by the tree
};
