// The cable meters against the simulated meter on their serial line: entries at the model's
// offsets, the headers of the two lengths, the category-5 items and the OEM record before the
// logger list, the unit in the rows, the memory readers' folders and clean-up, the display dump.
// The OEM record's read (its own operation) is stood in for by a subclass that answers as told.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_oem.h"
#include "channels/measure/channel_bin_kelvo5.h"
#include "channels/measure/measure_row.h"
#include "instruments/fixedframe/cable_test_support.h"
#include "instruments/fixedframe/logger_cells.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/file.h"
#include "platform/base/run_work_folder.h"

namespace {

using namespace fftest;

// Runs the cable meter classes against a simulated meter and checks both what they return and
// which frames they sent. A test puts item images into the simulator, runs one operation through
// the bench, then reads rows, folders, files and the frame record. Operations that work from the
// item lists need ReadDirectory first, either called by the test or made by the operation itself.
// Model 39 has the short header and its own entry offset, while 46 and 48 share the long layout,
// so many cases run by model.
constexpr size_t kRowBytes = 300;

// The cast to a reference throws when the bench holds no cable meter, so a wrongly set up bench
// fails at once instead of passing on a null pointer.
CInstrument_KELVO5& Cable(FfBench& bench) { return dynamic_cast<CInstrument_KELVO5&>(bench.X7()); }

// The lengths are written out here and not taken from the code under test, so a changed constant
// there makes the header test fail.
size_t HeaderBytes(int model) { return model == 39 ? 116 : 144; }
size_t EntriesAt(int model) { return model == 39 ? kFfKelvo5EntriesAt : kFfKelvo1EntriesAt; }

// A header whose byte k is 0x40 + k, with the row count (byte 21) and the name (22-37).
SimBytes Header(int model, BYTE rows) {
    SimBytes header(HeaderBytes(model));
    // The largest value is 0x40 + 143 = 207, so nothing wraps and each pattern byte is different.
    // A header copied from a shifted place cannot match.
    for (size_t k = 0; k < header.size(); ++k) header[k] = static_cast<BYTE>(0x40 + k);
    header[21] = rows;
    // All 16 name bytes are cleared first, so the nine characters of the name are followed by
    // zeros and not by the pattern.
    std::memset(header.data() + 22, 0, 16);
    std::memcpy(header.data() + 22, "CABLE LOG", 9);
    return header;
}

// Stores a logger as a category-3 item. The row count in its header is taken from the entries, so
// header and data agree; tests for missing entries ask for more rows than were stored.
void PutLogger(FfBench& bench, int model, BYTE number, const std::vector<CableEntry>& entries) {
    std::vector<SimBytes> bytes;
    for (const CableEntry& entry : entries) bytes.push_back(EntryBytes(entry));
    bench.Sim().Items().Put({3, number},
                            FfLoggerImage(number, Header(model, static_cast<BYTE>(entries.size())), bytes,
                                          EntriesAt(model)));
}

std::string CellOf(std::vector<BYTE>& rows, WORD row, int cell) {
    const char* text = fixedframe::CellAt(rows.data(), row, cell);
    // The length is bounded by the cell size, so a cell without a closing zero cannot run into the
    // next one.
    return std::string(text, strnlen(text, fixedframe::kCellBytes));
}

// These values give the texts checked below: 602 MHz with the fraction 5000 reads "602.50", and
// the level 655 is in tenths, so 65.5.
const CableEntry kDocsis = {.type = 28, .freqFraction = 5000, .freqMHz = 602, .level = 655, .mer = 300};
const CableEntry kPal = {.type = 3, .symbolRate = 1, .freqMHz = 175, .level = 700, .cn = 450};

class CableModels : public ::testing::TestWithParam<int> {};

TEST_P(CableModels, EntriesStartAtTheModelsOffset) {
    const int model = GetParam();
    FfBench bench(Link::Kelvo5, CableModel(model));
    PutLogger(bench, model, 0, {kDocsis, kPal});
    // The 0xEE fill shows that unused cells are really cleared: an empty text in cell 4 can only
    // come from the row builder.
    std::vector<BYTE> rows(2 * kRowBytes, 0xEE);

    EXPECT_EQ(bench.Run([&] { return Cable(bench).ReadBlock2Items(0, rows.data(), 2); }), TRUE);

    EXPECT_EQ(CellOf(rows, 0, 0), "  1");
    EXPECT_EQ(CellOf(rows, 0, 1), "DOCSIS  ");
    // Read from the lowest bit, 0x9F8CF has bits 0-3, 6, 7, 11-16 and 19 set. Bit 4 is clear,
    // which is why cell 4 must be empty, and cell 20 lies beyond the mask.
    EXPECT_EQ(fixedframe::RowMask(rows.data(), 0), 0x9F8CFu);
    EXPECT_EQ(CellOf(rows, 0, 3), "602.50 ");
    EXPECT_EQ(CellOf(rows, 0, 4), "") << "not a column of DOCSIS rows";
    EXPECT_EQ(CellOf(rows, 0, 6), "16 QAM A");
    EXPECT_EQ(CellOf(rows, 0, 11), "65.5dBuV ");
    EXPECT_EQ(CellOf(rows, 0, 16), "14 dB") << "300 less the DOCSIS 16-QAM threshold 154";
    // The difference is 300 - 154 = 146 tenths, or 14.6, and the cell shows only the whole 14.
    EXPECT_EQ(CellOf(rows, 0, 19), "----") << "no limits imported yet";
    EXPECT_EQ(CellOf(rows, 0, 20), "");
    EXPECT_EQ(CellOf(rows, 1, 1), "PAL     ");
    // 0x390F has bits 0-3, 8 and 11-13 set, so cell 8 is filled and cell 14 stays empty for this
    // PAL row.
    EXPECT_EQ(fixedframe::RowMask(rows.data(), 1), 0x390Fu);
    EXPECT_EQ(CellOf(rows, 1, 8), "5.500   ");
    EXPECT_EQ(CellOf(rows, 1, 14), "");
    // Both rows come out of one block read; a second '|' frame would mean that the block was
    // fetched again for each row.
    EXPECT_EQ(Count(bench.Sim(), '|'), 1u);
    EXPECT_FALSE(bench.X7().m_bBlockBufferHeld) << "the block is let go";
}

TEST_P(CableModels, TheHeaderIsTheModelsLength) {
    const int model = GetParam();
    FfBench bench(Link::Kelvo5, CableModel(model));
    PutLogger(bench, model, 4, {kDocsis});
    // At 150 bytes the buffer is longer than either header, so the byte just after 116 or 144 can
    // be checked for an overrun.
    BYTE header[150] = {};
    std::memset(header, 0xEE, sizeof header);
    const auto read = [&] {
        return model == 39 ? bench.X7().ReadBinPropertyAlt2(4, header) : bench.X7().ReadBinPropertyAlt1(4, header);
    };
    EXPECT_EQ(bench.Run(read), 1);
    const SimBytes expected = Header(model, 1);
    EXPECT_EQ(SimHex(SimBytes(header, header + HeaderBytes(model))), SimHex(expected));
    EXPECT_EQ(header[HeaderBytes(model)], 0xEE) << "nothing beyond the header";
    // Unlike the row readers, the header call leaves the block held, so the rows can follow
    // without another read.
    EXPECT_TRUE(bench.X7().m_bBlockBufferHeld) << "kept for the rows";
}

INSTANTIATE_TEST_SUITE_P(Models, CableModels, ::testing::Values(39, 46, 48));

TEST(CableLoggers, ABlockWithFewerEntriesBuildsTheRowsItHoldsAndFails) {
    FfBench bench(Link::Kelvo5, CableModel(39));
    PutLogger(bench, 39, 0, {kDocsis});
    // The buffer starts at zero, so the empty second row shows only that no text was put there.
    // Two rows are asked for while the block ends after one entry.
    std::vector<BYTE> rows(2 * kRowBytes, 0);

    EXPECT_EQ(bench.Run([&] { return Cable(bench).ReadBlock2Items(0, rows.data(), 2); }), FALSE);

    EXPECT_EQ(CellOf(rows, 0, 1), "DOCSIS  ");
    EXPECT_EQ(CellOf(rows, 1, 1), "");
}

TEST(CableLoggers, TheFileManagerReadsTheUnitAndTheOemRecordBeforeTheLoggers) {
    FfBench bench(Link::Kelvo5, CableModel(46));
    bench.App().m_bConnected = 1;
    CSimItemStore& items = bench.Sim().Items();
    items.Put({5, 1}, FfCategory5Image(1, 0));
    items.Put({5, 3}, FfCategory5Image(3, 2));
    // Item 120 carries unit 1 while the last item that is read, 3, carries 2. The final unit
    // therefore also tells whether 120 was wrongly read.
    items.Put({5, 120}, FfCategory5Image(120, 1));
    PutLogger(bench, 46, 0, {kDocsis, kPal});
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_TRUE(FramesOf(bench.Sim(), '}').empty()) << "a read erases nothing";
    EXPECT_TRUE(items.Get({5, 120})) << "kept, unshown";
    std::vector<std::string> reads;
    for (const SimBytes& frame : FramesOf(bench.Sim(), '|'))
        reads.push_back(std::to_string(frame[2]) + "." + std::to_string(frame[3]));
    // The order matters: both category-5 items come before the logger, because the rows take their
    // unit from them.
    EXPECT_EQ(reads, (std::vector<std::string>{"5.1", "5.3", "3.0"}));
    EXPECT_EQ(g_oem.calls, 1);
    EXPECT_EQ(Cable(bench).m_oemRecord[0], 0xA5) << "into the meter's own OEM record";
    EXPECT_EQ(Cable(bench).m_byLevelUnit, 2);

    std::vector<std::string> folders;
    for (INT_PTR i = 0; i < root.GetCount(); ++i) folders.push_back(root.GetAt(i)->GetName().GetString());
    ASSERT_EQ(folders.size(), 3u) << "no autoscan folder";
    CPlan_Memory* loggers = root.GetAt(2);
    ASSERT_EQ(loggers->GetCount(), 1);
    auto* table = dynamic_cast<CChannel_Bin_KELVO5*>(loggers->GetAt(0));
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<CPropriety_Bin_KELVO1*>(table->GetPropriety()), nullptr);
    EXPECT_EQ(table->GetCount(), 2);
    MeasureRow row;
    ASSERT_TRUE(table->GetRecord(0, row.Bytes()));
    // The same level read 65.5dBuV in the unit 0 test; with unit 2 it reads -41.5dBm, a difference
    // of 107.
    EXPECT_EQ(row.Cell(11), "-41.5dBm ");
    EXPECT_EQ(row.Cell(1), "DOCSIS  ");
}

