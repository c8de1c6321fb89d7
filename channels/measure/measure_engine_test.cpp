// The engine as later families will use it, through descriptions of its own: rows of 23 cells,
// column counts that drop one at exactly twenty kinds, cells cut to their width or followed by
// a blank when they fill it, a stored part after the column order, and files whose rows hold
// fewer cells than the layout.
#include <gmock/gmock.h>

#include "channels/measure/measure_test_support.h"

namespace {

using ::testing::ElementsAre;

// Twenty-three kinds, two characters wide: "A " ... "W ".
constexpr MeasureKind kWideKinds[] = {
    {{"A ", "a ", "  "}, 2}, {{"B ", "b ", "  "}, 2}, {{"C ", "c ", "  "}, 2}, {{"D ", "d ", "  "}, 2},
    {{"E ", "e ", "  "}, 2}, {{"F ", "f ", "  "}, 2}, {{"G ", "g ", "  "}, 2}, {{"H ", "h ", "  "}, 2},
    {{"I ", "i ", "  "}, 2}, {{"J ", "j ", "  "}, 2}, {{"K ", "k ", "  "}, 2}, {{"L ", "l ", "  "}, 2},
    {{"M ", "m ", "  "}, 2}, {{"N ", "n ", "  "}, 2}, {{"O ", "o ", "  "}, 2}, {{"P ", "p ", "  "}, 2},
    {{"Q ", "q ", "  "}, 2}, {{"R ", "r ", "  "}, 2}, {{"S ", "s ", "  "}, 2}, {{"T ", "t ", "  "}, 2},
    {{"U ", "u ", "  "}, 2}, {{"V ", "v ", "  "}, 2}, {{"W ", "w ", "  "}, 2},
};
constexpr BYTE kWideOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
constexpr MeasureRowLayout kWideLayout = {.cells = 23, .cellSize = 14, .size = 328, .maskOffset = 324};

const MeasureFamily kWideFamily = {
    .typeCode = 200,
    .kinds = kWideKinds,
    .defaultOrder = kWideOrder,
    .row = &kWideLayout,
    .cellPositions = 23,
    .fit = MeasureFit::kPadOrCut,
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

// The first twenty of them on the 21-cell rows, one column less when all twenty are present.
constexpr BYTE kNineteenOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 5};
const MeasureFamily kNineteenFamily = {
    .typeCode = 201,
    .kinds = std::span(kWideKinds).first(20),
    .defaultOrder = kNineteenOrder,
    .columnCount = MeasureColumnCount::kBitsNineteenAtTwenty,
    .fit = MeasureFit::kPadOrOneBlankFull,
    .read = &CInstrument::ReadLogger,
    .erase = &CInstrument::EraseLoggerItem,
};

// A family table as a later family writes one: a WORD of its own after the column order, and
// rows read with as many cells as the file holds.
class CTestTable : public CMeasureTableRecord {
public:
    explicit CTestTable(const MeasureFamily& family, WORD capacity = 2) : CMeasureTableRecord(family, capacity) {}
    using CMeasureTableRecord::RebuildColumns;

