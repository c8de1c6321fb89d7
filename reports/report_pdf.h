// The PDF reports of the program, drawn with libharu: A4 portrait pages, the built-in Helvetica
// and Helvetica-Bold, texts placed by their baseline in points from the lower left corner of the
// page, and boxes hanging down from their upper left corner.
//
// Texts are Windows-1252, as everywhere in the program, and the fonts are taken in that encoding,
// so accented letters, "°" and a user's own texts print as typed. A library error is shown in a
// message box when it happens; the document then is not saved. Saving writes a temporary file
// beside the target and renames it over the target only when it is complete.
#pragma once

#include <hpdf.h>

#include <string>
#include <vector>

#include "platform/base/cstring.h"

// The text the library's errors are shown with.
CString ReportPdfErrorText(HPDF_STATUS error, HPDF_STATUS detail);

// A JPEG picture from its file's bytes (read through the file layer), null when it is none.
HPDF_Image LoadJpegBytes(HPDF_Doc doc, const std::string& bytes);

class CReportPdf {
public:
    enum class Face { Regular, Bold };

    // A document with its first page, Helvetica 9 selected.
    CReportPdf();
    ~CReportPdf();
    CReportPdf(const CReportPdf&) = delete;
    CReportPdf& operator=(const CReportPdf&) = delete;

    // Adds an A4 portrait page, which becomes the current one and keeps the font in use; false
    // when it could not be added.
    bool AddPage();
    int PageCount() const { return m_pages; }

    void SetFont(Face face, float size);
    // The text in its own text object, its baseline starting at (x, y); returns the x where the
    // text ends.
    float Text(float x, float y, const CString& text);
    // How wide the text prints in the current font.
    float TextWidth(const CString& text) const;
    // The text in lines that each print within width in the current font: broken after blanks
    // where it can, inside a word longer than a line where it must. An empty text has no line.
    std::vector<CString> WrapText(const CString& text, float width) const;
    // A rectangle from its upper left corner (x, y) down by height, stroked with line width 1.
    void Box(float x, float y, float width, float height);

    // A JPEG picture, null when it cannot be loaded (the error is shown and the document goes on
    // without it). Its width and height in points are its pixels.
    HPDF_Image LoadJpeg(const CString& path);
    void DrawImage(HPDF_Image image, float x, float y, float width, float height);

    // The document into the file; FALSE when it could not be made or written, an existing file
    // then stays as it was.
    BOOL Save(const CString& path);
    // The document's bytes, for a file saved together with others; FALSE when it could not be made.
    BOOL ToBytes(std::vector<BYTE>& bytes);

    HPDF_Doc Doc() const { return m_doc; }
    HPDF_Page Page() const { return m_page; }

private:
    HPDF_Doc m_doc = nullptr;
    HPDF_Page m_page = nullptr;
    HPDF_Font m_fonts[2] = {};
    Face m_face = Face::Regular;
    float m_size = 9;
    int m_pages = 0;
};
