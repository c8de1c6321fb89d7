// Columns of the measurement tables: the mask and order an upload builds, the column counts of
// the families, titles and header lines, the separator and row widths, and the index checks.
#include <gmock/gmock.h>

#include "channels/measure/measure_test_support.h"

namespace {

using ::testing::ElementsAre;

// Checks printed table text character by character: each test gives a table rows or an upload
// mask, then reads back its columns, titles, separator and cells. An upload turns the rows' masks
// into a column order, and titles, widths and cell texts are looked up through that order by
// position. Header lines depend on how often GetHeaderLine was called before, so the helper here
// must get a table at the start of its cycle, and it moves that cycle on by one line. Its
// splitting relies on a "!" closing every title.
template <class Table>
std::vector<std::string> FirstTitleLines(Table& table) {
    std::vector<std::string> titles;
    CString line;
    table.GetHeaderLine(line);
    for (int start = 1; start < line.GetLength();) {
        const int end = line.Find('!', start);
        titles.push_back(line.Mid(start, end - start).str());
        start = end + 1;
    }
    return titles;
}

TEST_F(MeasureTableTest, TheRowsMasksChooseTheColumnsInTheDefaultOrder) {
    // 0x390F already includes every bit of 0x80F, so the combined mask is 0x390F: bits 0 to 3, 8
    // and 11 to 13, eight columns.
    auto table = Uploaded({MakeRow({{0, "001"}}, 0x80F), MakeRow({{0, "002"}}, 0x390F)});
    EXPECT_EQ(table->GetColumnMask(), 0x390Fu);
    ASSERT_EQ(table->GetColumnCount(), 8);
    EXPECT_THAT(FirstTitleLines(*table),
                ElementsAre("Prg", "  Mode  ", "Ch ", " Freq.  ", "  AU.FR  ", "  Level  ", "  C/N  ", " V/A "));
    // Kind 0 stands twice in the default order and is taken twice; the rest keep what they held.
    EXPECT_THAT(table->GetColumnOrder(),
                ElementsAre(0, 1, 2, 3, 8, 11, 12, 13, 0, 9, 10, 11, 12, 13, 15, 14, 16, 17, 18, 19, 0));
    CString title;
    EXPECT_EQ(table->GetColumnHeader(3, title), 1);
    // The full title is its three lines run together without a mark, here 3 x 8 = 24 characters.
    EXPECT_EQ(title, " Freq.            [MHz] ");
}

TEST_F(MeasureTableTest, TheHeaderLinesRunThreeCallsAndStartAgain) {
    auto table = Uploaded({MakeRow({}, 0x7)});
    CString line;
    EXPECT_EQ(table->GetHeaderLine(line), 1);
    EXPECT_EQ(line, "!Prg!  Mode  !Ch !");
    EXPECT_EQ(table->GetHeaderLine(line), 1);
    EXPECT_EQ(line, "!   !        !   !");
    // The result 0 comes together with the third line, not after it, so a caller has to use the
    // text before it stops on the result.
    EXPECT_EQ(table->GetHeaderLine(line), 0);
    EXPECT_EQ(line, "!   !        !   !");
    EXPECT_EQ(table->GetHeaderLine(line), 1);
    EXPECT_EQ(line, "!Prg!  Mode  !Ch !");
}

struct CountCase {
    const char* family;
    DWORD mask;
    int columns;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) {
    // Only the family and mask name a failing case; std::hex stays set on the stream, so a decimal
    // number added after the mask would need std::dec.
    return out << c.family << " mask 0x" << std::hex << c.mask;
}

class ColumnCountTest : public MeasureTableTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ColumnCountTest, CountsTheFamilysKindsOnly) {
    const CountCase& c = GetParam();
    // The rows must be scripted before the upload, since the upload is what turns their mask into
    // the columns counted below.
    ScriptInstrument({MakeRow({}, c.mask)});
    auto table = FamilyTable(c.family, MakeLoggerPropriety({}));
    ASSERT_EQ(table->UploadFromInstrument(), 1);
    EXPECT_EQ(table->GetColumnCount(), c.columns);
}

