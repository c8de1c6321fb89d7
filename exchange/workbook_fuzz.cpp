// Reads any bytes as a ".xlsx" workbook and touches every cell it yields.
#include <cstddef>
#include <cstdint>

#include "exchange/workbook.h"
#include "exchange/workbook_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CWorkbook workbook;
    if (CWorkbook::ReadXlsx(data, size, workbook) == WorkbookError::None) {
        TouchEveryCell(workbook);
    }
    return 0;
}
