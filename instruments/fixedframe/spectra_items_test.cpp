// Spectra, the Rpl list and the autoscan items against the simulated instrument on the automatic
// clock: the folders read in ascending order with the list's order kept, the names, the line's
// category and record, the bounds of a spectrum read, the autoscan limits by model, the Rpl
// list's failure, and the erases.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/propriety.h"

namespace {

using namespace fftest;

// The names come back in folder order, so comparing the result with a fixed list also checks the
// order in which the records were filed.
std::vector<std::string> Names(CPlan_Memory* folder) {
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < folder->GetCount(); ++i) names.push_back(folder->GetAt(i)->GetName().GetString());
    return names;
}

// The item numbers of the item reads the instrument took, in order.
std::string ReadItems(CSimFixedFrame& sim) {
    // Bytes 2 and 3 of a '|' frame are the item's category and number. Each pair is followed by a
    // space, the last one too, so expected strings end in a space: "09 01 09 02 " is item 1, then
    // item 2 of category 9.
    std::string items;
    for (const SimBytes& frame : FramesOf(sim, '|')) items += SimHex({frame[2], frame[3]}) + " ";
    return items;
}

// What a spectrum folder depends on by model: the category asked for, the bytes an item must hold,
// and whether the records are of the ZV32Y class.
struct SpectraItemsSpectrumCase {
    int model;
    BYTE category;
    size_t length;
    bool zv32y;
};

// GoogleTest finds this overload by the argument's type and shows the model in a failure instead
// of the raw bytes of the struct.
void PrintTo(const SpectraItemsSpectrumCase& c, std::ostream* os) { *os << "model " << c.model; }

class SpectrumItemsTest : public ::testing::TestWithParam<SpectraItemsSpectrumCase> {};

// Follows a folder from the directory to its records. The two items differ in name length: "SPEC3"
// must end at its zero, while "ABCDEFGH" fills all eight name bytes and has no zero among them to
// stop at.
TEST_P(SpectrumItemsTest, ReadInAscendingOrderUnderTheirOwnNames) {
    const SpectraItemsSpectrumCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    // Item 3 is put before item 1 so that the directory's order differs from the ascending one.
    bench.Sim().Items().Put({c.category, 3}, FfSpectrumImage(c.category, 3, "SPEC3", c.length));
    bench.Sim().Items().Put({c.category, 1}, FfSpectrumImage(c.category, 1, "ABCDEFGH", c.length));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    // A precondition: were the list already ascending, the order checks below would pass without
    // any sorting.
    ASSERT_EQ(SimHex(bench.X7().m_spectrumList.vec()), "03 01");
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddSpectrumDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadSpectrumItems(read->info); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    const std::string category = SimHex({c.category});
    // One read per item, lowest number first; for model 28 this is "09 01 09 03 ".
    EXPECT_EQ(ReadItems(bench.Sim()), category + " 01 " + category + " 03 ");
    EXPECT_EQ(Names(read->info.m_pNode), (std::vector<std::string>{"ABCDEFGH", "SPEC3"}));
    // The reader walks the numbers in ascending order, but the instrument's own list must
    // afterwards stand as the directory gave it.
    EXPECT_EQ(SimHex(bench.X7().m_spectrumList.vec()), "03 01");
    for (INT_PTR i = 0; i < read->info.m_pNode->GetCount(); ++i) {
        CPlan_Memory* record = read->info.m_pNode->GetAt(i);
        // Together the two casts require exactly one of the two record classes, so a record that
        // could pass as both would fail here.
        EXPECT_EQ(dynamic_cast<CChannel_Spettro_ZV32Y*>(record) != nullptr, c.zv32y);
        EXPECT_EQ(dynamic_cast<CChannel_Spettro*>(record) != nullptr, !c.zv32y);
        auto* spectrum = dynamic_cast<CSpectrumRecord*>(record);
        ASSERT_NE(spectrum, nullptr);
        EXPECT_EQ(spectrum->GetPropriety()->GetPositions(), c.zv32y ? 10 : 99);
    }
    // Index 1 is item 3 after sorting. Items count from 0 and their texts from 1, hence "Spectrum
    // 4".
    EXPECT_EQ(dynamic_cast<CSpectrumRecord*>(read->info.m_pNode->GetAt(1))->GetPropriety()->GetText(), "Spectrum 4");
}

