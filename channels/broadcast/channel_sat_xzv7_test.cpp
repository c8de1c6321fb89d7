// The XZV7 programme list: reordering by programme number through the programme dialog, the
// code texts, the info lines and form 216, the stored form, and the transfers through the
// instrument's satellite-channel table against the fake instrument.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_sat_xzv7.h"
#include "channels/broadcast/stored_count_test_support.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/ui/progress_dlg.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/form_probe.h"
#include "testing/recording_progress_window.h"
#include "testing/scripted_messagebox.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<BYTE>;

// A programme as the interface hands it out: little-endian, byte 11 reserved.
Bytes SatProgramme(WORD frequency, WORD lnb = 9750, WORD symbolRate = 27500, BYTE polarization = 1, BYTE fec = 3,
                int16_t position = 130, BYTE standard = 0) {
    // Zeroed first, so byte 11 is 0 in every expected record.
    Bytes e(CChannel_sat_xzv7::kEntrySize, 0);
    StoreLE16(&e[0], frequency);
    StoreLE16(&e[2], lnb);
    StoreLE16(&e[4], symbolRate);
    e[6] = polarization;
    e[7] = fec;
    StoreLE16(&e[8], static_cast<WORD>(position));
    e[10] = standard;
    return e;
}

// Puts the records end to end, 12 bytes each, as the fake instrument serves and records them:
// three programmes make 36 bytes.
Bytes Joined(const std::vector<Bytes>& entries) {
    Bytes all;
    for (const Bytes& e : entries) all.insert(all.end(), e.begin(), e.end());
    return all;
}

// Puts the fake instrument where the record looks for it, in the application state, and clears
// what a test registered outside the fixture.
class Xzv7Test : public ::testing::Test {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    void TearDown() override {
        // The dialog handler captures this fixture and a window factory may capture a test's local
        // log. Both registrations outlive the test, so they are taken back here before they can
        // refer to destroyed objects.
        app.m_pInstrument = nullptr;
        RegisterModifyChannelSatOrbitalDialog(nullptr);
        CProgressDlg::SetWindowFactory(nullptr);
    }

    // A list of n programmes on 11001, 11002, ... MHz.
    static std::unique_ptr<CChannel_sat_xzv7> List(int n) {
        // The count has to be set separately, as SetRecord does not lengthen the list.
        auto list = std::make_unique<CChannel_sat_xzv7>();
        list->SetCount(static_cast<WORD>(n));
        // Each programme gets a frequency of its own, which then serves as its identity: the order
        // of the frequencies shows where each programme went.
        for (int i = 0; i < n; ++i) list->SetRecord(static_cast<WORD>(i), SatProgramme(static_cast<WORD>(11001 + i)).data());
        return list;
    }
    // Stops at the count, so a programme lost or added shows as a different length and not just as
    // a different order.
    static std::vector<int> Frequencies(CChannel_sat_xzv7& list) {
        std::vector<int> mhz;
        for (int i = 0; i < list.GetCount(); ++i) mhz.push_back(list.GetProgramme(i).frequency);
        return mhz;
    }
    // Checks the return value along the way, so that a cleared record from behind the list cannot
    // pass for an entry.
    static Bytes EntryAt(CChannel_sat_xzv7& list, WORD i) {
        Bytes e(CChannel_sat_xzv7::kEntrySize, 0);
        EXPECT_EQ(list.GetRecord(i, e.data()), 1) << i;
        return e;
    }

    // Answers the programme dialog with the edit and keeps what the record handed over.
    void Script(int answer, std::function<void(CModifyChannelSatOrbitalValues&)> edit = nullptr) {
        // The values are copied into seen before the edit changes them, so seen shows what the
        // record offered and the list shows what it made of the answer. The edit runs for any
        // answer, also for IDCANCEL.
        RegisterModifyChannelSatOrbitalDialog([this, answer, edit](CModifyChannelSatOrbitalValues& values) {
            ++runs;
            seen = values;
            if (edit) edit(values);
            return answer;
        });
    }

    CAppState app;
    // Plays a model 4 instrument, the model this list belongs to.
    CFakeInstrument instrument{4};
    CScriptedMessageBox boxes;
    int runs = 0;
    CModifyChannelSatOrbitalValues seen;
};

// ---- Inserting and editing -----------------------------------------------------------------------

