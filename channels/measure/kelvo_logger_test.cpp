// The Kelvo logger file: the header block decoded (fixture built with Python struct.pack('>…')),
// the measure lines by flags, rows from the logger's channel plan through the fake instrument,
// columns and texts, form 223, no editing, and the stored form against hand-computed bytes.
#include <gmock/gmock.h>

#include "channels/measure/channel_bin_kelvo.h"
#include "channels/measure/measure_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Bytes 0-15 0..15, then A1 (16), plan 3, C/N channel 2, B2 (19), C/N 451, valid 1, hum channel 1,
// hum 123, 0x14 (valid, type 4), 31/12/123 23:59, 25 degrees, flags 0x30, far, spare 1..5.
const std::string kHeader40 =
    "000102030405060708090A0B0C0D0E0F" "A10302B2" "01C3" "01" "01" "007B" "14" "1F0C7B173B" "19" "30" "01"
    "0102030405";

// A plan entry: label (4 bytes), frequency in MHz at 8, type or status at 16.
Bytes PlanEntry(const char* label, double mhz, BYTE type) {
    // The entry starts as zeros, so a label shorter than four characters is padded with them. The
    // bytes between and after the three fields also stay 0.
    Bytes entry(CChannel_PlanKELVO::kEntrySize, 0);
    // The copy stops at the terminator or after four characters, so a four-character label fills
    // its field with no zero after it.
    for (int i = 0; i < 4 && label[i]; ++i) entry[static_cast<size_t>(i)] = static_cast<BYTE>(label[i]);
    uint64_t bits = 0;
    // The double's bits are copied into an integer and then stored low byte first. 474.0 becomes
    // 00 00 00 00 00 A0 7D 40, the same eight bytes the stored plan entry for E21 holds further
    // down.
    std::memcpy(&bits, &mhz, sizeof bits);
    StoreLE64(&entry[8], bits);
    entry[16] = type;
    return entry;
}

// Fills the plan; entries set last to first keep their order (ascending frequencies).
void FillPlan(CChannel_PlanKELVO& plan, const std::vector<Bytes>& entries) {
    // The count is set before any record goes in. The loop's test lowers the unsigned index after
    // comparing it, so three entries run 2, 1, 0 and an empty list does nothing. A failed
    // ASSERT_EQ leaves this helper alone; the calling test goes on.
    plan.SetCount(static_cast<WORD>(entries.size()));
    for (size_t i = entries.size(); i-- > 0;) ASSERT_EQ(plan.SetRecord(static_cast<WORD>(i), entries[i].data()), 1);
}

constexpr BYTE kQam16 = 11;  // "16 QAM A"
constexpr BYTE kFm = 2;      // "FM"
constexpr BYTE kEmpty = 0x3F;

// Supplies a logger whose plan and header fit together, and builds the rows the instrument is made
// to answer with. The tests reach that instrument through the inherited member, so calls recorded
// earlier in a test stay in its list until ClearCalls.
class KelvoLoggerTest : public MeasureTableTest {
protected:
    // A file of the entry count over the three-entry plan E21, (empty) E22, E23, header decoded.
    std::unique_ptr<CChannel_Bin_Kelvo> Logger(WORD entries = 3) {
        // The property record carries file number 2, the entry count, capacity 10 and the name.
        // The file number comes back in the recorded instrument calls, and the name appears in the
        // first measure line.
        auto logger = std::make_unique<CChannel_Bin_Kelvo>(MakeLoggerPropriety({}, 2, entries, 10, "Logger3"));
        logger->SetName("KLOG");
        // E22 is empty and gets no row at upload, so three entries give two rows. It keeps its
        // label all the same, and the hum channel in the header, index 1, still reads as E22.
        FillPlan(logger->GetPlan(),
                 {PlanEntry("E21", 474.0, kQam16), PlanEntry("E22", 482.0, kEmpty), PlanEntry("E23", 490.25, kFm)});
        const Bytes header = HexBytes(kHeader40);
        // The result is the number of header bytes kept. EXPECT_EQ is needed here because the
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(logger->DecodeLoggerHeader(header.data(), static_cast<int>(header.size())), 40);
        return logger;
    }

