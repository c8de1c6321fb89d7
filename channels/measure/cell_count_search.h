// Loading measurement tables whose rows were stored with fewer cells than the class keeps. Older
// instruments wrote 20 cells a row (and 20 order bytes), and nothing in the file says how many:
// the body (rows, column order and what follows them) is read with N cells, N falling from the
// layout's number, until a pass reads through and the table accepts what it read (for instance
// version values in range). Both the ZV32Y and the ZV38/KOJ tables load this way.
#pragma once

#include <functional>

#include "platform/base/cstring.h"

class CArchive;

// What sends a pass back for one cell fewer.
enum class CellCountRetry : BYTE {
    kOnRejection,                // a pass that answers false; its archive errors end the load
    kOnRejectionOrArchiveError,  // that, and a pass that throws an archive error (a file ending too soon)
};

// Runs pass(body, cells) for cells = firstCells, firstCells - 1, ... until a pass answers true, and
// answers that cell count. The main archive `ar` is flushed first (its read-ahead given back to the
// file) and the file's position noted; each pass reads through a second loading archive opened on
// the file at that position, which is closed after an accepted pass, so `ar` reads on just behind
// what that pass read. A pass must take nothing into the table before it has read all it needs:
// the engine's ReadBody does so. No pass is tried below one cell: the load then fails as a damaged
// file (CArchiveException). A table's LoadBody searches thus:
//     SearchCellCount(ar, m_family.row->cells, retry, [&](CArchive& body, int cells) {
//         ReadBody(body, count, capacity, cells);
//         return m_nVersionInfo < 1 || MeasureVersionsAccepted(cells, m_family.row->cells, ...);
//     });
int SearchCellCount(CArchive& ar, int firstCells, CellCountRetry retry,
                    const std::function<bool(CArchive& body, int cells)>& pass);

// The version values the instruments write behind their tables: hardware revision 100 to 300,
// firmware major 1 to 9, minor 0 to 99. Values outside say the rows were read with a wrong cell count.
bool MeasureVersionsPlausible(int hardwareRevision, int firmwareMajor, int firmwareMinor);

// The hardware revision a table keeps of what the meter answered: the answer when it is one a
// stored table holds (100 to 300), else kMeasureRevisionNotGiven. Older firmware answers 0, and
// a table stamped with any other value would not load again.
constexpr int kMeasureRevisionNotGiven = 0;
int MeasureRevisionToKeep(int answered);

// Whether a pass with `cells` cells read the versions of a table that `layoutCells` cells make:
// plausible versions, or, at the layout's own count (the only one this program writes), a
// revision the meter did not give beside plausible firmware versions.
bool MeasureVersionsAccepted(int cells, int layoutCells, int hardwareRevision, int firmwareMajor, int firmwareMinor);
