/*
 * Answers three questions about a channel type code: which class name and schema the table gives
 * it, which runtime class is registered for it, and how to make a record of that class.
 * Registration checks a class against its table row before storing it in a map, and creation looks
 * the class up in that same map. A code must therefore be registered before a record of it can be
 * made.
 */
#include "plan/channel_types.h"

#include <cstring>
#include <map>

#include "plan/program.h"

// Keep the rows in code order without gaps: FindChannelType takes index code - 1 without comparing
// the code, so code 11 reads index 10.
const ChannelTypeRow kChannelTypes[kChannelTypeCount] = {
    {1, "CChannel_Autoscan_analog", 3},
    {2, "CChannel_Autoscan_digital", 3},
    {3, "CChannel_Logger_analog", 3},
    {4, "CChannel_Logger_digital", 3},
    {5, "CChannel_Logger_OFDM", 3},
    {6, "CChannel_Logger_QAM", 3},
    {7, "CChannel_sat_digital", 3},
    {8, "CChannel_sat_xzv7", 3},
    {9, "CChannel_ter_analog", 3},
    {10, "CChannel_ter_digital", 3},
    {11, "CChannel_ter_std", 4},
    {12, "CChannel_sat_analog", 3},
    {13, "CChannel_Custom", 4},
    {14, "CChannel_Bin", 4},
    {15, "CChannel_UserData", 2},
    {16, "CChannel_Spettro", 2},
    {17, "CChannel_PlanKELVO", 4},
    {18, "CChannel_rpl_zk8j", 4},
    {19, "CChannel_Bin_Kelvo", 4},
    {20, "CChannel_Spettro_Kelvo", 2},
    {21, "CChannel_Custom_ZX", 4},
    {22, "CChannel_Bin_ZX", 4},
    {23, "CChannel_Custom_ZW", 4},
    {24, "CChannel_Bin_ZW", 4},
    {25, "CChannel_Custom_ZXW", 4},
    {26, "CChannel_Bin_ZXW", 4},
    {27, "CChannel_Custom_K7", 4},
    {28, "CChannel_Bin_K7", 4},
    {29, "CChannel_ter_std_new", 4},
    {30, "CChannel_Custom_ZV32Y", 4},
    {31, "CChannel_Bin_ZV32Y", 4},
    {32, "CChannel_Custom_ZV38", 4},
    {33, "CChannel_Bin_ZV38", 4},
    {34, "CChannel_Bin_KELVO5", 4},
    {35, "CChannel_Oem", 4},
    {36, "CChannel_Oem_ZV38", 4},
    {37, "CChannel_Threshold_ZV38", 4},
    {38, "CChannel_Spettro_ZV38", 2},
    {39, "CChannel_Spettro_ZV32Y", 2},
    {40, "CChannel_Bin_KOJ_ZV38", 4},
};

namespace {

// Function-local so that registrars of other translation units find it constructed.
std::map<int, const CRuntimeClass*>& Registry() {
    static std::map<int, const CRuntimeClass*> registry;
    return registry;
}

}  // namespace

const ChannelTypeRow* FindChannelType(int code) {
    if (code < 1 || code > kChannelTypeCount) return nullptr;
    return &kChannelTypes[code - 1];
}

BOOL RegisterChannelClass(int code, const CRuntimeClass* runtimeClass) {
    // A record stores its code in one byte, hence the upper limit. Refusing classes without a
    // create function here means every class in the map has one.
    if (code <= 0 || code > 0xFF || !runtimeClass || !runtimeClass->m_pfnCreateObject) return FALSE;
    if (const ChannelTypeRow* row = FindChannelType(code)) {
        // Code 11 takes only a class named CChannel_ter_std with schema 4; code 210 has no row and
        // skips this check.
        if (std::strcmp(row->className, runtimeClass->m_lpszClassName) != 0 ||
            row->schema != runtimeClass->m_wSchema)
            return FALSE;
    }
    auto& registry = Registry();
    auto it = registry.find(code);
    // Repeating a registration succeeds and changes nothing; a different class is refused and the
    // first one stays.
    if (it != registry.end()) return it->second == runtimeClass;
    registry.emplace(code, runtimeClass);
    return TRUE;
}

const CRuntimeClass* GetChannelClass(int code) {
    const auto& registry = Registry();
    auto it = registry.find(code);
    return it == registry.end() ? nullptr : it->second;
}

CProgram* CreateChannelRecord(int code) {
    const CRuntimeClass* runtimeClass = GetChannelClass(code);
    if (!runtimeClass) return nullptr;
    CObject* object = runtimeClass->CreateObject();
    // An object that is no CProgram has no other holder, so it is deleted below.
    if (CProgram* record = dynamic_cast<CProgram*>(object)) return record;
    delete object;
    return nullptr;
}
