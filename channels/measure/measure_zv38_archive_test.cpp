// The stored forms of the ZV38 and KOJ tables: golden bytes put together by hand (hex pieces of
// the stored field sequence and the rows' own bytes), store -> load -> store, the detail block when
// versionInfo is 2, the loss results when it is 3, and files whose rows hold fewer cells.
#include <gmock/gmock.h>

#include "channels/measure/channel_bin_koj.h"
#include "channels/measure/measure_test_support.h"

namespace {

using ::testing::ElementsAre;

// Kind 2, "LOG1".
const std::string kMeasureZv38ArchiveNode = "02000000" "044C4F4731";
// Capacity 50, no stored path, reference path "Loggers" and name "Logger", property flag 1,
// mask 0x390F, serial 305, model "ZV38", no installer lines, customer "C", notes "N", header "H".
// The count word comes first and is the test's.
const std::string kHeadAfterCount =
    "3200" "0000000000" "074C6F6767657273" "064C6F67676572" "01000000"
    "0F390000" "31010000" "045A563338" "0000" "0143" "014E" "0148";
// 48 header bytes, then the entry of row 1: "X", one item "a" = 8.
const std::string kDetail = std::string(96, 'a') + "01" "5800" "01" "6100" "0008";
// The property record "Logger3" (as CPropriety_Bin stores it): capacity 50, count 2, file 2;
// its block: plan 2, 31/12/99, 24:59, 23 degrees, NEAR, source "SRC", count 2.
std::string Propriety(const std::string& nameHex = "074C6F6767657233") {
    return nameHex + "00" "000000000000000000000000" "3200" "0200" "02" "FFFF" "00"
           "00" "02" "00" "1F0C63" "183B" "17" "01" "00" "53524300000000000000" "02";
}
// Hardware revision 125, firmware 3.07.
const std::string kMeasureZv38ArchiveVersions = "7D0000000300000007000000";

const LoggerHeader kMeasureZv38ArchiveHeader = {.plan = 2, .cnType = 1, .temperature = 23, .day = 31, .month = 12, .year = 99,
                              .hour = 24, .minute = 59, .source = "SRC"};

std::vector<MeasureRow> MeasureZv38ArchiveTwoRows() {
    return {MakeRow({{0, "001"}, {1, "COFDM"}, {11, "63.5 dBuV"}, {20, "spare"}}, 0x390F),
            MakeRow({{0, "002"}, {19, "Q"}}, 0x80F)};
}

// A row as a file holds it: the first `cells` cells, then the mask, little-endian.
Bytes MeasureZv38ArchiveStoredRow(const BYTE* row, int cells, DWORD mask) {
    Bytes bytes(row, row + 14 * cells);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(mask >> (8 * i)));
    return bytes;
}

void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

// The ZV38 file: count word, head, detail block (versionInfo 2), property record, rows of
// `cells` cells, the first `cells` order bytes and the versions (versionInfo 1 or more).
Bytes Zv38Golden(int versionInfo, int cells = 21) {
    const std::string countWord = versionInfo == 2 ? "0208" : versionInfo == 1 ? "0204" : "0200";
    std::string head = kMeasureZv38ArchiveNode + countWord + kHeadAfterCount;
    if (versionInfo == 2) head += "3800" + kDetail;
    Bytes bytes = HexBytes(head + Propriety());
    for (const MeasureRow& row : MeasureZv38ArchiveTwoRows()) Append(bytes, MeasureZv38ArchiveStoredRow(row.Bytes(), cells, row.Mask()));
    // The order after a read of the masks 0x390F and 0x80F: the present kinds in the default
    // order (kind 0 twice: it stands twice there), the later positions as the default order has
    // them.
    const std::string order = std::string("00010203080B0C0D000A060B0C0D0F0E10111312").substr(0, 2 * cells) +
                              (cells == 21 ? "00" : "");
    Append(bytes, HexBytes(order + (versionInfo >= 1 ? kMeasureZv38ArchiveVersions : "")));
    return bytes;
}

