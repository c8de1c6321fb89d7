// Archive bytes for tests: an object's own archive form (its Serialize output) and hex text.
#pragma once

#include <string>
#include <vector>

#include "platform/base/archive.h"
#include "platform/base/file.h"

// The bytes that the object's Serialize writes.
inline std::vector<BYTE> Store(CObject& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.GetData();
}

// Loads the object from bytes through its Serialize; archive errors propagate.
inline void Load(CObject& object, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// "0a1b..." → bytes; an odd last digit is ignored.
inline std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// "01 a4 ..." → bytes: the hex text with blanks between bytes.
inline std::vector<BYTE> HexBytes(std::string text) {
    std::erase(text, ' ');
    return FromHex(text);
}

// Bytes → lower-case hex without separators.
inline std::string ToHex(const std::vector<BYTE>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (BYTE b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}
