// The memory-map meter reached through the program's serial port over a pseudo-terminal and
// over the fake serial backend. Expected answers are written out by hand.
#include "testing/sim_zk9.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

// Feeds a simulated meter six-byte command frames and compares its raw reply bytes with fixed hex.
// The table-driven cases each build a new simulator, prepare its memories and check one exchange
// on the face given by the parameter. The remaining tests keep one simulator behind a backend
// link, so memory contents, armed faults and counters carry over from one frame to the next and
// the order of the calls matters.
SimBytes SimZk9Hex(const char* text) { return SimFromHex(text); }

struct SimZk9AnswerCase {
    const char* name;
    void (*setup)(CSimZk9& sim);
    const char* frame;
    const char* answer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; a failure then shows the case name.
void PrintTo(const SimZk9AnswerCase& c, std::ostream* os) { *os << c.name; }

void SimZk9NoSetup(CSimZk9&) {}
// Both memories get different bytes at the same address, so a read from the wrong one shows in the
// answer.
void Memories(CSimZk9& sim) {
    sim.SetTableMemory(0x0123, SimZk9Hex("AA BB CC"));
    sim.SetPlanMemory(0x0123, SimZk9Hex("11 22 33"));
}

// In the block reads the last four bytes are address and count, high byte first: 01 23 00 03 reads
// three bytes from 0x0123. The byte read at 0x0124 gives the second stored byte, BB.
const SimZk9AnswerCase kSimZk9AnswerCases[] = {
    {"Identify", SimZk9NoSetup, "72 72 00 00 00 00", "08 06 06 06 06 13 5A 4B 39 11"},
    {"Version", SimZk9NoSetup, "72 7A 00 00 00 00", "08 06 06 06 06 13 01 2C 11"},
    {"Revision", SimZk9NoSetup, "72 79 00 00 00 00", "08 06 06 06 06 13 01 02 11"},
    {"Area", SimZk9NoSetup, "72 6B 1D 00 00 00", "08 06 06 06 06 13 01 00 11"},
    {"TableBlock", Memories, "72 7D 01 23 00 03", "08 06 06 06 06 13 AA BB CC 11"},
    {"TableByte", Memories, "72 69 01 24 00 00", "08 06 06 06 06 13 BB 11"},
    {"PlanBlock", Memories, "72 77 01 23 00 02", "08 06 06 06 06 13 11 22 11"},
    {"PlanByte", Memories, "72 65 01 25 00 00", "08 06 06 06 06 13 33 11"},
    {"TableWrite", SimZk9NoSetup, "72 6A 01 23 2C 55", "08 06 06 06 06 13 11"},
    {"PlanWrite", SimZk9NoSetup, "72 66 01 23 2C 55", "08 06 06 06 06 13 11"},
    {"EraseAnswersItsEnd", SimZk9NoSetup, "72 67 01 00 04 1F", "08 06 06 06 06 13 04 1F 11"},
    {"Key", SimZk9NoSetup, "72 6E 0E 00 00 00", "08 06 06 06 06 13 11"},
    {"H", SimZk9NoSetup, "72 68 00 00 00 00", "08 06 06 06 06 13 11"},
};

class SimZk9AnswerTest : public ::testing::TestWithParam<std::tuple<SimSerialFace, SimZk9AnswerCase>> {};

TEST_P(SimZk9AnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimZk9 sim;
    c.setup(sim);
    ExpectSimAnswer(sim, face, SimZk9Hex(c.frame), SimZk9Hex(c.answer));
}

INSTANTIATE_TEST_SUITE_P(BothFaces, SimZk9AnswerTest, SimOnBothFaces(kSimZk9AnswerCases), SimFaceCaseName());

TEST(SimZk9, WritesAndErasesChangeTheirOwnMemory) {
    CSimZk9 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    link.Answer(SimZk9Hex("72 6A 01 00 2C 55"), 0);
    link.Answer(SimZk9Hex("72 66 01 00 2C 66"), 0);
    EXPECT_EQ(sim.TableMemory(0x0100, 1), SimBytes{0x55});
    EXPECT_EQ(sim.PlanMemory(0x0100, 1), SimBytes{0x66});
    link.Answer(SimZk9Hex("72 67 01 00 01 01"), 0);
    // The erase includes both ends: 0x0100 and 0x0101 become FF, while the neighbours 0x00FF and
    // 0x0102 keep 00.
    EXPECT_EQ(SimHex(sim.PlanMemory(0x00FF, 4)), "00 FF FF 00");
    EXPECT_EQ(sim.TableMemory(0x0100, 1), SimBytes{0x55}) << "the other memory";
    EXPECT_EQ(sim.Letters(), "jfg");
    EXPECT_EQ(sim.TableWrites(), 1);
    EXPECT_EQ(sim.PlanWrites(), 1);
}

TEST(SimZk9, FaultsOfTheMeter) {
    CSimZk9 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    sim.WrongEndByteNext();
    EXPECT_EQ(SimHex(link.Answer(SimZk9Hex("72 6E 0E 00 00 00"), 0)), "08 06 06 06 06 13 12");
    sim.ChangeNextReadBack(1);
    sim.SetPlanMemory(0, SimZk9Hex("01 02"));
    // The index counts from zero: byte 1 comes back inverted, 02 as FD, and byte 0 is unchanged.
    EXPECT_EQ(SimHex(link.Answer(SimZk9Hex("72 77 00 00 00 02"), 0)), "08 06 06 06 06 13 01 FD 11");
    sim.RefuseWriteAfter(1);
    EXPECT_EQ(SimHex(link.Answer(SimZk9Hex("72 6A 00 00 2C 01"), 0)), "08 06 06 06 06 13 11");
    // The one write allowed is used up, so this one gets no reply; Write sends it without
    // collecting an answer.
    link.Write(SimZk9Hex("72 6A 00 01 2C 01"));
    sim.RemoveArea(29);
    // 0x1D is the area 29 just removed.
    link.Write(SimZk9Hex("72 6B 1D 00 00 00"));
    sim.SilenceNextOf('n');
    link.Write(SimZk9Hex("72 6E 0E 00 00 00"));
    // Six frames went in, three of them unanswered; waiting for all six keeps the count below from
    // being taken early.
    ASSERT_TRUE(sim.Log().WaitForFrames(6));
    EXPECT_EQ(sim.Log().Sent().size(), 3u) << "the refused write, the silent area and the silenced key";
    EXPECT_EQ(sim.TableWrites(), 1);
}

TEST(SimZk9, LateEraseComesAfterItsDelay) {
    CVirtualClock clock;
    CScopedClock use(&clock);
    CSimZk9 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    sim.SetEraseDelayMs(15000);
    link.Write(SimZk9Hex("72 67 01 00 04 1F"));
    // The erase must have arrived before the clock moves, so that its delay counts from time zero:
    // nothing at 14999 ms, the answer at 15000.
    ASSERT_TRUE(sim.Log().WaitForFrames(1));
    EXPECT_EQ(sim.PendingChunks(), 1u);
    ASSERT_TRUE(sim.Advance(clock, 14999));
    EXPECT_TRUE(sim.Log().Sent().empty());
    ASSERT_TRUE(sim.Advance(clock, 1));
    SimBytes answer;
    for (const SimBytes& chunk : link.Take(9)) answer.insert(answer.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(SimHex(answer), "08 06 06 06 06 13 04 1F 11");
}

}  // namespace
