// The ZV38 family's measurement table: its columns (kind 18 never shown), overflow texts, the
// detail block and GetCellDetail, the rows read with ReadLoggerEx, the info lines and export with
// the versions, the DATAFILE source, the caption, the form, the erase, and the standard codec.
#include <gmock/gmock.h>

#include "channels/custom/channel_custom_zv38.h"
#include "channels/measure/channel_bin_zv38.h"
#include "channels/measure/measure_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Day 5, month 6, year 7, hour 8 and minute 9 differ from one another, so a swapped field would
// show in the expected "05/06/07 08:09". The row count is not part of this header; Block takes it
// separately.
const LoggerHeader kMeasureZv38Header = {.plan = 4, .cnType = 1, .temperature = 21, .day = 5, .month = 6, .year = 7,
                              .hour = 8, .minute = 9, .source = "SOURCE38"};

class Zv38TableTest : public MeasureTableTest {
protected:
    // Header through ReadBinPropertyExA and rows through ReadLoggerEx, both of file 2.
    void ScriptZv38(const std::vector<MeasureRow>& rows, const LoggerHeader& header = kMeasureZv38Header) {
        // The header block carries the row count as a BYTE, so a script of more than 255 rows
        // would wrap and announce too few.
        instrument.SetReadData("ReadBinPropertyExA", 2, header.Block(static_cast<BYTE>(rows.size())));
        // The rows go back to back into one buffer, since one ReadLoggerEx call delivers them
        // together.
        Bytes data;
        for (const MeasureRow& row : rows) data.insert(data.end(), row.bytes.begin(), row.bytes.end());
        instrument.SetReadData("ReadLoggerEx", 2, data);
    }

    // A table as the family's reader makes it: from the record, rows read in mode 0.
    std::unique_ptr<CChannel_Bin_ZV38> Read(const std::vector<MeasureRow>& rows, const LoggerHeader& header = kMeasureZv38Header) {
        ScriptZv38(rows, header);
        auto table = std::make_unique<CChannel_Bin_ZV38>(MakeLoggerPropriety<CPropriety_Bin_ZV38>(header));
        table->SetName("TABLE");
        // Both arguments are 0: in mode 0 the file comes from the record, so the second one plays
        // no part.
        EXPECT_EQ(table->ReadRowsFromInstrument(0, 0), 1);
        // Forgets the calls made while loading, so that a test sees just the calls its own steps
        // cause.
        instrument.ClearCalls();
        return table;
    }
};

// Collects the top line of each shown column's title. A column header is three parts of equal
// width in one string, so the first third is that line: a title of 9 characters gives "Prg".
std::vector<std::string> Titles(CProgram& table) {
    std::vector<std::string> titles;
    CString title;
    for (int i = 0; i < table.GetColumnCount(); ++i) {
        EXPECT_EQ(table.GetColumnHeader(i, title), 1);
        titles.push_back(title.Left(title.GetLength() / 3).str());
    }
    return titles;
}

// ---- Columns and texts -----------------------------------------------------------------------

TEST_F(Zv38TableTest, AllTwentyKindsShowNineteenColumnsWithoutKind18) {
    // 0xFFFFF has bits 0 to 19 set, one for each of the twenty kinds.
    auto table = Read({MakeRow({{0, "001"}}, 0xFFFFF)});
    EXPECT_EQ(table->GetColumnMask(), 0xFFFFFu);
    ASSERT_EQ(table->GetColumnCount(), 19);
    // The shown order is not numeric: 5 comes before 4, 6 follows 10, and 15 comes before 14. The
    // comparison stops at 19 entries because the last slot holds the hidden kind.
    EXPECT_THAT(std::vector<BYTE>(table->GetColumnOrder().begin(), table->GetColumnOrder().begin() + 19),
                ElementsAre(0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19));
    EXPECT_EQ(table->GetColumnOrder()[19], 18) << "kept, not shown";
    CString line;
    table->GetSeparatorLine(line);
    EXPECT_EQ(line.Right(6), "+----+") << "QLTY closes the line";
    EXPECT_EQ(CChannel_Bin_ZV38().GetColumnCount(), 19) << "a new table";
}

