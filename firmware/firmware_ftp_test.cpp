/*
 * Checks the listing parser and the name check over tables of cases, then runs whole downloads
 * against an FTP server on this machine. The download tests share a fixture with two temporary
 * folders: one holds what the server offers, the other the destination folder and the listing's
 * work file. A recorder stands in for the user, answers the folder question and counts the
 * progress calls. A test can give the server a hand-written listing, which need not match the
 * files really there, and so bring in names or gaps that a real folder would not show.
 */
#include "firmware/firmware_ftp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/base/test_support.h"
#include "testing/local_ftp_server.h"

namespace fs = std::filesystem;
using basetest::TempFolder;

namespace {

// The names are compared as a sequence, so they must stand in the order in which their prefixes
// occur in the line.
struct NamesCase {
    const char* line;
    std::vector<std::string> names;
};

// GoogleTest prints the parameter with this when a case fails, so the report shows the listing
// line itself.
std::ostream& operator<<(std::ostream& os, const NamesCase& c) { return os << '"' << c.line << '"'; }

class ListingLineNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ListingLineNames, EveryPrefixGivesTheRestOfTheLine) {
    std::vector<std::string> names;
    for (const CString& name : FirmwareNamesInListingLine(GetParam().line)) names.push_back(name.str());
    EXPECT_EQ(names, GetParam().names);
}

// The parser cannot tell a prefix that starts a name from one inside it, so it offers both:
// SN_1_SN_2.vrn matches at 0 and again at 5, which gives the whole text and SN_2.vrn.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListingLineNames,
    ::testing::Values(
        NamesCase{"-rw-r--r-- 1 ftp ftp 10 Jan 01 2026 SN_A.vrn\n", {"SN_A.vrn"}},
        NamesCase{"-rw-r--r-- 1 ftp ftp 10 Jan 01 2026 SN_A.vrn\r\n", {"SN_A.vrn"}},
        // The last line of a listing may have no line feed: its last character is a real one.
        NamesCase{"-rw-r--r-- 1 ftp ftp 10 Jan 01 2026 SN_A.vrn", {"SN_A.vrn"}},
        NamesCase{"SN_1_SN_2.vrn", {"SN_1_SN_2.vrn", "SN_2.vrn"}},
        NamesCase{"drwxr-xr-x 2 ftp ftp 4096 Jan 01 2026 old", {}},
        NamesCase{"", {}}));

struct NameCase {
    const char* name;
    bool plain;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << '"' << c.name << '"'; }

class PackageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PackageNames, OnlyPlainNamesAreStored) {
    EXPECT_EQ(IsPlainFirmwarePackageName(GetParam().name), GetParam().plain);
}

// Each refused case fails a particular check. "SN_.." has the prefix and only allowed characters,
// so the search for two dots alone stops it; "SN_a/b" falls to the character set; "XSN_a" holds
// the prefix, but not at position 0; "sn_lower.vrn" shows that case counts.
INSTANTIATE_TEST_SUITE_P(Names, PackageNames,
                         ::testing::Values(NameCase{"SN_ZV38_5.91.vrn", true}, NameCase{"SN_a-b_c", true},
                                           NameCase{"SN_../../x", false}, NameCase{"SN_a/b", false},
                                           NameCase{"SN_..", false}, NameCase{"SN_a b.vrn", false},
                                           NameCase{"SN_a\tb", false}, NameCase{"SN_a\x01", false},
                                           NameCase{"sn_lower.vrn", false}, NameCase{"XSN_a", false},
                                           NameCase{"SN_\xe9t\xe9.vrn", false}));

// The user's side of the download, answering as the test says and counting the progress.
struct RecordedSteps : IFirmwareDownloadSteps {
    CString folder;
    bool choose = true;
    int asked = 0;
    // -1 means that progress was never begun, which a listing of no lines, with a range of 0,
    // could not be confused with.
    int range = -1;
    int stepped = 0;
    int begun = 0;
    int ended = 0;
    bool ChooseDestinationFolder(CString& chosen) override {
        ++asked;
        // The folder is filled in even when the answer is a cancel, so the download has to go by
        // the returned value.
        chosen = folder;
        return choose;
    }
    void BeginProgress(int steps) override {
        ++begun;
        range = steps;
    }
    void StepProgress() override { ++stepped; }
    void EndProgress() override { ++ended; }
};

// A missing file reads as an empty string, so comparing with expected contents also proves that
// the file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// server or a download reads it.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects full paths, folders included, from every level, so a file that landed beside the chosen
// folder shows up as well.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) files.insert(entry.path().string());
    return files;
}

