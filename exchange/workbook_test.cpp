/*
 * Checks a workbook class from both sides: what it accepts or refuses when opening a file, and
 * what other readers find in a file it saved. Input comes from openpyxl scripts run through
 * Python(), from XML parts zipped by hand and, for the legacy format, from a stored file. Saved
 * workbooks travel the other way, to openpyxl and back through CWorkbook::Open. The failure tests
 * hold two rules: a refused open keeps the sheets that were there, and a failed save keeps the
 * earlier file. Sheets, rows and columns all count from 1.
 */
#include "exchange/workbook.h"
#include "exchange/workbook_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Adds a hand-made container to the folder fixture, whose Path() names the files and whose
// Python() runs the openpyxl scripts.
class WorkbookTest : public WorkbookFolderTest {
protected:
    // A ".xlsx" container of the given parts, written by hand (what a damaged or odd workbook
    // holds cannot be made with a spreadsheet library).
    std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parts)
    {
        std::string path = Path(name);
        int error = 0;
        // ZIP_TRUNCATE discards what an earlier call left under the same name. The loops below
        // write bad.xlsx once per case, and without it parts of one case would survive into the
        // next.
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        for (const auto& [part, contents] : parts) {
            // libzip reads the buffer only in zip_close and then releases it with free(), because
            // the last argument of zip_source_buffer is 1. The copy must therefore come from
            // malloc, not new. The extra byte keeps the request above zero for an empty part.
            void* copy = malloc(contents.size() + 1);
            memcpy(copy, contents.data(), contents.size());
            zip_source_t* source = zip_source_buffer(archive, copy, contents.size(), 1);
            EXPECT_GE(zip_file_add(archive, part.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        // The compressed file is written here, so this result also covers errors that adding the
        // parts could not show yet.
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }
};

// One target is relative to the xl folder and the other starts at the root of the container, so
// opening has to resolve both forms. Some containers below leave out the shared strings part
// although it is named here.
const char* const kRelationships =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>)"
    R"(</Relationships>)";
// The sheet's r:id has to match the Id "rId1" in kRelationships; that link alone leads from the
// sheet name to worksheets/sheet1.xml.
const char* const kWorkbookPart =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Only" sheetId="1" r:id="rId1"/></sheets></workbook>)";

std::string SheetPart(const std::string& rows)
{
    // The rows go in exactly as given, with no escaping or checking, so a caller can pass broken
    // markup on purpose.
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

std::string SharedStrings(const std::string& items)
{
    return R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + items +
           "</sst>";
}

// The fields are kind, text and number, in that order. Text("21") and Number(21) thus differ in
// kind as well as in the field that holds the value.
WorkbookCell Text(const std::string& text) { return {WorkbookCell::Kind::Text, text, 0.0}; }
WorkbookCell Number(double number) { return {WorkbookCell::Kind::Number, {}, number}; }
WorkbookCell Empty() { return {WorkbookCell::Kind::Empty, {}, 0.0}; }

// A workbook as spreadsheet users write it: numbers, texts (shared strings), an empty cell
// between values, several sheets.
TEST_F(WorkbookTest, ReadsWhatOpenpyxlWrites)
{
    std::string path = Path("plans.xlsx");
    Python(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Plan A"
ws["A1"] = 474.25
ws["A2"] = 474250
ws["B1"] = "5.500"
ws["B2"] = "Read only file: NO"
ws["D3"] = "after a gap"
ws["C5"] = -0.5
ws2 = wb.create_sheet("Zweite")
ws2["A1"] = "Kan\u00e4le"
wb.create_sheet("Empty")
wb.save(sys.argv[1])
)",
           {path});
    CWorkbook workbook;
    ASSERT_EQ(CWorkbook::Open(path, workbook), WorkbookError::None);
    ASSERT_EQ(workbook.SheetCount(), 3);
    EXPECT_EQ(workbook.Sheet(1)->Name(), "Plan A");
    EXPECT_EQ(workbook.Sheet(2)->Name(), "Zweite");
    EXPECT_EQ(workbook.Sheet(3)->Name(), "Empty");
    // One past the last sheet gives a null pointer, so a caller can test for the end. The other
    // calls here dereference without a test because the count was asserted first.
    EXPECT_EQ(workbook.Sheet(4), nullptr);
    // Cells are named by row, then column, the reverse of a spreadsheet reference: D3 is row 3,
    // column 4, and C5 is row 5, column 3. Each case gives both the stored value and the text that
    // AsText makes of it.
    struct Case {
        int sheet, row, column;
        WorkbookCell value;
        std::string text;
    } cases[] = {
        {1, 1, 1, Number(474.25), "474.25"},
        {1, 2, 1, Number(474250), "474250"},
        {1, 1, 2, Text("5.500"), "5.500"},
        {1, 2, 2, Text("Read only file: NO"), "Read only file: NO"},
        {1, 3, 4, Text("after a gap"), "after a gap"},
        {1, 3, 1, Empty(), ""},
        {1, 5, 3, Number(-0.5), "-0.5"},
        {2, 1, 1, Text("Kan\xC3\xA4le"), "Kan\xC3\xA4le"},
        {3, 1, 1, Empty(), ""},
    };
    // The text "5.500" has to keep its final zeros, which it would lose if it were taken for a
    // number on the way.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sheet " << c.sheet << " row " << c.row << " column " << c.column);
        WorkbookCell cell = workbook.Sheet(c.sheet)->Cell(c.row, c.column);
        EXPECT_EQ(cell, c.value);
        EXPECT_EQ(cell.AsText(), c.text);
    }
    // The count reaches the last row that holds a value, here C5, and includes the empty row 4
    // before it. A sheet with no cells gives 0.
    EXPECT_EQ(workbook.Sheet(1)->UsedRowCount(), 5);
    EXPECT_EQ(workbook.Sheet(3)->UsedRowCount(), 0);
}

