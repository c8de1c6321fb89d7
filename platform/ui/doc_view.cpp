/*
 * Builds documents, views and document templates on top of Qt widgets. A template creates a
 * document, then a frame that is handed the document and the view class; a view registers itself
 * with its frame and document as it is created, and only afterwards is the file loaded and the
 * initial update sent. Qt events are mapped back from widget to view, and commands pass from view
 * to document to template. Lifetimes run upwards: a view deletes itself with its window, the last
 * view to leave closes an automatic document, and the document's destructor takes it off its
 * template. Closing therefore shrinks the lists being walked, so closing works from copies.
 */
#include "platform/ui/doc_view.h"

#include <QFocusEvent>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <unistd.h>

#include <algorithm>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"

namespace {

// The class library's own prompts of the document commands.
const char kAskToSave[] = "Save changes to %1?";
const char kFailedToOpen[] = "Failed to open document.";
const char kFailedToSave[] = "Failed to save document.";
const char kFailedToCreate[] = "Failed to create empty document.";
const char kSaveAsTitle[] = "Save As";

// Without a slash ReverseFind gives -1, so Mid(0) returns the whole string. For "/docs/a.txt" the
// last slash is at 5 and Mid(6) gives "a.txt".
CString FileNameOf(const CString& path) { return path.Mid(path.ReverseFind('/') + 1); }

// A position is the index plus one, so that index 0 does not look like the null that ends a walk:
// index 0 becomes 1 and FromPos turns 1 back into 0. FromPos must not be given null, which would
// wrap to the largest size_t; callers test for it first.
POSITION ToPos(size_t index) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1)); }
size_t FromPos(POSITION pos) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1; }

// A view's window: paints through OnDraw, and makes its view the frame's active one when
// the user works in it.
class ViewWidget : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        auto* view = dynamic_cast<CView*>(AfxWndFromWidget(this));
        if (!view) return;
        QPainter painter(this);
        CDC dc;
        AfxBindDC(&dc, &painter, this, FALSE);
        // The null print info tells OnPrepareDC that this is screen painting, not a printed page.
        view->OnPrepareDC(&dc, nullptr);
        view->OnDraw(&dc);
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        // The frame learns of its new active view before the view's own focus handler runs, so the
        // handler already finds itself active.
        Activate(this);
        if (auto* view = dynamic_cast<CView*>(AfxWndFromWidget(this))) view->OnSetFocus(nullptr);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        if (auto* view = dynamic_cast<CView*>(AfxWndFromWidget(this))) view->OnKillFocus(CWnd::GetFocus());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QWidget::mouseMoveEvent(e);
        const QPoint p = e->position().toPoint();
        if (auto* view = dynamic_cast<CView*>(AfxWndFromWidget(this))) view->OnMouseMove(0, CPoint(p.x(), p.y()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        QWidget::mousePressEvent(e);
        // Qt sends no focus event to a widget that already has the focus, so the press also
        // activates the view directly instead of relying on focusInEvent.
        setFocus(Qt::MouseFocusReason);
        Activate(this);
    }
    static void Activate(QWidget* w) {
        auto* view = dynamic_cast<CView*>(AfxWndFromWidget(w));
        // m_pFrame is null for a view outside a frame and after DestroyWindow has unhooked it.
        if (view && view->m_pFrame) view->m_pFrame->SetActiveView(view);
    }
};

// Does for a control's widget what ViewWidget does for itself: focus or a press makes the view
// active. It returns false throughout, so the control still handles the event.
class ViewFocusFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::FocusIn || ev->type() == QEvent::MouseButtonPress)
            if (auto* w = qobject_cast<QWidget*>(obj)) ViewWidget::Activate(w);
        return false;
    }
};

// The virtual-key code of a Qt key (0 for keys the program does not name).
UINT VirtualKeyOf(int key) {
    // Letters, digits and function keys run consecutively in both code sets, so the offset from
    // the first one carries over: Key_C is 2 past Key_A and gives 'A' + 2, which is 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: return VK_TAB;
        // Qt tells the main Enter key from the keypad's; both map to the one virtual key.
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: return 0;
    }
}

