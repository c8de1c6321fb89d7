/*
 * Wraps a libharu document for drawing reports page by page. The constructor creates the document,
 * fetches the fonts and adds the first page; drawing calls then act on the current page with the
 * remembered font. Without a document or page they do nothing, so callers need not check after
 * each step. Save renders the whole document into memory first and only then lets SaveReportFile
 * touch the target.
 */
#include "reports/report_pdf.h"

#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "reports/report_file.h"

namespace {

// The encoding the program's texts are in.
constexpr char kEncoding[] = "WinAnsiEncoding";
// The order is that of m_fonts, where SetFont takes 0 for regular and 1 for bold.
constexpr const char* kFontNames[] = {"Helvetica", "Helvetica-Bold"};

// Called by the library when an error arises, and directly by LoadJpeg for a file that cannot be
// read.
void ShowLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    AfxMessageBox(ReportPdfErrorText(error, detail), MB_ICONERROR);
}

}  // namespace

// The error is printed in hexadecimal and the detail in decimal: 0x1001 with 2 gives
// "error_no=1001, detail_no=2".
CString ReportPdfErrorText(HPDF_STATUS error, HPDF_STATUS detail) {
    CString text;
    text.Format("ERROR: error_no=%04X, detail_no=%d\n", static_cast<unsigned>(error), static_cast<int>(detail));
    return text;
}

CReportPdf::CReportPdf() : m_doc(HPDF_New(ShowLibraryError, nullptr)) {
    if (!m_doc) return;
    // The fonts must be there before AddPage, which selects one for the new page.
    for (int f = 0; f < 2; ++f) m_fonts[f] = HPDF_GetFont(m_doc, kFontNames[f], kEncoding);
    AddPage();
}

CReportPdf::~CReportPdf() {
    if (m_doc) HPDF_Free(m_doc);
}

bool CReportPdf::AddPage() {
    if (!m_doc) return false;
    HPDF_Page page = HPDF_AddPage(m_doc);
    if (!page || HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT) != HPDF_OK) return false;
    // Set only once the page has its size; on failure the previous page stays current.
    m_page = page;
    ++m_pages;
    // A new page starts with no font in libharu, so the remembered one is applied again.
    SetFont(m_face, m_size);
    return true;
}

void CReportPdf::SetFont(Face face, float size) {
    m_face = face;
    m_size = size;
    HPDF_Font font = m_fonts[face == Face::Bold ? 1 : 0];
    if (m_page && font) HPDF_Page_SetFontAndSize(m_page, font, size);
}

float CReportPdf::Text(float x, float y, const CString& text) {
    if (!m_page) return x;
    HPDF_Page_BeginText(m_page);
    HPDF_Page_MoveTextPos(m_page, x, y);
    HPDF_Page_ShowText(m_page, text.GetString());
    // Read before the text object ends, as the position belongs to it.
    const float end = HPDF_Page_GetCurrentTextPos(m_page).x;
    HPDF_Page_EndText(m_page);
    return end;
}

float CReportPdf::TextWidth(const CString& text) const {
    return m_page ? HPDF_Page_TextWidth(m_page, text.GetString()) : 0.0f;
}

std::vector<CString> CReportPdf::WrapText(const CString& text, float width) const {
    std::vector<CString> lines;
    int start = 0;
    const int n = text.GetLength();
    while (start < n) {
        // The longest run from start that fits; a line holds one character at least.
        int end = start + 1;
        while (end < n && TextWidth(text.Mid(start, end + 1 - start)) <= width) ++end;
        // With room for nine characters, "one two three" first yields "one two t"; the next
        // character is no blank, so the run goes back to the blank at 7 and the line becomes "one
        // two". A run that stops right at a blank is kept whole.
        if (end < n && text[end] != ' ') {
            // Back to the last blank of the run, when there is one, so that words stay whole.
            const int blank = text.Mid(start, end - start).ReverseFind(' ');
            // A blank at position 0 does not count, since breaking there would give an empty line.
            if (blank > 0) end = start + blank + 1;
        }
        CString line = text.Mid(start, end - start);
        line.TrimRight(' ');
        lines.push_back(line);
        // The blanks at a break belong to neither line.
        for (start = end; start < n && text[start] == ' ';) ++start;
    }
    return lines;
}

HPDF_Image LoadJpegBytes(HPDF_Doc doc, const std::string& bytes) {
    return HPDF_LoadJpegImageFromMem(doc, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                     static_cast<HPDF_UINT>(bytes.size()));
}

void CReportPdf::Box(float x, float y, float width, float height) {
    if (!m_page) return;
    HPDF_Page_SetLineWidth(m_page, 1);
    // PDF y coordinates grow upwards, so the negative height draws the box downwards from y.
    HPDF_Page_Rectangle(m_page, x, y, width, -height);
    HPDF_Page_Stroke(m_page);
}

HPDF_Image CReportPdf::LoadJpeg(const CString& path) {
    if (!m_doc) return nullptr;
    std::string bytes;
    CFileException unread;
    HPDF_Image image = nullptr;
    if (AfxReadFile(path, bytes, &unread))
        image = LoadJpegBytes(m_doc, bytes);
    else  // told as the library tells a picture file it cannot open
        ShowLibraryError(HPDF_FILE_OPEN_ERROR, static_cast<HPDF_STATUS>(unread.m_lOsError), nullptr);
    // The error has been shown; without the reset the library would refuse the rest of the
    // document, which is made without the picture.
    if (!image) HPDF_ResetError(m_doc);
    return image;
}

void CReportPdf::DrawImage(HPDF_Image image, float x, float y, float width, float height) {
    if (m_page && image) HPDF_Page_DrawImage(m_page, image, x, y, width, height);
}

BOOL CReportPdf::ToBytes(std::vector<BYTE>& bytes) {
    if (!m_doc || HPDF_SaveToStream(m_doc) != HPDF_OK) return FALSE;
    bytes.assign(HPDF_GetStreamSize(m_doc), 0);
    // Rewinds the stream so that reading starts at the first byte.
    if (bytes.empty() || HPDF_ResetStream(m_doc) != HPDF_OK) return FALSE;
    HPDF_UINT32 read = static_cast<HPDF_UINT32>(bytes.size());
    // The count goes in as the buffer's size and comes back as the bytes delivered; a short read
    // counts as failure.
    return HPDF_ReadFromStream(m_doc, bytes.data(), &read) == HPDF_OK && read == bytes.size();
}

BOOL CReportPdf::Save(const CString& path) {
    std::vector<BYTE> bytes;
    return ToBytes(bytes) && SaveReportFile(path, bytes.data(), bytes.size());
}
