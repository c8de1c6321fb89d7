#include "platform/base/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"

namespace {

// The file holds UTF-8 text lines:
//   [Section]
//   key=value
// Names and values are escaped so that no stored text can start a section, a key or a comment:
// a backslash, '=', '[', ']', ';', '#' and control characters become "\xHH".
// Every other line (comments, blank lines, lines without "=", lines before the first section)
// belongs to the user: it is kept byte for byte wherever a write leaves it, as are the entries a
// write does not change.
struct Line {
    enum Kind { other, section, entry };
    Kind kind = other;
    std::string text;  // as read or as last written, without its LF
    CString name;      // section: its name; entry: its key
    CString value;     // entry: its value
};
using Document = std::vector<Line>;

// A settings file larger than this is not the program's: it is neither read nor written.
constexpr std::uintmax_t kMaxProfileBytes = 4u << 20;

std::mutex g_mutex;
CString g_path;  // empty: the default path
// How long a write waits for another running program's write of the same settings.
std::chrono::milliseconds g_lockWait = CProfile::kDefaultLockWait;
// The loaded file, reused while the file on disk stays the one it was read from.
struct Cache {
    std::string path;
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    Document doc;
};
Cache g_cache;
// A settings file that could not be written or read is told once a run (a program writes
// settings often, at exit too): the first failure says it, the next ones go to the debug output.
// The text waits until the profile's lock is released (a box runs the event loop, whose
// handlers may read settings).
bool g_failureTold = false;
CString g_pendingTell;

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '\\' || c == '=' || c == '[' || c == ']' || c == ';' || c == '#';
}

std::string Escape(const CString& text) {
    std::string utf8 = text.ToUtf8();
    std::string out;
    for (unsigned char c : utf8) {
        if (NeedsEscape(c)) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

CString Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
            HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    // Held in the path form, so that a stored path comes back whole; GetProfileString gives
    // the text the code page holds.
    return CString::PathFromUtf8(out);
}

CString HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return CString::PathFromUtf8(home);
    if (const passwd* pw = getpwuid(getuid())) return CString::PathFromUtf8(pw->pw_dir ? pw->pw_dir : "/");
    return CString("/");
}

CString ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return CString::PathFromUtf8(xdg);
    return HomeFolder() + "/.config";
}

CString CurrentPath() { return g_path.IsEmpty() ? CProfile::DefaultPath() : g_path; }

void TellOnce(const CString& text) {
    if (g_failureTold) {
        AfxOutputDebugString((text + "\n").GetString());
        return;
    }
    g_failureTold = true;
    g_pendingTell = text;
}

// Runs `work` under the profile's lock, then shows what it had to tell.
template <typename Work>
auto Locked(Work work) {
    CString told;
    auto result = [&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto answer = work();
        told = std::exchange(g_pendingTell, CString());
        return answer;
    }();
    if (!told.IsEmpty()) AfxMessageBox(told, MB_OK | MB_ICONWARNING);
    return result;
}

Line Parse(std::string text) {
    Line line;
    std::string_view body(text);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (!body.empty() && body[0] == '[') {
        const size_t close = body.find(']');
        if (close != std::string_view::npos) {
            line.kind = Line::section;
            line.name = Unescape(body.substr(1, close - 1));
        }
    } else if (!body.empty() && body[0] != ';' && body[0] != '#') {
        const size_t eq = body.find('=');
        if (eq != std::string_view::npos) {
            line.kind = Line::entry;
            line.name = Unescape(body.substr(0, eq));
            line.value = Unescape(body.substr(eq + 1));
        }
    }
    line.text = std::move(text);
    return line;
}

Document ParseText(const std::string& text) {
    Document doc;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        doc.push_back(Parse(text.substr(start, end - start)));
        start = end + 1;
    }
    // An entry before any section belongs to none: it is the user's line.
    for (Line& line : doc) {
        if (line.kind == Line::section) break;
        line.kind = Line::other;
    }
    return doc;
}

