/*
 * Builds the PDF report of the ticked loggers: a cover with blank lines to fill in by hand, then
 * an information table and a measurement table for each logger that holds records, and a signature
 * line. WritePdfDocument leads: it checks the logo, collects m_data, draws the cover and passes
 * the document on to the table code. m_data has to be filled before any drawing, since the cover
 * and the footer of each table page print it. The current height y and the next page number travel
 * by reference through the table methods. Heights count upwards from the foot of the page, so
 * moving down means subtracting.
 */
#include "reports/dravimo_report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/model_ranges.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "plan/propriety_plans.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/string_table.h"
#include "platform/ui/progress_dlg.h"

namespace {

using Face = CReportPdf::Face;

enum : UINT {
    IDS_EXPORTING = 21893,
    IDS_PDF_FAILED = 22028,
    IDS_DOCSIS = 22055,
    IDS_PDF_CREATED = 22232,
};

const StringTableEntry kRows[] = {
    {IDS_EXPORTING, "Wait while exporting file"},
    {IDS_PDF_FAILED, "ERROR during pdf file generation!\n Check if file is already open."},
    {IDS_DOCSIS, "DOCSIS"},
    {IDS_PDF_CREATED, "pdf file generated correctly!"},
};
// kRows must stay above this object, because objects at namespace scope are initialised in the
// order in which a file defines them.
const CStringTableRegistrar kRegistrar(kRows);

// The models whose cable-modem tables (channel type 34) get a second part of DOCSIS rows.
constexpr int kDocsisModels[] = {39, 46, 48};
constexpr BYTE kCableModemTable = 34;

// The page and where the logo goes.
constexpr double kPageWidth = 595.276;
// The lower edge of the area in which the logo is centred, which reaches from 581.89 up to 781.89.
constexpr double kLogoBoxTop = 581.89;
// Limits, not a target size: a larger logo is shrunk to fit them, a smaller one keeps its size.
constexpr double kLogoMaxWidth = 400;
constexpr double kLogoMaxHeight = 200;

constexpr int kTableLeft = 50;
// The data-file line keeps the page's margins: as wide as the page less the left margin twice.
constexpr float kDataFileWidth = 595 - 2 * kTableLeft;
constexpr int kDataFileLineStep = 10;
constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 20;
constexpr int kLowestRow = 80;     // a row starting lower goes to the next page
constexpr int kLowestTable = 100;  // a table starting no higher starts on the next page
// Height of the signature line when it has to move to a page of its own.
constexpr int kSignatureTop = 700;

// The cover's blank form: six rows of three fields.
constexpr const char* kAntennaRows[6][3] = {
    {"1. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] Multi-switch", "[ ] Single"},
    {"2. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] Head-end", "[ ] Twin"},
    {"3. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _", "[ ] Quattro"},
    {"4. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _"},
    {"5. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _"},
    {"6. [ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _", "[ ] _ _ _ _ _ _ _ _ _ _"},
};
constexpr float kAntennaColumns[3] = {50, 213, 376};
constexpr char kNoTechnician[] = "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _";
constexpr char kSignature[] = "Signature of the technician: _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";
constexpr char kBadLogo[] = "The company logo cannot be read as a JPEG picture:\n%s\nChoose another picture.";
constexpr int kDateLength = 49;

// n underscores separated by single blanks: a line to write on.
CString WritingLine(int n) {
    // n = 3 gives "_ _ _"; zero or less gives an empty text.
    CString line;
    for (int i = 0; i < n; ++i) line += i == 0 ? "_" : " _";
    return line;
}

// Header tests: the first matching row gives the two lines.
enum class Match { kContains, kIs, kContainsBoth };
struct HeaderRule {
    Match match;
    const char* text;
    const char* also;    // the second text of kContainsBoth
    const char* line1;   // null: unchanged; "" : the text before `text`, trailing blanks removed
    const char* line2;   // null: none
};
constexpr char kBefore[] = "";
// The order matters, since the first match wins: the rule for "Stand." together with "Constel" has
// to precede the two single ones, or a header with both words would lose its second line.
constexpr HeaderRule kHeaderRules[] = {
    {Match::kContains, "[MHz]", nullptr, kBefore, "[MHz]"},
    {Match::kContains, "[MS/s]", nullptr, kBefore, "[MS/s]"},
    {Match::kIs, "Prg.Name", nullptr, "Prg.", "Name"},
    {Match::kContainsBoth, "S.Rate", "CH.BW", "S.Rate", "CH.BW"},
    {Match::kContains, "CARR.", nullptr, kBefore, "Carr. Interl."},
    {Match::kIs, "Lnb Pol", nullptr, "Lnb", "Pol"},
    {Match::kIs, "Di SEqc", nullptr, "DiSEqC", nullptr},
    {Match::kContainsBoth, "Stand.", "Constel", "Standard", "Constell."},
    {Match::kContains, "Stand.", nullptr, "Standard", nullptr},
    {Match::kContains, "Constel", nullptr, "Constell.", nullptr},
    {Match::kContains, "HP/LP", nullptr, "FEC", "HP/LP"},
};
constexpr const char* kDecibelQuantities[] = {"C/N", "SNR", "MER", "V/A", "FLAT", "G.INT", "N.MA", "CSI"};

struct MarginRule {
    Match match;
    const char* text;
    int margin;
};
constexpr MarginRule kMargins[] = {
    {Match::kContains, "Mode", 28},  {Match::kIs, "Ch", 20},         {Match::kContains, "Freq", 14},
    {Match::kContains, "Prg.", 14},  {Match::kIs, "S.Rate", 30},     {Match::kIs, "AU.FR", 24},
    {Match::kIs, "Lnb", 12},         {Match::kIs, "Constell.", 16},  {Match::kContains, "Level", 18},
    {Match::kContains, "Power", 18}, {Match::kIs, "V/A FLAT G.INT", -6}, {Match::kContains, "aBER", 10},
    {Match::kContains, "bBER", 10},  {Match::kIs, "N.MA", 8},        {Match::kIs, "FEC", 32},
    {Match::kContains, "AFC", 32},
};
// The one header whose text is centred on less than its estimate.
constexpr char kNarrowHeader[] = "V/A FLAT G.INT";
constexpr int kNarrowing = 6;
constexpr int kOtherMargin = 4;

bool Contains(const CString& text, const char* part) { return text.Find(part) >= 0; }
bool IsLevelHeader(const CString& header) { return Contains(header, "Level") || Contains(header, "Power"); }

// The cell texts that tell the table's unit, and the unit each tells.
CString UnitOf(const CString& text) {
    // The too-low and too-high messages name no unit, but they do mark a level cell. Such a cell,
    // like one with "dBV", falls through to "[dBuV]" below.
    constexpr const char* kMarkers[] = {"dBuV",           "dBV",             "SIGNAL TOO LOW", "SIGNAL_TOO_LOW",
                                        "SIGNAL TOO HIGH", "SIGNAL_TOO_HIGH", "dBmV",           "dBm"};
    bool marked = false;
    for (const char* marker : kMarkers) marked = marked || Contains(text, marker);
    if (!marked) return CString();
    // "dBmV" must be tested first because it contains "dBm"; the other way round, such a table
    // would be labelled "[dBm]".
    if (Contains(text, "dBmV")) return "[dBmV]";
    if (Contains(text, "dBm")) return "[dBm]";
    return "[dBuV]";
}

int CurrentModel() {
    const CAppState* app = GetAppState();
    // Without an application state the model is 0, which is not among the models with a DOCSIS
    // part.
    return app ? app->m_nModelCode : 0;
}

// A shown column of a table: a column of the logger, or the joined channel and name column.
constexpr int kJoinedColumn = -1;
struct TableColumn {
    int column = 0;
    DravimoHeaderLines lines;
    int width = 0;
    int textWidth = 0;  // the width line 1 is centred on
    int left = 0;
};

struct TableHeader {
    std::vector<TableColumn> columns;
    int firstLevel = -1;  // the logger's first level column, -1 without one
    float fontSize = 9;   // of the header and the cells
    // Widths measured for the 9-point font, in the table's font.
    int Scaled(float width) const { return static_cast<int>(width * fontSize / 9); }
};

CString HeaderOf(CProgram& logger, int column) {
    CString text;
    logger.GetColumnHeader(column, text);
    return text;
}

CString CellOf(CProgram& logger, WORD row, int column) {
    CString text;
    logger.GetCellText(row, column, text);
    return text;
}

// The joined column's header; it finds the "Ch" and "Prg.Name" columns for the rows.
DravimoHeaderLines JoinedHeader(CProgram& logger, int columns, int& chColumn, int& nameColumn) {
    // The first column whose trimmed header matches exactly is taken for each of the two; -1 marks
    // one not found yet.
    int ch = -1, name = -1;
    for (int c = 0; c < columns; ++c) {
        CString header = HeaderOf(logger, c);
        header.Trim();
        if (ch < 0 && header == "Ch") ch = c;
        if (name < 0 && header == "Prg.Name") name = c;
    }
    // For the caller, 0 means "no such column": the row code leaves out index 0 when it joins the
    // texts.
    chColumn = ch < 0 ? 0 : ch;
    nameColumn = name < 0 ? 0 : name;
    // The header is chosen in the order "Ch", "Prg.Name", and then the last column's header if the
    // logger has neither.
    CString text = ch >= 0 ? CString("Ch") : name >= 0 ? CString("Prg.Name") : HeaderOf(logger, columns - 1);
    DravimoHeaderLines lines = CDravimoReport::SplitHeader(CDravimoReport::CollapseHeaderBlanks(text));
    // When both columns exist, the joined header reads "Ch" above "Prg.".
    if (ch >= 0 && name >= 0 && lines.line1 == "Ch" && lines.line2.IsEmpty()) lines.line2 = "Prg.";
    return lines;
}

TableHeader MakeHeader(CProgram& logger, int kind, int& chColumn, int& nameColumn) {
    TableHeader header;
    const int columns = logger.GetColumnCount();
    for (int c = 0; c < columns && header.firstLevel < 0; ++c)
        if (IsLevelHeader(HeaderOf(logger, c))) header.firstLevel = c;
    // The first level column divides the logger's columns between its two tables. With 8 columns
    // and the first level at 5, the information table shows 0 to 4, and the measurement table
    // shows 0, the joined column, and 5 to 7. Without a level column the information table shows
    // them all and the measurement table continues from column 2.
    std::vector<int> shown;
    if (kind == CDravimoReport::kInformationTable) {
        const int end = header.firstLevel < 0 ? columns : header.firstLevel;
        for (int c = 0; c < end; ++c) shown.push_back(c);
    } else {
        shown = {0, kJoinedColumn};
        for (int c = header.firstLevel < 0 ? 2 : header.firstLevel; c < columns; ++c) shown.push_back(c);
    }
    int left = kTableLeft;
    for (int c : shown) {
        TableColumn column;
        column.column = c;
        column.lines = c == kJoinedColumn
                           ? JoinedHeader(logger, columns, chColumn, nameColumn)
                           : CDravimoReport::SplitHeader(CDravimoReport::CollapseHeaderBlanks(HeaderOf(logger, c)));
        const int estimate = static_cast<int>(CDravimoReport::EstimateTextWidth(column.lines.line1));
        column.width = estimate + CDravimoReport::ColumnMargin(column.lines.line1);
        column.textWidth = column.lines.line1 == kNarrowHeader ? estimate - kNarrowing : estimate;
        column.left = left;
        left += column.width;
        header.columns.push_back(column);
    }
    // A table wider than the page between its margins is drawn smaller, columns and texts alike,
    // so that it keeps its proportions and no column runs off the page.
    const int total = left - kTableLeft;
    constexpr int kRoom = static_cast<int>(kPageWidth) - 2 * kTableLeft;
    // The room is 595 - 100 = 495. A table 660 wide gets a font of 9 * 495 / 660 = 6.75, and a
    // column of 80 becomes 60. Each left edge is added up again from the reduced widths, so that
    // the boxes still touch after rounding down.
    if (total > kRoom) {
        header.fontSize = 9.0f * kRoom / static_cast<float>(total);
        left = kTableLeft;
        for (TableColumn& column : header.columns) {
            column.width = column.width * kRoom / total;
            column.textWidth = column.textWidth * kRoom / total;
            column.left = left;
            left += column.width;
        }
    }
    return header;
}

// Draws the header row with its top at y (bold 9); answers where the unit goes, 0 for nowhere.
int DrawHeader(CReportPdf& pdf, const TableHeader& header, int y) {
    // Sets no font itself: the caller must have chosen the bold one at header.fontSize. With
    // several level columns the answer is the middle of the last one.
    int unitX = 0;
    for (const TableColumn& c : header.columns) {
        pdf.Box(static_cast<float>(c.left), static_cast<float>(y), static_cast<float>(c.width), kHeaderHeight);
        const int x1 = c.left + (c.width - c.textWidth) / 2 + 1;
        if (c.lines.unit || !c.lines.line2.IsEmpty()) {
            pdf.Text(static_cast<float>(x1), static_cast<float>(y - 12), c.lines.line1);
            if (c.lines.unit) {
                unitX = c.left + c.width / 2;
            } else {
                const int half = header.Scaled(CDravimoReport::EstimateTextWidth(c.lines.line2) / 2);
                pdf.Text(static_cast<float>(c.left + c.width / 2 - half), static_cast<float>(y - 24), c.lines.line2);
            }
        } else {
            pdf.Text(static_cast<float>(x1), static_cast<float>(y - 20), c.lines.line1);
        }
    }
    return unitX;
}

}  // namespace

