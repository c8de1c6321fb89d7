// Firmware packages built here from hand-written parts, split by the family's extraction: the
// work files read back byte for byte, the values left for the senders, the section chosen for
// the main image, and the refusals with the messages the user sees.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "instruments/lengthframed/work_files.h"
#include "platform/base/file.h"
#include "testing/file_size_limit.h"
#include "testing/users_files.h"
#include "testing/scripted_messagebox.h"

namespace {


// Filler in which byte i is (i * 13 + seed) % 0xF0, so seed 1 gives 1, 14, 27 and so on. The
// modulus keeps each byte at 0xEF or below, so the closing byte 0xFF cannot turn up inside a part.
// Neighbouring bytes differ by 13 modulo 240, while 'S' and 't' lie 33 apart, so the filler cannot
// spell the beginning of a marker either.
SimBytes Pattern(size_t size, BYTE seed) {
    SimBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 13 + seed) % 0xF0);
    return bytes;
}

// Five lines padded with blanks to 40 bytes: tag, second tag, version, a line not read, check byte.
SimBytes HeaderBlock(const std::string& tag, const std::string& version, const std::string& check) {
    // The longest tags used here have 8 letters, which makes 10 + 8 + 6 + 6 + 4 = 34 characters
    // and leaves 6 blanks. The size check below matters because resize would cut a longer text
    // without a word, and the check byte on the last line would be the first thing lost.
    std::string text = tag + "\r\n" + "SECOND\r\n" + version + "\r\n" + "none\r\n" + check + "\r\n";
    EXPECT_LE(text.size(), 40u);
    text.resize(40, ' ');
    return LfText(text);
}

// Byte 0, the length L (big-endian), the word (big-endian), then filler to 256 bytes.
SimBytes ImageHeader(DWORD length, DWORD word) {
    // Filler first, then the known fields over it, so bytes 9 to 255 keep the pattern and a header
    // written to a work file can be compared in full.
    SimBytes header = Pattern(256, 0x40);
    header[0] = 0x5A;
    // The shift runs 24, 16, 8, 0, which puts the highest byte first: a length of 40 becomes 00 00
    // 00 28 in bytes 1 to 4, and 0x01020304 becomes 01 02 03 04 in bytes 5 to 8.
    for (int i = 0; i < 4; ++i) {
        header[1 + i] = static_cast<BYTE>(length >> (24 - 8 * i));
        header[5 + i] = static_cast<BYTE>(word >> (24 - 8 * i));
    }
    return header;
}

// Two bytes, n big-endian, n + 12 bytes.
SimBytes LanguageEntry(WORD n, BYTE seed) {
    // The entry is n + 16 bytes long: 4 of head and n + 12 of data. With n = 5 that is 21 bytes,
    // and n = 0 still gives 16. The extraction's byte total counts only the n + 12, so 17 and 12
    // for these two.
    SimBytes entry = Pattern(n + 16u, seed);
    entry[0] = seed;
    entry[1] = 0x01;
    entry[2] = static_cast<BYTE>(n >> 8);
    entry[3] = static_cast<BYTE>(n & 0xFF);
    return entry;
}

// Two bytes, n little-endian, n bytes.
SimBytes MemoryPlanEntry(WORD n, BYTE seed) {
    // Unlike a language entry, n is stored low byte first and counts all the data behind the
    // 4-byte head. With n = 6 the entry has 10 bytes and starts with seed, 02, 06, 00.
    SimBytes entry = Pattern(n + 4u, seed);
    entry[0] = seed;
    entry[1] = 0x02;
    entry[2] = static_cast<BYTE>(n & 0xFF);
    entry[3] = static_cast<BYTE>(n >> 8);
    return entry;
}

// A section's data starts right behind this line's line feed. For the image sections the two
// characters after the marker name are the check byte in hex, as in StartMPEGFile3C.
SimBytes Marker(const std::string& line) { return LfText(line + "\r\n"); }

// The header block with the image's true check byte, then the image.
SimBytes HeaderAndImage(const std::string& tag, const std::string& version, const SimBytes& image) {
    return HeaderBlock(tag, version, LfHexByte(LfTestMainCheck(image))) + image;
}

