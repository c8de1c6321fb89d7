#include "drvstart/launcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/hang_guard.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The tests' hang guard, in the seconds an alarm takes.
constexpr unsigned kHangGuardSeconds =
    static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(kHangGuard).count());

const std::string kInstallerName(drvstart::kInstallerName);
const std::string kFailureText(drvstart::kFailureText);

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, perms);
}

bool IsExecutable(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MachineEdition() {
    utsname system{};
    EXPECT_EQ(::uname(&system), 0);
    std::string edition(drvstart::EditionFolder(system.machine));
    edition.pop_back();  // the slash
    return edition;
}

// A fresh folder under the build tree (or /tmp), removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("KAVLO_TEST_OUTPUT");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/drvstart_XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

void OnAlarm(int) {}

struct Reaped {
    pid_t pid = -1;
    int status = 0;
    bool ExitedWith(int code) const { return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Waits for the child pid (-1: any child) with the hang guard; pid -1 when none came.
Reaped WaitChild(pid_t pid) {
    struct sigaction action {};
    action.sa_handler = OnAlarm;  // no SA_RESTART: the alarm breaks the wait
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(kHangGuardSeconds);
    Reaped reaped;
    reaped.pid = ::waitpid(pid, &reaped.status, 0);
    ::alarm(0);
    return reaped;
}

// This test process adopts every orphaned descendant, so a started installer ends up as its
// child even after drvstart has gone: "no child left" means nothing was started.
bool NoChildLeft() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

struct RunOptions {
    fs::path folder;  // the test's own when empty
    std::map<std::string, std::string> environment;  // added to the test's own
    fs::path leakedFile;  // opened without close-on-exec for the program, when set
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

struct RunResult {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// Runs a program to its end (under the hang guard) with standard input from /dev/null and its
// output in files: whatever it starts inherits those and must not keep the test waiting.
RunResult RunProgram(const std::vector<std::string>& command, const fs::path& scratch,
                     const RunOptions& options = {}) {
    const std::string outputPath = scratch / "run.out";
    const std::string errorsPath = scratch / "run.err";
    std::vector<char*> arguments;
    for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (!options.environment.count(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    std::vector<char*> environmentPointers;
    for (const auto& entry : environment) environmentPointers.push_back(const_cast<char*>(entry.c_str()));
    environmentPointers.push_back(nullptr);
    const std::string folder = options.folder;
    const std::string leaked = options.leakedFile;

    const pid_t child = ::fork();
    if (child == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(in);
        ::close(out);
        ::close(err);
        if (!leaked.empty() && ::open(leaked.c_str(), O_RDONLY) < 0) ::_exit(126);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(arguments[0], arguments.data(), environmentPointers.data());
        ::_exit(127);
    }
    RunResult result;
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return result;
    }
    const Reaped reaped = WaitChild(child);
    if (reaped.pid != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ADD_FAILURE() << command[0] << " did not end within " << kHangGuardSeconds << " s";
        return result;
    }
    result.exitCode = WIFEXITED(reaped.status) ? WEXITSTATUS(reaped.status) : 128 + WTERMSIG(reaped.status);
    result.output = ReadFile(outputPath);
    result.errors = ReadFile(errorsPath);
    return result;
}

class AdoptOrphans : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};
const auto* const kAdoptOrphans = ::testing::AddGlobalTestEnvironment(new AdoptOrphans);

// ---------------------------------------------------------------------------------------------
// The edition

struct EditionCase {
    const char* machine;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const EditionCase& row) {
    return out << '"' << row.machine << "\" -> " << row.folder;
}

class EditionChoice : public ::testing::TestWithParam<EditionCase> {};

TEST_P(EditionChoice, FollowsTheKernelsWordSize) {
    EXPECT_EQ(drvstart::EditionFolder(GetParam().machine), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Machines, EditionChoice,
                         ::testing::Values(EditionCase{"x86_64", "x64/"}, EditionCase{"aarch64", "x64/"},
                                           EditionCase{"ppc64le", "x64/"}, EditionCase{"s390x", "x64/"},
                                           EditionCase{"riscv64", "x64/"}, EditionCase{"i686", "x86/"},
                                           EditionCase{"i386", "x86/"}, EditionCase{"armv7l", "x86/"},
                                           EditionCase{"x86_64 ", "x86/"},
                                           // uname failed: counts as 32-bit
                                           EditionCase{"", "x86/"}));

// ---------------------------------------------------------------------------------------------
// drvstart in a package folder

// A package folder with a copy of drvstart (which finds the package through its own path),
// both editions, and in driver/ an older installer that must never run. The editions are test
// installers that wait for the "go" FIFO, then write a marker describing how they were started.
class DrvstartPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::create_directories(m_package / "x64");
        fs::create_directories(m_package / "x86");
        fs::create_directories(m_package / "driver");
        fs::create_directories(m_work);
        fs::copy_file(DRVSTART_PROGRAM, m_package / "drvstart");
        fs::permissions(m_package / "drvstart", fs::perms(0755));
        for (const char* edition : {"x64", "x86"}) WriteFile(Source(edition), EditionScript(edition), fs::perms(0755));
        WriteFile(Destination(), OldInstaller(), fs::perms(0755));
        WriteFile(m_probe, "probe");
        ASSERT_EQ(::mkfifo(m_go.c_str(), 0600), 0);
    }

    void TearDown() override {
        // Whatever a failed test left blocked is let go and collected.
        const int go = ::open(m_go.c_str(), O_RDWR | O_NONBLOCK);
        if (go >= 0) {
            (void)!::write(go, "go\n", 3);
        }
        while (WaitChild(-1).pid > 0) {
        }
        if (go >= 0) ::close(go);
    }

    fs::path Source(const std::string& edition) const { return m_package / edition / kInstallerName; }
    fs::path Destination() const { return m_package / "driver" / kInstallerName; }

    std::string EditionScript(const std::string& edition) const {
        return "#!/bin/sh\n"
               "read -r go < '" + m_go.string() + "'\n"
               "{\n"
               "  echo \"edition " + edition + "\"\n"
               "  echo \"folder $(pwd -P)\"\n"
               "  echo \"token ${DRVSTART_TEST_TOKEN:-}\"\n"
               "  echo \"stat $(cat /proc/$$/stat)\"\n"
               "  ls -l /proc/$$/fd\n"
               "} > '" + m_marker.string() + "'\n";
    }
    std::string OldInstaller() const { return "#!/bin/sh\necho old > '" + m_marker.string() + "'\n"; }

    RunResult RunDrvstart(const std::vector<std::string>& arguments, RunOptions options = {}) {
        std::vector<std::string> command{(m_package / "drvstart").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        options.folder = m_work;
        options.environment["DRVSTART_TEST_TOKEN"] = "token-4711";
        options.leakedFile = m_probe;
        return RunProgram(command, m_scratch.Path(), options);
    }

    // The started installer waits for the go: gives it, and waits for the installer (its process
    // id into *pid) to end well.
    void LetTheInstallerGoAndEnd(pid_t* pid = nullptr) {
        const int go = ::open(m_go.c_str(), O_RDWR);  // a FIFO opened for both ends never blocks
        ASSERT_GE(go, 0);
        ASSERT_EQ(::write(go, "go\n", 3), 3);
        const Reaped installer = WaitChild(-1);
        ::close(go);
        ASSERT_GT(installer.pid, 0) << "the installer was not started or did not end";
        EXPECT_TRUE(installer.ExitedWith(0));
        if (pid) *pid = installer.pid;
    }

    // drvstart has exited: the fresh copy must be in place and the installer started from it,
    // still waiting for the go, in a session of its own, as this process's adopted child.
    void ExpectFreshCopyStartedDetached(const RunResult& result) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "");
        const std::string edition = MachineEdition();
        EXPECT_EQ(FolderListing(m_package / "driver"), std::vector<std::string>{kInstallerName});
        EXPECT_EQ(ReadFile(Destination()), EditionScript(edition));
        EXPECT_TRUE(IsExecutable(Destination()));
        EXPECT_FALSE(fs::exists(m_marker));  // held by the go: it cannot have finished before drvstart

        pid_t installer = 0;
        ASSERT_NO_FATAL_FAILURE(LetTheInstallerGoAndEnd(&installer));
        EXPECT_TRUE(NoChildLeft());

        std::istringstream marker(ReadFile(m_marker));
        std::string line;
        std::getline(marker, line);
        EXPECT_EQ(line, "edition " + edition);
        std::getline(marker, line);
        EXPECT_EQ(line, "folder " + fs::canonical(m_work).string());  // drvstart's own folder
        std::getline(marker, line);
        EXPECT_EQ(line, "token token-4711");  // drvstart's environment
        std::getline(marker, line);
        ASSERT_EQ(line.rfind("stat ", 0), 0u);
        std::istringstream stat(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0, group = 0, session = 0;
        stat >> state >> parent >> group >> session;
        EXPECT_EQ(parent, ::getpid());  // drvstart and its helper had both gone
        EXPECT_NE(session, ::getsid(0));
        EXPECT_NE(session, installer);  // not a session leader: no terminal becomes its own
        const std::string descriptors((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
        EXPECT_EQ(descriptors.find(m_probe.string()), std::string::npos) << descriptors;
    }

    // drvstart has exited without starting anything: driver/ holds the older installer as it
    // was (or is still missing), and no process is left over.
    void ExpectNothingStarted(const RunResult& result, int exitCode, const std::string& output) {
        EXPECT_EQ(result.exitCode, exitCode);
        EXPECT_EQ(result.output, output);
        EXPECT_EQ(result.errors, "");
        if (fs::exists(m_package / "driver")) {
            EXPECT_EQ(FolderListing(m_package / "driver"), std::vector<std::string>{kInstallerName});
            EXPECT_EQ(ReadFile(Destination()), OldInstaller());
        }
        EXPECT_TRUE(NoChildLeft());
        EXPECT_FALSE(fs::exists(m_marker));
    }

    TempFolder m_scratch;
    const fs::path m_package = m_scratch.Path() / "package";
    const fs::path m_work = m_scratch.Path() / "work";
    const fs::path m_marker = m_scratch.Path() / "marker";
    const fs::path m_go = m_scratch.Path() / "go";
    const fs::path m_probe = m_scratch.Path() / "leaked-probe";
};

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    bool acts;
};

void PrintTo(const CommandLineCase& row, std::ostream* out) {
    *out << row.name << " (";
    for (const auto& argument : row.arguments) *out << " \"" << argument << '"';
    *out << " )";
}

class DrvstartCommandLine : public DrvstartPackage, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(DrvstartCommandLine, ActsOnlyOnCommitAsFirstArgument) {
    const RunResult result = RunDrvstart(GetParam().arguments);
    if (GetParam().acts) {
        ExpectFreshCopyStartedDetached(result);
    } else {
        ExpectNothingStarted(result, 0, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DrvstartCommandLine,
    ::testing::Values(CommandLineCase{"NoArgument", {}, false},
                      CommandLineCase{"LowerCase", {"/commit"}, false},
                      CommandLineCase{"Commit", {"/Commit"}, true},
                      CommandLineCase{"CommitAndMore", {"/Commit", "x"}, true},
                      CommandLineCase{"CommitSecond", {"x", "/Commit"}, false},
                      CommandLineCase{"CommitWithTail", {"/Commit "}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::function<void(const fs::path& source, const fs::path& driverFolder)> arrange;
    rlim_t fileSizeLimit;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class DrvstartFailure : public DrvstartPackage, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DrvstartFailure, SaysSoAndStartsNothing) {
    const fs::path source = Source(MachineEdition());
    GetParam().arrange(source, m_package / "driver");
    RunOptions options;
    options.fileSizeLimit = GetParam().fileSizeLimit;
    ExpectNothingStarted(RunDrvstart({"/Commit"}, options), 1, kFailureText);
}

INSTANTIATE_TEST_SUITE_P(
    Package, DrvstartFailure,
    ::testing::Values(
        FailureCase{"MissingSource", [](const fs::path& source, const fs::path&) { fs::remove(source); },
                    RLIM_INFINITY},
        // Unreadable whoever runs the tests, root included.
        FailureCase{"SourceIsAFolder",
                    [](const fs::path& source, const fs::path&) {
                        fs::remove(source);
                        fs::create_directory(source);
                    },
                    RLIM_INFINITY},
        FailureCase{"SourceIsAFifo",
                    [](const fs::path& source, const fs::path&) {
                        fs::remove(source);
                        ASSERT_EQ(::mkfifo(source.c_str(), 0755), 0);
                    },
                    RLIM_INFINITY},
        // The write fails part way, as on a full disk; the source itself is sound.
        FailureCase{"WriteFails",
                    [](const fs::path& source, const fs::path&) {
                        std::ofstream(source, std::ios::app) << "# " << std::string(64 * 1024, 'x') << "\n";
                    },
                    4096}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrvstartPackage, MissingDriverFolderIsNotCreated) {
    fs::remove_all(m_package / "driver");
    ExpectNothingStarted(RunDrvstart({"/Commit"}), 1, kFailureText);
    EXPECT_FALSE(fs::exists(m_package / "driver"));
}

TEST_F(DrvstartPackage, CopyThatCannotRunIsReportedAndNothingElseRuns) {
    const std::string notAProgram = "not a program\n";
    WriteFile(Source(MachineEdition()), notAProgram);
    const RunResult result = RunDrvstart({"/Commit"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, kFailureText);
    EXPECT_EQ(ReadFile(Destination()), notAProgram);  // the fresh copy, not the older installer
    // The child that tried to start it ends with the exec failure, adopted here.
    EXPECT_TRUE(WaitChild(-1).ExitedWith(127));
    EXPECT_TRUE(NoChildLeft());
    EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(DrvstartPackage, LongPackagePathIsKeptWhole) {
    fs::path deep = m_scratch.Path();
    for (int level = 0; level < 12; ++level) deep /= std::string(60, static_cast<char>('a' + level));
    fs::create_directories(deep);
    fs::rename(m_package, deep / "package");
    const fs::path package = deep / "package";
    const RunResult result = RunProgram({(package / "drvstart").string(), "/Commit"}, m_scratch.Path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(package / "driver" / kInstallerName), EditionScript(MachineEdition()));
}

// Whatever lies at driver/'s path by the time the copy starts, the file started is the one
// written: another process swaps a file of its own in right after the rename.
TEST_F(DrvstartPackage, StartsTheCopyItWroteEvenWhenTheFileIsSwappedAfterTheRename) {
    const std::string edition = MachineEdition();
    const int copy = drvstart::CopyInstaller(Source(edition), Destination());
    ASSERT_GE(copy, 0);
    const fs::path swapped = m_package / "driver" / "swapped";
    WriteFile(swapped, "#!/bin/sh\necho swapped > '" + m_marker.string() + "'\n", fs::perms(0755));
    fs::rename(swapped, Destination());

    const bool started = drvstart::StartDetached(copy, Destination().string());
    ::close(copy);
    ASSERT_TRUE(started);
    EXPECT_FALSE(fs::exists(m_marker));  // the swapped file would have written it at once
    ASSERT_NO_FATAL_FAILURE(LetTheInstallerGoAndEnd());
    std::istringstream marker(ReadFile(m_marker));
    std::string line;
    std::getline(marker, line);
    EXPECT_EQ(line, "edition " + edition);
}

// ---------------------------------------------------------------------------------------------
// The installer script

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::create_directories(m_package / "driver");
        fs::copy_file(DRVSTART_INSTALLER, m_script);
        fs::permissions(m_script, fs::perms(0755));
        fs::copy_file(DRVSTART_RULE, m_package / "60-kavlo-instruments.rules");
    }

    RunResult RunInstaller() {
        RunOptions options;
        options.environment["KAVLO_SETUP_ROOT"] = m_root.string();
        return RunProgram({m_script.string()}, m_scratch.Path(), options);
    }

    TempFolder m_scratch;
    const fs::path m_package = m_scratch.Path() / "package";
    const fs::path m_script = m_package / "driver" / kInstallerName;
    const fs::path m_root = m_scratch.Path() / "root";
    const fs::path m_rule = m_root / "etc/udev/rules.d/60-kavlo-instruments.rules";
};

TEST_F(Installer, PassesTheShellsSyntaxCheck) {
    const RunResult result = RunProgram({"/bin/sh", "-n", DRVSTART_INSTALLER}, m_scratch.Path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
}

TEST_F(Installer, PutsTheRuleIntoTheGivenRootAndLeavesTheRunningSystemAlone) {
    fs::create_directories(m_rule.parent_path());
    WriteFile(m_rule, "# an older rule\n", fs::perms(0600));
    const RunResult result = RunInstaller();
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(ReadFile(m_rule), ReadFile(DRVSTART_RULE));
    EXPECT_EQ(fs::status(m_rule).permissions(), fs::perms(0644));
    const std::string root = m_root.string();
    EXPECT_EQ(result.output,
              "Installed the udev rule " + m_rule.string() + ".\n"
              "udev was not reloaded: the rule went into " + root + ", not into the running system.\n"
              "The group dialout was left alone: it belongs to the running system, not to " + root + ".\n");
    EXPECT_EQ(ReadFile(m_package / "driver/setup-instruments.log"), result.output);
}

TEST_F(Installer, SaysWhenTheRuleIsMissingFromThePackage) {
    fs::remove(m_package / "60-kavlo-instruments.rules");
    const RunResult result = RunInstaller();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Could not find the udev rule 60-kavlo-instruments.rules"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.output.find("udev was not reloaded."), std::string::npos);
    EXPECT_FALSE(fs::exists(m_root));
}

TEST_F(Installer, SaysWhenTheRuleCannotBeInstalled) {
    fs::create_directories(m_root / "etc");
    WriteFile(m_root / "etc/udev", "a file where the folder belongs\n");  // holds for root too
    const RunResult result = RunInstaller();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Could not install the udev rule into " + m_rule.parent_path().string()),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(::geteuid() == 0, result.errors.find("sudo") == std::string::npos) << result.errors;
}

// Others may write into driver/, and the installer may run as root: whatever is planted where
// its log goes is neither written through nor waited on, and the installer does its work.
struct PlantedLogCase {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& elsewhere)> plant;
};

void PrintTo(const PlantedLogCase& row, std::ostream* out) { *out << row.name; }

class InstallerLog : public Installer, public ::testing::WithParamInterface<PlantedLogCase> {};

TEST_P(InstallerLog, IsNotWrittenThroughWhatIsPlantedThere) {
    const fs::path log = m_package / "driver/setup-instruments.log";
    const fs::path elsewhere = m_scratch.Path() / "elsewhere";
    GetParam().plant(log, elsewhere);
    const std::string before = fs::exists(elsewhere) ? ReadFile(elsewhere) : "(missing)";
    const fs::file_type planted = fs::symlink_status(log).type();

    const RunResult result = RunInstaller();
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("Installed the udev rule"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(m_rule), ReadFile(DRVSTART_RULE));
    EXPECT_EQ(fs::symlink_status(log).type(), planted);
    EXPECT_EQ(fs::exists(elsewhere) ? ReadFile(elsewhere) : "(missing)", before);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, InstallerLog,
    ::testing::Values(
        PlantedLogCase{"LinkToAFile",
                       [](const fs::path& log, const fs::path& elsewhere) {
                           WriteFile(elsewhere, "root's own file\n");
                           fs::create_symlink(elsewhere, log);
                       }},
        // Following it would create the file it names.
        PlantedLogCase{"LinkToNothing",
                       [](const fs::path& log, const fs::path& elsewhere) { fs::create_symlink(elsewhere, log); }},
        // Opening it for writing would wait for a reader for ever.
        PlantedLogCase{"Fifo",
                       [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
        PlantedLogCase{"Folder", [](const fs::path& log, const fs::path&) { fs::create_directory(log); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The installed package, end to end

TEST(DriverPackage, InstalledPackageSetsUpTheInstrumentsThroughDrvstart) {
    TempFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const fs::path prefix = scratch.Path() / "prefix";
    const RunResult install = RunProgram({DRVSTART_CMAKE, "--install", DRVSTART_BUILD_DIR, "--component",
                                          "driver_package", "--prefix", prefix.string()},
                                         scratch.Path());
    ASSERT_EQ(install.exitCode, 0) << install.output << install.errors;

    const fs::path package = prefix / DRVSTART_PACKAGE_DIR;
    const std::string script = ReadFile(DRVSTART_INSTALLER);
    EXPECT_TRUE(IsExecutable(package / "drvstart"));
    for (const char* edition : {"x64", "x86"}) {
        EXPECT_EQ(ReadFile(package / edition / kInstallerName), script) << edition;
        EXPECT_TRUE(IsExecutable(package / edition / kInstallerName)) << edition;
    }
    EXPECT_EQ(ReadFile(package / "60-kavlo-instruments.rules"), ReadFile(DRVSTART_RULE));
    ASSERT_TRUE(fs::is_directory(package / "driver"));
    EXPECT_TRUE(fs::is_empty(package / "driver"));

    // The real installer, into a scratch root: drvstart ends first, then the installer.
    const fs::path root = scratch.Path() / "root";
    RunOptions options;
    options.environment["KAVLO_SETUP_ROOT"] = root.string();
    const RunResult result = RunProgram({(package / "drvstart").string(), "/Commit"}, scratch.Path(), options);
    EXPECT_EQ(result.exitCode, 0);
    const Reaped installer = WaitChild(-1);
    ASSERT_GT(installer.pid, 0) << "the installer was not started or did not end";
    EXPECT_TRUE(installer.ExitedWith(0));
    EXPECT_EQ(ReadFile(root / "etc/udev/rules.d/60-kavlo-instruments.rules"), ReadFile(DRVSTART_RULE));
    EXPECT_EQ(ReadFile(package / "driver" / kInstallerName), script);
    EXPECT_NE(ReadFile(package / "driver/setup-instruments.log").find("Installed the udev rule"), std::string::npos);
}

}  // namespace
