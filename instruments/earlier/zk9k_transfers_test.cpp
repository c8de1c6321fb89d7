// The ZK9K's table transfers against the memory-map meter: the slow write byte by byte, the keys
// to a table's screen, the resets, the verified writers with the other TV table kept, and the
// erases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instruments/earlier/zk9k_test_support.h"
#include "plan/app_state.h"
#include "platform/ui/progress_dlg.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Zk9kTransfersBench = CZk9kBench;
// Box text the writer tests expect when a table could not be verified. A write cut short by a lost
// or refused acknowledgement gives another text, so the two causes stay apart.
constexpr const char* kZk9kTransfersFail = "Verification Fail!";

// The frames of one letter, in hex.
std::vector<std::string> Zk9kTransfersFramesOf(CSimZk9& sim, BYTE letter) {
    // The length test comes first: a slow write also sends one-byte data frames, and reading
    // frame[1] of those would run past their end. Frames come back in the order they were sent.
    std::vector<std::string> frames;
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame.size() == 6 && frame[1] == letter) frames.push_back(SimHex(frame));
    return frames;
}

// The values the 'j' frames carried, and the addresses they went to.
SimBytes JValues(CSimZk9& sim) {
    // A 'j' frame carries one table byte, its value last: "72 6A 40 00 2C 00" writes 00 at 0x4000.
    // Values are kept in sending order, so the result can be compared with a whole table image.
    SimBytes values;
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame.size() == 6 && frame[1] == 'j') values.push_back(frame[5]);
    return values;
}

// Stages a table image through SetPositionState.
void Stage(CInstrument_ZK9K& model, BYTE kind, const SimBytes& image) {
    // ASSERT_TRUE needs a void function and leaves only this helper: a refused byte marks the test
    // failed, but a test body calling Stage still runs on with a partly staged image.
    for (size_t p = 0; p < image.size(); ++p) ASSERT_TRUE(model.SetPositionState(kind, static_cast<WORD>(p), image[p]));
}

// ---- the slow write ------------------------------------------------------------------------------

TEST(Zk9kSlowWrite, HeadThenEveryByteAloneAcknowledged) {
    Zk9kTransfersBench bench;
    const SimBytes data = Zk9kPattern(2240, 7, 3);
    ASSERT_TRUE(bench.m_model.WriteMemorySlow(0x2000, data.data(), 2240, '|'));
    const std::vector<SimBytes>& frames = bench.m_sim.Log().Frames();
    ASSERT_EQ(frames.size(), 1u + 2240u);
    // The head is 72, the letter '|' (7C), the address with its high byte first, then the length
    // the same way: 0x08C0 is 2240.
    EXPECT_EQ(SimHex(frames[0]), "72 7C 20 00 08 C0");
    // ASSERT rather than EXPECT, so one shifted byte ends the test at its index instead of
    // reporting up to 2240 failures.
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(frames[1 + i], SimBytes{data[i]}) << i;
    EXPECT_EQ(bench.m_sim.TableMemory(0x2000, 2240), data);
    EXPECT_EQ(bench.m_sim.SlowBytes(), 2240);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// The same write over the other serial face. Frame contents are covered by the test above, so this
// one checks the result: the 300 bytes in the meter's memory and the count it took.
TEST(Zk9kSlowWrite, GoesThroughARealPseudoTerminal) {
    Zk9kTransfersBench bench(SimSerialFace::Pty);
    const SimBytes data = Zk9kPattern(300, 3, 1);
    ASSERT_TRUE(bench.m_model.WriteMemorySlow(0x4000, data.data(), 300, '|'));
    EXPECT_EQ(bench.m_sim.TableMemory(0x4000, 300), data);
    EXPECT_EQ(bench.m_sim.SlowBytes(), 300);
}

// The answer to the last byte differs from the acknowledgement of the bytes before it. With 0x06
// there the meter has counted all 2240 bytes, yet the write must report failure.
TEST(Zk9kSlowWrite, LastByteAnsweredWithAnAcknowledgementFails) {
    Zk9kTransfersBench bench;
    bench.m_sim.SetSlowFinalAnswer(0x06);
    const SimBytes data = Zk9kPattern(2240, 1, 0);
    EXPECT_FALSE(bench.m_model.WriteMemorySlow(0x2000, data.data(), 2240, '|'));
    EXPECT_EQ(bench.m_sim.SlowBytes(), 2240);
}

TEST(Zk9kSlowWrite, WrongHeadAnswerFailsBeforeAnyData) {
    Zk9kTransfersBench bench;
    bench.m_sim.WrongEndByteNext(1, 0x12);  // 08 06 06 06 06 13 12
    const SimBytes data = Zk9kPattern(16, 1, 0);
    EXPECT_FALSE(bench.m_model.WriteMemorySlow(0x2000, data.data(), 16, '|'));
    // One frame in the log is the head itself; a single data byte sent after it would make two.
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), 1u) << "no data byte follows the refused head";
}

