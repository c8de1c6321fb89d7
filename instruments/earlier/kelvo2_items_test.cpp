// The KELVO2 family's memory items against the simulated instrument: the listing, the plan and
// standard-plan writes with their blocks and read-back, the readers within the item, loggers,
// spectra and the document trees. Golden bytes are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <future>
#include <cstring>
#include <string>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "channels/measure/channel_bin_kelvo.h"
#include "instruments/earlier/kelvo2_test_support.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "platform/base/byte_order.h"
#include "testing/process_idle.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Kelvo2ItemsBench = CKelvo2Bench<>;

// A bench whose listing answers without delay and whose application state points at the bench's
// own model, with model code 11. The destructor takes that pointer out again, so the application
// state does not keep it while the bench is torn down.
struct QuickBench : Kelvo2ItemsBench {
    QuickBench() {
        m_sim.SetDirectoryDelay(0);
        m_app.m_pInstrument = &m_model;
        m_app.m_nModelCode = 11;
    }
    ~QuickBench() { m_app.m_pInstrument = nullptr; }
    // Runs the operation on a thread of its own and moves the clock over every wait it makes
    // (the listing's window steps once a second on the clock) until it returns. An exchange's
    // time-out runs out only when the test allows steps as long.
    template <class F>
    auto Drive(F operation, long longestStep = 1000) {
        // The operation sleeps on the simulated clock, so it runs on another thread while this one
        // moves that clock. Called directly, it would wait for a step that nobody makes.
        auto result = std::async(std::launch::async, operation);
        // The guard uses real time, because the simulated clock stands still when the operation is
        // stuck.
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the operation hangs";
                // Returning is no way out here: the destructor of a future from std::async waits
                // for its thread, so the test would hang in it.
                std::abort();
            }
            // Only once every thread waits (the answers on their way taken), and only the
            // window's one-second steps and the retry pauses after the instrument has answered:
            // by default never an exchange's time-out (1500 ms and more).
            if (!WaitUntilProcessIdle()) continue;
            // The clock moves by exactly the next sleep, and only if that is within longestStep
            // and the simulator has answered. With the default of 1000 ms a pause of 200 ms is
            // stepped over, while a time-out of 1500 ms is left standing.
            const long next = m_clock.NextSleepOrIdle();
            if (next > 0 && next <= longestStep && Answered()) m_clock.Advance(next);
        }
        return result.get();
    }
    // The simulator has answered the last frame it took.
    bool Answered() {
        // The log is searched from its end, and the first sent answer or received frame found
        // decides. Other kinds of entry are passed over, and a log with neither counts as
        // answered.
        const std::vector<CSimFrameLog::Entry> entries = m_sim.Log().Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->kind == CSimFrameLog::Kind::Sent) return true;
            if (it->kind == CSimFrameLog::Kind::Frame) return false;
        }
        return true;
    }
    CAppState m_app;
};

SimBytes Image(std::initializer_list<SimBytes> parts) { return SimJoin(parts); }

// Fixed-size text without a guaranteed NUL: "ZOOMS" in 8 bytes gets three zeros behind it, while
// "EIGHTCHR" fills all 8.
SimBytes Text(const std::string& text, size_t size) {
    SimBytes bytes(size, 0);
    std::copy_n(text.begin(), std::min(size, text.size()), bytes.begin());
    return bytes;
}

// Byte 8 is where the readers and writers of both plan categories keep the frequency, so these two
// helpers serve 16-byte and 24-byte entries alike.
void PutMhz(BYTE* entry, double mhz) { StoreLE64(entry + 8, std::bit_cast<uint64_t>(mhz)); }
double MhzOf(const BYTE* entry) { return std::bit_cast<double>(LoadLE64(entry + 8)); }

// The frames of one kind (the command byte after 'r'), from the frame `from` on.
std::vector<SimBytes> FrameBytesOf(CSimDevice& sim, BYTE command, size_t from = 0) {
    std::vector<SimBytes> frames;
    const std::vector<SimBytes> all = sim.Log().Frames();
    // A test notes the log's size before a step and passes it as from, so that frames sent earlier
    // are not counted. Frames of a single byte have no command and are skipped.
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].size() > 1 && all[i][1] == command) frames.push_back(all[i]);
    return frames;
}

// The 0x85 blocks as (offset, length).
std::vector<std::pair<int, int>> Blocks(CSimDevice& sim) {
    std::vector<std::pair<int, int>> blocks;
    // The offset is big-endian in frame bytes 2 and 3. A frame is 5 bytes longer than the data it
    // carries, so a 60-byte block is a frame of 65.
    for (const SimBytes& frame : FrameBytesOf(sim, 0x85))
        blocks.emplace_back(frame[2] << 8 | frame[3], static_cast<int>(frame.size()) - 5);
    return blocks;
}

// ---- listing ----------------------------------------------------------------------------------

