// The ZK4J's firmware upgrade through the classic road with the line's own class: its installed
// kernel, its write and verify modes, against the simulated flash kernel on a fake line. What
// the flash holds afterwards is read back from the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "instruments/earlier/zk4j_models.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_zk4j.h"
#include "testing/srecord_lines.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kZk4jBootPage = 128;
constexpr size_t kZk4jBootKernelLength = 1606;

std::string S1(unsigned address, const std::vector<BYTE>& data) { return SimSRecordLine('1', address, data); }
std::string S2(unsigned address, const std::vector<BYTE>& data) { return SimSRecordLine('2', address, data); }

// Zk4jBootPages 0x000 and 0x180 of the processor flash.
std::map<unsigned, std::vector<BYTE>> Zk4jBootPages() {
    std::map<unsigned, std::vector<BYTE>> pages;
    for (unsigned address : {0x000u, 0x180u}) {
        std::vector<BYTE>& page = pages[address];
        for (size_t i = 0; i < kZk4jBootPage; ++i) page.push_back(static_cast<BYTE>(address / 0x80 * 31 + i));
    }
    return pages;
}

// Zk4jBootPages 0x260000 and 0x260100 of the external flash; the page between them stays 0xFF.
std::map<unsigned, std::vector<BYTE>> ExternalPages() {
    std::map<unsigned, std::vector<BYTE>> pages;
    for (unsigned address : {0x260000u, 0x260100u}) {
        std::vector<BYTE>& page = pages[address];
        for (size_t i = 0; i < kZk4jBootPage; ++i) page.push_back(static_cast<BYTE>((address >> 8) + 7 * i));
    }
    return pages;
}

