/*
 * Shows a link document in a scrolling window and fills it from a connected meter. GetScreen asks
 * the instrument for its screen and turns the answer into a picture page. OnGetInstrumentPrinting
 * makes this window the serial port's receiver, after which OnReceivePrintText splits the incoming
 * bytes into text pages. OnDraw paints both kinds in document order. What differs between meters
 * is looked up by model code in range tables. The document's m_screenBuffer is shared between
 * captures: a monochrome one leaves a BMP file in it, a bitmap one its raw bytes.
 */
#include "views/link/orvane_view.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/orvane_doc.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/run_work_folder.h"
#include "platform/base/string_table.h"
#include "platform/io/serial_port.h"
#include "platform/ui/dib.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/palette.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"

namespace {

constexpr UINT IDS_PRESS_PRINT_KEY = 21266;
constexpr UINT ID_LOAD_KOJ_PLANS = 32909;

struct CodeRange {
    int first;
    int last;
};

// The ranges are searched one by one, so their order does not matter. Code 0, which
// CurrentModelCode gives without application state, lies in none of the tables.
template <size_t N>
BOOL InRanges(const CodeRange (&ranges)[N], int code) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [code](const CodeRange& range) { return code >= range.first && code <= range.last; });
}

const CodeRange kDisplayHexModels[] = {
    {37, 37}, {42, 44}, {48, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105}, {1001, 1001},
};

// The gaps count: 25 and 29 fall between the ranges and keep the full 256 rows, as do 1 to 17.
const CodeRange kShortScreenModels[] = {{18, 24}, {26, 28}, {30, 105}, {1000, 1001}};

const CodeRange kPrintKeyPromptModels[] = {{1, 17}};

const CodeRange kPrintRtsModels[] = {{11, 13}, {25, 25}, {39, 39}, {46, 46}, {48, 48}};

// The picture boxes by model code, in 0.1 mm; a code in no row takes kOtherBox.
const struct PictureBoxRow {
    std::initializer_list<CodeRange> models;
    CSize box;
} kPictureBoxes[] = {
    {.models = {{37, 37}, {42, 44}, {49, 49}, {62, 62}, {1001, 1001}}, .box = CSize(2160, 1728)},
    {.models = {{55, 55}, {58, 59}, {65, 65}, {67, 70}, {72, 72}, {78, 81}, {83, 99}, {102, 104}},
     .box = CSize(2400, 1440)},
    {.models = {{63, 64}, {71, 71}, {75, 75}, {100, 100}, {105, 105}}, .box = CSize(1440, 816)},
    {.models = {{73, 73}, {101, 101}}, .box = CSize(960, 720)},
    {.models = {{48, 48}}, .box = CSize(640, 480)},
    {.models = {{18, 24}, {26, 28}, {30, 36}, {38, 41}, {45, 47}, {50, 54}, {56, 57}, {60, 61}, {66, 66}, {74, 74},
                {76, 77}, {82, 82}, {1000, 1000}},
     .box = CSize(1024, 512)},
};
const CSize kOtherBox(1280, 1024);

// The monochrome picture: 256 pixels wide, 256 or 128 rows of 32 bytes.
constexpr int kMonoWidth = 256;
constexpr int kMonoRows = 256;
constexpr int kMonoShortRows = 128;
constexpr int kMonoRowBytes = 32;
// 16 blocks of 128 bytes are 2048 bytes of dump, one bit a dot, for 128 x 128 dots; doubled both
// ways they fill the 256 x 256 picture.
constexpr int kDumpBlocks = 16;
constexpr int kDumpBlockBytes = 128;

// The monochrome export image's header.
constexpr uint32_t kMonoBitsOffset = 62;
constexpr int32_t kMonoPelsX = 3790;
constexpr int32_t kMonoPelsY = 3780;

CAppState* State() { return GetAppState(); }

int CurrentModelCode() {
    const CAppState* app = State();
    return app ? app->m_nModelCode : 0;
}

CSerialPortEx* Port() {
    CAppState* app = State();
    return app ? app->m_pSerialPort : nullptr;
}

