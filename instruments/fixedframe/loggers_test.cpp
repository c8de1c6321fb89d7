// Loggers end to end against the simulated instrument: the USB meters' header, kind pass and cell
// pass (0x85 per cell), the verdict of PLOVIS-JVR / JVR+, a meter that stops answering; the first
// serial branch's logger built from one block; the list upload into a folder and the erase.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channels/measure/channel_bin.h"
#include "channels/measure/channel_bin_zv32y.h"
#include "channels/measure/measure_row.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/propriety.h"
#include "testing/wait_cursor_counter.h"

namespace {

using namespace fftest;

// The cell request code, found at byte 1 of a frame; byte 3 then carries the row counted from 1
// and byte 4 the cell.
constexpr BYTE kReadCell = 0x85;
// Bits 0 to 3 and bit 11 are set, so a row with this mask fills cells 0, 1, 2, 3 and 11.
constexpr DWORD kRadioOnK7 = 0x80F;

// ---- USB loggers -------------------------------------------------------------------------------------

// The USB header from offset 16: plan byte, bytes 1-20 as 0x40 + i, and the row count at 39.
SimBytes UsbHeader(BYTE plan, BYTE rows) {
    // Index i lands at block offset 16 + i, so 24 bytes reach exactly to the row count: 16 + 23 =
    // 39. Indexes 21 and 22 stay zero and are not copied by ReadBinProperty.
    SimBytes header(24, 0);
    header[0] = plan;
    // A different value per byte makes a shifted or shortened copy show up as a mismatch.
    for (size_t i = 1; i <= 20; ++i) header[i] = static_cast<BYTE>(0x40 + i);
    header[23] = rows;
    return header;
}

using Cells = std::vector<std::string>;

// A row of 21 cells: the kind in cell 1, "c<k>" elsewhere unless given.
Cells Row(const char* kind, std::initializer_list<std::pair<int, const char*>> others = {}) {
    // Cell 20 gets text too, although the column mask stops at bit 19, so a reader that wrongly
    // asked for it would leave "c20" in the row.
    Cells cells(21);
    for (size_t k = 0; k < cells.size(); ++k) cells[k] = "c" + std::to_string(k);
    cells[1] = kind;
    for (const auto& [k, text] : others) cells[static_cast<size_t>(k)] = text;
    return cells;
}

// Files the logger in two places, because the header comes from the block and the cells are
// answered one by one. The number counts from 0. The row count is taken before the rows are moved
// away, and must fit in a byte.
void PutUsbLogger(CSimFixedFrame& sim, BYTE number, std::vector<Cells> rows, BYTE plan = 1) {
    sim.Items().Put({3, number}, FfLoggerImage(number, UsbHeader(plan, static_cast<BYTE>(rows.size()))));
    sim.SetLoggerCells(number, std::move(rows));
}

// A nonzero fill such as 0xEE shows which bytes the reader really wrote or cleared; a zero fill
// would hide an untouched cell.
std::vector<MeasureRow> RowBuffer(size_t rows, BYTE fill) {
    std::vector<MeasureRow> buffer(rows);
    for (MeasureRow& row : buffer) row.bytes.fill(fill);
    return buffer;
}

// "row.cell" of every 0x85 frame.
std::vector<std::string> CellReads(CSimFixedFrame& sim) {
    // Entries keep the order of the requests, with the row from 1 and the cell from 0: "1.11" is
    // cell 11 of the first row. A request sent twice gives two entries.
    std::vector<std::string> reads;
    for (const SimBytes& frame : FramesOf(sim, kReadCell))
        reads.push_back(std::to_string(frame[3]) + "." + std::to_string(frame[4]));
    return reads;
}

std::vector<CMeasureTableRecord*> Tables(CPlan_Memory* folder) {
    // A null folder gives an empty list, and records of other classes are skipped. The pointers
    // are borrowed, so the folder must outlive them.
    std::vector<CMeasureTableRecord*> tables;
    for (INT_PTR i = 0; folder && i < folder->GetCount(); ++i)
        if (auto* table = dynamic_cast<CMeasureTableRecord*>(folder->GetAt(i))) tables.push_back(table);
    return tables;
}

MeasureRow RowOf(CMeasureTableRecord* table, WORD index) {
    // EXPECT is used because ASSERT cannot be used in a function that returns a value; after a
    // failed read the row is still returned.
    MeasureRow row;
    EXPECT_TRUE(table->GetRecord(index, row.Bytes()));
    return row;
}

TEST(UsbLoggers, TheListIsReadInAscendingOrderAndPutBack) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    // The numbers are filed out of order on purpose, so that the order of the directory and the
    // order of the upload can be told apart.
    for (BYTE n : {5, 0, 2}) PutUsbLogger(bench.Sim(), n, {Row("RADIO")});
    // The directory read has to come first: it fills m_loggerList, which ReadBinList walks.
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    std::vector<int> order;
    // Byte 3 of a block request is the file number. A single request per logger is enough because
    // HoldLoggerBlock hands the block already held for the header to the row reader.
    for (const SimBytes& frame : FramesOf(bench.Sim(), '|')) order.push_back(frame[3]);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 5})) << "one block read per logger, ascending";
    // The list is walked in ascending order, but the member must still hold the directory's own
    // order afterwards.
    EXPECT_EQ(SimHex(bench.X7().m_loggerList.vec()), "05 00 02");
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 3u);
    std::vector<std::string> texts;
    for (CMeasureTableRecord* table : tables) {
        EXPECT_NE(dynamic_cast<CChannel_Bin_K7*>(table), nullptr);
        texts.push_back(table->GetPropriety()->GetText().GetString());
        EXPECT_EQ(table->GetCount(), 1);
        EXPECT_EQ(table->m_nVersionInfo, 1);
        EXPECT_EQ(table->GetReferenceName(), read->info.m_strPath);
    }
    // The displayed number is the file number plus one, so files 0, 2 and 5 become 1, 3 and 6.
    EXPECT_EQ(texts, (std::vector<std::string>{"Logger 1", "Logger 3", "Logger 6"}));
    EXPECT_EQ(RowOf(tables[2], 0).Cell(1), "RADIO");
    EXPECT_FALSE(bench.X7().m_bBlockBufferHeld) << "the block is let go";
}

