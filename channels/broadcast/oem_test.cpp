// CChannel_Oem: defaults, the dialog transfers (through the dialog seam), the instrument
// transfers (fake instrument) and the archive form (golden bytes computed with Python struct).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_oem.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"

namespace {

using Bytes = std::vector<BYTE>;
using O = CChannel_Oem;

// Lets the expected bytes be grouped by field. The text is taken by value because the spaces are
// erased in place.
Bytes Hex(std::string hex) {
    std::erase(hex, ' ');
    return FromHex(hex);
}

class OemTest : public ::testing::Test {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    // The registered callback writes into this fixture's members and outlives the Edit call, so it
    // has to go before the fixture does.
    void TearDown() override { RegisterModifyOemDialog(nullptr); }

    // Runs InitOemData with a dialog that applies change (or cancels) and keeps what it saw.
    int Edit(CChannel_Oem& record, std::function<void(CModifyOemValues&)> change, int answer = IDOK) {
        // change and answer are copied because the callback stays registered after Edit has
        // returned. shown is filled before change runs, so it holds what the record offered and
        // not what the test typed.
        RegisterModifyOemDialog([&, change, answer](CModifyOemValues& values) {
            shown = values;
            if (change) change(values);
            return answer;
        });
        return record.InitOemData();
    }

    CAppState app;
    CFakeInstrument instrument;
    CModifyOemValues shown;
};

TEST_F(OemTest, ANewRecordShowsTheDefaultsInDialogUnits) {
    CChannel_Oem record;
    EXPECT_EQ(record.GetTypeCode(), 35);
    EXPECT_FALSE(record.IsValid());
    // The record starts invalid, and InitOemData puts in the defaults before the dialog opens. So
    // even a cancelled dialog answers 1 and leaves a valid record.
    EXPECT_EQ(Edit(record, nullptr, IDCANCEL), 1);
    EXPECT_TRUE(record.IsValid());
    EXPECT_EQ(shown.volume, 1);
    EXPECT_EQ(shown.brightness, 4);
    // The stored levels are tenths of the dialog's unit: 450 shows as 45, 60 as 6, 500 as 50 and
    // 400 as 40. Volume and brightness go in steps of 20: byte 129 holds 20 and shows 1, byte 132
    // holds 80 and shows 4.
    EXPECT_EQ(shown.minPower, 45);
    EXPECT_EQ(shown.minNmarg, 6);
    EXPECT_EQ(shown.minLevel, 50);
    EXPECT_EQ(shown.minCn, 40);
    EXPECT_DOUBLE_EQ(shown.maxAber, 1e-6);
    EXPECT_EQ(shown.setupNumber, 1);
    EXPECT_EQ(shown.setupName, "SETUP");
    EXPECT_FALSE(shown.showConnection);
    // The setup number of the defaults reaches the application state although the dialog was
    // cancelled.
    EXPECT_EQ(app.m_byMemoryVersion, 1);
}

TEST_F(OemTest, ChoosingMinPowerSixtyStoresSixHundredInBothDigitalSets) {
    CChannel_Oem record;
    record.SetDefaults();
    Edit(record, [](CModifyOemValues& v) { v.minPower = 60; });
    const BYTE* b = record.GetBlock().data();
    // 60 in the dialog is 600 tenths, 0x0258, stored with the low byte first as 58 02. The two
    // digital sets lie 48 bytes apart, at 144 and 192.
    EXPECT_EQ(Bytes(b + 144, b + 146), Hex("5802"));
    EXPECT_EQ(Bytes(b + 192, b + 194), Hex("5802"));
    EXPECT_EQ(LoadLE16(b + 240), 500);  // the analogue set keeps its own
}

TEST_F(OemTest, ConfirmingUnchangedKeepsTheBlockByteIdentical) {
    CChannel_Oem record;
    record.SetDefaults();
    BYTE* b = record.GetBlock().data();
    // Values that the dialog units cannot show exactly.
    StoreLE16(b + 144, 455);
    StoreLE16(b + 148, 65);
    // 30 lies between volume steps 1 (20) and 2 (40), and 90 is no multiple of 20 either. Writing
    // each shown value back without checking whether it changed would round these bytes, and would
    // turn 455 into a multiple of ten.
    b[129] = 30;
    b[132] = 90;
    StoreLE16(b + 244, 405);
    const double aber = 3e-6;
    std::memcpy(b + 160, &aber, sizeof aber);
    // The text at byte 56 is empty here, so these bytes lie behind its end. Copying the unchanged
    // text back with zero padding would wipe them.
    std::memcpy(b + 64, "\0tail", 5);  // bytes after a text's end
    const O::Block before = record.GetBlock();
    Edit(record, nullptr);
    EXPECT_EQ(record.GetBlock(), before);
}

TEST_F(OemTest, EditedValuesReachTheirBytes) {
    CChannel_Oem record;
    record.SetDefaults();
    Edit(record, [](CModifyOemValues& v) {
        v.texts[0] = "ftp.example.org";
        v.texts[2] = "secret";
        v.volume = 3;
        v.brightness = 2;
        v.minNmarg = 7;
        v.minLevel = 30;
        v.minCn = 45;
        v.maxAber = 1e-8;
        v.setupNumber = 9;
        v.setupName = "SITE";
        v.unit = 2;
    });
    const BYTE* b = record.GetBlock().data();
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "ftp.example.org");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 56), "secret");
    EXPECT_EQ(b[129], 60);
    EXPECT_EQ(b[132], 40);
    EXPECT_EQ(b[127], 2);
    // One dialog field feeds both digital sets: 7 becomes 70 at 148 and again at 196. The level
    // and C/N fields go to the analogue set alone, at 240 and 244.
    EXPECT_EQ(LoadLE16(b + 148), 70);
    EXPECT_EQ(LoadLE16(b + 196), 70);
    EXPECT_EQ(LoadLE16(b + 240), 300);
    EXPECT_EQ(LoadLE16(b + 244), 450);
    double aber = 0;
    // The aberration is a double inside a byte block, so it is copied out rather than read through
    // a cast pointer. 208 is its place in the second digital set, 48 bytes after 160.
    std::memcpy(&aber, b + 208, sizeof aber);
    EXPECT_DOUBLE_EQ(aber, 1e-8);
    EXPECT_EQ(b[114], 9);
    // An accepted setup number is mirrored from byte 114 into the application state.
    EXPECT_EQ(app.m_byMemoryVersion, 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 115), "SITE");
}