// A head the meter did not accept (refused: its acknowledgements NAK; or never answered) may
// still have reached it, and the meter would count any byte after it as the table's: no data
// byte follows, and no later command sends anything on the link.
class Zk9kUnacceptedHeadTest : public testing::TestWithParam<CSimDevice::Relay> {};

TEST_P(Zk9kUnacceptedHeadTest, SendsNothingMoreOnTheLink) {
    Zk9kTransfersBench bench;
    // Taken before the fault, so the test can show that the 16 bytes at the target address did not
    // change.
    const SimBytes before = bench.m_sim.TableMemory(0x2000, 16);
    // Matches on length as well as letter, so a one-byte data frame could never be mistaken for a
    // head. The fault starts at the first head.
    bench.m_sim.RelayFaultFrom([](const SimBytes& frame) { return frame.size() == 6 && frame[1] == '|'; }, 1,
                               GetParam());
    const SimBytes data = Zk9kPattern(16, 1, 0);
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.WriteMemorySlow(0x2000, data.data(), 16, '|'); }));
    // A different address, and no OnAutoClock: the refusal has to come at once from what the model
    // remembers of the failed head, without sending and waiting again.
    EXPECT_FALSE(bench.m_model.WriteMemorySlow(0x4000, data.data(), 16, '|'));
    bench.m_model.SendHomeKey();
    // Counted over all three calls, the two writes and the home key.
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), 1u) << "the refused head only";
    EXPECT_EQ(bench.m_sim.TableMemory(0x2000, 16), before);
    EXPECT_EQ(bench.m_sim.SlowBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Relay, Zk9kUnacceptedHeadTest,
                         testing::Values(CSimDevice::Relay::Nak, CSimDevice::Relay::Silence),
                         [](const auto& info) { return info.param == CSimDevice::Relay::Nak ? "Refused" : "Silent"; });

// LoseSlowAckAt counts from 0, so index 100 is the 101st data byte. The meter has taken that byte
// when its acknowledgement goes missing, hence 101 bytes counted.
TEST(Zk9kSlowWrite, LostAcknowledgementFailsAfterThreeSeconds) {
    Zk9kTransfersBench bench;
    bench.m_sim.LoseSlowAckAt(100);
    const SimBytes data = Zk9kPattern(2240, 1, 0);
    uint64_t elapsed = 0;
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.WriteMemorySlow(0x2000, data.data(), 2240, '|'); }, &elapsed));
    // Exactly one wait of 3000 ms. A resend of the byte or a second wait would show up here as a
    // larger figure.
    EXPECT_EQ(elapsed, 3000u);
    EXPECT_EQ(bench.m_sim.SlowBytes(), 101) << "nothing is retried";
}

TEST(Zk9kSlowWrite, SharedWindowStepsOncePerAnswer) {
    Zk9kTransfersBench bench;
    CProgressDlg window;
    window.Show("shared");
    window.SetRange(1000);
    // The model holds a bare pointer to a window owned by the test. The window is declared after
    // the bench and so is destroyed first, which is why the pointer is cleared before the test
    // ends.
    bench.m_model.m_pProgress = &window;
    const SimBytes data = Zk9kPattern(40, 1, 0);
    ASSERT_TRUE(bench.m_model.WriteMemorySlow(0x2000, data.data(), 40, 500));
    // 40 data bytes give 40 steps: the answer to the head does not move the bar.
    EXPECT_EQ(window.GetPosition(), 40);
    bench.m_model.m_pProgress = nullptr;
}

// ---- status and keys ----------------------------------------------------------------------------------

TEST(Zk9kTableMode, StatusIsTheSeventhByteOfTheRawAnswer) {
    // The high digit of the status is the table number plus one and the low digit is 1: table 2
    // reads 0x31, table 0 reads 0x11. The second reading matters because 0x11 must not be taken
    // for the end of the answer.
    Zk9kTransfersBench bench;
    bench.m_sim.SetScreen(2, true);
    BYTE status = 0;
    ASSERT_TRUE(bench.m_model.ReadStatusByte(&status));
    EXPECT_EQ(status, 0x31);
    bench.m_sim.SetScreen(0, true);  // 0x11: the end byte's value, still the status
    ASSERT_TRUE(bench.m_model.ReadStatusByte(&status));
    EXPECT_EQ(status, 0x11);
    EXPECT_EQ(Zk9kTransfersFramesOf(bench.m_sim, 'm').front(), "72 6D 00 00 00 00");
}

