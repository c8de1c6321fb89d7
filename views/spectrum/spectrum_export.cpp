// The spectrum view's exports: one row per trace sample (frequency, live level, hold level) as a
// TAB-separated text or as an .xlsx workbook with a line chart. Both files are written beside
// the target and renamed over it once complete, so that a failed export keeps the old file.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <xlsxwriter.h>

#include "channels/broadcast/channel_spettro.h"
#include "plan/app_state.h"
#include "plan/propriety.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/base/text_out.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "views/spectrum/program_view_spettro.h"

namespace {

constexpr UINT IDS_READING_FILES = 21448;  // "Wait while reading instrument files"
constexpr UINT IDS_EXPORT_FAILED = 21729;  // "Error exporting file!"
constexpr UINT IDS_FILE_EXISTS = 21891;    // "The selected file already exist. ..."
constexpr UINT IDS_EXCEL_FAILED = 21892;   // "Error during file export function!"
constexpr UINT IDS_EXPORTING = 21893;      // "Wait while exporting file"

constexpr DWORD kSaveBoxFlags = 0x80C04;
constexpr char kExportFilter[] = "Excel Files (*.xlsx)|*.xlsx|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr DWORD kExcelFilter = 1;
constexpr DWORD kTextFilter = 2;
constexpr char kMissing[] = "---";

// The chart's place and size in points.
constexpr double kChartLeft = 300;
constexpr double kChartTop = 50;
constexpr double kChartWidth = 350;
constexpr double kChartHeight = 250;
// libxlsxwriter places charts in pixels (96 dpi) and scales its 480 x 288 default chart.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr double kDefaultChartWidth = 480;
constexpr double kDefaultChartHeight = 288;

long SerialText(DWORD serial) { return static_cast<int32_t>(serial); }

CString ProprietyName(CSpectrumRecord& record) {
    CPropriety* propriety = record.GetPropriety();
    return propriety ? propriety->GetName() : CString();
}

// Kinds 20, 38 and 39 describe themselves by property record, model and serial number.
CString IdentityLine(CSpectrumRecord& record) {
    CString line;
    line.Format("NAME %s  -  INSTRUMENT MODEL %s  - INSTRUMENT SERIAL N.: %4ld", ProprietyName(record).GetString(),
                record.GetSecondText().GetString(), SerialText(record.GetSerialNumber()));
    return line;
}

// Kind 20 exports a hold column for its ingress spectra; the others when the page shows one.
BOOL ExportsHold(CSpectrumRecord* record, const SpectrumScale& scale) {
    if (auto* kelvo = dynamic_cast<CChannel_Spettro_Kelvo*>(record))
        return kelvo->GetKind() != CChannel_Spettro_Kelvo::kZoom;
    return scale.holdDrawn;
}

// The workbook put over its target once complete; FALSE when that failed.
BOOL CommitWorkbook(CMirrorFile& file) {
    try {
        file.Commit();
        return TRUE;
    } catch (const CFileException&) {
        file.Abort();
        return FALSE;
    }
}

// The workbook being built, with its cell formats.
struct Workbook {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* header = nullptr;
    lxw_format* info = nullptr;
    lxw_format* frequency = nullptr;
    lxw_format* level = nullptr;
    lxw_format* text = nullptr;
    lxw_error error = LXW_NO_ERROR;
    double widths[3] = {};

    lxw_format* TableFormat(const char* numberFormat) {
        lxw_format* format = workbook_add_format(book);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(format, LXW_BORDER_THIN);
        if (numberFormat) format_set_num_format(format, numberFormat);
        return format;
    }
    void Keep(lxw_error result) {
        if (error == LXW_NO_ERROR) error = result;
    }
    // A table cell: a number where the text is one, else the text; the column grows to the
    // longest text, as the spreadsheet's fitting does.
    void Cell(int row, int column, const CString& value, lxw_format* numberFormat) {
        const std::string textValue = value.GetString();
        widths[column] = std::max(widths[column], static_cast<double>(textValue.size()) + 1);
        const char* begin = textValue.c_str() + textValue.find_first_not_of(' ');
        double number = 0;
        const auto parsed = std::from_chars(begin, textValue.c_str() + textValue.size(), number);
        if (numberFormat && parsed.ec == std::errc() && parsed.ptr == textValue.c_str() + textValue.size())
            Keep(worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), number,
                                        numberFormat));
        else
            Keep(worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        textValue.c_str(), numberFormat ? text : header));
    }
};

}  // namespace

