// The KELVO2 and KELVO3 firmware upgrade through the classic road with the family's own classes:
// the installed kernel, the kernel's write and verify modes and their end, against the
// simulated flash kernel. What the flash holds afterwards is read back from the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "instruments/earlier/kelvo2_models.h"
#include "link/exchange.h"
#include "link/map_walk.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/boot_scratch.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

constexpr size_t kPage = kKelvo2BootPage;
constexpr size_t kKernelLength = 2124;
constexpr BYTE kAck = 0x06;
constexpr BYTE kNak = 0x15;
// The root's question before the kernel goes: these models are put into boot mode by hand.
const std::string kBootModeQuestion = "Verify if you are in boot mode";

std::vector<BYTE> Placeholder(size_t length) {
    std::vector<BYTE> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(i * 11 + 7);
    return bytes;
}

// Pages 0x000 and 0x020 and the page at 0x10000; the pages between them stay erased (0xFF).
std::map<uint32_t, std::vector<BYTE>> Pages() {
    std::map<uint32_t, std::vector<BYTE>> pages;
    for (uint32_t address : {0x000u, 0x020u, 0x10000u}) {
        std::vector<BYTE>& page = pages[address];
        for (size_t i = 0; i < kPage; ++i) page.push_back(static_cast<BYTE>((address >> 5) * 29 + i * 3));
    }
    return pages;
}

// The kernel's page frame: 'P', the address high byte first in four bytes, the page, then
// page + 5 zeros.
SimBytes PageFrame(uint32_t address, const std::vector<BYTE>& page) {
    SimBytes frame = {'P', static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
                      static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
    frame.insert(frame.end(), page.begin(), page.end());
    frame.insert(frame.end(), kPage + 5, 0);
    return frame;
}

struct ModelCase {
    const char* name;
    int code;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<CInstrument_KELVO2> Make(int code, CSerialPortEx* port) {
    if (code == 12) return std::make_unique<CInstrument_KELVO3>(port);
    return std::make_unique<CInstrument_KELVO2>(port);
}

// The application with its documents folder, the simulated kernel of the family on a link of
// the face, and the model's object on the program's port.
struct Kelvo2BootBench {
    explicit Kelvo2BootBench(int code, SimSerialFace face = SimSerialFace::Backend) : link(face, sim) {
        app.m_strDocumentsFolder = scratch.Documents().c_str();
        app.m_pSerialPort = &link.Port();
        SetUpKelvo2Boot(sim);
        // A page's answer comes once the page is through the wire, at its time.
        sim.DeliverOnTheClock();
        link.Port().SuspendRx();
        model = Make(code, &link.Port());
    }
    ~Kelvo2BootBench() { link.Port().ResumeRx(); }

    int Extract() { return model->ExtractFirmwarePackage(scratch.WritePackage(Pages()).c_str(), 0); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const CString& text : boxes.Texts()) texts.push_back(text.str());
        return texts;
    }

    CAutoClock clock;
    CScopedClock use{&clock};
    CBootScratch scratch;
    CAppState app;
    CSimBoot sim;
    CSimSerialLink link;
    // After the link, whose own answerer it replaces while the test runs.
    CScriptedMessageBox boxes;
    std::unique_ptr<CInstrument_KELVO2> model;
};

class Kelvo2Boot : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Kelvo2Boot, TheClassicRoadSendsTheKernelAndProgramsAndVerifiesThePackagesPages) {
    Kelvo2BootBench bench(GetParam().code);
    bench.scratch.Install(kKernelGze2, Placeholder(kKernelLength));
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModeQuestion}) << "the only message";

    // The transcript, one unit a line: the sync, the kernel's length and bytes, both
    // processors' sync with baud code 10, then the write and verify passes of the data pages.
    std::vector<SimBytes> expected = {{0x00}, {0x55}, {0x08}, {0x4C}};
    for (BYTE b : Placeholder(kKernelLength)) expected.push_back({b});
    for (const SimBytes& unit : std::vector<SimBytes>{{'S'}, {'1'}, {0x00}, {'N'}, {0x0A}, {'1'}, {kAck}, {'P'}})
        expected.push_back(unit);
    for (const auto& [address, page] : Pages()) expected.push_back(PageFrame(address, page));
    expected.push_back({'X'});
    // The verify pass compares every page of the map, erased ones too.
    expected.push_back({'V'});
    const std::map<uint32_t, std::vector<BYTE>> pages = Pages();
    for (uint32_t address = 0; address <= 0x10000; address += kPage) {
        const auto found = pages.find(address);
        expected.push_back(PageFrame(address, found != pages.end() ? found->second : std::vector<BYTE>(kPage, 0xFF)));
    }
    expected.push_back({'X'});
    EXPECT_EQ(bench.sim.Log().Frames(), expected) << bench.sim.Log().Dump();

    EXPECT_EQ(bench.sim.Kernel(), Placeholder(kKernelLength)) << "the installed file, byte for byte";
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x020, 0x10000})) << "erased pages are not sent";
    for (const auto& [address, page] : Pages()) EXPECT_EQ(bench.sim.Flash(address, kPage), page) << address;
    EXPECT_EQ(bench.sim.Flash(0x040, 0x10000 - 0x040), SimBytes(0x10000 - 0x040, 0xFF));
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_EQ(bench.sim.Speed(), 57600u);
    EXPECT_TRUE(bench.sim.Log().Errors().empty());
}

