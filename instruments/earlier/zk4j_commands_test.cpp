// The ZK4J line's commands against the simulated instrument: the frames they send, what they make
// of the answers, their tries and pauses. Frames are written out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_test_support.h"
#include "platform/io/rx_thread.h"

namespace {

using Zk4jCommandsBench = CZk4jBench<>;
using Zk4jCommandsModel = CPacedModel<CInstrument_ZK4J>;

// Renders a byte array as spaced hex text, so that a failed comparison prints readable bytes next
// to the expected literal.
std::string Bytes(const CByteArray& array) { return SimHex(array.vec()); }

// ---- one frame each -------------------------------------------------------------------------------

using Zk4jCommandCase = EarlierCommandCase<Zk4jCommandsModel>;

// Each row pairs one call with the whole frame it must send: 72, the command byte, then four
// argument bytes, unused ones zero. Numbers go high byte first, as address 0x0102 goes out as 01
// 02. The frequency is sent in steps of 62.5 of the argument's unit: 1500000 / 62.5 = 24000 = 5D
// C0, and 500000 / 62.5 = 8000 = 1F 40.
const Zk4jCommandCase kZk4jCommandCases[] = {
    {"Connect", [](Zk4jCommandsModel& m) { return int(m.Connect()); }, "72 65 00 00 00 00", 1},
    {"ReadFirmwareRevision", [](Zk4jCommandsModel& m) { return m.ReadFirmwareRevision(); }, "72 74 00 00 00 00", 1},
    {"ReadLongParameter", [](Zk4jCommandsModel& m) { return m.ReadLongParameter(); }, "72 7E 00 00 00 00", 1},
    {"QueryReady", [](Zk4jCommandsModel& m) { return int(m.QueryReady()); }, "72 67 00 00 00 00", 1},
    {"SendKey", [](Zk4jCommandsModel& m) { return m.SendKey(14); }, "72 6E 0E 00 00 00", 1},
    {"SendDCommand", [](Zk4jCommandsModel& m) { return m.SendDCommand(0xF0); }, "72 64 F0 00 00 00", 1},
    {"SendCommand8B", [](Zk4jCommandsModel& m) { return m.SendCommand8B(); }, "72 8B 00 00 00 00", 1},
    {"SendCommand8E", [](Zk4jCommandsModel& m) { return m.SendCommand8E(); }, "72 8E 00 00 00 00", 1},
    {"ExecFlashOp", [](Zk4jCommandsModel& m) { return m.ExecFlashOp(7); }, "72 83 07 00 00 00", 1},
    {"SetFrequency", [](Zk4jCommandsModel& m) { return m.SetFrequency(1500000); }, "72 61 5D C0 00 00", 1},
    {"SetFrequencyOf500MHz", [](Zk4jCommandsModel& m) { return m.SetFrequency(500000); }, "72 61 1F 40 00 00", 1},
    {"EraseItem", [](Zk4jCommandsModel& m) { return m.EraseItem(2, 7); }, "72 7D 02 07 2C 00", 1},
    {"WriteByte", [](Zk4jCommandsModel& m) { return m.WriteByte(0x0102, 0x37); }, "72 80 01 02 2C 37", 1},
    {"ReadVersion", [](Zk4jCommandsModel& m) { return m.ReadVersion(0); }, "72 73 00 00 00 00", 1},
};

class CommandFrameTest : public ::testing::TestWithParam<Zk4jCommandCase> {};

TEST_P(CommandFrameTest, SendsOneFrameAndSucceedsOnTheAnswer) { ExpectOneFrame<Zk4jCommandsBench>(GetParam()); }

// The case name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores. That is why the second SetFrequency row has a name of its own.
INSTANTIATE_TEST_SUITE_P(Cases, CommandFrameTest, ::testing::ValuesIn(kZk4jCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Zk4jCommands, IdentityReadsOfTheInstrument) {
    Zk4jCommandsBench bench;
    Zk4jCommandsModel& model = bench.m_model;
    ASSERT_TRUE(model.Connect());
    ASSERT_TRUE(model.ReadVersion(0));
    ASSERT_TRUE(model.ReadFirmwareRevision());
    ASSERT_TRUE(model.ReadLongParameter());
    EXPECT_EQ(model.GetSerialNumber(), 1234u);
    // The two version bytes form one number, high byte first, which is split in hundreds: 0x01F7 =
    // 503, 503 / 100 = 5 and 503 % 100 = 3.
    EXPECT_EQ(model.GetVersionMajor(), 5);
    EXPECT_EQ(model.GetVersionMinor(), 3) << "01 F7 is 503";
    EXPECT_EQ(model.GetFirmwareRevision(), 0x0102);
    EXPECT_EQ(model.m_longParameter, 0x01020304u);
}

TEST(Zk4jCommands, IdentifyTakesTheExactReplyAndShowsAnyOther) {
    Zk4jCommandsBench bench;
    Zk4jCommandsModel& model = bench.m_model;
    model.m_strModelName = "before";
    EXPECT_TRUE(model.Identify());
    EXPECT_EQ(model.m_nModelCode, 6);
    EXPECT_EQ(model.m_strModelName, CString("ZK4J"));

    // Near misses: another digit, lower case, a trailing blank, and the very name that a
    // successful Identify stores. The reply has to match in full, yet a refused reply still
    // replaces the name, so m_strModelName alone does not show that the instrument was recognised.
    for (const char* other : {"ZK5", "zk4", "ZK4 ", "ZK4J"}) {
        CSimZk4jIdentity identity;
        identity.identifyReply = other;
        bench.m_sim.SetIdentity(identity);
        EXPECT_FALSE(model.Identify()) << other;
        EXPECT_EQ(model.m_strModelName, CString(other));
        EXPECT_EQ(model.m_nModelCode, 6);
    }
}

TEST(Zk4jCommands, IdentifyWithoutAnAnswerKeepsTheName) {
    Zk4jCommandsBench bench;
    bench.m_sim.SilenceNext(1);
    // The call blocks until the virtual clock moves, so it runs beside the test. NextWait must
    // come before Advance: it returns once the call is waiting, whereas time moved on earlier
    // would not count towards the time-out.
    Zk4jCommandsBench::Running<BOOL> identify([&] { return bench.m_model.Identify(); });
    EXPECT_EQ(bench.NextWait(), 1500);
    bench.m_clock.Advance(1500);
    EXPECT_FALSE(identify.Get());
    EXPECT_EQ(bench.m_model.m_strModelName, CString("ZK4J"));
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << "identify reports no silence";
}

TEST(Zk4jCommands, VersionLongerThanTwoBytesFails) {
    Zk4jCommandsBench bench;
    // The first two data bytes are the valid version 5.03, so the third byte is the one thing that
    // can make the read fail. The major version must then stay 0 and not be filled from the first
    // two.
    bench.m_sim.SetScript({CSimStep::Expect(Zk4jBytes("72 73 00 00 00 00"),
                                            {{CbAnswer(6, {.data = Zk4jBytes("01 F7 00")}), 0}})});
    EXPECT_FALSE(bench.m_model.ReadVersion(0));
    EXPECT_EQ(bench.m_model.GetVersionMajor(), 0);
}

TEST(Zk4jCommands, SilentVersionReadIsReportedOnlyWhenAsked) {
    // The flag doubles as the expected number of message boxes. A new bench for each value starts
    // that count from zero.
    for (int show : {0, 1}) {
        Zk4jCommandsBench bench;
        bench.m_sim.SilenceNext(1);
        Zk4jCommandsBench::Running<int> read([&] { return bench.m_model.ReadVersion(show); });
        EXPECT_EQ(bench.NextWait(), 1500);
        bench.m_clock.Advance(1500);
        EXPECT_EQ(read.Get(), 0);
        EXPECT_EQ(bench.m_boxes.Texts().size(), static_cast<size_t>(show)) << show;
    }
}

TEST(Zk4jCommands, LateAnswerIsNotTakenForTheNextCommandsAnswer) {
    Zk4jCommandsBench bench;
    // The first step takes the serial number request and answers nothing, which lets it time out.
    // The second answers the version request at once.
    bench.m_sim.SetScript({
        CSimStep::Expect(Zk4jBytes("72 65 00 00 00 00"), {}),
        CSimStep::Expect(Zk4jBytes("72 73 00 00 00 00"), {{CbAnswer(6, {.data = Zk4jBytes("01 F7")}), 0}}),
    });
    Zk4jCommandsBench::Running<int> serial([&] { return int(bench.m_model.Connect()); });
    // The time-out is taken from the wait itself, so the test does not depend on its length. The
    // frame must have reached the simulator before the clock moves.
    const long timeout = bench.NextWait();
    ASSERT_GT(timeout, 0);
    ASSERT_TRUE(bench.m_sim.Log().WaitForFrames(1));
    bench.m_clock.Advance(static_cast<DWORD>(timeout));
    EXPECT_EQ(serial.Get(), 0);

    // The serial number 12 34 comes after the time-out, with no command waiting for it; it is on
    // the program's side before the next command goes.
    CSerialPortEx& port = bench.m_link.Port();
    // The receiver is resumed by hand because no exchange is running to do it, and the late bytes
    // would otherwise not be taken in. WaitReceived then makes sure they are queued before the
    // next command starts.
    port.ResumeRx();
    bench.m_sim.SendUnasked({{CbAnswer(6, CbExact(Zk4jBytes("12 34"))), 300}});
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 300));
    ASSERT_TRUE(port.WaitReceived(CSimSerialLink::kPatientMs));
    bench.ForgetWaits();

