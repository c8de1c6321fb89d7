// The KOJ edition's table: 23 kinds on 328-byte rows, the upload through the KOJ header and
// logger reads with the loss results, the loss line and paragraph, form 269 and the erase.
#include <gmock/gmock.h>

#include "channels/measure/channel_bin_koj.h"
#include "channels/measure/measure_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Used both for the record a table starts with and for the header the instrument sends, so an
// upload leaves these values unchanged and the tests can compare texts with them.
const LoggerHeader kHeader = {.plan = 4, .cnType = 1, .temperature = 21, .day = 5, .month = 6, .year = 7,
                              .hour = 8, .minute = 9, .source = "SOURCE38"};

// Four loss results, little-endian as the instrument's DWORDs.
Bytes LossBytes(std::array<DWORD, 4> losses) {
    Bytes bytes(16, 0);
    // The low byte goes first: 150 is stored as 96 00 00 00.
    for (int i = 0; i < 4; ++i) StoreLE32(&bytes[4 * static_cast<size_t>(i)], losses[static_cast<size_t>(i)]);
    return bytes;
}

// Scripts the whole KOJ upload, so that tests can start from a table filled by the real read path.
class KojTableTest : public MeasureTableTest {
protected:
    // The number of rows travels in the header block and sets how many the logger read asks for.
    // It is cast to a BYTE, so a script can hold at most 255 rows. The losses are in hundredths.
    void ScriptKoj(const std::vector<Bytes>& rows, const LoggerHeader& header = kHeader,
                   std::array<DWORD, 4> losses = {150, 325, 4000, 475}) {
        instrument.SetReadData("ReadBinPropertyExB", 2, header.Block(static_cast<BYTE>(rows.size())));
        Bytes data;
        for (const Bytes& row : rows) data.insert(data.end(), row.begin(), row.end());
        instrument.SetReadData("ReadKojLogger", 2, data);
        instrument.SetReadData("ReadKojLogger.loss", 2, LossBytes(losses));
    }

    std::unique_ptr<CChannel_Bin_KOJ_ZV38> Uploaded(const std::vector<Bytes>& rows) {
        ScriptKoj(rows);
        auto table = std::make_unique<CChannel_Bin_KOJ_ZV38>(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kHeader));
        table->SetName("TABLE");
        EXPECT_EQ(table->UploadFromInstrument(), 1);
        // Forgets the upload's calls, so a test sees only those it causes itself.
        instrument.ClearCalls();
        return table;
    }
};

TEST_F(KojTableTest, TwentyThreeKindsAndTheirTitles) {
    CChannel_Bin_KOJ_ZV38 fresh;
    EXPECT_EQ(fresh.GetRecordSize(), 328);
    EXPECT_EQ(fresh.GetColumnCount(), 19) << "0xFFFFF: twenty kinds";
    EXPECT_THAT(fresh.m_lossResults, ElementsAre(0, 0, 0, 0));

    // 0x7FFFFF sets bits 0 to 22, one for each of the 23 kinds.
    auto table = Uploaded({KojRow({{0, "001"}, {20, "HP"}, {22, "33.1 dB"}}, 0x7FFFFF)});
    EXPECT_EQ(table->GetColumnMask(), 0x7FFFFFu);
    ASSERT_EQ(table->GetColumnCount(), 23);
    // Position and kind are not the same: 4 and 5, 14 and 15, 18 and 19 change places, and kind 6
    // comes after 10. The titles below are asked for by position, so 19 there means kind 18.
    EXPECT_THAT(std::vector<BYTE>(table->GetColumnOrder().begin(), table->GetColumnOrder().end()),
                ElementsAre(0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 20, 21, 22));
    const struct {
        int position;
        const char* title;
    } titles[] = {
        {12, "              MER       EVM   "},
        {19, "               "},
        {20, "HIER        "},
        {21, " Tapp        Level    or    Power   "},
        {22, " Tapp         MER       EVM   "},
    };
    for (const auto& t : titles) {
        CString title;
        EXPECT_EQ(table->GetColumnHeader(t.position, title), 1);
        EXPECT_EQ(title, t.title) << t.position;
    }
    CString text;
    // 23 is the first position past the last column; titles and cells both refuse it.
    EXPECT_EQ(table->GetColumnHeader(23, text), 0);
    EXPECT_EQ(table->GetCellText(0, 22, text), 1);
    EXPECT_EQ(text, "33.1 dB");
    EXPECT_EQ(table->GetCellText(0, 23, text), 0);
    EXPECT_EQ(table->GetRowText(0, text), 1);
    // The last three columns are 4, 12 and 10 characters wide; with their four separators that
    // makes 30.
    EXPECT_EQ(text.Right(30), "!HP  !            !33.1 dB   !") << "kinds 20 to 22 after the others";
}

