// The rows of the measurement tables: a fixed number of text cells of 14 bytes (cell k holds
// quantity k, NUL-terminated within its bytes) and the row's 32-bit column mask (bit k: the row
// has quantity k). The instrument operations fill the rows already formatted; the tables copy
// them whole. MeasureRowLayout says where things are; MeasureRow is the 300-byte row of 21
// cells that most tables keep. The mask is little-endian in memory and in files.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/base/cstring.h"

struct MeasureRowLayout {
    BYTE cells;       // cells a row holds; the column order has as many positions
    BYTE cellSize;    // bytes of a cell
    WORD size;        // bytes of a row in memory
    WORD maskOffset;  // the row's DWORD mask
};

inline constexpr BYTE kMeasureCellSize = 14;
inline constexpr MeasureRowLayout kMeasureRowLayout = {.cells = 21, .cellSize = kMeasureCellSize, .size = 300,
                                                       .maskOffset = 296};

// The text of a cell: up to its NUL, at most the cell's bytes.
inline CString MeasureCellText(const BYTE* row, const MeasureRowLayout& layout, int cell) {
    const auto* text = reinterpret_cast<const char*>(row + cell * layout.cellSize);
    return CString(text, static_cast<int>(strnlen(text, layout.cellSize)));
}

// Writes at most cellSize - 1 characters and NUL-pads the rest of the cell.
inline void SetMeasureCellText(BYTE* row, const MeasureRowLayout& layout, int cell, const CString& text) {
    BYTE* field = row + cell * layout.cellSize;
    const int n = std::min(text.GetLength(), layout.cellSize - 1);
    std::memcpy(field, text.GetString(), static_cast<size_t>(n));
    std::fill(field + n, field + layout.cellSize, 0);
}

struct MeasureRow {
    std::array<BYTE, 300> bytes{};

    BYTE* Bytes() { return bytes.data(); }
    const BYTE* Bytes() const { return bytes.data(); }
    CString Cell(int k) const { return MeasureCellText(Bytes(), kMeasureRowLayout, k); }
    void SetCell(int k, const CString& text) { SetMeasureCellText(Bytes(), kMeasureRowLayout, k, text); }
    DWORD Mask() const { return LoadLE32(Bytes() + kMeasureRowLayout.maskOffset); }
    void SetMask(DWORD mask) { StoreLE32(Bytes() + kMeasureRowLayout.maskOffset, mask); }
};
static_assert(sizeof(MeasureRow) == kMeasureRowLayout.size);
