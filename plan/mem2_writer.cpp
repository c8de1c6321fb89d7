/*
 * Writes the XML memory file and supplies its base64 encoding and text escaping. After Open the
 * calls have to come in the order WriteHeader, then WriteDatFileStart and WriteDatFileContent for
 * each data file, WriteFooter, Close: some of them leave an element open for a later call to
 * close, and nothing here checks the order. The header takes its values from the application state
 * and from a model name source kept here for the whole program.
 */
#include "plan/mem2_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "plan/app_state.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 19 groups of 3 bytes: a full line takes 57 input bytes.
constexpr int kGroupsPerLine = 19;  // 76 characters
constexpr int kLineLength = 76;

constexpr int kNameOffset = 4;
constexpr int kNameLength = 8;

Mem2ModelNameSource g_modelNameSource = nullptr;

// Packs up to three bytes into 24 bits and writes one character for every 6 bits. Only count bytes
// are read and missing ones count as 0: the single byte 0x4D gives "TQAA", of which the caller
// keeps "TQ".
void EncodeGroup(const BYTE* in, int count, char* out) {
    const DWORD bits = (DWORD{in[0]} << 16) | (count > 1 ? DWORD{in[1]} << 8 : 0) | (count > 2 ? DWORD{in[2]} : 0);
    out[0] = kAlphabet[(bits >> 18) & 0x3F];
    out[1] = kAlphabet[(bits >> 12) & 0x3F];
    out[2] = kAlphabet[(bits >> 6) & 0x3F];
    out[3] = kAlphabet[bits & 0x3F];
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so the second pass needs one of its own.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

// The value goes in as it stands: text that may hold special characters must pass through XmlText
// first.
std::string Element(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">" + value + "</" + tag + ">";
}

}  // namespace

// Counts in long long because length * 4 can exceed an int; a result too large is cut to
// 0x7FFFFFFF, which Base64Encode refuses. For 58 bytes without flags: 77 + 1 = 78, rounded up to
// 80, plus 2 * 2 for the breaks gives 84, while 82 characters are written.
int Base64EncodedSize(int length, DWORD flags) {
    if (length < 0) return 0;
    long long size = static_cast<long long>(length) * 4 / 3;
    if (!(flags & BASE64_FLAG_NOPAD)) size += length % 3;
    const long long lineBreaks = size / kLineLength + 1;
    if (size % kLineLength != 0 && size % 4 != 0) size += 4 - size % 4;
    if (!(flags & BASE64_FLAG_NOCRLF)) size += 2 * lineBreaks;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

BOOL Base64Encode(const BYTE* data, int length, char* output, int* outputLength, DWORD flags) {
    if (data == nullptr || output == nullptr || outputLength == nullptr || length < 0) return FALSE;
    const int needed = Base64EncodedSize(length, flags);
    if (*outputLength < needed || needed == 0x7FFFFFFF) return FALSE;

    const bool lineBreaks = !(flags & BASE64_FLAG_NOCRLF);
    const int groups = length / 3;
    const int fullLines = groups / kGroupsPerLine;
    char* out = output;
    // Every line of complete groups ends with CR LF, including a last line with no groups;
    // then the very last CR LF goes again. A length of a multiple of 57 thus keeps one.
    for (int line = 0; line <= fullLines; ++line) {
        const int inLine = line < fullLines ? kGroupsPerLine : groups % kGroupsPerLine;
        for (int g = 0; g < inLine; ++g) {
            EncodeGroup(data, 3, out);
            data += 3;
            out += 4;
        }
        if (lineBreaks) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    // Taking the last CR LF back lets the remaining 1 or 2 bytes follow on the same line. It takes
    // up room until then, so even an empty input needs 2 characters of output.
    if (lineBreaks && out != output) out -= 2;

    const int rest = length % 3;
    if (rest != 0) {
        char group[4];
        EncodeGroup(data, rest, group);
        // 1 byte fills two characters and 2 bytes fill three.
        for (int i = 0; i <= rest; ++i) *out++ = group[i];
        if (!(flags & BASE64_FLAG_NOPAD))
            for (int i = rest + 1; i < 4; ++i) *out++ = '=';
    }
    *outputLength = static_cast<int>(out - output);
    return TRUE;
}

Mem2ModelNameSource SetMem2ModelNameSource(Mem2ModelNameSource source) {
    Mem2ModelNameSource previous = g_modelNameSource;
    g_modelNameSource = source;
    return previous;
}

std::string XmlText(const CString& text) {
    const std::string utf8 = text.ToUtf8();
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t':
            case '\n':
            case '\r': out += c; break;
            // char may be signed: without the cast, UTF-8 bytes from 0x80 up could compare as
            // below 0x20 and turn into '?'.
            default: out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c; break;
        }
    }
    return out;
}

