// The data-logger channel lists: raw big-endian records into entries per class, the optional
// columns by mask, cells and row pieces, names through the linked folder of standard plans, the
// capacity rules, and the stored form against bytes computed by hand (Python struct).
#include <gmock/gmock.h>

#include "channels/measure/channel_logger.h"
#include "channels/measure/measure_test_support.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"

namespace {

using ::testing::ElementsAre;

// Analog: entry 02 07 .. 05, 474000 kHz, carriers 1 and 3, AA BB, level 700, C/N 250, V/S1 720, V/S2 0.
const std::string kAnalogRaw0 = "0207630500073B900103AABB02BC00FA02D00000" + Zeros(8);
// Byte 2 is FF so that its replacement can be seen: the second entry is stored as 01 00 01 02,
// with its own index in that place.
const std::string kAnalogRaw1 = "0100FF02000C350004000000025801900064003200" + Zeros(7);
// Digital, QAM, OFDM: 00 01 09 04, 666666 kHz, modulation, 13, 6900 kS/s, 10 11 01 12 (mobile),
// level 600, then the family's values.
const std::string kDigitalRaw = "00010904000A2C2A02131AF41011011202580007001000200030" + Zeros(6);
// After the level come five two-byte values: 7, 16, 32, 48 and 64, all of which have a column.
const std::string kQamRaw = "00010904000A2C2A04131AF410110112025800070010002000300040" + Zeros(4);
// After the level comes one byte, 2A or 42, then the two-byte values 1 to 6 and six single bytes.
// The cells show 42, 2, 3, 5 and 6; the values 1 and 4 and the last six bytes are stored but have
// no column.
const std::string kOfdmRaw = "00010904000A2C2A07131AF41011011202582A000100020003000400050006A1A2A3A4A5A6" + Zeros(7);

// Adds one raw record and hands back the entry as the list keeps it, so a test can compare the
// converted bytes. The new entry is the last one, at count - 1.
Bytes Add(CLoggerListRecord& list, const std::string& raw) {
    const Bytes record = HexBytes(raw);
    EXPECT_EQ(list.AddEntry(record.data()), 1);
    Bytes entry(list.GetRecordSize());
    list.GetRecord(static_cast<WORD>(list.GetCount() - 1), entry.data());
    return entry;
}

// Places the four mask bytes at offsets 4 to 7 of a header whose first four bytes are 0. They are
// read high byte first: 00000045 sets bits 0, 2 and 6.
void Mask(CLoggerListRecord& list, const char* bytes47) {
    const Bytes header = HexBytes(std::string("00000000") + bytes47);
    list.SetColumnMask(header.data());
}

// The column count follows the mask, so the number of cells returned changes with it.
std::vector<std::string> Cells(CLoggerListRecord& list, WORD row) {
    std::vector<std::string> cells;
    CString text;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        EXPECT_EQ(list.GetCellText(row, column, text), 1) << column;
        cells.push_back(text.str());
    }
    return cells;
}

std::string Header(CLoggerListRecord& list) {
    CString text;
    // 0 stands for a header of a single line, not for a failure; the text is filled in either way.
    EXPECT_EQ(list.GetHeaderLine(text), 0);
    return text.str();
}

std::string RowText(CLoggerListRecord& list, WORD row) {
    CString text;
    EXPECT_EQ(list.GetRowText(row, text), 1);
    return text.str();
}

