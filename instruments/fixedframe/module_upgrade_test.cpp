// The boards behind the instrument, end to end through the fake HID device: the module tunnel's
// frames, the MPEG decoder module of every type and model 38's multistream board. What a board
// holds afterwards is read back from the simulator and compared with the package's images.
#include <gtest/gtest.h>

#include <filesystem>

#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/fixedframe/test_support.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/sim_module_peer.h"
#include "testing/upgrade_label_log.h"

using namespace fftest;
using fwtest::Bytes;
using fwtest::CWorkFolder;
using fwtest::Counting;
using fwtest::Header;
using fwtest::ImageHeader;
using fwtest::ImageLine;
using fwtest::operator+;

namespace {

constexpr BYTE kModuleUpgradeMicro = 0x93;
constexpr BYTE kModuleUpgradeArea2 = 0x99;

SimBytes ModuleUpgradeFilled(size_t n, BYTE value) { return SimBytes(n, value); }

// Every byte value, in an order that differs from block to block.
SimBytes SampleBytesOf(size_t n) {
    SimBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 256);
    return bytes;
}

class ModuleBench {
public:
    explicit ModuleBench(int model) : m_bench(Link::Usb, AutomaticModel(model)) {
        m_bench.App().m_strDocumentsFolder = m_folder.Path().c_str();
        // The module's answers come after the waits the program asks of it.
        m_bench.Sim().DeliverOnTheClock();
    }
    int Extract(const SimBytes& package, int checkHeader = 1) {
        return m_bench.X7().ExtractFirmwarePackage(m_folder.Package(fwtest::Sealed(package)).c_str(), checkHeader);
    }
    BOOL Upgrade() {
        return m_bench.Run([this] { return m_bench.X7().UpgradeMpegDecoder(); });
    }
    CSimFfModules& Modules() { return m_bench.Sim().Modules(); }
    // A folder of the receiver program that plays the module's part in the transfer.
    std::string ReceiverFolder() {
        const std::string folder = m_folder.Path() + "/receiver";
        std::filesystem::create_directories(folder);
        return folder;
    }
    FfBench& Bench() { return m_bench; }
    CSimFixedFrame& Sim() { return m_bench.Sim(); }
    CWorkFolder& Folder() { return m_folder; }
    // Nothing went wrong on the wire: every frame as long as announced, no module fault.
    void ExpectCleanWire() {
        EXPECT_TRUE(Sim().Log().Errors().empty()) << Sim().Log().Dump();
        EXPECT_TRUE(Modules().errors.empty()) << Modules().errors.front();
    }

private:
    CWorkFolder m_folder;
    FfBench m_bench;
};

// Frame lengths of the frames of a command.
std::vector<size_t> LengthsOf(CSimFixedFrame& sim, BYTE command) {
    std::vector<size_t> lengths;
    for (const SimBytes& frame : FramesOf(sim, command)) lengths.push_back(frame.size());
    return lengths;
}

// A decoder section: its marker, the 256-byte image header with the version, the payload.
SimBytes DecoderSection(const char* marker, BYTE type, const SimBytes& payload, uint32_t version,
                        const char* checksum = "00") {
    return ImageLine(marker, checksum) + ImageHeader(type, static_cast<uint32_t>(payload.size()), version) + payload;
}

}  // namespace

// ---- The tunnel's frames --------------------------------------------------------------------------

TEST(ModuleTunnel, TransactFrameIsPaddedToTheTunnelLength) {
    ModuleBench run(18);
    run.Modules().decoder.type = 2;
    WORD frameLength = 6;
    ASSERT_TRUE(run.Bench().Run([&] { return run.Bench().X7().TunnelControl(2, frameLength, 2); }));
    ASSERT_EQ(frameLength, 264);
    run.Modules().Said(Bytes("ABCDEF"));
    const SimBytes data = Counting(100, 1);
    CString answer = "untouched";
    EXPECT_EQ(run.Bench().Run([&] {
        return run.Bench().X7().ModuleTransact(0xFFFF, 264, data.data(), 100, 3000, 6, answer);
    }),
              1);
    // 'r', 0xA0, the target, 0x00 0x64, the wait 3000, the count, the data, 155 zeros.
    const SimBytes frame = FramesOf(run.Sim(), 0xA0).at(0);
    EXPECT_EQ(frame, (SimBytes{0x72, 0xA0, 0xFF, 0xFF, 0x00, 0x64, 0x0B, 0xB8, 0x06} + data + ModuleUpgradeFilled(155, 0)));
    EXPECT_EQ(std::string(answer.GetString(), static_cast<size_t>(answer.GetLength())), std::string("\0ABCDEF", 7));
}