TEST_F(KojTableTest, UploadReadsTheKojHeaderRowsAndLosses) {
    ScriptKoj({KojRow({{0, "001"}}, 0x7), KojRow({{0, "002"}, {21, "T"}}, 0x200000)});
    // The record starts with no rows and room for one. The count of two must come from the header
    // that is read first, and the buffer must grow before the rows arrive.
    CChannel_Bin_KOJ_ZV38 table(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kHeader, 2, 0, 1));
    EXPECT_EQ(table.UploadFromInstrument(), 1);
    // The losses come with the logger read and add no call of their own to the list.
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinPropertyExB", "ReadKojLogger"));
    EXPECT_EQ(instrument.Calls().back().file, 2);
    EXPECT_EQ(instrument.Calls().back().count, 2);
    EXPECT_EQ(table.GetCount(), 2) << "the buffer grew past the record's capacity";
    EXPECT_THAT(table.m_lossResults, ElementsAre(150, 325, 4000, 475));
    // The column mask joins those of the rows, 0x7 and 0x200000, so a kind used by a single row
    // gets a column for the whole table.
    EXPECT_EQ(table.GetColumnMask(), 0x200007u);
    EXPECT_THAT(std::vector<BYTE>(table.GetColumnOrder().begin(), table.GetColumnOrder().begin() + 4),
                ElementsAre(0, 1, 2, 21));
    CString text;
    // Position 3 is kind 21, the fourth bit set in the mask.
    EXPECT_EQ(table.GetCellText(1, 3, text), 1);
    EXPECT_EQ(text, "T");
}

TEST_F(KojTableTest, AFailedReadRebuildsTheColumnsAFailedHeaderReadsNothing) {
    ScriptKoj({KojRow({}, 0x7), KojRow({}, 0x400000)});
    instrument.SetAnswer("ReadKojLogger", 0);
    CChannel_Bin_KOJ_ZV38 table(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kHeader));
    EXPECT_EQ(table.UploadFromInstrument(), 0);
    // 0x7 and 0x400000 joined, four columns: the mask is rebuilt from the rows even when the read
    // reports failure.
    EXPECT_EQ(table.GetColumnMask(), 0x400007u);
    EXPECT_EQ(table.GetColumnCount(), 4);

    instrument.ClearCalls();
    instrument.SetAnswer("ReadBinPropertyExB", 0);
    CChannel_Bin_KOJ_ZV38 other(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kHeader));
    EXPECT_EQ(other.UploadFromInstrument(), 0);
    // Without a header there is no row count to go by, so the upload stops before the logger read
    // and the losses stay 0.
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinPropertyExB"));
    EXPECT_THAT(other.m_lossResults, ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(CChannel_Bin_KOJ_ZV38().UploadFromInstrument(), 0) << "no property record";
}

