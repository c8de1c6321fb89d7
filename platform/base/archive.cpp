/*
 * Reads and writes a little-endian binary format over a CFile. Storing collects bytes in m_buf
 * until Flush hands them to the file; loading fills the same buffer in blocks and Read copies out
 * of it. Scalars, texts and counts are built on Write and ReadExact, and objects on top of those.
 * Classes and objects share one run of index numbers, which WriteObject and ReadObject must
 * advance in the same order, or later class references point at the wrong entry. Failures leave as
 * CArchiveException.
 */
#include "platform/base/archive.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/archive_texts.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"

namespace {

constexpr WORD kNullTag = 0;             // a null reference
constexpr WORD kNewClassTag = 0xFFFF;    // a class record follows
constexpr WORD kClassTag = 0x8000;       // with a class index: an object of a class already seen
constexpr WORD kBigObjectTag = 0x7FFF;   // a 32-bit index follows
// The class bit of a 32-bit index; ReadObject moves the bit of kClassTag up 16 places to get here.
constexpr DWORD kBigClassTag = 0x80000000;
// Also the size from which a read bypasses the buffer and at which a write flushes it.
constexpr size_t kBufferSize = 65536;
// Stored trees are a few levels deep; a file nesting objects deeper than this is refused
// before the loader's recursion can exhaust the stack.
constexpr int kMaxDepth = 200;

// Low byte first whatever the machine's own order: 0x1234 in two bytes becomes 34 12.
void PutLE(BYTE* p, ULONGLONG v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

ULONGLONG GetLE(const BYTE* p, int bytes) {
    ULONGLONG v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<ULONGLONG>(p[i]) << (8 * i);
    return v;
}

// UTF-16 code unit to Windows-1252: the byte, or '?' when the code page has no such character.
char Narrow(char16_t unit) {
    if (unit < 0x80) return static_cast<char>(unit);
    std::string utf8;
    // The unit is spelled out as UTF-8 so that CString::FromUtf8 can do the code page lookup: 0xE9
    // becomes C3 A9, 0x20AC becomes E2 82 AC.
    if (unit < 0x800) {
        utf8 += static_cast<char>(0xC0 | (unit >> 6));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        return '?';  // half of a pair: the character lies outside the code page anyway
    } else {
        utf8 += static_cast<char>(0xE0 | (unit >> 12));
        utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
    CString s = CString::FromUtf8(utf8);
    return s.GetLength() == 1 ? s.GetAt(0) : '?';
}

// The texts of text lists each loading archive has taken, kept beside the archives (an archive
// leaves the table when it is destroyed).
std::mutex g_listTextsMutex;
// Keyed by address, so an entry left behind would be charged to a later archive created at the
// same place.
std::unordered_map<const CArchive*, ULONGLONG> g_listTexts;

void ForgetListTexts(const CArchive* ar) {
    const std::lock_guard lock(g_listTextsMutex);
    g_listTexts.erase(ar);
}

}  // namespace

// Counts list texts over the whole life of the archive, so many small lists are limited just like
// one large one. The limit grows with the file's length but does not fall below kListTextsAlways.
void TakeListTexts(CArchive& ar, ULONGLONG count) {
    CFile* file = ar.GetFile();
    const ULONGLONG length = file ? file->GetLength() : 0;
    const ULONGLONG allowed = std::max<ULONGLONG>(kListTextsAlways, length / sizeof(CString));
    const std::lock_guard lock(g_listTextsMutex);
    ULONGLONG& taken = g_listTexts[&ar];
    // Testing count first keeps allowed - count from wrapping below zero, and no sum is formed
    // that could overflow. With 100 allowed and 60 taken, a count of 50 is refused because 60 >
    // 50.
    if (count > allowed || taken > allowed - count)
        throw CArchiveException(CArchiveException::endOfFile, file ? file->GetFilePath() : CString());
    taken += count;
}

CArchive::CArchive(CFile* file, UINT mode) : m_file(file), m_mode(mode) {
    // A loading archive gets its buffer at the first FillBuffer instead.
    if (IsStoring()) m_buf.reserve(kBufferSize);
}

// The file is not deleted here; it belongs to the caller. A loading archive does not give back
// bytes read ahead when destroyed, so call Close if someone reads on from the same file.
CArchive::~CArchive() {
    ForgetListTexts(this);
    if (!m_file) return;
    if (IsStoring() && !(m_mode & bNoFlushOnDelete)) {
        try {
            Flush();
        } catch (const CException& e) {
            // A destructor cannot report; callers that care call Close() first.
            AfxOutputDebugString(("CArchive: " + e.GetErrorMessage() + "\n").GetString());
        }
    }
}

void CArchive::Throw(int cause) const {
    throw CArchiveException(cause, m_file ? m_file->GetFilePath() : CString());
}

// Storing writes the buffer out; loading moves the file back over unread bytes. After 65536 bytes
// were buffered and 100 used, the file is moved back by 65436.
void CArchive::Flush() {
    if (!m_file) return;
    if (IsStoring()) {
        if (!m_buf.empty()) {
            try {
                m_file->Write(m_buf.data(), static_cast<UINT>(m_buf.size()));
            } catch (...) {
                m_buf.clear();  // a failed write is not tried again on closing
                throw;
            }
            m_buf.clear();
        }
    } else if (m_bufPos < m_bufEnd) {
        // Give the file back the bytes read ahead, so that whoever reads next starts where we stopped.
        m_file->Seek(-static_cast<LONGLONG>(m_bufEnd - m_bufPos), CFile::current);
        m_bufPos = m_bufEnd = 0;
        // The seek made m_filePos out of date, so GetRemaining has to ask the file again.
        m_fileKnown = false;
    }
}

// If Flush throws, the file stays attached, but the buffer is already empty and the destructor has
// nothing left to write. After a successful close, Write throws and GetRemaining answers 0.
void CArchive::Close() {
    Flush();
    m_file = nullptr;
}

// Detaches from the file without writing what is buffered or seeking back, so the destructor
// leaves the file alone too.
void CArchive::Abort() {
    m_buf.clear();
    m_bufPos = m_bufEnd = 0;
    m_file = nullptr;
}

// Overwrites the buffer from its start, so call it once the buffered bytes are used up. False
// means the file gave no more.
bool CArchive::FillBuffer() {
    if (!m_file) Throw(CArchiveException::genericException);
    if (m_buf.size() < kBufferSize) m_buf.resize(kBufferSize);
    m_bufPos = 0;
    m_bufEnd = ReadFromFile(m_buf.data(), static_cast<UINT>(kBufferSize));
    return m_bufEnd > 0;
}

// File reads go through here so that m_filePos keeps up with the file and GetRemaining need not
// query it each time.
UINT CArchive::ReadFromFile(BYTE* out, UINT count) {
    const UINT got = m_file->Read(out, count);
    m_filePos += got;
    return got;
}

// Returns fewer bytes than asked at the end of the file; ReadExact turns that into an exception.
UINT CArchive::Read(void* buffer, UINT count) {
    if (!IsLoading()) Throw(CArchiveException::writeOnly);
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_bufPos >= m_bufEnd) {
            UINT left = count - done;
            // Reached with an empty buffer, so the order of bytes is kept. With 100 bytes
            // buffered, a read of 70000 copies those 100 first and takes the other 69900 straight
            // from the file.
            if (left >= kBufferSize) {  // large reads go straight to the file
                if (!m_file) Throw(CArchiveException::genericException);
                m_bufPos = m_bufEnd = 0;
                UINT got = ReadFromFile(out + done, left);
                done += got;
                if (got == 0) break;
                continue;
            }
            if (!FillBuffer()) break;
        }
        size_t n = std::min<size_t>(count - done, m_bufEnd - m_bufPos);
        std::memcpy(out + done, m_buf.data() + m_bufPos, n);
        m_bufPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::ReadExact(void* buffer, UINT count) {
    if (Read(buffer, count) != count) Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
    if (!IsStoring()) Throw(CArchiveException::readOnly);
    if (!m_file) Throw(CArchiveException::genericException);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    m_buf.insert(m_buf.end(), in, in + count);
    // The file is touched here or in a later Flush, so a write error can surface well after the
    // call that supplied the bytes.
    if (m_buf.size() >= kBufferSize) Flush();
}

// Counts what the file still holds plus what is buffered but unread: with a 1000-byte file read
// into the buffer whole and 100 bytes used, that is 0 + 900. Length and position are asked for
// once and then tracked.
ULONGLONG CArchive::GetRemaining() const {
    if (!IsLoading() || !m_file) return 0;
    if (!m_fileKnown) {
        m_fileLength = m_file->GetLength();
        m_filePos = m_file->GetPosition();
        m_fileKnown = true;
    }
    const ULONGLONG inFile = m_fileLength > m_filePos ? m_fileLength - m_filePos : 0;
    return inFile + (m_bufEnd - m_bufPos);
}

void CArchive::EnsureAvailable(ULONGLONG count, ULONGLONG minItemSize) const {
    if (minItemSize == 0) minItemSize = 1;
    ULONGLONG remaining = GetRemaining();
    // Dividing avoids the overflow that count * minItemSize could run into. Five items of at least
    // 2 bytes do not fit in 9, since 9 / 2 is 4.
    if (count > remaining / minItemSize) Throw(CArchiveException::endOfFile);
}

namespace {

template <class T>
void WriteScalar(CArchive& ar, T v, int bytes) {
    // Room for the widest scalar, so bytes must not exceed 8.
    BYTE b[8];
    PutLE(b, static_cast<ULONGLONG>(v), bytes);
    ar.Write(b, static_cast<UINT>(bytes));
}

ULONGLONG ReadScalar(CArchive& ar, int bytes) {
    BYTE b[8];
    ar.ReadExact(b, static_cast<UINT>(bytes));
    return GetLE(b, bytes);
}

}  // namespace

// The widths below are part of the file format and must match those of the reading operators.
// Signed values first go to the unsigned type of the same width, so a short of -1 is stored as FF
// FF.
CArchive& CArchive::operator<<(BYTE v) { WriteScalar(*this, v, 1); return *this; }
CArchive& CArchive::operator<<(char v) { WriteScalar(*this, static_cast<BYTE>(v), 1); return *this; }
CArchive& CArchive::operator<<(signed char v) { WriteScalar(*this, static_cast<BYTE>(v), 1); return *this; }
CArchive& CArchive::operator<<(WORD v) { WriteScalar(*this, v, 2); return *this; }
CArchive& CArchive::operator<<(short v) { WriteScalar(*this, static_cast<WORD>(v), 2); return *this; }
CArchive& CArchive::operator<<(int v) { WriteScalar(*this, static_cast<DWORD>(v), 4); return *this; }
CArchive& CArchive::operator<<(DWORD v) { WriteScalar(*this, v, 4); return *this; }
CArchive& CArchive::operator<<(LONGLONG v) { WriteScalar(*this, static_cast<ULONGLONG>(v), 8); return *this; }
CArchive& CArchive::operator<<(ULONGLONG v) { WriteScalar(*this, v, 8); return *this; }

CArchive& CArchive::operator<<(float v) {
    uint32_t bits;
    // Copies the bit pattern, so the value comes back exactly as it was, without rounding.
    std::memcpy(&bits, &v, sizeof bits);
    WriteScalar(*this, bits, 4);
    return *this;
}

CArchive& CArchive::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteScalar(*this, bits, 8);
    return *this;
}

// The target is assigned after ReadScalar returns, so a read that throws leaves it unchanged.
CArchive& CArchive::operator>>(BYTE& v) { v = static_cast<BYTE>(ReadScalar(*this, 1)); return *this; }
CArchive& CArchive::operator>>(char& v) { v = static_cast<char>(ReadScalar(*this, 1)); return *this; }
CArchive& CArchive::operator>>(signed char& v) { v = static_cast<signed char>(ReadScalar(*this, 1)); return *this; }
CArchive& CArchive::operator>>(WORD& v) { v = static_cast<WORD>(ReadScalar(*this, 2)); return *this; }
CArchive& CArchive::operator>>(short& v) { v = static_cast<short>(ReadScalar(*this, 2)); return *this; }
CArchive& CArchive::operator>>(int& v) { v = static_cast<int>(static_cast<DWORD>(ReadScalar(*this, 4))); return *this; }
CArchive& CArchive::operator>>(DWORD& v) { v = static_cast<DWORD>(ReadScalar(*this, 4)); return *this; }
CArchive& CArchive::operator>>(LONGLONG& v) { v = static_cast<LONGLONG>(ReadScalar(*this, 8)); return *this; }
CArchive& CArchive::operator>>(ULONGLONG& v) { v = ReadScalar(*this, 8); return *this; }

CArchive& CArchive::operator>>(float& v) {
    uint32_t bits = static_cast<uint32_t>(ReadScalar(*this, 4));
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    uint64_t bits = ReadScalar(*this, 8);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

// Length prefix: one byte below 255, else 0xFF and a word below 0xFFFE, else 0xFF 0xFFFF and a
// double word. The word 0xFFFE after the first 0xFF marks the wide form, which we only read.
CArchive& CArchive::operator<<(const CString& v) {
    const size_t len = v.str().size();
    // A length of 254 is stored as FE, 255 as FF FF00, and 65534 as FF FFFF FEFF0000. The last
    // already needs the double word, because the word 0xFFFE would be taken for the wide mark.
    if (len < 0xFF) {
        *this << static_cast<BYTE>(len);
    } else if (len < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(len);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(len);
    }
    if (len) Write(v.str().data(), static_cast<UINT>(len));
    return *this;
}

CArchive& CArchive::operator>>(CString& v) {
    bool wide = false;
    DWORD length;
    BYTE b;
    *this >> b;
    if (b < 0xFF) {
        length = b;
    } else {
        WORD w;
        *this >> w;
        // After the wide mark the length prefix starts over, so FF FEFF 03 announces three UTF-16
        // units, or six bytes. In this second prefix a word of 0xFFFE is an ordinary length.
        if (w == 0xFFFE) {
            wide = true;
            *this >> b;
            if (b < 0xFF) {
                length = b;
            } else {
                *this >> w;
                if (w < 0xFFFF) length = w; else *this >> length;
            }
        } else if (w < 0xFFFF) {
            length = w;
        } else {
            *this >> length;
        }
    }
    // Must come before the allocations: a damaged length of several billion then ends as endOfFile
    // instead of a huge memory request.
    EnsureAvailable(length, wide ? 2 : 1);
    std::string text(length, '\0');
    if (!wide) {
        if (length) ReadExact(text.data(), length);
    } else {
        std::vector<BYTE> raw(static_cast<size_t>(length) * 2);
        if (length) ReadExact(raw.data(), static_cast<UINT>(raw.size()));
        // Units are stored low byte first and give one byte each, so a surrogate pair turns into
        // two question marks.
        for (DWORD i = 0; i < length; ++i)
            text[i] = Narrow(static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    }
    v = CString(std::move(text));
    return *this;
}

// 65534 is the largest count that fits the short form; 65535 is stored as FFFF followed by the
// double word, since that word is the mark ReadCount looks for.
void CArchive::WriteCount(DWORD_PTR count) {
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
    }
}

DWORD_PTR CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD d;
    *this >> d;
    return d;
}

// An object new to the archive is written as its class followed by its data, one already written
// as its index. ReadObject refuses such an index, so a tree that holds the same object twice can
// be stored but not loaded.
void CArchive::WriteObject(const CObject* object) {
    if (!IsStoring()) Throw(CArchiveException::readOnly);
    if (!object) {
        *this << kNullTag;
        return;
    }
    auto seen = m_storeMap.find(object);
    if (seen != m_storeMap.end()) {
        DWORD index = seen->second;
        // Indexes from 0x7FFF up need the long form, as that word is itself the mark for it and
        // higher ones would run into the class bit.
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(index);
        } else {
            *this << kBigObjectTag << index;
        }
        return;
    }
    const CRuntimeClass* rc = object->GetRuntimeClass();
    if (!rc || rc->m_wSchema == 0xFFFF) Throw(CArchiveException::badClass);
    // The map holds classes beside objects. If a class got index 1 and its first object 2, the
    // next object of that class starts with the word 0x8001 and takes index 3.
    auto known = m_storeMap.find(rc);
    if (known != m_storeMap.end()) {
        DWORD index = known->second;
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(kClassTag | index);
        } else {
            *this << kBigObjectTag << (kBigClassTag | index);
        }
    } else {
        const size_t nameLength = std::strlen(rc->m_lpszClassName);
        *this << kNewClassTag << static_cast<WORD>(rc->m_wSchema) << static_cast<WORD>(nameLength);
        Write(rc->m_lpszClassName, static_cast<UINT>(nameLength));
        m_storeMap[rc] = m_nextIndex++;
    }
    // Numbered before Serialize, so that objects inside get later numbers and a reference back to
    // this one is found in the map.
    m_storeMap[object] = m_nextIndex++;
    const_cast<CObject*>(object)->Serialize(*this);
}

