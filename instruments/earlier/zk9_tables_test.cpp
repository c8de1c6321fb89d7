// The four channel tables of the ZK9 line against the memory-map meter: which instrument bytes
// go to which entry bytes, and back. Instrument bytes and entries are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "instruments/earlier/zk9_test_support.h"

namespace {

using Zk9TablesBench = CZk9Bench<>;

// Passed as the address, it makes the operation ask for the area and hand the address back.
constexpr WORD kUnknown = 0xFFFF;
constexpr int kTvEntry = 20;
constexpr int kSatEntry = 16;

// The default areas of the meter (Zk9DefaultAreas).
constexpr WORD kTvAnalogState = 0x0100, kTvAnalogParameters = 0x0200, kTvAnalogFrequency = 0x0480;
constexpr WORD kTvDigitalState = 0x0700, kTvDigitalParameters = 0x0800;
// The 1400-byte read of the analog table ends before 0x1578, so it does not run into the digital
// one.
constexpr WORD kSatAnalog = 0x1000, kSatDigital = 0x1600;

// Takes `count` bytes of entry `index` starting at its byte `from`: index 2, size 20, from 8,
// count 12 gives bytes 48 to 59.
SimBytes EntryBytes(const std::vector<BYTE>& entries, int index, int size, int from, int count) {
    return SimBytes(entries.begin() + index * size + from, entries.begin() + index * size + from + count);
}

// An analog table of three channels: states 05, FE, 06, then FF.
void SetAnalogTable(CSimZk9& sim) {
    sim.SetTableMemory(60, {0x3C});
    // The 07 after FF, and the 55 and 66 bytes of the FE channel set below, must not turn up in
    // any entry.
    sim.SetTableMemory(kTvAnalogState, Zk9Bytes("05 FE 06 FF 07"));
    sim.SetTableMemory(kTvAnalogParameters, Zk9Bytes("11 22 33 44 55 55 55 55 A1 A2 A3 A4"));
    sim.SetTableMemory(kTvAnalogFrequency, Zk9Bytes("00 0A BC DE 66 66 66 66 01 02 03 04"));
}

TEST(Zk9Tables, TvAnalogChannelsFillTheirEntries) {
    Zk9TablesBench bench;
    SetAnalogTable(bench.m_sim);
    std::vector<BYTE> entries(160 * kTvEntry, 0xEE);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirTVAnalog(&address, entries.data()));
    EXPECT_EQ(address, kTvAnalogState);
    // The frequency 00 0A BC DE comes out reversed in bytes 4 to 7, the parameters in 14 to 17;
    // bytes 8 to 13, 18 and 19 are not touched.
    EXPECT_EQ(SimHex(EntryBytes(entries, 0, kTvEntry, 0, 20)),
              "3C 01 00 05 DE BC 0A 00 EE EE EE EE EE EE 11 22 33 44 EE EE");
    EXPECT_EQ(SimHex(EntryBytes(entries, 1, kTvEntry, 0, 20)), SimHex(SimBytes(20, 0xEE))) << "FE: untouched";
    EXPECT_EQ(SimHex(EntryBytes(entries, 2, kTvEntry, 0, 20)),
              "3C 01 02 06 04 03 02 01 EE EE EE EE EE EE A1 A2 A3 A4 EE EE");
    EXPECT_EQ(SimHex(EntryBytes(entries, 4, kTvEntry, 0, 20)), SimHex(SimBytes(20, 0xEE))) << "after the end";
    // A '}' frame holds the address, then the length: 02 00 with 02 80 is 640 bytes at 0x0200, 160
    // channels of 4. The area codes 9, 10 and 16 show as 09, 0A and 10 in the 'k' frames.
    EXPECT_EQ(FramesSent(bench.m_sim),
              (std::vector<std::string>{"72 6B 09 00 00 00", "72 64 F4 00 00 00", "72 7D 01 00 00 A0",
                                        "72 7D 00 00 00 A0", "72 6B 0A 00 00 00", "72 7D 02 00 02 80",
                                        "72 6B 10 00 00 00", "72 7D 04 80 02 80", "72 6E 0E 00 00 00"}));
}

