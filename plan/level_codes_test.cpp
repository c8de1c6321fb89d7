/*
 * Checks the level-code conversions, the lookup tables, blank padding and the option texts, mostly
 * by looping over rows of input and expected result. Each direction of the level code is tested
 * alone, then both together on codes that survive the trip. The tables are tested by their inner
 * rule and against values written out here, so that an edit that keeps the rule can still be
 * noticed. The tests change no shared state and can run in any order.
 */
#include "plan/level_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct CodeToValue {
    const char* name;
    UINT code;
    double value;
};

TEST(LevelCodes, CodeToValueDividesDigitsOncePerPlace) {
    const CodeToValue rows[] = {
        {"two places", 0x0502, 0.05},
        {"no places", 0x0500, 5.0},
        {"zero", 0x0000, 0.0},
        {"no value", 0xFFFF, -1.0},
        {"largest digits", 0xFF00, 255.0},
        {"one place", 0x0201, 0.2},
        {"high bits ignored", 0x1FFFF, -1.0},
        {"high bits ignored with a value", 0xABCD0502, 0.05},
    };
    // Repeated division by ten is not exact in binary, so the comparison allows the few units of
    // rounding that EXPECT_DOUBLE_EQ grants.
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(LevelCodeToDouble(row.code), row.value) << row.name;
}

struct ValueToCode {
    const char* name;
    double value;
    WORD code;
};

// 0.25 is scaled once to 2.5 and keeps the 2, giving 0x0201. 300 is 256 + 44, so 0x2C remains.
// 1e12 is a multiple of 256, so adding 7 leaves 7 in the low byte.
TEST(LevelCodes, ValueToCodeKeepsOneSignificantDigitBelowOne) {
    const ValueToCode rows[] = {
        {"quarter truncates to 0.2", 0.25, 0x0201},
        {"two places", 0.05, 0x0502},
        {"fraction dropped", 5.7, 0x0500},
        {"integer part keeps its low byte", 300.0, 0x2C00},
        {"largest digits", 255.0, 0xFF00},
        {"one", 1.0, 0x0100},
        {"zero is no value", 0.0, 0xFFFF},
        {"negative is no value", -3.0, 0xFFFF},
        {"not a number is no value", std::numeric_limits<double>::quiet_NaN(), 0xFFFF},
        {"infinity is no value", std::numeric_limits<double>::infinity(), 0xFFFF},
        {"huge value keeps the low byte", 1e12 + 7.0, 0x0700},
        {"too many places is zero", 1e-300, 0x0000},
    };
    for (const auto& row : rows) EXPECT_EQ(DoubleToLevelCode(row.value), row.code) << row.name;
    // Only the places are compared, because 255 multiplications may leave the digit slightly below
    // 2.
    EXPECT_EQ(DoubleToLevelCode(2e-255) & 0xFF, 0xFF) << "255 places still fit";
}

// These codes come back unchanged because they are already in the form that packing produces.
// Others do not: 0x0A01 means 10 / 10 and would return as 0x0100. 0xFFFF survives by way of -1.0,
// which packs as no value.
TEST(LevelCodes, ExampleCodesRoundTripExactly) {
    for (WORD code : {WORD{0x0502}, WORD{0x0500}, WORD{0xFF00}, WORD{0x0201}, WORD{0xFFFF}, WORD{0x0903}})
        EXPECT_EQ(DoubleToLevelCode(LevelCodeToDouble(code)), code) << std::hex << code;
}

// 200 tenths are 20 dB, a factor of 10, hence 10 percent; -200 gives 1000. Both 9 and -9 truncate
// to 0 dB and so to 100 percent.
TEST(LevelCodes, TenthsOfDbTruncateToWholeDbBeforeConverting) {
    const struct {
        short tenths;
        double percent;
    } rows[] = {
        {0, 100.0}, {200, 10.0}, {-200, 1000.0}, {19, 100.0 / std::pow(10.0, 0.05)}, {9, 100.0}, {-9, 100.0},
    };
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(TenthsDbToPercent(row.tenths), row.percent) << row.tenths;
    // A written-out number, independent of the power formula that the row for 19 uses.
    EXPECT_NEAR(TenthsDbToPercent(19), 89.125, 0.001);
}