    // Transact has noted the unanswered command together with a limit one more time-out ahead.
    // This frame differs from the noted one, which is the case where DropOwedAnswer collects the
    // owed answer and throws it away; a repeat of the same frame would keep it as its own.
    ASSERT_EQ(bench.m_model.ReadVersion(0), 1);
    // Taken as a version, 12 34 would be 0x1234 = 4660, that is 46 and 60.
    EXPECT_EQ(int(bench.m_model.GetVersionMajor()), 5) << "not 46.60 from the late serial number";
    EXPECT_EQ(int(bench.m_model.GetVersionMinor()), 3);
}

// ---- the directory --------------------------------------------------------------------------------

TEST(Zk4jCommands, DirectorySortsEachPairIntoItsKindsList) {
    Zk4jCommandsBench bench;
    // A key is a kind byte and a number byte. The kinds are out of order on purpose, since the
    // complete pair list is expected in the order the items were put in.
    for (const char* key : {"01 05", "02 03", "09 00", "08 01", "07 02", "00 04"}) {
        const SimBytes k = Zk4jBytes(key);
        bench.m_sim.Items().Put({k[0], k[1]}, k);
    }
    Zk4jCommandsModel& model = bench.m_model;
    ASSERT_EQ(model.ReadDirectory(), 1);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 7B 00 00 00 00"});
    // Kinds 1, 2 and 8 keep just the number in their lists, while kinds 9 and 0 keep the whole
    // pair. No item here belongs in the logger list, so it must stay empty.
    EXPECT_EQ(Bytes(model.m_planNumbers), "05");
    EXPECT_EQ(Bytes(model.m_memPlanNumbers), "03");
    EXPECT_EQ(Bytes(model.m_loggerNumbers), "");
    EXPECT_EQ(Bytes(model.m_userDataPairs), "09 00");
    EXPECT_EQ(Bytes(model.m_spectrumNumbers), "01");
    EXPECT_EQ(Bytes(model.m_kind0Pairs), "00 04");
    EXPECT_EQ(Bytes(model.m_directoryPairs), "01 05 02 03 09 00 08 01 07 02 00 04") << "kind 7 only here";

    // An empty directory is a success, not a failure, and the second read must replace the lists
    // rather than add to them.
    bench.m_sim.Items().Clear();
    ASSERT_EQ(model.ReadDirectory(), 1);
    EXPECT_EQ(Bytes(model.m_planNumbers), "");
    EXPECT_EQ(Bytes(model.m_directoryPairs), "");
}

