/*
 * Checks the base64 decoder and the reading of data-file entries from memory files, from single
 * texts up to whole files. The decoder is run on a table of texts and then against the writer's
 * encoder. The file tests share a fixture that owns a temporary folder, the application state, an
 * instrument that records what it is handed and a scripted message box. A test writes a file, by
 * hand or through CMem2Writer, stores its path in the application state, calls LoadDatFileEntry
 * and compares the result, the bytes and the messages. No CDatFileReads is opened here, so each
 * load reads its file afresh.
 */
#include "link/datfile_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/mem2_writer.h"
#include "platform/base/file.h"
#include "testing/fake_instrument.h"
#include "testing/fuzz_seeds.h"
#include "testing/scripted_messagebox.h"

namespace {

// Spelled out here so that the tests compare the text the user sees, not just the resource number
// passed to AfxMessageBox.
const char kInvalidFormat[] = "Error! Invalid file format!";

std::vector<BYTE> DatfileEntryBytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The name takes bytes 4 to 11, cut at 8 characters and padded with zeros; bytes 2 and 3 stay
// 0xFF. From byte 12 on the value depends on index and number, for example 12 * 7 + 3 = 87 for
// number 3, so images of different numbers differ there. The size must be at least 2, since the
// first two bytes are written without a check.
std::vector<BYTE> DatfileEntryImage(BYTE type, BYTE number, const char* name, size_t size) {
    std::vector<BYTE> image(size, 0xFF);
    image[0] = type;
    image[1] = number;
    for (size_t i = 0; i < 8 && 4 + i < size; ++i) image[4 + i] = 0;
    for (size_t i = 0; name[i] && i < 8 && 4 + i < size; ++i) image[4 + i] = static_cast<BYTE>(name[i]);
    for (size_t i = 12; i < size; ++i) image[i] = static_cast<BYTE>(i * 7 + number);
    return image;
}

// Keeps what SetDataBuffer was handed.
class CRecordingInstrument : public CFakeInstrument {
public:
    // Copies the bytes, because LoadDatFileEntry passes a pointer into a local vector that is gone
    // once it returns.
    void SetDataBuffer(const BYTE* data, WORD length) override {
        m_handed = std::vector<BYTE>(data, data + length);
        ++m_handOvers;
    }
    // Empty until a hand-over, which keeps "nothing handed over" apart from "zero bytes handed
    // over".
    std::optional<std::vector<BYTE>> m_handed;
    // Counts over the whole test; resetting m_handed does not set it back.
    int m_handOvers = 0;
};

// ---- Base64Decode ----

struct DecodeCase {
    // Also becomes the test's name in the suite below, so it has to be unique and made of
    // characters GoogleTest accepts there.
    const char* name;
    std::string text;
    int room;  // -1: the text's length
    bool ok;
    // A std::string rather than a C string, so that expected zero bytes count too.
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a raw
// dump of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, DecodesOrRefuses) {
    const DecodeCase& c = GetParam();
    // The 8 extra bytes keep the vector non-empty for the empty text; data() of an empty vector
    // may be null, and Base64Decode refuses a null output.
    std::vector<BYTE> out(c.text.size() + 8, 0xEE);
    // Goes in as the room and comes back as the bytes written. The text's length is always room
    // enough, as 4 characters give 3 bytes.
    int room = c.room < 0 ? static_cast<int>(c.text.size()) : c.room;
    const BOOL ok = Base64Decode(c.text.data(), static_cast<int>(c.text.size()), out.data(), &room);
    ASSERT_EQ(ok != FALSE, c.ok);
    // A refused text leaves room at its input value, so there is no byte count to compare by.
    if (c.ok) { EXPECT_EQ(std::string(out.begin(), out.begin() + room), c.bytes); }
}

// In "Zm9vYmE" the last three characters give two bytes, "ba". With room for 5, "Zm9vYmFy" fails
// at its second group (3 + 3 > 5); with room for 3, "Zm9vYg==" fails only at the short last group
// (3 + 1 > 3), which has a check of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "", -1, true, ""},
        DecodeCase{"FullGroups", "Zm9vYmFy", -1, true, "foobar"},
        DecodeCase{"TwoPaddingCharacters", "Zg==", -1, true, "f"},
        DecodeCase{"OnePaddingCharacter", "Zm8=", -1, true, "fo"},
        DecodeCase{"UnpaddedLastGroups", "Zm9vYmE", -1, true, "fooba"},
        DecodeCase{"LoneLastCharacterGivesNothing", "Zm9vY", -1, true, "foo"},
        DecodeCase{"LineBreaksTabsAndBlanksAreSkipped", "Zm9v\r\n\tYm Fy\r\n", -1, true, "foobar"},
        DecodeCase{"DoesNotStopAtAZeroByte", "AAAA", -1, true, std::string(3, '\0')},
        DecodeCase{"AllSixtyFourSymbols", "+/+/", -1, true, "\xFB\xFF\xBF"},
        DecodeCase{"CharacterOutsideBase64", "Zm9v*mFy", -1, false, ""},
        DecodeCase{"EntityInsteadOfText", "Zm9v&#13;", -1, false, ""},
        DecodeCase{"NotEnoughRoom", "Zm9vYmFy", 5, false, ""},
        DecodeCase{"NotEnoughRoomForTheLastGroup", "Zm9vYg==", 3, false, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Lengths 0 to 300 end in full groups as well as in last groups of one and two bytes. As 37 is
// odd, i * 37 + 11 runs through all 256 byte values before it repeats.
TEST(Base64RoundTripTest, DecodingTheEncoderOutputGivesTheBytesBack) {
    for (int n = 0; n <= 300; ++n) {
        // One byte more than is encoded, so that data() is not null when n is 0.
        std::vector<BYTE> data(static_cast<size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) data[static_cast<size_t>(i)] = static_cast<BYTE>(i * 37 + 11);
        int length = Base64EncodedSize(n, 0);
        std::string text(static_cast<size_t>(length), '\0');
        ASSERT_TRUE(Base64Encode(data.data(), n, text.data(), &length, 0));
        std::vector<BYTE> out(static_cast<size_t>(length) + 1);
        int room = length;
        ASSERT_TRUE(Base64Decode(text.data(), length, out.data(), &room)) << n;
        ASSERT_EQ(room, n);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, data.begin())) << n;
    }
}