// Keys, right button, double-click and focus of a control view's widget (and of its
// viewport, which gets the mouse) reach the view's handlers.
class ViewInputFilter : public QObject {
public:
    // The control is the QObject parent, so the filter is freed together with the widget it
    // watches.
    ViewInputFilter(QWidget* control, CView* view) : QObject(control), m_control(control), m_view(view) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        // The view is looked up anew for each event, and m_view is only compared, never
        // dereferenced. Once the widget no longer maps to that view, events pass through
        // untouched.
        CView* view = dynamic_cast<CView*>(AfxWndFromWidget(m_control));
        if (view != m_view) return false;
        switch (ev->type()) {
            case QEvent::KeyPress:
                // The filter sits on the viewport too, so keys and focus changes count only when
                // they arrive at the control itself.
                if (obj == m_control) {
                    const auto* key = static_cast<QKeyEvent*>(ev);
                    // Keys without a virtual-key code give 0 and are not reported to the view.
                    if (const UINT vk = VirtualKeyOf(key->key())) view->OnKeyDown(vk, 1, 0);
                }
                return false;
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(ev)->button() != Qt::RightButton) return false;
                view->OnRButtonDown(0, ClientPoint(obj, static_cast<QMouseEvent*>(ev)));
                return true;
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton)
                    view->OnLButtonDblClk(0, ClientPoint(obj, static_cast<QMouseEvent*>(ev)));
                return false;
            case QEvent::FocusIn:
                if (obj == m_control) view->OnSetFocus(nullptr);
                return false;
            case QEvent::FocusOut:
                if (obj == m_control) view->OnKillFocus(CWnd::GetFocus());
                return false;
            default: return false;
        }
    }

private:
    // Mouse positions are relative to the widget that got the event. A viewport may start inside
    // the control, so its points are shifted: with the viewport at (1, 25), a press at (10, 5) is
    // reported as (11, 30).
    CPoint ClientPoint(QObject* obj, const QMouseEvent* ev) const {
        auto* from = qobject_cast<QWidget*>(obj);
        const QPoint p = from && from != m_control ? from->mapTo(m_control, ev->position().toPoint()) : ev->position().toPoint();
        return CPoint(p.x(), p.y());
    }
    QWidget* m_control;
    CView* m_view;
};

// A parent that is itself a frame counts as the answer; otherwise its own parent frame is used. A
// null parent gives null.
CFrameWnd* FrameAbove(CWnd* parent) {
    if (auto* f = dynamic_cast<CFrameWnd*>(parent)) return f;
    return parent ? parent->GetParentFrame() : nullptr;
}

}  // namespace

