// "Oem settings" of the length-framed family (261) through its record: leakage areas, field
// checks, percent values both ways, the reduced models and the closing requests.
#include "views/dialogs/modify_oem_zv38_dlg.h"

#include "channels/broadcast/channel_oem_zv38.h"
#include "platform/base/byte_order.h"
#include "platform/ui/controls.h"
#include "views/dialogs/oem_dialogs_test_support.h"

namespace {

class ModifyOemZv38Test : public SettingsDialogTest {
protected:
    ModifyOemZv38Test() {
        // Not one of the reduced models, so the leakage group is visible unless a test changes the
        // code.
        app.m_nModelCode = 37;
        record.SetDefaults();
    }
    // Opens the record's dialog; the user acts, then OK unless the user closed it.
    void Edit(std::function<void(CDialog&)> user) {
        CStringArray names;
        for (int i = 0; i < 30; ++i) names.Add(CString("Plan ") + std::to_string(i + 1).c_str());
        ActThenOk([&] { return record.ApplyOemData(static_cast<int>(names.GetSize()), names); }, std::move(user), IDOK);
    }
    // The tests set and check raw bytes of the record. The frequency at offset 20 is stored as ten
    // times the number on the form: 1200000 there shows as 120000.
    BYTE* Block() { return record.GetBlock().data(); }
    // The default record is on Europe, so tests of the Usa band clear the area word first.
    void UseUsa() { StoreLE16(Block() + 32, 0); }

    CChannel_Oem_ZV38 record;
};

TEST_F(ModifyOemZv38Test, AEuropeRecordOpensOnItsOwnBandWithoutAntennaAndAFixedDistance) {
    Edit([](CDialog& d) {
        EXPECT_EQ(Selected(d, 1406), "Europe");
        EXPECT_EQ(Text(d, 1418), "470000");
        EXPECT_EQ(Selected(d, 1408), "None");
        EXPECT_EQ(Text(d, 1093), "3");
        EXPECT_FALSE(Enabled(d, 1093));
        EXPECT_FALSE(Enabled(d, 1408));
        EXPECT_EQ(Text(d, 1415), "Leakage distance [m]:");
        EXPECT_EQ(Entries(d, 1396).size(), 30u);  // every name handed in
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_261.png").IsEmpty());
    });
    // OK without any edit writes back what the form showed: 470000 times ten, antenna position 3
    // and distance 3.
    EXPECT_EQ(LoadLE32(Block() + 20), 4700000u);
    EXPECT_EQ(Block()[28], 3);
    EXPECT_EQ(LoadLE16(Block() + 30), 3);
}

TEST_F(ModifyOemZv38Test, SwitchingAreasGivesBackWhatWasTypedForEach) {
    UseUsa();
    // Shows as 120000, which lies inside the Usa band and is therefore kept on opening.
    StoreLE32(Block() + 20, 1200000);
    Block()[28] = 1;
    Edit([](CDialog& d) {
        EXPECT_EQ(Text(d, 1418), "120000");
        Enter(d, 1417, "5", IDOK);
        Enter(d, 1093, "12", IDOK);
        Enter(d, 1102, "300", IDOK);
        // Europe starts from a copy of the opening values, so 120000 is out of its band and moves
        // to the lower end, 470000.
        Choose(d, 1406, 1);
        EXPECT_EQ(Text(d, 1418), "470000");
        EXPECT_EQ(Selected(d, 1408), "None");
        Enter(d, 1102, "30", IDOK);
        Choose(d, 1406, 0);
        EXPECT_EQ(Text(d, 1418), "120000");
        EXPECT_EQ(Text(d, 1417), "5");
        EXPECT_EQ(Text(d, 1093), "12");
        EXPECT_EQ(Text(d, 1102), "300");
        EXPECT_EQ(Selected(d, 1408), "Dipole");
        EXPECT_TRUE(Enabled(d, 1093));
        Choose(d, 1406, 1);
        EXPECT_EQ(Text(d, 1102), "30");
        // Ends on Usa, because the record receives the set of the area on show. The checks below
        // expect the Usa values, not the 30 typed for Europe.
        Choose(d, 1406, 0);
    });
    // Switching alone must not raise a range message, although 300 would be refused in Europe.
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(LoadLE32(Block() + 24), 300u);
    EXPECT_EQ(Block()[29], 5);
    EXPECT_EQ(LoadLE16(Block() + 30), 12);
}

TEST_F(ModifyOemZv38Test, LeakageFieldsKeepTheirRanges) {
    struct Case {
        int area;
        int id;
        const char* typed;
        const char* message;  // null: accepted
    };
    // The values lie on a limit or one past it, since both ends of a range are accepted.
    const Case cases[] = {
        {0, 1102, "65001", "The range must be between  0 and 65000"},
        {0, 1102, "65000", nullptr},
        {1, 1102, "9", "The range must be between  10 and 70"},
        {1, 1102, "71", "The range must be between  10 and 70"},
        {1, 1102, "10", nullptr},
        {1, 1102, "70", nullptr},
        {0, 1417, "0", "The range must be between  1 and 250"},
        {0, 1417, "251", "The range must be between  1 and 250"},
        {0, 1417, "250", nullptr},
        {0, 1093, "0", "The range must be between  1 and 999"},
        {0, 1093, "999", nullptr},
    };
    Edit([&](CDialog& d) {
        for (const Case& c : cases) {
            if (Combo(d, 1406).GetCurSel() != c.area) Choose(d, 1406, c.area);
            m_boxes.Clear();
            // A refused entry must bring back exactly this text.
            const CString before = Text(d, c.id);
            Enter(d, c.id, c.typed, IDOK);
            EXPECT_EQ(m_boxes.Texts(), c.message ? std::vector<CString>{c.message} : std::vector<CString>{}) << c.typed;
            EXPECT_EQ(Text(d, c.id), c.message ? before : CString(c.typed)) << c.typed;
        }
        // Three digits at most: 1000 only comes from the program, and is refused too.
        Choose(d, 1406, 0);
        m_boxes.Clear();
        d.SetDlgItemText(1093, "1000");
        // The check runs when the field loses focus, so the field has to receive it first and then
        // pass it on.
        AfxSetFocusTo(&d, 1093);
        AfxSetFocusTo(&d, IDOK);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The range must be between  1 and 999"});
    });
}

TEST_F(ModifyOemZv38Test, PercentsTravelAsValuesAndIndicesOutsideTheirListsOpenOnTheFirst) {
    // Position 10 in steps of 5.
    Block()[4] = 50;
    Block()[1] = 3;  // unit: one beyond the list
    Edit([](CDialog& d) {
        EXPECT_EQ(Selected(d, 1092), "50%");
        EXPECT_EQ(Selected(d, 1347), "dBuV");
        // 0 to 100 in steps of 5 makes 21 entries; the steps of 10 below make 11.
        EXPECT_EQ(Entries(d, 1092).size(), 21u);
        EXPECT_EQ(Entries(d, 1402).size(), 11u);
        Choose(d, 1403, 7);  // "70%"
    });
    EXPECT_EQ(Block()[4], 50);
    EXPECT_EQ(Block()[13], 70);
    // The index corrected on opening is written back by OK, although the user never touched the
    // unit.
    EXPECT_EQ(Block()[1], 0);

    Block()[4] = 52;  // not listed
    Block()[12] = 52;
    Edit([](CDialog& d) {
        EXPECT_EQ(Combo(d, 1092).GetCurSel(), -1);
        EXPECT_EQ(Combo(d, 1402).GetCurSel(), -1);
        Choose(d, 1092, 10);  // "50%"
    });
    EXPECT_EQ(Block()[4], 50);
    // No color was chosen, so its 52 comes back unchanged, while the volume takes the new choice.
    EXPECT_EQ(Block()[12], 52);
}

TEST_F(ModifyOemZv38Test, TheSpinAndTheArrowKeysStepTheFrequencyBy25WithinTheArea) {
    UseUsa();
    // The default frequency belongs to the Europe band, so in Usa the form opens on the lower end,
    // 115000.
    Edit([](CDialog& d) {
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(1453));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(Text(d, 1418), "115000");
        spin->StepBy(1);
        EXPECT_EQ(Text(d, 1418), "115025");
        // Two steps down from 115025 would be 114975, below the band.
        spin->StepBy(-2);
        EXPECT_EQ(Text(d, 1418), "115000");  // held at the bottom of the band
        // The arrow key goes to the edit field, not to the spin control, and still moves by 25.
        AfxSendKey(d.GetDlgItem(1418), VK_UP);
        AfxSendKey(d.GetDlgItem(1418), VK_UP);
        EXPECT_EQ(Text(d, 1418), "115050");
    });
    EXPECT_EQ(LoadLE32(Block() + 20), 1150500u);
}

