#include "plan/program_doc.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/stored_paths.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/cmd_target.h"

namespace {

constexpr UINT IDS_SAVE_CHANGE_IN_PLAN_MEMORY = 21730;
constexpr UINT IDS_WRITE_TO_INSTRUMENT = 21731;
constexpr UINT IDS_OVERWRITE_IN_INSTRUMENT = 21732;

// Plan types whose closing never asks: measurement tables and spectra.
constexpr int kTypeMeasureTable = 14;
constexpr int kTypeSpectrum = 16;
// The model whose memory-plan windows close without the question.
constexpr int kModelWithoutPlanQuestion = 4;

constexpr int kFileListSize = 1000;

// Which document makes a working copy of which channel type code.
struct TypeRange {
    int first;
    int last;
    bool channelPlan;
    bool spectrum;
};
const TypeRange kSetupByType[] = {
    {1, 16, true, true},
    {17, 19, true, false},
    {22, 28, true, false},
    {30, 34, true, false},
    {37, 37, true, false},
    {40, 40, true, false},
    {20, 21, true, true},
    {29, 29, true, true},
    {38, 39, true, true},
};

constexpr BYTE kSpectrumTypes[] = {16, 20, 38, 39};

const TypeRange* FindTypeRange(int code) {
    for (const TypeRange& row : kSetupByType)
        if (code >= row.first && code <= row.last) return &row;
    return nullptr;
}

// The model code of a record's model name (string-table ids).
struct ModelNameRow {
    UINT nameId;
    int modelCode;
};
const ModelNameRow kModelNames[] = {
    {22234, 51},  // "BOLK-JVReu"
    {22236, 52},  // "BOLK-JVRus"
    {22238, 53},  // "PLOVIS-JVReu"
    {22246, 53},  // "KEDONIVKO T8 RIXA"
    {22254, 53},  // "GWE 648"
    {22240, 54},  // "PLOVIS-JVRus"
    {22273, 60},  // "VY-TAVeu"
    {22054, 39},  // "KELVO5"
    {22163, 39},  // "TRV6253"
    {22263, 39},  // "TRV6253L"
    {22310, 39},  // "WKMIV-6444"
    {22194, 46},  // "KELVO1"
    {22206, 46},  // "TRV6255"
    {22214, 48},  // "KELVO48"
    {22244, 48},  // "TRV6251"
    {22003, 56},  // "PLOVIS-DURIX"
    {22249, 56},  // "PLOVIS-DURIX kaf"
    {22267, 56},  // "GWE6214"
    {22318, 56},  // "HUV DRUSKA"
    {22289, 66},  // "VY XU"
    {22248, 57},  // "PLOVIS-VOK"
    {22268, 57},  // "GWE6216"
    {22275, 61},  // "VOK DRUSKA"
    {22304, 76},  // "XU DRUSKA"
    {22307, 74},  // "W7 DRUSKA"
    {22308, 77},  // "XU NIVKO"
};

PageSetupDialog g_pageSetupDialog = nullptr;

// The memory view of the main frame, through the slot that the application installs for the
// memory-plan document.
CView* MemoryView() {
    CView** view = MainFrameMemoryView();
    return view ? *view : nullptr;
}

void MarkMemoryDocModified() {
    CView* view = MemoryView();
    if (CDocument* doc = view ? view->GetDocument() : nullptr) doc->SetModifiedFlag(TRUE);
}

CPlan_Memory* ParentOf(CPlan_Memory* node) {
    CPlan_Memory* parent = nullptr;
    return node ? node->GetParent(parent) : nullptr;
}

CPlan_Memory* RootOf(CPlan_Memory* node) {
    while (CPlan_Memory* parent = ParentOf(node)) node = parent;
    return node;
}

CString PathOf(CPlan_Memory* node) {
    CString path = node->GetName();
    for (CPlan_Memory* up = ParentOf(node); up; up = ParentOf(up)) path = up->GetName() + "\\" + path;
    return path;
}

// The records of a tree in walking order, directories depth first.
void CollectRecords(CPlan_Memory* node, std::vector<CProgram*>& records) {
    if (!node->IsDirectory()) return;
    for (INT_PTR i = 0; i < node->GetCount(); ++i) {
        CPlan_Memory* child = node->GetAt(i);
        if (auto* record = dynamic_cast<CProgram*>(child))
            records.push_back(record);
        else if (child)
            CollectRecords(child, records);
    }
}

std::vector<BYTE> StoreNodeTree(CPlan_Memory* root) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    root->CPlan_Memory::Serialize(ar);
    ar.Close();
    return file.Detach();
}

