// Flash programming against the simulated meter over the fake HID device: what each flash area
// holds afterwards is read back from the simulator and compared with the package's images.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/fixedframe/test_support.h"
#include "platform/base/profile.h"
#include "testing/users_files.h"
#include "testing/isolated_profile.h"

using namespace fftest;
using fwtest::CWorkFolder;
using fwtest::Counting;
using fwtest::Header;
using fwtest::ImageHeader;
using fwtest::ImageLine;
using fwtest::LanguageRecord;
using fwtest::Line;
using fwtest::DataRecord;
using fwtest::operator+;

namespace {

constexpr BYTE kMicro = 0x93;
constexpr BYTE kArea1 = 0x94;
constexpr BYTE kArea2 = 0x99;
const SimBytes kFlashProgrammingEnd{0xFF};

SimBytes Filled(size_t n, BYTE value) { return SimBytes(n, value); }

// The FPGA section of the checksum worked out by hand: 44 payload bytes 0x01 behind a 256-byte
// header. Sent before block 256: the payload, the file's end byte 0xFF and 211 pad bytes 0xFF
// (each counted 1 besides its echo), then the constant 2: 44 + 0xFF + 211 × 0x100 + 2 = 45
// modulo 256, whose two's complement is 0xD3.
const SimBytes kFpgaImage = ImageHeader(5, 44) + Filled(44, 0x01);
constexpr const char* kFpgaChecksum = "D3";

// The main image of 512 bytes 0..255 twice: its bytes sum to 0 modulo 256; with the end byte
// 0xFF and the constant 3 the sum is 2, whose two's complement is 0xFE.
const SimBytes kMain = Counting(256) + Counting(256);
constexpr const char* kMainChecksum = "FE";

class FlashBench {
public:
    explicit FlashBench(int model = 18) : m_bench(Link::Usb, AutomaticModel(model)) {
        m_bench.App().m_strDocumentsFolder = m_folder.Path().c_str();
    }
    // The package's main header carries its true check byte unless `asItIs`.
    int Extract(const SimBytes& package, bool asItIs = false) {
        return m_bench.X7().ExtractFirmwarePackage(m_folder.Package(asItIs ? package : fwtest::Sealed(package)).c_str(), 1);
    }
    // The two flash steps of the upgrade sequence: the micro flash prepared, then the images.
    BOOL Program() {
        return m_bench.Run([this] {
            if (!m_bench.X7().UpgradeMpegDecoder()) return FALSE;
            return static_cast<BOOL>(m_bench.X7().ProgramFlashImages());
        });
    }
    FfBench& Bench() { return m_bench; }
    CSimFixedFrame& Sim() { return m_bench.Sim(); }
    CWorkFolder& Folder() { return m_folder; }

private:
    CWorkFolder m_folder;
    FfBench m_bench;
};

WORD FlashProgrammingBlockOf(const SimBytes& frame) { return static_cast<WORD>(frame[2] << 8 | frame[3]); }

}  // namespace

// A user's files and links under the work files' names in the documents folder stay as they
// are through a whole upgrade and through a refusal: the work files live elsewhere.
TEST(FlashProgramming, TheUsersFilesAndLinksUnderTheWorkFilesNamesAreNeverTouched) {
    const SimBytes whole = Header("ZX52", kMainChecksum) + kMain + Line("StartLanguagesFiles") + LanguageRecord(1, 84) +
                           kFlashProgrammingEnd + ImageLine("StartFPGAFile", kFpgaChecksum) + kFpgaImage;
    const SimBytes cut = Header("ZX52", kMainChecksum) + kMain + Line("StartLanguagesFiles") +
                         SimBytes{0x01, 0x02, 0x01, 0x2C} + Counting(100);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "whole");
        FlashBench run;
        const std::filesystem::path documents = run.Folder().Path();
        std::vector<std::string> names;
        for (const CString& name : fixedframe::WorkFileNames()) names.push_back(std::string(name.GetString()).substr(1));
        const CUsersFilesUnderNames users(documents, names, documents / "precious.txt");
        if (refused) {
            EXPECT_EQ(run.Extract(cut), FALSE);
        } else {
            ASSERT_EQ(run.Extract(whole), TRUE);
            EXPECT_EQ(run.Program(), TRUE) << run.Sim().Log().Dump();
        }
        run.Bench().X7().RemoveWorkFiles("");
        EXPECT_TRUE(users.Changed().empty()) << ::testing::PrintToString(users.Changed());
        EXPECT_TRUE(run.Folder().WorkFiles().empty()) << ::testing::PrintToString(run.Folder().WorkFiles());
    }
}

