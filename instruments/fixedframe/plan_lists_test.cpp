// The plan lists: with no meter the plan database's packets make a memory-plan document that is
// saved under the name the (scripted) prompt gives and opens again; with a meter the simulated
// instrument's standard and memory plans are read in ascending order, the format flag chooses the
// record, the serial branch chooses its custom record by model, and a failed read ends the list
// with its message.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "channels/broadcast/channel_oem.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zw.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "instruments/fixedframe/cable_test_support.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/ui/win_app.h"
#include "testing/plan_database_double.h"
#include "testing/prompting_app.h"

namespace {

using namespace fftest;

// Gives each test its own directory under /tmp and removes it with its contents at the end of the
// scope. If the directory can't be made, m_folder stays empty and File returns the bare name.
class CTempFolder {
public:
    CTempFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = "/tmp/kavlo_planlists_XXXXXX";
        if (::mkdtemp(pattern.data())) m_folder = pattern;
    }
    ~CTempFolder() {
        // The overload with an error code reports a failed removal without throwing, which matters
        // inside a destructor.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string File(const char* name) const { return (m_folder / name).string(); }

private:
    std::filesystem::path m_folder;
};

// Selections of 200 entries, −1 but the plans given.
std::vector<int32_t> Selection(std::initializer_list<int32_t> plans) {
    // Entries are filled from the front in the order given: {120, 5, 3} sets entries 0 to 2 and
    // leaves the other 197 at −1. The index is not checked, so a list may hold 200 plans at most.
    std::vector<int32_t> selection(200, -1);
    size_t i = 0;
    for (int32_t plan : plans) selection[i++] = plan;
    return selection;
}

// Returns null when the path, with its parts split by backslashes, leads to no folder.
CPlan_Memory* PlanListsFolder(CPlan_Memory& root, const char* path) {
    CPlan_Memory* found = nullptr;
    return root.FindChild(path, found) ? found : nullptr;
}

// The plan database of the evidence: television plan 0 with no channel inside the limits, plan 2
// with two; manual plans 3 and 5, satellite plan 120, manual plan 4 without entries.
void FillDatabase(CRecordingPlanDatabase& database) {
    database.m_tvPlans[0] = {"OUTSIDE", {{"X01", 2000000000u, 0, 0}}};
    database.m_tvPlans[2] = {"EUROPE", {{"E21", 474000000u, 474000000u, 0x18}, {"E22", 482000000u, 482000000u, 0x19}}};
    // The remaining fields of the entry are zero. MANUAL3 gets two copies of it, which is where
    // its record count of 2 comes from.
    CRecordingPlanDatabase::ManualEntry entry = {};
    entry[0] = 3;
    database.m_manualPlans[3] = {"MANUAL3", {entry, entry}};
    database.m_manualPlans[4] = {"EMPTY", {}};
    database.m_manualPlans[5] = {"MANUAL5", {entry}};
    database.m_manualPlans[120] = {"ASTRA", {entry}, {255, 255, 255, 255}};
    // Plan 120 is stored among the manual plans and selected with them; its presence in this set
    // is what marks it as a satellite plan.
    database.m_satellitePlans.insert(120);
}

// Runs the plan reading against the database double and the scripted prompt. The members are
// shared by the runs of one test, so the recorded builds and the proposed names add up from one
// run to the next.
class PlanDatabaseTest : public ::testing::Test {
protected:
    // The body runs after all members are constructed, so the address of m_database may be handed
    // out here although it is declared after m_bench.
    PlanDatabaseTest() : m_bench(Link::Usb, AutomaticModel(28)) {
        m_bench.App().m_pPlanDatabase = &m_database;
        FillDatabase(m_database);
    }
    // Members are destroyed in reverse order, the database before the bench. Clearing the pointer
    // first keeps the application from holding the address of a destroyed database.
    ~PlanDatabaseTest() override { m_bench.App().m_pPlanDatabase = nullptr; }

