// The channel-plan view's workbook export: the table as the view shows it, with the record's
// info lines above, level units in the titles and the levels in the unit the user chose; the
// cable meters' tables also get their DOCSIS table and the upstream lines.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/workbook.h"
#include "plan/program.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"
#include "views/plans/export_rules.h"
#include "views/plans/program_view.h"

using namespace export_rules;

namespace {

constexpr UINT kIdsExporting = 21893;        // "Wait while exporting file"
constexpr UINT kIdsDocsis = 22055;           // "DOCSIS"
constexpr UINT kIdsDocsisHeading = 22095;    // "DOCSIS 3.0 RF MUX Measurements"
constexpr UINT kIdsUpstreamHeading = 22096;  // "UPSTREAM  -  CABLE MODEM Measurements"

// Cable meters whose modem tables get the DOCSIS table and the upstream lines.
constexpr int kCableModemModels[] = {39, 46, 48};
// Models whose ZV38 tables list the services of their COFDM channels.
constexpr int kServiceModels[] = {55, 58, 59, 62, 63, 65, 67, 68, 69, 70, 71, 72, 73, 75, 78, 79, 80, 81,
                                  83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
                                  101, 103, 104};
const char* const kServiceTitles[] = {"Network Name", "Cell ID", "Service Name - Provider Name", "LCN"};
constexpr int kServiceColumns = static_cast<int>(std::size(kServiceTitles));

template <size_t N>
bool IsIn(int value, const int (&values)[N]) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

CString Trimmed(CString text) {
    text.Trim();
    return text;
}

CString CellText(CProgram* record, int row, int column) {
    CString text;
    record->GetCellText(static_cast<WORD>(row), column, text);
    return text;
}

// The columns of one table: the record's columns from the first shown one, less those the table
// leaves out; `total` is how many there are before any is left out.
struct TableColumns {
    std::vector<int> written;
    int total = 0;
};

TableColumns ColumnsOf(CProgram* record, BYTE type, int model, bool docsisTable) {
    int count = record->GetColumnCount();
    if (type == 11) count -= 2;
    const int first = type == 11 || type == 29 ? 1 : 0;
    TableColumns columns;
    columns.total = std::max(0, count - first);
    for (int k = first; k < count; ++k) {
        bool left = false;
        if (docsisTable)
            left = record->GetColumnCount() == 14 ? (k == 5 || k == 9) : (record->GetColumnCount() < 14 && k == 8);
        else
            left = IsOmittedColumn(type, model, k);
        if (!left) columns.written.push_back(k);
    }
    return columns;
}

// The services of a COFDM channel: the network, the cell and per service its name and number.
struct ServiceRows {
    CString network;
    CString cell;
    std::vector<std::pair<CString, CString>> services;  // name - provider, LCN
};

ServiceRows ServicesOf(CProgram* record, int row) {
    ServiceRows rows;
    CString detail;
    BYTE count = 0;
    record->GetCellDetail(static_cast<WORD>(row), 0, 0, detail, count);
    const CString s = detail.GetLength() > 5 ? detail.Mid(5) : CString();
    const int dash = s.ReverseFind('-');
    rows.network = dash >= 0 ? s.Mid(std::min(s.GetLength(), dash + 2)) : s;
    const int blank = s.Find(' ');
    rows.cell = blank >= 0 ? s.Left(blank) : s;
    for (int j = 1; j <= std::max<int>(1, count); ++j) {
        CString text;
        BYTE ignored = 0;
        if (j <= count) record->GetCellDetail(static_cast<WORD>(row), 1, static_cast<BYTE>(j), text, ignored);
        const int lineBreak = text.ReverseFind('\n');
        if (lineBreak >= 0)
            rows.services.emplace_back(text.Left(lineBreak), text.Mid(lineBreak + 1));
        else
            rows.services.emplace_back(text, CString());
    }
    return rows;
}

void PutText(CWorkbookSheet& sheet, int row, int column, const CString& text) {
    // A text cell keeps a number-like text a text, as the view shows it.
    sheet.SetText(row, column, text);
}

void PutTitle(CWorkbookSheet& sheet, int row, int column, const CString& text) {
    sheet.SetText(row, column, text);
}

}  // namespace