// An Intel HEX record: ':', count, address, type, data, and the two's complement of the sum of
// those bytes, as the format defines it.
std::string HexRecord(unsigned address, BYTE type, const std::vector<BYTE>& data) {
    std::vector<BYTE> bytes{static_cast<BYTE>(data.size()), static_cast<BYTE>(address >> 8), static_cast<BYTE>(address),
                            type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (BYTE b : bytes) sum += b;
    bytes.push_back(static_cast<BYTE>(0x100 - (sum & 0xFF)));
    std::string line = ":";
    char pair[3];
    for (BYTE b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    return line;
}

// The NID firmware of the package: 32 bytes at 0x0000, 16 at 0x0030.
std::vector<BYTE> NidData(unsigned address, size_t count) {
    std::vector<BYTE> data;
    for (size_t i = 0; i < count; ++i) data.push_back(static_cast<BYTE>(0x40 + address + i));
    return data;
}

std::vector<std::string> NidLines() {
    return {HexRecord(0x0000, 0, NidData(0x00, 16)), HexRecord(0x0010, 0, NidData(0x10, 16)),
            HexRecord(0x0030, 0, NidData(0x30, 16)), ":00000001FF"};
}

template <class Zk4jBootModel = CInstrument_ZK4J>
struct Zk4jBench {
    CAutoClock clock;
    CScopedClock use{&clock};
    CKernelFolders scratch;
    CAppState app;
    CScriptedMessageBox boxes;
    // The meter's firmware after the restart; it outlives the kernel's line.
    CSimZk4j firmware{Zk4jIdentityOf(Zk4jBootModel().m_nModelCode)};
    CSimBoot sim;
    std::shared_ptr<CSimBootLine> line = sim.AttachLine();
    CSerialPortEx port{line};
    Zk4jBootModel zk4j{&port};

    Zk4jBench() {
        app.m_strDocumentsFolder = scratch.Root().c_str();
        app.m_pSerialPort = &port;
        app.m_pInstrument = &zk4j;
        sim.StartIn(CSimBoot::Mode::Sync);
        // A page's answer comes once the page is through the wire, at its time.
        sim.DeliverOnTheClock();
        sim.SetBaudCodes({{12, 57600}});
        sim.SetFlash(0x40000, 0x260000, 0x280000, kZk4jBootPage);
        sim.RestartInto(firmware);
        firmware.FitNidBoard(CSimNidBoard(1, 9));
        port.SetPortName("/dev/ttySIM0");
        port.SetBaudSetting(38400);
        EXPECT_EQ(port.Open(), 1);
        port.SuspendRx();
    }
    ~Zk4jBench() {
        app.m_pInstrument = nullptr;
        port.ResumeRx();
        port.Close();
    }
    static BYTE KernelByte(size_t i) { return static_cast<BYTE>(i * 5 + 3); }
    void InstallKernel() {
        std::ofstream file(scratch.Installed() / "zk4j.kernel", std::ios::binary);
        for (size_t i = 0; i < kZk4jBootKernelLength; ++i) file.put(static_cast<char>(KernelByte(i)));
    }
    // The package: the processor pages, the external ones when asked, then the NID firmware
    // "1.10" when asked.
    int Extract(bool external = false, bool nid = false) { return ExtractText(PackageText(external, nid), false); }
    // The file's bytes read by the class, with a ".vrn" header or without.
    int ExtractText(const std::string& package, bool header) {
        const fs::path path = scratch.Root() / "zk4j.vrn";
        std::ofstream(path, std::ios::binary) << package;
        return zk4j.ExtractFirmwarePackage(path.c_str(), header ? 1 : 0);
    }
    static std::string PackageText(bool external, bool nid) {
        std::string package;
        std::map<unsigned, std::vector<BYTE>> pages = Zk4jBootPages();
        if (external) pages.merge(ExternalPages());
        for (const auto& [address, page] : pages)
            for (size_t at = 0; at < kZk4jBootPage; at += 32)
                package += address < 0x10000 ? S1(static_cast<unsigned>(address + at),
                                                  std::vector<BYTE>(page.begin() + static_cast<long>(at),
                                                                    page.begin() + static_cast<long>(at + 32)))
                                             : S2(static_cast<unsigned>(address + at),
                                                  std::vector<BYTE>(page.begin() + static_cast<long>(at),
                                                                    page.begin() + static_cast<long>(at + 32)));
        package += "S9030000FC\r\n";
        if (nid) {
            package += "NID 1.10\r\n";
            for (const std::string& line : NidLines()) package += line + "\r\n";
        }
        return package;
    }
    // The frames of one command the restarted firmware took, in hex.
    std::vector<SimBytes> FirmwareFrames(BYTE command) {
        std::vector<SimBytes> frames;
        for (const SimBytes& frame : firmware.Log().Frames())
            if (frame.size() > 1 && frame[0] == 'r' && frame[1] == command) frames.push_back(frame);
        return frames;
    }
};

// The processor flash through the kernel, the external flash through the new firmware at map
// address - 0x260000 + 0x6E001, both holding the package's pages.
template <class Bench>
void ExpectBothFlashesHoldThePackage(Bench& bench) {
    for (const auto& [address, page] : Zk4jBootPages())
        EXPECT_EQ(bench.sim.Flash(address, kZk4jBootPage), SimBytes(page.begin(), page.end())) << address;
    for (const auto& [address, page] : ExternalPages())
        EXPECT_EQ(bench.firmware.Memory(address - 0x260000 + 0x6E001, kZk4jBootPage), SimBytes(page.begin(), page.end()))
            << address;
}

// The ".vrn" header of a ZK4J package: its external flash start or "none", and the checksum of
// the records as written.
std::string Zk4jHeader(const char* external, const std::string& records) {
    return std::string("ZK4J    \r\nSECOND  \r\n2.07\r\n") + external + "\r\n" + SimVrnChecksum(records) + "\r\n";
}

// Packages that break the S-record grammar or leave the model's flash, each built from the good
// one with its header's checksum right for what a lax reader would take: refused with one
// message, before the kernel or any page is sent, the simulated flash untouched.
struct Zk4jRefusedCase {
    const char* name;
    std::function<std::string(std::string records)> damage;  // the records (header added after)
    const char* said;
};
void PrintTo(const Zk4jRefusedCase& c, std::ostream* os) { *os << c.name; }

// The good package's end record, and where a line of it begins.
const std::string kZk4jEnd = "S9030000FC\r\n";
size_t LineStart(const std::string& records, int line) {
    size_t at = 0;
    for (int n = 1; n < line; ++n) at = records.find('\n', at) + 1;
    return at;
}

const Zk4jRefusedCase kZk4jRefused[] = {
    // Two records, the end record, a blank line, the rest; the header over the two.
    {"RecordsBehindABlankLineAfterTheEnd",
     [](std::string r) {
         r.erase(r.find(kZk4jEnd));
         r.insert(LineStart(r, 3), kZk4jEnd + "\r\n");
         return r;
     },
     "Line 10: records or text follow the end record"},
    {"TypeDigitS1ToS5", [](std::string r) { r[LineStart(r, 5) + 1] = '5'; return r; },
     "Line 10: the record's count does not match its length or its type."},
    {"TypeDigitS1ToSq", [](std::string r) { r[LineStart(r, 5) + 1] = 'q'; return r; }, "Line 10: \"Sq\" is no type of S-record."},
    {"WrongCountRecord", [](std::string r) { return r.insert(r.find(kZk4jEnd), "S5030007F5\r\n"); },
     "the count record says 7 data records; the file has 16 before it."},
    {"NoEndRecord", [](std::string r) { return r.erase(r.find(kZk4jEnd)); },
     "The file has no end record (S7, S8 or S9): the file may be cut."},
    {"RecordStraddlingTheProcessorFlashEnd",
     [](std::string r) { return r.insert(r.find(kZk4jEnd), SimSRecordLine('2', 0x3FFF0, SimBytes(32, 0x5A))); },
     "the record's bytes 0x0003FFF0 to 0x0004000F do not lie inside one flash area of the meter."},
    {"RecordStraddlingTheExternalFlashEnd",
     [](std::string r) { return r.insert(r.find(kZk4jEnd), SimSRecordLine('2', 0x27FFF0, SimBytes(32, 0x5A))); },
     "the record's bytes 0x0027FFF0 to 0x0028000F do not lie inside one flash area of the meter."},
};

class Zk4jRefusedPackage : public ::testing::TestWithParam<Zk4jRefusedCase> {};

TEST_P(Zk4jRefusedPackage, IsRefusedBeforeTheMeterIsSentAnything) {
    const Zk4jRefusedCase& c = GetParam();
    Zk4jBench<> bench;
    bench.InstallKernel();
    const std::string records = c.damage(Zk4jBench<>::PackageText(true, false));
    // The header's checksum over the records before any end record: what a reader that stopped
    // there, or dropped the damaged line, would find right.
    const size_t end = records.find(kZk4jEnd);
    const std::string header = Zk4jHeader("0x260000", records.substr(0, end));
    const SimBytes external = bench.firmware.Memory(0x6E001, 0x200);
    EXPECT_EQ(bench.ExtractText(header + records, true), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_NE(bench.boxes.Texts()[0].Find(c.said), -1) << bench.boxes.Texts()[0].str();
    // The upgrade goes no further: nothing reached the line, the flash is as it was.
    for (const CSimBootEvent& event : bench.sim.Timeline()) EXPECT_NE(event.kind, CSimBootEvent::Kind::Received);
    EXPECT_EQ(bench.sim.Flash(0, 0x200), SimBytes(0x200, 0xFF));
    EXPECT_TRUE(bench.firmware.Log().Frames().empty());
    EXPECT_EQ(bench.firmware.Memory(0x6E001, 0x200), external);
}

INSTANTIATE_TEST_SUITE_P(Packages, Zk4jRefusedPackage, ::testing::ValuesIn(kZk4jRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A package whose header says the meter has no external flash, checked when it is chosen, then
// the good package with external pages: the second is programmed byte for byte, processor and
// external flash alike. Nothing of the first outlived its check.
TEST(Zk4jBoot, AHeaderSayingNoneDoesNotOutliveItsPackage) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    const std::string inner = Zk4jBench<>::PackageText(false, false);
    const fs::path none = bench.scratch.Root() / "none.vrn";
    std::ofstream(none, std::ios::binary) << Zk4jHeader("  none  ", inner) + inner;
    ASSERT_TRUE(bench.zk4j.CheckFirmwarePackage(none.c_str(), 1));

    const std::string records = Zk4jBench<>::PackageText(true, false);
    ASSERT_EQ(bench.ExtractText(Zk4jHeader("0x260000", records) + records, true), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();
    ExpectBothFlashesHoldThePackage(bench);
}

TEST(Zk4jBoot, TheClassicRoadProgramsThePackagesPagesThroughTheInstalledKernel) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();

    const SimBytes kernel = bench.sim.Kernel();
    ASSERT_EQ(kernel.size(), kZk4jBootKernelLength);
    for (size_t i = 0; i < kernel.size(); ++i) ASSERT_EQ(kernel[i], static_cast<BYTE>(i * 5 + 3)) << i;
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x180})) << "erased pages are not written";
    for (const auto& [address, page] : Zk4jBootPages())
        EXPECT_EQ(bench.sim.Flash(address, kZk4jBootPage), SimBytes(page.begin(), page.end())) << address;
    EXPECT_EQ(bench.sim.Flash(0x080, kZk4jBootPage), SimBytes(kZk4jBootPage, 0xFF));
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_EQ(bench.sim.Speed(), 57600u) << "baud code 12 of the line";
    EXPECT_TRUE(bench.sim.Log().Errors().empty());
}

TEST(Zk4jBoot, WithoutItsKernelNothingIsSentAndTheMessageNamesTheFile) {
    Zk4jBench<> bench;
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_NE(bench.boxes.Texts()[0].Find("zk4j.kernel"), -1) << bench.boxes.Texts()[0].str();
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
}

// The external flash is written through the running application: its modes send nothing, and
// the end of a failed pass answers failure.
TEST(Zk4jBoot, TheExternalFlashModesSendNothingAndTheSkippedEndAnswersFailure) {
    Zk4jBench<> bench;
    EXPECT_EQ(bench.zk4j.BootBeginWrite(0), 1);
    EXPECT_EQ(bench.zk4j.BootBeginVerify(0), 1);
    EXPECT_EQ(bench.zk4j.BootEndVerify(1), 0);
    EXPECT_EQ(bench.zk4j.BootEndWrite(1), 0);
    EXPECT_EQ(bench.zk4j.BootEndWrite(0), 1);
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
}

// The 'j' frame's 24-bit address (bytes 2-4).
uint32_t FrameAddress(const SimBytes& frame) { return SimFromBigEndian(frame, 2, 3); }

TEST(Zk4jBoot, AFullUpgradeLeavesTheExternalFlashAndTheNidBoardHoldingThePackage) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    // What an earlier firmware left in the external flash: the erase must clear it.
    bench.firmware.SetMemory(0x6E081, SimBytes(kZk4jBootPage, 0x5A));
    ASSERT_EQ(bench.Extract(true, true), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();

    ExpectBothFlashesHoldThePackage(bench);
    EXPECT_EQ(bench.firmware.Memory(0x6E081, kZk4jBootPage), SimBytes(kZk4jBootPage, 0xFF)) << "erased, and the blank page not written";
    EXPECT_EQ(bench.firmware.FlashOperations(), (SimBytes{7, 8}));

    // Each page in two 64-byte 'j' blocks of 70-byte frames; the blank page neither sent nor read.
    std::vector<uint32_t> written, read;
    for (const SimBytes& frame : bench.FirmwareFrames('j')) {
        EXPECT_EQ(frame.size(), 70u);
        written.push_back(FrameAddress(frame));
    }
    for (const SimBytes& frame : bench.FirmwareFrames('i')) {
        EXPECT_EQ(frame[5], 128) << "the whole page in one read";
        read.push_back(FrameAddress(frame));
    }
    EXPECT_EQ(written, (std::vector<uint32_t>{0x6E001, 0x6E041, 0x6E101, 0x6E141}));
    EXPECT_EQ(read, (std::vector<uint32_t>{0x6E001, 0x6E101}));

    // The restart: 38400 baud and the modem-line pulse before the first frame of the firmware.
    const std::vector<std::string> timeline = bench.sim.TimelineText();
    const auto restart = std::find_if(timeline.begin(), timeline.end(),
                                      [](const std::string& line) { return line.ends_with(" restart"); });
    ASSERT_NE(restart, timeline.end());
    std::vector<std::string> lines;
    for (auto it = timeline.begin(); it != restart; ++it) {
        const std::string what = it->substr(it->find(' ') + 1);
        if (what.starts_with("dtr") || what.starts_with("rts") || what == "baud 38400") lines.push_back(what);
    }
    const std::vector<std::string> pulse = {"baud 38400", "dtr 1", "rts 0", "dtr 0"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), pulse.begin(), pulse.end()), lines.end());

    // The NID board: older (1.9 against the package's 1.10), erased, blank-checked, written,
    // its boot status reset; every record sent is valid Intel HEX.
    const std::optional<CSimNidBoard> board = bench.firmware.NidBoard();
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->Erased());
    EXPECT_TRUE(board->BootStatusReset());
    EXPECT_EQ(board->Memory(0x0000, 32), NidData(0x00, 32));
    EXPECT_EQ(board->Memory(0x0030, 16), NidData(0x30, 16));
    EXPECT_EQ(board->Memory(0x0020, 16), SimBytes(16, 0xFF));
    std::vector<std::string> records;
    for (const std::string& text : board->Texts())
        if (text.starts_with(":")) records.push_back(text);
    std::vector<std::string> expected = {":0100000307F5", ":050000040000FBFF01FC"};
    for (const std::string& line : NidLines()) expected.push_back(line);
    expected.push_back(":03000003060000F4");
    EXPECT_EQ(records, expected);
    for (const std::string& record : records) {
        unsigned sum = 0;
        for (size_t i = 1; i + 1 < record.size(); i += 2) sum += std::stoul(record.substr(i, 2), nullptr, 16);
        EXPECT_EQ(sum & 0xFF, 0u) << record;
    }
    // The data records and the end record as a file that srec_cat reads.
    const fs::path hex = bench.scratch.Root() / "nid.hex";
    {
        std::ofstream file(hex);
        for (const std::string& line : NidLines()) file << line << "\n";
    }
    EXPECT_EQ(std::system(("srec_cat " + hex.string() + " -Intel -o /dev/null -Intel").c_str()), 0);

    // "VER" with its carriage return in a 7-byte 0x8F frame announced by 0x60 7.
    const std::vector<SimBytes> frames = bench.firmware.Log().Frames();
    const auto block = std::find_if(frames.begin(), frames.end(),
                                    [](const SimBytes& frame) { return frame.size() > 1 && frame[1] == 0x8F; });
    ASSERT_NE(block, frames.end());
    ASSERT_NE(block, frames.begin());
    EXPECT_EQ(SimHex(*block), "72 8F 04 56 45 52 0D");
    EXPECT_EQ(SimHex(*(block - 1)), "72 60 07 00 00 00");
    std::vector<std::string> shortCommands;
    for (const SimBytes& frame : bench.FirmwareFrames(0x8F))
        if (frame[2] == 2) shortCommands.push_back(SimHex(frame));
    EXPECT_EQ(shortCommands, (std::vector<std::string>{"72 8F 02 64 0D 00", "72 8F 02 55 0D 00"}));
}