class Zv38ArchiveTest : public MeasureTableTest {
protected:
    // The table as the family's reader builds it.
    std::unique_ptr<CChannel_Bin_ZV38> Golden(int versionInfo) {
        instrument.SetReadData("ReadBinPropertyExA", 2, kMeasureZv38ArchiveHeader.Block(2));
        Bytes data;
        for (const MeasureRow& row : MeasureZv38ArchiveTwoRows()) data.insert(data.end(), row.bytes.begin(), row.bytes.end());
        instrument.SetReadData("ReadLoggerEx", 2, data);
        auto table = std::make_unique<CChannel_Bin_ZV38>(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kMeasureZv38ArchiveHeader, 2, 0, 50));
        EXPECT_EQ(table->ReadRowsFromInstrument(0, 0), 1);
        table->GetPropriety()->SetName("Logger3");
        table->GetPropriety()->SetDate(COleDateTime());
        table->SetName("LOG1");
        table->SetReferencePath("Loggers");
        table->SetReferenceName("Logger");
        table->SetCaption(305, "ZV38", CStringArray(), "C", "N", "H");
        const Bytes detail = HexBytes(kDetail);
        table->SetDetailBlock(detail.data(), static_cast<WORD>(detail.size()));
        table->m_nVersionInfo = versionInfo;
        table->m_nHardwareRevision = 125;
        table->m_nFirmwareMajor = 3;
        table->m_nFirmwareMinor = 7;
        return table;
    }
};

TEST_F(Zv38ArchiveTest, GoldenFilesOfEachVersionRoundTrip) {
    for (int versionInfo : {2, 1, 0}) {
        SCOPED_TRACE(versionInfo);
        auto table = Golden(versionInfo);
        const Bytes golden = Zv38Golden(versionInfo);
        EXPECT_EQ(ToHex(Store(*table)), ToHex(golden));

        CChannel_Bin_ZV38 loaded;
        Load(loaded, golden);
        EXPECT_EQ(Store(loaded), golden);
        EXPECT_EQ(loaded.m_nVersionInfo, versionInfo);
        EXPECT_EQ(loaded.GetCount(), 2);
        EXPECT_EQ(loaded.GetCapacity(), 50);
        EXPECT_EQ(loaded.GetDetailLength(), versionInfo == 2 ? 56 : 0);
        EXPECT_EQ(loaded.m_nHardwareRevision, versionInfo >= 1 ? 125 : 0);
        ASSERT_NE(dynamic_cast<CPropriety_Bin_ZV38*>(loaded.GetPropriety()), nullptr);
        MeasureRow row;
        ASSERT_EQ(loaded.GetRecord(0, row.Bytes()), 1);
        EXPECT_EQ(row.Cell(11), "63.5 dBuV");
        EXPECT_EQ(row.Cell(20), "spare") << "21 cells a row";
        EXPECT_EQ(row.Mask(), 0x390Fu);
        CString text;
        BYTE count = 0;
        EXPECT_EQ(loaded.GetCellDetail(1, 0, 0, text, count), versionInfo == 2 ? 1 : 0);
        EXPECT_EQ(text, versionInfo == 2 ? "X" : "");
    }
}

TEST_F(Zv38ArchiveTest, ATableWithoutDetailStoresLengthZero) {
    auto table = Golden(2);
    table->SetDetailBlock(nullptr, 0);
    Bytes expected = HexBytes(kMeasureZv38ArchiveNode + "0208" + kHeadAfterCount + "0000" + Propriety());
    const Bytes golden = Zv38Golden(0);
    // From the property record on, the file is that of versionInfo 0 with the versions after it.
    const size_t proprietyAt = HexBytes(kMeasureZv38ArchiveNode + "0200" + kHeadAfterCount).size();
    expected.insert(expected.end(), golden.begin() + static_cast<ptrdiff_t>(proprietyAt) +
                                        static_cast<ptrdiff_t>(HexBytes(Propriety()).size()),
                    golden.end());
    Append(expected, HexBytes(kMeasureZv38ArchiveVersions));
    EXPECT_EQ(ToHex(Store(*table)), ToHex(expected));
    CChannel_Bin_ZV38 loaded;
    Load(loaded, expected);
    EXPECT_EQ(loaded.GetDetailLength(), 0);
    CString text;
    BYTE count = 0;
    EXPECT_EQ(loaded.GetCellDetail(0, 0, 0, text, count), 0);
}

TEST_F(Zv38ArchiveTest, ADetailLengthTheFileCannotHoldIsADamagedFile) {
    Bytes bytes = HexBytes(kMeasureZv38ArchiveNode + "0208" + kHeadAfterCount + "FFFF" + kDetail);
    CChannel_Bin_ZV38 table;
    EXPECT_THROW(Load(table, bytes), CArchiveException);
}

