// libFuzzer target: a firmware package of any bytes becomes work files or fails with a message,
// never reading or writing outside its buffers, crashing or leaking, and never writing outside
// the upgrade's work folder. The first byte picks the meter (a plain one, one with an auxiliary board,
// the cable-modem model) and whether the package has a header; the rest is the package.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "firmware/firmware_package.h"
#include "firmware/intel_hex_image.h"
#include "platform/base/upgrade_work_folder.h"
#include "testing/fuzz_memory_file.h"

namespace {

// A folder of the target's own, in memory where the system has such a file system: every input
// writes and removes several files, which a disk would slow to a crawl.
std::string Scratch(const char* name) {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/dev/shm/kavlo_fuzz_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return FuzzMemoryFilePath(name);
        folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder + "/" + name;
}

constexpr int kModels[] = {3, 6, 25};

CIntelHexImage* g_image = nullptr;

// The marker search of the instrument: the bytes up to the end of the marker's line.
uint32_t MarkerLineEnd(std::string_view package) {
    const size_t marker = package.find(kCableModemMarker);
    if (marker == std::string_view::npos) return 0;
    const size_t lineEnd = package.find('\n', marker);
    return static_cast<uint32_t>(lineEnd == std::string_view::npos ? package.size() : lineEnd + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_image = new CIntelHexImage;
    // The work folders are made in a runtime folder of the target's own.
    const std::string runtime = Scratch("runtime");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string package = Scratch("package");
    const std::string runtime = Scratch("runtime");
    RemoveUpgradeWorkFolder();
    WriteFuzzMemoryFile(package, data + 1, size - 1);

    FirmwarePackageState state;
    state.modelCode = kModels[data[0] % 3];
    state.flashPageSize = 16;
    state.internalFlashSize = 0x100;
    state.externalFlashStart = 0x8000;
    state.externalFlashEnd = 0x8100;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    FirmwarePackageHooks hooks;
    hooks.acceptPackage = [](const FirmwarePackageState&) { return TRUE; };
    hooks.findCableModemMarker = [body] { return MarkerLineEnd(body); };
    ExtractFirmwarePackageFiles(package.c_str(), (data[0] & 0x80) ? TRUE : FALSE, state, *g_image, hooks);
    // Only the package and the runtime folder may exist beside each other.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(package).parent_path())) {
        const std::string path = entry.path().string();
        if (path != package && path != runtime) __builtin_trap();
    }
    RemoveFirmwareWorkFiles();
    return 0;
}
