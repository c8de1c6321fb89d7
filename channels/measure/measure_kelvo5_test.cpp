// The KELVO5 measurement table: the cable-modem results of its property record (KELVO1 and
// KELVO5 records read from the fake instrument), the second table without the audio columns,
// the data-file name, form 259, the record chosen on load and the rows read through the cable
// meters' own operation.
#include <gmock/gmock.h>

#include "channels/measure/channel_bin_kelvo5.h"
#include "channels/measure/measure_family_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// The cable-modem values of a logger header block.
struct Modem {
    // Block writes it at byte 1. It counts from zero: 4 shows as "5" on the form.
    BYTE plan = 0;
    const char* name = "MEAS-A";  // item 19
    // The top bit is set, so a signed conversion would show a negative number and a wrong byte
    // order a different one. The form test expects 2147483649.
    DWORD serial = 0x80000001;    // item 20
    BYTE status = 0;
    BYTE registration = 0;
    // Tenths of a dBuV: 430 reads "43.0" and 512 reads "51.2". The 0 is a measured value, shown as
    // " 0.0" padded to four characters, and not a missing one.
    WORD levels[4] = {430, 445, 0, 512};
    WORD lost = 7;
    WORD latency = 12;
};

// Stores the low byte first: 430, which is 0x01AE, becomes AE 01. There is no bounds check, so at
// + 1 must lie inside the block.
void PutLE16(Bytes& block, size_t at, WORD v) {
    block[at] = static_cast<BYTE>(v);
    block[at + 1] = static_cast<BYTE>(v >> 8);
}

// The low half goes first, then the high half two bytes on: 0x80000001 at 40 becomes 01 00 00 80.
// It needs four bytes from the given position.
void PutLE32(Bytes& block, size_t at, DWORD v) {
    PutLE16(block, at, static_cast<WORD>(v));
    PutLE16(block, at + 2, static_cast<WORD>(v >> 16));
}

// The instrument's header block, little-endian as it comes: 144 bytes of a KELVO1 record with
// four upstream channels (the first 64QAM at 30 MHz, 5.12 MS/s, the others without modulation),
// or 116 bytes of a KELVO5 record with one level.
Bytes Block(const Modem& m, bool kelvo1) {
    // Bytes that aren't written below stay 0, among them the date and the source. That is why the
    // data-file lines of these tests expect an empty source and "DATE: NOT AVAILABLE".
    Bytes block(kelvo1 ? 144 : 116, 0);
    block[1] = m.plan;
    block[8] = 21;  // temperature
    // No terminator is copied; the zero fill ends the name. It starts at 22 and the serial number
    // at 40, so a name of more than 17 characters would lose its terminating zero.
    for (size_t i = 0; m.name[i]; ++i) block[22 + i] = static_cast<BYTE>(m.name[i]);
    PutLE32(block, 40, m.serial);
    block[72] = m.status;
    block[73] = m.registration;
    if (kelvo1) {
        // The four channels lie in parallel arrays and not in one structure per channel:
        // modulation at 74 to 80, frequency at 84 to 96, symbol rate at 100 to 106, level at 108
        // to 114.
        for (int k = 0; k < 4; ++k) {
            // Code 3 is expected as "64QAM". 0xFFFF means no modulation and turns the whole line
            // into "----", even though the frequency and the symbol rate of that channel are
            // filled in as well.
            PutLE16(block, 74 + 2 * k, k == 0 ? 3 : 0xFFFF);
            // Given in kHz: 30000 is shown as "30.000MHz". The symbol rate below scales alike,
            // 5120 to "5.120MS/s".
            PutLE32(block, 84 + 4 * k, 30000);
            PutLE16(block, 100 + 2 * k, 5120);
            PutLE16(block, 108 + 2 * k, m.levels[k]);
        }
        PutLE16(block, 126, m.lost);
        PutLE16(block, 130, m.latency);
    } else {
        // The shorter block has its own offsets and room for one level; levels[1] to levels[3] are
        // ignored here.
        PutLE16(block, 82, m.levels[0]);
        PutLE16(block, 88, m.lost);
        PutLE16(block, 92, m.latency);
    }
    return block;
}