// Digits pass through tolower unchanged and only A to F are altered. The cast to unsigned char is
// needed because tolower is undefined for a negative char.
std::string LowerHex(BYTE b) {
    std::string text = LfHexByte(b);
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// One instrument with its own folders, application state and captured message boxes. Each test,
// and each pass of a loop over cases, builds a new bench, so no work file or message carries over.
// The package lies in a folder apart from the work files, which lets a test demand that the work
// folder be empty.
struct PackageBench {
    explicit PackageBench(int model, WORD revision = 0, BYTE bootMajor = 1) {
        app.m_nModelCode = model;
        app.m_strDocumentsFolder = folder.Path().c_str();
        instrument = LfCreate(model, nullptr);
        // The revision and the boot loader version decide which section holds the main image, so
        // they have to be set before Extract is called. With the defaults, revision 0 and boot
        // loader 1, the legacy section at the start of the package is taken.
        instrument->m_wFirmwareRevision = revision;
        instrument->m_byBootVersionMajor = bootMajor;
    }
    std::string Path(const std::string& name) const { return folder.File(name); }
    // The stream is a temporary that is destroyed at the end of the statement, so the package is
    // flushed and closed before the extraction opens it. An earlier package at the same path is
    // overwritten.
    void WritePackage(const SimBytes& package) const {
        std::ofstream(packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    }
    // With packed at 1 the main image is expected behind a header block; 0 stands for a package
    // read without one.
    int Extract(const SimBytes& package, int packed = 1) {
        WritePackage(package);
        return instrument->ExtractFirmwarePackage(packagePath.c_str(), packed);
    }
    // The work file read back; none when it is not there.
    std::optional<SimBytes> File(const std::string& name) const {
        // Binary mode matters for comparing byte for byte. A file that exists but is empty comes
        // back as empty bytes, not as nullopt, and the test without a header relies on that
        // difference.
        std::ifstream in(Path(name), std::ios::binary);
        if (!in) return std::nullopt;
        return SimBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    CLfWorkFolder folder;
    // Has to stay above packagePath, whose initializer calls it: members are initialized in the
    // order of their declaration.
    basetest::TempFolder packageFolder;
    std::string packagePath = packageFolder.File("package.vrn");
    CAppState app;
    CScriptedMessageBox boxes;
    // Declared last and therefore destroyed first, while the message boxes, the application state
    // and the folders still exist.
    std::unique_ptr<CInstrument_ZV38> instrument;
};

// The single byte that ends fw.hex and fwCortex.hex behind the image, and that closes a language
// or memory plan section at the end of a package. It has to be defined above kRefusals, which uses
// it while the file's constants are being initialized in order.
const SimBytes kFF{0xFF};

// ---- A package with every section -------------------------------------------------------------

struct FullPackage {
    // Lengths and seeds differ from part to part, so bytes written to the wrong work file, or cut
    // at the wrong place, cannot compare equal by chance.
    SimBytes main = Pattern(300, 1);
    SimBytes second = Pattern(200, 2);
    SimBytes language0 = LanguageEntry(5, 0x31);
    SimBytes language1 = LanguageEntry(3, 0x32);
    // The length in the header, 40, has to match the size of the image below it; a decoder or OFDM
    // image shorter than its header says is cut or refused.
    SimBytes mpegHeader = ImageHeader(40, 0x01020304);
    SimBytes mpeg = Pattern(40, 3);
    SimBytes mpeg4a = Pattern(30, 4);
    SimBytes mpeg4b = Pattern(20, 5);
    SimBytes ofdmHeader = ImageHeader(60, 0);
    SimBytes ofdm = Pattern(60, 6);
    SimBytes memoryPlan0 = MemoryPlanEntry(4, 0x41);
    SimBytes memoryPlan1 = MemoryPlanEntry(6, 0x42);

    // Puts the sections together in one fixed order, behind a legacy text that has no header block
    // of its own. The lone line feed after the two language entries is the byte that has to stand
    // between the last entry and the next marker. The memory plans come last and are closed by
    // 0xFF. The FPGA section is complete too, so its missing work file is the extraction's choice
    // and not a fault of the package.
    SimBytes Package() const {
        // The second processor's check byte in lower case, as some packages write it.
        return LfText("an older image nobody reads") + Marker("StartThirdFWFile") + HeaderAndImage("KEDOTALP", "2.20", main) +
               Marker("StartSecondFWFile") + HeaderBlock("TALP_HW2", "2.05", LowerHex(LfTestSecondCheck(second))) + second +
               Marker("StartLanguagesFiles") + language0 + language1 + LfText("\n") + Marker("StartMPEGFile3C") +
               mpegHeader + mpeg + Marker("StartMPEG4PALVEKFile7f") + ImageHeader(30, 0x0A0B0C0D) + mpeg4a +
               Marker("StartMPEG4PELDANFileA0") + ImageHeader(20, 0x11121314) + mpeg4b + Marker("StartFPGAFile11") +
               ImageHeader(50, 0) + Pattern(50, 7) + Marker("StartOFDMFile22") + ofdmHeader + ofdm +
               Marker("StartMEMPLANFiles") + memoryPlan0 + memoryPlan1 + kFF;
    }
};

TEST(LfFirmwarePackage, EverySectionGoesToItsWorkFileByteForByte) {
    // Model 43 takes the third section from revision 220 on, so the header and image behind
    // StartThirdFWFile are the ones expected here.
    PackageBench b(43, 220);
    const FullPackage p;

    ASSERT_EQ(b.Extract(p.Package()), TRUE);

    // The work file has one byte more than the image: 300 bytes and the closing 0xFF. The size
    // kept in m_package stays 300.
    EXPECT_EQ(b.File("fw.hex"), p.main + kFF);
    EXPECT_EQ(b.File("fwCortex.hex"), p.second + kFF);
    EXPECT_EQ(b.File("lingua0.dat"), p.language0);
    EXPECT_EQ(b.File("lingua1.dat"), p.language1);
    // Two entries give two files; the line feed behind them must not be read as the head of a
    // third.
    EXPECT_EQ(b.File("lingua2.dat"), std::nullopt);
    // The first decoder image keeps its 256-byte header in the work file, as the OFDM image does,
    // while the two MPEG4 files hold the bare image.
    EXPECT_EQ(b.File("mpeg.hex"), p.mpegHeader + p.mpeg);
    EXPECT_EQ(b.File("mpeg4Palvek.hex"), p.mpeg4a);
    EXPECT_EQ(b.File("mpeg4Peldan.hex"), p.mpeg4b);
    EXPECT_EQ(b.File("fpga.hex"), std::nullopt);  // not with decoder images
    EXPECT_EQ(b.File("ofdm.hex"), p.ofdmHeader + p.ofdm);
    // Both entries go to the same file, so only the last one is left in it.
    EXPECT_EQ(b.File("memplan.vnp"), p.memoryPlan1);
    EXPECT_TRUE(b.boxes.Texts().empty());
}

TEST(LfFirmwarePackage, EverySectionLeavesItsSizesCountsAndCheckBytes) {
    PackageBench b(43, 220);
    ASSERT_EQ(b.Extract(FullPackage().Package()), TRUE);
    const CInstrument_ZV38& in = *b.instrument;

    EXPECT_EQ(in.m_package.mainBytes, 300u);
    EXPECT_EQ(in.m_package.secondBytes, 200u);
    EXPECT_EQ(in.m_byLanguageFileCount, 2);
    // Each entry counts n + 12 without its 4-byte head: 17 + 15 = 32, although the two work files
    // hold 40 bytes together.
    EXPECT_EQ(in.m_dwLanguageByteTotal, (5u + 12) + (3u + 12));
    // The size includes the 256-byte header, in step with what mpeg.hex holds. The MPEG4 sizes
    // below are the bare 30 and 20, since their header is not written.
    EXPECT_EQ(in.m_package.mpegSize, 40u + 256);
    EXPECT_EQ(in.m_package.mpeg4Size[0], 30u);
    EXPECT_EQ(in.m_package.mpeg4Size[1], 20u);
    EXPECT_EQ(in.m_package.fpgaSize, 0u);
    EXPECT_EQ(in.m_package.ofdmSize, 60u + 256);
    // Adds up the n of both entries, 4 and 6, even though the work file holds only the second
    // entry.
    EXPECT_EQ(in.m_package.memoryPlanSize, 4u + 6);
    // Read from the two hex digits on the marker line, in either case: 3C here, and 7f for the
    // first MPEG4 image.
    EXPECT_EQ(in.m_package.mpegCheck, 0x3C);
    EXPECT_EQ(in.m_package.mpeg4Check[0], 0x7F);
    EXPECT_EQ(in.m_package.mpeg4Check[1], 0xA0);
    EXPECT_EQ(in.m_package.ofdmCheck, 0x22);
    EXPECT_EQ(in.m_package.mpegWord, 0x01020304u);
    EXPECT_EQ(in.m_package.mpeg4Word[0], 0x0A0B0C0Du);
    EXPECT_EQ(in.m_package.mpeg4Word[1], 0x11121314u);
    EXPECT_EQ(in.m_dwExternalFlashStart, 0u);
    // The sum of what goes behind the main and second images: languages 32, MPEG 296, MPEG4 30 and
    // 20, OFDM 316 and memory plans 10, together 704. The skipped FPGA image adds nothing.
    EXPECT_EQ(in.m_dwExternalFlashEnd, 32u + 296 + 30 + 20 + 316 + 10);
    EXPECT_EQ(in.m_dwExternalEraseDivisor, 2560u);
    // Integer division gives 0, because an image of 300 bytes does not fill one record of 1029.
    EXPECT_EQ(in.m_dwProgramDataPages, 300u / 1029);
    EXPECT_EQ(in.m_wMapPageCount, 256);

    // The main header stays; the second processor's has its own record.
    EXPECT_EQ(in.m_bHasFirmwareHeader, 1);
    EXPECT_STREQ(in.m_firmwareHeader.modelTag, "KEDOTALP");
    EXPECT_EQ(in.m_firmwareHeader.versionMajor, 2);
    // The digits behind the point are read as a number, so "2.20" gives 20 and the second
    // processor's "2.05" gives 5.
    EXPECT_EQ(in.m_firmwareHeader.versionMinor, 20);
    EXPECT_EQ(in.m_firmwareHeader.checksum, LfTestMainCheck(FullPackage().main));
    EXPECT_STREQ(in.m_package.secondHeader.modelTag, "TALP_HW2");
    EXPECT_EQ(in.m_package.secondHeader.versionMajor, 2);
    EXPECT_EQ(in.m_package.secondHeader.versionMinor, 5);
    // The package carries these two digits in lower case, so this also checks that a to f are read
    // as hex.
    EXPECT_EQ(in.m_package.secondHeader.checksum, LfTestSecondCheck(FullPackage().second));
    // The pointer has to be cleared when the extraction ends, after success as here and after a
    // refusal as in the refusal cases.
    EXPECT_EQ(in.m_pUpgradeProgress, nullptr);
}

TEST(LfFirmwarePackage, WithoutDecoderImagesTheFpgaImageIsExtracted) {
    PackageBench b(59);
    const SimBytes main = Pattern(100, 9);
    const SimBytes fpgaHeader = ImageHeader(50, 0);
    const SimBytes fpga = Pattern(50, 10);
    // No decoder section is present, which is what lets the FPGA image through. Its marker also
    // ends the legacy main image, and the OFDM image runs exactly to the end of the file without a
    // closing byte.
    const SimBytes package = HeaderAndImage("VYMIV", "1.00", main) + Marker("StartFPGAFile1b") + fpgaHeader + fpga +
                             Marker("StartOFDMFile22") + ImageHeader(10, 0) + Pattern(10, 11);

    ASSERT_EQ(b.Extract(package), TRUE);

    EXPECT_EQ(b.File("fw.hex"), main + kFF);
    EXPECT_EQ(b.File("fpga.hex"), fpgaHeader + fpga);
    EXPECT_EQ(b.File("ofdm.hex"), ImageHeader(10, 0) + Pattern(10, 11));
    EXPECT_EQ(b.instrument->m_package.fpgaCheck, 0x1B);
    EXPECT_EQ(b.instrument->m_package.fpgaSize, 50u + 256);
    EXPECT_EQ(b.File("fwCortex.hex"), std::nullopt);  // no second section
}

// A user's files and links under the work files' names in the documents folder stay as they
// are through an extraction and a refusal: the work files live elsewhere.
TEST(LfFirmwarePackage, TheUsersFilesAndLinksUnderTheWorkFilesNamesAreNeverTouched) {
    const SimBytes whole = HeaderAndImage("VYMIV", "1.00", Pattern(100, 9)) + Marker("StartFPGAFile1b") +
                           ImageHeader(50, 0) + Pattern(50, 10) + Marker("StartOFDMFile22") + ImageHeader(10, 0) +
                           Pattern(10, 11);
    // The FPGA header announces 50 bytes and only 20 follow, so the extraction stops after the
    // main image has already been found.
    const SimBytes cut = HeaderAndImage("VYMIV", "1.00", Pattern(100, 9)) + Marker("StartFPGAFile1b") +
                         ImageHeader(50, 0) + Pattern(20, 10);
    // The list goes beyond the sections in these packages. A name the package would not write can
    // still be hit by the deletion of old work files, and that must not reach the user's files
    // either.
    const std::vector<std::string> names = {lfwork::kMainImage, lfwork::kSecondImage, lfwork::kMpegImage,
                                            lfwork::kMpeg4FirstImage, lfwork::kMpeg4SecondImage, lfwork::kFpgaImage,
                                            lfwork::kOfdmImage, lfwork::kMemoryPlans, lfwork::LanguageName(0),
                                            lfwork::LanguageName(1)};
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "whole");
        PackageBench b(59);
        // Set up before the extraction, so that the files and links are already in place when old
        // work files are deleted and new ones written.
        const CUsersFilesUnderNames users(b.folder.Path(), names, b.packageFolder.File("precious.txt"));
        {
            // As the upgrade command holds it: the work folder goes when the upgrade ends.
            CUpgradeWorkScope upgrade;
            EXPECT_EQ(b.Extract(refused ? cut : whole), refused ? FALSE : TRUE);
        }
        // Asked only after the inner block has closed, because the work folder exists as long as
        // the scope object does.
        EXPECT_TRUE(UpgradeWorkFolderPath().IsEmpty());
        EXPECT_TRUE(users.Changed().empty()) << ::testing::PrintToString(users.Changed());
    }
}

// The decoder images are the one place where the format lets data end early: at the next
// edition's marker, the file then closed by 0xFF.
TEST(LfFirmwarePackage, DecoderImagesCutByTheNextEditionsMarkerEndWithFF) {
    PackageBench b(37);
    const SimBytes mpegHeader = ImageHeader(100, 0);
    // The first header promises 100 bytes and 40 follow, the second 90 and 30 follow, and each is
    // cut by the next marker. The last image has its full 20, since no further edition's marker
    // comes behind it; the refusal Mpeg4SecondEditionCut shows the same place one byte short.
    const SimBytes package = HeaderAndImage("ZV38", "1.00", Pattern(10, 1)) + Marker("StartMPEGFile00") + mpegHeader +
                             Pattern(40, 2) + Marker("StartMPEG4PALVEKFile00") + ImageHeader(90, 0) + Pattern(30, 3) +
                             Marker("StartMPEG4PELDANFile00") + ImageHeader(20, 0) + Pattern(20, 4);

    ASSERT_EQ(b.Extract(package), TRUE);

    EXPECT_EQ(b.File("mpeg.hex"), mpegHeader + Pattern(40, 2) + kFF);
    EXPECT_EQ(b.File("mpeg4Palvek.hex"), Pattern(30, 3) + kFF);
    // A complete image gets no 0xFF; the byte is added only where the data ended early.
    EXPECT_EQ(b.File("mpeg4Peldan.hex"), Pattern(20, 4));
    // Sizes follow the header and not the bytes found: 100 + 256 = 356, although mpeg.hex holds
    // 256 + 40 + 1 = 297.
    EXPECT_EQ(b.instrument->m_package.mpegSize, 356u);
    EXPECT_EQ(b.instrument->m_package.mpeg4Size[0], 90u);
    EXPECT_EQ(b.instrument->m_package.mpeg4Size[1], 20u);
}

// ---- Which section holds the main image ------------------------------------------------------

struct MainSectionCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores only.
    const char* name;
    int model;
    WORD revision;
    BYTE bootMajor;
    const char* tag;
    // True when the image behind StartThirdFWFile is expected, false for the legacy image at the
    // start of the package.
    bool third;
};