// A package with the bytes a text-mode transfer would change: CR LF, lone LF, NUL and 0xFF.
const std::string kPackage("BRAND\r\nZV38\nvers\0\xff\xfe\r\n\x1a tail", 26);

class FirmwareFtpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_server.File("VarnoFW"));
        WriteAll(m_server.File("VarnoFW/SN_A.vrn"), kPackage);
        WriteAll(m_server.File("VarnoFW/SN_1_SN_2.vrn"), "one and two");
        // Needed by the line for SN_1_SN_2.vrn too: that line also offers SN_2.vrn, and a name the
        // server cannot deliver ends the download.
        WriteAll(m_server.File("VarnoFW/SN_2.vrn"), "two");
        fs::create_directories(m_client.File("chosen"));
        m_steps.folder = m_client.File("chosen").c_str();
    }

    FirmwareDownloadOutcome Run(const std::string& host, const char* password = "secret") {
        return DownloadFirmwareFiles(host.c_str(), "tech", password, m_listing.c_str(), m_steps);
    }

    TempFolder m_server;
    TempFolder m_client;
    // Built from m_client, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::string m_listing = m_client.File("ftp.temp");
    RecordedSteps m_steps;
};

TEST_F(FirmwareFtpDownload, GoodPackagesArriveWholeAndHostileNamesAreRefused) {
    const std::string listingFile = m_server.File("listing");
    WriteAll(listingFile,
             "-rw-r--r-- 1 ftp ftp 11 Jan 01 2026 SN_1_SN_2.vrn\n"
             "-rw-r--r-- 1 ftp ftp 26 Jan 01 2026 SN_A.vrn\r\n"
             "-rw-r--r-- 1 ftp ftp 26 Jan 01 2026 SN_../../x\r\n"
             "drwxr-xr-x 2 ftp ftp 4096 Jan 01 2026 archive\n");
    CLocalFtpServer server(m_server.Path(), "tech", "secret", listingFile);
    ASSERT_TRUE(server.IsRunning());
    // Taken before the download, so that afterwards only the three expected packages may make a
    // difference.
    const auto before = FilesUnder(m_client.Path());

    const FirmwareDownloadOutcome outcome = Run(server.Host());

    EXPECT_TRUE(outcome.bSucceeded) << outcome.strError.str();
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_A.vrn")), kPackage);
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_1_SN_2.vrn")), "one and two");
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_2.vrn")), "two");
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].str(), "SN_../../x");
    // Nothing else appeared anywhere: no "x" beside the folder, no temporary file left.
    auto after = FilesUnder(m_client.Path());
    for (const char* name : {"chosen/SN_A.vrn", "chosen/SN_1_SN_2.vrn", "chosen/SN_2.vrn"})
        EXPECT_EQ(after.erase(m_client.File(name)), 1u) << name;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(m_listing)) << "the listing is removed after the download";
    // The range counts listing lines, while steps count fetched files. Here four lines give three
    // steps: two names from the first line, one from the second, none for the refused name and
    // none for the folder.
    EXPECT_EQ(m_steps.range, 4);
    EXPECT_EQ(m_steps.stepped, 3);
    EXPECT_EQ(m_steps.ended, 1);
}

// With the folder's own listing SN_2.vrn is offered twice, by its own line and by the tail of
// SN_1_SN_2.vrn; fetching it again must do no harm.
TEST_F(FirmwareFtpDownload, ARealListingFetchesEveryPackageOfTheFolder) {
    CLocalFtpServer server(m_server.Path(), "tech", "secret");
    ASSERT_TRUE(server.IsRunning());
    const FirmwareDownloadOutcome outcome = Run(server.Host());
    ASSERT_TRUE(outcome.bSucceeded) << outcome.strError.str();
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_A.vrn")), kPackage);
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_2.vrn")), "two");
    EXPECT_TRUE(outcome.refused.empty());
}

// The login comes before the listing and the folder question, so a refusal leaves no work file and
// the user is not asked.
TEST_F(FirmwareFtpDownload, AWrongPasswordIsRefusedBeforeAnythingIsListed) {
    CLocalFtpServer server(m_server.Path(), "tech", "secret");
    ASSERT_TRUE(server.IsRunning());
    const FirmwareDownloadOutcome outcome = Run(server.Host(), "wrong");
    EXPECT_FALSE(outcome.bSucceeded);
    EXPECT_EQ(outcome.strError.str(), "Invalid Username and/or password");
    EXPECT_FALSE(fs::exists(m_listing));
    EXPECT_EQ(m_steps.asked, 0);
}

