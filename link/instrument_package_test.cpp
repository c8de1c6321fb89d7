#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/firmware_package.h"
#include "firmware/intel_hex_image.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/file.h"
#include "platform/base/test_support.h"
#include "platform/base/upgrade_work_folder.h"
#include "testing/file_size_limit.h"
#include "testing/scripted_messagebox.h"
#include "testing/upgrade_work_runtime.h"

namespace {

namespace fs = std::filesystem;
using basetest::TempFolder;

constexpr UINT kExclamation = MB_OK | MB_ICONEXCLAMATION;

// A meter of the older serial models: pages of 16 bytes, a processor image of 0x40 bytes and an
// external image from 0x8000 to 0x8040.
class CPackageMeter : public CInstrument {
public:
    explicit CPackageMeter(int model) {
        m_nModelCode = model;
        m_wFlashPageSize = 16;
        m_dwInternalFlashSize = 0x40;
        m_dwExternalFlashStart = 0x8000;
        m_dwExternalFlashEnd = 0x8040;
    }
    int SendHomeKey() override { return 1; }
    int SendKey(BYTE) override { return 1; }
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
};

// A scratch folder holding the packages and, inside it, the documents folder that the
// application state names; the upgrade's work folder is made under a runtime folder of its own.
class Folders {
public:
    Folders() {
        m_documents = m_root.File("Documents");
        fs::create_directory(m_documents);
        m_app.m_strDocumentsFolder = m_documents.c_str();
    }
    CString Package(const std::string& bytes, const std::string& name = "package.mot") const {
        std::ofstream(m_root.File(name), std::ios::binary) << bytes;
        return m_root.File(name).c_str();
    }
    std::string Document(const std::string& name) const { return m_documents + "/" + name; }
    // A work file of the upgrade.
    static std::string Work(const std::string& name) { return CUpgradeWorkRuntime::Work(name).string(); }
    static bool Has(const std::string& name) { return CUpgradeWorkRuntime::HasWork(name); }
    static std::string Read(const std::string& name) { return ReadWhole(Work(name)); }
    static std::string ReadWhole(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Everything in the scratch folder outside the documents folder.
    std::set<std::string> Outside() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_root.Path())) {
            const std::string path = entry.path().string();
            if (path.rfind(m_documents + "/", 0) != 0) names.insert(entry.path().filename().string());
        }
        return names;
    }
    const std::string& Root() const { return m_root.Path(); }
    CAppState& App() { return m_app; }
    bool WorkFolderLeft() const { return m_work.WorkFolderLeft(); }
    const fs::path& Runtime() const { return m_work.Runtime(); }

private:
    CUpgradeWorkRuntime m_work;
    TempFolder m_root;
    std::string m_documents;
    CAppState m_app;
};

std::string Fs(int count) { return std::string(static_cast<size_t>(count), 'F'); }

// Four bytes at 0x10, eight at 0x38 that end with the processor image, two at the external
// address 0x8020; the data records' checksums are DE, A0 and 5A.
const std::string kRecords =
    "S00600004844521B\r\n"
    "S107001001020304DE\r\n"
    "S10B0038A0A1A2A3A4A5A6A7A0\r\n"
    "S20600802055AA5A\r\n"
    "S9030000FC\r\n";

// 0xFF − (0xDE + 0xA0 + 0x5A) mod 256 = 0x27.
std::string Header(const std::string& tag, const std::string& value, const std::string& checksum) {
    std::string line1 = tag + std::string(8 - tag.size(), ' ');
    return line1 + "\r\nSECOND  \r\n1.05\r\n" + value + "\r\n" + checksum + "\r\n";
}

// The refusal of a record that does not lie wholly inside one flash area.
std::string OutsideTheFlash(int line, uint32_t first, uint32_t last) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Error in Memory Range Upgrade File\nLine %d: the record's bytes 0x%08X to 0x%08X do not lie inside "
                  "one flash area of the meter.",
                  line, first, last);
    return text;
}

std::string ExpectedMemoryMap() {
    std::string image(0x80, '\xFF');
    image.replace(0x10, 4, "\x01\x02\x03\x04");
    image.replace(0x38, 8, "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7");
    image.replace(0x60, 2, "\x55\xAA");
    return image;
}

const std::string kExpectedProgramMap = "P00000000" + Fs(32) + "\r\n" +
                                        "P0000001001020304" + Fs(24) + "\r\n" +
                                        "P00000020" + Fs(32) + "\r\n" +
                                        "P00000030" + Fs(16) + "A0A1A2A3A4A5A6A7\r\n" +
                                        "XoraTlend";
const std::string kExpectedProgExtMap = "P00008000" + Fs(32) + "\r\n" +
                                        "P00008010" + Fs(32) + "\r\n" +
                                        "P0000802055AA" + Fs(28) + "\r\n" +
                                        "XoraTlend";

