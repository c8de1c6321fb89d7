// The class library's arrays. An index outside the list raises CInvalidArgException.
// Element-owning is never implied: CObArray and CPtrArray hold pointers their users own.
#pragma once

#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/object.h"

template <class T>
class CArrayOf : public CObject {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_data.empty(); }
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);  // new elements are value-initialised

    T GetAt(INT_PTR index) const { return m_data[Check(index)]; }
    void SetAt(INT_PTR index, T value) { m_data[Check(index)] = value; }
    T& ElementAt(INT_PTR index) { return m_data[Check(index)]; }
    const T& ElementAt(INT_PTR index) const { return m_data[Check(index)]; }
    T& operator[](INT_PTR index) { return ElementAt(index); }
    const T& operator[](INT_PTR index) const { return ElementAt(index); }
    T* GetData() { return m_data.data(); }
    const T* GetData() const { return m_data.data(); }

    INT_PTR Add(T value) { m_data.push_back(value); return GetSize() - 1; }
    INT_PTR Append(const CArrayOf& other);
    void Copy(const CArrayOf& other) { m_data = other.m_data; }
    void SetAtGrow(INT_PTR index, T value);
    void InsertAt(INT_PTR index, T value, INT_PTR count = 1);  // index may equal GetSize()
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { m_data.clear(); }
    void FreeExtra() { m_data.shrink_to_fit(); }

    std::vector<T>& vec() { return m_data; }
    const std::vector<T>& vec() const { return m_data; }

protected:
    size_t Check(INT_PTR index) const;
    std::vector<T> m_data;
};

// Archive form: count (16-bit, or 0xFFFF and 32-bit), then the elements little-endian.
class CByteArray : public CArrayOf<BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CWordArray : public CArrayOf<WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CArrayOf<DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

// Archive form: count, then each element as an object reference.
// Loading fills the list with objects that the caller then owns.
class CObArray : public CArrayOf<CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
};

class CPtrArray : public CArrayOf<void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

// Archive form: count, then each string.
class CStringArray : public CObject {
    DECLARE_SERIAL(CStringArray)
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_data.empty(); }
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    CString GetAt(INT_PTR index) const;
    void SetAt(INT_PTR index, const CString& value);
    CString& ElementAt(INT_PTR index);
    CString& operator[](INT_PTR index) { return ElementAt(index); }
    const CString& operator[](INT_PTR index) const;
    INT_PTR Add(const CString& value) { m_data.push_back(value); return GetSize() - 1; }
    INT_PTR Append(const CStringArray& other);
    void Copy(const CStringArray& other) { m_data = other.m_data; }
    void SetAtGrow(INT_PTR index, const CString& value);
    void InsertAt(INT_PTR index, const CString& value, INT_PTR count = 1);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { m_data.clear(); }
    void Serialize(CArchive& ar) override;

private:
    size_t Check(INT_PTR index) const;
    std::vector<CString> m_data;
};

#include "platform/base/collections_impl.h"
