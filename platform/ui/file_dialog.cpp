#include "platform/ui/file_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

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

CString HomeFolder() { return AfxResolveTypedPath("~", "/"); }

constexpr char kSettingsSection[] = "File Dialog";
constexpr char kShowHiddenKey[] = "Show Hidden";

// The settings key of the folder last chosen for a kind of file.
CString FolderKey(const CString& kind) { return "Last Folder " + kind; }

// One line of the list: a sub-folder or a file of the folder shown, named as the system has it.
struct FolderEntry {
    CString name;
    bool folder = false;
    long long size = -1;  // files; -1 when the system does not say
    time_t modified = 0;
};

enum : int { kColumnName, kColumnSize, kColumnDate };

// Folders before files, each in the order of the column; ".." heads the list.
void Sort(std::vector<FolderEntry>& entries, int column, bool ascending) {
    std::stable_sort(entries.begin(), entries.end(), [column, ascending](const FolderEntry& a, const FolderEntry& b) {
        if (a.name == ".." || b.name == "..") return a.name == ".." && b.name != "..";
        if (a.folder != b.folder) return a.folder;
        int order = 0;
        if (column == kColumnSize && a.size != b.size) order = a.size < b.size ? -1 : 1;
        if (column == kColumnDate && a.modified != b.modified) order = a.modified < b.modified ? -1 : 1;
        if (order == 0) order = AfxCompareNatural(a.name, b.name);
        return ascending ? order < 0 : order > 0;
    });
}

bool Matches(const std::string& name, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(),
                       [&name](const std::string& glob) { return ::fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0; });
}

// The sub-folders and the files that match one of the globs (by name, without regard to case, as
// files made on other systems are named): the names read from the folder itself, every byte kept,
// hidden ones only when asked. Answers the system's error when the folder cannot be read (the
// entries then stay as they were).
int ListFolder(const CString& folder, const std::vector<std::string>& globs, bool hidden, std::vector<FolderEntry>& listed) {
    const std::string os = AfxOsPath(folder);
    DIR* dir = ::opendir(os.c_str());
    if (!dir) return errno;
    std::vector<FolderEntry> entries;
    if (folder != "/") entries.push_back(FolderEntry{"..", true});
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name == "." || name == ".." || (name[0] == '.' && !hidden)) continue;
        struct stat st;
        const bool known = ::stat((os == "/" ? os + name : os + "/" + name).c_str(), &st) == 0;
        const bool isFolder = known && S_ISDIR(st.st_mode);
        if (!isFolder && !Matches(name, globs)) continue;
        entries.push_back({AfxPathFromOs(name), isFolder, known && !isFolder ? static_cast<long long>(st.st_size) : -1,
                           known ? st.st_mtime : 0});
    }
    ::closedir(dir);
    listed.swap(entries);
    return 0;
}

// Makes a folder and those above it that are not there; says why when it cannot.
BOOL MakeFolders(const CString& folder) {
    std::vector<CString> missing;
    for (CString at = folder; !Exists(at); at = ParentOf(at)) missing.push_back(at);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(AfxOsPath(*it).c_str(), 0777) == 0) continue;
        const int error = errno;
        CString text;
        text.Format("%s\nThe folder could not be created: %s.", AfxFileNameForDisplay(*it).GetString(), std::strerror(error));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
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
// Labels the window lays out with the controls.
enum : int { kLookInLabel = 1091, kNameLabel = 1090, kTypesLabel = 1089 };

