// USB HID devices: find them by vendor and product id, open one by its path, exchange reports.
// The link above speaks through IHidBackend so that tests can put a fake device behind it;
// HidapiBackend() is the real one (hidapi over hidraw).
//
// Reports cross this interface as the instruments' framing counts them: byte 0 is the report
// id (0 for devices without numbered reports), the report's data follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HidDeviceInfo {
    std::string path;  // what Open takes, e.g. "/dev/hidraw3"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Report lengths in bytes, report id byte included; 0 when the device does not say.
struct HidReportLengths {
    uint16_t input = 0;
    uint16_t output = 0;
    bool operator==(const HidReportLengths&) const = default;
};

enum class HidOpenResult {
    Ok,
    NoPermission,  // the node exists but this user may not open it (udev rule missing)
    Failed,        // gone, busy or not a HID device
};

// One open device. Reads and writes may run on different threads at the same time.
class IHidDevice {
public:
    virtual ~IHidDevice() = default;

    // Sends one output report (byte 0 the report id). Answers the bytes written, -1 on failure.
    virtual int WriteReport(const uint8_t* report, size_t length) = 0;
    // Waits up to timeoutMs for one input report and copies it (byte 0 the report id) into the
    // buffer. Answers its length, 0 when none came in time, -1 when the device failed (unplugged).
    virtual int ReadReport(uint8_t* buffer, size_t size, int timeoutMs) = 0;
    // The lengths the device declares; 0 for what it does not declare.
    virtual HidReportLengths GetReportLengths() = 0;
    // A descriptor that poll reports with POLLHUP or POLLERR once the device is gone, even when
    // asked for no events, so that a device unplugged between exchanges is noticed without
    // reading; -1 when the device offers none.
    virtual int GetLossFd() { return -1; }
};

class IHidBackend {
public:
    virtual ~IHidBackend() = default;

    // Every HID device present now, in the system's order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens the device for reading and writing; the device is set only with Ok.
    virtual HidOpenResult Open(const std::string& path, std::unique_ptr<IHidDevice>& device) = 0;
};

// hidapi (hidraw). One instance for the program.
IHidBackend& HidapiBackend();

// The report lengths a HID report descriptor declares: for each direction the largest report
// over the report ids, in bytes, plus the report id byte. Reads only inside the descriptor;
// a truncated descriptor yields what its complete items declare. numberedReports, when given,
// tells whether the descriptor assigns report ids (reads then deliver the id themselves).
HidReportLengths ParseHidReportDescriptor(const uint8_t* descriptor, size_t length,
                                          bool* numberedReports = nullptr);