TEST(CableLoggers, Model39TakesTheShortHeaderRecord) {
    FfBench bench(Link::Kelvo5, CableModel(39));
    PutLogger(bench, 39, 2, {kPal});
    // The directory read fills the item lists that ReadBinList works from, so it has to come first
    // when the list is read directly.
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), TRUE);

    std::vector<CProgram*> records = Records(read->info.m_pNode);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(dynamic_cast<CChannel_Bin_KELVO5*>(records[0]), nullptr);
    EXPECT_NE(dynamic_cast<CPropriety_Bin_KELVO5*>(records[0]->GetPropriety()), nullptr);
    // Loggers are numbered from 0 in the meter and from 1 in the text, so item 2 is shown as
    // "Logger 3".
    EXPECT_EQ(records[0]->GetPropriety()->GetText(), "Logger 3");
    EXPECT_EQ(Cable(bench).m_byLevelUnit, 0) << "no category-5 item: the unit as it was";
}

struct UnitCase {
    const char* name;
    SimBytes image;
    // The unit is set to this value before the read. It differs from the expected one in the first
    // two cases, so a read that changes nothing would be noticed there.
    BYTE before;
    BYTE after;
};

TEST(CableLoggers, TheUnitIsByte510OfTheLastCategory5Item) {
    // The unit 7 is above the largest known one, 2, and falls back to 0. The 300-byte image ends
    // before byte 510, so the unit 2 set beforehand has to survive.
    const UnitCase cases[] = {
        {"Unit1", FfCategory5Image(0, 1), 0, 1},
        {"Unit7IsDbuv", FfCategory5Image(0, 7), 2, 0},
        {"NoByte510KeepsTheUnit", FfCategory5Image(0, 1, 300), 2, 2},
    };
    for (const UnitCase& c : cases) {
        FfBench bench(Link::Kelvo5, CableModel(39));
        bench.Sim().Items().Put({5, 0}, c.image);
        ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
        // Set after the directory read and directly before the call under test, so the outcome
        // depends on ReadCategory5Items alone.
        Cable(bench).m_byLevelUnit = c.before;
        EXPECT_EQ(bench.Run([&] { return Cable(bench).ReadCategory5Items(); }), TRUE) << c.name;
        EXPECT_EQ(Cable(bench).m_byLevelUnit, c.after) << c.name;
    }
}