TEST(ModuleTunnel, AShortAnswerLeavesTheTextAsItWas) {
    ModuleBench run(18);
    run.Modules().Said(Bytes("AB"));
    CString answer = "untouched";
    EXPECT_EQ(run.Bench().Run([&] { return run.Bench().X7().ModuleReceive(500, 6, 3, answer); }), 0);
    EXPECT_EQ(SimHex(FramesOf(run.Sim(), 0x9F).at(0)), "72 9F 01 F4 03 00");
    EXPECT_STREQ(answer.GetString(), "untouched");
    // The bytes said stay for the next read.
    EXPECT_EQ(run.Bench().Run([&] { return run.Bench().X7().ModuleReceive(500, 6, 2, answer); }), 1);
    EXPECT_EQ(std::string(answer.GetString(), 3), std::string("\0AB", 3));
}

// ---- Module type 1: the instrument's own flash commands --------------------------------------------

struct TypeOneCase {
    const char* name;
    const char* version;
    bool programmed;
};
void PrintTo(const TypeOneCase& c, std::ostream* os) { *os << c.name; }

class TypeOne : public ::testing::TestWithParam<TypeOneCase> {};

// Model 21 programs the MPEG image into area 2 itself. 44 payload bytes 0x01 behind the header:
// block 1 echoes 44 + 0xFF + 211 × 0xFF, the pads count 211 more, the constant is 1: 44 modulo
// 256, whose two's complement is 0xD4.
TEST_P(TypeOne, TheImageIsSkippedOnlyWhenTheModuleRunsIt) {
    const TypeOneCase& c = GetParam();
    ModuleBench run(21);
    run.Modules().decoder = {.type = 1, .version = c.version};
    const SimBytes mpeg = ImageHeader(1, 44, 71234) + ModuleUpgradeFilled(44, 0x01);
    ASSERT_EQ(run.Extract(Header("XW9") + Counting(20) + ImageLine("StartMPEGFile", "D4") + mpeg), TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    if (c.programmed) {
        EXPECT_EQ(run.Sim().FlashArea(kModuleUpgradeArea2), mpeg + SimBytes{0xFF} + ModuleUpgradeFilled(211, 0xFF));
        EXPECT_EQ(run.Sim().FlashBlocks(kModuleUpgradeArea2), (std::vector<WORD>{1, 0}));
    } else {
        EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeArea2), 0) << "nothing sent";
        EXPECT_TRUE(run.Sim().FlashBlocks(kModuleUpgradeArea2).empty());
    }
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1) << "the micro flash is prepared either way";
    EXPECT_TRUE(run.Bench().Messages().empty());
    EXPECT_FALSE(run.Folder().Has("mpeg.hex"));
    run.ExpectCleanWire();
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeOne,
                         ::testing::Values(TypeOneCase{"UpToDate", "7.12.34", false},
                                           TypeOneCase{"AnotherLine", "6.12.34", true},
                                           TypeOneCase{"OlderVersion", "7.12.33", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleUpgrade, AVersionTextThatDoesNotParseStopsBeforeAnythingIsSent) {
    ModuleBench run(21);
    run.Modules().decoder = {.type = 1, .version = "7.1x.34"};
    // 0..43 sum to B2; with the end byte and 1, B2 again, negated 4E.
    ASSERT_EQ(run.Extract(Header("XW9") + Counting(20) + DecoderSection("StartMPEGFile", 1, Counting(44), 71234, "4E")),
              TRUE);
    EXPECT_EQ(run.Upgrade(), FALSE);
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"ERROR: MPEG version read from meter is incorrect!\nProgramming Flash is aborted"});
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeArea2), 0);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 0);
    EXPECT_FALSE(run.Folder().Has("mpeg.hex"));
}

TEST(ModuleUpgrade, APackageWithoutDecoderImagesOnlyPreparesTheMicroFlash) {
    ModuleBench run(18);
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20)), TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE);
    EXPECT_EQ(Count(run.Sim(), 0xA1), 0u) << "the module is not asked";
    EXPECT_EQ(Count(run.Sim(), 0x92), 1u);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
}

// ---- Module type 3: XMODEM-1K through a tunnel of 1038 ----------------------------------------------