// One nibble of a dump byte as a result byte: each of its bits, lowest first, twice from the top.
BYTE ExpandNibble(BYTE nibble) {
    // Bit 0 lands in 0xC0, bit 1 in 0x30, bit 2 in 0x0C and bit 3 in 0x03. Nibble 5 has bits 0 and
    // 2, so it gives 0xC0 | 0x0C = 0xCC.
    BYTE result = 0;
    for (int bit = 0; bit < 4; ++bit)
        if ((nibble >> bit) & 1) result |= static_cast<BYTE>(0xC0 >> (2 * bit));
    return result;
}

void RemoveLoadKojPlansFrom(CMenu* menuBar) {
    if (!menuBar) return;
    for (int position : {2, 3})
        if (CMenu* popup = menuBar->GetSubMenu(position)) popup->RemoveMenu(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND);
}

// The whole file, read from its start.
std::vector<BYTE> ReadWholeFile(std::FILE* file) {
    std::vector<BYTE> bytes;
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return bytes;
    BYTE chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

}  // namespace

ScreenAnswer ScreenAnswerOf(int modelCode, BOOL hasScreenCapture) {
    // The model table counts only once the instrument has a screen capture: code 42 then gives
    // displayHex and code 50 bitmapImage, but without one both are monochrome.
    if (!hasScreenCapture) return ScreenAnswer::monochrome;
    return IsDisplayHexModel(modelCode) ? ScreenAnswer::displayHex : ScreenAnswer::bitmapImage;
}

BOOL IsDisplayHexModel(int modelCode) { return InRanges(kDisplayHexModels, modelCode); }
BOOL IsShortScreenModel(int modelCode) { return InRanges(kShortScreenModels, modelCode); }
BOOL ShowsPrintKeyPrompt(int modelCode) { return InRanges(kPrintKeyPromptModels, modelCode); }
BOOL RaisesRtsForPrinting(int modelCode) { return InRanges(kPrintRtsModels, modelCode); }

// Code 28 finds the range 26 to 28 in the last row and gets 1024 x 512, a box of 102.4 x 51.2 mm.
// OnDraw scales a picture to this box, whatever its pixel size.
CSize PictureBoxOf(int modelCode) {
    for (const PictureBoxRow& row : kPictureBoxes)
        for (const CodeRange& range : row.models)
            if (modelCode >= range.first && modelCode <= range.last) return row.box;
    return kOtherBox;
}

IMPLEMENT_DYNCREATE(COrvaneView, CScrollView)

BEGIN_MESSAGE_MAP(COrvaneView, CScrollView)
    ON_COMMAND(ID_GET_INSTRUMENT_PRINTING, &COrvaneView::OnGetInstrumentPrinting)
    ON_UPDATE_COMMAND_UI(ID_LINK_GET_SCREEN, &COrvaneView::OnUpdateGetScreen)
    ON_COMMAND(ID_FILE_OPEN, &COrvaneView::OnFileOpen)
    ON_COMMAND(ID_LINK_UPGRADE_FIRMWARE, &COrvaneView::OnUpgradeFirmware)
    ON_UPDATE_COMMAND_UI(ID_LINK_UPGRADE_FIRMWARE, &COrvaneView::OnUpdateUpgradeFirmware)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &COrvaneView::OnFilePrintPreview)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &COrvaneView::OnUpdateFilePrintPreview)
    ON_COMMAND(ID_LINK_EXPORT, &COrvaneView::OnExport)
    ON_UPDATE_COMMAND_UI(ID_LINK_EXPORT, &COrvaneView::OnUpdateExport)
    ON_COMMAND(ID_FILE_SAVE, &COrvaneView::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &COrvaneView::OnFileSaveAs)
    ON_COMMAND(ID_EDIT_UNDO, &COrvaneView::OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &COrvaneView::OnUpdateEditUndo)
    ON_COMMAND(ID_LINK_DELETE, &COrvaneView::OnDeleteAll)
    ON_UPDATE_COMMAND_UI(ID_LINK_DELETE, &COrvaneView::OnUpdateDeleteAll)
    ON_UPDATE_COMMAND_UI(ID_LINK_ADD, &COrvaneView::OnUpdateAlwaysDisabled)
    ON_UPDATE_COMMAND_UI(ID_LINK_MODIFY, &COrvaneView::OnUpdateAlwaysDisabled)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &COrvaneView::OnUpdateAlwaysDisabled)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &COrvaneView::OnUpdateAlwaysDisabled)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &COrvaneView::OnUpdateAlwaysDisabled)
