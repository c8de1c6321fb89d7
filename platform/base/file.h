// Files: CFile over a POSIX descriptor, CMemFile over a growable buffer, CStdioFile for text
// (text mode writes CR LF for "\n"; reading accepts LF and CR LF), CMirrorFile for safe saves.
#pragma once

#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/object.h"

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    CFile(const char* path, UINT openFlags);  // throws CFileException
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE and the cause in *error (when given) on failure.
    virtual BOOL Open(const char* path, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);        // bytes read; 0 at the end
    virtual void Write(const void* buffer, UINT count); // throws CFileException
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    virtual void Abort();  // close without throwing
    BOOL IsOpen() const;

    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;  // the last path component

    // Paths are CStrings in their path form (cstring.h); they reach the file system as UTF-8.
    // Rename never replaces an existing file (throws CFileException accessDenied instead).
    static void Rename(const char* oldName, const char* newName);  // throws CFileException
    static void Remove(const char* fileName);                      // throws CFileException

protected:
    int m_fd = -1;
    CString m_strFileName;
};

// The name the file system knows for a path held as a CString (its path form): UTF-8. For the
// few readers that open a file through another library; CFile and its kin do it themselves.
std::string AfxOsPath(const char* path);
// A path as the file system (or a library) gives it, in UTF-8, in its path form.
inline CString AfxPathFromOs(std::string_view utf8) { return CString::PathFromUtf8(utf8); }

// A file in memory; also the carrier for copying records through their archive form.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    CMemFile() = default;
    CMemFile(const BYTE* data, size_t size);  // a copy to read from
    ~CMemFile() override = default;

    BOOL Open(const char*, UINT, CFileException* error = nullptr) override;  // not supported: FALSE
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_data.size(); }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_pos; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

    const std::vector<BYTE>& GetData() const { return m_data; }
    std::vector<BYTE> Detach();  // takes the contents and empties the file

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    CStdioFile(const char* path, UINT openFlags);  // throws CFileException

    // One line without its line end; FALSE at the end of the file.
    BOOL ReadString(CString& line);
    // Writes the text; in text mode "\n" is written as CR LF.
    void WriteString(const char* text);
    // The next white-space separated decimal number (as "%d" reads it); FALSE when there is
    // none or the text there is not a number (the position is then after the bad token).
    BOOL ReadDecimal(int& value);

    BOOL Open(const char* path, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;    // text mode: CR LF comes back as "\n"
    void Write(const void* buffer, UINT count) override;  // text mode: "\n" goes out as CR LF
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    void Close() override;

private:
    int ReadChar();    // next byte or -1
    void UnreadChar();
    void DropReadAhead();
    BOOL m_text = FALSE;
    std::vector<BYTE> m_buf;  // read-ahead
    size_t m_bufPos = 0;
    ULONGLONG m_bufFilePos = 0;
};

// A save that never loses the old file: writes go to a temporary file in the target's folder,
// Commit renames it over the target; closing or destroying without Commit discards it. A
// target that is a symbolic link is written through (the file it names is replaced, the link
// stays); a read-only target is refused (accessDenied) and left as it was.
class CMirrorFile : public CFile {
public:
    CMirrorFile() = default;
    ~CMirrorFile() override;
    BOOL Open(const char* path, UINT openFlags, CFileException* error = nullptr) override;
    void Commit();  // throws CFileException; the target then holds the new contents
    void Close() override;
    void Abort() override;

    // The permissions a file made new gets (the umask applies); an existing one keeps its own.
    // Before Open.
    void SetNewFileMode(unsigned mode) { m_newFileMode = mode; }
    // The system's name of the file being written, for a library that writes a file by its name:
    // it writes this file in place (never replacing it), and Commit then puts it over the target.
    std::string GetOsWorkPath() const { return AfxOsPath(m_temp); }

private:
    CString m_target;
    CString m_temp;
    std::string m_resolved;  // the file that Commit replaces: the target, links followed
    unsigned m_newFileMode = 0666;
};
