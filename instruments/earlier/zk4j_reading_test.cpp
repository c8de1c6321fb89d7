// Reading a ZK4J instrument against the simulated instrument: the memory document and the file
// manager's tree, the list readers and their failures, the file decoders on short files, the
// directory listing and the change check. Files and frames are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "instruments/earlier/zk4j_test_support.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/propriety.h"

namespace {

// The bench with the model as the program's current instrument.
struct Zk4jReadingBench : CZk4jBench<> {
    // The model lives in the bench base, which is complete before this body runs, so its address
    // can be handed to the application state here. The model code 6 is the value the first test
    // expects to find again in doc.m_nModelCode.
    Zk4jReadingBench() {
        m_app.m_pInstrument = &m_model;
        m_app.m_nModelCode = 6;
    }
    // This body runs before m_app and then the base with its model are destroyed, so the pointer
    // is cleared while both ends still exist.
    ~Zk4jReadingBench() { m_app.m_pInstrument = nullptr; }
    CAppState m_app;
};

using Zk4jReadingBench = Zk4jReadingBench;

// The lookups go by these exact strings. Note the spelling: "Ch.Plan" has no space after the dot,
// "Mem. Plan" has one.
constexpr const char* kPlans = "Instrument Files\\Ch.Plan";
constexpr const char* kMemPlans = "Instrument Files\\Mem. Plan";
constexpr const char* kLoggers = "Instrument Files\\Logger";
constexpr const char* kUserData = "Instrument Files\\UserData";
constexpr const char* kSpectra = "Instrument Files\\Spectrum";

// Gives exactly `size` bytes: a short text is padded with zeros, a long one is cut. A text that
// fills the size gets no closing zero, as with "PROGRAMM" in 8 bytes.
SimBytes Zk4jReadingText(const std::string& text, size_t size) {
    SimBytes bytes(size, 0);
    std::copy_n(text.begin(), std::min(size, text.size()), bytes.begin());
    return bytes;
}

// The 16-byte file header with the name, then header data to 38 bytes, the size given.
SimBytes File(BYTE category, BYTE number, const std::string& name, size_t size) {
    // The buffer starts with at least 16 bytes so that the writes up to byte 15 stay in range. The
    // requested size is applied last and may cut into the header.
    SimBytes file(std::max<size_t>(size, 16), 0);
    file[0] = category;
    file[1] = number;
    const SimBytes text = Zk4jReadingText(name, 8);
    std::copy(text.begin(), text.end(), file.begin() + 4);
    file[15] = 0x37;
    file.resize(size);
    return file;
}

// A channel plan: channel i named 'A'+i, 'b', 'c', at frequency bytes i, 0x40 + i.
SimBytes ChannelPlan(BYTE number, const std::string& name, BYTE count, size_t size = 788) {
    // The plan is built at its full 788 bytes (488 + 2 * 150) whatever size is asked, so the loop
    // cannot write past the end, and is cut afterwards. With 700 bytes the names are whole, but
    // frequencies are left only for channels 0 to 105, as (700 - 488) / 2 = 106.
    SimBytes file = File(1, number, name, std::max<size_t>(size, 788));
    // The count is only announced here. All 150 channels are filled regardless, so a reader that
    // ignores the count still finds plausible data.
    file[33] = count;
    file[34] = 0x5A;
    for (size_t i = 0; i < 150; ++i) {
        // First letters repeat after 26 channels: channel 26 is 'A' again. The frequency bytes do
        // not repeat, and the highest one, 0x40 + 149 = 0xD5, still fits a byte.
        file[38 + 3 * i] = static_cast<BYTE>('A' + i % 26);
        file[39 + 3 * i] = 'b';
        file[40 + 3 * i] = 'c';
        file[488 + 2 * i] = static_cast<BYTE>(i);
        file[489 + 2 * i] = static_cast<BYTE>(0x40 + i);
    }
    file.resize(size);
    return file;
}

// A memory plan with the 22-byte records given.
SimBytes MemoryPlan(BYTE number, const std::string& name, const std::vector<SimBytes>& records, size_t size = 0) {
    // Byte 33 takes the number of records passed in, so a test that wants a false count must
    // overwrite it afterwards. A size other than 0 pads or cuts the finished file: no records with
    // size 90 gives 38 header bytes and 52 zeros.
    SimBytes file = File(2, number, name, 38);
    file[33] = static_cast<BYTE>(records.size());
    for (const SimBytes& record : records) file.insert(file.end(), record.begin(), record.end());
    if (size) file.resize(size);
    return file;
}

// A logger of `rows` rows: its header data names the row count at block byte 37.
SimBytes Zk4jReadingLogger(BYTE number, BYTE rows) {
    // The file holds no cell texts. Tests that need them give them to the simulator with
    // SetLoggerCells, and the model asks for them cell by cell with 0x85 frames.
    SimBytes file = File(3, number, "LOG", 38);
    file[16] = 0x11;
    file[37] = rows;
    return file;
}

// Each byte after the header holds the low byte of its own offset, so data that lands in the wrong
// place shows up.
SimBytes Spectrum(BYTE number, const std::string& name, size_t size = 678) {
    SimBytes file = File(8, number, name, size);
    for (size_t i = 16; i < size; ++i) file[i] = static_cast<BYTE>(i);
    return file;
}

// The lines follow the 16-byte header, each closed by a zero. Nothing in the file states how many
// there are, so a missing line can be noticed only by counting the zeros.
SimBytes UserDataFile(const std::vector<std::string>& lines) {
    SimBytes file = File(9, 0, "OWNER", 16);
    for (const std::string& line : lines) {
        file.insert(file.end(), line.begin(), line.end());
        file.push_back(0);
    }
    return file;
}

std::vector<std::string> Numbered(const char* text, int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(text + std::to_string(i));
    return lines;
}


// Null means either that the path leads nowhere or that the node found there is not a CProgram.
// Tests use it both to fetch an item and to show that it is absent.
CProgram* Zk4jReadingItem(CMemoryDoc& doc, const CString& path) {
    CPlan_Memory* found = nullptr;
    if (!doc.m_Root.FindByPath(path, found)) return nullptr;
    return dynamic_cast<CProgram*>(found);
}

// Asks only whether a node sits at the path, so a folder without items counts as present.
bool HasFolder(CMemoryDoc& doc, const char* path) {
    CPlan_Memory* found = nullptr;
    return doc.m_Root.FindChild(path, found) != 0;
}

// The buffer is sized by the record itself and starts as zeros, so bytes that GetRecord leaves
// alone read as 0.
std::vector<BYTE> Record(CProgram& record, WORD index) {
    std::vector<BYTE> bytes(record.GetRecordSize(), 0);
    record.GetRecord(index, bytes.data());
    return bytes;
}

// ---- the memory document ------------------------------------------------------------------------

TEST(Zk4jReading, MemoryDocumentLeavesHighNumbersUnshownAndReadsPlansInAscendingOrder) {
    // The files are stored with 5 before 2, so that the order of the listing and the ascending
    // order of reading can be told apart.
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({1, 5}, ChannelPlan(5, "SIX", 4));
    bench.m_sim.Items().Put({1, 2}, ChannelPlan(2, "THREE", 7));
    bench.m_sim.Items().Put({1, 101}, ChannelPlan(101, "HIGH", 1));
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadInstrumentFiles(0, &doc); }), 1);

    // After the link and identity frames comes one '{' (7B) for the directory, then one '|' (7C)
    // for each plan shown, with its category and number: 2 before 5. Number 101 would be 65 in hex
    // and is never asked for. Key 14 closes the exchange.
    EXPECT_EQ(FramesSent(bench.m_sim),
              (std::vector<std::string>{"72 64 F0 00 00 00", "72 65 00 00 00 00", "72 73 00 00 00 00",
                                        "72 74 00 00 00 00", "72 7E 00 00 00 00", "72 7B 00 00 00 00",
                                        "72 7C 01 02 00 00", "72 7C 01 05 00 00", "72 6E 0E 00 00 00"}));
    // Number 101 is already missing from this list, yet the list is not sorted. The reader
    // therefore has to find its ascending order without rearranging the member.
    EXPECT_EQ(SimHex(bench.m_model.m_planNumbers.vec()), "05 02") << "the list keeps the instrument's order";
    EXPECT_TRUE(bench.m_sim.Items().Get({1, 101})) << "a read erases nothing";

    // The text counts from one while file numbers count from zero: file 2 reads "Broadcast 3" and
    // file 5 "Broadcast 6".
    for (const auto& [name, text, count] : {std::tuple<const char*, const char*, WORD>{"THREE", "Broadcast 3", 7},
                                            {"SIX", "Broadcast 6", 4}}) {
        CProgram* plan = Zk4jReadingItem(doc, CString(kPlans) + "\\" + name);
        ASSERT_NE(plan, nullptr) << name;
        EXPECT_EQ(plan->GetPropriety()->GetText(), CString(text));
        EXPECT_EQ(plan->GetCount(), count);
        // Six bytes in hex take 17 characters. Channel 1 has 'A' + 1 = 0x42 as its first letter
        // and 01, 0x40 + 1 as its frequency bytes.
        EXPECT_EQ(SimHex(Record(*plan, 1)).substr(0, 17), "42 62 63 00 01 41") << "B, b, c, 0, then 01 41";
    }
    // The memory plan folder is made even though no such file is stored. This way of reading makes
    // no logger folder at all, unlike ReadPlansAndLoggers.
    EXPECT_TRUE(HasFolder(doc, kMemPlans));
    EXPECT_FALSE(HasFolder(doc, kLoggers));

    EXPECT_EQ(doc.m_strModelName, CString("ZK4J"));
    EXPECT_EQ(doc.m_dwSerialNumber, 1234u);
    EXPECT_EQ(doc.m_byFirmwareMajor, 5);
    EXPECT_EQ(doc.m_byFirmwareMinor, 3);
    EXPECT_EQ(doc.GetTitle(), CString("ZK4J"));
    EXPECT_EQ(doc.m_nModelCode, 6);
    EXPECT_EQ(doc.m_bFilled, 1);
    EXPECT_EQ(bench.m_app.m_nSerialNumber, 1234);
    EXPECT_EQ(bench.m_model.m_bIdentificationRead, 1);
    EXPECT_EQ(bench.m_model.m_pProgress, nullptr);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// Channel plan 99 is shown (its folder has positions 0-98) and stays; 101 is never shown and
