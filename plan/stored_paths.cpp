/*
 * Shortens the stored paths of a plan's records to file names for the lifetime of one object, and
 * puts the whole paths back in its destructor.
 */
#include "plan/stored_paths.h"

#include <algorithm>

namespace {

// Does not descend below a CProgram: a record's own children are left alone.
void CollectTree(CPlan_Memory* node, std::vector<CProgram*>& records) {
    if (!node) return;
    if (auto* record = dynamic_cast<CProgram*>(node)) {
        records.push_back(record);
        return;
    }
    for (INT_PTR i = 0; i < node->GetCount(); ++i) CollectTree(node->GetAt(i), records);
}

}  // namespace

CStoredPathsAsFileNames::CStoredPathsAsFileNames(CPlan_Memory* root, const std::vector<CProgram*>& others)
    : m_root(root), m_others(others) {
    std::vector<CProgram*> records = others;
    CollectTree(root, records);
    for (CProgram* record : records) Keep(record);
}

// Saving a tree may delete the erase-marked records the user lets go: only the records still
// there get their paths back.
CStoredPathsAsFileNames::~CStoredPathsAsFileNames() {
    std::vector<CProgram*> live = m_others;
    CollectTree(m_root, live);
    for (auto& [record, path] : m_kept)
        if (std::find(live.begin(), live.end(), record) != live.end()) record->m_strStoredPath = path;
}

void CStoredPathsAsFileNames::Keep(CProgram* record) {
    if (!record) return;
    // A record may be both in others and under root; keeping it twice would save the shortened
    // name as its path.
    for (const auto& kept : m_kept)
        if (kept.first == record) return;
    const CString path = record->m_strStoredPath;
    m_kept.emplace_back(record, path);
    // Without a slash ReverseFind gives -1, so Mid(0) keeps the whole text.
    record->m_strStoredPath = path.Mid(path.ReverseFind('/') + 1).ToCodePageText();
}