    // Builds one 108-byte row as hex text: nine cells of 11 bytes at 0 to 98, an unused byte at
    // 99, then two little-endian numbers. The one at 100 marks the row as coming from the plan,
    // the one at 104 is the plan entry. Callers may give fewer than nine cells; the rest stay
    // empty.
    static std::string Row(const std::vector<std::string>& cells, int entry) {
        Bytes row(108, 0);
        // Cell k starts at 11 * k, so the fourth cell, the first measured one, lies at 33. A text
        // of at most ten characters leaves a zero at its end.
        for (size_t k = 0; k < cells.size(); ++k) std::copy(cells[k].begin(), cells[k].end(), row.begin() + 11 * k);
        StoreLE32(&row[100], 1);
        StoreLE32(&row[104], static_cast<DWORD>(entry));
        return ToHex(row);
    }

    static std::vector<std::string> Lines(CChannel_Bin_Kelvo& logger) { return InfoRun(logger); }
};

TEST_F(KelvoLoggerTest, TheHeaderFixtureGivesTheMeasureLines) {
    auto logger = Logger();
    // With an empty installer list no line is added for it: the expected run goes from the
    // temperature line straight to the customer.
    CStringArray none;
    logger->SetCaption(305, "KV-1", none, "C", "N", "KELVO 2");
    EXPECT_EQ(logger->m_byYear, 23) << "123 held modulo 100";
    // The header holds tenths, so 451 reads as 45.1 and the hum value 123 as 12.3. The channel
    // numbers count from 0: 2 is E23 and 1 is E22.
    EXPECT_DOUBLE_EQ(logger->m_dCnValue, 45.1);
    EXPECT_EQ(logger->m_byPlanNumber, 3);
    EXPECT_EQ(logger->m_byHeader16, 0xA1);
    EXPECT_EQ(logger->m_byHeader19, 0xB2);
    EXPECT_THAT(Lines(*logger),
                ElementsAre("LOGGER NAME: Logger3  -  INSTRUMENT: KELVO 2  -  SERIAL N.:  305",
                            "C/S Channel: E23  C/S Value: 45.1", "HUM Channel: E22  HUM Value: 12.3  HUM Type: 10-2000Hz",
                            "Date: 31/12/23 23:59", "C/N Type: FAR  TEMPERATURE:25 " + W1252("°C").str(), "CUSTOMER: C",
                            "NOTES: N"));
    EXPECT_EQ(Lines(*logger).size(), 7u) << "the seventh line wraps the counter";
    CString line;
    // Two complete runs have gone before, so the counter is back at its start and this single call
    // must give the first line again.
    EXPECT_EQ(logger->GetDataFileLine(line), 1);
    EXPECT_EQ(line, "LOGGER NAME: Logger3  -  INSTRUMENT: KELVO 2  -  SERIAL N.:  305");
    // The call above moved the counter on by one line, yet the export still begins with the first
    // line. It joins all seven with newlines and ends with an empty line.
    EXPECT_EQ(logger->GetExportText(),
              "LOGGER NAME: Logger3  -  INSTRUMENT: KELVO 2  -  SERIAL N.:  305\nC/S Channel: E23  C/S Value: 45.1\n"
              "HUM Channel: E22  HUM Value: 12.3  HUM Type: 10-2000Hz\nDate: 31/12/23 23:59\nC/N Type: FAR  "
              "TEMPERATURE:25 " + W1252("°C") + "\nCUSTOMER: C\nNOTES: N\n\n");
}

// One changed header byte and the lines it should lead to. A null text means that this line is not
// compared in the case.
struct MeasureLineCase {
    const char* name;
    int offset;  // header byte changed
    BYTE value;
    const char* cn;
    const char* hum;
};

