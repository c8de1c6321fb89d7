// The ".dat" import of both standard plans: fixtures written with Python under testdata/ (a
// 22-number header, then the entries), all or nothing.
#include <fstream>

#include "channels/broadcast/std_plan_test_support.h"
#include "plan/channel_types.h"
#include "platform/base/test_support.h"

namespace {

// Imports text fixtures into old-format and new-format standard plans and checks either the
// resulting entries, down to their bytes, or that a refused file changed nothing. A test picks the
// model (40 unless UseModel changes it), builds a plan, imports and compares. Refusals start from
// a plan with recognisable values and compare those again. The model has to be set before the
// import, because it decides how many entries a file must hold.
std::string Fixture(const char* name) { return std::string(KAVLO_BROADCAST_TESTDATA) + "/" + name; }

Bytes Head(const Bytes& entry, size_t n) { return Bytes(entry.begin(), entry.begin() + static_cast<long>(n)); }

class StdPlanImportTest : public StdPlanTest {
protected:
    // A plan whose every part shows whether an import changed it.
    std::unique_ptr<CChannel_ter_std> Untouched() {
        // Sounds 3 and 4 and standard 2 differ from the 1, 2 and 1 that the 200-entry fixture
        // brings, so a header applied by mistake shows up.
        auto plan = StdPlan({{"A", 100.0}}, 3, 4, 2);
        // A good import leaves the name CCIR too, so only a different name in the property record
        // can reveal an overwrite.
        plan->GetPropriety()->SetName("KEEP");
        return plan;
    }
    void ExpectUntouched(CChannel_ter_std& plan) {
        EXPECT_EQ(Names(plan), std::vector<std::string>{"A"});
        EXPECT_EQ(plan.GetFrequencyAt(0), 100.0);
        EXPECT_EQ(plan.GetName(), "CCIR");
        EXPECT_EQ(plan.GetAudio1(), 3);
        EXPECT_EQ(plan.GetCapacity(), 151);
        EXPECT_EQ(plan.GetPropriety()->GetName(), "KEEP");
        EXPECT_EQ(plan.GetPropriety()->GetCount(), 1);
        BYTE audio1 = 0;
        plan.GetPropriety()->GetValue(PVT_SOUND1, &audio1);
        EXPECT_EQ(audio1, 3);
    }
};

TEST_F(StdPlanImportTest, Model40Reads200Entries) {
    auto plan = Untouched();
    ASSERT_EQ(plan->ImportFromTextFile(Fixture("std_plan_200.dat").c_str()), 1);
    EXPECT_EQ(plan->GetCount(), 200);
    EXPECT_GE(plan->GetCapacity(), 200);
    EXPECT_EQ(plan->GetName(), "CCIR");
    EXPECT_EQ(plan->GetPropriety()->GetName(), "CCIR");
    EXPECT_EQ(plan->GetAudio1(), 1);
    EXPECT_EQ(plan->GetAudio2(), 2);
    EXPECT_EQ(plan->GetStandard(), 1);
    // "69 50 49" and "0 7 48 210" (471250 kHz).
    EXPECT_EQ(Head(EntryBytes(*plan, 0), 6), HexBytes("45323100 1D74"));
    // "68 57 57" and 2063250 kHz.
    EXPECT_EQ(Head(EntryBytes(*plan, 199), 6), HexBytes("44393900 80F4"));
}

TEST_F(StdPlanImportTest, Model57Reads150Entries) {
    UseModel(57);
    auto plan = Untouched();
    ASSERT_EQ(plan->ImportFromTextFile(Fixture("std_plan_150.dat").c_str()), 1);
    EXPECT_EQ(plan->GetCount(), 150);
    // The last entry is D49 at 471.25 + 149 x 8 = 1663.25 MHz. Bytes 4 and 5 hold it in sixteenths
    // of a MHz, high byte first: 26612 = 0x67F4.
    EXPECT_EQ(Head(EntryBytes(*plan, 149), 6), HexBytes("44343900 67F4"));
}

// A file holds as many entries as the model it was made for: one of another size, or one cut
// short, would be read out of step (a name read as a frequency), so it is refused with a message
// and changes nothing.
struct SizeCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* file;
    int model;
};
std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.name; }

class StdPlanImportSizeTest : public StdPlanImportTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StdPlanImportSizeTest, AFileOfAnotherSizeIsRefusedAndChangesNothing) {
    // Must come before Untouched(), which copies the application's model code into the plan.
    UseModel(GetParam().model);
    auto plan = Untouched();
    EXPECT_EQ(plan->ImportFromTextFile(Fixture(GetParam().file).c_str()), 0);
    ExpectUntouched(*plan);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error in File");
}