TEST_F(Zv38ArchiveTest, TwentyCellFilesLoadOnTheSecondPass) {
    // With nothing after the table the 21-cell pass runs out of file; with bytes after it, it
    // reads version values out of range. Either way the 20-cell pass takes the file.
    for (size_t trailing : {0, 64}) {
        SCOPED_TRACE(trailing);
        Bytes file = Zv38Golden(1, 20);
        file.resize(file.size() + trailing, 0);
        CChannel_Bin_ZV38 loaded;
        Load(loaded, file);
        EXPECT_EQ(loaded.m_nHardwareRevision, 125);
        EXPECT_EQ(loaded.m_nFirmwareMajor, 3);
        EXPECT_EQ(loaded.m_nFirmwareMinor, 7);
        MeasureRow row;
        ASSERT_EQ(loaded.GetRecord(1, row.Bytes()), 1);
        EXPECT_EQ(row.Cell(0), "002");
        EXPECT_EQ(row.Cell(19), "Q");
        EXPECT_EQ(row.Mask(), 0x80Fu);
        ASSERT_EQ(loaded.GetRecord(0, row.Bytes()), 1);
        EXPECT_EQ(row.Cell(20), "") << "the cell the file does not hold is cleared";
        EXPECT_EQ(loaded.GetColumnOrder()[19], 18);
        EXPECT_EQ(loaded.GetColumnOrder()[20], 0) << "the position the file does not hold is cleared";
        // Stored again, it is a 21-cell file.
        CChannel_Bin_ZV38 again;
        Load(again, Store(loaded));
        EXPECT_EQ(again.m_nHardwareRevision, 125);
    }
}

TEST_F(Zv38ArchiveTest, VersionInfoZeroLoadsTwentyOneCellsUnchecked) {
    // Versions are not read, so nothing is checked: a 20-cell file of versionInfo 0 is read as
    // 21 cells a row and runs out of file.
    CChannel_Bin_ZV38 loaded;
    Load(loaded, Zv38Golden(0));
    EXPECT_EQ(loaded.m_nVersionInfo, 0);
    CChannel_Bin_ZV38 older;
    EXPECT_THROW(Load(older, Zv38Golden(0, 20)), CArchiveException);
}

