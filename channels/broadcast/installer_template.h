// The thirteen lines of installer information that an instrument holds until its owner replaces
// them: the user data starts from them, and the spectra say "no information" while they hold them.
#pragma once

#include <array>

#include "platform/base/collections.h"

inline constexpr int kInstallerTemplateLines = 13;
inline constexpr std::array<const char*, kInstallerTemplateLines> kInstallerTemplate = {
    "           * COMPANY NAME *",
    "",
    "ADDRESS:",
    "",
    "COUNTRY:",
    "TEL.:",
    "FAX.:",
    "E-MAIL:",
    "PATENT N.:",
    "",
    "               EXAMPLE",
    "       TO BE REPLACED BY USER",
    "",
};

// Exactly the thirteen template lines, in order.
inline bool IsInstallerTemplate(const CStringArray& lines) {
    if (lines.GetSize() != kInstallerTemplateLines) return false;
    for (int i = 0; i < kInstallerTemplateLines; ++i)
        if (lines[i] != kInstallerTemplate[static_cast<size_t>(i)]) return false;
    return true;
}
