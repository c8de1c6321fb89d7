// The spectrum view: the page through the drawing log (positions, fonts, pens, labels, traces,
// legend, printing offset), the read-out driven by mouse moves and the fired timer, the
// commands' states, the swallowed receive message, and the one-page printout to PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/base/messagebox.h"
#include "platform/io/serial_port.h"
#include "platform/ui/print_support.h"
#include "views/spectrum/spectrum_test_records.h"

namespace {

const DrawingLogEntry* FindText(const std::vector<DrawingLogEntry>& log, const char* text) {
    for (const DrawingLogEntry& e : log)
        if (e.kind == DrawingLogEntry::kText && e.text == text) return &e;
    return nullptr;
}

std::vector<DrawingLogEntry> LinesWithPen(const std::vector<DrawingLogEntry>& log, int width, COLORREF colour) {
    std::vector<DrawingLogEntry> lines;
    for (const DrawingLogEntry& e : log)
        if (e.kind == DrawingLogEntry::kLine && e.penWidth == width && e.penColor == colour) lines.push_back(e);
    return lines;
}

// The width and height (logical units) of a text in the font the log names, on the screen.
CSize ExtentOf(const DrawingLogEntry& e) {
    CImageDC dc(10, 10);
    dc.SetMapMode(MM_LOMETRIC);
    CFont font;
    font.CreateFont(e.fontHeight, 0, e.fontEscapement, 0, e.fontWeight, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, nullptr);
    dc.SelectObject(&font);
    return dc.GetTextExtent(e.text);
}

constexpr COLORREF kWide = RGB(0, 0, 255);
constexpr COLORREF kThin = RGB(0, 0, 150);

// ---- Drawing ----

TEST_F(SpectrumViewTest, Kind16SamplesOnTheAxisTheTopLineAndBelow) {
    SpectrumBlock block;
    block.live = {38, 217, 0};
    ASSERT_NE(Open(16, block), nullptr);
    const auto log = Paint();
    const auto trace = LinesWithPen(log, 6, kWide);
    // 320 trace segments and the legend's sample line.
    ASSERT_EQ(trace.size(), 321u);
    EXPECT_EQ(trace[0].from.x, 250);
    EXPECT_EQ(trace[0].from.y, -900);
    EXPECT_EQ(trace[0].to.x, 253);
    EXPECT_EQ(trace[0].to.y, -900);   // plot y -800
    EXPECT_EQ(trace[1].to.x, 256);
    EXPECT_EQ(trace[1].to.y, -300);   // plot y -200
    EXPECT_EQ(trace[2].to.x, 259);
    EXPECT_EQ(trace[2].to.y, -1027);  // plot y -927
    EXPECT_EQ(trace[319].to.x, 1250);
    EXPECT_TRUE(LinesWithPen(log, 2, kThin).empty());
    EXPECT_EQ(FindText(log, "Hold Value"), nullptr);
    EXPECT_NE(FindText(log, "Live Value"), nullptr);
}

TEST_F(SpectrumViewTest, FontsPositionsAndTheZoom) {
    ASSERT_NE(Open(16, SpectrumBlock{}), nullptr);
    auto log = Paint();
    const DrawingLogEntry* header = FindText(log, "Spectrum File Name: SPEC 3");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->from.x, 250);
    EXPECT_EQ(header->from.y, -130);
    EXPECT_EQ(header->fontHeight, 45);
    EXPECT_EQ(header->fontWeight, FW_BOLD);
    EXPECT_EQ(header->fontPitchAndFamily, 16);
    const DrawingLogEntry* top = FindText(log, "80.0");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->fontHeight, 32);
    EXPECT_EQ(top->fontEscapement, 0);
    // At x 80 unless it would reach the level axis: it ends 10 units before it.
    EXPECT_LE(top->from.x, 180);
    if (top->from.x != 180) { EXPECT_NEAR(top->from.x + ExtentOf(*top).cx, 240, 3) << top->from.x; }
    EXPECT_EQ(top->from.y, -280);
    const DrawingLogEntry* level = FindText(log, "Level [dBuV]");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->fontEscapement, 2700);
    EXPECT_EQ(level->fontHeight, 38);
    const DrawingLogEntry* first = FindText(log, "50.000");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fontEscapement, 3150);
    EXPECT_EQ(first->fontHeight, 32);
    EXPECT_EQ(first->from.x, 170);
    EXPECT_EQ(first->from.y, -985);
    for (const char* label : {"60.000", "100.000", "140.000", "150.000"}) EXPECT_NE(FindText(log, label), nullptr) << label;
    EXPECT_EQ(m_view->GetTotalSize(), CSize(1520, 1220));

    m_view->zoomIndex = 1;
    log = Paint();
    header = FindText(log, "Spectrum File Name: SPEC 3");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->from.x, 325);
    EXPECT_EQ(header->from.y, -145);
    EXPECT_EQ(header->fontHeight, 67);
    EXPECT_EQ(FindText(log, "80.0")->fontHeight, 45);
    EXPECT_EQ(FindText(log, "50.000")->fontHeight, 45);
    EXPECT_EQ(m_view->GetTotalSize(), CSize(2270, 1820));
    // The axes keep three units: 150z, 150z - 1 and 150z - 2 (the middle one drawn again as the
    // frequency axis starts).
    int axisLines = 0;
    for (const DrawingLogEntry& e : log)
        if (e.kind == DrawingLogEntry::kLine && e.from.x == e.to.x && e.from.y == -325 && (e.from.x >= 323 && e.from.x <= 325))
            ++axisLines;
    EXPECT_EQ(axisLines, 4);
}