// 123 tenths count as 12 dB, about 25.1 percent, cut to 25. At -2000 tenths the result is 10^12
// percent, beyond a 32-bit int, so the largest int is expected.
TEST(LevelCodes, WholePercentIsHeldToAnInt) {
    const struct {
        short tenths;
        int percent;
    } rows[] = {{123, 25}, {0, 100}, {-200, 1000}, {-2000, std::numeric_limits<int>::max()}, {-32768, std::numeric_limits<int>::max()}};
    for (const auto& row : rows) EXPECT_EQ(TenthsDbToWholePercent(row.tenths), row.percent) << row.tenths;
}

TEST(LevelCodes, CodeTableHoldsFiveStepsOfTwentyHexPerColumn) {
    for (int i = 0; i < kCodeTableSize; ++i) EXPECT_EQ(kCodeTable[i], (i % 5) * 0x20 + i / 5) << i;
}

// 0x21 is 1 * 0x20 + 1, found at 1 * 5 + 1 = 6, and 0x83 is found at 3 * 5 + 4 = 19. 0x04 would be
// the next entry if the table went on, so it gives 20.
TEST(LevelCodes, CodeTableIndexFindsFirstMatchAndReportsTableSize) {
    const struct {
        BYTE key;
        int index;
    } rows[] = {{0x21, 6}, {0x83, 19}, {0x00, 0}, {0x04, 20}, {0xFF, 20}};
    for (const auto& row : rows) {
        BYTE size = 0;
        EXPECT_EQ(CodeTableIndex(0x1234, row.key, &size), row.index) << int(row.key);
        EXPECT_EQ(size, 20);
    }
    EXPECT_EQ(CodeTableIndex(0, 0x21, nullptr), 6);
}

// The offset functions pick a row by its position alone; a row inserted or moved out of order
// would give types the wrong offset, and this test shows it.
TEST(LevelCodes, OffsetTablesRowsAreIndexedByType) {
    for (int i = 0; i < kLevelOffsetRows; ++i) EXPECT_EQ(kLevelOffsets[i].type, i);
}

// The shift test below still passes if both columns are changed alike, so chosen rows are also
// held to fixed numbers.
TEST(LevelCodes, OffsetRowsCarryTheTablesTenthsOfDb) {
    const LevelOffsetRow expected[] = {
        {0, -55, -36},  {1, -64, -55},  {3, -83, -75},   {4, -36, kNoLevelOffset}, {5, +17, -83},
        {6, +6, kNoLevelOffset},         {7, -3, +17},    {12, -52, -36},           {19, -100, -74},
        {22, -69, -114}, {27, -116, -97}, {32, -116, -97}, {33, kNoLevelOffset, -112},
    };
    for (const LevelOffsetRow& row : expected) {
        EXPECT_EQ(kLevelOffsets[row.type].offset, row.offset) << row.type;
        EXPECT_EQ(kLevelOffsets[row.type].offsetNew, row.offsetNew) << row.type;
    }
}

// For example, type 7 has +17 in the newer column, the older offset of type 5. The rule starts at
// 7 because the newer column has no offset for types 4 and 6.
TEST(LevelCodes, NewerOffsetTableIsOlderShiftedByTwoTypesFromTypeSeven) {
    for (int type = 7; type < kLevelOffsetRows; ++type)
        EXPECT_EQ(kLevelOffsets[type].offsetNew, kLevelOffsets[type - 2].offset) << type;
}

