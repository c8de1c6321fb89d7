// libFuzzer target: the whole-file check of an imported XML file (".mem2" memory plans, ".chn2"
// loggers, any other file) takes or refuses any bytes, never reading outside them, crashing,
// leaking or taking long. Each input is checked as it is, and every eighth (by length) also
// stretched to 1 MB by repeating its first element: many elements that take the content of a
// later one, the shape that hangs a check searching the rest of the file once per element (the
// seed shared.mem2 has that shape and a length of 8 × 271).
#include <cstdint>
#include <string>
#include <string_view>

#include "link/import_pieces.h"

namespace {

constexpr size_t kStretchedBytes = 1024 * 1024;
constexpr std::string_view kElement = "<datFile";

void Check(std::string_view file) {
    ImportPieces pieces;
    ReadImportPieces(file, TRUE, pieces);
    ReadImportPieces(file, FALSE, pieces, TRUE);
    ReadImportPieces(file, FALSE, pieces);
}

// The file with its first element (up to the next one) repeated while it stays within 1 MB; empty
// when it has no element.
std::string Stretched(std::string_view file) {
    const size_t first = file.find(kElement);
    if (first == std::string_view::npos) return {};
    const size_t next = file.find(kElement, first + 1);
    const std::string_view element = file.substr(first, (next == std::string_view::npos ? file.size() : next) - first);
    std::string out(file.substr(0, first));
    out.reserve(kStretchedBytes);
    while (out.size() + element.size() + (file.size() - first) <= kStretchedBytes) out += element;
    out += file.substr(first);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    Check(file);
    if (size % 8 != 0) return 0;
    if (const std::string stretched = Stretched(file); !stretched.empty()) Check(stretched);
    return 0;
}