// Builds tables on property records that have gone through the record's own read, so the tests
// cover the decoding of the block as well as the texts made from it.
class Kelvo5Test : public MeasureTableTest {
protected:
    // A property record read from the instrument (file 2).
    CPropriety* Record(const Modem& m, bool kelvo1) {
        // The two record classes read through different instrument operations, so the script must
        // name the one that belongs to the class created below. It is scripted for file 2, the
        // number the record gets before it reads.
        instrument.SetReadData(kelvo1 ? "ReadBinPropertyAlt1" : "ReadBinPropertyAlt2", 2, Block(m, kelvo1));
        CPropriety* record = kelvo1 ? static_cast<CPropriety*>(new CPropriety_Bin_KELVO1) : new CPropriety_Bin_KELVO5;
        record->SetFileNumber(2);
        EXPECT_EQ(record->ReadFromInstrument(), 1);
        // The raw pointer goes straight into the table's constructor in Table(); nothing here
        // deletes it.
        return record;
    }

    // The record kind and the model are chosen separately. The model decides the layout, twelve
    // results for 48 and five for 39, while the record decides which of them have values.
    std::unique_ptr<CChannel_Bin_KELVO5> Table(const Modem& m = {}, bool kelvo1 = true, int model = 48) {
        auto table = std::make_unique<CChannel_Bin_KELVO5>(Record(m, kelvo1));
        table->SetName("LOGGER12");
        table->m_nModelCode = model;
        return table;
    }

    static std::vector<std::string> ModemRun(CProgram& table) {
        std::vector<std::string> lines;
        CString line;
        // The return value says whether more lines follow, so the text that comes with the final 0
        // is stored too: twelve lines and a closing empty one make 13. The limit of 20 ends the
        // loop if the iterator never reports its end.
        for (int more = 1; more && lines.size() < 20;) {
            more = table.GetCableModemText(line);
            lines.push_back(line.str());
        }
        return lines;
    }
};

TEST_F(Kelvo5Test, Model48ShowsTwelveLinesOfResults) {
    auto table = Table();
    // The defaults are status 0 and registration 0, the combination for which the measured values
    // appear.
    EXPECT_THAT(ModemRun(*table),
                ElementsAre("Status:  Operational", "Registration Type:  With registration",
                            "US 1:  64QAM    30.000MHz    5.120MS/s", "US 2:  ----", "US 3:  ----", "US 4:  ----",
                            "TX Level US 1 [dBuV]:  43.0", "TX Level US 2 [dBuV]:  44.5",
                            "TX Level US 3 [dBuV]:   0.0", "TX Level US 4 [dBuV]:  51.2", "Lost Packets:  7",
                            "Latency Time [ms]:  12", ""));
    CString line;
    EXPECT_EQ(table->GetCableModemText(line), 1);
    EXPECT_EQ(line, "Status:  Operational") << "a complete run leaves the position at 0";
}

TEST_F(Kelvo5Test, TheStatusAndTheRegistrationGateTheLaterLines) {
    struct Case {
        BYTE status, registration;
        const char* statusLine;
        const char* registrationLine;
    };
    // The registration line still has a value at status 1 but not at 2 or above, and any non-zero
    // registration tested, 1 or 5, reads "Without registration". Status 11 is the highest here
    // with a text of its own; 12, 254 and 255 fall back to "NOT AVAILABLE".
    const Case cases[] = {
        {2, 0, "Status:  IP complete", "Registration Type:  NOT AVAILABLE"},
        {1, 1, "Status:  Reg. complete", "Registration Type:  Without registration"},
        {0, 5, "Status:  Operational", "Registration Type:  Without registration"},
        {11, 0, "Status:  Start Board", "Registration Type:  NOT AVAILABLE"},
        {12, 0, "Status:  NOT AVAILABLE", "Registration Type:  NOT AVAILABLE"},
        {254, 0, "Status:  NOT AVAILABLE", "Registration Type:  NOT AVAILABLE"},
        {255, 0, "Status:  NOT AVAILABLE", "Registration Type:  NOT AVAILABLE"},
    };
    for (const Case& c : cases) {
        // As a BYTE the status would print as a character; the int makes the trace show its
        // number.
        SCOPED_TRACE(int{c.status});
        // The fields left out keep their defaults, so the block does hold levels, lost packets and
        // latency. "NOT AVAILABLE" in the later lines is thus the effect of the gate and not of
        // missing data.
        auto table = Table({.status = c.status, .registration = c.registration});
        const std::vector<std::string> lines = ModemRun(*table);
        // An ASSERT, because the indexing below would run past the end of a shorter run.
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[0], c.statusLine);
        EXPECT_EQ(lines[1], c.registrationLine);
        for (size_t i = 2; i < 12; ++i) EXPECT_THAT(lines[i], ::testing::EndsWith(":  NOT AVAILABLE")) << i;
    }
}