TEST(LoggerList, AnalogRecordsBecomeEntriesAndCells) {
    CChannel_Logger_analog list(160);
    Mask(list, "000000FF");
    // Five columns are fixed and bits 0 to 6 add one each, which gives 12.
    EXPECT_EQ(list.GetColumnCount(), 12) << "bit 7 and above change nothing";
    // The numbers turn from high byte first to low byte first: 00073B90, or 474000 kHz, becomes 90
    // 3B 07 00. Raw byte 2, 63, gives way to the index 0.
    EXPECT_EQ(ToHex(Add(list, kAnalogRaw0)), ToHex(HexBytes("02070005903B0700" + Zeros(6) + "0103AABB0000BC02FA00D0020000")));
    EXPECT_DOUBLE_EQ(list.GetFrequencyMHz(0), 474.0);
    // Row 1 is past the count, and the frequency then reads as 0.0.
    EXPECT_DOUBLE_EQ(list.GetFrequencyMHz(1), 0.0);
    // Levels are held in tenths: 700 reads as 70.00. The two S cells in dB are the level less the
    // V/S value: 70.00 - 72.00 = -2.00 and 70.00 - 0.00 = 70.00.
    EXPECT_THAT(Cells(list, 0), ElementsAre("001", "", "474.000", " 5.500  ", " 6.552 ", " 70.00", " 25.00", " -2.00",
                                            " 70.00", " 72.00", "  0.00", "NO"));
    EXPECT_EQ(Header(list),
              "Program Name  F[MHz]  S1[MHz]  S2[MHz]  Lev[dBuV]  C/N[dB]  S1[dB]  S2[dB]  V/S1[dB]  V/S2[dB]  STEREO");
    EXPECT_EQ(RowText(list, 0), " 001            474.000  5.500   6.552     70.00   25.00   -2.00   70.00   72.00    0.00      NO");

    // Only the columns whose bits are set, in order.
    Mask(list, "00000045");  // bits 0, 2, 6
    // The mask is changed with the entry already in the list; it alters what is shown and not the
    // entry. Five fixed columns and three set bits make 8.
    EXPECT_EQ(list.GetColumnCount(), 8);
    EXPECT_EQ(Header(list), "Program Name  F[MHz]  S1[MHz]  S2[MHz]  Lev[dBuV]  S1[dB]  STEREO");
    CString text;
    // Column numbers count the shown columns. With C/N left out, the S1 level moves from column 7
    // to column 6.
    EXPECT_EQ(list.GetCellText(0, 6, text), 1);
    EXPECT_EQ(text, " -2.00");
    EXPECT_EQ(list.GetCellText(0, 8, text), 0) << "past the column count";
    // The text still held " -2.00" from the call before, so this shows that a refused column
    // empties it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.GetColumnHeader(8, text), 0);
    EXPECT_EQ(list.GetCellText(1, 0, text), 0) << "past the count";
    EXPECT_EQ(list.GetRowText(1, text), 0);
    EXPECT_EQ(text, "");
}

// One family of digital records, with the type code that also selects the class to build.
struct ModulationCase {
    const char* name;
    std::string raw;
    BYTE typeCode;
    std::vector<std::string> cells;
    std::string row;
};

