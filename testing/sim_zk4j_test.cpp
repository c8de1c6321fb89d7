// The simulated ZK4J instrument and the control-byte framing under it, reached through the
// program's serial port over a pseudo-terminal and over the fake serial backend. Expected
// answers are written out by hand.
#include "testing/sim_zk4j.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "testing/sim_serial_link.h"

namespace {

// Lets the cases below spell frames and answers as hex text, so an expectation reads like the
// bytes on the line.
SimBytes SimZk4jHex(const char* text) { return SimFromHex(text); }

// ---- answers --------------------------------------------------------------------------------

struct SimZk4jAnswerCase {
    const char* name;
    // Runs on the fresh instrument before the frame is sent. The test calls it without a null
    // check, so a case that needs no state names SimZk4jNoSetup.
    void (*setup)(CSimZk4j& sim);
    const char* frame;
    const char* answer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const SimZk4jAnswerCase& c, std::ostream* os) { *os << c.name; }

void SimZk4jNoSetup(CSimZk4j&) {}

// 09 00 goes in ahead of 08 01, so the Directory case can tell the stored order from a sorted one.
// The image of each item is just its two key bytes.
void FourItems(CSimZk4j& sim) {
    for (const char* key : {"01 05", "02 03", "09 00", "08 01"}) {
        const SimBytes k = SimZk4jHex(key);
        sim.Items().Put({k[0], k[1]}, k);
    }
}

// The image does not begin with its key 03 02: Put takes the key separately, and only the 0x81
// command reads it out of the image.
void SimZk4jTwoByteItem(CSimZk4j& sim) { sim.Items().Put({3, 2}, SimZk4jHex("AA BB")); }

// The address is split over bytes 2 to 4 of the 'i' frame as 01 23 45; the ReadMemoryByte case
// asks for 01 23 46 and so gets the second byte, BB.
void SimZk4jMemory(CSimZk4j& sim) { sim.SetMemory(0x012345, SimZk4jHex("AA BB CC")); }

// Rows count from 1 and columns from 0, so "02 01 01" means logger 2, first row, second cell:
// RADIO. The rows differ in length, and a row 3 that does not exist is answered as twelve zeros.
void SimZk4jLogger(CSimZk4j& sim) { sim.SetLoggerCells(2, {{"1", "RADIO"}, {"2", "AN.TV", "21"}}); }

void Zk8j(CSimZk4j& sim) { sim.SetIdentity(Zk4jIdentityOf(9)); }

// An answer to a six-byte frame opens with 08, four 06 (one per frame byte after the second) and
// 13, and 11 closes the data. Worked values: version 503 is 01 F7, serial number 1234 is 04 D2. A
// missing item still carries its count, 00 00, while an empty directory has nothing between 13 and
// 11. The text of 0x8F follows the 11.
const SimZk4jAnswerCase kSimZk4jAnswerCases[] = {
    {"Identify", SimZk4jNoSetup, "72 72 00 00 00 00", "08 06 06 06 06 13 5A 4B 34 11"},
    {"IdentifyZk8j", Zk8j, "72 72 00 00 00 00", "08 06 06 06 06 13 5A 4B 38 4A 11"},
    {"Version", SimZk4jNoSetup, "72 73 00 00 00 00", "08 06 06 06 06 13 01 F7 11"},
    {"Revision", SimZk4jNoSetup, "72 74 00 00 00 00", "08 06 06 06 06 13 01 02 11"},
    {"SerialNumberExact", SimZk4jNoSetup, "72 65 00 00 00 00", "08 06 06 06 06 13 04 D2 11"},
    {"LongParameter", SimZk4jNoSetup, "72 7E 00 00 00 00", "08 06 06 06 06 13 01 02 03 04 11"},
    {"Ready", SimZk4jNoSetup, "72 67 00 00 00 00", "08 06 06 06 06 13 11"},
    {"Key", SimZk4jNoSetup, "72 6E 01 00 00 00", "08 06 06 06 06 13 11"},
    {"Directory", FourItems, "72 7B 00 00 00 00", "08 06 06 06 06 13 01 05 02 03 09 00 08 01 11"},
    {"EmptyDirectory", SimZk4jNoSetup, "72 7B 00 00 00 00", "08 06 06 06 06 13 11"},
    {"ItemCounted", SimZk4jTwoByteItem, "72 7C 03 02 00 00", "08 06 06 06 06 13 00 02 AA BB 11"},
    {"MissingItemIsEmpty", SimZk4jNoSetup, "72 7C 03 02 00 00", "08 06 06 06 06 13 00 00 11"},
    {"EraseItem", SimZk4jTwoByteItem, "72 7D 03 02 2C 00", "08 06 06 06 06 13 11"},
    {"Cell", SimZk4jLogger, "72 85 02 01 01 00", "08 06 06 06 06 13 52 41 44 49 4F 00 00 00 00 00 00 00 11"},
    {"CellBeyondTheRows", SimZk4jLogger, "72 85 02 03 01 00", "08 06 06 06 06 13 00 00 00 00 00 00 00 00 00 00 00 00 11"},
    {"ReadMemory", SimZk4jMemory, "72 69 01 23 45 03", "08 06 06 06 06 13 AA BB CC 11"},
    {"ReadMemoryByte", SimZk4jMemory, "72 69 01 23 46 00", "08 06 06 06 06 13 BB 11"},
    {"DataBlockEchoesItsLength", SimZk4jNoSetup, "72 8F 03 41 42 43", "08 06 06 06 06 13 03 11 41 42 43"},
};

class SimZk4jAnswerTest : public ::testing::TestWithParam<std::tuple<SimSerialFace, SimZk4jAnswerCase>> {};

// Every combination of face and case gets its own instrument, so nothing stored by one setup
// reaches another case.
TEST_P(SimZk4jAnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimZk4j sim;
    c.setup(sim);
    ExpectSimAnswer(sim, face, SimZk4jHex(c.frame), SimZk4jHex(c.answer));
}

// The generated names carry the case name, which therefore must be unique in the table and made of
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(BothFaces, SimZk4jAnswerTest, SimOnBothFaces(kSimZk4jAnswerCases), SimFaceCaseName());

TEST(SimZk4j, ScreenIsExactly41078Bytes) {
    CSimZk4jIdentity identity;
    // 251 does not divide 256 or any other power of two, so a lost or doubled block of such a size
    // shifts the pattern and shows. The values 0x11 and 0x13 also occur in the data, which means
    // the answer has to be taken by its size and not up to the first end byte.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i % 251);
    CSimZk4j sim(identity);
    CSimSerialLink link(SimSerialFace::Pty, sim);
    const SimBytes expected = SimJoin({SimZk4jHex("08 06 06 06 06 13"), identity.screen, SimZk4jHex("11")});
    // The size asked for is 6 framing bytes, 41078 of screen and the end byte: 41085.
    EXPECT_EQ(link.Answer(SimZk4jHex("72 86 01 00 00 00"), expected.size()), expected);
}

TEST(SimZk4j, IdentityOfEachModelOfTheLine) {
    const std::pair<int, const char*> replies[] = {{6, "ZK4"},   {9, "ZK8J"},   {8, "ZK7J"},   {16, "ZK8R"},
                                                   {17, "ZV31"}, {29, "ZV31J"}, {14, "ZV35J"}, {15, "ZV35K"}};
    // The code is streamed into the message because the loop would otherwise not tell which model
    // failed.
    for (const auto& [code, reply] : replies) EXPECT_EQ(Zk4jIdentityOf(code).identifyReply, reply) << code;
}

// ---- state ------------------------------------------------------------------------------------

TEST(SimZk4j, StagedBytesAreCommittedUnderTheirFirstTwoBytesAndListed) {
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // 02 07 does double duty: it is the start of the image and the key the item is stored under.
    const SimBytes image = SimZk4jHex("02 07 41 42");
    // One frame stages one byte: for i = 2 it is 72 80 00 02 2C 41. The index is a BYTE because a
    // wider type would be a narrowing conversion inside the braces, and it fits the low offset
    // byte only while the image stays under 256 bytes.
    for (BYTE i = 0; i < image.size(); ++i)
        EXPECT_EQ(SimHex(link.Answer({0x72, 0x80, 0x00, i, 0x2C, image[i]}, 0)), "08 06 06 06 06 13 11");
    // The commit frame names no item; the key can come only from the staged image.
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 81 00 00 00 00"), 0)), "08 06 06 06 06 13 11");
    EXPECT_EQ(sim.Items().Get({2, 7}), image);
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 7B 00 00 00 00"), 0)), "08 06 06 06 06 13 02 07 11");
    // The count 00 04 covers the whole image, its two key bytes included.
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 7C 02 07 00 00"), 0)), "08 06 06 06 06 13 00 04 02 07 41 42 11");
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 7D 02 07 2C 00"), 0)), "08 06 06 06 06 13 11");
    EXPECT_EQ(sim.Items().Size(), 0u);
}

TEST(SimZk4j, FramesAreCutByTheAnnouncedLengthHoweverWritesJoinThem) {
    // A memory write of five bytes: the announcement, the 11-byte frame and 11 bytes announcing 6
    // again, in one write to the pseudo-terminal. Each answer has one 06 per frame byte after
    // the second.
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Pty, sim);
    // 0x0B announces 11 bytes: six up to the comma, then five of data. The announcement itself
    // still has the old length, 6, and so gets four 06.
    const SimBytes announce = SimZk4jHex("72 60 0B 00 00 00");
    const SimBytes data = SimZk4jHex("72 6A 01 23 45 2C AA BB CC DD EE");
    // The way back to 6 must be sent in the length still in force, so it is padded to 11 bytes and
    // gets nine 06.
    const SimBytes back = SimZk4jHex("72 60 06 00 00 00 00 00 00 00 00");
    const SimBytes expected = SimZk4jHex("08 06 06 06 06 13 11"
                                  " 08 06 06 06 06 06 06 06 06 06 13 00 05 11"
                                  " 08 06 06 06 06 06 06 06 06 06 13 11");
    EXPECT_EQ(SimHex(link.Answer(SimJoin({announce, data, back}), expected.size())), SimHex(expected));
    // The answers alone could hide a wrong cut, so the logged frames are compared too.
    EXPECT_EQ(sim.Log().Frames(), (std::vector<SimBytes>{announce, data, back}));
    EXPECT_EQ(SimHex(sim.Memory(0x012345, 5)), "AA BB CC DD EE");
    EXPECT_EQ(sim.FrameLength(), 6u);
}

