// Reading a ZK9K against the memory-map meter: the memory document (standard plans and the four
// memory plans) and the file manager's tree (also the autoscans), the sorted table copies, the
// block reads, and what a failing reader leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_autoscan.h"
#include "channels/broadcast/channel_sat_memory.h"
#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/broadcast/memory_image.h"
#include "instruments/earlier/zk9k_test_support.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Zk9kReadingBench = CZk9kBench;

// File n's plan header lies at this base plus n * 800: file 4 at 256 + 3200 = 0x0D80, file 2 at
// 256 + 1600 = 0x0740.
constexpr WORD kZk9kReadingBase = 0x0100;  // area 29 of the standard-plan memory
const char kStandardFolder[] = "Instrument Files\\Standard";
const char kMemPlanFolder[] = "Instrument Files\\Memory";
const char kAnalogAutoscans[] = "Instrument Files\\AutoScan Analog";
const char kDigitalAutoscans[] = "Instrument Files\\AutoScan Digital";

// A table of free records with these records first.
SimBytes Table(size_t size, const std::vector<SimBytes>& records) {
    // 0xFF marks a free byte, so what the records do not cover reads as unused. The records must
    // fit in `size`, since the copy does not check. Three 14-byte records fill bytes 0 to 41.
    SimBytes table(size, 0xFF);
    size_t at = 0;
    for (const SimBytes& record : records) {
        std::copy(record.begin(), record.end(), table.begin() + static_cast<std::ptrdiff_t>(at));
        at += record.size();
    }
    return table;
}

// A 14-byte TV-analog record with the keys in bytes 1 and 2 and a marker in byte 13.
SimBytes TvRecord(BYTE plan, BYTE program, BYTE marker) {
    SimBytes record(14, 0);
    record[1] = plan;
    record[2] = program;
    // The marker is no sort key. It travels with its record, so a test can tell which record ended
    // up where.
    record[13] = marker;
    return record;
}

// An autoscan block that lists no channel.
SimBytes EmptyAutoscan(BYTE position) {
    SimBytes block(AutoscanBlock::kSize, 0);
    block[AutoscanBlock::kPosition] = position;
    // With 0xFF in the list and zeros elsewhere, a decoded empty block differs from a block that
    // was never filled, whose list bytes are 0.
    std::fill(block.begin() + AutoscanBlock::kList, block.begin() + AutoscanBlock::kList + AutoscanBlock::kListLength,
              0xFF);
    return block;
}

// Joins the simulated meter, the application state and an empty document. The constructor loads
// one consistent memory: every file the directory lists also has a header or a block, so a read
// succeeds until a test damages one piece of it.
class Zk9kReadingTest : public ::testing::Test {
protected:
    Zk9kReadingTest() {
        m_app.m_pInstrument = &m_bench.m_model;
        m_doc->m_bAutoDelete = FALSE;
        CSimZk9& sim = m_bench.m_sim;
        // The serial number, high byte first: 12 34 is read as 0x1234.
        sim.SetTableMemory(0x0010, Zk9Bytes("12 34"));
        // Pairs of kind and file number: standard plans (kind 1) 4 and 2, analog autoscans (kind
        // 6) 0 and 4, a digital autoscan (kind 7) 1. File 4 comes before file 2, which lets the
        // tests tell directory order from numeric order.
        sim.SetDirectory(Zk9Bytes("01 04 01 02 06 00 06 04 07 01"));
        // The memory stamp, again high byte first: 00 00 2A is 42.
        sim.SetStamp(Zk9Bytes("00 00 2A"));
        sim.SetPlanMemory(kZk9kReadingBase + 4 * 800, Zk9PlanHeader("Fourth", 1));
        sim.SetPlanMemory(kZk9kReadingBase + 2 * 800, Zk9PlanHeader("Second", 1));
        // Given out of key order on purpose of the checks below: sorted by plan and then program
        // the order is (1, 0), (1, 5), (2, 0), so marker A2 comes first.
        sim.SetTableMemory(kZk9kTableAt[0],
                           Table(2240, {TvRecord(2, 0, 0xA0), TvRecord(1, 5, 0xA1), TvRecord(1, 0, 0xA2)}));
        sim.SetTableMemory(kZk9kTableAt[1], Table(1920, {}));
        sim.SetTableMemory(kZk9kTableAt[2], Table(1920, {}));
        sim.SetTableMemory(kZk9kTableAt[3], Table(2240, {}));
        sim.SetFile(6, 0, EmptyAutoscan(0));
        sim.SetFile(6, 4, EmptyAutoscan(4));
        sim.SetFile(7, 1, EmptyAutoscan(1));
    }
    ~Zk9kReadingTest() override {
        // The document has to go while the application still points at the instrument. Left to
        // member destruction, it would go only after this body had cleared the pointer.
        m_doc.reset();
        m_app.m_pInstrument = nullptr;
    }

