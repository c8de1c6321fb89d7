// The channel-plan view's Export command and its TAB-separated text export.
#include "views/plans/program_export.h"

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/base/text_out.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "views/plans/export_rules.h"
#include "views/plans/program_view.h"

namespace {

constexpr UINT kIdsReadingFiles = 21448;   // "Wait while reading instrument files"
constexpr UINT kIdsFileExists = 21891;     // "The selected file already exist. ..."
constexpr UINT kIdsExportFailed = 21892;   // "Error during file export function!"
constexpr UINT kIdsDocsis = 22055;         // "DOCSIS"
constexpr UINT kIdsDocsisHeading = 22095;  // "DOCSIS 3.0 RF MUX Measurements"
constexpr UINT kIdsUpstreamHeading = 22096;

constexpr char kExportFilter[] = "Excel Files (*.xlsx)|*.xlsx|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
// Filter indexes count from 1, in the order of the pairs in kExportFilter; reordering that string
// means changing these too.
constexpr DWORD kExcelFilter = 1;
constexpr DWORD kTextFilter = 2;

const int kCableModemModels[] = {39, 46, 48};
constexpr BYTE kCableModemTableType = 34;

// Built on first use, so a registration made during another file's static initialization still
// finds it ready.
FileManagerUnitCombo& UnitCombo() {
    static FileManagerUnitCombo combo;
    return combo;
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

namespace export_rules {

namespace {

// Cells of row 0 that say the table's levels are in dBuV.
const char* const kMicrovoltCellWords[] = {"dBuV",           "SIGNAL TOO LOW", "SIGNAL_TOO_LOW",
                                           "SIGNAL TOO HIGH", "SIGNAL_TOO_HIGH", "POWER TOO LOW",
                                           "POWER_TOO_LOW",  "POWER TOO HIGH", "POWER_TOO_HIGH"};

}  // namespace

// Answers an index into kLevelUnits, or -1 when the cell names no unit. dBmV must be tested before
// dBm, because "dBmV" contains "dBm".
int CellLevelUnit(const CString& cell) {
    if (ContainsAny(cell, kMicrovoltCellWords)) return 0;
    if (Contains(cell, "dBmV")) return 1;
    if (Contains(cell, "dBm")) return 2;
    return -1;
}

// Reads the number at the start and ignores what follows: "45.0 " gives 45, while "<20 " and an
// empty text give FALSE.
bool ParseNumber(const CString& text, double& value) {
    // A fixed C locale, made once and kept. With the desktop's locale, a decimal comma would make
    // "45.5" stop at 45.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const char* start = text.GetString();
    char* end = nullptr;
    value = strtod_l(start, &end, cLocale);
    return end != start;
}

CString FormatLevel(double value) { return FormatFixed(value, 3, 1); }

namespace {

// The run of spaces at position becomes a single space; answers the position after it.
int CollapseSpaces(CString& text, int position) {
    int end = position;
    while (end < text.GetLength() && text[end] == ' ') ++end;
    // A run of one space, or none, is left as it is.
    if (end - position > 1) text = text.Left(position + 1) + text.Mid(end);
    return position + 1;
}

}  // namespace

CString ColumnTitle(CProgram* record, int column) {
    CString title;
    record->GetColumnHeader(column, title);
    // Trimmed first, so that leading spaces do not count as the first run.
    title.Trim();
    // Only the first two runs of spaces shrink: the first, and the one after the next word.
    const int first = title.Find("  ");
    if (first >= 0) {
        // "A  B  C  D" becomes "A B  C  D" here. The scan then passes B and the second run
        // shrinks, giving "A B C  D" with the last double space kept. A single space after B would
        // use up the second turn unchanged.
        int position = CollapseSpaces(title, first);
        while (position < title.GetLength() && title[position] != ' ') ++position;
        if (position < title.GetLength()) CollapseSpaces(title, position);
    }
    return title;
}

}  // namespace export_rules

using namespace export_rules;

// Hands back the previous combo so that a caller can restore it. Registering nullptr removes the
// combo, and ChosenLevelUnit then skips it.
FileManagerUnitCombo RegisterFileManagerUnitCombo(FileManagerUnitCombo combo) {
    FileManagerUnitCombo previous = std::move(UnitCombo());
    UnitCombo() = std::move(combo);
    return previous;
}

// ---- Export command -------------------------------------------------------------------------

void CProgramView::OnExport() {
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (!doc || !record) return;
    CFileDialog dialog(FALSE, nullptr, m_strExportPath,
                       OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_EXPLORER, kExportFilter,
                       this);
    DWORD filter = 0;
    // Cancel ends the command, No to overwriting shows the same dialog again, and a new name or
    // Yes goes on to the export.
    for (;;) {
        if (dialog.DoModal() != IDOK) return;
        CString path = dialog.GetPathName();
        filter = dialog.m_ofn.nFilterIndex;
        // Exactly the lower-case extension counts: "plan.XLSX" becomes "plan.XLSX.xlsx".
        if (filter == kExcelFilter && path.Right(5) != ".xlsx") path += ".xlsx";
        else if (filter == kTextFilter && path.Right(4) != ".txt") path += ".txt";
        // Stored before the overwrite question, so even a name answered with No is what the next
        // Export command proposes.
        m_strExportPath = path;
        CFile existing;
        if (!existing.Open(path, CFile::modeRead)) break;
        existing.Close();
        // The old file is replaced only once the new one is complete.
        if (AfxMessageBox(kIdsFileExists, MB_YESNO) == IDYES) break;
    }
    // The filter alone picks the format: "plan.xlsx" chosen under All Files keeps its name and is
    // written as text.
    if (filter == kExcelFilter) {
        // The workbook export gets the model through the record, whereas ExportToText takes it as
        // an argument.
        record->m_nModelCode = doc->m_nModelCode;
        if (ExportToExcel(m_strExportPath, record, 0) == 0) AfxMessageBox(kIdsExportFailed);
        return;
    }
    // While this is set, ExportToText invalidates the view after each row.
    m_bRepaintWhileExporting = TRUE;
    CString failure;
    const int written = ExportToText(m_strExportPath, record, doc->m_nModelCode, &failure);
    m_bRepaintWhileExporting = FALSE;
    if (!written)
        AfxMessageBox(CString::FromId(kIdsExportFailed) + (failure.IsEmpty() ? "" : "\n" + failure), MB_ICONEXCLAMATION);
}

// Enabled even without a document or record; OnExport checks for those itself and returns.
void CProgramView::OnUpdateExport(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

// ---- Text export ----------------------------------------------------------------------------

BOOL CProgramView::HasBarWindow() const { return m_pPropertiesBar && m_pPropertiesBar->GetSafeHwnd(); }

// Judges by the type and model that ExportToText stored, so it is valid only after they are set.
BOOL CProgramView::IsCableModemExport(CProgram*) const {
    return m_byExportType == kCableModemTableType &&
           std::find(std::begin(kCableModemModels), std::end(kCableModemModels), m_nExportModel) !=
               std::end(kCableModemModels);
}

// The trimmed cell must equal the word exactly: " DOCSIS " counts, "DOCSIS 3" does not.
BOOL CProgramView::IsDocsisRow(CProgram* record, int row) const {
    CString text;
    record->GetCellText(static_cast<WORD>(row), 1, text);
    text.Trim();
    return text == CString::FromId(kIdsDocsis);
}

// Works only while ExportToText runs, since m_pExportFile points to that method's local file.
void CProgramView::ExportWrite(const CString& text) {
    // The file is text: every line end goes out as CR LF.
    WriteCrLfText(*m_pExportFile, text);
}

// Titles, cells and the search for a unit in row 0 share this one list, which keeps titles above
// their cells. It reads the stored type and model, so those must be set first.
std::vector<int> CProgramView::ExportColumns(CProgram* record) const {
    int count = record->GetColumnCount();
    if (m_byExportType == 11) count -= 2;  // the last two columns of that type are never exported
    std::vector<int> columns;
    for (int c = 0; c < count; ++c)
        if (!IsOmittedColumn(m_byExportType, m_nExportModel, c)) columns.push_back(c);
    return columns;
}

// The properties bar comes before the file manager's combo. On FALSE unit is left untouched, which
// ExportTitle relies on to keep its starting value.
BOOL CProgramView::ChosenLevelUnit(int& unit) const {
    if (HasBarWindow() && HasConvertibleLevels(m_byExportType, m_nExportModel)) {
        unit = BarSelection(IDC_BAR_UNIT);
        return TRUE;
    }
    if (UnitCombo() && IsOneOf(m_byExportType, {33, 40, 28})) {
        int selection = -1;
        if (UnitCombo()(selection)) {
            unit = selection;
            return TRUE;
        }
    }
    return FALSE;
}

// The unit in a level title comes from the user's choice, else from row 0, else from what
// m_nLevelUnit already held.
CString CProgramView::ExportTitle(CProgram* record, int column) {
    CString title = ColumnTitle(record, column);
    if (Contains(title, "Level") || Contains(title, "Power")) {
        int unit = m_nLevelUnit;
        if (!ChosenLevelUnit(unit) && record->GetCount() > 0) {
            for (int c : ExportColumns(record)) {
                CString cell;
                record->GetCellText(0, c, cell);
                const int named = CellLevelUnit(cell);
                // The first exported cell that names a unit decides, whichever column it is in:
                // "SIGNAL_TOO_LOW" followed by "-3.0 dBmV" gives "[dBuV]".
                if (named < 0) continue;
                unit = named;
                break;
            }
        }
        m_nLevelUnit = unit;
        // The unit may be none of the known ones, so it is checked before it indexes kLevelUnits;
        // the title then gets no suffix.
        if (IsLevelUnit(unit)) title.AppendFormat(" [%s]", kLevelUnits[unit].name);
    } else if (ContainsAny(title, kDecibelTitleWords)) {
        title += " [dB]";
    }
    return title;
}

// Strips the unit, which the title carries instead, and converts levels when a unit was chosen.
// For type 33 with unit 2, "45.0 dBuV" becomes "-62.0", as the offset is 107.
CString CProgramView::ExportCell(const CString& raw) {
    CString text = raw;
    if (m_byExportType == 23) {
        if (text == "PAL" || text == "NTSC") text = "FM";
        else if (text == "SECAM") text = "AM";
    }
    const int p = text.Find("dB");
    if (p < 0) return text;
    int u = text.Find("dBuV");
    if (u < 0) u = text.Find("dBmV");
    if (u < 0) u = text.Find("dBm");
    // A plain ratio has no level unit to convert: "12.5 dB" becomes "12.5 ", with its space kept.
    if (u < 0) return text.Left(p);
    int unit = 0;
    if (ChosenLevelUnit(unit)) {
        m_nLevelUnit = unit;
        // Levels are held in dBuV, so unit 0 needs no arithmetic and the number stays as the
        // record wrote it.
        if (unit != 1 && unit != 2) return text.Left(u);
        double value = 0;
        // A number part that holds no number ("<20 ") keeps the cell as the record wrote it.
        if (!ParseNumber(text.Left(u), value)) return text;
        return FormatLevel(value - kLevelUnits[unit].offset);
    }
    // With no unit chosen the number is not converted. The unit found is remembered and serves
    // later titles when nothing else decides.
    m_nLevelUnit = Contains(text, "dBuV") ? 0 : Contains(text, "dBmV") ? 1 : 2;
    return text.Left(u);
}

void CProgramView::WriteExportTitles(CProgram* record) {
    // The record's preamble runs straight into the title line, so it must bring its own final line
    // end.
    CString text = record->GetExportText();
    for (int c : ExportColumns(record)) text += ExportTitle(record, c) + "\t";
    ExportWrite(text + "\n");
}

void CProgramView::WriteExportRow(CProgram* record, int row) {
    CString line;
    for (int c : ExportColumns(record)) {
        CString cell;
        record->GetCellText(static_cast<WORD>(row), c, cell);
        line += ExportCell(cell) + "\t";
    }
    ExportWrite(line + "\n");
}

namespace {

// The second table's columns: all but 5 and 9 of fourteen, all but 8 of thirteen or fewer.
bool IsDocsisColumn(int count, int column) {
    if (count == 14) return column != 5 && column != 9;
    // A count above fourteen passes both tests and keeps every column.
    if (count <= 13) return column != 8;
    return true;
}

}  // namespace

// Answers how many DOCSIS rows there are, which tells ExportToText when to stop looking; with
// none, no heading is written. These titles are raw: inner spaces stay and no unit is added.
int CProgramView::WriteDocsisTitles(CProgram* record) {
    int rows = 0;
    for (int row = 0; row < record->GetCount(); ++row)
        if (IsDocsisRow(record, row)) ++rows;
    if (rows == 0) return 0;
    CString text;
    text.Format("\n\n%s\n\n", CString::FromId(kIdsDocsisHeading).GetString());
    const int count = record->GetColumnCount();
    for (int c = 0; c < count; ++c) {
        if (!IsDocsisColumn(count, c)) continue;
        CString title;
        record->GetColumnHeader(c, title);
        text += title + "\t";
    }
    ExportWrite(text + "\n");
    return rows;
}

// Cells go out as the record gives them, units included, without ExportCell.
void CProgramView::WriteDocsisRow(CProgram* record, int row) {
    CString line;
    const int count = record->GetColumnCount();
    for (int c = 0; c < count; ++c) {
        if (!IsDocsisColumn(count, c)) continue;
        CString cell;
        record->GetCellText(static_cast<WORD>(row), c, cell);
        line += cell + "\t";
    }
    ExportWrite(line + "\n");
}

void CProgramView::WriteUpstreamSection(CProgram* record) {
    CString text;
    text.Format("\n\n%s\n\n", CString::FromId(kIdsUpstreamHeading).GetString());
    ExportWrite(text);
    BOOL more = TRUE;
    while (more) {
        CString line;
        // The answer says whether another line follows this one, so the line is written even on
        // FALSE and the section has at least one line.
        more = record->GetCableModemText(line);
        ExportWrite(line + "\n");
    }
}

// Writes the titles, then every row, then for cable meters the DOCSIS and upstream sections.
// Answers 1, or 0 with the reason in failure when the caller passed one; it shows no message
// itself.
int CProgramView::ExportToText(CString path, CProgram* record, int modelCode, CString* failure) {
    if (!record) return 0;
    CMirrorFile file;
    CFileException refused;
    // Failing here returns before any member is set or the progress window opens, so there is
    // nothing to undo.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
        if (failure) *failure = refused.GetErrorMessage();
        return 0;
    }
    // These three must be set before the first write, because the column, title and cell rules
    // read them instead of taking arguments.
    m_pExportFile = &file;
    m_nExportModel = modelCode;
    m_byExportType = record->GetTypeCode();
    const int count = record->GetCount();
    const BOOL cableModem = IsCableModemExport(record);
    CProgressDlg progress;
    progress.Show(kIdsReadingFiles);
    // An upper limit for cable meters, since the second pass steps only on DOCSIS rows: four rows
    // with two of them DOCSIS make six steps out of eight.
    progress.SetRange(cableModem ? 2 * count : count);
    int result = 1;
    try {
        WriteExportTitles(record);
        // Comes after the titles, which may already have read cells of row 0, and before the rows,
        // so that repeated exports of a tilt plan show the same channels.
        RecountDrawnRows(record, 0);
        for (int row = 0; row < count; ++row) {
            WriteExportRow(record, row);
            progress.Step();
            if (m_bRepaintWhileExporting) Invalidate();
        }
        if (cableModem) {
            const int docsisRows = WriteDocsisTitles(record);
            // Stops once the counted rows are written rather than testing the rest of the table.
            for (int row = 0, written = 0; row < count && written < docsisRows; ++row) {
                if (!IsDocsisRow(record, row)) continue;
                WriteDocsisRow(record, row);
                progress.Step();
                ++written;
            }
            // Written for cable meters even when the table is empty or has no DOCSIS row.
            WriteUpstreamSection(record);
        }
        // Inside the try, so a CFileException from this last step is handled like one from a
        // failed write.
        file.Commit();
    } catch (const CFileException& e) {
        // The old file stays as it was and no partial file is left.
        file.Abort();
        if (failure) *failure = e.GetErrorMessage();
        result = 0;
    }
    progress.Close();
    // The file is local and about to go, so the member must not keep its address. Both success and
    // a caught failure pass through here.
    m_pExportFile = nullptr;
    return result;
}
