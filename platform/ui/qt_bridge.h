// Layer-private: the widget behind a window, for .cpp files of platform/ui, app/ and views/
// that need Qt directly. Includes no Qt header; the Qt classes are only named.
#pragma once

#include "platform/ui/dc.h"
#include "platform/ui/wnd.h"

class QWidget;

// The window's widget (null when it has none or it has gone).
QWidget* AfxGetWidget(const CWnd* wnd);
// The widget that children of the window go into (a frame's central area, a bar's client).
QWidget* AfxGetClientWidget(const CWnd* wnd);
// Binds a widget to a window: the window answers for it from now on; owner: the window that
// receives drawing requests and reflected notifications of the widget.
void AfxAttachWidget(CWnd* wnd, QWidget* widget, BOOL owner = TRUE);
// The window that owns a widget, or null.
CWnd* AfxWndFromWidget(const QWidget* widget);

// Makes the widget of a template control (or of a control's Create) under parent and binds
// the wrapper to it; the widget carries the control id and sends the control's notifications.
QWidget* AfxCreateControlWidget(CWnd* wrapper, CtlKind kind, DWORD style, const char* text, QWidget* parent,
                                int id);
// The widget of a CComboBoxEx (combo_box_ex.cpp).
QWidget* AfxCreateComboBoxExWidget(QWidget* parent);
// Puts a control at its rectangle in pixels, as a resource or Create gives it.
void AfxPlaceControl(QWidget* widget, CtlKind kind, DWORD style, const RECT& rect);
// A new wrapper of the class that matches a control kind (CEdit for kEdit, ...).
std::unique_ptr<CWnd> AfxNewControlWrapper(CtlKind kind);
// Sends a notification of a control: first reflected to the control's owner, then to the
// window above it. Answers the handler's result (0 when none).
LRESULT AfxSendNotify(QWidget* control, int code, NMHDR* record = nullptr);

class QPainter;
class QPaintDevice;

// Window events that the layer passes to CWnd's virtual handlers.
enum : UINT {
    kFilterSize = 0x01,       // OnSize
    kFilterClose = 0x02,      // the close box runs OnClose instead of closing
    kFilterDrop = 0x04,       // dropped files reach OnDropFiles when DragAcceptFiles is on
    kFilterShow = 0x08,       // OnShowWindow
};
void AfxInstallWndFilter(QWidget* widget, UINT events);

// Binds a device context to a painter that is already drawing on device (not owned).
void AfxBindDC(CDC* dc, QPainter* painter, QPaintDevice* device, BOOL printing);
// The font that a context draws text in while no font is selected into it (the application's
// font unless set).
class QFont;
void AfxSetDCBaseFont(CDC* dc, const QFont& font);
// One picture of an image list, its transparent parts clear; null for a picture it lacks.
class CImageList;
class QPixmap;
QPixmap AfxImageListPicture(const CImageList* list, int image);
// The small image list a list control's widget holds (null for none).
CImageList* AfxListSmallImages(const QWidget* list);

void AfxSetClientWidget(CWnd* wnd, QWidget* client);
void AfxApplyFont(QWidget* widget, CFont* font);
// The text a window shows: a label's or a button's text, an edit's contents, a window's title.
void AfxSetWidgetText(QWidget* widget, const CString& text);
CString AfxWidgetText(const QWidget* widget);
// Shows the registered picture (AfxRegisterPicture) in an icon static.
void AfxSetControlPicture(QWidget* control, UINT pictureId);
// Qt's Unicode at the boundary.
class QString;
QString AfxToQString(const CString& text);
CString AfxFromQString(const QString& text);
// A file-system path from Qt, in its path form (cstring.h): nothing of the name is lost.
CString AfxPathFromQString(const QString& path);
// A text as drawn: "&x" shows x (the mnemonic mark takes no room) and "&&" one ampersand.
QString AfxMnemonicFree(const QString& text);

class QPrinter;
class CView;
class CPrintInfo;
// Binds a device context to a printer; StartDoc begins the painting.
void AfxBindPrinterDC(CDC* dc, QPrinter* printer);

// Unbinds the window from its widget (the widget is left to the caller).
void AfxDetachWidget(CWnd* wnd);

// The program's printer (print setup and the views' printing share it); null, said, when the
// printing library cannot be loaded.
QPrinter* AfxGetPrinter();
// The print dialog of a job (or the test's answer to it); TRUE to print.
BOOL AfxRunPrintDialog(CView* view, CPrintInfo* info);
// One print job of the view on the printer: OnBeginPrinting, the pages, OnEndPrinting. FALSE
// when the printer could not start the document.
BOOL AfxRunPrintJob(CView* view, CPrintInfo* info, QPrinter* printer);
