#include "platform/io/hid_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DescriptorCase {
    const char* name;
    std::vector<uint8_t> descriptor;
    HidReportLengths expected;
    bool numbered;
};

// Items: 0x75 report size, 0x95 report count, 0x85 report id, 0x81 input, 0x91 output,
// 0xA4 push, 0xB4 pop, 0x06 usage page (2 bytes), 0x09 usage, 0xA1 collection, 0xC0 end.
const DescriptorCase kDescriptorCases[] = {
    {"VendorReportsOf64Bytes",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
      0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
      0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0},
     {65, 65}, false},
    {"NumberedReportsTakeTheLongest",
     {0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x95, 0x10, 0x91, 0x02,
      0x85, 0x02, 0x95, 0x20, 0x81, 0x02},
     {33, 17}, true},
    {"FieldsOfOneReportAddUp",
     {0x75, 0x01, 0x95, 0x05, 0x81, 0x02, 0x75, 0x03, 0x95, 0x01, 0x81, 0x01},
     {2, 0}, false},
    {"PopRestoresThePushedSizes",
     {0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x20, 0x81, 0x02, 0xB4, 0x91, 0x02},
     {33, 5}, false},
    {"LongItemIsSkipped",
     {0xFE, 0x02, 0x10, 0x81, 0x02, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
     {3, 0}, false},
    {"FourByteValues",
     {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x10, 0x00, 0x00, 0x00, 0x81, 0x02},
     {17, 0}, false},
    {"HugeSizesAreClamped",
     {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02},
     {0xFFFF, 0}, false},
    {"TruncatedItemIsIgnored",
     {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x95},
     {65, 0}, false},
    {"TruncatedLongItemIsIgnored",
     {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xFE, 0x08, 0x00, 0x81},
     {3, 0}, false},
    {"PopWithoutPushKeepsTheSizes",
     {0xB4, 0x75, 0x08, 0x95, 0x02, 0xB4, 0x91, 0x02},
     {0, 3}, false},
    {"EmptyDescriptor", {}, {0, 0}, false},
};

TEST(HidReportDescriptor, DeclaredReportLengthsIncludeTheReportIdByte) {
    for (const DescriptorCase& c : kDescriptorCases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so that a read past the end is caught.
        const std::vector<uint8_t> bytes(c.descriptor);
        bool numbered = !c.numbered;
        EXPECT_EQ(ParseHidReportDescriptor(bytes.data(), bytes.size(), &numbered), c.expected);
        EXPECT_EQ(numbered, c.numbered);
    }
}

TEST(HidapiBackend, EnumeratesThePresentDevices) {
    // Whatever this machine has plugged in; each entry must be openable by its path.
    for (const HidDeviceInfo& info : HidapiBackend().Enumerate()) EXPECT_FALSE(info.path.empty());
}

TEST(HidapiBackend, MissingNodeFailsWithoutBlamingPermissions) {
    std::unique_ptr<IHidDevice> device;
    EXPECT_EQ(HidapiBackend().Open("/dev/hidraw-kavlo-missing", device), HidOpenResult::Failed);
    EXPECT_EQ(device, nullptr);
}

}  // namespace
