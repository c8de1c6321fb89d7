/*
 * Checks the slot image from single records up to the finished list of lines. The tests feed
 * literal HEX lines to AddLine, read the slots back as text through Line and IsSlotUsed, and
 * compare what Finish leaves with lines whose checksums are written out. The static checksum
 * functions are tested on their own. The last test hands the result to srec_cat and srec_info, so
 * both tools must be installed for it to pass.
 */
#include "firmware/intel_hex_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/base/test_support.h"
#include "testing/command_output.h"

namespace {

using basetest::TempFolder;

std::string Fs(int count) { return std::string(static_cast<size_t>(count), 'F'); }

// An image takes 4097 × 44 = 180,268 bytes, so each test keeps its own on the heap and not on the
// stack.
std::unique_ptr<CIntelHexImage> NewImage() { return std::make_unique<CIntelHexImage>(); }

TEST(IntelHexImage, ClearedSlotsAreUnusedErasedRecordsOfTheirAddressAndTheEndRecordIsLast) {
    auto image = NewImage();
    for (int slot : {0, 1, 0xABC, 4095}) {
        EXPECT_FALSE(image->IsSlotUsed(slot)) << slot;
        // The unused mark is a zero, so the slot's text starts after it.
        EXPECT_EQ(image->Line(slot)[0], '\0');
    }
    EXPECT_EQ(std::string(image->Line(0xABC) + 1), "10ABC000" + Fs(32));
    EXPECT_EQ(std::string(image->Line(4095) + 1), "10FFF000" + Fs(32));
    EXPECT_EQ(std::string(image->Line(4096)), ":00000001FF");
}

TEST(IntelHexImage, ARecordAcrossASlotBoundaryFillsBothSlotsAndMarksBothUsed) {
    auto image = NewImage();
    // The record starts at address 8: its first 8 bytes fill the second half of slot 0, the rest
    // the first half of slot 1. The other halves keep their 0xFF, and no checksum follows before
    // Finish.
    ASSERT_TRUE(image->AddLine(":10000800000102030405060708090A0B0C0D0E0F70\r\n"));
    EXPECT_TRUE(image->IsSlotUsed(0));
    EXPECT_TRUE(image->IsSlotUsed(1));
    EXPECT_FALSE(image->IsSlotUsed(2));
    EXPECT_EQ(std::string(image->Line(0)), ":10000000" + Fs(16) + "0001020304050607");
    EXPECT_EQ(std::string(image->Line(1)), ":1000100008090A0B0C0D0E0F" + Fs(16));
}

TEST(IntelHexImage, RecordsOtherThanDataAreTakenAndChangeNothing) {
    auto image = NewImage();
    EXPECT_TRUE(image->AddLine(":020000040001F9"));  // extended linear address
    // The file's own end record is not stored either; the one in the last slot comes from Clear.
    EXPECT_TRUE(image->AddLine(":00000001FF"));
    for (int slot = 0; slot < CIntelHexImage::kSlotCount; ++slot) ASSERT_FALSE(image->IsSlotUsed(slot)) << slot;
}

struct RefusedLine {
    const char* name;
    const char* line;
};

std::ostream& operator<<(std::ostream& os, const RefusedLine& c) { return os << c.name; }

class IntelHexRefusedLines : public testing::TestWithParam<RefusedLine> {};

TEST_P(IntelHexRefusedLines, AreRefusedAndLeaveTheImageAlone) {
    auto image = NewImage();
    EXPECT_FALSE(image->AddLine(GetParam().line));
    // AddLine makes its checks before it marks a slot, so a refused line must leave no slot in
    // use.
    for (int slot = 0; slot < CIntelHexImage::kSlotCount; ++slot) ASSERT_FALSE(image->IsSlotUsed(slot)) << slot;
    EXPECT_EQ(std::string(image->Line(4096)), ":00000001FF");
}

// The over-long line, both wrong counts and the line past the end carry right checksums, so only
// the check each is named for can refuse them. A 17-byte record needs 45 characters, over the
// limit of 43; count 2 needs 15 characters where 13 are given. gtest takes the names as test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexRefusedLines,
    testing::Values(RefusedLine{"Empty", ""}, RefusedLine{"OnlyALineEnd", "\r\n"},
                    RefusedLine{"NoColon", "10000000000000000000000000000000000000000F0"},
                    RefusedLine{"WrongChecksum", ":10000800000102030405060708090A0B0C0D0E0F71"},
                    RefusedLine{"SeventeenBytesAreLongerThanASlotLine",
                                ":110000000000000000000000000000000000000000EF"},
                    RefusedLine{"CountSaysTwoButOneByteFollows", ":0200000000FE"},
                    RefusedLine{"CountSaysOneButTwoBytesFollow", ":01000000000000FF"},
                    RefusedLine{"DataRunsPastTheImageEnd", ":10FFF80000000000000000000000000000000000F9"},
                    RefusedLine{"NotHexadecimal", ":01000000G0FF"}),
    [](const testing::TestParamInfo<RefusedLine>& info) { return std::string(info.param.name); });

