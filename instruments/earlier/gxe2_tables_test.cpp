// The GXE2 satellite memory plan against the simulated meter: the channel tables read into and
// written from the directories' items, and the satellite block. The meter's digital table lies
// at 0x1000 (its satellite block at 0x18C0), the analog table at 0x2000. Records and items are
// written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "instruments/earlier/gxe2_test_support.h"

namespace {

using Gxe2TablesBench = CGxe2Bench<>;

constexpr WORD kDigital = kGxe2DigitalArea;          // 0x1000
constexpr WORD kAnalog = kGxe2AnalogArea;            // 0x2000
// The digital table is 160 records of 14 bytes, 2240 in all, so the satellite block starts at the
// byte right after its last record.
constexpr WORD kBlock = 0x18C0;                      // kDigital + 2240
constexpr WORD kAnalogSatellites = 0x18CA;           // kDigital + 2250
constexpr WORD kDigitalSatellites = 0x1992;          // kDigital + 2450
// Passing this makes a directory call ask the instrument for the area first, which shows up as one
// more k in the letters. With a real address that question is skipped.
constexpr WORD kNoAddress = 0xFFFF;
constexpr size_t kItemSize = 16;
constexpr size_t kItems = 160;

using Items = std::vector<BYTE>;

// The fill value shows which bytes a read leaves alone: whatever still holds it afterwards was not
// written.
Items NewItems(BYTE fill = 0) { return Items(kItems * kItemSize, fill); }
std::string ItemHex(const Items& items, size_t k) {
    return SimHex(SimBytes(items.begin() + static_cast<std::ptrdiff_t>(k * kItemSize),
                           items.begin() + static_cast<std::ptrdiff_t>((k + 1) * kItemSize)));
}
// Copies as many bytes as the hex text holds, so a full item needs all 16. The items must already
// have their full size, since nothing is grown here.
void SetItem(Items& items, size_t k, const char* hex) {
    const SimBytes bytes = SimFromHex(hex);
    std::copy(bytes.begin(), bytes.end(), items.begin() + static_cast<std::ptrdiff_t>(k * kItemSize));
}

// Satellite 3, program 5, 1234567 kHz, LO 9750, polarization 1, byte 9 = 2, 27500 kS/s,
// standard 3, byte 13 = 4: the record high byte first, the item in the machine's order.
constexpr char kDigitalRecord[] = "0C 05 00 12 D6 87 26 16 01 02 6B 6C 03 04";
// Bytes 2 and 3 belong to no field. A read leaves them as the caller's buffer had them, here 0
// from NewItems.
constexpr char kDigitalItem[] = "03 05 00 00 87 D6 12 00 16 26 01 02 6C 6B 03 04";
// The same first ten bytes with program 7 as an analog record; the item's bytes 12 and 13 are
// 0xFF.
constexpr char kAnalogRecord[] = "0C 07 00 12 D6 87 26 16 01 02";
// Bytes 14 and 15 stay 0 because the analog table uses just the first five fields and then sets
// bytes 12 and 13. A read yields satellite 3 only while its flag in the analog satellite table is
// 0.
constexpr char kAnalogItem[] = "03 07 00 00 87 D6 12 00 16 26 01 02 FF FF 00 00";

class Gxe2TablesTest : public ::testing::Test {
protected:
    // Records lie 14 bytes apart, so record 7 starts at 0x1000 + 98 = 0x1062. Several tests pass
    // only the leading bytes of a record, enough for the satellite and the program.
    void SetDigitalRecord(int k, const SimBytes& record) { m_sim.SetMemory(static_cast<WORD>(kDigital + 14 * k), record); }
    void SetAnalogRecord(int k, const SimBytes& record) { m_sim.SetMemory(static_cast<WORD>(kAnalog + 10 * k), record); }
    // The flag is the first byte of a 10-byte satellite entry: satellite 3 has it at 0x18CA + 30 =
    // 0x18E8. 0 means in use, 1 free.
    void SetAnalogFlag(int satellite, BYTE flag) {
        m_sim.SetMemory(static_cast<WORD>(kAnalogSatellites + 10 * satellite), {flag});
    }
    // 0xFF as satellite and program from item `from` on.
    void ExpectEmptyFrom(const Items& items, size_t from) {
        // Only the first two bytes are checked, because emptying an item sets just those and
        // leaves the other 14 as they were.
        for (size_t k = from; k < kItems; ++k) {
            EXPECT_EQ(items[k * kItemSize], 0xFF) << "item " << k;
            EXPECT_EQ(items[k * kItemSize + 1], 0xFF) << "item " << k;
        }
    }

