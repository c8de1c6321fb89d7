// The KELVO2 family's and the KELVO4's commands against the simulated instrument: the frames
// they send, what they make of the answers. Frames are written out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_test_support.h"
#include "plan/app_state.h"
#include "platform/io/rx_thread.h"

namespace {

using Kelvo2CommandsBench = CKelvo2Bench<>;
using Kelvo2CommandsModel = CPacedModel<CInstrument_KELVO2>;

// A scripted answer to one frame, as the instrument frames it.
CSimStep Answers(const char* frame, CbAnswerShape shape, const char* data) {
    // The frame is parsed once: its bytes are what the simulator must see next, and its length
    // goes into the answer. An answer is as long as the frame, its data and an end byte together,
    // so a six-byte frame with 2047 data bytes gives 2054.
    const SimBytes bytes = Kelvo2Bytes(frame);
    return CSimStep::Expect(bytes, {{CbAnswer(bytes.size(), {.shape = shape, .data = Kelvo2Bytes(data)}), 0}});
}

// Fills 1, 2, 3 and so on, so that a lost, doubled or shifted byte shows in a comparison. Up to
// 255 bytes no value repeats and none is zero, which keeps data distinct from the zero padding of
// frames; the 256th byte would wrap to 0.
SimBytes Counting(size_t count) {
    SimBytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i + 1);
    return bytes;
}

// ---- one frame each -------------------------------------------------------------------------------

using Kelvo2CommandCase = EarlierCommandCase<Kelvo2CommandsModel>;

// Each row holds a test name, the call, the one frame it must send and the expected result. A key
// or command number lands in the third byte, so SendKey(14) gives 0E. ReadMemory(0x1234, 4) puts
// the address high byte first, 12 34, and ends with the count, 00 04.
const Kelvo2CommandCase kKelvo2CommandCases[] = {
    {"SendHomeKey", [](Kelvo2CommandsModel& m) { return m.SendHomeKey(); }, "72 6E 17 00 00 00", 1},
    {"SendKey", [](Kelvo2CommandsModel& m) { return m.SendKey(14); }, "72 6E 0E 00 00 00", 1},
    {"SendDCommand", [](Kelvo2CommandsModel& m) { return m.SendDCommand(5); }, "72 64 05 00 00 00", 1},
    {"QueryReady", [](Kelvo2CommandsModel& m) { return int(m.QueryReady()); }, "72 67 00 00 00 00", 1},
    {"ReadVersion", [](Kelvo2CommandsModel& m) { return m.ReadVersion(0); }, "72 83 00 00 00 00", 1},
    {"ReadLongParameter", [](Kelvo2CommandsModel& m) { return m.ReadLongParameter(); }, "72 7E 00 00 00 00", 1},
    {"Connect", [](Kelvo2CommandsModel& m) { return int(m.Connect()); }, "72 65 00 00 00 00", 1},
    {"SetFrameLength", [](Kelvo2CommandsModel& m) { return m.SetFrameLength(6, 6); }, "72 84 06 00 00 00", 1},
    {"ReadMemory", [](Kelvo2CommandsModel& m) { return m.ReadMemory(0x1234, 4); }, "72 7F 12 34 00 04", 1},
    {"ReadByte",
     [](Kelvo2CommandsModel& m) {
         // ReadByte hands its byte back through a reference, so the lambda needs a local to
         // receive it. The value is dropped here, because this table checks the frame and the
         // result; ByteReadGivesTheByte checks the value.
         BYTE value = 0;
         return m.ReadByte(0x1234, value);
     },
     "72 69 12 34 00 00", 1},
};

class Kelvo2CommandTest : public ::testing::TestWithParam<Kelvo2CommandCase> {};

TEST_P(Kelvo2CommandTest, SendsOneFrameAndSucceedsOnTheAnswer) { ExpectOneFrame<Kelvo2CommandsBench>(GetParam()); }

// The name column becomes part of the test's name, so it must be unique within the table and
// consist of letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Cases, Kelvo2CommandTest, ::testing::ValuesIn(kKelvo2CommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// For these four commands silence still counts as success: they wait 1500 ms for an answer, then
// return 1. A caller therefore can't tell from the result whether the instrument heard the
// command.
TEST(Kelvo2Commands, KeysAndTheDCommandSucceedWithoutAnAnswer) {
    for (const auto& run : std::vector<std::function<int(Kelvo2CommandsModel&)>>{
             [](Kelvo2CommandsModel& m) { return m.SendHomeKey(); }, [](Kelvo2CommandsModel& m) { return m.SendKey(2); },
             [](Kelvo2CommandsModel& m) { return m.SendDCommand(1); }, [](Kelvo2CommandsModel& m) { return m.SetFrameLength(8, 6); }}) {
        // A new bench for each command keeps the clock, the silence setting and the recorded waits
        // of one run out of the next.
        Kelvo2CommandsBench bench;
        bench.m_sim.SilenceNext(1);
        Kelvo2CommandsBench::Running<int> command([&] { return run(bench.m_model); });
        // NextWait comes before Advance, so the clock moves once the command is really waiting.
        // Moved earlier, the time would pass before the wait began and the command would not run
        // out of time.
        EXPECT_EQ(bench.NextWait(), 1500);
        bench.m_clock.Advance(1500);
        EXPECT_EQ(command.Get(), 1);
    }
}

