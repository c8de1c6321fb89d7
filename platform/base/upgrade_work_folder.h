// The private folder of one firmware upgrade's work files (memory image, page maps, the images
// a package is split into). Every family asks for its work files' paths here, so no work file
// ever lands in, overwrites or deletes a file of the user's.
//
// The folder is made on first need, with mkdtemp (mode 0700) under $XDG_RUNTIME_DIR when that
// is a private folder of the user's, else under the user's cache folder
// ($XDG_CACHE_HOME/kavlo, else ~/.cache/kavlo). It holds the work files under their own names
// and goes, with everything in it, when the upgrade's scope ends or RemoveUpgradeWorkFolder is
// called; an upgrade after it gets a new folder. Main thread only, as the upgrade is.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// The scope of one upgrade: its work folder is removed on every way out of it (success,
// refusal, failure, exception). A folder left by an earlier upgrade is removed first.
class CUpgradeWorkScope {
public:
    CUpgradeWorkScope();
    ~CUpgradeWorkScope();
    CUpgradeWorkScope(const CUpgradeWorkScope&) = delete;
    CUpgradeWorkScope& operator=(const CUpgradeWorkScope&) = delete;
};

// The work file's path in the current upgrade's folder, the folder made when there is none yet.
// "" when no folder can be made or the name is not a plain file name (a leading '/' is taken
// off: some families keep their names with one).
CString UpgradeWorkFilePath(std::string_view name);
// The current folder, "" while there is none.
CString UpgradeWorkFolderPath();
// Removes the current folder and every file in it; nothing when there is none.
void RemoveUpgradeWorkFolder();
// Removes one work file from the current folder; a file that is not there is no failure.
void RemoveUpgradeWorkFile(std::string_view name);
// What went wrong with the work folder or a work file of this upgrade, "" while nothing did: the
// folder and the cause (the system's error text), as a sentence for the user. Cleared with the
// folder.
CString UpgradeWorkProblem();
// Replaces a work file of this upgrade with these bytes: FALSE when not all of them reached it.
BOOL WriteUpgradeWorkFile(std::string_view name, std::span<const BYTE> bytes);

// One work file being written. It is always made new (O_CREAT | O_EXCL | O_NOFOLLOW, mode
// 0600): a file or link of its name that is still there makes Create fail, so the bytes never
// land anywhere but in a file of ours.
class CUpgradeWorkFile {
public:
    explicit CUpgradeWorkFile(std::string name) : m_name(std::move(name)) {}
    ~CUpgradeWorkFile();
    CUpgradeWorkFile(const CUpgradeWorkFile&) = delete;
    CUpgradeWorkFile& operator=(const CUpgradeWorkFile&) = delete;

    BOOL Create();
    // FALSE once any byte did not reach the file.
    BOOL Write(std::span<const BYTE> bytes);
    BOOL Write(std::string_view text) { return Write(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size())); }
    BOOL WriteByte(BYTE value) { return Write(std::span<const BYTE>(&value, 1)); }
    // FALSE when the file was never made or not all its bytes reached it.
    BOOL Close();
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
    bool m_failed = false;
};
