// The link view: the monochrome export image, pictures from BMP images and "Display.hex", the
// capture paths against the fake instrument, painting (through the drawing log) and the print
// text path.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "plan/app_state.h"
#include "plan/orvane_doc.h"
#include "platform/base/byte_order.h"
#include "platform/ui/dib.h"
#include "platform/ui/frame.h"
#include "platform/ui/palette.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "views/link/link_view_test_support.h"
#include "views/link/mono_capture_test_support.h"
#include "views/link/orvane_view.h"

namespace {

// ---- Monochrome export image ------------------------------------------------------------------

struct MonoHeaderCase {
    const char* name;
    int modelCode;
    // The height that the image header must state. A row of 256 one-bit pixels takes 32 bytes, so
    // 256 rows give 8192 pixel bytes and 128 rows give 4096.
    uint32_t rows;
};

class MonoExportHeader : public LinkViewTest, public testing::WithParamInterface<MonoHeaderCase> {};

// Checks the finished image field by field in both forms. The buffer is filled with 0xAA first, so
// that a byte the builder leaves alone can be told from one it sets to 0.
TEST_P(MonoExportHeader, StatesTheRealSizes) {
    UseModel(GetParam().modelCode);
    ASSERT_NE(Open(), nullptr);
    const std::vector<BYTE> dump = MarkedDump();
    m_doc->m_screenBuffer.fill(0xAA);
    COrvaneView::BuildMonoExportImage(m_doc, dump);
    const BYTE* image = m_doc->m_screenBuffer.data();
    EXPECT_EQ(image[0], 'B');
    EXPECT_EQ(image[1], 'M');
    // The stated file size is 41078 in both forms, although headers, colours and 8192 pixel bytes
    // end at 62 + 8192 = 8254.
    EXPECT_EQ(Le32(image + 2), 41078u);
    EXPECT_EQ(Le32(image + 6), 0u);
    // The pixels start after 14 bytes of file header, 40 of info header and two colour entries of
    // 4 bytes: 14 + 40 + 8 = 62.
    EXPECT_EQ(Le32(image + 10), 62u);
    EXPECT_EQ(Le32(image + 14), 40u);
    EXPECT_EQ(Le32(image + 18), 256u);
    // The height is positive, so by the BMP rules the first stored row is the bottom one: pixel
    // byte 0 is the left end of the lowest row and byte 32 that of the row above it.
    EXPECT_EQ(Le32(image + 22), GetParam().rows);
    EXPECT_EQ(Le16(image + 26), 1u);
    EXPECT_EQ(Le16(image + 28), 1u);
    EXPECT_EQ(Le32(image + 30), 0u);
    EXPECT_EQ(Le32(image + 34), 32u * GetParam().rows);
    EXPECT_EQ(Le32(image + 38), 3790u);
    EXPECT_EQ(Le32(image + 42), 3780u);
    EXPECT_EQ(Le32(image + 46), 0u);
    EXPECT_EQ(Le32(image + 50), 0u);
    EXPECT_EQ(Le32(image + 54), 0x00000000u);  // black
    EXPECT_EQ(Le32(image + 58), 0x00FFFFFFu);  // white
    // D[0] = 0x7F inverted is 0x80: its high nibble's top bit becomes result bits 1 and 0 of E[0]
    // and E[1], which the transposition puts in the two top bits of P[0] and P[32].
    for (int k = 0; k < 8192; ++k) EXPECT_EQ(image[62 + k], k == 0 || k == 32 ? 0xC0 : 0x00) << "pixel byte " << k;
    // What follows the pixels keeps what it held.
    EXPECT_EQ(image[62 + 8192], 0xAA);
    EXPECT_EQ(image[41077], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Forms, MonoExportHeader,
                         testing::Values(MonoHeaderCase{"Model25FullScreen", 25, 256},
                                         MonoHeaderCase{"Model28ShortScreen", 28, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Captures with the fake instrument --------------------------------------------------------

TEST_F(LinkViewTest, MonochromeCaptureOnModel28IsWhiteOnlyWhereTheDumpSaysSo) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetPictureCount(), 1);
    EXPECT_TRUE(IsMarkedPage(Picture(0), 128));
    EXPECT_EQ(meter.CountCalls("SendHomeKey"), 1);
    EXPECT_TRUE(m_doc->IsOwnModified());
    // Bytes 22 to 25 hold the height, so the export image of this capture must have taken the
    // 128-row form as well as the page.
    EXPECT_EQ(Le32(m_doc->m_screenBuffer.data() + 22), 128u);
}

TEST_F(LinkViewTest, MonochromeCaptureOnModel25IsAFullScreen) {
    CFakeInstrument& meter = UseModel(25);
    meter.m_screenCapture = MarkedDump();
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetPictureCount(), 1);
    EXPECT_EQ(Picture(0)->GetBitmapDimension(), CSize(256, 256));
    // The marked bit of the dump covers 2 x 2 pixels at the bottom left: x 0 and 1 are white and x
    // 2 is black again. With 256 rows the bottom row is y 255.
    EXPECT_EQ(Picture(0)->GetPixel(0, 255), RGB(255, 255, 255));
    EXPECT_EQ(Picture(0)->GetPixel(2, 255), RGB(0, 0, 0));
    EXPECT_EQ(Le32(m_doc->m_screenBuffer.data() + 22), 256u);
}

// Captures the same dump twice into one document, the second time with the other layout. Both
// pages stay, so they can be compared with each other.
TEST_F(LinkViewTest, OtherLayoutTurnsThePictureButNotTheExportImage) {
    CFakeInstrument& meter = UseModel(7);
    meter.m_screenCapture = MarkedDump();
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    // Copied by value, because the second capture goes to the same document buffer and the
    // comparison needs the first content.
    const std::array<BYTE, COrvaneDoc::kScreenBufferSize> plain = m_doc->m_screenBuffer;
    const CSize plainSize = Picture(0)->GetBitmapDimension();
    const COLORREF plainCorner = Picture(0)->GetPixel(0, 255);

    meter.m_bAltScreenLayout = TRUE;
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetPictureCount(), 2);
    EXPECT_EQ(m_doc->m_screenBuffer, plain);
    // A quarter turn swaps width and height, so the size stays the same here because the picture
    // is square.
    EXPECT_EQ(Picture(1)->GetBitmapDimension(), plainSize);
    // A quarter turn counter-clockwise takes the bottom-left corner to the bottom-right.
    EXPECT_EQ(plainCorner, RGB(255, 255, 255));
    EXPECT_EQ(Picture(1)->GetPixel(0, 255), RGB(0, 0, 0));
    EXPECT_EQ(Picture(1)->GetPixel(255, 255), RGB(255, 255, 255));
}

// One dump offered by the fake instrument: its length in bytes, the answer of CaptureScreen and
// the pages expected afterwards. Each dump bit becomes 2 x 2 pixels, so 256 x 128 pixels need 128
// x 64 bits, or 1024 bytes, and 256 x 256 pixels need 2048.
struct DumpLengthCase {
    const char* name;
    int modelCode;
    size_t length;
    int answer;
    int pages;
};

class DumpLength : public LinkViewTest, public testing::WithParamInterface<DumpLengthCase> {};

// The length is measured against the model's own picture: 1024 bytes are enough for model 28 and
// too few for model 25. A refused dump must also leave the document unmodified.
TEST_P(DumpLength, AddsAPageOnlyForADumpThatFillsThePicture) {
    const DumpLengthCase& c = GetParam();
    CFakeInstrument& meter = UseModel(c.modelCode);
    meter.m_screenCapture = MarkedDump(c.length);
    meter.SetAnswer("CaptureScreen", c.answer);
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    EXPECT_EQ(m_doc->GetPageCount(), c.pages);
    EXPECT_EQ(m_doc->IsOwnModified(), c.pages != 0);
}

// The last two cases offer a full dump and differ in the answer alone. Both 0 and 2 are refused,
// so success is the answer 1 and not just any value other than 0.
INSTANTIATE_TEST_SUITE_P(Cases, DumpLength,
                         testing::Values(DumpLengthCase{"ShortScreenTakes1024", 28, 1024, 1, 1},
                                         DumpLengthCase{"ShortScreenRefuses1023", 28, 1023, 1, 0},
                                         DumpLengthCase{"FullScreenRefuses1024", 25, 1024, 1, 0},
                                         DumpLengthCase{"FullScreenTakes2048", 25, 2048, 1, 1},
                                         DumpLengthCase{"NoDumpAtAll", 25, 0, 1, 0},
                                         DumpLengthCase{"CaptureFailed", 28, 2048, 0, 0},
                                         DumpLengthCase{"CaptureAnsweredTwo", 28, 2048, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkViewTest, BitmapAnswerOnModel6BecomesThePageAndTheExportImage) {
    CFakeInstrument& meter = UseModel(6);
    meter.m_byHasScreenCapture = TRUE;
    std::vector<BYTE> answer = BmpFile(320, 240, 4, 0, 16, 0x11);
    // The 4-bit picture itself takes 14 + 40 + 16 * 4 + 160 * 240 = 38518 bytes. The filling with
    // 0x5A shows that the export buffer receives the whole answer, the 2560 bytes after the
    // picture included.
    answer.resize(41078, 0x5A);
    meter.m_screenCapture = answer;
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetPictureCount(), 1);
    EXPECT_EQ(Picture(0)->GetBitmapDimension(), CSize(320, 240));
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), m_doc->m_screenBuffer.begin()));
    EXPECT_EQ(meter.CountCalls("SendHomeKey"), 1);
}

