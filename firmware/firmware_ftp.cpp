#include "firmware/firmware_ftp.h"

#include <ftplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"

namespace {

// The server's listing, split into lines of any length; the CR of a CR LF line is dropped.
std::vector<CString> ReadListingLines(const CString& path) {
    CFileInStream in(path);
    std::vector<CString> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.emplace_back(std::move(line));
        line.clear();
    }
    return lines;
}

// Fetches one package into `folder` through the file layer's safe save: first into a new file
// beside the package's name (beside the file a link of that name leads to), which takes that
// name only when the whole file arrived, so a broken transfer leaves nothing that looks like a
// package; a pipe or a device of that name is refused, never opened. A failure of this machine's
// file (which file, and why) is put in `localFailure`; a failed transfer leaves it empty.
bool FetchPackage(const CString& folder, const CString& name, netbuf* connection, CString& localFailure) {
    CMirrorFile file;
    CFileException error;
    if (!file.Open(folder + "/" + name, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
        localFailure = error.GetErrorMessage();
        return false;
    }
    const CString remote = CString(kFirmwareFtpFolder) + name;
    // Packages hold binary headers and data: a text-mode transfer would change their bytes.
    if (!FtpGet(file.GetOsWorkPath().c_str(), remote, FTPLIB_IMAGE, connection)) return false;
    try {
        file.Commit();
    } catch (const CFileException& failed) {
        localFailure = failed.GetErrorMessage();
        return false;
    }
    return true;
}

void AddOnce(std::vector<CString>& names, const CString& name) {
    if (std::find_if(names.begin(), names.end(), [&](const CString& n) { return n.Compare(name) == 0; }) ==
        names.end())
        names.push_back(name);
}

}  // namespace

std::vector<CString> FirmwareNamesInListingLine(CString line) {
    line.TrimRight("\r\n");
    std::vector<CString> names;
    for (int at = line.Find(kFirmwarePackagePrefix); at >= 0; at = line.Find(kFirmwarePackagePrefix, at + 1))
        names.push_back(line.Mid(at));
    return names;
}

bool IsPlainFirmwarePackageName(const CString& name) {
    if (name.Find(kFirmwarePackagePrefix) != 0) return false;
    if (name.Compare(".") == 0 || name.Compare("..") == 0 || name.Find("..") >= 0) return false;
    return std::all_of(name.str().begin(), name.str().end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

FirmwareDownloadOutcome DownloadFirmwareFiles(const CString& host, const CString& user,
                                              const CString& password, const CString& listingPath,
                                              IFirmwareDownloadSteps& steps) {
    FirmwareDownloadOutcome outcome;
    netbuf* connection = nullptr;
    bool progressShown = false;
    auto fail = [&](UINT textId) {
        outcome.strError = CString::FromId(textId);
        if (progressShown) steps.EndProgress();
        if (connection) FtpQuit(connection);
        return outcome;
    };

    FtpInit();
    if (host.IsEmpty() || !FtpConnect(host, &connection)) {
        connection = nullptr;
        return fail(IDS_FTP_CHECK_CONNECTION);
    }
    if (!FtpLogin(user, password, connection)) return fail(IDS_FTP_INVALID_LOGIN);
    if (!FtpDir(AfxOsPath(listingPath).c_str(), kFirmwareFtpFolder, connection)) return fail(IDS_FTP_SERVER_ERROR);

    CString folder;
    if (!steps.ChooseDestinationFolder(folder)) {
        // Nothing fetched; the listing stays among the program's work files until it ends.
        outcome.bCancelled = TRUE;
    } else {
        const std::vector<CString> lines = ReadListingLines(listingPath);
        steps.BeginProgress(static_cast<int>(lines.size()));
        progressShown = true;
        for (const CString& line : lines) {
            for (const CString& name : FirmwareNamesInListingLine(line)) {
                if (!IsPlainFirmwarePackageName(name)) {
                    AddOnce(outcome.refused, name);
                    continue;
                }
                CString localFailure;
                if (!FetchPackage(folder, name, connection, localFailure)) {
                    fail(IDS_FTP_SERVER_ERROR);
                    // The server is not to blame for a file this machine could not write.
                    if (!localFailure.IsEmpty()) outcome.strError = localFailure;
                    return outcome;
                }
                AddOnce(outcome.fetched, name);
                steps.StepProgress();
            }
        }
        steps.EndProgress();
        progressShown = false;
        AfxDiscardFile(listingPath);
    }
    FtpQuit(connection);
    outcome.bSucceeded = TRUE;
    return outcome;
}