TEST_F(OemTest, CancelChangesNothing) {
    CChannel_Oem record;
    record.SetDefaults();
    const O::Block before = record.GetBlock();
    // The callback does change the values before it answers IDCANCEL, so the test proves that
    // InitOemData drops them and not merely that nothing was typed.
    Edit(record, [](CModifyOemValues& v) { v.volume = 5; v.minPower = 30; }, IDCANCEL);
    EXPECT_EQ(record.GetBlock(), before);
}

TEST_F(OemTest, TheConnectionChoiceStandsForTextThreeUnderModel48) {
    app.m_nModelCode = 48;
    CChannel_Oem record;
    record.SetDefaults();
    // Two bytes, so that the terminator goes with the digit. 7 is outside the choice's range and
    // is offered as 1; choosing 0 then differs from what was shown and is written back as the text
    // "0".
    std::memcpy(record.GetBlock().data() + 56, "7", 2);
    Edit(record, [](CModifyOemValues& v) { v.connection = 0; });
    EXPECT_TRUE(shown.showConnection);
    EXPECT_EQ(shown.connection, 1);  // limited to 0..1
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data() + 56), "0");
}

TEST_F(OemTest, TheTextsAreMarkedForMasking) {
    EXPECT_EQ(CModifyOemValues::kSecretEdit, 1102);
    // The index is the one used for texts: entry 2 is the text stored at byte 56, so reordering
    // the edit ids would move the masking to another text.
    EXPECT_EQ(CModifyOemValues::kTextEdits[2], CModifyOemValues::kSecretEdit);
}

// ---- Transfers -----------------------------------------------------------------------------

TEST_F(OemTest, ReadsAnswerTheInstrumentAndAFailureKeepsTheBlock) {
    // Both ways of reading follow the same rules, so one body checks them; op names the instrument
    // operation and picks the method that belongs to it.
    for (const std::string op : {"ReadOemRecord", "ReadOemRecordAlt"}) {
        CChannel_Oem record;
        record.SetDefaults();
        Bytes served(O::kBlockSize, 0x11);
        served[114] = 5;
        instrument.SetReadData(op, -1, served);
        auto read = [&] { return op == "ReadOemRecord" ? record.ReadOemBlock() : record.ReadOemBlockForImport(); };

        // The data is already in place when the instrument answers 0, so a method that copied
        // before looking at the answer would be caught here. The block and the mirrored setup
        // number must both stay.
        instrument.SetAnswer(op, 0);
        const O::Block before = record.GetBlock();
        app.m_byMemoryVersion = 0;
        EXPECT_EQ(read(), 0) << op;
        EXPECT_EQ(record.GetBlock(), before) << op;
        EXPECT_EQ(app.m_byMemoryVersion, 0) << op;

        instrument.SetAnswer(op, 1);
        EXPECT_EQ(read(), 1) << op;
        EXPECT_EQ(Bytes(record.GetBlock().begin(), record.GetBlock().end()), served) << op;
        // Byte 114 of the served block, 5, becomes the application's value only after a successful
        // read.
        EXPECT_EQ(app.m_byMemoryVersion, 5) << op;
    }
}