TEST(ModuleUpgrade, TypeThreeReceivesThePalvekImageByXmodem) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = 3, .version = "1.00.00"};
    const SimBytes palvek = Counting(1500, 3);
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PALVEKFile", 3, palvek, 12345)),
              TRUE);
    ASSERT_EQ(run.Folder().Read("mpeg4Palvek.hex"), palvek);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    // Two blocks of 1024, the last padded with 0x1A and zeros.
    EXPECT_EQ(run.Modules().flash, palvek + SimBytes{0x1A} + ModuleUpgradeFilled(2048 - 1500 - 1, 0));
    for (size_t length : LengthsOf(run.Sim(), 0xA0)) EXPECT_EQ(length, 1038u);
    // The tunnel opened with action 1 and closed again in a frame of its length.
    const std::vector<SimBytes> tunnel = FramesOf(run.Sim(), 0x9D);
    ASSERT_EQ(tunnel.size(), 2u);
    EXPECT_EQ(SimHex(tunnel[0]), "72 9D 01 00 00 00");
    EXPECT_EQ(tunnel[1].size(), 1038u);
    EXPECT_EQ(tunnel[1][2], 0);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty());
    EXPECT_FALSE(run.Folder().Has("mpeg4Palvek.hex"));
    run.ExpectCleanWire();
}

// lrzsz's rx in the module's place: what reached it through the tunnel's frames is the work
// file in whole blocks (0x1A and zeros after its last byte).
struct RxCase {
    const char* name;
    bool crc;
    size_t size;
};
void PrintTo(const RxCase& c, std::ostream* os) { *os << c.name; }

class TypeThreeToRx : public ::testing::TestWithParam<RxCase> {};

TEST_P(TypeThreeToRx, TheBytesBehindTheTunnelAreThePalvekWorkFile) {
    const RxCase& c = GetParam();
    ModuleBench run(18);
    run.Modules().decoder = {.type = 3, .version = "1.00.00"};
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PALVEKFile", 3, SampleBytesOf(c.size), 12345)),
              TRUE);
    const SimBytes workFile = run.Folder().Read("mpeg4Palvek.hex");
    ASSERT_EQ(workFile.size(), c.size);
    const std::string folder = run.ReceiverFolder();
    // A time-out far beyond any pause between blocks: rx never asks again on its own.
    std::vector<std::string> argv{"rx", "-X", "-b", "-t", "1000", "received.bin"};
    if (c.crc) argv.insert(argv.end() - 1, "-c");
    CSimModulePeer rx(argv, folder, folder + "/received.bin");
    ASSERT_TRUE(rx.Started());
    run.Modules().transferPeer = &rx;

    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump() << rx.ErrorOutput();
    ASSERT_EQ(rx.WaitForExit(), 0) << rx.ErrorOutput();
    SimBytes expected = workFile;
    if (c.size % 1024 != 0) {
        expected.push_back(0x1A);
        expected.resize((c.size + 1023) / 1024 * 1024, 0);
    }
    EXPECT_EQ(rx.Received(), expected);
    EXPECT_EQ(run.Modules().flash, expected) << "what the module programmed";
    for (size_t length : LengthsOf(run.Sim(), 0xA0)) EXPECT_EQ(length, 1038u);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty()) << run.Bench().Messages().front();
    run.ExpectCleanWire();
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TypeThreeToRx,
                         ::testing::Values(RxCase{"CrcOneByte", true, 1}, RxCase{"CrcPartBlock", true, 1500},
                                           RxCase{"CrcWholeBlocks", true, 3072},
                                           RxCase{"ChecksumPartBlock", false, 2500},
                                           RxCase{"ChecksumWholeBlocks", false, 2048}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleUpgrade, TypeThreeUpToDateSendsNothing) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = 3, .version = "1.23.45"};
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PALVEKFile", 3, Counting(100), 12345)),
              TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE);
    EXPECT_EQ(Count(run.Sim(), 0x9D), 0u);
    EXPECT_TRUE(run.Modules().flash.empty());
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
}

TEST(ModuleUpgrade, TypeThreeThatNeverSaysOkFailsAfterTwentyOneMisses) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = 3, .version = "1.00.00", .saysOk = false};
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PALVEKFile", 3, Counting(100), 12345)),
              TRUE);
    EXPECT_EQ(run.Upgrade(), FALSE);
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"MPEG Flash Upgrading Failure!\nProgramming Flash is aborted"});
    // After the transfer's last flush (reads of 1500 ms): 21 one-character reads of 2000 ms.
    const std::vector<SimBytes> reads = FramesOf(run.Sim(), 0x9F);
    size_t okReads = 0;
    for (const SimBytes& frame : reads) {
        if (frame[2] == 0x05 && frame[3] == 0xDC) okReads = 0;
        if (frame[2] == 0x07 && frame[3] == 0xD0 && frame[4] == 1) ++okReads;
    }
    EXPECT_EQ(okReads, 21u);
    EXPECT_EQ(FramesOf(run.Sim(), 0x9D).back()[2], 0) << "the tunnel closed";
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 0);
    EXPECT_TRUE(run.Sim().Keys().empty()) << "type 3 sends no key";
}