const SpectraItemsSpectrumCase kSpectrumCases[] = {
    {.model = 18, .category = 8, .length = kFfSpectrumLength, .zv32y = false},
    {.model = 22, .category = 8, .length = kFfSpectrumLength, .zv32y = false},
    {.model = 28, .category = 9, .length = kFfSpectrumLengthZv32y, .zv32y = true},
    {.model = 51, .category = 9, .length = kFfSpectrumLengthZv32y, .zv32y = true},
};
// The suffix becomes part of the test's name, so it has to be unique and made of letters and
// digits; a model listed twice would clash.
INSTANTIATE_TEST_SUITE_P(Models, SpectrumItemsTest, ::testing::ValuesIn(kSpectrumCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// The item is 10 bytes longer than the length asked for, which is allowed: the surplus is left
// uncopied. The destination has one extra byte of 0xEE to catch a copy that runs too far.
TEST(ReadSpectrum, CopiesTheLengthAskedForAndTheNameUpToItsZero) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    const SimBytes image = FfSpectrumImage(9, 2, "AB", kFfSpectrumLengthZv32y + 10);
    bench.Sim().Items().Put({9, 2}, image);
    std::vector<BYTE> block(kFfSpectrumLengthZv32y + 1, 0xEE);
    CString name = "old";

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadSpectrum(name, 2, block.data(), kFfSpectrumLengthZv32y); }), TRUE);

    EXPECT_EQ(name, "AB");
    EXPECT_EQ(SimHex(SimBytes(block.begin(), block.end() - 1)),
              SimHex(SimBytes(image.begin(), image.begin() + kFfSpectrumLengthZv32y)));
    EXPECT_EQ(block.back(), 0xEE) << "nothing past the length asked for";
    // A block left held would be taken by the standard plan readers as their own item, because
    // they use a held image without checking which item it is.
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 0);
}

// One byte too few is the nearest failing case. The length is compared before the copy starts, so
// the destination keeps its 0xEE bytes, while the name is emptied first and does not keep "old".
TEST(ReadSpectrum, AnItemShorterThanTheLengthFailsTheRead) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.Sim().Items().Put({9, 2}, FfSpectrumImage(9, 2, "SHORT", kFfSpectrumLengthZv32y - 1));
    std::vector<BYTE> block(kFfSpectrumLengthZv32y, 0xEE);
    CString name = "old";

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadSpectrum(name, 2, block.data(), kFfSpectrumLengthZv32y); }), FALSE);

    EXPECT_EQ(name, "");
    EXPECT_EQ(block, std::vector<BYTE>(kFfSpectrumLengthZv32y, 0xEE));
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 0);
}

// Item 2 holds 100 bytes, too few for a spectrum. The loop returns at the first failure, so item 1
// stays filed and item 4 is not asked for.
TEST(SpectrumItems, AShortSpectrumEndsTheFolderWithTheMessage) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.Sim().Items().Put({9, 1}, FfSpectrumImage(9, 1, "GOOD", kFfSpectrumLengthZv32y));
    bench.Sim().Items().Put({9, 2}, FfSpectrumImage(9, 2, "SHORT", 100));
    bench.Sim().Items().Put({9, 4}, FfSpectrumImage(9, 4, "LATER", kFfSpectrumLengthZv32y));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddSpectrumDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadSpectrumItems(read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    EXPECT_EQ(Names(read->info.m_pNode), std::vector<std::string>{"GOOD"});
    EXPECT_EQ(ReadItems(bench.Sim()), "09 01 09 02 ");
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
    // The early return must leave the list whole, including the numbers that were not reached.
    EXPECT_EQ(SimHex(bench.X7().m_spectrumList.vec()), "01 02 04");
}

