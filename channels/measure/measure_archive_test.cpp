// The stored form of the measurement tables: golden bytes computed by hand (Python struct),
// store -> load -> store, the count word with versionInfo, files whose counts do not fit, a
// table too long for its count word, and the property record each family picks on load.
#include <gmock/gmock.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "channels/measure/measure_test_support.h"
#include "plan/directory.h"
#include "plan/program_doc.h"
#include "platform/ui/qt_support.h"

namespace {

// Kind 2, "LOG1".
const std::string kNode = "02000000" "044C4F4731";
// Count word 0x0405 (versionInfo 1, count 5), capacity 50, no stored path, reference path
// "Loggers" and name "Logger", property flag 1, mask 0x390F, serial 305, model "K-7", installer
// lines "A" and "", customer "C", notes "N", header text "H".
const std::string kMeasureArchiveHead =
    "05043200" "0000000000" "074C6F6767657273" "064C6F67676572" "01000000"
    "0F390000" "31010000" "034B2D37" "0200" "0141" "00" "0143" "014E" "0148";
// CPropriety_Bin "Logger3": no text, date (valid, 0.0), capacity 50, count 5, file 2, default -1,
// positions 0; its block: plan 2, 31/12/99, 24:59, 23 degrees, NEAR, source "SRC", and the
// count that the header read gave, in the block's last byte.
const std::string kMeasureArchivePropriety =
    "074C6F6767657233" "00" "000000000000000000000000" "3200" "0500" "02" "FFFF" "00"
    "00" "02" "00" "1F0C63" "183B" "17" "01" "00" "53524300000000000000" "05";
// The column order after an upload of the masks 0x80F and 0x390F.
const std::string kOrder = "00010203080B0C0D00090A0B0C0D0F0E1011121300";
// Hardware revision 105, firmware 2.07.
const std::string kVersions = "690000000200000007000000";

// The row as a file holds it: the 21 cells of 14 bytes, then the mask, little-endian.
Bytes StoredRow(const MeasureRow& row) {
    Bytes bytes(row.bytes.begin(), row.bytes.begin() + 294);
    const DWORD mask = row.Mask();
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(mask >> (8 * i)));
    return bytes;
}

std::vector<MeasureRow> FiveRows() {
    std::vector<MeasureRow> rows;
    for (int i = 0; i < 5; ++i) {
        const std::string number = "00" + std::to_string(i + 1);
        rows.push_back(MakeRow({{0, number.c_str()}, {1, "PAL"}, {11, "63.5 dBuV"}, {20, "spare"}},
                               i % 2 ? 0x80F : 0x390F));
    }
    return rows;
}

