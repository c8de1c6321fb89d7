#include "platform/io/hid_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>

#include <hidapi/hidapi.h>

#ifndef HID_API_MAX_REPORT_DESCRIPTOR_SIZE
#define HID_API_MAX_REPORT_DESCRIPTOR_SIZE 4096
#endif

HidReportLengths ParseHidReportDescriptor(const uint8_t* descriptor, size_t length,
                                          bool* numberedReports) {
    struct Globals {
        uint64_t reportSize = 0;   // bits per field
        uint64_t reportCount = 0;  // fields
        uint8_t reportId = 0;
    };
    enum : uint8_t { kMain = 0, kGlobal = 1 };
    enum : uint8_t { kInput = 8, kOutput = 9 };                                    // main tags
    enum : uint8_t { kReportSize = 7, kReportId = 8, kReportCount = 9, kPush = 10, kPop = 11 };  // global tags
    constexpr uint8_t kLongItem = 0xFE;
    constexpr uint64_t kMaxBits = 0xFFFFull * 8;  // larger reports are clamped, not wrapped

    Globals globals;
    std::vector<Globals> stack;
    std::map<uint8_t, uint64_t> inputBits, outputBits;
    bool numbered = false;

    size_t pos = 0;
    while (pos < length) {
        const uint8_t prefix = descriptor[pos];
        if (prefix == kLongItem) {
            if (length - pos < 3) break;
            const size_t dataSize = descriptor[pos + 1];
            if (length - pos - 3 < dataSize) break;
            pos += 3 + dataSize;
            continue;
        }
        size_t size = prefix & 0x03;
        if (size == 3) size = 4;
        if (length - pos - 1 < size) break;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint32_t(descriptor[pos + 1 + i]) << (8 * i);
        pos += 1 + size;

        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;
        if (type == kMain && (tag == kInput || tag == kOutput)) {
            auto& bits = (tag == kInput ? inputBits : outputBits)[globals.reportId];
            bits = std::min(kMaxBits, bits + std::min(kMaxBits, globals.reportSize * globals.reportCount));
        } else if (type == kGlobal) {
            switch (tag) {
            case kReportSize: globals.reportSize = value; break;
            case kReportCount: globals.reportCount = value; break;
            case kReportId:
                globals.reportId = static_cast<uint8_t>(value);
                numbered = true;
                break;
            case kPush: stack.push_back(globals); break;
            case kPop:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        }
    }

    auto longest = [](const std::map<uint8_t, uint64_t>& bits) -> uint16_t {
        uint64_t most = 0;
        for (const auto& [id, n] : bits) most = std::max(most, n);
        if (most == 0) return 0;
        return static_cast<uint16_t>(std::min<uint64_t>(0xFFFF, (most + 7) / 8 + 1));
    };
    if (numberedReports) *numberedReports = numbered;
    return {longest(inputBits), longest(outputBits)};
}

namespace {

// The report descriptor of an open hidraw node.
std::vector<uint8_t> ReadReportDescriptor(const std::string& path, hid_device* device) {
    std::vector<uint8_t> descriptor(HID_API_MAX_REPORT_DESCRIPTOR_SIZE);
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 14, 0)
    const int n = hid_get_report_descriptor(device, descriptor.data(), descriptor.size());
    descriptor.resize(n > 0 ? static_cast<size_t>(n) : 0);
#else
    // Older hidapi has no call for it; the kernel offers the same bytes in sysfs.
    const std::string node = path.substr(path.find_last_of('/') + 1);
    std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    file.read(reinterpret_cast<char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
    descriptor.resize(file ? descriptor.size() : static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
#endif
    return descriptor;
}

// Two hidapi handles on one node, one for reading and one for writing, so that the receive
// thread's reads and the exchange's writes never share a handle's state.
class HidapiDevice : public IHidDevice {
public:
    HidapiDevice(hid_device* reader, hid_device* writer, HidReportLengths lengths, bool numbered, int watch)
        : m_reader(reader), m_writer(writer), m_lengths(lengths), m_numbered(numbered), m_watch(watch) {}
    ~HidapiDevice() override {
        hid_close(m_reader);
        hid_close(m_writer);
        if (m_watch >= 0) ::close(m_watch);
    }

    int WriteReport(const uint8_t* report, size_t length) override {
        return hid_write(m_writer, report, length);
    }

    int ReadReport(uint8_t* buffer, size_t size, int timeoutMs) override {
        if (m_numbered) return hid_read_timeout(m_reader, buffer, size, timeoutMs);
        // hidraw leaves out the report id of unnumbered reports; put the 0 back in front.
        if (size < 2) return -1;
        const int n = hid_read_timeout(m_reader, buffer + 1, size - 1, timeoutMs);
        if (n <= 0) return n;
        buffer[0] = 0;
        return n + 1;
    }

    HidReportLengths GetReportLengths() override { return m_lengths; }
    int GetLossFd() override { return m_watch; }

private:
    hid_device* m_reader;
    hid_device* m_writer;
    HidReportLengths m_lengths;
    bool m_numbered;
    int m_watch;  // the node opened once more, only to be told of the device's removal
};

// hidapi does not say why an open failed; asking the node itself does.
HidOpenResult WhyOpenFailed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return HidOpenResult::Failed;
    }
    return (errno == EACCES || errno == EPERM) ? HidOpenResult::NoPermission : HidOpenResult::Failed;
}

class HidapiBackendImpl : public IHidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> devices;
        if (!Init()) return devices;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d; d = d->next) {
            if (d->path) devices.push_back({d->path, d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return devices;
    }

    HidOpenResult Open(const std::string& path, std::unique_ptr<IHidDevice>& device) override {
        if (!Init()) return HidOpenResult::Failed;
        hid_device* reader = hid_open_path(path.c_str());
        if (!reader) return WhyOpenFailed(path);
        hid_device* writer = hid_open_path(path.c_str());
        if (!writer) {
            hid_close(reader);
            return WhyOpenFailed(path);
        }
        const std::vector<uint8_t> descriptor = ReadReportDescriptor(path, reader);
        bool numbered = false;
        const HidReportLengths lengths = ParseHidReportDescriptor(descriptor.data(), descriptor.size(), &numbered);
        // hidraw reports a removed device as a hang-up on every descriptor of its node; this one
        // is never read (the kernel keeps at most a few reports for it and drops the rest).
        const int watch = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        device = std::make_unique<HidapiDevice>(reader, writer, lengths, numbered, watch);
        return HidOpenResult::Ok;
    }

private:
    bool Init() {
        std::call_once(m_once, [this] { m_initialised = hid_init() == 0; });
        return m_initialised;
    }

    std::once_flag m_once;
    bool m_initialised = false;
};

}  // namespace

IHidBackend& HidapiBackend() {
    static HidapiBackendImpl backend;
    return backend;
}
