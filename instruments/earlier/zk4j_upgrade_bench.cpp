// P1 for firmware: ten serial boot-mode upgrades of a ZK4J (the classic road: kernel, both
// processors synchronised, the processor flash written and verified) against the simulated flash
// kernel over a real pseudo-terminal, on the real clock. Each run is measured against the time
// its bytes take on a wire at the baud in force (from the meter's timeline: 10 bits a byte, both
// ways) plus the waits the upgrade must make (every WaitMs it asks for). A pseudo-terminal does
// not pace bytes, so a run over budget has waited for something it need not have.
//
//   cmake --build build-test --target kavlo_earlier_upgrade_bench
//   build-test/instruments/earlier/kavlo_earlier_upgrade_bench
// With KAVLO_BENCH_GAPS set: two runs, each listing the pauses over 300 ms in the meter's
// timeline (where a run lost its time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "instruments/earlier/zk4j_models.h"
#include "plan/app_state.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"

namespace {

const int kRuns = std::getenv("KAVLO_BENCH_GAPS") ? 2 : 10;
constexpr double kBudgetFactor = 1.10;
constexpr size_t kPage = 128;
constexpr size_t kKernelLength = 1606;
constexpr unsigned kBitsPerByte = 10;  // start, 8 data, stop

// The ZK4J, adding up the waits it asks for.
class CWaitCountingZk4j : public CInstrument_ZK4J {
public:
    using CInstrument_ZK4J::CInstrument_ZK4J;
    BOOL WaitMs(WORD milliseconds) override {
        m_waitedMs += milliseconds;
        return CInstrument_ZK4J::WaitMs(milliseconds);
    }
    uint64_t m_waitedMs = 0;
};

// Eight pages of the processor flash (the map runs over 16), as S1 records of 32 bytes.
std::string Package() {
    std::string text;
    char part[16];
    for (unsigned page = 0; page < 16; page += 2) {
        for (unsigned at = 0; at < kPage; at += 32) {
            std::snprintf(part, sizeof part, "S123%04X", page * static_cast<unsigned>(kPage) + at);
            text += part;
            for (unsigned k = 0; k < 32; ++k) {
                std::snprintf(part, sizeof part, "%02X", (page * 31 + at + k) & 0xFF);
                text += part;
            }
            text += "00\r\n";
        }
    }
    return text + "S9030000FC\r\n";
}

struct RunResult {
    double elapsedMs;
    double firstByteMs;
    double wireMs;
    uint64_t waitsMs;
    bool succeeded;
};

RunResult RunOnce() {
    CKernelFolders scratch;
    CAppState app;
    app.m_strDocumentsFolder = scratch.Root().c_str();
    CScriptedMessageBox boxes;
    CSimBoot sim;
    sim.StartIn(CSimBoot::Mode::Sync);
    sim.SetBaudCodes({{12, 57600}});
    sim.SetFlash(0x40000, 0x260000, 0x280000, kPage);
    CSimPtyFace& face = sim.AttachPty();
    CSerialPortEx port(std::make_shared<CTermiosSerialBackend>());
    port.SetPortName(face.PortName());
    port.SetBaudSetting(38400);
    port.SetDataBits(8);
    port.SetParity(0);
    port.SetStopBits(1);
    port.Open();
    port.SuspendRx();
    CWaitCountingZk4j zk4j(&port);
    app.m_pSerialPort = &port;
    app.m_pInstrument = &zk4j;
    {
        std::ofstream kernel(scratch.Installed() / "zk4j.kernel", std::ios::binary);
        for (size_t i = 0; i < kKernelLength; ++i) kernel.put(static_cast<char>(i * 5 + 3));
    }
    const std::filesystem::path package = scratch.Root() / "zk4j.mot";
    std::ofstream(package, std::ios::binary) << Package();
    zk4j.ExtractFirmwarePackage(package.c_str(), 0);
    zk4j.m_waitedMs = 0;

    const uint64_t startMs = GetClock().NowMs();
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = zk4j.RunUpgradeSequence() == 1;
    const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    double wireMs = 0;
    double firstByteMs = -1;
    unsigned baud = 9600;
    for (const CSimBootEvent& event : sim.Timeline()) {
        if (event.kind == CSimBootEvent::Kind::Speed) baud = event.value;
        if (event.kind != CSimBootEvent::Kind::Received && event.kind != CSimBootEvent::Kind::Sent) continue;
        if (event.kind == CSimBootEvent::Kind::Received && firstByteMs < 0)
            firstByteMs = static_cast<double>(event.atMs - startMs);
        wireMs += 1000.0 * static_cast<double>(event.bytes.size() * kBitsPerByte) / baud;
    }
    if (std::getenv("KAVLO_BENCH_GAPS")) {
        const std::vector<std::string> lines = sim.TimelineText();
        for (size_t i = 1; i < lines.size(); ++i) {
            const long a = std::stol(lines[i - 1]), b = std::stol(lines[i]);
            if (b - a <= 300) continue;
            std::printf("  gap %ld ms: %s -> %s\n", b - a, lines[i - 1].substr(0, 80).c_str(),
                        lines[i].substr(0, 80).c_str());
        }
        std::printf("  end %s\n", lines.back().substr(0, 60).c_str());
    }
    app.m_pInstrument = nullptr;
    port.ResumeRx();
    port.Close();
    return {elapsedMs, firstByteMs, wireMs, zk4j.m_waitedMs, succeeded && boxes.Texts().empty()};
}

}  // namespace

int main() {
    std::printf("run  elapsed ms  first byte ms  wire ms  waits ms  budget ms  ratio\n");
    bool allWithin = true;
    for (int run = 1; run <= kRuns; ++run) {
        const RunResult r = RunOnce();
        const double budget = r.wireMs + static_cast<double>(r.waitsMs);
        const double ratio = r.elapsedMs / budget;
        const bool within = r.succeeded && ratio <= kBudgetFactor;
        allWithin = allWithin && within;
        std::printf("%3d  %10.0f  %13.0f  %7.0f  %8llu  %9.0f  %5.3f%s\n", run, r.elapsedMs, r.firstByteMs, r.wireMs,
                    static_cast<unsigned long long>(r.waitsMs), budget, ratio,
                    r.succeeded ? (within ? "" : "  over 1.10") : "  FAILED");
    }
    std::printf(allWithin ? "every run within 1.10 x (wire time + waits)\n" : "NOT every run within 1.10 x\n");
    return allWithin ? 0 : 1;
}
