// Autoscan results: built from the instrument's block, added to channel by channel, erased only,
// and refusing every edit.
#include <gmock/gmock.h>

#include "channels/broadcast/memory_image_test_support.h"
#include "platform/ui/progress_dlg.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Bytes per record. A full result holds 160 records, so the image Result fills is 160 * 14 = 2240
// bytes for analog and 160 * 12 = 1920 for digital.
constexpr size_t kAnalogRecord = 14;
constexpr size_t kDigitalRecord = 12;
constexpr BYTE kPosition = 4;

// A block of the position listing the channels (0xFF ends the list) with the template record.
ImageBytes Block(std::vector<BYTE> channels, const ImageBytes& templateRecord) {
    // The 0xEE filler marks the bytes that no step below sets, so code reading from a wrong offset
    // brings 0xEE into a record and fails the byte comparisons.
    ImageBytes block(196, 0xEE);
    block[1] = kPosition;
    // The 160 list bytes, 16 to 175, start as zero, which is itself a valid channel index (C0). A
    // short list therefore has to carry its own 0xFF, or a reader would go on through the zeros.
    std::fill(block.begin() + 16, block.begin() + 176, 0x00);
    std::copy(channels.begin(), channels.end(), block.begin() + 16);
    std::copy(templateRecord.begin(), templateRecord.end(), block.begin() + 176);
    return block;
}

// Both templates carry plan number 105 in bytes 0 and 1. Bytes 2 to 7 hold recognisable junk that
// building a record must overwrite; from byte 8 on the values are expected unchanged in the
// results.
const ImageBytes kAnalogTemplate = {0x00, 105, 0x77, 0x66, 0xDE, 0xAD, 0xBE, 0xEF, 0x81, 0x82, 0x83, 0x21, 0x02, 0x84};
const ImageBytes kDigitalTemplate = {0x00, 105, 0x77, 0x66, 0xDE, 0xAD, 0xBE, 0xEF, 14, 0x9F, 0x33, 0x01};

class AutoscanTest : public MemoryImageTest {
protected:
    void SetUp() override {
        // The channel numbers in the tests are positions in this table: 3 means C3 at 471.25 MHz.
        CDirectory* folder = AddTableFolder();
        // 8 MHz apart; its standard (PAL, sound 1 code 1) would give 2.25 MHz.
        AddTable(*folder, NewChannelTable("UHF", 0,
                                          {{"C0", 447.25}, {"C1", 455.25}, {"C2", 463.25}, {"C3", 471.25},
                                           {"C4", 479.25}, {"C5", 487.25}},
                                          1, 0, 1));
    }

    // Adds an empty result, kind 6 for analog or 7 for digital: count 0 and an image of 0xFF, the
    // state a failed read must also leave behind.
    template <class Plan>
    Plan* Result(BYTE kind) {
        auto* plan = AddPlan<Plan>("Autoscan05", kind, ImageBytes(kind == 6 ? 2240 : 1920, 0xFF), 0);
        // The file number is the position the erase test expects to be sent. A plan filled without
        // a block also takes its number from it, 4 + 1 = 5.
        plan->GetPropriety()->SetFileNumber(kPosition);
        return plan;
    }

    // Gives the shown text of one column for the rows up to the current count, so an empty plan
    // yields an empty vector.
    std::vector<std::string> Column(CProgram& plan, int column) {
        std::vector<std::string> cells;
        for (WORD row = 0; row < plan.GetCount(); ++row) {
            CString text;
            plan.GetCellText(row, column, text);
            cells.push_back(text.str());
        }
        return cells;
    }
};

TEST_F(AutoscanTest, AnAnalogResultIsBuiltFromTheBlock) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({3, 5, 0xFF}, kAnalogTemplate));
    CProgressDlg progress;
    progress.Show("Upload");
    // With a range of 5, the later global position of 1 shows that one read counts as one step,
    // however many channels it brings.
    progress.SetGlobalRange(5);
    instrument.m_pProgress = &progress;
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 1);
    // The dialog is a local, so the pointer is cleared here, ahead of the ASSERT lines, which can
    // leave the test early.
    instrument.m_pProgress = nullptr;

    ASSERT_THAT(instrument.CallNames(), ElementsAre("ReadAutoscanBlock"));
    EXPECT_EQ(instrument.Calls()[0].file, 6);
    EXPECT_EQ(instrument.Calls()[0].value, kPosition);
    ASSERT_EQ(plan->GetCount(), 2);
    // Plan 105 - 99, programs from 0, the listed channels, their frequencies; the rest copied.
    EXPECT_THAT(RecordAt(*plan, 0, kAnalogRecord),
                ElementsAre(0x00, 0x06, 0x00, 0x03, 0x00, 0x07, 0x30, 0xD2, 0x81, 0x82, 0x83, 0x21, 0x02, 0x84));
    // Byte 2 counts the programs (0, 1) while byte 3 keeps the table position (5). Bytes 4 to 7
    // are the frequency in kHz, high byte first: 0x00076F52 is 487250.
    EXPECT_THAT(RecordAt(*plan, 1, kAnalogRecord),
                ElementsAre(0x00, 0x06, 0x01, 0x05, 0x00, 0x07, 0x6F, 0x52, 0x81, 0x82, 0x83, 0x21, 0x02, 0x84));
    // The row behind the last record must still be blank; the end mark must not turn into a
    // record.
    EXPECT_THAT(RecordAt(*plan, 2, kAnalogRecord), ElementsAreArray(ImageBytes(kAnalogRecord, 0xFF)));
    // The shown name follows the number stored in the record, 6, and not the "Autoscan05" the plan
    // was added under.
    EXPECT_THAT(Column(*plan, 0), ElementsAre("Autoscan06", "Autoscan06"));
    EXPECT_THAT(Column(*plan, 1), ElementsAre("001", "002"));
    EXPECT_THAT(Column(*plan, 2), ElementsAre("C3", "C5"));
    EXPECT_THAT(Column(*plan, 3), ElementsAre("471.250", "487.250"));

    EXPECT_EQ(progress.GetOperationText(), "Reading Autoscan Plans...");
    // The inner bar counts the channels found, 2, and not the 160 places of the list.
    EXPECT_EQ(progress.GetTotal(), 2);
    EXPECT_EQ(progress.GetPosition(), 2);
    EXPECT_EQ(progress.GetGlobalPosition(), 1);
    EXPECT_THAT(std::vector<BYTE>(plan->GetAutoscanBlock().begin(), plan->GetAutoscanBlock().end()),
                ElementsAreArray(Block({3, 5, 0xFF}, kAnalogTemplate)));
}