TEST(FirmwarePackage, AHeaderlessPackageBecomesTheMemoryImageAndItsPageMaps) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords), 0), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(folders.Read("Memory.map"), ExpectedMemoryMap());
    EXPECT_EQ(folders.Read("Program.map"), kExpectedProgramMap);
    EXPECT_EQ(folders.Read("Prog_ext.map"), kExpectedProgExtMap);
    EXPECT_EQ(meter.m_wMapPageCount, 7);
    EXPECT_EQ(meter.m_wProgramPageCount, 4);
    EXPECT_EQ(meter.m_dwProgramDataPages, 2u) << "erased pages are in the map but not counted";
    EXPECT_EQ(meter.m_dwExternalDataPages, 1u);
    EXPECT_EQ(meter.m_bHasFirmwareHeader, 0);
    EXPECT_EQ(meter.m_strNidVersionA, "0.0");
    EXPECT_EQ(meter.m_bNidPresent, 0);
    EXPECT_FALSE(folders.Has("NID_Hex.map"));
    EXPECT_EQ(meter.m_nCableModemSize, 0);
}

// srec_cat's image of the same records: the processor part, then the external part moved down
// to follow it, each filled with 0xFF.
TEST(FirmwarePackage, TheMemoryImageIsWhatSrecCatMakesOfThePackage) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    const CString package = folders.Package(kRecords);
    ASSERT_EQ(meter.ExtractFirmwarePackage(package, 0), 1);
    const std::string reference = folders.Root() + "/reference.bin";
    const std::string command = "srec_cat " + std::string(package) + " -crop 0 0x40 -fill 0xFF 0 0x40 " +
                                std::string(package) + " -crop 0x8000 0x8040 -offset -0x7FC0 -fill 0xFF 0x40 0x80" +
                                " -o " + reference + " -binary 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(reference, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(folders.Read("Memory.map"), content.str());
}

TEST(FirmwarePackage, TheHeaderChecksumMustBeTheComplementOfTheRecordChecksums) {
    const struct {
        const char* checksum;
        bool accepted;
    } cases[] = {{"27", true}, {"28", false}, {"26", false}};
    for (const auto& c : cases) {
        Folders folders;
        CScriptedMessageBox boxes;
        CPackageMeter meter(6);
        const CString package = folders.Package(Header("ZK4J", "0x008000", c.checksum) + kRecords, "package.vrn");
        EXPECT_EQ(meter.ExtractFirmwarePackage(package, 1), c.accepted ? 1 : 0) << c.checksum;
        EXPECT_EQ(meter.m_bHasFirmwareHeader, 1);
        EXPECT_STREQ(meter.m_firmwareHeader.modelTag, "ZK4J    ");
        EXPECT_EQ(meter.m_firmwareHeader.versionMinor, 5);
        if (c.accepted) {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(folders.Read("Memory.map"), ExpectedMemoryMap()) << "the body starts after the 40-byte header";
            EXPECT_EQ(folders.Read("Program.map"), kExpectedProgramMap);
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.checksum;
            EXPECT_EQ(boxes.Boxes()[0].text, "Error in Checksum Upgrade File");
            EXPECT_EQ(boxes.Boxes()[0].type, kExclamation);
        }
    }
}

// A header that says the model has no external image: a record for one contradicts it and
// refuses the package (dropped, the flash would lack what the package holds); without such a
// record the package is read.
TEST(FirmwarePackage, AHeaderWithoutValueRefusesARecordForTheExternalFlash) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(6);
    // Blanks keep the header at its 40 bytes, where the body starts.
    const CString package = folders.Package(Header("ZK4J", "  NONE  ", "27") + kRecords, "package.vrn");
    EXPECT_EQ(meter.ExtractFirmwarePackage(package, 1), 0);
    // The header's five lines, the S0 and two S1 records before it.
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{OutsideTheFlash(9, 0x8020, 0x8021).c_str()});
    EXPECT_FALSE(folders.Has("Program.map"));

    boxes.Clear();
    std::string internalOnly = kRecords;
    internalOnly.erase(internalOnly.find("S206"), std::string("S20600802055AA5A\r\n").size());
    // 0xFF − (0xDE + 0xA0) mod 256 = 0x81.
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(Header("ZK4J", "  NONE  ", "81") + internalOnly, "inner.vrn"), 1), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(meter.m_dwExternalFlashStart, 0u);
    EXPECT_EQ(meter.m_dwExternalFlashEnd, 0u);
    EXPECT_EQ(folders.Read("Memory.map"), ExpectedMemoryMap().substr(0, 0x40));
    EXPECT_EQ(folders.Read("Program.map"), kExpectedProgramMap);
    EXPECT_EQ(folders.Read("Prog_ext.map"), "XoraTlend");
    EXPECT_EQ(meter.m_dwExternalDataPages, 0u);
}

// What one package's header says of the external flash holds for that package only: after a
// package whose header says "none", the same meter takes the next package's external records
// (and the page senders see the model's external flash again).
TEST(FirmwarePackage, AHeaderSayingNoneHoldsForItsOwnPackageOnly) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(6);
    std::string internalOnly = kRecords;
    internalOnly.erase(internalOnly.find("S206"), std::string("S20600802055AA5A\r\n").size());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(Header("ZK4J", "  none  ", "81") + internalOnly, "none.vrn"), 1), 1);
        EXPECT_EQ(meter.m_dwExternalFlashEnd, 0u);
        ASSERT_EQ(meter.CheckFirmwarePackage(folders.Package(Header("ZK4J", "0x008000", "27") + kRecords, "good.vrn"), 1), TRUE);
        ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(Header("ZK4J", "0x008000", "27") + kRecords, "good.vrn"), 1), 1);
        EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts()[0].str();
        EXPECT_EQ(meter.m_dwExternalFlashStart, 0x8000u);
        EXPECT_EQ(meter.m_dwExternalFlashEnd, 0x8040u);
        EXPECT_EQ(folders.Read("Memory.map"), ExpectedMemoryMap());
        EXPECT_EQ(folders.Read("Prog_ext.map"), kExpectedProgExtMap);
        EXPECT_EQ(meter.m_dwExternalDataPages, 1u);
    }
    // Nor does a headered package's header outlive it: a plain S-record file that follows has none.
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords), 0), 1);
    EXPECT_EQ(meter.m_bHasFirmwareHeader, 0);
    EXPECT_STREQ(meter.m_firmwareHeader.modelTag, "");
}