// GoogleTest finds this by the type's namespace, so it has to stay in the same one. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const MainSectionCase& c, std::ostream* os) { *os << c.name; }

// Rows stand on both sides of each limit: 219 and 220 for model 43, 102 and 103 for model 37. The
// boot loader version counts only when the revision is 0. Model 63 shows it: with revision 500 it
// stays with the legacy section in spite of boot loader 2, and with revision 0 the same boot
// loader selects the third.
const MainSectionCase kMainSections[] = {
    {"Model43Revision219TakesTheLegacySection", 43, 219, 1, "KEDOTALP", false},
    {"Model43Revision220", 43, 220, 1, "KEDOTALP", true},
    {"Model49Revision219", 49, 219, 1, "PRELKNVO", false},
    {"Model37Revision103", 37, 103, 1, "ZV38", true},
    {"Model37Revision102", 37, 102, 1, "ZV38", false},
    {"Model42Revision103", 42, 103, 1, "JVR8", true},
    {"Model1001Revision103", 1001, 103, 1, "JVR2", true},
    {"VyLineWithARevisionStaysLegacy", 63, 500, 2, "VYBELTIS", false},
    {"NoRevisionAndBootLoader2", 63, 0, 2, "VYBELTIS", true},
    {"NoRevisionAndBootLoader1", 37, 0, 1, "ZV38", false},
};

