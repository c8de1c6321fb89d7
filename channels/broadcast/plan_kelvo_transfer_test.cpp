// The KELVO plan with the instrument (fake: the calls and what they were handed) and in
// archives (golden bytes computed by hand with Python struct).
#include "channels/broadcast/plan_kelvo_test_support.h"
#include "platform/base/archive.h"

namespace {

// ---- Writing -----------------------------------------------------------------------------------

TEST_F(KelvoPlanTest, WritingSendsTheHeaderThenThePlan) {
    auto plan = Plan({Programme("A", 474.0, 13, 0x1A, 0xF4), Programme("B", 522.0, 3, 0xCE, 0xFF)});
    // Index 21 is the CCN byte. With two programmes 1 is the highest value it can keep, so it must
    // reach the instrument unchanged.
    plan->GetPlanHeader()[21] = 1;
    ASSERT_EQ(plan->DownloadToInstrument(), 1);
    EXPECT_EQ(instrument.CallNames(), (std::vector<std::string>{"WriteMemPlanHeader", "WritePlanList"}));
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 2);
    EXPECT_EQ(plan->GetPropriety()->GetCapacity(), 200);
    // The count is a fatal assertion because the next line takes a reference to element 0, which
    // must exist.
    ASSERT_EQ(instrument.PlanListCalls().size(), 1u);
    const auto& call = instrument.PlanListCalls()[0];
    EXPECT_EQ(call.file, 4);
    EXPECT_EQ(call.count, 2);
    EXPECT_EQ(call.name, "PLAN1");
    // The expected bytes are both entries laid end to end in plan order, with no gap between them.
    Bytes entries = Programme("A", 474.0, 13, 0x1A, 0xF4);
    const Bytes second = Programme("B", 522.0, 3, 0xCE, 0xFF);
    entries.insert(entries.end(), second.begin(), second.end());
    EXPECT_EQ(call.entries, entries);
    // The test sets nothing but byte 21 itself. The 2 in byte 17 is the programme count, which has
    // to be in the header by the time it is sent.
    EXPECT_EQ(call.header, HexBytes("0000000000000000 0000000000000000 00 02 000000 01 00 00"));
    // A plan that was neither loaded nor read sends its 2240-byte block as zeros.
    EXPECT_EQ(call.block, Bytes(2240, 0));

    instrument.ClearCalls();
    // The alternative write differs in its second call, WriteMemPlanList in place of
    // WritePlanList; the header still goes first.
    ASSERT_EQ(plan->DownloadToInstrumentAlt(), 1);
    EXPECT_EQ(instrument.CallNames(), (std::vector<std::string>{"WriteMemPlanHeader", "WriteMemPlanList"}));
}

TEST_F(KelvoPlanTest, WritingAnswersTheInstrument) {
    auto plan = Plan({Programme("A", 474.0)});
    // The header write keeps its normal answer here, so the 0 that comes back must be the answer
    // of the list write.
    instrument.SetAnswer("WritePlanList", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);

    // A header the instrument does not take on its own (the KELVO2 family's answer): the plan
    // is written all the same, header included, and its write answers.
    instrument.ClearCalls();
    // The list write is set back to success, so that a 0 from either loop pass could come only
    // from the refused header.
    instrument.SetAnswer("WritePlanList", 1);
    instrument.SetAnswer("WriteMemPlanHeader", 0);
    // Both writes have the same signature, so one loop over member pointers of the base class
    // covers them. The order of the pointers fixes the order of the four calls expected below.
    for (auto write : {&CProgram::DownloadToInstrument, &CProgram::DownloadToInstrumentAlt}) {
        EXPECT_EQ(((*plan).*write)(), 1);
    }
    EXPECT_EQ(instrument.CallNames(), (std::vector<std::string>{"WriteMemPlanHeader", "WritePlanList",
                                                                "WriteMemPlanHeader", "WriteMemPlanList"}));
}

TEST_F(KelvoPlanTest, AnErasedPlanIsOnlyErased) {
    auto plan = Plan({Programme("A", 474.0)});
    // The plan is marked once, before the loop. The second pass expects an erase as well, so a
    // successful erase must not take the mark away.
    plan->MarkForErase();
    for (auto write : {&CProgram::DownloadToInstrument, &CProgram::DownloadToInstrumentAlt}) {
        // Clearing inside the loop lets each pass see its own calls alone; otherwise the second
        // would find two erases.
        instrument.ClearCalls();
        EXPECT_EQ(((*plan).*write)(), 1);
        ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"EraseMemPlanItem"});
        // The erase addresses the plan by the file number of its property record, which the
        // fixture set to 4.
        EXPECT_EQ(instrument.Calls()[0].file, 4);
    }
}

