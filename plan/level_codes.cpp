/*
 * Converts between packed level codes, numbers and percentages, and looks up codes, offsets and
 * option texts in fixed tables. Packing keeps a single digit of a value below one, so
 * LevelCodeToDouble does not always undo DoubleToLevelCode: 0.25 packs as 0x0201 and comes back as
 * 0.2. Both offset functions find their row through FindOffsetRow and add through AddWrapped,
 * differing only in the column they read.
 */
#include "plan/level_codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

const BYTE kCodeTable[kCodeTableSize] = {
    0x00, 0x20, 0x40, 0x60, 0x80, 0x01, 0x21, 0x41, 0x61, 0x81,
    0x02, 0x22, 0x42, 0x62, 0x82, 0x03, 0x23, 0x43, 0x63, 0x83,
};

// Tenths of dB. From type 7 on, the newer table is the older one shifted by two types.
const LevelOffsetRow kLevelOffsets[kLevelOffsetRows] = {
    {0, -55, -36},
    {1, -64, -55},
    {2, -75, -64},
    {3, -83, -75},
    {4, -36, kNoLevelOffset},
    {5, +17, -83},
    {6, +6, kNoLevelOffset},
    {7, -3, +17},
    {8, -16, +6},
    {9, -29, -3},
    {10, -36, -16},
    {11, -46, -29},
    {12, -52, -36},
    {13, -57, -46},
    {14, -68, -52},
    {15, -73, -57},
    {16, -64, -68},
    {17, -74, -73},
    {18, -85, -64},
    {19, -100, -74},
    {20, -114, -85},
    {21, -123, -100},
    {22, -69, -114},
    {23, -83, -123},
    {24, -90, -69},
    {25, -97, -83},
    {26, -112, -90},
    {27, -116, -97},
    {28, -83, -112},
    {29, -90, -116},
    {30, -97, -83},
    {31, -112, -90},
    {32, -116, -97},
    {33, kNoLevelOffset, -112},
    {34, kNoLevelOffset, -116},
};

const CString g_strHumTypes[kHumTypeCount] = {"50Hz", "60Hz", "100Hz", "120Hz", "10-2000Hz"};
const CString g_strSweepTimes[kSweepTimeCount] = {"50ms", "0.1s", "0.3s", "0.5s", "1s",
                                                  "2s",   "5s",   "10s",  "20s",  "50s"};
CString g_strSRecord;

void PadWithBlanks(char* text, size_t bufferSize, BYTE n) {
    if (!text || bufferSize == 0) return;
    const size_t length = strnlen(text, bufferSize);
    if (length >= bufferSize) return;  // no terminator inside the buffer
    // The buffer's last byte is never written, so a terminated text stays terminated.
    const size_t end = std::min<size_t>(n, bufferSize - 1);
    for (size_t i = length; i < end; ++i) text[i] = ' ';
}

double LevelCodeToDouble(UINT code) {
    code &= 0xFFFF;
    if (code == kNoLevelCode) return -1.0;
    double value = static_cast<double>(code >> 8);
    // For 0x0502 the 5 is divided twice, giving 0.05.
    for (UINT places = code & 0xFF; places > 0; --places) value /= 10.0;
    return value;
}

WORD DoubleToLevelCode(double value) {
    // The comparison is negated so that a value that is not a number, for which it is false, also
    // ends here.
    if (!(value > 0.0) || std::isinf(value)) return kNoLevelCode;
    int places = 0;
    while (value < 1.0) {
        value *= 10.0;
        // The count must fit the low byte: 2e-255 needs 255 steps and still packs, 1e-300 gives up
        // at step 256.
        if (++places > 0xFF) return 0x0000;
    }
    // Only the low 8 bits of the integer part are kept; fmod keeps that well defined for any size.
    const auto digits = static_cast<unsigned>(std::fmod(std::trunc(value), 256.0));
    return static_cast<WORD>(digits << 8 | static_cast<unsigned>(places));
}

double TenthsDbToPercent(short tenthsDb) {
    // Integer division drops the fraction towards zero: 19 becomes 1 dB and -9 becomes 0 dB.
    const int wholeDb = tenthsDb / 10;
    return 100.0 / std::pow(10.0, wholeDb / 20.0);
}

int TenthsDbToWholePercent(short tenthsDb) {
    const double percent = std::trunc(TenthsDbToPercent(tenthsDb));
    // The limits are tested before the cast, since converting a double that an int cannot hold is
    // undefined.
    if (percent >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (percent <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(percent);
}

int CodeTableIndex(WORD, BYTE key, BYTE* tableSize) {
    if (tableSize) *tableSize = kCodeTableSize;
    for (int i = 0; i < kCodeTableSize; ++i)
        if (kCodeTable[i] == key) return i;
    // One past the last index, so a caller must check for it before using the result as an index.
    return kCodeTableSize;
}

namespace {

// The type is used as the row number and the row's own type field is not read, so the table must
// stay in type order without gaps. A type of 0x105 finds row 5.
const LevelOffsetRow* FindOffsetRow(UINT type) {
    const BYTE t = static_cast<BYTE>(type & 0xFF);
    return t < kLevelOffsetRows ? &kLevelOffsets[t] : nullptr;
}

// The sum is formed from unsigned words and cut to 16 bits: 32767 plus 17 becomes -32752.
void AddWrapped(short* level, short offset) {
    if (!level) return;
    *level = static_cast<short>(static_cast<WORD>(static_cast<WORD>(*level) + static_cast<WORD>(offset)));
}

}  // namespace

void AddLevelOffset(UINT type, short* level) {
    if (const LevelOffsetRow* row = FindOffsetRow(type)) AddWrapped(level, row->offset);
}

void AddLevelOffsetNew(UINT type, short* level) {
    if (const LevelOffsetRow* row = FindOffsetRow(type)) AddWrapped(level, row->offsetNew);
}

CString GetHumTypeText(int index) {
    return index >= 0 && index < kHumTypeCount ? g_strHumTypes[index] : CString();
}

CString GetSweepTimeText(int index) {
    return index >= 0 && index < kSweepTimeCount ? g_strSweepTimes[index] : CString();
}
