/*
 * Runs the four band directories against a fake instrument and fake channel records. A test builds
 * a folder below a root node, scripts the table to be read or the answer to a write, and then
 * compares records, capacities and recorded calls. The entry helpers build expected tables byte by
 * byte, with a tag in the last byte to tell channels apart. The fixture's application state must
 * point to the fake instrument, since the directories reach it through the current instrument.
 */
#include "plan/directory_bands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plan/app_state.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<BYTE>;

// Written out here instead of taken from the band descriptions, so a changed entry size there
// makes the tests fail.
constexpr int kTerEntry = 20;
constexpr int kSatEntry = 16;
constexpr short kKnownAddress = 0x1000;  // what the fake reports for an unknown table address

// Holds the tree, the fakes and the message-box script that the tests share. Folders made by
// MakeBand hang below m_root, and the records added to them hang below the folders.
class BandTest : public ::testing::Test {
protected:
    BandTest() {
        // The four type codes with which the bands create their records; readings and NewEmptyItem
        // then yield fakes whose entries can be inspected.
        for (int code : {7, 9, 10, 12}) CFakeChannelRecord::UseFor(code);
        m_app.m_pInstrument = &m_instrument;
        m_root.MakeDirectory("Instrument Files");
    }
    // Runs before the members are destroyed, so the application state never points to a fake
    // instrument that is already gone.
    ~BandTest() override { m_app.m_pInstrument = nullptr; }

    // A band folder as the document tree makes it: in the tree, with its property record.
    template <class Band, class Properties>
    Band* MakeBand(int positions, int capacity, const char* name = "Analog") {
        auto* band = new Band;
        band->SetText("second text");
        m_root.AddChild(name, band);
        auto* properties = new Properties;
        properties->SetPositions(static_cast<BYTE>(positions));
        properties->SetCapacity(static_cast<WORD>(capacity));
        // The same -1 is given to SetReadData as the address to expect; a successful or failed
        // read then replaces it with kKnownAddress.
        properties->SetDefaultValue(-1);
        // The directory owns the property record from here on, so tests use it without deleting
        // it.
        band->SetProperties(properties);
        return band;
    }

    // A record of the band with entries whose byte `tagByte` holds tag, tag + 1, ...
    CFakeChannelRecord* AddBandRecord(CDirectory& band, int typeCode, int fileNumber, int entries, BYTE tag,
                                      const char* text = "") {
        auto* record = new CFakeChannelRecord(typeCode);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(static_cast<BYTE>(fileNumber));
        propriety->SetText(text);
        record->SetPropriety(propriety);
        // The count is set first so that the entries filled below lie within it.
        record->SetCount(static_cast<WORD>(entries));
        const int size = record->GetRecordSize();
        for (int j = 0; j < entries; ++j) {
            Bytes entry(size, 0x00);
            // The last byte matches the tag position of TerEntry and SatEntry. The other bytes
            // stay 0, so a memory number other than 0 found later was stamped by the directory.
            entry[size - 1] = static_cast<BYTE>(tag + j);
            record->SetRecord(static_cast<WORD>(j), entry.data());
        }
        std::string name = "Record " + std::to_string(fileNumber);
        band.InsertChild(name.c_str(), record);
        return record;
    }

    // Null both for an empty position and for a record that is not a fake.
    static CFakeChannelRecord* At(CDirectory& band, int position) {
        return dynamic_cast<CFakeChannelRecord*>(band.GetAtPosition(position));
    }

    // Members are destroyed in reverse order: the tree goes first, while the application state and
    // the fakes still exist.
    CAppState m_app;
    CFakeInstrument m_instrument;
    CScriptedMessageBox m_boxes;
    CPlan_Memory m_root;
};

// A terrestrial table entry: memory number in byte 1, free marker in byte 3, a tag in byte 19.
Bytes TerEntry(BYTE memory, BYTE tag, BYTE freeByte = 0x00) {
    Bytes entry(kTerEntry, 0x00);
    entry[1] = memory;
    entry[3] = freeByte;
    entry[19] = tag;
    return entry;
}

// A satellite table entry: memory number in byte 0, free marker in byte 1, a tag in byte 15.
Bytes SatEntry(BYTE memory, BYTE tag, BYTE freeByte = 0x00) {
    Bytes entry(kSatEntry, 0x00);
    entry[0] = memory;
    entry[1] = freeByte;
    entry[15] = tag;
    return entry;
}