TEST(ModuleUpgrade, ATunnelOfTheWrongSizeFails) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = 3, .version = "1.00.00", .tunnelLength = 264};
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PALVEKFile", 3, Counting(100), 12345)),
              TRUE);
    EXPECT_EQ(run.Upgrade(), FALSE);
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"ERROR: Meter tunneling failure!\nProgramming Flash is aborted"});
    EXPECT_EQ(Count(run.Sim(), 0xA0), 0u);
    EXPECT_TRUE(run.Modules().flash.empty());
}

// ---- Module types 2 and 5: the flash upload through a tunnel of 264 ---------------------------------

class UploadType : public ::testing::TestWithParam<int> {};

TEST_P(UploadType, ThePiecesReassembleToThePeldanImage) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = static_cast<BYTE>(GetParam()), .version = "1.00.00"};
    const SimBytes peldan = Counting(700, 9);
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PELDANFile", 2, peldan, 20000)),
              TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    EXPECT_EQ(run.Modules().flash, peldan);
    for (size_t length : LengthsOf(run.Sim(), 0xA0)) EXPECT_EQ(length, 264u);
    // The erase announced the size with target 242 (frame length 264).
    const SimBytes erase = FramesOf(run.Sim(), 0xA0).at(1);
    EXPECT_EQ(SimHex(SimBytes(erase.begin(), erase.begin() + 12)), "72 A0 00 F2 00 03 0B B8 06 37 30 30");
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty());
    run.ExpectCleanWire();
}

INSTANTIATE_TEST_SUITE_P(Types, UploadType, ::testing::Values(2, 5));

// ---- Module types 0 and 4: the boot loader's console and Kermit --------------------------------------

struct ConsoleCase {
    const char* name;
    BYTE type;
    std::string verifyReply;
    bool ok;
};
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class Console : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, FiveCommandsAndTheKermitDownload) {
    const ConsoleCase& c = GetParam();
    ModuleBench run(18);
    run.Modules().decoder = {.type = c.type, .version = "", .verifyReply = c.verifyReply};
    // Every byte value, control characters and the prefix '#' among them.
    const SimBytes peldan = Counting(256) + Bytes("##~~") + Counting(100, 0x80);
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PELDANFile", 2, peldan, 20000)),
              TRUE);
    ASSERT_EQ(run.Folder().Read("mpeg4Peldan.hex"), peldan);
    EXPECT_EQ(run.Upgrade(), c.ok ? TRUE : FALSE) << run.Sim().Log().Dump();
    EXPECT_EQ(run.Modules().transcript,
              (std::vector<std::string>{"prot off all", "era 1:30-127", "loadb a4000000",
                                        "cp.b a4000000 a01e0000 $filesize", "iminfo a01e0000"}));
    EXPECT_EQ(run.Modules().loadedName, "mpeg4Peldan.hex");
    EXPECT_EQ(run.Modules().loaded, peldan);
    EXPECT_EQ(run.Modules().flash, peldan);
    // Into the console with 'r' 0x60 0x6D, out of it with 'r' 0x60 6 in a frame of 109.
    const std::vector<SimBytes> modes = FramesOf(run.Sim(), 0x60);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(SimHex(modes[0]), "72 60 6D 00 00 00");
    EXPECT_EQ(modes[1], (SimBytes{0x72, 0x60, 0x06} + ModuleUpgradeFilled(106, 0)));
    for (size_t length : LengthsOf(run.Sim(), 0xA0)) EXPECT_EQ(length, 109u);
    if (c.ok) {
        EXPECT_TRUE(run.Bench().Messages().empty()) << run.Bench().Messages().front();
        EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    } else {
        EXPECT_EQ(run.Bench().Messages(),
                  std::vector<std::string>{"MPEG Flash Verifing Failure!\nProgramming Flash is aborted"});
        EXPECT_EQ(run.Sim().Keys().size(), 1u) << "the key that restarts the meter";
        EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 0);
    }
    run.ExpectCleanWire();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Console,
    ::testing::Values(ConsoleCase{"Type0", 0, "   Verifying Checksum ... OK\r\n", true},
                      ConsoleCase{"Type4", 4, "   Verifying Checksum ... OK\r\n", true},
                      ConsoleCase{"BadCrcFails", 0, "   Verifying Checksum ... Bad Data CRC\r\n", false},
                      // Neither the good word nor an error word: not taken for success.
                      ConsoleCase{"NoVerdictFails", 4, "   Image Name:   decoder\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// gkermit in the module's place after "loadb": the file it received through the tunnel's frames
// is the work file, and the module copies it to its flash.
class ConsoleToGkermit : public ::testing::TestWithParam<BYTE> {};

TEST_P(ConsoleToGkermit, TheFileKermitReceivedIsThePeldanWorkFile) {
    ModuleBench run(18);
    run.Modules().decoder = {.type = GetParam(), .version = ""};
    // Every byte value, the prefix '#' and the repeat prefix among them, over several packets.
    const SimBytes peldan = SampleBytesOf(2000) + Bytes("##~~") + ModuleUpgradeFilled(300, 0x7E);
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) +
                          DecoderSection("StartMPEG4PELDANFile", 2, peldan, 20000)),
              TRUE);
    const SimBytes workFile = run.Folder().Read("mpeg4Peldan.hex");
    ASSERT_EQ(workFile, peldan);
    const std::string folder = run.ReceiverFolder();
    // binary, names as sent, no time-outs of its own
    CSimModulePeer gkermit({"gkermit", "-r", "-i", "-P", "-b", "0", "-q"}, folder, folder + "/mpeg4Peldan.hex");
    ASSERT_TRUE(gkermit.Started());
    run.Modules().transferPeer = &gkermit;

    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump() << gkermit.ErrorOutput();
    ASSERT_EQ(gkermit.WaitForExit(), 0) << gkermit.ErrorOutput();
    EXPECT_EQ(gkermit.Received(), workFile);
    EXPECT_EQ(run.Modules().flash, workFile) << "what the module copied to its flash";
    EXPECT_EQ(run.Modules().transcript,
              (std::vector<std::string>{"prot off all", "era 1:30-127", "loadb a4000000",
                                        "cp.b a4000000 a01e0000 $filesize", "iminfo a01e0000"}));
    for (size_t length : LengthsOf(run.Sim(), 0xA0)) EXPECT_EQ(length, 109u);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty()) << run.Bench().Messages().front();
    run.ExpectCleanWire();
}

