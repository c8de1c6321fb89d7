/*
 * Reads the link /proc/self/exe for the executable's folder, joins build-time relative paths to it
 * and probes the disk for the results. Nothing is cached, so each call resolves the paths again.
 */
#include "platform/base/program_folders.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/file.h"

// From the install's bin folder to its data and documentation folders ("../share", ...): set
// by the build from the install layout, so that a prefix chosen at install time works.
#ifndef KAVLO_BIN_TO_DATA
#define KAVLO_BIN_TO_DATA "../share"
#endif
#ifndef KAVLO_BIN_TO_DOC
#define KAVLO_BIN_TO_DOC "../share/doc/kavlo"
#endif
#ifndef KAVLO_SOURCE_GUIDE
#define KAVLO_SOURCE_GUIDE ""
#endif

namespace {

namespace fs = std::filesystem;

// A failed link read gives an empty path, which the callers test before joining anything to it.
fs::path Self() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

bool IsFolder(const fs::path& path) {
    // With an error_code the check doesn't throw; a missing or unreachable path just counts as no
    // folder.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

CString ProgramFolder() {
    const fs::path self = Self();
    return self.empty() ? CString() : AfxPathFromOs(self.string());
}

CString ProgramDataFolder() {
    const fs::path self = Self();
    if (self.empty()) return CString();
    // Normalising works on the text alone: /opt/k/bin joined with ../share and kavlo becomes
    // /opt/k/share/kavlo.
    const fs::path installed = (self / KAVLO_BIN_TO_DATA / "kavlo").lexically_normal();
    const fs::path built = self / "share" / "kavlo";
    if (!IsFolder(installed) && IsFolder(built)) return AfxPathFromOs(built.string());
    return AfxPathFromOs(installed.string());
}

CString ProgramGuide() {
    const fs::path self = Self();
    if (!self.empty()) {
        const fs::path installed = (self / KAVLO_BIN_TO_DOC / "README.md").lexically_normal();
        if (IsFile(installed)) return AfxPathFromOs(installed.string());
    }
    // Also reached when the executable's folder is unknown, since this path doesn't depend on it.
    const fs::path source = KAVLO_SOURCE_GUIDE;
    return !source.empty() && IsFile(source) ? AfxPathFromOs(source.string()) : CString();
}