// ---- Texts and widths --------------------------------------------------------------------------

float CDravimoReport::EstimateTextWidth(const CString& text) {
    // A rough sum by kind of character, independent of the PDF font: "Freq." counts 8 + 5 + 5 + 5
    // + 2 = 25. Column widths and centring both rest on it, so changing a figure moves the whole
    // table.
    float width = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        // strchr also finds the terminating zero of its string, so a zero character has to be
        // ruled out first. The narrow characters must come before the general letter and digit
        // classes, which would otherwise count them as 5 or 8.
        if (c != '\0' && std::strchr("filtI1", c)) width += 2;
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) width += 5;
        else if (c >= 'A' && c <= 'Z') width += 8;
        else width += 2;
    }
    return width;
}

CString CDravimoReport::CollapseHeaderBlanks(CString header) {
    // Trimming first means that a run found below lies between two words.
    header.Trim();
    const int run = header.Find("  ");
    if (run < 0) return header;
    // The run and the blanks after it become one blank.
    auto collapse = [&header](int at) {
        int end = at;
        while (end < header.GetLength() && header[end] == ' ') ++end;
        if (end >= header.GetLength()) {
            header = header.Left(at);
            return -1;
        }
        header = header.Left(at) + " " + header.Mid(end);
        return at + 1;
    };
    // At most two gaps are handled: the first run of blanks and the gap after the word that
    // follows it. "A  B  C" becomes "A B C".
    int next = collapse(run);
    if (next < 0) return header;
    // The next run after the following word.
    while (next < header.GetLength() && header[next] != ' ') ++next;
    if (next < header.GetLength()) collapse(next);
    return header;
}

