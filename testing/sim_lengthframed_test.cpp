// The simulated length-framed instrument, reached through the program's own serial port:
// CSerialPortEx over a pseudo-terminal and over the fake serial backend. Expected answers are
// written out by hand.
#include "testing/sim_lengthframed.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <tuple>

#include "platform/io/clock.h"
#include "testing/command_output.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {


SimBytes SimLengthframedHex(const char* text) { return SimFromHex(text); }
SimBytes SimLengthframedJoin(std::initializer_list<SimBytes> parts) { return SimJoin(parts); }
SimBytes Text(const char* text) { return SimBytes(text, text + std::char_traits<char>::length(text)); }
const char* SimLengthframedFaceName(SimSerialFace face) { return SimSerialFaceName(face); }

// Keeps chunk boundaries visible, where a joined answer would hide how the bytes were handed out.
std::vector<std::string> HexChunks(const std::vector<SimBytes>& chunks) {
    std::vector<std::string> texts;
    for (const SimBytes& chunk : chunks) texts.push_back(SimHex(chunk));
    return texts;
}

// "(2, 7) (4, 1)": the files a store lists, in order.
std::string Listed(const CSimItemStore& store) {
    std::string text;
    for (const CSimItemKey& key : store.List())
        text += (text.empty() ? "(" : " (") + std::to_string(key.category) + ", " + std::to_string(key.number) + ")";
    return text;
}

// Adds a checked read to the link: the three header bytes are verified and stripped, so tests work
// with the payload. Tests declare the simulator before the link, so that it outlives the link.
class LfLink : public CSimSerialLink {
public:
    using CSimSerialLink::CSimSerialLink;

    // The data of an answer that must carry exactly `length` bytes.
    SimBytes Data(const SimBytes& frame, size_t length) {
        const SimBytes answer = Answer(frame, 3 + length);
        EXPECT_EQ(answer.size(), 3 + length) << SimHex(frame);
        // The size mismatch is already recorded as a failure; returning here keeps the iterators
        // below within the answer. Callers that index the result must still check its size.
        if (answer.size() < 3) return {};
        EXPECT_EQ(SimHex(SimBytes(answer.begin(), answer.begin() + 3)),
                  SimHex(SimLengthframedJoin({{kLfAnswerStart}, SimBigEndian(static_cast<uint32_t>(length), 2)})));
        return SimBytes(answer.begin() + 3, answer.end());
    }
};

// Where pictures go: the build tree (KAVLO_TEST_OUTPUT, else beside the test program).
std::filesystem::path OutputFolder() {
    const char* base = std::getenv("KAVLO_TEST_OUTPUT");
    if (base && *base) return base;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// "width height mode" as Pillow reads the bitmap file, every pixel loaded.
std::string PillowDescribe(const std::filesystem::path& path) {
    const std::string script = "from PIL import Image; im = Image.open('" + path.string() +
                               "'); im.load(); print(im.size[0], im.size[1], im.mode)";
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        std::string out = CommandOutput(std::string(python) + " -c \"" + script + "\" 2>&1");
        // An interpreter without Pillow is passed over for the next one. Other output, including a
        // Python traceback caught by 2>&1, is returned as it is and appears in the failed
        // comparison.
        if (out.find("No module named") == std::string::npos && !out.empty()) {
            if (out.back() == '\n') out.pop_back();
            return out;
        }
    }
    return "no python3 with PIL";
}

std::filesystem::path WriteFile(const std::string& name, const SimBytes& bytes) {
    const std::filesystem::path path = OutputFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
}

// ---- answers ----------------------------------------------------------------------------------

struct SimLengthframedAnswerCase {
    const char* name;
    void (*setup)(CSimLengthFramed& sim);
    // A whole request: 72, a 16-bit count with the high byte first, then the sub-command and its
    // arguments, which the count covers. In 72 00 04 7D 04 05 2C the count 4 spans 7D 04 05 2C.
    const char* frame;
    // 08, a 16-bit length, then that many data bytes; 08 00 00 acknowledges without data.
    const char* answer;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// a dump of the struct.
void PrintTo(const SimLengthframedAnswerCase& c, std::ostream* os) { *os << c.name; }

void SimLengthframedNoSetup(CSimLengthFramed&) {}

// In the directory (1, 3) and (9, 0) take two bytes, while (4, 5) is followed by its extra bytes
// 02 07, which makes eight bytes in all.
void ThreeFiles(CSimLengthFramed& sim) {
    sim.Files().Put({1, 3}, SimLengthframedHex("01 03 AA BB"));
    sim.Files().Put({4, 5}, SimLengthframedHex("04 05 CC"), SimLengthframedHex("02 07"));
    sim.Files().Put({9, 0}, SimLengthframedHex("09 00 DD EE"));
}

// The bytes within the longer numbers differ, so an answer in the wrong byte order cannot match:
// 0x01020304 must come as 01 02 03 04.
void Model65(CSimLengthFramed& sim) {
    CSimLfIdentity identity(65);
    identity.revision = 0xC8;
    identity.serialNumber = 0x01020304;
    identity.longParameter = 0x123456;
    sim.SetIdentity(identity);
}

// Serves hits and misses alike: cell (1, 2, 3, 5) is not set and answers empty, and a read that
// starts at 0x012344 shows unwritten memory as 00.
void CellAndMemory(CSimLengthFramed& sim) {
    sim.SetCell(1, 2, 3, 4, SimLengthframedHex("11 22 33"));
    sim.Memory().Write(0x012345, SimLengthframedHex("AA BB CC"));
}

// A write echoes where or how much it wrote: the byte at offset 0x21 answers 00 21, three memory
// bytes answer 00 03. An erase answers 01 when the file was there and 00 when not, and a missing
// file reads as an empty answer rather than silence.
const SimLengthframedAnswerCase kSimLengthframedAnswerCases[] = {
    {"Identify", SimLengthframedNoSetup, "72 00 01 72", "08 00 04 5A 56 33 38"},
    {"IdentifyModel65", Model65, "72 00 01 72", "08 00 06 54 41 4C 50 56 59"},
    {"Version", SimLengthframedNoSetup, "72 00 01 73", "08 00 02 00 7B"},
    {"Revision", Model65, "72 00 01 74", "08 00 01 C8"},
    {"SerialNumber", Model65, "72 00 01 65", "08 00 04 01 02 03 04"},
    {"LongParameter", Model65, "72 00 01 7E", "08 00 03 12 34 56"},
    {"Key", SimLengthframedNoSetup, "72 00 02 6E 17", "08 00 00"},
    {"Frequency", SimLengthframedNoSetup, "72 00 03 61 00 0A", "08 00 00"},
    {"CommandD", SimLengthframedNoSetup, "72 00 02 64 05", "08 00 00"},
    {"Command8B", SimLengthframedNoSetup, "72 00 01 8B", "08 00 00"},
    {"RawCommand", SimLengthframedNoSetup, "72 00 05 DB 01 02 03 04", "08 00 00"},
    {"Directory", ThreeFiles, "72 00 01 7B", "08 00 08 01 03 04 05 02 07 09 00"},
    {"EmptyDirectory", SimLengthframedNoSetup, "72 00 01 7B", "08 00 00"},
    {"ReadFile", ThreeFiles, "72 00 04 7C 09 00 00", "08 00 04 09 00 DD EE"},
    {"ReadBlock", ThreeFiles, "72 00 03 7C 01 03", "08 00 04 01 03 AA BB"},
    {"ReadMissingFile", ThreeFiles, "72 00 04 7C 02 09 00", "08 00 00"},
    {"EraseFile", ThreeFiles, "72 00 04 7D 04 05 2C", "08 00 01 01"},
    {"EraseMissingFile", SimLengthframedNoSetup, "72 00 04 7D 02 09 2C", "08 00 01 00"},
    {"WriteByte", SimLengthframedNoSetup, "72 00 05 80 00 21 2C 55", "08 00 02 00 21"},
    {"DropWithNothingWritten", SimLengthframedNoSetup, "72 00 01 F0", "08 00 00"},
    {"BeginImage", SimLengthframedNoSetup, "72 00 01 A4", "08 00 02 01 04"},
    {"FlashOperation", SimLengthframedNoSetup, "72 00 02 83 07", "08 00 01 01"},
    {"Cell", CellAndMemory, "72 00 05 85 01 02 03 04", "08 00 03 11 22 33"},
    {"MissingCell", CellAndMemory, "72 00 05 85 01 02 03 05", "08 00 00"},
    {"ReadMemoryByte", CellAndMemory, "72 00 04 69 01 23 46", "08 00 01 BB"},
    {"ReadMemoryBlock", CellAndMemory, "72 00 05 69 01 23 44 05", "08 00 05 00 AA BB CC 00"},
    {"WriteMemory", SimLengthframedNoSetup, "72 00 08 6A 00 10 00 2C 01 02 03", "08 00 02 00 03"},
    {"Defragment", SimLengthframedNoSetup, "72 00 01 82", "08 00 01 06"},
    {"PrepareUpgrade", SimLengthframedNoSetup, "72 00 01 AD", "08 00 01 06"},
    {"CaptureKindModel37", SimLengthframedNoSetup, "72 00 01 D2", "08 00 01 01"},
    {"CaptureKindModel65", Model65, "72 00 01 D2", "08 00 01 02"},
};

class LfAnswerTest : public ::testing::TestWithParam<std::tuple<SimSerialFace, SimLengthframedAnswerCase>> {};

TEST_P(LfAnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimLengthFramed sim;
    c.setup(sim);
    LfLink link(face, sim);
    const SimBytes expected = SimLengthframedHex(c.answer);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex(c.frame), expected.size())), SimHex(expected));
    // The log is read after the wait, and the comparison with a one-element list also fails if the
    // request was logged twice or in pieces.
    ASSERT_TRUE(sim.Log().WaitForFrames(1));
    EXPECT_EQ(sim.Log().Frames(), std::vector<SimBytes>{SimLengthframedHex(c.frame)});
}