// A word-stream answer always has an even length; the instrument object is asked the odd one
// directly.
class CannedDirectory : public CInstrument_ZK4J {
public:
    using CInstrument_ZK4J::CInstrument_ZK4J;
    // Follows the ownership rule of the real exchange: the frame belongs to the callee, and the
    // answer to the caller. A new array is built for each call, so the caller can delete it while
    // m_answer stays usable.
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        auto answer = new CByteArray;
        answer->vec() = m_answer;
        return answer;
    }
    SimBytes m_answer;
};

TEST(Zk4jCommands, DirectoryOfOddLengthFailsAndKeepsTheLists) {
    Zk4jCommandsBench bench;  // for a port the builders resume and suspend
    CannedDirectory model(&bench.m_link.Port());
    model.m_answer = Zk4jBytes("01 05 02 03 09 00 08 01");
    ASSERT_EQ(model.ReadDirectory(), 1);
    // Seven bytes leave the last pair without its number. The first pair now says 06 instead of
    // 05, so a parser that filled the lists before checking the length would show up in the plan
    // numbers.
    model.m_answer = Zk4jBytes("01 06 02 03 09 00 08");
    EXPECT_EQ(model.ReadDirectory(), 0);
    EXPECT_EQ(Bytes(model.m_planNumbers), "05");
    EXPECT_EQ(Bytes(model.m_memPlanNumbers), "03");
    EXPECT_EQ(Bytes(model.m_userDataPairs), "09 00");
    EXPECT_EQ(Bytes(model.m_spectrumNumbers), "01");
    EXPECT_EQ(Bytes(model.m_directoryPairs), "01 05 02 03 09 00 08 01");
}