TEST_F(Xzv7Test, InsertingOffersTheNumberAfterTheSelectedProgramme) {
    auto list = List(5);
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) { v.frequency = 12000; });
    // Index 3 is the fourth programme, 11004. It serves as the template and the number after it,
    // 5, is offered. Unchanged, that number puts the new programme at index 4, before 11005.
    EXPECT_EQ(list->InsertRecord(3), 1);
    EXPECT_EQ(seen.caption, "Add Program");
    EXPECT_EQ(seen.number, 5);
    EXPECT_EQ(seen.highest, 6);
    EXPECT_EQ(seen.frequency, 11004) << "the selected programme is the template";
    EXPECT_EQ(seen.lnbOscillator, 9750);
    EXPECT_THAT(Frequencies(*list), ElementsAre(11001, 11002, 11003, 11004, 12000, 11005));

    // A number further up moves the programmes from there one place on.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) {
        v.number = 1;
        v.frequency = 10700;
    });
    // AppendRecord passes the count, 6, which is cut to the last index, 5, and so offers 7. The
    // answer 1 then brings the new slot from the end to the front.
    EXPECT_EQ(list->AppendRecord(), 1);
    EXPECT_EQ(seen.number, 7) << "past the last: the last one selected";
    EXPECT_THAT(Frequencies(*list), ElementsAre(10700, 11001, 11002, 11003, 11004, 12000, 11005));

    // The count is raised only after the dialog's OK, so a cancelled insertion has nothing to take
    // back.
    Script(IDCANCEL);
    EXPECT_EQ(list->InsertRecord(0), 0);
    EXPECT_EQ(list->GetCount(), 7);
}

TEST_F(Xzv7Test, EditingMovesTheProgrammeToItsNewNumber) {
    auto list = List(5);
    // Towards the front: the programme at index 4 goes to index 1, and 11002 to 11004 each move
    // one place back.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) { v.number = 2; });
    EXPECT_EQ(list->EditRecord(4), 1);
    EXPECT_EQ(seen.caption, "Modify Program");
    EXPECT_EQ(seen.number, 5);
    EXPECT_EQ(seen.highest, 5);
    EXPECT_THAT(Frequencies(*list), ElementsAre(11001, 11005, 11002, 11003, 11004));

    // Towards the end: index 0 goes to index 3, and the three programmes in between move one place
    // forward. The changed symbol rate shows that the answer is written at the new place and not
    // at the old one.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) {
        v.number = 4;
        v.symbolRate = 22000;
    });
    EXPECT_EQ(list->EditRecord(0), 1);
    EXPECT_THAT(Frequencies(*list), ElementsAre(11005, 11002, 11003, 11001, 11004));
    EXPECT_EQ(list->GetProgramme(3).symbolRate, 22000);

    // Numbers outside the list and rows past the count change nothing.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) { v.number = 6; });
    // Number 6 is one past the five programmes. Inserting would accept it, but editing adds no
    // place for it. Row 5 is refused before the dialog is reached.
    EXPECT_EQ(list->EditRecord(1), 0);
    EXPECT_EQ(list->EditRecord(5), 0);
    EXPECT_THAT(Frequencies(*list), ElementsAre(11005, 11002, 11003, 11001, 11004));
}

TEST_F(Xzv7Test, AnEmptyListOffersProgrammeOneCleared) {
    CChannel_sat_xzv7 list;
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) { v.frequency = 11778; });
    EXPECT_EQ(list.AppendRecord(), 1);
    EXPECT_EQ(seen.number, 1);
    EXPECT_EQ(seen.highest, 1);
    // No programme is selected, so the template is a default one with all its values 0.
    EXPECT_EQ(seen.frequency, 0);
    EXPECT_EQ(seen.lnbOscillator, 0);
    EXPECT_EQ(seen.symbolRate, 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetProgramme(0).frequency, 11778);
}