// ---- Files ----

class DatFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the folder's real name over the X characters in
        // place.
        char pattern[] = "/tmp/kavlo_datfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // With the error_code overload a failed removal neither throws nor fails the test.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    // Binary mode keeps "\r\n" as given. The temporary stream closes at the end of its statement,
    // so the file is complete when the path is returned.
    std::string WriteText(const std::string& name, const std::string& text) {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Each image is passed twice, once for the element's start and once for its content, between
    // one header and one footer. Close comes before the return so that readers find the whole
    // file.
    std::string Export(const std::string& name, const std::vector<std::vector<BYTE>>& images) {
        const std::string path = (m_folder / name).string();
        CMem2Writer writer;
        // A fixed clock keeps the time from making two exports of the same images differ.
        writer.SetClock([] { return std::time_t{1709296200}; });  // 2024-03-01 12:30:00 UTC
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(writer.Open(path.c_str()));
        writer.WriteHeader();
        for (const auto& image : images) {
            writer.WriteDatFileStart(image.data(), static_cast<WORD>(image.size()));
            writer.WriteDatFileContent(image.data(), static_cast<WORD>(image.size()));
        }
        writer.WriteFooter();
        writer.Close();
        return path;
    }
    // Listing the folder opens a descriptor that is counted as well, so the number means something
    // only when compared with another call's. Needs Linux's /proc.
    static size_t OpenDescriptors() {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
    }

    std::filesystem::path m_folder;
    // The tests rely on GetAppState() giving this object, since LoadDatFileEntry takes the file's
    // path from there.
    CAppState m_app;
    CRecordingInstrument m_instrument;
    CScriptedMessageBox m_boxes;
};