TEST_F(KelvoPlanTest, WithoutPropertyRecordOrInstrumentNothingIsSent) {
    CChannel_PlanKELVO bare;
    // With one programme in it, the plan cannot be turned down for being empty; what it lacks is
    // the property record.
    bare.SetCount(1);
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    EXPECT_EQ(bare.DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(bare.UploadFromInstrument(), 0);
    auto plan = Plan({Programme("A", 474.0)});
    // Now the opposite case: the plan has its property record, but the application state no longer
    // points to an instrument.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    // The fake is a member of the fixture and outlives its removal from the application state, so
    // this one check covers both halves of the test.
    EXPECT_TRUE(instrument.Calls().empty());
}

// ---- Reading -----------------------------------------------------------------------------------

TEST_F(KelvoPlanTest, ReadingTakesTheHeaderAndTheProgrammes) {
    auto plan = Plan();
    // The count has to be set before the read, because it is what the plan asks the instrument
    // for: the recorded call carries this 2 as its value.
    plan->SetCount(2);
    Bytes entries = Programme("E21", 474.0, 13, 0x1A, 0xF4);
    const Bytes second = Programme("S05", 522.0, 3, 0xCE, 0xFF);
    entries.insert(entries.end(), second.begin(), second.end());
    // CCN 250 and HUM 1 of a two-programme plan.
    const Bytes header = HexBytes("4b4c000000000000 0000000000000000 00 02 010101 fa 01 5a");
    instrument.SetPlanList(4, header, entries);
    ASSERT_EQ(plan->UploadFromInstrument(), 1);
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"ReadPlanList"});
    EXPECT_EQ(instrument.Calls()[0].file, 4);
    EXPECT_EQ(instrument.Calls()[0].value, 2) << "the count";
    EXPECT_EQ(EntryAt(*plan, 0), Programme("E21", 474.0, 13, 0x1A, 0xF4));
    EXPECT_EQ(EntryAt(*plan, 1), second);
    const BYTE* read = plan->GetPlanHeader();
    // CCN arrives as 0xFA, that is 250, and two programmes allow 0 and 1, so it becomes 1. HUM is
    // already 1 and stays, as do the bytes around them, such as the 0x5A at the end.
    EXPECT_EQ(Bytes(read, read + 24), HexBytes("4b4c000000000000 0000000000000000 00 02 010101 01 01 5a"))
        << "CCN ends within the count";
}