// Bits above the twentieth add nothing for "Bin". In the "ZX" cases the count is two below the
// number of set bits but not under 0: 20 bits give 18, 3 give 1, and 1 or 0 give 0.
INSTANTIATE_TEST_SUITE_P(Masks, ColumnCountTest,
                         ::testing::Values(CountCase{"Bin", 0xFFFFF, 20}, CountCase{"Bin", 0xFFFFFFFF, 20},
                                           CountCase{"Bin", 0, 0}, CountCase{"K7", 0x390F, 8},
                                           CountCase{"ZX", 0xFFFFF, 18}, CountCase{"ZX", 0, 0},
                                           CountCase{"ZX", 0x2, 0}, CountCase{"ZX", 0x7, 1}));

TEST_F(MeasureTableTest, ANewTableShowsEveryKind) {
    CChannel_Bin bin;
    CChannel_Bin_ZX zx;
    EXPECT_EQ(bin.GetColumnCount(), 20);
    EXPECT_EQ(zx.GetColumnCount(), 18);
    EXPECT_EQ(bin.GetTypeCode(), 14);
    // A record is 300 bytes in memory, while a file row takes 298: 21 cells of 14 bytes and a
    // 4-byte mask.
    EXPECT_EQ(bin.GetRecordSize(), 300);
}

TEST_F(MeasureTableTest, TheZXTableShowsEighteenColumnsWithWidthsByPosition) {
    auto table = Filled<CChannel_Bin_ZX>({MakeRow({{8, "H"}, {9, "V"}, {18, "Q8"}, {19, "Q9"}})});
    EXPECT_THAT(FirstTitleLines(*table),
                ElementsAre("Prg", "  Mode  ", " Freq.  ", "Prg.Name ", "Local", "   S.Rate   ", " Stand.", "Lnb",
                            " Di ", "    Level   ", "MER - EVM ", " V/A ", " aBER  ", " bBER  ", " N.MA. ",
                            "   FEC   ", "QLTY ", "QLTY "));
    CString line;
    // Widths belong to the position, not to the title: position 11 is 7 wide under the 5
    // characters of " V/A ", and position 15 is 5 wide under the 9 of "   FEC   ".
    table->GetSeparatorLine(line);
    EXPECT_EQ(line, "+---+--------+--------+---------+-----+------------+-------+---+----+------------+----------+"
                    "-------+-------+-------+---------+-----+-----+-----+");
    CString row;
    table->GetRowText(0, row);
    // Kind 19 stands before kind 18 in this family, so "Q9" is printed left of "Q8"; the "H" of
    // cell 8 is in none of the 18 columns.
    EXPECT_EQ(row, "!   !        !        !         !     !            !       !V  !    !            !          !"
                   "       !       !       !         !     !Q9   !Q8   !");
    CString cell;
    EXPECT_EQ(table->GetCellText(0, 19, cell), 1);
    EXPECT_EQ(cell, "H") << "position 19 holds kind 8";
    // Cells can be read by position beyond the 18 visible columns, up to 19; position 20 is
    // refused here although the base table accepts it.
    EXPECT_EQ(table->GetCellText(0, 20, cell), 0);
    EXPECT_EQ(cell, "");
}

TEST_F(MeasureTableTest, TheZXWSeparatorIsTheFamilys) {
    CChannel_Bin_ZXW table;
    CString line;
    EXPECT_EQ(table.GetSeparatorLine(line), 1);
    EXPECT_EQ(line, "+---+--------+---+--------+--------+-----+------------+---------+---+----+---------+------------+"
                    "----------+------------+------+------+-------+-----+--------+----+");
}