TEST_F(Zv38TableTest, TheMasksChooseTheFamilysTitlesInTheDefaultOrder) {
    // The table's mask is the union of its rows' masks. 0x80F has bits 0 to 3 and 11; 0x390F adds
    // 8, 12 and 13, so the union is 0x390F and eight columns show.
    auto table = Read({MakeRow({}, 0x80F), MakeRow({}, 0x390F)});
    EXPECT_EQ(table->GetColumnMask(), 0x390Fu);
    EXPECT_THAT(Titles(*table), ElementsAre("Prg", "  Mode   ", "Ch ", " Freq.  ", "  AU.FR   ", "   Level    ",
                                            "    C/N   ", "    V/A     "));
    CString title;
    // The index limit does not follow the number of shown columns: 20 is still answered with eight
    // columns on show, and 21 is refused.
    EXPECT_EQ(table->GetColumnHeader(20, title), 1);
    EXPECT_EQ(table->GetColumnHeader(21, title), 0);
    CString line;
    // GetHeaderLine keeps its place between calls. The text compared below is the one from the
    // second call, and the third call answers 0, so the order and number of calls matter here.
    EXPECT_EQ(table->GetHeaderLine(line), 1);
    EXPECT_EQ(table->GetHeaderLine(line), 1);
    EXPECT_EQ(line, "!   !         !   !        !  CARR.   !     or     !    MER   !    MODE    !");
    EXPECT_EQ(table->GetHeaderLine(line), 0);
}

TEST_F(Zv38TableTest, OverflowTextsAndCellsThatFillTheirWidth) {
    // Kinds 0 (width 3), 1 (9), 2 (3).
    auto table = Read({MakeRow({{0, "SIGNAL TOO LO"}, {1, "POWER TOO LOW"}, {2, "POWER TOO H"}}, 0x7),
                       MakeRow({{0, "123"}, {1, "12345678"}, {2, "12"}}, 0x7)});
    // Two of the stored texts are cut short, "SIGNAL TOO LO" and "POWER TOO H", and GetCellText
    // must still give the full wording. A plain value such as "123" comes back unchanged.
    const struct {
        WORD row;
        int position;
        const char* cell;
    } cells[] = {{0, 0, "SIGNAL TOO LOW"}, {0, 1, "POWER TOO LOW"}, {0, 2, "POWER TOO HIGH"}, {1, 0, "123"}};
    for (const auto& c : cells) {
        CString text;
        EXPECT_EQ(table->GetCellText(c.row, c.position, text), 1);
        EXPECT_EQ(text, c.cell);
    }
    CString row;
    // A printed row uses shorter wordings than GetCellText, and an overflow text is printed whole
    // even where it is wider than its column: "SIG.TOO LOW" stands in a column of width 3.
    EXPECT_EQ(table->GetRowText(0, row), 1);
    EXPECT_EQ(row, "!SIG.TOO LOW !POWER TOO LOW !POW.TOO HIGH !");
    EXPECT_EQ(table->GetRowText(1, row), 1);
    EXPECT_EQ(row, "!123 !12345678 !12 !") << "a text as long as its width gets one blank";
    CString text;
    // Position 21 and row 2 are both out of range; the table holds rows 0 and 1.
    EXPECT_EQ(table->GetCellText(0, 21, text), 0);
    EXPECT_EQ(table->GetCellText(2, 0, text), 0);
}

TEST_F(Zv38TableTest, InfoLinesAndExportShowTheVersionsInHundredths) {
    auto table = Read({MakeRow({{0, "001"}}, 0x1)});
    table->SetCaption(305, "ZV38", CStringArray(), "Cust", "Note", "Header");
    // With 2 here the version texts appear; the 0 set further down removes them from both the info
    // lines and the export.
    table->m_nVersionInfo = 2;
    // The hardware revision is one number in hundredths, so 125 prints as 1.25. The firmware has
    // two fields, and its minor part is padded to two digits: 3 and 7 print as 3.07, not 3.7.
    table->m_nHardwareRevision = 125;
    table->m_nFirmwareMajor = 3;
    table->m_nFirmwareMinor = 7;
    const std::string dataFile =
        "DATAFILE: TABLE     SOURCE: SOURCE38     TEMPERATURE: 21 " + W1252("°C").str() + "       DATE: 05/06/07 08:09";
    EXPECT_THAT(InfoRun(*table),
                ElementsAre("ZV38 -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver: 3.07", "", "CUSTOMER: Cust",
                            "NOTES: Note", "", dataFile, ""));
    EXPECT_EQ(InfoRun(*table).size(), 7u) << "and again from the start";
    // The export is not the info lines joined together: it starts with a NAME line, has two blanks
    // after the model, no colon after "FW Ver", and tabs between the DATAFILE fields.
    EXPECT_EQ(table->GetExportText(),
              "NAME: TABLE\nZV38  -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver 3.07\nCUSTOMER: Cust\nNOTES: Note\n"
              "DATAFILE: TABLE\tSOURCE: SOURCE38\tTEMPERATURE: 21 " +
                  W1252("°C") + "\tDATE: 05/06/07 08:09\n\n");
    CString line;
    EXPECT_EQ(table->GetDataFileLine(line), 1);
    EXPECT_EQ(line, dataFile.c_str());

    table->m_nVersionInfo = 0;
    EXPECT_EQ(InfoRun(*table).front(), "ZV38  -  SERIAL N.:  305");
    // 37 characters are the NAME line (12) and the serial line (25) with their line ends. The
    // newline straight after 305 proves that no version text follows.
    EXPECT_EQ(table->GetExportText().Left(37), "NAME: TABLE\nZV38  -  SERIAL N.:  305\n");
    CStringArray installer;
    installer.Add("ACME");
    table->SetCaption(305, "ZV38", installer, "", "", "");
    EXPECT_EQ(table->GetInstallerInfoKind(), 1) << "whatever the installer lines";
}

