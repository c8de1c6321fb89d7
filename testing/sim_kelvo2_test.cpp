// The simulated KELVO2 family and KELVO4 instruments, reached through the program's serial port
// over a pseudo-terminal and over the fake serial backend. Expected answers are written out by
// hand.
#include "testing/sim_kelvo2.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

SimBytes SimKelvo2Hex(const char* text) { return SimFromHex(text); }

// ---- answers ----------------------------------------------------------------------------------

struct SimKelvo2AnswerCase {
    const char* name;
    // Runs on a fresh simulation before the frame is sent. The test calls it without a null check,
    // so a case that needs no setup names SimKelvo2NoSetup.
    void (*setup)(CSimKelvo2& sim);
    // Frame and answer are hex bytes. A six-byte frame is 72, the command and four parameter
    // bytes; its answer is 08, four times 06, then 13, the data and 11. The number of 06 bytes is
    // the frame length less two, so the eight-byte frames further down get six.
    const char* frame;
    const char* answer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SimKelvo2AnswerCase& c, std::ostream* os) { *os << c.name; }

void SimKelvo2NoSetup(CSimKelvo2&) {}

void Kelvo3(CSimKelvo2& sim) { sim.SetIdentity(Kelvo2IdentityOf(12)); }

void Kelvo6(CSimKelvo2& sim) { sim.SetIdentity(Kelvo2IdentityOf(25)); }

// This model identifies itself on command 72 and not on 6B, so its rows use another frame than
// those of the other models.
void Kelvo4(CSimKelvo2& sim) { sim.SetIdentity(Kelvo2IdentityOf(13)); }

// Model 12 normally replies TRV6293. A different extendedReply shows that the first parameter
// picks the text: 0D (13) gets the nine characters ending in RT, 00 still gets the seven of
// identifyReply.
void ExtendedReply(CSimKelvo2& sim) {
    CSimKelvo2Identity identity = Kelvo2IdentityOf(12);
    identity.extendedReply = "TRV6293RT";
    sim.SetIdentity(identity);
}

// The bytes lie at 1234, 1235 and 1236 hex. The block read takes three from 1234; the single read
// at 1235 gets BB, the middle one.
void Memory(CSimKelvo2& sim) { sim.SetMemory(0x1234, SimKelvo2Hex("AA BB CC")); }

void Items(CSimKelvo2& sim) {
    // The directory answer is otherwise held back for a time, and these cases move no virtual
    // clock.
    sim.SetDirectoryDelay(0);
    // The higher key is stored first, and the directory case expects 01 05 before 00 02: the
    // listing keeps the order of storing and is not sorted. An item read puts a two-byte count
    // before the data, 00 04 for this one.
    sim.Items().Put({1, 5}, SimKelvo2Hex("01 05 00 01"));
    sim.Items().Put({0, 2}, SimKelvo2Hex("AA"));
}

// The address goes out as three bytes, high byte first: 01 02 03. File 5 is left without one, and
// its answer carries no data.
void FileAddress(CSimKelvo2& sim) { sim.SetFileAddress(4, 0x010203); }

// The numbers 2, 7 and 5 are the frame's parameters 02 07 05. The text comes back in a field of
// ten bytes, here the seven letters of Disable and three zeros.
void PointField(CSimKelvo2& sim) { sim.SetPointField(2, 7, 5, "Disable"); }