// Key 03 brings up the table screen, then the status decides the rest: 09 switches between analog
// and digital, 10 between TV and SAT. From TV analog (0) to SAT digital (3) both are needed, 03 09
// 10; from SAT analog (2) 09 is enough. The keys are written in hex, so 10 is key 16.
TEST(Zk9kTableMode, KeysFollowTheStatus) {
    struct Case {
        const char* name;
        BYTE mode;
        BYTE startTable;
        // How many presses of key 03 the simulated meter needs before it shows the table screen.
        // With 2, the selection has to press it again after the first status, which gives "03 03".
        int tableKeyPresses;
        const char* keys;
        // The waits in ms, in order. In these cases the digital targets (1 and 3) include a 250 ms
        // wait and TV digital alone ends with a further 350 ms.
        std::vector<WORD> pauses;
    };
    const Case cases[] = {
        {"0x11 then 0x21", 3, 0, 1, "03 09 10", {150, 150, 250, 150, 150, 150}},
        {"0x31 then 0x41", 3, 2, 1, "03 09", {150, 150, 250, 150, 150}},
        {"0x21 twice", 3, 1, 1, "03 10", {150, 150, 250, 150, 150}},
        {"not on the table screen", 3, 3, 2, "03 03", {150, 150, 150, 150, 250, 150}},
        {"TV digital waits", 1, 1, 1, "03", {150, 150, 250, 350}},
        {"SAT analog from TV analog", 2, 0, 1, "03 10", {150, 150, 150, 150, 150}},
        {"TV analog from SAT digital", 0, 3, 1, "03 09 10", {150, 150, 150, 150, 150, 150}},
    };
    for (const Case& c : cases) {
        // A new bench for each case: the key log and the pauses accumulate, so a shared one would
        // carry the previous case's entries.
        Zk9kTransfersBench bench;
        bench.m_sim.SetScreen(c.startTable, false);
        bench.m_sim.SetTableKeyPresses(c.tableKeyPresses);
        EXPECT_TRUE(bench.m_model.SelectTableMode(c.mode)) << c.name;
        EXPECT_EQ(SimHex(bench.m_sim.Keys()), c.keys) << c.name;
        EXPECT_EQ(bench.m_model.m_pauses, c.pauses) << c.name;
        // The shift binds tighter than the OR: mode 3 gives 4 << 4 | 1, which is 0x41.
        EXPECT_EQ(bench.m_sim.Status(), (c.mode + 1) << 4 | 1) << c.name;
    }
}

TEST(Zk9kTableMode, ModeAboveThreeSendsNothing) {
    Zk9kTransfersBench bench;
    EXPECT_FALSE(bench.m_model.SelectTableMode(4));
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
    // The first 150 ms pause is still taken for a refused mode; what must not happen is a frame on
    // the link.
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>{150});
}

// "nm" is the table key followed by the status request. Without a status the model cannot tell
// which screen the meter is on, so no further key may be pressed.
TEST(Zk9kTableMode, SilentStatusStopsTheSelection) {
    Zk9kTransfersBench bench;
    bench.m_sim.SilenceNextOf('m');
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.SelectTableMode(1); }));
    EXPECT_EQ(bench.m_sim.Letters(), "nm");
}

TEST(Zk9kTableMode, LetterSGoesOutNinetyNineTimesAndStopsAtSilence) {
    Zk9kTransfersBench bench;
    ASSERT_TRUE(bench.m_model.SendLetterCommand('s'));
    SimBytes expected;
    // The 99 commands carry the numbers 1 to 99 in rising order, so a skipped, repeated or
    // zero-based number fails the comparison.
    for (int i = 1; i <= 99; ++i) expected.push_back(static_cast<BYTE>(i));
    EXPECT_EQ(bench.m_sim.SCommands(), expected);

    Zk9kTransfersBench silent;
    // The very first command goes unanswered, and a single 's' in the log shows that the remaining
    // 98 are dropped.
    silent.m_sim.SilenceNextOf('s', 1);
    EXPECT_FALSE(OnAutoClock([&] { return silent.m_model.SendLetterCommand('s'); }));
    EXPECT_EQ(silent.m_sim.Letters(), "s");
}

// ---- resets -----------------------------------------------------------------------------------------------

TEST(Zk9kReset, SatAnalogTableGetsItsFirstRecordThenFreeBytes) {
    Zk9kTransfersBench bench;
    CProgressDlg window;
    window.Show("shared");
    bench.m_model.m_pProgress = &window;
    ASSERT_TRUE(bench.m_model.WritePlanByKind(2));
    bench.m_model.m_pProgress = nullptr;
    SimBytes expected = Zk9Bytes("00 00 00 0E 7E F0 26 16 00 01 00 00");
    // resize fills only what it adds, so the 12 record bytes stay and the other 1908 become FF.
    expected.resize(1920, 0xFF);
    EXPECT_EQ(JValues(bench.m_sim), expected);
    const std::vector<std::string> js = Zk9kTransfersFramesOf(bench.m_sim, 'j');
    ASSERT_EQ(js.size(), 1920u);
    EXPECT_EQ(js.front(), "72 6A 40 00 2C 00");
    // The last address is 0x4000 + 1919 = 0x477F, so the write stops at the final byte of the
    // table and not one past it.
    EXPECT_EQ(js.back(), "72 6A 47 7F 2C FF");
    // One lookup for the whole table, not one for each byte. 0D is area 13, the area of table kind
    // 2.
    EXPECT_EQ(Zk9kTransfersFramesOf(bench.m_sim, 'k'), std::vector<std::string>{"72 6B 0D 00 00 00"});
    EXPECT_EQ(bench.m_sim.TableMemory(0x4000, 1920), expected);
    EXPECT_EQ(window.GetOperationText(), CString("Download TV/SAT AN/DIG Plan"));
    EXPECT_EQ(window.GetPosition(), 1920);
}

