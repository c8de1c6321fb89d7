// Downloads into a ZK4J instrument against the simulated instrument: the header writers, the
// channel-plan and memory-plan bodies with their read-back, the erasures and the erasure of
// what a keep table does not list. Frames and files are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/earlier/zk4j_test_support.h"
#include "platform/ui/progress_dlg.h"

namespace {

using Zk4jWritesBench = CZk4jBench<>;

// The failure text that the tests look for among the recorded message boxes. An empty list of
// texts means that no box was shown.
constexpr const char* kFail = "Verification Fail!";

// The channel-plan header record: name "PLAN", the count at 17, a marker byte after it.
std::array<BYTE, 22> ChannelHeader(BYTE count) {
    // The bytes not listed start as zero, so the name is padded with zeros and the expected frames
    // are fully known.
    std::array<BYTE, 22> header{'P', 'L', 'A', 'N'};
    header[17] = count;
    // A nonzero byte next to the count shows that the record goes out as given: the first test
    // expects 0C 5A among the bytes sent.
    header[18] = 0x5A;
    return header;
}

// 150 channel entries of 16 bytes: channel i is 'A'+i%26, 'b', i, ., frequency bytes i, 0x80+i.
std::vector<BYTE> Channels() {
    // Bytes 3 and 6 to 15 of each entry keep the filler EE. They are not part of what is sent, so
    // a wrong offset in the writer would show up in the frames.
    std::vector<BYTE> entries(150 * 16, 0xEE);
    for (size_t i = 0; i < 150; ++i) {
        BYTE* e = &entries[16 * i];
        // Worked for channel 149: 149 % 26 is 19, which gives 'T' (54), byte 2 is 95, and the
        // frequency bytes are 95 and 80 + 15 = 95, all in hexadecimal.
        e[0] = static_cast<BYTE>('A' + i % 26);
        e[1] = 'b';
        e[2] = static_cast<BYTE>(i);
        e[4] = static_cast<BYTE>(i);
        e[5] = static_cast<BYTE>(0x80 + i % 0x80);
    }
    return entries;
}

std::string Zk4jWritesHex(const BYTE* bytes, size_t count) { return SimHex(SimBytes(bytes, bytes + count)); }

// The 0x80 frames that carry a block (longer than a WriteByte frame).
std::vector<std::string> Zk4jWritesBlocks(CSimDevice& sim) {
    // A WriteByte frame has six bytes: 72 80, two address bytes, 2C and the value. The blocks are
    // kept in the order of sending, and the tests index them by that order.
    std::vector<std::string> blocks;
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame.size() > 6 && frame[1] == 0x80) blocks.push_back(SimHex(frame));
    return blocks;
}

// A memory-plan entry (28 bytes) of the kind, with parameter bytes 14, 15 = A1 B2.
std::array<BYTE, 28> Programme(BYTE kind, const char* name) {
    // Bytes 4 to 7 and 26 to 27 stay zero and do not appear in the record sent, which has 22
    // bytes: 0 to 3, 8 to 17 and the name at 18 to 25.
    std::array<BYTE, 28> entry{};
    entry[0] = kind;
    entry[1] = 0x11;
    entry[2] = 0x22;
    entry[3] = 0x33;
    entry[8] = 0x78;  // 0x12345678, little-endian
    entry[9] = 0x56;
    entry[10] = 0x34;
    entry[11] = 0x12;
    entry[12] = 0xCD;  // 0xABCD, little-endian
    entry[13] = 0xAB;
    entry[14] = 0xA1;
    entry[15] = 0xB2;
    entry[16] = 0x44;
    entry[17] = 0x55;
    // Stops at the terminator or after eight characters, so a shorter name is followed by zeros.
    for (size_t i = 0; i < 8 && name[i]; ++i) entry[18 + i] = static_cast<BYTE>(name[i]);
    return entry;
}

// The memory-plan header record: name "MEMS", a byte at 17 that is not sent, the count at 18.
std::array<BYTE, 23> MemoryHeader(BYTE count) {
    // 23 bytes are given but 22 are sent. Leaving out byte 17 moves the later bytes down by one,
    // so the count at 18 arrives in the file at 16 + 17 = 33.
    std::array<BYTE, 23> header{'M', 'E', 'M', 'S'};
    header[16] = 0x16;
    header[17] = 0x99;
    header[18] = count;
    // The last byte is set so that a record cut short, or shifted by the wrong amount, is noticed
    // at the end of the header.
    header[22] = 0x22;
    return header;
}

