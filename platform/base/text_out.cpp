/*
 * Builds the whole output in memory, byte by byte for text and through std::to_chars for numbers,
 * which ignores the locale.
 */
#include "platform/base/text_out.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/base/file.h"

void WriteCrLfText(CFile& file, const CString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) + 8);
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == '\n') bytes += '\r';
        bytes += text[i];
    }
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

CString FormatFixed(double value, int width, int decimals) {
    // The largest double has 309 digits before the point; with sign and point, 400 characters
    // leave room for 89 decimals.
    char buffer[400];
    std::string text;
    if (std::isfinite(value)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        text.assign(buffer, result.ptr);
    } else {
        text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    }
    // Pads on the left only; a longer number is never cut.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return CString(text.c_str());
}
