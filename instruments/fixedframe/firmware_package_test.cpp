// The ".vrn" package split into work files: the bytes of every work file are the hand-written
// pieces the package was put together from.
#include "instruments/fixedframe/firmware_package.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/models.h"
#include "plan/app_state.h"
#include "platform/base/file.h"
#include "testing/scripted_messagebox.h"

using namespace fwtest;
using fixedframe::Section;
using fixedframe::SectionSize;

namespace {

// A model's instrument object with no link, made current in a fresh application state.
class Extraction {
public:
    explicit Extraction(int model, WORD revision = 0) : m_model(model) {
        m_instrument.reset(static_cast<CInstrument_X_7*>(FindFixedFrameModel(model)->create(nullptr)));
        m_instrument->m_wFirmwareRevision = revision;
        m_app.m_nModelCode = model;
        m_app.m_pInstrument = m_instrument.get();
        m_app.m_strDocumentsFolder = m_folder.Path().c_str();
    }
    ~Extraction() { m_app.m_pInstrument = nullptr; }

    // The package's firmware headers carry their true check bytes.
    int Run(const SimBytes& package, int checkHeader = 1) {
        return m_instrument->ExtractFirmwarePackage(m_folder.Package(Sealed(package, m_model == 48 ? 4 : 3)).c_str(),
                                                    checkHeader);
    }
    CInstrument_X_7& X7() { return *m_instrument; }
    const fixedframe::CPackageState& State() { return m_instrument->m_package; }
    CWorkFolder& Folder() { return m_folder; }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CString& text : m_boxes.Texts()) texts.push_back(text.GetString());
        return texts;
    }

private:
    int m_model;
    CWorkFolder m_folder;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
    std::unique_ptr<CInstrument_X_7> m_instrument;
};

const SimBytes kEnd{0xFF};

}  // namespace

TEST(FindMarker, AnswersTheOffsetBehindTheMarkersLine) {
    const SimBytes package = Bytes("abc") + Line("StartDATAFile") + Bytes("xyz");
    EXPECT_EQ(fixedframe::FindMarker(package, "StartDATAFile"), 3u + 13 + 2);
    EXPECT_EQ(fixedframe::FindMarker(package, "StartQAMFile"), 0u);
    // On the last line without a line feed: the length and the read that met the end.
    const SimBytes last = Bytes("abStartQAMFile7F");
    EXPECT_EQ(fixedframe::FindMarker(last, "StartQAMFile"), last.size() + 1);
}

TEST(FindSectionMarker, SearchesTheOpenFileFromItsStart) {
    const SimBytes package = Bytes("12") + Line("StartLanguagesFiles") + Bytes("rest");
    CMemFile file(package.data(), package.size());
    file.SeekToEnd();
    CInstrument_X_7 x7;
    EXPECT_EQ(x7.FindSectionMarker(&file, "StartLanguagesFiles", 19), 2u + 19 + 2);
}

TEST(Extract, AHeaderWithoutMarkersGivesTheMainImageAlone) {
    Extraction run(18);
    const SimBytes main = Counting(600);
    // Its check byte by hand: 0..255 twice sum to 0, 0..87 to 3828 (F4); with the end byte and
    // 3, 0xF6, negated 0A.
    ASSERT_EQ(run.Run(Header("ZX52", "0A") + main), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), main) << "offset 40 to the end, no 0xFF after it";
    EXPECT_EQ(run.Folder().WorkFiles(), std::vector<std::string>{"fw.hex"});
    EXPECT_EQ(run.State().mainImageBlocks, 2u);
    EXPECT_EQ(run.X7().m_firmwareHeader.checksum, 0x0A);
    EXPECT_TRUE(run.Messages().empty());
}

struct MainEndCase {
    const char* name;
    SimBytes after;
    SimBytes expected;  // fw.hex for the main image Counting(300)
};

class MainImageEnd : public ::testing::TestWithParam<MainEndCase> {};