// Long labels (levels down to -40 dBuV, a satellite centre beyond 10 GHz) and the two-line
// legend: the sloping frequency labels end above "Frequency [MHz]", the level labels end before
// the level axis, and "Hold Value" stays inside the legend's box.
TEST_F(SpectrumViewTest, LabelsKeepClearOfTheAxisTitleTheAxisAndTheLegendBox) {
    SpectrumBlock block;
    block.reference = 20;
    block.band = 40;  // satellite
    block.centre = 1000;
    block.offset = 9750;
    block.hold = 1;
    ASSERT_NE(Open(16, block), nullptr);
    for (int zoom : {0, 1, 3}) {
        m_view->zoomIndex = zoom;
        const auto log = Paint();
        const double z = ZoomFactor(zoom);
        const DrawingLogEntry* title = FindText(log, "Frequency [MHz]");
        ASSERT_NE(title, nullptr);
        int frequencyLabels = 0, levelLabels = 0;
        for (const DrawingLogEntry& e : log) {
            if (e.kind != DrawingLogEntry::kText) continue;
            const CSize extent = ExtentOf(e);
            if (e.fontEscapement == 3150) {
                ++frequencyLabels;
                const double bottom = e.from.y - (extent.cx + extent.cy) * std::sqrt(0.5);
                EXPECT_GT(bottom, title->from.y) << e.text << " at zoom " << zoom;
            } else if (e.from.x < 150 * z + kPageLeft && e.fontEscapement == 0 && e.text != "Legend:") {
                ++levelLabels;
                EXPECT_LE(e.from.x + extent.cx, 150 * z + kPageLeft - 5) << e.text << " at zoom " << zoom;
            }
        }
        EXPECT_EQ(frequencyLabels, 11);
        EXPECT_EQ(levelLabels, 7);
        EXPECT_NE(FindText(log, "-40.0"), nullptr);
        EXPECT_NE(FindText(log, "10750.0"), nullptr);
        // The legend's box: its right edge at plot x 1150, its left edge the leftmost frame line
        // at its top (plot y -70).
        const DrawingLogEntry* hold = FindText(log, "Hold Value");
        ASSERT_NE(hold, nullptr);
        const int right = static_cast<int>(std::trunc(1150 * z + kPageLeft));
        EXPECT_LE(hold->from.x + ExtentOf(*hold).cx, right) << "at zoom " << zoom;
        int left = right;
        const int top = static_cast<int>(std::trunc(-70 * z + kScreenY0));
        for (const DrawingLogEntry& e : log)
            if (e.kind == DrawingLogEntry::kLine && e.penWidth == 1 && e.from.y == top && e.to.y == top)
                left = std::min({left, static_cast<int>(e.from.x), static_cast<int>(e.to.x)});
        EXPECT_LT(left, hold->from.x) << "at zoom " << zoom;
    }
}