const SimKelvo2AnswerCase kSimKelvo2AnswerCases[] = {
    {"IdentifyKelvo2", SimKelvo2NoSetup, "72 6B 00 00 00 00", "08 06 06 06 06 13 4B 4F 36 32 39 32 11"},
    {"IdentifyKelvo3", Kelvo3, "72 6B 00 00 00 00", "08 06 06 06 06 13 54 52 56 36 32 39 33 11"},
    {"IdentifyKelvo6", Kelvo6, "72 6B 0D 00 00 00", "08 06 06 06 06 13 54 52 56 36 32 39 33 52 54 11"},
    {"IdentifyWithParameter13HasItsOwnReply", ExtendedReply, "72 6B 0D 00 00 00",
     "08 06 06 06 06 13 54 52 56 36 32 39 33 52 54 11"},
    {"IdentifyWithParameter0KeepsTheFirstReply", ExtendedReply, "72 6B 00 00 00 00",
     "08 06 06 06 06 13 54 52 56 36 32 39 33 11"},
    {"SerialNumberWordStream", SimKelvo2NoSetup, "72 65 00 00 00 00", "08 06 06 06 06 13 04 D2 11"},
    {"Kelvo6SerialNumberHasFourBytes", Kelvo6, "72 65 00 00 00 00", "08 06 06 06 06 13 00 00 04 D2 11"},
    {"Version", SimKelvo2NoSetup, "72 83 00 00 00 00", "08 06 06 06 06 13 01 2C 11"},
    {"LongParameter", SimKelvo2NoSetup, "72 7E 00 00 00 00", "08 06 06 06 06 13 01 02 03 04 11"},
    {"FileAddress", FileAddress, "72 88 04 00 00 00", "08 06 06 06 06 13 01 02 03 11"},
    {"FileWithoutAnAddress", FileAddress, "72 88 05 00 00 00", "08 06 06 06 06 13 11"},
    {"FrameLength", SimKelvo2NoSetup, "72 84 06 00 00 00", "08 06 06 06 06 13 11"},
    {"Ready", SimKelvo2NoSetup, "72 67 00 00 00 00", "08 06 06 06 06 13 11"},
    {"Key", SimKelvo2NoSetup, "72 6E 17 00 00 00", "08 06 06 06 06 13 11"},
    {"ReadMemory", Memory, "72 7F 12 34 00 03", "08 06 06 06 06 13 AA BB CC 11"},
    {"ReadByte", Memory, "72 69 12 35 00 00", "08 06 06 06 06 13 BB 11"},
    {"Directory", Items, "72 7B 00 00 00 00", "08 06 06 06 06 13 01 05 00 02 11"},
    {"ItemCounted", Items, "72 7C 01 05 00 00", "08 06 06 06 06 13 00 04 01 05 00 01 11"},
    {"MissingItemIsEmpty", SimKelvo2NoSetup, "72 7C 01 05 00 00", "08 06 06 06 06 13 00 00 11"},
    {"EraseItem", Items, "72 7D 01 05 2C 00", "08 06 06 06 06 13 11"},
    {"PointField", PointField, "72 82 02 07 05 00", "08 06 06 06 06 13 44 69 73 61 62 6C 65 00 00 00 11"},
    {"Kelvo4Identify", Kelvo4, "72 72 00 00 00 00", "08 06 06 06 06 13 54 52 56 11"},
    {"Kelvo4SerialNumber", Kelvo4, "72 65 00 00 00 00", "08 06 06 06 06 13 04 D2 11"},
};

// The face is part of the parameter, so a failure tells whether the case broke on the
// pseudo-terminal, on the fake backend or on both.
class SimKelvo2AnswerTest : public ::testing::TestWithParam<std::tuple<SimSerialFace, SimKelvo2AnswerCase>> {};

TEST_P(SimKelvo2AnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimKelvo2 sim;
    c.setup(sim);
    ExpectSimAnswer(sim, face, SimKelvo2Hex(c.frame), SimKelvo2Hex(c.answer));
}

INSTANTIATE_TEST_SUITE_P(BothFaces, SimKelvo2AnswerTest, SimOnBothFaces(kSimKelvo2AnswerCases), SimFaceCaseName());

TEST(SimKelvo2, ScreenIsExactly2048Bytes) {
    CSimKelvo2Identity identity;
    // The pattern repeats every 251 bytes and so does not line up with blocks of 256: byte 0 holds
    // 0 but byte 256 holds 5. A block sent twice or left out therefore shows.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i % 251);
    CSimKelvo2 sim(identity);
    CSimSerialLink link(SimSerialFace::Pty, sim);
    const SimBytes expected = SimJoin({SimKelvo2Hex("08 06 06 06 06 13"), identity.screen, SimKelvo2Hex("11")});
    // A pseudo-terminal may deliver a long answer in pieces, so the expected size is passed here,
    // where the fake backend tests pass 0.
    EXPECT_EQ(link.Answer(SimKelvo2Hex("72 75 00 00 00 00"), expected.size()), expected);
}

// ---- state ------------------------------------------------------------------------------------

TEST(SimKelvo2, FramesAreCutByTheAnnouncedLengthAndMemoryWritesLand) {
    // A memory write of three bytes: the announcement, the 8-byte frame and 8 bytes announcing 6
    // again, in one write to the pseudo-terminal.
    CSimKelvo2 sim;
    CSimSerialLink link(SimSerialFace::Pty, sim);
    const SimBytes announce = SimKelvo2Hex("72 84 08 00 00 00");
    const SimBytes data = SimKelvo2Hex("72 6A 12 34 2C AA BB CC");
    const SimBytes back = SimKelvo2Hex("72 84 06 00 00 00 00 00");
    // The runs of 06 show where each frame was cut. The announcement is still six bytes long and
    // gets four; the write gets six. The last frame announces 6 but is itself still cut at 8,
    // hence its two padding zeros and its six 06 bytes.
    const SimBytes expected = SimKelvo2Hex("08 06 06 06 06 13 11 08 06 06 06 06 06 06 13 11 08 06 06 06 06 06 06 13 11");
    EXPECT_EQ(SimHex(link.Answer(SimJoin({announce, data, back}), expected.size())), SimHex(expected));
    EXPECT_EQ(sim.Log().Frames(), (std::vector<SimBytes>{announce, data, back}));
    EXPECT_EQ(SimHex(sim.Memory(0x1234, 3)), "AA BB CC");
    EXPECT_EQ(sim.FrameLength(), 6u);
}

