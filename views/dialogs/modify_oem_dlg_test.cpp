// "Oem settings" (260) through its record: labels by model, field checks, the record built for
// "PC -> Instrument" and "Save" (golden bytes from Python struct) and the messages around them.
#include "views/dialogs/modify_oem_dlg.h"

#include <cstring>
#include <string>

#include "channels/broadcast/channel_oem.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"
#include "views/dialogs/oem_dialogs_test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// Opens the dialog through the record, so the tests cover the filling of the form and the way back
// into the bytes as well as the dialog itself. It starts as model 39 with default values; a test
// for model 48 must change the code before opening, because the labels and checks are chosen at
// that time.
class ModifyOemTest : public SettingsDialogTest {
protected:
    ModifyOemTest() {
        app.m_nModelCode = 39;
        record.SetDefaults();
    }
    // Opens the record's dialog; the user acts, then OK unless the user closed it.
    void Edit(std::function<void(CDialog&)> user) {
        // 1004 is the dialog's own Ok button. IDOK would leave the form open.
        ActThenOk([&] { return record.InitOemData(); }, std::move(user), 1004);
    }
    // Offsets count in the record in memory, where the thresholds lie 4 bytes higher than in the
    // meter's image: min power is at 144 here and at 140 there. The caller keeps offset plus size
    // inside the block.
    Bytes Block(int offset, int size) {
        const BYTE* b = record.GetBlock().data() + offset;
        return Bytes(b, b + size);
    }

    CChannel_Oem record;
};

// Does for a sent or saved record what Block does for the fixture's own.
Bytes Slice(const Bytes& bytes, int offset, int size) { return Bytes(bytes.begin() + offset, bytes.begin() + offset + size); }

// The access texts start at 0, 40 and 56 of the block. On model 48 the third holds the connection
// digit where the other models keep a password.
TEST_F(ModifyOemTest, Model48ShowsServerSettingsAndTheConnectionTravelsAsTheThirdText) {
    app.m_nModelCode = 48;
    Edit([](CDialog& d) {
        EXPECT_EQ(Text(d, 1298), "Server settings");
        EXPECT_EQ(Text(d, 1506), "Server address:");
        EXPECT_EQ(Text(d, 1507), "Server port:");
        EXPECT_EQ(Text(d, 1508), "Connection:");
        EXPECT_EQ(Text(d, 1510), "Mem file version:");
        EXPECT_EQ(Text(d, 1511), "Mem file name:");
        EXPECT_EQ(Entries(d, 1348), (std::vector<CString>{"LAN", "RF-DOCSIS"}));
        EXPECT_TRUE(Visible(d, 1348));
        EXPECT_FALSE(Visible(d, 1102));
        EXPECT_FALSE(Visible(d, 1509));
        EXPECT_FALSE(Visible(d, 1300));
        EXPECT_EQ(dynamic_cast<CEdit*>(d.GetDlgItem(1102))->GetPasswordChar(), 0);
        // Picking index 1 runs OnConnectionChange, which writes "1" into the hidden password edit.
        // Ok then stores that edit's text at offset 56.
        Choose(d, 1348, 1);
        EXPECT_EQ(Text(d, 1102), "1");
    });
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data() + 56), "1");
}

TEST_F(ModifyOemTest, OtherModelsTakeAnyAccessTextAndMaskThePassword) {
    Edit([](CDialog& d) {
        EXPECT_EQ(Text(d, 1298), "Security settings");
        EXPECT_EQ(Text(d, 1506), "Destination:");
        EXPECT_EQ(Text(d, 1509), "Remote path:");
        EXPECT_FALSE(Visible(d, 1348));
        EXPECT_TRUE(Visible(d, 1300));
        EXPECT_EQ(dynamic_cast<CEdit*>(d.GetDlgItem(1102))->GetPasswordChar(), '*');
        // Model 48 would refuse both texts, this one for its empty parts and "8.0" for its dot.
        // Here they must reach the record unchanged and without a message.
        Enter(d, 1093, "1...2", 1004);
        Enter(d, 1299, "8.0", 1004);
        AfxTypeText(&d, 1102, "pw");
    });
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data()), "1...2");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data() + 40), "8.0");
}

