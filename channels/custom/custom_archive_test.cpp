// The stored form of the generic custom plan: golden bytes computed by hand (Python struct),
// store -> load -> store, and files whose counts do not fit.
#include "channels/custom/custom_plan_test_support.h"

namespace {

// Kind 2, "PLAN"; count 2, capacity 4; "plans.chn" and its DWORD 1; the reference path and
// name; property flag 1; 862, 45, 2150, 950 as floats; model 40.
const std::string kHeader =
    "0200000004504C414E" "02000400" "09706C616E732E63686E01000000"
    "18496E737472756D656E742046696C65735C43682E506C616E" "0743682E506C616E" "01000000"
    "00805744000034420060064500806D44" "28";
// PAL on E21 at 471.25 MHz, audio 1 and 0x21, 12V, "ONE"; DVB IF 1178 MHz over 10600 MHz,
// 27500 kS/s, option 0x41, "SAT1". 23 bytes each.
const std::string kOne = "034532310034E8470000000121204F4E45000000000000";
// Multi-byte values are little-endian: A0BFB300 is 0x00B3BFA0, that is 11780000 in units of 100
// Hz, 6829 is 10600 MHz and 6C6B is 27500 kS/s.
const std::string kSat1 = "1F00000000A0BFB30068296C6B41534154310000000000";

TEST_F(CustomPlanTest, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    CChannel_Custom plan(MakeCustomPropriety("PLAN", 4, 2, 4));
    PrepareStoredForm(plan);
    plan.m_nModelCode = 40;
    // The flags value 0x55 is there to be lost: this plan does not store flags, so the expected
    // bytes have no place for it and the reloaded programme must show 0.
    CustomProgram one = MakeProgram({.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101,
                                     .option = 0x20, .flags = 0x55, .name = "ONE"});
    // Bytes that hold nothing are not stored.
    one.bytes[5] = one.bytes[6] = one.bytes[7] = one.bytes[27] = 0xAA;
    const CustomProgram sat = MakeProgram({.standard = 31, .frequency = 11780000, .oscillator = 10600,
                                           .parameter = 27500, .option = 0x41, .name = "SAT1"});
    ASSERT_EQ(plan.SetRecord(0, one.Bytes()), 1);
    ASSERT_EQ(plan.SetRecord(1, sat.Bytes()), 1);
    // Moves this plan past its first info line before it is stored; the last check of the test
    // then shows that a loaded plan begins at the first line.
    CString line;
    plan.GetInfoLine(line);

    const Bytes expected = HexBytes(kHeader + kStoredPropriety + kOne + kSat1);
    // The header takes 81 bytes and the two programmes 2 x 23 = 46, which leaves 49 for the
    // property record.
    ASSERT_EQ(expected.size(), 176u);
    EXPECT_EQ(Store(plan), expected);

    CChannel_Custom loaded;
    Load(loaded, expected);
    EXPECT_EQ(Store(loaded), expected);
    EXPECT_EQ(loaded.GetName(), "PLAN");
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetCapacity(), 4);
    EXPECT_EQ(loaded.m_nModelCode, 40);
    EXPECT_EQ(loaded.m_strStoredPath, "plans.chn");
    EXPECT_EQ(loaded.m_bHasStoredPath, 1);
    EXPECT_EQ(loaded.GetReferencePath(), "Instrument Files\\Ch.Plan");
    EXPECT_EQ(loaded.GetReferenceName(), "Ch.Plan");
    EXPECT_EQ(loaded.GetLinkedPlans(), nullptr) << "not linked until RefreshFileNumber";
    EXPECT_EQ(loaded.GetSatMinFreq(), 950.0f);
    EXPECT_EQ(loaded.GetTerrMaxFreq(), 862.0f);
    ASSERT_NE(dynamic_cast<CPropriety_Custom*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetFileNumber(), 4);
    BYTE sound2 = 0;
    loaded.GetPropriety()->GetValue(PVT_SOUND2, &sound2);
    EXPECT_EQ(sound2, 2);
    CustomProgram back = ProgramAt(loaded, 0);
    // A programme is 28 bytes in memory and 23 in the file. The five left out are bytes 5, 6, 7
    // and 27 and the flags, so these come back as 0 while the rest must match exactly.
    CustomProgram kept = one;
    kept.bytes[5] = kept.bytes[6] = kept.bytes[7] = kept.bytes[27] = 0;
    kept.SetFlags(0);
    EXPECT_EQ(back.bytes, kept.bytes);
    EXPECT_EQ(ProgramAt(loaded, 1).bytes, sat.bytes);
    loaded.GetInfoLine(line);
    EXPECT_EQ(line, "File Name: PLAN") << "the info line starts again";
}

TEST_F(CustomPlanTest, LoadingReplacesThePropertyRecordAndItsAbsence) {
    // The plan starts with one programme and a property record of its own, so the null record and
    // the count of 2 below can only come from the load.
    auto plan = LonePlan({{.standard = 3, .name = "X"}});
    plan->SetPropriety(MakeCustomPropriety("OLD", 1, 1, 10));
    // The same header with property flag 0 and no property record.
    std::string header = kHeader;
    // The search text starts with the length byte 07, which tells the reference name from the same
    // name at the end of the path. Its first 16 digits are that length and seven characters; the 8
    // digits after them are the property flag.
    header.replace(header.find("0743682E506C616E01000000") + 16, 8, "00000000");
    Load(*plan, HexBytes(header + kOne + kSat1));
    EXPECT_EQ(plan->GetPropriety(), nullptr);
    EXPECT_EQ(plan->GetCount(), 2);
    EXPECT_EQ(ProgramAt(*plan, 1).Name(), "SAT1");
}

TEST_F(CustomPlanTest, ACountOverTheCapacityLoadsAllItsProgrammes) {
    std::string header = kHeader;
    // Count and capacity are two little-endian words, so 0900 0400 is a count of 9 in a capacity
    // of 4. The load must follow the count and keep the capacity as read, or the second store
    // would differ.
    header.replace(header.find("02000400"), 8, "09000400");
    std::string programs;
    for (int i = 0; i < 9; ++i) programs += i % 2 ? kSat1 : kOne;
    const Bytes bytes = HexBytes(header + kStoredPropriety + programs);
    CChannel_Custom plan;
    Load(plan, bytes);
    EXPECT_EQ(plan.GetCount(), 9);
    EXPECT_EQ(plan.GetCapacity(), 4);
    EXPECT_EQ(ProgramAt(plan, 8).Name(), "ONE");
    CString row;
    EXPECT_EQ(plan.GetRowText(8, row), 1);
    EXPECT_EQ(Store(plan), bytes);
}

TEST_F(CustomPlanTest, ACountTheFileCannotHoldIsADamagedFile) {
    std::string header = kHeader;
    // F401 is 500, which would need 500 x 23 = 11500 programme bytes where the file has 46. The
    // second plan has a fitting count but lacks the last byte of its last programme; both must
    // throw.
    header.replace(header.find("02000400"), 8, "F4010400");
    CChannel_Custom plan;
    EXPECT_THROW(Load(plan, HexBytes(header + kStoredPropriety + kOne + kSat1)), CArchiveException);
    CChannel_Custom truncated;
    const Bytes whole = HexBytes(kHeader + kStoredPropriety + kOne + kSat1);
    EXPECT_THROW(Load(truncated, Bytes(whole.begin(), whole.end() - 1)), CArchiveException);
}

}  // namespace