DravimoHeaderLines CDravimoReport::SplitHeader(const CString& header) {
    // Starts as the whole header on one line, which is also the answer when nothing below matches.
    DravimoHeaderLines lines{header, CString(), false};
    // Level and power headers are decided first; their second line is the unit found later in the
    // cells.
    if (IsLevelHeader(header)) {
        lines.unit = true;
        return lines;
    }
    for (const char* quantity : kDecibelQuantities)
        if (Contains(header, quantity)) {
            lines.line2 = "[dB]";
            return lines;
        }
    for (const HeaderRule& rule : kHeaderRules) {
        const bool matches = rule.match == Match::kIs             ? header == rule.text
                             : rule.match == Match::kContainsBoth ? Contains(header, rule.text) && Contains(header, rule.also)
                                                                  : Contains(header, rule.text);
        if (!matches) continue;
        if (rule.line1 == kBefore) {
            // "Freq. [MHz]" gives "Freq." here and takes "[MHz]" from the rule as its second line.
            lines.line1 = header.Left(header.Find(rule.text));
            lines.line1.TrimRight();
        } else if (rule.line1) {
            lines.line1 = rule.line1;
        }
        lines.line2 = rule.line2 ? rule.line2 : "";
        return lines;
    }
    return lines;
}

int CDravimoReport::ColumnMargin(const CString& line1) {
    for (const MarginRule& rule : kMargins) {
        const bool matches = rule.match == Match::kIs ? line1 == rule.text : Contains(line1, rule.text);
        if (matches) return rule.margin;
    }
    // no comment
    return kOtherMargin;
}

