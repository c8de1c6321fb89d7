// Printing a link document: pagination (lines, pictures, the header of page 1), the parts of a
// page through the drawing log, and whole jobs printed into a PDF file and read back with
// poppler's tools (pdfinfo, pdftotext, pdftoppm).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "platform/base/messagebox.h"
#include "platform/ui/dc.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/print_support.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "testing/pdf_probe.h"
#include "views/link/link_view_test_support.h"
#include "views/link/mono_capture_test_support.h"

namespace {

class LinkPrintTest : public LinkViewTest {
protected:
    void SetUp() override {
        LinkViewTest::SetUp();
        // Answering IDOK lets a print command run on without a dialog, and the page count the view
        // prepared is kept for the tests to compare.
        AfxSetPrintDialogHook([this](CPrintInfo& info) {
            m_dialogMaxPage = static_cast<int>(info.GetMaxPage());
            return IDOK;
        });
    }
    // The log, the hooks and the PDF printer are set through global functions, and the dialog hook
    // captures this. They are withdrawn before the fixture goes, or a later print would call into
    // a destroyed object.
    void TearDown() override {
        AfxSetDrawingLog(nullptr);
        AfxSetPrintDialogHook(nullptr);
        AfxSetPrintPreviewHook(nullptr);
        AfxSetPrinterToPdf(nullptr, FALSE);
        LinkViewTest::TearDown();
    }
    void Lines(int count, const char* format = "Line %03d") {
        for (int i = 1; i <= count; ++i) {
            CString text;
            text.Format(format, i);
            *(m_doc->GetPageCount() == 0 ? m_doc->GetCurrentTextPage() : m_doc->NewTextPage()) = text;
        }
    }
    // Screen captures of a 256 x 128 meter.
    void Pictures(int count) {
        // Without a meter chosen by the test, model 28 is used: its code lies in the short screen
        // range 26 to 28, so a capture is 128 rows high.
        CFakeInstrument& meter = m_instrument ? *m_instrument : UseModel(28);
        meter.m_screenCapture = MarkedDump();
        for (int i = 0; i < count; ++i) m_view->GetScreen();
    }
    // Answers where each printed page starts, as indexes into the document's pages, with the end
    // as the last entry: {0, 58, 60} means that sheet 1 holds 0 to 57 and sheet 2 holds 58 and 59.
    std::vector<WORD> FirstPages() {
        CPrintInfo info;
        info.m_bPreview = TRUE;
        EXPECT_TRUE(m_view->OnPreparePrinting(&info));
        m_preparedMaxPage = static_cast<int>(info.GetMaxPage());
        return m_view->GetFirstPages();
    }
    // Prints into a PDF file (kept under the test output folder too); answers its path.
    std::string Print(const char* name) {
        const std::string path = File(name);
        AfxSetPrinterToPdf(path.c_str(), FALSE);
        m_view->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr);
        KeepTestOutput(path, name);
        return path;
    }
    static int Pages(const std::string& pdf) { return PdfPageCount(pdf); }
    static std::string PageText(const std::string& pdf, int page) { return PdfPageText(pdf, page); }
    static int Count(const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    }
    BOOL PreviewEnabled() {
        CCmdUI state;
        state.m_nID = ID_FILE_PRINT_PREVIEW;
        m_view->OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.m_bEnabled;
    }
    // The pictures and rectangles that printing drew.
    std::vector<DrawingLogEntry> PrintLogged(DrawingLogEntry::Kind kind) {
        std::vector<DrawingLogEntry> log;
        // The log is a local vector, so the global pointer to it must be cleared before the
        // function returns. Entries of other kinds are dropped afterwards.
        AfxSetDrawingLog(&log);
        AfxSetPrinterToPdf(File("logged.pdf").c_str(), FALSE);
        m_view->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr);
        AfxSetDrawingLog(nullptr);
        std::erase_if(log, [kind](const DrawingLogEntry& e) { return e.kind != kind; });
        return log;
    }
    // The printer's picture geometry for slot s: the top in device pixels.
    static int SlotTop(int slot) {
        CDC dc;
        AfxBindPrinterDC(&dc, AfxGetPrinter());
        const double ky = dc.GetDeviceCaps(LOGPIXELSY) / 254.0;
        // Lengths are in 0.1 mm, 254 to the inch, so ky is device pixels per unit. The slots begin
        // 35 mm down and share the height less 45 mm in thirds: at 254 dots an inch and 2850 rows,
        // ky is 1 and the tops are 350, 1150 and 1950.
        return static_cast<int>(350 * ky) + slot * static_cast<int>(dc.GetDeviceCaps(VERTRES) - 450 * ky) / 3;
    }

    // Both start at -1, so that a hook or a preparation that never ran can be told from an empty
    // document, which gives 0.
    int m_dialogMaxPage = -1;
    int m_preparedMaxPage = -1;
};

