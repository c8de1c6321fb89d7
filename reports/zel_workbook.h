// The broadcaster's report workbook: the sheet "Report" laid out as the broadcaster's form (our
// own labels and frames around the cells the form fixes), filled with the report notes and the
// measurements of a ZEL report, and saved as ".xlsx" in one piece.
#pragma once

#include <array>
#include <string>

#include "reports/zel_report_data.h"

inline constexpr int kZelNoteCount = 12;
// The notes as the user typed them (UTF-8): a workbook holds every character.
using ZelNotes = std::array<std::string, kZelNoteCount>;

// The name the report is saved under: the chosen one, with ".xlsx" appended unless it already
// ends in that extension, in any case.
CString ZelReportPath(const CString& chosen);

// Writes the workbook to path; FALSE when it could not be saved (nothing then replaces a file
// already there, and `osError`, when given, holds the system's reason or 0).
BOOL WriteZelWorkbook(const CZelReportData& data, const ZelNotes& notes, const std::string& path,
                      int* osError = nullptr);