TEST_F(Zv38TableTest, AFamilyModelsTableTakesTheInstrumentsName) {
    // Codes 37 and 1001 override the name given to SetCaption, while 22 and 38 keep it. The header
    // text is kept in each case.
    for (const auto& [model, name] : {std::pair{37, "INSTRUMENT"}, std::pair{1001, "INSTRUMENT"},
                                      std::pair{22, "GIVEN"}, std::pair{38, "GIVEN"}}) {
        CChannel_Bin_ZV38 table;
        table.m_nModelCode = model;
        table.SetCaption(1, "GIVEN", CStringArray(), "", "", "H");
        EXPECT_EQ(table.GetModelName(), name) << model;
        EXPECT_EQ(table.GetHeaderText(), "H");
    }
}

TEST_F(Zv38TableTest, Form228ShowsTheUnits) {
    auto table = Read({});
    EXPECT_EQ(table->GetPropertiesDialogId(), 228);
    CFormProbe form(228, {{1115, CtlKind::kEdit},
                          {1041, CtlKind::kEdit},
                          {1045, CtlKind::kEdit},
                          {1047, CtlKind::kEdit},
                          {1048, CtlKind::kEdit},
                          {1116, CtlKind::kEdit},
                          {1049, CtlKind::kEdit},
                          {1058, CtlKind::kEdit},
                          {1059, CtlKind::kEdit},
                          {1050, CtlKind::kEdit},
                          {1505, CtlKind::kStatic},
                          {1504, CtlKind::kComboBox}});
    EXPECT_EQ(table->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1115), "TABLE");
    EXPECT_EQ(form.Text(1041), "5");
    EXPECT_EQ(form.Text(1048), "05/06/07 08:09");
    EXPECT_TRUE(form.IsVisible(1505));
    EXPECT_TRUE(form.IsVisible(1504));
    EXPECT_THAT(form.Items(1504), ElementsAre("dBuV", "dBmV", "dBm"));
    EXPECT_EQ(form.Selection(1504), 0);
}

// ---- The instrument ----------------------------------------------------------------------------

TEST_F(Zv38TableTest, RowsAreReadWithReadLoggerExOfTheRecordsFile) {
    // Masks 0x7 and 0x100 share no bit, so the expected 0x107 shows that both rows were taken into
    // account.
    ScriptZv38({MakeRow({{0, "001"}}, 0x7), MakeRow({{0, "002"}}, 0x100)});
    CChannel_Bin_ZV38 table(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kMeasureZv38Header, 2, 0, 1));
    // File 9 is passed on purpose: mode 0 must ignore it and read file 2.
    EXPECT_EQ(table.ReadRowsFromInstrument(0, 9), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinPropertyExA", "ReadLoggerEx"));
    // This refers to a recorded call, so the checks on it have to come before ClearCalls below.
    const CFakeInstrument::Call& read = instrument.Calls().back();
    EXPECT_EQ(read.file, 2) << "mode 0: the record's file";
    EXPECT_EQ(read.value, 0) << "the mode";
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(table.GetCount(), 2) << "the buffer grew past the record's capacity";
    EXPECT_EQ(table.GetColumnMask(), 0x107u);
    CString cell;
    EXPECT_EQ(table.GetCellText(1, 0, cell), 1);
    EXPECT_EQ(cell, "002");

    instrument.ClearCalls();
    instrument.SetReadData("ReadBinPropertyExA", 2, kMeasureZv38Header.Block(1));
    EXPECT_EQ(table.ReadRowsFromInstrument(1, 9), 1);
    EXPECT_EQ(instrument.Calls().back().file, 9) << "other modes: the given file";
    EXPECT_EQ(instrument.Calls().back().value, 1);
}

