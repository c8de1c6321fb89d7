// The whole memory of the simulated meter: into a memory-plan document (items numbered above a
// line's limits left unshown on the meter, the line's folders, the identity carried), the refresh
// of a loaded tree, IsMemoryUnchanged, the file manager's trees (plans and loggers, loggers only),
// and the document written back: only what it could show is erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/custom_plan.h"
#include "instruments/fixedframe/cable_test_support.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"

namespace {

using namespace fftest;

// A standard plan of 200 positions: classic, or new format with one extended block.
SimBytes StdPlan(BYTE number, const char* name, bool newFormat) {
    // 200 positions give 40 + 5 * 200 = 1040 bytes, and the extended block brings a new-format
    // image to 1050. The tests rely on the exact layout, so the header offsets below and this size
    // must change together.
    constexpr size_t kSlots = 200;
    SimBytes image(40 + 5 * kSlots + (newFormat ? 10 : 0), 0);
    image[0] = 1;
    image[1] = number;
    // The count leaves out 16 bytes and is stored low byte first: 1040 - 16 = 1024 gives 00 04,
    // and 1050 - 16 = 1034 gives 0A 04.
    const size_t counted = image.size() - 16;
    image[2] = static_cast<BYTE>(counted);
    image[3] = static_cast<BYTE>(counted >> 8);
    // The name starts at byte 4 with no terminator of its own; the zero fill ends it. It may take
    // at most 11 characters, since byte 15 is overwritten right after.
    std::memcpy(image.data() + 4, name, std::strlen(name));
    image[15] = 0x37;
    // A new-format image differs in three ways: the 10 extra bytes, a 1 in byte 33, and 0x81 at
    // byte 40 + 3 * 200 = 640. The classic image keeps zeros in both places.
    if (newFormat) {
        image[33] = 1;
        image[40 + 3 * kSlots] = 0x81;
    }
    return image;
}

// Category 11 with a one-byte body is enough here: the tests look at an autoscan's number and
// category, not at its content.
SimBytes Autoscan(BYTE number) { return FfPlanImage(11, number, "SCAN", 0, {SimBytes{1}}); }

// The name is given relative to "Instrument Files". The result is null when the folder is absent,
// and it points into the tree, so root must outlive it.
CPlan_Memory* MemoryReadFolder(CPlan_Memory& root, const char* name) {
    CPlan_Memory* found = nullptr;
    return root.FindChild(CString("Instrument Files\\") + name, found) ? found : nullptr;
}

// Names come back in the order the tree holds them, so a comparison checks the order of the
// folders as well as their presence.
std::vector<std::string> MemoryReadFolderNames(CPlan_Memory& root) {
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < root.GetCount(); ++i) names.push_back(root.GetAt(i)->GetName().GetString());
    return names;
}

// This takes the text of each record's properties, not its name: item 0 of category 2, named MEM0,
// reads as "Mem. Plan 1". The texts count from 1 while item numbers count from 0. The folder must
// hold records that have properties, as nothing is checked for null.
std::vector<std::string> Texts(CPlan_Memory* folder) {
    std::vector<std::string> texts;
    for (CProgram* record : Records(folder)) texts.push_back(record->GetPropriety()->GetText().GetString());
    return texts;
}

// "category.number" of every erase.
std::vector<std::string> MemoryReadErased(CSimFixedFrame& sim) {
    // In a logged frame, byte 1 is the command and bytes 2 and 3 are the category and number. The
    // list keeps the order of sending, so an erase of {2, 0} appears as "2.0".
    std::vector<std::string> erased;
    for (const SimBytes& frame : FramesOf(sim, '}'))
        erased.push_back(std::to_string(frame[2]) + "." + std::to_string(frame[3]));
    return erased;
}

// The unique_ptr must be the only owner. With auto-delete left on, an MFC document that gets
// closed deletes itself, and the pointer would then free it a second time.
std::unique_ptr<CMemoryDoc> MemoryReadNewDocument() {
    auto doc = std::make_unique<CMemoryDoc>();
    doc->m_bAutoDelete = FALSE;
    return doc;
}

