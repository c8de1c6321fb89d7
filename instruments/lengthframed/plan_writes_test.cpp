// Channel plans and memory plans written to the simulated instrument and read back: the files it
// stores (golden images made by testdata/make_plan_images.py), the frames of the byte-wise
// headers and the packets, the repeats and messages of each writer, and the records' writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "instruments/lengthframed/plan_test_patterns.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"
#include "testing/master_folder.h"
#include "testing/recording_progress_window.h"
#include "testing/scripted_messagebox.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Face = SimSerialFace;

// Each of these is the fourth byte of a frame. A file reaches the instrument in one of two ways:
// as write frames closed by a commit, or as an image opened by the image-start frame, which needs
// no commit. The counts of these codes therefore show which way a writer took and how often it
// started again.
constexpr BYTE kWrite = 0x80;
constexpr BYTE kCommit = 0x81;
constexpr BYTE kAbort = 0xF0;
constexpr BYTE kRead = 0x7C;
constexpr BYTE kDirectory = 0x7B;
constexpr BYTE kImageStart = 0xA4;
// Where the tests look for it, this key follows a successful write by an A or B writer, once the
// read-back has matched. The C, D and E writers leave it out, and so does a write that fails.
const SimBytes kRefreshKey = LfHex("17");

// A literal with its zeros, without the closing one.
template <size_t N>
SimBytes Pad(const char (&text)[N]) {
    // The length comes from the array bound, because a string length would stop at the first
    // embedded zero and lose the spaces after it.
    return SimBytes(text, text + N - 1);
}

// ---- Bench --------------------------------------------------------------------------------------

struct WriteBench {
    // The model decides the slots and the way of sending. Model 37 has 200 channel slots and takes
    // whole images from the plan records; model 64 has 150 slots and takes a byte-wise header
    // followed by packets.
    explicit WriteBench(int model = 37) : bench(Face::Backend, model, static_cast<WORD>(model), LfClock::kAutomatic) {
        // The plan records are given no instrument and reach it through the application, so the
        // pointer must be in place before a record is written. The bench keeps the ownership.
        bench.app.m_pInstrument = bench.instrument.get();
        // An instrument with nothing stored answers an empty directory, which the header writers
        // take as a failed read.
        bench.sim.Files().Put({3, 9}, LfHex("03 09 00 00"));
    }
    // This body runs before the members are destroyed, so neither pointer outlives what it points
    // to. A progress window lent by a test is declared after the bench and is already gone at this
    // point.
    ~WriteBench() {
        bench.instrument->m_pProgress = nullptr;
        bench.app.m_pInstrument = nullptr;
    }
    CInstrument_ZV38& I() { return *bench.instrument; }
    // Picks the frames of one subcommand out of the log in the order they were sent. Frames of
    // three bytes or fewer have no subcommand and are passed over. Refused frames are in the log
    // too, so counts include failed attempts.
    std::vector<SimBytes> Frames(BYTE subCommand) {
        std::vector<SimBytes> frames;
        for (const SimBytes& frame : bench.sim.Log().Frames())
            if (frame.size() > 3 && frame[3] == subCommand) frames.push_back(frame);
        return frames;
    }
    size_t Count(BYTE subCommand) { return Frames(subCommand).size(); }
    // A file that was never stored comes back empty, so a test that indexes into the result should
    // assert its size first.
    SimBytes File(BYTE kind, BYTE file) { return bench.sim.Files().Get({kind, file}).value_or(SimBytes{}); }
    // The data bytes and the offset of each write frame, in order.
    struct Write {
        WORD offset;
        size_t bytes;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> Writes() {
        std::vector<Write> writes;
        // The offset stands high byte first in bytes 4 and 5, and the data closes the frame after
        // seven bytes of overhead. A header byte thus makes a frame of eight bytes whose last byte
        // is the value written, which is why tests can read it with back().
        for (const SimBytes& f : Frames(kWrite)) writes.push_back({static_cast<WORD>(f[4] << 8 | f[5]), f.size() - 7});
        return writes;
    }

    CLfBench bench;
    CScriptedMessageBox boxes;
    CWaitCursorCounter cursor;
};

using Writes = std::vector<WriteBench::Write>;

// Builds the expected writes of equal packets that follow each other without a gap. Packets(40,
// 45, 10) gives offsets 40, 85 and so on up to 445, and the next packet would start at 490.
Writes Packets(WORD from, size_t bytes, size_t count) {
    Writes writes;
    for (size_t i = 0; i < count; ++i) writes.push_back({static_cast<WORD>(from + bytes * i), bytes});
    return writes;
}

// The header of every file here is 40 bytes long and goes out one byte per frame, at offsets 0 to
// 39.
Writes HeaderBytes() { return Packets(0, 1, 40); }

// Puts the expected runs one after another. Order matters, since the comparison with Writes() is
// element by element and a repeated header has to appear again at its place.
Writes Join(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Channel-plan images ------------------------------------------------------------------------

TEST(LfChannelPlanImages, OldFormatImageIsTheGoldenFileAndEndsWithTheKey) {
    // A 200-slot image has a 40-byte header, 200 entries of three bytes from offset 40 and 200 of
    // two bytes from offset 640, which makes 1040 bytes.
    WriteBench w;
    std::vector<BYTE> entries = OldEntries();
    std::array<BYTE, 22> block = ChannelBlock("TV", 5);
    std::vector<std::string> log;
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });

    ASSERT_TRUE(w.I().WriteTerStdPlanB(3, entries.data(), "TV", block.data()));
    CProgressDlg::SetWindowFactory(nullptr);

    EXPECT_EQ(w.File(1, 3), Golden("ch_plan_b_tv.hex"));
    EXPECT_EQ(w.bench.sim.Keys(), kRefreshKey);
    EXPECT_TRUE(w.boxes.Boxes().empty());
    EXPECT_TRUE(w.cursor.Paired());
    // Stops the test here when nothing was logged, because front() and back() on an empty vector
    // are undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "caption Writing Ch.Plan TV");
    EXPECT_EQ(log.back(), "closed");
    EXPECT_FALSE(w.I().m_block1.IsHeld()) << "the read-back goes with the write";
}

TEST(LfChannelPlanImages, NewFormatImageCarriesItsChannelCountInTheLength) {
    WriteBench w;
    std::vector<BYTE> entries = NewEntries();
    std::array<BYTE, 22> block = ChannelBlock("HALLO", 17);

    ASSERT_TRUE(w.I().WriteTerStdNewPlanB(2, entries.data(), "HALLO", 17, block.data()));

    const SimBytes file = w.File(1, 2);
    // 40 header bytes, 200 × 3 and 200 × 1 for the slots make 840, and 17 channels of 10 bytes
    // bring the file to 1010.
    EXPECT_EQ(file.size(), 1010u);
    // The length field counts the bytes after the first 16, low byte first: 1010 - 16 = 994 =
    // 0x03E2.
    EXPECT_EQ(SimBytes(file.begin() + 2, file.begin() + 4), LfHex("E2 03"));
    EXPECT_EQ(file, Golden("ch_plan_new_b_17.hex"));
}

TEST(LfChannelPlanImages, LongPlanNameIsCutToEightInTheImageOnly) {
    WriteBench w;
    std::vector<BYTE> entries = OldEntries();
    std::array<BYTE, 22> block = ChannelBlock("ABCDEFGHIJ", 0);
    // The copy shows that the image writer leaves the caller's block alone. The byte-wise header
    // writers do change theirs, so the two must not be taken as interchangeable by a caller that
    // uses the block again.
    const std::array<BYTE, 22> before = block;

    ASSERT_TRUE(w.I().WriteTerStdPlanE(0, entries.data(), "ABCDEFGHIJ", block.data()));

    const SimBytes file = w.File(1, 0);
    // The name stands in the image twice: cut to eight characters at offset 4, and again at offset
    // 16, where the block is copied in with its full name.
    EXPECT_EQ(SimBytes(file.begin() + 4, file.begin() + 12), LfText("ABCDEFGH"));
    EXPECT_EQ(SimBytes(file.begin() + 16, file.begin() + 26), LfText("ABCDEFGHIJ")) << "the block as held";
    EXPECT_EQ(block, before);
    EXPECT_TRUE(w.bench.sim.Keys().empty()) << "the memory write sends its own key";
}

TEST(LfChannelPlanImages, CountUnlikeTheBlockOrAboveTheSlotsIsRefusedUnsent) {
    WriteBench w;
    std::vector<BYTE> entries = NewEntries();
    // Byte 17 of the block holds the channel count. Here it says 17 while the call says 18, so the
    // mismatch alone is the reason for the refusal.
    std::array<BYTE, 22> block = ChannelBlock("X", 17);
    EXPECT_FALSE(w.I().WriteTerStdNewPlanB(0, entries.data(), "X", 18, block.data()));
    // Block and argument now agree on 201, so what refuses this call is the limit of 200 slots.
    block[17] = 201;
    EXPECT_FALSE(w.I().WriteTerStdNewPlanE(0, entries.data(), "X", 201, block.data()));
    // The check comes before any traffic: a refused count sends not even a directory request, and
    // the user sees no message.
    EXPECT_TRUE(w.bench.sim.Log().Frames().empty());
    EXPECT_TRUE(w.boxes.Boxes().empty());
}

// The repeats of B and E on the simulator's knobs.
struct ImageRetryCase {
    const char* name;
    bool e;
    int changedReads;
    int refusedPages;
    bool ok;
    size_t passes;
    size_t reads;
    std::vector<CString> boxes;
};

class LfChannelImageRetryTest : public ::testing::TestWithParam<ImageRetryCase> {};

