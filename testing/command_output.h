// What a shell command writes to its standard output, for tests that let other tools (xmllint,
// base64) read the files the program writes.
#pragma once

#include <stdio.h>

#include <string>

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}
