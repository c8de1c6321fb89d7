// The ttys the kernel lists in a sysfs tree, with the USB device each belongs to: what the serial
// port list is made from. The tree is read here, beside the serial ports themselves.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "platform/base/types.h"

struct SysfsTty {
    std::string name;          // its name in class/tty ("ttyUSB0"; the kernel writes a sub-folder as "!")
    bool usb = false;          // whether a USB device with ids is above its device
    std::string vendorId;      // idVendor of that USB device
    std::string productId;     // idProduct
    std::string manufacturer;  // empty when the device gives none
    std::string product;
};

// The ttys with a driver and a UART (when the driver says which) behind them, in the folder's
// order. False, with the folder and the reason, when the tty class cannot be read.
bool ListSysfsTtys(const char* sysfsRoot, std::vector<SysfsTty>& found, std::string& failedFolder,
                   std::error_code& error);

// Whether the device at path (its path form) opens to read and write, without waiting on its line.
BOOL CanOpenDevice(const char* path);
