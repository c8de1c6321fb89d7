// A profile file of the test's own, in a folder of its own, removed again at the end: the model
// factory and the dialogs write to the profile.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/profile.h"

class CIsolatedProfile {
public:
    explicit CIsolatedProfile(const std::string& prefix = "kavlo_profile") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data())) m_folder = pattern;
        CProfile::SetPath((m_folder / "KAVLO Applications.ini").c_str());
    }
    ~CIsolatedProfile() {
        CProfile::SetPath("");
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    CIsolatedProfile(const CIsolatedProfile&) = delete;
    CIsolatedProfile& operator=(const CIsolatedProfile&) = delete;

private:
    std::filesystem::path m_folder;
};