// A table of `capacity` entries of `size` bytes: the given entries first, free (0xFF) entries after.
Bytes Table(int capacity, int size, const std::vector<Bytes>& entries) {
    // The same filler as in a written table, so the helper serves both as scripted reading and as
    // expected result.
    Bytes table(static_cast<size_t>(capacity) * size, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), table.begin() + static_cast<std::ptrdiff_t>(i * size));
    return table;
}

// ---- Reading --------------------------------------------------------------------------------

TEST_F(BandTest, ReadingSplitsTheTableIntoOneRecordPerMemory) {
    // Four memories share eight entries. Memory 3 comes first and has two entries, memory 1 has
    // one, and the entry of memory 2 is marked free, so position 1 must stay empty.
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(4, 8);
    m_instrument.SetReadData("ReadDirTVAnalog", -1,
                             Table(8, kTerEntry, {TerEntry(3, 0xA0), TerEntry(3, 0xA1), TerEntry(1, 0xA2),
                                                  TerEntry(2, 0xA3, 0xFF)}));
    EXPECT_EQ(band->UploadAll(), 1);

    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("ReadDirTVAnalog"));
    ASSERT_EQ(band->GetCount(), 2);
    EXPECT_EQ(band->GetAt(0)->GetName(), "Memory 3");  // inserted in the order found
    EXPECT_EQ(band->GetAt(1)->GetName(), "Memory 1");
    // Counts the entries stored in records; the free one of memory 2 and the filler are left out.
    EXPECT_EQ(band->GetProperties()->GetCount(), 3);
    // The property record began with -1, so this shows that the address reported by the read was
    // stored.
    EXPECT_EQ(band->GetProperties()->GetDefaultValue(), kKnownAddress);

    CFakeChannelRecord* first = At(*band, 0);
    CFakeChannelRecord* third = At(*band, 2);
    ASSERT_TRUE(first && third);
    EXPECT_EQ(At(*band, 1), nullptr);
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_THAT(first->Entry(0), ElementsAreArray(TerEntry(1, 0xA2)));
    EXPECT_EQ(third->GetCount(), 2);
    EXPECT_THAT(third->Entry(0), ElementsAreArray(TerEntry(3, 0xA0)));
    EXPECT_THAT(third->Entry(1), ElementsAreArray(TerEntry(3, 0xA1)));

    CPropriety* propriety = third->GetPropriety();
    ASSERT_NE(propriety, nullptr);
    // The property record must be of the band's own class, not the plain CPropriety.
    EXPECT_STREQ(propriety->GetRuntimeClass()->m_lpszClassName, "CPropriety_TVAnalog");
    EXPECT_EQ(propriety->GetPositions(), 4);
    EXPECT_EQ(propriety->GetFileNumber(), 2);
    EXPECT_EQ(propriety->GetDefaultValue(), kKnownAddress);
    EXPECT_EQ(propriety->GetText(), "Memory 3");
    EXPECT_EQ(propriety->GetCount(), 2);
    // Capacity 8 less the 3 entries taken plus this record's own 2: 7. The record of memory 1 gets
    // 6.
    EXPECT_EQ(propriety->GetCapacity(), 8 - 3 + 2);
    EXPECT_EQ(third->GetCapacity(), 8 - 3 + 2);
    EXPECT_EQ(first->GetCapacity(), 8 - 3 + 1);
    EXPECT_EQ(third->m_strReferenceName, "Analog");
    EXPECT_EQ(third->m_strReferencePath, "second text");
    // Two entries went into this record, yet it was created and refreshed once.
    EXPECT_EQ(third->m_nRefreshCalls, 1);
}