TEST_P(MainImageEnd, EndsBeforeTheNextMarker) {
    Extraction run(18);
    ASSERT_EQ(run.Run(Header("ZX52") + Counting(300) + GetParam().after), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainImageEnd,
    ::testing::Values(
        MainEndCase{"Languages", Line("StartLanguagesFiles") + kEnd, Counting(300) + kEnd},
        MainEndCase{"Mpeg", ImageLine("StartMPEGFile", "00") + ImageHeader(1, 0), Counting(300) + kEnd},
        // Two bytes before the data marker's first character.
        MainEndCase{"Data", Line("StartDATAFile") + kEnd, Counting(298) + kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, ImageSectionsGiveTheirWorkFiles) {
    Extraction run(18);
    const SimBytes mpeg = ImageHeader(1, 10, 71234) + Counting(10, 0x40);
    const SimBytes palvek = ImageHeader(3, 20, 12345) + Counting(20, 0x50);
    const SimBytes ecc = ImageHeader(4, 5) + Counting(5, 0x60);
    const SimBytes ofdm = ImageHeader(6, 7) + Counting(7, 0x70);
    const SimBytes qam = ImageHeader(7, 9) + Counting(9, 0x80);
    const SimBytes cm = ImageHeader(8, 12, 0, "modem text") + Counting(12, 0x90);
    const SimBytes package = Header("ZX52") + Counting(50) + ImageLine("StartMPEGFile", "1A") + mpeg +
                             ImageLine("StartMPEG4PALVEKFile", "2b") + palvek + ImageLine("StartECCFile", "FF") + ecc +
                             ImageLine("StartOFDMFile", "DA") + ofdm + ImageLine("StartQAMFile", "5E") + qam +
                             ImageLine("StartCableModemFile", "6F") + cm;
    ASSERT_EQ(run.Run(package), TRUE);
    EXPECT_EQ(run.Folder().Read("mpeg.hex"), mpeg) << "header and payload";
    EXPECT_EQ(run.Folder().Read("mpeg4Palvek.hex"), Counting(20, 0x50)) << "payload only";
    EXPECT_EQ(run.Folder().Read("ecc.hex"), ecc);
    EXPECT_EQ(run.Folder().Read("ofdm.hex"), ofdm);
    EXPECT_EQ(run.Folder().Read("qam.hex"), qam);
    EXPECT_EQ(run.Folder().Read("cm.hex"), Counting(12, 0x90));
    const fixedframe::CPackageState& state = run.State();
    EXPECT_EQ(state.Size(SectionSize::Mpeg), 266u);
    EXPECT_EQ(state.Size(SectionSize::Mpeg4Palvek), 20u);
    EXPECT_EQ(state.Size(SectionSize::CableModem), 12u);
    EXPECT_EQ(state.progressTotal, 266u + 20 + 261 + 263 + 265 + 12);
    EXPECT_EQ(state.Checksum(Section::Mpeg), 0x1A);
    EXPECT_EQ(state.Checksum(Section::Mpeg4Palvek), 0x2B);
    EXPECT_EQ(state.Checksum(Section::CableModem), 0x6F);
    EXPECT_EQ(state.mpegVersion, 71234u);
    EXPECT_EQ(state.palvekVersion, 12345u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.cableModemText.data()), 10), "modem text");
}

TEST(Extract, AnMpegGroupSectionLeavesNoFpgaImage) {
    Extraction run(18);
    // The board image's data begin at 320: none here, so its check byte is FF.
    const SimBytes package = Header("ZX52") + Counting(50) + ImageLine("StartECCFile", "FF") + ImageHeader(4, 3) +
                             Counting(3) + ImageLine("StartFPGAFile", "00") + ImageHeader(5, 3) + Counting(3);
    ASSERT_EQ(run.Run(package), TRUE);
    EXPECT_TRUE(run.Folder().Has("ecc.hex"));
    EXPECT_FALSE(run.Folder().Has("fpga.hex"));
}

TEST(Extract, AMarkerInsideEarlierDataIsTakenForTheSection) {
    Extraction run(18);
    // The main image holds the OFDM marker text: that is where the section begins.
    const SimBytes ofdm = ImageHeader(6, 4) + Counting(4);
    const SimBytes package = Header("ZX52") + Counting(20) + ImageLine("StartOFDMFile", "F9") + ofdm;
    ASSERT_EQ(run.Run(package), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), Counting(20) + kEnd);
    EXPECT_EQ(run.Folder().Read("ofdm.hex"), ofdm);
}

