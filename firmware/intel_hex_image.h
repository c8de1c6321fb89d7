// The auxiliary board's firmware as an Intel HEX image of 64 KB: 4096 line slots, slot n holding
// the 16 bytes at address n × 16 as one data record, and a last slot with the end record. Lines
// of a HEX file are laid into their slots, then the used slots are packed to the front with the
// 0xFF bytes at both ends of the image trimmed, ready to be sent line by line.
//
// A slot is a C string: ':' when in use (a zero byte when not), the count "10", the address as
// four uppercase digits, the type "00", 32 data digits and, once finished, two checksum digits.
#pragma once

#include "platform/base/types.h"

class CIntelHexImage {
public:
    static constexpr int kSlotCount = 4096;
    static constexpr int kSlotSize = 44;          // the longest line and its terminating zero
    static constexpr int kMaxLineLength = 43;     // a record of 16 bytes, without line end
    static constexpr const char* kEndRecord = ":00000001FF";

    CIntelHexImage() { Clear(); }

    // Every slot unused, all 0xFF, no checksum; the last slot the end record.
    void Clear();
    // One line of a HEX file, with or without its line end. FALSE when it is refused: empty,
    // longer than a 16-byte record, a wrong checksum, a count that disagrees with its length,
    // or data running past the image's end. Records other than data records are taken and
    // change nothing.
    BOOL AddLine(const char* line);
    // Packs the used slots and the end record to the front and trims the leading 0xFF bytes of
    // the first data line and the trailing ones of the last; the number of lines to send (data
    // lines and the end record), or 0 when there is no data line or a line came out invalid.
    int Finish();
    // Slot index; after Finish, the lines to send are 0 to the count − 1.
    const char* Line(int index) const;
    // Whether the unused-slot mark is off for slot index (before Finish).
    BOOL IsSlotUsed(int index) const;

    // ':' and byte pairs whose last pair is the two's complement of the sum of the others; a
    // line end after it is allowed.
    static BOOL IsLineValid(const char* line);
    // Writes the checksum of a line of at most 41 characters after its last pair (line holds
    // kSlotSize characters).
    static void SetLineChecksum(char* line);

private:
    char m_slots[kSlotCount + 1][kSlotSize];
};
