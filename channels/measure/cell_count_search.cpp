/*
 * Reads the same stretch of a file again with ever fewer cells a row until a pass accepts it, and
 * judges the version values by which a pass can tell a right reading from a shifted one. An
 * accepted pass leaves the file where the caller's archive must go on. The version checks all rest
 * on the same two range tests, so a revision that is kept also passes on loading.
 */
#include "channels/measure/cell_count_search.h"

#include "platform/base/archive.h"
#include "platform/base/file.h"

int SearchCellCount(CArchive& ar, int firstCells, CellCountRetry retry,
                    const std::function<bool(CArchive& body, int cells)>& pass) {
    CFile* file = ar.GetFile();
    // Refused before the flush, so neither the file position nor a pass is touched.
    if (!ar.IsLoading() || !file) throw CArchiveException(CArchiveException::genericException);
    ar.Flush();
    const ULONGLONG start = file->GetPosition();
    for (int cells = firstCells; cells >= 1; --cells) {
        file->Seek(static_cast<LONGLONG>(start), CFile::begin);
        CArchive body(file, CArchive::load);
        body.m_pDocument = ar.m_pDocument;
        bool accepted = false;
        try {
            accepted = pass(body, cells);
        } catch (const CArchiveException&) {
            // Otherwise the error counts as a rejection: accepted stays false and the next lower
            // count is tried.
            if (retry != CellCountRetry::kOnRejectionOrArchiveError) throw;
        }
        if (accepted) {
            body.Close();  // gives back its read-ahead: the file stands just behind the pass
            return cells;
        }
        // The next turn seeks to the start itself, so it does not matter where a rejected pass
        // stopped.
        body.Abort();
    }
    throw CArchiveException(CArchiveException::genericException, file->GetFilePath());
}

namespace {

bool RevisionPlausible(int hardwareRevision) { return hardwareRevision >= 100 && hardwareRevision <= 300; }

bool FirmwarePlausible(int firmwareMajor, int firmwareMinor) {
    return firmwareMajor >= 1 && firmwareMajor <= 9 && firmwareMinor >= 0 && firmwareMinor <= 99;
}

}  // namespace

bool MeasureVersionsPlausible(int hardwareRevision, int firmwareMajor, int firmwareMinor) {
    return RevisionPlausible(hardwareRevision) && FirmwarePlausible(firmwareMajor, firmwareMinor);
}

int MeasureRevisionToKeep(int answered) {
    return RevisionPlausible(answered) ? answered : kMeasureRevisionNotGiven;
}

bool MeasureVersionsAccepted(int cells, int layoutCells, int hardwareRevision, int firmwareMajor, int firmwareMinor) {
    if (MeasureVersionsPlausible(hardwareRevision, firmwareMajor, firmwareMinor)) return true;
    // With a layout of 21 cells, revision 0 beside firmware 3.7 passes at 21 cells but not at 20.
    return cells == layoutCells && hardwareRevision == kMeasureRevisionNotGiven &&
           FirmwarePlausible(firmwareMajor, firmwareMinor);
}