END_MESSAGE_MAP()

COrvaneView::COrvaneView() = default;

COrvaneView::~COrvaneView() {
    OnEndPrinting(nullptr, nullptr);
    // A view that goes while it receives print text stops being the port's receiver, so that no
    // chunk is posted for it any more, and the reception it stood for has ended.
    CSerialPortEx* port = Port();
    // Another view may have become the receiver since. The port's handle then differs from
    // m_hReceiving, and the port and the flag are left to that view.
    if (m_hReceiving == 0 || !port || port->GetReceiverWindow() != m_hReceiving) return;
    port->SetReceiverWindow(0);
    if (CAppState* app = State()) app->m_bPrintingReception = 0;
}

COrvaneDoc* COrvaneView::GetDocument() const { return dynamic_cast<COrvaneDoc*>(m_pDocument); }

void COrvaneView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    // A first scroll range until OnDraw works out the real one. MM_LOMETRIC counts in 0.1 mm with
    // y growing upwards, so positions down the page are negative.
    SetScrollSizes(MM_LOMETRIC, CSize(kInitialScrollSize, kInitialScrollSize));
}

void COrvaneView::OnDraw(CDC* dc) {
    COrvaneDoc* doc = GetDocument();
    if (!dc || !doc) return;
    CFont font;
    font.CreateFont(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FF_MODERN, nullptr);
    // The font is local, so both ways out below select the previous one again before it is
    // destroyed.
    CFont* previousFont = dc->SelectObject(&font);

    const int pageCount = doc->GetPageCount();
    if (pageCount == 0) {
        CString prompt;
        if (ShowsPrintKeyPrompt(CurrentModelCode()) && prompt.LoadString(IDS_PRESS_PRINT_KEY))
            dc->TextOut(kTextLeft, -kTopMargin, prompt);
        dc->SelectObject(previousFont);
        return;
    }

    const CSize character = dc->GetTextExtent("A");
    const int cw = character.cx;
    const int ch = character.cy;
    const CSize box = PictureBoxOf(CurrentModelCode());
    CRect client;
    GetClientRect(&client);
    // The client width in pixels is compared with the box in 0.1 mm, as the program always did.
    const int x0 = client.Width() > box.cx ? (client.left + client.right) / 2 - box.cx / 2 : 0;
    SetScrollSizes(MM_LOMETRIC, CSize(kScrollCharacters * cw + kScrollMargin,
                                      doc->GetTextCount() * ch + doc->GetPictureCount() * box.cy + kScrollMargin));

    int y = -kTopMargin;
    // Text and pictures share one numbering, so the index walks them in document order.
    for (int index = 0; index < pageCount; ++index) {
        const WORD page = static_cast<WORD>(index);
        switch (doc->GetPageKind(page)) {
        case 1:
            if (const CString* text = doc->GetTextPage(page)) dc->TextOut(kTextLeft, y, *text);
            y -= ch;
            break;
        case 2: {
            // A picture whose capture could not be decoded keeps its box and shows nothing.
            CBitmap* picture = doc->GetPicturePage(page);
            if (picture && picture->IsCreated()) {
                CDC memory;
                memory.CreateCompatibleDC(dc);
                CBitmap* previous = memory.SelectObject(picture);
                const CSize size = picture->GetBitmapDimension();
                // The height is negative because y grows upwards; the picture then hangs down from
                // y. The source size comes from the bitmap's stored dimension, so the whole
                // picture is stretched or shrunk to fill the box.
                dc->StretchBlt(x0, y, box.cx, -box.cy, &memory, 0, 0, size.cx, size.cy);
                memory.SelectObject(previous);
            }
            y -= box.cy + kPictureGap;
            break;
        }
        default: break;
        }
    }

    // A dotted line marks the end below the last page. The local pen, like the font, is selected
    // out before it is destroyed.
    CPen pen(PS_DOT, 1, kEndLineColour);
    CPen* previousPen = dc->SelectObject(&pen);
    dc->MoveTo(kTextLeft, y);
    dc->LineTo(kLineCharacters * cw, y);
    dc->SelectObject(previousPen);
    dc->SelectObject(previousFont);
}

