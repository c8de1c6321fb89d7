/*
 * Stores fixed-size entries back to back in one byte buffer and turns them into table cells and
 * printed rows. The buffer may have more slots than the count says are in use, so reading,
 * deleting and showing check the count, while copying checks the slots.
 */
#include "channels/broadcast/entry_list_record.h"

#include <cstring>

#include "channels/broadcast/title_columns.h"
#include "plan/propriety.h"

int CEntryListRecord::GetFileNumber() { return m_pPropriety ? m_pPropriety->GetFileNumber() : -1; }

void CEntryListRecord::EnsureSlots(size_t slots) {
    // Only grows, with new slots zeroed. Growth can move the buffer, so pointers obtained from
    // Entry before this call must not be used after it.
    if (Slots() < slots) m_entries.resize(slots * m_wEntrySize, 0);
}

void CEntryListRecord::CopyRecord(WORD from, WORD to) {
    if (from < Slots() && to < Slots()) std::memmove(Entry(to), Entry(from), m_wEntrySize);
}

int CEntryListRecord::GetRecord(WORD index, BYTE* destination) {
    if (!destination || index >= m_wCount) return 0;
    std::memcpy(destination, Entry(index), m_wEntrySize);
    return 1;
}

int CEntryListRecord::DeleteRecord(WORD index) {
    if (index >= m_wCount) return 0;
    // With 5 entries, deleting index 1 moves 3 entries down; deleting the last moves none. The
    // count is lowered afterwards because the length depends on the old one.
    std::memmove(Entry(index), Entry(index) + m_wEntrySize, static_cast<size_t>(m_wCount - 1 - index) * m_wEntrySize);
    SetCount(static_cast<WORD>(m_wCount - 1));
    return 1;
}

int CEntryListRecord::GetColumnHeader(int column, CString& text) {
    if (column < 0 || column >= static_cast<int>(m_titles.size())) return 0;
    text = m_titles[static_cast<size_t>(column)];
    return 1;
}

int CEntryListRecord::GetCellText(WORD row, int column, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    if (column == 0)
        text.Format("%03d", row + 1);
    else
        text = CellText(Entry(row), column);
    return 1;
}

int CEntryListRecord::GetSeparatorLine(CString& text) {
    text = TitleRuleLine(m_titles);
    return 1;
}

int CEntryListRecord::GetHeaderLine(CString& text) {
    text = TitleHeaderLine(m_titles);
    return 0;
}

int CEntryListRecord::GetRowText(WORD row, CString& text) {
    text.Empty();
    if (row >= m_wCount) return 0;
    // Needs at least one title, since column 0 is the row number; the loop adds the remaining
    // cells, each closed by "!".
    text = NumberedRowStart(row, TitleWidth(m_titles[0]));
    const BYTE* entry = Entry(row);
    for (size_t column = 1; column < m_titles.size(); ++column)
        text += RightAligned(RowCell(entry, static_cast<int>(column)), TitleWidth(m_titles[column])) + "!";
    return 1;
}
