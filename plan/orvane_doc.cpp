/*
 * Fills, converts, loads and saves the page list of an instrument-link document. Received text and
 * captures go in at the current index, and the entry operations keep the text and picture counts
 * in step with the kinds in the list. Creating a document first needs a connection, made through
 * the installed opener if there is none. Loading reads the fields in the order they were stored,
 * corrects the index and counts, and only then passes the stored instrument on to the application
 * state.
 */
#include "plan/orvane_doc.h"

#include <algorithm>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "plan/program_doc.h"
#include "platform/base/messagebox.h"
#include "platform/ui/dib.h"
#include "platform/ui/resources.h"

namespace {

constexpr UINT IDS_CANNOT_CONNECT = 21712;
constexpr UINT IDS_SAVE_CHANGE_ON_DOCUMENT = 21727;

constexpr int kDumpColumns = 128;
constexpr int kDumpBands = 16;
constexpr int kImageSide = 256;
constexpr int kImageRowBytes = kImageSide / 8;

// Null until an opener is installed; OnNewDocument then acts as if the user had cancelled, without
// a message.
OrvaneLinkOpener g_linkOpener = nullptr;

// The leftmost pixel is the top bit: column 10 is bit 5 of the row's byte 1.
BOOL PixelOf(const std::vector<BYTE>& image, int row, int column) {
    return (image[static_cast<size_t>(row * kImageRowBytes + column / 8)] >> (7 - column % 8)) & 1;
}

void SetPixelOf(std::vector<BYTE>& image, int row, int column, BOOL light) {
    BYTE& b = image[static_cast<size_t>(row * kImageRowBytes + column / 8)];
    const BYTE mask = static_cast<BYTE>(0x80 >> (column % 8));
    b = light ? static_cast<BYTE>(b | mask) : static_cast<BYTE>(b & ~mask);
}

// The model factory is installed for the memory-plan document by the link; the link document
// selects its stored model through the same one.
void SelectModel(CAppState& app, int modelCode) {
    // The setter is the only access used here, so the creator is read by swapping in null and must
    // be put back at once, or later model selections would find none.
    const MemoryDocInstrumentCreator creator = SetMemoryDocInstrumentCreator(nullptr);
    SetMemoryDocInstrumentCreator(creator);
    if (creator) creator(app, modelCode);
}

}  // namespace

OrvaneLinkOpener SetOrvaneLinkOpener(OrvaneLinkOpener opener) {
    OrvaneLinkOpener previous = g_linkOpener;
    g_linkOpener = opener;
    return previous;
}

IMPLEMENT_DYNCREATE(COrvaneDoc, CDocument)

BEGIN_MESSAGE_MAP(COrvaneDoc, CDocument)
    ON_COMMAND(kCmdPageSetup, &COrvaneDoc::OnPageSetup)
END_MESSAGE_MAP()

COrvaneDoc::COrvaneDoc() {
    m_pages.SetSize(kPageCount);
    if (const CAppState* app = GetAppState()) {
        m_nModelCode = app->m_nModelCode;
        m_strModelName = app->m_strModelName;
        m_dwSerialNumber = app->m_nSerialNumber;
        m_byFirmwareMajor = app->m_byFirmwareMajor;
        m_byFirmwareMinor = app->m_byFirmwareMinor;
    }
    // Code 0 stands for no known model.
    if (m_nModelCode != 0) m_bInstrumentKnown = 1;
}

COrvaneDoc::~COrvaneDoc() = default;

// ---- Entries -------------------------------------------------------------------------------

BYTE COrvaneDoc::GetPageKind(WORD index) const {
    return index < m_pages.GetSize() ? m_pages.GetKind(index) : static_cast<BYTE>(CMeasure::kindEmpty);
}

CString* COrvaneDoc::GetTextPage(WORD index) const {
    return index < m_pages.GetSize() ? m_pages.GetText(index) : nullptr;
}

CBitmap* COrvaneDoc::GetPicturePage(WORD index) const {
    return index < m_pages.GetSize() ? m_pages.GetPicture(index) : nullptr;
}

// The list is refilled before the index is clamped: with size 0, size - 1 would become 65535 as a
// WORD.
void COrvaneDoc::KeepIndexOnList() {
    if (m_pages.GetSize() == 0) m_pages.SetSize(1);
    if (m_wCurrentIndex >= m_pages.GetSize()) m_wCurrentIndex = static_cast<WORD>(m_pages.GetSize() - 1);
}

// Stays put on the last entry, which is why the callers must cope with an entry that is already
// filled.
void COrvaneDoc::Advance() {
    if (m_wCurrentIndex + 1 < m_pages.GetSize()) ++m_wCurrentIndex;
}

