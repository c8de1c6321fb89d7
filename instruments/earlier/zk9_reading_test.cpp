// Reading a ZK9 instrument into a memory document against the memory-map meter: the identity,
// the standard-plan folder and the four channel-table folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "instruments/earlier/zk9_test_support.h"
#include "plan/app_state.h"
#include "plan/directory_bands.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Zk9ReadingBench = CZk9Bench<>;

constexpr WORD kZk9ReadingBase = 0x0100;  // the meter's areas
// An address in table memory, not the count itself; the fixture stores the number of plans there.
constexpr WORD kPlanCount = 0x0012;
const char kStandardPath[] = "Instrument Files\\Terrestre\\Standard";

// A meter with three plan slots, the middle one empty, and four channel tables, next to the
// document that is read into. The app points to the bench's model, so the reading finds it as the
// current instrument.
class Zk9ReadingTest : public ::testing::Test {
protected:
    Zk9ReadingTest() {
        m_app.m_pInstrument = &m_bench.m_model;
        // The unique_ptr owns the document, so it must not delete itself as well.
        m_doc->m_bAutoDelete = FALSE;
        CSimZk9& sim = m_bench.m_sim;
        // These two bytes come back as the serial number 0x1234, high byte first.
        sim.SetTableMemory(0x0010, Zk9Bytes("12 34"));
        sim.SetTableMemory(kPlanCount, {3});
        sim.SetPlanMemory(kZk9ReadingBase, Zk9PlanHeader("First", 2));
        // FF as the first header byte makes slot 1 empty. It lies between two plans to show that
        // the list goes on after a slot it skips.
        sim.SetPlanMemory(kZk9ReadingBase + 800, {0xFF});
        sim.SetPlanMemory(kZk9ReadingBase + 1600, Zk9PlanHeader("Third", 1));
        // One TV-analog channel; the other tables end at once.
        sim.SetTableMemory(0x0100, {0x05, 0xFF});
        sim.SetTableMemory(0x0700, {0xFF});
        sim.SetTableMemory(0x1000, {0x00, 0xFF});
        sim.SetTableMemory(0x1600, {0x00, 0xFF});
    }
    ~Zk9ReadingTest() override {
        // Members are destroyed after this body, so the document is released here, while the app
        // still points to the model.
        m_doc.reset();
        m_app.m_pInstrument = nullptr;
    }

    CPlan_Memory* Folder(const char* path) {
        CPlan_Memory* node = &m_doc->m_Root;
        // The node starts as the root, so it is the answer of FindChild, not the node, that tells
        // whether the path exists.
        return m_doc->m_Root.FindChild(path, node) ? node : nullptr;
    }

    Zk9ReadingBench m_bench;
    CAppState m_app;
    std::unique_ptr<CMemoryDoc> m_doc = std::make_unique<CMemoryDoc>();
};

