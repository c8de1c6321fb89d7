/*
 * Implements an editable string of Windows-1252 bytes, its conversion to and from UTF-8, and
 * printf-style formatting. Incoming UTF-8 goes through one decoder, which either replaces what the
 * code page lacks with '?' or, for paths, stores it behind an escape byte; ToUtf8 undoes that. The
 * writer of the escapes (Decode, AppendKeptByte) and their reader (PathEscapeLength, used by
 * ToUtf8 and the case folding) must agree on the byte layout, so they change together. The editing
 * methods work on the one byte buffer, and their positions and lengths count bytes, so a kept path
 * character counts as several. GetBuffer and ReleaseBuffer form a pair around direct writes.
 */
#include "platform/base/cstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/string_table.h"

namespace {

// Unicode code points of the bytes 0x80-0x9F in Windows-1252. The five bytes that the code
// page leaves undefined map to the C1 control of the same number, as the system's converter does.
const char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t ToUnicode(unsigned char c) {
    // Only this range needs the table: elsewhere the byte equals its code point, so 0xE9 is
    // U+00E9, while 0x80 becomes U+20AC.
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return c;
}

// '?' for a character that Windows-1252 cannot hold.
char FromUnicode(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // The table is searched backwards, and the index gives the byte: U+2122 stands at index 25, so
    // it becomes 0x80 + 25 = 0x99.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// The byte that starts a character kept in a path's form, and the characters kept that way:
// those the code page lacks, and U+0081 itself, so that a path's 0x81 is never ambiguous.
constexpr unsigned char kPathEscape = 0x81;

// FromUnicode answers '?' both for a real question mark and for a missing character, so the real
// one has to be ruled out by its code point.
bool NeedsPathEscape(char32_t cp) { return cp == kPathEscape || (FromUnicode(cp) == '?' && cp != '?'); }

// The length of the well-formed UTF-8 sequence at text[at] (its character in cp), else 0.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t& cp) {
    const size_t n = text.size();
    if (at >= n) return 0;
    // Read as unsigned, since a plain char may be negative from 0x80 up and the range tests below
    // would then fail.
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so they count
    // as no lead byte, like a stray continuation byte.
    const int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    // The last byte of the sequence is at + extra and must lie inside the text: with n = 3, at = 1
    // and extra = 2 the index 3 is already outside, so a cut-off sequence gives 0.
    if (extra == 0 || at + static_cast<size_t>(extra) >= n) return 0;
    // Keeps the payload bits of the lead byte; each further byte adds six. D0 94 gives 0x10, then
    // 0x10 << 6 | 0x14 = U+0414. As cp is written before the checks are done, it has meaning only
    // when the returned length is not 0.
    cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[at + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return static_cast<size_t>(extra) + 1;
}

// A byte of a name that is not UTF-8 (written on another system) is kept too, so that a path read
// from the system reaches the system unchanged (Qt shows such a byte as U+FFFD): the escape byte
// and the UTF-8 form of the lone surrogate U+DC80-U+DCFF that carries it, as Python's
// "surrogateescape" does. No character has that form, so it stands for nothing but the byte.
constexpr char32_t kByteCarrier = 0xDC00;

// Writes four bytes for one. 0xFF becomes U+DCFF and is stored as 81 ED B3 BF. The caller passes
// bytes from 0x80 up, which keeps the second UTF-8 byte at B2 or B3, the two values that KeptByte
// accepts.
void AppendKeptByte(std::string& out, unsigned char byte) {
    const char32_t cp = kByteCarrier + byte;
    out += static_cast<char>(kPathEscape);
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The byte kept at text[at + 1] (after an escape byte), else -1.
int KeptByte(const std::string& text, size_t at) {
    if (at + 3 >= text.size()) return -1;
    const unsigned char b1 = static_cast<unsigned char>(text[at + 1]);
    const unsigned char b2 = static_cast<unsigned char>(text[at + 2]);
    const unsigned char b3 = static_cast<unsigned char>(text[at + 3]);
    // B2 covers the carriers U+DC80-U+DCBF and B3 covers U+DCC0-U+DCFF; any other pattern is not a
    // kept byte.
    if (b1 != 0xED || (b2 != 0xB2 && b2 != 0xB3) || (b3 & 0xC0) != 0x80) return -1;
    // Rebuilds the carrier and takes its base off: ED B3 BF gives 0xD000 | 0xCC0 | 0x3F = 0xDCFF,
    // hence the byte 0xFF.
    const char32_t cp = 0xD000 | static_cast<char32_t>(b2 & 0x3F) << 6 | (b3 & 0x3F);
    return static_cast<int>(cp - kByteCarrier);
}

// The length of the kept character or byte (escape byte included) that starts at text[at], else 0.
size_t PathEscapeLength(const std::string& text, size_t at) {
    // The position must lie inside the text, as it is read without a check.
    if (static_cast<unsigned char>(text[at]) != kPathEscape) return 0;
    // Kept bytes need a test of their own, because Utf8Sequence rejects surrogates and would
    // report length 0 for them.
    if (KeptByte(text, at) >= 0) return 4;
    char32_t cp = 0;
    const size_t length = Utf8Sequence(text, at + 1, cp);
    // An 0x81 counts as an escape only before a character that Decode would have escaped. 81 D0 94
    // gives 3, but 81 C3 A9 gives 0, since the code page has U+00E9; those bytes are then read as
    // ordinary text.
    return length > 1 && NeedsPathEscape(cp) ? length + 1 : 0;
}


// Letters of Windows-1252 with their other case: ASCII, Latin-1 and the four in 0x8A-0x9F.
unsigned char ToUpper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xF7 is the division sign, not a letter. 0xFF is left to the switch, because its capital is
    // 0x9F and not 32 below.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
        case 0x9A: return 0x8A;  // š
        case 0x9C: return 0x8C;  // œ
        case 0x9E: return 0x8E;  // ž
        case 0xFF: return 0x9F;  // ÿ
        default: return c;
    }
}

unsigned char ToLower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign. 0xDF has no single-byte capital, so it lies outside the
    // ranges of both functions.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

// A fixed set, independent of the locale; the no-break space 0xA0 is not in it, so trimming leaves
// it in place.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// strchr also finds the terminator of the set, so a NUL must be refused first or it would belong
// to every set. A null set contains nothing.
bool InSet(char c, const char* set) { return set && c != '\0' && std::strchr(set, c) != nullptr; }

// The original platform prints at least three exponent digits: "1e-06" becomes "1e-006".
void WidenExponent(std::string& s) {
    size_t e = s.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= s.size()) return;
    size_t digits = e + 1;
    if (s[digits] == '+' || s[digits] == '-') ++digits;
    size_t end = digits;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    size_t n = end - digits;
    // Zeros go between the sign and the digits: "1e-06" has n = 2 and gets one zero. Exponents of
    // three or more digits stay as they are.
    if (n > 0 && n < 3) s.insert(digits, 3 - n, '0');
}

