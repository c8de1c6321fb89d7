// Printing a channel plan: the page count, the rows of each page, the DOCSIS and upstream
// pages of the cable meters, and the pages themselves printed into a PDF file and read back
// with poppler's tools (pdfinfo, pdftotext, pdffonts).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "platform/base/messagebox.h"
#include "platform/ui/dc.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/print_support.h"
#include "platform/ui/resources.h"
#include "testing/pdf_probe.h"
#include "views/plans/plans_test_support.h"
#include "views/plans/tilt_plan_test_support.h"

namespace {

// Rows "Row 000" ..., two header lines, two info lines and optionally a separator line.
class CPrintRecord : public CLoggingRecord {
public:
    CPrintRecord(BYTE type, int count) : CLoggingRecord(type, count, 200, 2) {}
    // Appends to the text it is given, as the records do.
    int GetRowText(WORD row, CString& text) override {
        text.AppendFormat("Row %03d", row);
        return 1;
    }
    // Answers 1 after the first line and 0 after the second, which ends the printing loop. The
    // counter is then back at 0, so the next page gets both header lines again.
    int GetHeaderLine(CString& text) override {
        text = m_header == 0 ? "Header one" : "Header two";
        return m_header = (m_header + 1) % 2;
    }
    int GetInfoLine(CString& text) override {
        text = m_info == 0 ? "Record info" : "Record info end";
        return m_info = (m_info + 1) % 2;
    }
    int GetDataFileLine(CString& text) override {
        text = "Data file LOGGER1";
        return 1;
    }
    int GetSeparatorLine(CString& text) override {
        text = "----------";
        // The answer, and not the text, decides whether a separator is printed; tests that leave
        // m_separator at 0 get none although the text is filled in.
        return m_separator;
    }
    int GetSeparatorLine2(CString& text) override { return 0; }
    int GetRowText2(CString& text) override {
        text = "Docsis header";
        // The 0 marks this as the last header line, so the DOCSIS table has a single one.
        return 0;
    }
    int GetCellText2(WORD row, CString& text) override {
        // Shows the number of the row in the record, which lets a test see which rows were picked
        // as DOCSIS entries.
        text.Format("Docsis row %03d", row);
        return 1;
    }
    int GetCableModemText(CString& text) override {
        text = m_modem == 0 ? "Modem online" : "Modem lost 7";
        return m_modem = (m_modem + 1) % 2;
    }
    int m_header = 0;
    int m_info = 0;
    int m_modem = 0;
    int m_separator = 0;
};

class ProgramPrintTest : public PlanViewTest {
protected:
    void SetUp() override {
        PlanViewTest::SetUp();
        // Answers the print dialog with OK and keeps the maximum it was offered. That is the
        // estimate made before printing, which may differ from the pages in the file.
        AfxSetPrintDialogHook([this](CPrintInfo& info) {
            m_dialogMaxPage = info.GetMaxPage();
            return IDOK;
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
        AfxSetPrintDialogHook(nullptr);
        AfxSetPrintPreviewHook(nullptr);
        AfxSetPrinterToPdf(nullptr, FALSE);
        PlanViewTest::TearDown();
    }
    // The default kind 0 matches no special row of the first-page table, so page 1 takes 38 rows
    // in portrait and 24 in landscape.
    CPrintRecord* OpenRecord(BYTE type, int count, int model, int kind = 0) {
        auto* record = new CPrintRecord(type, count);
        record->m_installerKind = kind;
        EXPECT_NE(Open(record, type, model), nullptr);
        return record;
    }
    // Prints the view into a PDF file; answers its path.
    std::string Print(const char* name, BOOL landscape) {
        const std::string path = File(name);
        AfxSetPrinterToPdf(path.c_str(), landscape);
        m_view->OnFilePrint();
        KeepTestOutput(path, name);
        return path;
    }
    static int Pages(const std::string& pdf) { return PdfPageCount(pdf); }
    static std::string PageText(const std::string& pdf, int page) { return PdfPageText(pdf, page); }
    // The first non-empty lines of the page's text.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // The form feed is the page break pdftotext writes. On a line with nothing else in it,
            // the search finds no position and erase removes the whole line.
            line.erase(0, line.find_first_not_of(" \f"));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
    UINT m_dialogMaxPage = 0;
};

TEST_F(ProgramPrintTest, PageCountOfTheEstimateAndOfEachPage) {
    struct Case {
        BYTE type;
        int count;
        int model;
        int rowsPerPage;
        int pages;
    };
    // Models 39 and 40 add four information lines and models 0 and 25 add none. For 40 rows at 16
    // a page, 40 / 16 gives 2 and 44 leaves a remainder, so 3. Type 34 gets the upstream page with
    // model 39 but not with model 40.
    const Case cases[] = {
        {13, 40, 39, 22, 3},  // 44 lines: 2 pages, and 48 does not fill 22
        {13, 40, 39, 38, 2},
        {13, 40, 0, 16, 3},
        {13, 40, 0, 24, 2},
        {13, 22, 0, 22, 2},   // 22 fills the page, 24 does not: a page more
        {13, 0, 25, 38, 0},
        {34, 0, 39, 38, 2},   // the upstream page
        {34, 10, 39, 38, 2},
        {34, 10, 40, 38, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << c.count << "/" << c.model << "/" << c.rowsPerPage);
        OpenRecord(c.type, c.count, c.model);
        EXPECT_EQ(m_view->CountPages(c.rowsPerPage), c.pages);
        // Closes the view so that the next case opens a record of its own.
        CloseView();
    }
}

TEST_F(ProgramPrintTest, DocsisRowsAddTheirOwnPages) {
    auto* record = OpenRecord(34, 10, 46);
    // Rows 6 to 8 count once their blanks are trimmed, while "DOCSIS 3" in row 9 is a different
    // text and does not.
    record->m_cell = [](int row, int column) {
        return column == 1 && row >= 6 ? CString(row == 9 ? "DOCSIS 3" : " DOCSIS ") : CString("x");
    };
    // The 10 rows and four information lines fill one page, the 5 DOCSIS lines take a second, and
    // the upstream page is the third.
    int docsisPages = 0, docsisRows = 0;
    // 3 DOCSIS rows + heading and title: one DOCSIS page before the upstream page.
    EXPECT_EQ(m_view->CountPages(38, &docsisPages, &docsisRows), 3);
    EXPECT_EQ(docsisPages, 1);
    EXPECT_EQ(docsisRows, 5);
}

TEST_F(ProgramPrintTest, PortraitPlanPrintsTheRowsItsOwnCountGives) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    OpenRecord(13, 40, 39);
    m_doc->m_strTitle = "Channel Plan";
    m_doc->m_strInfo[0] = "Customer ACME";
    m_doc->m_strInfo[2] = "Site North";
    const std::string pdf = Print("plan_portrait.pdf", FALSE);
    // The dialog gets the estimate: 44 lines at 22 a page make 3. The portrait page takes 38 rows,
    // so the file ends up with 2.
    EXPECT_EQ(m_dialogMaxPage, 3u);
    EXPECT_EQ(Pages(pdf), 2);
    const std::vector<std::string> page1 = Lines(PageText(pdf, 1));
    ASSERT_GE(page1.size(), 8u);
    EXPECT_EQ(page1[0], "Channel Plan");
    EXPECT_EQ(page1[1], "Customer ACME");
    EXPECT_EQ(page1[2], "Site North");
    EXPECT_EQ(page1[3], "Record info");
    EXPECT_EQ(page1[4], "Record info end");
    EXPECT_EQ(page1[5], "Header one");
    EXPECT_EQ(page1[6], "Header two");
    EXPECT_EQ(page1[7], "Row 000");
    // Seven lines stand above the first row, and page 1 takes 38 rows, so row 37 is its last.
    EXPECT_EQ(page1[7 + 37], "Row 037");
    EXPECT_EQ(page1.back(), "Page 1");
    const std::vector<std::string> page2 = Lines(PageText(pdf, 2));
    // Title, data file line, two header lines, the two rows left over and the page number. The
    // information lines belong to page 1 and do not come again.
    ASSERT_EQ(page2.size(), 7u);
    EXPECT_EQ(page2[0], "Channel Plan");
    EXPECT_EQ(page2[1], "Data file LOGGER1");
    EXPECT_EQ(page2[4], "Row 038");
    EXPECT_EQ(page2[5], "Row 039");
    EXPECT_EQ(page2[6], "Page 2");
    // The rows are set in a fixed-pitch face.
    const std::string fonts = ShellOutput("pdffonts '" + pdf + "'");
    // Looks for "Mono" in the name of the embedded font, so the result depends on which font the
    // system puts in place of Courier New.
    EXPECT_NE(fonts.find("Mono"), std::string::npos) << fonts;
    // Page 1 as a picture, for a person to look at.
    if (const char* out = std::getenv("KAVLO_TEST_OUTPUT"))
        ShellOutput("pdftoppm -png -r 60 -f 1 -l 1 '" + pdf + "' '" + std::string(out) + "/plan_portrait_page'");
}

TEST_F(ProgramPrintTest, LandscapeSecondPageStartsAfterTheFirstPageRows) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    // Installer kind 2 gives 16 rows on a landscape first page, and the second page takes the 24
    // rows from 16 to 39.
    OpenRecord(13, 40, 0, 2);
    const std::string pdf = Print("plan_landscape.pdf", TRUE);
    EXPECT_EQ(Pages(pdf), 2);
    const std::vector<std::string> page1 = Lines(PageText(pdf, 1));
    // The last line is the page number, so the last row is the one before it.
    EXPECT_EQ(page1[page1.size() - 2], "Row 015");
    const std::vector<std::string> page2 = Lines(PageText(pdf, 2));
    ASSERT_GE(page2.size(), 4u);
    // Without a title the page begins with the data file line and two header lines, so the first
    // row has index 3.
    EXPECT_EQ(page2[3], "Row 016");
    EXPECT_EQ(page2[page2.size() - 2], "Row 039");
}

// The printed rows say "ENABLE" where the list does: the list's filling does not use up the
// eight tilt channels shown, and the pages together show eight however the rows fall on them.
TEST_F(ProgramPrintTest, TiltChannelsPrintAsTheListShowsThem) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    CFakeInstrument instrument(kTiltPlanModel);
    // Makes the fake the current instrument. It is a local object, so the pointer has to be
    // cleared again before the test ends.
    m_state.m_pInstrument = &instrument;
    ASSERT_NE(OpenProgram(TiltPlan(20), 27, kTiltPlanModel), nullptr);
    // Prints the same view twice, so the second job also shows that the first one left the
    // record's count of shown tilt channels in order.
    for (BOOL landscape : {FALSE, TRUE}) {
        const std::string pdf = Print(landscape ? "tilt_plan_landscape.pdf" : "tilt_plan.pdf", landscape);
        size_t shown = 0;
        // Adds up over the pages, because where the channels fall depends on the rows a page
        // takes.
        for (int page = 1; page <= Pages(pdf); ++page) shown += Occurrences(PageText(pdf, page), "ENABLE");
        EXPECT_EQ(shown, size_t(kTiltsShown)) << (landscape ? "landscape" : "portrait") << ", " << Pages(pdf) << " pages";
    }
    m_state.m_pInstrument = nullptr;
}

