// P1 for firmware: ten serial boot-mode upgrades each of a ZK4J and of a KELVO2 (the classic
// road: kernel, both processors synchronised, the processor flash written and verified) against
// the simulated flash kernel over a real pseudo-terminal, on the real clock. The meter's end
// paces the bytes as a wire does at the baud the program set (10 bits a byte, each direction on
// its own) and counts them; each run is measured against that wire time plus the waits the
// upgrade must make (every WaitMs it asks for). A run over budget has waited for something it
// need not have. A run whose upgrade fails, or that leaves the meter's flash other than the
// package, says so and fails the program.
//
//   kavlo_earlier_upgrade_bench            ten runs of each model, the table and the ratios
//   kavlo_earlier_upgrade_bench --smoke    one run of each, whose outcome alone decides (the
//                                          tests run it so)
// Columns: elapsed (less the peer's lateness: its sleeps' overshoot, the simulator's own work
// before an answer), the program's turns (from each answer read to its next write), the rest
// (what is neither wire, wait nor turn: the pseudo-terminal's hand-offs and the threads' wake-ups
// on both ends).
// With KAVLO_BENCH_GAPS set: two runs, each listing the pauses over 300 ms in the meter's
// timeline (where a run lost its time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "instruments/earlier/kelvo2_models.h"
#include "instruments/earlier/zk4j_models.h"
#include "plan/app_state.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_kelvo2.h"
#include "testing/srecord_lines.h"

namespace {

int g_runs = std::getenv("KAVLO_BENCH_GAPS") ? 2 : 10;
constexpr double kBudgetFactor = 1.10;

// A model of the classic road: its kernel, its package and the simulated kernel's flash.
struct BenchModel {
    const char* name;
    const char* kernelFile;
    size_t kernelLength;
    size_t page;
    // The S1 records of every other page of the first 16 (32 bytes a record).
    unsigned pages;
};

constexpr BenchModel kZk4j = {"ZK4J", "zk4j.kernel", 1606, 128, 16};
constexpr BenchModel kKelvo2 = {"KELVO2", "gze2.kernel", 2124, kKelvo2BootPage, 16};

// The program's own device, timing its writes and the reads that brought bytes: the time from
// an answer read to the next write is the program's own turn, spent neither on the wire nor by
// the meter.
class CTimedTermios : public CTermiosSerialBackend {
public:
    SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) override {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bAnswered) m_turnMs += std::chrono::duration<double, std::milli>(now - m_lastRead).count();
            m_bAnswered = false;
            if (!m_firstWrite) m_firstWrite = now;
        }
        return CTermiosSerialBackend::Write(data, size, timeout);
    }
    SerialReadResult Read(BYTE* buffer, size_t capacity) override {
        const SerialReadResult result = CTermiosSerialBackend::Read(buffer, capacity);
        if (result.kind == SerialReadResult::Data && result.count > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastRead = std::chrono::steady_clock::now();
            m_bAnswered = true;
        }
        return result;
    }
    // The program's turns so far; a turn that ended in a wait it asked for is not one.
    double TurnMs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_turnMs;
    }
    void ForgetTurn() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bAnswered = false;
    }
    // For the paced peer: when the oldest write it has not taken yet began.
    std::optional<std::chrono::steady_clock::time_point> TakeFirstWrite() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_firstWrite, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_lastRead{};
    bool m_bAnswered = false;
    double m_turnMs = 0;
    std::optional<std::chrono::steady_clock::time_point> m_firstWrite;
};

// The model's object, adding up the waits it asks for.
template <class Model>
class CWaitCounting : public Model {
public:
    using Model::Model;
    BOOL WaitMs(WORD milliseconds) override {
        m_waitedMs += milliseconds;
        const BOOL waited = Model::WaitMs(milliseconds);
        if (m_pTimed) m_pTimed->ForgetTurn();
        return waited;
    }
    uint64_t m_waitedMs = 0;
    CTimedTermios* m_pTimed = nullptr;
};

// Every other page of the first ones, as S1 records of 32 bytes that srec_cat would write.
std::map<uint32_t, std::vector<BYTE>> Image(const BenchModel& model) {
    std::map<uint32_t, std::vector<BYTE>> image;
    for (unsigned page = 0; page < model.pages; page += 2) {
        std::vector<BYTE>& bytes = image[page * static_cast<uint32_t>(model.page)];
        for (size_t k = 0; k < model.page; ++k) bytes.push_back(static_cast<BYTE>(page * 31 + k));
    }
    return image;
}

std::string Package(const std::map<uint32_t, std::vector<BYTE>>& image) {
    std::string text;
    for (const auto& [address, bytes] : image)
        for (size_t at = 0; at < bytes.size(); at += 32)
            text += SimSRecordLine('1', static_cast<uint32_t>(address + at),
                                   std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 32)));
    return text + kSimSRecordEnd;
}

struct RunResult {
    double elapsedMs = 0;
    double firstByteMs = 0;
    double wireMs = 0;
    double peerLateMs = 0;  // the paced peer's own overshoot, taken off the elapsed time
    double turnMs = 0;      // from each answer read to the program's next write
    uint64_t wireBytes = 0;
    uint64_t waitsMs = 0;
    bool succeeded = false;
    std::string failure;  // what went wrong, when it did
};