CString CDravimoReport::LoggerDateText(const BYTE date[3], const BYTE time[2]) {
    // The date bytes are day, month, year and the time bytes hour, minute. 7, 3, 26 with 9, 5
    // gives "07/03/26 09:05". Bytes that are all zero fail the range test, so a logger without a
    // record reads "NOT AVAILABLE".
    const int day = date[0], month = date[1], year = date[2], hour = time[0], minute = time[1];
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 99 || hour > 23 || minute > 59)
        return "NOT AVAILABLE";
    CString text;
    text.Format("%02d/%02d/%02d %02d:%02d", day, month, year, hour, minute);
    return text;
}

BOOL CDravimoReport::IsReadableJpeg(const CString& path) {
    // A document of its own without an error handler: the check shows nothing.
    if (!AfxCheckReadableFile(path)) return FALSE;  // a pipe given as the logo is not waited on
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (!doc) return FALSE;
    // The library takes a header cut short before the picture's size for a picture of no size.
    std::string bytes;
    HPDF_Image image = AfxReadFile(path, bytes) ? LoadJpegBytes(doc, bytes) : nullptr;
    // The size must be read before HPDF_Free, because the image belongs to the document and goes
    // with it.
    const BOOL readable = image && HPDF_Image_GetWidth(image) > 0 && HPDF_Image_GetHeight(image) > 0;
    HPDF_Free(doc);
    return readable;
}