INSTANTIATE_TEST_SUITE_P(BothFaces, LfAnswerTest, SimOnBothFaces(kSimLengthframedAnswerCases), SimFaceCaseName());

// ---- state on both faces ----------------------------------------------------------------------

// A file image of 300 bytes whose length field (bytes 2-3, low byte first) says 284.
SimBytes Image300() {
    // 1C 01 is 0x011C = 284, which with the 16 header bytes makes 300. Kind 2 and index 7 lead the
    // image and become the key under which it is stored.
    SimBytes image = SimLengthframedHex("02 07 1C 01");
    // The factor 13 is odd, so no value repeats within 256 consecutive positions and a byte put in
    // the wrong place changes the comparison. At 300 bytes the image needs two pages.
    for (size_t i = image.size(); i < 300; ++i) image.push_back(static_cast<BYTE>(i * 13 + 5));
    return image;
}

SimBytes PageFrame(size_t offset, const SimBytes& image) {
    // The count 0x0103 = 259 covers the sub-command, two offset bytes and 256 page bytes, so even
    // the last page is sent at full length.
    SimBytes frame = SimLengthframedHex("72 01 03 A5");
    frame.push_back(static_cast<BYTE>(offset >> 8));
    frame.push_back(static_cast<BYTE>(offset & 0xFF));
    // The page at 256 carries image bytes 256 to 299 and then 212 bytes of FF.
    for (size_t i = offset; i < offset + kLfPageSize; ++i) frame.push_back(i < image.size() ? image[i] : 0xFF);
    return frame;
}

class LfStateTest : public ::testing::TestWithParam<SimSerialFace> {
protected:
    // The first 40 bytes one WriteByte each, the rest in one WriteBlock.
    void WriteImage(LfLink& link, const SimBytes& image) {
        // Single-byte writes followed by one block make the simulator join both kinds of write in
        // one image. A failed ASSERT ends this helper but not the calling test.
        for (BYTE i = 0; i < 40; ++i) {
            const SimBytes frame{0x72, 0x00, 0x05, 0x80, 0x00, i, 0x2C, image[i]};
            ASSERT_EQ(SimHex(link.Answer(frame, 5)), SimHex({0x08, 0x00, 0x02, 0x00, i})) << "byte " << int(i);
        }
        const size_t rest = image.size() - 40;
        // For 300 bytes the block holds 260 and the count is 264 = 0x0108: sub-command, offset
        // 0x0028 = 40, comma and data. The offset continues where the single bytes ended.
        SimBytes block = SimLengthframedJoin({{0x72}, SimBigEndian(static_cast<uint32_t>(rest + 4), 2), SimLengthframedHex("80 00 28 2C")});
        block.insert(block.end(), image.begin() + 40, image.end());
        EXPECT_EQ(SimHex(link.Answer(block, 5)), "08 00 02 00 28");
    }
};

TEST_P(LfStateTest, PagedImageIsStoredWithoutItsPaddingAndTheEndAnswersItsLength) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    const SimBytes image = Image300();
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 A4"), 5)), "08 00 02 01 04");
    EXPECT_EQ(SimHex(link.Answer(PageFrame(0, image), 4)), "08 00 01 06");
    EXPECT_EQ(SimHex(link.Answer(PageFrame(256, image), 4)), "08 00 01 06");
    // Two pages brought 512 bytes, yet the answer is 0x012C = 300 from the image's own length
    // field; the 212 padding bytes are dropped on storing.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 A6"), 5)), "08 00 02 01 2C");

    ASSERT_EQ(Listed(sim.Files()), "(2, 7)");
    EXPECT_EQ(*sim.Files().Get({2, 7}), image);
    const SimBytes read = SimLengthframedJoin({SimLengthframedHex("08 01 2C"), image});
    EXPECT_EQ(link.Answer(SimLengthframedHex("72 00 04 7C 02 07 00"), read.size()), read);
}

TEST_P(LfStateTest, ByteAndBlockWritesAreCommittedExactlyAsAssembled) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    const SimBytes image = Image300();
    WriteImage(link, image);
    // The commit answers the kind and index taken from the first two image bytes, and the
    // directory then lists the same pair.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 81"), 5)), "08 00 02 02 07");
    ASSERT_EQ(Listed(sim.Files()), "(2, 7)");
    EXPECT_EQ(*sim.Files().Get({2, 7}), image);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 7B"), 5)), "08 00 02 02 07");
}

TEST_P(LfStateTest, DroppedWritesStoreNothing) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    WriteImage(link, Image300());
    // The drop discards the assembled bytes, so the store, a read of (2, 7) and a later commit all
    // find nothing. That commit still answers, with 00 00 in place of a kind and index.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 F0"), 3)), "08 00 00");
    EXPECT_EQ(sim.Files().Size(), 0u);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 04 7C 02 07 00"), 3)), "08 00 00");
    // A commit now has nothing to store, and says so.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 81"), 5)), "08 00 02 00 00");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a commit with nothing written"});
}

TEST_P(LfStateTest, FlashErase55EmptiesTheStoreOtherOperationsKeepIt) {
    CSimLengthFramed sim;
    sim.Files().Put({1, 1}, SimLengthframedHex("01 01"));
    LfLink link(GetParam(), sim);
    // Both operations answer 01, so the difference shows in the store alone: 07 keeps the file,
    // and 37, which is 55 in decimal, removes it.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 02 83 07"), 4)), "08 00 01 01");
    EXPECT_EQ(sim.Files().Size(), 1u);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 02 83 37"), 4)), "08 00 01 01");
    EXPECT_EQ(sim.Files().Size(), 0u);
    EXPECT_EQ(SimHex(sim.FlashOperations()), "07 37");
}

TEST_P(LfStateTest, MemoryWrittenIsReadBack) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 0A 6A 01 23 45 2C AA BB CC DD EE"), 5)), "08 00 02 00 05");
    // The seven bytes start one before the write and end one after it; 00 at both ends shows that
    // the write touched just its five addresses.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 05 69 01 23 44 07"), 10)), "08 00 07 00 AA BB CC DD EE 00");
    EXPECT_EQ(SimHex(sim.Memory().Read(0x012345, 5)), "AA BB CC DD EE");
}