// A bitmap answer that is no picture (its file header spoilt) is no capture.
TEST_F(LinkViewTest, ABitmapAnswerThatIsNoPictureIsNoCapture) {
    CFakeInstrument& meter = UseModel(6);
    meter.m_byHasScreenCapture = TRUE;
    std::vector<BYTE> answer = BmpFile(320, 240, 4, 0, 16, 0x11);
    // Spoils the first letter of the BM signature and leaves the rest valid, so the refusal rests
    // on the signature.
    answer[0] = 'X';
    meter.m_screenCapture = answer;
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(m_view->GetScreen());
    // The same view then gets a sound answer, which shows that a refused capture does not block
    // the next one.
    meter.m_screenCapture = BmpFile(320, 240, 4, 0, 16, 0x11);
    EXPECT_TRUE(m_view->GetScreen());
}

// 720 pixels of 3 bytes in 545 rows make 1177200 bytes, with 54 bytes of headers 1177254, far more
// than the 41078 of the other export images. This file goes to a document copy of its own, one
// byte longer for the 0xFF.
TEST_F(LinkViewTest, DisplayHexOnModel37IsReadAndCopiedWithAnEndByte) {
    CFakeInstrument& meter = UseModel(37);
    meter.m_byHasScreenCapture = TRUE;
    meter.m_displayHexFile = BmpFile(720, 545, 24, 0, 0, 0x40);
    meter.m_dwCaptureReported = static_cast<DWORD>(meter.m_displayHexFile.size());
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetPictureCount(), 1);
    EXPECT_EQ(Picture(0)->GetBitmapDimension(), CSize(720, 545));
    std::vector<BYTE> copy = meter.m_displayHexFile;
    copy.push_back(0xFF);
    EXPECT_EQ(m_doc->m_displayHexCopy, copy);
    EXPECT_EQ(meter.CountCalls("SendHomeKey"), 1);
}