    // The two references below bind to members of the bench, so it has to be declared, and thus
    // constructed, before them.
    Gxe2TablesBench m_bench;
    CSimGxe2& m_sim = m_bench.m_sim;
    CInstrument_GXE2& m_model = m_bench.m_model;
};

// ---- reading the tables ----------------------------------------------------------------------------

TEST_F(Gxe2TablesTest, DigitalTableEndsAtTheFirstProgramFF) {
    SetDigitalRecord(0, SimFromHex(kDigitalRecord));
    // The satellite is stored times four, so record 3 holds 12 and 3 and decodes to satellite 3,
    // program 3.
    for (int k = 1; k < 5; ++k) SetDigitalRecord(k, {static_cast<BYTE>(4 * k), static_cast<BYTE>(k)});
    // Satellite 2, the end mark as program and a frequency of 1. The frequency is there to prove
    // that the end record is decoded before its item is emptied: it must turn up in item byte 4.
    SetDigitalRecord(5, SimFromHex("08 FF 00 00 00 01"));
    Items items = NewItems();
    WORD address = kNoAddress;

    EXPECT_EQ(m_model.ReadDirSATDigital(&address, items.data()), 1);

    EXPECT_EQ(address, kDigital) << "handed back";
    EXPECT_EQ(ItemHex(items, 0), kDigitalItem);
    for (int k = 1; k < 5; ++k) {
        EXPECT_EQ(items[k * kItemSize], k) << "satellite of item " << k;
        EXPECT_EQ(items[k * kItemSize + 1], k) << "program of item " << k;
    }
    EXPECT_EQ(ItemHex(items, 5), "FF FF 00 00 01 00 00 00 00 00 00 00 00 00 00 00") << "decoded, then emptied";
    ExpectEmptyFrom(items, 5);
    EXPECT_EQ(ItemHex(items, 6), "FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00") << "the rest untouched";
    // The address, the satellite block, the table, the key.
    EXPECT_EQ(m_sim.Letters(), "kkd|d|n");
    // Frame 3 is the satellite block: 0x0199 is 409 bytes from 0x18C0. Frame 5 is the channel
    // table: 0x08C0 is 2240 bytes from 0x1000. The block has to come first, as both reads use the
    // same read buffer and the records are decoded from it last.
    EXPECT_EQ(FramesSent(m_sim)[3], "72 7C 18 C0 01 99");
    EXPECT_EQ(FramesSent(m_sim)[5], "72 7C 10 00 08 C0");
    EXPECT_EQ(SimHex(m_sim.Keys()), "0E");
}

TEST_F(Gxe2TablesTest, FullTableWithoutAnEndMarkFillsNothing) {
    // No byte 11 in the table: it would end the answer.
    for (int k = 0; k < 160; ++k) SetDigitalRecord(k, {static_cast<BYTE>(4 * (k % 20)), static_cast<BYTE>(k % 10)});
    Items items = NewItems();
    WORD address = kDigital;
    EXPECT_EQ(m_model.ReadDirSATDigital(&address, items.data()), 1);
    // With no program of 0xFF the loop runs through all 160 records and no item is left to empty.
    // The last one, record 159, must still hold satellite 19 and program 9.
    EXPECT_EQ(items[159 * kItemSize], 159 % 20);
    EXPECT_EQ(items[159 * kItemSize + 1], 9);
    // The single k comes from reading the satellite block, which asks for the digital area each
    // time, whatever address the caller passed.
    EXPECT_EQ(m_sim.Letters(), "kd|d|n") << "a known address is not asked";
}

TEST_F(Gxe2TablesTest, AnalogSatelliteIsLookedUpInTheAnalogSatelliteTable) {
    SetAnalogRecord(0, SimFromHex(kAnalogRecord));
    SetAnalogFlag(3, 0);
    SetAnalogRecord(1, SimFromHex("08 09 00 00 00 0A 00 0B 0C 0D"));  // satellite 2, free
    SetAnalogFlag(2, 1);
    // 0x64 is 100, and 100 / 4 gives 25, beyond the last entry, 19. The number must be checked
    // before it is used as an index into the satellite table.
    SetAnalogRecord(2, SimFromHex("64 0A 00 00 00 0B"));  // satellite 25: no such entry
    SetAnalogRecord(3, SimFromHex("00 FF"));
    Items items = NewItems();
    WORD address = kNoAddress;

    EXPECT_EQ(m_model.ReadDirSATAnalog(&address, items.data()), 1);

    EXPECT_EQ(address, kAnalog);
    EXPECT_EQ(ItemHex(items, 0), kAnalogItem);
    EXPECT_EQ(ItemHex(items, 1), "FF 09 00 00 0A 00 00 00 0B 00 0C 0D FF FF 00 00") << "program and values kept";
    EXPECT_EQ(ItemHex(items, 2), "FF 0A 00 00 0B 00 00 00 00 00 00 00 FF FF 00 00");
    ExpectEmptyFrom(items, 3);
    // 0x0640 is 1600 bytes, 160 records of 10.
    EXPECT_EQ(FramesSent(m_sim)[5], "72 7C 20 00 06 40");
}

TEST_F(Gxe2TablesTest, ReadsTheSatelliteBlock) {
    m_sim.SetMemory(kBlock, SimFromHex("01 02 03 04 05 06 07 08 09 0A"));
    m_sim.SetMemory(kAnalogSatellites, SimFromHex("01 21 22 23 24 25 26 27 28 29"));
    // Entry 19 is the last one, at 19 × 10 = 190 bytes into the table. Its tenth byte is byte 409
    // of the block, counted from 0, while the read covers bytes 0 to 408.
    m_sim.SetMemory(kDigitalSatellites + 190, SimBytes(10, 0x77));

    EXPECT_EQ(m_model.ReadSatTables(), 1);

    // Byte 5 was 06 in the meter but is skipped when the header is copied, so the class keeps the
    // value it had before.
    EXPECT_EQ(SimHex(SimBytes(std::begin(m_model.m_satHeader), std::end(m_model.m_satHeader))),
              "01 02 03 04 05 00 07 08 09 0A")
        << "byte 5 is not kept";
    EXPECT_EQ(SimHex(SimBytes(std::begin(m_model.m_analogSatellites[0]), std::end(m_model.m_analogSatellites[0]))),
              "01 21 22 23 24 25 26 27 28 29");
    EXPECT_EQ(SimHex(SimBytes(std::begin(m_model.m_digitalSatellites[19]), std::end(m_model.m_digitalSatellites[19]))),
              "77 77 77 77 77 77 77 77 77 00")
        << "the last byte is not read";
    EXPECT_EQ(FramesSent(m_sim), (std::vector<std::string>{"72 6B 0A 00 00 00", "72 64 F4 00 00 00", "72 7C 18 C0 01 99"}));
    // The block has been copied into the class by now, and the buffer is released on success. A
    // caller has to use the class's tables, not the buffer.
    EXPECT_TRUE(m_model.ReadBuffer().empty());
}

struct ReadFailure {
    const char* name;
    BYTE area;          // the area answered 0xFFFF
    WORD address;       // the directory's address before the read
    const char* letters;
};

// The refresh key closes a failed read too, hence the n in both rows. An unknown analog area stops
// before the satellite block is tried. An unknown digital area is noticed only after its k and the
// d command have gone out.
TEST_F(Gxe2TablesTest, FailedReadLeavesNoChannelsAndReadsNoMemoryWithoutAnArea) {
    const ReadFailure failures[] = {
        {"AnalogAreaUnknown", 9, kNoAddress, "kn"},
        {"DigitalAreaUnknownSoNoSatelliteBlock", 10, kAnalog, "kdn"},
    };
    for (const ReadFailure& f : failures) {
        // A new bench for each row keeps the letters and message boxes of one case out of the
        // next.
        Gxe2TablesBench bench;
        bench.m_sim.SetArea(f.area, 0xFFFF);
        Items items = NewItems(0x33);
        WORD address = f.address;
        EXPECT_EQ(bench.m_model.ReadDirSATAnalog(&address, items.data()), 0) << f.name;
        EXPECT_EQ(address, f.address) << f.name;
        EXPECT_EQ(bench.m_sim.Letters(), f.letters) << f.name;
        // No record is decoded, so all 160 items are emptied in their first two bytes and keep the
        // 0x33 fill in the rest.
        EXPECT_EQ(ItemHex(items, 0), "FF FF 33 33 33 33 33 33 33 33 33 33 33 33 33 33") << f.name;
        EXPECT_EQ(ItemHex(items, 159), ItemHex(items, 0)) << f.name;
        EXPECT_TRUE(bench.m_boxes.Texts().empty()) << f.name;
    }
}

// The read's length is known: a memory byte 0x11 (here the program of record 7, and the
// satellite block's first byte) is data, not the end of the answer.
TEST_F(Gxe2TablesTest, AMemoryByte11IsReadAsData) {
    SetDigitalRecord(0, SimFromHex(kDigitalRecord));
    // Records 1 to 6 are not set and must not carry the end mark, or decoding would stop before it
    // reaches this one.
    SetDigitalRecord(7, SimFromHex("0C 11 00 12 D6 87 26 16 01 02 6B 6C 03 04"));
    SetDigitalRecord(8, SimFromHex("00 FF"));
    m_sim.SetMemory(kBlock, {0x11});
    Items items = NewItems();
    WORD address = kDigital;
    EXPECT_EQ(m_model.ReadDirSATDigital(&address, items.data()), 1);
    EXPECT_EQ(ItemHex(items, 0), kDigitalItem);
    EXPECT_EQ(ItemHex(items, 7), "03 11 00 00 87 D6 12 00 16 26 01 02 6C 6B 03 04");
    ExpectEmptyFrom(items, 8);
    EXPECT_EQ(m_model.m_satHeader[0], 0x11);
}

// An answer that does not end as its length says (another byte where the end byte belongs) is
// a failed read: the items are emptied, nothing is decoded.
TEST_F(Gxe2TablesTest, AnAnswerNotEndingAtItsLengthIsAFailedRead) {
    SetDigitalRecord(0, SimFromHex(kDigitalRecord));
    Items items = NewItems();
    WORD address = kDigital;
    m_sim.WrongTrailerNext(0x12, 5);
    EXPECT_EQ(OnAutoClock([&] { return m_model.ReadDirSATDigital(&address, items.data()); }), 0);
    // The items started as zeros, so each 0xFF here comes from the emptying pass that follows a
    // failed read.
    ExpectEmptyFrom(items, 0);
}

// ---- writing the tables -------------------------------------------------------------------------------

TEST_F(Gxe2TablesTest, DigitalTableGoesBackByteByByte) {
    // Filling with 0xFF makes each item not set below an empty one, with 0xFF as its program, so
    // the written table ends after record 1.
    Items items = NewItems(0xFF);
    SetItem(items, 0, kDigitalItem);
    SetItem(items, 1, "07 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    WORD address = kNoAddress;

    EXPECT_EQ(m_model.WriteDirSATDigital(&address, items.data()), 1);

    EXPECT_EQ(address, kDigital);
    // One write for each byte: 160 records of 14. The whole table goes back, the empty records
    // included.
    EXPECT_EQ(m_sim.Writes(), 2240);
    EXPECT_EQ(SimHex(m_sim.Memory(kDigital, 14)), kDigitalRecord);
    EXPECT_EQ(SimHex(m_sim.Memory(kDigital + 14, 2)), "1C 01") << "satellite 7 written as 28";
    // An empty satellite, 255, times four is 1020, of which one byte keeps 0xFC. Read back it
    // would give 63, but the program 0xFF ends the list there and the item is emptied again.
    EXPECT_EQ(SimHex(m_sim.Memory(kDigital + 14 * 159, 14)), "FC FF FF FF FF FF FF FF FF FF FF FF FF FF");
    const std::vector<WORD> addresses = m_sim.WriteAddresses();
    EXPECT_EQ(addresses.front(), kDigital);
    EXPECT_EQ(addresses.back(), kDigital + 2239);
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
    const std::string letters = m_sim.Letters();
    EXPECT_EQ(letters.substr(0, 3), "kdj");
    EXPECT_EQ(letters.back(), 'n');
    EXPECT_EQ(SimHex(m_sim.Keys()), "0E");
}

TEST_F(Gxe2TablesTest, AnalogTableGoesBackTenBytesARecord) {
    Items items = NewItems(0xFF);
    SetItem(items, 0, kAnalogItem);
    WORD address = kAnalog;
    EXPECT_EQ(m_model.WriteDirSATAnalog(&address, items.data()), 1);
    EXPECT_EQ(m_sim.Writes(), 1600);
    // The eleventh byte is already the start of record 1, 0xFC from an empty item. It shows that
    // item bytes 12 to 15 are not written for an analog record.
    EXPECT_EQ(SimHex(m_sim.Memory(kAnalog, 11)), std::string(kAnalogRecord) + " FC");
    EXPECT_EQ(m_sim.WriteAddresses().back(), kAnalog + 1599);
}

TEST(Gxe2TableWrite, StopsAtTheFirstUnansweredByte) {
    Gxe2TablesBench bench;
    bench.m_sim.Mute(true);
    Items items = NewItems();
    WORD address = kDigital;
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteDirSATDigital(&address, items.data()); }, &elapsed), 0);
    // The key is sent after the loop whether or not the writes succeeded, so there are three
    // frames rather than two, and 10000 for each makes the 30000.
    EXPECT_EQ(elapsed, 30000u) << "the d command, the first write, the key: each ends at its first byte";
    EXPECT_EQ(bench.m_sim.Log().Entries(CSimFrameLog::Kind::Received).size(), 3u);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"}) << "the write tells";
}

