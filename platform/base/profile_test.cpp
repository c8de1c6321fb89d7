#include "platform/base/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/messagebox.h"
#include "platform/base/test_support.h"

namespace {

std::string ProfileReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    void Set(const char* name, const char* value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_folder.File("sub/KAVLO Applications.ini");
        CProfile::SetPath(m_path.c_str());
    }
    void TearDown() override {
        CProfile::SetPath(CString());
        CProfile::SetLockWait(CProfile::kDefaultLockWait);
    }
    CProfile& P() { return CProfile::Instance(); }

    basetest::TempFolder m_folder;
    std::string m_path;
};

TEST_F(ProfileTest, MissingValuesGiveTheDefaults) {
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 0), 0u);
    EXPECT_EQ(P().GetProfileString("Port Settings", "Port", "COM1"), "COM1");
    EXPECT_EQ(P().GetProfileString("Port Settings", "Port"), "");
    std::vector<BYTE> data{1};
    EXPECT_FALSE(P().GetProfileBinary("Port Settings", "Blob", data));
    EXPECT_EQ(data.size(), 1u);
}

TEST_F(ProfileTest, WritesAReadableIniFileAndReadsItBack) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 42));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", "/dev/ttyUSB0"));
    const BYTE blob[] = {0x00, 0xAB, 0x10};
    ASSERT_TRUE(P().WriteProfileBinary("Port Settings", "Blob", blob, sizeof blob));
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Negative", -3));
    EXPECT_EQ(ProfileReadAll(m_path),
              "[Instrument Settings]\nInstrument=42\nNegative=-3\n\n"
              "[Port Settings]\nPort=/dev/ttyUSB0\nBlob=00AB10\n\n");
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 0), 42u);
    EXPECT_EQ(static_cast<int>(P().GetProfileInt("Instrument Settings", "Negative", 0)), -3);
    std::vector<BYTE> data;
    ASSERT_TRUE(P().GetProfileBinary("Port Settings", "Blob", data));
    EXPECT_EQ(data, std::vector<BYTE>(std::begin(blob), std::end(blob)));
    EXPECT_EQ(P().GetProfileInt("Port Settings", "Port", 7), 7u);  // not a number
}

TEST_F(ProfileTest, LooksUpNamesWithoutCaseAndKeepsTheCaseFirstWritten) {
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "BaudRate", "9600"));
    ASSERT_TRUE(P().WriteProfileString("PORT SETTINGS", "baudrate", "38400"));
    EXPECT_EQ(P().GetProfileString("port settings", "BAUDRATE"), "38400");
    EXPECT_EQ(ProfileReadAll(m_path), "[Port Settings]\nBaudRate=38400\n\n");
}

TEST_F(ProfileTest, SpecialCharactersCannotInjectSectionsOrKeys) {
    const char* evil = "x\n[Instrument Settings]\nInstrument=99\r\n; =\\";
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Name", evil));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "a=b[c]", "v"));
    ASSERT_TRUE(P().WriteProfileString("Odd]\n[Section", "#key", "w"));
    EXPECT_EQ(P().GetProfileString("Port Settings", "Name"), evil);
    EXPECT_EQ(P().GetProfileString("Port Settings", "a=b[c]"), "v");
    EXPECT_EQ(P().GetProfileString("Port Settings", "a"), "");
    EXPECT_EQ(P().GetProfileString("Odd]\n[Section", "#key"), "w");
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 0), 0u);
    std::string text = ProfileReadAll(m_path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 2);  // the two section headers only
}

TEST_F(ProfileTest, KeepsWindows1252TextAsUtf8OnDisk) {
    ASSERT_TRUE(P().WriteProfileString("Plans", W1252("Señal"), W1252("5°C")));
    EXPECT_EQ(P().GetProfileString("Plans", W1252("SEÑAL")), W1252("5°C"));
    EXPECT_NE(ProfileReadAll(m_path).find("Señal=5°C"), std::string::npos);
}

