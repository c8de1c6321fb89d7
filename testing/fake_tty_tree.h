// A small sysfs tree for the port lists: the UARTs ttyS0 and ttyS300 (a port number above 255)
// and an STM32 CDC device on ttyACM0, under a root of the test's.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

class CFakeTtyTree {
public:
    explicit CFakeTtyTree(std::filesystem::path root) : m_root(std::move(root)) {
        std::filesystem::create_directories(m_root / "class" / "tty");
    }

    const std::filesystem::path& Root() const { return m_root; }

    void PlugUartsAndStm32() {
        Tty("ttyS0", "devices/pnp0/00:05", "4");
        Tty("ttyS300", "devices/pnp0/00:06", "4");
        const std::filesystem::path usb = m_root / "devices/usb1/1-2";
        std::filesystem::create_directories(usb);
        std::ofstream(usb / "idVendor") << "0483\n";
        std::ofstream(usb / "idProduct") << "9904\n";
        std::ofstream(usb / "manufacturer") << "STMicroelectronics\n";
        std::ofstream(usb / "product") << "STM32 Virtual ComPort\n";
        Tty("ttyACM0", "devices/usb1/1-2/1-2:1.0", "");
    }

    // A tty of the device folder; type: the serial core's port type ("" for none).
    void Tty(const std::string& name, const std::string& device, const std::string& type) {
        const std::filesystem::path folder = m_root / device / "tty" / name;
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(m_root / device, folder / "device");
        if (!type.empty()) std::ofstream(folder / "type") << type << "\n";
        std::filesystem::create_directory_symlink(folder, m_root / "class" / "tty" / name);
    }

private:
    std::filesystem::path m_root;
};