// Stored memory number 0 is position 0 and is still called "Memory 1". The reference texts are
// given to terrestrial records alone, so the name stays empty although the folder has one.
TEST_F(BandTest, SatelliteMemoriesCountFromZeroAndGetNoReferenceTexts) {
    auto* band = MakeBand<CDirectory_SATDigital, CPropriety_Directory_SATDigital>(3, 4, "Digital");
    m_instrument.SetReadData("ReadDirSATDigital", -1, Table(4, kSatEntry, {SatEntry(0, 0xB0), SatEntry(2, 0xB1)}));
    EXPECT_EQ(band->UploadAll(), 1);
    ASSERT_NE(At(*band, 0), nullptr);
    ASSERT_NE(At(*band, 2), nullptr);
    EXPECT_EQ(At(*band, 0)->GetName(), "Memory 1");
    EXPECT_STREQ(At(*band, 2)->GetRuntimeClass()->m_lpszClassName, "CChannel_sat_digital");
    EXPECT_STREQ(At(*band, 2)->GetPropriety()->GetRuntimeClass()->m_lpszClassName, "CPropriety_SATDigital");
    EXPECT_THAT(At(*band, 2)->Entry(0), ElementsAreArray(SatEntry(2, 0xB1)));
    EXPECT_TRUE(At(*band, 2)->m_strReferenceName.IsEmpty());
}

// One table entry that a reading must skip, and the kind of band to try it on.
struct IgnoredCase {
    const char* name;
    bool terrestrial;
    Bytes entry;
};

// The folders have 3 positions, so the first numbers past the end are 4 for terrestrial bands,
// counted from 1, and 3 for satellite bands, counted from 0. Terrestrial number 0 falls before the
// first position. The marker 0xFE is the lowest value that means free.
TEST_F(BandTest, EntriesOutsideTheMemoriesOrFreeAreIgnored) {
    const IgnoredCase cases[] = {
        {"TerrestrialMemoryZero", true, TerEntry(0, 1)},
        {"TerrestrialMemoryPastThePositions", true, TerEntry(4, 1)},
        {"TerrestrialFreeMarkerFE", true, TerEntry(1, 1, 0xFE)},
        {"SatelliteMemoryPastThePositions", false, SatEntry(3, 1)},
        {"SatelliteFreeMarkerFE", false, SatEntry(0, 1, 0xFE)},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDirectory* band = nullptr;
        if (c.terrestrial)
            band = MakeBand<CDirectory_TVDigital, CPropriety_Directory_TVDigital>(3, 2, c.name);
        else
            band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(3, 2, c.name);
        m_instrument.SetReadData(c.terrestrial ? "ReadDirTVDigital" : "ReadDirSATAnalog", -1,
                                 Table(2, c.terrestrial ? kTerEntry : kSatEntry, {c.entry}));
        // A reading that finds no usable entry still succeeds; it just creates no record.
        EXPECT_EQ(band->UploadAll(), 1);
        EXPECT_EQ(band->GetCount(), 0);
        EXPECT_EQ(band->GetProperties()->GetCount(), 0);
    }
}

// The record held starts with 5 entries and the table brings 2. The same object must end with
// exactly those 2, none of the old ones left behind them.
TEST_F(BandTest, AMemoryAlreadyHeldIsRefilledFromItsFirstEntry) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(2, 6);
    CFakeChannelRecord* held = AddBandRecord(*band, 9, 0, 5, 0x10);
    m_instrument.SetReadData("ReadDirTVAnalog", -1, Table(6, kTerEntry, {TerEntry(1, 0xC0), TerEntry(1, 0xC1)}));
    EXPECT_EQ(band->UploadAll(), 1);
    EXPECT_EQ(band->GetCount(), 1);
    EXPECT_EQ(At(*band, 0), held);
    EXPECT_EQ(held->GetCount(), 2);
    EXPECT_THAT(held->Entry(1), ElementsAreArray(TerEntry(1, 0xC1)));
    EXPECT_EQ(held->GetPropriety()->GetCount(), 2);
}

// 30 of 160 entries are in use. After the reading the records get 160 - 30 + 10 = 140 and 160 - 30
// + 20 = 150; a rebuild gives one less, 139 and 149. Record and property record must agree.
TEST_F(BandTest, TheCapacityIsSharedAfterReadingAndAfterARebuild) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(2, 160);
    std::vector<Bytes> entries;
    for (int i = 0; i < 10; ++i) entries.push_back(TerEntry(1, static_cast<BYTE>(i)));
    for (int i = 0; i < 20; ++i) entries.push_back(TerEntry(2, static_cast<BYTE>(i)));
    m_instrument.SetReadData("ReadDirTVAnalog", -1, Table(160, kTerEntry, entries));
    ASSERT_EQ(band->UploadAll(), 1);
    EXPECT_EQ(At(*band, 0)->GetCapacity(), 140);
    EXPECT_EQ(At(*band, 1)->GetCapacity(), 150);

    EXPECT_EQ(band->RebuildPositions(), 1);
    EXPECT_EQ(At(*band, 0)->GetCapacity(), 139);
    EXPECT_EQ(At(*band, 1)->GetCapacity(), 149);
    EXPECT_EQ(At(*band, 1)->GetPropriety()->GetCapacity(), 149);
    EXPECT_EQ(At(*band, 1)->GetPropriety()->GetCount(), 20);
}