TEST_F(ProgramPrintTest, SeparatorLineFollowsEveryRow) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    CPrintRecord* record = OpenRecord(13, 3, 0);
    record->m_separator = 1;
    const std::string pdf = Print("plan_separator.pdf", FALSE);
    // One separator stands above the header lines and one below them, and then one follows each
    // row, the last row included.
    EXPECT_THAT(Lines(PageText(pdf, 1)),
                ::testing::ElementsAre("Record info", "Record info end", "----------", "Header one", "Header two",
                                       "----------", "Row 000", "----------", "Row 001", "----------", "Row 002",
                                       "----------", "Page 1"));
}

TEST_F(ProgramPrintTest, CableMeterTableEndsWithDocsisAndUpstreamPages) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    auto* record = OpenRecord(34, 4, 48, 19);
    // Rows 1 and 3 are DOCSIS entries. With their two heading lines they make 4 lines, so one page
    // between the page of rows and the upstream page.
    record->m_cell = [](int row, int column) { return column == 1 && row % 2 == 1 ? CString("DOCSIS") : CString("x"); };
    const std::string pdf = Print("plan_modem.pdf", FALSE);
    EXPECT_EQ(Pages(pdf), 3);
    EXPECT_THAT(Lines(PageText(pdf, 2)), ::testing::ElementsAre("DOCSIS 3.0 RF MUX Measurements", "Docsis header",
                                                                "Docsis row 001", "Docsis row 003", "Page 2"));
    EXPECT_THAT(Lines(PageText(pdf, 3)),
                ::testing::ElementsAre(::testing::MatchesRegex("UPSTREAM +- +CABLE MODEM Measurements"), "Modem online", "Modem lost 7", "Page 3"));
}

