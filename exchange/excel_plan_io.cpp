#include "exchange/excel_plan_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "channels/broadcast/channel_ter_std.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

namespace {

const struct Registrar {
    Registrar() {
        RegisterWorkbookPlanDatabase([] { return std::make_unique<CExcelPlanIO>(); });
    }
} kRegistrar;

// Rows and columns of the sheets (rows from 1; columns A = 1).
enum : int { kA = 1, kB, kC, kD, kE, kF, kG, kH, kI };
constexpr int kTvFirstRow = 6;
constexpr int kManualFirstRow = 8;
constexpr int kTvRowsAbove = kTvFirstRow - 1;
constexpr int kManualRowsAbove = kManualFirstRow - 1;

struct CodeText {
    const char* text;
    BYTE code;
};
constexpr BYTE kNotRecognised = 255;

// C6 without its leading blanks, the trailing blank included.
constexpr CodeText kSoundCarriers[] = {{"4.500 ", 0}, {"5.500 ", 1}, {"6.000 ", 2}, {"6.500 ", 3}, {"5.742 ", 4}};
constexpr CodeText kSecondAudios[] = {{"4.750", 0}, {"5.740", 1}, {"5.850", 2}, {"6.552", 3}, {"6.750", 4}};
constexpr CodeText kColourStandards[] = {{"NTSC", 0}, {"PAL", 1}, {"SECAM", 2}};
// A channel's sound carrier, into the high nibble of its type code.
constexpr CodeText kChannelCarriers[] = {{"4.500", 0x00}, {"5.500", 0x10}, {"6.000", 0x20}, {"6.500", 0x30}};
constexpr BYTE kChannelWidths[] = {6, 7, 8};
// The sound carrier of an empty cell.
constexpr char kEmptyCarrier[] = "5.500";
constexpr CodeText kParameters[] = {
    {"4.500 MHz  FM", 0}, {"4.500 MHz", 0}, {"5.500 MHz  FM", 1}, {"5.500 MHz", 1}, {"6.000 MHz  FM", 2},
    {"6.000 MHz", 2},     {"6.500 MHz  FM", 3}, {"6.500 MHz", 3}, {"6.500 MHz  AM", 3}, {"6 MHz", 0},
    {"7 MHz", 1},         {"8 MHz", 2},
};
constexpr CodeText kDiseqcCodes[] = {{"NONE", 0}, {"a", 1}, {"b", 2}, {"c", 3}, {"d", 4},
                                     {"BON", 5},  {"BOF", 6}, {"BOFF", 6}};
constexpr BYTE kNoDiseqc = 0;

constexpr const char* kDvbFecTexts[] = {
    "(DVB-S)  1/2",       "(DVB-S)  2/3",       "(DVB-S)  3/4",       "(DVB-S)  5/6",       "(DVB-S)  7/8",
    "(DVB-S2)  QPSK 1/4", "(DVB-S2)  QPSK 1/3", "(DVB-S2)  QPSK 2/5", "(DVB-S2)  QPSK 1/2", "(DVB-S2)  QPSK 3/5",
    "(DVB-S2)  QPSK 2/3", "(DVB-S2)  QPSK 3/4", "(DVB-S2)  QPSK 4/5", "(DVB-S2)  QPSK 5/6", "(DVB-S2)  QPSK 8/9",
    "(DVB-S2)  QPSK 9/10", "(DVB-S2)  8PSK 3/5", "(DVB-S2)  8PSK 2/3", "(DVB-S2)  8PSK 3/4", "(DVB-S2)  8PSK 5/6",
    "(DVB-S2)  8PSK 8/9", "(DVB-S2)  8PSK 9/10",
};
constexpr const char* kDssFecTexts[] = {"(DSS)  1/2", "(DSS)  2/3", "(DSS)  3/4", "(DSS)  5/6", "(DSS)  7/8"};

constexpr char kAudioPrefix[] = "Audio Freq 2: ";
constexpr char kStandardPrefix[] = "Standard: ";
constexpr char kMatchPrefix[] = "Standard:";
constexpr char kSatFinderPrefix[] = "Sat Finder Programs: ";
// Every character of it separates the tokens of A4.
constexpr char kReadOnlySeparators[] = "Read only file: ";
constexpr char kNoExportSheet[] = "F-";
// The header rows the database's sheets have (their first cell), as the export writes them.
constexpr char kTvHeader[] = "CHANNEL";
constexpr char kManualHeader[] = "Mode";
constexpr int kTvHeaderRow = 5;
constexpr int kManualHeaderRow = 7;
// Manual plan kinds whose frequency is taken from a local oscillator.
constexpr const char* kSatelliteKinds[] = {"AN.SAT", "QPSK"};
constexpr char kDefaultSupply[] = "OFF";
// The characters the images keep of a channel name or label, and of a programme name.
constexpr size_t kChannelNameLength = 3;
constexpr size_t kProgrammeNameLength = 8;
// Frequencies of TV plans from this value up are in kHz, below it in MHz.
constexpr double kKilohertzFrom = 4000.0;

// Sheet layouts of the written plans.
constexpr BYTE kTwoRowsBelowInfo[] = {kTypeTerStd, 21, 25, kTypeTerStdNew, 30, 32};
constexpr int kHeaderGapShort = 2;
constexpr int kHeaderGapLong = 4;
constexpr BYTE kSatFinderLineTypes[] = {21, 25, 30, 32};
constexpr BYTE kStandardLowerTypes[] = {23, 27};
constexpr int kSatFinderLine = 3;
// Those types leave A3 and A4 empty: the third line onwards moves down two rows.
constexpr int kStandardLineShift = 2;
// The record column written as a number (in every type but the newer standard plan).
constexpr int kNumberColumn = 3;
// Progress steps beyond one per record.
constexpr int kExtraSteps = 5;

template <typename Table>
BYTE Lookup(const Table& table, const CString& text, BYTE otherwise) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const CodeText& row) { return text == row.text; });
    return found == std::end(table) ? otherwise : found->code;
}

template <typename Table>
bool Contains(const Table& table, BYTE value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

// The number at the start of the text (after blanks), as a decimal; false when none is there.
bool LeadingNumber(std::string_view text, double& value) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && std::isfinite(value);
}