TEST_F(ModifyOemTest, Model48TakesOnlyFourNumbersUpTo255AsServerAddress) {
    app.m_nModelCode = 48;
    struct Case {
        const char* typed;
        const char* shown;  // after the field is left
        bool refused;
    };
    // The cases share one open dialog and build on each other: after a refusal the field shows the
    // last accepted address, so their order matters. "1a.2.3" already fails by having three parts,
    // "1.2.3.4444" by its four digits in the last one.
    const Case cases[] = {
        {"192.168.1. 10", "192.168.1.10", false},
        {"192.168.1", "192.168.1.10", true},
        {"300.1.1.1", "192.168.1.10", true},
        {"1...2", "192.168.1.10", true},
        {"1a.2.3", "192.168.1.10", true},
        {"1.2.3.4444", "192.168.1.10", true},
        {" 10.0.0.1 ", "10.0.0.1", false},
    };
    Edit([&](CDialog& d) {
        for (const Case& c : cases) {
            // Emptied for each case, so that a message counts for the text that caused it.
            m_boxes.Clear();
            Enter(d, 1093, c.typed, 1004);
            EXPECT_EQ(Text(d, 1093), c.shown) << c.typed;
            EXPECT_EQ(m_boxes.Texts(), c.refused ? std::vector<CString>{"Please, insert a valid server address."}
                                                 : std::vector<CString>{})
                << c.typed;
        }
    });
    // The last accepted address is the one stored, without the blanks typed around it.
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data()), "10.0.0.1");
}

TEST_F(ModifyOemTest, Model48TakesPorts1To65535) {
    app.m_nModelCode = 48;
    const struct {
        const char* typed;
        // Covers both sides of the limits, a text with a dot, an empty text and a leading blank.
        // The blank is removed before the check, so " 65535" passes.
        bool refused;
    } cases[] = {{"80", false}, {"0", true}, {"65536", true}, {"8.0", true}, {"", true}, {" 65535", false}};
    Edit([&](CDialog& d) {
        for (const auto& c : cases) {
            m_boxes.Clear();
            // Read before typing, because a refusal must bring back this very text. For "0" it is
            // the "80" accepted just before.
            const CString before = Text(d, 1299);
            Enter(d, 1299, c.typed, 1004);
            EXPECT_EQ(m_boxes.Texts().size(), c.refused ? 1u : 0u) << c.typed;
            if (c.refused) {
                EXPECT_EQ(m_boxes.Texts()[0], "Please, insert a valid server port.");
                EXPECT_EQ(Text(d, 1299), before);
            }
        }
    });
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock().data() + 40), "65535");
}

TEST_F(ModifyOemTest, NumberFieldsKeepTheirRanges) {
    struct Case {
        int id;
        const char* typed;
        const char* message;  // null: accepted
        const char* shown;
    };
    // Again one dialog for all cases. The first two refusals show the default 1, "07" is accepted
    // and shown as 7, and both refusals of min C/N fall back to 40 before 48 and 30 are taken.
    const Case cases[] = {
        {1344, "0", "The range must be between  1 and 99", "1"},
        {1344, "", "The range must be between  1 and 99", "1"},
        {1344, "07", nullptr, "7"},
        {1361, "11", "The range must be between  0 and 10", "6"},
        {1361, "0", nullptr, "0"},
        {1375, "29", "The range must be between  30 and 48", "40"},
        {1375, "49", "The range must be between  30 and 48", "40"},
        {1375, "48", nullptr, "48"},
        {1375, "30", nullptr, "30"},
    };
    Edit([&](CDialog& d) {
        for (const Case& c : cases) {
            m_boxes.Clear();
            Enter(d, c.id, c.typed, 1004);
            EXPECT_EQ(m_boxes.Texts(), c.message ? std::vector<CString>{c.message} : std::vector<CString>{}) << c.typed;
            EXPECT_EQ(Text(d, c.id), c.shown) << c.typed;
        }
        // Two digits at most: "100" cannot be typed, and set by the program it is refused too.
        m_boxes.Clear();
        // Setting the text from the program goes round the limit on typed characters. Moving the
        // focus in and out then triggers the range check.
        d.SetDlgItemText(1344, "100");
        AfxSetFocusTo(&d, 1344);
        AfxSetFocusTo(&d, 1004);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The range must be between  1 and 99"});
        m_boxes.Clear();
        Enter(d, 1345, "", 1004);
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Please, insert a valid setup file name."});
        EXPECT_EQ(Text(d, 1345), "SETUP");
    });
    // Still 7: the refused "100" did not replace the value accepted earlier.
    EXPECT_EQ(record.GetBlock()[114], 7);
    // Ok also passes the setup number to the program, apart from the record.
    EXPECT_EQ(app.m_byMemoryVersion, 7);
    EXPECT_EQ(LoadLE16(record.GetBlock().data() + 148), 0);
    // Thresholds are stored in tenths, so the accepted 30 becomes 300.
    EXPECT_EQ(LoadLE16(record.GetBlock().data() + 244), 300);
}

