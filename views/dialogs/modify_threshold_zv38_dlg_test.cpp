// "Threshold settings" (262) through its record: the lists by kind, exact selection of stored
// values, min/max coupling, Cancel, and "Pc -> Instrument" through the record's send.
#include "views/dialogs/modify_threshold_zv38_dlg.h"

#include <cstring>
#include <memory>

#include "channels/broadcast/channel_threshold_zv38.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "views/dialogs/oem_dialogs_test_support.h"

namespace {

using T = CChannel_Threshold_ZV38;
constexpr int kKind = 1092;
// Byte offsets of two kinds' sets within the record's table. A field is reached by adding its
// offset inside the set, so kDvbs + kMinBberThr is the first rate of the DVBS set.
constexpr int kDvbs = T::kDvbs, kAnalog = T::kAnalog;
// Word and double offsets within a digital set; words of the analogue set.
constexpr int kMinPowThr = 0, kMaxPowThr = 4, kMinBberThr = 16;
// Each quantity takes four two-byte words: min threshold, min tolerance, max threshold, max
// tolerance. A/V is the third quantity, so its minimum lies at 2 * 4 * 2 = 16 and its maximum two
// words on, at 20.
constexpr int kMinLevThr = 0, kMaxLevThr = 4, kMinAvThr = 16, kMaxAvThr = 20;

class ModifyThresholdTest : public SettingsDialogTest {
protected:
    // File number 2 is what the send test expects back in the recorded write. The defaults go into
    // the table before a dialog opens, because the first test checks the lists against them.
    ModifyThresholdTest() {
        auto* propriety = new CPropriety_Threshold_ZV38;
        propriety->SetName("Custom3");
        propriety->SetFileNumber(2);
        record = std::make_unique<T>(propriety);
        record->SetDefaults();
        instrument.SetWriteSize("WriteThresholdFile", T::kTableSize);
    }
    // Opens the record's dialog; the user acts, then OK unless the user closed it.
    void Edit(std::function<void(CDialog&)> user) {
        ActThenOk([&] { return record->InitThresholds(); }, std::move(user), IDOK);
    }
    // The cast to short turns a stored 0xFFFF back into -1, which is how "Off" is kept. Levels are
    // held in tenths, so a choice of 30 reads as 300.
    short Word(int offset) { return static_cast<short>(LoadLE16(record->GetTable().data() + offset)); }
    void SetWord(int offset, short value) { StoreLE16(record->GetTable().data() + offset, static_cast<WORD>(value)); }
    // Copying the bits with memcpy avoids reading a double through an integer pointer, and
    // StoreLE64 fixes the byte order whatever the host uses.
    void SetDouble(int offset, double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        StoreLE64(record->GetTable().data() + offset, bits);
    }
    // The exact search keeps "3" from landing on "30". A failed ASSERT leaves only this helper, so
    // the calling test runs on with the old selection.
    static void ChooseText(CDialog& d, int id, const char* text) {
        const int index = Combo(d, id).FindStringExact(-1, text);
        ASSERT_GE(index, 0) << text;
        Choose(d, id, index);
    }

