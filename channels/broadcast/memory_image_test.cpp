// The image engine through the terrestrial plans: the place of a key, placing, inserting,
// moving and removing records, sorting, the record count, duplicates, and the download and
// upload paths against the fake instrument.
#include <gmock/gmock.h>

#include <string>

#include "channels/broadcast/memory_image_test_support.h"
#include "plan/directory_bands.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// 160 records of 14 bytes make the analog image, 160 of 12 bytes the digital one, so a change of
// capacity or record size has to change these totals with it.
constexpr size_t kMemoryImageAnalogImage = 2240;
constexpr size_t kMemoryImageDigitalImage = 1920;
constexpr size_t kMemoryImageAnalogRecord = 14;

// The plan here is the byte as the image stores it, one higher than the plan index that
// PlaceImageRecord takes: plan index 1 ends up as plan 2.
struct Key {
    BYTE plan, program;
};

// An analog image whose records hold the keys in the order given; each record's frequency is
// 100 MHz + its place (so that none counts as another's duplicate).
ImageBytes KeysImage(const std::vector<Key>& keys) {
    std::vector<ImageBytes> records;
    for (size_t i = 0; i < keys.size(); ++i)
        records.push_back(AnalogRecord(0, keys[i].plan, keys[i].program, 0, static_cast<DWORD>(100000 + i * 1000)));
    return ImageOf(kMemoryImageAnalogImage, records);
}

// SetImage gets a bare pointer with no length, so the caller must pass an image of the full 2240
// bytes. The count is given separately and may differ from the number of records written.
// DecodeImage then brings the plan's entries in line with the image bytes.
std::unique_ptr<CChannel_ter_analog> AnalogPlan(const ImageBytes& image, WORD count) {
    auto plan = std::make_unique<CChannel_ter_analog>(160);
    plan->SetCount(count);
    plan->SetImage(image.data());
    plan->DecodeImage();
    return plan;
}

// Only bytes 1 and 2 of a record are read, and 0xFF in the plan byte alone makes it "free".
// RecordAt does no range check, so the number of records asked for must not exceed 160.
std::vector<std::string> KeysOf(const CMemoryImagePlan& plan, int records) {
    std::vector<std::string> keys;
    for (int n = 0; n < records; ++n) {
        const ImageBytes r = RecordAt(plan, n, kMemoryImageAnalogRecord);
        keys.push_back(r[1] == 0xFF ? "free" : std::to_string(r[1]) + "." + std::to_string(r[2]));
    }
    return keys;
}

// ---- The place of a key ------------------------------------------------------------------------

