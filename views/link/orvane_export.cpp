// The link view's exports and page commands: the last capture as a ".bmp" file, the received
// text as lines or as TAB-separated tables, Undo of the current page and Delete of all pages.
// Files are written beside the target and renamed over it once complete, so that a failed
// export keeps the old file and the document's modified flag.
#include <algorithm>
#include <span>
#include <vector>

#include "plan/orvane_doc.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/base/text_out.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "views/link/orvane_view.h"

namespace {

constexpr UINT IDS_READING_FILES = 21448;   // "Wait while reading instrument files"
constexpr UINT IDS_FILE_EXISTS = 21710;     // "The file yet exist, do you want to overwrite it?"
constexpr UINT IDS_DELETE_ALL = 21726;      // "Do you want delete all screen?"
constexpr UINT IDS_EXPORT_FAILED = 21729;   // "Error exporting file!"
constexpr UINT IDS_BITMAP_FAILED = 21820;   // "The bitmap GetScreen cannot be save!!"

constexpr DWORD kSaveBoxFlags = 0x80C04;
constexpr char kBitmapFilter[] = "Bmp Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";
constexpr char kTextFilter[] = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr int kSaveAsLineLimit = 500;
constexpr char kNoCapturedScreen[] =
    "This window holds no screen captured from the instrument: there is no picture to save.";

}  // namespace

// ---- File choice ------------------------------------------------------------------------------

BOOL COrvaneView::ChooseExportFile(BOOL pictures) {
    for (;;) {
        CFileDialog box(FALSE, nullptr, m_strInitialName, kSaveBoxFlags, pictures ? kBitmapFilter : kTextFilter, this);
        if (box.DoModal() != IDOK) return FALSE;
        CString path = box.GetPathName();
        // Exactly the lower-case extension counts: "x.TXT" becomes "x.TXT.txt".
        const char* extension = pictures ? ".bmp" : ".txt";
        if (box.m_ofn.nFilterIndex == 1 && path.Right(4) != extension) path += extension;
        m_strExportPath = path;
        CFile existing;
        if (!existing.Open(path, CFile::modeRead)) return TRUE;
        existing.Close();
        if (AfxMessageBox(IDS_FILE_EXISTS, MB_OKCANCEL) == IDOK) return TRUE;
    }
}