    std::unique_ptr<T> record;
};

// The last value is included when the step lands on it: Numbers(30, 120, 5) gives "Off" and 19
// values, 20 entries in all.
std::vector<CString> Numbers(int first, int last, int step = 1) {
    std::vector<CString> texts{"Off"};
    for (int v = first; v <= last; v += step) texts.push_back(CString(std::to_string(v).c_str()));
    return texts;
}

// One dialog goes through kinds 0, 4, 3 and 1, so each switch has to replace the lists, labels and
// states that the previous kind left behind.
TEST_F(ModifyThresholdTest, TheDefaultTableShowsOffButTheNoiseMarginAndCn) {
    Edit([](CDialog& d) {
        EXPECT_EQ(Selected(d, kKind), "DVBS/DSS");
        EXPECT_EQ(Text(d, 1419), "DVBS/DSS");
        EXPECT_EQ(Selected(d, 1094), "Off");
        EXPECT_EQ(Selected(d, 1438), "0");
        EXPECT_EQ(Selected(d, 1440), "3");
        EXPECT_EQ(Selected(d, 1442), "Off");
        EXPECT_EQ(Selected(d, 1446), "Off");
        EXPECT_EQ(Entries(d, 1094), Numbers(30, 120, 5));
        EXPECT_EQ(Entries(d, 1438), Numbers(0, 25));
        EXPECT_FALSE(Enabled(d, 1443));
        EXPECT_FALSE(Enabled(d, 1447));
        EXPECT_EQ(Entries(d, 1442).size(), 38u);
        EXPECT_EQ(Entries(d, 1446).back(), "2e-4");
        // The template's own text, held as Windows-1252 (0xB5 for the micro sign).
        EXPECT_EQ(Text(d, 1420), CString("Min Pow Thr [dB\xB5V]:"));

        Choose(d, kKind, 4);
        EXPECT_EQ(Text(d, 1419), "TV ANALOG");
        EXPECT_EQ(Selected(d, 1438), "38");
        EXPECT_EQ(Selected(d, 1440), "5");
        EXPECT_EQ(Text(d, 1420), W1252("Min Lev Thr [dBµV]:"));
        EXPECT_EQ(Text(d, 1426), "Min C/N Thr [dB]:");
        EXPECT_EQ(Text(d, 1430), "Min A/V Thr [dB]:");
        EXPECT_EQ(Entries(d, 1438), Numbers(35, 60));
        EXPECT_EQ(Entries(d, 1442), Numbers(5, 20));
        EXPECT_EQ(Entries(d, 1443), Numbers(5, 20));
        // For the analogue kind this row holds A/V, whose maximum is in use, so the list that was
        // disabled for DVBS must come back enabled.
        EXPECT_TRUE(Enabled(d, 1443));
        EXPECT_FALSE(Enabled(d, 1444));
        // The analogue set has three quantities, so the fourth row goes away whole: four lists and
        // their four labels.
        for (int id : {1446, 1447, 1448, 1449, 1434, 1435, 1436, 1437}) EXPECT_FALSE(Visible(d, id)) << id;
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_262.png").IsEmpty());

        Choose(d, kKind, 3);
        EXPECT_EQ(Text(d, 1426), "Min Nma Thr [dB]:");
        EXPECT_EQ(Entries(d, 1438), Numbers(0, 40));
        EXPECT_EQ(Entries(d, 1446).back(), "1e-4");
        EXPECT_TRUE(Visible(d, 1446));
        EXPECT_FALSE(Enabled(d, 1443));
        Choose(d, kKind, 1);
        EXPECT_EQ(Entries(d, 1446).back(), "1e-7");
    });
}

// A stored value without an entry of its own must leave its list unselected (-1) rather than show
// a near match, and OK must not write over it: the word is still 100 afterwards.
TEST_F(ModifyThresholdTest, StoredValuesSelectOnlyTheirExactEntry) {
    SetWord(kDvbs + kMinPowThr, 100);         // 10 dBµV: not "100"
    SetDouble(kDvbs + kMinBberThr, 2e-5);     // 2e-6
    // Eight words fill the first 16 bytes of a digital set and the doubles follow, so min aBer,
    // the fifth double, starts at 16 + 8 * 4 = 48.
    SetDouble(kDvbs + 16 + 8 * 4, 1e-8);      // min aBer 1e-9: not listed
    Edit([](CDialog& d) {
        EXPECT_EQ(Combo(d, 1094).GetCurSel(), -1);
        EXPECT_EQ(Selected(d, 1442), "2e-6");
        EXPECT_EQ(Combo(d, 1446).GetCurSel(), -1);
    });
    EXPECT_EQ(Word(kDvbs + kMinPowThr), 100);
}

// The value just chosen wins and its partner moves. With the maximum at 50, a minimum of 60 lifts
// the maximum to 60; a maximum of 40 then pulls the minimum down to 40.
TEST_F(ModifyThresholdTest, MinimaAndMaximaStayInOrder) {
    Edit([](CDialog& d) {
        ChooseText(d, 1422, "50");
        ChooseText(d, 1094, "60");
        EXPECT_EQ(Selected(d, 1422), "60");
        ChooseText(d, 1422, "40");
        EXPECT_EQ(Selected(d, 1094), "40");
        // "Off" couples nothing.
        ChooseText(d, 1094, "Off");
        ChooseText(d, 1422, "30");
        EXPECT_EQ(Selected(d, 1094), "Off");
        // The analogue A/V pair is coupled too.
        Choose(d, kKind, 4);
        ChooseText(d, 1443, "10");
        ChooseText(d, 1442, "12");
        EXPECT_EQ(Selected(d, 1443), "12");
    });
    EXPECT_EQ(Word(kDvbs + kMinPowThr), -1);
    EXPECT_EQ(Word(kDvbs + kMaxPowThr), 300);
    EXPECT_EQ(Word(kAnalog + kMinAvThr), 120);
    EXPECT_EQ(Word(kAnalog + kMaxAvThr), 120);
    // The analogue level is shown in the same two lists as the DVBS power, so -1 here proves that
    // the earlier choices stayed in their own set.
    EXPECT_EQ(Word(kAnalog + kMinLevThr), -1);
    EXPECT_EQ(Word(kAnalog + kMaxLevThr), -1);
}

TEST_F(ModifyThresholdTest, ARateChosenIsStoredTenTimes) {
    Edit([](CDialog& d) { ChooseText(d, 1442, "3e-5"); });
    double stored = 0;
    const uint64_t bits = LoadLE64(record->GetTable().data() + kDvbs + kMinBberThr);
    std::memcpy(&stored, &bits, sizeof stored);
    EXPECT_DOUBLE_EQ(stored, 3e-4);
}

// Both a digital and the analogue set are edited before Cancel, and the whole table is compared,
// so a write made while switching kinds would show up too.
TEST_F(ModifyThresholdTest, CancelLeavesTheRecord) {
    const T::Table before = record->GetTable();
    Drive([&] { return record->InitThresholds(); }, [](CDialog& d) {
        // SetCurSel raises no CBN_SELCHANGE, so the notification is delivered by hand to make the
        // dialog take the value.
        Combo(d, 1094).SetCurSel(3);
        d.OnCommand(1094, CBN_SELCHANGE);
        Choose(d, kKind, 4);
        Choose(d, 1438, 5);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(record->GetTable(), before);
}

// The dialog is closed with Cancel, so the bytes sent cannot stem from an OK: the 60 on show must
// arrive as 600.
TEST_F(ModifyThresholdTest, PcToInstrumentSendsTheTableShownThroughTheRecord) {
    Drive([&] { return record->InitThresholds(); }, [](CDialog& d) {
        ChooseText(d, 1094, "60");
        Click(d, 1103);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Do you really want to download this file on Instrument",
                                                     "Download succesfully!"}));
    // An ASSERT, because back() below needs at least one recorded call.
    ASSERT_EQ(instrument.CountCalls("WriteThresholdFile"), 1);
    const std::vector<BYTE>& sent = instrument.Calls().back().bytes;
    EXPECT_EQ(static_cast<short>(LoadLE16(sent.data() + kDvbs + kMinPowThr)), 600);
    EXPECT_EQ(instrument.Calls().back().file, 2);
}

// Runs the dialog on plain values without a record, so that the callback can be left out or made
// to fail. Print reception counts as not connected, and a missing instrument is reported before
// the confirmation is asked.
TEST_F(ModifyThresholdTest, PcToInstrumentReportsEveryRefusal) {
    struct Case {
        const char* name;
        int connected;
        int printing;
        bool instrument;
        int confirm;
        bool callback;
        int answer;
        std::vector<CString> texts;
    };
    const CString ask = "Do you really want to download this file on Instrument";
    const Case cases[] = {
        {"unconnected", 0, 0, true, IDOK, true, 1, {"No instrument connected!"}},
        {"print reception", 1, 1, true, IDOK, true, 1, {"No instrument connected!"}},
        {"no instrument", 1, 0, false, IDOK, true, 1, {"Error downloading File! Retry"}},
        {"cancelled", 1, 0, true, IDCANCEL, true, 1, {ask}},
        {"no callback", 1, 0, true, IDOK, false, 1, {ask, " download  is aborted"}},
        {"refused", 1, 0, true, IDOK, true, 0, {ask, " download  is aborted"}},
        {"sent", 1, 0, true, IDOK, true, 1, {ask, "Download succesfully!"}},
    };
    for (const Case& c : cases) {
        app.m_bConnected = c.connected;
        app.m_bPrintingReception = c.printing;
        app.m_pInstrument = c.instrument ? &instrument : nullptr;
        m_boxes.Clear();
        m_boxes.Answer(c.confirm);
        CModifyThresholdZv38Values values;
        int sends = 0;
        if (c.callback)
            values.send = [&](CModifyThresholdZv38Values& table) {
                ++sends;
                // Index 2 of "Off", 30, 35 is 35. The callback sees whole units here, not the
                // tenths of the record's table.
                EXPECT_EQ(table.dvbs.values[0], 35);
                return c.answer;
            };
        Drive([&] { return RunModifyThresholdZv38Dialog(values); }, [](CDialog& d) {
            Choose(d, 1094, 2);  // "35"
            Click(d, 1103);
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(m_boxes.Texts(), c.texts) << c.name;
        // Two texts mean that the question was asked and accepted; the callback flag excludes the
        // row that gets two texts with nothing to call.
        EXPECT_EQ(sends, c.callback && c.texts.size() == 2 ? 1 : 0) << c.name;
        EXPECT_EQ(values.dvbs.values[0], 0) << c.name;  // Cancel hands nothing back
    }
}

}  // namespace