// ---- The document ------------------------------------------------------------------------------

CDravimoReport::ReportData CDravimoReport::CollectReportData() {
    ReportData data;
    CAppState* app = GetAppState();
    CInstrument* instrument = app ? app->m_pInstrument : nullptr;
    // These stay zero without an instrument, and the report then prints version 0.0 and serial
    // number 0.
    BYTE major = 0, minor = 0;
    long serial = 0;
    if (instrument) {
        instrument->GetModelName(data.model);
        major = instrument->GetVersionMajor();
        minor = instrument->GetVersionMinor();
        serial = static_cast<int32_t>(instrument->GetSerialNumber());
    }
    data.firmware.Format("FW version: %d.%d", major, minor);
    data.serial.Format("Serial number: %ld", serial);
    data.date = DateText().Left(kDateLength);
    data.technician = TechnicianText().Left(kTechnicianLength);
    // With no name given, a row of underscores leaves room to write one by hand.
    if (data.technician.IsEmpty()) data.technician = kNoTechnician;
    return data;
}

BOOL CDravimoReport::CheckLogo() const {
    // An empty path passes, since the logo is optional. A bad one is reported here, so the caller
    // only has to stop.
    if (m_logoPath.IsEmpty() || IsReadableJpeg(m_logoPath)) return TRUE;
    CString text;
    text.Format(kBadLogo, m_logoPath.GetString());
    AfxMessageBox(text, MB_ICONERROR);
    return FALSE;
}

BOOL CDravimoReport::WritePdfDocument(const CString& path) {
    // A report without the logo the user chose is not made.
    if (!CheckLogo()) return FALSE;
    CReportPdf pdf;
    if (!pdf.Doc() || !pdf.Page()) return FALSE;
    // Must come before WriteCover, which prints these fields.
    m_data = CollectReportData();
    // The cover text starts at 580, or at 550 under a logo, whose area begins at 581.89.
    float y = 580;
    if (!m_logoPath.IsEmpty()) {
        HPDF_Image logo = pdf.LoadJpeg(m_logoPath);
        if (!logo) return FALSE;  // the library has said why
        double w = HPDF_Image_GetWidth(logo), h = HPDF_Image_GetHeight(logo);
        // Two steps, width then height, each scaling both sides so the proportions hold. A logo of
        // 800 x 300 becomes 400 x 150 in the first; one of 300 x 600 passes the first and becomes
        // 100 x 200 in the second.
        if (w > kLogoMaxWidth) {
            h *= kLogoMaxWidth / w;
            w = kLogoMaxWidth;
        }
        if (h > kLogoMaxHeight) {
            w *= kLogoMaxHeight / h;
            h = kLogoMaxHeight;
        }
        const int x = static_cast<int>((kPageWidth - w) / 2);
        const int top = static_cast<int>((kLogoMaxHeight - h) / 2 + kLogoBoxTop);
        pdf.DrawImage(logo, static_cast<float>(x), static_cast<float>(top), static_cast<float>(w), static_cast<float>(h));
        y = 550;
    }
    WriteCover(pdf, y);
    WritePageNumber(pdf, 1);
    // Must follow the cover, which is page 1; the table pages are numbered from 2.
    const BOOL sections = WriteLoggerSections(pdf);
    const BOOL saved = pdf.Save(path);
    return sections && saved;
}