TEST(Gxe2TableWrite, WritesNothingWithoutAnArea) {
    Gxe2TablesBench bench;
    bench.m_sim.SetArea(9, 0xFFFF);
    Items items = NewItems();
    WORD address = kNoAddress;
    EXPECT_EQ(bench.m_model.WriteDirSATAnalog(&address, items.data()), 0);
    // An unresolved address returns before the d command and before the key. A failed read
    // differs: it still sends the key.
    EXPECT_EQ(bench.m_sim.Letters(), "k");
    EXPECT_EQ(address, kNoAddress);
}

// ---- the satellite tables ----------------------------------------------------------------------------

struct SatelliteWrite {
    const char* name;
    // A pointer to a member of the base class, called on the GXE2 model, so the tests go through
    // the interface that callers of CInstrument use.
    int (CInstrument::*write)(WORD count, std::span<const BYTE> positions);
    // The byte for the number of channels. The number of satellites in use is written to the byte
    // after it.
    WORD channelsAt;
    WORD flagsAt;
    // Where the class keeps the channel number in m_satHeader, counted from the start of the
    // satellite block.
    int channelsByte;
};

const SatelliteWrite kSatelliteWrites[] = {
    {"Analog", &CInstrument::WriteSatAnalogTable, kBlock + 6, kAnalogSatellites, 6},
    {"Digital", &CInstrument::WriteSatDigitalTable, kBlock + 8, kDigitalSatellites, 8},
};