// Puts the entries back to back, 28 bytes each, in the order of the kinds. All share one name and
// one set of values, so differences between the blocks sent come from the kind alone.
std::vector<BYTE> Programmes(const std::vector<BYTE>& kinds) {
    std::vector<BYTE> entries;
    for (const BYTE kind : kinds) {
        const auto e = Programme(kind, "PROG");
        entries.insert(entries.end(), e.begin(), e.end());
    }
    return entries;
}

}  // namespace

// ---- channel plans ------------------------------------------------------------------------------

TEST(Zk4jWrites, TwelveChannelPlanSendsHeaderBytesAllChannelsCommitsAndVerifies) {
    Zk4jWritesBench bench;
    auto header = ChannelHeader(12);
    std::vector<BYTE> entries = Channels();
    // The header has to go first: the plan body is verified against the header that was sent
    // before it.
    ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(4, header.data()), 1);
    ASSERT_EQ(bench.m_model.WriteTerStdPlanA(4, entries.data(), "PLAN"), 1);

    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    EXPECT_EQ(frames[0], "72 64 F0 00 00 00");
    EXPECT_EQ(frames[1], "72 7B 00 00 00 00");
    EXPECT_EQ(frames[2], "72 67 00 00 00 00");
    // 38 WriteByte frames: the file header, then the header record.
    std::string sentHeader;
    // 38 is the 16-byte file header and the 22-byte record. The three frames checked above come
    // before them, hence the index 3 + i.
    for (size_t i = 0; i < 38; ++i) {
        const std::string& frame = frames[3 + i];
        char address[8];
        std::snprintf(address, sizeof address, "%02X %02X", static_cast<unsigned>(i >> 8), static_cast<unsigned>(i & 0xFF));
        // In the hex text a byte takes three characters: the first four bytes fill 0 to 10, the
        // fifth stands at 12 and the value at 15.
        EXPECT_EQ(frame.substr(0, 11), "72 80 " + std::string(address)) << i;
        EXPECT_EQ(frame.substr(12, 2), "2C") << i;
        sentHeader += frame.substr(15, 2) + (i < 37 ? " " : "");
    }
    // The length field 03 04 is 772: the 22-byte record and 150 channels of 3 name and 2 frequency
    // bytes. With the 16-byte file header the file has 788 bytes.
    EXPECT_EQ(sentHeader,
              "01 04 03 04 50 4C 41 4E 00 00 00 00 00 00 00 37 "
              "50 4C 41 4E 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 5A 00 00 00");

    const std::vector<std::string> blocks = Zk4jWritesBlocks(bench.m_sim);
    // 150 channels go in groups of 15: ten name blocks of 45 bytes, then ten frequency blocks of
    // 30. The number of blocks does not depend on the header's count of 12.
    ASSERT_EQ(blocks.size(), 20u);
    for (size_t p = 0; p < 10; ++p) {
        // Names start after the 38 header bytes and take 450 bytes, so the frequencies start at
        // 488. The last frequency block starts at 758 and ends with the file at 788.
        const size_t name = 38 + 45 * p;
        const size_t frequency = 488 + 30 * p;
        // Five bytes of frame head and 45 of data make 50 bytes, or 149 characters, because the
        // last byte has no space after it.
        EXPECT_EQ(blocks[p].size(), (5 + 45) * 3 - 1) << p;
        EXPECT_EQ(blocks[p].substr(0, 14), SimHex({0x72, 0x80, static_cast<BYTE>(name >> 8), static_cast<BYTE>(name & 0xFF), 0x2C})) << p;
        EXPECT_EQ(blocks[10 + p].size(), (5 + 30) * 3 - 1) << p;
        EXPECT_EQ(blocks[10 + p].substr(0, 14),
                  SimHex({0x72, 0x80, static_cast<BYTE>(frequency >> 8), static_cast<BYTE>(frequency & 0xFF), 0x2C}))
            << p;
    }
    EXPECT_EQ(blocks[0].substr(15, 26), "41 62 00 42 62 01 43 62 02") << "bytes 0 to 2 of each channel";
    EXPECT_EQ(blocks[10].substr(15, 17), "00 80 01 81 02 82") << "bytes 4 and 5 of each channel";

    int commits = 0;
    std::vector<std::string> reads;
    for (const std::string& frame : frames) {
        // Searching backwards from position 0 can only match at the start of the text, so this
        // adds one for each frame that begins with 72 81.
        commits += frame.rfind("72 81", 0) == 0;
        if (frame.rfind("72 7C", 0) == 0) reads.push_back(frame);
    }
    EXPECT_EQ(commits, 1);
    // One file is read back, category 1 and plan 4, and the key frame with code 0E (14) is the
    // last thing sent.
    EXPECT_EQ(reads, std::vector<std::string>{"72 7C 01 04 00 00"});
    EXPECT_EQ(frames.back(), "72 6E 0E 00 00 00");

    // The simulated instrument keeps its files by category and number; channel plans are category
    // 1.
    const SimBytes stored = *bench.m_sim.Items().Get({1, 4});
    ASSERT_EQ(stored.size(), 788u);
    EXPECT_EQ(SimHex({stored[2], stored[3]}), "03 04");
    EXPECT_EQ(Zk4jWritesHex(&stored[38 + 3 * 149], 3), "54 62 95") << "channel 149 is sent too";
    EXPECT_EQ(Zk4jWritesHex(&stored[488 + 2 * 149], 2), "95 95");
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
    // The block read back for the comparison must not stay held once the download is over.
    EXPECT_FALSE(bench.m_model.HeldBlock());
}