// Pads a converted field to its width as printf does.
void Pad(std::string& s, int width, bool left, bool zero) {
    if (width <= 0 || static_cast<int>(s.size()) >= width) return;
    size_t fill = static_cast<size_t>(width) - s.size();
    // Left alignment wins over the zero flag, as in printf.
    if (left) {
        s.append(fill, ' ');
    } else if (zero && s.find_first_of("0123456789") != std::string::npos &&
               s.find_first_of("nN") == std::string::npos) {  // not for inf and nan
        // Zeros go after a sign or a leading blank: "-1.5" at width 8 becomes "-00001.5".
        size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
        s.insert(at, fill, '0');
    } else {
        s.insert(0, fill, ' ');
    }
}

// Parses each conversion itself, then has snprintf print it with a rebuilt specification.
// Arguments are taken from args strictly in format order: star width, star precision, then the
// value. Each must be read with the type the caller passed, or it and all later ones come out
// wrong.
std::string FormatV(const char* format, va_list args) {
    std::string out;
    if (!format) return out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string flags;
        while (*p && std::strchr("-+ #0", *p)) flags += *p++;
        int width = 0;
        bool haveWidth = false;
        if (*p == '*') {
            width = va_arg(args, int);
            haveWidth = true;
            // A negative width from an argument means left alignment with the positive width, as
            // in printf.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                width = width * 10 + (*p++ - '0');
                haveWidth = true;
            }
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            // A dot without digits means precision 0. A negative precision from an argument stays
            // negative and is later treated as if none had been given.
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        // Length modifiers, with the original platform's I64 and I32.
        std::string length;
        // I64 is read as long long; I32 leaves the length empty, so the value is read as a plain
        // int.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = "ll";
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else {
            while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
        }
        char conv = *p;
        if (!conv) {
            out.append(start);  // an unfinished conversion prints as it stands
            break;
        }
        ++p;
        std::string spec = "%" + flags;
        bool left = flags.find('-') != std::string::npos;
        bool zero = flags.find('0') != std::string::npos;
        char buf[512];
        std::string field;
        // Prints one value; snprintf returns the full length needed, so a field of 600 characters
        // is printed again into 601 bytes. The result takes its length from n and not from the
        // first NUL, so "%c" with 0 keeps its byte.
        auto run = [&](auto value, const std::string& s) {
            int n = std::snprintf(buf, sizeof buf, s.c_str(), value);
            if (n < 0) return std::string();
            if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
            std::vector<char> big(static_cast<size_t>(n) + 1);
            std::snprintf(big.data(), big.size(), s.c_str(), value);
            return std::string(big.data(), static_cast<size_t>(n));
        };
        std::string withWidth = spec + (haveWidth ? std::to_string(width) : "") +
                                (precision >= 0 ? "." + std::to_string(precision) : "");
        switch (conv) {
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c': {
                std::string s = withWidth + length + conv;
                if (conv == 'c') {
                    // The length modifier is dropped here, so the character is printed as one
                    // byte.
                    field = run(va_arg(args, int), withWidth + "c");
                } else if (length == "ll" || length == "q" || length == "L") {
                    field = run(va_arg(args, long long), withWidth + "ll" + conv);
                } else if (length == "l" || length == "j" || length == "z" || length == "t") {
                    // j, z and t are read as long, which relies on long being as wide as those
                    // types, as on 64-bit Linux.
                    field = run(va_arg(args, long), withWidth + "l" + conv);
                } else {
                    // Handles h and hh too: such arguments arrive promoted to int, and the
                    // modifier kept in s narrows the value when it is printed.
                    field = run(va_arg(args, int), s);
                }
                break;
            }
            case 'e': case 'E': case 'g': case 'G': case 'f': case 'F': case 'a': case 'A': {
                // The width is held back until the exponent has been widened. If snprintf padded
                // 1e-6 to "   1e-06" for "%8.0e", the added zero would make nine characters; this
                // way "1e-006" is padded to eight.
                std::string noWidth = spec + (precision >= 0 ? "." + std::to_string(precision) : "");
                if (length == "L") {
                    field = run(va_arg(args, long double), noWidth + "L" + conv);
                } else {
                    field = run(va_arg(args, double), noWidth + conv);
                }
                // In hexadecimal output 'e' can be a digit and the exponent follows 'p', so that
                // text must not be searched for an exponent.
                if (conv != 'a' && conv != 'A') WidenExponent(field);
                Pad(field, width, left, zero);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                // A null pointer prints as "(null)", still subject to width and precision: "%.3s"
                // gives "(nu".
                field = run(s ? s : "(null)", withWidth + "s");
                break;
            }
            case 'p':
                field = run(va_arg(args, void*), withWidth + "p");
                break;
            // The pointer is still taken from the list, so that the conversions after it read
            // their own arguments; nothing is printed.
            case 'n':
                (void)va_arg(args, int*);  // never written through: a format must not store
                break;
            default:
                // An unknown conversion is copied from its '%' through its letter, and no value
                // argument is taken for it.
                field.assign(start, p);
                break;
        }
        out += field;
    }
    return out;
}

}  // namespace