// The profile as the file holds it now: a missing file reads as an empty profile; one that
// cannot be read, or is too large to be the program's, reads as empty and is told once. The
// file is read again only when it changed on disk.
const Document& Load(const CString& path) {
    const std::string target = AfxOsPath(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        g_cache = Cache{};
        g_cache.path = target;
        g_cache.valid = true;
        return g_cache.doc;
    }
    if (g_cache.valid && g_cache.path == target && g_cache.device == st.st_dev && g_cache.inode == st.st_ino &&
        g_cache.size == st.st_size && g_cache.modified.tv_sec == st.st_mtim.tv_sec &&
        g_cache.modified.tv_nsec == st.st_mtim.tv_nsec)
        return g_cache.doc;
    g_cache = Cache{target, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, Document{}};
    CString problem;
    if (!S_ISREG(st.st_mode)) {
        problem.Format("The settings file \"%s\" is not a file.", path.GetString());
    } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxProfileBytes) {
        problem.Format("The settings file \"%s\" is %llu bytes long; KAVLO's settings never take more than %llu "
                       "bytes (%llu MiB). It is neither read nor changed: KAVLO runs with its default settings.",
                       path.GetString(), static_cast<unsigned long long>(st.st_size),
                       static_cast<unsigned long long>(kMaxProfileBytes),
                       static_cast<unsigned long long>(kMaxProfileBytes >> 20));
    } else {
        std::ifstream in(target, std::ios::binary);
        std::string text(static_cast<size_t>(st.st_size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (!in && !in.eof()) {
            problem.Format("The settings file \"%s\" cannot be read: KAVLO runs with its default settings.",
                           path.GetString());
        } else {
            text.resize(static_cast<size_t>(in.gcount()));
            g_cache.doc = ParseText(text);
        }
    }
    if (!problem.IsEmpty()) {
        // Never written over: the user's file stays as it is.
        g_cache.valid = false;
        g_cache.path.clear();
        TellOnce(problem);
        static const Document empty;
        return empty;
    }
    return g_cache.doc;
}

// The one message of a settings write that did not reach the file, told once.
void TellNotSaved(const CString& path, const std::string& reason) {
    g_cache.valid = false;
    CString told;
    told.Format("The settings cannot be saved in \"%s\": %s.\nChanged settings are lost when KAVLO ends.",
                path.GetString(), reason.c_str());
    TellOnce(told);
}

bool MakeFolders(const std::string& path, int& error) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    return true;
}

std::string Render(const Document& doc) {
    std::string text;
    for (const Line& line : doc) {
        text += line.text;
        text += '\n';
    }
    return text;
}

// Writes the profile through the file layer's safe save: a crash leaves the old or the new
// profile, never half of one, and a profile that is a link (dotfiles kept in another folder)
// stays a link, its file updated. A failed write is told once.
bool Save(const CString& path, Document doc) {
    const std::string text = Render(doc);
    const std::string target = AfxOsPath(path);
    std::string reason;
    int error = 0;
    if (!MakeFolders(target, error)) {
        reason = std::strerror(error);
    } else {
        CMirrorFile file;
        file.SetNewFileMode(0600);
        CFileException refused;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &refused)) {
            reason = AfxFileFailureReason(refused);
        } else {
            try {
                file.Write(text.data(), static_cast<UINT>(text.size()));
                file.Commit();
            } catch (const CFileException& e) {
                file.Abort();
                reason = AfxFileFailureReason(e);
            }
        }
    }
    if (!reason.empty()) {
        TellNotSaved(path, reason);
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        g_cache = Cache{target, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, std::move(doc)};
    else
        g_cache.valid = false;
    return true;
}

// Another running KAVLO writes the same profile: every write holds an exclusive lock on the
// profile's folder from reading the file to replacing it, so that each program changes the file
// as the other left it and neither loses the other's settings. Where the system gives no lock
// (a folder that cannot be made or opened, a file system without locks) the write goes on
// unlocked, as it did before there was a second program.
class ProfileWriteLock {
public:
    explicit ProfileWriteLock(const std::string& target) {
        int error = 0;
        const size_t slash = target.rfind('/');
        if (slash == std::string::npos || !MakeFolders(target, error)) return;
        m_fd = ::open(slash == 0 ? "/" : target.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        // A program that holds the lock writes for a moment; one that keeps it (stopped, or its
        // file system hung) must not stop this one: after the wait the write is given up.
        const auto deadline = std::chrono::steady_clock::now() + g_lockWait;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kLockRetry);
                continue;
            }
            m_held = errno == EWOULDBLOCK;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    // Whether another program kept the lock past the wait.
    bool KeptByAnother() const { return m_held; }
    ~ProfileWriteLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    ProfileWriteLock(const ProfileWriteLock&) = delete;
    ProfileWriteLock& operator=(const ProfileWriteLock&) = delete;

private:
    static constexpr std::chrono::milliseconds kLockRetry{2};
    int m_fd = -1;
    bool m_held = false;
};

// The line of a section's header, or the document's end.
size_t FindSection(const Document& doc, const char* name) {
    for (size_t i = 0; i < doc.size(); ++i)
        if (doc[i].kind == Line::section && doc[i].name.CompareNoCase(name) == 0) return i;
    return doc.size();
}

