/*
 * Finds loggers in a group by cleaned name, copies their records out as fixed-size rows, and turns
 * the text cells of those rows into report texts and numbers. A dialog usually goes from a name to
 * an index with FindLoggerByName, then uses that index for the record count and the records.
 * Counting and copying also depend on the application's current model, while the name lookup does
 * not. The text helpers hold no state of the group and work on what they are given.
 */
#include "reports/logger_group.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/model_ranges.h"
#include "plan/program.h"

namespace {

// Both ends of a range belong to it: {8, 9} admits 8 and 9, while 7 and 25 fall into gaps.
constexpr ModelRange kIctRecordModels[] = {{6, 6}, {8, 9}, {14, 24}, {26, 105}, {1001, 1001}};

// The blank is the only white space here, so a tab inside a name survives cleaning.
constexpr char kCleanedCharacters[] = {' ', '\\', '|', '/', '*', '?', '"', '<', '>'};

constexpr int kTypeLength = 13;
constexpr int kReportFieldLength = 12;

// Without an application state the model is 0, which lies in no range of either table, so counting
// and copying are refused.
int CurrentModel() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}

}  // namespace

const char* RecordTypeText(BYTE kind) { return kind < std::size(kRecordTypes) ? kRecordTypes[kind] : "????"; }

bool IsIctRecordModel(int modelCode) { return InRanges(kIctRecordModels, modelCode); }

bool IsLoggerGroupModel(int modelCode) {
    static constexpr ModelRange kLoggerGroupModels[] = {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59},
                                                        {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105},
                                                        {1001, 1001}};
    return InRanges(kLoggerGroupModels, modelCode);
}

CString CleanLoggerName(CString name) {
    for (char c : kCleanedCharacters) name.Remove(c);
    return name;
}

// Trimming comes first and sees only the outer ends: in "/", tab, "A" the slash shields the tab,
// which is still there after cleaning.
CString ListedLoggerName(CString name) { return CleanLoggerName(name.Trim()); }

CString GetRecordType(MeasureRow& record) {
    CString type = record.Cell(kCellType);
    type.Remove(' ');
    // Thirteen characters and the terminator make at most 14 bytes, which keeps the write below
    // off the next cell.
    type = type.Left(kTypeLength);
    BYTE* cell = record.Bytes() + kCellType * kMeasureCellSize;
    // The terminator is copied too; without it the rest of a longer old text would still be read
    // as part of the type.
    std::memcpy(cell, type.GetString(), static_cast<size_t>(type.GetLength()) + 1);
    return type;
}

CString OverflowText(const CString& cell, const char* below, const char* above) {
    // The cut has to precede the comparisons, since "SIGNAL TOO LOW" matches only as "SIGNAL TOO
    // L".
    const CString field = cell.Left(kReportFieldLength);
    if (field == "SIGNAL TOO L") return below;
    if (field == "SIGNAL TOO H") return above;
    return field;
}

CString LevelText(const CString& cell) { return OverflowText(cell, "<25.0", ">125.0"); }

double ReadDecimal(const char* text) {
    // Only the plain decimal form: strtod alone would also take hexadecimal, "inf" and "nan".
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // No digit was found: either nothing follows the sign, or just a point. A single digit such as
    // "5" also ends at digits + 1, hence the test for the point.
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        // An exponent counts only with a digit behind it, so "7e" reads as 7.
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            p = exponent;
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
    }
    // Created on the first call and kept from then on, so the point is the decimal sign whatever
    // locale the process runs in.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // Copying just the scanned span ends the text where the scan stopped: "0x10" is passed on as
    // "0".
    const std::string number(start, p);
    return strtod_l(number.c_str(), nullptr, cLocale);
}

// ---- Access to the group ----------------------------------------------------------------------

BOOL CLoggerGroupAccess::FindLoggerByName(const CString& name, BYTE& index) const {
    if (!m_pLoggerGroup) return FALSE;
    const INT_PTR children = m_pLoggerGroup->GetCount();
    // The smallest limit wins: with 258 children and a count of 400 the search covers 0 to 255.
    // That also keeps the cast of i to BYTE lossless.
    const INT_PTR last = std::min<INT_PTR>({kMaxLoggers, m_loggerCount, children});
    for (INT_PTR i = 0; i < last; ++i) {
        CPlan_Memory* logger = m_pLoggerGroup->GetAt(i);
        // An empty slot is passed over but keeps its place, so later indexes still match the
        // group's children.
        if (!logger) continue;
        if (CleanLoggerName(logger->GetName()) == name) {
            index = static_cast<BYTE>(i);
            return TRUE;
        }
    }
    return FALSE;
}

// The logger count is not consulted, only the group's own children. The cast also yields null for
// a child that is no CProgram, such as a folder.
CProgram* CLoggerGroupAccess::GetLogger(BYTE index) const {
    if (!m_pLoggerGroup || index >= m_pLoggerGroup->GetCount()) return nullptr;
    return dynamic_cast<CProgram*>(m_pLoggerGroup->GetAt(index));
}

WORD CLoggerGroupAccess::GetLoggerRecordCount(BYTE index) const {
    CProgram* logger = GetLogger(index);
    if (!logger || !IsIctRecordModel(CurrentModel())) return 0;
    return logger->GetCount();
}

MeasureRow CLoggerGroupAccess::GetLoggerRecord(BYTE logger, WORD record, BOOL& ok) const {
    MeasureRow copy;
    ok = TRUE;
    CProgram* table = GetLogger(logger);
    if (!table || !IsIctRecordModel(CurrentModel()) || record >= table->GetCount()) {
        ok = FALSE;
        return copy;
    }
    // The logger writes a whole row of its own size; the report takes the first 300 bytes.
    std::vector<BYTE> row(std::max<size_t>(table->GetRecordSize(), copy.bytes.size()), 0);
    // The read goes into the separate buffer, so a failed one leaves nothing half-written in the
    // answer.
    if (!table->GetRecord(record, row.data())) {
        ok = FALSE;
        return copy;
    }
    std::copy_n(row.begin(), copy.bytes.size(), copy.bytes.begin());
    return copy;
}