// Each category gets at least one item to show. Standard plan 120 and memory plan 150 must be left
// out of the document without being erased, while autoscan 69 still falls within this model's
// limits.
TEST(ReadInstrumentFiles, Model34LeavesItemsAboveItsLimitsOnTheMeterAndReadsItsThreeFolders) {
    CBenchOptions options = AutomaticModel(34);
    options.identity.serialNumber = 654321;
    // The version word packs both parts in decimal: 412 is expected below as major 4 and minor 12.
    options.identity.versionWord = 412;
    FfBench bench(Link::Usb, options);
    bench.App().m_bConnected = 1;
    // This refers to the simulator's live store, so a Get after the read shows whether the read
    // removed the item.
    CSimItemStore& items = bench.Sim().Items();
    items.Put({1, 0}, StdPlan(0, "CLASSIC", false));
    items.Put({1, 1}, StdPlan(1, "NEWFMT", true));
    items.Put({1, 120}, StdPlan(120, "HIGH", false));
    items.Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
    items.Put({2, 150}, FfPlanImage(2, 150, "MEM150", 0, {SimBytes{1}}));
    items.Put({11, 0}, Autoscan(0));
    items.Put({11, 69}, Autoscan(69));
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_TRUE(MemoryReadErased(bench.Sim()).empty()) << "a read erases nothing";
    EXPECT_TRUE(items.Get({1, 120})) << "kept on the meter";
    const std::string frames = FramesText(bench.Sim());
    // An item read goes out as 72 7C, category, number. 120 is 0x78, so this text would appear if
    // the standard plan had been requested.
    EXPECT_EQ(frames.find("72 7C 01 78"), std::string::npos) << "120 is not read";
    // Frames are joined with " | ", so the text after the last separator is the last frame.
    // Skipping 3 characters steps over the separator itself.
    EXPECT_EQ(frames.substr(frames.rfind(" | ") + 3), "key") << "key 14 is the last frame";

    EXPECT_EQ(MemoryReadFolderNames(doc->m_Root), (std::vector<std::string>{"Ch.Plan", "Mem. Plan", "Autoscan"}));
    const std::vector<CProgram*> plans = Records(MemoryReadFolder(doc->m_Root, "Ch.Plan"));
    ASSERT_EQ(plans.size(), 2u);
    // The tree must pick the class from the image's format. The classic plan is also checked
    // against the new-format class, because a cast to the standard class alone would not rule that
    // out.
    EXPECT_NE(dynamic_cast<CChannel_ter_std*>(plans[0]), nullptr);
    EXPECT_EQ(dynamic_cast<CChannel_ter_std_new*>(plans[0]), nullptr);
    EXPECT_NE(dynamic_cast<CChannel_ter_std_new*>(plans[1]), nullptr);
    EXPECT_EQ(Texts(MemoryReadFolder(doc->m_Root, "Mem. Plan")), std::vector<std::string>{"Mem. Plan 1"}) << "150 stays unread";
    EXPECT_TRUE(bench.Sim().Items().Get({2, 150})) << "kept on the meter";
    EXPECT_EQ(Texts(MemoryReadFolder(doc->m_Root, "Autoscan")), (std::vector<std::string>{"Autoscan 1", "Autoscan 70"}));
    EXPECT_EQ(doc->m_strModelName, bench.X7().m_strModelName);
    EXPECT_EQ(doc->m_dwSerialNumber, 654321u);
    EXPECT_EQ(doc->m_byFirmwareMajor, 4);
    EXPECT_EQ(doc->m_byFirmwareMinor, 12);
    EXPECT_EQ(doc->m_nModelCode, 34);
    // The identity read from the meter has to reach both the document and the application object,
    // so the serial number is checked in each.
    EXPECT_EQ(bench.App().m_nSerialNumber, 654321u);
    // The progress pointer must be cleared when the read ends, so that later work on the same
    // instrument object finds no leftover one.
    EXPECT_EQ(bench.X7().m_pProgress, nullptr);
}

// Passing 1 instead of 0 asks for a refresh of what is already loaded. The folder is made first to
// stand for a loaded tree; the call must then succeed without a single frame and still set the
// title to the model name.
TEST(ReadInstrumentFiles, RefreshOnlySendsNothing) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();
    doc->m_Root.MakeDirectory("Instrument Files");
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadInstrumentFiles(1, doc.get()); }), TRUE);
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
    EXPECT_EQ(doc->GetTitle(), bench.X7().m_strModelName);
}