TEST_P(LfStateTest, KeysFrequenciesDBytesAndRawCommandsAreLogged) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    // The kinds are mixed, with a second key after a frequency, to show that they go to separate
    // lists in arrival order. The bytes 00 0A are one 16-bit frequency, 10.
    for (const char* frame : {"72 00 02 6E 17", "72 00 03 61 00 0A", "72 00 02 6E C8", "72 00 02 64 03",
                              "72 00 05 DB 14 15 16 17"}) {
        EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex(frame), 3)), "08 00 00") << frame;
    }
    EXPECT_EQ(SimHex(sim.Keys()), "17 C8");
    EXPECT_EQ(sim.Frequencies(), std::vector<WORD>{10});
    EXPECT_EQ(SimHex(sim.DBytes()), "03");
    EXPECT_EQ(sim.RawCommands(), std::vector<SimBytes>{SimLengthframedHex("14 15 16 17")});
}

TEST_P(LfStateTest, StatisticsCarryTheMarkerAndSixteenBigEndianCounters) {
    CSimLfIdentity identity;
    identity.statistics[0] = 3600;
    identity.statistics[15] = 0x01020304;
    CSimLengthFramed sim(identity);
    LfLink link(GetParam(), sim);
    // The length 0x42 = 66 is the two marker bytes 55 55 plus 16 counters of four bytes. Setting
    // the first and the last counter, with 14 zero counters between them, pins both ends of the
    // array; 3600 is 00 00 0E 10.
    const SimBytes expected = SimLengthframedJoin({SimLengthframedHex("08 00 42 55 55 00 00 0E 10"), SimBytes(14 * 4, 0), SimLengthframedHex("01 02 03 04")});
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 B2"), expected.size())), SimHex(expected));
}

TEST_P(LfStateTest, KindsFourAndTwentyListTheirDirectoryBytesOrZeros) {
    CSimLengthFramed sim;
    // The files are stored out of kind order, and the directory keeps the order of storing. Kind
    // 20 was given no directory bytes and lists 00 00, kind 4 lists 05 03, and kind 3 adds
    // nothing: 4 + 2 + 4 = 10 bytes, 0x0A.
    sim.Files().Put({20, 1}, SimLengthframedHex("14 01"));
    sim.Files().Put({3, 2}, SimLengthframedHex("03 02"), SimLengthframedHex("AA BB"));  // not listed: kind 3 has none
    sim.Files().Put({4, 9}, SimLengthframedHex("04 09"), SimLengthframedHex("05 03"));
    LfLink link(GetParam(), sim);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 7B"), 13)), "08 00 0A 14 01 00 00 03 02 04 09 05 03");
}

INSTANTIATE_TEST_SUITE_P(BothFaces, LfStateTest, ::testing::Values(SimSerialFace::Pty, SimSerialFace::Backend),
                         [](const auto& info) { return std::string(SimLengthframedFaceName(info.param)); });

// ---- framing ----------------------------------------------------------------------------------

TEST(LfFraming, FramesJoinedInOneWriteAreCutByTheirLengths) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Pty, sim);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 73 72 00 02 6E 17 72 00 01 72"), 15)),
              "08 00 02 00 7B 08 00 00 08 00 04 5A 56 33 38");
    EXPECT_EQ(sim.Log().Frames(), (std::vector<SimBytes>{SimLengthframedHex("72 00 01 73"), SimLengthframedHex("72 00 02 6E 17"), SimLengthframedHex("72 00 01 72")}));
}

TEST(LfFraming, FrameSplitOverWritesIsAnsweredOnceWhole) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    // The cuts fall after the start byte, between the two count bytes and inside the arguments.
    // The fourth write completes the first frame and also begins the next, so the leftover 72 00
    // must be kept for the write after it.
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72"), 0).empty());
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("00"), 0).empty());
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("05 80 00"), 0).empty());
    EXPECT_EQ(HexChunks(link.Exchange(SimLengthframedHex("21 2C 55 72 00"), 0)), std::vector<std::string>{"08 00 02 00 21"});
    EXPECT_EQ(HexChunks(link.Exchange(SimLengthframedHex("01 73"), 0)), std::vector<std::string>{"08 00 02 00 7B"});
    EXPECT_EQ(sim.Log().Frames(), (std::vector<SimBytes>{SimLengthframedHex("72 00 05 80 00 21 2C 55"), SimLengthframedHex("72 00 01 73")}));
    EXPECT_TRUE(sim.Log().Errors().empty());
}

TEST(LfFraming, BytesBeforeTheStartByteAreAnErrorAndTheFrameAfterThemIsAnswered) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    // The two stray bytes are skipped up to the next 72 and reported as one error with their
    // number; the frame behind them is not lost.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("06 11 72 00 01 73"), 0)), "08 00 02 00 7B");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"2 bytes where a frame should begin with 'r'"});
}

TEST(LfFraming, EmptyFrameAndUnknownSubCommandAreErrorsAndUnanswered) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    // Both requests meet silence rather than 08 00 00, so neither can pass for an acknowledged
    // one.
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 00"), 0).empty());
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 01 3F"), 0).empty());
    EXPECT_EQ(sim.Log().TakeErrors(), (std::vector<std::string>{"a frame with no sub-command", "no sub-command 3F"}));
}

TEST(LfFraming, PartOfAFrameLeftAtTheEndFailsTheTest) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Pty, sim);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 8B 72 00 05 80"), 3)), "08 00 00");
    // The answer to the first frame may arrive before the tail 72 00 05 80 has been taken in;
    // waiting for all eight bytes makes the count of four in the message certain.
    ASSERT_TRUE(sim.Log().WaitForReceivedBytes(8));
    EXPECT_NONFATAL_FAILURE(sim.Verify(), "the last 4 bytes are not a whole frame");
}

// ---- faults -------------------------------------------------------------------------------------

struct SimLengthframedFaultCase {
    const char* name;
    void (*fault)(CSimLengthFramed& sim);
    const char* frame;
    std::vector<const char*> chunks;  // as the fake backend's reads hand them out
    const char* nextAnswer;           // to the same frame once more: the fault is over
};

void PrintTo(const SimLengthframedFaultCase& c, std::ostream* os) { *os << c.name; }

// The content does not begin with 01 03: the key decides which file a read finds.
void FileAABB(CSimLengthFramed& s) { s.Files().Put({1, 3}, SimLengthframedHex("AA BB")); }

// CutShort and BytesAfterL leave the length field at 2 although one or four data bytes come, while
// the directory faults adapt it: cutting 01 06 from six bytes states 4. A changed read-back turns
// the last byte BB into 44, its bits inverted. An empty chunk list stands for silence, as against
// 08 00 00 for an empty answer.
const SimLengthframedFaultCase kSimLengthframedFaultCases[] = {
    {"Silence", [](CSimLengthFramed& s) { s.SilenceNext(1); }, "72 00 01 73", {}, "08 00 02 00 7B"},
    {"StartByte06", [](CSimLengthFramed& s) { s.WrongStartNext(); }, "72 00 01 73", {"06 00 02 00 7B"},
     "08 00 02 00 7B"},
    {"StartByteAlone",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.SplitNextAnswer(1);
     },
     "72 00 03 7C 01 03", {"08", "00 02 AA BB"}, "08 00 02 AA BB"},
    {"StartByteWithOneLengthByte",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.SplitNextAnswer(2);
     },
     "72 00 03 7C 01 03", {"08 00", "02 AA BB"}, "08 00 02 AA BB"},
    {"CutShort", [](CSimLengthFramed& s) { s.CutNextAnswer(4); }, "72 00 01 73", {"08 00 02 00"}, "08 00 02 00 7B"},
    {"BytesAfterL", [](CSimLengthFramed& s) { s.ExtraBytesNext(SimLengthframedHex("11 22")); }, "72 00 01 73",
     {"08 00 02 00 7B 11 22"}, "08 00 02 00 7B"},
    {"StaleChunk", [](CSimLengthFramed& s) { s.StaleBeforeNextAnswer({SimLengthframedHex("08 00 00")}); }, "72 00 01 73",
     {"08 00 00", "08 00 02 00 7B"}, "08 00 02 00 7B"},
    {"FileReadUnanswered",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.FailFileReadsNext(1);
     },
     "72 00 03 7C 01 03", {}, "08 00 02 AA BB"},
    {"FileReadEmpty",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.FailFileReadsNext(1, true);
     },
     "72 00 03 7C 01 03", {"08 00 00"}, "08 00 02 AA BB"},
    {"ReadBackChanged",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.ChangeReadBacksNext(1);
     },
     "72 00 03 7C 01 03", {"08 00 02 AA 44"}, "08 00 02 AA BB"},
    {"OddDirectory",
     [](CSimLengthFramed& s) {
         FileAABB(s);
         s.OddDirectoryNext();
     },
     "72 00 01 7B", {"08 00 03 01 03 03"}, "08 00 02 01 03"},
    {"CutDirectory",
     [](CSimLengthFramed& s) {
         s.Files().Put({1, 3}, SimLengthframedHex("AA"));
         s.Files().Put({4, 2}, SimLengthframedHex("BB"), SimLengthframedHex("01 06"));
         s.CutDirectoryNext();
     },
     "72 00 01 7B", {"08 00 04 01 03 04 02"}, "08 00 06 01 03 04 02 01 06"},
    {"CutDirectoryByOneByte",
     [](CSimLengthFramed& s) {
         s.Files().Put({4, 2}, SimLengthframedHex("BB"), SimLengthframedHex("01 06"));
         s.CutDirectoryNext(1, 1);
     },
     "72 00 01 7B", {"08 00 03 04 02 01"}, "08 00 04 04 02 01 06"},
};