TEST_F(KelvoLoggerTest, MeasureLinesFollowFlagsValidityAndChannels) {
    // In byte 33, 0x20 switches the C/N measure on and 0x10 the hum measure. Byte 26 joins a valid
    // bit, 0x10, with the hum type in the low bits: 0x15 is valid with type 5, one past the last
    // text. Channel 3 is the first index outside the three-entry plan. A measure that is switched
    // on but has a bad channel or no valid mark reads "Not Valid", not "Disabled".
    const MeasureLineCase cases[] = {
        {"both disabled", 33, 0x00, "C/S Measure: Disabled", "HUM Measure: Disabled"},
        {"C/N alone", 33, 0x20, "C/S Channel: E23  C/S Value: 45.1", "HUM Measure: Disabled"},
        {"C/N not valid", 22, 0, "C/S Measure: Not Valid", nullptr},
        {"C/N channel past the plan", 18, 3, "C/S Measure: Not Valid", nullptr},
        {"hum channel 255", 23, 255, nullptr, "HUM Measure: Not Valid"},
        {"hum channel past the plan", 23, 9, nullptr, "HUM Measure: Not Valid"},
        {"hum not valid", 26, 0x04, nullptr, "HUM Measure: Not Valid"},
        {"hum type 0", 26, 0x10, nullptr, "HUM Channel: E22  HUM Value: 12.3  HUM Type: 50Hz"},
        {"hum type past the texts", 26, 0x15, nullptr, "HUM Channel: E22  HUM Value: 12.3  HUM Type: NOT AVAILABLE"},
    };
    for (const MeasureLineCase& c : cases) {
        // A new logger for each case keeps one changed byte from reaching the next. The header is
        // then decoded a second time, and the new values must replace those set by Logger().
        auto logger = Logger();
        Bytes header = HexBytes(kHeader40);
        header[static_cast<size_t>(c.offset)] = c.value;
        logger->DecodeLoggerHeader(header.data(), 40);
        const std::vector<std::string> lines = Lines(*logger);
        if (c.cn) {
            // Index 0 is the line with the logger's name, so the C/N line is at 1 and the hum line
            // at 2.
            EXPECT_EQ(lines[1], c.cn) << c.name;
        }
        if (c.hum) {
            EXPECT_EQ(lines[2], c.hum) << c.name;
        }
    }
}

TEST_F(KelvoLoggerTest, TheRawHeaderKeepsAtMost1240BytesAndAShortBlockDecodesNothing) {
    CChannel_Bin_Kelvo logger;
    Bytes block(1300);
    // Multiplying by 7, an odd number, runs through all 256 byte values before repeating, so a
    // copy shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 7);
    EXPECT_EQ(logger.DecodeLoggerHeader(block.data(), 1300), 1240);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 1240, logger.GetRawHeader()));

    CChannel_Bin_Kelvo fresh;
    const Bytes header = HexBytes(kHeader40);
    // 39 bytes is one short of the 40 that are decoded. Such a block is refused whole, with 0 as
    // the answer, and no field or raw byte changes.
    EXPECT_EQ(fresh.DecodeLoggerHeader(header.data(), 39), 0);
    EXPECT_EQ(fresh.m_byDay, 0);
    // Byte 16 is looked at because the fixture holds 0xA1 there; byte 0 is 0 in the fixture too
    // and would prove nothing.
    EXPECT_EQ(fresh.GetRawHeader()[16], 0) << "nothing copied";
    EXPECT_EQ(fresh.DecodeLoggerHeader(nullptr, 40), 0);
}