TEST(Kelvo2Items, ListingFillsEveryListAndAnOddAnswerKeepsThem) {
    QuickBench bench;
    // The categories are mixed and plan 5 is put before plan 2, so the test can tell a list in the
    // instrument's order from a sorted one.
    const std::pair<BYTE, BYTE> listed[] = {{0, 1}, {1, 5}, {1, 2}, {2, 0}, {4, 3}, {3, 1}, {5, 7}, {6, 2}, {9, 9}};
    for (const auto& [category, number] : listed) bench.m_sim.Items().Put({category, number}, {category, number});
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    CInstrument_KELVO2& m = bench.m_model;
    EXPECT_EQ(m.m_category0Numbers.vec(), (std::vector<BYTE>{1}));
    EXPECT_EQ(m.m_category1Numbers.vec(), (std::vector<BYTE>{5, 2}));
    EXPECT_EQ(m.m_category2Numbers.vec(), (std::vector<BYTE>{0}));
    EXPECT_EQ(m.m_category4Numbers.vec(), (std::vector<BYTE>{3}));
    EXPECT_EQ(m.m_category3Numbers.vec(), (std::vector<BYTE>{1}));
    EXPECT_EQ(m.m_category5Numbers.vec(), (std::vector<BYTE>{7}));
    // Categories 6 and 9 are kept as whole pairs, while the lists for 0 to 5 hold the numbers
    // alone.
    EXPECT_EQ(m.m_category6Pairs.vec(), (std::vector<BYTE>{6, 2}));
    EXPECT_EQ(m.m_otherPairs.vec(), (std::vector<BYTE>{9, 9}));
    EXPECT_EQ(SimHex(m.m_itemPairs.vec()), "00 01 01 05 01 02 02 00 04 03 03 01 05 07 06 02 09 09");

    const SimBytes frame = Kelvo2Bytes("72 7B 00 00 00 00");
    // Three data bytes cannot be split into pairs of category and number, so this listing has to
    // fail.
    bench.m_sim.SetScript({CSimStep::Expect(
        frame, {{CbAnswer(frame.size(), {.shape = CbAnswerShape::WordStream, .data = Kelvo2Bytes("01 02 03")}), 0}})});
    EXPECT_EQ(bench.Drive([&] { return m.ReadDirectory(); }), 0);
    // Still the 9 pairs of the first listing, 18 bytes: a failed listing must not clear or half
    // replace what was known.
    EXPECT_EQ(m.m_itemPairs.GetSize(), 18);
    EXPECT_EQ(m.m_category1Numbers.vec(), (std::vector<BYTE>{5, 2}));
}

TEST(Kelvo2Items, CanWriteMemoryErasesLastToFirst) {
    QuickBench bench;
    // The numbers are put in as 4, 2, 7, so the erases expected below (7, 2, 4) follow the
    // reversed listing and not the order of the numbers.
    for (BYTE n : {4, 2, 7}) bench.m_sim.Items().Put({1, n}, {1, n});
    CWaitCursorCounter cursor;
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.CanWriteMemory(); }), TRUE);
    std::vector<std::string> erased;
    for (const SimBytes& frame : FrameBytesOf(bench.m_sim, '}')) erased.push_back(SimHex(frame));
    EXPECT_EQ(erased, (std::vector<std::string>{"72 7D 01 07 2C 00", "72 7D 01 02 2C 00", "72 7D 01 04 2C 00"}));
    EXPECT_EQ(bench.m_sim.Items().Size(), 0u);
    // The first call compares the listing from before the erases with an empty one. It keeps the
    // empty one, so the second call finds no difference.
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.IsMemoryUnchanged(); }), FALSE) << "the erased are gone";
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.IsMemoryUnchanged(); }), TRUE);
}

// ---- standard plans ---------------------------------------------------------------------------

struct StdPlan {
    // A 24-byte name block with the count at byte 17, as WriteChPlanHeaderA takes it, and room for
    // the 150 entries of 16 bytes a record can hold.
    BYTE record[24] = {};
    std::vector<BYTE> entries = std::vector<BYTE>(150 * 16, 0);
    explicit StdPlan(int count) {
        std::memcpy(record, "STDPLAN", 7);
        record[17] = static_cast<BYTE>(count);
        // The second limit is for the fixture's own array: a plan built with 151 carries that
        // count in its record but fills only the 150 entries there are.
        for (int i = 0; i < count && i < 150; ++i) {
            BYTE* entry = &entries[static_cast<size_t>(i) * 16];
            entry[0] = 'C';
            entry[1] = static_cast<BYTE>('A' + i % 26);
            entry[2] = '1';
            PutMhz(entry, 522.8 + i);
        }
    }
};

