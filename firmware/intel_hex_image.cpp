/*
 * Lays the records of a HEX file into 16-byte slots by address, then turns the used slots into a
 * list of lines to send. AddLine checks a record completely before it copies a digit, and Finish
 * packs, trims and checksums in place. They share the first character of each slot, which AddLine
 * sets to ':' and Finish reads. Finish breaks the link between slot number and address, so Clear
 * must come before the lines of another image.
 */
#include "firmware/intel_hex_image.h"

#include <cstring>

#include "firmware/firmware_header.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr int kCountAt = 1;
constexpr int kAddressAt = 3;
constexpr int kTypeAt = 7;
constexpr int kDataAt = 9;
constexpr int kDataEnd = kDataAt + 32;  // one past the last data digit of a slot
constexpr int kBytesPerSlot = 16;
constexpr unsigned kImageSize = 0x10000;
constexpr int kDataRecord = 0;

// The byte of two hexadecimal digits, or -1 when either is none.
int PairValue(const char* at) {
    const uint8_t high = HexDigitValue(at[0]);
    if (high > 15) return -1;
    const uint8_t low = HexDigitValue(at[1]);
    if (low > 15) return -1;
    return high << 4 | low;
}

void PutPair(char* at, unsigned value) {
    at[0] = kDigits[(value >> 4) & 0xF];
    at[1] = kDigits[value & 0xF];
}

void PutAddress(char* slot, unsigned address) {
    PutPair(slot + kAddressAt, address >> 8);
    PutPair(slot + kAddressAt + 2, address);
}

// The line's length without its line end.
size_t LineLength(const char* line) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') --length;
    if (length > 0 && line[length - 1] == '\r') --length;
    return length;
}

// Four leading 0xFF bytes at address 0 turn count 10 into 0C and address 0000 into 0004, and the
// other 12 bytes move left to the start of the data.
void TrimLeadingBlankBytes(char* slot) {
    const int count = PairValue(slot + kCountAt);
    int blank = 0;
    while (blank < count && PairValue(slot + kDataAt + 2 * blank) == 0xFF) ++blank;
    if (blank == 0) return;
    const unsigned address = static_cast<unsigned>(PairValue(slot + kAddressAt) << 8 | PairValue(slot + kAddressAt + 2));
    // A first line of only 0xFF at the top of the image would name 0x10000, which four digits
    // cannot hold; its record is empty, so the address it names is never programmed.
    PutAddress(slot, (address + static_cast<unsigned>(blank)) & 0xFFFF);
    std::memmove(slot + kDataAt, slot + kDataAt + 2 * blank, static_cast<size_t>(2 * (count - blank)));
    PutPair(slot + kCountAt, static_cast<unsigned>(count - blank));
    slot[kDataAt + 2 * (count - blank)] = '\0';
}

void TrimTrailingBlankBytes(char* slot) {
    const int count = PairValue(slot + kCountAt);
    int kept = count;
    while (kept > 0 && PairValue(slot + kDataAt + 2 * (kept - 1)) == 0xFF) --kept;
    PutPair(slot + kCountAt, static_cast<unsigned>(kept));
    slot[kDataAt + 2 * kept] = '\0';
}

}  // namespace

void CIntelHexImage::Clear() {
    for (int n = 0; n < kSlotCount; ++n) {
        char* slot = m_slots[n];
        std::memset(slot, 0, kSlotSize);
        slot[0] = '\0';
        PutPair(slot + kCountAt, kBytesPerSlot);
        PutAddress(slot, static_cast<unsigned>(n * kBytesPerSlot));
        PutPair(slot + kTypeAt, kDataRecord);
        // Addresses no record covers go out as 0xFF if their slot is used. The zero bytes after
        // the digits end the string where SetLineChecksum later writes.
        std::memset(slot + kDataAt, 'F', kDataEnd - kDataAt);
    }
    std::memset(m_slots[kSlotCount], 0, kSlotSize);
    std::memcpy(m_slots[kSlotCount], kEndRecord, std::strlen(kEndRecord));
}