TEST(Kelvo2Commands, SilentHomeKeyIsReportedTheOtherKeyNot) {
    // Each entry pairs a call with the message boxes it must leave. The empty list for SendKey is
    // an expectation too: a box appearing there fails the test.
    const std::tuple<std::function<int(Kelvo2CommandsModel&)>, std::vector<CString>> keys[] = {
        {[](Kelvo2CommandsModel& m) { return m.SendHomeKey(); }, {"Instrument not responding"}},
        {[](Kelvo2CommandsModel& m) { return m.SendKey(2); }, {}},
    };
    for (const auto& [run, messages] : keys) {
        Kelvo2CommandsBench bench;
        bench.m_sim.SilenceNext(1);
        Kelvo2CommandsBench::Running<int> command([&] { return run(bench.m_model); });
        EXPECT_EQ(bench.NextWait(), 1500);
        bench.m_clock.Advance(1500);
        // The result is dropped on purpose, since KeysAndTheDCommandSucceedWithoutAnAnswer already
        // covers it. Get is still needed, because the boxes may be read only after the command has
        // finished.
        command.Get();
        EXPECT_EQ(bench.m_boxes.Texts(), messages);
    }
}

// The ready query treats silence differently from the keys: it returns FALSE, yet shows no
// message, so its caller has to act on the result.
TEST(Kelvo2Commands, SilentReadyQueryFails) {
    Kelvo2CommandsBench bench;
    bench.m_sim.SilenceNext(1);
    Kelvo2CommandsBench::Running<BOOL> command([&] { return bench.m_model.QueryReady(); });
    EXPECT_EQ(bench.NextWait(), 1500);
    bench.m_clock.Advance(1500);
    EXPECT_FALSE(command.Get());
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// ---- identification ---------------------------------------------------------------------------------

struct Kelvo2CommandsIdentifyCase {
    const char* name;
    // A plain function pointer lets one table hold different instrument classes; each row names an
    // instantiation of Kelvo2CommandsMake.
    std::unique_ptr<CInstrument> (*make)(CSerialPortEx* port, CVirtualClock& clock);
    const char* reply;
    // The frames in the order they must be sent, written as hex text.
    std::vector<const char*> frames;
    bool accepted;
    // The model code expected afterwards. It is the object's own code in refused rows too: a
    // KELVO2 that hears TRV6293 stays at 11.
    int code;
    // The model name expected afterwards: the family name when the reply is accepted, the raw
    // reply when it is refused.
    const char* shown;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure. Without it the
// struct would be shown as raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const Kelvo2CommandsIdentifyCase& c, std::ostream* os) { *os << c.name; }

// Builds the paced form of a class but returns it as CInstrument, so that the test goes through
// the base interface whatever the row's class is.
template <class Class>
std::unique_ptr<CInstrument> Kelvo2CommandsMake(CSerialPortEx* port, CVirtualClock& clock) {
    return std::make_unique<CPacedModel<Class>>(port, clock);
}

// Sets the frame length to 6. In the table below the KELVO2 sends it ahead of its question, while
// the KELVO3 and KELVO6 ask at once.
const char* const kSwitch = "72 84 06 00 00 00";
const char* const kAsk = "72 6B 00 00 00 00";
// The KELVO6 asks with the same command byte, 6B, but with 0D in the third byte.
const char* const kAsk13 = "72 6B 0D 00 00 00";

// The reply must match as a whole and in case. TRV6293 is the beginning of TRV6293RT, so the
// KELVO3 refusing the longer one and the KELVO6 refusing the shorter one rule out a comparison by
// prefix in either direction.
const Kelvo2CommandsIdentifyCase kIdentifyCases[] = {
    {"Kelvo2TakesKO6292AsKelvo2", Kelvo2CommandsMake<CInstrument_KELVO2>, "KO6292", {kSwitch, kAsk}, true, 11, "KELVO2"},
    {"Kelvo2TakesKelvo2", Kelvo2CommandsMake<CInstrument_KELVO2>, "KELVO2", {kSwitch, kAsk}, true, 11, "KELVO2"},
    {"Kelvo2RefusesTheKelvo3", Kelvo2CommandsMake<CInstrument_KELVO2>, "TRV6293", {kSwitch, kAsk}, false, 11, "TRV6293"},
    {"Kelvo2RefusesLowerCase", Kelvo2CommandsMake<CInstrument_KELVO2>, "ko6292", {kSwitch, kAsk}, false, 11, "ko6292"},
    {"Kelvo3TakesTRV6293AsKelvo3", Kelvo2CommandsMake<CInstrument_KELVO3>, "TRV6293", {kAsk}, true, 12, "KELVO3"},
    {"Kelvo3RefusesTheKelvo2", Kelvo2CommandsMake<CInstrument_KELVO3>, "KO6292", {kAsk}, false, 12, "KO6292"},
    {"Kelvo3RefusesTheKelvo6", Kelvo2CommandsMake<CInstrument_KELVO3>, "TRV6293RT", {kAsk}, false, 12, "TRV6293RT"},
    {"Kelvo6TakesTRV6293RTAsKelvo6", Kelvo2CommandsMake<CInstrument_KELVO6>, "TRV6293RT", {kAsk13}, true, 25, "KELVO6"},
    {"Kelvo6RefusesTheKelvo3", Kelvo2CommandsMake<CInstrument_KELVO6>, "TRV6293", {kAsk13}, false, 25, "TRV6293"},
    {"Kelvo6RefusesTheKelvo2", Kelvo2CommandsMake<CInstrument_KELVO6>, "KO6292", {kAsk13}, false, 25, "KO6292"},
};

class Kelvo2IdentifyTest : public ::testing::TestWithParam<Kelvo2CommandsIdentifyCase> {};

// The bench supplies the port, the clock and the simulator. Its own KELVO2 model stays idle; the
// object under test is a second instrument on the same port, built from the row.
TEST_P(Kelvo2IdentifyTest, SendsItsFramesAndTakesItsOwnReplyOnly) {
    const Kelvo2CommandsIdentifyCase& c = GetParam();
    CSimKelvo2Identity identity;
    identity.identifyReply = c.reply;
    Kelvo2CommandsBench bench(SimSerialFace::Backend, identity);
    std::unique_ptr<CInstrument> object = c.make(&bench.m_link.Port(), bench.m_clock);
    // A name that no row expects, so that an Identify which leaves the name alone can't pass.
    object->m_strModelName = "before";
    EXPECT_EQ(object->Identify(), c.accepted ? TRUE : FALSE);
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.shown));
    // Copied into strings so that the comparison is by text; the row's pointers would compare by
    // address.
    std::vector<std::string> expected(c.frames.begin(), c.frames.end());
    EXPECT_EQ(FramesSent(bench.m_sim), expected);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Kelvo2IdentifyTest, ::testing::ValuesIn(kIdentifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Silence differs from a wrong reply: a refused reply replaces the model name, while no reply
// leaves it as it was.
TEST(Kelvo2Commands, IdentifyWithoutAnAnswerKeepsTheName) {
    Kelvo2CommandsBench bench;
    // An empty answer list means that the frame is expected and then met with silence. Both frames
    // are scripted because the unanswered switch does not stop Identify, which goes on to ask.
    bench.m_sim.SetScript({CSimStep::Expect(Kelvo2Bytes(kSwitch), {}), CSimStep::Expect(Kelvo2Bytes(kAsk), {})});
    Kelvo2CommandsBench::Running<BOOL> identify([&] { return bench.m_model.Identify(); });
    // Two full waits follow each other, one for the switch and one for the question, so a silent
    // instrument costs 3000 ms before Identify gives up.
    EXPECT_EQ(bench.NextWait(), 1500);
    bench.m_clock.Advance(1500);
    EXPECT_EQ(bench.NextWait(), 1500);
    bench.m_clock.Advance(1500);
    EXPECT_FALSE(identify.Get());
    EXPECT_EQ(bench.m_model.m_strModelName, CString("KELVO2"));
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << "identify reports no silence";
}

TEST(Kelvo4Commands, IdentifyTakesTRVWithTheRtsLineRaisedBeforeTheFrame) {
    CKelvo2Bench<CInstrument_KELVO4> bench(SimSerialFace::Backend, Kelvo2IdentityOf(13));
    // Starting at 500 puts the line change at a time other than zero, so the times checked below
    // can't match by being unset.
    bench.m_clock.Advance(500);
    bench.m_model.m_strModelName = "before";
    EXPECT_TRUE(bench.m_model.Identify());
    EXPECT_EQ(bench.m_model.m_nModelCode, 13);
    EXPECT_EQ(bench.m_model.m_strModelName, CString("KELVO4"));
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 72 00 00 00 00"});
    const std::vector<CSimRtsAtFrame> frames = bench.m_sim.RtsAtFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Guards the two reads through lastChange that follow, which need a line change recorded
    // before the frame.
    ASSERT_TRUE(frames[0].lastChange);
    EXPECT_EQ(frames[0].lastChange->change.on, TRUE);
    EXPECT_EQ(frames[0].lastChange->atMs, 500u);
    // The frame leaves 20 ms after the line was raised, 520 - 500. Dropping that pause or sending
    // before raising the line fails here.
    EXPECT_EQ(frames[0].frameAtMs, 520u);

    // Near misses of the accepted TRV: a longer reply, lower case, a trailing blank and another
    // model's reply. Each is refused and still becomes the model name, so every turn overwrites
    // the name left by the one before.
    for (const char* other : {"TRV6293", "trv", "TRV ", "KO6292"}) {
        CSimKelvo2Identity identity = Kelvo2IdentityOf(13);
        identity.identifyReply = other;
        bench.m_sim.SetIdentity(identity);
        EXPECT_FALSE(bench.m_model.Identify()) << other;
        EXPECT_EQ(bench.m_model.m_strModelName, CString(other));
    }
}

// ---- serial number, version, file address, screen ---------------------------------------------------

// Connect against the simulator's serial number. An odd count of bytes puts the end byte at an
// odd position of the word stream, where it is data: that answer never ends, and the exchange
// waits out its time.
template <class Class>
BOOL ConnectOn(CKelvo2Bench<Class>& bench, size_t serialBytes) {
    // Connect runs beside the test so that its waits can be watched. With an even count the answer
    // ends by itself and Get returns without the clock being moved.
    typename CKelvo2Bench<Class>::template Running<BOOL> connect([&] { return bench.m_model.Connect(); });
    if (serialBytes % 2 != 0) {
        const long timeout = 1500;
        EXPECT_EQ(bench.NextWait(), timeout) << "the answer";
        EXPECT_EQ(bench.NextWait(), timeout) << "its end that never comes";
        // One advance is enough for both waits: the answer came while the clock stood still, so
        // the second wait began at the same virtual time as the first.
        bench.m_clock.Advance(timeout);
    }
    return connect.Get();
}

// The model is a KELVO2 in each case; what changes is the code in CAppState. Code 11 takes exactly
// two bytes and code 25 exactly four. An answer of another width is refused, not cut or padded,
// and the old serial number stays.
TEST(Kelvo2Commands, SerialNumberWidthFollowsTheApplicationsModelCode) {
    struct Case {
        int appModel;
        size_t bytes;
        BOOL result;
        DWORD serial;
    };
    const Case cases[] = {
        {.appModel = 11, .bytes = 2, .result = TRUE, .serial = 0x1234},
        {.appModel = 25, .bytes = 4, .result = TRUE, .serial = 0x00011234},
        {.appModel = 11, .bytes = 4, .result = FALSE, .serial = 77},
        {.appModel = 25, .bytes = 2, .result = FALSE, .serial = 77},
        {.appModel = 11, .bytes = 3, .result = FALSE, .serial = 77},
        {.appModel = 25, .bytes = 3, .result = FALSE, .serial = 77},
    };
    for (const Case& c : cases) {
        // The object is handed to nobody, yet the result depends on it: Connect looks up the
        // application's model code by itself. It must therefore exist before Connect runs.
        CAppState app;
        app.m_nModelCode = c.appModel;
        CSimKelvo2Identity identity;
        // One bit lies above the low word, so the two widths give different numbers: two bytes
        // carry 0x1234, four carry 0x00011234.
        identity.serialNumber = 0x00011234;
        identity.serialBytes = c.bytes;
        Kelvo2CommandsBench bench(SimSerialFace::Backend, identity);
        // A value that no answer here produces; finding 77 afterwards shows that a refused answer
        // did not touch the field.
        bench.m_model.m_dwSerialNumber = 77;
        EXPECT_EQ(ConnectOn(bench, c.bytes), c.result) << c.appModel << " " << c.bytes;
        EXPECT_EQ(bench.m_model.m_dwSerialNumber, c.serial) << c.appModel << " " << c.bytes;
    }
}

// The answer is one big-endian number, split by 100 into major and minor. 01 2C is 300, hence 3
// and 0; 02 07 is 519, hence 5 and 19; the single byte 63 is 99, hence 0 and 99. Three bytes fail
// and leave both parts at 9.
TEST(Kelvo2Commands, VersionOfAtMostTwoBytes) {
    const std::tuple<const char*, int, int, int> cases[] = {
        {"01 2C", 1, 3, 0}, {"02 07", 1, 5, 19}, {"63", 1, 0, 99}, {"", 1, 0, 0}, {"00 01 2C", 0, 9, 9}};
    for (const auto& [data, result, major, minor] : cases) {
        Kelvo2CommandsBench bench;
        bench.m_model.m_byVersionMajor = 9;
        bench.m_model.m_byVersionMinor = 9;
        bench.m_sim.SetScript({Answers("72 83 00 00 00 00", CbAnswerShape::UntilEnd, data)});
        EXPECT_EQ(bench.m_model.ReadVersion(0), result) << data;
        EXPECT_EQ(bench.m_model.GetVersionMajor(), major) << data;
        EXPECT_EQ(bench.m_model.GetVersionMinor(), minor) << data;
    }
}

// The file number 7 goes into the third byte of the frame, and the answer is read high byte first:
// 01 02 03 gives 0x010203. With two or four bytes the call returns 0 and does not write to the
// caller's variable.
TEST(Kelvo2Commands, FileAddressOfExactlyThreeBytes) {
    const std::tuple<const char*, int, DWORD> cases[] = {
        {"01 02 03", 1, 0x010203}, {"01 02", 0, 0xFFFFFFFF}, {"01 02 03 04", 0, 0xFFFFFFFF}};
    for (const auto& [data, result, address] : cases) {
        Kelvo2CommandsBench bench;
        bench.m_sim.SetScript({Answers("72 88 07 00 00 00", CbAnswerShape::UntilEnd, data)});
        // Three bytes reach at most 0xFFFFFF, so this start value can't be mistaken for an address
        // that was read.
        DWORD got = 0xFFFFFFFF;
        EXPECT_EQ(bench.m_model.GetFileAddress(7, &got), result) << data;
        EXPECT_EQ(got, address) << data;
    }
}

TEST(Kelvo2Commands, LongParameterIsTheAnswerBigEndian) {
    Kelvo2CommandsBench bench;
    EXPECT_EQ(bench.m_model.ReadLongParameter(), 1);
    EXPECT_EQ(bench.m_model.m_longParameter, 0x01020304u);
}

TEST(Kelvo2Commands, ScreenOf2048BytesIsKept) {
    CSimKelvo2Identity identity;
    // Steps of 7, cut to a byte, run through all 256 values before repeating, so neighbouring
    // bytes differ and a shifted screen would not compare equal.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i * 7);
    Kelvo2CommandsBench bench(SimSerialFace::Backend, identity);
    // Has to exist before the capture starts, as it records the progress window that CaptureScreen
    // opens.
    CProgressRecorder windows;
    ASSERT_EQ(bench.m_model.CaptureScreen(), 1);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 75 00 00 00 00"});
    ASSERT_NE(bench.m_model.m_pScreenData, nullptr);
    EXPECT_EQ(bench.m_model.m_nScreenDataLength, 2048);
    EXPECT_EQ(SimBytes(bench.m_model.m_pScreenData, bench.m_model.m_pScreenData + 2048), identity.screen);
    EXPECT_EQ(windows.Titles(), std::vector<std::string>{"Get Screen in progress: Wait..."});
    EXPECT_EQ(windows.Position(), 2048);
}

TEST(Kelvo2Commands, ScreenOf2047BytesFailsAtItsTimeOut) {
    Kelvo2CommandsBench bench;
    // The data is one byte short of the 2048 that CaptureScreen needs.
    bench.m_sim.SetScript(
        {Answers("72 75 00 00 00 00", CbAnswerShape::Exact, SimHex(SimBytes(2047, 0x55)).c_str())});
    Kelvo2CommandsBench::Running<int> capture([&] { return bench.m_model.CaptureScreen(); });
    // The end byte stands in for the last screen byte; the exchange then waits for one more.
    // The answer comes in reads of the receive thread's size, each after a wait of its own.
    const size_t reads = (6 + 2047 + 1 + CRxD::kReadSize - 1) / CRxD::kReadSize;
    // The loop runs reads + 1 times: one wait for each read, and a last one for the byte that does
    // not come. Each shows the full 2524, because the clock has not moved in the meantime.
    for (size_t wait = 0; wait <= reads; ++wait) ASSERT_EQ(bench.NextWait(), 2524) << wait;
    bench.m_clock.Advance(2524);
    EXPECT_EQ(capture.Get(), 0);
    EXPECT_EQ(bench.m_model.m_pScreenData, nullptr);
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << "bytes came: no message";
}

// ---- data blocks and the frame-length switch ---------------------------------------------------------

TEST(Kelvo2Commands, MemoryBlockGoesInAFrameOfItsLengthBetweenTwoSwitches) {
    Kelvo2CommandsBench bench;
    const SimBytes data = Counting(20);
    ASSERT_EQ(bench.m_model.WriteMemoryBlock(0x1234, data.data(), 20), 1);
    const std::vector<std::string> expected = {
        "72 84 19 00 00 00",
        SimHex(SimJoin({Kelvo2Bytes("72 6A 12 34 2C"), data})),
        SimHex(SimJoin({Kelvo2Bytes("72 84 06"), SimBytes(22, 0)})),
    };
    EXPECT_EQ(FramesSent(bench.m_sim), expected);
    EXPECT_EQ(bench.m_sim.Memory(0x1234, 20), data);
    // Back at 6, which the six-byte commands that follow depend on.
    EXPECT_EQ(bench.m_sim.FrameLength(), 6u);
}

TEST(Kelvo2Commands, SilentMemoryBlockFailsAndSaysSo) {
    Kelvo2CommandsBench bench;
    const SimBytes data = Counting(2);
    // Two data bytes make a frame of 5 + 2 = 7, so the block and the switch back are both seven
    // bytes long. The switches are answered and the block is not.
    bench.m_sim.SetScript({Answers("72 84 07 00 00 00", CbAnswerShape::UntilEnd, ""),
                           CSimStep::Expect(Kelvo2Bytes("72 6A 00 10 2C 01 02"), {}),
                           Answers("72 84 06 00 00 00 00", CbAnswerShape::UntilEnd, "")});
    Kelvo2CommandsBench::Running<int> write([&] { return bench.m_model.WriteMemoryBlock(0x10, data.data(), 2); });
    // This wait ends through the scripted answer, so the clock must not be moved until the block's
    // wait has begun.
    EXPECT_EQ(bench.NextWait(), 1500) << "the switch";
    EXPECT_EQ(bench.NextWait(), 1500) << "the block";
    bench.m_clock.Advance(1500);
    EXPECT_EQ(write.Get(), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    // The switch back follows even a failed block; without it the instrument would stay at
    // seven-byte frames and the next six-byte command would not fit.
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), 3u) << "the switch back all the same";
}

TEST(Kelvo2Commands, VerifiedBlockAsksTheLongParameterFirstAndChecksTheCount) {
    // The answer must be the number of bytes written, as exactly two bytes. 00 14 is 20 and
    // passes; 00 13 is 19. A lone 14 and 00 00 14 hold the right number in the wrong width and
    // fail too.
    const std::tuple<const char*, int> counts[] = {{"00 14", 1}, {"00 13", 0}, {"14", 0}, {"00 00 14", 0}};
    const SimBytes data = Counting(20);
    const SimBytes block = SimJoin({Kelvo2Bytes("72 85 00 28 2C"), data});
    for (const auto& [answer, result] : counts) {
        Kelvo2CommandsBench bench;
        // The script fixes the order: long parameter, switch to 25, block, switch back. The last
        // is expected in the failing cases as well, because the count is judged without skipping
        // it.
        bench.m_sim.SetScript({
            Answers("72 7E 00 00 00 00", CbAnswerShape::UntilEnd, "00 00 00 01"),
            Answers("72 84 19 00 00 00", CbAnswerShape::UntilEnd, ""),
            CSimStep::Expect(block, {{CbAnswer(block.size(), {.data = Kelvo2Bytes(answer)}), 0}}),
            Answers(SimHex(SimJoin({Kelvo2Bytes("72 84 06"), SimBytes(22, 0)})).c_str(), CbAnswerShape::UntilEnd, ""),
        });
        EXPECT_EQ(bench.m_model.WriteBlockVerified(0x28, data.data(), 20), result) << answer;
        // The long parameter was read before the block went out, so it is kept even when the count
        // is wrong.
        EXPECT_EQ(bench.m_model.m_longParameter, 1u);
    }
}

TEST(Kelvo2Commands, VerifiedBlockBuildsTheItemLastErased) {
    Kelvo2CommandsBench bench;
    // This frame goes straight to the simulator, past the model, and names the item 1, 2. The
    // block written next must then be stored under that key with all four of its bytes.
    bench.m_link.Answer(Kelvo2Bytes("72 7D 01 02 2C 00"), 0);
    const SimBytes data = Kelvo2Bytes("01 02 00 05");
    EXPECT_EQ(bench.m_model.WriteBlockVerified(0, data.data(), 4), 1);
    EXPECT_EQ(bench.m_sim.Items().Get({1, 2}), data);
}

// The frame length travels in one byte and a block adds five bytes to its data, so 250 is the
// limit: 250 + 5 = 255, or FF, while 251 would need 256.
TEST(Kelvo2Commands, BlocksOver250BytesAreRefusedUnsent) {
    Kelvo2CommandsBench bench;
    const SimBytes data = Counting(251);
    EXPECT_EQ(bench.m_model.WriteMemoryBlock(0x10, data.data(), 251), 0);
    EXPECT_EQ(bench.m_model.WriteBlockVerified(0x10, data.data(), 251), 0);
    EXPECT_EQ(bench.m_model.WriteMemoryBlock(0x10000, data.data(), 4), 0) << "a 16-bit address";
    // Entirely empty, so the refusal comes before even the first length switch; a refused block
    // can't leave the instrument at another frame length.
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());

    EXPECT_EQ(bench.m_model.WriteMemoryBlock(0x10, data.data(), 250), 1) << "250 fits: a frame of 255";
    EXPECT_EQ(bench.m_sim.Log().Frames()[0], Kelvo2Bytes("72 84 FF 00 00 00"));
    EXPECT_EQ(bench.m_sim.Memory(0x10, 250), SimBytes(data.begin(), data.begin() + 250));
}