TEST(Kelvo2Items, StandardPlanOf15EntriesInOneBlockPerGroupVerifiedByOneRead) {
    QuickBench bench;
    StdPlan plan(15);
    CWaitCursorCounter cursor;
    // The header call only prepares the blocks; the write that follows takes them. Both get item
    // number 2.
    ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(2, plan.record), 1);
    ASSERT_EQ(bench.m_model.WriteTerStdPlanA(2, plan.entries.data(), "Plan"), 1);
    EXPECT_EQ(SimHex(FrameBytesOf(bench.m_sim, '}').at(0)), "72 7D 00 02 2C 00");
    // Names at 40 and frequencies at 40 + 4 * 15 = 100, 60 bytes each, then the name block and the
    // header.
    EXPECT_EQ(Blocks(bench.m_sim), (std::vector<std::pair<int, int>>{{40, 60}, {100, 60}, {16, 24}, {0, 16}}));
    EXPECT_EQ(FrameBytesOf(bench.m_sim, '|').size(), 1u);
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{14});
    EXPECT_TRUE(cursor.Paired());
    const SimBytes item = *bench.m_sim.Items().Get({0, 2});
    ASSERT_EQ(item.size(), 160u);
    // Category 0, item 2, the length 00 90 (144 = 8 * 15 + 24), the name padded to 8 bytes, three
    // zeros and the mark 37.
    EXPECT_EQ(SimHex(SimBytes(item.begin(), item.begin() + 16)), "00 02 00 90 53 54 44 50 4C 41 4E 00 00 00 00 37");
    // 522.8 MHz is 5228000 units of 100 Hz, which is 4F C5 E0 in hexadecimal.
    EXPECT_EQ(SimHex(SimBytes(item.begin() + 100, item.begin() + 104)), "00 4F C5 E0") << "522.8 MHz";
    EXPECT_EQ(item[33], 15);

    // Read back through the item cache: one transfer for header and entries.
    StdPlan back(0);
    const size_t mark = bench.m_sim.Log().Frames().size();
    ASSERT_EQ(bench.m_model.ReadChPlanHeader(2, back.record), 1);
    ASSERT_EQ(bench.m_model.ReadTerStdPlan(2, back.entries.data()), 1);
    // ReadChPlanHeader leaves the item held and ReadTerStdPlan takes it from there, so two calls
    // cost one read frame.
    EXPECT_EQ(FrameBytesOf(bench.m_sim, '|', mark).size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.record)), "STDPLAN");
    EXPECT_EQ(back.record[17], 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&back.entries[16])), "CB1");
    EXPECT_DOUBLE_EQ(MhzOf(&back.entries[0]), 522.8);
    EXPECT_EQ(LoadBE16(&back.entries[4]), 8364) << "5228000 / 625";
    // The entries reader releases the item once it has copied the last entry.
    EXPECT_EQ(bench.m_model.m_bItemBufferOwned, 0);
}

TEST(Kelvo2Items, StandardPlanOver150EntriesIsRefusedUnsent) {
    QuickBench bench;
    StdPlan plan(151);
    // Preparing the header succeeds because the count is not checked there; the limit of 150 is
    // applied when the entries are to be written.
    ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(0, plan.record), 1);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(0, plan.entries.data(), "Plan"), 0);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
    // This second refusal has another cause: the first attempt cleared the prepared blocks, so the
    // call ends before it looks at the count.
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(0, plan.entries.data(), "Plan"), 0) << "the blocks are gone";
}

// ---- plans ------------------------------------------------------------------------------------

TEST(Kelvo2Items, PlanOf17EntriesInBlocksOf16PerGroupAndReadBack) {
    QuickBench bench;
    // One entry more than a block of 16 holds, so each of the four groups needs a second block
    // with a single entry.
    const int count = 17;
    std::vector<BYTE> entries(count * 24, 0);
    for (int i = 0; i < count; ++i) {
        BYTE* entry = &entries[static_cast<size_t>(i) * 24];
        std::memcpy(entry, "P01", 3);
        PutMhz(entry, 100.0 + i);
        entry[16] = 11;  // 64 QAM: the symbol rate at 18-19
        entry[18] = 0x1A;
        entry[19] = 0xF4;
    }
    // Entry 1 has the same field bytes as its neighbours and differs only in its standard, so a
    // different byte order on reading can come from the standard alone.
    entries[1 * 24 + 16] = 2;  // FM
    BYTE header[25] = {};
    std::memcpy(header, "NAMEBLOCK", 9);
    header[17] = count;
    // WritePlanList takes this argument but does not use it.
    BYTE block[2240] = {};
    ASSERT_EQ(bench.m_model.WritePlanList(3, entries.data(), count, header, block, "LONGNAME123"), 1);
    // The groups start at 40, 40 + 68 = 108, 108 + 68 = 176 and 176 + 17 = 193, and end at 227.
    // The name block is sent first and the item header last.
    EXPECT_EQ(Blocks(bench.m_sim), (std::vector<std::pair<int, int>>{{16, 24},
                                                                     {40, 64},
                                                                     {104, 4},
                                                                     {108, 64},
                                                                     {172, 4},
                                                                     {176, 16},
                                                                     {192, 1},
                                                                     {193, 32},
                                                                     {225, 2},
                                                                     {0, 16}}));
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{14});
    const SimBytes item = *bench.m_sim.Items().Get({1, 3});
    ASSERT_EQ(item.size(), 227u);
    // The length 00 D3 is 211 = 11 * 17 + 24. The name is cut to 8 characters, and the three bytes
    // after it are FF, where a standard plan has zeros.
    EXPECT_EQ(SimHex(SimBytes(item.begin(), item.begin() + 16)), "01 03 00 D3 4C 4F 4E 47 4E 41 4D 45 FF FF FF 37");

    std::vector<BYTE> back(count * 24, 0);
    BYTE backHeader[25] = {};
    ASSERT_EQ(bench.m_model.ReadPlanList(3, backHeader, back.data(), count), 1);
    EXPECT_EQ(std::memcmp(backHeader, header, 24), 0);
    EXPECT_EQ(SimHex({back[18], back[19]}), "1A F4") << "64 QAM";
    // The writer sends 1A F4 for this entry as for the others; the swap happens in ReadPlanList
    // alone, for standard 2.
    EXPECT_EQ(SimHex({back[24 + 18], back[24 + 19]}), "F4 1A") << "FM comes back swapped";
    EXPECT_DOUBLE_EQ(MhzOf(&back[16 * 24]), 116.0);
}