TEST(SimKelvo2, BlocksBuildTheItemLastErasedAndAnswerTheirCount) {
    CSimKelvo2 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // An old item is stored so that the erase has something to remove, and its 09 must not survive
    // in the rebuilt item.
    sim.Items().Put({1, 3}, SimKelvo2Hex("01 03 00 09"));
    EXPECT_EQ(SimHex(link.Answer(SimKelvo2Hex("72 7D 01 03 2C 00"), 0)), "08 06 06 06 06 13 11");
    EXPECT_FALSE(sim.Items().Get({1, 3}));
    link.Answer(SimKelvo2Hex("72 84 08 00 00 00"), 0);
    // The back half comes first, at offset 3, and the front follows at offset 0, so the blocks
    // must be placed by offset and not appended. A block names no item. The answer 00 03 counts
    // its three data bytes.
    EXPECT_EQ(SimHex(link.Answer(SimKelvo2Hex("72 85 00 03 2C 41 42 43"), 0)), "08 06 06 06 06 06 06 13 00 03 11");
    EXPECT_EQ(SimHex(link.Answer(SimKelvo2Hex("72 85 00 00 2C 01 03 00"), 0)), "08 06 06 06 06 06 06 13 00 03 11");
    link.Answer(SimKelvo2Hex("72 84 06 00 00 00 00 00"), 0);
    EXPECT_EQ(sim.Items().Get({1, 3}), SimKelvo2Hex("01 03 00 41 42 43"));
}

TEST(SimKelvo2, BlockBeforeAnyEraseIsAnError) {
    CSimKelvo2 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // A length of 7 leaves two data bytes after the 2C. Their count, 00 02, is answered even
    // though there is no item to put them in.
    link.Answer(SimKelvo2Hex("72 84 07 00 00 00"), 0);
    EXPECT_EQ(SimHex(link.Answer(SimKelvo2Hex("72 85 00 00 2C 41 00"), 0)), "08 06 06 06 06 06 13 00 02 11");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a block write before any erase"});
    link.Answer(SimKelvo2Hex("72 84 06 00 00 00 00"), 0);
}

TEST(SimKelvo2, CommandsThatChangeNothingAreLogged) {
    CSimKelvo2 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    for (const char* frame : {"72 6E 17 00 00 00", "72 64 05 00 00 00", "72 67 00 00 00 00", "72 6E 0E 00 00 00"})
        link.Answer(SimKelvo2Hex(frame), 0);
    // The parameters of the two 6E frames are kept in order of arrival, the one of the 64 frame
    // goes to a list of its own, and the 67 frame is just counted.
    EXPECT_EQ(SimHex(sim.Keys()), "17 0E");
    EXPECT_EQ(SimHex(sim.DCommands()), "05");
    EXPECT_EQ(sim.ReadyQueries(), 1);
}

TEST(SimKelvo2, EachModelSpeaksItsFamilysCommandsOnly) {
    CSimKelvo2 kelvo4(Kelvo2IdentityOf(13));
    CSimSerialLink link4(SimSerialFace::Backend, kelvo4);
    // A command of the other models gets silence, and the log holds the reason. 6B and 72 are each
    // tried on the model that lacks them.
    EXPECT_TRUE(link4.Exchange(SimKelvo2Hex("72 6B 00 00 00 00"), 0).empty());
    EXPECT_EQ(kelvo4.Log().TakeErrors(), std::vector<std::string>{"no command 6B"});

    CSimKelvo2 kelvo3(Kelvo2IdentityOf(12));
    CSimSerialLink link3(SimSerialFace::Backend, kelvo3);
    EXPECT_TRUE(link3.Exchange(SimKelvo2Hex("72 72 00 00 00 00"), 0).empty());
    EXPECT_EQ(kelvo3.Log().TakeErrors(), std::vector<std::string>{"no command 72"});
}

// ---- time, faults and the RTS line --------------------------------------------------------------