TEST(SimZk4j, CommandsThatChangeNothingAreLogged) {
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // The two 'n' frames stand apart, with other commands between them, to show that the keys are
    // gathered in order of arrival.
    for (const char* frame : {"72 6E 0E 00 00 00", "72 61 5D C0 00 00", "72 64 F0 00 00 00", "72 8B 00 00 00 00",
                              "72 8E 00 00 00 00", "72 83 07 00 00 00", "72 6E 01 00 00 00"})
        link.Answer(SimZk4jHex(frame), 0);
    EXPECT_EQ(SimHex(sim.Keys()), "0E 01");
    // Bytes 5D C0 are joined with the high byte first.
    EXPECT_EQ(sim.Frequencies(), std::vector<WORD>{0x5DC0});
    EXPECT_EQ(SimHex(sim.DCommands()), "F0");
    EXPECT_EQ(SimHex(sim.FlashOperations()), "07");
    EXPECT_EQ(sim.Commands8B(), 1);
    EXPECT_EQ(sim.Commands8E(), 1);
}

TEST(SimZk4j, WriteEndingInsideAFrameAndUnknownCommandsAreErrors) {
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // Seven bytes: one whole frame, which is answered as usual, and the first byte of another.
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 67 00 00 00 00 72"), 0)), "08 06 06 06 06 13 11");
    // TakeErrors has to empty the log as well, or the next comparison would still find this error
    // in front of its own.
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a write ended 1 bytes into a frame of 6"});
    EXPECT_TRUE(link.Exchange(SimZk4jHex("72 3F 00 00 00 00"), 0).empty());
    // This also proves that the stray 72 was dropped: kept, it would have made the next frame
    // begin 72 72, the identify command.
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"no command 3F"});
    // 52 is a capital 'R'; the command byte 67 behind it would be a known one.
    EXPECT_TRUE(link.Exchange(SimZk4jHex("52 67 00 00 00 00"), 0).empty());
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a frame that does not begin with 'r'"});
}