TEST_F(Zk9ReadingTest, ReadsTheIdentityThePlansAndTheFourTables) {
    CWaitCursorCounter cursor;
    ASSERT_TRUE(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()));
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());

    EXPECT_EQ(m_doc->m_strModelName, CString("ZK9"));
    EXPECT_EQ(m_doc->GetTitle(), CString("ZK9"));
    EXPECT_EQ(m_doc->m_nModelCode, 5);
    EXPECT_EQ(m_doc->m_bFilled, 1);
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0x1234u);
    EXPECT_EQ(m_doc->m_byFirmwareMajor, 3);
    EXPECT_EQ(m_doc->m_byFirmwareMinor, 0);
    EXPECT_EQ(m_app.m_nSerialNumber, 0x1234u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 3);
    EXPECT_EQ(m_bench.m_model.m_bIdentificationRead, 1);
    EXPECT_EQ(m_bench.m_model.GetFirmwareRevision(), 0x0102);
    EXPECT_EQ(m_doc->m_Root.GetName(), CString("Instrument Files"));

    CPlan_Memory* standard = Folder(kStandardPath);
    ASSERT_NE(standard, nullptr);
    // The empty slot leaves no gap in the folder: slots 0 and 2 become children 0 and 1.
    ASSERT_EQ(standard->GetCount(), 2);
    const char* names[] = {"First", "Third"};
    // Number, text and address follow the slot, not the place in the folder: slot 2 gives file
    // number 2, "Broadcast 3" and 0x0100 + 1600.
    const char* texts[] = {"Broadcast 1", "Broadcast 3"};
    const short addresses[] = {kZk9ReadingBase, kZk9ReadingBase + 1600};
    for (int i = 0; i < 2; ++i) {
        auto* plan = dynamic_cast<CChannel_ter_std*>(standard->GetAt(i));
        ASSERT_NE(plan, nullptr) << i;
        EXPECT_EQ(plan->GetName(), CString(names[i]));
        ASSERT_NE(plan->GetPropriety(), nullptr);
        EXPECT_EQ(plan->GetPropriety()->GetText(), CString(texts[i]));
        EXPECT_EQ(plan->GetPropriety()->GetFileNumber(), i * 2);
        EXPECT_EQ(plan->GetPropriety()->GetDefaultValue(), addresses[i]);
        EXPECT_EQ(plan->GetPropriety()->GetCapacity(), 150);
        // The positions are the count that the instrument told, 3, though two plans were kept.
        EXPECT_EQ(plan->GetPropriety()->GetPositions(), 3);
    }

    const char* tables[] = {"Instrument Files\\Terrestre\\Analog", "Instrument Files\\Terrestre\\Digital",
                            "Instrument Files\\Satellite\\Analog", "Instrument Files\\Satellite\\Digital"};
    for (const char* path : tables) {
        auto* folder = dynamic_cast<CDirectory*>(Folder(path));
        ASSERT_NE(folder, nullptr) << path;
        EXPECT_EQ(folder->GetText(), CString(kStandardPath)) << path;
    }
    EXPECT_EQ(Folder(tables[0])->GetCount(), 1) << "the one TV-analog channel";
    auto* analog = dynamic_cast<CDirectory*>(Folder(tables[0]));
    EXPECT_EQ(analog->GetProperties()->GetDefaultValue(), 0x0100) << "the table's address, kept";

    const std::string letters = m_bench.m_sim.Letters();
    EXPECT_EQ(letters.substr(0, 6), "dk}zyk") << "identity first, then the plan count";
    EXPECT_EQ(std::count(letters.begin(), letters.end(), '}'), 1 + 4 + 4 + 1 + 1) << "serial, two TV tables, SAT";
    // The refresh key, 14, closes the reading once the last table is in.
    EXPECT_EQ(m_bench.m_sim.Keys().back(), 14);
    EXPECT_EQ(letters.back(), 'n');
}

TEST_F(Zk9ReadingTest, WhatWasReadGoesBackAsItCame) {
    CSimZk9& sim = m_bench.m_sim;
    SimBytes channels(750);
    for (size_t i = 0; i < channels.size(); ++i) channels[i] = static_cast<BYTE>('A' + i % 26);
    // Two names, ABC and DEF, start right after the header; their carriers lie 450 bytes further,
    // behind the room for all 150 names.
    sim.SetPlanMemory(kZk9ReadingBase + 22, SimBytes(channels.begin(), channels.begin() + 6));
    sim.SetPlanMemory(kZk9ReadingBase + 22 + 450, Zk9Bytes("01 10 02 20"));
    sim.SetPlanMemory(kZk9ReadingBase + 1600 + 22, SimBytes(channels.begin(), channels.begin() + 3));
    sim.SetPlanMemory(kZk9ReadingBase + 1600 + 22 + 450, Zk9Bytes("03 30"));
    sim.SetTableMemory(60, {0x3C});
    sim.SetTableMemory(0x0200, Zk9Bytes("11 22 33 44"));
    sim.SetTableMemory(0x0480, Zk9Bytes("00 0A BC DE"));
    sim.SetTableMemory(0x1600, Zk9Bytes("01 07 01 02 03 04 05 06 07 08 09 0A 0B 0C 00 FF"));
    ASSERT_TRUE(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()));

    // Copies taken before the memory is overwritten; they are what the download has to restore.
    const SimBytes plan0 = sim.PlanMemory(kZk9ReadingBase, 800), plan2 = sim.PlanMemory(kZk9ReadingBase + 1600, 800);
    const SimBytes satDigital = sim.TableMemory(0x1600, 1400);
    // 5A over all three slots and the tables compared below, so a match can only come from what
    // the document sends back.
    sim.SetPlanMemory(kZk9ReadingBase, SimBytes(2400, 0x5A));
    sim.SetTableMemory(0x0100, SimBytes(0x0600, 0x5A));
    sim.SetTableMemory(0x1600, SimBytes(1400, 0x5A));

    ASSERT_TRUE(m_doc->m_Root.DownloadAll());
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
    // The comparison stops after the 22 header bytes and the 750 channel bytes; the last 28 bytes
    // of a slot are not part of a plan.
    EXPECT_EQ(SimHex(sim.PlanMemory(kZk9ReadingBase, 22 + 750)), SimHex(SimBytes(plan0.begin(), plan0.begin() + 22 + 750)));
    EXPECT_EQ(SimHex(sim.PlanMemory(kZk9ReadingBase + 1600, 22 + 750)),
              SimHex(SimBytes(plan2.begin(), plan2.begin() + 22 + 750)));
    // The folders write their free entries as FF; what the parameter bytes hold is the records'.
    EXPECT_EQ(SimHex(sim.TableMemory(0x0100, 3)), "05 FF FF");
    // The four bytes read at 0x0480 return, and the 5A behind them has become FF.
    EXPECT_EQ(SimHex(sim.TableMemory(0x0480, 8)), "00 0A BC DE FF FF FF FF");
    EXPECT_EQ(SimHex(sim.TableMemory(0x1600, 16)), SimHex(SimBytes(satDigital.begin(), satDigital.begin() + 16)));
}

