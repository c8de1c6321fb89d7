// The same calls given the path's OS form, and text that is not a path.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/file.h"

CString DocumentsFile(const char* name);

void Sound(const CString& path, const std::string& osPath) {
    std::FILE* file = std::fopen(AfxOsPath(path).c_str(), "rb");
    std::filesystem::remove(AfxOsPath(DocumentsFile("csv_database.txt")));
    std::ifstream in(osPath, std::ios::binary);
    ::unlink(osPath.c_str());
    std::ofstream out(AfxOsPath(path + "/x"));
    for (const char* folder : {"a", "b"}) std::filesystem::create_directories(osPath + folder);
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    CFile::Remove(path);
    // std::fopen(path.GetString(), "rb") in a comment is not a call
    const char* text = "fopen(path.GetString())";
    CString message = path.GetString();
}