// ---- faults -----------------------------------------------------------------------------------

struct SimZk4jFaultCase {
    const char* name;
    // Called once, before the first of the two frames; it may also store what the frame asks for.
    void (*fault)(CSimZk4j& sim);
    const char* frame;
    const char* faulty;  // the answer with the fault, as the fake backend hands it out
    const char* next;    // the same frame once more: the fault is over
};

void PrintTo(const SimZk4jFaultCase& c, std::ostream* os) { *os << c.name; }

// Each fault touches a different place of the answer: the marker-first one drops the 08 and the 06
// bytes together, the broken acknowledgement puts 15 in place of the first 06. In the stray-bytes
// case byte 2 is 1, so only 41 counts as text and the padding zeros are not sent back.
const SimZk4jFaultCase kSimZk4jFaultCases[] = {
    {"Silence", [](CSimZk4j& s) { s.SilenceNext(1); }, "72 67 00 00 00 00", "", "08 06 06 06 06 13 11"},
    {"LostStartByte", [](CSimZk4j& s) { s.LoseStartByteNext(); }, "72 67 00 00 00 00", "06 06 06 06 13 11",
     "08 06 06 06 06 13 11"},
    {"MarkerFirst", [](CSimZk4j& s) { s.MarkerFirstNext(); }, "72 74 00 00 00 00", "13 01 02 11",
     "08 06 06 06 06 13 01 02 11"},
    {"BrokenAcknowledgement", [](CSimZk4j& s) { s.BreakAcknowledgementNext(); }, "72 67 00 00 00 00",
     "08 15 06 06 06 13 11", "08 06 06 06 06 13 11"},
    {"NoEndByte", [](CSimZk4j& s) { s.DropEndByteNext(); }, "72 65 00 00 00 00", "08 06 06 06 06 13 04 D2",
     "08 06 06 06 06 13 04 D2 11"},
    {"StrayBytesBeforeAnEcho", [](CSimZk4j& s) { s.StrayBeforeEchoNext(SimZk4jHex("55 AA 55")); }, "72 8F 01 41 00 00",
     "55 AA 55 08 06 06 06 06 13 01 11 41", "08 06 06 06 06 13 01 11 41"},
    {"FailedRead",
     [](CSimZk4j& s) {
         // The item has to exist, or the empty answer would prove nothing; the second read shows
         // that the fault did not remove it.
         s.Items().Put({3, 2}, SimZk4jHex("AA BB"));
         s.FailReadsNext(1);
     },
     "72 7C 03 02 00 00", "08 06 06 06 06 13 00 00 11", "08 06 06 06 06 13 00 02 AA BB 11"},
};

