// Transfers of both standard plans against the fake instrument: which writer by model, the
// header around it, erasing, the duplicate check, reading, the ".mem2" and database exports.
#include "channels/broadcast/std_plan_test_support.h"
#include "plan/directory_special.h"
#include "testing/plan_database_double.h"

namespace {

// Runs both plan formats through download, alternate download, erase, upload, memory-file export
// and database export against recording fakes, and checks which calls were made, in what order and
// with which data. The table-driven test covers the choice of writer by model. The single tests
// cover what happens before a write, such as refreshing the property record and refusing
// duplicates, and how a failure ends the sequence. The fake has to be given its sizes, data and
// answers before the transfer runs.
struct TransferCase {
    const char* name;
    bool newFormat;
    int model;
    bool alt;
    // The complete sequence in order, in the text form Calls() builds. It must not be empty,
    // because its last element names the writer.
    std::vector<std::string> calls;
};
std::ostream& operator<<(std::ostream& os, const TransferCase& c) { return os << c.name; }

class StdPlanTransferTest : public StdPlanTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(StdPlanTransferTest, WritesThroughTheModelsWriter) {
    const TransferCase& c = GetParam();
    UseModel(c.model);
    std::unique_ptr<CStdPlanRecord> plan;
    if (c.newFormat)
        plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}, {"E22", 479.25, 482.0, 0x18, 1}});
    else
        plan = StdPlan({{"E21", 471.25}, {"E22", 479.25}});
    // Every slot of the model is handed over: the writers read them all.
    const std::string writer = c.calls.back();
    // The size covers the whole table, not just the two entries used: for model 40 with 16-byte
    // entries it is 200 x 16 = 3200 bytes.
    instrument.SetWriteSize(writer, static_cast<size_t>(ProgramsPerPlan(c.model)) * plan->GetRecordSize());

    EXPECT_EQ(c.alt ? plan->DownloadToInstrumentAlt() : plan->DownloadToInstrument(), 1);
    EXPECT_EQ(Calls(), c.calls);
    ASSERT_FALSE(instrument.Calls().empty());
    const auto& written = instrument.Calls().back();
    EXPECT_EQ(written.file, c.newFormat ? 3 : 2);
    EXPECT_EQ(written.name, c.newFormat ? "UHF" : "CCIR");
    if (c.newFormat) {
        EXPECT_EQ(written.value, 2) << "the new-format writers take the count";
    }
    ASSERT_GE(written.bytes.size(), 2u * plan->GetRecordSize());
    EXPECT_EQ(Bytes(written.bytes.begin(), written.bytes.begin() + plan->GetRecordSize()), EntryBytes(*plan, 0));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// SetPlanName gets 1 before the header and 0 after it, so the entry writer runs once both calls
// are done.
std::vector<std::string> NamedAround(const std::string& header, const std::string& writer) {
    return {"SetPlanName(1)", header, "SetPlanName(0)", writer};
}

// In these rows model 40 writes in one call without a header. Models 5, 18 and 57 send a header
// first, A for the old format and B for the new; the plain download then uses writer A, the
// alternate one C, or D for model 5.
INSTANTIATE_TEST_SUITE_P(
    Models, StdPlanTransferTest,
    ::testing::Values(
        TransferCase{"Model40WritesB", false, 40, false, {"WriteTerStdPlanB"}},
        TransferCase{"Model40AltWritesE", false, 40, true, {"WriteTerStdPlanE"}},
        TransferCase{"Model18WritesTheHeaderThenA", false, 18, false, {"WriteChPlanHeaderA", "WriteTerStdPlanA"}},
        TransferCase{"Model57WritesTheHeaderThenA", false, 57, false, {"WriteChPlanHeaderA", "WriteTerStdPlanA"}},
        TransferCase{"Model5WritesTheHeaderThenA", false, 5, false, {"WriteChPlanHeaderA", "WriteTerStdPlanA"}},
        TransferCase{"Model18AltNamesThePlanAroundTheHeaderThenC", false, 18, true,
                     NamedAround("WriteChPlanHeaderA", "WriteTerStdPlanC")},
        TransferCase{"Model57AltNamesThePlanAroundTheHeaderThenC", false, 57, true,
                     NamedAround("WriteChPlanHeaderA", "WriteTerStdPlanC")},
        TransferCase{"Model5AltWritesD", false, 5, true, NamedAround("WriteChPlanHeaderA", "WriteTerStdPlanD")},
        TransferCase{"NewModel40WritesB", true, 40, false, {"WriteTerStdNewPlanB"}},
        TransferCase{"NewModel40AltWritesE", true, 40, true, {"WriteTerStdNewPlanE"}},
        TransferCase{"NewModel18WritesTheSecondHeaderThenA", true, 18, false,
                     {"WriteChPlanHeaderB", "WriteTerStdNewPlanA"}},
        TransferCase{"NewModel57AltWritesC", true, 57, true, NamedAround("WriteChPlanHeaderB", "WriteTerStdNewPlanC")},
        TransferCase{"NewModel5AltWritesD", true, 5, true, NamedAround("WriteChPlanHeaderB", "WriteTerStdNewPlanD")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StdPlanTest, WritingUpdatesThePropertyRecordFirst) {
    auto plan = StdPlan({{"E21", 471.25}, {"E22", 479.25}});
    CPropriety* propriety = plan->GetPropriety();
    BYTE changed = 4;
    // Makes the record disagree with the plan, whose sound 1 is still 1; the download must put the
    // plan's value back over the 4.
    propriety->SetValue(PVT_SOUND1, &changed);
    // Model 18 sends a header, which makes the refreshed record visible in the written bytes;
    // model 40 would send none.
    UseModel(18);
    instrument.SetWriteSize("WriteChPlanHeaderA", CPropriety_Broad::kImageSize);
    ASSERT_EQ(plan->DownloadToInstrument(), 1);
    BYTE audio1 = 0;
    propriety->GetValue(PVT_SOUND1, &audio1);
    EXPECT_EQ(audio1, 1);
    EXPECT_EQ(propriety->GetCount(), 2);
    EXPECT_EQ(propriety->GetCapacity(), 151);
    // The header carries the name, the count and the plan-wide bytes.
    EXPECT_EQ(instrument.Calls().front().bytes,
              HexBytes("43434952000000000000 00 000000000000 02 010201 00"));
}

TEST_F(StdPlanTest, ErasingAMarkedPlan) {
    auto plan = StdPlan({{"E21", 471.25}});
    plan->MarkForErase();
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
    ASSERT_EQ(Calls(), std::vector<std::string>{"EraseChPlanItem"});
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[0].name, "CCIR");

    instrument.ClearCalls();
    // The mark outlives the successful erase above, so the next download erases again instead of
    // writing entries.
    instrument.SetAnswer("EraseChPlanItem", 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0) << "the instrument's failure is the answer";
    EXPECT_EQ(Calls(), std::vector<std::string>{"EraseChPlanItem"});

    instrument.ClearCalls();
    UseModel(10);
    // The scripted answer is still 0, so a result of 1 with an empty log shows that the instrument
    // was not asked.
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 1);
    EXPECT_TRUE(instrument.Calls().empty()) << "model 10 erases plans itself";
}

