// The KELVO plan's programmes: the frequency order, the programme dialog and its values, the
// count with the CCN and HUM programmes, the texts, and form 218 through the form probe.
#include "channels/broadcast/plan_kelvo_test_support.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"
#include "testing/form_probe.h"

namespace {

// ---- Frequency order ------------------------------------------------------------------------------

TEST_F(KelvoPlanTest, AddedProgrammesGoToTheirPlaceWhateverTheSelectedRow) {
    // Row 5 lies past the end of the plan at each insertion. The selected row must not influence
    // where the new programme ends up.
    for (WORD selected : {0, 1, 5}) {
        auto plan = Plan();
        // Given out of order on purpose: 474 has to pass 610, and 522 has to stop between the two.
        for (double mhz : {610.0, 474.0, 522.0}) {
            ScriptDialog(IDOK, [mhz](CModifyPlanProgramValues& v) { v.frequency = mhz; });
            ASSERT_EQ(plan->InsertRecord(selected), 1) << selected;
        }
        EXPECT_EQ(Frequencies(*plan), (std::vector<double>{474.0, 522.0, 610.0})) << "selected row " << selected;
        // Byte 17 of the header holds the number of programmes.
        EXPECT_EQ(plan->GetPlanHeader()[17], 3);
    }
}

TEST_F(KelvoPlanTest, EditingTheFirstOfThreeTo700MovesItLast) {
    auto plan = Plan({Programme("A", 474.0), Programme("B", 522.0), Programme("C", 610.0)});
    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) { v.frequency = 700.0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(Frequencies(*plan), (std::vector<double>{522.0, 610.0, 700.0}));
    // The whole entry moves with its frequency: the name A is now in row 2. Row numbers held from
    // before an edit may therefore point at another programme.
    EXPECT_EQ(Cell(*plan, 2, 1), "A");
}

TEST_F(KelvoPlanTest, EqualFrequenciesStayWhereTheyMeet) {
    // Joins the names into one string, so a single comparison shows the order even where the
    // frequencies are equal.
    const auto names = [](CChannel_PlanKELVO& plan) {
        std::string order;
        for (WORD i = 0; i < plan.GetCount(); ++i) order += Cell(plan, i, 1);
        return order;
    };
    auto plan = Plan({Programme("A", 474.0), Programme("B", 522.0), Programme("C", 522.0), Programme("D", 610.0)});
    // A new 522 comes from the end and stops behind the 522s it meets.
    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) {
        v.frequency = 522.0;
        v.name = "N";
    });
    ASSERT_EQ(plan->InsertRecord(0), 1);
    // N passes D at 610 and stops at C, the first entry from the end that is not higher.
    EXPECT_EQ(names(*plan), "ABCND");
    // A moving towards the end stops before the first 522.
    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) { v.frequency = 522.0; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    // A now has the same frequency as its neighbour B. Equal is not a reason to swap, so it stays
    // in row 0.
    EXPECT_EQ(names(*plan), "ABCND");
    // D moving towards the start stops behind the last one.
    ASSERT_EQ(plan->EditRecord(4), 1);
    // The dialog script from the previous step still applies, so D takes 522 too. N in front of it
    // is not higher, and D stays last.
    EXPECT_EQ(names(*plan), "ABCND");
    EXPECT_EQ(Frequencies(*plan), (std::vector<double>{522.0, 522.0, 522.0, 522.0, 522.0}));
}

// ---- The programme dialog ---------------------------------------------------------------------