    // Returns null for a folder that was not built, which is how the tests check that a reader
    // stopped before it.
    CPlan_Memory* Folder(const char* path) {
        CPlan_Memory* node = &m_doc->m_Root;
        return m_doc->m_Root.FindChild(path, node) ? node : nullptr;
    }
    CPlan_Memory* Record(const char* path) {
        CPlan_Memory* node = nullptr;
        return m_doc->m_Root.FindByPath(path, node) ? node : nullptr;
    }
    // A missing folder and a folder without children both give an empty list. A test that must
    // tell them apart also asks Folder().
    std::vector<CPlan_Memory*> Children(const char* path) {
        std::vector<CPlan_Memory*> children;
        CPlan_Memory* folder = Folder(path);
        if (!folder) return children;
        for (INT_PTR i = 0; i < folder->GetCount(); ++i) children.push_back(folder->GetAt(i));
        return children;
    }
    std::vector<std::string> ChildNames(const char* path) {
        std::vector<std::string> names;
        for (CPlan_Memory* child : Children(path)) names.push_back(child->GetName().GetString());
        return names;
    }

    // Declared first and so destroyed last: the application state holds a plain pointer to this
    // bench's model.
    Zk9kReadingBench m_bench;
    CAppState m_app;
    std::unique_ptr<CMemoryDoc> m_doc = std::make_unique<CMemoryDoc>();
};

TEST_F(Zk9kReadingTest, MemoryDocumentGetsTheStandardPlansAndTheFourMemoryPlans) {
    // Must exist before the read starts, as it counts the wait cursors shown from here on.
    CWaitCursorCounter cursor;
    ASSERT_TRUE(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()));
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
    EXPECT_EQ(m_doc->GetTitle(), CString("ZK9K"));
    EXPECT_EQ(m_doc->m_nModelCode, 10);
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0x1234u);
    EXPECT_EQ(m_app.m_nSerialNumber, 0x1234u);
    EXPECT_EQ(m_bench.m_model.m_bIdentificationRead, 1);
    EXPECT_EQ(m_bench.m_model.m_memoryStamp, 42u);
    EXPECT_EQ(m_bench.m_model.m_pProgress, nullptr);
    EXPECT_EQ(m_bench.m_sim.Keys().back(), 12) << "key 12 ends the read";

    // Numbered by their place in the directory, not by file number.
    EXPECT_EQ(ChildNames(kStandardFolder), (std::vector<std::string>{"Fourth", "Second"}));
    std::vector<CPropriety*> plans;
    for (CPlan_Memory* child : Children(kStandardFolder)) plans.push_back(dynamic_cast<CProgram*>(child)->GetPropriety());
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0]->GetText(), CString("Broadcast 1"));
    EXPECT_EQ(plans[0]->GetFileNumber(), 4);
    EXPECT_EQ(plans[1]->GetText(), CString("Broadcast 2"));
    EXPECT_EQ(plans[1]->GetFileNumber(), 2);
    // Both plans carry the base of the plan memory, 0x0100, and not the address of their own
    // header (0x0D80 and 0x0740). Only the file number tells their slots apart.
    EXPECT_EQ(plans[0]->GetDefaultValue(), plans[1]->GetDefaultValue());
    EXPECT_EQ(static_cast<WORD>(plans[0]->GetDefaultValue()), kZk9kReadingBase);

    EXPECT_EQ(ChildNames(kMemPlanFolder),
              (std::vector<std::string>{"TV Analog Plan", "TV Digital Plan", "SAT Analog Plan", "SAT Digital Plan"}));
    auto* analog = dynamic_cast<CChannel_ter_analog*>(Record("Instrument Files\\Memory\\TV Analog Plan"));
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(analog->GetCount(), 3);
    EXPECT_EQ(analog->GetPropriety()->GetText(), CString("Mem. Plan 1"));
    EXPECT_EQ(analog->GetPropriety()->GetFileNumber(), 0);
    // Byte 13 is the marker of the first 14-byte record, so this shows that the plan received the
    // sorted copy and not the meter's order, which begins with A0.
    EXPECT_EQ(analog->GetImage()[13], 0xA2) << "sorted: (1, 0) first";
    EXPECT_EQ(analog->GetReferenceName(), CString(kMemPlanFolder));
    EXPECT_EQ(analog->GetReferencePath(), CString(kStandardFolder));
    EXPECT_EQ(analog->GetLinkedDirectory(), Folder(kStandardFolder)) << "its channel tables";
    auto* satDigital = dynamic_cast<CChannel_sat_digital*>(Record("Instrument Files\\Memory\\SAT Digital Plan"));
    ASSERT_NE(satDigital, nullptr);
    EXPECT_EQ(satDigital->GetPropriety()->GetText(), CString("Mem. Plan 4"));
    // The meter's table is all 0xFF. An empty table still gets its plan record, with a count of 0.
    EXPECT_EQ(satDigital->GetCount(), 0);
    EXPECT_EQ(Folder(kAnalogAutoscans), nullptr) << "the document has no autoscans";
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_F(Zk9kReadingTest, RefreshSendsNothing) {
    // With 1 in place of 0 the call succeeds and still sets the title, but no frame reaches the
    // meter.
    EXPECT_TRUE(m_bench.m_model.ReadInstrumentFiles(1, m_doc.get()));
    EXPECT_TRUE(m_bench.m_sim.Log().Frames().empty());
    EXPECT_EQ(m_doc->GetTitle(), CString("ZK9K"));
}

