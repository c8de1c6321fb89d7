/*
 * Implements a Windows-style device context and its pens, brushes, fonts and bitmaps on top of
 * QPainter. A context holds one CDCState; selecting an object stores a borrowed pointer there, and
 * each drawing call converts logical coordinates to device pixels, builds the Qt pen, brush or
 * font from the selected objects and paints. The painter is either lent by AfxBindDC or owned,
 * opened on a selected bitmap, a scratch image or a printer. Without a painter, drawing calls
 * paint nothing, while measuring still works. Some calls also record themselves in a process-wide
 * drawing log when one is set.
 */
#include "platform/ui/dc.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QWidget>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/base/file.h"
#include "platform/ui/dib.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_test_support.h"

namespace {

// Pictures come from and go to the file system through the file layer: Qt's own file names
// would lose a byte of a name that is not UTF-8.
bool ReadPicture(const char* path, QImage& image) {
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead)) return false;
    try {
        QByteArray data(static_cast<qsizetype>(file.GetLength()), '\0');
        // Read may deliver fewer bytes than the length promised, so the array is cut to what
        // arrived before Qt decodes it.
        data.resize(file.Read(data.data(), static_cast<UINT>(data.size())));
        return image.loadFromData(data);
    } catch (const CFileException&) {
        return false;
    }
}