// stays; a shown plan that the document no longer holds is erased.
TEST(Zk4jReading, ReadThenWrittenBackErasesOnlyWhatTheReadShowed) {
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({1, 2}, ChannelPlan(2, "THREE", 7));
    bench.m_sim.Items().Put({1, 5}, ChannelPlan(5, "SIX", 4));
    bench.m_sim.Items().Put({1, 99}, ChannelPlan(99, "LAST", 2));
    bench.m_sim.Items().Put({1, 101}, ChannelPlan(101, "HIGH", 1));
    bench.m_sim.Items().Put({2, 1}, MemoryPlan(1, "MEM", {SimBytes(22, 0x30)}));
    bench.m_sim.Items().Put({2, 120}, MemoryPlan(120, "MEMHIGH", {SimBytes(22, 0x30)}));
    CMemoryDoc doc;
    ASSERT_EQ(OnAutoClock([&] { return bench.m_model.ReadInstrumentFiles(0, &doc); }), 1);
    ASSERT_NE(Zk4jReadingItem(doc, CString(kPlans) + "\\LAST"), nullptr);
    ASSERT_TRUE(doc.m_Root.RemoveLink(CString(kPlans) + "\\SIX"));
    CPlan_Memory* plans = nullptr;
    ASSERT_TRUE(doc.m_Root.FindChild(kPlans, plans));
    // The positions are rebuilt after the link is removed and before the write, so that the folder
    // agrees with a tree that no longer holds SIX.
    plans->RebuildPositions();

    EXPECT_EQ(OnAutoClock([&] { return doc.m_Root.DownloadDirectory(0); }), 1);

    // '}' is 0x7D, the erasing command, and its next two bytes are category 1 and number 5.
    // Comparing the whole list also shows that nothing else was erased.
    EXPECT_EQ(FramesOf(bench.m_sim, '}'), std::vector<std::string>{"72 7D 01 05 2C 00"});
    // Files 1.2, 1.99 and 2.1 stay because the document still holds them. Files 1.101 and 2.120
    // stay because the read never put them into it, so their absence there must not count as a
    // deletion.
    for (const CSimItemKey key : {CSimItemKey{1, 2}, CSimItemKey{1, 99}, CSimItemKey{1, 101}, CSimItemKey{2, 1},
                                  CSimItemKey{2, 120}})
        EXPECT_TRUE(bench.m_sim.Items().Get(key)) << int(key.category) << "." << int(key.number) << " kept";
    EXPECT_FALSE(bench.m_sim.Items().Get({1, 5}));
}

