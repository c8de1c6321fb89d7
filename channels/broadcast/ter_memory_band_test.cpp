// The terrestrial band folders of the earlier instruments with the real memory plans: reading
// splits the band's table into one plan per memory, writing gathers it back.
#include <gmock/gmock.h>

#include "channels/broadcast/memory_image_test_support.h"
#include "plan/channel_types.h"
#include "plan/directory_bands.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Bytes in one decoded entry, so a band table is capacity times 20 bytes long. The plans' own
// images use shorter records: 14 bytes for analog, 12 for digital.
constexpr int kEntry = 20;
constexpr size_t kTerMemoryBandAnalogRecord = 14;

// A decoded terrestrial entry as the band tables hold it: memory (plan) in byte 1, program in
// byte 2, channel in byte 3 (0xFE or more: a free entry), kHz little-endian in 4-7, a tag in the
// carried byte 8 and the colour in byte 16.
ImageBytes TerEntry(BYTE memory, BYTE program, BYTE channel, DWORD khz, BYTE tag = 0) {
    ImageBytes entry(kEntry, 0);
    entry[1] = memory;
    entry[2] = program;
    entry[3] = channel;
    StoreLE32(entry.data() + 4, khz);
    entry[8] = tag;
    entry[16] = 1;
    return entry;
}

// Lays the entries out from the start of the table and leaves the rest 0xFF. An unused place then
// has 0xFF in its channel byte, which marks it as free. There must be no more entries than the
// capacity, because the copy does not check the end of the table.
ImageBytes Table(int capacity, const std::vector<ImageBytes>& entries) {
    ImageBytes table(static_cast<size_t>(capacity) * kEntry, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), table.begin() + static_cast<std::ptrdiff_t>(i * kEntry));
    return table;
}

class TerBandTest : public MemoryImageTest {
protected:
    // A band whose second text leads to the channel tables.
    template <class Band, class Properties>
    Band* MakeBand(int positions, int capacity, const char* name) {
        auto* band = AddBandFolder<Band, Properties>(root, name, positions, capacity);
        band->SetText(kTablePath);
        return band;
    }

    // A plan of the band at a memory, holding the entries.
    template <class Plan>
    Plan* AddMemory(CDirectory& band, int fileNumber, const std::vector<ImageBytes>& entries) {
        // The file number counts from 0 and the name from 1: file number 2 makes "Memory 3", and
        // its programmes carry memory 3 in byte 1 once the band has stamped them.
        auto* plan = new Plan(160);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(static_cast<BYTE>(fileNumber));
        plan->SetPropriety(propriety);
        band.InsertChild(("Memory " + std::to_string(fileNumber + 1)).c_str(), plan);
        // The count grows by one before each SetRecord, so the index being written is always the
        // last one inside the count.
        for (size_t j = 0; j < entries.size(); ++j) {
            plan->SetCount(static_cast<WORD>(j + 1));
            plan->SetRecord(static_cast<WORD>(j), entries[j].data());
        }
        return plan;
    }

    // The buffer starts at zero, so the result is defined even when GetRecord fails; the failure
    // is then reported with its index.
    static ImageBytes EntryOf(CProgram& plan, WORD n) {
        ImageBytes entry(kEntry, 0);
        EXPECT_EQ(plan.GetRecord(n, entry.data()), 1) << n;
        return entry;
    }
};

