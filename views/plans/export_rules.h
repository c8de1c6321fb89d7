// What the text and the workbook exports of a channel table share: the words that give a column
// its unit, the level units and how a cell names one, and numbers read with a decimal point.
#pragma once

#include <algorithm>
#include <iterator>

#include "platform/base/cstring.h"

class CProgram;

namespace export_rules {

// Titles that get a unit suffix of their own.
inline const char* const kDecibelTitleWords[] = {"C/N", "SNR", "MER", "V/A", "FLAT", "G.INT", "N.MA", "CSI"};

struct LevelUnitName {
    double offset;  // subtracted from a dBuV level
    const char* name;
};
// By the unit's number: 0 dBuV, 1 dBmV, 2 dBm.
inline constexpr LevelUnitName kLevelUnits[] = {{0, "dBuV"}, {60, "dBmV"}, {107, "dBm"}};

inline bool IsLevelUnit(int unit) { return unit >= 0 && unit < static_cast<int>(std::size(kLevelUnits)); }

inline bool Contains(const CString& text, const char* word) { return text.Find(word) >= 0; }

template <size_t N>
bool ContainsAny(const CString& text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return Contains(text, w); });
}

// The unit a cell of a table's first row names: dBuV also for the out-of-range texts that only
// dBuV meters show; -1 when the cell names none.
int CellLevelUnit(const CString& cell);

// The number at the start of the text, read with a decimal point whatever the desktop's locale.
bool ParseNumber(const CString& text, double& value);

// A level as the tables write it ("%3.1f").
CString FormatLevel(double value);

// The column's title, trimmed, with its first run of blanks and the run after the next word
// each made one blank.
CString ColumnTitle(CProgram* record, int column);

}  // namespace export_rules