TEST(UsbLoggers, TheHeaderCapsItsFirstByteAt200AndTakesTheRowCount) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    // A first byte of 230 is above the cap and must come back as 200.
    bench.Sim().Items().Put({3, 4}, FfLoggerImage(4, UsbHeader(230, 7)));
    bench.Sim().Items().Put({3, 5}, FfLoggerImage(5, UsbHeader(200, 7)));
    for (BYTE n : {4, 5}) {
        BYTE header[22] = {};
        ASSERT_EQ(bench.Run([&] { return bench.X7().ReadBinProperty(n, header); }), 1);
        EXPECT_EQ(header[0], 200) << int(n);
        // The cap applies to the first byte alone; the next twenty are copied unchanged.
        for (size_t i = 1; i <= 20; ++i) EXPECT_EQ(header[i], 0x40 + i) << i;
        // The row count moves from block offset 39 to index 21, next to the copied bytes, since
        // offsets 37 and 38 are left out.
        EXPECT_EQ(header[21], 7);
        // A successful header read does not release the block; ReadLogger uses it and lets it go
        // afterwards.
        EXPECT_TRUE(bench.X7().m_bBlockBufferHeld) << "kept for the rows";
    }
}

TEST(UsbLoggers, AHeaderBlockTooShortIsNoLogger) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    SimBytes cut = FfLoggerImage(4, UsbHeader(1, 7));
    // 39 bytes end at offset 38, one short of the row count at 39. This is the longest block that
    // is still refused.
    cut.resize(39);
    bench.Sim().Items().Put({3, 4}, cut);
    BYTE header[22] = {};
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinProperty(4, header); }), 0);
    // The refused block is released, otherwise HoldLoggerBlock would offer it again to the next
    // reader.
    EXPECT_FALSE(bench.X7().m_bBlockBufferHeld);
}