// The range of cp selects one to four bytes: U+20AC becomes E2 82 AC. The value is not checked, so
// the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

CString::CString(const char* text) : m_s(text ? text : "") {}

// Copies exactly length bytes, NULs included, so the buffer must hold that many. A null pointer or
// a length of 0 or less gives an empty string.
CString::CString(const char* text, int length) {
    if (text && length > 0) m_s.assign(text, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

CString CString::FromId(UINT id) {
    CString s;
    LookupResourceString(id, s);
    return s;
}

BOOL CString::LoadString(UINT id) {
    // The lookup fills a temporary, so a failed one cannot disturb the current text.
    CString s;
    if (!LookupResourceString(id, s)) return FALSE;
    *this = s;
    return TRUE;
}

CString CString::FromUtf8(std::string_view utf8) { return Decode(utf8, false); }

CString CString::PathFromUtf8(std::string_view utf8) { return Decode(utf8, true); }

// Serves both FromUtf8 and PathFromUtf8; keepAll selects the path form. In text mode the result is
// never longer than the input, while in path mode a malformed byte grows to four, so the reserve
// is only a first estimate.
CString CString::Decode(std::string_view utf8, bool keepAll) {
    CString out;
    out.m_s.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.m_s += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = Utf8Sequence(utf8, i, cp);
        if (length == 0 && keepAll) {
            // Only the one byte is kept and decoding resumes at the next, so every malformed byte
            // can be restored separately. ASCII was handled above, so c is at least 0x80, as the
            // carrier range requires.
            AppendKeptByte(out.m_s, c);
            ++i;
        } else if (length == 0) {
            // One '?' stands for the bad byte and the continuation bytes after it: E2 82 followed
            // by 'a' gives "?a".
            out.m_s += '?';
            ++i;
            while (i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
        } else if (keepAll && NeedsPathEscape(cp)) {
            // The character's own UTF-8 follows the escape byte: U+0414 is stored as 81 D0 94, and
            // U+0081 as 81 C2 81.
            out.m_s += static_cast<char>(kPathEscape);
            out.m_s.append(utf8.substr(i, length));
            i += length;
        } else {
            out.m_s += FromUnicode(cp);
            i += length;
        }
    }
    return out;
}

std::string CString::ToUtf8() const {
    std::string out;
    out.reserve(m_s.size());
    for (size_t i = 0; i < m_s.size(); ++i) {
        if (const size_t kept = PathEscapeLength(m_s, i)) {
            // A kept byte goes out raw, not as its surrogate form, which would be invalid UTF-8; a
            // kept character goes out without its escape byte.
            if (const int byte = KeptByte(m_s, i); byte >= 0) out += static_cast<char>(byte);
            else out.append(m_s, i + 1, kept - 1);
            // The loop's own increment supplies the last step.
            i += kept - 1;
            continue;
        }
        AppendUtf8(out, ToUnicode(static_cast<unsigned char>(m_s[i])));
    }
    return out;
}

// The round trip removes the escapes, and decoding in text mode then finds no code page byte for
// those characters. Kept bytes come out malformed again, so E2 and 82 kept side by side end as a
// single '?'.
CString CString::ToCodePageText() const { return FromUtf8(ToUtf8()); }

char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) throw CInvalidArgException("CString::GetAt");
    return m_s[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength()) throw CInvalidArgException("CString::SetAt");
    m_s[static_cast<size_t>(index)] = ch;
}