void CDravimoReport::WriteCover(CReportPdf& pdf, float y) {
    pdf.SetFont(Face::Bold, 12);
    pdf.Text(50, y, "Antennas:");
    y -= 25;
    pdf.SetFont(Face::Regular, 10);
    // Only this form follows the starting height. Its six rows run from 555 to 455, or from 525 to
    // 425 under a logo, and so stay above the blocks below, whose heights are fixed.
    for (const auto& row : kAntennaRows) {
        for (int k = 0; k < 3; ++k) pdf.Text(kAntennaColumns[k], y, row[k]);
        y -= 20;
    }

    const CString address = WritingLine(45), notes = WritingLine(51);
    pdf.SetFont(Face::Bold, 12);
    pdf.Text(50, 350, "Object Address:");
    pdf.SetFont(Face::Regular, 10);
    for (float line : {350.f, 330.f, 310.f}) pdf.Text(150, line, address);

    pdf.SetFont(Face::Bold, 12);
    pdf.Text(50, 250, "Notes:");
    pdf.SetFont(Face::Regular, 10);
    for (float line : {250.f, 230.f, 210.f}) pdf.Text(95, line, notes);

    pdf.SetFont(Face::Bold, 12);
    pdf.Text(50, 150, "Dravimo Report Document:");
    pdf.SetFont(Face::Regular, 10);
    // The same two lines are printed in the footer of the table pages, there at heights 40 and 30.
    WriteReportLines(pdf, 130, 110);
}

void CDravimoReport::WriteReportLines(CReportPdf& pdf, float meterY, float dateY) {
    // Each Text call answers an x from which the next item is placed, so a long model name pushes
    // the firmware and serial number to the right.
    float x = pdf.Text(50, meterY, "Meter Type: " + m_data.model);
    x = pdf.Text(x + 30, meterY, m_data.firmware);
    pdf.Text(x + 30, meterY, m_data.serial);
    x = pdf.Text(50, dateY, "Date: " + m_data.date);
    pdf.Text(x + 50, dateY, "Technician: " + m_data.technician);
}

void CDravimoReport::WritePageNumber(CReportPdf& pdf, int number) {
    CString text;
    text.Format("- %d -", number);
    pdf.Text(290, 15, text);
}

// Leaves the regular 8-point font set, so whoever draws next must choose a font again.
void CDravimoReport::WritePageFooter(CReportPdf& pdf) {
    pdf.SetFont(Face::Bold, 9);
    pdf.Text(50, 50, "Dravimo Report Document:");
    pdf.SetFont(Face::Regular, 8);
    WriteReportLines(pdf, 40, 30);
}

bool CDravimoReport::AddTablePage(CReportPdf& pdf, int& pageCount) {
    if (!pdf.AddPage()) return false;
    pdf.SetFont(Face::Regular, 9);
    // pageCount holds the number of the next page: it is printed first and then advanced.
    WritePageNumber(pdf, pageCount++);
    WritePageFooter(pdf);
    return true;
}

BOOL CDravimoReport::WriteLoggerSections(CReportPdf& pdf) {
    // This exact value makes the first table open a page of its own instead of drawing on the
    // cover.
    int y = kTableTop;
    int pageCount = 2;
    CProgressDlg progress;
    progress.Show(IDS_EXPORTING);
    // Two steps for each ticked logger, one per table. Loggers that are skipped take none, so the
    // bar may end short of its range.
    progress.SetRange(2 * m_tickedCount);

    BOOL ok = TRUE;
    int start = 0;
    for (int n = 0; n < m_tickedCount && ok; ++n) {
        // `start` carries the position from one call to the next: "L0;L2;" yields "L0" and then
        // "L2". The number behind the L is the logger's index in the group.
        CString token = m_selection.Tokenize(";", start);
        if (token.IsEmpty() || token.Find('L') < 0) continue;
        token.Remove('L');
        const BYTE index = static_cast<BYTE>(std::atoi(token.GetString()));
        // Every logger that holds records is reported, however many.
        const WORD records = GetLoggerRecordCount(index);
        if (CProgram* logger = GetLogger(index)) logger->m_nModelCode = CurrentModel();
        // A logger without records is passed over without an error and leaves y where it was.
        if (records == 0) continue;

        int chColumn = 0, nameColumn = 0;
        ok = WriteLoggerTable(pdf, index, kInformationTable, y, chColumn, nameColumn, pageCount);
        progress.Step();
        // The gap before the measurement table. If it brings y down to kLowestTable or below, that
        // table opens a new page.
        y -= 30;
        if (ok) {
            ok = WriteLoggerTable(pdf, index, kMeasurementTable, y, chColumn, nameColumn, pageCount);
            progress.Step();
            y -= 40;
        }
        // Shown once at most, because a failure also ends the loop.
        if (!ok) AfxMessageBox(IDS_PDF_FAILED, MB_ICONERROR);
    }
    progress.Close();
    if (!ok) return FALSE;

    y -= 10;
    // The signature needs the same free height as a table row; with less it goes to the top of a
    // new page, which still gets its number and footer.
    if (y < kLowestRow) {
        if (!AddTablePage(pdf, pageCount)) return FALSE;
        y = kSignatureTop;
    }
    pdf.SetFont(Face::Regular, 10);
    pdf.Text(70, static_cast<float>(y), kSignature);
    return TRUE;
}