template <class Model>
RunResult RunOnce(const BenchModel& model, int modelCode) {
    CKernelFolders scratch;
    CAppState app;
    app.m_strDocumentsFolder = scratch.Root().c_str();
    app.m_nModelCode = modelCode;
    CScriptedMessageBox boxes;
    CSimBoot sim;
    if (modelCode == 11) {
        SetUpKelvo2Boot(sim);
    } else {
        sim.StartIn(CSimBoot::Mode::Sync);
        sim.SetBaudCodes({{12, 57600}});
        sim.SetFlash(0x40000, 0x260000, 0x280000, model.page);
    }
    CSimPtyFace& face = sim.AttachPty();
    auto timed = std::make_shared<CTimedTermios>();
    face.PaceAtLineBaud([timed] { return timed->TakeFirstWrite(); });
    CSerialPortEx port(timed);
    port.SetPortName(face.PortName());
    port.SetBaudSetting(38400);
    port.SetDataBits(8);
    port.SetParity(0);
    port.SetStopBits(1);
    port.Open();
    port.SuspendRx();
    CWaitCounting<Model> meter(&port);
    meter.m_pTimed = timed.get();
    app.m_pSerialPort = &port;
    app.m_pInstrument = &meter;
    {
        std::ofstream kernel(scratch.Installed() / model.kernelFile, std::ios::binary);
        for (size_t i = 0; i < model.kernelLength; ++i) kernel.put(static_cast<char>(i * 5 + 3));
    }
    const std::map<uint32_t, std::vector<BYTE>> image = Image(model);
    const std::filesystem::path package = scratch.Root() / "package.mot";
    std::ofstream(package, std::ios::binary) << Package(image);
    RunResult result;
    if (!meter.ExtractFirmwarePackage(package.c_str(), 0)) result.failure = "the package was refused";
    meter.m_waitedMs = 0;
    const double turnBefore = timed->TurnMs();

    const uint64_t startMs = GetClock().NowMs();
    const auto start = std::chrono::steady_clock::now();
    const bool upgraded = result.failure.empty() && meter.RunUpgradeSequence() == 1;
    result.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const CSimPtyFace::WireCount wire = face.Wire();
    result.wireMs = wire.wireMs;
    result.wireBytes = wire.bytes;
    result.peerLateMs = wire.lateMs;
    result.turnMs = timed->TurnMs() - turnBefore;
    result.firstByteMs = -1;
    for (const CSimBootEvent& event : sim.Timeline()) {
        if (event.kind == CSimBootEvent::Kind::Received) {
            result.firstByteMs = static_cast<double>(event.atMs - startMs);
            break;
        }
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
    // The outcome: the upgrade said success, showed no message but the model's own prompts, and
    // the meter's flash holds the package.
    std::vector<std::string> texts;
    for (const CString& text : boxes.Texts()) texts.push_back(text.GetString());
    const bool prompted = std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("Verify if you are in boot mode", 0) == 0;
    });
    bool held = true;
    for (const auto& [address, bytes] : image) held = held && sim.Flash(address, bytes.size()) == bytes;
    if (result.failure.empty() && !upgraded) result.failure = "the upgrade failed";
    if (result.failure.empty() && !prompted) result.failure = "a message was shown";
    if (result.failure.empty() && !held) result.failure = "the meter's flash is not the package";
    if (!result.failure.empty())
        for (const std::string& text : texts) result.failure += "; shown: \"" + text + "\"";
    result.succeeded = result.failure.empty();
    result.waitsMs = meter.m_waitedMs;
    app.m_pInstrument = nullptr;
    port.ResumeRx();
    port.Close();
    return result;
}

// The runs of one model and their table; false when one failed or went over the budget (only the
// outcome counts in a smoke run).
template <class Model>
bool Measure(const BenchModel& model, int modelCode, bool smoke) {
    std::printf("%s, %d run%s (elapsed: less the paced peer's own lateness)\n"
                "run  elapsed ms  peer late ms  turns ms  rest ms  first byte ms  wire bytes  wire ms  waits ms  budget ms  ratio\n",
                model.name, g_runs, g_runs == 1 ? "" : "s");
    bool allWithin = true;
    double worst = 0;
    for (int run = 1; run <= g_runs; ++run) {
        const RunResult r = RunOnce<Model>(model, modelCode);
        const double budget = r.wireMs + static_cast<double>(r.waitsMs);
        const double ratio = (r.elapsedMs - r.peerLateMs) / budget;
        const bool within = r.succeeded && (smoke || ratio <= kBudgetFactor);
        allWithin = allWithin && within;
        worst = std::max(worst, ratio);
        std::printf("%3d  %10.0f  %12.0f  %8.0f  %7.0f  %13.0f  %10llu  %7.0f  %8llu  %9.0f  %5.3f%s\n", run,
                    r.elapsedMs - r.peerLateMs, r.peerLateMs, r.turnMs, r.elapsedMs - r.peerLateMs - budget - r.turnMs,
                    r.firstByteMs,
                    static_cast<unsigned long long>(r.wireBytes), r.wireMs, static_cast<unsigned long long>(r.waitsMs),
                    budget, ratio, r.succeeded ? (within ? "" : "  over 1.10") : "  FAILED");
        if (!r.succeeded) std::fprintf(stderr, "%s run %d FAILED: %s\n", model.name, run, r.failure.c_str());
    }
    std::printf("%s: worst %.3f x (wire time + waits); %s\n", model.name, worst,
                allWithin ? (smoke ? "the upgrade succeeded" : "every run within 1.10 x") : "NOT every run succeeded within 1.10 x");
    return allWithin;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc == 2 && std::strcmp(argv[1], "--smoke") == 0;
    if (argc > 1 && !smoke) {
        std::fputs("usage: kavlo_earlier_upgrade_bench [--smoke]\n", stderr);
        return 2;
    }
    if (smoke) g_runs = 1;
    const bool zk4j = Measure<CInstrument_ZK4J>(kZk4j, 6, smoke);
    const bool kelvo2 = Measure<CInstrument_KELVO2>(kKelvo2, 11, smoke);
    return zk4j && kelvo2 ? 0 : 1;
}
