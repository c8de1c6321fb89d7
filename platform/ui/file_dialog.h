// File dialogs (Open and Save As), with the class library's filter strings
// ("Text (*.txt)|*.txt|All Files (*.*)|*.*||"). In a Save dialog a name typed without an
// extension gets the extension of the chosen filter when that filter is a single "*.ext",
// else the default extension.
//
// The dialog is the layer's own: it lists a folder through the file layer, so a name whose
// bytes are not UTF-8 is listed (its undecodable byte shown as U+FFFD) and chosen with every
// byte it has. A full path typed into the name field and Enter choose that file, as in any
// file dialog; a folder typed or double-clicked is opened.
#pragma once

#include <vector>

#include "platform/base/messagebox.h"
#include "platform/ui/wnd.h"

enum : DWORD {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_EXTENSIONDIFFERENT = 0x00000400,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_CREATEPROMPT = 0x00002000,
    OFN_EXPLORER = 0x00080000,
};

struct OPENFILENAME {
    DWORD Flags = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD nFilterIndex = 1;  // 1-based, as the class library counts
};

// The controls of the dialog, for tests that drive it by id.
enum : int {
    kFileDialogFolderText = 1088,  // the folder shown
    kFileDialogList = 1120,        // its sub-folders (ending in "/", ".." first) and files
    kFileDialogTypes = 1136,       // the filter's file types
    kFileDialogNameField = 1152,   // the name or path typed or chosen
};

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    virtual INT_PTR DoModal();  // IDOK or IDCANCEL

    CString GetPathName() const;   // the first chosen file
    CString GetFileName() const;   // its name with extension
    CString GetFileExt() const;    // its extension without the dot
    CString GetFileTitle() const;  // its name without extension
    CString GetFolderPath() const;
    // Several chosen files (OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // The folder the dialog starts in: m_ofn.lpstrInitialDir when given, else the folder of a
    // proposed name that has one, else the user's documents folder (the home folder when
    // that does not exist).
    CString GetInitialFolder() const;

    OPENFILENAME m_ofn;

    // What the dialog was asked and answered (layer-private, and what test hooks fill in).
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    std::vector<CString> m_chosen;
};

// A filter string split into (display text, patterns) pairs: "Text (*.txt)|*.txt||" gives
// {"Text (*.txt)", "*.txt"}. Blanks around the parts are kept as written.
std::vector<std::pair<CString, CString>> AfxSplitFilter(const char* filter);
// The name a Save dialog answers for a typed name, the chosen filter (1-based) and the
// default extension.
CString AfxApplyDefaultExtension(const CString& typed, const char* filter, DWORD filterIndex,
                                 const char* defExt);
