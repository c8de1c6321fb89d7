// Documents, views and document templates. A template (resource number, document, frame and
// view classes by runtime class) makes a document with its frame and first view; a document
// keeps its views, its path, its title and its modified flag, and loads and stores itself
// through CArchive (Serialize). A save goes through CMirrorFile, so a failed save keeps the
// old file and the document stays modified.
#pragma once

#include <vector>

#include "platform/base/archive.h"
#include "platform/ui/controls.h"
#include "platform/ui/dc.h"
#include "platform/ui/frame.h"

class CView;
class CDocTemplate;
class CPrintInfo;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char* pathName);
    virtual BOOL OnSaveDocument(const char* pathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // Asks "Save changes to %1?" when modified; FALSE when the user cancels or the save fails.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Saves under pathName, or asks for a name (Save As) when it is null or empty.
    virtual BOOL DoSave(const char* pathName, BOOL replace = TRUE);
    BOOL DoFileSave();
    // Reports a failed load or save (the exception's text, else the class library's).
    virtual void ReportSaveLoadException(const char* pathName, const CException* e, BOOL saving);

    virtual void SetTitle(const char* title);
    const CString& GetTitle() const { return m_strTitle; }
    // The name Save As proposes for a document without a file (the extension follows): the title.
    virtual CString GetSaveAsName() const { return m_strTitle; }
    virtual void SetPathName(const char* pathName, BOOL addToMRU = TRUE);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    virtual BOOL IsModified() { return m_bModified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Views
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& pos) const;
    const std::vector<CView*>& Views() const { return m_views; }
    // OnUpdate of every view but the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

    // Commands of the File menu (ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE).
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(nullptr); }
    void OnFileClose();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    BOOL m_bAutoDelete = TRUE;
    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;

    DECLARE_MESSAGE_MAP()
};

// What a print job tells the view.
class CPrintInfo {
public:
    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;     // printed without the print dialog
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;
    CString m_strPageDesc;
    CRect m_rectDraw;           // the page's printable area in logical units
    void SetMinPage(UINT n) { m_nMinPage = n; }
    void SetMaxPage(UINT n) { m_nMaxPage = n; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    UINT GetFromPage() const { return m_nMinPage; }
    UINT GetToPage() const { return m_nMaxPage; }

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    // Creates the view's window in its frame (or a splitter pane).
    virtual BOOL Create(CWnd* parent, UINT id, CCreateContext* context);

    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual void OnInitialUpdate();
    // Default: repaint.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);

    // Printing
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    // The print dialog (not for direct printing); FALSE when the user cancels.
    BOOL DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    // The print dialog, then the pages; ID_FILE_PRINT and ID_FILE_PRINT_DIRECT.
    void OnFilePrint();
    void OnFilePrintDirect();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;
    BOOL DestroyWindow() override;

    // Input of a list or tree view's window, before the control's own handling (which
    // follows, except for the right button: a right click leaves the selection alone). Points
    // are client coordinates of the view; keys are virtual-key codes. The focus handlers get
    // the window that loses or gains the focus, when it is one of the program's.
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {}
    virtual void OnRButtonDown(UINT nFlags, CPoint point) {}
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point) {}
    virtual void OnSetFocus(CWnd* oldWnd) {}
    virtual void OnKillFocus(CWnd* newWnd) {}
    // The mouse moved over a drawn view's window (client coordinates; buttons or none).
    virtual void OnMouseMove(UINT nFlags, CPoint point) {}

    // Layer-private
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;

protected:
    void DoPrint(BOOL direct);

    DECLARE_MESSAGE_MAP()
};

// A view that is a report-view list control; GetListCtrl is the control itself.
class CListView : public CView {
    DECLARE_DYNAMIC(CListView)
public:
    CListView();
    ~CListView() override;
    BOOL Create(CWnd* parent, UINT id, CCreateContext* context) override;
    CListCtrl& GetListCtrl() const;
    void OnDraw(CDC*) override {}
    // Styles of the list (LVS_*) before the window is made.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs) override;

private:
    std::unique_ptr<CListCtrl> m_list;
};

// A view that is a tree control; GetTreeCtrl is the control itself.
class CTreeView : public CView {
    DECLARE_DYNAMIC(CTreeView)
public:
    CTreeView();
    ~CTreeView() override;
    BOOL Create(CWnd* parent, UINT id, CCreateContext* context) override;
    CTreeCtrl& GetTreeCtrl() const;
    void OnDraw(CDC*) override {}

private:
    std::unique_ptr<CTreeCtrl> m_tree;
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

    CDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                 const CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    // The field of the template's document string ("\n"-separated seven fields); FALSE
    // (and empty) when the field is absent or empty.
    virtual BOOL GetDocString(CString& text, DocStringIndex index) const;
    virtual Confidence MatchDocType(const char* pathName, CDocument*& matchedDoc);

    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    // Opens the file (or a new document when pathName is null) in a new frame.
    virtual CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* doc) = 0;

    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& pos) const = 0;
    BOOL SaveAllModified();
    // Closes each document once; one that refuses (a question cancelled, windows of its own
    // still open) stays open and is not asked again.
    void CloseAllDocuments(BOOL endSession);
    BOOL HasDocument(const CDocument* doc) const;

    UINT GetResourceId() const { return m_nIDResource; }
    CMenu* GetSharedMenu() { return &m_menu; }

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;

protected:
    CString m_strDocStrings;
    CMenu m_menu;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                      const CRuntimeClass* viewClass);
    ~CMultiDocTemplate() override;

    CDocument* OpenDocumentFile(const char* pathName, BOOL makeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;
    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& pos) const override;

private:
    std::vector<CDocument*> m_docs;
    UINT m_nUntitledCount = 0;
};