TEST_F(FirmwareFtpDownload, NoServerAsksToCheckTheConnection) {
    // The first host has a port where nobody listens; the empty one is turned down before a
    // connection is tried. Both end in the same text.
    for (const std::string& host : {"127.0.0.1:" + std::to_string(UnusedLocalPort()), std::string()}) {
        const FirmwareDownloadOutcome outcome = Run(host);
        EXPECT_FALSE(outcome.bSucceeded) << host;
        EXPECT_EQ(outcome.strError.str(), "Error, check your internet connection") << host;
    }
    EXPECT_EQ(m_steps.asked, 0);
}

TEST_F(FirmwareFtpDownload, CancellingTheFolderFetchesNothingAndKeepsTheListing) {
    CLocalFtpServer server(m_server.Path(), "tech", "secret");
    ASSERT_TRUE(server.IsRunning());
    m_steps.choose = false;
    const FirmwareDownloadOutcome outcome = Run(server.Host());
    EXPECT_TRUE(outcome.bSucceeded);
    EXPECT_TRUE(outcome.bCancelled);
    EXPECT_TRUE(fs::exists(m_listing));
    EXPECT_TRUE(fs::is_empty(m_client.File("chosen")));
    // Progress begins only once a folder is chosen, so a cancel must not open it.
    EXPECT_EQ(m_steps.begun, 0);
}

TEST_F(FirmwareFtpDownload, AFailedFetchStopsWithTheServerErrorAndLeavesNoPartialFile) {
    const std::string listingFile = m_server.File("listing");
    // SN_A.vrn arrives, the second name does not exist on the server, and the download stops
    // there, so SN_2.vrn is not fetched although it could be.
    WriteAll(listingFile, "SN_A.vrn\nSN_missing.vrn\nSN_2.vrn\n");
    CLocalFtpServer server(m_server.Path(), "tech", "secret", listingFile);
    ASSERT_TRUE(server.IsRunning());
    const FirmwareDownloadOutcome outcome = Run(server.Host());
    EXPECT_FALSE(outcome.bSucceeded);
    EXPECT_EQ(outcome.strError.str(), "Server error, please wait a moment and try again");
    std::set<std::string> arrived;
    for (const auto& entry : fs::directory_iterator(m_client.File("chosen")))
        arrived.insert(entry.path().filename().string());
    EXPECT_EQ(arrived, std::set<std::string>{"SN_A.vrn"});
    EXPECT_EQ(m_steps.ended, 1) << "the progress window is closed on failure";
}

// A package this machine cannot write (a pipe of its name in the folder chosen) is said with the
// file and why, not blamed on the server; the pipe stays a pipe.
TEST_F(FirmwareFtpDownload, AFileThatCannotBeWrittenHereIsNamedNotBlamedOnTheServer) {
    const std::string listingFile = m_server.File("listing");
    // SN_2.vrn is fetched before the pipe is met and stays in the folder: a failure does not undo
    // the packages that already arrived.
    WriteAll(listingFile, "SN_2.vrn\nSN_A.vrn\n");
    ASSERT_EQ(::mkfifo(m_client.File("chosen/SN_A.vrn").c_str(), 0600), 0);
    CLocalFtpServer server(m_server.Path(), "tech", "secret", listingFile);
    ASSERT_TRUE(server.IsRunning());
    const FirmwareDownloadOutcome outcome = Run(server.Host());
    EXPECT_FALSE(outcome.bSucceeded);
    EXPECT_NE(outcome.strError.str().find(m_client.File("chosen/SN_A.vrn")), std::string::npos) << outcome.strError.str();
    // The download first sets the server's text and then replaces it with the local reason; this
    // checks that nothing of the first is left.
    EXPECT_EQ(outcome.strError.str().find("Server error"), std::string::npos) << outcome.strError.str();
    EXPECT_EQ(ReadAll(m_client.File("chosen/SN_2.vrn")), "two");
    EXPECT_TRUE(fs::is_fifo(m_client.File("chosen/SN_A.vrn")));
    EXPECT_EQ(m_steps.ended, 1);
}

TEST_F(FirmwareFtpDownload, AListingWithoutPackagesSucceedsWithNoStep) {
    const std::string listingFile = m_server.File("listing");
    WriteAll(listingFile, "drwxr-xr-x 2 ftp ftp 4096 Jan 01 2026 archive\r\n");
    CLocalFtpServer server(m_server.Path(), "tech", "secret", listingFile);
    ASSERT_TRUE(server.IsRunning());
    const FirmwareDownloadOutcome outcome = Run(server.Host());
    EXPECT_TRUE(outcome.bSucceeded);
    // The folder's line counts towards the range though it offers no name, so progress is begun
    // with 1 and never stepped.
    EXPECT_EQ(m_steps.range, 1);
    EXPECT_EQ(m_steps.stepped, 0);
    EXPECT_TRUE(fs::is_empty(m_client.File("chosen")));
}

}  // namespace