TEST(Zk4jWrites, ChannelPlanReadBackComparesHeaderAndTheChannelsTheHeaderCounted) {
    struct Case {
        const char* what;
        size_t offset;  // of the read-back byte changed
        BYTE value;
        bool verified;
    };
    // 33 is the count's place in the file, 16 + 17. With 12 channels counted, the last name byte
    // compared is 38 + 33 + 2 = 73, so a change at 74, the first byte of channel 12, goes
    // unnoticed.
    const Case cases[] = {
        {"count 0 read back", 33, 0, false},
        {"a name byte of the header", 5, 'x', false},
        {"the instrument's header byte 13", 13, 0x77, true},
        {"the last counted channel's name", 38 + 3 * 11 + 2, 0x77, false},
        {"the last counted channel's frequency", 488 + 2 * 11 + 1, 0x77, false},
        {"a channel past the count", 38 + 3 * 12, 0x77, true},
    };
    for (const Case& c : cases) {
        Zk4jWritesBench bench;
        auto header = ChannelHeader(12);
        std::vector<BYTE> entries = Channels();
        ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(4, header.data()), 1);
        // Set between the two calls so that it changes the read-back of the plan body, not the
        // bytes stored by the download.
        bench.m_sim.PatchNextRead(c.offset, c.value);
        EXPECT_EQ(bench.m_model.WriteTerStdPlanA(4, entries.data(), "PLAN"), c.verified ? 1 : 0) << c.what;
        EXPECT_EQ(bench.m_boxes.Texts(), c.verified ? std::vector<CString>{} : std::vector<CString>{kFail}) << c.what;
        // The leaving key, 14, is sent only after a verified download; a failed one shows the box
        // and sends no key.
        EXPECT_EQ(bench.m_sim.Keys(), c.verified ? SimBytes{14} : SimBytes{}) << c.what;
    }
}

TEST(Zk4jWrites, ChannelPlanWithoutItsHeaderFailsTheVerification) {
    Zk4jWritesBench bench;
    std::vector<BYTE> entries = Channels();
    // An older plan 4, holding the very channels: what is compared is the header sent.
    SimBytes older(788, 0);
    // Category, number and count match the plan being written, while the name and the other header
    // bytes stay zero.
    older[0] = 1;
    older[1] = 4;
    older[33] = 12;
    for (size_t i = 0; i < 150; ++i) {
        std::copy_n(&entries[16 * i], 3, &older[38 + 3 * i]);
        std::copy_n(&entries[16 * i + 4], 2, &older[488 + 2 * i]);
    }
    // Stored before the write, so the read-back finds a complete file whose channels are all
    // equal. Only the header can make the verification fail.
    bench.m_sim.Items().Put({1, 4}, older);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(4, entries.data(), "PLAN"), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{kFail});
}