TEST_F(Zv38TableTest, AFailedReadStillRebuildsTheColumnsAFailedHeaderReadsNothing) {
    ScriptZv38({MakeRow({}, 0x7), MakeRow({}, 0x100)});
    instrument.SetAnswer("ReadLoggerEx", 0);
    CChannel_Bin_ZV38 table(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kMeasureZv38Header));
    EXPECT_EQ(table.ReadRowsFromInstrument(0, 0), 0);
    // The call answers 0, yet the mask is still built from the scripted rows: 0x107 has four bits
    // set, hence four columns.
    EXPECT_EQ(table.GetColumnMask(), 0x107u);
    EXPECT_EQ(table.GetColumnCount(), 4);

    instrument.ClearCalls();
    instrument.SetAnswer("ReadBinPropertyExA", 0);
    CChannel_Bin_ZV38 other(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kMeasureZv38Header));
    EXPECT_EQ(other.ReadRowsFromInstrument(0, 0), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinPropertyExA"));
    // When the header read fails, the row read is not attempted and the mask stays at the full set
    // of a new table.
    EXPECT_EQ(other.GetColumnMask(), 0xFFFFFu);
}

TEST_F(Zv38TableTest, UploadReadsNothingAndTheEraseIsTheLoggers) {
    auto table = Read({MakeRow({}, 0x1)});
    EXPECT_EQ(table->UploadFromInstrument(), 0);
    EXPECT_EQ(table->DownloadToInstrument(), 0) << "not marked";
    EXPECT_TRUE(instrument.Calls().empty());
    table->MarkForErase();
    // 7 is an arbitrary answer; getting it back shows that the erase result is passed on rather
    // than reduced to 0 or 1.
    instrument.SetAnswer("EraseLoggerItem", 7);
    EXPECT_EQ(table->DownloadToInstrument(), 7);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseLoggerItem"));
    EXPECT_EQ(instrument.Calls().back().file, 2);

    // Without an instrument nothing is read.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(table->ReadRowsFromInstrument(1, 2), 0);
}

TEST(Zv38Table, TheStandardCodecIsThePlans) {
    CChannel_Bin_ZV38 table;
    for (BYTE code : {0, 1, 5, 12, 35, 37, 38}) {
        // The outputs of both decoders start at the same -1, so an output that neither of them
        // writes also compares equal.
        int kind = -1, sub = -1, planKind = -1, planSub = -1;
        const BYTE program[1] = {code};
        EXPECT_EQ(table.DecodeStandard(program, kind, sub), DecodeZv38Standard(code, planKind, planSub)) << +code;
        EXPECT_EQ(kind, planKind);
        EXPECT_EQ(sub, planSub);
    }
    // Starting from 99 proves that EncodeStandard overwrites the byte: kind 2 with sub 6 becomes
    // 35.
    BYTE program[1] = {99};
    table.EncodeStandard(program, 2, 6);
    EXPECT_EQ(program[0], 35);
    table.EncodeStandard(program, 0, 0);
    EXPECT_EQ(program[0], 0) << "NTSC: the table's record has no colour standard";
}

// ---- Cell detail -------------------------------------------------------------------------------

// A 48-byte header, an entry of row 0 ("E0", item "x" = 1) and one of row 2 ("COFDM", items
// "a" = 8 and "b" = none).
Bytes DetailBlock() {
    // After the 48 header bytes, an entry is a row byte, a zero-terminated name, an item count,
    // then for each item a zero-terminated name and a 16-bit value, high byte first. "6100" "0008"
    // is thus a = 8, and ffff means no value.
    return HexBytes(std::string(96, 'a') + "00" "4530" "00" "01" "7800" "0001" +
                    "02" "434f46444d00" "02" "6100" "0008" "6200" "ffff");
}

class Zv38DetailTest : public Zv38TableTest {
protected:
    void SetUp() override {
        Zv38TableTest::SetUp();
        // Six rows make row 5 a valid row without an entry and row 6 the first one out of range.
        table = Read(std::vector<MeasureRow>(6, MakeRow({}, 0x1)));
        const Bytes block = DetailBlock();
        table->SetDetailBlock(block.data(), static_cast<WORD>(block.size()));
    }
    std::unique_ptr<CChannel_Bin_ZV38> table;
};