// Accepted as srec_cat accepts them: a second record giving bytes the values they already
// have, and an S8 end record (the end of a file of S2 records).
TEST(FirmwarePackage, ARepeatedValueAndAnS8EndAreAccepted) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    meter.m_dwExternalFlashStart = meter.m_dwExternalFlashEnd = 0;
    for (const char* package : {"S107001001020304DE\r\nS10500120304E1\r\nS9030000FC\r\n",
                                "S107001001020304DE\r\nS804000000FB\r\n"}) {
        SCOPED_TRACE(package);
        ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(package), 0), 1);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(folders.Read("Memory.map").substr(0x10, 4), "\x01\x02\x03\x04");
        EXPECT_EQ(meter.m_dwProgramDataPages, 1u);
    }
}

// A ".vrn" whose package checksum still matches (the line's checksum byte was left as it was)
// but whose data byte changed: the line's own checksum finds it, before any work file.
TEST(FirmwarePackage, AFlippedDataByteInAHeaderedPackageIsFoundByItsLine) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(6);
    std::string records = kRecords;
    records.replace(records.find("A0A1A2"), 6, "A0F1A2");
    const CString package = folders.Package(Header("ZK4J", "0x008000", "27") + records, "package.vrn");
    EXPECT_EQ(meter.ExtractFirmwarePackage(package, 1), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Error in File Upgrade\nLine 8: the record's checksum does not match its bytes."});
    EXPECT_EQ(folders.Has("Memory.map") ? folders.Read("Memory.map") : "", "") << "no image was made";
    EXPECT_FALSE(folders.Has("Program.map"));
}

// A file larger than any meter's package is refused once its header and tag were read, before
// its body is: the message names the limit, and no work file is made. (The file is sparse: it
// costs no disk.)
TEST(FirmwarePackage, AFileLargerThanAnyPackageIsRefusedUnreadNamingTheLimit) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(6);
    const CString package = folders.Package(Header("ZK4J", "0x008000", "27") + kRecords, "huge.vrn");
    const uint64_t size = kLargestFirmwarePackage + 1;
    fs::resize_file(AfxOsPath(package), size);
    EXPECT_EQ(meter.ExtractFirmwarePackage(package, 1), 0);
    EXPECT_EQ(boxes.Texts(),
              std::vector<CString>{"Error in File Upgrade\nThe file is 67108865 bytes long; no meter takes a firmware "
                                   "package larger than 67108864 bytes (64 MB)."});
    EXPECT_EQ(boxes.Boxes()[0].type, kExclamation);
    EXPECT_STREQ(meter.m_firmwareHeader.modelTag, "ZK4J    ") << "the header was read first";
    EXPECT_FALSE(folders.Has("Memory.map"));

    // A package of exactly the limit is read: blank lines follow its end record to the limit.
    boxes.Clear();
    const std::string whole = Header("ZK4J", "0x008000", "27") + kRecords;
    std::ofstream(AfxOsPath(package), std::ios::binary) << whole << std::string(kLargestFirmwarePackage - whole.size(), '\n');
    ASSERT_EQ(fs::file_size(AfxOsPath(package)), kLargestFirmwarePackage);
    EXPECT_EQ(meter.ExtractFirmwarePackage(package, 1), 1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(folders.Read("Program.map"), kExpectedProgramMap);
}

// A record whose tail runs past the processor image is refused whole, as one that starts
// outside: its head alone would leave the meter without the bytes the package gives. One that
// ends with the image is read.
TEST(FirmwarePackage, ARecordRunningPastTheProcessorImageIsRefusedWhole) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    meter.m_wFlashPageSize = 8;
    meter.m_dwInternalFlashSize = 0x1008;
    meter.m_dwExternalFlashStart = meter.m_dwExternalFlashEnd = 0;
    // Sixteen bytes 00 to 0F at 0x1000.
    EXPECT_EQ(meter.ExtractFirmwarePackage(folders.Package("S1131000000102030405060708090A0B0C0D0E0F64\r\nS9030000FC\r\n"), 0), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{OutsideTheFlash(1, 0x1000, 0x100F).c_str()});
    EXPECT_FALSE(folders.Has("Program.map"));

    boxes.Clear();
    // Eight bytes 00 to 07 at 0x1000.
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package("S10B10000001020304050607C8\r\nS9030000FC\r\n"), 0), 1);
    EXPECT_TRUE(boxes.Texts().empty());
    std::string image(0x1008, '\xFF');
    image.replace(0x1000, 8, std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    EXPECT_EQ(folders.Read("Memory.map"), image);
    const std::string program = folders.Read("Program.map");
    EXPECT_EQ(meter.m_wProgramPageCount, 0x201);
    EXPECT_EQ(meter.m_dwProgramDataPages, 1u);
    ASSERT_GE(program.size(), 2 * (9 + 16 + 2) + 9u);
    EXPECT_EQ(program.substr(program.size() - 36), "P000010000001020304050607\r\nXoraTlend");
}