std::vector<DialogControl> FileDialogControls(DWORD listStyle) {
    return {
        {CtlKind::kStatic, kLookInLabel, "Look in:", 7, 7, 40, 9, SS_LEFT},
        {CtlKind::kStatic, kFileDialogFolderText, "", 50, 7, 223, 9, SS_LEFT},
        {CtlKind::kButton, kFileDialogBack, "Back", 7, 18, 40, 14, WS_TABSTOP},
        {CtlKind::kButton, kFileDialogUp, "Up", 50, 18, 40, 14, WS_TABSTOP},
        {CtlKind::kButton, kFileDialogHome, "Home", 93, 18, 40, 14, WS_TABSTOP},
        {CtlKind::kButton, kFileDialogNewFolder, "New Folder", 136, 18, 60, 14, WS_TABSTOP},
        {CtlKind::kListBox, kFileDialogPlaces, nullptr, 7, 36, 70, 86, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
        {CtlKind::kListCtrl, kFileDialogList, nullptr, 80, 36, 193, 86, LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP | listStyle},
        {CtlKind::kStatic, kNameLabel, "File name:", 7, 130, 50, 9, SS_LEFT},
        {CtlKind::kEdit, kFileDialogNameField, "", 60, 128, 155, 13, ES_AUTOHSCROLL | WS_TABSTOP},
        {CtlKind::kStatic, kTypesLabel, "Files of type:", 7, 148, 50, 9, SS_LEFT},
        {CtlKind::kComboBox, kFileDialogTypes, nullptr, 60, 146, 155, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {CtlKind::kButton, IDOK, "&Open", 222, 127, 51, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {CtlKind::kButton, IDCANCEL, "Cancel", 222, 145, 51, 14, WS_TABSTOP},
        {CtlKind::kCheckBox, kFileDialogHidden, "Show &hidden files", 7, 162, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    };
}

// The dialog's template, one with a list of one choice and one of several, registered once.
UINT FileDialogTemplate(bool many) {
    static const std::vector<DialogControl> one = FileDialogControls(LVS_SINGLESEL);
    static const std::vector<DialogControl> several = FileDialogControls(0);
    const std::vector<DialogControl>& controls = many ? several : one;
    const UINT id = many ? kFileDialogManyTemplate : kFileDialogTemplate;
    if (!AfxFindDialog(id))
        AfxRegisterDialog({id, "Open", 8, "MS Sans Serif", 280, 176, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                           controls.data(), controls.size()});
    return id;
}

// The name of a new folder, asked with a free name proposed.
class CNewFolderDialog : public CDialog {
public:
    CNewFolderDialog(const CString& proposed, CWnd* parent) : CDialog(Template(), parent), m_name(proposed) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(kFileDialogNewFolderName, m_name);
        if (auto* field = qobject_cast<QLineEdit*>(AfxGetWidget(GetDlgItem(kFileDialogNewFolderName)))) field->selectAll();
        GotoDlgCtrl(GetDlgItem(kFileDialogNewFolderName));
        return FALSE;
    }
    void OnOK() override {
        GetDlgItemText(kFileDialogNewFolderName, m_name);
        CDialog::OnOK();
    }
    const CString& Name() const { return m_name; }

private:
    static UINT Template() {
        static const DialogControl controls[] = {
            {CtlKind::kStatic, -1, "Name of the new folder:", 0, 0, 0, 0, SS_LEFT},
            {CtlKind::kEdit, kFileDialogNewFolderName, "", 0, 0, 0, 0, ES_AUTOHSCROLL | WS_TABSTOP},
            {CtlKind::kButton, IDOK, "OK", 0, 0, 0, 0, BS_DEFPUSHBUTTON | WS_TABSTOP},
            {CtlKind::kButton, IDCANCEL, "Cancel", 0, 0, 0, 0, WS_TABSTOP},
        };
        if (!AfxFindDialog(kFileDialogNewFolderTemplate))
            AfxRegisterDialog({kFileDialogNewFolderTemplate, "New Folder", 8, "MS Sans Serif", 200, 0,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, controls, std::size(controls)});
        return kFileDialogNewFolderTemplate;
    }
    CString m_name;
};

// The window of a CFileDialog: it answers into the CFileDialog's m_chosen and m_ofn.nFilterIndex.
// Watches the completer's list for Enter with no line picked; the completer's own filter, set
// earlier, sees every other key.
class CEnterTakesTheTypedPath : public QObject {
public:
    CEnterTakesTheTypedPath(QCompleter* completer, std::function<void()> enter)
        : QObject(completer), m_completer(completer), m_enter(std::move(enter)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || m_completer->popup()->currentIndex().isValid()) return false;
        m_completer->popup()->hide();
        // At once, as Enter in the field: keys typed after it are already waiting, and must meet
        // the folder or the choice that Enter made.
        m_enter();
        return true;
    }

private:
    QCompleter* m_completer;
    std::function<void()> m_enter;
};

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
        m_showHidden = CProfile::Instance().GetProfileInt(kSettingsSection, kShowHiddenKey, 0) != 0;
        CheckDlgButton(kFileDialogHidden, m_showHidden ? BST_CHECKED : BST_UNCHECKED);
        SetUpList();
        m_places = AfxFileDialogPlaces();
        auto* places = qobject_cast<QListWidget*>(Widget(kFileDialogPlaces));
        places->setIconSize(QSize(16, 16));
        for (const FileDialogPlace& place : m_places) {
            const int at = Places()->AddString(place.name);
            const QStyle::StandardPixmap icon = place.drive                   ? QStyle::SP_DriveHDIcon
                                                : place.folder == HomeFolder() ? QStyle::SP_DirHomeIcon
                                                                               : QStyle::SP_DirIcon;
            places->item(at)->setIcon(places->style()->standardIcon(icon));
        }
        LayOutWindow();
        SetUpKeys();
        SetUpCompletion();
        // The folder to start in; one the user may not open is said, and home is shown instead.
        CString folder = AfxAbsolutePath(m_owner.GetInitialFolder());
        if (!AfxIsFolder(folder)) folder = HomeFolder();
        if (!ShowFolder(folder, false) && !ShowFolder(HomeFolder(), false)) ShowFolder("/", false);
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
            for (const QString& name : TypedNames(typed))
                paths.push_back(AfxResolveTypedPath(AfxFileNameFromDisplay(AfxPathFromQString(name)), m_folder));
            if (paths.empty()) return;
        }
        if (paths.size() == 1 && AfxIsFolder(paths.front())) {
            if (ShowFolder(paths.front())) SetField({});
            return;
        }
        // Several names where one file is asked for: none of them is taken in silence.
        if (paths.size() > 1 && !(m_owner.m_bOpenFileDialog && (m_owner.m_ofn.Flags & OFN_ALLOWMULTISELECT))) {
            AfxMessageBox("Type one name: this dialog takes one file.", MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(GetDlgItem(kFileDialogNameField));
            return;
        }
        // A name typed with a slash at its end names a folder, never a file: a Save dialog makes
        // it once asked and shows it.
        if (paths.size() == 1 && typed.trimmed().endsWith('/') && !m_owner.m_bOpenFileDialog) {
            CString text;
            text.Format("%s\nThe folder does not exist.\nDo you want to create it?",
                        AfxFileNameForDisplay(paths.front()).GetString());
            if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES && MakeFolders(paths.front()) &&
                ShowFolder(paths.front()))
                SetField({});
            GotoDlgCtrl(GetDlgItem(kFileDialogNameField));
            return;
        }
        if (!Acceptable(paths)) {
            GotoDlgCtrl(GetDlgItem(kFileDialogNameField));
            return;
        }
        m_owner.m_chosen = paths;
        m_owner.m_ofn.nFilterIndex = static_cast<DWORD>(Types()->GetCurSel() + 1);
        Remember(paths.front());
        EndDialog(IDOK);
    }

    void OnListSelChange(NMHDR*, LRESULT*) {
        std::vector<CString> names;
        for (int i = List()->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = List()->GetNextItem(i, LVNI_SELECTED)) {
            const FolderEntry& entry = m_entries[List()->GetItemData(i)];
            if (!entry.folder) names.push_back(entry.name);
        }
        if (!names.empty()) SetField(names);
    }

    void OnListDblClk(NMHDR*, LRESULT*) {
        if (const FolderEntry* entry = SelectedFolder())
            Enter(*entry);
        else if (List()->GetSelectedCount() > 0)
            OnOK();
    }

    void OnColumnClick(NMHDR* header, LRESULT*) {
        const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
        m_ascending = column == m_sortColumn ? !m_ascending : true;
        m_sortColumn = column;
        Fill();
    }

    void OnTypesChange() {
        ShowFolder(m_folder, false);
        m_completionFolder.Empty();
    }

    void OnPlaceChange() {
        const int at = Places()->GetCurSel();
        if (at >= 0 && at < static_cast<int>(m_places.size())) ShowFolder(m_places[static_cast<size_t>(at)].folder);
    }

    void OnBack() {
        if (m_back.empty()) return;
        const CString folder = m_back.back();
        if (!ShowFolder(folder, false)) return;
        m_back.pop_back();
        EnableButtons();
    }
    void OnUp() {
        if (m_folder != "/") ShowFolder(ParentOf(m_folder));
    }
    void OnHome() { ShowFolder(HomeFolder()); }

    void OnNewFolder() {
        CString proposed = "New Folder";
        for (int n = 2; Exists(Join(m_folder, proposed)); ++n) proposed.Format("New Folder %d", n);
        CNewFolderDialog ask(proposed, this);
        if (ask.DoModal() != IDOK) return;
        CString name = Trimmed(ask.Name());
        if (name.IsEmpty()) return;
        const CString folder = AfxResolveTypedPath(AfxFileNameFromDisplay(name), m_folder);
        if (Exists(folder)) {
            CString text;
            text.Format("%s already exists.", AfxFileNameForDisplay(folder).GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!MakeFolders(folder)) return;
        // The new folder is shown in the list of the folder that holds it, chosen.
        if (ParentOf(folder) != m_folder && !ShowFolder(ParentOf(folder))) return;
        ShowFolder(m_folder, false);
        const CString made = folder.Mid(folder.ReverseFind('/') + 1);
        for (int i = 0; i < List()->GetItemCount(); ++i) {
            if (m_entries[List()->GetItemData(i)].name != made) continue;
            List()->SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            List()->EnsureVisible(i, FALSE);
        }
    }

    void OnHiddenClick() {
        m_showHidden = IsDlgButtonChecked(kFileDialogHidden) == BST_CHECKED;
        (void)CProfile::Instance().WriteProfileInt(kSettingsSection, kShowHiddenKey, m_showHidden ? 1 : 0);
        ShowFolder(m_folder, false);
        m_completionFolder.Empty();
    }

    DECLARE_MESSAGE_MAP()

private:
    CListCtrl* List() const { return dynamic_cast<CListCtrl*>(GetDlgItem(kFileDialogList)); }
    CListBox* Places() const { return dynamic_cast<CListBox*>(GetDlgItem(kFileDialogPlaces)); }
    CComboBox* Types() const { return dynamic_cast<CComboBox*>(GetDlgItem(kFileDialogTypes)); }
    QLineEdit* Field() const { return qobject_cast<QLineEdit*>(AfxGetWidget(GetDlgItem(kFileDialogNameField))); }
    QWidget* Widget(int id) const { return AfxGetWidget(GetDlgItem(id)); }

    std::vector<std::string> CurrentGlobs() const {
        const int type = std::max(Types()->GetCurSel(), 0);
        return Globs(m_filters[static_cast<size_t>(type)].second);
    }

    const FolderEntry* SelectedFolder() const {
        const int at = List()->GetNextItem(-1, LVNI_SELECTED);
        if (at < 0 || List()->GetSelectedCount() != 1) return nullptr;
        const FolderEntry& entry = m_entries[List()->GetItemData(at)];
        return entry.folder ? &entry : nullptr;
    }

    // The field keeps its name: it names a file of the folder now shown.
    void Enter(const FolderEntry& entry) { ShowFolder(entry.name == ".." ? ParentOf(m_folder) : Join(m_folder, entry.name)); }

    // Shows a folder; one the user may not open is said and the dialog stays where it was.
    // history: the folder left is kept for Back.
    BOOL ShowFolder(const CString& folder, bool history = true) {
        const int error = ListFolder(folder, CurrentGlobs(), m_showHidden, m_entries);
        if (error != 0) {
            CString text;
            if (error == EACCES || error == EPERM) text.Format("You may not open %s", AfxFileNameForDisplay(folder).GetString());
            else text.Format("%s\n%s.", AfxFileNameForDisplay(folder).GetString(), std::strerror(error));
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        if (history && !m_folder.IsEmpty() && folder != m_folder) m_back.push_back(m_folder);
        m_folder = folder;
        SetDlgItemText(kFileDialogFolderText, AfxFileNameForDisplay(folder));
        Fill();
        // The place the folder is, when it is one.
        int place = -1;
        for (size_t i = 0; i < m_places.size(); ++i)
            if (m_places[i].folder == folder) place = static_cast<int>(i);
        Places()->SetCurSel(place);
        EnableButtons();
        return TRUE;
    }

    void EnableButtons() {
        GetDlgItem(kFileDialogBack)->EnableWindow(!m_back.empty());
        GetDlgItem(kFileDialogUp)->EnableWindow(m_folder != "/");
    }

    // The list in the order chosen, each line with its size and date.
    void Fill() {
        Sort(m_entries, m_sortColumn, m_ascending);
        CListCtrl* list = List();
        list->DeleteAllItems();
        auto* tree = qobject_cast<QTreeWidget*>(Widget(kFileDialogList));
        const QIcon folderIcon = tree->style()->standardIcon(QStyle::SP_DirIcon);
        const QIcon fileIcon = tree->style()->standardIcon(QStyle::SP_FileIcon);
        const QLocale locale;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const FolderEntry& entry = m_entries[i];
            const CString shown = entry.name == ".." ? entry.name : AfxFileNameForDisplay(entry.name) + (entry.folder ? "/" : "");
            const int at = list->InsertItem(static_cast<int>(i), shown);
            list->SetItemData(at, i);
            if (entry.size >= 0) list->SetItemText(at, kColumnSize, AfxPathFromQString(locale.formattedDataSize(entry.size)));
            if (entry.modified != 0 && entry.name != "..")
                list->SetItemText(at, kColumnDate,
                                  AfxPathFromQString(locale.toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat)));
            tree->topLevelItem(at)->setIcon(0, entry.folder ? folderIcon : fileIcon);
        }
        tree->header()->setSortIndicator(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }

    void SetUpList() {
        CListCtrl* list = List();
        list->InsertColumn(kColumnName, "Name", LVCFMT_LEFT, 260);
        list->InsertColumn(kColumnSize, "Size", LVCFMT_RIGHT, 80);
        list->InsertColumn(kColumnDate, "Date Modified", LVCFMT_LEFT, 140);
        auto* tree = qobject_cast<QTreeWidget*>(Widget(kFileDialogList));
        tree->header()->setStretchLastSection(true);
        tree->header()->setSortIndicatorShown(true);
    }

    // Resizable, as the user wants to see long names: the places beside the list, which take the
    // room; the name, the types and the buttons below.
    void LayOutWindow() {
        QWidget* window = AfxGetWidget(this);
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        auto* outer = new QVBoxLayout(window);
        auto* top = new QHBoxLayout();
        top->addWidget(Widget(kLookInLabel));
        top->addWidget(Widget(kFileDialogFolderText), 1);
        for (int id : {kFileDialogBack, kFileDialogUp, kFileDialogHome, kFileDialogNewFolder}) top->addWidget(Widget(id));
        qobject_cast<QLabel*>(Widget(kFileDialogFolderText))->setWordWrap(false);
        qobject_cast<QLabel*>(Widget(kLookInLabel))->setWordWrap(false);
        const std::pair<int, QStyle::StandardPixmap> icons[] = {{kFileDialogBack, QStyle::SP_ArrowBack},
                                                                {kFileDialogUp, QStyle::SP_FileDialogToParent},
                                                                {kFileDialogHome, QStyle::SP_DirHomeIcon},
                                                                {kFileDialogNewFolder, QStyle::SP_FileDialogNewFolder}};
        for (const auto& [id, icon] : icons) qobject_cast<QPushButton*>(Widget(id))->setIcon(window->style()->standardIcon(icon));
        outer->addLayout(top);
        auto* splitter = new QSplitter(Qt::Horizontal, window);
        splitter->addWidget(Widget(kFileDialogPlaces));
        splitter->addWidget(Widget(kFileDialogList));
        splitter->setStretchFactor(1, 1);
        splitter->setChildrenCollapsible(false);
        const int unit = window->fontMetrics().averageCharWidth();
        splitter->setSizes({unit * 18, unit * 80});
        outer->addWidget(splitter, 1);
        auto* grid = new QGridLayout();
        grid->addWidget(Widget(kNameLabel), 0, 0);
        grid->addWidget(Widget(kFileDialogNameField), 0, 1);
        grid->addWidget(Widget(IDOK), 0, 2);
        grid->addWidget(Widget(kTypesLabel), 1, 0);
        grid->addWidget(Widget(kFileDialogTypes), 1, 1);
        grid->addWidget(Widget(IDCANCEL), 1, 2);
        grid->addWidget(Widget(kFileDialogHidden), 2, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        outer->addLayout(grid);
        window->resize(unit * 110, window->fontMetrics().height() * 30);
    }

    // The keys of Linux file dialogs: Alt+Up and Backspace (in the lists) go up, Alt+Left back,
    // Alt+Home home, Ctrl+H shows or hides the hidden files.
    void SetUpKeys() {
        QWidget* window = AfxGetWidget(this);
        auto bind = [this](QWidget* on, QKeySequence keys, Qt::ShortcutContext context, void (CFileDialogWindow::*run)()) {
            auto* shortcut = new QShortcut(keys, on);
            shortcut->setContext(context);
            QObject::connect(shortcut, &QShortcut::activated, on, [this, run] { (this->*run)(); });
        };
        bind(window, QKeySequence(Qt::ALT | Qt::Key_Up), Qt::WidgetWithChildrenShortcut, &CFileDialogWindow::OnUp);
        bind(window, QKeySequence(Qt::ALT | Qt::Key_Left), Qt::WidgetWithChildrenShortcut, &CFileDialogWindow::OnBack);
        bind(window, QKeySequence(Qt::ALT | Qt::Key_Home), Qt::WidgetWithChildrenShortcut, &CFileDialogWindow::OnHome);
        bind(window, QKeySequence(Qt::CTRL | Qt::Key_H), Qt::WidgetWithChildrenShortcut, &CFileDialogWindow::ToggleHidden);
        for (int id : {kFileDialogList, kFileDialogPlaces})
            bind(Widget(id), QKeySequence(Qt::Key_Backspace), Qt::WidgetShortcut, &CFileDialogWindow::OnUp);
    }

    void ToggleHidden() {
        CheckDlgButton(kFileDialogHidden, m_showHidden ? BST_UNCHECKED : BST_CHECKED);
        OnHiddenClick();
    }

    // The name field completes the path typed from the folder it names (the folder shown for a
    // bare name).
    void SetUpCompletion() {
        QLineEdit* field = Field();
        auto* completer = new QCompleter(new QStringListModel(field), field);
        completer->setCaseSensitivity(Qt::CaseSensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        field->setCompleter(completer);
        QObject::connect(field, &QLineEdit::textEdited, field, [this](const QString& text) { Complete(text); });
        QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), field,
                         [this](const QString& text) { Complete(text); });
        // Enter while the list is shown with no line picked is Enter in the field: the path goes
        // as typed (the completer would take the key and only close its list).
        completer->popup()->installEventFilter(new CEnterTakesTheTypedPath(completer, [this] { OnOK(); }));
    }

    void Complete(const QString& text) {
        QCompleter* completer = Field()->completer();
        const qsizetype slash = text.lastIndexOf('/');
        const QString typedFolder = slash < 0 ? QString() : text.left(slash + 1);
        if (text.isEmpty() || text.startsWith('"') || (slash < 0 && text.startsWith('~'))) return;
        const CString folder = typedFolder.isEmpty() ? m_folder
                                                     : AfxResolveTypedPath(AfxFileNameFromDisplay(AfxPathFromQString(typedFolder)), m_folder);
        // The lines are listed as typed: the same folder typed otherwise is listed again.
        if (folder != m_completionFolder || typedFolder != m_completionTyped) {
            m_completionFolder = folder;
            m_completionTyped = typedFolder;
            std::vector<FolderEntry> entries;
            QStringList completions;
            if (ListFolder(folder, CurrentGlobs(), m_showHidden, entries) == 0) {
                Sort(entries, kColumnName, true);
                for (const FolderEntry& entry : entries)
                    if (entry.name != "..")
                        completions << typedFolder + AfxToQString(AfxFileNameForDisplay(entry.name)) + (entry.folder ? "/" : "");
            }
            qobject_cast<QStringListModel*>(completer->model())->setStringList(completions);
        }
        completer->setCompletionPrefix(text);
        if (Field()->hasFocus()) completer->complete();
    }

    // The field shows names of the list (or the name proposed), kept with every byte they have:
    // what it shows is taken back as those names while it is not edited.
    void SetField(const std::vector<CString>& names) {
        CString text;
        if (names.size() == 1) text = AfxFileNameForDisplay(names.front());
        for (size_t i = 0; names.size() > 1 && i < names.size(); ++i)
            text += (i ? " \"" : "\"") + AfxFileNameForDisplay(names[i]) + "\"";
        SetDlgItemText(kFileDialogNameField, text);
        m_fieldNames = names;
        m_fieldShown = Field()->text();
    }

    // The folder of the file chosen, where the next dialog for that kind of file starts.
    void Remember(const CString& path) {
        std::vector<CString> kinds{m_owner.GetKind()};
        const CString name = path.Mid(path.ReverseFind('/') + 1);
        const int dot = name.ReverseFind('.');
        if (dot > 0) {
            CString extension = name.Mid(dot + 1);
            extension.MakeLower();
            kinds.push_back(extension);
        }
        for (const CString& kind : kinds)
            if (!kind.IsEmpty()) (void)CProfile::Instance().WriteProfileString(kSettingsSection, FolderKey(kind), ParentOf(path));
    }

    // An Open dialog takes files that are there; a Save dialog a name in a folder that is there
    // (or that it makes, once the user agrees), and asks before a file is replaced.
    BOOL Acceptable(std::vector<CString>& paths) {
        CString text;
        if (m_owner.m_bOpenFileDialog) {
            for (const CString& path : paths) {
                if (Exists(path)) continue;
                text.Format("%s\nFile not found.\nCheck the file name and try again.", AfxFileNameForDisplay(path).GetString());
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            return TRUE;
        }
        CString& path = paths.front();
        path = AfxApplyDefaultExtension(path, m_owner.m_strFilter, static_cast<DWORD>(Types()->GetCurSel() + 1),
                                        m_owner.m_strDefExt.IsEmpty() ? nullptr : m_owner.m_strDefExt.GetString());
        const CString folder = ParentOf(path);
        if (!AfxIsFolder(folder)) {
            // What is there of the path must be folders, for the rest to be made in them.
            CString there = folder;
            while (!Exists(there)) there = ParentOf(there);
            if (!AfxIsFolder(there)) {
                text.Format("%s\nPath does not exist.\nCheck the path and try again.", AfxFileNameForDisplay(path).GetString());
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            text.Format("%s\nThe folder does not exist.\nDo you want to create it?", AfxFileNameForDisplay(folder).GetString());
            if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES || !MakeFolders(folder)) return FALSE;
            return TRUE;
        }
        if (AfxIsFolder(path)) {
            if (ShowFolder(path)) SetField({});
            return FALSE;
        }
        if (Exists(path) && (m_owner.m_ofn.Flags & OFN_OVERWRITEPROMPT)) {
            text.Format("%s already exists.\nDo you want to replace it?", AfxFileNameForDisplay(path).GetString());
            return AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
        }
        return TRUE;
    }

    CFileDialog& m_owner;
    std::vector<std::pair<CString, CString>> m_filters;
    std::vector<FileDialogPlace> m_places;
    CString m_folder;
    std::vector<CString> m_back;  // the folders left, the last one last
    std::vector<FolderEntry> m_entries;
    int m_sortColumn = kColumnName;
    bool m_ascending = true;
    bool m_showHidden = false;
    CString m_completionFolder;         // the folder the completer lists
    QString m_completionTyped;          // and that folder as typed, in front of each line
    std::vector<CString> m_fieldNames;  // the names the field shows, as the system has them
    QString m_fieldShown;               // and the field's text that shows them
};

BEGIN_MESSAGE_MAP(CFileDialogWindow, CDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, kFileDialogList, &CFileDialogWindow::OnListSelChange)
    ON_NOTIFY(NM_DBLCLK, kFileDialogList, &CFileDialogWindow::OnListDblClk)
    ON_NOTIFY(LVN_COLUMNCLICK, kFileDialogList, &CFileDialogWindow::OnColumnClick)
    ON_CBN_SELCHANGE(kFileDialogTypes, &CFileDialogWindow::OnTypesChange)
    ON_LBN_SELCHANGE(kFileDialogPlaces, &CFileDialogWindow::OnPlaceChange)
    ON_BN_CLICKED(kFileDialogBack, &CFileDialogWindow::OnBack)
    ON_BN_CLICKED(kFileDialogUp, &CFileDialogWindow::OnUp)
    ON_BN_CLICKED(kFileDialogHome, &CFileDialogWindow::OnHome)
    ON_BN_CLICKED(kFileDialogNewFolder, &CFileDialogWindow::OnNewFolder)
    ON_BN_CLICKED(kFileDialogHidden, &CFileDialogWindow::OnHiddenClick)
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
    const CString kind = GetKind();
    if (!kind.IsEmpty()) {
        const CString last = CProfile::Instance().GetProfilePath(kSettingsSection, FolderKey(kind), "");
        if (!last.IsEmpty() && AfxIsFolder(last)) return last;
    }
    const CString documents = GetDocumentsFolder();
    if (AfxIsFolder(documents)) return documents;
    return AfxPathFromQString(QDir::homePath());
}

CString CFileDialog::GetKind() const {
    const auto filters = AfxSplitFilter(m_strFilter);
    const size_t index = m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size() ? m_ofn.nFilterIndex - 1 : 0;
    CString kind = filters.empty() ? CString() : PatternExtension(filters[index].second);
    if (kind.IsEmpty()) kind = Trimmed(m_strDefExt);
    kind.TrimLeft('.');
    kind.MakeLower();
    return kind;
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