CString& CString::operator=(const char* text) {
    if (text) m_s.assign(text); else m_s.clear();
    return *this;
}

CString& CString::operator=(char ch) {
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) m_s += text;
    return *this;
}

// Compares unsigned bytes up to the first NUL, with null taken as empty, and reduces the result to
// -1, 0 or 1.
int CString::Compare(const char* text) const {
    int r = std::strcmp(m_s.c_str(), text ? text : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++a, ++b) {
        // Folding to lower case also fixes the order: '_' (0x5F) sorts before every letter, though
        // it lies above the capitals.
        unsigned char ca = ToLower1252(*a), cb = ToLower1252(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

CString CString::Mid(int first) const { return Mid(first, GetLength() - (first < 0 ? 0 : first)); }

CString CString::Mid(int first, int count) const {
    int len = GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // substr throws when its start is past the end, so this case returns early; first == len is
    // allowed and gives an empty string.
    if (first > len) return CString();
    // Compared by subtraction because first + count could overflow when a caller passes a huge
    // count to mean "the rest".
    if (count > len - first) count = len - first;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* chars) const {
    size_t n = 0;
    while (n < m_s.size() && InSet(m_s[n], chars)) ++n;
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* chars) const {
    // A null set holds no character, so the whole string is returned, whereas SpanIncluding
    // returns an empty one.
    size_t n = 0;
    while (n < m_s.size() && !InSet(m_s[n], chars)) ++n;
    return CString(m_s.substr(0, n));
}

// Returns the next token and moves start past the delimiter that ended it. Runs of delimiters are
// skipped: "a,,b" with "," gives "a" and start 2, then "b" and start 5, then an empty string and
// start -1. A caller's loop should therefore end when start is -1.
CString CString::Tokenize(const char* delimiters, int& start) const {
    int len = GetLength();
    if (start < 0 || start >= len) {
        start = -1;
        return CString();
    }
    if (!delimiters || !*delimiters) {
        CString rest = Mid(start);
        // Past the end on purpose: the rest is returned once, and the next call reports -1.
        start = len + 1;
        return rest;
    }
    int from = start;
    while (from < len && InSet(m_s[static_cast<size_t>(from)], delimiters)) ++from;
    if (from >= len) {
        start = -1;
        return CString();
    }
    int until = from;
    while (until < len && !InSet(m_s[static_cast<size_t>(until)], delimiters)) ++until;
    start = until + 1;
    return Mid(from, until - from);
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t at = m_s.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
    // Unlike the search for a character, start may equal the length here, so an empty sub is found
    // at the very end.
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t at = m_s.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    size_t at = m_s.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* chars) const {
    if (!chars || !*chars) return -1;
    size_t at = m_s.find_first_of(chars);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText) return 0;
    // Both texts are copied before the search, and m_s changes only at the end, so the arguments
    // may point into this string.
    const std::string from(oldText), to(newText ? newText : "");
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t at = m_s.find(from, pos);
        if (at == std::string::npos) break;
        out.append(m_s, pos, at - pos);
        out += to;
        // The search resumes after the match in the old text, so inserted text is not searched
        // again: replacing "aa" with "a" in "aaaa" gives "aa" and a count of 2.
        pos = at + from.size();
        ++count;
    }
    if (count) {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
    // A position out of range is pulled to the nearest end, so the text goes in front or behind
    // instead of failing. The return value is the new length.
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text) {
    index = std::clamp(index, 0, GetLength());
    if (text) m_s.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    int len = GetLength();
    // An index past the end makes count negative, so nothing is erased: for "abc" and index 5 the
    // count becomes -2.
    if (count > len - index) count = len - index;
    if (count > 0) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_s.size() && IsSpace(m_s[n])) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(char ch) {
    size_t n = 0;
    while (n < m_s.size() && m_s[n] == ch) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(const char* chars) {
    size_t n = 0;
    while (n < m_s.size() && InSet(m_s[n], chars)) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(char ch) {
    while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* chars) {
    while (!m_s.empty() && InSet(m_s.back(), chars)) m_s.pop_back();
    return *this;
}

namespace {

// Folds each byte of the text but the bytes of a path's kept characters.
void FoldCase(std::string& text, unsigned char (*fold)(unsigned char)) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (const size_t kept = PathEscapeLength(text, i)) {
            // Kept bytes must not be folded: the lead byte D0 looks like a capital letter, and
            // lowering it to F0 would destroy the sequence.
            i += kept - 1;
            continue;
        }
        text[i] = static_cast<char>(fold(static_cast<unsigned char>(text[i])));
    }
}

}  // namespace

CString& CString::MakeUpper() {
    FoldCase(m_s, ToUpper1252);
    return *this;
}

CString& CString::MakeLower() {
    FoldCase(m_s, ToLower1252);
    return *this;
}

CString& CString::MakeReverse() {
    // Works byte by byte, which is character by character in plain Windows-1252 text.
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is complete before it replaces m_s, so an argument may point into this very
    // string.
    m_s = FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_s += FormatV(format, args);
    va_end(args);
}

void CString::FormatMessage(const char* format, const char* arg1, const char* arg2, const char* arg3) {
    const char* args[3] = {arg1, arg2, arg3};
    std::string out;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            // A null argument inserts nothing. Inserted text is not scanned for markers, and a '%'
            // before anything but '%' or 1 to 3 is copied.
            const char* a = args[p[1] - '1'];
            if (a) out += a;
            ++p;
        } else {
            out += *p;
        }
    }
    m_s.swap(out);
}

