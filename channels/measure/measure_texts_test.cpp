// Texts of the measurement tables: overflow warnings in cells and rows, the date of the
// measurement, the info lines of the generic table (installer lines) and of the families, the
// DATAFILE line, the export text and the installer kind.
#include <gmock/gmock.h>

#include "channels/measure/measure_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The expected texts below depend on these values: plan is 0-based, so 2 reads "PLAN 3"; cnType 1
// reads "NEAR"; hour 24 and minute 59 are the highest the table still shows as a time.
const LoggerHeader kMeasureTextsHeader = {.plan = 2, .cnType = 1, .temperature = 23, .day = 31, .month = 12, .year = 99,
                              .hour = 24, .minute = 59, .source = "SRC"};
// Has to agree with the date and time in kMeasureTextsHeader; the expected DATAFILE lines are
// built from it.
const char kDate[] = "31/12/99 24:59";

// "23 °C" with the degree sign as the byte 0xB0.
std::string Degrees(int value) { return std::to_string(value) + " \xB0" "C"; }

// ---- Overflow warnings -------------------------------------------------------------------------

struct OverflowCase {
    // The text put into the cell, then what the four families show for it in GetCellText (cell)
    // and in GetRowText (row). The row form of a restored warning is shortened so that it fits a
    // column of 12: "SIG.TOO HIGH" fills it exactly.
    const char* stored;
    const char* cell;
    const char* row;
};

// Lets googletest name the case by its stored text when a test fails.
std::ostream& operator<<(std::ostream& out, const OverflowCase& c) { return out << '"' << c.stored << '"'; }

// A signal warning is recognised from its first letter after "TOO ", L or H; without that letter
// the text stays as it is. "POWER TOO L" is completed, but "POWER TOO LO" and "POWER TOO LOW" come
// back unchanged, also in the row, where no short form replaces them.
const OverflowCase kOverflowCases[] = {
    {"SIGNAL TOO L", "SIGNAL TOO LOW", "SIG.TOO LOW"},
    {"SIGNAL TOO LO", "SIGNAL TOO LOW", "SIG.TOO LOW"},
    {"SIGNAL TOO H", "SIGNAL TOO HIGH", "SIG.TOO HIGH"},
    {"SIGNAL TOO HI", "SIGNAL TOO HIGH", "SIG.TOO HIGH"},
    {"POWER TOO L", "POWER TOO LOW", "POW.TOO LOW"},
    {"POWER TOO H", "POWER TOO HIGH", "POW.TOO HIGH"},
    {"POWER TOO LOW", "POWER TOO LOW", "POWER TOO LOW"},
    {"POWER TOO LO", "POWER TOO LO", "POWER TOO LO"},
    {"SIGNAL TOO ", "SIGNAL TOO ", "SIGNAL TOO "},
    {"63.5 dBuV", "63.5 dBuV", "63.5 dBuV"},
};

class OverflowTest : public MeasureTableTest, public ::testing::WithParamInterface<OverflowCase> {};