class SimZk4jFaultTest : public ::testing::TestWithParam<SimZk4jFaultCase> {};

// The same instrument and link serve both frames, so a fault that does not use itself up fails on
// the second.
TEST_P(SimZk4jFaultTest, ShapesTheNextAnswerOnly) {
    const SimZk4jFaultCase& c = GetParam();
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    c.fault(sim);
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex(c.frame), 0)), c.faulty);
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex(c.frame), 0)), c.next);
}

// GoogleTest wants the name as a std::string, hence the conversion from the pointer.
INSTANTIATE_TEST_SUITE_P(OnTheFakeBackend, SimZk4jFaultTest, ::testing::ValuesIn(kSimZk4jFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer to the command's next frame waits until released, whatever comes between; it then
// comes alone, answering no frame, on the pseudo-terminal as the program meets it.
TEST(SimZk4j, HeldAnswerComesWhenReleased) {
    for (const SimSerialFace face : {SimSerialFace::Backend, SimSerialFace::Pty}) {
        CSimZk4j sim;
        CSimSerialLink link(face, sim);
        EXPECT_FALSE(sim.ReleaseHeldAnswer()) << "nothing held";
        // 0x65 is 'e', the serial number, so the 'g' frame that follows must pass unhindered.
        sim.HoldAnswerTo(0x65);
        EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 67 00 00 00 00"), 7)), "08 06 06 06 06 13 11") << "another command";
        // Written without waiting, since no answer is due until the release.
        link.Write(SimZk4jHex("72 65 00 00 00 00"));
        EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 67 00 00 00 00"), 7)), "08 06 06 06 06 13 11") << "the held one waits";
        EXPECT_TRUE(sim.ReleaseHeldAnswer());
        SimBytes released;
        // The bytes may arrive in several chunks, so they are joined before the comparison. Nine
        // are expected: 08, four 06, 13, two of data and 11.
        for (const SimBytes& chunk : link.Take(9)) released.insert(released.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(SimHex(released), "08 06 06 06 06 13 04 D2 11");
        EXPECT_FALSE(sim.ReleaseHeldAnswer()) << "released once";
        EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 65 00 00 00 00"), 9)), "08 06 06 06 06 13 04 D2 11") << "held once";
    }
}

TEST(SimZk4j, FailedReadsLastForTheReadsAsked) {
    CSimZk4j sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    sim.Items().Put({1, 5}, SimZk4jHex("01 05"));
    // The count belongs to the reads, not to the item: four come back empty and the fifth finds
    // the item intact.
    sim.FailReadsNext(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 7C 01 05 00 00"), 0)), "08 06 06 06 06 13 00 00 11");
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("72 7C 01 05 00 00"), 0)), "08 06 06 06 06 13 00 02 01 05 11");
}

// No instrument is involved: the builders get the frame length as an argument. Length 6 gives four
// 06, length 8 gives six.
TEST(SimControlByte, ScriptedAnswersAreBuiltWithTheFramingOfTheirFrame) {
    EXPECT_EQ(SimHex(CbAnswer(6, {.shape = CbAnswerShape::Counted, .data = SimZk4jHex("22")})),
              "08 06 06 06 06 13 00 01 22 11");
    EXPECT_EQ(SimHex(CbAnswer(8, {.shape = CbAnswerShape::WordStream, .data = SimZk4jHex("01 02")})),
              "08 06 06 06 06 06 06 13 01 02 11");
    // 0x46 is 70, the length announced; the frame around it is zero-filled to the 6 still in
    // force. Going back to 6 from there takes a frame of 70.
    EXPECT_EQ(SimHex(CbFrame(0x60, {0x46}, 6)), "72 60 46 00 00 00");
    EXPECT_EQ(CbFrame(0x60, {0x06}, 70).size(), 70u);
}

}  // namespace