TEST(IntelHexImage, TheLastSlotOfTheImageTakesARecordThatEndsAtTheImageEnd) {
    auto image = NewImage();
    // 0xFFF0 + 0x10 is exactly 0x10000, the highest end allowed, and must not spill into the slot
    // behind, which holds the end record.
    ASSERT_TRUE(image->AddLine(":10FFF0000000000000000000000000000000000001"));
    EXPECT_TRUE(image->IsSlotUsed(4095));
    EXPECT_EQ(std::string(image->Line(4095)), ":10FFF000" + std::string(32, '0'));
    EXPECT_EQ(std::string(image->Line(4096)), ":00000001FF") << "the end record stays untouched";
}

TEST(IntelHexImage, FinishTrimsErasedBytesAtBothEndsAndWritesChecksums) {
    auto image = NewImage();
    ASSERT_TRUE(image->AddLine(":10000000FFFFFFFF00112233445566778899AABB92"));
    ASSERT_TRUE(image->AddLine(":08001800CCDDEEFFFFFFFFFF4E"));
    ASSERT_TRUE(image->AddLine(":00000001FF"));
    ASSERT_EQ(image->Finish(), 3);
    EXPECT_EQ(std::string(image->Line(0)), ":0C00040000112233445566778899AABB8E");
    EXPECT_EQ(std::string(image->Line(1)), ":0B001000FFFFFFFFFFFFFFFFCCDDEE56");
    EXPECT_EQ(std::string(image->Line(2)), ":00000001FF");
}

TEST(IntelHexImage, AFirstLineErasedButItsLastByteBecomesAOneByteLineFifteenOn) {
    auto image = NewImage();
    // The only data line is both first and last. The leading trim drops 15 bytes, moving the
    // address from 0x20 to 0x2F, and the trailing trim then stops at once at 42.
    ASSERT_TRUE(image->AddLine(":10002000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF429D"));
    ASSERT_EQ(image->Finish(), 2);
    EXPECT_EQ(std::string(image->Line(0)), ":01002F00428E");
    EXPECT_EQ(std::string(image->Line(1)), ":00000001FF");
}

TEST(IntelHexImage, UsedSlotsComeToTheFrontInAddressOrderWhateverOrderTheyCameIn) {
    auto image = NewImage();
    // The higher address is added first, yet Finish walks the slots by number, so 0x0010 comes out
    // before 0xFFF0. The second line shrinks back to its one byte and so regains the checksum it
    // came with.
    ASSERT_TRUE(image->AddLine(":01FFF000AA66"));
    ASSERT_TRUE(image->AddLine(":01001000559A"));
    ASSERT_EQ(image->Finish(), 3);
    // Only the first line loses leading erased bytes and only the last one trailing ones.
    EXPECT_EQ(std::string(image->Line(0)), ":1000100055" + Fs(30) + "9A");
    EXPECT_EQ(std::string(image->Line(1)), ":01FFF000AA" "66");
    EXPECT_EQ(std::string(image->Line(2)), ":00000001FF");
}