TEST(Kelvo2Items, ReadersStayInsideTheItem) {
    QuickBench bench;
    SimBytes item(100, 0);
    item[15] = 0x37;
    // The item claims 17 entries but has 100 bytes. A standard plan of 17 would need 176 bytes and
    // a plan of 17 would need 227.
    item[33] = 17;
    bench.m_sim.Items().Put({0, 0}, item);
    item[0] = 1;
    bench.m_sim.Items().Put({1, 0}, item);
    // Filled with AA so that even one byte written before the refusal would show in the comparison
    // below.
    std::vector<BYTE> entries(150 * 24, 0xAA);
    const std::vector<BYTE> untouched = entries;
    EXPECT_EQ(bench.m_model.ReadTerStdPlan(0, entries.data()), 0);
    BYTE header[25] = {};
    EXPECT_EQ(bench.m_model.ReadPlanList(0, header, entries.data(), 17), 0);
    EXPECT_EQ(entries, untouched);
    EXPECT_EQ(bench.m_model.m_bItemBufferOwned, 0) << "freed after a failure too";
}

// ---- loggers and spectra ----------------------------------------------------------------------

TEST(Kelvo2Items, EraseLoggerItemPreparesErasesRelistsAndLeaves) {
    QuickBench bench;
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.EraseLoggerItem(2); }), 1);
    // The order is the point: the preparing frame, the erase of item 2 in category 2, the new
    // listing and then key 14 (0E).
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"72 64 F4 00 00 00", "72 7D 02 02 2C 00",
                                                                 "72 7B 00 00 00 00", "72 6E 0E 00 00 00"}));
}

TEST(Kelvo2Items, LoggerRecordsFollowTheFieldRules) {
    QuickBench bench;
    // The simulator is given values for point 1 only, in fields 3 to 8. Point 0 has none, which is
    // why row 1 stays empty.
    for (BYTE f = 3; f <= 8; ++f) bench.m_sim.SetPointField(4, 1, f, "V" + std::to_string(f));
    // Two rows: one on an FM entry (1), one on a TV entry (0).
    std::vector<BYTE> rows(2 * 108, 0);
    // A row takes 108 bytes, with the index of its plan entry at byte 104: row 0 points to entry 1
    // and row 1 to entry 0.
    StoreLE32(&rows[100], 1);
    StoreLE32(&rows[104], 1);
    StoreLE32(&rows[108 + 100], 1);
    StoreLE32(&rows[108 + 104], 0);
    std::vector<BYTE> plan(2 * 24, 0);
    // Byte 16 of the second 24-byte entry is its standard, and 2 makes it the FM one.
    plan[24 + 16] = 2;
    ASSERT_EQ(bench.m_model.ReadLoggerRecords(4, rows.data(), plan.data(), 2, 0), 1);
    // The cells of a row are 11 bytes apart, so field 8 starts at byte 88.
    const auto cell = [&rows](int row, int field) {
        return std::string(reinterpret_cast<const char*>(&rows[static_cast<size_t>(row) * 108 + field * 11]));
    };
    EXPECT_EQ(cell(0, 3), "V3");
    // The simulator does hold V5 and V6 for this point, so "Disable" shows that the FM rule and
    // not the instrument filled the two cells.
    EXPECT_EQ(cell(0, 5), "Disable");
    EXPECT_EQ(cell(0, 6), "Disable");
    EXPECT_EQ(cell(0, 8), "V8");
    EXPECT_EQ(cell(1, 5), "");  // read: the simulator has nothing for entry 0
    // The request names the logger (4), the point (1) and the field (3), one byte each.
    EXPECT_EQ(SimHex(FrameBytesOf(bench.m_sim, 0x82).at(0)), "72 82 04 01 03 00");

    // An index the instrument cannot number (one byte) stops the reading as failed, unsent.
    const size_t sent = bench.m_sim.Log().Frames().size();
    StoreLE32(&rows[104], 256);
    EXPECT_EQ(bench.m_model.ReadLoggerRecords(4, rows.data(), plan.data(), 2, 6), 0);
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), sent);
}

