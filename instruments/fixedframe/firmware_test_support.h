// Packages for the firmware tests, put together from hand-written pieces as the meters' package
// tool lays them out: a 40-byte header, the main image, marker lines (CR LF; image sections with
// their two checksum characters before it) and the sections behind them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/upgrade_work_folder.h"
#include "testing/sim_device.h"
#include "testing/upgrade_work_runtime.h"

namespace fwtest {

inline SimBytes Bytes(const std::string& text) { return SimBytes(text.begin(), text.end()); }

inline SimBytes operator+(SimBytes a, const SimBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Five lines of exactly 40 bytes: the tag and second tag padded to 8 with blanks.
inline SimBytes Header(std::string tag, const std::string& checksum = "00") {
    tag.resize(8, ' ');
    return Bytes(tag + "\r\nSECOND  \r\n1.00\r\n0x000000\r\n" + checksum + "\r\n");
}

// n bytes counting up from `first`.
inline SimBytes Counting(size_t n, BYTE first = 0) {
    SimBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(first + i);
    return bytes;
}

inline SimBytes Line(const std::string& marker) { return Bytes(marker + "\r\n"); }
inline SimBytes ImageLine(const std::string& marker, const std::string& checksum) {
    return Bytes(marker + checksum + "\r\n");
}

// The 256-byte image header: type, payload length and version big-endian, text at 13.
inline SimBytes ImageHeader(BYTE type, uint32_t length, uint32_t version = 0, const std::string& text = "") {
    SimBytes header(256, 0);
    header[0] = type;
    for (int i = 0; i < 4; ++i) {
        header[1 + i] = static_cast<BYTE>(length >> (24 - 8 * i));
        header[5 + i] = static_cast<BYTE>(version >> (24 - 8 * i));
    }
    std::copy(text.begin(), text.end(), header.begin() + 13);
    return header;
}

// A language record of N = length (big-endian unless littleEndian): N + 16 bytes.
inline SimBytes LanguageRecord(BYTE id, uint16_t length, bool littleEndian = false) {
    SimBytes record{id, 0x00, 0, 0};
    record[2] = static_cast<BYTE>(littleEndian ? length : length >> 8);
    record[3] = static_cast<BYTE>(littleEndian ? length >> 8 : length);
    return record + Counting(length + 12u, id);
}

// A data record of N = length, stored little-endian: N + 4 bytes.
inline SimBytes DataRecord(BYTE id, uint16_t length, size_t bodyBytes) {
    return SimBytes{id, 0x00, static_cast<BYTE>(length), static_cast<BYTE>(length >> 8)} + Counting(bodyBytes, id);
}

// A scratch documents folder with the package in it; Put, Has, Read and WorkFiles are about the
// work files, in the upgrade's private folder (testing/upgrade_work_runtime.h).
class CWorkFolder {
public:
    CWorkFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavlo_fw_XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_folder = pattern;
    }
    ~CWorkFolder() { std::filesystem::remove_all(m_folder); }
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;

    std::string Path() const { return m_folder.string(); }
    std::string Package(const SimBytes& bytes) const {
        const std::string path = (m_folder / "package.vrn").string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    void Put(const std::string& name, const SimBytes& bytes) const {
        std::ofstream(CUpgradeWorkRuntime::Work(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    bool Has(const std::string& name) const { return CUpgradeWorkRuntime::HasWork(name); }
    SimBytes Read(const std::string& name) const {
        std::ifstream in(CUpgradeWorkRuntime::Work(name), std::ios::binary);
        return SimBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The work files left, sorted.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        const std::string folder = UpgradeWorkFolderPath().str();
        if (folder.empty()) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool WorkFolderLeft() const { return m_work.WorkFolderLeft(); }

private:
    CUpgradeWorkRuntime m_work;
    std::filesystem::path m_folder;
};

}  // namespace fwtest