TEST_F(Zk9ReadingTest, WithoutThePlanCountThePlanFolderStaysEmptyAndTheTablesAreRead) {
    m_bench.m_sim.RemoveArea(18);
    // A failed count is taken as 0 plans, so the folder is built but gets none. The failure stays
    // in the result even though the tables are read.
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }), 0);
    CPlan_Memory* standard = Folder(kStandardPath);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetCount(), 0);
    EXPECT_EQ(Folder("Instrument Files\\Terrestre\\Analog")->GetCount(), 1);
    EXPECT_NE(Folder("Instrument Files\\Satellite\\Digital"), nullptr);
    EXPECT_EQ(m_bench.m_sim.Keys().back(), 14);
}

TEST_F(Zk9ReadingTest, WithoutTheSerialNumberTheReadingGoesOn) {
    m_bench.m_sim.RemoveArea(7);
    // The result starts from the plan count, not from Connect, so a missing identity does not make
    // the reading fail. StoreIdentity is skipped, which leaves the serial number at 0.
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }), 1);
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0u);
    EXPECT_EQ(m_bench.m_model.m_bIdentificationRead, 0);
    EXPECT_EQ(Folder(kStandardPath)->GetCount(), 2);
    const std::string letters = m_bench.m_sim.Letters();
    EXPECT_EQ(letters.find_first_of("zy"), std::string::npos) << "no versions without the serial number";
}

TEST_F(Zk9ReadingTest, RefreshOnlySendsTheKeyAlone) {
    m_doc->m_Root.MakeDirectory("Instrument Files");
    CWaitCursorCounter cursor;
    // Mode 1 returns before the wait cursor is made and before the identity and the folders are
    // touched.
    EXPECT_TRUE(m_bench.m_model.ReadInstrumentFiles(1, m_doc.get()));
    EXPECT_EQ(cursor.Shows(), 0);
    EXPECT_EQ(m_bench.m_sim.Letters(), "n");
    EXPECT_EQ(m_bench.m_sim.Keys(), SimBytes{14});
    EXPECT_EQ(m_doc->m_nModelCode, 0) << "the document is left as it was";
}

TEST_F(Zk9ReadingTest, MasterListReadsAtMostFiftyPlans) {
    m_bench.m_sim.SetTableMemory(kPlanCount, {200});
    // With all 50 slots empty the reading stops at each header, so no channel block is fetched.
    for (int i = 0; i < 50; ++i) m_bench.m_sim.SetPlanMemory(static_cast<WORD>(kZk9ReadingBase + 800 * i), {0xFF});
    ASSERT_TRUE(m_bench.m_sim.Area(29) == kZk9ReadingBase);
    // Empty slots do not count as a failure: the list's own answer is ignored and the folder's
    // status stays clear.
    EXPECT_TRUE(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get())) << "the count was read";
    const std::string letters = m_bench.m_sim.Letters();
    // The count of 200 is cut to 50 slots, and 22 header bytes each make 1100 'e' commands.
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 'e'), 50 * 22) << "the header of each of the 50 slots";
    EXPECT_EQ(Folder(kStandardPath)->GetCount(), 0);
}

}  // namespace