CString CDravimoReport::DataFileLine(CProgram& logger) const {
    // Decides two things below: which item holds the source, and whether the line also names the
    // record's text before the logger.
    const bool grouped = IsLoggerGroupModel(CurrentModel());
    CPropriety* record = logger.GetPropriety();
    // Items a record does not have read as zeros.
    BYTE source[16] = {};
    BYTE temperature = 0;
    BYTE date[3] = {};
    BYTE time[2] = {};
    CString recordText;
    if (record) {
        record->GetValue(grouped ? PVT_SOURCE_ZV38 : PVT_SOURCE, source);
        record->GetValue(PVT_TEMPERATURE, &temperature);
        record->GetValue(PVT_LOGGER_DATE, date);
        record->GetValue(PVT_LOGGER_TIME, time);
        recordText = record->GetText();
    }
    const auto* sourceText = reinterpret_cast<const char*>(source);
    // Reads at most 15 of the 16 bytes, so a source text without a terminating zero cannot run
    // past the buffer.
    const CString sourceLine(sourceText, static_cast<int>(strnlen(sourceText, sizeof source - 1)));
    CString degrees;
    degrees.Format("%u ", static_cast<unsigned>(temperature));
    degrees += W1252("°C");
    const CString when = LoggerDateText(date, time);
    CString line;
    if (grouped)
        line.Format("DATAFILE: %s - %s     SOURCE: %s     TEMPERATURE: %s     DATE: %s", recordText.GetString(),
                    logger.GetName().GetString(), sourceLine.GetString(), degrees.GetString(), when.GetString());
    else
        line.Format("DATAFILE: %s     SOURCE: %s     TEMPERATURE: %s     DATE: %s", logger.GetName().GetString(),
                    sourceLine.GetString(), degrees.GetString(), when.GetString());
    return line;
}

