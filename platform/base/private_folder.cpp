#include "platform/base/private_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr mode_t kPrivateFolder = 0700;

bool IsPlainName(std::string_view name) {
    using namespace std::string_view_literals;
    return !name.empty() && name != "."sv && name != ".."sv && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A folder only this user can enter: a directory (not a link to one) owned by the user with no
// rights for anyone else.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string& Problem() {
    static std::string problem;
    return problem;
}

// Keeps why no folder is made; answers false.
bool Refused(const std::string& folder, const char* cause) {
    Problem() = "The work folder " + folder + " cannot be used: " + cause + ".";
    return false;
}

// Takes the program's cache folder as it finds it: a folder of the user's is made private when
// others may enter it; anything else is named as the cause.
bool TakeCacheFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return Refused(path, std::strerror(errno));
    if (S_ISLNK(info.st_mode)) return Refused(path, "it is a symbolic link, not a folder");
    if (!S_ISDIR(info.st_mode)) return Refused(path, "it is not a folder");
    if (info.st_uid != ::getuid()) return Refused(path, "it belongs to another user");
    if ((info.st_mode & 077) == 0) return true;
    // The very folder looked at, never one a link put in its place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Refused(path, std::strerror(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        ::close(fd);
        return Refused(path, "it changed while it was made private");
    }
    const int tightened = ::fchmod(fd, kPrivateFolder);
    const int cause = errno;
    ::close(fd);
    return tightened == 0 || Refused(path, std::strerror(cause));
}

// The user's own folder for the program's work folders, made 0700 when missing.
std::string CacheBase() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            Problem() = "No work folder can be made: no home folder is set (HOME).";
            return {};
        }
        base = std::string(home) + "/.cache";
    }
    for (const std::string& folder : {base, base + "/kavlo"}) {
        if (::mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
            Refused(folder, std::strerror(errno));
            return {};
        }
    }
    base += "/kavlo";
    return TakeCacheFolder(base) ? base : std::string();
}

}  // namespace

std::string MakePrivateFolder(const char* kind) {
    Problem().clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && IsPrivateFolder(runtime) ? std::string(runtime) : CacheBase();
    if (base.empty()) return {};
    std::string pattern = base + "/" + kind + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        Refused(base, std::strerror(errno));
        return {};
    }
    return name.data();
}

std::string PrivateFolderProblem() { return Problem(); }
const std::string& CPrivateWorkFolder::Made() {
    if (m_path.empty()) m_path = MakePrivateFolder(m_kind);
    return m_path;
}

std::string CPrivateWorkFolder::FilePath(std::string_view name) {
    if (!IsPlainName(name) || Made().empty()) return {};
    return m_path + "/" + std::string(name);
}

void CPrivateWorkFolder::Remove() {
    if (m_path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    m_path.clear();
}