struct SlotCase {
    // The expected kind is 1 for a key that is in the image, 3 for a new key that goes before a
    // record in use, and 2 for one that goes after the last. With no record or just one, a new key
    // gives 2 on either side, so 1.0 against a lone 5.0 is expected at place 0 with kind 2, not 3.
    const char* name;
    std::vector<Key> image;
    Key key;
    int record, kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SlotCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class FindImageSlotTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(FindImageSlotTest, GivesThePlaceAndKindOfAKey) {
    const SlotCase& c = GetParam();
    auto plan = AnalogPlan(KeysImage(c.image), static_cast<WORD>(c.image.size()));
    const ImageSlot slot = plan->FindImageSlot(c.key.plan, c.key.program);
    EXPECT_EQ(slot.record, c.record);
    EXPECT_EQ(slot.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FindImageSlotTest,
    ::testing::Values(SlotCase{"EmptyImageAppendsAtZero", {}, {1, 0}, 0, 2},
                      SlotCase{"LowerPlanThanTheOnlyRecord", {{5, 0}}, {1, 0}, 0, 2},
                      SlotCase{"HigherPlanThanTheOnlyRecord", {{5, 0}}, {7, 0}, 1, 2},
                      SlotCase{"LowerPlanThanAll", {{2, 0}, {2, 1}, {3, 0}}, {1, 0}, 0, 3},
                      SlotCase{"TheFirstRecordsKey", {{2, 0}, {2, 1}, {3, 0}}, {2, 0}, 0, 1},
                      SlotCase{"TheSecondRecordsKey", {{2, 0}, {2, 1}, {3, 0}}, {2, 1}, 1, 1},
                      SlotCase{"ProgramAboveAllOfItsPlan", {{2, 0}, {2, 1}, {3, 0}}, {2, 5}, 2, 3},
                      SlotCase{"ProgramAboveAllOfTheLastPlan", {{2, 0}, {2, 1}, {3, 0}}, {3, 5}, 3, 2},
                      SlotCase{"ProgramBetweenTwo", {{2, 0}, {2, 2}, {3, 0}}, {2, 1}, 1, 3},
                      SlotCase{"ProgramBelowTheFirstOfTwo", {{2, 3}, {2, 5}}, {2, 1}, 0, 3},
                      SlotCase{"ProgramBelowTheOnlyRecord", {{2, 3}}, {2, 1}, 0, 2}));

TEST(FindImageSlot, AFullImageHasNoPlaceForANewKeyAndIsNotReadPastItsEnd) {
    std::vector<Key> keys;
    for (int q = 0; q < 160; ++q) keys.push_back({1, static_cast<BYTE>(q)});
    const ImageBytes image = KeysImage(keys);
    auto plan = AnalogPlan(image, 160);
    // Both keys sort after the last record, 1.159: one by its plan, the other by its program. The
    // answer is 160, one past the last valid index, so a caller has to compare the place with the
    // capacity before writing there.
    for (Key key : {Key{2, 0}, Key{1, 200}}) {
        const ImageSlot slot = plan->FindImageSlot(key.plan, key.program);
        EXPECT_EQ(slot.record, 160);
        EXPECT_EQ(slot.kind, ImageSlot::kAppend);
    }
    EXPECT_EQ(plan->FindImageSlot(1, 159).record, 159);
    // A search must leave the image as it was, byte for byte.
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(image));
}

// ---- Placing records -----------------------------------------------------------------------------

class PlaceTest : public MemoryImageTest {
protected:
    // Plans 1 (programs 0 and 1), 2 (program 0) and 3 (program 0); the records' carried bytes
    // 0xA0 + their place, their colour byte 2.
    void SetUp() override {
        // The four records differ in their carried bytes and lie 8 MHz apart, from 200 to 224 MHz,
        // so a test can tell which record a byte came from after a move.
        std::vector<ImageBytes> records;
        const Key keys[] = {{1, 0}, {1, 1}, {2, 0}, {3, 0}};
        for (BYTE i = 0; i < 4; ++i)
            records.push_back(AnalogRecord(0, keys[i].plan, keys[i].program, i, 200000u + i * 8000u, 0x21, 2,
                                           static_cast<BYTE>(0xA0 + i)));
        image = ImageOf(kMemoryImageAnalogImage, records);
        plan = AnalogPlan(image, 4);
    }

