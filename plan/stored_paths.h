// What a saved plan file keeps of the paths its records were saved to.
#pragma once

#include <utility>
#include <vector>

#include "plan/program.h"

// A saved file names the files its records were saved to without their folders: a folder would
// tell whoever receives the file where its author keeps documents, and no reader of a file uses
// more than the name (it titles the record's window). While one of these lives, the stored paths
// of the records under root (and of the others given) are their file names as a Windows-1252
// file holds them; in memory the records keep their whole paths, by which a record opens again
// in the file it was saved to.
class CStoredPathsAsFileNames {
public:
    explicit CStoredPathsAsFileNames(CPlan_Memory* root, const std::vector<CProgram*>& others = {});
    ~CStoredPathsAsFileNames();
    CStoredPathsAsFileNames(const CStoredPathsAsFileNames&) = delete;
    CStoredPathsAsFileNames& operator=(const CStoredPathsAsFileNames&) = delete;

private:
    void Keep(CProgram* record);
    CPlan_Memory* m_root;
    std::vector<CProgram*> m_others;
    std::vector<std::pair<CProgram*, CString>> m_kept;
};
