/*
 * Checks the S-record reading at two levels. Single lines go through ParseSRecordLine and are
 * compared field by field with a table worked out by hand. Whole files start as srec_cat's output,
 * have one case's change made to their lines, are written back and read by
 * ExtractFirmwarePackageFiles, whose verdict is then compared with srec_info's on the same file.
 * The second part needs both srec tools to be runnable, and its table relies on the exact order of
 * the lines srec_cat writes.
 */
#include "firmware/firmware_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/intel_hex_image.h"
#include "platform/base/test_support.h"
#include "testing/srec_info_verdict.h"
#include "testing/upgrade_work_runtime.h"

namespace {

using basetest::Hex;

// One line and what its decoding must give. When parsed is FALSE the test stops after the verdict,
// so the fields behind it are only fillers in those rows.
struct RecordCase {
    const char* name;
    std::string line;
    BOOL parsed;
    uint32_t address;
    std::vector<BYTE> data;
    // FALSE in the rows of the end records S7, S8 and S9 that decode, TRUE in the other rows that
    // decode.
    BOOL more;
    uint8_t checksum;
};

// gtest prints the parameter of a failed case through this operator, so the report shows the
// record itself beside the case's name.
std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.name << " " << c.line; }

class SRecordLines : public testing::TestWithParam<RecordCase> {};

TEST_P(SRecordLines, DecodeAsTheirTypeSays) {
    const RecordCase& c = GetParam();
    CSRecord record;
    // A new CSRecord already says TRUE here. Starting from FALSE makes a row that expects TRUE
    // prove that the decoder wrote the field.
    record.moreRecords = FALSE;
    ASSERT_EQ(ParseSRecordLine(c.line, record), c.parsed);
    if (!c.parsed) return;
    EXPECT_EQ(record.address, c.address);
    // Stops the test on a wrong length, because the next check reads that many bytes from
    // record.data.
    ASSERT_EQ(record.length, c.data.size());
    EXPECT_EQ(std::vector<BYTE>(record.data, record.data + record.length), c.data);
    EXPECT_EQ(record.moreRecords, c.more);
    EXPECT_EQ(record.checksum, c.checksum);
}

// The largest S1 record: a count of 0xFF, two address bytes, 252 data bytes and the checksum.
std::string LongestS1() {
    // The checksum at the end follows from the sum: 0xFF + 0x12 + 0x34 + 252 * 0x5A = 0x59DD,
    // whose low byte 0xDD needs 0x22 to reach 0xFF.
    std::string line = "S1FF1234";
    for (int i = 0; i < 252; ++i) line += "5A";
    return line + "22";
}