INSTANTIATE_TEST_SUITE_P(Types, ConsoleToGkermit, ::testing::Values(0, 4));

// ---- The labels of the upgrade window --------------------------------------------------------------

namespace {

size_t GlobalLabels(const std::vector<std::string>& log) {
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [](const std::string& entry) { return entry.rfind("1008 ", 0) == 0; }));
}

}  // namespace

struct LabelCase {
    const char* name;
    CSimFfDecoder decoder;
    const char* marker;
    BOOL result;
    std::vector<std::string> tail;  // the log's last entries; every change of label 1008 among them
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class UpgradeLabels : public ::testing::TestWithParam<LabelCase> {
protected:
    void SetUp() override {
        CUpgradeProgressDlg::SetWindowFactory([this] { return std::make_unique<CUpgradeLabelLog>(m_log); });
    }
    void TearDown() override { CUpgradeProgressDlg::SetWindowFactory(nullptr); }

    std::vector<std::string> m_log;
};

TEST_P(UpgradeLabels, GlobalLabelFollowsTheModuleStep) {
    const LabelCase& c = GetParam();
    ModuleBench run(18);
    run.Modules().decoder = c.decoder;
    ASSERT_EQ(run.Extract(Header("ZX52") + Counting(20) + DecoderSection(c.marker, 2, Counting(300), 12345)), TRUE);
    auto window = std::make_shared<CUpgradeProgressDlg>();
    window->Show("Upgrade Firmware");
    run.Bench().X7().m_pUpgradeProgress = window;

    EXPECT_EQ(run.Upgrade(), c.result) << run.Sim().Log().Dump();
    ASSERT_GE(m_log.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(m_log.end() - static_cast<std::ptrdiff_t>(c.tail.size()), m_log.end()), c.tail);
    EXPECT_EQ(GlobalLabels(m_log), GlobalLabels(c.tail));
    run.Bench().X7().m_pUpgradeProgress.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeLabels,
    ::testing::Values(
        LabelCase{"XmodemProgrammed",
                  {.type = 3, .version = "1.00.00"},
                  "StartMPEG4PALVEKFile",
                  TRUE,
                  {"1009 Updating MPEG Firmware", "1009 Programming MPEG...please wait...",
                   "1008 Global progress  -  ATT.: Don't turn off the meter!", "1009 MPEG updated successfully!",
                   "1008 Global Progress", "1009 Erasing Micro Flash"}},
        LabelCase{"XmodemNeverSaysOk",
                  {.type = 3, .version = "1.00.00", .saysOk = false},
                  "StartMPEG4PALVEKFile",
                  FALSE,
                  {"1009 Updating MPEG Firmware", "1009 Programming MPEG...please wait...",
                   "1008 Global progress  -  ATT.: Don't turn off the meter!", "1008 Global Progress"}},
        LabelCase{"TunnelRefused", {.type = 3, .version = "1.00.00", .tunnelLength = 264}, "StartMPEG4PALVEKFile",
                  FALSE, {}},
        LabelCase{"FlashUpload",
                  {.type = 5, .version = "1.00.00"},
                  "StartMPEG4PELDANFile",
                  TRUE,
                  {"1009 Updating MPEG Firmware", "1009 MPEG updated successfully!", "1008 Global Progress",
                   "1009 Erasing Micro Flash"}},
        LabelCase{"Console",
                  {.type = 0, .version = ""},
                  "StartMPEG4PELDANFile",
                  TRUE,
                  {"1009 Verifing MPEG Code...please wait...", "1009 MPEG updated successfully!", "1008 Global Progress",
                   "1009 Erasing Micro Flash"}},
        LabelCase{"ConsoleVerifyFails",
                  {.type = 4, .version = "", .verifyReply = "   Verifying Checksum ... Bad Data CRC\r\n"},
                  "StartMPEG4PELDANFile",
                  FALSE,
                  {"1009 Verifing MPEG Code...please wait...", "1008 Global Progress"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Model 38's multistream board ------------------------------------------------------------------

namespace {

// The board's work file: a 256-byte image header, then 32 bytes, the version "1.23" at 288, up
// to 320, then the data.
SimBytes BoardSection(const char* marker, const SimBytes& data, const char* checksum) {
    const SimBytes payload = ModuleUpgradeFilled(32, 0x20) + Bytes("1.23") + ModuleUpgradeFilled(28, 0x20) + data;
    return ImageLine(marker, checksum) + ImageHeader(4, static_cast<uint32_t>(payload.size())) + payload;
}

}  // namespace

struct BoardCase {
    const char* name;
    SimBytes data;
    const char* checksum;  // the check value worked out by hand
    std::vector<WORD> blocks;
};
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

class MultistreamBoard : public ::testing::TestWithParam<BoardCase> {};

TEST_P(MultistreamBoard, TheBoardHoldsTheImageBlockZeroLast) {
    const BoardCase& c = GetParam();
    ModuleBench run(38);
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", c.data, c.checksum), 0), TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    std::vector<WORD> sent;
    for (const SimBytes& frame : FramesOf(run.Sim(), 0xAB)) {
        EXPECT_EQ(frame.size(), 265u);
        sent.push_back(static_cast<WORD>(frame[2] << 8 | frame[3]));
    }
    EXPECT_EQ(sent, c.blocks);
    SimBytes expected = c.data;
    expected.resize(c.blocks.size() * 261, 0);
    EXPECT_EQ(run.Modules().BoardImage(0), expected);
    EXPECT_EQ(run.Modules().boardVersions.at(0), 123);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty());
    EXPECT_FALSE(run.Folder().Has("ecc.hex"));
    run.ExpectCleanWire();
}

// 01 02 03: sum 6, plus 1 for the board's image, 256 - 7 = 0xF9. 793 bytes 0x01: 793 modulo 256
// is 25, plus 1, 256 - 26 = 0xE6.
INSTANTIATE_TEST_SUITE_P(Cases, MultistreamBoard,
                         ::testing::Values(BoardCase{"ThreeBytes", SimBytes{1, 2, 3}, "F9", {0}},
                                           BoardCase{"ThreeBlocksAndTen", ModuleUpgradeFilled(3 * 261 + 10, 1), "E6", {1, 2, 3, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The package's check value is compared when it is extracted; a sum that then disagrees on the
// way to the board (here the value changed behind the extraction) still withholds block 0.
TEST(ModuleUpgrade, AWrongCheckValueNeverSendsBlockZero) {
    ModuleBench run(38);
    // 600 bytes 0x01: 600 modulo 256 is 88, plus 1, 256 - 89 = 0xA7.
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", ModuleUpgradeFilled(600, 1), "A7"), 0),
              TRUE);
    run.Bench().X7().m_package.checksums[static_cast<size_t>(fixedframe::Section::Ecc)] = 0x00;
    EXPECT_EQ(run.Upgrade(), FALSE);
    std::vector<WORD> sent;
    for (const SimBytes& frame : FramesOf(run.Sim(), 0xAB)) sent.push_back(static_cast<WORD>(frame[2] << 8 | frame[3]));
    EXPECT_EQ(sent, (std::vector<WORD>{1, 2}));
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"Multistream Board Flash Upgrading Failure!\nProgramming Flash is aborted"});
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 0);
}

TEST(ModuleUpgrade, ABoardWithoutAnswerLeavesItAndItsFpgaAsTheyWere) {
    ModuleBench run(38);
    run.Modules().board.startAnswer.reset();
    // The board's image ends a line end before the next marker, as the package tool writes it.
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", SimBytes{1, 2, 3}, "F9") +
                              Bytes("\r\n") + BoardSection("StartMSBFPGAFile", SimBytes{4}, "FC"),
                          0),
              TRUE);
    EXPECT_EQ(run.Upgrade(), 5);
    EXPECT_EQ(run.Modules().boardVersions.count(0xFF), 0u) << "the FPGA never started";
    EXPECT_EQ(Count(run.Sim(), 0xAB), 0u);
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1) << "the micro flash erased";
    EXPECT_TRUE(run.Bench().Messages().empty());
}

TEST(ModuleUpgrade, ADecliningBoardGoesOnToItsFpga) {
    ModuleBench run(38);
    run.Modules().board.startAnswer = 0x55;
    // The FPGA's byte 4: sum 4, no 1 added for the FPGA, 256 - 4 = 0xFC.
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", SimBytes{1, 2, 3}, "F9") +
                              Bytes("\r\n") + BoardSection("StartMSBFPGAFile", SimBytes{4}, "FC"),
                          0),
              TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    EXPECT_TRUE(run.Modules().BoardImage(0).empty());
    EXPECT_EQ(run.Modules().boardVersions.count(0xFF), 1u) << "the FPGA was asked too";
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
}