TEST_F(ModifyOemZv38Test, ReducedModelsHideTheirGroupsAndTheButtonsStillClose) {
    app.m_nModelCode = 64;
    const int hidden[] = {1395, 1396, 1475, 1513, 1511, 1512, 1405, 1406, 1408, 1417, 1093, 1102, 1418, 1453, 1412, 1413};
    for (int button : {static_cast<int>(IDOK), 1174, 1175}) {
        CModifyOemZv38Values values;
        // Both requests start at 1, so the checks also prove that a button clears the request it
        // does not make.
        values.sendRequested = 1;
        values.saveRequested = 1;
        const int result = Drive([&] { return RunModifyOemZv38Dialog(values); }, [&](CDialog& d) {
            for (int id : hidden) EXPECT_FALSE(Visible(d, id)) << id;
            EXPECT_TRUE(Visible(d, 1347));
            Click(d, button);
        });
        EXPECT_EQ(result, IDOK) << button;
        EXPECT_EQ(values.sendRequested, button == 1174 ? 1 : 0) << button;
        EXPECT_EQ(values.saveRequested, button == 1175 ? 1 : 0) << button;
    }
}

TEST_F(ModifyOemZv38Test, CancelKeepsTheRecordAndRequestsNothing) {
    const CChannel_Oem_ZV38::Block before = record.GetBlock();
    // No standard names are handed in, so the dialog must also open with empty standard lists.
    Drive([&] { return record.ApplyOemData(0, CStringArray()); }, [](CDialog& d) {
        // Position 3 would store 15 percent; after Cancel the block must still equal the copy
        // taken before.
        Choose(d, 1092, 3);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(record.GetBlock(), before);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
