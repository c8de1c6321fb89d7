// The ZK4J's firmware upgrade through the classic road with the line's own class: its installed
// kernel, its write and verify modes, against the simulated flash kernel on a fake line. What
// the flash holds afterwards is read back from the simulator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPage = 128;
constexpr size_t kKernelLength = 1606;

class CScratch {
public:
    CScratch() {
        std::string pattern = "/tmp/kavlo_zk4j_boot_XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
        fs::create_directories(m_path / "kernels");
        m_previousInstalled = SetBootKernelInstalledFolder((m_path / "kernels").c_str());
        const char* home = std::getenv("XDG_DATA_HOME");
        m_previousHome = home ? home : "";
        ::setenv("XDG_DATA_HOME", (m_path / "user").c_str(), 1);
    }
    ~CScratch() {
        SetBootKernelInstalledFolder(m_previousInstalled);
        if (m_previousHome.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", m_previousHome.c_str(), 1);
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    CString m_previousInstalled;
    std::string m_previousHome;
};

// One S1 record of 32 bytes (its checksum is not read by the package reader).
std::string S1(unsigned address, const std::vector<BYTE>& data) {
    char text[16];
    std::snprintf(text, sizeof text, "S1%02X%04X", static_cast<unsigned>(data.size() + 3), address);
    std::string line = text;
    for (BYTE b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
    }
    return line + "00\r\n";
}

// Pages 0x000 and 0x180 of the processor flash.
std::map<unsigned, std::vector<BYTE>> Pages() {
    std::map<unsigned, std::vector<BYTE>> pages;
    for (unsigned address : {0x000u, 0x180u}) {
        std::vector<BYTE>& page = pages[address];
        for (size_t i = 0; i < kPage; ++i) page.push_back(static_cast<BYTE>(address / 0x80 * 31 + i));
    }
    return pages;
}

struct Zk4jBench {
    CAutoClock clock;
    CScopedClock use{&clock};
    CScratch scratch;
    CAppState app;
    CScriptedMessageBox boxes;
    CSimBoot sim;
    std::shared_ptr<CSimBootLine> line = sim.AttachLine();
    CSerialPortEx port{line};
    CInstrument_ZK4J zk4j{&port};

    Zk4jBench() {
        app.m_strDocumentsFolder = scratch.Path().c_str();
        app.m_pSerialPort = &port;
        sim.StartIn(CSimBoot::Mode::Sync);
        sim.SetBaudCodes({{12, 57600}});
        sim.SetFlash(0x40000, 0x260000, 0x280000, kPage);
        port.SetPortName("/dev/ttySIM0");
        port.SetBaudSetting(38400);
        EXPECT_EQ(port.Open(), 1);
        port.SuspendRx();
    }
    ~Zk4jBench() {
        port.ResumeRx();
        port.Close();
    }
    void InstallKernel() {
        std::ofstream file(scratch.Path() / "kernels" / "zk4j.kernel", std::ios::binary);
        for (size_t i = 0; i < kKernelLength; ++i) file.put(static_cast<char>(i * 5 + 3));
    }
    int Extract() {
        std::string package;
        for (const auto& [address, page] : Pages())
            for (size_t at = 0; at < kPage; at += 32)
                package += S1(static_cast<unsigned>(address + at),
                              std::vector<BYTE>(page.begin() + static_cast<long>(at), page.begin() + static_cast<long>(at + 32)));
        package += "S9030000FC\r\n";
        const fs::path path = scratch.Path() / "zk4j.mot";
        std::ofstream(path, std::ios::binary) << package;
        return zk4j.ExtractFirmwarePackage(path.c_str(), 0);
    }
};

TEST(Zk4jBoot, TheClassicRoadProgramsThePackagesPagesThroughTheInstalledKernel) {
    Zk4jBench bench;
    bench.InstallKernel();
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();

    const SimBytes kernel = bench.sim.Kernel();
    ASSERT_EQ(kernel.size(), kKernelLength);
    for (size_t i = 0; i < kernel.size(); ++i) ASSERT_EQ(kernel[i], static_cast<BYTE>(i * 5 + 3)) << i;
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x180})) << "erased pages are not written";
    for (const auto& [address, page] : Pages())
        EXPECT_EQ(bench.sim.Flash(address, kPage), SimBytes(page.begin(), page.end())) << address;
    EXPECT_EQ(bench.sim.Flash(0x080, kPage), SimBytes(kPage, 0xFF));
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_EQ(bench.sim.Speed(), 57600u) << "baud code 12 of the line";
    EXPECT_TRUE(bench.sim.Log().Errors().empty());
}

TEST(Zk4jBoot, WithoutItsKernelNothingIsSentAndTheMessageNamesTheFile) {
    Zk4jBench bench;
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_NE(bench.boxes.Texts()[0].Find("zk4j.kernel"), -1) << bench.boxes.Texts()[0].str();
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
}

// The external flash is written through the running application: its modes send nothing.
TEST(Zk4jBoot, TheExternalFlashModesSendNothingAndTheSkippedEndAnswersFailure) {
    Zk4jBench bench;
    EXPECT_EQ(bench.zk4j.BootBeginWrite(0), 1);
    EXPECT_EQ(bench.zk4j.BootBeginVerify(0), 1);
    EXPECT_EQ(bench.zk4j.BootEndVerify(1), 0);
    EXPECT_EQ(bench.zk4j.BootEndWrite(1), 1);
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
}

}  // namespace
