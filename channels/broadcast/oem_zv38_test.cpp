// CChannel_Oem_ZV38: defaults, the dialog transfers and its two requests, the two-file
// transfers (fake instrument) and the archive form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_oem_zv38.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

using Bytes = std::vector<BYTE>;
using Z = CChannel_Oem_ZV38;
using Names = std::vector<std::string>;

class OemZv38Test : public ::testing::Test {
protected:
    // Sending needs a connected instrument, so the tests start connected and the ones about
    // refusal change that. File number 2 and the name Custom turn up again in the recorded
    // instrument calls.
    void SetUp() override {
        app.m_pInstrument = &instrument;
        app.m_bConnected = 1;
        auto* propriety = new CPropriety_Oem_ZV38;
        propriety->SetName("Custom");
        propriety->SetFileNumber(2);
        record = std::make_unique<Z>(propriety);
    }
    // The callback refers to this fixture's members, so it must not stay registered beyond the
    // test.
    void TearDown() override { RegisterModifyOemZv38Dialog(nullptr); }

    // Puts the scripted answer behind the dialog and runs ApplyOemData with two standard names.
    // shown keeps the values as offered, before change touches them; change and answer are copied
    // since the callback outlives this call.
    int Edit(std::function<void(CModifyOemZv38Values&)> change, int answer = IDOK) {
        RegisterModifyOemZv38Dialog([&, change, answer](CModifyOemZv38Values& values) {
            shown = values;
            if (change) change(values);
            return answer;
        });
        CStringArray names;
        names.Add("T1");
        names.Add("T2");
        return record->ApplyOemData(2, names);
    }
    // Sets the values in the property record that decide whether the two read methods go to the
    // instrument.
    void SetFlag(BYTE type, int32_t flag) { record->GetPropriety()->SetValue(type, &flag); }

    CAppState app;
    CFakeInstrument instrument;
    CScriptedMessageBox boxes;
    // Declared after the application state, the instrument and the message boxes, so it is
    // destroyed before them.
    std::unique_ptr<Z> record;
    CModifyOemZv38Values shown;
};

TEST_F(OemZv38Test, LeakageFrequencyIsShownInKilohertzAndStoredInHundredsOfHertz) {
    record->SetDefaults();
    // 1300000 hundreds of hertz are 130 MHz, or 130000 kHz: the stored number is ten times the
    // shown one. Bytes 20 to 23 hold it low byte first.
    StoreLE32(record->GetBlock().data() + 20, 1300000);
    Edit(nullptr);
    EXPECT_EQ(shown.leakageFrequency, 130000u);
    EXPECT_EQ(shown.standardNameCount, 2);
    EXPECT_EQ(shown.volume, 50);
    EXPECT_EQ(Bytes(record->GetBlock().begin() + 20, record->GetBlock().begin() + 24), FromHex("20d61300"));

    // The frequency is multiplied by ten on its way back, while volume and colour are stored as
    // they are, in bytes 4 and 12. The default threshold does not go into the block at all but
    // becomes the record's reference.
    Edit([](CModifyOemZv38Values& v) { v.leakageFrequency = 120000; v.volume = 20; v.colour = 30; v.defaultThreshold = 1; });
    EXPECT_EQ(LoadLE32(record->GetBlock().data() + 20), 1200000u);
    EXPECT_EQ(record->GetBlock()[4], 20);
    EXPECT_EQ(record->GetBlock()[12], 30);
    EXPECT_EQ(record->GetReference(), 1);
}