// ---- writes ---------------------------------------------------------------------------------------

TEST(Zk4jCommands, FileWrittenBytewiseAndInABlockIsCommittedAndReadBack) {
    Zk4jCommandsBench bench;
    Zk4jCommandsModel& model = bench.m_model;
    // The first two bytes of the transfer name the file, here kind 2 and number 7, which is why
    // the commit stores it under {2, 7}.
    ASSERT_TRUE(model.WriteByte(0, 0x02));
    ASSERT_TRUE(model.WriteByte(1, 0x07));
    const BYTE block[] = {0x41, 0x42, 0x43};
    ASSERT_TRUE(model.WriteBlock(2, block));
    ASSERT_TRUE(model.CommitTransfer());
    // A write of three bytes makes a frame of 5 + 3 = 8, so 72 60 08 announces that length first.
    // The frame that sets it back to 6 is itself still 8 bytes long, padded with zeros, and the
    // commit is the first to go in 6 bytes again.
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{
                                           "72 80 00 00 2C 02",
                                           "72 80 00 01 2C 07",
                                           "72 60 08 00 00 00",
                                           "72 80 00 02 2C 41 42 43",
                                           "72 60 06 00 00 00 00 00",
                                           "72 81 00 00 00 00",
                                       }));
    EXPECT_EQ(bench.m_sim.Items().Get({2, 7}), Zk4jBytes("02 07 41 42 43"));
    EXPECT_EQ(model.m_frameLength, 6) << "the long frames leave it";
    EXPECT_EQ(bench.m_sim.FrameLength(), 6u);

    // Reading the file back shows that the commit stored it under the right key, and that the held
    // category and number follow the file that was read.
    ASSERT_TRUE(model.ReadBlock2(2, 7));
    ASSERT_NE(model.HeldBlock(), nullptr);
    EXPECT_EQ(Bytes(*model.HeldBlock()), "02 07 41 42 43");
    EXPECT_EQ(model.HeldCategory(), 2);
    EXPECT_EQ(model.HeldNumber(), 7);
    EXPECT_EQ(model.m_blockHeld, 1);
}

