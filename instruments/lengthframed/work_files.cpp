/*
 * Turns the fixed work file names into paths in the upgrade's folder, and reads or removes the
 * files there by the same names.
 */
#include "instruments/lengthframed/work_files.h"

#include <iterator>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"

namespace lfwork {

std::string LanguageName(int index) { return "lingua" + std::to_string(index) + ".dat"; }

std::string Path(const std::string& name) { return AfxOsPath(UpgradeWorkFilePath(name)); }

std::optional<std::vector<BYTE>> Read(const std::string& name) {
    CFileInStream in(UpgradeWorkFilePath(name));
    if (!in) return std::nullopt;
    // An empty file that opens gives an empty vector, so callers can tell it from none.
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void Remove(const std::string& name) { RemoveUpgradeWorkFile(name); }

}  // namespace lfwork
