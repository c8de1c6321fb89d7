// The satellite band folders of the earlier instruments with the real satellite plans: reading
// splits the band's table into one plan per memory, writing gathers it back, and a plan's
// upload reads its folder again.
#include <gmock/gmock.h>

#include "channels/broadcast/sat_memory_test_support.h"
#include "plan/directory_bands.h"
#include "plan/propriety_directory.h"
#include "testing/archive_bytes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int kSatEntry = 16;

// A decoded satellite entry as the band tables hold it: memory (plan) in byte 0, programme in
// byte 1 (0xFE or more: a free entry), IF kHz in 4-7 and LO MHz in 8-9 little-endian, then the
// LNB polarisation and the carried byte 9; bytes 12 and 13 the kind's own.
ImageBytes SatEntry(BYTE memory, BYTE program, DWORD ifKhz, BYTE byte12 = 0, BYTE byte13 = 0) {
    ImageBytes e(kSatEntry, 0);
    e[0] = memory;
    e[1] = program;
    StoreLE32(&e[4], ifKhz);
    StoreLE16(&e[8], 9750);
    e[10] = 2;
    e[11] = static_cast<BYTE>(0xC0 + program);
    e[12] = byte12;
    e[13] = byte13;
    return e;
}

ImageBytes SatTable(int capacity, const std::vector<ImageBytes>& entries) {
    ImageBytes table(static_cast<size_t>(capacity) * kSatEntry, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), table.begin() + static_cast<std::ptrdiff_t>(i * kSatEntry));
    return table;
}

class SatBandTest : public SatPlanTest {
protected:
    SatBandTest() { root.MakeDirectory("Instrument Files"); }

    // Reads the table into the band and writes it back; the table written is the one read.
    template <class Band, class Properties, class Plan>
    void ExpectTheTableBack(const char* read, const char* writeTable, const char* write) {
        auto* band = AddBandFolder<Band, Properties>(root, "Sat", 3, 6);
        const ImageBytes table = SatTable(6, {SatEntry(0, 0, 1000000, 0x6B, 0x6C), SatEntry(0, 1, 1234567, 0x2A, 0x0F),
                                              SatEntry(2, 0, 1450000, 0x01, 0x02)});
        instrument.SetReadData(read, -1, table);
        EXPECT_EQ(band->UploadAll(), 1);
        auto* first = dynamic_cast<Plan*>(band->GetAtPosition(0));
        auto* third = dynamic_cast<Plan*>(band->GetAtPosition(2));
        ASSERT_TRUE(first && third);
        EXPECT_EQ(band->GetAtPosition(1), nullptr);
        EXPECT_EQ(first->GetCount(), 2);
        EXPECT_EQ(third->GetCount(), 1);
        // The image holds IF and LO big-endian; analog: video 0x2A, sound pair 0x0F; digital: symbol
        // rate 0x0F2A, standard and byte 13 0.
        if constexpr (std::is_same_v<Plan, CChannel_sat_analog>)
            EXPECT_THAT(RecordAt(*first, 1, kSatAnalogRecord),
                        ElementsAre(0x00, 0x01, 0x00, 0x12, 0xD6, 0x87, 0x26, 0x16, 0x02, 0xC1, 0x2A, 0x0F));
        else
            EXPECT_THAT(RecordAt(*first, 1, kSatDigitalRecord),
                        ElementsAre(0x00, 0x01, 0x00, 0x12, 0xD6, 0x87, 0x26, 0x16, 0x02, 0xC1, 0x0F, 0x2A, 0x00, 0x00));
        CString cell;
        third->GetCellText(0, 0, cell);
        EXPECT_EQ(cell, "Memory 03");

        instrument.SetWriteSize(write, 6 * kSatEntry);
        EXPECT_EQ(band->DownloadAll(), 1);
        ASSERT_THAT(instrument.CallNames(), ElementsAre(read, writeTable, write));
        EXPECT_EQ(instrument.Calls()[1].file, 3) << "the entries written";
        EXPECT_THAT(instrument.Calls()[1].bytes, ElementsAre(1, 0, 1));
        EXPECT_EQ(ToHex(instrument.Calls()[2].bytes), ToHex(table));

        // A plan reads its folder again.
        instrument.ClearCalls();
        EXPECT_EQ(first->UploadFromInstrument(), 1);
        EXPECT_THAT(instrument.CallNames(), ElementsAre(read));
    }

    CPlan_Memory root;
};

TEST_F(SatBandTest, AnAnalogBandReadAndWrittenGivesBackItsTable) {
    ExpectTheTableBack<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog, CChannel_sat_analog>(
        "ReadDirSATAnalog", "WriteSatAnalogTable", "WriteDirSATAnalog");
}

TEST_F(SatBandTest, ADigitalBandReadAndWrittenGivesBackItsTable) {
    ExpectTheTableBack<CDirectory_SATDigital, CPropriety_Directory_SATDigital, CChannel_sat_digital>(
        "ReadDirSATDigital", "WriteSatDigitalTable", "WriteDirSATDigital");
}

TEST_F(SatBandTest, ARisingMemoryNumberStampsEveryProgrammeOnceInItsOrder) {
    auto* band = AddBandFolder<CDirectory_SATDigital, CPropriety_Directory_SATDigital>(root, "Sat", 3, 20);
    auto* plan = new CChannel_sat_digital;
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(2);
    plan->SetPropriety(propriety);
    band->InsertChild("Memory 3", plan);
    const std::vector<ImageBytes> entries = {SatEntry(0, 0, 1000000), SatEntry(0, 1, 1100000), SatEntry(0, 2, 1200000)};
    for (size_t j = 0; j < entries.size(); ++j) {
        plan->SetCount(static_cast<WORD>(j + 1));
        plan->SetRecord(static_cast<WORD>(j), entries[j].data());
    }
    EXPECT_EQ(band->RebuildPositions(), 1);
    EXPECT_THAT(SatKeysOf(*plan, 4), ElementsAre("2.0", "2.1", "2.2", "free"));
    for (WORD j = 0; j < 3; ++j) EXPECT_EQ(LoadBE32(&RecordAt(*plan, j, kSatDigitalRecord)[2]), 1000000u + j * 100000u);
}

}  // namespace