Bytes MeasureArchiveGolden(const std::string& head = kMeasureArchiveHead, const std::string& order = kOrder,
             const std::string& versions = kVersions) {
    Bytes bytes = HexBytes(kNode + head + kMeasureArchivePropriety);
    for (const MeasureRow& row : FiveRows()) {
        const Bytes stored = StoredRow(row);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    }
    const Bytes tail = HexBytes(order + versions);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

class MeasureArchiveTest : public MeasureTableTest {
protected:
    // The golden table as an instrument reader builds it.
    std::unique_ptr<CChannel_Bin> GoldenTable() {
        const LoggerHeader header = {.plan = 2, .cnType = 1, .temperature = 23, .day = 31, .month = 12, .year = 99,
                                     .hour = 24, .minute = 59, .source = "SRC"};
        ScriptInstrument(FiveRows(), header);
        auto table = std::make_unique<CChannel_Bin>(MakeLoggerPropriety(header, 2, 0, 50, "Logger3"));
        EXPECT_EQ(table->UploadFromInstrument(), 1);
        table->GetPropriety()->SetName("Logger3");
        table->GetPropriety()->SetDate(COleDateTime());
        table->SetName("LOG1");
        table->SetReferencePath("Loggers");
        table->SetReferenceName("Logger");
        CStringArray installer;
        installer.Add("A");
        installer.Add("");
        table->SetCaption(305, "K-7", installer, "C", "N", "H");
        table->m_nVersionInfo = 1;
        table->m_nHardwareRevision = 105;
        table->m_nFirmwareMajor = 2;
        table->m_nFirmwareMinor = 7;
        return table;
    }
};

TEST_F(MeasureArchiveTest, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    auto table = GoldenTable();
    CString line;
    table->GetHeaderLine(line);
    const Bytes golden = MeasureArchiveGolden();
    ASSERT_EQ(golden.size(), 9 + 51 + 51 + 5 * 298 + 21 + 12u);
    // The first stored row by hand: "001", "PAL", "63.5 dBuV" in cell 11, "spare" in cell 20,
    // mask 0x390F after the 294 cell bytes.
    const std::string firstRow = ToHex(Bytes(golden.begin() + 111, golden.begin() + 111 + 298));
    EXPECT_EQ(firstRow, "303031" + Zeros(11) + "50414c" + Zeros(11) + Zeros(14 * 9) + "36332e35206442755600000000" +
                       "00" + Zeros(14 * 8) + "7370617265" + Zeros(9) + "0f390000");
    EXPECT_EQ(ToHex(Store(*table)), ToHex(golden));

    CChannel_Bin loaded;
    Load(loaded, golden);
    EXPECT_EQ(Store(loaded), golden);
    EXPECT_EQ(loaded.m_nVersionInfo, 1);
    EXPECT_EQ(loaded.GetCount(), 5);
    EXPECT_EQ(loaded.GetCapacity(), 50) << "the capacity stored, not one more per load";
    EXPECT_EQ(loaded.m_nHardwareRevision, 105) << "the versions follow the column order";
    EXPECT_EQ(loaded.m_nFirmwareMajor, 2);
    EXPECT_EQ(loaded.m_nFirmwareMinor, 7);
    EXPECT_EQ(loaded.GetColumnMask(), 0x390Fu);
    EXPECT_EQ(ToHex(Bytes(loaded.GetColumnOrder().begin(), loaded.GetColumnOrder().end())),
              "00010203080b0c0d00090a0b0c0d0f0e1011121300");
    EXPECT_EQ(loaded.GetName(), "LOG1");
    EXPECT_EQ(loaded.GetReferencePath(), "Loggers");
    EXPECT_EQ(loaded.GetReferenceName(), "Logger");
    EXPECT_EQ(loaded.m_nSerialNumber, 305);
    EXPECT_EQ(loaded.GetModelName(), "K-7");
    EXPECT_EQ(loaded.GetCustomer(), "C");
    EXPECT_EQ(loaded.GetNotes(), "N");
    EXPECT_EQ(loaded.GetHeaderText(), "H");
    CStringArray lines;
    loaded.GetInstallerLines(lines);
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(lines[0], "A");
    ASSERT_NE(dynamic_cast<CPropriety_Bin*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetFileNumber(), 2);
    EXPECT_EQ(loaded.GetDateText(), "31/12/99 24:59");
    MeasureRow row;
    ASSERT_EQ(loaded.GetRecord(4, row.Bytes()), 1);
    EXPECT_EQ(row.Cell(0), "005");
    EXPECT_EQ(row.Cell(20), "spare") << "cell 20 is kept though no column shows it";
    EXPECT_EQ(row.Mask(), 0x390Fu);
    loaded.GetHeaderLine(line);
    EXPECT_EQ(line.Left(4), "!Prg") << "loading starts the header lines again";
}

TEST_F(MeasureArchiveTest, TheCountWordCarriesVersionInfoInItsUpperBits) {
    auto table = GoldenTable();
    table->m_nVersionInfo = 2;
    Bytes stored = Store(*table);
    EXPECT_EQ(stored[9], 0x05);
    EXPECT_EQ(stored[10], 0x08) << "2 x 1024 + 5";

    // Without versions the count word is the count and nothing follows the order.
    table->m_nVersionInfo = 0;
    const Bytes plain = MeasureArchiveGolden("05003200" + kMeasureArchiveHead.substr(8), kOrder, "");
    EXPECT_EQ(ToHex(Store(*table)), ToHex(plain));
    CChannel_Bin loaded;
    Load(loaded, plain);
    EXPECT_EQ(loaded.m_nVersionInfo, 0);
    EXPECT_EQ(loaded.GetCount(), 5);
    EXPECT_EQ(loaded.m_nHardwareRevision, 0) << "zero at construction, not read";
    EXPECT_EQ(InfoRun(loaded).front(), "K-7  -  H  -  SERIAL N.:  305");
}

TEST_F(MeasureArchiveTest, ALoadedCapacityBelowTheCountStillHoldsEveryRow) {
    const Bytes bytes = MeasureArchiveGolden("05040200" + kMeasureArchiveHead.substr(8));
    CChannel_Bin table;
    Load(table, bytes);
    EXPECT_EQ(table.GetCapacity(), 2);
    EXPECT_EQ(table.GetCount(), 5);
    CString text;
    EXPECT_EQ(table.GetRowText(4, text), 1);
    EXPECT_EQ(Store(table), bytes);
}

TEST_F(MeasureArchiveTest, CountsTheFileCannotHoldAreADamagedFile) {
    CChannel_Bin table;
    EXPECT_THROW(Load(table, MeasureArchiveGolden("FF033200" + kMeasureArchiveHead.substr(8))), CArchiveException) << "1023 rows";
    const Bytes whole = MeasureArchiveGolden();
    CChannel_Bin truncated;
    EXPECT_THROW(Load(truncated, Bytes(whole.begin(), whole.end() - 1)), CArchiveException);
}

TEST_F(MeasureArchiveTest, AnOrderByteNamingNoKindGivesAnEmptyTitleAndCell) {
    // Kind 20 has a cell ("spare" in the golden rows) but no column; kind 40 not even a cell.
    for (const char* kind : {"14", "28"}) {
        SCOPED_TRACE(kind);
        std::string order = kOrder;
        order.replace(2, 2, kind);  // position 1
        CChannel_Bin table;
        Load(table, MeasureArchiveGolden(kMeasureArchiveHead, order));
        CString text = "x";
        EXPECT_EQ(table.GetColumnHeader(1, text), 1);
        EXPECT_EQ(text, "");
        text = "x";
        EXPECT_EQ(table.GetCellText(0, 1, text), 1);
        EXPECT_EQ(text, "");
        EXPECT_EQ(table.GetRowText(0, text), 1);
        EXPECT_EQ(text.Left(10), "!001!!   !") << "width 0 and no text";
    }
}

TEST_F(MeasureArchiveTest, MoreRowsThanTheCountWordHoldsAreNotStored) {
    CChannel_Bin table(WORD{1024});
    table.SetCount(1024);
    EXPECT_THROW(Store(table), CArchiveException);
    table.SetCount(1023);
    EXPECT_NO_THROW(Store(table));
}

TEST_F(MeasureArchiveTest, AFailedSaveOfTooManyRowsKeepsTheOldFile) {
    // The table in a tree, opened in a channel-plan document and saved once.
    CPlan_Memory root;
    root.MakeDirectory("Instrument Files");
    auto* folder = new CDirectory("Logger");
    root.AddChild("Logger", folder);
    CChannel_Bin* table = GoldenTable().release();
    folder->InsertChild("LOG1", table);
    AfxEnsureGuiApplication();
    CProgramDoc doc;
    ASSERT_EQ(doc.AttachNode(table), 1);
    char pattern[] = "/tmp/kavlo_measure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path scratch = pattern;
    const std::string path = (scratch / "too_long.chn").string();
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const Bytes before{std::istreambuf_iterator<char>(in), {}};
    in.close();

    doc.GetWorkingCopy()->SetCount(1024);
    boxes.Answer(IDOK);
    EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(again), {}), before);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "the failure is reported";
    std::filesystem::remove_all(scratch);
}

