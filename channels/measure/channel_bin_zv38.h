// CChannel_Bin_ZV38 (type code 33): the measurement table of the ZV38 family, the engine
// (measure_table.h) with the family's description and what the description cannot say: 20
// kinds on the 21-cell rows with kind 18 never shown, a detail block read with the logger
// (named values per programme, stored when versionInfo is 2), rows read with ReadLoggerEx.
// The KOJ edition (channel_bin_koj.h) builds on it.
//
// Files of older instruments hold fewer cells a row than the class: loading tries the class's
// cell count and then one less, as long as the version values that follow read out of range.
#pragma once

#include <array>
#include <vector>

#include "channels/measure/cell_count_search.h"
#include "channels/measure/measure_table.h"

// The family's kinds. Kind 18 has a title of blanks: with all twenty kinds present it is the
// column not shown.
inline constexpr MeasureKind kZv38MeasureKinds[20] = {
    {{"Prg", "   ", "   "}, 3},
    {{"  Mode   ", "         ", "         "}, 9},
    {{"Ch ", "   ", "   "}, 3},
    {{" Freq.  ", "        ", "  [MHz] "}, 8},
    {{"Local", " Osc ", "[MHz]"}, 5},
    {{"Prg.Name", "        ", "        "}, 8},
    {{"  Stand. ", "   or    ", " Constel "}, 9},
    {{"   S.Rate   ", "     or     ", "   CH.BW.   "}, 12},
    {{"  AU.FR   ", "  CARR.   ", "  INTERL. "}, 10},
    {{"Lnb Pol ", "        ", "SEGMENTS"}, 8},
    {{"DiSEqC", "      ", "LAYER "}, 6},
    {{"   Level    ", "     or     ", "   Power    "}, 12},
    {{"    C/N   ", "    MER   ", "    EVM   "}, 10},
    {{"    V/A     ", "    MODE    ", "   G.INT    "}, 12},
    {{" aBER ", "      ", " PER  "}, 6},
    {{" bBER ", "      ", "      "}, 6},
    {{" N.MA. ", "       ", "       "}, 7},
    {{"   FEC   ", "  HP/LP  ", "CODE RATE"}, 9},
    {{"     ", "     ", "     "}, 5},
    {{"QLTY", "    ", "    "}, 4},
};

// The property record of the family's tables.
CPropriety* NewProprietyBinZV38();

class CChannel_Bin_ZV38 : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_ZV38)
public:
    // versionInfo of the tables the family's reader builds: the versions and the detail block.
    static constexpr int kVersionWithDetail = 2;
    static constexpr int kDetailHeaderSize = 48;  // the instrument's file header, not read

    CChannel_Bin_ZV38();
    explicit CChannel_Bin_ZV38(WORD capacity);
    // Takes the property record (a CPropriety_Bin_ZV38); count and capacity from it.
    explicit CChannel_Bin_ZV38(CPropriety* propriety);

    // The detail of a row from the detail block. FALSE for a row at or past the count, a mode
    // above 1, no block, or an item past the entry's items (count is then the entry's). A row
    // without an entry: empty text, count 0, TRUE. Mode 0: the entry's name. Mode 1, item 0:
    // every item as "name: value" a line; item n: "name\nvalue" of item n alone.
    int GetCellDetail(WORD row, BYTE mode, BYTE item, CString& text, BYTE& count) override;

    // ---- Own slots ----
    // A copy of the bytes; the block held before is freed.
    virtual void SetDetailBlock(const BYTE* bytes, WORD length);
    // The header through the property record (when one is attached), then ReadLoggerEx of the
    // record's file number (mode 0) or the given one; the columns follow the rows read, even
    // after a failed read.
    virtual int ReadRowsFromInstrument(BYTE mode, BYTE file);
    // The ZV38 plans' standard codec; nothing of the table uses it.
    virtual BOOL DecodeStandard(const BYTE* program, int& kind, int& subIndex);
    virtual void EncodeStandard(BYTE* program, int kind, int subIndex);

    WORD GetDetailLength() const { return static_cast<WORD>(m_detailBlock.size()); }
    const std::vector<BYTE>& GetDetailBlock() const { return m_detailBlock; }

protected:
    explicit CChannel_Bin_ZV38(const MeasureFamily& family) : CMeasureTableRecord(family) {}
    CChannel_Bin_ZV38(const MeasureFamily& family, WORD capacity) : CMeasureTableRecord(family, capacity) {}
    CChannel_Bin_ZV38(const MeasureFamily& family, CPropriety* propriety) : CMeasureTableRecord(family, propriety) {}

    // The detail block, when versionInfo is 2.
    void SerializeBeforePropriety(CArchive& ar) override;
    // The cell-count search over the rows, the order and what follows.
    void LoadBody(CArchive& ar, WORD count, WORD capacity) override;
    // The loader tells a wrong cell count by the versions: only a revision it loads back is kept.
    int KeptRevision(int answered) const override { return MeasureRevisionToKeep(answered); }

    std::vector<BYTE> m_detailBlock;  // its size is the stored detail length
};
