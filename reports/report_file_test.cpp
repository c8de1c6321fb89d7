#include "reports/report_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/command_output.h"
#include "testing/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string PairFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> PairFolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<BYTE> PairTextBytes(const std::string& text) { return {text.begin(), text.end()}; }

class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kavlo_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        { std::ofstream(m_folder / "rep.xml", std::ios::binary) << "old report"; }
        { std::ofstream(m_folder / "rep.pdf", std::ios::binary) << "old form"; }
    }
    void TearDown() override {
        CommandOutput("chattr -i '" + (m_folder / "rep.pdf").string() + "' 2>/dev/null");
        fs::remove_all(m_folder);
    }

    // The new report: a small XML file and a form larger than it.
    std::vector<ReportFile> NewPair() const {
        return {{(m_folder / "rep.xml").c_str(), PairTextBytes("new report")},
                {(m_folder / "rep.pdf").c_str(), std::vector<BYTE>(64 * 1024, 'f')}};
    }

    fs::path m_folder;
};

struct PairCase {
    const char* name;
    // Makes the old form impossible to replace; false when the system does not let the test.
    std::function<bool(const fs::path& pdf)> lock;
    rlim_t sizeLimit;  // 0: none
    const char* reason;
};
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

const PairCase kPairCases[] = {
    {"FormIsAFolder",
     [](const fs::path& pdf) {
         fs::remove(pdf);
         return fs::create_directory(pdf);
     },
     0, "Not a file (a folder, a pipe or a device): %s."},
    {"FormIsReadOnly", [](const fs::path& pdf) { return ::chmod(pdf.c_str(), 0444) == 0; }, 0,
     "Access denied: %s. (Permission denied)"},
    {"FormIsImmutable",
     [](const fs::path& pdf) { return CommandOutput("chattr +i '" + pdf.string() + "' 2>&1 && echo ok") == "ok\n"; },
     0, "Access denied: %s. (Operation not permitted)"},
    // The disk takes the XML file but not the form.
    {"DiskFullForTheForm", [](const fs::path&) { return true; }, 32 * 1024,
     "Disk full while accessing %s. (File too large)"},
};

class ReportPairTest : public ReportFilesTest, public ::testing::WithParamInterface<PairCase> {};

// A report whose form cannot be saved saves nothing: the old XML file and the old form stay a
// pair, the message names the file and the system's reason, and no work file is left behind.
TEST_P(ReportPairTest, AFileThatCannotBeMadeReplacesNone) {
    const PairCase& c = GetParam();
    const fs::path pdf = m_folder / "rep.pdf";
    if (!c.lock(pdf)) GTEST_SKIP() << "the system does not let this test lock the file";
    const std::vector<std::string> before = PairFolderNames(m_folder);
    CString message;
    BOOL saved = TRUE;
    {
        std::unique_ptr<FileSizeLimit> limit(c.sizeLimit ? new FileSizeLimit(c.sizeLimit) : nullptr);
        saved = SaveReportFiles(NewPair(), message);
    }
    EXPECT_FALSE(saved);
    CString reason;
    reason.Format(c.reason, pdf.c_str());
    EXPECT_EQ(message, reason + "\nNothing was saved: any file already there is as it was.");
    EXPECT_EQ(PairFileBytes(m_folder / "rep.xml"), "old report");
    if (fs::is_regular_file(pdf)) {
        EXPECT_EQ(PairFileBytes(pdf), "old form");
    }
    EXPECT_EQ(PairFolderNames(m_folder), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportPairTest, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportFilesTest, AllFilesMadeReplaceTheirTargets) {
    CString message;
    ASSERT_TRUE(SaveReportFiles(NewPair(), message)) << message;
    EXPECT_EQ(PairFileBytes(m_folder / "rep.xml"), "new report");
    EXPECT_EQ(PairFileBytes(m_folder / "rep.pdf"), std::string(64 * 1024, 'f'));
    EXPECT_EQ(PairFolderNames(m_folder), (std::vector<std::string>{"rep.pdf", "rep.xml"}));
}

// A target that changes after every file was made (a folder put in the form's place) cannot be
// replaced: the message says which file is new and which is the old one.
TEST_F(ReportFilesTest, ATargetLostWhileReplacingIsNamedWithWhatIsNewAndWhatIsOld) {
    const std::vector<ReportFile> files = NewPair();
    CReportFiles set(files);
    CFileException error;
    ASSERT_TRUE(set.Prepare(&error));
    fs::remove(m_folder / "rep.pdf");
    fs::create_directory(m_folder / "rep.pdf");
    EXPECT_FALSE(set.Commit(&error));
    EXPECT_EQ(set.Replaced(), 1u);
    const std::string xml = (m_folder / "rep.xml").string(), pdf = (m_folder / "rep.pdf").string();
    EXPECT_EQ(set.FailureMessage(error), ("Access denied: " + pdf + ". (Is a directory)\nNew: " + xml +
                                          "\nOld, as it was: " + pdf)
                                             .c_str());
    EXPECT_EQ(PairFileBytes(m_folder / "rep.xml"), "new report");
}

}  // namespace
