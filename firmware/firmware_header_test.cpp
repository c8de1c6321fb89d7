/*
 * Checks the header reader and the tag search against small files and tags. The header cases write
 * their bytes to a temporary folder, read them back and compare every field but the second tag,
 * or, for a refused file, check that the record was not touched. The tag cases fill a record
 * directly and need no file. The last test walks the whole table and holds its order and its
 * shared tags fixed.
 */
#include "firmware/firmware_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/base/test_support.h"

namespace {

using basetest::TempFolder;

// Binary mode keeps CR LF and LF exactly as the case spells them. The unnamed stream closes at the
// end of its statement, so the bytes are in the file before the path is returned. A second call in
// the same folder overwrites the first file.
std::string WriteFile(const TempFolder& folder, const std::string& bytes) {
    const std::string path = folder.File("fw.vrn");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Values unlike the defaults, so that a reader that reset or partly filled the record would be
// noticed.
FirmwareHeader Marked() {
    FirmwareHeader h;
    std::strcpy(h.modelTag, "MARK");
    h.versionMajor = 9;
    h.headerValue = 0xABCDEF;
    h.checksum = 0x77;
    return h;
}

// Goes field by field because padding between the members may differ. The tags are compared over
// all nine bytes, including those behind the closing zero.
bool SameHeader(const FirmwareHeader& a, const FirmwareHeader& b) {
    return std::memcmp(a.modelTag, b.modelTag, 9) == 0 && std::memcmp(a.secondTag, b.secondTag, 9) == 0 &&
           a.versionMajor == b.versionMajor && a.versionMinor == b.versionMinor && a.headerValue == b.headerValue &&
           a.checksum == b.checksum;
}

// For a refused file only name, file and result count. The name also becomes the test's name, so
// it must be unique and free of blanks.
struct HeaderCase {
    const char* name;
    const char* file;
    FirmwareHeaderRead result;
    const char* modelTag;
    int major, minor;
    uint32_t value;
    int checksum;
};

std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.name; }

class FirmwareHeaderFiles : public testing::TestWithParam<HeaderCase> {};

TEST_P(FirmwareHeaderFiles, ReadAsTheHeaderDefines) {
    const HeaderCase& c = GetParam();
    TempFolder folder;
    // Starts marked for good files too, so the expected values can only have come from the file.
    FirmwareHeader header = Marked();
    ASSERT_EQ(ReadFirmwareHeaderFile(WriteFile(folder, c.file).c_str(), header), c.result);
    if (c.result != FirmwareHeaderRead::Ok) {
        EXPECT_TRUE(SameHeader(header, Marked())) << "a refused header leaves the record as it was";
        return;
    }
    EXPECT_STREQ(header.modelTag, c.modelTag);
    EXPECT_EQ(header.versionMajor, c.major);
    EXPECT_EQ(header.versionMinor, c.minor);
    EXPECT_EQ(header.headerValue, c.value);
    EXPECT_EQ(header.checksum, c.checksum);
}

const auto kOk = FirmwareHeaderRead::Ok;
const auto kDamaged = FirmwareHeaderRead::Damaged;

// Some cases traced: "zz00FF10" skips two characters and gives 0x00FF10; "0x12" ends before the
// third digit, which counts as no digit; 300 minus 256 leaves the major number 44; "2,7" converts
// one number of two; four lines leave nothing for the checksum.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareHeaderFiles,
    testing::Values(
        HeaderCase{"FullWidthCrLf", "KELVO2/3\r\nSECOND12\r\n2.07\r\n0x01A2b3\r\n5C\r\nbody", kOk, "KELVO2/3", 2, 7,
                   0x01A2B3, 0x5C},
        HeaderCase{"NoneInCapitals", "ZK9\nX\n1.0\nNONE\n00\n", kOk, "ZK9", 1, 0, 0, 0},
        HeaderCase{"NoneWithBlanks", "ZK9\nX\n1.0\n  none \n00\n", kOk, "ZK9", 1, 0, 0, 0},
        HeaderCase{"AnyTwoCharactersBeforeTheDigits", "ZK9\nX\n1.0\nzz00FF10\nff\n", kOk, "ZK9", 1, 0, 0xFF10, 0xFF},
        HeaderCase{"SeventhCharacterNotHex", "ZK9\nX\n1.0\n0x00FG10\n00\n", kDamaged, "", 0, 0, 0, 0},
        HeaderCase{"ValueLineTooShort", "ZK9\nX\n1.0\n0x12\n00\n", kDamaged, "", 0, 0, 0, 0},
        HeaderCase{"MajorKeepsItsLowByte", "ZK9\nX\n300.1\nnone\n00\n", kOk, "ZK9", 44, 1, 0, 0},
        HeaderCase{"VersionWithAComma", "ZK9\nX\n2,7\nnone\n00\n", kDamaged, "", 0, 0, 0, 0},
        HeaderCase{"ChecksumNotHex", "ZK9\nX\n2.7\nnone\n0g\n", kDamaged, "", 0, 0, 0, 0},
        HeaderCase{"FourLines", "ZK9\nX\n2.7\nnone\n", kDamaged, "", 0, 0, 0, 0},
        HeaderCase{"TagCutToEightCharacters", "VYNEK2USX\nX\n2.7\nnone\n00\n", kOk, "VYNEK2US", 2, 7, 0, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// 3000 characters exceed the 1023 that ReadLine keeps. Were the rest handed on as further lines,
// the third line would be the last 954 Z's and the version would fail to parse.
TEST(FirmwareHeaderFile, ALongFirstLineStaysOneLine) {
    TempFolder folder;
    FirmwareHeader header;
    const std::string file = std::string(3000, 'Z') + "\nX\n2.7\nnone\n00\n";
    ASSERT_EQ(ReadFirmwareHeaderFile(WriteFile(folder, file).c_str(), header), kOk);
    EXPECT_STREQ(header.modelTag, "ZZZZZZZZ");
    EXPECT_EQ(header.versionMinor, 7);
}

TEST(FirmwareHeaderFile, AMissingFileCannotBeOpenedAndLeavesTheRecord) {
    TempFolder folder;
    FirmwareHeader header = Marked();
    EXPECT_EQ(ReadFirmwareHeaderFile(folder.File("missing.vrn").c_str(), header), FirmwareHeaderRead::CannotOpen);
    EXPECT_TRUE(SameHeader(header, Marked()));
}

// The lines take 10 + 10 + 6 + 10 + 4 bytes. ExtractFirmwarePackageFiles seeks to this offset for
// the first record, so a change in a field's width would move it into the wrong place.
TEST(FirmwareHeaderFile, FullWidthHeaderIsFortyBytes) {
    EXPECT_EQ(std::string("KELVO2/3\r\nSECOND12\r\n2.07\r\n0x01A2b3\r\n5C\r\n").size(), kFirmwareHeaderBytes);
}

// A model of 0 marks a tag that no row carries.
struct TagCase {
    const char* tag;
    int model;
};

// The quotes make blanks and the empty tag visible in a failure message.
std::ostream& operator<<(std::ostream& os, const TagCase& c) { return os << '"' << c.tag << '"'; }

class FirmwareTags : public testing::TestWithParam<TagCase> {};

TEST_P(FirmwareTags, FindTheirModel) {
    FirmwareHeader header;
    // Copies at most eight bytes into the zero-filled tag, as the file reader does, so it stays
    // terminated.
    std::memcpy(header.modelTag, GetParam().tag, std::min<size_t>(std::strlen(GetParam().tag), 8));
    int model = -1;
    EXPECT_EQ(FindFirmwareModel(header, model), GetParam().model != 0);
    if (GetParam().model != 0) {
        EXPECT_EQ(model, GetParam().model);
    }
}

// Covers shared tags, where the earlier row wins, lower case, blanks and a stray CR at the ends,
// and near misses: "ZK7/8" and "KELVO4" are only the beginnings of listed tags.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareTags,
                         testing::Values(TagCase{"ZK7/8J", 8}, TagCase{"KELVO2/3", 11}, TagCase{"gze5", 2},
                                         TagCase{" ZK9  ", 5}, TagCase{"VYNEK2US", 84}, TagCase{"KELVO48", 48},
                                         TagCase{"USVA+HW2", 44}, TagCase{"VYN2BVOK", 105}, TagCase{"GXE2\r", 3},
                                         TagCase{"KELVO4", 0}, TagCase{"ZEL4", 0}, TagCase{"JVR2", 0},
                                         TagCase{"", 0}, TagCase{"ZK7/8", 0}));

TEST(FirmwareTagTable, IsSearchedInTheUpgradeListOrderWithoutCodes13And1000Up) {
    const auto table = FirmwareTagTable();
    ASSERT_EQ(table.size(), 105u);
    const int head[] = {3, 1, 2, 6, 8, 9, 5, 7, 4};
    for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(table[i].code, head[i]);
    // From index 9 on the code is the index plus one: 10 at index 9, 105 at index 104.
    for (size_t i = std::size(head); i < table.size(); ++i) EXPECT_EQ(table[i].code, static_cast<int>(i + 1));
    for (const FirmwareTagRow& row : table) {
        for (const char* const* t = row.tags; *t; ++t) {
            const int found = FirmwareTagModel(*t);
            EXPECT_NE(found, 13);
            // Each tag must lead back to its own row, except where 9 gives way to 8 and 12 to 11.
            // A new row that repeats an earlier row's tag therefore fails here.
            EXPECT_TRUE(found == row.code || (row.code == 9 && found == 8) || (row.code == 12 && found == 11))
                << *t << " gives " << found << " instead of " << row.code;
        }
    }
}

}  // namespace