TEST(Zk4jCommands, MemoryBlockOf64GoesInA70ByteFrameAnnouncedBeforeAndAfter) {
    Zk4jCommandsBench bench;
    SimBytes data(64);
    // Gives 1 to 64, all different and none zero, so that a lost, shifted or padded byte would be
    // seen.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i + 1);
    EXPECT_EQ(bench.m_model.WriteMemoryBlock(0x06E001, data.data(), 64), 1);

    // Six header bytes, with the address 0x06E001 in three of them, and 64 data bytes make 70 =
    // 0x46, the length announced beforehand. The closing frame is padded to 70 because that length
    // holds until it has been taken.
    SimBytes write = Zk4jBytes("72 6A 06 E0 01 2C");
    write.insert(write.end(), data.begin(), data.end());
    SimBytes back = Zk4jBytes("72 60 06");
    back.resize(70, 0);
    EXPECT_EQ(bench.m_sim.Log().Frames(), (std::vector<SimBytes>{Zk4jBytes("72 60 46 00 00 00"), write, back}));
    EXPECT_EQ(bench.m_sim.Log().FrameTimes(), (std::vector<uint64_t>{0, 100, 100})) << "100 ms before the data";
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>{100});
    EXPECT_EQ(bench.m_sim.Memory(0x06E001, 64), data);
}

TEST(Zk4jCommands, MemoryBlockSucceedsOnlyWhenTheSecondAnswerByteCountsItAll) {
    // 0x40 is 64, the whole block; 0x3F is 63, one byte short, and must fail the write although
    // the instrument did answer.
    for (const auto& [count, expected] : {std::pair{"00 40", 1}, std::pair{"00 3F", 0}}) {
        Zk4jCommandsBench bench;
        SimBytes write = Zk4jBytes("72 6A 00 00 00 2C");
        write.resize(70, 0);
        SimBytes back = Zk4jBytes("72 60 06");
        back.resize(70, 0);
        // The announcement is answered as a 6-byte frame and the two after it as 70-byte frames,
        // since a new length counts from the next frame on. Both counts get the same script, so
        // the step back to 6 is provided for after a short write too.
        bench.m_sim.SetScript({
            CSimStep::Expect(Zk4jBytes("72 60 46 00 00 00"), {{CbAnswer(6, {}), 0}}),
            CSimStep::Expect(write, {{CbAnswer(70, {.data = Zk4jBytes(count)}), 0}}),
            CSimStep::Expect(back, {{CbAnswer(70, {}), 0}}),
        });
        const SimBytes zeros(64, 0);
        EXPECT_EQ(bench.m_model.WriteMemoryBlock(0, zeros.data(), 64), expected) << count;
    }
}