    // Queues one prompt answer per call, so each run saves under its own path. Both selections are
    // kept in locals because ReadStandardPlans gets bare pointers into them.
    int Run(std::initializer_list<int32_t> tv, std::initializer_list<int32_t> manual, const std::string& path) {
        m_app.m_answers.push_back(path);
        const std::vector<int32_t> tvSelection = Selection(tv);
        const std::vector<int32_t> manualSelection = Selection(manual);
        return m_bench.Run([&] { return m_bench.X7().ReadStandardPlans(tvSelection.data(), manualSelection.data()); });
    }

    // The saved document, opened again.
    std::unique_ptr<CMemoryDoc> Open(const std::string& path) {
        auto document = std::make_unique<CMemoryDoc>();
        // The unique_ptr owns the document, so the document must not delete itself on closing.
        document->m_bAutoDelete = FALSE;
        // A fatal ASSERT_ can't be used in a function that returns a value, so a failed open is
        // recorded and the document is returned all the same.
        EXPECT_TRUE(document->OnOpenDocument(path.c_str())) << path;
        // Puts the application's flag back so that a second Open in the same test starts from the
        // same state.
        m_bench.App().m_bMemoryFileOpen = 0;
        return document;
    }

    FfBench m_bench;
    CRecordingPlanDatabase m_database;
    CPromptingApp m_app;
    CTempFolder m_folder;
};

// Selecting nothing is a valid run: the result is TRUE, the prompt still appears once with the
// model name as its proposal, and both folders are written without records.
TEST_F(PlanDatabaseTest, EmptySelectionsSaveTheTwoEmptyFolders) {
    const std::string path = m_folder.File("empty.mem");
    EXPECT_EQ(Run({}, {}, path), TRUE);

    EXPECT_EQ(m_app.m_proposed, std::vector<std::string>{m_bench.X7().m_strModelName.GetString()});
    EXPECT_TRUE(m_bench.Messages().empty());
    EXPECT_EQ(m_bench.X7().m_pProgress, nullptr);
    EXPECT_TRUE(m_bench.Sim().Log().Frames().empty()) << "no meter is asked";
    std::unique_ptr<CMemoryDoc> saved = Open(path);
    // The folders themselves must exist; the fatal checks stop the test before a null folder
    // reaches Records.
    ASSERT_NE(PlanListsFolder(saved->m_Root, "Instrument Files\\Ch.Plan"), nullptr);
    ASSERT_NE(PlanListsFolder(saved->m_Root, "Instrument Files\\Mem. Plan"), nullptr);
    EXPECT_TRUE(Records(PlanListsFolder(saved->m_Root, "Instrument Files\\Ch.Plan")).empty());
    EXPECT_TRUE(Records(PlanListsFolder(saved->m_Root, "Instrument Files\\Mem. Plan")).empty());
    EXPECT_EQ(saved->m_nModelCode, 28);
    EXPECT_EQ(saved->m_nExportModelCode, 28);
    EXPECT_EQ(saved->m_bFilled, 1);
}

// The selections are given out of order, {2, 0} and {120, 5, 3}, while the builds are expected in
// ascending order.
TEST_F(PlanDatabaseTest, PacketsBecomeRecordsNumberedByTheirPositions) {
    const std::string path = m_folder.File("plans.mem");
    EXPECT_EQ(Run({2, 0}, {120, 5, 3}, path), TRUE);

    // Plan 0 holds no channel inside the meter's limits: no record takes file number 0.
    using Build = CRecordingPlanDatabase::Build;
    // Each pair is a plan and its file number. Plan 0 uses up number 0 without leaving a record,
    // so plan 2 is built with 1 and appears as "EUROPE/1/Broadcast 2".
    EXPECT_EQ(m_database.m_tvBuilds, (std::vector<Build>{{0, 0}, {2, 1}}));
    // The manual plans 3 and 5 count from 0, but the satellite plan gets 25 and not 2. The visible
    // label is one higher than the file number, hence "Mem. Plan 26".
    EXPECT_EQ(m_database.m_manualBuilds, (std::vector<Build>{{3, 0}, {5, 1}, {120, 25}}));
    EXPECT_TRUE(m_bench.Messages().empty());

    std::unique_ptr<CMemoryDoc> saved = Open(path);
    CPlan_Memory* standard = PlanListsFolder(saved->m_Root, "Instrument Files\\Ch.Plan");
    CPlan_Memory* memory = PlanListsFolder(saved->m_Root, "Instrument Files\\Mem. Plan");
    EXPECT_EQ(Described(standard), std::vector<std::string>{"EUROPE/1/Broadcast 2"});
    EXPECT_EQ(Described(memory), (std::vector<std::string>{"MANUAL3/0/Mem. Plan 1", "MANUAL5/1/Mem. Plan 2",
                                                           "ASTRA/25/Mem. Plan 26"}));
    ASSERT_EQ(Records(standard).size(), 1u);
    auto* plan = dynamic_cast<CChannel_ter_std_new*>(Records(standard)[0]);
    ASSERT_NE(plan, nullptr) << "database packets carry the new format";
    EXPECT_EQ(plan->GetCount(), 2);
    std::vector<CCustomPlanRecord*> custom;
    // The cast gives null for a record of another class, so all three pointers are checked before
    // their first use.
    for (CProgram* record : Records(memory)) custom.push_back(dynamic_cast<CChannel_Custom_ZV32Y*>(record));
    ASSERT_EQ(custom.size(), 3u);
    for (CCustomPlanRecord* record : custom) ASSERT_NE(record, nullptr);
    EXPECT_EQ(custom[0]->GetCount(), 2);
    EXPECT_EQ(custom[0]->GetReadOnly(), 0);
    EXPECT_EQ(custom[2]->GetReadOnly(), 1) << "file numbers above 24 are read-only";
}

// Plan 4 lies between two filled plans, and plan 5 still gets number 1, not 2. This differs from
// television plan 0, whose number stays used although no record results.
TEST_F(PlanDatabaseTest, AManualPlanWithoutEntriesTakesNoFileNumber) {
    const std::string path = m_folder.File("skipped.mem");
    EXPECT_EQ(Run({}, {3, 4, 5}, path), TRUE);
    std::unique_ptr<CMemoryDoc> saved = Open(path);
    EXPECT_EQ(Described(PlanListsFolder(saved->m_Root, "Instrument Files\\Mem. Plan")),
              (std::vector<std::string>{"MANUAL3/0/Mem. Plan 1", "MANUAL5/1/Mem. Plan 2"}));
}

TEST_F(PlanDatabaseTest, ASecondRunOnTheSameObjectSavesTheSameRecords) {
    // Leftovers from earlier use of the object: neither 7 nor 9 is selected, so a list that was
    // not emptied first would show up as an extra build below.
    m_bench.X7().m_channelPlanList.Add(7);
    m_bench.X7().m_memoryPlanList.Add(9);
    const std::string first = m_folder.File("first.mem");
    const std::string second = m_folder.File("second.mem");
    EXPECT_EQ(Run({2}, {3}, first), TRUE);
    EXPECT_EQ(Run({2}, {3}, second), TRUE);

    using Build = CRecordingPlanDatabase::Build;
    // The double records the builds of both runs, so one pair per run is expected, each starting
    // again at number 0.
    EXPECT_EQ(m_database.m_tvBuilds, (std::vector<Build>{{2, 0}, {2, 0}})) << "only the plans selected";
    EXPECT_EQ(m_database.m_manualBuilds, (std::vector<Build>{{3, 0}, {3, 0}}));
    std::unique_ptr<CMemoryDoc> a = Open(first);
    std::unique_ptr<CMemoryDoc> b = Open(second);
    for (const char* folder : {"Instrument Files\\Ch.Plan", "Instrument Files\\Mem. Plan"}) {
        // The size is checked as well, because two empty folders would also compare equal.
        EXPECT_EQ(Described(PlanListsFolder(a->m_Root, folder)).size(), 1u) << folder;
        EXPECT_EQ(Described(PlanListsFolder(a->m_Root, folder)), Described(PlanListsFolder(b->m_Root, folder))) << folder;
    }
}

// Calls ReadStandardPlans directly, since the fixture's Run would queue an answer. With none
// queued the prompt is cancelled, which is no failure: the result stays TRUE and the progress
// pointer is cleared.
TEST_F(PlanDatabaseTest, ACancelledPromptSavesNothingAndStillClosesTheDocument) {
    const std::vector<int32_t> tv = Selection({2});
    const std::vector<int32_t> manual = Selection({});
    EXPECT_EQ(m_bench.Run([&] { return m_bench.X7().ReadStandardPlans(tv.data(), manual.data()); }), TRUE);
    EXPECT_EQ(m_app.m_proposed.size(), 1u);
    EXPECT_EQ(m_bench.X7().m_pProgress, nullptr);
}

// The cable meters add the "Customize" folder after the memory plans; its read is the result.
TEST(CablePlanDatabase, TheCustomizeFolderFollowsTheMemoryPlansAndItsReadDecides) {
    for (const int oemAnswer : {1, 0}) {
        FfBench bench(Link::Kelvo5, CableModel(46, oemAnswer));
        CRecordingPlanDatabase database;
        FillDatabase(database);
        bench.App().m_pPlanDatabase = &database;
        CPromptingApp app;
        CTempFolder folder;
        const std::string path = folder.File("cable.mem");
        app.m_answers.push_back(path);
        const std::vector<int32_t> tv = Selection({2});
        const std::vector<int32_t> manual = Selection({3});

        EXPECT_EQ(bench.Run([&] { return bench.X7().ReadStandardPlans(tv.data(), manual.data()); }), oemAnswer);

        // One call is expected in both passes, so the counter has to start from zero for each of
        // them.
        EXPECT_EQ(g_oem.calls, 1);
        auto document = std::make_unique<CMemoryDoc>();
        document->m_bAutoDelete = FALSE;
        ASSERT_TRUE(document->OnOpenDocument(path.c_str()));
        bench.App().m_bMemoryFileOpen = 0;
        ASSERT_EQ(document->m_Root.GetCount(), 3);
        EXPECT_EQ(Described(PlanListsFolder(document->m_Root, "Instrument Files\\Mem. Plan")).size(), 1u);
        // The customize folder is taken by position: index 2, after the channel and memory plan
        // folders.
        const std::vector<CProgram*> records = Records(document->m_Root.GetAt(2));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->GetName(), "Customize");
        EXPECT_NE(dynamic_cast<CChannel_Oem*>(records[0]), nullptr);
        // The database is declared after the bench and is destroyed first, so it is detached
        // before the pass ends.
        bench.App().m_pPlanDatabase = nullptr;
    }
}