// One reported size, set against a file of 64 x 32 pixels at 8 bits: 54 + 256 * 4 + 2048 = 3126
// bytes.
struct DisplayHexCase {
    const char* name;
    bool writeFile;
    long sizeChange;  // added to the reported size
    bool picture;
};

class DisplayHexSize : public LinkViewTest, public testing::WithParamInterface<DisplayHexCase> {};

// Unlike a monochrome dump that is too short, a failed file capture leaves its page in the
// document. The failure shows in the answer of GetScreen and in the page without a picture, not in
// the page count.
TEST_P(DisplayHexSize, PictureOnlyWhenTheReportedSizeFitsTheFile) {
    const DisplayHexCase& c = GetParam();
    CFakeInstrument& meter = UseModel(55);
    meter.m_byHasScreenCapture = TRUE;
    const std::vector<BYTE> file = BmpFile(64, 32, 8, 0, 256, 3);
    if (c.writeFile) meter.m_displayHexFile = file;
    meter.m_dwCaptureReported = static_cast<DWORD>(static_cast<long>(file.size()) + c.sizeChange);
    ASSERT_NE(Open(), nullptr);
    // Without a picture the capture is a failure, which its command says.
    EXPECT_EQ(m_view->GetScreen(), c.picture ? TRUE : FALSE);
    // The page comes in every case; without a usable file it has no picture.
    ASSERT_EQ(m_doc->GetPictureCount(), 1);
    EXPECT_EQ(m_doc->GetPicturePage(0)->IsCreated(), c.picture);
    m_view->UpdateWindow();  // painting a page without a picture reads nothing
}

