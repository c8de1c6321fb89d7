// The measurement table of the ZV32Y family (type 31): the engine with the family's kinds, its
// count of nineteen columns when all twenty kinds are present and cells cut to their width in
// printed rows. On load it finds the cell count of older files (cell_count_search.h) and gives
// the COFDM rows of three models a PASS/MARG/FAIL verdict from their N.MA. cell.
#pragma once

#include "channels/measure/cell_count_search.h"
#include "channels/measure/measure_table.h"

class CChannel_Bin_ZV32Y : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_ZV32Y)
public:
    CChannel_Bin_ZV32Y();
    explicit CChannel_Bin_ZV32Y(WORD capacity);
    explicit CChannel_Bin_ZV32Y(CPropriety* propriety);

protected:
    // Rows of 21 cells, else of one cell fewer while the file ends too soon or the versions
    // behind the rows come out of range; then the verdicts.
    void LoadBody(CArchive& ar, WORD count, WORD capacity) override;
    // The loader tells a wrong cell count by the versions: only a revision it loads back is kept.
    int KeptRevision(int answered) const override { return MeasureRevisionToKeep(answered); }

private:
    // Cell 19 of a COFDM row from its N.MA. cell: PASS from 7, MARG from 0, FAIL below; a cell
    // that holds no number leaves the row as stored.
    void ApplyVerdict(WORD row);
};
