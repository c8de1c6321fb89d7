// The memory file of a fuzz target that reads ".mem2" files: a path in a folder of its own under
// /tmp, taken away when the target exits, and each input written to it in turn.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The file's path; the folder is made on the first call.
inline std::string FuzzMemoryFilePath(const char* name) {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/kavlo_fuzz_XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder + "/" + name;
}

inline void WriteFuzzMemoryFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}