TEST(Zk4jWrites, ChannelPlanInTheSharedWindowNeitherClosesItNorSendsTheKey) {
    Zk4jWritesBench bench;
    CProgressDlg shared;
    shared.Show("Download");
    // The model uses this window instead of one of its own, so the caller decides when it closes
    // and when the key is sent.
    bench.m_model.m_pProgress = &shared;
    auto header = ChannelHeader(12);
    std::vector<BYTE> entries = Channels();
    ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(4, header.data()), 1);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanD(4, entries.data(), "PLAN"), 1);
    // The window is declared after the bench and destroyed before it, so the pointer is cleared
    // while the window still exists.
    bench.m_model.m_pProgress = nullptr;
    EXPECT_TRUE(shared.IsCreated());
    EXPECT_EQ(shared.GetOperationText(), CString("Verifying loaded plan... PLAN"));
    EXPECT_EQ(shared.GetTotal(), 24) << "twice the 12 channels";
    EXPECT_EQ(shared.GetPosition(), 24);
    EXPECT_TRUE(bench.m_sim.Keys().empty());
}

TEST(Zk4jWrites, FailedHeaderDirectoryStopsTheChannelPlanHeaderButNotTheMemoryPlans) {
    for (const bool channelPlan : {true, false}) {
        Zk4jWritesBench bench;
        // '{' is 7B, the directory command, which the header writer sends as its second frame.
        bench.m_sim.SilenceCommandAfter('{', 0);
        auto channel = ChannelHeader(1);
        auto memory = MemoryHeader(1);
        const int result = OnAutoClock([&] {
            return channelPlan ? bench.m_model.WriteChPlanHeaderA(4, channel.data())
                               : bench.m_model.WriteMemPlanHeader(4, memory.data());
        });
        // A channel-plan header gives up without the directory and sends none of its bytes. A
        // memory-plan header carries on and sends all 38, so callers cannot rely on the two
        // behaving alike.
        EXPECT_EQ(result, channelPlan ? 0 : 1) << channelPlan;
        EXPECT_EQ(Zk4jWritesBlocks(bench.m_sim).size(), 0u);
        size_t writes = 0;
        for (const std::string& frame : FramesSent(bench.m_sim)) writes += frame.rfind("72 80", 0) == 0;
        EXPECT_EQ(writes, channelPlan ? 0u : 38u) << channelPlan;
    }
}

// ---- memory plans -------------------------------------------------------------------------------

TEST(Zk4jWrites, ThreeProgrammesCarryTheirLengthRecordsAndTheSwappedPairByKind) {
    Zk4jWritesBench bench;
    auto header = MemoryHeader(3);
    // Kinds 3 and 20 keep the parameter pair as A1 B2, and kind 7 between them swaps it to B2 A1.
    // The neighbours show that the swap depends on the kind, not on the position.
    std::vector<BYTE> entries = Programmes({3, 7, 20});
    ASSERT_EQ(bench.m_model.WriteMemPlanHeader(5, header.data()), 1);
    ASSERT_EQ(bench.m_model.WriteMemPlanA(5, entries.data(), 3, "MEMS"), 1);

    const SimBytes stored = *bench.m_sim.Items().Get({2, 5});
    // 38 header bytes and three records of 22 bytes make 104. The length field 00 58 is 88, which
    // is the header record and the three programme records, 4 × 22.
    ASSERT_EQ(stored.size(), 104u) << "records at 38 to 103";
    EXPECT_EQ(SimHex(SimBytes(stored.begin(), stored.begin() + 16)), "02 05 00 58 4D 45 4D 53 00 00 00 00 00 00 00 37");
    EXPECT_EQ(SimHex(SimBytes(stored.begin() + 16, stored.begin() + 38)),
              "4D 45 4D 53 00 00 00 00 00 00 00 00 00 00 00 00 16 03 00 00 00 22")
        << "record byte 17 is not sent";
    const std::vector<std::string> blocks = Zk4jWritesBlocks(bench.m_sim);
    ASSERT_EQ(blocks.size(), 3u);
    // The addresses 26, 3C and 52 are 38, 60 and 82, one record apart. The 32-bit and 16-bit
    // values, little-endian in the entry, are sent big-endian.
    EXPECT_EQ(blocks[0], "72 80 00 26 2C 03 11 22 33 12 34 56 78 AB CD A1 B2 44 55 50 52 4F 47 00 00 00 00");
    EXPECT_EQ(blocks[1], "72 80 00 3C 2C 07 11 22 33 12 34 56 78 AB CD B2 A1 44 55 50 52 4F 47 00 00 00 00");
    EXPECT_EQ(blocks[2], "72 80 00 52 2C 14 11 22 33 12 34 56 78 AB CD A1 B2 44 55 50 52 4F 47 00 00 00 00");
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{14});
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(Zk4jWrites, MemoryPlanReadBackLeavesRecordByte13Uncompared) {
    struct Case {
        size_t offset;
        bool verified;
    };
    // The first three offsets lie in the second programme's record, at 73, 72 and 74. Byte 13,
    // sent as 55, may differ, while both its neighbours must match. 33 is the count in the header.
    for (const Case c : {Case{38 + 22 + 13, true}, Case{38 + 22 + 12, false}, Case{38 + 22 + 14, false},
                         Case{33, false}}) {
        Zk4jWritesBench bench;
        auto header = MemoryHeader(3);
        std::vector<BYTE> entries = Programmes({3, 7, 20});
        ASSERT_EQ(bench.m_model.WriteMemPlanHeader(5, header.data()), 1);
        // FE occurs at none of these places in the file sent, so the patch is a real change each
        // time.
        bench.m_sim.PatchNextRead(c.offset, 0xFE);
        EXPECT_EQ(bench.m_model.WriteMemPlanA(5, entries.data(), 3, "MEMS"), c.verified ? 1 : 0) << c.offset;
        EXPECT_EQ(bench.m_boxes.Texts(), c.verified ? std::vector<CString>{} : std::vector<CString>{kFail})
            << c.offset;
    }
}

