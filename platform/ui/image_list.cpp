/*
 * Keeps small pictures of one size as pixel colours with an opaque flag for each pixel, and paints
 * them onto a device context. Create sets the size and has to come first, since both ways of
 * adding refuse a list without one. New pictures go at the end, so indexes handed out earlier hold
 * until the list is deleted or created again. Drawing paints the base picture and then, if the
 * style names one, an overlay taken from the same list. Deleting takes a new version number, so
 * drawings kept under the old one no longer match.
 */
#include "platform/ui/image_list.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace {

// The program's pictures as 16 rows of 16 characters: '.' white (transparent), 'k' black
// outline, 'y' folder yellow, 'o' folder shade, 'w' page white, 'g' text grey, 'b' glass blue.
struct PictureRows {
    UINT id;
    // AddPicture reads characters 0 to 15 of rows 0 to 15 without checking, so each picture needs
    // all its rows at full length.
    const char* rows[16];
};

const PictureRows kPictures[] = {
    {.id = IDB_FOLDER_CLOSED,
     .rows = {"................", "................", "..kkkkk.........", ".kyyyyyk........",
              "kyyyyyyykkkkkkk.", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok",
              "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok",
              "kyyyyyyyyyyyyyok", "kooooooooooooook", ".kkkkkkkkkkkkkk.", "................"}},
    {.id = IDB_FOLDER_OPEN,
     .rows = {"................", "................", "..kkkkk.........", ".kyyyyyk........",
              "kyyyyyyykkkkkk..", "kyyyyyyyyyyyyyk.", "kyyykkkkkkkkkkkk", "kyykyyyyyyyyyyyk",
              "kyykyyyyyyyyyyk.", "kykyyyyyyyyyyyk.", "kykyyyyyyyyyyk..", "kkyyyyyyyyyyyk..",
              "kkyyyyyyyyyyk...", "kkkkkkkkkkkkk...", "................", "................"}},
    {.id = IDB_PAGE_BLANK,
     .rows = {"..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkwk...", "..kwwwwwwwkwwk..",
              "..kwwwwwwwkkkkk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.",
              "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.",
              "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kkkkkkkkkkkkk."}},
    {.id = IDB_PAGE_TEXT,
     .rows = {"..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwgggggwkwk...", "..kwwwwwwwkwwk..",
              "..kwggggggkkkkk.", "..kwwwwwwwwwwwk.", "..kwgggggggggwk.", "..kwwwwwwwwwwwk.",
              "..kwgggggggggwk.", "..kwwwwwwwwwwwk.", "..kwgggggggggwk.", "..kwwwwwwwwwwwk.",
              "..kwggggggwwwwk.", "..kwwwwwwwwwwwk.", "..kwwwwwwwwwwwk.", "..kkkkkkkkkkkkk."}},
    {.id = IDB_MAGNIFIER,
     .rows = {"................", "....kkkkk.......", "...kbbbbbk......", "..kbbwbbbbk.....",
              ".kbbwbbbbbbk....", ".kbwbbbbbbbk....", ".kbbbbbbbbbk....", ".kbbbbbbbbbk....",
              ".kbbbbbbbbbk....", "..kbbbbbbbk.....", "...kbbbbbkkk....", "....kkkkk.kkk...",
              "..........kkkk..", "...........kkkk.", "............kkk.", "................"}},
};

// An unknown letter gets white like '.', but AddPicture marks only '.' as transparent, so the
// letter would be drawn as opaque white.
COLORREF PaletteColor(char c) {
    switch (c) {
        case 'k': return RGB(0, 0, 0);
        case 'y': return RGB(255, 214, 92);
        case 'o': return RGB(196, 148, 32);
        case 'w': return RGB(254, 254, 254);  // not the transparent white
        case 'g': return RGB(128, 128, 128);
        case 'b': return RGB(176, 208, 240);
        default: return RGB(255, 255, 255);
    }
}

// Weighted mean for each channel, rounded down: 255 and 0 at 50 percent give 127, at 25 percent
// 191. The top byte of both colours is dropped.
COLORREF Blend(COLORREF a, COLORREF b, int percentOfB) {
    auto mix = [&](BYTE x, BYTE y) { return (x * (100 - percentOfB) + y * percentOfB) / 100; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

}  // namespace

// The flags and the two counts are ignored. A bad size is refused before anything is deleted, so
// the old list survives it.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0) return FALSE;
    // Has to run before the size is stored, because it sets the size to zero.
    DeleteImageList();
    m_cx = cx;
    m_cy = cy;
    return TRUE;
}

// One counter serves all lists, and it is atomic so that lists made on different threads still get
// different numbers. The first number is 1.
unsigned long long CImageList::NextVersion() {
    static std::atomic<unsigned long long> versions{0};
    return ++versions;
}

