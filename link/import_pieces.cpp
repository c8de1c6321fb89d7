#include "link/import_pieces.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "link/datfile_entry.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"

namespace {

// The import's own table of names: the display name of each model code from 18 to 104, except
// that 56 holds 36's name.
struct ImportModelName {
    int code;
    UINT nameId;
};
const ImportModelName kImportModelNames[] = {
    {18, 2807},   {19, 21273},  {20, 21276},  {21, 21279},  {22, 2797},   {23, 21281},  {24, 2819},
    {25, 21916},  {26, 21922},  {27, 21927},  {28, 21929},  {29, 21931},  {30, 21942},  {31, 21953},
    {32, 21962},  {33, 21985},  {34, 21987},  {35, 22001},  {36, 22003},  {37, 22044},  {38, 22047},
    {39, 22054},  {40, 22103},  {41, 22105},  {42, 22107},  {43, 22109},  {44, 22175},  {45, 22178},
    {46, 22194},  {47, 22198},  {48, 22214},  {49, 22218},  {50, 22231},  {51, 22234},  {52, 22236},
    {53, 22238},  {54, 22240},  {55, 22243},  {56, 22003},  {57, 22248},  {58, 22259},  {59, 22261},
    {60, 22273},  {61, 22275},  {62, 22281},  {63, 22283},  {64, 22285},  {65, 22270},  {66, 22289},
    {67, 22290},  {68, 22291},  {69, 22292},  {70, 22293},  {71, 22294},  {72, 22300},  {73, 22302},
    {74, 22307},  {75, 22305},  {76, 22304},  {77, 22308},  {78, 22309},  {79, 22311},  {80, 22313},
    {81, 22314},  {82, 22318},  {83, 22320},  {84, 22322},  {85, 22324},  {86, 22330},  {87, 22331},
    {88, 22332},  {89, 22325},  {90, 22326},  {91, 22328},  {92, 22329},  {93, 22335},  {94, 22336},
    {95, 22337},  {96, 22338},  {97, 22341},  {98, 22343},  {99, 22345},  {100, 22349}, {101, 22355},
    {102, 22371}, {103, 22373}, {104, 22375},
};

constexpr size_t kLeastFileBytes = 50;
constexpr size_t kRootMarkerBytes = 47;
constexpr std::string_view kMemoryRoot = "<memfile";
constexpr std::string_view kLoggerRoot = "<logfile";
constexpr std::string_view kElementStart = "<datFile type=";
constexpr std::string_view kNumber = "number=";
constexpr std::string_view kSize = "size=";
// The writer puts the name between number and size; a plan name may hold the text "size=".
constexpr std::string_view kNameAttribute = " name=\"";
constexpr std::string_view kContentStart = "<binaryContent>";
constexpr std::string_view kContentEnd = "</binaryContent>";

constexpr size_t kMaxIdDigits = 3;    // type, number and version
constexpr size_t kMaxSizeDigits = 5;
constexpr unsigned kMaxEntrySize = 0xFFFF;  // what an instrument takes as one data buffer

}  // namespace

