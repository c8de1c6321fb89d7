/*
 * Checks the file classes and path helpers from outside: a test sets up files with the standard
 * library or system calls, runs the class or helper, then looks at the disk by those same
 * independent means. Fixtures give the disk tests a folder of their own, and the save tests count
 * its entries to catch temporary files left behind. Child processes take the cases that would
 * otherwise hit the test program itself, a file-size limit and an abrupt end. Names outside ASCII
 * travel in two spellings, the bytes the system sees in a std::string and the path form that
 * AfxPathFromOs makes of them.
 */
#include "platform/base/file.h"
#include "platform/base/file_checks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/test_support.h"

namespace {

// Reads through std::ifstream in binary mode, so the bytes on disk are seen without the line-end
// translation of CStdioFile. A file that cannot be opened gives an empty string, the same as an
// empty file, so a test that expects no contents needs a separate check that the file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the file or empties an existing one. The unnamed stream is destroyed at the end of the
// statement, which flushes and closes it, so the bytes are on disk before the next line of the
// test runs.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another and
// the entry counts below can be exact numbers.
class FileTest : public ::testing::Test {
protected:
    basetest::TempFolder m_folder;
};

TEST_F(FileTest, OpenFailureFillsTheCauseAndTheSystemError) {
    CFile file;
    CFileException error;
    const std::string missing = m_folder.File("missing.bin");
    EXPECT_FALSE(file.Open(missing.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // m_cause is the class of failure that callers branch on; m_lOsError keeps the errno value
    // behind it, which several different values may share.
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.m_strFileName, missing.c_str());
    EXPECT_FALSE(error.GetErrorMessage().IsEmpty());

    // modeCreate makes the file but not its folder. The system reports ENOENT here too, so the
    // cause is fileNotFound and not badPath.
    const std::string inMissingFolder = m_folder.File("nowhere/x.bin");
    EXPECT_FALSE(file.Open(inMissingFolder.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);

    // The error object still holds fileNotFound from the call before, so the check below also
    // shows that a new failure overwrites the old cause.
    EXPECT_FALSE(file.Open(m_folder.Path().c_str(), CFile::modeRead, &error));  // a folder
    EXPECT_EQ(error.m_cause, kNotRegularFile);
    EXPECT_FALSE(file.IsOpen());

    try {
        // The constructor has no error argument, so the same failure that Open returns as FALSE
        // must arrive here as an exception.
        CFile thrown(missing.c_str(), CFile::modeRead);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST_F(FileTest, ErrnoValuesMapToCauses) {
    EXPECT_EQ(CFileException::CauseFromErrno(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::CauseFromErrno(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::CauseFromErrno(ENOSPC), CFileException::diskFull);
    EXPECT_EQ(CFileException::CauseFromErrno(EMFILE), CFileException::tooManyOpenFiles);
    EXPECT_EQ(CFileException::CauseFromErrno(ENOTDIR), CFileException::badPath);
    // EPROTO stands for the errno values without a cause of their own, which fall through to
    // genericException.
    EXPECT_EQ(CFileException::CauseFromErrno(EPROTO), CFileException::genericException);
}

TEST_F(FileTest, WritesReadsSeeksAndTruncates) {
    const std::string path = m_folder.File("data.bin");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    file.Write("hello world", 11);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
    // Five bytes back from a length of 11 is offset 6, and Seek returns the new position counted
    // from the start of the file.
    EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    // Sixteen bytes are asked for and five are left: a short read is a normal result and not an
    // error. The buffer starts zeroed, which gives the string comparison its terminator.
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "world");
    // At the end of the file Read returns 0 and does not throw, which is how a reading loop knows
    // to stop.
    EXPECT_EQ(file.Read(buf, 4), 0u);
    // Cuts "hello world" down to "hello", which is what the file must hold once it is closed.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    // A position before the start is refused with an exception; it is not clamped to 0.
    EXPECT_THROW(file.Seek(-100, CFile::begin), CFileException);
    EXPECT_EQ(file.GetFileName(), "data.bin");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A closed file has no descriptor to write to, and the caller learns of it by an exception
    // because Write returns nothing.
    EXPECT_THROW(file.Write("x", 1), CFileException);
    EXPECT_EQ(ReadAll(path), "hello");

    // modeCreate alone would empty the existing file. With modeNoTruncate it is made only when
    // missing, so the five bytes written above are still there.
    CFile keep(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    EXPECT_EQ(keep.GetLength(), 5u);
}

TEST_F(FileTest, RenameNeverReplacesAnExistingFileAndRemoveReportsAMissingOne) {
    const std::string a = m_folder.File("a"), b = m_folder.File("b");
    WriteAll(a, "A");
    WriteAll(b, "B");
    // The system's plain rename would silently replace b, so the refusal has to come from
    // CFile::Rename, and b must keep its contents afterwards.
    EXPECT_THROW(CFile::Rename(a.c_str(), b.c_str()), CFileException);
    EXPECT_EQ(ReadAll(b), "B");
    // With b gone its name is free, and the same Rename that threw above now succeeds.
    CFile::Remove(b.c_str());
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_EQ(ReadAll(b), "A");
    try {
        // The rename moved a away, so there is nothing of that name left to remove.
        CFile::Remove(a.c_str());
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(MemFile, GrowsOnWriteAndSeeksInside) {
    CMemFile file;
    file.Write("abcdef", 6);
    // Writing inside the data overwrites and does not insert: two bytes at offset 2 turn "abcdef"
    // into "abXYef" and the length stays 6.
    file.Seek(2, CFile::begin);
    file.Write("XY", 2);
    EXPECT_EQ(std::string(file.GetData().begin(), file.GetData().end()), "abXYef");
    // Seeking past the end is allowed and does not grow the buffer by itself. The read there finds
    // nothing, and only the one-byte write at offset 10 extends the length to 11.
    file.Seek(10, CFile::begin);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    file.Write("!", 1);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    // Detach hands over the whole buffer, gap included, and leaves the file empty but still usable
    // as an object.
    auto taken = file.Detach();
    EXPECT_EQ(taken.size(), 11u);
    EXPECT_EQ(file.GetLength(), 0u);
    // There is no path behind a memory file, so Open always answers FALSE.
    EXPECT_FALSE(file.Open("x", CFile::modeRead));
}

TEST_F(FileTest, StdioTextModeWritesCrLfAndReadsEitherLineEnd) {
    const std::string path = m_folder.File("lines.txt");
    {
        CStdioFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        out.WriteString("one\ntwo\n");
        // No line end is added for the caller: the file ends right after "three", as the byte
        // comparison below shows.
        out.WriteString("three");
        out.Close();
    }
    EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\nthree");

    // Mixes the cases a line reader can get wrong: CR LF, a bare LF, an empty line, a CR inside a
    // line and a last line without an end. Only a CR directly before LF belongs to the line end,
    // so "c\rd" keeps its CR, and "last" is still returned before ReadString reports the end.
    WriteAll(path, "a\r\nb\n\nc\rd\r\nlast");
    CStdioFile in(path.c_str(), CFile::modeRead | CFile::typeText);
    std::vector<std::string> lines;
    CString line;
    while (in.ReadString(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c\rd", "last"}));
}

TEST_F(FileTest, StdioBinaryModeKeepsBytesAsTheyAre) {
    const std::string path = m_folder.File("raw.txt");
    {
        CStdioFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        // Holds both a bare LF and a CR LF, so a translation in either direction would change the
        // bytes compared below.
        out.WriteString("x\ny\r\n");
    }
    EXPECT_EQ(ReadAll(path), "x\ny\r\n");
    CStdioFile in(path.c_str(), CFile::modeRead | CFile::typeBinary);
    CString line;
    ASSERT_TRUE(in.ReadString(line));
    EXPECT_EQ(line, "x");
    ASSERT_TRUE(in.ReadString(line));
    // In binary mode a line still ends at LF, but the CR before it is data and stays in the line.
    EXPECT_EQ(line, "y\r");
    // The file ends with LF, and that does not count as the start of another, empty line.
    EXPECT_FALSE(in.ReadString(line));
}

TEST_F(FileTest, StdioTextReadTurnsCrLfIntoLfAndKeepsThePosition) {
    const std::string path = m_folder.File("mixed.txt");
    WriteAll(path, "ab\r\ncd\n");
    // Neither typeText nor typeBinary is given, and CR LF is still translated below: text is the
    // default mode of CStdioFile.
    CStdioFile in(path.c_str(), CFile::modeRead);
    char buf[16] = {};
    // The count applies to translated bytes: "a", "b" and "\n" make three, although four bytes of
    // the file are used up.
    EXPECT_EQ(in.Read(buf, 3), 3u);
    EXPECT_STREQ(buf, "ab\n");
    // The position is the offset in the file, 4, and not the 3 bytes handed out. It must also
    // ignore what the read-ahead buffer has already fetched beyond that point.
    EXPECT_EQ(in.GetPosition(), 4u);
    CString line;
    ASSERT_TRUE(in.ReadString(line));
    EXPECT_EQ(line, "cd");
    // The seek has to drop the read-ahead; if it did not, the next line would come from the bytes
    // buffered after "cd" and not from the start.
    in.SeekToBegin();
    ASSERT_TRUE(in.ReadString(line));
    EXPECT_EQ(line, "ab");
}

TEST_F(FileTest, ReadDecimalReadsNumbersAsPercentDDoesAndStepsOverBadTokens) {
    const std::string path = m_folder.File("numbers.dat");
    // Nine calls take this apart as 12, -7, 3, 42, a failure on x1, 5, a failure on abc, 99 and
    // the value one above INT32_MAX. A bad token is skipped whole, so the 1 of x1 is never
    // returned as a number.
    WriteAll(path, "  12 -7\r\n+3\t0042 x1 5abc 99\n2147483648");
    CStdioFile in(path.c_str(), CFile::modeRead);
    std::vector<int> got;
    std::vector<bool> ok;
    int v = 0;
    for (int i = 0; i < 9; ++i) {
        // Reset before each call so that a value left over from the previous one cannot pass for a
        // new result.
        v = -999;
        ok.push_back(in.ReadDecimal(v));
        got.push_back(v);
    }
    EXPECT_EQ(ok, (std::vector<bool>{true, true, true, true, false, true, false, true, true}));
    EXPECT_EQ(got[0], 12);
    EXPECT_EQ(got[1], -7);
    EXPECT_EQ(got[2], 3);
    // Leading zeros do not switch to octal: "0042" is 42 and not 34.
    EXPECT_EQ(got[3], 42);
    EXPECT_EQ(got[5], 5);   // "5abc": the number, then "abc" is the next, bad token
    EXPECT_EQ(got[7], 99);
    EXPECT_EQ(got[8], INT32_MIN);  // wraps like the original run-time library
    EXPECT_FALSE(in.ReadDecimal(v));
}

TEST_F(FileTest, MirrorFileReplacesTheTargetOnlyOnCommit) {
    const std::string target = m_folder.File("plan.mem");
    WriteAll(target, "old contents");
    ::chmod(target.c_str(), 0640);
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        // Write has already returned, yet a reader of the target still sees the old file, because
        // the bytes went to the temporary one.
        EXPECT_EQ(ReadAll(target), "old contents");
        file.Commit();
    }
    EXPECT_EQ(ReadAll(target), "new");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The replacement is a new file put under the old name, so the old permissions have to be
    // carried over; otherwise 0640 would become whatever a new file gets.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One entry means the temporary file became the target and no second copy stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(FileTest, AnAbandonedMirrorFileKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string target = m_folder.File("plan.mem");
    WriteAll(target, "old");
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("half a save", 11);
    }  // destroyed without Commit, as when a save throws
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write("x", 1);
        // An explicit Close without Commit has to discard the save just as the destructor does in
        // the block above.
        file.Close();
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()), 1);
}

// The iterator skips "." and ".." but does list hidden files, so a forgotten temporary file with a
// leading dot shows up in the count.
int CountEntries(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

TEST_F(FileTest, AFailedMirrorRenameKeepsTheOldTargetAndThrows) {
    // A non-empty folder appears where the file should go: the rename over it fails even for root.
    const std::string target = m_folder.File("busy");
    CMirrorFile file;
    // Nothing is at the target yet, so Open accepts it. The folder is made only afterwards, which
    // moves the failure into Commit.
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    std::filesystem::create_directory(target);
    WriteAll(target + "/inside", "kept");
    EXPECT_THROW(file.Commit(), CFileException);
    EXPECT_EQ(ReadAll(target + "/inside"), "kept");
    // The object is still alive here, so Commit itself must have removed the temporary file when
    // the rename failed; the one entry left is the folder.
    EXPECT_EQ(CountEntries(m_folder.Path()), 1);
}

TEST_F(FileTest, AFolderIsNoTargetForAMirrorFile) {
    const std::string target = m_folder.File("plans");
    std::filesystem::create_directory(target);
    CMirrorFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, kNotRegularFile);
    // The refusal comes before a temporary file is made, so the folder itself is the single entry.
    EXPECT_EQ(CountEntries(m_folder.Path()), 1);
}

// The link stays a link; the file it names (in another folder, through a second, relative
// link) gets the new contents, and the temporary file is made beside that file.
TEST_F(FileTest, SavingOverASymbolicLinkWritesThroughToTheFileItNames) {
    const std::string away = m_folder.File("away"), here = m_folder.File("here");
    std::filesystem::create_directory(away);
    std::filesystem::create_directory(here);
    WriteAll(away + "/real.mem", "old");
    ::chmod((away + "/real.mem").c_str(), 0640);
    // A relative link is resolved from the folder that holds the link, here "away", and not from
    // the current folder or from the folder of the first link.
    std::filesystem::create_symlink("real.mem", away + "/second.mem");
    std::filesystem::create_symlink(away + "/second.mem", here + "/plan.mem");
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open((here + "/plan.mem").c_str(), CFile::modeCreate | CFile::modeWrite));
        // Only the first link is here. The temporary file must share a folder with the real file,
        // since a rename cannot cross file systems.
        EXPECT_EQ(CountEntries(here), 1);
        EXPECT_EQ(CountEntries(away), 3);  // the file, its link and the temporary file
        file.Write("new", 3);
        file.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(here + "/plan.mem"));
    EXPECT_TRUE(std::filesystem::is_symlink(away + "/second.mem"));
    EXPECT_EQ(ReadAll(away + "/real.mem"), "new");
    EXPECT_EQ(ReadAll(here + "/plan.mem"), "new");
    struct stat st;
    ASSERT_EQ(::stat((away + "/real.mem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(CountEntries(away), 2);
    EXPECT_EQ(CountEntries(here), 1);
}

TEST_F(FileTest, SavingOverALinkToAMissingFileCreatesThatFile) {
    // The link dangles: new.mem does not exist. The save has to create it beside the link and must
    // not put a regular file in the link's place.
    std::filesystem::create_symlink("new.mem", m_folder.File("plan.mem"));
    CMirrorFile file;
    ASSERT_TRUE(file.Open(m_folder.File("plan.mem").c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder.File("plan.mem")));
    EXPECT_EQ(ReadAll(m_folder.File("new.mem")), "new");
}

TEST_F(FileTest, ALinkThatLeadsInACircleIsABadPath) {
    std::filesystem::create_symlink("b.mem", m_folder.File("a.mem"));
    std::filesystem::create_symlink("a.mem", m_folder.File("b.mem"));
    CMirrorFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(m_folder.File("a.mem").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    // Only the two links are there, so following the circle ended in an error before anything was
    // created.
    EXPECT_EQ(CountEntries(m_folder.Path()), 2);
}

// Refused as opening it for writing would be, also when the tests run as root, whom the
// system would let replace it.
TEST_F(FileTest, AReadOnlyTargetIsRefusedAndLeftAsItWas) {
    const std::string target = m_folder.File("plan.mem");
    WriteAll(target, "old");
    ::chmod(target.c_str(), 0444);
    CMirrorFile file;
    CFileException error;
    // A rename needs write permission on the folder and not on the file, so the system alone would
    // not stop this save; Open has to check the target's own mode.
    EXPECT_FALSE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(error.GetErrorMessage(), CString("Access denied: ") + target.c_str() + ". (Permission denied)");
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(CountEntries(m_folder.Path()), 1);
}

// Past the file-size limit the system sends SIGXFSZ, whose default action ends the program.
// The child leaves the signal as the program set it: the write fails like a full disk instead,
// and the temporary file goes.
TEST_F(FileTest, ASaveBeyondTheFileSizeLimitFailsLikeAFullDisk) {
    const std::string target = m_folder.File("plan.mem");
    WriteAll(target, "old");
    // The limit holds for a whole process, so it is lowered in a child and the test program keeps
    // its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered. The 65536-byte block below is sixteen times as large, so
        // it cannot fit.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code tells the parent what happened: 0 for the expected diskFull, 1 when Open
        // failed, 2 when the save went through, 3 for a CFileException with another cause.
        int code = 1;
        try {
            CMirrorFile file;
            if (file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite)) {
                const std::vector<BYTE> block(65536, 0x55);
                file.Write(block.data(), static_cast<UINT>(block.size()));
                file.Commit();
                code = 2;
            }
        } catch (const CFileException& e) {
            // By now unwinding has destroyed the CMirrorFile, which removes its temporary file.
            // The child then leaves by _exit, which runs no destructors, so the fixture's folder
            // is still there for the parent to inspect.
            code = e.m_cause == CFileException::diskFull ? 0 : 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by SIGXFSZ has no exit code, so this is checked first and names the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(CountEntries(m_folder.Path()), 1);
}

TEST_F(FileTest, MirrorFileInAMissingFolderFailsToOpen) {
    CMirrorFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(m_folder.File("no/such.mem").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

// Folders and files named in the user's language reach the file system as it spells them:
// saved, read back by the system's own name, renamed and removed.
class FileNamesBeyondTheCodePage : public ::testing::TestWithParam<const char*> {
protected:
    basetest::TempFolder m_folder;
};

TEST_P(FileNamesBeyondTheCodePage, AreSavedReadRenamedAndRemovedUnderTheirOwnNames) {
    const std::string relative = GetParam();  // "folder/file"
    // The folder name is under test as well as the file name, so both halves of the parameter are
    // created as raw bytes.
    const std::string folder = m_folder.File(relative.substr(0, relative.find('/')));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string utf8 = m_folder.File(relative);
    const CString path = AfxPathFromOs(utf8);
    // The path form must lose nothing: converting it back has to give exactly the bytes the system
    // knows, also for names that are not valid UTF-8.
    EXPECT_EQ(AfxOsPath(path), utf8);
    {
        CMirrorFile file;
        CFileException error;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite, &error)) << error.GetErrorMessage().ToUtf8();
        file.Write("saved", 5);
        file.Commit();
        // While the bytes go to a temporary file, the object still reports the name the caller
        // asked for.
        EXPECT_EQ(file.GetFileName().ToUtf8(), relative.substr(relative.find('/') + 1));
    }
    EXPECT_EQ(ReadAll(utf8), "saved");
    EXPECT_EQ(CountEntries(folder), 1) << "no temporary file left";
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::typeText));
        CString line;
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(line, "saved");
    }
    // The suffix is added to the path form, and the file must then appear under the system's bytes
    // plus ".bak".
    const CString renamed = path + ".bak";
    CFile::Rename(path, renamed);
    EXPECT_EQ(ReadAll(utf8 + ".bak"), "saved");
    EXPECT_FALSE(std::filesystem::exists(utf8));
    CFile::Remove(renamed);
    EXPECT_EQ(CountEntries(folder), 0);
    // A failure names the file as the user knows it.
    try {
        CFile missing(path, CFile::modeRead);
        ADD_FAILURE() << "opened a removed file";
    } catch (const CFileException& e) {
        // The message must contain the full path byte for byte, not a version with characters
        // replaced.
        EXPECT_NE(e.GetErrorMessage().ToUtf8().find(utf8), std::string::npos) << e.GetErrorMessage().ToUtf8();
    }
}

// The names cover several scripts, spaces with a tab and an ampersand, a plain ASCII control case,
// and two with bytes that are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Names, FileNamesBeyondTheCodePage,
                         ::testing::Values("Документы/Ж.chn", "Έγγραφα/plan.chn", "文档/计划.mem2", "é €/x & y\t.chn",
                                           "plain/plan.chn", "caf\xE9/caf\xE9.chn", "\xFF\x81/\xD0.chn"));

// A name written on another system (not UTF-8) beside its "?" twin: the file the user chose is
// the file read and the file written.
class NamesThatAreNotUtf8 : public ::testing::TestWithParam<const char*> {
protected:
    basetest::TempFolder m_folder;
};

TEST_P(NamesThatAreNotUtf8, OpenAndSaveTheirOwnFileNotTheirTwin) {
    const std::string chosen = m_folder.File(std::string("caf") + GetParam() + ".chn");
    // If a conversion put "?" in place of the byte it cannot map, the program would open this file
    // instead. The different contents show at once which of the two was used.
    const std::string twin = m_folder.File("caf?.chn");
    WriteAll(chosen, "plan A");
    WriteAll(twin, "plan B");
    const CString path = AfxAbsolutePath(AfxPathFromOs(chosen));  // as argv and a folder listing give it
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::typeBinary));
        CString line;
        ASSERT_TRUE(file.ReadString(line));
        EXPECT_EQ(line, "plan A");
    }
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        file.Write("plan A saved", 12);
        file.Commit();
    }
    EXPECT_EQ(ReadAll(chosen), "plan A saved");
    EXPECT_EQ(ReadAll(twin), "plan B");
    EXPECT_EQ(CountEntries(m_folder.Path()), 2);
}

// None of these forms a valid character before the dot: E9 and C3 open a sequence that is not
// continued, 81 is a continuation byte without a start, and FF never occurs in UTF-8.
INSTANTIATE_TEST_SUITE_P(Bytes, NamesThatAreNotUtf8, ::testing::Values("\xE9", "\x81", "\xFF", "\xC3"));

TEST(AbsolutePath, FollowsTheCurrentFolderAndFoldsDotsKeepingEveryByte) {
    const std::string here = std::filesystem::current_path().string();
    struct Row {
        const char* given;
        std::string expected;
    } rows[] = {
        {"/a/b/../c/./d.chn", "/a/c/d.chn"},
        {"/a//b/", "/a/b"},
        {"/../x", "/x"},
        {"plan\xE9.chn", here + "/plan\xE9.chn"},
        {"./x/../caf\xE9.chn", here + "/caf\xE9.chn"},
        {"", ""},
    };
    // The folding works on the text alone, so none of the folders has to exist. "/../x" stays at
    // the root and gives "/x", doubled and trailing slashes go, and an empty path stays empty and
    // does not become the current folder.
    for (const Row& row : rows)
        EXPECT_EQ(AfxOsPath(AfxAbsolutePath(AfxPathFromOs(row.given))), row.expected) << row.given;
}

// What is not a regular file is refused at once with a message naming it, also a pipe that
// no program writes to (opening it to read would wait for a writer) and a device.
struct NotAFileRow {
    const char* name;
    // Creates the thing that is not a regular file at path. The lambdas in the list below capture
    // nothing, so they convert to this plain function pointer.
    void (*make)(const std::string& path);
};

// GoogleTest finds this by the argument's type and prints the row's name in its messages; without
// it the struct would appear as raw bytes.
void PrintTo(const NotAFileRow& row, std::ostream* os) { *os << row.name; }

class NotAFile : public ::testing::TestWithParam<NotAFileRow> {
protected:
    void IsRefused(const std::string& os);
    basetest::TempFolder m_folder;
};

// Should an open wait on the pipe (the fault), the guard opens the pipe's other end after a
// long while, so that the test fails instead of hanging.
template <class Open>
BOOL OpenGuarded(const std::string& path, Open open) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    // The guard waits for the open to return and normally ends at once. The predicate is tested
    // before the wait as well, so an open that finishes before this thread starts is not missed.
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (returned.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) return;
        // On Linux, opening a pipe for both reading and writing does not wait and supplies both
        // ends, so it releases an open stuck in either direction. The descriptor is kept until
        // that open has returned.
        const int end = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        returned.wait(lock, [&] { return done; });
        if (end >= 0) ::close(end);
    });
    const BOOL opened = open();
    {
        // The flag is set under the mutex so that the change cannot fall between the guard's test
        // of it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    // The guard refers to the mutex, the flag and the path of this call, so it must have ended
    // before they go out of scope.
    guard.join();
    return opened;
}

