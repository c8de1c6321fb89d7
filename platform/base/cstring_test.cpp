/*
 * Pins down how CString behaves as a string of Windows-1252 bytes: formatting, string-table
 * lookup, searching, editing, case folding and conversion to and from UTF-8. The formatting rows
 * and the two parameterised path suites are tables of input and expected text; the other tests
 * call CString directly, and several carry one object from step to step, so the order of their
 * lines matters. The later tests cover the path form, where a character or byte the code page
 * cannot express is held as 0x81 followed by UTF-8-style bytes. Those rows compare the held bytes,
 * the UTF-8 given back and the code page text with its '?' marks.
 */
#include "platform/base/cstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "platform/base/exceptions.h"

namespace {

// The text is formatted while the table is being built, so a row holds a finished result and the
// loop merely compares.
struct FormatRow {
    std::string expected;
    CString actual;
};

// Format writes into its object; returning that object lets a call stand inside a table
// initialiser.
CString Fmt(const char* format, double v) {
    CString s;
    s.Format(format, v);
    return s;
}

TEST(CStringFormat, ExponentsHaveThreeDigitsAsOnTheOriginalPlatform) {
    const FormatRow rows[] = {
        {"1e-006", Fmt("%1.0e", 0.000001)},
        {"1.234568e+004", Fmt("%e", 12345.678)},
        {"5.000000E-001", Fmt("%E", 0.5)},
        {"1.000000e+100", Fmt("%e", 1e100)},
        {"1e-005", Fmt("%g", 0.00001)},
        {"1.23457e+008", Fmt("%g", 123456789.0)},
        {"1.5E-010", Fmt("%G", 1.5e-10)},
        {"100000", Fmt("%g", 100000.0)},
        {"0.0001", Fmt("%g", 0.0001)},
        {" 1.50e+000", Fmt("%10.2e", 1.5)},
        {"1.5e+000    |", Fmt("%-12.1e|", 1.5)},
        {"-01.500e+000", Fmt("%012.3e", -1.5)},
        {"+2.0e+003", Fmt("%+.1e", 2000.0)},
        {"  3.14", Fmt("%6.2f", 3.14159)},
        {"inf", Fmt("%e", std::numeric_limits<double>::infinity())},
    };
    for (const auto& row : rows) EXPECT_EQ(row.actual.str(), row.expected);
}

TEST(CStringFormat, IntegersStringsAndWidthsFollowPrintf) {
    CString s;
    // The sign is part of the width: %05d turns -12 into "-0012", five characters in all.
    s.Format("%d|%5d|%-4d|%05d|%x|%X|%c|%s|%-6s|%%|%ld|%lld|%u", 42, 7, 3, -12, 255, 255, 'Z', "ab", "cd",
             123456L, 1234567890123LL, 4000000000u);
    EXPECT_EQ(s.str(), "42|    7|3   |-0012|ff|FF|Z|ab|cd    |%|123456|1234567890123|4000000000");
    // Each star takes an int from the arguments ahead of its value: width 6 for 12, then precision
    // 2 for 1.005. The double nearest to 1.005 lies slightly below it, hence 1.00 and not 1.01.
    s.Format("%*d|%.*f|%.3s", 6, 12, 2, 1.005, "abcdef");
    EXPECT_EQ(s.str(), "    12|1.00|abc");
    s.AppendFormat("+%02d", 5);
    EXPECT_EQ(s.str(), "    12|1.00|abc+05");
}

// The original platform's own length modifiers, and a null string, which the compiler flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
TEST(CStringFormat, TakesI64AndI32LengthsAndPrintsNullStringsAsNull) {
    CString s;
    s.Format("%I64d|%I64u|%I32d", -1234567890123LL, 18446744073709551615ULL, -5);
    EXPECT_EQ(s.str(), "-1234567890123|18446744073709551615|-5");
    const char* none = nullptr;
    s.Format("%s", none);
    EXPECT_EQ(s.str(), "(null)");
}
#pragma GCC diagnostic pop

TEST(CStringFormat, LongFieldsAreNotCut) {
    std::string big(2000, 'q');
    CString s;
    s.Format("<%s>", big.c_str());
    // The 2000 letters and the two angle brackets; a fixed-size buffer would give less.
    EXPECT_EQ(s.GetLength(), 2002);
}

TEST(CStringFormatMessage, InsertsNumberedArgumentsAndCollapsesPercentPairs) {
    CString s;
    // Arguments are picked by number, not by order of appearance, so "two" is printed before
    // "ten".
    s.FormatMessage("%2 of %1 (100%%) %3", "ten", "two", "!");
    EXPECT_EQ(s, "two of ten (100%) !");
    // A number without an argument inserts nothing, which leaves the blank after "and" at the end.
    s.FormatMessage("only %1 and %2", "one");
    EXPECT_EQ(s, "only one and ");
}

TEST(CStringFormatHelpers, AfxFormatStringReplacesPercentOneInTheTableText) {
    CString raw = CString::FromId(19144);
    // Without a %1 in the table text the replacements below would change nothing and the
    // comparisons would prove little, so the test stops here. The expected text is derived from
    // the table, which lets its wording change.
    ASSERT_NE(raw.Find("%1"), -1) << "string 19144 should carry %1";
    CString expected = raw;
    expected.Replace("%1", "12345");
    CString out;
    AfxFormatString1(out, 19144, "12345");
    EXPECT_EQ(out, expected);
    // The output still holds the previous result, so the call has to replace it rather than
    // append. The second argument leaves no trace, as the expected text has just %1 filled in.
    AfxFormatString2(out, 19144, "A", "B");
    expected = raw;
    expected.Replace("%1", "A");
    EXPECT_EQ(out, expected);
}

TEST(CStringFromId, TakesTheStringTableTextAndAnswersEmptyForUnknownIds) {
    EXPECT_EQ(CString::FromId(130), "K.A.V.L.O.");
    EXPECT_TRUE(CString::FromId(0xFFFFFFF0u).IsEmpty());
    CString s("kept");
    // A failed LoadString leaves the old text in place, whereas FromId answers an empty string.
    EXPECT_FALSE(s.LoadString(0xFFFFFFF0u));
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(s.LoadString(130));
    EXPECT_EQ(s, "K.A.V.L.O.");
}

TEST(CStringExtract, MidLeftRightClampOutOfRangeCounts) {
    const CString s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 3), "cde");
    EXPECT_EQ(s.Mid(4, 100), "ef");
    // A negative start becomes 0 and the count stays 2; it is not reduced by the three positions
    // before the text.
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Mid(10), "");
    EXPECT_EQ(s.Mid(10, 2), "");
    EXPECT_EQ(s.Mid(2, -1), "");
    EXPECT_EQ(s.Mid(-1), "abcdef");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(99), "abcdef");
    EXPECT_EQ(s.Right(-5), "");
}