// Packages that must not become work files: each ends with its message, writes nothing outside
// the documents folder and never the cable-modem image.
struct InstrumentPackageHostileCase {
    const char* name;
    int model;
    std::string package;
    std::string message;
    UINT type;
};

std::ostream& operator<<(std::ostream& os, const InstrumentPackageHostileCase& c) { return os << c.name; }

// The cable-modem block: size at bytes 1-4, the name field at 13-62, the image from 256 on.
std::string CableModemBlock(uint32_t size, const std::string& nameField, const std::string& image) {
    std::string block(256, '\0');
    for (int i = 0; i < 4; ++i) block[1 + i] = static_cast<char>(size >> (24 - 8 * i));
    block.replace(13, nameField.size(), nameField);
    return block + image;
}

std::string CableModemPackage(const std::string& markerLine, const std::string& block) {
    return kRecords + markerLine + "\r\n" + block;
}

const std::string kCmName = std::string("cm.bin") + '\0';
constexpr const char* kNothingToProgram =
    "Error in File Upgrade\nThe file holds no data for the meter's flash: there is nothing to program.";
constexpr const char* kNoEndRecord =
    "Error in File Upgrade\nThe file has no end record (S7, S8 or S9): the file may be cut.";
constexpr const char* kCountWrong = "Error in File Upgrade\nLine 1: the record's count does not match its length or its type.";

std::string RecordsAfterTheEnd(int line) {
    return "Error in File Upgrade\nLine " + std::to_string(line) +
           ": records or text follow the end record: the end record must be the last.";
}


class HostilePackages : public testing::TestWithParam<InstrumentPackageHostileCase> {};