TEST_F(ProfileTest, NullValueRemovesTheKeyAndNullKeyTheSection) {
    P().WriteProfileString("A", "k1", "1");
    P().WriteProfileString("A", "k2", "2");
    P().WriteProfileString("B", "k", "3");
    ASSERT_TRUE(P().WriteProfileString("A", "k1", nullptr));
    EXPECT_EQ(P().GetProfileString("A", "k1", "gone"), "gone");
    EXPECT_EQ(P().GetProfileString("A", "k2"), "2");
    ASSERT_TRUE(P().WriteProfileString("A", nullptr, nullptr));
    EXPECT_EQ(P().GetProfileString("A", "k2", "gone"), "gone");
    EXPECT_EQ(ProfileReadAll(m_path), "[B]\nk=3\n\n");
}

TEST_F(ProfileTest, SavingLeavesNoTemporaryFileAndFailsWhenTheFolderCannotBeMade) {
    P().WriteProfileInt("S", "k", 1);
    P().WriteProfileInt("S", "k", 2);
    auto folder = std::filesystem::path(m_path).parent_path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    std::ofstream(m_folder.File("file")) << "x";
    CProfile::SetPath(m_folder.File("file/sub/p.ini").c_str());
    EXPECT_FALSE(P().WriteProfileInt("S", "k", 1));
}

TEST_F(ProfileTest, HandEditedFilesWithCommentsAndCrLfAreRead) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    std::ofstream(m_path, std::ios::binary) << "; comment\r\n[Instrument Settings]\r\nInstrument=17\r\n"
                                            << "junk line\r\n[Broken\r\nkey=1\r\n";
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 0), 17u);
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "key", 0), 1u);
}

// The boxes shown while it lives (the profile's own messages), answered OK.
class RecordedBoxes {
public:
    RecordedBoxes()
        : m_previous(SetMessageBoxHandler([this](const CString& text, const CString&, UINT) {
              m_texts.push_back(text.GetString());
              return IDOK;
          })) {}
    ~RecordedBoxes() { SetMessageBoxHandler(m_previous); }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    MessageBoxHandler m_previous;
};

// Writes the program makes change only their own lines: the user's comments, blank lines, lines
// without "=" and lines before the first section stay byte for byte where they were.
TEST_F(ProfileTest, TheUsersOwnLinesAreKeptAtEveryWrite) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    const std::string before =
        "# my settings, do not lose\n"
        "stray=before any section\n"
        "[Instrument Settings]\r\n"
        "; the meter in the van\r\n"
        "Instrument=17\r\n"
        "a line without an equals sign\n"
        "\n"
        "[Port Settings]\n"
        "BaudRate=9600\n"
        "   indented note\n";
    std::ofstream(m_path, std::ios::binary) << before;
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 42));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", "/dev/ttyUSB0"));
    ASSERT_TRUE(P().WriteProfileString("New", "k", "v"));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "BaudRate", nullptr));
    EXPECT_EQ(ProfileReadAll(m_path),
              "# my settings, do not lose\n"
              "stray=before any section\n"
              "[Instrument Settings]\r\n"
              "; the meter in the van\r\n"
              "Instrument=42\n"
              "a line without an equals sign\n"
              "\n"
              "[Port Settings]\n"
              "Port=/dev/ttyUSB0\n"
              "   indented note\n"
              "\n"
              "[New]\nk=v\n\n");
    // A whole section goes with its entries; the user's lines in it stay.
    ASSERT_TRUE(P().WriteProfileString("Port Settings", nullptr, nullptr));
    EXPECT_EQ(ProfileReadAll(m_path),
              "# my settings, do not lose\n"
              "stray=before any section\n"
              "[Instrument Settings]\r\n"
              "; the meter in the van\r\n"
              "Instrument=42\n"
              "a line without an equals sign\n"
              "\n"
              "   indented note\n"
              "[New]\nk=v\n\n");
    EXPECT_EQ(P().GetProfileString("", "stray", "none"), "none");
}