TEST(CStringSearch, FindAndReverseFindAnswerMinusOneWhenAbsent) {
    const CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    // Unlike Mid, Find does not move a negative start to 0, which would have found the dot at 1.
    EXPECT_EQ(s.Find('.', -1), -1);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("x"), -1);
    // The length itself, 5, is still a valid start, and empty text matches there; 6 in the next
    // line is beyond the end.
    EXPECT_EQ(s.Find("", 5), 5);
    EXPECT_EQ(s.Find("a", 6), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    // The earliest position in the string wins, not the first character of the set: 'b' stands at
    // 2, 'c' at 4.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(s.SpanIncluding("a."), "a.");
    EXPECT_EQ(s.SpanExcluding("c"), "a.b.");
}

// Each step works on the text the previous one left. Replace and Remove return the number of
// changes, while Insert and Delete return the new length.
TEST(CStringEdit, ReplaceRemoveInsertDelete) {
    CString s("aaXaaXa");
    EXPECT_EQ(s.Replace("aa", "b"), 2);
    EXPECT_EQ(s, "bXbXa");
    // An empty search text counts as no match and changes nothing.
    EXPECT_EQ(s.Replace("", "z"), 0);
    EXPECT_EQ(s.Replace('X', '-'), 2);
    EXPECT_EQ(s, "b-b-a");
    EXPECT_EQ(s.Replace("-", ""), 2);
    EXPECT_EQ(s, "bba");
    EXPECT_EQ(s.Remove('b'), 2);
    EXPECT_EQ(s, "a");
    // Positions outside the text are moved to its nearest end: 5 appends to "a", giving "ayz", and
    // -2 in the next call inserts at the front.
    EXPECT_EQ(s.Insert(5, "yz"), 3);
    EXPECT_EQ(s.Insert(-2, 'x'), 4);
    EXPECT_EQ(s, "xayz");
    EXPECT_EQ(s.Delete(1, 2), 2);
    EXPECT_EQ(s, "xz");
    EXPECT_EQ(s.Delete(1, 100), 1);
    // A start past the end deletes nothing, so the length stays 1.
    EXPECT_EQ(s.Delete(5), 1);
    EXPECT_EQ(s, "x");
}

