// The import's reading of XML pieces: what a whole file must hold, hostile and odd files, the
// decoding of texts and the import's table of model names.
#include "link/import_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/model_table.h"

namespace {

// A memory file in the form the program writes: two elements, "QUJD" = "ABC" (3 bytes), "AAE="
// = 00 01 (2 bytes).
const std::string kMemoryFile =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<memfile\n version=\"1.0\">\n"
    "\t<fileName>A&amp;B.mem</fileName>\n"
    "\t<instrument>VY NEK2 AXU&amp;BURK</instrument>\n"
    "\t<version>3</version>\n"
    "\t<content>\n"
    "\t\t<datFile type=\"1\" number=\"0\" name=\"size=&quot;9\" size=\"3\">\n"
    "\t\t\t<binaryContent>QUJD</binaryContent>\n\t\t</datFile>\n"
    "\t\t<datFile type=\"2\" number=\"255\" name=\"P\" size=\"2\">\n"
    "\t\t\t<binaryContent>AAE=</binaryContent>\n\t\t</datFile>\n"
    "\t</content>\n</memfile>\n";

// Changes the leftmost occurrence and no other, so in a file of several elements the first match
// is the one altered. A text that is not there is reported as a test failure: without that, a
// misspelt row would hand back the intact file and show nothing of what its name promises.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The first element's name itself holds "size=", so a search starting right after the number would
// stop inside the name. The 3 bytes of "QUJD" agree with the size only when the search starts
// behind the name attribute. The numbers 0 and 255 are the two ends of what a BYTE holds.
TEST(ImportPieces, TheProgramsOwnMemoryFileGivesItsPiecesDecoded) {
    ImportPieces pieces;
    ASSERT_TRUE(ReadImportPieces(kMemoryFile, TRUE, pieces));
    EXPECT_EQ(pieces.instrument, CString("VY NEK2 AXU&BURK"));
    // The lookup compares whole texts, so it needs the decoded "&"; the raw "&amp;" would equal no
    // display name.
    EXPECT_EQ(ImportModelCode(pieces.instrument), 89);
    EXPECT_EQ(pieces.fileName, CString("A&B.mem"));
    EXPECT_EQ(pieces.version, 3);
    // Names come decoded, a name holding "size=" too.
    EXPECT_EQ(pieces.dataFiles, (std::vector<ImportDataFile>{{1, 0, "size=\"9"}, {2, 255, "P"}}));
}

// One altered file and the kind it is checked as. The kind starts as a memory file, so a row
// states it only when it wants another.
struct ImportPiecesHostileCase {
    const char* name;
    std::string file;
    BOOL memoryFile = TRUE;
};
// Googletest prints a parameter through this function, so a failure shows the row's name in place
// of the whole file text.
void PrintTo(const ImportPiecesHostileCase& c, std::ostream* os) { *os << c.name; }

class HostileImportFile : public testing::TestWithParam<ImportPiecesHostileCase> {};

// The pieces are not looked at afterwards, because a refusal leaves them unspecified.
TEST_P(HostileImportFile, IsRefusedWhole) {
    ImportPieces pieces;
    EXPECT_FALSE(ReadImportPieces(GetParam().file, GetParam().memoryFile, pieces));
}

// Has none of the eleven header elements and announces 9 bytes without giving any content. The
// plain check accepts that, as it asks for the instrument and for valid types and numbers; as a
// memory file or with the logger flag it would be refused.
const std::string kLoggerFile =
    "<?xml version='1.0'?>\n<logfile>\n<instrument>KELVO1</instrument>\n"
    "<datFile type=\"3\" number=\"7\" name=\"L\" size=\"9\">\n";

// The rows start from a file that is taken and mostly change one place, so the refusal can be
// traced to that place. "ValueWithoutClosingQuote" cuts 11 characters into number="255", right
// after the last digit. "ContentOfAnotherSize" announces 4 bytes where "QUJD" decodes to 3.
// "LoggerWithFourDigitNumber" writes 7 as "0007": the value would fit, but four digits are one too
// many. The row names become parts of test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileImportFile,
    testing::Values(
        ImportPiecesHostileCase{"FortyNineBytes", kMemoryFile.substr(0, 49)},
        ImportPiecesHostileCase{"BothRootMarkers", Replaced(kMemoryFile, "<?xml version='1.0' encoding='UTF-8'?>", "<logfile>        ")},
        ImportPiecesHostileCase{"NoInstrumentEnd", Replaced(kMemoryFile, "</instrument>", "</instrumnet>")},
        ImportPiecesHostileCase{"NoInstrument", Replaced(kMemoryFile, "<instrument>", "<instrumnet>")},
        ImportPiecesHostileCase{"FourDigitType", Replaced(kMemoryFile, "type=\"2\"", "type=\"1234\"")},
        ImportPiecesHostileCase{"TypeAbove255", Replaced(kMemoryFile, "type=\"2\"", "type=\"300\"")},
        ImportPiecesHostileCase{"EmptyNumber", Replaced(kMemoryFile, "number=\"0\"", "number=\"\"")},
        ImportPiecesHostileCase{"NumberNotDecimal", Replaced(kMemoryFile, "number=\"0\"", "number=\"1a\"")},
        ImportPiecesHostileCase{"ValueWithoutClosingQuote", kMemoryFile.substr(0, kMemoryFile.find("number=\"255\"") + 11)},
        ImportPiecesHostileCase{"ContentOfAnotherSize", Replaced(kMemoryFile, "size=\"3\"", "size=\"4\"")},
        ImportPiecesHostileCase{"ContentNotBase64", Replaced(kMemoryFile, "QUJD", "QU*D")},
        ImportPiecesHostileCase{"NoContentEnd", Replaced(kMemoryFile, "AAE=</binaryContent>", "AAE=</binaryContnet>")},
        ImportPiecesHostileCase{"NoSize", Replaced(kMemoryFile, "size=\"2\"", "szie=\"2\"")},
        ImportPiecesHostileCase{"SizeAboveWhatAMeterTakes", Replaced(kMemoryFile, "size=\"3\"", "size=\"65536\"")},
        ImportPiecesHostileCase{"Version300", Replaced(kMemoryFile, "<version>3<", "<version>300<")},
        ImportPiecesHostileCase{"VersionX", Replaced(kMemoryFile, "<version>3<", "<version>x<")},
        ImportPiecesHostileCase{"VersionEmpty", Replaced(kMemoryFile, "<version>3<", "<version><")},
        ImportPiecesHostileCase{"NoFileName", Replaced(kMemoryFile, "<fileName>", "<filename>")},
        ImportPiecesHostileCase{"NoVersionEnd", Replaced(kMemoryFile, "</version>", "<version/>")},
        ImportPiecesHostileCase{"LoggerWithFourDigitNumber", Replaced(kLoggerFile, "number=\"7\"", "number=\"0007\""), FALSE}),
    [](const testing::TestParamInfo<ImportPiecesHostileCase>& info) { return info.param.name; });