TEST_F(OemTest, WriteAndExportHandTheBlockAndAnswerTheInstrument) {
    CChannel_Oem record;
    record.SetDefaults();
    // The fake is told the block size for the two operations whose bytes are compared below.
    instrument.SetWriteSize("WriteOemRecord", O::kBlockSize);
    instrument.SetWriteSize("SaveOemDat", O::kBlockSize);
    // Only the export is set to fail. The 1 from the write and the 0 from the export show that
    // each method passes on its own operation's answer.
    instrument.SetAnswer("SaveOemDat", 0);
    EXPECT_EQ(record.DownloadCustomized(), 1);
    EXPECT_EQ(record.ExportToMemFile(), 0);
    ASSERT_EQ(instrument.CallNames(), (std::vector<std::string>{"WriteOemRecord", "SaveOemDat"}));
    const Bytes block(record.GetBlock().begin(), record.GetBlock().end());
    EXPECT_EQ(instrument.Calls()[0].bytes, block);
    EXPECT_EQ(instrument.Calls()[1].bytes, block);

    // Without an instrument the transfers answer 0 instead of calling through the null pointer.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(record.DownloadCustomized(), 0);
    EXPECT_EQ(record.ExportToMemFile(), 0);
    EXPECT_EQ(record.ReadOemBlock(), 0);
}

// ---- Archive -------------------------------------------------------------------------------

// "OEM", text "", a property record, model 39; the defaults with text 1 "srv" and setup 7.
const char* const kStored =
    "02000000 03 4f454d"
    "00 01000000 27"
    "73727600000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "55aa 07 534554555000000000000000"
    "00 00 14 01 50 00 01 01 0000"
    "c201 b004 3c00 7b14ae47e17a843f 8dedb5a0f7c6b03e"
    "c201 b004 3c00 7b14ae47e17a843f 8dedb5a0f7c6b03e"
    "f401 b004 9001";

TEST_F(OemTest, StoresTheHandComputedBytesAndLoadingSetsTheSetupNumber) {
    CChannel_Oem record(new CPropriety);
    record.SetName("OEM");
    record.m_nModelCode = 39;
    record.SetDefaults();
    std::memcpy(record.GetBlock().data(), "srv", 3);
    record.GetBlock()[114] = 7;
    record.GetBlock()[131] = 0x5A;  // not stored in files
    record.GetBlock()[270] = 0x5A;  // reserved: not stored
    const Bytes expected = Hex(kStored);
    // The terms are the fields in order: a 4-byte number, the name with its length byte, an empty
    // text, a 4-byte number, the model code and 187 bytes of the block. The check stops a
    // miscounted hex line before the comparison makes it look like an archive fault.
    ASSERT_EQ(expected.size(), 4u + 4 + 1 + 4 + 1 + 187);
    EXPECT_EQ(Store(record), expected);

    // Cleared so that the 7 below can come only from loading.
    app.m_byMemoryVersion = 0;
    CChannel_Oem loaded;
    Load(loaded, expected);
    EXPECT_EQ(app.m_byMemoryVersion, 7);
    EXPECT_EQ(loaded.m_nModelCode, 39);
    // loaded was built without a property record, so the one found here was created by the load.
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_EQ(Store(loaded), expected);
}

TEST_F(OemTest, AShortArchiveLeavesTheBlock) {
    Bytes cut = Hex(kStored);
    // The last six bytes are three 16-bit values, so the cut falls in the middle of the second.
    // Nearly everything can still be read, yet the block must stay as it was: it may be replaced
    // only once the whole form has been read.
    cut.resize(cut.size() - 3);
    CChannel_Oem loaded;
    loaded.SetDefaults();
    const O::Block before = loaded.GetBlock();
    EXPECT_ANY_THROW(Load(loaded, cut));
    EXPECT_EQ(loaded.GetBlock(), before);
}

}  // namespace