TEST(Zk9Tables, TvStateAreaStartingFFFillsNothing) {
    Zk9TablesBench bench;
    bench.m_sim.SetTableMemory(kTvDigitalState, {0xFF, 0x05});
    std::vector<BYTE> entries(160 * kTvEntry, 0xEE);
    WORD address = kTvDigitalState;
    // An empty table is a successful read; all four blocks are still fetched, as the letters below
    // show.
    EXPECT_TRUE(bench.m_model.ReadDirTVDigital(&address, entries.data()));
    EXPECT_EQ(entries, std::vector<BYTE>(160 * kTvEntry, 0xEE));
    EXPECT_EQ(bench.m_sim.Letters(), "d}}k}k}n") << "a known address is not asked";
}

TEST(Zk9Tables, EmptyChannelIsSkippedAndTheNextOneRead) {
    Zk9TablesBench bench;
    bench.m_sim.SetTableMemory(kTvAnalogState, Zk9Bytes("01 01 01 FE 02 FF"));
    std::vector<BYTE> entries(160 * kTvEntry, 0xEE);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirTVAnalog(&address, entries.data()));
    EXPECT_EQ(entries[3 * kTvEntry + 3], 0xEE);
    // The index is the channel's own number; counting filled entries would give 3.
    EXPECT_EQ(entries[4 * kTvEntry + 2], 4);
    EXPECT_EQ(entries[4 * kTvEntry + 3], 0x02);
}

TEST(Zk9Tables, TvDigitalEntryLayoutAndModulations) {
    Zk9TablesBench bench;
    bench.m_sim.SetTableMemory(kTvDigitalState, Zk9Bytes("09 09 09 09 09 09 FF"));
    // 04 and 00 have no row in the modulation table, so both read as 6. The first record has
    // distinct bytes to show where each parameter goes.
    bench.m_sim.SetTableMemory(kTvDigitalParameters, Zk9Bytes("10 AA BB CC DD EE F0 99"
                                                              " 04 00 00 00 00 00 00 00"
                                                              " 01 00 00 00 00 00 00 00"
                                                              " 02 00 00 00 00 00 00 00"
                                                              " 20 00 00 00 00 00 00 00"
                                                              " 00 00 00 00 00 00 00 00"));
    std::vector<BYTE> entries(160 * kTvEntry, 0);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirTVDigital(&address, entries.data()));
    // Byte 8 is the code for 0x10; parameters 1 to 7 start at byte 13, with 2 and 3 swapped (CC
    // before BB).
    EXPECT_EQ(SimHex(EntryBytes(entries, 0, kTvEntry, 8, 12)), "07 00 00 00 00 AA CC BB DD EE F0 99");
    const BYTE codes[] = {7, 6, 9, 10, 8, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(entries[i * kTvEntry + 8], codes[i]) << i;

    // Back: 6 (from 04) goes as 00, the others as they came.
    WORD back = kUnknown;
    ASSERT_TRUE(bench.m_model.WriteDirTVDigital(&back, entries.data()));
    EXPECT_EQ(back, kTvDigitalState);
    // Six records of 8 bytes; the second now starts with 00 instead of 04.
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(kTvDigitalParameters, 48)),
              "10 AA BB CC DD EE F0 99 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00"
              " 02 00 00 00 00 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(Zk9Tables, TvTablesGoBackAsTheyCame) {
    Zk9TablesBench bench;
    SetAnalogTable(bench.m_sim);
    std::vector<BYTE> entries(160 * kTvEntry, 0);
    // Entries the read does not fill must go out as FF, or the states after the end would be
    // written as 00.
    for (int i = 0; i < 160; ++i) entries[i * kTvEntry + 3] = 0xFF;
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirTVAnalog(&address, entries.data()));
    entries[1 * kTvEntry + 3] = 0xFE;  // the directory marks the empty channel

    // Into the other areas: every byte of the three areas as read.
    bench.m_sim.SetArea(9, 0x2000);
    // The areas are spaced so that they do not overlap: 0x2100 + 640 ends at 0x2380, below 0x2400.
    bench.m_sim.SetArea(10, 0x2100);
    bench.m_sim.SetArea(16, 0x2400);
    WORD target = kUnknown;
    ASSERT_TRUE(bench.m_model.WriteDirTVAnalog(&target, entries.data()));
    EXPECT_EQ(target, 0x2000);
    EXPECT_EQ(bench.m_sim.TableWrites(), 1440) << "160 × 9 bytes";
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(0x2000, 4)), "05 FE 06 FF");
    // The skipped channel's 55 bytes do not come back: its entry was never filled, so zeros go
    // out.
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(0x2100, 12)), "11 22 33 44 00 00 00 00 A1 A2 A3 A4");
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(0x2400, 12)), "00 0A BC DE 00 00 00 00 01 02 03 04");
    EXPECT_TRUE(bench.m_sim.DCommands().size() == 1 && bench.m_sim.Keys().size() == 1) << "only the read's";
}

