// The XZV7 meter reached through the program's serial port over a pseudo-terminal and over the
// fake serial backend. Packets written out by hand: 02, payload (02, 03, C0 escaped by C0), XOR, 03.
#include "testing/sim_xzv7.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "testing/sim_serial_link.h"

namespace {

SimBytes SimXzv7Hex(const char* text) { return SimFromHex(text); }

// Packet and answer are hex text of whole packets, framing included; an empty answer means the
// meter must stay silent.
struct SimXzv7AnswerCase {
    const char* name;
    void (*setup)(CSimXzv7& sim);
    const char* packet;
    const char* answer;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const SimXzv7AnswerCase& c, std::ostream* os) { *os << c.name; }

void SimXzv7NoSetup(CSimXzv7&) {}
// The LNB word 0x2602 and the FEC value 2 each put an 02 into the entry, so its answer has to
// carry two escapes.
void OneEntry(CSimXzv7& sim) { sim.SetList({SimXzv7Entry(0x1234, 0x2602, 0x6B6C, 1, 2, 0x0013, 1)}); }
// The texts are deliberately short of 12 and 16 characters: the answer carries them at their own
// length, so "AB" gives 74 41 42 and the checksum 77.
void Masks(CSimXzv7& sim) { sim.SetIdentity({.versionAnswer = {'v', '2', '.', '0', '7'}, .mask1 = "AB", .mask2 = "C"}); }
void WrongChecksum(CSimXzv7& sim) { sim.FaultNext(CSimXzv7::Fault::WrongChecksum); }
void BadEscape(CSimXzv7& sim) { sim.FaultNext(CSimXzv7::Fault::BadEscape); }
void SecondStart(CSimXzv7& sim) { sim.FaultNext(CSimXzv7::Fault::SecondStart); }
void BytesAround(CSimXzv7& sim) { sim.FaultNext(CSimXzv7::Fault::BytesAround); }
void AckWithContinue(CSimXzv7& sim) { sim.AckWithContinue(true); }

// The fault cases all ask for the count of an empty list, whose good answer is 02 61 00 61 03. The
// wrong checksum is then 61 ^ 01, that is 60.
const SimXzv7AnswerCase kSimXzv7AnswerCases[] = {
    {"Mask1", Masks, "02 70 70 03", "02 74 41 42 77 03"},
    {"Mask2", Masks, "02 71 71 03", "02 74 43 37 03"},
    {"Version", Masks, "02 75 75 03", "02 76 32 2E 30 37 6D 03"},
    {"Count", OneEntry, "02 60 60 03", "02 61 01 60 03"},
    // c, 12 34 26 02 6B 6C 01 02 00 13 00 01 (02 escaped), checksum 0x77.
    {"FirstEntryEscaped", OneEntry, "02 62 62 03", "02 63 12 34 26 C0 02 6B 6C 01 C0 02 00 13 00 01 77 03"},
    {"ClosingContinueUnanswered", SimXzv7NoSetup, "02 04 04 03", ""},
    {"BeginWrite", SimXzv7NoSetup, "02 64 01 65 03", "02 06 06 03"},
    {"AckStartingWithContinue", AckWithContinue, "02 64 01 65 03", "02 04 06 C0 02 03"},
    {"UnansweredA", SimXzv7NoSetup, "02 41 01 40 03", ""},
    {"FailureNote", SimXzv7NoSetup, "02 05 05 03", ""},
    {"WrongChecksumThenTheGoodPacket", WrongChecksum, "02 60 60 03", "02 61 00 60 03 02 61 00 61 03"},
    {"BadEscapeThenTheGoodPacket", BadEscape, "02 60 60 03", "02 C0 41 03 02 61 00 61 03"},
    {"SecondStartThenTheGoodPacket", SecondStart, "02 60 60 03", "02 61 02 61 00 61 03"},
    {"BytesAround", BytesAround, "02 60 60 03", "55 AA 02 61 00 61 03 55 AA"},
};

class SimXzv7AnswerTest : public ::testing::TestWithParam<std::tuple<SimSerialFace, SimXzv7AnswerCase>> {};

TEST_P(SimXzv7AnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimXzv7 sim;
    c.setup(sim);
    CSimSerialLink link(face, sim);
    EXPECT_EQ(SimHex(link.Answer(SimXzv7Hex(c.packet), SimXzv7Hex(c.answer).size())), c.answer);
    // Needed before Frames().at(0), above all for the unanswered cases, where no reply shows that
    // the packet has arrived.
    ASSERT_TRUE(sim.Log().WaitForFrames(1));
    // The frame logged is the payload: between the start byte and the checksum, unescaped.
    const SimBytes packet = SimXzv7Hex(c.packet);
    // Cutting off one byte in front and two behind gives the payload only because no packet in the
    // table contains an escape; a case with one would have to be unescaped first.
    EXPECT_EQ(SimHex(sim.Log().Frames().at(0)), SimHex(SimBytes(packet.begin() + 1, packet.end() - 2)));
}

INSTANTIATE_TEST_SUITE_P(BothFaces, SimXzv7AnswerTest, SimOnBothFaces(kSimXzv7AnswerCases), SimFaceCaseName());

TEST(SimXzv7, StoresAWrittenListByItsEntryNumbersAndTheTexts) {
    CSimXzv7 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    SimBytes second = SimXzv7Entry(1, 2, 3, 4, 5, 6, 7);
    // SimXzv7Entry leaves the number byte 0, which the meter refuses.
    second[10] = 2;
    SimBytes payload = {'e'};
    payload.insert(payload.end(), second.begin(), second.end());
    // The acknowledgement 02 06 06 03 is four bytes long.
    link.Answer(SimXzv7Packet({'d', 2}), 4);
    link.Answer(SimXzv7Packet(payload), 4);
    link.Answer(SimXzv7Packet(SimXzv7Hex("72 41 42 43 20 20 20 20 20 20 20 20 20")), 4);
    EXPECT_EQ(sim.WrittenCount(), 2);
    // Only number 2 was written, so the list has grown to two and its first entry is zeros.
    ASSERT_EQ(sim.List().size(), 2u);
    EXPECT_EQ(SimHex(sim.List()[1]), "00 01 00 02 00 03 04 05 00 06 02 07");
    EXPECT_EQ(sim.WrittenMask1(), "ABC         ");
}

TEST(SimXzv7, LogsAPacketWithAWrongChecksumAndSilencesTheNthFrameOfACommand) {
    CSimXzv7 sim;
    CSimSerialLink link(SimSerialFace::Backend, sim);
    // The right checksum of the payload 60 is 60, so 61 leaves an XOR of 1.
    link.Write(SimXzv7Hex("02 60 61 03"));
    EXPECT_EQ(sim.Log().TakeErrors().size(), 1u);
    // The count starts here: the next 60 is answered, the one after it is not, and the third is
    // answered again.
    sim.SilenceNthOf(0x60, 2);
    EXPECT_EQ(SimHex(link.Answer(SimXzv7Hex("02 60 60 03"), 4)), "02 61 00 61 03");
    link.Write(SimXzv7Hex("02 60 60 03"));
    EXPECT_EQ(SimHex(link.Answer(SimXzv7Hex("02 60 60 03"), 4)), "02 61 00 61 03");
    EXPECT_EQ(sim.Log().Sent().size(), 2u) << "the second 60 went unanswered";
}

}  // namespace
