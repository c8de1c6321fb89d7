#include "platform/base/unicode_text.h"

#include <vector>

namespace {

// The code point at `at` and its length in bytes; U+FFFD and one byte for what is no UTF-8.
std::pair<char32_t, size_t> DecodeAt(std::string_view utf8, size_t at) {
    const auto c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) return {c, 1};
    const size_t extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (extra == 0 || at + extra >= utf8.size()) return {0xFFFD, 1};
    char32_t cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(utf8[at + k]);
        if ((cc & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (cc & 0x3F);
    }
    return {cp, extra + 1};
}

}  // namespace

CString CharactersOutside1252(std::string_view utf8) {
    std::vector<char32_t> seen;
    CString names;
    for (size_t at = 0; at < utf8.size();) {
        const auto [cp, length] = DecodeAt(utf8, at);
        const std::string_view character = utf8.substr(at, length);
        at += length;
        if (cp < 0x80) continue;
        // What the program's own conversion cannot keep comes out as a question mark.
        if (CString::FromUtf8(character) != "?" && cp != 0xFFFD) continue;
        bool named = false;
        for (char32_t s : seen) named = named || s == cp;
        if (named) continue;
        seen.push_back(cp);
        if (!names.IsEmpty()) names += ", ";
        names.AppendFormat("U+%04X", static_cast<unsigned>(cp));
    }
    return names;
}
