// The spectrum display presets: construction, the preset operations and the dialog, the texts,
// form 221, the transfers against the fake instrument, the ".dat" import and the stored form
// (golden bytes computed by hand with Python struct).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_rpl_zk8j.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "platform/base/test_support.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/form_probe.h"
#include "testing/scripted_messagebox.h"

namespace {

using Bytes = std::vector<BYTE>;
using Rpl = CChannel_rpl_zk8j;

// Takes the text by value because it strips the spaces, which are there just to group the digits
// for the reader.
Bytes RplHex(std::string text) {
    std::erase(text, ' ');
    return FromHex(text);
}

double ValueAt(const Bytes& entry, int offset) { return std::bit_cast<double>(LoadLE64(entry.data() + offset)); }

// A preset: name bytes (at most 10), start, stop, reference level and line, code, spare byte.
Bytes Preset(const char* name, double start, double stop, double level = 70.0, double line = 60.0, BYTE code = 2,
             BYTE spare = 0) {
    // The entry starts as zeros, so a short name is padded with zeros and the gaps between the
    // fields compare equal. A name of ten bytes fills its field and has no terminator.
    Bytes entry(Rpl::kEntrySize, 0);
    std::memcpy(entry.data(), name, std::min<size_t>(strlen(name), Rpl::kNameBytes));
    StoreLE64(&entry[Rpl::kStartOffset], std::bit_cast<uint64_t>(start));
    StoreLE64(&entry[Rpl::kStopOffset], std::bit_cast<uint64_t>(stop));
    StoreLE64(&entry[Rpl::kLevelOffset], std::bit_cast<uint64_t>(level));
    StoreLE64(&entry[Rpl::kLineOffset], std::bit_cast<uint64_t>(line));
    entry[Rpl::kDbCodeOffset] = code;
    entry[Rpl::kSpareOffset] = spare;
    return entry;
}

// The property record of the families' upload: file 0, text and name "Rpl", capacity 200,
// positions 1, standard bytes 1, 2, 3.
CPropriety_Broad* RplPropriety(WORD count = 0, WORD capacity = 200) {
    auto* propriety = new CPropriety_Broad;
    propriety->SetName("Rpl");
    propriety->SetText("Rpl");
    propriety->SetCapacity(capacity);
    propriety->SetPositions(1);
    propriety->SetCount(count);
    // Standard bytes 0, 1 and 2 get 1, 2 and 3. Distinct values let the tests notice when two of
    // them are swapped.
    for (BYTE type = 0; type < 3; ++type) {
        BYTE value = static_cast<BYTE>(type + 1);
        propriety->SetValue(type, &value);
    }
    return propriety;
}

class RplTest : public ::testing::Test {
protected:
    void SetUp() override { app.m_pInstrument = &instrument; }
    // The registered handler captures the fixture. It has to go before the fixture does, or a
    // later test could call into a destroyed object.
    void TearDown() override { RegisterModifyRplDialog(nullptr); }

    // A list as the families' upload makes it, with the presets.
    std::unique_ptr<Rpl> List(const std::vector<Bytes>& presets) {
        auto list = std::make_unique<Rpl>(RplPropriety());
        list->SetName("Rpl");
        // The count comes first because SetRecord refuses an index at or past it.
        list->SetCount(static_cast<WORD>(presets.size()));
        for (size_t i = 0; i < presets.size(); ++i) list->SetRecord(static_cast<WORD>(i), presets[i].data());
        return list;
    }
    static std::vector<Bytes> Presets(size_t n) {
        std::vector<Bytes> presets;
        for (size_t i = 0; i < n; ++i) {
            const std::string name = "P" + std::to_string(i);
            // Preset i starts at 10(i+1) and stops at 20(i+1), so P2 runs from 30 to 60. The spare
            // byte 0x70+i tells which preset an entry was built on; it wraps within the byte from
            // i = 144 on, and neighbours still differ.
            presets.push_back(Preset(name.c_str(), 10.0 * static_cast<double>(i + 1), 20.0 * static_cast<double>(i + 1),
                                     70.0, 60.0, 1, static_cast<BYTE>(0x70 + i)));
        }
        return presets;
    }
    static Bytes EntryAt(Rpl& list, WORD index) {
        Bytes entry(Rpl::kEntrySize, 0);
        // A fatal assertion would not compile in a function that returns a value, so a refused
        // read is reported and the zeroed entry is returned.
        EXPECT_EQ(list.GetRecord(index, entry.data()), 1) << index;
        return entry;
    }
    // Reads the name column of all rows, which gives the order of the list in a form that is easy
    // to compare.
    static std::vector<std::string> Names(Rpl& list) {
        std::vector<std::string> names;
        for (WORD i = 0; i < list.GetCount(); ++i) {
            CString name;
            list.GetCellText(i, 1, name);
            names.push_back(name.str());
        }
        return names;
    }
    // Answers the preset dialog with the edit, keeping what the record handed over.
    void ScriptDialog(int answer, std::function<void(CModifyRplValues&)> edit = nullptr) {
        // The edit is captured by value because the handler runs long after this function has
        // returned.
        RegisterModifyRplDialog([this, answer, edit](CModifyRplValues& values) {
            ++runs;
            // The copy is taken before the edit, so seen holds what the record offered and not
            // what the script answered.
            seen = values;
            if (edit) edit(values);
            return answer;
        });
    }