TEST_F(OemZv38Test, UnchangedValuesKeepTheirBytes) {
    record->SetDefaults();
    record->GetBlock()[4] = 52;   // not a multiple of 5
    record->GetBlock()[13] = 47;
    // 1234567 is no whole number of kilohertz. Storing ten times the shown value would lose the
    // last digit, so a field is written only when the dialog changed it.
    StoreLE32(record->GetBlock().data() + 20, 1234567);
    const Z::Block before = record->GetBlock();
    EXPECT_EQ(Edit(nullptr), 1);
    EXPECT_EQ(record->GetBlock(), before);
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(OemZv38Test, AnInvalidBlockTakesTheDefaults) {
    // The block has not been set up yet, so opening the dialog fills it. The defaults take the
    // reference back from 3 to 0 too, and they stay although the dialog is cancelled.
    record->SetReference(3);
    Edit(nullptr, IDCANCEL);
    const BYTE* b = record->GetBlock().data();
    EXPECT_EQ(b[4], 50);
    // 30 8c 11 00 is 0x00118C30, or 1150000 hundreds of hertz: 115 MHz.
    EXPECT_EQ(Bytes(b + 20, b + 24), FromHex("308c1100"));
    EXPECT_EQ(Bytes(b + 36, b + 38), FromHex("55aa"));
    EXPECT_EQ(record->GetReference(), 0);
}

TEST_F(OemZv38Test, SaveExportsBothFilesThenReports) {
    record->SetDefaults();
    instrument.SetWriteSize("ExportOemData", Z::kBlockSize);
    // The request is carried out after the dialog closes with OK: first the block, then the
    // reference, then one message. The file number comes from the property record.
    EXPECT_EQ(Edit([](CModifyOemZv38Values& v) { v.saveRequested = 1; }), 1);
    EXPECT_EQ(instrument.CallNames(), (Names{"ExportOemData", "ExportOemRefData"}));
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[0].bytes, Bytes(record->GetBlock().begin(), record->GetBlock().end()));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "OEM Files creating successfully!");

    instrument.SetAnswer("ExportOemData", 0);
    boxes.Clear();
    // When the first export fails, its 0 becomes the result of ApplyOemData and the success
    // message is left out.
    EXPECT_EQ(Edit([](CModifyOemZv38Values& v) { v.saveRequested = 1; }), 0);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(OemZv38Test, SendAsksWritesBothFilesAndReports) {
    record->SetDefaults();
    // The first box asks and the second reports; the files are written between them, the block
    // before the reference.
    Edit([](CModifyOemZv38Values& v) { v.sendRequested = 1; });
    EXPECT_EQ(instrument.CallNames(), (Names{"WriteOemFile", "WriteOemRefFile"}));
    EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"Do you really want to download this file on Instrument",
                                                   "Download succesfully!"}));
    // The progress pointer is cleared once the transfer is over, so the instrument keeps no
    // pointer to a finished display.
    EXPECT_EQ(instrument.m_pProgress, nullptr);

    // Cancelled at the question: nothing sent.
    instrument.SetAnswer("WriteOemFile", 1);
    boxes.Clear();
    boxes.Answer(IDCANCEL);
    // The fake goes on adding to its list of calls, so the count before the edit is what the
    // cancelled send is compared with.
    const size_t calls = instrument.Calls().size();
    Edit([](CModifyOemZv38Values& v) { v.sendRequested = 1; });
    EXPECT_EQ(instrument.Calls().size(), calls);

    instrument.SetAnswer("WriteOemFile", 0);
    boxes.Clear();
    Edit([](CModifyOemZv38Values& v) { v.sendRequested = 1; });
    EXPECT_EQ(boxes.Texts().back(),
              " download  is aborted The meter may now hold its OEM settings only in part, or not at all.");
}

TEST_F(OemZv38Test, SendWithoutAConnectionOrDuringPrintCaptureSaysSo) {
    record->SetDefaults();
    // One variable drives both flags, so each pass has a single reason to refuse: first no
    // connection, then a connection that is busy with print capture.
    for (int printing : {0, 1}) {
        app.m_bConnected = printing;
        app.m_bPrintingReception = printing;
        boxes.Clear();
        Edit([](CModifyOemZv38Values& v) { v.sendRequested = 1; });
        // This is the only box: the state is checked before the question is asked.
        EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"No instrument connected!"}));
    }
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(OemZv38Test, TheSecondFileFollowsOnlyTheFirst) {
    record->SetDefaults();
    instrument.SetAnswer("WriteOemFile", 0);
    // The failed first file ends the transfer, so no WriteOemRefFile is recorded. With the erase
    // mark set the same method erases instead of writing, and it stops after a failed first step
    // in the same way.
    EXPECT_EQ(record->DownloadToInstrument(), 0);
    instrument.SetAnswer("EraseOemItem", 0);
    record->MarkForErase();
    EXPECT_EQ(record->DownloadToInstrument(), 0);
    EXPECT_EQ(instrument.CallNames(), (Names{"WriteOemFile", "EraseOemItem"}));
    // Erasing identifies the item by its name.
    EXPECT_EQ(instrument.Calls()[1].name, "Custom");

    instrument.SetAnswer("EraseOemItem", 1);
    EXPECT_EQ(record->DownloadToInstrument(), 1);
    record->ClearEraseMark();
    instrument.SetAnswer("WriteOemFile", 1);
    record->SetReference(4);
    EXPECT_EQ(record->DownloadToInstrument(), 1);
    // The list covers the whole test: the two failed attempts, then a complete erase, then a
    // complete write once the mark is cleared.
    EXPECT_EQ(instrument.CallNames(), (Names{"WriteOemFile", "EraseOemItem", "EraseOemItem", "EraseOemRefItem",
                                             "WriteOemFile", "WriteOemRefFile"}));
    // The reference itself is what the second write sends.
    EXPECT_EQ(instrument.Calls().back().value, 4);

    // The export to the memory file is a single operation, and its answer is passed on.
    instrument.SetAnswer("SaveOemDatEx", 0);
    EXPECT_EQ(record->ExportToMemFile(), 0);
    EXPECT_EQ(instrument.CallNames().back(), "SaveOemDatEx");
}