TEST_F(Kelvo5Test, OtherModelsShowFiveLinesAndSevenEmptyOnes) {
    // Model 39 uses only the first level, which both record kinds have, so the output is the same.
    // After the five results come seven empty lines that fill up to twelve, then the empty line
    // that ends the run.
    for (bool kelvo1 : {true, false}) {
        auto table = Table({}, kelvo1, 39);
        EXPECT_THAT(ModemRun(*table),
                    ElementsAre("Status:  Operational", "Registration Type:  With registration",
                                "TX Level [dBuV]:  43.0", "Lost Packets:  7", "Latency Time [ms]:  12", "", "", "",
                                "", "", "", "", ""));
    }
}

TEST_F(Kelvo5Test, WhatAKelvo5RecordDoesNotGiveIsNotAvailable) {
    // Model 48 asks for the full layout, but this record carries one level and no modulation data.
    // The lines keep their places and say so, instead of being dropped.
    auto table = Table({}, false, 48);
    const std::vector<std::string> lines = ModemRun(*table);
    ASSERT_EQ(lines.size(), 13u);
    for (size_t i = 2; i < 6; ++i) EXPECT_THAT(lines[i], ::testing::EndsWith(":  NOT AVAILABLE")) << i;
    EXPECT_EQ(lines[6], "TX Level US 1 [dBuV]:  43.0");
    for (size_t i = 7; i < 10; ++i) EXPECT_THAT(lines[i], ::testing::EndsWith(":  NOT AVAILABLE")) << i;
    EXPECT_EQ(lines[10], "Lost Packets:  7");

    CChannel_Bin_KELVO5 bare;
    EXPECT_EQ(ModemRun(bare).front(), "Status:  NOT AVAILABLE") << "no property record";
}

TEST_F(Kelvo5Test, ModemLinesAndInfoLinesShareTheirPosition) {
    auto table = Table();
    // Both iterators advance one position in the table. If the info run stopped halfway, the modem
    // text would start in the middle, so a caller has to finish one run before starting the other.
    const std::vector<std::string> info = InfoRun(*table);
    ASSERT_EQ(info.size(), 7u);
    CString line;
    table->GetCableModemText(line);
    EXPECT_EQ(line, "Status:  Operational") << "a complete info run leaves the position at 0";
}

// ---- The second table --------------------------------------------------------------------------


// The parts less those at the positions.
std::vector<std::string> Without(std::vector<std::string> parts, std::initializer_list<size_t> positions) {
    // Erases from the back, so the positions must be given in ascending order. With {7, 13}, part
    // 13 goes first and 7 stays valid; going forwards, removing 7 would shift the rest and the
    // second erase would hit the former 14.
    for (auto it = std::rbegin(positions); it != std::rend(positions); ++it)
        parts.erase(parts.begin() + static_cast<ptrdiff_t>(*it));
    return parts;
}

TEST_F(Kelvo5Test, AudioColumnsByTheirFirstTitleLine) {
    CChannel_Bin_KELVO5 full;  // the default order: AU.FR at position 7, V/A at 13
    std::vector<int> kinds;
    // Also asks below the first column and past the twentieth (-1 and 20 to 22), where the answer
    // must be 0.
    for (int position = -1; position <= 22; ++position) kinds.push_back(full.IsAudioColumn(position));
    std::vector<int> expected(24, 0);
    // Index 0 holds the answer for position -1, so a position's answer stands one further on.
    expected[1 + 7] = 2;
    expected[1 + 13] = 1;
    EXPECT_EQ(kinds, expected);

    CChannel_Bin_KELVO5 table(MakeLoggerPropriety<CPropriety_Bin_KELVO1>({}));
    // With model 22 the read fetches nothing from the instrument and only rebuilds the mask and
    // the order from the row set below.
    instrument.m_nModelCode = 22;
    table.SetCount(1);
    // 0x390F has eight bits set: kinds 0 to 3, 8 and 11 to 13. They take positions 0 to 7 in that
    // order, so kind 8 moves to position 4 and kind 13 to position 7. An audio test by fixed
    // position would fail here.
    table.SetRecord(0, MakeRow({}, 0x390F).Bytes());
    EXPECT_EQ(table.ReadRowsFromInstrument(), 1);
    EXPECT_EQ(table.GetColumnOrder()[4], 8);
    EXPECT_EQ(table.IsAudioColumn(4), 2) << "AU.FR where the order puts it";
    EXPECT_EQ(table.IsAudioColumn(7), 1);
    EXPECT_EQ(table.IsAudioColumn(8), 0) << "Prg again at position 8";
}