TEST(FlashProgramming, AWholePackageLandsInTheFlashAreas) {
    FlashBench run;
    // Three language files of 100, 200 and 300 bytes, and one data record of N = 300 in 304.
    const SimBytes languages = LanguageRecord(1, 84) + LanguageRecord(2, 184) + LanguageRecord(3, 284);
    const SimBytes data = DataRecord(9, 300, 300);
    const SimBytes package = Header("ZX52", kMainChecksum) + kMain + Line("StartLanguagesFiles") + languages + kFlashProgrammingEnd +
                             ImageLine("StartFPGAFile", kFpgaChecksum) + kFpgaImage + Line("StartDATAFile") + data + kFlashProgrammingEnd;
    ASSERT_EQ(run.Extract(package), TRUE);
    ASSERT_EQ(run.Program(), TRUE) << run.Sim().Log().Dump();

    // The main image: blocks 1 and 2, then 0. The work file ends with the 0xFF put where the
    // language marker cut it, the transfer adds its own end byte, then zeros.
    EXPECT_EQ(run.Sim().FlashBlocks(kMicro), (std::vector<WORD>{1, 2, 0}));
    EXPECT_EQ(SimHex(run.Sim().FlashArea(kMicro)), SimHex(kMain + kFlashProgrammingEnd + kFlashProgrammingEnd + Filled(254, 0x00)));
    // The language blob (606 bytes) from block 0 of area 1, block 0 last, zeros after it.
    const SimBytes blob = SimBytes{0x12, 0x34, 0x56, 0x78, 0x55, 3} + languages;
    ASSERT_EQ(blob.size(), 606u);
    EXPECT_EQ(run.Sim().FlashArea(kArea1).size(), 256u * 258) << "blocks 0 to 257";
    const SimBytes area1 = run.Sim().FlashArea(kArea1);
    EXPECT_EQ(SimBytes(area1.begin(), area1.begin() + 768), blob + Filled(162, 0x00));
    // The FPGA image from block 256, padded with 0xFF; area 1 erased once, by the languages.
    EXPECT_EQ(run.Sim().FlashArea(kArea1, 256), kFpgaImage + kFlashProgrammingEnd + Filled(211, 0xFF));
    EXPECT_EQ(run.Sim().FlashBlocks(kArea1), (std::vector<WORD>{1, 2, 0, 257, 256}));
    EXPECT_EQ(run.Sim().FlashErases(kArea1), 1);
    // The data record's first 300 bytes, in area 3's blocks 1 then 0.
    EXPECT_EQ(run.Sim().FlashArea(kArea2), SimBytes(data.begin(), data.begin() + 300) + Filled(212, 0x00));
    EXPECT_EQ(run.Sim().FlashBlocks(kArea2), (std::vector<WORD>{1, 0}));
    EXPECT_TRUE(run.Sim().Log().Errors().empty()) << run.Sim().Log().Dump();
    EXPECT_TRUE(run.Bench().Messages().empty());
    EXPECT_TRUE(run.Folder().WorkFiles().empty()) << "every work file deleted after its transfer";
}

TEST(FlashProgramming, FramesOnTheWire) {
    FlashBench run;
    ASSERT_EQ(run.Extract(Header("ZX52", kMainChecksum) + kMain, true), TRUE);
    ASSERT_EQ(run.Program(), TRUE);
    EXPECT_EQ(SimHex(FramesOf(run.Sim(), 0x92).at(0)), "72 92 00 00 00 00");
    const SimBytes erase = FramesOf(run.Sim(), kMicro).at(0);
    EXPECT_EQ(erase, (SimBytes{0x72, 0x93, 0x55, 0xAA} + Filled(256, 0)));
    const SimBytes block1 = FramesOf(run.Sim(), kMicro).at(1);
    EXPECT_EQ(block1, (SimBytes{0x72, 0x93, 0x00, 0x01} + Counting(256)));
    // The transfer ended with 'r' 0x60 6 in a block-sized frame.
    EXPECT_EQ(FramesOf(run.Sim(), 0x60).at(0), (SimBytes{0x72, 0x60, 0x06} + Filled(257, 0)));
}

