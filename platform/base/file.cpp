#include "platform/base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/base/file_checks.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

// The error of a file that could not be opened: err from OpenRegularFile.
CFileException NotOpened(int err, const CString& fileName) {
    if (err == 0) return CFileException(kNotRegularFile, 0, fileName);
    return CFileException(CFileException::CauseFromErrno(err), err, fileName);
}

[[noreturn]] void ThrowErrno(int err, const CString& fileName) {
    throw CFileException(CFileException::CauseFromErrno(err), err, fileName);
}

// The folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A write past the file-size limit must fail with EFBIG and be reported like any failed save,
// not end the program (and its unsaved work) with the signal's default action.
[[maybe_unused]] const bool g_fileSizeSignalIgnored = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

// Follows symbolic links at the end of the path to the file they name (which need not exist
// yet). 0, or the error that stops it.
int ResolveLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= link.size()) return ENAMETOOLONG;  // the link changed under us
        std::string to(link.data(), static_cast<size_t>(n));
        path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
    }
    return ELOOP;
}

// The regular file at path opened with flags; else -1 and the error in err (0 for a folder, a
// pipe or a device, which no errno value says). A pipe is opened without waiting for its other
// end and a device without waiting for its line: naming one as a document is refused at once
// instead of freezing the program; one that is seen for what it is before is not opened at all
// (opening a device can act on it).
int OpenRegularFile(const std::string& path, int flags, int& err) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        err = 0;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    const bool unknown = ::fstat(fd, &st) != 0;
    if (unknown || !S_ISREG(st.st_mode)) {
        err = unknown ? errno : 0;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

uint32_t NameHash(std::string_view text) {
    uint32_t hash = 2166136261u;  // FNV-1a: the same for a name in every run
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A save's temporary file is ".kavlo-HASH.PID.N.HOST.tmp" beside the target: short, so that a
// target whose name is at the system's limit can be saved in place. The hash of the target's
// name tells which file a temporary left by a killed save belongs to; the process id and the
// hash of the machine's name tell whose it is: a folder shared over the network (an NFS home)
// holds saves of programs on other machines, whose process ids mean nothing here.
std::string TemporaryStem(const std::string& leaf) {
    char stem[24];
    std::snprintf(stem, sizeof stem, ".kavlo-%08x", NameHash(leaf));
    return stem;
}

const std::string& HostTag() {
    static const std::string tag = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        char text[12];
        std::snprintf(text, sizeof text, "%08x", NameHash(host));
        return std::string(text);
    }();
    return tag;
}

// Who wrote a temporary "STEM.PID.N.HOST.tmp" (or "STEM.PID.N.tmp" as earlier versions named
// it, without the machine): pid 0 when the name is not such a temporary.
struct TemporaryWriter {
    pid_t pid = 0;
    std::string host;  // empty when the name does not say
};

TemporaryWriter TemporaryOwner(std::string_view name, std::string_view stem) {
    if (name.size() <= stem.size() + 4 || !name.starts_with(stem) || name[stem.size()] != '.' || !name.ends_with(".tmp"))
        return {};
    const std::string_view rest = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t dot = rest.find('.', at);
        parts.push_back(rest.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 3 || !digits(parts[0]) || !digits(parts[1]) || parts[0].size() > 9) return {};
    TemporaryWriter writer;
    if (parts.size() == 3) {
        if (parts[2].size() != 8 || !std::all_of(parts[2].begin(), parts[2].end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            return {};
        writer.host = std::string(parts[2]);
    }
    writer.pid = static_cast<pid_t>(std::stol(std::string(parts[0])));
    return writer;
}

// Whether the writer of a temporary has ended: a program of this machine whose process is gone.
// One of another machine is never taken for ended; neither is this program.
bool WriterEnded(const TemporaryWriter& writer) {
    if (writer.pid <= 0 || writer.pid == ::getpid()) return false;
    if (!writer.host.empty() && writer.host != HostTag()) return false;
    return ::kill(writer.pid, 0) != 0 && errno == ESRCH;
}

// Removes what a killed save of this target left in its folder: temporaries of ours ("STEM...",
// and ".NAME.PID.N.tmp" as earlier versions named them) whose writer has ended.
void RemoveStaleTemporaries(const std::string& prefix, const std::string& leaf, const std::string& stem) {
    DIR* folder = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (!folder) return;
    const std::string earlier = "." + leaf;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        TemporaryWriter writer = TemporaryOwner(name, stem);
        if (writer.pid == 0) {
            writer = TemporaryOwner(name, earlier);
            if (!writer.host.empty()) writer = {};  // those names never held the machine
        }
        if (WriterEnded(writer)) stale.emplace_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : stale) ::unlink((prefix + name).c_str());
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string AfxOsPath(const char* path) { return CString(path).ToUtf8(); }

BOOL AfxIsFolder(const char* path) {
    struct stat st;
    return ::stat(AfxOsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

CString AfxAbsolutePath(const char* path) {
    std::string os = AfxOsPath(path);
    if (os.empty()) return CString();
    if (os.front() != '/') {
        std::vector<char> here(4096);
        while (!::getcwd(here.data(), here.size()) && errno == ERANGE) here.resize(here.size() * 2);
        os = std::string(here.data()) + "/" + os;
    }
    std::vector<std::string> parts;
    for (size_t at = 0; at <= os.size();) {
        size_t slash = os.find('/', at);
        if (slash == std::string::npos) slash = os.size();
        const std::string part = os.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return AfxPathFromOs(out.empty() ? "/" : out);
}

std::string AfxFileFailureReason(const CFileException& error) {
    if (error.m_cause == kNotRegularFile) return "it is not a file (a folder, a pipe or a device)";
    return std::strerror(error.m_lOsError ? error.m_lOsError : EIO);
}

BOOL AfxCheckReadableFile(const char* path, CFileException* error) {
    CFile file;
    return file.Open(path, CFile::modeRead, error);
}

BOOL AfxReadFile(const char* path, std::string& bytes, CFileException* error) {
    CFile file;
    if (!file.Open(path, CFile::modeRead, error)) return FALSE;
    std::string read;
    char buffer[65536];
    try {
        // Read to the end, not to the size the system gives: files under /proc say 0.
        for (UINT got; (got = file.Read(buffer, sizeof buffer)) > 0;) read.append(buffer, got);
    } catch (const CFileException& failed) {
        if (error) *error = failed;
        return FALSE;
    }
    bytes = std::move(read);
    return TRUE;
}

CFileInStream::CFileInStream(const char* path) : std::istream(nullptr), m_buffer(*this) {
    init(&m_buffer);
    if (!m_buffer.m_file.Open(path, CFile::modeRead)) setstate(std::ios::failbit);
}

CFileInStream::Buffer::int_type CFileInStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!m_file.IsOpen()) return traits_type::eof();
    UINT got = 0;
    try {
        got = m_file.Read(m_data.data(), static_cast<UINT>(m_data.size()));
    } catch (const CFileException&) {
        // Read through an iterator the failure reaches no stream: it is marked here.
        m_owner.setstate(std::ios::badbit);
        return traits_type::eof();
    }
    if (got == 0) return traits_type::eof();
    setg(m_data.data(), m_data.data(), m_data.data() + got);
    return traits_type::to_int_type(*gptr());
}

std::FILE* AfxOpenForReading(const char* path) {
    int err = 0;
    const int fd = OpenRegularFile(AfxOsPath(path), O_RDONLY | O_CLOEXEC, err);
    if (fd < 0) {
        errno = err != 0 ? err : EINVAL;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::FILE* AfxCreateNewFile(const char* path) {
    const int fd = ::open(AfxOsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

BOOL AfxPathExists(const char* path) { return ::access(AfxOsPath(path).c_str(), F_OK) == 0 ? TRUE : FALSE; }

BOOL AfxIsRegularFile(const char* path) {
    struct stat st;
    return ::stat(AfxOsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? TRUE : FALSE;
}

BOOL AfxFileSize(const char* path, ULONGLONG& size) {
    struct stat st;
    if (::stat(AfxOsPath(path).c_str(), &st) != 0) return FALSE;
    size = static_cast<ULONGLONG>(st.st_size);
    return TRUE;
}

BOOL AfxCanWriteFile(const char* path) {
    const std::string target = AfxOsPath(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return FALSE;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return TRUE;
    return S_ISREG(st.st_mode) && ::access(target.c_str(), W_OK) == 0 ? TRUE : FALSE;
}

BOOL AfxCreateFolder(const char* path) { return ::mkdir(AfxOsPath(path).c_str(), 0777) == 0 ? TRUE : FALSE; }

BOOL AfxRemoveEmptyFolder(const char* path) { return ::rmdir(AfxOsPath(path).c_str()) == 0 ? TRUE : FALSE; }

BOOL AfxMoveOver(const char* path, const char* newPath) {
    return ::rename(AfxOsPath(path).c_str(), AfxOsPath(newPath).c_str()) == 0 ? TRUE : FALSE;
}

void AfxDiscardFile(const char* path) { ::remove(AfxOsPath(path).c_str()); }

CString AfxCurrentFolder() {
    std::vector<char> here(4096);
    while (!::getcwd(here.data(), here.size())) {
        if (errno != ERANGE) return CString();
        here.resize(here.size() * 2);
    }
    return AfxPathFromOs(here.data());
}

CFile::CFile() = default;

CFile::CFile(const char* path, UINT openFlags) {
    CFileException error;
    if (!Open(path, openFlags, &error)) throw error;
}

CFile::~CFile() {
    if (m_fd >= 0) ::close(m_fd);
}

BOOL CFile::Open(const char* path, UINT openFlags, CFileException* error) {
    if (m_fd >= 0) Abort();
    m_strFileName = path ? path : "";
    int flags = O_CLOEXEC;
    switch (openFlags & 0x3) {
        case modeRead: flags |= O_RDONLY; break;
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default:
            if (error) *error = CFileException(CFileException::genericException, EINVAL, m_strFileName);
            return FALSE;
    }
    if (openFlags & modeCreate) flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
    int err = 0;
    const int fd = OpenRegularFile(AfxOsPath(m_strFileName), flags, err);
    if (fd < 0) {
        if (error) *error = NotOpened(err, m_strFileName);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, m_strFileName);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, m_strFileName);
        }
        if (n == 0) ThrowErrno(ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    if (::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0) ThrowErrno(EBADF, m_strFileName);
    off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(at);
}

void CFile::Flush() {
    if (m_fd < 0) return;
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

BOOL CFile::IsOpen() const { return m_fd >= 0; }

CString CFile::GetFileName() const {
    int slash = m_strFileName.ReverseFind('/');
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

// Like the original platform, a rename never replaces an existing file.
void CFile::Rename(const char* oldName, const char* newName) {
    std::string from = AfxOsPath(oldName), to = AfxOsPath(newName);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) ThrowErrno(EEXIST, oldName);
    if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno, oldName);
}

void CFile::Remove(const char* fileName) {
    if (::unlink(AfxOsPath(fileName).c_str()) != 0) ThrowErrno(errno, fileName);
}

// ---- CMemFile ----

CMemFile::CMemFile(const BYTE* data, size_t size) : m_data(data, data + size) {}

BOOL CMemFile::Open(const char*, UINT, CFileException* error) {
    if (error) *error = CFileException(CFileException::genericException, ENOTSUP);
    return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    if (m_pos >= m_data.size()) return 0;
    size_t n = std::min<size_t>(count, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    if (m_pos + count > m_data.size()) m_data.resize(m_pos + count);
    std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = from == begin ? 0 : from == current ? static_cast<LONGLONG>(m_pos)
                                                         : static_cast<LONGLONG>(m_data.size());
    LONGLONG at = base + offset;
    if (at < 0) throw CFileException(CFileException::badSeek, EINVAL);
    m_pos = static_cast<size_t>(at);
    return static_cast<ULONGLONG>(at);
}

void CMemFile::SetLength(ULONGLONG newLength) {
    m_data.resize(static_cast<size_t>(newLength));
    if (m_pos > m_data.size()) m_pos = m_data.size();
}

void CMemFile::Close() {
    m_data.clear();
    m_data.shrink_to_fit();
    m_pos = 0;
}

std::vector<BYTE> CMemFile::Detach() {
    std::vector<BYTE> out;
    out.swap(m_data);
    m_pos = 0;
    return out;
}

// ---- CStdioFile ----

CStdioFile::CStdioFile(const char* path, UINT openFlags) {
    CFileException error;
    if (!Open(path, openFlags, &error)) throw error;
}

// Text mode unless typeBinary is asked for, as the original run-time library opens files.
BOOL CStdioFile::Open(const char* path, UINT openFlags, CFileException* error) {
    m_buf.clear();
    m_bufPos = 0;
    m_bufFilePos = 0;
    if (!CFile::Open(path, openFlags & ~(typeText | typeBinary), error)) return FALSE;
    m_text = (openFlags & typeBinary) ? FALSE : TRUE;
    return TRUE;
}

int CStdioFile::ReadChar() {
    if (m_bufPos >= m_buf.size()) {
        m_bufFilePos = CFile::GetPosition();
        m_buf.resize(4096);
        UINT got = CFile::Read(m_buf.data(), static_cast<UINT>(m_buf.size()));
        m_buf.resize(got);
        m_bufPos = 0;
        if (got == 0) return -1;
    }
    return m_buf[m_bufPos++];
}

void CStdioFile::UnreadChar() {
    if (m_bufPos > 0) --m_bufPos;
}

// Drops the read-ahead and puts the descriptor where the reader stands.
void CStdioFile::DropReadAhead() {
    if (m_buf.empty()) return;
    ULONGLONG at = m_bufFilePos + m_bufPos;
    m_buf.clear();
    m_bufPos = 0;
    CFile::Seek(static_cast<LONGLONG>(at), begin);
}

BOOL CStdioFile::ReadString(CString& line) {
    std::string text;
    int c = ReadChar();
    if (c < 0) return FALSE;
    while (c >= 0 && c != '\n') {
        text += static_cast<char>(c);
        c = ReadChar();
    }
    if (m_text && c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
    line = CString(std::move(text));
    return TRUE;
}

void CStdioFile::WriteString(const char* text) {
    if (!text) return;
    Write(text, static_cast<UINT>(std::strlen(text)));
}

void CStdioFile::Write(const void* buffer, UINT count) {
    DropReadAhead();
    if (!m_text) {
        CFile::Write(buffer, count);
        return;
    }
    const char* in = static_cast<const char*>(buffer);
    std::string out;
    out.reserve(count + count / 16);
    for (UINT i = 0; i < count; ++i) {
        if (in[i] == '\n') out += '\r';
        out += in[i];
    }
    CFile::Write(out.data(), static_cast<UINT>(out.size()));
}

BOOL CStdioFile::ReadDecimal(int& value) {
    int c = ReadChar();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ReadChar();
    if (c < 0) return FALSE;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = ReadChar();
    }
    if (c < '0' || c > '9') {
        // Not a number: step over the whole token so that the next call moves on.
        while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            c = ReadChar();
        return FALSE;
    }
    uint32_t v = 0;  // wraps on overflow like the original run-time library's conversion
    while (c >= '0' && c <= '9') {
        v = v * 10u + static_cast<uint32_t>(c - '0');
        c = ReadChar();
    }
    if (c >= 0) UnreadChar();
    if (negative) v = 0u - v;
    value = static_cast<int>(v);
    return TRUE;
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        int c = ReadChar();
        if (c < 0) break;
        if (m_text && c == '\r') {
            int next = ReadChar();
            if (next == '\n') c = '\n';
            else if (next >= 0) UnreadChar();
        }
        out[done++] = static_cast<BYTE>(c);
    }
    return done;
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
    if (from == current) {
        offset += static_cast<LONGLONG>(GetPosition());
        from = begin;
    }
    m_buf.clear();
    m_bufPos = 0;
    return CFile::Seek(offset, from);
}

ULONGLONG CStdioFile::GetPosition() const {
    if (m_buf.empty()) return CFile::GetPosition();
    return m_bufFilePos + m_bufPos;
}

void CStdioFile::Close() {
    m_buf.clear();
    m_bufPos = 0;
    CFile::Close();
}

// ---- CMirrorFile ----

CMirrorFile::~CMirrorFile() { Abort(); }

BOOL CMirrorFile::Open(const char* path, UINT openFlags, CFileException* error) {
    Abort();
    m_target = path ? path : "";
    if (!(openFlags & modeCreate)) return CFile::Open(path, openFlags, error);
    const auto fail = [&](int err) {
        if (error) *error = NotOpened(err, m_target);
        m_target.Empty();
        m_resolved.clear();
        return FALSE;
    };

    // Saving over a link writes the file it names: the new file is made beside that file and
    // replaces it, and the link stays a link.
    std::string target = AfxOsPath(m_target);
    if (int err = ResolveLinks(target)) return fail(err);
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return fail(0);
        // A read-only file is refused as opening it for writing would refuse it, also for a
        // user whom the system would let replace it (root).
        if ((st.st_mode & 0222) == 0) return fail(EACCES);
        if (::access(target.c_str(), W_OK) != 0) return fail(errno);
    }
    const size_t slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string leaf = target.substr(prefix.size());
    const std::string stem = TemporaryStem(leaf);
    RemoveStaleTemporaries(prefix, leaf, stem);
    // The new file gets the old file's permissions, or the usual ones (umask applied) for a new file.
    const mode_t mode = exists ? (st.st_mode & 07777) : static_cast<mode_t>(m_newFileMode & 0777);
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::string name;
    int fd = -1;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
        name = prefix + stem + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1) + seed) +
               "." + HostTag() + ".tmp";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) err = errno;
    }
    if (fd < 0) return fail(err);
    if (exists) ::fchmod(fd, mode);
    m_fd = fd;
    m_temp = AfxPathFromOs(name);
    m_resolved = target;
    m_strFileName = m_target;
    return TRUE;
}

void CMirrorFile::Commit() {
    if (m_temp.IsEmpty()) {  // opened without modeCreate: the target itself was written
        CFile::Flush();
        CFile::Close();
        return;
    }
    const std::string temp = AfxOsPath(m_temp), target = m_resolved;
    try {
        CFile::Flush();
        CFile::Close();
    } catch (...) {
        Abort();
        throw;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        m_temp.Empty();
        ThrowErrno(err, m_target);
    }
    m_temp.Empty();
    SyncFolder(FolderOf(target));
}

void CMirrorFile::Close() {
    if (m_temp.IsEmpty()) CFile::Close();
    else Abort();
}

void CMirrorFile::Abort() {
    CFile::Abort();
    if (!m_temp.IsEmpty()) {
        ::unlink(AfxOsPath(m_temp).c_str());
        m_temp.Empty();
    }
}