    // This copy stays unchanged after SetUp. Tests compare the plan with it, or build a second
    // plan from it to get at the original records.
    ImageBytes image;
    std::unique_ptr<CChannel_ter_analog> plan;
};

TEST_F(PlaceTest, AddingANewKeyInsertsItInOrderWithTheSelectedRowsCarriedBytes) {
    // kAddTarget plus a row means "add, with that row selected"; a plain row number means "edit
    // that row". The values after it are table, plan index, program, channel, MHz and the two
    // sounds.
    EXPECT_EQ(plan->PlaceImageRecord(kAddTarget + 1, 0, 1, 4, 9, 522.8, 3, 2), 1);
    EXPECT_EQ(plan->GetCount(), 5);
    EXPECT_THAT(KeysOf(*plan, 6), ElementsAre("1.0", "1.1", "2.0", "2.4", "3.0", "free"));
    // Plan index 1 is stored as plan 2; 522.8 MHz rounds to 522800 kHz; sounds 3 and 2 as 0x23;
    // bytes 8-10, colour and byte 13 from row 1.
    EXPECT_THAT(RecordAt(*plan, 3, kMemoryImageAnalogRecord),
                ElementsAre(0x00, 0x02, 0x04, 0x09, 0x00, 0x07, 0xFA, 0x30, 0xA1, 0xA1, 0xA1, 0x23, 0x02, 0xA1));
    // The old record 3 must arrive at place 4 with all 14 bytes intact, so it is compared with the
    // same record of a fresh plan.
    EXPECT_THAT(RecordAt(*plan, 4, kMemoryImageAnalogRecord), ElementsAreArray(RecordAt(*AnalogPlan(image, 4), 3, kMemoryImageAnalogRecord)));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PlaceTest, AddingAKeyThatExistsIsRefusedWithAMessage) {
    // Plan index 1 with program 0 is the key 2.0, which row 2 holds while row 0 is selected. That
    // difference brings up the message.
    EXPECT_EQ(plan->PlaceImageRecord(kAddTarget + 0, 0, 1, 0, 9, 500.0, 0, 0), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The programm already exist!");
    // The low four bits of a message box type hold its button set; the icon and other flags lie
    // above them and are masked off here.
    EXPECT_EQ(boxes.Boxes()[0].type & 0x0F, static_cast<UINT>(MB_OK));
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(image));
    EXPECT_EQ(plan->GetCount(), 4);

    // The selected row's own key changes nothing, silently.
    boxes.Clear();
    EXPECT_EQ(plan->PlaceImageRecord(kAddTarget + 2, 0, 1, 0, 9, 500.0, 0, 0), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(image));
}

TEST_F(PlaceTest, EditingWithTheSameKeyOverwritesTheRowInPlace) {
    // 210.5 MHz is 210500 kHz, or 0x00033644, stored high byte first. The first sound goes into
    // the low half of byte 11 and the second into the high half, so 4 and 1 give 0x14. Bytes 8 to
    // 10, 12 and 13 keep the row's old values.
    EXPECT_EQ(plan->PlaceImageRecord(1, 1, 0, 1, 7, 210.5, 4, 1), 1);
    EXPECT_THAT(RecordAt(*plan, 1, kMemoryImageAnalogRecord),
                ElementsAre(0x01, 0x01, 0x01, 0x07, 0x00, 0x03, 0x36, 0x44, 0xA1, 0xA1, 0xA1, 0x14, 0x02, 0xA1));
    EXPECT_EQ(plan->GetCount(), 4);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PlaceTest, CancellingTheReplaceQuestionChangesNoByte) {
    boxes.Answer(IDCANCEL);
    // Plan index 2 with program 0 is 3.0, the key of row 3, so the edit of row 0 would overwrite
    // another record and has to ask first.
    EXPECT_EQ(plan->PlaceImageRecord(0, 0, 2, 0, 9, 500.0, 0, 0), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The Programm selected already exist!!\nAre you sure you want to replace it?");
    EXPECT_EQ(boxes.Boxes()[0].type & 0x0F, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(image));
    EXPECT_EQ(plan->GetCount(), 4);
}

TEST_F(PlaceTest, ReplacingAnotherKeyMergesTheTwoRecords) {
    boxes.Answer(IDOK);
    // Row 0 (1.0) takes the key 3.0 of row 3.
    EXPECT_EQ(plan->PlaceImageRecord(0, 0, 2, 0, 9, 500.0, 0, 0), 1);
    // Two records become one, so the count falls from 4 to 3. Row 0 leaves its place, and the
    // merged record moves from place 3 to place 2.
    EXPECT_EQ(plan->GetCount(), 3);
    EXPECT_THAT(KeysOf(*plan, 4), ElementsAre("1.1", "2.0", "3.0", "free"));
    EXPECT_EQ(RecordAt(*plan, 2, kMemoryImageAnalogRecord)[3], 9);     // the new values
    EXPECT_EQ(RecordAt(*plan, 2, kMemoryImageAnalogRecord)[8], 0xA0);  // carried from row 0
}

struct MoveCase {
    const char* name;
    int row;
    Key key;  // plan byte, program byte
    std::vector<std::string> keys;
    // The place is counted after the old row has been taken out. Moving row 0 to 2.5 finds place 3
    // among the four records, but the removal shifts it down to 2. A backward move has no such
    // shift: row 3 going to 1.5 lands at 2 directly.
    int movedTo;
};

TEST_F(PlaceTest, EditingToANewKeyMovesTheRecord) {
    const MoveCase cases[] = {
        {"ForwardBeforeTheNextPlan", 0, {2, 5}, {"1.1", "2.0", "2.5", "3.0", "free"}, 2},
        {"BackwardWithinAnEarlierPlan", 3, {1, 5}, {"1.0", "1.1", "1.5", "2.0", "free"}, 2},
        {"ToTheEnd", 0, {5, 0}, {"1.1", "2.0", "3.0", "5.0", "free"}, 3},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh plan, since the move before it has already reordered the
        // records.
        plan = AnalogPlan(image, 4);
        EXPECT_EQ(plan->PlaceImageRecord(c.row, 0, c.key.plan - 1, c.key.program, 9, 500.0, 0, 0), 1);
        EXPECT_EQ(plan->GetCount(), 4);
        EXPECT_THAT(KeysOf(*plan, 5), ElementsAreArray(c.keys));
        // Byte 8 is carried along with the record, so 0xA0 plus the old row proves that this very
        // record was moved and not rebuilt from another.
        EXPECT_EQ(RecordAt(*plan, c.movedTo, kMemoryImageAnalogRecord)[8], 0xA0 + c.row);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PlaceTest, DeletingARowShiftsTheOthersAndFreesTheLastPlace) {
    EXPECT_EQ(plan->DeleteRecord(1), 1);
    EXPECT_EQ(plan->GetCount(), 3);
    EXPECT_THAT(KeysOf(*plan, 4), ElementsAre("1.0", "2.0", "3.0", "free"));
    EXPECT_THAT(RecordAt(*plan, 3, kMemoryImageAnalogRecord), ElementsAreArray(ImageBytes(kMemoryImageAnalogRecord, 0xFF)));
    // With three records left, row 3 is past the count. The call is refused and the count stays,
    // even though the place exists in the image.
    EXPECT_EQ(plan->DeleteRecord(3), 0);
    EXPECT_EQ(plan->GetCount(), 3);
}

TEST(ImagePlan, AFullImageFreesRecord159WhenOneIsRemovedAndTakesNoMore) {
    std::vector<Key> keys;
    for (int q = 0; q < 160; ++q) keys.push_back({1, static_cast<BYTE>(q)});
    auto plan = AnalogPlan(KeysImage(keys), 160);
    CScriptedMessageBox boxes;
    // The key 2.0 is new but there is no place for it. The refusal comes without a message, unlike
    // that of an existing key, which the check of the boxes at the end confirms.
    EXPECT_EQ(plan->PlaceImageRecord(kAddTarget + 0, 0, 1, 0, 9, 500.0, 0, 0), 0);
    EXPECT_EQ(plan->GetCount(), 160);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->InsertRecord(3), 0);

    EXPECT_EQ(plan->DeleteRecord(0), 1);
    EXPECT_EQ(plan->GetCount(), 159);
    EXPECT_THAT(KeysOf(*plan, 160).back(), "free");
    // Removing 1.0 moves 159 records down by one, so 1.159 goes from place 159 to 158 and the last
    // place becomes free.
    EXPECT_EQ(KeysOf(*plan, 160)[158], "1.159");
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---- Sorting and the record count ---------------------------------------------------------------

TEST(ImagePlan, SortingKeepsEveryRecordInUseOnceAndPutsKeysOutsideItsRangeLast) {
    // A plan-0 record and a program above 159 among sorted ones; two records of one key.
    const ImageBytes image = KeysImage({{3, 0}, {0, 0}, {1, 200}, {1, 4}, {3, 0}});
    auto plan = AnalogPlan(image, 5);
    plan->SortImage();
    // Plan 0 and program 200 are outside the range that is sorted. Those two records must not be
    // lost: they follow the sorted ones, here in the order they had in the image.
    EXPECT_THAT(KeysOf(*plan, 6), ElementsAre("1.4", "3.0", "3.0", "0.0", "1.200", "free"));
    // Equal keys keep their order (their frequencies tell them apart).
    EXPECT_EQ(RecordAt(*plan, 1, kMemoryImageAnalogRecord)[6], RecordAt(*AnalogPlan(image, 5), 0, kMemoryImageAnalogRecord)[6]);
    // Byte 6 is enough to tell the equal keys apart: 100000 kHz is 0x000186A0 and 104000 kHz is
    // 0x00019640, so the first has 0x86 there and the second 0x96.
    EXPECT_EQ(RecordAt(*plan, 2, kMemoryImageAnalogRecord)[6], RecordAt(*AnalogPlan(image, 5), 4, kMemoryImageAnalogRecord)[6]);
    EXPECT_EQ(plan->GetCount(), 5);
    // The image is held in one variable so that both iterators below come from the same object.
    const auto sorted = plan->GetImage();
    EXPECT_TRUE(std::all_of(sorted.begin() + 5 * kMemoryImageAnalogRecord, sorted.end(), [](BYTE b) { return b == 0xFF; }));
}

TEST(ImagePlan, SetRecordWritesItsOwnImageRecordAndSorts) {
    auto plan = AnalogPlan(KeysImage({{1, 0}, {1, 1}, {1, 2}}), 3);
    // A decoded entry takes 20 bytes, not the 14 of an image record. Both have the program in byte
    // 2 and the frequency from byte 4, but the entry stores it low byte first and the image high
    // byte first.
    ImageBytes entry(20, 0);
    ASSERT_EQ(plan->GetRecord(0, entry.data()), 1);
    entry[2] = 5;                       // program 0 becomes 5
    StoreLE32(entry.data() + 4, 777000);
    EXPECT_EQ(plan->SetRecord(0, entry.data()), 1);
    EXPECT_THAT(KeysOf(*plan, 4), ElementsAre("1.1", "1.2", "1.5", "free"));
    // 777000 kHz is 0x000BDB28. The edited record started at place 0 and sorts to place 2, so an
    // index held from before SetRecord may name another record afterwards.
    EXPECT_THAT(RecordAt(*plan, 2, kMemoryImageAnalogRecord), ElementsAre(0, 1, 5, 0, 0x00, 0x0B, 0xDB, 0x28, 0, 0, 0, 0, 1, 0));
    ImageBytes decoded(20, 0);
    // The decoded entries have to follow the same reordering as the image, so entry 2 must give
    // the new frequency.
    plan->GetRecord(2, decoded.data());
    EXPECT_EQ(LoadLE32(decoded.data() + 4), 777000u);

    // Index 3 equals the count and is refused for writing and reading alike, as is a null entry.
    EXPECT_EQ(plan->SetRecord(3, entry.data()), 0);
    EXPECT_EQ(plan->SetRecord(0, nullptr), 0);
    EXPECT_EQ(plan->GetRecord(3, decoded.data()), 0);
}

TEST(ImagePlan, LoweringTheCountFreesTheRecordsFromIt) {
    auto plan = AnalogPlan(KeysImage({{1, 0}, {1, 1}, {1, 2}}), 3);
    plan->SetCount(1);
    EXPECT_THAT(KeysOf(*plan, 3), ElementsAre("1.0", "free", "free"));
    // A count above the capacity is cut to 160 rather than refused.
    plan->SetCount(500);
    EXPECT_EQ(plan->GetCount(), 160);
    EXPECT_EQ(plan->GetCapacity(), 160);
}

TEST(ImagePlan, ANewPlanIsEmptyAndFree) {
    CChannel_ter_analog analog;
    CChannel_ter_digital digital;
    EXPECT_EQ(analog.GetCount(), 0);
    EXPECT_THAT(analog.GetImage(), ElementsAreArray(ImageBytes(kMemoryImageAnalogImage, 0xFF)));
    EXPECT_THAT(digital.GetImage(), ElementsAreArray(ImageBytes(kMemoryImageDigitalImage, 0xFF)));
    EXPECT_EQ(analog.FindImageSlot(1, 0).record, 0);
}

TEST(ImagePlan, DuplicatesAreTheFirstPairOfOnePlanWithTheSameProgramOrFrequency) {
    auto plan = AnalogPlan(ImageOf(kMemoryImageAnalogImage, {AnalogRecord(0, 1, 0, 0, 100000), AnalogRecord(0, 2, 0, 0, 100000),
                                                  AnalogRecord(0, 2, 1, 0, 300000), AnalogRecord(0, 2, 2, 0, 100000)}),
                           4);
    WORD i = 0, j = 0;
    EXPECT_TRUE(plan->FindDuplicatePrograms(i, j));
    // The pair is numbered from 1, while IsSameProgram takes indexes from 0: records 1 and 3, both
    // of plan 2 at 100000 kHz, are reported as 2 and 4. Record 0 has that frequency too but
    // belongs to plan 1.
    EXPECT_EQ(i, 2);
    EXPECT_EQ(j, 4);
    EXPECT_FALSE(plan->IsSameProgram(0, 1));  // same frequency, other plan
    EXPECT_FALSE(plan->IsSameProgram(1, 2));
    // This drops record 3, the second half of the pair, so no duplicate is left among the records
    // in use.
    plan->SetCount(3);
    EXPECT_FALSE(plan->FindDuplicatePrograms(i, j));
}

// ---- Download and upload -------------------------------------------------------------------------

class ImageTransferTest : public MemoryImageTest {
protected:
    // The kind 0 is stored as the file number of the property record, and the instrument calls
    // carry it as their file.
    CChannel_ter_analog* Analog(const ImageBytes& image, WORD count) {
        return AddPlan<CChannel_ter_analog>("TV Analog Plan", 0, image, count);
    }
    static ImageBytes ThreePrograms() {
        return ImageOf(kMemoryImageAnalogImage, {AnalogRecord(0, 3, 0, 4, 471250, 0x10, 1, 0x5A),
                                      AnalogRecord(0, 3, 1, 5, 479250), AnalogRecord(0, 7, 0, 6, 487250)});
    }
};

TEST_F(ImageTransferTest, TheDownloadSendsEveryImageByteThenWritesTheKind) {
    const ImageBytes image = ThreePrograms();
    CChannel_ter_analog* plan = Analog(image, 3);
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
    // One call for each of the 2240 image bytes, with the byte's position as its value, and one
    // for the header at the end.
    ASSERT_EQ(instrument.Calls().size(), 2241u);
    EXPECT_EQ(instrument.CountCalls("SetPositionState"), 2240);
    // The positions sampled are the first two bytes and the last of record 0, the first of record
    // 1 and the last of the image.
    for (int p : {0, 1, 13, 14, 2239}) {
        const auto& call = instrument.Calls()[p];
        EXPECT_EQ(call.file, 0);
        EXPECT_EQ(call.value, p);
        EXPECT_THAT(call.bytes, ElementsAre(image[p]));
    }
    EXPECT_THAT(instrument.OutgoingImage(0), ElementsAreArray(image));
    const auto& header = instrument.Calls().back();
    EXPECT_EQ(header.op, "WriteMemPlanHeader");
    EXPECT_EQ(header.file, 0);
    EXPECT_THAT(header.bytes, ElementsAreArray(image)) << "no header given: the fake records the image";
}

TEST_F(ImageTransferTest, TheAlternativeDownloadWritesVerified) {
    CChannel_ter_digital* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1, ImageOf(kMemoryImageDigitalImage, {DigitalRecord(0, 1, 0, 3, 474000, 14, 0x33, 0)}), 1);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 1);
    // The digital image also goes out byte by byte, in 1920 calls, before the verified write that
    // has to come last.
    EXPECT_EQ(instrument.CountCalls("SetPositionState"), 1920);
    const auto& verified = instrument.Calls().back();
    EXPECT_EQ(verified.op, "WritePlanByKindVerified");
    EXPECT_EQ(verified.file, 1);
    EXPECT_EQ(verified.value, 0);
    EXPECT_THAT(verified.bytes, ElementsAreArray(plan->GetImage()));
}

TEST_F(ImageTransferTest, TwoIdenticalProgramsStopTheDownloadBeforeAnythingIsSent) {
    CChannel_ter_analog* plan = Analog(
        ImageOf(kMemoryImageAnalogImage, {AnalogRecord(0, 3, 0, 4, 471250), AnalogRecord(0, 3, 1, 4, 471250)}), 2);
    // The two records share plan 3 and a frequency but differ in program, so the frequency alone
    // makes them identical. Each of the two downloads checks for itself and shows its own box.
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0],
              "There are two or more identical programs.\nCheck programs Memory 03-Prg1 and Memory 03-Prg2");
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(ImageTransferTest, AMarkedPlanIsErasedByItsKind) {
    CChannel_ter_analog* plan = Analog(ThreePrograms(), 3);
    // The file number is changed to 2 so that the calls below show it is read at the time of the
    // transfer.
    plan->GetPropriety()->SetFileNumber(2);
    plan->MarkForErase();
    // The two downloads erase through different calls, so an answer of 0 to this one fails the
    // first and leaves the alternative at 1. Neither sends an image byte, although the plan still
    // holds three programs.
    instrument.SetAnswer("EraseMemPlanItem", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseMemPlanItem", "WritePlanByKind"));
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[1].file, 2);
}