// ---- memory reads -----------------------------------------------------------------------------------

TEST(Kelvo2Commands, MemoryReadKeepsTheAnswerWithItsLength) {
    Kelvo2CommandsBench bench;
    bench.m_sim.SetMemory(0x1234, Kelvo2Bytes("AA BB CC DD"));
    ASSERT_EQ(bench.m_model.ReadMemory(0x1234, 4), 1);
    ASSERT_NE(bench.m_model.ReadBuffer(), nullptr);
    EXPECT_EQ(SimHex(bench.m_model.ReadBuffer()->vec()), "AA BB CC DD");
    // m_pMemoryData points into the read buffer and owns nothing. FreeReadBuffer therefore has to
    // clear both, or the pointer would outlive its bytes.
    EXPECT_EQ(bench.m_model.m_pMemoryData, bench.m_model.ReadBuffer()->GetData());
    bench.m_model.FreeReadBuffer();
    EXPECT_EQ(bench.m_model.ReadBuffer(), nullptr);
    EXPECT_EQ(bench.m_model.m_pMemoryData, nullptr);
}

TEST(Kelvo2Commands, SilentMemoryReadFreesTheBufferAndSaysSo) {
    Kelvo2CommandsBench bench;
    // A first successful read puts a buffer in place. Without it, the null pointers checked at the
    // end would prove nothing about freeing.
    ASSERT_EQ(bench.m_model.ReadMemory(0x0000, 2), 1);
    // Drops the waits of the first read, so that NextWait below reports one of the silent read.
    bench.ForgetWaits();
    bench.m_sim.SilenceNext(1);
    Kelvo2CommandsBench::Running<int> read([&] { return bench.m_model.ReadMemory(0x0000, 2); });
    EXPECT_EQ(bench.NextWait(), 1501);
    bench.m_clock.Advance(1501);
    EXPECT_EQ(read.Get(), 0);
    EXPECT_EQ(bench.m_model.ReadBuffer(), nullptr);
    EXPECT_EQ(bench.m_model.m_pMemoryData, nullptr);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

// The frame has two bytes for the address, so 0x10000 does not fit. Such calls return 0 before
// anything is sent.
TEST(Kelvo2Commands, MemoryReadsOutsideTheFrameAreRefusedUnsent) {
    Kelvo2CommandsBench bench;
    EXPECT_EQ(bench.m_model.ReadMemory(0x10000, 2), 0);
    EXPECT_EQ(bench.m_model.ReadMemory(0x10, 0), 0);
    EXPECT_EQ(bench.m_model.ReadMemory(0x10, 0xFFFC), 0) << "an answer mode, not a count";
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());
}