// The table holds two entries for memory 3, one for memory 1 and one free entry for memory 2. The
// memories come in no sorted order, and the free entry must not make a plan.
TEST_F(TerBandTest, ReadingSplitsTheTableIntoOnePlanPerMemory) {
    AddTable(*AddTableFolder(), NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}));
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(4, 8, "Analog");
    const ImageBytes first = TerEntry(3, 0, 1, 479250, 0xA0);
    const ImageBytes second = TerEntry(3, 1, 2, 487250, 0xA1);
    const ImageBytes other = TerEntry(1, 0, 0, 471250, 0xA2);
    instrument.SetReadData("ReadDirTVAnalog", -1, Table(8, {first, second, other, TerEntry(2, 0, 0xFF, 0)}));
    EXPECT_EQ(band->UploadAll(), 1);

    // The count is of plans present, not of positions: the band has four positions, and only 0 and
    // 2 are filled.
    ASSERT_EQ(band->GetCount(), 2);
    auto* third = dynamic_cast<CChannel_ter_analog*>(band->GetAtPosition(2));
    auto* one = dynamic_cast<CChannel_ter_analog*>(band->GetAtPosition(0));
    ASSERT_TRUE(third && one);
    EXPECT_EQ(band->GetAtPosition(1), nullptr);
    EXPECT_EQ(third->GetName(), "Memory 3");
    ASSERT_EQ(third->GetCount(), 2);
    EXPECT_THAT(EntryOf(*third, 0), ElementsAreArray(first));
    EXPECT_THAT(EntryOf(*third, 1), ElementsAreArray(second));
    // The image keeps the frequency big-endian, while the entry has it little-endian: 479250 kHz
    // is 0x00075012, stored as 00 07 50 12 in bytes 4-7. The tag 0xA0 stays in byte 8, and the
    // colour moves from byte 16 of the entry to byte 12 of the record.
    EXPECT_THAT(RecordAt(*third, 0, kTerMemoryBandAnalogRecord),
                ElementsAre(0x00, 0x03, 0x00, 0x01, 0x00, 0x07, 0x50, 0x12, 0xA0, 0x00, 0x00, 0x00, 0x01, 0x00));
    // The place after the last programme must be all 0xFF, so the image shows a free record there.
    EXPECT_THAT(RecordAt(*third, 2, kTerMemoryBandAnalogRecord), ElementsAreArray(ImageBytes(kTerMemoryBandAnalogRecord, 0xFF)));
    EXPECT_EQ(one->GetCount(), 1);
    EXPECT_THAT(EntryOf(*one, 0), ElementsAreArray(other));

    // The memories name their channels from the folder's channel tables.
    EXPECT_EQ(third->GetReferenceName(), "Analog");
    EXPECT_EQ(third->GetReferencePath(), kTablePath);
    CString name;
    // Row 1 is the second programme, whose channel 2 counts from 0 in the CCIR table and so names
    // its third channel, E23.
    third->GetCellText(1, 2, name);
    EXPECT_EQ(name, "E23");
    third->GetCellText(1, 0, name);
    EXPECT_EQ(name, "Memory 03");

    // The band shares its table; a plan's own capacity stays that of its image.
    EXPECT_STREQ(third->GetPropriety()->GetRuntimeClass()->m_lpszClassName, "CPropriety_TVAnalog");
    // The capacity in the properties is what this memory could grow to: 8 places in the table,
    // less the 3 in use, plus the 2 that are its own, which gives 7.
    EXPECT_EQ(third->GetPropriety()->GetCapacity(), 8 - 3 + 2);
    EXPECT_EQ(third->GetPropriety()->GetCount(), 2);
    EXPECT_EQ(third->GetCapacity(), 160);
}

// Reading again must refill the plan already at the position, not replace it, so the pointer held
// before the upload is still the band's child. The programme beyond the new count must also
// disappear from the image.
TEST_F(TerBandTest, AMemoryOfThreeProgrammesReReadWithTwoHoldsThoseTwo) {
    auto* band = MakeBand<CDirectory_TVDigital, CPropriety_Directory_TVDigital>(2, 6, "Digital");
    auto* held = AddMemory<CChannel_ter_digital>(
        *band, 0, {TerEntry(1, 0, 1, 474000), TerEntry(1, 1, 2, 482000), TerEntry(1, 2, 3, 490000)});
    ASSERT_EQ(held->GetCount(), 3);
    const ImageBytes a = TerEntry(1, 0, 4, 498000, 0x0C);
    const ImageBytes b = TerEntry(1, 1, 5, 506000, 0x0D);
    instrument.SetReadData("ReadDirTVDigital", -1, Table(6, {a, b}));
    EXPECT_EQ(band->UploadAll(), 1);
    EXPECT_EQ(band->GetAtPosition(0), held);
    ASSERT_EQ(held->GetCount(), 2);
    EXPECT_EQ(EntryOf(*held, 0)[3], 4);
    EXPECT_EQ(EntryOf(*held, 1)[3], 5);
    // Digital records take 12 bytes, so the third starts at byte 24 and its memory number is byte
    // 25.
    EXPECT_EQ(held->GetImage()[2 * 12 + 1], 0xFF) << "the third programme is gone from the image";
    EXPECT_EQ(held->GetPropriety()->GetCount(), 2);
}

// The entries start with memory 0, and file number 2 makes the stamp 3. Both the decoded entry and
// the image must take it: byte 1 for the first 12-byte record, byte 13 for the second. The channel
// stays as it was.
TEST_F(TerBandTest, ARebuildStampsEachProgrammeWithItsMemoryNumber) {
    auto* band = MakeBand<CDirectory_TVDigital, CPropriety_Directory_TVDigital>(3, 20, "Digital");
    auto* plan = AddMemory<CChannel_ter_digital>(*band, 2, {TerEntry(0, 0, 1, 474000), TerEntry(0, 1, 2, 482000)});
    EXPECT_EQ(band->RebuildPositions(), 1);
    ASSERT_EQ(plan->GetCount(), 2);
    EXPECT_EQ(EntryOf(*plan, 0)[1], 3);
    EXPECT_EQ(EntryOf(*plan, 1)[1], 3);
    EXPECT_EQ(plan->GetImage()[1], 3);
    EXPECT_EQ(plan->GetImage()[12 + 1], 3);
    EXPECT_EQ(EntryOf(*plan, 1)[3], 2);
}

