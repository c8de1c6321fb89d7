// The user's profile (sections and keys of "KAVLO Applications"), kept in an INI file:
// $XDG_CONFIG_HOME/KAVLO/KAVLO Applications.ini (~/.config when unset). Binary values are
// stored hex-encoded. Names are found without regard to case and keep the case first written;
// special characters are escaped so that no stored text can start a section or a key.
// Every write replaces the file atomically; writes made inside a CProfileBatch are merged into it
// once. Also the documents folder and the debugger output.
#pragma once

#include <chrono>
#include <vector>

#include "platform/base/cstring.h"

class CProfile {
public:
    // The profile of the running program.
    static CProfile& Instance();
    // Tests point the profile at a file of their own; an empty path restores the default. Writes
    // still pending in a batch go to the file they were made for first.
    static void SetPath(const CString& iniPath);
    static CString DefaultPath();
    // How long a write waits while another running KAVLO writes the same settings; past it the
    // write is given up and said as a settings file that cannot be written (tests shorten it).
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};
    static void SetLockWait(std::chrono::milliseconds wait);

    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    // A stored file-system path, in its path form (cstring.h): a folder named in any language
    // comes back whole, where GetProfileString gives '?' for what Windows-1252 lacks.
    CString GetProfilePath(const char* section, const char* entry, const char* defaultValue = nullptr);
    BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    // A null value removes the entry; a null entry removes the whole section.
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size);

private:
    CProfile() = default;
};

// While one lives, this program's profile writes are kept as pending changes, which reads see,
// and merged into the file once, under the lock and per entry as every write is, when the
// outermost batch closes: a search that makes each model current in turn costs one safe save
// instead of one per model. A merge that fails is told as a failed write is.
class CProfileBatch {
public:
    CProfileBatch();
    ~CProfileBatch();
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;
};

// The user's documents folder: $XDG_DOCUMENTS_DIR (or the user-dirs file's entry), else
// ~/Documents when it exists, else $HOME. Never ends with a slash; in its path form.
CString GetDocumentsFolder();

// "Debugger output": standard error.
void AfxOutputDebugString(const char* text);
