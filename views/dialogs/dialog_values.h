// Helpers shared by the edit dialogs for values that come back to a record.
#pragma once

// The double a field shows for a value, read back as the data exchange reads it.
double ShownDouble(double value);
// A value the user left as it was shown goes back exactly as handed in, not as its text
// parses (the records keep untouched values' bytes).
void KeepUntouched(double& value, double handedIn);

class CDataExchange;
// The selected position of a drop-down list; a list left without a selection keeps the
// member's value (never -1). Loading selects the member's position, or none when the list has
// no such entry.
void DDX_CBIndexKeep(CDataExchange* dx, int id, int& index);