// A failed category-5 read or OEM read: no logger read, 21889, the pair list emptied.
TEST(CableLoggers, AFailedCategory5OrOemReadEndsTheListBeforeAnyLogger) {
    // One pass leaves the category-5 requests unanswered while the OEM read would succeed; the
    // other answers them and lets the OEM read fail. The OEM call count, 0 and then 1, shows that
    // the second read is not tried after the first has failed.
    for (const bool oemFails : {false, true}) {
        FfBench bench(Link::Kelvo5, CableModel(39, oemFails ? 0 : 1));
        bench.Sim().Items().Put({5, 0}, FfCategory5Image(0, 1));
        PutLogger(bench, 39, 0, {kPal});
        ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
        if (!oemFails)
            bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == '|' && frame[2] == 5; }, 10);
        std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

        EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), FALSE);

        for (const SimBytes& frame : FramesOf(bench.Sim(), '|')) EXPECT_EQ(frame[2], 5) << "no logger read";
        EXPECT_EQ(g_oem.calls, oemFails ? 1 : 0);
        EXPECT_TRUE(Records(read->info.m_pNode).empty());
        ASSERT_FALSE(bench.Messages().empty());
        EXPECT_EQ(bench.Messages().back(), "Error during upload: possible loss of data!!");
        // The pair list was filled by the directory read above, so its emptiness here is the work
        // of the failure path.
        EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
    }
}