// The whole text, blanks around it allowed, as a decimal; false for anything else.
bool WholeNumber(std::string_view text, double& value) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const size_t last = text.find_last_not_of(" \t");
    text = text.substr(first, last - first + 1);
    if (text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// A decimal written with a comma, as many spreadsheets' users type it ("27,500"), reads as one
// written with a point; a comma is never a thousands separator in these cells.
std::string WithDecimalPoint(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Nearest whole number within 0 .. highest, else 0 (nothing such a field can hold).
uint32_t NearestWithin(double value, double highest) {
    const double nearest = std::round(value);
    return nearest >= 0.0 && nearest <= highest ? static_cast<uint32_t>(nearest) : 0;
}

// A number and the text after it: a number cell, or a text that starts with a number (blanks
// before it, a decimal comma allowed); `unit` is the rest of the text, trimmed, in lower case.
bool ValueAndUnit(const WorkbookCell& cell, double& value, std::string& unit) {
    unit.clear();
    if (cell.kind == WorkbookCell::Kind::Number) {
        value = cell.number;
        return std::isfinite(value);
    }
    if (cell.kind != WorkbookCell::Kind::Text) return false;
    const std::string text = WithDecimalPoint(cell.text);
    std::string_view rest(text);
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{} || !std::isfinite(value)) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    const size_t first = rest.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
        const size_t last = rest.find_last_not_of(" \t");
        unit.assign(rest.substr(first, last - first + 1));
        std::transform(unit.begin(), unit.end(), unit.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return true;
}

// A carrier in MHz as the code tables write it ("5.500"): a spreadsheet stores a typed 5.500 as
// the number 5.5, and a text may carry blanks; a text that is no number is only trimmed.
CString MegahertzText(const WorkbookCell& cell) {
    double value = 0.0;
    std::string unit;
    if (ValueAndUnit(cell, value, unit) && (unit.empty() || unit == "mhz")) {
        CString text;
        text.Format("%.3f", value);
        return text;
    }
    CString text = CString::FromUtf8(cell.AsText());
    return text.Trim();
}

// A TV plan channel's bandwidth in MHz (a number, or a text such as "8 MHz"); 0 for none.
BYTE ChannelWidth(const WorkbookCell& cell) {
    double value = 0.0;
    std::string unit;
    if (!ValueAndUnit(cell, value, unit) || !(unit.empty() || unit == "mhz") || value != std::round(value)) return 0;
    const auto width = static_cast<BYTE>(NearestWithin(value, 255.0));
    return Contains(kChannelWidths, width) ? width : 0;
}

// What a programme's parameter cell means depends on its mode: a bandwidth in MHz, a sound
// carrier in MHz, a symbol rate (kS/s or MS/s), or another value in thousandths.
enum class ParameterKind { Bandwidth, SoundCarrier, SymbolRate, Thousandths };

ParameterKind ParameterKindOf(const CString& kind) {
    if (kind == "COFDM") return ParameterKind::Bandwidth;
    if (kind == "AN.TV.") return ParameterKind::SoundCarrier;
    for (const char* rate : {"QAM", "QPSK", "VSB", "DOCSIS"})
        if (kind == rate) return ParameterKind::SymbolRate;
    return ParameterKind::Thousandths;
}

enum class ParameterRead { Read, Empty, NotANumber, OutOfRange, Zero };

// The parameter field from the cell: a listed text's code, else the number in the unit the
// column's texts use for the mode. A number the field cannot hold is refused, never wrapped.
ParameterRead ReadParameter(const WorkbookCell& cell, const CString& kind, WORD& parameter) {
    parameter = 0;
    if (cell.kind == WorkbookCell::Kind::Empty) return ParameterRead::Empty;
    if (cell.kind == WorkbookCell::Kind::Text) {
        const CString text = CString::FromUtf8(cell.text);
        CString trimmed = text;
        trimmed.Trim();
        if (trimmed.IsEmpty()) return ParameterRead::Empty;
        for (const CString& candidate : {text, trimmed}) {
            const BYTE listed = Lookup(kParameters, candidate, kNotRecognised);
            if (listed != kNotRecognised) {
                parameter = listed;
                return ParameterRead::Read;
            }
        }
    }
    double value = 0.0;
    std::string unit;
    if (!ValueAndUnit(cell, value, unit)) return ParameterRead::NotANumber;
    const auto near = [&](double wanted) { return std::fabs(value - wanted) < 0.0005; };
    switch (ParameterKindOf(kind)) {
        case ParameterKind::Bandwidth:
            for (const BYTE width : kChannelWidths)
                if (near(width) && (unit.empty() || unit == "mhz")) {
                    parameter = static_cast<WORD>(width - kChannelWidths[0]);
                    return ParameterRead::Read;
                }
            return ParameterRead::OutOfRange;
        case ParameterKind::SoundCarrier: {
            constexpr double kCarriers[] = {4.5, 5.5, 6.0, 6.5};
            for (size_t i = 0; i < std::size(kCarriers); ++i)
                if (near(kCarriers[i]) && (unit.empty() || unit.rfind("mhz", 0) == 0)) {
                    parameter = static_cast<WORD>(i);
                    return ParameterRead::Read;
                }
            return ParameterRead::OutOfRange;
        }
        case ParameterKind::SymbolRate: {
            // Without a unit, the size tells: no symbol rate in kS/s is below 1000.
            const bool mega = unit.rfind("ms", 0) == 0 || (unit.empty() && value < 1000.0);
            if (!mega && !unit.empty() && unit.rfind("ks", 0) != 0) return ParameterRead::NotANumber;
            const double kilo = std::round(mega ? value * 1000.0 : value);
            // 0 is what the export writes for a programme kept without a symbol rate (an empty
            // cell's default): read back as that default, so that the round trip keeps the row.
            if (kilo == 0.0 && value >= 0.0) return ParameterRead::Zero;
            if (kilo < 1.0 || kilo > 65535.0) return ParameterRead::OutOfRange;
            parameter = static_cast<WORD>(kilo);
            return ParameterRead::Read;
        }
        case ParameterKind::Thousandths:
            break;
    }
    const double thousandths = std::round(value * 1000.0);
    if (thousandths < 0.0 || thousandths > 65535.0) return ParameterRead::OutOfRange;
    parameter = static_cast<WORD>(thousandths);
    return ParameterRead::Read;
}

// Blanks a spreadsheet user does not see around a text: spaces, tabs, line ends, no-break spaces.
std::string WithoutOuterBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        if (kBlanks.find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
            trimmed = true;
        } else if (text.starts_with(kNoBreakSpace)) {
            text.remove_prefix(kNoBreakSpace.size());
            trimmed = true;
        }
        if (text.empty()) break;
        if (kBlanks.find(text.back()) != std::string_view::npos) {
            text.remove_suffix(1);
            trimmed = true;
        } else if (text.ends_with(kNoBreakSpace)) {
            text.remove_suffix(kNoBreakSpace.size());
            trimmed = true;
        }
    }
    return std::string(text);
}