TEST_P(HostilePackages, AreRefusedWithTheirMessage) {
    const InstrumentPackageHostileCase& c = GetParam();
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(c.model);
    EXPECT_EQ(meter.ExtractFirmwarePackage(folders.Package(c.package), 0), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.message.c_str());
    EXPECT_EQ(boxes.Boxes()[0].type, c.type);
    EXPECT_EQ(folders.Outside(), (std::set<std::string>{"Documents", "package.mot"}));
    EXPECT_EQ(meter.m_nCableModemSize, 0);
    EXPECT_EQ(meter.m_strCableModemFile, "");
    EXPECT_FALSE(folders.Has("cm.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePackages,
    testing::Values(
        InstrumentPackageHostileCase{"RecordLongerThanItsCount", 3, "S1130010" + std::string(80, '0') + "\r\n",
                    kCountWrong, kExclamation},
        InstrumentPackageHostileCase{"RecordShorterThanItsCount", 3, "S1FF0010010203\r\n", kCountWrong, kExclamation},
        InstrumentPackageHostileCase{"LineThatIsNoSRecord", 3, "S107001001020304DE\r\n:00000001FF\r\n",
                    "Error in File Upgrade\nLine 2: the line is not an S-record.", kExclamation},
        // A damaged line anywhere refuses the whole file, whatever was read before it.
        InstrumentPackageHostileCase{"DataByteFlippedUnderItsOldChecksum", 3,
                    "S107001001020304DE\r\nS10B0038A0A1F2A3A4A5A6A7A0\r\nS9030000FC\r\n",
                    "Error in File Upgrade\nLine 2: the record's checksum does not match its bytes.",
                    kExclamation},
        InstrumentPackageHostileCase{"LineChecksumWrong", 3, "S107001001020304DE\r\nS10B0038A0A1A2A3A4A5A6A7A1\r\n",
                    "Error in File Upgrade\nLine 2: the record's checksum does not match its bytes.", kExclamation},
        InstrumentPackageHostileCase{"EndRecordDamaged", 3, "S107001001020304DE\r\nS9030000FD\r\n",
                    "Error in File Upgrade\nLine 2: the record's checksum does not match its bytes.", kExclamation},
        InstrumentPackageHostileCase{"RecordBetweenTheImages", 3, "S1050100AA55FA\r\n", OutsideTheFlash(1, 0x100, 0x101),
                    kExclamation},
        InstrumentPackageHostileCase{"RecordAtTheExternalEnd", 3, "S20600804055AA3A\r\n", OutsideTheFlash(1, 0x8040, 0x8041),
                    kExclamation},
        // A record whose head lies in a flash and whose tail runs past its end: refused as one
        // that starts outside, never programmed in part.
        InstrumentPackageHostileCase{"RecordRunningPastTheProcessorImage", 3, "S10B003CA0A1A2A3A4A5A6A79C\r\nS9030000FC\r\n",
                    OutsideTheFlash(1, 0x3C, 0x43), kExclamation},
        InstrumentPackageHostileCase{"RecordRunningPastTheExternalImage", 3,
                    "S107001001020304DE\r\nS20600803F55AA3B\r\nS9030000FC\r\n", OutsideTheFlash(2, 0x803F, 0x8040),
                    kExclamation},
        InstrumentPackageHostileCase{"RecordFromTheGapIntoTheExternalImage", 3, "S206007FFF55AA7C\r\nS9030000FC\r\n",
                    OutsideTheFlash(1, 0x7FFF, 0x8000), kExclamation},
        InstrumentPackageHostileCase{"HexLinePastTheBoardImage", 6,
                    kRecords + "NID 1.00\r\n:10FFF80000000000000000000000000000000000F9\r\n:00000001FF\r\n",
                    "Code format or checksum error (File NID_hex.map )!", MB_OK},
        InstrumentPackageHostileCase{"HexLineWithAWrongChecksumAmongGoodOnes", 8,
                    kRecords + "NID 1.00\r\n:0100100055AA\r\n:01002000AA35\r\n:00000001FF\r\n",
                    "Code format or checksum error (File NID_hex.map )!", MB_OK},
        InstrumentPackageHostileCase{"BoardImageWithoutData", 6, kRecords + "NID 1.00\r\n:00000001FF\r\n",
                    "Code format or checksum error (File NID_hex.map )!", MB_OK},
        InstrumentPackageHostileCase{"CableModemNameUpward", 25,
                    CableModemPackage("StartCableModemFile5A", CableModemBlock(5, std::string("../x") + '\0', "HELLO")),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemNameWithAFolder", 25,
                    CableModemPackage("StartCableModemFile5A", CableModemBlock(5, std::string("sub/x") + '\0', "HELLO")),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemNameUnterminated", 25,
                    CableModemPackage("StartCableModemFile5A",
                                      CableModemBlock(5, std::string(50, 'A'), "HELLO")),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemNameEmpty", 25,
                    CableModemPackage("StartCableModemFile5A", CableModemBlock(5, "", "HELLO")),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemBlockCutInItsName", 25,
                    CableModemPackage("StartCableModemFile5A", std::string("\0\0\0\0\x05\0\0\0\0\0\0\0\0cm", 15)),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemChecksumNotHexadecimal", 25,
                    CableModemPackage("StartCableModemFileG1", CableModemBlock(5, kCmName, "HELLO")),
                    "Error in Cable Modem Header File Upgrade", kExclamation},
        InstrumentPackageHostileCase{"CableModemImageCutShort", 25,
                    CableModemPackage("StartCableModemFile5A", CableModemBlock(100, kCmName, "HELLO")),
                    "Error in File Upgrade", kExclamation},
        // What a package holds, not only how each line is written: nothing to program, a file cut
        // at a line boundary, records behind the end record, one address given two values.
        InstrumentPackageHostileCase{"EmptyFile", 3, "", kNothingToProgram, kExclamation},
        InstrumentPackageHostileCase{"OnlyAHeaderAndAnEndRecord", 3, "S00600004844521B\r\nS9030000FC\r\n",
                    kNothingToProgram, kExclamation},
        InstrumentPackageHostileCase{"CutAfterADataRecord", 3, "S00600004844521B\r\nS107001001020304DE\r\n",
                    kNoEndRecord, kExclamation},
        InstrumentPackageHostileCase{"CutWithoutItsLastLineEnd", 3, "S107001001020304DE", kNoEndRecord, kExclamation},
        InstrumentPackageHostileCase{"RecordBehindTheEndRecord", 3,
                    "S107001001020304DE\r\nS9030000FC\r\nS1050020AA55DB\r\n", RecordsAfterTheEnd(3), kExclamation},
        // The records behind a blank line after the end are no less behind it.
        InstrumentPackageHostileCase{"RecordsBehindABlankLineAfterTheEnd", 3,
                    "S107001001020304DE\r\nS9030000FC\r\n\r\nS1050020AA55DB\r\n", RecordsAfterTheEnd(4), kExclamation},
        InstrumentPackageHostileCase{"ZerosPaddingTheFileAfterTheEnd", 3,
                    kRecords + std::string(600, '\0'), RecordsAfterTheEnd(6), kExclamation},
        InstrumentPackageHostileCase{"SecondEndRecord", 3, "S107001001020304DE\r\nS9030000FC\r\nS9030000FC\r\n",
                    RecordsAfterTheEnd(3), kExclamation},
        InstrumentPackageHostileCase{"RecordBehindTheBoardsHexLines", 6,
                    kRecords + "NID 1.00\r\n:0100100055" "9A\r\n:00000001FF\r\nS1050020AA55DB\r\n",
                    RecordsAfterTheEnd(9), kExclamation},
        InstrumentPackageHostileCase{"TextBehindTheBoardsHexLines", 6,
                    kRecords + "NID 1.00\r\n:0100100055" "9A\r\n:00000001FF\r\n\r\ntrailing\r\n",
                    RecordsAfterTheEnd(10), kExclamation},
        InstrumentPackageHostileCase{"AnAddressGivenTwoValues", 3,
                    "S107001001020304DE\r\nS1050012AA55E9\r\nS9030000FC\r\n",
                    "Error in File Upgrade\nLine 2: two records give the address 0x00000012 different values.", kExclamation}),
    [](const testing::TestParamInfo<InstrumentPackageHostileCase>& info) { return std::string(info.param.name); });

TEST(FirmwarePackage, TheBoardsHexLinesGoToTheirMapAndIntoTheImageOfModels6And8) {
    const std::string hex =
        ":10000000FFFFFFFF00112233445566778899AABB92\r\n"
        ":08001800CCDDEEFFFFFFFFFF4E\r\n"
        ":00000001FF\r\n";
    for (int model : {6, 8}) {
        Folders folders;
        CScriptedMessageBox boxes;
        CPackageMeter meter(model);
        ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords + "NID 1.23\n" + hex + "\r\n"), 0), 1);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(meter.m_strNidVersionA, "1.23");
        EXPECT_EQ(folders.Read("NID_Hex.map"), hex);
        EXPECT_EQ(meter.m_bNidPresent, 1);
        ASSERT_EQ(meter.m_nNidLineCount, 3);
        EXPECT_EQ(std::string(meter.NidImage().Line(0)), ":0C00040000112233445566778899AABB8E");
        EXPECT_EQ(std::string(meter.NidImage().Line(1)), ":0B001000FFFFFFFFFFFFFFFFCCDDEE56");
        EXPECT_EQ(std::string(meter.NidImage().Line(2)), ":00000001FF");
    }
    // Other models keep the board's map but build no image.
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords + "NID 1.23\r\n" + hex), 0), 1);
    EXPECT_EQ(folders.Read("NID_Hex.map"), hex);
    EXPECT_EQ(meter.m_bNidPresent, 0);
    EXPECT_EQ(meter.m_nNidLineCount, 0);
}