// ---- The memory readers -------------------------------------------------------------------------

std::vector<std::string> FolderNames(CPlan_Memory& root) {
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < root.GetCount(); ++i) names.push_back(root.GetAt(i)->GetName().GetString());
    return names;
}

TEST(CableMemory, ReadInstrumentFilesAddsTheCustomizeFolderWhoseReadDecides) {
    // The channel plans and loggers read well in both passes; only the OEM answer changes, so the
    // overall result can be traced to it alone.
    for (const int oemAnswer : {1, 0}) {
        FfBench bench(Link::Kelvo5, CableModel(48, oemAnswer));
        bench.App().m_bConnected = 1;
        CSimItemStore& items = bench.Sim().Items();
        items.Put({1, 120}, FfPlanImage(1, 120, "STD", 0, {}));
        items.Put({2, 150}, FfPlanImage(2, 150, "MEM", 0, {SimBytes{1}}));
        items.Put({2, 210}, FfPlanImage(2, 210, "MEM", 0, {SimBytes{1}}));
        items.Put({3, 100}, FfLoggerImage(100, Header(48, 0)));
        items.Put({5, 130}, FfCategory5Image(130, 1));
        CMemoryDoc doc;
        // The document lives on the stack and must not delete itself.
        doc.m_bAutoDelete = FALSE;

        const int result = bench.Run([&] { return bench.X7().ReadInstrumentFiles(0, &doc); });

        EXPECT_EQ(result, oemAnswer ? TRUE : FALSE) << "the Customize folder's read decides";
        EXPECT_TRUE(FramesOf(bench.Sim(), '}').empty()) << "a read erases nothing";
        for (const CSimItemKey key : {CSimItemKey{1, 120}, CSimItemKey{2, 150}, CSimItemKey{2, 210}, CSimItemKey{3, 100}})
            EXPECT_TRUE(items.Get(key)) << int(key.category) << "." << int(key.number) << " kept, unshown";
        EXPECT_EQ(FolderNames(doc.m_Root).size(), 3u);
        CPlan_Memory* customize = doc.m_Root.GetAt(2);
        ASSERT_EQ(customize->GetCount(), 1);
        auto* record = dynamic_cast<CChannel_Oem*>(customize->GetAt(0));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetName(), "Customize");
        EXPECT_EQ(record->GetPropriety()->GetText(), "Customize");
        EXPECT_EQ(record->GetPropriety()->GetFileNumber(), 0);
        // The record is added even when the OEM read fails; its block then begins with 0 in place
        // of the 0xA5 of a successful read.
        EXPECT_EQ(record->GetBlock()[0], oemAnswer ? 0xA5 : 0) << "the block the OEM read filled";
        EXPECT_EQ(g_oem.calls, 1);
        EXPECT_EQ(Count(bench.Sim(), 'n'), 1u) << "the refresh key";
        EXPECT_EQ(doc.m_nModelCode, 48);
    }
}

