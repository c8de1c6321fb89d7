// The memory-file generation tool's workflow around a plan database (CPlanDatabase's
// ImportFromDatabase, SelectModel, ExportForAllModels and TakeSelection are defined with it): the
// import dialog is reached through a registered runner, so that the database never includes
// dialog code; with none registered the dialog counts as cancelled.
#pragma once

#include <functional>
#include <vector>

#include "plan/plan_database.h"

// Shows the import dialog for the open database (the dialog calls SelectModel as the model
// choice changes) and answers IDOK with the selection string ("3T;12M-0;40S-3;") or IDCANCEL.
using DatabaseImportRunner = std::function<INT_PTR(CPlanDatabase& database, CString& selection)>;
// Answers the previous runner; null unregisters.
DatabaseImportRunner RegisterDatabaseImportDialog(DatabaseImportRunner runner);

// The database kind and the dialog's answer for a model code; false for a code the tool does not
// know.
bool DatabaseKindOfModel(int modelCode, int& dbKind, int& answer);

// The 84 models the tool makes memory files for, in the order of the run over every model.
std::vector<int> GenerationModelOrder();
// The name under which the tool offers a model: its display name, apart from code 56, whose
// display name is that of code 36.
CString GenerationModelName(int modelCode);
