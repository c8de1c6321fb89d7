/*
 * Checks the port list and the USB id lookup against a made-up sysfs tree, so the results do not
 * depend on the computer that runs the tests. FakeSysfs builds the tree in a temporary folder, and
 * PortEnumTest fills it before each of its tests. The tests pass the tree's root to
 * EnumSerialPorts or GetDeviceCOMnumber and compare the ports that come back. Where messages
 * matter, a CScriptedMessageBox is set up before the call, and its recorded boxes show whether the
 * user was told anything.
 */
#include "link/port_enum.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "testing/scripted_messagebox.h"

namespace {

namespace fs = std::filesystem;

// A sysfs tree in a temporary folder, laid out as the kernel lays it out: devices under
// devices/, each tty as class/tty/<name> -> its folder, whose `device` link names the device
// that drives it.
class FakeSysfs {
public:
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    FakeSysfs() {
        char pattern[] = "/tmp/kavlo_sysfs_XXXXXX";
        if (::mkdtemp(pattern) != nullptr) m_root = pattern;
        fs::create_directories(m_root / "class" / "tty");
    }
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do. remove_all deletes symbolic links without following them, so the links inside the
    // tree do no harm.
    ~FakeSysfs() {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    // A copy would share the folder, and the first of the two to be destroyed would delete it
    // under the other.
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    std::string Root() const { return m_root.string(); }

    // An ofstream creates no folders, so the parents are made first. The value ends in a newline,
    // as sysfs attributes do, and the reader has to strip it.
    void Attribute(const std::string& path, const std::string& value) {
        fs::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path) << value << "\n";
    }

    // An empty manufacturer or name leaves its file out altogether, like a device that reports no
    // such string.
    void UsbDevice(const std::string& path, const std::string& vendor, const std::string& product,
                   const std::string& manufacturer, const std::string& name) {
        Attribute(path + "/idVendor", vendor);
        Attribute(path + "/idProduct", product);
        if (!manufacturer.empty()) Attribute(path + "/manufacturer", manufacturer);
        if (!name.empty()) Attribute(path + "/product", name);
    }

    // A tty driven by the device at devicePath (empty: a virtual tty without a device link).
    // type: the serial-core port type, empty for drivers that show none.
    void Tty(const std::string& name, const std::string& devicePath, const std::string& type = "") {
        // With "devices/pnp0/00:05", ttyS0 gets the folder devices/pnp0/00:05/tty/ttyS0; with an
        // empty path, tty0 gets devices/virtual/tty/tty0.
        const fs::path folder = m_root / (devicePath.empty() ? "devices/virtual" : devicePath) / "tty" / name;
        fs::create_directories(folder);
        if (!devicePath.empty()) {
            fs::create_directories(m_root / devicePath);
            fs::create_directory_symlink(m_root / devicePath, folder / "device");
        }
        if (!type.empty()) std::ofstream(folder / "type") << type << "\n";
        fs::create_directory_symlink(folder, m_root / "class" / "tty" / name);
    }

private:
    fs::path m_root;
};

// The machine of most tests: two UARTs and three 8250 placeholders, a Raspberry-style UART
// without a port type, an FTDI adapter, a dual-port adapter, two STM32 CDC devices with
// product ids 9904 and 9908, and the virtual consoles.
class PortEnumTest : public testing::Test {
protected:
    void SetUp() override {
        m_sysfs.Tty("tty0", "");
        m_sysfs.Tty("console", "");
        m_sysfs.Tty("ptmx", "");
        m_sysfs.Tty("ttyS0", "devices/pnp0/00:05", "4");
        m_sysfs.Tty("ttyS10", "devices/pnp0/00:06", "4");
        // Type 0 is the unknown port type, so ttyS1 and ttyS2 must stay off the list although they
        // have a device link.
        m_sysfs.Tty("ttyS1", "devices/platform/serial8250", "0");
        m_sysfs.Tty("ttyS2", "devices/platform/serial8250", "0");
        m_sysfs.Tty("ttyAMA0", "devices/platform/fe201000.serial");

        const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1";
        // The root hub carries ids of its own above all the adapters, so a search upwards from a
        // tty must stop at the nearest folder with ids.
        m_sysfs.UsbDevice(usb, "1d6b", "0002", "Linux Foundation", "xHCI Host Controller");
        m_sysfs.UsbDevice(usb + "/1-1", "0403", "6001", "FTDI", "FT232R USB UART");
        // This device link ends two levels below the folder with the ids, while that of ttyACM0
        // ends one level below: both depths have to be found.
        m_sysfs.Tty("ttyUSB0", usb + "/1-1/1-1:1.0/ttyUSB0");
        m_sysfs.UsbDevice(usb + "/1-3", "0403", "6010", "FTDI", "Dual RS232");
        m_sysfs.Tty("ttyUSB1", usb + "/1-3/1-3:1.0/ttyUSB1");
        m_sysfs.Tty("ttyUSB2", usb + "/1-3/1-3:1.1/ttyUSB2");
        m_sysfs.UsbDevice(usb + "/1-2", "0483", "9904", "STMicroelectronics", "STM32 Virtual ComPort");
        m_sysfs.Tty("ttyACM0", usb + "/1-2/1-2:1.0");
        m_sysfs.UsbDevice(usb + "/1-4", "0483", "9908", "", "");
        m_sysfs.Tty("ttyACM1", usb + "/1-4/1-4:1.0");
    }