    CAppState app;
    CFakeInstrument instrument;
    int runs = 0;
    CModifyRplValues seen;
};

// ---- Construction ------------------------------------------------------------------------------

TEST_F(RplTest, ConstructorsTakeWhatThePropertyRecordSays) {
    Rpl empty;
    EXPECT_EQ(empty.GetTypeCode(), 18);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetCapacity(), 0);
    EXPECT_EQ(empty.GetPropriety(), nullptr);
    // The file number belongs to the property record, so a list without one answers -1.
    EXPECT_EQ(empty.GetFileNumber(), -1);
    EXPECT_STREQ(GetChannelClass(18)->m_lpszClassName, "CChannel_rpl_zk8j");

    Rpl uploaded(RplPropriety(3, 200));
    // The constructor makes room for one entry more than the property record states: 200 becomes
    // 201.
    EXPECT_EQ(uploaded.GetCapacity(), 201);
    EXPECT_EQ(uploaded.GetCount(), 3);
    EXPECT_EQ(uploaded.GetStandardByte(0), 1);
    EXPECT_EQ(uploaded.GetStandardByte(2), 3);
    EXPECT_EQ(uploaded.GetRecordSize(), 56);
    EXPECT_EQ(uploaded.GetColumnCount(), 7);
    EXPECT_EQ(uploaded.GetPropertiesDialogId(), 221);
    // Entries that the count covers but nobody has filled read as zeros.
    EXPECT_EQ(EntryAt(uploaded, 2), Bytes(56, 0));
}

TEST_F(RplTest, CapacityAndCount) {
    auto list = List(Presets(3));
    EXPECT_EQ(list->SetCapacity(10), 1);
    // SetCapacity adds one as the constructor does, so 10 gives 11.
    EXPECT_EQ(list->GetCapacity(), 11);
    EXPECT_EQ(list->SetCapacity(1), 1);
    // A request below the count is raised to it first, and then the extra entry is added: 1
    // becomes 3, and 3 + 1 = 4.
    EXPECT_EQ(list->GetCapacity(), 4) << "never below the count";
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "P1", "P2"}));

    // Nine is more than the capacity of 4, so SetCount has to grow the array, zero the new entries
    // and pass the new count on to the property record.
    list->SetCount(9);
    EXPECT_EQ(list->GetCount(), 9);
    EXPECT_GE(list->GetCapacity(), 9);
    EXPECT_EQ(list->GetPropriety()->GetCount(), 9);
    EXPECT_EQ(EntryAt(*list, 8), Bytes(56, 0));

    EXPECT_EQ(list->SetFileNumber(4), 1);
    EXPECT_EQ(list->GetFileNumber(), 4);
    Rpl bare;
    // There is no property record to take the number, so the call is refused.
    EXPECT_EQ(bare.SetFileNumber(4), 0);
}