TEST(FirmwarePackage, AVersionOfZeroSaysThereIsNoBoardFirmware) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(6);
    meter.m_bNidPresent = 1;
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords + "NID 0.0\r\n"), 0), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(meter.m_strNidVersionA, "0.0");
    EXPECT_FALSE(folders.Has("NID_Hex.map"));
    EXPECT_EQ(meter.m_bNidPresent, 0);
    EXPECT_EQ(meter.m_nNidLineCount, 0);
}

TEST(FirmwarePackage, TheCableModemBlockBecomesItsImageInTheDocumentsFolder) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(25);
    const CString package =
        folders.Package(CableModemPackage("StartCableModemFile5A", CableModemBlock(5, kCmName + "junk", "HELLOXYZ")));
    ASSERT_EQ(meter.ExtractFirmwarePackage(package, 0), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(folders.Read("cm.bin"), "HELLO");
    EXPECT_EQ(meter.m_strCableModemFile, Folders::Work("cm.bin").c_str());
    EXPECT_EQ(meter.m_nCableModemSize, 5);
    EXPECT_EQ(meter.m_byCableModemChecksum, 0x5A);
    EXPECT_EQ(meter.m_dwExternalFlashEnd, 0x8045u);
    EXPECT_EQ(folders.Read("Memory.map"), ExpectedMemoryMap()) << "the block is no S-record";

    // A block that ends after its name holds an empty image.
    Folders shortBlock;
    CPackageMeter empty(25);
    const std::string nameOnly = CableModemBlock(0, kCmName, "").substr(0, 13 + kCmName.size());
    ASSERT_EQ(empty.ExtractFirmwarePackage(shortBlock.Package(CableModemPackage("StartCableModemFile00", nameOnly)), 0), 1);
    EXPECT_TRUE(shortBlock.Has("cm.bin"));
    EXPECT_EQ(shortBlock.Read("cm.bin"), "");
    EXPECT_EQ(empty.m_nCableModemSize, 0);
    EXPECT_EQ(empty.m_dwExternalFlashEnd, 0x8040u);

    // For another model the block is no part of its package: text behind the end record.
    Folders others;
    CScriptedMessageBox otherBoxes;
    CPackageMeter other(3);
    const std::string block = CableModemPackage("StartCableModemFile5A", CableModemBlock(5, kCmName, "HELLO"));
    EXPECT_EQ(other.ExtractFirmwarePackage(others.Package(block), 0), 0);
    EXPECT_EQ(otherBoxes.Texts(), std::vector<CString>{RecordsAfterTheEnd(6).c_str()});
    EXPECT_FALSE(others.Has("cm.bin"));
    EXPECT_EQ(other.m_nCableModemSize, 0);
}

// Every work file that cannot be made says which one; a directory in its place stands for a
// file that cannot be created, a file-size limit for a disk that fills while it is written.
TEST(FirmwarePackage, AWorkFileThatCannotBeWrittenIsReported) {
    const std::string nid = kRecords + "NID 1.00\r\n:0100100055" "9A\r\n:00000001FF\r\n";
    const std::string cable = CableModemPackage("StartCableModemFile5A", CableModemBlock(5, kCmName, "HELLO"));
    const struct {
        const char* blocked;
        rlim_t sizeLimit;
        int model;
        std::string package;
        const char* message;
        const char* file;   // the work file the message names
        const char* cause;  // the system's text
    } cases[] = {
        {"Memory.map", 0, 3, kRecords, "Internal Error (File Memory.map )", "Memory.map", "File exists"},
        {"Program.map", 0, 3, kRecords, "Internal Error (File Program.map )", "Program.map", "File exists"},
        {"Prog_ext.map", 0, 3, kRecords, "Internal Error (File Prog_ext.map )", "Prog_ext.map", "File exists"},
        {"NID_Hex.map", 0, 6, nid, "Internal Error (File NID_Hex.map )", "NID_Hex.map", "File exists"},
        {"cm.bin", 0, 25, cable, "Internal Error (File NID_Hex.map )", "cm.bin", "File exists"},
        {nullptr, 100, 3, kRecords, "Internal Error (File Memory.map )", "Memory.map", "File too large"},
        {nullptr, 150, 3, kRecords, "Internal Error (File Program.map )", "Program.map", "File too large"},
    };
    for (const auto& c : cases) {
        Folders folders;
        CScriptedMessageBox boxes;
        CPackageMeter meter(c.model);
        const CString package = folders.Package(c.package);
        if (c.blocked) fs::create_directory(Folders::Work(c.blocked));
        int result = -1;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.sizeLimit) limit = std::make_unique<FileSizeLimit>(c.sizeLimit);
            result = meter.ExtractFirmwarePackage(package, 0);
        }
        EXPECT_EQ(result, 0) << c.message;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.message;
        // The work file and the cause named: a full disk is not a damaged package.
        EXPECT_EQ(std::string(boxes.Boxes()[0].text.GetString()),
                  std::string(c.message) + "\nThe work file " + UpgradeWorkFolderPath().GetString() + "/" + c.file +
                      " cannot be written: " + c.cause + ".");
        EXPECT_EQ(boxes.Boxes()[0].type, kExclamation);
    }
}

