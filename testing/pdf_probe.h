// Reading back what tests printed into PDF files, with poppler's tools (pdfinfo, pdftotext,
// pdftoppm), and keeping the files under the test output folder for a person to look at.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

// What the shell command writes to its standard output.
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

inline bool HasPoppler() {
    return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1 && "
                       "command -v pdftoppm >/dev/null 2>&1") == 0;
}

// The page count pdfinfo reads; -1 when it reads none.
inline int PdfPageCount(const std::string& pdf) {
    std::smatch m;
    const std::string info = ShellOutput("pdfinfo '" + pdf + "'");
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// The text of one page (from 1), laid out as printed.
inline std::string PdfPageText(const std::string& pdf, int page) {
    return ShellOutput("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                       "' -");
}

// A copy of the file under $KAVLO_TEST_OUTPUT, when it is set.
inline void KeepTestOutput(const std::string& path, const std::string& name) {
    const char* out = std::getenv("KAVLO_TEST_OUTPUT");
    if (!out) return;
    std::filesystem::create_directories(out);
    std::error_code ec;
    std::filesystem::copy_file(path, std::filesystem::path(out) / name, std::filesystem::copy_options::overwrite_existing,
                               ec);
}