TEST(Zk4jWrites, MoreThanTwoHundredProgrammesAreRefusedUnsent) {
    Zk4jWritesBench bench;
    // One entry more than the 200 allowed. The refusal comes before the first frame, so not even
    // the prepare command goes out.
    std::vector<BYTE> entries(201 * 28, 0);
    EXPECT_EQ(bench.m_model.WriteMemPlanA(5, entries.data(), 201, "MEMS"), 0);
    EXPECT_TRUE(FramesSent(bench.m_sim).empty());
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{kFail});
}

TEST(Zk4jWrites, MemoryPlanInTheSharedWindowStepsPerProgrammeAndSendsNoKey) {
    Zk4jWritesBench bench;
    CProgressDlg shared;
    shared.Show("Download");
    bench.m_model.m_pProgress = &shared;
    auto header = MemoryHeader(3);
    std::vector<BYTE> entries = Programmes({3, 7, 20});
    ASSERT_EQ(bench.m_model.WriteMemPlanHeader(5, header.data()), 1);
    EXPECT_EQ(bench.m_model.WriteMemPlanD(5, entries.data(), 3, "MEMS"), 1);
    bench.m_model.m_pProgress = nullptr;
    EXPECT_EQ(shared.GetOperationText(), CString("Verifying loaded plan... MEMS"));
    // One step for each programme, whereas a channel plan takes two for each channel.
    EXPECT_EQ(shared.GetTotal(), 3);
    EXPECT_EQ(shared.GetPosition(), 3);
    EXPECT_TRUE(bench.m_sim.Keys().empty());
}

// ---- erasures -----------------------------------------------------------------------------------

TEST(Zk4jWrites, EachEraseSendsItsCategoryBetweenPrepareAndTheDirectory) {
    struct Case {
        const char* what;
        // A plain function pointer, so that erasures with different parameters fit one table; the
        // lambdas capture nothing.
        int (*erase)(CInstrument_ZK4J&);
        const char* frame;
    };
    // Each frame holds 7D, the category and the file number. User data and the Rpl list are erased
    // as file 0 although 4 is passed in.
    const Case cases[] = {
        {"channel plan", [](CInstrument_ZK4J& m) { return m.EraseChPlanItem(4, "X"); }, "72 7D 01 04 2C 00"},
        {"memory plan", [](CInstrument_ZK4J& m) { return m.EraseMemPlanItem(4); }, "72 7D 02 04 2C 00"},
        {"logger", [](CInstrument_ZK4J& m) { return m.EraseLoggerItem(4); }, "72 7D 03 04 2C 00"},
        {"spectrum", [](CInstrument_ZK4J& m) { return m.EraseSpectrumItem(4); }, "72 7D 08 04 2C 00"},
        {"user data", [](CInstrument_ZK4J& m) { return m.EraseUserData(4); }, "72 7D 09 00 2C 00"},
        {"Rpl list", [](CInstrument_ZK4J& m) { return m.EraseRplItem(4, "X"); }, "72 7D 0B 00 2C 00"},
    };
    for (const Case& c : cases) {
        Zk4jWritesBench bench;
        // Only channel plan 4 is stored, yet each erasure is expected to return 1, so erasing
        // something absent counts as success.
        bench.m_sim.Items().Put({1, 4}, SimBytes(38, 1));
        EXPECT_EQ(c.erase(bench.m_model), 1) << c.what;
        EXPECT_EQ(FramesSent(bench.m_sim), EraseFrames(c.frame))
            << c.what;
    }
}