TEST(Zk9kReset, ContentsOfEveryKind) {
    // Indexed by kind. The two TV tables have no first record and become FF throughout; the two
    // SAT tables begin with a record of 12 or 14 bytes.
    const char* firsts[] = {"", "", "00 00 00 0E 7E F0 26 16 00 01 00 00",
                            "00 00 00 0E 7E F0 26 16 00 9F 6B 6C 00 2C"};
    for (BYTE kind = 0; kind < 4; ++kind) {
        Zk9kTransfersBench bench;
        ASSERT_TRUE(bench.m_model.WritePlanByKind(kind)) << int(kind);
        SimBytes expected = Zk9Bytes(firsts[kind]);
        expected.resize(kZk9kTableSize[kind], 0xFF);
        EXPECT_EQ(bench.m_sim.TableMemory(kZk9kTableAt[kind], kZk9kTableSize[kind]), expected) << int(kind);
    }
}

// A reset does not stop at a refused byte, unlike the slow write: all 1920 frames go out, 1919 are
// stored, and the result is still false so the caller learns of the gap.
TEST(Zk9kReset, EveryByteIsTriedAfterAFailedOne) {
    Zk9kTransfersBench bench;
    bench.m_sim.RefuseWriteAfter(5);
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.WritePlanByKind(1); }));
    EXPECT_EQ(Zk9kTransfersFramesOf(bench.m_sim, 'j').size(), 1920u);
    EXPECT_EQ(bench.m_sim.TableWrites(), 1919);
}

TEST(Zk9kReset, NoAreaNoKindNothingWritten) {
    Zk9kTransfersBench bench;
    // Area 13 belongs to kind 2, so both the reset and the erase have no address to write to. Kind
    // 4 is turned down without any wait, hence no OnAutoClock on those calls.
    bench.m_sim.RemoveArea(13);
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.WritePlanByKind(2); }));
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.EraseMemPlanItem(2); }));
    EXPECT_FALSE(bench.m_model.WritePlanByKind(4));
    EXPECT_FALSE(bench.m_model.EraseMemPlanItem(4));
    EXPECT_EQ(bench.m_sim.TableWrites(), 0);
    EXPECT_TRUE(Zk9kTransfersFramesOf(bench.m_sim, 'j').empty());

    // The area at the top of the address space would wrap round: nothing written either.
    bench.m_sim.SetArea(13, 0xFFFF - 100);
    // 65435 + 1920 is 67355, past the 16-bit limit of 65535: the end of the table would land at
    // the bottom of the meter's memory, over other data.
    EXPECT_FALSE(bench.m_model.WritePlanByKind(2));
    EXPECT_EQ(bench.m_sim.TableWrites(), 0);
}

TEST(Zk9kReset, EraseItemInItsOwnWindowRereadsTheDirectoryAndGoesHome) {
    Zk9kTransfersBench bench;
    // One directory entry as a pair of bytes, kind 1 and number 0. The number turning up in
    // m_standardPlanNumbers afterwards proves the directory was read again.
    bench.m_sim.SetDirectory(Zk9Bytes("01 00"));
    ASSERT_TRUE(bench.m_model.EraseMemPlanItem(3));
    const std::string letters = bench.m_sim.Letters();
    // The directory request (0x84) comes before the key. The hex escape ends at 'n', which is no
    // hex digit, so the string is two characters long.
    EXPECT_EQ(letters.substr(letters.size() - 2), "\x84n");
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{23});
    EXPECT_EQ(bench.m_model.m_standardPlanNumbers, std::vector<BYTE>{0});
    // With no shared window given, the erase makes its own; the pointer must not be left set once
    // that window is gone.
    EXPECT_EQ(bench.m_model.m_pProgress, nullptr);
    EXPECT_EQ(bench.m_sim.TableMemory(0x5000, 3), Zk9Bytes("00 00 00"));
}

TEST(Zk9kReset, UnlistedTablesAreResetUnderTheWaitCursor) {
    Zk9kTransfersBench bench;
    CWaitCursorCounter cursor;
    CProgressDlg window;
    window.Show("shared");
    window.SetGlobalRange(10);
    bench.m_model.m_pProgress = &window;
    // One flag for each table kind from 0, where 0 means reset. Only kind 1 is cleared here, so
    // one lookup of area 0B (11) and 1920 writes are expected; SAT digital, which has no flag, is
    // left alone.
    const BYTE keep[] = {1, 0, 1};
    EXPECT_TRUE(bench.m_model.EraseUnlistedMemPlans(keep));
    bench.m_model.m_pProgress = nullptr;
    EXPECT_EQ(Zk9kTransfersFramesOf(bench.m_sim, 'k'), std::vector<std::string>{"72 6B 0B 00 00 00"}) << "only TV digital";
    EXPECT_EQ(bench.m_sim.TableWrites(), 1920);
    // The overall bar moves once for a table that is reset, not for the two that are kept.
    EXPECT_EQ(window.GetGlobalPosition(), 1);
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
}

