// File dialogs (Open and Save As), with the class library's filter strings
// ("Text (*.txt)|*.txt|All Files (*.*)|*.*||"). In a Save dialog a name typed without an
// extension gets the extension of the chosen filter when that filter is a single "*.ext",
// else the default extension.
//
// The dialog is the layer's own: it lists a folder through the file layer, so a name whose
// bytes are not UTF-8 is listed (each such byte written out, "caf\xE9.chn") and chosen with every
// byte it has. Beside the list: the places (home, documents, desktop, downloads, mounted drives),
// Back, Up, Home and New Folder; the list has Name, Size and Date columns sorted by a click on
// their heading, names in natural order ("plan2" before "plan10"), hidden files on demand. The
// name field takes a name or a path ("~/k2-day.mem"), completes a path as it is typed, and Enter
// chooses that file or opens that folder; a Save into folders that are not there yet makes them
// once the user agrees. Each kind of file (the extension of the chosen filter) starts where the
// user last chose one of that kind.
#pragma once

#include <string>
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
    kFileDialogList = 1120,        // its sub-folders (ending in "/", ".." first) and files:
                                   // columns Name, Size, Date
    kFileDialogTypes = 1136,       // the filter's file types
    kFileDialogNameField = 1152,   // the name or path typed or chosen
    kFileDialogPlaces = 1160,      // the places (FileDialogPlace), in AfxFileDialogPlaces' order
    kFileDialogBack = 1161,
    kFileDialogUp = 1162,
    kFileDialogHome = 1163,
    kFileDialogNewFolder = 1164,   // asks a name (kFileDialogNewFolderName) and makes the folder
    kFileDialogHidden = 1165,      // check box: hidden files shown
    kFileDialogNewFolderName = 1170,
};
// The dialog that asks the name of a new folder.
enum : UINT { kFileDialogNewFolderTemplate = 1538 };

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
    // proposed name that has one, else the folder where a file of the dialog's kind was last
    // chosen, else the user's documents folder (the home folder when that does not exist).
    CString GetInitialFolder() const;
    // The dialog's kind of file: the extension of the chosen filter's first pattern, else the
    // default extension, in lower case; empty for a dialog of any files.
    CString GetKind() const;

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

// Names as the dialog shows them: UTF-8 as it is, each byte that is not UTF-8 as "\xE9" (and a
// "\x" of the name itself as "\\x"), so that two names that differ only in such bytes look
// different. FromDisplay gives the name back with every byte, also from a shown name edited.
CString AfxFileNameForDisplay(const CString& name);
CString AfxFileNameFromDisplay(const CString& shown);
// Natural order of names, as people count: "plan2" before "plan10", case aside; < 0, 0, > 0.
int AfxCompareNatural(const CString& a, const CString& b);
// A path typed into the dialog made whole: "~" and "~/..." from the home folder, a relative path
// from folder.
CString AfxResolveTypedPath(const CString& typed, const CString& folder);

// A place of the side list: its name and folder.
struct FileDialogPlace {
    CString name;
    CString folder;
    bool drive = false;
};
// Home, Desktop, Documents, Downloads (those that exist, each folder once), then the drives
// mounted under /media, /run/media and /mnt, named by their folder.
std::vector<FileDialogPlace> AfxFileDialogPlaces();
// The drives' folders in a mount list (the text of /proc/self/mounts).
std::vector<CString> AfxMountedDrives(const std::string& mountList);
// Tests: the mount list read for the places (empty: the system's); answers the previous one.
CString AfxSetMountListFile(const char* path);
