// CString: single-byte Windows-1252 text, the text of stored files, instrument frames and
// the string table. Conversion to Unicode happens only at the Qt boundary (ToUtf8/FromUtf8).
//
// A file-system path may name characters that Windows-1252 lacks ("~/Документы"): its path form
// (PathFromUtf8) keeps each such character as the byte 0x81, which the code page leaves
// undefined, followed by the character's UTF-8 bytes. '/', '.' and every other ASCII byte stay
// where they are, so splitting and joining paths work as before; ToUtf8 gives the character
// back, so the file system, Qt and message boxes see the name as the system spells it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

class CString {
public:
    CString() = default;
    CString(const char* text);  // null gives an empty string
    CString(const char* text, int length);
    CString(char ch, int repeat = 1);
    CString(const std::string& text) : m_s(text) {}
    CString(std::string&& text) : m_s(std::move(text)) {}
    CString(std::string_view text) : m_s(text) {}

    // Text of the string table (string_table.h); empty when the id is unknown.
    static CString FromId(UINT id);
    BOOL LoadString(UINT id);  // FALSE (and the string unchanged) when the id is unknown

    // Unicode boundary: UTF-8 in, Windows-1252 bytes held; characters outside 1252 become '?'.
    static CString FromUtf8(std::string_view utf8);
    // The path form of a UTF-8 file-system path: nothing is lost (see above).
    static CString PathFromUtf8(std::string_view utf8);
    // UTF-8 out; a path form's kept characters come back as themselves.
    std::string ToUtf8() const;
    // The text as a Windows-1252 file or frame holds it: a path's kept characters become '?'.
    CString ToCodePageText() const;

    int GetLength() const { return static_cast<int>(m_s.size()); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int index) const;            // out of range: CInvalidArgException
    void SetAt(int index, char ch);         // out of range: CInvalidArgException
    char operator[](int index) const { return GetAt(index); }

    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    CString& operator=(const char* text);
    CString& operator=(char ch);
    CString& operator+=(const CString& text) { m_s += text.m_s; return *this; }
    CString& operator+=(const char* text);
    CString& operator+=(char ch) { m_s += ch; return *this; }

    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;  // ASCII and Windows-1252 letters folded

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* chars) const;
    CString SpanExcluding(const char* chars) const;
    CString Tokenize(const char* delimiters, int& start) const;

    int Find(char ch, int start = 0) const;       // -1 when absent
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* chars) const;

    int Replace(char oldCh, char newCh);          // count of replacements
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    CString& TrimLeft();
    CString& TrimLeft(char ch);
    CString& TrimLeft(const char* chars);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(const char* chars);
    CString& Trim() { TrimRight(); return TrimLeft(); }
    CString& MakeUpper();  // a path's kept characters stay as they are
    CString& MakeLower();
    CString& MakeReverse();

    // printf formats with the original platform's output where it differs from glibc:
    // exponents have at least three digits ("1e-006").
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Inserts the arguments for "%1", "%2", ... ("%%" stays "%").
    void FormatMessage(const char* format, const char* arg1, const char* arg2 = nullptr,
                       const char* arg3 = nullptr);

    // Raw buffer access for code that fills a string in place.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);  // -1: up to the first NUL

private:
    static CString Decode(std::string_view utf8, bool keepAll);
    std::string m_s;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);

// The platform's format-string helpers: the string-table text with "%1" (and "%2") replaced.
void AfxFormatString1(CString& out, UINT id, const char* arg1);
void AfxFormatString2(CString& out, UINT id, const char* arg1, const char* arg2);

// A literal written in UTF-8 source as Windows-1252 bytes ("Señales", "°C", "µ").
inline CString W1252(const char* utf8) { return CString::FromUtf8(utf8); }

// One Unicode character appended to UTF-8 text.
void AppendUtf8(std::string& out, char32_t cp);
