#include "plan/memory_doc.h"

#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/stored_paths.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"

namespace {

constexpr UINT IDS_CLOSE_MEMORY_CHILD_WINDOWS = 21736;
constexpr UINT IDS_TWO_MEMORY_FILES = 21737;
constexpr UINT IDS_PLAN_MEMORY_CORRUPTED = 21738;

const char kInstrumentSection[] = "Instrument Settings";
const char kInstrumentEntry[] = "Instrument";

MemoryDocInstrumentCreator g_createInstrument = nullptr;
MemoryViewSlot g_memoryViewSlot = nullptr;

void CreateInstrumentFor(CAppState& app, int modelCode) {
    if (g_createInstrument) g_createInstrument(app, modelCode);
}

}  // namespace

MemoryDocInstrumentCreator SetMemoryDocInstrumentCreator(MemoryDocInstrumentCreator creator) {
    MemoryDocInstrumentCreator previous = g_createInstrument;
    g_createInstrument = creator;
    return previous;
}

CView** MainFrameMemoryView() { return g_memoryViewSlot ? g_memoryViewSlot() : nullptr; }

MemoryViewSlot SetMemoryViewSlot(MemoryViewSlot slot) {
    MemoryViewSlot previous = g_memoryViewSlot;
    g_memoryViewSlot = slot;
    return previous;
}

IMPLEMENT_DYNCREATE(CMemoryDoc, CDocument)

BEGIN_MESSAGE_MAP(CMemoryDoc, CDocument)
    ON_COMMAND(ID_FILE_SAVE, &CMemoryDoc::OnFileSave)
END_MESSAGE_MAP()

CMemoryDoc::CMemoryDoc() = default;

CMemoryDoc::~CMemoryDoc() = default;

void CMemoryDoc::ClearViewState() {
    m_bSelectChild = 0;
    m_nListRow = 0;
    m_bTreeSelection = 0;
}

void CMemoryDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const CStoredPathsAsFileNames names(&m_Root);
        m_Root.Serialize(ar);
        ar << m_nModelCode << m_strModelName << m_dwSerialNumber << m_byFirmwareMinor << m_byFirmwareMajor;
        for (const CString& text : m_strTexts) ar << text;
        ar << m_nExportModelCode << m_bFilled;
        return;
    }
    m_Root.Serialize(ar);
    ar >> m_nModelCode >> m_strModelName >> m_dwSerialNumber >> m_byFirmwareMinor >> m_byFirmwareMajor;
    for (CString& text : m_strTexts) ar >> text;
    ar >> m_nExportModelCode >> m_bFilled;
    // A file with no folder at its root that names no instrument holds nothing at all (a
    // zero-filled file reads as one): it is refused before an instrument is chosen for it.
    m_bHoldsNoPlan = !m_Root.IsDirectory() && m_nModelCode == 0 && m_strModelName.IsEmpty();
    if (m_bHoldsNoPlan) return;
    AfterLoading();
}

void CMemoryDoc::AfterLoading() {
    CAppState* app = GetAppState();
    // The factory writes every code it is asked for into the profile, also one that makes no
    // instrument: the model to fall back to is the one remembered before that.
    const int remembered =
        static_cast<int>(CProfile::Instance().GetProfileInt(kInstrumentSection, kInstrumentEntry, 0));
    if (app) {
        CreateInstrumentFor(*app, m_nModelCode);
        app->m_strModelName = m_strModelName;
        app->m_nSerialNumber = m_dwSerialNumber;
        app->m_byFirmwareMajor = m_byFirmwareMajor;
        app->m_byFirmwareMinor = m_byFirmwareMinor;
    }
    m_pCurrentDirectory = nullptr;
    ClearViewState();

    if (app && app->m_pInstrument) {
        // With 1 the instrument keeps the loaded tree and refreshes its file numbers: nothing is
        // read from a meter, so nothing can come back short.
        (void)app->m_pInstrument->ReadInstrumentFiles(1, this);
        return;
    }
    AfxMessageBox(IDS_PLAN_MEMORY_CORRUPTED, MB_OK | MB_ICONWARNING);
    m_nModelCode = remembered != 0 ? remembered : kFallbackModelCode;
    if (!app) return;
    CreateInstrumentFor(*app, m_nModelCode);
    m_strModelName = app->m_strModelName;
    // A read that was not whole is never written back as if it were.
    if (app->m_pInstrument && !app->m_pInstrument->ReadInstrumentFiles(0, this))
        for (INT_PTR i = 0; m_Root.IsDirectory() && i < m_Root.GetCount(); ++i)
            CDirectory::MarkReadFailed(m_Root.GetAt(i));
}