TEST_F(ImageTransferTest, TheInstrumentsFailureIsTheAnswer) {
    CChannel_ter_analog* plan = Analog(ThreePrograms(), 3);
    instrument.SetAnswer("WriteMemPlanHeader", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);

    // A refused byte stops the transfer there.
    instrument.ClearCalls();
    plan->GetPropriety()->SetFileNumber(5);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("SetPositionState"));
}

TEST_F(ImageTransferTest, NothingIsSentWithoutAnInstrumentOrAPropertyRecord) {
    CChannel_ter_analog* plan = Analog(ThreePrograms(), 3);
    app.m_pInstrument = nullptr;
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    // The instrument comes back before the property record goes, so that each refusal has a single
    // cause.
    app.m_pInstrument = &instrument;
    plan->SetPropriety(nullptr);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(ImageTransferTest, TheUploadReadsThroughTheParent) {
    // A band folder reads its table; the record asks its parent.
    auto* band = new CDirectory_TVAnalog;
    auto* properties = new CPropriety_Directory_TVAnalog;
    properties->SetPositions(2);
    properties->SetCapacity(4);
    band->SetProperties(properties);
    root.AddChild("Analog", band);
    auto* record = new CChannel_ter_analog(160);
    auto* propriety = new CPropriety_TVAnalog;
    record->SetPropriety(propriety);
    band->InsertChild("Memory 1", record);
    record->RefreshFileNumber();
    // The table is four entries of 20 bytes, matching the capacity of 4 set above; all are 0xFF.
    instrument.SetReadData("ReadDirTVAnalog", -1, ImageBytes(4 * 20, 0xFF));
    // From here on only the answer and the instrument's calls are looked at, because the parent's
    // reading may replace its children, the record among them.
    EXPECT_EQ(record->UploadFromInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadDirTVAnalog"));
}

// A folder that rebuilds its children when it reads, as the list folders do.
class RebuildingFolder : public CDirectory {
public:
    using CDirectory::CDirectory;
    // This runs inside the child's own UploadFromInstrument and deletes that child. The counter
    // belongs to the folder, which survives, so it can still be read afterwards.
    int UploadAll() override {
        ++reads;
        DeleteAllChildren();
        return 1;
    }
    int reads = 0;
};

TEST_F(ImageTransferTest, AnUploadNeitherComesBackToItsRecordNorTouchesItAfterTheParent) {
    CChannel_ter_analog* plan = Analog(ThreePrograms(), 3);
    // A plain folder asks its records again: the record answers 0 the second time.
    EXPECT_EQ(plan->UploadFromInstrument(), 0);

    auto* folder = new RebuildingFolder("List");
    root.AddChild("List", folder);
    auto* gone = new CChannel_ter_analog(160);
    folder->InsertChild("Plan", gone);
    gone->RefreshFileNumber();
    // The answer 1 comes from the folder. The record must pass it on without touching its own
    // members, and the test must not use the pointer again after this line.
    EXPECT_EQ(gone->UploadFromInstrument(), 1);  // the record no longer exists here
    EXPECT_EQ(folder->reads, 1);

    // A record with no parent has nobody to read for it and answers 0.
    CChannel_ter_analog orphan;
    EXPECT_EQ(orphan.UploadFromInstrument(), 0);
}

}  // namespace