TEST(CStringEdit, TrimsWhiteSpaceOrGivenCharacters) {
    CString s(" \t\r\n ab c \n");
    s.Trim();
    EXPECT_EQ(s, "ab c");
    CString z("00120");
    z.TrimLeft('0');
    EXPECT_EQ(z, "120");
    // The argument is a set of characters, not a suffix: "120" loses the 0, then the 2.
    z.TrimRight("02");
    EXPECT_EQ(z, "1");
    CString all("   ");
    all.TrimRight();
    EXPECT_TRUE(all.IsEmpty());
}

TEST(CStringCase, FoldsAsciiAndWindows1252Letters) {
    // The letters need more than one offset between cases: ñ is 0x20 above Ñ, but š, œ and ž are
    // 0x10 above their capitals, and ÿ (0xFF) pairs with Ÿ (0x9F). ß has no capital in the code
    // page and stays as it is.
    CString s = W1252("straße Ñandú šœžÿ abc");
    s.MakeUpper();
    EXPECT_EQ(s, W1252("STRAßE ÑANDÚ ŠŒŽŸ ABC"));
    s.MakeLower();
    EXPECT_EQ(s, W1252("straße ñandú šœžÿ abc"));
    EXPECT_EQ(W1252("ÉTÉ").CompareNoCase(W1252("été")), 0);
    EXPECT_EQ(CString("abc").CompareNoCase("ABD"), -1);
    EXPECT_EQ(CString("abd").CompareNoCase("ABC"), 1);
    EXPECT_EQ(CString("ab").CompareNoCase("ABC"), -1);
    EXPECT_EQ(CString("[").CompareNoCase("a"), -1);  // '[' comes before letters once folded to lower
    EXPECT_EQ(CString("b").Compare("a"), 1);
}

TEST(CStringTokenize, WalksTokensAndEndsWithMinusOne) {
    CString s(",,a,bc,,d,");
    int pos = 0;
    std::vector<std::string> tokens;
    // The loop tests the position, not the token. After "d" the position is not yet -1; the call
    // that finds no further token sets it, so the last token is kept. Leading and doubled commas
    // yield no empty tokens.
    for (CString t = s.Tokenize(",", pos); pos != -1; t = s.Tokenize(",", pos)) tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "bc", "d"}));
}