TEST_F(RplTest, AccessorsRefuseIndexesAtOrPastTheCount) {
    auto list = List(Presets(2));
    // The fill 0xEE would be overwritten if a refused GetRecord still touched the caller's buffer.
    Bytes entry(56, 0xEE);
    EXPECT_EQ(list->GetRecord(2, entry.data()), 0);
    EXPECT_EQ(list->GetRecord(0, nullptr), 0);
    EXPECT_EQ(list->SetRecord(2, entry.data()), 0);
    EXPECT_EQ(entry, Bytes(56, 0xEE));
    EXPECT_EQ(list->DeleteRecord(2), 0);
    EXPECT_EQ(list->EditRecord(2), 0);
    // The text starts out non-empty to show that a refused call clears it, so a caller cannot go
    // on with the text of an earlier row.
    CString text = "x";
    EXPECT_EQ(list->GetCellText(2, 1, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(list->GetRowText(2, text), 0);
    EXPECT_EQ(text, "");
    // The source comes first and the target second: entry 1 becomes a copy of P0.
    list->CopyRecord(0, 1);
    EXPECT_EQ(EntryAt(*list, 1), Presets(1)[0]);
    EXPECT_EQ(runs, 0);
}

// ---- Inserting, appending, deleting ------------------------------------------------------------

TEST_F(RplTest, AppendingPutsTheNewPresetLastBuiltOnTheLastOne) {
    auto list = List(Presets(3));
    ScriptDialog(IDOK, [](CModifyRplValues& values) { values.name = "MINE"; });
    ASSERT_EQ(list->AppendRecord(), 1);
    // The dialog opens with a fixed name, while the other values come from P2, the last preset:
    // 30, 60, 70, 60 and code 1.
    EXPECT_EQ(seen.name, "New Rpl");
    EXPECT_EQ(seen.start, 30.0);
    EXPECT_EQ(seen.stop, 60.0);
    EXPECT_EQ(seen.refLevel, 70.0);
    EXPECT_EQ(seen.refLine, 60.0);
    EXPECT_EQ(seen.dbPerDiv, 1);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "P1", "P2", "MINE"}));
    const Bytes added = EntryAt(*list, 3);
    // The spare byte is not among the values the dialog edits. 0x70 + 2 shows that the new entry
    // began as a copy of P2.
    EXPECT_EQ(added[Rpl::kSpareOffset], 0x72) << "the template's spare byte";
    // MINE takes four of the ten name bytes and the other six must be zero, with nothing left of a
    // longer name.
    EXPECT_EQ(Bytes(added.begin(), added.begin() + 10), RplHex("4d494e45 000000000000"));
    EXPECT_EQ(list->GetListHeader()[Rpl::kHeaderCount], 4);
    EXPECT_EQ(list->GetPropriety()->GetCount(), 4);
}

TEST_F(RplTest, InsertingPutsTheNewPresetAfterTheSelectedOne) {
    auto list = List(Presets(3));
    ScriptDialog(IDOK, [](CModifyRplValues& values) {
        values.name = "LONGER THAN TEN";
        values.start = 4.5;
        values.dbPerDiv = 3;
    });
    ASSERT_EQ(list->InsertRecord(0), 1);
    // Index 0 is both the template and the place: the new preset goes in behind it, at index 1.
    EXPECT_EQ(seen.start, 10.0) << "built on preset 0";
    // The fifteen letters of the dialog's name are cut to the ten that the entry can hold.
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "LONGER THA", "P1", "P2"}));
    const Bytes added = EntryAt(*list, 1);
    EXPECT_EQ(ValueAt(added, Rpl::kStartOffset), 4.5);
    // The script did not change the stop frequency, so it is still that of preset 0.
    EXPECT_EQ(ValueAt(added, Rpl::kStopOffset), 20.0);
    EXPECT_EQ(added[Rpl::kDbCodeOffset], 3);
    // The old entry 2 has moved to 3 as a whole, not just its name.
    EXPECT_EQ(EntryAt(*list, 3), Presets(3)[2]);

    // Past the end: after the last one.
    ASSERT_EQ(list->InsertRecord(40), 1);
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(Names(*list)[4], "LONGER THA");
}