// Runs each stored text through the four families and the generic table. "Bin" matches none of the
// names in FamilyTable and so ends in its fallback, the generic table.
TEST_P(OverflowTest, TheFamiliesRestoreTheWarningsTheGenericTableShowsThemAsStored) {
    const OverflowCase& c = GetParam();
    for (const char* family : {"K7", "ZX", "ZXW", "ZW", "Bin"}) {
        SCOPED_TRACE(family);
        auto table = FilledFamily(family, {MakeRow({{11, c.stored}})}, kMeasureTextsHeader);
        const bool generic = std::string(family) == "Bin";
        // Level: kind 11 at display position 11 (9 for ZX), 12 wide (9 in the generic table).
        const int position = std::string(family) == "ZX" ? 9 : 11;
        const int width = generic ? 9 : 12;
        CString cell;
        ASSERT_EQ(table->GetCellText(0, position, cell), 1);
        EXPECT_EQ(cell, generic ? c.stored : c.cell);
        std::string piece = generic ? c.stored : c.row;
        // Padding as the row is expected to have it: blanks up to the column width, or a single
        // blank when the text is wider. "63.5 dBuV" (9 characters) gets three blanks in a family
        // and none in the generic table; "POWER TOO LOW" (13) gets one in a family. The comparison
        // also keeps the unsigned subtraction from wrapping.
        piece += std::string(piece.size() > static_cast<size_t>(width) ? 1 : width - piece.size(), ' ');
        CString row;
        table->GetRowText(0, row);
        int start = -1;
        // Walks to the '!' in front of the column. Starting from -1 makes the first search begin
        // at index 0; position 11 takes twelve separators, position 9 takes ten.
        for (int i = 0; i <= position; ++i) start = row.Find('!', start + 1);
        // Reads one character more than the padded text, so the closing '!' proves that the
        // padding has exactly the expected length.
        EXPECT_EQ(row.Mid(start + 1, static_cast<int>(piece.size()) + 1), piece + "!");
        // Read back after both text calls, to show that the warnings are restored only in what is
        // displayed.
        MeasureRow stored;
        table->GetRecord(0, stored.Bytes());
        EXPECT_EQ(stored.Cell(11), c.stored) << "the stored cell never changes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, OverflowTest, ::testing::ValuesIn(kOverflowCases));

// ---- Date of the measurement -------------------------------------------------------------------

struct DateCase {
    BYTE day, month, year, hour, minute;
    const char* text;
};

// The casts matter: a BYTE sent to the stream directly would print as a character, not as a
// number.
std::ostream& operator<<(std::ostream& out, const DateCase& c) {
    return out << int(c.day) << '/' << int(c.month) << '/' << int(c.year) << ' ' << int(c.hour) << ':' << int(c.minute);
}

class DateTest : public MeasureTableTest, public ::testing::WithParamInterface<DateCase> {};

// A date out of range replaces the whole text, whatever the time is; a time out of range only
// drops the time and leaves the date with its trailing blank.
TEST_P(DateTest, ShowsTheDateAndAValidTime) {
    const DateCase& c = GetParam();
    auto table = Filled({}, {.day = c.day, .month = c.month, .year = c.year, .hour = c.hour, .minute = c.minute});
    EXPECT_EQ(table->GetDateText(), c.text);
}

// The cases sit on the limits: day 1 to 31, month 1 to 12, year 1 to 99, hour up to 24, minute up
// to 59. Midnight as 0:00 counts as no time, while 0:30 is shown, so hour 0 alone does not rule a
// time out.
INSTANTIATE_TEST_SUITE_P(Dates, DateTest,
                         ::testing::Values(DateCase{31, 12, 99, 24, 59, "31/12/99 24:59"},
                                           DateCase{31, 12, 99, 10, 0, "31/12/99 10:00"},
                                           DateCase{31, 12, 99, 0, 30, "31/12/99 00:30"},
                                           DateCase{1, 1, 1, 1, 1, "01/01/01 01:01"},
                                           DateCase{31, 12, 99, 0, 0, "31/12/99 "},
                                           DateCase{31, 12, 99, 25, 10, "31/12/99 "},
                                           DateCase{31, 12, 99, 10, 60, "31/12/99 "},
                                           DateCase{0, 12, 99, 10, 10, "NOT AVAILABLE"},
                                           DateCase{32, 12, 99, 10, 10, "NOT AVAILABLE"},
                                           DateCase{31, 0, 99, 10, 10, "NOT AVAILABLE"},
                                           DateCase{31, 13, 99, 10, 10, "NOT AVAILABLE"},
                                           DateCase{31, 12, 0, 10, 10, "NOT AVAILABLE"},
                                           DateCase{31, 12, 100, 10, 10, "NOT AVAILABLE"}));

TEST_F(MeasureTableTest, WithoutAPropertyRecordTheConditionsAreNotAvailable) {
    auto table = Filled({}, {}, false);
    EXPECT_EQ(table->GetDateText(), "NOT AVAILABLE");
    CString line;
    EXPECT_EQ(table->GetDataFileLine(line), 1);
    EXPECT_EQ(line, "DATAFILE: PLAN NOT AVAILABLE     SOURCE: TABLE     C/N TYPE: NOT AVAILABLE     "
                    "TEMPERATURE: NOT AVAILABLE       DATE: NOT AVAILABLE");
    // With a property record from the helpers the file number would be 2; -1 stands for having no
    // record.
    EXPECT_EQ(table->GetFileNumber(), -1);
    // The family line is laid out differently: the table name follows DATAFILE and the source
    // comes from the property record, so here it is the source that is missing. The generic line
    // gives the table name as the source.
    auto k7 = Filled<CChannel_Bin_K7>({}, {}, false);
    k7->GetDataFileLine(line);
    EXPECT_EQ(line, "DATAFILE: TABLE     SOURCE: NOT AVAILABLE     TEMPERATURE: NOT AVAILABLE       "
                    "DATE: NOT AVAILABLE");
}

// ---- Info lines and export text ----------------------------------------------------------------

CStringArray Lines(std::initializer_list<const char*> lines) {
    CStringArray array;
    for (const char* line : lines) array.Add(line);
    return array;
}

// A fresh copy of the built-in installer template, which a test can alter before handing it to
// SetCaption.
CStringArray Template() {
    CStringArray lines;
    for (const char* line : kInstallerTemplate) lines.Add(line);
    return lines;
}

class InfoLineTest : public MeasureTableTest {
protected:
    // A table without rows but with a full caption. A versionInfo of 0 leaves the HW and FW parts
    // out of the heading. The generic table writes the hardware revision after "1." with at least
    // two digits (105 gives 1.105, 5 gives 1.05); the families show 105 as 1.05 and 125 as 1.25.
    std::unique_ptr<CMeasureTableRecord> Captioned(const std::string& family, const CStringArray& installer,
                                                   int versionInfo = 1) {
        auto table = FilledFamily(family, {}, kMeasureTextsHeader);
        table->SetCaption(42, "MODEL", installer, "Customer", "Notes", "HEAD");
        table->m_nVersionInfo = versionInfo;
        table->m_nHardwareRevision = 105;
        table->m_nFirmwareMajor = 2;
        table->m_nFirmwareMinor = 7;
        return table;
    }

    // The generic form of the line. Its source is the table name, not the "SRC" of the header.
    const std::string kDataFileLine = "DATAFILE: PLAN 3     SOURCE: TABLE     C/N TYPE: NEAR     TEMPERATURE: " +
                                      Degrees(23) + "       DATE: " + kDate;
};

// One extra line, even an empty one, makes the array differ from the template, so its texts are
// listed as real installer data. Empty installer lines are skipped; the blank line before CUSTOMER
// closes the block.
TEST_F(InfoLineTest, TheTemplateWithAFourteenthLineIsInstallerInformation) {
    CStringArray installer = Template();
    installer.Add("");
    auto table = Captioned("Bin", installer);
    EXPECT_EQ(table->GetInstallerInfoKind(), 2);
    EXPECT_THAT(InfoRun(*table),
                ElementsAre("MODEL  -  HEAD  -  SERIAL N.:   42  -  HW Ver: 1.105  -  FW Ver: 2.07", "",
                            "INSTALLER:            * COMPANY NAME *", "           ADDRESS:", "           COUNTRY:",
                            "           TEL.:", "           FAX.:", "           E-MAIL:", "           PATENT N.:",
                            "                          EXAMPLE", "                  TO BE REPLACED BY USER", "",
                            "CUSTOMER: Customer", "NOTES: Notes", "", kDataFileLine, ""));
}

// An untouched template gives kind 1: a single NO INFORMATION line, with CUSTOMER following
// directly and no blank line between them.
TEST_F(InfoLineTest, TheTemplateIsNoInformation) {
    auto table = Captioned("Bin", Template(), 0);
    table->m_nHardwareRevision = 5;
    EXPECT_EQ(table->GetInstallerInfoKind(), 1);
    EXPECT_THAT(InfoRun(*table), ElementsAre("MODEL  -  HEAD  -  SERIAL N.:   42", "", "INSTALLER: NO INFORMATION",
                                             "CUSTOMER: Customer", "NOTES: Notes", "", kDataFileLine, ""));
    // The call that answered 0 ended the pass and set the table back to its first line, so the
    // same object can be listed again.
    EXPECT_EQ(InfoRun(*table).front(), "MODEL  -  HEAD  -  SERIAL N.:   42") << "the run starts again";
    // The count includes the closing empty line that comes with the answer 0.
    EXPECT_EQ(table->GetInfoLineCount(), 8);
}

TEST_F(InfoLineTest, InstallerLinesAreShownAsFarAsTheyExist) {
    auto table = Captioned("Bin", Lines({"ACME", "", "Via Roma 1"}));
    table->m_nHardwareRevision = 5;
    EXPECT_THAT(InfoRun(*table),
                ElementsAre("MODEL  -  HEAD  -  SERIAL N.:   42  -  HW Ver: 1.05  -  FW Ver: 2.07", "",
                            "INSTALLER: ACME", "           Via Roma 1", "", "CUSTOMER: Customer", "NOTES: Notes", "",
                            kDataFileLine, ""));
    // An empty array is not the template, so it is kind 2: the label appears with nothing after
    // it, followed by the blank line that closes the block.
    auto empty = Captioned("Bin", CStringArray(), 0);
    EXPECT_EQ(empty->GetInstallerInfoKind(), 2);
    EXPECT_THAT(InfoRun(*empty), ElementsAre("MODEL  -  HEAD  -  SERIAL N.:   42", "", "INSTALLER: ", "",
                                             "CUSTOMER: Customer", "NOTES: Notes", "", kDataFileLine, ""));
}

// The families leave out both the installer lines and the "HEAD" text of the caption, even though
// Captioned passes them.
TEST_F(InfoLineTest, TheFamiliesRunSevenCalls) {
    for (const char* family : {"K7", "ZX", "ZXW", "ZW"}) {
        SCOPED_TRACE(family);
        auto table = Captioned(family, Lines({"ACME"}));
        table->m_nHardwareRevision = 105;
        const std::string dataFile =
            std::string("DATAFILE: TABLE     SOURCE: SRC     TEMPERATURE: ") + Degrees(23) + "       DATE: " + kDate;
        // With version data the heading has one blank before the first dash; without it, as
        // checked at the end of the loop, there are two. The texts are compared exactly, so the
        // spacing counts.
        const std::vector<std::string> run = {"MODEL -  SERIAL N.:   42  -  HW Ver: 1.05  -  FW Ver: 2.07",
                                              "",
                                              "CUSTOMER: Customer",
                                              "NOTES: Notes",
                                              "",
                                              dataFile,
                                              ""};
        EXPECT_THAT(InfoRun(*table), ElementsAreArray(run));
        EXPECT_THAT(InfoRun(*table), ElementsAreArray(run)) << "the eighth call starts again";
        CString line;
        EXPECT_EQ(table->GetDataFileLine(line), 1);
        EXPECT_EQ(line, dataFile);
        // Kind 1 here although "ACME" was given: the families answer the same as the generic table
        // does for its unaltered template.
        EXPECT_EQ(table->GetInstallerInfoKind(), 1);
        table->m_nVersionInfo = 0;
        EXPECT_EQ(InfoRun(*table).front(), "MODEL  -  SERIAL N.:   42");
    }
}

// The export differs from the info lines in its separators: tabs between the DATAFILE items, a tab
// before each installer line, no colon after "FW Ver", and an empty line at the end. The empty
// installer line is skipped here too.
TEST_F(InfoLineTest, TheGenericExportTextListsTheInstallerLines) {
    auto table = Captioned("Bin", Lines({"ACME", "", "Via Roma 1"}));
    table->m_nHardwareRevision = 5;
    const std::string dataFile = "DATAFILE: PLAN 3\tSOURCE: TABLE\tC/N TYPE: NEAR\tTEMPERATURE: " + Degrees(23) +
                                 "\tDATE: " + kDate + "\n\n";
    EXPECT_EQ(table->GetExportText(), "NAME: TABLE\n"
                                      "MODEL  -  HEAD  -  SERIAL N.:   42  -  HW Ver: 1.05  -  FW Ver 2.07\n"
                                      "INSTALLER: \tACME\n\tVia Roma 1\n"
                                      "CUSTOMER: Customer\nNOTES: Notes\n" +
                                          dataFile);
    auto none = Captioned("Bin", Template(), 0);
    EXPECT_EQ(none->GetExportText(), "NAME: TABLE\nMODEL  -  HEAD  -  SERIAL N.:   42\nINSTALLER: NO INFORMATION\n"
                                     "CUSTOMER: Customer\nNOTES: Notes\n" +
                                         dataFile);
}

TEST_F(InfoLineTest, TheFamiliesExportWithoutInstallerLines) {
    for (const char* family : {"K7", "ZX", "ZXW", "ZW"}) {
        SCOPED_TRACE(family);
        auto table = Captioned(family, Lines({"ACME"}));
        table->m_nHardwareRevision = 125;
        const std::string tail = std::string("CUSTOMER: Customer\nNOTES: Notes\nDATAFILE: TABLE\tSOURCE: SRC\t"
                                             "TEMPERATURE: ") +
                                 Degrees(23) + "\tDATE: " + kDate + "\n\n";
        // Unlike the info line of the families, the exported heading keeps two blanks before the
        // first dash with version data as well.
        EXPECT_EQ(table->GetExportText(),
                  "NAME: TABLE\nMODEL  -  SERIAL N.:   42  -  HW Ver: 1.25  -  FW Ver 2.07\n" + tail);
        table->m_nVersionInfo = 0;
        EXPECT_EQ(table->GetExportText(), "NAME: TABLE\nMODEL  -  SERIAL N.:   42\n" + tail);
    }
}

// Read as a signed byte, 200 would show as -56. The header leaves plan and time at zero, which
// gives "PLAN 1" and a date that ends in its blank without a time.
TEST_F(InfoLineTest, TheTemperatureIsAnUnsignedByteAndTheTypeFarAtZero) {
    auto table = Filled({}, {.cnType = 0, .temperature = 200, .day = 1, .month = 2, .year = 3});
    CString line;
    table->GetDataFileLine(line);
    EXPECT_EQ(line, "DATAFILE: PLAN 1     SOURCE: TABLE     C/N TYPE: FAR     TEMPERATURE: " + Degrees(200) +
                        "       DATE: 01/02/03 ");
}

}  // namespace
