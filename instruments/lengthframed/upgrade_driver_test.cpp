// Whole packages upgraded end to end: a package built here, split by the family's extraction,
// then the boot-loader road of the upgrade sequence against the simulated instrument over a
// pseudo-terminal (the line faults over the fake backend), on the automatic clock. What the
// instrument holds afterwards is read back from its simulated flash areas; the messages are the
// ones the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/scripted_messagebox.h"

namespace {


constexpr BYTE kUpgradeDriverNak = 0x15;

// SimBytes that never spell a marker: values below 0x40 and above 0x7F.
SimBytes UpgradeDriverPattern(size_t size, BYTE seed) {
    SimBytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        const BYTE b = static_cast<BYTE>(i * 7 + seed);
        bytes[i] = b >= 0x40 && b < 0x80 ? static_cast<BYTE>(b + 0x40) : b;
    }
    return bytes;
}

// Five lines padded with blanks to 40 bytes: tag, second tag, version, a line not read, check byte.
SimBytes UpgradeDriverHeaderBlock(const std::string& tag, const std::string& version, BYTE check) {
    std::string text = tag + "\r\n" + "SECOND\r\n" + version + "\r\n" + "none\r\n" + LfHexByte(check) + "\r\n";
    text.resize(40, ' ');
    return LfText(text);
}

SimBytes UpgradeDriverMarker(const std::string& line) { return LfText(line + "\r\n"); }

// The second processor's image: records of a 4-byte address (little-endian, 2048 apart) and
// 2048 data bytes; the last one `tail` data bytes long (0: none).
SimBytes SecondImage(size_t records, size_t tail, BYTE seed) {
    SimBytes image;
    for (size_t k = 0; k <= records; ++k) {
        const size_t data = k < records ? 2048 : tail;
        if (data == 0) break;
        const DWORD address = static_cast<DWORD>(k * 2048);
        image.insert(image.end(), {static_cast<BYTE>(address), static_cast<BYTE>(address >> 8),
                                   static_cast<BYTE>(address >> 16), static_cast<BYTE>(address >> 24)});
        const SimBytes part = UpgradeDriverPattern(data, static_cast<BYTE>(seed + k));
        image.insert(image.end(), part.begin(), part.end());
    }
    return image;
}