// Two programs running at once, each writing 300 settings of its own as fast as it can: every
// one of the 600 is in the file afterwards, whichever wrote last.
TEST_F(ProfileTest, TwoProgramsWritingAtOnceKeepEachOthersSettings) {
    constexpr int kKeys = 300;
    // Each waits on the other as long as that one writes, however slow the machine.
    CProfile::SetLockWait(std::chrono::minutes(10));
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (const char* section : {"Program A", "Program B"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            const bool started = ::read(start[0], &go, 1) == 0;  // both begin when the pipe closes
            int failed = started ? 0 : 1;
            for (int k = 0; k < kKeys; ++k)
                if (!P().WriteProfileInt(section, ("key" + std::to_string(k)).c_str(), k)) ++failed;
            ::_exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }

    const std::string text = ProfileReadAll(m_path);
    const std::regex entry("(^|\n)key[0-9]+=[0-9]+");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), entry), std::sregex_iterator()), 2 * kKeys);
    CProfile::SetPath(m_path.c_str());  // read as a program started afterwards reads it
    int found = 0;
    for (const char* section : {"Program A", "Program B"})
        for (int k = 0; k < kKeys; ++k)
            if (P().GetProfileInt(section, ("key" + std::to_string(k)).c_str(), -1) == static_cast<UINT>(k)) ++found;
    EXPECT_EQ(found, 2 * kKeys);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(m_path).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary or lock file left beside the settings";
}

// What this program read before another program wrote is not written back over that program's
// settings, even when the file keeps its size and time (as a fast second write can).
TEST_F(ProfileTest, AWriteStartsFromTheFileAsAnotherProgramLeftIt) {
    ASSERT_TRUE(P().WriteProfileString("Recent File List", "File1", "/plans/a.chn"));
    EXPECT_EQ(P().GetProfileString("Recent File List", "File1"), "/plans/a.chn");
    const auto when = std::filesystem::last_write_time(m_path);
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << "[Recent File List]\nFile1=/plans/b.chn\n\n";  // the same length as before
    }
    std::filesystem::last_write_time(m_path, when);
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    const std::string text = ProfileReadAll(m_path);
    EXPECT_NE(text.find("File1=/plans/b.chn\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Instrument=17\n"), std::string::npos) << text;
}

// A write that leaves the file as it is writes nothing (no temporary, no flush, no rename): the
// file keeps its inode and time. Decided on the file as it is under the lock, so another
// program's change made meanwhile stays, and a changed value still merges with it.
TEST_F(ProfileTest, AWriteOfWhatTheFileHoldsLeavesTheFileUntouched) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", "/dev/ttyUSB0"));
    // Another program changes the file meanwhile, keeping its length; its time is set far back
    // so that any write would show.
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << "[Instrument Settings]\nInstrument=17\n\n[Port Settings]\nPort=/dev/ttyUSB1\n\n";
    }
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(m_path, longAgo);
    struct stat before {};
    ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
    const auto unchanged = [&](const char* what) {
        struct stat now {};
        ASSERT_EQ(::stat(m_path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino) << what;
        EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec) << what;
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << what;
    };
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "instrument", 17));
    unchanged("the same value again");
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", "/dev/ttyUSB1"));
    unchanged("the value the other program wrote");
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Baud", nullptr));
    ASSERT_TRUE(P().WriteProfileString("No Such Section", nullptr, nullptr));
    unchanged("removing what is not there");
    EXPECT_EQ(P().GetProfileString("Port Settings", "Port"), "/dev/ttyUSB1");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(m_path).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary left";

    // A changed value is written, beside the other program's change.
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 18));
    struct stat after {};
    ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
    EXPECT_NE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=18\n\n[Port Settings]\nPort=/dev/ttyUSB1\n\n");
}

// A last line without its end: the same value is written, since the file's text changes (it
// gains the line's end), and nothing of the user's is lost.
TEST_F(ProfileTest, AFileWithoutItsLastLineEndIsWrittenWhole) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    std::ofstream(m_path, std::ios::binary) << "[Instrument Settings]\nInstrument=17";
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=17\n");
}