    FakeSysfs m_sysfs;
};

struct ExpectedPort {
    const char* devPath;
    const char* portName;
    const char* friendlyName;
    DWORD usb;
    const char* description;
};

TEST_F(PortEnumTest, ListsTheTtysWithADriverInNaturalOrderWithTheirUsbNames) {
    // The two ports of the dual adapter survive the removal of duplicates because the port name in
    // parentheses makes their friendly names differ. ttyACM1 has no USB strings, so its friendly
    // name and description both fall back to the port name.
    const ExpectedPort expected[] = {
        {"/dev/ttyACM0", "ttyACM0", "STMicroelectronics STM32 Virtual ComPort (ttyACM0)", 1,
         "STMicroelectronics STM32 Virtual ComPort"},
        {"/dev/ttyACM1", "ttyACM1", "ttyACM1", 1, "ttyACM1"},
        {"/dev/ttyAMA0", "ttyAMA0", "ttyAMA0", 0, "ttyAMA0"},
        {"/dev/ttyS0", "ttyS0", "ttyS0", 0, "ttyS0"},
        {"/dev/ttyS10", "ttyS10", "ttyS10", 0, "ttyS10"},
        {"/dev/ttyUSB0", "ttyUSB0", "FTDI FT232R USB UART (ttyUSB0)", 1, "FTDI FT232R USB UART"},
        // Both ports of one adapter, although its names are the same.
        {"/dev/ttyUSB1", "ttyUSB1", "FTDI Dual RS232 (ttyUSB1)", 1, "FTDI Dual RS232"},
        {"/dev/ttyUSB2", "ttyUSB2", "FTDI Dual RS232 (ttyUSB2)", 1, "FTDI Dual RS232"},
    };
    CPortInfoArray ports;
    // An entry left from an earlier call must be gone afterwards, since the list is emptied before
    // it is filled.
    ports.Add(CPortInfo{"/dev/stale", "stale", "stale", 0, "stale"});
    CScriptedMessageBox boxes;

    const int count = EnumSerialPorts(ports, FALSE, m_sysfs.Root().c_str());

    // The size checks are ASSERTs because the loop below indexes the list by the expected entries
    // and would run past the end of a shorter one.
    ASSERT_EQ(count, static_cast<int>(std::size(expected)));
    ASSERT_EQ(ports.GetSize(), static_cast<INT_PTR>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].devPath);
        const CPortInfo& port = ports[static_cast<INT_PTR>(i)];
        EXPECT_EQ(port.m_strDevPath, CString(expected[i].devPath));
        EXPECT_EQ(port.m_strPortName, CString(expected[i].portName));
        EXPECT_EQ(port.m_strFriendlyName, CString(expected[i].friendlyName));
        EXPECT_EQ(port.m_bUsbDevice, expected[i].usb);
        EXPECT_EQ(port.m_strPortDesc, CString(expected[i].description));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PortEnumTest, UsbNamesAreHeldAsWindows1252) {
    // The attributes are written as UTF-8, where ñ and µ take two bytes each; the list must hold
    // them as one byte each.
    m_sysfs.UsbDevice("devices/usb2/2-1", "1234", "5678", "Señal", "Medidor µ");
    m_sysfs.Tty("ttyACM7", "devices/usb2/2-1/2-1:1.0");
    CPortInfoArray ports;

    EnumSerialPorts(ports, FALSE, m_sysfs.Root().c_str());

    // Natural order puts ttyACM7 third, after ttyACM0 and ttyACM1, hence index 2.
    ASSERT_GE(ports.GetSize(), 3);
    EXPECT_EQ(ports[2].m_strDevPath, CString("/dev/ttyACM7"));
    EXPECT_EQ(ports[2].m_strFriendlyName, W1252("Señal Medidor µ (ttyACM7)"));
}