// An empty entry becomes a text in place, but a picture is never overwritten here unless it is the
// last entry, where NewTextPage cannot move on.
CString* COrvaneDoc::GetCurrentTextPage() {
    KeepIndexOnList();
    switch (m_pages.GetKind(m_wCurrentIndex)) {
    case CMeasure::kindText: return m_pages.GetText(m_wCurrentIndex);
    case CMeasure::kindPicture: return NewTextPage();
    default: ++m_nTextCount; return m_pages.MakeText(m_wCurrentIndex);
    }
}

CString* COrvaneDoc::NewTextPage() {
    KeepIndexOnList();
    Advance();
    switch (m_pages.GetKind(m_wCurrentIndex)) {
    // The entry was already counted as a text, so emptying it leaves the counts alone.
    case CMeasure::kindText: {
        CString* text = m_pages.GetText(m_wCurrentIndex);
        text->Empty();
        return text;
    }
    case CMeasure::kindPicture: --m_nPictureCount; break;
    default: break;
    }
    ++m_nTextCount;
    return m_pages.MakeText(m_wCurrentIndex);
}

// On an empty entry the picture is made in place and the index moves past it. On a filled one
// NextPicturePage steps first and leaves the index on the picture, so the position afterwards
// depends on the case.
CBitmap* COrvaneDoc::NewPicturePage() {
    KeepIndexOnList();
    if (m_pages.GetKind(m_wCurrentIndex) != CMeasure::kindEmpty) return NextPicturePage();
    CBitmap* picture = m_pages.MakePicture(m_wCurrentIndex);
    ++m_nPictureCount;
    Advance();
    return picture;
}

CBitmap* COrvaneDoc::NextPicturePage() {
    KeepIndexOnList();
    Advance();
    // MakePicture replaces what the entry held, so the counts change by its old kind: a text turns
    // into a picture, while a picture replaced by another counts once.
    switch (m_pages.GetKind(m_wCurrentIndex)) {
    case CMeasure::kindText: --m_nTextCount; ++m_nPictureCount; break;
    case CMeasure::kindPicture: break;
    default: ++m_nPictureCount; break;
    }
    return m_pages.MakePicture(m_wCurrentIndex);
}

void COrvaneDoc::RemoveCurrentPage() {
    if (m_pages.GetSize() == 0) return;
    KeepIndexOnList();
    // The kind is read before the removal, since afterwards the index names another entry.
    const BYTE kind = m_pages.GetKind(m_wCurrentIndex);
    m_pages.RemoveAt(m_wCurrentIndex);
    if (m_wCurrentIndex != 0) --m_wCurrentIndex;
    if (kind == CMeasure::kindText) --m_nTextCount;
    if (kind == CMeasure::kindPicture) --m_nPictureCount;
}

std::vector<BYTE> COrvaneDoc::ConvertDisplayDump(const BYTE* dump) const {
    if (!dump) return {};
    // Byte x of band p holds eight pixels of column x stacked downwards from row 8 x (15 - p);
    // each becomes a 2 x 2 block, a set bit dark.
    std::vector<BYTE> image(kDisplayImageSize, 0xFF);
    for (int band = 0; band < kDumpBands; ++band)
        for (int x = 0; x < kDumpColumns; ++x) {
            const BYTE column = dump[band * kDumpColumns + x];
            for (int bit = 0; bit < 8; ++bit) {
                if (!((column >> bit) & 1)) continue;
                // Bands run upwards and bits downwards: bit 0 of band 0 is y = 8 x 15 + 0 = 120,
                // drawn on image rows 240 and 241.
                const int y = 8 * (kDumpBands - 1 - band) + bit;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) SetPixelOf(image, 2 * y + dy, 2 * x + dx, FALSE);
            }
        }

    const CAppState* app = GetAppState();
    if (!app || !app->m_pInstrument || !app->m_pInstrument->UsesAltScreenLayout()) return image;
    // A quarter turn counter-clockwise.
    std::vector<BYTE> turned(kDisplayImageSize, 0);
    // Each target pixel is fetched from its source: source row 240, column 0 lands at row 255,
    // column 240. A second buffer is needed because turning in place would overwrite pixels still
    // to be read.
    for (int row = 0; row < kImageSide; ++row)
        for (int column = 0; column < kImageSide; ++column)
            SetPixelOf(turned, row, column, PixelOf(image, column, kImageSide - 1 - row));
    return turned;
}

// ---- Document ------------------------------------------------------------------------------

void COrvaneDoc::SetModifiedFlag(BOOL modified) { m_bOwnModified = modified ? 1 : 0; }

BOOL COrvaneDoc::OnNewDocument() {
    CAppState* app = GetAppState();
    if (app && !app->m_bConnected) {
        const OrvaneLinkResult result = g_linkOpener ? g_linkOpener(*app) : OrvaneLinkResult::cancelled;
        // Cancelling is the user's own choice and shows no message, unlike a failure.
        if (result == OrvaneLinkResult::cancelled) return FALSE;
        if (result == OrvaneLinkResult::failed) {
            app->m_bConnected = 0;
            AfxMessageBox(IDS_CANNOT_CONNECT, MB_OK);
            return FALSE;
        }
        app->m_bConnected = 1;
    }
    return CDocument::OnNewDocument();
}

