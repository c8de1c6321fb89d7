// A path's bytes given to a standard file stream and to std::filesystem.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/cstring.h"

bool PlantedStreamOpen(const CString& p) {
    std::ifstream in(p.ToUtf8());
    return in.good();
}

bool PlantedRemove(const CString& p) {
    std::error_code error;
    return std::filesystem::remove(p.GetString(), error);
}