// 10 entries in a table of 4 give 4 - 10 + 5 - 1 = -2 for each record. Cast straight to a 16-bit
// WORD this would be 65534, so it has to be held at 0 first.
TEST_F(BandTest, MoreEntriesThanTheCapacityLeaveNoCapacityRatherThanAWrappedOne) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(2, 4);
    CFakeChannelRecord* first = AddBandRecord(*band, 9, 0, 5, 0);
    CFakeChannelRecord* second = AddBandRecord(*band, 9, 1, 5, 0);
    EXPECT_EQ(band->RebuildPositions(), 1);
    EXPECT_EQ(first->GetCapacity(), 0);
    EXPECT_EQ(second->GetPropriety()->GetCapacity(), 0);
}

// Position 2 becomes number 3 in byte 1 of both terrestrial entries, and position 1 stays 1 in
// byte 0 of the satellite entry. The entries were built with 0 in these bytes.
TEST_F(BandTest, ARebuildStampsEachEntryWithItsMemoryNumber) {
    auto* terrestrial = MakeBand<CDirectory_TVDigital, CPropriety_Directory_TVDigital>(3, 20, "Digital");
    CFakeChannelRecord* ter = AddBandRecord(*terrestrial, 10, 2, 2, 0);
    auto* satellite = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(3, 20, "Sat");
    CFakeChannelRecord* sat = AddBandRecord(*satellite, 12, 1, 1, 0);
    terrestrial->RebuildPositions();
    satellite->RebuildPositions();
    EXPECT_EQ(ter->Entry(0)[1], 3);
    EXPECT_EQ(ter->Entry(1)[1], 3);
    EXPECT_EQ(sat->Entry(0)[0], 1);
}

// The fake has a usable table ready but answers 0, so an empty folder shows that the data was not
// looked at. The address is kept all the same, and no message box appears.
TEST_F(BandTest, AFailedReadChangesNoRecordButKeepsTheAddress) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(2, 4);
    m_instrument.SetReadData("ReadDirTVAnalog", -1, Table(4, kTerEntry, {TerEntry(1, 0xA0)}));
    m_instrument.SetAnswer("ReadDirTVAnalog", 0);
    EXPECT_EQ(band->UploadAll(), 0);
    EXPECT_EQ(band->GetCount(), 0);
    EXPECT_EQ(band->GetProperties()->GetDefaultValue(), kKnownAddress);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// With no positions and no children the rebuild answers 0, which must end both directions before a
// call reaches the instrument.
TEST_F(BandTest, AFolderWithoutPositionsOrChildrenNeitherReadsNorWrites) {
    auto* band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(0, 4);
    EXPECT_EQ(band->UploadAll(), 0);
    EXPECT_EQ(band->DownloadAll(), 0);
    EXPECT_TRUE(m_instrument.Calls().empty());
}

// ---- Writing --------------------------------------------------------------------------------

TEST_F(BandTest, WritingASatelliteBandGathersTheEntriesAndFillsTheRestWithFF) {
    // Positions 0 and 2 are filled and position 1 is empty. The three entries must follow one
    // another without a gap in the table; the gap shows in the memory numbers and in the occupied
    // list.
    auto* band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(3, 6, "Sat");
    AddBandRecord(*band, 12, 0, 2, 0xD0);
    AddBandRecord(*band, 12, 2, 1, 0xE0);
    // The write call receives a bare pointer without a length, so the fake has to be told how many
    // bytes to record.
    m_instrument.SetWriteSize("WriteDirSATAnalog", 6 * kSatEntry);

    EXPECT_EQ(band->DownloadAll(), 1);
    ASSERT_THAT(m_instrument.CallNames(), ElementsAre("WriteSatAnalogTable", "WriteDirSATAnalog"));
    EXPECT_EQ(m_instrument.Calls()[0].file, 3);  // the number of entries written
    // One byte per position: 0 and 2 hold a record, 1 does not.
    EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAre(1, 0, 1));
    const Bytes expected = Table(6, kSatEntry, {SatEntry(0, 0xD0), SatEntry(0, 0xD1), SatEntry(2, 0xE0)});
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAreArray(expected));
    EXPECT_EQ(band->GetProperties()->GetDefaultValue(), kKnownAddress);
}

