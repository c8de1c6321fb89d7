// Reads any bytes as a ".xlsx" workbook and touches every cell it yields.
#include <cstddef>
#include <cstdint>

#include "exchange/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWorkbook workbook;
    if (CWorkbook::ReadXlsx(data, size, workbook) == WorkbookError::None) {
        size_t characters = 0;
        for (int n = 1; n <= workbook.SheetCount(); ++n) {
            for (const auto& [where, entry] : workbook.Sheet(n)->Entries()) {
                characters += entry.value.AsText().size() + static_cast<size_t>(where.first);
            }
        }
        if (characters == 1) {
            return 0;
        }
    }
    return 0;
}