// Both strings are in reading order with a space after each entry, matching how the test joins
// them.
struct SpectraItemsAutoscanCase {
    int model;
    const char* itemsRead;
    const char* names;
};

void PrintTo(const SpectraItemsAutoscanCase& c, std::ostream* os) { *os << "model " << c.model; }

class AutoscanItemsTest : public ::testing::TestWithParam<SpectraItemsAutoscanCase> {};

// Item 12 lies between the limits 10 and 70, so it is skipped on models 28 and 47 and read on
// model 34. It stands before item 5 in the directory, which makes the sorting visible as well.
TEST_P(AutoscanItemsTest, ItemsBelowTheModelsLimitBecomeCustomPlans) {
    const SpectraItemsAutoscanCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    bench.Sim().Items().Put({11, 2}, FfPlanImage(11, 2, "SCAN2", 1, {SimBytes{1}, SimBytes{2}}));
    bench.Sim().Items().Put({11, 12}, FfPlanImage(11, 12, "SCAN12", 0, {SimBytes{1}}));
    bench.Sim().Items().Put({11, 5}, FfPlanImage(11, 5, "SCAN5", 0, {SimBytes{1}}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    ASSERT_EQ(SimHex(bench.X7().m_autoscanList.vec()), "02 0C 05");
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddAutoscanListDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadAutoscanItems(read->info); }), TRUE);

    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_EQ(ReadItems(bench.Sim()), c.itemsRead);
    std::string names;
    for (const std::string& name : Names(read->info.m_pNode)) names += name + " ";
    EXPECT_EQ(names, c.names);
    for (INT_PTR i = 0; i < read->info.m_pNode->GetCount(); ++i) {
        auto* record = dynamic_cast<CChannel_Custom_ZV32Y*>(read->info.m_pNode->GetAt(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetCategory(), 11);
        // SCAN2 is read first and its image alone was built with 1, so a flag carried over to the
        // next item would show here.
        EXPECT_EQ(record->GetReadOnly(), record->GetName() == "SCAN2" ? 1 : 0);
        // The two references are crossed: the name is taken from the node's path and the path from
        // the node's text.
        EXPECT_EQ(record->GetReferenceName(), read->info.m_strPath);
        EXPECT_EQ(record->GetReferencePath(), "Instrument Files\\Ch.Plan");
    }
    // The first record is item 2, whose image was built with two channels; its text counts from 1,
    // giving "Autoscan 3".
    EXPECT_EQ(dynamic_cast<CProgram*>(read->info.m_pNode->GetAt(0))->GetCount(), 2);
    EXPECT_EQ(dynamic_cast<CProgram*>(read->info.m_pNode->GetAt(0))->GetPropriety()->GetText(), "Autoscan 3");
    EXPECT_EQ(SimHex(bench.X7().m_autoscanList.vec()), "02 0C 05");
}

const SpectraItemsAutoscanCase kSpectraItemsAutoscanCases[] = {
    {.model = 28, .itemsRead = "0B 02 0B 05 ", .names = "SCAN2 SCAN5 "},
    {.model = 47, .itemsRead = "0B 02 0B 05 ", .names = "SCAN2 SCAN5 "},
    {.model = 34, .itemsRead = "0B 02 0B 05 0B 0C ", .names = "SCAN2 SCAN5 SCAN12 "},
};
INSTANTIATE_TEST_SUITE_P(Models, AutoscanItemsTest, ::testing::ValuesIn(kSpectraItemsAutoscanCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// The line is checked before the folder or the instrument is touched, so not a single frame goes
// out.
TEST(AutoscanItems, TheOtherLinesHaveNone) {
    FfBench bench(Link::Usb, AutomaticModel(22));
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddAutoscanListDirectory);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadAutoscanItems(read->info); }), FALSE);
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
}