// What the second flash holds from 0 once the image is in: the data parts at their addresses,
// the last one padded with zeros to its record.
SimBytes SecondFlashOf(const SimBytes& image) {
    SimBytes flash;
    for (size_t at = 0; at < image.size(); at += 2052) {
        const size_t end = std::min(image.size(), at + 2052);
        flash.insert(flash.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     image.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // A last record the image does not fill carries the file's closing 0xFF, then zeros.
    if (image.size() % 2052 != 0) flash.push_back(0xFF);
    flash.resize((flash.size() + 2047) / 2048 * 2048, 0x00);
    return flash;
}

// A language entry: two bytes, n (big-endian), n + 12 bytes.
SimBytes UpgradeDriverLanguageEntry(WORD n, BYTE seed) {
    SimBytes entry = UpgradeDriverPattern(n + 16u, seed);
    entry[0] = seed;
    entry[1] = 0x01;
    entry[2] = static_cast<BYTE>(n >> 8);
    entry[3] = static_cast<BYTE>(n & 0xFF);
    return entry;
}

// The FPGA section's 256-byte image header: byte 0, the length L (big-endian), a word, filler.
SimBytes FpgaHeader(DWORD length) {
    SimBytes header = UpgradeDriverPattern(256, 0x90);
    for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<BYTE>(length >> (24 - 8 * i));
    return header;
}

// What a package carries; the package itself as the family reads it.
struct PackageParts {
    std::string tag{};
    SimBytes main{};
    std::optional<BYTE> mainCheck{};  // none: the right one
    SimBytes second{};                   // none when empty
    std::string secondVersion = "2.05";
    std::optional<BYTE> secondCheck{};
    std::vector<SimBytes> languages{};
    SimBytes fpga{};  // the data after the header; none when empty
    std::optional<DWORD> fpgaLength{};  // what its header says; none: the data's length
    SimBytes tail{};  // after everything else

    SimBytes Package() const {
        SimBytes package = UpgradeDriverHeaderBlock(tag, "1.00", mainCheck.value_or(LfTestMainCheck(main))) + main;
        if (!second.empty()) {
            package = package + UpgradeDriverMarker("StartSecondFWFile") +
                      UpgradeDriverHeaderBlock(tag, secondVersion, secondCheck.value_or(LfTestSecondCheck(second))) + second;
        }
        if (!languages.empty()) {
            package = package + UpgradeDriverMarker("StartLanguagesFiles");
            for (const SimBytes& entry : languages) package = package + entry;
            package.push_back(0xFF);
        }
        if (!fpga.empty()) package = package + UpgradeDriverMarker("StartFPGAFile00") + FpgaImage();
        return package + tail;
    }
    SimBytes FpgaImage() const { return FpgaHeader(fpgaLength.value_or(static_cast<DWORD>(fpga.size()))) + fpga; }
    // The language block the boot loader takes: 0x12 '4' 'V' 'x' 'U', the count, the entries.
    SimBytes LanguageBlock() const {
        SimBytes block{0x12, 0x34, 0x56, 0x78, 0x55, static_cast<BYTE>(languages.size())};
        for (const SimBytes& entry : languages) block = block + entry;
        return block;
    }
};

// The instrument running its firmware on a pseudo-terminal (or the fake backend), connected,
// the package split into the documents folder.
struct UpgradeBench {
    explicit UpgradeBench(int model, SimSerialFace face = SimSerialFace::Pty, CSimLfIdentity identity = CSimLfIdentity(0))
        : bench(face, model, static_cast<WORD>(model), LfClock::kAutomatic) {
        bench.app.m_strDocumentsFolder = folder.Path().c_str();
        bench.app.m_bConnected = 1;
        // The simulated instrument answers at once; the program keeps its own waits.
        if (identity.modelCode == 0) identity = CSimLfIdentity(static_cast<WORD>(model));
        identity.eraseMs = 0;
        identity.bootStartDelayMs = 0;
        bench.sim.SetIdentity(identity);
        // Its answers come at their time: once the command is through the wire.
        bench.sim.DeliverOnTheClock();
    }
    int Extract(const PackageParts& parts) { return ExtractBytes(parts.Package()); }
    // The package file of these bytes, made `sparseSize` long (a hole after them) when that is
    // larger.
    int ExtractBytes(const SimBytes& package, uintmax_t sparseSize = 0) {
        std::ofstream(packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
        if (sparseSize > package.size()) std::filesystem::resize_file(packagePath, sparseSize);
        return bench.instrument->ExtractFirmwarePackage(packagePath.c_str(), 1);
    }
    int Run() { return bench.instrument->RunUpgradeSequence(); }
    // As the upgrade command goes: the sequence runs only once the package was taken.
    int UpgradeAsTheCommandDoes(const SimBytes& package, uintmax_t sparseSize = 0) {
        return ExtractBytes(package, sparseSize) ? Run() : 0;
    }
    bool Exists(const std::string& name) const { return std::ifstream(folder.File(name)).good(); }
    // The records the boot loader kept that begin with the letter: their addresses (bytes 1-4).
    std::vector<DWORD> Addresses(BYTE letter) const {
        std::vector<DWORD> addresses;
        for (const SimBytes& r : bench.sim.BootRecords()) {
            if (r[0] == letter) addresses.push_back(r[1] | r[2] << 8 | r[3] << 16 | static_cast<DWORD>(r[4]) << 24);
        }
        return addresses;
    }
    std::vector<size_t> Lengths(BYTE letter) const {
        std::vector<size_t> lengths;
        for (const SimBytes& r : bench.sim.BootRecords())
            if (r[0] == letter) lengths.push_back(r.size());
        return lengths;
    }

    CLfWorkFolder folder;
    basetest::TempFolder packageFolder;
    std::string packagePath = packageFolder.File("package.vrn");
    CLfBench bench;
    CScriptedMessageBox boxes;
};

// ---- Main records ------------------------------------------------------------------------------

TEST(LfUpgrade, Model37ImageOfThreeRecordsGoesAsRecordsOneTwoThenZero) {
    UpgradeBench u(37);
    PackageParts parts{.tag = "ZV38", .main = SimBytes(3 * 2048, 0x01)};
    // 6144 bytes of 0x01 sum to 0x00; with 0xFF, 0xFF and 3 that is 0x201: negated, 0xFF.
    ASSERT_EQ(LfTestMainCheck(parts.main), 0xFF);
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_TRUE(u.boxes.Texts().empty()) << u.boxes.Texts().front().GetString();
    EXPECT_EQ(u.bench.sim.EraseValues(), std::vector<DWORD>{0x300000});
    // The fourth record would hold only the closing 0xFF and the end value: not sent.
    EXPECT_EQ(u.Addresses('P'), (std::vector<DWORD>{2048, 4096, 0}));
    EXPECT_EQ(u.Lengths('P'), (std::vector<size_t>(3, 2053)));
    EXPECT_EQ(u.bench.sim.MainFlash(0, 3 * 2048), parts.main);
    EXPECT_EQ(u.bench.sim.MainFlash(3 * 2048, 2048), SimBytes(2048, 0xFF));
    EXPECT_EQ(u.bench.sim.Starts(), 1);
    EXPECT_FALSE(u.Exists("fw.hex"));
    // The new firmware runs: the instrument answers its identify frame again.
    EXPECT_FALSE(u.bench.sim.InBootMode());
    EXPECT_EQ(u.bench.instrument->Identify(), TRUE);
}

TEST(LfUpgrade, SecondGenerationSendsItsPaddedLastRecordBeforeRecordZero) {
    UpgradeBench u(64);
    PackageParts parts{.tag = "VYVBLTIS", .main = UpgradeDriverPattern(600, 3)};
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_TRUE(u.boxes.Texts().empty());
    EXPECT_EQ(u.bench.sim.EraseValues(), std::vector<DWORD>{0x600000});
    EXPECT_EQ(u.Addresses('P'), (std::vector<DWORD>{256, 512, 0}));
    EXPECT_EQ(u.Lengths('P'), (std::vector<size_t>(3, 261)));
    // The last record: image bytes 512 to 599, the closing 0xFF, the end value 0xFF, zeros.
    SimBytes last = LfText("P") + SimBytes{0x00, 0x02, 0x00, 0x00} + SimBytes(parts.main.begin() + 512, parts.main.end()) +
                 SimBytes{0xFF, 0xFF};
    last.resize(261, 0x00);
    EXPECT_EQ(u.bench.sim.BootRecords()[1], last);
    EXPECT_EQ(u.bench.sim.MainFlash(0, 600), parts.main);
    EXPECT_EQ(u.bench.sim.Starts(), 1);
    EXPECT_EQ(u.bench.sim.BootCommands(), LfText("LS")) << "probe after the restart, then the start byte";
}

TEST(LfUpgrade, FirstGenerationSendsAPartialLastRecordPaddedSoNoImageByteIsLeftOut) {
    UpgradeBench u(37);
    PackageParts parts{.tag = "ZV38", .main = UpgradeDriverPattern(2048 + 100, 5)};
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_EQ(u.Addresses('P'), (std::vector<DWORD>{2048, 0}));
    SimBytes flash = parts.main + SimBytes{0xFF, 0xFF};
    flash.resize(2 * 2048, 0x00);
    EXPECT_EQ(u.bench.sim.MainFlash(0, 2 * 2048), flash);
}

// ---- The package proven whole before the meter is touched ------------------------------------

// An image header of 256 bytes that says L (big-endian at 1).
SimBytes UpgradeDriverImageHeader(DWORD length) { return FpgaHeader(length); }

// A model 37 package of an image of three records and a bit, and two languages.
PackageParts Model37Parts() {
    return {.tag = "ZV38", .main = UpgradeDriverPattern(3 * 2048 + 100, 9),
            .languages = {UpgradeDriverLanguageEntry(300, 0x31), UpgradeDriverLanguageEntry(40, 0x32)}};
}

// A model 59 package: the second processor's image, languages and the FPGA image.
PackageParts Model59Parts() {
    return {.tag = "VYMIV", .main = UpgradeDriverPattern(1000, 9), .second = SecondImage(1, 300, 4),
            .languages = {UpgradeDriverLanguageEntry(200, 0x31)}, .fpga = UpgradeDriverPattern(700, 0x51)};
}

// Language entries whose image (6 bytes, then the entries) is `imageBytes` long.
std::vector<SimBytes> LanguagesOfImage(size_t imageBytes) {
    std::vector<SimBytes> entries;
    size_t left = imageBytes - 6;
    for (BYTE seed = 0x31; left > 0; ++seed) {
        const WORD n = static_cast<WORD>(std::min<size_t>(left - 16, 0xFFFF));
        entries.push_back(UpgradeDriverLanguageEntry(n, seed));
        left -= n + 16u;
    }
    return entries;
}

struct PackageCheckCase {
    const char* name;
    int model;
    std::function<PackageParts()> parts;
    size_t cutTo = 0;          // the package ends here (0: whole)
    size_t dropLast = 0;       // so many bytes taken off its end
    uintmax_t sparseSize = 0;  // the file is this long, a hole after the package (0: as it is)
    const char* message = nullptr;  // none: the package is good and arrives whole
};

void PrintTo(const PackageCheckCase& c, std::ostream* os) { *os << c.name; }

PackageParts Model37WithTail(SimBytes tail) {
    PackageParts p = Model37Parts();
    p.tail = std::move(tail);
    return p;
}

constexpr const char* kCutLanguages =
    "Error in File Upgrade\nThe package ends inside its language section, without the byte that closes it: the file may be cut.";

// An image whose bytes do not give its header's check byte: cut or damaged, told from the file.
constexpr const char* kMainImageCheck =
    "Error in Checksum Upgrade File\nThe firmware image's bytes do not give the check byte its header names: the file "
    "may be cut or damaged. Nothing was sent.";
constexpr const char* kSecondImageCheck =
    "Error in Checksum Upgrade File\nThe second firmware image's bytes do not give the check byte its header names: "
    "the file may be cut or damaged. Nothing was sent.";

const PackageCheckCase kPackageChecks[] = {
    {.name = "Model37Good", .model = 37, .parts = Model37Parts},
    {.name = "Model59Good", .model = 59, .parts = Model59Parts},
    {.name = "Model37LanguageImageAtTheLimit", .model = 37,
     .parts = [] { return PackageParts{.tag = "ZV38", .main = UpgradeDriverPattern(3000, 1), .languages = LanguagesOfImage(200000)}; }},
    {.name = "Model37CheckBytePlusOne", .model = 37,
     .parts =
         [] {
             PackageParts p = Model37Parts();
             p.mainCheck = static_cast<BYTE>(LfTestMainCheck(p.main) + 1);
             return p;
         },
     .message = kMainImageCheck},
    // The header promises the whole image; the file ends 5,000 bytes into it.
    {.name = "Model37Cut5000BytesIntoTheImage", .model = 37, .parts = Model37Parts, .cutTo = 40 + 5000,
     .message = kMainImageCheck},
    {.name = "Model59SecondProcessorsCheckByteWrong", .model = 59,
     .parts =
         [] {
             PackageParts p = Model59Parts();
             p.secondCheck = static_cast<BYTE>(LfTestSecondCheck(p.second) ^ 0x01);
             return p;
         },
     .message = kSecondImageCheck},
    {.name = "Model59LanguageEntryRunsIntoTheFpgaSection", .model = 59,
     .parts =
         [] {
             PackageParts p = Model59Parts();
             p.languages[0][2] = 0x01;  // n 456 where 200 follow
             return p;
         },
     .message = "Error in File Upgrade"},
    // The language section's closing 0xFF and ten bytes of its last entry are missing.
    {.name = "Model37LanguageEntryCutByTheFileEnd", .model = 37, .parts = Model37Parts, .dropLast = 11,
     .message = "Error in File Upgrade"},
    // Cut just after the first language entry: no second entry, no closing 0xFF.
    {.name = "Model37CutAfterItsFirstLanguageEntry", .model = 37, .parts = Model37Parts, .dropLast = 1 + 40 + 16,
     .message = kCutLanguages},
    {.name = "Model37LanguagesWithoutTheirClosingByte", .model = 37, .parts = Model37Parts, .dropLast = 1,
     .message = kCutLanguages},
    {.name = "Model37MemoryPlansWithoutTheirClosingByte", .model = 37,
     .parts = [] { return Model37WithTail(UpgradeDriverMarker("StartMEMPLANFiles") + SimBytes{0x01, 0x02, 4, 0} + UpgradeDriverPattern(4, 2)); },
     .message = "Error in File Upgrade\nThe package ends inside its memory plan section, without the byte that closes it: "
                "the file may be cut."},
    {.name = "Model37LanguageImageOneOverTheLimit", .model = 37,
     .parts = [] { return PackageParts{.tag = "ZV38", .main = UpgradeDriverPattern(3000, 1), .languages = LanguagesOfImage(200001)}; },
     .message = "Error in File Upgrade\nThe language image has 200001 bytes; the meter takes at most 200000."},
    {.name = "Model59FpgaImageCutByTheFileEnd", .model = 59,
     .parts =
         [] {
             PackageParts p = Model59Parts();
             p.fpgaLength = 701;
             return p;
         },
     .message = "Error in FPGA Header File Upgrade"},
    {.name = "Model59FpgaImageRunsIntoTheOfdmSection", .model = 59,
     .parts =
         [] {
             PackageParts p = Model59Parts();
             p.fpgaLength = 800;
             p.tail = UpgradeDriverMarker("StartOFDMFile00") + UpgradeDriverImageHeader(100) + UpgradeDriverPattern(100, 2);
             return p;
         },
     .message = "Error in FPGA Header File Upgrade"},
    {.name = "Model59FpgaImagePastItsSectors", .model = 59,
     .parts =
         [] {
             PackageParts p = Model59Parts();
             p.fpga = UpgradeDriverPattern(5 * 256 * 256 - 256 + 1, 0x51);
             return p;
         },
     .message = "Error in File Upgrade\nThe FPGA image has 327681 bytes; the meter takes at most 327680."},
    {.name = "Model37MpegImageCut", .model = 37,
     .parts = [] { return Model37WithTail(UpgradeDriverMarker("StartMPEGFile00") + UpgradeDriverImageHeader(100) + UpgradeDriverPattern(99, 2)); },
     .message = "Error in MPEG Header File Upgrade"},
    {.name = "Model37OfdmImageCut", .model = 37,
     .parts = [] { return Model37WithTail(UpgradeDriverMarker("StartOFDMFile00") + UpgradeDriverImageHeader(100) + UpgradeDriverPattern(99, 2)); },
     .message = "Error in OFDM Header File Upgrade"},
    {.name = "Model37MemoryPlanEntryCut", .model = 37,
     .parts = [] { return Model37WithTail(UpgradeDriverMarker("StartMEMPLANFiles") + SimBytes{0x01, 0x02, 100, 0} + UpgradeDriverPattern(99, 2)); },
     .message = "Error in File Upgrade"},
    {.name = "Model37ImagePastTheFlash", .model = 37,
     .parts = [] { return PackageParts{.tag = "ZV38", .main = UpgradeDriverPattern(0x300000 + 1, 1)}; },
     .message = "Error in File Upgrade\nThe firmware image has 3145729 bytes; the meter takes at most 3145728."},
    {.name = "Model37FileLargerThanAnyPackage", .model = 37, .parts = Model37Parts, .sparseSize = (64u << 20) + 1,
     .message = "Error in File Upgrade\nThe file has 67108865 bytes; the meter takes at most 67108864."},
};

class LfPackageCheckTest : public ::testing::TestWithParam<PackageCheckCase> {};

TEST_P(LfPackageCheckTest, DamagedPackagesLeaveTheMeterUntouchedGoodOnesArriveWhole) {
    const PackageCheckCase& c = GetParam();
    UpgradeBench u(c.model);
    const PackageParts parts = c.parts();
    SimBytes package = parts.Package();
    if (c.cutTo) package.resize(c.cutTo);
    package.resize(package.size() - c.dropLast);

    const int result = u.UpgradeAsTheCommandDoes(package, c.sparseSize);

    if (c.message) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(u.boxes.Texts(), std::vector<CString>{c.message});
        // Not a byte reached the meter: no identify, no restart, no erase, no record.
        EXPECT_TRUE(u.bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty()) << u.bench.sim.Log().Dump();
        EXPECT_FALSE(u.bench.sim.InBootMode());
        EXPECT_TRUE(u.bench.sim.EraseValues().empty());
        EXPECT_TRUE(u.bench.sim.BootRecords().empty());
        EXPECT_EQ(u.bench.sim.MainFlashLength(), 0u);
        EXPECT_EQ(u.bench.sim.SecondFlashLength(), 0u);
        EXPECT_EQ(u.bench.sim.FpgaFlashLength(0x1600), 0u);
        EXPECT_TRUE(u.bench.sim.LanguageArea().empty());
        EXPECT_EQ(u.bench.sim.Starts(), 0);
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(u.boxes.Texts().empty()) << u.boxes.Texts().front().GetString();
    EXPECT_EQ(u.bench.sim.MainFlash(0, parts.main.size()), parts.main);
    if (!parts.second.empty()) {
        const SimBytes flash = SecondFlashOf(parts.second);
        EXPECT_EQ(u.bench.sim.SecondFlash(0, flash.size()), flash);
    }
    const SimBytes block = parts.LanguageBlock();
    const SimBytes area = u.bench.sim.LanguageArea();
    ASSERT_GE(area.size(), block.size());
    EXPECT_EQ(SimBytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(block.size())), block);
    if (!parts.fpga.empty()) {
        const SimBytes image = parts.FpgaImage();
        EXPECT_EQ(u.bench.sim.FpgaFlash(0x1600, image.size()), image);
    }
    EXPECT_EQ(u.bench.sim.Starts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Packages, LfPackageCheckTest, ::testing::ValuesIn(kPackageChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Every part of a package read back --------------------------------------------------------

struct WholeCase {
    const char* name;
    int model;
    std::string tag;
    size_t mainBytes;
    size_t mainData;      // data bytes of a main record
    bool second;          // the package carries the second processor's image
    BYTE secondLetter;
    bool fpga;
    size_t languageRecord;  // 261 or 262
    const char* commands;   // the single-byte commands the boot loader saw, in order
    int reopens;            // the port opened again after the restart into the boot loader
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

const WholeCase kWholeCases[] = {
    // Probe 'l' unanswered, version, 'C', the image, then the main flash; start 'S'.
    {"Model58SecondProcessorFirst", 58, "VYKIRNO", 700, 256, true, 'p', false, 262, "LlVCS", 1},
    {"Model59WithFpga", 59, "VYMIV", 1000, 256, true, 'p', true, 262, "LlVCS", 1},
    // The first generation: probe 'L' answered by the main boot loader (not the second's), the
    // main flash, then the second processor, started with 'S'.
    {"Model43", 43, "KEDOTALP", 3000, 1024, true, 'P', false, 262, "LLVCS", 1},
    // 1001 reconnects after 'S' and probes again before its start byte 'G'.
    {"Model1001", 1001, "JVR2", 3000, 1024, true, 'P', false, 261, "LLVCSLG", 2},
    {"Model64WithoutSecondProcessor", 64, "VYVBLTIS", 5000, 256, false, 'P', false, 262, "LS", 0},
    {"Model37", 37, "ZV38", 5000, 2048, false, 'P', false, 261, "LG", 0},
};

class LfWholeUpgradeTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(LfWholeUpgradeTest, EveryFlashAreaHoldsThePackagesImage) {
    const WholeCase& c = GetParam();
    UpgradeBench u(c.model);
    PackageParts parts{.tag = c.tag, .main = UpgradeDriverPattern(c.mainBytes, 9),
                       .languages = {UpgradeDriverLanguageEntry(300, 0x31), UpgradeDriverLanguageEntry(40, 0x32)}};
    if (c.second) parts.second = SecondImage(2, 700, 0x11);
    if (c.fpga) parts.fpga = UpgradeDriverPattern(700, 0x51);
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_TRUE(u.boxes.Texts().empty()) << u.boxes.Texts().front().GetString();
    EXPECT_EQ(u.bench.sim.MainFlash(0, c.mainBytes), parts.main);
    // Every record of the image, the last one padded: the image, the closing 0xFF, the end value.
    const size_t records = (c.mainBytes + 2 + c.mainData - 1) / c.mainData;
    const std::vector<size_t> lengths = u.Lengths('P');
    EXPECT_EQ(static_cast<size_t>(std::count(lengths.begin(), lengths.end(), 5 + c.mainData)), records);
    if (c.second) {
        const SimBytes flash = SecondFlashOf(parts.second);
        EXPECT_EQ(u.bench.sim.SecondFlash(0, flash.size()), flash);
        // Record 0 blanked first, the others, record 0 whole last; each 2053 bytes.
        std::vector<DWORD> addresses;
        for (const SimBytes& r : u.bench.sim.BootRecords())
            if (r[0] == c.secondLetter && r.size() == 2053) addresses.push_back(r[1] | r[2] << 8);
        EXPECT_EQ(addresses, (std::vector<DWORD>{0, 2048, 4096, 0}));
        EXPECT_FALSE(u.Exists("fwCortex.hex"));
    }
    const SimBytes block = parts.LanguageBlock();
    const SimBytes area = u.bench.sim.LanguageArea();
    ASSERT_GE(area.size(), block.size());
    EXPECT_EQ(SimBytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(block.size())), block);
    EXPECT_EQ(u.Lengths('Q').front(), c.languageRecord);
    if (c.fpga) {
        const SimBytes image = parts.FpgaImage();
        EXPECT_EQ(u.bench.sim.FpgaFlash(0x1600, image.size()), image);
        EXPECT_FALSE(u.Exists("fpga.hex"));
    } else {
        EXPECT_TRUE(u.bench.sim.FpgaErasedSectors().empty());
    }
    EXPECT_EQ(u.bench.sim.BootCommands(), LfText(c.commands));
    EXPECT_EQ(u.bench.sim.Starts(), 1);
    EXPECT_EQ(u.bench.instrument->Identify(), TRUE) << "the new firmware answers";
    EXPECT_EQ(u.bench.app.m_bConnected.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, LfWholeUpgradeTest, ::testing::ValuesIn(kWholeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Model 44 on its own bridge (and 1001) start the second processor, come back through a new
// open and start the firmware with 'G'; model 44 found through the other bridge starts with 'S'
// alone.
struct UpgradeDriverStartCase {
    const char* name;
    int model;
    std::string tag;
    int32_t variant;
    bool mainWaits;  // the instrument's main boot loader waits after the second processor starts
    const char* commands;
    int opens;  // of the port: the bench's, after the restart into the boot loader, after 'C', after 'S'
};

void PrintTo(const UpgradeDriverStartCase& c, std::ostream* os) { *os << c.name; }

const UpgradeDriverStartCase kStartCases[] = {
    {"Model44OwnBridge", 44, "UXELSVRA", 0, true, "LLVCSLG", 4},
    {"Model44OtherBridge", 44, "USVA+HW2", 1, false, "LLVCS", 3},
    {"Model1001", 1001, "JVR2", 0, true, "LLVCSLG", 4},
};

class LfStartTest : public ::testing::TestWithParam<UpgradeDriverStartCase> {};

TEST_P(LfStartTest, SecondProcessorStartedThenTheFirmware) {
    const UpgradeDriverStartCase& c = GetParam();
    CSimLfIdentity identity(static_cast<WORD>(c.model));
    identity.mainWaitsAfterSecond = c.mainWaits;
    UpgradeBench u(c.model, SimSerialFace::Backend, identity);
    u.bench.instrument->m_hardwareVariant[CConnection::kVariantSlot] = c.variant;
    PackageParts parts{.tag = c.tag, .main = UpgradeDriverPattern(2000, 1), .second = SecondImage(1, 50, 2)};
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_TRUE(u.boxes.Texts().empty());
    EXPECT_EQ(u.bench.sim.BootCommands(), LfText(c.commands));
    EXPECT_EQ(u.bench.link.FakeBackend()->OpenCount(), c.opens);
    EXPECT_EQ(u.bench.sim.Starts(), 1);
    EXPECT_EQ(u.bench.instrument->Identify(), TRUE) << "identified again";
    EXPECT_EQ(u.bench.app.m_bConnected.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, LfStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The second processor ----------------------------------------------------------------------

TEST(LfSecondProcessor, AtThePackagesVersionItIsLeftAlone) {
    CSimLfIdentity identity(58);
    identity.secondBootVersion = 205;
    UpgradeBench u(58, SimSerialFace::Pty, identity);
    u.bench.sim.SetBootMode(true);
    PackageParts parts{.tag = "VYKIRNO", .main = UpgradeDriverPattern(300, 1), .second = SecondImage(1, 10, 3),
                       .secondVersion = "2.05"};
    ASSERT_EQ(u.Extract(parts), TRUE);

    BYTE outcome = 0;
    EXPECT_EQ(u.bench.instrument->UpgradeSecondProcessor(outcome), TRUE);

    EXPECT_EQ(outcome, 0xFF);
    EXPECT_EQ(u.bench.sim.BootCommands(), LfText("lV")) << "no 'C'";
    EXPECT_TRUE(u.bench.sim.BootRecords().empty());
    EXPECT_TRUE(u.Exists("fwCortex.hex")) << "left for the next extraction";
}

TEST(LfSecondProcessor, ItsVersionIsTwoBytesMajorTimesAHundredPlusMinor) {
    CSimLfIdentity identity(43);
    identity.secondBootVersion = 0x0123;  // 291: 2.91
    UpgradeBench u(43, SimSerialFace::Pty, identity);
    u.bench.sim.SetBootMode(true);
    ASSERT_EQ(u.bench.instrument->ReadSecondBootVersion(), TRUE);
    EXPECT_EQ(u.bench.instrument->m_secondBootVersion, (std::array<BYTE, 2>{2, 91}));
}

struct ProbeCase {
    const char* name;
    int model;
    BYTE probe;
    BYTE letter;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kProbes[] = {
    {"Model58LowerCase", 58, 'l', 'p'},
    {"Model64UpperCase", 64, 'L', 'P'},
    {"Model43UpperCase", 43, 'L', 'P'},
};

class LfProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(LfProbeTest, ProbeAndRecordLetterGoByModel) {
    const ProbeCase& c = GetParam();
    CSimLfIdentity identity(static_cast<WORD>(c.model));
    identity.secondBootListening = true;
    UpgradeBench u(c.model, SimSerialFace::Pty, identity);
    u.bench.sim.SetBootMode(true);
    const SimBytes image = SecondImage(1, 0, 7);
    std::ofstream(u.folder.File("fwCortex.hex"), std::ios::binary)
        .write(reinterpret_cast<const char*>((image + SimBytes{0xFF}).data()), static_cast<std::streamsize>(image.size() + 1));

    EXPECT_EQ(u.bench.instrument->BootCommandC('B'), TRUE);
    EXPECT_EQ(u.bench.instrument->SendSecondProcessorImage(), TRUE);

    EXPECT_EQ(u.bench.sim.BootCommands(), SimBytes{c.probe});
    const std::vector<SimBytes> records = u.bench.sim.BootRecords();
    ASSERT_EQ(records.size(), 2u) << "record 0 blanked, then whole";
    SimBytes blank = SimBytes{c.letter} + SimBytes(image.begin(), image.begin() + 4);
    blank.resize(2053, 0x00);
    EXPECT_EQ(records[0], blank);
    EXPECT_EQ(records[1], SimBytes{c.letter} + image);
}

INSTANTIATE_TEST_SUITE_P(Models, LfProbeTest, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfSecondProcessor, ProbeAnsweredByTwoBytesAndVersionByOneAreFailures) {
    UpgradeBench u(58, SimSerialFace::Backend);
    u.bench.sim.SetBootMode(true);
    u.bench.sim.AnswerBootCommandNext('l', SimBytes{'B', 0x00});
    u.bench.sim.AnswerBootCommandNext('V', SimBytes{0x02});
    EXPECT_EQ(u.bench.instrument->BootCommandC('B'), FALSE);
    EXPECT_EQ(u.bench.instrument->ReadSecondBootVersion(), FALSE);
    EXPECT_EQ(u.bench.instrument->m_secondBootVersion, (std::array<BYTE, 2>{0xFF, 0xFF}));
}

TEST(LfSecondProcessor, PortThatDoesNotComeBackAfterCEndsTheStepAfterItsWaits) {
    UpgradeBench u(58, SimSerialFace::Backend);
    u.bench.sim.SetBootMode(true);
    PackageParts parts{.tag = "VYKIRNO", .main = UpgradeDriverPattern(300, 1), .second = SecondImage(1, 10, 3)};
    ASSERT_EQ(u.Extract(parts), TRUE);
    CFakeSerialBackend* line = u.bench.link.FakeBackend();
    BYTE outcome = 0x55;
    uint64_t closedAt = 0;
    u.bench.sim.OnBootCommand([&](BYTE command) {
        if (command == 'C') line->RefuseOpen(TRUE), closedAt = u.bench.clock.NowMs();
    });

    EXPECT_EQ(u.bench.instrument->UpgradeSecondProcessor(outcome), FALSE);

    EXPECT_EQ(outcome, 0x55) << "left as it was";
    EXPECT_EQ(u.bench.clock.NowMs() - closedAt, 10000u + 10 * 1000 + 5000);
    EXPECT_FALSE(u.bench.link.Port().IsOpen()) << "left closed, never half-open";
    EXPECT_EQ(u.bench.app.m_bConnected.load(), 0);
    EXPECT_TRUE(u.bench.sim.BootRecords().empty());
}

TEST(LfSecondProcessor, FirstGenerationFoundInTheSecondProcessorsBootModeGetsOnlyItsImage) {
    CSimLfIdentity identity(43);
    identity.secondBootListening = true;
    UpgradeBench u(43, SimSerialFace::Pty, identity);
    u.bench.sim.SetBootMode(true);
    PackageParts parts{.tag = "KEDOTALP", .main = UpgradeDriverPattern(3000, 1), .second = SecondImage(1, 100, 3),
                       .languages = {UpgradeDriverLanguageEntry(30, 0x31)}};
    ASSERT_EQ(u.Extract(parts), TRUE);

    EXPECT_EQ(u.Run(), 1);

    EXPECT_EQ(u.boxes.Texts(), std::vector<CString>{
                                   "microController Updating Successfully!\nMicro Flash Updating necessary. Repeat the Upgradind."});
    EXPECT_TRUE(u.bench.sim.EraseValues().empty()) << "the main flash waits";
    EXPECT_TRUE(u.Addresses('Q').empty());
    const SimBytes flash = SecondFlashOf(parts.second);
    EXPECT_EQ(u.bench.sim.SecondFlash(0, flash.size()), flash);
    EXPECT_EQ(u.bench.sim.Starts(), 1);
}

// ---- Failures: one chain of messages, nothing reported as done --------------------------------

struct FailureCase {
    const char* name;
    int model;
    std::function<void(CSimLengthFramed&)> fault;
    std::vector<CString> messages;
    int result;
    bool mainWritten;  // the main flash holds the image
    int starts;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"EraseRefused", 59, [](CSimLengthFramed& s) { s.AnswerBootCommandNext('E', SimBytes{kUpgradeDriverNak}); },
     {"External Flash Erasing Failure!\nProgramming Flash is aborted",
      "Micro Flash and microController Updating Failure!"},
     0, false, 0},
    {"MainRecordRefusedFourTimes", 59, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(4, 'P'); },
     {"Micro Flash and microController Updating Failure!"}, 0, false, 0},
    {"LanguageRecordRefusedFourTimes", 59, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(4, 'Q'); },
     {"Languages files and microController Updating Failure!"}, 0, true, 0},
    {"FpgaRecordRefusedSixTimes", 59, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(6, 'F'); },
     {"FPGA Flash Upgrading Failure!\nProgramming Flash is aborted"}, 0, true, 0},
    // The second processor failed: the rest is programmed, but the upgrade is not done.
    {"SecondProcessorRecordRefusedFourTimes", 59, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(4, 'p'); },
     {"microController Updating Failure!"}, 0, true, 0},
    {"StartByteRefused", 59, [](CSimLengthFramed& s) { s.AnswerBootCommandNext('S', SimBytes{kUpgradeDriverNak}); },
     {"Power off and on the meter to activate FW"}, 1, true, 0},
    // First generation: the second processor fine, the main flash refused (its last record,
    // the only one before record 0, has five tries).
    {"Model43MainRecordRefusedFiveTimes", 43, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(5, 'P'); },
     {"Micro Flash Upgrading Failure!\nProgramming Flash is aborted", "Power off and on the meter"}, 0, false, 1},
    {"Model43LanguagesRefused", 43, [](CSimLengthFramed& s) { s.RefuseBootRecordsNext(4, 'Q'); },
     {"Languages files Updating Failure!", "Power off and on the meter"}, 0, true, 1},
};

class LfUpgradeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LfUpgradeFailureTest, ShowsItsChainOfMessagesOnce) {
    const FailureCase& c = GetParam();
    UpgradeBench u(c.model);
    const bool first = c.model == 43;
    PackageParts parts{.tag = first ? "KEDOTALP" : "VYMIV", .main = UpgradeDriverPattern(1500, 2),
                       .second = SecondImage(1, 300, 4), .languages = {UpgradeDriverLanguageEntry(200, 0x31)}};
    if (!first) parts.fpga = UpgradeDriverPattern(600, 6);
    ASSERT_EQ(u.Extract(parts), TRUE);
    c.fault(u.bench.sim);

    EXPECT_EQ(u.Run(), c.result);

    EXPECT_EQ(u.boxes.Texts(), c.messages);
    EXPECT_EQ(u.bench.sim.MainFlash(0, parts.main.size()) == parts.main, c.mainWritten);
    EXPECT_EQ(u.bench.sim.Starts(), c.starts);
    EXPECT_FALSE(u.Exists("fw.hex"));
}

INSTANTIATE_TEST_SUITE_P(Steps, LfUpgradeFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Answers that go wrong: each answer is its own record's ------------------------------------

// Whether the meter holds the whole package and started it, read back from its flash areas.
::testing::AssertionResult HoldsThePackage(UpgradeBench& u, const PackageParts& parts) {
    CSimLengthFramed& sim = u.bench.sim;
    if (sim.MainFlash(0, parts.main.size()) != parts.main) return ::testing::AssertionFailure() << "main flash";
    const SimBytes second = SecondFlashOf(parts.second);
    if (sim.SecondFlash(0, second.size()) != second) return ::testing::AssertionFailure() << "second flash";
    const SimBytes block = parts.LanguageBlock();
    const SimBytes area = sim.LanguageArea();
    if (area.size() < block.size() || !std::equal(block.begin(), block.end(), area.begin()))
        return ::testing::AssertionFailure() << "language area";
    const SimBytes fpga = parts.FpgaImage();
    if (sim.FpgaFlash(0x1600, fpga.size()) != fpga) return ::testing::AssertionFailure() << "FPGA flash";
    if (sim.Starts() != 1) return ::testing::AssertionFailure() << sim.Starts() << " starts";
    return ::testing::AssertionSuccess();
}

constexpr BYTE kFaultAck = 0x06;
constexpr BYTE kFaultGarbage = 0x3F;
// Past the ten seconds a record's answer may take and the 100 ms before the record goes again.
constexpr DWORD kAfterTheRetryWentMs = 10150;

struct AnswerFaultCase {
    const char* name;
    std::function<void(UpgradeBench&)> fault;
    int result;
    const char* message;  // the beginning of the one text shown; none: none shown
    bool whole;           // the meter holds the package and started it
};

void PrintTo(const AnswerFaultCase& c, std::ostream* os) { *os << c.name; }

const AnswerFaultCase kAnswerFaults[] = {
    // The second acknowledgement waits when the next record goes: it must not answer that one.
    {"AckDoubledBeforeTheNextRecord",
     [](UpgradeBench& u) { u.bench.sim.AnswerBootRecordWith('P', 2, {{{kFaultAck}, 0}, {{kFaultAck}, 0}}, true); },
     1, nullptr, true},
    {"SecondProcessorAckDoubled",
     [](UpgradeBench& u) { u.bench.sim.AnswerBootRecordWith('p', 1, {{{kFaultAck}, 0}, {{kFaultAck}, 0}}, true); },
     1, nullptr, true},
    // The second acknowledgement comes while the next record is still on the wire: it cannot be
    // that record's answer. The meter refuses that record, which goes again.
    {"AckDoubledWhileTheNextRecordIsOnTheWire",
     [](UpgradeBench& u) {
         u.bench.sim.AnswerBootRecordWith('P', 2, {{{kFaultAck}, 0}, {{kFaultAck}, 10}}, true);
         u.bench.sim.AnswerBootRecordWith('P', 3, {{{kUpgradeDriverNak}, 0}}, false);
     },
     1, nullptr, true},
    {"SecondProcessorAckDoubledWhileTheNextRecordIsOnTheWire",
     [](UpgradeBench& u) {
         u.bench.sim.AnswerBootRecordWith('p', 1, {{{kFaultAck}, 0}, {{kFaultAck}, 50}}, true);
         u.bench.sim.AnswerBootRecordWith('p', 2, {{{kUpgradeDriverNak}, 0}}, false);
     },
     1, nullptr, true},
    // A refusal or a garbage byte is that record's answer: it goes again.
    {"NakOnce", [](UpgradeBench& u) { u.bench.sim.AnswerBootRecordWith('P', 3, {{{kUpgradeDriverNak}, 0}}, false); },
     1, nullptr, true},
    {"GarbageForAnAck", [](UpgradeBench& u) { u.bench.sim.AnswerBootRecordWith('F', 7, {{{kFaultGarbage}, 0}}, false); },
     1, nullptr, true},
    {"GarbageEveryTry",
     [](UpgradeBench& u) {
         for (int k = 2; k <= 5; ++k) u.bench.sim.AnswerBootRecordWith('P', k, {{{kFaultGarbage}, 0}}, false);
     },
     0, "Micro Flash and microController Updating Failure!", false},
    // The meter took the record but answered after the time-out, while its next try waited for its
    // own refusal: the late acknowledgement tells the truth about the record, the refusal that
    // follows answers no later record.
    {"AckAfterTheTimeOutDuringTheRetry",
     [](UpgradeBench& u) {
         u.bench.sim.AnswerBootRecordWith('Q', 2, {{{kFaultAck}, kAfterTheRetryWentMs}}, true);
         u.bench.sim.AnswerBootRecordWith('Q', 3, {{{kUpgradeDriverNak}, 200}}, false);
     },
     1, nullptr, true},
    // A refusal that comes late lands on the next try, which is tried once more.
    {"NakAfterTheTimeOutDuringTheRetry",
     [](UpgradeBench& u) {
         u.bench.sim.AnswerBootRecordWith('Q', 2, {{{kUpgradeDriverNak}, kAfterTheRetryWentMs}}, false);
         u.bench.sim.AnswerBootRecordWith('Q', 3, {{{kFaultAck}, 200}}, true);
     },
     1, nullptr, true},
    // Late acknowledgements of every try of the first FPGA sector's erase: never answered in time.
    {"EveryTryAnsweredAfterItsTimeOut",
     [](UpgradeBench& u) {
         for (int k = 1; k <= 6; ++k) u.bench.sim.AnswerBootRecordWith('F', k, {{{kFaultAck}, 10050}}, false);
     },
     0, "FPGA Flash Upgrading Failure!\nProgramming Flash is aborted", false},
    {"LineDroppedAtARecord",
     [](UpgradeBench& u) {
         CSimSerialLink& link = u.bench.link;
         u.bench.sim.OnBootRecord([&link](size_t arrival) {
             if (arrival == 6) link.Unplug();
         });
     },
     0, "Connection lost", false},
};

class LfAnswerFaultTest : public ::testing::TestWithParam<AnswerFaultCase> {};

TEST_P(LfAnswerFaultTest, NoRefusedRecordIsReportedWrittenAndOneTextTellsTheOutcome) {
    const AnswerFaultCase& c = GetParam();
    UpgradeBench u(59, SimSerialFace::Backend);
    const PackageParts parts = Model59Parts();
    ASSERT_EQ(u.Extract(parts), TRUE);
    u.bench.sim.DeliverOnTheClock();
    c.fault(u);

    EXPECT_EQ(u.Run(), c.result);

    const std::vector<CString> texts = u.boxes.Texts();
    if (c.message) {
        ASSERT_EQ(texts.size(), 1u) << (texts.empty() ? "" : texts.back().GetString());
        EXPECT_EQ(texts[0].Find(c.message), 0) << texts[0].GetString();
    } else {
        EXPECT_TRUE(texts.empty()) << texts.front().GetString();
    }
    EXPECT_EQ(u.bench.sim.PendingChunks(), 0u) << "every answer, late ones too, went out";
    if (c.whole) {
        EXPECT_TRUE(HoldsThePackage(u, parts));
    } else {
        EXPECT_FALSE(HoldsThePackage(u, parts));
        EXPECT_EQ(u.bench.sim.Starts(), 0) << "a meter left half-programmed is never started";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LfAnswerFaultTest, ::testing::ValuesIn(kAnswerFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfUpgrade, InstrumentPulledMidRunEndsWithOneFailureAndTheRoadAddsNothing) {
    UpgradeBench u(64);
    PackageParts parts{.tag = "VYVBLTIS", .main = UpgradeDriverPattern(5000, 2)};
    ASSERT_EQ(u.Extract(parts), TRUE);
    CSimSerialLink& link = u.bench.link;
    u.bench.sim.OnBootCommand([&link](BYTE command) {
        if (command == 'E') link.Unplug();
    });

    EXPECT_EQ(u.Run(), 0);

    // One event, one message: the port tells that the line went, and neither the erase that went
    // unanswered nor the boot-loader road adds a text of its own.
    const std::vector<CString> texts = u.boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Find("Connection lost"), 0) << texts[0].GetString();
    EXPECT_TRUE(u.Addresses('P').empty());
    EXPECT_EQ(u.bench.sim.Starts(), 0);
}

// The meter restarts into its boot loader, is probed, takes 'C' for its second processor and
// then answers nothing: the second processor's first record goes unanswered four times, and there
// the upgrade ends with one message. It used to go on to the main flash and wait out the erase's
// 80 s and its 20 s reply time as well, and then show two messages.
TEST(LfUpgrade, MeterThatFallsSilentEndsAtTheFirstUnansweredStep) {
    UpgradeBench u(59);
    ASSERT_EQ(u.Extract(Model59Parts()), TRUE);
    CSimLengthFramed& sim = u.bench.sim;
    sim.AnswerBootRecordsAt({{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, std::nullopt}});
    sim.AnswerBootCommandNext('E', std::nullopt);
    CVirtualClock& clock = u.bench.clock;
    uint64_t probedAt = 0;
    SimBytes commands;
    sim.OnBootCommand([&](BYTE command) {
        if (command == 'L') probedAt = clock.NowMs();
        commands.push_back(command);
    });
    size_t records = 0;
    sim.OnBootRecord([&records](size_t) { ++records; });

    EXPECT_EQ(u.Run(), 0);

    EXPECT_EQ(u.boxes.Texts(), std::vector<CString>{"microController Updating Failure!"});
    EXPECT_EQ(commands, LfText("LlVC")) << "no erase";
    EXPECT_EQ(records, 4u) << "the first record's four tries";
    // The line settles (2 x 100 ms), 'l' unanswered (3 s), the reconnect (10 s and 5 s), the
    // lower-case models' 5 s, then four tries of 10 s with 100 ms after each.
    EXPECT_EQ(clock.NowMs() - probedAt, 200u + 3000 + 10000 + 5000 + 5000 + 4 * 10100);
    EXPECT_EQ(sim.MainFlashLength(), 0u);
    EXPECT_EQ(sim.Starts(), 0);
}

// The classic road (kernel, both processors synchronised, the decoder step, which the family
// answers with failure) is never the family's: every model restarts into its boot loader. Without
// a line the boot-loader road ends with its one message that the instrument does not respond; the
// classic road would have asked for the kernel first.
TEST(LfUpgrade, EveryModelOfTheFamilyTakesTheBootLoaderRoad) {
    for (const LfModelRow& row : LengthFramedModels()) {
        std::unique_ptr<CInstrument> instrument(row.create(nullptr));
        ASSERT_NE(instrument, nullptr) << row.code;
        CScriptedMessageBox boxes;

        EXPECT_EQ(instrument->RunUpgradeSequence(), 0) << row.code;

        EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Instrument doesn't respond. Test instrument connection"})
            << "model " << row.code;
    }
}

}  // namespace
