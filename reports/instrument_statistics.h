// The instrument's usage statistics: sixteen counters read from the connected instrument (seconds
// spent in each of its functions, the total, and the number of switch-ons) shown in a read-only
// dialog as hours.minutes.seconds and a plain count.
#pragma once

#include <array>
#include <memory>

#include "platform/ui/dialog.h"

class CVisualizeInstrumentStatistics : public CDialog {
    DECLARE_DYNAMIC(CVisualizeInstrumentStatistics)
public:
    enum { IDD = 266 };
    static constexpr int kCounters = 16;
    // The edit that shows each counter, by counter.
    static constexpr std::array<int, kCounters> kCounterEdits = {1483, 1102, 1485, 1484, 1486, 1487, 1488, 1491,
                                                                 1492, 1493, 1494, 1495, 1496, 1497, 1093, 1498};

    explicit CVisualizeInstrumentStatistics(CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;

    // The text of each edit, by counter.
    std::array<CString, kCounters> m_strCounters;
};

class CInstrumentStatistics {
public:
    static constexpr size_t kTimeCounters = 15;  // the last counter counts switch-ons

    CInstrumentStatistics();
    ~CInstrumentStatistics();
    CInstrumentStatistics(const CInstrumentStatistics&) = delete;
    CInstrumentStatistics& operator=(const CInstrumentStatistics&) = delete;

    // Nonzero when the current instrument filled the counters (else it has said why).
    int ReadCounters();
    // The dialog, filled from the counters, run modally; its result.
    INT_PTR ShowDialog();
    static void FormatTime(DWORD counter, CString& text);

    std::array<DWORD, CVisualizeInstrumentStatistics::kCounters> m_counters{};

private:
    std::unique_ptr<CVisualizeInstrumentStatistics> m_pDialog;
};
