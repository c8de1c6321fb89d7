/*
 * Shows the entries of one report step in a grid and judges each line against fixed limits. The
 * constructor keeps pointers to the caller's tables, which must outlive the dialog, and clamps
 * each count to the room of its table. OnInitDialog then picks the terrestrial or satellite layout
 * by the step and adds one line per counted entry. Verdicts are worked out from the stored texts,
 * which ReadMeasure turns into numbers.
 */
#include "reports/zel_logger_info.h"

#include "reports/logger_info.h"
#include "reports/report_dialogs.h"

namespace {

constexpr LoggerGridColumn kGridColumns[CLoggerInfoZEL::kColumns] = {
    {"Name", 12}, {"Mode", 15}, {"Freq [MHz]", 18}, {"Level or Power", 15}, {"C/N-MER", 18}, {"BER", 14}, {"Status", 8},
};

double ReadMeasure(const char* text) {
    if (*text == '<' || *text == '>') ++text;
    return ReadDecimal(text);
}

bool Within(const char* text, double low, double high) {
    const double value = ReadMeasure(text);
    return value >= low && value <= high;
}

// A text that starts with "-" fails before it is read as a number, so neither a dash nor a
// negative value can pass. A text of ">50" reads as 50 and meets a least of 26.
bool CnAtLeast(const char* cnMer, double least) { return cnMer[0] != '-' && ReadMeasure(cnMer) >= least; }

// Keeps the loops inside the arrays: with a room of 5, a count of 7 becomes 5 and -1 becomes 0.
int InRoom(int count, int room) { return count < 0 ? 0 : (count > room ? room : count); }

// A satellite frequency on one line: the intermediate frequency and the DC text joined by "-".
CString OneLine(const char* frequency) {
    // "1178.0\n18" becomes "1178.0-18"; a text without a line break comes back unchanged.
    CString text = frequency;
    const int at = text.Find('\n');
    if (at >= 0) text.SetAt(at, '-');
    return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(CLoggerInfoZEL, CDialog)

CLoggerInfoZEL::CLoggerInfoZEL(CWnd* parent, int step, const ZelTvEntry* tv, int analogCount, int fmCount,
                               int dabCount, const ZelDigitalEntry* digital, int digitalCount,
                               const ZelDigitalEntry* high, int highCount)
    : CDialog(IDD, parent),
      m_step(step),
      m_tv(tv),
      m_analogCount(tv ? InRoom(analogCount, ZelTestPoint::kAnalogRoom) : 0),
      m_fmCount(tv ? InRoom(fmCount, 1) : 0),
      m_dabCount(tv ? InRoom(dabCount, 1) : 0),
      m_digital(digital),
      m_digitalCount(digital ? InRoom(digitalCount, step == CZelReportData::kStepTerrestrial
                                                           ? ZelTestPoint::kCofdmRoom
                                                           : ZelTestPoint::kBandRoom)
                             : 0),
      m_high(high),
      m_highCount(high ? InRoom(highCount, ZelTestPoint::kBandRoom) : 0) {
    RegisterReportDialogs();
}

bool CLoggerInfoZEL::IsAnalogTvLevelOk(const char* level) { return Within(level, 60, 80); }
bool CLoggerInfoZEL::IsFmLevelOk(const char* level) { return Within(level, 54, 74); }
bool CLoggerInfoZEL::IsDabLevelOk(const char* level) { return Within(level, 45, 65); }
// Both limits must hold: a level of 50 passes with a C/N of 26 and fails with 25.9.
bool CLoggerInfoZEL::IsCofdmOk(const char* level, const char* cnMer) {
    return Within(level, 45, 65) && CnAtLeast(cnMer, 26);
}
bool CLoggerInfoZEL::IsSatelliteOk(const char* level, const char* cnMer) {
    return Within(level, 52, 77) && CnAtLeast(cnMer, 9);
}

void CLoggerInfoZEL::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOGGER_GRID, m_grid);
}

BOOL CLoggerInfoZEL::OnInitDialog() {
    // The base call comes first because it runs the data exchange that binds m_grid to its
    // control, which the grid calls below need.
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    SetLoggerGridColumns(m_grid, kGridColumns);

    if (m_step == CZelReportData::kStepTerrestrial) {
        for (int i = 0; i < m_analogCount; ++i) {
            const ZelTvEntry& e = m_tv[i];
            AddLoggerGridLine(m_grid, {e.channel.Text(), "AN.TV", e.frequency.Text(), e.level.Text(), e.cn.Text(), ""},
                              IsAnalogTvLevelOk(e.level.text));
        }
        // The FM entry is read at its fixed index 5, however few analog entries are filled. The
        // constructor has limited its count to 0 or 1.
        if (m_fmCount == 1) {
            const ZelTvEntry& e = m_tv[ZelTestPoint::kFmAt];
            AddLoggerGridLine(m_grid, {e.channel.Text(), "FM", e.frequency.Text(), e.level.Text(), "", ""},
                              IsFmLevelOk(e.level.text));
        }
        if (m_dabCount == 1) {
            const ZelTvEntry& e = m_tv[ZelTestPoint::kDabAt];
            AddLoggerGridLine(m_grid, {e.channel.Text(), "DAB", e.frequency.Text(), e.level.Text(), "", ""},
                              IsDabLevelOk(e.level.text));
        }
        for (int i = 0; i < m_digitalCount; ++i) {
            const ZelDigitalEntry& e = m_digital[i];
            AddLoggerGridLine(m_grid,
                              {e.name.Text(), "COFDM", e.frequency.Text(), e.level.Text(), e.cnMer.Text(), e.ber.Text()},
                              IsCofdmOk(e.level.text, e.cnMer.text));
        }
    } else {
        // Low band lines come before high band lines. A null table has a count of 0 from the
        // constructor, so its pointer is not followed.
        for (const auto& [table, count] : {std::pair{m_digital, m_digitalCount}, std::pair{m_high, m_highCount}}) {
            for (int i = 0; i < count; ++i) {
                const ZelDigitalEntry& e = table[i];
                AddLoggerGridLine(m_grid,
                                  {e.name.Text(), "DVBS", OneLine(e.frequency.text), e.level.Text(), e.cnMer.Text(),
                                   e.ber.Text()},
                                  IsSatelliteOk(e.level.text, e.cnMer.text));
            }
        }
    }
    FinishLoggerGrid(*this, m_grid);
    return TRUE;
}