TEST(ModuleUpgrade, ABoardTunnelOfTheWrongSizeFails) {
    ModuleBench run(38);
    run.Modules().board.tunnelSize = 264;
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", SimBytes{1, 2, 3}, "F9"), 0),
              TRUE);
    EXPECT_EQ(run.Upgrade(), FALSE);
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"ERROR: Meter tunneling failure!\nProgramming Flash is aborted"});
    EXPECT_EQ(Count(run.Sim(), 0xAB), 0u);
}

// A module that already runs the package's image leaves nothing to do for it: the board case
// goes on to the board (the module step does not fail unannounced).
TEST(ModuleUpgrade, AnUpToDateModuleLetsModel38UpgradeItsBoard) {
    ModuleBench run(38);
    run.Modules().decoder = {.type = 3, .version = "1.23.45"};
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) +
                              DecoderSection("StartMPEG4PALVEKFile", 3, Counting(100), 12345) +
                              BoardSection("StartECCFile", SimBytes{1, 2, 3}, "F9"),
                          0),
              TRUE);
    EXPECT_EQ(run.Upgrade(), TRUE) << run.Sim().Log().Dump();
    EXPECT_TRUE(run.Modules().flash.empty()) << "nothing sent to the module";
    EXPECT_EQ(run.Modules().BoardImage(0), SimBytes({1, 2, 3}) + ModuleUpgradeFilled(258, 0));
    EXPECT_EQ(run.Sim().FlashErases(kModuleUpgradeMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty());
}

