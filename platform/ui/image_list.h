// Image lists: rows of small pictures of one size that lists draw beside their items. A
// picture is added from a bitmap whose mask colour is transparent; drawing can blend the
// picture half-way into a colour (a cut or highlighted item) and lay an overlay image over
// it (overlay number in bits 8-11 of the draw style).
#pragma once

#include <vector>

#include "platform/ui/dc.h"

enum : UINT { ILC_MASK = 0x0001, ILC_COLOR24 = 0x0018 };
enum : UINT {
    ILD_NORMAL = 0x0000,
    ILD_TRANSPARENT = 0x0001,
    ILD_BLEND25 = 0x0002,
    ILD_BLEND50 = 0x0004,
    ILD_OVERLAYMASK = 0x0F00,
};
constexpr UINT INDEXTOOVERLAYMASK(UINT overlay) { return overlay << 8; }
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// The program's own small pictures (16 x 16, white transparent).
enum : UINT {
    IDB_FOLDER_CLOSED = 171,
    IDB_FOLDER_OPEN = 172,
    IDB_PAGE_BLANK = 173,
    IDB_PAGE_TEXT = 174,
    IDB_MAGNIFIER = 248,
};

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    BOOL IsCreated() const { return m_cx > 0; }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    int GetImageWidth() const { return m_cx; }
    int GetImageHeight() const { return m_cy; }
    // Changes whenever pictures may change in place (the list deleted or made again), and no
    // two lists share one: what was drawn from the list can be kept under it.
    unsigned long long GetVersion() const { return m_version; }
    // Adds the bitmap, cut into pictures of the list's width; pixels of the mask colour are
    // transparent. Answers the index of the first new picture, -1 on failure.
    int Add(const CBitmap* bitmap, COLORREF mask);
    // Adds one of the program's own pictures (IDB_*); -1 for an unknown number.
    int AddPicture(UINT pictureId);
    // Overlay number 1..15 draws picture image over the others.
    BOOL SetOverlayImage(int image, int overlay);
    BOOL Draw(CDC* dc, int image, POINT at, UINT style) const;
    // background: the colour under transparent pixels (CLR_NONE: left as it is); foreground:
    // the colour blended in with ILD_BLEND25 / ILD_BLEND50.
    BOOL DrawEx(CDC* dc, int image, POINT at, SIZE size, COLORREF background, COLORREF foreground,
                UINT style) const;

private:
    struct Picture {
        std::vector<COLORREF> pixels;
        std::vector<bool> opaque;
    };
    void DrawPicture(CDC* dc, const Picture& picture, POINT at, SIZE size, COLORREF background,
                     COLORREF foreground, UINT style) const;

    int m_cx = 0;
    int m_cy = 0;
    std::vector<Picture> m_images;
    int m_overlays[16] = {};  // picture index + 1 per overlay number
    unsigned long long m_version = NextVersion();
    static unsigned long long NextVersion();
};