// With no preset to build on, the template is all zeros and the name is the one value offered.
// Accepting it unchanged must still add an entry.
TEST_F(RplTest, InsertingIntoAnEmptyListOffersZeroValues) {
    Rpl list(RplPropriety());
    ScriptDialog(IDOK);
    ASSERT_EQ(list.InsertRecord(0), 1);
    EXPECT_EQ(seen.name, "New Rpl");
    EXPECT_EQ(seen.start, 0.0);
    EXPECT_EQ(seen.stop, 0.0);
    EXPECT_EQ(seen.refLevel, 0.0);
    EXPECT_EQ(seen.dbPerDiv, 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(EntryAt(list, 0), Preset("New Rpl", 0.0, 0.0, 0.0, 0.0, 0));
    EXPECT_EQ(list.GetListHeader()[Rpl::kHeaderCount], 1);
}

TEST_F(RplTest, CancellingChangesNothing) {
    auto list = List(Presets(3));
    // The script changes the name and then cancels, so values that were already altered must be
    // dropped along with the dialog.
    ScriptDialog(IDCANCEL, [](CModifyRplValues& values) { values.name = "NO"; });
    EXPECT_EQ(list->InsertRecord(1), 0);
    EXPECT_EQ(list->AppendRecord(), 0);
    EXPECT_EQ(list->EditRecord(1), 0);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "P1", "P2"}));
    EXPECT_EQ(EntryAt(*list, 1), Presets(3)[1]);
    // Each of the three calls did open the dialog, so the zeros above come from the cancelled
    // answer and not from an earlier refusal.
    EXPECT_EQ(runs, 3);
    RegisterModifyRplDialog(nullptr);
    EXPECT_EQ(list->AppendRecord(), 0) << "no dialog: as if cancelled";
}

TEST_F(RplTest, AListHoldsAtMost255Presets) {
    // The list header keeps its count in one byte, which can hold no more than 255.
    auto list = List(Presets(255));
    ScriptDialog(IDOK);
    EXPECT_EQ(list->AppendRecord(), 0);
    EXPECT_EQ(list->InsertRecord(0), 0);
    // The full list is refused before the dialog opens, so the user does not fill in a preset that
    // cannot be added.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(list->GetCount(), 255);
}

TEST_F(RplTest, DeletingMovesTheRestUpAndLowersTheCountByte) {
    auto list = List(Presets(4));
    ScriptDialog(IDOK);
    // Appending brings the list and the count byte in its header to 5. Deleting index 4 then
    // leaves 4, and the next deletion 3.
    ASSERT_EQ(list->AppendRecord(), 1);
    ASSERT_EQ(list->DeleteRecord(4), 1);
    ASSERT_EQ(list->GetListHeader()[Rpl::kHeaderCount], 4);
    ASSERT_EQ(list->DeleteRecord(1), 1);
    // Removing index 1 closes the gap: P2 and P3 each move up one place and keep their order.
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "P2", "P3"}));
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetListHeader()[Rpl::kHeaderCount], 3);
    EXPECT_EQ(list->GetPropriety()->GetCount(), 3);
}

TEST_F(RplTest, EditingWritesTheDialogValuesBack) {
    // The spare byte 0x33 and code 2 are there to show what an edit must carry over untouched.
    auto list = List({Preset("RPL 30", 4.0, 31.0, 70.0, 60.0, 2, 0x33)});
    ScriptDialog(IDOK, [](CModifyRplValues& values) {
        values.name = "AB";
        values.stop = 43.0;
        values.refLine = 55.5;
        values.dbPerDiv = -1;  // no selection
    });
    ASSERT_EQ(list->EditRecord(0), 1);
    EXPECT_EQ(seen.name, "RPL 30");
    EXPECT_EQ(seen.dbPerDiv, 2);
    // The code stays 2 because -1 stands for no selection. The start and the level, which the
    // script left alone, are unchanged, and so is the spare byte.
    EXPECT_EQ(EntryAt(*list, 0), Preset("AB", 4.0, 43.0, 70.0, 55.5, 2, 0x33));
}

// ---- Texts -------------------------------------------------------------------------------------

