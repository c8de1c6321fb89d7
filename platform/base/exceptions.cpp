/*
 * Turns the causes stored in archive, file and invalid-argument exceptions into readable messages,
 * and errno values into file causes. The constructors just store what they are given; the text is
 * put together when GetErrorMessage is called. Archive and file errors share one helper that looks
 * the cause up in a table and adds the file name, so the order of each table must follow its
 * enumeration.
 */
#include "platform/base/exceptions.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/base/file_checks.h"

namespace {

// Texts by cause, in the order of the cause enumerations.
const char* const kArchiveTexts[] = {
    "No error occurred",
    "An unknown error occurred while accessing",
    "Tried to write to an archive opened for loading",
    "Unexpected end of file while reading",
    "Tried to read from an archive opened for storing",
    "Invalid file format: an object reference points nowhere in",
    "Invalid file format: an unexpected object class was found in",
    "Invalid file format: an unsupported object version was found in",
};

// Indexed directly by cause: an entry added in the middle shifts the text of every later cause.
// The last entry belongs to a cause beyond the class's own enumeration.
const char* const kFileTexts[] = {
    "No error occurred",
    "An unknown error occurred while accessing",
    "File not found:",
    "Invalid path:",
    "Too many open files while accessing",
    "Access denied:",
    "Invalid file handle for",
    "Cannot remove the current folder:",
    "The folder is full:",
    "Seek failed on",
    "Hardware input/output error while accessing",
    "Sharing violation while accessing",
    "Locking violation while accessing",
    "Disk full while accessing",
    "Tried to access beyond the end of",
    "Not a file (a folder, a pipe or a device):",  // kNotRegularFile
};
// Checks the number of entries, not their order.
static_assert(std::size(kFileTexts) == kNotRegularFile + 1);

// N is deduced from the table, so the bounds check fits whichever table is passed. With cause 2 of
// the file table and the name a.chn the result is "File not found: a.chn."; an empty name is
// replaced by the unnamed text.
template <size_t N>
CString Text(const char* const (&table)[N], int cause, const CString& fileName, const char* unnamed) {
    // A cause outside the table falls back to entry 1, the unknown error.
    const char* base = (cause >= 0 && static_cast<size_t>(cause) < N) ? table[cause] : table[1];
    CString text(base);
    if (cause == 0) return text + ".";
    text += " ";
    text += fileName.IsEmpty() ? CString(unnamed) : fileName;
    return text + ".";
}

}  // namespace

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : m_cause(cause), m_strFileName(fileName) {}

CString CArchiveException::GetErrorMessage() const {
    return Text(kArchiveTexts, m_cause, m_strFileName, "an unnamed file");
}

CFileException::CFileException(int cause, int osError, const CString& fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

CString CFileException::GetErrorMessage() const {
    CString text = Text(kFileTexts, m_cause, m_strFileName, "an unnamed file");
    // The system's reason follows the finished sentence in brackets; 0 means there is none, as for
    // a path that is not a regular file.
    if (m_lOsError != 0) {
        text += " (";
        text += std::strerror(m_lOsError);
        text += ")";
    }
    return text;
}

// Several errno values share a cause, so callers that need the exact reason keep the errno beside
// it in m_lOsError.
int CFileException::CauseFromErrno(int err) {
    switch (err) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EINVAL: return badPath;
        case EMFILE: case ENFILE: return tooManyOpenFiles;
        case EACCES: case EPERM: case EROFS: case EISDIR: case EEXIST: return accessDenied;
        case EBADF: return invalidFile;
        case EBUSY: case ETXTBSY: return sharingViolation;
        // On Linux EAGAIN has the same value, so a separate case for it would not compile.
        case EWOULDBLOCK: return lockViolation;
        case ENOSPC: case EDQUOT: case EFBIG: return diskFull;
        case EIO: return hardIO;
        case ESPIPE: case EOVERFLOW: return badSeek;
        default: return genericException;
    }
}

CInvalidArgException::CInvalidArgException(const CString& what) : m_what(what) {}

CString CInvalidArgException::GetErrorMessage() const {
    CString text("Invalid argument");
    if (!m_what.IsEmpty()) text += ": " + m_what;
    return text + ".";
}