// ---- Screen capture -------------------------------------------------------------------------------

BOOL COrvaneView::GetScreen() {
    CAppState* app = State();
    CInstrument* instrument = app ? app->m_pInstrument : nullptr;
    COrvaneDoc* doc = GetDocument();
    if (!instrument || !doc) return FALSE;
    // Becomes TRUE once the picture has been filled. A FALSE answer can still leave a new page
    // behind, which OnDraw shows as a gap of the box's height.
    BOOL captured = FALSE;

    // A second frame for the document, maximised and gone again at once, leaves the client
    // maximised so that the view's own frame shows maximised.
    CMDIFrameWnd* mainFrame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (CDocTemplate* tmpl = doc->GetDocTemplate()) {
        if (CFrameWnd* extra = tmpl->CreateNewFrame(doc, nullptr)) {
            if (mainFrame) mainFrame->MDIMaximize(extra);
            if (mainFrame)
                mainFrame->MDIDestroy(extra);
            else
                extra->DestroyWindow();
        }
    }
    if (CWnd* main = AfxGetMainWnd()) RemoveLoadKojPlansFrom(main->GetMenu());

    if (instrument->CaptureScreen() == 1) {
        const int modelCode = app->m_nModelCode;
        switch (ScreenAnswerOf(modelCode, instrument->HasScreenCapture())) {
        case ScreenAnswer::monochrome: {
            instrument->SendHomeKey();
            // Only what the capture filled is read; a short dump is completed with zeros, one
            // shorter than the picture needs gives no page.
            const int filled = instrument->m_pScreenData ? std::clamp(instrument->m_nScreenDataLength, 0,
                                                                      COrvaneDoc::kDisplayDumpSize)
                                                         : 0;
            const bool shortScreen = IsShortScreenModel(modelCode);
            const int needed = shortScreen ? COrvaneDoc::kDisplayDumpSize / 2 : COrvaneDoc::kDisplayDumpSize;
            // This leaves the switch before a page is made, so the document is not marked as
            // modified and captured stays FALSE.
            if (filled < needed) break;
            std::vector<BYTE> dump(COrvaneDoc::kDisplayDumpSize, 0);
            std::copy_n(instrument->m_pScreenData, filled, dump.begin());
            const std::vector<BYTE> image = doc->ConvertDisplayDump(dump.data());
            BuildMonoExportImage(doc, dump);
            auto* picture = dynamic_cast<CDibBitmap*>(doc->NewPicturePage());
            // The size is checked because CreateBitmap is handed a bare pointer. With 128 rows it
            // starts 128 * 32 = 4096 bytes in, taking the second half of the image.
            if (picture && image.size() == static_cast<size_t>(COrvaneDoc::kDisplayImageSize)) {
                const int rows = shortScreen ? kMonoShortRows : kMonoRows;
                picture->CreateBitmap(kMonoWidth, rows, 1, 1, image.data() + (kMonoRows - rows) * kMonoRowBytes);
                captured = TRUE;
            }
            doc->SetModifiedFlag();
            break;
        }
        case ScreenAnswer::displayHex: {
            instrument->SendHomeKey();
            const CString path = RunWorkFilePath(CInstrument::kDisplayDumpFile);
            std::FILE* file = path.IsEmpty() ? nullptr : AfxOpenForReading(path);
            CBitmap* picture = doc->NewPicturePage();
            CPalette palette;
            // The capture reports the file's size; the picture is what follows its file header.
            const DWORD size = instrument->m_dwCaptureSize;
            // The size test comes before the subtraction because DWORD is unsigned: a size of 10
            // less the file header would wrap to a huge number.
            if (file) {
                // A file the picture cannot be made from is no capture.
                if (size >= kBitmapFileHeaderSize)
                    captured = LoadDisplayHex(file, size - kBitmapFileHeaderSize, picture, &palette) == 1 ? TRUE : FALSE;
                std::fclose(file);
            }
            // Read into the document, the work file has served.
            RemoveRunWorkFile(CInstrument::kDisplayDumpFile);
            doc->SetModifiedFlag();
            break;
        }
        case ScreenAnswer::bitmapImage: {
            instrument->SendHomeKey();
            // A null pointer or a negative length counts as 0, and a capture longer than the
            // document's buffer is cut to fit it.
            const size_t size = instrument->m_pScreenData
                                    ? std::min<size_t>(static_cast<size_t>(std::max(0, instrument->m_nScreenDataLength)),
                                                       doc->m_screenBuffer.size())
                                    : 0;
            if (size) std::copy_n(instrument->m_pScreenData, size, doc->m_screenBuffer.begin());
            CBitmap* picture = doc->NewPicturePage();
            CPalette palette;
            captured = size != 0 && BmpBytesToBitmap(doc->m_screenBuffer.data(), size, picture, &palette) == 1 ? TRUE : FALSE;
            doc->SetModifiedFlag();
            break;
        }
        }
    }
    UpdateWindow();
    Invalidate(TRUE);
    return captured;
}

