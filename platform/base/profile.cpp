#include "platform/base/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "platform/base/file.h"

namespace {

// The file holds UTF-8 text lines:
//   [Section]
//   key=value
// Names and values are escaped so that no stored text can start a section, a key or a comment:
// a backslash, '=', '[', ']', ';', '#' and control characters become "\xHH".
struct Entry {
    CString key;
    CString value;
};
struct Section {
    CString name;
    std::vector<Entry> entries;
};
using Document = std::vector<Section>;

std::mutex g_mutex;
CString g_path;  // empty: the default path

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

CString Unescape(const std::string& text) {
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

// A missing or unreadable file reads as an empty profile.
Document Load(const CString& path) {
    Document doc;
    std::ifstream in(AfxOsPath(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) continue;
            doc.push_back(Section{Unescape(line.substr(1, close - 1)), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || doc.empty()) continue;
        doc.back().entries.push_back(Entry{Unescape(line.substr(0, eq)), Unescape(line.substr(eq + 1))});
    }
    return doc;
}

bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes a temporary file beside the profile and renames it over: a crash leaves the old or
// the new profile, never half of one.
bool Save(const CString& path, const Document& doc) {
    std::string text;
    for (const Section& s : doc) {
        text += "[" + Escape(s.name) + "]\n";
        for (const Entry& e : s.entries) text += Escape(e.key) + "=" + Escape(e.value) + "\n";
        text += "\n";
    }
    const std::string target = AfxOsPath(path);
    if (!MakeFolders(target)) return false;
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const std::string temp = target + "." + std::to_string(::getpid()) + "." +
                             std::to_string(counter.fetch_add(1) + seed) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

Section* FindSection(Document& doc, const char* name) {
    for (Section& s : doc)
        if (s.name.CompareNoCase(name) == 0) return &s;
    return nullptr;
}

Entry* FindEntry(Section* s, const char* key) {
    if (!s) return nullptr;
    for (Entry& e : s->entries)
        if (e.key.CompareNoCase(key) == 0) return &e;
    return nullptr;
}

bool Lookup(const char* section, const char* entry, CString& value) {
    if (!section || !entry) return false;
    Document doc = Load(CurrentPath());
    Entry* e = FindEntry(FindSection(doc, section), entry);
    if (!e) return false;
    value = e->value;
    return true;
}

// value null removes the entry; entry null removes the whole section.
BOOL Store(const char* section, const char* entry, const CString* value) {
    if (!section) return FALSE;
    std::lock_guard<std::mutex> lock(g_mutex);
    const CString path = CurrentPath();
    Document doc = Load(path);
    Section* s = FindSection(doc, section);
    if (!entry) {
        if (!s) return TRUE;
        doc.erase(doc.begin() + (s - doc.data()));
        return Save(path, doc) ? TRUE : FALSE;
    }
    if (!value) {
        Entry* e = FindEntry(s, entry);
        if (!e) return TRUE;
        s->entries.erase(s->entries.begin() + (e - s->entries.data()));
        return Save(path, doc) ? TRUE : FALSE;
    }
    if (!s) {
        doc.push_back(Section{CString(section), {}});
        s = &doc.back();
    }
    if (Entry* e = FindEntry(s, entry)) e->value = *value;  // the stored name keeps its case
    else s->entries.push_back(Entry{CString(entry), *value});
    return Save(path, doc) ? TRUE : FALSE;
}

}  // namespace

CProfile& CProfile::Instance() {
    static CProfile profile;
    return profile;
}

void CProfile::SetPath(const CString& iniPath) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = iniPath;
}

CString CProfile::DefaultPath() { return ConfigFolder() + "/KAVLO/KAVLO Applications.ini"; }

UINT CProfile::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    std::lock_guard<std::mutex> lock(g_mutex);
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
    std::lock_guard<std::mutex> lock(g_mutex);
    CString value;
    if (!Lookup(section, entry, value)) return CString(defaultValue);
    return value;
}

BOOL CProfile::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) {
    CString value;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Lookup(section, entry, value)) return FALSE;
    }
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

bool IsFolder(const CString& path) {
    struct stat st;
    return ::stat(AfxOsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CString GetDocumentsFolder() {
    CString folder;
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    if (env && *env) folder = CString::PathFromUtf8(env);
    if (folder.IsEmpty()) folder = DocumentsFromUserDirs();
    if (folder.IsEmpty()) {
        CString documents = HomeFolder() + "/Documents";
        folder = IsFolder(documents) ? documents : HomeFolder();
    }
    while (folder.GetLength() > 1 && folder.Right(1) == "/") folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

void AfxOutputDebugString(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