// Staging writes the same byte to m_images and m_sorted, and the two must agree. The limit depends
// on the kind: offset 1919 is the last of a 1920-byte table, while kind 0 goes on to 2239.
TEST(Zk9kReset, PositionStateStagesBothCopiesWithinTheTable) {
    Zk9kTransfersBench bench;
    CInstrument_ZK9K& model = bench.m_model;
    EXPECT_TRUE(model.SetPositionState(1, 1919, 0xAB));
    EXPECT_EQ(model.m_images[1][1919], 0xAB);
    EXPECT_EQ(model.m_sorted[1][1919], 0xAB);
    EXPECT_FALSE(model.SetPositionState(1, 1920, 0xCD)) << "past the table";
    EXPECT_FALSE(model.SetPositionState(4, 0, 0xCD));
    EXPECT_TRUE(model.SetPositionState(0, 2239, 0x01));
    EXPECT_EQ(model.m_images[0][2239], 0x01);
}

// ---- erases ------------------------------------------------------------------------------------------------

TEST(Zk9kErase, FileErasedByKindAndNumber) {
    Zk9kTransfersBench bench;
    // Two entries, each a kind and a number: 6/2 and 7/1. The erase must take out the matching
    // pair and leave the other.
    bench.m_sim.SetDirectory(Zk9Bytes("06 02 07 01"));
    EXPECT_TRUE(bench.m_model.EraseItemByKind(6, 2));
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 83 06 02 2C 00"});
    EXPECT_EQ(SimHex(bench.m_sim.Directory()), "07 01");

    // Any outcome but the right answer counts as failure: first a wrong answer byte, then no
    // answer at all.
    bench.m_sim.SetEraseAnswer(0x00);
    EXPECT_FALSE(bench.m_model.EraseItemByKind(7, 1));
    EXPECT_FALSE(OnAutoClock([&] {
        bench.m_sim.SilenceNextOf(0x83);
        return bench.m_model.EraseItemByKind(7, 1);
    }));
}

TEST(Zk9kErase, StandardMemoryIsErasedWholeFromTheBase) {
    Zk9kTransfersBench bench;
    ASSERT_TRUE(bench.m_model.EraseStandardMemory());
    EXPECT_EQ(bench.m_sim.Letters(), "khgn");
    // The pair is the first and last address, both included: 40000 bytes from 0x0100 end at
    // 0x9D3F.
    EXPECT_EQ(bench.m_sim.Erases(), (std::vector<std::pair<WORD, WORD>>{{0x0100, 0x0100 + 40000 - 1}}));
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>{500});
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{23});

    Zk9kTransfersBench noBase;
    // Area 29 gives the base address. Without it the lookup is the last thing sent: no erase, and
    // no home key either.
    noBase.m_sim.RemoveArea(29);
    EXPECT_FALSE(OnAutoClock([&] { return noBase.m_model.EraseStandardMemory(); }));
    EXPECT_EQ(noBase.m_sim.Letters(), "k");
}

// ---- verified writers -----------------------------------------------------------------------------------------

class Zk9kVerifiedTest : public ::testing::Test {
protected:
    // The starting state of the writer tests: the digital table exists on the meter and the analog
    // one only as a staged image in the model. A test that needs another analog table on the meter
    // has to put it there itself.
    Zk9kVerifiedTest() {
        m_digital = Zk9kPattern(1920, 3, 1);
        m_bench.m_sim.SetTableMemory(kZk9kTableAt[1], m_digital);
        m_analog = Zk9kPattern(2240, 5, 2);
        Stage(m_bench.m_model, 0, m_analog);
    }

    Zk9kTransfersBench m_bench;
    SimBytes m_digital;
    SimBytes m_analog;
};

// The meter disturbs the other TV table when it takes the prepared write; the copy written back
// puts it right.
TEST_F(Zk9kVerifiedTest, TvAnalogWriteKeepsTheDigitalTable) {
    ASSERT_TRUE(m_bench.m_model.WriteMemPlanHeader(0, nullptr));
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), m_analog);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), m_digital);
    // The order matters: the requested table first, then the saved copy of the other one. The
    // reverse order would leave the digital table disturbed.
    EXPECT_EQ(m_bench.m_sim.SlowWrites(),
              (std::vector<std::pair<WORD, WORD>>{{kZk9kTableAt[0], 2240}, {kZk9kTableAt[1], 1920}}));
    // One round of 99, not two: the preparation belongs to the requested table, and writing the
    // copy back goes without it.
    EXPECT_EQ(m_bench.m_sim.SCommands().size(), 99u);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
    EXPECT_EQ(m_bench.m_model.m_pProgress, nullptr);
    EXPECT_EQ(m_bench.m_sim.Keys().back(), 23) << "home at the end";
    // 1000 ms between the write and its read-back.
    EXPECT_NE(std::find(m_bench.m_model.m_pauses.begin(), m_bench.m_model.m_pauses.end(), 1000),
              m_bench.m_model.m_pauses.end());
}