struct FindCase {
    const char* name;
    std::string text;
    const char* wanted;
    DWORD start;
    // Nonzero answers the offset right after the text; 0 reads on past the next line feed or to
    // the end of the file.
    BYTE stop;
    // Counted from the start of the file, not from start; 0 means not found, which no match can
    // give, as it ends at 1 or later.
    DWORD offset;
};

TEST_F(DatFileTest, FindTextInFileAnswersTheOffsetAfterTheTextOrItsLine) {
    // The needle covers offsets 4094 to 4101, so two of its characters come from the first
    // 4096-byte read and six from the next; the answer is 4094 + 8 = 4102.
    const std::string longLine = std::string(4094, '.') + "<needle>" + std::string(10, '.') + "\nnext";
    // In "aaab" the window first holds "aaa" and then slides by one to "aab", ending at 4; a
    // search that started over after the mismatch would miss it.
    const FindCase cases[] = {
        {"AfterTheText", "ab<datFile type=\"1\"", "<datFile type=", 0, 1, 16},
        {"AfterTheLine", "ab<datFile type=\"1\"\r\nrest", "<datFile type=", 0, 0, 21},
        {"LineEndsAtTheEndOfTheFile", "ab number=\"7\"", "number=", 0, 0, 13},
        {"FromTheStartOffset", "xx size=1 size=2", "size=", 8, 1, 15},
        {"StartPastTheText", "xx size=1", "size=", 4, 1, 0},
        {"NotThere", "no such text", "size=", 0, 1, 0},
        {"StartPastTheEndOfTheFile", "size=", "size=", 100, 1, 0},
        {"TextLongerThanTheFile", "abc", "abcdef", 0, 1, 0},
        {"AcrossTheReadBuffer", longLine, "<needle>", 0, 1, 4102},
        {"OverlappingStart", "aaab", "aab", 0, 1, 4},
    };
    for (const FindCase& c : cases) {
        const std::string path = WriteText("find.txt", c.text);
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(m_instrument.FindTextInFile(&file, c.wanted, static_cast<int>(strlen(c.wanted)), c.start, c.stop),
                  c.offset)
            << c.name;
    }
}

// Two channel plans (numbers 3 and 5), a memory plan and an OEM file, as the writer makes them.
struct EntryCase {
    const char* name;
    // The position counts from 0 among the elements of the same type only.
    BYTE type, number, position;
    int expectedImage;  // index into the images, -1: nothing handed over
};

TEST_F(DatFileTest, LoadDatFileEntryFindsEntriesByTypeNumberAndPosition) {
    // If the size search stopped at the "size=" inside a name, the wrong value would be read and
    // the load would fail.
    const std::vector<std::vector<BYTE>> images = {
        // Names that hold the text the reader looks for.
        DatfileEntryImage(1, 3, "size=12", 57), DatfileEntryImage(2, 3, "a size=", 58), DatfileEntryImage(1, 5, "x=\"1\"", 300), DatfileEntryImage(18, 0, "OEM", 40),
    };
    m_app.m_strMemoryFileName = Export("plans.mem2", images).c_str();
    // Type 1 has images 0 and 2, so number 5 is at position 1, with the type 2 element not
    // counted. Asked for at position 0 it is absent, because number 3 stands there: number and
    // position must both fit.
    const EntryCase cases[] = {
        {"FirstOfTheType", 1, 3, 0, 0},
        {"SecondOfTheTypeAtItsPosition", 1, 5, 1, 2},
        {"OtherTypeInBetween", 2, 3, 0, 1},
        {"OemFile", 18, 0, 0, 3},
        {"NumberAtAnotherPosition", 1, 5, 0, -1},
        {"PositionPastTheLast", 1, 3, 2, -1},
        {"TypeNotInTheFile", 3, 0, 0, -1},
        {"WrongNumberAtThePosition", 2, 4, 0, -1},
    };
    for (const EntryCase& c : cases) {
        // Bytes and boxes of the previous case would otherwise count for this one.
        m_instrument.m_handed.reset();
        m_boxes.Clear();
        const BYTE result = m_instrument.LoadDatFileEntry(c.type, c.number, c.position);
        EXPECT_EQ(result, c.expectedImage >= 0 ? 1 : 0) << c.name;
        if (c.expectedImage >= 0) {
            ASSERT_TRUE(m_instrument.m_handed.has_value()) << c.name;
            EXPECT_EQ(*m_instrument.m_handed, images[static_cast<size_t>(c.expectedImage)]) << c.name;
        } else {
            EXPECT_FALSE(m_instrument.m_handed.has_value()) << c.name;
        }
        EXPECT_TRUE(m_boxes.Texts().empty()) << c.name;  // an absent entry is the caller's to report
    }
}

