#include "firmware/firmware_package.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/base/test_support.h"

namespace {

using basetest::Hex;

struct RecordCase {
    const char* name;
    std::string line;
    BOOL parsed;
    uint32_t address;
    std::vector<BYTE> data;
    BOOL more;
    uint8_t checksum;
};

std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.name << " " << c.line; }

class SRecordLines : public testing::TestWithParam<RecordCase> {};

TEST_P(SRecordLines, DecodeAsTheirTypeSays) {
    const RecordCase& c = GetParam();
    CSRecord record;
    record.moreRecords = FALSE;
    ASSERT_EQ(ParseSRecordLine(c.line, record), c.parsed);
    if (!c.parsed) return;
    EXPECT_EQ(record.address, c.address);
    ASSERT_EQ(record.length, c.data.size());
    EXPECT_EQ(std::vector<BYTE>(record.data, record.data + record.length), c.data);
    EXPECT_EQ(record.moreRecords, c.more);
    EXPECT_EQ(record.checksum, c.checksum);
}

// The largest S1 record: a count of 0xFF, two address bytes, 252 data bytes and the checksum.
std::string LongestS1() {
    std::string line = "S1FF1234";
    for (int i = 0; i < 252; ++i) line += "5A";
    return line + "22";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordLines,
    testing::Values(
        RecordCase{"HeaderCarriesNoData", "S00600004844521B", TRUE, 0, {}, TRUE, 0},
        RecordCase{"S1", "S107001001020304DE\r\n", TRUE, 0x0010, Hex("01 02 03 04"), TRUE, 0xDE},
        RecordCase{"S2", "S20600802055AA5A", TRUE, 0x008020, Hex("55 AA"), TRUE, 0x5A},
        RecordCase{"S3", "S30712345678ABCD6C\n", TRUE, 0x12345678, Hex("AB CD"), TRUE, 0x6C},
        RecordCase{"LowerCaseDigits", "S1050a0bc0ff26", TRUE, 0x0A0B, Hex("C0 FF"), TRUE, 0x26},
        RecordCase{"S5CountsRecords", "S5030003F9", TRUE, 0, {}, TRUE, 0},
        RecordCase{"S8IsNoEnd", "S804000000FB", TRUE, 0, {}, TRUE, 0},
        RecordCase{"S7Ends", "S70500000000FA", TRUE, 0, {}, FALSE, 0},
        RecordCase{"S9Ends", "S9030000FC", TRUE, 0, {}, FALSE, 0},
        RecordCase{"UnknownTypeCarriesNoData", "SR0000", TRUE, 0, {}, TRUE, 0},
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

}  // namespace