// Without a private folder for them (no runtime folder, and a cache folder that cannot hold
// one) no work file is written anywhere.
TEST(FirmwarePackage, WithoutAPrivateWorkFolderNothingIsWritten) {
    Folders folders;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string previousCache = cache ? cache : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string notAFolder = folders.Root() + "/cache-file";
    std::ofstream(notAFolder) << "x";
    ::setenv("XDG_CACHE_HOME", notAFolder.c_str(), 1);
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    EXPECT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords), 0), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString(("Internal Error (File Memory.map )\nThe work folder " +
                                                           notAFolder + "/kavlo cannot be used: Not a directory.")
                                                              .c_str())});
    EXPECT_TRUE(fs::is_empty(folders.Document("")));
    if (previousCache.empty()) ::unsetenv("XDG_CACHE_HOME");
    else ::setenv("XDG_CACHE_HOME", previousCache.c_str(), 1);
}

// The cache folder of ours that holds the work folders, as older versions or a user may have
// left it: open to others, it is made private again and the package is read; a link in its
// place, or no folder at all, is named with the cause, and nothing is written.
TEST(FirmwarePackage, TheCacheWorkFolderIsMadePrivateOrNamed) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> leave;
        const char* cause;  // "" when the package is read
    } cases[] = {
        {"OpenToOthers", [](const fs::path& kavlo) { fs::create_directory(kavlo); fs::permissions(kavlo, fs::perms(0755)); }, ""},
        {"ALink", [](const fs::path& kavlo) {
             fs::create_directory(kavlo.parent_path() / "elsewhere");
             fs::create_directory_symlink(kavlo.parent_path() / "elsewhere", kavlo);
         }, "it is a symbolic link, not a folder"},
        {"AFile", [](const fs::path& kavlo) { std::ofstream(kavlo) << "x"; }, "it is not a folder"},
    };
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string previousCache = cache ? cache : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        ::unsetenv("XDG_RUNTIME_DIR");
        const fs::path base = fs::path(folders.Root()) / "cache";
        fs::create_directory(base);
        ::setenv("XDG_CACHE_HOME", base.c_str(), 1);
        c.leave(base / "kavlo");
        CScriptedMessageBox boxes;
        CPackageMeter meter(3);
        const int result = meter.ExtractFirmwarePackage(folders.Package(kRecords), 0);
        if (*c.cause == 0) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.Texts().empty());
            EXPECT_EQ(fs::status(base / "kavlo").permissions() & fs::perms::all, fs::perms::owner_all);
            EXPECT_EQ(folders.Read("Program.map"), kExpectedProgramMap);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString(("Internal Error (File Memory.map )\nThe work folder " +
                                                                   (base / "kavlo").string() + " cannot be used: " +
                                                                   c.cause + ".").c_str())});
            EXPECT_TRUE(fs::is_empty(folders.Document("")));
            if (fs::exists(base / "elsewhere")) {
                EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
            }
        }
        RemoveUpgradeWorkFolder();
    }
    if (previousCache.empty()) ::unsetenv("XDG_CACHE_HOME");
    else ::setenv("XDG_CACHE_HOME", previousCache.c_str(), 1);
}

TEST(FirmwarePackage, AMissingPackageOrABrokenHeaderSaysSo) {
    Folders folders;
    const struct {
        CString path;
        int header;
        const char* message;
    } cases[] = {
        {CString(folders.Root().c_str()) + "/missing.vrn", 1, "Error in File Upgrade"},
        {CString(folders.Root().c_str()) + "/missing.mot", 0, "Error in File Upgrade"},
        {folders.Package("ZK4J    \r\nSECOND  \r\n1,05\r\n0x008000\r\n27\r\n" + kRecords, "comma.vrn"), 1,
         "Error in Header File Upgrade"},
    };
    for (const auto& c : cases) {
        CScriptedMessageBox boxes;
        CPackageMeter meter(6);
        EXPECT_EQ(meter.ExtractFirmwarePackage(c.path, c.header), 0);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].type, kExclamation);
        EXPECT_FALSE(folders.Has("Memory.map"));
    }
}

