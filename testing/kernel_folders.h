// The folders where the firmware upgrade looks for its installed kernels and routines
// (firmware/boot_kernel.h), pointed at a scratch folder for one test and given back at its end:
// the user's ($XDG_DATA_HOME/kavlo/kernels) and the installed one. The scratch folder also
// serves as the documents folder; the upgrade's work files lie in a private folder of their own
// (testing/upgrade_work_runtime.h).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "firmware/boot_kernel.h"
#include "testing/sim_faces.h"
#include "testing/upgrade_work_runtime.h"

class CKernelFolders {
public:
    CKernelFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavlo_kernels_XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_root = pattern;
        std::filesystem::create_directories(Installed());
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previousHome = home ? home : "";
        ::setenv("XDG_DATA_HOME", User().c_str(), 1);
        m_previousInstalled = SetBootKernelInstalledFolder(Installed().c_str());
    }
    ~CKernelFolders() {
        SetBootKernelInstalledFolder(m_previousInstalled);
        if (m_previousHome.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", m_previousHome.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    CKernelFolders(const CKernelFolders&) = delete;
    CKernelFolders& operator=(const CKernelFolders&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Installed() const { return m_root / "installed"; }
    // What $XDG_DATA_HOME points at during the test (the user's kernels are under kavlo/kernels).
    std::filesystem::path User() const { return m_root / "user"; }
    // The upgrades' work folders during the test.
    static std::filesystem::path Work(std::string_view name) { return CUpgradeWorkRuntime::Work(name); }
    bool WorkFolderLeft() const { return m_work.WorkFolderLeft(); }

    // Stand-in bytes for an image that is not ours to ship: byte i is i * 7 + seed.
    static SimBytes Placeholder(size_t length, BYTE seed) {
        SimBytes bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(i * 7 + seed);
        return bytes;
    }
    // The placeholder installed under the file's name, of its length unless told otherwise.
    SimBytes Install(const BootKernelFile& file, BYTE seed, size_t length = 0) const {
        const SimBytes bytes = Placeholder(length ? length : file.length, seed);
        std::ofstream(Installed() / file.fileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

private:
    CUpgradeWorkRuntime m_work;
    std::filesystem::path m_root;
    std::string m_previousHome;
    CString m_previousInstalled;
};