// The stamp rises from 1 to 3 here. Each programme has its own tag in byte 8, so one handled twice
// or passed over would show up as a repeated or missing tag.
TEST_F(TerBandTest, ARisingMemoryNumberStampsEveryProgrammeOnceInItsOrder) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(3, 20, "Analog");
    auto* plan = AddMemory<CChannel_ter_analog>(
        *band, 2, {TerEntry(1, 0, 1, 471250, 0xA0), TerEntry(1, 1, 2, 479250, 0xA1), TerEntry(1, 2, 3, 487250, 0xA2)});
    EXPECT_EQ(band->RebuildPositions(), 1);
    ASSERT_EQ(plan->GetCount(), 3);
    for (WORD j = 0; j < 3; ++j) {
        const ImageBytes record = RecordAt(*plan, j, kTerMemoryBandAnalogRecord);
        EXPECT_EQ(record[1], 3) << j;
        EXPECT_EQ(record[2], j) << "programmes in their order";
        EXPECT_EQ(record[8], 0xA0 + j) << "each programme once";
    }
    // The record after the third is still free, so stamping has not added a copy at the end.
    EXPECT_EQ(RecordAt(*plan, 3, kTerMemoryBandAnalogRecord)[1], 0xFF);
}

TEST_F(TerBandTest, AnAutoscanResultInABandKeepsItsProgrammes) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(3, 20, "Analog");
    auto* scan = new CChannel_Autoscan_analog(160);
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(1);
    scan->SetPropriety(propriety);
    // 2240 bytes are 160 records of 14 bytes, the size of the whole analog image. The count and
    // the image are set before DecodeImage, which works from them.
    const ImageBytes image = ImageOf(2240, {AnalogRecord(0, 5, 0, 1, 471250), AnalogRecord(0, 5, 1, 2, 479250)});
    scan->SetCount(2);
    scan->SetImage(image.data());
    scan->DecodeImage();
    band->InsertChild("Memory 2", scan);
    EXPECT_EQ(band->RebuildPositions(), 1);
    EXPECT_EQ(band->GetAtPosition(1), scan);
    EXPECT_EQ(scan->GetCount(), 2);
    // With file number 1 a memory plan would be stamped 2. Comparing the full image shows that the
    // rebuild leaves every byte of the scan result alone.
    EXPECT_THAT(scan->GetImage(), ElementsAreArray(image)) << "a result is never rewritten";
}

// Memories 1 and 3 hold three programmes for a table of four places, so the last 20 bytes go out
// as 0xFF. Memory 2 is marked for erase and is simply left out of the table: the only call is the
// one write, with no erase call of its own.
TEST_F(TerBandTest, WritingGathersTheProgrammesStampedFromOne) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(3, 4, "Analog");
    const ImageBytes a = TerEntry(1, 0, 1, 479250, 0xA0);
    const ImageBytes b = TerEntry(1, 1, 2, 487250, 0xA1);
    const ImageBytes c = TerEntry(3, 0, 0, 471250, 0xB0);
    AddMemory<CChannel_ter_analog>(*band, 0, {a, b});
    AddMemory<CChannel_ter_analog>(*band, 2, {c});
    AddMemory<CChannel_ter_analog>(*band, 1, {TerEntry(2, 0, 0, 100000)})->MarkForErase();
    instrument.SetWriteSize("WriteDirTVAnalog", 4 * kEntry);
    EXPECT_EQ(band->DownloadAll(), 1);
    ASSERT_THAT(instrument.CallNames(), ElementsAre("WriteDirTVAnalog"));
    EXPECT_THAT(instrument.Calls()[0].bytes, ElementsAreArray(Table(4, {a, b, c})));
}

TEST_F(TerBandTest, TheBandsMakeAndTakeTheTerrestrialPlans) {
    CDirectory_TVAnalog analog;
    CDirectory_TVDigital digital;
    // NewEmptyItem hands over a plan that belongs to no band yet, so the test has to delete it.
    std::unique_ptr<CProgram> a(analog.NewEmptyItem());
    std::unique_ptr<CProgram> d(digital.NewEmptyItem());
    ASSERT_TRUE(a && d);
    EXPECT_STREQ(a->GetRuntimeClass()->m_lpszClassName, "CChannel_ter_analog");
    EXPECT_STREQ(d->GetRuntimeClass()->m_lpszClassName, "CChannel_ter_digital");
    EXPECT_NE(dynamic_cast<CBandReference*>(a.get()), nullptr);
    // Type 1 is the analog autoscan result, as the end of this test shows, so the analog band
    // takes scan results besides its own plans.
    for (int type : {1, 9}) EXPECT_EQ(analog.AcceptsType(type, 10), 1);
    for (int type : {2, 10}) EXPECT_EQ(digital.AcceptsType(type, 10), 1);
    std::unique_ptr<CProgram> scan(CreateChannelRecord(1));
    ASSERT_TRUE(scan);
    EXPECT_STREQ(scan->GetRuntimeClass()->m_lpszClassName, "CChannel_Autoscan_analog");
    EXPECT_EQ(scan->GetTypeCode(), 1);
}

}  // namespace