struct KeepCase {
    int model;
    // True reads into a bare tree with ReadPlansAndLoggers, false into a document with
    // ReadInstrumentFiles.
    bool plansAndLoggers;
    // Drives both expectations of the test: one erase frame and the item gone, or no erase frame
    // and the item still held. Every row below expects the item to be kept.
    bool erases;
};

// GoogleTest finds this overload by argument lookup and uses it to name the case in failure
// messages instead of dumping the struct's bytes.
void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << "model " << c.model << (c.plansAndLoggers ? " tree" : " document");
}

class MemoryPlan150Test : public ::testing::TestWithParam<KeepCase> {};

// Plan 150 is never shown; no read erases it, whatever the line's limits.
TEST_P(MemoryPlan150Test, AReadKeepsIt) {
    const KeepCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({2, 150}, FfPlanImage(2, 150, "MEM150", 0, {SimBytes{1}}));
    if (c.plansAndLoggers) {
        CPlan_Memory root;
        bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); });
    } else {
        std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();
        bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); });
    }
    // The frames sent and the store are checked separately: the first shows whether an erase was
    // requested, the second whether the item survived.
    EXPECT_EQ(MemoryReadErased(bench.Sim()).size(), c.erases ? 1u : 0u);
    EXPECT_EQ(bench.Sim().Items().Get({2, 150}).has_value(), !c.erases);
}

const KeepCase kKeepCases[] = {
    {19, false, false}, {22, false, false}, {20, false, false}, {28, false, false}, {52, false, false},
    {19, true, false},
};
// GoogleTest requires unique names within a suite. Model 19 appears twice, so the Tree or Document
// ending is what keeps its two cases apart.
INSTANTIATE_TEST_SUITE_P(Lines, MemoryPlan150Test, ::testing::ValuesIn(kKeepCases), [](const auto& info) {
    return "Model" + std::to_string(info.param.model) + (info.param.plansAndLoggers ? "Tree" : "Document");
});

// The first read sets the directory that later calls compare against. A call that finds a
// difference also makes the new directory the reference, so the steps depend on one another and
// cannot be reordered.
TEST(IsMemoryUnchanged, ComparesTheDirectoryWithTheLastOne) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({2, 1}, FfPlanImage(2, 1, "A", 0, {SimBytes{1}}));
    bench.Sim().Items().Put({2, 2}, FfPlanImage(2, 2, "B", 0, {SimBytes{1}}));
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();
    bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); });
    EXPECT_TRUE(bench.Run([&] { return bench.X7().IsMemoryUnchanged(); }));

    bench.Sim().Items().Put({3, 0}, FfLoggerImage(0, SimBytes(24, 0)));
    EXPECT_FALSE(bench.Run([&] { return bench.X7().IsMemoryUnchanged(); })) << "an item added";
    EXPECT_TRUE(bench.Run([&] { return bench.X7().IsMemoryUnchanged(); })) << "the new read is in force";

    // Renumbered: the same count, another pair.
    bench.Sim().Items().Erase({2, 2});
    // Two items become two other items, {2, 1} and {2, 3}. A comparison of counts alone would miss
    // this; the category and number pairs have to be compared.
    bench.Sim().Items().Put({2, 3}, FfPlanImage(2, 3, "B", 0, {SimBytes{1}}));
    EXPECT_FALSE(bench.Run([&] { return bench.X7().IsMemoryUnchanged(); })) << "an item renumbered";

    // 1000 silenced answers are meant to outlast any retries. A directory that cannot be read must
    // count as changed, never as unchanged.
    bench.Sim().SilenceNext(1000);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().IsMemoryUnchanged(); })) << "a silent meter";
}

// ---- The file manager's trees ---------------------------------------------------------------------

struct AutoscanCase {
    int model;
    std::vector<std::string> texts;
};

void PrintTo(const AutoscanCase& c, std::ostream* os) { *os << "model " << c.model; }

class AutoscanListTest : public ::testing::TestWithParam<AutoscanCase> {};