// A cell of the external flash that does not take what is written: the block and the byte reads
// both see it, and the upgrade stops with the external verify message.
TEST(Zk4jBoot, AnExternalPageThatReadsBackDifferentFailsTheUpgrade) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    bench.firmware.StickMemoryByte(0x6E101 + 5, 0x00);
    ASSERT_EQ(bench.Extract(true, false), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_EQ(bench.boxes.Texts()[0], "External Flash Verify Failure!\nProgramming Flash is aborted");
    EXPECT_TRUE(bench.FirmwareFrames(0x8F).empty()) << "nothing after the failed pass";
}

// A page whose block read goes unanswered is compared byte by byte, and passes.
TEST(Zk4jBoot, APageWhoseBlockReadFailsIsVerifiedByteByByte) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    bench.firmware.FailBlockReadsNext(5);
    ASSERT_EQ(bench.Extract(true, false), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();
    std::vector<uint32_t> single;
    for (const SimBytes& frame : bench.FirmwareFrames('i'))
        if (frame[5] == 0) single.push_back(FrameAddress(frame));
    ASSERT_EQ(single.size(), kZk4jBootPage);
    for (size_t i = 0; i < kZk4jBootPage; ++i) EXPECT_EQ(single[i], 0x6E001 + i);
}

// The NID board's failures: each fails the upgrade with its one message, and nothing follows.
struct NidFailureCase {
    const char* name;
    std::function<void(CSimNidBoard&)> fault;
    const char* message;
    bool dataSent;
    friend void PrintTo(const NidFailureCase& c, std::ostream* os) { *os << c.name; }
};