TEST_F(Kelvo5Test, TheSecondTableLeavesTheAudioColumnsOut) {
    auto table = Table();
    table->SetCount(2);
    // Kinds 8 and 13 are the audio columns, at positions 7 and 13. They get text so that a column
    // wrongly kept would show up in the comparison.
    table->SetRecord(0, MakeRow({{0, "001"}, {8, "5.5"}, {11, "SIGNAL TOO L"}, {13, "12 dB"}, {19, "OK"}}).Bytes());
    table->SetRecord(1, MakeRow({{0, "002"}, {5, "A LONG NAME"}}).Bytes());
    ASSERT_EQ(table->GetColumnCount(), 20);

    // The two title iterators share their position: each runs to its end before the other.
    CString first, second;
    std::vector<CString> titles;
    // The comma expression fetches a title line and then copies it. All three are collected before
    // GetRowText2 is called, because alternating the two would advance the shared position twice
    // per line.
    for (int call = 0; call < 3; ++call) titles.push_back((table->GetHeaderLine(first), first));
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(table->GetRowText2(second), call < 2 ? 1 : 0) << call;
        EXPECT_EQ(Parts(second), Without(Parts(titles[call]), {7, 13})) << call;
        // The two columns are 9 and 12 characters wide and take one separator each with them, so
        // every line is 23 characters shorter.
        EXPECT_EQ(second.GetLength(), titles[call].GetLength() - 9 - 12 - 2);
    }
    table->GetRowText2(second);
    EXPECT_EQ(second.Left(5), "!Prg!") << "the fourth call starts again";

    table->GetSeparatorLine(first);
    EXPECT_EQ(table->GetSeparatorLine2(second), 1);
    EXPECT_EQ(Parts(second), Without(Parts(first), {7, 13}));
    EXPECT_EQ(second.GetLength(), first.GetLength() - 9 - 12 - 2);

    for (WORD row = 0; row < 2; ++row) {
        table->GetRowText(row, first);
        // GetCellText2 returns a whole row of the second table, hence the comparison with
        // GetRowText and not with the text of a cell.
        EXPECT_EQ(table->GetCellText2(row, second), 1);
        EXPECT_EQ(Parts(second), Without(Parts(first), {7, 13})) << row;
        EXPECT_EQ(second.GetLength(), first.GetLength() - 9 - 12 - 2);
    }
    // The level stands at position 11 of the full row and moves to 10 here, because only the audio
    // column at 7 comes before it.
    table->GetCellText2(0, second);
    EXPECT_EQ(Parts(second)[10], "SIG.TOO LOW ") << "the short overflow form, padded";
    // Kind 5 stands at position 4, ahead of both removed columns, so its index doesn't change.
    table->GetCellText2(1, second);
    EXPECT_EQ(Parts(second)[4], "A LONG NAME ") << "a longer cell and one blank";
    // Row 2 is the first one past the count of two. The text set beforehand shows that a refused
    // call also empties the string.
    second = "x";
    EXPECT_EQ(table->GetCellText2(2, second), 0);
    EXPECT_EQ(second, "");
}

// ---- The data-file name ------------------------------------------------------------------------

