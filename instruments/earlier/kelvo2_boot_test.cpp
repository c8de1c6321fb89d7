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