// ---- Pagination ---------------------------------------------------------------------------------

TEST_F(LinkPrintTest, EmptyDocumentHasNoPagesAndNoPreview) {
    ASSERT_NE(Open(), nullptr);
    // A single entry is just the end mark, so there is no page between two entries to print.
    EXPECT_EQ(FirstPages(), std::vector<WORD>{0});
    EXPECT_EQ(m_preparedMaxPage, 0);
    EXPECT_FALSE(PreviewEnabled());
    Print("empty.pdf");
    EXPECT_EQ(m_dialogMaxPage, 0);
    Lines(1);
    EXPECT_TRUE(PreviewEnabled());
}

struct PaginationCase {
    const char* name;
    int infoLines;
    int textLines;
    int pictures;
    std::vector<WORD> firstPages;
};

class Pagination : public LinkPrintTest, public testing::WithParamInterface<PaginationCase> {};

TEST_P(Pagination, SplitsLinesAndPictures) {
    ASSERT_NE(Open(), nullptr);
    for (int i = 0; i < GetParam().infoLines; ++i) m_doc->m_strInfo[i + 1].Format("Info %d", i + 1);
    Lines(GetParam().textLines);
    Pictures(GetParam().pictures);
    EXPECT_EQ(FirstPages(), GetParam().firstPages);
    EXPECT_EQ(m_preparedMaxPage, static_cast<int>(GetParam().firstPages.size()) - 1);
}

// A printed page holds 58 lines or three pictures. Two info lines cost page 1 three lines, 58 - 3
// = 55, and one info line costs it a whole picture, leaving two. A picture after text starts a new
// page, and exactly 58 lines leave no empty second page behind.
INSTANTIATE_TEST_SUITE_P(
    Link, Pagination,
    testing::Values(PaginationCase{"SixtyLines", 0, 60, 0, {0, 58, 60}},
                    PaginationCase{"TwoInfoLinesTakeThreeLines", 2, 60, 0, {0, 55, 60}},
                    PaginationCase{"FourPictures", 0, 0, 4, {0, 3, 4}},
                    PaginationCase{"InfoLineTakesOnePicture", 1, 0, 3, {0, 2, 3}},
                    PaginationCase{"TextThenPictureStartsAPage", 0, 2, 1, {0, 2, 3}},
                    PaginationCase{"FiftyEightLinesFillOnePage", 0, 58, 0, {0, 58}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Printed pages ------------------------------------------------------------------------------

TEST_F(LinkPrintTest, LinesPrintFiftyEightAPageUnderTheInfoLines) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_NE(Open(), nullptr);
    m_doc->m_strInfo[0] = "Info one";
    m_doc->m_strInfo[2] = "Info three";
    m_doc->m_strTitle = "Link Report";
    Lines(60);
    const std::string pdf = Print("link_lines.pdf");
    EXPECT_EQ(m_dialogMaxPage, 2);
    ASSERT_EQ(Pages(pdf), 2);
    const std::string first = PageText(pdf, 1), second = PageText(pdf, 2);
    // 58 lines less the three that the header takes leaves 55 on page 1, and 60 - 55 = 5 go over
    // to page 2.
    EXPECT_EQ(Count(first, "Line 0"), 55);
    EXPECT_EQ(Count(second, "Line 0"), 5);
    EXPECT_NE(first.find("Line 055"), std::string::npos);
    EXPECT_NE(second.find("Line 056"), std::string::npos);
    EXPECT_NE(first.find("Info one"), std::string::npos);
    EXPECT_LT(first.find("Info one"), first.find("Info three"));
    EXPECT_LT(first.find("Info three"), first.find("Line 001"));
    EXPECT_EQ(second.find("Info one"), std::string::npos);
    EXPECT_NE(first.find("Page 1"), std::string::npos);
    EXPECT_NE(second.find("Page 2"), std::string::npos);
    EXPECT_EQ(Count(first, "Link Report"), 1);
    EXPECT_EQ(Count(second, "Link Report"), 1);
}

TEST_F(LinkPrintTest, TitleIsBoxedOnEveryPageAndNoBoxWithoutTitle) {
    ASSERT_NE(Open(), nullptr);
    // 100 lines at 58 a page need two pages, hence the two boxes expected below.
    Lines(100);
    EXPECT_TRUE(PrintLogged(DrawingLogEntry::kRectangle).empty());
    m_doc->m_strTitle = "Boxed";
    const std::vector<DrawingLogEntry> boxes = PrintLogged(DrawingLogEntry::kRectangle);
    ASSERT_EQ(boxes.size(), 2u);
    for (const DrawingLogEntry& box : boxes) {
        EXPECT_EQ(box.from.y, -200);
        EXPECT_EQ(box.to.y, -100);
        EXPECT_EQ(box.from.x + box.to.x, boxes[0].from.x + boxes[0].to.x);  // centred alike
    }
}

TEST_F(LinkPrintTest, PicturesTakeTheirSlots) {
    struct Case {
        int infoLines;
        int pictures;
        std::vector<int> slots;  // per picture, in order
    };
    // The fourth picture starts page 2 in slot 0 again; with an info line, page 1 begins at slot
    // 1.
    for (const Case& c : {Case{0, 4, {0, 1, 2, 0}}, Case{1, 2, {1, 2}}}) {
        SCOPED_TRACE(c.pictures);
        // From the second case on, the previous window is taken down first: the frame, then the
        // events its closing left, and then the document that its view points to.
        if (m_frame) {
            m_frame->DestroyWindow();
            m_frame = nullptr;
            AfxProcessEvents();
            delete m_doc;
            m_doc = nullptr;
        }
        ASSERT_NE(Open(), nullptr);
        if (c.infoLines) m_doc->m_strInfo[0] = "Info";
        Pictures(c.pictures);
        const std::vector<DrawingLogEntry> pictures = PrintLogged(DrawingLogEntry::kPicture);
        ASSERT_EQ(pictures.size(), c.slots.size());
        for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].from.y, SlotTop(c.slots[i])) << i;
    }
}