TEST_F(Kelvo5Test, TheDataFileNameComesFromTheRecord) {
    // The temperature is the 21 that Block writes at byte 8.
    const std::string rest = "     SOURCE:      TEMPERATURE: 21 " + W1252("°C").str() + "       DATE: NOT AVAILABLE";
    // The table's name is LOGGER12 in all four cases and only the plan differs: 2 and 8 expect
    // "LOG2", 9 and 10 expect "LOG12", so the change lies between 8 and 9. Plan 0, further down,
    // gives the record's name without a prefix.
    for (auto [plan, field] : {std::pair<BYTE, const char*>{10, "LOG12: MEAS-A"}, {2, "LOG2: MEAS-A"},
                               {8, "LOG2: MEAS-A"}, {9, "LOG12: MEAS-A"}}) {
        auto table = Table({.plan = plan});
        CString line;
        EXPECT_EQ(table->GetDataFileLine(line), 1);
        EXPECT_EQ(line, "DATAFILE: " + std::string(field) + rest) << int{plan};
    }
    auto table = Table();
    table->SetCaption(305, "KELVO", CStringArray(), "C", "N", "");
    EXPECT_EQ(InfoRun(*table)[5], "DATAFILE: MEAS-A" + rest);
    EXPECT_EQ(table->GetExportText(), "NAME: MEAS-A\nINSTRUMENT  -  SERIAL N.:  305\nCUSTOMER: C\nNOTES: N\n"
                                      "DATAFILE: MEAS-A\tSOURCE: \tTEMPERATURE: 21 " +
                                          W1252("°C") + "\tDATE: NOT AVAILABLE\n\n");
}

TEST_F(Kelvo5Test, TablesOfTheCableMetersTakeTheInstrumentsName) {
    // A model outside the three cable meters, so the expected name can only follow from the
    // table's own model code set in the loop.
    app.m_nModelCode = 82;
    for (int model : {39, 46, 48, 22, 56, 0}) {
        CChannel_Bin_KELVO5 table;
        table.m_nModelCode = model;
        table.SetCaption(1, "GIVEN", CStringArray(), "", "", "");
        EXPECT_EQ(table.GetModelName(), model == 39 || model == 46 || model == 48 ? "INSTRUMENT" : "GIVEN") << model;
    }
}

TEST_F(Kelvo5Test, TheStoredNameOrTheApplicationsModelChoosesTheRecord) {
    struct Case {
        const char* storedName;
        int appModel;
        bool kelvo5;
    };
    // A stored name goes before the application's model: "KELVO48" gives the KELVO1 record even
    // with model 39, which on its own would give KELVO5. The model counts when the name is empty,
    // and case is ignored.
    const Case cases[] = {
        {"KELVO5", 0, true},    {"kelvo5", 48, true},    {"TRV6253", 0, true}, {"trv6253l", 0, true},
        {"WKMIV-6444", 0, true}, {"KELVO48", 39, false}, {"XU DRUSKA", 0, false}, {"", 39, true},
        {"", 48, false},        {"", 82, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedName) + " app " + std::to_string(c.appModel));
        // A file as the table writes it: with the record the case expects.
        auto source = Table({.plan = 4}, !c.kelvo5, 0);
        EXPECT_EQ(ChosenRecord<CChannel_Bin_KELVO5>(app, *source, c.storedName, c.appModel),
                  c.kelvo5 ? "CPropriety_Bin_KELVO5" : "CPropriety_Bin_KELVO1");
    }
}

// ---- Form 259 ------------------------------------------------------------------------------------

class Kelvo5FormTest : public Kelvo5Test {
protected:
    // The upstream labels and fields start hidden, as the form has them.
    CFormProbe& Form() {
        // Replaces the previous probe, so a reference from an earlier call is no longer valid
        // after this one.
        probe = std::make_unique<CFormProbe>(
            259, std::initializer_list<CFormProbe::Control>{
                     {1115, CtlKind::kEdit},   {1041, CtlKind::kEdit},   {1045, CtlKind::kEdit},
                     {1116, CtlKind::kEdit},   {1060, CtlKind::kEdit},   {1062, CtlKind::kEdit},
                     {1064, CtlKind::kEdit},   {1066, CtlKind::kEdit},   {1068, CtlKind::kEdit},
                     {1070, CtlKind::kEdit},   {1073, CtlKind::kStatic}, {1072, CtlKind::kEdit},
                     {1075, CtlKind::kStatic}, {1074, CtlKind::kEdit},   {1081, CtlKind::kStatic},
                     {1080, CtlKind::kEdit},   {1083, CtlKind::kStatic}, {1082, CtlKind::kEdit},
                     {1059, CtlKind::kEdit},   {1505, CtlKind::kStatic}, {1504, CtlKind::kComboBox}});
        // Hidden beforehand, so a visible control after the fill proves that the fill showed it.
        for (int id : kUpstream) probe->Form()->GetDlgItem(id)->ShowWindow(SW_HIDE);
        return *probe;
    }