// Samples far beyond the level range above and below: no trace pixel outside the plot's frame
// (the top grid line, the frequency axis, the level axis and the last vertical grid line).
TEST_F(SpectrumViewTest, TracesStayInsideThePlot) {
    SpectrumBlock block;
    for (int i = 0; i < 320; ++i) block.live.push_back(static_cast<WORD>(i % 2 ? 255 : 0));
    block.hold = 1;
    block.holdTrace = std::vector<WORD>(320, 250);
    ASSERT_NE(Open(16, block), nullptr);
    CImageDC dc(1600, 1400);
    m_view->OnPrepareDC(&dc, nullptr);
    m_view->OnDraw(&dc);
    POINT corners[2] = {{150 + kPageLeft, -200 + kScreenY0}, {1150 + kPageLeft, -800 + kScreenY0}};
    dc.LPtoDP(corners, 2);
    int inside = 0, outside = 0;
    for (int y = 0; y < 1400; ++y)
        for (int x = 0; x < 1600; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            if (GetBValue(c) < 140 || GetRValue(c) > 60 || GetGValue(c) > 60) continue;
            const bool in = x >= corners[0].x - 1 && x <= corners[1].x + 1 && y >= corners[0].y - 1 && y <= corners[1].y + 1;
            // The legend's sample lines are blue too: they lie above the plot, right of x 900.
            const bool legend = y < corners[0].y && x > corners[0].x + (corners[1].x - corners[0].x) * 6 / 10;
            if (in) ++inside;
            else if (!legend) ++outside;
        }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
}

// At 100 % the page fills the window; the zooms enlarge that.
TEST(SpectrumPageFit, ThePageAt100PercentFillsTheWindow) {
    struct Case {
        int cx, cy;
        double scale;
    } cases[] = {
        {574, 461, 1.0},     // the page's own size at 96 dpi
        {300, 200, 1.0},     // never smaller than true size
        {1149, 2000, 2.0},   // as wide as two pages
        {2000, 923, 2.001},  // a little higher than two pages: rounded down to thousandths
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PageFitScale(c.cx, c.cy, 96, 96), c.scale) << c.cx << " x " << c.cy;
}