TEST_F(Zv38DetailTest, TheModesAndItemsOfAnEntry) {
    // Mode 0 gives the entry's name. Mode 1 gives its items: item 0 joins them as "name: value"
    // lines, and 1 upwards picks one as name, newline, value. An item past the last fails but
    // still reports the count. A valid row without an entry succeeds with empty text and count 0.
    const struct {
        WORD row;
        BYTE mode, item;
        int result;
        const char* text;
        int count;
    } cases[] = {
        {2, 0, 0, 1, "COFDM", 2}, {2, 1, 0, 1, "a: 8\nb: ", 2}, {2, 1, 1, 1, "a\n8", 2}, {2, 1, 2, 1, "b\n", 2},
        {2, 1, 3, 0, "", 2},      {2, 0, 3, 0, "", 2},          {0, 1, 0, 1, "x: 1", 1}, {5, 0, 0, 1, "", 0},
        {5, 1, 1, 1, "", 0},      {2, 2, 0, 0, "", 77},         {6, 0, 0, 0, "", 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " mode " << +c.mode << " item " << +c.item);
        // The presets show what is written: a bad mode or row empties the text but leaves the
        // count at 77.
        CString text = "old";
        BYTE count = 77;
        EXPECT_EQ(table->GetCellDetail(c.row, c.mode, c.item, text, count), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(Zv38DetailTest, AnEntryCutShortByTheBlocksEndIsNotFound) {
    const Bytes whole = DetailBlock();
    // The cuts fall at different places in the last entry: 1 halves b's value, 2 removes it, 4
    // removes item b altogether, and 6 also takes the value of a. The count byte still says two
    // items each time, so the entry as a whole is dropped.
    for (size_t cut : {1, 2, 4, 6}) {
        SCOPED_TRACE(cut);
        table->SetDetailBlock(whole.data(), static_cast<WORD>(whole.size() - cut));
        CString text;
        BYTE count = 77;
        EXPECT_EQ(table->GetCellDetail(2, 0, 0, text, count), 1);
        EXPECT_EQ(text, "");
        EXPECT_EQ(count, 0);
        EXPECT_EQ(table->GetCellDetail(0, 0, 0, text, count), 1) << "the entry before is whole";
        EXPECT_EQ(text, "E0");
    }
    // A block no longer than its header has no entries.
    table->SetDetailBlock(whole.data(), 48);
    CString text;
    BYTE count = 77;
    EXPECT_EQ(table->GetCellDetail(0, 0, 0, text, count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(Zv38DetailTest, NamesAndTextsAreAsLongAsTheBlockSays) {
    const std::string name(300, 'n');
    Bytes block(48, 0);
    block.push_back(1);
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(0);
    block.push_back(20);
    for (int i = 0; i < 20; ++i) {
        block.insert(block.end(), name.begin(), name.end());
        // 0x30 0x39 is 0x3039, or 12345, a value of five digits.
        block.insert(block.end(), {0, 0x30, 0x39});
    }
    table->SetDetailBlock(block.data(), static_cast<WORD>(block.size()));
    CString text;
    BYTE count = 0;
    EXPECT_EQ(table->GetCellDetail(1, 0, 0, text, count), 1);
    EXPECT_EQ(text.GetLength(), 300);
    EXPECT_EQ(table->GetCellDetail(1, 1, 0, text, count), 1);
    EXPECT_EQ(count, 20);
    // Each line is 300 name characters, 2 for the colon and blank, 5 digits and a newline, 308 in
    // total; twenty of them less the final newline make 6159.
    EXPECT_EQ(text.GetLength(), 20 * (300 + 8) - 1) << "every item's \"name: 12345\\n\", the last without";
}

TEST_F(Zv38DetailTest, WithoutABlockEveryRowAnswersFalse) {
    table->SetDetailBlock(nullptr, 0);
    EXPECT_EQ(table->GetDetailLength(), 0);
    CString text;
    BYTE count = 0;
    // Row 0 exists, yet the answer is 0. This differs from a block that merely has no entry for
    // the row, where the answer is 1 with count 0.
    EXPECT_EQ(table->GetCellDetail(0, 0, 0, text, count), 0);
    EXPECT_EQ(table->GetCellDetail(2, 1, 0, text, count), 0);
    EXPECT_EQ(CChannel_Bin_ZV38().GetCellDetail(0, 0, 0, text, count), 0);
}

}  // namespace