TEST(UsbLoggers, ARadioRowOnK7ReadsOnlyItsColumns) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    PutUsbLogger(bench.Sim(), 1, {Row("RADIO", {{11, "60.0dBuV"}})});
    std::vector<MeasureRow> rows = RowBuffer(1, 0xEE);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLogger(1, rows[0].Bytes(), 1); }), TRUE);

    // The kind is asked for first because it decides the mask; the second pass skips cell 1 and
    // sends no request for a column outside the mask.
    EXPECT_EQ(CellReads(bench.Sim()), (std::vector<std::string>{"1.1", "1.0", "1.2", "1.3", "1.11"}));
    EXPECT_EQ(rows[0].Mask(), kRadioOnK7);
    EXPECT_EQ(rows[0].Cell(1), "RADIO");
    EXPECT_EQ(rows[0].Cell(0), "c0");
    EXPECT_EQ(rows[0].Cell(11), "60.0dBuV");
    // These cells held 0xEE before the read. Writing a terminator into their first byte is enough
    // to make them read as empty.
    for (int k : {4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20}) EXPECT_EQ(rows[0].Cell(k), "") << k;
    // A cell field is 14 bytes wide, so cell 11 covers bytes 154 to 167. The text takes 8 of them
    // and the other 6 must be zero, not 0xEE, because the whole zeroed field is copied.
    EXPECT_EQ(SimHex(SimBytes(rows[0].Bytes() + 14 * 11, rows[0].Bytes() + 14 * 12)),
              "36 30 2E 30 64 42 75 56 00 00 00 00 00 00")
        << "twelve bytes sent, the field ends in zeros";
}

struct KindCase {
    // The text goes into cell 1 exactly as written, so its spaces and letter case are part of the
    // case.
    int model;
    const char* kind;
    DWORD mask;
};

// GoogleTest calls this to describe the parameter in its output; without it the struct would be
// printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << "model " << c.model << " \"" << c.kind << "\""; }

class UsbKindPassTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(UsbKindPassTest, TheKindCellChoosesTheRowsColumns) {
    const KindCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    PutUsbLogger(bench.Sim(), 0, {Row(c.kind)});
    std::vector<MeasureRow> rows = RowBuffer(1, 0);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLogger(0, rows[0].Bytes(), 1); }), TRUE);
    EXPECT_EQ(rows[0].Mask(), c.mask);
    // Row gives every cell some text, so a cell is empty exactly when its mask bit is clear.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(rows[0].Cell(k).IsEmpty(), (c.mask & (1u << k)) == 0) << k;
    EXPECT_EQ(rows[0].Cell(20), "");
}

// Spaces around the kind do not matter but case does: on model 22 "  COFDM  " selects 0x9F9CF,
// while "cofdm" gets all twenty columns. On model 18 "cofdm" gets 0xFDEFB, which lacks columns 2,
// 8 and 13.
const KindCase kKindCases[] = {
    {22, "  COFDM  ", 0x9F9CF}, {22, "cofdm", 0xFFFFF}, {18, "cofdm", 0xFDEFB},
    {19, "QPSK", 0xBF9CF},      {19, "RADIO", 0x80F},   {28, "COFDM T2", 0xBF9CF},
};
// Test names may hold only letters, digits and underscores and must be unique, so the spaces are
// dropped. The two COFDM cases of model 22 still differ by case.
INSTANTIATE_TEST_SUITE_P(Models, UsbKindPassTest, ::testing::ValuesIn(kKindCases), [](const auto& info) {
    std::string name = "Model" + std::to_string(info.param.model) + "_";
    for (const char* p = info.param.kind; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST(UsbLoggers, TheX7LineStripsWhatItsDisplayDraws) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    // One control character stands before the kind and two after the value of cell 0, which covers
    // both ends of a text.
    PutUsbLogger(bench.Sim(), 0, {Row("\x01QAM", {{0, "1\x02\x03"}})});
    std::vector<MeasureRow> rows = RowBuffer(1, 0);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLogger(0, rows[0].Bytes(), 1); }), TRUE);
    EXPECT_EQ(rows[0].Cell(1), "QAM");
    // The kind is stripped before the mask is looked up, so the mask is the one for plain "QAM".
    EXPECT_EQ(rows[0].Mask(), 0x87BFFu);
    EXPECT_EQ(rows[0].Cell(0), "1");
}

struct VerdictCase {
    int model;
    const char* margin;
    const char* verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << "model " << c.model << " \"" << c.margin << "\""; }

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, Model34RatesCofdmRowsByTheirMargin) {
    const VerdictCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    // Cell 19 arrives as "read", which tells a verdict left alone from one the program wrote. The
    // leading space shows that COFDM is searched for within the kind, not compared whole.
    PutUsbLogger(bench.Sim(), 0, {Row(" COFDM", {{16, c.margin}, {19, "read"}})});
    std::vector<MeasureRow> rows = RowBuffer(1, 0);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLogger(0, rows[0].Bytes(), 1); }), TRUE);
    EXPECT_EQ(rows[0].Cell(19), c.verdict);
}

