// The stored form of both standard plans: golden bytes computed by hand (Python struct), the
// model code that loading gives, and the capacity across a store and a load.
#include "channels/broadcast/std_plan_test_support.h"

namespace {

// The node part of a record named "CCIR": kind 2, then the name.
const std::string kNode = "02000000 04 43434952";

// The count word carries the model plus one above ten count bits: (40 + 1) << 10 | 1 is 0xA401,
// stored as 01 A4, so loading gives model 40. The frequency is 471.25 * 16 = 7540 = 0x1D74, and
// unlike the other words it is stored high byte first.
TEST_F(StdPlanTest, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    auto plan = StdPlan({{"E21", 471.25}}, 1, 2, 1);
    plan->SetPropriety(nullptr);
    plan->SetTerrMaxFreq(862.0f);
    plan->SetTerrMinFreq(47.0f);
    ASSERT_EQ(plan->GetCapacity(), 151);
    // count | 41 << 10, capacity | 1 << 8, empty path, no path, audio 1/2/1, no property,
    // 862.0f, 47.0f, "E21", 0x1D74, 471.25 as a double.
    const Bytes expected = HexBytes(kNode + "01A4 9701 00 00000000 010201 00000000 00805744 00003C42" +
                                    "45323100 1D74 0000000000747D40");
    EXPECT_EQ(Store(*plan), expected);

    CChannel_ter_std loaded;
    Load(loaded, expected);
    EXPECT_EQ(Store(loaded), expected);
    EXPECT_EQ(loaded.m_nModelCode, 40);
    EXPECT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetCapacity(), 151) << "loading keeps the stored capacity";
    EXPECT_EQ(loaded.GetFrequencyAt(0), 471.25);
    EXPECT_EQ(Names(loaded), std::vector<std::string>{"E21"});
    EXPECT_EQ(loaded.GetAudio1(), 1);
    EXPECT_EQ(loaded.GetAudio2(), 2);
    EXPECT_EQ(loaded.GetStandard(), 1);
    EXPECT_EQ(loaded.GetPropriety(), nullptr);
}

// In memory an entry has 20 bytes: leading byte, name at 1, carrier at 8, centre at 12, the
// bandwidth and audio byte at 16 and the type at 17. The file holds 15, without the padding and
// with the name first, so neither form can be copied over the other.
TEST_F(StdPlanTest, NewFormatStoresTheNameBeforeTheLeadingByte) {
    CChannel_ter_std_new plan(10);
    plan.SetName("CCIR");
    plan.m_nModelCode = 40;
    Bytes entry(20, 0);
    entry[0] = 7;
    std::copy_n("E21", 3, entry.begin() + 1);
    ASSERT_EQ(plan.SetFrequencies(entry.data(), 471.25, 474.0), 1);
    // The bandwidth has to be set before the audio index, because SetBandwidth clears the audio
    // bits: 8 and then 1 give 0x18.
    ASSERT_EQ(plan.SetBandwidth(entry.data(), 8), 1);
    ASSERT_EQ(plan.SetAudioIndex(entry.data(), 1), 1);
    PlaceRaw(plan, {entry});
    const Bytes stored = Store(plan);
    const Bytes expected = HexBytes("45323100 07 50B4161C 80AA401C 18 00");
    // The last 15 bytes are cut out by iterator arithmetic, which needs at least that many to be
    // there.
    ASSERT_GE(stored.size(), expected.size());
    EXPECT_EQ(Bytes(stored.end() - 15, stored.end()), expected);
    // The header: count | 41 << 10 and capacity 11 | 1 << 8; no doubles follow the entries.
    EXPECT_EQ(Bytes(stored.begin() + 9, stored.begin() + 13), HexBytes("01A4 0B01"));

    CChannel_ter_std_new loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
    EXPECT_EQ(EntryBytes(loaded, 0), entry);
}

// One stored plan and the model it must load as. countWord is hex text in file order, so "02A4" is
// 0xA402: two entries and model 40. appModel goes to UseModel before the load, model is the
// expected m_nModelCode.
struct OlderFileCase {
    const char* name;
    const char* countWord;
    const char* minimum;  // float, little-endian
    int appModel;
    int model;
};
std::ostream& operator<<(std::ostream& os, const OlderFileCase& c) { return os << c.name; }

class StdPlanLoadTest : public StdPlanTest, public ::testing::WithParamInterface<OlderFileCase> {};