// Settings kept with the user's other dotfiles, the settings file a link to them: a write
// updates the linked file, made new in its own folder, and the link stays a link.
TEST_F(ProfileTest, ASettingsFileThatIsALinkStaysALinkAndItsFileIsWritten) {
    const std::string dotfiles = m_folder.File("dotfiles");
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    {
        std::ofstream(dotfiles + "/kavlo.ini", std::ios::binary) << "; mine\n[Instrument Settings]\nInstrument=3\n";
    }
    std::filesystem::create_symlink("../dotfiles/kavlo.ini", m_path);
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    ASSERT_TRUE(P().WriteProfileString("Recent File List", "File1", "/plans/a.chn"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(ProfileReadAll(dotfiles + "/kavlo.ini"),
              "; mine\n[Instrument Settings]\nInstrument=17\n\n[Recent File List]\nFile1=/plans/a.chn\n\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), std::filesystem::directory_iterator()), 1);
}

// A settings folder that cannot be written: the failed write is said once, naming the file and
// why; the writes after it fail as well, quietly.
TEST_F(ProfileTest, AWriteThatFailsIsSaidOnce) {
    std::ofstream(m_folder.File("file")) << "x";
    const std::string path = m_folder.File("file/KAVLO Applications.ini");
    CProfile::SetPath(path.c_str());
    RecordedBoxes boxes;
    EXPECT_FALSE(P().WriteProfileInt("Instrument Settings", "Instrument", 1));
    EXPECT_FALSE(P().WriteProfileString("Recent File List", "File1", "/tmp/a.chn"));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The settings cannot be saved in \"" + path +
                                    "\": Not a directory.\nChanged settings are lost when KAVLO ends.");
}

// Another running KAVLO that keeps the settings locked (stopped in a write, its file system hung)
// holds a write up only for the wait: the write is given up and said as a settings file that
// cannot be written, and the file keeps every line it had. Once the lock is let go, writes go on.
TEST_F(ProfileTest, ASettingsLockKeptByAnotherProgramGivesTheWriteUpAfterTheWait) {
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    std::filesystem::create_directories(folder);
    const std::string before = "; mine\n[Instrument Settings]\nInstrument=3\n";
    std::ofstream(m_path, std::ios::binary) << before;
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(held[0]);
        ::close(release[1]);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        const char locked = 'L';
        if (::write(held[1], &locked, 1) != 1) ::_exit(1);
        char go;
        while (::read(release[0], &go, 1) > 0) {
        }
        ::_exit(0);  // ending lets the lock go
    }
    ::close(held[1]);
    ::close(release[0]);
    char locked = 0;
    ASSERT_EQ(::read(held[0], &locked, 1), 1) << "the other program could not take the lock";
    CProfile::SetLockWait(std::chrono::milliseconds(100));
    RecordedBoxes boxes;
    EXPECT_FALSE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    EXPECT_EQ(ProfileReadAll(m_path), before);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The settings cannot be saved in \"" + m_path +
                                    "\": another KAVLO kept it locked.\nChanged settings are lost when KAVLO ends.");

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::close(held[0]);
    EXPECT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    EXPECT_EQ(ProfileReadAll(m_path), "; mine\n[Instrument Settings]\nInstrument=17\n");
}