// The limits are tested on both sides: 7 is above 6 and passes, 6 and 0 are marginal, -1 fails. "
// ---- " is trimmed to "----" and keeps the text read, and so does model 28, which is not rated at
// all.
const VerdictCase kVerdictCases[] = {
    {34, "  7 dB", "PASS"}, {34, "  6 dB", "MARG"}, {34, "0 dB", "MARG"}, {34, " -1 dB", "FAIL"},
    {34, " ---- ", "read"}, {28, "  7 dB", "read"},
};
INSTANTIATE_TEST_SUITE_P(Margins, VerdictTest, ::testing::ValuesIn(kVerdictCases));

TEST(UsbLoggers, AMeterThatStopsAnsweringInARowEndsTheReadWithFailure) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    PutUsbLogger(bench.Sim(), 0, {Row("COFDM"), Row("COFDM"), Row("COFDM")});
    // Row 2 goes silent from cell 6, the first COFDM column after cell 3. Cell 1 is still
    // answered, so the kind pass completes for all three rows and the failure falls in the cell
    // pass.
    bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == kReadCell && frame[3] == 2 && frame[4] >= 6; },
                           1000);
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    // A failed upload also empties the directory pairs.
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
    size_t cell6 = 0;
    for (const std::string& reads : CellReads(bench.Sim())) {
        // Row 3 was asked for its kind before row 2 failed, and for nothing after that.
        EXPECT_TRUE(reads.substr(0, 2) != "3." || reads == "3.1") << "row 3 only in the kind pass: " << reads;
        if (reads == "2.6") ++cell6;
        EXPECT_TRUE(reads == "2.6" || reads.substr(0, 2) != "2." || reads == "2.0" || reads == "2.1" ||
                    reads == "2.2" || reads == "2.3")
            << reads;
    }
    // A lower bound, because the reader counts ten failed calls and not the frames sent.
    EXPECT_GE(cell6, 10u) << "ten failed reads";
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 1u) << "the logger goes in with what was read";
    // Row 1 was finished up to its last column, and row 2 keeps the cells that came before the
    // silence.
    EXPECT_EQ(RowOf(tables[0], 0).Cell(19), "c19");
    EXPECT_EQ(RowOf(tables[0], 1).Cell(3), "c3");
}

TEST(UsbLoggers, ASilentHeaderInsertsTheLoggerUnderItsNumber) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    for (BYTE n : {1, 3}) PutUsbLogger(bench.Sim(), n, {Row("RADIO")});
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    // Only the block request of file 1 is answered wrongly; file 3 would read well, so its absence
    // below shows that the first failure ends the list.
    bench.Sim().WrongAckFor([](const SimBytes& frame) { return frame[1] == '|' && frame[3] == 1; }, 1000);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 1u) << "logger 3 is not read";
    // No header was read, so the name falls back to the numbered text, which is file number 1 plus
    // one.
    EXPECT_EQ(tables[0]->GetName(), "Logger 2");
    EXPECT_EQ(tables[0]->GetCount(), 0);
    // The rows are not attempted once the block read has failed.
    EXPECT_EQ(Count(bench.Sim(), kReadCell), 0u);
}

TEST(Loggers, EraseRefreshesAfterTheLastOfABatch) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    PutUsbLogger(bench.Sim(), 2, {Row("RADIO")});
    CWaitCursorCounter cursor;
    EXPECT_EQ(bench.Run([&] { return bench.X7().EraseLoggerItem(2); }), TRUE);
    EXPECT_FALSE(bench.Sim().Items().Get({3, 2}));
    EXPECT_EQ(Count(bench.Sim(), '{'), 1u);
    EXPECT_EQ(bench.Sim().Keys().size(), 1u) << "the refresh key";
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());

    // With the flag cleared the item counts as one inside a batch: the erase command still goes
    // out, but the key count stays at one.
    bench.App().m_bLastItemOfBatchErase = 0;
    EXPECT_EQ(bench.Run([&] { return bench.X7().EraseLoggerItem(2); }), TRUE) << "the command was answered";
    EXPECT_EQ(Count(bench.Sim(), '{'), 1u);
    EXPECT_EQ(bench.Sim().Keys().size(), 1u);
}

// ---- The first serial branch ---------------------------------------------------------------------------