TEST(Zk4jReading, RefreshSendsNothing) {
    Zk4jReadingBench bench;
    CMemoryDoc doc;
    // The first argument 1 asks for a refresh without the instrument; the other tests pass 0. The
    // document still gets its title, from what the model already knows.
    EXPECT_EQ(bench.m_model.ReadInstrumentFiles(1, &doc), 1);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
    EXPECT_EQ(doc.GetTitle(), CString("ZK4J"));
}

TEST(Zk4jReading, FailedLinkStillBuildsTheFoldersOverTheLastLists) {
    Zk4jReadingBench bench;
    // This list stands for one left by an earlier read. As no directory is fetched below, KEPT can
    // be found only through it.
    bench.m_model.m_planNumbers.vec() = {3};
    bench.m_sim.Items().Put({1, 3}, ChannelPlan(3, "KEPT", 2));
    bench.m_sim.SilenceNext(2);  // 'd' and the serial number
    CMemoryDoc doc;
    // The result is 0 although a plan is read: it reports the failed link, not an empty document.
    // The simulator is silent for two frames only, so the plan's own read is answered again.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadInstrumentFiles(0, &doc); }), 0);
    EXPECT_TRUE(FramesOf(bench.m_sim, '{').empty()) << "no directory without a link";
    EXPECT_NE(Zk4jReadingItem(doc, CString(kPlans) + "\\KEPT"), nullptr);
    EXPECT_EQ(FramesSent(bench.m_sim).back(), "72 6E 0E 00 00 00");
}

