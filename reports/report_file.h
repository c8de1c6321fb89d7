// Writing a finished report: the bytes go into a temporary file beside the target, which is
// renamed over the target only when complete, so a failed write never costs the old report.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/types.h"

class CMirrorFile;

// FALSE when the file could not be written (`error` then says which file and why); an existing
// file then stays as it was.
BOOL SaveReportFile(const CString& path, const void* data, size_t size, CFileException* error = nullptr);

// One file of a report made of several (an XML file and its PDF form).
struct ReportFile {
    CString path;
    std::vector<BYTE> bytes;
};

// The files of one report, which stand or fall together: every file is written out completely
// beside its target before the first target is replaced, so that a file that cannot be made
// leaves all the old ones as they were.
class CReportFiles {
public:
    explicit CReportFiles(std::span<const ReportFile> files);
    ~CReportFiles();  // what was made and not committed goes
    CReportFiles(const CReportFiles&) = delete;
    CReportFiles& operator=(const CReportFiles&) = delete;

    // Writes every file beside its target. FALSE when one cannot be made (`error` says which and
    // why): nothing has been replaced.
    BOOL Prepare(CFileException* error);
    // Replaces the targets in order. FALSE when one could not be replaced (`error` says which and
    // why); the files before it are then the new ones, it and those after it stay as they were.
    BOOL Commit(CFileException* error);
    // How many targets Commit replaced.
    size_t Replaced() const { return m_replaced; }
    // What the user is told of the failure: the error (file and system's reason), then which
    // files are new and which stayed as they were.
    CString FailureMessage(const CFileException& error) const;

private:
    std::span<const ReportFile> m_files;
    std::vector<std::unique_ptr<CMirrorFile>> m_made;
    size_t m_replaced = 0;
};

// Prepare and Commit; on a failure `message` names the file and the system's reason, and says
// which files are new and which stayed as they were.
BOOL SaveReportFiles(std::span<const ReportFile> files, CString& message);