// The wrapping rows: 32767 + 17 = 32784, less 65536 is -32752; -32700 - 100 = -32800, plus 65536
// is 32736. 0x105 acts as type 5.
TEST(LevelCodes, AddLevelOffsetAppliesTheTypesTenthsOfDb) {
    const struct {
        const char* name;
        bool newer;
        UINT type;
        short level;
        short expected;
    } rows[] = {
        {"older type 5", false, 5, 100, 117},
        {"newer type 4 unchanged", true, 4, 100, 100},
        {"newer type 6 unchanged", true, 6, 100, 100},
        {"older type 0", false, 0, 100, 45},
        {"newer type 0", true, 0, 100, 64},
        {"older type 21", false, 21, 0, -123},
        {"older type 33 unchanged", false, 33, 100, 100},
        {"newer type 34", true, 34, 100, -16},
        {"older unlisted type 35", false, 35, 100, 100},
        {"newer unlisted type 255", true, 255, 100, 100},
        {"only the low byte of the type counts", false, 0x105, 100, 117},
        {"wraps at 16 bits", false, 5, 32767, -32752},
        {"wraps downward", true, 21, -32700, 32736},
    };
    for (const auto& row : rows) {
        short level = row.level;
        (row.newer ? AddLevelOffsetNew : AddLevelOffset)(row.type, &level);
        EXPECT_EQ(level, row.expected) << row.name;
    }
    AddLevelOffset(5, nullptr);  // no level: nothing to do
}

// All eight bytes are compared, since a string comparison would stop at the first zero and miss a
// write behind it.
TEST(LevelCodes, PadWithBlanksFillsUpToWidthWithoutNewTerminator) {
    char buffer[8] = {};
    std::memcpy(buffer, "AB", 2);
    PadWithBlanks(buffer, sizeof buffer, 5);
    EXPECT_EQ(std::memcmp(buffer, "AB   \0\0\0", 8), 0);
}

// Two different reasons to write nothing: six characters already exceed the width of 4, and the
// full buffer has no end of text from which to pad.
TEST(LevelCodes, PadWithBlanksLeavesLongTextsAndUnterminatedBuffersAlone) {
    char longText[8] = "ABCDEF";
    PadWithBlanks(longText, sizeof longText, 4);
    EXPECT_STREQ(longText, "ABCDEF");

    char full[4] = {'W', 'X', 'Y', 'Z'};  // no terminator inside the buffer
    PadWithBlanks(full, sizeof full, 200);
    EXPECT_EQ(std::memcmp(full, "WXYZ", 4), 0);
}

// With six bytes and a width of 250, padding stops at index 5, so bytes 1 to 4 become blanks.
TEST(LevelCodes, PadWithBlanksNeverWritesTheBuffersLastByte) {
    // A width beyond the buffer pads only up to its last byte, which keeps ending the text.
    char buffer[6] = {'A', 0, 0, 0, 0, 0};
    PadWithBlanks(buffer, sizeof buffer, 250);
    EXPECT_EQ(std::memcmp(buffer, "A    \0", 6), 0);
}

TEST(LevelCodes, OptionTextsHoldTheInstrumentsChoices) {
    const char* hum[] = {"50Hz", "60Hz", "100Hz", "120Hz", "10-2000Hz"};
    const char* sweep[] = {"50ms", "0.1s", "0.3s", "0.5s", "1s", "2s", "5s", "10s", "20s", "50s"};
    for (int i = 0; i < kHumTypeCount; ++i) EXPECT_EQ(GetHumTypeText(i), hum[i]);
    for (int i = 0; i < kSweepTimeCount; ++i) EXPECT_EQ(GetSweepTimeText(i), sweep[i]);
}

// 5 and 10 are the first indexes past each table, and 255 is the largest value a stored byte can
// have.
TEST(LevelCodes, OptionTextOutsideTheTableIsEmpty) {
    for (int index : {-1, 5, 255}) EXPECT_TRUE(GetHumTypeText(index).IsEmpty()) << index;
    for (int index : {-1, 10, 255}) EXPECT_TRUE(GetSweepTimeText(index).IsEmpty()) << index;
}

}  // namespace
