#include "link/datfile_entry.h"

#include <cstring>
#include <string>
#include <vector>

#include "link/factory.h"
#include "link/import_pieces.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"

namespace {

// The memory-file code of the plan sits below the link and reaches the factory and the model
// table through these; they are in place as soon as the link is loaded.
[[maybe_unused]] const bool kMemoryFileServicesInstalled = [] {
    SetMemoryDocInstrumentCreator(&CreateInstrument);
    SetMem2ModelNameSource(&ModelDisplayName);
    return true;
}();

constexpr UINT IDS_INVALID_FILE_FORMAT = 22264;  // "Error! Invalid file format!"

const char kElementStart[] = "<datFile type=";
const char kNumber[] = "number=";
const char kSize[] = "size=";
const char kContentStart[] = "<binaryContent>";
const char kContentEnd[] = "</binaryContent>";

constexpr int kMaxTypeDigits = 3;
constexpr int kMaxNumberDigits = 3;
constexpr int kMaxSizeDigits = 5;
constexpr DWORD kMaxEntrySize = 0xFFFF;  // SetDataBuffer takes a 16-bit length
// Far more text than the largest entry needs, even spread over many lines: a longer content is
// not read into memory.
constexpr DWORD kMaxContentLength = 16 * 1024 * 1024;

int TextLength(const char* text) { return static_cast<int>(std::strlen(text)); }

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSkipped(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' ' || c == '='; }

enum class EntryResult { found, absent, invalid };

// One element's head as the scan found it.
struct Element {
    BYTE type;
    BYTE number;
    unsigned size;
    size_t numberAt;
};

// The elements of a file in order; `invalid` when the scan stopped at a malformed one (an
// element looked for beyond it is then the file's fault, not absent).
struct ElementIndex {
    std::vector<Element> elements;
    bool invalid = false;
};

// Each key is found through a KeyFinder, so that a file of many elements that share a later
// element's size is still read once.
ElementIndex IndexElements(std::string_view file) {
    ElementIndex index;
    KeyFinder elements(file, kElementStart), numbers(file, kNumber), sizes(file, kSize);
    size_t offset = 0;
    for (;;) {
        const size_t typeAt = elements.Find(offset);
        const size_t numberAt = typeAt ? numbers.Find(typeAt) : 0;
        const size_t sizeAt = numberAt ? sizes.Find(SizeSearchStart(file, numberAt)) : 0;
        if (sizeAt == 0) return index;

        // The character after "=" is the opening quote; it is skipped without a look.
        const std::optional<unsigned> elementType = QuotedValue(file, typeAt, kMaxTypeDigits);
        const std::optional<unsigned> elementNumber = QuotedValue(file, numberAt, kMaxNumberDigits);
        const std::optional<unsigned> size = QuotedValue(file, sizeAt, kMaxSizeDigits);
        if (!elementType || !elementNumber || !size) {
            index.invalid = true;
            return index;
        }
        index.elements.push_back(
            {static_cast<BYTE>(*elementType), static_cast<BYTE>(*elementNumber), *size, numberAt});
        offset = numberAt;
    }
}

EntryResult DecodeContent(std::string_view file, const Element& element, std::vector<BYTE>& data) {
    const size_t contentAt = FindInFile(file, kContentStart, element.numberAt);
    const size_t endAt = contentAt ? FindInFile(file, kContentEnd, contentAt) : 0;
    if (endAt == 0 || element.size > kMaxEntrySize) return EntryResult::invalid;
    const size_t textLength = endAt - TextLength(kContentEnd) - contentAt;
    if (textLength > kMaxContentLength) return EntryResult::invalid;
    data.assign(textLength + 1, 0);
    int decoded = static_cast<int>(textLength);
    if (!Base64Decode(file.data() + contentAt, static_cast<int>(textLength), data.data(), &decoded) ||
        static_cast<unsigned>(decoded) != element.size)
        return EntryResult::invalid;
    data.resize(static_cast<size_t>(decoded));
    return EntryResult::found;
}

// The element of the type at that position among the type's elements, when it carries the
// number; the decoded bytes in data when found.
EntryResult FindEntry(std::string_view file, const ElementIndex& index, BYTE type, BYTE number, BYTE position,
                      std::vector<BYTE>& data) {
    int count = 0;
    for (const Element& element : index.elements) {
        if (element.type != type) continue;
        if (count == position && element.number == number) return DecodeContent(file, element, data);
        ++count;
    }
    return index.invalid ? EntryResult::invalid : EntryResult::absent;
}

// The file of the open CDatFileReads, read and indexed once.
struct HeldFile {
    int scopes = 0;
    bool loaded = false;
    CString path;
    std::string bytes;
    ElementIndex index;
};
HeldFile g_held;

}  // namespace