    WORD m_wExtra = 0;
    int m_nBodyCells = 0;  // 0: the layout's

protected:
    void SerializeAfterOrder(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_wExtra;
        else
            ar >> m_wExtra;
    }
    void LoadBody(CArchive& ar, WORD count, WORD capacity) override {
        if (m_nBodyCells == 0)
            CMeasureTableRecord::LoadBody(ar, count, capacity);
        else
            ReadBody(ar, count, capacity, m_nBodyCells);
    }
};

// One row of the wide family: "A0" in cell 0, "LAST22" in cell 22, mask 0x7FFFFF.
std::unique_ptr<CTestTable> WideTable() {
    auto table = std::make_unique<CTestTable>(kWideFamily);
    table->SetName("W");
    table->SetCount(1);
    Bytes row(328, 0);
    SetMeasureCellText(row.data(), kWideLayout, 0, "A0");
    SetMeasureCellText(row.data(), kWideLayout, 22, "LAST22");
    StoreLE32(row.data() + 324, 0x7FFFFF);
    EXPECT_EQ(table->SetRecord(0, row.data()), 1);
    table->RebuildColumns();
    table->SetCaption(7, "M", CStringArray(), "", "", "");
    table->m_wExtra = 0xBEEF;
    table->m_nVersionInfo = 1;
    table->m_nHardwareRevision = 101;
    table->m_nFirmwareMajor = 2;
    table->m_nFirmwareMinor = 3;
    return table;
}

TEST(MeasureEngine, RowsOfTwentyThreeCellsAreStoredWithTheirMaskAndOrder) {
    auto table = WideTable();
    EXPECT_EQ(table->GetRecordSize(), 328);
    EXPECT_EQ(table->GetColumnMask(), 0x7FFFFFu);
    EXPECT_EQ(table->GetColumnCount(), 23);
    CString cell;
    EXPECT_EQ(table->GetCellText(0, 22, cell), 1);
    EXPECT_EQ(cell, "LAST22");

    // Computed with Python struct: node, count word 0x0401, capacity 3, texts, mask, serial 7,
    // "M", no installer lines; the row's 322 cell bytes and mask; 23 order bytes; the family's
    // WORD; versions 101, 2, 3.
    const std::string golden = "020000000157" "01040300" "0000000000" "0000" "00000000" "ffff7f00" "07000000"
                               "014d" "0000" "000000" "4130" + Zeros(12) + Zeros(14 * 21) + "4c4153543232" + Zeros(8) +
                               "ffff7f00" "000102030405060708090a0b0c0d0e0f10111213141516" "efbe"
                               "650000000200000003000000";
    const Bytes stored = Store(*table);
    EXPECT_EQ(stored.size(), 399u);
    EXPECT_EQ(ToHex(stored), golden);

    CTestTable loaded(kWideFamily);
    Load(loaded, stored);
    EXPECT_EQ(loaded.m_wExtra, 0xBEEF);
    EXPECT_EQ(loaded.m_nHardwareRevision, 101) << "the versions follow the family's part";
    EXPECT_EQ(loaded.GetCellText(0, 22, cell), 1);
    EXPECT_EQ(cell, "LAST22");
    EXPECT_EQ(Store(loaded), stored);
}

TEST(MeasureEngine, TheColumnCountRulesCountOnlyTheFamilysKinds) {
    const struct {
        const MeasureFamily* family;
        DWORD mask;
        int columns;
    } cases[] = {
        {&kWideFamily, 0xFFFFFFFF, 23},     {&kWideFamily, 0x7FFFFF, 23},      {&kWideFamily, 0x400001, 2},
        {&kNineteenFamily, 0xFFFFF, 19},    {&kNineteenFamily, 0xFFFFFFFF, 19}, {&kNineteenFamily, 0x7FFFF, 19},
        {&kNineteenFamily, 0x3FFFF, 18},    {&kNineteenFamily, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        CTestTable table(*c.family);
        table.SetCount(1);
        Bytes row(c.family->row->size, 0);
        StoreLE32(row.data() + c.family->row->maskOffset, c.mask);
        ASSERT_EQ(table.SetRecord(0, row.data()), 1);
        table.RebuildColumns();
        EXPECT_EQ(table.GetColumnCount(), c.columns);
    }
}

TEST(MeasureEngine, CellsAreCutToTheWidthOrFollowedByABlankWhenTheyFillIt) {
    const struct {
        const MeasureFamily* family;
        const char* cell;
        const char* shown;
    } cases[] = {
        {&kWideFamily, "X", "!X !"},         {&kWideFamily, "XY", "!XY!"},     {&kWideFamily, "XYZ", "!XY!"},
        {&kNineteenFamily, "X", "!X !"},     {&kNineteenFamily, "XY", "!XY !"}, {&kNineteenFamily, "XYZ", "!XYZ !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        CTestTable table(*c.family);
        table.SetCount(1);
        Bytes row(c.family->row->size, 0);
        SetMeasureCellText(row.data(), *c.family->row, 0, c.cell);
        StoreLE32(row.data() + c.family->row->maskOffset, 0x1);
        ASSERT_EQ(table.SetRecord(0, row.data()), 1);
        table.RebuildColumns();
        CString text;
        EXPECT_EQ(table.GetRowText(0, text), 1);
        EXPECT_EQ(text, c.shown);
    }
}

TEST(MeasureEngine, AFileWithFewerCellsARowLoadsThemAndClearsTheRest) {
    CTestTable table(kNineteenFamily);
    table.SetName("N");
    table.SetCount(1);
    MeasureRow row = MakeRow({{0, "P1"}, {19, "Q19"}, {20, "spare"}}, 0xFFFFF);
    ASSERT_EQ(table.SetRecord(0, row.Bytes()), 1);
    table.m_nVersionInfo = 1;
    table.m_nHardwareRevision = 125;
    Bytes stored = Store(table);
    // The same file with 20 cells a row and 20 order bytes: cell 20 and the last order byte out.
    const size_t rowStart = stored.size() - (298 + 21 + 2 + 12);
    const size_t orderEnd = stored.size() - (2 + 12);
    stored.erase(stored.begin() + static_cast<ptrdiff_t>(orderEnd) - 1);
    stored.erase(stored.begin() + static_cast<ptrdiff_t>(rowStart) + 280,
                 stored.begin() + static_cast<ptrdiff_t>(rowStart) + 294);

    CTestTable older(kNineteenFamily);
    older.m_nBodyCells = 20;
    Load(older, stored);
    MeasureRow loaded;
    ASSERT_EQ(older.GetRecord(0, loaded.Bytes()), 1);
    EXPECT_EQ(loaded.Cell(0), "P1");
    EXPECT_EQ(loaded.Cell(19), "Q19");
    EXPECT_EQ(loaded.Cell(20), "");
    EXPECT_EQ(loaded.Mask(), 0xFFFFFu);
    EXPECT_EQ(table.GetColumnOrder()[20], 5);
    EXPECT_EQ(older.GetColumnOrder()[19], 19);
    EXPECT_EQ(older.GetColumnOrder()[20], 0);
    EXPECT_EQ(older.m_nHardwareRevision, 125);

    CTestTable none(kNineteenFamily);
    none.m_nBodyCells = -1;
    EXPECT_THROW(Load(none, stored), CArchiveException) << "no cell is no row";
}

}  // namespace
