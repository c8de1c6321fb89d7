// The standard channel plans of the ZK9 line against the memory-map meter: where the slots lie,
// what goes into them and back, the erase, and the plan writers' verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "instruments/earlier/zk9_test_support.h"
#include "plan/app_state.h"
#include "platform/ui/progress_dlg.h"
#include "testing/recording_progress_window.h"

namespace {

using Zk9PlansBench = CZk9Bench<>;

// Slot n starts at 0x0100 + 800 * n, so slot 1 lies at 0x0420 and slot 49 at 0x9A20.
constexpr WORD kBase = 0x0100;  // the meter's area 29
constexpr int kEntry = 16;
constexpr int kChannels = 150;

// 150 entries: names "A", "B", ... in bytes 0-2, byte 3 = D7 (never sent), carriers j, j + 1 in
// bytes 4-5, and EE after.
std::vector<BYTE> Entries() {
    // EE and D7 lie outside the values set below, which reach 0x96 at most, so a byte sent from
    // the wrong place in an entry stands out.
    std::vector<BYTE> entries(kChannels * kEntry, 0xEE);
    for (int j = 0; j < kChannels; ++j) {
        BYTE* e = &entries[j * kEntry];
        e[0] = static_cast<BYTE>('A' + j % 26);
        e[1] = static_cast<BYTE>('0' + j % 10);
        e[2] = 0;
        e[3] = 0xD7;
        e[4] = static_cast<BYTE>(j);
        e[5] = static_cast<BYTE>(j + 1);
    }
    return entries;
}

// The slot's channel block as the entries put it: names, then carriers.
SimBytes Block(const std::vector<BYTE>& entries) {
    SimBytes block;
    // Three bytes of 150 channels make 450, then two bytes of each make 300: 750 in all. Channel 1
    // has its name at block byte 3 and its carrier at 452.
    for (int j = 0; j < kChannels; ++j) block.insert(block.end(), &entries[j * kEntry], &entries[j * kEntry] + 3);
    for (int j = 0; j < kChannels; ++j) block.insert(block.end(), &entries[j * kEntry] + 4, &entries[j * kEntry] + 6);
    return block;
}

// The values of every 'f' frame.
SimBytes WrittenValues(CSimZk9& sim) {
    SimBytes values;
    // In a frame such as 72 66 9A 36 2C 41, byte 1 is the command letter, bytes 2-3 the address
    // with the high byte first, and byte 5 the value.
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame[1] == 'f') values.push_back(frame[5]);
    return values;
}

TEST(Zk9Plans, LastPlanLiesAtBasePlus39200AndComesBack) {
    Zk9PlansBench bench;
    const std::vector<BYTE> entries = Entries();
    std::vector<BYTE> sent = entries;
    ASSERT_TRUE(bench.m_model.WriteTerStdPlanA(49, sent.data(), "Plan"));
    EXPECT_EQ(sent, entries) << "the caller's entries stay";
    const WORD slot = kBase + 39200;
    EXPECT_EQ(bench.m_sim.PlanMemory(slot + 22, 750), Block(entries));
    // The read-back covers 778 bytes, but the two passes fill 750; the last 28 are neither written
    // nor compared.
    EXPECT_EQ(bench.m_sim.PlanWrites(), 750);
    const SimBytes values = WrittenValues(bench.m_sim);
    EXPECT_EQ(std::count(values.begin(), values.end(), 0xD7), 0) << "entry byte 3 is never sent";
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    // One 'k' for the base, one 'd', 750 'f', one 'w' for the read-back and one 'n' for home make
    // 754, which leaves no room for a frame from ReadDirectory.
    ASSERT_EQ(frames.size(), 754u);
    EXPECT_EQ(frames[0], "72 6B 1D 00 00 00");
    EXPECT_EQ(frames[1], "72 64 F4 00 00 00");
    // The slot is 0x0100 + 39200 = 0x9A20, and 22 header bytes further is 0x9A36; the value is the
    // 'A' of channel 0.
    EXPECT_EQ(frames[2], "72 66 9A 36 2C 41");
    EXPECT_EQ(frames[751], "72 66 9D 23 2C 96") << "the last carrier byte, at the slot's 771st";
    // The verification starts at the same address and asks for the whole block in one command:
    // 0x030A = 778 bytes.
    EXPECT_EQ(frames[752], "72 77 9A 36 03 0A");
    EXPECT_EQ(frames[753], "72 6E 17 00 00 00");
    EXPECT_TRUE(bench.m_boxes.Texts().empty());

    // Filled with EE to tell the bytes that the read sets (0-5) from those it must leave alone
    // (6-15). Byte 3 has to turn from EE to 0.
    std::vector<BYTE> read(kChannels * kEntry, 0xEE);
    ASSERT_TRUE(bench.m_model.ReadTerStdPlan(49, read.data()));
    for (int j = 0; j < kChannels; ++j) {
        const BYTE* e = &read[j * kEntry];
        ASSERT_EQ(SimHex(SimBytes(e, e + 16)),
                  SimHex({entries[j * kEntry], entries[j * kEntry + 1], entries[j * kEntry + 2], 0,
                          entries[j * kEntry + 4], entries[j * kEntry + 5], 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                          0xEE, 0xEE, 0xEE, 0xEE}))
            << j;
    }
    // The entries were copied out of the read buffer before it was freed, so nothing may rely on
    // it after the call.
    EXPECT_TRUE(bench.m_model.ReadBuffer().empty());
}