TEST_F(PortEnumTest, ProbingLeavesOutPortsThatCannotBeOpened) {
    // Of the device nodes only these two exist.
    const fs::path dev = fs::path(m_sysfs.Root()) / "dev";
    fs::create_directories(dev);
    // Empty ordinary files are enough here, as the probe only has to open them. The other listed
    // ttys have no file under this device root and drop out.
    std::ofstream(dev / "ttyS10") << "";
    std::ofstream(dev / "ttyACM1") << "";
    CPortInfoArray ports;

    const int count = EnumSerialPorts(ports, TRUE, m_sysfs.Root().c_str(), dev.c_str());

    ASSERT_EQ(count, 2);
    EXPECT_EQ(ports[0].m_strDevPath, CString((dev / "ttyACM1").c_str()));
    EXPECT_EQ(ports[1].m_strDevPath, CString((dev / "ttyS10").c_str()));
}

TEST(PortEnumFailure, AnUnreadableTreeIsReportedAndGivesAnEmptyList) {
    CScriptedMessageBox boxes;
    CPortInfoArray ports;
    ports.Add(CPortInfo{"/dev/stale", "stale", "stale", 0, "stale"});

    const int count = EnumSerialPorts(ports, FALSE, "/nonexistent/kavlo-sysfs");

    // The answer alone would look like a computer without ports; the message box is what tells the
    // two apart.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ports.GetSize(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              CString("Could not list the serial ports: cannot read /nonexistent/kavlo-sysfs/class/tty "
                      "(No such file or directory)."));
    // The type also holds the button bits, so the mask picks out the icon before comparing.
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

struct LookupCase {
    const char* name;
    DWORD first;
    DWORD second;
    const char* devPath;  // "" for none
};

// Each number is written with four digits and compared as text: 483 becomes "0483" and matches
// idVendor. 403 and 6010 fit both ttyUSB1 and ttyUSB2, and the first in natural order wins. 10483
// and 39172 exceed 9999 and are turned down before the tree is read. Zeros become "0000", which
// differs from the empty ids of a port without USB.
const LookupCase kLookupCases[] = {
    {"Stm32Found", 483, 9904, "/dev/ttyACM0"},
    {"OtherProductOfTheVendor", 483, 9908, "/dev/ttyACM1"},
    {"FirstPortOfAnAdapter", 403, 6010, "/dev/ttyUSB1"},
    {"ProductNotPresent", 483, 9909, ""},
    {"NumbersSwapped", 9904, 483, ""},
    {"FiveDigitsNameNoId", 10483, 9904, ""},
    // The numbers carry the hexadecimal digits, not the ids' values: 0x0483 is 1155.
    {"IdValueIsNotTheNumber", 1155, 39172, ""},
    {"NonUsbPortNeverMatches", 0, 0, ""},
};

// Deriving from the fixture gives each case a freshly built tree.
class DeviceLookup : public PortEnumTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(DeviceLookup, AnswersTheDevicePathOfTheMatchingUsbDevice) {
    CScriptedMessageBox boxes;
    EXPECT_EQ(GetDeviceCOMnumber(GetParam().first, GetParam().second, m_sysfs.Root().c_str()),
              CString(GetParam().devPath));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceLookup, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// Unlike EnumSerialPorts, the lookup drops the error and answers as if no device matched.
TEST(PortEnumFailure, LookupOnAnUnreadableTreeAnswersNothingSilently) {
    CScriptedMessageBox boxes;
    EXPECT_EQ(GetDeviceCOMnumber(483, 9904, "/nonexistent/kavlo-sysfs"), CString());
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