TEST(LoggerList, DigitalOfdmAndQamShowEveryColumn) {
    // The two-byte values are written in hex in the raw records: 0010, 0020 and 0030 read as 16,
    // 32 and 48. The OFDM record has a blank parameter cell, padded to the full width of its
    // column.
    const ModulationCase cases[] = {
        {"digital", kDigitalRaw, 4,
         {"001", "", "666.666", "64 QAM A", "6.900 MS/s", " 60.00", "7", "16", "32", "48"},
         " 001            666.666 64 QAM A6.900 MS/s   60.00       7      16      32      48"},
        {"QAM", kQamRaw, 6,
         {"001", "", "666.666", "256 QAM A", "  MOBILE  ", " 60.00", "7", "16", "32", "48", "64"},
         " 001                666.666    256 QAM A  MOBILE       60.00         7        16        32        48        64"},
        {"OFDM", kOfdmRaw, 5,
         {"001", "", "666.666", " OFDM 2k ", "          ", " 60.00", "42", "2", "3", "5", "6"},
         " 001                666.666     OFDM 2k                60.00        42         2         3         5         6"},
    };
    for (const ModulationCase& c : cases) {
        std::unique_ptr<CLoggerListRecord> list;
        if (c.typeCode == 4) list = std::make_unique<CChannel_Logger_digital>(160);
        if (c.typeCode == 5) list = std::make_unique<CChannel_Logger_OFDM>(160);
        if (c.typeCode == 6) list = std::make_unique<CChannel_Logger_QAM>(160);
        EXPECT_EQ(list->GetTypeCode(), c.typeCode);
        Mask(*list, "00000000");
        // The header just given had no bit set, so a mask of 0xFFFF shows that these families do
        // not take it from there.
        EXPECT_EQ(list->GetColumnMask(), 0xFFFFu) << c.name << ": all columns whatever the header says";
        Add(*list, c.raw);
        EXPECT_EQ(Cells(*list, 0), c.cells) << c.name;
        EXPECT_EQ(RowText(*list, 0), c.row) << c.name;
    }
    CChannel_Logger_digital digital;
    // The opposite extreme, with all bits set, still gives the digital list its ten columns.
    Mask(digital, "FFFFFFFF");
    EXPECT_EQ(digital.GetColumnCount(), 10);
    EXPECT_EQ(Header(digital), "Program Name  F[MHz]   Mod   Param.  Lev[dBuV]  Quality  w_C_N  c_C_N  flat ");
    CChannel_Logger_OFDM ofdm;
    Mask(ofdm, "00000000");
    EXPECT_EQ(Header(ofdm), "Program Name  F[MHz]   Mod   Param.  Lev[dBuV]  Quality  C/N n C/N W BER  BEC ");
    CChannel_Logger_QAM qam;
    Mask(qam, "00000000");
    EXPECT_EQ(Header(qam), "Program Name  F[MHz]   Mod   Param.  Lev[dBuV]  Quality  C_N  BER  BEC uncor.");
}

TEST(LoggerList, ModulationAndParameterTextsByCode) {
    // An empty text is centred too: four spaces on each side.
    const char* const kBlank8 = "        ";
    // Codes 0 and 12 are shown with the symbol rate and code 3 with the kind of reception; the
    // others here leave the parameter blank. Code 9 has a blank modulation text, while 11, 12 and
    // 200 show dashes.
    const std::pair<BYTE, std::pair<const char*, const char*>> cases[] = {
        {0, {"16 QAM A", "6.900 MS/s"}},   {3, {"128 QAM A", " MOBILE "}},  {5, {" 8 VSB ", kBlank8}},
        {6, {" 16VSB ", kBlank8}},          {8, {"OFDM 8k", kBlank8}},       {9, {kBlank8, kBlank8}},
        {11, {" ------ ", kBlank8}},        {12, {" ------ ", "6.900 MS/s"}}, {200, {" ------ ", kBlank8}},
    };
    for (const auto& [code, texts] : cases) {
        CChannel_Logger_digital list(4);
        Bytes raw = HexBytes(kDigitalRaw);
        // Byte 8 of the raw record is the modulation code; the rest stays as in the fixture, so
        // the texts differ by this byte alone.
        raw[8] = code;
        list.AddEntry(raw.data());
        CString text;
        list.SetColumnMask(nullptr);
        list.GetCellText(0, 3, text);
        // The code is printed as an int because a BYTE would go to the message as a character.
        EXPECT_EQ(text, texts.first) << int{code};
        list.GetCellText(0, 4, text);
        EXPECT_EQ(text, texts.second) << int{code};
    }
    // STATIC when the reception byte is 0; sound carriers past the table read as code 1.
    CChannel_Logger_digital list(4);
    Bytes raw = HexBytes(kDigitalRaw);
    // Code 4 shows the kind of reception, so the change in byte 13, from 11 to 0, becomes visible
    // as STATIC instead of MOBILE.
    raw[8] = 4;
    raw[13] = 0;
    list.AddEntry(raw.data());
    CString text;
    list.GetCellText(0, 4, text);
    EXPECT_EQ(text, " STATIC ");
    CChannel_Logger_analog analog(4);
    Bytes carriers = HexBytes(kAnalogRaw0);
    // Both codes lie past their tables and fall back to code 1. The two columns have tables of
    // their own: code 1 is 5.500 in the first and 6.750 in the second.
    carriers[8] = 9;
    carriers[9] = 4;
    analog.AddEntry(carriers.data());
    analog.GetCellText(0, 3, text);
    EXPECT_EQ(text, " 5.500  ");
    analog.GetCellText(0, 4, text);
    EXPECT_EQ(text, " 6.750 ");
}

