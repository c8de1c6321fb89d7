/*
 * Moves listed byte ranges between a block and an archive, and reaches the application state and
 * the plan tree for its callers. One field list drives both directions, so bytes return to the
 * offsets they were stored from.
 */
#include "channels/broadcast/settings_block.h"

#include "plan/app_state.h"
#include "plan/plan_memory.h"
#include "platform/base/archive.h"
#include "platform/base/exceptions.h"

void ReadExact(CArchive& ar, void* buffer, UINT count) {
    if (ar.Read(buffer, count) != count) throw CArchiveException(CArchiveException::endOfFile, CString());
}

// Bytes outside the fields stay untouched; a field {4, 2} moves block[4] and block[5]. A load that
// throws midway leaves the earlier fields already overwritten.
void SerializeBlockFields(CArchive& ar, BYTE* block, std::span<const BlockField> fields) {
    for (const BlockField& field : fields) {
        if (ar.IsStoring())
            ar.Write(block + field.offset, field.width);
        else
            ReadExact(ar, block + field.offset, field.width);
    }
}

void SetProgramSetupNumber(BYTE number) {
    // Without an application state the number is dropped silently.
    if (CAppState* app = GetAppState()) app->m_byMemoryVersion = number;
}

CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

CPlan_Memory* FindFromRoot(CPlan_Memory* node, const CString& path, CPlan_Memory*& parent) {
    parent = nullptr;
    node->GetParent(parent);
    CPlan_Memory* root = node;
    // Climbs until GetParent reports none; a node without a parent is its own root.
    for (CPlan_Memory* up = nullptr; root->GetParent(up);) root = up;
    CPlan_Memory* found = nullptr;
    return root->FindChild(path, found) ? found : nullptr;
}