TEST_P(LfChannelImageRetryTest, RepeatsAsItsTableSays) {
    const ImageRetryCase& c = GetParam();
    WriteBench w;
    std::vector<BYTE> entries = OldEntries();
    std::array<BYTE, 22> block = ChannelBlock("TV", 5);
    // Faults are set just before the write so that nothing else can use them up. A zero leaves the
    // simulator's knob untouched.
    if (c.changedReads) w.bench.sim.ChangeReadBacksNext(c.changedReads);
    if (c.refusedPages) w.bench.sim.RefusePagesNext(c.refusedPages);

    const int result = c.e ? w.I().WriteTerStdPlanE(3, entries.data(), "TV", block.data())
                           : w.I().WriteTerStdPlanB(3, entries.data(), "TV", block.data());

    EXPECT_EQ(result != 0, c.ok);
    EXPECT_EQ(w.Count(kImageStart), c.passes);
    EXPECT_EQ(w.Count(kRead), c.reads);
    EXPECT_EQ(w.boxes.Texts(), c.boxes);
    EXPECT_TRUE(w.cursor.Paired());
    // The read-back buffer must be released on every way out, including a failed comparison and a
    // refused page.
    EXPECT_FALSE(w.I().m_block1.IsHeld());
}

// B reads once per pass and sends the image up to three times when the comparison fails, but gives
// up at the first failed transmission. E first reads the same image up to three times, then sends
// it once more and reads that once, hence 2 passes and 4 reads at most. Eleven refused pages use
// up one pass, so 33 are needed to exhaust E's three.
INSTANTIATE_TEST_SUITE_P(
    Table, LfChannelImageRetryTest,
    ::testing::Values(ImageRetryCase{"BOneChangedSecondPass", false, 1, 0, true, 2, 2, {}},
                      ImageRetryCase{"BThreeChangedFails", false, 3, 0, false, 3, 3, {"Verification Fail!"}},
                      ImageRetryCase{"BRefusedPage", false, 0, 11, false, 1, 0, {"Transmission Fault!"}},
                      ImageRetryCase{"ETwoChangedReadsAgain", true, 2, 0, true, 1, 3, {}},
                      ImageRetryCase{"EThreeChangedSendsAgain", true, 3, 0, true, 2, 4, {}},
                      ImageRetryCase{"EAlwaysChanged", true, 10, 0, false, 2, 4, {"Verification Fail!"}},
                      ImageRetryCase{"ERefusedThreeTimes", true, 0, 33, false, 3, 0, {"Transmission Fault!"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Byte-wise headers and packets (150-slot models) --------------------------------------------

TEST(LfChannelPlanPackets, Model64OldPlanAsHeaderBytesThenTwentyPacketsThenCommit) {
    // On this path the caller makes two calls in a fixed order: the header writer first, then the
    // packet writer for the same file, which commits, reads back and compares.
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("ABCDEFGHIJ", 150);

    ASSERT_TRUE(w.I().WriteChPlanHeaderA(1, block.data()));
    // The header writer puts the name into its sent form in the caller's own block: at most eight
    // characters, a zero, then spaces up to 17 bytes. The ten-character name loses IJ.
    EXPECT_EQ(SimBytes(block.begin(), block.begin() + 17), Pad("ABCDEFGH\0        "));
    ASSERT_TRUE(w.I().WriteTerStdPlanA(1, entries.data(), "ABCDEFGHIJ"));

    // 150 slots go out 15 at a time. Ten packets of 15 × 3 = 45 bytes run from 40 to 490, then ten
    // of 15 × 2 = 30 bytes run from 490 to 790.
    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 45, 10), Packets(490, 30, 10)}));
    const std::vector<SimBytes> writes = w.Frames(kWrite);
    // Bytes 2 and 3 are the length, high byte first here: 0x0304 = 772, which is 790 - 18. The
    // image writers store theirs low byte first.
    EXPECT_EQ(writes[2].back(), 0x03);
    EXPECT_EQ(writes[3].back(), 0x04);
    EXPECT_EQ(writes[12].back(), 0x01) << "byte 12";
    EXPECT_EQ(w.Count(kCommit), 1u);
    EXPECT_EQ(w.Count(kAbort), 0u);
    const SimBytes file = w.File(1, 1);
    ASSERT_EQ(file.size(), 790u) << "read back whole";
    EXPECT_EQ(SimBytes(file.begin(), file.begin() + 16),
              SimBytes({0x01, 0x01, 0x03, 0x04, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x01, 0x00, 0x00, 0x37}));
    EXPECT_EQ(SimBytes(file.begin() + 40, file.begin() + 43), LfText("A0a"));
    // This is the last byte of the file, 490 + 298 + 1 = 789, so it shows that the last slot was
    // sent too. The pattern value 149 × 7 = 1043 is cut to its low byte, 0x13.
    EXPECT_EQ(file[490 + 2 * 149 + 1], static_cast<BYTE>(149 * 7));
    // One read request for kind 1, file 1 is enough when the first comparison matches.
    EXPECT_EQ(w.Frames(kRead), std::vector<SimBytes>{LfFrame(kRead, LfHex("01 01 00"))});
    EXPECT_EQ(w.bench.sim.Keys(), kRefreshKey);
    EXPECT_TRUE(w.boxes.Boxes().empty());
    EXPECT_TRUE(w.cursor.Paired());
    EXPECT_FALSE(w.I().m_block1.IsHeld());
}

