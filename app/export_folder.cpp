/*
 * Turns instrument texts into file names and handles the folder and the result box of an export.
 * The path functions share one form: WithFilterExtension ends a path in the filter's extension,
 * CreateExportFolder takes a dot and three letters off again, and UniqueTarget names files inside
 * a folder, with the caller's set as the memory between calls.
 */
#include "app/export_folder.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace {

enum : UINT {
    IDS_UPLOAD_SUCCEEDED = 136,
    IDS_UPLOAD_ABORTED = 21724,
    IDS_CANNOT_CREATE_DIRECTORY = 21888,
    IDS_UPLOAD_FAILED = 21889,
};

bool IsRefusedInFileName(char ch) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast keeps UTF-8 letters intact.
    const unsigned char c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F || (ch != '\0' && std::strchr("/\\:*?\"<>|", ch) != nullptr);
}

}  // namespace

const char kExportFolderFilter[] =
    "Instrument files (*.chn) | *.chn |Excel files (*.xls) | *.xls |Text Files (*.txt)|*.txt||";

CString MakeFileNameSafe(const CString& name) {
    CString safe = name;
    for (char& ch : safe.str())
        if (IsRefusedInFileName(ch)) ch = '-';
    return safe;
}

CString ProposedExportName(const CString& firstFileName, const CString& displayName, DWORD serialNumber) {
    CString name;
    name.Format("%s_%s_%u", firstFileName.GetString(), displayName.GetString(), serialNumber);
    return MakeFileNameSafe(name);
}

CString CreateExportFolder(const CString& chosenPath) {
    // "/x/Log.xls" gives "/x/Log". A path of four characters or fewer gives an empty folder, which
    // is refused like a failed creation.
    const CString folder = chosenPath.Left(chosenPath.GetLength() >= 4 ? chosenPath.GetLength() - 4 : 0);
    if (!folder.IsEmpty() && AfxCreateFolder(folder)) return chosenPath;
    AfxMessageBox(CString::FromId(IDS_CANNOT_CREATE_DIRECTORY) + chosenPath);
    return CString();
}

CString WithFilterExtension(const CString& path, const char* filter, DWORD filterIndex) {
    const auto pairs = AfxSplitFilter(filter);
    // Filter indexes count from 1; an index outside the list leaves the path unchanged.
    if (path.IsEmpty() || filterIndex < 1 || filterIndex > pairs.size()) return path;
    CString pattern = pairs[filterIndex - 1].second;
    pattern.Trim();
    if (pattern.Left(2) != "*." || pattern.GetLength() < 3) return path;
    // Keeps the dot: "*.chn" gives ".chn". The strict length test below means a path that is
    // nothing but ".chn" still gets the extension added.
    const CString extension = pattern.Mid(1);
    if (path.GetLength() > extension.GetLength() && path.Right(extension.GetLength()) == extension) return path;
    return path + extension;
}

CString UniqueTarget(const CString& folder, const CString& name, const char* extension, std::set<CString>& taken) {
    CString candidate = name;
    // With "Log" and "Log_2" taken, a third "Log" becomes "Log_3"; an empty name starts at "_2".
    // The extension is part of the key, so equal names with different extensions do not collide.
    for (int n = 2; candidate.IsEmpty() || taken.count(candidate + extension) != 0; ++n) candidate.Format("%s_%d", name.GetString(), n);
    taken.insert(candidate + extension);
    return folder + "/" + candidate + extension;
}

namespace {

CString ExportResultText(BOOL saved) {
    return saved ? CString::FromId(IDS_UPLOAD_SUCCEEDED)
                 : CString::FromId(IDS_UPLOAD_FAILED) + "\n " + CString::FromId(IDS_UPLOAD_ABORTED);
}

UINT ExportResultType(BOOL saved) { return saved ? MB_ICONWARNING : MB_ICONERROR; }

}  // namespace

void ShowExportResult(BOOL saved) { AfxMessageBox(ExportResultText(saved), ExportResultType(saved)); }

void CloseWithExportResult(CLinkLossScope& scope, BOOL saved) {
    (void)scope.Close(ExportResultText(saved), ExportResultType(saved), TRUE);  // an OK box: nothing to answer
}
