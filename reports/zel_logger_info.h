// The broadcaster's logger viewer: the Off Air entries of the current step in a grid of seven
// columns, each with its verdict against the broadcaster's limits ("OK" in dark green, "FAIL" in
// red). The report dialog keeps the tables; the viewer only reads them. The caller sets the title
// (the logger's name) and runs it modally; the user closes it with the close box.
#pragma once

#include "platform/ui/color_grid_list.h"
#include "platform/ui/dialog.h"
#include "reports/zel_report_data.h"

class CLoggerInfoZEL : public CDialog {
    DECLARE_DYNAMIC(CLoggerInfoZEL)
public:
    enum { IDD = 253, IDC_LOGGER_GRID = 1284 };
    enum : int { kColumns = 7 };

    // tv: the analog TV table, whose sixth and seventh entries are the FM and DAB entries;
    // digital: the COFDM table (terrestrial) or the low band (satellite); high: the high band.
    // Tables that do not belong to the step are null with a count of 0.
    CLoggerInfoZEL(CWnd* parent, int step, const ZelTvEntry* tv, int analogCount, int fmCount, int dabCount,
                   const ZelDigitalEntry* digital, int digitalCount, const ZelDigitalEntry* high, int highCount);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The verdicts: a text reads as a decimal number after one leading "<" or ">"; bounds count.
    static bool IsAnalogTvLevelOk(const char* level);
    static bool IsFmLevelOk(const char* level);
    static bool IsDabLevelOk(const char* level);
    static bool IsCofdmOk(const char* level, const char* cnMer);
    static bool IsSatelliteOk(const char* level, const char* cnMer);

    CString m_strTitle;
    CColorGridList m_grid{kColumns};

private:
    int m_step;
    const ZelTvEntry* m_tv;  // not owned
    int m_analogCount, m_fmCount, m_dabCount;
    const ZelDigitalEntry* m_digital;
    int m_digitalCount;
    const ZelDigitalEntry* m_high;
    int m_highCount;
};