TEST_F(KelvoPlanTest, TheDialogGetsTheTemplateAndTheLimits) {
    auto plan = Plan({Programme("E21x", 474.0, 13, 0x1A, 0xF4), Programme("S05", 522.0, 3, 0xCE, 0xFF),
                      Programme("FM1", 600.0, 2, 0x12, 0x34)});
    plan->SetTerrMinFreq(45.0f);
    plan->SetTerrMaxFreq(862.0f);

    ScriptDialog(IDCANCEL);
    // The programme in the selected row serves as the template for a new one, so the values seen
    // below are those of row 0.
    EXPECT_EQ(plan->InsertRecord(0), 0);
    EXPECT_EQ(seen.name, "E21") << "three characters";
    EXPECT_EQ(seen.frequency, 474.0);
    // The dialog works with places in its type list and not with stored codes: code 13 is at index
    // 6. Its rate is stored high byte first in thousandths, so 1A F4 is 6900 and shows as 6.9.
    EXPECT_EQ(seen.typeIndex, 6);
    EXPECT_DOUBLE_EQ(seen.value, 6.9);
    EXPECT_EQ(seen.lowerLimit, 45.0);
    EXPECT_EQ(seen.upperLimit, 862.0);
    EXPECT_TRUE(seen.quickSelection.empty());
    EXPECT_EQ(seen.quickIndex, 0);
    EXPECT_EQ(plan->GetCount(), 3) << "cancel adds nothing";

    EXPECT_EQ(plan->EditRecord(1), 0);
    EXPECT_EQ(seen.typeIndex, 3);
    // An offset is a signed number in tenths with the low byte first: CE FF is 0xFFCE, or -50,
    // which gives -5.0. This is the opposite byte order to the rate in the same two bytes.
    EXPECT_DOUBLE_EQ(seen.value, -5.0);
    // A row past the end proposes the last programme; codes below 3 carry no value.
    EXPECT_EQ(plan->InsertRecord(9), 0);
    EXPECT_EQ(seen.name, "FM1");
    // -500 stands for no value. The bytes 12 34 of this entry are not interpreted.
    EXPECT_EQ(seen.value, -500.0);

    runs = 0;
    // Editing needs an existing row and refuses 3 in a plan of three, whereas inserting accepted
    // row 9 above.
    EXPECT_EQ(plan->EditRecord(3), 0);
    EXPECT_EQ(runs, 0) << "past the count no dialog opens";
    // The dialog was offered E21 only, but the cancelled edits leave the stored fourth character
    // and the value bytes alone.
    EXPECT_EQ(EntryAt(*plan, 0), Programme("E21x", 474.0, 13, 0x1A, 0xF4));
}

TEST_F(KelvoPlanTest, AnEmptyPlanProposesAZeroProgramme) {
    auto plan = Plan();
    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) {
        // One character more than the dialog's name field passes on. The template of an empty plan
        // is all zero, so the fourth name byte stays zero.
        v.name = "ABCD";
        v.frequency = 471.25;
        v.typeIndex = 0;
    });
    ASSERT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(seen.name, "");
    EXPECT_EQ(seen.frequency, 0.0);
    EXPECT_EQ(seen.typeIndex, 0);
    EXPECT_EQ(seen.value, -500.0);
    // Three name characters, the fourth byte as it was.
    EXPECT_EQ(EntryAt(*plan, 0), Programme("ABC", 471.25));
}

// One row of the value table: what the dialog hands back, then the stored code and the two value
// bytes at 18 and 19, then the texts of the rate and level columns.
struct ValueCase {
    const char* name;
    int typeIndex;
    double value;
    BYTE type, byte18, byte19;  // expected
    const char* rate;
    const char* level;
};
// Lets a failing case be reported by its name.
std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.name; }

class KelvoValueTest : public KelvoPlanTest, public ::testing::WithParamInterface<ValueCase> {};