TEST(Zk4jCommands, BlocksTooLongForALengthByteAreRefusedWithoutTraffic) {
    Zk4jCommandsBench bench;
    // WriteBlock adds 5 header bytes and WriteMemoryBlock 6, so 251 + 5 and 250 + 6 both come to
    // 256, one more than the length byte can announce.
    const SimBytes data(251, 0);
    EXPECT_EQ(bench.m_model.WriteBlock(0, data), 0);
    EXPECT_EQ(bench.m_model.WriteMemoryBlock(0, data.data(), 250), 0);
    // The read frame carries its count in one byte, which 256 does not fit. An empty buffer would
    // give the count 00, which is what ReadByte sends for its single byte.
    SimBytes buffer(256);
    EXPECT_EQ(bench.m_model.ReadBlockAt(0, buffer), 0);
    EXPECT_EQ(bench.m_model.ReadBlockAt(0, std::span<BYTE>()), 0);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// ---- reads ----------------------------------------------------------------------------------------

TEST(Zk4jCommands, MemoryReadsAndCellsAreCopiedOut) {
    Zk4jCommandsBench bench;
    bench.m_sim.SetMemory(0x012345, Zk4jBytes("AA BB CC"));
    bench.m_sim.SetLoggerCells(2, {{"1", "RADIO"}});
    Zk4jCommandsModel& model = bench.m_model;
    SimBytes block(3);
    ASSERT_TRUE(model.ReadBlockAt(0x012345, block));
    EXPECT_EQ(SimHex(block), "AA BB CC");
    BYTE value = 0;
    ASSERT_TRUE(model.ReadByte(0x012346, value));
    EXPECT_EQ(value, 0xBB);
    // A cell comes back as 12 bytes: the five letters of RADIO, then zeros to the end.
    BYTE cell[12] = {};
    ASSERT_TRUE(model.ReadMeasureBlock(2, 1, 1, cell));
    EXPECT_EQ(SimHex(SimBytes(cell, cell + 12)), "52 41 44 49 4F 00 00 00 00 00 00 00");
    EXPECT_EQ(FramesSent(bench.m_sim),
              (std::vector<std::string>{"72 69 01 23 45 03", "72 69 01 23 46 00", "72 85 02 01 01 00"}));
}

TEST(Zk4jCommands, FileReadFailsFourTimesThenIsHeldAfterFour200msPauses) {
    Zk4jCommandsBench bench;
    bench.m_sim.Items().Put({3, 2}, Zk4jBytes("03 02 AA BB"));
    bench.m_sim.FailReadsNext(4);
    Zk4jCommandsModel& model = bench.m_model;
    // Four failed tries and a fifth that succeeds, with a pause after each failure. The failures
    // are answered at once, so the frames go out exactly 200 ms apart, from 0 to 800.
    EXPECT_EQ(model.ReadBlock2(3, 2), 1);
    EXPECT_EQ(model.m_pauses, (std::vector<WORD>{200, 200, 200, 200}));
    EXPECT_EQ(bench.m_sim.Log().FrameTimes(), (std::vector<uint64_t>{0, 200, 400, 600, 800}));
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>(5, "72 7C 03 02 00 00"));
    ASSERT_NE(model.HeldBlock(), nullptr);
    EXPECT_EQ(Bytes(*model.HeldBlock()), "03 02 AA BB");
}

TEST(Zk4jCommands, FileReadEmptyFiveTimesFailsAndHoldsNothing) {
    Zk4jCommandsBench bench;
    bench.m_sim.Items().Put({3, 2}, Zk4jBytes("03 02 AA BB"));
    Zk4jCommandsModel& model = bench.m_model;
    // A good read comes first so that a block is held when the failing read starts; otherwise a
    // null HeldBlock would prove nothing.
    ASSERT_TRUE(model.ReadBlock(3, 2));
    bench.m_sim.FailReadsNext(5);
    EXPECT_EQ(model.ReadBlock(3, 2), 0) << "a new read frees the old block first";
    EXPECT_EQ(model.HeldBlock(), nullptr);
    EXPECT_EQ(model.m_blockHeld, 0);
    // Five tries give four pauses, because there is none after the last failure.
    EXPECT_EQ(model.m_pauses, (std::vector<WORD>{200, 200, 200, 200}));
}

TEST(Zk4jCommands, FlashOperationIsTriedFiveTimesWithoutPause) {
    Zk4jCommandsBench bench;
    bench.m_sim.SilenceNext(4);
    Zk4jCommandsBench::Running<int> operation([&] { return bench.m_model.ExecFlashOp(8); });
    // Each silent try uses up its full 8000 ms, and the fifth is answered at once, so the call
    // ends at 4 * 8000 = 32000.
    for (int silent = 0; silent < 4; ++silent) {
        ASSERT_EQ(bench.NextWait(), 8000) << silent;
        bench.m_clock.Advance(8000);
    }
    EXPECT_EQ(operation.Get(), 1);
    EXPECT_EQ(operation.EndedAt(), 32000u);
    EXPECT_TRUE(bench.m_model.m_pauses.empty());
    // The simulator recorded the operation for the silent tries as well. Silence means a missing
    // answer, not a missing operation, so a retry can repeat work already asked for.
    EXPECT_EQ(SimHex(bench.m_sim.FlashOperations()), "08 08 08 08 08");
}