TEST(Kelvo2Items, AFailedPointFieldStopsTheLoggerAndKeepsTheCellsRead) {
    QuickBench bench;
    bench.m_sim.SetPointField(4, 0, 3, "V3");
    bench.m_sim.BreakPointField(4, 0, 4);
    // Field 5 has a value ready, so its cell stays unfilled below only if the reading really
    // stopped at field 4.
    bench.m_sim.SetPointField(4, 0, 5, "V5");
    // EE marks the cells that were not written; zeros could be mistaken for an empty answer.
    std::vector<BYTE> rows(2 * 108, 0xEE);
    StoreLE32(&rows[100], 1);
    StoreLE32(&rows[104], 0);
    StoreLE32(&rows[108 + 100], 1);
    StoreLE32(&rows[108 + 104], 0);
    std::vector<BYTE> plan(24, 0);
    // The broken field's answer never comes whole: its exchange runs out its time.
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.ReadLoggerRecords(4, rows.data(), plan.data(), 2, 6); },
                          kHangGuardMs),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rows[3 * 11])), "V3") << "read before the failure";
    EXPECT_EQ(rows[5 * 11], 0xEE) << "field 5 was not asked for";
    EXPECT_EQ(rows[108 + 3 * 11], 0xEE) << "the next row was not read";
    // One request for field 3 and one for the broken field 4, with no second try and none for row
    // 1.
    EXPECT_EQ(FrameBytesOf(bench.m_sim, 0x82).size(), 2u);
}

// A folder of the file manager's tree, made by the instrument under a root of its own.
struct TestFolder {
    CPlan_Memory root;
    CDirectoryNodeInfo info;
    // The method that makes the folder is passed as a member pointer, so one fixture serves
    // spectra, loggers and plans. The info is filled before the call because it carries the parent
    // node, the number of positions and the capacity.
    TestFolder(CInstrument& model, BOOL (CInstrument::*add)(CDirectoryNodeInfo*), BYTE positions, WORD capacity) {
        root.MakeDirectory("Instrument Files");
        info.m_pNode = &root;
        info.m_byPositions = positions;
        info.m_nCapacity = capacity;
        // EXPECT is used because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE((model.*add)(&info));
    }
    // The folder's only record.
    template <class Record>
    Record* Only() {
        // Gives null when there is no node, when the folder holds another number of records, or
        // when the record is of another type. The caller has to check it.
        if (!info.m_pNode || info.m_pNode->GetCount() != 1) return nullptr;
        return dynamic_cast<Record*>(info.m_pNode->GetAt(0));
    }
};

TEST(Kelvo2Items, ZoomSpectraReadInAscendingOrderNamedFromTheirItems) {
    QuickBench bench;
    // Item 3 is put before item 1, so reading in ascending order and keeping the listed order can
    // be told apart. "EIGHTCHR" fills its 8 bytes without a NUL, so a name read past its field
    // would not be found by path.
    for (const auto& [number, name] : {std::pair<BYTE, const char*>{3, "ZOOMS"}, {1, "EIGHTCHR"}}) {
        SimBytes item = Image({Kelvo2Bytes("04"), {number}, Kelvo2Bytes("01 10"), Text(name, 8), SimBytes(260, 0)});
        bench.m_sim.Items().Put({4, number}, item);
    }
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    TestFolder folder(bench.m_model, &CInstrument::AddSpectrumDirectory2, 10, 2000);
    const CDirectoryNodeInfo& info = folder.info;
    const size_t mark = bench.m_sim.Log().Frames().size();
    ASSERT_EQ(bench.m_model.ReadZoomList(&folder.info), 1);
    const std::vector<SimBytes> reads = FrameBytesOf(bench.m_sim, '|', mark);
    ASSERT_EQ(reads.size(), 2u);
    // Item 1 is read first although the listing has 3 first; the last check confirms that the
    // member list itself stays as 3, 1.
    EXPECT_EQ(SimHex(reads[0]), "72 7C 04 01 00 00");
    EXPECT_EQ(SimHex(reads[1]), "72 7C 04 03 00 00");
    CPlan_Memory* found = nullptr;
    EXPECT_TRUE(folder.root.FindByPath(info.m_strPath + "\\EIGHTCHR", found));
    EXPECT_TRUE(folder.root.FindByPath(info.m_strPath + "\\ZOOMS", found));
    EXPECT_EQ(bench.m_model.m_category4Numbers.vec(), (std::vector<BYTE>{3, 1}));
}