BOOL CDravimoReport::WriteLoggerTable(CReportPdf& pdf, BYTE index, int kind, int& y, int& chColumn,
                                     int& nameColumn, int& pageCount) {
    CProgram* logger = GetLogger(index);
    if (!logger) return FALSE;
    const int model = CurrentModel();
    logger->m_nModelCode = model;
    const WORD rows = logger->GetCount();
    // Both conditions are needed, the table type and the model; otherwise the table has a single
    // part.
    const bool docsis = logger->GetTypeCode() == kCableModemTable &&
                        std::find(std::begin(kDocsisModels), std::end(kDocsisModels), model) != std::end(kDocsisModels);
    const int parts = docsis ? 2 : 1;

    // y equal to kTableTop means that nothing has been drawn for the tables yet. At 100 or lower,
    // a title and header would leave no useful room for rows.
    if (y == kTableTop || y <= kLowestTable) {
        if (!AddTablePage(pdf, pageCount)) return FALSE;
        y = kTableTop;
    }
    pdf.SetFont(Face::Bold, 9);
    // For the measurement table this also sets chColumn and nameColumn, which the rows below read.
    // The information table has no joined column and leaves them alone.
    const TableHeader header = MakeHeader(*logger, kind, chColumn, nameColumn);
    if (kind == kInformationTable) {
        // A long logger name wraps within the page and moves the table down by the lines it takes.
        const std::vector<CString> lines = pdf.WrapText(DataFileLine(*logger), kDataFileWidth);
        // Only lines after the first move y, so a name that fits on one line leaves the layout
        // unchanged.
        for (size_t j = 0; j < lines.size(); ++j) {
            if (j > 0) y -= kDataFileLineStep;
            pdf.Text(kTableLeft, static_cast<float>(y), lines[j]);
        }
        y -= 20;
        pdf.Text(kTableLeft, static_cast<float>(y), "Logger Informations:");
        y -= 10;
    } else {
        pdf.Text(kTableLeft, static_cast<float>(y), "Logger Measures:");
        y -= 10;
    }

    const CString docsisText = CString::FromId(IDS_DOCSIS);
    // Part 1 draws all rows. Part 2 repeats the header and draws only the rows whose column 1
    // reads "DOCSIS".
    for (int part = 1; part <= parts; ++part) {
        // Kept because y moves on with the rows, while the unit is written back into this header
        // later.
        int headerTop = y;
        pdf.SetFont(Face::Bold, header.fontSize);
        int unitX = DrawHeader(pdf, header, y);
        y -= kHeaderHeight;
        pdf.SetFont(Face::Regular, header.fontSize);
        bool unitShown = false;
        for (WORD row = 0; row < rows; ++row) {
            // Tested before a row is drawn. The lowest possible row starts at 80 and ends at 60,
            // just above the footer's first line at 50.
            if (y < kLowestRow) {
                if (!AddTablePage(pdf, pageCount)) return FALSE;
                // AddTablePage leaves the footer's font set, so the table's bold font has to be
                // chosen again before the header is drawn.
                pdf.SetFont(Face::Bold, header.fontSize);
                y = kTableTop;
                headerTop = y;
                unitX = DrawHeader(pdf, header, y);
                y -= kHeaderHeight;
                pdf.SetFont(Face::Regular, header.fontSize);
                // The new page has its own header, whose unit must be filled in again from the
                // cells that follow.
                unitShown = false;
            }
            if (part == 2) {
                CString type = CellOf(*logger, row, 1);
                if (type.Trim() != docsisText) continue;
            }
            for (const TableColumn& c : header.columns) {
                CString text;
                if (c.column == kJoinedColumn) {
                    // Channel and name are joined without a separator of their own; index 0 means
                    // that the column was not found.
                    if (chColumn != 0) text += CellOf(*logger, row, chColumn);
                    if (nameColumn != 0) text += CellOf(*logger, row, nameColumn);
                    text.Trim();
                } else {
                    text = CellOf(*logger, row, c.column);
                }
                if (!unitShown) {
                    // Has to look at the whole cell text, before the unit is cut off further down.
                    const CString unit = UnitOf(text);
                    if (!unit.IsEmpty()) {
                        if (unitX != 0) {
                            pdf.SetFont(Face::Bold, header.fontSize);
                            const int half = header.Scaled(EstimateTextWidth(unit) / 2);
                            pdf.Text(static_cast<float>(unitX - half), static_cast<float>(headerTop - 24), unit);
                            // Back to the regular font, or the rest of the cells would be printed
                            // bold.
                            pdf.SetFont(Face::Regular, header.fontSize);
                        }
                        // Set even when no header column takes a unit, which ends the search for
                        // this page.
                        unitShown = true;
                    }
                }
                // The first level column keeps the full message; the level and quality columns
                // after it get the short form. The joined column, numbered -1, can never pass this
                // test.
                if (kind == kMeasurementTable && header.firstLevel >= 0 && c.column > header.firstLevel) {
                    if (Contains(text, "TOO LOW") || Contains(text, "TOO_LOW")) text = "TOO LOW";
                    else if (Contains(text, "TOO HIGH") || Contains(text, "TOO_HIGH")) text = "TOO HIGH";
                }
                // Cuts from "dB" onwards, since the unit stands in the header: "65.2dBuV" is
                // printed as "65.2".
                const int decibels = text.Find("dB");
                if (decibels >= 0) text = text.Left(decibels);
                pdf.Box(static_cast<float>(c.left), static_cast<float>(y), static_cast<float>(c.width), kRowHeight);
                // The indent of 3 shrinks with the font, while the row height and the drop of 16
                // stay fixed, so a reduced table keeps its row spacing.
                pdf.Text(static_cast<float>(c.left + header.Scaled(3)), static_cast<float>(y - 16), text);
            }
            y -= kRowHeight;
        }
    }
    return TRUE;
}
