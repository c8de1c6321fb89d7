#include "platform/ui/file_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QDir>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"

namespace {

FileDialogHook& Hook() {
    static FileDialogHook hook;
    return hook;
}

CString Trimmed(CString s) {
    s.Trim();
    return s;
}

// The extension a filter's first pattern names ("*.chn" -> "chn"); empty for wildcards.
CString PatternExtension(const CString& patterns) {
    CString first = patterns;
    int semi = first.Find(';');
    if (semi >= 0) first = first.Left(semi);
    first.Trim();
    if (first.Left(2) != "*." || first.GetLength() <= 2) return CString();
    CString ext = first.Mid(2);
    if (ext.FindOneOf("*?") >= 0) return CString();
    return ext;
}

// A filter's patterns, blanks trimmed; "*.*" is "*", as names without a dot match it too.
std::vector<CString> Patterns(const CString& patterns) {
    std::vector<CString> globs;
    CString rest = patterns;
    while (!rest.IsEmpty()) {
        const int semi = rest.Find(';');
        const CString glob = Trimmed(semi < 0 ? rest : rest.Left(semi));
        rest = semi < 0 ? CString() : rest.Mid(semi + 1);
        if (!glob.IsEmpty()) globs.push_back(glob == "*.*" ? CString("*") : glob);
    }
    return globs;
}

// The file types as the dialog lists them: "Chn Files (*.chn)", "All Files (*)".
std::vector<CString> TypeNames(const std::vector<std::pair<CString, CString>>& pairs) {
    std::vector<CString> names;
    for (const auto& [display, patterns] : pairs) {
        CString globs;
        for (const CString& glob : Patterns(patterns)) globs += (globs.IsEmpty() ? "" : " ") + glob;
        CString name = Trimmed(display);
        const int paren = name.Find('(');
        if (paren > 0) name = Trimmed(name.Left(paren));
        names.push_back(name + " (" + globs + ")");
    }
    return names;
}

// The patterns of a filter, as the file system's names are matched against them.
std::vector<std::string> Globs(const CString& patterns) {
    std::vector<std::string> globs;
    for (const CString& glob : Patterns(patterns)) globs.push_back(AfxOsPath(glob));
    return globs;
}

bool Exists(const CString& path) {
    struct stat st;
    return ::stat(AfxOsPath(path).c_str(), &st) == 0;
}

CString Join(const CString& folder, const CString& name) { return folder == "/" ? "/" + name : folder + "/" + name; }

CString ParentOf(const CString& path) {
    const int slash = path.ReverseFind('/');
    return slash <= 0 ? CString("/") : path.Left(slash);
}

// One line of the list: a sub-folder or a file of the folder shown, named as the system has it.
struct FolderEntry {
    CString name;
    bool folder = false;
};

// The sub-folders (".." first, then by name) and the files that match one of the globs (by
// name, without regard to case, as files made on other systems are named): the names read from
// the folder itself, every byte kept. Hidden names are left out, as file dialogs do.
std::vector<FolderEntry> ListFolder(const CString& folder, const std::vector<std::string>& globs) {
    std::vector<FolderEntry> entries;
    const std::string os = AfxOsPath(folder);
    DIR* dir = ::opendir(os.c_str());
    if (!dir) return entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st;
        const bool isFolder = ::stat((os == "/" ? os + name : os + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder && std::none_of(globs.begin(), globs.end(), [&name](const std::string& glob) {
                return ::fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
            }))
            continue;
        entries.push_back({AfxPathFromOs(name), isFolder});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.folder != b.folder) return a.folder;
        const int order = AfxToQString(a.name).compare(AfxToQString(b.name), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name.str() < b.name.str();
    });
    if (folder != "/") entries.insert(entries.begin(), FolderEntry{"..", true});
    return entries;
}

// The names typed into the name field: several between double quotes ("a.chn2" "b.chn2"), as
// file dialogs take them, else the text as it stands.
std::vector<QString> TypedNames(const QString& typed) {
    if (!typed.trimmed().startsWith('"')) return {typed};
    std::vector<QString> names;
    const QStringList parts = typed.trimmed().split('"');
    // The parts between quotes are the odd ones; those between two names are blanks.
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names.push_back(parts[i]);
    return names;
}

constexpr UINT kFileDialogTemplate = 1536;
constexpr UINT kFileDialogManyTemplate = 1537;