void LoadNodeTree(CPlan_Memory& root, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    root.CPlan_Memory::Serialize(ar);
    ar.Close();
}

}  // namespace

PageSetupDialog SetPageSetupDialog(PageSetupDialog dialog) {
    PageSetupDialog previous = g_pageSetupDialog;
    g_pageSetupDialog = dialog;
    return previous;
}

int RunPageSetupDialog(CString texts[kPageSetupTextCount]) {
    return g_pageSetupDialog ? g_pageSetupDialog(texts) : IDCANCEL;
}

int ModelCodeForModelName(const CString& modelName) {
    if (modelName.IsEmpty()) return 0;
    for (const ModelNameRow& row : kModelNames) {
        const CString name = CString::FromId(row.nameId);
        if (!name.IsEmpty() && modelName.CompareNoCase(name) == 0) return row.modelCode;
    }
    return 0;
}

BOOL IsSpectrumType(int typeCode) {
    return std::find(std::begin(kSpectrumTypes), std::end(kSpectrumTypes), typeCode) != std::end(kSpectrumTypes);
}

// ---- CPlanRecordDoc ------------------------------------------------------------------------

CPlanRecordDoc::~CPlanRecordDoc() = default;

int CPlanRecordDoc::SetupByType(WORD typeCode) {
    m_pWorkingCopy.reset();
    m_byPlanType = 0;
    if (!TakesType(typeCode)) return 0;
    m_pWorkingCopy.reset(CreateChannelRecord(typeCode));
    if (!m_pWorkingCopy) return 0;
    m_byPlanType = static_cast<BYTE>(typeCode);
    return 1;
}

void CPlanRecordDoc::OnNodeDeleted() {
    // The copy stood beside the record in its folder; it is in no plan any more.
    if (m_pWorkingCopy) m_pWorkingCopy->SetParent(nullptr);
}

int CPlanRecordDoc::AttachNode(CProgram* node) {
    m_pNode = node;
    if (!node) return 1;
    SetupByType(node->GetTypeCode());
    if (m_pWorkingCopy) {
        if (!CopyThroughArchive(m_pWorkingCopy.get(), node)) return 0;
        m_pWorkingCopy->SetParent(ParentOf(node));
        m_pWorkingCopy->RefreshFileNumber();
    }
    return 1;
}