class LfFaultTest : public ::testing::TestWithParam<SimLengthframedFaultCase> {};

TEST_P(LfFaultTest, ShapesTheNextAnswersOnly) {
    const SimLengthframedFaultCase& c = GetParam();
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    c.fault(sim);
    // The first exchange is compared as chunks, since splits and stale chunks would vanish in a
    // joined answer; the repeated request must then get the whole correct answer, which proves the
    // fault was used up.
    EXPECT_EQ(HexChunks(link.Exchange(SimLengthframedHex(c.frame), 0)), std::vector<std::string>(c.chunks.begin(), c.chunks.end()));
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex(c.frame), 0)), c.nextAnswer);
}

INSTANTIATE_TEST_SUITE_P(OnTheFakeBackend, LfFaultTest, ::testing::ValuesIn(kSimLengthframedFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfFaults, RefusedPagesAreNotPlacedAndTheCountIsKept) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    const SimBytes image = Image300();
    // Armed before the begin request, which still answers normally: the count applies to pages.
    sim.RefusePagesNext(2);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 A4"), 0)), "08 00 02 01 04");
    EXPECT_EQ(SimHex(link.Answer(PageFrame(0, image), 0)), "08 00 01 15");
    // The refused page is sent again with the same offset. The third try answers 06, and the final
    // image is complete because the refusals left no trace in it.
    EXPECT_EQ(SimHex(link.Answer(PageFrame(0, image), 0)), "08 00 01 15");
    EXPECT_TRUE(sim.Files().Paged().empty()) << "nothing placed";
    EXPECT_EQ(SimHex(link.Answer(PageFrame(0, image), 0)), "08 00 01 06");
    EXPECT_EQ(SimHex(link.Answer(PageFrame(256, image), 0)), "08 00 01 06");
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 A6"), 0)), "08 00 02 01 2C");
    EXPECT_EQ(sim.Files().Get({2, 7}), image);
}

TEST(LfFaults, FailingReadsAndChangedReadBacksLastTheTimesAsked) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    FileAABB(sim);
    // The counts are tested to the exact number: four silent reads, two changed ones, then the
    // right content, which also shows that the stored file was not altered.
    sim.FailFileReadsNext(4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 04 7C 01 03 00"), 0).empty()) << i;
    sim.ChangeReadBacksNext(2);
    for (const char* expected : {"08 00 02 AA 44", "08 00 02 AA 44", "08 00 02 AA BB"})
        EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 04 7C 01 03 00"), 0)), expected);
}

TEST(LfFaults, PageEndWhoseLengthFieldClaimsMoreThanCameIsAnError) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    const SimBytes image = Image300();
    link.Answer(SimLengthframedHex("72 00 01 A4"), 0);
    link.Answer(PageFrame(0, image), 0);
    // One page brought 256 bytes while the length field asks for 284 + 16 = 300. The end request
    // still answers 300, so the answer alone does not reveal the missing page; the error does.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 A6"), 0)), "08 00 02 01 2C");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"an image whose length field claims 300 bytes where 256 came"});
}

// ---- time and script ----------------------------------------------------------------------------

// The next chunk in the port's queue; "none" when there is none.
std::string PoppedHex(LfLink& link) {
    // One call takes one chunk and its ownership; null means the queue is empty and becomes a word
    // that no hex text can equal.
    std::unique_ptr<CByteArray> chunk = link.Port().PopReceived();
    return chunk ? SimHex(chunk->vec()) : "none";
}

class LfTimeTest : public ::testing::Test {
protected:
    // The clock must be declared before the scope that holds its address: it is built first and
    // destroyed last. Tests of this fixture move time by hand, so a delay of 80 seconds costs no
    // real waiting.
    CVirtualClock m_clock;
    CScopedClock m_useClock{&m_clock};
};

TEST_F(LfTimeTest, ChunkDueHundredMillisecondsLaterComesAsASecondRead) {
    CSimLengthFramed sim;
    FileAABB(sim);
    LfLink link(SimSerialFace::Backend, sim);
    m_clock.Advance(1000);
    sim.SplitNextAnswer(1, 100);
    EXPECT_EQ(HexChunks(link.Exchange(SimLengthframedHex("72 00 03 7C 01 03"), 0)), std::vector<std::string>{"08"});

    // 99 ms is the last moment before the second chunk is due and 1 ms more brings it, so both
    // sides of the limit are tested. Until then the chunk counts as pending.
    ASSERT_TRUE(sim.Advance(m_clock, 99));
    EXPECT_EQ(PoppedHex(link), "none");
    EXPECT_EQ(sim.PendingChunks(), 1u);
    ASSERT_TRUE(sim.Advance(m_clock, 1));
    EXPECT_EQ(PoppedHex(link), "00 02 AA BB");
    EXPECT_EQ(PoppedHex(link), "none") << "two reads, nothing more";

    std::vector<uint64_t> sentAt;
    // Sending is logged by chunk and not by answer, hence two times for one request.
    for (const CSimFrameLog::Entry& e : sim.Log().Entries(CSimFrameLog::Kind::Sent)) sentAt.push_back(e.atMs);
    EXPECT_EQ(sentAt, (std::vector<uint64_t>{1000, 1100}));
    EXPECT_EQ(sim.Log().FrameTimes(), std::vector<uint64_t>{1000});
}

TEST_F(LfTimeTest, BootStartAndEraseAreAcknowledgedAfterTheirDelays) {
    CSimLfIdentity identity(62);
    CSimLengthFramed sim(identity);
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);

    // The erase first: after the start byte the new firmware runs and frames are spoken again.
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("45 00 00 60 00"), 0).empty());
    ASSERT_TRUE(sim.Advance(m_clock, 79999));
    EXPECT_EQ(PoppedHex(link), "none");
    ASSERT_TRUE(sim.Advance(m_clock, 1));
    EXPECT_EQ(PoppedHex(link), "06");
    EXPECT_EQ(sim.EraseValues(), std::vector<DWORD>{0x600000});

    EXPECT_TRUE(link.Exchange(SimLengthframedHex("53"), 0).empty());
    ASSERT_TRUE(sim.Advance(m_clock, 2999));
    EXPECT_EQ(PoppedHex(link), "none");
    ASSERT_TRUE(sim.Advance(m_clock, 1));
    EXPECT_EQ(PoppedHex(link), "06");
    EXPECT_FALSE(sim.InBootMode());
}