TEST(LfChannelPlanPackets, ShortNameIsNormalisedInTheBlock) {
    WriteBench w(64);
    std::array<BYTE, 22> block = ChannelBlock("TV", 3);
    ASSERT_TRUE(w.I().WriteChPlanHeaderB(0, block.data()));
    EXPECT_EQ(SimBytes(block.begin(), block.begin() + 17), Pad("TV\0              "));
    const std::vector<SimBytes> writes = w.Frames(kWrite);
    EXPECT_EQ(writes[2].back(), 0x02) << "10 × 3 + 640 = 670, high byte first";
    EXPECT_EQ(writes[3].back(), 0x9E);
    EXPECT_EQ(w.Count(kCommit), 0u) << "the header writers never commit";
}

// A channel count and the packets it must add after the fixed slot tables. Those tables are sent
// in full whatever the count is.
struct NewPacketCase {
    WORD count;
    Writes data;
};

class LfNewPlanPacketTest : public ::testing::TestWithParam<NewPacketCase> {};

TEST_P(LfNewPlanPacketTest, AllSlotsThenTheGroupsFrom640) {
    const NewPacketCase& c = GetParam();
    WriteBench w(64);
    std::vector<BYTE> entries = NewEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("NEW", static_cast<BYTE>(c.count));

    ASSERT_TRUE(w.I().WriteChPlanHeaderB(0, block.data()));
    ASSERT_TRUE(w.I().WriteTerStdNewPlanA(0, entries.data(), "NEW", c.count));

    // The second table of a new-format plan has one byte per slot, so its ten packets carry 15
    // bytes each and end at 490 + 150 = 640, where the channel groups start.
    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 45, 10), Packets(490, 15, 10), c.data}));
    const SimBytes file = w.File(1, 0);
    ASSERT_EQ(file.size(), 640u + 10u * c.count);
    // With a count of 0 the file ends at byte 640 and there is no group to compare.
    if (c.count) { EXPECT_EQ(SimBytes(file.begin() + 640, file.begin() + 650), LfHex("1C 40 AA 80 00 00 03 E8 08 00")); }
}

// The counts sit at the edges of the packet size, which is 15 groups of 10 bytes. 0 sends no group
// packet, 15 fills one exactly without an empty one after it, and 17 leaves 2 groups, or 20 bytes,
// for a second packet at 640 + 150 = 790.
INSTANTIATE_TEST_SUITE_P(Counts, LfNewPlanPacketTest,
                         ::testing::Values(NewPacketCase{0, {}}, NewPacketCase{3, Packets(640, 30, 1)},
                                           NewPacketCase{15, Packets(640, 150, 1)},
                                           NewPacketCase{17, Join({Packets(640, 150, 1), Packets(790, 20, 1)})}),
                         [](const auto& info) { return "Count" + std::to_string(info.param.count); });

TEST(LfChannelPlanPackets, ChangedLastStandardCodeIsCaught) {
    WriteBench w(64);
    std::vector<BYTE> entries = NewEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("NEW", 3);
    ASSERT_TRUE(w.I().WriteChPlanHeaderB(0, block.data()));
    // Offset 639 is the last of the 150 one-byte codes, 490 + 149. The comparison must reach that
    // far even though only 3 channels are in use. Three changed reads are needed because A reads
    // up to three times before it fails.
    w.bench.sim.ChangeReadBacksNext(3, 639);

    EXPECT_FALSE(w.I().WriteTerStdNewPlanA(0, entries.data(), "NEW", 3));

    EXPECT_EQ(w.Count(kRead), 3u);
    EXPECT_EQ(w.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_TRUE(w.bench.sim.Keys().empty());
}

TEST(LfChannelPlanPackets, ChangedHeaderByteIsCaughtButNotTheLengthField) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // Byte 3 belongs to the length field, which the comparison leaves out, so the write succeeds
    // at the first read although that byte came back changed.
    w.bench.sim.ChangeReadBacksNext(1, 3);
    ASSERT_TRUE(w.I().WriteTerStdPlanA(0, entries.data(), "TV"));
    EXPECT_EQ(w.Count(kRead), 1u);

    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // Byte 33 is the count in the copied block, 16 + 17, and it is compared. All three reads
    // differ, which brings the total to 1 + 3 = 4.
    w.bench.sim.ChangeReadBacksNext(3, 33);
    EXPECT_FALSE(w.I().WriteTerStdPlanA(0, entries.data(), "TV"));
    EXPECT_EQ(w.Count(kRead), 4u);
}