// The version "007" is three digits and reads as 7. The element has no name attribute, so its size
// is looked for directly after the number and its name stays empty. The line breaks around "AA=="
// are skipped in decoding, which leaves the one byte announced.
TEST(ImportPieces, NotWellFormedFilesWithThePiecesInOrderAreTaken) {
    // Text between the pieces, no closing root tag, no XML prologue.
    const std::string file =
        "junk <memfile> more junk <fileName>x.mem</fileName> <instrument>NEK 855</instrument> "
        "<version>007</version> free text <datFile type=\"9\" number=\"1\" size=\"1\">"
        "?<binaryContent>\nAA==\n</binaryContent> trailing";
    ImportPieces pieces;
    ASSERT_TRUE(ReadImportPieces(file, TRUE, pieces));
    EXPECT_EQ(ImportModelCode(pieces.instrument), 104);
    EXPECT_EQ(pieces.version, 7);
    EXPECT_EQ(pieces.dataFiles, (std::vector<ImportDataFile>{{9, 1}}));
}

// The logger text here would fail the logger check, but that flag is left at its default of FALSE.
TEST(ImportPieces, OtherFilesNeedNeitherContentNorFileNameNorVersion) {
    ImportPieces pieces;
    ASSERT_TRUE(ReadImportPieces(kLoggerFile, FALSE, pieces));
    EXPECT_EQ(pieces.instrument, CString("KELVO1"));
    EXPECT_EQ(pieces.dataFiles, (std::vector<ImportDataFile>{{3, 7, "L"}}));
    // An element without "number=" after it ends the list; an unknown name is not a fault here.
    const std::string text = std::string(40, ' ') + "<instrument>nobody</instrument><datFile type=\"1\"";
    // The 40 spaces are needed for the length: the two elements alone make 48 bytes, and anything
    // shorter than 50 is refused before its pieces count.
    ASSERT_TRUE(ReadImportPieces(text, FALSE, pieces));
    EXPECT_TRUE(pieces.dataFiles.empty());
    EXPECT_EQ(ImportModelCode(pieces.instrument), 0);
}

