// Workbooks held in memory: made new or read from a ".xlsx" (or legacy ".xls") file, changed cell
// by cell and saved as ".xlsx". Sheets and rows and columns count from 1. A workbook read from
// a file is never written back unless the caller saves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/child_reader.h"
#include "platform/base/cstring.h"

// The characters no sheet name may hold, what a sheet named after a text holds in their place,
// and the most characters a sheet name holds.
inline constexpr std::string_view kNotInSheetNames = "[]:*?/\\";
inline constexpr char kSheetNameStandIn = '_';
inline constexpr size_t kLongestSheetName = 31;

enum class WorkbookError {
    None,
    CannotRead,   // the file is missing or cannot be opened or read
    NotAFile,     // a folder, a pipe or a device: refused without waiting on it
    CannotWrite,  // the file or its folder cannot be written
    Damaged,      // not a workbook, or one whose contents do not hold together
    TooLarge,     // a workbook, but larger than the reader takes (WorkbookErrorMessage names the limits)
    BadSheetName, // empty, longer than 31 characters, holding []:*?/\ or used by another sheet
};

// What the user is shown for an error.
const char* WorkbookErrorMessage(WorkbookError error);

// A cell's value: nothing, a text (UTF-8, as the workbook holds it) or a number.
struct WorkbookCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    std::string text;
    double number = 0.0;

    // The value as a text: a number in its shortest general form ("474.25", "7"), empty for an
    // empty cell.
    std::string AsText() const;
    bool operator==(const WorkbookCell&) const = default;
};

struct WorkbookCellFormat {
    bool bold = false;
    bool centredHorizontally = false;
    bool centredVertically = false;
    bool thinBorders = false;
    bool operator==(const WorkbookCellFormat&) const = default;
};

class CWorkbookSheet {
public:
    // Largest row and column a sheet can hold.
    static constexpr int kMaxRow = 1048576;
    static constexpr int kMaxColumn = 16384;

    const std::string& Name() const { return m_name; }

    WorkbookCell Cell(int row, int column) const;
    const WorkbookCellFormat& Format(int row, int column) const;
    // The program's text (Windows-1252), held and written in the workbook's UTF-8: the one place
    // where a text crosses into a workbook. A text cell is a text whatever it looks like, so it
    // keeps every character as given, a leading apostrophe too.
    void SetText(int row, int column, const CString& text);
    void SetText(int row, int column, const char* text) { SetText(row, column, CString(text)); }
    // A text already in UTF-8 (as the user typed it, or as a workbook held it), kept as it is.
    void SetUtf8Text(int row, int column, const std::string& utf8);
    // A std::string does not say its encoding: one of the two above says it.
    void SetText(int row, int column, const std::string& text) = delete;
    void SetNumber(int row, int column, double number);

    // Rows from the first to the last row holding a value or a format; 0 for an empty sheet.
    int UsedRowCount() const;

    // Formats of the cells of the rectangle (first row, first column) to (last row, last column).
    void SetBold(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void CentreHorizontally(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void CentreVertically(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void SetThinBorders(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Widens the columns first to last to the longest text each holds; an empty column keeps
    // the default width.
    void FitColumns(int firstColumn, int lastColumn);
    // The width set by FitColumns in characters, 0 when none was set.
    double ColumnWidth(int column) const;

    struct Entry {
        WorkbookCell value;
        WorkbookCellFormat format;
    };
    // Cells holding a value or a format, by (row, column).
    const std::map<std::pair<int, int>, Entry>& Entries() const { return m_cells; }

private:
    friend class CWorkbook;
    friend class CXlsxReader;
    template <typename Change>
    void ChangeFormats(int firstRow, int firstColumn, int lastRow, int lastColumn, Change change);
    static bool Inside(int row, int column);

    std::string m_name;
    std::map<std::pair<int, int>, Entry> m_cells;
    std::map<int, double> m_widths;
};

class CWorkbook {
public:
    // A new workbook with three empty sheets "Sheet1" to "Sheet3".
    CWorkbook();

    // Reads a ".xlsx" file, or a legacy ".xls" one (told apart by their contents). For a damaged
    // ".xlsx" `damage` (when given) says what is damaged and where, as the user finds it on the
    // sheet (UTF-8); it is empty when the reader can tell no more than that.
    static WorkbookError Open(const std::string& path, CWorkbook& workbook, std::string* damage = nullptr);
    // Reads a ".xlsx" workbook held in memory.
    static WorkbookError ReadXlsx(const uint8_t* data, size_t size, CWorkbook& workbook,
                                  std::string* damage = nullptr);

    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    // Sheet 1 to SheetCount(); nullptr past them.
    CWorkbookSheet* Sheet(int number);
    const CWorkbookSheet* Sheet(int number) const;
    // Adds an empty sheet after sheet `after` (0: before the first) named "Sheet<n>", n being
    // the new sheet count or the next number not in use; answers it.
    CWorkbookSheet& AddSheet(int after);
    // The program's text (Windows-1252), held in the workbook's UTF-8 as SetText does.
    WorkbookError SetSheetName(int number, const CString& name);
    // Names sheet `number` after `name` (the program's text), or, when no sheet may bear that
    // name, after the nearest one it may: each character of kNotInSheetNames, and an apostrophe
    // at either end, as kSheetNameStandIn; cut to kLongestSheetName characters; " (2)", " (3)" ...
    // behind a name another sheet bears ("Plan" for an empty one). `change` (UTF-8) then says
    // what was changed and why, for the user; it is empty when the sheet bears the name as given.
    WorkbookError NameSheetAfter(int number, const CString& name, std::string& change);

    // Writes the workbook as ".xlsx": into a new file beside `path` first, which then replaces
    // it, so that a failed save leaves the earlier file whole. On a failure the system's reason
    // (an errno value, 0 when the system gave none) goes to `osError` when given.
    WorkbookError Save(const std::string& path, int* osError = nullptr) const;

    // Legacy ".xls" files are read by a library in a child process within these limits (tests
    // and fuzzing shorten them).
    static ChildReaderLimits& LegacyReaderLimits();

private:
    friend class CXlsxReader;
    static WorkbookError ReadXls(const std::string& path, CWorkbook& workbook);
    static bool SheetsFromXlsRecords(const std::string& bytes, std::vector<CWorkbookSheet>& sheets);
    std::vector<CWorkbookSheet> m_sheets;
};