void COrvaneDoc::OnCloseDocument() {
    if (m_bOwnModified) {
        const int answer = AfxMessageBox(IDS_SAVE_CHANGE_ON_DOCUMENT, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) {
            // The save runs as a command through the first view, or through the document itself
            // when it has no view. Its outcome is read from the modified flag, not from the call.
            CCmdTarget* target = m_views.empty() ? static_cast<CCmdTarget*>(this) : m_views.front();
            target->OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr);
            // A save that was cancelled or failed keeps the flag: the pages stay open.
            if (m_bOwnModified) return;
        }
    }
    CDocument::OnCloseDocument();
}

BOOL COrvaneDoc::OnOpenDocument(const char* pathName) {
    // Cleared first because Serialize sets it only when it gets to the end of the fields; a value
    // left from an earlier open would otherwise count.
    m_bHoldsNothing = FALSE;
    if (!CDocument::OnOpenDocument(pathName)) return FALSE;
    if (!m_bHoldsNothing) return TRUE;
    CString text;
    text.Format("%s holds no screen, no text and no plan of an instrument.", pathName ? pathName : "");
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    SetModifiedFlag(FALSE);
    return FALSE;
}

void COrvaneDoc::OnPageSetup() {
    // Slot 0 is the title and slots 1 to 4 are the info lines. The dialog edits these copies, so
    // cancelling leaves the document unchanged.
    CString texts[kPageSetupTextCount] = {m_strTitle, m_strInfo[0], m_strInfo[1], m_strInfo[2], m_strInfo[3]};
    if (RunPageSetupDialog(texts) != IDOK) return;
    m_strTitle = texts[0];
    for (int i = 0; i < kInfoLineCount; ++i) m_strInfo[i] = texts[i + 1];
}

void COrvaneDoc::CheckLoadedPages() {
    // The counts and the index come from the file; what the entries hold decides.
    WORD texts = 0, pictures = 0;
    for (INT_PTR i = 0; i < m_pages.GetSize(); ++i) {
        if (m_pages.GetKind(i) == CMeasure::kindText) ++texts;
        if (m_pages.GetKind(i) == CMeasure::kindPicture) ++pictures;
    }
    m_nTextCount = texts;
    m_nPictureCount = pictures;
    if (m_pages.GetSize() > 0 && m_wCurrentIndex >= m_pages.GetSize())
        m_wCurrentIndex = static_cast<WORD>(m_pages.GetSize() - 1);
    if (m_pages.GetSize() == 0) m_wCurrentIndex = 0;
}

void COrvaneDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Store answers how many entries it wrote as empty in place of pictures, so it must run
        // before the counts are written.
        const int storedEmpty = m_pages.Store(ar);
        m_planNode.Serialize(ar);
        // Pictures written as empty entries are not counted in the file.
        const WORD pictures = static_cast<WORD>(m_nPictureCount - std::min<int>(storedEmpty, m_nPictureCount));
        ar << m_wCurrentIndex << m_nTextCount << pictures;
        // Firmware minor comes before major here and in the loading branch; changing one alone
        // would swap them.
        ar << m_nModelCode << m_strModelName << m_dwSerialNumber << m_byFirmwareMinor << m_byFirmwareMajor;
        ar << m_strTitle;
        for (const CString& line : m_strInfo) ar << line;
        // The reserved field is written as 0 whatever was loaded into it.
        ar << m_bInstrumentKnown << int32_t{0};
        return;
    }
    m_pages.Serialize(ar);
    m_planNode.Serialize(ar);
    ar >> m_wCurrentIndex >> m_nTextCount >> m_nPictureCount;
    ar >> m_nModelCode >> m_strModelName >> m_dwSerialNumber >> m_byFirmwareMinor >> m_byFirmwareMajor;
    ar >> m_strTitle;
    for (CString& line : m_strInfo) ar >> line;
    ar >> m_bInstrumentKnown >> m_nReserved;
    CheckLoadedPages();
    // GetPageCount adds the two counts, so it can be used only after CheckLoadedPages has replaced
    // the file's own numbers.
    m_bHoldsNothing = GetPageCount() == 0 && !m_planNode.IsDirectory();
    if (m_bHoldsNothing) return;

    if (CAppState* app = GetAppState()) {
        // The model is selected first, so that the stored name, serial number and firmware stand
        // whatever the creator sets.
        SelectModel(*app, m_nModelCode);
        app->m_strModelName = m_strModelName;
        app->m_nSerialNumber = m_dwSerialNumber;
        app->m_byFirmwareMajor = m_byFirmwareMajor;
        app->m_byFirmwareMinor = m_byFirmwareMinor;
    }
}
