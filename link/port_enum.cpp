#include "link/port_enum.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/messagebox.h"
#include "platform/io/sysfs_ttys.h"

namespace {

// "Could not list the serial ports: cannot read %1 (%2)."
constexpr UINT IDS_PORTS_UNREADABLE = 61120;

struct TtyDevice {
    CPortInfo info;
    std::string vendorId;   // idVendor of the USB device, empty when there is none
    std::string productId;  // idProduct
};

// Names compared with their numbers as numbers: ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= '0' && a[i] <= '9';
        const bool digitB = b[j] >= '0' && b[j] <= '9';
        if (digitA && digitB) {
            size_t endA = i, endB = j;
            while (endA < a.size() && a[endA] >= '0' && a[endA] <= '9') ++endA;
            while (endB < b.size() && b[endB] >= '0' && b[endB] <= '9') ++endB;
            size_t firstA = i, firstB = j;
            while (firstA + 1 < endA && a[firstA] == '0') ++firstA;
            while (firstB + 1 < endB && b[firstB] == '0') ++firstB;
            const std::string numberA = a.substr(firstA, endA - firstA);
            const std::string numberB = b.substr(firstB, endB - firstB);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

// The ttys with a driver behind them, in natural order of their names. False, with the
// folder and the reason, when the tty class cannot be read.
bool ListTtys(const char* sysfsRoot, const char* deviceRoot, std::vector<TtyDevice>& found, std::string& failed,
              std::error_code& error) {
    std::vector<SysfsTty> ttys;
    if (!ListSysfsTtys(sysfsRoot, ttys, failed, error)) return false;
    for (const SysfsTty& tty : ttys) {
        std::string kernelName = tty.name;
        std::replace(kernelName.begin(), kernelName.end(), '!', '/');  // the kernel's way of writing a sub-folder
        TtyDevice entry;
        entry.info.m_strPortName = CString::FromUtf8(kernelName);
        entry.info.m_strDevPath = CString(deviceRoot) + "/" + entry.info.m_strPortName;
        entry.info.m_bUsbDevice = tty.usb ? 1 : 0;
        if (tty.usb) {
            entry.vendorId = tty.vendorId;
            entry.productId = tty.productId;
            std::string text = tty.manufacturer;
            if (!tty.product.empty()) text += (text.empty() ? "" : " ") + tty.product;
            if (!text.empty())
                entry.info.m_strFriendlyName = CString::FromUtf8(text) + " (" + entry.info.m_strPortName + ")";
        }
        found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(), [](const TtyDevice& a, const TtyDevice& b) {
        return NaturalLess(a.info.m_strPortName.str(), b.info.m_strPortName.str());
    });
    return true;
}

// Names left empty are filled from the others: the friendly name from the port name, the
// description from the friendly name without the port in parentheses at its end.
void FillNames(CPortInfo& port) {
    if (port.m_strFriendlyName.IsEmpty()) port.m_strFriendlyName = port.m_strPortName;
    if (port.m_strPortDesc.IsEmpty()) {
        port.m_strPortDesc = port.m_strFriendlyName;
        const int space = port.m_strPortDesc.Find(" (");
        if (space >= 1 && port.m_strPortDesc.Find(')') == port.m_strPortDesc.GetLength() - 1)
            port.m_strPortDesc = port.m_strPortDesc.Left(space);
    }
}

// One entry per friendly name, in its first place.
void RemoveDuplicates(CPortInfoArray& ports) {
    for (INT_PTR i = 0; i < ports.GetSize(); ++i) {
        for (INT_PTR j = ports.GetSize() - 1; j > i; --j)
            if (ports[j].m_strFriendlyName.Compare(ports[i].m_strFriendlyName) == 0) ports.RemoveAt(j);
    }
}

}  // namespace

CString PortListText(const CPortInfo& port) {
    CString text = port.m_strDevPath;
    if (port.m_strFriendlyName != port.m_strPortName) text += "  " + port.m_strFriendlyName;
    return text;
}

int EnumSerialPorts(CPortInfoArray& ports, BOOL probe, const char* sysfsRoot, const char* deviceRoot) {
    ports.RemoveAll();
    std::vector<TtyDevice> found;
    std::string failed;
    std::error_code error;
    if (!ListTtys(sysfsRoot, deviceRoot, found, failed, error)) {
        CString text;
        AfxFormatString2(text, IDS_PORTS_UNREADABLE, CString::FromUtf8(failed),
                         CString::FromUtf8(error.message()));
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
    for (TtyDevice& tty : found) {
        if (probe && !CanOpenDevice(tty.info.m_strDevPath)) continue;
        FillNames(tty.info);
        ports.Add(tty.info);
    }
    RemoveDuplicates(ports);
    return static_cast<int>(ports.GetSize());
}

CString GetDeviceCOMnumber(DWORD firstNumber, DWORD secondNumber, const char* sysfsRoot, const char* deviceRoot) {
    // The ids have four hexadecimal digits; a number of five decimal digits names none.
    if (firstNumber > 9999 || secondNumber > 9999) return CString();
    char vendor[8];
    char product[8];
    std::snprintf(vendor, sizeof vendor, "%04u", static_cast<unsigned>(firstNumber));
    std::snprintf(product, sizeof product, "%04u", static_cast<unsigned>(secondNumber));
    std::vector<TtyDevice> found;
    std::string failed;
    std::error_code error;
    if (!ListTtys(sysfsRoot, deviceRoot, found, failed, error)) return CString();
    for (const TtyDevice& tty : found) {
        if (::strcasecmp(tty.vendorId.c_str(), vendor) == 0 && ::strcasecmp(tty.productId.c_str(), product) == 0)
            return tty.info.m_strDevPath;
    }
    return CString();
}
