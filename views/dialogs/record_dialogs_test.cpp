// The records open the dialogs: what Add and Modify store, and an untouched OK that leaves the
// archive as it was.
#include "channels/broadcast/memory_image_test_support.h"
#include "channels/broadcast/plan_kelvo_test_support.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// Both images have room for 160 records: 2240 / 14 for analog and 1920 / 12 for digital.
constexpr size_t kAnalogImage = 2240, kDigitalImage = 1920, kDigitalRecord = 12, kAnalogRecord = 14;
constexpr int kRecordChannel = 1046, kRecordModulation = 1072, kRecordType = 1092;

// Joins the image fixture to the dialog driver: Drive gets a call that opens a dialog and a
// function that plays the user, and gives back the call's answer.
class MemoryRecordDialogTest : public MemoryImageTest, public DialogDriver {
protected:
    void SetUp() override {
        CDirectory* folder = AddTableFolder();
        // The records refer to channels by position, so the order of the entries matters: position
        // 1 is E22 and position 2 is E23.
        AddTable(*folder, NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
        AddTable(*folder, NewChannelTable("UHF", 1, {{"21", 474.0}, {"22", 482.0}, {"23", 490.0}}));
    }
    static void Ok(CDialog& d) { AfxClickDlgButton(&d, IDOK); }
};

TEST_F(MemoryRecordDialogTest, AnalogModifyStoresTheChannelAndAnUntouchedOkNothing) {
    // The record's byte 0x40 differs from the 0x32 that CCIR gives further down, so an OK that
    // refilled it from the table would change the archive.
    auto* plan = AddPlan<CChannel_ter_analog>(
        "TV Analog Plan", 0, ImageOf(kAnalogImage, {AnalogRecord(0, 1, 0, 1, 479250, 0x40, 1, 0x5A)}), 1);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, Ok), 1);
    EXPECT_EQ(Archived(*plan), before);
    // Cancel answers 0, while OK answers 1 even when nothing was changed.
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, [](CDialog& d) { AfxClickDlgButton(&d, IDCANCEL); }), 0);
    EXPECT_EQ(Archived(*plan), before);

    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                    [](CDialog& d) {
                        Choose(d, kRecordChannel, 2);
                        Ok(d);
                    }),
              1);
    // E23 at 487.25 MHz, CCIR's sounds (mono 2, stereo 3), the carried bytes as they were.
    EXPECT_EQ(RecordAt(*plan, 0, kAnalogRecord), AnalogRecord(0, 1, 0, 2, 487250, 0x32, 1, 0x5A));
}

TEST_F(MemoryRecordDialogTest, DigitalKeepsACodeTheListLacksUnlessAModulationIsChosen) {
    // 476750 kHz is 2.75 MHz above the 474.0 of channel 21 in the UHF table.
    auto* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1, ImageOf(kDigitalImage, {DigitalRecord(1, 1, 0, 0, 476750, 7, 0x1A, 0xF4)}), 1);
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, Ok), 1);
    EXPECT_EQ(Archived(*plan), before) << "code 7 opened on the first entry and stays";

    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                    [](CDialog& d) {
                        Choose(d, kRecordModulation, 8);  // "OFDM 8k"
                        Ok(d);
                    }),
              1);
    // The position in the list is not the stored code: entry 8 is kept as 15. The last byte goes
    // from 0xF4 to 0x00, while the 0x1A before it stays.
    EXPECT_EQ(RecordAt(*plan, 0, kDigitalRecord), DigitalRecord(1, 1, 0, 0, 476750, 15, 0x1A, 0x00));
}

TEST_F(MemoryRecordDialogTest, DigitalAddProposesTheNextChannelsCentre) {
    auto* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1, ImageOf(kDigitalImage, {DigitalRecord(1, 1, 0, 0, 476750, 2, 0x1A, 0xF4)}), 1);
    CString frequency;
    EXPECT_EQ(Drive([&] { return plan->AppendRecord(); },
                    [&](CDialog& d) {
                        // The proposal has to be read before OK, while the dialog still exists.
                        frequency = Text(d, 1070);
                        Ok(d);
                    }),
              1);
    // Channel 22 at 482.0 plus the same 2.75 MHz gives 484.75.
    EXPECT_EQ(frequency, CString("484.75"));
    // An assertion that ends the test, because the next line reads record 1.
    ASSERT_EQ(plan->GetCount(), 2);
    // Code 2 and the bytes 0x1A and 0xF4, which the user left alone, equal those of the first
    // record.
    EXPECT_EQ(RecordAt(*plan, 1, kDigitalRecord), DigitalRecord(1, 1, 1, 1, 484750, 2, 0x1A, 0xF4));
}

class KelvoRecordDialogTest : public KelvoPlanTest, public DialogDriver {};

TEST_F(KelvoRecordDialogTest, UntouchedOkKeepsTheTypeByteAndAChosenTypeStoresItsCode) {
    // Code 13 with bit 7 set, symbol rate 6.9.
    auto plan = Plan({Programme("E21", 476.75, 0x8D, 0x1A, 0xF4)});
    plan->SetTerrMinFreq(47.0f);
    plan->SetTerrMaxFreq(862.0f);
    // The whole archive is compared, so a change outside the entry would show as well.
    const std::vector<BYTE> before = Archived(*plan);
    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); }, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), 1);
    EXPECT_EQ(Archived(*plan), before);

    EXPECT_EQ(Drive([&] { return plan->EditRecord(0); },
                    [](CDialog& d) {
                        Choose(d, kRecordType, 3);  // "SCRAMB"
                        AfxTypeText(&d, 1151, "-2.5");
                        AfxClickDlgButton(&d, IDOK);
                    }),
              1);
    // The chosen type replaces the whole byte, bit 7 included. The typed -2.5 is kept in tenths as
    // -25, which is 0xFFE7 with the low byte first; the 6.9 before it was 6900, 0x1AF4 with the
    // high byte first.
    EXPECT_EQ(EntryAt(*plan, 0), Programme("E21", 476.75, 3, 0xE7, 0xFF));
}

TEST_F(KelvoRecordDialogTest, AddStoresTheDialogsProgramme) {
    auto plan = Plan({Programme("E21", 474.0, 13, 0x1A, 0xF4)});
    plan->SetTerrMinFreq(47.0f);
    plan->SetTerrMaxFreq(862.0f);
    // The new entry lands after the given position: inserting at 0 fills entry 1.
    EXPECT_EQ(Drive([&] { return plan->InsertRecord(0); },
                    [](CDialog& d) {
                        AfxTypeText(&d, 1148, "NEW");
                        AfxTypeText(&d, 1149, "500.5");
                        AfxClickDlgButton(&d, IDOK);
                    }),
              1);
    ASSERT_EQ(plan->GetCount(), 2);
    // Only the name and the frequency were typed; type 13 and the last two bytes match entry 0.
    EXPECT_EQ(EntryAt(*plan, 1), Programme("NEW", 500.5, 13, 0x1A, 0xF4));
}

}  // namespace