TEST(Zk9Plans, PlanGoesThroughARealPseudoTerminal) {
    Zk9PlansBench bench(SimSerialFace::Pty);
    const std::vector<BYTE> entries = Entries();
    std::vector<BYTE> sent = entries;
    ASSERT_TRUE(bench.m_model.WriteTerStdPlanA(3, sent.data(), "Plan"));
    EXPECT_EQ(bench.m_sim.PlanMemory(kBase + 2400 + 22, 750), Block(entries));
    std::vector<BYTE> read(kChannels * kEntry, 0xEE);
    ASSERT_TRUE(bench.m_model.ReadTerStdPlan(3, read.data()));
    // Entry 0 in order: 'A', '0', 0, then byte 3 cleared by the read, then the carrier bytes 0 and
    // 1.
    EXPECT_EQ(SimHex(SimBytes(read.begin(), read.begin() + 6)), "41 30 00 00 00 01");
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// Plan 50 is the first number refused. The number is tested before the base is asked for, so not
// even a 'k' goes out.
TEST(Zk9Plans, PlansFrom50OnAreRefusedUnsent) {
    Zk9PlansBench bench;
    std::vector<BYTE> entries = Entries();
    BYTE header[22] = {};
    EXPECT_FALSE(bench.m_model.WriteTerStdPlanA(50, entries.data(), "Plan"));
    EXPECT_FALSE(bench.m_model.WriteTerStdPlanD(50, entries.data(), "Plan"));
    EXPECT_FALSE(bench.m_model.ReadTerStdPlan(50, entries.data()));
    EXPECT_FALSE(bench.m_model.ReadChPlanHeader(50, header));
    EXPECT_FALSE(bench.m_model.WriteChPlanHeaderA(50, header));
    EXPECT_FALSE(bench.m_model.EraseChPlanItem(50, "Plan"));
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

TEST(Zk9Plans, SlotPastTheAddressSpaceIsRefusedAfterTheBase) {
    Zk9PlansBench bench;
    // Slot 5 would start at 0xF000 + 4000 = 65440, still a 16-bit address, but end at 66239, past
    // 65535. Slot 4 ends at 65439 and would fit.
    bench.m_sim.SetArea(29, 0xF000);
    std::vector<BYTE> entries = Entries();
    EXPECT_FALSE(bench.m_model.WriteTerStdPlanA(5, entries.data(), "Plan"));
    // With no slot known the writer returns before the directory read and the home key.
    EXPECT_EQ(bench.m_sim.Letters(), "k");
}

TEST(Zk9Plans, HeaderIsReadByteByByteAndAnEmptySlotFails) {
    Zk9PlansBench bench;
    SimBytes stored(22, 0);
    const std::string name = "Broadcast";
    std::copy(name.begin(), name.end(), stored.begin());
    stored[17] = 12;
    bench.m_sim.SetPlanMemory(kBase + 800, stored);
    BYTE header[22] = {};
    ASSERT_TRUE(bench.m_model.ReadChPlanHeader(1, header));
    EXPECT_EQ(SimBytes(header, header + 22), stored);
    EXPECT_EQ(bench.m_sim.Letters(), "kd" + std::string(22, 'e') + "n");
    EXPECT_EQ(FramesSent(bench.m_sim)[2], "72 65 04 20 00 00");

    // The first header byte alone decides that a slot is empty; the rest of the old name still
    // follows it here. The caller's buffer is filled even though the call fails.
    bench.m_sim.SetPlanMemory(kBase + 800, {0xFF});
    EXPECT_FALSE(bench.m_model.ReadChPlanHeader(1, header));
}

TEST(Zk9Plans, HeaderWriteErasesTheSlotFirstUnlessNamingThePlan) {
    Zk9PlansBench bench;
    BYTE header[22] = {'N', 'e', 'w'};
    // Slot byte 30 lies past the 22-byte header, so it can only change through the erase.
    bench.m_sim.SetPlanMemory(kBase + 800 + 30, {0x55});
    ASSERT_TRUE(bench.m_model.WriteChPlanHeaderA(1, header));
    EXPECT_EQ(bench.m_sim.Letters(), "khgd" + std::string(22, 'f'));
    // 800 bytes from 0x0420 end at 0x073F, the last address included.
    EXPECT_EQ(bench.m_sim.Erases(), (std::vector<std::pair<WORD, WORD>>{{0x0420, 0x073F}}));
    EXPECT_EQ(bench.m_sim.PlanMemory(kBase + 800, 22), SimBytes(header, header + 22));
    EXPECT_EQ(bench.m_sim.PlanMemory(kBase + 800 + 30, 1), SimBytes{0xFF}) << "the rest of the slot erased";

    Zk9PlansBench naming;
    // The mode stays set until it is changed back. While it is set, the header bytes go out
    // without erasing, so the channels behind them survive a renaming.
    naming.m_model.SetPlanName(1);
    ASSERT_TRUE(naming.m_model.WriteChPlanHeaderA(1, header));
    EXPECT_EQ(naming.m_sim.Letters(), "k" + std::string(22, 'f')) << "no 'h', 'g' or 'd'";
    naming.m_model.SetPlanName(0);
    ASSERT_TRUE(naming.m_model.WriteChPlanHeaderA(1, header));
    EXPECT_EQ(naming.m_sim.HCommands(), 1);
}

// The erase must succeed before the first header byte is sent: a failed 'g' returns ahead of the
// 'd' and the 22 'f'.
TEST(Zk9Plans, SilentEraseLeavesTheHeaderUnwritten) {
    Zk9PlansBench bench;
    bench.m_sim.SilenceNextOf('g');
    BYTE header[22] = {'N', 'e', 'w'};
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteChPlanHeaderA(1, header); }, &elapsed), 0);
    EXPECT_EQ(elapsed, 20001u);
    EXPECT_EQ(bench.m_sim.Letters(), "khg");
    EXPECT_EQ(bench.m_sim.PlanWrites(), 0);
}