TEST(LoggerList, TheEntryNumberIsTheIndexAndTheCapacityIsOneMoreThanAsked) {
    CChannel_Logger_analog list(160);
    EXPECT_EQ(list.GetCapacity(), 161);
    Bytes raw = HexBytes(kAnalogRaw0);
    // A list asked for 160 entries has room for 161, so the capacity must not move during these
    // additions.
    for (int i = 0; i < 161; ++i) ASSERT_EQ(list.AddEntry(raw.data()), 1) << i;
    EXPECT_EQ(list.GetCapacity(), 161) << "the 161st fits";
    ASSERT_EQ(list.AddEntry(raw.data()), 1);
    EXPECT_EQ(list.GetCapacity(), 163) << "the 162nd grows to the request of 162 plus one";
    EXPECT_EQ(list.GetCount(), 162);
    CString text;
    list.GetCellText(11, 0, text);
    // The number shown is the index plus one, padded with zeros to three digits.
    EXPECT_EQ(text, "012");
    list.SetColumnMask(HexBytes("0000000000").data());
    list.GetRowText(11, text);
    EXPECT_EQ(text.Left(8), " 012    ");
    list.GetCellText(161, 0, text);
    EXPECT_EQ(text, "162");
    list.GetCellText(0, 0, text);
    EXPECT_EQ(text, "001") << "raw byte 2 is ignored";

    EXPECT_EQ(list.SetCapacity(5), 1);
    // The request of 5 is stored as 6, by the same rule of one more.
    EXPECT_EQ(list.GetCapacity(), 6) << "below the capacity only the number changes";
    // Reading is bounded by the count, still 162, while storing is bounded by the capacity, now 6.
    // The buffer can be reused because the raw analog record and the entry are both 28 bytes long.
    EXPECT_EQ(list.GetRecord(150, raw.data()), 1) << "the entries stay";
    EXPECT_EQ(list.SetRecord(150, raw.data()), 0) << "no store at or past the capacity";
    EXPECT_EQ(list.EditRecord(0), 0);
    EXPECT_EQ(list.AppendRecord(), 0);
    EXPECT_EQ(list.InsertRecord(0), 0);
    EXPECT_EQ(list.DeleteRecord(0), 0);
    EXPECT_EQ(list.DownloadToInstrument(), 0);
    EXPECT_EQ(list.UploadFromInstrument(), 0);
    EXPECT_EQ(list.GetPropertiesDialogId(), 0);

    CChannel_Logger_digital full;
    // 0xFFFF is the largest value a 16-bit count holds; one more would wrap it to 0. The addition
    // is refused and the count stays.
    full.SetCount(0xFFFF);
    EXPECT_EQ(full.AddEntry(HexBytes(kDigitalRaw).data()), 0) << "65535 entries are the most";
    EXPECT_EQ(full.GetCount(), 0xFFFF);
}

