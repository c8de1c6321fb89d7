// The serial ports of the computer, read from sysfs (/sys/class/tty), for the port lists of
// the port-settings and firmware-upgrade dialogs; and the tty of a USB-serial instrument found
// by its USB identification (our stand-in for COM_DLL's GetDeviceCOMnumber).
//
// Listed are the ttys that have a driver behind them: UARTs that exist (serial-core ports
// whose port type is unknown, such as the 8250 driver's placeholders, are left out), USB-serial
// adapters (ttyUSB*), CDC modems (ttyACM*) and any other tty with a `device` link. Virtual
// consoles and pseudo-terminals have none and are never listed.
//
// The roots are parameters so that tests run on a fake tree.
#pragma once

#include "platform/base/collections.h"
#include "platform/base/cstring.h"

constexpr char kSysfsRoot[] = "/sys";
constexpr char kDeviceRoot[] = "/dev";

// One port of the list.
struct CPortInfo {
    CString m_strDevPath;       // the name to open the port with: /dev/ttyUSB0
    CString m_strPortName;      // the kernel's name of the port: ttyUSB0
    CString m_strFriendlyName;  // "STMicroelectronics STM32 Virtual ComPort (ttyACM0)"
    DWORD m_bUsbDevice = 0;     // 1 when the port belongs to a USB device
    CString m_strPortDesc;      // the friendly name without the port: "STMicroelectronics STM32 ..."
};

using CPortInfoArray = CArrayOf<CPortInfo>;

// A port as the port lists show it: its device path, with the name the system gives it beside
// when that says more (a USB adapter's maker and product).
CString PortListText(const CPortInfo& port);

// Empties the list and fills it with the ports found, in natural order of their names
// (ttyS2 before ttyS10); answers the number of entries. With probe set, ports that cannot be
// opened are left out. When sysfs cannot be read the user is told why and the list stays
// empty.
int EnumSerialPorts(CPortInfoArray& ports, BOOL probe, const char* sysfsRoot = kSysfsRoot,
                    const char* deviceRoot = kDeviceRoot);

// The device path of the first port (in the order above) whose USB device has the vendor and
// product id written in the two numbers: the hexadecimal digits of each id read as a decimal
// number (483 and 9904 stand for vendor 0x0483, product 0x9904). Empty when there is none.
// The Windows library also takes a device-interface class; sysfs finds USB devices by their ids
// alone, so there is nothing to pass here.
CString GetDeviceCOMnumber(DWORD firstNumber, DWORD secondNumber, const char* sysfsRoot = kSysfsRoot,
                           const char* deviceRoot = kDeviceRoot);