struct VerifiedCase {
    const char* name;
    const char* fpgaChecksum;
    bool ok;
    std::vector<WORD> fpgaBlocks;
    int area1Erases;
    std::vector<std::string> messages;
};

class VerifiedFpga : public ::testing::TestWithParam<VerifiedCase> {};

// The package's check byte is compared when it is extracted; here the value changes behind the
// extraction, so that the echoed sum disagrees on the way to the meter.
TEST_P(VerifiedFpga, TheFirstBlockWaitsForTheChecksum) {
    const VerifiedCase& c = GetParam();
    FlashBench run;
    run.Sim().SetFlashEchoes(kArea1, true);
    ASSERT_EQ(run.Extract(Header("ZX52") + kMain + ImageLine("StartFPGAFile", kFpgaChecksum) + kFpgaImage), TRUE);
    run.Bench().X7().m_package.checksums[static_cast<size_t>(fixedframe::Section::Fpga)] =
        static_cast<BYTE>(std::stoul(c.fpgaChecksum, nullptr, 16));
    EXPECT_EQ(run.Program(), c.ok ? TRUE : FALSE);
    EXPECT_EQ(run.Sim().FlashBlocks(kArea1), c.fpgaBlocks);
    EXPECT_EQ(run.Sim().FlashErases(kArea1), c.area1Erases);
    EXPECT_EQ(run.Bench().Messages(), c.messages);
    if (c.ok) {
        EXPECT_EQ(run.Sim().FlashArea(kArea1, 256), kFpgaImage + kFlashProgrammingEnd + Filled(211, 0xFF));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedFpga,
    ::testing::Values(VerifiedCase{"RightChecksum", kFpgaChecksum, true, {257, 256}, 1, {}},
                      // Block 256 never written; the area erased again (it then holds nothing).
                      // The FPGA step's message is the one message.
                      VerifiedCase{"WrongChecksum", "D4", false, {}, 2,
                                   {"FPGA Flash Upgrading Failure!\nProgramming Flash is aborted"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashProgramming, TheMainImagesChecksumIsComparedInVerifiedMode) {
    for (const char* checksum : {kMainChecksum, "FD"}) {
        SCOPED_TRACE(checksum);
        FlashBench run;
        run.Sim().SetFlashEchoes(kMicro, true);
        ASSERT_EQ(run.Extract(Header("ZX52", kMainChecksum) + kMain, true), TRUE);
        // Changed behind the extraction: the echoed sum then disagrees on the way to the meter.
        run.Bench().X7().m_firmwareHeader.checksum = static_cast<BYTE>(std::stoul(checksum, nullptr, 16));
        const bool right = std::string(checksum) == kMainChecksum;
        EXPECT_EQ(run.Program(), right ? TRUE : FALSE);
        if (right) {
            EXPECT_EQ(run.Sim().FlashArea(kMicro), kMain + kFlashProgrammingEnd + Filled(255, 0x00));
        } else {
            EXPECT_EQ(run.Sim().FlashErases(kMicro), 2) << "erased again";
            EXPECT_TRUE(run.Sim().FlashBlocks(kMicro).empty());
        }
    }
}

TEST(FlashProgramming, AFailingBlockOutsideVerifiedModeFailsTheUpgrade) {
    FlashBench run;
    ASSERT_EQ(run.Extract(Header("ZX52") + kMain + Counting(256)), TRUE);
    run.Sim().WrongAckFor([](const SimBytes& frame) { return frame[1] == kMicro && FlashProgrammingBlockOf(frame) == 2; }, 1);
    EXPECT_EQ(run.Program(), FALSE);
    EXPECT_EQ(run.Bench().Messages(),
              std::vector<std::string>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"});
    const std::vector<WORD> blocks = run.Sim().FlashBlocks(kMicro);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), WORD{0}), 0) << "block 0 never written";
    EXPECT_FALSE(run.Folder().Has("fw.hex"));
}

TEST(FlashProgramming, DecoderImagesGoThroughTheModuleBeforeTheMicroFlash) {
    FlashBench run;
    ASSERT_EQ(run.Extract(Header("ZX52") + kMain + ImageLine("StartMPEGFile", "00") + ImageHeader(1, 4) +
                          Counting(4)),
              TRUE);
    EXPECT_EQ(run.Bench().Run([&] { return run.Bench().X7().UpgradeMpegDecoder(); }), TRUE);
    EXPECT_EQ(Count(run.Sim(), 0xA1), 1u) << "the module's version asked";
    EXPECT_EQ(run.Sim().FlashErases(kMicro), 1);
    EXPECT_TRUE(run.Bench().Messages().empty());
    EXPECT_FALSE(run.Folder().Has("mpeg.hex"));
}

TEST(FlashProgramming, EraseAnswersSetVerifiedMode) {
    struct Row {
        BYTE type;
        BYTE area;
        bool echoes;
        BYTE verified;
    };
    // The simulator answers 8 (0x93, 0x99) or 10 (0x94) when its area echoes, 6 otherwise.
    for (const Row& row : {Row{0, kMicro, true, 1}, Row{0, kMicro, false, 0}, Row{1, kArea1, true, 1},
                           Row{1, kArea1, false, 0}, Row{2, kArea2, true, 1}, Row{3, kArea2, true, 0}}) {
        SCOPED_TRACE(row.type);
        FfBench bench(Link::Usb, AutomaticModel(18));
        bench.Sim().SetFlashEchoes(row.area, row.echoes);
        bench.X7().m_byVerifiedMode = 1;
        EXPECT_EQ(bench.Run([&] { return bench.X7().InitUpgrade() && bench.X7().EraseFlashArea(row.type); }), TRUE);
        EXPECT_EQ(bench.X7().m_byVerifiedMode, row.verified);
    }
}

TEST(FlashProgramming, TheEraseConfirmationComesFromTheProfile) {
    CIsolatedProfile profile;
    const BYTE stored[2] = {0x3C, 0xC3};
    ASSERT_TRUE(CProfile::Instance().WriteProfileBinary("Flash Loader", "EraseConfirmation", stored, 2));
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.Sim().SetEraseConfirmation(0x3C, 0xC3);
    EXPECT_EQ(bench.Run([&] { return bench.X7().InitUpgrade() && bench.X7().EraseFlashArea(0); }), TRUE);
    EXPECT_EQ(bench.Sim().FlashErases(kMicro), 1) << "the meter took the frame for an erase";
}

// ---- Refusals, OFDM alone, the external flash and the NID board -------------------------------

struct BlobCase {
    const char* name;
    bool languages;  // else a data record
    size_t blobBytes;
    bool fits;
};
void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.name; }

class BlobLimit : public ::testing::TestWithParam<BlobCase> {};

// The loader's buffer holds 60000 bytes: a larger blob is refused before its area is erased,
// one that just fits lands whole.
TEST_P(BlobLimit, ALargerBlobIsRefusedBeforeAnythingIsErased) {
    const BlobCase& c = GetParam();
    FlashBench run;
    // The language blob is 6 bytes and the record (N + 16); the data blob is the record's N bytes.
    const SimBytes record = c.languages ? LanguageRecord(1, static_cast<uint16_t>(c.blobBytes - 6 - 16))
                                        : DataRecord(9, static_cast<uint16_t>(c.blobBytes), c.blobBytes);
    const SimBytes blob = c.languages ? SimBytes{0x12, 0x34, 0x56, 0x78, 0x55, 1} + record
                                      : SimBytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(c.blobBytes));
    ASSERT_EQ(blob.size(), c.blobBytes);
    const BYTE area = c.languages ? kArea1 : kArea2;
    ASSERT_EQ(run.Extract(Header("ZX52", kMainChecksum) + kMain +
                          Line(c.languages ? "StartLanguagesFiles" : "StartDATAFile") + record + kFlashProgrammingEnd),
              TRUE);
    EXPECT_EQ(run.Program(), c.fits ? TRUE : FALSE);
    // The main image went first, its block 0 last.
    const std::vector<WORD> micro = run.Sim().FlashBlocks(kMicro);
    ASSERT_FALSE(micro.empty());
    EXPECT_EQ(micro.back(), 0);
    if (c.fits) {
        const SimBytes held = run.Sim().FlashArea(area);
        ASSERT_GE(held.size(), blob.size());
        EXPECT_TRUE(std::equal(blob.begin(), blob.end(), held.begin()));
        EXPECT_EQ(run.Sim().FlashErases(area), 1);
        EXPECT_TRUE(run.Bench().Messages().empty());
    } else {
        EXPECT_EQ(run.Sim().FlashErases(area), 0);
        EXPECT_TRUE(run.Sim().FlashBlocks(area).empty());
        EXPECT_EQ(run.Bench().Messages(),
                  std::vector<std::string>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"});
    }
    EXPECT_TRUE(run.Folder().WorkFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BlobLimit,
                         ::testing::Values(BlobCase{"LanguagesOf60000", true, 60000, true},
                                           BlobCase{"LanguagesOf60001", true, 60001, false},
                                           BlobCase{"DataOf60000", false, 60000, true},
                                           BlobCase{"DataOf60001", false, 60001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OfdmCase {
    const char* name;
    int model;
    const char* tag;
    BYTE area;
    WORD firstBlock;
};
void PrintTo(const OfdmCase& c, std::ostream* os) { *os << c.name; }

class OfdmOnly : public ::testing::TestWithParam<OfdmCase> {};

// A package with the main image and an OFDM image only: the OFDM step erases its area itself.
// Area 2 echoes what it programs, so there the checksum (worked out as for the FPGA image) is
// compared before the first block goes.
TEST_P(OfdmOnly, TheOfdmImageLandsInItsArea) {
    const OfdmCase& c = GetParam();
    CWorkFolder folder;
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    bench.App().m_strDocumentsFolder = folder.Path().c_str();
    ASSERT_EQ(bench.X7().ExtractFirmwarePackage(
                  folder.Package(fwtest::Sealed(Header(c.tag) + kMain + ImageLine("StartOFDMFile", kFpgaChecksum) +
                                                kFpgaImage))
                      .c_str(),
                  1),
              TRUE);
    EXPECT_EQ(bench.Run([&] {
        return bench.X7().UpgradeMpegDecoder() ? static_cast<BOOL>(bench.X7().ProgramFlashImages()) : FALSE;
    }),
              TRUE)
        << bench.Sim().Log().Dump();
    EXPECT_EQ(bench.Sim().FlashArea(c.area, c.firstBlock), kFpgaImage + kFlashProgrammingEnd + Filled(211, 0xFF));
    EXPECT_EQ(bench.Sim().FlashBlocks(c.area),
              (std::vector<WORD>{static_cast<WORD>(c.firstBlock + 1), c.firstBlock}));
    EXPECT_EQ(bench.Sim().FlashErases(c.area), 1);
    EXPECT_EQ(bench.Sim().FlashErases(c.area == kArea1 ? kArea2 : kArea1), 0);
    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_TRUE(folder.WorkFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OfdmOnly,
                         ::testing::Values(OfdmCase{"Model18InArea1", 18, "ZX52", kArea1, 384},
                                           OfdmCase{"Model47InArea2", 47, "UXELVY", kArea2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashProgramming, TheExternalEraseRunsTheTwoFlashOperations) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.X7().m_byFlashOperation = 0x21;
    EXPECT_EQ(bench.Run([&] { return bench.X7().EraseExternalFlash(); }), 1);
    EXPECT_EQ(SimHex(bench.Sim().FlashOperations()), "21 08");
    EXPECT_TRUE(bench.Messages().empty());
}

TEST(FlashProgramming, AnUnansweredExternalEraseStopsAndSaysSo) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.X7().m_byFlashOperation = 0x21;
    bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == 0x83; }, 1000);
    EXPECT_EQ(bench.Run([&] { return bench.X7().EraseExternalFlash(); }), 0);
    const SimBytes operations = bench.Sim().FlashOperations();
    EXPECT_FALSE(operations.empty());
    EXPECT_EQ(std::count(operations.begin(), operations.end(), BYTE{0x21}), static_cast<std::ptrdiff_t>(operations.size()))
        << "the second operation never follows: " << SimHex(operations);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"External Flash Erasing Failure!\nReply Action"});
}

struct NidCase {
    const char* name;
    const char* board;
    const char* package;
    int records;
    BOOL ok;
    size_t resets;
    std::vector<std::string> messages;
};
void PrintTo(const NidCase& c, std::ostream* os) { *os << c.name; }

class NidBoard : public ::testing::TestWithParam<NidCase> {};

// The family's NID commands send nothing: what reaches the meter are the resets, each the two
// frequencies 500 and 1500 MHz (8000 and 24000 sixteenths of a MHz). Nothing touches the flash.
TEST_P(NidBoard, AnOlderBoardIsResetAroundItsProgramming) {
    const NidCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.X7().m_strNidVersionB = c.board;
    bench.X7().m_strNidVersionA = c.package;
    bench.X7().m_nNidLineCount = c.records;
    EXPECT_EQ(bench.Run([&] { return bench.X7().UpgradeNidBoard(); }), c.ok);
    std::vector<WORD> resets;
    for (size_t i = 0; i < c.resets; ++i) resets.insert(resets.end(), {8000, 24000});
    EXPECT_EQ(bench.Sim().Frequencies(), resets);
    EXPECT_EQ(bench.Messages(), c.messages);
    for (BYTE area : {kMicro, kArea1, kArea2}) {
        EXPECT_EQ(bench.Sim().FlashErases(area), 0);
        EXPECT_TRUE(bench.Sim().FlashBlocks(area).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NidBoard,
    ::testing::Values(NidCase{"OlderMinor", "1.2", "1.3", 4, TRUE, 3, {}},
                      NidCase{"OlderMajor", "1.9", "2.0", 1, TRUE, 3, {}},
                      NidCase{"Same", "1.3", "1.3", 4, TRUE, 1, {}},
                      NidCase{"Newer", "2.0", "1.9", 4, TRUE, 1, {}},
                      NidCase{"OlderWithoutRecords", "1.2", "1.3", 0, FALSE, 3,
                              {"Upgrading NID Error - Write Memory Error!"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged packages: refused before anything reaches the meter -----------------------------------

using fwtest::DamagedPackage;

class UsbDamagedPackage : public ::testing::TestWithParam<DamagedPackage> {};

// Each package is damaged in one place only (its main header's check byte is true unless that
// is the damage): the extraction refuses it with one message, the meter receives no frame at
// all, and no work file is left.
TEST_P(UsbDamagedPackage, IsRefusedBeforeTheMeterIsTouched) {
    const DamagedPackage& c = GetParam();
    FlashBench run;
    run.Sim().SetFlashEchoes(kMicro, false);
    const std::string path = fwtest::DamagedPackageFile(run.Folder(), c);
    EXPECT_EQ(run.Bench().X7().ExtractFirmwarePackage(path.c_str(), 1), FALSE);
    EXPECT_EQ(run.Bench().Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(run.Sim().Log().Frames().empty()) << run.Sim().Log().Dump();
    for (BYTE area : {kMicro, kArea1, kArea2}) EXPECT_EQ(run.Sim().FlashErases(area), 0);
    EXPECT_TRUE(run.Folder().WorkFiles().empty()) << ::testing::PrintToString(run.Folder().WorkFiles());
}

SimBytes UsbPackage(const SimBytes& sections) { return fwtest::Sealed(Header("ZX52") + kMain + sections); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbDamagedPackage,
    ::testing::Values(
        // 01 02, N = 0x012C (300): 312 bytes due, 100 there.
        DamagedPackage{"CutLanguageRecord", 18,
                    UsbPackage(Line("StartLanguagesFiles") + SimBytes{0x01, 0x02, 0x01, 0x2C} + Counting(100)),
                    "Error in File Upgrade"},
        DamagedPackage{"CutDataRecord", 18, UsbPackage(fwtest::Bytes("\r\n") + Line("StartDATAFile") + DataRecord(9, 300, 100)),
                    "Error in File Upgrade"},
        // An image header of type 5 declaring 600 bytes, 100 there: at the end of the package, and
        // before the next section.
        DamagedPackage{"CutFpgaImage", 18, UsbPackage(ImageLine("StartFPGAFile", "00") + ImageHeader(5, 600) + Counting(100)),
                    "Error in FPGA Header File Upgrade"},
        DamagedPackage{"FpgaImageCutByTheNextSection", 18,
                    UsbPackage(ImageLine("StartFPGAFile", "00") + ImageHeader(5, 600) + Counting(100) +
                               fwtest::Bytes("\r\n") + ImageLine("StartOFDMFile", kFpgaChecksum) + kFpgaImage),
                    "Error in FPGA Header File Upgrade"},
        DamagedPackage{"CutOfdmImage", 18, UsbPackage(ImageLine("StartOFDMFile", "00") + ImageHeader(6, 300) + Counting(299)),
                    "Error in OFDM Header File Upgrade"},
        DamagedPackage{"CutMpegImage", 18, UsbPackage(ImageLine("StartMPEGFile", "00") + ImageHeader(1, 300) + Counting(10)),
                    "Error in MPEG Header File Upgrade"},
        DamagedPackage{"CutMpeg4Image", 18,
                    UsbPackage(ImageLine("StartMPEG4PELDANFile", "00") + ImageHeader(2, 300) + Counting(10)),
                    "Error in MPEG Header File Upgrade"},
        DamagedPackage{"CutBoardImage", 18, UsbPackage(ImageLine("StartECCFile", "00") + ImageHeader(4, 400) + Counting(10)),
                    "Error in Multistream Board Header File Upgrade"},
        DamagedPackage{"CutQamImage", 18, UsbPackage(ImageLine("StartQAMFile", "00") + ImageHeader(7, 600) + Counting(100)),
                    "Error in QAM Header File Upgrade"},
        DamagedPackage{"CutModemImage", 18,
                    UsbPackage(ImageLine("StartCableModemFile", "5A") + ImageHeader(8, 0x400) + Counting(600)),
                    "Error in Cable Modem Header File Upgrade"},
        DamagedPackage{"ImageHeaderCut", 18, UsbPackage(ImageLine("StartOFDMFile", "00") + SimBytes(100, 0)),
                    "Error in OFDM Header File Upgrade"},
        // 00..FF twice: their check byte is FE; the header says 01.
        DamagedPackage{"WrongMainCheckByte", 18, Header("ZX52", "01") + kMain,
                    fwtest::CheckByteRefusal("firmware image")},
        DamagedPackage{"WrongFpgaCheckByte", 18, UsbPackage(ImageLine("StartFPGAFile", "D4") + kFpgaImage),
                    fwtest::CheckByteRefusal("FPGA image")},
        DamagedPackage{"WrongOfdmCheckByte", 18, UsbPackage(ImageLine("StartOFDMFile", "D2") + kFpgaImage),
                    fwtest::CheckByteRefusal("OFDM image")},
        DamagedPackage{"Oversized", 18, {}, fwtest::kTooLargeText}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The closing exchange of every step, refused, unanswered or cut off ----------------------

// Every exchange that closes a step of the USB upgrade (the erase of the micro flash, each
// image's held-back first block, the end of the main transfer), met by the faults of
// fwtest::kClosingFaults (the line dropped: the device unplugged): the upgrade fails with
// exactly one message, the step's own or the link's when the device went, and nothing of a later
// step goes out.
struct UsbClosingCase {
    std::string name;
    int model;
    SimBytes package;
    SimBytes frame;
    fwtest::ClosingFault fault;
    std::string message;  // while the device stays
};
void PrintTo(const UsbClosingCase& c, std::ostream* os) { *os << c.name; }

// The package: main image, three language files, FPGA and OFDM images, a data record.
const SimBytes kClosingLanguages = LanguageRecord(1, 84) + LanguageRecord(2, 184) + LanguageRecord(3, 284);
const SimBytes kClosingData = DataRecord(9, 300, 300);
const SimBytes kClosingOfdm = ImageHeader(6, 44) + Filled(44, 0x01);  // the FPGA image's check byte

SimBytes ClosingPackage() {
    return Header("ZX52", kMainChecksum) + kMain + Line("StartLanguagesFiles") + kClosingLanguages +
           kFlashProgrammingEnd + ImageLine("StartFPGAFile", kFpgaChecksum) + kFpgaImage +
           ImageLine("StartOFDMFile", kFpgaChecksum) + kClosingOfdm + Line("StartDATAFile") + kClosingData +
           kFlashProgrammingEnd;
}

// A 260-byte flash frame: 'r', the area, the block number big-endian, the first 256 bytes.
SimBytes ClosingBlockFrame(BYTE area, WORD block, const SimBytes& bytes) {
    SimBytes frame{'r', area, static_cast<BYTE>(block >> 8), static_cast<BYTE>(block)};
    frame.insert(frame.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(256, bytes.size())));
    frame.resize(260, 0);
    return frame;
}

std::vector<UsbClosingCase> UsbClosingCases() {
    const std::string micro = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted";
    const SimBytes blob = SimBytes{0x12, 0x34, 0x56, 0x78, 0x55, 3} + kClosingLanguages;
    struct Step {
        const char* name;
        SimBytes frame;
        std::string message;
        bool acknowledged;  // its answer carries an ACK byte a NAK can replace
        int model = 18;
        SimBytes package = ClosingPackage();
    };
    const Step steps[] = {
        {"MicroErase", SimBytes{'r', kMicro, 0x55, 0xAA} + Filled(256, 0), "Micro flash erase failure", true},
        {"MainImageFirstBlock", ClosingBlockFrame(kMicro, 0, kMain), micro, true},
        {"MainTransferEnd", SimBytes{'r', 0x60, 6} + Filled(257, 0), micro, false},
        {"LanguagesFirstBlock", ClosingBlockFrame(kArea1, 0, blob), micro, true},
        {"DataFirstBlock", ClosingBlockFrame(kArea2, 0, kClosingData), micro, true},
        {"FpgaFirstBlock", ClosingBlockFrame(kArea1, 256, kFpgaImage),
         "FPGA Flash Upgrading Failure!\nProgramming Flash is aborted", true},
        {"OfdmFirstBlock", ClosingBlockFrame(kArea1, 384, kClosingOfdm),
         "OFDM Flash Upgrading Failure!\nProgramming Flash is aborted", true},
        // Model 47 programs its OFDM image from block 0 of area 2, which echoes every block.
        {"OfdmAreaTwoFirstBlock", ClosingBlockFrame(kArea2, 0, kClosingOfdm),
         "OFDM Flash Upgrading Failure!\nProgramming Flash is aborted", true, 47,
         Header("UXELVY") + kMain + ImageLine("StartOFDMFile", kFpgaChecksum) + kClosingOfdm},
    };
    std::vector<UsbClosingCase> cases;
    for (const Step& step : steps)
        for (const auto& [fault, faultName] : fwtest::kClosingFaults)
            if (step.acknowledged || fault != fwtest::ClosingFault::Nak)
                cases.push_back({std::string(step.name) + faultName, step.model, step.package, step.frame, fault,
                                 step.message});
    return cases;
}

class UsbClosingExchange : public ::testing::TestWithParam<UsbClosingCase> {};

TEST_P(UsbClosingExchange, FailsTheUpgradeWithExactlyOneMessage) {
    const UsbClosingCase& c = GetParam();
    FlashBench run(c.model);
    ASSERT_EQ(run.Extract(c.package), TRUE);
    fwtest::ExpectUsbUpgradeFailsOnce(run.Bench(), c.frame, c.fault, c.message);
    // After the closing frame only its own repeats and the end of its transfer (with the erase
    // that wipes an image the meter refused) went out: no later step, no restart key.
    const std::vector<SimBytes> frames = run.Sim().Log().Frames();
    const auto at = std::find(frames.begin(), frames.end(), c.frame);
    ASSERT_NE(at, frames.end()) << run.Sim().Log().Dump();
    for (auto later = at; later != frames.end(); ++later) {
        const bool sameStep = *later == c.frame || (*later)[1] == 0x60 ||
                              ((*later)[1] == c.frame[1] && (*later)[2] == 0x55 && (*later)[3] == 0xAA);
        EXPECT_TRUE(sameStep) << SimHex(SimBytes(later->begin(), later->begin() + 4)) << " after the closing frame";
    }
    EXPECT_TRUE(run.Folder().WorkFiles().empty()) << ::testing::PrintToString(run.Folder().WorkFiles());
    run.Sim().Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(StepsAndFaults, UsbClosingExchange, ::testing::ValuesIn(UsbClosingCases()),
                         [](const auto& info) { return info.param.name; });