TEST_F(MeasureTableTest, TheK7AfcColumnHasNoDashesAndItsTextOneBlank) {
    auto table = Filled<CChannel_Bin_K7>({MakeRow({{5, "RAI 1"}, {18, "-0.12"}, {19, "OK"}})});
    CString line;
    table->GetSeparatorLine(line);
    EXPECT_EQ(line.Right(24), "+-------++--------+----+") << "N.MA. 7, AFC 0, HP/LP 8, QLTY 4";
    CString row;
    table->GetRowText(0, row);
    // "-0.12" is longer than the AFC width of 0, so it is printed whole with one blank, and the
    // rest of the line moves right of the separator's marks.
    EXPECT_EQ(row.Right(22), "!-0.12 !        !OK  !");
    EXPECT_EQ(row.Left(36), "!   !        !   !        !RAI 1   !");
    table->GetHeaderLine(line);
    EXPECT_EQ(line.Left(37), "!Prg!  Mode  !Ch ! Freq.  !Prg.Name !") << "the title as listed, wider than 8";
    EXPECT_EQ(line.Right(29), "! N.MA. ! AFC ! HP/LP  !QLTY!");
}

TEST_F(MeasureTableTest, RowTextsPadToTheWidthAndGiveALongerTextOneBlank) {
    auto table = Filled({MakeRow({{0, "1"}, {1, "COFDM 8K 64Q"}, {2, "E21"}})});
    CString row;
    EXPECT_EQ(table->GetRowText(0, row), 1);
    // "1" is padded to 3, the 12 characters of "COFDM 8K 64Q" exceed 8 and get one blank instead
    // of being cut, and "E21" fills its 3 exactly and gets nothing.
    EXPECT_EQ(row.Left(26), "!1  !COFDM 8K 64Q !E21!   ");
    EXPECT_EQ(table->GetRowText(1, row), 0);
    EXPECT_EQ(row, "");
}

TEST_F(MeasureTableTest, ACellEndsAtItsNulOrItsFourteenthByte) {
    MeasureRow row = MakeRow({{2, "next"}});
    // Cell 2 starts right behind these 14 bytes, so a read that looked only for a NUL would run on
    // into "next".
    std::fill_n(row.bytes.begin() + 14, 14, 'x');  // cell 1 without NUL
    auto table = Filled({row});
    CString cell;
    EXPECT_EQ(table->GetCellText(0, 1, cell), 1);
    EXPECT_EQ(cell, "xxxxxxxxxxxxxx");
    EXPECT_EQ(table->GetCellText(0, 2, cell), 1);
    EXPECT_EQ(cell, "next");
}

TEST_F(MeasureTableTest, IndicesOutOfRangeAnswerFalse) {
    auto table = Filled({MakeRow({{0, "1"}})});
    CString text = "kept";
    EXPECT_EQ(table->GetColumnHeader(21, text), 0);
    // A refused GetColumnHeader leaves the caller's text alone, whereas a refused GetCellText
    // empties it.
    EXPECT_EQ(text, "kept");
    // Position 20 is valid though only positions 0 to 19 are shown: the order has 21 entries, and
    // its last one is kind 0 again, hence "Prg" here and cell 0's "1" below.
    EXPECT_EQ(table->GetColumnHeader(20, text), 1);
    EXPECT_EQ(text, "Prg      ");
    EXPECT_EQ(table->GetCellText(0, 21, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(table->GetCellText(1, 0, text), 0);
    EXPECT_EQ(table->GetCellText(0, 20, text), 1);
    EXPECT_EQ(text, "1");
}

TEST_F(MeasureTableTest, WithoutColumnsRowsAndSeparatorAreEmpty) {
    auto table = Uploaded({MakeRow({{0, "1"}}, 0)});
    CString text = "x";
    EXPECT_EQ(table->GetRowText(0, text), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(table->GetSeparatorLine(text), 1);
    EXPECT_EQ(text, "");
    table->GetHeaderLine(text);
    // Rows and separator drop even their opening mark when there are no columns, but the header
    // line keeps its own.
    EXPECT_EQ(text, "!");
}

}  // namespace