TEST_P(StdPlanLoadTest, TakesTheModelCodeFromTheCountWord) {
    const OlderFileCase& c = GetParam();
    UseModel(c.appModel);
    // Two entries, capacity 151 without doubles: each double comes from the 16-bit value.
    const Bytes bytes = HexBytes(kNode + c.countWord + "9700 00 00000000 010201 00000000 00805744" + c.minimum +
                                 "45323100 1D74 45323200 1DF4");
    CChannel_ter_std plan;
    Load(plan, bytes);
    EXPECT_EQ(plan.m_nModelCode, c.model);
    EXPECT_EQ(plan.GetCount(), 2);
    EXPECT_EQ(plan.GetCapacity(), 151);
    const Bytes first = EntryBytes(plan, 0), second = EntryBytes(plan, 1);
    EXPECT_EQ(Bytes(first.begin() + 8, first.end()), HexBytes("0000000000747D40"));
    EXPECT_EQ(Bytes(second.begin() + 8, second.end()), HexBytes("0000000000F47D40"));
}

// A count word of 0200 has no model bits, so the lowest frequency decides, whatever the
// application's model 40 says: 45.0f gives 8 and 47.0f gives 6. A file that does name model 40
// takes model 72 when the application runs as 72.
INSTANTIATE_TEST_SUITE_P(
    Files, StdPlanLoadTest,
    ::testing::Values(OlderFileCase{"NoModelBelow47MHzIsModel8", "0200", "00003442", 40, 8},
                      OlderFileCase{"NoModelFrom47MHzIsModel6", "0200", "00003C42", 40, 6},
                      OlderFileCase{"Model40FileUnderModel72IsModel72", "02A4", "00003C42", 72, 72}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StdPlanTest, NewFormatOfModel63StaysEditableAfterALoad) {
    UseModel(63);
    CChannel_ter_std_new plan(10);
    plan.SetName("CCIR");
    plan.m_nModelCode = 63;
    Bytes entry(20, 0);
    ASSERT_EQ(plan.SetFrequencies(entry.data(), 471.25, 474.0), 1);
    PlaceRaw(plan, {entry});
    const Bytes stored = Store(plan);
    // (63 + 1) << 10 does not fit the word: the count word is the count alone.
    ASSERT_EQ(Bytes(stored.begin() + 9, stored.begin() + 11), HexBytes("0100"));

    // The count word names no model here, yet the loaded plan must be 63 again, the value given to
    // UseModel. SetEntryNibble then writes 3 into the upper half of byte 16: 0x00 becomes 0x30.
    CChannel_ter_std_new loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.m_nModelCode, 63);
    EXPECT_EQ(loaded.SetEntryNibble(0, 3), 1);
    EXPECT_EQ(EntryBytes(loaded, 0)[16], 0x30);
}

// 300 is 0x012C. The low byte 0x2C with the flag 1 << 8 gives the bytes 2C 01, and 0x2C is 44.
// Storing also changes the plan in memory, which is why its own capacity reads 44 afterwards.
TEST_F(StdPlanTest, StoringKeepsTheLowByteOfTheCapacity) {
    CChannel_ter_std plan(299);
    plan.SetName("CCIR");
    ASSERT_EQ(plan.GetCapacity(), 300);
    const Bytes stored = Store(plan);
    EXPECT_EQ(Bytes(stored.begin() + 9, stored.begin() + 13), HexBytes("00A4 2C01"));
    EXPECT_EQ(plan.GetCapacity(), 44);
    CChannel_ter_std loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetCapacity(), 44);
}

TEST_F(StdPlanTest, CapacityStaysThroughStoreAndLoad) {
    auto plan = StdPlan({{"E21", 471.25}, {"E22", 479.25}});
    ASSERT_EQ(plan->SetCapacity(150), 1);
    ASSERT_EQ(plan->GetCapacity(), 151);
    CChannel_ter_std loaded;
    Load(loaded, Store(*plan));
    EXPECT_EQ(loaded.GetCapacity(), 151);
    // The constructors and SetCapacity add one slot to the number they get. A second round shows
    // that a load does not, so the capacity stays 151 however often the plan is saved.
    CChannel_ter_std again;
    Load(again, Store(loaded));
    EXPECT_EQ(again.GetCapacity(), 151);
    ASSERT_NE(again.GetPropriety(), nullptr);
    EXPECT_EQ(again.GetPropriety()->GetName(), "CCIR");
    EXPECT_EQ(again.GetFileNumber(), 2);
}