TEST(CableMemory, TheDirectoryIsTriedThreeTimesWithPauses) {
    FfBench bench(Link::Kelvo5, CableModel(39));
    bench.App().m_bConnected = 1;
    // Two directory requests go unanswered and the third gets its reply, so success needs exactly
    // three '{' frames.
    bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == '{'; }, 2);
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);

    EXPECT_EQ(Count(bench.Sim(), '{'), 3u);
    EXPECT_EQ(FolderNames(root).size(), 3u);
}

// The lists stay empty and the folders are read over them: the channel plans' read decides.
TEST(CableMemory, ThreeFailedDirectoryReadsLeaveTheListsEmpty) {
    FfBench bench(Link::Kelvo5, CableModel(39));
    bench.App().m_bConnected = 1;
    // The simulator does hold a logger, so the absence of '|' frames comes from the empty lists
    // and not from an empty meter.
    PutLogger(bench, 39, 0, {kPal});
    bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == '{'; }, 3);
    CPlan_Memory root;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);

    EXPECT_EQ(Count(bench.Sim(), '{'), 3u);
    EXPECT_EQ(Count(bench.Sim(), '|'), 0u);
    EXPECT_EQ(FolderNames(root).size(), 3u);
}

// ---- The display dump of model 48 ------------------------------------------------------------------

class DisplayDump : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart when tests run at the same time.
        m_folder = std::filesystem::temp_directory_path() /
                   ("kavlo_dump_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // The work folder belongs to the program's run and not to one test, so files left by an
        // earlier test are removed before the file counts are checked.
        for (const auto& entry : std::filesystem::directory_iterator(Work())) std::filesystem::remove_all(entry.path());
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    // The dump is a work file of the program's own; the documents folder (m_folder) stays empty.
    static std::filesystem::path Work() { return AfxOsPath(RunWorkFolderPath()); }
    std::filesystem::path Dump() const { return Work() / "Display.hex"; }
    static size_t Files(const std::filesystem::path& folder) {
        // Counts the direct entries of the folder, subfolders among them, without going into them.
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}));
    }
    std::filesystem::path m_folder;
};