TEST_F(AutoscanTest, ADigitalResultTakesTheCentresAndTheLastChannelItsSpacingBefore) {
    auto* plan = Result<CChannel_Autoscan_digital>(7);
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({3, 5, 0xFF}, kDigitalTemplate));
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 1);
    EXPECT_EQ(instrument.Calls()[0].file, 7);
    // 0x00073B90 is 474000 kHz: C3's 471250 plus the centre offset of 2750.
    EXPECT_THAT(RecordAt(*plan, 0, kDigitalRecord),
                ElementsAre(0x00, 0x06, 0x00, 0x03, 0x00, 0x07, 0x3B, 0x90, 14, 0x9F, 0x33, 0x01));
    EXPECT_THAT(RecordAt(*plan, 1, kDigitalRecord),
                ElementsAre(0x00, 0x06, 0x01, 0x05, 0x00, 0x07, 0x7A, 0x10, 14, 0x9F, 0x33, 0x01));
    EXPECT_THAT(Column(*plan, 0), ElementsAre("Autoscan06", "Autoscan06"));
    // C5 has no entry after it, so the distance back to C4 counts: 487.25 - 479.25 = 8 MHz. C2 has
    // the same 8 MHz to C3, so both give 2.75.
    EXPECT_EQ(plan->GetCentreOffset(5), 2.75f);
    EXPECT_EQ(plan->GetCentreOffset(2), 2.75f);
}

TEST_F(AutoscanTest, AListThatStartsWithTheEndMarkGivesAnEmptyResult) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    // The 3 and 5 behind the mark must be ignored, although they are valid positions.
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({0xFF, 3, 5}, kAnalogTemplate));
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 1);
    EXPECT_EQ(plan->GetCount(), 0);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(ImageBytes(2240, 0xFF)));
}

TEST_F(AutoscanTest, AListOf160ChannelsHasNoEndMark) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    ImageBytes block = Block({}, kAnalogTemplate);
    // Fills all 160 places with the same channel, so reading has to stop at the length of the
    // list. The repeated channel is not merged: each place gives its own record.
    std::fill(block.begin() + 16, block.begin() + 176, 2);
    instrument.SetReadData("ReadAutoscanBlock", kPosition, block);
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 1);
    EXPECT_EQ(plan->GetCount(), 160);
    EXPECT_EQ(RecordAt(*plan, 159, kAnalogRecord)[2], 159);
}

TEST_F(AutoscanTest, AFailedReadOrAMissingTableLeavesTheResultEmpty) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    // A good read comes first, so that the zero counts below prove the old record was dropped.
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({3, 0xFF}, kAnalogTemplate));
    ASSERT_EQ(plan->ReadFromInstrument(kPosition), 1);
    ASSERT_EQ(plan->GetCount(), 1);

    instrument.SetAnswer("ReadAutoscanBlock", 0);
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 0);
    EXPECT_EQ(plan->GetCount(), 0);

    // No channel table: no frequencies are made up.
    instrument.SetAnswer("ReadAutoscanBlock", 1);
    // The channel table is found through the reference path; the refresh makes the plan look along
    // the new path before the next read.
    plan->SetReferencePath("Instrument Files\\Elsewhere");
    plan->RefreshFileNumber();
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 0);
    EXPECT_EQ(plan->GetCount(), 0);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(ImageBytes(2240, 0xFF)));

    app.m_pInstrument = nullptr;
    EXPECT_EQ(plan->ReadFromInstrument(kPosition), 0);
}

