/*
 * Checks the logger group helpers from name cleaning and lookup to record copies and the reading
 * of cell texts. Most tests run a table of cases through one function and put the case into the
 * failure message. The group tests build a tree with LoggerGroupFixture, point a
 * CLoggerGroupAccess at its group and set the logger count by hand, as the lookup needs it. Limits
 * are tested from both sides, with the last accepted value beside the first refused one.
 */
#include "reports/logger_group.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plan/program.h"
#include "reports/report_test_support.h"

namespace {

// Each name goes through both functions, so the table shows where they differ: only the name with
// outer tabs gives two different results.
TEST(LoggerNames, CleaningRemovesTheNineCharactersAndListingAlsoTrims) {
    struct Case {
        const char* name;
        const char* cleaned;
        const char* listed;
    };
    const Case cases[] = {
        {"LOGGER 1", "LOGGER1", "LOGGER1"},
        {" Zone 1/A ", "Zone1A", "Zone1A"},
        {"a\\b|c/d*e?f\"g<h>i", "abcdefghi", "abcdefghi"},
        {"\tROOF\t", "\tROOF\t", "ROOF"},  // only listing trims other white space
        {"Cave.01-B", "Cave.01-B", "Cave.01-B"},
        {"  ", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanLoggerName(c.name), c.cleaned) << c.name;
        EXPECT_EQ(ListedLoggerName(c.name), c.listed) << c.name;
    }
}

// "ROOF A" and "ROOF/A" both clean to "ROOFA", and the lookup must answer 0, the earlier of them.
// "Stairs" is found at 3 although it is no logger, because the lookup compares names and not node
// types.
TEST(LoggerGroupAccess, LookupComparesCleanedNamesExactlyAndTakesTheFirst) {
    LoggerGroupFixture f;
    f.AddLogger("ROOF A", {});
    f.AddLogger("ROOF/A", {});  // cleans to the same name as the first
    f.AddLogger("Flat\\3", {});
    f.Add("Stairs", new CPlan_Memory);  // not a logger, but named
    CLoggerGroupAccess access(&f.m_group);
    access.m_loggerCount = f.Count();
    struct Case {
        const char* name;
        BOOL found;
        BYTE index;
    };
    const Case cases[] = {
        {"ROOFA", TRUE, 0},  {"Flat3", TRUE, 2},  {"Stairs", TRUE, 3}, {"roofa", FALSE, 0},
        {"ROOF A", FALSE, 0},  // the given name is not cleaned
        {"Flat\\3", FALSE, 0}, {"", FALSE, 0},
    };
    for (const Case& c : cases) {
        // No case expects index 77, so finding it unchanged after a miss shows that the lookup did
        // not write to it.
        BYTE index = 77;
        EXPECT_EQ(access.FindLoggerByName(c.name, index), c.found) << c.name;
        EXPECT_EQ(index, c.found ? c.index : 77) << c.name;
    }
}

// With 258 children "L255" is the last name within reach and "L256" the first beyond it. A count
// of 3 admits indexes 0 to 2, so "L3" is missed although the child exists.
TEST(LoggerGroupAccess, LookupStopsAtTheLoggerCountAndAtTheFirst256Children) {
    LoggerGroupFixture f;
    for (int i = 0; i < 258; ++i) {
        CString name;
        name.Format("L%d", i);
        // Plain nodes are enough here, since the lookup asks a child for nothing but its name.
        f.Add(name, new CPlan_Memory);
    }
    CLoggerGroupAccess access(&f.m_group);
    struct Case {
        int loggerCount;
        const char* name;
        BOOL found;
    };
    const Case cases[] = {
        {258, "L0", TRUE},   {258, "L255", TRUE}, {258, "L256", FALSE}, {258, "L257", FALSE},
        {3, "L2", TRUE},     {3, "L3", FALSE},    {0, "L0", FALSE},
        {400, "L255", TRUE},  // a count beyond the children looks at the children there are
    };
    for (const Case& c : cases) {
        access.m_loggerCount = c.loggerCount;
        BYTE index = 0;
        EXPECT_EQ(access.FindLoggerByName(c.name, index), c.found) << c.loggerCount << " " << c.name;
        if (c.found) {
            // Child i is named "L" and i, so the name rebuilt from the index must equal the one
            // searched for. For "L255" this also shows that the highest index fits the byte.
            EXPECT_EQ(CString(c.name), CString("L") + CString(std::to_string(index)));
        }
    }
    // A missing group must fail the lookup even when the count claims five loggers.
    CLoggerGroupAccess none(nullptr);
    none.m_loggerCount = 5;
    BYTE index = 9;
    EXPECT_FALSE(none.FindLoggerByName("L0", index));
}

// The models are the edges of the accepted ranges and their neighbours, such as 24, 25 and 26
// around a gap of one.
TEST(LoggerGroupAccess, RecordsAreCountedAndCopiedOnlyForTheIctRecordModels) {
    // The two records differ, so a copy of record 1 that came from row 0 would not pass.
    const RecordBytes first = MakeRecord({.type = "AN.TV", .channel = "C21", .level = "62.5"});
    const RecordBytes second = MakeRecord({.type = "COFDM", .channel = "C48", .level = "55.0", .berA = "1.0E-8"});
    struct Case {
        int model;
        bool ict;
    };
    const Case cases[] = {
        {0, false},  {1, false},  {5, false},  {6, true},    {7, false},   {8, true},   {9, true},
        {10, false}, {13, false}, {14, true},  {24, true},   {25, false},  {26, true},  {105, true},
        {106, false}, {1000, false}, {1001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // A fresh fixture for each model, because counting and copying ask for the application's
        // current model.
        LoggerGroupFixture f(c.model);
        const BYTE logger = f.AddLogger("L", {first, second});
        CLoggerGroupAccess access(&f.m_group);
        access.m_loggerCount = f.Count();
        EXPECT_EQ(IsIctRecordModel(c.model), c.ict);
        EXPECT_EQ(access.GetLoggerRecordCount(logger), c.ict ? 2 : 0);
        BOOL ok = FALSE;
        const MeasureRow copy = access.GetLoggerRecord(logger, 1, ok);
        EXPECT_EQ(ok, c.ict ? TRUE : FALSE);
        // A refused copy must equal a value-initialised record, so no byte of the logger's row may
        // come through.
        EXPECT_EQ(copy.bytes, c.ict ? second : RecordBytes{});
    }
}

// Three records make index 2 the last valid one and 3, equal to the count, the first refused. The
// good case shows that the refusals come from the index or the node and not from the model.
TEST(LoggerGroupAccess, ACopyOutsideTheRecordsOrOfAMissingLoggerFailsAllZero) {
    LoggerGroupFixture f;
    const RecordBytes record = MakeRecord({.type = "QAM", .channel = "S12"});
    const BYTE logger = f.AddLogger("L", {record, record, record});
    // A child that exists but is no CProgram, so the group accepts its index and the cast refuses
    // it.
    const BYTE folder = f.Add("Folder", new CPlan_Memory);
    CLoggerGroupAccess access(&f.m_group);
    access.m_loggerCount = f.Count();
    struct Case {
        const char* name;
        BYTE logger;
        WORD record;
        bool ok;
    };
    const Case cases[] = {
        {"LastRecord", logger, 2, true},
        {"IndexEqualToTheCount", logger, 3, false},
        {"FarBeyond", logger, 65535, false},
        {"NotALogger", folder, 0, false},
        {"NoSuchChild", 200, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the call has to set it on success as
        // well as on failure.
        BOOL ok = !c.ok;
        const MeasureRow copy = access.GetLoggerRecord(c.logger, c.record, ok);
        EXPECT_EQ(ok, c.ok ? TRUE : FALSE) << c.name;
        EXPECT_EQ(copy.bytes, c.ok ? record : RecordBytes{}) << c.name;
    }
    EXPECT_EQ(access.GetLoggerRecordCount(folder), 0);
    EXPECT_EQ(access.GetLoggerRecordCount(200), 0);
}

// Logger "B" has index 1, which a count of 1 puts out of reach of the name lookup, yet its single
// record is still counted.
TEST(LoggerGroupAccess, CountsAreTheLoggersOwnWhateverTheLoggerCountSays) {
    LoggerGroupFixture f;
    f.AddLogger("A", {});
    const BYTE b = f.AddLogger("B", {MakeRecord({.type = "QAM"})});
    CLoggerGroupAccess access(&f.m_group);
    access.m_loggerCount = 1;  // lookups only
    EXPECT_EQ(access.GetLoggerRecordCount(0), 0);
    EXPECT_EQ(access.GetLoggerRecordCount(b), 1);
}

// The type is checked twice, as the returned text and as read back from the cell. The 14-character
// case loses its last letter to make room for the terminator.
TEST(RecordType, BlanksGoAndTheTypeIsCutTo13AndWrittenBack) {
    struct Case {
        const char* cell;
        const char* type;
    };
    const Case cases[] = {
        {"AN.TV", "AN.TV"},         {" AN.TV", "AN.TV"},   {"AN. TV ", "AN.TV"},     {"  Q A M   ", "QAM"},
        {"8PSKS2", "8PSKS2"},       {"", ""},              {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLM"},  // 14, no NUL
        {"SECAM        ", "SECAM"},
    };
    for (const Case& c : cases) {
        MeasureRow record;
        record.bytes = MakeRecord({.type = c.cell, .channel = "C21"});
        EXPECT_EQ(GetRecordType(record), c.type) << c.cell;
        // "  Q A M   " shrinks to "QAM"; without a terminator in the write, the old text behind it
        // would be read back too.
        EXPECT_EQ(record.Cell(kCellType), c.type) << c.cell;
        EXPECT_EQ(record.Cell(kCellChannel), "C21") << c.cell;  // the next cell is untouched
    }
}

// Each cell is tried with two pairs of replacement texts, which shows that the cut and the match
// do not depend on the texts supplied. "SIGNAL TOO" has only 10 characters and matches neither
// reading, so it passes through unchanged.
TEST(LevelText, OutOfRangeReadingsBecomeTheReportTexts) {
    struct Case {
        const char* cell;
        const char* level;
        const char* va;  // the V/A texts "<0" and ">30"
    };
    const Case cases[] = {
        {"SIGNAL TOO LOW", "<25.0", "<0"},  {"SIGNAL TOO L", "<25.0", "<0"},
        {"SIGNAL TOO HIGH", ">125.0", ">30"}, {"SIGNAL TOO H", ">125.0", ">30"},
        {"62.5", "62.5", "62.5"},           {"SIGNAL TOO", "SIGNAL TOO", "SIGNAL TOO"},
        {"signal too low", "signal too l", "signal too l"},  // compared exactly
        {"1234567890123", "123456789012", "123456789012"},   // a field of 12 characters
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelText(c.cell), c.level) << c.cell;
        EXPECT_EQ(OverflowText(c.cell, "<0", ">30"), c.va) << c.cell;
    }
}

// The cases that read 0 fail in different ways: "-" and "." have no digit, "E-12" has an exponent
// but no number before it, and "0x10" stops at the x after a real zero.
TEST(ReadDecimal, ReadsTheLeadingDecimalNumberElseZero) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"62.5", 62.5}, {" 474.00", 474.0}, {"-3.5dB", -3.5}, {"1E-3", 0.001}, {"2.1e-5x", 2.1e-5},
        {"5.", 5.0},    {".5", 0.5},        {"7e", 7.0},       {"abc", 0.0},    {"", 0.0},
        {".", 0.0},     {"-", 0.0},         {"0x10", 0.0},     {"inf", 0.0},    {"nan", 0.0},
        {"E-12", 0.0},  {"11E-5", 11e-5},   {"+9", 9.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so decimal fractions need no exact
    // match.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadDecimal(c.text), c.value) << c.text;
}

// The table has twelve entries, so 11 is the last kind with a text and 12 the first without. The
// named kinds also tie the enum's values to their places in the table.
TEST(RecordTypeText, KindsBeyondTheTableShowQuestionMarks) {
    EXPECT_STREQ(RecordTypeText(kKindAnalogTv), "AN.TV");
    EXPECT_STREQ(RecordTypeText(kKindSecam), "SECAM");
    EXPECT_STREQ(RecordTypeText(kKind8PskS2), "8PSKS2");
    EXPECT_STREQ(RecordTypeText(12), "????");
    EXPECT_STREQ(RecordTypeText(255), "????");
}

}  // namespace