// The first failure is the write's answer: no channel goes over a satellite table that did not.
TEST_F(BandTest, AFailedSatelliteTableFailsTheWriteBeforeTheChannels) {
    auto* band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(3, 6, "Sat");
    AddBandRecord(*band, 12, 0, 2, 0xD0);
    // The table is sent before the channels, so its 0 must leave WriteDirSATAnalog out of the
    // recorded calls.
    m_instrument.SetAnswer("WriteSatAnalogTable", 0);

    EXPECT_EQ(band->DownloadAll(), 0);
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("WriteSatAnalogTable"));
}

TEST_F(BandTest, ABandWhoseReadFailedIsNotWrittenUntilAReadFillsIt) {
    auto* band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(3, 6, "Sat");
    AddBandRecord(*band, 12, 0, 2, 0xD0);
    // Stands for an earlier reading that failed; the record with its 2 entries would otherwise be
    // written.
    CDirectory::MarkReadFailed(band);
    EXPECT_EQ(band->DownloadAll(), 0);
    EXPECT_TRUE(m_instrument.Calls().empty());

    m_instrument.SetReadData("ReadDirSATAnalog", -1, Table(6, kSatEntry, {SatEntry(0, 0xD0)}));
    // The successful reading clears the mark, which is why the same DownloadAll now answers 1.
    EXPECT_EQ(band->UploadAll(), 1);
    m_instrument.SetWriteSize("WriteDirSATAnalog", 6 * kSatEntry);
    EXPECT_EQ(band->DownloadAll(), 1);
}

// The marked record's entry is neither counted nor written. The one left moves up to the start of
// the table but keeps memory number 1, since the number comes from the position and not from the
// place in the table.
TEST_F(BandTest, AnEraseMarkedRecordIsNotWritten) {
    auto* band = MakeBand<CDirectory_SATDigital, CPropriety_Directory_SATDigital>(2, 3, "Sat");
    AddBandRecord(*band, 7, 0, 1, 0xD0)->MarkForErase();
    AddBandRecord(*band, 7, 1, 1, 0xE0);
    m_instrument.SetWriteSize("WriteDirSATDigital", 3 * kSatEntry);
    EXPECT_EQ(band->DownloadAll(), 1);
    ASSERT_THAT(m_instrument.CallNames(), ElementsAre("WriteSatDigitalTable", "WriteDirSATDigital"));
    EXPECT_EQ(m_instrument.Calls()[0].file, 1);
    Bytes expected = Table(3, kSatEntry, {SatEntry(1, 0xE0)});
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAreArray(expected));
}

// Position 1 is written as memory 2. The fake answers 0, which must be passed on as the result,
// while the bytes it was handed can still be compared. A single call shows that no separate table
// is sent.
TEST_F(BandTest, WritingATerrestrialBandStampsMemoriesFromOneAndHasNoTableWriter) {
    auto* band = MakeBand<CDirectory_TVDigital, CPropriety_Directory_TVDigital>(2, 3, "Digital");
    AddBandRecord(*band, 10, 1, 1, 0xA0);
    m_instrument.SetWriteSize("WriteDirTVDigital", 3 * kTerEntry);
    m_instrument.SetAnswer("WriteDirTVDigital", 0);
    EXPECT_EQ(band->DownloadAll(), 0);
    ASSERT_THAT(m_instrument.CallNames(), ElementsAre("WriteDirTVDigital"));
    Bytes expected = Table(3, kTerEntry, {TerEntry(2, 0xA0)});
    EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAreArray(expected));
}

// The two records hold 4 entries and the table takes 3: the first record goes in whole, the second
// with its first entry, and its second entry is left out.
TEST_F(BandTest, WritingTakesNoMoreEntriesThanTheTableHolds) {
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(2, 3);
    AddBandRecord(*band, 9, 0, 2, 0xA0);
    AddBandRecord(*band, 9, 1, 2, 0xB0);
    m_instrument.SetWriteSize("WriteDirTVAnalog", 3 * kTerEntry);
    EXPECT_EQ(band->DownloadAll(), 1);
    Bytes expected = Table(3, kTerEntry, {TerEntry(1, 0xA0), TerEntry(1, 0xA1), TerEntry(2, 0xB0)});
    EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAreArray(expected));
}

