// What the file layer does with a path beyond CFile: its absolute form, whether it names a file a
// reader may open, whole files read at once, folders made and removed. The rest of the program
// reaches the file system only through here and CFile (the build checks it): each path is taken
// in its path form and handed to the system in its OS form.
#pragma once

#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"

// The cause of a CFileException for a folder, a pipe or a device where a file was expected:
// CFile::Open and CMirrorFile::Open refuse them at once, never waiting on a pipe's other end.
constexpr int kNotRegularFile = CFileException::endOfFile + 1;

// The path from the root: a relative one follows the current folder; "." and ".." are folded as
// written (links are not followed). Every byte of the name is kept.
CString AfxAbsolutePath(const char* path);

// Whether path names a folder (a link to one counts).
BOOL AfxIsFolder(const char* path);

// Whether the file at path opens to be read as CFile opens it: a regular file, without waiting
// on a pipe or a device; FALSE and the cause in *error (when given).
BOOL AfxCheckReadableFile(const char* path, CFileException* error = nullptr);

// Why a file could not be opened or read, as the end of a sentence ("Is a directory", "it is
// not a file (a folder, a pipe or a device)"): the system's text where it gave one.
std::string AfxFileFailureReason(const CFileException& error);

// The whole regular file at path, opened as CFile opens it (a pipe or a device refused without
// waiting on it). FALSE and the cause in *error (when given) when it cannot be opened or read.
[[nodiscard]] BOOL AfxReadFile(const char* path, std::string& bytes, CFileException* error = nullptr);

// The regular file at path read as a stream, opened as CFile opens it: failed when it cannot be
// opened, bad when a read fails, as a file stream is.
class CFileInStream : public std::istream {
public:
    explicit CFileInStream(const char* path);

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ios& owner) : m_owner(owner) {}
        CFile m_file;

    protected:
        int_type underflow() override;

    private:
        std::ios& m_owner;
        std::vector<char> m_data = std::vector<char>(65536);
    };
    Buffer m_buffer;
};

// The regular file at path opened to read as a stdio stream (a pipe or a device refused without
// waiting on it); null, errno set, when it cannot be.
[[nodiscard]] std::FILE* AfxOpenForReading(const char* path);

// A new file at path, made here and now (never an existing file or link), opened to write as a
// stdio stream; null, errno set (EEXIST when the name is taken), when it cannot be.
[[nodiscard]] std::FILE* AfxCreateNewFile(const char* path);

// Whether anything is at path (a link counts when what it names is there).
[[nodiscard]] BOOL AfxPathExists(const char* path);

// Whether path names a regular file (links followed).
[[nodiscard]] BOOL AfxIsRegularFile(const char* path);

// The size of the file at path; FALSE when it cannot be known.
[[nodiscard]] BOOL AfxFileSize(const char* path, ULONGLONG& size);

// Whether a file may be written at path without opening anything: its folder takes new files,
// and what is there already is a regular file this user may write.
[[nodiscard]] BOOL AfxCanWriteFile(const char* path);

// A new folder at path (0777, the umask applies); FALSE, errno set, when it cannot be made.
[[nodiscard]] BOOL AfxCreateFolder(const char* path);

// The folder at path removed when it is empty; FALSE, errno set, otherwise.
[[nodiscard]] BOOL AfxRemoveEmptyFolder(const char* path);

// The file at path moved to newPath, replacing a file there; FALSE, errno set, when it cannot be.
[[nodiscard]] BOOL AfxMoveOver(const char* path, const char* newPath);

// Takes away a work file the program made and no longer needs; one that is already gone or
// cannot be removed is left as it is, for nothing waits on its removal.
void AfxDiscardFile(const char* path);

// The current folder in its path form; empty when the system cannot give it.
CString AfxCurrentFolder();
