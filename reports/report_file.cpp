/*
 * Writes finished reports through CMirrorFile so that a target is replaced only by complete
 * content. SaveReportFile handles a single file; CReportFiles splits the work into Prepare, which
 * writes them all, and Commit, which replaces the targets one after another, with SaveReportFiles
 * running both and wording the failure.
 */
#include "reports/report_file.h"

#include "platform/base/file.h"

BOOL SaveReportFile(const CString& path, const void* data, size_t size, CFileException* error) {
    CMirrorFile file;
    CFileException refused;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
        if (error) *error = refused;
        return FALSE;
    }
    try {
        file.Write(data, static_cast<UINT>(size));
        // Inside the try because the replacement can fail as well as the write.
        file.Commit();
    } catch (const CFileException& e) {
        file.Abort();
        if (error) *error = e;
        return FALSE;
    }
    return TRUE;
}

// The span only refers to the caller's files, which must outlive this object.
CReportFiles::CReportFiles(std::span<const ReportFile> files) : m_files(files) {}

// Defined here, where CMirrorFile is complete, as unique_ptr needs for deleting it.
CReportFiles::~CReportFiles() = default;

BOOL CReportFiles::Prepare(CFileException* error) {
    for (const ReportFile& f : m_files) {
        CMirrorFile* file = m_made.emplace_back(std::make_unique<CMirrorFile>()).get();
        CFileException refused;
        if (!file->Open(f.path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
            if (error) *error = refused;
            return FALSE;
        }
        try {
            file->Write(f.bytes.data(), static_cast<UINT>(f.bytes.size()));
            // On the disk before any target is replaced: a full disk shows here.
            file->Flush();
        } catch (const CFileException& e) {
            if (error) *error = e;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CReportFiles::Commit(CFileException* error) {
    // The count moves on only after a successful commit, so on failure it is the index of the file
    // that failed. With two files and the second refused it stays 1, and FailureMessage lists the
    // first as new and the second as old.
    for (; m_replaced < m_made.size(); ++m_replaced) {
        try {
            m_made[m_replaced]->Commit();
        } catch (const CFileException& e) {
            if (error) *error = e;
            return FALSE;
        }
    }
    return TRUE;
}

CString CReportFiles::FailureMessage(const CFileException& error) const {
    CString message = error.GetErrorMessage();
    if (m_replaced == 0) return message + "\nNothing was saved: any file already there is as it was.";
    for (size_t k = 0; k < m_files.size(); ++k)
        message += (k < m_replaced ? "\nNew: " : "\nOld, as it was: ") + m_files[k].path;
    return message;
}

BOOL SaveReportFiles(std::span<const ReportFile> files, CString& message) {
    CReportFiles set(files);
    CFileException error;
    if (set.Prepare(&error) && set.Commit(&error)) return TRUE;
    message = set.FailureMessage(error);
    return FALSE;
}