TEST(Kelvo2Commands, ByteReadGivesTheByte) {
    Kelvo2CommandsBench bench;
    bench.m_sim.SetMemory(0x0102, Kelvo2Bytes("5A"));
    BYTE value = 0;
    EXPECT_EQ(bench.m_model.ReadByte(0x0102, value), 1);
    EXPECT_EQ(value, 0x5A);
}

TEST(Kelvo2Commands, ItemBlockReadsAValidHeader) {
    // Kind 1, number 5, 0x20 bytes after the header, "PLAN A", FF FF FF, '7'.
    const SimBytes header = Kelvo2Bytes("01 05 00 20 50 4C 41 4E 20 41 00 00 FF FF FF 37");
    Kelvo2CommandsBench bench;
    bench.m_sim.SetMemory(0x0200, header);
    // The position works both ways: it brings in the address of the header and takes back the
    // decoded fields and the advanced address.
    CKelvo2ItemPosition position{.address = 0x0200};
    EXPECT_EQ(bench.m_model.ReadItemBlock(position), 1);
    EXPECT_EQ(position.kind, 1);
    EXPECT_EQ(position.number, 5);
    EXPECT_EQ(position.length, 0x20);
    // The header takes 16 bytes: 0x0200 + 0x10 = 0x0210. The next item follows its 0x20 bytes of
    // content, at 0x0230.
    EXPECT_EQ(position.address, 0x0210) << "past the header";
    EXPECT_EQ(position.next, 0x0230);
    EXPECT_EQ(bench.m_model.ReadBuffer(), nullptr);
    // A single read of 0x10 bytes: the header is fetched, the content after it is not.
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 7F 02 00 00 10"});
}