class Gxe2SatelliteWriteTest : public ::testing::TestWithParam<SatelliteWrite> {};

INSTANTIATE_TEST_SUITE_P(Tables, Gxe2SatelliteWriteTest, ::testing::ValuesIn(kSatelliteWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Gxe2SatelliteWriteTest, FlagsFollowTheChildrenWhereTheListReaches) {
    const SatelliteWrite& w = GetParam();
    Gxe2TablesBench bench;
    // The instrument's flags: place 7 in use, the others free.
    for (int s = 0; s < 20; ++s) bench.m_sim.SetMemory(static_cast<WORD>(w.flagsAt + 10 * s), {s == 7 ? BYTE{0} : BYTE{1}});
    // A nonzero entry marks its place in use and is written as flag 0, so the values are inverted
    // on the way to the meter.
    const BYTE children[] = {1, 0, 1, 0, 0, 1};  // places 0, 2 and 5 of six

    EXPECT_EQ((bench.m_model.*w.write)(42, std::span<const BYTE>(children)), 1);

    // The order matters: the channels, the satellites in use, then the 20 flags. The flags lie 10
    // bytes apart, and the other nine bytes of each satellite entry are not written.
    std::vector<WORD> expected = {w.channelsAt, static_cast<WORD>(w.channelsAt + 1)};
    for (int s = 0; s < 20; ++s) expected.push_back(static_cast<WORD>(w.flagsAt + 10 * s));
    EXPECT_EQ(bench.m_sim.WriteAddresses(), expected);
    // 0x2A is the 42 passed in. The 3 counts the nonzero entries of the list.
    EXPECT_EQ(SimHex(bench.m_sim.Memory(w.channelsAt, 2)), "2A 03") << "the channels, 3 satellites in use";
    std::string flags;
    for (int s = 0; s < 20; ++s) flags += SimHex(bench.m_sim.Memory(static_cast<WORD>(w.flagsAt + 10 * s), 1));
    std::string expectedFlags = "00" "01" "00" "01" "01" "00" "01" "00";  // places 6 and 7 as read
    for (int s = 8; s < 20; ++s) expectedFlags += "01";
    EXPECT_EQ(flags, expectedFlags);
    EXPECT_EQ(bench.m_model.m_satHeader[w.channelsByte], 42);
    // The block is read first, to learn the flags beyond the end of the list. Then the area is
    // asked again and the d command repeated before the first byte is written.
    EXPECT_EQ(bench.m_sim.Letters().substr(0, 6), "kd|kdj");
}

TEST_P(Gxe2SatelliteWriteTest, NothingIsWrittenWhenTheSatelliteBlockCannotBeRead) {
    const SatelliteWrite& w = GetParam();
    Gxe2TablesBench bench;
    bench.m_sim.SetArea(10, 0xFFFF);
    const BYTE children[] = {1};
    EXPECT_EQ((bench.m_model.*w.write)(1, std::span<const BYTE>(children)), 0);
    EXPECT_EQ(bench.m_sim.Writes(), 0);
    // The letters end here because a failed block read returns at once, before the second k and
    // the first write.
    EXPECT_EQ(bench.m_sim.Letters(), "kd") << "no memory read at 0xFFFF + 2240";
}

TEST_P(Gxe2SatelliteWriteTest, ListLongerThanTheTableStopsAtTwenty) {
    const SatelliteWrite& w = GetParam();
    Gxe2TablesBench bench;
    const std::vector<BYTE> children(25, 1);
    EXPECT_EQ((bench.m_model.*w.write)(7, children), 1);
    EXPECT_EQ(SimHex(bench.m_sim.Memory(w.channelsAt, 2)), "07 14") << "20 in use";
    // Two counts and 20 flags. The last five of the 25 entries are neither written nor counted,
    // which keeps the loop inside the table of 20.
    EXPECT_EQ(bench.m_sim.Writes(), 22);
}

}  // namespace