void CPlanRecordDoc::SayCannotShow(CProgram* record) {
    CString name = record ? record->GetName() : CString();
    name.Trim();
    CString text;
    text.Format("%s cannot be shown: its data does not read back.", name.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

void CPlanRecordDoc::ForgetCountedWindow() {
    if (!m_bCountedWindow) return;
    m_bCountedWindow = 0;
    CAppState* app = GetAppState();
    if (app && app->m_nMemoryChannelWindows > 0) --app->m_nMemoryChannelWindows;
}

int CPlanRecordDoc::StoreIntoPlan() {
    if (!m_pNode || !m_pWorkingCopy) return 0;
    const int copied = CopyThroughArchive(m_pNode, m_pWorkingCopy.get());
    if (CPlan_Memory* parent = ParentOf(m_pNode)) parent->RebuildPositions();
    m_pWorkingCopy->RefreshFileNumber();
    MarkMemoryDocModified();
    // What was stored leaves nothing to ask about.
    if (copied) m_bModifiedMirror = m_bChanged = 0;
    return copied;
}

int CPlanRecordDoc::ReloadFromPlan() {
    if (!m_pNode || !m_pWorkingCopy) return 0;
    CopyThroughArchive(m_pWorkingCopy.get(), m_pNode);
    if (CPlan_Memory* parent = ParentOf(m_pNode)) parent->RebuildPositions();
    return m_pWorkingCopy->RefreshFileNumber();
}

int CPlanRecordDoc::CopyThroughArchive(CProgram* destination, CProgram* source) {
    return CopyRecordThroughArchive(destination, source);
}

int CPlanRecordDoc::LoadFromFile(const char* path) {
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return 0;
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
    return 1;
}

void CPlanRecordDoc::SetModifiedFlag(BOOL modified) {
    CDocument::SetModifiedFlag(modified);
    m_bModifiedMirror = modified ? 1 : 0;
    if (modified) {
        m_bChanged = 1;
        m_bDownloaded = 0;
    }
}

BOOL CPlanRecordDoc::OnOpenDocument(const char* pathName) {
    BOOL opened = CDocument::OnOpenDocument(pathName);
    if (opened && HoldsNothingToShow()) {
        CString text;
        text.Format("%s holds no %s.", pathName ? pathName : "", RecordKind());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        DeleteContents();
        opened = FALSE;
    }
    if (!opened) {
        SetModifiedFlag(FALSE);
        m_bChanged = 0;
    }
    return opened;
}

// The program itself writes channel-plan files without a record and without texts (a plan
// window saved before it was linked): such a file opens, as it always did. It never writes bytes
// after them, so a file without a record that goes on (a zero-filled file longer than one of
// those) holds nothing to show.
BOOL CPlanRecordDoc::HoldsNothingToShow() const { return m_bBytesAfterPlan; }

BOOL CProgramSpettroDoc::HoldsNothingToShow() const { return !(m_pWorkingCopy && IsSpectrumType(m_byPlanType)); }

BOOL CPlanRecordDoc::OnSaveDocument(const char* pathName) {
    CProgram* node = m_pNode;
    const CString oldPath = node ? node->m_strStoredPath : CString();
    const int oldFlag = node ? node->m_bHasStoredPath : 0;
    const int32_t notInPlan = m_bModifiedMirror;
    m_strSavingPath = pathName ? pathName : "";
    const BOOL saved = CDocument::OnSaveDocument(pathName);
    m_strSavingPath.Empty();
    if (!saved && node) {
        node->m_strStoredPath = oldPath;
        node->m_bHasStoredPath = oldFlag;
    }
    m_bModifiedMirror = notInPlan;
    return saved;
}

CString RecordWindowTitle(CProgram& record) {
    CString title = record.GetName();
    title.Trim();
    title += " ";
    for (CPlan_Memory* up = ParentOf(&record); up; up = ParentOf(up)) title += up->GetName() + " ";
    return title;
}

CString CPlanRecordDoc::GetSaveAsName() const {
    if (m_pWorkingCopy && m_pNode && !m_pWorkingCopy->m_bHasStoredPath) return RecordWindowTitle(*m_pWorkingCopy);
    return CDocument::GetSaveAsName();
}

BOOL CPlanRecordDoc::SaveModified() {
    if (m_bCountedWindow && !m_bLinkedFromFile && m_strPathName.IsEmpty()) return TRUE;
    return CDocument::SaveModified();
}

void CPlanRecordDoc::OnPageSetup() {
    CString texts[kPageSetupTextCount] = {m_strTitle, m_strInfo[0], m_strInfo[1], m_strInfo[2], m_strInfo[3]};
    if (RunPageSetupDialog(texts) != IDOK) return;
    m_strTitle = texts[0];
    for (int i = 0; i < 4; ++i) m_strInfo[i] = texts[i + 1];
}

void CPlanRecordDoc::OnSaveInMemoryManager() {
    m_bModifiedMirror = 0;
    if (m_pNode) CopyThroughArchive(m_pNode, m_pWorkingCopy.get());
    if (CView* view = MemoryView()) {
        if (CDocument* doc = view->GetDocument()) doc->SetModifiedFlag(TRUE);
        view->OnCommand(kCmdSaveInMemoryManager);
    }
}

void CPlanRecordDoc::OnUpdateSaveInMemoryManager(CCmdUI* cmdUI) {
    cmdUI->Enable(!m_bLinkedFromFile && m_bModifiedMirror);
}

BOOL CPlanRecordDoc::AskOnClose(BOOL instrumentFileTest, BOOL skipForModelFour) {
    // Only a record of the memory plan or of the instrument asks, not one shown from a file.
    if (m_bLinkedFromFile) return TRUE;
    // A window of the memory plan saved to a file as well (Save As) still holds a change that
    // the memory plan lacks until it is stored there: that is asked about, the file is not.
    if (!m_strPathName.IsEmpty()) return m_bFromInstrument ? TRUE : AskToStoreIntoPlan();
    if (!(m_bModifiedMirror || m_bChanged) || m_byPlanType == kTypeMeasureTable || m_byPlanType == kTypeSpectrum)
        return TRUE;

    if (m_bFromInstrument) {
        if (m_bDownloaded || !m_bModifiedMirror) return TRUE;
        const UINT question = instrumentFileTest && FileIsOnInstrument() == 1 ? IDS_OVERWRITE_IN_INSTRUMENT
                                                                            : IDS_WRITE_TO_INSTRUMENT;
        const int answer = AfxMessageBox(question, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return FALSE;
        if (answer == IDYES) {
            // A write that failed keeps the window, so the changes are not lost.
            if (!m_pWorkingCopy || !m_pWorkingCopy->DownloadToInstrument()) return FALSE;
            OnSaveInMemoryManager();
        }
        return TRUE;
    }

    const CAppState* app = GetAppState();
    if (skipForModelFour && app && app->m_nModelCode == kModelWithoutPlanQuestion) return TRUE;
    return AskAndStore();
}

BOOL CPlanRecordDoc::AskToStoreIntoPlan() {
    if (!m_pNode || !m_bModifiedMirror || m_bLinkedFromFile || m_bFromInstrument) return TRUE;
    return AskAndStore();
}

BOOL CPlanRecordDoc::AskAndStore() {
    const int answer = AfxMessageBox(IDS_SAVE_CHANGE_IN_PLAN_MEMORY, MB_YESNOCANCEL);
    if (answer == IDCANCEL) return FALSE;
    if (answer == IDYES) {
        OnSaveInMemoryManager();
        m_bChanged = 0;
    }
    return TRUE;
}

// ---- Archive -------------------------------------------------------------------------------

// Storing a tree asks about its erase-marked records and deletes those the user agrees to.
// That must not touch the open memory plan (nor the document's own tree, whose node the
// document keeps): a copy of the tree is stored and asked about instead, and the record being
// saved is never offered, since the file could not be opened without it.
void CPlanRecordDoc::StoreMemoryTree(CArchive& ar) {
    CPlan_Memory* root = RootOf(m_pNode);

    // The live tree is stored without its marks, which it gets back whatever happens.
    std::vector<CProgram*> records;
    CollectRecords(root, records);
    struct MarkKeeper {
        std::vector<CProgram*> cleared;
        ~MarkKeeper() {
            for (CProgram* record : cleared) record->MarkForErase();
        }
    } keeper;
    std::vector<bool> offer(records.size());
    bool anyOffered = false;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]->IsMarkedForErase()) continue;
        offer[i] = records[i] != m_pNode;
        anyOffered = anyOffered || offer[i];
        records[i]->ClearEraseMark();
        keeper.cleared.push_back(records[i]);
    }
    if (!anyOffered) {
        // Nothing to ask about: the live tree is stored as it is, without a copy in memory.
        root->CPlan_Memory::Serialize(ar);
        return;
    }
    const std::vector<BYTE> bytes = StoreNodeTree(root);

    CPlan_Memory copy;
    LoadNodeTree(copy, bytes);
    std::vector<CProgram*> copied;
    CollectRecords(&copy, copied);
    for (size_t i = 0; i < copied.size() && i < offer.size(); ++i)
        if (offer[i]) copied[i]->MarkForErase();
    copy.CPlan_Memory::Serialize(ar);
}

void CPlanRecordDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strTitle;
        for (const CString& line : m_strInfo) ar << line;
        ar << m_nStoredValue;
        // A record is stored only with its node: without one the file could not be read back.
        const bool withRecord = m_pNode && m_pWorkingCopy;
        ar << static_cast<BYTE>(withRecord ? m_byPlanType : 0);
        if (withRecord) {
            CFile* file = ar.GetFile();
            m_pNode->m_strStoredPath = !m_strSavingPath.IsEmpty() ? m_strSavingPath
                                       : file                   ? file->GetFilePath()
                                                                : CString();
            m_pNode->m_bHasStoredPath = 1;
            const CStoredPathsAsFileNames names(RootOf(m_pNode), {m_pNode, m_pWorkingCopy.get()});
            m_pWorkingCopy->Serialize(ar);
            ar << PathOf(m_pNode);
            StoreMemoryTree(ar);
        }
        ar << static_cast<BYTE>(m_nModelCode) << m_strInstrumentName << m_dwSerialNumber << m_strInstrumentName2;
        m_textList.Serialize(ar);
        ar << m_strText1 << m_strText2;
        return;
    }

    ar >> m_strTitle;
    for (CString& line : m_strInfo) ar >> line;
    ar >> m_nStoredValue;
    BYTE planType = 0;
    ar >> planType;
    // The document's subject comes from the file now.
    m_pNode = nullptr;
    m_bLinkedFromFile = 0;
    SetupByType(planType);
    m_pPrivateTree.reset();
    if (m_pWorkingCopy) LoadRecordAndTree(ar);
    BYTE modelCode = 0;
    ar >> modelCode >> m_strInstrumentName >> m_dwSerialNumber >> m_strInstrumentName2;
    m_nModelCode = modelCode;
    m_textList.Serialize(ar);
    ar >> m_strText1 >> m_strText2;
    m_bBytesAfterPlan = !m_pWorkingCopy && ar.GetRemaining() > 0;
}