TEST(Kelvo2Commands, ItemBlockRefusesAnInvalidHeader) {
    // Each header differs from the valid one in a single byte, so each refusal has one cause.
    const char* headers[] = {
        "01 05 00 20 50 4C 41 4E 20 41 00 00 FF FF FF 36",  // no '7'
        "0B 05 00 20 50 4C 41 4E 20 41 00 00 FF FF FF 37",  // kind 11
    };
    for (const char* header : headers) {
        Kelvo2CommandsBench bench;
        bench.m_sim.SetMemory(0x0200, Kelvo2Bytes(header));
        // Starting the fields at 9 makes the clearing of number and length visible. The address
        // has to stay at the header, since the step past it belongs to a valid one.
        CKelvo2ItemPosition position{.address = 0x0200, .kind = 9, .number = 9, .length = 9, .next = 9};
        EXPECT_EQ(bench.m_model.ReadItemBlock(position), 0) << header;
        EXPECT_EQ(position.number, 0);
        EXPECT_EQ(position.length, 0);
        EXPECT_EQ(position.address, 0x0200);
        EXPECT_EQ(bench.m_model.ReadBuffer(), nullptr);
    }
}

// ---- the port's speed -------------------------------------------------------------------------------

template <class Class>
void CheckFastBaud(int fast) {
    CKelvo2Bench<Class> bench;
    CSerialPortEx& port = bench.m_link.Port();
    const HWND window = 0x1234;
    // The receiver window is set first so that there is something for SetFastBaud to take away and
    // for RestoreBaud to put back.
    port.SetReceiverWindow(window);
    EXPECT_EQ(bench.m_model.SetFastBaud(), 1);
    int baud = 0;
    port.GetBaudRate(&baud);
    EXPECT_EQ(baud, fast);
    // SetReceiverWindow returns the window set before, so the call serves as a query. It also sets
    // 0, which means that the window found after RestoreBaud must have been remembered by the
    // model.
    EXPECT_EQ(port.SetReceiverWindow(0), 0) << "no window while fast";
    EXPECT_EQ(bench.m_model.RestoreBaud(), 1);
    port.GetBaudRate(&baud);
    EXPECT_EQ(baud, 38400);
    EXPECT_EQ(port.SetReceiverWindow(0), window);
    // The speed changes at the port alone; the instrument is sent no frame about it.
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());
}