// The end of the section whose header is at `header`: the next header or the document's end.
size_t SectionEnd(const Document& doc, size_t header) {
    size_t i = header + 1;
    while (i < doc.size() && doc[i].kind != Line::section) ++i;
    return i;
}

size_t FindEntry(const Document& doc, size_t header, const char* key) {
    if (header >= doc.size()) return doc.size();
    const size_t end = SectionEnd(doc, header);
    for (size_t i = header + 1; i < end; ++i)
        if (doc[i].kind == Line::entry && doc[i].name.CompareNoCase(key) == 0) return i;
    return doc.size();
}

Line EntryLine(const CString& key, const CString& value) {
    Line line;
    line.kind = Line::entry;
    line.name = key;
    line.value = value;
    line.text = Escape(key) + "=" + Escape(value);
    return line;
}

// One write: a null value removes the entry; a null entry removes the whole section.
struct Change {
    CString section;
    std::optional<CString> entry;
    std::optional<CString> value;
};

// Writes made while a batch is open, in their order; merged into the file when the outermost
// batch closes.
int g_batchDepth = 0;
std::vector<Change> g_pending;

// Applies one write to the document; answers whether it changed anything. A removed section
// takes its header, entries and blank lines; the user's other lines stay.
bool Apply(Document& doc, const Change& change) {
    const char* section = change.section.GetString();
    const size_t header = FindSection(doc, section);
    if (!change.entry) {
        if (header >= doc.size()) return false;
        const size_t end = SectionEnd(doc, header);
        Document kept(doc.begin(), doc.begin() + static_cast<std::ptrdiff_t>(header));
        for (size_t i = header + 1; i < end; ++i)
            if (doc[i].kind == Line::other && !doc[i].text.empty() && doc[i].text != "\r") kept.push_back(doc[i]);
        kept.insert(kept.end(), doc.begin() + static_cast<std::ptrdiff_t>(end), doc.end());
        doc = std::move(kept);
        return true;
    }
    const char* entry = change.entry->GetString();
    const size_t at = FindEntry(doc, header, entry);
    if (!change.value) {
        if (at >= doc.size()) return false;
        doc.erase(doc.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    if (at < doc.size()) {
        // The stored name keeps its case.
        doc[at] = EntryLine(doc[at].name, *change.value);
    } else if (header < doc.size()) {
        // After the section's last entry (or its header), before the lines that close it.
        size_t after = header;
        for (size_t i = header + 1; i < SectionEnd(doc, header); ++i)
            if (doc[i].kind == Line::entry) after = i;
        doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(after + 1), EntryLine(*change.entry, *change.value));
    } else {
        if (!doc.empty() && !doc.back().text.empty() && doc.back().text != "\r") doc.push_back(Line{});
        Line head;
        head.kind = Line::section;
        head.name = change.section;
        head.text = "[" + Escape(head.name) + "]";
        doc.push_back(std::move(head));
        doc.push_back(EntryLine(*change.entry, *change.value));
        doc.push_back(Line{});
    }
    return true;
}

// Merges the writes, in their order, into the file as it is under the lock, and saves it once.
BOOL SaveLocked(const std::vector<Change>& changes) {
    const CString path = CurrentPath();
    const std::string target = AfxOsPath(path);
    const ProfileWriteLock lock(target);
    if (lock.KeptByAnother()) {
        // Nothing is written: the file keeps what the other program and the user put in it.
        TellNotSaved(path, "another KAVLO kept it locked");
        return FALSE;
    }
    // Read afresh under the lock: the copy in memory may predate another program's write.
    g_cache.valid = false;
    Document doc = Load(path);
    // A file that could not be read, or is not the program's, is not written over.
    if (!g_cache.valid || g_cache.path != target) return FALSE;
    // The file as read, when rendering what was read gives it back byte for byte (a last line
    // without its end does not).
    std::string asRead = Render(doc);
    if (static_cast<off_t>(asRead.size()) != g_cache.size) asRead.clear();
    bool changed = false;
    for (const Change& change : changes) changed = Apply(doc, change) || changed;
    // A write that leaves the file as it is writes nothing: a program sets the same settings
    // again and again (each connect does), and each safe save costs flushes to the disk.
    if (!changed || (!asRead.empty() && Render(doc) == asRead)) return TRUE;
    return Save(path, std::move(doc)) ? TRUE : FALSE;
}

BOOL FlushLocked() {
    if (g_pending.empty()) return TRUE;
    const std::vector<Change> changes = std::exchange(g_pending, {});
    return SaveLocked(changes);
}

BOOL StoreLocked(const char* section, const char* entry, const CString* value) {
    if (!section) return FALSE;
    Change change{CString(section), entry ? std::optional<CString>(CString(entry)) : std::nullopt,
                  value ? std::optional<CString>(*value) : std::nullopt};
    if (g_batchDepth > 0) {
        g_pending.push_back(std::move(change));
        return TRUE;
    }
    return SaveLocked({std::move(change)});
}

// A write still pending decides the value: the last one made for the entry or its section.
std::optional<bool> PendingLookup(const char* section, const char* entry, CString& value) {
    for (auto change = g_pending.rbegin(); change != g_pending.rend(); ++change) {
        if (change->section.CompareNoCase(section) != 0) continue;
        if (!change->entry) return false;
        if (change->entry->CompareNoCase(entry) != 0) continue;
        if (!change->value) return false;
        // As the file would give it back: stored as UTF-8, read in the path form.
        value = CString::PathFromUtf8(change->value->ToUtf8());
        return true;
    }
    return std::nullopt;
}

bool LookupLocked(const char* section, const char* entry, CString& value) {
    if (!section || !entry) return false;
    if (const std::optional<bool> pending = PendingLookup(section, entry, value)) return *pending;
    const Document& doc = Load(CurrentPath());
    const size_t at = FindEntry(doc, FindSection(doc, section), entry);
    if (at >= doc.size()) return false;
    value = doc[at].value;
    return true;
}

bool Lookup(const char* section, const char* entry, CString& value) {
    return Locked([&] { return LookupLocked(section, entry, value); });
}

BOOL Store(const char* section, const char* entry, const CString* value) {
    return Locked([&] { return StoreLocked(section, entry, value); });
}

}  // namespace

