/*
 * Keeps one private folder and one problem text for the whole process, shared by the free
 * functions and CUpgradeWorkFile. A path request makes the folder when needed; files are then
 * created, written and closed through a descriptor, and a failure leaves a sentence for the user.
 * Both ends of a CUpgradeWorkScope clear folder and text.
 */
#include "platform/base/upgrade_work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/private_folder.h"

namespace {

constexpr mode_t kPrivateFile = 0600;

// The current upgrade's folder; removed at exit as well, should a scope never have ended.
CPrivateWorkFolder& Current() {
    static CPrivateWorkFolder folder("upgrade");
    return folder;
}

std::string& Problem() {
    static std::string problem;
    return problem;
}

// A work file's failure, with the system's error text of the call that failed.
void NoteFileProblem(std::string_view name, int error) {
    if (!name.empty() && name[0] == '/') name.remove_prefix(1);
    Problem() = "The work file " + Current().Path() + "/" + std::string(name) + " cannot be written: " + std::strerror(error) + ".";
}

}  // namespace

CUpgradeWorkScope::CUpgradeWorkScope() { RemoveUpgradeWorkFolder(); }

CUpgradeWorkScope::~CUpgradeWorkScope() { RemoveUpgradeWorkFolder(); }

CString UpgradeWorkFilePath(std::string_view name) {
    if (!name.empty() && name[0] == '/') name.remove_prefix(1);
    const std::string path = Current().FilePath(name);
    // A refused name also gives an empty path; the folder's problem is recorded only when there is
    // no folder either.
    if (path.empty() && Current().Path().empty()) Problem() = PrivateFolderProblem();
    return path.empty() ? CString() : AfxPathFromOs(path);
}

CString UpgradeWorkFolderPath() { return AfxPathFromOs(Current().Path()); }

CString UpgradeWorkProblem() { return AfxPathFromOs(Problem()); }

void RemoveUpgradeWorkFolder() {
    Current().Remove();
    Problem().clear();
}

void RemoveUpgradeWorkFile(std::string_view name) {
    // Without this check, asking for the path below would make a folder just to delete nothing
    // from it.
    if (Current().Path().empty()) return;
    const CString path = UpgradeWorkFilePath(name);
    if (!path.IsEmpty()) ::unlink(AfxOsPath(path).c_str());
}

BOOL WriteUpgradeWorkFile(std::string_view name, std::span<const BYTE> bytes) {
    // The folder is this upgrade's own: an older file of the name is one of ours.
    RemoveUpgradeWorkFile(name);
    CUpgradeWorkFile file{std::string(name)};
    const BOOL created = file.Create();
    const BOOL written = created && file.Write(bytes);
    // Close stands first so that it runs even after a failed write.
    return file.Close() && written ? TRUE : FALSE;
}

CUpgradeWorkFile::~CUpgradeWorkFile() {
    if (m_fd >= 0) ::close(m_fd);
}

BOOL CUpgradeWorkFile::Create() {
    const CString path = UpgradeWorkFilePath(m_name);
    // An empty path skips open; UpgradeWorkFilePath has already noted a missing folder.
    m_fd = path.IsEmpty() ? -1
                          : ::open(AfxOsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (m_fd < 0 && !path.IsEmpty()) NoteFileProblem(m_name, errno);
    m_failed = m_fd < 0;
    return m_failed ? FALSE : TRUE;
}

BOOL CUpgradeWorkFile::Write(std::span<const BYTE> bytes) {
    if (m_fd < 0) m_failed = true;
    // write may take only part of the bytes, so the loop goes on with the rest and repeats a call
    // that a signal interrupted.
    while (!m_failed && !bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk; trying again
            // could loop forever.
            NoteFileProblem(m_name, written < 0 ? errno : ENOSPC);
            m_failed = true;
            break;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return m_failed ? FALSE : TRUE;
}

BOOL CUpgradeWorkFile::Close() {
    if (m_fd < 0) return FALSE;
    // close can report a write error that was delayed until now, so its result counts toward
    // success.
    if (::close(m_fd) != 0) {
        NoteFileProblem(m_name, errno);
        m_failed = true;
    }
    // Cleared even when close failed, so the destructor does not close a descriptor number that
    // may be in use elsewhere by then.
    m_fd = -1;
    return m_failed ? FALSE : TRUE;
}
