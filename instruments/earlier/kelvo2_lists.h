// What the KELVO2 family's list readers share as they fill a folder of a document tree.
#pragma once

#include <memory>

#include "plan/directory.h"
#include "platform/base/cstring.h"

// The folder a folder operation handed back in the node info; null when none.
inline CDirectory* Kelvo2Folder(CDirectoryNodeInfo* info) {
    return info ? dynamic_cast<CDirectory*>(info->m_pNode) : nullptr;
}

// "text n+1", the name of an item that has none of its own.
inline CString Kelvo2Numbered(const char* text, int number) {
    CString numbered;
    numbered.Format("%s %d", text, number + 1);
    return numbered;
}

// Inserts the record under the folder by the name, with the node info's path and the folder's
// name as its references, finds its link and rebuilds the folder's positions. FALSE when the
// folder refuses it: the record then stays the caller's.
template <class Record>
bool Kelvo2InsertRecord(CDirectory& folder, const CDirectoryNodeInfo& info, std::unique_ptr<Record>& record,
                        const CString& name) {
    if (!folder.InsertChild(name, record.get())) return false;
    Record* kept = record.release();
    kept->SetReferenceName(info.m_strPath);
    kept->SetReferencePath(folder.GetName());
    kept->RefreshFileNumber();
    folder.RebuildPositions();
    return true;
}
