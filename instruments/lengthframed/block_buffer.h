// A block buffer of the length-framed family: the last file (or detail block, or statistics
// block) the instrument sent, or an image handed in, owned by the family object until the reader
// that consumes it frees it. It holds exactly the bytes that came and keeps their number, so no
// length from the instrument ever drives a copy: readers take their fields through At, which
// refuses what lies beyond the block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/types.h"

class CLfBlockBuffer {
public:
    // What filled the buffer: a reader takes only a block of the kind it asked for.
    enum class Origin { kNone, kFile, kStatistics, kHandedIn };

    BOOL IsHeld() const { return m_bHeld; }
    Origin GetOrigin() const { return m_origin; }
    DWORD GetLength() const { return static_cast<DWORD>(m_bytes.size()); }
    std::span<const BYTE> Bytes() const { return m_bytes; }
    // The count bytes at offset; empty when they do not all lie within the block.
    std::span<const BYTE> At(size_t offset, size_t count) const;

    // Frees what it held and keeps a copy of the bytes, held.
    void Hold(std::span<const BYTE> bytes, Origin origin);
    void Free();

private:
    std::vector<BYTE> m_bytes;
    int32_t m_bHeld = 0;
    Origin m_origin = Origin::kNone;
};