TEST_F(Xzv7Test, AFullTableOpensNoDialog) {
    auto list = List(100);
    Script(IDOK);
    // Index 0 is valid, so the full table is the one reason for the refusal; the run counter shows
    // that it comes before the dialog.
    EXPECT_EQ(list->InsertRecord(0), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(list->GetCount(), 100);
}

TEST_F(Xzv7Test, CBandStoresItsSecondPolarizationAndDssItsSixSeventhsCode) {
    CChannel_sat_xzv7 list;
    list.SetCount(2);
    list.SetRecord(0, SatProgramme(3800, 5150, 27500, 1).data());
    list.SetRecord(1, SatProgramme(4000, 5950, 27500, 0).data());
    CString text;
    list.GetCellText(0, 1, text);
    // Code 1 reads as left hand, because with a C band oscillator code 2 alone is right hand. The
    // text has five blanks on either side, 14 characters in all; in a row, the padding adds the
    // one missing from the 15 of the column.
    EXPECT_EQ(text, "     LHCP     ");
    // No value is edited: confirming the dialog is enough to turn the stored 1 into 2, since the
    // conversion happens when the answer is taken over.
    Script(IDOK);
    EXPECT_EQ(list.EditRecord(0), 1);
    EXPECT_EQ(list.GetProgramme(0).polarization, 2);
    list.GetCellText(0, 1, text);
    EXPECT_EQ(text, "     RHCP     ");
    EXPECT_EQ(list.EditRecord(1), 1);
    EXPECT_EQ(list.GetProgramme(1).polarization, 0) << "0 stays 0";

    // The dialog's fourth FEC entry of a DSS programme reads "6/7": code 3; a code outside the
    // list comes back as it was handed in.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) {
        v.standard = 1;
        v.fec = 3;
        v.lnbOscillator = 9750;
        v.polarization = 3;
    });
    EXPECT_EQ(list.EditRecord(0), 1);
    EXPECT_EQ(list.GetProgramme(0).fec, 3);
    EXPECT_EQ(list.GetProgramme(0).polarization, 3) << "not C band any more";
    list.GetCellText(0, 5, text);
    EXPECT_EQ(text, "6/7");
    // Code 5 lies beyond the FEC strings and would show as an empty text, yet it is stored as
    // given. The standard stays 1 because the dialog was handed the stored value and left it
    // alone.
    Script(IDOK, [](CModifyChannelSatOrbitalValues& v) { v.fec = 5; });
    EXPECT_EQ(list.EditRecord(0), 1);
    EXPECT_EQ(list.GetProgramme(0).fec, 5);
    EXPECT_EQ(list.GetProgramme(0).standard, 1);
}

// ---- Texts -------------------------------------------------------------------------------------

struct CodeCase {
    // The codes that select the texts, followed by the three texts expected for them.
    WORD lnb;
    BYTE polarization, fec, standard;
    const char* polarizationText;
    const char* fecText;
    const char* standardText;
};

TEST(Xzv7Texts, CodesByTheirTables) {
    // The rows sit on the borders of the lookups: polarization 12 is the last with its own string
    // and 13 the first without, FEC 4 the last and 5 the first without a text. FEC 3 appears with
    // both standards, 7/8 and 6/7, and 0xFF shows that any standard but 0 is DSS. Code 0 appears
    // with 9750 and with 5150, where the oscillator changes its meaning.
    const CodeCase cases[] = {
        {9750, 0, 0, 0, "   Vert. Low   ", "2/3", "DVB"},
        {9750, 1, 3, 0, "  Vert. High   ", "7/8", "DVB"},
        {10600, 3, 3, 1, "  Horiz. High  ", "6/7", "DSS"},
        {9750, 4, 4, 0xFF, "      Off      ", "1/2", "DSS"},
        {9750, 12, 5, 0, "  DiSeqC bHH  ", "", "DVB"},
        {9750, 13, 200, 0, "    DiSeqC    ", "", "DVB"},
        {5150, 0, 1, 0, "     LHCP     ", "3/4", "DVB"},
        {5950, 2, 2, 0, "     RHCP     ", "5/6", "DVB"},
    };
    for (const CodeCase& c : cases) {
        // Names the row in a failure message, as the expectations below are the same for all rows.
        SCOPED_TRACE(::testing::Message() << c.lnb << " " << int(c.polarization) << " " << int(c.fec));
        CChannel_sat_xzv7::Programme p;
        p.lnbOscillator = c.lnb;
        p.polarization = c.polarization;
        p.fec = c.fec;
        p.standard = c.standard;
        EXPECT_EQ(CChannel_sat_xzv7::PolarizationText(p), c.polarizationText);
        EXPECT_EQ(CChannel_sat_xzv7::FecText(p), c.fecText);
        EXPECT_EQ(CChannel_sat_xzv7::StandardText(p), c.standardText);
    }
}

