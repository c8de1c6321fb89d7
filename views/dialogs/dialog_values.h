// Data exchange of the edit dialogs for values that go back to a record: what the user did not
// change goes back exactly as it was handed in.
#pragma once

class CDataExchange;

// A double in an edit, as DDX_Text shows and reads it; a field whose text still reads as the
// member's own text leaves the member untouched (a value like 0.1 + 0.2 keeps its last bits).
void DDX_TextKeep(CDataExchange* dx, int id, double& value);

// The selected position of a drop-down list; a list left without a selection keeps the
// member's value (never -1). Loading selects the member's position, or none when the list has
// no such entry.
void DDX_CBIndexKeep(CDataExchange* dx, int id, int& index);

// The value cut toward zero to a number of decimals as its digits read: 8.001 stays 8.001 at
// three decimals (8.001 * 1000 is 8000.999... in binary), 11012.37 becomes 11012.3 at one.
double CutDecimals(double value, int decimals);