// Hand-made files: each malformed element fails with the message and hands nothing over.
struct HostileCase {
    const char* name;
    std::string text;
    BYTE result;
    bool message;
    std::string bytes;
};

// Passing another end drops the closing content tag while the rest of the element stays well
// formed.
std::string Element(const std::string& type, const std::string& number, const std::string& size,
                    const std::string& content, const std::string& end = "</binaryContent>") {
    return "<datFile type=\"" + type + "\" number=\"" + number + "\" name=\"X\" size=\"" + size +
           "\">\n<binaryContent>" + content + end + "\n</datFile>\n";
}

TEST_F(DatFileTest, LoadDatFileEntryTreatsTheFileAsHostile) {
    // Digit limits apply to the length, not the value: "0001" is refused though it equals 1. The
    // 87382 characters decode to 21845 * 3 + 1 = 65536 bytes, matching the stated size, so only
    // the 16-bit limit refuses them. Without a size attribute the scan ends with no element, which
    // is absent and gives no message. Type 257 is cut to a byte, 257 - 256 = 1, and so is found as
    // type 1.
    const HostileCase cases[] = {
        {"Valid", Element("1", "3", "3", "Zm9v"), 1, false, "foo"},
        {"LinesWithCrLfAndPadding", Element("1", "3", "5", "Zm9v\r\nYmE=\r\n"), 1, false, "fooba"},
        {"SizeOneMoreThanTheBytes", Element("1", "3", "4", "Zm9v"), 0, true, ""},
        {"SizeOneLessThanTheBytes", Element("1", "3", "2", "Zm9v"), 0, true, ""},
        {"TypeWithFourDigits", Element("0001", "3", "3", "Zm9v"), 0, true, ""},
        {"NumberWithFourDigits", Element("1", "0003", "3", "Zm9v"), 0, true, ""},
        {"SizeWithSixDigits", Element("1", "3", "000003", "Zm9v"), 0, true, ""},
        {"EmptyType", Element("", "3", "3", "Zm9v"), 0, true, ""},
        {"TypeNotANumber", Element("1a", "3", "3", "Zm9v"), 0, true, ""},
        {"SizeNotANumber", Element("1", "3", "-3", "Zm9v"), 0, true, ""},
        {"SizeOverSixteenBits", Element("1", "3", "65536", std::string(87382, 'A')), 0, true, ""},
        {"ContentNotBase64", Element("1", "3", "3", "Zm9v!"), 0, true, ""},
        {"MissingClosingContentTag", Element("1", "3", "3", "Zm9v", "</datFile>"), 0, true, ""},
        {"MissingContent", "<datFile type=\"1\" number=\"3\" size=\"3\">\n</datFile>\n", 0, true, ""},
        {"ValueRunsIntoTheEndOfTheFile", "<datFile type=\"1\" number=\"3\" size=\"3", 0, true, ""},
        {"NoSizeAttribute", "<datFile type=\"1\" number=\"3\">", 0, false, ""},
        {"NoElement", "<memfile></memfile>", 0, false, ""},
        {"EmptyFile", "", 0, false, ""},
        // Types and numbers are compared as bytes.
        {"TypeComparedAsAByte", Element("257", "3", "3", "Zm9v"), 1, false, "foo"},
    };
    for (const HostileCase& c : cases) {
        // All cases reuse one path. That works only because no CDatFileReads is alive: it would
        // keep the first case's index for as long as the path stays the same.
        m_app.m_strMemoryFileName = WriteText("hostile.mem2", c.text).c_str();
        m_instrument.m_handed.reset();
        m_boxes.Clear();
        EXPECT_EQ(m_instrument.LoadDatFileEntry(1, 3, 0), c.result) << c.name;
        EXPECT_EQ(m_instrument.m_handed.has_value(), c.result == 1) << c.name;
        if (m_instrument.m_handed) { EXPECT_EQ(*m_instrument.m_handed, DatfileEntryBytes(c.bytes)) << c.name; }
        if (c.message) {
            ASSERT_EQ(m_boxes.Boxes().size(), 1u) << c.name;
            EXPECT_EQ(m_boxes.Boxes()[0].text, kInvalidFormat) << c.name;
            // The type also carries the button bits; the mask leaves only the icon.
            EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR)) << c.name;
        } else {
            EXPECT_TRUE(m_boxes.Texts().empty()) << c.name;
        }
    }
}