// The test body builds an old-format plan for every row, so the two new-format files go through
// the old-format import as well.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StdPlanImportSizeTest,
    ::testing::Values(SizeCase{"Plan200UnderModel57", "std_plan_200.dat", 57},
                      SizeCase{"Plan200UnderModel18", "std_plan_200.dat", 18},
                      SizeCase{"Plan200WithoutAnInstrumentModel", "std_plan_200.dat", 0},
                      SizeCase{"Plan150UnderModel40", "std_plan_150.dat", 40},
                      SizeCase{"ShortUnderModel40", "std_plan_short.dat", 40},
                      SizeCase{"ShortUnderModel57", "std_plan_short.dat", 57},
                      SizeCase{"NewFormat200UnderModel57", "std_plan_new_200.dat", 57},
                      SizeCase{"NewFormat150UnderModel40", "std_plan_new_150.dat", 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StdPlanImportTest, NewFormatOf200EntriesUnderA200SlotModel) {
    UseModel(40);
    auto plan = NewPlan({});
    ASSERT_EQ(plan->ImportFromTextFile(Fixture("std_plan_new_200.dat").c_str()), 1);
    EXPECT_EQ(plan->GetCount(), 200);
    EXPECT_EQ(Names(*plan)[199], "D99");
    // 471.25 MHz + 199 x 8 MHz.
    EXPECT_EQ(plan->GetFrequencyAt(199), 2063250000.0);
    EXPECT_EQ(plan->GetCentreFrequencyAt(199), 2066000000u);
    EXPECT_EQ(plan->GetChannelTypeAt(199), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(StdPlanImportTest, ANonNumberChangesNothing) {
    basetest::TempFolder folder;
    std::ifstream in(Fixture("std_plan_150.dat"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Turns the first name code, 69, into E2, so the bad token sits behind an intact header. If
    // the text were absent, find would return npos and replace would throw.
    text.replace(text.find("69 50 49"), 2, "E2");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // import opens it.
    std::ofstream(folder.File("bad.dat")) << text;
    // Model 57 takes 150 entries, so the size matches and only the bad token can cause the
    // refusal.
    UseModel(57);
    auto plan = Untouched();
    EXPECT_EQ(plan->ImportFromTextFile(folder.File("bad.dat").c_str()), 0);
    ExpectUntouched(*plan);
}

TEST_F(StdPlanImportTest, AFileThatCannotBeOpenedIsReported) {
    auto plan = Untouched();
    EXPECT_EQ(plan->ImportFromTextFile("/nonexistent/plan.dat"), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error in File");
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    ExpectUntouched(*plan);
}

TEST_F(StdPlanImportTest, TwoHundredIntoARecordMadeByItsTypeCode) {
    std::unique_ptr<CProgram> record(CreateChannelRecord(11));
    ASSERT_NE(record, nullptr);
    record->SetPropriety(new CPropriety_Broad);
    ASSERT_EQ(record->ImportFromTextFile(Fixture("std_plan_200.dat").c_str()), 1);
    EXPECT_EQ(record->GetCount(), 200);
    Bytes entry(16, 0);
    ASSERT_EQ(record->GetRecord(199, entry.data()), 1);
    EXPECT_EQ(Head(entry, 6), HexBytes("44393900 80F4"));
}

TEST_F(StdPlanImportTest, NewFormatReadsLeadingBytesAndDetails) {
    // NewPlan stamps the plan with model 40, yet 150 entries are accepted: the expected size
    // follows the model set here, not the plan's own code.
    UseModel(19);
    auto plan = NewPlan({});
    ASSERT_EQ(plan->ImportFromTextFile(Fixture("std_plan_new_150.dat").c_str()), 1);
    EXPECT_EQ(plan->GetCount(), 150);
    EXPECT_EQ(plan->GetName(), "UHF");
    // The name starts at byte 1; carrier and centre are 32-bit hertz values at bytes 8 and 12, low
    // byte first: 50B4161C is 0x1C16B450 = 471250000.
    EXPECT_EQ(EntryBytes(*plan, 0), HexBytes("00 45323100 000000 50B4161C 80AA401C 18 01 0000"));
    EXPECT_EQ(EntryBytes(*plan, 149), HexBytes("05 44343900 000000 502E2363 80244D63 18 01 0000"));
}

TEST_F(StdPlanImportTest, EntryPartFromAnOpenFile) {
    CStdioFile file;
    ASSERT_TRUE(file.Open(Fixture("std_plan_200.dat").c_str(), CFile::modeRead | CFile::typeText));
    int number = 0;
    // Reads past the header's numbers so that the stream stands at the first entry.
    for (int i = 0; i < CPropriety_Broad::kImageSize; ++i) ASSERT_TRUE(file.ReadDecimal(number));
    auto plan = StdPlan({});
    plan->SetCount(200);
    EXPECT_EQ(plan->ReadEntriesFromTextFile(&file), 1);
    EXPECT_EQ(Head(EntryBytes(*plan, 0), 6), HexBytes("45323100 1D74"));
    // The stream is at its end now; the failed second read must leave the entries of the first in
    // place.
    EXPECT_EQ(plan->ReadEntriesFromTextFile(&file), 0) << "nothing left to read";
    EXPECT_EQ(Head(EntryBytes(*plan, 0), 6), HexBytes("45323100 1D74"));
}

}  // namespace
