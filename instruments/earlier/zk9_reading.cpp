// Reading a ZK9 instrument into a memory document: its identity, then a folder of standard
// plans and the four channel-table folders, built by the interface's folder builders and filled
// by the plan and table operations.
#include <algorithm>

#include "channels/broadcast/channel_ter_std.h"
#include "instruments/earlier/zk9_instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/wait_cursor.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr UINT IDS_BROADCAST = 21256;         // "Broadcast"
constexpr WORD kPlanBaseArea = 29;
constexpr int kPlanSlots = 50;
constexpr int kSlotSize = 800;
constexpr WORD kProgramsPerPlan = 150;
constexpr int16_t kAddressUnknown = -1;  // 0xFFFF: the folder's table address, not known yet
constexpr int32_t kStatusClear = 0;
constexpr int32_t kStatusFailed = 1;

// A channel-table folder: its builder and the node-info values it is given.
struct TableFolder {
    BOOL (CInstrument::*add)(CDirectoryNodeInfo* info);
    WORD capacity;
};

constexpr TableFolder kTableFolders[] = {
    {.add = &CInstrument::AddTerDirectory2, .capacity = 160},
    {.add = &CInstrument::AddTerDirectory3, .capacity = 160},
    {.add = &CInstrument::AddSatDirectory2, .capacity = 100},
    {.add = &CInstrument::AddSatDirectory1, .capacity = 100},
};

void PrepareInfo(CDirectoryNodeInfo& info, CPlan_Memory* root, BYTE positions, WORD capacity) {
    info.m_pNode = root;
    info.m_nDefaultValue = kAddressUnknown;
    info.m_byPositions = positions;
    info.m_nCapacity = capacity;
    info.m_nReserved = kStatusClear;
}

}  // namespace

int CInstrument_ZK9::ReadInstrumentFiles(int mode, CMemoryDoc* doc) {
    if (!doc) return FALSE;
    doc->SetTitle(m_strModelName);
    const CString rootName = CString::FromId(IDS_INSTRUMENT_FILES);
    if (mode) {
        doc->m_Root.RefreshFileNumber();
        SendKey(kRefreshKey);
        return TRUE;
    }
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    doc->m_nModelCode = m_nModelCode;
    const CWaitCursor cursor;

    SendDCommand(kTransferMode);
    if (Connect()) {
        ReadVersion(0);
        ReadFirmwareRevision();
        StoreIdentity(*this, *doc);
        if (CAppState* app = GetAppState(); app && app->m_pInstrument) app->m_pInstrument->m_bIdentificationRead = 1;
    }
    CPlan_Memory* root = &doc->m_Root;
    root->MakeDirectory(rootName);

    WORD plans = 0;
    const int result = ReadConfigByte(&plans);
    if (!result) plans = 0;
    // The count comes from the instrument: no more plans than the memory has slots.
    const BYTE n = static_cast<BYTE>(std::min<int>(plans, kPlanSlots));
    CDirectoryNodeInfo info;
    PrepareInfo(info, root, n, static_cast<WORD>(kProgramsPerPlan * n));
    // A folder that was not read whole is marked so, and the read is not whole.
    int read = result;
    // The list's answer is its last slot's, and an empty slot answers 0 as an unreadable one
    // does: whether the folder came whole is its status.
    if (AddMemPlanStdTerDirectory(&info)) {
        (void)ReadMasterList(&info);
        if (info.m_nReserved != kStatusClear) {
            CDirectory::MarkReadFailed(info.m_pNode);
            read = 0;
        }
    }
    // Every table folder takes the standard-plan folder's path as its text.
    info.m_strText = info.m_strPath;

    for (const TableFolder& folder : kTableFolders) {
        PrepareInfo(info, root, 1, folder.capacity);
        if ((this->*folder.add)(&info) && info.m_nReserved == kStatusClear && info.m_pNode &&
            !info.m_pNode->UploadAll()) {
            CDirectory::MarkReadFailed(info.m_pNode);
            read = 0;
        }
    }
    SendKey(kRefreshKey);
    return read;
}

int CInstrument_ZK9::ReadMasterList(CDirectoryNodeInfo* info) {
    if (!info || !info->m_pNode) return FALSE;
    CPlan_Memory* folder = info->m_pNode;
    int result = TRUE;
    WORD base = kNoArea;
    if (info->m_nReserved == kStatusClear) base = ReadParameter(kPlanBaseArea);
    if (base == kNoArea) {
        // Without the base no plan can be found: none is read.
        info->m_nReserved = kStatusFailed;
        return FALSE;
    }
    const int n = std::min<int>(info->m_byPositions, kPlanSlots);
    bool whole = true;
    for (int i = 0; i < n; ++i) {
        auto* propriety = new CPropriety_Broad;
        CString number;
        number.Format(" %d", i + 1);
        propriety->SetFileNumber(static_cast<BYTE>(i));
        propriety->SetDefaultValue(static_cast<short>(base + kSlotSize * i));
        propriety->SetText(CString::FromId(IDS_BROADCAST) + number);
        propriety->SetCapacity(kProgramsPerPlan);
        propriety->SetPositions(info->m_byPositions);
        result = propriety->ReadFromInstrument();
        if (!result) {
            // An empty or unreadable slot: skipped, the next ones are still read.
            delete propriety;
            continue;
        }
        auto* plan = new CChannel_ter_std(propriety);
        // A plan whose entries did not come is not whole: the folder's status says so.
        if (!plan->UploadFromInstrument()) whole = false;
        if (!folder->InsertChild(propriety->GetName(), plan)) delete plan;
    }
    info->m_nReserved = whole ? kStatusClear : kStatusFailed;
    folder->RebuildPositions();
    return whole ? result : FALSE;
}
