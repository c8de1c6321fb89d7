#include "platform/io/sysfs_ttys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/file.h"

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute without surrounding white space; false when it cannot
// be read.
bool ReadAttribute(const fs::path& file, std::string& value) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line) && !in.eof()) return false;
    const auto first = line.find_first_not_of(" \t\r\n");
    const auto last = line.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    return true;
}

// Serial-core ports show their UART type; 0 (unknown) marks a port without a UART behind it,
// such as the 8250 driver's placeholders ttyS4 to ttyS31.
bool HasNoUart(const fs::path& tty) {
    std::error_code error;
    if (!fs::exists(tty / "type", error)) return false;
    std::string type;
    if (!ReadAttribute(tty / "type", type) || type.empty()) return true;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(type.c_str(), &end, 10);
    return errno != 0 || *end != '\0' || value == 0;
}

bool IsBelow(const fs::path& dir, const fs::path& root) {
    auto [rootEnd, dirAt] = std::mismatch(root.begin(), root.end(), dir.begin(), dir.end());
    return rootEnd == root.end() && dirAt != dir.end();
}

// The USB device that the tty belongs to: the nearest directory above its device (inside
// the sysfs tree) that carries USB ids.
bool FindUsbDevice(const fs::path& device, const fs::path& root, SysfsTty& tty) {
    for (fs::path dir = device; IsBelow(dir, root); dir = dir.parent_path()) {
        std::string vendor, product;
        if (!ReadAttribute(dir / "idVendor", vendor) || !ReadAttribute(dir / "idProduct", product)) continue;
        tty.vendorId = vendor;
        tty.productId = product;
        ReadAttribute(dir / "manufacturer", tty.manufacturer);
        ReadAttribute(dir / "product", tty.product);
        return true;
    }
    return false;
}

}  // namespace

bool ListSysfsTtys(const char* sysfsRoot, std::vector<SysfsTty>& found, std::string& failedFolder,
                   std::error_code& error) {
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "tty";
    failedFolder = classDir.string();
    std::error_code rootError;
    const fs::path root = fs::weakly_canonical(sysfsRoot, rootError);
    fs::directory_iterator it(classDir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path tty = it->path();
        std::error_code entryError;
        // Without a device behind it the tty is virtual (consoles, ptmx).
        const fs::path device = fs::canonical(tty / "device", entryError);
        if (entryError || HasNoUart(tty)) continue;
        SysfsTty entry;
        entry.name = tty.filename().string();
        entry.usb = FindUsbDevice(device, root, entry);
        found.push_back(std::move(entry));
    }
    return !error;
}

BOOL CanOpenDevice(const char* path) {
    const int fd = ::open(AfxOsPath(path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FALSE;
    ::close(fd);
    return TRUE;
}