// ---- trees ------------------------------------------------------------------------------------

TEST(Kelvo2Items, NoItemsGiveFiveEmptyFolders) {
    QuickBench bench;
    CMemoryDoc doc;
    // The listing is done beforehand, so the frame count noted next covers the building of the
    // tree alone.
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    const size_t mark = bench.m_sim.Log().Frames().size();
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 1);
    // Empty lists leave nothing to read: the five folders are made without a single frame.
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), mark);
    for (const char* folder : {"Country", "Plans", "Logger", "Spectrum", "Ingress"}) {
        CPlan_Memory* found = nullptr;
        EXPECT_TRUE(doc.m_Root.FindChild(CString("Instrument Files\\") + folder, found)) << folder;
    }
    // The reading must not leave a pointer to its progress window behind in the instrument.
    EXPECT_EQ(bench.m_model.m_pProgress, nullptr);
}

TEST(Kelvo2Items, AnUnreadableStandardPlanStopsTheTreeWithOneMessage) {
    QuickBench bench;
    // Both items appear in the listing but hold no bytes, so the trouble starts at reading them
    // and not at listing them.
    bench.m_sim.Items().Put({0, 0}, {});
    bench.m_sim.Items().Put({1, 1}, {});
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    CMemoryDoc doc;
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 0);
    // The warning, then why: the meter answered, but with nothing a plan can be read from.
    EXPECT_EQ(bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Comunication Error"}));
    EXPECT_FALSE(bench.m_link.FakeBackend()->LineChanges().empty()) << "the modem lines reset it";
    CPlan_Memory* found = nullptr;
    // The standard plans come first in the tree. A failure there ends the whole reading, so the
    // folder for plan 1 is not made.
    EXPECT_FALSE(doc.m_Root.FindChild("Instrument Files\\Plans", found)) << "no later folder";
    EXPECT_TRUE(doc.m_Root.FindByPath("Instrument Files\\Country\\Broadcast 1", found));
    // Five read frames match the five tries at the standard plan; none is left over for plan 1.
    EXPECT_EQ(FrameBytesOf(bench.m_sim, '|').size(), 5u);
    EXPECT_EQ(std::count(bench.m_model.m_pauses.begin(), bench.m_model.m_pauses.end(), 200), 5) << "5 tries";
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.IsMemoryUnchanged(); }), FALSE);
}

TEST(Kelvo2Items, ReadingTheMemoryListsThePlansInTheirFolder) {
    QuickBench bench;
    // Three entries of standard 0. The program found under the plan's name must report the same
    // count.
    bench.m_sim.Items().Put({1, 0}, Kelvo2PlanImage(0, "MY PLAN", {0, 0, 0}));
    CMemoryDoc doc;
    // There is no ReadDirectory before this call, so the reading has to make its own listing to
    // find the plan.
    EXPECT_EQ(bench.Drive([&] { return bench.m_model.ReadInstrumentFiles(0, &doc); }), 1);
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << testing::PrintToString(bench.m_boxes.Texts());
    CPlan_Memory* found = nullptr;
    ASSERT_TRUE(doc.m_Root.FindByPath("Instrument Files\\Plans\\MY PLAN", found));
    EXPECT_EQ(dynamic_cast<CProgram*>(found)->GetCount(), 3);
}

TEST(Kelvo2Items, RefreshSendsNothing) {
    QuickBench bench;
    CMemoryDoc doc;
    // With 1 as first argument the call succeeds without an exchange. It is called directly, since
    // no simulated time has to pass.
    EXPECT_EQ(bench.m_model.ReadInstrumentFiles(1, &doc), 1);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// ---- what a write leaves, the writers on the caller's window, the clean-up ---------------------

TEST(Kelvo2Items, AChangedReadBackFailsThePlanWriteAndTheMeterStillLeavesItsScreen) {
    QuickBench bench;
    std::vector<BYTE> entries(2 * 24, 0);
    PutMhz(&entries[0], 100.0);
    PutMhz(&entries[24], 101.0);
    BYTE header[25] = {};
    header[17] = 2;
    BYTE block[2240] = {};
    // The change affects the first read-back; the same write at the end of the test is read back
    // as sent.
    bench.m_sim.AlterItemReads(1, 40);
    // The blocks themselves go through, so this failure comes from comparing the item read back
    // with the image.
    EXPECT_EQ(bench.m_model.WritePlanList(3, entries.data(), 2, header, block, "P"), 0);
    EXPECT_EQ(FrameBytesOf(bench.m_sim, '|').size(), 1u) << "one read-back";
    // WritePlan sends the key after a failed comparison too, whereas WriteStdPlan keeps it for a
    // successful write.
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{14});
    EXPECT_EQ(bench.m_model.m_bItemBufferOwned, 0);
    // The same write, read back unchanged, succeeds.
    EXPECT_EQ(bench.m_model.WritePlanList(3, entries.data(), 2, header, block, "P"), 1);
}