// A failed read leaves the result at its initial invalid, hence the message, unlike an empty file,
// which is read and merely lacks the entry.
TEST_F(DatFileTest, AFileThatCannotBeOpenedFailsWithTheMessage) {
    m_app.m_strMemoryFileName = (m_folder / "missing.mem2").string().c_str();
    EXPECT_EQ(m_instrument.LoadDatFileEntry(1, 3, 0), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(kInvalidFormat)});
    EXPECT_EQ(m_instrument.m_handOvers, 0);
}

// The seeds of the fuzz target: files as the export writes them, one with elements of the
// types the import readers ask for, one without any.
TEST_F(DatFileTest, TheFuzzSeedsAreExportedMemoryFiles) {
    // Both values are set before the exports, so they are in force while the writer runs; the name
    // is replaced by a real path before the load below.
    m_app.m_nModelCode = 42;
    m_app.m_strMemoryFileName = "KZ 8_74565_memory_3.mem";
    const std::vector<std::vector<BYTE>> images = {DatfileEntryImage(1, 0, "EUROPE", 60), DatfileEntryImage(1, 1, "ITALIA", 57),
                                                   DatfileEntryImage(2, 0, "MEMORY", 40), DatfileEntryImage(3, 2, "LOGGER", 30),
                                                   DatfileEntryImage(18, 0, "OEM", 24)};
    FuzzSeeds seeds;
    // Both pairs must have the same type for the list to be deduced, so the empty vector is
    // spelled out.
    for (const auto& [name, elements] : {std::pair{"elements.mem2", images}, std::pair{"empty.mem2", std::vector<std::vector<BYTE>>{}}}) {
        std::ifstream in(Export(name, elements), std::ios::binary);
        seeds.emplace_back(name, std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}));
    }
    m_app.m_strMemoryFileName = (m_folder / "elements.mem2").string().c_str();
    // Shows that the exported seed can be read back, not only written.
    EXPECT_EQ(m_instrument.LoadDatFileEntry(18, 0, 0), 1);
    ExpectFuzzSeedsInTree(std::string(KAVLO_LINK_TESTDATA) + "/datfile_entry_fuzz_seeds", seeds);
}

TEST_F(DatFileTest, TheFileIsClosedOnEveryPath) {
    const std::string good = Export("good.mem2", {DatfileEntryImage(1, 3, "A", 20)});
    // States 9 bytes where the content decodes to 3, so the first load below fails after the file
    // has been read.
    const std::string bad = WriteText("bad.mem2", Element("1", "3", "9", "Zm9v"));
    // Taken after both files are written and closed, so that only the loads can change the count.
    const size_t before = OpenDescriptors();
    for (const std::string& path : {good, bad}) {
        m_app.m_strMemoryFileName = path.c_str();
        m_instrument.LoadDatFileEntry(1, 3, 0);  // found / size mismatch
        m_instrument.LoadDatFileEntry(1, 4, 0);  // absent
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