// ---- Rows ---------------------------------------------------------------------------------------

CString CProgramViewSpettro::FormatRow(int i, int field) {
    CSpectrumRecord* record = GetRecord();
    const SpectrumScale scale = GetScale();
    const CString frequency = FormatFixed(scale.Frequency(i), 5, 3);
    const CString live = FormatFixed(scale.Level(scale.Sample(scale.live, i + 1)), 3, 1);
    const CString hold =
        ExportsHold(record, scale) ? FormatFixed(scale.Level(scale.Sample(scale.hold, i + 1)), 3, 1) : CString(kMissing);
    switch (field) {
        case 0:
            if (exportFile) WriteCrLfText(*exportFile, frequency + "\t" + live + "\t" + hold + "\n");
            return CString();
        case 1: return frequency;
        case 2: return live;
        case 3: return hold;
        default: return CString();
    }
}

CString CProgramViewSpettro::FormatSpettroRow(int i, int field) { return FormatRow(i, field); }
CString CProgramViewSpettro::FormatSpettroKelvoRow(int i, int field) { return FormatRow(i, field); }
CString CProgramViewSpettro::FormatSpettroZV38Row(int i, int field) { return FormatRow(i, field); }
CString CProgramViewSpettro::FormatSpettroZV32YRow(int i, int field) { return FormatRow(i, field); }

void CProgramViewSpettro::WriteTextRow(int i) {
    CSpectrumRecord* record = GetRecord();
    switch (record ? record->GetTypeCode() : 0) {
        case 16: FormatSpettroRow(i, 0); break;
        case 20: FormatSpettroKelvoRow(i, 0); break;
        case 38: FormatSpettroZV38Row(i, 0); break;
        case 39: FormatSpettroZV32YRow(i, 0); break;
        default: break;
    }
}

void CProgramViewSpettro::WriteTextHeader() {
    CSpectrumRecord* record = GetRecord();
    if (!record || !exportFile) return;
    CString text;
    text.Format("NAME: %s\n", record->GetSpectrumName().GetString());
    if (auto* spettro = dynamic_cast<CChannel_Spettro*>(record)) {
        CString line;
        line.Format("%s  -  %s  -  SERIAL N.: %4ld\n", record->GetModelText().GetString(),
                    record->GetSecondText().GetString(), SerialText(record->GetSerialNumber()));
        text += line;
        if (spettro->IsInstallerInfoDefault()) {
            text += "INSTALLER: NO INFORMATION\n";
        } else {
            text += "INSTALLER: ";
            CStringArray lines;
            record->GetInstallerLines(lines);
            for (INT_PTR k = 0; k < lines.GetSize(); ++k)
                if (!lines[k].IsEmpty()) text += "\t" + lines[k] + "\n";
        }
    } else {
        text += IdentityLine(*record) + "\n";
    }
    text += "CUSTOMER: " + record->GetCustomer() + "\n";
    text += "NOTES: " + record->GetNotes() + "\n";
    text += "\n";
    // Kind 20's levels are in the unit chosen on its form, and so are its titles.
    const char* unit = LevelUnitName(record->GetTypeCode() == 20 ? levelUnit : 0);
    CString titles;
    titles.Format("Frequency [MHz]:\tLive Value [%s]\tHold Value [%s]\n", unit, unit);
    WriteCrLfText(*exportFile, text + titles);
}

// ---- Export -------------------------------------------------------------------------------------