TEST_F(StdPlanTest, IdenticalProgramsStopEveryWrite) {
    // C and G share 300 MHz at indexes 2 and 6; positions are reported counting from one, hence 3
    // and 7. Their names differ, so the name plays no part in the comparison.
    auto plan = StdPlan({{"A", 100}, {"B", 200}, {"C", 300}, {"D", 400}, {"E", 500}, {"F", 600}, {"G", 300}, {"H", 800}});
    WORD i = 0, j = 0;
    ASSERT_TRUE(plan->FindDuplicatePrograms(i, j));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 7);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(plan->ExportToMemFile(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    // One box for each of the three refused writes; the direct FindDuplicatePrograms call shows
    // none.
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text, "There are two or more identical programs.\nCheck programs 3 and 7");
        EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
}

TEST_F(StdPlanTest, NewFormatComparesTheCarrierInHertz) {
    // Centre, byte 16 and type all differ; the equal carriers are enough to refuse the write.
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}, {"E2X", 471.25, 473.0, 0x17, 0}});
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"There are two or more identical programs.\nCheck programs 1 and 2"});
    // One hertz apart, 471250000 against 471250001. In the old format's sixteenths of a MHz both
    // would become 7540.
    auto distinct = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}, {"E2X", 471.250001, 474.0, 0x18, 1}});
    EXPECT_EQ(distinct->DownloadToInstrument(), 1);
}

TEST_F(StdPlanTest, FailuresOfTheInstrumentAreTheAnswer) {
    auto plan = StdPlan({{"E21", 471.25}});
    instrument.SetAnswer("WriteTerStdPlanB", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);

    UseModel(18);
    instrument.ClearCalls();
    instrument.SetAnswer("WriteChPlanHeaderA", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"WriteChPlanHeaderA"}) << "no plan after a refused header";
    // ClearCalls empties the log but keeps the scripted answers, so the header is refused again
    // below.
    instrument.ClearCalls();
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    // SetPlanName(0) follows even a refused header, so the setting is not left at 1 for later
    // calls.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPlanName(1)", "WriteChPlanHeaderA", "SetPlanName(0)"}));
}