TEST_P(NotAFile, IsRefusedAtOnceWithItsName) {
    // Each kind is tried under a plain name and under one with a byte that is not UTF-8, since the
    // message has to give both correctly.
    for (const char* name : {"plan.chn", "plan\xE9.chn"}) IsRefused(m_folder.File(name));
    EXPECT_EQ(CountEntries(m_folder.Path()), 2) << "nothing written beside them";
}

void NotAFile::IsRefused(const std::string& os) {
    SCOPED_TRACE(os);
    GetParam().make(os);
    const CString path = AfxPathFromOs(os);
    // Shared by every way of opening tried below: the cause must be kNotRegularFile, and the
    // message must hold the path with its bytes unchanged.
    const auto refused = [&](const CFileException& error) {
        EXPECT_EQ(error.m_cause, kNotRegularFile);
        EXPECT_NE(error.GetErrorMessage().ToUtf8().find(os), std::string::npos) << error.GetErrorMessage().ToUtf8();
    };
    // Writing matters as much as reading: opening a pipe to write would wait for a reader, and a
    // folder opened to write would otherwise fail with a different cause.
    for (UINT mode : std::initializer_list<UINT>{CFile::modeRead, CFile::modeRead | CFile::typeText, CFile::modeWrite,
                                                 CFile::modeReadWrite}) {
        CFileException error;
        CStdioFile file;
        EXPECT_FALSE(OpenGuarded(os, [&] { return file.Open(path, mode, &error); })) << mode;
        refused(error);
    }
    CFileException error;
    EXPECT_FALSE(OpenGuarded(os, [&] { return AfxCheckReadableFile(path, &error); }));
    refused(error);
    // The save is tried last. It must refuse the target before making its temporary file, which
    // the entry count in the calling test confirms.
    CMirrorFile save;
    EXPECT_FALSE(OpenGuarded(os, [&] { return save.Open(path, CFile::modeCreate | CFile::modeWrite, &error); }));
    refused(error);
}