std::vector<DialogControl> FileDialogControls(DWORD listStyle) {
    return {
        {CtlKind::kStatic, -1, "Look in:", 7, 7, 40, 9, SS_LEFT},
        {CtlKind::kStatic, kFileDialogFolderText, "", 50, 7, 223, 9, SS_LEFT},
        {CtlKind::kListBox, kFileDialogList, nullptr, 7, 20, 266, 102, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | listStyle},
        {CtlKind::kStatic, -1, "File name:", 7, 130, 50, 9, SS_LEFT},
        {CtlKind::kEdit, kFileDialogNameField, "", 60, 128, 155, 13, ES_AUTOHSCROLL | WS_TABSTOP},
        {CtlKind::kStatic, -1, "Files of type:", 7, 148, 50, 9, SS_LEFT},
        {CtlKind::kComboBox, kFileDialogTypes, nullptr, 60, 146, 155, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {CtlKind::kButton, IDOK, "&Open", 222, 127, 51, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {CtlKind::kButton, IDCANCEL, "Cancel", 222, 145, 51, 14, WS_TABSTOP},
    };
}

// The dialog's template, one with a list of one choice and one of several, registered once.
UINT FileDialogTemplate(bool many) {
    static const std::vector<DialogControl> one = FileDialogControls(0);
    static const std::vector<DialogControl> several = FileDialogControls(LBS_EXTENDEDSEL);
    const std::vector<DialogControl>& controls = many ? several : one;
    const UINT id = many ? kFileDialogManyTemplate : kFileDialogTemplate;
    if (!AfxFindDialog(id))
        AfxRegisterDialog({id, "Open", 8, "MS Sans Serif", 280, 166, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                           controls.data(), controls.size()});
    return id;
}

// The window of a CFileDialog: it answers into the CFileDialog's m_chosen and m_ofn.nFilterIndex.
class CFileDialogWindow : public CDialog {
public:
    CFileDialogWindow(CFileDialog& owner, UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_owner(owner) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The real-program trials know the dialog by its name field and its file types.
        AfxGetWidget(this)->setProperty("kavloFileDialog", true);
        const BOOL open = m_owner.m_bOpenFileDialog;
        SetWindowText(m_owner.m_ofn.lpstrTitle ? m_owner.m_ofn.lpstrTitle : open ? "Open" : "Save As");
        SetDlgItemText(IDOK, open ? "&Open" : "&Save");
        m_filters = AfxSplitFilter(m_owner.m_strFilter);
        if (m_filters.empty()) m_filters.emplace_back("All Files (*.*)", "*.*");
        for (const CString& name : TypeNames(m_filters)) Types()->AddString(name);
        const int index = static_cast<int>(m_owner.m_ofn.nFilterIndex) - 1;
        Types()->SetCurSel(index >= 0 && index < static_cast<int>(m_filters.size()) ? index : 0);
        CString folder = AfxAbsolutePath(m_owner.GetInitialFolder());
        if (!AfxIsFolder(folder)) folder = AfxPathFromOs(std::getenv("HOME") ? std::getenv("HOME") : "/");
        ShowFolder(folder);
        const CString proposed = m_owner.m_strFileName.Mid(m_owner.m_strFileName.ReverseFind('/') + 1);
        if (!proposed.IsEmpty()) SetField({proposed});
        GotoDlgCtrl(GetDlgItem(kFileDialogNameField));
        return FALSE;
    }

    void OnOK() override {
        const QString typed = Field()->text();
        // Enter on a folder of the list, or with nothing typed, opens the folder.
        if (CWnd::GetFocus() == List() || typed.trimmed().isEmpty()) {
            if (const FolderEntry* entry = SelectedFolder()) {
                Enter(*entry);
                return;
            }
            if (typed.trimmed().isEmpty()) return;
        }
        std::vector<CString> paths;
        if (!m_fieldNames.empty() && typed == m_fieldShown) {
            for (const CString& name : m_fieldNames) paths.push_back(AfxAbsolutePath(Join(m_folder, name)));
        } else {
            for (const QString& name : TypedNames(typed)) {
                const CString path = AfxPathFromQString(name);
                paths.push_back(AfxAbsolutePath(path.Left(1) == "/" ? path : Join(m_folder, path)));
            }
            if (paths.empty()) return;
        }
        if (paths.size() == 1 && AfxIsFolder(paths.front())) {
            ShowFolder(paths.front());
            SetField({});
            return;
        }
        if (!Acceptable(paths)) {
            GotoDlgCtrl(GetDlgItem(kFileDialogNameField));
            return;
        }
        m_owner.m_chosen = paths;
        m_owner.m_ofn.nFilterIndex = static_cast<DWORD>(Types()->GetCurSel() + 1);
        EndDialog(IDOK);
    }

    void OnListSelChange() {
        std::vector<CString> names;
        for (int i = 0; i < List()->GetCount(); ++i) {
            const FolderEntry& entry = m_entries[List()->GetItemData(i)];
            if (List()->GetSel(i) > 0 && !entry.folder) names.push_back(entry.name);
        }
        if (!names.empty()) SetField(names);
    }

    void OnListDblClk() {
        if (const FolderEntry* entry = SelectedFolder())
            Enter(*entry);
        else if (List()->GetCurSel() >= 0)
            OnOK();
    }

    void OnTypesChange() { ShowFolder(m_folder); }

    DECLARE_MESSAGE_MAP()

private:
    CListBox* List() const { return dynamic_cast<CListBox*>(GetDlgItem(kFileDialogList)); }
    CComboBox* Types() const { return dynamic_cast<CComboBox*>(GetDlgItem(kFileDialogTypes)); }
    QLineEdit* Field() const { return qobject_cast<QLineEdit*>(AfxGetWidget(GetDlgItem(kFileDialogNameField))); }

    const FolderEntry* SelectedFolder() const {
        const int at = List()->GetCurSel();
        if (at < 0 || List()->GetSel(at) <= 0) return nullptr;
        const FolderEntry& entry = m_entries[List()->GetItemData(at)];
        return entry.folder ? &entry : nullptr;
    }

    // The field keeps its name: it names a file of the folder now shown.
    void Enter(const FolderEntry& entry) { ShowFolder(entry.name == ".." ? ParentOf(m_folder) : Join(m_folder, entry.name)); }

    void ShowFolder(const CString& folder) {
        m_folder = folder;
        SetDlgItemText(kFileDialogFolderText, folder);
        const int type = std::max(Types()->GetCurSel(), 0);
        m_entries = ListFolder(folder, Globs(m_filters[static_cast<size_t>(type)].second));
        CListBox* list = List();
        list->ResetContent();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const FolderEntry& entry = m_entries[i];
            const int at = list->AddString(entry.folder && entry.name != ".." ? entry.name + "/" : entry.name);
            list->SetItemData(at, i);
        }
    }

    // The field shows names of the list (or the name proposed), kept with every byte they have:
    // what it shows is taken back as those names while it is not edited.
    void SetField(const std::vector<CString>& names) {
        CString text;
        if (names.size() == 1) text = names.front();
        for (size_t i = 0; names.size() > 1 && i < names.size(); ++i) text += (i ? " \"" : "\"") + names[i] + "\"";
        SetDlgItemText(kFileDialogNameField, text);
        m_fieldNames = names;
        m_fieldShown = Field()->text();
    }

    // An Open dialog takes files that are there; a Save dialog a name in a folder that is there,
    // and asks before a file is replaced.
    BOOL Acceptable(std::vector<CString>& paths) {
        CString text;
        if (m_owner.m_bOpenFileDialog) {
            for (const CString& path : paths) {
                if (Exists(path)) continue;
                text.Format("%s\nFile not found.\nCheck the file name and try again.", path.GetString());
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            return TRUE;
        }
        CString& path = paths.front();
        path = AfxApplyDefaultExtension(path, m_owner.m_strFilter, static_cast<DWORD>(Types()->GetCurSel() + 1),
                                        m_owner.m_strDefExt.IsEmpty() ? nullptr : m_owner.m_strDefExt.GetString());
        if (!AfxIsFolder(ParentOf(path))) {
            text.Format("%s\nPath does not exist.\nCheck the path and try again.", path.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        if (AfxIsFolder(path)) {
            ShowFolder(path);
            SetField({});
            return FALSE;
        }
        if (Exists(path) && (m_owner.m_ofn.Flags & OFN_OVERWRITEPROMPT)) {
            text.Format("%s already exists.\nDo you want to replace it?", path.GetString());
            return AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
        }
        return TRUE;
    }

    CFileDialog& m_owner;
    std::vector<std::pair<CString, CString>> m_filters;
    CString m_folder;
    std::vector<FolderEntry> m_entries;
    std::vector<CString> m_fieldNames;  // the names the field shows, as the system has them
    QString m_fieldShown;               // and the field's text that shows them
};

BEGIN_MESSAGE_MAP(CFileDialogWindow, CDialog)
    ON_LBN_SELCHANGE(kFileDialogList, &CFileDialogWindow::OnListSelChange)
    ON_LBN_DBLCLK(kFileDialogList, &CFileDialogWindow::OnListDblClk)
    ON_CBN_SELCHANGE(kFileDialogTypes, &CFileDialogWindow::OnTypesChange)
END_MESSAGE_MAP()

}  // namespace

FileDialogHook AfxSetFileDialogHook(FileDialogHook hook) {
    FileDialogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::vector<std::pair<CString, CString>> AfxSplitFilter(const char* filter) {
    std::vector<std::pair<CString, CString>> pairs;
    if (!filter) return pairs;
    CString f(filter);
    int pos = 0;
    while (pos < f.GetLength()) {
        int bar = f.Find('|', pos);
        if (bar < 0) break;
        CString display = f.Mid(pos, bar - pos);
        if (display.IsEmpty()) break;
        int bar2 = f.Find('|', bar + 1);
        CString patterns = bar2 < 0 ? f.Mid(bar + 1) : f.Mid(bar + 1, bar2 - bar - 1);
        pairs.emplace_back(display, patterns);
        if (bar2 < 0) break;
        pos = bar2 + 1;
    }
    return pairs;
}

CString AfxApplyDefaultExtension(const CString& typed, const char* filter, DWORD filterIndex, const char* defExt) {
    if (typed.IsEmpty()) return typed;
    int slash = typed.ReverseFind('/');
    CString name = typed.Mid(slash + 1);
    if (name.Find('.') >= 0) return typed;
    CString ext;
    auto pairs = AfxSplitFilter(filter);
    if (filterIndex >= 1 && filterIndex <= pairs.size()) ext = PatternExtension(pairs[filterIndex - 1].second);
    if (ext.IsEmpty() && defExt) {
        ext = defExt;
        ext.Trim();
        ext.TrimLeft('.');
    }
    if (ext.IsEmpty()) return typed;
    return typed + "." + ext;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd*)
    : m_bOpenFileDialog(openFileDialog), m_strDefExt(defExt), m_strFileName(fileName), m_strFilter(filter) {
    m_ofn.Flags = flags;
}

INT_PTR CFileDialog::DoModal() {
    m_chosen.clear();
    INT_PTR result = IDCANCEL;
    const char* defExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
    if (Hook()) {
        result = Hook()(*this);
    } else if (AfxReportUnansweredModal({"file dialog", 0, m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString(),
                                         m_strFileName})) {
        result = IDCANCEL;
    } else {
        CFileDialogWindow window(*this, FileDialogTemplate((m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0), AfxGetMainWnd());
        result = window.DoModal() == IDOK ? IDOK : IDCANCEL;
    }
    if (result == IDOK && !m_bOpenFileDialog && !m_chosen.empty())
        m_chosen[0] = AfxApplyDefaultExtension(m_chosen[0], m_strFilter, m_ofn.nFilterIndex, defExt);
    if (result == IDOK && m_chosen.empty()) result = IDCANCEL;
    return result;
}

CString CFileDialog::GetInitialFolder() const {
    if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) return m_ofn.lpstrInitialDir;
    const int slash = m_strFileName.ReverseFind('/');
    if (slash == 0) return "/";
    if (slash > 0) return m_strFileName.Left(slash);
    const CString documents = GetDocumentsFolder();
    if (AfxIsFolder(documents)) return documents;
    return AfxPathFromQString(QDir::homePath());
}

CString CFileDialog::GetPathName() const { return m_chosen.empty() ? m_strFileName : m_chosen.front(); }

CString CFileDialog::GetFileName() const {
    CString path = GetPathName();
    return path.Mid(path.ReverseFind('/') + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    return slash <= 0 ? CString(slash == 0 ? "/" : "") : path.Left(slash);
}

POSITION CFileDialog::GetStartPosition() const {
    return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    auto index = reinterpret_cast<uintptr_t>(pos);
    if (index == 0 || index > m_chosen.size()) {
        pos = nullptr;
        return CString();
    }
    CString path = m_chosen[index - 1];
    pos = index < m_chosen.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return path;
}
