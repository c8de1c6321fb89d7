// What srec_info (of the srecord tools) says of an S-record file, so that a test can hold the
// program's verdict on a file against the tool's.
#pragma once

#include <cstdlib>
#include <string>

#include "testing/command_output.h"

// Its warnings and errors, and its verdict: it refuses, or warns of something other than what
// any srec_cat file may show (no S0, an empty record, records out of order).
struct SrecInfoVerdict {
    bool taken = true;
    std::string said;
};

inline SrecInfoVerdict SrecInfo(const std::string& path) {
    SrecInfoVerdict verdict;
    verdict.said = CommandOutput("srec_info " + path + " 2>&1 >/dev/null");
    verdict.taken = std::system(("srec_info " + path + " >/dev/null 2>&1").c_str()) == 0;
    // Each message begins "srec_info:"; a long one goes on over indented lines.
    std::string flat;
    for (char c : verdict.said) flat += c == '\n' ? ' ' : c;
    for (size_t at = flat.find("srec_info:"); at != std::string::npos;) {
        const size_t next = flat.find("srec_info:", at + 1);
        const std::string message = flat.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const bool benign = message.find("no header record") != std::string::npos ||
                            message.find("empty data record ignored") != std::string::npos ||
                            message.find("not in strictly ascending") != std::string::npos;
        if (!benign) verdict.taken = false;
        at = next;
    }
    return verdict;
}