TEST_F(KelvoLoggerTest, UploadMakesARowPerNonEmptyPlanEntry) {
    auto logger = std::make_unique<CChannel_Bin_Kelvo>(MakeLoggerPropriety({}, 2, 10, 10));
    std::vector<Bytes> plan;
    for (int i = 0; i < 10; ++i) {
        const std::string label = "C" + std::to_string(21 + i);
        // Entries 3 and 5 are empty, which leaves eight rows. Entry 7 has the label C28 and 100 +
        // 8 * 7 = 156 MHz.
        plan.push_back(PlanEntry(label.c_str(), 100.0 + 8 * i, i == 3 || i == 5 ? kEmpty : kQam16));
    }
    FillPlan(logger->GetPlan(), plan);
    const Bytes header = HexBytes(kHeader40);
    logger->DecodeLoggerHeader(header.data(), 40);
    // The instrument fills the measured cells of the rows it is handed.
    Bytes measured(8 * 108, 0);
    for (int r = 0; r < 8; ++r) {
        // The plan entries behind the eight rows, with 3 and 5 left out. From row 3 on, row and
        // entry numbers differ: row 5 belongs to entry 7.
        const int entries[] = {0, 1, 2, 4, 6, 7, 8, 9};
        // The first three cells are empty in the instrument's data, so the label, mode and
        // frequency found after the upload must come from the plan.
        const Bytes row = HexBytes(Row({"", "", "", "63.5", "12", "30.1", "1E-5", "6.900", "OK"}, entries[r]));
        std::copy(row.begin(), row.end(), measured.begin() + 108 * r);
    }
    instrument.SetReadData("ReadLoggerRecords", 2, measured);

    EXPECT_EQ(logger->UploadFromInstrument(), 1);
    EXPECT_EQ(logger->GetCount(), 8);
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"ReadLoggerRecords"});
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[0].count, 8);
    // The value passed is header byte 33, which is why the header is decoded before the upload.
    EXPECT_EQ(instrument.Calls()[0].value, 0x30) << "the measure flags";

    // Entry 7 is the sixth row: 156 MHz.
    CString text;
    // Column 0 is the row's own number counted from 1, so row 5 shows 006 and not its entry
    // number. The row's nine cells follow in columns 1 to 9.
    const std::pair<int, const char*> cells[] = {{0, "006"}, {1, "C28"}, {2, "16 QAM A"}, {3, "156.000MHz"},
                                                 {4, "63.5"}, {8, "6.900"}, {9, "OK"}};
    for (const auto& [column, expected] : cells) {
        EXPECT_EQ(logger->GetCellText(5, column, text), 1);
        EXPECT_EQ(text, expected) << column;
    }
    EXPECT_EQ(logger->GetRowText(5, text), 1);
    EXPECT_EQ(text, "!006!C28   !16 QAM A  !156.000MHz     !63.5       !12      !30.1       !1E-5    !6.900       !OK  !");
    LoggerRow row;
    ASSERT_EQ(logger->GetRecord(5, row.Bytes()), 1);
    EXPECT_EQ(row.Entry(), 7);
    EXPECT_EQ(row.FromPlan(), 1);

    instrument.SetAnswer("ReadLoggerRecords", 0);
    EXPECT_EQ(logger->UploadFromInstrument(), 0) << "the instrument's failure is the answer";
    CChannel_Bin_Kelvo orphan;
    // The list is emptied first, so that finding it empty afterwards shows the logger without a
    // property never asked the instrument.
    instrument.ClearCalls();
    EXPECT_EQ(orphan.UploadFromInstrument(), 0) << "no property record, no file number";
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(KelvoLoggerTest, ColumnsHeaderAndSeparatorAreTheTen) {
    auto logger = Logger();
    CString text;
    EXPECT_EQ(logger->GetColumnCount(), 10);
    // The 0 is not a failure here, since the text is filled in; the separator line answers 1.
    EXPECT_EQ(logger->GetHeaderLine(text), 0) << "a one-line header";
    EXPECT_EQ(text, "!Prg! Name !   Mode   !     Freq.     !Level/Power!   VS   !  MER/CCN  !  bBER  !   S.Rate   !QLTY!");
    EXPECT_EQ(logger->GetSeparatorLine(text), 1);
    EXPECT_EQ(text, "+---+------+----------+---------------+-----------+--------+-----------+--------+------------+----+");
    EXPECT_EQ(logger->GetColumnHeader(3, text), 1);
    EXPECT_EQ(text, "     Freq.     ");
    // Column indexes run from 0 to 9, so 10 is the first one refused.
    EXPECT_EQ(logger->GetColumnHeader(10, text), 0);
}

