/*
 * Computes the CRC a byte at a time through a table filled at compile time, so it is ready before
 * any static initialiser runs.
 */
#include "firmware/crc16.h"

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // The shifts leave bits above the low 16 in the wider type; the cast drops them.
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

}  // namespace

constinit const std::array<uint16_t, 256> kCrc16Table = MakeTable();

WORD Crc16Update(WORD start, const BYTE* data, size_t count) {
    WORD crc = start;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<WORD>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

WORD Crc16(const BYTE* data, size_t length) { return Crc16Update(0, data, length); }