// Every object read has exactly one owner, so a file that names an object a second time (or an
// object from inside its own data) is refused rather than handed out twice.
CObject* CArchive::ReadObject(const CRuntimeClass* requiredClass, bool (*accepts)(const CObject*)) {
    if (!IsLoading()) Throw(CArchiveException::writeOnly);
    WORD tag;
    *this >> tag;
    DWORD obTag;
    if (tag == kBigObjectTag) {
        *this >> obTag;
    } else {
        // Brings the short form to the 32-bit one: 0x8003 becomes 0x80000003. The new-class mark
        // also carries the class bit and so passes the next test.
        obTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    }

    if (!(obTag & kBigClassTag)) {
        if (obTag == kNullTag) return nullptr;
        Throw(CArchiveException::badIndex);  // no object may be referenced a second time
    }

    const CRuntimeClass* rc = nullptr;
    UINT schema;
    if (tag == kNewClassTag) {
        WORD storedSchema, nameLength;
        *this >> storedSchema >> nameLength;
        EnsureAvailable(nameLength);
        std::string name(nameLength, '\0');
        if (nameLength) ReadExact(name.data(), nameLength);
        rc = CRuntimeClass::FromName(name.c_str());
        // The lookup stops at a zero byte, so the length comparison refuses a name with one inside
        // it.
        if (!rc || name.size() != std::strlen(name.c_str())) Throw(CArchiveException::badClass);
        if (rc->m_wSchema == 0xFFFF) Throw(CArchiveException::badClass);  // not a stored class
        if (rc->m_wSchema != storedSchema) Throw(CArchiveException::badSchema);
        schema = storedSchema;
        // Indexes only grow, which keeps the list sorted for the binary search below.
        m_loadClasses.emplace_back(m_nextIndex++, rc);
    } else {
        DWORD classIndex = obTag & ~kBigClassTag;
        auto known = std::lower_bound(m_loadClasses.begin(), m_loadClasses.end(), classIndex,
                                      [](const auto& entry, DWORD index) { return entry.first < index; });
        // The index must be that of a class; the number of an object is missing from this list and
        // is refused.
        if (known == m_loadClasses.end() || known->first != classIndex) Throw(CArchiveException::badIndex);
        rc = known->second;
        schema = rc->m_wSchema;
    }

    // Checked before anything is created, so an unwanted class is not even constructed.
    if (requiredClass && !rc->IsDerivedFrom(requiredClass)) Throw(CArchiveException::badClass);
    if (m_depth >= kMaxDepth) Throw(CArchiveException::genericException);
    CObject* object = rc->CreateObject();
    if (!object) Throw(CArchiveException::badClass);
    // The object is constructed but not loaded at this point, so accepts can judge its type but
    // not its contents.
    if (accepts && !accepts(object)) {
        delete object;
        Throw(CArchiveException::badClass);
    }

    // The object is not recorded, yet it uses up a number as in WriteObject; without this, later
    // class indexes would be off by one.
    ++m_nextIndex;
    ++m_depth;
    try {
        // Reading a nested object overwrites this and it is not put back, so a Serialize that
        // depends on it has to look before it reads its children.
        m_schema = schema;
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        // The half-loaded object has no owner yet, so it is freed here before the exception goes
        // on to the enclosing object.
        delete object;
        throw;
    }
    --m_depth;
    return object;
}
