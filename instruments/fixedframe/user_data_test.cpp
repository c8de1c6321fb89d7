// The user data against the simulated instrument on the automatic clock, through the record
// CChannel_UserData and through the operations: the item as written (by hand from the layout),
// the read-back on both links, the ZV32Y line's category, the failed read, erasing, the
// defaults and the print header.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "channels/broadcast/channel_user_data.h"
#include "channels/broadcast/installer_template.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/propriety.h"
#include "platform/ui/progress_dlg.h"

namespace {

using namespace fftest;

constexpr int kLines = CChannel_UserData::kLines;
// An item of category 9, index 0, the slot where other models keep their user data. The ZV32Y test
// stores it there and compares it whole at the end.
const SimBytes kSpectrum = Hex("09 00 04 00 53 50 45 43 00 00 00 00 00 00 00 37 01 02 03 04");

// Lines missing from the initializer are empty strings, so all thirteen rows are set whatever the
// case lists.
std::unique_ptr<CChannel_UserData> UserDataRecord(const char* name, const std::array<std::string, kLines>& lines) {
    auto* propriety = new CPropriety;
    propriety->SetName(name);
    auto record = std::make_unique<CChannel_UserData>(propriety);
    for (int i = 0; i < kLines; ++i) record->SetLine(i, lines[static_cast<size_t>(i)].c_str());
    return record;
}

std::vector<std::string> Lines(CChannel_UserData& record) {
    std::vector<std::string> lines;
    for (WORD i = 0; i < kLines; ++i) {
        CString line;
        record.GetRowText(i, line);
        lines.push_back(line.str());
    }
    return lines;
}

struct UserDataImageCase {
    const char* name;
    const char* recordName;
    std::array<std::string, kLines> lines;
    const char* item;
};

// GoogleTest prints this name when a case fails, in place of the struct's raw bytes.
void PrintTo(const UserDataImageCase& c, std::ostream* os) { *os << c.name; }

// Bytes 2 and 3 of an item count what follows the 16-byte header, high byte first, each line with
// its zero. Thirteen empty lines give 13 (0D), and two letters more give 15 (0F). The name fills
// eight bytes from byte 4, so "UserDataFile" is stored as "UserData".
const UserDataImageCase kImageCases[] = {
    {"ThirteenEmptyLines", "UserData", {},
     "09 00 00 0D 55 73 65 72 44 61 74 61 00 00 00 37 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"TwoLettersAndTwelveEmptyLines", "OWNER", {"AB"},
     "09 00 00 0F 4F 57 4E 45 52 00 00 00 00 00 00 37 41 42 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"AShortNameIsFollowedByZeros", "ABC", {"", "X"},
     "09 00 00 0E 41 42 43 00 00 00 00 00 00 00 00 37 00 58 00 00 00 00 00 00 00 00 00 00 00 00"},
    // 38 characters and a zero: the length counts the 39 bytes sent.
    {"ALineOf40CharactersIsSentAs38", "UserDataFile", {"0123456789012345678901234567890123456789"},
     "09 00 00 33 55 73 65 72 44 61 74 61 00 00 00 37 "
     "30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00"},
};

class UserDataImageTest : public ::testing::TestWithParam<UserDataImageCase> {};

TEST_P(UserDataImageTest, TheRecordWritesTheItemAndReadsItBack) {
    const UserDataImageCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::unique_ptr<CChannel_UserData> written = UserDataRecord(c.recordName, c.lines);

    EXPECT_EQ(bench.Run([&] { return written->DownloadToInstrument(); }), 1);

    EXPECT_TRUE(bench.Messages().empty());
    const std::optional<SimBytes> item = bench.Sim().Items().Get({9, 0});
    ASSERT_TRUE(item);
    EXPECT_EQ(SimHex(*item), SimHex(Hex(c.item)));
    EXPECT_EQ(Count(bench.Sim(), 0x80), 16u + 13u) << "the header byte by byte, then a block per line";
    EXPECT_EQ(Count(bench.Sim(), 0x81), 1u);
    // The one key is the refresh sent after the read-back has matched.
    EXPECT_EQ(bench.Sim().Keys().size(), 1u);

    // The record starts with other contents, so a first line that the upload failed to replace
    // would show as "stale".
    std::unique_ptr<CChannel_UserData> read = UserDataRecord("", {"stale"});
    CProgressDlg dialog;
    dialog.Show("Reading");
    dialog.SetGlobalRange(2);
    bench.X7().m_pProgress = &dialog;
    EXPECT_EQ(bench.Run([&] { return read->UploadFromInstrument(); }), 1);
    // The dialog is destroyed before the bench, so the instrument must let go of it first.
    bench.X7().m_pProgress = nullptr;
    std::vector<std::string> expected(c.lines.begin(), c.lines.end());
    // Writing cuts a line to 38 characters. Only the first line of a case can be that long, and
    // substr leaves shorter ones as they are.
    expected[0] = expected[0].substr(0, 38);
    EXPECT_EQ(Lines(*read), expected);
    EXPECT_EQ(read->GetPropriety()->GetName(), std::string(c.recordName).substr(0, 8).c_str());
    EXPECT_EQ(dialog.GetOperationText(), "Reading UserData File");
    EXPECT_EQ(dialog.GetTotal(), 13);
    // The reader steps once for each character and once for the zero: the 38-character case makes
    // 39 + 12 = 51 steps against a range of 13, and the position is still expected at 13.
    EXPECT_EQ(dialog.GetPosition(), 13) << "a step per byte taken, at least one a line";
    EXPECT_EQ(dialog.GetGlobalPosition(), 1);
}

INSTANTIATE_TEST_SUITE_P(Images, UserDataImageTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On the serial branches ReadBlock leaves the answer's length in front of the item.
TEST(WriteUserData, VerifiesOnTheSerialBranches) {
    for (int model : {51, 39}) {
        FfBench bench(LinkOfModel(model), AutomaticModel(model));
        std::unique_ptr<CChannel_UserData> record = UserDataRecord("UserData", {"COMPANY", "", "STREET 1"});
        EXPECT_EQ(bench.Run([&] { return record->DownloadToInstrument(); }), 1) << model;
        EXPECT_TRUE(bench.Messages().empty()) << model;
        // Model 51 keeps its user data in category 10, model 39 in category 9.
        const std::optional<SimBytes> item = bench.Sim().Items().Get({model == 51 ? BYTE{10} : BYTE{9}, 0});
        ASSERT_TRUE(item) << model;
        // The header, "COMPANY" with its zero (8), an empty line (1), "STREET 1" with its zero
        // (9), and the ten lines not given. The store holds no answer length, so none is counted.
        EXPECT_EQ(item->size(), 16u + 8u + 1u + 9u + 10u);
    }
}

// One fault per row. A nonzero failedWrites spoils a single line block, whatever its value; reads
// is the number of item reads expected afterwards.
struct FailureCase {
    const char* name;
    int changedReads;
    int failedWrites;
    bool failedCommit;
    size_t reads;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailureCases[] = {
    {"ADifferentReadBack", 1, 0, false, 1},
    {"AFailedLine", 0, 1, false, 0},
    {"AFailedCommit", 0, 0, true, 0},
};

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A refused line, a refused commit and a differing read-back all leave WriteUserData by the same
// exit, so the message is the same for each.
TEST_P(WriteFailureTest, EndsWithVerificationFail) {
    const FailureCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.Sim().ChangeItemReads(c.changedReads);
    // Header bytes go out under 0x80 too, so the length test is what aims the wrong
    // acknowledgement at a line block. One is enough, because the write loop stops at the first
    // failure.
    if (c.failedWrites) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0x80 && f.size() > 6; }, 1);
    if (c.failedCommit) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0x81; }, 1);
    std::unique_ptr<CChannel_UserData> record = UserDataRecord("UserData", {"LINE"});

    EXPECT_EQ(bench.Run([&] { return record->DownloadToInstrument(); }), 0);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Verification Fail!"});
    // The item is read back only once every write and the commit have succeeded, so the two
    // earlier failures expect no read.
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    EXPECT_TRUE(bench.Sim().Keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No item is stored, so the read fails. ReadUserData then sets the default name and returns before
// it touches a line.
TEST(ReadUserData, AFailedReadAnswersFalseAndKeepsTheLines) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    CString name = "OLD";
    std::array<CString, kLines> lines;
    lines[0] = "KEPT";

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadUserData(name, lines.data()); }), FALSE);

    EXPECT_EQ(name, "UserData");
    EXPECT_EQ(lines[0], "KEPT");
    EXPECT_TRUE(bench.Messages().empty());

    // The default name set by the failed read must not reach the record: it keeps both its own
    // name and its lines.
    std::unique_ptr<CChannel_UserData> record = UserDataRecord("MINE", {"MY LINE"});
    EXPECT_EQ(bench.Run([&] { return record->UploadFromInstrument(); }), 0) << "the record does not take it";
    EXPECT_EQ(Lines(*record)[0], "MY LINE");
    EXPECT_EQ(record->GetPropriety()->GetName(), "MINE");
}

