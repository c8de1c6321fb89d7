// What the channel-plan export needs from outside the views: the spreadsheet exporter, which
// the spreadsheet subsystem registers, and the unit combo 1092 of the instrument file manager
// form, which the application registers while that form exists.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

class CProgram;

// Writes the record as a workbook at the path; 1 on success, 0 on failure.
using ExcelExporter = std::function<int(const CString& path, CProgram* record, int flags)>;
// Answers the previous exporter; null unregisters.
ExcelExporter RegisterExcelExporter(ExcelExporter exporter);

// TRUE with the combo's selection while the file manager form's window exists.
using FileManagerUnitCombo = std::function<BOOL(int& selection)>;
FileManagerUnitCombo RegisterFileManagerUnitCombo(FileManagerUnitCombo combo);