TEST_F(KelvoPlanTest, AFailedReadLeavesThePlanAsItWas) {
    auto plan = Plan({Programme("A", 474.0)});
    // A nonzero mark in the header shows whether the old header survives, not merely whether it is
    // zero.
    plan->GetPlanHeader()[18] = 3;
    const Bytes before = EntryAt(*plan, 0);
    // The fake fills the buffers before it fails, as a read broken off halfway does.
    instrument.SetPlanList(4, Bytes(24, 0xEE), Programme("X", 1.0));
    instrument.SetAnswer("ReadPlanList", 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(EntryAt(*plan, 0), before);
    EXPECT_EQ(plan->GetPlanHeader()[18], 3);
    // Byte 0 was zero before the read and would be 0xEE if the instrument's buffer had reached the
    // plan.
    EXPECT_EQ(plan->GetPlanHeader()[0], 0);
}

// ---- Archives ----------------------------------------------------------------------------------

// "PLAN1": two programmes, capacity 200, reference path "Memory\Std" and name "Std", no
// property record, limits 862/47/2150/950, model 9.
const std::string kPrefix =
    "02000000 05 504c414e31 0200 c800 00 00000000 0a 4d656d6f72795c537464 03 537464 00000000"
    "00805744 00003c42 00600645 00806d44 09";
// Header: "KL", count 2, sounds 1/1, PAL, CCN 1, HUM 0, 0x5A carried, 0x77 stored only.
const std::string kHeader = "4b4c0000000000000000000000000000 00 02 01 01 01 01 00 5a 77";
// Type, four name bytes, the frequency, the two value bytes.
const std::string kEntries = "8d 45323178 0000000000a07d40 1af4  03 53303500 0000000000508040 ceff";

// Puts the stored plan together in file order: the prefix, the 2240-byte block, the 25-byte header
// and two entries of 15 bytes. The block is filled here, as it would swamp the hex strings.
Bytes GoldenBytes(BYTE blockFill = 0) {
    Bytes bytes = HexBytes(kPrefix);
    bytes.insert(bytes.end(), 2240, blockFill);
    const Bytes rest = HexBytes(kHeader + kEntries);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

TEST_F(KelvoPlanTest, StoresTheHandComputedBytes) {
    CChannel_PlanKELVO plan;
    plan.SetName("PLAN1");
    plan.SetCapacity(200);
    // The name E21x fills its four bytes with no terminator, and type 0x8D has its high bit set;
    // both must be stored as they are.
    PlaceUnsorted(plan, {Programme("E21x", 474.0, 0x8D, 0x1A, 0xF4), Programme("S05", 522.0, 3, 0xCE, 0xFF)});
    plan.SetReferencePath("Memory\\Std");
    plan.SetReferenceName("Std");
    plan.SetTerrMaxFreq(862.0f);
    plan.SetTerrMinFreq(47.0f);
    plan.SetSatMaxFreq(2150.0f);
    plan.SetSatMinFreq(950.0f);
    plan.m_nModelCode = 9;
    BYTE* header = plan.GetPlanHeader();
    header[0] = 'K';
    header[1] = 'L';
    // Bytes 18 to 21 become 1. Byte 22, HUM, stays 0, and the count in byte 17 is left to the plan
    // although the golden header expects 2 there.
    header[18] = header[19] = header[20] = header[21] = 1;
    header[23] = 0x5A;
    // Byte 24 lies past the 24 bytes that go to the instrument, so the archive is the one place
    // where it shows.
    header[24] = 0x77;
    EXPECT_EQ(Store(plan), GoldenBytes());
}

TEST_F(KelvoPlanTest, LoadsTheBytesAndStoresThemUnchanged) {
    // A block of 0xA5 differs from the zeros of a new plan, so a block that was skipped on loading
    // would change the stored bytes.
    const Bytes bytes = GoldenBytes(0xA5);
    CChannel_PlanKELVO plan;
    Load(plan, bytes);
    EXPECT_EQ(Store(plan), bytes);
    EXPECT_EQ(plan.GetCount(), 2);
    EXPECT_EQ(plan.GetCapacity(), 200);
    EXPECT_EQ(plan.m_nModelCode, 9);
    EXPECT_EQ(plan.GetReferencePath(), "Memory\\Std");
    EXPECT_EQ(plan.GetReferenceName(), "Std");
    EXPECT_EQ(plan.GetPropriety(), nullptr);
    EXPECT_EQ(plan.GetBlock()[2239], 0xA5);
    EXPECT_EQ(EntryAt(plan, 1), Programme("S05", 522.0, 3, 0xCE, 0xFF));
    // The four name bytes have no terminator, so the cell text must stop after the fourth by
    // itself and not run on into the entry.
    EXPECT_EQ(Cell(plan, 0, 1), "E21x");
}

TEST_F(KelvoPlanTest, ARoundTripWithThePropertyRecordIsByteIdentical) {
    auto plan = Plan({Programme("E21", 474.0, 13, 0x1A, 0xF4), Programme("S05", 522.0, 3, 0xCE, 0xFF)});
    plan->GetPropriety()->SetText("Plans1");
    const Bytes stored = Store(*plan);
    CChannel_PlanKELVO loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
    // Comparing bytes does not show which class was created on loading; the cast does. It is fatal
    // because the next line uses the pointer.
    ASSERT_NE(dynamic_cast<CPropriety_Custom*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetPropriety()->GetName(), "PLAN1");
    EXPECT_EQ(loaded.GetCapacity(), 200);
    EXPECT_EQ(loaded.GetFileNumber(), 4);

    // Loading into a record that held more keeps the stored capacity.
    auto bigger = Plan();
    bigger->SetCapacity(250);
    Load(*bigger, stored);
    EXPECT_EQ(bigger->GetCapacity(), 200);
    EXPECT_EQ(Store(*bigger), stored);
}

TEST_F(KelvoPlanTest, HostileCountsAndProgrammes) {
    // A count above the capacity grows the array; CCN and HUM end within the count.
    Bytes bytes = GoldenBytes();
    bytes[12] = 0x01;  // capacity 1
    // Counted from the end: 30 bytes of entries, before them the 25-byte header, and in it byte
    // 21, CCN.
    bytes[bytes.size() - 30 - 25 + 21] = 0xFA;
    CChannel_PlanKELVO plan;
    Load(plan, bytes);
    EXPECT_EQ(plan.GetCount(), 2);
    EXPECT_EQ(plan.GetCapacity(), 1);
    EXPECT_EQ(EntryAt(plan, 1), Programme("S05", 522.0, 3, 0xCE, 0xFF));
    // The same limit applies as in a read from the instrument: 250 in a plan of two becomes 1.
    EXPECT_EQ(plan.GetPlanHeader()[21], 1);

    // A count that the bytes do not hold is a damaged file.
    Bytes truncated = GoldenBytes();
    // The low byte of the count sits at offset 10, after the four leading bytes, the length byte
    // and the five letters of PLAN1. Three programmes need 45 bytes, but 30 are there.
    truncated[10] = 0x03;
    CChannel_PlanKELVO damaged;
    EXPECT_THROW(Load(damaged, truncated), CArchiveException);
}

}  // namespace
