// Numbers in byte images: explicit byte order, never a struct cast.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/base/types.h"

inline WORD LoadBE16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
inline WORD LoadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
inline DWORD LoadBE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 |
           static_cast<DWORD>(p[3]);
}
inline DWORD LoadLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

inline void StoreBE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}
inline void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void StoreBE32(BYTE* p, DWORD v) {
    StoreBE16(p, static_cast<WORD>(v >> 16));
    StoreBE16(p + 2, static_cast<WORD>(v));
}
inline void StoreLE32(BYTE* p, DWORD v) {
    StoreLE16(p, static_cast<WORD>(v));
    StoreLE16(p + 2, static_cast<WORD>(v >> 16));
}

inline uint64_t LoadLE64(const BYTE* p) { return LoadLE32(p) | static_cast<uint64_t>(LoadLE32(p + 4)) << 32; }
inline void StoreLE64(BYTE* p, uint64_t v) {
    StoreLE32(p, static_cast<DWORD>(v));
    StoreLE32(p + 4, static_cast<DWORD>(v >> 32));
}

// A frame of a few leading bytes, `count` bytes of payload and `room` zero bytes behind them,
// sized once (g++ 12 takes a brace-made vector that then grows for a copy out of its bounds).
inline std::vector<BYTE> JoinBytes(std::initializer_list<BYTE> head, const BYTE* data, size_t count,
                                   size_t room = 0) {
    std::vector<BYTE> bytes(head.size() + count + room);
    std::copy(head.begin(), head.end(), bytes.begin());
    if (count != 0) std::copy(data, data + count, bytes.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return bytes;
}