TEST(ImportPieces, OneRootMarkerOrAMarkerPastByte46IsNoFault) {
    ImportPieces pieces;
    // "<memfile" fills bytes 0 to 7 and the spaces bytes 8 to 47, so "<logfile" starts at byte 48,
    // outside the first 47 bytes in which the two markers exclude each other.
    const std::string late = Replaced(kMemoryFile, "<?xml version='1.0' encoding='UTF-8'?>\n<memfile",
                                      "<memfile" + std::string(40, ' ') + "<logfile");
    EXPECT_TRUE(ReadImportPieces(late, TRUE, pieces));
}

TEST(ImportPieces, TextsAreDecodedOnlyWhereValid) {
    // The input is a std::string so that a row can carry a zero byte in its middle.
    struct Row {
        std::string text;
        CString expected;
    };
    // The row of refused references has one of each kind: no digits, zero, 55296 (hex D800, a
    // surrogate) and 1114112 (hex 110000, one past the last Unicode character). They stay as
    // written, whereas 20013 is a valid character that merely has no Windows-1252 place and so
    // turns into "?". The last row gives its length of 3 explicitly, because a plain literal would
    // end at the zero byte.
    const Row rows[] = {
        {"A&amp;B &lt;&gt;&quot;&apos;", "A&B <>\"'"},
        {"caf\xC3\xA9", "caf\xE9"},                 // UTF-8 e acute
        {"&#233;&#xE9;&#XE9;", "\xE9\xE9\xE9"},      // references to the same character
        {"\xE2\x82\xAC", "\x80"},                    // the euro sign's place in Windows-1252
        {"caf\xE9", "caf\xE9"},                      // a lone Windows-1252 byte stays
        {"\xC3", "\xC3"},                            // a cut sequence stays
        {"\xC0\xAF", "\xC0\xAF"},                    // an overlong form stays
        {"&amp", "&amp"},                            // no semicolon
        {"&#;&#x;&#0;&#55296;&#1114112;&foo;", "&#;&#x;&#0;&#55296;&#1114112;&foo;"},
        {"&#20013;", "?"},                           // a character outside Windows-1252
        {std::string("a\0b", 3), CString(std::string("a\0b", 3))},
    };
    for (const Row& row : rows) EXPECT_EQ(DecodeImportText(row.text), row.expected) << row.text;
}

// ---- Logger files: the eleven header elements in order and the first type-3 element ----

const std::string kWholeLogger =
    "<?xml version='1.0'?>\n<logfile>\n<instrument>KELVO1</instrument>\n"
    "<serialNumber>12</serialNumber><HWVersion>1.5</HWVersion><SWVersion>2.13</SWVersion>"
    "<clientName>C</clientName><comment>N</comment><unit>dBm</unit><minQAMPower>45</minQAMPower>"
    "<minQAMNmarg>3</minQAMNmarg><maxQAMAber>0.001</maxQAMAber><minAnLevel>60</minAnLevel><minAnCN>43</minAnCN>\n"
    "<datFile type=\"3\" number=\"5\" name=\"L\" size=\"3\">\n<binaryContent>\nQUJD\n</binaryContent>\n</datFile>\n";

// Unlike the hostile table, this one mixes files that are taken with files that are refused, so
// each row says which it expects.
struct LoggerCase {
    const char* name;
    std::string file;
    bool taken;
};
void PrintTo(const LoggerCase& c, std::ostream* os) { *os << c.name; }

class LoggerImportFile : public testing::TestWithParam<LoggerCase> {};

TEST_P(LoggerImportFile, IsTakenOnlyWithItsHeaderAndLogger) {
    ImportPieces pieces;
    // The comparison with FALSE turns the BOOL into a bool, so that any nonzero answer counts as
    // taken.
    EXPECT_EQ(ReadImportPieces(GetParam().file, FALSE, pieces, TRUE) != FALSE, GetParam().taken);
    // The memory-file and other checks know nothing of the header.
    EXPECT_TRUE(ReadImportPieces(GetParam().file, FALSE, pieces));
}