TEST(LfChannelPlanPackets, HeaderRefusedFourTimesLeavesThePacketWriterNothingToSend) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    // The header writer makes four attempts, and each one starts with a fresh directory request
    // and ends with an abort when a byte is refused.
    w.bench.sim.RefuseWritesNext(4);

    EXPECT_FALSE(w.I().WriteChPlanHeaderA(0, block.data()));
    EXPECT_EQ(w.Count(kDirectory), 4u);
    EXPECT_EQ(w.Count(kAbort), 4u);
    // The packet writer relies on a header that went through for the same file. Without one it
    // returns failure before sending, so no packets can land behind a missing header.
    EXPECT_FALSE(w.I().WriteTerStdPlanA(0, entries.data(), "TV"));

    EXPECT_EQ(w.Count(kWrite), 4u) << "one refused header byte per attempt, no packet";
    EXPECT_EQ(w.Count(kCommit), 0u);
    EXPECT_EQ(w.Count(kRead), 0u);
    EXPECT_EQ(w.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_TRUE(w.cursor.Paired());
}

TEST(LfChannelPlanPackets, HeaderOfAnotherFileOrOneAlreadyCommittedDoesNotCount) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(1, block.data()));
    // The accepted header belongs to file 1, so it does not open the way for packets to file 2.
    EXPECT_FALSE(w.I().WriteTerStdPlanA(2, entries.data(), "TV"));
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(2, block.data()));
    ASSERT_TRUE(w.I().WriteTerStdPlanA(2, entries.data(), "TV"));
    // A commit uses the header up. Writing the same plan again needs a new header call first, even
    // though nothing else has changed.
    EXPECT_FALSE(w.I().WriteTerStdPlanA(2, entries.data(), "TV")) << "the header went with the commit";
    EXPECT_EQ(w.Count(kCommit), 1u);
}

TEST(LfChannelPlanPackets, CRewritesTheHeaderAfterAFailedPacket) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // Five packets pass before the refusal, so the log shows six packets ahead of the second
    // header.
    w.bench.sim.RefuseWritesNext(1, 5);  // the sixth packet

    ASSERT_TRUE(w.I().WriteTerStdPlanC(0, entries.data(), "TV", block.data()));
    // After the abort C cannot go on from the failed packet. It sends the header again from its
    // block argument and then all the packets from the first one.
    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 45, 6), HeaderBytes(), Packets(40, 45, 10), Packets(490, 30, 10)}));
    EXPECT_EQ(w.Count(kAbort), 1u);
    EXPECT_EQ(w.Count(kCommit), 1u);
    EXPECT_TRUE(w.boxes.Boxes().empty());
    EXPECT_TRUE(w.bench.sim.Keys().empty());
}

TEST(LfChannelPlanPackets, CGivesUpAtTheThirdFailedPacket) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // The refusals must fall on packets: the expected writes show each one-byte header going
    // through whole between two refused packets.
    w.bench.sim.RefuseWritesNext(3, 0, 2);

    EXPECT_FALSE(w.I().WriteTerStdPlanC(0, entries.data(), "TV", block.data()));
    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 45, 1), HeaderBytes(), Packets(40, 45, 1), HeaderBytes(),
                                Packets(40, 45, 1)}));
    // Each failed packet is followed by an abort, the last one included, so no write is left open.
    EXPECT_EQ(w.Count(kAbort), 3u);
    EXPECT_EQ(w.Count(kCommit), 0u);
    EXPECT_EQ(w.boxes.Texts(), std::vector<CString>{"Transmission Fault!"});
    EXPECT_TRUE(w.cursor.Paired());
}

TEST(LfChannelPlanPackets, CFailedHeaderRewriteEndsWithoutAMessage) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    w.bench.sim.RefuseWritesNext(5);  // the first packet, then the first byte of four header attempts

    EXPECT_FALSE(w.I().WriteTerStdPlanC(0, entries.data(), "TV", block.data()));
    // 40 bytes of the first header, one refused packet and four refused first bytes of the rewrite
    // make 45.
    EXPECT_EQ(w.Count(kWrite), 45u);
    EXPECT_TRUE(w.boxes.Boxes().empty());
}

TEST(LfChannelPlanPackets, CReadsTwiceAgainThenRewritesTwiceBeforeFailing) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // A hundred changed reads are more than the writer can ask for, so its own limits end the
    // loop: three commits and six reads in all.
    w.bench.sim.ChangeReadBacksNext(100);

    EXPECT_FALSE(w.I().WriteTerStdPlanC(0, entries.data(), "TV", block.data()));
    EXPECT_EQ(w.Count(kCommit), 3u);
    EXPECT_EQ(w.Count(kRead), 6u);
    EXPECT_EQ(w.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
}

// The new-format C repeats like the old one, with three commits, but reports a lasting difference
// by its return value alone. A caller that wants the user to know must show something itself.
TEST(LfChannelPlanPackets, NewCShowsNothingForADifference) {
    WriteBench w(64);
    std::vector<BYTE> entries = NewEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("NEW", 3);
    ASSERT_TRUE(w.I().WriteChPlanHeaderB(0, block.data()));
    w.bench.sim.ChangeReadBacksNext(100);

    EXPECT_FALSE(w.I().WriteTerStdNewPlanC(0, entries.data(), "NEW", 3, block.data()));
    EXPECT_EQ(w.Count(kCommit), 3u);
    EXPECT_TRUE(w.boxes.Boxes().empty());
}

