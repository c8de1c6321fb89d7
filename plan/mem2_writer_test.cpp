/*
 * Checks the Base64 encoder, its size bound, the XML escaping and the writer that puts memory
 * images into a ".mem2" file. The encoder tests compare fixed texts, then sweep lengths and flags
 * against the bound. The writer tests share a fixture that gives them a fresh folder, a fixed
 * clock and a fixed application state, so that whole files can be compared byte for byte. One test
 * hands the file to xmllint and base64 instead, so those two programs must be installed. The
 * writer's calls go in the order Open, header, start and content for each image, footer, Close;
 * the file appears under its name only with Close.
 */
#include "plan/mem2_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "testing/command_output.h"

namespace {

// The variable room goes in as the capacity and comes back as the number of characters written.
// The bound is usually larger than the text, so the string is cut to the length that came back:
// one byte without flags reserves 6 and keeps 4.
std::string Encode(const std::vector<BYTE>& data, DWORD flags) {
    int room = Base64EncodedSize(static_cast<int>(data.size()), flags);
    std::string out(static_cast<size_t>(room), '\0');
    // An empty vector may answer a null data pointer, and the encoder refuses a null source. This
    // byte stands in for it and is not encoded, since the length stays 0.
    static const BYTE kNothing = 0;
    EXPECT_TRUE(Base64Encode(data.empty() ? &kNothing : data.data(), static_cast<int>(data.size()), out.data(),
                             &room, flags));
    out.resize(static_cast<size_t>(room));
    return out;
}

std::vector<BYTE> Mem2WriterBytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The cast wraps at 256, so in Counting(300) the byte at index 256 is 0 again.
std::vector<BYTE> Counting(int n) {
    std::vector<BYTE> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    return v;
}

// The text of Counting(57): 57 bytes are 19 groups of three, and 19 times 4 characters fill
// exactly one line of 76. The last group, "Njc4", holds the bytes 54, 55 and 56.
const std::string k57 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4";

struct EncodeCase {
    const char* name;
    std::vector<BYTE> data;
    DWORD flags;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Base64EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64EncodeTest, GivesTheExpectedText) {
    EXPECT_EQ(Encode(GetParam().data, GetParam().flags), GetParam().expected);
}

// A line break follows every 76 characters, also when the text ends there: 56 bytes end in a
// padded group and get none, 57 bytes end with one, and 58 bytes put "OQ==" after it. In
// MostSignificantBitsFirst the 24 bits split into 62, 63, 62, 63, which are the last two
// characters of the alphabet, "+/+/". The names become part of the test names, so they must be
// unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64EncodeTest,
    ::testing::Values(
        EncodeCase{"Empty", {}, BASE64_FLAG_NONE, ""},
        EncodeCase{"OneBytePadsTwice", Mem2WriterBytes("f"), BASE64_FLAG_NONE, "Zg=="},
        EncodeCase{"TwoBytesPadOnce", Mem2WriterBytes("fo"), BASE64_FLAG_NONE, "Zm8="},
        EncodeCase{"ThreeBytesNoPadding", Mem2WriterBytes("foo"), BASE64_FLAG_NONE, "Zm9v"},
        EncodeCase{"MostSignificantBitsFirst", {0xFB, 0xFF, 0xBF}, BASE64_FLAG_NONE, "+/+/"},
        EncodeCase{"NoPadFlagDropsTheEqualsSigns", Mem2WriterBytes("fooba"), BASE64_FLAG_NOPAD, "Zm9vYmE"},
        EncodeCase{"FiftySevenBytesEndWithALineBreak", Counting(57), BASE64_FLAG_NONE, k57 + "\r\n"},
        EncodeCase{"FiftyEightBytesBreakBeforeTheLastGroup", Counting(58), BASE64_FLAG_NONE, k57 + "\r\nOQ=="},
        EncodeCase{"FiftySixBytesStayOnOneLine", Counting(56), BASE64_FLAG_NONE, k57.substr(0, 72) + "Njc="},
        EncodeCase{"TwoFullLinesKeepTheTrailingBreak", std::vector<BYTE>(114, 0), BASE64_FLAG_NONE,
                   std::string(76, 'A') + "\r\n" + std::string(76, 'A') + "\r\n"},
        EncodeCase{"NoCrLfFlagWritesOneLine", Counting(58), BASE64_FLAG_NOCRLF, k57 + "OQ=="}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(Base64EncodedSizeTest, FollowsTheRoomFormula) {
    struct Row {
        int length;
        DWORD flags;
        int size;
    };
    // The sizes follow from four characters for each started group of three, plus, unless NOCRLF
    // is set, two for each full line and two more. For 58 bytes that is 20 groups, 80 characters,
    // one full line, so 80 + 2 + 2 = 84. NOPAD does not lower the figure: one byte still gives 6.
    // A negative length gives 0.
    const Row rows[] = {
        {0, BASE64_FLAG_NONE, 2},     {1, BASE64_FLAG_NONE, 6},        {3, BASE64_FLAG_NONE, 6},
        {57, BASE64_FLAG_NONE, 80},   {58, BASE64_FLAG_NONE, 84},      {1, BASE64_FLAG_NOPAD, 6},
        {2, BASE64_FLAG_NOCRLF, 4},   {57, BASE64_FLAG_NOCRLF, 76},   {-1, BASE64_FLAG_NONE, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Base64EncodedSize(row.length, row.flags), row.size) << row.length << " flags " << row.flags;
}

// The writer sizes its buffer with the bound: it must hold every text the encoder writes.
TEST(Base64EncodedSizeTest, BoundsTheEncodedLengthAndTheEncoderRefusesLessRoom) {
    // The values 0 to 3 cover neither, either and both of the NOPAD and NOCRLF bits.
    for (DWORD flags = 0; flags <= 3; ++flags) {
        for (int n = 0; n <= 400; ++n) {
            // Length 0 still needs a source pointer that is not null, so one byte is supplied
            // while n is passed as the length.
            const std::vector<BYTE> data = Counting(n == 0 ? 1 : n);
            const int bound = Base64EncodedSize(n, flags);
            // The extra byte behind the bound is a sentinel. 0x7F is no Base64 character, so a
            // write past the bound shows as a changed value.
            std::vector<char> out(static_cast<size_t>(bound) + 1, '\x7F');
            int room = bound;
            ASSERT_TRUE(Base64Encode(data.data(), n, out.data(), &room, flags)) << n;
            ASSERT_LE(room, bound) << n << " flags " << flags;
            ASSERT_EQ(out[static_cast<size_t>(bound)], '\x7F');
            // The encoder compares the room with the bound, not with what it would write: one byte
            // with NOPAD yields 2 characters, yet a room of 5 is refused.
            int less = bound - 1;
            EXPECT_FALSE(Base64Encode(data.data(), n, out.data(), &less, flags)) << n;
        }
    }
}

// Each call leaves out just one of source, target and length pointer and keeps the others valid,
// so a refusal can come only from the one that is null.
TEST(Base64EncodeArgumentsTest, RefusesMissingArguments) {
    char out[8];
    int room = 8;
    const BYTE data[1] = {1};
    EXPECT_FALSE(Base64Encode(nullptr, 1, out, &room, 0));
    EXPECT_FALSE(Base64Encode(data, 1, nullptr, &room, 0));
    EXPECT_FALSE(Base64Encode(data, 1, out, nullptr, 0));
}

TEST(XmlTextTest, EscapesSpecialCharactersAndWritesUtf8) {
    struct Row {
        const char* text;  // Windows-1252 bytes
        const char* xml;   // UTF-8
    };
    // Byte 0xF1 becomes the two bytes C3 B1, and 0x80, the euro sign in Windows-1252, becomes
    // three. Control characters that XML 1.0 cannot carry turn into '?', while tab, carriage
    // return and line feed pass. The literals are split after a hex escape because it would
    // otherwise swallow the next letter: 'a' and 'B' are hex digits too.
    const Row rows[] = {
        {"VY NEK2 AXU&BURK", "VY NEK2 AXU&amp;BURK"},
        {"<a b=\"c\" d='e'>", "&lt;a b=&quot;c&quot; d=&apos;e&apos;&gt;"},
        {"Se\xF1" "al \x80", "Se\xC3\xB1" "al \xE2\x82\xAC"},
        {"A\x01" "B\x1F", "A?B?"},
        {"tab\tand\r\nbreaks", "tab\tand\r\nbreaks"},
    };
    for (const Row& row : rows) EXPECT_EQ(XmlText(CString(row.text)), row.xml) << row.text;
}

class Mem2WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/kavlo_mem2_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // The source is shared by the whole process, so the old one is kept for TearDown. Any code
        // but 89 answers another name, which makes a header written for the wrong model fail the
        // comparison.
        m_previousSource = SetMem2ModelNameSource([](int code) {
            return code == 89 ? CString("VY NEK2 AXU&BURK") : CString("KZ 8");
        });
        m_writer.SetClock([]() -> std::time_t { return 1700000000; });  // 2023-11-14 22:13:20 UTC
        m_app.m_nModelCode = 89;
        m_app.m_strMemoryFileName = "KZ 8_1234_memory_3.mem";
        m_app.m_byMemoryVersion = 3;
    }
    // The error_code overload keeps a failed removal from throwing out of the clean-up.
    void TearDown() override {
        SetMem2ModelNameSource(m_previousSource);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string Path(const char* name) const { return (m_folder / name).string(); }
    // Binary mode keeps the "\r\n" inside the Base64 text as it was written, which the exact
    // comparisons rely on.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a whole export of the images.
    void Export(const std::string& path, const std::vector<std::vector<BYTE>>& images) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on to its own checks of the file.
        ASSERT_TRUE(m_writer.Open(path.c_str()));
        m_writer.WriteHeader();
        for (const auto& image : images) {
            m_writer.WriteDatFileStart(image.data(), static_cast<WORD>(image.size()));
            m_writer.WriteDatFileContent(image.data(), static_cast<WORD>(image.size()));
        }
        m_writer.WriteFooter();
        m_writer.Close();
    }
    static std::string Run(const std::string& command) { return CommandOutput(command); }

    // A string value by XPath, without the line end that xmllint adds.
    static std::string XPath(const std::string& expression, const std::string& path) {
        // The expression stands in single quotes for the shell and the path in none: an expression
        // must hold no single quote and a path no space.
        std::string value = Run("xmllint --xpath '" + expression + "' " + path);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    std::filesystem::path m_folder;
    CAppState m_app;
    CMem2Writer m_writer;
    Mem2ModelNameSource m_previousSource = nullptr;
};

// The text stops right after the content tag without a line end, because each record and the
// footer begin with their own.
const char kHeader[] =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<memfile\n"
    " version=\"1.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "\t<fileName>KZ 8_1234_memory_3.mem</fileName>\n"
    "\t<instrument>VY NEK2 AXU&amp;BURK</instrument>\n"
    "\t<creationDate>2023-11-14T22:13:20Z</creationDate>\n"
    "\t<modificationDate>2023-11-14T22:13:20Z</modificationDate>\n"
    "\t<clientName>VA.RN.O. Laboratories</clientName>\n"
    "\t<geographicLocation>unknown</geographicLocation>\n"
    "\t<version>3</version>\n"
    "\t<comment>file generated by KAVLO (version 5.91)</comment>\n"
    "\t<content>";

// Byte 0 of an image gives the type and byte 1 the number, so the first image reads as type 1,
// number 2, and the counting image as type 0, number 1.
TEST_F(Mem2WriterTest, WritesTheFileByteForByte) {
    const std::string path = Path("plan.mem2");
    Export(path, {{1, 2, 0, 0, 'A', 'B', 0, 0, 0, 0, 0, 0}, Counting(58)});
    // The counting image's name bytes 4 to 11 are control characters: XML carries tab and line
    // feed, the others become '?'.
    const std::string expected = std::string(kHeader) +
                                 "\n\t\t<datFile type=\"1\" number=\"2\" name=\"AB\" size=\"12\">\n"
                                 "\t\t\t<binaryContent>AQIAAEFCAAAAAAAA</binaryContent>"
                                 "\n\t\t</datFile>"
                                 "\n\t\t<datFile type=\"0\" number=\"1\" name=\"?????\t\n?\" size=\"58\">\n"
                                 "\t\t\t<binaryContent>" + k57 + "\r\nOQ==</binaryContent>"
                                 "\n\t\t</datFile>"
                                 "\n\t</content>\n"
                                 "</memfile>\n";
    EXPECT_EQ(Read(path), expected);
}

TEST_F(Mem2WriterTest, AnExportWithoutRecordsHasAnEmptyContentElement) {
    const std::string path = Path("empty.mem2");
    Export(path, {});
    EXPECT_EQ(Read(path), std::string(kHeader) + "\n\t</content>\n</memfile>\n");
}

TEST_F(Mem2WriterTest, NameAttributeTakesBytesFourToElevenUpToTheFirstZero) {
    struct Row {
        std::vector<BYTE> image;
        const char* start;
    };
    // The first row stops at the zero after "CH" although "XY" follows within the eight bytes; the
    // second has no zero and is cut after 'H'. The size attribute counts the whole image, 13 here,
    // not the name.
    const Row rows[] = {
        {{3, 7, 9, 9, 'C', 'H', 0, 'X', 'Y', 0, 0, 0, 5}, "type=\"3\" number=\"7\" name=\"CH\" size=\"13\""},
        {{3, 7, 9, 9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "name=\"ABCDEFGH\" size=\"13\""},
        {{200, 255, 0, 0, 'R', '&', 'D', '<', '1', '>', '"', 0xE9},
         "type=\"200\" number=\"255\" name=\"R&amp;D&lt;1&gt;&quot;\xC3\xA9\" size=\"12\""},
        // Short images: only the bytes that are there.
        {{4, 5, 0, 0, 'Z'}, "type=\"4\" number=\"5\" name=\"Z\" size=\"5\""},
        {{4}, "type=\"4\" number=\"0\" name=\"\" size=\"1\""},
        {{}, "type=\"0\" number=\"0\" name=\"\" size=\"0\""},
    };
    int i = 0;
    for (const Row& row : rows) {
        const std::string path = Path(("name" + std::to_string(i++) + ".mem2").c_str());
        ASSERT_TRUE(m_writer.Open(path.c_str()));
        // Without header and footer the result is no complete XML document, so the test searches
        // for the attributes as plain text.
        m_writer.WriteDatFileStart(row.image.data(), static_cast<WORD>(row.image.size()));
        m_writer.Close();
        EXPECT_NE(Read(path).find(row.start), std::string::npos) << Read(path);
    }
}

// Another parser and another decoder read the file: every name is well-formed XML and every
// element's content decodes to the image.
TEST_F(Mem2WriterTest, XmlToolsParseTheFileAndDecodeTheImages) {
    m_app.m_strMemoryFileName = CString::FromUtf8("Señal&Co <1>.mem");
    // The images cover a line that is exactly full, one byte more, markup characters and a control
    // character in the name, several lines with wrapped byte values, and images too short to have
    // a name.
    const std::vector<std::vector<BYTE>> images = {
        Counting(57),
        Counting(58),
        {1, 3, 0, 0, 'R', '&', 'D', '<', 0xE9, '>', '"', '\''},
        {2, 4, 0, 0, 'A', 0x01, 'B', 0},
        Counting(300),
        {9},
        {},
    };
    const std::string path = Path("export.mem2");
    Export(path, images);

    // An assertion and not an expectation: the XPath queries below mean nothing on a file that
    // does not parse.
    ASSERT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << Read(path);
    EXPECT_EQ(XPath("string(/memfile/instrument)", path), "VY NEK2 AXU&BURK");
    EXPECT_EQ(XPath("string(/memfile/fileName)", path), "Señal&Co <1>.mem");
    EXPECT_EQ(XPath("string(/memfile/content/datFile[3]/@name)", path), "R&D<\xC3\xA9>\"'");
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string element = "/memfile/content/datFile[" + std::to_string(i + 1) + "]";
        // An XML parser turns "\r\n" into a line feed, which base64 -d skips. Run is used here
        // instead of XPath because XPath drops a trailing line feed, which in decoded data would
        // be a byte of the image.
        const std::string decoded =
            Run("xmllint --xpath 'string(" + element + "/binaryContent)' " + path + " | base64 -d");
        EXPECT_EQ(std::vector<BYTE>(decoded.begin(), decoded.end()), images[i]) << "element " << i + 1;
        EXPECT_EQ(XPath("string(" + element + "/@size)", path), std::to_string(images[i].size()));
    }
}

TEST_F(Mem2WriterTest, OpenFailsWhereTheFileCannotBeCreated) {
    EXPECT_FALSE(m_writer.Open(Path("missing/folder.mem2").c_str()));
    EXPECT_FALSE(m_writer.IsOpen());
}

// An export that stops half-way (a write error propagates out of it) never reaches Close: the
// file it was replacing stays as it was and no partial file is left beside it.
TEST_F(Mem2WriterTest, AnExportThatNeverClosesLeavesTheOldFile) {
    const std::string path = Path("old.mem2");
    { std::ofstream(path, std::ios::binary) << "old contents"; }
    {
        // A writer of its own in an inner scope, so that its destructor has run before the folder
        // is looked at.
        CMem2Writer writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        writer.WriteHeader();
        writer.WriteDatFileStart(nullptr, 0);
    }
    EXPECT_EQ(Read(path), "old contents");
    // The single entry left must be old.mem2 itself; a leftover partial file would make the count
    // 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1);
}

}  // namespace
