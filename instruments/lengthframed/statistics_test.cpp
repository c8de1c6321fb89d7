// The usage statistics and the defragmentation against the simulated instrument: the counters
// from the statistics block, the messages of a failed or invalid upload, which held block is
// taken as the statistics, and the one answer that starts a defragmentation.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

using Face = SimSerialFace;

// The reader's own texts sit in an unnamed namespace of its source file, so these are second
// copies. A rewording there must be repeated here or the comparisons fail.
constexpr char kInvalid[] = "Invalid Instrument Statistics!";
constexpr char kUploadFailed[] = "Error during Instrument Statistics upload!";
constexpr size_t kCounters = 16;

using Counters = std::array<DWORD, kCounters>;

// The destination as the caller reads it: 16 host-order 32-bit values.
Counters CountersOf(const std::array<BYTE, 64>& destination) {
    // The copy length is the source's 64 bytes, which fits only because 16 counters of 4 bytes are
    // exactly that many.
    Counters counters{};
    std::memcpy(counters.data(), destination.data(), destination.size());
    return counters;
}

// The step changes all four bytes of a counter, so swapped bytes or a shifted index show up: from
// 7, the second counter is 0x01010108, which reversed would read 0x08010101.
Counters SomeCounters(DWORD first) {
    Counters counters{};
    for (size_t i = 0; i < kCounters; ++i) counters[i] = first + static_cast<DWORD>(i) * 0x01010101u;
    return counters;
}

class LfStatisticsTest : public ::testing::Test {
protected:
    // Changes only what the simulated instrument will answer next; a block the instrument object
    // already holds keeps its old counters.
    void SetStatistics(const Counters& counters, WORD marker = 0x5555) {
        CSimLfIdentity identity(37);
        identity.statistics = counters;
        identity.statisticsMarker = marker;
        m_bench.sim.SetIdentity(identity);
    }
    int Read() { return m_bench.instrument->ReadInstrumentStatistics(m_destination.data()); }
    Counters Result() const { return CountersOf(m_destination); }

    CLfBench m_bench{Face::Backend};  // a refused answer is one chunk
    CScriptedMessageBox m_boxes;
    std::array<BYTE, 64> m_destination{};
};

TEST_F(LfStatisticsTest, CountersAreBigEndianAfterTheMarkerAndKey14Follows) {
    Counters counters = SomeCounters(7);
    counters[0] = 3600;
    counters[15] = 42;
    SetStatistics(counters);

    EXPECT_EQ(Read(), 1);

    EXPECT_EQ(Result(), counters);
    const SimBytes answer = m_bench.sim.Log().Sent().at(0);
    // After the start byte 08 comes the payload length 0x0042, which is 66: two marker bytes and
    // 16 counters of 4. The first counter, 3600, is 0x00000E10 and so travels as 00 00 0E 10.
    EXPECT_EQ(SimHex(SimBytes(answer.begin(), answer.begin() + 9)), "08 00 42 55 55 00 00 0E 10");
    EXPECT_EQ(m_bench.sim.Log().Frames(), (std::vector<SimBytes>{LfHex("72 00 01 B2"), LfHex("72 00 02 6E 17")}));
    EXPECT_FALSE(m_bench.instrument->m_block1.IsHeld());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(LfStatisticsTest, WrongMarkerIsInvalidLeavesTheCountersAndFreesTheBlock) {
    SetStatistics(SomeCounters(1), 0x5554);
    // A fill that is neither zero nor a counter from this test exposes any write: the marker must
    // be checked before the first counter is copied out.
    m_destination.fill(0xEE);

    EXPECT_EQ(Read(), 0);

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(kInvalid)});
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    for (BYTE b : m_destination) EXPECT_EQ(b, 0xEE);
    EXPECT_FALSE(m_bench.instrument->m_block1.IsHeld());
    EXPECT_EQ(SimHex(m_bench.sim.Keys()), "17");
}

// Five is the attempt limit in the command's row, so the simulated faults use up every try. The
// key is still sent, because the reader frees the block and sends it on every path.
TEST_F(LfStatisticsTest, FiveFailedRequestsAreAnUploadError) {
    SetStatistics(SomeCounters(1));
    m_bench.sim.WrongStartNext(5, 0x15);
    m_destination.fill(0xEE);

    EXPECT_EQ(Read(), 0);

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString(kUploadFailed)});
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    for (BYTE b : m_destination) EXPECT_EQ(b, 0xEE);
    const std::vector<SimBytes> frames = m_bench.sim.Log().Frames();
    // Five requests and the key frame.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[4], LfHex("72 00 01 B2"));
    EXPECT_EQ(frames[5], LfHex("72 00 02 6E 17"));
    EXPECT_EQ(m_bench.clock.NowMs(), 0u) << "tried again at once";
}

// Three bad answers leave two tries; the fourth succeeds and the fifth is not used, which gives
// four requests and one key frame. A bare 06 as start byte counts as a failed answer here.
TEST_F(LfStatisticsTest, FourthRequestAnsweredIsEnough) {
    SetStatistics(SomeCounters(9));
    m_bench.sim.WrongStartNext(3, 0x06);
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(Result(), SomeCounters(9));
    EXPECT_EQ(m_bench.sim.Log().Frames().size(), 5u);
}