TEST(Zk4jCommands, HomeKeyWaits300msBeforeKeyOneAndAlwaysSucceeds) {
    Zk4jCommandsBench bench;
    EXPECT_EQ(bench.m_model.SendHomeKey(), 1);
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>{300});
    // The frame itself is sent at 300, which places the pause before the key and not after it.
    EXPECT_EQ(bench.m_sim.Log().FrameTimes(), std::vector<uint64_t>{300});
    EXPECT_EQ(SimHex(bench.m_sim.Keys()), "01");
}

TEST(Zk4jCommands, SilentHomeKeyIsReportedAndStillSucceeds) {
    Zk4jCommandsBench bench;
    bench.m_sim.SilenceNext(1);
    Zk4jCommandsBench::Running<int> key([&] { return bench.m_model.SendHomeKey(); });
    EXPECT_EQ(bench.NextWait(), 1500);
    bench.m_clock.Advance(1500);
    // The result is 1 even without an answer, so a caller learns of the silence from the message
    // box and not from the return value.
    EXPECT_EQ(key.Get(), 1);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

TEST(Zk4jCommands, ScreenOf41078BytesIsKept) {
    CSimZk4jIdentity identity;
    // The values repeat every 253 bytes, out of step with blocks of 256, so a lost or swapped
    // block changes the picture. They also include 06, 08, 11 and 13, the framing bytes, which
    // must pass through as data.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i % 253);
    CZk4jBench<> bench(SimSerialFace::Pty, identity);
    ASSERT_EQ(bench.m_model.CaptureScreen(), 1);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 86 01 00 00 00"});
    ASSERT_EQ(bench.m_model.m_nScreenDataLength, 41078);
    EXPECT_EQ(SimBytes(bench.m_model.m_pScreenData, bench.m_model.m_pScreenData + 41078), identity.screen);
}

TEST(Zk4jCommands, ScreenOneByteShortFailsAtTheTimeOutWithoutAMessage) {
    CSimZk4jIdentity identity;
    identity.screen.resize(41077);
    Zk4jCommandsBench bench(SimSerialFace::Backend, identity);
    Zk4jCommandsBench::Running<int> capture([&] { return bench.m_model.CaptureScreen(); });
    // The end byte stands in for the missing data byte; the exchange then waits for one more.
    // The answer comes in reads of the receive thread's size, each after a wait of its own.
    const size_t reads = (6 + 41077 + 1 + CRxD::kReadSize - 1) / CRxD::kReadSize;
    // An exact answer of N bytes adds N / 2 to the time-out: 1500 + 41078 / 2 = 22039. Each chunk
    // starts that time afresh. The answer has 6 bytes before the data (08, four 06, 13), 41077
    // data bytes and the end byte, divided by the read size and rounded up; the loop runs once
    // more for the last wait, which no chunk ends.
    for (size_t wait = 0; wait <= reads; ++wait) ASSERT_EQ(bench.NextWait(), 22039) << wait;
    bench.m_clock.Advance(22039);
    EXPECT_EQ(capture.Get(), 0);
    EXPECT_EQ(bench.m_model.m_pScreenData, nullptr);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(Zk4jCommands, DataBlockAppendsTheReplyAfterTheEcho) {
    Zk4jCommandsBench bench;
    bench.m_sim.SetEchoReply(Zk4jBytes("4F 4B 2D 44 4F 4E 45"));
    CByteArray reply;
    // A byte already in the reply shows that SendDataBlock adds to the array and does not clear
    // it.
    reply.Add(0x99);
    const BYTE text[] = {0x41, 0x42, 0x43};
    EXPECT_EQ(bench.m_model.SendDataBlock(text, reply), 1);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 8F 03 41 42 43"});
    // For this 6-byte frame the echo is 08, four 06, 13, the expected value and 11, so 6 + 2 = 8
    // bytes. TransactEcho cuts them off and returns what follows, and none of them may appear
    // here.
    EXPECT_EQ(Bytes(reply), "99 4F 4B 2D 44 4F 4E 45");
}

// ---- the port ---------------------------------------------------------------------------------------

TEST(Zk4jCommands, FastBaudIsRestoredWithTheReceiverWindow) {
    Zk4jCommandsBench bench;
    CSerialPortEx& port = bench.m_link.Port();
    // The starting rate must differ from 38400, and the window from 0, or the restore could not be
    // told from doing nothing.
    port.ChangeBaudRate(9600);
    port.SetReceiverWindow(HWND(0x1234));
    EXPECT_EQ(bench.m_model.SetFastBaud(), 1);
    int baud = 0;
    EXPECT_EQ(*port.GetBaudRate(&baud), 38400);
    EXPECT_EQ(port.GetReceiverWindow(), HWND(0));
    EXPECT_EQ(bench.m_model.RestoreBaud(), 1);
    EXPECT_EQ(*port.GetBaudRate(&baud), 9600);
    EXPECT_EQ(port.GetReceiverWindow(), HWND(0x1234));
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty()) << "nothing is sent";
}

// RTS and DTR changes with the clock's time.
class CTimedLines : public CFakeSerialBackend {
public:
    struct Change {
        const char* line;
        BOOL on;
        uint64_t atMs;
        // Compares the line names as text, because comparing the pointers would compare addresses.
        bool operator==(const Change& other) const {
            return std::string(line) == other.line && on == other.on && atMs == other.atMs;
        }
    };
    BOOL SetRts(BOOL on) override {
        // Noted before the call is passed on, so the time is that of the request.
        Note("RTS", on);
        return CFakeSerialBackend::SetRts(on);
    }
    BOOL SetDtr(BOOL on) override {
        Note("DTR", on);
        return CFakeSerialBackend::SetDtr(on);
    }
    // Returns a copy made under the lock, since EndSession changes the lines on another thread.
    std::vector<Change> Changes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changes;
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changes.clear();
    }

private:
    void Note(const char* line, BOOL on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stores the pointer, not the text, so the name must outlive the list; SetRts and SetDtr
        // pass string literals.
        m_changes.push_back({line, on, GetClock().NowMs()});
    }
    std::mutex m_mutex;
    std::vector<Change> m_changes;
};

