// Printing a link document: received lines in a fixed-pitch font, up to 58 a page, or captured
// screens, up to three a page, each 120 mm wide per 256 pixels and centred; a boxed title on
// every page, the page number at its foot, the info lines and a separator on page 1.
#include <cmath>
#include <memory>

#include "plan/orvane_doc.h"
#include "platform/ui/dc.h"
#include "platform/ui/dib.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/print_support.h"
#include "views/link/orvane_view.h"

namespace {

// Ties a font member of the view to its description, so that one table drives both the creation in
// OnBeginPrinting and the deletion in OnEndPrinting.
struct LinkPrintFont {
    CFont* COrvaneView::*member;
    PrintFontSpec spec;
};

constexpr int kTextX = 150;
// Tenths of a millimetre with y growing upwards, as in MM_LOMETRIC: −300 is 30 mm below the top.
constexpr int kFirstLineY = -300;
constexpr COLORREF kRuleColour = RGB(15, 15, 15);

// Measures the font selected at the time, in units of the current map mode, so callers must select
// theirs first.
int LineHeight(CDC* dc) {
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

// Printer dots per tenth of a millimetre.
double DotsPerTenth(CDC* dc, int capability) { return dc->GetDeviceCaps(capability) / 254.0; }

void DrawRule(CDC* dc, int fromX, int toX, int y) {
    CPen pen(PS_SOLID, 1, kRuleColour);
    CPen* previous = dc->SelectObject(&pen);
    dc->MoveTo(fromX, y);
    dc->LineTo(toX, y);
    // The pen must leave the context before its destructor deletes it.
    dc->SelectObject(previous);
}

// The header of page 1: the non-empty info lines, and one more line for the separator.
int HeaderSize(const COrvaneDoc& doc) {
    int size = 0;
    for (const CString& line : doc.m_strInfo)
        if (!line.IsEmpty()) ++size;
    // Two info lines give 3, none gives 0, so a document without them has no separator either.
    return size > 0 ? size + 1 : 0;
}

const LinkPrintFont kLinkPrintFonts[] = {
    {.member = &COrvaneView::m_pBodyFont, .spec = {.face = "Courier New", .points = 8, .weight = FW_NORMAL, .pitchAndFamily = FF_ROMAN}},
    {.member = &COrvaneView::m_pTitleFont, .spec = {.face = "Arial", .points = 18, .weight = FW_BOLD, .pitchAndFamily = FF_SWISS}},
    {.member = &COrvaneView::m_pPageNumberFont, .spec = {.face = "Arial", .points = 6, .weight = FW_NORMAL, .pitchAndFamily = FF_SWISS}},
};

}  // namespace

// Fills m_firstPages with the document index that starts each printed page. With 100 lines and no
// info this gives {0, 58, 100}; two info lines take 3 places on page 1 and give {0, 55, 100}.
int COrvaneView::Paginate() {
    m_firstPages.clear();
    const COrvaneDoc* doc = GetDocument();
    if (!doc) return 0;
    int header = HeaderSize(*doc);
    int pages = 0;
    int lines = 0;
    int pictures = 0;
    const int count = doc->GetPageCount();
    for (int index = 0; index < count; ++index) {
        switch (doc->GetPageKind(static_cast<WORD>(index))) {
        case 1:
            // Lines and pictures never share a printed page: a change of kind resets the counters,
            // and a counter of 0 starts a new page.
            if (pictures != 0) lines = pictures = 0;
            if (lines == 0) {
                if (header != 0) {
                    lines = header;
                    header = 0;
                }
                ++pages;
                m_firstPages.push_back(static_cast<WORD>(index));
            }
            if (++lines == kLinesPerPage) lines = 0;
            break;
        case 2:
            if (lines != 0) lines = pictures = 0;
            if (pictures == 0) {
                if (header != 0) {
                    // The header takes the first of the three picture places, so five pictures
                    // split into two and three.
                    pictures = 1;
                    header = 0;
                }
                ++pages;
                m_firstPages.push_back(static_cast<WORD>(index));
            }
            if (++pictures == kPicturesPerPage) pictures = 0;
            break;
        default: break;
        }
    }
    // The closing entry is the end of the last page; OnPrint reads entry n as the end of page n.
    m_firstPages.push_back(static_cast<WORD>(count));
    return pages;
}

BOOL COrvaneView::OnPreparePrinting(CPrintInfo* info) {
    m_nPrintPageCount = static_cast<WORD>(Paginate());
    // Set before DoPreparePrinting, so that the page range is known when the print dialog appears.
    info->SetMaxPage(m_nPrintPageCount);
    m_nCurrentDocPage = 0;
    return DoPreparePrinting(info);
}

void COrvaneView::OnBeginPrinting(CDC* dc, CPrintInfo*) {
    for (const LinkPrintFont& font : kLinkPrintFonts) {
        // Fonts left by an earlier start are replaced; deleting a null pointer does nothing.
        delete (this->*font.member);
        this->*font.member = new CFont;
        CreatePrintFont(*(this->*font.member), font.spec);
    }
    // Millimetres times ten give the units of MM_LOMETRIC: 297 mm become 2970.
    m_nPageHeight = dc->GetDeviceCaps(VERTSIZE) * 10;
    m_nPageWidth = dc->GetDeviceCaps(HORZSIZE) * 10;
    // A preview lays its pages out again after the list of an earlier run was emptied.
    if (m_firstPages.empty()) m_nPrintPageCount = static_cast<WORD>(Paginate());
}

void COrvaneView::OnEndPrinting(CDC*, CPrintInfo*) {
    for (const LinkPrintFont& font : kLinkPrintFonts) {
        delete (this->*font.member);
        // OnPrint takes a null title font as the sign that no job is running.
        this->*font.member = nullptr;
    }
    m_firstPages.clear();
}

void COrvaneView::OnPrint(CDC* dc, CPrintInfo* info) {
    m_nSavedMapMode = dc->SetMapMode(MM_LOMETRIC);
    const COrvaneDoc* doc = GetDocument();
    if (!m_pTitleFont || !doc) {  // the job did not begin
        dc->SetMapMode(m_nSavedMapMode);
        return;
    }
    // Selected before PrintTitleBox, which measures its text with the current font.
    m_pSavedFont = dc->SelectObject(m_pTitleFont);
    PrintTitleBox(dc);
    m_nCurrentPrintPage = static_cast<int>(info->m_nCurPage);
    // Page n needs entries n − 1 and n of m_firstPages; a page beyond them gets only the title
    // box.
    if (m_nCurrentPrintPage > static_cast<int>(info->GetMaxPage()) ||
        static_cast<size_t>(m_nCurrentPrintPage) >= m_firstPages.size()) {
        dc->SelectObject(m_pSavedFont);
        dc->SetMapMode(m_nSavedMapMode);
        return;
    }
    dc->SelectObject(m_pPageNumberFont);
    PrintPageNumber(dc);
    dc->SelectObject(m_pBodyFont);
    const int lh = LineHeight(dc);

    int y = kFirstLineY;
    bool headerMark = false;
    if (m_nCurrentPrintPage == 1) {
        bool written = false;
        for (const CString& line : doc->m_strInfo) {
            if (line.IsEmpty()) continue;
            y -= lh;
            dc->TextOut(kTextX, y, line);
            written = true;
        }
        if (written) {
            y -= 2 * lh;
            PrintSeparator(dc, y);
            y -= 2 * lh;
            // Remembers that the header stands above, so that a first picture moves to slot 1, the
            // place Paginate kept free for it.
            headerMark = true;
        }
    }

    int slot = 0;
    const int first = m_firstPages[static_cast<size_t>(m_nCurrentPrintPage - 1)];
    const int end = m_firstPages[static_cast<size_t>(m_nCurrentPrintPage)];
    for (m_nCurrentDocPage = first; m_nCurrentDocPage < end; ++m_nCurrentDocPage) {
        const WORD page = static_cast<WORD>(m_nCurrentDocPage);
        switch (doc->GetPageKind(page)) {
        case 1:
            if (const CString* text = doc->GetTextPage(page)) dc->TextOut(kTextX, y, *text);
            y -= lh;
            headerMark = false;
            break;
        case 2:
            // PrintPicture reckons in device dots with y growing downwards, while text lines need
            // MM_LOMETRIC again afterwards.
            dc->SetMapMode(MM_TEXT);
            if (headerMark) {
                slot = 1;
                headerMark = false;
            }
            PrintPicture(dc, slot, doc->GetPicturePage(page));
            dc->SetMapMode(MM_LOMETRIC);
            ++slot;
            break;
        default: break;
        }
    }
    // The view's font must be out of the context before OnEndPrinting deletes it.
    dc->SelectObject(m_pSavedFont);
    dc->SetMapMode(m_nSavedMapMode);
}

void COrvaneView::PrintTitleBox(CDC* dc) {
    const COrvaneDoc* doc = GetDocument();
    if (!doc || doc->m_strTitle.IsEmpty()) return;
    const int e = dc->GetTextExtent(doc->m_strTitle).cx;
    const int lh = LineHeight(dc);
    // The box is 10 mm wider than the text: a title of 600 on a page of 2100 gives a box from 700
    // to 1400 and text from 750.
    dc->Rectangle((m_nPageWidth - e - 100) / 2, -200, (m_nPageWidth + e + 100) / 2, -100);
    // Half a line above −150, the middle of the box, centres the text vertically.
    dc->TextOut((m_nPageWidth - e) / 2, lh / 2 - 150, doc->m_strTitle);
}

void COrvaneView::PrintPageNumber(CDC* dc) {
    CString text;
    text.Format("Page %d", m_nCurrentPrintPage);
    // The text starts 5 mm above the lower edge, at −2920 on a page of 2970.
    dc->TextOut((m_nPageWidth - dc->GetTextExtent(text).cx) / 2, 50 - m_nPageHeight, text);
}

void COrvaneView::PrintSeparator(CDC* dc, int y) {
    const int kx = dc->GetDeviceCaps(LOGPIXELSX) / 254;
    const int ky = dc->GetDeviceCaps(LOGPIXELSY) / 254;
    DrawRule(dc, 50 * ky, dc->GetDeviceCaps(HORZRES) - 150 * kx, y);
}

void COrvaneView::PrintPicture(CDC* dc, int slot, CBitmap* picture) {
    // A picture whose capture could not be decoded has nothing to print.
    if (!picture || !picture->IsCreated()) return;
    // The printer's exact dots per 0.1 mm, so that 256 pixels print 120 mm wide at any resolution.
    const double kx = DotsPerTenth(dc, LOGPIXELSX);
    const double ky = DotsPerTenth(dc, LOGPIXELSY);
    const int horizontal = dc->GetDeviceCaps(HORZRES);
    // Of the height, 45 mm are kept free, 35 of them above the first slot. At 254 dots per inch
    // and 2970 dots, 2520 remain and the slots start at 350, 1190 and 2030.
    const int usable = static_cast<int>(dc->GetDeviceCaps(VERTRES) - 450 * ky);
    const int y = static_cast<int>(350 * ky) + slot * usable / kPicturesPerPage;
    const CSize size = picture->GetBitmapDimension();
    const int w = static_cast<int>(std::trunc(kx * 1200 * size.cx / 256.0));
    // Same scale as the width, but with the vertical resolution, so the proportions hold even
    // where the two differ: 256 × 128 pixels print 120 × 60 mm.
    const int h = static_cast<int>(std::trunc(ky * 1200 * size.cy / 256.0));
    const int x = (horizontal - w) / 2;
    StretchDrawBitmap(dc, x, y, w, h, picture);
    DrawRule(dc, static_cast<int>(150 * ky), horizontal - static_cast<int>(150 * kx), y + h + 40);
}

void COrvaneView::StretchDrawBitmap(CDC* dc, int x, int y, int width, int height, CBitmap* picture) {
    if (!picture || !picture->IsCreated()) return;
    // Colour pictures print with 16 colours, one-bit pictures with their two.
    const auto* dib = dynamic_cast<const CDibBitmap*>(picture);
    // A bitmap that is not a CDibBitmap also takes the 4-bit path.
    const UINT bitCount = dib && dib->GetBitsPerPixel() == 1 ? 1 : 4;
    const std::vector<BYTE> packed = GetDIBits(*picture, bitCount);
    // Without converted bits nothing is drawn and the rest of the page still prints.
    if (packed.empty()) return;
    const CSize size = picture->GetBitmapDimension();
    dc->StretchDIBits(x, y, width, height, 0, 0, size.cx, size.cy, packed.data(), packed.size());
}

void COrvaneView::OnFilePrintPreview() { AfxPrintPreview(this); }

void COrvaneView::OnUpdateFilePrintPreview(CCmdUI* cmdUI) {
    const COrvaneDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->GetPageCount() > 0);
}
