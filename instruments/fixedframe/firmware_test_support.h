// Packages for the firmware tests, put together from hand-written pieces as the meters' package
// tool lays them out: a 40-byte header, the main image, marker lines (CR LF; image sections with
// their two checksum characters before it) and the sections behind them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/firmware_package.h"
#include "instruments/fixedframe/firmware_package.h"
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

// The check byte as the meters work it out, in two hex digits: the 8-bit sum of the bytes from
// `from` (and of the end byte 0xFF the transfer adds when `withEnd`), plus `increment`, negated.
inline std::string CheckHex(const SimBytes& bytes, size_t from, bool withEnd, BYTE increment) {
    unsigned sum = withEnd ? 0xFF : 0;
    for (size_t i = from; i < bytes.size(); ++i) sum += bytes[i];
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>((0x100 - (sum + increment) % 0x100) % 0x100));
    return hex;
}

// The package with the check byte of each firmware header (at offset 0, and behind
// "StartSecondFWFile") worked out as the package tool does: over the firmware behind the header
// up to the first marker after it (two bytes more before "StartDATAFile"), with the 0xFF the
// reader appends there, and the end byte; `secondIncrement` 4 for model 48's display image. A
// header whose check digits are not hexadecimal stays as it is.
inline SimBytes Sealed(SimBytes package, BYTE secondIncrement = 3) {
    const char* markers[] = {"StartLanguagesFiles", "StartMPEGFile", "StartMPEG4PALVEKFile", "StartMPEG4PELDANFile",
                             "StartECCFile",        "StartMSBFPGAFile", "StartFPGAFile",      "StartOFDMFile",
                             "StartDATAFile",       "StartQAMFile",   "StartCableModemFile", "StartSecondCMFile",
                             "StartSecondFWFile"};
    const auto find = [&](const std::string& text) {
        const auto at = std::search(package.begin(), package.end(), text.begin(), text.end());
        return at == package.end() ? std::string::npos : static_cast<size_t>(at - package.begin());
    };
    const auto seal = [&](size_t header, BYTE increment) {
        if (header + 40 > package.size() || package[header + 38] != '\r' || package[header + 39] != '\n' ||
            !std::isxdigit(package[header + 36]) || !std::isxdigit(package[header + 37]))
            return;
        size_t end = package.size();
        for (const char* marker : markers) {
            size_t at = find(marker);
            if (at == std::string::npos || at < header + 40) continue;
            if (std::string(marker) == "StartDATAFile") at -= 2;
            end = std::min(end, at);
        }
        SimBytes image(package.begin() + static_cast<std::ptrdiff_t>(header + 40),
                       package.begin() + static_cast<std::ptrdiff_t>(end));
        if (end != package.size()) image.push_back(0xFF);
        const std::string check = CheckHex(image, 0, true, increment);
        package[header + 36] = static_cast<BYTE>(check[0]);
        package[header + 37] = static_cast<BYTE>(check[1]);
    };
    seal(0, 3);
    const size_t second = find("StartSecondFWFile\r\n");
    if (second != std::string::npos) seal(second + 19, secondIncrement);
    return package;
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

// A package damaged in one place, for the tables of refusals.
struct DamagedPackage {
    const char* name;
    int model;
    SimBytes bytes;  // empty: a sparse file one byte larger than any meter takes
    std::string message;
};
inline void PrintTo(const DamagedPackage& c, std::ostream* os) { *os << c.name; }

// The refusal of an image whose check byte does not match its header, found before anything is
// sent: it names the image and says the file is at fault.
inline std::string CheckByteRefusal(const std::string& image) {
    return "Error in Checksum Upgrade File\nThe " + image +
           "'s bytes do not give the check byte its header names: the file may be cut or damaged. Nothing was sent.";
}

inline const std::string kTooLargeText =
    "Error in File Upgrade\nThe file is 67108865 bytes long; no meter takes a firmware package larger than "
    "67108864 bytes (64 MB).";

// The case's package file in the folder.
inline std::string DamagedPackageFile(const CWorkFolder& folder, const DamagedPackage& c) {
    const std::string path = folder.Package(c.bytes);
    if (c.bytes.empty()) std::filesystem::resize_file(path, kLargestFirmwarePackage + 1);
    return path;
}

// The faults the closing-exchange tables meet a step's last exchange with: from the frame that
// closes the step on, the meter's ACKs turned into NAKs, or silence; or the line dropped (the
// device unplugged, the port hung up) when that frame comes.
enum class ClosingFault { Nak, Silence, LineDropped };

struct NamedClosingFault {
    ClosingFault fault;
    const char* name;
};
inline constexpr NamedClosingFault kClosingFaults[] = {
    {ClosingFault::Nak, "Nak"}, {ClosingFault::Silence, "Silence"}, {ClosingFault::LineDropped, "LineDropped"}};

// Sets the fault up at the first frame `closing` picks; `dropLine` drops the line (it runs under
// the simulator's lock and must not call into it).
inline void ApplyClosingFault(CSimDevice& meter, CSimDevice::FramePick closing, ClosingFault fault,
                              std::function<void()> dropLine) {
    switch (fault) {
    case ClosingFault::Nak: meter.RelayFaultFrom(std::move(closing), 1, CSimDevice::Relay::Nak); break;
    case ClosingFault::Silence: meter.RelayFaultFrom(std::move(closing), 1, CSimDevice::Relay::Silence); break;
    case ClosingFault::LineDropped: meter.OnFrame(std::move(closing), 1, std::move(dropLine)); break;
    }
}

inline void ApplyClosingFault(CSimDevice& meter, const SimBytes& closing, ClosingFault fault,
                              std::function<void()> dropLine) {
    ApplyClosingFault(
        meter, [closing](const SimBytes& taken) { return taken == closing; }, fault, std::move(dropLine));
}

// The one message of an upgrade whose USB meter was unplugged (the fixed-frame bench's device).
inline const std::string kUsbMeterLostText =
    "Connection lost: the USB instrument /dev/hidraw-ff is no longer available. The link has been closed.";

// The whole upgrade of the USB bench's meter (fftest::FfBench), the fault set up at the frame
// that `closing` names (the line dropped: the device unplugged): it fails, with `message` as its
// one message, or the link's when the device went.
template <class UsbBench, class Closing>
void ExpectUsbUpgradeFailsOnce(UsbBench& bench, const Closing& closing, ClosingFault fault, const std::string& message) {
    auto& device = bench.Hid();
    ApplyClosingFault(bench.Sim(), closing, fault, [&device] { device.Vanish(); });
    EXPECT_EQ(bench.Run([&] { return bench.X7().RunUpgradeSequence(); }), 0);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{fault == ClosingFault::LineDropped ? kUsbMeterLostText : message});
}

}  // namespace fwtest