// GoogleTest finds this through the argument's namespace and uses it to print a failed list as
// text such as "DTR on at 0".
void PrintTo(const CTimedLines::Change& c, std::ostream* os) {
    *os << c.line << (c.on ? " on" : " off") << " at " << c.atMs;
}

TEST(Zk4jCommands, EndSessionPulsesTheModemLines10msApart) {
    CVirtualClock clock;
    // Installed before the port and the model are made, so that their sleeps and the noted times
    // all use the virtual clock.
    CScopedClock useClock(&clock);
    auto lines = std::make_shared<CTimedLines>();
    CSerialPortEx port(lines);
    port.SetPortName("/dev/ttyZK0");
    ASSERT_EQ(port.Open(), 1);
    CInstrument_ZK4J model(&port);
    // Drops whatever opening the port did to the lines, which leaves the changes made by
    // EndSession.
    lines->Forget();

    auto ended = std::async(std::launch::async, [&] { model.EndSession(); });
    // The two sleeps separate three changes, which gives the times 0, 10 and 20. NextSleep holds
    // each step back until EndSession is really asleep.
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(clock.NextSleep(), 10);
        clock.Advance(10);
    }
    ASSERT_EQ(ended.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(lines->Changes(),
              (std::vector<CTimedLines::Change>{{"DTR", TRUE, 0}, {"RTS", FALSE, 10}, {"DTR", FALSE, 20}}));
    port.Close();
}

TEST(Zk4jCommands, WithoutAPortEveryCommandFailsQuietly) {
    CScriptedMessageBox boxes;
    CInstrument_ZK4J model;
    EXPECT_FALSE(model.Identify());
    EXPECT_EQ(model.ReadDirectory(), 0);
    EXPECT_EQ(model.ReadBlock2(1, 1), 0);
    // The two baud calls return 1 even with no port, so their result does not tell whether a rate
    // was changed.
    EXPECT_EQ(model.SetFastBaud(), 1);
    EXPECT_EQ(model.RestoreBaud(), 1);
    model.EndSession();
    EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