// ---- CDocument ----
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, &CDocument::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Views may outlive the document, so their back pointers are cleared first; otherwise a view's
// destructor would call RemoveView on a deleted object.
CDocument::~CDocument() {
    for (CView* view : m_views) view->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

// The flag is cleared last, so a DeleteContents override that marks the document as changed does
// not leave a new document modified.
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* pathName) {
    CFile file;
    CFileException fe;
    // A file that cannot be opened is reported before DeleteContents runs, so the present contents
    // survive that failure.
    if (!file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(pathName, &fe, FALSE);
        return FALSE;
    }
    DeleteContents();
    // The document counts as modified only while loading is under way; the success path and the
    // catch below both clear the flag.
    SetModifiedFlag(TRUE);
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        file.Abort();
        DeleteContents();
        // Nothing of the file was taken: the window that closes has nothing to save.
        SetModifiedFlag(FALSE);
        ReportSaveLoadException(pathName, &e, FALSE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Written to a temporary file beside the target and renamed over it only when everything was
// written: a failed save leaves the old file as it was and the document modified.
BOOL CDocument::OnSaveDocument(const char* pathName) {
    CMirrorFile file;
    CFileException fe;
    if (!file.Open(pathName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
        ReportSaveLoadException(pathName, &fe, TRUE);
        return FALSE;
    }
    try {
        // With bNoFlushOnDelete the archive does not write out its buffer when an exception
        // unwinds it; on the normal path the explicit Close does that.
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        // Close must come before Commit, since it hands the archive's last buffered bytes to the
        // file. Both stand inside the try, so a failure in either one still aborts the save.
        ar.Close();
        file.Commit();
    } catch (const CException& e) {
        file.Abort();
        ReportSaveLoadException(pathName, &e, TRUE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Picks the most specific text available. A generic archive error while loading means damaged
// contents; the same error while saving falls through to the later branches. An archive error
// without a file name gets pathName, and other exceptions speak for themselves. A null exception
// or an empty text ends in the default message for loading or saving.
void CDocument::ReportSaveLoadException(const char* pathName, const CException* e, BOOL saving) {
    CString text;
    const auto* archive = dynamic_cast<const CArchiveException*>(e);
    if (archive && !saving && archive->m_cause == CArchiveException::genericException) {
        // A record refused what its part of the file holds: the file is damaged, not unreadable.
        text.Format("The file %s is damaged: KAVLO cannot read what it holds.",
                    archive->m_strFileName.IsEmpty() ? (pathName ? pathName : "") : archive->m_strFileName.GetString());
    } else if (archive && archive->m_strFileName.IsEmpty()) {
        // A record that found its file cut may not know the file's name: the document does.
        CArchiveException named = *archive;
        // The name goes into a copy because the caught exception is const here.
        named.m_strFileName = pathName ? pathName : "";
        text = named.GetErrorMessage();
    } else if (e) {
        text = e->GetErrorMessage();
    }
    if (text.IsEmpty()) text = saving ? kFailedToSave : kFailedToOpen;
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

// Closes the windows, empties the document and, if it is automatic, deletes it. A caller must not
// touch the document afterwards unless it knows that m_bAutoDelete is off.
void CDocument::OnCloseDocument() {
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // the views going away must not delete the document under us
    // Frames are gathered before any is destroyed, because views that go away remove themselves
    // from m_views. Each frame is listed once, so one holding two views is not destroyed twice.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_views)
        if (view->m_pFrame && std::find(frames.begin(), frames.end(), view->m_pFrame) == frames.end())
            frames.push_back(view->m_pFrame);
    for (CFrameWnd* frame : frames) frame->DestroyWindow();
    // A copy again: each view destroyed here leaves m_views while the loop is running.
    std::vector<CView*> rest = m_views;  // views outside frames
    for (CView* view : rest) view->DestroyWindow();
    m_bAutoDelete = autoDelete;
    // Called while the derived object is still whole; from the base destructor an override of
    // DeleteContents would no longer run.
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

void CDocument::DeleteContents() {}

// Tells the caller whether it may go on to discard the document. Yes depends on the save itself,
// so a failed save or a cancelled Save As also stops the close; No goes on and leaves the modified
// flag set.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : FileNameOf(m_strPathName);
    CString prompt;
    prompt.FormatMessage(kAskToSave, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDCANCEL: return FALSE;
        case IDYES: return DoFileSave();
        default: return TRUE;
    }
}

// While a view in another frame still shows the document, closing this frame loses nothing and no
// question is asked. Views without a frame do not count as keeping it open.
BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
    for (CView* view : m_views)
        if (view->m_pFrame && view->m_pFrame != frame) return TRUE;
    return SaveModified();
}

// With replace FALSE the file is written but the document keeps its own path and title. FALSE is
// returned both when the user cancels the name prompt and when writing fails.
BOOL CDocument::DoSave(const char* pathName, BOOL replace) {
    CString newName = pathName ? pathName : "";
    if (newName.IsEmpty()) {
        // The prompt starts from the current path; only a document that has none gets a name built
        // from its title.
        newName = m_strPathName;
        if (replace && newName.IsEmpty()) {
            newName = GetSaveAsName();
            // A title is not always a valid file name; stop at the first character that
            // cannot be in one.
            int bad = newName.FindOneOf("/\\:*?\"<>|");
            // The title "Plan: A" has its first forbidden character at 4 and is cut to "Plan". A
            // title that begins with such a character leaves just the extension.
            if (bad >= 0) newName = newName.Left(bad);
            CString ext;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
                // The template may list several extensions; the first one is proposed. ".dat;.bak"
                // is cut at 4 to ".dat", which makes "Plan.dat".
                int semi = ext.Find(';');
                if (semi >= 0) ext = ext.Left(semi);
                newName += ext;
            }
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(newName, kSaveAsTitle, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                                            FALSE, m_pDocTemplate))
            return FALSE;
    }
    // The path and title change only after the file has been written, so a failed Save As leaves
    // the document tied to its old file.
    if (!OnSaveDocument(newName)) return FALSE;
    if (replace) SetPathName(newName);
    return TRUE;
}

// Asks for a name when there is no path, or when the file exists but cannot be written. A file
// that has since disappeared fails the F_OK test and is simply written again under its old name.
BOOL CDocument::DoFileSave() {
    const std::string os = AfxOsPath(m_strPathName);
    if (m_strPathName.IsEmpty() || (::access(os.c_str(), F_OK) == 0 && ::access(os.c_str(), W_OK) != 0))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

// Frames build their caption from the title, so each one showing the document is refreshed, and
// only once however many of its views belong to it.
void CDocument::SetTitle(const char* title) {
    m_strTitle = title;
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_views)
        if (view->m_pFrame && std::find(frames.begin(), frames.end(), view->m_pFrame) == frames.end())
            frames.push_back(view->m_pFrame);
    for (CFrameWnd* frame : frames) frame->OnUpdateFrameTitle(TRUE);
}

// The path is stored in absolute form because MatchDocType makes its argument absolute before
// comparing the two. An empty path also empties the title and is kept out of the recent file list.
void CDocument::SetPathName(const char* pathName, BOOL addToMRU) {
    CString path(pathName);
    if (!path.IsEmpty()) path = AfxAbsolutePath(path);
    m_strPathName = path;
    SetTitle(FileNameOf(path));
    if (addToMRU && !path.IsEmpty())
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

// A null view or one already listed is ignored. Each view thus appears once, which RemoveView
// relies on when it erases a single entry.
void CDocument::AddView(CView* view) {
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_pDocument = this;
}

// May delete the document: when the last view leaves an automatic document, OnCloseDocument ends
// in delete this. The view is unlinked first, so the close finds no views left, and callers must
// not use the document after this call.
void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
    // The last view gone closes an automatic document.
    if (m_views.empty() && m_bAutoDelete) OnCloseDocument();
}

POSITION CDocument::GetFirstViewPosition() const { return m_views.empty() ? nullptr : ToPos(0); }

// Advances pos before returning, so pos is already null when the last view is handed out. With two
// views the positions run 1, 2, null. An index past the end, possible when views were removed
// during the walk, ends the walk with null.
CView* CDocument::GetNextView(POSITION& pos) const {
    if (!pos) return nullptr;
    size_t index = FromPos(pos);
    if (index >= m_views.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < m_views.size() ? ToPos(index + 1) : nullptr;
    return m_views[index];
}

// OnUpdate may close or add views, so the loop runs over a copy and checks each pointer against
// the live list before using it. Views added meanwhile are not called in this round.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint, hintObject);
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    // Nothing may follow this call, since an automatic document has deleted itself by then.
    OnCloseDocument();
}

// The document's own handlers come first; commands it does not take are offered to its template.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CView ----
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
END_MESSAGE_MAP()

CView::CView() = default;

// Repeats the unhooking of DestroyWindow for a view deleted without it; after DestroyWindow
// m_pFrame is null and the block is skipped. RemoveView comes last because it may close and delete
// the document.
CView::~CView() {
    if (m_pFrame) {
        auto& views = m_pFrame->Views();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
        if (m_pFrame->GetActiveView() == this) m_pFrame->SetActiveView(nullptr, FALSE);
    }
    if (m_pDocument) m_pDocument->RemoveView(this);
}

// The view must be allocated with new, because failure disposes of it: directly before the window
// exists, and through DestroyWindow once OnCreate has refused. After FALSE the caller must not use
// the pointer.
BOOL CView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    QWidget* host = AfxGetClientWidget(parent);
    if (!host || AfxGetWidget(this)) {
        delete this;
        return FALSE;
    }
    CREATESTRUCT cs;
    cs.pParent = parent;
    cs.id = id;
    cs.style = WS_CHILD | WS_VISIBLE;
    cs.lpCreateParams = context;
    if (!PreCreateWindow(cs)) {
        delete this;
        return FALSE;
    }
    auto* w = new ViewWidget(host);
    w->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and OnMouseMove would miss
    // the rest.
    w->setMouseTracking(true);
    // Qt fills the widget with the Base colour before each paintEvent, so OnDraw starts on a
    // cleared background.
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Base);
    w->setProperty("kavloId", id);
    w->setGeometry(host->rect());
    AfxAttachWidget(this, w, TRUE);
    AfxInstallWndFilter(w, kFilterSize);
    // Frame and document are linked before OnCreate runs, so a handler there can already use
    // GetDocument and the frame. If it returns -1, destroying the view takes these links back.
    m_pFrame = FrameAbove(parent);
    if (m_pFrame) m_pFrame->Views().push_back(this);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    w->show();
    if (OnCreate(&cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

// The view leaves its frame and stops being the active one while it is still a whole object.
// Clearing m_pFrame keeps the destructor from doing this again; the document link stays until the
// destructor calls RemoveView.
BOOL CView::DestroyWindow() {
    if (m_pFrame) {
        auto& views = m_pFrame->Views();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
        if (m_pFrame->GetActiveView() == this) m_pFrame->SetActiveView(nullptr, FALSE);
        m_pFrame = nullptr;
    }
    return CWnd::DestroyWindow();
}

// The end of the window is the end of the view, so a view must not live on the stack or be a
// member of another object.
void CView::PostNcDestroy() { delete this; }

// Screen painting passes a null info and nothing happens. For printing, a maximum of 0xFFFF means
// unknown: page 1 goes ahead and page 2 stops the job. A view with more pages has to call
// SetMaxPage, after which this lets them all continue.
void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
    // With an unknown page count, one page is printed.
    if (info) info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

// An OnUpdate override must accept a null sender, hint 0 and a null object, and take them as a
// request to show everything.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

// Direct printing and preview go on without the dialog.
BOOL CView::DoPreparePrinting(CPrintInfo* info) {
    if (info->m_bDirect || info->m_bPreview) return TRUE;
    return AfxRunPrintDialog(this, info);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnFilePrint() { DoPrint(FALSE); }
void CView::OnFilePrintDirect() { DoPrint(TRUE); }

// A missing printer or a refusal from OnPreparePrinting, such as a cancelled dialog, ends quietly;
// only a job that was started and failed shows a message.
void CView::DoPrint(BOOL direct) {
    CPrintInfo info;
    info.m_bDirect = direct;
    QPrinter* printer = AfxGetPrinter();
    if (!printer || !OnPreparePrinting(&info)) return;
    if (!AfxRunPrintJob(this, &info, printer)) AfxMessageBox("Failed to print document.", MB_ICONEXCLAMATION);
}

// The view is asked first, then its document, which passes the command on to the template. This is
// how a File menu command sent to a view reaches the document's message map.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CListView / CTreeView: the view's window is the control itself ----
IMPLEMENT_DYNAMIC(CListView, CView)

CListView::CListView() : m_list(std::make_unique<CListCtrl>()) {}
CListView::~CListView() = default;

// CreateControlView reads cs.style after this call, so style bits added here reach the control.
// Adding with |= keeps the bits that are already set.
BOOL CListView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= LVS_REPORT;
    return TRUE;
}

namespace {

// Shared by the list and tree views, with the same rule as CView::Create: the view is disposed of
// on failure. frameOut refers to the view's own m_pFrame, so it is set before OnCreate is called.
BOOL CreateControlView(CView* view, CWnd* inner, CtlKind kind, CWnd* parent, UINT id, CCreateContext* context,
                       CFrameWnd*& frameOut) {
    QWidget* host = AfxGetClientWidget(parent);
    if (!host || AfxGetWidget(view)) {
        delete view;
        return FALSE;
    }
    CREATESTRUCT cs;
    cs.pParent = parent;
    cs.id = id;
    cs.style = WS_CHILD | WS_VISIBLE | (kind == CtlKind::kListCtrl ? LVS_REPORT : TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT);
    cs.lpCreateParams = context;
    if (!view->PreCreateWindow(cs)) {
        delete view;
        return FALSE;
    }
    QWidget* w = AfxCreateControlWidget(view, kind, cs.style, nullptr, host, static_cast<int>(id));
    // The inner control object is attached to the view's own widget, so calls through GetListCtrl
    // or GetTreeCtrl act on the view's window. The widget must still map to the view, or
    // ViewInputFilter would ignore its events.
    AfxAttachWidget(inner, w, FALSE);
    w->setGeometry(host->rect());
    // Qt runs the filter installed last first, so ViewInputFilter, installed after this one, calls
    // the view's focus handler before this filter makes the view active.
    w->installEventFilter(new ViewFocusFilter(w));
    auto* input = new ViewInputFilter(w, view);
    w->installEventFilter(input);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(input);
    AfxInstallWndFilter(w, kFilterSize);
    frameOut = FrameAbove(parent);
    if (frameOut) frameOut->Views().push_back(view);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    w->show();
    if (view->OnCreate(&cs) == -1) {
        view->DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL CListView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    return CreateControlView(this, m_list.get(), CtlKind::kListCtrl, parent, id, context, m_pFrame);
}

CListCtrl& CListView::GetListCtrl() const { return *m_list; }

IMPLEMENT_DYNAMIC(CTreeView, CView)

CTreeView::CTreeView() : m_tree(std::make_unique<CTreeCtrl>()) {}
CTreeView::~CTreeView() = default;

BOOL CTreeView::Create(CWnd* parent, UINT id, CCreateContext* context) {
    return CreateControlView(this, m_tree.get(), CtlKind::kTreeCtrl, parent, id, context, m_pFrame);
}

CTreeCtrl& CTreeView::GetTreeCtrl() const { return *m_tree; }

// ---- CDocTemplate ----
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(nIDResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
    // One resource number serves for the document string, the menu and, in CreateNewFrame, the
    // frame's resources, so all of them must exist under it.
    m_strDocStrings = CString::FromId(nIDResource);
    m_menu.LoadMenu(nIDResource);
}

CDocTemplate::~CDocTemplate() = default;

// Skips one newline per index, then reads up to the next newline or the end. With "A\nDoc",
// docName (1) starts at 2 and gives "Doc", while fileNewName (2) finds no further newline and
// returns FALSE.
BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
    text.Empty();
    int start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        int nl = m_strDocStrings.Find('\n', start);
        if (nl < 0) return FALSE;
        start = nl + 1;
    }
    int end = m_strDocStrings.Find('\n', start);
    text = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !text.IsEmpty();
}

// An open document with the same absolute path wins and is returned in matchedDoc. Otherwise the
// ending decides: with ".abc;.xyz", "/d/plan.XYZ" fails the first and matches the second, as case
// is ignored there, though not in the path comparison. Other files are still accepted, as foreign.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const char* pathName, CDocument*& matchedDoc) {
    matchedDoc = nullptr;
    CString path = AfxAbsolutePath(pathName);
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc && doc->GetPathName() == path) {
            matchedDoc = doc;
            return yesAlreadyOpen;
        }
    }
    CString exts;
    if (GetDocString(exts, filterExt)) {
        int start = 0;
        // The <= lets a list that ends in a semicolon take one last turn with an empty extension,
        // which is skipped.
        while (start <= exts.GetLength()) {
            int semi = exts.Find(';', start);
            CString ext = semi < 0 ? exts.Mid(start) : exts.Mid(start, semi - start);
            ext.Trim();
            if (!ext.IsEmpty() && path.GetLength() >= ext.GetLength() &&
                path.Right(ext.GetLength()).CompareNoCase(ext) == 0)
                return yesAttemptNative;
            if (semi < 0) break;
            start = semi + 1;
        }
    }
    return yesAttemptForeign;
}

// A runtime class that does not produce a CDocument has its object deleted and gives null. A
// document that is returned is already on the template's list.
CDocument* CDocTemplate::CreateNewDocument() {
    CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    auto* doc = dynamic_cast<CDocument*>(object);
    if (!doc) {
        delete object;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    // The context carries what the first view needs: its class, and the document that
    // CView::Create attaches it to.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (!frame) {
        delete object;
        return nullptr;
    }
    // A frame that fails to load deletes itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
    if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument* doc) {
    if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

// Stops at the first refusal; documents asked before it may already have been saved.
BOOL CDocTemplate::SaveAllModified() {
    for (POSITION pos = GetFirstDocPosition(); pos;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc && !doc->SaveModified()) return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // Each document that closes drops off the template's list and shifts the positions behind it,
    // so the walk is finished before the first close. HasDocument only compares pointers, so it
    // can be asked about one already deleted.
    std::vector<CDocument*> documents;
    for (POSITION pos = GetFirstDocPosition(); pos;)
        if (CDocument* doc = GetNextDoc(pos)) documents.push_back(doc);
    for (CDocument* doc : documents) {
        // An earlier document's close may have closed this one.
        if (!HasDocument(doc)) continue;
        // Forces OnCloseDocument to delete the document, whose destructor then takes it off this
        // template.
        doc->m_bAutoDelete = TRUE;
        doc->OnCloseDocument();
    }
}

BOOL CDocTemplate::HasDocument(const CDocument* doc) const {
    for (POSITION pos = GetFirstDocPosition(); pos;)
        if (GetNextDoc(pos) == doc) return TRUE;
    return FALSE;
}

// ---- CMultiDocTemplate ----
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* docClass,
                                     const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass) {}

// This has to happen here and not in the base destructor: by then m_docs and the overrides that
// walk it are gone.
CMultiDocTemplate::~CMultiDocTemplate() {
    // Documents still open when the application ends close with their template.
    CloseAllDocuments(TRUE);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* pathName, BOOL makeVisible) {
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        AfxMessageBox(kFailedToCreate, MB_ICONEXCLAMATION);
        return nullptr;
    }
    BOOL autoDelete = doc->m_bAutoDelete;
    // If the frame fails, its view may already have come and gone, and the last view leaving would
    // delete an automatic document. Holding the flag off keeps doc valid, so the failure branch
    // below can delete it exactly once.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(kFailedToCreate, MB_ICONEXCLAMATION);
        delete doc;
        return nullptr;
    }
    if (!pathName || !*pathName) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // There is no delete doc here: the flag is back on, so destroying the frame removes
            // the last view, and that closes and deletes the document.
            frame->DestroyWindow();
            return nullptr;
        }
        // Counted only on success, so a number whose document failed to start is used again.
        ++m_nUntitledCount;
    } else {
        if (!doc->OnOpenDocument(pathName)) {
            frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(pathName);
    }
    // Comes after loading, so the views' first update finds the document filled and its title set.
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
    CString name;
    if (!GetDocString(name, docName)) name = "Untitled";
    // The count starts at 0, so the first title is "Untitled1" when the template names no
    // document. The count does not go down when documents close, so numbers are not reused.
    name.AppendFormat("%u", m_nUntitledCount + 1);
    doc->SetTitle(name);
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
    CDocTemplate::AddDocument(doc);
    m_docs.push_back(doc);
}

// Called from the document's destructor, so it only compares pointers. A document that is not
// listed changes nothing.
void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
    CDocTemplate::RemoveDocument(doc);
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docs.empty() ? nullptr : ToPos(0); }

// Works like CDocument::GetNextView. Positions are plain indexes, so removing a document during a
// walk moves the later ones down and one would be skipped.
CDocument* CMultiDocTemplate::GetNextDoc(POSITION& pos) const {
    if (!pos) return nullptr;
    size_t index = FromPos(pos);
    if (index >= m_docs.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < m_docs.size() ? ToPos(index + 1) : nullptr;
    return m_docs[index];
}