// ---- the file manager's tree --------------------------------------------------------------------

void StoreEveryKind(Zk4jReadingBench& bench) {
    bench.m_sim.Items().Put({1, 0}, ChannelPlan(0, "PLAN", 3));
    bench.m_sim.Items().Put({2, 1}, MemoryPlan(1, "MEM", {SimBytes(22, 0x30)}));
    bench.m_sim.Items().Put({3, 0}, Zk4jReadingLogger(0, 1));
    bench.m_sim.Items().Put({9, 0}, UserDataFile(Numbered("line ", 13)));
    bench.m_sim.Items().Put({8, 4}, Spectrum(4, "SPEC"));
    // Each text names its own column, so a cell stored in the wrong place is recognised. Cell 1 is
    // the exception: it carries the kind that selects which cells are read.
    bench.m_sim.SetLoggerCells(0, {{"C0", "AN.SAT", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11",
                                    "C12", "C13", "C14", "C15", "C16", "C17", "C18", "C19", "C20"}});
}

TEST(Zk4jReading, FileManagerReadsEveryCategoryThenThePrintHeader) {
    Zk4jReadingBench bench;
    StoreEveryKind(bench);
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 1);
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), "72 8B 00 00 00 00");
    EXPECT_EQ(frames.back(), "72 6E 0E 00 00 00");
    EXPECT_EQ(frames[frames.size() - 2], "72 7C 07 00 00 00") << "the print header last";
    for (const char* folder : {kPlans, kMemPlans, kLoggers, kUserData, kSpectra}) EXPECT_TRUE(HasFolder(doc, folder));
    EXPECT_NE(Zk4jReadingItem(doc, CString(kPlans) + "\\PLAN"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kMemPlans) + "\\MEM"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kUserData) + "\\OWNER"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kSpectra) + "\\SPEC"), nullptr);
    EXPECT_EQ(bench.m_model.m_userDataLines.GetSize(), 13);
    EXPECT_EQ(bench.m_model.m_userDataLines[12], CString("line 12"));
    EXPECT_EQ(bench.m_model.m_strPrintTitleLine, CString("KQ-TV-SAT ANALIZER")) << "no print-header file";
    EXPECT_EQ(bench.m_model.m_strPrintModelLine, CString("MODEL: ZK4J"));

    // The logger row of kind "AN.SAT": cell 1 first, then the cells of mask 0xF3B.
    EXPECT_EQ(FramesOf(bench.m_sim, 0x85),
              (std::vector<std::string>{"72 85 00 01 01 00", "72 85 00 01 00 00", "72 85 00 01 03 00",
                                        "72 85 00 01 04 00", "72 85 00 01 05 00", "72 85 00 01 08 00",
                                        "72 85 00 01 09 00", "72 85 00 01 0A 00", "72 85 00 01 0B 00"}));
    CProgram* logger = nullptr;
    CPlan_Memory* loggers = nullptr;
    ASSERT_TRUE(doc.m_Root.FindChild(kLoggers, loggers));
    auto* folder = dynamic_cast<CDirectory*>(loggers);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(folder->GetOccupied(0, logger));
    ASSERT_NE(logger, nullptr);
    // A row has 300 bytes: 21 cells of 14 bytes end at 294, and the mask stands at 296 with its
    // low byte first, so 0xF3B reads 3B 0F 00 00. Cell 2 is outside the mask, so its text is empty
    // although the simulator holds "C2".
    const std::vector<BYTE> row = Record(*logger, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&row[14])), "AN.SAT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&row[11 * 14])), "C11");
    EXPECT_EQ(row[2 * 14], 0);
    EXPECT_EQ(SimHex({row[296], row[297], row[298], row[299]}), "3B 0F 00 00");
}

TEST(Zk4jReading, FileManagerWithoutAUserDataFileGoesOnToTheSpectra) {
    Zk4jReadingBench bench;
    StoreEveryKind(bench);
    ASSERT_TRUE(bench.m_sim.Items().Erase({9, 0}));
    CMemoryDoc doc;
    // A missing file is no failure: the result stays 1, no message appears, and the folder gets an
    // item under a default name. A damaged file, in the next test, leaves the folder without that
    // item.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 1);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
    EXPECT_TRUE(bench.m_link.FakeBackend()->LineChanges().empty()) << "no reset over the modem lines";
    EXPECT_NE(Zk4jReadingItem(doc, CString(kUserData) + "\\UserData"), nullptr) << "the default name";
    EXPECT_NE(Zk4jReadingItem(doc, CString(kSpectra) + "\\SPEC"), nullptr);
    EXPECT_EQ(FramesSent(bench.m_sim).back(), "72 6E 0E 00 00 00");
}