TEST(LfChannelPlanPackets, FailedReadBackShowsBothMessagesForA) {
    WriteBench w(64);
    std::vector<BYTE> entries = OldEntries(150);
    std::array<BYTE, 22> block = ChannelBlock("TV", 0);
    ASSERT_TRUE(w.I().WriteChPlanHeaderA(0, block.data()));
    // Here the read itself fails, which is not the same as a read whose bytes differ. The read
    // reports its own message first, and the writer then adds its general one.
    w.bench.sim.FailFileReadsNext(5, true);
    EXPECT_FALSE(w.I().WriteTerStdPlanA(0, entries.data(), "TV"));
    EXPECT_EQ(w.boxes.Texts(),
              (std::vector<CString>{"Error reading canalization file. Verification fail!", "Verification Fail!"}));
}

// ---- Memory plans -------------------------------------------------------------------------------

TEST(LfMemoryPlanImages, TwoHundredProgrammesAndNoneAreTheGoldenFiles) {
    WriteBench w;
    std::vector<BYTE> entries = ProgrammeEntries(200);
    std::array<BYTE, 23> block = ListBlock("SATELLITES", 200);
    w.I().SetReadOnlyFlag(1);
    ASSERT_TRUE(w.I().WriteMemPlanExB(5, entries.data(), 200, "SATELLITES", block.data()));
    const SimBytes file = w.File(2, 5);
    EXPECT_EQ(file.size(), 6440u);
    // 40 + 200 × 32 = 6440 bytes, and the length field again leaves out the first 16: 6424 =
    // 0x1918, low byte first.
    EXPECT_EQ(SimBytes(file.begin() + 2, file.begin() + 4), LfHex("18 19"));
    EXPECT_EQ(file, Golden("mem_plan_b_200.hex"));
    EXPECT_EQ(w.bench.sim.Keys(), kRefreshKey);

    std::array<BYTE, 23> none = ListBlock("EMPTY", 0);
    w.I().SetReadOnlyFlag(0);
    // An empty list may come with a null entry pointer, because the count of 0 means that no entry
    // is needed.
    ASSERT_TRUE(w.I().WriteMemPlanExD(0, nullptr, 0, "EMPTY", none.data()));
    EXPECT_EQ(w.File(2, 0), Golden("mem_plan_b_0.hex"));
    // The key log still holds the one key from ExB above.
    EXPECT_EQ(w.bench.sim.Keys(), kRefreshKey) << "ExD sends no key";
}

TEST(LfMemoryPlanImages, CountAbove200OrUnlikeTheHeaderIsRefusedUnsent) {
    WriteBench w;
    std::vector<BYTE> entries = ProgrammeEntries(201);
    std::array<BYTE, 23> block = ListBlock("X", 201);
    EXPECT_EQ(w.I().WriteMemPlanExB(0, entries.data(), 201, "X", block.data()), 0);
    // The count of 200 is within the limit, but the block says 201, so the disagreement is what
    // refuses the call.
    EXPECT_EQ(w.I().WriteMemPlanExD(0, entries.data(), 200, "X", block.data()), 0);
    EXPECT_EQ(w.I().WriteMemPlanExA(0, entries.data(), 201, "X"), 0);
    EXPECT_TRUE(w.bench.sim.Log().Frames().empty());
}

// One record on a model of each layout: where the fields go, the LNB recoding, the name.
struct PlanWritesRecordCase {
    int model;
    BYTE lnb;
    BYTE sent;
    const char* record;
};

class LfProgrammeRecordTest : public ::testing::TestWithParam<PlanWritesRecordCase> {};

TEST_P(LfProgrammeRecordTest, ImageRecordAsTheLayoutSays) {
    const PlanWritesRecordCase& c = GetParam();
    WriteBench w(c.model);
    std::vector<BYTE> entries = ProgrammeEntries(1);
    // Byte 20 of an entry is its LNB byte. It is replaced here so that one programme pattern
    // serves every row.
    entries[20] = c.lnb;
    std::array<BYTE, 23> block = ListBlock("L", 1);
    ASSERT_TRUE(w.I().WriteMemPlanExB(0, entries.data(), 1, "L", block.data()));
    const SimBytes file = w.File(2, 0);
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(SimBytes(file.begin() + 40, file.end()), LfHex(c.record));
}