// What other programs write: inline strings, formula results, rich shared strings with
// phonetic runs, cells without references, booleans.
TEST_F(WorkbookTest, ReadsInlineStringsAndUnreferencedCells)
{
    // Positions are worked out as the sheet is read. After A2, the two cells without a reference
    // become B2 and C2. The row without a number follows row 2 and becomes row 3, so its first
    // cells are A3 and B3. The last cell's own reference, XFD1048576, wins over the row it is
    // written in.
    std::string path = Zip("odd.xlsx", {{"xl/_rels/workbook.xml.rels", kRelationships},
                                        {"xl/workbook.xml", kWorkbookPart},
                                        {"xl/sharedStrings.xml",
                                         SharedStrings("<si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r>"
                                                       "<rPh><t>skip</t></rPh></si>")},
                                        {"xl/worksheets/sheet1.xml",
                                         SheetPart(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>inline</t></is></c>)"
                                                   R"(<c t="s"><v>1</v></c><c><v>7</v></c></row>)"
                                                   R"(<row><c t="str"><f>1+1</f><v>two</v></c><c t="b"><v>1</v></c>)"
                                                   R"(<c r="XFD1048576" t="s"><v>0</v></c></row>)")}});
    CWorkbook workbook;
    ASSERT_EQ(CWorkbook::Open(path, workbook), WorkbookError::None);
    ASSERT_EQ(workbook.SheetCount(), 1);
    const CWorkbookSheet& sheet = *workbook.Sheet(1);
    EXPECT_EQ(sheet.Name(), "Only");
    EXPECT_EQ(sheet.Cell(2, 1), Text("inline"));
    // Shared string 1 is the second item, counted from 0. Its runs "ri" and "ch" are joined, and
    // the phonetic "skip" is left out.
    EXPECT_EQ(sheet.Cell(2, 2), Text("rich"));
    EXPECT_EQ(sheet.Cell(2, 3), Number(7));
    // The cell takes the stored result "two"; the formula 1+1 is not evaluated.
    EXPECT_EQ(sheet.Cell(3, 1), Text("two"));
    // A boolean is read as a number, so true becomes 1.
    EXPECT_EQ(sheet.Cell(3, 2), Number(1));
    // XFD is 24 × 676 + 6 × 26 + 4 = 16384, the last column. This cell shows that both limits are
    // inclusive; the next test goes one past each.
    EXPECT_EQ(sheet.Cell(CWorkbookSheet::kMaxRow, CWorkbookSheet::kMaxColumn), Text("plain"));
}