TEST(LfScript, StepsAnswerInOrderWithTheirChunks) {
    CSimLengthFramed sim;
    // A script takes the place of the built-in answers. The first step answers ABCD instead of the
    // model's own text, the second accepts a frame of seven bytes with sub-command 7C and sends
    // two chunks, and the third has no chunks, which means silence.
    sim.SetScript({
        CSimStep::Expect(SimLengthframedHex("72 00 01 72"), {{SimLengthframedHex("08 00 04 41 42 43 44"), 0}}),
        CSimStep::When("any file read", [](const SimBytes& f) { return f.size() == 7 && f[3] == 0x7C; },
                       {{SimLengthframedHex("08"), 0}, {SimLengthframedHex("00 01 5A"), 0}}),
        CSimStep::Expect(SimLengthframedHex("72 00 01 65"), {}),
    });
    LfLink link(SimSerialFace::Backend, sim);
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 72"), 0)), "08 00 04 41 42 43 44");
    EXPECT_EQ(HexChunks(link.Exchange(SimLengthframedHex("72 00 04 7C 09 04 00"), 0)), (std::vector<std::string>{"08", "00 01 5A"}));
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 01 65"), 0).empty()) << "silence";
}

TEST(LfScript, AStepLeftUnusedFailsTheTest) {
    // The block has no Verify call, so the failure has to come when the objects are destroyed at
    // its end; that is why they are declared inside the macro, which catches failures raised while
    // its statement runs.
    EXPECT_NONFATAL_FAILURE(
        {
            CSimLengthFramed sim;
            sim.SetScript({CSimStep::Expect(SimLengthframedHex("72 00 01 72"), {{SimLengthframedHex("08 00 00"), 0}}),
                           CSimStep::Expect(SimLengthframedHex("72 00 01 65"), {{SimLengthframedHex("08 00 00"), 0}})});
            LfLink link(SimSerialFace::Backend, sim);
            link.Answer(SimLengthframedHex("72 00 01 72"), 0);
        },
        "step 2 (72 00 01 65) left unused");
}

TEST(LfScript, AnUnexpectedFrameFailsTheTestAndIsNotAnswered) {
    CSimLengthFramed sim;
    sim.SetScript({CSimStep::Expect(SimLengthframedHex("72 00 01 72"), {{SimLengthframedHex("08 00 00"), 0}})});
    LfLink link(SimSerialFace::Backend, sim);
    // The stray request neither uses up nor skips step 1, so the expected request still gets its
    // answer afterwards. The mismatch is kept and raised by Verify, with both frames in the
    // message.
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 01 65"), 0).empty());
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 72"), 0)), "08 00 00") << "the step still waits";
    EXPECT_NONFATAL_FAILURE(sim.Verify(), "unexpected frame 72 00 01 65, step 1 expects 72 00 01 72");
}

TEST(LfScript, BootModeStepsSeeTheRawUnits) {
    CSimLengthFramed sim(CSimLfIdentity(43));
    sim.SetBootMode(true);
    SimBytes record = SimLengthframedJoin({Text("Q"), SimBytes(261, 0x5A)});
    // In boot mode a unit is a single command byte or a whole record. Model 43 takes 'Q' records
    // of 262 bytes, here the letter and 261 filler bytes, so the step sees the record in one
    // piece.
    sim.SetScript({CSimStep::Expect(SimLengthframedHex("3F"), {{Text("hello"), 0}}), CSimStep::Expect(record, {{SimLengthframedHex("15"), 0}})});
    LfLink link(SimSerialFace::Pty, sim);
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 5), Text("hello"));
    EXPECT_EQ(SimHex(link.Answer(record, 1)), "15");
    EXPECT_TRUE(sim.BootRecords().empty()) << "the script answered, the store did not";
}

// ---- screen -------------------------------------------------------------------------------------

class LfScreenTest : public ::testing::TestWithParam<SimSerialFace> {};

TEST_P(LfScreenTest, Model37PalettePictureFromItsPartsOpensAs720By545With8Bits) {
    CSimLengthFramed sim;
    LfLink link(GetParam(), sim);
    // The byte after 86 selects what is sent: 01 the header, 02 the palette, 00 a line part, with
    // the line as two bytes and the part number behind it.
    SimBytes picture = link.Data(SimLengthframedHex("72 00 05 86 01 00 00 00"), 54);
    // The field is stored low byte first, so its bytes are handed over reversed to the big-endian
    // reader.
    EXPECT_EQ(SimFromBigEndian({picture[5], picture[4], picture[3], picture[2]}, 0, 4), 392454u) << "size field";
    const SimBytes palette = link.Data(SimLengthframedHex("72 00 05 86 02 00 00 00"), 1024);
    picture.insert(picture.end(), palette.begin(), palette.end());
    for (size_t line = 0; line < 545; ++line) {
        const SimBytes part =
            link.Data(SimLengthframedJoin({SimLengthframedHex("72 00 05 86 00"), SimBigEndian(static_cast<uint32_t>(line), 2), SimLengthframedHex("00")}), 720);
        ASSERT_EQ(part.size(), 720u) << "line " << line;
        ASSERT_EQ(SimHex({part[0], part[1], part[2]}), SimHex(SimLengthframedJoin({SimBigEndian(static_cast<uint32_t>(line), 2), {0}})));
        picture.insert(picture.end(), part.begin(), part.end());
    }
    // The file has 393478 bytes, 1024 more than its size field of 392454 states, since that figure
    // leaves out the palette; Pillow must open it all the same.
    EXPECT_EQ(picture.size(), 54u + 1024u + 545u * 720u);
    EXPECT_EQ(picture, sim.Screen().Picture());
    const auto path = WriteFile(std::string("lf_model37_palette_") + SimLengthframedFaceName(GetParam()) + ".bmp", picture);
    EXPECT_EQ(PillowDescribe(path), "720 545 P");
}

TEST_P(LfScreenTest, Model65WholeScreenComesInChunksOfAtMost2048AndOpensAs720By480With24Bits) {
    CSimLengthFramed sim(CSimLfIdentity(65));
    LfLink link(GetParam(), sim);
    // 1036854 does not fit the 16-bit length, so the answer begins 08 00 00 and the bitmap
    // follows. The length field therefore cannot tell a reader how much to expect.
    const SimBytes answer = link.Answer(SimLengthframedHex("72 00 01 D3"), 3 + 1036854);
    ASSERT_EQ(answer.size(), 3u + 1036854u);
    EXPECT_EQ(SimHex(SimBytes(answer.begin(), answer.begin() + 3)), "08 00 00");
    const SimBytes bitmap(answer.begin() + 3, answer.end());
    EXPECT_EQ(bitmap, SimLfWholeScreen(1036854));

    const std::vector<SimBytes> sent = sim.Log().Sent();
    ASSERT_GT(sent.size(), 1u);
    EXPECT_EQ(SimHex(sent.front()), "08 00 00");
    for (size_t i = 1; i < sent.size(); ++i) ASSERT_LE(sent[i].size(), kLfWholeScreenChunk) << "chunk " << i;
    // 506 × 2048 leaves 566 bytes for a 507th chunk; with the header sent on its own that makes
    // 508.
    EXPECT_EQ(sent.size(), 1u + (1036854 + 2047) / 2048);

    const auto path = WriteFile(std::string("lf_model65_whole_") + SimLengthframedFaceName(GetParam()) + ".bmp", bitmap);
    EXPECT_EQ(PillowDescribe(path), "720 480 RGB");
}

INSTANTIATE_TEST_SUITE_P(BothFaces, LfScreenTest, ::testing::Values(SimSerialFace::Pty, SimSerialFace::Backend),
                         [](const auto& info) { return std::string(SimLengthframedFaceName(info.param)); });

struct LayoutCase {
    WORD model;
    bool trueColour;
    uint32_t sizeField;
    size_t lastLine;
    BYTE lastPart;
    size_t partLength;
    const char* pillow;  // of the whole picture
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "model " << c.model << (c.trueColour ? " true colour" : " palette"); }