TEST_F(Zk9kReadingTest, FileManagerGetsTheAutoscansByFileNumber) {
    CWaitCursorCounter cursor;
    ASSERT_TRUE(m_bench.m_model.ReadPlansAndLoggers(&m_doc->m_Root));
    EXPECT_TRUE(cursor.Paired());
    // Names count from 1 and file numbers from 0, so file 4 becomes Autoscan05 while its block
    // position and file number stay 4.
    EXPECT_EQ(ChildNames(kAnalogAutoscans), (std::vector<std::string>{"Autoscan01", "Autoscan05"}));
    EXPECT_EQ(ChildNames(kDigitalAutoscans), (std::vector<std::string>{"Autoscan02"}));
    auto* scan = dynamic_cast<CChannel_Autoscan_analog*>(Record("Instrument Files\\AutoScan Analog\\Autoscan05"));
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetAutoscanBlock()[AutoscanBlock::kPosition], 4);
    EXPECT_EQ(scan->GetPropriety()->GetFileNumber(), 4);
    EXPECT_EQ(ChildNames(kMemPlanFolder).size(), 4u);
    const SimBytes keys = m_bench.m_sim.Keys();
    // The memory document's read ends with key 12; this entry point must leave the key out.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 12), 0) << "no key 12 here";
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_F(Zk9kReadingTest, UnreadableSatAnalogTableStopsTheChain) {
    // Area 13 holds the third table. The TV tables in areas 9 and 11 are read before it, yet no
    // plan is built from them: the four memory plans appear together or not at all.
    m_bench.m_sim.RemoveArea(13);  // the meter does not answer for it
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.ReadPlansAndLoggers(&m_doc->m_Root); }));
    EXPECT_TRUE(ChildNames(kMemPlanFolder).empty()) << "no memory plan";
    EXPECT_EQ(Folder(kAnalogAutoscans), nullptr);
    // Keeps the area requests: six bytes with 'k' (0x6B) second and the area number third. Area 14
    // would therefore show as 72 6B 0E 00 00 00.
    const std::vector<std::string> ks = [&] {
        std::vector<std::string> frames;
        for (const SimBytes& frame : m_bench.m_sim.Log().Frames())
            if (frame.size() == 6 && frame[1] == 'k') frames.push_back(SimHex(frame));
        return frames;
    }();
    EXPECT_EQ(std::count(ks.begin(), ks.end(), "72 6B 0E 00 00 00"), 0) << "area 14 is not asked";
    // 0x82 is the letter of the block read that fetches an autoscan.
    EXPECT_EQ(m_bench.m_sim.Letters().find('\x82'), std::string::npos) << "no autoscan read";
    EXPECT_EQ(m_bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Instrument not responding"}));
    EXPECT_TRUE(m_bench.m_model.m_rawDirectory.empty());
}

