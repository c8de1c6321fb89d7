#include "platform/ui/print_support.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "platform/base/messagebox.h"
#include "platform/ui/dc.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/late_qt.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_test_support.h"

// Where Qt's printing library is linked. The program defines this where it loads the library on
// first use (platform/late), and its definition takes the place of this one.
__attribute__((weak)) BOOL AfxPrintSupportLoads() { return TRUE; }

namespace {

// Runs the view's job afresh for every layout the preview asks for. Connected by the signal's
// name: the program loads the printing library on first use and has no address of its signal.
class PreviewPainter : public QObject {
    Q_OBJECT
public:
    PreviewPainter(CView* view, const CPrintInfo& prepared) : m_view(view), m_prepared(prepared) {}

public slots:
    void Paint(QPrinter* printer) {
        CPrintInfo info = m_prepared;
        AfxRunPrintJob(m_view, &info, printer);
    }

private:
    CView* m_view;
    const CPrintInfo& m_prepared;
};

// The preview's page view, found by its class's name for the same reason.
QPrintPreviewWidget* PreviewWidget(QPrintPreviewDialog& dialog) {
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (qstrcmp(child->metaObject()->className(), "QPrintPreviewWidget") == 0)
            return static_cast<QPrintPreviewWidget*>(child);
    return nullptr;
}

PrintDialogHook& DialogHook() {
    static PrintDialogHook hook;
    return hook;
}

PrintPreviewHook& PreviewHook() {
    static PrintPreviewHook hook;
    return hook;
}

}  // namespace

PrintDialogHook AfxSetPrintDialogHook(PrintDialogHook hook) {
    PrintDialogHook previous = std::move(DialogHook());
    DialogHook() = std::move(hook);
    return previous;
}

PrintPreviewHook AfxSetPrintPreviewHook(PrintPreviewHook hook) {
    PrintPreviewHook previous = std::move(PreviewHook());
    PreviewHook() = std::move(hook);
    return previous;
}

BOOL AfxRunPrintDialog(CView* view, CPrintInfo* info) {
    if (DialogHook()) return DialogHook()(*info) == IDOK;
    if (AfxReportUnansweredModal({"print dialog", 0, CString(), CString()})) return FALSE;
    QPrinter* printer = AfxGetPrinter();
    if (!printer) return FALSE;
    QPrintDialog dialog(printer, AfxGetWidget(view));
    return dialog.exec() == QDialog::Accepted;
}

BOOL AfxRunPrintJob(CView* view, CPrintInfo* info, QPrinter* printer) {
    CDC dc;
    AfxBindPrinterDC(&dc, printer);
    view->OnBeginPrinting(&dc, info);
    CDocument* document = view->GetDocument();
    if (dc.StartDoc(document ? document->GetTitle() : CString()) < 0) {
        view->OnEndPrinting(&dc, info);
        return FALSE;
    }
    // The view may set the maximum page while it prints: the job ends at the one it set last.
    for (info->m_nCurPage = info->GetFromPage(); info->m_nCurPage <= info->GetToPage(); ++info->m_nCurPage) {
        view->OnPrepareDC(&dc, info);
        if (!info->m_bContinuePrinting) break;
        dc.StartPage();
        CRect page(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        dc.DPtoLP(&page);
        info->m_rectDraw = page;
        view->OnPrint(&dc, info);
        dc.EndPage();
    }
    dc.EndDoc();
    view->OnEndPrinting(&dc, info);
    return TRUE;
}

int AfxPrintPreview(CView* view) {
    CPrintInfo prepared;
    prepared.m_bPreview = TRUE;
    if (!view->OnPreparePrinting(&prepared)) return 0;
    QPrinter* printer = AfxGetPrinter();
    if (!printer) return 0;
    QPrintPreviewDialog dialog(printer, AfxGetWidget(view));
    PreviewPainter painter(view, prepared);
    if (!QObject::connect(&dialog, SIGNAL(paintRequested(QPrinter*)), &painter, SLOT(Paint(QPrinter*)))) return 0;
    QPrintPreviewWidget* preview = PreviewWidget(dialog);
    if (PreviewHook()) {
        if (preview) preview->updatePreview();
        const int pages = preview ? preview->pageCount() : 0;
        PreviewHook()(pages);
        return pages;
    }
    if (AfxReportUnansweredModal({"print preview", 0, CString(), CString()})) return 0;
    dialog.exec();
    return preview ? preview->pageCount() : 0;
}

void AfxSetPrinterToPdf(const char* osPath, BOOL landscape) {
    QPrinter* printer = AfxGetPrinter();
    if (!printer) return;
    if (!osPath || !*osPath) {
        printer->setOutputFileName(QString());
        printer->setOutputFormat(QPrinter::NativeFormat);
        return;
    }
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QFile::decodeName(osPath));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int LometricFontHeight(int points) { return -static_cast<int>(points / 72.0 * 25.4 * 10); }

BOOL CreatePrintFont(CFont& font, const PrintFontSpec& spec) {
    return font.CreateFont(LometricFontHeight(spec.points), 0, 0, 0, spec.weight, 0, 0, 0, 0, 0, 0, 0,
                           spec.pitchAndFamily, spec.face);
}

#include "print_support.moc"