TEST(IntelHexImage, AnImageWithoutDataLinesGivesNoLines) {
    auto image = NewImage();
    ASSERT_TRUE(image->AddLine(":00000001FF"));
    // Only the end record is packed, a count of 1, which Finish reports as 0 so that a caller does
    // not send an end record alone.
    EXPECT_EQ(image->Finish(), 0);
}

TEST(IntelHexImage, LineValidityIsTheChecksumOfThePairs) {
    const struct {
        const char* line;
        bool valid;
    } cases[] = {
        {":00000001FF", true},
        {":00000001FF\r\n", true},
        {":01001000559a", true},  // lower case digits are digits
        {":01001000559B", false},
        {"00000001FF", false},
        {":0000001FF", false},  // a half pair
        {":", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CIntelHexImage::IsLineValid(c.line), c.valid ? TRUE : FALSE) << c.line;
}

TEST(IntelHexImage, SetLineChecksumWritesTheTwosComplementAfterTheLastPairAndEndsTheLine) {
    char line[CIntelHexImage::kSlotSize] = ":0100100055XXjunk";
    // The zero cuts the text after the pair 55, where the checksum belongs. The pair overwrites
    // this zero and the X behind it, so the result is right only if a new zero is written before
    // "junk".
    line[11] = '\0';
    CIntelHexImage::SetLineChecksum(line);
    EXPECT_STREQ(line, ":01001000559A");

    char full[CIntelHexImage::kSlotSize] = {};
    const std::string data = ":10000000" + std::string(32, '0');
    // std::string::copy writes no terminating zero; the zeroed array supplies it. These 41
    // characters are the longest line accepted, and with the checksum and its zero they fill all
    // 44.
    data.copy(full, data.size());
    CIntelHexImage::SetLineChecksum(full);
    EXPECT_EQ(std::string(full), data + "F0");

    char tooLong[CIntelHexImage::kSlotSize] = {};
    const std::string longer = data + "00";
    longer.copy(tooLong, longer.size());
    CIntelHexImage::SetLineChecksum(tooLong);
    EXPECT_EQ(std::string(tooLong), longer) << "a line longer than a slot's record is left alone";
}

// The finished image, written as a HEX file, is what srec_cat reads as the input image with the
// erased bytes at both ends dropped.
TEST(IntelHexImage, TheFinishedImageIsTheInputImageForSrecCat) {
    TempFolder folder;
    const char* input[] = {":10000000FFFFFFFF00112233445566778899AABB92", ":08001800CCDDEEFFFFFFFFFF4E", ":00000001FF"};
    auto image = NewImage();
    std::ofstream in(folder.File("in.hex"));
    for (const char* line : input) {
        ASSERT_TRUE(image->AddLine(line));
        in << line << "\n";
    }
    // Closing flushes the file, which must be complete on disk before srec_cat opens it.
    in.close();
    const int lines = image->Finish();
    ASSERT_EQ(lines, 3);
    std::ofstream out(folder.File("out.hex"));
    for (int i = 0; i < lines; ++i) out << image->Line(i) << "\n";
    out.close();

    // The fill gives both binaries a byte for each address from 0 to 0x1F, so the 0xFF bytes
    // trimmed from the output come back and the two files can be compared whole.
    auto toBinary = [&](const std::string& hex, const std::string& bin) {
        const std::string command = "srec_cat " + folder.File(hex) + " -intel -fill 0xFF 0 0x20 -o " +
                                    folder.File(bin) + " -binary 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(toBinary("in.hex", "in.bin"), 0);
    ASSERT_EQ(toBinary("out.hex", "out.bin"), 0) << "srec_cat refuses the image";
    auto bytes = [&](const std::string& name) {
        std::ifstream file(folder.File(name), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    };
    EXPECT_EQ(bytes("out.bin"), bytes("in.bin"));
    EXPECT_EQ(bytes("out.bin").size(), 0x20u);
    // Without a fill srec_cat sees only what the lines carry: the erased ends are gone.
    const std::string info = CommandOutput("srec_info " + folder.File("out.hex") + " -intel 2>&1");
    // The data runs from 0x04, after four dropped bytes, to 0x1A, the address of the last byte EE.
    EXPECT_NE(info.find("Data:   0004 - 001A"), std::string::npos) << info;
}

}  // namespace
