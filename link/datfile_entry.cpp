#include "link/datfile_entry.h"

#include <cstring>
#include <string>
#include <vector>

#include "link/factory.h"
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
// The writer puts the name between number and size; a plan name may hold the text "size=".
const char kNameAttribute[] = " name=\"";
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

// Reads the digits of a value up to its closing double quote, after skipping `skip`
// characters. False for no digit, too many, anything but a digit, or the end of the file.
bool ReadValue(CFile& file, DWORD offset, int skip, int maxDigits, DWORD& value) {
    char text[8] = {};
    file.Seek(static_cast<LONGLONG>(offset) + skip, CFile::begin);
    const UINT got = file.Read(text, static_cast<UINT>(maxDigits + 1));
    value = 0;
    for (UINT i = 0; i < got; ++i) {
        if (text[i] == '"') return i > 0;
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<DWORD>(text[i] - '0');
    }
    return false;
}

bool ReadExactly(CFile& file, DWORD offset, BYTE* buffer, UINT count) {
    file.Seek(offset, CFile::begin);
    UINT done = 0;
    while (done < count) {
        const UINT got = file.Read(buffer + done, count - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// Where the search for "size=" starts: after the name attribute that follows the number's
// value, when there is one (its value holds no double quote: the writer escapes them), else
// just after "number=".
DWORD SizeSearchStart(CInstrument& instrument, CFile& file, DWORD numberAt) {
    char text[1 + kMaxNumberDigits + 1 + sizeof kNameAttribute] = {};
    file.Seek(numberAt, CFile::begin);
    const UINT got = file.Read(text, sizeof text);
    UINT quote = 1;  // the opening quote is skipped as when the value is read
    while (quote < got && quote <= 1 + kMaxNumberDigits && text[quote] != '"') ++quote;
    const UINT name = quote + 1;
    const UINT nameLength = sizeof kNameAttribute - 1;
    if (quote >= got || text[quote] != '"' || name + nameLength > got ||
        std::memcmp(text + name, kNameAttribute, nameLength) != 0)
        return numberAt;
    const DWORD nameEnd = instrument.FindTextInFile(&file, "\"", 1, numberAt + name + nameLength, 1);
    return nameEnd ? nameEnd : numberAt;
}

enum class EntryResult { found, absent, invalid };

// The scan of LoadDatFileEntry; the decoded bytes in data when found.
EntryResult FindEntry(CInstrument& instrument, CFile& file, BYTE type, BYTE number, BYTE position,
                      std::vector<BYTE>& data) {
    DWORD offset = 0;
    int count = 0;
    for (;;) {
        const DWORD typeAt = instrument.FindTextInFile(&file, kElementStart, TextLength(kElementStart), offset, 1);
        const DWORD numberAt = typeAt ? instrument.FindTextInFile(&file, kNumber, TextLength(kNumber), typeAt, 1) : 0;
        const DWORD sizeAt =
            numberAt ? instrument.FindTextInFile(&file, kSize, TextLength(kSize),
                                                 SizeSearchStart(instrument, file, numberAt), 1)
                     : 0;
        if (sizeAt == 0) return EntryResult::absent;

        DWORD elementType = 0, elementNumber = 0, size = 0;
        // The character after "=" is the opening quote; it is skipped without a look.
        if (!ReadValue(file, typeAt, 1, kMaxTypeDigits, elementType) ||
            !ReadValue(file, numberAt, 1, kMaxNumberDigits, elementNumber) ||
            !ReadValue(file, sizeAt, 1, kMaxSizeDigits, size))
            return EntryResult::invalid;

        if (static_cast<BYTE>(elementType) == type) {
            if (count == position && static_cast<BYTE>(elementNumber) == number) {
                const DWORD contentAt =
                    instrument.FindTextInFile(&file, kContentStart, TextLength(kContentStart), numberAt, 1);
                const DWORD endAt =
                    contentAt ? instrument.FindTextInFile(&file, kContentEnd, TextLength(kContentEnd), contentAt, 1)
                              : 0;
                if (endAt == 0 || size > kMaxEntrySize) return EntryResult::invalid;
                const DWORD textLength = endAt - static_cast<DWORD>(TextLength(kContentEnd)) - contentAt;
                if (textLength > kMaxContentLength) return EntryResult::invalid;
                std::vector<BYTE> text(textLength + 1);
                if (!ReadExactly(file, contentAt, text.data(), textLength)) return EntryResult::invalid;
                data.assign(textLength + 1, 0);
                int decoded = static_cast<int>(textLength);
                if (!Base64Decode(reinterpret_cast<const char*>(text.data()), static_cast<int>(textLength),
                                  data.data(), &decoded) ||
                    static_cast<DWORD>(decoded) != size)
                    return EntryResult::invalid;
                data.resize(static_cast<size_t>(decoded));
                return EntryResult::found;
            }
            ++count;
        }
        offset = numberAt;
    }
}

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
    CFile file;
    if (app && file.Open(app->m_strMemoryFileName, CFile::modeRead | CFile::typeBinary)) {
        try {
            result = FindEntry(*this, file, type, number, position, data);
        } catch (const CFileException&) {
            result = EntryResult::invalid;  // the file could not be read to its end
        }
        file.Abort();
    }
    if (result == EntryResult::found) {
        SetDataBuffer(data.data(), static_cast<WORD>(data.size()));
        return 1;
    }
    if (result == EntryResult::invalid) AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_OK | MB_ICONERROR);
    return 0;
}