// For the KELVO2 the fast speed equals the normal one, so the window checks are what show the
// switch and the return.
TEST(Kelvo2Commands, FastBaudIs38400AndBack) { CheckFastBaud<CInstrument_KELVO2>(38400); }

TEST(Kelvo4Commands, FastBaudIs9600AndBack) { CheckFastBaud<CInstrument_KELVO4>(9600); }

// ---- the KELVO4's serial number and the operations without traffic ------------------------------------

TEST(Kelvo4Commands, SerialNumberOfExactlyTwoBytes) {
    // Unlike the KELVO2 test, no application state is set up here: two bytes are accepted, three
    // and four are refused and leave 77 in place.
    const std::tuple<size_t, BOOL, DWORD> cases[] = {{2, TRUE, 0x1234}, {4, FALSE, 77}, {3, FALSE, 77}};
    for (const auto& [bytes, result, serial] : cases) {
        CSimKelvo2Identity identity = Kelvo2IdentityOf(13);
        identity.serialNumber = 0x1234;
        identity.serialBytes = bytes;
        CKelvo2Bench<CInstrument_KELVO4> bench(SimSerialFace::Backend, identity);
        bench.m_model.m_dwSerialNumber = 77;
        EXPECT_EQ(ConnectOn(bench, bytes), result) << bytes;
        EXPECT_EQ(bench.m_model.m_dwSerialNumber, serial) << bytes;
        EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 65 00 00 00 00"});
    }
}