// A byte of the TV analog table not acknowledged (its answer lost or refused, from that byte on
// or that byte alone): the meter may still be counting the table's bytes and would take the
// bytes of the TV digital table's copy for them. Nothing more is sent on the link: that byte is
// the last frame, the TV analog table holds the bytes sent up to it, the TV digital table is as
// it was (the meter never finished the table that disturbs it), and the box says why, not a
// verification that never took place.
struct Zk9kUnfinishedTable {
    const char* name;
    // Taken as is by RelayFaultFrom, which counts from 1, and lowered by one for LoseSlowAckAt,
    // which counts from 0.
    int byte;  // counted from 1 among the table's data bytes
    enum { kSilent, kRefused, kOneLost } fault;
    const char* said;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const Zk9kUnfinishedTable& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Zk9kUnfinishedTableTest : public Zk9kVerifiedTest, public testing::WithParamInterface<Zk9kUnfinishedTable> {};

TEST_P(Zk9kUnfinishedTableTest, SendsNothingMoreNotEvenTheOtherTablesCopy) {
    const Zk9kUnfinishedTable& c = GetParam();
    const SimBytes analogBefore = m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240);
    // The head is six bytes long and does not match, so the count starts at the first table byte.
    const auto dataByte = [](const SimBytes& frame) { return frame.size() == 1; };
    if (c.fault == Zk9kUnfinishedTable::kOneLost)
        m_bench.m_sim.LoseSlowAckAt(static_cast<size_t>(c.byte - 1));
    else
        m_bench.m_sim.RelayFaultFrom(dataByte, c.byte, c.fault == Zk9kUnfinishedTable::kSilent
                                                           ? CSimDevice::Relay::Silence
                                                           : CSimDevice::Relay::Nak);
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.WriteMemPlanHeader(0, nullptr); }));
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{c.said});

    const std::vector<SimBytes>& frames = m_bench.m_sim.Log().Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), SimBytes{m_analog[static_cast<size_t>(c.byte - 1)]}) << SimHex(frames.back());
    // The entry comes from the head, so it shows the full 2240 even though far fewer bytes
    // followed. A second entry would mean that the digital copy had been started.
    EXPECT_EQ(m_bench.m_sim.SlowWrites(), (std::vector<std::pair<WORD, WORD>>{{kZk9kTableAt[0], 2240}}));
    EXPECT_EQ(m_bench.m_sim.SlowBytes(), c.byte);
    // For byte 10 the meter holds the first 10 new bytes and the 2230 old ones after them. The
    // byte whose answer failed is among the new ones: it arrived, only its acknowledgement did
    // not.
    SimBytes analogHeld(m_analog.begin(), m_analog.begin() + c.byte);
    analogHeld.insert(analogHeld.end(), analogBefore.begin() + c.byte, analogBefore.end());
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), analogHeld);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), m_digital);

    // Until the next connection nothing goes out: not another table, not a key.
    EXPECT_FALSE(m_bench.m_model.WriteMemorySlow(kZk9kTableAt[2], m_digital.data(), 16, '|'));
    m_bench.m_model.SendHomeKey();
    EXPECT_EQ(m_bench.m_sim.Log().Frames().size(), frames.size());
}

// Byte 2238: the copy's head would have completed the table, and the meter would have disturbed
// the TV digital table and taken the rest of the head for a new frame.
INSTANTIATE_TEST_SUITE_P(
    Relay, Zk9kUnfinishedTableTest,
    testing::Values(Zk9kUnfinishedTable{"Silent", 10, Zk9kUnfinishedTable::kSilent, "Instrument not responding"},
                    Zk9kUnfinishedTable{"Refused", 10, Zk9kUnfinishedTable::kRefused, "Comunication Error"},
                    Zk9kUnfinishedTable{"SilentNearTheEnd", 2238, Zk9kUnfinishedTable::kSilent,
                                        "Instrument not responding"},
                    Zk9kUnfinishedTable{"OneAcknowledgementLost", 10, Zk9kUnfinishedTable::kOneLost,
                                        "Instrument not responding"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Zk9kVerifiedTest, FailedSelectionStopsTheTvWriteAndStillRestores) {
    // Differs from the staged analog image on purpose: what goes back must be the table saved from
    // the meter, not the one the model has staged.
    const SimBytes analogOnMeter = Zk9kPattern(2240, 9, 7);
    m_bench.m_sim.SetTableMemory(kZk9kTableAt[0], analogOnMeter);
    m_bench.m_sim.SilenceNextOf('m');
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.WriteMemPlanHeader(1, nullptr); }));
    EXPECT_EQ(m_bench.m_sim.SlowWrites(), (std::vector<std::pair<WORD, WORD>>{{kZk9kTableAt[0], 2240}}))
        << "only the saved TV-analog table goes back";
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), analogOnMeter);
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
}