// The 98-byte header: the row count at 21 and the name from 22.
SimBytes SerialHeader(BYTE rows, const char* name) {
    // Zero filling ends the name, which has to be shorter than the 76 bytes left after index 22.
    SimBytes header(98, 0);
    header[21] = rows;
    std::memcpy(header.data() + 22, name, std::strlen(name));
    return header;
}

// Positions given in the list must be below 50, as they are not checked.
SimBytes Record(BYTE kind, std::initializer_list<std::pair<size_t, BYTE>> bytes = {}) {
    SimBytes record(50, 0);
    record[0] = kind;
    for (const auto& [at, value] : bytes) record[at] = value;
    return record;
}

// RADIO "E21" at 474 MHz, "TV<micro>", 65.4 dBuV.
SimBytes RadioRecord() {
    // Numbers are stored low byte first: 0xDA 0x01 is 0x01DA, or 474, and 0x8E 0x02 is 0x028E, or
    // 654 tenths, shown as 65.4.
    SimBytes record = Record(1, {{1, 'E'}, {2, '2'}, {3, '1'}, {12, 0xDA}, {13, 0x01}, {22, 0x8E}, {23, 0x02}});
    record[14] = 'T';
    record[15] = 'V';
    record[16] = 0xB5;
    return record;
}

// QPSK (kind 31) with the DVB-S2 bit and mode 12 (QPSK 2/3).
SimBytes DvbS2Record() { return Record(31, {{41, 0x80}, {30, 12}}); }

TEST(SerialLoggers, ALoggerIsOneBlockCommand) {
    FfBench bench(Link::Bolk, AutomaticModel(52));
    // In the third record 0xFA is 250 tenths, a C/N of 25.0 dB, from which the program works out
    // the margin in cell 16.
    bench.Sim().Items().Put({3, 0}, FfLoggerImage(0, SerialHeader(3, "SITE A"),
                                                  {RadioRecord(), DvbS2Record(), Record(19, {{36, 2}, {37, 1}, {24, 0xFA}})}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_EQ(FramesOf(bench.Sim(), '|').size(), 1u);
    EXPECT_EQ(Count(bench.Sim(), kReadCell), 0u);
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_NE(dynamic_cast<CChannel_Bin_ZV32Y*>(tables[0]), nullptr);
    // The name comes from the header, while the text is still made from the file number.
    EXPECT_EQ(tables[0]->GetName(), "SITE A");
    EXPECT_EQ(tables[0]->GetPropriety()->GetText(), "Logger 1");
    ASSERT_EQ(tables[0]->GetCount(), 3);

    const MeasureRow radio = RowOf(tables[0], 0);
    EXPECT_EQ(radio.Mask(), 0x80Fu);
    // The program pads the cells it formats to fixed widths, so the spaces are part of the
    // expected values.
    const char* const radioCells[] = {"  1", "RADIO    ", "E21", "474.00 "};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(radio.Cell(k), radioCells[k]) << k;
    EXPECT_EQ(radio.Cell(11), "65.4dBuV ");
    for (int k : {4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20}) EXPECT_EQ(radio.Cell(k), "") << k;

    const MeasureRow s2 = RowOf(tables[0], 1);
    EXPECT_EQ(s2.Cell(1), "QPSK S2  ") << "kind 31 with bit 7 of byte 41 is DVB-S2";
    // The kind is changed to 33 before the mode is formatted, so the mask follows the S2 text as
    // well. Columns 2, 8, 13 and 18 are left out.
    EXPECT_EQ(s2.Mask(), 0xBDEFBu);
    EXPECT_EQ(s2.Cell(17), "QPSK 2/3");
    EXPECT_EQ(RowOf(tables[0], 2).Cell(16), " 6 dB") << "64QAM 2/3, C/N 25.0 dB";
}

TEST(SerialLoggers, TheMicroSignBecomesU) {
    FfBench bench(Link::Bolk, AutomaticModel(52));
    SimBytes record = RadioRecord();
    record[0] = 25;  // AN.SAT shows the name
    bench.Sim().Items().Put({3, 0}, FfLoggerImage(0, SerialHeader(1, "N"), {record}));
    // The buffer is passed straight to ReadLogger, with no directory or header read before it;
    // ReadLogger fetches the block itself.
    std::vector<MeasureRow> rows = RowBuffer(1, 0xEE);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadLogger(0, rows[0].Bytes(), 1); }), TRUE);
    EXPECT_EQ(rows[0].Cell(5), "TVu     ");
}