BOOL CProgramViewSpettro::ChooseExportFile(DWORD& filter) {
    for (;;) {
        CFileDialog box(FALSE, nullptr, exportPath, kSaveBoxFlags, kExportFilter, this);
        if (box.DoModal() != IDOK) return FALSE;
        CString path = box.GetPathName();
        filter = box.m_ofn.nFilterIndex;
        // Exactly the lower-case extension counts: "scan.XLSX" becomes "scan.XLSX.xlsx".
        if (filter == kExcelFilter && path.Right(5) != ".xlsx") path += ".xlsx";
        if (filter == kTextFilter && path.Right(4) != ".txt") path += ".txt";
        exportPath = path;
        CFile existing;
        if (!existing.Open(path, CFile::modeRead)) return TRUE;
        existing.Close();
        // The old file stays until the new one is complete.
        if (AfxMessageBox(IDS_FILE_EXISTS, MB_YESNO) == IDYES) return TRUE;
    }
}

void CProgramViewSpettro::OnExport() {
    DWORD filter = 0;
    if (!ChooseExportFile(filter)) return;
    if (filter == kExcelFilter) {
        if (!ExportToExcel(exportPath, GetRecord())) AfxMessageBox(IDS_EXCEL_FAILED, MB_OK);
        return;
    }
    if (!ExportText()) AfxMessageBox(IDS_EXPORT_FAILED, MB_OK);
}