// The format is the one given, else the one the name's extension says (as Qt chooses it).
bool WritePicture(const QImage& image, const char* path, const char* format) {
    if (!path) return false;
    const CString name(path);
    // The dot is searched for only after the last slash, so a dotted folder does not count:
    // "/a.b/pic" has no suffix, while "/a.b/pic.old.png" gives "png".
    const CString suffix = name.Find('.', name.ReverseFind('/') + 1) >= 0 ? name.Mid(name.ReverseFind('.') + 1) : CString();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so a picture that cannot be encoded returns false before the
    // target file is opened.
    if (!image.save(&buffer, format ? format : suffix.GetString())) return false;
    CMirrorFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
    try {
        file.Write(data.constData(), static_cast<UINT>(data.size()));
        file.Commit();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

// One record serves all four object kinds, and only the fields of its own kind carry meaning. An
// object without this record counts as not created, and the drawing code then falls back to
// defaults.
struct CGdiData {
    enum Kind { kPen, kBrush, kFont, kBitmap } kind;
    explicit CGdiData(Kind k) : kind(k) {}
    // pen
    int penStyle = PS_SOLID;
    int penWidth = 0;  // logical units; 0: one pixel
    COLORREF penColor = 0;
    // brush
    bool nullBrush = false;
    COLORREF brushColor = 0;
    // font: either a point size (tenths) or a height in logical units
    QString face;
    int pointSize10 = 0;
    int height = 0;
    int weight = FW_NORMAL;
    bool italic = false, underline = false, strikeOut = false;
    bool fixedPitch = false;
    // Set only by CreateFont. Point-size and stock fonts leave it false, so GetLogFont returns 0
    // for them and their text is drawn without escapement.
    bool hasLogFont = false;
    LOGFONT logFont;
    // bitmap
    QImage image;
};

// The working state behind a CDC. When `owned` is set, `painter` points to it and DeleteDC ends
// it; a painter given through AfxBindDC is only borrowed and is never ended here. The pen, brush,
// font and bitmap pointers are borrowed too, so those objects must outlive their selection.
struct CDCState {
    QPainter* painter = nullptr;
    std::unique_ptr<QPainter> owned;
    QPaintDevice* device = nullptr;
    QImage scratch;           // the surface of image and client contexts
    CBitmap* bitmap = nullptr;  // the bitmap selected into a memory context
    bool memory = false;
    bool printing = false;
    QPrinter* printer = nullptr;
    // Counts finished pages, so that StartPage knows whether it has to ask the printer for a new
    // sheet.
    int pagesDone = 0;
    bool inPage = false;

    int mapMode = MM_TEXT;
    QPoint viewportOrg, windowOrg;
    double dpiX = 96, dpiY = 96;
    double viewportScale = 1.0;  // MM_LOMETRIC's viewport extent, scaled (ScaleViewportExt)

    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    std::optional<QFont> baseFont;  // what text is drawn in without a selected font; else the application's
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    QPoint current;  // logical

    // A MM_LOMETRIC unit is a tenth of a millimetre, 254 to the inch: at 96 dpi, 254 units become
    // 96 pixels. In the other modes one unit is one pixel.
    double ScaleX() const { return mapMode == MM_LOMETRIC ? dpiX / 254.0 * viewportScale : 1.0; }
    // Negative in MM_LOMETRIC because logical y grows upwards there while device y grows
    // downwards. Callers that need a size rather than a position take the absolute value.
    double ScaleY() const { return mapMode == MM_LOMETRIC ? -dpiY / 254.0 * viewportScale : 1.0; }
    // Subtracts the window origin, scales, rounds, then adds the viewport origin, which is
    // therefore in pixels. At 96 dpi in MM_LOMETRIC with a viewport origin of (10, 200), the point
    // (254, 254) lands on (106, 104).
    QPoint ToDevice(int x, int y) const {
        return QPoint(static_cast<int>(std::lround((x - windowOrg.x()) * ScaleX())) + viewportOrg.x(),
                      static_cast<int>(std::lround((y - windowOrg.y()) * ScaleY())) + viewportOrg.y());
    }
    // Inverse of ToDevice, but both directions round, so a round trip can shift a value: at 96 dpi
    // in MM_LOMETRIC, 100 becomes pixel 38, which comes back as 101.
    QPoint ToLogical(int x, int y) const {
        return QPoint(static_cast<int>(std::lround((x - viewportOrg.x()) / ScaleX())) + windowOrg.x(),
                      static_cast<int>(std::lround((y - viewportOrg.y()) / ScaleY())) + windowOrg.y());
    }
    // Orders the corners, since the flipped y of MM_LOMETRIC or a reversed rectangle would swap
    // them. The right and bottom edges are exclusive, but QRect's two-point constructor includes
    // its second point, hence the -1: 0 to 10 covers pixels 0 to 9, and equal edges give an empty
    // rectangle.
    QRect ToDevice(int l, int t, int r, int b) const {
        QPoint a = ToDevice(l, t), c = ToDevice(r, b);
        return QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                     QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
    }
    // Pen widths and font heights go through the vertical scale, without sign. At 96 dpi in
    // MM_LOMETRIC, 20 units give 7.56, rounded to 8 pixels.
    int LengthToDevice(int logical) const { return static_cast<int>(std::lround(std::abs(logical * ScaleY()))); }

    QPen MakePen() const {
        // With no pen selected, or one whose data was deleted, lines are drawn in black, one pixel
        // wide.
        if (!pen || !pen->GetData()) return QPen(QColor(0, 0, 0), 0);
        const CGdiData& d = *pen->GetData();
        if (d.penStyle == PS_NULL) return QPen(Qt::NoPen);
        QPen p(QColor(GetRValue(d.penColor), GetGValue(d.penColor), GetBValue(d.penColor)));
        // Width 0 is Qt's cosmetic pen, always one pixel. In MM_LOMETRIC a thin pen can round down
        // to it: at 96 dpi a width of 1 is 0.38 pixels and becomes 0, while a width of 5 becomes
        // 2.
        p.setWidth(d.penWidth <= 1 && mapMode == MM_TEXT ? 0 : std::max(0, LengthToDevice(d.penWidth)));
        switch (d.penStyle) {
            case PS_DASH: p.setStyle(Qt::DashLine); break;
            case PS_DOT: p.setStyle(Qt::DotLine); break;
            case PS_DASHDOT: p.setStyle(Qt::DashDotLine); break;
            case PS_DASHDOTDOT: p.setStyle(Qt::DashDotDotLine); break;
            default: p.setStyle(Qt::SolidLine); break;
        }
        return p;
    }
    QBrush MakeBrush() const {
        if (!brush || !brush->GetData()) return QBrush(Qt::white);
        const CGdiData& d = *brush->GetData();
        if (d.nullBrush) return QBrush(Qt::NoBrush);
        return QBrush(QColor(GetRValue(d.brushColor), GetGValue(d.brushColor), GetBValue(d.brushColor)));
    }
    // Starts from the base font, or else the application's, and overrides what the selected font
    // specifies. An empty face keeps the base family, and a font with neither point size nor
    // height keeps the base size.
    QFont MakeFont() const {
        QFont f = baseFont ? *baseFont : QApplication::font();
        if (!font || !font->GetData()) return f;
        const CGdiData& d = *font->GetData();
        if (!d.face.isEmpty()) f.setFamily(d.face);
        if (d.fixedPitch) f.setStyleHint(QFont::TypeWriter);
        // Sizes are set in pixels for this context's resolution: 80 tenths of a point at 96 dpi is
        // 8 * 96 / 72 = 10.67, so 11 pixels. A point size ignores the map mode and viewport scale;
        // a height follows both, and its sign makes no difference. Neither goes below one pixel.
        if (d.pointSize10 > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(d.pointSize10 / 10.0 * dpiY / 72.0))));
        else if (d.height != 0) f.setPixelSize(std::max(1, LengthToDevice(d.height)));
        // Weights collapse to two steps: FW_BOLD and above is bold, everything lighter is normal.
        f.setWeight(d.weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
        f.setItalic(d.italic);
        f.setUnderline(d.underline);
        f.setStrikeOut(d.strikeOut);
        return f;
    }
};

namespace {

QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Borrowed from whoever called AfxSetDrawingLog; null means nothing is recorded. It is shared by
// all contexts.
std::vector<DrawingLogEntry>* g_drawingLog = nullptr;

// Adds the selected font and pen to the caller's entry and appends it. Positions stay in logical
// units, as the drawing call received them. An object that is not selected or has been deleted
// leaves its fields as the entry was built.
void LogDrawing(const CDCState& state, DrawingLogEntry entry) {
    if (!g_drawingLog) return;
    if (state.font && state.font->GetData()) {
        const CGdiData& font = *state.font->GetData();
        entry.fontPitchAndFamily = font.hasLogFont ? font.logFont.lfPitchAndFamily : 0;
        entry.fontFace = AfxFromQString(font.face);
        entry.fontHeight = font.height;
        entry.fontEscapement = font.hasLogFont ? font.logFont.lfEscapement : 0;
        entry.fontWeight = font.weight;
    }
    if (state.pen && state.pen->GetData()) {
        const CGdiData& pen = *state.pen->GetData();
        entry.penStyle = pen.penStyle;
        entry.penWidth = pen.penWidth;
        entry.penColor = pen.penColor;
    }
    g_drawingLog->push_back(std::move(entry));
}

}  // namespace

COLORREF GetSysColor(int index) {
    // Without an application object there is no application palette, so a default one is used.
    QPalette pal = qApp ? QApplication::palette() : QPalette();
    QColor c;
    switch (index) {
        case COLOR_WINDOW: c = pal.color(QPalette::Base); break;
        case COLOR_WINDOWTEXT: c = pal.color(QPalette::Text); break;
        case COLOR_ACTIVECAPTION:
        case COLOR_HIGHLIGHT: c = pal.color(QPalette::Active, QPalette::Highlight); break;
        case COLOR_HIGHLIGHTTEXT: c = pal.color(QPalette::Active, QPalette::HighlightedText); break;
        // The factor 115 divides the colour's brightness by 1.15, which sets an inactive caption
        // apart from the plain window colour.
        case COLOR_INACTIVECAPTION: c = pal.color(QPalette::Inactive, QPalette::Window).darker(115); break;
        case COLOR_INACTIVECAPTIONTEXT: c = pal.color(QPalette::Inactive, QPalette::WindowText); break;
        case COLOR_BTNFACE: c = pal.color(QPalette::Button); break;
        default: c = pal.color(QPalette::Window); break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

// ---- GDI objects ----
CGdiObject::CGdiObject() = default;
CGdiObject::~CGdiObject() = default;

// Returns FALSE when there was nothing to delete. A pen, brush or font that is still selected may
// be deleted: later drawing finds no data and uses the defaults of MakePen, MakeBrush and
// MakeFont.
BOOL CGdiObject::DeleteObject() {
    if (!m_data) return FALSE;
    m_data.reset();
    return TRUE;
}

BOOL CGdiObject::IsCreated() const { return m_data != nullptr; }

// Fresh data replaces any earlier data, so the same object can be created again without
// DeleteObject. A context that has it selected picks up the change at its next drawing call.
BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_data = std::make_unique<CGdiData>(CGdiData::kPen);
    m_data->penStyle = style;
    m_data->penWidth = width;
    m_data->penColor = color;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_data = std::make_unique<CGdiData>(CGdiData::kBrush);
    m_data->brushColor = color;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName) {
    m_data = std::make_unique<CGdiData>(CGdiData::kFont);
    m_data->hasLogFont = true;
    // Keeps the arguments unchanged for GetLogFont, in the order of LOGFONT's members. Of the
    // values that are not also copied below, only the escapement affects drawing, in TextOut.
    m_data->logFont = {height,    width,       escapement,    orientation, weight,        italic,
                       underline, strikeOut,   charSet,       outPrecision, clipPrecision, quality,
                       pitchAndFamily, CString(faceName ? faceName : "")};
    m_data->height = height;
    // FW_DONTCARE is drawn as normal weight, while logFont still reports the value that was
    // passed.
    m_data->weight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    m_data->italic = italic != 0;
    m_data->underline = underline != 0;
    m_data->strikeOut = strikeOut != 0;
    // The low two bits hold the pitch and 1 means fixed: 0x31 gives 1, so fixed, and 0x22 gives 2,
    // so not fixed.
    m_data->fixedPitch = (pitchAndFamily & 0x3) == 1;
    m_data->face = faceName ? AfxToQString(CString(faceName)) : QString();
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, const char* faceName, CDC*) {
    // A size of zero or less is refused before m_data is touched, so the object keeps the font it
    // had.
    if (pointSize <= 0) return FALSE;
    m_data = std::make_unique<CGdiData>(CGdiData::kFont);
    m_data->pointSize10 = pointSize;
    m_data->face = faceName ? AfxToQString(CString(faceName)) : QString();
    QString lower = m_data->face.toLower();
    // No pitch is passed here, so it is inferred from the face name: "Courier New" counts as
    // fixed.
    m_data->fixedPitch = lower.contains("courier") || lower.contains("mono");
    return TRUE;
}

BOOL CFont::CreateStockObject(int index) {
    if (index != DEFAULT_GUI_FONT && index != ANSI_FIXED_FONT && index != ANSI_VAR_FONT && index != SYSTEM_FONT)
        return FALSE;
    m_data = std::make_unique<CGdiData>(CGdiData::kFont);
    if (index == DEFAULT_GUI_FONT || index == ANSI_VAR_FONT) {
        // The face and size that dialog templates name: forms given this font keep the text
        // widths their control positions were laid out for (the desktop's font is larger).
        m_data->face = QStringLiteral("MS Sans Serif");
        m_data->pointSize10 = 80;
        return TRUE;
    }
    QFont f = index == ANSI_FIXED_FONT ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    m_data->face = f.family();
    // Qt reports -1 for the point size of a font that was sized in pixels; such a font is taken as
    // 8 points.
    m_data->pointSize10 = f.pointSize() > 0 ? f.pointSize() * 10 : 80;
    m_data->fixedPitch = index == ANSI_FIXED_FONT;
    return TRUE;
}

CString CFont::GetFaceName() const { return m_data ? AfxFromQString(m_data->face) : CString(); }
int CFont::GetPointSize() const { return m_data ? m_data->pointSize10 : 0; }

int CFont::GetLogFont(LOGFONT* logFont) const {
    if (!logFont || !m_data || !m_data->hasLogFont) return 0;
    *logFont = m_data->logFont;
    return 1;
}

// Borrows MakeFont through a temporary state, so that a widget gets the same font as a context at
// the widget's resolution. The state stays in MM_TEXT, where a font height counts directly as
// pixels.
void AfxApplyFont(QWidget* widget, CFont* font) {
    if (!widget || !font || !font->GetData()) return;
    CDCState state;
    state.dpiY = widget->logicalDpiY();
    state.font = font;
    widget->setFont(state.MakeFont());
}

BOOL CBitmap::CreateBitmap(int width, int height) {
    if (width <= 0 || height <= 0) return FALSE;
    m_data = std::make_unique<CGdiData>(CGdiData::kBitmap);
    m_data->image = QImage(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it has to be filled before anyone reads it.
    m_data->image.fill(Qt::white);
    return TRUE;
}

namespace {

// Pictures with a colour table keep their own small format: a document of many monochrome
// captures would otherwise hold 32 bits for every pixel that its file stores in one.
bool KeepsOwnFormat(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

}  // namespace

// Decodes into a local image first, so a failed load leaves the current bitmap as it was. At 1024
// x 1024 pixels, a monochrome picture kept in its own format takes 128 KB instead of 4 MB.
// SelectObject widens it once somebody wants to draw on it.
BOOL CBitmap::LoadFromMemory(const BYTE* data, size_t size) {
    QImage image;
    if (!data || !image.loadFromData(data, static_cast<int>(size))) return FALSE;
    m_data = std::make_unique<CGdiData>(CGdiData::kBitmap);
    m_data->image = KeepsOwnFormat(image.format()) ? image : image.convertToFormat(QImage::Format_ARGB32);
    return TRUE;
}

BOOL CBitmap::LoadFromFile(const char* path) {
    QImage image;
    if (!ReadPicture(path, image)) return FALSE;
    m_data = std::make_unique<CGdiData>(CGdiData::kBitmap);
    // Unlike LoadFromMemory, a picture from a file is held in 32 bits even when it has a colour
    // table.
    m_data->image = image.convertToFormat(QImage::Format_ARGB32);
    return TRUE;
}

BOOL CBitmap::SaveToFile(const char* path, const char* format) const {
    return m_data && WritePicture(m_data->image, path, format);
}

CSize CBitmap::GetBitmapDimension() const {
    return m_data ? CSize(m_data->image.width(), m_data->image.height()) : CSize();
}

COLORREF CBitmap::GetPixel(int x, int y) const {
    // Outside the picture, or without one, the result has all bits set, which no colour made from
    // three byte-sized parts matches.
    if (!m_data || !m_data->image.valid(x, y)) return static_cast<COLORREF>(-1);
    QColor c = m_data->image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

// A cheap test for change: Qt gives an image a new key when it is modified, and unmodified copies
// share theirs. Equal keys mean equal content, but different keys may still hide equal pixels,
// which HasSamePixels can settle. Zero stands for no bitmap.
ULONGLONG CBitmap::GetContentKey() const {
    return m_data ? static_cast<ULONGLONG>(m_data->image.cacheKey()) : 0;
}

// Both pictures are brought to RGB32, so storage format and transparency do not count: a
// monochrome picture equals a 32-bit one that shows the same colours. Two objects without data are
// not equal.
BOOL CBitmap::HasSamePixels(const CBitmap& other) const {
    if (!m_data || !other.m_data) return FALSE;
    const QImage a = m_data->image.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.m_data->image.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) return FALSE;
    // RGB32 takes four bytes per pixel with a constant top byte, so whole rows can be compared as
    // raw memory.
    const size_t rowBytes = static_cast<size_t>(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return FALSE;
    return TRUE;
}

// ---- CDC ----
CDC::CDC() : m_state(std::make_unique<CDCState>()) {}

// Ends the owned painter while its target still exists. Left to the state's own destruction,
// `scratch`, declared after `owned`, would be destroyed before the painter drawing on it.
CDC::~CDC() { DeleteDC(); }

void AfxSetDCBaseFont(CDC* dc, const QFont& font) { dc->GetState()->baseFont = font; }

// The painter stays the caller's and must remain active while the context draws. A null device
// leaves the resolution unchanged, which is 96 dpi in a new context.
void AfxBindDC(CDC* dc, QPainter* painter, QPaintDevice* device, BOOL printing) {
    CDCState* s = dc->GetState();
    s->painter = painter;
    s->device = device;
    s->printing = printing;
    if (device) {
        s->dpiX = device->logicalDpiX();
        s->dpiY = device->logicalDpiY();
    }
}

// Sets no painter, so text can be measured at the printer's resolution straight away, but drawing
// has to wait for StartDoc.
void AfxBindPrinterDC(CDC* dc, QPrinter* printer) {
    CDCState* s = dc->GetState();
    s->printer = printer;
    s->printing = true;
    s->device = printer;
    s->dpiX = printer->logicalDpiX();
    s->dpiY = printer->logicalDpiY();
}

// Takes over only the resolution of the other context, not its map mode, origins or selected
// objects. There is no painter until a bitmap is selected, so drawing before that returns failure.
BOOL CDC::CreateCompatibleDC(CDC* other) {
    DeleteDC();
    m_state->memory = true;
    if (other) {
        m_state->dpiX = other->m_state->dpiX;
        m_state->dpiY = other->m_state->dpiY;
    }
    return TRUE;
}

void CDC::DeleteDC() {
    if (m_state->owned) {
        if (m_state->owned->isActive()) m_state->owned->end();
        m_state->owned.reset();
    }
    m_state->painter = nullptr;
    m_state->bitmap = nullptr;
}

BOOL CDC::IsPrinting() const { return m_state->printing; }

// Also drops any zoom, even when the mode stays the same, so ScaleViewportExt has to come after
// this call.
int CDC::SetMapMode(int mode) {
    int previous = m_state->mapMode;
    m_state->mapMode = mode;
    m_state->viewportScale = 1.0;
    return previous;
}

// Zooms accumulate, and the x ratio drives both axes. At 96 dpi, 3/2 takes the extent from 960 to
// 1440, and a following 1/2 to 720. In other modes, or with a ratio part that is not positive,
// nothing changes.
CSize CDC::ScaleViewportExt(int xNum, int xDenom, int, int) {
    if (m_state->mapMode == MM_LOMETRIC && xNum > 0 && xDenom > 0)
        m_state->viewportScale *= static_cast<double>(xNum) / xDenom;
    return GetViewportExt();
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    QPainter* p = m_state->painter;
    if (!p) return ERROR;
    const QRect area = m_state->ToDevice(l, t, r, b);
    // The first rectangle replaces the clip and later ones narrow it. After SelectClipRgn(nullptr)
    // clipping is off, so the next rectangle starts afresh instead of being cut by the old one.
    p->setClipRect(area, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return area.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(std::nullptr_t) {
    QPainter* p = m_state->painter;
    if (!p) return ERROR;
    p->setClipping(false);
    return SIMPLEREGION;
}

int CDC::GetMapMode() const { return m_state->mapMode; }

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint previous(m_state->viewportOrg.x(), m_state->viewportOrg.y());
    m_state->viewportOrg = QPoint(x, y);
    return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint previous(m_state->windowOrg.x(), m_state->windowOrg.y());
    m_state->windowOrg = QPoint(x, y);
    return previous;
}

CPoint CDC::GetViewportOrg() const { return CPoint(m_state->viewportOrg.x(), m_state->viewportOrg.y()); }
CPoint CDC::GetWindowOrg() const { return CPoint(m_state->windowOrg.x(), m_state->windowOrg.y()); }

void CDC::LPtoDP(LPPOINT points, int count) const {
    for (int i = 0; i < count; ++i) {
        QPoint p = m_state->ToDevice(points[i].x, points[i].y);
        points[i] = POINT{p.x(), p.y()};
    }
}

// Converts the two corners as plain points, without the sorting and -1 of the drawing code. At 96
// dpi in MM_LOMETRIC, {0, 0, 254, 254} becomes {0, 0, 96, -96}, with bottom above top.
void CDC::LPtoDP(LPRECT rect) const {
    QPoint a = m_state->ToDevice(rect->left, rect->top), b = m_state->ToDevice(rect->right, rect->bottom);
    *rect = RECT{a.x(), a.y(), b.x(), b.y()};
}

void CDC::DPtoLP(LPPOINT points, int count) const {
    for (int i = 0; i < count; ++i) {
        QPoint p = m_state->ToLogical(points[i].x, points[i].y);
        points[i] = POINT{p.x(), p.y()};
    }
}

void CDC::DPtoLP(LPRECT rect) const {
    QPoint a = m_state->ToLogical(rect->left, rect->top), b = m_state->ToLogical(rect->right, rect->bottom);
    *rect = RECT{a.x(), a.y(), b.x(), b.y()};
}

int CDC::GetDeviceCaps(int index) const {
    QPaintDevice* d = m_state->device;
    int w = d ? d->width() : 0, h = d ? d->height() : 0;
    if (m_state->printer) {
        // For a printer the size is the printable area inside the margins, at the printer's
        // resolution.
        QRect page = m_state->printer->pageLayout().paintRectPixels(m_state->printer->resolution());
        w = page.width();
        h = page.height();
    }
    switch (index) {
        case HORZRES: return w;
        case VERTRES: return h;
        case LOGPIXELSX: return static_cast<int>(m_state->dpiX);
        case LOGPIXELSY: return static_cast<int>(m_state->dpiY);
        // Millimetres follow from pixels and resolution: 960 pixels at 96 dpi are 10 inches, so
        // 254.
        case HORZSIZE: return static_cast<int>(std::lround(w * 25.4 / m_state->dpiX));
        case VERTSIZE: return static_cast<int>(std::lround(h * 25.4 / m_state->dpiY));
        default: return 0;
    }
}

CSize CDC::GetWindowExt() const {
    // 2540 units are ten inches, matching the ten inches of pixels in GetViewportExt: 960 / 2540
    // at 96 dpi is the same ratio as ScaleX's 96 / 254. The two methods and the scale functions
    // have to change together.
    if (m_state->mapMode == MM_LOMETRIC) return CSize(2540, 2540);
    return CSize(1, 1);
}

CSize CDC::GetViewportExt() const {
    if (m_state->mapMode == MM_LOMETRIC)
        return CSize(static_cast<int>(std::lround(m_state->dpiX * 10 * m_state->viewportScale)),
                     -static_cast<int>(std::lround(m_state->dpiY * 10 * m_state->viewportScale)));
    return CSize(1, 1);
}

// Multiplies in 64 bits, so the product cannot overflow, and rounds halves away from zero:
// MulDiv(-5, 1, 2) computes (5 + 1) / 2 = 3 and returns -3. A zero denominator or a result outside
// int gives -1, which can also be a genuine result.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const long long magnitude = (std::llabs(product) + std::llabs(static_cast<long long>(denominator)) / 2) /
                                std::llabs(static_cast<long long>(denominator));
    const bool negative = (product < 0) != (denominator < 0);
    const long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}

// Only the pointer is stored; MakePen reads the pen anew at each drawing call. The previous pen is
// returned so the caller can put it back, and is null if none was selected.
CPen* CDC::SelectObject(CPen* pen) {
    CPen* previous = m_state->pen;
    m_state->pen = pen;
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* previous = m_state->brush;
    m_state->brush = brush;
    return previous;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* previous = m_state->font;
    m_state->font = font;
    return previous;
}

// Opens a painter on the bitmap, which makes it the drawing target. The former painter is ended
// first, so the previous bitmap is complete and free for other use. Selecting null or an uncreated
// bitmap over another one leaves the context without a painter.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* previous = m_state->bitmap;
    if (m_state->owned) {
        m_state->owned->end();
        m_state->owned.reset();
        m_state->painter = nullptr;
    }
    m_state->bitmap = bitmap;
    if (bitmap && bitmap->GetData()) {
        QImage& image = bitmap->GetData()->image;
        // Qt cannot paint on an indexed image, so a compact picture is widened here. This must
        // come before the painter opens, because it replaces the image the painter would be
        // drawing on.
        if (KeepsOwnFormat(image.format())) image = image.convertToFormat(QImage::Format_ARGB32);
        m_state->owned = std::make_unique<QPainter>(&bitmap->GetData()->image);
        m_state->painter = m_state->owned.get();
        m_state->device = &bitmap->GetData()->image;
    }
    return previous;
}

// The stock objects are static and shared by every context, so a caller must not delete or change
// them. An unknown index returns null and keeps the selection, but null is also the answer when
// nothing was selected before.
CGdiObject* CDC::SelectStockObject(int index) {
    static CBrush white(RGB(255, 255, 255)), ltgray(RGB(192, 192, 192)), gray(RGB(128, 128, 128)),
        dkgray(RGB(64, 64, 64)), black(RGB(0, 0, 0)), hollow;
    static CPen whitePen(PS_SOLID, 0, RGB(255, 255, 255)), blackPen(PS_SOLID, 0, RGB(0, 0, 0)),
        nullPen(PS_NULL, 0, 0);
    static CFont guiFont, fixedFont, systemFont;
    // Created once, on the first call. The brush has to exist before its data can be marked as
    // hollow, and the colour given is never painted.
    if (!hollow.IsCreated()) {
        hollow.CreateSolidBrush(0);
        hollow.GetData()->nullBrush = true;
    }
    switch (index) {
        case WHITE_BRUSH: return SelectObject(&white);
        case LTGRAY_BRUSH: return SelectObject(&ltgray);
        case GRAY_BRUSH: return SelectObject(&gray);
        case DKGRAY_BRUSH: return SelectObject(&dkgray);
        case BLACK_BRUSH: return SelectObject(&black);
        case NULL_BRUSH: return SelectObject(&hollow);
        case WHITE_PEN: return SelectObject(&whitePen);
        case BLACK_PEN: return SelectObject(&blackPen);
        case NULL_PEN: return SelectObject(&nullPen);
        case ANSI_FIXED_FONT:
            if (!fixedFont.IsCreated()) fixedFont.CreateStockObject(ANSI_FIXED_FONT);
            return SelectObject(&fixedFont);
        case DEFAULT_GUI_FONT:
        case ANSI_VAR_FONT:
            if (!guiFont.IsCreated()) guiFont.CreateStockObject(DEFAULT_GUI_FONT);
            return SelectObject(&guiFont);
        case SYSTEM_FONT:
            if (!systemFont.IsCreated()) systemFont.CreateStockObject(SYSTEM_FONT);
            return SelectObject(&systemFont);
        default: return nullptr;
    }
}

COLORREF CDC::SetTextColor(COLORREF color) {
    COLORREF previous = m_state->textColor;
    m_state->textColor = color;
    return previous;
}

COLORREF CDC::GetTextColor() const { return m_state->textColor; }

COLORREF CDC::SetBkColor(COLORREF color) {
    COLORREF previous = m_state->bkColor;
    m_state->bkColor = color;
    return previous;
}

COLORREF CDC::GetBkColor() const { return m_state->bkColor; }

int CDC::SetBkMode(int mode) {
    int previous = m_state->bkMode;
    m_state->bkMode = mode;
    return previous;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint previous(m_state->current.x(), m_state->current.y());
    m_state->current = QPoint(x, y);
    return previous;
}

// Draws from the current position and moves it to the end point, so successive calls chain.
// Recording and moving happen even without a painter; only the drawing is skipped and FALSE
// returned.
BOOL CDC::LineTo(int x, int y) {
    QPainter* p = m_state->painter;
    LogDrawing(*m_state, {.kind = DrawingLogEntry::kLine, .from = {m_state->current.x(), m_state->current.y()}, .to = {x, y}});
    QPoint from = m_state->ToDevice(m_state->current.x(), m_state->current.y());
    QPoint to = m_state->ToDevice(x, y);
    m_state->current = QPoint(x, y);
    if (!p) return FALSE;
    p->setPen(m_state->MakePen());
    p->drawLine(from, to);
    return TRUE;
}

// Takes all its points from the array and neither uses nor moves the position set by MoveTo.
BOOL CDC::Polyline(const POINT* points, int count) {
    QPainter* p = m_state->painter;
    if (!p || count < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << m_state->ToDevice(points[i].x, points[i].y);
    p->setPen(m_state->MakePen());
    p->drawPolyline(poly);
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    QPainter* p = m_state->painter;
    if (!p) return FALSE;
    LogDrawing(*m_state, {.kind = DrawingLogEntry::kRectangle, .from = {l, t}, .to = {r, b}});
    QRect rect = m_state->ToDevice(l, t, r, b);
    p->setPen(m_state->MakePen());
    p->setBrush(m_state->MakeBrush());
    // Qt's outline reaches one pixel beyond the rectangle's width and height, so both are reduced
    // by one: 0 to 10 is outlined on pixels 0 to 9. A rectangle one pixel thin would shrink to
    // nothing and is drawn as it is.
    p->drawRect(rect.adjusted(0, 0, -1, -1).normalized().isValid() ? rect.adjusted(0, 0, -1, -1) : rect);
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    QPainter* p = m_state->painter;
    if (!p) return FALSE;
    p->setPen(m_state->MakePen());
    p->setBrush(m_state->MakeBrush());
    p->drawEllipse(m_state->ToDevice(l, t, r, b));
    return TRUE;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    QPainter* p = m_state->painter;
    // A hollow brush fills nothing, so its stored colour must not reach the fill below.
    if (!p || !rect || !brush || !brush->GetData() || brush->GetData()->nullBrush) return;
    p->fillRect(m_state->ToDevice(rect->left, rect->top, rect->right, rect->bottom), Color(brush->GetData()->brushColor));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    QPainter* p = m_state->painter;
    if (!p || !rect) return;
    p->fillRect(m_state->ToDevice(rect->left, rect->top, rect->right, rect->bottom), Color(color));
    // The colour stays as the background colour, so opaque text drawn afterwards blends into the
    // filled area.
    m_state->bkColor = color;
}

// Draws a one-pixel border just inside the rectangle in the brush's colour; the context's selected
// pen and brush play no part.
void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
    QPainter* p = m_state->painter;
    if (!p || !rect || !brush || !brush->GetData()) return;
    QRect r = m_state->ToDevice(rect->left, rect->top, rect->right, rect->bottom);
    p->setPen(QPen(Color(brush->GetData()->brushColor), 0));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

// This is ordinary painting, not an inversion, so a second call in the same place does not remove
// the frame.
void CDC::DrawFocusRect(LPCRECT rect) {
    QPainter* p = m_state->painter;
    if (!p || !rect) return;
    QRect r = m_state->ToDevice(rect->left, rect->top, rect->right, rect->bottom);
    p->setPen(QPen(Qt::black, 0, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

// (x, y) is the top left corner of the text, while Qt draws from the baseline, hence the added
// ascent. The text is drawn as given, without the prefix handling that DrawText does.
BOOL CDC::TextOut(int x, int y, const char* text) {
    QPainter* p = m_state->painter;
    if (!p || !text) return FALSE;
    LogDrawing(*m_state, {.kind = DrawingLogEntry::kText, .from = {x, y}, .text = text});
    QFont font = m_state->MakeFont();
    QFontMetrics fm(font, m_state->device);
    QString s = AfxToQString(CString(text));
    QPoint at = m_state->ToDevice(x, y);
    const int escapement = m_state->font && m_state->font->GetData() && m_state->font->GetData()->hasLogFont
                               ? m_state->font->GetData()->logFont.lfEscapement
                               : 0;
    // The saved painter state brings back the transform, font and pen, so a rotation cannot leak
    // into later drawing.
    p->save();
    if (escapement != 0) {
        // Escapement turns counter-clockwise with y up; the device's y grows downwards.
        p->translate(at);
        // Escapement is in tenths of a degree and Qt turns clockwise for positive angles: 900
        // becomes -90, text running upwards. The origin has moved to the text's corner, so the
        // position restarts at zero and background and letters turn together.
        p->rotate(-escapement / 10.0);
        at = QPoint(0, 0);
    }
    if (m_state->bkMode == OPAQUE)
        p->fillRect(QRect(at, QSize(fm.horizontalAdvance(s), fm.height())), Color(m_state->bkColor));
    p->setFont(font);
    p->setPen(Color(m_state->textColor));
    p->drawText(QPoint(at.x(), at.y() + fm.ascent()), s);
    p->restore();
    return TRUE;
}

// Measures or draws text inside a rectangle and returns its height in logical units. With
// DT_CALCRECT it only adjusts the right and bottom edges, which needs no painter. Otherwise it
// returns 0 when there is no painter.
int CDC::DrawText(const char* text, LPRECT rect, UINT format) {
    if (!text || !rect) return 0;
    QFont font = m_state->MakeFont();
    QFontMetrics fm(font, m_state->device);
    QString s = AfxToQString(CString(text));
    if (!(format & DT_NOPREFIX)) s = AfxMnemonicFree(s);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical alignment counts only together with DT_SINGLELINE; any other text starts at the
    // top.
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    QRect r = m_state->ToDevice(rect->left, rect->top, rect->right, rect->bottom);
    if (format & DT_CALCRECT) {
        // The 100000 pixels stand for unlimited room. Only word wrapping keeps the rectangle's own
        // width, as that decides where lines break.
        QRect bound = fm.boundingRect(QRect(r.left(), r.top(), (format & DT_WORDBREAK) ? r.width() : 100000, 100000), flags, s);
        QPoint br = m_state->ToLogical(r.left() + bound.width(), r.top() + bound.height());
        rect->right = br.x();
        rect->bottom = br.y();
        // In MM_LOMETRIC the bottom lies below the top in value: 20 pixels from a top of 0 at 96
        // dpi give a bottom of -53, and 53 is returned.
        return std::abs(rect->bottom - rect->top);
    }
    QPainter* p = m_state->painter;
    if (!p) return 0;
    // The text is shortened before the background is measured, so the fill matches what is drawn.
    // It covers just the text's bounds, not the whole rectangle.
    if (format & DT_END_ELLIPSIS) s = fm.elidedText(s, Qt::ElideRight, r.width());
    if (m_state->bkMode == OPAQUE) p->fillRect(fm.boundingRect(r, flags, s), Color(m_state->bkColor));
    p->save();
    // Intersecting keeps a clip the caller has already set, and the restore below brings that one
    // back.
    if (!(format & DT_NOCLIP)) p->setClipRect(r, Qt::IntersectClip);
    p->setFont(font);
    p->setPen(Color(m_state->textColor));
    p->drawText(r, flags, s);
    p->restore();
    return static_cast<int>(std::lround(fm.boundingRect(r, flags, s).height() / std::abs(m_state->ScaleY())));
}

CSize CDC::GetTextExtent(const char* text) const {
    if (!text) return CSize();
    QFontMetrics fm(m_state->MakeFont(), m_state->device);
    QString s = AfxToQString(CString(text));
    double sx = std::abs(m_state->ScaleX()), sy = std::abs(m_state->ScaleY());
    // Pixels are turned back into logical units: at 96 dpi in MM_LOMETRIC, 96 pixels of text are
    // 254 wide. The height is that of one line, whatever the text.
    return CSize(static_cast<int>(std::lround(fm.horizontalAdvance(s) / sx)), static_cast<int>(std::lround(fm.height() / sy)));
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (!metrics) return FALSE;
    const QFont font = m_state->MakeFont();
    QFontMetrics fm(font, m_state->device);
    const double sx = std::abs(m_state->ScaleX()), sy = std::abs(m_state->ScaleY());
    const auto vertical = [sy](double v) { return static_cast<int>(std::lround(v / sy)); };
    const auto horizontal = [sx](double v) { return static_cast<int>(std::lround(v / sx)); };
    metrics->tmAscent = vertical(fm.ascent());
    metrics->tmDescent = vertical(fm.descent());
    metrics->tmHeight = vertical(fm.height());
    // Internal leading is the line height beyond the font's pixel size: a 13-pixel line with an
    // 11-pixel font leaves 2. A font sized in points reports a pixel size of -1, and the leading
    // is then given as 0.
    metrics->tmInternalLeading = font.pixelSize() > 0 ? std::max(0, vertical(fm.height() - font.pixelSize())) : 0;
    metrics->tmExternalLeading = std::max(0, vertical(fm.leading()));
    metrics->tmAveCharWidth = horizontal(fm.averageCharWidth());
    metrics->tmMaxCharWidth = horizontal(fm.maxWidth());
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    QPainter* p = m_state->painter;
    if (!p) return static_cast<COLORREF>(-1);
    p->setPen(QPen(Color(color), 0));
    p->drawPoint(m_state->ToDevice(x, y));
    return color;
}

namespace {

// A selected bitmap comes before the context's own scratch image. A context bound to a printer or
// to a borrowed painter has neither, so it cannot serve as a source for StretchBlt.
const QImage* SourceImage(CDC* source) {
    CDCState* s = source ? source->GetState() : nullptr;
    if (!s) return nullptr;
    if (s->bitmap && s->bitmap->GetData()) return &s->bitmap->GetData()->image;
    if (!s->scratch.isNull()) return &s->scratch;
    return nullptr;
}

}  // namespace

// Passes the same logical size for both sides; pixels map one to one only when the two contexts
// have the same scale.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc) {
    return StretchBlt(x, y, width, height, source, xSrc, ySrc, width, height);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                     int srcHeight) {
    QPainter* p = m_state->painter;
    const QImage* image = SourceImage(source);
    if (!p || !image) return FALSE;
    LogDrawing(*m_state, {.kind = DrawingLogEntry::kPicture, .from = {x, y}, .to = {x + width, y + height}});
    // Flush the source's painter so the picture holds what was drawn into it.
    CDCState* s = source->GetState();
    // Each rectangle is converted by its own context, so the scales may differ. Since corners are
    // sorted, a negative width or height puts the picture on the other side of (x, y) and does not
    // mirror it.
    QRect target = m_state->ToDevice(x, y, x + width, y + height);
    QRect from = s->ToDevice(xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight);
    if (s->owned && s->owned->isActive()) {
        s->owned->end();
        p->drawImage(target, *image, from);
        // Reopens the source's painter on the same image so its context can go on drawing. The new
        // painter starts with default settings, but the drawing methods set their pen, brush and
        // font each time.
        s->owned->begin(const_cast<QImage*>(image));
    } else {
        p->drawImage(target, *image, from);
    }
    return TRUE;
}

BOOL CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                        const BYTE* packedDib, size_t size) {
    CDibBitmap picture;
    if (!packedDib || !picture.CreateFromPackedDib(packedDib, size)) return FALSE;
    // The context is declared after the picture, so it is destroyed first and its painter never
    // outlives the image. Being new, it is in MM_TEXT, so the source rectangle counts in picture
    // pixels whatever this context's map mode is.
    CDC memory;
    if (!memory.CreateCompatibleDC(this)) return FALSE;
    CBitmap* previous = memory.SelectObject(&picture);
    const BOOL drawn = StretchBlt(x, y, width, height, &memory, xSrc, ySrc, srcWidth, srcHeight);
    memory.SelectObject(previous);
    return drawn;
}

// Opens the painter on the printer, so it must precede StartPage and any drawing; EndDoc closes it
// again. Fails with -1 without a printer or when the printer refuses to start.
int CDC::StartDoc(const char*) {
    if (!m_state->printer) return -1;
    m_state->owned = std::make_unique<QPainter>();
    if (!m_state->owned->begin(m_state->printer)) {
        m_state->owned.reset();
        return -1;
    }
    m_state->painter = m_state->owned.get();
    m_state->pagesDone = 0;
    return 1;
}

int CDC::StartPage() {
    if (!m_state->printer || !m_state->painter) return -1;
    // Starting the painter already provides the first page, so a new one is requested only from
    // the second on: three pages call newPage twice.
    if (m_state->pagesDone > 0 && !m_state->printer->newPage()) return -1;
    m_state->inPage = true;
    return 1;
}

// Only counts the page. The feed waits for the next StartPage, so no blank sheet follows the last
// page.
int CDC::EndPage() {
    if (!m_state->inPage) return -1;
    m_state->inPage = false;
    ++m_state->pagesDone;
    return 1;
}

int CDC::EndDoc() {
    if (!m_state->owned) return -1;
    bool ok = m_state->owned->end();
    m_state->owned.reset();
    m_state->painter = nullptr;
    return ok ? 1 : -1;
}

// The printer is told to abort before EndDoc closes the painter. The result is EndDoc's, so -1
// when no document was open.
int CDC::AbortDoc() {
    if (m_state->printer) m_state->printer->abort();
    return EndDoc();
}

// ---- CClientDC: measures and draws with the window's font and resolution; the drawing
// lands on a scratch picture, since a window paints only from its paint event. ----
CClientDC::CClientDC(CWnd* wnd) {
    QWidget* w = AfxGetWidget(wnd);
    // At least one pixel each way, since a painter cannot open on an empty image.
    QSize size = w ? w->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    m_state->scratch = QImage(size, QImage::Format_ARGB32);
    m_state->scratch.fill(Qt::transparent);
    if (w) {
        // The image carries the window's resolution because font metrics are taken from the
        // device: 96 dpi becomes 3780 dots per metre, which reads back as 96.
        m_state->scratch.setDotsPerMeterX(static_cast<int>(std::lround(w->logicalDpiX() / 0.0254)));
        m_state->scratch.setDotsPerMeterY(static_cast<int>(std::lround(w->logicalDpiY() / 0.0254)));
    }
    m_state->owned = std::make_unique<QPainter>(&m_state->scratch);
    m_state->painter = m_state->owned.get();
    m_state->device = &m_state->scratch;
    m_state->dpiX = m_state->scratch.logicalDpiX();
    m_state->dpiY = m_state->scratch.logicalDpiY();
}

CClientDC::~CClientDC() = default;

// An off-screen page of the given size and resolution on a white ground. Width and height are
// raised to at least one pixel, so there is always an image to paint on.
CImageDC::CImageDC(int width, int height, int dpi) {
    m_state->scratch = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    m_state->scratch.fill(Qt::white);
    m_state->scratch.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    m_state->scratch.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    m_state->owned = std::make_unique<QPainter>(&m_state->scratch);
    m_state->painter = m_state->owned.get();
    m_state->device = &m_state->scratch;
    m_state->dpiX = dpi;
    m_state->dpiY = dpi;
}

CImageDC::~CImageDC() = default;

BOOL CImageDC::SaveToFile(const char* path) const {
    if (!path) return FALSE;
    if (m_state->owned && m_state->owned->isActive()) {
        // The painter is ended so the image holds everything drawn, then reopened so drawing can
        // continue after the save. The file format follows from the name's extension.
        m_state->owned->end();
        bool ok = WritePicture(m_state->scratch, path, nullptr);
        m_state->owned->begin(&m_state->scratch);
        return ok;
    }
    return WritePicture(m_state->scratch, path, nullptr);
}

// Takes device pixels of the image, not logical coordinates, so map mode and origins have no
// effect. Outside the image it returns the value with all bits set.
COLORREF CImageDC::GetPixel(int x, int y) const {
    if (!m_state->scratch.valid(x, y)) return static_cast<COLORREF>(-1);
    if (m_state->owned && m_state->owned->isActive()) {
        m_state->owned->end();
        QColor c = m_state->scratch.pixelColor(x, y);
        m_state->owned->begin(&m_state->scratch);
        return RGB(c.red(), c.green(), c.blue());
    }
    QColor c = m_state->scratch.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

// Changes only what IsPrinting reports. No printer is attached, so StartDoc still fails.
void CImageDC::SetPrinting(BOOL printing) { m_state->printing = printing != FALSE; }

// Returns the previous log so a caller can restore it when done; null stops the recording. The
// vector stays the caller's and must live until it is replaced here.
std::vector<DrawingLogEntry>* AfxSetDrawingLog(std::vector<DrawingLogEntry>* log) {
    std::vector<DrawingLogEntry>* previous = g_drawingLog;
    g_drawingLog = log;
    return previous;
}
