/*
 * Exercises device contexts by drawing into pictures held in memory and reading single pixels
 * back, so no window or printer is involved. The DCTest cases set a mapping mode, select pens,
 * brushes, fonts or bitmaps into a context, draw or measure, and compare the outcome with device
 * coordinates worked out by hand. Two further groups need no context: one checks that a font
 * returns its creation parameters, the other the rounding and overflow rules of MulDiv. Text
 * checks look for ink or compare sizes instead of exact glyph pixels, since these depend on the
 * font found.
 */
#include "platform/ui/dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "testing/gui_test_support.h"

namespace {

class DCTest : public GuiTest {};

TEST_F(DCTest, MetricModeIsTenthsOfAMillimetreWithYUp) {
    CImageDC dc(400, 400, 254);  // 254 dpi: one pixel per 0.1 mm
    dc.SetMapMode(MM_LOMETRIC);
    struct Case {
        POINT logical;
        POINT device;
    } cases[] = {{{0, 0}, {0, 0}}, {{100, -200}, {100, 200}}, {{-5, 7}, {-5, -7}}};
    for (const Case& c : cases) {
        POINT p = c.logical;
        dc.LPtoDP(&p);
        EXPECT_EQ(p.x, c.device.x);
        EXPECT_EQ(p.y, c.device.y);
        dc.DPtoLP(&p);
        EXPECT_EQ(p.x, c.logical.x);
        EXPECT_EQ(p.y, c.logical.y);
    }
    CImageDC screen(100, 100, 96);
    screen.SetMapMode(MM_LOMETRIC);
    // 254 tenths of a millimetre make one inch, so at 96 dpi the point lands on pixel 96 in both
    // directions; the negative logical y becomes a positive device y.
    POINT inch{254, -254};
    screen.LPtoDP(&inch);
    EXPECT_EQ(inch.x, 96);
    EXPECT_EQ(inch.y, 96);
    screen.SetMapMode(MM_TEXT);
    screen.SetViewportOrg(10, 20);
    POINT origin{0, 0};
    screen.LPtoDP(&origin);
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
}

TEST_F(DCTest, DrawingLandsWhereTheMappingSays) {
    CImageDC dc(200, 200, 254);
    dc.SetMapMode(MM_LOMETRIC);
    // The edges -10 and -60 become device rows 10 and 60, so the pixel at (30, 30) lies inside the
    // fill and the one at (30, 100) stays white.
    CRect page(10, -10, 60, -60);  // a page lies at negative y
    dc.FillSolidRect(&page, RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(30, 30), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(30, 100), RGB(255, 255, 255));
    CPen pen(PS_SOLID, 0, RGB(0, 0, 255));
    CPen* old = dc.SelectObject(&pen);
    EXPECT_EQ(old, nullptr);
    dc.MoveTo(0, -150);
    dc.LineTo(199, -150);
    EXPECT_EQ(dc.GetPixel(100, 150), RGB(0, 0, 255));
    // Selecting the null pointer returned earlier takes the pen out again, and the call answers
    // the pen that was selected until then.
    EXPECT_EQ(dc.SelectObject(old), &pen);
    CBrush brush(RGB(0, 128, 0));
    dc.SelectObject(&brush);
    // Without an outline the rectangle consists of the brush's fill alone, so the pixel read next
    // can only come from the brush.
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(100, -10, 150, -60);
    EXPECT_EQ(dc.GetPixel(120, 30), RGB(0, 128, 0));
}

TEST_F(DCTest, TextMeasuresInLogicalUnits) {
    CImageDC pixels(300, 100, 96);
    CImageDC metric(300, 100, 96);
    metric.SetMapMode(MM_LOMETRIC);
    CFont font;
    // The size is in tenths of a point, so 100 asks for 10 points. Both contexts have the same
    // resolution and differ only in their mapping mode.
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    pixels.SelectObject(&font);
    metric.SelectObject(&font);
    CSize p = pixels.GetTextExtent("Channel 21");
    CSize m = metric.GetTextExtent("Channel 21");
    EXPECT_GT(p.cx, 0);
    EXPECT_GT(p.cy, 0);
    // 96 pixels are 254 tenths of a millimetre.
    EXPECT_NEAR(m.cx, p.cx * 254.0 / 96.0, 3.0);
    EXPECT_GT(m.cy, 0);
    pixels.SetTextColor(RGB(0, 0, 0));
    pixels.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(pixels.TextOut(5, 5, "MMMM"));
    // One pixel that is not white within the measured extent is enough; which pixels the letters
    // cover depends on the font.
    bool inked = false;
    for (int x = 5; x < 5 + p.cx && !inked; ++x)
        for (int y = 5; y < 5 + p.cy && !inked; ++y) inked = pixels.GetPixel(x, y) != RGB(255, 255, 255);
    EXPECT_TRUE(inked);
}

TEST_F(DCTest, MemoryContextCopiesABitmapOntoAnother) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(20, 20));
    CImageDC target(50, 50, 96);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&target));
    CBitmap* previous = memory.SelectObject(&bitmap);
    EXPECT_EQ(previous, nullptr);
    CRect all(0, 0, 20, 20);
    memory.FillSolidRect(&all, RGB(10, 20, 30));
    // The copy covers target pixels 5 to 24 in both directions: (10, 10) comes from (5, 5) of the
    // bitmap, while (30, 30) lies outside and keeps its white.
    EXPECT_TRUE(target.BitBlt(5, 5, 20, 20, &memory, 0, 0));
    EXPECT_EQ(target.GetPixel(10, 10), RGB(10, 20, 30));
    EXPECT_EQ(target.GetPixel(30, 30), RGB(255, 255, 255));
    // The bitmap is taken out of the memory context before its own GetPixel is used, which shows
    // that the drawing stays in the bitmap.
    memory.SelectObject(previous);
    EXPECT_EQ(bitmap.GetPixel(0, 0), RGB(10, 20, 30));
}