// ---- Connected to the simulated meter ---------------------------------------------------------------

// A standard plan of `slots` positions: the classic image, or the new one with `n` extended
// blocks; `flagAt` receives 0x81 (0: nowhere).
SimBytes StdPlanImage(BYTE number, const char* name, size_t slots, size_t n, size_t flagAt) {
    SimBytes image(40 + 5 * slots + 10 * n, 0);
    image[0] = 1;
    image[1] = number;
    // The stored length leaves out 16 bytes and goes low byte first: 1050 − 16 = 1034 is 0x040A,
    // written as 0x0A, 0x04.
    const size_t counted = image.size() - 16;
    image[2] = static_cast<BYTE>(counted);
    image[3] = static_cast<BYTE>(counted >> 8);
    // The name is copied without its terminator. It has to fit into bytes 4 to 14, as byte 15 is
    // overwritten next.
    std::copy(name, name + std::strlen(name), image.begin() + 4);
    image[15] = 0x37;
    image[33] = static_cast<BYTE>(n);
    if (flagAt != 0) image[flagAt] = 0x81;
    return image;
}

// One model with its number of plan positions, which sets both the image size and the offset of
// the format flag.
struct FormatCase {
    int model;
    size_t slots;
};

// googletest finds this through the argument's namespace and prints the model in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << "model " << c.model; }

class FormatFlagTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFlagTest, Bit7AfterTheLabelsSelectsTheNewFormat) {
    const FormatCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    bench.App().m_bConnected = 1;
    // Gives 640 for 200 slots and 490 for 150.
    const size_t flagAt = 40 + 3 * c.slots;
    // The other model size's flag offset: a byte that must not count.
    const size_t otherAt = c.slots == 200 ? 490 : 640;
    // Plan 4 is stored before plan 2 so that the order found differs from the ascending reading
    // order. The old plan carries 0x81 at the other size's offset, so a reader using a fixed
    // offset would choose the wrong record.
    bench.Sim().Items().Put({1, 4}, StdPlanImage(4, "NEWPLAN", c.slots, 1, flagAt));
    bench.Sim().Items().Put({1, 2}, StdPlanImage(2, "OLDPLAN", c.slots, 0, otherAt));
    // The directory has to be read first: it supplies the plan numbers that the list read then
    // goes through.
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddMemPlanStdDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMasterList(&read->info); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    const std::vector<CProgram*> records = Records(read->info.m_pNode);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->GetName(), "OLDPLAN");
    EXPECT_NE(dynamic_cast<CChannel_ter_std*>(records[0]), nullptr);
    EXPECT_EQ(records[1]->GetName(), "NEWPLAN");
    EXPECT_NE(dynamic_cast<CChannel_ter_std_new*>(records[1]), nullptr);
    EXPECT_EQ(records[1]->GetPropriety()->GetText(), "Broadcast 5");
    EXPECT_EQ(records[1]->GetPropriety()->GetFileNumber(), 4);
    EXPECT_EQ(SimHex(bench.X7().m_channelPlanList.vec()), "04 02") << "the order found is put back";
}