// ---- Names, kinds ---------------------------------------------------------------------------

TEST_F(BandTest, TerrestrialRecordsAreNamedAfterTheirMemory) {
    // File number 4 gives "Memory 5". The record has no entries, so the rebuild has nothing to
    // stamp and the test is about names alone.
    auto* band = MakeBand<CDirectory_TVAnalog, CPropriety_Directory_TVAnalog>(6, 20);
    CFakeChannelRecord* record = AddBandRecord(*band, 9, 4, 0, 0);
    band->RebuildPositions();
    EXPECT_EQ(band->MakeUniqueName(record), 1);
    EXPECT_EQ(record->GetName(), "Memory 5");
    EXPECT_EQ(record->GetPropriety()->GetName(), "Memory 5");
    EXPECT_EQ(record->GetPropriety()->GetText(), "Memory 5");
    CPlan_Memory* found = nullptr;
    // The record was inserted as "Record 4"; finding it by path shows that the tree goes by the
    // new name.
    EXPECT_TRUE(m_root.FindByPath("Instrument Files\\Analog\\Memory 5", found));
    EXPECT_EQ(found, record);
}

// The record to be named is not in the folder yet, as when one is about to be loaded, so the test
// keeps ownership of it. Another record already carries "Memory 5", and the name must still be
// taken over without a suffix.
TEST_F(BandTest, SatelliteRecordsTakeTheirPropertyTextEvenWhenAnotherHasIt) {
    auto* band = MakeBand<CDirectory_SATAnalog, CPropriety_Directory_SATAnalog>(6, 20, "Sat");
    CFakeChannelRecord* other = AddBandRecord(*band, 12, 0, 0, 0);
    other->SetName("Memory 5");
    band->RebuildPositions();
    std::unique_ptr<CFakeChannelRecord> loaded(new CFakeChannelRecord(12));
    auto* propriety = new CPropriety;
    propriety->SetText("Memory 5");
    loaded->SetPropriety(propriety);
    EXPECT_EQ(band->MakeUniqueName(loaded.get()), 1);
    EXPECT_EQ(loaded->GetName(), "Memory 5");
    EXPECT_EQ(propriety->GetName(), "Memory 5");
}

// What a band is expected to accept, in rising order of type code, and the class of its empty
// record.
struct KindCase {
    const char* band;
    std::vector<int> accepted;
    const char* emptyClass;
};

// The directories stand alone, without tree or property record, because accepting types and
// creating empty records depend on the band's description alone.
TEST_F(BandTest, EachBandTakesItsOwnRecordKinds) {
    CDirectory_TVAnalog tvAnalog;
    CDirectory_TVDigital tvDigital;
    CDirectory_SATAnalog satAnalog;
    CDirectory_SATDigital satDigital;
    const std::pair<CDirectory*, KindCase> cases[] = {
        {&tvAnalog, {"TVAnalog", {1, 9}, "CChannel_ter_analog"}},
        {&tvDigital, {"TVDigital", {2, 10}, "CChannel_ter_digital"}},
        {&satAnalog, {"SATAnalog", {12}, "CChannel_sat_analog"}},
        {&satDigital, {"SATDigital", {7}, "CChannel_sat_digital"}},
    };
    for (const auto& [band, c] : cases) {
        SCOPED_TRACE(c.band);
        std::vector<int> accepted;
        // Starting at 0 matters for the satellite bands, whose second accepted type is an unused 0
        // that must not match. The model code 37 has no influence on the answer.
        for (int type = 0; type <= 41; ++type)
            if (band->AcceptsType(type, 37)) accepted.push_back(type);
        EXPECT_EQ(accepted, c.accepted);
        // NewEmptyItem hands the record to its caller, so the test must delete it.
        std::unique_ptr<CProgram> empty(band->NewEmptyItem());
        ASSERT_TRUE(empty);
        EXPECT_STREQ(empty->GetRuntimeClass()->m_lpszClassName, c.emptyClass);
    }
}

}  // namespace