// ---- the NID board and the restarted firmware ---------------------------------------------------

namespace {

std::string SimZk4jText(const SimBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
SimBytes SimZk4jBytes(const std::string& text) { return SimBytes(text.begin(), text.end()); }

}  // namespace

// Each text is echoed, then answered; records are judged by their checksum and count.
TEST(SimNidBoard, AnswersCommandsAndRecordsAsItsBootLoader) {
    CSimNidBoard board(1, 9);
    // The new version is given in advance but must stay out of sight until the last record of the
    // test.
    board.SetVersionAfterUpgrade(1, 10);
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes("VER\r"))), "VER\r01.09");
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes("d\r"))), "d\r\r\n");
    // The checksum is right: the bytes before it add up to 0x204, and 04 + FC is 0 in the low
    // byte. The refusal therefore comes from the memory not being erased, and the same record
    // passes below.
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":050000040000FBFF01FC"))), ":050000040000FBFF01FCX\r\n") << "not blank yet";
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":0100000307F5"))), ":0100000307F5.\r\n");
    EXPECT_TRUE(board.Erased());
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":050000040000FBFF01FC"))), ":050000040000FBFF01FC.\r\n");
    // 02 + 10 + 12 + 34 is 0x58, so the checksum must be A8, as in the record accepted further
    // down.
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":0200100012345A"))), ":0200100012345AX\r\n") << "wrong checksum";
    // A count of 3 uses up 12 34 56 as data and leaves no checksum.
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":03001000123456"))), ":03001000123456X\r\n") << "count beyond the data";
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":020010001234A8"))), ":020010001234A8.\r\n");
    // One byte is read on either side of the two written, to show that the record landed at 0x10
    // and that the refused three-byte one left nothing at 0x12.
    EXPECT_EQ(SimHex(board.Memory(0x0F, 4)), "FF 12 34 FF");
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes("VER\r"))), "VER\r01.09") << "the old one runs until the boot status reset";
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes(":03000003060000F4"))), ":03000003060000F4.\r\n");
    EXPECT_EQ(SimZk4jText(board.Take(SimZk4jBytes("VER\r"))), "VER\r01.10");
}

