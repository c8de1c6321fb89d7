// Text metrics in tenths of a millimetre, and the program's printer pointed at a PDF file.
#include "platform/ui/print_support.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <algorithm>

#include "platform/base/messagebox.h"
#include "platform/ui/dc.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/qt_bridge.h"
#include "testing/gui_test_support.h"

namespace {

class PrintSupportTest : public GuiTest {
protected:
    void TearDown() override {
        // The program's printer outlives each test, so PDF output left on would carry over into
        // the next one; a null path clears the file name and selects the native format again.
        AfxSetPrinterToPdf(nullptr, FALSE);
        GuiTest::TearDown();
    }
};

TEST_F(PrintSupportTest, TextMetricsFollowTheMappingMode) {
    CImageDC dc(400, 400, 254);  // 10 pixels a millimetre
    CFont font;
    // A negative height asks for character height without internal leading. 28 is what
    // LometricFontHeight gives for 8 points: 8 / 72 * 25.4 * 10 = 28.2, cut to 28.
    font.CreateFont(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0x10, "Courier New");
    dc.SelectObject(&font);
    TEXTMETRIC pixels;
    ASSERT_TRUE(dc.GetTextMetrics(&pixels));
    dc.SetMapMode(MM_LOMETRIC);
    TEXTMETRIC lometric;
    ASSERT_TRUE(dc.GetTextMetrics(&lometric));
    // 28 tenths of a millimetre of character height, plus the font's internal leading.
    EXPECT_GE(lometric.tmHeight, 28);
    EXPECT_LE(lometric.tmHeight, 40);
    EXPECT_NEAR(lometric.tmAscent + lometric.tmDescent, lometric.tmHeight, 1);
    EXPECT_GE(lometric.tmExternalLeading, 0);
    EXPECT_NEAR(pixels.tmHeight, lometric.tmHeight, 1);  // one pixel is a tenth of a millimetre here
    EXPECT_EQ(lometric.tmAveCharWidth, lometric.tmMaxCharWidth);  // fixed pitch
}

TEST_F(PrintSupportTest, PdfPrinterIsA4InEitherOrientation) {
    for (BOOL landscape : {FALSE, TRUE}) {
        AfxSetPrinterToPdf(File("out.pdf").c_str(), landscape);
        CDC dc;
        AfxBindPrinterDC(&dc, AfxGetPrinter());
        // Both sizes are in millimetres. A4 is 210 by 297, and the lower bounds leave up to 30 and
        // 37 for unprintable margins.
        const int width = dc.GetDeviceCaps(HORZSIZE), height = dc.GetDeviceCaps(VERTSIZE);
        EXPECT_EQ(width < height, !landscape);
        EXPECT_LE(std::max(width, height), 297);
        EXPECT_GE(std::max(width, height), 260);
        EXPECT_LE(std::min(width, height), 210);
        EXPECT_GE(std::min(width, height), 180);
        EXPECT_EQ(AfxGetPrinter()->outputFormat(), QPrinter::PdfFormat);
    }
}

TEST_F(PrintSupportTest, PrintDialogHookAnswersInPlaceOfTheUser) {
    int asked = 0;
    AfxSetPrintDialogHook([&](CPrintInfo& info) {
        ++asked;
        return info.GetMaxPage() == 3 ? IDOK : IDCANCEL;
    });
    CPrintInfo info;
    info.SetMaxPage(3);
    // The hook answers before the view is used, so a null view will do here.
    EXPECT_TRUE(AfxRunPrintDialog(nullptr, &info));
    info.SetMaxPage(4);
    EXPECT_FALSE(AfxRunPrintDialog(nullptr, &info));
    EXPECT_EQ(asked, 2);
    // The hook is kept in a static and captures a local by reference, so it must be removed before
    // this test returns.
    AfxSetPrintDialogHook(nullptr);
}

}  // namespace
