// libFuzzer targets of the document files, one program for all: the name it is started under
// (memory_doc_fuzz, program_doc_fuzz, spectrum_doc_fuzz, orvane_doc_fuzz; the build links the
// names) chooses the document class. A file opens or is refused with an archive error, never
// with a crash, a leak or an allocation out of proportion; one that opens saves a file that
// opens again and saves the same bytes a second time.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/memory_doc.h"
#include "plan/orvane_doc.h"
#include "plan/program_doc.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"

namespace {

// Message boxes answer No or OK without showing anything; the profile lives in a folder
// of its own; every channel type code without a record class linked here gets the stand-in
// record of the tests; a model code from 1 to 105 makes an instrument (one that keeps the loaded
// tree), any other none, so that loading takes both of its roads.
void SetUpProgram() {
    static CAppState app;
    static std::string folder;
    char pattern[] = "/tmp/kavlo_fuzz_XXXXXX";
    if (::mkdtemp(pattern)) {
        folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        CProfile::SetPath((folder + "/profile.ini").c_str());
    }
    SetMessageBoxHandler([](const CString&, const CString&, UINT type) {
        const UINT buttons = type & MB_TYPEMASK;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
    });
    for (int code = 1; code <= kChannelTypeCount; ++code) CRuntimeClass::Register(CFakeChannelRecord::UseFor(code));
    SetMemoryDocInstrumentCreator([](CAppState& state, int modelCode) -> BOOL {
        delete state.m_pInstrument;
        state.m_pInstrument = modelCode >= 1 && modelCode <= 105 ? new CFakeInstrument(modelCode) : nullptr;
        state.m_nModelCode = modelCode;
        return state.m_pInstrument != nullptr;
    });
}

// Loads the document from the bytes; false when the file is refused (an archive or file error).
bool Opens(CObject& doc, const std::vector<BYTE>& bytes) {
    try {
        Load(doc, bytes);
    } catch (const CException&) {
        return false;
    }
    return true;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A file that opens is saved; that file must open, and saving it again must give its bytes.
template <class Doc>
void OpenSaveOpenSave(const uint8_t* data, size_t size) {
    std::vector<BYTE> once;
    {
        auto doc = std::make_unique<Doc>();
        doc->m_bAutoDelete = FALSE;
        if (!Opens(*doc, std::vector<BYTE>(data, data + size))) return;
        once = Store(*doc);
    }
    auto again = std::make_unique<Doc>();
    again->m_bAutoDelete = FALSE;
    if (!Opens(*again, once)) Fail("a saved document does not open");
    if (Store(*again) != once) Fail("saving an opened document again gives other bytes");
}

using Fuzz = void (*)(const uint8_t* data, size_t size);
struct Target {
    const char* name;
    Fuzz fuzz;
};
const Target kTargets[] = {
    {.name = "memory_doc_fuzz", .fuzz = &OpenSaveOpenSave<CMemoryDoc>},
    {.name = "program_doc_fuzz", .fuzz = &OpenSaveOpenSave<CProgramDoc>},
    {.name = "spectrum_doc_fuzz", .fuzz = &OpenSaveOpenSave<CProgramSpettroDoc>},
    {.name = "orvane_doc_fuzz", .fuzz = &OpenSaveOpenSave<COrvaneDoc>},
};
Fuzz g_fuzz = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* program = *argc > 0 ? (*argv)[0] : "";
    const char* slash = std::strrchr(program, '/');
    const char* name = slash ? slash + 1 : program;
    for (const Target& target : kTargets)
        if (std::strcmp(name, target.name) == 0) g_fuzz = target.fuzz;
    if (!g_fuzz) Fail("start this program as memory_doc_fuzz, program_doc_fuzz, spectrum_doc_fuzz or orvane_doc_fuzz");
    SetUpProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_fuzz(data, size);
    return 0;
}