BOOL CMemoryDoc::OnOpenDocument(const char* pathName) {
    CAppState* app = GetAppState();
    if (app && app->m_bMemoryFileOpen) {
        AfxMessageBox(IDS_TWO_MEMORY_FILES, MB_OK);
        app->m_nMemoryDocFlag3 = 1;  // the forced close: the clean-up of this document may close it
        m_bRefused = TRUE;
        return FALSE;
    }
    CView** memoryView = MainFrameMemoryView();
    if (memoryView && *memoryView) {
        m_bRefused = TRUE;
        return FALSE;
    }
    m_pCurrentDirectory = nullptr;
    ClearViewState();
    m_bHoldsNoPlan = FALSE;
    if (!CDocument::OnOpenDocument(pathName)) return FALSE;
    if (m_bHoldsNoPlan) {
        CString text;
        text.Format("%s holds no memory plan.", pathName ? pathName : "");
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        SetModifiedFlag(FALSE);
        return FALSE;
    }

    memoryView = MainFrameMemoryView();
    if (memoryView && !m_views.empty()) *memoryView = m_views.back();
    if (app) app->m_bMemoryFileOpen = 1;
    return TRUE;
}

void CMemoryDoc::OnCloseDocument() {
    CAppState* app = GetAppState();
    // A document refused at opening never held the memory file: its clean-up neither asks
    // nor releases the flag of the memory file that stays open.
    const BOOL refused = m_bRefused;
    if (app && !refused && app->m_nMemoryChannelWindows != 0 && !app->m_nMemoryDocFlag3) {
        AfxMessageBox(IDS_CLOSE_MEMORY_CHILD_WINDOWS, MB_OK);
        app->m_nMemoryDocFlag3 = 0;
        return;
    }
    if (app) app->m_nMemoryDocFlag3 = 0;
    CDocument::OnCloseDocument();  // may delete this document
    if (app && !refused) app->m_bMemoryFileOpen = 0;
}

void CMemoryDoc::OnFileSave() {
    // The views hand over what is being edited when they lose the focus.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) view->SetFocus();
    UpdateAllViews(nullptr);
    if (m_strPathName.IsEmpty()) {
        if (!m_views.empty()) {
            CView* first = m_views.front();
            first->SetFocus();
            first->OnCommand(ID_FILE_SAVE_AS);
        } else {
            OnFileSaveAs();
        }
    } else {
        OnSaveDocument(m_strPathName);
    }
    UpdateAllViews(nullptr);
}

CMemoryDoc* NewMemoryPlanDocument() {
    if (CWinApp* app = AfxGetApp()) {
        POSITION position = app->GetFirstDocTemplatePosition();
        CDocTemplate* first = position ? app->GetNextDocTemplate(position) : nullptr;
        CDocTemplate* second = first && position ? app->GetNextDocTemplate(position) : nullptr;
        if (CDocument* document = second ? second->CreateNewDocument() : nullptr) {
            if (auto* memory = dynamic_cast<CMemoryDoc*>(document)) {
                memory->OnNewDocument();
                return memory;
            }
            second->RemoveDocument(document);
            delete document;
        }
    }
    auto* memory = new CMemoryDoc;
    memory->OnNewDocument();
    return memory;
}

CMemoryDoc* StartStandardPlanDocument(const CString& title) {
    constexpr UINT kIdInstrumentFiles = 21248;
    CMemoryDoc* document = NewMemoryPlanDocument();
    document->SetTitle(title);
    document->m_Root.MakeDirectory(CString::FromId(kIdInstrumentFiles));
    return document;
}

void FinishStandardPlanDocument(CMemoryDoc* document, int modelCode) {
    document->SetModifiedFlag(TRUE);
    document->m_nModelCode = modelCode;
    document->m_nExportModelCode = modelCode;
    document->m_bFilled = 1;
    document->DoFileSave();
    document->CloseDocument();
}