CProfile& CProfile::Instance() {
    static CProfile profile;
    return profile;
}

void CProfile::SetPath(const CString& iniPath) {
    Locked([&] {
        FlushLocked();
        g_path = iniPath;
        g_cache = Cache{};
        g_failureTold = false;
        return 0;
    });
}

CProfileBatch::CProfileBatch() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_batchDepth;
}

CProfileBatch::~CProfileBatch() {
    Locked([] { return --g_batchDepth == 0 ? FlushLocked() : TRUE; });
}

void CProfile::SetLockWait(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lockWait = wait;
}

CString CProfile::DefaultPath() { return ConfigFolder() + "/KAVLO/KAVLO Applications.ini"; }

UINT CProfile::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    CString value;
    if (!Lookup(section, entry, value)) return static_cast<UINT>(defaultValue);
    const char* text = value.GetString();
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(n);
}

CString CProfile::GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    return GetProfilePath(section, entry, defaultValue).ToCodePageText();
}

CString CProfile::GetProfilePath(const char* section, const char* entry, const char* defaultValue) {
    CString value;
    if (!Lookup(section, entry, value)) return CString(defaultValue);
    return value;
}

BOOL CProfile::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) {
    CString value;
    if (!Lookup(section, entry, value)) return FALSE;
    const std::string& hex = value.str();
    if (hex.size() % 2 != 0) return FALSE;
    std::vector<BYTE> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return FALSE;
        bytes[i] = static_cast<BYTE>(hi * 16 + lo);
    }
    data.swap(bytes);
    return TRUE;
}

BOOL CProfile::WriteProfileInt(const char* section, const char* entry, int value) {
    CString text;
    text.Format("%d", value);
    return Store(section, entry, &text);
}

BOOL CProfile::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!value) return Store(section, entry, nullptr);
    CString text(value);
    return Store(section, entry, &text);
}

BOOL CProfile::WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(static_cast<size_t>(size) * 2);
    for (UINT i = 0; i < size; ++i) {
        hex += kHex[data[i] >> 4];
        hex += kHex[data[i] & 0x0F];
    }
    CString text(std::move(hex));
    return Store(section, entry, &text);
}

namespace {

// The XDG_DOCUMENTS_DIR line of the user-dirs file: "$HOME/..." or an absolute path in quotes.
CString DocumentsFromUserDirs() {
    std::ifstream in(AfxOsPath(ConfigFolder() + "/user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
        std::string value = line.substr(at + 18);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) return HomeFolder() + CString::PathFromUtf8(value.substr(5));
        if (!value.empty() && value[0] == '/') return CString::PathFromUtf8(value);
    }
    return CString();
}

}  // namespace

CString GetDocumentsFolder() {
    CString folder;
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    if (env && *env) folder = CString::PathFromUtf8(env);
    if (folder.IsEmpty()) folder = DocumentsFromUserDirs();
    if (folder.IsEmpty()) {
        CString documents = HomeFolder() + "/Documents";
        folder = AfxIsFolder(documents) ? documents : HomeFolder();
    }
    while (folder.GetLength() > 1 && folder.Right(1) == "/") folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

void AfxOutputDebugString(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