// A user-data file of 12 lines where 13 belong: the meter answered, so the link is sound. It is
// told once, its folder stays empty and is never written back, and the spectra are still listed.
TEST(Zk4jReading, ADamagedUserDataFileIsToldOnceAndTheOtherFoldersAreListed) {
    Zk4jReadingBench bench;
    StoreEveryKind(bench);
    bench.m_sim.Items().Put({9, 0}, UserDataFile(Numbered("line ", 12)));
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 1);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Error during upload: possible loss of data!!"});
    EXPECT_TRUE(bench.m_link.FakeBackend()->LineChanges().empty()) << "no reset over the modem lines";
    CPlan_Memory* userData = nullptr;
    ASSERT_TRUE(doc.m_Root.FindChild(kUserData, userData));
    auto* folder = dynamic_cast<CDirectory*>(userData);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->ReadFailed());
    // Not even the default item may appear. Otherwise a later write could replace the user's
    // damaged but partly usable file with an empty one.
    EXPECT_EQ(Zk4jReadingItem(doc, CString(kUserData) + "\\UserData"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kPlans) + "\\PLAN"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kSpectra) + "\\SPEC"), nullptr);
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.IsMemoryUnchanged(); }), FALSE) << "the memory counts as changed";
    // The user data kept its file: a read erases nothing.
    EXPECT_TRUE(bench.m_sim.Items().Get({9, 0}).has_value());
}

TEST(Zk4jReading, AFailingChannelPlanBodyStopsTheTree) {
    Zk4jReadingBench bench;
    StoreEveryKind(bench);
    // The file stops at 700 of the 788 bytes. Unlike damaged user data, this failure ends the
    // whole read: the result is 0, a second message follows and the modem lines are used.
    bench.m_sim.Items().Put({1, 0}, ChannelPlan(0, "SHORT", 3, 700));
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 0);
    // The meter answered, with a file too short for its channels.
    EXPECT_EQ(bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Comunication Error"}));
    EXPECT_FALSE(bench.m_link.FakeBackend()->LineChanges().empty()) << "the modem lines reset it";
    EXPECT_TRUE(HasFolder(doc, kPlans));
    EXPECT_FALSE(HasFolder(doc, kMemPlans)) << "no later folder";
    EXPECT_NE(Zk4jReadingItem(doc, CString(kPlans) + "\\SHORT"), nullptr) << "the plan goes in as far as it was read";
    // Loggers come after memory plans in the tree, so no cell may have been asked for. The next
    // check covers the other thing a failure must leave behind: no held block that a later read
    // could be served from.
    EXPECT_TRUE(FramesOf(bench.m_sim, 0x85).empty());
    EXPECT_FALSE(bench.m_model.HeldBlock());
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.IsMemoryUnchanged(); }), FALSE);
}

TEST(Zk4jReading, AFailingMemoryPlanBodyDoesNotStopItsReader) {
    Zk4jReadingBench bench;
    // Three programmes announced in a file that holds two.
    SimBytes broken = MemoryPlan(0, "BROKEN", {SimBytes(22, 1), SimBytes(22, 2)});
    // The builder set the count to 2, so it is raised afterwards. Three programmes need 3 * 22 =
    // 66 bytes after the header, and only 44 are there.
    broken[33] = 3;
    bench.m_sim.Items().Put({2, 0}, broken);
    bench.m_sim.Items().Put({2, 3}, MemoryPlan(3, "GOOD", {SimBytes(22, 1)}));
    // The list reader is called on its own here, so the directory has to be read first to give it
    // its file numbers. The parent folder is likewise made by hand, since the document starts
    // without it.
    ASSERT_EQ(bench.m_model.ReadDirectory(), 1);
    CMemoryDoc doc;
    doc.m_Root.MakeDirectory("Instrument Files");
    CDirectoryNodeInfo info;
    info.m_pNode = &doc.m_Root;
    info.m_byPositions = 99;
    info.m_nCapacity = 19800;
    ASSERT_TRUE(bench.m_model.AddCustomInfoDirectory(&info));
    // The reader reports success and shows no message although BROKEN failed, and it goes on to
    // GOOD. Channel plans and spectra behave differently: there a bad file fails the reader.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadCustomList(&info); }), 1);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kMemPlans) + "\\BROKEN"), nullptr);
    EXPECT_NE(Zk4jReadingItem(doc, CString(kMemPlans) + "\\GOOD"), nullptr);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(Zk4jReading, AnUnreadableSpectrumIsDroppedAndFailsItsReader) {
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({8, 2}, Spectrum(2, "SHORT", 100));
    ASSERT_EQ(bench.m_model.ReadDirectory(), 1);
    CMemoryDoc doc;
    doc.m_Root.MakeDirectory("Instrument Files");
    CDirectoryNodeInfo info;
    info.m_pNode = &doc.m_Root;
    info.m_byPositions = 99;
    info.m_nCapacity = 19800;
    ASSERT_TRUE(bench.m_model.AddSpectrumDirectory(&info));
    // This must follow AddSpectrumDirectory. The field went in holding the root, and the new
    // folder is looked for there only after the call.
    auto* folder = dynamic_cast<CDirectory*>(info.m_pNode);
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadSpectrumItems(&info); }), 0);
    // The meter answered, with a spectrum too short: the warning, then why.
    EXPECT_EQ(bench.m_boxes.Texts(),
              (std::vector<CString>{"Error during upload: possible loss of data!!", "Comunication Error"}));
    CProgram* record = nullptr;
    // Either outcome will do: the position is free, or it is marked but has no record behind it.
    EXPECT_FALSE(folder->GetOccupied(0, record) && record);
    // The failure empties the remembered directory pairs, but the list of spectrum numbers keeps
    // its entry.
    EXPECT_TRUE(bench.m_model.m_directoryPairs.vec().empty());
    EXPECT_EQ(SimHex(bench.m_model.m_spectrumNumbers.vec()), "02");
}