TEST(Zk9Plans, EraseAnswersTheErasesOutcomeAndGoesHome) {
    Zk9PlansBench bench;
    ASSERT_TRUE(bench.m_model.EraseChPlanItem(2, "Plan"));
    EXPECT_EQ(bench.m_sim.Letters(), "khgn");
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{23});

    Zk9PlansBench silent;
    silent.m_sim.SilenceNextOf('g');
    EXPECT_EQ(OnAutoClock([&] { return silent.m_model.EraseChPlanItem(2, "Plan"); }), 0);
    // The home key follows a failed erase too, and the result is still that of the 'g'.
    EXPECT_EQ(silent.m_sim.Letters(), "khgn");
}

// CInstrument_ZK9 answers FALSE for every file, so the branch that refuses to erase is reached
// here through an override.
class CLastFileZk9 : public CPacedModel<CInstrument_ZK9> {
public:
    using CPacedModel<CInstrument_ZK9>::CPacedModel;
    BOOL IsLastStandardFile(BYTE) override { return TRUE; }
};

TEST(Zk9Plans, LastStandardFileIsNotErased) {
    CZk9Bench<> bench;
    // A second model on the bench's port and clock, so its frames land in the same meter's log.
    CLastFileZk9 model(&bench.m_link.Port(), bench.m_clock);
    EXPECT_FALSE(model.EraseChPlanItem(0, "Plan"));
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Cannot delete the last standard file"});
    EXPECT_EQ(bench.m_sim.Letters(), "kn");
}