TEST_F(KojTableTest, TheLossLineAndParagraph) {
    auto table = Uploaded({KojRow({{0, "001"}}, 0x1)});
    table->SetCaption(305, "ZV38", CStringArray(), "Cust", "Note", "");
    table->m_nVersionInfo = 3;
    // Hundredths, shown as 1.25. The firmware is held as two numbers, and its minor part is padded
    // to two digits: 3 and 7 give 3.07.
    table->m_nHardwareRevision = 125;
    table->m_nFirmwareMajor = 3;
    table->m_nFirmwareMinor = 7;
    // The values are divided by 100, the length included: 4000 is 40.00 m.
    const std::string losses =
        "Passive Loss: 1.50dB     Cable Loss: 3.25dB     Cable Length: 40.00m       Total Loss: 4.75dB";
    const std::string dataFile =
        "DATAFILE: TABLE     SOURCE: SOURCE38     TEMPERATURE: 21 " + W1252("°C").str() + "       DATE: 05/06/07 08:09";
    // The loss line is number 7 of nine, and the empty line after it ends the run.
    EXPECT_THAT(InfoRun(*table), ElementsAre("ZV38 -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver: 3.07", "",
                                             "CUSTOMER: Cust", "NOTES: Note", "", dataFile, "", losses, ""));
    EXPECT_EQ(InfoRun(*table).size(), 9u) << "and again from the start";
    // The paragraph has its own wording: tabs between the data-file fields and "FW Ver" without
    // the colon of the info line.
    EXPECT_EQ(table->GetExportText(),
              "NAME: TABLE\nZV38  -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver 3.07\nCUSTOMER: Cust\nNOTES: Note\n"
              "DATAFILE: TABLE\tSOURCE: SOURCE38\tTEMPERATURE: 21 " +
                  W1252("°C") + "\tDATE: 05/06/07 08:09\n\n" + losses.c_str() + "\n\n");

    // The values are unsigned.
    table->m_lossResults = {0xFFFFFFFF, 0, 1, 100000};
    const std::vector<std::string> lines = InfoRun(*table);
    // 0xFFFFFFFF is 4294967295 hundredths; read as signed it would be -0.01. The total is printed
    // as received: 1000.00 is not the sum of the other two losses.
    EXPECT_EQ(lines[7],
              "Passive Loss: 42949672.95dB     Cable Loss: 0.00dB     Cable Length: 0.01m       Total Loss: 1000.00dB");
}

TEST_F(KojTableTest, Form269ShowsTheLossResults) {
    auto table = Uploaded({KojRow({}, 0x1)});
    table->SetCaption(305, "ZV38", CStringArray(), "Cust", "Note", "");
    EXPECT_EQ(table->GetPropertiesDialogId(), 269);
    // The usual fields and the Unit list, followed by the four loss fields 1117, 1042, 1064 and
    // 1065.
    CFormProbe form(269, {{1115, CtlKind::kEdit},   {1041, CtlKind::kEdit},   {1045, CtlKind::kEdit},
                          {1047, CtlKind::kEdit},   {1048, CtlKind::kEdit},   {1116, CtlKind::kEdit},
                          {1049, CtlKind::kEdit},   {1058, CtlKind::kEdit},   {1059, CtlKind::kEdit},
                          {1050, CtlKind::kEdit},   {1505, CtlKind::kStatic}, {1504, CtlKind::kComboBox},
                          {1117, CtlKind::kEdit},   {1042, CtlKind::kEdit},   {1064, CtlKind::kEdit},
                          {1065, CtlKind::kEdit}});
    EXPECT_EQ(table->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1115), "TABLE");
    EXPECT_EQ(form.Text(1041), "5");
    EXPECT_EQ(form.Text(1116), "305");
    EXPECT_EQ(form.Text(1059), "Cust");
    EXPECT_THAT(form.Items(1504), ElementsAre("dBuV", "dBmV", "dBm"));
    EXPECT_TRUE(form.IsVisible(1504));
    // The fields take the number alone, with the same two decimals as the loss line but without
    // its unit.
    EXPECT_EQ(form.Text(1117), "1.50");
    EXPECT_EQ(form.Text(1042), "3.25");
    EXPECT_EQ(form.Text(1064), "40.00");
    EXPECT_EQ(form.Text(1065), "4.75");
    EXPECT_EQ(table->FillPropertiesForm(nullptr), 0);
}

TEST_F(KojTableTest, TheEraseIsTheKojLoggers) {
    auto table = Uploaded({KojRow({}, 0x1)});
    EXPECT_EQ(table->DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty()) << "not marked: nothing sent";
    table->MarkForErase();
    // An unusual answer, 5, shows that the instrument's result is passed on as it is and not
    // reduced to 0 or 1.
    instrument.SetAnswer("EraseKojLoggerItem", 5);
    EXPECT_EQ(table->DownloadToInstrument(), 5);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseKojLoggerItem"));
    EXPECT_EQ(instrument.Calls().back().file, 2);
}

}  // namespace