// Model 44 has its own layout, 68 stands for the VY line with one 2400-byte part a true-colour
// line, and 37 and 1001 share the general one. A true-colour line of 720 pixels needs 2160 bytes
// and comes in three parts.
const LayoutCase kLayoutCases[] = {
    {.model = 37, .trueColour = true, .sizeField = 1177254, .lastLine = 544, .lastPart = 2, .partLength = 720,
     .pillow = "720 545 RGB"},
    {.model = 44, .trueColour = false, .sizeField = 408598, .lastLine = 565, .lastPart = 0, .partLength = 720,
     .pillow = "720 566 P"},
    {.model = 44, .trueColour = true, .sizeField = 1222614, .lastLine = 565, .lastPart = 2, .partLength = 720,
     .pillow = "720 566 RGB"},
    {.model = 68, .trueColour = false, .sizeField = 384000, .lastLine = 479, .lastPart = 0, .partLength = 800,
     .pillow = "800 480 P"},
    {.model = 68, .trueColour = true, .sizeField = 1152000, .lastLine = 479, .lastPart = 0, .partLength = 2400,
     .pillow = "800 480 RGB"},
    {.model = 1001, .trueColour = false, .sizeField = 392454, .lastLine = 544, .lastPart = 0, .partLength = 720,
     .pillow = "720 545 P"},
};

class LfLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LfLayoutTest, HeaderStatesTheModelsSizeAndTheLastPartIsServed) {
    const LayoutCase& c = GetParam();
    CSimLfIdentity identity(c.model);
    identity.screenTrueColour = c.trueColour;
    CSimLengthFramed sim(identity);
    LfLink link(SimSerialFace::Backend, sim);
    const SimBytes header = link.Data(SimLengthframedHex("72 00 05 86 01 00 00 00"), 54);
    ASSERT_EQ(header.size(), 54u);
    EXPECT_EQ(SimFromBigEndian({header[5], header[4], header[3], header[2]}, 0, 4), c.sizeField);
    const SimBytes part =
        link.Data(SimLengthframedJoin({SimLengthframedHex("72 00 05 86 00"), SimBigEndian(static_cast<uint32_t>(c.lastLine), 2), {c.lastPart}}),
                  c.partLength);
    EXPECT_EQ(part, SimLfLinePart(c.lastLine, c.lastPart, c.partLength));
    // One further line or part is outside the picture.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedJoin({SimLengthframedHex("72 00 05 86 00"), SimBigEndian(static_cast<uint32_t>(c.lastLine + 1), 2),
                                       {0}}),
                                 0)),
              "08 00 00");
    EXPECT_EQ(sim.Log().TakeErrors().size(), 1u);

    const auto path = WriteFile("lf_layout_" + std::to_string(c.model) + (c.trueColour ? "_rgb" : "_palette") + ".bmp",
                                sim.Screen().Picture());
    EXPECT_EQ(PillowDescribe(path), c.pillow);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LfLayoutTest, ::testing::ValuesIn(kLayoutCases), [](const auto& info) {
    return "Model" + std::to_string(info.param.model) + (info.param.trueColour ? "TrueColour" : "Palette");
});

TEST(LfScreen, WholeScreenSizesGoByModelAndOlderModelsHaveNone) {
    // 1244214 - 54 is 480 lines of 2592 bytes, which makes 864 pixels of three bytes, wider than
    // the 720 of model 94.
    EXPECT_EQ(SimLfWholeScreenSize(55), 1244214u);
    EXPECT_EQ(SimLfWholeScreenSize(105), 1244214u);
    EXPECT_EQ(SimLfWholeScreenSize(94), 1036854u);
    EXPECT_EQ(SimLfWholeScreenSize(37), 0u);
    EXPECT_EQ(SimLfWholeScreenSize(1001), 0u);

    CSimLengthFramed sim(CSimLfIdentity(55));
    LfLink link(SimSerialFace::Backend, sim);
    const SimBytes answer = link.Answer(SimLengthframedHex("72 00 01 D3"), 0);
    ASSERT_EQ(answer.size(), 3u + 1244214u);
    const auto path = WriteFile("lf_model55_whole.bmp", SimBytes(answer.begin() + 3, answer.end()));
    EXPECT_EQ(PillowDescribe(path), "864 480 RGB");

    // The identity is changed on the same simulator and link. A model without the transfer stays
    // silent, unlike a line part outside the picture, which is answered empty.
    sim.SetIdentity(CSimLfIdentity(37));
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("72 00 01 D3"), 0).empty());
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"model 37 has no whole-screen transfer"});
}

TEST(LfScreen, ShortLinePartsComeTheTimesAskedThenWholeAgain) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    sim.ShortScreenLinesNext(2);
    const SimBytes frame = SimLengthframedHex("72 00 05 86 00 01 00 00");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(link.Data(frame, 719), SimLfLinePart(256, 0, 719)) << i;
    EXPECT_EQ(link.Data(frame, 720), SimLfLinePart(256, 0, 720));
}

TEST(LfScreen, HeaderSizeFieldCanBeAnyFigure) {
    CSimLfIdentity identity;
    identity.screenSizeField = 0x01020304;
    CSimLengthFramed sim(identity);
    LfLink link(SimSerialFace::Backend, sim);
    const SimBytes header = link.Data(SimLengthframedHex("72 00 05 86 01 00 00 00"), 54);
    ASSERT_EQ(header.size(), 54u);
    // 42 4D is BM; the given figure follows low byte first in place of the layout's 392454.
    EXPECT_EQ(SimHex({header[0], header[1], header[2], header[3], header[4], header[5]}), "42 4D 04 03 02 01");
}

// ---- boot loader --------------------------------------------------------------------------------

class LfBootTest : public ::testing::TestWithParam<SimSerialFace> {};

TEST_P(LfBootTest, BannerOf19BytesAnd262ByteQRecordOnCode43) {
    CSimLengthFramed sim(CSimLfIdentity(43));
    LfLink link(GetParam(), sim);
    sim.SetBootMode(true);
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 19), Text("ZV38 boot v1.05    "));

    // 'Q', the number 0x4123 in four bytes with the low byte first, 256 data bytes and one closing
    // byte make 262.
    SimBytes record = SimLengthframedJoin({Text("Q"), SimLengthframedHex("23 41 00 00"), SimBytes(256, 0), SimLengthframedHex("FF")});
    ASSERT_EQ(record.size(), 262u);
    EXPECT_EQ(SimHex(link.Answer(record, 1)), "06");
    EXPECT_EQ(sim.BootRecords(), std::vector<SimBytes>{record});
}

TEST_P(LfBootTest, VyBannerIs26BytesAndLAnswersBAndAByte) {
    CSimLfIdentity identity(80);
    identity.bootSecondByte = 0x07;
    CSimLengthFramed sim(identity);
    LfLink link(GetParam(), sim);
    sim.SetBootMode(true);
    // The text has 22 characters and four spaces. 'L' answers 42 and then the byte set in the
    // identity.
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 26), Text("KEDOTALP VY boot v2.05    "));
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("4C"), 2)), "42 07");
}

TEST_P(LfBootTest, RecordsSplitOrJoinedAreTakenByTheirLengths) {
    CSimLengthFramed sim(CSimLfIdentity(63));
    LfLink link(GetParam(), sim);
    sim.SetBootMode(true);
    const SimBytes first = SimLengthframedJoin({Text("P"), SimBytes(260, 0x11)});
    const SimBytes second = SimLengthframedJoin({Text("F"), SimBytes(260, 0x22)});
    const SimBytes both = SimLengthframedJoin({first, second});
    // The first write ends inside the first record; the second holds its remaining 161 bytes and
    // all 261 of the next. Without an end mark, the letter and the model's length must find the
    // border.
    link.Write(SimBytes(both.begin(), both.begin() + 100));
    EXPECT_EQ(SimHex(link.Answer(SimBytes(both.begin() + 100, both.end()), 2)), "06 06");
    EXPECT_EQ(sim.BootRecords(), (std::vector<SimBytes>{first, second}));
}