TEST(AutoscanItems, AFailedItemStaysInTheFolderEmpty) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    bench.Sim().Items().Put({11, 1}, FfPlanImage(11, 1, "SCAN1", 0, {SimBytes{1}}));
    bench.Sim().Items().Put({11, 4}, FfPlanImage(11, 4, "SCAN4", 0, {SimBytes{1}}));
    ASSERT_EQ(bench.Run([&] { return bench.X7().ReadDirectory(); }), 1);
    // Emptied after the directory was read, so item 1 is still listed but its read fails.
    bench.Sim().Items().Put({11, 1}, {});
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddAutoscanListDirectory);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadAutoscanItems(read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    // A failed read has no name to offer, so the record is filed under its numbered text: item 1
    // gives "Autoscan 2". Item 4 is not reached.
    EXPECT_EQ(Names(read->info.m_pNode), std::vector<std::string>{"Autoscan 2"});
    EXPECT_EQ(dynamic_cast<CCustomPlanRecord*>(read->info.m_pNode->GetAt(0))->GetCategory(), 11);
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
}

TEST(RplItems, TheFamilyReadsNoRplListAndSaysSo) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::unique_ptr<CFolderRead> read = NewFolder(bench.X7(), &CInstrument::AddRplDirectory);
    // Filled by hand, as no directory is read here; otherwise the check that the failure empties
    // the pairs would prove nothing.
    bench.X7().m_directoryPairs.Add(11);
    bench.X7().m_directoryPairs.Add(0);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadRplItems(read->info); }), FALSE);

    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    // The record is filed after a successful upload, so unlike a failed autoscan item it leaves
    // nothing in the folder.
    EXPECT_EQ(read->info.m_pNode->GetCount(), 0);
    EXPECT_EQ(bench.X7().m_directoryPairs.GetSize(), 0);
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
}

// One erase call: rpl chooses between the two methods, and file is the number passed in, which the
// Rpl erase ignores.
struct SpectraItemsEraseCase {
    const char* name;
    int model;
    bool rpl;
    BYTE file;
    const char* erase;  // the erase frame's category and number
};

void PrintTo(const SpectraItemsEraseCase& c, std::ostream* os) { *os << c.name; }

class EraseItemsTest : public ::testing::TestWithParam<SpectraItemsEraseCase> {};

TEST_P(EraseItemsTest, TheItemGoesAndTheDirectoryIsReadAgain) {
    const SpectraItemsEraseCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    // Number 3 exists in both spectrum categories, so the erase frame alone tells which one the
    // line chose.
    bench.Sim().Items().Put({8, 3}, FfSpectrumImage(8, 3, "S", kFfSpectrumLength));
    bench.Sim().Items().Put({9, 3}, FfSpectrumImage(9, 3, "S", kFfSpectrumLengthZv32y));
    bench.Sim().Items().Put({11, 0}, Hex("0B 00 00 00"));

    EXPECT_EQ(bench.Run([&] { return c.rpl ? bench.X7().EraseRplItem(c.file, "ignored") : bench.X7().EraseSpectrumItem(c.file); }),
              1);

    const std::vector<SimBytes> erases = FramesOf(bench.Sim(), '}');
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(SimHex({erases[0][2], erases[0][3]}), c.erase);
    // The test reads no directory itself, so this one request belongs to the erase.
    EXPECT_EQ(Count(bench.Sim(), '{'), 1u);
    EXPECT_EQ(bench.Sim().Keys().size(), 1u) << "the refresh key";
}

const SpectraItemsEraseCase kSpectraItemsEraseCases[] = {
    {.name = "SpectrumOfTheRoot", .model = 18, .rpl = false, .file = 3, .erase = "08 03"},
    {.name = "SpectrumOfTheZv32yLine", .model = 28, .rpl = false, .file = 3, .erase = "09 03"},
    {.name = "RplListWhateverItsArguments", .model = 18, .rpl = true, .file = 7, .erase = "0B 00"},
};
INSTANTIATE_TEST_SUITE_P(Items, EraseItemsTest, ::testing::ValuesIn(kSpectraItemsEraseCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