const FormatCase kFormatCases[] = {{28, 200}, {18, 150}, {57, 150}, {61, 150}, {74, 200}, {52, 200}};
// Test names may hold only letters, digits and underscores and must be unique, so a model can
// appear just once in the table.
INSTANTIATE_TEST_SUITE_P(Models, FormatFlagTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// Plan 100 marks the limit itself and is left out like 150; only plan 5 is requested, hence the
// single read frame. The directory list still holds all three in the order found, in hexadecimal:
// 96, 05, 64.
TEST(ConnectedLists, MemoryPlansFrom100OnAreNotRead) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({2, 150}, FfPlanImage(2, 150, "P150", 0, {}));
    bench.Sim().Items().Put({2, 5}, FfPlanImage(2, 5, "P5", 1, {SimBytes{3}}));
    bench.Sim().Items().Put({2, 100}, FfPlanImage(2, 100, "P100", 0, {}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddCustomInfoDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadCustomList(&read->info); }), TRUE);

    EXPECT_EQ(FramesOf(bench.Sim(), '|').size(), 1u);
    EXPECT_EQ(SimHex(bench.Sim().ReadFlags()), "00");
    EXPECT_EQ(Described(read->info.m_pNode), std::vector<std::string>{"P5/5/Mem. Plan 6"});
    auto* record = dynamic_cast<CChannel_Custom_ZV32Y*>(Records(read->info.m_pNode)[0]);
    ASSERT_NE(record, nullptr);
    // Number 5 is not above 24, the read-only limit in the database test; this image was put with
    // 1 where the others have 0.
    EXPECT_EQ(record->GetReadOnly(), 1);
    EXPECT_EQ(record->GetCount(), 1);
    EXPECT_EQ(SimHex(bench.X7().m_memoryPlanList.vec()), "96 05 64");
}

// Item (category, number) read requests are answered with a wrong acknowledgement.
void RefuseReadsOf(CSimFixedFrame& sim, BYTE category, BYTE number) {
    sim.WrongAckFor([=](const SimBytes& frame) { return frame[1] == '|' && frame[2] == category && frame[3] == number; },
                    1000);
}

// The reading order is 1, 3, 5. Plan 1 keeps its record, plan 3 fails without leaving one, and
// plan 5 is never requested.
TEST(ConnectedLists, AFailedStandardPlanEndsTheListWithoutARecord) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.App().m_bConnected = 1;
    for (BYTE n : {5, 3, 1}) bench.Sim().Items().Put({1, n}, StdPlanImage(n, "PLAN", 200, 0, 0));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    // Set only after the directory has been read, so the failure falls on the plan itself.
    RefuseReadsOf(bench.Sim(), 1, 3);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddMemPlanStdDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMasterList(&read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    EXPECT_EQ(Described(read->info.m_pNode), std::vector<std::string>{"PLAN/1/Broadcast 2"});
    for (const SimBytes& frame : FramesOf(bench.Sim(), '|')) EXPECT_NE(frame[3], 5) << "plan 5 is not read";
    // The order found is restored after a failure too, while the directory pairs are emptied.
    EXPECT_EQ(SimHex(bench.X7().m_channelPlanList.vec()), "05 03 01");
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
}

