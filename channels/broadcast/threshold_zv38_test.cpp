// CChannel_Threshold_ZV38: defaults, the dialog transfers and its send, the transfers (fake
// instrument) and the archive form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_threshold_zv38.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

using Bytes = std::vector<BYTE>;
using T = CChannel_Threshold_ZV38;
using Names = std::vector<std::string>;

// Loads the eight bytes as a little-endian integer and copies its bits into a double. Going
// through memcpy avoids reading the table through a double pointer, which would break the aliasing
// rules and might be misaligned.
double DoubleAt(const T::Table& table, int offset) {
    const uint64_t bits = LoadLE64(table.data() + offset);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

class ThresholdTest : public ::testing::Test {
protected:
    // File number 2 is the one the scripted read and the checked write must use. The name
    // "Custom3" is what an erase passes on.
    void SetUp() override {
        app.m_pInstrument = &instrument;
        auto* propriety = new CPropriety_Threshold_ZV38;
        propriety->SetName("Custom3");
        propriety->SetFileNumber(2);
        record = std::make_unique<T>(propriety);
        instrument.SetWriteSize("WriteThresholdFile", T::kTableSize);
    }
    // The registered dialog lives outside the fixture and writes to its member shown, so it must
    // be removed before the fixture is destroyed.
    void TearDown() override { RegisterModifyThresholdZv38Dialog(nullptr); }

    // Runs InitThresholds with a scripted dialog. The values are copied to shown before the change
    // is applied, so shown tells what the record offered, not what the dialog left. An empty
    // change with IDOK stands for a user who confirms without touching anything.
    int Edit(std::function<void(CModifyThresholdZv38Values&)> change, int answer = IDOK) {
        RegisterModifyThresholdZv38Dialog([&, change, answer](CModifyThresholdZv38Values& values) {
            shown = values;
            if (change) change(values);
            return answer;
        });
        return record->InitThresholds();
    }
    // Returns a copy, so a test can keep it and compare it with the table after a later step.
    Bytes TableBytes() { return Bytes(record->GetTable().begin(), record->GetTable().end()); }

    CAppState app;
    CFakeInstrument instrument;
    CScriptedMessageBox boxes;
    std::unique_ptr<T> record;
    CModifyThresholdZv38Values shown;
};

// With the flag at 0 the upload fills in the defaults and answers 1 without a single instrument
// call. Words are little-endian tenths: 3c00 is 60, shown as 6, and 7c01 is 380, shown as 38. An
// unset word is 0xFFFF and an unset double is -1.0.
TEST_F(ThresholdTest, DefaultsWithoutTheInstrumentWhenTheFlagIsClear) {
    int32_t flag = 0;
    record->GetPropriety()->SetValue(PVT_THRESHOLD_FLAG, &flag);
    // Bytes 80 to 159 form a set that the dialog has no fields for. The 0x5A pattern shows whether
    // a step overwrites it.
    std::memset(record->GetTable().data() + 80, 0x5A, 80);
    EXPECT_EQ(record->UploadFromInstrument(), 1);
    EXPECT_TRUE(instrument.Calls().empty());
    const Bytes t = TableBytes();
    EXPECT_EQ(Bytes(t.begin() + 10, t.begin() + 12), FromHex("3c00"));
    EXPECT_EQ(Bytes(t.begin() + 330, t.begin() + 332), FromHex("1e00"));
    EXPECT_EQ(Bytes(t.begin() + 408, t.begin() + 410), FromHex("7c01"));
    EXPECT_EQ(Bytes(t.begin() + 410, t.begin() + 412), FromHex("3200"));
    EXPECT_EQ(Bytes(t.begin() + 0, t.begin() + 2), FromHex("ffff"));
    EXPECT_EQ(Bytes(t.begin() + 8, t.begin() + 10), FromHex("0000"));
    EXPECT_EQ(DoubleAt(record->GetTable(), 160 + 16), -1.0);
    EXPECT_EQ(Bytes(t.begin() + 80, t.begin() + 160), Bytes(80, 0x5A));  // the unshown set
}

TEST_F(ThresholdTest, UploadAnswersTheInstrumentAndAFailureKeepsTheTable) {
    int32_t flag = 1;
    record->GetPropriety()->SetValue(PVT_THRESHOLD_FLAG, &flag);
    instrument.SetReadData("ReadThresholdFile", 2, Bytes(T::kTableSize, 0x22));
    instrument.SetAnswer("ReadThresholdFile", 0);
    record->SetDefaults();
    const Bytes before = TableBytes();
    EXPECT_EQ(record->UploadFromInstrument(), 0);
    EXPECT_EQ(TableBytes(), before);
    instrument.SetAnswer("ReadThresholdFile", 1);
    EXPECT_EQ(record->UploadFromInstrument(), 1);
    EXPECT_EQ(TableBytes(), Bytes(T::kTableSize, 0x22));
    // Each upload asks for the name first and then for the file; the failed one does so too, which
    // makes four calls.
    EXPECT_EQ(instrument.CallNames(), (Names{"ReadThresholdName", "ReadThresholdFile", "ReadThresholdName",
                                             "ReadThresholdFile"}));
}

TEST_F(ThresholdTest, TenthsBecomeUnitsAndBackAndUnsetStaysUnset) {
    record->SetDefaults();
    // 65 is no whole number of units: the dialog shows 6, and converting that back would give 60.
    // The table must therefore keep its old word whenever the dialog value is unchanged.
    StoreLE16(record->GetTable().data() + 160 + 2, 65);  // COFDM min power tolerance
    const Bytes before = TableBytes();
    Edit(nullptr);
    EXPECT_EQ(shown.qam.values[5], 6);
    EXPECT_EQ(shown.qam.values[0], -1);
    EXPECT_EQ(shown.qam.ber[0], -1.0);
    EXPECT_EQ(shown.cofdm.values[1], 6);
    EXPECT_EQ(shown.analog[4], 38);
    EXPECT_EQ(TableBytes(), before);  // 65 unchanged stays 65

    // Changed fields are multiplied by ten, the doubles as well: 45 becomes 450 and 0.5 becomes
    // 5.0. A value of -1 is not scaled but stored as 0xFFFF.
    Edit([](CModifyThresholdZv38Values& v) {
        v.qam.values[5] = 7;
        v.qam.values[4] = -1;
        v.dvbs2.values[0] = 45;
        v.dvbs.ber[4] = 0.5;
        v.analog[0] = 60;
    });
    const T::Table& t = record->GetTable();
    EXPECT_EQ(LoadLE16(t.data() + 10), 70);
    EXPECT_EQ(LoadLE16(t.data() + 8), 0xFFFF);
    EXPECT_EQ(LoadLE16(t.data() + 320), 450);
    // The DVB-S set starts at 240 and its doubles 16 bytes later; the fifth lies another 4 * 8 =
    // 32 bytes on, at 288.
    EXPECT_EQ(DoubleAt(t, 240 + 16 + 32), 5.0);
    EXPECT_EQ(LoadLE16(t.data() + 400), 600);
    EXPECT_EQ(LoadLE16(t.data() + 162), 65);
}

// The same change is made twice, first cancelled and then confirmed. Even the confirmed one must
// leave the set at 80 alone, and the write sends the whole table with that set in it.
TEST_F(ThresholdTest, CancelChangesNothingAndTheUnshownSetSurvives) {
    record->SetDefaults();
    std::memset(record->GetTable().data() + 80, 0x5A, 80);
    const Bytes before = TableBytes();
    Edit([](CModifyThresholdZv38Values& v) { v.qam.values[5] = 9; }, IDCANCEL);
    EXPECT_EQ(TableBytes(), before);
    Edit([](CModifyThresholdZv38Values& v) { v.qam.values[5] = 9; });
    EXPECT_EQ(Bytes(record->GetTable().begin() + 80, record->GetTable().begin() + 160), Bytes(80, 0x5A));
    EXPECT_EQ(record->DownloadToInstrument(), 1);
    EXPECT_EQ(instrument.Calls().back().bytes, TableBytes());
}

TEST_F(ThresholdTest, TheDialogsSendAppliesItsValuesAndATreeWriteSendsTheTableAsItIs) {
    record->SetDefaults();
    // The send works at once: it puts 8 into the table as 80 and writes it. The later 6 is dropped
    // by the cancel, but the cancel does not take back what was sent.
    Edit([](CModifyThresholdZv38Values& v) {
        v.qam.values[5] = 8;
        EXPECT_EQ(v.send(v), 1);
        v.qam.values[5] = 6;  // then cancelled
    }, IDCANCEL);
    ASSERT_EQ(instrument.CallNames(), (Names{"WriteThresholdFile"}));
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(LoadLE16(instrument.Calls()[0].bytes.data() + 10), 80);
    EXPECT_EQ(LoadLE16(record->GetTable().data() + 10), 80);

    // 33 would become 30 if it passed through the dialog's whole units, so finding 33 in the
    // written bytes shows that this path sends the table unconverted.
    StoreLE16(record->GetTable().data() + 10, 33);
    EXPECT_EQ(record->DownloadToInstrument(), 1);
    EXPECT_EQ(LoadLE16(instrument.Calls().back().bytes.data() + 10), 33);

    // A record marked for erase is erased by its name instead of being written, and the
    // instrument's answer 0 is passed back.
    record->MarkForErase();
    instrument.SetAnswer("EraseThresholdItem", 0);
    EXPECT_EQ(record->DownloadToInstrument(), 0);
    EXPECT_EQ(instrument.Calls().back().name, "Custom3");
}

// The archive does not carry the instrument file, so a reloaded record has properties but nowhere
// to write to. Both refusals come before any instrument call, and each shows one message, hence
// two texts.
TEST_F(ThresholdTest, ATableWithoutAnInstrumentFileIsNotWritten) {
    T reloaded;
    Load(reloaded, Store(*record));
    ASSERT_NE(reloaded.GetPropriety(), nullptr);
    EXPECT_EQ(reloaded.DownloadToInstrument(), 0);
    T bare;
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

TEST_F(ThresholdTest, ArchiveFormAndRoundTrip) {
    record->SetDefaults();
    record->SetReferenceName("R");
    record->m_nModelCode = 37;
    std::memset(record->GetTable().data() + 80, 0x5A, 80);
    const Bytes stored = Store(*record);
    // Node "" then name "R", flag 1, model 37, the table as it is.
    Bytes expected = FromHex("02000000" "00" "0152" "01000000" "25");
    expected.insert(expected.end(), record->GetTable().begin(), record->GetTable().end());
    EXPECT_EQ(stored, expected);
    T loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
    EXPECT_NE(dynamic_cast<CPropriety_Threshold_ZV38*>(loaded.GetPropriety()), nullptr);
}

}  // namespace