TEST_F(LinkPrintTest, PictureWithoutImagePrintsNothing) {
    ASSERT_NE(Open(), nullptr);
    m_doc->NewPicturePage();  // a capture that could not be decoded
    EXPECT_EQ(FirstPages(), (std::vector<WORD>{0, 1}));
    EXPECT_TRUE(PrintLogged(DrawingLogEntry::kPicture).empty());
}

// Reads a binary PGM (P5) that pdftoppm wrote.
struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Gray ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Gray g;
    in >> magic >> g.width >> g.height >> maxValue;
    // One whitespace byte ends the header and the pixels start right behind it; skipping more
    // could swallow a pixel that has the value of a blank.
    in.get();
    g.pixels.resize(static_cast<size_t>(g.width) * g.height);
    in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
    return g;
}

TEST_F(LinkPrintTest, ShortScreenPrints120MillimetresWideCentred) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_NE(Open(), nullptr);
    Pictures(1);  // 256 x 128, black but for four pixels
    const std::string pdf = Print("link_picture.pdf");
    ASSERT_EQ(Pages(pdf), 1);
    // 254 dots an inch: ten pixels a millimetre.
    ShellOutput("pdftoppm -r 254 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + File("page") + "'");
    const Gray page = ReadPgm(File("page.pgm"));
    // An A4 page is 2100 pixels wide at this resolution. A file that could not be opened leaves
    // the width at 0 and stops the test here too.
    ASSERT_GT(page.width, 2000);
    if (const char* out = std::getenv("KAVLO_TEST_OUTPUT"))
        ShellOutput("pdftoppm -r 100 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + std::string(out) + "/link_picture'");
    // The first run of rows dark across most of the picture's width, and the dark span of its
    // middle row.
    int top = -1, bottom = -1;
    for (int y = 0; y < page.height; ++y) {
        int dark = 0;
        for (int x = 0; x < page.width; ++x) dark += page.at(x, y) < 64;
        // A picture row should hold about 1200 dark pixels, so a limit of 1000 admits it even with
        // a few light dots in it and turns down thinner marks.
        if (dark > 1000) {
            if (top < 0) top = y;
            bottom = y;
        } else if (top >= 0) {
            break;  // the rule under the picture is further down
        }
    }
    ASSERT_GE(top, 0);
    // 256 x 128 at 120 mm wide is 60 mm high, which is 600 pixels.
    EXPECT_NEAR(bottom - top + 1, 600, 2);
    const int middle = (top + bottom) / 2;
    int left = -1, right = -1;
    for (int x = 0; x < page.width; ++x)
        if (page.at(x, middle) < 64) {
            if (left < 0) left = x;
            right = x;
        }
    EXPECT_NEAR(right - left + 1, 1200, 2);
    EXPECT_NEAR(left, page.width - 1 - right, 3);  // centred across the page
}

}  // namespace
