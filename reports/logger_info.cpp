/*
 * Fills the grid of a modal dialog with the measurements of one logger and ends each line with a
 * coloured verdict. The constructors only keep spans over the caller's entries, so these must
 * outlive the dialog. OnInitDialog sets up the columns, walks the four spans in a fixed order and
 * has IctEntryPasses judge each entry. The free functions do the grid work and keep no state, so a
 * viewer with other columns can use them too.
 */
#include "reports/logger_info.h"

#include <algorithm>

#include "reports/ict_limits.h"
#include "reports/report_dialogs.h"

namespace {

// The widths add up to the whole list: 13 + 15 + 24 + 13 + 13 + 12 + 10 = 100. The order has to
// match the texts AddLine passes, with the verdict last.
constexpr LoggerGridColumn kGridColumns[CLoggerInfo::kColumns] = {
    {"Name", 13}, {"Mode", 15}, {"Level or Power", 24}, {"V/A", 13}, {"BER", 13}, {"MER", 12}, {"Status", 10},
};

template <class Entry>
std::span<Entry> InUse(IctTable<Entry>& table) {
    // The count is held between 0 and the capacity, so the span cannot reach past the array; a
    // count of -1 gives an empty span.
    const int count = std::clamp(table.count, 0, IctTable<Entry>::kCapacity);
    return std::span<Entry>(table.entries.data(), static_cast<size_t>(count));
}

}  // namespace

void SetLoggerGridColumns(CColorGridList& grid, std::span<const LoggerGridColumn> columns) {
    CStringArray headers;
    CByteArray widths;
    for (const LoggerGridColumn& column : columns) {
        headers.Add(column.header);
        widths.Add(column.percent);
    }
    grid.SetColumnWidths(&headers, &widths);
}

void AddLoggerGridLine(CColorGridList& grid, std::initializer_list<CString> texts, bool passes) {
    CStringArray cells;
    for (const CString& text : texts) cells.Add(text);
    cells.Add(passes ? "OK" : "FAIL");
    const int row = grid.InsertRow(&cells, -1);
    // A negative row means there is no line to colour. The verdict is the last cell: after six
    // texts it has index 6.
    if (row >= 0) grid.SetCellTextColor(passes ? CLoggerInfo::kColorOk : CLoggerInfo::kColorFail, row, static_cast<int>(cells.GetSize()) - 1);
}

void FinishLoggerGrid(CDialog& dialog, CColorGridList& grid) {
    grid.SetExtendedStyle(grid.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    grid.SetCellFrames(TRUE);
    dialog.UpdateData(FALSE);
}

IMPLEMENT_DYNAMIC(CLoggerInfo, CDialog)

CLoggerInfo::CLoggerInfo(CWnd* parent, int32_t headend, std::span<IctTvAnalogEntry> tvAnalog,
                         std::span<IctTvDigitalEntry> tvDigital, std::span<IctSatAnalogEntry> satAnalog,
                         std::span<IctSatDigitalEntry> satDigital)
    : CDialog(IDD, parent),
      m_tvAnalog(tvAnalog),
      m_tvDigital(tvDigital),
      m_satAnalog(satAnalog),
      m_satDigital(satDigital),
      m_headend(headend) {
    EnsureReportDialogs();
}

CLoggerInfo::CLoggerInfo(CWnd* parent, int32_t headend, IctMeasureTables& tables)
    : CLoggerInfo(parent, headend, InUse(tables.tvAnalog), InUse(tables.tvDigital), InUse(tables.satAnalog),
                  InUse(tables.satDigital)) {}

void CLoggerInfo::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOGGER_GRID, m_grid);
}

void CLoggerInfo::AddLine(const CString& name, BYTE kind, const CString& level, const CString& va,
                          const CString& ber, const CString& mer, bool passes) {
    AddLoggerGridLine(m_grid, {name, CString(RecordTypeText(kind)), level, va, ber, mer}, passes);
}

BOOL CLoggerInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);

    SetLoggerGridColumns(m_grid, kGridColumns);

    // Each line shows the entry as it was filed; a branch check may rewrite its BER text after.
    const bool headend = m_headend != 0;
    for (IctTvAnalogEntry& e : m_tvAnalog) {
        const CString level = e.level.Text(), va = e.va.Text();
        AddLine(e.channel.Text(), e.signalKind, level, va, "", "", IctEntryPasses(e, headend));
    }
    for (IctTvDigitalEntry& e : m_tvDigital) {
        // The texts are copied before the call because C++ leaves the order of evaluating
        // arguments open: IctEntryPasses could otherwise rewrite the BER before it is read.
        const CString level = e.level.Text(), ber = e.ber.Text(), mer = e.cnMer.Text();
        AddLine(e.channel.Text(), e.signalKind, level, "", ber, mer, IctEntryPasses(e, headend));
    }
    for (IctSatAnalogEntry& e : m_satAnalog) {
        AddLine(e.name.Text(), e.signalKind, e.level.Text(), "", "", "", IctEntryPasses(e, headend));
    }
    for (IctSatDigitalEntry& e : m_satDigital) {
        const CString level = e.level.Text(), ber = e.ber.Text();
        AddLine(e.name.Text(), e.signalKind, level, "", ber, "", IctEntryPasses(e, headend));
    }

    FinishLoggerGrid(*this, m_grid);
    return TRUE;
}