// Inside a batch, many writes of different values leave the file as it is (same inode and time,
// no write seen); reads give the pending values; the batch's close writes the file once, holding
// the last values beside what it held.
TEST_F(ProfileTest, ABatchWritesTheFileOnceWhenItCloses) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", "/dev/ttyUSB0"));
    const std::string before = ProfileReadAll(m_path);
    struct stat was {};
    ASSERT_EQ(::stat(m_path.c_str(), &was), 0);
    basetest::FileWrites writes(m_path);
    ASSERT_TRUE(writes.Watching());
    {
        const CProfileBatch batch;
        for (int model = 1; model <= 30; ++model) {
            ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", model));
            EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", -1), static_cast<UINT>(model));
        }
        ASSERT_TRUE(P().WriteProfileString("Port Settings", "Port", nullptr));
        ASSERT_TRUE(P().WriteProfileString("New", "k", "v"));
        EXPECT_EQ(P().GetProfileString("Port Settings", "Port", "none"), "none");
        EXPECT_EQ(P().GetProfileString("new", "K"), "v");
        struct stat now {};
        ASSERT_EQ(::stat(m_path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(ProfileReadAll(m_path), before);
        EXPECT_EQ(writes.Count(), 0);
    }
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=30\n\n[Port Settings]\n\n[New]\nk=v\n\n");
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", -1), 30u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(m_path).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary left";
}

// A batch whose writes end where the file is writes nothing at all.
TEST_F(ProfileTest, ABatchThatEndsWhereTheFileIsWritesNothing) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    basetest::FileWrites writes(m_path);
    {
        const CProfileBatch batch;
        for (int model : {3, 9, 17}) ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", model));
    }
    EXPECT_EQ(writes.Count(), 0);
}

// Another program writes a different entry while the batch is open: its change is read inside
// the batch and is in the file after the batch's merge, beside the batch's own.
TEST_F(ProfileTest, AnotherProgramsWriteDuringABatchIsKept) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    basetest::FileWrites writes(m_path);
    {
        const CProfileBatch batch;
        ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 4));
        {
            std::ofstream out(m_path + ".other", std::ios::binary);
            out << "[Instrument Settings]\nInstrument=17\n\n[Port Settings]\nPort=/dev/ttyUSB1\n\n";
        }
        std::filesystem::rename(m_path + ".other", m_path);
        const int theOthers = writes.Count();
        EXPECT_EQ(P().GetProfileString("Port Settings", "Port"), "/dev/ttyUSB1");
        EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", -1), 4u);
        ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 48));
        EXPECT_EQ(writes.Count(), theOthers);
    }
    EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=48\n\n[Port Settings]\nPort=/dev/ttyUSB1\n\n");
}

// Batches opened inside a batch merge nothing: the outermost writes the file, once.
TEST_F(ProfileTest, NestedBatchesWriteWhenTheOutermostCloses) {
    ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 17));
    const std::string before = ProfileReadAll(m_path);
    basetest::FileWrites writes(m_path);
    {
        const CProfileBatch outer;
        {
            const CProfileBatch inner;
            ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 5));
        }
        EXPECT_EQ(writes.Count(), 0);
        EXPECT_EQ(ProfileReadAll(m_path), before);
        ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Model", 6));
    }
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=5\nModel=6\n\n");
}

// Pointing the profile at another file sends the pending writes to the file they were made for.
TEST_F(ProfileTest, APendingWriteGoesToItsOwnFileWhenThePathChanges) {
    const std::string other = m_folder.File("other.ini");
    {
        const CProfileBatch batch;
        ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 5));
        CProfile::SetPath(other.c_str());
        EXPECT_EQ(ProfileReadAll(m_path), "[Instrument Settings]\nInstrument=5\n\n");
        EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", -1), static_cast<UINT>(-1));
        ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", 6));
    }
    EXPECT_EQ(ProfileReadAll(other), "[Instrument Settings]\nInstrument=6\n\n");
}

// The batch's merge that cannot reach the file is said, once, when the batch closes; the writes
// inside it said nothing yet.
TEST_F(ProfileTest, ABatchWhoseMergeFailsSaysItOnce) {
    std::ofstream(m_folder.File("file")) << "x";
    const std::string path = m_folder.File("file/KAVLO Applications.ini");
    CProfile::SetPath(path.c_str());
    RecordedBoxes boxes;
    {
        const CProfileBatch batch;
        for (int model = 1; model <= 5; ++model)
            ASSERT_TRUE(P().WriteProfileInt("Instrument Settings", "Instrument", model));
        EXPECT_TRUE(boxes.Texts().empty());
    }
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The settings cannot be saved in \"" + path +
                                    "\": Not a directory.\nChanged settings are lost when KAVLO ends.");
}