TEST(Xzv7Texts, CellsRowTextAndLines) {
    CChannel_sat_xzv7 list;
    list.SetCount(1);
    // The negative position follows the sign all the way: through the record's two bytes into the
    // table and out again as text.
    list.SetRecord(0, SatProgramme(11778, 9750, 27500, 1, 3, -192, 0).data());
    std::vector<std::string> cells;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        CString text;
        EXPECT_EQ(list.GetCellText(0, c, text), 1);
        cells.push_back(text.str());
    }
    // The cells of a list view, without a leading blank in the number columns and not padded to
    // the header.
    EXPECT_THAT(cells, ElementsAre(" 001", "  Vert. High   ", "9750  ", "11778 ", "27500 ", "7/8", "DVB", "-192 "));
    CString line;
    EXPECT_EQ(list.GetRowText(0, line), 1);
    // The same values as a printed row. The oscillator is formatted as blank, 9750 in five places,
    // blank, which makes 7 characters, and is then padded to the 11 of its header. The borders so
    // stand at the same places as in the two lines below.
    EXPECT_EQ(line, "! 001 !  Vert. High   ! 9750      ! 11778     ! 27500       !7/8  !DVB       ! -192     !");
    EXPECT_EQ(list.GetHeaderLine(line), 0);
    EXPECT_EQ(line, "! Prg ! Polarization  ! LNB Freq. ! Frequency ! Symbol Rate ! FEC ! Standard ! Position !");
    EXPECT_EQ(list.GetSeparatorLine(line), 1);
    EXPECT_EQ(line, "+-----+---------------+-----------+-----------+-------------+-----+----------+----------+");
    // The list has one programme, but rows are limited by the table, so row 99 still gives a line.
    EXPECT_EQ(list.GetRowText(99, line), 1);
    EXPECT_EQ(line.Left(7), "! 100 !");
    // A leftover text goes in, to tell a text that was emptied from one that was never touched.
    line = "x";
    EXPECT_EQ(list.GetRowText(100, line), 0);
    EXPECT_TRUE(line.IsEmpty());
    line = "x";
    EXPECT_EQ(list.GetCellText(100, 0, line), 0);
    EXPECT_TRUE(line.IsEmpty());
    // Columns run from 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(list.GetColumnHeader(8, line), 0);
}

TEST(Xzv7Texts, InfoLinesExportTextAndTheCaption) {
    CChannel_sat_xzv7 list;
    CStringArray installer;
    installer.Add("not kept");
    // The installer lines and the last argument both carry "not kept", which must turn up in none
    // of the texts below.
    EXPECT_EQ(list.SetCaption(305, "KAVLO SAT", installer, "INSTALLER", "2.07", "not kept"), 1);
    EXPECT_EQ(list.GetText1(), "KAVLO SAT");
    EXPECT_EQ(list.GetText2(), "INSTALLER");
    EXPECT_EQ(list.GetVersion(), "2.07");
    CString line;
    EXPECT_EQ(list.GetInfoLine(line), 1);
    EXPECT_EQ(line, "KAVLO SAT2.07");
    EXPECT_EQ(list.GetInfoLine(line), 0);
    EXPECT_EQ(line, "INSTALLER");
    // The 0 of the second call has set the position back. This third call leaves it on text 2, and
    // the export text that follows does not depend on it.
    EXPECT_EQ(list.GetInfoLine(line), 1) << "the lines start again";
    EXPECT_EQ(list.GetExportText(), "KAVLO SAT2.07\nINSTALLER\n\n");
    // Replacing a text leaves the version alone, which the export still appends directly to text
    // 1.
    list.SetText1("ONE");
    list.SetText2("TWO");
    EXPECT_EQ(list.GetExportText(), "ONE2.07\nTWO\n\n");
}