TEST(FirmwarePackage, ARefusedTagStopsBeforeAnyWorkFileAndANextHeaderlessPackageIsNotAskedAbout) {
    Folders folders;
    CScriptedMessageBox boxes;
    boxes.Answer(IDNO);
    CPackageMeter meter(6);
    const CString foreign = folders.Package(Header("GZE5", "0x008000", "27") + kRecords, "foreign.vrn");
    EXPECT_EQ(meter.ExtractFirmwarePackage(foreign, 1), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "only the tag check's question";
    EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(folders.Has("Memory.map"));

    boxes.Clear();
    EXPECT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords), 0), 1);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the earlier package's header is not checked again";
    EXPECT_EQ(meter.m_bHasFirmwareHeader, 0);
}

// A user's files and links under the work files' names in the documents folder: an extraction
// and its removal, or a refused package, neither write nor remove them, nor follow the links;
// no work file or folder is left behind.
TEST(FirmwarePackage, TheUsersFilesAndLinksUnderTheWorkFilesNamesAreNeverTouched) {
    const std::string nid = kRecords + "NID 1.00\r\n:0100100055" "9A\r\n:00000001FF\r\n";
    const std::string cable = CableModemPackage("StartCableModemFile5A", CableModemBlock(5, kCmName, "HELLO"));
    const std::string damaged = "S107001001020304DF\r\n";
    const struct {
        const char* name;
        int model;
        std::string package;
        int result;
    } cases[] = {{"Whole", 6, nid, 1}, {"CableModem", 25, cable, 1}, {"Refused", 6, damaged, 0}};
    const char* files[] = {"Memory.map", "Program.map", "Prog_ext.map", "CableModem.map", "cm.bin"};
    const char* links[] = {"NID_Hex.map"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders folders;
        const std::string precious = folders.Root() + "/precious.txt";
        std::ofstream(precious) << "precious";
        for (const char* name : files) std::ofstream(folders.Document(name)) << "my notes " << name;
        for (const char* name : links) fs::create_symlink(precious, folders.Document(name));
        // Links under the names the work folder will hold, made where they would have gone before.
        fs::create_symlink(precious, folders.Document("Memory.map.link"));
        CScriptedMessageBox boxes;
        CPackageMeter meter(c.model);
        EXPECT_EQ(meter.ExtractFirmwarePackage(folders.Package(c.package), 0), c.result);
        EXPECT_EQ(meter.RemoveWorkFiles("package.mot"), 1);
        for (const char* name : files) EXPECT_EQ(Folders::ReadWhole(folders.Document(name)), std::string("my notes ") + name);
        for (const char* name : links) EXPECT_TRUE(fs::is_symlink(folders.Document(name))) << name;
        EXPECT_EQ(Folders::ReadWhole(precious), "precious");
        EXPECT_FALSE(folders.WorkFolderLeft()) << "no work file or folder left";
    }
}

// The work files of an extraction lie in a folder of their own, which only the user can enter.
TEST(FirmwarePackage, TheWorkFilesLieInAPrivateFolderOfTheirOwn) {
    Folders folders;
    CScriptedMessageBox boxes;
    CPackageMeter meter(3);
    ASSERT_EQ(meter.ExtractFirmwarePackage(folders.Package(kRecords), 0), 1);
    const fs::path folder = UpgradeWorkFolderPath().str();
    EXPECT_EQ(folder.parent_path(), folders.Runtime());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "Program.map").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(folders.Document("Memory.map")));
    EXPECT_EQ(meter.RemoveWorkFiles(nullptr), 1);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(meter.RemoveWorkFiles(nullptr), 1) << "nothing left to remove is no failure";
}

TEST(FindSectionMarker, CountsTheBytesUpToTheEndOfTheMarkersLine) {
    const struct {
        const char* name;
        std::string content;
        DWORD expected;
    } cases[] = {
        {"AfterTheRecords", "S9030000FC\r\nStartCableModemFile41\r\n\x01\x02", 12 + 23},
        {"FirstOfTwo", "StartCableModemFile41\nStartCableModemFile42\n", 22},
        {"AtTheEndWithoutLineEnd", "xx StartCableModemFile", 22},
        {"SplitOverTwoLines", "StartCable\nModemFile41\n", 0},
        {"Absent", "S9030000FC\r\n", 0},
        {"Empty", "", 0},
    };
    TempFolder folder;
    CPackageMeter meter(25);
    for (const auto& c : cases) {
        const std::string path = folder.File("marker.bin");
        std::ofstream(path, std::ios::binary) << c.content;
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        file.SeekToEnd();  // the search starts at the beginning wherever the file stands
        EXPECT_EQ(meter.FindSectionMarker(&file, kCableModemMarker, 19), c.expected) << c.name;
    }
}

TEST(ParseSRecord, DecodesIntoTheCallersRecord) {
    CPackageMeter meter(3);
    CSRecord record;
    ASSERT_EQ(meter.ParseSRecord("S107001001020304DE\r\n", &record), 1);
    EXPECT_EQ(record.address, 0x10u);
    EXPECT_EQ(record.length, 4);
    EXPECT_EQ(record.checksum, 0xDE);
    EXPECT_EQ(meter.ParseSRecord(":00000001FF", &record), 0);
    EXPECT_EQ(meter.ParseSRecord(nullptr, &record), 0);
    EXPECT_EQ(meter.ParseSRecord("S9030000FC", nullptr), 0);
}

}  // namespace