BOOL CImageList::DeleteImageList() {
    const BOOL had = IsCreated();
    // Taken even when the list was already empty.
    m_version = NextVersion();
    m_images.clear();
    // Overlay entries refer to pictures by index, so they must go together with the pictures.
    std::fill(std::begin(m_overlays), std::end(m_overlays), 0);
    m_cx = m_cy = 0;
    return had;
}

// Cuts from left to right and uses only the top rows up to the list's height. With 16-pixel
// pictures a bitmap 40 wide gives two, from columns 0 and 16, and the last 8 columns are dropped.
int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
    if (!IsCreated() || !bitmap) return -1;
    const CSize size = bitmap->GetBitmapDimension();
    if (size.cx < m_cx || size.cy < m_cy) return -1;
    const int first = GetImageCount();
    for (int left = 0; left + m_cx <= size.cx; left += m_cx) {
        Picture picture;
        for (int y = 0; y < m_cy; ++y) {
            for (int x = 0; x < m_cx; ++x) {
                // The top byte is cleared here and in the mask, so only the three colour channels
                // are compared.
                const COLORREF c = bitmap->GetPixel(left + x, y) & 0xFFFFFF;
                picture.pixels.push_back(c);
                picture.opaque.push_back(c != (mask & 0xFFFFFF));
            }
        }
        m_images.push_back(std::move(picture));
    }
    return first;
}

int CImageList::AddPicture(UINT pictureId) {
    const auto row = std::find_if(std::begin(kPictures), std::end(kPictures),
                                  [&](const PictureRows& p) { return p.id == pictureId; });
    if (row == std::end(kPictures) || !IsCreated()) return -1;
    Picture picture;
    for (int y = 0; y < m_cy; ++y) {
        for (int x = 0; x < m_cx; ++x) {
            // The drawings are fixed at 16 x 16: a smaller list crops them, a larger one gets
            // transparent pixels to the right and below.
            const char c = y < 16 && x < 16 ? row->rows[y][x] : '.';
            picture.pixels.push_back(PaletteColor(c));
            picture.opaque.push_back(c != '.');
        }
    }
    m_images.push_back(std::move(picture));
    return GetImageCount() - 1;
}

// The picture must already be in the list. Overlay 0 is refused because zero overlay bits in a
// draw style mean no overlay.
BOOL CImageList::SetOverlayImage(int image, int overlay) {
    if (image < 0 || image >= GetImageCount() || overlay < 1 || overlay > 15) return FALSE;
    // Stored one higher, so that 0 can mean unset: picture 0 is kept as 1.
    m_overlays[overlay] = image + 1;
    return TRUE;
}

// With both colours CLR_NONE, transparent pixels are left alone even without ILD_TRANSPARENT, and
// the blend bits have no effect.
BOOL CImageList::Draw(CDC* dc, int image, POINT at, UINT style) const {
    return DrawEx(dc, image, at, SIZE{m_cx, m_cy}, CLR_NONE, CLR_NONE, style);
}

BOOL CImageList::DrawEx(CDC* dc, int image, POINT at, SIZE size, COLORREF background, COLORREF foreground,
                        UINT style) const {
    if (!dc || image < 0 || image >= GetImageCount()) return FALSE;
    // A zero or negative extent stands for the list's own.
    if (size.cx <= 0) size.cx = m_cx;
    if (size.cy <= 0) size.cy = m_cy;
    DrawPicture(dc, m_images[image], at, size, background, foreground, style);
    // Four bits give 0 to 15, which fits the overlay array: style 0x0200 selects overlay 2. The
    // overlay is then drawn without a background, so the base picture stays visible around it.
    const UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
    if (overlay != 0 && m_overlays[overlay] != 0)
        DrawPicture(dc, m_images[m_overlays[overlay] - 1], at, size, CLR_NONE, foreground, style);
    return TRUE;
}

void CImageList::DrawPicture(CDC* dc, const Picture& picture, POINT at, SIZE size, COLORREF background,
                             COLORREF foreground, UINT style) const {
    // When both blend bits are set, the 50 percent one wins.
    const int blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
    // Without ILD_TRANSPARENT the mask shows the background colour.
    const bool transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE;
    // The size only crops and never stretches: a larger one leaves the extra area untouched.
    for (int y = 0; y < std::min<int>(size.cy, m_cy); ++y) {
        for (int x = 0; x < std::min<int>(size.cx, m_cx); ++x) {
            // Row by row, the order in which Add and AddPicture push the pixels.
            const size_t i = static_cast<size_t>(y * m_cx + x);
            COLORREF c;
            if (picture.opaque[i]) c = picture.pixels[i];
            else if (!transparent) c = background;
            else continue;
            // Only the picture's own pixels are blended; a filled-in background keeps its exact
            // colour.
            if (blend != 0 && foreground != CLR_NONE && picture.opaque[i]) c = Blend(c, foreground, blend);
            dc->SetPixel(at.x + x, at.y + y, c);
        }
    }
}