struct SerialTableCase {
    int model;
    const char* table;
};

void PrintTo(const SerialTableCase& c, std::ostream* os) { *os << "model " << c.model; }

class SerialTableTest : public ::testing::TestWithParam<SerialTableCase> {};

// The first cast that succeeds decides, so a class must be tested before any class it derives
// from.
const char* TableClass(CMeasureTableRecord* table) {
    if (dynamic_cast<CChannel_Bin_ZV32Y*>(table)) return "ZV32Y";
    if (dynamic_cast<CChannel_Bin_K7*>(table)) return "K7";
    if (dynamic_cast<CChannel_Bin_ZX*>(table)) return "ZX";
    if (dynamic_cast<CChannel_Bin_ZXW*>(table)) return "ZXW";
    if (dynamic_cast<CChannel_Bin_ZW*>(table)) return "ZW";
    return "other";
}

TEST_P(SerialTableTest, TheModelChoosesTheTable) {
    const SerialTableCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    // A USB logger needs its cells filed separately, while a serial one carries its records inside
    // the block.
    if (LinkOfModel(c.model) == Link::Usb)
        PutUsbLogger(bench.Sim(), 0, {Row("RADIO")});
    else
        bench.Sim().Items().Put({3, 0}, FfLoggerImage(0, SerialHeader(1, "L"), {RadioRecord()}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), TRUE);
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_STREQ(TableClass(tables[0]), c.table);
    // Only five characters are compared because the serial branch pads the kind with spaces and
    // the USB cell does not.
    EXPECT_EQ(RowOf(tables[0], 0).Cell(1).Left(5), "RADIO");
}

// The first row holds codes looked up in the serial tables, where unlisted ones such as 52 fall
// back to ZV32Y. The second row holds USB models, whose table follows from their line.
const SerialTableCase kSerialTableCases[] = {
    {57, "ZX"}, {61, "ZX"}, {74, "K7"}, {56, "K7"}, {82, "K7"}, {52, "ZV32Y"}, {51, "ZV32Y"}, {60, "ZV32Y"},
    {18, "ZX"}, {19, "ZW"}, {20, "ZXW"}, {22, "K7"}, {28, "ZV32Y"}, {34, "ZV32Y"},
};
INSTANTIATE_TEST_SUITE_P(Models, SerialTableTest, ::testing::ValuesIn(kSerialTableCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

TEST(SerialLoggers, ABlockShortOfRecordsBuildsTheRowsItHoldsAndFails) {
    FfBench bench(Link::Bolk, AutomaticModel(52));
    // The header promises three rows but one record follows, which ends at 132 + 50 = 182. The
    // second would need bytes up to 232, so the read stops there.
    bench.Sim().Items().Put({3, 0}, FfLoggerImage(0, SerialHeader(3, "SHORT"), {RadioRecord()}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddLoggerDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinList(&read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    const std::vector<CMeasureTableRecord*> tables = Tables(read->info.m_pNode);
    ASSERT_EQ(tables.size(), 1u);
    // The table is sized by the header's count, not by the records that arrived.
    ASSERT_EQ(tables[0]->GetCount(), 3);
    EXPECT_EQ(RowOf(tables[0], 0).Cell(1), "RADIO    ");
    EXPECT_EQ(RowOf(tables[0], 1).Cell(1), "") << "nothing built from beyond the block";
    // ReadLogger lets the block go on failure too.
    EXPECT_FALSE(bench.X7().m_bBlockBufferHeld);
}

TEST(SerialLoggers, TheHeaderIs98BytesFrom16) {
    FfBench bench(Link::Bolk, AutomaticModel(52));
    SimBytes header = SerialHeader(2, "HEAD");
    // From index 50 on each byte holds its own index, so a copy that is shifted or ends early
    // cannot match.
    for (size_t i = 50; i < header.size(); ++i) header[i] = static_cast<BYTE>(i);
    bench.Sim().Items().Put({3, 1}, FfLoggerImage(1, header));
    // The buffer is larger than the header and prefilled, so a write past the 98 bytes would show
    // at index 98.
    BYTE copied[116];
    std::memset(copied, 0xEE, sizeof copied);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadBinPropertyAlt2(1, copied); }), 1);
    EXPECT_EQ(SimBytes(copied, copied + 98), header);
    EXPECT_EQ(copied[98], 0xEE);
}

}  // namespace
