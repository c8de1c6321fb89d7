// Reading back what tests printed into PDF files, with poppler's tools (pdfinfo, pdftotext,
// pdftoppm), and keeping the files under the test output folder for a person to look at.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// Whether qpdf finds the file's structure sound.
inline bool QpdfCheckPasses(const std::string& pdf) {
    return std::system(("qpdf --check '" + pdf + "' >/dev/null 2>&1").c_str()) == 0;
}

// "595.276 x 841.89" for an A4 page: the page size pdfinfo reads for the page (from 1).
inline std::string PdfPageSize(const std::string& pdf, int page) {
    std::smatch m;
    const std::string n = std::to_string(page);
    const std::string info = ShellOutput("pdfinfo -f " + n + " -l " + n + " '" + pdf + "'");
    return std::regex_search(info, m, std::regex("Page +" + n + " size:\\s+([0-9.]+ x [0-9.]+) pts"))
               ? std::string(m[1])
               : std::string();
}

// The names of the fonts that pdffonts lists, sorted.
inline std::vector<std::string> PdfFontNames(const std::string& pdf) {
    std::vector<std::string> names;
    std::istringstream lines(ShellOutput("pdffonts '" + pdf + "'"));
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row)
        if (row >= 2 && !line.empty()) names.push_back(line.substr(0, line.find(' ')));
    std::sort(names.begin(), names.end());
    return names;
}

// One word that pdftotext places: its text (UTF-8) and its box in points, y from the page's top.
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
// The words of one page (from 1) in reading order.
inline std::vector<PdfWord> PdfPageWords(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string html = ShellOutput("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' -");
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        std::string text = m[5];
        for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"},
                                        {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
            for (size_t p = 0; (p = text.find(entity, p)) != std::string::npos; p += c.size())
                text.replace(p, entity.size(), c);
        words.push_back({text, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return words;
}

// The first word of the page whose text is `text`, or none.
inline const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text) {
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// What pdftotext -bbox finds wrong on a page: a word outside the A4 page, or two words printed
// over each other (their boxes share more than a sliver: lines 8 points apart only touch).
inline std::vector<std::string> PdfPageLayoutFaults(const std::string& pdf, int page) {
    std::vector<std::string> faults;
    const std::vector<PdfWord> words = PdfPageWords(pdf, page);
    const std::string where = " on page " + std::to_string(page);
    for (const PdfWord& w : words)
        if (w.xMin < 0 || w.yMin < 0 || w.xMax > 595.276 || w.yMax > 841.89)
            faults.push_back(w.text + " outside" + where);
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            const PdfWord& a = words[i];
            const PdfWord& b = words[j];
            const double dx = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
            const double dy = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
            const double height = std::min(a.yMax - a.yMin, b.yMax - b.yMin);
            if (dx > 1 && dy > height / 2) faults.push_back(a.text + " over " + b.text + where);
        }
    return faults;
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
