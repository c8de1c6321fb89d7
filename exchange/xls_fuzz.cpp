// Reads any bytes as a legacy ".xls" workbook, through the child process the program uses: a
// damaged file gives the damaged-workbook error, never a crash, hang or leak of the program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/workbook.h"
#include "exchange/workbook_fuzz_support.h"

namespace {

// The input as a file of its own, removed when the input is done: no copy stays behind.
class ScratchFile {
public:
    ScratchFile(const uint8_t* data, size_t size)
    {
        const int fd = ::mkstemp(m_path);
        if (fd < 0) {
            std::abort();
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) {
                std::abort();
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(m_path); }
    const char* Path() const { return m_path; }

private:
    char m_path[32] = "/tmp/kavlo-xls-fuzz-XXXXXX";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A hang in the library must end well inside libFuzzer's own time-out.
    CWorkbook::LegacyReaderLimits().seconds = 3;
    const ScratchFile file(data, size);
    CWorkbook workbook;
    if (CWorkbook::Open(file.Path(), workbook) == WorkbookError::None) {
        TouchEveryCell(workbook);
    }
    return 0;
}