template <typename Write>
BOOL COrvaneView::WriteTextFile(Write write) {
    CMirrorFile file;
    BOOL written = FALSE;
    if (file.Open(m_strExportPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        m_pTextFile = &file;
        try {
            write();
            file.Commit();
            written = TRUE;
        } catch (const CFileException&) {
            file.Abort();
        }
        m_pTextFile = nullptr;
    }
    if (!written) AfxMessageBox(IDS_EXPORT_FAILED, MB_OK);
    return written;
}

// ---- Export -----------------------------------------------------------------------------------

void COrvaneView::OnExport() {
    COrvaneDoc* doc = GetDocument();
    if (!doc) return;
    const BOOL pictures = doc->GetPictureCount() > 0;
    // Only a screen captured in this window is written; the pages of a file opened hold none,
    // and an empty picture is never written.
    if (pictures && CapturedImage(*doc).empty()) {
        AfxMessageBox(kNoCapturedScreen, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!ChooseExportFile(pictures)) return;
    if (pictures) {
        if (WriteExportImage()) doc->SetModifiedFlag(FALSE);
        return;
    }
    if (WriteTextFile([this] { ExportTextTables(); })) doc->SetModifiedFlag(FALSE);
}

void COrvaneView::OnUpdateExport(CCmdUI* cmdUI) {
    const COrvaneDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->GetPictureCount() == 0);
}

std::span<const BYTE> COrvaneView::CapturedImage(const COrvaneDoc& doc) {
    // Only the most recent capture is written, whatever the number of picture pages.
    const bool displayHex = IsDisplayHexModel(doc.m_nModelCode);
    const std::span<const BYTE> image = displayHex ? std::span<const BYTE>(doc.m_displayHexCopy)
                                                   : std::span<const BYTE>(doc.m_screenBuffer);
    // A capture is a bitmap file: without its "BM" there is no picture.
    return image.size() >= 2 && image[0] == 'B' && image[1] == 'M' ? image : std::span<const BYTE>();
}

BOOL COrvaneView::WriteExportImage() {
    const COrvaneDoc* doc = GetDocument();
    if (!doc) return FALSE;
    const std::span<const BYTE> image = CapturedImage(*doc);
    if (image.empty()) {
        AfxMessageBox(kNoCapturedScreen, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CMirrorFile file;
    if (file.Open(m_strExportPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        try {
            file.Write(image.data(), static_cast<UINT>(image.size()));
            file.Commit();
            return TRUE;
        } catch (const CFileException&) {
            file.Abort();
        }
    }
    AfxMessageBox(IDS_BITMAP_FAILED, MB_OK | MB_ICONERROR);
    return FALSE;
}

// ---- Text tables ------------------------------------------------------------------------------

void COrvaneView::ExportTextTables() {
    COrvaneDoc* doc = GetDocument();
    if (!doc || !m_pTextFile) return;
    const int count = doc->GetPageCount();
    CProgressDlg progress;
    progress.Show(IDS_READING_FILES);
    progress.SetRange(count);

    // The meter prints a table as border lines ("+---+---+") around data lines whose columns
    // are split by '!'; each row becomes one line of TAB-separated cells, written when the
    // border under it arrives.
    std::vector<CString> cells;
    std::vector<bool> hasText;
    bool inTable = false;
    int corners = 0;
    for (int index = 0; index < count; ++index) {
        const WORD page = static_cast<WORD>(index);
        const CString* text = doc->GetPageKind(page) == 1 ? doc->GetTextPage(page) : nullptr;
        if (text) {
            size_t column = 0;
            for (int i = 0; i < text->GetLength(); ++i) {
                const char ch = (*text)[i];
                if (!inTable) {
                    if (ch == '+') ++corners;
                } else if (ch == '+') {
                    ++corners;
                    inTable = false;
                } else if (ch == '!') {
                    ++column;
                } else if (column < cells.size()) {
                    if (ch == ' ' && !hasText[column]) continue;
                    cells[column] += ch;
                    hasText[column] = true;
                }
            }
            if (!inTable && corners > 0) {
                if (!cells.empty()) {
                    CString line;
                    for (size_t c = 1; c + 1 < cells.size(); ++c) line += cells[c] + "\t";
                    WriteCrLfText(*m_pTextFile, line + "\n");
                }
                cells.assign(static_cast<size_t>(corners) + 1, CString());
                hasText.assign(cells.size(), false);
                corners = 0;
                inTable = true;
            } else if (inTable) {
                for (size_t c = 1; c + 1 < cells.size(); ++c) cells[c].TrimRight(' ').TrimLeft(' ');
                // A cell continued on the next data line of its row keeps collecting.
                hasText[0] = false;
            }
        }
        progress.Step();
    }
    progress.Close();
}

// ---- Save and Save As -------------------------------------------------------------------------

void COrvaneView::OnFileSave() { OnFileSaveAs(); }

void COrvaneView::OnFileSaveAs() {
    COrvaneDoc* doc = GetDocument();
    if (!doc) return;
    if (doc->GetPictureCount() > 0) {
        OnExport();
        return;
    }
    if (!ChooseExportFile(FALSE)) return;
    const BOOL written = WriteTextFile([this, doc] {
        for (int index = 0; index < doc->GetPageCount(); ++index) {
            // Places that hold no text have nothing to write.
            const CString* text = doc->GetPageKind(static_cast<WORD>(index)) == 1
                                      ? doc->GetTextPage(static_cast<WORD>(index))
                                      : nullptr;
            if (text) WriteCrLfText(*m_pTextFile, text->Left(kSaveAsLineLimit) + "\n");
        }
    });
    if (written) doc->SetModifiedFlag(FALSE);
}

// ---- Page commands ----------------------------------------------------------------------------

void COrvaneView::RefreshAfterPageChange() {
    OnUpdate(nullptr, 0, nullptr);
    Invalidate(TRUE);
}

void COrvaneView::OnEditUndo() {
    COrvaneDoc* doc = GetDocument();
    if (!doc || doc->GetPageCount() == 0) return;
    doc->RemoveCurrentPage();
    doc->SetModifiedFlag();
    RefreshAfterPageChange();
}

void COrvaneView::OnUpdateEditUndo(CCmdUI* cmdUI) {
    const COrvaneDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->GetPageCount() > 0);
}

void COrvaneView::OnDeleteAll() {
    COrvaneDoc* doc = GetDocument();
    if (!doc) return;
    if (AfxMessageBox(IDS_DELETE_ALL, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    doc->SetModifiedFlag();
    // Each removal takes a page or the empty place behind the last one; the list bounds it.
    for (INT_PTR guard = doc->GetPages().GetSize() + doc->GetPageCount(); doc->GetPageCount() > 0 && guard > 0; --guard)
        doc->RemoveCurrentPage();
    RefreshAfterPageChange();
}

void COrvaneView::OnUpdateDeleteAll(CCmdUI* cmdUI) {
    const COrvaneDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->GetPageCount() > 0);
}

void COrvaneView::OnUpdateAlwaysDisabled(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