class SimKelvo2ClockTest : public ::testing::Test {
protected:
    CVirtualClock m_clock;
    // Members are built in the order of declaration and destroyed in reverse, so this must stay
    // after m_clock, whose address it is given.
    CScopedClock m_useClock{&m_clock};
};

TEST_F(SimKelvo2ClockTest, DirectoryIsAnsweredAfterItsDelay) {
    CSimKelvo2 sim;
    sim.Items().Put({2, 1}, SimKelvo2Hex("02 01"));
    CSimSerialLink link(SimSerialFace::Backend, sim);
    link.Port().ResumeRx();
    EXPECT_TRUE(link.Exchange(SimKelvo2Hex("72 7B 00 00 00 00"), 0).empty());
    // One millisecond before the delay ends the answer must still be pending as one chunk; the
    // next millisecond releases it. The pair of steps pins the delay exactly.
    ASSERT_TRUE(sim.Advance(m_clock, kKelvo2DirectoryDelayMs - 1));
    EXPECT_EQ(sim.PendingChunks(), 1u);
    ASSERT_TRUE(sim.Advance(m_clock, 1));
    EXPECT_EQ(sim.PendingChunks(), 0u);
    EXPECT_EQ(sim.Log().Sent(), std::vector<SimBytes>{SimKelvo2Hex("08 06 06 06 06 13 02 01 11")});
}

TEST_F(SimKelvo2ClockTest, SlowDataComesOneByteAChunk) {
    CSimKelvo2 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    link.Port().ResumeRx();
    // One answer is slowed by 700 ms a byte: the head goes at 0, 01 at 700, 2C at 1400 and the
    // closing 11 at 2100, hence the advance of 2100 below.
    sim.SlowDataNext(1, 700);
    link.Write(SimKelvo2Hex("72 83 00 00 00 00"));
    ASSERT_TRUE(sim.Advance(m_clock, 2100));
    EXPECT_EQ(sim.Log().Sent(),
              (std::vector<SimBytes>{SimKelvo2Hex("08 06 06 06 06 13"), SimKelvo2Hex("01"), SimKelvo2Hex("2C"), SimKelvo2Hex("11")}));
    const std::vector<CSimFrameLog::Entry> sent = sim.Log().Entries(CSimFrameLog::Kind::Sent);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].atMs, 2100u);
    EXPECT_EQ(link.Take(0).size(), 4u) << "each chunk one read";
    // Over: the next answer comes whole.
    EXPECT_EQ(SimHex(link.Answer(SimKelvo2Hex("72 83 00 00 00 00"), 0)), "08 06 06 06 06 13 01 2C 11");
}

TEST_F(SimKelvo2ClockTest, RtsLineIsNotedAtEachFrame) {
    CSimKelvo2 sim(Kelvo2IdentityOf(13));
    CSimSerialLink link(SimSerialFace::Backend, sim);
    sim.WatchLines(link.FakeBackend());
    link.Answer(SimKelvo2Hex("72 72 00 00 00 00"), 0);
    // The virtual times add up from 0: RTS changes at 100 and the second frame arrives at 120.
    // Nothing changed before the first frame, so its lastChange is empty.
    m_clock.Advance(100);
    link.Port().SetRts(TRUE);
    m_clock.Advance(20);
    link.Answer(SimKelvo2Hex("72 65 00 00 00 00"), 0);
    const std::vector<CSimRtsAtFrame> frames = sim.RtsAtFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0].lastChange);
    ASSERT_TRUE(frames[1].lastChange);
    EXPECT_EQ(frames[1].lastChange->change, (CFakeSerialBackend::LineChange{CFakeSerialBackend::Line::Rts, TRUE}));
    EXPECT_EQ(frames[1].lastChange->atMs, 100u);
    EXPECT_EQ(frames[1].frameAtMs, 120u);
}

TEST(SimKelvo2, IdentityOfEachModel) {
    // The columns are model code, identify reply, bytes in the serial number and the KELVO4 flag.
    // With four bytes the number 1234 goes out as 00 00 04 D2, with two as 04 D2.
    const std::tuple<int, const char*, size_t, bool> models[] = {
        {11, "KO6292", 2, false}, {12, "TRV6293", 2, false}, {13, "TRV", 2, true}, {25, "TRV6293RT", 4, false}};
    for (const auto& [code, reply, serialBytes, kelvo4] : models) {
        const CSimKelvo2Identity identity = Kelvo2IdentityOf(code);
        EXPECT_EQ(identity.identifyReply, reply) << code;
        EXPECT_EQ(identity.serialBytes, serialBytes) << code;
        EXPECT_EQ(identity.kelvo4, kelvo4) << code;
    }
}

}  // namespace
