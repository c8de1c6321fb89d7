// The single reads as the records reach them: a plan record's upload reads its property record's
// header and then its body from the one file fetched, and gets the fields where the model's
// layout puts them.
#include <gtest/gtest.h>

#include <array>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_zv38.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "plan/propriety_plans.h"

namespace {

using Face = SimSerialFace;

// The instrument is the current one while the test runs.
struct RecordBench {
    explicit RecordBench(int model) : bench(Face::Backend, model, static_cast<WORD>(model), LfClock::kAutomatic) {
        bench.app.m_pInstrument = bench.instrument.get();
    }
    // The body runs before the bench member is destroyed, so the application's pointer is cleared
    // while the instrument still exists.
    ~RecordBench() { bench.app.m_pInstrument = nullptr; }
    // Counts the sent frames whose fourth byte, the sub-command, is 0x7C; the size test comes
    // first because a shorter frame has no such byte.
    size_t FileReads() {
        size_t n = 0;
        for (const SimBytes& frame : bench.sim.Log().Frames()) n += frame.size() > 3 && frame[3] == 0x7C;
        return n;
    }
    CLfBench bench;
};

// Overwrites in place and never grows the file, so the caller sizes it to hold at + bytes.size()
// beforehand.
void RecordReadsPut(SimBytes& file, size_t at, const SimBytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
}

struct MemoryPlanCase {
    int model;
    // Offset of the programme name inside the 32-byte record that follows the 40-byte header: 18
    // puts it at file byte 58, 20 at byte 60.
    size_t nameAt;
};

class LfMemoryPlanRecordTest : public ::testing::TestWithParam<MemoryPlanCase> {};

TEST_P(LfMemoryPlanRecordTest, UploadTakesHeaderAndProgrammesFromOneFetch) {
    const MemoryPlanCase& c = GetParam();
    RecordBench r(c.model);
    // One header and one record, filled with 0x11 so that a field taken from the wrong place shows
    // up as neither zero nor the expected value.
    SimBytes file(40 + 32, 0x11);
    file[0] = 2;
    file[1] = 4;
    RecordReadsPut(file, 4, LfText("SATPLAN1"));
    file[12] = 1;
    file[33] = 1;
    file[40] = 37;                    // standard
    RecordReadsPut(file, 52, LfHex("FF FF"));    // parameter
    RecordReadsPut(file, 40 + c.nameAt, LfText("RAI UNO "));
    r.bench.sim.Files().Put({2, 4}, file);

    auto* propriety = new CPropriety_Custom;
    propriety->SetFileNumber(4);
    CChannel_Custom_ZV38 plan(propriety);
    ASSERT_TRUE(plan.UploadFromInstrument());

    EXPECT_EQ(r.FileReads(), 1u);
    EXPECT_EQ(propriety->GetName(), CString("SATPLAN1"));
    EXPECT_EQ(r.bench.instrument->m_byReadOnly, 1);
    ASSERT_EQ(plan.GetCount(), 1);
    std::array<BYTE, 40> record{};
    ASSERT_TRUE(plan.GetRecord(0, record.data()));
    EXPECT_EQ(record[0], 37);
    // The FF FF put at file byte 52 does not arrive as it is: the record holds 7F 03 at offset 16.
    EXPECT_EQ(SimBytes(record.begin() + 16, record.begin() + 18), LfHex("7F 03"));
    // Both layouts end in the same record, with the eight characters at offset 24 and a zero after
    // them.
    EXPECT_EQ(SimBytes(record.begin() + 24, record.begin() + 33), LfHex("52 41 49 20 55 4E 4F 20 00"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LfMemoryPlanRecordTest,
                         ::testing::Values(MemoryPlanCase{44, 18}, MemoryPlanCase{55, 20}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// The 150 three-character names fill bytes 40 to 489, so the two-byte words begin at 40 + 3 × 150
// = 490 and end with the file at 790. Entry 1 joins the name at byte 43, E06, with the word at
// byte 492, 0C 10.
TEST(LfChannelPlanRecord, UploadOnA150SlotModelReadsItsWordsFrom490) {
    RecordBench r(64);
    SimBytes file(40 + 5 * 150, 0);
    file[0] = 1;
    RecordReadsPut(file, 4, LfText("CCIR-150"));
    file[33] = 2;
    RecordReadsPut(file, 40, LfText("E05E06"));
    RecordReadsPut(file, 490, LfHex("0B 90 0C 10"));
    r.bench.sim.Files().Put({1, 0}, file);

    auto* propriety = new CPropriety_Broad;
    propriety->SetFileNumber(0);
    CChannel_ter_std plan(propriety);
    ASSERT_TRUE(plan.UploadFromInstrument());

    EXPECT_EQ(r.FileReads(), 1u);
    EXPECT_EQ(propriety->GetName(), CString("CCIR-150"));
    std::array<BYTE, 16> entry{};
    ASSERT_TRUE(plan.GetRecord(1, entry.data()));
    EXPECT_EQ(SimBytes(entry.begin(), entry.begin() + 6), LfHex("45 30 36 00 0C 10"));
}

TEST(LfChannelPlanRecord, PlanShorterThanItsSlotsLeavesTheRecord) {
    RecordBench r(37);
    SimBytes file(1000, 0);
    file[0] = 1;
    file[33] = 2;
    r.bench.sim.Files().Put({1, 0}, file);

    auto* propriety = new CPropriety_Broad;
    CChannel_ter_std plan(propriety);
    const WORD before = plan.GetCount();
    EXPECT_FALSE(plan.UploadFromInstrument());
    EXPECT_EQ(plan.GetCount(), before);
    // The failed upload must also have let go of its block.
    EXPECT_FALSE(r.bench.instrument->m_block1.IsHeld());
}

}  // namespace