// ---- CMem2Writer ----

bool CMem2Writer::Open(const char* path) {
    // An export that failed half-way left its file open: that file is dropped.
    if (IsOpen()) Abort();
    return CMirrorFile::Open(path, modeCreate | modeWrite | typeBinary) != FALSE;
}

void CMem2Writer::WriteText(const std::string& text) { Write(text.data(), static_cast<UINT>(text.size())); }

void CMem2Writer::WriteHeader() {
    const CAppState* app = GetAppState();
    const CString fileName = app ? app->m_strMemoryFileName : CString();
    const int modelCode = app ? app->m_nModelCode : 0;
    const int version = app ? app->m_byMemoryVersion : 0;
    const CString modelName = g_modelNameSource ? g_modelNameSource(modelCode) : CString();

    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::string date = Format("%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                                    utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);

    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n";
    text += "<memfile\n";
    text += " version=\"1.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    text += "\t" + Element("fileName", XmlText(fileName)) + "\n";
    text += "\t" + Element("instrument", XmlText(modelName)) + "\n";
    text += "\t" + Element("creationDate", date) + "\n";
    text += "\t" + Element("modificationDate", date) + "\n";
    text += "\t" + Element("clientName", "VA.RN.O. Laboratories") + "\n";
    text += "\t" + Element("geographicLocation", "unknown") + "\n";
    text += "\t" + Element("version", Format("%d", version)) + "\n";
    text += "\t" + Element("comment", Format("file generated by KAVLO (version %1.2f)", kProgramVersion / 100.0)) +
            "\n";
    // No line feed here: WriteDatFileStart and WriteFooter each begin with one.
    text += "\t<content>";
    WriteText(text);
}

void CMem2Writer::WriteDatFileStart(const BYTE* data, WORD size) {
    // A short image has no bytes where the fields would be: they stay 0 and empty.
    const unsigned type = (data && size > 0) ? data[0] : 0;
    const unsigned number = (data && size > 1) ? data[1] : 0;
    CString name;
    // Stops at a zero byte, after eight characters or at the end of the image, and tests the size
    // before reading the byte: an image of 7 bytes gives at most bytes 4 to 6.
    for (int i = kNameOffset; data && i < kNameOffset + kNameLength && i < size && data[i] != 0; ++i)
        name += static_cast<char>(data[i]);
    WriteText(Format("\n\t\t<datFile type=\"%u\" number=\"%u\" name=\"", type, number) + XmlText(name) +
              Format("\" size=\"%u\">\n", static_cast<unsigned>(size)));
}

void CMem2Writer::WriteDatFileContent(const BYTE* data, WORD size) {
    // Base64Encode refuses a null pointer, so a missing image is encoded as zero bytes from here.
    static const BYTE kNothing = 0;
    // A WORD size needs at most 89680 characters, far below the int limit. Size 0 still gives a
    // room of 2, so the vector is not empty and its pointer can be passed on.
    int room = Base64EncodedSize(size, BASE64_FLAG_NONE);
    std::vector<char> encoded(static_cast<size_t>(room));
    if (!Base64Encode(data ? data : &kNothing, data ? size : 0, encoded.data(), &room, BASE64_FLAG_NONE)) room = 0;
    std::string text = "\t\t\t<binaryContent>";
    text.append(encoded.data(), static_cast<size_t>(room));
    text += "</binaryContent>";
    text += "\n\t\t</datFile>";
    WriteText(text);
}

void CMem2Writer::WriteFooter() { WriteText("\n\t</content>\n</memfile>\n"); }

void CMem2Writer::Close() {
    if (IsOpen()) Commit();
}

// The callers share this one object and must not delete it.
CMem2Writer* GetMem2Writer() {
    static CMem2Writer writer;
    return &writer;
}