void CPlanRecordDoc::LoadRecordAndTree(CArchive& ar) {
    m_pWorkingCopy->Serialize(ar);
    AfterRecordLoaded();

    CString path;
    ar >> path;
    m_pPrivateTree = std::make_unique<CPlan_Memory>();
    m_pPrivateTree->CPlan_Memory::Serialize(ar);

    CPlan_Memory* found = nullptr;
    auto* node = m_pPrivateTree->FindByPath(path, found) ? dynamic_cast<CProgram*>(found) : nullptr;
    // The record has no place to go back to, or its place holds another kind of record that
    // cannot take it (a damaged file): the file does not open.
    if (!node || node->GetRuntimeClass() != m_pWorkingCopy->GetRuntimeClass() ||
        !CopyThroughArchive(node, m_pWorkingCopy.get())) {
        CFile* file = ar.GetFile();
        throw CArchiveException(CArchiveException::endOfFile, file ? file->GetFilePath() : CString());
    }
    m_pNode = node;
    m_bLinkedFromFile = 1;
    m_pWorkingCopy->SetParent(ParentOf(node));
    m_pWorkingCopy->RefreshFileNumber();
}

// ---- CProgramDoc ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CProgramDoc, CDocument)

BEGIN_MESSAGE_MAP(CProgramDoc, CPlanRecordDoc)
    ON_COMMAND(kCmdPageSetup, &CProgramDoc::OnPageSetup)
    ON_COMMAND(kCmdSaveInMemoryManager, &CProgramDoc::OnSaveInMemoryManager)
    ON_UPDATE_COMMAND_UI(kCmdSaveInMemoryManager, &CProgramDoc::OnUpdateSaveInMemoryManager)
END_MESSAGE_MAP()

BOOL CProgramDoc::TakesType(int typeCode) const {
    const TypeRange* row = FindTypeRange(typeCode);
    return row && row->channelPlan;
}

void CProgramDoc::AfterRecordLoaded() {
    const int modelCode = ModelCodeForModelName(m_pWorkingCopy->GetModelName());
    CAppState* app = GetAppState();
    if (modelCode == 0 || !app) return;
    if (app->m_pInstrument) app->m_pInstrument->m_nModelCode = modelCode;
    app->m_nModelCode = modelCode;
}

int CProgramDoc::IsOnInstrument(int flag) {
    CAppState* app = GetAppState();
    if (!app || !app->m_pInstrument || !m_pWorkingCopy) return 0;
    BYTE list[kFileListSize] = {};
    if (!app->m_pInstrument->ListDirectoryEntries(list, kFileListSize)) return 0;

    int fileType = 0;  // 0: the plan type has no instrument file type
    const int model = app->m_nModelCode;
    switch (m_byPlanType) {
    case 11: case 29: fileType = 1; break;
    case 13: case 21: fileType = 2; break;
    case 23: case 25: case 27: case 30: case 32: fileType = flag ? 11 : 2; break;
    case 14: fileType = 3; break;
    case 16: fileType = model == 6 ? 8 : (model == 8 || model == 9) ? 9 : 0; break;
    case 15: fileType = model == 6 ? 9 : (model == 8 || model == 9) ? 10 : 0; break;
    default: break;
    }
    if (fileType == 0) return 0;

    const int fileNumber = m_pWorkingCopy->GetFileNumber();
    for (int i = 0; i + 1 < kFileListSize; i += 2) {
        const int type = static_cast<signed char>(list[i]);
        if (type == -1) break;
        if (type == fileType && static_cast<signed char>(list[i + 1]) == fileNumber) return 1;
    }
    return 0;
}

void CProgramDoc::OnCloseDocument() {
    if (!AskOnClose(TRUE, TRUE)) return;
    ForgetCountedWindow();
    CDocument::OnCloseDocument();
}

// ---- CProgramSpettroDoc --------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CProgramSpettroDoc, CDocument)

BEGIN_MESSAGE_MAP(CProgramSpettroDoc, CPlanRecordDoc)
    ON_COMMAND(kCmdPageSetup, &CProgramSpettroDoc::OnPageSetup)
    ON_COMMAND(kCmdSaveInMemoryManager, &CProgramSpettroDoc::OnSaveInMemoryManager)
    ON_UPDATE_COMMAND_UI(kCmdSaveInMemoryManager, &CProgramSpettroDoc::OnUpdateSaveInMemoryManager)
END_MESSAGE_MAP()

BOOL CProgramSpettroDoc::TakesType(int typeCode) const {
    const TypeRange* row = FindTypeRange(typeCode);
    return row && row->spectrum;
}

void CProgramSpettroDoc::OnCloseDocument() {
    if (!AskOnClose(FALSE, FALSE)) return;
    ForgetCountedWindow();
    CDocument::OnCloseDocument();
}