TEST_F(ModifyOemTest, StoredValuesSelectTheirExactEntry) {
    Edit([](CDialog& d) {
        EXPECT_EQ(Selected(d, 1384), "45");
        EXPECT_EQ(Selected(d, 1386), "50");
        EXPECT_EQ(Selected(d, 1387), "1e-6");
        EXPECT_EQ(Entries(d, 1387), (std::vector<CString>{"1e-4", "1e-5", "1e-6", "1e-7", "1e-8"}));
    });
    // The bytes c2 01 are 450 in little-endian order, which is 45.0 in tenths. Ok on an untouched
    // form must give back the same value.
    EXPECT_EQ(Block(144, 2), FromHex("c201"));
}

TEST_F(ModifyOemTest, UnlistedValuesShowNoEntryAndSurviveSendAndOk) {
    StoreLE16(record.GetBlock().data() + 144, 100);  // min power 10 dBµV: not "100"
    // 47 lies between the entries 45 and 50.
    StoreLE16(record.GetBlock().data() + 240, 470);  // min level 47 dBµV
    // Between the listed rates 1e-5 and 1e-6, so no entry fits.
    const double rate = 2e-6;
    std::memcpy(record.GetBlock().data() + 160, &rate, sizeof rate);
    Edit([](CDialog& d) {
        EXPECT_EQ(Combo(d, 1384).GetCurSel(), -1);
        EXPECT_EQ(Combo(d, 1386).GetCurSel(), -1);
        EXPECT_EQ(Combo(d, 1387).GetCurSel(), -1);
        // Send, save and the Ok that Edit adds each build from the form, and all three must keep
        // the values that no list entry stands for.
        Click(d, 1174);
        Click(d, 1175);
    });
    ASSERT_EQ(instrument.written.size(), 1u);
    ASSERT_EQ(instrument.saved.size(), 1u);
    for (const Bytes& sent : {instrument.written[0], instrument.saved[0]}) {
        // 64 00 is 100 and d6 01 is 470, the two numbers stored above.
        EXPECT_EQ(Slice(sent, 144, 2), FromHex("6400"));
        EXPECT_EQ(Slice(sent, 240, 2), FromHex("d601"));
        // Compares with the record after Ok. That shows the two agree; the check at the end shows
        // that the value is still 2e-6.
        EXPECT_EQ(Slice(sent, 160, 8), Block(160, 8));
    }
    EXPECT_EQ(Block(144, 2), FromHex("6400"));
    EXPECT_EQ(Block(240, 2), FromHex("d601"));
    double kept = 0;
    // Copied out byte by byte, since a place inside a byte array need not be aligned for a double.
    std::memcpy(&kept, record.GetBlock().data() + 160, sizeof kept);
    EXPECT_EQ(kept, 2e-6);
}

TEST_F(ModifyOemTest, PcToInstrumentSendsTheFormOnTheRecordsOwnBytes) {
    StoreLE16(record.GetBlock().data() + 240, 100);  // unlisted: 10 dBµV
    Drive([&] { return record.InitOemData(); }, [&](CDialog& d) {
        Choose(d, 1092, 3);  // "60%"
        Choose(d, 1381, 5);  // "100%"
        Click(d, 1174);
        Click(d, 1304);
    });
    ASSERT_EQ(instrument.written.size(), 1u);
    const Bytes& r = instrument.written[0];
    // The record holds the percentage and not the list position: index 3 arrives as 60 and index 5
    // as 100.
    EXPECT_EQ(r[129], 60);
    EXPECT_EQ(r[132], 100);
    EXPECT_EQ(Slice(r, 112, 2), FromHex("55aa"));
    // Min power and max BER each appear twice, 48 bytes apart: 450 at 144 and 192, and the double
    // 1e-6 at 160 and 208. Both copies must be filled from the one field.
    EXPECT_EQ(Slice(r, 144, 2), FromHex("c201"));
    EXPECT_EQ(Slice(r, 192, 2), FromHex("c201"));
    EXPECT_EQ(Slice(r, 160, 8), FromHex("8dedb5a0f7c6b03e"));
    EXPECT_EQ(Slice(r, 208, 8), FromHex("8dedb5a0f7c6b03e"));
    EXPECT_EQ(Slice(r, 240, 2), FromHex("6400"));
    // Bytes the form does not fill keep the record's.
    EXPECT_EQ(r[130], 1);
    // b0 04 is 1200, and the eight bytes at 152 are the double 0.01.
    EXPECT_EQ(Slice(r, 146, 2), FromHex("b004"));
    EXPECT_EQ(Slice(r, 152, 8), FromHex("7b14ae47e17a843f"));
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Do you really want to download this file on Instrument",
                                                     "Download succesfully!"}));
    // Cancel: the record stays as it was.
    EXPECT_EQ(record.GetBlock()[129], 20);
}