// The writers of a memory write take the instrument's current window when there is one; they
// write the same item as those that open their own.
TEST(Kelvo2Items, WritersOnTheCallersWindowWriteTheSameItems) {
    CProgressRecorder recorder;
    StdPlan std15(15);
    std::vector<BYTE> entries(17 * 24, 0);
    for (int i = 0; i < 17; ++i) PutMhz(&entries[static_cast<size_t>(i) * 24], 100.0 + i);
    BYTE header[25] = {};
    header[17] = 17;
    BYTE block[2240] = {};

    // The items written through windows of the writers' own, taken from a first bench. That bench
    // lives in an inner scope, so it is gone before the second one starts.
    SimBytes own[2];
    {
        QuickBench bench;
        ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(2, std15.record), 1);
        ASSERT_EQ(bench.m_model.WriteTerStdPlanA(2, std15.entries.data(), "Plan"), 1);
        ASSERT_EQ(bench.m_model.WritePlanList(3, entries.data(), 17, header, block, "P"), 1);
        own[0] = *bench.m_sim.Items().Get({0, 2});
        own[1] = *bench.m_sim.Items().Get({1, 3});
    }
    QuickBench bench;
    CProgressDlg caller;
    caller.Show("Writing memory");
    // WriteTerStdPlanD and WriteMemPlanList look at this pointer to decide whether to use the
    // current window or one of their own.
    bench.m_model.m_pProgress = &caller;
    ASSERT_EQ(bench.m_model.WriteChPlanHeaderA(2, std15.record), 1);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanD(2, std15.entries.data(), "Plan"), 1);
    // 15 / 15 * 2 + 2 = 4, set on the window by the writer.
    EXPECT_EQ(recorder.Bars().back().range, 4) << "15 entries: one block per group, name block and header";
    EXPECT_EQ(bench.m_model.WriteMemPlanList(3, entries.data(), 17, header, block, "P"), 1);
    EXPECT_EQ(recorder.Bars().back().range, 8) << "17 entries: two blocks per group, name block and header";
    // The writers borrow the window and must leave the pointer in place for whatever the caller
    // writes next.
    EXPECT_EQ(bench.m_model.m_pProgress, &caller);
    EXPECT_EQ(*bench.m_sim.Items().Get({0, 2}), own[0]);
    EXPECT_EQ(*bench.m_sim.Items().Get({1, 3}), own[1]);
    // The window was declared after the bench and is destroyed before it, so the pointer is taken
    // out first.
    bench.m_model.m_pProgress = nullptr;
    caller.Close();
}

TEST(Kelvo2Items, EraseUnlistedMemPlansErasesOnlyTheFreePlacesItIsGiven) {
    QuickBench bench;
    for (BYTE n = 0; n < 6; ++n) bench.m_sim.Items().Put({1, n}, {1, n});
    CWaitCursorCounter cursor;
    // Places 1 and 3 are marked free and get erased. Items 4 and 5 lie past the end of the array
    // and must stay, though nothing marks them as occupied.
    const BYTE occupied[] = {1, 0, 1, 0};
    EXPECT_TRUE(bench.m_model.EraseUnlistedMemPlans(occupied));
    std::vector<std::string> erased;
    for (const SimBytes& frame : FrameBytesOf(bench.m_sim, '}')) erased.push_back(SimHex(frame));
    EXPECT_EQ(erased, (std::vector<std::string>{"72 7D 01 01 2C 00", "72 7D 01 03 2C 00"}));
    for (BYTE kept : {0, 2, 4, 5}) EXPECT_TRUE(bench.m_sim.Items().Get({1, kept})) << int(kept);
    EXPECT_TRUE(cursor.Paired());
}

// ---- logger and plan folders ------------------------------------------------------------------

// A logger item: its 16-byte header, L bytes of body (the plan's number at item byte 17).
SimBytes LoggerItem(BYTE number, const char* name, WORD length, BYTE plan) {
    // The length at bytes 2-3 is big-endian and leaves out the 16-byte header. It must be at least
    // 2, because the plan's number is stored in the second byte of the body.
    SimBytes item(16 + length, 0);
    item[0] = 2;
    item[1] = number;
    StoreBE16(&item[2], length);
    // Copies at most 8 characters. A shorter name keeps the zeros behind it, and a name of 8 has
    // no NUL.
    std::copy_n(name, std::min<size_t>(8, std::strlen(name)), &item[4]);
    item[15] = 0x37;
    item[17] = plan;
    return item;
}


