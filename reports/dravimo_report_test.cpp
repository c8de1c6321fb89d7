/*
 * GoogleTest checks of the DRAVIMO report, from its text rules up to finished PDF files. The first
 * tests call static helpers of CDravimoReport with tables of inputs. The others add loggers of
 * made-up records to a group, have a report written to a file in the test's folder and read that
 * file back through external PDF tools as text, word positions, fonts and pictures. Positions are
 * in points, and many expected numbers follow from the column widths that the header table pins,
 * so a change to a width rule shows up in both halves.
 */
#include "reports/dravimo_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>

#include "channels/measure/channel_bin_kelvo5.h"
#include "reports/dravimo_test_support.h"
#include "testing/recording_progress_window.h"

namespace {

// ---- Widths, headers and dates ----------------------------------------------------------------

TEST(DravimoTextTest, WidthEstimateCountsNarrowLettersLowerCaseCapitalsAndTheRest) {
    const struct {
        const char* text;
        float width;
    } cases[] = {
        {"Level", 25},  // 8+5+5+5+2
        {"filtI1", 12},
        {"abz09", 25},
        {"ABZ", 24},
        {"[dB] -", 2 + 5 + 8 + 2 + 2 + 2},
        {"", 0},
        {"\xC4", 2},  // a letter beyond a to z counts as any other character
    };
    // Exact comparison of floats holds here because the sums are small whole numbers, which a
    // float represents without rounding.
    for (const auto& c : cases) EXPECT_EQ(CDravimoReport::EstimateTextWidth(c.text), c.width) << c.text;
}

// One header and what becomes of it. The unit flag is true for the level headers, whose second
// line stays empty here because the unit is taken from the records' level texts. The width comes
// from line1 alone: "Audio" estimates to 8+5+5+2+5 = 25 and gets a margin of 4, so 29, although
// its second line "Carr. Interl." is longer.
struct HeaderCase {
    const char* header;  // as the logger gives it
    const char* line1;
    const char* line2;
    bool unit;
    int width;  // of the column made of it
};
// GoogleTest prints a parameter with this operator when a case fails. The quotes make leading and
// trailing blanks of the header visible.
std::ostream& operator<<(std::ostream& out, const HeaderCase& c) { return out << '"' << c.header << '"'; }

class DravimoHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Blanks are collapsed before the split, so SplitHeader sees the header with its padding gone: "
// Level      or     Power  " reaches it as "Level or Power". Its estimate is 25+2+10+2+28 = 67,
// and the margin of 18 makes the expected 85.
TEST_P(DravimoHeaderTest, HeaderGivesItsTwoLinesAndItsWidth) {
    const HeaderCase& c = GetParam();
    const DravimoHeaderLines lines = CDravimoReport::SplitHeader(CDravimoReport::CollapseHeaderBlanks(c.header));
    EXPECT_EQ(lines.line1, c.line1);
    EXPECT_EQ(lines.line2, c.line2);
    EXPECT_EQ(lines.unit, c.unit);
    EXPECT_EQ(static_cast<int>(CDravimoReport::EstimateTextWidth(lines.line1)) +
                  CDravimoReport::ColumnMargin(lines.line1),
              c.width);
}

// The headers of the generic logger table, as its three title lines make them, and the other
// forms the rules know.
INSTANTIATE_TEST_SUITE_P(
    Headers, DravimoHeaderTest,
    ::testing::Values(HeaderCase{"Level", "Level", "", true, 43},
                      HeaderCase{"  Level      or     Power  ", "Level or Power", "", true, 85},
                      HeaderCase{"  Mode                  ", "Mode", "", false, 51},
                      HeaderCase{"Ch       ", "Ch", "", false, 33},
                      HeaderCase{" Freq.                [MHz] ", "Freq.", "[MHz]", false, 39},
                      HeaderCase{"Offs.L.Osc[MHz]", "Offs.L.Osc", "[MHz]", false, 51},
                      HeaderCase{"Prg.Name                ", "Prg.", "Name", false, 34},
                      HeaderCase{"  Stand.    or     Constel ", "Standard", "Constell.", false, 44},
                      HeaderCase{"S.Rate  or  CH.BW.", "S.Rate", "CH.BW", false, 60},
                      HeaderCase{"  AU.FR    [MHz]    CARR.  ", "AU.FR", "[MHz]", false, 58},
                      HeaderCase{"Audio  CARR.", "Audio", "Carr. Interl.", false, 29},
                      HeaderCase{"Symb. [MS/s]", "Symb.", "[MS/s]", false, 29},
                      HeaderCase{" Di SEqc    ", "DiSEqC", "", false, 43},
                      HeaderCase{"Lnb Pol", "Lnb", "Pol", false, 30},
                      HeaderCase{"Stand.", "Standard", "", false, 44},
                      HeaderCase{"Constel", "Constell.", "", false, 52},
                      HeaderCase{"FEC HP/LP", "FEC", "HP/LP", false, 56},
                      HeaderCase{" FEC         ", "FEC", "", false, 56},
                      HeaderCase{"  C/N    SNR    MER  ", "C/N SNR MER", "[dB]", false, 74},
                      HeaderCase{" V/A FLAT G.INT", "V/A FLAT G.INT", "[dB]", false, 76},
                      HeaderCase{"N.MA. or  CSI ", "N.MA. or CSI", "[dB]", false, 64},
                      HeaderCase{"N.MA", "N.MA", "[dB]", false, 34},
                      HeaderCase{" aBER       ", "aBER", "", false, 39},
                      HeaderCase{" AFC      [MHz]", "AFC", "[MHz]", false, 56},
                      HeaderCase{"QLTY        ", "QLTY", "", false, 36},
                      HeaderCase{"DC@RF IN ", "DC@RF IN", "", false, 50}));

// Blanks at both ends go as well and are not counted as a run: "  A B  C " becomes "A B C". In "A
// B  C  D" the first two gaps shrink to one blank and the third keeps its two.
TEST(DravimoTextTest, OnlyTheFirstRunOfBlanksAndTheOneAfterTheNextWordCollapse) {
    const struct {
        const char* header;
        const char* collapsed;
    } cases[] = {
        {"A  B  C  D", "A B C  D"}, {"A  B", "A B"},     {"  A B  C ", "A B C"},
        {"A B C", "A B C"},         {"A   B C  D", "A B C  D"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CDravimoReport::CollapseHeaderBlanks(c.header), c.collapsed) << c.header;
}

// The rows stand on both sides of the limits: day 1 to 31, month 1 to 12, year 1 to 99, hour 0 to
// 23, minute 0 to 59. Zero is a good hour or minute but not a good day, month or year, and one
// value out of range replaces the whole text, not just its part.
TEST(DravimoTextTest, LoggerDateIsShownWhenDateAndTimeAreInRange) {
    const struct {
        BYTE day, month, year, hour, minute;
        const char* text;
    } cases[] = {
        {14, 12, 26, 9, 41, "14/12/26 09:41"},   {31, 1, 99, 23, 59, "31/01/99 23:59"},
        {1, 12, 1, 0, 0, "01/12/01 00:00"},      {5, 6, 7, 0, 30, "05/06/07 00:30"},
        {0, 12, 26, 9, 41, "NOT AVAILABLE"},     {32, 12, 26, 9, 41, "NOT AVAILABLE"},
        {14, 0, 26, 9, 41, "NOT AVAILABLE"},     {14, 13, 26, 9, 41, "NOT AVAILABLE"},
        {14, 12, 0, 9, 41, "NOT AVAILABLE"},     {14, 12, 100, 9, 41, "NOT AVAILABLE"},
        {14, 12, 26, 24, 0, "NOT AVAILABLE"},    {14, 12, 26, 9, 60, "NOT AVAILABLE"},
    };
    for (const auto& c : cases) {
        // The order day, month, year and hour, minute is the one in which a logger's property
        // record delivers them, as values 11 and 17 of CConditionsPropriety show.
        const BYTE date[3] = {c.day, c.month, c.year}, time[2] = {c.hour, c.minute};
        EXPECT_EQ(CDravimoReport::LoggerDateText(date, time), c.text) << c.text;
    }
}

// ---- The document ------------------------------------------------------------------------------

class DravimoPdfTest : public DravimoFixture {
protected:
    // Writes the report of the ticked loggers; answers its path.
    std::string Write(const std::vector<int>& ticked, const std::string& name = "report.pdf",
                      const std::string& logo = "", BOOL expected = TRUE) {
        // A new report for every call, so no selection or logo carries over from one document to
        // the next. The fields set below are the ones the report reads as its input, with no
        // dialog involved.
        CDravimoReport report(&m_loggers.m_group);
        report.m_loggerCount = m_loggers.Count();
        // The selection is a text of indexes into the group, each as "L", the number and ";":
        // ticking 0 and 2 gives "L0;L2;". The ticked count must agree with it and is set
        // separately.
        for (int index : ticked) report.m_selection.AppendFormat("L%d;", index);
        report.m_tickedCount = static_cast<int>(ticked.size());
        report.m_logoPath = logo.c_str();
        report.m_technician = m_technician;
        report.m_date = "15/12/2026";
        const std::string path = File(name);
        EXPECT_EQ(report.WritePdfDocument(path.c_str()), expected) << name;
        // When a failure is expected the path may hold an older file or none, so there is no
        // document to check or keep.
        if (expected) {
            EXPECT_TRUE(QpdfCheckPasses(path)) << name;
            KeepTestOutput(path, "dravimo_" + name);
        }
        return path;
    }

    // Read at each Write, so a test that wants another name sets it before the call.
    CString m_technician = "Ana Ruiz";
};

TEST_F(DravimoPdfTest, CoverCarriesTheFormAndTheReportData) {
    AddLogger("ROOF", NumberedRecords(3));
    const std::string pdf = Write({0});
    // A4 in points: 210 mm / 25.4 x 72 = 595.276 and 297 mm / 25.4 x 72 = 841.89.
    EXPECT_EQ(PdfPageSize(pdf, 1), "595.276 x 841.89");
    EXPECT_EQ(PdfPageSize(pdf, 2), "595.276 x 841.89");
    const std::string cover = PdfPageText(pdf, 1);
    for (const char* text : {"Antennas:", "[ ] Multi-switch", "[ ] Head-end", "[ ] Quattro", "6. [ ] _ _ _",
                             "Object Address:", "Notes:", "Dravimo Report Document:", "Meter Type: KAVLO 7",
                             "FW version: 3.7", "Serial number: -2", "Date: 15/12/2026", "Technician: Ana Ruiz"})
        EXPECT_NE(cover.find(text), std::string::npos) << text;
    EXPECT_EQ(PdfImages(pdf), std::vector<std::string>{});
    EXPECT_EQ(PdfFontNames(pdf), (std::vector<std::string>{"Helvetica", "Helvetica-Bold"}));

    // The texts stand where the form puts them: the three columns of the antennas, the page
    // number, and the meter line's texts each 30 points after the previous one's end.
    const std::vector<PdfWord> words = PdfPageWords(pdf, 1);
    const PdfWord* multi = FindWord(words, "Multi-switch");
    const PdfWord* single = FindWord(words, "Single");
    const PdfWord* number = FindWord(words, "1");
    ASSERT_TRUE(multi && single && number);
    // Helvetica 10: "[ ] " is 11.12 points wide, "- " 6.11.
    EXPECT_NEAR(multi->xMin, 213 + 11.12, 0.05);
    EXPECT_NEAR(single->xMin, 376 + 11.12, 0.05);
    EXPECT_NEAR(number->xMin, 290 + 6.11, 0.05);
    // The "7" ends "Meter Type: KAVLO 7", so its right edge is where that text stops and the gap
    // of 30 points to "FW version" begins.
    const PdfWord* meter = FindWord(words, "7");
    const PdfWord* fw = FindWord(words, "FW");
    ASSERT_TRUE(meter && fw);
    EXPECT_NEAR(fw->xMin - meter->xMax, 30, 1);
}

TEST_F(DravimoPdfTest, AnEmptyTechnicianNameLeavesALineToWriteOn) {
    AddLogger("ROOF", NumberedRecords(1));
    m_technician = "";
    const std::string cover = PdfPageText(Write({0}), 1);
    EXPECT_NE(cover.find("Technician: _ _ _ _ _ _ _ _ _ _ _ _ _ _ _"), std::string::npos);
}

TEST_F(DravimoPdfTest, LogoIsScaledIntoItsBoxAboveTheForm) {
    AddLogger("ROOF", NumberedRecords(1));
    // The placements fit a box of 400 by 200 points centred at (297, 681), with y counted from the
    // bottom of the page. 800 x 300 is halved to 400 x 150, and 300 x 600 is cut to a third, 100 x
    // 200. 200 x 100 keeps its size, as a small picture is not enlarged. The resolution follows:
    // 800 pixels over 400 points is 72 x 2 = 144 ppi.
    const struct {
        int width, height;
        const char* placement;
        const char* listed;  // width height enc x-ppi y-ppi
    } cases[] = {
        {800, 300, "400 0 0 150 97 606", "800 300 jpeg 144 144"},
        {300, 600, "100 0 0 200 247 581", "300 600 jpeg 216 216"},
        {200, 100, "200 0 0 100 197 631", "200 100 jpeg 72 72"},
    };
    // The same report without a logo is the baseline against which the shift of the form is
    // measured.
    const std::vector<PdfWord> plain = PdfPageWords(Write({0}, "plain.pdf"), 1);
    for (const auto& c : cases) {
        const std::string name = "logo" + std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string pdf = Write({0}, name + ".pdf", MakeJpeg(name + ".jpg", c.width, c.height));
        EXPECT_EQ(ImagePlacement(pdf), c.placement) << name;
        EXPECT_EQ(PdfImages(pdf), std::vector<std::string>{c.listed}) << name;
        // The form starts 30 points lower below a logo.
        const std::vector<PdfWord> words = PdfPageWords(pdf, 1);
        const PdfWord* withLogo = FindWord(words, "Antennas:");
        const PdfWord* without = FindWord(plain, "Antennas:");
        ASSERT_TRUE(withLogo && without);
        // Word positions count y downwards from the top of the page, unlike the picture placement
        // above, so a form that starts lower has the larger yMax.
        EXPECT_NEAR(withLogo->yMax - without->yMax, 30, 0.01) << name;
        EXPECT_NEAR(without->xMin, 50, 0.01);
    }
}

TEST_F(DravimoPdfTest, LogoThatIsNoJpegMakesNoDocumentAndLeavesTheFileAlone) {
    AddLogger("ROOF", NumberedRecords(1));
    // The target already holds a text that is no PDF, so any truncation or replacement by a failed
    // report would be noticed when it is read back.
    const std::string target = File("kept.pdf");
    std::ofstream(target) << "the report of last week";
    std::ofstream(File("notes.jpg")) << "no picture at all";
    const std::string png = File("picture.jpg");
    // A valid PNG under a .jpg name: the content has to decide, not the extension.
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(QString::fromStdString(png), "PNG"));
    const std::string jpeg = MakeJpeg("cut.jpg", 400, 300);
    // Ten bytes keep the start of a JPEG but end before the segment that tells its width and
    // height.
    std::filesystem::resize_file(jpeg, 10);  // its header cut short
    for (const std::string& logo : {File("notes.jpg"), png, jpeg, File("missing.jpg")}) {
        EXPECT_FALSE(CDravimoReport::IsReadableJpeg(logo.c_str())) << logo;
        // The recorded boxes add up over the loop, so they are cleared for the count of one below
        // to belong to this picture.
        m_boxes.Clear();
        Write({0}, "kept.pdf", logo, FALSE);
        // One clear message names the picture.
        ASSERT_EQ(m_boxes.Boxes().size(), 1u) << logo;
        EXPECT_EQ(m_boxes.Texts()[0], "The company logo cannot be read as a JPEG picture:\n" + CString(logo.c_str()) +
                                          "\nChoose another picture.")
            << logo;
        EXPECT_EQ(m_boxes.Boxes()[0].type, static_cast<UINT>(MB_ICONERROR));
        std::ifstream kept(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the report of last week") << logo;
    }
    EXPECT_TRUE(CDravimoReport::IsReadableJpeg(MakeJpeg("good.jpg", 10, 10).c_str()));
    // The five files are kept.pdf, notes.jpg, picture.jpg, cut.jpg and good.jpg; missing.jpg was
    // never made. A sixth would be something a failed report left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 5);  // no temporary left
}

TEST_F(DravimoPdfTest, EachLoggerHasItsInformationAndMeasurementTables) {
    // Day 0 is out of range, so this logger's line must say NOT AVAILABLE, while the second logger
    // has a full date. The second one also has a text in place of a level value.
    AddLogger("ROOF", NumberedRecords(2), {.day = 0});
    AddLogger("FLAT 1", NumberedRecords(1, "SIGNAL TOO LOW"), {.day = 3, .month = 4, .year = 25, .hour = 0, .minute = 0});
    const std::string pdf = Write({0, 1});
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const std::string page = PdfPageText(pdf, 2);
    EXPECT_EQ(PageNumberOf(page), 2);
    // The grouped model's data-file line: the record's text, the logger's name and its conditions.
    const std::string lines = Squeezed(page);
    // The literal is split after \xB0 because a hex escape takes in every hex digit that follows,
    // and the C of "°C" is one.
    EXPECT_NE(lines.find("DATAFILE: HOUSE-A - ROOF SOURCE: LNB 13V TEMPERATURE: 21 \xC2\xB0" "C DATE: NOT AVAILABLE"),
              std::string::npos);
    EXPECT_NE(lines.find("DATAFILE: HOUSE-A - FLAT 1 SOURCE: LNB 13V TEMPERATURE: 21 \xC2\xB0" "C DATE: 03/04/25 00:00"),
              std::string::npos);
    EXPECT_EQ(Occurrences(page, "Logger Informations:"), 2);
    EXPECT_EQ(Occurrences(page, "Logger Measures:"), 2);
    // The information columns end before the level; the measurement columns join channel and name.
    const std::vector<PdfWord> words = PdfPageWords(pdf, 2);
    // Some texts stand alone as a word and others are part of a longer one, so either a word match
    // or a find in the page's text will do.
    for (const char* text : {"Mode", "Freq.", "[MHz]", "Prg.", "Name", "Offs.L.Osc", "Standard", "Constell.", "S.Rate",
                             "CH.BW", "AU.FR", "DiSEqC", "COFDM", "690.00", "P000", "P001", "21P000", "21P001",
                             "[dBuV]", "[dB]", "C/N", "aBER", "bBER", "72.4", "31.2", "SIGNAL"})
        EXPECT_TRUE(FindWord(words, text) || page.find(text) != std::string::npos) << text;
    // Units come off the cells; the unit stands under the level's header once per table.
    EXPECT_EQ(page.find("4 dBuV"), std::string::npos);
    // "31.2 dB" would contain this text if the unit were left in the cell. The count below expects
    // one "[dBuV]" per logger, including the one whose level reads SIGNAL TOO LOW.
    EXPECT_EQ(page.find("2 dB"), std::string::npos);
    // A level out of range tells the unit too.
    EXPECT_EQ(Occurrences(page, "[dBuV]"), 2);
    // The footer and the signature.
    for (const char* text : {"Dravimo Report Document:", "Meter Type: KAVLO 7", "Date: 15/12/2026",
                             "Technician: Ana Ruiz", "Signature of the technician: _ _ _"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    const PdfWord* footer = FindWord(words, "Dravimo");
    ASSERT_TRUE(footer);
    EXPECT_NEAR(footer->xMin, 50, 0.01);
}

// Names and texts as users and meters have them: accents, currency signs and the characters PDF
// and XML treat specially print as typed; a logger name of 300 characters wraps within the page
// and moves the table down, and nothing is printed over anything else.
struct DravimoTextRow {
    const char* name;
    std::string logger;      // Windows-1252, as the meter stores it
    std::string technician;  // Windows-1252
    std::string printed;     // the logger name as pdftotext reads it, blanks taken out
};
void PrintTo(const DravimoTextRow& row, std::ostream* out) { *out << row.name; }

// Exactly 300 characters, ROOF0-ROOF1-ROOF2- and so on, cut at the end. Without a blank the line
// has to break inside the name, and the running numbers make a lost or repeated piece show up in
// the comparison.
std::string DravimoLongName() {
    std::string name;
    for (int k = 0; name.size() < 300; ++k) name += "ROOF" + std::to_string(k) + "-";
    name.resize(300);
    return name;
}

// The last row has blanks to wrap at, but between runs of 60 W, the widest letter of Helvetica.
// Its expected text is the 180 letters without the blanks.
const DravimoTextRow kDravimoTexts[] = {
    {"AccentsAndMarkup", W1252("Tejado é € £ & < \" '").str(), W1252("Jörg & <Co> \"é\" 'x' € £").str(),
     "Tejadoé€£&<\"'"},
    {"LongLoggerName", DravimoLongName(), "Ana Ruiz", DravimoLongName()},
    {"LongNameWithBlanks", std::string(60, 'W') + " " + std::string(60, 'W') + " " + std::string(60, 'W'),
     "Ana Ruiz", std::string(180, 'W')},
};

// DravimoPdfTest already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring that base in a second time.
class DravimoTextTest : public DravimoPdfTest, public ::testing::WithParamInterface<DravimoTextRow> {};

TEST_P(DravimoTextTest, PrintsWithinThePageAsStored) {
    const DravimoTextRow& row = GetParam();
    AddLogger(row.logger.c_str(), NumberedRecords(3));
    m_technician = CString(row.technician);
    const std::string pdf = Write({0}, std::string(row.name) + ".pdf");
    const int pages = PdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    std::string all;
    // The cover is included, because the technician's name is printed there too. An empty list of
    // faults means the page passed.
    for (int page = 1; page <= pages; ++page) {
        EXPECT_EQ(PdfPageLayoutFaults(pdf, page), std::vector<std::string>{});
        all += PdfPageText(pdf, page);
    }
    // A wrapped name has line breaks in its middle and the reader adds blanks for the layout and a
    // form feed after a page. With all of them out, the name can be found as one piece wherever it
    // broke.
    std::string squeezed;
    for (char c : all)
        if (c != ' ' && c != '\n' && c != '\f') squeezed += c;
    EXPECT_NE(squeezed.find("DATAFILE:HOUSE-A-" + row.printed + "SOURCE:"), std::string::npos) << all;
    std::string technician;
    // The reader answers in UTF-8 while the row holds Windows-1252, so the name is converted first
    // and then loses its blanks as the page text did.
    for (char c : CString(row.technician).ToUtf8())
        if (c != ' ') technician += c;
    EXPECT_NE(squeezed.find("Technician:" + technician), std::string::npos) << all;
}

// The row's name becomes part of the test's name, where GoogleTest takes letters, digits and
// underscores, so new rows need names of that form. It also names the PDF file.
INSTANTIATE_TEST_SUITE_P(Texts, DravimoTextTest, ::testing::ValuesIn(kDravimoTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DravimoPdfTest, ColumnsStandSideBySideFromTheLeftMargin) {
    AddLogger("ROOF", NumberedRecords(1));
    const std::vector<PdfWord> words = PdfPageWords(Write({0}), 2);
    // The information table: Prg (22 wide), Mode (51), Ch (33): a cell's text 3 points in.
    const PdfWord* mode = FindWord(words, "COFDM");
    const PdfWord* frequency = FindWord(words, "690.00");
    ASSERT_TRUE(mode && frequency);
    // 50 is the left margin. The widths are those of the header table: 51 for "Mode" and 33 for
    // "Ch".
    EXPECT_NEAR(mode->xMin, 50 + 22 + 3, 0.01);
    EXPECT_NEAR(frequency->xMin, 50 + 22 + 51 + 33 + 3, 0.01);
}

// The measurement table's columns (Prg, the joined column 33 wide, the level 85, C/N 74, ... up
// to QLTY) would end past the page's right edge: the table is drawn smaller, in proportion, and
// ends inside the right margin; no cell's text runs into the next column.
TEST_F(DravimoPdfTest, AMeasurementTableWiderThanThePageIsDrawnSmallerWithinTheMargins) {
    AddLogger("ROOF", NumberedRecords(1));
    const std::vector<PdfWord> words = PdfPageWords(Write({0}), 2);
    // QLTY heads the last column; finding it shows that the table was shrunk and not cut off at
    // the right.
    const PdfWord* quality = FindWord(words, "QLTY");
    const PdfWord* joined = FindWord(words, "21P000");
    const PdfWord* level = FindWord(words, "72.4");
    const PdfWord* cn = FindWord(words, "31.2");
    const PdfWord* ber = FindWord(words, "1.0E-8");
    ASSERT_TRUE(quality && joined && level && cn && ber);
    // 595 is the page width and 50 the right margin, so no word may end past 545, with half a
    // point of tolerance.
    for (const PdfWord& w : words) EXPECT_LE(w.xMax, 595 - 50 + 0.5) << w.text;
    EXPECT_LT(joined->xMax, level->xMin);
    EXPECT_LT(level->xMax, cn->xMin);
    // Both distances shrink by the same factor, so their ratio stays that of the unscaled widths,
    // 85 / 33 = 2.58.
    EXPECT_NEAR((cn->xMin - level->xMin) / (level->xMin - joined->xMin), 85.0 / 33, 0.15);
    // Its texts shrink with its columns: "72.4" is 17.514 points wide in Helvetica 9.
    EXPECT_LT(level->xMax - level->xMin, 17.514 - 1);
    // The unit stays centred under the level's header.
    const PdfWord* unit = FindWord(words, "[dBuV]");
    ASSERT_TRUE(unit);
    // The level and C/N texts start at the same inset in neighbouring columns, so the midpoint of
    // their left edges is close to the middle of the level column.
    EXPECT_NEAR((unit->xMin + unit->xMax) / 2, (level->xMin + cn->xMin) / 2, 2);
}

TEST_F(DravimoPdfTest, LongLoggerRepeatsItsHeaderOnEveryPage) {
    AddLogger("ROOF", NumberedRecords(100));
    const std::string pdf = Write({0});
    const int pages = PdfPageCount(pdf);
    // At 33 rows a page, 100 records need four pages for one table alone, and both tables and the
    // cover come on top of each other's count.
    ASSERT_GE(pages, 6);
    int rows = 0;
    // Page 1 is the cover and has no table.
    for (int page = 2; page <= pages; ++page) {
        const std::string text = PdfPageText(pdf, page);
        EXPECT_EQ(PageNumberOf(text), page) << page;
        EXPECT_NE(text.find("Dravimo Report Document:"), std::string::npos) << page;
        EXPECT_NE(text.find("Technician: Ana Ruiz"), std::string::npos) << page;
        const bool measures = text.find("Level or Power") != std::string::npos;
        const bool information = text.find("Offs.L.Osc") != std::string::npos;
        // Each of the two texts belongs to the header of one table, so a page with rows must show
        // at least one of them. The last page is excused because it may hold nothing but the
        // signature.
        EXPECT_TRUE(measures || information || page == pages) << page;
        if (measures) { EXPECT_EQ(Occurrences(text, "[dBuV]"), 1) << page; }
        // The names run from P000 to P099, so "21P0" occurs once per measurement row. The
        // information table keeps channel and name in separate columns and does not add to the
        // count.
        const int onPage = Occurrences(text, "21P0");
        EXPECT_LE(onPage, 33) << page;
        rows += onPage;
    }
    EXPECT_EQ(rows, 100);  // every record once in the measurement table
}

TEST_F(DravimoPdfTest, EveryLoggerWithRecordsIsReportedWhateverItsCount) {
    AddLogger("EMPTY", {});
    // 256 is one more than a byte can count; a count kept in a BYTE would be 0 and the logger
    // would pass for an empty one.
    AddLogger("FULL", NumberedRecords(256));
    AddLogger("SHORT", NumberedRecords(1));
    std::vector<std::string> progress;
    // The factory holds a reference to the local list, so it is taken back right after the
    // document is written and before the list goes out of scope.
    CProgressDlg::SetWindowFactory([&progress] { return std::make_unique<CRecordingProgressWindow>(&progress); });
    const std::string pdf = Write({0, 1, 2});
    CProgressDlg::SetWindowFactory(nullptr);
    // Two steps a logger reported; the empty one steps nothing.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), "caption Wait while exporting file");
    // Three ticked loggers give a range of 2 x 3 = 6. The two with records make four steps, so the
    // progress ends at 4 and the window closes there.
    EXPECT_EQ(std::vector<std::string>(progress.end() - 3, progress.end()),
              (std::vector<std::string>{"range 6 at 3", "range 6 at 4", "closed"}));
    const std::string text = PdfText(pdf);
    EXPECT_EQ(text.find("EMPTY"), std::string::npos);
    EXPECT_NE(text.find("DATAFILE: HOUSE-A - FULL"), std::string::npos);
    EXPECT_NE(text.find("21P255"), std::string::npos);
    EXPECT_NE(text.find("DATAFILE: HOUSE-A - SHORT"), std::string::npos);
    // 256 records of FULL and one of SHORT.
    EXPECT_EQ(Occurrences(text, "21P"), 257);
}

TEST_F(DravimoPdfTest, SignatureGoesToANewPageWhenTheLastTableEndsLow) {
    // 33 rows fill a table page; the tables of a logger of 30 records leave the signature no room.
    const struct {
        int records;
        int pages;
        bool ownPage;
    } cases[] = {{1, 2, false}, {30, 4, true}};
    for (const auto& c : cases) {
        // The loggers of earlier passes stay in the group. The returned index ticks the new one
        // alone, so the page count is that of its records only.
        const BYTE logger = AddLogger("ROOF", NumberedRecords(c.records));
        const std::string pdf = Write({logger}, "signature" + std::to_string(c.records) + ".pdf");
        ASSERT_EQ(PdfPageCount(pdf), c.pages) << c.records;
        const std::string last = PdfPageText(pdf, c.pages);
        EXPECT_NE(last.find("Signature of the technician:"), std::string::npos) << c.records;
        // On a page of its own the signature has neither the heading of the measurement table nor
        // a row of it beside it. With 30 records that is page 4, after the cover and two pages of
        // tables.
        EXPECT_EQ(last.find("Logger Measures:") == std::string::npos && last.find("21P0") == std::string::npos,
                  c.ownPage)
            << c.records;
        EXPECT_EQ(PageNumberOf(last), c.pages) << c.records;
    }
}

TEST_F(DravimoPdfTest, CableModemTableOfTheCableMetersRepeatsItsDocsisRows) {
    // The model code is changed on the application, which makes the report treat the group as that
    // of a cable meter; the fixture's default is 44.
    m_loggers.m_app.m_nModelCode = 46;
    auto* table = new CChannel_Bin_KELVO5(static_cast<WORD>(10));
    std::vector<RecordBytes> rows = {
        MakeRecord({.type = "QAM", .channel = "S1", .frequency = "306.00", .name = "TV", .level = "60.1 dBmV"}),
        MakeRecord({.type = " DOCSIS ", .channel = "S3", .frequency = "450.00", .name = "CM", .level = "2.0 dBmV"}),
    };
    // The table gets its size before the records are stored by index, and SetRecord answers 1 for
    // a record it took.
    table->SetCount(static_cast<WORD>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) ASSERT_EQ(table->SetRecord(static_cast<WORD>(j), rows[j].data()), 1);
    m_loggers.Add("CABLE", table);
    table->SetPropriety(new CConditionsPropriety({}));
    const std::string text = PdfText(Write({0}));
    // The QAM row stands in the measurement table alone. The DOCSIS row appears there and again in
    // the cable modem table, which has its own level header and thus the second "[dBmV]", but not
    // the heading "Logger Measures:".
    EXPECT_EQ(Occurrences(text, "S1TV"), 1);
    EXPECT_EQ(Occurrences(text, "S3CM"), 2);
    EXPECT_EQ(Occurrences(text, "[dBmV]"), 2);
    EXPECT_EQ(Occurrences(text, "Logger Measures:"), 1);
}

TEST_F(DravimoPdfTest, LoggerThatWentAwayIsLeftOutOrFailsItsTable) {
    AddLogger("ROOF", NumberedRecords(2));
    CDravimoReport report(&m_loggers.m_group);
    // The report is filled by hand here because Write takes the real number of loggers. Claiming
    // two when the group holds one stands for a logger removed after it was ticked.
    report.m_loggerCount = 2;
    report.m_selection = "L0;L1;";
    report.m_tickedCount = 2;
    // The second ticked logger is gone: it counts no records and is left out without a word.
    const std::string path = File("gone.pdf");
    EXPECT_TRUE(report.WritePdfDocument(path.c_str()));
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(Occurrences(PdfText(path), "DATAFILE:"), 1);
    // Its table cannot be written and no page is added for it.
    CReportPdf pdf;
    // These variables are the running state of the table writer: the height on the page, two
    // column values and the page count. The count starts at 2 so that an added page would show as
    // 3.
    int y = CDravimoReport::kTableTop, ch = 0, name = 0, pages = 2;
    EXPECT_FALSE(report.WriteLoggerTable(pdf, 1, CDravimoReport::kInformationTable, y, ch, name, pages));
    EXPECT_EQ(pages, 2);
    // A new CReportPdf already has its first page, so 1 means that nothing was added.
    EXPECT_EQ(pdf.PageCount(), 1);
}

}  // namespace