// Has the same number, 5, as the logger element of the whole file, and valid content: "QQ==" is
// the one byte announced.
const std::string kTypeOneFirst = "<datFile type=\"1\" number=\"5\" name=\"P\" size=\"1\"><binaryContent>QQ==</binaryContent>\n";
// Its content is not base64, so a file ending in this element is taken only if the check stops at
// the first type-3 element.
const std::string kSecondBroken = "<datFile type=\"3\" number=\"6\" name=\"M\" size=\"9\"><binaryContent>*</binaryContent>";

// The last three rows concern which elements count. An element numbered 4 put before logger 5 gets
// the file refused; the same element numbered 5 does not, though its type is 1. The unit row moves
// an element rather than dropping it: the text is still in the file, but ahead of the serial
// number, where the search in header order no longer finds it.
INSTANTIATE_TEST_SUITE_P(
    Table, LoggerImportFile,
    testing::Values(
        LoggerCase{"Whole", kWholeLogger, true},
        LoggerCase{"CommentBeforeClientName",
                   Replaced(kWholeLogger, "<clientName>C</clientName><comment>N</comment>",
                            "<comment>N</comment><clientName>C</clientName>"),
                   false},
        LoggerCase{"NoMinAnCN", Replaced(kWholeLogger, "<minAnCN>43</minAnCN>", ""), false},
        LoggerCase{"NoClosingSerialNumber", Replaced(kWholeLogger, "</serialNumber>", ""), false},
        LoggerCase{"UnitOnlyBeforeTheSerialNumber",
                   Replaced(Replaced(kWholeLogger, "<unit>dBm</unit>", ""), "<serialNumber>", "<unit>dBm</unit><serialNumber>"),
                   false},
        LoggerCase{"NoLoggerElement", Replaced(kWholeLogger, "type=\"3\"", "type=\"2\""), false},
        LoggerCase{"ContentOfAnotherSize", Replaced(kWholeLogger, "size=\"3\"", "size=\"4\""), false},
        LoggerCase{"NoContent", Replaced(kWholeLogger, "<binaryContent>", "<binary>"), false},
        LoggerCase{"FirstElementOfAnotherNumber",
                   Replaced(kWholeLogger, "<datFile", Replaced(kTypeOneFirst, "\"5\"", "\"4\"") + "<datFile"), false},
        LoggerCase{"FirstElementOfTheLoggersNumber", Replaced(kWholeLogger, "<datFile", kTypeOneFirst + "<datFile"), true},
        LoggerCase{"OnlyTheFirstLoggerIsRead", kWholeLogger + kSecondBroken, true}),
    [](const testing::TestParamInfo<LoggerCase>& info) { return info.param.name; });

TEST(ImportPieces, TheNameTableCoversCodes18To104With56Holding36sName) {
    EXPECT_EQ(ImportModelCode(ModelDisplayName(36)), 36);
    EXPECT_EQ(ModelDisplayName(56), ModelDisplayName(36));
    // Code 56 is left out because its name leads back to 36, the lower of the two codes that share
    // it.
    for (int code = 18; code <= 104; ++code)
        if (code != 56) { EXPECT_EQ(ImportModelCode(ModelDisplayName(code)), code) << code; }
    // 17 and 105 lie directly outside the two ends of the table, where a range that is off by one
    // would show.
    for (int code : {1, 4, 11, 17, 105}) EXPECT_EQ(ImportModelCode(ModelDisplayName(code)), 0) << code;
    // One trailing space is enough to miss, as the text is neither trimmed nor matched by its
    // beginning.
    EXPECT_EQ(ImportModelCode(ModelDisplayName(89) + " "), 0);
    EXPECT_EQ(ImportModelCode(CString()), 0);
}

// Many elements without content or size of their own and one of each at the end: every element
// takes the last ones, which must be found once, not once per element.
std::string SharedContentFile(int elements, bool sizeShared) {
    std::string file = "<?xml version='1.0'?>\n<memfile>\n<fileName>f.mem</fileName>\n<instrument>NEK 855</instrument>\n"
                       "<version>1</version>\n";
    // With sizeShared the repeated elements lack a size too, so both the size and the content have
    // to come from the element at the end.
    for (int i = 0; i < elements; ++i)
        file += sizeShared ? "<datFile type=\"2\" number=\"1\" name=\"P\"></datFile>\n"
                           : "<datFile type=\"2\" number=\"1\" name=\"P\" size=\"3\"></datFile>\n";
    // The 1000 line breaks make a repeated decoding costly enough to notice. With 2000 elements
    // the file is about 117,000 bytes, while decoding this content for each element would take
    // about 2,000,000 steps, well above the limit of 8 per byte.
    return file + "<datFile type=\"2\" number=\"1\" name=\"P\" size=\"3\"><binaryContent>" + std::string(1000, '\n') +
           "QUJD</binaryContent></datFile>\n";
}