struct BinListCase {
    const char* name;
    int model;
    WORD loggerLength;
    std::vector<BYTE> planStandards;
    WORD rows;                    // rows in use after the read
    std::vector<BYTE> pointsRead; // the plan entries whose fields were asked
};

class Kelvo2BinListTest : public ::testing::TestWithParam<BinListCase> {};

TEST_P(Kelvo2BinListTest, CountsRowsByModelAndReadsThePointsOfTheirEntries) {
    const BinListCase& c = GetParam();
    QuickBench bench;
    // The bench starts as model 11, so the code is set both in the instrument and in the
    // application state, to keep the two in agreement.
    bench.m_model.m_nModelCode = c.model;
    bench.m_app.m_nModelCode = c.model;
    // The logger names plan 4 and the plan is stored under that number, so its entries can be
    // found from the logger.
    bench.m_sim.Items().Put({2, 0}, LoggerItem(0, "LOG", c.loggerLength, 4));
    bench.m_sim.Items().Put({1, 4}, Kelvo2PlanImage(4, "PLAN", c.planStandards));
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    TestFolder folder(bench.m_model, &CInstrument::AddLoggerDirectory, 100, 20000);
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadBinList(&folder.info); }), 1)
        << SimHex(bench.m_sim.Log().Frames().back());
    auto* logger = folder.Only<CChannel_Bin_Kelvo>();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->GetCount(), c.rows);
    std::vector<BYTE> asked;
    // Several fields are asked for one point. Counting the requests for field 3 alone gives one
    // number per point, in the order of reading.
    for (const SimBytes& frame : FrameBytesOf(bench.m_sim, 0x82))
        if (frame[4] == 3) asked.push_back(frame[3]);
    EXPECT_EQ(asked, c.pointsRead);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// In the last case the length 60 would mean (60 - 24) / 6 = 6 points, yet 3 rows are expected:
// that model goes by the four plan entries less the empty one. The points 0, 2, 3 are entry
// indices, so the empty entry leaves a gap in them.
INSTANTIATE_TEST_SUITE_P(Models, Kelvo2BinListTest,
                         ::testing::Values(
                             // Model 11 counts the logger's points: (L - 24) / 6.
                             BinListCase{"Model11NoPoints", 11, 24, {0, 0, 0}, 0, {}},
                             BinListCase{"Model11TwoPoints", 11, 36, {0, 0, 0}, 2, {0, 1}},
                             // Models 12 and 25 count the plan's entries, whatever the logger's
                             // length; an empty entry (standard 0x3F) has no row.
                             BinListCase{"Model25FollowsThePlan", 25, 24, {0, 0, 0}, 3, {0, 1, 2}},
                             BinListCase{"Model25EmptyFirstEntry", 25, 24, {0x3F, 0, 0}, 2, {1, 2}},
                             BinListCase{"Model12EmptyMiddleEntry", 12, 60, {0, 0x3F, 0, 0}, 3, {0, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kelvo2Items, PlansAreReadInAscendingOrderAndTheListKeepsTheInstrumentsOrder) {
    QuickBench bench;
    // Plan 5 is put before plan 2, so the listing is not in ascending order.
    bench.m_sim.Items().Put({1, 5}, Kelvo2PlanImage(5, "FIVE", {0}));
    bench.m_sim.Items().Put({1, 2}, Kelvo2PlanImage(2, "TWOPLAN8", {0, 0}));
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadDirectory(); }), 1);
    TestFolder folder(bench.m_model, &CInstrument::AddCustomInfoDirectory, 20, 4000);
    const CDirectoryNodeInfo& info = folder.info;
    const size_t mark = bench.m_sim.Log().Frames().size();
    ASSERT_EQ(bench.Drive([&] { return bench.m_model.ReadCustomList(&folder.info); }), 1);
    const std::vector<SimBytes> reads = FrameBytesOf(bench.m_sim, '|', mark);
    ASSERT_EQ(reads.size(), 2u);
    // Plan 2 is read first. The check after the reads shows that the list itself still has 5
    // before 2, so the sorting was done on a copy.
    EXPECT_EQ(SimHex(reads[0]), "72 7C 01 02 00 00");
    EXPECT_EQ(SimHex(reads[1]), "72 7C 01 05 00 00");
    EXPECT_EQ(bench.m_model.m_category1Numbers.vec(), (std::vector<BYTE>{5, 2}));
    CPlan_Memory* found = nullptr;
    // This name uses all 8 characters, so it is found only if the reader takes exactly the name
    // field and nothing after it.
    ASSERT_TRUE(folder.root.FindByPath(info.m_strPath + "\\TWOPLAN8", found));
    EXPECT_EQ(dynamic_cast<CProgram*>(found)->GetCount(), 2);
    EXPECT_TRUE(folder.root.FindByPath(info.m_strPath + "\\FIVE", found));
}

}  // namespace