// A board left as it was is passed on as 5 only over a micro flash ready for the main image.
TEST(ModuleUpgrade, ABoardLeftAsItWasOverAFailedEraseIsAFailure) {
    ModuleBench run(38);
    run.Modules().board.startAnswer.reset();
    run.Sim().WrongAckFor([](const SimBytes& frame) { return frame[1] == kModuleUpgradeMicro; }, 1);
    ASSERT_EQ(run.Extract(Header("ZV13") + Counting(20) + BoardSection("StartECCFile", SimBytes{1, 2, 3}, "F9"), 0),
              TRUE);
    EXPECT_EQ(run.Upgrade(), FALSE);
    EXPECT_EQ(run.Bench().Messages(), std::vector<std::string>{"Micro flash erase failure"});
}

// ---- The closing exchange of each board's step, refused, unanswered or cut off ------------------

// The exchange that closes a board's transfer (the MPEG image's held-back first block in area 2,
// the XMODEM-1K end, the multistream board's and its FPGA's block 0, the Kermit break, the
// console's verify step, the flash upload's last piece), met by the faults of
// fwtest::kClosingFaults (the line dropped: the device unplugged): the whole upgrade fails with
// exactly one message, the step's own or the link's, and the micro flash is never touched.
struct BoardClosingCase {
    std::string name;
    int model;
    CSimFfDecoder decoder;
    SimBytes package;
    CSimDevice::FramePick closing;
    fwtest::ClosingFault fault;
    std::string message;  // while the device stays
};
void PrintTo(const BoardClosingCase& c, std::ostream* os) { *os << c.name; }

