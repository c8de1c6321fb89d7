// Reads any bytes as a legacy ".xls" workbook, through the child process the program uses: a
// damaged file gives the damaged-workbook error, never a crash, hang or leak of the program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/workbook.h"
#include "exchange/workbook_fuzz_support.h"

namespace {

std::string ScratchFile()
{
    char path[] = "/tmp/kavlo-xls-fuzz-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        std::abort();
    }
    ::close(fd);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ScratchFile();
    // A hang in the library must end well inside libFuzzer's own time-out.
    CWorkbook::LegacyReaderLimits().seconds = 3;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
    CWorkbook workbook;
    if (CWorkbook::Open(path, workbook) == WorkbookError::None) {
        TouchEveryCell(workbook);
    }
    return 0;
}