TEST_F(KelvoLoggerTest, OnlyRowsInUseShowAndLongCellsKeepOneBlank) {
    auto logger = Logger(3);
    // One row is answered although two are in use. The second row must still show its plan cells,
    // as checked at the end of the test.
    instrument.SetReadData("ReadLoggerRecords", 2, HexBytes(Row({"", "", "", "", "0123456789"}, 0)));
    EXPECT_EQ(logger->UploadFromInstrument(), 1);
    EXPECT_EQ(logger->GetCount(), 2);
    CString text;
    EXPECT_EQ(logger->GetCellText(2, 0, text), 0) << "below the entry count but not in use";
    EXPECT_EQ(text, "");
    EXPECT_EQ(logger->GetRowText(2, text), 0);
    EXPECT_EQ(logger->GetCellText(0, 10, text), 0);
    EXPECT_EQ(logger->GetCellText(0, 5, text), 1);
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(logger->GetRowText(0, text), 1);
    // The ten characters stand in column 5, which is eight wide. The text is not cut; it pushes
    // the rest of the line to the right.
    EXPECT_THAT(text.str(), ::testing::HasSubstr("!0123456789 !")) << "longer than its width: one blank";
    EXPECT_EQ(logger->GetRowText(1, text), 1);
    // 39 characters cover the first four columns: widths 3, 6, 10 and 15 plus five bars.
    EXPECT_EQ(text.Left(39), "!002!E23   !FM        !490.250MHz     !");
}

TEST_F(KelvoLoggerTest, AFileIsNeitherEditedNorWrittenOnlyErased) {
    auto logger = Logger();
    EXPECT_EQ(logger->AppendRecord(), 0);
    EXPECT_EQ(logger->InsertRecord(0), 0);
    EXPECT_EQ(logger->DeleteRecord(0), 0);
    EXPECT_EQ(logger->EditRecord(0), 0);
    EXPECT_EQ(logger->GetInstallerInfoKind(), 19);
    // Without the erase mark the download answers 0 and calls nothing. After MarkForErase the same
    // method sends the erase, and the instrument's 0 is handed back as its result.
    EXPECT_EQ(logger->DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    logger->MarkForErase();
    instrument.SetAnswer("EraseLoggerItem", 0);
    EXPECT_EQ(logger->DownloadToInstrument(), 0);
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"EraseLoggerItem"});
    EXPECT_EQ(instrument.Calls()[0].file, 2);
}

TEST_F(KelvoLoggerTest, Form223ShowsTheRunAndHidesTheUnit) {
    auto logger = Logger();
    logger->SetCustomer("Customer");
    logger->SetNotes("Notes");
    EXPECT_EQ(logger->GetPropertiesDialogId(), 223);
    // The probe is given the ids and kinds of the controls that the fill below works on.
    CFormProbe form(223, {{1157, CtlKind::kEdit}, {1158, CtlKind::kEdit}, {1159, CtlKind::kEdit},
                          {1160, CtlKind::kEdit}, {1161, CtlKind::kEdit}, {1162, CtlKind::kEdit},
                          {1163, CtlKind::kEdit}, {1164, CtlKind::kEdit}, {1165, CtlKind::kEdit},
                          {1166, CtlKind::kEdit}, {1167, CtlKind::kEdit}, {1505, CtlKind::kStatic},
                          {1504, CtlKind::kComboBox}});
    EXPECT_EQ(logger->FillPropertiesForm(form.Form()), 1);
    // The hum value carries a percent sign on the form, unlike the same value in the measure
    // lines.
    const std::pair<int, std::string> texts[] = {
        {1157, "KLOG"},  {1158, "E23"},   {1159, "45.1"},           {1167, "FAR"},
        {1160, "E22"},   {1161, "12.3%"}, {1162, "10-2000Hz"},      {1163, "31/12/23 23:59"},
        {1164, "25 " + W1252("°C").str()}, {1165, "Customer"},      {1166, "Notes"},
    };
    for (const auto& [id, expected] : texts) EXPECT_EQ(form.Text(id), expected) << id;
    EXPECT_EQ(form.TextLimit(1165), 100u);
    EXPECT_EQ(form.TextLimit(1166), 100u);
    EXPECT_FALSE(form.IsVisible(1505));
    EXPECT_FALSE(form.IsVisible(1504));

    Bytes header = HexBytes(kHeader40);
    // 0x10 leaves the hum measure on and switches C/N off, so its two fields read "Disable". Hum
    // channel 255 is outside the plan, so its three fields read "Not Valid".
    header[33] = 0x10;
    header[23] = 255;
    logger->DecodeLoggerHeader(header.data(), 40);
    // The same form is filled a second time, so the texts of the first fill have to be
    // overwritten.
    logger->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1158), "Disable");
    EXPECT_EQ(form.Text(1159), "Disable");
    EXPECT_EQ(form.Text(1160), "Not Valid");
    EXPECT_EQ(form.Text(1161), "Not Valid");
    EXPECT_EQ(form.Text(1162), "Not Valid");
}

