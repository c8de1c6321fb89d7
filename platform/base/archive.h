// CArchive: the class library's archive encoding, byte for byte. Little-endian scalars,
// CString with 1-, 3- or 7-byte length prefixes (the wide form is read and narrowed, never
// written), object references with class records and one index sequence from 1 shared by
// classes and objects, the 0x7FFF escape for large indices, counts of 16 or 16+32 bits.
// Loading treats the file as hostile: every failure is a CArchiveException.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/object.h"

class CFile;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* file, UINT mode);
    ~CArchive();  // flushes when storing (unless bNoFlushOnDelete)
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_mode & load) != 0; }
    BOOL IsStoring() const { return (m_mode & load) == 0; }
    CFile* GetFile() const { return m_file; }
    void Flush();
    void Close();
    void Abort();

    // Raw bytes. Read answers what it could read (short at the end of the file);
    // the typed operators below throw endOfFile instead.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Reads exactly count bytes or throws endOfFile.
    void ReadExact(void* buffer, UINT count);

    // Bytes left to read (loading); readers check counts against it before allocating.
    ULONGLONG GetRemaining() const;
    // Throws endOfFile when count items of at least minItemSize bytes cannot be in the rest.
    void EnsureAvailable(ULONGLONG count, ULONGLONG minItemSize = 1) const;

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(char v);
    CArchive& operator<<(signed char v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(short v);
    CArchive& operator<<(int v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(LONGLONG v);
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CString& v);
    CArchive& operator<<(const CObject* v) { WriteObject(v); return *this; }

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(signed char& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(short& v);
    CArchive& operator>>(int& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CString& v);
    // Any object (or null); the caller owns it.
    CArchive& operator>>(CObject*& v) { v = ReadObject(nullptr); return *this; }

    // Object references. ReadObject with a class refuses (badClass) an object whose runtime
    // class record does not derive from it; null accepts any class. Every object loaded has one
    // owner, so a file that refers to an object already read (or to one still being read) is
    // refused (badIndex), and objects nested deeper than any stored tree are refused too.
    void WriteObject(const CObject* object);
    // accepts, when given, checks the C++ type of the new object before it reads anything, so
    // that an object of another type never fills itself (and what it would own) from the file.
    CObject* ReadObject(const CRuntimeClass* requiredClass, bool (*accepts)(const CObject*) = nullptr);
    // Reads an object reference and checks its C++ type; a different type is badClass.
    template <class T>
    T* ReadObjectAs() {
        CObject* o = ReadObject(nullptr, [](const CObject* made) { return dynamic_cast<const T*>(made) != nullptr; });
        return o ? dynamic_cast<T*>(o) : nullptr;
    }

    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // The schema number of the class record just read (for objects that accept several).
    UINT GetObjectSchema() const { return m_schema; }

    // The document being stored or loaded, for objects that need it.
    void* m_pDocument = nullptr;

private:
    [[noreturn]] void Throw(int cause) const;
    // Reads the next block into the empty read-ahead; false at the end of the file.
    bool FillBuffer();
    UINT ReadFromFile(BYTE* out, UINT count);

    CFile* m_file;
    UINT m_mode;
    std::vector<BYTE> m_buf;   // write buffer (storing) or read-ahead (loading)
    size_t m_bufPos = 0;       // loading: the next byte to hand out
    size_t m_bufEnd = 0;       // loading: the end of the bytes read ahead
    // Loading: the file's length and where the next read from it starts, asked of the file
    // once and then counted, so that checking a length against the rest costs no system call.
    mutable bool m_fileKnown = false;
    mutable ULONGLONG m_fileLength = 0;
    mutable ULONGLONG m_filePos = 0;
    UINT m_schema = 0xFFFF;
    // storing: object/class → index
    std::unordered_map<const void*, DWORD> m_storeMap;
    // loading: the classes read so far with their indices (in rising order). An object is never
    // referred to again, so it only takes its index: a reference to one is always refused.
    std::vector<std::pair<DWORD, const CRuntimeClass*>> m_loadClasses;
    DWORD m_nextIndex = 1;
    int m_depth = 0;  // objects being loaded inside one another
};