TEST(LoggerList, NamesComeFromTheLinkedStandardPlans) {
    CDirectory root("Root");
    auto* plans = new CDirectory("Plans");
    root.AddChild("Plans", plans);
    auto* properties = new CPropriety_Directory;
    // Three positions for two plans leave a gap, which tells a search by occupied position from
    // one by plain position number.
    properties->SetPositions(3);
    plans->SetProperties(properties);
    const char* names[2][2] = {{"E21", "E22"}, {"S05", "S06"}};
    for (int p = 0; p < 2; ++p) {
        auto* plan = new CFakeChannelRecord(11);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(static_cast<BYTE>(2 * p));  // positions 0 and 2; 1 stays free
        plan->SetPropriety(propriety);
        plan->SetCount(2);
        for (WORD i = 0; i < 2; ++i) {
            Bytes entry(plan->GetRecordSize(), 0);
            // The label goes to the start of a zeroed entry, where the name of a channel is looked
            // up.
            std::memcpy(entry.data(), names[p][i], 3);
            plan->SetRecord(i, entry.data());
        }
        plans->AddChild(("Plan " + std::to_string(p)).c_str(), plan);
    }
    // Called once both plans are in the folder with their file numbers set, since the positions
    // depend on them.
    plans->RebuildPositions();
    auto* list = new CChannel_Logger_analog(160);
    root.AddChild("Logger 1", list);
    list->SetReferencePath("Root\\Plans");
    // The path is resolved in the tree, so the list has to hang under the root before this call.
    // On success the folder itself is linked.
    EXPECT_EQ(list->RefreshFileNumber(), 1);
    EXPECT_EQ(list->GetLinkedPlans(), plans);
    // The first byte picks the plan among the occupied positions and the third the channel in it.
    // Plan 1 is thus the one at position 2, whose channel 1 is S06.
    const std::pair<std::string, const char*> cases[] = {
        {"01000100", "S06"},  // the second occupied position, channel 1
        {"00000000", "E21"},
        {"02000000", ""},     // no third plan
        {"00000500", ""},     // no such channel
    };
    for (const auto& [head, name] : cases) {
        Bytes raw = HexBytes(kAnalogRaw0);
        const Bytes bytes = HexBytes(head);
        raw[0] = bytes[0];
        // The third byte of the case goes to raw byte 3, the channel; raw byte 2 is left out
        // because the list replaces it with the index.
        raw[3] = bytes[2];
        list->AddEntry(raw.data());
        CString text;
        list->GetCellText(static_cast<WORD>(list->GetCount() - 1), 1, text);
        EXPECT_EQ(text, name) << head;
    }
    list->SetReferencePath("Nowhere");
    EXPECT_EQ(list->RefreshFileNumber(), 0);
    CString text;
    // Row 0 read S06 while the folder was linked. Its blank now shows that names are looked up
    // when a cell is read and not kept in the entry.
    list->GetCellText(0, 1, text);
    EXPECT_EQ(text, "") << "an unresolved link names nothing";
}

// ---- Stored form -------------------------------------------------------------------------------

// Kind 2 "Logger 1", count, capacity 161, no stored path, "Plans", "LOG", then flag and mask.
std::string Head(const char* count, const char* flagAndMask) {
    // The kind, the name's length and the eight letters take 13 bytes, so the count lies at 13 and
    // the capacity, A1 00 or 161, at 15.
    return std::string("02000000084C6F676765722031") + count + "A100" + "0000000000" + "05506C616E73" + "034C4F47" +
           flagAndMask;
}
// CPropriety_TVAnalog "P": no text, date 0.0, capacity 0, count 0, file 3, default -1, no positions.
const std::string kProperty = "0150" "00" + Zeros(12) + "0000" "0000" "03" "FFFF" "00";

// The factory is called twice for each case, once for the list that is stored and once for the one
// that is loaded.
struct GoldenCase {
    const char* name;
    std::function<std::unique_ptr<CLoggerListRecord>()> make;
    std::vector<std::string> raws;
    std::string golden;
};