TEST_F(SpectrumViewTest, PrintingMovesThePageDown) {
    for (BYTE type : {BYTE{16}, BYTE{38}, BYTE{39}, BYTE{20}}) {
        SpectrumBlock block;
        ASSERT_NE(Open(type, block), nullptr);
        const CString header = type == 20 ? "Zoom File Name: SPEC 3" : "Spectrum File Name: SPEC 3";
        const int screen = FindText(Paint(FALSE), header)->from.y;
        const int printed = FindText(Paint(TRUE), header)->from.y;
        EXPECT_EQ(screen - printed, type == 20 ? 500 : 900) << int(type);
        m_frame->DestroyWindow();
        m_frame = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
}

TEST_F(SpectrumViewTest, KelvoZoomDrawsOneTraceAndTheOneLineLegend) {
    SpectrumBlock block;
    block.live = std::vector<WORD>(120, 50);
    block.holdTrace = std::vector<WORD>(120, 90);
    ASSERT_NE(Open(20, block, 4), nullptr);
    const auto log = Paint();
    EXPECT_EQ(LinesWithPen(log, 6, kWide).size(), 121u);
    EXPECT_TRUE(LinesWithPen(log, 2, kThin).empty());
    EXPECT_EQ(FindText(log, "Hold Value"), nullptr);
    EXPECT_NE(FindText(log, "Zoom File Name: SPEC 3"), nullptr);
}

TEST_F(SpectrumViewTest, KelvoIngressDrawsBothTracesAndTheSweepTime) {
    SpectrumBlock block;
    block.start = 5;
    block.stop = 65;
    block.span = 1;  // sweep time
    block.live = std::vector<WORD>(120, 50);
    block.holdTrace = std::vector<WORD>(120, 90);
    ASSERT_NE(Open(20, block, 3), nullptr);
    const auto log = Paint();
    EXPECT_EQ(LinesWithPen(log, 2, kThin).size(), 121u);
    EXPECT_EQ(LinesWithPen(log, 6, kWide).size(), 121u);
    EXPECT_NE(FindText(log, "Ingress File Name: SPEC 3"), nullptr);
    const DrawingLogEntry* sweep = FindText(log, "Sweep time: 0.1s");
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->from.y, -180);
    EXPECT_NE(FindText(log, "Hold Value"), nullptr);
    // (stop - start) / 10 per division around the middle.
    EXPECT_NE(FindText(log, "5.000"), nullptr);
    EXPECT_NE(FindText(log, "35.000"), nullptr);
    EXPECT_NE(FindText(log, "65.000"), nullptr);
}

TEST_F(SpectrumViewTest, KelvoLevelUnitMovesTheLabelsNotTheTrace) {
    SpectrumBlock block;
    block.reference = 100;
    block.live = std::vector<WORD>(120, 60);
    ASSERT_NE(Open(20, block, 4), nullptr);
    const auto dbuv = Paint();
    EXPECT_NE(FindText(dbuv, "100.0"), nullptr);
    m_view->levelUnit = 2;
    const auto dbm = Paint();
    const DrawingLogEntry* top = FindText(dbm, "-7.0");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->from.y, -280);
    EXPECT_NE(FindText(dbm, "Level [dBm]"), nullptr);
    const auto before = LinesWithPen(dbuv, 6, kWide), after = LinesWithPen(dbm, 6, kWide);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].to.y, after[i].to.y) << i;
    // The record keeps the displayed level until the next paint.
    EXPECT_DOUBLE_EQ(m_view->GetRecord()->GetScreen().reference, -7.0);
}

TEST_F(SpectrumViewTest, CodesOutsideTheTablesStillDraw) {
    SpectrumBlock block;
    block.span = 20;
    block.scale = 7;
    block.live = std::vector<WORD>(320, 255);
    ASSERT_NE(Open(16, block), nullptr);
    const auto log = Paint();
    int centres = 0, references = 0;
    for (const DrawingLogEntry& e : log) {
        if (e.text == "100.000") ++centres;
        if (e.text == "80.0") ++references;
    }
    EXPECT_EQ(centres, 11);
    EXPECT_EQ(references, 7);
}

TEST_F(SpectrumViewTest, KelvoSweepTimeOutsideTheTableIsEmpty) {
    SpectrumBlock block;
    block.start = 5;
    block.stop = 65;
    block.span = 12;
    ASSERT_NE(Open(20, block, 3), nullptr);
    EXPECT_NE(FindText(Paint(), "Sweep time: "), nullptr);
}

TEST_F(SpectrumViewTest, Kind38SatelliteCentreLabel) {
    SpectrumBlock block;
    block.centre = 1000;
    block.offset = 9750;
    block.band = 40;
    block.span = 5;
    ASSERT_NE(Open(38, block), nullptr);
    EXPECT_NE(FindText(Paint(), "10750.0"), nullptr);
}

// ---- Read-out ----

