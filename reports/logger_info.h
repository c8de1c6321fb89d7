// The logger viewer: the ICT measurements of one logger in a grid, a line per programme with its
// verdict against the limits of the headend or of a branch ("OK" in dark green, "FAIL" in red).
// The ICT loggers dialog files the logger into the four tables and hands them over (it keeps
// them); the caller sets the title (the logger's name) and runs the dialog modally. The user
// closes it with the close box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/ui/color_grid_list.h"
#include "platform/ui/dialog.h"
#include "reports/ict_report_data.h"

// What the two logger viewers share: the grid's columns (header and width in percent of the
// list width) and a line whose last cell is the verdict, "OK" in dark green or "FAIL" in red.
struct LoggerGridColumn {
    const char* header;
    BYTE percent;
};
void SetLoggerGridColumns(CColorGridList& grid, std::span<const LoggerGridColumn> columns);
void AddLoggerGridLine(CColorGridList& grid, std::initializer_list<CString> texts, bool passes);
// Full-row selection and cell frames, then the controls updated.
void FinishLoggerGrid(CDialog& dialog, CColorGridList& grid);

class CLoggerInfo : public CDialog {
    DECLARE_DYNAMIC(CLoggerInfo)
public:
    enum { IDD = 242, IDC_LOGGER_GRID = 1243 };
    enum : int { kColumns = 7, kColorOk = 15, kColorFail = 10 };

    CLoggerInfo(CWnd* parent, int32_t headend, std::span<IctTvAnalogEntry> tvAnalog,
                std::span<IctTvDigitalEntry> tvDigital, std::span<IctSatAnalogEntry> satAnalog,
                std::span<IctSatDigitalEntry> satDigital);
    // The entries in use of one test point's tables.
    CLoggerInfo(CWnd* parent, int32_t headend, IctMeasureTables& tables);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString m_strTitle;
    std::span<IctTvAnalogEntry> m_tvAnalog;  // not owned
    std::span<IctTvDigitalEntry> m_tvDigital;
    std::span<IctSatAnalogEntry> m_satAnalog;
    std::span<IctSatDigitalEntry> m_satDigital;
    int32_t m_headend;  // 1 a headend logger, 0 a branch logger
    CColorGridList m_grid{kColumns};

private:
    // Appends a line: name, mode, level, V/A, BER, MER and the verdict in its colour.
    void AddLine(const CString& name, BYTE kind, const CString& level, const CString& va, const CString& ber,
                 const CString& mer, bool passes);
};
