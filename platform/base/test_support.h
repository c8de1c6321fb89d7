// Helpers shared by the tests of this folder: hex byte strings and a scratch folder.
#pragma once

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace basetest {

// "FF 00 0a" → {0xFF, 0x00, 0x0A}; white space is ignored.
inline std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> out;
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<BYTE>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A fresh folder under the build tree (or /tmp), removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("KAVLO_TEST_OUTPUT");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavlo_base_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) m_path = name.data();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace basetest