TEST(LoggerList, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    // The analog entry takes 20 bytes here against 28 in memory, because the zero gaps between its
    // fields are not stored.
    const GoldenCase cases[] = {
        {"analog", [] { return std::make_unique<CChannel_Logger_analog>(160); }, {kAnalogRaw0, kAnalogRaw1},
         Head("0200", "01000000FF000000") + kProperty +
             "02070005903B07000103AABBBC02FA00D0020000" "0100010200350C00040000005802900164003200"},
        {"digital", [] { return std::make_unique<CChannel_Logger_digital>(160); }, {kDigitalRaw},
         Head("0100", "00000000FFFF0000") + "000100042A2C0A000213F41A1011011258020700100020003000"},
        {"QAM", [] { return std::make_unique<CChannel_Logger_QAM>(160); }, {kQamRaw},
         Head("0100", "00000000FFFF0000") + "000100042A2C0A000413F41A10110112580207001000200030004000"},
        {"OFDM", [] { return std::make_unique<CChannel_Logger_OFDM>(160); }, {kOfdmRaw},
         Head("0100", "00000000FFFF0000") + "000100042A2C0A000713F41A1011011258022A010002000300040005000600A1A2A3A4A5A6"},
    };
    for (const GoldenCase& c : cases) {
        auto list = c.make();
        list->SetName("Logger 1");
        list->SetReferencePath("Plans");
        list->SetReferenceName("LOG");
        // Two raw records mark the analog case, the one that gets a property. The others are
        // stored with a property flag of 0 and nothing after the mask but their entries.
        if (c.raws.size() == 2) {
            auto* propriety = new CPropriety_TVAnalog;
            propriety->SetName("P");
            propriety->SetDate(COleDateTime());
            propriety->SetFileNumber(3);
            list->SetPropriety(propriety);
            // The mask is stored whole, FF 00 00 00, including bit 7, which adds no column.
            Mask(*list, "000000FF");
        } else {
            Mask(*list, "00000000");
        }
        for (const std::string& raw : c.raws) Add(*list, raw);
        const Bytes golden = HexBytes(c.golden);
        EXPECT_EQ(ToHex(Store(*list)), ToHex(golden)) << c.name;

        auto loaded = c.make();
        Load(*loaded, golden);
        EXPECT_EQ(ToHex(Store(*loaded)), ToHex(golden)) << c.name;
        EXPECT_EQ(loaded->GetCapacity(), 161) << c.name << ": the stored capacity, not one more per load";
        EXPECT_EQ(loaded->GetCount(), c.raws.size()) << c.name;
        // Neither list is linked to a folder of plans, so the name cells are blank on both sides
        // and the comparison rests on the entries.
        EXPECT_EQ(Cells(*loaded, 0), Cells(*list, 0)) << c.name;
        EXPECT_EQ(loaded->GetColumnMask(), list->GetColumnMask()) << c.name;
        if (c.raws.size() == 2) {
            // The property must come back as its own class, not just as the base.
            EXPECT_NE(dynamic_cast<CPropriety_TVAnalog*>(loaded->GetPropriety()), nullptr);
        }
    }
}

TEST(LoggerList, ACountOverTheCapacityLoadsAndACountTheFileCannotHoldFails) {
    const std::string entry = "000100042A2C0A000213F41A1011011258020700100020003000";
    Bytes over = HexBytes(Head("0200", "00000000FFFF0000") + entry + entry);
    // Offset 15 is the low byte of the capacity. Both entries are in the bytes, so the list loads
    // with a count above its capacity, keeps the two numbers as they are and stores them
    // unchanged.
    over[15] = 1;  // capacity 1 under a count of 2
    over[16] = 0;
    CChannel_Logger_digital loaded;
    Load(loaded, over);
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetCapacity(), 1);
    EXPECT_EQ(ToHex(Store(loaded)), ToHex(over));

    // A count of 65535 with a single entry behind it runs out of bytes, and the load ends in an
    // exception.
    Bytes damaged = HexBytes(Head("FFFF", "00000000FFFF0000") + entry);
    CChannel_Logger_digital refused;
    EXPECT_THROW(Load(refused, damaged), CArchiveException);
}

}  // namespace
