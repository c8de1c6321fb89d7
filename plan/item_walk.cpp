/*
 * Goes from a folder's info record to the folder and has its records renew their file numbers,
 * returning quietly once a step finds nothing to work on.
 */
#include "plan/item_walk.h"

#include "plan/directory.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"

void RefreshFolderFileNumbers(CDirectoryNodeInfo* info) {
    if (!info || !info->m_pNode) return;
    CPlan_Memory* found = nullptr;
    if (!info->m_pNode->FindChild(info->m_strPath, found)) return;
    auto* folder = dynamic_cast<CDirectory*>(found);
    if (!folder) return;
    // Comes before the loop, which looks the records up by position.
    folder->RebuildPositions();
    CPropriety_Directory* properties = folder->GetProperties();
    if (!properties) return;
    const int positions = properties->GetPositions();
    for (int n = 0; n < positions; ++n) {
        CProgram* record = nullptr;
        if (!folder->GetOccupied(n, record) || !record) return;
        if (!record->RefreshFileNumber()) return;
    }
}
