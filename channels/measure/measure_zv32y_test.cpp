// The ZV32Y measurement table: its columns and texts, the cut cells of printed rows, the
// record chosen on load, the cell count of older files (hand-made archives) and the verdict of
// the COFDM rows.
#include <gmock/gmock.h>

#include "channels/measure/channel_bin_zv32y.h"
#include "channels/measure/measure_family_test_support.h"
#include "platform/base/file.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ZV32YTest : public MeasureTableTest {};


// The header is three lines high. Each GetHeaderLine call delivers the next one, so the table
// remembers its place between calls and the order of the calls below matters.
TEST_F(ZV32YTest, TheDefaultMaskShowsNineteenColumns) {
    CChannel_Bin_ZV32Y table;
    EXPECT_EQ(table.GetColumnCount(), 19);
    CString line;
    table.GetHeaderLine(line);
    EXPECT_THAT(Parts(line), ElementsAre("Prg", "  Mode  ", "Ch ", " Freq.  ", "Prg.Name", "Local", "   S.Rate   ",
                                         "  AU.FR   ", "Lnb", " Di ", "  Stand. ", "   Level    ", "    C/N   ",
                                         "    V/A     ", " bBER ", " aBER ", " N.MA. ", "   FEC   ", "QLTY"));
    table.GetHeaderLine(line);
    EXPECT_EQ(Parts(line)[4 + 1], " Osc ");
    // The last line is delivered together with the answer 0, so a caller has to use the text
    // before it acts on the answer.
    EXPECT_EQ(table.GetHeaderLine(line), 0);
    EXPECT_EQ(Parts(line)[8], "Pol");
    table.GetSeparatorLine(line);
    std::vector<size_t> dashes;
    for (const std::string& part : Parts(line)) dashes.push_back(part.size());
    // Each run of dashes is as wide as the header cell above it, for example 3 for "Prg" and 12
    // for the level.
    EXPECT_THAT(dashes, ElementsAre(3, 8, 3, 8, 8, 5, 12, 10, 3, 4, 9, 12, 10, 12, 6, 6, 7, 9, 4));

    // Kind 18 stands at position 19 and is not shown, though it has a title.
    CString title = "kept";
    EXPECT_EQ(table.GetColumnHeader(19, title), 1);
    EXPECT_EQ(title, CString(' ', 15));
    // Position 20 holds kind 0 a second time, hence the title of the first column. Position 21
    // lies outside the order, and there the caller's string is left untouched.
    EXPECT_EQ(table.GetColumnHeader(20, title), 1);
    EXPECT_EQ(title, "Prg      ");
    title = "kept";
    EXPECT_EQ(table.GetColumnHeader(21, title), 0);
    EXPECT_EQ(title, "kept");
}

TEST_F(ZV32YTest, TwentyKindsShowNineteenColumnsAndOtherMasksTheirBits) {
    struct Case {
        DWORD mask;
        int columns;
    };
    // The full mask has twenty bits but shows nineteen columns; the other masks show one column a
    // bit. 0x390F has bits 0 to 3, 8, 11, 12 and 13, which makes eight. 0x7FFFF and 0xFFFFE each
    // lack one bit and so reach nineteen without the limit.
    for (const Case& c : {Case{0xFFFFF, 19}, Case{0x7FFFF, 19}, Case{0xFFFFE, 19}, Case{0x390F, 8}, Case{0x1, 1},
                          Case{0x0, 0}}) {
        auto table = Uploaded<CChannel_Bin_ZV32Y>({MakeRow({{0, "001"}}, c.mask)});
        EXPECT_EQ(table->GetColumnCount(), c.columns) << std::hex << c.mask;
    }
}

