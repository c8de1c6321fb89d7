// What the workbook tests share: a fresh folder per test and Python with openpyxl, the reader
// spreadsheet users have, to write fixtures and to read back what the program saved.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A file's bytes; empty when there is none.
inline std::string WorkbookTestBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class WorkbookFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavlo-workbook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs a Python program with arguments; answers what it prints.
    std::string Python(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::string script = Path("script.py");
        std::ofstream(script) << program;
        std::string command = "/usr/bin/python3 " + script;
        for (const std::string& argument : arguments) {
            command += " '" + argument + "'";
        }
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        size_t got;
        while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << output;
        return output;
    }

    std::filesystem::path m_dir;
};

// What xmllint says of every XML part of a saved ".xlsx" (each part unpacked into a folder of its
// own first): empty when every part is well-formed.
inline std::string WorkbookPartsLint(const std::string& workbook, const std::string& folder)
{
    const std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
        workbook + "' '" + folder + "' 2>&1 && find '" + folder +
        "' -name \\*.xml -o -name \\*.rels | sort | xargs -r xmllint --noout 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        pclose(pipe);
    }
    return output;
}