// The recoding touches the top three bits and keeps the lower five: 101 becomes 001 (A1 to 21) and
// 110 becomes 011 (C2 to 62), while 100 and 111 stay as they are. Model 55 has the same fields as
// 44, but its two zero bytes move from the end of the record to behind the parameter, which shifts
// everything after them by two.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LfProgrammeRecordTest,
    ::testing::Values(
        // standard, 000000, label, 0, frequency, parameter, LNB, flags, LO, name (cut), last, 0000
        PlanWritesRecordCase{44, 0xA1, 0x21, "00 00 00 00 50 30 61 00 90 7B A3 00 34 12 21 00 16 26 4E 30 30 00 00 00 00 00 D0 C0 B0 A0 00 00"},
        PlanWritesRecordCase{44, 0xC2, 0x62, "00 00 00 00 50 30 61 00 90 7B A3 00 34 12 62 00 16 26 4E 30 30 00 00 00 00 00 D0 C0 B0 A0 00 00"},
        PlanWritesRecordCase{44, 0x81, 0x81, "00 00 00 00 50 30 61 00 90 7B A3 00 34 12 81 00 16 26 4E 30 30 00 00 00 00 00 D0 C0 B0 A0 00 00"},
        PlanWritesRecordCase{44, 0xE1, 0xE1, "00 00 00 00 50 30 61 00 90 7B A3 00 34 12 E1 00 16 26 4E 30 30 00 00 00 00 00 D0 C0 B0 A0 00 00"},
        // the two zeros after the parameter
        PlanWritesRecordCase{55, 0xA1, 0x21, "00 00 00 00 50 30 61 00 90 7B A3 00 34 12 00 00 21 00 16 26 4E 30 30 00 00 00 00 00 D0 C0 B0 A0"}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model) + "Lnb" + std::to_string(info.param.lnb); });

TEST(LfMemoryPlanPackets, AutoscanListOfTenAsKind11HeaderRecordsAndKind11ReadBack) {
    WriteBench w(44);
    std::vector<BYTE> entries = ProgrammeEntries(10);
    std::array<BYTE, 23> block = ListBlock("AUTOSCAN", 10);
    // This mode turns the list into kind 11 in place of 2, for the header, the stored file and the
    // read-back request alike. It has to be set before the header is written.
    w.I().m_bRplMode = 1;
    w.I().SetReadOnlyFlag(1);

    ASSERT_TRUE(w.I().WriteCustomHeader(0, block.data()));
    ASSERT_TRUE(w.I().WriteMemPlanExA(0, entries.data(), 10, "AUTOSCAN"));

    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 32, 10)}));
    const SimBytes file = w.File(11, 0);
    ASSERT_EQ(file.size(), 360u);
    EXPECT_EQ(SimBytes(file.begin(), file.begin() + 16),
              SimBytes({0x0B, 0x00, 0x56, 0x01, 'A', 'U', 'T', 'O', 'S', 'C', 'A', 'N', 0x01, 0x00, 0x00, 0x37}));
    EXPECT_EQ(SimBytes(file.begin() + 33, file.begin() + 38), LfHex("0A 31 32 33 34"));
    EXPECT_EQ(SimBytes(file.begin() + 40 + 18, file.begin() + 40 + 26), SimBytes({'N', '0', '0', 0, 'x', 'y', 'z', 0}))
        << "ExA sends the name's eight bytes as held";
    EXPECT_EQ(w.Frames(kRead), std::vector<SimBytes>{LfFrame(kRead, LfHex("0B 00 00"))});
    EXPECT_EQ(w.bench.sim.Keys(), kRefreshKey);
    EXPECT_TRUE(w.cursor.Paired());
}