TEST_F(AutoscanTest, ResultsAreOnlyErased) {
    auto* plan = Result<CChannel_Autoscan_digital>(7);
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({3, 5, 0xFF}, kDigitalTemplate));
    ASSERT_EQ(plan->ReadFromInstrument(kPosition), 1);
    // Forgets the read above, so the empty call list speaks for the download alone.
    instrument.ClearCalls();
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());

    // Once marked, the download becomes an erase by kind and position and hands back the
    // instrument's answer, 0 or 1.
    plan->MarkForErase();
    instrument.SetAnswer("EraseItemByKind", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    ASSERT_THAT(instrument.CallNames(), ElementsAre("EraseItemByKind"));
    EXPECT_EQ(instrument.Calls()[0].file, 7);
    EXPECT_EQ(instrument.Calls()[0].value, kPosition);
    instrument.SetAnswer("EraseItemByKind", 1);
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
}

TEST_F(AutoscanTest, EditsAreRefusedAndChangeNothing) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    instrument.SetReadData("ReadAutoscanBlock", kPosition, Block({3, 5, 0xFF}, kAnalogTemplate));
    ASSERT_EQ(plan->ReadFromInstrument(kPosition), 1);
    const ImageBytes before(plan->GetImage().begin(), plan->GetImage().end());
    // The dialog is scripted to accept a change. The run count of 0 below shows that EditRecord
    // refuses before opening it.
    ScriptAnalog(IDOK, [](CModifyAnalogValues& v) { v.programIndex = 9; });
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->InsertRecord(0), 0);
    EXPECT_EQ(plan->DeleteRecord(0), 0);
    EXPECT_EQ(plan->UploadFromInstrument(), 0);
    EXPECT_EQ(plan->SetImageRecord(0, 1, 1, 1, 1, 100.0, 0, 0, 0, 0, 0, 0, 0), 0);
    ImageBytes entry(20, 0);
    plan->GetRecord(0, entry.data());
    entry[3] = 4;
    EXPECT_EQ(plan->SetRecord(0, entry.data()), 0) << "the writer of a result refuses";
    // Reading the record again overwrites the local 4 with the stored channel, 3, if the write was
    // really refused.
    ASSERT_EQ(plan->GetRecord(0, entry.data()), 1);
    EXPECT_NE(entry[3], 4);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(plan->GetCount(), 2);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(before));
}

TEST_F(AutoscanTest, AnAnalogChannelAddedFromAListIsShown) {
    auto* plan = Result<CChannel_Autoscan_analog>(6);
    // The first argument picks the channel table and the second the channel in it. No block is
    // read here.
    EXPECT_EQ(plan->AddScannedChannel(0, 3), 1);
    EXPECT_EQ(plan->AddScannedChannel(0, 1), 1);
    ASSERT_EQ(plan->GetCount(), 2);
    // Plan: the position 4 + 1; sounds 1 and 0 and colour 1 from the table's property record.
    EXPECT_THAT(RecordAt(*plan, 0, kAnalogRecord),
                ElementsAre(0x00, 0x05, 0x00, 0x03, 0x00, 0x07, 0x30, 0xD2, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00));
    // Programs follow the order of adding, not of the table: C1 comes second and gets program 1.
    // Its 0x0006F252 is 455250 kHz.
    EXPECT_THAT(RecordAt(*plan, 1, kAnalogRecord),
                ElementsAre(0x00, 0x05, 0x01, 0x01, 0x00, 0x06, 0xF2, 0x52, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00));
    EXPECT_THAT(Column(*plan, 0), ElementsAre("Autoscan05", "Autoscan05"));
    EXPECT_THAT(Column(*plan, 2), ElementsAre("C3", "C1"));
    ImageBytes entry(20, 0);
    ASSERT_EQ(plan->GetRecord(1, entry.data()), 1);
    EXPECT_EQ(entry[14], 1);
    EXPECT_EQ(entry[16], 1);

    EXPECT_EQ(plan->AddScannedChannel(3, 1), 0) << "no such table";
    EXPECT_EQ(plan->GetCount(), 2);
}

TEST_F(AutoscanTest, ADigitalChannelAddedFromAListCopiesTheTemplateWithoutCentreOffset) {
    auto* plan = Result<CChannel_Autoscan_digital>(7);
    ImageBytes entry(20, 0);
    entry[1] = 2;
    entry[8] = 2;
    entry[12] = 0x9F;
    // 6900 is 0x1AF4, stored low byte first here; the record is expected to end with 0x1A, 0xF4,
    // high byte first.
    StoreLE16(entry.data() + 14, 6900);
    entry[17] = 0xF4;
    entry[19] = 0x1A;
    EXPECT_EQ(plan->AddScannedChannel(entry.data(), 4), 1);
    // 0x00075012 is 479250 kHz, C4's table frequency as it stands. The same channel from a block
    // would get 2750 more.
    EXPECT_THAT(RecordAt(*plan, 0, kDigitalRecord),
                ElementsAre(0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x50, 0x12, 0x02, 0x9F, 0x1A, 0xF4));
    EXPECT_THAT(Column(*plan, 0), ElementsAre("Autoscan02"));
    EXPECT_EQ(plan->AddScannedChannel(nullptr, 4), 0);
}

}  // namespace
