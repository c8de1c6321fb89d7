// Member templates of CArrayOf (included by collections.h).
#pragma once

#include <algorithm>

#include "platform/base/exceptions.h"

// Turns a signed index into a vector position; the negative test has to precede the cast, which
// would make -1 a huge number.
template <class T>
size_t CArrayOf<T>::Check(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) throw CInvalidArgException("array index outside the list");
    return static_cast<size_t>(index);
}

template <class T>
void CArrayOf<T>::SetSize(INT_PTR newSize, INT_PTR) {
    if (newSize < 0) throw CInvalidArgException("negative array size");
    m_data.resize(static_cast<size_t>(newSize), T());
}

template <class T>
INT_PTR CArrayOf<T>::Append(const CArrayOf& other) {
    // The old size, returned as the index of the first appended element.
    INT_PTR first = GetSize();
    // Inserting a vector's own range into itself is not allowed, so self-append goes through a
    // copy: {5, 7, 9} becomes {5, 7, 9, 5, 7, 9}.
    if (&other == this) {
        std::vector<T> copy(other.m_data);
        m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
    }
    return first;
}

template <class T>
void CArrayOf<T>::SetAtGrow(INT_PTR index, T value) {
    if (index < 0) throw CInvalidArgException("negative array index");
    // Index 2 on an empty array grows it to 3 with T() in the gap. value is a copy, so it outlives
    // a reallocation even when taken from this array.
    if (index >= GetSize()) m_data.resize(static_cast<size_t>(index) + 1, T());
    m_data[static_cast<size_t>(index)] = value;
}

template <class T>
void CArrayOf<T>::InsertAt(INT_PTR index, T value, INT_PTR count) {
    if (index < 0 || index > GetSize() || count < 0)
        throw CInvalidArgException("array insertion outside the list");
    m_data.insert(m_data.begin() + index, static_cast<size_t>(count), value);
}

template <class T>
void CArrayOf<T>::RemoveAt(INT_PTR index, INT_PTR count) {
    // The order matters: once index is known to be at most the size, the subtraction cannot go
    // negative.
    if (index < 0 || count < 0 || index > GetSize() || count > GetSize() - index)
        throw CInvalidArgException("array removal outside the list");
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
}