TEST(LfMemoryPlanPackets, ChangeInTheLastByteOfTheLastRecordIsCaught) {
    WriteBench w(44);
    std::vector<BYTE> entries = ProgrammeEntries(10);
    std::array<BYTE, 23> block = ListBlock("AUTOSCAN", 10);
    w.I().m_bRplMode = 1;
    ASSERT_TRUE(w.I().WriteCustomHeader(0, block.data()));
    // Offset 359 is the very last byte, 40 + 320 - 1, so a comparison that stopped one byte or one
    // record early would miss the change.
    w.bench.sim.ChangeReadBacksNext(3, 359);

    EXPECT_FALSE(w.I().WriteMemPlanExA(0, entries.data(), 10, "AUTOSCAN"));
    EXPECT_EQ(w.Count(kRead), 3u);
    EXPECT_EQ(w.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
}

TEST(LfMemoryPlanPackets, CustomHeaderIsTriedOnceAndNotAborted) {
    WriteBench w(44);
    std::array<BYTE, 23> block = ListBlock("A", 0);
    // Three bytes pass and the fourth is refused, which gives the four write frames counted below.
    // The channel-plan headers would abort and start again at this point.
    w.bench.sim.RefuseWritesNext(1, 3);
    EXPECT_FALSE(w.I().WriteCustomHeader(0, block.data()));
    EXPECT_EQ(w.Count(kDirectory), 1u);
    EXPECT_EQ(w.Count(kWrite), 4u);
    EXPECT_EQ(w.Count(kAbort), 0u);

    ASSERT_TRUE(w.I().WriteMemPlanHeader(0, block.data()));
    const std::vector<SimBytes> writes = w.Frames(kWrite);
    // The log goes on from the refused attempt, so index 4 is byte 0 of the new header and index 6
    // is its length byte.
    EXPECT_EQ(writes[4].back(), 0x02) << "kind 2";
    EXPECT_EQ(writes[6].back(), 22) << "32 × 0 + 22, low byte first";
}

// ExC places the fields differently from the model 55 image record: the LO comes before the
// parameter, each takes four bytes, the name keeps its bytes after the zero, and the entry's last
// field is not sent.
TEST(LfMemoryPlanPackets, ExCUsesTheEarlierLayoutAndRewritesItsHeader) {
    WriteBench w(55);
    std::vector<BYTE> entries = ProgrammeEntries(2);
    entries[20] = 0xA1;
    std::array<BYTE, 23> block = ListBlock("OLD", 2);
    ASSERT_TRUE(w.I().WriteMemPlanHeader(1, block.data()));
    // The first record passes and the second is refused, so both appear in the log before the
    // header is sent again.
    w.bench.sim.RefuseWritesNext(1, 1);

    ASSERT_TRUE(w.I().WriteMemPlanExC(1, entries.data(), 2, "OLD", block.data()));

    EXPECT_EQ(w.Writes(), Join({HeaderBytes(), Packets(40, 32, 2), HeaderBytes(), Packets(40, 32, 2)}));
    const SimBytes file = w.File(2, 1);
    ASSERT_EQ(file.size(), 104u);
    EXPECT_EQ(SimBytes(file.begin() + 40, file.begin() + 72),
              LfHex("00 00 00 00 50 30 61 00 90 7B A3 00 16 26 00 00 34 12 00 00 21 00 4E 30 30 00 78 79 7A 00 00 00"));
    EXPECT_TRUE(w.bench.sim.Keys().empty());
}

// ---- Through the records ------------------------------------------------------------------------

TEST(LfPlanRecords, MemoryWriteOfTheChannelPlanFolderWritesEveryPlanByModel) {
    // The same folder write is run on a model of each kind, because the record and not the caller
    // chooses between packets and images.
    for (int model : {64, 37}) {
        SCOPED_TRACE(model);
        WriteBench w(model);
        CMasterFolder tree({{.name = "CCIR", .channels = {"E2", "E3"}}, {.name = "OIRT", .channels = {"R1"}}});
        CProgressDlg window;
        window.Show("Writing");
        w.I().m_pProgress = &window;

        ASSERT_TRUE(tree.Master().DownloadAll());

        const size_t size = model == 64 ? 790u : 1040u;
        EXPECT_EQ(w.File(1, 0).size(), size);
        EXPECT_EQ(w.File(1, 1).size(), size);
        EXPECT_EQ(w.Count(kCommit), model == 64 ? 2u : 0u);
        EXPECT_EQ(w.Count(kImageStart), model == 64 ? 0u : 2u);
        EXPECT_EQ(w.Count(kRead), 2u);
        const SimBytes second = w.File(1, 1);
        ASSERT_GE(second.size(), 43u);
        // The second plan must hold its own first channel. The name R1 is filled up with a zero to
        // the three bytes of an entry.
        EXPECT_EQ(SimBytes(second.begin() + 40, second.begin() + 43), SimBytes({'R', '1', 0}));
        EXPECT_TRUE(w.boxes.Boxes().empty());
        // The writers use the window lent through the instrument, so after the run it still shows
        // the text of the last plan.
        EXPECT_EQ(window.GetOperationText(), CString("Writing Ch.Plan OIRT"));
    }
}

TEST(LfPlanRecords, PlanOf151EntriesOnModel37SendsTheSlotsBeyondAsZeros) {
    WriteBench w(37);
    auto* propriety = new CPropriety_Broad;
    propriety->SetName("BIG");
    propriety->SetFileNumber(0);
    CChannel_ter_std plan(propriety);
    ASSERT_TRUE(plan.SetCapacity(151));
    // The count grows ahead of each SetRecord, so index i is inside the plan when its record is
    // stored. The capacity of 151 was set once before the loop.
    for (WORD i = 0; i < 151; ++i) {
        BYTE entry[16] = {'C', static_cast<BYTE>('0' + i % 10)};
        plan.SetFrequency(entry, 100.0 + 2.0 * i);
        plan.SetCount(static_cast<WORD>(i + 1));
        ASSERT_TRUE(plan.SetRecord(i, entry));
    }
    ASSERT_EQ(plan.GetCount(), 151);

    ASSERT_TRUE(plan.DownloadToInstrument());

    const SimBytes file = w.File(1, 0);
    ASSERT_EQ(file.size(), 1040u);
    // Index 150 is the 151st entry and the first beyond the 150 slots of the smaller models, so it
    // must not be dropped here.
    EXPECT_EQ(file[40 + 3 * 150], 'C');
    // 200 - 151 = 49 slots are unused. Their names run from 40 + 453 = 493 to 640, which is 147
    // bytes, and their two-byte values from 942 to 1040, which is 98 bytes.
    EXPECT_EQ(SimBytes(file.begin() + 40 + 3 * 151, file.begin() + 640), SimBytes(3 * 49, 0));
    EXPECT_EQ(SimBytes(file.begin() + 640 + 2 * 151, file.end()), SimBytes(2 * 49, 0));
}

}  // namespace