// The device case is a link to /dev/null, because making a device node needs root; it also shows
// that links are followed before the kind is judged. The row names become part of the test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFile,
    ::testing::Values(NotAFileRow{"Pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
                      NotAFileRow{"Folder", [](const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
                      NotAFileRow{"Device", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }}),
    [](const ::testing::TestParamInfo<NotAFileRow>& info) { return std::string(info.param.name); });

// A name at the system's limit (255 bytes: 125 Cyrillic letters and ".chn") is saved in place.
TEST_F(FileTest, ANameAtTheLengthLimitIsSavedInPlace) {
    std::string name;
    for (int i = 0; i < 125; ++i) name += "Ж";
    name += "x.chn";
    // 125 letters of two bytes each give 250, and "x.chn" adds 5. A temporary name built by adding
    // anything to this one would be too long for the system, so it has to be formed another way.
    ASSERT_EQ(name.size(), 255u);
    const std::string target = m_folder.File(name);
    WriteAll(target, "old");
    CMirrorFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(AfxPathFromOs(target), CFile::modeCreate | CFile::modeWrite, &error))
        << error.GetErrorMessage().ToUtf8();
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(CountEntries(m_folder.Path()), 1);
}

// A save killed before its end (kill -9) leaves its hidden temporary file; the next save of the
// same file removes it, and leaves alone what belongs to a live program or to another file.
// A save of path by a program that ends halfway, as a killed one does (nothing cleaned up):
// its process id.
pid_t SaveKilledHalfway(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        CMirrorFile file;
        // The object is still in scope when _exit ends the child, so its destructor never runs and
        // the half-written temporary file stays on disk.
        if (file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) file.Write("half", 4);
        ::_exit(0);
    }
    // The child must be waited for: until then its process id still belongs to a zombie and could
    // pass for a living program.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(FileTest, TheNextSaveRemovesWhatAKilledSaveOfTheSameFileLeft) {
    const std::string target = m_folder.File("plan.chn");
    const std::string other = m_folder.File("other.chn");
    WriteAll(target, "old");
    const pid_t dead = SaveKilledHalfway(target);
    SaveKilledHalfway(other);
    // As earlier versions named it: ".NAME.PID.N.tmp".
    WriteAll(m_folder.File(".plan.chn." + std::to_string(dead) + ".42.tmp"), "half");
    // The parent of the test program is certainly another process and is running, so a temporary
    // file with its id must be taken for a save still in progress.
    const std::string living = m_folder.File(".plan.chn." + std::to_string(::getppid()) + ".1.tmp");
    WriteAll(living, "another program's save");
    // Looks much like a temporary file but has no process id in its name, so nothing marks it as a
    // leftover of a save.
    const std::string users = m_folder.File(".plan.chn.tmp");
    WriteAll(users, "the user's own file");
    // The target, two leftovers of its dead saves, the leftover of other.chn, the living program's
    // file and the user's file make six; other.chn itself was never made. The save below may
    // remove only the target's two leftovers, which gives the four counted at the end.
    ASSERT_EQ(CountEntries(m_folder.Path()), 6);

    CMirrorFile file;
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_TRUE(std::filesystem::exists(living));
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_EQ(CountEntries(m_folder.Path()), 4) << "the target, the other file's leftover, the living and the user's";
}