// ---- Stored form -------------------------------------------------------------------------------

// Kind 2 "KLOG"; entry count 3, rows in use 2, capacity 11; no stored path; "Loggers", "Logger";
// property flag 1; mask 0xFFFFF; serial 305; model "KV-1"; installer lines "A".
const std::string kHead =
    "02000000044B4C4F47" "030002000B00" "0000000000" "074C6F6767657273" "064C6F67676572" "01000000" "FFFF0F00"
    "31010000" "044B562D31" "0100" "0141";
// The embedded plan: kind 2, no name, count 3, capacity 3, no texts, no property, four 0.0
// floats, model 0; then the 2240-byte block, the 25-byte header (count 3 at 17) and three
// entries of type, label (4 bytes), frequency (double) and value.
const std::string kPlanHead = "0200000000" "03000300" "00" "00000000" "00" "00" "00000000" + Zeros(16) + "00";
const std::string kPlanHeader = Zeros(17) + "03" + Zeros(7);
const std::string kPlanEntries =
    "0B45323100" "0000000000A07D40" "0000" "3F45323200" "0000000000207E40" "0000" "0245323300" "0000000000A47E40" "0000";
// Customer "C", notes "N", instrument "KELVO 2"; model 12, year 23, C/N channel 2, B2, valid 1,
// 45.1, flags 0x30, far and spare 1..5, day 31, hum channel 1, valid 1, type 4, 12.3, month 12,
// minute 59, hour 23, plan 3, A1, 25 degrees.
const std::string kTail =
    "0143014E074B454C564F2032" "0C1702B201" "CDCCCCCCCC8C4640" "30" "010102030405" "1F010104" "9A99999999992840"
    "0C3B1703A119";
// CPropriety_Bin "Logger3": no text, date 0.0, capacity 10, count 3, file 2, default -1, no
// positions, an empty block.
const std::string kPropriety = "074C6F6767657233" "00" + Zeros(12) + "0A00" "0300" "02" "FFFF" "00" + Zeros(22);
// The two rows in use: label, mode, frequency, then the measured cells; from the plan, entries 0 and 2.
const std::string kRow0 =
    "453231000000000000000031362051414D20410000003437342E3030304D00000036332E3500000000000000313200000000000000"
    "000033302E310000000000000031452D3500000000000000362E3930300000000000004F4B0000000000000000000100000000000000";
// The text part is 37 bytes, 62 zeros complete the nine cells to 99, and the two numbers add 8:
// 107 bytes. The 108-byte row in memory has one more, the unused byte at 99, which is not stored.
// Frequency cells end in "M" and are shown with "MHz".
const std::string kRow1 =
    "4532330000000000000000464D0000000000000000003439302E3235304D00000037302E32" + Zeros(62) + "0100000002000000";