TEST_F(OemZv38Test, ReadsFollowTheirFlags) {
    SetFlag(PVT_OEM_FLAG, 0);
    SetFlag(PVT_OEM_VALUE2, 0);
    record->SetReference(5);
    app.m_byMemoryVersion = 9;
    // With both flags at 0 the reads succeed without touching the instrument: the block takes the
    // defaults and the reference falls from 5 to 0. The application's value goes from 9 to 0 as
    // well, since it follows byte 0 of the block.
    EXPECT_EQ(record->ReadOemFromInstrument(), 1);
    EXPECT_EQ(record->ReadOemRefFromInstrument(), 1);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(record->GetBlock()[4], 50);
    EXPECT_EQ(LoadLE32(record->GetBlock().data() + 20), 1150000u);
    EXPECT_TRUE(record->IsValid());
    EXPECT_EQ(record->GetReference(), 0);
    EXPECT_EQ(app.m_byMemoryVersion, 0);

    SetFlag(PVT_OEM_FLAG, 1);
    SetFlag(PVT_OEM_VALUE2, 1);
    Bytes served(Z::kBlockSize, 0);
    served[0] = 7;
    instrument.SetReadData("ReadOemFile", 2, served);
    instrument.SetReadData("ReadOemRefFile", 2, {3});
    // The served data is ready but the answer is 0, so the block must stay as the defaults left
    // it. The same data is taken over as soon as the answer is 1.
    instrument.SetAnswer("ReadOemFile", 0);
    const Z::Block before = record->GetBlock();
    EXPECT_EQ(record->ReadOemFromInstrument(), 0);
    EXPECT_EQ(record->GetBlock(), before);
    instrument.SetAnswer("ReadOemFile", 1);
    EXPECT_EQ(record->ReadOemFromInstrument(), 1);
    EXPECT_EQ(record->GetBlock()[0], 7);
    EXPECT_EQ(app.m_byMemoryVersion, 7);
    EXPECT_EQ(record->ReadOemRefFromInstrument(), 1);
    EXPECT_EQ(record->GetReference(), 3);
}

TEST_F(OemZv38Test, ArchiveOrderAndRoundTrip) {
    record->SetDefaults();
    record->SetReferenceName("REF");
    record->SetReference(2);
    record->GetBlock()[0] = 7;
    // A value unlike its neighbours shows where byte 34 goes: it is stored straight after byte 17,
    // ahead of bytes 12 to 16.
    record->GetBlock()[34] = 0xFE;
    const Bytes stored = Store(*record);
    // The block's 35 stored bytes and the reference byte end the form.
    const Bytes tail(stored.end() - 36, stored.end());
    // 0-11, 17, 34, 12-16, 32 (2), 28, 29, 30 (2), 24 (4), 20 (4), 36 (2), reference.
    EXPECT_EQ(ToHex(tail), "070002003201000001000000" "00fe" "3232320000" "0100" "00" "01" "0a00"
                           "14000000" "308c1100" "55aa" "02");
    app.m_byMemoryVersion = 0;
    Z loaded;
    Load(loaded, stored);
    EXPECT_EQ(app.m_byMemoryVersion, 7);
    // loaded started without a property record. The load has to create this derived type and not
    // just the base.
    EXPECT_NE(dynamic_cast<CPropriety_Oem_ZV38*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetReferenceName(), "REF");
    EXPECT_EQ(Store(loaded), stored);
}

}  // namespace