TEST_F(Zk9kReadingTest, FailedAutoscanStaysUndecodedAndEndsTheReading) {
    m_bench.m_sim.SetFile(6, 4, SimBytes(10, 0));  // too short for an autoscan
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.ReadPlansAndLoggers(&m_doc->m_Root); }));
    // The record of the failed file is in the tree too: a listed name does not prove that its
    // block was read.
    EXPECT_EQ(ChildNames(kAnalogAutoscans), (std::vector<std::string>{"Autoscan01", "Autoscan05"}));
    auto* scan = dynamic_cast<CChannel_Autoscan_analog*>(Record("Instrument Files\\AutoScan Analog\\Autoscan05"));
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetAutoscanBlock()[AutoscanBlock::kList], 0) << "nothing copied";
    // The digital autoscans come after the analog ones, so the failure in kind 6 keeps their
    // folder from being built.
    EXPECT_EQ(Folder(kDigitalAutoscans), nullptr);
    EXPECT_EQ(m_bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Comunication Error"}));
}

TEST_F(Zk9kReadingTest, SilentLinkStillBuildsTheFoldersFromTheLastDirectory) {
    // One unanswered request is enough to make the whole call fail, but unlike ReadPlansAndLoggers
    // this entry point builds its folders all the same.
    m_bench.m_sim.SilenceNextOf('k', 1);  // the serial number's area
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }));
    EXPECT_NE(Folder(kStandardFolder), nullptr);
    EXPECT_TRUE(ChildNames(kStandardFolder).empty()) << "a new object knows no directory";
    EXPECT_EQ(ChildNames(kMemPlanFolder).size(), 4u);
}

TEST_F(Zk9kReadingTest, UnreadablePlanHeaderEndsTheStandardPlans) {
    // File 4 is the first plan in the directory. File 2 behind it has a good header and is still
    // not listed, because the first unreadable header ends the loop.
    m_bench.m_sim.SetPlanMemory(kZk9kReadingBase + 4 * 800, {0xFF});  // an empty slot
    EXPECT_FALSE(OnAutoClock([&] { return m_bench.m_model.ReadPlansAndLoggers(&m_doc->m_Root); }));
    EXPECT_TRUE(ChildNames(kStandardFolder).empty());
    EXPECT_EQ(Folder(kMemPlanFolder), nullptr) << "the later folders follow only a good reader";
    EXPECT_EQ(m_bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Comunication Error"}));
}

// ---- Write Mem of what was read ---------------------------------------------------------------------

// Read Mem, then Write Mem of the whole memory plan (the meter connected as model 10): what each
// table record holds, and Write Mem's answer.
class Zk9kWriteMemTest : public Zk9kReadingTest {
protected:
    // Tables a user could have made: two TV analog channels (21 and 22 at 471.25 and 479.25 MHz),
    // one TV digital channel (30 at 546 MHz), two SAT analog channels, one SAT digital channel.
    Zk9kWriteMemTest() {
        m_app.m_nModelCode = 10;
        CSimZk9& sim = m_bench.m_sim;
        // Bytes 1 and 2 are the keys, byte 3 the channel and bytes 4 to 7 the frequency in kHz,
        // high byte first: 0x15 is 21 and 0x000730D2 is 471250. All four tables are given in key
        // order, so their sorted images equal what the meter already holds.
        sim.SetTableMemory(kZk9kTableAt[0], Table(2240, {Zk9Bytes("00 01 00 15 00 07 30 D2 00 00 00 10 00 00"),
                                                         Zk9Bytes("00 01 01 16 00 07 50 12 00 00 00 10 00 00")}));
        sim.SetTableMemory(kZk9kTableAt[1], Table(1920, {Zk9Bytes("01 01 00 1E 00 08 54 D0 02 00 1A F4")}));
        // SAT records have their keys in bytes 0 and 1 and the frequency in bytes 2 to 5:
        // 0x000E7EF0 is 950000, 0x0010C8E0 is 1100000. The first record equals the one a reset
        // writes, so it is the second that tells this table from a reset one.
        sim.SetTableMemory(kZk9kTableAt[2], Table(1920, {Zk9Bytes("00 00 00 0E 7E F0 26 16 00 01 00 00"),
                                                         Zk9Bytes("00 01 00 10 C8 E0 26 16 00 01 00 00")}));
        sim.SetTableMemory(kZk9kTableAt[3], Table(2240, {Zk9Bytes("00 00 00 10 C8 E0 26 16 00 9F 6B 6C 00 2C")}));
    }

    // Returns -1 when the read fails or a plan is missing, which keeps a broken setup apart from
    // Write Mem's own answers, 0 and 1.
    int ReadThenWriteMem() {
        if (!m_bench.m_model.ReadInstrumentFiles(0, m_doc.get())) return -1;
        for (const char* name : {"TV Analog Plan", "TV Digital Plan", "SAT Analog Plan", "SAT Digital Plan"}) {
            const std::string path = std::string(kMemPlanFolder) + "\\" + name;
            auto* plan = dynamic_cast<CMemoryImagePlan*>(Record(path.c_str()));
            if (!plan) return -1;
            // Copied before the download starts, so the expected bytes do not depend on what the
            // download does to the document.
            m_written.emplace_back(plan->GetImage().begin(), plan->GetImage().end());
        }
        return OnAutoClock([&] { return m_doc->m_Root.DownloadDirectory(0); });
    }

    std::vector<SimBytes> m_written;  // the four table records' images, in table order
};

TEST_F(Zk9kWriteMemTest, PutsEveryTableOnTheMeter) {
    ASSERT_EQ(ReadThenWriteMem(), 1);
    ASSERT_EQ(m_written.size(), 4u);
    // Compares whole tables, free records included, not just the channels.
    for (size_t t = 0; t < m_written.size(); ++t)
        EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[t], kZk9kTableSize[t]), m_written[t]) << t;
    EXPECT_EQ(m_written[0][3], 21) << "channel 21 first";
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