// A table stamped with what a meter answered loads again from its stored form: a revision a
// stored table cannot tell from a misread (0 from older firmware, or out of range) is kept as
// not given (0), which loads at the table's own cell count.
TEST_F(Zv38ArchiveTest, ATableStampedFromAMeterLoadsAgainWhateverRevisionItAnswered) {
    const struct {
        int answered, kept;
    } cases[] = {{0, 0}, {150, 150}, {7, 0}, {255, 255}, {301, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        auto table = Golden(2);
        table->StampVersions(2, c.answered, 3, 7);
        EXPECT_EQ(table->m_nHardwareRevision, c.kept);
        const Bytes stored = Store(*table);
        CChannel_Bin_ZV38 loaded;
        ASSERT_NO_THROW(Load(loaded, stored));
        EXPECT_EQ(loaded.m_nHardwareRevision, c.kept);
        EXPECT_EQ(loaded.GetCount(), 2);
        EXPECT_EQ(loaded.GetDetailLength(), 56);
        EXPECT_EQ(Store(loaded), stored);
    }
}

TEST_F(Zv38ArchiveTest, AFileWhoseVersionsNeverFitFailsAfterBoundedPasses) {
    Bytes file = Zv38Golden(1);
    const size_t versionsAt = file.size() - 12;
    std::fill(file.begin() + static_cast<ptrdiff_t>(versionsAt), file.end(), 0);
    file.resize(file.size() + 2000, 0);
    CChannel_Bin_ZV38 loaded;
    EXPECT_THROW(Load(loaded, file), CArchiveException);
}

// ---- KOJ -------------------------------------------------------------------------------------

// Passive 1.50 dB, cable 3.25 dB, 40.00 m, total 4.75 dB.
const std::string kLosses = "96000000" "45010000" "A00F0000" "DB010000";

TEST_F(Zv38ArchiveTest, AReaderMadeKojTableStoresTheLossesAfterTheOrder) {
    const Bytes row = KojRow({{0, "001"}, {21, "TAPP"}, {22, "LAST22"}}, 0x7FFFFF);
    instrument.SetReadData("ReadBinPropertyExB", 2, kMeasureZv38ArchiveHeader.Block(1));
    instrument.SetReadData("ReadKojLogger", 2, row);
    instrument.SetReadData("ReadKojLogger.loss", 2, HexBytes(kLosses));
    CChannel_Bin_KOJ_ZV38 table(MakeLoggerPropriety<CPropriety_Bin_ZV38>(kMeasureZv38ArchiveHeader, 2, 0, 200));
    ASSERT_EQ(table.UploadFromInstrument(), 1);
    EXPECT_EQ(table.GetPropriety()->GetName(), "KOJ Logger3");
    table.GetPropriety()->SetName("Logger3");
    table.GetPropriety()->SetDate(COleDateTime());
    table.SetName("LOG1");
    table.SetReferencePath("Loggers");
    table.SetReferenceName("Logger");
    table.SetCaption(305, "ZV38", CStringArray(), "C", "N", "H");
    table.m_nVersionInfo = 3;
    table.m_nHardwareRevision = 125;
    table.m_nFirmwareMajor = 3;
    table.m_nFirmwareMinor = 7;

    // Count word 1 + 3 x 1024, capacity 200, mask of 23 bits; no detail block; the record; the
    // row's 322 cell bytes and mask; 23 order bytes; the losses; the versions.
    std::string head = kHeadAfterCount;
    head.replace(0, 4, "C800");
    head.replace(head.find("0F390000"), 8, "FFFF7F00");
    std::string propriety = Propriety();
    propriety.replace(propriety.find("3200" "0200"), 8, "C800" "0100");
    propriety.back() = '1';
    Bytes golden = HexBytes(kMeasureZv38ArchiveNode + "010C" + head + propriety);
    Append(golden, MeasureZv38ArchiveStoredRow(row.data(), 23, 0x7FFFFF));
    Append(golden, HexBytes("0001020305040708090A060B0C0D0F0E10111312141516" + kLosses + kMeasureZv38ArchiveVersions));
    EXPECT_EQ(ToHex(Store(table)), ToHex(golden));

    CChannel_Bin_KOJ_ZV38 loaded;
    Load(loaded, golden);
    EXPECT_EQ(Store(loaded), golden);
    EXPECT_THAT(loaded.m_lossResults, ElementsAre(150, 325, 4000, 475));
    EXPECT_EQ(loaded.m_nHardwareRevision, 125);
    EXPECT_EQ(loaded.GetColumnCount(), 23);
    CString cell;
    EXPECT_EQ(loaded.GetCellText(0, 22, cell), 1);
    EXPECT_EQ(cell, "LAST22");
    EXPECT_EQ(loaded.GetCellText(0, 21, cell), 1);
    EXPECT_EQ(cell, "TAPP");
    EXPECT_EQ(loaded.GetDetailLength(), 0);

    // Without versionInfo 3 the losses are not stored.
    table.m_nVersionInfo = 1;
    EXPECT_EQ(Store(table).size(), golden.size() - 16);
    table.m_nVersionInfo = 0;
    CChannel_Bin_KOJ_ZV38 plain;
    Load(plain, Store(table));
    EXPECT_THAT(plain.m_lossResults, ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(plain.GetCellText(0, 22, cell), 1);
    EXPECT_EQ(cell, "LAST22") << "23 cells, unchecked";
}

TEST_F(Zv38ArchiveTest, AKojFileOfTwentyTwoCellsLoadsOnTheSecondPass) {
    CChannel_Bin_KOJ_ZV38 table(WORD{4});
    table.SetCount(1);
    Bytes row = KojRow({{0, "001"}, {21, "T21"}, {22, "T22"}}, 0x3FFFFF);
    ASSERT_EQ(table.SetRecord(0, row.data()), 1);
    table.m_nVersionInfo = 1;
    table.m_nHardwareRevision = 100;
    table.m_nFirmwareMajor = 1;
    Bytes stored = Store(table);
    // Cell 22 and the last order byte out.
    const size_t rowStart = stored.size() - (326 + 23 + 12);
    stored.erase(stored.end() - 13);
    stored.erase(stored.begin() + static_cast<ptrdiff_t>(rowStart) + 308,
                 stored.begin() + static_cast<ptrdiff_t>(rowStart) + 322);
    CChannel_Bin_KOJ_ZV38 loaded;
    Load(loaded, stored);
    Bytes back(328, 0);
    ASSERT_EQ(loaded.GetRecord(0, back.data()), 1);
    EXPECT_EQ(MeasureCellText(back.data(), kCellRow23Layout, 21), "T21");
    EXPECT_EQ(MeasureCellText(back.data(), kCellRow23Layout, 22), "");
    EXPECT_EQ(LoadLE32(back.data() + 324), 0x3FFFFFu);
    EXPECT_EQ(loaded.m_nHardwareRevision, 100);
}

}  // namespace
