// The upgrades' work folders during one test (platform/base/upgrade_work_folder.h):
// $XDG_RUNTIME_DIR points at a private scratch folder of the test's own while it lives, so each
// upgrade's work folder is made there; no work folder of an earlier test is current at its
// start, and none is left at its end. The test reads and plants work files through Work.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/file.h"
#include "platform/base/upgrade_work_folder.h"

class CUpgradeWorkRuntime {
public:
    CUpgradeWorkRuntime() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavlo_runtime_XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_runtime = pattern;
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        m_hadPrevious = previous != nullptr;
        if (m_hadPrevious) m_previous = previous;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        RemoveUpgradeWorkFolder();
    }
    ~CUpgradeWorkRuntime() {
        RemoveUpgradeWorkFolder();
        if (m_hadPrevious) ::setenv("XDG_RUNTIME_DIR", m_previous.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code error;
        std::filesystem::remove_all(m_runtime, error);
    }
    CUpgradeWorkRuntime(const CUpgradeWorkRuntime&) = delete;
    CUpgradeWorkRuntime& operator=(const CUpgradeWorkRuntime&) = delete;

    const std::filesystem::path& Runtime() const { return m_runtime; }
    // A work file of the upgrade under way, its folder made when there is none yet.
    static std::filesystem::path Work(std::string_view name) { return AfxOsPath(UpgradeWorkFilePath(name)); }
    // The work file is there (no folder is made to ask).
    static bool HasWork(std::string_view name) {
        return !UpgradeWorkFolderPath().IsEmpty() && std::filesystem::exists(std::filesystem::symlink_status(Work(name)));
    }
    // Whatever work folder an upgrade left behind.
    bool WorkFolderLeft() const { return !std::filesystem::is_empty(m_runtime); }

private:
    std::filesystem::path m_runtime;
    bool m_hadPrevious = false;
    std::string m_previous;
};