// In the row "S1" the bytes 07 00 10 01 02 03 04 add up to 0x21, and 0xFF - 0x21 gives the DE at
// its end. Rows that test another rule keep a matching checksum, so that only that rule can refuse
// them: "S904000001FA" sums to 5 and ends in FA, yet an end record has no room for the extra byte.
// The names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordLines,
    testing::Values(
        RecordCase{"HeaderCarriesNoData", "S00600004844521B", TRUE, 0, {}, TRUE, 0x1B},
        RecordCase{"S1", "S107001001020304DE\r\n", TRUE, 0x0010, Hex("01 02 03 04"), TRUE, 0xDE},
        RecordCase{"S2", "S20600802055AA5A", TRUE, 0x008020, Hex("55 AA"), TRUE, 0x5A},
        RecordCase{"S3", "S30712345678ABCD6C\n", TRUE, 0x12345678, Hex("AB CD"), TRUE, 0x6C},
        RecordCase{"LowerCaseDigits", "S1050a0bc0ff26", TRUE, 0x0A0B, Hex("C0 FF"), TRUE, 0x26},
        // The count stands where the address would.
        RecordCase{"S5CountsRecords", "S5030003F9", TRUE, 3, {}, TRUE, 0xF9},
        RecordCase{"S6CountsRecords", "S604000102F8", TRUE, 0x102, {}, TRUE, 0xF8},
        RecordCase{"S8Ends", "S804000000FB", TRUE, 0, {}, FALSE, 0xFB},
        RecordCase{"S7Ends", "S70500000000FA", TRUE, 0, {}, FALSE, 0xFA},
        RecordCase{"S9Ends", "S9030000FC", TRUE, 0, {}, FALSE, 0xFC},
        // Types that S-record files do not have are no record, whatever follows.
        RecordCase{"TypeLetter", "SR0000", FALSE, 0, {}, TRUE, 0},
        RecordCase{"TypeS4", "S4030000FC", FALSE, 0, {}, TRUE, 0},
        RecordCase{"EndWithData", "S904000001FA", FALSE, 0, {}, TRUE, 0},
        RecordCase{"CountRecordWithData", "S504000100FA", FALSE, 0, {}, TRUE, 0},
        RecordCase{"LongestRecord", LongestS1(), TRUE, 0x1234, std::vector<BYTE>(252, 0x5A), TRUE, 0x22},
        RecordCase{"NotAnSRecord", "N   1.00", FALSE, 0, {}, TRUE, 0},
        RecordCase{"EmptyLine", "", FALSE, 0, {}, TRUE, 0},
        RecordCase{"CountLongerThanTheLine", "S113001001020304DE", FALSE, 0, {}, TRUE, 0},
        RecordCase{"CountShorterThanTheLine", "S103001001020304DE", FALSE, 0, {}, TRUE, 0},
        RecordCase{"CountBelowTheAddress", "S3030000FC", FALSE, 0, {}, TRUE, 0},
        RecordCase{"TypeWithoutCount", "S1", FALSE, 0, {}, TRUE, 0},
        // One flipped digit anywhere, under the line's old checksum.
        RecordCase{"DataDigitFlipped", "S107001001020F04DE", FALSE, 0, {}, TRUE, 0},
        RecordCase{"AddressDigitFlipped", "S107003001020304DE", FALSE, 0, {}, TRUE, 0},
        RecordCase{"ChecksumOffByOne", "S107001001020304DF", FALSE, 0, {}, TRUE, 0},
        RecordCase{"ChecksumZero", "S107001001020304" "00", FALSE, 0, {}, TRUE, 0},
        RecordCase{"NonDigitInTheData", "S1050A0BCxFF26", FALSE, 0, {}, TRUE, 0},
        RecordCase{"NonDigitInTheChecksum", "S1050A0BC0FF2G", FALSE, 0, {}, TRUE, 0},
        RecordCase{"OddNumberOfDigits", "S1050A0BC0FF266", FALSE, 0, {}, TRUE, 0},
        RecordCase{"HeaderWithABadChecksum", "S00600004844521C", FALSE, 0, {}, TRUE, 0},
        RecordCase{"EndWithABadChecksum", "S9030000FD", FALSE, 0, {}, TRUE, 0},
        RecordCase{"EndWithoutItsCount", "S9", FALSE, 0, {}, TRUE, 0}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// S-record files as srec_cat writes them (96 bytes at 0x100 in records of 16, its S0 header, the
// S5 count and, when asked, the S9 end record), damaged by hand as files meet a technician.
// Each is read by the package reader that every older serial meter's upgrade goes through and by
// srec_info: both take it or both refuse it, save where the grammar is stricter by design (a
// blank line before the end record).
using Lines = std::vector<std::string>;

struct GrammarCase {
    const char* name;
    // Edits the lines in place, without their "\n", before the file is written.
    std::function<void(Lines&)> damage;
    const char* refusal;  // what the refusal says; nullptr: the file is taken
    // TRUE demands a disagreement: srec_info must take the file and the package reader must refuse
    // it.
    bool stricterThanSrecInfo = false;
};
// gtest finds this overload by its argument's type. Without it a failed case would be shown as the
// raw bytes of the struct.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

// srec_cat's lines: S0, six S1 records (lines 2-7), S5, S9.
Lines SrecCatLines(const basetest::TempFolder& folder, bool withEnd) {
    {
        // The inner block closes the stream, so the bytes are on file before srec_cat reads them.
        std::ofstream image(folder.File("image.bin"), std::ios::binary);
        for (int i = 0; i < 0x60; ++i) image.put(static_cast<char>(0x30 + i));
    }
    // 96 bytes in blocks of 16 give the six data records. The start address is what makes srec_cat
    // write an end record, so leaving it out yields a file without one.
    const std::string command = "srec_cat " + folder.File("image.bin") + " -binary -offset 0x100 " +
                                (withEnd ? "-execution-start-address 0 " : "") + "-o " + folder.File("made.s19") +
                                " -Motorola -Output_Block_Size 16";
    // An ASSERT cannot be used in a function that returns a value. If the command fails, the
    // caller's check of the line count ends the test.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream made(folder.File("made.s19"));
    Lines lines;
    for (std::string line; std::getline(made, line);) lines.push_back(line);
    return lines;
}

// A record of the type over the bytes, with its count and checksum.
std::string Record(char type, const std::vector<BYTE>& bytes) {
    // The count covers the given bytes, which include the address, plus the checksum byte, and is
    // itself part of the sum. Record('5', {0, 7}) has the count 3 and the sum 0x0A, which gives
    // "S5030007F5".
    unsigned sum = static_cast<unsigned>(bytes.size() + 1);
    std::string line = {'S', type};
    char pair[4];
    // Two digits hold a count up to 0xFF, so at most 254 bytes may be passed.
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(bytes.size() + 1));
    line += pair;
    for (BYTE b : bytes) {
        sum += b;
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    std::snprintf(pair, sizeof pair, "%02X", 0xFF - (sum & 0xFF));
    return line + pair;
}

const GrammarCase kGrammarCases[] = {
    {"AsSrecCatWritesIt", [](Lines&) {}, nullptr},
    {"LineEndsCrLf", [](Lines& l) { for (std::string& line : l) line += "\r"; }, nullptr},
    {"BlankLinesAfterTheEnd", [](Lines& l) { l.insert(l.end(), {"", "", "\r"}); }, nullptr},
    {"NoHeaderRecord", [](Lines& l) { l.erase(l.begin()); }, nullptr},
    {"NoCountRecord", [](Lines& l) { l.erase(l.begin() + 7); }, nullptr},
    {"EndRecordS7", [](Lines& l) { l.back() = "S70500000000FA"; }, nullptr},
    {"EndRecordS8", [](Lines& l) { l.back() = "S804000000FB"; }, nullptr},
    {"LowerCaseDigits", [](Lines& l) { for (char& c : l[3]) c = static_cast<char>(std::tolower(c)); l[3][0] = 'S'; }, nullptr},
    {"AnEmptyDataRecord", [](Lines& l) { l.insert(l.begin() + 7, Record('1', {0x01, 0x80})); l[8] = Record('5', {0, 7}); },
     nullptr},
    // The end record moved up behind the third line, a blank line, then the rest.
    {"RecordsBehindABlankLineAfterTheEnd",
     [](Lines& l) {
         const std::string end = l.back();
         l.pop_back();
         l.insert(l.begin() + 3, {end, ""});
     },
     "Line 6: records or text follow the end record"},
    {"BlankLineBeforeTheEnd", [](Lines& l) { l.insert(l.begin() + 4, ""); }, "Line 5: the line is empty", true},
    {"TypeDigitS1ToS5", [](Lines& l) { l[4][1] = '5'; }, "Line 5: the record's count does not match"},
    {"TypeDigitS1ToS0", [](Lines& l) { l[4][1] = '0'; }, "Line 5: a header record (S0) may stand only at the start"},
    {"HeaderRecordWithAnAddress", [](Lines& l) { l[0] = Record('0', {0x00, 0x10, 'H'}); },
     "Line 1: a header record (S0) carries the address 0000."},
    {"TypeDigitS1ToSq", [](Lines& l) { l[4][1] = 'q'; }, "Line 5: \"Sq\" is no type of S-record."},
    {"TypeDigitS1ToS4", [](Lines& l) { l[4][1] = '4'; }, "Line 5: \"S4\" is no type of S-record."},
    {"CountRecordWrong", [](Lines& l) { l[7] = Record('5', {0, 5}); }, "Line 8: the count record says 5 data records; the file has 6"},
    {"CountRecordBeforeTheData", [](Lines& l) { l.insert(l.begin() + 1, Record('5', {0, 6})); l.erase(l.begin() + 8); },
     "Line 2: the count record says 6 data records; the file has 0"},
    {"NoEndRecord", [](Lines& l) { l.pop_back(); }, "The file has no end record (S7, S8 or S9): the file may be cut."},
    {"TwoEndRecords", [](Lines& l) { l.push_back(l.back()); }, "Line 10: records or text follow the end record"},
    {"TextAfterTheEnd", [](Lines& l) { l.push_back("end of file"); }, "Line 10: records or text follow the end record"},
    {"TextAmongTheRecords", [](Lines& l) { l.insert(l.begin() + 2, "# image"); }, "Line 3: the line is not an S-record."},
    {"BlanksBehindARecord", [](Lines& l) { l[2] += "  "; }, "Line 3: the record holds a character that is not a hexadecimal"},
    {"ChecksumDigitChanged", [](Lines& l) { l[2].back() = l[2].back() == '0' ? '1' : '0'; },
     "Line 3: the record's checksum does not match"},
    {"DataDigitNotHex", [](Lines& l) { l[2][10] = 'G'; }, "Line 3: the record holds a character that is not a hexadecimal"},
    {"EndRecordWithData", [](Lines& l) { l.back() = Record('9', {0, 0, 1}); }, "Line 9: the record's count does not match"},
};

class SRecordGrammar : public testing::TestWithParam<GrammarCase> {};

TEST_P(SRecordGrammar, ThePackageReaderAndSrecInfoGiveTheSameVerdict) {
    const GrammarCase& c = GetParam();
    basetest::TempFolder folder;
    CUpgradeWorkRuntime work;
    // This case takes its file from srec_cat already without an end record. Its damage must not
    // run as well, as pop_back would then remove the S5 count.
    const bool cut = std::string(c.name) == "NoEndRecord";
    Lines lines = SrecCatLines(folder, !cut);
    // The damages use fixed indexes, so a file of another length must stop the test before they
    // run.
    ASSERT_EQ(lines.size(), cut ? 8u : 9u);
    if (!cut) c.damage(lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = folder.File("package.s19");
    // The unnamed stream is closed at the end of this statement, so the whole text is on file
    // before the package is read.
    std::ofstream(path, std::ios::binary) << text;

    FirmwarePackageState state;
    // A model other than 25 and an internal flash of 64 KiB, which holds the data at 0x100 to
    // 0x15F. No external range is set.
    state.modelCode = 11;
    state.flashPageSize = 32;
    state.internalFlashSize = 0x10000;
    CIntelHexImage nid;
    const FirmwarePackageResult result = ExtractFirmwarePackageFiles(path.c_str(), FALSE, state, nid, {});
    // The checks below use only the result, the state and the package itself, so the work files
    // can go first.
    RemoveFirmwareWorkFiles();

    if (c.refusal == nullptr) {
        EXPECT_TRUE(result.ok) << result.text.str();
        // 0x60 bytes from 0x100, a multiple of the page size 0x20, fill exactly three pages. The
        // empty record at 0x0180 must not add a fourth.
        EXPECT_EQ(state.programDataPages, 3u) << "the 96 bytes at 0x100 fill three pages";
    } else {
        EXPECT_FALSE(result.ok);
        // The text must begin with the general heading, while the case's own refusal may stand
        // anywhere in it.
        EXPECT_EQ(result.text.Find("Error in File Upgrade\n"), 0) << result.text.str();
        EXPECT_NE(result.text.Find(c.refusal), -1) << result.text.str();
    }
    const bool taken = result.ok != FALSE;
    const SrecInfoVerdict srecInfo = SrecInfo(path);
    // A marked case also fails when the two verdicts agree, so the mark cannot outlive the
    // difference it stands for.
    if (c.stricterThanSrecInfo)
        EXPECT_TRUE(srecInfo.taken && !taken) << "srec_info reads this file without a word: " << srecInfo.said;
    else
        EXPECT_EQ(srecInfo.taken, taken) << "srec_info says: " << srecInfo.said << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Files, SRecordGrammar, testing::ValuesIn(kGrammarCases),
                         [](const testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

}  // namespace
