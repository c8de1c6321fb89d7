/*
 * Stores and loads the arrays in an archive and implements the string list's editing. Each
 * Serialize writes a count and then the elements; loading checks the count against the archive
 * before allocating, reads into a local vector and swaps it in last, so an exception on the way
 * leaves the old contents in place. The string list's editing methods check their indexes before
 * they touch the vector.
 */
#include "platform/base/collections.h"

#include "platform/base/archive.h"
#include "platform/base/archive_texts.h"

// CPtrArray alone is declared dynamic rather than serial, and it overrides no Serialize: its
// untyped pointers have no archive form here.
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)

namespace {

// Integer elements travel little-endian, each of its own width.
template <class T>
void SerializeIntegers(CArchive& ar, std::vector<T>& data) {
    if (ar.IsStoring()) {
        ar.WriteCount(data.size());
        for (T v : data) ar << v;
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    // Must come before the allocation, as the count is only what the file says: 3 DWORDs call for
    // 12 bytes.
    ar.EnsureAvailable(count, sizeof(T));
    std::vector<T> loaded(count);
    for (T& v : loaded) ar >> v;
    data.swap(loaded);
}

// Deletes an object that a failed load created; a list inside the list owns nothing itself, so
// its elements go with it.
void DeleteLoaded(CObject* object) {
    if (auto* list = dynamic_cast<CObArray*>(object)) {
        for (CObject* o : list->vec()) DeleteLoaded(o);
        list->RemoveAll();
    }
    delete object;
}

}  // namespace

void CByteArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_data.size());
        if (!m_data.empty()) ar.Write(m_data.data(), static_cast<UINT>(m_data.size()));
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    ar.EnsureAvailable(count);
    std::vector<BYTE> loaded(count);
    if (count) ar.ReadExact(loaded.data(), static_cast<UINT>(count));
    m_data.swap(loaded);
}

void CWordArray::Serialize(CArchive& ar) { SerializeIntegers(ar, m_data); }

void CDWordArray::Serialize(CArchive& ar) { SerializeIntegers(ar, m_data); }

// Loading replaces the stored pointers without deleting the objects they pointed to, so whoever
// owns those must still hold them elsewhere or delete them first.
void CObArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_data.size());
        for (CObject* o : m_data) ar << o;
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    ar.EnsureAvailable(count, 2);  // every reference takes at least a word
    std::vector<CObject*> loaded;
    // With the room reserved, push_back does not reallocate and so cannot throw between reading an
    // object and recording it in the list.
    loaded.reserve(count);
    try {
        for (DWORD_PTR i = 0; i < count; ++i) loaded.push_back(ar.ReadObject(nullptr));
    } catch (...) {
        // A broken file must not leak what was read before the fault.
        for (CObject* o : loaded) DeleteLoaded(o);
        // m_data has not been touched at this point, so the caller sees the old list along with
        // the original exception.
        throw;
    }
    m_data.swap(loaded);
}

// The second argument, growBy, is ignored. Growing adds empty strings, shrinking drops the strings
// at the end.
void CStringArray::SetSize(INT_PTR newSize, INT_PTR) {
    if (newSize < 0) throw CInvalidArgException("negative array size");
    m_data.resize(static_cast<size_t>(newSize));
}

size_t CStringArray::Check(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) throw CInvalidArgException("array index outside the list");
    return static_cast<size_t>(index);
}

CString CStringArray::GetAt(INT_PTR index) const { return m_data[Check(index)]; }

void CStringArray::SetAt(INT_PTR index, const CString& value) { m_data[Check(index)] = value; }

CString& CStringArray::ElementAt(INT_PTR index) { return m_data[Check(index)]; }

const CString& CStringArray::operator[](INT_PTR index) const { return m_data[Check(index)]; }

// Returns the index of the first appended string, which is the old size. The copy lets a list be
// appended to itself, since a vector may not insert a range of its own elements.
INT_PTR CStringArray::Append(const CStringArray& other) {
    INT_PTR first = GetSize();
    std::vector<CString> copy(other.m_data);
    m_data.insert(m_data.end(), copy.begin(), copy.end());
    return first;
}

void CStringArray::SetAtGrow(INT_PTR index, const CString& value) {
    if (index < 0) throw CInvalidArgException("negative array index");
    if (index >= GetSize()) m_data.resize(static_cast<size_t>(index) + 1);
    m_data[static_cast<size_t>(index)] = value;
}

// An index equal to the size appends; a count of 0 passes the check and changes nothing.
void CStringArray::InsertAt(INT_PTR index, const CString& value, INT_PTR count) {
    if (index < 0 || index > GetSize() || count < 0)
        throw CInvalidArgException("array insertion outside the list");
    m_data.insert(m_data.begin() + index, static_cast<size_t>(count), value);
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
    // Comparing count with what is left after index avoids index + count, which could overflow.
    // With 2 strings, index 1 and count 2 fail because 2 > 1, while index 2 with count 0 is
    // allowed.
    if (index < 0 || count < 0 || index > GetSize() || count > GetSize() - index)
        throw CInvalidArgException("array removal outside the list");
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
}

void CStringArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_data.size());
        for (const CString& s : m_data) ar << s;
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    ar.EnsureAvailable(count);  // a string takes at least its length byte
    // The check above counts file bytes, not memory, so the allowance must also be drawn before
    // the vector of CStrings is built.
    TakeListTexts(ar, count);
    std::vector<CString> loaded(count);
    for (CString& s : loaded) ar >> s;
    m_data.swap(loaded);
}