TEST_F(RplTest, ColumnsCellsAndLines) {
    // The three rows cover the awkward cases: a name padded with spaces, a name longer than its
    // column, rounding, a negative level, and a code with no text.
    auto list = List({Preset("RPL 30    ", 4.0, 31.0, 70.0, 60.0, 2), Preset("WIDE BAND1", 47.5, 862.25, 80.5, -5.25, 3),
                      Preset("X", 1234.5678, 0.0, 0.0, 0.0, 4)});
    const std::vector<std::string> titles = {" Prg ", "  Name  ", "Start Freq.[MHz]", "Stop Freq.[MHz]",
                                             "Ref.Lev[dBuV]", "Ref.Line[dBuV]", " dB/Div "};
    for (int column = 0; column < 7; ++column) {
        CString title;
        EXPECT_EQ(list->GetColumnHeader(column, title), 1);
        EXPECT_EQ(title.str(), titles[static_cast<size_t>(column)]);
    }
    CString text;
    EXPECT_EQ(list->GetColumnHeader(7, text), 0);
    EXPECT_EQ(list->GetColumnHeader(-1, text), 0);

    // The cells give the name with its padding. -5.25 lies exactly between two results and is
    // printed as -5.2, 1234.5678 is rounded up to 1234.568, and code 4 has no dB text and stays
    // empty.
    const std::vector<std::vector<std::string>> cells = {
        {"001", "RPL 30    ", " 4.000", "31.000", "70.0", "60.0", "5dB"},
        {"002", "WIDE BAND1", "47.500", "862.250", "80.5", "-5.2", "10dB"},
        {"003", "X", "1234.568", " 0.000", "0.0", "0.0", ""},
    };
    for (WORD row = 0; row < 3; ++row)
        for (int column = 0; column < 8; ++column) {
            // Column 7 does not exist, yet GetCellText answers 1 with an empty text, unlike
            // GetColumnHeader, which answers 0 for it.
            EXPECT_EQ(list->GetCellText(row, column, text), 1);
            EXPECT_EQ(text.str(), column < 7 ? cells[row][static_cast<size_t>(column)] : "") << row << "," << column;
        }

    EXPECT_EQ(list->GetSeparatorLine(text), 1);
    EXPECT_EQ(text, "+-----+--------+----------------+---------------+-------------+--------------+--------+");
    // The answer 0 comes together with a complete line, so a caller must not read it as a failure.
    EXPECT_EQ(list->GetHeaderLine(text), 0);
    EXPECT_EQ(text, "! Prg !  Name  !Start Freq.[MHz]!Stop Freq.[MHz]!Ref.Lev[dBuV]!Ref.Line[dBuV]! dB/Div !");
    // Values are set right-aligned to the width of their title. The padded name loses its trailing
    // spaces here, and WIDE BAND1, ten letters in a column of eight, is not cut but pushes the
    // rest of its row two places to the right.
    const std::vector<std::string> rows = {
        "! 001 !  RPL 30!           4.000!         31.000!         70.0!          60.0!     5dB!",
        "! 002 !WIDE BAND1!          47.500!        862.250!         80.5!          -5.2!    10dB!",
        "! 003 !       X!        1234.568!          0.000!          0.0!           0.0!        !",
    };
    for (WORD row = 0; row < 3; ++row) {
        EXPECT_EQ(list->GetRowText(row, text), 1);
        EXPECT_EQ(text.str(), rows[row]);
    }
}

TEST_F(RplTest, InfoLinesExportAndForm221) {
    auto list = List(Presets(2));
    list->SetName("Rpl File");
    CString line;
    // The list remembers which info line comes next. The answer 1 means that another follows, and
    // 0 comes with the last line, not after it, so a caller has to use the text before it checks
    // the answer.
    EXPECT_EQ(list->GetInfoLine(line), 1);
    EXPECT_EQ(line, "File Name: Rpl File");
    EXPECT_EQ(list->GetInfoLine(line), 0);
    EXPECT_EQ(line, "Number of programs: 2");
    EXPECT_EQ(list->GetInfoLineCount(), 2);
    EXPECT_EQ(list->GetExportText(), "NAME: Rpl File\nNUMBER OF PROGRAMS: 2\n\n");

    CFormProbe form(221, {{1150, CtlKind::kEdit}, {1151, CtlKind::kEdit}});
    ASSERT_EQ(list->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1150), "Rpl File");
    // The limit of 8 characters is just enough for the name Rpl File.
    EXPECT_EQ(form.TextLimit(1150), 8u);
    EXPECT_EQ(form.Text(1151), "2");
    list->SetCount(1);
    // Reading the form works the other way round from its name: it refreshes the count shown, from
    // 2 to 1, and leaves the name field as it is.
    list->ReadPropertiesForm(form.Form());
    EXPECT_EQ(form.Text(1151), "1");
    EXPECT_EQ(form.Text(1150), "Rpl File") << "nothing is read back";
}

// ---- Transfers ---------------------------------------------------------------------------------