// The same three autoscans are put on each model. Item 12 lies above the limit of models 19 and 20
// but within that of model 22, where it appears as "Autoscan 13".
TEST_P(AutoscanListTest, ItemsBelowTheLinesLimitAreRead) {
    const AutoscanCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    bench.App().m_bConnected = 1;
    // The numbers are stored out of order on purpose, so that the sorted folder and the unsorted
    // list checked at the end can be told apart.
    for (BYTE n : {2, 12, 0}) bench.Sim().Items().Put({11, n}, Autoscan(n));
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);

    EXPECT_EQ(MemoryReadFolderNames(root), (std::vector<std::string>{"Ch.Plan", "Mem. Plan", "Autoscan", "Logger"}));
    EXPECT_EQ(Texts(MemoryReadFolder(root, "Autoscan")), c.texts);
    for (CProgram* record : Records(MemoryReadFolder(root, "Autoscan"))) {
        auto* custom = dynamic_cast<CCustomPlanRecord*>(record);
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->GetCategory(), 11);
    }
    // The instrument's own list keeps the meter's order and all three numbers, 2, 12 and 0, even
    // on models whose folder leaves 12 out. Only the folder is sorted and limited.
    EXPECT_EQ(SimHex(bench.X7().m_autoscanList.vec()), "02 0C 00");
}

const AutoscanCase kAutoscanCases[] = {
    {19, {"Autoscan 1", "Autoscan 3"}},
    {20, {"Autoscan 1", "Autoscan 3"}},
    {22, {"Autoscan 1", "Autoscan 3", "Autoscan 13"}},
};
INSTANTIATE_TEST_SUITE_P(Lines, AutoscanListTest, ::testing::ValuesIn(kAutoscanCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// An error in one category stops the whole read. The Mem. Plan folder already exists when its item
// fails, but Autoscan and Logger are never added, although an autoscan is waiting on the meter.
TEST(PlansAndLoggers, AFailedMemoryPlanEndsTheTree) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({2, 1}, FfPlanImage(2, 1, "A", 0, {SimBytes{1}}));
    bench.Sim().Items().Put({11, 0}, Autoscan(0));
    // Only item reads ('|', 0x7C) of category 2 get the wrong acknowledgement, so the standard
    // plans before them still pass. The count of 1000 keeps retries from getting through.
    bench.Sim().WrongAckFor([](const SimBytes& frame) { return frame[1] == '|' && frame[2] == 2; }, 1000);
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), FALSE);

    EXPECT_EQ(MemoryReadFolderNames(root), (std::vector<std::string>{"Ch.Plan", "Mem. Plan"}));
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
}

struct SpectrumCase {
    int model;
    bool spectra;
};

class SpectrumFolderTest : public ::testing::TestWithParam<SpectrumCase> {};

// No item is put on the meter, so the folders must appear even when empty. Spectrum comes last,
// and model 28 is the counter-example without it.
TEST_P(SpectrumFolderTest, OnlyModels47And50ShowTheirSpectra) {
    FfBench bench(Link::Usb, AutomaticModel(GetParam().model));
    bench.App().m_bConnected = 1;
    CPlan_Memory root;
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);
    std::vector<std::string> expected = {"Ch.Plan", "Mem. Plan", "Autoscan", "Logger"};
    if (GetParam().spectra) expected.push_back("Spectrum");
    EXPECT_EQ(MemoryReadFolderNames(root), expected);
}

INSTANTIATE_TEST_SUITE_P(Models, SpectrumFolderTest,
                         ::testing::Values(SpectrumCase{47, true}, SpectrumCase{50, true}, SpectrumCase{28, false}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// This line gets neither a Ch.Plan nor an Autoscan folder, and its read must send no 'n' frame at
// all.
TEST(PlansAndLoggers, TheX7LineReadsMemoryPlansAndLoggers) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    bench.App().m_bConnected = 1;
    CPlan_Memory root;
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);
    EXPECT_EQ(MemoryReadFolderNames(root), (std::vector<std::string>{"Mem. Plan", "Logger"}));
    EXPECT_EQ(Count(bench.Sim(), 'n'), 0u) << "no key";
}