// The second processor's boot loader: after 'C' it answers the probes with 'B' alone and takes
// 2053-byte records; record 0 comes blanked first and whole last, and then (VY line) the main
// boot loader listens again.
TEST_P(LfBootTest, SecondProcessorListensAfterCAndKeepsItsRecordsByAddress) {
    CSimLfIdentity identity(58);
    identity.secondBootVersion = 205;
    CSimLengthFramed sim(identity);
    LfLink link(GetParam(), sim);
    sim.SetBootMode(true);
    // 205 is 0x00CD, sent high byte first.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("56"), 2)), "00 CD");
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("43"), 1)), "06");
    EXPECT_TRUE(sim.SecondListening());
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("6C"), 1)), "42");
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("4C"), 1)), "42");

    const SimBytes blank = SimLengthframedJoin({Text("p"), SimLengthframedHex("00 00 00 00"), SimBytes(2048, 0x00)});
    const SimBytes record1 = SimLengthframedJoin({Text("p"), SimLengthframedHex("00 08 00 00"), SimBytes(2048, 0x22)});
    const SimBytes record0 = SimLengthframedJoin({Text("p"), SimLengthframedHex("00 00 00 00"), SimBytes(2048, 0x11)});
    // Record 1 lies at 0x0800 = 2048. The blank record fills the first 2048 bytes with zeros and
    // the later record 0 overwrites them with 11. Writing an address twice is accepted here, while
    // the main flash reports it as an error.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedJoin({blank, record1, record0}), 3)), "06 06 06");
    EXPECT_EQ(sim.SecondFlash(0, 4096), SimLengthframedJoin({SimBytes(2048, 0x11), SimBytes(2048, 0x22)}));
    EXPECT_EQ(sim.SecondFlash(4096, 1), SimLengthframedHex("FF"));
    EXPECT_EQ(sim.SecondFlashLength(), 4096u);
    EXPECT_EQ(sim.MainFlashLength(), 0u);
    EXPECT_FALSE(sim.SecondListening()) << "the main boot loader took over";
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("4C"), 2)), "42 00");
    // The five single-byte commands are kept in order, and the three records are not among them.
    EXPECT_EQ(sim.BootCommands(), Text("VClLL"));
}

TEST_P(LfBootTest, MainRecordsFillTheErasedFlashAndTheStartByteRunsTheFirmware) {
    CSimLfIdentity identity(63);
    // This test installs no virtual clock, so both delays are set to zero; an erase time such as
    // the 80000 ms of model 62 would hold the acknowledgement back.
    identity.eraseMs = 0;
    identity.bootStartDelayMs = 0;
    CSimLengthFramed sim(identity);
    LfLink link(GetParam(), sim);
    EXPECT_EQ(SimHex(link.Answer(LfFrame(0xAD), 4)), "08 00 01 06");
    EXPECT_TRUE(sim.InBootMode()) << "restarted into the boot loader";
    // If this frame were answered, the answer would come ahead of the 06 awaited next and break
    // that comparison.
    link.Write(LfFrame(0x72));  // the firmware's frames go unanswered now

    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("45 00 00 60 00"), 1)), "06");
    const SimBytes record1 = SimLengthframedJoin({Text("P"), SimLengthframedHex("00 01 00 00"), SimBytes(256, 0x33)});
    const SimBytes record0 = SimLengthframedJoin({Text("P"), SimLengthframedHex("00 00 00 00"), SimBytes(256, 0x44)});
    // The record for address 256 goes first, which shows that placement follows the address and
    // not the arrival.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedJoin({record1, record0}), 2)), "06 06");
    // Two bytes past the written 512 read as FF, the erased state, and the flash length does not
    // count them.
    EXPECT_EQ(sim.MainFlash(0, 514), SimLengthframedJoin({SimBytes(256, 0x44), SimBytes(256, 0x33), SimLengthframedHex("FF FF")}));
    EXPECT_EQ(sim.MainFlashLength(), 512u);

    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("53"), 1)), "06");
    EXPECT_EQ(sim.Starts(), 1);
    EXPECT_FALSE(sim.InBootMode());
    EXPECT_EQ(link.Data(LfFrame(0x72), 8), Text("VYBELTIS"));
}

TEST(LfBoot, AMainAddressWrittenTwiceSinceTheEraseIsAnError) {
    CSimLfIdentity identity(63);
    identity.eraseMs = 0;
    CSimLengthFramed sim(identity);
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    link.Answer(SimLengthframedHex("45 00 00 60 00"), 1);
    const SimBytes record = SimLengthframedJoin({Text("P"), SimLengthframedHex("00 01 00 00"), SimBytes(256, 0x33)});
    // Both copies are acknowledged with 06 as they arrive, so the sender learns nothing; the
    // repeated address comes out in Verify.
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedJoin({record, record}), 2)), "06 06");
    EXPECT_NONFATAL_FAILURE(sim.Verify(), "main flash address 256 written twice since the erase");
}

INSTANTIATE_TEST_SUITE_P(BothFaces, LfBootTest, ::testing::Values(SimSerialFace::Pty, SimSerialFace::Backend),
                         [](const auto& info) { return std::string(SimLengthframedFaceName(info.param)); });

struct RecordCase {
    WORD model;
    char first;
    size_t length;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << "'" << c.first << "' on model " << c.model; }

// The length depends on both the letter and the model: 'P' alone takes 2053 bytes on model 37,
// 1029 on 43 and 261 on 63. The letter is counted in it.
const RecordCase kRecordCases[] = {
    {43, 'Q', 262}, {49, 'Q', 262}, {55, 'Q', 262}, {44, 'Q', 261},  {37, 'Q', 261},  {1001, 'Q', 261},
    {37, 'F', 261}, {80, 'F', 261}, {37, 'P', 2053}, {42, 'P', 2053}, {1001, 'P', 1029}, {43, 'P', 1029},
    {63, 'P', 261},
};

class LfRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LfRecordTest, RecordIsTakenToTheLengthOfTheModelsRow) {
    const RecordCase& c = GetParam();
    CSimLengthFramed sim{CSimLfIdentity(c.model)};
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    const SimBytes record = SimLengthframedJoin({{static_cast<BYTE>(c.first)}, SimBytes(c.length - 1, 0xA5)});
    // Holding back the last byte tests the length from both sides: a shorter rule would answer
    // now, a longer one would stay silent after the final byte.
    EXPECT_TRUE(link.Exchange(SimBytes(record.begin(), record.end() - 1), 0).empty()) << "one byte short";
    EXPECT_EQ(HexChunks(link.Exchange({record.back()}, 0)), std::vector<std::string>{"06"});
    EXPECT_EQ(sim.BootRecords(), std::vector<SimBytes>{record});
}

INSTANTIATE_TEST_SUITE_P(Rows, LfRecordTest, ::testing::ValuesIn(kRecordCases), [](const auto& info) {
    return std::string(1, info.param.first) + "OnModel" + std::to_string(info.param.model);
});

TEST(LfBoot, WrongStartByteForTheModelIsAnErrorAndUnanswered) {
    CSimLengthFramed sim(CSimLfIdentity(80));
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    EXPECT_TRUE(link.Exchange(SimLengthframedHex("47"), 0).empty());
    // No pending chunk means that the start byte was refused outright, not merely answered after a
    // delay.
    EXPECT_EQ(sim.PendingChunks(), 0u);
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a start byte 'G' where model 80 starts on 'S'"});
}

TEST(LfBoot, WrongBannerLengthsAndRefusedRecordsLastTheTimesAsked) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    sim.WrongBannerNext(2, 18);
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 0), Text("ZV38 boot v1.05   "));
    // The 18-byte banner used up one of two turns; this call replaces what was left, since one
    // 20-byte banner follows and then the regular 19.
    sim.WrongBannerNext(1, 20);
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 0), Text("ZV38 boot v1.05     "));
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 0).size(), 19u);

    sim.RefuseBootRecordsNext(2);
    const SimBytes record = SimLengthframedJoin({Text("F"), SimBytes(260, 1)});
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "15");
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "15");
    EXPECT_TRUE(sim.BootRecords().empty());
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "06");
    EXPECT_EQ(sim.BootRecords().size(), 1u);
}

SimBytes FpgaRecord(DWORD number, BYTE fill) {
    // The number takes four bytes, low byte first, with the upper two fixed at 0, so it must not
    // exceed 0xFFFF. With the fill the record has 261 bytes.
    SimBytes record = SimLengthframedJoin({Text("F"), SimBytes{static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), 0, 0},
                            SimBytes(256, fill)});
    return record;
}