TEST_F(RplTest, WritingSendsTheListAndErasingOnlyErases) {
    auto list = List(Presets(2));
    // GetListHeader hands out a const pointer, so the test casts that away to plant a word. 0x009F
    // is stored low byte first and shows up as 9f 00 in the header sent.
    StoreLE16(const_cast<BYTE*>(list->GetListHeader()) + Rpl::kHeaderWord, 0x009F);
    list->GetPropriety()->SetFileNumber(5);
    list->GetPropriety()->SetName("Rpl File");
    ScriptDialog(IDOK);
    // The append takes the count byte in the header to 3, which is the first byte expected below.
    ASSERT_EQ(list->AppendRecord(), 1);
    ASSERT_EQ(list->DownloadToInstrument(), 1);
    ASSERT_EQ(instrument.RplWrites().size(), 1u);
    const CFakeInstrument::RplListCall& write = instrument.RplWrites()[0];
    EXPECT_EQ(write.file, 5);
    EXPECT_EQ(write.count, 3);
    EXPECT_EQ(write.header, RplHex("03 00 9f00 00 00"));
    EXPECT_EQ(Bytes(write.entries.begin(), write.entries.begin() + 56), Presets(2)[0]);
    // The name sent is that of the property record; the list itself is still called Rpl.
    EXPECT_EQ(write.name, "Rpl File");

    instrument.SetAnswer("WriteRplList", 0);
    EXPECT_EQ(list->DownloadToInstrument(), 0);

    instrument.ClearCalls();
    list->MarkForErase();
    EXPECT_EQ(list->DownloadToInstrument(), 1);
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"EraseRplItem"});
    EXPECT_EQ(instrument.Calls()[0].file, 5);
    // Two writes stand in the log, the accepted one and the refused one. ClearCalls does not empty
    // this log, so the check is that the erase added no third.
    EXPECT_EQ(instrument.RplWrites().size(), 2u);
}

TEST_F(RplTest, ReadingTakesTheListTheNameAndTheHeader) {
    // The header says 4 while the instrument reports one preset, to show which of the two the list
    // goes by.
    instrument.SetRplList("Rpl File", RplHex("04 00 9f00 00 00"), Presets(1)[0], 1);
    Rpl list(RplPropriety());
    ASSERT_EQ(list.UploadFromInstrument(), 1);
    // The reported number decides the count, and the header is kept as it came, with its 4.
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(EntryAt(list, 0), Presets(1)[0]);
    EXPECT_EQ(list.GetPropriety()->GetName(), "Rpl File");
    EXPECT_EQ(list.GetPropriety()->GetCount(), 1);
    EXPECT_EQ(Bytes(list.GetListHeader(), list.GetListHeader() + 6), RplHex("04 00 9f00 00 00"));
    // The list offers room for 255 presets, the most it can hold, although its own capacity is
    // 201.
    EXPECT_EQ(instrument.Calls()[0].count, 255) << "the room handed over";
}

TEST_F(RplTest, ReadingTakes255PresetsIntoASmallerCapacity) {
    Bytes presets;
    for (const Bytes& preset : Presets(255)) presets.insert(presets.end(), preset.begin(), preset.end());
    instrument.SetRplList("BIG", RplHex("ff"), presets, 255);
    Rpl list(RplPropriety(0, 200));
    // Makes sure that the read really has to grow the array, from 201 to at least 255.
    ASSERT_EQ(list.GetCapacity(), 201);
    ASSERT_EQ(list.UploadFromInstrument(), 1);
    EXPECT_EQ(list.GetCount(), 255);
    EXPECT_GE(list.GetCapacity(), 255);
    // The last entry is the one that would be lost or damaged if the array had kept its old size.
    EXPECT_EQ(EntryAt(list, 254), Presets(255)[254]);
    CString text;
    EXPECT_EQ(list.GetRowText(254, text), 1);

    // A count past the room is not believed.
    presets.resize(presets.size() + 56 * 45, 0x11);
    instrument.SetRplList("BIGGER", RplHex("2c"), presets, 300);
    ASSERT_EQ(list.UploadFromInstrument(), 1);
    EXPECT_EQ(list.GetCount(), 255);
    // The filler 0x11 begins right after this entry, so an intact last preset shows that nothing
    // beyond the room was taken.
    EXPECT_EQ(EntryAt(list, 254), Presets(255)[254]);
}

