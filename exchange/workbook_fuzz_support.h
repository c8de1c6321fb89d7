// What the workbook fuzz targets do with a workbook that was read: touch every cell it yields,
// so that a value the reader left broken is found where it is used.
#pragma once

#include <cstddef>

#include "exchange/workbook.h"

inline size_t TouchEveryCell(const CWorkbook& workbook)
{
    size_t characters = 0;
    for (int n = 1; n <= workbook.SheetCount(); ++n) {
        for (const auto& [where, entry] : workbook.Sheet(n)->Entries()) {
            characters += entry.value.AsText().size() + static_cast<size_t>(where.first);
        }
    }
    return characters;
}