// Makes a 1-bit BMP file from a dump in the document's m_screenBuffer: it doubles the dots,
// regroups columns into rows and then writes the headers. The buffer must hold 62 bytes and kImage
// more. A null document or a short dump leaves the buffer as it was.
void COrvaneView::BuildMonoExportImage(COrvaneDoc* doc, std::span<const BYTE> dump) {
    if (!doc || dump.size() < static_cast<size_t>(COrvaneDoc::kDisplayDumpSize)) return;
    constexpr int kImage = COrvaneDoc::kDisplayImageSize;
    std::vector<BYTE> expanded(kImage);
    for (int block = 0; block < kDumpBlocks; ++block)
        for (int m = 0; m < kDumpBlockBytes; ++m) {
            // A set bit is to come out as colour 0, black, so the byte is inverted first. 0xF0
            // becomes 0x0F: its high nibble expands to 0x00, black, and its low one to 0xFF,
            // white.
            const BYTE source = static_cast<BYTE>(~dump[static_cast<size_t>(block * kDumpBlockBytes + m)]);
            const BYTE high = ExpandNibble(static_cast<BYTE>(source >> 4));
            const BYTE low = ExpandNibble(static_cast<BYTE>(source & 0x0F));
            BYTE* out = &expanded[static_cast<size_t>(512 * block)];
            // Each source byte fills two neighbouring columns, the high nibble in the block's
            // first 256 bytes and the low one in the next 256. For m = 3 these are out[6], out[7]
            // and out[262], out[263].
            out[2 * m] = out[2 * m + 1] = high;
            out[256 + 2 * m] = out[257 + 2 * m] = low;
        }

    BYTE* image = doc->m_screenBuffer.data();
    BYTE* pixels = image + kMonoBitsOffset;
    for (int k = 0; k < kImage; ++k) {
        // An expanded byte is eight dots of one column, while a BMP byte is eight pixels of one
        // row. Byte k = 300 has group 1, column 12 and bit 1, so it gathers bit 1 of expanded[352]
        // to expanded[359], the first becoming the leftmost pixel, 0x80.
        const int group = k / 256;
        const int column = k % 32;
        const int bit = (k / 32) % 8;
        BYTE value = 0;
        for (int c = 0; c < 8; ++c)
            if ((expanded[static_cast<size_t>(256 * group + 8 * column + c)] >> bit) & 1) value |= static_cast<BYTE>(0x80 >> c);
        pixels[k] = value;
    }

    // For a short screen the header covers the first 128 rows of pixels, which come from the first
    // eight blocks, the half that GetScreen requires.
    const int rows = IsShortScreenModel(CurrentModelCode()) ? kMonoShortRows : kMonoRows;
    image[0] = 'B';
    image[1] = 'M';
    StoreLE32(image + 2, static_cast<uint32_t>(COrvaneDoc::kScreenBufferSize));
    StoreLE32(image + 6, 0);
    // 14 bytes of file header, 40 of info header and two colours of 4 bytes make the 62.
    StoreLE32(image + 10, kMonoBitsOffset);
    BitmapInfoHeader header;
    header.biWidth = kMonoWidth;
    header.biHeight = rows;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<uint32_t>(kMonoRowBytes * rows);
    header.biXPelsPerMeter = kMonoPelsX;
    header.biYPelsPerMeter = kMonoPelsY;
    WriteBitmapInfoHeader(header, image + kBitmapFileHeaderSize);
    // Stored as blue, green, red and a spare byte: colour 0 is black, colour 1 is white.
    const BYTE colours[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    std::copy(std::begin(colours), std::end(colours), image + kBitmapFileHeaderSize + kBitmapInfoHeaderSize);
}

int COrvaneView::LoadDisplayHex(std::FILE* file, DWORD dibSize, CBitmap* bitmap, CPalette* palette) {
    COrvaneDoc* doc = GetDocument();
    if (!file || !doc) return 0;
    std::vector<BYTE> bytes = ReadWholeFile(file);
    // The copy is replaced before any check, so it holds the last file read even if no picture
    // comes of it, and it is one 0xFF longer than the file.
    doc->m_displayHexCopy = bytes;
    doc->m_displayHexCopy.push_back(0xFF);
    // The size the capture reported must lie inside the file. The meters' own figure may leave out
    // the 1024-byte palette of a palette picture, so the picture is made from what the file holds
    // after its header, every field checked against those bytes.
    if (bytes.size() < kBitmapFileHeaderSize || dibSize > bytes.size() - kBitmapFileHeaderSize) return 0;
    return BmpBytesToBitmap(bytes.data(), bytes.size(), bitmap, palette);
}

int COrvaneView::BmpBytesToBitmap(const BYTE* image, size_t size, CBitmap* bitmap, CPalette* palette) {
    auto* picture = dynamic_cast<CDibBitmap*>(bitmap);
    // A CBitmap that is not a CDibBitmap is turned down like missing data or a wrong signature.
    // The size test also keeps the subtraction below from wrapping.
    if (!image || !picture || size < kBitmapFileHeaderSize || image[0] != 'B' || image[1] != 'M') return 0;
    const BYTE* dib = image + kBitmapFileHeaderSize;
    const size_t dibSize = size - kBitmapFileHeaderSize;
    // Every header field is checked against the bytes at hand before anything is read.
    PackedDibLayout layout;
    if (!CheckPackedDib(dib, dibSize, layout)) return 0;
    const BitmapInfoHeader& header = layout.header;
    // A count of 0 means the full table for the bit depth: 8 bits give 256. The cap of 32 keeps
    // the 64-bit shift defined whatever depth the header states.
    const uint64_t colours = header.biClrUsed != 0 ? header.biClrUsed : (uint64_t{1} << std::min<uint16_t>(header.biBitCount, 32));
    if (palette && colours <= 256 && header.biBitCount <= 8) {
        LOGPALETTE logPalette;
        logPalette.palVersion = 0x300;
        for (uint64_t i = 0; i < colours; ++i) {
            const BYTE* entry = dib + kBitmapInfoHeaderSize + i * kRgbQuadSize;
            // Entries past a short stored table are black, as the picture shows them.
            const bool stored = i < layout.colours;
            logPalette.palPalEntry.push_back(
                {.peRed = stored ? entry[2] : BYTE{0}, .peGreen = stored ? entry[1] : BYTE{0}, .peBlue = stored ? entry[0] : BYTE{0}, .peFlags = 0});
        }
        palette->CreatePalette(&logPalette);
    }
    return picture->CreateFromPackedDib(dib, dibSize) ? 1 : 0;
}

// ---- Print text -----------------------------------------------------------------------------------

void COrvaneView::OnGetInstrumentPrinting() {
    CAppState* app = State();
    CSerialPortEx* port = Port();
    if (!app || !port) return;
    // Kept so that the destructor can tell whether the port still serves this window.
    m_hReceiving = GetSafeHwnd();
    port->SetReceiverWindow(m_hReceiving);
    port->ChangeBaudRate(kPrintBaudRate);
    if (RaisesRtsForPrinting(app->m_nModelCode)) port->SetRts(TRUE);
    // Reception resumes after the window, the speed and the RTS line are set, so that the first
    // bytes meet a prepared port.
    port->ResumeRx();
    app->m_bPrintingReception = 1;
}

BOOL COrvaneView::PreTranslateMessage(UINT message) {
    CSerialPortEx* port = Port();
    // The port is asked for its message number at run time, so this message is matched here and
    // not by an entry in the message map.
    if (!port || message != port->GetRxMessageId()) return FALSE;
    OnReceivePrintText();
    return TRUE;
}

void COrvaneView::OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PreTranslateMessage(message)) CScrollView::OnPostedMessage(message, wParam, lParam);
}