TEST_F(RplTest, AFailedReadKeepsThePresetsButTakesTheName) {
    auto list = List(Presets(2));
    instrument.SetRplList("GARBAGE", RplHex("09"), Presets(9)[8], 9);
    instrument.SetAnswer("ReadRplList", 0);
    // A failed read is not undone completely: the presets and the count byte stay, but the
    // property record has already taken the name the instrument gave.
    EXPECT_EQ(list->UploadFromInstrument(), 0);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(list->GetListHeader()[Rpl::kHeaderCount], 0);
    EXPECT_EQ(list->GetPropriety()->GetName(), "GARBAGE");
}

TEST_F(RplTest, WithoutPropertyRecordOrInstrumentNothingIsSentOrRead) {
    Rpl bare;
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    EXPECT_EQ(bare.UploadFromInstrument(), 0);
    // The mark for erasing does not help either, since without a property record there is no file
    // number to erase.
    bare.MarkForErase();
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    app.m_pInstrument = nullptr;
    // This list has a property record, so the refusals that follow are due to the missing
    // instrument.
    auto list = List(Presets(1));
    EXPECT_EQ(list->DownloadToInstrument(), 0);
    EXPECT_EQ(list->UploadFromInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

// ---- ".dat" import -----------------------------------------------------------------------------

TEST_F(RplTest, ImportReadsTheHeaderOnly) {
    basetest::TempFolder folder;
    const std::string path = folder.File("rpl.dat");
    // Name "RPLDAT", 3 programs, the three standard bytes 4 5 6, then more numbers.
    std::ofstream(path) << "82 80 76 68 65 84 0 0 0 0 0 0 0 0 0 0 0 3 4 5 6 0\n1 2 3 4\n";
    // The file holds decimal character codes: the first 17 numbers are the name field, RPLDAT and
    // eleven zeros. The 18th is the count and the next three are the standard bytes.
    auto list = List(Presets(1));
    ASSERT_EQ(list->ImportFromTextFile(path.c_str()), 1);
    EXPECT_EQ(list->GetName(), "RPLDAT");
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetStandardByte(0), 4);
    EXPECT_EQ(list->GetStandardByte(2), 6);
    // The import leaves a capacity of 200, without the extra entry that gave the list 201 when it
    // was built.
    EXPECT_EQ(list->GetCapacity(), 200);
    // The preset that was there stays, and the two that the new count adds are zeros. The numbers
    // on the file's second line do not become presets.
    EXPECT_EQ(EntryAt(*list, 0), Presets(1)[0]);
    EXPECT_EQ(EntryAt(*list, 2), Bytes(56, 0));
}

TEST_F(RplTest, ImportFailures) {
    CScriptedMessageBox boxes;
    auto list = List(Presets(1));
    EXPECT_EQ(list->ImportFromTextFile("/nonexistent/rpl.dat"), 0);
    // A file that cannot be opened is reported to the user in a message box.
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{"Error in File"});

    basetest::TempFolder folder;
    const std::string path = folder.File("short.dat");
    std::ofstream(path) << "82 80 76\n";
    EXPECT_EQ(list->ImportFromTextFile(path.c_str()), 0);
    // The three numbers that could be read must not show up in the name; the list changes nothing
    // unless the header is complete.
    EXPECT_EQ(list->GetName(), "Rpl");
    EXPECT_EQ(list->GetCount(), 1);
    Rpl bare;
    EXPECT_EQ(bare.ImportFromTextFile(path.c_str()), 0);
    // Still the one box from the missing file: the short file and the list without a property
    // record fail silently.
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// ---- Stored form -------------------------------------------------------------------------------

// "Rpl": count 2, capacity 201, no stored path, standard bytes 1 2 3, no property record, limits
// 862.0 and 47.0, model 9, header further 0x0B, word 0x009F, count byte 2, then the presets
// "RPL 30" (4, 31, 70, 60, code 2, spare 0) and "WIDE BAND1" (47.5, 862.25, 80.5, 65, code 3,
// spare 0x5A).
const char* const kRplStored =
    "02000000 03 52706c 0200 c900 00 00000000 010203 00000000 00805744 00003c42 09 0b 9f00 02"
    "52504c20333000000000 0000000000001040 0000000000003f40 0000000000805140 0000000000004e40 02 00"
    "574944452042414e4431 0000000000c04740 0000000000f28a40 0000000000205440 0000000000405040 03 5a";

TEST_F(RplTest, StoresTheHandComputedBytesAndKeepsTheCapacity) {
    const Bytes stored = RplHex(kRplStored);
    // The list starts out with a property record, so the null pointer below shows that loading
    // removes one that the file does not have.
    Rpl loaded(RplPropriety());
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetPropriety(), nullptr);
    EXPECT_EQ(loaded.GetCount(), 2);
    // Loading takes the stored 201 as it is. If it added one as SetCapacity does, the capacity
    // would grow with every load and store.
    EXPECT_EQ(loaded.GetCapacity(), 201);
    EXPECT_EQ(loaded.GetStandardByte(1), 2);
    EXPECT_EQ(loaded.m_nModelCode, 9);
    EXPECT_EQ(loaded.GetTerrMaxFreq(), 862.0f);
    // The header is ordered differently in memory: the count comes first, then the word, then 0x0B
    // in byte 4, while the file has 0x0B, the word and the count.
    EXPECT_EQ(Bytes(loaded.GetListHeader(), loaded.GetListHeader() + 6), RplHex("02 00 9f00 0b 00"));
    EXPECT_EQ(EntryAt(loaded, 0), Preset("RPL 30", 4.0, 31.0, 70.0, 60.0, 2, 0));
    // A stored preset has 44 bytes, an entry 56. Comparing whole entries shows that the bytes the
    // file leaves out read as zeros.
    EXPECT_EQ(EntryAt(loaded, 1), Preset("WIDE BAND1", 47.5, 862.25, 80.5, 65.0, 3, 0x5A));
    EXPECT_EQ(Store(loaded), stored);

    Rpl again;
    Load(again, Store(loaded));
    EXPECT_EQ(again.GetCapacity(), 201);
}

