// Motorola S-record lines for test packages, written as srec_cat writes them: the count, the
// address, the data and the checksum that completes their sum to 0xFF, then CR LF. A package
// reader checks every line, so a fixture must carry true checksums.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/types.h"

// type '1', '2' or '3': a 16-, 24- or 32-bit address.
inline std::string SimSRecordLine(char type, uint32_t address, const std::vector<BYTE>& data) {
    const int addressBytes = type == '1' ? 2 : type == '2' ? 3 : 4;
    std::vector<BYTE> bytes = {static_cast<BYTE>(data.size() + static_cast<size_t>(addressBytes) + 1)};
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<BYTE>(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = {'S', type};
    char pair[4];
    for (BYTE b : bytes) {
        sum += b;
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    std::snprintf(pair, sizeof pair, "%02X", 0xFF - (sum & 0xFF));
    return line + pair + "\r\n";
}

inline const std::string kSimSRecordEnd = "S9030000FC\r\n";

// The checksum byte of a data record's line (its last pair before the line end).
inline BYTE SimSRecordChecksum(const std::string& line) {
    const size_t end = line.find_last_not_of("\r\n");
    return static_cast<BYTE>(std::stoul(line.substr(end - 1, 2), nullptr, 16));
}

// The ".vrn" header's fifth line: 0xFF less the sum of the data records' checksum bytes.
inline std::string SimVrnChecksum(const std::string& records) {
    unsigned sum = 0;
    size_t at = 0;
    while (at < records.size()) {
        size_t end = records.find('\n', at);
        if (end == std::string::npos) end = records.size();
        const std::string line = records.substr(at, end - at);
        if (line.size() > 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3') sum += SimSRecordChecksum(line);
        at = end + 1;
    }
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", 0xFF - (sum & 0xFF));
    return pair;
}