TEST(Xzv7Form, TheTwoTextsAndTheVersion) {
    // The three control ids that the record looks up on the form; the two texts need real edit
    // controls to be filled.
    CFormProbe form{216, {{1137, CtlKind::kEdit}, {1138, CtlKind::kEdit}, {1109, CtlKind::kEdit}}};
    CChannel_sat_xzv7 list;
    list.SetText1("KAVLO SAT");
    list.SetText2("INSTALLER");
    list.SetVersion("2.07");
    EXPECT_EQ(list.GetPropertiesDialogId(), 216);
    EXPECT_EQ(list.FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1137), "KAVLO SAT");
    EXPECT_EQ(form.TextLimit(1137), 12u);
    EXPECT_EQ(form.Text(1138), "INSTALLER");
    EXPECT_EQ(form.TextLimit(1138), 16u);
    EXPECT_EQ(form.Text(1109), "2.07");
    EXPECT_EQ(list.FillPropertiesForm(nullptr), 0);
}

// ---- Entries -------------------------------------------------------------------------------------

TEST(Xzv7Entries, TheTableHoldsAHundredAndTheCountNeverPassesIt) {
    CChannel_sat_xzv7 list;
    // The capacity is a constant one below the size of the table, so 99 is reported although 100
    // programmes fit.
    EXPECT_EQ(list.GetCapacity(), 99);
    EXPECT_EQ(list.SetCapacity(200), 0);
    EXPECT_EQ(list.GetCapacity(), 99);
    EXPECT_EQ(list.GetRecordSize(), 12);
    EXPECT_EQ(list.GetColumnCount(), 8);
    list.SetCount(100);
    EXPECT_EQ(list.GetCount(), 100);
    // One too many is ignored and not cut to 100; the count would read 100 in both cases here
    // because it was 100 before.
    list.SetCount(101);
    EXPECT_EQ(list.GetCount(), 100) << "refused: the count stays";
    EXPECT_EQ(list.SetRecord(99, SatProgramme(12000).data()), 1);
    // The first index behind the table, right after the last valid one.
    EXPECT_EQ(list.SetRecord(100, SatProgramme(12000).data()), 0);
    EXPECT_EQ(list.SetRecord(0, nullptr), 0);

    // The reserved byte is neither stored nor handed out; past the count all 12 bytes clear.
    list.SetCount(2);
    Bytes in = SatProgramme(11000);
    // The two fill values differ, so the result tells the cases apart: 0x77 would mean the byte
    // was stored and handed out, 0 that it was cleared, and 0xAA that it was left alone.
    in[11] = 0x77;
    list.SetRecord(1, in.data());
    Bytes out(12, 0xAA);
    EXPECT_EQ(list.GetRecord(1, out.data()), 1);
    EXPECT_EQ(out[11], 0xAA);
    // Sets the expected record to the untouched byte, so that one comparison covers all 12 bytes.
    in[11] = 0xAA;
    EXPECT_THAT(out, ElementsAreArray(in));
    // Index 2 equals the count, so it is the first one outside the list. Here byte 11 is cleared
    // with the others.
    EXPECT_EQ(list.GetRecord(2, out.data()), 0);
    EXPECT_THAT(out, ElementsAreArray(Bytes(12, 0)));
    EXPECT_EQ(list.GetRecord(0, nullptr), 0);

    list.CopyRecord(1, 0);
    EXPECT_EQ(list.GetProgramme(0).frequency, 11000);
    // Index 2 is again just outside the list and nothing is removed. Deleting index 0 then moves
    // the second programme, also 11000 MHz, to the front.
    EXPECT_EQ(list.DeleteRecord(2), 0);
    EXPECT_EQ(list.DeleteRecord(0), 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetProgramme(0).frequency, 11000);
}

// ---- Stored form -------------------------------------------------------------------------------

TEST(Xzv7Archive, TheLayout) {
    CChannel_sat_xzv7 list;
    list.SetName("XZ");
    list.SetCount(2);
    list.SetRecord(0, SatProgramme(11778, 9750, 27500, 1, 3, -192, 1).data());
    list.SetRecord(1, SatProgramme(12380, 10600, 30000, 0, 1, 130, 0).data());
    list.SetVersion("2.07");
    list.SetText1("KAVLO");
    list.SetText2("SAT");
    // Numbers are stored low byte first: 11778 is 0x2E02 and stands as 02 2e, -192 is 0xFF40 and
    // stands as 40 ff. Strings have their length in front, and each programme takes 11 bytes, as
    // the reserved byte is not stored.
    Bytes expected = FromHex(
        "02000000" "02585a"                          // the node: a leaf named XZ
        "0200" "00" "00000000" "00000000" "00000000"  // count, path, path flag, plan number, property flag
        "04322e3037" "054b41564c4f" "03534154"        // version, text 1, text 2
        "022e16266c6b010340ff01"                      // 11778, 9750, 27500, 1, 3, -192, DSS
        "5c30682930750001820000");                    // 12380, 10600, 30000, 0, 1, 130, DVB
    // The table is stored whole, so the unused slots add 98 * 11 = 1078 bytes, all 0 in a new
    // list.
    expected.resize(expected.size() + 98 * 11, 0);  // the other 98 programmes, 11 bytes each
    EXPECT_EQ(ToHex(Store(list)), ToHex(expected));
}