// The memory plan is there to show that this narrower read ignores other categories. Logger 100 is
// neither shown nor erased, which leaves the Logger folder present but empty.
TEST(ReadLoggers, LeavesLogger100UnshownOnTheMeterAndShowsTheLoggerFolderAlone) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    bench.App().m_bConnected = 1;
    bench.Sim().Items().Put({3, 100}, FfLoggerImage(100, SimBytes(24, 0)));
    bench.Sim().Items().Put({2, 1}, FfPlanImage(2, 1, "A", 0, {SimBytes{1}}));
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLoggers(&root); }), TRUE);

    EXPECT_TRUE(MemoryReadErased(bench.Sim()).empty());
    EXPECT_TRUE(bench.Sim().Items().Get({3, 100}));
    EXPECT_EQ(MemoryReadFolderNames(root), std::vector<std::string>{"Logger"});
    EXPECT_TRUE(Records(MemoryReadFolder(root, "Logger")).empty());
}

// ---- Read, then written back as Write Mem does ----

// Every item the meter holds, as "category.number".
std::vector<std::string> Held(CSimFixedFrame& sim, const std::vector<CSimItemKey>& keys) {
    // The result follows the order of the given keys, and keys the meter no longer holds are
    // skipped. Callers that pass the store's own list sort the result before comparing.
    std::vector<std::string> held;
    for (const CSimItemKey& key : keys)
        if (sim.Items().Get(key)) held.push_back(std::to_string(key.category) + "." + std::to_string(key.number));
    return held;
}

struct RoundTripCase {
    int model;
    bool removeMemPlan0;  // the user took memory plan 1 (item 0) out of the document
};

class ReadThenWriteTest : public ::testing::TestWithParam<RoundTripCase> {};

// Standard plan 99, a number past the 99 plans (0 to 98) the meter keeps, is shown all the same,
// outside the folder's positions, and stays; 120, memory plan 150 and autoscan 80 are never shown
// and stay; only a shown item the document no longer holds goes.
TEST_P(ReadThenWriteTest, TheWriteErasesOnlyWhatTheReadShowed) {
    const RoundTripCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    bench.App().m_bConnected = 1;
    CSimItemStore& items = bench.Sim().Items();
    items.Put({1, 3}, StdPlan(3, "THREE", false));
    items.Put({1, 99}, StdPlan(99, "LAST", false));
    items.Put({1, 120}, StdPlan(120, "HIGH", false));
    items.Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
    items.Put({2, 5}, FfPlanImage(2, 5, "MEM5", 0, {SimBytes{2}}));
    items.Put({2, 150}, FfPlanImage(2, 150, "MEM150", 0, {SimBytes{1}}));
    items.Put({11, 0}, Autoscan(0));
    items.Put({11, 80}, Autoscan(80));
    const std::vector<CSimItemKey> keys = {{1, 3}, {1, 99}, {1, 120}, {2, 0}, {2, 5}, {2, 150}, {11, 0}, {11, 80}};
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();

    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); }), TRUE);
    // The texts count from 1, so items 3 and 99 read as 4 and 100. Item 120 is missing here, and
    // the write below must not take that for a removal by the user.
    EXPECT_EQ(Texts(MemoryReadFolder(doc->m_Root, "Ch.Plan")), (std::vector<std::string>{"Broadcast 4", "Broadcast 100"}));
    if (c.removeMemPlan0) {
        CPlan_Memory* plans = MemoryReadFolder(doc->m_Root, "Mem. Plan");
        ASSERT_NE(plans, nullptr);
        // With exactly two plans shown, entry 0 is item 0 and entry 1 is item 5. The check guards
        // the removal below, which picks its victim by index.
        ASSERT_EQ(plans->GetCount(), 2);
        ASSERT_TRUE(doc->m_Root.RemoveLink(CString("Instrument Files\\Mem. Plan\\") + plans->GetAt(0)->GetName()));
        // The positions are rebuilt after the link is gone, so that the write works from the plans
        // that remain rather than from a table that still counts the removed one.
        plans->RebuildPositions();
    }

    // "Download" here goes towards the meter: the write starts at the root and covers every folder
    // the read filled. Success is 1.
    EXPECT_EQ(bench.Run([&] { return doc->m_Root.DownloadDirectory(0); }), 1);

    std::vector<std::string> expected = {"1.3", "1.99", "1.120", "2.0", "2.5", "2.150", "11.0", "11.80"};
    // Index 3 is "2.0", after the three standard plans. Inserting a key before it in the list
    // means moving this offset too.
    if (c.removeMemPlan0) expected.erase(expected.begin() + 3);
    EXPECT_EQ(Held(bench.Sim(), keys), expected);
    // The log covers the read and the write together. "2.150" is also absent from the document,
    // yet must not be listed: an item the read never showed is not one the user removed.
    EXPECT_EQ(MemoryReadErased(bench.Sim()), c.removeMemPlan0 ? std::vector<std::string>{"2.0"} : std::vector<std::string>{});
}

