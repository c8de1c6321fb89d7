// The generic custom plan and the instrument: downloads, the erase of a marked plan, the
// duplicate refusal, the upload and the database exchange.
#include <gmock/gmock.h>

#include "channels/custom/custom_plan_test_support.h"
#include "testing/plan_database_double.h"

namespace {

using ::testing::ElementsAre;

// One terrestrial and one satellite programme, so that the byte comparisons cover a label as well
// as an oscillator. The second option, 0x41, is 2 << 5 | 1.
const std::vector<ProgramSpec> kTwo = {
    {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101, .option = 1 << 5, .name = "ONE"},
    {.standard = 31, .frequency = 11780000, .oscillator = 10600, .parameter = 27500, .option = 0x41, .name = "TWO"},
};

// Joins the programmes' 28-byte records in order with nothing between them, the layout in which
// the plan sends and reads them; two programmes make 56 bytes.
Bytes ProgramBytes(const std::vector<ProgramSpec>& programs) {
    Bytes bytes;
    for (const ProgramSpec& spec : programs) {
        const CustomProgram p = MakeProgram(spec);
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
    }
    return bytes;
}

TEST_F(CustomPlanTest, ADownloadWritesTheHeaderThenTheProgrammes) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    // Both values are set beforehand to something recognisable. The plan passes neither, so
    // finding 7 and 1 again in the recorded write shows that the download left them alone.
    instrument.m_byReadOnlyFlag = 7;
    instrument.m_bRplMode = 1;
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanHeader", "WriteMemPlanA"));
    const auto& header = instrument.Calls()[0];
    // File numbers are zero-based towards the instrument: 4 here is the plan whose texts say
    // number 5.
    EXPECT_EQ(header.file, 4);
    EXPECT_EQ(header.header, HeaderBlock(2));
    const auto& write = instrument.Calls()[1];
    EXPECT_EQ(write.file, 4);
    EXPECT_EQ(write.count, 2);
    EXPECT_EQ(write.name, "PLAN");
    EXPECT_EQ(write.bytes.size(), 56u);
    EXPECT_EQ(write.bytes, ProgramBytes(kTwo));
    EXPECT_EQ(write.readOnly, 7) << "the generic plan hands no read-only byte";
    EXPECT_EQ(write.rplMode, 1) << "nor a category";
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 2);
    EXPECT_EQ(plan->GetPropriety()->GetCapacity(), 10);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(CustomPlanTest, TheSecondDownloadWritesThroughD) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    // The header write still succeeds, so the 0 returned below can only come from the programme
    // write, whose answer the download passes on.
    instrument.SetAnswer("WriteMemPlanD", 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0) << "the instrument's answer";
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanHeader", "WriteMemPlanD"));
    EXPECT_EQ(instrument.Calls()[1].bytes, ProgramBytes(kTwo));
    EXPECT_EQ(instrument.Calls()[1].count, 2);
}

// A header the instrument did not take fails the download; the entries do not follow it.
TEST_F(CustomPlanTest, AFailedHeaderWriteFailsTheDownload) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    instrument.SetAnswer("WriteMemPlanHeader", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanHeader"));
}

// The mark is tested before anything is written, so neither a header nor programmes go out, and
// both download variants take the same erase call. The first erase answers 0 and the second
// download erases again, so a failed erase leaves the mark in place.
TEST_F(CustomPlanTest, AMarkedPlanIsErasedAndNothingElse) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    plan->MarkForErase();
    instrument.SetAnswer("EraseMemPlanItem", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseMemPlanItem", "EraseMemPlanItem"));
    EXPECT_EQ(instrument.Calls()[0].file, 4);
}