// Lines are taken up to their zero and never past the block: a short item gives empty lines.
TEST(ReadUserData, StopsAtTheEndOfTheItem) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    // The text starts at byte 16: "A" takes two bytes, and "BC" has no zero of its own, so it ends
    // at the zeros that close the block buffer.
    bench.Sim().Items().Put({9, 0}, Hex("09 00 00 05 4E 41 4D 45 00 00 00 00 00 00 00 37 41 00 42 43"));
    CString name;
    std::array<CString, kLines> lines;
    // Lines beyond the end are emptied, not skipped, so this old text must go.
    lines[5] = "OLD";

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadUserData(name, lines.data()); }), TRUE);

    EXPECT_EQ(name, "NAME");
    EXPECT_EQ(lines[0], "A");
    EXPECT_EQ(lines[1], "BC");
    for (int i = 2; i < kLines; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "") << i;
}

// The ZV32Y line keeps its spectra in category 9 and its user data in 10.
TEST(UserData, TheZv32yLineUsesCategoryTenAndLeavesTheSpectrum) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.Sim().Items().Put({9, 0}, kSpectrum);
    std::unique_ptr<CChannel_UserData> record = UserDataRecord("UserData", {"ZV"});

    EXPECT_EQ(bench.Run([&] { return record->DownloadToInstrument(); }), 1);
    const std::optional<SimBytes> item = bench.Sim().Items().Get({10, 0});
    ASSERT_TRUE(item);
    // The category byte is 0A, and the length 000F is thirteen zeros plus the two letters of "ZV".
    EXPECT_EQ(SimHex(SimBytes(item->begin(), item->begin() + 4)), "0A 00 00 0F");
    EXPECT_EQ(FramesOf(bench.Sim(), '|'), (std::vector<SimBytes>{Hex("72 7C 0A 00 00 00")}));

    // Once marked, the same download call erases the item instead of writing it.
    record->MarkForErase();
    EXPECT_EQ(bench.Run([&] { return record->DownloadToInstrument(); }), 1);
    EXPECT_FALSE(bench.Sim().Items().Get({10, 0}));
    EXPECT_EQ(bench.Sim().Items().Get({9, 0}), kSpectrum);
}

