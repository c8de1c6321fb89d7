/*
 * Hold copies the bytes into a vector the object owns, and At lends bounds-checked views of it,
 * which the next Hold or Free invalidates.
 */
#include "instruments/lengthframed/block_buffer.h"

std::span<const BYTE> CLfBlockBuffer::At(size_t offset, size_t count) const {
    // Comparing count with what remains avoids an overflow in offset + count; the first test keeps
    // the subtraction from wrapping.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) return {};
    return std::span<const BYTE>(m_bytes).subspan(offset, count);
}

void CLfBlockBuffer::Hold(std::span<const BYTE> bytes, Origin origin) {
    m_bytes.assign(bytes.begin(), bytes.end());
    m_bHeld = TRUE;
    m_origin = origin;
}

void CLfBlockBuffer::Free() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_bHeld = FALSE;
    m_origin = Origin::kNone;
}