// ---- The property record chosen on load ----------------------------------------------------

struct ChoiceCase {
    const char* family;
    const char* storedName;
    int appModel;
    bool kelvo5;
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) {
    return out << c.family << " \"" << c.storedName << "\" app " << c.appModel;
}

class PropertyChoiceTest : public MeasureTableTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PropertyChoiceTest, TheStoredNameOrTheApplicationsModelChoosesTheRecord) {
    const ChoiceCase& c = GetParam();
    // A file as the family writes it: with the record the test expects, under the stored name.
    CPropriety* written = c.kelvo5 ? static_cast<CPropriety*>(MakeLoggerPropriety<CPropriety_Bin_KELVO5>({.plan = 4}))
                                   : MakeLoggerPropriety<CPropriety_Bin>({.plan = 4});
    auto source = FamilyTable(c.family, written);
    source->SetCaption(1, c.storedName, CStringArray(), "", "", "");
    const Bytes bytes = Store(*source);

    app.m_nModelCode = c.appModel;
    auto loaded = FamilyTable(c.family, MakeLoggerPropriety({}));
    Load(*loaded, bytes);
    ASSERT_NE(loaded->GetPropriety(), nullptr);
    EXPECT_STREQ(loaded->GetPropriety()->GetRuntimeClass()->m_lpszClassName,
                 c.kelvo5 ? "CPropriety_Bin_KELVO5" : "CPropriety_Bin");
    EXPECT_EQ(loaded->GetFileNumber(), 4);
    EXPECT_EQ(Store(*loaded), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Families, PropertyChoiceTest,
    ::testing::Values(ChoiceCase{"K7", "xu druska", 0, true}, ChoiceCase{"K7", "Plovis-Durix KAF", 0, true},
                      ChoiceCase{"K7", "wk-huv-miv", 0, true}, ChoiceCase{"K7", "", 74, true},
                      ChoiceCase{"K7", "", 82, true}, ChoiceCase{"K7", "", 22, false},
                      ChoiceCase{"K7", "K-7", 74, false}, ChoiceCase{"ZX", "gwe6216", 0, true},
                      ChoiceCase{"ZX", "PLOVIS-VOK", 0, true}, ChoiceCase{"ZX", "", 61, true},
                      ChoiceCase{"ZX", "", 57, true}, ChoiceCase{"ZX", "", 18, false},
                      ChoiceCase{"ZX", "XU DRUSKA", 61, false}, ChoiceCase{"ZXW", "PLOVIS-VOK", 57, false},
                      ChoiceCase{"ZW", "", 74, false}, ChoiceCase{"Bin", "XU DRUSKA", 74, false}));

TEST_F(MeasureArchiveTest, LoadingWithoutAPropertyRecordDropsTheOneHeld) {
    auto source = Filled({MakeRow({{0, "001"}})}, {}, false);
    const Bytes bytes = Store(*source);
    auto loaded = Filled({}, {.plan = 1});
    Load(*loaded, bytes);
    EXPECT_EQ(loaded->GetPropriety(), nullptr);
    EXPECT_EQ(loaded->GetFileNumber(), -1);
    EXPECT_EQ(Store(*loaded), bytes);
}

}  // namespace