class SpectrumReadoutView : public SpectrumViewTest {
protected:
    // A kind-16 spectrum whose s(1) = 38 lies at logical (253, -900) at zoom 0.
    void SetUp() override {
        SpectrumViewTest::SetUp();
        SpectrumBlock block;
        block.live = std::vector<WORD>(320, 0);
        block.live[0] = 38;
        ASSERT_NE(Open(16, block), nullptr);
        Paint();
    }
    // The mouse position (pixels in the view) over a logical point, through the last paint's
    // mapping (the page is enlarged to fill the window) and the scroll position.
    CPoint MouseAt(CPoint logical) const {
        const CPoint scroll = m_view->GetScrollPosition();
        return CPoint(MulDiv(logical.x - scroll.x, m_view->viewportExt.cx, m_view->windowExt.cx),
                      MulDiv(logical.y - scroll.y, m_view->viewportExt.cy, m_view->windowExt.cy));
    }
};

TEST_F(SpectrumReadoutView, RestingOnASampleShowsTheBoxAndAMoveHidesIt) {
    const CPoint sample = MouseAt(CPoint(254, -900));
    m_view->OnMouseMove(0, sample);
    EXPECT_FALSE(m_view->showReadout);
    EXPECT_TRUE(AfxIsTimerRunning(m_view, 1));
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    EXPECT_TRUE(m_view->showReadout);
    EXPECT_EQ(m_view->cursorPoint, 0);
    EXPECT_TRUE(m_view->readoutLive);
    EXPECT_NEAR(m_view->readoutAnchor.x, 254, 2);
    EXPECT_NEAR(m_view->readoutAnchor.y, -900, 2);
    EXPECT_FALSE(AfxIsTimerRunning(m_view, 1));

    // The box: 104 fill lines from the anchor and the three texts.
    const auto log = Paint();
    EXPECT_EQ(LinesWithPen(log, 1, RGB(255, 255, 220)).size(), 104u);
    const DrawingLogEntry* freq = FindText(log, "Freq: 50.312 MHz");
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->from.y, m_view->readoutAnchor.y - 85);
    EXPECT_EQ(freq->fontHeight, 34);
    EXPECT_EQ(freq->fontFace, "MS Sans Serif");
    EXPECT_NE(FindText(log, "Spectrum 'Live Value'"), nullptr);
    EXPECT_NE(FindText(log, "Value 20.0 dBuV"), nullptr);

    // The same point again changes nothing; one pixel on hides the box and arms the timer.
    m_view->OnMouseMove(0, sample);
    EXPECT_TRUE(m_view->showReadout);
    EXPECT_FALSE(AfxIsTimerRunning(m_view, 1));
    m_view->OnMouseMove(0, sample + CPoint(0, 1));
    EXPECT_FALSE(m_view->showReadout);
    EXPECT_TRUE(AfxIsTimerRunning(m_view, 1));
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    EXPECT_TRUE(m_view->showReadout);
}

TEST_F(SpectrumReadoutView, OutsideTheFrameOrBesideTheTraceNothingShows) {
    m_view->OnMouseMove(0, CPoint(10, 10));
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    EXPECT_FALSE(m_view->showReadout);
    EXPECT_FALSE(AfxIsTimerRunning(m_view, 1));
    m_view->OnMouseMove(0, CPoint(200, 200));
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    EXPECT_FALSE(m_view->showReadout);
    EXPECT_FALSE(AfxIsTimerRunning(m_view, 1));
}

TEST_F(SpectrumReadoutView, TheSameSampleAfterScrolling) {
    m_view->zoomIndex = 4;  // a page larger than the window
    Paint();
    // s(1) at zoom 4: logical (712, -3300).
    m_view->OnMouseMove(0, MouseAt(CPoint(712, -3300)));
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    ASSERT_TRUE(m_view->showReadout);
    EXPECT_EQ(m_view->cursorPoint, 0);

    m_view->ScrollToPosition(CPoint(300, -2000));
    const CPoint scroll = m_view->GetScrollPosition();
    ASSERT_NE(scroll, CPoint(0, 0));
    m_view->OnMouseMove(0, MouseAt(CPoint(712, -3300)));
    EXPECT_FALSE(m_view->showReadout);
    ASSERT_TRUE(AfxFireTimer(m_view, 1));
    EXPECT_TRUE(m_view->showReadout);
    EXPECT_EQ(m_view->cursorPoint, 0);
}