// A cell as the database reads it: a text without the blanks around it, and a text of blanks
// only as an empty cell, in every column alike.
WorkbookCell CellOf(const CWorkbookSheet& sheet, int row, int column) {
    WorkbookCell cell = sheet.Cell(row, column);
    if (cell.kind != WorkbookCell::Kind::Text) return cell;
    cell.text = WithoutOuterBlanks(cell.text);
    if (cell.text.empty()) cell.kind = WorkbookCell::Kind::Empty;
    return cell;
}

// A plan name as the sheet that the export names after it: every character no sheet name holds
// replaced.
std::string AsSheetName(std::string name) {
    for (char& c : name)
        if (kNotInSheetNames.find(c) != std::string_view::npos) c = kSheetNameStandIn;
    return name;
}

// A TV plan's frequency in Hz: MHz, or kHz from 4000 up, to the nearest kHz.
DWORD ChannelHz(double value) {
    constexpr double kHighestKilohertz = 4294967.0;  // the most 32 bits of Hz hold
    const double kilohertz = value >= kKilohertzFrom ? value : value * 1000.0;
    return NearestWithin(kilohertz, kHighestKilohertz) * 1000u;
}

// The last row holding a value or a format; 0 for an empty sheet. Rows are counted from row 1,
// whatever the first row in use: a sheet written by hand may leave the top rows empty.
int LastRow(const CWorkbookSheet& sheet) { return sheet.Entries().empty() ? 0 : sheet.Entries().rbegin()->first.first; }

// The TV plan that a manual plan's A5 names (trimmed, UTF-8) is the sheet of that name, or the
// sheet the export named after it when the name holds characters no sheet name holds.
bool NamesSheet(const std::string& wanted, const std::string& sheetName) {
    const std::string sheet = WithoutOuterBlanks(sheetName);
    return sheet == wanted || (!wanted.empty() && sheet == WithoutOuterBlanks(AsSheetName(wanted)));
}

CProgressDlg* ProgressWindow() {
    CAppState* app = GetAppState();
    return app && app->m_pInstrument ? app->m_pInstrument->m_pProgress : nullptr;
}

void Step(CProgressDlg* progress) {
    if (progress) progress->Step();
}

// The temporary newer-format plan that stands in for an older standard plan while it is written;
// its property record belongs to the plan it was made from.
struct ConvertedPlan {
    ~ConvertedPlan() {
        if (plan) plan->DetachPropriety();
    }
    std::unique_ptr<CChannel_ter_std_new> plan;
};

}  // namespace

BYTE FecListPosition(int list, const CString& text) {
    const auto position = [&](const auto& table) {
        const auto found = std::find_if(std::begin(table), std::end(table), [&](const char* t) { return text == t; });
        return found == std::end(table) ? BYTE{0} : static_cast<BYTE>(found - std::begin(table));
    };
    if (list == 0) return position(kDvbFecTexts);
    if (list == 1) return position(kDssFecTexts);
    return 0;
}

bool WriteWholeFile(const CString& path, const std::string& text, std::string* reason) {
    CMirrorFile file;
    CFileException refused;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
        if (reason) *reason = AfxFileFailureReason(refused);
        return false;
    }
    try {
        file.Write(text.data(), static_cast<UINT>(text.size()));
        file.Commit();
    } catch (const CFileException& e) {
        file.Abort();
        if (reason) *reason = AfxFileFailureReason(e);
        return false;
    }
    return true;
}


CExcelPlanIO::CExcelPlanIO() = default;
CExcelPlanIO::~CExcelPlanIO() = default;