TEST_F(Zk9kVerifiedTest, TvDigitalWriteKeepsTheAnalogTable) {
    const SimBytes analogOnMeter = Zk9kPattern(2240, 9, 7);
    m_bench.m_sim.SetTableMemory(kZk9kTableAt[0], analogOnMeter);
    Stage(m_bench.m_model, 1, m_digital);
    ASSERT_TRUE(m_bench.m_model.WriteMemPlanHeader(1, nullptr));
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), m_digital);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), analogOnMeter);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty()) << "the digital table was verified before the restore";
    // The digital table comes first and the saved analog table last, the mirror of the TV analog
    // write.
    EXPECT_EQ(m_bench.m_sim.SlowWrites(),
              (std::vector<std::pair<WORD, WORD>>{{kZk9kTableAt[1], 1920}, {kZk9kTableAt[0], 2240}}));
}

// Without the copy written back, the prepared write leaves the other TV table disturbed on the
// meter: what the save and restore are there for.
TEST_F(Zk9kVerifiedTest, PreparedTvWriteDisturbsTheOtherTable) {
    ASSERT_TRUE(m_bench.m_model.WritePlanByKindVerified(0, 0));
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), m_analog);
    SimBytes disturbed = m_digital;
    // The simulated disturbance inverts every bit. The cast is needed because ~ works on int and
    // would otherwise narrow.
    for (BYTE& b : disturbed) b = static_cast<BYTE>(~b);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), disturbed);
}

// A meter on which writing the saved table back scrambles the table just written: the write
// verified before the restore, but the meter ends up holding something else.
TEST_F(Zk9kVerifiedTest, TvWriteUndoneByTheRestoreFails) {
    const SimBytes analogOnMeter = Zk9kPattern(2240, 9, 7);
    struct Case {
        BYTE kind;
        WORD size;
        BYTE other;
        WORD otherSize;
    };
    for (const Case c : {Case{0, 2240, 1, 1920}, Case{1, 1920, 0, 2240}}) {
        Zk9kTransfersBench bench;
        // The meter now disturbs the other TV table on unprepared writes too, so the restore
        // itself damages the table just verified. Only a check made after the restore can notice.
        bench.m_sim.SetTvDisturbance(Zk9TvDisturbance::Every);
        const SimBytes image = c.kind == 0 ? m_analog : m_digital;
        const SimBytes otherOnMeter = c.kind == 0 ? m_digital : analogOnMeter;
        bench.m_sim.SetTableMemory(kZk9kTableAt[c.other], otherOnMeter);
        Stage(bench.m_model, c.kind, image);
        EXPECT_FALSE(bench.m_model.WriteMemPlanHeader(c.kind, nullptr)) << int(c.kind);
        EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"}) << int(c.kind);
        EXPECT_NE(bench.m_sim.TableMemory(kZk9kTableAt[c.kind], c.size), image) << int(c.kind);
        // The restored table is right because it was written last; the requested one pays for it.
        EXPECT_EQ(bench.m_sim.TableMemory(kZk9kTableAt[c.other], c.otherSize), otherOnMeter) << int(c.kind);
        EXPECT_EQ(bench.m_sim.Keys().back(), 23) << "home at the end";
    }
}

// Write Mem writes the TV analog table prepared, then the TV digital table unprepared: the meter
// disturbs the digital table on the first write and leaves the analog one alone on the second. A
// meter that disturbs the analog table on the second write too fails it.
TEST_F(Zk9kVerifiedTest, TvDigitalWriteAfterTheAnalogOneChecksTheAnalogTable) {
    // Not the pattern already on the meter, so finding it there afterwards proves the second write
    // took place.
    const SimBytes digital = Zk9kPattern(1920, 7, 5);
    SimBytes analogDisturbed = m_analog;
    for (BYTE& b : analogDisturbed) b = static_cast<BYTE>(~b);
    const struct {
        const char* meter;
        Zk9TvDisturbance disturbance;
        bool written;
        // A reference, to avoid copying the image; both tables it binds to outlive the array.
        const SimBytes& analogAfter;
    } cases[] = {
        {"as it is", Zk9TvDisturbance::AfterPreparation, true, m_analog},
        {"disturbing every write", Zk9TvDisturbance::Every, false, analogDisturbed},
    };
    for (const auto& c : cases) {
        Zk9kTransfersBench bench;
        bench.m_sim.SetTvDisturbance(c.disturbance);
        bench.m_sim.SetTableMemory(kZk9kTableAt[1], m_digital);
        Stage(bench.m_model, 0, m_analog);
        Stage(bench.m_model, 1, digital);
        ASSERT_TRUE(bench.m_model.WritePlanByKindVerified(0, 0)) << c.meter;
        // This writer saves and restores nothing. It reads the analog table before and after the
        // digital write and fails if the two differ, which is what happens on the meter that
        // disturbs every write.
        EXPECT_EQ(bool(bench.m_model.WritePlanByKindVerified(1, 0)), c.written) << c.meter;
        EXPECT_EQ(bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), c.analogAfter) << c.meter;
        EXPECT_EQ(bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), digital) << c.meter;
        const std::vector<CString> messages = c.written ? std::vector<CString>{} : std::vector<CString>{kZk9kTransfersFail};
        EXPECT_EQ(bench.m_boxes.Texts(), messages) << c.meter;
        EXPECT_EQ(bench.m_sim.SlowWrites(),
                  (std::vector<std::pair<WORD, WORD>>{{kZk9kTableAt[0], 2240}, {kZk9kTableAt[1], 1920}}))
            << c.meter << ": the analog table is only read";
    }
}