Bytes Golden() {
    // The raw header is stored at its full 1240 bytes, here 40 of fixture and 1200 zeros. Three
    // rows follow the property, because the entry count and not the rows in use decides how many
    // are stored; the third is 99 + 8 zeros.
    return HexBytes(kHead + kPlanHead + Zeros(2240) + kPlanHeader + kPlanEntries + kTail + kHeader40 + Zeros(1200) +
                    kPropriety + kRow0 + kRow1 + Zeros(99) + "0000000000000000" + "09000102030405060708");
}

TEST_F(KelvoLoggerTest, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    auto logger = Logger();
    logger->m_nModelCode = 12;
    logger->SetReferencePath("Loggers");
    logger->SetReferenceName("Logger");
    // A default date is stored as 0.0, which keeps the expected bytes the same on any day.
    logger->GetPropriety()->SetDate(COleDateTime());
    CStringArray installer;
    installer.Add("A");
    logger->SetCaption(305, "KV-1", installer, "C", "N", "KELVO 2");
    Bytes measured = HexBytes(Row({"", "", "", "63.5", "12", "30.1", "1E-5", "6.900", "OK"}, 0));
    // The second row names entry 2, because the empty entry 1 has no row.
    const Bytes second = HexBytes(Row({"", "", "", "70.2"}, 2));
    measured.insert(measured.end(), second.begin(), second.end());
    instrument.SetReadData("ReadLoggerRecords", 2, measured);
    ASSERT_EQ(logger->UploadFromInstrument(), 1);
    // A row past those in use is not the logger's: it is stored as zeros.
    LoggerRow stale;
    stale.SetCell(0, "STALE");
    EXPECT_EQ(logger->SetRecord(2, stale.Bytes()), 1) << "the entry count bounds the records";

    const Bytes golden = Golden();
    EXPECT_EQ(ToHex(Store(*logger)), ToHex(golden));

    CChannel_Bin_Kelvo loaded;
    Load(loaded, golden);
    // Storing the loaded logger again shows a field that was dropped or changed while loading,
    // without a check for each one.
    EXPECT_EQ(ToHex(Store(loaded)), ToHex(golden));
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetEntryCount(), 3);
    EXPECT_EQ(loaded.GetCapacity(), 11) << "the stored capacity, not one more per load";
    EXPECT_EQ(loaded.m_nModelCode, 12);
    EXPECT_NE(dynamic_cast<CPropriety_Bin*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetPlan().GetCount(), 3);
    CString text;
    EXPECT_EQ(loaded.GetRowText(1, text), 1);
    EXPECT_EQ(text.Left(39), "!002!E23   !FM        !490.250MHz     !");
    // The decoded header fields are stored on their own, so the loaded logger gives this line with
    // no call to DecodeLoggerHeader.
    EXPECT_EQ(InfoRun(loaded)[2], "HUM Channel: E22  HUM Value: 12.3  HUM Type: 10-2000Hz");
    LoggerRow row;
    ASSERT_EQ(loaded.GetRecord(2, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(0), "");
}

TEST_F(KelvoLoggerTest, AnEntryCountTheFileCannotHoldFailsToLoad) {
    Bytes damaged = Golden();
    // Offset 9 follows the kind (4 bytes), the name's length (1) and "KLOG" (4). The rows in use
    // come next, at 11. A count of 255 asks for far more rows than the remaining bytes hold, and
    // the load ends in an exception.
    damaged[9] = 0xFF;  // entry count 0x00FF with three rows stored
    damaged[10] = 0x00;
    CChannel_Bin_Kelvo loaded;
    EXPECT_THROW(Load(loaded, damaged), CArchiveException);
    // Rows in use beyond the entry count load with empty rows.
    Bytes wide = Golden();
    wide[11] = 5;
    CChannel_Bin_Kelvo shown;
    Load(shown, wide);
    CString text;
    // Row 4 is within the five rows in use but past the three stored, so the call succeeds with an
    // empty text.
    EXPECT_EQ(shown.GetCellText(4, 1, text), 1);
    EXPECT_EQ(text, "");
}

}  // namespace
