// The folders of a boot-mode upgrade test, removed again at the end: the user's documents
// folder (where a package's work files go) and the two folders the installed boot kernels are
// looked for in (the user's data folder through XDG_DATA_HOME, and the installed one), empty
// until the test installs a kernel.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "firmware/boot_kernel.h"
#include "testing/kernel_folders.h"
#include "testing/srecord_lines.h"

class CBootScratch : public CKernelFolders {
public:
    CBootScratch() { std::filesystem::create_directories(Documents()); }

    std::filesystem::path Documents() const { return Root() / "documents"; }
    // A Motorola package of S2 records (24-bit addresses) of 32 bytes each for the pages given,
    // then the end record, written into the scratch folder; answers its path.
    std::string WritePackage(const std::map<uint32_t, std::vector<BYTE>>& pages) const {
        std::string text;
        for (const auto& [address, bytes] : pages) {
            for (size_t at = 0; at < bytes.size(); at += 32) {
                const size_t n = std::min<size_t>(32, bytes.size() - at);
                const std::vector<BYTE> record(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
                text += SimSRecordLine('2', static_cast<uint32_t>(address + at), record);
            }
        }
        text += kSimSRecordEnd;
        const std::filesystem::path path = Root() / "package.mot";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    using CKernelFolders::Install;
    // Writes the kernel file into the installed folder.
    void Install(const BootKernelFile& kernel, const std::vector<BYTE>& bytes) const {
        std::ofstream file(Installed() / kernel.fileName, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};