// ---- Commands and messages ----

TEST_F(SpectrumViewTest, CommandStates) {
    ASSERT_NE(Open(16, SpectrumBlock{}), nullptr);
    const auto enabled = [this](UINT id) {
        CCmdUI state;
        state.m_nID = id;
        EXPECT_TRUE(state.DoUpdate(m_view, FALSE)) << id;
        return state.m_bEnabled;
    };
    for (UINT id : {UINT{ID_EDIT_CUT}, UINT{ID_EDIT_COPY}, UINT{ID_EDIT_PASTE}, 2791u, 2792u, 2793u})
        EXPECT_FALSE(enabled(id)) << id;
    for (UINT id : {UINT{ID_SPECTRUM_EXPORT}, UINT{ID_EDIT_UNDO}, UINT{ID_FILE_PRINT_PREVIEW}}) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(SpectrumViewTest, ThePortsReceiveMessageIsSwallowed) {
    CSerialPortEx port;
    m_state.m_pSerialPort = &port;
    ASSERT_NE(Open(16, SpectrumBlock{}), nullptr);
    EXPECT_TRUE(m_view->PreTranslateMessage(port.GetRxMessageId()));
    EXPECT_FALSE(m_view->PreTranslateMessage(port.GetRxMessageId() + 1));
    m_state.m_pSerialPort = nullptr;
}

// ---- Printing ----

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

bool HasPoppler() { return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") == 0; }

TEST_F(SpectrumViewTest, PrintsOnePageWithNameAndInfoLinesAtOnePointFive) {
    if (!HasPoppler()) GTEST_SKIP() << "poppler's pdfinfo and pdftotext are missing";
    SpectrumBlock block;
    block.live = std::vector<WORD>(320, 100);
    ASSERT_NE(Open(16, block), nullptr);
    m_view->GetRecord()->SetCustomer("ACME Cable");
    m_view->zoomIndex = 4;
    const std::string pdf = File("spectrum.pdf");
    AfxSetPrinterToPdf(pdf.c_str(), FALSE);
    UINT offered = 0;
    AfxSetPrintDialogHook([&offered](CPrintInfo& info) {
        offered = info.GetMaxPage();
        return IDOK;
    });
    std::vector<DrawingLogEntry> log;
    AfxSetDrawingLog(&log);
    m_view->OnFilePrint();
    AfxSetDrawingLog(nullptr);
    AfxSetPrintDialogHook(nullptr);
    AfxSetPrinterToPdf(nullptr, FALSE);

    EXPECT_EQ(offered, 1u);
    EXPECT_EQ(m_view->zoomIndex, 4);
    const DrawingLogEntry* name = FindText(log, "SPEC 3");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->from.x, 850);
    EXPECT_EQ(name->from.y, -100);
    EXPECT_EQ(name->fontHeight, 80);
    // Drawn at factor 1.5 and 900 units down: the header at (325, -1045).
    const DrawingLogEntry* header = FindText(log, "Spectrum File Name: SPEC 3");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->from.x, 325);
    EXPECT_EQ(header->from.y, -1045);
    const DrawingLogEntry* customer = FindText(log, "CUSTOMER: ACME Cable");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->from.x, 150);
    EXPECT_EQ(customer->fontFace, "Courier New");

    const std::string info = Shell("pdfinfo '" + pdf + "'");
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages:\\s+(\\d+)"))) << info;
    EXPECT_EQ(pages[1], "1");
    const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("SPEC 3"), std::string::npos) << text;
    EXPECT_NE(text.find("CUSTOMER: ACME Cable"), std::string::npos) << text;
    EXPECT_NE(text.find("Spectrum File Name: SPEC 3"), std::string::npos) << text;
}

}  // namespace