void COrvaneView::OnReceivePrintText() {
    CSerialPortEx* port = Port();
    COrvaneDoc* doc = GetDocument();
    if (!port || !doc) return;
    // One message empties the whole queue, so a message posted for a chunk already taken finds
    // nothing and adds nothing.
    while (std::unique_ptr<CByteArray> chunk = port->PopReceived()) {
        doc->SetModifiedFlag();
        // A line may be split between chunks: it goes on in the current text page until a line
        // feed comes.
        CString* line = doc->GetCurrentTextPage();
        for (INT_PTR i = 0; i < chunk->GetSize(); ++i) {
            const BYTE byte = chunk->GetAt(i);
            // A carriage return is outside 0x20 to 0x7E and is dropped, so the bytes 41 0D 0A 42
            // give the lines A and B with no blank one between.
            if (byte == 0x0A)
                line = doc->NewTextPage();
            else if (byte >= 0x20 && byte <= 0x7E && line)
                *line += static_cast<char>(byte);
        }
    }
    UpdateWindow();
    Invalidate(TRUE);
}

// ---- Commands -------------------------------------------------------------------------------------

void COrvaneView::OnUpdateGetScreen(CCmdUI* cmdUI) {
    const CAppState* app = State();
    if (!app || !app->m_bConnected || !app->m_pInstrument) {
        cmdUI->Enable(FALSE);
        return;
    }
    const COrvaneDoc* doc = GetDocument();
    if (doc && doc->m_nModelCode == 4) {
        cmdUI->Enable(FALSE);
        cmdUI->SetCheck(0);
        return;
    }
    cmdUI->Enable(app->m_bPrintingReception == 0);
}

void COrvaneView::OnFileOpen() { OpenPlanOrSpectrumFile(this); }

void COrvaneView::OnUpgradeFirmware() { UpgradeFirmwareFromView(this); }

void COrvaneView::OnUpdateUpgradeFirmware(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void OpenPlanOrSpectrumFile(CWnd* parent) {
    static const char kFilter[] =
        "Data Files (*.chn;*.spt)|*.chn; *.spt|Chn Files (*.chn)|*.chn|Spt Files (*.spt)|*.spt|All Files (*.*)|*.*||";
    constexpr DWORD kOpenFlags = 0x80C04;
    CFileDialog box(TRUE, nullptr, "", kOpenFlags, kFilter, parent);
    // A cancelled box opens nothing, and without an application object the chosen path is dropped.
    if (box.DoModal() != IDOK) return;
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(box.GetPathName());
}
