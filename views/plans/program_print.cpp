// Printing a channel plan: fixed-pitch text lines that the record supplies, under a boxed title
// and above a page number, in tenths of a millimetre (y negative downwards). The cable meters'
// measurement tables end with DOCSIS pages and an upstream page.
#include <algorithm>
#include <iterator>

#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/print_support.h"
#include "views/plans/program_view.h"
#include "views/plans/properties_bar_host.h"

namespace {

constexpr UINT kIdsDocsis = 22055;
constexpr UINT kIdsDocsisHeading = 22095;
constexpr UINT kIdsUpstreamHeading = 22096;
// Used before the printer and its orientation are known, for the range the print dialog offers.
// OnPrint later replaces the maximum: 40 rows of model 39 give 3 pages here, but 2 on portrait
// paper with 38 rows a page.
constexpr int kEstimatedRowsPerPage = 22;
constexpr int kTextX = 100;
// Lines start from this fixed height, not from the bottom of the title box, so a plan without a
// title keeps its lines in the same place.
constexpr int kFirstLineY = -150;

// Pairs a font member of the view with its description, so that starting and ending a job go
// through the same table.
struct PrintFont {
    CFont* CProgramView::*member;
    PrintFontSpec spec;
};
const PrintFont kPrintFonts[] = {
    {.member = &CProgramView::m_pTableFont, .spec = {.face = "Courier New", .points = 8, .weight = FW_NORMAL, .pitchAndFamily = FF_ROMAN}},
    {.member = &CProgramView::m_pTitleFont, .spec = {.face = "Arial", .points = 18, .weight = FW_BOLD, .pitchAndFamily = FF_SWISS}},
    {.member = &CProgramView::m_pSmallFont, .spec = {.face = "Arial", .points = 6, .weight = FW_NORMAL, .pitchAndFamily = FF_SWISS}},
    {.member = &CProgramView::m_pLargeFont, .spec = {.face = "Arial", .points = 38, .weight = FW_BOLD, .pitchAndFamily = FF_SWISS}},
};

// Rows of page 1 by installer kind, and of later pages.
struct RowsPerPage {
    int installerKind;  // -1: any other kind
    int portrait;
    int landscape;
};
// The row with -1 must stay last: OnPrint searches the rows before it and falls back on it when
// none matches.
const RowsPerPage kFirstPageRows[] = {
    {.installerKind = 1, .portrait = 32, .landscape = 20},
    {.installerKind = 2, .portrait = 28, .landscape = 16},
    {.installerKind = 19, .portrait = 34, .landscape = 22},
    {.installerKind = -1, .portrait = 38, .landscape = 24},
};
constexpr RowsPerPage kLaterPageRows = {.installerKind = -1, .portrait = 38, .landscape = 24};

// Models whose tables print four lines of information above the rows.
bool HasInfoBlockModel(int model) {
    // Model 39 is in the range, so its 40 rows count as 44 lines; models 0 and 25 are not, and add
    // nothing.
    return (model >= 18 && model <= 105 && model != 25 && model != 29) || model == 1000 || model == 1001;
}

bool IsCableModemModel(int model) { return model == 39 || model == 46 || model == 48; }

// Pages for lines with rows per page; the last page is counted when the lines, or the lines
// with two more per page, do not fill it.
int PagesFor(int lines, int rowsPerPage) {
    if (rowsPerPage <= 0) return 0;
    int pages = lines / rowsPerPage;
    // With 22 lines at 22 a page, the first division gives 1 and 22 + 2 leaves a remainder of 2,
    // so the answer is 2. No lines give no page.
    if ((lines + 2 * pages) % rowsPerPage != 0 || lines % rowsPerPage != 0) ++pages;
    return pages;
}

// Measures the font that is selected at the moment, so the caller selects its font first. The
// result is positive, and going down the page means subtracting it.
int LineStep(CDC* dc) {
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

// The trimmed cell must equal the resource text exactly: " DOCSIS " counts and "DOCSIS 3" does
// not. Counting and printing both use this test, so that the pages counted match the entries
// printed.
bool IsDocsisEntry(CProgram* record, int row) {
    CString text;
    record->GetCellText(static_cast<WORD>(row), 1, text);
    text.Trim();
    return text == CString::FromId(kIdsDocsis);
}

}  // namespace

// Both output pointers may be null, and are cleared before the early return. The row count handed
// back includes the two heading lines, which OnPrint has to take off again.
int CProgramView::CountPages(int rowsPerPage, int* docsisPages, int* docsisRows) {
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (docsisPages) *docsisPages = 0;
    if (docsisRows) *docsisRows = 0;
    if (!doc || !record) return 0;
    int lines = record->GetCount();
    if (HasInfoBlockModel(doc->m_nModelCode)) lines += 4;
    int pages = PagesFor(lines, rowsPerPage);
    if (IsCableModemModel(doc->m_nModelCode) && record->GetTypeCode() == 34) {
        int docsis = 0;
        for (int row = 0; row < record->GetCount(); ++row)
            if (IsDocsisEntry(record, row)) ++docsis;
        if (docsis > 0) docsis += 2;  // the heading and the title line
        const int extra = PagesFor(docsis, rowsPerPage);
        // The added 1 is the upstream page, which comes even without DOCSIS entries: an empty
        // record of model 39 has 4 lines, so 1 page and 1 more.
        pages += extra + 1;
        if (docsisPages) *docsisPages = extra;
        if (docsisRows) *docsisRows = docsis;
    }
    return pages;
}

BOOL CProgramView::OnPreparePrinting(CPrintInfo* info) {
    info->SetMaxPage(static_cast<UINT>(CountPages(kEstimatedRowsPerPage)));
    m_nPrintRow = 0;
    return DoPreparePrinting(info);
}

void CProgramView::OnBeginPrinting(CDC* dc, CPrintInfo*) {
    for (const PrintFont& font : kPrintFonts) {
        // Fonts left from an earlier job are deleted first; on a null pointer this does nothing.
        delete (this->*font.member);
        this->*font.member = new CFont;
        CreatePrintFont(*(this->*font.member), font.spec);
    }
    // VERTSIZE and HORZSIZE are in millimetres, so 297 becomes 2970, the unit that MM_LOMETRIC
    // uses in OnPrint.
    m_nPageHeight = dc->GetDeviceCaps(VERTSIZE) * 10;
    m_nPageWidth = dc->GetDeviceCaps(HORZSIZE) * 10;
    // The bar comes back when a channel-plan view next gains the focus.
    CPropertiesBarHost* host = BarHost();
    if (host && host->m_pShownPropertiesBar) {
        ShowBar(host->m_pShownPropertiesBar, FALSE);
        host->m_pShownPropertiesBar = nullptr;
    }
}

void CProgramView::OnEndPrinting(CDC*, CPrintInfo*) {
    for (const PrintFont& font : kPrintFonts) {
        delete (this->*font.member);
        // The null also tells OnPrint that no job is running, and keeps the destructor from
        // deleting the font again.
        this->*font.member = nullptr;
    }
    // The list's count again, as filling it left it.
    if (CProgram* record = GetRecord()) RecountDrawnRows(record, record->GetCount());
}

// Reads the rows before the given one and throws their text away, so that a record that counts
// what it has drawn stands where it would after printing them. The given row itself is not read.
void CProgramView::RecountDrawnRows(CProgram* record, int row) {
    record->ClearSelection();
    CString skipped;
    for (int r = 0; r < row; ++r) {
        skipped.Empty();
        record->GetRowText(static_cast<WORD>(r), skipped);
    }
}

void CProgramView::DrawPrintHeader(CDC* dc) {
    const CPlanRecordDoc* doc = GetDocument();
    if (!doc || doc->m_strTitle.IsEmpty()) return;
    const int t = dc->GetTextExtent(doc->m_strTitle).cx;
    const int h = LineStep(dc);
    // The box reaches 5 mm beyond the text on both sides. On a page 2100 wide, a title 500 wide
    // gets a box from 750 to 1350.
    dc->Rectangle((m_nPageWidth - t - 100) / 2, -200, (m_nPageWidth + t + 100) / 2, -100);
    dc->TextOut((m_nPageWidth - t) / 2, h / 2 - 150, doc->m_strTitle);
}

void CProgramView::DrawPageNumber(CDC* dc) {
    CString text;
    text.Format("Page %d", m_nCurrentPage);
    dc->TextOut((m_nPageWidth - dc->GetTextExtent(text).cx) / 2, 150 - m_nPageHeight, text);
}

// Works out the rows from the page number alone, without relying on earlier pages having been
// drawn. Each way out must put the map mode back.
void CProgramView::OnPrint(CDC* dc, CPrintInfo* info) {
    m_nSavedMapMode = dc->SetMapMode(MM_LOMETRIC);
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (!m_pTitleFont || !doc || !record) {  // the job did not begin
        dc->SetMapMode(m_nSavedMapMode);
        return;
    }
    m_pSavedFont = dc->SelectObject(m_pTitleFont);
    DrawPrintHeader(dc);
    dc->SelectObject(m_pSavedFont);

    const int n = static_cast<int>(info->m_nCurPage);
    m_nCurrentPage = n;
    const bool portrait = m_nPageWidth < m_nPageHeight;
    const int kind = record->GetInstallerInfoKind();
    const RowsPerPage* first = std::find_if(std::begin(kFirstPageRows), std::end(kFirstPageRows) - 1,
                                            [kind](const RowsPerPage& r) { return r.installerKind == kind; });
    const int firstRows = portrait ? first->portrait : first->landscape;
    m_nRowsPerPage = n == 1 ? firstRows : portrait ? kLaterPageRows.portrait : kLaterPageRows.landscape;
    int docsisPages = 0, docsisRows = 0;
    // The count follows the rows of the page being drawn, so it can change during the job. With 40
    // lines on landscape paper and installer kind 2, page 1 takes 16 rows and gives 3 pages; page
    // 2 takes 24 and lowers the maximum to 2.
    const int pages = CountPages(m_nRowsPerPage, &docsisPages, &docsisRows);
    info->SetMaxPage(static_cast<UINT>(pages));
    m_nPrintRow = 0;
    int y = kFirstLineY;
    if (n > pages) {
        dc->SetMapMode(m_nSavedMapMode);
        return;
    }
    dc->SelectObject(m_pSmallFont);
    DrawPageNumber(dc);
    dc->SelectObject(m_pSavedFont);

    const bool cableModem = IsCableModemModel(doc->m_nModelCode) && record->GetTypeCode() == 34;
    const bool upstream = cableModem && n != 1 && n == pages;
    // The DOCSIS pages stand directly before the last page: with 3 pages, one of them DOCSIS, page
    // 2 is the DOCSIS page and page 3 the upstream page.
    const bool docsis = cableModem && n != 1 && n >= pages - docsisPages && n <= pages - 1;
    m_nFirstPageRows = firstRows;
    if (n == 1) {
        m_nPrintRow = 0;
        m_nPrintRowLimit = m_nFirstPageRows;
    } else if (docsis) {
        // On these pages m_nPrintRow counts DOCSIS entries and not rows of the record; the first
        // DOCSIS page starts at 0.
        m_nPrintRow = (n - (pages - docsisPages)) * m_nRowsPerPage;
        m_nPrintRowLimit = m_nPrintRow + m_nRowsPerPage;
    } else if (!upstream) {
        // Page 2 starts after the rows of page 1, and later pages add their own size: with 16 rows
        // first and 24 later, page 2 starts at row 16 and page 3 at row 40.
        m_nPrintRow = (n - 2) * m_nRowsPerPage + m_nFirstPageRows;
        m_nPrintRowLimit = m_nPrintRow + m_nRowsPerPage;
    }

    dc->SelectObject(m_pTableFont);
    const int h = LineStep(dc);
    CString line;
    if (n == 1) {
        for (const CString& setupLine : doc->m_strInfo) {
            if (setupLine.IsEmpty()) continue;
            y -= h;
            dc->TextOut(kTextX, y, setupLine);
        }
        // The record answers 0 together with its last line, so the line is drawn before the answer
        // ends the loop.
        for (BOOL more = TRUE; more;) {
            y -= h;
            more = record->GetInfoLine(line);
            dc->TextOut(kTextX, y, line);
        }
    } else {
        y -= h;
        if (upstream) dc->TextOut(kTextX, y, CString::FromId(kIdsUpstreamHeading));
        else if (docsis) dc->TextOut(kTextX, y, CString::FromId(kIdsDocsisHeading));
        else if (record->GetDataFileLine(line)) dc->TextOut(kTextX, y, line);
    }
    y -= 2 * h;

    CString separator;
    const BOOL hasSeparator = docsis ? record->GetSeparatorLine2(separator) : record->GetSeparatorLine(separator);
    if (!upstream) {
        if (hasSeparator) {
            dc->TextOut(kTextX, y, separator);
            y -= h;
        }
        for (BOOL more = TRUE; more;) {
            // On DOCSIS pages GetRowText2 supplies the column heading lines; the entries
            // themselves come from GetCellText2 below.
            more = docsis ? record->GetRowText2(line) : record->GetHeaderLine(line);
            dc->TextOut(kTextX, y, line);
            y -= h;
        }
        if (hasSeparator) dc->TextOut(kTextX, y, separator);
    }

    const int count = record->GetCount();
    if (upstream) {
        for (BOOL more = TRUE; more;) {
            y -= h;
            more = record->GetCableModemText(line);
            dc->TextOut(kTextX, y, line);
        }
    } else if (docsis) {
        // Past the DOCSIS entries that earlier pages printed.
        int k = 0;
        for (int skipped = 0; k < count && skipped < m_nPrintRow; ++k)
            if (IsDocsisEntry(record, k)) ++skipped;
        while (m_nPrintRow < m_nPrintRowLimit && k < count) {
            while (k < count && !IsDocsisEntry(record, k)) ++k;
            if (k < count) ++k;
            y -= h;
            record->GetCellText2(static_cast<WORD>(k - 1), line);
            dc->TextOut(kTextX, y, line);
            if (record->GetSeparatorLine2(separator)) {
                y -= h;
                dc->TextOut(kTextX, y, separator);
            }
            // docsisRows holds two heading lines more than there are entries, so this is the index
            // of the last entry: 4 - 3 = 1 for two entries. Going on would run to the end of the
            // record and print its last row as an entry.
            if (m_nPrintRow == docsisRows - 3) break;
            ++m_nPrintRow;
        }
    } else {
        // A page may be drawn alone or again (the preview): the rows before it count as drawn.
        RecountDrawnRows(record, std::min(m_nPrintRow, count));
        for (; m_nPrintRow < m_nPrintRowLimit && m_nPrintRow < count; ++m_nPrintRow) {
            y -= h;
            line.Empty();  // the records append their row to the text they are given
            record->GetRowText(static_cast<WORD>(m_nPrintRow), line);
            dc->TextOut(kTextX, y, line);
            if (hasSeparator) {
                y -= h;
                dc->TextOut(kTextX, y, separator);
            }
        }
    }
    dc->SelectObject(m_pSavedFont);
    dc->SetMapMode(m_nSavedMapMode);
}

void CProgramView::OnFilePrintPreview() { AfxPrintPreview(this); }