// Unlike a standard plan, a memory plan that fails keeps its record. Plan 3 then has no entries
// and shows its label "Mem. Plan 4" in place of a name.
TEST(ConnectedLists, AFailedMemoryPlanLeavesAnEmptyRecord) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    bench.App().m_bConnected = 1;
    for (BYTE n : {1, 3, 6}) bench.Sim().Items().Put({2, n}, FfPlanImage(2, n, "PLAN", 0, {SimBytes{1}}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    RefuseReadsOf(bench.Sim(), 2, 3);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddCustomInfoDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadCustomList(&read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    EXPECT_EQ(Described(read->info.m_pNode), (std::vector<std::string>{"PLAN/1/Mem. Plan 2", "Mem. Plan 4/3/Mem. Plan 4"}));
    const std::vector<CProgram*> records = Records(read->info.m_pNode);
    ASSERT_NE(dynamic_cast<CChannel_Custom_K7*>(records[1]), nullptr);
    EXPECT_EQ(records[1]->GetCount(), 0);
    for (const SimBytes& frame : FramesOf(bench.Sim(), '|')) EXPECT_NE(frame[3], 6) << "plan 6 is not read";
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
}

// Pairs a model with the text RecordClass must return for the record it gets.
struct RecordCase {
    int model;
    const char* record;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << "model " << c.model; }

class CustomRecordTest : public ::testing::TestWithParam<RecordCase> {};

// The first cast that succeeds decides, so a class derived from another one in this chain has to
// be tested before its base. "other" makes an unexpected class readable in the failure message.
const char* RecordClass(CProgram* record) {
    if (dynamic_cast<CChannel_Custom_ZV32Y*>(record)) return "ZV32Y";
    if (dynamic_cast<CChannel_Custom_ZXW*>(record)) return "ZXW";
    if (dynamic_cast<CChannel_Custom_ZX*>(record)) return "ZX";
    if (dynamic_cast<CChannel_Custom_ZW*>(record)) return "ZW";
    if (dynamic_cast<CChannel_Custom_K7*>(record)) return "K7";
    return "other";
}

// Every model gets the same image with two entries, so the record class depends on the model
// alone; the count and the reference name must be the same for each.
TEST_P(CustomRecordTest, TheModelLineChoosesTheRecord) {
    const RecordCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({2, 2}, FfPlanImage(2, 2, "LIST", 0, {SimBytes{1}, SimBytes{2}}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddCustomInfoDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadCustomList(&read->info); }), TRUE);

    const std::vector<CProgram*> records = Records(read->info.m_pNode);
    ASSERT_EQ(records.size(), 1u);
    // Both sides are character pointers, so the text is compared and not the addresses.
    EXPECT_STREQ(RecordClass(records[0]), c.record);
    EXPECT_EQ(records[0]->GetCount(), 2);
    auto* custom = dynamic_cast<CCustomPlanRecord*>(records[0]);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetReferenceName(), "Instrument Files\\Mem. Plan");
}

// Models on different links can share a record: 18 and 57 both expect ZX, 22 and 74 both K7. Each
// class RecordClass can name occurs at least twice.
const RecordCase kRecordCases[] = {
    {18, "ZX"}, {26, "ZX"},  {19, "ZW"},    {23, "ZW"}, {20, "ZXW"}, {45, "ZXW"},   {22, "K7"},
    {30, "K7"}, {39, "K7"},  {28, "ZV32Y"}, {34, "ZV32Y"}, {57, "ZX"}, {61, "ZX"}, {74, "K7"},
    {56, "K7"}, {52, "ZV32Y"}, {60, "ZV32Y"},
};
INSTANTIATE_TEST_SUITE_P(Models, CustomRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

}  // namespace