TEST_F(ModifyOemTest, PcToInstrumentReportsEveryRefusal) {
    struct Case {
        const char* name;
        int connected;
        int printing;
        bool instrument;
        // The button given to the question, while answer below is what the instrument's write
        // returns and writes the number of records that reached it.
        int confirm;
        int answer;
        std::vector<CString> texts;
        size_t writes;
    };
    const CString ask = "Do you really want to download this file on Instrument";
    // The first three cases stop before the question, so its text is missing from them. In the
    // last one the record was handed over and then refused, which is why it still counts as one
    // write.
    const Case cases[] = {
        {"unconnected", 0, 0, true, IDOK, 1, {"No instrument connected!"}, 0},
        {"print reception", 1, 1, true, IDOK, 1, {"No instrument connected!"}, 0},
        {"no instrument", 1, 0, false, IDOK, 1, {"Error downloading File! Retry"}, 0},
        {"cancelled", 1, 0, true, IDCANCEL, 1, {ask}, 0},
        {"written", 1, 0, true, IDOK, 1, {ask, "Download succesfully!"}, 1},
        {"refused", 1, 0, true, IDOK, 0,
         {ask, " download  is aborted The meter may now hold its OEM settings only in part, or not at all."}, 1},
    };
    for (const Case& c : cases) {
        app.m_bConnected = c.connected;
        app.m_bPrintingReception = c.printing;
        app.m_pInstrument = c.instrument ? &instrument : nullptr;
        instrument.writeAnswer = c.answer;
        instrument.written.clear();
        m_boxes.Clear();
        // Set before the dialog opens, because the question comes up inside the click on 1174.
        m_boxes.Answer(c.confirm);
        Drive([&] { return record.InitOemData(); }, [&](CDialog& d) {
            Click(d, 1174);
            Click(d, 1304);
        });
        EXPECT_EQ(m_boxes.Texts(), c.texts) << c.name;
        EXPECT_EQ(instrument.written.size(), c.writes) << c.name;
    }
}

TEST_F(ModifyOemTest, SaveHandsTheSameRecordAndReportsOnlySuccess) {
    app.m_bConnected = 0;  // saving needs no connection
    Drive([&] { return record.InitOemData(); }, [&](CDialog& d) {
        Choose(d, 1092, 3);
        Click(d, 1175);
        // From here the instrument refuses to save. The second click must hand over a record
        // again, yet add no text.
        instrument.saveAnswer = 0;
        Click(d, 1175);
        // Sending needs the connection that saving did without. It is made here to get a written
        // record to compare with the saved one.
        app.m_bConnected = 1;
        Click(d, 1174);
        Click(d, 1304);
    });
    ASSERT_EQ(instrument.saved.size(), 2u);
    ASSERT_EQ(instrument.written.size(), 1u);
    EXPECT_EQ(instrument.saved[0], instrument.written[0]);
    EXPECT_EQ(instrument.saved[0][129], 60);
    // One success text for two saves: the refused one leaves no trace among the messages.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"OEM Files creating successfully!",
                                                     "Do you really want to download this file on Instrument",
                                                     "Download succesfully!"}));
}

TEST_F(ModifyOemTest, EnterClosesNothingAndCancelKeepsTheRecord) {
    const CChannel_Oem::Block before = record.GetBlock();
    const INT_PTR result = Drive([&] { return static_cast<INT_PTR>(record.InitOemData()); }, [&](CDialog& d) {
        // Changes the form, so that the unchanged block at the end proves that Cancel dropped
        // something.
        Choose(d, 1347, 2);
        // Sends the command that Enter gives. The empty OnOK must leave the window standing.
        d.OnCommand(IDOK, BN_CLICKED);
        EXPECT_TRUE(d.GetSafeHwnd());
        Click(d, 1304);
    });
    // InitOemData answers 1 here although the form was cancelled, so its result does not tell that
    // the record was kept.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.GetBlock(), before);
}

TEST_F(ModifyOemTest, PictureOfModel39WithAPasswordTyped) {
    Edit([](CDialog& d) {
        AfxTypeText(&d, 1102, "secret");
        // Checks that a picture was saved, not what it shows.
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_260.png").IsEmpty());
    });
}

}  // namespace