class Zk4jNidFailure : public ::testing::TestWithParam<NidFailureCase> {};

TEST_P(Zk4jNidFailure, FailsTheUpgradeWithItsOneMessage) {
    const NidFailureCase& c = GetParam();
    Zk4jBench<> bench;
    bench.InstallKernel();
    CSimNidBoard board(1, 9);
    c.fault(board);
    bench.firmware.FitNidBoard(board);
    ASSERT_EQ(bench.Extract(false, true), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_EQ(bench.boxes.Texts()[0], c.message);
    const std::optional<CSimNidBoard> after = bench.firmware.NidBoard();
    ASSERT_TRUE(after);
    const std::vector<std::string>& texts = after->Texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), NidLines().front()) != texts.end(), c.dataSent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Zk4jNidFailure,
    ::testing::Values(
        NidFailureCase{"ChipErase", [](CSimNidBoard& b) { b.Refuse(":0100000307F5"); },
                       "Upgrading NID Error - Chip Erase Error!", false},
        NidFailureCase{"BlankCheck", [](CSimNidBoard& b) { b.Refuse(":050000040000FBFF01FC"); },
                       "Upgrading NID Error - Blank Check Error!", false},
        NidFailureCase{"WriteMemory", [](CSimNidBoard& b) { b.Refuse(NidLines()[1]); },
                       "Upgrading NID Error - Write Memory Error!", true},
        NidFailureCase{"ResetBsb", [](CSimNidBoard& b) { b.Refuse(":03000003060000F4"); },
                       "Upgrading NID Error - Reset BSB Error!", true},
        NidFailureCase{"SilentAfterwards", [](CSimNidBoard& b) { b.SilentAfterUpgrade(); },
                       "Upgrading NID Error - NID Board don't answer!", true}),
    [](const ::testing::TestParamInfo<NidFailureCase>& info) { return std::string(info.param.name); });

