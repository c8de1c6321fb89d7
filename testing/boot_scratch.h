// The folders of a boot-mode upgrade test, removed again at the end: the user's documents
// folder (where a package's work files go) and the two folders the installed boot kernels are
// looked for in (the user's data folder through XDG_DATA_HOME, and the installed one), empty
// until the test installs a kernel.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "firmware/boot_kernel.h"
#include "testing/kernel_folders.h"

class CBootScratch : public CKernelFolders {
public:
    CBootScratch() { std::filesystem::create_directories(Documents()); }

    std::filesystem::path Documents() const { return Root() / "documents"; }
    // A Motorola package of S2 records (24-bit addresses) of 32 bytes each for the pages given,
    // then the end record, written into the scratch folder; answers its path.
    std::string WritePackage(const std::map<uint32_t, std::vector<BYTE>>& pages) const {
        std::string text;
        char field[8];
        for (const auto& [address, bytes] : pages) {
            for (size_t at = 0; at < bytes.size(); at += 32) {
                const uint32_t where = static_cast<uint32_t>(address + at);
                const size_t n = std::min<size_t>(32, bytes.size() - at);
                std::vector<BYTE> record = {static_cast<BYTE>(n + 4), static_cast<BYTE>(where >> 16),
                                            static_cast<BYTE>(where >> 8), static_cast<BYTE>(where)};
                record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
                unsigned sum = 0;
                text += "S2";
                for (BYTE b : record) {
                    sum += b;
                    std::snprintf(field, sizeof field, "%02X", b);
                    text += field;
                }
                std::snprintf(field, sizeof field, "%02X", 0xFF - (sum & 0xFF));
                text += field;
                text += "\r\n";
            }
        }
        text += "S9030000FC\r\n";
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
