// Stands in for the spreadsheet exchange of plans: records every ExportPlan (plan number, the
// record and its name at the time) and answers what the test scripted; builds the packets of
// the plans the test put into it with the layouts of the memory-file generation tool, hands them
// to the current instrument and logs each request.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/plan_database.h"
#include "plan/program.h"

class CRecordingPlanDatabase : public CPlanDatabase {
public:
    struct Export {
        int planNumber;
        CProgram* record;
        CString name;
    };

    // A channel of a television plan: its label, its frequency in Hz, a second value and a byte.
    struct TvChannel {
        std::string label;
        DWORD frequencyHz = 0;
        DWORD second = 0;
        BYTE value = 0;
    };
    struct TvPlan {
        std::string name;
        std::vector<TvChannel> channels;
    };
    static constexpr size_t kEntrySize = 32;
    using ManualEntry = std::array<BYTE, kEntrySize>;
    struct ManualPlan {
        std::string name;
        std::vector<ManualEntry> entries;
        std::array<BYTE, 4> satelliteParameters = {};
    };
    // A packet request: the plan number and the item number asked for.
    struct Build {
        int plan;
        int item;
        bool operator==(const Build&) const = default;
    };

    static constexpr size_t kHeader = 40;
    static constexpr size_t kManualPacket = 6440;
    static constexpr size_t kMaxEntries = 200;

    int ExportPlan(int planNumber, CProgram* record) override {
        m_exports.push_back({planNumber, record, record ? record->GetName() : CString()});
        return m_nAnswer;
    }

    const std::vector<Export>& Exports() const { return m_exports; }

    BYTE BuildTvPlanPacket(BYTE plan, BYTE item) override {
        m_tvBuilds.push_back({plan, item});
        CInstrument* instrument = Instrument();
        const auto found = m_tvPlans.find(plan);
        if (!instrument || found == m_tvPlans.end()) return 0;
        const size_t slots = Slots();
        std::vector<BYTE> packet(kHeader + 14 * slots, 0);
        packet[0] = 1;
        packet[1] = item;
        const size_t length = 14 * slots + 24;
        packet[2] = static_cast<BYTE>(length);
        packet[3] = static_cast<BYTE>(length >> 8);
        PutName(packet, found->second.name);
        packet[15] = 55;
        packet[37] = item;
        const double low = instrument->GetTerrMinFreqMHz() * 1000000.0;
        const double high = instrument->GetTerrMaxFreqMHz() * 1000000.0;
        size_t kept = 0;
        for (const TvChannel& channel : found->second.channels) {
            if (channel.frequencyHz < low || channel.frequencyHz > high || kept == slots) continue;
            std::copy_n(channel.label.begin(), std::min<size_t>(3, channel.label.size()), packet.begin() + 40 + 3 * kept);
            packet[40 + 3 * slots + kept] = 0x81;
            BYTE* record = packet.data() + 40 + 4 * slots + 10 * kept;
            PutBigEndian(record, channel.frequencyHz);
            PutBigEndian(record + 4, channel.second);
            record[8] = channel.value;
            ++kept;
        }
        packet[33] = static_cast<BYTE>(kept);
        if (kept > 0) instrument->SetDataBuffer(packet.data(), static_cast<WORD>(packet.size()));
        return static_cast<BYTE>(kept);
    }

    BYTE BuildManualPlanPacket(BYTE plan, BYTE item) override {
        m_manualBuilds.push_back({plan, item});
        CInstrument* instrument = Instrument();
        const auto found = m_manualPlans.find(plan);
        if (!instrument || found == m_manualPlans.end()) return 0;
        const size_t entries = std::min(found->second.entries.size(), kMaxEntries);
        std::vector<BYTE> packet(kManualPacket, 0);
        packet[0] = 2;
        packet[1] = item;
        const size_t length = kEntrySize * entries + 22;
        packet[2] = static_cast<BYTE>(length);
        packet[3] = static_cast<BYTE>(length >> 8);
        PutName(packet, found->second.name);
        packet[12] = item > 24 ? 1 : 0;
        packet[15] = 55;
        packet[33] = static_cast<BYTE>(entries);
        std::copy(found->second.satelliteParameters.begin(), found->second.satelliteParameters.end(),
                  packet.begin() + 34);
        for (size_t i = 0; i < entries; ++i)
            std::copy(found->second.entries[i].begin(), found->second.entries[i].end(),
                      packet.begin() + kHeader + kEntrySize * i);
        if (entries > 0) instrument->SetDataBuffer(packet.data(), static_cast<WORD>(packet.size()));
        return static_cast<BYTE>(entries);
    }

    // The length-framed meters' layout differs only inside the entries, which the test scripts.
    BYTE BuildManualPlanPacketCapped(BYTE plan, BYTE item) override { return BuildManualPlanPacket(plan, item); }

    BOOL IsSatellitePlan(BYTE plan) override { return m_satellitePlans.count(plan) ? TRUE : FALSE; }

    int m_nAnswer = 1;
    std::map<int, TvPlan> m_tvPlans;
    std::map<int, ManualPlan> m_manualPlans;
    std::set<int> m_satellitePlans;
    std::vector<Build> m_tvBuilds;
    std::vector<Build> m_manualBuilds;

private:
    static CInstrument* Instrument() {
        CAppState* app = GetAppState();
        return app ? app->m_pInstrument : nullptr;
    }

    // The channel positions the current model's reader decodes.
    static size_t Slots() {
        const CAppState* app = GetAppState();
        return TvPlanSlots(app ? app->m_nModelCode : 0);
    }

    // The 8-character name from byte 4, zero-filled.
    static void PutName(std::vector<BYTE>& packet, const std::string& name) {
        std::copy_n(name.begin(), std::min<size_t>(8, name.size()), packet.begin() + 4);
    }

    static void PutBigEndian(BYTE* at, DWORD value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (24 - 8 * i));
    }

    std::vector<Export> m_exports;
};