TEST(Zk4jWrites, ErasingAPlanLeavesTheListsWithoutIt) {
    Zk4jWritesBench bench;
    bench.m_sim.Items().Put({1, 4}, SimBytes(38, 1));
    bench.m_sim.Items().Put({1, 6}, SimBytes(38, 1));
    EXPECT_EQ(bench.m_model.EraseChPlanItem(4, "X"), 1);
    // The numbers come from a directory read after the erasure, so plan 6 alone is left in the
    // list.
    EXPECT_EQ(bench.m_model.m_planNumbers.vec(), std::vector<BYTE>{6});
    EXPECT_FALSE(bench.m_sim.Items().Get({1, 4}));
}

TEST(Zk4jWrites, EraseUnlistedErasesWhatTheKeepTableDoesNotKeep) {
    struct Case {
        const char* what;
        BYTE category;
        int (CInstrument_ZK4J::*erase)(std::span<const BYTE>);
        bool key;
    };
    const Case cases[] = {
        {"channel plans", 1, &CInstrument_ZK4J::EraseUnlistedChPlans, false},
        {"memory plans", 2, &CInstrument_ZK4J::EraseUnlistedMemPlans, false},
        {"loggers", 3, &CInstrument_ZK4J::EraseUnlistedLoggers, true},
    };
    for (const Case& c : cases) {
        Zk4jWritesBench bench;
        // The keep table covers numbers 0 to 9. 1 and 9 are marked and stay, 3 is in the table but
        // unmarked, and 10 and 12 lie beyond its end, so these three are erased.
        for (const BYTE n : {1, 3, 9, 10, 12}) bench.m_sim.Items().Put({c.category, n}, SimBytes(38, 1));
        // A file with number 3 in the next category (1 to 2, 2 to 3, 3 to 1). An erase frame for
        // it would break the expected list, so the pass must keep to its own category.
        bench.m_sim.Items().Put({static_cast<BYTE>(c.category % 3 + 1), 3}, SimBytes(38, 1));
        std::array<BYTE, 10> keep{};
        keep[1] = 1;
        keep[9] = 1;
        EXPECT_EQ((bench.m_model.*c.erase)(keep), 1) << c.what;
        std::vector<std::string> erased;
        for (const std::string& frame : FramesSent(bench.m_sim))
            if (frame.rfind("72 7D", 0) == 0) erased.push_back(frame);
        const std::string cat = SimHex({c.category});
        EXPECT_EQ(erased, (std::vector<std::string>{"72 7D " + cat + " 03 2C 00", "72 7D " + cat + " 0A 2C 00",
                                                    "72 7D " + cat + " 0C 2C 00"}))
            << c.what;
        EXPECT_EQ(FramesSent(bench.m_sim).front(), "72 64 F0 00 00 00") << c.what;
        // Only the logger pass ends with the leaving key; the two plan passes send none.
        EXPECT_EQ(bench.m_sim.Keys(), c.key ? SimBytes{14} : SimBytes{}) << c.what;
    }
}

TEST(Zk4jWrites, EraseUnlistedAfterAFailedListingErasesNothing) {
    Zk4jWritesBench bench;
    for (const BYTE n : {1, 3, 12}) bench.m_sim.Items().Put({1, n}, SimBytes(38, 1));
    ASSERT_EQ(bench.m_model.ReadDirectory(), 1);  // the lists of an earlier read
    bench.m_sim.SilenceCommandAfter('{', 0);
    // Nothing is marked to keep, so a pass that trusted the lists from the earlier read would
    // erase all three plans.
    std::array<BYTE, 2> keep{};
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.EraseUnlistedChPlans(keep); }), 0)
        << "a pass that could not look is no success";
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    for (const std::string& frame : FramesSent(bench.m_sim)) EXPECT_NE(frame.substr(0, 5), "72 7D") << frame;
    // The earlier lists are still in the model, but a failed listing must not be acted on: all
    // three files remain.
    EXPECT_EQ(bench.m_sim.Items().Size(), 3u);
}
