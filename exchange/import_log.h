// The import log "db_log.txt": a line for each row, transponder or name that an import leaves out,
// reads with a default or changes, for the user to look up. It is UTF-8 with CR LF line ends, as
// every text the user reads on Linux.
//
// Its lines join the program's texts (records, list lines, plan names, messages: Windows-1252)
// with a workbook's texts (UTF-8, as the workbook holds them). A LogText says which a text is where
// it enters a line; the program's text is converted here, once.
#pragma once

#include <string>
#include <vector>

#include "platform/base/cstring.h"

class LogText {
public:
    LogText() = default;
    // The program's text (Windows-1252), a literal of the program's too.
    LogText(const CString& text);
    LogText(const char* text);
    // A workbook's text, UTF-8 as the workbook holds it, kept as it is.
    static LogText FromWorkbook(const std::string& utf8);
    static LogText Number(long long value);
    // A std::string does not say its encoding: one of the above says it.
    LogText(const std::string& text) = delete;

    LogText& operator+=(const LogText& more) {
        m_utf8 += more.m_utf8;
        return *this;
    }
    friend LogText operator+(LogText text, const LogText& more) { return text += more; }
    bool operator==(const LogText&) const = default;

    // The text as the log holds it.
    const std::string& Utf8() const { return m_utf8; }

private:
    std::string m_utf8;
};

// Writes the log whole, a line each ending in CR LF, as WriteWholeFile writes a file: an earlier
// log stays as it was when this one cannot be written. False then, with the system's reason in
// `reason` ("Read-only file system").
[[nodiscard]] bool WriteImportLog(const CString& path, const std::vector<LogText>& lines, std::string& reason);