// Every exchange that closes a step of the upgrade, met by a meter that refuses it (its ACKs
// turned into NAKs from there on), by silence from there on, or by a pulled cable: the upgrade
// fails with exactly one message, the step's own, or the port's when the line went.
enum class Zk4jCloseFault { Nak, Silence, LineDropped };

struct Zk4jClosingCase {
    std::string name;
    bool onKernel;           // the flash kernel takes the frame, else the restarted firmware
    SimBytes frame;
    int occurrence;          // of the frame; on the kernel after the kernel's own bytes, which it echoes
    Zk4jCloseFault fault;
    const char* message;     // when the line stays
};
void PrintTo(const Zk4jClosingCase& c, std::ostream* os) { *os << c.name; }

// The NID board's texts in their 0x8F frame: 'r', 0x8F, the length, the text.
SimBytes Zk4jNidFrame(const std::string& text) {
    SimBytes frame = {'r', 0x8F, static_cast<BYTE>(text.size())};
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

std::vector<Zk4jClosingCase> Zk4jClosingCases() {
    struct Step {
        const char* name;
        bool onKernel;
        SimBytes frame;
        int occurrence;
        const char* message;
    };
    const Step steps[] = {
        {"WriteEnd", true, {'X'}, 1, "Micro Flash Upgrading Failure!\nProgramming Flash is aborted"},
        {"VerifyEnd", true, {'X'}, 2, "Micro Flash Verify Failure!\nProgramming Flash is aborted"},
        {"ExternalPassEnd", false, {'X'}, 1, "External Flash Verify Failure!\nProgramming Flash is aborted"},
        {"NidChipErase", false, Zk4jNidFrame(":0100000307F5"), 1, "Upgrading NID Error - Chip Erase Error!"},
        {"NidBootStatusReset", false, Zk4jNidFrame(":03000003060000F4"), 1, "Upgrading NID Error - Reset BSB Error!"},
    };
    const std::pair<Zk4jCloseFault, const char*> faults[] = {
        {Zk4jCloseFault::Nak, "Nak"}, {Zk4jCloseFault::Silence, "Silence"}, {Zk4jCloseFault::LineDropped, "LineDropped"}};
    std::vector<Zk4jClosingCase> cases;
    for (const Step& step : steps)
        for (const auto& [fault, faultName] : faults)
            cases.push_back({std::string(step.name) + faultName, step.onKernel, step.frame, step.occurrence, fault,
                             step.message});
    return cases;
}

class Zk4jClosingExchange : public ::testing::TestWithParam<Zk4jClosingCase> {};

TEST_P(Zk4jClosingExchange, FailsTheUpgradeWithExactlyOneMessage) {
    const Zk4jClosingCase& c = GetParam();
    Zk4jBench<> bench;
    bench.InstallKernel();
    ASSERT_EQ(bench.Extract(true, true), 1);
    CSimDevice& meter = c.onKernel ? static_cast<CSimDevice&>(bench.sim) : bench.firmware;
    int occurrence = c.occurrence;
    if (c.onKernel) {
        for (size_t i = 0; i < kZk4jBootKernelLength; ++i) occurrence += SimBytes{Zk4jBench<>::KernelByte(i)} == c.frame;
    }
    switch (c.fault) {
    case Zk4jCloseFault::Nak: meter.RelayFaultFrom(c.frame, occurrence, CSimDevice::Relay::Nak); break;
    case Zk4jCloseFault::Silence: meter.RelayFaultFrom(c.frame, occurrence, CSimDevice::Relay::Silence); break;
    case Zk4jCloseFault::LineDropped: meter.OnFrame(c.frame, occurrence, [line = bench.line] { line->Hangup(); }); break;
    }

    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);

    const CString lost = "Connection lost: the serial device /dev/ttySIM0 is no longer available. The port has been closed.";
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{c.fault == Zk4jCloseFault::LineDropped ? lost : CString(c.message)});
    // Nothing of a later step went out.
    const std::optional<CSimNidBoard> board = bench.firmware.NidBoard();
    ASSERT_TRUE(board);
    if (c.frame != Zk4jNidFrame(":03000003060000F4")) {
        EXPECT_FALSE(board->BootStatusReset());
    }
    if (c.onKernel) {
        EXPECT_TRUE(bench.firmware.Log().Frames().empty());
    }
    bench.sim.Log().TakeErrors();
    bench.firmware.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(StepsAndFaults, Zk4jClosingExchange, ::testing::ValuesIn(Zk4jClosingCases()),
                         [](const auto& info) { return info.param.name; });