// A folder shared over the network (an NFS home) holds saves of programs on other machines: a
// process id there says nothing of a process here, so such a temporary stays, however dead the
// same number is on this machine.
TEST_F(FileTest, ASaveKeepsTheTemporaryOfAWriterOnAnotherMachine) {
    const std::string target = m_folder.File("plan.chn");
    WriteAll(target, "old");
    // Makes a genuine leftover first, so that the name changed below has the exact form the
    // program uses and differs in the host part alone.
    SaveKilledHalfway(target);
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        if (entry.path().filename() != "plan.chn") left = entry.path().filename().string();
    // ".kavlo-HASH.PID.N.HOST.tmp": the same save, as another machine's program would name it.
    ASSERT_GT(left.size(), 13u) << left;
    std::string elsewhere = left;
    // ".tmp" takes the last four characters, so this is the eighth character before it, inside the
    // host part. Swapping it between 0 and 1 always changes the name, while the hash and the dead
    // process id stay the same.
    char& host = elsewhere[elsewhere.size() - 12];
    host = host == '0' ? '1' : '0';
    std::filesystem::rename(m_folder.File(left), m_folder.File(elsewhere));

    CMirrorFile file;
    ASSERT_TRUE(file.Open(target.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write("new", 3);
    file.Commit();
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_TRUE(std::filesystem::exists(m_folder.File(elsewhere))) << "another machine's save was taken away";
    EXPECT_EQ(CountEntries(m_folder.Path()), 2);
}

// The whole-file reader and the file stream the rest of the program reads through: every byte to
// the end, also of a file whose size the system gives as 0 (/proc), and the causes kept.
TEST_F(FileTest, TheFileLayersReadersReadToTheEndAndKeepTheCause) {
    // The length is given because the text holds a zero byte, which would otherwise end it: 6 + 1
    // + 2 + 3 = 12. The literal is split before "end" because the "e" would be read as another
    // digit of the hex escape.
    const std::string bytes("line\r\n\0\xE9\xFF" "end", 12);
    const std::string path = m_folder.File("caf\xC3\xA9.bin");
    WriteAll(path, bytes);
    std::string read;
    ASSERT_TRUE(AfxReadFile(AfxPathFromOs(path), read));
    EXPECT_EQ(read, bytes);
    CFileInStream stream(AfxPathFromOs(path));
    std::string line;
    ASSERT_TRUE(std::getline(stream, line));
    // getline removes only the LF. The CR is still there, so the stream passes bytes on without
    // text translation.
    EXPECT_EQ(line, "line\r");
    // The first line took six bytes; the rest must arrive complete, with the zero byte and FF not
    // mistaken for the end of the data.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()), bytes.substr(6));
    EXPECT_FALSE(stream.bad());

    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/statm", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    // A reader that trusted the reported size would return nothing here. The string still holds
    // the earlier bytes, which start with "line", so the number found below also shows that they
    // were replaced and not added to.
    ASSERT_TRUE(AfxReadFile("/proc/self/statm", read));
    EXPECT_GT(std::atol(read.c_str()), 0) << read;

    CFileException error;
    EXPECT_FALSE(AfxReadFile(m_folder.File("missing").c_str(), read, &error));
    EXPECT_EQ(error.m_lOsError, ENOENT);
    // A constructor cannot return FALSE, so the stream reports the failed open through its state,
    // as std::ifstream does.
    CFileInStream missing(m_folder.File("missing").c_str());
    EXPECT_TRUE(missing.fail());
}

// A pipe named where a file is read is refused at once by every reader: none waits for a writer
// that never comes (a wait would hang this test).
TEST_F(FileTest, TheFileLayersReadersRefuseAPipeWithoutWaiting) {
    const std::string pipe = m_folder.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string read;
    CFileException error;
    EXPECT_FALSE(AfxReadFile(pipe.c_str(), read, &error));
    EXPECT_EQ(error.m_cause, kNotRegularFile);
    EXPECT_TRUE(CFileInStream(pipe.c_str()).fail());
    EXPECT_EQ(AfxOpenForReading(pipe.c_str()), nullptr);
    EXPECT_FALSE(AfxIsRegularFile(pipe.c_str()));
    // The two questions differ: something is at the path, but it is not a regular file.
    EXPECT_TRUE(AfxPathExists(pipe.c_str()));
}

// A new file is made only where nothing is: neither a file nor a link of that name is opened.
TEST_F(FileTest, ANewFileIsNeverAnExistingFileOrLink) {
    const std::string mine = m_folder.File("mine");
    WriteAll(mine, "kept");
    const std::string link = m_folder.File("link");
    // The link names a file that does not exist. An ordinary create would follow it and make
    // "elsewhere", so a refusal must come from the link itself being there.
    std::filesystem::create_symlink(m_folder.File("elsewhere"), link);
    for (const std::string& taken : {mine, link}) {
        // Cleared so that the EEXIST checked below must come from this call and not from the round
        // before.
        errno = 0;
        EXPECT_EQ(AfxCreateNewFile(taken.c_str()), nullptr) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(ReadAll(mine), "kept");
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("elsewhere")));
    std::FILE* made = AfxCreateNewFile(m_folder.File("new").c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::fputs("x", made), 1);
    // The text may sit in the stdio buffer until the close, so the file is read back only after
    // it, and a failed flush would show here.
    EXPECT_EQ(std::fclose(made), 0);
    EXPECT_EQ(ReadAll(m_folder.File("new")), "x");
}

// One path and the expected answer. The name serves as the test's name and is also compared in the
// test body to decide which cases root skips.
struct WritableCase {
    const char* name;
    const char* path;    // in the test's folder
    bool expected;
};

// FileTest already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in Test a second time.
class CanWriteFile : public FileTest, public ::testing::WithParamInterface<WritableCase> {};

// Whether a report may be written at a path, asked without opening (so without emptying) anything.
TEST_P(CanWriteFile, AsTheSaveWouldFindIt) {
    WriteAll(m_folder.File("file"), "x");
    WriteAll(m_folder.File("readonly"), "x");
    ::chmod(m_folder.File("readonly").c_str(), 0444);
    std::filesystem::create_directories(m_folder.File("folder"));
    std::filesystem::create_directories(m_folder.File("closed"));
    ::chmod(m_folder.File("closed").c_str(), 0555);
    const bool root = ::geteuid() == 0;  // root writes where the modes say no
    const WritableCase& c = GetParam();
    // These strings must match the names in the list below. Permission bits do not stop root, so
    // the expected refusal would not happen there.
    if (root && (std::string(c.name) == "ReadOnlyFile" || std::string(c.name) == "InAClosedFolder"))
        GTEST_SKIP() << "root may write there";
    EXPECT_EQ(AfxCanWriteFile(m_folder.File(c.path).c_str()) == TRUE, c.expected);
    ::chmod(m_folder.File("closed").c_str(), 0755);
}

// Covers a free name, a regular file, a file without write permission, a folder in the file's
// place, and a parent folder that is missing or takes no new files. In the last two the path
// itself does not exist, so the answer has to come from its folder.
INSTANTIATE_TEST_SUITE_P(Paths, CanWriteFile,
                         ::testing::Values(WritableCase{"NewFile", "new.pdf", true},
                                           WritableCase{"ExistingFile", "file", true},
                                           WritableCase{"ReadOnlyFile", "readonly", false},
                                           WritableCase{"AFolder", "folder", false},
                                           WritableCase{"InAMissingFolder", "missing/new.pdf", false},
                                           WritableCase{"InAClosedFolder", "closed/new.pdf", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