TEST(FontTest, KeepsTheParametersItWasMadeWith) {
    CFont font;
    LOGFONT lf;
    EXPECT_EQ(font.GetLogFont(&lf), 0);
    // Neighbouring parameters all have different values, so two of them stored in swapped order
    // would show in the comparison.
    font.CreateFont(-12, 1, 2, 3, 700, 1, 0, 1, 4, 5, 6, 7, 0x31, "Courier New");
    ASSERT_EQ(font.GetLogFont(&lf), 1);
    const int values[] = {lf.lfHeight,    lf.lfWidth,         lf.lfEscapement,     lf.lfOrientation, lf.lfWeight,
                          lf.lfItalic,    lf.lfUnderline,     lf.lfStrikeOut,      lf.lfCharSet,     lf.lfOutPrecision,
                          lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
    EXPECT_EQ(std::vector<int>(std::begin(values), std::end(values)),
              (std::vector<int>{-12, 1, 2, 3, 700, 1, 0, 1, 4, 5, 6, 7, 0x31}));
    EXPECT_EQ(lf.lfFaceName, "Courier New");
    CFont point;
    point.CreatePointFont(100, "Arial");
    EXPECT_EQ(point.GetLogFont(&lf), 0);
}

TEST(MulDivTest, RoundsHalvesAwayFromZeroWithA64BitProduct) {
    // The rows cover the sign combinations, both sides of a half and the error results. For
    // 2000000000 * 2000000000 / 1000000000 the product still fits 64 bits, but the quotient
    // 4000000000 exceeds the largest int, hence -1.
    struct Case {
        int number, numerator, denominator, result;
    } cases[] = {
        {10, 3, 4, 8},           // 7.5 up
        {-10, 3, 4, -8},         // -7.5 down
        {10, -3, 4, -8},
        {-10, -3, -4, -8},
        {10, 3, -4, -8},
        {7, 1, 3, 2},            // 2.33
        {8, 1, 3, 3},            // 2.67
        {-8, 1, 3, -3},
        {1, 1, 2, 1},            // 0.5
        {-1, 1, 2, -1},
        {0, 5, 7, 0},
        {96, 2540, 960, 254},    // 253.99
        {2000000000, 2000000000, 1000000000, -1},  // outside int
        {2000000000, 3, 4, 1500000000},            // product beyond 32 bits
        {5, 7, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST_F(DCTest, ExtentsGiveTheMetricRatio) {
    CImageDC dc(100, 100, 96);
    EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
    EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
    dc.SetMapMode(MM_LOMETRIC);
    EXPECT_EQ(dc.GetWindowExt(), CSize(2540, 2540));
    // Ten inches are 2540 tenths of a millimetre and, at 96 dpi, 960 pixels; the minus sign turns
    // the y axis upwards.
    EXPECT_EQ(dc.GetViewportExt(), CSize(960, -960));
    EXPECT_FALSE(dc.IsPrinting());
    dc.SetPrinting(TRUE);
    EXPECT_TRUE(dc.IsPrinting());
}

TEST_F(DCTest, TextTurnsAboutItsTopLeftPoint) {
    // Black text on white at 2700 (downwards) and 3150 (down to the right): its ink lies below
    // and right of the point, none above it.
    for (int escapement : {0, 2700, 3150}) {
        CImageDC dc(200, 200, 96);
        CFont font;
        font.CreateFont(30, 0, escapement, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, nullptr);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        std::vector<DrawingLogEntry> log;
        // The log is a local of this loop pass, so it is disconnected right after the one call it
        // is to record.
        AfxSetDrawingLog(&log);
        dc.TextOut(100, 100, "WWWWWW");
        AfxSetDrawingLog(nullptr);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].fontEscapement, escapement);
        // The bounds start outside the picture on the opposite sides, so the first inked pixel
        // sets all four. If nothing is drawn, maxX stays -1 and the assertion after the scan stops
        // the test.
        int minX = 200, maxX = -1, minY = 200, maxY = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (dc.GetPixel(x, y) != RGB(255, 255, 255)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << escapement;
        EXPECT_GE(minY, 98) << escapement;
        if (escapement == 0) {
            EXPECT_GT(maxX - minX, maxY - minY);
        } else if (escapement == 2700) {
            EXPECT_GT(maxY - minY, maxX - minX);  // runs downwards
            EXPECT_LE(maxX, 101);                 // to the left of the point: the text's top faces right
        } else {
            // 3150 tenths of a degree are 315 degrees counter-clockwise, or 45 degrees downwards,
            // so the text must extend clearly both down and to the right.
            EXPECT_GT(maxY - 100, 40);
            EXPECT_GT(maxX - 100, 40);
        }
    }
}

}  // namespace