TEST(Extract, Model48TakesBothFirmwaresInTwoPasses) {
    Extraction run(48);
    const SimBytes first = Counting(100, 1);
    const SimBytes second = Counting(70, 9);
    // Check bytes by hand: 1..100 sum to BA; with the 0xFF the reader appends, the end byte and 3,
    // BB, negated 45. 9..78 sum to E5; with the two 0xFF and the display's 4, E7, negated 19.
    const SimBytes package = Header("KELVO48", "45") + first + Line("StartSecondFWFile") + Header("KELVO48", "19") +
                             second + Line("StartLanguagesFiles") + kEnd;
    ASSERT_EQ(run.Run(package), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), first + kEnd);
    EXPECT_EQ(run.Folder().Read("secondFw.hex"), second + kEnd);
    EXPECT_EQ(run.X7().m_secondFirmwareHeader[24], 0x19) << "the second firmware's header kept apart";
    EXPECT_EQ(run.X7().m_firmwareHeader.checksum, 0x45);
}

// Model 48 programs its display first and cannot do without its image: a package with one
// firmware is refused before the meter is restarted, and leaves no work file.
TEST(Extract, Model48WithOneFirmwareIsRefusedForItsDisplay) {
    Extraction run(48);
    EXPECT_EQ(run.Run(Header("KELVO48") + Counting(100)), FALSE);
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"Display Upgrading Failure!\nProgramming Flash is aborted"});
    EXPECT_FALSE(run.Folder().Has("fw.hex"));
    EXPECT_FALSE(run.Folder().Has("secondFw.hex"));
}

// Model 46: the older meters (below revision 103 and second revision 200) take the first
// firmware as their main image and the second, behind its own header, as the image of their
// second-firmware area; the newer meters take the second firmware as their main image.
struct Model46Case {
    const char* name;
    WORD revision;
    WORD secondRevision;
    SimBytes fw;
    std::optional<SimBytes> secondFw;  // none: no such work file
    BYTE secondChecksum;               // the second header record's checksum byte afterwards
};
void PrintTo(const Model46Case& c, std::ostream* os) { *os << c.name; }

class Model46Firmwares : public ::testing::TestWithParam<Model46Case> {};