TEST(Zk9Tables, WriteGivenFFFFHandsBackTheStateAreaForTheNextRead) {
    Zk9TablesBench bench;
    std::vector<BYTE> entries(160 * kTvEntry, 0);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.WriteDirTVDigital(&address, entries.data()));
    EXPECT_EQ(address, kTvDigitalState);
    EXPECT_EQ(bench.m_sim.TableWrites(), 2080) << "160 × 13 bytes";
    const std::string before = bench.m_sim.Letters();
    ASSERT_TRUE(bench.m_model.ReadDirTVDigital(&address, entries.data()));
    EXPECT_EQ(bench.m_sim.Letters().substr(before.size(), 3), "d}}") << "the address is not asked again";
}

TEST(Zk9Tables, UnknownAreaFailsWithoutFurtherTraffic) {
    Zk9TablesBench bench;
    // Area 11 is the digital state area, the first one asked for.
    bench.m_sim.RemoveArea(11);
    std::vector<BYTE> entries(160 * kTvEntry, 0xEE);
    WORD address = kUnknown;
    // The call runs beside the test, which moves the clock itself to let the unanswered question
    // time out.
    Zk9TablesBench::Running<int> read([&] { return bench.m_model.ReadDirTVDigital(&address, entries.data()); });
    ASSERT_TRUE(bench.TakeWait(4001));
    bench.m_clock.Advance(4001);
    EXPECT_EQ(read.Get(), 0);
    EXPECT_EQ(address, kUnknown);
    // Neither the mode command nor the refresh key goes out when the address stays unknown.
    EXPECT_EQ(bench.m_sim.Letters(), "k");
}

TEST(Zk9Tables, TvWriteWithAnUnknownAreaWritesNothing) {
    Zk9TablesBench bench;
    // The frequency area is the last of the three asked for, so the failure comes after two good
    // answers.
    bench.m_sim.RemoveArea(16);
    std::vector<BYTE> entries(160 * kTvEntry, 0);
    WORD address = kUnknown;
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteDirTVAnalog(&address, entries.data()); }, &elapsed), 0);
    // One time-out, from the third question; the first two cost no time.
    EXPECT_EQ(elapsed, 4001u);
    EXPECT_EQ(bench.m_sim.Letters(), "kkk");
    EXPECT_EQ(bench.m_sim.TableWrites(), 0);
}

// ---- SAT tables -----------------------------------------------------------------------------------

TEST(Zk9Tables, SatDigitalRecordsUntilTheEndAndTheRestEmpty) {
    Zk9TablesBench bench;
    SimBytes records;
    for (int i = 0; i < 5; ++i) {
        const SimBytes record = Zk9Bytes("03 07 01 02 03 04 05 06 07 08 09 0A 0B 0C");
        records.insert(records.end(), record.begin(), record.end());
    }
    // 0 minus 1 wraps to FF in entry byte 0, and adding 1 on the way back restores 0.
    records[0] = 0;  // empty on the instrument
    // FF in byte 1 ends the table at index 5, though byte 0 holds an ordinary 09.
    const SimBytes end = Zk9Bytes("09 FF 01 02 03 04 05 06 07 08 09 0A 0B 0C");
    records.insert(records.end(), end.begin(), end.end());
    bench.m_sim.SetTableMemory(kSatDigital, records);

    std::vector<BYTE> entries(100 * kSatEntry, 0xEE);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirSATDigital(&address, entries.data()));
    EXPECT_EQ(address, kSatDigital);
    // Record bytes 09 0A are the 16-bit value and come out swapped in 12 and 13; bytes 2 and 3
    // keep EE.
    EXPECT_EQ(SimHex(EntryBytes(entries, 0, kSatEntry, 0, 16)), "FF 07 EE EE 04 03 02 01 06 05 07 08 0A 09 0B 0C");
    EXPECT_EQ(SimHex(EntryBytes(entries, 4, kSatEntry, 0, 16)), "02 07 EE EE 04 03 02 01 06 05 07 08 0A 09 0B 0C");
    EXPECT_EQ(SimHex(EntryBytes(entries, 5, kSatEntry, 0, 4)), "FF FF EE EE") << "the end entry is empty";
    EXPECT_EQ(SimHex(EntryBytes(entries, 99, kSatEntry, 0, 4)), "FF FF EE EE");
    EXPECT_EQ(bench.m_sim.Letters(), "kd}n");

    // Back: the empty entry goes as 0.
    bench.m_sim.SetArea(14, 0x3000);
    WORD target = kUnknown;
    ASSERT_TRUE(bench.m_model.WriteDirSATDigital(&target, entries.data()));
    EXPECT_EQ(bench.m_sim.TableWrites(), 1400);
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(0x3000, 28)),
              SimHex(SimBytes(records.begin(), records.begin() + 28)));
    // Record 5 began with 09; marking the entry empty made byte 0 go back as 00, while FF in byte
    // 1 still ends the table.
    EXPECT_EQ(bench.m_sim.TableMemory(0x3000 + 5 * 14, 2), (SimBytes{0x00, 0xFF}));
}