TEST_F(RplTest, ARoundTripWithThePropertyRecordIsByteIdentical) {
    auto list = List(Presets(3));
    // The model code and the lower limit get values of their own, so the byte comparison covers
    // them as well.
    list->m_nModelCode = 41;
    list->SetTerrMinFreq(45.0f);
    const Bytes stored = Store(*list);
    Rpl loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_NE(dynamic_cast<CPropriety_Broad*>(loaded.GetPropriety()), nullptr);
    EXPECT_EQ(loaded.GetPropriety()->GetName(), "Rpl");
    EXPECT_EQ(loaded.GetCapacity(), 201);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"P0", "P1", "P2"}));

    // The file is cut to nothing, to 20 bytes and to all but its last byte. Even one missing byte
    // has to end in an archive exception, not in a shorter list.
    for (size_t keep : {size_t{0}, size_t{20}, stored.size() - 1}) {
        Rpl damaged;
        EXPECT_THROW(Load(damaged, Bytes(stored.begin(), stored.begin() + static_cast<long>(keep))), CArchiveException)
            << keep;
    }
}

TEST_F(RplTest, AStoredCountAboveTheCapacityGrowsTheList) {
    // count 3, capacity 1: the presets are all read, the capacity follows the count.
    Bytes stored = RplHex("02000000 00 0300 0100 00 00000000 000000 00000000 00000000 00000000 00 00 0000 03");
    for (const Bytes& preset : Presets(3)) {
        // Of each entry the file holds bytes 0 to 9, the name, and 16 to 49, the four doubles, the
        // code and the spare byte. The gap after the name and the last six bytes are left out.
        stored.insert(stored.end(), preset.begin(), preset.begin() + 10);
        stored.insert(stored.end(), preset.begin() + 16, preset.begin() + 50);
    }
    Rpl loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetCount(), 3);
    // The stored 1 is raised to exactly 3, with no extra entry added.
    EXPECT_EQ(loaded.GetCapacity(), 3);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"P0", "P1", "P2"}));
    Rpl again;
    Load(again, Store(loaded));
    // The raised capacity is what gets stored, so a second load and store must reproduce the same
    // bytes.
    EXPECT_EQ(Store(again), Store(loaded));

    // A count that the file cannot hold is refused before anything is reserved.
    Bytes huge = RplHex("02000000 00 ffff ffff 00 00000000 000000 00000000 00000000 00000000 00 00 0000 ff");
    Rpl refused;
    // 65535 presets of 44 bytes would need 2883540 bytes, and none follow the header. The load has
    // to end in the archive's own exception.
    EXPECT_THROW(Load(refused, huge), CArchiveException);
}

}  // namespace