// The cable meter keeps 99 standard plans, numbered 0 to 98. Its last is shown as plan 99 in the
// folder's last position, where the programme lists find the standard plans, and a write puts
// it back under its number.
TEST(ReadThenWriteCable, TheLastStandardPlanIsShownUnderItsNumberAndWrittenBack) {
    FfBench bench(Link::Kelvo5, CableModel(48));
    bench.App().m_bConnected = 1;
    CSimItemStore& items = bench.Sim().Items();
    items.Put({1, 0}, StdPlan(0, "FIRST", false));
    items.Put({1, 98}, StdPlan(98, "LAST", false));
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();

    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); }), TRUE);
    // A dynamic_cast of null gives null, so the one assertion below covers both a missing folder
    // and a folder of another type.
    auto* plans = dynamic_cast<CDirectory*>(MemoryReadFolder(doc->m_Root, "Ch.Plan"));
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(Texts(plans), (std::vector<std::string>{"Broadcast 1", "Broadcast 99"}));
    ASSERT_EQ(plans->GetPositionCount(), 99);
    // GetAtPosition counts every position, empty ones included, so item 98 sits at position 98.
    // GetOccupied, used below, counts only the filled ones: index 0 is item 0 and index 1 is
    // already item 98.
    CProgram* last = plans->GetAtPosition(98);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetName().Trim(), CString("LAST"));
    CProgram* second = nullptr;
    ASSERT_TRUE(plans->GetOccupied(1, second));
    EXPECT_EQ(second, last) << "the second plan the programme lists offer";

    // The write rewrites the plans: the meter holds them again only if the write sent them.
    items.Clear();
    // Only the plan folder is written, not the whole tree, so the store should afterwards hold
    // these two standard plans and nothing else.
    EXPECT_EQ(bench.Run([&] { return plans->DownloadDirectory(0); }), 1);

    std::vector<std::string> held = Held(bench.Sim(), items.List());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"1.0", "1.98"}));
    // The type spelled out on the first pair fixes the type of the list; the second pair converts
    // to it.
    for (const auto& [number, name] : {std::pair<BYTE, std::string>{0, "FIRST"}, {98, "LAST"}}) {
        const std::optional<SimBytes> image = items.Get({1, number});
        ASSERT_TRUE(image.has_value());
        // The longest name used ends at byte 9, so 12 bytes are enough for the reads that follow
        // to stay inside the image.
        ASSERT_GE(image->size(), 12u);
        EXPECT_EQ((*image)[1], number);
        EXPECT_EQ(std::string(image->begin() + 4, image->begin() + 4 + static_cast<std::ptrdiff_t>(name.size())), name);
    }
}

// Models 46 and 48 take an answer's 0x11 as its end at once; model 39 waits 200 ms after each
// for more. A read of the meter and its write-back take the same frames on all three, and on the
// virtual clock they differ by those pauses alone: item reads (0x7C) announce their length and
// never wait, every other answer ends at a 0x11.
struct CableRun {
    uint64_t readMs = 0;
    uint64_t writeMs = 0;
    // Entry i belongs to entry i of frameTimes, as both are taken from the same log.
    std::vector<BYTE> commands;  // of the frames, in order
    std::vector<uint64_t> frameTimes;
};

