// Print Preview of a view, and what lets print jobs run without a person or a printer: an
// answerer for the print dialog, a preview that reports its pages instead of waiting, and the
// program's printer pointed at a PDF file.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

class CView;
class CPrintInfo;
class CFont;

// The view's print job shown in a print preview window (ID_FILE_PRINT_PREVIEW). Answers the
// number of pages the preview holds; 0 when OnPreparePrinting refused.
int AfxPrintPreview(CView* view);

// Answers the print dialog in place of the user: IDOK prints, IDCANCEL ends the job. Answers
// the previous hook; null restores the real dialog.
using PrintDialogHook = std::function<int(CPrintInfo& info)>;
PrintDialogHook AfxSetPrintDialogHook(PrintDialogHook hook);

// With a hook, Print Preview lays its pages out, hands their count to the hook and closes,
// instead of showing the window modally.
using PrintPreviewHook = std::function<void(int pageCount)>;
PrintPreviewHook AfxSetPrintPreviewHook(PrintPreviewHook hook);

// Points the program's printer at a PDF file on A4 paper in the orientation given; jobs then
// print into that file. An empty path gives the printer back to the system's default.
void AfxSetPrinterToPdf(const char* path, BOOL landscape);

// A print font for the metric mapping mode (0.1 mm a unit): a size of p points is
// -(int)(p / 72 * 25.4 * 10) units high; width, escapement, orientation, italic, underline,
// strike-out, character set, precisions and quality 0.
struct PrintFontSpec {
    const char* face;
    int points;
    int weight;
    unsigned char pitchAndFamily;
};
int LometricFontHeight(int points);
BOOL CreatePrintFont(CFont& font, const PrintFontSpec& spec);