// ---- the decoders ---------------------------------------------------------------------------------

TEST(Zk4jReading, MemoryPlanRecordsSwapTheParameterPairByKind) {
    Zk4jReadingBench bench;
    // kind, label, frequency, oscillator, parameter pair, 12, 13, name
    const auto record = [](BYTE kind) {
        // The record adds up to 22 bytes: 4 for kind and label, 10 in the hex string, 8 for the
        // name. The numbers in the file have their high byte first.
        return SimJoin({SimBytes{kind, 'E', '2', '1'}, Zk4jBytes("00 0B 71 B0 27 10 A1 A2 C1 C2"), Zk4jReadingText("PROGRAMM", 8)});
    };
    bench.m_sim.Items().Put({2, 0}, MemoryPlan(0, "MEM", {record(3), record(5), record(19), record(25)}));
    // The 0xEE filling shows which bytes the decoder leaves alone: 5 to 7 and 27 in each 28-byte
    // entry. The name takes all 8 bytes in the file, and the entry adds a closing zero at 26.
    std::vector<BYTE> entries(4 * 28, 0xEE);
    ASSERT_EQ(bench.m_model.ReadMemPlan(0, entries.data(), 4), 1);
    const auto entry = [&](int i) { return SimHex(SimBytes(entries.begin() + i * 28, entries.begin() + i * 28 + 28)); };
    // 0x000B71B0 = 750000 little-endian at 8, 0x2710 at 12.
    EXPECT_EQ(entry(0), "03 45 32 31 00 EE EE EE B0 71 0B 00 10 27 A1 A2 C1 C2 50 52 4F 47 52 41 4D 4D 00 EE");
    // Byte 14 starts at character 14 * 3 = 42, and 11 characters cover the four bytes from there.
    // Only the first two change places; C1 C2 stay as they are.
    EXPECT_EQ(entry(1).substr(42, 11), "A2 A1 C1 C2") << "kind 5 swaps";
    EXPECT_EQ(entry(2).substr(42, 11), "A1 A2 C1 C2") << "kind 19 keeps";
    EXPECT_EQ(entry(3).substr(42, 11), "A2 A1 C1 C2") << "kind 25 swaps";
    EXPECT_FALSE(bench.m_model.HeldBlock()) << "the body frees the block";
}

// One file that is too short, and the decoder that must refuse it. The decoder is a plain function
// pointer, so the lambdas in the table cannot capture anything. The name also becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct ShortFileCase {
    const char* name;
    BYTE category;
    SimBytes file;
    int (*decode)(CInstrument_ZK4J& model, BYTE* buffer);
};

// GoogleTest finds this overload through the type's namespace. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const ShortFileCase& c, std::ostream* os) { *os << c.name; }

// The three header cases stop at 37 bytes, one short of the 38 a header needs. The programme case
// asks for three records, 38 + 3 * 22 = 104 bytes, from a file of 90.
const ShortFileCase kShortFiles[] = {
    {"ChannelPlanOf700Bytes", 1, ChannelPlan(0, "P", 3, 700),
     [](CInstrument_ZK4J& m, BYTE* b) { return m.ReadTerStdPlan(0, b); }},
    {"ThreeProgrammesIn90Bytes", 2, MemoryPlan(0, "M", {}, 90),
     [](CInstrument_ZK4J& m, BYTE* b) { return m.ReadMemPlan(0, b, 3); }},
    {"ChannelPlanHeaderIn37Bytes", 1, File(1, 0, "P", 37),
     [](CInstrument_ZK4J& m, BYTE* b) { return m.ReadChPlanHeader(0, b); }},
    {"MemoryPlanHeaderIn37Bytes", 2, File(2, 0, "M", 37),
     [](CInstrument_ZK4J& m, BYTE* b) { return m.ReadMemPlanHeader(0, b); }},
    {"LoggerHeaderIn37Bytes", 3, File(3, 0, "L", 37),
     [](CInstrument_ZK4J& m, BYTE* b) { return m.ReadBinProperty(0, b); }},
    {"SpectrumOf100BytesAskedFor272", 8, Spectrum(0, "S", 100),
     [](CInstrument_ZK4J& m, BYTE* b) {
         CString name = "kept";
         return m.ReadSpectrum(name, 0, b, 272);
     }},
};