TEST(Zk9Tables, SatAnalogRecordsOfTwelveBytes) {
    Zk9TablesBench bench;
    // One full record, then 00 FF as the start of the next, which ends the table.
    bench.m_sim.SetTableMemory(kSatAnalog, Zk9Bytes("02 01 01 02 03 04 05 06 07 08 09 0A 00 FF"));
    std::vector<BYTE> entries(100 * kSatEntry, 0xEE);
    WORD address = kUnknown;
    ASSERT_TRUE(bench.m_model.ReadDirSATAnalog(&address, entries.data()));
    // Without the 16-bit value 09 and 0A stay in order, and entry bytes 14 and 15 are not touched.
    EXPECT_EQ(SimHex(EntryBytes(entries, 0, kSatEntry, 0, 16)), "01 01 EE EE 04 03 02 01 06 05 07 08 09 0A EE EE");
    EXPECT_EQ(SimHex(EntryBytes(entries, 1, kSatEntry, 0, 2)), "FF FF");

    WORD target = kUnknown;
    ASSERT_TRUE(bench.m_model.WriteDirSATAnalog(&target, entries.data()));
    EXPECT_EQ(bench.m_sim.TableWrites(), 1200);
    EXPECT_EQ(SimHex(bench.m_sim.TableMemory(kSatAnalog, 14)), "02 01 01 02 03 04 05 06 07 08 09 0A 00 FF");
}

TEST(Zk9Tables, FailedSatReadMarksEveryEntryEmpty) {
    Zk9TablesBench bench;
    std::vector<BYTE> entries(100 * kSatEntry, 0xEE);
    WORD address = kSatAnalog;
    // The mode and the key are acknowledged, while the read of 05 78 = 1400 bytes meets silence.
    // There is no 'k' step because the address is given.
    bench.m_sim.SetScript({CSimStep::Expect(Zk9Bytes("72 64 F4 00 00 00"), {{Zk9Bytes("13 11"), 0}}),
                           CSimStep::Expect(Zk9Bytes("72 7D 10 00 05 78"), {}),
                           CSimStep::Expect(Zk9Bytes("72 6E 0E 00 00 00"), {{Zk9Bytes("13 11"), 0}})});
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadDirSATAnalog(&address, entries.data()); }, &elapsed), 0);
    EXPECT_EQ(elapsed, 4700u) << "4000 + 1400 / 2";
    for (int i = 0; i < 100; ++i) ASSERT_EQ(SimHex(EntryBytes(entries, i, kSatEntry, 0, 3)), "FF FF EE") << i;
}

TEST(Zk9Tables, RefusedByteStopsTheWrite) {
    Zk9TablesBench bench;
    // 20 bytes are record 0 and the first 8 of record 1, so the refusal falls inside a record.
    bench.m_sim.RefuseWriteAfter(20);
    std::vector<BYTE> entries(100 * kSatEntry, 0);
    WORD address = kUnknown;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteDirSATAnalog(&address, entries.data()); }), 0);
    EXPECT_EQ(bench.m_sim.TableWrites(), 20);
    const std::string letters = bench.m_sim.Letters();
    EXPECT_EQ(letters.substr(letters.size() - 2), "jn") << "the key still follows";
    // The 20 accepted bytes and the refused one; nothing more is tried after it.
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 'j'), 21);
}

}  // namespace