TEST_F(LfStatisticsTest, HeldStatisticsBlockIsTakenWithoutAskingAgain) {
    SetStatistics(SomeCounters(100));
    // Loads the block without consuming it. The later read must return these counters, not the
    // newer ones, and then free the block.
    ASSERT_EQ(m_bench.instrument->ReadStatisticsBlock(), 1);
    SetStatistics(SomeCounters(200));

    EXPECT_EQ(Read(), 1);

    EXPECT_EQ(Result(), SomeCounters(100));
    EXPECT_EQ(m_bench.sim.Log().Frames(), (std::vector<SimBytes>{LfHex("72 00 01 B2"), LfHex("72 00 02 6E 17")}));
}

TEST_F(LfStatisticsTest, FileLeftHeldByAnotherReadIsNotTakenForStatistics) {
    // A file whose bytes would pass for a statistics block.
    SimBytes file = LfHex("55 55");
    for (DWORD counter : SomeCounters(300)) {
        const SimBytes bytes = SimBigEndian(counter, 4);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    m_bench.sim.Files().Put({0x55, 0x55}, file);
    // Leaves the file in the same buffer that the statistics use, so only the recorded origin can
    // tell the two apart; length and marker would both pass.
    ASSERT_TRUE(m_bench.instrument->ReadBlock2(0x55, 0x55));
    SetStatistics(SomeCounters(400));

    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(Result(), SomeCounters(400));

    // Nor an image handed in.
    m_bench.instrument->SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    SetStatistics(SomeCounters(500));
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(Result(), SomeCounters(500));
    // One request for the file, then a statistics request and a key for each of the two reads.
    // Handing in the image sends nothing.
    EXPECT_EQ(m_bench.sim.Log().Frames().size(), 5u);
}

struct BlockCase {
    const char* name;
    size_t length;  // of a block 55 55 00 00 00 01 00 00 00 02 …
    int result;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// The limit is 66 bytes, 2 of marker and 64 of counters. At 70 a seventeenth counter follows and
// is ignored; at 65 the last counter lacks one byte and the whole block is rejected, with no
// partial result.
const BlockCase kBlocks[] = {
    {"SixtySixBytes", 66, 1},
    {"LongerBlockGivesItsFirstSixteenCounters", 70, 1},
    {"OneByteShort", 65, 0},
    {"MarkerOnly", 2, 0},
    {"OneByte", 1, 0},
};

class LfStatisticsBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(LfStatisticsBlockTest, BlockTooShortForItsCountersIsInvalid) {
    const BlockCase& c = GetParam();
    CLfBench bench(Face::Backend);
    SimBytes block = LfHex("55 55");
    // Adds whole counters until the length is reached or passed, and the resize below trims the
    // excess: for 65 the block grows to 66 and loses one byte. For 1 and 2 the loop does not run.
    for (DWORD i = 1; block.size() < c.length; ++i) {
        const SimBytes bytes = SimBigEndian(i, 4);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    block.resize(c.length);
    // The script holds a single request even for the short blocks: a well-framed answer ends the
    // tries whatever its length, and the contents are judged only afterwards. That is why the
    // message is the invalid one and not the upload error.
    bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 01 B2"), {{LfAnswerFrame(block), 0}}),
                         CSimStep::Expect(LfHex("72 00 02 6E 17"), {{LfHex("08 00 00"), 0}})});
    CScriptedMessageBox boxes;
    std::array<BYTE, 64> destination{};
    destination.fill(0xEE);

    EXPECT_EQ(bench.instrument->ReadInstrumentStatistics(destination.data()), c.result);

    if (c.result) {
        Counters expected{};
        for (size_t i = 0; i < kCounters; ++i) expected[i] = static_cast<DWORD>(i + 1);
        EXPECT_EQ(CountersOf(destination), expected);
        EXPECT_TRUE(boxes.Boxes().empty());
    } else {
        EXPECT_EQ(boxes.Texts(), std::vector<CString>{CString(kInvalid)});
        for (BYTE b : destination) EXPECT_EQ(b, 0xEE);
    }
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
}

// The last argument turns each case name into part of the test name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Blocks, LfStatisticsBlockTest, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Defragmentation ----------------------------------------------------------------------------

struct DefragCase {
    const char* name;
    // The whole answer frame in hex: start byte, two length bytes, then the payload.
    const char* answer;
    int result;
};

void PrintTo(const DefragCase& c, std::ostream* os) { *os << c.name; }

// Success needs a payload of exactly one byte equal to 06. A longer payload of the same value, an
// empty one and a bare 06 without its frame all count as failure.
const DefragCase kDefrags[] = {
    {"Acknowledged06", "08 00 01 06", 1},
    {"TwoBytes0606", "08 00 02 06 06", 0},
    {"Refused15", "08 00 01 15", 0},
    {"PlainAcknowledgement", "08 00 00", 0},
    {"WrongStart", "06", 0},
};

class LfDefragTest : public ::testing::TestWithParam<DefragCase> {};

TEST_P(LfDefragTest, OnlyTheSingleByte06StartsItAndNothingIsTriedAgain) {
    const DefragCase& c = GetParam();
    CLfBench bench(Face::Backend);
    // Just one exchange is scripted, since the command must go out once even when it is refused.
    bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 01 82"), {{LfHex(c.answer), 0}})});
    CScriptedMessageBox boxes;

    EXPECT_EQ(bench.instrument->DefragMemory(), c.result);

    EXPECT_EQ(bench.sim.Log().Frames().size(), 1u);
    // The outcome is told through the return value alone; showing a message is left to the caller.
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, LfDefragTest, ::testing::ValuesIn(kDefrags),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