// The TV digital table is not written when the analog table it must leave alone cannot be read.
TEST_F(Zk9kVerifiedTest, TvDigitalWriteNeedsTheAnalogTableRead) {
    // Area 9 is the TV analog table, not the one being written. Its lookup fails before the first
    // head is sent, so the digital table keeps its old contents.
    m_bench.m_sim.RemoveArea(9);
    Stage(m_bench.m_model, 1, Zk9kPattern(1920, 7, 5));
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.WritePlanByKindVerified(1, 0); }));
    EXPECT_TRUE(m_bench.m_sim.SlowWrites().empty());
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], 1920), m_digital);
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{kZk9kTransfersFail});
}

TEST_F(Zk9kVerifiedTest, SatWriteShowsItsOwnWindowAndVerifies) {
    const SimBytes sat = Zk9kPattern(1920, 11, 4);
    Stage(m_bench.m_model, 2, sat);
    ASSERT_TRUE(m_bench.m_model.WriteMemPlanHeader(2, nullptr));
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[2], 1920), sat);
    EXPECT_TRUE(m_bench.m_sim.SCommands().empty()) << "no keys for a SAT table";
    // The single key is home at the end; a SAT table needs no screen selected first.
    EXPECT_EQ(m_bench.m_sim.Keys(), SimBytes{23});

    // Falsifies one byte as it is read back, so the failure comes from the comparison and not from
    // the write.
    m_bench.m_sim.ChangeNextReadBack(1000);
    EXPECT_FALSE(m_bench.m_model.WriteMemPlanHeader(2, nullptr));
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
}

TEST_F(Zk9kVerifiedTest, DirectoryDownloadWriteGoesOnAfterAFailedSelection) {
    CProgressDlg window;
    window.Show("shared");
    m_bench.m_model.m_pProgress = &window;
    // The same fault that stops WriteMemPlanHeader. Here the table is written and verified all the
    // same, and the result is true.
    m_bench.m_sim.SilenceNextOf('m');
    EXPECT_TRUE(OnAutoClock([&] { return m_bench.m_model.WritePlanByKindVerified(0, 0); }));
    m_bench.m_model.m_pProgress = nullptr;
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], 2240), m_analog);
    EXPECT_EQ(window.GetTotal(), 5380);
    EXPECT_EQ(window.GetOperationText(), CString("Download TV/SAT AN/DIG Plan"));
    const std::string letters = m_bench.m_sim.Letters();
    // Data bytes add no letters, so the stamp (0x85) follows the write's '|' directly. The last
    // letter is a stamp and not 'n': this writer presses no home key.
    EXPECT_EQ(letters.substr(letters.size() - 4), "|\x85}\x85") << "stamp, read-back, stamp";
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_F(Zk9kVerifiedTest, DirectoryDownloadWriteOfADigitalTableWithoutKeys) {
    const SimBytes digital = Zk9kPattern(2240, 13, 9);
    Stage(m_bench.m_model, 3, digital);
    ASSERT_TRUE(m_bench.m_model.WritePlanByKindVerified(3, 0));
    EXPECT_TRUE(m_bench.m_sim.Keys().empty());
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[3], 2240), digital);

    // 2239 is the last offset of the 2240-byte table, so a comparison that stopped one byte short
    // would miss it.
    m_bench.m_sim.ChangeNextReadBack(2239);
    EXPECT_FALSE(m_bench.m_model.WritePlanByKindVerified(3, 0));
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_FALSE(m_bench.m_model.WritePlanByKindVerified(4, 0));
    EXPECT_EQ(m_bench.m_boxes.Texts().size(), 1u) << "no message for a kind above 3";
}

TEST_F(Zk9kVerifiedTest, NoAreaWritesNothing) {
    m_bench.m_sim.RemoveArea(9);
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.WriteMemPlanHeader(0, nullptr); }));
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.WritePlanByKindVerified(0, 0); }));
    EXPECT_TRUE(m_bench.m_sim.SlowWrites().empty());
    // '}' is the read command. Its absence shows that the area lookup comes first: the other TV
    // table is not even saved when the requested one has no address.
    EXPECT_EQ(m_bench.m_sim.Letters().find('}'), std::string::npos) << "nothing read";
}

}  // namespace