// Without a title there is no box, and the lines stay where they were.
TEST_F(ProgramPrintTest, EmptyTitlePrintsNoBoxAndKeepsTheLines) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils missing";
    OpenRecord(13, 2, 0);
    // Reads the top edge of the word "Record" on page 1 from the position output of pdftotext. The
    // answer is -1 when the word is missing, which the check for a value above 0 then reports.
    auto firstLineTop = [](const std::string& pdf) {
        const std::string html = ShellOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
        std::smatch m;
        return std::regex_search(html, m, std::regex("yMin=\"([0-9.]+)\"[^>]*>Record<")) ? std::stod(m[1]) : -1.0;
    };
    m_doc->m_strTitle = "Title";
    const double titled = firstLineTop(Print("titled.pdf", FALSE));
    m_doc->m_strTitle.Empty();
    const std::string untitledPdf = Print("untitled.pdf", FALSE);
    EXPECT_GT(titled, 0);
    // An exact comparison is possible because both jobs start their lines from the same constant.
    EXPECT_DOUBLE_EQ(firstLineTop(untitledPdf), titled);
    EXPECT_EQ(Lines(PageText(untitledPdf, 1)).front(), "Record info");
}

TEST_F(ProgramPrintTest, PrintPreviewShowsThePrintedPageCount) {
    OpenRecord(13, 40, 39);
    AfxSetPrinterToPdf(File("preview.pdf").c_str(), FALSE);
    int shown = -1;
    AfxSetPrintPreviewHook([&](int pages) { shown = pages; });
    // Sends the command through the message map, so the test also covers its entry there.
    m_view->OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr, nullptr);
    // The preview shows 2 and not the 3 of the estimate, so it reports the count that drawing the
    // pages gives.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(m_dialogMaxPage, 0u);  // the preview asks no print dialog
}

TEST_F(ProgramPrintTest, PageWithoutBeginningPrintsNothing) {
    OpenRecord(13, 2, 0);
    CImageDC dc(200, 200);
    CPrintInfo info;
    // Calls OnPrint without OnBeginPrinting, so the title font is still null and the page is
    // refused.
    m_view->OnPrint(&dc, &info);
    // The untouched start value shows that no page count was set; the map mode below shows that
    // the device context was put back.
    EXPECT_EQ(info.GetMaxPage(), 0xFFFFu);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
}

}  // namespace