TEST(Zk9Plans, WithoutTheBaseEveryPlanOperationFailsAfterAsking) {
    Zk9PlansBench bench;
    bench.m_sim.RemoveArea(29);
    std::vector<BYTE> entries = Entries();
    BYTE header[22] = {};
    std::vector<std::string> log;
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });
    // The |= runs all five calls whatever the earlier ones return, and the sum is 0 only if each
    // of them failed.
    const auto run = [&] {
        int any = 0;
        any |= bench.m_model.ReadChPlanHeader(0, header);
        any |= bench.m_model.WriteChPlanHeaderA(0, header);
        any |= bench.m_model.ReadTerStdPlan(0, entries.data());
        any |= bench.m_model.WriteTerStdPlanA(0, entries.data(), "Plan");
        any |= bench.m_model.EraseChPlanItem(0, "Plan");
        return any;
    };
    EXPECT_EQ(OnAutoClock(run), 0);
    // The factory holds a reference to the local log, so it is removed before the log goes out of
    // scope.
    CProgressDlg::SetWindowFactory(nullptr);
    EXPECT_EQ(bench.m_sim.Letters(), "kkkkk") << "nothing more than the question";
    EXPECT_EQ(log, (std::vector<std::string>{"caption Writing Channels Plan", "range 300 at 0", "closed"}))
        << "the writer still shows and closes its window";
}

TEST(Zk9Plans, ChangedReadBackFailsTheVerification) {
    Zk9PlansBench bench;
    bench.m_sim.ChangeNextReadBack(300);
    std::vector<BYTE> entries = Entries();
    EXPECT_FALSE(bench.m_model.WriteTerStdPlanA(0, entries.data(), "Plan"));
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    // The slot was known, so the steps after the write run whatever the verification found.
    EXPECT_EQ(bench.m_sim.Letters().back(), 'n') << "home still follows";
}

TEST(Zk9Plans, SilentReadBackFailsTheVerificationToo) {
    Zk9PlansBench bench;
    // A 'w' without an answer takes the same path as a wrong byte: the box is shown and no buffer
    // is compared.
    bench.m_sim.SilenceNextOf('w');
    std::vector<BYTE> entries = Entries();
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteTerStdPlanA(0, entries.data(), "Plan"); }), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
}

// The write stops at the byte the meter did not take and says why, so that the command's
// closing box does not give its failure without a cause.
TEST(Zk9Plans, RefusedByteStopsTheWriteWithoutVerifyingAndSaysWhy) {
    Zk9PlansBench bench;
    // 100 bytes are 33 whole names and the first byte of the next. The failure ends both passes,
    // so no carrier is sent.
    bench.m_sim.RefuseWriteAfter(100);
    std::vector<BYTE> entries = Entries();
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteTerStdPlanA(0, entries.data(), "Plan"); }), 0);
    EXPECT_EQ(bench.m_sim.PlanWrites(), 100);
    const std::string letters = bench.m_sim.Letters();
    EXPECT_EQ(letters.find('w'), std::string::npos);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

TEST(Zk9Plans, WriterDReportsInTheCallersWindowAndLeavesItOpen) {
    Zk9PlansBench bench;
    CAppState app;
    app.m_pInstrument = &bench.m_model;
    CProgressDlg callers;
    callers.Show("caller");
    // Writer D finds its window through the app's current instrument, so both pointers have to be
    // set.
    bench.m_model.m_pProgress = &callers;
    std::vector<BYTE> entries = Entries();
    ASSERT_TRUE(bench.m_model.WriteTerStdPlanD(3, entries.data(), "Plan"));
    EXPECT_TRUE(callers.IsCreated());
    EXPECT_EQ(callers.GetOperationText(), CString("Writing Channels Plan"));
    EXPECT_EQ(callers.GetTotal(), 300);
    EXPECT_EQ(callers.GetPosition(), 300) << "150 + 150 steps of the verification, on a fresh range";
    const std::string letters = bench.m_sim.Letters();
    EXPECT_EQ(letters.substr(0, 2), "kd");
    EXPECT_EQ(letters.substr(letters.size() - 2), "wn");
    // Locals are destroyed in reverse order, the window before the bench, so the model must not
    // keep its address.
    bench.m_model.m_pProgress = nullptr;
    app.m_pInstrument = nullptr;
}

}  // namespace
