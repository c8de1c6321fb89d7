/*
 * Holds a workbook in memory as sheets of sparse cells and writes it out as a spreadsheet file
 * through libxlsxwriter. Rows, columns and sheet numbers count from 1, and setters ignore a cell
 * outside the sheet's limits. A cell's value and format share one map entry but change separately,
 * so their order does not matter; column fitting measures what is there when called, so it belongs
 * after both. Saving walks the sheets into a library workbook on a temporary path, and the target
 * is replaced only once that workbook has closed without error.
 */
#include "exchange/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "platform/base/file.h"

// Returns string literals, so the caller frees nothing. The sizes in the TooLarge text are typed
// out here and do not follow a changed limit by themselves. With no default case, a compiler can
// warn about a new error left out; the final return covers a value outside the enum.
const char* WorkbookErrorMessage(WorkbookError error)
{
    switch (error) {
    case WorkbookError::None:
        return "";
    case WorkbookError::CannotRead:
        return "The workbook file cannot be opened or read.";
    case WorkbookError::NotAFile:
        return "This is not a file (a folder, a pipe or a device), so it cannot be read as a workbook.";
    case WorkbookError::CannotWrite:
        return "The workbook file cannot be written.";
    case WorkbookError::Damaged:
        return "The file is not a workbook or the workbook is damaged.";
    case WorkbookError::TooLarge:
        return "The workbook is too large: a sheet may hold at most 16 MiB of data, the whole workbook 48 MiB "
               "(unpacked) and its file 64 MiB.";
    case WorkbookError::BadSheetName:
        return "A sheet cannot take that name: it is empty, too long, holds one of []:*?/\\ or "
               "belongs to another sheet.";
    }
    return "";
}

std::string WorkbookCell::AsText() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text;
    case Kind::Number:
        break;
    }
    // Infinity and NaN give empty text, so such a cell also adds nothing to a column's fitted
    // width.
    if (!std::isfinite(number)) {
        return {};
    }
    // The shortest form that reads back as the same number, as a spreadsheet shows it:
    // "474250", "474.25", "1e+20".
    char buffer[40];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

bool CWorkbookSheet::Inside(int row, int column)
{
    return row >= 1 && row <= kMaxRow && column >= 1 && column <= kMaxColumn;
}

// Returns a copy, and a missing cell reads as a default one; find is used because operator[] would
// add an entry and so change the used row count.
WorkbookCell CWorkbookSheet::Cell(int row, int column) const
{
    auto it = m_cells.find({row, column});
    return it == m_cells.end() ? WorkbookCell{} : it->second.value;
}

const WorkbookCellFormat& CWorkbookSheet::Format(int row, int column) const
{
    // Shared by the lookups of missing cells, so the returned reference stays valid after the
    // call.
    static const WorkbookCellFormat plain;
    auto it = m_cells.find({row, column});
    return it == m_cells.end() ? plain : it->second.format;
}

void CWorkbookSheet::SetText(int row, int column, const CString& text)
{
    SetUtf8Text(row, column, text.ToUtf8());
}

void CWorkbookSheet::SetUtf8Text(int row, int column, const std::string& text)
{
    if (!Inside(row, column)) {
        return;
    }
    // Takes just the value part of the entry, so a format set earlier survives new text. The
    // number is reset so that nothing of the old kind stays behind.
    WorkbookCell& cell = m_cells[{row, column}].value;
    cell.kind = WorkbookCell::Kind::Text;
    cell.text = text;
    cell.number = 0.0;
}

void CWorkbookSheet::SetNumber(int row, int column, double number)
{
    if (!Inside(row, column)) {
        return;
    }
    WorkbookCell& cell = m_cells[{row, column}].value;
    cell.kind = WorkbookCell::Kind::Number;
    cell.text.clear();
    cell.number = number;
}

int CWorkbookSheet::UsedRowCount() const
{
    if (m_cells.empty()) {
        return 0;
    }
    // The map is ordered by row, then column, so its first and last keys hold the lowest and
    // highest rows. Cells in rows 3 and 7 alone give 7 - 3 + 1 = 5: gaps between them count, empty
    // rows above do not. A cell that has only a format counts too.
    return m_cells.rbegin()->first.first - m_cells.begin()->first.first + 1;
}

// Cuts the range to the sheet and applies the change to each cell left; rows 0 to 2 become 1 to 2,
// and a reversed range does nothing. operator[] creates missing cells, which is how blank cells
// get borders, but a wide range therefore stores an entry for each of its cells.
template <typename Change>
void CWorkbookSheet::ChangeFormats(int firstRow, int firstColumn, int lastRow, int lastColumn, Change change)
{
    firstRow = std::max(firstRow, 1);
    firstColumn = std::max(firstColumn, 1);
    lastRow = std::min(lastRow, kMaxRow);
    lastColumn = std::min(lastColumn, kMaxColumn);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            change(m_cells[{row, column}].format);
        }
    }
}