// A meter on which writing the TV digital table disturbs the TV analog table written before it:
// Write Mem says so and stops there.
TEST_F(Zk9kWriteMemTest, FailsWhenTheTvDigitalWriteDisturbsTheAnalogTable) {
    // The TV digital writer reads the analog table before its own write and compares it again
    // afterwards. The digital table itself verifies here; it is the second look at the analog
    // table that fails.
    m_bench.m_sim.SetTvDisturbance(Zk9TvDisturbance::Every);
    EXPECT_EQ(ReadThenWriteMem(), 0);
    ASSERT_EQ(m_written.size(), 4u);
    SimBytes disturbed = m_written[0];
    // The simulated disturbance inverts every byte, so 0x15 becomes 0xEA and a free 0xFF becomes
    // 0x00.
    for (BYTE& b : disturbed) b = static_cast<BYTE>(~b);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[0], kZk9kTableSize[0]), disturbed);
    EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[1], kZk9kTableSize[1]), m_written[1]);
    // The SAT tables, never reached, stay as the meter held them: listed, so not erased either.
    for (size_t t : {2, 3})
        EXPECT_EQ(m_bench.m_sim.TableMemory(kZk9kTableAt[t], kZk9kTableSize[t]), m_written[t]) << t;
    // No slow write failed, so the writer reports a failed verification and not a silent or
    // refusing link. The second text names the plan at which the download stopped.
    EXPECT_EQ(m_bench.m_boxes.Texts(),
              (std::vector<CString>{"Verification Fail!", "TV Digital Plan download  is aborted"}));
}

// ---- sorting --------------------------------------------------------------------------------------------

TEST(Zk9kSort, RecordsByKeysPackedFromTheStart) {
    Zk9kReadingBench bench;
    CInstrument_ZK9K& model = bench.m_model;
    // Frees all four tables, so that those a test does not fill count no records.
    for (auto& image : model.m_images) std::fill(image.begin(), image.end(), 0xFF);
    const SimBytes tv = Table(2240, {TvRecord(2, 0, 0xA0), TvRecord(1, 5, 0xA1), TvRecord(1, 0, 0xA2)});
    std::copy(tv.begin(), tv.end(), model.m_images[0].begin());
    ASSERT_TRUE(model.SortTableImages());
    const SimBytes expected = Table(2240, {TvRecord(1, 0, 0xA2), TvRecord(1, 5, 0xA1), TvRecord(2, 0, 0xA0)});
    // Compares the full 2240 bytes: behind the three packed records everything must still be 0xFF.
    EXPECT_EQ(model.m_sorted[0], expected);
    EXPECT_EQ(model.m_sortedCounts[0], 3u);
    EXPECT_EQ(model.m_sortedCounts[1], 0u);
}