// After the meter's kernel, its firmware: a lone 'X' is acknowledged, 0x83 7 and 8 erase the
// external flash, and 0x8F hands its text to the board.
TEST(SimZk4j, TheRestartedFirmwareTakesTheKernelEndTheEraseAndTheNidBoard) {
    CSimZk4j sim;
    // 0x100 bytes inside the window, so the erase has something to wipe.
    sim.SetMemory(kZk4jExternalWindow + 0x100, SimZk4jHex("12 34"));
    sim.FitNidBoard(CSimNidBoard(1, 9));
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // A single byte is no frame, so the answer is a bare 06 without 08, 13 or 11.
    EXPECT_EQ(SimHex(link.Answer(SimZk4jHex("58"), 1)), "06");
    link.Answer(SimZk4jHex("72 83 07 00 00 00"), 7);
    EXPECT_EQ(SimHex(sim.Memory(kZk4jExternalWindow + 0x100, 2)), "12 34") << "op 7 alone erases nothing";
    link.Answer(SimZk4jHex("72 83 08 00 00 00"), 7);
    EXPECT_EQ(SimHex(sim.Memory(kZk4jExternalWindow + 0x100, 2)), "FF FF");
    // Memory that was not written reads 0, so FF here would mean that the erase started a byte too
    // early.
    EXPECT_EQ(SimHex(sim.Memory(kZk4jExternalWindow - 1, 1)), "00") << "outside the window";
    // The text frame has 7 bytes: 72, 8F, the count 4 and "VER" with its carriage return.
    link.Answer(SimZk4jHex("72 60 07 00 00 00"), 7);
    // 18 bytes: nine of framing and echo, with five 06 for the longer frame, then the board's nine
    // characters.
    const SimBytes answer = link.Answer(SimZk4jHex("72 8F 04 56 45 52 0D"), 18);
    EXPECT_EQ(SimHex(SimBytes(answer.begin(), answer.begin() + 9)), "08 06 06 06 06 06 13 04 11");
    EXPECT_EQ(SimZk4jText(SimBytes(answer.begin() + 9, answer.end())), "VER\r01.09");
    // The board keeps the text without its carriage return.
    EXPECT_EQ(sim.NidBoard()->Texts(), std::vector<std::string>{"VER"});
}