BOOL CProgramViewSpettro::ExportText() {
    CMirrorFile file;
    if (!file.Open(exportPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return FALSE;
    UpdateWindow();
    const int rows = GetScale().Samples();
    CProgressDlg progress;
    progress.Show(IDS_READING_FILES);
    progress.SetRange(rows);
    exportFile = &file;
    BOOL written = FALSE;
    try {
        WriteTextHeader();
        for (int i = 0; i < rows; ++i) {
            WriteTextRow(i);
            progress.Step();
            UpdateWindow();
        }
        file.Commit();
        written = TRUE;
    } catch (const CFileException&) {
        file.Abort();
    }
    exportFile = nullptr;
    progress.Close();
    return written;
}

// ---- Workbook -----------------------------------------------------------------------------------

BOOL CProgramViewSpettro::ExportToExcel(CString path, CProgram* program) {
    auto* record = dynamic_cast<CSpectrumRecord*>(program);
    const SpectrumKind* kind = record ? SpectrumKindOf(record->GetTypeCode()) : nullptr;
    if (!kind) return FALSE;
    const BOOL kelvo = kind->typeCode == 20;
    const int rows = kind->samples;
    const int h = kelvo ? 5 : record->GetInfoLineCount() + 2;  // header row, from 1
    const char* unit = LevelUnitName(kelvo ? levelUnit : 0);

    CProgressDlg progress;
    progress.Show(IDS_EXPORTING);
    progress.SetRange(rows + 3);
    progress.Step();

    // The library writes the workbook into the file layer's safe save: a new file beside the
    // target, which takes the target's place only when the workbook is complete.
    CMirrorFile file;
    const BOOL opened = file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    const std::string temporary = opened ? file.GetOsWorkPath() : std::string();
    Workbook w;
    w.book = temporary.empty() ? nullptr : workbook_new(temporary.c_str());
    w.sheet = w.book ? workbook_add_worksheet(w.book, nullptr) : nullptr;
    if (!w.sheet) {
        if (w.book) workbook_close(w.book);
        file.Abort();
        progress.Close();
        // A file that cannot be made beside the target is the target that cannot be written.
        AfxMessageBox(lxw_strerror(temporary.empty() ? LXW_ERROR_CREATING_XLSX_FILE : LXW_ERROR_MEMORY_MALLOC_FAILED),
                      MB_OK);
        return FALSE;
    }
    w.header = w.TableFormat(nullptr);
    format_set_bold(w.header);
    w.text = w.TableFormat(nullptr);
    w.frequency = w.TableFormat("0.000");
    w.level = w.TableFormat("0.0");
    w.info = workbook_add_format(w.book);
    format_set_bold(w.info);
    format_set_align(w.info, LXW_ALIGN_VERTICAL_CENTER);

    // Rows and columns count from 0 here: row r of the sheet is r - 1.
    const int top = h - 1;
    CString title;
    w.Cell(top, 0, "Frequency [MHz]", nullptr);
    title.Format("Live Value [%s]", unit);
    w.Cell(top, 1, title, nullptr);
    title.Format("Hold Value [%s]", unit);
    w.Cell(top, 2, title, nullptr);
    BOOL hold = FALSE;
    for (int i = 0; i < rows; ++i) {
        const CString hold3 = FormatRow(i, 3);
        if (i == 0) hold = hold3 != kMissing;
        w.Cell(top + 1 + i, 0, FormatRow(i, 1), w.frequency);
        w.Cell(top + 1 + i, 1, FormatRow(i, 2), w.level);
        w.Cell(top + 1 + i, 2, hold3, w.level);
        progress.Step();
        UpdateWindow();
    }
    for (int column = 0; column < 3; ++column)
        w.Keep(worksheet_set_column(w.sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                                    w.widths[column], nullptr));

    // The info lines above the table (the last, empty one included).
    if (kelvo) {
        const CString lines[] = {IdentityLine(*record), "CUSTOMER: " + record->GetCustomer(),
                                 "NOTES: " + record->GetNotes()};
        for (int r = 0; r < 3; ++r)
            w.Keep(worksheet_write_string(w.sheet, static_cast<lxw_row_t>(r), 0, lines[r].GetString(), w.info));
    } else {
        int more = 0;
        int r = 0;
        do {
            CString line;
            more = record->GetInfoLine(line);
            w.Keep(worksheet_write_string(w.sheet, static_cast<lxw_row_t>(r++), 0, line.GetString(), w.info));
        } while (more);
    }
    progress.Step();

    // The line chart: categories from column A, a series per level column with its title.
    lxw_chart* chart = workbook_add_chart(w.book, LXW_CHART_LINE);
    if (chart) {
        const char* sheetName = "Sheet1";
        const lxw_row_t first = static_cast<lxw_row_t>(top + 1);
        const lxw_row_t last = static_cast<lxw_row_t>(top + rows);
        for (lxw_col_t column = 1; column <= (hold ? 2 : 1); ++column) {
            lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
            chart_series_set_categories(series, sheetName, first, 0, last, 0);
            chart_series_set_values(series, sheetName, first, column, last, column);
            chart_series_set_name_range(series, sheetName, static_cast<lxw_row_t>(top), column);
        }
        chart_title_set_name(chart, "Spectrum Chart");
        chart_axis_set_name(chart->x_axis, "Frequency [MHz]");
        CString valueTitle;
        valueTitle.Format("Level [%s]", unit);
        chart_axis_set_name(chart->y_axis, valueTitle.GetString());
        lxw_chart_options options = {};
        options.x_offset = static_cast<int32_t>(kChartLeft * kPixelsPerPoint + 0.5);
        options.y_offset = static_cast<int32_t>(kChartTop * kPixelsPerPoint + 0.5);
        options.x_scale = kChartWidth * kPixelsPerPoint / kDefaultChartWidth;
        options.y_scale = kChartHeight * kPixelsPerPoint / kDefaultChartHeight;
        w.Keep(worksheet_insert_chart_opt(w.sheet, 0, 0, chart, &options));
    } else {
        w.Keep(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    progress.Step();

    const lxw_error closed = workbook_close(w.book);
    w.Keep(closed);
    BOOL saved = FALSE;
    if (w.error == LXW_NO_ERROR) {
        saved = CommitWorkbook(file);
        if (!saved) AfxMessageBox(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE), MB_OK);
    } else {
        AfxMessageBox(lxw_strerror(w.error), MB_OK);
    }
    file.Abort();
    progress.Close();
    return saved;
}