// Compares the steps for 2000 and 4000 elements. Work that follows the file's length gives a ratio
// near 2, work that grows with its square one near 4, so the bounds 1.5 and 2.5 tell them apart
// without relying on a clock.
TEST(ImportPieces, TheCheckGrowsWithTheFileNotFaster) {
    for (const bool sizeShared : {false, true}) {
        size_t steps[2] = {};
        for (const int doubling : {0, 1}) {
            const std::string file = SharedContentFile(2000 << doubling, sizeShared);
            ImportPieces pieces;
            ASSERT_TRUE(ReadImportPieces(file, TRUE, pieces));
            EXPECT_EQ(pieces.dataFiles.size(), (2000u << doubling) + 1);
            // Has to be read before another check runs on this thread, since it answers for the
            // last call.
            steps[doubling] = LastImportCheckSteps();
            // About every byte once for each key looked for, not once per element.
            EXPECT_LT(steps[doubling], 8 * file.size()) << sizeShared;
        }
        // Guards the division below and catches a counter that no longer counts.
        EXPECT_GT(steps[0], 0u);
        const double ratio = static_cast<double>(steps[1]) / static_cast<double>(steps[0]);
        EXPECT_GT(ratio, 1.5) << sizeShared;
        EXPECT_LT(ratio, 2.5) << sizeShared;
    }
}

TEST(ImportPieces, ElementsTakingAnotherElementsContentAreCheckedAgainstItsLength) {
    // The first element takes the second's content: 3 bytes, so its own size must be 3 too.
    const std::string shared = SharedContentFile(1, true);
    ImportPieces pieces;
    EXPECT_TRUE(ReadImportPieces(shared, TRUE, pieces));
    const std::string noFirst = Replaced(kMemoryFile, "<binaryContent>QUJD</binaryContent>", "");
    EXPECT_FALSE(ReadImportPieces(noFirst, TRUE, pieces));  // size 3 against "AAE="
    // With size 2 the first element agrees with the borrowed "AAE=", and the second still finds
    // the same content for itself: taking it does not use it up.
    EXPECT_TRUE(ReadImportPieces(Replaced(noFirst, "size=\"3\"", "size=\"2\""), TRUE, pieces));
}

// A seed that is refused early would lead the fuzzer through little of the check, so each must
// pass with the flags of its own kind.
TEST(ImportPieces, TheFuzzSeedsAreFilesTheCheckTakes) {
    struct Seed {
        const char* name;
        BOOL memoryFile;
        BOOL loggerFile;
    };
    for (const Seed& seed : {Seed{"memory.mem2", TRUE, FALSE}, Seed{"logger.chn2", FALSE, TRUE}, Seed{"shared.mem2", TRUE, FALSE}}) {
        std::string bytes;
        // Stops at a seed that cannot be loaded, because checking the empty bytes would only add a
        // misleading second failure.
        ASSERT_TRUE(LoadImportFile(CString(KAVLO_LINK_TESTDATA "/import_pieces_fuzz_seeds/") + seed.name, bytes)) << seed.name;
        ImportPieces pieces;
        EXPECT_TRUE(ReadImportPieces(bytes, seed.memoryFile, pieces, seed.loggerFile)) << seed.name;
    }
}

TEST(ImportPieces, FindInFileAnswersTheOffsetPastTheKey) {
    EXPECT_EQ(FindInFile("abcabc", "bc", 0), 3u);
    // Starts from the offset the first call answered, which is how a reader walks from one
    // occurrence to the next.
    EXPECT_EQ(FindInFile("abcabc", "bc", 3), 6u);
    EXPECT_EQ(FindInFile("abcabc", "bd", 0), 0u);
    // An offset beyond the end of the text is allowed and answers 0, the same as a key that is
    // absent.
    EXPECT_EQ(FindInFile("abc", "c", 9), 0u);
}

}  // namespace