// With 3126 bytes in the file the reports are 3126, 2102 without the colour table, 3127, 0, and
// 3126 again with no file to read. The report of 2102 must still give a picture, so the loader
// can't insist on equal sizes.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayHexSize,
                         testing::Values(DisplayHexCase{"Exact", true, 0, true},
                                         // as the meters report a palette picture
                                         DisplayHexCase{"PaletteLeftOut", true, -1024, true},
                                         DisplayHexCase{"OneBytePastTheFile", true, 1, false},
                                         DisplayHexCase{"SmallerThanTheFileHeader", true, -static_cast<long>(64 * 32 + 54 + 1024), false},
                                         DisplayHexCase{"NoFile", false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// UseModel is not called here, so GetScreen has no instrument to ask and must return without
// adding a page.
TEST_F(LinkViewTest, WithoutAnInstrumentNothingHappens) {
    ASSERT_NE(Open(), nullptr);
    m_view->GetScreen();
    EXPECT_EQ(m_doc->GetPageCount(), 0);
}

// ---- BmpBytesToBitmap -------------------------------------------------------------------------

TEST(BmpBytesToBitmap, EightBitsGiveA256EntryPaletteAndTwentyFourNone) {
    // The colours-used field is 0 here, which for an 8-bit BMP means the full table of 256
    // entries.
    const std::vector<BYTE> eight = BmpFile(16, 8, 8, 0, 256);
    CDibBitmap picture;
    CPalette palette;
    ASSERT_EQ(COrvaneView::BmpBytesToBitmap(eight.data(), eight.size(), &picture, &palette), 1);
    ASSERT_EQ(palette.GetEntryCount(), 256u);
    // 0x300 is the version number that Windows logical palettes carry.
    EXPECT_EQ(palette.GetVersion(), 0x300);
    // A BMP colour table stores blue, green, red, while a palette entry names red first. Three
    // different values make a swap visible.
    EXPECT_EQ(palette.Entries()[10].peRed, 5);
    EXPECT_EQ(palette.Entries()[10].peGreen, 245);
    EXPECT_EQ(palette.Entries()[10].peBlue, 10);

    const std::vector<BYTE> rgb = BmpFile(16, 8, 24);
    CDibBitmap truecolour;
    CPalette none;
    ASSERT_EQ(COrvaneView::BmpBytesToBitmap(rgb.data(), rgb.size(), &truecolour, &none), 1);
    // At 24 bits the pixels carry their colours themselves and there is no table, so the palette
    // passed in stays uncreated although the call succeeds.
    EXPECT_FALSE(none.IsCreated());
    EXPECT_EQ(truecolour.GetBitmapDimension(), CSize(16, 8));
}

struct BadImageCase {
    const char* name;
    std::vector<BYTE> image;
};

// Takes the image by value and returns the changed copy, so calls can be nested to patch two
// fields. It writes four bytes, so offset + 4 must not pass the end. Offsets 18 and 22 are the
// width and the height.
std::vector<BYTE> Patched(std::vector<BYTE> image, size_t offset, uint32_t value) {
    StoreLE32(&image[offset], value);
    return image;
}

class BmpBytesRefused : public testing::TestWithParam<BadImageCase> {};

// A refusal must leave both output objects uncreated, so a palette made before a later check fails
// would show up here.
TEST_P(BmpBytesRefused, GiveNoPicture) {
    const std::vector<BYTE>& image = GetParam().image;
    CDibBitmap picture;
    CPalette palette;
    EXPECT_EQ(COrvaneView::BmpBytesToBitmap(image.data(), image.size(), &picture, &palette), 0);
    EXPECT_FALSE(picture.IsCreated());
    EXPECT_FALSE(palette.IsCreated());
}

std::vector<BYTE> NoBm() {
    std::vector<BYTE> image = BmpFile(16, 8, 8, 0, 256);
    image[0] = 'X';
    return image;
}

// Keep must not exceed the image's size, since resize would then lengthen it with zeros instead.
std::vector<BYTE> Cut(std::vector<BYTE> image, size_t keep) {
    image.resize(keep);
    return image;
}

// The 16 x 8 picture at 24 bits has 48 * 8 = 384 pixel bytes; a height of 9 asks for 432, and the
// cut image keeps 100. Width and height of 0x40000000 multiply to 2 to the power of 60, which is 0
// in 32 bits, so a size check in 32-bit arithmetic would let them pass. A colour count of 1000
// exceeds the 256 that 8 bits can address. In the last case the size is 0 and data() may be null.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpBytesRefused,
    testing::Values(BadImageCase{"NoBM", NoBm()},
                    BadImageCase{"ColoursUsed1000", BmpFile(16, 8, 8, 1000, 256)},
                    BadImageCase{"PixelsPastTheEnd", Patched(BmpFile(16, 8, 24), 22, 9)},
                    BadImageCase{"OverflowingWidthTimesHeight", Patched(Patched(BmpFile(16, 8, 24), 18, 0x40000000), 22, 0x40000000)},
                    BadImageCase{"CutImage", Cut(BmpFile(16, 8, 24), 14 + 40 + 100)},
                    BadImageCase{"OnlyTheFileHeader", Cut(BmpFile(16, 8, 24), 14)},
                    BadImageCase{"Nothing", std::vector<BYTE>{}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Painting ---------------------------------------------------------------------------------

class LinkViewPainting : public LinkViewTest {
protected:
    // Paints at once, without waiting for a window message, and returns what was drawn in drawing
    // order. OnPrepareDC comes before OnDraw, as in a framework paint, because a scroll view sets
    // its mapping mode and scroll offset there.
    std::vector<DrawingLogEntry> Paint() {
        // The view paints as for its window, into a picture of the window's size.
        CRect client;
        m_view->GetClientRect(&client);
        CImageDC dc(client.Width(), client.Height());
        std::vector<DrawingLogEntry> log;
        std::vector<DrawingLogEntry>* previous = AfxSetDrawingLog(&log);
        m_view->OnPrepareDC(&dc);
        m_view->OnDraw(&dc);
        // The log is local to this function, so the earlier one must be back before it returns;
        // later drawing would otherwise write to an object that is gone.
        AfxSetDrawingLog(previous);
        return log;
    }
};

TEST_F(LinkViewPainting, EmptyDocumentAsksForThePrintKeyOnlyOnTheOlderModels) {
    UseModel(5);
    ASSERT_NE(Open(), nullptr);
    std::vector<DrawingLogEntry> log = Paint();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, DrawingLogEntry::kText);
    EXPECT_EQ(log[0].text, CString("Press the Print Key on your Analyzer... "));
    EXPECT_EQ(log[0].from.x, 10);
    // In MM_LOMETRIC y grows upwards in steps of 0.1 mm, so the top margin of 10 lies at -10.
    EXPECT_EQ(log[0].from.y, -10);
    EXPECT_EQ(log[0].fontPitchAndFamily, FF_MODERN);

    // The model code alone changes and the same view is painted again, so the prompt must be
    // decided at each paint and not kept from opening.
    m_state.m_nModelCode = 18;
    EXPECT_TRUE(Paint().empty());
}

TEST_F(LinkViewPainting, LinesThenAPictureThenTheDottedEnd) {
    CFakeInstrument& meter = UseModel(18);
    ASSERT_NE(Open(), nullptr);
    for (const char* text : {"one", "two", "three"}) {
        *m_doc->GetCurrentTextPage() = text;
        // Each call begins a further text page, so three words leave four pages, the last one
        // empty.
        m_doc->NewTextPage();
    }
    // The text page the last NewTextPage began stays empty: a capture takes the next place.
    meter.m_screenCapture = MarkedDump();
    m_view->GetScreen();
    ASSERT_EQ(m_doc->GetTextCount(), 4);
    ASSERT_EQ(m_doc->GetPictureCount(), 1);

    const std::vector<DrawingLogEntry> log = Paint();
    CImageDC measure(10, 10);
    CFont font;
    font.CreateFont(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FF_MODERN, nullptr);
    measure.SelectObject(&font);
    // The mapping mode is set before measuring, so that the extent comes in 0.1 mm, the unit of
    // the logged positions. The character size is measured because it depends on the font the
    // system supplies.
    measure.SetMapMode(MM_LOMETRIC);
    const CSize a = measure.GetTextExtent("A");
    const int ch = a.cy;
    // Four text lines, the picture and the end line. As an ASSERT it ends the test on any other
    // count, before the indexes below could pass the end of the log.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].text, CString("one"));
    EXPECT_EQ(log[0].from.y, -10);
    EXPECT_EQ(log[1].from.y, -10 - ch);
    EXPECT_EQ(log[2].from.y, -10 - 2 * ch);
    EXPECT_EQ(log[3].from.y, -10 - 3 * ch);  // the empty fourth line
    EXPECT_EQ(log[4].kind, DrawingLogEntry::kPicture);
    EXPECT_EQ(log[4].from.y, -10 - 4 * ch);
    EXPECT_EQ(log[4].to.x - log[4].from.x, 1024);
    // Down the page is negative in this mapping mode, hence the minus before the box height of
    // 512.
    EXPECT_EQ(log[4].to.y - log[4].from.y, -512);
    EXPECT_EQ(log[5].kind, DrawingLogEntry::kLine);
    // The end line lies 522 below the top of the picture: the box height of 512 and the picture
    // gap of 10.
    EXPECT_EQ(log[5].from.y, -10 - 4 * ch - 522);
    EXPECT_EQ(log[5].from.x, 10);
    // The right end is 80 character widths from x 0, not from the left margin of 10.
    EXPECT_EQ(log[5].to.x, 80 * a.cx);
    EXPECT_EQ(log[5].penStyle, PS_DOT);
    EXPECT_EQ(log[5].penWidth, 1);
    EXPECT_EQ(log[5].penColor, RGB(15, 15, 15));
    // The scroll size is positive although the positions run into the negative: four lines, the
    // box height and a margin of 20.
    EXPECT_EQ(m_view->GetTotalSize().cy, 4 * ch + 512 + 20);
    EXPECT_EQ(m_view->GetTotalSize().cx, 120 * a.cx + 20);
}

// ---- Command state of the view ----------------------------------------------------------------

struct ViewStateCase {
    const char* name;
    int connected;
    bool instrument;
    int documentModel;
    int printing;
    bool enabled;
};

class ViewGetScreenState : public LinkViewTest, public testing::WithParamInterface<ViewStateCase> {};

TEST_P(ViewGetScreenState, FollowsConnectionDocumentAndPrinting) {
    const ViewStateCase& c = GetParam();
    if (c.instrument) UseModel(c.documentModel);
    // Set for the case without an instrument too, so that NoInstrument is disabled for the missing
    // instrument and not for an unset model code.
    m_state.m_nModelCode = c.documentModel;
    ASSERT_NE(Open(), nullptr);
    // Set after UseModel and Open, so that the update sees the values of the case.
    m_state.m_bConnected = c.connected;
    m_state.m_bPrintingReception = c.printing;
    CCmdUI ui;
    ui.m_nID = ID_LINK_GET_SCREEN;
    // FALSE keeps a command without a handler from being disabled for that reason, so a disabled
    // result must come from the view's own update handler.
    ui.DoUpdate(m_view, FALSE);
    EXPECT_EQ(ui.m_bEnabled != 0, c.enabled);
}

// Each disabled case differs from Connected in one condition, so a failure points at the check
// concerned.
INSTANTIATE_TEST_SUITE_P(Cases, ViewGetScreenState,
                         testing::Values(ViewStateCase{"Connected", 1, true, 28, 0, true},
                                         ViewStateCase{"NotConnected", 0, true, 28, 0, false},
                                         ViewStateCase{"NoInstrument", 1, false, 28, 0, false},
                                         ViewStateCase{"DocumentOfModel4", 1, true, 4, 0, false},
                                         ViewStateCase{"Model13StillEnabled", 1, true, 13, 0, true},
                                         ViewStateCase{"WhilePrinting", 1, true, 28, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenAnswer, FollowsTheModelLists) {
    EXPECT_EQ(ScreenAnswerOf(28, FALSE), ScreenAnswer::monochrome);
    EXPECT_EQ(ScreenAnswerOf(6, TRUE), ScreenAnswer::bitmapImage);
    EXPECT_EQ(ScreenAnswerOf(29, TRUE), ScreenAnswer::bitmapImage);
    EXPECT_EQ(ScreenAnswerOf(37, TRUE), ScreenAnswer::displayHex);
    EXPECT_EQ(ScreenAnswerOf(1001, TRUE), ScreenAnswer::displayHex);
    EXPECT_EQ(PictureBoxOf(37), CSize(2160, 1728));
    EXPECT_EQ(PictureBoxOf(96), CSize(2400, 1440));
    EXPECT_EQ(PictureBoxOf(105), CSize(1440, 816));
    EXPECT_EQ(PictureBoxOf(101), CSize(960, 720));
    EXPECT_EQ(PictureBoxOf(48), CSize(640, 480));
    EXPECT_EQ(PictureBoxOf(1000), CSize(1024, 512));
    // The box need not have the shape of the captured picture: the 256 x 256 pixels of model 25
    // are stretched to 128 x 102.4 mm.
    EXPECT_EQ(PictureBoxOf(25), CSize(1280, 1024));
    EXPECT_EQ(PictureBoxOf(0), CSize(1280, 1024));
}

}  // namespace

namespace {

// A picture of the view for a person to look at: two received lines and a model-37 capture.
TEST_F(LinkViewTest, PictureOfTwoLinesAndAModel37Capture) {
    CFakeInstrument& meter = UseModel(37);
    meter.m_byHasScreenCapture = TRUE;
    std::vector<BYTE> file = BmpFile(720, 545, 24, 0, 0, 0x00);
    // Makes light and dark vertical bands. A row is 2160 bytes without padding, so the pattern
    // repeats in each row. Byte 54 counts as pixel 18, so columns 0 to 341 are light, 342 to 701
    // dark and the last 18 light again.
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<BYTE>((i / 3) % 720 < 360 ? 0xC0 : 0x30);
    meter.m_displayHexFile = file;
    meter.m_dwCaptureReported = static_cast<DWORD>(file.size());
    ASSERT_NE(Open(), nullptr);
    m_frame->MoveWindow(0, 0, 900, 700);
    *m_doc->GetCurrentTextPage() = "CH 21  474.00 MHz  62.5 dBuV";
    *m_doc->NewTextPage() = "CH 22  482.00 MHz  60.1 dBuV";
    m_view->GetScreen();
    // Lets pending repaints happen before the window is saved, or the picture could lack the
    // capture. The check after it covers the returned path alone.
    AfxProcessEvents();
    EXPECT_FALSE(AfxSaveWindowPicture(m_view, "kavlo_link_view.png").IsEmpty());
}

}  // namespace