// A board as new as the package's firmware is left alone.
TEST(Zk4jBoot, ANidBoardAsNewAsThePackageIsNotTouched) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    bench.firmware.FitNidBoard(CSimNidBoard(2, 0));
    ASSERT_EQ(bench.Extract(false, true), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();
    const std::optional<CSimNidBoard> board = bench.firmware.NidBoard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->Texts(), (std::vector<std::string>{"VER"}));
    EXPECT_EQ(bench.zk4j.m_strNidVersionB, "2.0");
}

// The ZK7J upgrades its NID board, the ZK8R has none; neither of the ZK8J line sends 'X' after
// its external pass.
template <class Zk4jBootModel>
void ExpectNidStageAndEnd(bool nidStage) {
    Zk4jBench<Zk4jBootModel> bench;
    bench.InstallKernel();
    ASSERT_EQ(bench.Extract(true, true), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty()) << bench.boxes.Texts().front().str();
    const std::optional<CSimNidBoard> board = bench.firmware.NidBoard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->BootStatusReset(), nidStage);
    for (const SimBytes& frame : bench.firmware.Log().Frames()) EXPECT_NE(frame, SimBytes{'X'});
}

TEST(Zk4jBoot, TheZk7jRunsTheNidStageAndTheZk8rDoesNot) {
    ExpectNidStageAndEnd<CInstrument_ZK7J>(true);
    ExpectNidStageAndEnd<CInstrument_ZK8R>(false);
}