TEST_P(Kelvo2Boot, AKernelMissingOrOfAnotherLengthStopsTheUpgradeBeforeAnythingIsSent) {
    const struct {
        const char* name;
        size_t length;  // 0: not installed
        const char* says;
    } cases[] = {
        {"missing", 0, "is not installed"},
        {"one byte short", kKernelLength - 1, "must be 2124 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kelvo2BootBench bench(GetParam().code);
        if (c.length) bench.scratch.Install(kKernelGze2, Placeholder(c.length));
        ASSERT_EQ(bench.Extract(), 1);
        EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
        ASSERT_EQ(bench.Texts().size(), 1u);
        EXPECT_NE(bench.Texts()[0].find("gze2.kernel"), std::string::npos) << bench.Texts()[0];
        EXPECT_NE(bench.Texts()[0].find(c.says), std::string::npos) << bench.Texts()[0];
        EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty()) << bench.sim.Log().Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Kelvo2Boot, ::testing::Values(ModelCase{"KELVO2", 11}, ModelCase{"KELVO3", 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// The kernel already loaded: the flash steps alone.
struct KernelBench : Kelvo2BootBench {
    KernelBench() : Kelvo2BootBench(11) {
        sim.StartIn(CSimBoot::Mode::Kernel);
        link.Port().ResumeRx();
    }
};

TEST(Kelvo2BootSteps, AVerifyFailureAt0x10000GivesTheVerifyMessage) {
    KernelBench bench;
    ASSERT_EQ(bench.Extract(), 1);
    ASSERT_EQ(bench.model->ProgramFlashImages(), 1);
    bench.sim.ScriptPageAnswer(0x10000, kNak, 5);
    EXPECT_EQ(bench.model->SendProgramMap(), 0);
    EXPECT_EQ(bench.Texts(),
              std::vector<std::string>{"Micro Flash Verify Failure!\nProgramming Flash is aborted"});
    // Five frames of the page, each after its failure a 'V' that puts the kernel back in verify
    // mode; no end of the pass.
    std::vector<SimBytes> frames = bench.sim.Log().Frames();
    const SimBytes failing = PageFrame(0x10000, Pages().at(0x10000));
    EXPECT_EQ(std::count(frames.begin(), frames.end(), failing), 6) << "written once, compared five times";
    EXPECT_EQ(frames.back(), SimBytes{'V'});
}

TEST(Kelvo2BootSteps, AMapThatEndsAtItsFirstLineSendsNoPage) {
    KernelBench bench;
    std::ofstream(bench.scratch.Work("Program.map")) << "XoraTlend\r\n";
    EXPECT_EQ(bench.model->ProgramFlashImages(), 1);
    EXPECT_EQ(bench.model->SendProgramMap(), 1);
    EXPECT_TRUE(bench.Texts().empty());
    EXPECT_EQ(bench.sim.Log().Frames(), (std::vector<SimBytes>{{'P'}, {'X'}, {'V'}, {'X'}}));
    EXPECT_TRUE(bench.sim.PagesWritten().empty());
}

TEST(Kelvo2BootSteps, AMissingMapIsNamedAndNoPageIsSent) {
    KernelBench bench;
    EXPECT_EQ(bench.model->ProgramFlashImages(), 0);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Internal Error (File Program.map )"});
    EXPECT_EQ(bench.sim.Log().Frames(), (std::vector<SimBytes>{{'P'}})) << "only the write mode was announced";
}

TEST(Kelvo2BootSteps, ModesAreAskedFiveTimesAndTheEndOnceOrNotAtAllAfterAFailure) {
    KernelBench bench;
    bench.sim.WrongByteNext(kNak);
    EXPECT_EQ(bench.model->BootBeginVerify(1), 1) << "the second 'V' is acknowledged";
    EXPECT_EQ(bench.model->BootEndWrite(1), 0) << "an earlier failure: nothing sent";
    EXPECT_EQ(bench.model->BootEndVerify(0), 1);
    EXPECT_EQ(bench.sim.Log().Frames(), (std::vector<SimBytes>{{'V'}, {'V'}, {'X'}}));
}

TEST(Kelvo2BootSteps, WithoutExternalFlashItsStepsPassWithoutAWordAndTheEndPromptSaysToReset) {
    KernelBench bench;
    CByteArray record;
    EXPECT_EQ(bench.model->RestartAfterMicroFlash(), 1);
    EXPECT_EQ(bench.model->EraseExternalFlash(), 1);
    EXPECT_EQ(bench.model->CheckExternalFlash(record), 1);
    EXPECT_EQ(bench.model->VerifyExternalFlash(record, 0), 1);
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
    bench.model->PromptExitBootMode();
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Remember to exit from boot mode and reset the meter"});
    ASSERT_EQ(bench.boxes.Boxes().size(), 1u);
    EXPECT_EQ(bench.boxes.Boxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
}

// Every answer belongs to its frame. Faults of the line or the kernel on one page frame of the
// two passes: a doubled acknowledgement, a refusal, a stray byte, an answer that comes after the
// time-out while the next frame waits. A refused page is never reported as written, a stale byte
// never answers a later frame; what the kernel holds and took tells. A byte no frame asked for
// puts a pass in doubt: the write pass fails, the verify pass is run once more.
TEST(Kelvo2BootSteps, EveryAnswerBelongsToItsFrame) {
    using Fault = CSimBoot::UnitFault;
    constexpr size_t kFrameLength = 2 * kPage + 10;
    const SimBytes page0 = {'P', 0, 0, 0, 0x00};
    const SimBytes page20 = {'P', 0, 0, 0, 0x20};
    const std::string kVerifyFailure = "Micro Flash Verify Failure!\nProgramming Flash is aborted";
    const std::string kWriteFailure = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted";
    // A page frame's time on the wire, whole milliseconds rounded up (8 data bits, no parity, one
    // stop bit).
    DWORD wireMs = 0;
    {
        KernelBench bench;
        int baud = 0;
        bench.link.Port().GetBaudRate(&baud);
        ASSERT_GT(baud, 0);
        wireMs = static_cast<DWORD>((kFrameLength * 10 * 1000 + baud - 1) / baud);
        ASSERT_GE(wireMs, 4u) << "the copy below needs a frame of a few milliseconds";
    }
    struct Step {
        bool verifyPass;  // the fault waits for the page's frames of the verify pass
        SimBytes page;
        Fault fault;
        size_t at = 0;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool spoiled;       // page 0x020 was written with a bit flipped: its verification refuses it
        bool writeFails;    // the write pass saw a byte no frame asked for
        int page20Frames;   // frames of page 0x020 in the verify pass's runs
        int vBytes;         // 'V' bytes: one to begin each run, one after each refused frame
        int runs;           // runs of the verify pass
        uint64_t atMostMs;  // the clock past a clean run's when both passes are through: below one time-out, none was waited out
    } cases[] = {
        // It comes while the next frame is on the wire: no answer to it, and the pass cannot tell
        // which answers it took were the meter's own.
        {"a doubled acknowledgement", {{false, page0, Fault::Doubled, 1}}, false, true, 0, 0, 0, kAckTimeoutMs - 1},
        {"a doubled acknowledgement, then a page the line spoiled",
         {{false, page0, Fault::Doubled, 1}, {false, page20, Fault::FlipBit, kMapPageDataAt + 5}}, true, true, 0, 0, 0,
         kAckTimeoutMs - 1},
        {"a NAK", {{false, page20, Fault::Nak}, {true, page20, Fault::Nak}}, false, false, 2, 2, 1, kAckTimeoutMs - 1},
        {"a garbage byte", {{false, page20, Fault::Garbage}, {true, page20, Fault::Garbage}}, false, false, 2, 2, 1,
         kAckTimeoutMs - 1},
        {"an answer after the time-out, while the next frame waits",
         {{false, page20, Fault::FlipBit, kMapPageDataAt + 5}, {true, page0, Fault::Late}, {true, page20, Fault::Late}},
         true, false, 5, 7, 1, 6 * kAckTimeoutMs},
        // The verify pass: run again, whole, and only its second run decides.
        {"a verify acknowledgement doubled while the next frame is on the line", {{true, page0, Fault::Doubled, 1}},
         false, false, 2, 2, 2, kAckTimeoutMs - 1},
        {"a verify acknowledgement doubled, and a page the line spoiled",
         {{false, page20, Fault::FlipBit, kMapPageDataAt + 5}, {true, page0, Fault::Doubled, 1}}, true, false, 6, 7, 2,
         kAckTimeoutMs - 1},
        // A copy late enough to be taken for the next page's answer, and that page's own refusal
        // read while the frame after it is on the line, as a loaded machine reads them: the first
        // run's answers all looked right.
        {"a verify acknowledgement copied into the next page's answer, its refusal read too soon for the frame after",
         {{false, page20, Fault::FlipBit, kMapPageDataAt + 5},
          {true, page0, Fault::Doubled, wireMs + 2},
          {true, page20, Fault::Late, wireMs + 4}},
         true, false, 6, 7, 2, kAckTimeoutMs - 1},
    };
    // Both passes without a fault: every frame takes its time on the wire before its answer.
    uint64_t cleanMs = 0;
    {
        KernelBench bench;
        ASSERT_EQ(bench.Extract(), 1);
        ASSERT_EQ(bench.model->ProgramFlashImages(), 1);
        ASSERT_EQ(bench.model->SendProgramMap(), 1);
        cleanMs = bench.clock.NowMs();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KernelBench bench;
        // A late answer comes at its time while the program waits.
        bench.sim.DeliverOnTheClock();
        ASSERT_EQ(bench.Extract(), 1);
        const auto script = [&](bool verifyPass) {
            for (const Step& step : c.steps)
                if (step.verifyPass == verifyPass) bench.sim.ScriptUnitFault(step.page, kFrameLength, 1, step.fault, step.at);
        };
        script(false);
        const SimBytes frame20 = PageFrame(0x020, Pages().at(0x020));
        if (c.writeFails) {
            EXPECT_EQ(bench.model->ProgramFlashImages(), 0);
            EXPECT_EQ(bench.Texts(), std::vector<std::string>{kWriteFailure});
            // The kernel took page 0x020, the frame the byte came with, and nothing after it.
            std::vector<BYTE> page20 = Pages().at(0x020);
            if (c.spoiled) page20[5] ^= 0x01;
            EXPECT_EQ(bench.sim.Flash(0x000, kPage), Pages().at(0x000));
            EXPECT_EQ(bench.sim.Flash(0x020, kPage), page20);
            EXPECT_EQ(bench.sim.Flash(0x10000, kPage), SimBytes(kPage, 0xFF));
            const std::vector<SimBytes> sent = bench.sim.Log().Frames();
            EXPECT_EQ(sent.back(), frame20) << "no frame after the doubt, no end";
            EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
            continue;
        }
        EXPECT_EQ(bench.model->ProgramFlashImages(), 1) << "the kernel took every page";
        script(true);
        EXPECT_EQ(bench.model->SendProgramMap(), c.spoiled ? 0 : 1);
        EXPECT_EQ(bench.Texts(), c.spoiled ? std::vector<std::string>{kVerifyFailure} : std::vector<std::string>{});
        // A second run costs at most a clean run's time again.
        EXPECT_LE(bench.clock.NowMs(), (c.runs > 1 ? 2 * cleanMs : cleanMs) + c.atMostMs);

        // The kernel holds the package's pages, but for the spoiled one, which it refused.
        for (const auto& [address, page] : Pages()) {
            std::vector<BYTE> expected = page;
            if (c.spoiled && address == 0x020) expected[5] ^= 0x01;
            EXPECT_EQ(bench.sim.Flash(address, kPage), expected) << address;
        }
        const std::vector<uint32_t> refused = bench.sim.VerifyMismatches();
        EXPECT_EQ(!refused.empty(), c.spoiled);
        EXPECT_TRUE(std::all_of(refused.begin(), refused.end(), [](uint32_t a) { return a == 0x020; }));
        // Each page went once in the write pass but the one refused there; in the verify pass
        // page 0x020 went once more for each refusal, after a 'V' that announced it anew, and
        // once in each run of the pass.
        const std::vector<SimBytes> all = bench.sim.Log().Frames();
        const auto passEnd = std::find(all.begin(), all.end(), SimBytes{'X'});
        ASSERT_NE(passEnd, all.end());
        const bool refusedOnWrite = c.steps.front().fault == Fault::Nak || c.steps.front().fault == Fault::Garbage;
        EXPECT_EQ(std::count(all.begin(), passEnd, frame20), refusedOnWrite ? 2 : 1) << bench.sim.Log().Dump();
        EXPECT_EQ(std::count(passEnd, all.end(), frame20), c.page20Frames) << bench.sim.Log().Dump();
        EXPECT_EQ(std::count(passEnd, all.end(), SimBytes{'V'}), c.vBytes) << bench.sim.Log().Dump();
        EXPECT_EQ(std::count(all.begin(), passEnd, PageFrame(0x000, Pages().at(0x000))), 1);
        // A pass verified ends with the end; a failed one never sends it.
        EXPECT_EQ(all.back() == SimBytes{'X'}, !c.spoiled) << bench.sim.Log().Dump();
        EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
    }
}

// The same upgrade through a real pseudo-terminal: a byte stream, the port's own reads.
TEST(Kelvo2BootPty, TheUpgradeOverAPseudoTerminalLeavesThePackageInTheFlash) {
    Kelvo2BootBench bench(12, SimSerialFace::Pty);
    bench.scratch.Install(kKernelGze2, Placeholder(kKernelLength));
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModeQuestion}) << "the only message";
    EXPECT_EQ(bench.sim.Kernel(), Placeholder(kKernelLength));
    for (const auto& [address, page] : Pages()) EXPECT_EQ(bench.sim.Flash(address, kPage), page) << address;
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_TRUE(bench.sim.Log().Errors().empty());
}

}  // namespace