TEST(EraseUserData, ErasesReadsTheDirectoryAndRefreshes) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.Sim().Items().Put({9, 0}, Hex("09 00 00 01 55 00 00 00 00 00 00 00 00 00 00 37 00"));
    bench.App().m_bLastItemOfBatchErase = 0;

    // The argument has no effect: the item erased is always 0 of the line's user-data category.
    EXPECT_EQ(bench.Run([&] { return bench.X7().EraseUserData(0); }), 1);

    // The erase (7D), the directory read (7B) and the refresh key, in that order. The last two
    // follow whatever the erase answers, and the result returned is the erase's own.
    EXPECT_EQ(FramesText(bench.Sim()), "72 7D 09 00 2C 00 | 72 7B 00 00 00 00 | key");
    EXPECT_FALSE(bench.Sim().Items().Get({9, 0}));
}

TEST(UserData, DefaultsAndPrintHeader) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    CString name;
    std::array<CString, kLines> lines;
    EXPECT_EQ(bench.X7().GetDefaultUserData(name, lines.data()), TRUE);
    EXPECT_EQ(name, "UserData");
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], kInstallerTemplate[static_cast<size_t>(i)]);
    EXPECT_EQ(lines[0], "           * COMPANY NAME *");

    CString title = "TITLE";
    CString model = "MODEL";
    EXPECT_EQ(bench.Run([&] { return bench.X7().GetPrintHeader(title, model); }), TRUE);
    EXPECT_EQ(title, "TITLE");
    EXPECT_EQ(model, "MODEL");
    EXPECT_EQ(bench.Sim().Keys().size(), 1u);
    // The refresh key of GetPrintHeader is the only frame of the whole test, so fetching the
    // defaults sent nothing.
    EXPECT_EQ(bench.Sim().Log().Frames().size(), 1u);
}

}  // namespace