TEST(CStringAccess, IndexOutsideTheStringIsInvalidArgument) {
    CString s("ab");
    EXPECT_EQ(s.GetAt(1), 'b');
    // Index 2 equals the length: the terminating nul is not readable as a character.
    EXPECT_THROW(s.GetAt(2), CInvalidArgException);
    EXPECT_THROW(s.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(s.SetAt(2, 'x'), CInvalidArgException);
    EXPECT_THROW(s[INT_MAX], CInvalidArgException);
}

TEST(CStringBuffer, ReleaseBufferTakesTheTextUpToTheNul) {
    CString s("ab");
    char* p = s.GetBuffer(10);
    // GetBuffer(10) gives room for ten characters and the nul, hence a size of 11. ReleaseBuffer
    // must follow before the string is used again, since it sets the length from the nul.
    std::snprintf(p, 11, "%s", "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "hello");
    p = s.GetBuffer(0);
    // An explicit length is taken instead of looking for the nul, which cuts "hello" to "he".
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, "he");
}

TEST(CStringConstruct, NullAndNegativeLengthsGiveEmptyStrings) {
    // The cast selects the pointer constructor, the one under test.
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE(CString("abc", -1).IsEmpty());
    EXPECT_EQ(CString("abc", 2), "ab");
    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_TRUE(CString('x', 0).IsEmpty());
    EXPECT_EQ(CString("a") + 'b' + "c" + CString("d"), "abcd");
}

// Every byte 0x80-0x9F of Windows-1252 with its character; the five undefined bytes travel as
// the C1 control of the same number so that they survive a round trip.
TEST(CStringUtf8, ConvertsTheWindows1252ControlRangeBothWays) {
    // Entry i belongs to byte 0x80 + i: entry 0 is € for 0x80 and entry 31 is Ÿ for 0x9F.
    const char* kChars[32] = {"€", "\u0081", "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "\u008D", "Ž", "\u008F",
                              "\u0090", "‘", "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "\u009D", "ž", "Ÿ"};
    for (int i = 0; i < 32; ++i) {
        CString one(static_cast<char>(0x80 + i));
        EXPECT_EQ(one.ToUtf8(), kChars[i]) << std::hex << 0x80 + i;
        EXPECT_EQ(CString::FromUtf8(kChars[i]), one) << std::hex << 0x80 + i;
    }
}

TEST(CStringUtf8, ConvertsLatin1AndReplacesWhatTheCodePageLacks) {
    // The literals are split because a hex escape swallows every hex digit after it: "\xF1a" would
    // be read as one number.
    EXPECT_EQ(CString::FromUtf8("Señales °C µ ÿ").str(), "Se\xF1" "ales \xB0" "C \xB5 \xFF");
    EXPECT_EQ(CString("Se\xF1" "al").ToUtf8(), "Señal");
    // One '?' stands for each character, not for each byte, although these three take 2, 3 and 4
    // bytes in UTF-8.
    EXPECT_EQ(CString::FromUtf8("Ж中😀").str(), "???");
    // Broken sequences: a lone continuation, a cut sequence, an overlong form, a surrogate.
    EXPECT_EQ(CString::FromUtf8("a\x80" "b").str(), "a?b");
    EXPECT_EQ(CString::FromUtf8("a\xE2\x82").str(), "a?");
    EXPECT_EQ(CString::FromUtf8("\xC0\xAF").str(), "?");
    EXPECT_EQ(CString::FromUtf8("\xED\xA0\x80").str(), "?");
    for (int c = 0; c < 256; ++c) {
        // Byte 0 would end a C string, so 1 takes its place and the loop covers 1 to 255.
        CString one(static_cast<char>(c == 0 ? 1 : c));
        EXPECT_EQ(CString::FromUtf8(one.ToUtf8()), one) << c;
    }
}

// A path's characters beyond the code page: kept as 0x81 and their UTF-8 bytes (written out by
// hand here), given back whole by ToUtf8, and '?' in the code page's text.
struct PathFormRow {
    const char* utf8;
    // What str() returns: Ж is D0 96 in UTF-8 and is held as 81 D0 96, while é, which the code
    // page has, is the single byte E9.
    std::string held;
    std::string codePageText;
};

// GoogleTest finds this through the row's namespace; without it a failure would show the struct as
// a dump of raw bytes.
void PrintTo(const PathFormRow& row, std::ostream* os) { *os << row.utf8; }

class CStringPathForm : public ::testing::TestWithParam<PathFormRow> {};

TEST_P(CStringPathForm, KeepsEveryCharacterOfTheSystemsName) {
    const PathFormRow& row = GetParam();
    const CString path = CString::PathFromUtf8(row.utf8);
    EXPECT_EQ(path.str(), row.held);
    EXPECT_EQ(path.ToUtf8(), row.utf8);
    EXPECT_EQ(path.ToCodePageText().str(), row.codePageText);
    // Reading the same name as ordinary text loses at once what the path form keeps, and must
    // agree with the path's own code page text.
    EXPECT_EQ(CString::FromUtf8(row.utf8).str(), row.codePageText);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CStringPathForm,
    ::testing::Values(PathFormRow{"/home/u/plan.chn", "/home/u/plan.chn", "/home/u/plan.chn"},
                      PathFormRow{"é €\t&", "\xE9 \x80\t&", "\xE9 \x80\t&"},
                      PathFormRow{"Ж.chn", "\x81\xD0\x96.chn", "?.chn"},
                      PathFormRow{"~/Документы",
                                  "~/\x81\xD0\x94\x81\xD0\xBE\x81\xD0\xBA\x81\xD1\x83\x81\xD0\xBC\x81\xD0\xB5"
                                  "\x81\xD0\xBD\x81\xD1\x82\x81\xD1\x8B",
                                  "~/?????????"},
                      // 'ρ' ends in the byte 0x81 itself.
                      PathFormRow{"Έγγραφα",
                                  "\x81\xCE\x88\x81\xCE\xB3\x81\xCE\xB3\x81\xCF\x81\x81\xCE\xB1\x81\xCF\x86\x81\xCE\xB1",
                                  "???????"},
                      PathFormRow{"文档/x", "\x81\xE6\x96\x87\x81\xE6\xA1\xA3/x", "??" "/x"},
                      PathFormRow{"a😀", "a\x81\xF0\x9F\x98\x80", "a?"},
                      // U+0081 is kept too, so that the byte 0x81 in a path always starts one.
                      PathFormRow{"\u0081\u0416", "\x81\xC2\x81\x81\xD0\x96", "\x81?"}));

TEST(CStringPathFormText, A0x81InTextIsTheControlCharacterUnlessAKeptCharacterFollows) {
    // Record text never holds a kept character: 0x81 before bytes that are not one stays U+0081.
    EXPECT_EQ(CString("\x81\xC3\xA9").ToUtf8(), "\u0081\u00C3\u00A9");  // é is held as E9, not kept
    EXPECT_EQ(CString("\x81\xD0").ToUtf8(), "\u0081\u00D0");            // cut sequence
    // This string comes from the plain constructor, yet it reads as a kept Ж: the form is
    // recognised from the bytes alone, not from how the string was made.
    EXPECT_EQ(CString("\x81\xD0\x96").ToCodePageText().str(), "?");
}

// Names that are not UTF-8 (written on another system): each such byte is kept and comes back
// as itself, so "caf\xE9.chn" and its twin "caf?.chn" stay two names.
struct ForeignNameRow {
    // Also becomes the test's name through the lambda below, so it must stay alphanumeric and
    // unique.
    const char* name;
    std::string os;
    // A stray byte b is held as 0x81 and the three-byte form of the surrogate U+DC00 + b: E9
    // becomes U+DCE9, that is ED B3 A9. Valid UTF-8 cannot contain a surrogate, so no real
    // character collides with it.
    std::string held;
    std::string codePageText;
};

// PrintToString escapes the bytes, which as raw output would not be valid UTF-8.
void PrintTo(const ForeignNameRow& row, std::ostream* os) { *os << ::testing::PrintToString(row.os); }

class CStringForeignName : public ::testing::TestWithParam<ForeignNameRow> {};

TEST_P(CStringForeignName, KeepsEveryByteBothWays) {
    const ForeignNameRow& row = GetParam();
    const CString path = CString::PathFromUtf8(row.os);
    EXPECT_EQ(path.str(), row.held);
    EXPECT_EQ(path.ToUtf8(), row.os);
    EXPECT_NE(path, CString::PathFromUtf8("caf?.chn"));
    EXPECT_EQ(path.ToCodePageText().str(), row.codePageText);
    CString upper = path;
    // Folding must step over kept bytes: in the Mixed row D0 is also the code page's Ð, and
    // MakeLower would turn it into F0. The names hold no ASCII capitals, so going up and down
    // again ends at the start.
    EXPECT_EQ(upper.MakeUpper().MakeLower().ToUtf8(), row.os);
}

// In the Carrier row three kept bytes give a single '?', as FromUtf8 answers one mark for a whole
// broken sequence.
INSTANTIATE_TEST_SUITE_P(
    Names, CStringForeignName,
    ::testing::Values(ForeignNameRow{"Latin1", "caf\xE9.chn", "caf\x81\xED\xB3\xA9.chn", "caf?.chn"},
                      ForeignNameRow{"C1", "caf\x81.chn", "caf\x81\xED\xB2\x81.chn", "caf?.chn"},
                      ForeignNameRow{"FF", "caf\xFF.chn", "caf\x81\xED\xB3\xBF.chn", "caf?.chn"},
                      // A cut character: each of its bytes is kept on its own.
                      ForeignNameRow{"Cut", "caf\xD0.chn", "caf\x81\xED\xB3\x90.chn", "caf?.chn"},
                      // The carrier's own bytes in a name are not UTF-8 either: kept byte by byte.
                      ForeignNameRow{"Carrier", "\xED\xB3\xA9",
                                     "\x81\xED\xB3\xAD\x81\xED\xB2\xB3\x81\xED\xB2\xA9", "?"},
                      ForeignNameRow{"Mixed", "\xD0\x96\xE9/Ж",
                                     "\x81\xD0\x96\x81\xED\xB3\xA9/\x81\xD0\x96", "??" "/?"}),
    [](const ::testing::TestParamInfo<ForeignNameRow>& info) { return std::string(info.param.name); });

TEST(CStringPathFormText, TextThatIsNotUtf8StaysAQuestionMarkOutsidePaths) {
    EXPECT_EQ(CString::FromUtf8("a\x80" "b").str(), "a?b");
}

TEST(CStringPathFormText, PathsSplitFoldAndFormatAroundKeptCharacters) {
    const CString path = CString::PathFromUtf8("/home/Документы/Ж.chn");
    // Positions count bytes, not characters. Cutting at '/' or '.' cannot split a kept character,
    // whose bytes are all 0x80 or above.
    const CString name = path.Mid(path.ReverseFind('/') + 1);
    EXPECT_EQ(name.ToUtf8(), "Ж.chn");
    EXPECT_EQ(name.Mid(name.ReverseFind('.') + 1), "chn");
    CString upper = path;
    // Kept letters have no case here: the Cyrillic ones stay small while the ASCII ones change.
    EXPECT_EQ(upper.MakeUpper().ToUtf8(), "/HOME/Документы/Ж.CHN");
    EXPECT_EQ(upper.MakeLower().ToUtf8(), "/home/Документы/Ж.chn");
    CString message;
    // %s copies the held bytes unchanged, so the whole message can still be turned back into full
    // UTF-8.
    message.Format("Cannot open %s.", path.GetString());
    EXPECT_EQ(message.ToUtf8(), "Cannot open /home/Документы/Ж.chn.");
}

}  // namespace