    // Pairs of a label and its edit field, in the order of the four upstream channels.
    static constexpr int kUpstream[] = {1073, 1072, 1075, 1074, 1081, 1080, 1083, 1082};
    std::unique_ptr<CFormProbe> probe;
};

TEST_F(Kelvo5FormTest, FillsTheModemMeasurements) {
    app.m_nModelCode = 48;
    auto table = Table({.plan = 4});
    EXPECT_EQ(table->GetPropertiesDialogId(), 259);
    CFormProbe& form = Form();
    EXPECT_EQ(table->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1115), "MEAS-A");
    EXPECT_EQ(form.Text(1041), "5");
    EXPECT_EQ(form.Text(1045), "FAR");
    EXPECT_EQ(form.Text(1060), "2147483649") << "item 20, most significant byte first";
    EXPECT_EQ(form.Text(1062), "Operational");
    EXPECT_EQ(form.Text(1064), "With registration");
    // The application's model 48 brings up all eight upstream controls.
    for (int id : kUpstream) EXPECT_TRUE(form.IsVisible(id)) << id;
    EXPECT_EQ(form.Text(1072), "64QAM    30.000MHz    5.120MS/s");
    EXPECT_EQ(form.Text(1082), "----");
    // One field takes the four levels, each padded to four characters, which explains the extra
    // blank before "0.0".
    EXPECT_EQ(form.Text(1066), "43.0  -  44.5  -   0.0  -  51.2");
    EXPECT_EQ(form.Text(1068), "7");
    EXPECT_EQ(form.Text(1070), "12");
    EXPECT_EQ(form.TextLimit(1059), 100u);
    EXPECT_FALSE(form.IsVisible(1505));
    EXPECT_FALSE(form.IsVisible(1504));
    EXPECT_EQ(table->FillPropertiesForm(nullptr), 0);
}

TEST_F(Kelvo5FormTest, GatedValuesAreNotAvailable) {
    struct Case {
        int appModel;
        BYTE status, registration;
        const char* registrationText;
    };
    // Each model gets one status that hides the registration and one pair where a non-zero
    // registration does. The values are gated alike for both.
    for (const Case& c : {Case{48, 2, 0, "NOT AVAILABLE"}, Case{48, 0, 1, "Without registration"},
                          Case{39, 255, 0, "NOT AVAILABLE"}, Case{39, 1, 3, "Without registration"}}) {
        // Puts both numbers into one: model 48 with status 2 reads 48002.
        SCOPED_TRACE(c.appModel * 1000 + c.status);
        // Table() leaves the table's own model at 48 for all cases, so the visibility of the
        // upstream controls follows the application's code.
        app.m_nModelCode = c.appModel;
        auto table = Table({.status = c.status, .registration = c.registration});
        CFormProbe& form = Form();
        table->FillPropertiesForm(form.Form());
        EXPECT_EQ(form.Text(1064), c.registrationText);
        for (int id : {1066, 1068, 1070}) EXPECT_EQ(form.Text(id), "NOT AVAILABLE") << id;
        for (int id : kUpstream) EXPECT_EQ(form.IsVisible(id), c.appModel == 48) << id;
        // For model 39 the upstream fields are neither shown nor filled, so the text stays empty
        // instead of "NOT AVAILABLE".
        EXPECT_EQ(form.Text(1072), c.appModel == 48 ? "NOT AVAILABLE" : "");
    }
}

TEST_F(Kelvo5FormTest, AKelvo5RecordGivesOneLevel) {
    app.m_nModelCode = 48;
    auto table = Table({}, false);
    CFormProbe& form = Form();
    table->FillPropertiesForm(form.Form());
    // Each missing level is named in its place, so the first value can't be taken for another
    // channel's.
    EXPECT_EQ(form.Text(1066), "43.0  -  NOT AVAILABLE  -  NOT AVAILABLE  -  NOT AVAILABLE");
    EXPECT_EQ(form.Text(1072), "NOT AVAILABLE");
    EXPECT_EQ(form.Text(1068), "7");
}