BOOL CIntelHexImage::AddLine(const char* line) {
    if (line == nullptr) return FALSE;
    const size_t length = LineLength(line);
    if (length == 0 || length > kMaxLineLength) return FALSE;
    if (!IsLineValid(line)) return FALSE;
    const int count = PairValue(line + kCountAt);
    // A right checksum does not prove the count. Count 2 needs 9 + 4 + 2 = 15 characters; with the
    // length limit above, this also keeps the count at 16 or less.
    if (length != static_cast<size_t>(kDataAt + 2 * count + 2)) return FALSE;
    if (PairValue(line + kTypeAt) != kDataRecord) return TRUE;

    const unsigned address = static_cast<unsigned>(PairValue(line + kAddressAt) << 8 | PairValue(line + kAddressAt + 2));
    // 16 bytes at 0xFFF0 end exactly at 0x10000 and fit; at 0xFFF8 they would reach 0x10008. The
    // bound also keeps slot + 1 below off the end record.
    if (address + static_cast<unsigned>(count) > kImageSize) return FALSE;
    int slot = static_cast<int>(address / kBytesPerSlot);
    int at = kDataAt + 2 * static_cast<int>(address % kBytesPerSlot);
    m_slots[slot][0] = ':';
    if (static_cast<int>(address % kBytesPerSlot) + count > kBytesPerSlot) m_slots[slot + 1][0] = ':';
    // 16 bytes at address 8 start at character 25 of slot 0, fill it after 8 bytes and go on at
    // character 9 of slot 1. A later record overwrites an earlier one at the same address.
    for (int i = 0; i < count; ++i) {
        if (at >= kDataEnd) {
            ++slot;
            at = kDataAt;
        }
        m_slots[slot][at] = line[kDataAt + 2 * i];
        m_slots[slot][at + 1] = line[kDataAt + 2 * i + 1];
        at += 2;
    }
    return TRUE;
}

int CIntelHexImage::Finish() {
    int lines = 0;
    for (int n = 0; n < kSlotCount; ++n) {
        if (m_slots[n][0] != ':') continue;
        // lines is at most n, so a copy lands only on slots already read; the test keeps memcpy
        // from copying a slot onto itself.
        if (lines != n) std::memcpy(m_slots[lines], m_slots[n], kSlotSize);
        ++lines;
    }
    // With all 4096 slots used, source and target are the same slot, which memmove allows.
    std::memmove(m_slots[lines], m_slots[kSlotCount], kSlotSize);
    ++lines;
    if (lines < 2) return 0;

    // A single data line gets both trims, the second starting from the count the first wrote.
    // Checksums come last because trimming changes count, address and data.
    const int last = lines - 2;
    TrimLeadingBlankBytes(m_slots[0]);
    TrimTrailingBlankBytes(m_slots[last]);
    for (int i = 0; i <= last; ++i) {
        SetLineChecksum(m_slots[i]);
        if (!IsLineValid(m_slots[i])) return 0;
    }
    return lines;
}

const char* CIntelHexImage::Line(int index) const {
    if (index < 0 || index > kSlotCount) return "";
    return m_slots[index];
}

BOOL CIntelHexImage::IsSlotUsed(int index) const {
    return index >= 0 && index < kSlotCount && m_slots[index][0] == ':';
}

BOOL CIntelHexImage::IsLineValid(const char* line) {
    if (line == nullptr || line[0] != ':') return FALSE;
    const size_t length = LineLength(line);
    if (length < 3 || (length - 1) % 2 != 0) return FALSE;
    unsigned sum = 0;
    for (size_t i = 1; i < length; i += 2) {
        const int value = PairValue(line + i);
        if (value < 0) return FALSE;
        sum += static_cast<unsigned>(value);
    }
    // The checksum pair is the two's complement of the other pairs' sum: all of them add to 0.
    return (sum & 0xFF) == 0 ? TRUE : FALSE;
}

void CIntelHexImage::SetLineChecksum(char* line) {
    if (line == nullptr || line[0] != ':') return;
    const size_t length = std::strlen(line);
    // 41 characters leave just enough room in a slot for the pair and the zero. The line must not
    // carry a checksum yet, since that would be summed like data.
    if (length > kDataEnd) return;
    unsigned sum = 0;
    size_t at = 1;
    for (; at + 1 < length; at += 2) {
        const int value = PairValue(line + at);
        sum += static_cast<unsigned>(value < 0 ? 0 : value);
    }
    // A sum of 0x66 gives 9A; a sum of 0 gives 0x100, which the mask turns into 00.
    PutPair(line + at, (0x100 - (sum & 0xFF)) & 0xFF);
    line[at + 2] = '\0';
}