TEST_F(CustomPlanTest, IdenticalProgrammesRefuseTheDownload) {
    const ProgramSpec twin = {.standard = 3, .frequency = 4712500, .name = "TWIN"};
    // The fillers differ in frequency so that only the twins match. They stand at indices 1, 3 and
    // 4, and the message names just the first pair, counted from one: 2 and 4. Each of the two
    // downloads shows its own box.
    CChannel_Custom* plan = LinkedPlan({{.frequency = 1}, twin, {.frequency = 2}, twin, twin});
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_TRUE(instrument.Calls().empty()) << "nothing sent";
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "There are two or more identical programs.\nCheck programs 2 and 4");
    // The box type also carries the button bits, so the icon is masked out before it is compared.
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(CustomPlanTest, WithoutAnInstrumentOrAPropertyRecordNothingIsTransferred) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    app.m_pInstrument = nullptr;
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    // A marked plan takes the erase path, which needs the instrument too and has to answer 0
    // without one.
    plan->MarkForErase();
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    app.m_pInstrument = &instrument;
    // A lone plan has no property record, so even with the instrument back there is no transfer,
    // and no message box either.
    auto lone = LonePlan(kTwo);
    EXPECT_EQ(lone->DownloadToInstrument(), 0);
    EXPECT_EQ(lone->UploadFromInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(CustomPlanTest, TheGenericPlanHasNoMemoryFileExport) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    EXPECT_EQ(plan->ExportToMemFile(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

// The header block as the instrument holds it: name, count at byte 18.
Bytes InstrumentHeader(const char* name, BYTE count) {
    Bytes header(name, name + strlen(name));
    // Zeros fill the block up to 18 bytes so that the count lands at index 18. FROM INSTR takes 10
    // bytes and 8 zeros follow, which also ends the name.
    header.resize(18, 0);
    header.push_back(count);
    return header;
}

TEST_F(CustomPlanTest, AnUploadReadsTheHeaderThenTheCountsProgrammes) {
    // The plan starts empty with room for 2, fewer than the 5 the instrument reports, so the
    // upload has to enlarge its buffer before the programmes arrive.
    CChannel_Custom* plan = LinkedPlan({}, 2);
    std::vector<ProgramSpec> five;
    for (DWORD k = 0; k < 5; ++k) five.push_back({.standard = 3, .frequency = 4712500 + k * 80000, .name = "P"});
    instrument.SetReadData("ReadMemPlanHeader", 4, InstrumentHeader("FROM INSTR", 5));
    instrument.SetReadData("ReadMemPlan", 4, ProgramBytes(five));
    ASSERT_EQ(plan->UploadFromInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadMemPlanHeader", "ReadMemPlan"));
    // The number of programmes to read comes from the header's count byte, which is why the header
    // must be read first.
    EXPECT_EQ(instrument.Calls()[1].count, 5);
    EXPECT_EQ(plan->GetCount(), 5) << "past the capacity of 2: the buffer grew first";
    EXPECT_EQ(plan->GetCapacity(), 2) << "the property record's";
    EXPECT_EQ(plan->GetPropriety()->GetName(), "FROM INSTR");
    for (WORD i = 0; i < 5; ++i) EXPECT_EQ(ProgramAt(*plan, i).Frequency(), 4712500u + i * 80000u);
}

TEST_F(CustomPlanTest, AFailedHeaderReadStopsTheUpload) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    instrument.SetAnswer("ReadMemPlanHeader", 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadMemPlanHeader"));
    // With the header refused, the plan keeps the two programmes it had.
    EXPECT_EQ(plan->GetCount(), 2);
    instrument.SetAnswer("ReadMemPlanHeader", 1);
    instrument.SetAnswer("ReadMemPlan", 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0) << "the read's answer";
}

TEST_F(CustomPlanTest, TheDatabaseExchangeTakesThePlanWithItsFileNumber) {
    CChannel_Custom* plan = LinkedPlan(kTwo);
    EXPECT_EQ(plan->ExportToDatabase(), 0) << "no exchange running";
    CRecordingPlanDatabase database;
    app.m_pPlanDatabase = &database;
    EXPECT_EQ(plan->ExportToDatabase(), 1);
    // The low byte of 256 is zero, so an answer narrowed to a byte would look like a failure.
    database.m_nAnswer = 256;
    EXPECT_EQ(plan->ExportToDatabase(), 1) << "any non-zero answer is success";
    database.m_nAnswer = 0;
    EXPECT_EQ(plan->ExportToDatabase(), 0);
    // The first attempt, made without a database, is not among the three.
    ASSERT_EQ(database.Exports().size(), 3u);
    EXPECT_EQ(database.Exports()[0].planNumber, 4);
    EXPECT_EQ(database.Exports()[0].record, plan);
    EXPECT_EQ(database.Exports()[0].name, "PLAN");
    // The database is local to this test, so the pointer is taken back before it goes out of
    // scope.
    app.m_pPlanDatabase = nullptr;
}

}  // namespace