// ---- Reading the rows --------------------------------------------------------------------------

TEST_F(Kelvo5Test, TheCableMetersReadTheirRowsThroughReadBlock2Items) {
    // Three rows, more than the record's capacity of one: the buffer grows to take them.
    auto table = std::make_unique<CChannel_Bin_KELVO5>(MakeLoggerPropriety<CPropriety_Bin_KELVO1>({}, 2, 3, 1));
    // The rows go back to back into one buffer, as a single read delivers them.
    Bytes rows;
    for (const MeasureRow& row : {MakeRow({{0, "001"}}, 0x80F), MakeRow({{0, "002"}}, 0x390F),
                                  MakeRow({{0, "003"}}, 0x1)})
        rows.insert(rows.end(), row.bytes.begin(), row.bytes.end());
    // Scripted for file 2, the number given to the property record above.
    instrument.SetReadData("ReadBlock2Items", 2, rows);
    instrument.m_nModelCode = 46;
    EXPECT_EQ(table->ReadRowsFromInstrument(), 1);
    ASSERT_EQ(instrument.Calls().size(), 1u);
    EXPECT_EQ(instrument.Calls()[0].op, "ReadBlock2Items");
    EXPECT_EQ(instrument.Calls()[0].file, 2);
    EXPECT_EQ(instrument.Calls()[0].count, 3);
    // The rows carry the masks 0x80F, 0x390F and 0x1, which together give 0x390F.
    EXPECT_EQ(table->GetColumnMask(), 0x390Fu);
    // The eight kinds of the mask come first and a 0 follows at position 8. The entries after it
    // are not columns of this table, so code must stop at GetColumnCount().
    EXPECT_THAT(table->GetColumnOrder(),
                ElementsAre(0, 1, 2, 3, 8, 11, 12, 13, 0, 10, 6, 11, 12, 13, 15, 14, 16, 18, 17, 19, 0));
    CString cell;
    // The third row lies beyond the original capacity, so reading it back proves that the buffer
    // grew before the data was copied.
    EXPECT_EQ(table->GetCellText(2, 0, cell), 1);
    EXPECT_EQ(cell, "003");

    // The failing call also covers model 48, which shares this read with 46. A caller can't take a
    // changed mask as a sign of success; only the return value tells.
    instrument.SetAnswer("ReadBlock2Items", 0);
    instrument.m_nModelCode = 48;
    EXPECT_EQ(table->ReadRowsFromInstrument(), 0) << "the instrument's answer";
    EXPECT_EQ(table->GetColumnMask(), 0x390Fu) << "rebuilt all the same";
}

TEST_F(Kelvo5Test, OtherInstrumentsReadNothing) {
    auto table = std::make_unique<CChannel_Bin_KELVO5>(MakeLoggerPropriety<CPropriety_Bin_KELVO1>({}, 2, 1, 5));
    table->SetRecord(0, MakeRow({{0, "001"}}, 0x7).Bytes());
    instrument.m_nModelCode = 22;
    // Returns 1 although nothing was transferred, so success here doesn't mean that new rows came
    // in.
    EXPECT_EQ(table->ReadRowsFromInstrument(), 1);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(table->GetColumnMask(), 0x7u) << "mask and order rebuilt from the rows held";
    EXPECT_EQ(table->GetColumnCount(), 3);
}

TEST_F(Kelvo5Test, TheK7PartsStay) {
    CChannel_Bin_KELVO5 table;
    EXPECT_EQ(table.GetTypeCode(), 34);
    EXPECT_EQ(table.GetInstallerInfoKind(), 1);
    EXPECT_EQ(table.GetColumnCount(), 20);
    CString title;
    // The title is three lines of 12 characters in one string of 36: "Level", "or" and "Power",
    // each centred in its part.
    table.GetColumnHeader(11, title);
    EXPECT_EQ(title, "   Level         or        Power    ");
    EXPECT_NE(dynamic_cast<CChannel_Bin_K7*>(&table), nullptr);
}

}  // namespace
