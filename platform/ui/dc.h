// Device contexts for drawing and printing: CDC paints on a window, a bitmap or a printer
// page. Coordinates are logical units of the mapping mode: MM_TEXT (pixels, y down) or
// MM_LOMETRIC (0.1 mm, y up, so a page lies at negative y). Pens, brushes and fonts are
// selected into the context as the drawing code expects; sizes of pens and fonts are in
// logical units too.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/base/cstring.h"
#include "platform/ui/gdi_types.h"

class CWnd;
struct CDCState;     // the painter behind a device context (layer-private)
struct CGdiData;     // the pen, brush, font or picture behind a GDI object (layer-private)

// Pen styles
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
// Stock objects
enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    ANSI_FIXED_FONT = 11,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17,
};
// Pitch-and-family values of fonts (the family bits)
enum : BYTE { FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30 };
// Font weights
enum : int { FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700 };
// Mapping modes
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2 };
// What the clipping operations answer.
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2 };
// Background modes
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// DrawText formats
enum : UINT {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};
// GetDeviceCaps indices
enum : int {
    HORZSIZE = 4,    // mm
    VERTSIZE = 6,
    HORZRES = 8,     // pixels
    VERTRES = 10,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
};
// System colours
enum : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_INACTIVECAPTIONTEXT = 19,
};
COLORREF GetSysColor(int index);

// number * numerator / denominator with a 64-bit product, rounded half away from zero; -1 for
// a denominator of 0 or a result outside int.
int MulDiv(int number, int numerator, int denominator);

class CGdiObject {
public:
    CGdiObject();
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    BOOL DeleteObject();
    BOOL IsCreated() const;
    CGdiData* GetData() const { return m_data.get(); }

protected:
    std::unique_ptr<CGdiData> m_data;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
};

// The parameters a font was made with (CreateFont).
struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    CString lfFaceName;
};

// Metrics of the selected font in logical units.
struct TEXTMETRIC {
    int tmHeight = 0;  // ascent + descent
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;  // the space the font wants between lines
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
};

class CFont : public CGdiObject {
public:
    // height in logical units (negative: character height, as the class library treats it).
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);
    // pointSize in tenths of a point.
    BOOL CreatePointFont(int pointSize, const char* faceName, class CDC* dc = nullptr);
    // The program's stock fonts (DEFAULT_GUI_FONT, ANSI_FIXED_FONT, ...).
    BOOL CreateStockObject(int index);
    CString GetFaceName() const;
    int GetPointSize() const;  // tenths of a point
    // The CreateFont parameters; 0 for a font made otherwise or not made.
    int GetLogFont(LOGFONT* logFont) const;
};

// A picture in memory; also the surface of a memory device context.
class CBitmap : public CGdiObject {
public:
    BOOL CreateBitmap(int width, int height);  // white, 32-bit
    // Reads a BMP (or any picture format Qt reads) from memory. A picture of one, four or eight
    // bits per pixel stays that small until it is selected into a device context to draw on.
    BOOL LoadFromMemory(const BYTE* data, size_t size);
    BOOL LoadFromFile(const char* path);
    BOOL SaveToFile(const char* path, const char* format = "BMP") const;
    CSize GetBitmapDimension() const;
    COLORREF GetPixel(int x, int y) const;
    // A number that changes whenever the picture may have changed (made again, selected into
    // a device context); 0 without a picture.
    ULONGLONG GetContentKey() const;
    // TRUE when both hold pictures of one size with the same colour at every pixel.
    BOOL HasSamePixels(const CBitmap& other) const;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A context that draws into a bitmap (select it with SelectObject(CBitmap*)).
    BOOL CreateCompatibleDC(CDC* other);
    // Ends drawing and releases the surface.
    void DeleteDC();
    BOOL IsPrinting() const;
    // The class library's handle of a context is the context itself here.
    static CDC* FromHandle(CDC* dc) { return dc; }

    // Mapping
    int SetMapMode(int mode);
    int GetMapMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetWindowOrg(int x, int y);
    CPoint GetViewportOrg() const;
    CPoint GetWindowOrg() const;
    void LPtoDP(LPPOINT points, int count = 1) const;
    void LPtoDP(LPRECT rect) const;
    void DPtoLP(LPPOINT points, int count = 1) const;
    void DPtoLP(LPRECT rect) const;
    int GetDeviceCaps(int index) const;
    // The mapping mode's ratio of logical units to device units: logical = device * |window| /
    // |viewport|. MM_TEXT: 1 to 1; MM_LOMETRIC: 2540 to the device's dots per 10 inches, the
    // viewport's y negative (y grows upwards).
    CSize GetWindowExt() const;
    CSize GetViewportExt() const;
    // Multiplies the viewport extent by xNum / xDenom (the y factor is taken equal): here also in
    // MM_LOMETRIC, which then shows its page enlarged (y still up). SetMapMode ends the scaling.
    CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);

    // Clipping: drawing is limited to the rectangle (logical units), within any clip set
    // before; SelectClipRgn(nullptr) ends the clipping. ERROR without a surface.
    int IntersectClipRect(int l, int t, int r, int b);
    int SelectClipRgn(std::nullptr_t);

    // Objects; each answers the object selected before (null for none). Selecting a bitmap
    // into a memory context makes it the drawing surface.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectStockObject(int index);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);

    // Drawing
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* points, int count);
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int l, int t, int r, int b);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void DrawFocusRect(LPCRECT rect);
    // The text's top-left corner at the point; a font with an escapement turns the text about it.
    BOOL TextOut(int x, int y, const char* text);
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString()); }
    int DrawText(const char* text, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format) { return DrawText(text.GetString(), rect, format); }
    CSize GetTextExtent(const char* text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    COLORREF SetPixel(int x, int y, COLORREF color);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                    int srcWidth, int srcHeight);
    // Draws the source rectangle of a packed bitmap (header, colour table, rows; see dib.h) into
    // the target rectangle, as the system's StretchDIBits with SRCCOPY does (the source counted
    // from the picture's top row). FALSE for bytes that hold no bitmap.
    BOOL StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                       const BYTE* packedDib, size_t size);

    // Printing
    int StartDoc(const char* docName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    // Layer-private
    CDCState* GetState() const { return m_state.get(); }

protected:
    std::unique_ptr<CDCState> m_state;
};

using HDC = CDC*;

// A context with a window's font and resolution outside its paint event: for measuring text
// and device capabilities. A window shows only what its paint event (OnDraw) draws, so what
// is drawn here is not shown.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
};

// A context over a picture of the given size in pixels; the tests and the screen captures
// draw into it and read it back.
class CImageDC : public CDC {
public:
    CImageDC(int width, int height, int dpi = 96);
    ~CImageDC() override;
    BOOL SaveToFile(const char* path) const;  // PNG or BMP by the extension
    COLORREF GetPixel(int x, int y) const;
    // The picture stands for a printer's page: IsPrinting answers TRUE.
    void SetPrinting(BOOL printing);
};