// A meter that does not come back after a restart (before the external flash, or before the
// NID board) stops the upgrade with the startup message after five resets; what would follow is
// not sent.
TEST(Zk4jBoot, AFirmwareThatDoesNotComeBackStopsWithTheStartupMessage) {
    struct Case {
        const char* restart;
        int answeredProbes;
        bool nid;
        BYTE notSent;
    };
    for (const Case c : {Case{"after the processor flash", 0, false, 'j'}, Case{"before the NID board", 1, true, 0x8F}}) {
        Zk4jBench<> bench;
        bench.InstallKernel();
        bench.firmware.SilenceCommandAfter('d', c.answeredProbes);
        ASSERT_EQ(bench.Extract(true, c.nid), 1);
        EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0) << c.restart;
        ASSERT_EQ(bench.boxes.Texts().size(), 1u) << c.restart;
        EXPECT_EQ(bench.boxes.Texts()[0], "External Flash Uploading Failure (ERR: STARTUP)!\nReply Action");
        EXPECT_EQ(bench.FirmwareFrames('d').size(), static_cast<size_t>(c.answeredProbes + 5)) << c.restart;
        EXPECT_TRUE(bench.FirmwareFrames(c.notSent).empty()) << c.restart;
    }
}

TEST(Zk4jBoot, AFailedEraseStopsBeforeAnyPageIsWritten) {
    Zk4jBench<> bench;
    bench.InstallKernel();
    bench.firmware.SilenceCommandAfter(0x83, 0);
    ASSERT_EQ(bench.Extract(true, false), 1);
    EXPECT_EQ(bench.zk4j.RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    EXPECT_EQ(bench.boxes.Texts()[0], "External Flash Erasing Failure!\nReply Action");
    EXPECT_EQ(bench.FirmwareFrames(0x83).size(), 5u) << "op 7 tried five times, op 8 never";
    EXPECT_TRUE(bench.FirmwareFrames('j').empty());
}

// The erase's function bar: 20 steps, 10 for each of the two operations that went.
TEST(Zk4jBoot, TheEraseAdvancesItsBarByTenForEachOperationThatWent) {
    struct Case {
        int answeredOperations;
        int position;
        int result;
    };
    for (const Case c : {Case{2, 20, 1}, Case{1, 20, 0}, Case{0, 10, 0}}) {
        Zk4jBench<> bench;
        bench.sim.HandLineTo(bench.firmware);
        bench.firmware.SilenceCommandAfter(0x83, c.answeredOperations);
        bench.zk4j.m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
        bench.zk4j.m_pUpgradeProgress->Show("Upgrade Firmware");
        bench.zk4j.m_pUpgradeProgress->SetGlobalRange(1000);
        EXPECT_EQ(bench.zk4j.EraseExternalFlash(), c.result) << c.answeredOperations;
        EXPECT_EQ(bench.zk4j.m_pUpgradeProgress->GetLabel(), "Erasing External flash");
        EXPECT_EQ(bench.zk4j.m_pUpgradeProgress->GetFunctionRange(), 20);
        EXPECT_EQ(bench.zk4j.m_pUpgradeProgress->GetFunctionPosition(), c.position) << c.answeredOperations;
        EXPECT_EQ(bench.boxes.Texts().size(), c.result ? 0u : 1u);
        bench.zk4j.m_pUpgradeProgress.reset();
    }
}

// A page packet too short for 128 bytes is refused before anything is sent.
TEST(Zk4jBoot, APacketShorterThanAPageIsRefusedWithoutTraffic) {
    Zk4jBench<> bench;
    CByteArray packet;
    packet.vec() = {'P', 0x00, 0x26, 0x00, 0x00};
    packet.vec().resize(5 + 127, 0x11);
    EXPECT_EQ(bench.zk4j.CheckExternalFlash(packet), 0);
    EXPECT_EQ(bench.zk4j.VerifyExternalFlash(packet, 0), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 2u);
    EXPECT_EQ(bench.boxes.Texts()[0], "External Flash crack!\nProgramming Flash is aborted");
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
}

}  // namespace