BOOL Base64Decode(const char* text, int length, BYTE* output, int* outputLength) {
    if (text == nullptr || output == nullptr || outputLength == nullptr || length < 0) return FALSE;
    const int room = *outputLength;
    int written = 0;
    DWORD bits = 0;
    int pending = 0;  // characters in bits
    for (int i = 0; i < length; ++i) {
        const int value = Base64Value(text[i]);
        if (value < 0) {
            if (IsSkipped(text[i])) continue;
            return FALSE;
        }
        bits = (bits << 6) | static_cast<DWORD>(value);
        if (++pending == 4) {
            if (written + 3 > room) return FALSE;
            output[written++] = static_cast<BYTE>(bits >> 16);
            output[written++] = static_cast<BYTE>(bits >> 8);
            output[written++] = static_cast<BYTE>(bits);
            bits = 0;
            pending = 0;
        }
    }
    // A last group of 3 or 2 characters; a lone character carries no whole byte.
    if (pending >= 2) {
        const int bytes = pending - 1;
        if (written + bytes > room) return FALSE;
        bits <<= 6 * (4 - pending);
        output[written++] = static_cast<BYTE>(bits >> 16);
        if (bytes == 2) output[written++] = static_cast<BYTE>(bits >> 8);
    }
    *outputLength = written;
    return TRUE;
}

DWORD CInstrument::FindTextInFile(CFile* file, const char* text, int length, DWORD start, BYTE stopAfterText) {
    if (file == nullptr || text == nullptr || length <= 0) return 0;
    file->Seek(start, CFile::begin);

    BYTE buffer[4096];
    UINT have = 0, next = 0;
    auto readChar = [&](char& c) {
        if (next == have) {
            have = file->Read(buffer, sizeof buffer);
            next = 0;
            if (have == 0) return false;
        }
        c = static_cast<char>(buffer[next++]);
        return true;
    };

    const std::string wanted(text, static_cast<size_t>(length));
    std::string window;
    window.reserve(wanted.size() + 1);
    DWORD offset = start;
    bool found = false;
    char c = 0;
    while (!found && readChar(c)) {
        if (window.size() == wanted.size()) window.erase(0, 1);
        window += c;
        ++offset;
        found = window == wanted;
    }
    if (!found) return 0;
    if (!stopAfterText) {
        while (readChar(c)) {
            ++offset;
            if (c == '\n') break;
        }
    }
    return offset;
}

BYTE CInstrument::LoadDatFileEntry(BYTE type, BYTE number, BYTE position) {
    EntryResult result = EntryResult::invalid;
    std::vector<BYTE> data;
    CAppState* app = GetAppState();
    // The whole file is scanned in memory: one read, not a seek and a read per text looked for.
    if (app && g_held.scopes > 0) {
        if (!g_held.loaded || g_held.path != app->m_strMemoryFileName) {
            g_held.path = app->m_strMemoryFileName;
            g_held.loaded = LoadImportFile(g_held.path, g_held.bytes) != FALSE;
            g_held.index = g_held.loaded ? IndexElements(g_held.bytes) : ElementIndex{};
        }
        if (g_held.loaded) result = FindEntry(g_held.bytes, g_held.index, type, number, position, data);
    } else if (std::string bytes; app && LoadImportFile(app->m_strMemoryFileName, bytes)) {
        result = FindEntry(bytes, IndexElements(bytes), type, number, position, data);
    }
    if (result == EntryResult::found) {
        SetDataBuffer(data.data(), static_cast<WORD>(data.size()));
        return 1;
    }
    if (result == EntryResult::invalid) AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
    return 0;
}

CDatFileReads::CDatFileReads() { ++g_held.scopes; }

CDatFileReads::CDatFileReads(const CString& path, std::string bytes) : CDatFileReads() {
    g_held.path = path;
    g_held.bytes = std::move(bytes);
    g_held.index = IndexElements(g_held.bytes);
    g_held.loaded = true;
}

CDatFileReads::~CDatFileReads() {
    if (--g_held.scopes > 0) return;
    g_held = HeldFile{};
}