TEST(LfBoot, FpgaPagesMustLieInErasedSectorsAndComeOnceAfterTheErase) {
    CSimLengthFramed sim(CSimLfIdentity(59));
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    // 0x4123 asks for an erase and is no page number; the first data byte, behind the letter and
    // the number, names the sector. Page 0x1701 lies in sector 0x17, its upper byte.
    SimBytes erase = FpgaRecord(0x4123, 0);
    erase[5] = 0x17;
    EXPECT_EQ(SimHex(link.Answer(erase, 1)), "06");
    EXPECT_EQ(SimHex(link.Answer(FpgaRecord(0x1701, 0x33), 1)), "06");
    EXPECT_TRUE(sim.Log().TakeErrors().empty());
    EXPECT_EQ(sim.FpgaFlash(0x1700, 512), SimLengthframedJoin({SimBytes(256, 0xFF), SimBytes(256, 0x33)}));

    // Both pages are acknowledged although neither is taken: 0x1601 = 5633 is in sector 0x16,
    // which was not erased, and 0x1701 already holds data. The errors tell them apart, and the
    // first content 33 is kept.
    EXPECT_EQ(SimHex(link.Answer(FpgaRecord(0x1601, 0x44), 1)), "06");
    EXPECT_EQ(SimHex(link.Answer(FpgaRecord(0x1701, 0x55), 1)), "06");
    EXPECT_EQ(sim.Log().TakeErrors(), (std::vector<std::string>{"an FPGA page 5633 in a sector not erased",
                                                                "an FPGA page written twice since its sector was erased"}));
    EXPECT_EQ(sim.FpgaFlash(0x1700, 512), SimLengthframedJoin({SimBytes(256, 0xFF), SimBytes(256, 0x33)}));
    EXPECT_EQ(sim.FpgaErasedSectors(), SimBytes{0x17});
    EXPECT_EQ(sim.FpgaFlashLength(0x1700), 512u);
    // The length runs from the page asked for to the end of the last page written: from 0x1600
    // that is 258 pages, 66048 bytes, gap included. A start beyond the last written page gives 0.
    EXPECT_EQ(sim.FpgaFlashLength(0x1600), (0x1701u - 0x1600u + 1u) * 256u);
    EXPECT_EQ(sim.FpgaFlashLength(0x1702), 0u);
}

TEST(LfBoot, LanguageAreaStartsAnewWithEachStartRecord) {
    CSimLengthFramed sim(CSimLfIdentity(80));
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    const auto record = [](DWORD number, BYTE fill) {
        return SimLengthframedJoin({Text("Q"), SimBytes{static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), 0, 0},
                     SimBytes(256, fill), SimLengthframedHex("FF")});
    };
    EXPECT_EQ(SimHex(link.Answer(record(1, 0x11), 1)), "06");  // before any start: kept nowhere
    EXPECT_TRUE(sim.LanguageArea().empty());
    // Number 0x4123 starts a new area and carries no page itself. The pages after it may come out
    // of order, as 1 before 0 shows.
    EXPECT_EQ(SimHex(link.Answer(record(0x4123, 0), 1)), "06");
    EXPECT_EQ(SimHex(link.Answer(record(1, 0x22), 1)), "06");
    EXPECT_EQ(SimHex(link.Answer(record(0, 0x33), 1)), "06");
    EXPECT_EQ(sim.LanguageArea(), SimLengthframedJoin({SimBytes(256, 0x33), SimBytes(256, 0x22)}));
    // The second start discards both earlier pages. With page 1 sent alone, page 0 reads as FF and
    // not as the old 33, and its absence is logged as an error.
    EXPECT_EQ(SimHex(link.Answer(record(0x4123, 0), 1)), "06");
    EXPECT_EQ(SimHex(link.Answer(record(1, 0x44), 1)), "06");
    EXPECT_EQ(sim.LanguageArea(), SimLengthframedJoin({SimBytes(256, 0xFF), SimBytes(256, 0x44)}));
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"language page 0 never came"});
}

TEST(LfBoot, ScriptedAnswersGoToTheRecordsAsTheyArriveAndOnlyAnAckKeepsOne) {
    CSimLengthFramed sim(CSimLfIdentity(59));
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    // The keys are arrival numbers from 0. Arrival 0 is refused, 1 meets silence, and 2 gets 06
    // twice, which does not count as an acknowledgement, so none of the three is kept. Arrival 3
    // is not listed and is handled normally.
    sim.AnswerBootRecordsAt({{0, SimLengthframedHex("15")}, {1, std::nullopt}, {2, SimLengthframedHex("06 06")}});
    std::vector<size_t> arrivals;
    sim.OnBootRecord([&arrivals](size_t arrival) { arrivals.push_back(arrival); });
    const SimBytes record = FpgaRecord(7, 1);
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "15");
    EXPECT_TRUE(link.Exchange(record, 0).empty());
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "06 06");
    EXPECT_TRUE(sim.BootRecords().empty());
    EXPECT_EQ(SimHex(link.Answer(record, 0)), "06");
    EXPECT_EQ(sim.BootRecords(), std::vector<SimBytes>{record});
    EXPECT_EQ(arrivals, (std::vector<size_t>{0, 1, 2, 3})) << "each told, answered or not";
}

TEST(LfBoot, LeavingBootModeFramesAreAnsweredAgain) {
    CSimLengthFramed sim;
    LfLink link(SimSerialFace::Backend, sim);
    sim.SetBootMode(true);
    EXPECT_EQ(link.Answer(SimLengthframedHex("3F"), 0).size(), 19u);
    // 'Q' opens a record that stays two bytes long. The wait for three bytes, the earlier 3F
    // included, makes sure that both are in before the mode changes.
    link.Write(SimLengthframedHex("51 00"));
    ASSERT_TRUE(sim.Log().WaitForReceivedBytes(3));
    // The unfinished bytes are dropped with an error; if they stayed, they would stand before the
    // next frame as stray bytes.
    sim.SetBootMode(false);
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"the mode changed with 2 bytes not taken"});
    EXPECT_EQ(SimHex(link.Answer(SimLengthframedHex("72 00 01 73"), 0)), "08 00 02 00 7B");
}

// ---- the family's tables and the store --------------------------------------------------------------

TEST(LfTables, IdentityFollowsTheModelCode) {
    // Codes 89 and 44 represent two groups that differ in capture kind and erase time, 80 s
    // against 30 s. A code outside the family gives an empty reply text.
    const CSimLfIdentity vy(89);
    EXPECT_EQ(vy.identifyReply, "VYNEK2");
    EXPECT_EQ(vy.captureKind, 2);
    EXPECT_EQ(vy.eraseMs, 80000u);
    const CSimLfIdentity older(44);
    EXPECT_EQ(older.identifyReply, "UXELSOVRA");
    EXPECT_EQ(older.captureKind, 1);
    EXPECT_EQ(older.eraseMs, 30000u);
    EXPECT_EQ(CSimLfIdentity(1001).identifyReply, "JVR2");
    EXPECT_EQ(SimLfBannerLength(1001), 19u);
    EXPECT_EQ(SimLfBannerLength(55), 26u);
    EXPECT_EQ(SimLfIdentifyReply(38), "") << "not of this family";
}

TEST(LfTables, FrameAndAnswerBuilders) {
    // The count is the sub-command plus its three arguments, 4; an empty payload still gets a full
    // three-byte header.
    EXPECT_EQ(SimHex(LfFrame(0x7D, {2, 9, ','})), "72 00 04 7D 02 09 2C");
    EXPECT_EQ(SimHex(LfAnswerFrame({})), "08 00 00");
    EXPECT_EQ(LfImageLength(SimLengthframedHex("02 07 1C 01")), 300u);
}

TEST(LfItemStore, DirectoryBytesStayWithTheFileWhenItIsReplaced) {
    CSimItemStore store;
    store.Put({4, 1}, {1}, {2, 7});
    // Without a third argument a replacement keeps the directory bytes, while an explicit empty
    // list clears them. A key that is not stored gives an empty result.
    store.Put({4, 1}, {9});
    EXPECT_EQ(store.Get({4, 1}), SimBytes{9});
    EXPECT_EQ(store.DirectoryBytes({4, 1}), (SimBytes{2, 7}));
    store.Put({4, 1}, {9}, {});
    EXPECT_TRUE(store.DirectoryBytes({4, 1}).empty());
    EXPECT_TRUE(store.DirectoryBytes({5, 5}).empty());
}

}  // namespace