BOOL CProgramView::ExportUnitChosen(int& unit) const {
    int chosen = -1;
    if (!ChosenLevelUnit(chosen) || !IsLevelUnit(chosen)) return FALSE;
    unit = chosen;
    return TRUE;
}

CString CProgramView::WorkbookCell(const CString& raw) {
    CString text = raw;
    if (text.Find("dB") < 0) return text;
    int at = text.Find("dBuV");
    if (at < 0) at = text.Find("dBmV");
    if (at < 0) at = text.Find("dBm");
    if (at < 0) return text.Left(text.Find("dB"));
    int unit = 0;
    if (ExportUnitChosen(unit)) {
        m_nLevelUnit = unit;
        if (unit == 0) return text.Left(at);
        double value = 0;
        // A cell that holds no number ("<20 dBuV") is written as the record wrote it, never as
        // an invented level.
        if (!ParseNumber(text.Left(at), value)) return text;
        return FormatLevel(value - kLevelUnits[unit].offset);
    }
    m_nLevelUnit = CellLevelUnit(text.Mid(at));
    return text.Left(at);
}

int CProgramView::ExportToExcel(CString path, CProgram* record, int quiet) {
    if (!record) return 0;
    CWaitCursor wait;
    CProgressDlg progress;
    const int infoLines = record->GetInfoLineCount();
    if (infoLines <= 0) return 0;

    m_byExportType = record->GetTypeCode();
    m_nExportModel = record->m_nModelCode;
    m_nLevelUnit = -1;
    const BYTE type = m_byExportType;
    const int model = m_nExportModel;
    const int count = record->GetCount();
    const bool cableModem = type == 34 && IsIn(model, kCableModemModels);
    progress.Show(kIdsExporting);
    progress.SetRange(count * (cableModem ? 2 : 1) + 2);
    progress.Step();

    CWorkbook book;
    CWorkbookSheet& sheet = *book.Sheet(1);
    // The sheet bears the plan's name, so that the plan keeps it through an import; a name no
    // sheet may bear gives the nearest one a sheet may, and the user is told.
    const CString name = record->GetName();
    std::string renamed;
    if (!name.IsEmpty() && book.NameSheetAfter(1, name, renamed) != WorkbookError::None) renamed.clear();
    CString probe;
    BYTE probeCount = 0;
    const bool services = type == 33 && IsIn(model, kServiceModels) && count > 0 &&
                          record->GetCellDetail(0, 0, 0, probe, probeCount) != 0;

    int headerRow = infoLines + 2;
    int row = headerRow;
    int lastRow = row;
    bool unitDecided = false;
    int docsisRows = 0;
    for (int pass = 0; pass < (cableModem ? 2 : 1); ++pass) {
        if (pass == 1) {
            if (docsisRows == 0) break;
            headerRow = lastRow + 4;
            row = headerRow;
            PutTitle(sheet, headerRow - 1, 1, CString::FromId(kIdsDocsisHeading));
            sheet.SetBold(headerRow - 1, 1, headerRow - 1, 1);
            sheet.CentreVertically(headerRow - 1, 1, headerRow - 1, 1);
        }
        const TableColumns columns = ColumnsOf(record, type, model, pass == 1);
        const int written = static_cast<int>(columns.written.size());
        const int serviceColumns = pass == 0 && services ? kServiceColumns : 0;
        const int lastColumn = written + serviceColumns;

        // Titles. The level title (and the tap level's) gets its unit once the first row decides it.
        int levelTitle = 0;
        int tapTitle = 0;
        std::vector<CString> titles(written + 1);
        for (int i = 0; i < written; ++i) {
            CString title = ColumnTitle(record, columns.written[i]);
            const bool level = Contains(title, "Level") || Contains(title, "Power");
            if (type == 40 && Contains(title, "Tapp") && level) {
                title += " ";
                tapTitle = i + 1;
            } else if (level) {
                title += " ";
                levelTitle = i + 1;
            } else if (ContainsAny(title, kDecibelTitleWords)) {
                title += " \n[dB]";
            }
            titles[i + 1] = title;
            PutTitle(sheet, row, i + 1, title);
        }
        for (int j = 0; j < serviceColumns; ++j) sheet.SetText(row, written + 1 + j, kServiceTitles[j]);
        const int formatted = std::max(1, columns.total + serviceColumns);
        sheet.SetBold(row, 1, row, formatted);
        sheet.CentreHorizontally(row, 1, row, formatted);
        sheet.CentreVertically(row, 1, row, formatted);
        ++row;
        if (!quiet) UpdateWindow();

        for (int r = 0; r < count; ++r) {
            // Column 1 names the entry's kind.
            if (cableModem) {
                const bool docsis = Trimmed(CellText(record, r, 1)) == CString::FromId(kIdsDocsis);
                if (pass == 0 && docsis) ++docsisRows;
                if (pass == 1 && !docsis) continue;
            }
            const CString kind = serviceColumns > 0 ? Trimmed(CellText(record, r, 1)) : CString();
            const bool serviceRow = kind == "COFDM" || kind == "COFDM T2";
            ServiceRows rows;
            if (serviceRow) rows = ServicesOf(record, r);
            const int repeat = serviceRow ? static_cast<int>(rows.services.size()) : 1;

            for (int i = 0; i < written; ++i) {
                const CString raw = CellText(record, r, columns.written[i]);
                if (r == 0 && pass == 0 && !unitDecided) {
                    int unit = -1;
                    if (!ExportUnitChosen(unit)) unit = CellLevelUnit(raw);
                    if (IsLevelUnit(unit)) {
                        unitDecided = true;
                        const CString suffix = CString("\n[") + kLevelUnits[unit].name + "]";
                        if (levelTitle) PutTitle(sheet, headerRow, levelTitle, titles[levelTitle] + suffix);
                        if (tapTitle) PutTitle(sheet, headerRow, tapTitle, titles[tapTitle] + suffix);
                    }
                }
                const CString value = WorkbookCell(raw);
                for (int k = 0; k < repeat; ++k) PutText(sheet, row + k, i + 1, value);
            }
            if (serviceRow) {
                for (int k = 0; k < repeat; ++k) {
                    PutText(sheet, row + k, written + 1, rows.network);
                    PutText(sheet, row + k, written + 2, rows.cell);
                    PutText(sheet, row + k, written + 3, rows.services[k].first);
                    PutText(sheet, row + k, written + 4, rows.services[k].second);
                }
            }
            row += repeat;
            sheet.CentreVertically(row - 1, 1, row - 1, std::max(1, lastColumn));
            progress.Step();
            if (!quiet) UpdateWindow();
        }
        lastRow = row - 1;
        if (lastColumn > 0) {
            sheet.CentreHorizontally(headerRow, 1, lastRow, lastColumn);
            sheet.SetThinBorders(headerRow, 1, lastRow, lastColumn);
            sheet.FitColumns(1, lastColumn);
        }
    }

    if (cableModem) {
        int line = lastRow + 3;
        PutTitle(sheet, line, 1, CString::FromId(kIdsUpstreamHeading));
        sheet.SetBold(line, 1, line, 1);
        sheet.CentreVertically(line, 1, line, 1);
        BOOL more = TRUE;
        while (more) {
            CString text;
            more = record->GetCableModemText(text);
            PutText(sheet, ++line, 1, text);
        }
        progress.Step();
    }

    int infoRow = 1;
    BOOL more = TRUE;
    while (more) {
        CString text;
        more = record->GetInfoLine(text);
        PutText(sheet, infoRow, 1, text);
        sheet.SetBold(infoRow, 1, infoRow, 1);
        sheet.CentreVertically(infoRow, 1, infoRow, 1);
        ++infoRow;
    }
    progress.Step();

    const WorkbookError error = book.Save(AfxOsPath(path));
    progress.Close();
    if (error != WorkbookError::None) {
        AfxMessageBox(WorkbookErrorMessage(error), MB_ICONEXCLAMATION);
        return 0;
    }
    if (!renamed.empty())
        AfxMessageBox(CString::FromUtf8("The plan \"" + name.ToUtf8() + "\" is on the sheet \"" + sheet.Name() + "\": " +
                                        renamed + "."),
                      MB_OK | MB_ICONINFORMATION);
    return 1;
}
