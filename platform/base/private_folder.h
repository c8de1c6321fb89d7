// A folder of the program's own for work files that the user never sees: made new each time with
// mkdtemp (mode 0700) under $XDG_RUNTIME_DIR when that is a private folder of the user's, else
// under the user's cache folder ($XDG_CACHE_HOME/kavlo, else ~/.cache/kavlo). Nothing in it can
// be a file or link the user put there, and it is never the documents folder.
#pragma once

#include <string>
#include <string_view>

// The new folder's path as the file system names it, "" when none can be made. `kind` starts
// its name ("upgrade" gives "upgrade-XXXXXX"). The cache folder of ours ($XDG_CACHE_HOME/kavlo)
// left with rights for others (by an older version, or by hand) is made 0700 again when it is
// ours; one that is a link, no folder, or another user's is refused.
std::string MakePrivateFolder(const char* kind);
// Why the last MakePrivateFolder made none: the folder and the cause (the system's error text
// where the system gave one), as a sentence for the user.
std::string PrivateFolderProblem();

// One such folder, made on first need and removed with everything in it (links removed, never
// followed) by Remove and when the object ends; a need after Remove makes a new folder.
class CPrivateWorkFolder {
public:
    explicit CPrivateWorkFolder(const char* kind) : m_kind(kind) {}
    ~CPrivateWorkFolder() { Remove(); }
    CPrivateWorkFolder(const CPrivateWorkFolder&) = delete;
    CPrivateWorkFolder& operator=(const CPrivateWorkFolder&) = delete;

    // The path of the work file `name` in the folder, the folder made when there is none yet;
    // "" when none can be made or the name is not a plain file name.
    std::string FilePath(std::string_view name);
    // The folder, "" while there is none.
    const std::string& Path() const { return m_path; }
    // The folder, made when there is none yet; "" when none can be made.
    const std::string& Made();
    void Remove();

private:
    const char* m_kind;
    std::string m_path;
};