// Performs one full read and write-back on a fresh bench, so that runs of different models start
// from the same state and can be compared frame by frame.
CableRun ReadAndWriteBack(int model) {
    FfBench bench(Link::Kelvo5, CableModel(model));
    bench.App().m_bConnected = 1;
    CSimItemStore& items = bench.Sim().Items();
    items.Put({1, 0}, StdPlan(0, "FIRST", false));
    items.Put({1, 7}, StdPlan(7, "SEVENTH", false));
    std::unique_ptr<CMemoryDoc> doc = MemoryReadNewDocument();
    CableRun run;
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, doc.get()); }), TRUE);
    run.readMs = bench.EndedAt();
    auto* plans = dynamic_cast<CDirectory*>(MemoryReadFolder(doc->m_Root, "Ch.Plan"));
    if (plans == nullptr) {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. The failure is recorded by hand, and the run goes back with no commands, which the
        // caller's checks also reject.
        ADD_FAILURE() << "model " << model << ": no plans read";
        return run;
    }
    items.Clear();
    EXPECT_EQ(bench.Run([&] { return plans->DownloadDirectory(0); }), 1);
    // EndedAt is a point on the bench's clock, not a duration, so the write's share is what was
    // added since the end of the read.
    run.writeMs = bench.EndedAt() - run.readMs;
    std::vector<std::string> held = Held(bench.Sim(), items.List());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"1.0", "1.7"})) << "model " << model;
    for (const SimBytes& frame : bench.Sim().Log().Frames()) run.commands.push_back(frame[1]);
    run.frameTimes = bench.Sim().Log().FrameTimes();
    return run;
}

class CableAnswerEndTest : public ::testing::TestWithParam<int> {};

TEST_P(CableAnswerEndTest, ReadAndWriteWaitNoPauseAfterAnAnswer) {
    const CableRun pausing = ReadAndWriteBack(39);
    const CableRun run = ReadAndWriteBack(GetParam());
    // Frame times are compared by index, which makes sense only if both runs sent the same
    // commands in the same order. The check for an empty run below keeps the loop from passing
    // without comparing anything.
    ASSERT_EQ(run.commands, pausing.commands);
    ASSERT_FALSE(run.commands.empty());
    // Sums the pauses between frames only. The answer to the last frame has no frame after it, so
    // the final check adds its 200 ms separately.
    uint64_t pauses = 0;
    for (size_t i = 1; i < run.commands.size(); ++i) {
        // The pause depends on the previous frame, whose answer was being awaited: 0 after an item
        // read, 200 ms after any other command. A gap of 50 ms on the faster model must thus be
        // 250 ms on model 39 after, say, an 'n' frame.
        const uint64_t pause = run.commands[i - 1] == 0x7C ? 0 : 200;
        pauses += pause;
        EXPECT_EQ(run.frameTimes[i] - run.frameTimes[i - 1] + pause, pausing.frameTimes[i] - pausing.frameTimes[i - 1])
            << "before frame " << i << " (command " << int(run.commands[i]) << ")";
    }
    // The last answer of the write-back ends at a 0x11 too.
    EXPECT_EQ(run.readMs + run.writeMs + pauses + 200, pausing.readMs + pausing.writeMs);
    // For information only, nothing is checked here. The casts match %llu on platforms where
    // uint64_t is a plain unsigned long.
    std::fprintf(stderr, "model %d: read %llu ms, write %llu ms of waits; model 39: %llu ms, %llu ms\n", GetParam(),
                 static_cast<unsigned long long>(run.readMs), static_cast<unsigned long long>(run.writeMs),
                 static_cast<unsigned long long>(pausing.readMs), static_cast<unsigned long long>(pausing.writeMs));
}

INSTANTIATE_TEST_SUITE_P(Models, CableAnswerEndTest, ::testing::Values(46, 48),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

// Models 34 and 22 also run with memory plan 1 removed, so both the case with no erase and the
// case with exactly one are covered.
const RoundTripCase kRoundTripCases[] = {{34, false}, {34, true}, {28, false}, {19, false}, {22, true}};
INSTANTIATE_TEST_SUITE_P(Lines, ReadThenWriteTest, ::testing::ValuesIn(kRoundTripCases), [](const auto& info) {
    return "Model" + std::to_string(info.param.model) + (info.param.removeMemPlan0 ? "WithoutMemPlan1" : "");
});

}  // namespace
