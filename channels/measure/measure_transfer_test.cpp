// The measurement tables and the instrument: reading a table (header, rows, mask and order
// rebuilt even after a failed read), erasing it, nothing else sent; the records and capacity;
// the link to the tree; the model name a caption takes from the connected instrument.
#include <gmock/gmock.h>

#include "channels/measure/measure_test_support.h"
#include "plan/directory.h"

namespace {

using ::testing::ElementsAre;

// The row count asked of ReadLogger comes out of the header, so the header has to be read first.
// Here it says 2, and both rows arrive.
TEST_F(MeasureTableTest, UploadReadsTheHeaderThenTheRowsOfItsCount) {
    auto table = Uploaded({MakeRow({{0, "001"}}, 0x80F), MakeRow({{0, "002"}}, 0x390F)}, {.plan = 7});
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinProperty", "ReadLogger"));
    const CFakeInstrument::Call& read = instrument.Calls().back();
    EXPECT_EQ(read.file, 2) << "the file's number in the instrument";
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(table->GetCount(), 2);
    // An upload takes this figure as it stands, without the extra one that the constructor and
    // SetCapacity add.
    EXPECT_EQ(table->GetCapacity(), 50) << "the property record's capacity";
    EXPECT_EQ(table->GetFileNumber(), 7) << "the plan number, not the file number";
    CString cell;
    EXPECT_EQ(table->GetCellText(1, 0, cell), 1);
    EXPECT_EQ(cell, "002");
}

// The record asks for room for 3 rows, which the constructor turns into 4, and the instrument then
// delivers 9.
TEST_F(MeasureTableTest, UploadGrowsTheBufferToTheHeadersCount) {
    std::vector<MeasureRow> rows;
    for (int i = 0; i < 9; ++i) rows.push_back(MakeRow({{0, std::to_string(i).c_str()}}, 1));
    ScriptInstrument(rows);
    CChannel_Bin table(MakeLoggerPropriety({}, 2, 0, 3));
    EXPECT_EQ(table.GetCapacity(), 4);
    EXPECT_EQ(table.UploadFromInstrument(), 1);
    EXPECT_EQ(table.GetCount(), 9);
    // After an upload the capacity is the record's own figure and can be below the count, here 3
    // against 9. It does not tell how many rows the buffer holds: row 8 is still readable.
    EXPECT_EQ(table.GetCapacity(), 3);
    MeasureRow last;
    ASSERT_EQ(table.GetRecord(8, last.Bytes()), 1);
    EXPECT_EQ(last.Cell(0), "8");
}

TEST_F(MeasureTableTest, AFailedRowReadStillRebuildsMaskAndOrder) {
    ScriptInstrument({MakeRow({}, 0x7), MakeRow({}, 0x100)});
    // The fake answers 0, yet the scripted rows reach the buffer, so the rebuild has masks to work
    // on.
    instrument.SetAnswer("ReadLogger", 0);
    CChannel_Bin table(MakeLoggerPropriety({}));
    EXPECT_EQ(table.UploadFromInstrument(), 0);
    // The rows' masks are ORed: 0x7 | 0x100 = 0x107. Bits 0, 1, 2 and 8 give four columns, and the
    // same four kinds lead the order.
    EXPECT_EQ(table.GetColumnMask(), 0x107u);
    EXPECT_EQ(table.GetColumnCount(), 4);
    EXPECT_THAT(std::vector<BYTE>(table.GetColumnOrder().begin(), table.GetColumnOrder().begin() + 5),
                ElementsAre(0, 1, 2, 8, 0));
}

// The upload stops at the failed header, although the property record already names 4 rows. The
// mask keeps all its twenty bits.
TEST_F(MeasureTableTest, AFailedHeaderReadReadsNoRows) {
    instrument.SetAnswer("ReadBinProperty", 0);
    CChannel_Bin table(MakeLoggerPropriety({}, 2, 4, 10));
    EXPECT_EQ(table.UploadFromInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinProperty"));
    EXPECT_EQ(table.GetColumnMask(), 0xFFFFFu);
}

TEST_F(MeasureTableTest, WithoutInstrumentOrPropertyRecordTransfersFail) {
    CChannel_Bin bare(WORD{10});
    EXPECT_EQ(bare.UploadFromInstrument(), 0);
    // An unmarked table answers 0 in any case, so without the mark the next check would say
    // nothing about the absent property record.
    bare.MarkForErase();
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    app.m_pInstrument = nullptr;
    CChannel_Bin table(MakeLoggerPropriety({}));
    EXPECT_EQ(table.UploadFromInstrument(), 0);
    table.MarkForErase();
    EXPECT_EQ(table.DownloadToInstrument(), 0);
    app.m_pInstrument = &instrument;
    // The fake is asked directly, so this covers the table without a record as well as the one
    // tried without an instrument.
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(MeasureTableTest, DownloadOnlyErasesAMarkedTable) {
    auto table = Filled<CChannel_Bin_ZW>({MakeRow({{0, "1"}})});
    EXPECT_EQ(table->DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty()) << "nothing is sent";
    table->MarkForErase();
    EXPECT_EQ(table->DownloadToInstrument(), 1);
    instrument.SetAnswer("EraseLoggerItem", 0);
    // A successful erase leaves the mark set, so this download sends the command again. That makes
    // two recorded calls, the second with the answer 0.
    EXPECT_EQ(table->DownloadToInstrument(), 0) << "the instrument's answer";
    ASSERT_EQ(instrument.Calls().size(), 2u);
    EXPECT_EQ(instrument.Calls()[0].op, "EraseLoggerItem");
    EXPECT_EQ(instrument.Calls()[0].file, 2);
}

TEST_F(MeasureTableTest, TablesAreNotEdited) {
    auto table = Filled({MakeRow({{0, "1"}})});
    EXPECT_EQ(table->EditRecord(0), 0);
    EXPECT_EQ(table->InsertRecord(0), 0);
    EXPECT_EQ(table->AppendRecord(), 0);
    EXPECT_EQ(table->DeleteRecord(0), 0);
    EXPECT_EQ(table->GetCount(), 1);
}

// ---- Records and capacity ----------------------------------------------------------------------

TEST_F(MeasureTableTest, CapacityIsTheRequestPlusOne) {
    // Behind the header come the file number 2, the count 3 and the capacity 50.
    CChannel_Bin table(MakeLoggerPropriety({}, 2, 3, 50));
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetCapacity(), 51);
    const MeasureRow row = MakeRow({{0, "X"}});
    ASSERT_EQ(table.SetRecord(2, row.Bytes()), 1);
    EXPECT_EQ(table.SetCapacity(10), 1);
    EXPECT_EQ(table.GetCapacity(), 11) << "lowered, the buffer kept";
    MeasureRow back;
    EXPECT_EQ(table.GetRecord(2, back.Bytes()), 1);
    EXPECT_EQ(back.Cell(0), "X");
    // A request for 11 needs 12 rows, one more than the lowered figure of 11. That figure decides,
    // not the 51 rows the first buffer was made for.
    EXPECT_EQ(table.SetCapacity(11), 1);
    EXPECT_EQ(table.GetCapacity(), 12);
    EXPECT_EQ(table.GetRecord(2, back.Bytes()), 1);
    EXPECT_EQ(back.Cell(0), "X") << "a new buffer keeps the rows";
    // A count above the capacity raises the capacity with it, again by the rule of one more: 30 +
    // 1 = 31.
    table.SetCount(30);
    EXPECT_EQ(table.GetCount(), 30);
    EXPECT_EQ(table.GetCapacity(), 31);
    EXPECT_EQ(CChannel_Bin_K7(WORD{5}).GetCapacity(), 6);
}

TEST_F(MeasureTableTest, RecordsAreCheckedAgainstCountAndCapacity) {
    auto table = Filled({MakeRow({{0, "A"}}), MakeRow({{0, "B"}})});
    MeasureRow row;
    // Valid indexes end at count - 1, so with two rows index 2 already fails, for reading and for
    // writing.
    EXPECT_EQ(table->GetRecord(2, row.Bytes()), 0);
    EXPECT_EQ(table->GetRecord(0, nullptr), 0);
    EXPECT_EQ(table->SetRecord(2, row.Bytes()), 0);
    EXPECT_EQ(table->SetRecord(0, nullptr), 0);
    // The source comes first, the target second: row 1 overwrites row 0.
    table->CopyRecord(1, 0);
    EXPECT_EQ(table->GetRecord(0, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(0), "B");
    table->CopyRecord(1, 60000);  // outside the buffer: nothing
    // In memory a row takes two bytes more than in a file, where 21 cells of 14 bytes and the
    // 4-byte mask make 298.
    EXPECT_EQ(table->GetRecordSize(), 300);
}

// ---- Link and caption --------------------------------------------------------------------------

TEST_F(MeasureTableTest, RefreshFileNumberFindsTheReferencedNode) {
    CPlan_Memory root;
    root.MakeDirectory("Instrument Files");
    auto* folder = new CDirectory("Logger");
    root.AddChild("Logger", folder);
    auto* table = new CChannel_Bin(MakeLoggerPropriety({}));
    folder->InsertChild("LOG1", table);
    table->SetReferencePath("Instrument Files\\Logger");
    EXPECT_EQ(table->RefreshFileNumber(), 1);
    EXPECT_EQ(table->GetLinkedNode(), folder);
    // A failed lookup answers 0 but leaves the earlier link in place, so only the return value
    // tells that the path no longer resolves.
    table->SetReferencePath("Instrument Files\\Nowhere");
    EXPECT_EQ(table->RefreshFileNumber(), 0);
    EXPECT_EQ(table->GetLinkedNode(), folder) << "kept";
}

// The two codes go to the table and to the application; the flag says whether the instrument's
// name is expected to replace the given one.
struct CaptionCase {
    const char* family;
    int tableModel;
    int appModel;
    bool instrumentName;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its family and
// codes instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const CaptionCase& c) {
    return out << c.family << " model " << c.tableModel << " app " << c.appModel;
}

class CaptionTest : public MeasureTableTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, TheFamilysModelsTakeTheInstrumentsName) {
    const CaptionCase& c = GetParam();
    auto table = FilledFamily(c.family, {});
    table->m_nModelCode = c.tableModel;
    app.m_nModelCode = c.appModel;
    CStringArray installer;
    installer.Add("ACME");
    EXPECT_EQ(table->SetCaption(0xFFFFFFFF, "GIVEN", installer, "Cu", "No", "He"), 1);
    EXPECT_EQ(table->GetModelName(), c.instrumentName ? "INSTRUMENT" : "GIVEN");
    // The serial number 0xFFFFFFFF reads back as -1 because the member is signed.
    EXPECT_EQ(table->m_nSerialNumber, -1);
    EXPECT_EQ(table->GetCustomer(), "Cu");
    EXPECT_EQ(table->GetNotes(), "No");
    EXPECT_EQ(table->GetHeaderText(), "He");
    CStringArray lines;
    // The lines are appended to what the caller's array holds, so the installer's line lands at
    // index 1.
    lines.Add("before");
    EXPECT_EQ(table->GetInstallerLines(lines), 1);
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(lines[1], "ACME");
}

// The table's code and the application's code are held against different values: for K7, 74 counts
// in the table but not in the application, where 82 does. The last case gives the plain table both
// codes, and it still keeps the given name.
INSTANTIATE_TEST_SUITE_P(
    Models, CaptionTest,
    ::testing::Values(CaptionCase{"K7", 74, 0, true}, CaptionCase{"K7", 22, 0, true}, CaptionCase{"K7", 77, 0, true},
                      CaptionCase{"K7", 0, 82, true}, CaptionCase{"K7", 0, 74, false},
                      CaptionCase{"K7", 18, 0, false}, CaptionCase{"ZX", 1000, 0, true},
                      CaptionCase{"ZX", 61, 0, true}, CaptionCase{"ZX", 0, 61, false},
                      CaptionCase{"ZXW", 21, 0, true}, CaptionCase{"ZXW", 22, 0, false},
                      CaptionCase{"ZW", 23, 0, true}, CaptionCase{"ZW", 19, 0, true},
                      CaptionCase{"Bin", 74, 82, false}));

TEST_F(MeasureTableTest, WithoutAnInstrumentTheGivenNameStays) {
    auto table = Filled<CChannel_Bin_K7>({});
    // With an instrument connected this code would bring the instrument's name, so the null
    // pointer alone makes the difference.
    table->m_nModelCode = 74;
    app.m_pInstrument = nullptr;
    table->SetCaption(1, "GIVEN", CStringArray(), "", "", "");
    EXPECT_EQ(table->GetModelName(), "GIVEN");
    table->SetCustomer("New customer");
    table->SetNotes("New notes");
    EXPECT_EQ(table->GetCustomer(), "New customer");
    EXPECT_EQ(table->GetNotes(), "New notes");
}

}  // namespace