void CWorkbookSheet::SetBold(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    ChangeFormats(firstRow, firstColumn, lastRow, lastColumn, [](WorkbookCellFormat& f) { f.bold = true; });
}

void CWorkbookSheet::CentreHorizontally(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    ChangeFormats(firstRow, firstColumn, lastRow, lastColumn,
                  [](WorkbookCellFormat& f) { f.centredHorizontally = true; });
}

void CWorkbookSheet::CentreVertically(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    ChangeFormats(firstRow, firstColumn, lastRow, lastColumn,
                  [](WorkbookCellFormat& f) { f.centredVertically = true; });
}

void CWorkbookSheet::SetThinBorders(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    ChangeFormats(firstRow, firstColumn, lastRow, lastColumn, [](WorkbookCellFormat& f) { f.thinBorders = true; });
}

namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
size_t CharacterCount(const std::string& text)
{
    // A continuation byte has the top bits 10. For "é", stored as C3 A9, C3 & C0 is C0 and counts,
    // while A9 & C0 is 80 and does not, giving 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void CWorkbookSheet::FitColumns(int firstColumn, int lastColumn)
{
    firstColumn = std::max(firstColumn, 1);
    lastColumn = std::min(lastColumn, kMaxColumn);
    // Holds the widest result per column, not the longest text, since bold can outweigh length: 20
    // bold characters need 20 * 1.1 + 2 = 24, 21 plain ones 23. A column without text gets no
    // entry here and keeps the width it had.
    std::map<int, double> longest;
    for (const auto& [where, entry] : m_cells) {
        int column = where.second;
        if (column < firstColumn || column > lastColumn) {
            continue;
        }
        double length = static_cast<double>(CharacterCount(entry.value.AsText()));
        if (length == 0) {
            continue;
        }
        // Bold characters are wider; the margin keeps the text off the cell's edges.
        double width = length * (entry.format.bold ? 1.1 : 1.0) + 2.0;
        longest[column] = std::max(longest[column], width);
    }
    for (const auto& [column, width] : longest) {
        // 255 is the widest column a spreadsheet accepts; 250 bold characters would ask for 277.
        m_widths[column] = std::min(width, 255.0);
    }
}

// Zero means that no width was set; Save then leaves the column at the library's default.
double CWorkbookSheet::ColumnWidth(int column) const
{
    auto it = m_widths.find(column);
    return it == m_widths.end() ? 0.0 : it->second;
}

CWorkbook::CWorkbook()
{
    for (int n = 1; n <= 3; ++n) {
        CWorkbookSheet sheet;
        sheet.m_name = "Sheet" + std::to_string(n);
        m_sheets.push_back(std::move(sheet));
    }
}

// Gives null for a number outside 1 to the sheet count, so callers must check. The pointer leads
// into the container and must not be kept across AddSheet.
CWorkbookSheet* CWorkbook::Sheet(int number)
{
    return number >= 1 && number <= SheetCount() ? &m_sheets[static_cast<size_t>(number - 1)] : nullptr;
}

const CWorkbookSheet* CWorkbook::Sheet(int number) const
{
    return number >= 1 && number <= SheetCount() ? &m_sheets[static_cast<size_t>(number - 1)] : nullptr;
}

namespace {

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char may hold in UTF-8 text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// The new sheet goes behind sheet number "after"; 0 puts it first, and a value past the end puts
// it last. Inserting moves later sheets up by one number and can invalidate pointers and
// references obtained earlier.
CWorkbookSheet& CWorkbook::AddSheet(int after)
{
    after = std::clamp(after, 0, SheetCount());
    int n = SheetCount() + 1;
    auto used = [this](const std::string& name) {
        return std::any_of(m_sheets.begin(), m_sheets.end(),
                           [&](const CWorkbookSheet& s) { return Lower(s.m_name) == Lower(name); });
    };
    // The count is just the first guess. With three sheets, one of them renamed "sheet4", "Sheet4"
    // is taken because case is ignored, and the new sheet becomes "Sheet5".
    while (used("Sheet" + std::to_string(n))) {
        ++n;
    }
    CWorkbookSheet sheet;
    sheet.m_name = "Sheet" + std::to_string(n);
    return *m_sheets.insert(m_sheets.begin() + after, std::move(sheet));
}

// Accepts the name as it stands or refuses it, leaving the old name in place. Length is measured
// in characters, not bytes.
WorkbookError CWorkbook::SetSheetName(int number, const CString& programName)
{
    const std::string name = programName.ToUtf8();
    CWorkbookSheet* sheet = Sheet(number);
    if (sheet == nullptr || name.empty() || CharacterCount(name) > kLongestSheetName ||
        name.find_first_of(kNotInSheetNames) != std::string::npos || name.front() == '\'' || name.back() == '\'') {
        return WorkbookError::BadSheetName;
    }
    // The sheet itself is skipped, so it can be given its own name again or have just the case
    // changed.
    for (int other = 1; other <= SheetCount(); ++other) {
        if (other != number && Lower(Sheet(other)->m_name) == Lower(name)) {
            return WorkbookError::BadSheetName;
        }
    }
    sheet->m_name = name;
    return WorkbookError::None;
}

// Tries the exact name first and repairs it only when that is refused: forbidden characters are
// replaced, an empty name is filled, a long one cut, a duplicate numbered. On success "change"
// lists the reasons, or is empty if the name was taken unaltered; on failure it stays empty.
WorkbookError CWorkbook::NameSheetAfter(int number, const CString& name, std::string& change)
{
    change.clear();
    if (SetSheetName(number, name) == WorkbookError::None) {
        return WorkbookError::None;
    }
    // The program's text holds one character a byte.
    std::string text = name.str();
    std::string replaced;  // each character replaced, once, in the order met
    for (char& c : text) {
        if (kNotInSheetNames.find(c) != std::string_view::npos) {
            if (replaced.find(c) == std::string::npos) {
                replaced += c;
            }
            c = kSheetNameStandIn;
        }
    }
    bool apostrophe = false;
    const auto noApostropheAtEnds = [&apostrophe](std::string& candidate) {
        // For empty text size() - 1 wraps round, so the empty test must come before the index.
        // With a single character both ends are the same place, and the second pass finds it
        // already replaced.
        for (const size_t end : {size_t{0}, candidate.size() - 1}) {
            if (!candidate.empty() && candidate[end] == '\'') {
                candidate[end] = kSheetNameStandIn;
                apostrophe = true;
            }
        }
    };
    noApostropheAtEnds(text);
    // Remembered before the text is filled in, because the reason is put together only after
    // naming has succeeded.
    const bool empty = text.empty();
    if (empty) {
        text = "Plan";
    }
    const bool cut = text.size() > kLongestSheetName;
    WorkbookError named = WorkbookError::BadSheetName;
    int twin = 1;
    // At most SheetCount() - 1 names belong to other sheets, so this many tries is enough to get
    // past duplicates. A sheet number that does not exist fails each try and ends in the error
    // below.
    for (; named != WorkbookError::None && twin <= SheetCount() + 1; ++twin) {
        const std::string suffix = twin == 1 ? std::string() : " (" + std::to_string(twin) + ")";
        // Room for the suffix is taken from the text, so " (2)" costs four characters and the
        // whole stays within the limit. The cut can leave an apostrophe at the new end, hence the
        // second check.
        std::string candidate = text.substr(0, kLongestSheetName - suffix.size());
        noApostropheAtEnds(candidate);
        named = SetSheetName(number, CString(candidate + suffix));
    }
    if (named != WorkbookError::None) {
        return named;
    }
    std::vector<std::string> reasons;
    if (empty) {
        reasons.push_back("a sheet needs a name");
    }
    if (!replaced.empty()) {
        std::string listed;
        for (size_t i = 0; i < replaced.size(); ++i) {
            // Joins the characters as a phrase: "/" and "?" give "/" or "?", while three give "/",
            // ":" or "?", each in quotes.
            listed += (i == 0 ? "" : i + 1 == replaced.size() ? " or " : ", ") + std::string("\"") + replaced[i] + "\"";
        }
        reasons.push_back("a sheet name cannot hold " + listed + ", each is \"" + kSheetNameStandIn + "\"");
    }
    if (apostrophe) {
        reasons.push_back(std::string("a sheet name cannot begin or end with \"'\", it is \"") + kSheetNameStandIn + "\"");
    }
    if (cut) {
        reasons.push_back("a sheet name holds at most " + std::to_string(kLongestSheetName) + " characters");
    }
    // The loop adds one to twin even after the try that succeeds, so 2 means the name fitted
    // without a suffix and 3 means " (2)" was used.
    if (twin > 2) {
        reasons.push_back("another sheet bears the name");
    }
    for (size_t i = 0; i < reasons.size(); ++i) {
        change += (i == 0 ? "" : "; ") + reasons[i];
    }
    return WorkbookError::None;
}

namespace {

// Covers leaving Save early, for example by an exception; closing also frees the workbook. The
// normal path releases the pointer first and closes by hand to get the result.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

}  // namespace

// Opens the safe file, fills a library workbook at its work path, closes it, then commits. osError
// may be null and is written only on failure, with 0 where a cell or sheet name was refused rather
// than the system failing.
WorkbookError CWorkbook::Save(const std::string& path, int* osError) const
{
    const auto failed = [osError](WorkbookError error, int err) {
        if (osError) {
            *osError = err;
        }
        return error;
    };
    // Through the file layer's safe save: the workbook is made beside the file it replaces (the
    // file a link names, the link staying a link), and a pipe or a device is refused unopened.
    CMirrorFile file;
    CFileException refused;
    if (!file.Open(AfxPathFromOs(path), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
        return failed(WorkbookError::CannotWrite, refused.m_lOsError);
    }
    const std::string temporary = file.GetOsWorkPath();

    lxw_workbook_options options{};
    // Cell data stays in memory until the close, so writing errors can first appear there and its
    // result has to be checked.
    options.constant_memory = LXW_FALSE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(temporary.c_str(), &options));
    if (!book) {
        // Read before Abort, whose own system calls could overwrite errno.
        const int err = errno;
        file.Abort();
        return failed(WorkbookError::CannotWrite, err);
    }
    // One library format per combination in use, so a thousand bold cells share a single one. The
    // workbook owns the formats; the map must not free them.
    std::map<std::tuple<bool, bool, bool, bool>, lxw_format*> formats;
    auto formatFor = [&](const WorkbookCellFormat& f) -> lxw_format* {
        if (f == WorkbookCellFormat{}) {
            return nullptr;
        }
        // The key has to name each field that is applied below. A field added to the format but
        // left out here would make differing cells share whichever format was made first.
        auto key = std::make_tuple(f.bold, f.centredHorizontally, f.centredVertically, f.thinBorders);
        auto it = formats.find(key);
        if (it != formats.end()) {
            return it->second;
        }
        lxw_format* format = workbook_add_format(book.get());
        if (f.bold) {
            format_set_bold(format);
        }
        if (f.centredHorizontally) {
            format_set_align(format, LXW_ALIGN_CENTER);
        }
        if (f.centredVertically) {
            // The library keeps horizontal and vertical alignment apart, so this call does not
            // undo the one above.
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        }
        if (f.thinBorders) {
            format_set_border(format, LXW_BORDER_THIN);
        }
        formats[key] = format;
        return format;
    };
    bool written = true;
    bool named = true;
    for (const CWorkbookSheet& sheet : m_sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(book.get(), sheet.m_name.c_str());
        if (worksheet == nullptr) {
            named = false;
            break;
        }
        for (const auto& [column, width] : sheet.m_widths) {
            // The library counts rows and columns from 0, so column 1 here is 0 there. First and
            // last are the same because widths are kept per column.
            worksheet_set_column(worksheet, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                                 nullptr);
        }
        for (const auto& [where, entry] : sheet.m_cells) {
            auto row = static_cast<lxw_row_t>(where.first - 1);
            auto column = static_cast<lxw_col_t>(where.second - 1);
            lxw_format* format = formatFor(entry.format);
            lxw_error result = LXW_NO_ERROR;
            switch (entry.value.kind) {
            case WorkbookCell::Kind::Empty:
                // A blank cell is written only to carry its format; without one there is nothing
                // to store.
                result = format ? worksheet_write_blank(worksheet, row, column, format) : LXW_NO_ERROR;
                break;
            case WorkbookCell::Kind::Text:
                result = worksheet_write_string(worksheet, row, column, entry.value.text.c_str(), format);
                break;
            case WorkbookCell::Kind::Number:
                // A sheet has no way to hold these; written as is they would damage the file.
                if (!std::isfinite(entry.value.number)) {
                    // Marks the cell as refused, which makes the whole save fail instead of
                    // silently dropping a value.
                    result = LXW_ERROR_PARAMETER_VALIDATION;
                    break;
                }
                result = worksheet_write_number(worksheet, row, column, entry.value.number, format);
                break;
            }
            if (result != LXW_NO_ERROR) {
                written = false;
            }
        }
    }
    // Cleared so that a value read after the close does not stem from an earlier call.
    errno = 0;
    // Closes even when a cell or name was refused, since this also frees the workbook. release()
    // gives up ownership first; otherwise the closer would close it a second time.
    lxw_error closed = workbook_close(book.release());
    if (!named || !written || closed != LXW_NO_ERROR) {
        // A refused cell or name is the workbook's own limit, not the system's.
        const int err = closed != LXW_NO_ERROR ? errno : 0;
        // Comes after errno was read and after the library has finished with the temporary file.
        file.Abort();
        return failed(named ? WorkbookError::CannotWrite : WorkbookError::BadSheetName, err);
    }
    try {
        // The finished workbook takes the target's place here, so this must follow a successful
        // close. Failure arrives as an exception and is turned into the same error result as the
        // others.
        file.Commit();
    } catch (const CFileException& e) {
        return failed(WorkbookError::CannotWrite, e.m_lOsError);
    }
    return WorkbookError::None;
}