class LfMainSectionTest : public ::testing::TestWithParam<MainSectionCase> {};

TEST_P(LfMainSectionTest, ChosenByRevisionOrBootLoader) {
    const MainSectionCase& c = GetParam();
    PackageBench b(c.model, c.revision, c.bootMajor);
    // 70 bytes against 90, with different seeds, so fw.hex alone tells which section was taken.
    // The versions 1.00 and 2.00 do the same for the header.
    const SimBytes legacy = Pattern(70, 1);
    const SimBytes third = Pattern(90, 2);
    const SimBytes package = HeaderAndImage(c.tag, "1.00", legacy) + Marker("StartThirdFWFile") +
                             HeaderAndImage(c.tag, "2.00", third);

    ASSERT_EQ(b.Extract(package), TRUE);

    // The legacy image ends where the third section's marker begins.
    EXPECT_EQ(b.File("fw.hex"), (c.third ? third : legacy) + kFF);
    // The header kept has to come from the same section as the image; a version 1 beside the third
    // image would mean the two were mixed.
    EXPECT_EQ(b.instrument->m_firmwareHeader.versionMajor, c.third ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfMainSectionTest, ::testing::ValuesIn(kMainSections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfFirmwarePackage, LegacyImageIsEverythingAfterTheHeaderBlock) {
    PackageBench b(37);
    const SimBytes body = Pattern(500, 4);
    // No marker follows, so the image runs to the end of the file. The check byte is written in
    // lower case here, which the main header has to accept as the second processor's does.
    ASSERT_EQ(b.Extract(HeaderBlock("ZV38", "1.05", LowerHex(LfTestMainCheck(body))) + body), TRUE);
    EXPECT_EQ(b.File("fw.hex"), body + kFF);
    EXPECT_EQ(b.instrument->m_firmwareHeader.versionMajor, 1);
    EXPECT_EQ(b.instrument->m_firmwareHeader.versionMinor, 5);
    EXPECT_EQ(b.instrument->m_firmwareHeader.checksum, LfTestMainCheck(body));
}

struct RecordCountCase {
    int model;
    const char* tag;
    size_t imageBytes;
    // Whole records only; a remainder is not counted.
    DWORD records;
};

void PrintTo(const RecordCountCase& c, std::ostream* os) { *os << c.model << " " << c.imageBytes; }

// The record is 2053 bytes for model 37, 1029 for model 44 and 261 for model 63. One byte short of
// ten records gives 9, and 1029 * 3 + 1028 = 4115 bytes are still 3 records, so the division
// rounds down right up to the next full record.
const RecordCountCase kRecordCounts[] = {
    {37, "ZV38", 2053 * 10, 10},
    {37, "ZV38", 2053 * 10 - 1, 9},
    {44, "UXELSVRA", 1029 * 3 + 1028, 3},
    {63, "VYBELTIS", 261 * 7, 7},
};

class LfRecordCountTest : public ::testing::TestWithParam<RecordCountCase> {};

TEST_P(LfRecordCountTest, ImageBytesOverTheWholeBootRecord) {
    const RecordCountCase& c = GetParam();
    PackageBench b(c.model);
    ASSERT_EQ(b.Extract(HeaderAndImage(c.tag, "1.00", Pattern(c.imageBytes, 1))), TRUE);
    EXPECT_EQ(b.instrument->m_package.mainBytes, c.imageBytes);
    EXPECT_EQ(b.instrument->m_dwProgramDataPages, c.records);
}

// No naming function is given, so the cases are numbered, and the model and size from PrintTo tell
// them apart.
INSTANTIATE_TEST_SUITE_P(Models, LfRecordCountTest, ::testing::ValuesIn(kRecordCounts));

TEST(LfFirmwarePackage, LanguageFilesOfAnEarlierRunAreDeletedFirst) {
    PackageBench b(37);
    // The numbers have gaps on purpose: a deletion that stopped at the first missing file would
    // leave 3, 9, 42 and 99 behind. Number 0 is written again by this package, so its old text has
    // to be replaced.
    for (int i : {0, 3, 9, 42, 99}) std::ofstream(b.Path("lingua" + std::to_string(i) + ".dat")) << "old";
    // The three lengths cover an ordinary entry, one with n = 0 that still has its 12 bytes, and n
    // = 300, which is 01 2C and so needs both length bytes in the right order.
    const SimBytes entries = LanguageEntry(10, 1) + LanguageEntry(0, 2) + LanguageEntry(300, 3);
    ASSERT_EQ(b.Extract(HeaderAndImage("ZV38", "1.00", Pattern(20, 1)) + Marker("StartLanguagesFiles") + entries + kFF),
              TRUE);

    EXPECT_EQ(b.File("lingua0.dat"), LanguageEntry(10, 1));
    EXPECT_EQ(b.File("lingua1.dat"), LanguageEntry(0, 2));
    EXPECT_EQ(b.File("lingua2.dat"), LanguageEntry(300, 3));
    for (int i : {3, 9, 42, 99}) EXPECT_EQ(b.File("lingua" + std::to_string(i) + ".dat"), std::nullopt) << i;
    EXPECT_EQ(b.instrument->m_byLanguageFileCount, 3);
    EXPECT_EQ(b.instrument->m_dwLanguageByteTotal, 22u + 12 + 312);
}

TEST(LfFirmwarePackage, EachMemoryPlanEntryRewritesTheFile) {
    PackageBench b(37);
    const SimBytes package = HeaderAndImage("ZV38", "1.00", Pattern(20, 1)) + Marker("StartMEMPLANFiles") +
                          MemoryPlanEntry(8, 1) + MemoryPlanEntry(2, 2) + MemoryPlanEntry(5, 3) + kFF;
    ASSERT_EQ(b.Extract(package), TRUE);
    EXPECT_EQ(b.File("memplan.vnp"), MemoryPlanEntry(5, 3));
    // The sizes of all three entries are added, 8 + 2 + 5, while the file holds just the last one
    // with its 9 bytes.
    EXPECT_EQ(b.instrument->m_package.memoryPlanSize, 15u);
}

TEST(LfFirmwarePackage, LimitsThemselvesAreTaken) {
    {
        PackageBench b(43);
        // Each entry is 19982 + 16 = 19998 bytes, so three make 59994, and with 6 more the
        // language image is exactly 60000. One byte more is refused in
        // KedotalpLanguageImageOneOver60000.
        const SimBytes entries = LanguageEntry(19982, 1) + LanguageEntry(19982, 2) + LanguageEntry(19982, 3);
        EXPECT_EQ(b.Extract(HeaderAndImage("KEDOTALP", "1.00", Pattern(10, 1)) + Marker("StartLanguagesFiles") + entries + kFF),
                  TRUE);
        EXPECT_EQ(b.instrument->m_byLanguageFileCount, 3);
    }
    {
        PackageBench b(63);
        // The largest image model 63 takes, 6291454 bytes; the refusal table has the same package
        // with one byte more.
        EXPECT_EQ(b.Extract(HeaderAndImage("VYBELTIS", "1.00", Pattern(0x600000 - 2, 1))), TRUE);
        EXPECT_EQ(b.instrument->m_package.mainBytes, 0x600000u - 2);
    }
    {
        PackageBench b(37);
        EXPECT_EQ(b.Extract(HeaderAndImage("ZV38", "1.00", Pattern(0x300000, 1))), TRUE);
        EXPECT_EQ(b.instrument->m_package.mainBytes, 0x300000u);
    }
}

// ---- Without a header ------------------------------------------------------------------------

TEST(LfFirmwarePackage, WithoutAHeaderNoEarlierHeaderIsTakenAndTheImageStartsAtItsSection) {
    PackageBench b(43, 100);
    b.instrument->m_bHasFirmwareHeader = 1;  // from a package read before
    // With no header block in front, the image starts at byte 0 of the package and ends at the
    // second section's marker.
    const SimBytes body = Pattern(80, 5);
    const SimBytes package = body + Marker("StartSecondFWFile") + HeaderBlock("KEDOTALP", "1.00", "00") + Pattern(30, 6);

    ASSERT_EQ(b.Extract(package, 0), TRUE);

    // The flag set above has to be cleared, or the tag and version of the earlier package would
    // pass for this one's.
    EXPECT_EQ(b.instrument->m_bHasFirmwareHeader, 0);
    EXPECT_EQ(b.File("fw.hex"), body + kFF);
    // The file is made but holds nothing, not even the closing 0xFF, although the package has 30
    // bytes behind the second header. A missing file would read back as nullopt and fail here.
    EXPECT_EQ(b.File("fwCortex.hex"), SimBytes{});
    EXPECT_EQ(b.instrument->m_package.secondBytes, 0u);
}

// ---- Refusals ---------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int model;
    WORD revision;
    SimBytes package;
    // The whole text as shown, compared for equality, so a change of wording in the extraction has
    // to be made here too.
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A header and a main image of a few bytes, before the section that is wrong.
const SimBytes kZv38Header = HeaderAndImage("ZV38", "1.00", Pattern(16, 3));

constexpr const char* kNoImage =
    "Error in File Upgrade\nThe package holds no firmware image behind its header: the file may be cut. Nothing was sent.";

// The table has to stand below kFF and kZv38Header, since constants of one file are initialized in
// the order of their definition. Each row breaks one thing and leaves the parts before it
// readable, so the message belongs to that fault: the OFDM row announces 30 bytes and finds the
// next marker after 20, and the cut MPEG4 row has 29 of 30. Rows with revision 0 run with boot
// loader 1 and so use the legacy section.
const RefusalCase kRefusals[] = {
    {"Model49Revision220WithoutThirdSection", 49, 220, HeaderBlock("PRELKNVO", "1.00", "00") + Pattern(30, 1),
     "Error in Header File Upgrade"},
    {"HeaderLineMissing", 37, 0, LfText("ZV38\r\nSECOND\r\n1.00\r\nnone\r\n"), "Error in Header File Upgrade"},
    {"HeaderCheckByteNotHex", 37, 0, HeaderBlock("ZV38", "1.00", "0g") + Pattern(30, 1), "Error in Header File Upgrade"},
    // Five short lines, then the file ends: the image would start past its end.
    {"PackageEndsWithinItsHeaderBlock", 37, 0, LfText("ZV38\r\nSECOND\r\n1.00\r\nnone\r\nFF\r\n"),
     kNoImage},
    {"NoMainImage", 37, 0, HeaderAndImage("ZV38", "1.00", {}) + Marker("StartLanguagesFiles") + LanguageEntry(10, 1) + kFF,
     kNoImage},
    {"MpegCheckDigitNotHex", 37, 0, kZv38Header + Marker("StartMPEGFile3x") + ImageHeader(1, 0) + SimBytes{1},
     "Error in MPEG Header File Upgrade"},
    {"MpegHeaderCutShort", 37, 0, kZv38Header + Marker("StartMPEGFile30") + Pattern(100, 1),
     "Error in MPEG Header File Upgrade"},
    {"FpgaCheckDigitNotHex", 37, 0, kZv38Header + Marker("StartFPGAFile-1") + ImageHeader(1, 0) + SimBytes{1},
     "Error in FPGA Header File Upgrade"},
    {"OfdmCheckDigitNotHex", 37, 0, kZv38Header + Marker("StartOFDMFile 1") + ImageHeader(1, 0) + SimBytes{1},
     "Error in OFDM Header File Upgrade"},
    {"OfdmImageRunsIntoTheMemoryPlans", 37, 0,
     kZv38Header + Marker("StartOFDMFile00") + ImageHeader(30, 0) + Pattern(20, 1) + Marker("StartMEMPLANFiles") +
         MemoryPlanEntry(4, 1),
     "Error in OFDM Header File Upgrade"},
    {"Mpeg4SecondEditionCut", 37, 0, kZv38Header + Marker("StartMPEG4PELDANFile00") + ImageHeader(30, 0) + Pattern(29, 1),
     "Error in MPEG Header File Upgrade"},
    {"LanguageEntryHeadCutByTheFileEnd", 37, 0,
     kZv38Header + Marker("StartLanguagesFiles") + LanguageEntry(10, 1) + SimBytes{0x02, 0x01}, "Error in File Upgrade"},
    {"LanguageSectionCutAfterAnEntry", 37, 0, kZv38Header + Marker("StartLanguagesFiles") + LanguageEntry(10, 1),
     "Error in File Upgrade\nThe package ends inside its language section, without the byte that closes it: the file "
     "may be cut."},
    {"LanguageMarkerLastInTheFile", 37, 0, kZv38Header + Marker("StartLanguagesFiles"),
     "Error in File Upgrade\nThe package ends inside its language section, without the byte that closes it: the file "
     "may be cut."},
    {"MemoryPlansCutAfterAnEntry", 37, 0, kZv38Header + Marker("StartMEMPLANFiles") + MemoryPlanEntry(4, 1),
     "Error in File Upgrade\nThe package ends inside its memory plan section, without the byte that closes it: the "
     "file may be cut."},
    // No byte between the entries and the next marker: the last entry would lose its last byte.
    {"LanguageEntryTouchingTheNextMarker", 37, 0,
     kZv38Header + Marker("StartLanguagesFiles") + LanguageEntry(10, 1) + Marker("StartMEMPLANFiles") + kFF,
     "Error in File Upgrade"},
    {"MemoryPlanEntryHeadCutByTheFileEnd", 37, 0,
     kZv38Header + Marker("StartMEMPLANFiles") + MemoryPlanEntry(4, 1) + SimBytes{0x02, 0x01, 0x00}, "Error in File Upgrade"},
    // The KEDOTALP line's language sender holds 60,000 bytes: 6 and three entries of 19,998.
    {"KedotalpLanguageImageOneOver60000", 43, 0,
     HeaderAndImage("KEDOTALP", "1.00", Pattern(10, 1)) + Marker("StartLanguagesFiles") + LanguageEntry(19982, 1) +
         LanguageEntry(19982, 2) + LanguageEntry(19983, 3) + kFF,
     "Error in File Upgrade\nThe language image has 60001 bytes; the meter takes at most 60000."},
    // The second generation sends the record of the two end values as well: it must fit the 6 MiB.
    {"VyImageWhoseEndValuesPassTheFlash", 63, 0, HeaderAndImage("VYBELTIS", "1.00", Pattern(0x600000 - 1, 1)),
     "Error in File Upgrade\nThe firmware image has 6291455 bytes; the meter takes at most 6291454."},
};

class LfPackageRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LfPackageRefusalTest, ShownOnceAndTheExtractionFails) {
    const RefusalCase& c = GetParam();
    PackageBench b(c.model, c.revision);
    EXPECT_EQ(b.Extract(c.package), FALSE);
    // Comparing the whole list also proves the count: a second message, or none, fails as well.
    EXPECT_EQ(b.boxes.Texts(), std::vector<CString>{c.message});
    // Stops the test here if there is no box, because the next line reads the first element.
    ASSERT_EQ(b.boxes.Boxes().size(), 1u);
    EXPECT_EQ(b.boxes.Boxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(b.instrument->m_pUpgradeProgress, nullptr);
    // Nothing of a refused package is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(b.folder.Path())) << std::filesystem::directory_iterator(b.folder.Path())->path();
}

// The lambda names each test after its row, so a failure or a filter shows the refusal by name and
// not by number.
INSTANTIATE_TEST_SUITE_P(Packages, LfPackageRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfFirmwarePackage, SecondProcessorHeaderWithAForeignTagEndsTheExtraction) {
    PackageBench b(43, 220);
    // The third section is in order, with the tag that belongs to model 43, so the extraction gets
    // as far as the second processor's header. Only there does it meet VYMIV, the tag of model 59.
    const SimBytes package = Marker("StartThirdFWFile") + HeaderBlock("KEDOTALP", "2.20", "00") + Pattern(10, 1) +
                          Marker("StartSecondFWFile") + HeaderBlock("VYMIV", "2.05", "00") + Pattern(10, 2);

    EXPECT_EQ(b.Extract(package), FALSE);

    // The tag check's own refusal, and nothing after it.
    ASSERT_EQ(b.boxes.Texts().size(), 1u);
    // With position 0, rfind looks only at the start of the text, so this checks the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(std::string(b.boxes.Texts()[0].GetString()).rfind("Cannot download FW of", 0), 0u);
    EXPECT_EQ(b.File("fwCortex.hex"), std::nullopt);
}

// The path the file dialog gives is text like any other; the file layer takes it to the file
// system's UTF-8.
TEST(LfFirmwarePackage, PackageInAFolderNamedWithAccentsIsRead) {
    PackageBench b(37);
    const std::string folder = b.packageFolder.File("Firmware é € & <");
    std::filesystem::create_directories(folder);
    const SimBytes body = Pattern(300, 4);
    const SimBytes package = HeaderAndImage("ZV38", "1.00", body);
    // Written directly, because WritePackage knows only the bench's own path. The accented
    // literals are used as the file name's bytes, so this source has to be kept in UTF-8.
    std::ofstream(folder + "/zv38 é.vrn", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));

    // Converted explicitly from UTF-8, where the Extract helper passes its path as plain
    // characters.
    EXPECT_EQ(b.instrument->ExtractFirmwarePackage(CString::FromUtf8(folder + "/zv38 é.vrn"), 1), TRUE);

    EXPECT_TRUE(b.boxes.Texts().empty());
    EXPECT_EQ(b.File("fw.hex"), body + kFF);
}

TEST(LfFirmwarePackage, PackageThatCannotBeReadIsReported) {
    PackageBench b(37);
    // The name is never created in the package folder, so opening the package itself fails and the
    // short general message is due.
    EXPECT_EQ(b.instrument->ExtractFirmwarePackage(b.packageFolder.File("none.vrn").c_str(), 1), FALSE);
    EXPECT_EQ(b.boxes.Texts(), std::vector<CString>{"Error in File Upgrade"});
}

TEST(LfFirmwarePackage, WorkFileThatCannotBeMadeIsNamed) {
    // fpga.hex cannot be in this list: the full package has decoder images, so that file is not
    // written and its name could not cause the failure.
    for (const char* name : {"fw.hex", "fwCortex.hex", "lingua0.dat", "mpeg.hex", "ofdm.hex", "memplan.vnp"}) {
        PackageBench b(43, 220);
        // A folder of that name that deleting the old work files cannot take away.
        std::filesystem::create_directories(b.Path(name) + "/inside");
        EXPECT_EQ(b.Extract(FullPackage().Package()), FALSE) << name;
        // One message, from the first file that fails; the extraction must not go on to the
        // sections behind it.
        EXPECT_EQ(b.boxes.Texts(), std::vector<CString>{CString("Internal Error (File ") + name + " )"}) << name;
    }
}

TEST(LfFirmwarePackage, WorkFileThatCannotBeWrittenWholeIsNamed) {
    PackageBench b(37);
    // The package has 5040 bytes, more than the limit below, so it has to be written before the
    // limit is set.
    b.WritePackage(HeaderAndImage("ZV38", "1.00", Pattern(5000, 1)));
    {
        // An image of 5000 bytes cannot fit into 4096, so fw.hex can be opened but not completed.
        // The block ends the limit before the messages are compared.
        FileSizeLimit limit(4096);
        EXPECT_EQ(b.instrument->ExtractFirmwarePackage(b.packagePath.c_str(), 1), FALSE);
    }
    EXPECT_EQ(b.boxes.Texts(), std::vector<CString>{"Internal Error (File fw.hex )"});
}

// ---- The marker search -----------------------------------------------------------------------

struct MarkerCase {
    const char* name;
    const char* marker;
    std::string file;
    // The position just behind the line feed of the marker's line, or the end of the file when
    // that line has none. 0 means not found, which cannot be mistaken for a hit because a found
    // marker gives at least its own length.
    DWORD offset;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

// Counted through for the first row: 4 bytes for "abc" and its line feed, 13 for the marker, 2
// check digits and 2 for the line end make 21. In the second row the first line alone is 13 + 2 +
// 2 = 17. The row without a line feed gives 2 + 17 = 19, the size of the file.
const MarkerCase kMarkers[] = {
    {"JustAfterTheLineFeedOfItsLine", "StartOFDMFile", "abc\nStartOFDMFile1F\r\nrest", 21},
    {"FirstOccurrence", "StartFPGAFile", "StartFPGAFile00\r\nStartFPGAFile11\r\n", 17},
    {"LastLineWithoutLineFeed", "StartMEMPLANFiles", "xyStartMEMPLANFiles", 19},
    {"Absent", "StartOFDMFile", "StartOFDMFil\r\n", 0},
    // The file is read in parts: a marker across the end of one, its line ending in a later one.
    {"AcrossTheReadsOfALargeFile", "StartOFDMFile", std::string(65530, 'x') + "StartOFDMFile" + std::string(70000, '-') + "\n",
     65530 + 13 + 70000 + 1},
};

class LfFindSectionMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LfFindSectionMarkerTest, ScansTheWholeFileFromItsStart) {
    const MarkerCase& c = GetParam();
    PackageBench b(37);
    std::ofstream(b.packagePath, std::ios::binary) << c.file;
    CFile file;
    ASSERT_TRUE(file.Open(b.packagePath.c_str(), CFile::modeRead | CFile::typeBinary));
    // The position is moved on purpose, to show that the search goes back to the start by itself.
    // From byte 3 the FirstOccurrence row would miss the marker at 0 and give 34 instead of 17.
    file.Seek(3, CFile::begin);
    EXPECT_EQ(b.instrument->FindSectionMarker(&file, c.marker, static_cast<int>(std::strlen(c.marker))), c.offset);
}

INSTANTIATE_TEST_SUITE_P(Files, LfFindSectionMarkerTest, ::testing::ValuesIn(kMarkers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