TEST(Zk9kSort, KeysOutsideTheRangesAreLeftOutAndEqualKeysKeepTheirOrder) {
    Zk9kReadingBench bench;
    CInstrument_ZK9K& model = bench.m_model;
    for (auto& image : model.m_images) std::fill(image.begin(), image.end(), 0xFF);
    // A 12-byte SAT record has its keys in bytes 0 and 1, one place earlier than a TV record. The
    // marker is in its last byte.
    const auto sat = [](BYTE plan, BYTE program, BYTE marker) {
        SimBytes record(12, 0);
        record[0] = plan;
        record[1] = program;
        record[11] = marker;
        return record;
    };
    // SAT plans run from 0 to 98 and programs from 0 to 159, so (99, 0) and (0, 160) drop out
    // while (98, 159) stays. The two records with keys (0, 0) keep their order, which gives
    // markers 4, 5, 3.
    const SimBytes satImage =
        Table(1920, {sat(99, 0, 1), sat(0, 160, 2), sat(98, 159, 3), sat(0, 0, 4), sat(0, 0, 5)});
    std::copy(satImage.begin(), satImage.end(), model.m_images[2].begin());
    SimBytes tvRecord(12, 0);
    tvRecord[1] = 0;  // plan 0: not a TV plan
    // TV plans start at 1, and plan 99 with program 159 is still accepted. Only the second record
    // remains, and it moves to the front, where byte 11 holds its marker 6.
    const SimBytes tvImage = Table(1920, {tvRecord, SimBytes{0, 99, 159, 0, 0, 0, 0, 0, 0, 0, 0, 6}});
    std::copy(tvImage.begin(), tvImage.end(), model.m_images[1].begin());
    ASSERT_TRUE(model.SortTableImages());
    EXPECT_EQ(model.m_sorted[2], Table(1920, {sat(0, 0, 4), sat(0, 0, 5), sat(98, 159, 3)}));
    EXPECT_EQ(model.m_sortedCounts[2], 3u);
    EXPECT_EQ(model.m_sortedCounts[1], 1u);
    EXPECT_EQ(model.m_sorted[1][11], 6);
}

// ---- blocks ----------------------------------------------------------------------------------------------

TEST(Zk9kBlock, SilentBlockIsAskedFiveTimesTwoHundredMillisecondsApart) {
    Zk9kReadingBench bench;
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.ReadBlockByKind(6, 3); }));
    // The request is 'r', the letter 0x82, the kind, the file number and two zero bytes.
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>(5, "72 82 06 03 00 00"));
    // Five pauses for five tries: the pause belongs to each try, not just to the gaps between
    // them.
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>(5, 200));
    EXPECT_EQ(bench.m_model.m_kindBlockHeld, 0);
}

TEST(Zk9kBlock, BlockIsHeldAndAnAutoscanIsItsFirstBytes) {
    Zk9kReadingBench bench;
    // The block is 4 bytes longer than the 196 of an autoscan, and each byte holds its own index,
    // so a shifted copy would show.
    SimBytes block(200);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i);
    bench.m_sim.SetFile(7, 2, block);
    BYTE destination[197] = {};
    // A guard behind the 196 bytes. Copying one byte too many would put block[196], which is 0xC4,
    // over it.
    destination[196] = 0xEE;
    ASSERT_TRUE(bench.m_model.ReadAutoscanBlock(7, 2, destination));
    EXPECT_EQ(SimBytes(destination, destination + 196), SimBytes(block.begin(), block.begin() + 196));
    EXPECT_EQ(destination[196], 0xEE);
    // The model keeps all 200 bytes; only the copy for the caller is cut to 196.
    EXPECT_EQ(bench.m_model.m_kindBlock, block);
    EXPECT_EQ(bench.m_model.m_kindBlockHeld, 1);

    // An empty block counts as read but is no autoscan.
    bench.m_sim.SetFile(7, 3, {});
    EXPECT_TRUE(bench.m_model.ReadBlockByKind(7, 3));
    EXPECT_TRUE(bench.m_model.m_kindBlock.empty());
    EXPECT_FALSE(bench.m_model.ReadAutoscanBlock(7, 3, destination));

    // After five silent tries the block before is still held.
    bench.m_sim.SetFile(7, 2, block);
    // Read again because the empty block has replaced the one held before.
    ASSERT_TRUE(bench.m_model.ReadBlockByKind(7, 2));
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.ReadBlockByKind(7, 9); }));
    // A failed read leaves the earlier block in place, so a caller must go by the return value:
    // the held bytes may belong to another file.
    EXPECT_EQ(bench.m_model.m_kindBlock, block);
}

}  // namespace