TEST(Xzv7Archive, RoundTripsByteForByteWithItsPropertyRecord) {
    CChannel_sat_xzv7 list;
    list.SetName("Channel Satellite");
    // Handed over to the list by SetPropriety, so the test does not delete it.
    auto* propriety = new CPropriety;
    propriety->SetCapacity(100);
    propriety->SetPositions(1);
    list.SetPropriety(propriety);
    list.SetCount(3);
    // The index also serves as polarization and FEC code, so the three programmes differ in more
    // than their frequency.
    for (WORD i = 0; i < 3; ++i) list.SetRecord(i, SatProgramme(static_cast<WORD>(11000 + i), 9750, 27500, i, i).data());
    list.SetPlanNumber(7);
    list.SetVersion("1.05");
    list.SetText1("ONE");
    list.SetText2("TWO");
    const Bytes stored = Store(list);
    CChannel_sat_xzv7 loaded;
    Load(loaded, stored);
    // Storing the loaded list again compares every stored field at once; the expectations after it
    // pick out a few that are easier to read in a failure.
    EXPECT_EQ(ToHex(Store(loaded)), ToHex(stored));
    EXPECT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetProgramme(2).frequency, 11002);
    EXPECT_EQ(loaded.GetText2(), "TWO");
    EXPECT_EQ(loaded.GetPlanNumber(), 7);
    // Stops the test here if no property record was loaded, as the next line goes through the
    // pointer.
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_EQ(loaded.GetPropriety()->GetCapacity(), 100);
}

TEST(Xzv7Archive, ACountAboveTheTableIsADamagedFile) {
    CChannel_sat_xzv7 list;
    list.SetName("X");
    // The node part of this list takes four bytes, one for the length of the name and one for the
    // name X, so the count starts at offset 6.
    ExpectStoredCountLimit<CChannel_sat_xzv7>(Store(list), 4 + 2, 100);  // the count after the node part
}

TEST(Xzv7Archive, TheTypeCodeMakesTheList) {
    // Makes the record from its code alone, which works because the registrar entered code 8 at
    // start-up. The caller owns the result.
    std::unique_ptr<CProgram> record(CreateChannelRecord(8));
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, "CChannel_sat_xzv7");
    EXPECT_EQ(record->GetTypeCode(), 8);
    EXPECT_EQ(record->GetCount(), 0);
}

// ---- Transfers ---------------------------------------------------------------------------------

TEST_F(Xzv7Test, AReadOfTwelveTakesTwelveInTwelveSteps) {
    std::vector<Bytes> served;
    // Frequencies from 10700 to 11250 in steps of 50, so a record stored under the wrong index is
    // noticed.
    for (int i = 0; i < 12; ++i) served.push_back(SatProgramme(static_cast<WORD>(10700 + i * 50), 9750, 27500, 1, 2, 192, 0));
    instrument.ServeSatChannels(12, Joined(served));
    std::vector<std::string> log;
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });
    // The list starts with three programmes, so the twelve must replace them and not follow them.
    auto list = List(3);
    EXPECT_EQ(list->UploadFromInstrument(), 1);
    // The count is asked for after the read, and the baud rate is restored as the last step.
    EXPECT_THAT(instrument.CallNames(),
                ElementsAre("SetFastBaud", "OpenSatChannelList", "ReadSatChannel", "GetSatChannelCount", "RestoreBaud"));
    ASSERT_EQ(list->GetCount(), 12);
    for (WORD i = 0; i < 12; ++i) EXPECT_THAT(EntryAt(*list, i), ElementsAreArray(served[i])) << i;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "caption Wait while reading instrument files");
    // The range is set before the first programme is taken over, and each programme then moves the
    // bar by one: every position from 0 to 12 is reported exactly once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "range 12 at 0"), 1);
    for (int step = 1; step <= 12; ++step)
        EXPECT_EQ(std::count(log.begin(), log.end(), "range 12 at " + std::to_string(step)), 1) << step;
    EXPECT_EQ(log.back(), "closed");
}