TEST_P(Model46Firmwares, TakesTheFirmwaresOfItsRevisions) {
    const Model46Case& c = GetParam();
    Extraction run(46, c.revision);
    run.X7().m_wSecondRevision = c.secondRevision;
    // Check bytes by hand: the first as on model 48 (45), the second with 3 in place of 4 (1A).
    const SimBytes package = Header("KELVO1", "45") + Counting(100, 1) + Line("StartSecondFWFile") +
                             Header("KELVO1", "1A") + Counting(70, 9) + Line("StartLanguagesFiles") + kEnd;
    ASSERT_EQ(run.Run(package), TRUE);
    EXPECT_TRUE(run.Messages().empty());
    EXPECT_EQ(run.Folder().Read("fw.hex"), c.fw);
    EXPECT_EQ(run.Folder().Has("secondFw.hex"), c.secondFw.has_value());
    if (c.secondFw) {
        EXPECT_EQ(run.Folder().Read("secondFw.hex"), *c.secondFw);
    }
    EXPECT_EQ(run.X7().m_secondFirmwareHeader[24], c.secondChecksum);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Model46Firmwares,
    ::testing::Values(Model46Case{"OlderTakesBoth", 102, 199, Counting(100, 1) + kEnd, Counting(70, 9) + kEnd, 0x1A},
                      Model46Case{"Revision103TakesTheSecondAlone", 103, 199, Counting(70, 9) + kEnd, std::nullopt, 0},
                      Model46Case{"SecondRevision200TakesTheSecondAlone", 0, 200, Counting(70, 9) + kEnd, std::nullopt,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second firmware's header is read like the first: one that cannot be read stops the
// extraction, and without the header check no unchecked second image is made.
TEST(Extract, Model46OlderWithABadSecondHeaderFails) {
    Extraction run(46, 102);
    const SimBytes package = Header("KELVO1", "11") + Counting(100, 1) + Line("StartSecondFWFile") +
                             Header("KELVO1", "G2") + Counting(70, 9);
    EXPECT_EQ(run.Run(package), FALSE);
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"Error in Header File Upgrade"});
    EXPECT_FALSE(run.Folder().Has("fw.hex"));
    EXPECT_FALSE(run.Folder().Has("secondFw.hex"));
}

TEST(Extract, Model46OlderWithoutTheHeaderCheckMakesNoSecondImage) {
    Extraction run(46, 102);
    const SimBytes package = Counting(100, 1) + Line("StartSecondFWFile") + Header("KELVO1", "22") + Counting(70, 9);
    ASSERT_EQ(run.Run(package, 0), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), Counting(100, 1) + kEnd);
    EXPECT_FALSE(run.Folder().Has("secondFw.hex"));
}

struct FirmwarePackageRevisionCase {
    const char* name;
    WORD revision;
    bool withSecond;
    int result;
    SimBytes expected;
    std::vector<std::string> messages;
};

class Model47Revision : public ::testing::TestWithParam<FirmwarePackageRevisionCase> {};