// Makes room for at least minLength characters, filling the new ones with NULs. The pointer holds
// until the string is next changed, and ReleaseBuffer must follow the writing to set the real
// length.
char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // Drops the NULs that GetBuffer added: after GetBuffer(260) and writing "abc" with its
        // terminator, the length becomes 3. A newLength at or above the present size changes
        // nothing, so this call never lengthens the string.
        m_s.resize(std::strlen(m_s.c_str()));
    } else if (static_cast<size_t>(newLength) < m_s.size()) {
        m_s.resize(static_cast<size_t>(newLength));
    }
}

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }
// Compares the whole buffers, including anything after a NUL; the overloads taking a C string go
// through Compare and stop at the first NUL.
bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }

namespace {

// The platform's helper: "%1".."%9" take the arguments in order; a digit without an argument
// prints '?'; every other character, "%%" included, is copied as it stands.
void FormatStrings(CString& out, UINT id, const char* const* args, int count) {
    CString text = CString::FromId(id);
    std::string result;
    const std::string& s = text.str();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '9') {
            int n = s[i + 1] - '1';
            // A null argument that was passed adds nothing; '?' marks only a number beyond count.
            // One digit is read, so "%10" is the first argument followed by '0'.
            if (n < count && args[n]) result += args[n];
            else if (n >= count) result += '?';
            ++i;
        } else {
            result += s[i];
        }
    }
    // Assigned last, so an argument may point into the old text of out.
    out = CString(std::move(result));
}

}  // namespace

void AfxFormatString1(CString& out, UINT id, const char* arg1) {
    const char* args[1] = {arg1};
    FormatStrings(out, id, args, 1);
}

void AfxFormatString2(CString& out, UINT id, const char* arg1, const char* arg2) {
    const char* args[2] = {arg1, arg2};
    FormatStrings(out, id, args, 2);
}
