/*
 * Holds log texts as UTF-8 from the moment they are made, so writing the log only joins bytes and
 * saves them in one call.
 */
#include "exchange/import_log.h"

#include "exchange/excel_plan_io.h"

LogText::LogText(const CString& text) : m_utf8(text.ToUtf8()) {}

LogText::LogText(const char* text) : LogText(CString(text)) {}

LogText LogText::FromWorkbook(const std::string& utf8) {
    LogText text;
    // Set directly: the CString constructor would convert bytes that are UTF-8 already.
    text.m_utf8 = utf8;
    return text;
}

LogText LogText::Number(long long value) {
    LogText text;
    text.m_utf8 = std::to_string(value);
    return text;
}

bool WriteImportLog(const CString& path, const std::vector<LogText>& lines, std::string& reason) {
    size_t size = 0;
    // The 2 is for CR LF: "ab" and "c" need 4 + 3 = 7 bytes.
    for (const LogText& line : lines) size += line.Utf8().size() + 2;
    std::string text;
    text.reserve(size);
    for (const LogText& line : lines) {
        text += line.Utf8();
        text += "\r\n";
    }
    return WriteWholeFile(path, text, &reason);
}