// Hostile or broken workbooks: each is the damaged-workbook error, read within bounded memory.
TEST_F(WorkbookTest, DamagedWorkbooksAreRefused)
{
    // A sound sheet, used cut in half for one case and whole for another, where the fault lies in
    // the shared strings instead.
    const std::string good = SheetPart(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    struct Case {
        const char* what;
        std::string sheet;
        // Cases that give no strings get this list of one item. Index 0 is then the only valid
        // one, which is why the cases with index 1 and -1 must fail.
        std::string strings = SharedStrings("<si><t>a</t></si>");
    } cases[] = {
        {"column past the last", SheetPart(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")},
        {"row past the last", SheetPart(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)")},
        {"row zero", SheetPart(R"(<row r="1"><c r="A0"><v>1</v></c></row>)")},
        {"huge row number", SheetPart(R"(<row r="99999999999999999999"><c><v>1</v></c></row>)")},
        {"reference without a row", SheetPart(R"(<row r="1"><c r="AB"><v>1</v></c></row>)")},
        {"lower-case reference", SheetPart(R"(<row r="1"><c r="a1"><v>1</v></c></row>)")},
        {"shared string past the list", SheetPart(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)")},
        {"negative shared string", SheetPart(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)")},
        {"number that is not one", SheetPart(R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)")},
        {"unknown cell type", SheetPart(R"(<row r="1"><c r="A1" t="zz"><v>1</v></c></row>)")},
        {"unclosed element", SheetPart(R"(<row r="1"><c r="A1"><v>1</v></row>)")},
        {"truncated sheet", good.substr(0, good.size() / 2)},
        {"entity declarations",
         R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
         R"(<worksheet><sheetData><row r="1"><c r="A1" t="str"><v>&b;</v></c></row></sheetData></worksheet>)"},
        {"broken shared strings", good, "<sst><si><t>a</si></sst>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Zip("bad.xlsx", {{"xl/_rels/workbook.xml.rels", kRelationships},
                                            {"xl/workbook.xml", kWorkbookPart},
                                            {"xl/sharedStrings.xml", c.strings},
                                            {"xl/worksheets/sheet1.xml", c.sheet}});
        CWorkbook workbook;
        EXPECT_EQ(CWorkbook::Open(path, workbook), WorkbookError::Damaged);
        // A refused file leaves the workbook as it was.
        EXPECT_EQ(workbook.SheetCount(), 3);
    }
}

// Here the container or the file itself is at fault, not the cells: parts that are missing or too
// large, files that are no workbook, and paths that do not lead to a regular file. Each group has
// its own error value, so a caller can tell them apart.
TEST_F(WorkbookTest, DamagedContainersAreRefused)
{
    // A sheet that unpacks to far more than any workbook holds, from a small file.
    std::string bomb = SheetPart(std::string(20u << 20, ' '));
    // The part is well formed but its list of sheets is empty; a workbook without sheets counts as
    // damaged.
    std::string sheetless = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets/></workbook>)";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> parts;
    } cases[] = {
        {"zip bomb", {{"xl/_rels/workbook.xml.rels", kRelationships}, {"xl/workbook.xml", kWorkbookPart},
                      {"xl/worksheets/sheet1.xml", bomb}}},
        {"sheet part missing", {{"xl/_rels/workbook.xml.rels", kRelationships}, {"xl/workbook.xml", kWorkbookPart}}},
        {"no relationships", {{"xl/workbook.xml", kWorkbookPart}}},
        {"no sheets", {{"xl/_rels/workbook.xml.rels", kRelationships}, {"xl/workbook.xml", sheetless}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Zip("bad.xlsx", c.parts);
        // Compared as a std::string because == on two const char pointers would compare addresses.
        // The size check proves that the 20 MiB sheet really comes from a file under 1 MiB, so a
        // limit on the file's size alone could not catch it.
        if (std::string(c.what) == "zip bomb") {
            EXPECT_LT(fs::file_size(path), 1u << 20);
        }
        CWorkbook workbook;
        // A sheet unpacking beyond the bound is refused as too large, whatever it holds.
        const bool bomb = std::string(c.what) == "zip bomb";
        // The bool hides the outer string of the same name inside this loop.
        EXPECT_EQ(CWorkbook::Open(path, workbook), bomb ? WorkbookError::TooLarge : WorkbookError::Damaged);
    }
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before Open reads them. The second line writes nothing and leaves an empty file.
    std::ofstream(Path("text.xlsx")) << "not a workbook at all";
    std::ofstream(Path("empty.xlsx"));
    std::ofstream(Path("fake.xls")) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing more";
    for (const char* name : {"text.xlsx", "empty.xlsx", "fake.xls"}) {
        SCOPED_TRACE(name);
        CWorkbook workbook;
        EXPECT_EQ(CWorkbook::Open(Path(name), workbook), WorkbookError::Damaged);
    }
    CWorkbook workbook;
    // A missing file is a different error from a damaged one, as there is nothing to judge the
    // contents by.
    EXPECT_EQ(CWorkbook::Open(Path("missing.xlsx"), workbook), WorkbookError::CannotRead);
    EXPECT_STRNE(WorkbookErrorMessage(WorkbookError::Damaged), "");
    // A pipe no program writes to (a reader would wait on it forever), a folder and a device are
    // refused at once, in both formats' names.
    ASSERT_EQ(::mkfifo(Path("pipe.xlsx").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.xls").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder.xlsx"));
    // The name is a link, so the kind of file has to be judged by what it points to. /dev/zero
    // never reaches an end, and reading until the end would not stop.
    ASSERT_EQ(::symlink("/dev/zero", Path("device.xls").c_str()), 0);
    for (const char* name : {"pipe.xlsx", "pipe.xls", "folder.xlsx", "device.xls"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CWorkbook::Open(Path(name), workbook), WorkbookError::NotAFile);
    }
    EXPECT_STRNE(WorkbookErrorMessage(WorkbookError::NotAFile), "");
}

// A whole workbook of 100,000 rows whose sheet unpacks beyond 16 MiB: too large, not damaged, and
// the message says how large a workbook may be.
TEST_F(WorkbookTest, WorkbookBeyondTheBoundsIsTooLargeNotDamaged)
{
    std::string rows;
    // Each row takes about 197 bytes, so 100,000 rows come to some 19.7 million, above the
    // 16,777,216 of the bound. Shorter texts or fewer rows could slip below it; the assertion
    // after the loop catches that before the result is judged.
    for (int row = 1; row <= 100000; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>Programme number " + r +
                " of the plan</t></is></c><c r=\"B" + r + "\"><v>" + r + ".25</v></c><c r=\"C" + r +
                "\" t=\"inlineStr\"><is><t>VH (12V-22KHz)</t></is></c></row>";
    }
    const std::string sheet = SheetPart(rows);
    ASSERT_GT(sheet.size(), 16u << 20);
    const std::string path = Zip("large.xlsx", {{"xl/_rels/workbook.xml.rels", kRelationships},
                                                {"xl/workbook.xml", kWorkbookPart},
                                                {"xl/worksheets/sheet1.xml", sheet}});
    CWorkbook workbook;
    EXPECT_EQ(CWorkbook::Open(path, workbook), WorkbookError::TooLarge);
    EXPECT_EQ(workbook.SheetCount(), 3) << "the workbook stays as it was";
    // The whole message is compared, so a change to any of the three limits it names has to be
    // made in this text too.
    EXPECT_STREQ(WorkbookErrorMessage(WorkbookError::TooLarge),
                 "The workbook is too large: a sheet may hold at most 16 MiB of data, the whole workbook 48 MiB "
                 "(unpacked) and its file 64 MiB.");
}

// What the plan export does, saved and read back by openpyxl: names and order of the sheets,
// a bold and centred header, a numeric column, thin borders and widths fitted to the texts.
TEST_F(WorkbookTest, SavedWorkbookReadsBackInOpenpyxl)
{
    CWorkbook workbook;
    ASSERT_EQ(workbook.SheetCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(workbook.Sheet(n)->Name(), "Sheet" + std::to_string(n));
    }
    ASSERT_EQ(workbook.SetSheetName(1, "CCIR"), WorkbookError::None);
    // The argument is the sheet after which the new one goes: 3 gives a fourth sheet named Sheet4,
    // and 4 gives a fifth, which is then renamed.
    workbook.AddSheet(3);
    workbook.AddSheet(4);
    ASSERT_EQ(workbook.SetSheetName(5, "Last"), WorkbookError::None);
    CWorkbookSheet& sheet = *workbook.Sheet(1);
    sheet.SetText(1, 1, "Info line");
    sheet.SetText(3, 1, "Channel");
    sheet.SetText(3, 2, "Name");
    sheet.SetText(3, 3, "Frequency");
    // The four numbers are first row, first column, last row and last column, both ends included.
    // This covers the header A3 to C3, while the borders further down cover rows 3 and 4.
    sheet.SetBold(3, 1, 3, 3);
    sheet.CentreHorizontally(3, 1, 3, 3);
    sheet.CentreVertically(3, 1, 3, 3);
    sheet.SetText(4, 1, "21");
    sheet.SetText(4, 2, "A rather long channel name");
    sheet.SetNumber(4, 3, 474.25);
    sheet.SetThinBorders(3, 1, 4, 3);
    // Called after the cells are filled, since the widths come from the texts. "Info line" in
    // column A and "Frequency" in column C both have nine characters, yet the script expects A to
    // be narrower than C, so a plain count of characters would not pass.
    sheet.FitColumns(1, 3);
    EXPECT_GT(sheet.ColumnWidth(2), sheet.ColumnWidth(3));

    std::string path = Path("out.xlsx");
    ASSERT_EQ(workbook.Save(path), WorkbookError::None);
    std::string seen = Python(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(",".join(wb.sheetnames))
ws = wb["CCIR"]
for ref in ("A1", "A3", "B3", "C3", "A4", "B4", "C4"):
    c = ws[ref]
    print(ref, repr(c.value), c.font.b, c.alignment.horizontal, c.alignment.vertical, c.border.left.style, c.border.bottom.style)
w = ws.column_dimensions
print(w["A"].width < w["C"].width < w["B"].width, w["B"].width >= len("A rather long channel name"))
)",
                              {path});
    // The repr output keeps types apart: '21' in quotes is still a text, while 474.25 without
    // quotes is a number. Row 1 got no format, so its line shows that the formats stayed within
    // their ranges.
    EXPECT_EQ(seen,
              "CCIR,Sheet2,Sheet3,Sheet4,Last\n"
              "A1 'Info line' False None None None None\n"
              "A3 'Channel' True center center thin thin\n"
              "B3 'Name' True center center thin thin\n"
              "C3 'Frequency' True center center thin thin\n"
              "A4 '21' False None None thin thin\n"
              "B4 'A rather long channel name' False None None thin thin\n"
              "C4 474.25 False None None thin thin\n"
              "True True\n");
    // And our own reader sees the same values.
    CWorkbook again;
    ASSERT_EQ(CWorkbook::Open(path, again), WorkbookError::None);
    EXPECT_EQ(again.Sheet(1)->Cell(4, 1), Text("21"));
    EXPECT_EQ(again.Sheet(1)->Cell(4, 3), Number(474.25));
    EXPECT_EQ(again.Sheet(1)->UsedRowCount(), 4);
}

// A refused name must leave the old one in place. The list covers an empty name, one of 32
// characters, forbidden characters, apostrophes at the ends, and "sheet2", which clashes with
// Sheet2 because case is ignored.
TEST_F(WorkbookTest, SheetNamesThatCannotBeTaken)
{
    CWorkbook workbook;
    std::string tooLong(32, 'x');
    for (const std::string& name : {std::string(), tooLong, std::string("a/b"), std::string("a[1]"),
                                    std::string("what?"), std::string("'quoted'"), std::string("sheet2")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(workbook.SetSheetName(1, name), WorkbookError::BadSheetName);
        EXPECT_EQ(workbook.Sheet(1)->Name(), "Sheet1");
    }
    // 31 characters is the longest name that is taken.
    EXPECT_EQ(workbook.SetSheetName(1, std::string(31, 'x')), WorkbookError::None);
    // A sheet number that does not exist gives the same error as a bad name.
    EXPECT_EQ(workbook.SetSheetName(9, "Nine"), WorkbookError::BadSheetName);
    // The name added next skips names in use whatever their case.
    ASSERT_EQ(workbook.SetSheetName(2, "SHEET4"), WorkbookError::None);
    // Sheet4 is skipped because SHEET4 is in use. Sheet1 and Sheet2 are free after the renames but
    // are not used again, so the number is not simply the lowest free one. Position 0 puts the new
    // sheet first and moves the others up by one, which is why Sheet3 ends up fourth.
    EXPECT_EQ(workbook.AddSheet(0).Name(), "Sheet5");
    EXPECT_EQ(workbook.AddSheet(4).Name(), "Sheet6");
    EXPECT_EQ(workbook.Sheet(1)->Name(), "Sheet5");
    EXPECT_EQ(workbook.Sheet(5)->Name(), "Sheet6");
    EXPECT_EQ(workbook.Sheet(4)->Name(), "Sheet3");
}

// Every text crosses into the workbook in one place: the program's Windows-1252 texts and texts
// typed in UTF-8 read back in openpyxl as the characters they are, and every part of the file is
// well-formed XML.
struct WorkbookTextRow {
    const char* name;
    bool typed;         // given in UTF-8 (SetUtf8Text) rather than as the program's text
    std::string given;  // the bytes handed over
    std::string read;   // what openpyxl reads, UTF-8
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the struct.
// Without it, a failure would print the raw bytes of the row.
void PrintTo(const WorkbookTextRow& row, std::ostream* out) { *out << row.name; }

// Rows marked false pass through Windows-1252, so their characters must exist there. Ж and 😀 do
// not, and can only be given as typed UTF-8.
const WorkbookTextRow kWorkbookTexts[] = {
    {"AccentedProgramText", false, W1252("Café crème").str(), "Café crème"},
    {"PoundSign", false, W1252("£5").str(), "£5"},
    {"EuroSign", false, W1252("€ 10, «ñ» µV °C").str(), "€ 10, «ñ» µV °C"},
    {"MarkupCharacters", false, "& < > \" '", "& < > \" '"},
    {"Tab", false, "a\tb", "a\tb"},
    {"LeadingApostropheStays", false, "'Quoted' start", "'Quoted' start"},
    {"NumberLikeTextStaysAText", false, "21", "21"},
    {"TypedLeadingApostropheStays", true, "'Quoted' start", "'Quoted' start"},
    {"TypedCyrillic", true, "Ж", "Ж"},
    {"TypedMixed", true, "Jörg & <Co> Ж € 😀", "Jörg & <Co> Ж € 😀"},
};

// The folder fixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class WorkbookTextTest : public WorkbookFolderTest, public ::testing::WithParamInterface<WorkbookTextRow> {};

TEST_P(WorkbookTextTest, ReadsBackInOpenpyxlAsTheCharactersGiven)
{
    const WorkbookTextRow& row = GetParam();
    CWorkbook workbook;
    CWorkbookSheet& sheet = *workbook.Sheet(1);
    if (row.typed) {
        sheet.SetUtf8Text(2, 3, row.given);
    } else {
        sheet.SetText(2, 3, CString(row.given));
    }
    const std::string path = Path("texts.xlsx");
    ASSERT_EQ(workbook.Save(path), WorkbookError::None);
    EXPECT_EQ(WorkbookPartsLint(path, Path("parts")), "");
    // Both sides are compared as hex digits, so the encoding Python uses for its output cannot
    // change the result.
    std::string hex;
    // The bytes must be unsigned. Where char is signed, C3 would widen to ffffffc3, and the
    // three-byte buffer would keep only "ff".
    for (unsigned char c : row.read) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    EXPECT_EQ(Python("import sys, openpyxl\n"
                     "print(openpyxl.load_workbook(sys.argv[1]).worksheets[0]['C2'].value.encode('utf-8').hex())\n",
                     {path}),
              hex + "\n");
    CWorkbook again;
    ASSERT_EQ(CWorkbook::Open(path, again), WorkbookError::None);
    EXPECT_EQ(again.Sheet(1)->Cell(2, 3), Text(row.read));
}

// The name of each row becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Texts, WorkbookTextTest, ::testing::ValuesIn(kWorkbookTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet's name crosses into the workbook the same way as a cell's text.
TEST_F(WorkbookTest, ASheetNameInTheProgramsTextReadsBackInOpenpyxl)
{
    CWorkbook workbook;
    ASSERT_EQ(workbook.SetSheetName(1, W1252("Señal € é")), WorkbookError::None);
    const std::string path = Path("named.xlsx");
    ASSERT_EQ(workbook.Save(path), WorkbookError::None);
    EXPECT_EQ(WorkbookPartsLint(path, Path("parts")), "");
    EXPECT_EQ(Python("import sys, openpyxl\n"
                     "print(openpyxl.load_workbook(sys.argv[1]).sheetnames[0].encode('utf-8').hex())\n",
                     {path}),
              "5365c3b1616c20e282ac20c3a9\n");  // "Señal € é" in UTF-8, byte by byte
}

// A save that cannot finish leaves the earlier file whole and no stray file behind.
TEST_F(WorkbookTest, FailedSaveKeepsTheEarlierFile)
{
    CWorkbook workbook;
    workbook.Sheet(1)->SetNumber(1, 1, 1);
    std::string path = Path("kept.xlsx");
    ASSERT_EQ(workbook.Save(path), WorkbookError::None);
    auto before = fs::file_size(path);

    // The missing folder is not created for the caller; the count of entries below would show it.
    EXPECT_EQ(workbook.Save(Path("no-such-folder/x.xlsx")), WorkbookError::CannotWrite);
    // A number no sheet can hold.
    CWorkbook infinite;
    infinite.Sheet(1)->SetNumber(1, 1, HUGE_VAL);
    // The target is the good file saved above, so this attempt could destroy it. The infinite
    // value is reported by Save, not when it is set.
    EXPECT_EQ(infinite.Save(path), WorkbookError::CannotWrite);
    // A target that is a folder cannot be replaced by the new file.
    fs::create_directory(Path("folder.xlsx"));
    EXPECT_EQ(workbook.Save(Path("folder.xlsx")), WorkbookError::CannotWrite);
    int entries = 0;
    // Counting all entries finds leftovers under whatever name: a temporary file from one of the
    // three failed saves would raise the count above 2.
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // kept.xlsx and folder.xlsx
    // The size alone could match by chance, so the file is also opened again and its value read.
    EXPECT_EQ(fs::file_size(path), before);
    CWorkbook again;
    ASSERT_EQ(CWorkbook::Open(path, again), WorkbookError::None);
    EXPECT_EQ(again.Sheet(1)->Cell(1, 1), Number(1));
}

// The legacy format: a small ".xls" kept in the tree (made once by testdata/make_xls.py).
TEST_F(WorkbookTest, ReadsLegacyWorkbooks)
{
    CWorkbook workbook;
    // The macro has to be a string literal, as it is joined to the file name at compile time. The
    // same Open call reads this format too, and the two sheets it finds replace the three of a new
    // workbook.
    ASSERT_EQ(CWorkbook::Open(KAVLO_EXCHANGE_TESTDATA "/plans.xls", workbook), WorkbookError::None);
    ASSERT_EQ(workbook.SheetCount(), 2);
    EXPECT_EQ(workbook.Sheet(1)->Name(), "CCIR");
    EXPECT_EQ(workbook.Sheet(2)->Name(), "Second");
    EXPECT_EQ(workbook.Sheet(1)->Cell(1, 1), Text("Audio Freq 1: 5.500 MHz"));
    EXPECT_EQ(workbook.Sheet(1)->Cell(2, 3), Number(474.25));
    EXPECT_EQ(workbook.Sheet(1)->Cell(3, 3), Number(474250));
    // A cell the file holds no value for reads as a default-constructed one, even between cells
    // that are filled.
    EXPECT_EQ(workbook.Sheet(1)->Cell(2, 2), WorkbookCell{});
    EXPECT_EQ(workbook.Sheet(2)->Cell(1, 2), Text("x"));
}

}  // namespace
