/*
 * Exercises the upgrade work folder on the real file system, with the XDG variables pointed at
 * temporary folders. The tests follow a folder from its first path request, through writing and
 * replacing files, to its removal at the scope's end. They also check that refused names get no
 * path, and that existing files and link targets keep their content.
 */
#include "platform/base/upgrade_work_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/test_support.h"

namespace {

namespace fs = std::filesystem;
using basetest::TempFolder;

// One environment variable set for the test and given back at its end (unset: nullptr).
class WorkFolderEnv {
public:
    WorkFolderEnv(const char* name, const char* value) : m_name(name) {
        const char* previous = std::getenv(name);
        // Remembers whether the variable existed, since an empty value and an unset one are
        // restored differently.
        m_had = previous != nullptr;
        if (m_had) m_previous = previous;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~WorkFolderEnv() {
        if (m_had) ::setenv(m_name, m_previous.c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    bool m_had = false;
    std::string m_previous;
};

std::string WorkFolderRead(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// A private runtime folder of the test's own, and a scope for one upgrade in it.
struct WorkFolderBench {
    // The order of the members matters: the root must exist before its path goes into the
    // variable. Destruction runs backwards, so the scope removes its work folder while the root is
    // still there.
    TempFolder root;
    WorkFolderEnv runtime{"XDG_RUNTIME_DIR", root.Path().c_str()};
    CUpgradeWorkScope scope;
};

TEST(UpgradeWorkFolder, IsMadeOnFirstNeedInTheRuntimeFolderForTheOwnerAlone) {
    WorkFolderBench bench;
    // Starting a scope makes no folder; the path request on the next line does.
    EXPECT_TRUE(UpgradeWorkFolderPath().IsEmpty());
    const fs::path file = UpgradeWorkFilePath("Program.map").str();
    const fs::path folder = UpgradeWorkFolderPath().str();
    EXPECT_EQ(file, folder / "Program.map");
    EXPECT_EQ(folder.parent_path(), fs::path(bench.root.Path()));
    // Exactly the owner's read, write and enter rights, with nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::path(AfxOsPath(UpgradeWorkFilePath("/fw.hex"))), folder / "fw.hex") << "a leading slash is taken off";
}

TEST(UpgradeWorkFolder, NamesThatCouldLeaveTheFolderHaveNoPath) {
    WorkFolderBench bench;
    // Only one leading slash is taken off, so "//x" becomes "/x", which is still no plain file
    // name.
    for (const char* name : {"", ".", "..", "../x", "a/b", "//x"}) EXPECT_TRUE(UpgradeWorkFilePath(name).IsEmpty()) << name;
}

// A runtime folder that others may enter is not used: the cache folder takes its place.
TEST(UpgradeWorkFolder, ARuntimeFolderOthersMayEnterGivesWayToTheCacheFolder) {
    TempFolder root;
    const fs::path shared = fs::path(root.Path()) / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    WorkFolderEnv runtime("XDG_RUNTIME_DIR", shared.c_str());
    // The temporary path lives until the constructor returns, which is long enough because setenv
    // copies the value.
    WorkFolderEnv cache("XDG_CACHE_HOME", (fs::path(root.Path()) / "cache").c_str());
    CUpgradeWorkScope scope;
    const fs::path folder = fs::path(AfxOsPath(UpgradeWorkFilePath("Memory.map"))).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(root.Path()) / "cache" / "kavlo");
    // The kavlo folder made inside the cache folder is for the owner alone too, not just the work
    // folder in it.
    EXPECT_EQ(fs::status(folder.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nothing may be left behind in the folder that was turned down.
    EXPECT_TRUE(fs::is_empty(shared));
}

// An existing file or a link under the name is never written through: the file stays as it
// was, the link's target too.
TEST(UpgradeWorkFolder, AWorkFileIsAlwaysMadeNewAndNeverThroughALink) {
    WorkFolderBench bench;
    const fs::path target = fs::path(bench.root.Path()) / "precious.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(target) << "precious";
    const fs::path existing = UpgradeWorkFilePath("fw.hex").str();
    std::ofstream(existing) << "old";
    // Opening with O_CREAT and O_EXCL fails on a link itself, wherever it points, so Create cannot
    // reach the target.
    fs::create_symlink(target, UpgradeWorkFilePath("Memory.map").str());
    for (const char* name : {"fw.hex", "Memory.map"}) {
        CUpgradeWorkFile file(name);
        EXPECT_FALSE(file.Create()) << name;
        // After a failed Create there is no descriptor, so Write and Close must report failure as
        // well and touch nothing.
        EXPECT_FALSE(file.Write(std::string_view("new")));
        EXPECT_FALSE(file.Close());
    }
    EXPECT_EQ(WorkFolderRead(existing), "old");
    EXPECT_EQ(WorkFolderRead(target), "precious");

    CUpgradeWorkFile fresh("Program.map");
    ASSERT_TRUE(fresh.Create());
    EXPECT_TRUE(fresh.Write(std::string_view("P0000")));
    EXPECT_TRUE(fresh.Close());
    const fs::path path = UpgradeWorkFilePath("Program.map").str();
    EXPECT_EQ(WorkFolderRead(path), "P0000");
    // The file is created with mode 0600, so group and others get no rights whatever the umask.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(UpgradeWorkFolder, WriteReplacesAWorkFileOfTheUpgradesOwn) {
    WorkFolderBench bench;
    // The second content is shorter than the first, so bytes left over from the old file would
    // show in the comparison.
    const std::vector<BYTE> first = {1, 2, 3}, second = {9};
    EXPECT_TRUE(WriteUpgradeWorkFile("/fw.hex", first));
    EXPECT_TRUE(WriteUpgradeWorkFile("/fw.hex", second));
    EXPECT_EQ(WorkFolderRead(UpgradeWorkFilePath("fw.hex").str()), std::string("\x09"));
    // A name without a path makes Create fail, and the failure comes through as FALSE.
    EXPECT_FALSE(WriteUpgradeWorkFile("../fw.hex", first));
}

// The scope's end takes the folder with everything in it, links removed and never followed.
TEST(UpgradeWorkFolder, TheScopesEndRemovesTheFolderAndLeavesLinkTargets) {
    TempFolder root;
    WorkFolderEnv runtime("XDG_RUNTIME_DIR", root.Path().c_str());
    const fs::path target = fs::path(root.Path()) / "precious.txt";
    std::ofstream(target) << "precious";
    // Declared outside the block so that the path can still be checked after the scope has removed
    // the folder.
    fs::path folder;
    {
        CUpgradeWorkScope scope;
        EXPECT_TRUE(WriteUpgradeWorkFile("Program.map", std::vector<BYTE>{'P'}));
        // Removal must delete this link and not what it points to; the target lies outside the
        // work folder and is read again below.
        fs::create_symlink(target, UpgradeWorkFilePath("link").str());
        folder = UpgradeWorkFolderPath().str();
        ASSERT_TRUE(fs::exists(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(UpgradeWorkFolderPath().IsEmpty());
    EXPECT_EQ(WorkFolderRead(target), "precious");
    // The next upgrade gets a folder of its own.
    CUpgradeWorkScope next;
    // The first folder is gone, so a path kept from an earlier upgrade must not be used in the
    // next one.
    EXPECT_NE(fs::path(AfxOsPath(UpgradeWorkFilePath("Program.map"))).parent_path(), folder);
}

}  // namespace