std::optional<unsigned> QuotedValue(std::string_view file, size_t at, size_t maxDigits) {
    unsigned value = 0;
    for (size_t i = at + 1, digits = 0; i < file.size(); ++i, ++digits) {
        const char c = file[i];
        if (c == '"') return digits > 0 ? std::optional<unsigned>(value) : std::nullopt;
        if (c < '0' || c > '9' || digits == maxDigits) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return std::nullopt;
}

namespace {

std::optional<BYTE> ByteValue(std::string_view file, size_t at) {
    const std::optional<unsigned> value = QuotedValue(file, at, kMaxIdDigits);
    if (!value || *value > 0xFF) return std::nullopt;
    return static_cast<BYTE>(*value);
}

// The text between the first open tag and the first close tag after it.
std::optional<std::string_view> ElementText(std::string_view file, std::string_view open, std::string_view close) {
    const size_t start = FindInFile(file, open, 0);
    const size_t end = start ? FindInFile(file, close, start) : 0;
    if (end == 0) return std::nullopt;
    return file.substr(start, end - close.size() - start);
}

}  // namespace

namespace {

// Where the value of the name attribute right after the number's value starts and ends (just
// past its closing quote); none when the element has no such attribute.
std::optional<std::pair<size_t, size_t>> NameAttribute(std::string_view file, size_t numberAt) {
    size_t quote = numberAt + 1;
    while (quote < file.size() && quote <= numberAt + 1 + kMaxIdDigits && file[quote] != '"') ++quote;
    const size_t name = quote + 1;
    if (quote >= file.size() || file[quote] != '"' || file.substr(name, kNameAttribute.size()) != kNameAttribute)
        return std::nullopt;
    const size_t nameEnd = FindInFile(file, "\"", name + kNameAttribute.size());
    if (nameEnd == 0) return std::nullopt;
    return std::pair{name + kNameAttribute.size(), nameEnd};
}

// The name attribute's text, decoded; empty when there is none.
CString ElementName(std::string_view file, size_t numberAt) {
    const auto name = NameAttribute(file, numberAt);
    return name ? DecodeImportText(file.substr(name->first, name->second - 1 - name->first)) : CString();
}

}  // namespace

size_t SizeSearchStart(std::string_view file, size_t numberAt) {
    const auto name = NameAttribute(file, numberAt);
    return name ? name->second : numberAt;
}

namespace {

thread_local size_t t_checkSteps = 0;

// Whether each element's content decodes to exactly the size it announces. Several elements may
// take the same content (the first one after them): it is decoded once, and its length kept.
class ContentCheck {
public:
    explicit ContentCheck(std::string_view file)
        : m_file(file), m_size(file, kSize, &t_checkSteps), m_contentStart(file, kContentStart, &t_checkSteps),
          m_contentEnd(file, kContentEnd, &t_checkSteps) {}

    bool Matches(size_t numberAt) {
        const size_t sizeAt = m_size.Find(SizeSearchStart(m_file, numberAt));
        const std::optional<unsigned> size = sizeAt ? QuotedValue(m_file, sizeAt, kMaxSizeDigits) : std::nullopt;
        if (!size || *size > kMaxEntrySize) return false;
        const size_t contentAt = m_contentStart.Find(numberAt);
        const size_t endAt = contentAt ? m_contentEnd.Find(contentAt) : 0;
        if (endAt == 0) return false;
        if (contentAt != m_decodedAt) {
            m_decodedAt = contentAt;
            m_decodedLength = DecodedLength(m_file.substr(contentAt, endAt - kContentEnd.size() - contentAt));
        }
        return m_decodedLength && *m_decodedLength == *size;
    }

private:
    // The bytes the text decodes to, or none when it is not base64 or decodes to more than an
    // element may hold (no size matches then).
    std::optional<unsigned> DecodedLength(std::string_view text) {
        t_checkSteps += text.size();
        m_buffer.resize(kMaxEntrySize + 1);
        int decoded = static_cast<int>(m_buffer.size());
        if (!Base64Decode(text.data(), static_cast<int>(text.size()), m_buffer.data(), &decoded)) return std::nullopt;
        return static_cast<unsigned>(decoded);
    }

    std::string_view m_file;
    KeyFinder m_size;
    KeyFinder m_contentStart;
    KeyFinder m_contentEnd;
    size_t m_decodedAt = 0;  // 0: nothing decoded yet (content never starts at 0)
    std::optional<unsigned> m_decodedLength;
    std::vector<BYTE> m_buffer;
};

// The header elements of a logger file, each looked for after the previous one's value.
constexpr std::pair<std::string_view, std::string_view> kLoggerHeader[] = {
    {"<serialNumber>", "</serialNumber>"}, {"<HWVersion>", "</HWVersion>"},   {"<SWVersion>", "</SWVersion>"},
    {"<clientName>", "</clientName>"},     {"<comment>", "</comment>"},       {"<unit>", "</unit>"},
    {"<minQAMPower>", "</minQAMPower>"},   {"<minQAMNmarg>", "</minQAMNmarg>"}, {"<maxQAMAber>", "</maxQAMAber>"},
    {"<minAnLevel>", "</minAnLevel>"},     {"<minAnCN>", "</minAnCN>"},
};
constexpr BYTE kLoggerType = 3;

bool HasLoggerHeader(std::string_view file) {
    size_t from = 0;
    for (const auto& [open, close] : kLoggerHeader) {
        const size_t valueAt = FindInFile(file, open, from);
        const size_t closeEnd = valueAt ? FindInFile(file, close, valueAt) : 0;
        if (closeEnd == 0) return false;
        from = closeEnd - close.size();
    }
    return true;
}

// ---- Decoding texts ---------------------------------------------------------------------------

bool IsCharacter(char32_t cp) { return cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The length of a valid UTF-8 sequence of two or more bytes at the start of text, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const size_t length = (lead >= 0xC2 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3
                          : (lead >= 0xF0 && lead <= 0xF4)   ? 4
                                                             : 0;
    if (length == 0 || text.size() < length) return 0;
    char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || !IsCharacter(cp)) return 0;
    return length;
}

// A character reference at the start of text ("&amp;", "&#233;", "&#xE9;"): its character as
// UTF-8 and the reference's length, or an empty text when it is none.
std::pair<std::string, size_t> CharacterReference(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    for (const auto& [name, c] : kNamed)
        if (text.starts_with(name)) return {std::string(1, c), name.size()};
    if (!text.starts_with("&#")) return {};
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    char32_t cp = 0;
    size_t i = hex ? 3 : 2;
    const size_t first = i;
    for (; i < text.size() && text[i] != ';'; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return {};
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (cp > 0x10FFFF) return {};
    }
    if (i == first || i >= text.size() || !IsCharacter(cp)) return {};
    std::string character;
    AppendUtf8(character, cp);
    return {character, i + 1};
}

}  // namespace

size_t KeyFinder::Find(size_t offset) {
    const bool known = m_searched && offset >= m_from && (m_found == 0 || offset <= m_found - m_key.size());
    if (!known) {
        m_searched = true;
        m_from = offset;
        m_found = FindInFile(m_file, m_key, offset);
        const size_t end = m_found ? m_found : m_file.size();
        if (m_steps) *m_steps += end > offset ? end - offset : 0;
    }
    return m_found;
}

size_t FindInFile(std::string_view file, std::string_view key, size_t offset) {
    if (key.empty() || offset > file.size()) return 0;
    const size_t at = file.find(key, offset);
    return at == std::string_view::npos ? 0 : at + key.size();
}

BOOL ReadImportPieces(std::string_view file, BOOL memoryFile, ImportPieces& pieces, BOOL loggerFile) {
    t_checkSteps = 0;
    if (file.size() < kLeastFileBytes) return FALSE;
    const std::string_view head = file.substr(0, kRootMarkerBytes);
    if (head.find(kMemoryRoot) != std::string_view::npos && head.find(kLoggerRoot) != std::string_view::npos)
        return FALSE;
    const std::optional<std::string_view> instrument = ElementText(file, "<instrument>", "</instrument>");
    if (!instrument) return FALSE;
    pieces = ImportPieces{.instrument = DecodeImportText(*instrument)};

    ContentCheck content(file);
    KeyFinder elements(file, kElementStart, &t_checkSteps);
    KeyFinder numbers(file, kNumber, &t_checkSteps);
    size_t offset = 0;
    size_t loggerNumberAt = 0;  // the first type-3 element's "number=" and its value
    BYTE loggerNumber = 0;
    for (;;) {
        const size_t typeAt = elements.Find(offset);
        const size_t numberAt = typeAt ? numbers.Find(typeAt) : 0;
        if (numberAt == 0) break;
        const std::optional<BYTE> type = ByteValue(file, typeAt);
        const std::optional<BYTE> number = ByteValue(file, numberAt);
        if (!type || !number) return FALSE;
        if (memoryFile && !content.Matches(numberAt)) return FALSE;
        pieces.dataFiles.push_back({*type, *number, ElementName(file, numberAt)});
        if (*type == kLoggerType && loggerNumberAt == 0) {
            loggerNumberAt = numberAt;
            loggerNumber = *number;
        }
        offset = numberAt;
    }
    // A logger file's logger is the first type-3 element, numbered as the file's first element.
    if (loggerFile && (pieces.dataFiles.empty() || !HasLoggerHeader(file) || loggerNumberAt == 0 ||
                       loggerNumber != pieces.dataFiles.front().number ||
                       !ContentCheck(file).Matches(loggerNumberAt)))
        return FALSE;
    if (!memoryFile) return TRUE;

    const std::optional<std::string_view> fileName = ElementText(file, "<fileName>", "</fileName>");
    const std::optional<std::string_view> version = ElementText(file, "<version>", "</version>");
    if (!fileName || !version) return FALSE;
    // The version text is a value of its own: it is read as if it stood between quotes.
    const std::string quoted = "\"" + std::string(*version) + "\"";
    const std::optional<BYTE> versionValue = ByteValue(quoted, 0);
    if (!versionValue) return FALSE;
    pieces.fileName = DecodeImportText(*fileName);
    pieces.version = *versionValue;
    return TRUE;
}

size_t LastImportCheckSteps() { return t_checkSteps; }

CString ImportFileNotOpened(const CString& path, const CFileException& error) {
    CString said;
    if (error.m_cause == CFileException::fileNotFound)
        said.Format("The file \"%s\" does not exist.", path.GetString());
    else
        said.Format("The file \"%s\" cannot be read: %s.", path.GetString(), AfxFileFailureReason(error).c_str());
    return said;
}

BOOL LoadImportFile(const CString& path, std::string& bytes, CString* problem) {
    CString unused;
    CString& said = problem ? *problem : unused;
    said.Empty();
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
        said = ImportFileNotOpened(path, error);
        return FALSE;
    }
    try {
        const ULONGLONG length = file.GetLength();
        if (length > kMaxImportFileBytes) {
            file.Abort();
            said.Format("The file \"%s\" is %llu bytes long; a file to import may be at most %llu bytes (%llu MiB).",
                        path.GetString(), static_cast<unsigned long long>(length), kMaxImportFileBytes,
                        kMaxImportFileBytes >> 20);
            return FALSE;
        }
        // Read to its end, whatever length the system tells (a special file tells none), and
        // held to the bound while it is read.
        bytes.clear();
        bytes.reserve(static_cast<size_t>(length));
        std::vector<char> chunk(1u << 16);
        while (const UINT got = file.Read(chunk.data(), static_cast<UINT>(chunk.size()))) {
            if (bytes.size() + got > kMaxImportFileBytes) {
                file.Abort();
                said.Format("The file \"%s\" is larger than %llu bytes (%llu MiB), the most a file to import may be.",
                            path.GetString(), kMaxImportFileBytes, kMaxImportFileBytes >> 20);
                return FALSE;
            }
            bytes.append(chunk.data(), got);
        }
        file.Abort();
        return TRUE;
    } catch (const CFileException& e) {
        file.Abort();
        said.Format("The file \"%s\" cannot be read: %s.", path.GetString(), AfxFileFailureReason(e).c_str());
        return FALSE;
    }
}

CString DecodeImportText(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    // Valid UTF-8 and references are gathered as UTF-8; any other byte is kept as one character.
    CString out;
    const auto flush = [&] {
        out += CString::FromUtf8(decoded);
        decoded.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto [character, referenceLength] = text[i] == '&' ? CharacterReference(text.substr(i))
                                                                  : std::pair<std::string, size_t>{};
        if (referenceLength > 0) {
            decoded += character;
            i += referenceLength;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t sequence = c >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 1;
        if (sequence > 0) {
            decoded.append(text.substr(i, sequence));
            i += sequence;
            continue;
        }
        flush();
        out += static_cast<char>(c);
        ++i;
    }
    flush();
    return out;
}

int ImportModelCode(const CString& name) {
    for (const ImportModelName& row : kImportModelNames)
        if (CString::FromId(row.nameId) == name) return row.code;
    return 0;
}