TEST_F(DisplayDump, ADumpOfTheRightLengthIsWrittenUnchanged) {
    FfBench bench(Link::Kelvo5, CableModel(48));
    bench.App().m_strDocumentsFolder = m_folder.string().c_str();

    EXPECT_EQ(bench.Run([&] { return bench.X7().CaptureScreen(); }), TRUE);

    ASSERT_TRUE(std::filesystem::exists(Dump()));
    EXPECT_EQ(std::filesystem::file_size(Dump()), kFfDisplayDumpSize);
    // Binary mode is needed because the dump may hold any byte value, and a text stream could
    // alter line ends.
    std::ifstream in(Dump(), std::ios::binary);
    const SimBytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == FfDisplayDump()) << "the bytes in order";
    EXPECT_EQ(bench.X7().m_dwCaptureSize, kFfDisplayDumpSize) << "the size the screen view reads the picture by";
    EXPECT_EQ(Count(bench.Sim(), 0x86), 1u);
    EXPECT_EQ(Files(Work()), 1u) << "no other work file left";
    EXPECT_EQ(Files(m_folder), 0u) << "nothing in the documents folder";
}

// The dump holds data bytes 0x11; where the serial bridge passes a chunk on at each of them (the
// next one 100 ms later) the dump is still read whole, at the first try.
TEST_F(DisplayDump, ChunksEndingInADataByte11StillGiveTheWholeDump) {
    FfBench bench(Link::Kelvo5, CableModel(48));
    bench.App().m_strDocumentsFolder = m_folder.string().c_str();
    bench.Sim().BreakAtEndBytes(100);
    const SimBytes dump = FfDisplayDump();

    EXPECT_EQ(bench.Run([&] { return bench.X7().CaptureScreen(); }), TRUE);

    ASSERT_TRUE(std::filesystem::exists(Dump()));
    std::ifstream in(Dump(), std::ios::binary);
    const SimBytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == dump) << "the bytes in order";
    // A single request shows that the pauses were bridged within the first try; a dump rejected as
    // too short would have been asked for again.
    EXPECT_EQ(Count(bench.Sim(), 0x86), 1u);
}

// Directory item 17 is the byte 0x11 at an odd place of the answer: a chunk that ends with it
// does not end the list, also when the rest comes after the pause (300 ms), on every cable model.
// Only model 39 pauses after the list's closing 0x11.
TEST(CableDirectory, AChunkEndingInItem17DoesNotEndTheList) {
    for (const int model : {39, 46, 48}) {
        SCOPED_TRACE(model);
        CBenchOptions options = CableModel(model);
        // The clock does not advance by itself here, so the waits handed to Run have to match the
        // ones the directory read makes.
        options.automaticClock = false;
        FfBench bench(Link::Kelvo5, options);
        bench.Sim().Items().Put({2, 17}, FfPlanImage(2, 17, "P17", 0, {SimBytes{1}}));
        bench.Sim().Items().Put({2, 3}, FfPlanImage(2, 3, "P3", 0, {SimBytes{1}}));
        bench.Sim().BreakAtEndBytes(300);

        // The three models differ only in the last wait of 200 ms, which model 39 adds after the
        // end of the list.
        const std::vector<DWORD> waits =
            model == 39 ? std::vector<DWORD>{1000, 10000, 200} : std::vector<DWORD>{1000, 10000};
        EXPECT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }, waits), TRUE);

        // 0x11 is item 17 and is followed by item 3. A list cut off at the first 0x11 would lack
        // the 03.
        EXPECT_EQ(SimHex(bench.X7().m_memoryPlanList.vec()), "11 03");
    }
}

TEST_F(DisplayDump, FiveDumpsOfTheWrongLengthLeaveNoFile) {
    CBenchOptions options = CableModel(48);
    // One byte short is the smallest possible error in length, so this also shows that the length
    // is compared exactly.
    options.identity.screen = FfDisplayDump(kFfDisplayDumpSize - 1);
    FfBench bench(Link::Kelvo5, options);
    bench.App().m_strDocumentsFolder = m_folder.string().c_str();

    EXPECT_EQ(bench.Run([&] { return bench.X7().CaptureScreen(); }), FALSE);

    // Five requests are made before the capture gives up, and the rejected data must leave nothing
    // behind in either folder.
    EXPECT_EQ(Count(bench.Sim(), 0x86), 5u);
    EXPECT_EQ(Files(Work()), 0u) << "no dump and no work file";
    EXPECT_EQ(Files(m_folder), 0u);
}

}  // namespace
