/*
 * Stateless helpers that cut a path string and zero identity fields in place.
 */
#include "link/import_document.h"

#include <algorithm>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"

CString ImportedFileName(const CString& path) {
    // ReverseFind gives -1 for an absent separator, so a bare name starts at 0; "a/b\c.x" gives
    // max(3, 1) + 1 = 4.
    return path.Mid(std::max(path.ReverseFind('\\'), path.ReverseFind('/')) + 1);
}

void ClearMeterIdentity(CInstrument& instrument, CMemoryDoc& doc) {
    instrument.m_dwSerialNumber = 0;
    instrument.m_byVersionMajor = 0;
    instrument.m_byVersionMinor = 0;
    doc.SetSerialNumber(0);
    doc.SetFirmwareMajor(0);
    doc.SetFirmwareMinor(0);
    // Without an application state, only the instrument and document are cleared.
    if (CAppState* app = GetAppState()) {
        app->m_nSerialNumber = 0;
        app->m_byFirmwareMajor = 0;
        app->m_byFirmwareMinor = 0;
    }
}
