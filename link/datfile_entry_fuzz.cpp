// libFuzzer target: reading elements back from a ".mem2" file finds, decodes and hands over an
// element or fails (with its message), never reading outside the file, crashing or leaking.
#include <cstdint>

#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "testing/fake_instrument.h"
#include "testing/fuzz_memory_file.h"

namespace {

CAppState* g_app = nullptr;
CFakeInstrument* g_instrument = nullptr;

// The types the import readers ask for, with file numbers at positions that match and that do
// not. Every call scans the file afresh, as the readers do.
constexpr BYTE kTypes[] = {1, 2, 3, 18};
struct Wanted {
    BYTE number;
    BYTE position;
};
constexpr Wanted kWanted[] = {{.number = 0, .position = 0}, {.number = 1, .position = 1},
                              {.number = 1, .position = 0}, {.number = 0, .position = 2}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_app = new CAppState;
    g_app->m_strMemoryFileName = FuzzMemoryFilePath("plan.mem2").c_str();
    g_instrument = new CFakeInstrument(42);
    SetMessageBoxHandler([](const CString&, const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzMemoryFile(g_app->m_strMemoryFileName.GetString(), data, size);
    for (BYTE type : kTypes)
        for (const Wanted& wanted : kWanted) g_instrument->LoadDatFileEntry(type, wanted.number, wanted.position);
    return 0;
}