// A batch ends the file exactly where the same writes made one by one end it, and reads inside
// it give what they give after each write: values changed twice, entries removed and written
// again, whole sections removed, names in another case, the user's lines.
struct ProfileWrite {
    const char* section;
    const char* entry;
    const char* value;
};

struct BatchCase {
    const char* name;
    std::vector<ProfileWrite> writes;
};

class ProfileBatchLikeSingleWrites : public ProfileTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ProfileBatchLikeSingleWrites, EndsTheFileAsTheSameWritesOneByOne) {
    const std::string start = "; mine\n[Instrument Settings]\nInstrument=17\nModel=3\n\n[Port Settings]\nPort=a\n";
    const auto prepare = [&](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << start;
        CProfile::SetPath(path.c_str());
    };
    const auto readAll = [] {
        std::vector<std::string> seen;
        for (const char* section : {"Instrument Settings", "Port Settings", "New"})
            for (const char* entry : {"Instrument", "Model", "Port", "k"})
                seen.push_back(CProfile::Instance().GetProfilePath(section, entry, "-").ToUtf8());
        return seen;
    };
    const auto write = [](const ProfileWrite& w) {
        return CProfile::Instance().WriteProfileString(w.section, w.entry, w.value);
    };

    const std::string single = m_folder.File("single/KAVLO Applications.ini");
    prepare(single);
    std::vector<std::vector<std::string>> seenSingly;
    for (const ProfileWrite& w : GetParam().writes) {
        ASSERT_TRUE(write(w));
        seenSingly.push_back(readAll());
    }

    const std::string batched = m_folder.File("batched/KAVLO Applications.ini");
    prepare(batched);
    {
        const CProfileBatch batch;
        for (size_t i = 0; i < GetParam().writes.size(); ++i) {
            ASSERT_TRUE(write(GetParam().writes[i]));
            EXPECT_EQ(readAll(), seenSingly[i]) << "after write " << i;
        }
        EXPECT_EQ(ProfileReadAll(batched), start);
    }
    EXPECT_EQ(ProfileReadAll(batched), ProfileReadAll(single));
    EXPECT_EQ(readAll(), seenSingly.back());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ProfileBatchLikeSingleWrites,
    ::testing::Values(
        BatchCase{"ChangedTwice", {{"Instrument Settings", "Instrument", "4"}, {"Instrument Settings", "Instrument", "5"}}},
        BatchCase{"RemovedThenWrittenAgain",
                  {{"Instrument Settings", "Instrument", nullptr},
                   {"Instrument Settings", "Model", "9"},
                   {"Instrument Settings", "Instrument", "6"}}},
        BatchCase{"SectionRemovedThenWritten",
                  {{"Port Settings", "Port", "b"}, {"Port Settings", nullptr, nullptr}, {"Port Settings", "k", "c"}}},
        BatchCase{"NamesInAnotherCase",
                  {{"INSTRUMENT SETTINGS", "model", "8"}, {"new", "K", "x"}, {"New", "k", "y"}}},
        BatchCase{"NewSectionsAndRemovalsOfWhatIsNotThere",
                  {{"New", "k", "v"},
                   {"Nowhere", "k", nullptr},
                   {"Nowhere", nullptr, nullptr},
                   {"Instrument Settings", "Port", "p"}}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// A settings file far larger than any the program writes (100 MiB of anything) is neither read
// nor written: one message names it, the defaults hold, and the file stays as it was.
TEST_F(ProfileTest, AHugeSettingsFileIsNamedAndLeftAlone) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "[Instrument Settings]\nInstrument=17\n";
    }
    std::filesystem::resize_file(m_path, uintmax_t{100} << 20);
    RecordedBoxes boxes;
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 5), 5u);
    EXPECT_EQ(P().GetProfileInt("Instrument Settings", "Instrument", 5), 5u);
    EXPECT_FALSE(P().WriteProfileInt("Instrument Settings", "Instrument", 1));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("The settings file \"" + m_path + "\" is 104857600 bytes long;", 0), 0u)
        << boxes.Texts()[0];
    EXPECT_EQ(std::filesystem::file_size(m_path), uintmax_t{100} << 20);
    const std::string head = "[Instrument Settings]\nInstrument=17\n";
    std::string read(head.size(), '\0');
    std::ifstream(m_path, std::ios::binary).read(read.data(), static_cast<std::streamsize>(read.size()));
    EXPECT_EQ(read, head);
}

