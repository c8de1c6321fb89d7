#include "platform/base/private_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// The user's own folder for the program's work folders, made 0700 when missing.
std::string CacheBase() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    ::mkdir(base.c_str(), kPrivateFolder);
    base += "/kavlo";
    ::mkdir(base.c_str(), kPrivateFolder);
    return IsPrivateFolder(base) ? base : std::string();
}

}  // namespace

std::string MakePrivateFolder(const char* kind) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && IsPrivateFolder(runtime) ? std::string(runtime) : CacheBase();
    if (base.empty()) return {};
    std::string pattern = base + "/" + kind + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return {};
    return name.data();
}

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
