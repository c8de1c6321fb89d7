// The language files and the FPGA image sent to the simulated boot loader over a pseudo-terminal
// (the answers' faults over the fake backend), on the automatic clock: what the instrument's
// language area and FPGA flash hold afterwards, the records in the order they came, the tries
// and the pauses between them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using Face = SimSerialFace;

constexpr size_t kPackageSendersPage = 256;

// A language work file as the package extraction writes it: two bytes, the length n that
// follows (big-endian), n + 12 bytes.
SimBytes LanguageFile(int index, WORD n) {
    SimBytes file(n + 16u);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<BYTE>(i * 7 + index * 31 + 1);
    file[0] = static_cast<BYTE>(0xA0 + index);
    file[1] = static_cast<BYTE>(index);
    file[2] = static_cast<BYTE>(n >> 8);
    file[3] = static_cast<BYTE>(n & 0xFF);
    return file;
}

SimBytes PackageSendersPattern(size_t size, BYTE seed) {
    SimBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 13 + seed);
    return bytes;
}

void WriteFile(const std::string& path, const SimBytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The boot record as the boot loader must receive it: the letter, the number little-endian, the
// 256 bytes from `at` (zeros past the data), and 0xFF when the record is 262 bytes long.
SimBytes Expected(BYTE letter, DWORD number, const SimBytes& data, size_t at, size_t length) {
    SimBytes record{letter, static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                    static_cast<BYTE>(number >> 24)};
    for (size_t i = 0; i < kPackageSendersPage; ++i) record.push_back(at + i < data.size() ? data[at + i] : 0);
    if (length == 262) record.push_back(0xFF);
    return record;
}

// The bench with the documents folder and the values a package extraction leaves.
struct SenderBench {
    SenderBench(int model, Face face = Face::Pty) : bench(face, model, static_cast<WORD>(model), LfClock::kAutomatic) {
        bench.app.m_strDocumentsFolder = folder.Path().c_str();
        bench.sim.SetBootMode(true);
        // Its answers come at their time: once the record is through the wire, as on a real line.
        bench.sim.DeliverOnTheClock();
        bench.instrument->m_dwExternalEraseDivisor = 2560;
        window->Show("Upgrade Firmware");
        bench.instrument->m_pUpgradeProgress = window;
    }
    std::string Path(const std::string& name) const { return folder.File(name); }
    // The files, as the extraction leaves them; the image they make.
    SimBytes Languages(const std::vector<WORD>& lengths, DWORD total = 0) {
        SimBytes image{0x12, 0x34, 0x56, 0x78, 0x55, static_cast<BYTE>(lengths.size())};
        for (size_t i = 0; i < lengths.size(); ++i) {
            const SimBytes file = LanguageFile(static_cast<int>(i), lengths[i]);
            WriteFile(Path("lingua" + std::to_string(i) + ".dat"), file);
            image.insert(image.end(), file.begin(), file.end());
        }
        bench.instrument->m_byLanguageFileCount = static_cast<BYTE>(lengths.size());
        bench.instrument->m_dwLanguageByteTotal = total;
        return image;
    }
    int Send(bool kedotalp) {
        // The VY line goes through the family's sender whatever its class.
        return kedotalp ? bench.instrument->SendLanguageFiles() : bench.instrument->CInstrument_ZV38::SendLanguageFiles();
    }
    size_t Received() { return bench.sim.Log().Entries(CSimFrameLog::Kind::Received).size(); }

    CLfWorkFolder folder;
    CLfBench bench;
    std::shared_ptr<CUpgradeProgressDlg> window = std::make_shared<CUpgradeProgressDlg>();
};

// The record numbers, in the order the boot loader kept them.
std::vector<DWORD> Numbers(const std::vector<SimBytes>& records) {
    std::vector<DWORD> numbers;
    for (const SimBytes& r : records) numbers.push_back(r[1] | r[2] << 8 | r[3] << 16 | static_cast<DWORD>(r[4]) << 24);
    return numbers;
}

// ---- Language files ---------------------------------------------------------------------------

TEST(LfLanguageRecords, StartRecordIsTheLettersNumberAndZerosEndingFF) {
    SenderBench s(43);
    s.Languages({178});
    ASSERT_TRUE(s.Send(true));
    SimBytes start = LfHex("51 23 41 00 00");
    start.insert(start.end(), 256, 0x00);
    start.push_back(0xFF);
    ASSERT_FALSE(s.bench.sim.BootRecords().empty());
    EXPECT_EQ(s.bench.sim.BootRecords().front(), start);
}

struct LanguageCase {
    const char* name;
    int model;
    bool kedotalp;              // the KEDOTALP line's sender, else the family's
    std::vector<WORD> lengths;  // n of each file
    size_t imageSize;           // 6 + the files
    std::vector<DWORD> order;   // after the start record
    size_t recordLength;        // as the boot loader takes it
    int steps;                  // of the function bar after the run
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

const LanguageCase kLanguageCases[] = {
    // 6 + 116 + 36: record 0 alone, sent once.
    {"FamilyHundredAndTwentyOnVy", 80, false, {100, 20}, 158, {0}, 262, 2},
    {"Family600On37", 37, false, {578}, 600, {1, 2, 0}, 261, 4},
    {"Family512On44", 44, false, {490}, 512, {1, 0}, 261, 4},
    {"FamilyThreeFilesOn59", 59, false, {300, 10, 0}, 364, {1, 0}, 262, 3},
    {"Kedotalp600On43", 43, true, {578}, 600, {1, 2, 0}, 262, 7},
    {"Kedotalp512On49", 49, true, {490}, 512, {1, 0}, 262, 7},
    {"Kedotalp200On43", 43, true, {178}, 200, {0}, 262, 5},
    {"KedotalpExactly60000On43", 43, true, {19982, 19982, 19982}, 60000, {}, 262, 0},
    // 6 + 3 x 65,551 + 3,341: the family's largest image.
    {"FamilyExactly200000On80", 80, false, {65535, 65535, 65535, 3325}, 200000, {}, 262, 0},
};

class LfLanguageRecordsTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LfLanguageRecordsTest, StartThenEveryRecordAfterTheFirstThenRecordZero) {
    const LanguageCase& c = GetParam();
    SenderBench s(c.model);
    const SimBytes image = s.Languages(c.lengths, 2560 * 3);
    ASSERT_EQ(image.size(), c.imageSize);
    std::vector<DWORD> order = c.order;
    if (order.empty()) {
        for (DWORD k = 1; k * kPackageSendersPage < image.size(); ++k) order.push_back(k);
        order.push_back(0);
    }

    ASSERT_EQ(s.Send(c.kedotalp), TRUE);

    std::vector<SimBytes> expected{Expected('Q', 0x4123, {}, 0, c.recordLength)};
    for (DWORD k : order) expected.push_back(Expected('Q', k, image, k * kPackageSendersPage, c.recordLength));
    EXPECT_EQ(s.bench.sim.BootRecords(), expected);
    const SimBytes area = s.bench.sim.LanguageArea();
    ASSERT_EQ(area.size(), (image.size() + kPackageSendersPage - 1) / kPackageSendersPage * kPackageSendersPage);
    EXPECT_EQ(SimBytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
    EXPECT_EQ(s.window->GetLabel(), "Updating Languages files");
    EXPECT_EQ(s.window->GetFunctionRange(), 3 * 10 + 100);
    if (c.steps) {
        EXPECT_EQ(s.window->GetFunctionPosition(), c.steps);
    }
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_FALSE(Exists(s.Path("lingua" + std::to_string(i) + ".dat"))) << i;
}

INSTANTIATE_TEST_SUITE_P(Images, LfLanguageRecordsTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfLanguageRecords, WithoutLanguageFilesNothingIsSentAndTheWindowIsLeftAlone) {
    for (bool kedotalp : {false, true}) {
        SenderBench s(43);
        s.Languages({});
        EXPECT_EQ(s.Send(kedotalp), TRUE) << kedotalp;
        EXPECT_EQ(s.Received(), 0u);
        EXPECT_EQ(s.window->GetLabel(), "Function");
    }
}

// Whatever is wrong with the work files shows before a record goes out; the files go all the same.
struct RefusedImageCase {
    const char* name;
    bool kedotalp;
    std::vector<WORD> lengths;
    int missing = -1;      // this file is not there
    int wrongLength = -1;  // this file announces one byte more than it holds
};

void PrintTo(const RefusedImageCase& c, std::ostream* os) { *os << c.name; }

const RefusedImageCase kRefusedImages[] = {
    {"SecondFileMissing", false, {10, 20}, 1},
    {"SecondFileMissingKedotalp", true, {10, 20}, 1},
    {"FileShorterThanItSays", false, {10, 20}, -1, 0},
    {"KedotalpImagePast60000", true, {19982, 19982, 19983}},
    {"FamilyImagePast200000", false, {65535, 65535, 65535, 3326}},
};

class LfLanguageRefusedTest : public ::testing::TestWithParam<RefusedImageCase> {};

TEST_P(LfLanguageRefusedTest, NothingIsSentAndTheFilesAreTakenAway) {
    const RefusedImageCase& c = GetParam();
    SenderBench s(43);
    s.Languages(c.lengths);
    if (c.missing >= 0) std::remove(s.Path("lingua" + std::to_string(c.missing) + ".dat").c_str());
    if (c.wrongLength >= 0) {
        SimBytes file = LanguageFile(c.wrongLength, c.lengths[c.wrongLength]);
        file[3] = static_cast<BYTE>(file[3] + 1);
        WriteFile(s.Path("lingua" + std::to_string(c.wrongLength) + ".dat"), file);
    }

    EXPECT_EQ(s.Send(c.kedotalp), FALSE);

    EXPECT_EQ(s.Received(), 0u);
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_FALSE(Exists(s.Path("lingua" + std::to_string(i) + ".dat"))) << i;
}

INSTANTIATE_TEST_SUITE_P(Files, LfLanguageRefusedTest, ::testing::ValuesIn(kRefusedImages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfLanguageRecords, TheFamilysSenderTakesAnImagePast60000) {
    SenderBench s(80);
    const SimBytes image = s.Languages({19982, 19982, 19983});
    ASSERT_EQ(s.Send(false), TRUE);
    const SimBytes area = s.bench.sim.LanguageArea();
    EXPECT_EQ(SimBytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
}

// The answers to the records of a 600-byte image on model 43, as they arrive (0 the start
// record; then records 1, 2 and 0 when each is taken at once).
struct AnswerCase {
    const char* name;
    std::map<size_t, std::optional<SimBytes>> answers;
    BOOL result;
    std::vector<DWORD> kept;  // the records the boot loader took, in order
    size_t arrived;           // records that reached it
    uint64_t elapsedMs;  // the pauses, and each answered record's time on the wire
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const SimBytes kNak{0x15};
// A 262-byte record of 10-bit bytes at 38400 baud, in whole milliseconds: an answer comes no
// sooner.
constexpr uint64_t kOnTheWireMs = 262 * 10 * 1000 / 38400;

const AnswerCase kAnswers[] = {
    {"RecordRefusedFourTimesEndsTheRun", {{1, kNak}, {2, kNak}, {3, kNak}, {4, kNak}}, FALSE, {0x4123}, 5, 400 + 5 * kOnTheWireMs},
    {"ThreeRefusalsThenTakenAndTheNextRecordHasFourTriesAgain",
     {{1, kNak}, {2, kNak}, {3, kNak}, {5, kNak}, {6, kNak}, {7, kNak}},
     TRUE, {0x4123, 1, 2, 0}, 10, 600 + 10 * kOnTheWireMs},
    {"StartRecordNeverAnswered", {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, std::nullopt}},
     FALSE, {}, 4, 4 * (10000 + 100)},
    {"AnswerOfTwoBytesIsTriedAgain", {{2, SimBytes{0x06, 0x06}}}, TRUE, {0x4123, 1, 2, 0}, 5, 100 + 5 * kOnTheWireMs},
    {"RecordZeroAnsweredWronglyIsNeverTaken", {{3, SimBytes{0x07}}, {4, SimBytes{0x07}}, {5, SimBytes{0x07}}, {6, SimBytes{0x07}}},
     FALSE, {0x4123, 1, 2}, 7, 400 + 7 * kOnTheWireMs},
};

class LfLanguageAnswersTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LfLanguageAnswersTest, FourTriesARecordAHundredMillisecondsApart) {
    const AnswerCase& c = GetParam();
    SenderBench s(43, Face::Backend);
    s.Languages({578});
    s.bench.sim.AnswerBootRecordsAt(c.answers);

    EXPECT_EQ(s.Send(true), c.result);

    EXPECT_EQ(Numbers(s.bench.sim.BootRecords()), c.kept);
    EXPECT_EQ(s.Received(), c.arrived);
    EXPECT_EQ(s.bench.clock.NowMs(), c.elapsedMs);
    EXPECT_FALSE(Exists(s.Path("lingua0.dat")));
}

INSTANTIATE_TEST_SUITE_P(Answers, LfLanguageAnswersTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- FPGA image -------------------------------------------------------------------------------

SimBytes EraseRecord(BYTE sector) {
    SimBytes record = LfHex("46 23 41 00 00");
    record.push_back(sector);
    record.resize(261, 0x00);
    return record;
}

struct FpgaCase {
    const char* name;
    size_t size;
    std::vector<DWORD> pages;
    int steps;
};

void PrintTo(const FpgaCase& c, std::ostream* os) { *os << c.name; }

const FpgaCase kFpgaCases[] = {
    {"SixHundredBytes", 600, {0x1601, 0x1602, 0x1600}, 3},
    {"OnePage", 256, {0x1600}, 2},
    {"LessThanAPage", 10, {0x1600}, 1},
    {"TwoFullPages", 512, {0x1601, 0x1600}, 3},
    {"AllFiveSectors", 1280 * 256, {}, 0},
};

class LfFpgaTest : public ::testing::TestWithParam<FpgaCase> {};

TEST_P(LfFpgaTest, FiveSectorsErasedThenThePagesWithTheFirstLast) {
    const FpgaCase& c = GetParam();
    SenderBench s(59);
    const SimBytes image = PackageSendersPattern(c.size, 0x21);
    WriteFile(s.Path("fpga.hex"), image);
    s.bench.instrument->m_package.fpgaSize = 2560 * 4;
    std::vector<DWORD> pages = c.pages;
    if (pages.empty()) {
        for (DWORD k = 1; k * kPackageSendersPage < image.size(); ++k) pages.push_back(0x1600 + k);
        pages.push_back(0x1600);
    }

    ASSERT_EQ(s.bench.instrument->DownloadFirmwareFile(), TRUE);

    std::vector<SimBytes> expected;
    for (BYTE sector : {0x16, 0x17, 0x18, 0x19, 0x1A}) expected.push_back(EraseRecord(sector));
    for (DWORD page : pages) expected.push_back(Expected('F', page, image, (page - 0x1600) * kPackageSendersPage, 261));
    EXPECT_EQ(s.bench.sim.BootRecords(), expected);
    EXPECT_EQ(s.bench.sim.FpgaErasedSectors(), (std::vector<BYTE>{0x16, 0x17, 0x18, 0x19, 0x1A}));
    const size_t whole = pages.size() * kPackageSendersPage;
    SimBytes flash = image;
    flash.resize(whole, 0x00);  // the last page padded with zeros
    EXPECT_EQ(s.bench.sim.FpgaFlash(0x1600, whole), flash);
    EXPECT_EQ(s.window->GetLabel(), "Updating FPGA Firmware");
    EXPECT_EQ(s.window->GetFunctionRange(), 4 * 10);
    if (c.steps) {
        EXPECT_EQ(s.window->GetFunctionPosition(), c.steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, LfFpgaTest, ::testing::ValuesIn(kFpgaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfFpga, ImagesTheSectorsCannotTakeAreRefusedBeforeAnythingIsErased) {
    const std::optional<size_t> sizes[] = {std::nullopt, 0, 1280 * 256 + 1};
    for (const std::optional<size_t>& size : sizes) {
        SenderBench s(59);
        if (size) WriteFile(s.Path("fpga.hex"), PackageSendersPattern(*size, 1));
        EXPECT_EQ(s.bench.instrument->DownloadFirmwareFile(), FALSE) << (size ? *size : -1);
        EXPECT_EQ(s.Received(), 0u);
    }
}

struct FpgaAnswerCase {
    const char* name;
    std::map<size_t, std::optional<SimBytes>> answers;
    BOOL result;
    size_t kept;
    size_t arrived;
};

void PrintTo(const FpgaAnswerCase& c, std::ostream* os) { *os << c.name; }

// A 600-byte image: the erase records arrive as 0 to 4, then pages 0x1601, 0x1602, 0x1600.
const FpgaAnswerCase kFpgaAnswers[] = {
    {"EraseRefusedSixTimes", {{0, kNak}, {1, kNak}, {2, kNak}, {3, kNak}, {4, kNak}, {5, kNak}}, FALSE, 0, 6},
    {"EraseTakenAtTheSixthTry", {{0, kNak}, {1, kNak}, {2, kNak}, {3, kNak}, {4, kNak}}, TRUE, 8, 13},
    {"PageRefusedFourTimes", {{6, kNak}, {7, kNak}, {8, kNak}, {9, kNak}}, FALSE, 6, 10},
    {"RecordZeroNeverAnswered", {{7, std::nullopt}, {8, std::nullopt}, {9, std::nullopt}, {10, std::nullopt}}, FALSE, 7, 11},
};

class LfFpgaAnswersTest : public ::testing::TestWithParam<FpgaAnswerCase> {};

TEST_P(LfFpgaAnswersTest, SixTriesAnEraseFourAPage) {
    const FpgaAnswerCase& c = GetParam();
    SenderBench s(59, Face::Backend);
    WriteFile(s.Path("fpga.hex"), PackageSendersPattern(600, 3));
    s.bench.sim.AnswerBootRecordsAt(c.answers);

    EXPECT_EQ(s.bench.instrument->DownloadFirmwareFile(), c.result);

    EXPECT_EQ(s.bench.sim.BootRecords().size(), c.kept);
    EXPECT_EQ(s.Received(), c.arrived);
}

INSTANTIATE_TEST_SUITE_P(Answers, LfFpgaAnswersTest, ::testing::ValuesIn(kFpgaAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
