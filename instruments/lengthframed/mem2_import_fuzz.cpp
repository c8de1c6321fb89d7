// libFuzzer target: a ".mem2" file opened as a memory document of a length-framed meter. Whatever
// the file holds (elements cut short, sizes that lie, images shorter than their layout), the
// import builds what it can, reports the rest with its messages and never reads outside an image,
// crashes or leaks. The directory list names the element types the readers look for.
#include <cstdint>
#include <iterator>
#include <memory>

#include "instruments/lengthframed/instrument_zv38.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fuzz_memory_file.h"

namespace {

CAppState* g_app = nullptr;
CInstrument_ZV38* g_instrument = nullptr;

// Channel plans 0 and 3 (listed 3 first), memory plans 2 and 120, the OEM file and reference.
const BYTE kDirectory[] = {1, 3, 1, 0, 2, 2, 2, 120, 18, 0, 16, 0};
constexpr int kModels[] = {63, 43, 64};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_app = new CAppState;
    g_app->m_strMemoryFileName = FuzzMemoryFilePath("plans.mem2").c_str();
    g_instrument = new CInstrument_ZV38;
    g_app->m_pInstrument = g_instrument;
    SetMessageBoxHandler([](const CString&, const CString&, UINT) { return IDOK; });
    AfxSetFileDialogHook([](CFileDialog&) { return static_cast<int>(IDCANCEL); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzMemoryFile(g_app->m_strMemoryFileName.GetString(), data, size);
    // The model decides the slots and the programme layout the images are read with.
    g_app->m_nModelCode = kModels[size % std::size(kModels)];
    g_instrument->m_nModelCode = g_app->m_nModelCode;
    g_instrument->m_directoryAnswer.vec().assign(std::begin(kDirectory), std::end(kDirectory));
    auto doc = std::make_unique<CMemoryDoc>();
    doc->m_bAutoDelete = FALSE;
    (void)g_instrument->ReadInstrumentFilesForImport(0, doc.get());  // any answer will do: a crash is the fault
    return 0;
}
