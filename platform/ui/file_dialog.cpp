#include "platform/ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <sys/stat.h>

#include "platform/base/file.h"
#include "platform/base/link_loss.h"
#include "platform/base/profile.h"
#include "platform/ui/qt_bridge.h"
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

QString QtFilter(const std::vector<std::pair<CString, CString>>& pairs) {
    QStringList filters;
    for (const auto& [display, patterns] : pairs) {
        QStringList globs;
        for (const QString& part : AfxToQString(patterns).split(';')) {
            QString g = part.trimmed();
            if (!g.isEmpty()) globs << (g == "*.*" ? QString("*") : g);
        }
        QString name = AfxToQString(Trimmed(display));
        int paren = name.indexOf('(');
        if (paren > 0) name = name.left(paren).trimmed();
        filters << QString("%1 (%2)").arg(name, globs.join(' '));
    }
    return filters.join(";;");
}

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
        auto pairs = AfxSplitFilter(m_strFilter);
        QWidget* parent = AfxGetWidget(AfxGetMainWnd());
        QFileDialog dlg(parent);
        if (m_ofn.lpstrTitle) dlg.setWindowTitle(AfxToQString(CString(m_ofn.lpstrTitle)));
        dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (m_bOpenFileDialog)
            dlg.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        else
            dlg.setFileMode(QFileDialog::AnyFile);
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        QString filters = QtFilter(pairs);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters.split(";;"));
            QStringList list = dlg.nameFilters();
            int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
            if (index >= 0 && index < list.size()) dlg.selectNameFilter(list[index]);
        }
        dlg.setDirectory(AfxToQString(GetInitialFolder()));
        if (!m_strFileName.IsEmpty()) dlg.selectFile(AfxToQString(m_strFileName));
        // A name typed without extension takes the chosen filter's, as the callers' folders expect.
        auto suffixFor = [this, defExt](const QString& nameFilter, const QStringList& all) {
            int index = static_cast<int>(all.indexOf(nameFilter)) + 1;
            CString ext = AfxApplyDefaultExtension("x", m_strFilter, static_cast<DWORD>(index), defExt);
            return ext.GetLength() > 2 ? AfxToQString(ext.Mid(2)) : QString();
        };
        if (!m_bOpenFileDialog) {
            dlg.setDefaultSuffix(suffixFor(dlg.selectedNameFilter(), dlg.nameFilters()));
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                             [&dlg, suffixFor](const QString& f) { dlg.setDefaultSuffix(suffixFor(f, dlg.nameFilters())); });
        }
        const CNestedLoopScope nested;
        if (dlg.exec() == QDialog::Accepted) {
            for (const QString& f : dlg.selectedFiles()) m_chosen.push_back(AfxPathFromQString(f));
            m_ofn.nFilterIndex = static_cast<DWORD>(dlg.nameFilters().indexOf(dlg.selectedNameFilter()) + 1);
            result = IDOK;
        }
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
    struct stat folder;
    if (::stat(AfxOsPath(documents).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) return documents;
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
