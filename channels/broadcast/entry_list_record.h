// What the records that keep their entries in one array of fixed-size slots share (the standard
// plans, the KELVO plans, the Rpl preset lists): the slots with the count and capacity words,
// copying, handing out and deleting entries, and the list texts whose columns take their widths
// from the column titles (column 0 numbers the rows). Each record keeps its own rules for
// count, capacity and storing an entry, and fills in the cells of its columns.
//
// Invariant: the array is a whole number of slots; an entry below the count lies in it.
#pragma once

#include <span>
#include <vector>

#include "plan/program.h"

class CEntryListRecord : public CProgram {
public:
    ~CEntryListRecord() override = default;

    // The property record's file number; -1 without one.
    int GetFileNumber() override;
    WORD GetCount() override { return m_wCount; }
    WORD GetCapacity() override { return m_wCapacity; }
    WORD GetRecordSize() override { return m_wEntrySize; }
    // Between slots of the array; nothing when either lies beyond it.
    void CopyRecord(WORD from, WORD to) override;
    // Below the count (1); 0 otherwise.
    int GetRecord(WORD index, BYTE* destination) override;
    // The entries after it move down one and the count goes down by one through SetCount.
    int DeleteRecord(WORD index) override;

    // ---- Texts from the column titles ----
    int GetColumnHeader(int column, CString& text) override;
    // Column 0 "%03d" of row + 1, the others CellText; 0 (empty) from the count on.
    int GetCellText(WORD row, int column, CString& text) override;
    // "+", "-" as long as each title and "+" (1).
    int GetSeparatorLine(CString& text) override;
    // "!", each title and "!" (0).
    int GetHeaderLine(CString& text) override;
    // The numbered start, then RowCell of each further column right-aligned to its title's
    // width and "!"; 0 (empty) from the count on.
    int GetRowText(WORD row, CString& text) override;

protected:
    CEntryListRecord(WORD entrySize, std::span<const char* const> titles)
        : m_wEntrySize(entrySize), m_titles(titles) {}

    // The text of the entry in a column from 1 on, and its form in the row text.
    virtual CString CellText(const BYTE* entry, int column) { return CString(); }
    virtual CString RowCell(const BYTE* entry, int column) { return CellText(entry, column); }

    // The entry at a slot (one past the last slot: the end of the array); not checked against
    // the count.
    BYTE* Entry(WORD index) { return m_entries.data() + static_cast<size_t>(index) * m_wEntrySize; }
    size_t Slots() const { return m_entries.size() / m_wEntrySize; }
    // Grows the array to at least the slots, keeping the entries (new slots zero).
    void EnsureSlots(size_t slots);

    std::vector<BYTE> m_entries;
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    BYTE m_byInfoLine = 0;

private:
    WORD m_wEntrySize;
    std::span<const char* const> m_titles;
};
