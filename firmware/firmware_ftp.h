// Firmware packages fetched from the maker's FTP server: the server's firmware folder is listed
// into a work file, and every listed name that begins with "SN_" is fetched into a folder the
// user picks. The user's side (the folder choice and the progress) is an interface, so the
// exchange runs without windows in tests.
#pragma once

#include <vector>

#include "platform/base/cstring.h"

// Profile section and entries. Only the user name is remembered: the password is never stored.
inline constexpr const char* kFtpSettingsSection = "FTP settings";
inline constexpr const char* kFtpUserEntry = "001";
// The server, "host" or "host:port"; empty until the user (or an administrator) sets it.
inline constexpr const char* kFtpHostEntry = "Host";

inline constexpr const char* kFirmwareFtpFolder = "/VarnoFW/";
inline constexpr const char* kFirmwareListingName = "ftp.temp";
inline constexpr const char* kFirmwarePackagePrefix = "SN_";

enum : UINT {
    IDS_FTP_CHECK_CONNECTION = 21990,
    IDS_FTP_SERVER_ERROR = 21991,
    IDS_FTP_INVALID_LOGIN = 21992,
    IDS_FTP_INSERT_LOGIN = 21998,
    IDS_FTP_CONNECTING = 21999,
};

class IFirmwareDownloadSteps {
public:
    virtual ~IFirmwareDownloadSteps() = default;
    // The folder the packages go to; false when the user cancels.
    virtual bool ChooseDestinationFolder(CString& folder) = 0;
    virtual void BeginProgress(int steps) = 0;
    virtual void StepProgress() = 0;
    virtual void EndProgress() = 0;
};

struct FirmwareDownloadOutcome {
    BOOL bSucceeded = FALSE;
    CString strError;                 // the status-line text of a failure
    BOOL bCancelled = FALSE;          // the user chose no folder: nothing fetched, still a success
    std::vector<CString> fetched;     // names written into the folder
    std::vector<CString> refused;     // listed names that are not plain package names
};

// Every name a listing line offers: each place where "SN_" begins gives the rest of the line.
// A trailing CR (and LF) is not part of a name.
std::vector<CString> FirmwareNamesInListingLine(CString line);

// A name the server may give us to store: a plain file name of letters, digits, '.', '_' and
// '-' that begins with "SN_". Anything else could reach outside the chosen folder.
bool IsPlainFirmwarePackageName(const CString& name);

// Connects to `host`, logs in, lists the firmware folder into `listingPath`, asks for the
// destination and fetches every listed package (binary mode, written whole or not at all).
FirmwareDownloadOutcome DownloadFirmwareFiles(const CString& host, const CString& user,
                                              const CString& password, const CString& listingPath,
                                              IFirmwareDownloadSteps& steps);