// On the KELVO4 these calls return without using the line. ReadVersion reports success but leaves
// the version as it was, SendHomeKey returns 1 and SendKey returns 0.
TEST(Kelvo4Commands, VersionRevisionAndKeysWithoutTraffic) {
    CKelvo2Bench<CInstrument_KELVO4> bench(SimSerialFace::Backend, Kelvo2IdentityOf(13));
    bench.m_model.m_byVersionMajor = 4;
    EXPECT_EQ(bench.m_model.ReadVersion(0), 1);
    EXPECT_EQ(bench.m_model.m_byVersionMajor, 4);
    EXPECT_EQ(bench.m_model.ReadFirmwareRevision(), 1);
    EXPECT_EQ(bench.m_model.SendHomeKey(), 1);
    EXPECT_EQ(bench.m_model.SendKey(14), 0);
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());
    // The RTS line is left alone as well, whereas Identify raises it before its frame.
    EXPECT_TRUE(bench.m_link.FakeBackend()->LineChanges().empty());
}

TEST(Kelvo2Commands, RevisionNeedsNoTraffic) {
    Kelvo2CommandsBench bench;
    EXPECT_EQ(bench.m_model.ReadFirmwareRevision(), 1);
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());
}

TEST(Kelvo2Commands, ResetEmptiesTheItemList) {
    Kelvo2CommandsBench bench;
    bench.m_model.m_itemPairs.Add(1);
    bench.m_model.m_itemPairs.Add(5);
    // An entry in a second list, to show that ResetRxBuffer empties m_itemPairs and not this one.
    bench.m_model.m_category1Numbers.Add(5);
    bench.m_model.ResetRxBuffer();
    EXPECT_EQ(bench.m_model.m_itemPairs.GetSize(), 0);
    EXPECT_EQ(bench.m_model.m_category1Numbers.GetSize(), 1) << "the other lists stay";
}

TEST(Kelvo6Commands, ModemLineResetDoesNothing) {
    CKelvo2Bench<CInstrument_KELVO6> bench(SimSerialFace::Backend, Kelvo2IdentityOf(25));
    EXPECT_EQ(bench.m_model.ResetViaModemLines(), 0);
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty());
    EXPECT_TRUE(bench.m_link.FakeBackend()->LineChanges().empty());
    // No pause either: the call returns 0 at once, with no frame, no line change and no time
    // spent.
    EXPECT_TRUE(bench.m_model.m_pauses.empty());
}

}  // namespace
