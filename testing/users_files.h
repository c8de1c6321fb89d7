// A user's own files and links, put under given names in a folder (the documents folder), to
// prove that the program's work files never land there: half the names hold a note of the
// user's, the other half are links to a file elsewhere that must keep its bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class CUsersFilesUnderNames {
public:
    CUsersFilesUnderNames(std::filesystem::path folder, std::vector<std::string> names, std::filesystem::path precious)
        : m_folder(std::move(folder)), m_names(std::move(names)), m_precious(std::move(precious)) {
        std::ofstream(m_precious) << "precious";
        for (size_t n = 0; n < m_names.size(); ++n) {
            if (n % 2 == 0) std::ofstream(m_folder / m_names[n]) << "my notes " << m_names[n];
            else std::filesystem::create_symlink(m_precious, m_folder / m_names[n]);
        }
    }

    // The names whose file or link is no longer as it was, and "precious" when the linked file
    // changed; empty when everything is as the user left it.
    std::vector<std::string> Changed() const {
        std::vector<std::string> changed;
        for (size_t n = 0; n < m_names.size(); ++n) {
            const std::filesystem::path path = m_folder / m_names[n];
            const bool kept = n % 2 == 0 ? Read(path) == "my notes " + m_names[n] : std::filesystem::is_symlink(path);
            if (!kept) changed.push_back(m_names[n]);
        }
        if (Read(m_precious) != "precious") changed.push_back("precious");
        return changed;
    }

private:
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_folder;
    std::vector<std::string> m_names;
    std::filesystem::path m_precious;
};