std::vector<BoardClosingCase> BoardClosingCases() {
    struct Step {
        const char* name;
        int model;
        CSimFfDecoder decoder;
        SimBytes package;
        CSimDevice::FramePick closing;
        const char* message;
        bool acknowledged = true;  // its answer carries an ACK byte a NAK can replace
    };
    const std::string mpeg = "MPEG Flash Upgrading Failure!\nProgramming Flash is aborted";
    const std::string board = "Multistream Board Flash Upgrading Failure!\nProgramming Flash is aborted";
    const Step steps[] = {
        // The MPEG image of model 21, checked as in TypeOne.
        {"MpegFirstBlock", 21, {.type = 1, .version = "6.12.34"},
         Header("XW9") + Counting(20) + ImageLine("StartMPEGFile", "D4") + ImageHeader(1, 44, 71234) +
             ModuleUpgradeFilled(44, 0x01),
         [](const SimBytes& f) { return f.size() == 260 && f[1] == kModuleUpgradeArea2 && f[2] == 0 && f[3] == 0; },
         "MPEG Flash Upgrading Failure!\nProgramming Flash is aborted"},
        // The EOT, one byte through the tunnel.
        {"XmodemEnd", 18, {.type = 3, .version = "1.00.00"},
         Header("ZX52") + Counting(20) + DecoderSection("StartMPEG4PALVEKFile", 3, Counting(1500, 3), 12345),
         [](const SimBytes& f) { return f[1] == 0x9E && f[2] == 1 && f[3] == 0x04; }, "Error Downloading MPEG Firmware"},
        // 793 bytes 0x01: check value E6 (MultistreamBoard).
        {"MultistreamBoardBlockZero", 38, {},
         Header("ZV13") + Counting(20) + BoardSection("StartECCFile", ModuleUpgradeFilled(3 * 261 + 10, 1), "E6"),
         [](const SimBytes& f) { return f[1] == 0xAB && f[2] == 0 && f[3] == 0; }, board.c_str()},
        // The same 793 bytes as the board's FPGA: no 1 added, check value E7.
        {"MultistreamFpgaBlockZero", 38, {},
         Header("ZV13") + Counting(20) + BoardSection("StartMSBFPGAFile", ModuleUpgradeFilled(3 * 261 + 10, 1), "E7"),
         [](const SimBytes& f) { return f[1] == 0xAB && f[2] == 0 && f[3] == 0; }, board.c_str()},
        // The Kermit break packet ('B' after the mark, length and sequence) through the console's
        // tunnel; Kermit acknowledges with a packet, not with an ACK byte.
        {"KermitBreak", 18, {.type = 0, .version = ""},
         Header("ZX52") + Counting(20) + DecoderSection("StartMPEG4PELDANFile", 2, Counting(300), 12345),
         [](const SimBytes& f) { return f[1] == 0xA0 && f.size() > 12 && f[9] == 0x01 && f[12] == 'B'; },
         mpeg.c_str(), false},
        // The console's last step, "iminfo a01e0000\r": the module's reply is text.
        {"ConsoleVerify", 18, {.type = 4, .version = ""},
         Header("ZX52") + Counting(20) + DecoderSection("StartMPEG4PELDANFile", 2, Counting(300), 12345),
         [](const SimBytes& f) {
             const std::string command = "iminfo";
             return f[1] == 0xA0 && f.size() > 9 + command.size() && std::equal(command.begin(), command.end(), f.begin() + 9);
         },
         "MPEG Flash Verifing Failure!\nProgramming Flash is aborted", false},
        // 700 bytes in pieces of 255: the last piece holds 190; the board answers in status words.
        {"UploadLastPiece", 18, {.type = 5, .version = "1.00.00"},
         Header("ZX52") + Counting(20) + DecoderSection("StartMPEG4PELDANFile", 2, Counting(700, 9), 20000),
         [](const SimBytes& f) { return f[1] == 0xA0 && f[2] == 0xFF && f[3] == 0xFF && f[4] == 0 && f[5] == 190; },
         "Error Downloading MPEG Firmware", false},
    };
    std::vector<BoardClosingCase> cases;
    for (const Step& step : steps)
        for (const auto& [fault, faultName] : fwtest::kClosingFaults)
            if (step.acknowledged || fault != fwtest::ClosingFault::Nak)
                cases.push_back({std::string(step.name) + faultName, step.model, step.decoder, step.package,
                                 step.closing, fault, step.message});
    return cases;
}

class BoardClosingExchange : public ::testing::TestWithParam<BoardClosingCase> {};

TEST_P(BoardClosingExchange, FailsTheUpgradeWithExactlyOneMessage) {
    const BoardClosingCase& c = GetParam();
    ModuleBench run(c.model);
    run.Modules().decoder = c.decoder;
    // Model 38's package carries another model's tag: its header is not checked.
    ASSERT_EQ(run.Extract(c.package, c.model == 38 ? 0 : 1), TRUE);
    fwtest::ExpectUsbUpgradeFailsOnce(run.Bench(), c.closing, c.fault, c.message);
    EXPECT_EQ(Count(run.Sim(), kModuleUpgradeMicro), 0u) << "the micro flash neither erased nor programmed";
    EXPECT_TRUE(run.Folder().WorkFiles().empty()) << ::testing::PrintToString(run.Folder().WorkFiles());
    run.Sim().Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(StepsAndFaults, BoardClosingExchange, ::testing::ValuesIn(BoardClosingCases()),
                         [](const auto& info) { return info.param.name; });