TEST_F(Xzv7Test, AFailedReadLeavesTheListAsItWas) {
    auto list = List(3);
    // The list cannot even be opened: there is no read, but the baud rate still has to be
    // restored.
    instrument.SetAnswer("OpenSatChannelList", 0);
    EXPECT_EQ(list->UploadFromInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("SetFastBaud", "OpenSatChannelList", "RestoreBaud"));

    // The entries fail to come.
    instrument.ClearCalls();
    instrument.SetAnswer("OpenSatChannelList", 1);
    instrument.SetAnswer("ReadSatChannel", 0);
    // The instrument announces five programmes, but the read answers 0. Neither the count nor the
    // two served records may get into the list.
    instrument.ServeSatChannels(5, Joined({SatProgramme(12000), SatProgramme(12100)}));
    EXPECT_EQ(list->UploadFromInstrument(), 0);
    EXPECT_EQ(instrument.CallNames().back(), "RestoreBaud");

    // More than the table holds.
    instrument.SetAnswer("ReadSatChannel", 1);
    // 101 is the first count that does not fit. The read itself succeeds, so the refusal comes
    // from the record; records of 0x11 bytes would show as frequency 0x1111 = 4369 if they were
    // taken.
    instrument.ServeSatChannels(101, Bytes(100 * 12, 0x11));
    EXPECT_EQ(list->UploadFromInstrument(), 0);
    EXPECT_EQ(instrument.CallNames().back(), "RestoreBaud");

    // Compared once after the three failures, which shows that none of them changed the list.
    EXPECT_THAT(Frequencies(*list), ElementsAre(11001, 11002, 11003));
    app.m_pInstrument = nullptr;
    EXPECT_EQ(list->UploadFromInstrument(), 0);
}

TEST_F(Xzv7Test, TheWriteSendsTheCountTheTableAndTheTexts) {
    auto list = List(3);
    list->SetText1("KAVLO SAT");
    list->SetText2("INSTALLER");
    EXPECT_EQ(list->DownloadToInstrument(), 1);
    // The count is settled with the instrument before anything is written. Call 1, counting from
    // 0, is the one that carries it.
    EXPECT_THAT(instrument.CallNames(), ElementsAre("SetFastBaud", "SetSatChannelCount", "WriteSatChannel", "RestoreBaud"));
    EXPECT_EQ(instrument.Calls()[1].value, 3);
    ASSERT_EQ(instrument.SatChannelWrites().size(), 1u);
    const auto& written = instrument.SatChannelWrites()[0];
    EXPECT_EQ(written.text1, "KAVLO SAT");
    EXPECT_EQ(written.text2, "INSTALLER");
    // The comparison includes byte 11, which the record does not write into the instrument's
    // table; it is 0 there as in the expected records.
    EXPECT_THAT(written.entries, ElementsAreArray(Joined({SatProgramme(11001), SatProgramme(11002), SatProgramme(11003)})));

    // The instrument's answer is the write's.
    instrument.ClearCalls();
    // The count is accepted but the write fails: its 0 is passed on, after the baud rate has been
    // restored.
    instrument.SetAnswer("WriteSatChannel", 0);
    EXPECT_EQ(list->DownloadToInstrument(), 0);
    EXPECT_EQ(instrument.CallNames().back(), "RestoreBaud");
}

TEST_F(Xzv7Test, NinetyNineProgrammesAreRefusedByTheInstrument) {
    auto list = List(99);
    // The record would hold 99 programmes, so the 0 comes from the instrument's answer to the
    // count. The call list shows that no write follows and that the baud rate is restored.
    EXPECT_EQ(list->DownloadToInstrument(), 0);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("SetFastBaud", "SetSatChannelCount", "RestoreBaud"));
    EXPECT_TRUE(instrument.SatChannelWrites().empty());

    // Without an instrument the transfer ends at once, whatever the list holds.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(List(3)->DownloadToInstrument(), 0);
}

}  // namespace