class Zk4jShortFileTest : public ::testing::TestWithParam<ShortFileCase> {};

// A decoder has to check the length before it writes anything, so that a caller never gets a
// half-filled buffer. The buffer has room for 150 entries of 28 bytes, and the 0xAA pattern
// reveals a write of any other value.
TEST_P(Zk4jShortFileTest, FailsWithTheBufferUntouched) {
    const ShortFileCase& c = GetParam();
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({c.category, 0}, c.file);
    std::vector<BYTE> buffer(150 * 28, 0xAA);
    const std::vector<BYTE> untouched = buffer;
    EXPECT_EQ(c.decode(bench.m_model, buffer.data()), 0);
    EXPECT_EQ(buffer, untouched);
    // Exactly one '|' frame shows that the decoder did fetch the file and did not ask for it again
    // after finding it short.
    EXPECT_EQ(FramesOf(bench.m_sim, '|').size(), 1u) << "the file was there: one read";
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk4jShortFileTest, ::testing::ValuesIn(kShortFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Zk4jReading, HeldBlockServesOnlyItsOwnFile) {
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({1, 0}, ChannelPlan(0, "ZERO", 1));
    bench.m_sim.Items().Put({1, 1}, ChannelPlan(1, "ONE", 2));
    BYTE header[22] = {};
    ASSERT_EQ(bench.m_model.ReadChPlanHeader(0, header), 1);
    // The second call for the same plan is answered from the block kept by the first, so no new
    // frame goes out.
    ASSERT_EQ(bench.m_model.ReadChPlanHeader(0, header), 1);
    EXPECT_EQ(FramesOf(bench.m_sim, '|').size(), 1u) << "the header keeps the block";
    std::vector<BYTE> entries(150 * 16, 0);
    // The block of plan 0 is still held at this point. Plan 1 must be fetched, not decoded from
    // that block, which the second frame below proves.
    ASSERT_EQ(bench.m_model.ReadTerStdPlan(1, entries.data()), 1);
    EXPECT_EQ(FramesOf(bench.m_sim, '|'), (std::vector<std::string>{"72 7C 01 00 00 00", "72 7C 01 01 00 00"}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 8), std::string("ZERO\0\0\0\0", 8));
    // Byte 17 of the header is the channel count from file byte 33. It is still plan 0's count of
    // 1 after plan 1, with its 2, has been read.
    EXPECT_EQ(header[17], 1);
    EXPECT_FALSE(bench.m_model.HeldBlock());
}

TEST(Zk4jReading, LoggerCellsFollowTheKindMask) {
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({3, 2}, Zk4jReadingLogger(2, 2));
    bench.m_sim.SetLoggerCells(2, {{"x", "AN.SAT", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x"},
                                   {"y", "DAB"}});
    std::vector<BYTE> rows(2 * 300, 0xAA);
    ASSERT_EQ(bench.m_model.ReadLogger(2, rows.data(), 2), 1);
    // Cells 2, 6, 7 and 12 hold "x" in the simulator but lie outside mask 0xF3B, so they are set
    // to empty and not left at 0xAA.
    for (int c : {2, 6, 7, 12, 13, 20}) EXPECT_EQ(rows[c * 14], 0) << c;
    for (int c : {0, 3, 4, 5, 8, 9, 10, 11}) EXPECT_EQ(rows[c * 14], 'x') << c;
    EXPECT_EQ(rows[11], 0) << "12 bytes read into the cell";
    EXPECT_EQ(SimHex({rows[12], rows[13]}), "AA AA") << "the last two bytes of a cell are not read";
    EXPECT_EQ(SimHex({rows[300 + 296], rows[300 + 297]}), "3B 0A") << "DAB: 0xA3B";
    // Pass one reads cell 1 of every row, pass two the others.
    const std::vector<std::string> cells = FramesOf(bench.m_sim, 0x85);
    // Two rows give two reads of cell 1. AN.SAT has nine mask bits, so eight cells remain; DAB's
    // 0xA3B has bits 0, 1, 3, 4, 5, 9 and 11, so six remain.
    ASSERT_EQ(cells.size(), 2u + 8u + 6u);
    EXPECT_EQ(cells[0], "72 85 02 01 01 00");
    EXPECT_EQ(cells[1], "72 85 02 02 01 00");
}

TEST(Zk4jReading, MeasureKindMasks) {
    CInstrument_ZK4J model;
    // Spaces around a name are ignored, but case and inner spaces count: "qam" and "FM  RADIO" are
    // unknown. An unknown or empty name gets 0xFFFFF, that is cells 0 to 19.
    const std::pair<const char*, DWORD> cases[] = {
        {"FM RADIO", 0xA3B}, {"AN.TV", 0x3B7F}, {"QAM", 0x87BFF},   {" QAM ", 0x87BFF}, {"qam", 0xFFFFF},
        {"COFDM", 0x87BFF},  {"AN.SAT", 0xF3B}, {"QPSK", 0xFDEFB}, {"DAB", 0xA3B},     {"", 0xFFFFF},
        {"FM  RADIO", 0xFFFFF},
    };
    for (const auto& [name, mask] : cases) EXPECT_EQ(model.GetMeasureKindMask(name), mask) << name;
}

// ---- what the views ask -------------------------------------------------------------------------

TEST(Zk4jReading, ListingGivesEachFileUnderItsCategory) {
    Zk4jReadingBench bench;
    // The files are stored out of order, and each holds its own key as content. The print header,
    // 07 00, is among them but must not appear in the listing.
    for (const char* key : {"08 01", "01 05", "09 00", "03 02", "02 03", "07 00"}) {
        const SimBytes k = Zk4jBytes(key);
        bench.m_sim.Items().Put({k[0], k[1]}, k);
    }
    BYTE listing[20];
    std::fill(std::begin(listing), std::end(listing), 0xEE);
    ASSERT_EQ(bench.m_model.ListDirectoryEntries(listing, sizeof listing), 1);
    // Five pairs take 10 bytes, FF ends the list, and the EE after it shows that nothing is
    // written beyond the end byte.
    EXPECT_EQ(SimHex(SimBytes(listing, listing + 12)), "01 05 02 03 03 02 08 01 09 00 FF EE");
}

TEST(Zk4jReading, AFullDirectoryFillsTheListingWithWholePairsOnly) {
    Zk4jReadingBench bench;
    // Five categories of 101 files make 505 pairs, or 1010 bytes, more than the 1000 the call is
    // allowed. The vector is larger than that limit so that an overrun would show.
    for (BYTE category : {1, 2, 3, 8, 9})
        for (int n = 0; n < 101; ++n) bench.m_sim.Items().Put({category, static_cast<BYTE>(n)}, {category});
    std::vector<BYTE> listing(1010, 0xEE);
    ASSERT_EQ(OnAutoClock([&] { return bench.m_model.ListDirectoryEntries(listing.data(), 1000); }), 1);
    // Plans, memory plans, loggers and spectra 0 to 100 each, then user data: pair 498 is (9, 94).
    EXPECT_EQ(SimHex({listing[996], listing[997], listing[998]}), "09 5E FF") << "499 pairs and the end byte";
    EXPECT_TRUE(std::all_of(listing.begin() + 999, listing.end(), [](BYTE b) { return b == 0xEE; }));
}

TEST(Zk4jReading, MemoryChangesAreSeenAfterAResetOrANewFile) {
    Zk4jReadingBench bench;
    bench.m_sim.Items().Put({1, 0}, ChannelPlan(0, "PLAN", 3));
    // This directory is what the first check compares with, so the memory counts as unchanged
    // straight after it.
    ASSERT_EQ(bench.m_model.ReadDirectory(), 1);
    EXPECT_EQ(bench.m_model.IsMemoryUnchanged(), TRUE);
    bench.m_model.ResetRxBuffer();
    EXPECT_EQ(bench.m_model.IsMemoryUnchanged(), FALSE);
    // The check that answered FALSE also took up the current state, so a change is reported once
    // and the next check is TRUE.
    EXPECT_EQ(bench.m_model.IsMemoryUnchanged(), TRUE);
    bench.m_sim.Items().Put({8, 0}, Spectrum(0, "NEW"));
    EXPECT_EQ(bench.m_model.IsMemoryUnchanged(), FALSE);
}

TEST(Zk4jReading, SortNumberListAscends) {
    // The list is sorted in place. Number 0 is kept as an ordinary entry, and 99 shows as 63 in
    // hex.
    CByteArray numbers;
    numbers.vec() = {9, 0, 99, 5};
    EXPECT_EQ(CInstrument_ZK4J::SortNumberList(numbers), 1);
    EXPECT_EQ(SimHex(numbers.vec()), "00 05 09 63");
}

}  // namespace
