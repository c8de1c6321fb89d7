// The CRC-16 of XMODEM transfers (polynomial 0x1021, most significant bit first, start 0, no
// final inversion): one table for every user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// Entry i is the CRC of the single byte i.
extern const std::array<uint16_t, 256> kCrc16Table;

WORD Crc16(const BYTE* data, size_t length);
// The CRC of `count` more bytes, continued from `start` (a CRC of the bytes before them).
WORD Crc16Update(WORD start, const BYTE* data, size_t count);