TEST_F(StdPlanTest, ACountThatTheFileCannotHoldFailsTheLoad) {
    // 1023 entries announced, none there.
    const Bytes bytes = HexBytes(kNode + "FFA7 9701 00 00000000 010201 00000000 00805744 00003C42");
    CChannel_ter_std plan;
    EXPECT_THROW(Load(plan, bytes), CArchiveException);
}

TEST_F(StdPlanTest, ConstructorsSizeTheArray) {
    CChannel_ter_std empty;
    EXPECT_EQ(empty.GetTypeCode(), 11);
    EXPECT_EQ(empty.GetCapacity(), 0);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetPropriety(), nullptr);
    CChannel_ter_std_new sized(20);
    EXPECT_EQ(sized.GetTypeCode(), 29);
    EXPECT_EQ(sized.GetCapacity(), 21);
    EXPECT_EQ(sized.GetRecordSize(), 20);
    // The header asks for 200 entries and gets 201 slots, the last at index 200. GetRecord is
    // bound by the count of 12 instead, so index 11 is served and 12 refused.
    CChannel_ter_std fromHeader(MakeBroad("UHF", 4, 3, 4, 2, 12, 200));
    EXPECT_EQ(fromHeader.GetCount(), 12);
    EXPECT_EQ(fromHeader.GetCapacity(), 201);
    EXPECT_EQ(fromHeader.GetAudio1(), 3);
    EXPECT_EQ(fromHeader.GetAudio2(), 4);
    EXPECT_EQ(fromHeader.GetStandard(), 2);
    EXPECT_EQ(fromHeader.GetFileNumber(), 4);
    // All 201 slots can be written.
    Bytes entry(16, 0);
    fromHeader.CopyRecord(0, 200);
    EXPECT_EQ(fromHeader.GetRecord(11, entry.data()), 1);
    EXPECT_EQ(fromHeader.GetRecord(12, entry.data()), 0);
}

// The count word holds 10 bits: 1023 entries are the most a stored plan carries.
std::vector<Bytes> Entries(int n) {
    std::vector<Bytes> entries;
    for (int i = 0; i < n; ++i) {
        Bytes& entry = entries.emplace_back(16, 0);
        // Bytes 4 and 5 take the index as the frequency value, high byte first, so the entries
        // ascend and can be told apart: entry 1022 is 0x03FE and entry 1029 is 0x0405.
        entry[0] = static_cast<BYTE>('A' + i % 26);
        entry[4] = static_cast<BYTE>(i >> 8);
        entry[5] = static_cast<BYTE>(i);
    }
    return entries;
}

TEST_F(StdPlanTest, APlanOf1023EntriesComesBackWhole) {
    CChannel_ter_std plan(1022);
    plan.SetName("CCIR");
    PlaceRaw(plan, Entries(1023));
    CChannel_ter_std loaded;
    Load(loaded, Store(plan));
    ASSERT_EQ(loaded.GetCount(), 1023);
    EXPECT_EQ(EntryBytes(loaded, 1022)[5], 0xFE);
}

TEST_F(StdPlanTest, APlanTheCountWordCannotHoldIsNotSavedCut) {
    CChannel_ter_std plan(1029);
    plan.SetName("CCIR");
    // The constructor stops at 1023 slots, so the count has to be raised before 1030 entries are
    // placed; SetCount widens the array with it. In ten bits 1030 would read back as 6, hence the
    // exception.
    plan.SetCount(1030);
    PlaceRaw(plan, Entries(1030));
    ASSERT_EQ(plan.GetCount(), 1030);
    EXPECT_THROW(Store(plan), CArchiveException);
    // Nothing of the plan was cut in memory either.
    EXPECT_EQ(plan.GetCount(), 1030);
    EXPECT_EQ(EntryBytes(plan, 1029)[5], 0x05);
}

TEST_F(StdPlanTest, TheCapacityStopsAtWhatTheFormatHolds) {
    EXPECT_EQ(CChannel_ter_std(2000).GetCapacity(), 1023);
    // 1022 is the largest request that still gets its extra slot; the larger ones are cut to 1023,
    // and SetCapacity still answers 1 for them.
    EXPECT_EQ(CChannel_ter_std_new(1022).GetCapacity(), 1023);
    CChannel_ter_std fromHeader(MakeBroad("UHF", 4, 3, 4, 2, 12, 1500));
    EXPECT_EQ(fromHeader.GetCapacity(), 1023);
    CChannel_ter_std plan(10);
    ASSERT_EQ(plan.SetCapacity(5000), 1);
    EXPECT_EQ(plan.GetCapacity(), 1023);
}

}  // namespace