// The template carries 0x55 0x66 in the value bytes: the codes below 3 leave them.
TEST_P(KelvoValueTest, TheDialogsValueIsStoredAndShown) {
    const ValueCase& c = GetParam();
    auto plan = Plan({Programme("P", 474.0, 0, 0x55, 0x66)});
    ScriptDialog(IDOK, [&c](CModifyPlanProgramValues& v) {
        v.typeIndex = c.typeIndex;
        v.typePicked = true;
        v.value = c.value;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const Bytes entry = EntryAt(*plan, 0);
    // The code from the type table is stored, not the index the dialog used: index 6 gives 13, and
    // index 20 gives 63.
    EXPECT_EQ(entry[16], c.type);
    EXPECT_EQ(entry[18], c.byte18);
    EXPECT_EQ(entry[19], c.byte19);
    // Column 4 is the symbol rate and column 5 the offset. At most one of them is filled for a
    // programme, depending on its type.
    EXPECT_EQ(Cell(*plan, 0, 4), c.rate);
    EXPECT_EQ(Cell(*plan, 0, 5), c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Kelvo, KelvoValueTest,
    ::testing::Values(ValueCase{"OffsetMinus5", 3, -5.0, 3, 0xCE, 0xFF, "", "-5.0"},
                      ValueCase{"Rate6900", 6, 6.9, 13, 0x1A, 0xF4, "6.900", ""},
                      ValueCase{"RateRoundsToNearest", 6, 8.001, 13, 0x1F, 0x41, "8.001", ""},
                      ValueCase{"OffsetHeldAtTheLowEnd", 3, -15.0, 3, 0x80, 0xFF, "", "-12.8"},
                      ValueCase{"OffsetHeldAtTheHighEnd", 3, 13.0, 3, 0x7F, 0x00, "", "12.7"},
                      ValueCase{"OffsetRoundsToNearest", 3, 2.36, 3, 0x18, 0x00, "", "2.4"},
                      ValueCase{"DisableStoresALevel", 20, 2.5, 63, 0x19, 0x00, "", ""},
                      ValueCase{"QpskStoresARate", 18, 27.5, 40, 0x6B, 0x6C, "27.500", ""},
                      ValueCase{"CwKeepsTheValueBytes", 1, 9.9, 1, 0x55, 0x66, "", ""},
                      ValueCase{"ColourStandardKeepsThem", 0, 9.9, 0, 0x55, 0x66, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KelvoPlanTest, TypeTextsAndTheDialogsIndexes) {
    ASSERT_EQ(KelvoProgrammeTypes.size(), 21u);
    // The codes have gaps and the list has none, so the two agree only at the start: index 4 is
    // already code 11, and index 18 jumps from 24 to 40. The table and KelvoTypeIndex are checked
    // against each other in both directions.
    const std::pair<int, BYTE> indexes[] = {{0, 0}, {3, 3}, {4, 11}, {17, 24}, {18, 40}, {19, 41}, {20, 63}};
    for (const auto& [index, code] : indexes) {
        EXPECT_EQ(KelvoProgrammeTypes[static_cast<size_t>(index)].code, code) << index;
        EXPECT_EQ(KelvoTypeIndex(code), index) << int(code);
    }
    // Code 30 has a text further down but no place in the dialog's list, so callers must be ready
    // for -1.
    EXPECT_EQ(KelvoTypeIndex(30), -1);

    auto plan = Plan();
    // Type 0 has no text of its own. It shows the colour standard chosen by byte 20 of the header,
    // and 2 is SECAM.
    plan->GetPlanHeader()[20] = 2;
    const struct {
        BYTE type;
        const char* text;
    } texts[] = {{0, "SECAM"}, {1, "CW"},     {2, "FM"},     {3, "SCRAMB"},   {11, "16 QAM A"}, {16, "64 QAM B"},
                 {24, "16VSB"}, {30, "AN TV"}, {40, "QPSK"}, {41, "DATA"}, {63, "DISABLE"}, {0x8D, "64 QAM A"}};
    // The last row has bit 7 set on code 13 and still gets the text of 13: the type text ignores
    // that bit.
    for (const auto& row : texts) {
        CString text;
        const Bytes entry = Programme("X", 100.0, row.type);
        plan->GetStandardText(entry.data(), text);
        EXPECT_EQ(text, row.text) << int(row.type);
    }
    CString text;
    // There are three colour standards, so 7 is out of range and must give the replacement text
    // rather than an index past the table.
    plan->GetPlanHeader()[20] = 7;
    plan->GetStandardText(Programme("X", 100.0, 0).data(), text);
    EXPECT_EQ(text, "NOT AVAILABLE");
}

TEST_F(KelvoPlanTest, BitSevenWithThirteenShowsTheTypeButNoRate) {
    // The value bytes are ones that show 6.900 and -5.0 under the plain codes 13 and 3, so an
    // empty cell can only come from bit 7. The rate column needs the type byte without it, while
    // the type text and the offset column disregard it.
    auto plan = Plan({Programme("E21", 474.0, 0x8D, 0x1A, 0xF4), Programme("S05", 522.0, 0x83, 0xCE, 0xFF)});
    EXPECT_EQ(Cell(*plan, 0, 2), "64 QAM A");
    EXPECT_EQ(Cell(*plan, 0, 4), "");
    EXPECT_EQ(Cell(*plan, 1, 2), "SCRAMB");
    EXPECT_EQ(Cell(*plan, 1, 5), "-5.0") << "the offset goes by the code";
}

// ---- Quick selection from the linked directory ---------------------------------------------------

class KelvoLinkTest : public KelvoPlanTest {
protected:
    // Builds a small tree: the root Memory, a directory Std with two standard records, and a
    // directory Plans holding the plan. The plan has to be inside the tree, since its reference
    // path is looked up from there.
    void SetUp() override {
        KelvoPlanTest::SetUp();
        auto* standard = new CDirectory("Std");
        auto* positions = new CPropriety_Directory;
        positions->SetPositions(4);
        standard->SetProperties(positions);
        // File numbers 1 and 3 leave a gap among the four positions, so a lookup that confuses the
        // file number with the place in the list is noticed.
        for (const auto& [name, file] : {std::pair{"CCIR", 1}, std::pair{"OIRT", 3}}) {
            auto* record = new CProgram;
            auto* propriety = new CPropriety;
            propriety->SetName(name);
            propriety->SetFileNumber(static_cast<BYTE>(file));
            record->SetPropriety(propriety);
            standard->InsertChild(name, record);
            records.push_back(record);
        }
        // Runs once both records are in, so that the positions cover them both.
        standard->RebuildPositions();
        root.AddChild("Std", standard);
        auto* plans = new CDirectory("Plans");
        root.AddChild("Plans", plans);
        auto owned = Plan({Programme("A", 474.0)});
        // The plain pointer is taken before release hands the plan to the directory. From then on
        // the tree owns it, and the fixture only looks at it.
        plan = owned.get();
        plans->InsertChild("PLAN1", owned.release());
        directory = standard;
    }

    // The name of the root is the first part of the reference paths in these tests.
    CDirectory root{"Memory"};
    CDirectory* directory = nullptr;
    CChannel_PlanKELVO* plan = nullptr;
    std::vector<CProgram*> records;
};

TEST_F(KelvoLinkTest, TheLinkedDirectoryGivesTheQuickSelection) {
    plan->SetReferencePath("Memory\\Std");
    // Follows the path through the tree and answers 1 when it leads to a directory. The link, the
    // standard plans and the quick selection below all rest on this step.
    ASSERT_EQ(plan->RefreshFileNumber(), 1);
    EXPECT_EQ(plan->GetLinkedDirectory(), directory);
    auto* custom = dynamic_cast<CPropriety_Custom*>(plan->GetPropriety());
    ASSERT_NE(custom, nullptr);
    // Index 1 finds the record with file number 3: the lookup counts the records and skips the
    // empty positions.
    EXPECT_EQ(custom->FindStandardPlan(1), records[1]->GetPropriety()) << "value 3 is the directory";

    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) { v.quickIndex = 1; });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(seen.quickSelection, records);
    // Still 0 although this dialog chose 1, because seen holds the values as they were offered.
    // The choice shows up the next time the dialog opens.
    EXPECT_EQ(seen.quickIndex, 0);
    ScriptDialog(IDCANCEL);
    plan->EditRecord(0);
    EXPECT_EQ(seen.quickIndex, 1) << "the index chosen last";

    // A remembered index beyond the list starts again from 0.
    ScriptDialog(IDOK, [](CModifyPlanProgramValues& v) { v.quickIndex = 5; });
    // The confirmed 5 is remembered as it is. Only the next opening compares it with the list of
    // two records and goes back to 0.
    plan->EditRecord(0);
    ScriptDialog(IDCANCEL);
    plan->EditRecord(0);
    EXPECT_EQ(seen.quickIndex, 0);

    // A directory deleted under the plan is no longer offered.
    root.RemoveDirectory("Memory\\Std");
    // The plan must notice that its directory has gone instead of keeping the old pointer. The
    // fixture's own pointers directory and records are stale from here on, so nothing below may
    // use them.
    EXPECT_EQ(plan->GetLinkedDirectory(), nullptr);
    plan->EditRecord(0);
    EXPECT_TRUE(seen.quickSelection.empty());
}

TEST_F(KelvoLinkTest, AnUnknownPathLinksNothing) {
    plan->SetReferencePath("Memory\\Missing");
    EXPECT_EQ(plan->RefreshFileNumber(), 0);
    EXPECT_EQ(plan->GetLinkedDirectory(), nullptr);
    // The path is the one that works for the plan in the tree. Without a parent there is no root
    // to start from, so it links nothing.
    CChannel_PlanKELVO alone;
    alone.SetReferencePath("Memory\\Std");
    EXPECT_EQ(alone.RefreshFileNumber(), 0) << "a record outside a tree";
}

// ---- Count, capacity, CCN and HUM ---------------------------------------------------------------

TEST_F(KelvoPlanTest, CcnAndHumStayWithinTheCount) {
    auto plan = Plan({Programme("A", 1.0), Programme("B", 2.0), Programme("C", 3.0), Programme("D", 4.0),
                      Programme("E", 5.0), Programme("F", 6.0)});
    // Bytes 21 and 22 hold the CCN and HUM programmes as indexes from 0. The pointer stays usable
    // through the count changes below, since the header is changed in place.
    BYTE* header = plan->GetPlanHeader();
    header[21] = 5;
    header[22] = 1;
    plan->SetCount(3);
    EXPECT_EQ(header[17], 3);
    // With three programmes the highest index is 2, so 5 is pulled down to it. The 1 in byte 22 is
    // still within range and stays.
    EXPECT_EQ(header[21], 2);
    EXPECT_EQ(header[22], 1);

    // Deleting the last programme, which holds HUM, moves HUM to the new last.
    header[22] = 2;
    ASSERT_EQ(plan->DeleteRecord(2), 1);
    EXPECT_EQ(header[17], 2);
    // CCN stood on the deleted last row as well, so both indexes drop from 2 to 1.
    EXPECT_EQ(header[21], 1);
    EXPECT_EQ(header[22], 1);
    // Row 2 is now equal to the count and is refused.
    EXPECT_EQ(plan->DeleteRecord(2), 0);

    plan->SetCount(0);
    // An empty plan has no last programme. The indexes rest at 0 and do not become -1, which a
    // byte would hold as 255.
    EXPECT_EQ(header[21], 0);
    EXPECT_EQ(header[22], 0);
    EXPECT_EQ(header[17], 0);
}

TEST_F(KelvoPlanTest, CapacityFollowsItsOwnRules) {
    CChannel_PlanKELVO plan;
    EXPECT_EQ(plan.GetCapacity(), 0);
    EXPECT_EQ(plan.GetPropriety(), nullptr);
    // A plan without a property record has no file number, and -1 says so.
    EXPECT_EQ(plan.GetFileNumber(), -1);
    ASSERT_EQ(plan.SetCapacity(10), 1);
    EXPECT_EQ(plan.GetCapacity(), 10);
    ASSERT_EQ(plan.SetCapacity(4), 1);
    EXPECT_EQ(plan.GetCapacity(), 5) << "below the capacity: n + 1";
    // SetCount grows the capacity to the count.
    plan.SetCount(30);
    EXPECT_EQ(plan.GetCapacity(), 30);
    // The last index of the grown plan can be read. An entry is 24 bytes, and the temporary buffer
    // lives until the call has returned.
    EXPECT_EQ(plan.GetRecord(29, Bytes(24).data()), 1);

    // Appending at the capacity opens no dialog.
    auto full = Plan({Programme("A", 1.0)});
    full->SetCapacity(0);
    // By the rule above, 0 gives a capacity of 0 + 1, which is exactly the one programme there is,
    // so the plan is full.
    ASSERT_EQ(full->GetCapacity(), 1);
    ScriptDialog(IDOK);
    EXPECT_EQ(full->AppendRecord(), 0);
    // The script would have confirmed, so the refusal comes from the capacity check ahead of the
    // dialog. The user is not asked for values that could not be stored.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(full->GetCount(), 1);
}

TEST_F(KelvoPlanTest, AccessorsRefuseIndexesPastTheCount) {
    auto plan = Plan({Programme("A", 474.0)});
    Bytes entry = Programme("Z", 999.0);
    // Index 1 equals the count, which makes it the first one out of range. A null buffer is
    // refused even for a row that exists.
    EXPECT_EQ(plan->GetRecord(1, entry.data()), 0);
    EXPECT_EQ(plan->GetRecord(0, nullptr), 0);
    EXPECT_EQ(plan->SetRecord(1, entry.data()), 0);
    EXPECT_EQ(plan->SetRecord(0, nullptr), 0);
    CString text = "kept";
    EXPECT_EQ(plan->GetCellText(1, 1, text), 0);
    // A refused cell clears the text, so a caller that ignores the result does not show the
    // previous cell again.
    EXPECT_EQ(text, "");
    EXPECT_EQ(plan->GetRowText(1, text), 0);
    EXPECT_EQ(plan->GetColumnHeader(6, text), 0);
    EXPECT_EQ(plan->GetColumnHeader(-1, text), 0);
    // Neither refused SetRecord call touched the stored entry.
    EXPECT_EQ(EntryAt(*plan, 0), Programme("A", 474.0));
}

// ---- Texts -------------------------------------------------------------------------------------

TEST_F(KelvoPlanTest, ColumnsRowsAndLines) {
    auto plan = Plan({Programme("E21x", 474.0, 13, 0x1A, 0xF4), Programme("S05", 522.0, 3, 0xCE, 0xFF)});
    // The padding belongs to the titles: their lengths 7, 7, 10, 10, 12 and 12 are the column
    // widths in the separator and row lines. Changing a title's length shifts the printed table.
    const char* titles[] = {"  Prg  ", "  Chan ", "  Type    ", "Freq.[MHz]", "S.Rate[MS/s]", "Off.Lev [dB]"};
    EXPECT_EQ(plan->GetColumnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        CString title;
        EXPECT_EQ(plan->GetColumnHeader(c, title), 1);
        EXPECT_EQ(title, titles[c]);
    }
    const std::vector<std::string> cells = {Cell(*plan, 1, 0), Cell(*plan, 0, 1), Cell(*plan, 0, 3)};
    // Rows are numbered from 1 with three digits. The cell shows all four stored name characters,
    // whereas the row line further down prints just three.
    EXPECT_EQ(cells, (std::vector<std::string>{"002", "E21x", "474.0000"}));

    CString line;
    EXPECT_EQ(plan->GetSeparatorLine(line), 1);
    EXPECT_EQ(line, "+-------+-------+----------+----------+------------+------------+");
    // Answers 0 although it fills the line, unlike the separator and row lines, which answer 1. A
    // caller cannot take this 0 for a failure.
    EXPECT_EQ(plan->GetHeaderLine(line), 0);
    EXPECT_EQ(line, "!  Prg  !  Chan !  Type    !Freq.[MHz]!S.Rate[MS/s]!Off.Lev [dB]!");
    EXPECT_EQ(plan->GetRowText(0, line), 1);
    EXPECT_EQ(line, "! 001   !    E21!  64 QAM A!  474.0000!       6.900!            !");
    EXPECT_EQ(plan->GetRowText(1, line), 1);
    EXPECT_EQ(line, "! 002   !    S05!    SCRAMB!  522.0000!            !        -5.0!");
}

TEST_F(KelvoPlanTest, InfoLinesAndExportText) {
    auto plan = Plan({Programme("A", 474.0), Programme("B", 522.0)});
    BYTE* header = plan->GetPlanHeader();
    // Each byte is an index into its own list. Index 1 is 5.500, 5.740 and PAL.
    header[18] = header[19] = header[20] = 1;
    std::vector<std::string> lines;
    CString line;
    // GetInfoLine remembers its position between calls and answers 0 together with the last line,
    // so the line is collected before the loop looks at the result. Stopping early would leave the
    // next caller in the middle of the text.
    for (int more = 1; more;) {
        more = plan->GetInfoLine(line);
        lines.push_back(line.str());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"File Name: PLAN1", "Number of Programs: 2",
                                               "Sound1: 5.500 MHz - Sound2: 5.740 MHz - Noise: PAL"}));
    EXPECT_EQ(plan->GetInfoLine(line), 1);
    EXPECT_EQ(line, "File Name: PLAN1") << "the last line starts again";
    EXPECT_EQ(plan->GetExportText(),
              "NAME: PLAN1\nNUMBER of PROGRAMS: 2\nSOUND1: 5.500\tSOUND2: 5.740\tNOISE: PAL\n\n");

    // One past the end of each list: four first sounds, five second sounds and three standards.
    // Every out-of-range index gets the replacement text.
    header[18] = 4;
    header[19] = 5;
    header[20] = 3;
    EXPECT_EQ(plan->GetExportText(),
              "NAME: PLAN1\nNUMBER of PROGRAMS: 2\nSOUND1: NOT AVAILABLE\tSOUND2: NOT AVAILABLE\tNOISE: NOT AVAILABLE\n\n");
}

// ---- Form 218 ----------------------------------------------------------------------------------

std::unique_ptr<CFormProbe> Form218() {
    // The control ids the plan fills: name 1143, file number 1144, the two sounds 1145 and 1146,
    // the standard 1147, the count 1042, and the CCN and HUM programmes 30001 and 30002. The probe
    // is held by pointer so that a test can destroy it before the plan.
    return std::make_unique<CFormProbe>(218, std::initializer_list<CFormProbe::Control>{
                                                 {1143, CtlKind::kEdit},
                                                 {1144, CtlKind::kComboBox},
                                                 {1145, CtlKind::kComboBox},
                                                 {1146, CtlKind::kComboBox},
                                                 {1147, CtlKind::kComboBox},
                                                 {1042, CtlKind::kEdit},
                                                 {30001, CtlKind::kEdit},
                                                 {30002, CtlKind::kEdit},
                                             });
}

TEST_F(KelvoPlanTest, FillsForm218) {
    auto plan = Plan({Programme("A", 1.0), Programme("B", 2.0), Programme("C", 3.0)});
    BYTE* header = plan->GetPlanHeader();
    header[18] = 2;
    header[19] = 4;
    header[20] = 1;
    header[21] = 1;
    header[22] = 2;
    auto form = Form218();
    EXPECT_EQ(plan->GetPropertiesDialogId(), 218);
    ASSERT_EQ(plan->FillPropertiesForm(form->Form()), 1);
    EXPECT_EQ(form->Text(1143), "PLAN1");
    EXPECT_EQ(form->TextLimit(1143), 8u);
    const auto numbers = form->Items(1144);
    ASSERT_EQ(numbers.size(), 20u);
    EXPECT_EQ(numbers.front(), "1");
    EXPECT_EQ(numbers.back(), "20");
    // The list starts at "1" while file numbers start at 0, so file number 4 selects the entry
    // "5".
    EXPECT_EQ(form->Selection(1144), 4) << "file number 4";
    EXPECT_EQ(form->Items(1145), (std::vector<CString>{"4.500", "5.500", "6.000", "6.500"}));
    // The sound and standard bytes of the header serve directly as list selections, so the lists
    // must keep the order of the text tables.
    EXPECT_EQ(form->Selection(1145), 2);
    EXPECT_EQ(form->Items(1146), (std::vector<CString>{"4.750", "5.740", "5.850", "6.552", "6.750"}));
    EXPECT_EQ(form->Selection(1146), 4);
    EXPECT_EQ(form->Items(1147), (std::vector<CString>{"NTSC", "PAL", "SECAM"}));
    EXPECT_EQ(form->Selection(1147), 1);
    EXPECT_EQ(form->Text(1042), "3");
    // The form counts programmes from 1: the stored indexes 1 and 2 appear as 2 and 3.
    EXPECT_EQ(form->Text(30001), "2");
    EXPECT_EQ(form->Text(30002), "3");

    // The count follows on the form.
    plan->SetCount(2);
    // Two programmes leave 1 as the highest index, so HUM drops from 2 to 1 and the open form
    // shows 2 without being filled again.
    EXPECT_EQ(form->Text(30002), "2");
    plan->ReadPropertiesForm(form->Form());
    EXPECT_EQ(form->Text(1042), "2");

    // Once the form has gone, nothing writes to it.
    form.reset();
    plan->SetCount(1);
    // The header is still kept in range with no form there. The plan must have let go of the form
    // when it was destroyed, or SetCount would write to controls that no longer exist.
    EXPECT_EQ(header[22], 0);
}

TEST_F(KelvoPlanTest, Form218ResetsProgrammesBeyondTheCount) {
    auto plan = Plan({Programme("A", 1.0), Programme("B", 2.0)});
    // The view writes the header directly.
    plan->GetPlanHeader()[21] = 9;
    auto form = Form218();
    plan->FillPropertiesForm(form->Form());
    // Filling the form repairs the stored index too, and differently from SetCount: 9 goes to 0,
    // shown as 1, and not to the last programme.
    EXPECT_EQ(form->Text(30001), "1");
    EXPECT_EQ(plan->GetPlanHeader()[21], 0);
}

}  // namespace