TEST_F(StdPlanTest, WithoutInstrumentOrPropertyRecordNothingIsSent) {
    auto plan = StdPlan({{"E21", 471.25}});
    app.m_pInstrument = nullptr;
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(plan->ExportToMemFile(), 0);
    app.m_pInstrument = &instrument;
    // With the instrument back, the missing property record is what stops the calls. The file
    // number depends on that record too, so it reads -1 and cannot be set.
    plan->SetPropriety(nullptr);
    EXPECT_EQ(plan->GetFileNumber(), -1);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(plan->ExportToMemFile(), 0);
    EXPECT_EQ(plan->SetFileNumber(3), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(StdPlanTest, UploadTakesTheHeaderAndTheEntries) {
    auto plan = StdPlan({{"A", 100.0}});
    plan->MarkForErase();
    // Name "EURO", 3 programmes, sounds 2 and 3, standard 1.
    instrument.SetReadData("ReadChPlanHeader", 2, HexBytes("4555524F 00000000000000000000000000 03 020301 00"));
    // Each 16-byte entry carries its frequency twice: E22 has 0x1DF4 = 7668 sixteenths of a MHz
    // and, in its last eight bytes, the double 479.25, low byte first. E22 stands before E21, so
    // any sorting would show in the names.
    instrument.SetReadData("ReadTerStdPlan", 2,
                           HexBytes("45323200 1DF4 0000 0000000000F47D40"
                                    "45323100 1D74 0000 0000000000747D40"
                                    "45323300 1E74 0000 0000000000747E40"));
    EXPECT_EQ(plan->UploadFromInstrument(), 1);
    EXPECT_EQ(plan->IsMarkedForErase(), 0);
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"E22", "E21", "E23"})) << "taken as the instrument holds them";
    EXPECT_EQ(plan->GetAudio1(), 2);
    EXPECT_EQ(plan->GetAudio2(), 3);
    EXPECT_EQ(plan->GetStandard(), 1);
    EXPECT_EQ(plan->GetPropriety()->GetName(), "EURO");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ReadChPlanHeader", "ReadTerStdPlan"}));
}

TEST_F(StdPlanTest, AFailedUploadLeavesThePlan) {
    auto plan = StdPlan({{"A", 100.0}});
    instrument.SetReadData("ReadChPlanHeader", 2, HexBytes("4555524F 00000000000000000000000000 03 020301 00"));
    instrument.SetReadData("ReadTerStdPlan", 2, HexBytes("45323200 1DF4"));
    // The header arrives but the entries fail. Sound 1 must stay 1 although the header delivered
    // 2, so the plan may take nothing from the header until the entries have been read.
    instrument.SetAnswer("ReadTerStdPlan", 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(Names(*plan), std::vector<std::string>{"A"});
    EXPECT_EQ(plan->GetAudio1(), 1);

    instrument.ClearCalls();
    instrument.SetAnswer("ReadChPlanHeader", 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"ReadChPlanHeader"});
}

TEST_F(StdPlanTest, NewFormatUploadReadsItsOwnEntries) {
    auto plan = NewPlan({});
    instrument.SetReadData("ReadChPlanHeader", 3, HexBytes("554846 0000000000000000000000000000 01 010000 00"));
    instrument.SetReadData("ReadTerStdNewPlan", 3, HexBytes("07 45323100 000000 50B4161C 80AA401C 18 00 0000"));
    EXPECT_EQ(plan->UploadFromInstrument(), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ReadChPlanHeader", "ReadTerStdNewPlan"}));
    // New-format plans report hertz here, where old-format plans report MHz.
    EXPECT_EQ(plan->GetFrequencyAt(0), 471250000.0);
    EXPECT_EQ(plan->GetCentreFrequencyAt(0), 474000000u);
}

TEST_F(StdPlanTest, MemoryFileExportSavesEverySlot) {
    auto plan = StdPlan({{"E21", 471.25}});
    instrument.SetWriteSize("SaveTerStdPlanDat", 200 * 16);
    EXPECT_EQ(plan->ExportToMemFile(), 1);
    ASSERT_EQ(Calls(), std::vector<std::string>{"SaveTerStdPlanDat"});
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[0].name, "CCIR");

    instrument.ClearCalls();
    auto newPlan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}});
    instrument.SetWriteSize("SaveTerStdNewPlanDat", 200 * 20);
    instrument.SetAnswer("SaveTerStdNewPlanDat", 0);
    EXPECT_EQ(newPlan->ExportToMemFile(), 0);
    ASSERT_EQ(Calls(), std::vector<std::string>{"SaveTerStdNewPlanDat"});
    // The new-format call also passes the entry count, 1, although the table handed over has 200
    // slots.
    EXPECT_EQ(instrument.Calls()[0].value, 1);
}

TEST_F(StdPlanTest, DatabaseExportHandsOverFileNumberAndRecord) {
    auto plan = StdPlan({{"E21", 471.25}});
    EXPECT_EQ(plan->ExportToDatabase(), 0) << "no database open";
    CRecordingPlanDatabase database;
    app.m_pPlanDatabase = &database;
    EXPECT_EQ(plan->ExportToDatabase(), 1);
    ASSERT_EQ(database.Exports().size(), 1u);
    EXPECT_EQ(database.Exports()[0].planNumber, 2);
    EXPECT_EQ(database.Exports()[0].record, plan.get());
    // The low byte of 0x100 is zero, so this nonzero answer still counts as a failure.
    database.m_nAnswer = 0x100;
    EXPECT_EQ(plan->ExportToDatabase(), 0) << "the answer's low byte";
    plan->SetPropriety(nullptr);
    EXPECT_EQ(plan->ExportToDatabase(), 0);
    // The 0x100 call reached the database; the one without a property record stopped before it.
    EXPECT_EQ(database.Exports().size(), 2u);
    // The database is a local of this test while app belongs to the fixture and outlives it, so
    // the pointer is cleared first.
    app.m_pPlanDatabase = nullptr;
}

}  // namespace