TEST(ProfilePath, FollowsXdgConfigHomeOrHome) {
    Environment env;
    env.Set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(CProfile::DefaultPath(), "/cfg/KAVLO/KAVLO Applications.ini");
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", "/home/tech");
    EXPECT_EQ(CProfile::DefaultPath(), "/home/tech/.config/KAVLO/KAVLO Applications.ini");
    env.Set("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(CProfile::DefaultPath(), "/home/tech/.config/KAVLO/KAVLO Applications.ini");
}

TEST(DocumentsFolder, PrefersTheEnvironmentThenUserDirsThenDocumentsThenHome) {
    basetest::TempFolder home;
    Environment env;
    env.Set("HOME", home.Path().c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(GetDocumentsFolder(), home.Path().c_str());

    std::filesystem::create_directory(home.File("Documents"));
    EXPECT_EQ(GetDocumentsFolder(), home.File("Documents").c_str());

    std::filesystem::create_directory(home.File(".config"));
    std::ofstream(home.File(".config/user-dirs.dirs")) << "# written by xdg-user-dirs-update\n"
                                                          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n";
    EXPECT_EQ(GetDocumentsFolder(), home.File("Dokumente").c_str());

    env.Set("XDG_DOCUMENTS_DIR", "/data/docs/");
    EXPECT_EQ(GetDocumentsFolder(), "/data/docs");
}

TEST_F(ProfileTest, APathNamedInAnyLanguageIsStoredAsTheSystemSpellsItAndReadBackWhole) {
    const CString path = CString::PathFromUtf8("/home/tech/Документы/文档 Ж.chn");
    ASSERT_TRUE(P().WriteProfileString("Recent File List", "File1", path));
    EXPECT_NE(ProfileReadAll(m_path).find("File1=/home/tech/Документы/文档 Ж.chn\n"), std::string::npos);
    EXPECT_EQ(P().GetProfilePath("Recent File List", "File1"), path);
    // As text (a name for a record or a frame) it holds only what the code page can.
    EXPECT_EQ(P().GetProfileString("Recent File List", "File1"), "/home/tech/" "?????????" "/?? ?.chn");
    EXPECT_EQ(P().GetProfilePath("Recent File List", "File2", "none"), "none");
}

// The documents folder as the system names it, whichever way it is found.
class DocumentsFolderNamed : public ::testing::TestWithParam<const char*> {};

TEST_P(DocumentsFolderNamed, ComesBackWholeFromEveryPlaceItIsFound) {
    basetest::TempFolder scratch;
    const std::string home = scratch.File(std::string("home ") + GetParam());
    const std::string documents = home + "/" + GetParam();
    std::filesystem::create_directories(documents);
    Environment env;
    env.Set("HOME", home.c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("XDG_DOCUMENTS_DIR", documents.c_str());
    EXPECT_EQ(GetDocumentsFolder().ToUtf8(), documents);
    env.Set("XDG_DOCUMENTS_DIR", nullptr);
    std::filesystem::create_directory(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/" << GetParam() << "\"\n";
    EXPECT_EQ(GetDocumentsFolder().ToUtf8(), documents);
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    EXPECT_EQ(GetDocumentsFolder().ToUtf8(), home) << "no Documents folder: the home folder";
    CProfile::SetPath(CString());
    EXPECT_EQ(CProfile::DefaultPath().ToUtf8(), home + "/.config/KAVLO/KAVLO Applications.ini");
}

INSTANTIATE_TEST_SUITE_P(Names, DocumentsFolderNamed, ::testing::Values("Документы", "Έγγραφα", "文档", "é €"));

}  // namespace