TEST_P(Model47Revision, TakesTheFirmwareOfItsRevision) {
    const FirmwarePackageRevisionCase& c = GetParam();
    Extraction run(47, c.revision);
    const SimBytes package = c.withSecond ? Header("UXELVY") + Counting(30, 1) + Line("StartSecondFWFile") +
                                                Header("UXELVY") + Counting(40, 2)
                                          : Header("UXELVY") + Counting(30, 1);
    EXPECT_EQ(run.Run(package), c.result);
    if (c.result) {
        EXPECT_EQ(run.Folder().Read("fw.hex"), c.expected);
    }
    EXPECT_EQ(run.Messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Model47Revision,
    ::testing::Values(FirmwarePackageRevisionCase{"Revision103TakesTheFirst", 103, true, TRUE, Counting(30, 1) + kEnd, {}},
                      FirmwarePackageRevisionCase{"Revision104TakesTheSecond", 104, true, TRUE, Counting(40, 2), {}},
                      FirmwarePackageRevisionCase{"Revision104WithoutTheMarkerFails", 104, false, FALSE, {},
                                   {"Error in Header File Upgrade"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, LanguageLengthsAreBigEndianButOnModel48) {
    for (int model : {18, 48}) {
        SCOPED_TRACE(model);
        Extraction run(model);
        const bool little = model == 48;
        // Length bytes 01 02: 258 big-endian, 513 little-endian.
        const SimBytes record = LanguageRecord(7, little ? 513 : 258, little);
        // Model 48's package carries its display image (check bytes as in the two-pass test).
        const SimBytes firmwares = little ? Header("KELVO48", "45") + Counting(100, 1) + Line("StartSecondFWFile") +
                                                Header("KELVO48", "19") + Counting(70, 9)
                                          : Header("ZX52") + Counting(10);
        ASSERT_EQ(run.Run(firmwares + Line("StartLanguagesFiles") + record + kEnd), TRUE);
        EXPECT_EQ(run.Folder().Read("lingua0.dat"), record);
        EXPECT_EQ(run.Folder().Read("lingua0.dat").size(), little ? 529u : 274u);
        EXPECT_EQ(run.State().languageFiles, 1);
        EXPECT_FALSE(run.Folder().Has("lingua1.dat"));
    }
}

TEST(Extract, AHundredLanguageFilesAtMost) {
    Extraction run(18);
    SimBytes languages;
    for (int i = 0; i < 101; ++i) languages = languages + LanguageRecord(static_cast<BYTE>(i), 1);
    ASSERT_EQ(run.Run(Header("ZX52") + Counting(10) + Line("StartLanguagesFiles") + languages + kEnd), TRUE);
    EXPECT_EQ(run.State().languageFiles, 100);
    EXPECT_TRUE(run.Folder().Has("lingua99.dat"));
    EXPECT_FALSE(run.Folder().Has("lingua100.dat"));
    EXPECT_EQ(run.Folder().Read("lingua99.dat"), LanguageRecord(99, 1));
}

TEST(Extract, EveryDataRecordStaysInTheDataFile) {
    Extraction run(18);
    const SimBytes first = DataRecord(1, 6, 6);
    const SimBytes second = DataRecord(2, 3, 3);
    ASSERT_EQ(run.Run(Header("ZX52") + Counting(10) + Line("StartDATAFile") + first + second + kEnd), TRUE);
    EXPECT_EQ(run.Folder().Read("binary.dat"), first + second);
    EXPECT_EQ(run.State().dataRecords, 2);
    EXPECT_EQ(run.State().Size(SectionSize::Data), 9u);
}

struct BadChecksumCase {
    const char* name;
    const char* marker;
    const char* message;
};

class BadSectionChecksum : public ::testing::TestWithParam<BadChecksumCase> {};

TEST_P(BadSectionChecksum, FailsWithTheSectionsMessage) {
    Extraction run(18);
    const SimBytes package =
        Header("ZX52") + Counting(10) + ImageLine(GetParam().marker, "G0") + ImageHeader(1, 2) + Counting(2);
    EXPECT_EQ(run.Run(package), FALSE);
    EXPECT_EQ(run.Messages(), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(run.X7().m_pUpgradeProgress, nullptr) << "the window closed";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSectionChecksum,
                         ::testing::Values(BadChecksumCase{"Mpeg", "StartMPEGFile", "Error in MPEG Header File Upgrade"},
                                           BadChecksumCase{"Fpga", "StartFPGAFile", "Error in FPGA Header File Upgrade"},
                                           BadChecksumCase{"Ofdm", "StartOFDMFile", "Error in OFDM Header File Upgrade"},
                                           BadChecksumCase{"Qam", "StartQAMFile", "Error in QAM Header File Upgrade"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extract, AForeignTagIsRefusedAndNoImageIsLeft) {
    Extraction run(18);
    EXPECT_EQ(run.Run(Header("KELVO48") + Counting(10)), FALSE);
    EXPECT_EQ(run.Messages().size(), 1u);
    EXPECT_FALSE(run.Folder().Has("fw.hex"));
}

TEST(Extract, EachPackageBringsItsOwnHeaderState) {
    Extraction run(18);
    ASSERT_EQ(run.Run(Header("ZX52") + Counting(10)), TRUE);
    // Without the header check the next package is taken from its first byte, not from 40.
    const SimBytes raw = Counting(60, 3);
    ASSERT_EQ(run.Run(raw, 0), TRUE);
    EXPECT_EQ(run.Folder().Read("fw.hex"), raw);
    EXPECT_EQ(run.X7().m_bHasFirmwareHeader, 0);
}

TEST(RemoveWorkFiles, RemovesWhatTheUpgradeLeft) {
    Extraction run(18);
    SimBytes languages;
    for (int i = 0; i < 12; ++i) languages = languages + LanguageRecord(static_cast<BYTE>(i), 1);
    ASSERT_EQ(run.Run(Header("ZX52") + Counting(10) + Line("StartLanguagesFiles") + languages + kEnd), TRUE);
    ASSERT_TRUE(run.Folder().Has("lingua11.dat"));
    EXPECT_EQ(run.X7().RemoveWorkFiles(nullptr), TRUE);
    EXPECT_TRUE(run.Folder().WorkFiles().empty());
}