void CExcelPlanIO::Fail(WorkbookError error, const CString& what) const {
    CString text = CString::FromUtf8(WorkbookErrorMessage(error));
    if (!what.IsEmpty()) text += "\n" + what;
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CExcelPlanIO::StartExport(const CString& path) {
    m_strWorkbookPath = path;
    const WorkbookError error = CWorkbook().Save(AfxOsPath(path));
    if (error != WorkbookError::None) {
        Fail(error, path);
        return FALSE;
    }
    m_bExportStarted = true;
    return TRUE;
}

BOOL CExcelPlanIO::OpenDatabase(BOOL) {
    auto workbook = std::make_unique<CWorkbook>();
    std::string damage;
    const WorkbookError error = CWorkbook::Open(AfxOsPath(m_strWorkbookPath), *workbook, &damage);
    if (error != WorkbookError::None) {
        // The file, and what in it is damaged where the reader can tell.
        Fail(error, damage.empty() ? m_strWorkbookPath : m_strWorkbookPath + "\n" + CString::FromUtf8(damage) + ".");
        return FALSE;
    }
    m_workbook = std::move(workbook);
    m_nSheet = 0;
    m_bOpen = TRUE;
    return TRUE;
}

BOOL CExcelPlanIO::CloseDatabase(BOOL save) {
    BOOL closed = TRUE;
    if (save && m_bExportFailed) {
        // A workbook missing a plan is not saved, and the empty one the export began with goes.
        save = FALSE;
        closed = FALSE;
        if (m_bExportStarted) AfxDiscardFile(m_strWorkbookPath);
    }
    WriteLaterNotes();
    bool logSaid = false;  // whether a message named the log
    if (m_nRowsNoted > 0 || m_nSheetsNoted > 0 || m_nNamesNoted > 0 || m_nUnmatchedNoted > 0) {
        CString text;
        text.Format("Rows left out or read with a default: %d. Sheets left out: %d. ", m_nRowsNoted, m_nSheetsNoted);
        if (m_nNamesNoted > 0) text.AppendFormat("Names changed to fit the meter: %d. ", m_nNamesNoted);
        if (m_nUnmatchedNoted > 0)
            text.AppendFormat("Manual plans naming no TV plan sheet: %d. ", m_nUnmatchedNoted);
        AfxMessageBox(text + LogSays("lists each of them"), MB_OK | MB_ICONWARNING);
        m_nRowsNoted = m_nSheetsNoted = m_nNamesNoted = m_nUnmatchedNoted = 0;
        logSaid = true;
    }
    if (save) {
        const WorkbookError error =
            m_workbook ? m_workbook->Save(m_strWorkbookPath.ToUtf8()) : WorkbookError::CannotWrite;
        if (error != WorkbookError::None) {
            Fail(error, m_strWorkbookPath);
            closed = FALSE;
        } else if (m_nSheetNamesNoted > 0) {
            CString text;
            text.Format("Plans whose sheet bears another name: %d. ", m_nSheetNamesNoted);
            if (m_strLogFailure.empty())
                text.AppendFormat("The log \"%s\" names each plan and its sheet.", m_strLogPath.GetString());
            else
                text += LogSays("");
            AfxMessageBox(text, MB_OK | (m_strLogFailure.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
            logSaid = true;
        }
    }
    // The log holds lines no count covers (a transponder list's lines left out): it is never lost
    // in silence.
    if (!logSaid && !m_strLogFailure.empty()) AfxMessageBox(LogSays(""), MB_OK | MB_ICONWARNING);
    m_strLogFailure.clear();
    m_nSheetNamesNoted = 0;
    m_workbook.reset();
    m_nSheet = 0;
    m_bOpen = FALSE;
    return closed;
}

CWorkbookSheet* CExcelPlanIO::Sheet() const { return m_workbook ? m_workbook->Sheet(m_nSheet) : nullptr; }

CString CExcelPlanIO::Text(int row, int column) const { return CString::FromUtf8(Cell(row, column).AsText()); }

WorkbookCell CExcelPlanIO::Cell(int row, int column) const {
    const CWorkbookSheet* sheet = Sheet();
    return sheet ? CellOf(*sheet, row, column) : WorkbookCell{};
}

CString CExcelPlanIO::Word(int row, int column) const {
    const CString text = Text(row, column);
    const CString known = KnownText(text);
    if (known != text) return known;
    // The FEC texts and the DiSEqC words; the DiSEqC letters keep their case ("A" is none).
    const auto same = [&](const char* listed) { return SameWord(text, listed); };
    for (const auto& found : kDvbFecTexts)
        if (same(found)) return found;
    for (const auto& found : kDssFecTexts)
        if (same(found)) return found;
    for (const CodeText& code : kDiseqcCodes)
        if (std::strlen(code.text) > 1 && same(code.text)) return code.text;
    return text;
}

double CExcelPlanIO::Number(int row, int column) const {
    const CWorkbookSheet* sheet = Sheet();
    if (!sheet) return 0.0;
    const WorkbookCell cell = CellOf(*sheet, row, column);
    double value = 0.0;
    if (cell.kind == WorkbookCell::Kind::Number) return std::isfinite(cell.number) ? cell.number : 0.0;
    return cell.kind == WorkbookCell::Kind::Text && WholeNumber(cell.text, value) ? value : 0.0;
}

BOOL CExcelPlanIO::ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) {
    ClassifySheets(true, tvPlans, manualPlans, satellites);
    m_nTvPlanCount = tvPlans;
    m_nListedPlanCount = manualPlans + satellites;
    m_nManualPlanCount = manualPlans;
    WriteNotes();
    return TRUE;
}

void CExcelPlanIO::WriteNotes() {
    m_nNotesWritten = m_notes.size();
    // A log that cannot be written is said by the close, which writes it once more first.
    m_strLogFailure = WriteLog(m_notes);
}

void CExcelPlanIO::WriteLaterNotes() {
    if (m_notes.size() > m_nNotesWritten || !m_strLogFailure.empty()) WriteNotes();
}

std::string CExcelPlanIO::WriteLog(const std::vector<LogText>& lines) const {
    std::string reason;
    return WriteImportLog(m_strLogPath, lines, reason) ? std::string() : reason;
}

CString CExcelPlanIO::LogSays(const char* lists) const {
    CString text;
    if (m_strLogFailure.empty())
        text.Format("The import log \"%s\" %s.", m_strLogPath.GetString(), lists);
    else
        text.Format("The import log \"%s\" could not be written: %s.", m_strLogPath.GetString(),
                    m_strLogFailure.c_str());
    return text;
}


void CExcelPlanIO::ClassifySheets(bool satelliteLists, int& tvPlans, int& manualPlans, int& satellites) {
    m_notes.clear();
    m_noteSet.clear();
    m_nRowsNoted = m_nSheetsNoted = m_nNamesNoted = m_nUnmatchedNoted = 0;
    m_leftOut.clear();
    m_notedRows.clear();
    std::vector<int> tv, manual, lists;
    const int sheets = m_workbook ? m_workbook->SheetCount() : 0;
    for (int number = 1; number <= sheets; ++number) {
        m_nSheet = number;
        const CString name = GetSelectedPlanName();
        // An empty sheet (one of the three a new workbook has) holds nothing to leave out.
        if (Sheet()->UsedRowCount() == 0) continue;
        const CString readOnly = Text(4, kA);
        if (readOnly.IsEmpty()) {
            const CString header = Text(kTvHeaderRow, kA);
            if (header != kTvHeader)
                NoteSheet("A5 reads \"" + LoggedCell(kTvHeaderRow, kA) + "\", not the header \"" + kTvHeader +
                          "\" of a TV plan");
            else if (CheckTvRows() == 0)
                NoteSheet("it has no channel the database reads");
            else
                tv.push_back(number);
            continue;
        }
        int start = 0;
        const CString token = readOnly.Tokenize(kReadOnlySeparators, start);
        const bool manualPlan = start >= 0 && token == "NO";
        const bool list = start >= 0 && token == "YES" && satelliteLists && name.Find(kNoExportSheet) < 0;
        const CString header = Text(kManualHeaderRow, kA);
        if (!manualPlan && !list)
            NoteSheet("A4 reads \"" + LoggedCell(4, kA) + "\", not a TV plan's or a manual plan's");
        else if (header != kManualHeader)
            NoteSheet("A7 reads \"" + LoggedCell(kManualHeaderRow, kA) + "\", not the header \"" + kManualHeader +
                      "\" of a manual plan");
        else if (CheckManualRows() == 0)
            NoteSheet("it has no programme the database reads");
        else
            (manualPlan ? manual : lists).push_back(number);
    }
    for (const int number : manual) CheckChannelLabels(number, tv);
    for (const int number : lists) CheckChannelLabels(number, tv);
    for (const std::vector<int>* plans : {&tv, &manual, &lists}) {
        for (const int number : *plans) {
            const std::string& name = m_workbook->Sheet(number)->Name();
            const LogText where =
                "Sheet " + LogText::Number(number) + ", \"" + LogText::FromWorkbook(name) + "\": its name ";
            CString shown = CString::FromUtf8(name);
            if (shown.ToUtf8() != name)
                AddNameNote(where + "holds characters the meter cannot show; the meter shows \"" + shown + "\".");
            if (plans != &tv) NoteLongPlanName(where, shown);
        }
    }
    m_nSheet = 0;
    tvPlans = static_cast<int>(tv.size());
    manualPlans = static_cast<int>(manual.size());
    satellites = static_cast<int>(lists.size());
    m_planSheets = tv;
    m_planSheets.insert(m_planSheets.end(), manual.begin(), manual.end());
    m_planSheets.insert(m_planSheets.end(), lists.begin(), lists.end());
    m_bSheetsClassified = true;
}

int CExcelPlanIO::SheetOfPlan(int plan) const {
    if (!m_workbook || plan < 1) return 0;
    if (!m_bSheetsClassified) return plan <= m_workbook->SheetCount() ? plan : 0;
    return static_cast<size_t>(plan) <= m_planSheets.size() ? m_planSheets[static_cast<size_t>(plan) - 1] : 0;
}

bool CExcelPlanIO::LeftOut(int row) const { return m_leftOut.count({m_nSheet, row}) != 0; }

std::string CExcelPlanIO::SheetName() const {
    const CWorkbookSheet* sheet = Sheet();
    return sheet ? sheet->Name() : std::string();
}

void CExcelPlanIO::NoteSheet(const LogText& why) {
    m_notes.push_back("Sheet \"" + LogText::FromWorkbook(SheetName()) + "\": " + why + "; the sheet is left out.");
    ++m_nSheetsNoted;
}

LogText CExcelPlanIO::RowNote(int row, int column, const LogText& what) const {
    const char cell[] = {static_cast<char>('A' + column - 1), '\0'};
    return "Sheet \"" + LogText::FromWorkbook(SheetName()) + "\", row " + LogText::Number(row) + ", cell " + cell +
           ": \"" + LoggedCell(row, column) + "\" " + what + ".";
}

LogText CExcelPlanIO::LoggedCell(int row, int column) const { return LogText::FromWorkbook(Cell(row, column).AsText()); }

void CExcelPlanIO::NoteRow(int row, int column, const LogText& what) {
    AddNote(RowNote(row, column, what), {m_nSheet, row});
}

bool CExcelPlanIO::TakeNote(const LogText& note) {
    // A row the images meet again (another model, another pass) is noted once.
    if (!m_noteSet.insert(note.Utf8()).second) return false;
    m_notes.push_back(note);
    return true;
}

void CExcelPlanIO::AddNote(const LogText& note, std::pair<int, int> row) {
    if (TakeNote(note) && m_notedRows.insert(row).second) ++m_nRowsNoted;
}

void CExcelPlanIO::AddNameNote(const LogText& note) {
    if (TakeNote(note)) ++m_nNamesNoted;
}

void CExcelPlanIO::NoteLongPlanName(const LogText& where, const CString& name) {
    // A manual plan's or a satellite's name reaches the meter's plan list in 8 characters.
    if (static_cast<size_t>(name.GetLength()) <= kProgrammeNameLength) return;
    AddNameNote(where + "is longer than the " + LogText::Number(kProgrammeNameLength) +
                " characters of a plan name on the meter; the meter shows \"" +
                name.Left(static_cast<int>(kProgrammeNameLength)) + "\".");
}

void CExcelPlanIO::NoteCodePage(int row, int column) {
    const std::string text = Cell(row, column).AsText();
    if (CString::FromUtf8(text).ToUtf8() == text) return;
    NoteRow(row, column, "holds characters the meter cannot show; they are written as \"?\"");
}

// Names the meter shows cut to its field: each cut name is noted with what the meter shows, and
// with the row whose name it then equals. `names` holds (row, name as the workbook has it).
void CExcelPlanIO::NoteCutNames(const std::vector<std::pair<int, std::string>>& names, int column, size_t field,
                                const char* what) {
    std::map<std::string, std::vector<int>> shown;  // what the meter shows -> the rows showing it
    std::vector<std::pair<int, std::string>> cut;
    for (const auto& [row, name] : names) {
        std::string meter = CString::FromUtf8(name).str();
        if (meter.size() > field) {
            meter.resize(field);
            cut.emplace_back(row, meter);
        }
        shown[meter].push_back(row);
    }
    for (const auto& [row, meter] : cut) {
        LogText note = "is longer than the " + LogText::Number(static_cast<long long>(field)) + " characters of " +
                       what + " on the meter; the meter shows \"" + CString(meter) + "\"";
        const std::vector<int>& rows = shown[meter];
        const auto twin = std::find_if(rows.begin(), rows.end(), [row = row](int other) { return other != row; });
        if (twin != rows.end()) note += ", the name of row " + LogText::Number(*twin) + " too";
        AddNameNote(RowNote(row, column, note));
    }
}

namespace {

// The rows from `first` on that hold a value or a format, in order: a row far down the sheet
// costs no walk over the empty ones before it.
std::vector<int> RowsInUse(const CWorkbookSheet& sheet, int first) {
    std::vector<int> rows;
    for (auto at = sheet.Entries().lower_bound({first, 0}); at != sheet.Entries().end(); ++at)
        if (rows.empty() || rows.back() != at->first.first) rows.push_back(at->first.first);
    return rows;
}

bool RowEmpty(const CWorkbookSheet& sheet, int row, int lastColumn) {
    for (int column = kA; column <= lastColumn; ++column)
        if (CellOf(sheet, row, column).kind != WorkbookCell::Kind::Empty) return false;
    return true;
}

// A number, or a text that is one.
bool HoldsNumber(const CWorkbookSheet& sheet, int row, int column) {
    const WorkbookCell cell = CellOf(sheet, row, column);
    double value = 0.0;
    if (cell.kind == WorkbookCell::Kind::Number) return std::isfinite(cell.number);
    return cell.kind == WorkbookCell::Kind::Text && WholeNumber(cell.text, value);
}

template <typename Table>
bool Listed(const Table& table, const CString& text) {
    return std::any_of(std::begin(table), std::end(table), [&](const auto& row) {
        if constexpr (std::is_same_v<std::decay_t<decltype(row)>, CodeText>)
            return text == row.text;
        else
            return text == row;
    });
}

}  // namespace

int CExcelPlanIO::CheckTvRows() {
    const CWorkbookSheet& sheet = *Sheet();
    int usable = 0;
    std::vector<std::pair<int, std::string>> names;
    for (const int row : RowsInUse(sheet, kTvFirstRow)) {
        if (RowEmpty(sheet, row, kE)) continue;
        bool out = false;
        for (const int column : {kB, kD}) {
            if (HoldsNumber(sheet, row, column)) continue;
            NoteRow(row, column, "is not a frequency; the channel is left out");
            out = true;
        }
        // A channel of no known bandwidth or sound carrier would reach the meter as type 255.
        if (ChannelWidth(CellOf(sheet, row, kE)) == 0) {
            NoteRow(row, kE, "is not a bandwidth of 6, 7 or 8 MHz; the channel is left out");
            out = true;
        }
        // A carrier the plan codes know but the channel codes do not (5.742) keeps the type 255.
        const CString carrier = MegahertzText(CellOf(sheet, row, kC));
        if (carrier.IsEmpty()) {
            NoteRow(row, kC, "is empty; the channel takes the sound carrier 5.500 MHz");
        } else if (Lookup(kChannelCarriers, carrier, kNotRecognised) == kNotRecognised &&
            Lookup(kSoundCarriers, carrier + " ", kNotRecognised) == kNotRecognised) {
            NoteRow(row, kC,
                    "is not a sound carrier of 4.500, 5.500, 5.742, 6.000 or 6.500 MHz; the channel is left out");
            out = true;
        }
        NoteCodePage(row, kA);
        if (out) {
            m_leftOut.insert({m_nSheet, row});
        } else {
            ++usable;
            names.emplace_back(row, Cell(row, kA).AsText());
        }
    }
    NoteCutNames(names, kA, kChannelNameLength, "a channel name");
    return usable;
}

int CExcelPlanIO::CheckManualRows() {
    const CWorkbookSheet& sheet = *Sheet();
    int usable = 0;
    std::vector<std::pair<int, std::string>> labels;
    std::vector<std::pair<int, std::string>> names;
    for (const int row : RowsInUse(sheet, kManualFirstRow)) {
        if (RowEmpty(sheet, row, kI)) continue;
        const CString kind = Word(row, kA);
        bool out = true;
        if (!KnowsKind(kind)) {
            NoteRow(row, kA, "is not a mode the database reads; the row is left out");
        } else if (!KnowsProgramme(kind, Word(row, kD))) {
            NoteRow(row, kD, "is not a standard of that mode; the row is left out");
        } else if (!HoldsNumber(sheet, row, kC)) {
            NoteRow(row, kC, "is not a frequency; the row is left out");
        } else if (Listed(kSatelliteKinds, kind) && !HoldsNumber(sheet, row, kH)) {
            NoteRow(row, kH, "is not a local oscillator; the row is left out");
        } else {
            out = false;
        }
        if (out) {
            m_leftOut.insert({m_nSheet, row});
            continue;
        }
        WORD parameter = 0;
        const ParameterRead read = ReadParameter(CellOf(sheet, row, kE), kind, parameter);
        if (read == ParameterRead::OutOfRange) {
            NoteRow(row, kE, "is a value the meter cannot hold for that mode; the row is left out");
            m_leftOut.insert({m_nSheet, row});
            continue;
        }
        ++usable;
        const bool satellite = Listed(kSatelliteKinds, kind);
        const CString supply = Word(row, kF);
        if (!supply.IsEmpty() && !KnowsSupply(supply))
            NoteRow(row, kF, "is not an LNB supply the database reads; the row takes \"OFF\"");
        else if (supply.IsEmpty() && satellite)
            NoteRow(row, kF, "is empty; the row takes \"OFF\", an unpowered LNB");
        if (read == ParameterRead::NotANumber)
            NoteRow(row, kE, "is not a parameter the database reads; the row takes 0");
        else if (read == ParameterRead::Empty && ParameterKindOf(kind) != ParameterKind::Thousandths)
            NoteRow(row, kE, "is empty; the row takes 0");
        else if (read == ParameterRead::Zero)
            NoteRow(row, kE, "is no symbol rate; the row takes 0");
        CString option = Word(row, kG);
        const CString fec = option;
        if (!option.IsEmpty() && !Listed(kDiseqcCodes, option.Trim()) && !Listed(kDvbFecTexts, fec) &&
            !Listed(kDssFecTexts, fec))
            NoteRow(row, kG, "is neither a FEC nor a DiSEqC text the database reads; the row takes none");
        else if (option.IsEmpty() && satellite)
            NoteRow(row, kG, "is empty; the row takes DiSEqC \"NONE\"");
        NoteCodePage(row, kB);
        NoteCodePage(row, kI);
        labels.emplace_back(row, Cell(row, kB).AsText());
        names.emplace_back(row, Cell(row, kI).AsText());
    }
    NoteCutNames(labels, kB, kChannelNameLength, "a channel label");
    NoteCutNames(names, kI, kProgrammeNameLength, "a programme name");
    return usable;
}

void CExcelPlanIO::NoteLeftOut(int plan, int row, BOOL manual, const CString& why) {
    const int sheetNumber = SheetOfPlan(plan);
    const int saved = m_nSheet;
    m_nSheet = sheetNumber;
    const int sheetRow = row + (manual ? kManualFirstRow : kTvFirstRow);
    const CWorkbookSheet* sheet = Sheet();
    // Rows the scan left out, and empty rows, have their notes already or need none.
    if (sheet && !LeftOut(sheetRow) && !RowEmpty(*sheet, sheetRow, manual ? kI : kE))
        NoteRow(sheetRow, manual ? kC : kB, why);
    m_nSheet = saved;
}

// A terrestrial programme's channel that its TV plan lacks: the meter would show the first
// channel of the plan for it, and an edit there would move the programme.
void CExcelPlanIO::CheckChannelLabels(int number, const std::vector<int>& tvSheets) {
    m_nSheet = number;
    std::string wanted = Cell(5, kA).AsText();
    for (size_t at; (at = wanted.find(kMatchPrefix)) != std::string::npos;) wanted.erase(at, sizeof kMatchPrefix - 1);
    wanted = WithoutOuterBlanks(wanted);
    const auto tv = std::find_if(tvSheets.begin(), tvSheets.end(),
                                 [&](int sheet) { return NamesSheet(wanted, m_workbook->Sheet(sheet)->Name()); });
    if (tv == tvSheets.end()) {
        // Never matched to another plan in silence: the generation takes the first TV plan selected.
        m_notes.push_back("Sheet \"" + LogText::FromWorkbook(SheetName()) + "\", cell A5: \"" + LoggedCell(5, kA) +
                          "\" names no TV plan sheet of the workbook; the plan takes the sound carrier and colour "
                          "standard of the first TV plan selected.");
        ++m_nUnmatchedNoted;
        return;
    }
    std::set<std::string> channels;
    const CWorkbookSheet& plan = *m_workbook->Sheet(*tv);
    for (const int row : RowsInUse(plan, kTvFirstRow)) channels.insert(CellOf(plan, row, kA).AsText());
    const CWorkbookSheet& sheet = *Sheet();
    const CString name = GetSelectedPlanName();
    for (const int row : RowsInUse(sheet, kManualFirstRow)) {
        const std::string label = CellOf(sheet, row, kB).AsText();
        if (LeftOut(row) || label.empty() || Listed(kSatelliteKinds, Word(row, kA)) || channels.count(label) != 0)
            continue;
        const LogText what = "is not a channel of the TV plan \"" + LogText::FromWorkbook(plan.Name()) +
                             "\"; the programme keeps its frequency, and an edit on the meter may change it";
        NoteRow(row, kB, what);
    }
}

CString CExcelPlanIO::GetPlanName(int, int plan) {
    SelectPlan(plan);
    return GetSelectedPlanName();
}

void CExcelPlanIO::SelectPlan(int plan) { m_nSheet = SheetOfPlan(plan); }

CString CExcelPlanIO::GetSelectedPlanName() {
    const CWorkbookSheet* sheet = Sheet();
    return sheet ? CString::FromUtf8(sheet->Name()) : CString();
}

// The carrier is read by its value: 5.5, "5.5", "5.500" and " 5.500 " are one carrier. An empty
// cell is the carrier the plan window shows for none.
BYTE CExcelPlanIO::GetSoundCarrierCode() {
    const CString carrier = MegahertzText(Cell(kTvFirstRow, kC));
    return Lookup(kSoundCarriers, (carrier.IsEmpty() ? CString(kEmptyCarrier) : carrier) + " ", kNotRecognised);
}

BYTE CExcelPlanIO::GetSecondAudioCode() {
    CString text = Text(2, kA);
    text.Replace(kAudioPrefix, "");
    text.Replace("MHz", "");
    WorkbookCell value{WorkbookCell::Kind::Text, text.Trim().ToUtf8(), 0.0};
    return Lookup(kSecondAudios, MegahertzText(value), kNotRecognised);
}

BYTE CExcelPlanIO::GetColourStandardCode() {
    CString text = Text(3, kA);
    text.Replace(kStandardPrefix, "");
    return Lookup(kColourStandards, text, kNotRecognised);
}

DWORD CExcelPlanIO::GetChannelFrequency(int row) {
    // A channel left out lies outside every meter's range.
    return LeftOut(row + kTvFirstRow) ? 0 : ChannelHz(Number(row + kTvFirstRow, kB));
}

CString CExcelPlanIO::GetProgramName(int, int row, BOOL manual) {
    return manual ? Text(row + kManualFirstRow, kI) : Text(row + kTvFirstRow, kA);
}

int CExcelPlanIO::GetRowCount(int, int manual) {
    const CWorkbookSheet* sheet = Sheet();
    const int used = sheet ? LastRow(*sheet) : 0;
    if (manual == 0) return used - kTvRowsAbove;
    if (manual == 1) return used - kManualRowsAbove;
    return -1;
}

DWORD CExcelPlanIO::GetChannelEndFrequency(int row) { return ChannelHz(Number(row + kTvFirstRow, kD)); }

BYTE CExcelPlanIO::GetChannelTypeCode(int row) {
    const BYTE width = ChannelWidth(Cell(row + kTvFirstRow, kE));
    if (width == 0) return kNotRecognised;
    const CString carrier = MegahertzText(Cell(row + kTvFirstRow, kC));
    const BYTE high = Lookup(kChannelCarriers, carrier.IsEmpty() ? CString(kEmptyCarrier) : carrier, kNotRecognised);
    return high == kNotRecognised ? kNotRecognised : static_cast<BYTE>(width | high);
}

void CExcelPlanIO::GetSatFinderPrograms(int, BYTE rows[3]) {
    CString text = Text(3, kA);
    text.Replace(kSatFinderPrefix, "");
    text.Remove(' ');
    int start = 0;
    for (int i = 0; i < 3; ++i) {
        const CString token = text.Tokenize("-", start);
        if (start < 0) break;
        double number = 0.0;
        LeadingNumber(token.str(), number);
        rows[i] = static_cast<BYTE>(static_cast<int>(std::clamp(number, -1e6, 1e6)) - 1);
    }
}

// A row left out has no kind: the images take no row without one.
CString CExcelPlanIO::GetProgramKind(int, int row) {
    return LeftOut(row + kManualFirstRow) ? CString() : Word(row + kManualFirstRow, kA);
}

CString CExcelPlanIO::GetProgramStandard(int, int row, BOOL) { return Word(row + kManualFirstRow, kD); }

DWORD CExcelPlanIO::GetIntermediateFrequency(int, int row, BOOL satellite, BOOL) {
    double mhz = Number(row + kManualFirstRow, kC);
    if (satellite == 1) mhz = std::fabs(Number(row + kManualFirstRow, kH) - mhz);
    return NearestWithin(mhz * 10000.0, 4294967295.0);
}

// A label of blanks is no label: the meter gets none, not three blanks.
CString CExcelPlanIO::GetChannelLabel(int, int row) {
    CString label = Text(row + kManualFirstRow, kB);
    return label.Trim();
}

WORD CExcelPlanIO::GetLocalOscillator(int, int row) {
    return static_cast<WORD>(NearestWithin(Number(row + kManualFirstRow, kH), 65535.0));
}

WORD CExcelPlanIO::GetProgramParameter(int, int row) {
    WORD parameter = 0;
    ReadParameter(Cell(row + kManualFirstRow, kE), Word(row + kManualFirstRow, kA), parameter);
    return parameter;
}

// A supply the images do not know would take the row before's: it reads as the default.
CString CExcelPlanIO::GetPolarisationText(int, int row) {
    const CString supply = Word(row + kManualFirstRow, kF);
    return KnowsSupply(supply) ? supply : CString(kDefaultSupply);
}

BYTE CExcelPlanIO::GetModulationIndex(int, int row, int list) {
    return FecListPosition(list, Word(row + kManualFirstRow, kG));
}


// Plans are matched by the sheets' own names: "Д-TV" and "Ж-TV" are two plans, though the
// meter's code page shows both as "?-TV".
void CExcelPlanIO::FindMatchingTvPlan(int, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position) {
    std::string wanted = Cell(5, kA).AsText();
    for (size_t at; (at = wanted.find(kMatchPrefix)) != std::string::npos;) wanted.erase(at, sizeof kMatchPrefix - 1);
    MatchTvPlan(WithoutOuterBlanks(wanted), sound, secondAudio, standard, position);
}

void CExcelPlanIO::MatchTvPlan(const std::string& wanted, BYTE& sound, BYTE& secondAudio, BYTE& standard,
                               BYTE& position) {
    const auto take = [&](int entry, int index) {
        SelectPlan(entry + 1);
        sound = GetSoundCarrierCode();
        secondAudio = GetSecondAudioCode();
        standard = GetColourStandardCode();
        position = static_cast<BYTE>(index);
    };
    const int selected = std::min(m_nTvPlanCount, kPlanSlots);
    for (int i = 0; i < selected; ++i) {
        const int entry = m_tvPlanSelection[static_cast<size_t>(i)];
        if (entry == -1) continue;
        SelectPlan(entry + 1);
        const CWorkbookSheet* sheet = Sheet();
        if (sheet && NamesSheet(wanted, sheet->Name())) {
            take(entry, i);
            return;
        }
    }
    if (m_tvPlanSelection[0] == -1) {
        sound = secondAudio = standard = position = kNotRecognised;
        return;
    }
    take(m_tvPlanSelection[0], 0);
}

BYTE CExcelPlanIO::GetDiseqcCode(int, int row) {
    CString text = Word(row + kManualFirstRow, kG);
    return Lookup(kDiseqcCodes, text.Trim(), kNoDiseqc);
}

int CExcelPlanIO::ExportPlan(int, CProgram* record) {
    if (!record || !m_workbook) {
        m_bExportFailed = true;
        return 0;
    }
    CProgressDlg* progress = ProgressWindow();
    if (progress) progress->SetRange(record->GetCount() + kExtraSteps);

    // The three sheets of a new workbook first, then one added after the last for each plan.
    int number = m_nNextSheet++;
    if (number > m_workbook->SheetCount()) {
        number = m_workbook->SheetCount() + 1;
        m_workbook->AddSheet(number - 1);
    }
    CWorkbookSheet& sheet = *m_workbook->Sheet(number);
    m_nSheet = number;
    const CString name = record->GetName();
    // A name no sheet may bear gives the nearest one a sheet may, and a line in the log: the
    // export ends whole, never at a plan's name.
    std::string change;
    const WorkbookError named = m_workbook->NameSheetAfter(number, name, change);
    if (named != WorkbookError::None) {
        Fail(named, "\"" + name + "\"");
        m_bExportFailed = true;
        return 0;
    }
    if (!change.empty() && TakeNote("Plan \"" + name + "\" is on the sheet \"" + LogText::FromWorkbook(sheet.Name()) +
                                    "\": " + LogText::FromWorkbook(change) + "."))
        ++m_nSheetNamesNoted;
    if (progress) {
        CString text;
        text.Format("Exporting %s Plan", name.GetString());
        progress->SetText(text);
    }
    Step(progress);

    ConvertedPlan converted;
    if (record->GetTypeCode() == kTypeTerStd) {
        converted.plan = std::make_unique<CChannel_ter_std_new>(record->GetPropriety());
        converted.plan->ConvertFromStdPlan(dynamic_cast<CStdPlanRecord*>(record));
        record = converted.plan.get();
        Step(progress);
    }
    return WritePlan(record, sheet);
}

int CExcelPlanIO::WritePlan(CProgram* plan, CWorkbookSheet& sheet) {
    CProgressDlg* progress = ProgressWindow();
    const CAppState* app = GetAppState();
    const BYTE type = plan->GetTypeCode();
    const int header = plan->GetInfoLineCount() + (Contains(kTwoRowsBelowInfo, type) ? kHeaderGapShort : kHeaderGapLong);
    const int columns = plan->GetColumnCount() - 1;  // record column 0 is never written
    const int records = plan->GetCount();

    if (columns > 0) {
        for (int k = 1; k <= columns; ++k) {
            CString title;
            plan->GetColumnHeader(k, title);
            sheet.SetText(header, k, title.Trim());
            Step(progress);
        }
        sheet.SetBold(header, kA, header, columns);
        sheet.CentreHorizontally(header, kA, header, columns);
        sheet.CentreVertically(header, kA, header, columns);

        for (int r = 0; r < records; ++r) {
            const int row = header + 1 + r;
            for (int k = 1; k <= columns; ++k) {
                // The cell texts are formatted for the model the exchange runs for.
                plan->m_nModelCode = app ? app->m_nModelCode : 0;
                CString text;
                plan->GetWorkbookCellText(static_cast<WORD>(r), k, text);
                if (k == kNumberColumn && type != kTypeTerStdNew) {
                    double value = 0.0;
                    LeadingNumber(text.str(), value);
                    sheet.SetNumber(row, k, value);
                } else {
                    sheet.SetText(row, k, text);
                }
                Step(progress);
            }
            sheet.CentreVertically(row, kA, row, columns);
            Step(progress);
        }
        sheet.CentreHorizontally(header, kA, header + records, columns);
        sheet.SetThinBorders(header, kA, header + records, columns);
        sheet.FitColumns(kA, columns);
        Step(progress);
    }

    const bool satFinderLine = Contains(kSatFinderLineTypes, type);
    const bool standardLower = Contains(kStandardLowerTypes, type);
    for (int line = 1;; ++line) {
        CString text;
        const int more = plan->GetInfoLine(text);
        if (satFinderLine && line == kSatFinderLine) {
            int programs[kSatFinderSlots] = {1, 1, 1, 1, 1, 1};
            plan->GetSatFinderPrograms(programs);
            text.Format("Sat Finder Programs: %d - %d - %d", programs[0], programs[1], programs[2]);
        }
        const int row = standardLower && line >= kSatFinderLine ? line + kStandardLineShift : line;
        sheet.SetText(row, kA, text);
        sheet.SetBold(row, kA, row, kA);
        sheet.CentreVertically(row, kA, row, kA);
        if (!more) break;
    }
    Step(progress);
    sheet.FitColumns(kA, kA);
    return 1;
}