// The masks combine to 0x390F, and the default order is walked for the kinds present in it. Nine
// entries are taken, because kind 0 is met at both ends; positions 9 to 20 are not rewritten.
TEST_F(ZV32YTest, AnUploadRebuildsTheOrderFromTheFamilyOrder) {
    auto table = Uploaded<CChannel_Bin_ZV32Y>({MakeRow({{0, "001"}}, 0x80F), MakeRow({{0, "002"}}, 0x390F)});
    EXPECT_EQ(table->GetColumnMask(), 0x390Fu);
    // Kind 0 stands twice in the family order and is taken twice; the later positions keep theirs.
    EXPECT_THAT(table->GetColumnOrder(),
                ElementsAre(0, 1, 2, 3, 8, 11, 12, 13, 0, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 0));
    // The count follows the mask's bits, not the nine entries taken, so the repeated kind 0 at
    // position 8 is not shown as a column.
    EXPECT_EQ(table->GetColumnCount(), 8);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadBinProperty", "ReadLogger"));
}

TEST_F(ZV32YTest, PrintedCellsArePaddedOrCutToTheirWidth) {
    // The default order: Level (kind 11, width 12) at position 11, N.MA. (kind 16, width 7) at 16.
    auto table = Filled<CChannel_Bin_ZV32Y>({MakeRow({{0, "1"}, {11, "1234567890ABC"}, {16, "4.5"}}),
                                             MakeRow({{11, "SIGNAL TOO LO"}, {16, "POWER TOO H"}}),
                                             MakeRow({{11, "POWER TOO LOW"}, {5, "123456789"}})});
    CString text;
    ASSERT_EQ(table->GetRowText(0, text), 1);
    std::vector<std::string> cells = Parts(text);
    ASSERT_EQ(cells.size(), 19u);
    EXPECT_EQ(cells[0], "1  ");
    EXPECT_EQ(cells[11], "1234567890AB") << "cut to the width, no blank behind a full cell";
    EXPECT_EQ(cells[16], "4.5    ");

    table->GetRowText(1, text);
    cells = Parts(text);
    // A cell has no room for the whole message, so a cut-off beginning is recognised and replaced.
    // A printed row gets the short form, which is fitted to the column, while GetCellText below
    // returns the message in full.
    EXPECT_EQ(cells[11], "SIG.TOO LOW ");
    EXPECT_EQ(cells[16], "POW.TOO") << "the short form, cut to the width too";
    EXPECT_EQ(table->GetCellText(1, 11, text), 1);
    EXPECT_EQ(text, "SIGNAL TOO LOW");
    EXPECT_EQ(table->GetCellText(1, 16, text), 1);
    EXPECT_EQ(text, "POWER TOO HIGH");

    table->GetRowText(2, text);
    cells = Parts(text);
    EXPECT_EQ(cells[11], "POWER TOO LO") << "13 characters: no overflow text, cut";
    // Position 4 holds kind 5 in the default order, and its column is 8 wide, so the ninth digit
    // is lost.
    EXPECT_EQ(cells[4], "12345678");
    table->GetCellText(2, 11, text);
    EXPECT_EQ(text, "POWER TOO LOW");

    // The string is filled first to show that a failed GetCellText empties it, unlike
    // GetColumnHeader, which leaves its argument alone.
    text = "x";
    EXPECT_EQ(table->GetCellText(3, 0, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(table->GetCellText(0, 21, text), 0);
    EXPECT_EQ(table->GetCellText(0, 20, text), 1) << "position 20 holds kind 0 again";
    EXPECT_EQ(text, "1");
    EXPECT_EQ(table->GetRowText(3, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(ZV32YTest, InfoLinesExportAndInstallerKind) {
    const LoggerHeader header = {.temperature = 21, .day = 31, .month = 12, .year = 5, .hour = 23, .minute = 59,
                                 .source = "SRC"};
    auto table = Filled<CChannel_Bin_ZV32Y>({}, header);
    CStringArray installer;
    installer.Add("ACME");
    table->SetCaption(305, "ZV32Y", installer, "Customer", "Notes", "H");
    table->m_nVersionInfo = 1;
    // The revision is kept in hundredths, so 125 prints as 1.25. The minor firmware number is
    // padded to two digits, so 3 and 7 print as 3.07.
    table->m_nHardwareRevision = 125;
    table->m_nFirmwareMajor = 3;
    table->m_nFirmwareMinor = 7;
    // The degree sign has to be the single Windows-1252 byte; the source file's own encoding of it
    // would not match the table's text.
    const std::string dataFile = "DATAFILE: TABLE     SOURCE: SRC     TEMPERATURE: 21 " + W1252("°C").str() +
                                 "       DATE: 31/12/05 23:59";
    EXPECT_THAT(InfoRun(*table), ElementsAre("ZV32Y -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver: 3.07", "",
                                             "CUSTOMER: Customer", "NOTES: Notes", "", dataFile, ""));
    EXPECT_EQ(InfoRun(*table).front(), "ZV32Y -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver: 3.07")
        << "the next call starts again";
    // The export differs from the info lines in small ways that a shared format would break: tabs
    // between the fields, wider gaps around the first dash and no colon after "FW Ver".
    EXPECT_EQ(table->GetExportText(), "NAME: TABLE\nZV32Y  -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver 3.07\n"
                                      "CUSTOMER: Customer\nNOTES: Notes\nDATAFILE: TABLE\tSOURCE: SRC\tTEMPERATURE: 21 " +
                                          W1252("°C") + "\tDATE: 31/12/05 23:59\n\n");
    EXPECT_EQ(table->GetInstallerInfoKind(), 1) << "installer lines are never shown";
}

TEST_F(ZV32YTest, TablesOfTheFamilyModelsTakeTheInstrumentsName) {
    for (int model : {28, 31, 35, 38, 40, 41, 47, 50, 54, 60, 0, 22, 39, 61}) {
        CChannel_Bin_ZV32Y table;
        table.m_nModelCode = model;
        table.SetCaption(1, "GIVEN", CStringArray(), "", "", "");
        // The expectation is written as an exclusion, so a code added to the list above counts as
        // a family model unless it is named here too. Codes 22 and 61 belong to the K7 and ZX
        // tables.
        const bool family = model != 0 && model != 22 && model != 39 && model != 61;
        EXPECT_EQ(table.GetModelName(), family ? "INSTRUMENT" : "GIVEN") << model;
    }
}

TEST_F(ZV32YTest, Form228ShowsTheUnitList) {
    auto table = Filled<CChannel_Bin_ZV32Y>({}, {.plan = 4, .cnType = 1});
    EXPECT_EQ(table->GetPropertiesDialogId(), 228);
    CFormProbe form(228, {{1115, CtlKind::kEdit}, {1041, CtlKind::kEdit}, {1045, CtlKind::kEdit},
                          {1505, CtlKind::kStatic}, {1504, CtlKind::kComboBox}});
    EXPECT_EQ(table->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1115), "TABLE");
    // The form shows the plan number one higher than it is stored: plan 4 appears as 5.
    EXPECT_EQ(form.Text(1041), "5");
    EXPECT_EQ(form.Text(1045), "NEAR");
    EXPECT_TRUE(form.IsVisible(1505));
    EXPECT_TRUE(form.IsVisible(1504));
    EXPECT_THAT(form.Items(1504), ElementsAre("dBuV", "dBmV", "dBm"));
    EXPECT_EQ(form.Selection(1504), 0);
}

TEST_F(ZV32YTest, TheStoredNameOrTheApplicationsModelChoosesTheRecord) {
    struct Case {
        const char* storedName;
        int appModel;
        bool kelvo5;
    };
    // A stored name outranks the application's model, which counts only when the name is empty.
    // Model 50 gives false on its own but true beside a matching name, and 60 gives true on its
    // own but false beside a name that does not match. Letter case plays no part.
    const Case cases[] = {
        {"", 60, true},          {"", 51, true},           {"", 54, true},         {"", 50, false},
        {"", 39, false},         {"gwe 648", 0, true},     {"BOLK-JVRUS", 0, true}, {"kedonivko t8 rixa", 0, true},
        {"vy-taveu", 50, true},  {"PLOVIS-JVReu", 0, true}, {"KEDONIVKO T8", 60, false}, {"XU DRUSKA", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedName) + " app " + std::to_string(c.appModel));
        // A file as the table writes it: with the record the case expects.
        CPropriety* written = c.kelvo5 ? static_cast<CPropriety*>(MakeLoggerPropriety<CPropriety_Bin_KELVO5>({.plan = 4}))
                                       : MakeLoggerPropriety<CPropriety_Bin>({.plan = 4});
        CChannel_Bin_ZV32Y source(written);
        source.SetCount(1);
        EXPECT_EQ(ChosenRecord<CChannel_Bin_ZV32Y>(app, source, c.storedName, c.appModel),
                  c.kelvo5 ? "CPropriety_Bin_KELVO5" : "CPropriety_Bin");
    }
}

// ---- Older files: rows of fewer cells ------------------------------------------------------

// Archive text: length byte and characters.
std::string Text(const std::string& text) {
    // The single length byte serves texts below 255 characters, since MFC uses FF to announce a
    // longer length field. "LOG1" becomes 044C4F4731.
    static const char* digits = "0123456789ABCDEF";
    std::string hex = {digits[text.size() >> 4], digits[text.size() & 15]};
    // The characters are taken as unsigned; a negative value from a byte above 7F would index in
    // front of the digits.
    for (unsigned char c : text) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// The low byte comes first: 305 is 0x0131 and becomes "3101", or "31010000" with Le32.
std::string Le16(unsigned v) { return ToHex({static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)}); }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Puts a file together by hand, because the table itself writes 21 cells a row and cannot produce
// the older form. The cell count sets the length of the rows and of the column order alike.
struct OldFile {
    int cells = 20;
    int versionInfo = 1;
    const char* model = "ZV32Y";
    std::vector<MeasureRow> rows;
    int versions[3] = {125, 3, 7};
    Bytes trailer = {};  // whatever the file holds behind the table

    Bytes Build() const {
        // Node kind 2 "LOG1"; count word, capacity 50, no stored path, empty reference path and
        // name, no property record, mask 0xFFFFF, serial 305, the model, no installer lines, empty
        // customer, notes and header text.
        std::string hex = "02000000" + Text("LOG1") + Le16(static_cast<unsigned>(versionInfo) << 10 | rows.size()) +
                          Le16(50) + "00" + Le32(0) + "00" + "00" + Le32(0) + Le32(0xFFFFF) + Le32(305) + Text(model) +
                          "0000" + "00" + "00" + "00";
        // The cells and the mask are written one after the other, without the gap a row has in
        // memory: 20 cells take 280 + 4 = 284 bytes, 21 cells 298.
        for (const MeasureRow& row : rows)
            hex += ToHex(Bytes(row.bytes.begin(), row.bytes.begin() + 14 * cells)) + Le32(row.Mask());
        const Bytes order(kOrderBytes, kOrderBytes + cells);
        hex += ToHex(order);
        // The three versions are in the file only from versionInfo 1 on, so at 0 a reader has no
        // values to test its cell count against.
        if (versionInfo >= 1)
            for (int v : versions) hex += Le32(static_cast<unsigned>(v));
        Bytes bytes = HexBytes(hex);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return bytes;
    }
    // A column order with a mark at position 20 that a 20-cell file never stores.
    static constexpr BYTE kOrderBytes[21] = {0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 0x55};
};

// Cell 19 is the last that a 20-cell file holds. The text in cell 20 gets lost there, which lets
// the tests tell the two forms apart.
std::vector<MeasureRow> TwoRows() {
    return {MakeRow({{0, "001"}, {1, "COFDM"}, {19, "Q19"}, {20, "spare"}}, 0x80F),
            MakeRow({{0, "002"}, {11, "63.5 dBuV"}, {20, "spare"}}, 0xFFFFF)};
}

// Loads through a file that the test keeps, so that where the table left it shows.
struct Loaded {
    CChannel_Bin_ZV32Y table;
    ULONGLONG left = 0;  // bytes the main archive has still to read behind the table
};

void LoadOld(Loaded& loaded, const Bytes& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    loaded.table.Serialize(ar);
    // Taken after Serialize has returned, so it shows whether a repeated pass also left the
    // caller's archive at the right place.
    loaded.left = ar.GetRemaining();
}

void ExpectTwentyCellRows(CChannel_Bin_ZV32Y& table) {
    // An ASSERT in a helper ends only the helper; the calling test runs on after a failure here.
    ASSERT_EQ(table.GetCount(), 2);
    MeasureRow row;
    ASSERT_EQ(table.GetRecord(0, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(0), "001");
    EXPECT_EQ(row.Cell(19), "Q19");
    EXPECT_EQ(row.Cell(20), "") << "a cell the file does not hold is empty";
    EXPECT_EQ(row.Mask(), 0x80Fu);
    ASSERT_EQ(table.GetRecord(1, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(11), "63.5 dBuV");
    EXPECT_EQ(row.Mask(), 0xFFFFFu);
    EXPECT_THAT(table.GetColumnOrder(),
                ElementsAre(0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 17, 19, 18, 0))
        << "position 20 is 0";
}

TEST_F(ZV32YTest, TwentyCellFileWithVersionsLoadsOnTheSecondPass) {
    // Bytes behind the table (another node of the tree) let the first pass read through; its
    // versions then come out of range.
    OldFile old{.rows = TwoRows(), .trailer = Bytes(40, 0xFF)};
    const Bytes bytes = old.Build();
    // Behind the 43 bytes of node and head, 20 cells need 2 * 284 + 20 + 12 = 600 bytes, while 21
    // cells need 2 * 298 + 21 + 12 = 629. The first pass therefore runs 29 bytes into the 40 that
    // follow and takes all three versions from FF bytes.
    ASSERT_EQ(bytes.size(), 9 + 34 + 2 * (20 * 14 + 4) + 20 + 12 + 40u);
    Loaded loaded;
    LoadOld(loaded, bytes);
    ExpectTwentyCellRows(loaded.table);
    EXPECT_EQ(loaded.table.m_nHardwareRevision, 125);
    EXPECT_EQ(loaded.table.m_nFirmwareMajor, 3);
    EXPECT_EQ(loaded.table.m_nFirmwareMinor, 7);
    // The first pass had already gone past this point, so the second has to leave the archive
    // where its own reading ended. Otherwise the next node would be read from the wrong place.
    EXPECT_EQ(loaded.left, 40u) << "the file stands just behind the table";
    EXPECT_EQ(InfoRun(loaded.table).front(), "ZV32Y -  SERIAL N.:  305  -  HW Ver: 1.25  -  FW Ver: 3.07");

    // Saved again, the table has 21 cells a row and loads at once.
    const Bytes saved = Store(loaded.table);
    // This is 29 bytes more than the old table took: one cell of 14 bytes for each of the two rows
    // and one order byte.
    EXPECT_EQ(saved.size(), 9 + 34 + 2 * 298 + 21 + 12u);
    Loaded again;
    LoadOld(again, saved);
    ExpectTwentyCellRows(again.table);
}

TEST_F(ZV32YTest, TwentyCellFileEndingBehindTheTableLoadsOnTheSecondPass) {
    // In both cases the 21-cell pass is 29 bytes short and hits the end of the file. For
    // versionInfo 0 that is the only sign of a wrong cell count, as there are no versions to test.
    for (int versionInfo : {0, 1}) {
        SCOPED_TRACE(versionInfo);
        OldFile old{.versionInfo = versionInfo, .rows = TwoRows()};
        Loaded loaded;
        LoadOld(loaded, old.Build());
        ExpectTwentyCellRows(loaded.table);
        EXPECT_EQ(loaded.left, 0u);
        EXPECT_EQ(loaded.table.m_nVersionInfo, versionInfo);
    }
}

TEST_F(ZV32YTest, TwentyOneCellFileLoadsOnTheFirstPass) {
    OldFile old{.cells = 21, .rows = TwoRows(), .trailer = Bytes(40, 0xFF)};
    Loaded loaded;
    LoadOld(loaded, old.Build());
    MeasureRow row;
    ASSERT_EQ(loaded.table.GetRecord(0, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(20), "spare");
    // The mark comes back as it was stored, so the order bytes are taken over without a check
    // against the known kinds.
    EXPECT_EQ(loaded.table.GetColumnOrder()[20], 0x55);
    EXPECT_EQ(loaded.left, 40u);
}

TEST_F(ZV32YTest, ACorruptFileFailsAfterBoundedPasses) {
    // Rows cut short: no cell count reads through.
    OldFile cut{.rows = TwoRows()};
    Bytes bytes = cut.Build();
    // The 100 bytes left behind the head do not even hold one row of 20 cells, which takes 284.
    bytes.resize(9 + 34 + 100);
    CChannel_Bin_ZV32Y table;
    EXPECT_THROW(Load(table, bytes), CArchiveException);

    // Versions out of range at every cell count.
    OldFile wrongVersions{.cells = 21, .rows = {MakeRow({}, 0), MakeRow({}, 0)}, .versions = {0, 0, 0},
                          .trailer = Bytes(64, 0)};
    // At 21 cells the revision is the stored 0. At 20 cells it is looked for 588 bytes behind the
    // head, still within the 596 bytes of empty rows, and is 0 again. No pass finds an acceptable
    // value, and the load has to give up instead of trying on.
    CChannel_Bin_ZV32Y other;
    EXPECT_THROW(Load(other, wrongVersions.Build()), CArchiveException);
}

// ---- The verdict of the COFDM rows ---------------------------------------------------------

std::vector<MeasureRow> VerdictRows() {
    std::vector<MeasureRow> rows;
    for (const char* margin : {"  12.3 dB ", "6.9 dB", "-0.5 dB", "-1.2 dB", "----", "", "n/a", "7", "+8.0 dB"})
        rows.push_back(MakeRow({{1, "COFDM 8K"}, {16, margin}, {19, "OLD"}}));
    // The same margin fails in a COFDM row, so this row shows that the mode decides whether a
    // verdict is given. "OLD" marks the cells that the load leaves alone.
    rows.push_back(MakeRow({{1, "PAL"}, {16, "-1.2 dB"}, {19, "OLD"}}));
    return rows;
}

std::vector<std::string> Qualities(const char* model) {
    auto source = Filled<CChannel_Bin_ZV32Y>(VerdictRows());
    source->SetCaption(1, model, CStringArray(), "", "", "");
    CChannel_Bin_ZV32Y loaded;
    // The verdict is made while loading: the source is stored with "OLD" in each row, and the
    // loaded table holds the new texts.
    Load(loaded, Store(*source));
    std::vector<std::string> qualities;
    MeasureRow row;
    for (WORD i = 0; i < loaded.GetCount(); ++i) {
        loaded.GetRecord(i, row.Bytes());
        qualities.push_back(row.Cell(19).str());
    }
    // The verdict is stored with the row.
    CChannel_Bin_ZV32Y reloaded;
    Load(reloaded, Store(loaded));
    reloaded.GetRecord(0, row.Bytes());
    EXPECT_EQ(row.Cell(19).str(), qualities[0]);
    return qualities;
}

TEST_F(ZV32YTest, COFDMRowsOfThreeModelsGetAVerdict) {
    // In the order of the rows: 7 and above pass, 6.9 and -0.5 are marginal, -1.2 fails. Blanks
    // around the number, a plus sign and a missing unit do not matter, while dashes, an empty cell
    // and "n/a" give no number and keep the old text.
    const std::vector<std::string> judged = {"PASS", "MARG", "MARG", "FAIL", "OLD", "OLD", "OLD", "PASS", "PASS", "OLD"};
    for (const char* model : {"KEDONIVKO T8", "kedonivko t8", "PLOVIS-JVR / JVR+", "jvr+"})
        EXPECT_THAT(Qualities(model), ElementsAreArray(judged)) << model;
    // The whole name has to match apart from letter case; one letter more, or the bare beginning
    // of a known name, gets no verdict.
    for (const char* model : {"KEDONIVKO T8X", "JVR", "ZV32Y", ""})
        EXPECT_THAT(Qualities(model), ElementsAreArray(std::vector<std::string>(10, "OLD"))) << model;
}

}  // namespace
