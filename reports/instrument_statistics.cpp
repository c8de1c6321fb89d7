/*
 * Reads a block of counters from the connected instrument into an array, then turns that array
 * into dialog texts. ReadCounters comes first and must report success, because ShowDialog formats
 * whatever the array holds, zeros included.
 */
#include "reports/instrument_statistics.h"

#include "link/instrument.h"
#include "plan/app_state.h"
#include "reports/report_dialogs.h"

IMPLEMENT_DYNAMIC(CVisualizeInstrumentStatistics, CDialog)

CVisualizeInstrumentStatistics::CVisualizeInstrumentStatistics(CWnd* parent) : CDialog(IDD, parent) {
    EnsureReportDialogs();
}

void CVisualizeInstrumentStatistics::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // Edit and string share the index, so the order of kCounterEdits alone decides which counter
    // appears where.
    for (size_t k = 0; k < kCounterEdits.size(); ++k) DDX_Text(dx, kCounterEdits[k], m_strCounters[k]);
}

CInstrumentStatistics::CInstrumentStatistics() = default;

CInstrumentStatistics::~CInstrumentStatistics() = default;

int CInstrumentStatistics::ReadCounters() {
    const CAppState* app = GetAppState();
    CInstrument* instrument = app ? app->m_pInstrument : nullptr;
    if (!instrument) return 0;
    // The instrument writes raw bytes, and the array gives it room for 16 DWORDs, 64 bytes.
    return instrument->ReadInstrumentStatistics(reinterpret_cast<BYTE*>(m_counters.data()));
}

INT_PTR CInstrumentStatistics::ShowDialog() {
    m_pDialog = std::make_unique<CVisualizeInstrumentStatistics>(nullptr);
    for (size_t k = 0; k < kTimeCounters; ++k) FormatTime(m_counters[k], m_pDialog->m_strCounters[k]);
    // A count is never shown negative.
    m_pDialog->m_strCounters[kTimeCounters].Format("%u", m_counters[kTimeCounters]);
    return m_pDialog->DoModal();
}

// 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01.02.05". Two digits are a
// minimum, so hours can grow wider.
void CInstrumentStatistics::FormatTime(DWORD counter, CString& text) {
    // Unsigned all through: counters of 2^31 seconds and more are times too.
    text.Format("%.2u.%.2u.%.2u", counter / 3600, counter / 60 % 60, counter % 60);
}
